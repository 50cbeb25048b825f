// The wide hierarchy's nearest walk with AVX: a node's eight boxes in one test, lane by lane the SSE
// test's operations (no fused multiply-add: this file is built with -ffp-contract=off, and AVX has none),
// so the entries and the walk's answers are those of the SSE walk. Everything below the headers is built
// for AVX and called only where kt::MachineHasAvx holds; the headers' own functions keep the program's
// instruction set (the triangle tests are inlined into the walk; a pair of leaf blocks takes the eight-lane
// one, whose lanes have the four-lane test's bits).

#include <cstdint>
#include <limits>

#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include "foundation/KTCheck.h"
#include "render/KTTriangleLanes.h"
#include "render/KTWideHierarchy.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx")
#endif

// After the pragma: the walk's template is built for AVX here (its own includes are in above).
#include "render/KTWideWalk.h"

namespace {

struct AvxBoxes {
    explicit AvxBoxes(const KTWideRay& ray) {
        for (int a = 0; a < 3; ++a) {
            r[a] = _mm256_set1_ps(ray.reciprocal[a]);
            n[a] = _mm256_set1_ps(ray.nearOrigin[a]);
            f[a] = _mm256_set1_ps(ray.farOrigin[a]);
            zeroLower[a] = _mm256_set1_ps(ray.zeroLower[a]);
            zeroUpper[a] = _mm256_set1_ps(ray.zeroUpper[a]);
            nearRow[a] = ray.nearRow[a];
            farRow[a] = ray.farRow[a];
            nonZero[a] = ray.nonZero[a];
        }
    }
    template <bool kAllAxes> int Test(const float* rows, float best, float* entries) const {
        // The comparisons as the SSE ones: ordered, not signalling (NaN compares false).
        const __m256 zero = _mm256_setzero_ps();
        const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
        __m256 entry, exit, inside = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        if (kAllAxes) {
            const __m256 ex = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(rows + nearRow[0]), n[0]), r[0]);
            const __m256 ey = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(rows + nearRow[1]), n[1]), r[1]);
            const __m256 ez = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(rows + nearRow[2]), n[2]), r[2]);
            const __m256 lx = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(rows + farRow[0]), f[0]), r[0]);
            const __m256 ly = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(rows + farRow[1]), f[1]), r[1]);
            const __m256 lz = _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(rows + farRow[2]), f[2]), r[2]);
            entry = _mm256_max_ps(_mm256_max_ps(ex, ey), ez);
            exit = _mm256_min_ps(_mm256_min_ps(lx, ly), lz);
        } else {
            entry = _mm256_sub_ps(zero, infinity);
            exit = infinity;
            for (int a = 0; a < 3; ++a) {
                if (!nonZero[a]) {
                    inside = _mm256_and_ps(
                        inside, _mm256_cmp_ps(_mm256_load_ps(rows + a * kWideRow), zeroUpper[a], _CMP_LE_OQ));
                    inside =
                        _mm256_and_ps(inside, _mm256_cmp_ps(_mm256_load_ps(rows + kWideUpper + a * kWideRow),
                                                            zeroLower[a], _CMP_GE_OQ));
                    continue;
                }
                entry = _mm256_max_ps(
                    entry, _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(rows + nearRow[a]), n[a]), r[a]));
                exit = _mm256_min_ps(
                    exit, _mm256_mul_ps(_mm256_sub_ps(_mm256_load_ps(rows + farRow[a]), f[a]), r[a]));
            }
        }
        inside = _mm256_and_ps(inside, _mm256_cmp_ps(entry, exit, _CMP_LE_OQ));
        inside = _mm256_and_ps(inside, _mm256_cmp_ps(exit, zero, _CMP_GE_OQ));
        inside = _mm256_and_ps(inside, _mm256_cmp_ps(entry, _mm256_set1_ps(best), _CMP_LE_OQ));
        _mm256_store_ps(entries, entry);
        return _mm256_movemask_ps(inside);
    }
    // A pair's two blocks as one group of eight lanes: each row the first block's four, then the second's.
    int Leaf(const KTWideLeaf* leaf, bool pair, const CSVector& origin, const CSVector& direction, float minimum,
             float best, float* t, float* u, float* v) const {
        if (!pair)
            return HitLeafBlock(leaf[0], origin, direction, minimum, best, t, u, v);
        const auto row = [leaf](int c, int a) {
            return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(leaf[0].vertex[c][a])),
                                        _mm_load_ps(leaf[1].vertex[c][a]), 1);
        };
        const __m256 corner[3] = {row(0, 0), row(0, 1), row(0, 2)};
        const __m256 edge1[3] = {_mm256_sub_ps(row(1, 0), corner[0]), _mm256_sub_ps(row(1, 1), corner[1]),
                                 _mm256_sub_ps(row(1, 2), corner[2])};
        const __m256 edge2[3] = {_mm256_sub_ps(row(2, 0), corner[0]), _mm256_sub_ps(row(2, 1), corner[1]),
                                 _mm256_sub_ps(row(2, 2), corner[2])};
        const int mask = kt::HitTriangleLanes8(corner, edge1, edge2, origin, direction, minimum, t, u, v);
        return mask & _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(t), _mm256_set1_ps(best), _CMP_LE_OQ));
    }
    __m256 r[3], n[3], f[3], zeroLower[3], zeroUpper[3];
    int nearRow[3], farRow[3];
    bool nonZero[3];
};

} // namespace

void kt::WalkWideAvx(const KTWideBlocks& blocks, const KTWideRay& ray, float minimum,
                     const KTScenePolygon* excluded, KTWideHierarchy::Nearest& out) {
    if (ray.nonZero[0] && ray.nonZero[1] && ray.nonZero[2])
        WalkWide<AvxBoxes, true>(blocks, ray, minimum, excluded, out);
    else
        WalkWide<AvxBoxes, false>(blocks, ray, minimum, excluded, out);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
