/*
 * Builds a tree of axis-aligned boxes, eight children to a node, over a set of triangles and looks
 * up the nearest triangle along a ray. Building pads each triangle's box, splits the set
 * recursively and packs at most eight triangles into a leaf of one or two four-lane blocks. A
 * query turns the ray into per-axis constants, widened by a margin, and passes them with the
 * stored arrays to a walk using AVX or SSE box tests. That margin depends on the extent recorded
 * by the build, so a query is tied to the build before it. A refused build leaves an empty
 * hierarchy.
 */
#include "render/KTWideHierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <limits>

#include <emmintrin.h>
#include <xmmintrin.h>

#include <sys/mman.h>

#include "foundation/KTCheck.h"
#include "foundation/KTMachine.h"
#include "render/KTTraceRay.h"
#include "render/KTWideWalk.h"

namespace {

// A centre at the top of the range would fall in bin 16, so both places that compute a bin clamp
// to kBins - 1.
constexpr int kBins = 16;
// Below this many levels the splits are binned surface-area splits, then halves by count, which bounds
// the depth and so the walk's stack.
constexpr int kAreaDepth = 40;
// Offsets in floats from a node's first row: the lower bounds of axis a start at a * kRow, its
// upper bounds at kUpper + a * kRow.
constexpr int kRow = kWideRow;
constexpr int kUpper = kWideUpper;
// A leaf's most triangles: two blocks of four, one AVX test.
constexpr uint32_t kLeafSize = 8;
// Corners beyond this magnitude are left to the scene's own walk (the margins below assume products of
// coordinates stay far from the float range).
constexpr double kLargest = 1e15;
// The walk widens every box by this share of the ray's scale (origin magnitude plus the scene's): far
// more than the hit test's rounding moves an accepted hit away from the triangle.
constexpr float kRayMargin = 1.0f / 16384.0f;

// The conversion rounds to the nearest float, which may lie above x; one step down then keeps the
// box conservative. For x = 0.1 the nearest float is about 0.1000000015, so the result is the
// float below, about 0.0999999940, while RoundUp keeps the first.
float RoundDown(double x) {
    float f = float(x);
    if (double(f) > x)
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

float RoundUp(double x) {
    float f = float(x);
    if (double(f) < x)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// Starts inverted, so the first Add sets both corners without a special case.
struct Bounds {
    float lower[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                      std::numeric_limits<float>::max()};
    float upper[3] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                      -std::numeric_limits<float>::max()};
    void Add(const float lo[3], const float hi[3]) {
        for (int a = 0; a < 3; ++a) {
            lower[a] = std::min(lower[a], lo[a]);
            upper[a] = std::max(upper[a], hi[a]);
        }
    }
    // Half the surface area, enough for comparing costs: a box of 2 by 3 by 4 gives 6 + 8 + 12 =
    // 26. An untouched box has a negative x extent and counts as 0; testing x alone suffices
    // because Add moves all three axes together.
    double HalfArea() const {
        const double x = double(upper[0]) - lower[0], y = double(upper[1]) - lower[1],
                     z = double(upper[2]) - lower[2];
        return x < 0 ? 0.0 : x * y + x * z + y * z;
    }
};

} // namespace

namespace {

// The node test of the walk in SSE: the eight boxes as two groups of four.
struct SseBoxes {
    // Spreads each ray constant over four lanes once per ray, so that a node test has only box
    // rows left to load.
    explicit SseBoxes(const KTWideRay& ray) {
        r[0] = _mm_set1_ps(ray.reciprocal[0]), r[1] = _mm_set1_ps(ray.reciprocal[1]),
        r[2] = _mm_set1_ps(ray.reciprocal[2]);
        for (int a = 0; a < 3; ++a) {
            n[a] = _mm_set1_ps(ray.nearOrigin[a]);
            f[a] = _mm_set1_ps(ray.farOrigin[a]);
            zeroLower[a] = _mm_set1_ps(ray.zeroLower[a]);
            zeroUpper[a] = _mm_set1_ps(ray.zeroUpper[a]);
            nearRow[a] = ray.nearRow[a];
            farRow[a] = ray.farRow[a];
            nonZero[a] = ray.nonZero[a];
        }
    }
    // Slab test of eight boxes: bit k of the result is set when box k is met, and entries receives
    // the entry parameter of all eight, misses included. kAllAxes may be true only when no
    // direction component is 0, because such an axis has a reciprocal of 0 and no usable
    // parameters. Both rows and entries must be 16-byte aligned for the loads and stores.
    template <bool kAllAxes> int Test(const float* rows, float best, float* entries) const {
        const __m128 zero = _mm_setzero_ps();
        const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
        int mask = 0;
        for (int half = 0; half < 2; ++half, rows += 4) {
            __m128 entry, exit, inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
            if (kAllAxes) {
                const __m128 ex = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(rows + nearRow[0]), n[0]), r[0]);
                const __m128 ey = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(rows + nearRow[1]), n[1]), r[1]);
                const __m128 ez = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(rows + nearRow[2]), n[2]), r[2]);
                const __m128 lx = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(rows + farRow[0]), f[0]), r[0]);
                const __m128 ly = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(rows + farRow[1]), f[1]), r[1]);
                const __m128 lz = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(rows + farRow[2]), f[2]), r[2]);
                // The ray is inside the box only once it has entered all three slabs and until it
                // leaves the first of them, hence the largest entry and the smallest exit.
                entry = _mm_max_ps(_mm_max_ps(ex, ey), ez);
                exit = _mm_min_ps(_mm_min_ps(lx, ly), lz);
            } else {
                entry = _mm_sub_ps(zero, infinity);
                exit = infinity;
                for (int a = 0; a < 3; ++a) {
                    // Across this axis the ray never moves, so it is within the slab for its whole
                    // length or not at all. The box's interval is compared with the origin plus
                    // and minus the margin instead.
                    if (!nonZero[a]) {
                        inside = _mm_and_ps(inside, _mm_cmple_ps(_mm_load_ps(rows + a * kRow), zeroUpper[a]));
                        inside = _mm_and_ps(
                            inside, _mm_cmpge_ps(_mm_load_ps(rows + kUpper + a * kRow), zeroLower[a]));
                        continue;
                    }
                    entry =
                        _mm_max_ps(entry, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(rows + nearRow[a]), n[a]), r[a]));
                    exit =
                        _mm_min_ps(exit, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(rows + farRow[a]), f[a]), r[a]));
                }
            }
            // Besides a non-empty interval, a box must not end behind the origin nor begin beyond
            // the best hit so far. An entry equal to best still passes, and an entry may be
            // negative when the origin is inside the box.
            inside = _mm_and_ps(inside, _mm_cmple_ps(entry, exit));
            inside = _mm_and_ps(inside, _mm_cmpge_ps(exit, zero));
            inside = _mm_and_ps(inside, _mm_cmple_ps(entry, _mm_set1_ps(best)));
            // The second group's bits move up by four: lanes 0 and 2 of it give 0101, which
            // becomes 0x50 for children 4 and 6.
            mask |= _mm_movemask_ps(inside) << (half * 4);
            _mm_store_ps(entries + half * 4, entry);
        }
        return mask;
    }
    // With pair set, t, u and v need room for eight values, since the second block's lanes follow
    // as 4 to 7. Both blocks are tested against the same best; a hit in the first does not narrow
    // the second.
    int Leaf(const KTWideLeaf* leaf, bool pair, const CSVector& origin, const CSVector& direction, float minimum,
             float best, float* t, float* u, float* v) const {
        int mask = HitLeafBlock(leaf[0], origin, direction, minimum, best, t, u, v);
        if (pair)
            mask |= HitLeafBlock(leaf[1], origin, direction, minimum, best, t + 4, u + 4, v + 4) << 4;
        return mask;
    }
    __m128 r[3], n[3], f[3], zeroLower[3], zeroUpper[3];
    int nearRow[3], farRow[3];
    bool nonZero[3];
};

} // namespace

// Requests of 1 MiB or more are aligned to 2 MiB and rounded up to a multiple of it, so 3 MiB
// takes 4 MiB, which lets the kernel back them with huge pages. Failure throws, so callers get no
// null pointer.
void* kt::AllocateLarge(size_t bytes, size_t alignment) {
    constexpr size_t kLarge = size_t(1) << 21;
    if (bytes >= (size_t(1) << 20)) {
        const size_t rounded = (bytes + kLarge - 1) / kLarge * kLarge;
        void* p = std::aligned_alloc(kLarge, rounded);
        if (!p)
            throw std::bad_alloc();
        // Only a hint: its result is ignored because the memory is usable with ordinary pages as
        // well.
        madvise(p, rounded, MADV_HUGEPAGE);
        return p;
    }
    void* p = std::aligned_alloc(std::max<size_t>(alignment, 64), (bytes + 63) / 64 * 64);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// Serves both kinds of block from AllocateLarge, as std::free releases what std::aligned_alloc
// returned.
void kt::FreeLarge(void* p) {
    std::free(p);
}

KTWideHierarchy::KTWideHierarchy() : m_wideVectors(kt::MachineHasAvx()) {}

// Asking for wide vectors has no effect on a machine without AVX, which keeps FindNearest from
// reaching the AVX walk there.
void KTWideHierarchy::SetWideVectors(bool on) {
    m_wideVectors = on && kt::MachineHasAvx();
}

void KTWideHierarchy::Clear() {
    m_nodes.clear();
    m_leaves.clear();
    m_tags.clear();
    m_polygonTable.clear();
    m_objectTable.clear();
    m_polygonBase = 0;
    m_root = KTWideNode::kEmpty;
    m_extent = 0.0f;
}

// The corners are copied into the leaves, so the input is needed only during the call, but the
// polygon and object addresses are kept and must stay valid while they are used. No triangles is a
// success with an empty hierarchy; false means that the set was refused.
bool KTWideHierarchy::Build(const std::vector<Input>& triangles) {
    Clear();
    const size_t n = triangles.size();
    if (n == 0)
        return true;
    // Leaf references and lanes (four a block, at most a block a triangle) must fit their bits.
    if (n >= size_t(KTWideNode::kLeafPair) / 4)
        return false;
    std::vector<Item> items(n);
    double extent = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const CSVector* v = triangles[i].vertex;
        for (int a = 0; a < 3; ++a) {
            const float p0 = (&v[0].x)[a], p1 = (&v[1].x)[a], p2 = (&v[2].x)[a];
            // Written as a negated comparison so that NaN, for which every comparison is false, is
            // refused too. One such corner discards the whole build.
            if (!(std::fabs(p0) <= kLargest && std::fabs(p1) <= kLargest && std::fabs(p2) <= kLargest)) {
                Clear();
                return false;
            }
            // The hit test accepts points beyond the edges by 0.00001 of edge 2 (its v and u + v bounds)
            // on the edges as it computes them; the rest covers those edges' rounding.
            const float e1 = p1 - p0, e2 = p2 - p0;
            // With p0 = 1000, e1 = 10 and e2 = 20 on an axis, the first term is about 0.00020 and
            // the second 1030 / 2097152, about 0.00049, so the box grows by about 0.00069 on each
            // side.
            const double grow =
                1.0001e-5 * std::fabs(double(e2)) +
                std::ldexp(std::fabs(double(p0)) + std::fabs(double(e1)) + std::fabs(double(e2)), -21);
            const double lo = std::min({double(p0), double(p1), double(p2)}) - grow;
            const double hi = std::max({double(p0), double(p1), double(p2)}) + grow;
            items[i].lower[a] = RoundDown(lo);
            items[i].upper[a] = RoundUp(hi);
            items[i].centre[a] = float(0.5 * (lo + hi));
            extent = std::max({extent, std::fabs(lo), std::fabs(hi)});
        }
    }
    m_extent = RoundUp(extent);
    // The leaves count their polygons' addresses from the lowest.
    m_polygonBase = UINTPTR_MAX;
    for (size_t i = 0; i < n; ++i)
        m_polygonBase = std::min(m_polygonBase, reinterpret_cast<uintptr_t>(triangles[i].polygon));
    std::vector<uint32_t> index(n);
    for (size_t i = 0; i < n; ++i)
        index[i] = uint32_t(i);
    m_nodes.reserve(n / 4 + 1);
    m_leaves.reserve(n / 2 + 1);
    // The recursion permutes only index; items and triangles keep their order, so one number
    // addresses both.
    m_root = BuildRange(items, index.data(), 0, uint32_t(n), 0, triangles);
    // The tables are kept only where a leaf reads them.
    uint32_t flags = 0;
    for (const KTWideLeaf& leaf : m_leaves)
        flags |= leaf.flags;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    if (!(flags & KTWideLeaf::kPolygonTable))
        std::vector<KTScenePolygon*>().swap(m_polygonTable);
    if (!(flags & KTWideLeaf::kObjectTable))
        std::vector<C3DObject*>().swap(m_objectTable);
    return true;
}

// A leaf of up to eight triangles: a block of the first four, then, for more, a block of the rest right
// after it (lanes numbered on across both).
uint32_t KTWideHierarchy::MakeLeaf(const uint32_t* index, uint32_t first, uint32_t end,
                                   const std::vector<Input>& triangles) {
    // Six triangles arriving when ten blocks exist fill blocks 10 and 11: the reference carries
    // block 10 with the leaf and pair bits, and the triangles have lanes 40 to 45.
    const uint32_t at = uint32_t(m_leaves.size());
    for (uint32_t from = first; from < end; from += 4) {
        const uint32_t to = std::min(end, from + 4);
        KTWideLeaf leaf{};
        leaf.object = triangles[index[from]].object;
        for (uint32_t i = from; i < to; ++i) {
            const int k = int(i - from);
            const Input& t = triangles[index[i]];
            for (int c = 0; c < 3; ++c)
                for (int a = 0; a < 3; ++a)
                    leaf.vertex[c][a][k] = (&t.vertex[c].x)[a];
            // Offsets from the lowest address are stored in 32 bits where they fit. A single
            // polygon too far away marks the whole block to be read through the pointer table.
            const uintptr_t offset = reinterpret_cast<uintptr_t>(t.polygon) - m_polygonBase;
            if (offset <= uintptr_t(INT32_MAX))
                leaf.polygon[k] = int32_t(offset);
            else
                leaf.flags |= KTWideLeaf::kPolygonTable;
            if (t.object != leaf.object)
                leaf.flags |= KTWideLeaf::kObjectTable;
        }
        // Unused lanes get blank entries as well, so that lane number 4 * block + k indexes the
        // tags and both tables directly.
        for (uint32_t i = from; i < from + 4; ++i) {
            const bool used = i < to;
            m_tags.push_back(used ? triangles[index[i]].tag : 0);
            m_polygonTable.push_back(used ? triangles[index[i]].polygon : nullptr);
            m_objectTable.push_back(used ? triangles[index[i]].object : nullptr);
        }
        m_leaves.push_back(leaf);
    }
    return KTWideNode::kLeaf | (end - first > 4 ? KTWideNode::kLeafPair : 0u) | at;
}

// The end of the first part of a split of the range (reordered so that each part is contiguous).
uint32_t KTWideHierarchy::SplitRange(const std::vector<Item>& items, uint32_t* index, uint32_t first,
                                     uint32_t end, int depth) const {
    const uint32_t count = end - first;
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    float hi[3] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                   -std::numeric_limits<float>::max()};
    for (uint32_t i = first; i < end; ++i)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], items[index[i]].centre[a]);
            hi[a] = std::max(hi[a], items[index[i]].centre[a]);
        }
    // Median split by count: nth_element leaves no centre before mid greater than one after it.
    // With axis -1 all centres coincide and the order is irrelevant, so the range is simply cut in
    // the middle, which still guarantees progress.
    const auto half = [&](int axis) {
        const uint32_t mid = first + count / 2;
        if (axis >= 0)
            std::nth_element(index + first, index + mid, index + end, [&](uint32_t x, uint32_t y) {
                return items[x].centre[axis] < items[y].centre[axis];
            });
        return mid;
    };
    int longest = -1;
    for (int a = 0; a < 3; ++a)
        if (hi[a] > lo[a] && (longest < 0 || hi[a] - lo[a] > hi[longest] - lo[longest]))
            longest = a;
    // From this level on each split halves the count: 1000 triangles need at most seven more
    // levels to get down to eight.
    if (longest < 0 || depth >= kAreaDepth)
        return half(longest);
    // One pass bins the boxes on all three axes (the bins' bounds four lanes at a time).
    double scales[3];
    __m128 binLower[3][kBins], binUpper[3][kBins];
    uint32_t counts[3][kBins] = {};
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    for (int a = 0; a < 3; ++a) {
        // For centres from 2 to 10 the scale is 2, so a centre at 5 falls in bin 6. A flat axis
        // gets scale 0, which avoids dividing by zero, and is skipped when costs are compared.
        scales[a] = hi[a] > lo[a] ? kBins / (double(hi[a]) - lo[a]) : 0.0;
        for (int b = 0; b < kBins; ++b) {
            binLower[a][b] = largest;
            binUpper[a][b] = _mm_sub_ps(_mm_setzero_ps(), largest);
        }
    }
    for (uint32_t i = first; i < end; ++i) {
        const Item& item = items[index[i]];
        const __m128 itemLower = _mm_load_ps(item.lower), itemUpper = _mm_load_ps(item.upper);
        for (int a = 0; a < 3; ++a) {
            const int b = std::min(kBins - 1, int((double(item.centre[a]) - lo[a]) * scales[a]));
            ++counts[a][b];
            binLower[a][b] = _mm_min_ps(binLower[a][b], itemLower);
            binUpper[a][b] = _mm_max_ps(binUpper[a][b], itemUpper);
        }
    }
    const auto halfArea = [](__m128 lower, __m128 upper) {
        // The fourth lane was carried through the minima and maxima but is not read here.
        Bounds box;
        alignas(16) float l[4], u[4];
        _mm_store_ps(l, lower);
        _mm_store_ps(u, upper);
        for (int a = 0; a < 3; ++a) {
            box.lower[a] = l[a];
            box.upper[a] = u[a];
        }
        return box.HalfArea();
    };
    double bestCost = std::numeric_limits<double>::infinity();
    int bestAxis = -1, bestBin = 0;
    for (int a = 0; a < 3; ++a) {
        if (!(hi[a] > lo[a]))
            continue;
        double leftArea[kBins];
        uint32_t leftCount[kBins];
        __m128 growLower = largest, growUpper = _mm_sub_ps(_mm_setzero_ps(), largest);
        uint32_t sum = 0;
        // First sweep: leftArea[b] and leftCount[b] describe bins 0 to b together. The second
        // sweep grows the other side from the top, so each cut is priced without going over the
        // triangles again.
        for (int b = 0; b < kBins; ++b) {
            growLower = _mm_min_ps(growLower, binLower[a][b]);
            growUpper = _mm_max_ps(growUpper, binUpper[a][b]);
            sum += counts[a][b];
            leftArea[b] = halfArea(growLower, growUpper);
            leftCount[b] = sum;
        }
        growLower = largest, growUpper = _mm_sub_ps(_mm_setzero_ps(), largest);
        sum = 0;
        for (int b = kBins - 1; b > 0; --b) {
            growLower = _mm_min_ps(growLower, binLower[a][b]);
            growUpper = _mm_max_ps(growUpper, binUpper[a][b]);
            sum += counts[a][b];
            // A cut with nothing on one side does not divide the range.
            if (sum == 0 || leftCount[b - 1] == 0)
                continue;
            // Each side costs its area times the leaves its triangles fill, so that splits leave full leaves.
            const double cost = leftArea[b - 1] * double((leftCount[b - 1] + kLeafSize - 1) / kLeafSize) +
                                halfArea(growLower, growUpper) * double((sum + kLeafSize - 1) / kLeafSize);
            // Counts enter the cost in whole leaves: 8 and 8 triangles weigh 1 and 1, while 9 and
            // 7 weigh 2 and 1. On a tie the cut found first stays.
            if (cost < bestCost) {
                bestCost = cost;
                bestAxis = a;
                bestBin = b - 1;
            }
        }
    }
    if (bestAxis < 0)
        return half(longest);
    // Must be the same bin formula as in the counting pass, or triangles would land on a side
    // other than the one they were priced for.
    const double scale = kBins / (double(hi[bestAxis]) - lo[bestAxis]);
    const float origin = lo[bestAxis];
    uint32_t* mid = std::partition(index + first, index + end, [&](uint32_t i) {
        return std::min(kBins - 1, int((double(items[i].centre[bestAxis]) - origin) * scale)) <= bestBin;
    });
    const uint32_t split = uint32_t(mid - index);
    // An empty part would make BuildRange recurse on an unchanged range, so the split falls back
    // to halves.
    if (split == first || split == end)
        return half(longest);
    return split;
}

// Returns the reference the parent stores: a node index, or a leaf reference when the range fits
// one leaf. depth counts binary splits rather than nodes, as one node can take up several levels.
uint32_t KTWideHierarchy::BuildRange(std::vector<Item>& items, uint32_t* index, uint32_t first, uint32_t end,
                                     int depth, const std::vector<Input>& triangles) {
    if (end - first <= kLeafSize)
        return MakeLeaf(index, first, end, triangles);
    // Binary splits of the largest part until there are eight children (or no part has more than a
    // leaf's eight).
    constexpr int kWidth = KTWideNode::kWidth;
    uint32_t ranges[kWidth][2];
    int levels[kWidth];
    int n = 1;
    ranges[0][0] = first, ranges[0][1] = end, levels[0] = depth;
    while (n < kWidth) {
        int largest = -1;
        for (int k = 0; k < n; ++k)
            if (ranges[k][1] - ranges[k][0] > kLeafSize &&
                (largest < 0 || ranges[k][1] - ranges[k][0] > ranges[largest][1] - ranges[largest][0]))
                largest = k;
        if (largest < 0)
            break;
        // The left part stays in its slot and the right part is appended, both one level deeper.
        // Seven cuts at most fill the eight slots.
        const uint32_t from = ranges[largest][0], to = ranges[largest][1];
        const uint32_t cut = SplitRange(items, index, from, to, levels[largest]);
        ranges[largest][1] = cut;
        ranges[n][0] = cut, ranges[n][1] = to;
        levels[n] = ++levels[largest];
        ++n;
    }
    // The node takes its place before its children are built, so parents precede their descendants
    // in m_nodes.
    const uint32_t node = uint32_t(m_nodes.size());
    KTWideNode empty{};
    for (int k = 0; k < kWidth; ++k) {
        empty.child[k] = KTWideNode::kEmpty;
        // An empty lane's box is inverted far away: every ray misses it.
        for (int a = 0; a < 3; ++a) {
            empty.lower[a][k] = 1e30f;
            empty.upper[a][k] = -1e30f;
        }
    }
    m_nodes.push_back(empty);
    for (int k = 0; k < n; ++k) {
        Bounds box;
        for (uint32_t i = ranges[k][0]; i < ranges[k][1]; ++i)
            box.Add(items[index[i]].lower, items[index[i]].upper);
        // The call reorders index only within this child's own range, so the ranges still to be
        // handled stay intact.
        const uint32_t child = BuildRange(items, index, ranges[k][0], ranges[k][1], levels[k], triangles);
        // Looked up again after the recursion, because nodes added by it may have reallocated
        // m_nodes and left an earlier reference dangling.
        KTWideNode& at = m_nodes[node];
        at.child[k] = child;
        for (int a = 0; a < 3; ++a) {
            at.lower[a][k] = box.lower[a];
            at.upper[a][k] = box.upper[a];
        }
    }
    return node;
}

// Lane 42 is triangle 2 of block 10. The box is that of the bare corners, without the padding the
// tree's boxes have.
void KTWideHierarchy::GetBounds(uint32_t lane, float minimum[3], float size[3]) const {
    const KTWideLeaf& leaf = m_leaves[lane / 4];
    const uint32_t k = lane % 4;
    for (int a = 0; a < 3; ++a) {
        const float p0 = leaf.vertex[0][a][k], p1 = leaf.vertex[1][a][k], p2 = leaf.vertex[2][a][k];
        const float lo = std::min({p0, p1, p2}), hi = std::max({p0, p1, p2});
        minimum[a] = lo;
        size[a] = hi - lo;
    }
}

// False means that this ray cannot be handled here, not that it misses; out is reset in either
// case.
bool KTWideHierarchy::FindNearest(const KTTraceRay& ray, float minimum, const KTScenePolygon* excluded,
                                  Nearest& out) const {
    out = Nearest();
    KTWideRay r;
    r.origin = ray.origin;
    r.direction = ray.direction;
    r.distance = ray.distance;
    const __m128 o = _mm_set_ps(0.0f, r.origin.z, r.origin.y, r.origin.x);
    const __m128 d = _mm_set_ps(0.0f, r.direction.z, r.direction.y, r.direction.x);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    const __m128 zero = _mm_setzero_ps();
    // Negative zero compares equal to 0 and so counts as no movement along the axis. The mask on
    // the division then replaces its infinity by 0.
    const __m128 nonZero = _mm_cmpneq_ps(d, zero);
    // 1 / d where d is not 0 (each lane rounded as the scalar division), 0 elsewhere.
    const __m128 reciprocal = _mm_and_ps(_mm_div_ps(_mm_set1_ps(1.0f), d), nonZero);
    const __m128 absOrigin = _mm_and_ps(o, magnitude);
    // Comparisons with NaN fail, so this rejects NaN as well as infinities. A direction component
    // as small as 1e-40 is rejected too, since its reciprocal overflows a float.
    const int finite = _mm_movemask_ps(_mm_and_ps(
        _mm_and_ps(_mm_cmple_ps(absOrigin, largest), _mm_cmple_ps(_mm_and_ps(d, magnitude), largest)),
        _mm_cmple_ps(_mm_and_ps(reciprocal, magnitude), largest)));
    if ((finite & 7) != 7 || std::isnan(r.distance))
        return false;
    if (IsEmpty())
        return true;
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, absOrigin);
    const float scale = std::max({m_extent, lanes[0], lanes[1], lanes[2]});
    // With an extent of 1000 and an origin within it, the margin is 2000 / 16384, about 0.12.
    const float margin = (scale + scale) * kRayMargin;
    const __m128 positive = _mm_cmpgt_ps(d, zero);
    // The margin towards the faces the ray enters: +margin on an axis it runs up, -margin down, 0 across.
    const __m128 toward = _mm_and_ps(nonZero, _mm_or_ps(_mm_and_ps(positive, _mm_set1_ps(margin)),
                                                        _mm_andnot_ps(positive, _mm_set1_ps(-margin))));
    alignas(16) float nearOrigin[4], farOrigin[4], zeroLower[4], zeroUpper[4], inverse[4];
    // Shifting the two origins apart widens each box without touching the stored bounds. For
    // origin 0, direction 1, margin 0.1 and a box from 2 to 4, the entry becomes 1.9 and the exit
    // 4.1.
    _mm_store_ps(nearOrigin, _mm_add_ps(o, toward));
    _mm_store_ps(farOrigin, _mm_sub_ps(o, toward));
    _mm_store_ps(zeroLower, _mm_sub_ps(o, _mm_set1_ps(margin)));
    _mm_store_ps(zeroUpper, _mm_add_ps(o, _mm_set1_ps(margin)));
    _mm_store_ps(inverse, reciprocal);
    const int nonZeroBits = _mm_movemask_ps(nonZero), positiveBits = _mm_movemask_ps(positive);
    for (int a = 0; a < 3; ++a) {
        r.nonZero[a] = (nonZeroBits >> a) & 1;
        r.reciprocal[a] = inverse[a];
        r.nearOrigin[a] = nearOrigin[a];
        r.farOrigin[a] = farOrigin[a];
        r.zeroLower[a] = zeroLower[a];
        r.zeroUpper[a] = zeroUpper[a];
        const bool up = (positiveBits >> a) & 1;
        // A ray running up an axis enters through the lower face, one running down through the
        // upper. Choosing the rows here spares the node test a swap of entry and exit for each
        // box.
        r.nearRow[a] = up || !r.nonZero[a] ? a * kRow : kUpper + a * kRow;
        r.farRow[a] = up || !r.nonZero[a] ? kUpper + a * kRow : a * kRow;
    }
    // Borrowed pointers into the vectors, so the hierarchy must not be rebuilt or cleared during
    // the walk. The polygon table may have been dropped by Build; it is needed only for blocks
    // flagged to use it.
    const KTWideBlocks blocks = {m_nodes.data(), m_leaves.data(), m_root, m_polygonTable.data(), m_polygonBase};
    // The SSE walk comes in two forms so that the usual ray, moving along all three axes, does
    // without a per-axis check in each node; the other form handles components of 0.
    if (m_wideVectors)
        kt::WalkWideAvx(blocks, r, minimum, excluded, out);
    else if ((nonZeroBits & 7) == 7)
        WalkWide<SseBoxes, true>(blocks, r, minimum, excluded, out);
    else
        WalkWide<SseBoxes, false>(blocks, r, minimum, excluded, out);
    return true;
}
