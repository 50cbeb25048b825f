/*
 * Colours and bumps a surface straight from a bitmap. Each evaluation first moves the point
 * through the pattern's modulators and then asks the image, in float or double precision. The
 * evaluation methods return true whatever the image gives, so callers take the output as set.
 */
#include "materials/patterns/CImagePattern.h"

KT_IMPLEMENT_SERIAL(CImagePattern, CPattern, KT_VERSIONABLE_SCHEMA | 1)

void CImagePattern::Serialize(KTArchive& ar) {
    SerializeKindHeader(ar);
    image.Serialize(ar);
}

bool CImagePattern::ColorAtF(void* context, const CSVector& point, CColor& out) {
    CSVector q;
    modulators.ApplyF(q, point);
    image.ColorAt(context, q, out);
    return true;
}

bool CImagePattern::ColorAt(void* context, const CVector& point, CColor& out) {
    CVector q;
    modulators.Apply(q, point);
    image.ColorAt(context, q, out);
    return true;
}

bool CImagePattern::NormalAtF(void* context, const CSVector& point, float amount, CSVector& normal) {
    CSVector q;
    modulators.ApplyF(q, point);
    image.BumpAt(context, q, amount, normal);
    return true;
}

bool CImagePattern::NormalAt(void* context, const CVector& point, double amount, CVector& normal) {
    CVector q;
    modulators.Apply(q, point);
    image.BumpAt(context, q, amount, normal);
    return true;
}

CPattern& CImagePattern::AssignFrom(const CPattern& other) {
    return AssignKind<CImagePattern>(other, [&](const CImagePattern& same) { image = same.image; });
}

bool CImagePattern::IsPlain() const {
    return !image.bitmap.HasAlpha();
}

int CImagePattern::GetTextureCoordinates(const CSVector positions[3], CSVector uvs[3]) const {
    int result = 0;
    for (int i = 0; i < 3; ++i) {
        const CVector p(positions[i].x, positions[i].y, positions[i].z);
        // The two passes repeat what rendering does: a colour map without stops modulates the
        // point before calling ColorAt, and ColorAt modulates it again. Dropping one would shift
        // these coordinates against the rendered image wherever the modulators move the point.
        CVector once, twice;
        modulators.Apply(once, p);
        modulators.Apply(twice, once);
        double uv[2];
        result = image.MapPoint(twice, uv);
        uvs[i].Set(float(uv[0]), float(uv[1]), 0.0f);
    }
    return result;
}
