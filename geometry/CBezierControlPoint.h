#pragma once
// CBezierControlPoint: one vertex of a bezier path — a position with two tangent handles, a tangent
// mode, a selection flag and the two words that delimit sub-paths. The out handle shapes the segment
// that leaves the point towards the next one, the in handle the segment that arrives from the previous
// one. Every edit is recorded for undo under the point's change codes and notified to its listeners.

#include <cstdint>

#include "foundation/CVector.h"
#include "foundation/KTUndoObject.h"

class CMatrix;
class CTransform;

class CBezierControlPoint : public KTUndoObject {
    KT_DECLARE_SERIAL(CBezierControlPoint)
public:
    static constexpr uint32_t kSelected = 0x1;

    enum TangentMode : int32_t { smooth = 0, noHandles = 1, corner = 2 };

    enum ChangeCode : int {
        changePosition = 1200,
        changeTangentMode = 1201,
        changeOutDirection = 1202,
        changeOutLength = 1203,
        changeInDirection = 1204,
        changeInLength = 1205,
        changeScale = 1206,
        changeSwapHandles = 1207,
        changeGeometry = 1208,
        changeStartsSubPath = 1209,
        changeClosesSubPath = 1210,
    };

    // The eleven numbers of a point's shape, in stored order.
    struct Geometry {
        CVector outDirection;
        double outLength = 0.0;
        CVector position;
        CVector inDirection;
        double inLength = 0.0;
    };

    CBezierControlPoint() = default;
    CBezierControlPoint(const CBezierControlPoint& other);
    CBezierControlPoint& operator=(const CBezierControlPoint& other);
    ~CBezierControlPoint() override;

    // An undo-enabled copy made with recording suppressed; it starts without references.
    CBezierControlPoint* CreateCopy() const;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;

    CVector GetPosition() const { return m_position; }
    const CVector& GetOutDirection() const { return m_outDirection; }
    const CVector& GetInDirection() const { return m_inDirection; }
    double GetOutLength() const { return m_outLength; }
    double GetInLength() const { return m_inLength; }
    int32_t GetTangentMode() const { return m_tangentMode; }
    uint32_t GetFlags() const { return m_flags; }
    bool IsSelected() const { return (m_flags & kSelected) != 0; }
    // Selection changes are neither recorded nor notified.
    void SetSelected(bool selected) { m_flags = selected ? (m_flags | kSelected) : (m_flags & ~kSelected); }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    bool StartsSubPath() const { return m_startsSubPath != 0; }
    bool ClosesSubPath() const { return m_closesSubPath != 0; }
    Geometry GetGeometry() const;
    // Places a working copy: the position is stored with neither record nor notification.
    void PlaceAt(const CVector& position) { m_position = position; }

    // Handle points by tangent mode: position + length x direction (modes 0 and 2), the position itself
    // (mode 1), the zero vector for any other mode.
    CVector GetOutHandle() const;
    CVector GetInHandle() const;

    // 1 when both directions or both lengths are 0; 2 when one direction is 0; else 0 when the angle
    // between the handles exceeds the given angle (degrees), 2 otherwise.
    int32_t ClassifyTangentMode(double degrees) const;
    // Stores ClassifyTangentMode's result without record or notification.
    int32_t SetTangentModeFromHandles(double degrees);

    void SetPosition(const CVector& position);
    void SetTangentMode(int32_t mode);
    void SetOutDirection(const CVector& direction);
    void SetOutLength(double length);
    void SetInDirection(const CVector& direction);
    void SetInLength(double length);
    void SetStartsSubPath(bool starts);
    void SetClosesSubPath(bool closes);

    // Scales both handle vectors and the position per axis; undo restores the old numbers exactly.
    void Scale(double sx, double sy, double sz);
    void ScaleUniform(double f) { Scale(f, f, f); }
    void ScaleXY(double sx, double sy) { Scale(sx, sy, 1.0); }
    void SwapHandles();
    void SetGeometry(const CVector& position, const CVector& outDirection, const CVector& inDirection);
    void MoveBy(const CVector& offset) { SetPosition(m_position + offset); }
    // Position as a point, directions as vectors; lengths unchanged, directions not renormalised.
    void TransformByMatrix(const CMatrix& matrix);
    // TransformByMatrix with the transform's matrix.
    void TransformBy(const CTransform& transform);

    // The handle is pointed at the target (in mode 0 the other handle turns the opposite way). A
    // target on the point itself gives length 0 and keeps the old direction. Not notified.
    void DragOutHandle(const CVector& target);
    void DragInHandle(const CVector& target);

    // Key-frame arithmetic; none of these notifies.
    bool RecordGeometry();
    void SubtractGeometry(const CBezierControlPoint& other);
    bool CopyGeometryFrom(const CBezierControlPoint& other);
    bool Interpolate(const CBezierControlPoint& a, const CBezierControlPoint& b, double u);

private:
    void StoreGeometry(const Geometry& g);
    void ApplyRecord(KTUndoData* record);
    void StoreVector(CVector& field, const CVector& value, int code);
    void StoreLength(double& field, double value, int code);
    void StoreWord(int32_t& field, int32_t value, int code);

    uint32_t m_flags = kSelected;
    CVector m_outDirection;
    double m_outLength = 0.0;
    CVector m_position;
    CVector m_inDirection;
    double m_inLength = 0.0;
    int32_t m_tangentMode = smooth;
    int32_t m_startsSubPath = 0;
    int32_t m_closesSubPath = 0;
};

// Unit vector of v, or fallback when v has length 0 (so no undefined number is ever stored).
CVector NormalizedOr(const CVector& v, const CVector& fallback);
