#pragma once
// KTTriangleUVMap: texture coordinates of a point inside a triangle, from the corners' coordinates.
// The corners are given relative to the first one, so that n . X is 0 at the first corner and 1 on
// the opposite edge.

#include "foundation/CVector.h"

#include <cstdint>

struct KTTriangleUVMap {
    int32_t m_first = 0;
    int32_t m_second = 2;
    int16_t m_axis = 2; // dominant axis of the opposite edge
    CSVector m_normal;  // scaled so that n . X is 1 on the opposite edge

    void Setup(const CVector corners[3]);
    // uv of X (relative to the first corner) from the corners' uv0, uv1, uv2.
    CSVector2D Map(const CVector& x, const CVector corners[3], const CSVector2D& uv0, const CSVector2D& uv1,
                   const CSVector2D& uv2) const;

    // The coordinate at a point near the triangle p (taken along the normal onto its plane), from the
    // corners' uv: interpolated from the corner farthest from the point, so that a point a little
    // outside the triangle is seen between that corner's neighbours, where the interpolation holds.
    static CSVector2D MapNear(const CVector& point, const CVector p[3], const CSVector2D uv[3]);
};
