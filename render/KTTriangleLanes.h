#pragma once

#include <emmintrin.h>
#include <immintrin.h>

#include "foundation/CVector.h"

namespace kt {

// The polygon hit test (KTScenePolygon's) on four triangles side by side, lane by lane with the scalar
// test's operations in its order: a mask of the lanes that pass every test but the distance, with their
// t, u and v. The corners and edges are given per axis, one triangle a lane. Always inlined, so that a
// caller built for AVX (the wide walk's) runs it in that instruction set with the same operations.
[[gnu::always_inline]] inline int HitTriangleLanes(const __m128 corner[3], const __m128 edge1[3],
                                                   const __m128 edge2[3], const CSVector& origin,
                                                   const CSVector& direction, float minimum, float t[4],
                                                   float u[4], float v[4]) {
    const __m128 dx = _mm_set1_ps(direction.x), dy = _mm_set1_ps(direction.y), dz = _mm_set1_ps(direction.z);
    const __m128 e1x = edge1[0], e1y = edge1[1], e1z = edge1[2];
    const __m128 e2x = edge2[0], e2y = edge2[1], e2z = edge2[2];
    // p = direction x edge2, det = edge1 . p
    const __m128 px = _mm_sub_ps(_mm_mul_ps(dy, e2z), _mm_mul_ps(dz, e2y));
    const __m128 py = _mm_sub_ps(_mm_mul_ps(dz, e2x), _mm_mul_ps(dx, e2z));
    const __m128 pz = _mm_sub_ps(_mm_mul_ps(dx, e2y), _mm_mul_ps(dy, e2x));
    const __m128 det = _mm_add_ps(_mm_add_ps(_mm_mul_ps(e1x, px), _mm_mul_ps(e1y, py)), _mm_mul_ps(e1z, pz));
    __m128 reject =
        _mm_and_ps(_mm_cmpgt_ps(det, _mm_set1_ps(-1e-10f)), _mm_cmplt_ps(det, _mm_set1_ps(1e-10f)));
    // s = origin - corner, u = s . p / det
    const __m128 sx = _mm_sub_ps(_mm_set1_ps(origin.x), corner[0]);
    const __m128 sy = _mm_sub_ps(_mm_set1_ps(origin.y), corner[1]);
    const __m128 sz = _mm_sub_ps(_mm_set1_ps(origin.z), corner[2]);
    const __m128 u4 =
        _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, px), _mm_mul_ps(sy, py)), _mm_mul_ps(sz, pz)), det);
    reject =
        _mm_or_ps(reject, _mm_or_ps(_mm_cmplt_ps(u4, _mm_setzero_ps()), _mm_cmpgt_ps(u4, _mm_set1_ps(1.0f))));
    // q = s x edge1, v = direction . q / det, t = edge2 . q / det
    const __m128 qx = _mm_sub_ps(_mm_mul_ps(sy, e1z), _mm_mul_ps(sz, e1y));
    const __m128 qy = _mm_sub_ps(_mm_mul_ps(sz, e1x), _mm_mul_ps(sx, e1z));
    const __m128 qz = _mm_sub_ps(_mm_mul_ps(sx, e1y), _mm_mul_ps(sy, e1x));
    const __m128 v4 =
        _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, qx), _mm_mul_ps(dy, qy)), _mm_mul_ps(dz, qz)), det);
    reject = _mm_or_ps(reject, _mm_or_ps(_mm_cmplt_ps(v4, _mm_set1_ps(-0.00001f)),
                                         _mm_cmpgt_ps(_mm_add_ps(u4, v4), _mm_set1_ps(1.00001f))));
    const __m128 t4 = _mm_div_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(e2x, qx), _mm_mul_ps(e2y, qy)), _mm_mul_ps(e2z, qz)), det);
    const __m128 accept = _mm_andnot_ps(reject, _mm_cmpgt_ps(t4, _mm_set1_ps(minimum)));
    _mm_storeu_ps(t, t4);
    _mm_storeu_ps(u, u4);
    _mm_storeu_ps(v, v4);
    return _mm_movemask_ps(accept);
}

// The same on eight triangles in AVX lanes, lane by lane the operations above in their order (AVX has
// no fused multiply-add, and the comparisons are the ordered ones of SSE), so that each lane's mask bit
// and t, u and v bits are those of the four-lane test. Inlined only into functions built for AVX.
[[gnu::always_inline, gnu::target("avx")]] inline int HitTriangleLanes8(const __m256 corner[3],
                                                                        const __m256 edge1[3],
                                                                        const __m256 edge2[3],
                                                                        const CSVector& origin,
                                                                        const CSVector& direction,
                                                                        float minimum, float t[8],
                                                                        float u[8], float v[8]) {
    const __m256 dx = _mm256_set1_ps(direction.x), dy = _mm256_set1_ps(direction.y),
                 dz = _mm256_set1_ps(direction.z);
    const __m256 e1x = edge1[0], e1y = edge1[1], e1z = edge1[2];
    const __m256 e2x = edge2[0], e2y = edge2[1], e2z = edge2[2];
    const __m256 px = _mm256_sub_ps(_mm256_mul_ps(dy, e2z), _mm256_mul_ps(dz, e2y));
    const __m256 py = _mm256_sub_ps(_mm256_mul_ps(dz, e2x), _mm256_mul_ps(dx, e2z));
    const __m256 pz = _mm256_sub_ps(_mm256_mul_ps(dx, e2y), _mm256_mul_ps(dy, e2x));
    const __m256 det =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(e1x, px), _mm256_mul_ps(e1y, py)), _mm256_mul_ps(e1z, pz));
    __m256 reject = _mm256_and_ps(_mm256_cmp_ps(det, _mm256_set1_ps(-1e-10f), _CMP_GT_OQ),
                                  _mm256_cmp_ps(det, _mm256_set1_ps(1e-10f), _CMP_LT_OQ));
    const __m256 sx = _mm256_sub_ps(_mm256_set1_ps(origin.x), corner[0]);
    const __m256 sy = _mm256_sub_ps(_mm256_set1_ps(origin.y), corner[1]);
    const __m256 sz = _mm256_sub_ps(_mm256_set1_ps(origin.z), corner[2]);
    const __m256 u8 = _mm256_div_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(sx, px), _mm256_mul_ps(sy, py)), _mm256_mul_ps(sz, pz)), det);
    reject = _mm256_or_ps(reject, _mm256_or_ps(_mm256_cmp_ps(u8, _mm256_setzero_ps(), _CMP_LT_OQ),
                                               _mm256_cmp_ps(u8, _mm256_set1_ps(1.0f), _CMP_GT_OQ)));
    const __m256 qx = _mm256_sub_ps(_mm256_mul_ps(sy, e1z), _mm256_mul_ps(sz, e1y));
    const __m256 qy = _mm256_sub_ps(_mm256_mul_ps(sz, e1x), _mm256_mul_ps(sx, e1z));
    const __m256 qz = _mm256_sub_ps(_mm256_mul_ps(sx, e1y), _mm256_mul_ps(sy, e1x));
    const __m256 v8 = _mm256_div_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, qx), _mm256_mul_ps(dy, qy)), _mm256_mul_ps(dz, qz)), det);
    reject = _mm256_or_ps(reject,
                          _mm256_or_ps(_mm256_cmp_ps(v8, _mm256_set1_ps(-0.00001f), _CMP_LT_OQ),
                                       _mm256_cmp_ps(_mm256_add_ps(u8, v8), _mm256_set1_ps(1.00001f), _CMP_GT_OQ)));
    const __m256 t8 = _mm256_div_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(e2x, qx), _mm256_mul_ps(e2y, qy)), _mm256_mul_ps(e2z, qz)),
        det);
    const __m256 accept = _mm256_andnot_ps(reject, _mm256_cmp_ps(t8, _mm256_set1_ps(minimum), _CMP_GT_OQ));
    _mm256_storeu_ps(t, t8);
    _mm256_storeu_ps(u, u8);
    _mm256_storeu_ps(v, v8);
    return _mm256_movemask_ps(accept);
}

// The same on a block whose corner, edge1 and edge2 are [axis][lane] floats, 16-byte aligned.
template <typename Block>
inline int HitTriangleLanes(const Block& b, const CSVector& origin, const CSVector& direction, float minimum,
                            float t[4], float u[4], float v[4]) {
    const __m128 corner[3] = {_mm_load_ps(b.corner[0]), _mm_load_ps(b.corner[1]), _mm_load_ps(b.corner[2])};
    const __m128 edge1[3] = {_mm_load_ps(b.edge1[0]), _mm_load_ps(b.edge1[1]), _mm_load_ps(b.edge1[2])};
    const __m128 edge2[3] = {_mm_load_ps(b.edge2[0]), _mm_load_ps(b.edge2[1]), _mm_load_ps(b.edge2[2])};
    return HitTriangleLanes(corner, edge1, edge2, origin, direction, minimum, t, u, v);
}

} // namespace kt
