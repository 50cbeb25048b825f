#pragma once
// CBezierPathSegment: the cubic between two consecutive control points, in power form (row k of the
// coefficient matrix holds the coefficient of t^k). Built on demand from its two points, evaluated and
// discarded; lengths and fraction walks follow a 50-chord polyline.

#include "foundation/CMatrix.h"
#include "foundation/CVector.h"
#include "foundation/KTIntPoint.h"
#include "foundation/KTObject.h"

class CBezierControlPoint;

class CBezierPathSegment : public KTObject {
public:
    static constexpr int kChords = 50;
    // The single-precision 1e-5 widened to double.
    static constexpr double kTolerance = double(1e-5f);

    CBezierPathSegment() = default;
    CBezierPathSegment(const CBezierPathSegment& other) = default;
    CBezierPathSegment& operator=(const CBezierPathSegment& other) = default;

    static const CMatrix& GetBasis();

    // From A's position and out handle to B's in handle and position; the gap flag from B. Returns 0.
    int SetEndPoints(CBezierControlPoint* first, CBezierControlPoint* second);
    CBezierControlPoint* GetFirstPoint() const { return m_first; }
    CBezierControlPoint* GetSecondPoint() const { return m_second; }
    CVector GetStartPoint() const;
    CVector GetEndPoint() const;
    CMatrix GetCoefficients() const { return m_coefficients; }
    bool IsGap() const { return m_gap; }
    bool IsClosing() const { return m_closing; }
    void SetGap(bool gap) { m_gap = gap; }
    void SetClosing(bool closing) { m_closing = closing; }

    virtual CVector GetSecondDerivative(double t) const;
    virtual CVector GetPoint(double t) const;
    // The point at a fraction of the chord length, on the polyline.
    virtual CVector GetPointAtFraction(double f) const;
    virtual CVector GetSwappedTangent(double t) const;
    virtual CVector GetSwappedTangentAtFraction(double f) const;
    virtual double GetLength() const;
    // The normalised first derivative (zero stays zero).
    virtual CVector GetTangent(double t) const;
    virtual CVector GetTangentAtFraction(double f) const;
    virtual CVector GetBinormal(double t) const;

    CVector GetDerivative(double t) const;
    bool IsStraight() const;
    void ExpandBounds(CVector& minimum, CVector& maximum) const;
    // The integer box of both end points and their handles (x and y).
    void GetScreenRect(KTIntRect& rect) const;

    // Evaluation of a power-form coefficient matrix (x, y, z of rows 0..3).
    static CVector Evaluate(const CMatrix& c, double t);

private:
    // The chord i and the share d within it at which the fraction f of the length lies; false when
    // no chord reaches f.
    bool FindChord(double f, int& chord, double& d, CVector* from, CVector* to) const;

    CBezierControlPoint* m_first = nullptr;
    CBezierControlPoint* m_second = nullptr;
    CMatrix m_coefficients;
    bool m_gap = false;
    bool m_closing = false;
};
