#pragma once
// CImagePattern: puts a bitmap on a surface. It gives a colour (and a bump from the image's brightness)
// straight from its texture image at the point its modulators produce, instead of a value for colour
// stops.
//
// Threads: evaluation only reads the pattern and its image.

#include "materials/CImage.h"
#include "materials/patterns/CPattern.h"

class CImagePattern : public CPattern {
    KT_DECLARE_SERIAL(CImagePattern)
public:
    CImagePattern() = default;
    CImagePattern(const CImagePattern&) = default;

    // Version 1, the pattern record, the image record.
    void Serialize(KTArchive& ar) override;
    CPattern* Clone() const override { return new CImagePattern(*this); }
    // The image's colour at the modulated point.
    bool ColorAtF(void* context, const CSVector& point, CColor& out) override;
    bool ColorAt(void* context, const CVector& point, CColor& out) override;
    // The image's brightness bump at the modulated point.
    bool NormalAtF(void* context, const CSVector& point, float amount, CSVector& normal) override;
    bool NormalAt(void* context, const CVector& point, double amount, CVector& normal) override;
    // The pattern's parameters, then the image of another image pattern.
    CPattern& AssignFrom(const CPattern& other) override;
    // The bitmap has no alpha.
    bool IsPlain() const override;

    // Image coordinates of three vertices: each widened to doubles, moved by the modulators twice (as a
    // colour map shows the image), mapped; the mapping's result for the last vertex.
    int GetTextureCoordinates(const CSVector positions[3], CSVector uvs[3]) const;

    CImage image;
};
