#pragma once
// The wide hierarchy's nearest walk, written once over the lanes of its node test. Included only by
// KTWideHierarchy.cpp (SSE, two groups of four boxes) and KTWideHierarchyAvx.cpp (AVX, the eight boxes at
// once, built for AVX there); what it defines has internal linkage, so each file keeps its own
// instruction set. The triangle test is kt::HitTriangleLanes in both, so the hits have the same bits.

#include <cstdint>
#include <limits>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "foundation/KTCheck.h"
#include "render/KTTriangleLanes.h"
#include "render/KTWideHierarchy.h"

// The ray as the walk uses it: the reciprocal direction, and the origin moved by the margin towards the
// box faces the ray enters (nearOrigin) and away from those it leaves (farOrigin), so that the slab test
// of a box is the test of the box grown by the margin; axes the ray runs parallel to test the origin
// against the grown slab.
struct KTWideRay {
    CSVector origin, direction;
    float distance;
    float reciprocal[3], nearOrigin[3], farOrigin[3], zeroLower[3], zeroUpper[3];
    // Row offsets (in floats) in a node of the faces the ray enters and leaves on each axis.
    int nearRow[3], farRow[3];
    bool nonZero[3];
};

// The blocks a walk reads.
struct KTWideBlocks {
    const KTWideNode* nodes;
    const KTWideLeaf* leaves;
    uint32_t root;
    // Where the leaves' polygons are found (KTWideHierarchy::GetPolygon).
    KTScenePolygon* const* polygonTable;
    uintptr_t polygonBase;
};

namespace kt {
// The AVX walk (KTWideHierarchyAvx.cpp); call only where MachineHasAvx holds.
void WalkWideAvx(const KTWideBlocks& blocks, const KTWideRay& ray, float minimum,
                 const KTScenePolygon* excluded, KTWideHierarchy::Nearest& out);
} // namespace kt

namespace {

constexpr int kWideStack = 512;

// Float offsets in a node of an axis's row and of the upper rows.
constexpr int kWideRow = KTWideNode::kWidth;
constexpr int kWideUpper = 3 * KTWideNode::kWidth;

// The four lanes of a leaf block through the hit test: the mask of those accepted no farther than best,
// their t, u and v in t[0..3], u[0..3], v[0..3].
[[gnu::always_inline]] inline int HitLeafBlock(const KTWideLeaf& leaf, const CSVector& origin,
                                               const CSVector& direction, float minimum, float best, float* t,
                                               float* u, float* v) {
    const __m128 corner[3] = {_mm_load_ps(leaf.vertex[0][0]), _mm_load_ps(leaf.vertex[0][1]),
                              _mm_load_ps(leaf.vertex[0][2])};
    // The edges as the hit test derives them from the corners.
    const __m128 edge1[3] = {_mm_sub_ps(_mm_load_ps(leaf.vertex[1][0]), corner[0]),
                             _mm_sub_ps(_mm_load_ps(leaf.vertex[1][1]), corner[1]),
                             _mm_sub_ps(_mm_load_ps(leaf.vertex[1][2]), corner[2])};
    const __m128 edge2[3] = {_mm_sub_ps(_mm_load_ps(leaf.vertex[2][0]), corner[0]),
                             _mm_sub_ps(_mm_load_ps(leaf.vertex[2][1]), corner[1]),
                             _mm_sub_ps(_mm_load_ps(leaf.vertex[2][2]), corner[2])};
    const int mask = kt::HitTriangleLanes(corner, edge1, edge2, origin, direction, minimum, t, u, v);
    return mask & _mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(t), _mm_set1_ps(best)));
}

// Nearest first: a node's children that the grown boxes let through are taken in the order of their entry
// distances, the nearest at once and the others from a stack, none entered beyond the nearest distance
// found so far. Boxes is the node test: Boxes(ray) sets it up for the ray, and
// Test<kAllAxes>(rows, best, entries) answers the mask of the children the ray enters no later than best
// (bit k for child k) with their entry distances; Leaf(block, pair, ...) is HitLeafBlock over the leaf's
// one block or, with pair, its two (lanes 4 to 7 the second's). The answer depends on no order of the visits: the
// least accepted distance, and whether a second triangle gives it.
template <class Boxes, bool kAllAxes>
[[gnu::always_inline]] inline void WalkWide(const KTWideBlocks& blocks, const KTWideRay& ray, float minimum,
                                            const KTScenePolygon* excluded, KTWideHierarchy::Nearest& out) {
    const Boxes boxes(ray);
    const CSVector origin = ray.origin, direction = ray.direction;
    const KTWideNode* const nodes = blocks.nodes;
    const KTWideLeaf* const leaves = blocks.leaves;
    float best = ray.distance;
    bool found = false, tie = false;
    float bestU = 0.0f, bestV = 0.0f;
    uint32_t bestLane = 0;
    uint32_t stackRef[kWideStack];
    float stackEntry[kWideStack];
    int top = 0;
    // A child that waits on the stack is fetched meanwhile (its siblings are often tested next).
    constexpr uint32_t kLeafIndex = ~(KTWideNode::kLeaf | KTWideNode::kLeafPair);
    const auto Fetch = [nodes, leaves](uint32_t c) {
        // A leaf block fills three lines (a pair six); a node (224 bytes from a 32-byte boundary)
        // touches four.
        static_assert(sizeof(KTWideLeaf) == 3 * 64 && sizeof(KTWideNode) <= 4 * 64 - 32);
        const char* at = (c & KTWideNode::kLeaf) ? reinterpret_cast<const char*>(leaves + (c & kLeafIndex))
                                                 : reinterpret_cast<const char*>(nodes + c);
        _mm_prefetch(at, _MM_HINT_T0);
        _mm_prefetch(at + 64, _MM_HINT_T0);
        _mm_prefetch(at + 128, _MM_HINT_T0);
        if (c & KTWideNode::kLeafPair) {
            _mm_prefetch(at + 192, _MM_HINT_T0);
            _mm_prefetch(at + 256, _MM_HINT_T0);
            _mm_prefetch(at + 320, _MM_HINT_T0);
        } else if (!(c & KTWideNode::kLeaf)) {
            _mm_prefetch(at + 192, _MM_HINT_T0);
        }
    };
    uint32_t ref = blocks.root;
    for (;;) {
        if (!(ref & KTWideNode::kLeaf)) {
            alignas(32) float entries[8];
            int mask = boxes.template Test<kAllAxes>(&nodes[ref].lower[0][0], best, entries);
            if (mask) {
                const uint32_t* child = nodes[ref].child;
                const int k0 = __builtin_ctz(unsigned(mask));
                mask &= mask - 1;
                if (!mask) {
                    ref = child[k0];
                    continue;
                }
                const int k1 = __builtin_ctz(unsigned(mask));
                mask &= mask - 1;
                if (!mask) {
                    // Two: the farther waits.
                    const bool swap = entries[k1] < entries[k0];
                    const int nearK = swap ? k1 : k0, farK = swap ? k0 : k1;
                    stackRef[top] = child[farK];
                    stackEntry[top++] = entries[farK];
                    Fetch(child[farK]);
                    ref = child[nearK];
                    continue;
                }
                // More: sorted by entry, the nearest taken.
                int order[8] = {k0, k1}, n = 2;
                if (entries[k1] < entries[k0])
                    order[0] = k1, order[1] = k0;
                for (; mask; mask &= mask - 1) {
                    const int k = __builtin_ctz(unsigned(mask));
                    int at = n++;
                    for (; at > 0 && entries[order[at - 1]] > entries[k]; --at)
                        order[at] = order[at - 1];
                    order[at] = k;
                }
                KT_CHECK(top + n <= kWideStack);
                for (int j = n - 1; j > 0; --j) {
                    stackRef[top] = child[order[j]];
                    stackEntry[top++] = entries[order[j]];
                    Fetch(child[order[j]]);
                }
                ref = child[order[0]];
                continue;
            }
        } else {
            const uint32_t leafIndex = ref & kLeafIndex;
            alignas(32) float t[8], u[8], v[8];
            int mask = boxes.Leaf(leaves + leafIndex, (ref & KTWideNode::kLeafPair) != 0, origin, direction,
                                  minimum, best, t, u, v);
            for (; mask; mask &= mask - 1) {
                const int k = __builtin_ctz(unsigned(mask));
                const uint32_t lane = leafIndex * 4 + uint32_t(k);
                if (!(t[k] <= best))
                    continue;
                if (excluded) {
                    const KTWideLeaf& leaf = leaves[leafIndex + uint32_t(k >> 2)];
                    const KTScenePolygon* p =
                        (leaf.flags & KTWideLeaf::kPolygonTable)
                            ? blocks.polygonTable[lane]
                            : reinterpret_cast<const KTScenePolygon*>(blocks.polygonBase +
                                                                      intptr_t(leaf.polygon[k & 3]));
                    if (p == excluded)
                        continue;
                }
                if (t[k] < best) {
                    best = t[k];
                    found = true;
                    tie = false;
                    bestU = u[k];
                    bestV = v[k];
                    bestLane = lane;
                } else if (found) {
                    tie = true;
                }
            }
        }
        for (;;) {
            if (top == 0) {
                out.found = found;
                out.tie = tie;
                if (found) {
                    out.t = best;
                    out.u = bestU;
                    out.v = bestV;
                    out.lane = bestLane;
                }
                return;
            }
            --top;
            if (!(best < stackEntry[top])) {
                ref = stackRef[top];
                break;
            }
        }
    }
}

} // namespace
