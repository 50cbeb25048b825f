/*
 * Applies bounds, scaling, translation and clean-up to a whole list of paths by walking it and
 * passing the work to each path, with null entries skipped or removed.
 */
#include "geometry/CExtrusionOutline.h"

#include <algorithm>

CExtrusionOutline::~CExtrusionOutline() = default;

void CExtrusionOutline::GetBounds(CVector& minimum, CVector& maximum, bool reset) {
    if (reset) {
        minimum.Set(2e10, 2e10, 0);
        maximum.Set(-2e10, -2e10, 0);
    }
    for (KTPosition pos = GetHeadPosition(); pos;) {
        KTPath* path = static_cast<KTPath*>(GetNext(pos));
        if (!path)
            continue;
        // The box starts inverted, so a path that reports no points leaves the running minimum and
        // maximum as they were.
        CVector lo(2e10, 2e10, 0), hi(-2e10, -2e10, 0);
        path->GetBounds(lo, hi);
        minimum.x = std::min(minimum.x, lo.x);
        minimum.y = std::min(minimum.y, lo.y);
        maximum.x = std::max(maximum.x, hi.x);
        maximum.y = std::max(maximum.y, hi.y);
    }
}

void CExtrusionOutline::Scale(double factor) {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        if (KTPath* path = static_cast<KTPath*>(GetNext(pos)))
            path->ScaleUniform(factor);
    }
}

void CExtrusionOutline::TranslatePaths(const CVector& offset) {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        if (KTPath* path = static_cast<KTPath*>(GetNext(pos)))
            path->Translate(offset);
    }
}

void CExtrusionOutline::RemoveInvalidPaths(KTPathList& list) {
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        // GetNext moves pos on before the removal, so the walk does not depend on the removed
        // entry. Null entries are removed too.
        KTPosition at = pos;
        KTPath* path = static_cast<KTPath*>(list.GetNext(pos));
        if (!path || !path->IsValidOutline(true))
            list.RemoveAt(at);
    }
}
