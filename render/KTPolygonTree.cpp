/*
 * Answers ray queries against polygons through a tree of bounding boxes. The leaves occupy the
 * first m_nextNode items, with their boxes and polygons filled in before BuildRoot stacks parent
 * levels behind them, each parent naming a contiguous run of items. A query needs PrepareSlabs
 * after its origin and direction are set, then descends from the root through HitBox to
 * KTPolygon::IntersectRay at the leaves. The ray itself carries the shared state: each hit lowers
 * its nearest distance, which prunes the boxes tested after it.
 */
#include "render/KTPolygonTree.h"

#include <algorithm>
#include <vector>

#include "render/KTPolygon.h"

namespace {

double Axis(const CVector& v, int a) {
    return a == 0 ? v.x : (a == 1 ? v.y : v.z);
}

// Starts inside out, so the first Add sets both corners; its area means something only after that.
struct Box {
    double lo[3] = {2e10, 2e10, 2e10};
    double hi[3] = {-2e10, -2e10, -2e10};
    void Add(const KTPolygonTreeNode& n) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], Axis(n.minimum, a));
            hi[a] = std::max(hi[a], Axis(n.minimum, a) + Axis(n.extent, a));
        }
    }
    // Half the surface is enough because the split costs are only compared with each other. A box
    // of 1 by 2 by 3 gives 2 + 3 + 6 = 11.
    double HalfArea() const {
        const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
        return dx * dy + dx * dz + dy * dz;
    }
};

} // namespace

// A copied ray must run PrepareSlabs again before any box test.
KTPolmoRay& KTPolmoRay::operator=(const KTPolmoRay& other) {
    direction = other.direction;
    origin = other.origin;
    nearest = other.nearest;
    hitPoint = other.hitPoint;
    hitPolygon = other.hitPolygon;
    excluded = other.excluded;
    return *this;
}

// Direction, origin and hitPoint keep their old values, so hitPoint counts only while hitPolygon
// is set.
void KTPolmoRay::Reset() {
    nearest = 1e17;
    hitPolygon = nullptr;
    excluded = nullptr;
}

void KTPolmoRay::PrepareSlabs() {
    slabOrigin = origin;
    const double d[3] = {direction.x, direction.y, direction.z};
    double* r[3] = {&reciprocal.x, &reciprocal.y, &reciprocal.z};
    int32_t* nz[3] = {&nonZero.x, &nonZero.y, &nonZero.z};
    int32_t* pos[3] = {&positive.x, &positive.y, &positive.z};
    for (int a = 0; a < 3; ++a) {
        *nz[a] = d[a] != 0.0;
        // For a zero component the reciprocal and sign stay stale; HitBox checks nonZero first and
        // never reads them.
        if (d[a] != 0.0) {
            *r[a] = 1.0 / d[a];
            *pos[a] = d[a] > 0.0;
        }
    }
}

// The children's boxes must be final before this call, since the node's box is taken from them at
// once and is not updated later.
void KTPolygonTreeNode::SetChildren(int count, int first) {
    childCount = int16_t(count);
    firstChild = first;
    ComputeBox();
}

void KTPolygonTreeNode::ComputeBox() {
    // A leaf returns here and keeps the box it was given.
    if (!owner || childCount <= 0)
        return;
    double lo[3] = {2e10, 2e10, 2e10}, hi[3] = {-2e10, -2e10, -2e10};
    for (int i = 0; i < childCount; ++i) {
        const KTPolygonTreeNode& c = *owner->GetItem(firstChild + i);
        for (int a = 0; a < 3; ++a) {
            const double m = double(float(Axis(c.minimum, a)));
            const double M = double(float(Axis(c.minimum, a) + Axis(c.extent, a)));
            lo[a] = std::min(lo[a], m);
            hi[a] = std::max(hi[a], M);
        }
    }
    minimum.Set(lo[0], lo[1], lo[2]);
    extent.Set(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}

bool KTPolygonTreeNode::HitBox(const KTPolmoRay& ray) const {
    constexpr double eps = 1e-10;
    const int32_t nz[3] = {ray.nonZero.x, ray.nonZero.y, ray.nonZero.z};
    const int32_t pos[3] = {ray.positive.x, ray.positive.y, ray.positive.z};
    double t0 = -2e10, t1 = 2e10;
    for (int a = 0; a < 3; ++a) {
        const double m = Axis(minimum, a), s = Axis(extent, a), o = Axis(ray.slabOrigin, a);
        // A ray parallel to this pair of faces can hit only if its origin already lies between
        // them.
        if (!nz[a]) {
            if (o < m || o > m + s)
                return false;
            continue;
        }
        const double r = Axis(ray.reciprocal, a);
        // With minimum 2, extent 3, origin 0 and direction 0.5, the reciprocal is 2 and the ray
        // enters at 4 and leaves at 10. A negative direction meets the far face first, hence the
        // swap below.
        const double p = (m - o) * r, q = p + s * r;
        const double enter = pos[a] ? p : q, exit = pos[a] ? q : p;
        t1 = std::min(t1, exit);
        if (t1 < eps)
            return false;
        t0 = std::max(t0, enter);
        if (t1 < t0)
            return false;
    }
    return t0 <= ray.nearest;
}

// The hit recorded is the first found, not necessarily the closest. Only hits nearer than
// ray.nearest count, so its value on entry limits the search.
bool KTPolygonTreeNode::FindAny(KTPolmoRay& ray) const {
    if (!HitBox(ray))
        return false;
    if (childCount == 0)
        return polygon && polygon->IntersectRay(ray);
    for (int i = 0; i < childCount; ++i) {
        if (owner->GetItem(firstChild + i)->FindAny(ray))
            return true;
    }
    return false;
}

bool KTPolygonTreeNode::FindNearest(KTPolmoRay& ray) const {
    if (!HitBox(ray))
        return false;
    if (childCount == 0)
        return polygon && polygon->IntersectRay(ray);
    bool any = false;
    // The call stands left of the || so that every child is visited even after a hit. On equal
    // distances the earlier polygon stays, as IntersectRay demands a smaller t.
    for (int i = 0; i < childCount; ++i)
        any = owner->GetItem(firstChild + i)->FindNearest(ray) || any;
    return any;
}

void KTPolygonTree::SetSize(int n, int growBy) {
    if (growBy != -1)
        m_growBy = growBy;
    if (n <= 0) {
        m_items.reset();
        m_blocks.clear();
        m_count = m_capacity = 0;
        m_nextNode = 0;
        return;
    }
    if (m_blocks.empty()) {
        m_capacity = 0;
        Grow(n);
    } else if (n > m_capacity) {
        // With capacity 100, growBy 50 and n = 110 this grows to 150, sparing the next few calls
        // an allocation.
        Grow(std::max(m_capacity + std::max(m_growBy, 0), n));
    }
    m_count = n;
}

// Only the pointer table is replaced; nodes stay in their blocks, so node pointers survive while a
// saved m_items pointer does not.
void KTPolygonTree::Grow(int capacity) {
    const int added = capacity - m_capacity;
    if (added <= 0)
        return;
    auto block = std::make_unique<KTPolygonTreeNode[]>(size_t(added));
    auto items = std::make_unique<KTPolygonTreeNode*[]>(size_t(capacity));
    for (int i = 0; i < m_capacity; ++i)
        items[size_t(i)] = m_items[size_t(i)];
    for (int i = 0; i < added; ++i) {
        block[size_t(i)].owner = this;
        items[size_t(m_capacity + i)] = &block[size_t(i)];
    }
    m_blocks.push_back(std::move(block));
    m_items = std::move(items);
    m_capacity = capacity;
}

// Each pass groups one level, and the nodes it appends are the input of the next, until a pass
// makes a single node. Ten leaves grouped into three nodes at items 10 to 12 get their root at
// item 13.
KTPolygonTreeNode* KTPolygonTree::BuildRoot() {
    KTPolygonTreeNode* root = nullptr;
    int from = 0, to = m_nextNode;
    while (!Build(root, from, to)) {
        from = to;
        to = m_nextNode;
    }
    return root;
}

bool KTPolygonTree::Build(KTPolygonTreeNode*& out, int from, int to) {
    const int count = to - from;
    if (count <= 0)
        return true;
    Box all;
    for (int i = from; i < to; ++i)
        all.Add(*m_items[size_t(i)]);
    const double e[3] = {all.hi[0] - all.lo[0], all.hi[1] - all.lo[1], all.hi[2] - all.lo[2]};
    int axis = e[1] > e[0] ? 1 : 0;
    if (e[2] > e[0] && e[2] > e[1])
        axis = 2;
    // Valid only until Grow runs, so it is not used after the recursion below. Sorting moves
    // pointers within this range alone, and no parent refers to these items yet.
    KTPolygonTreeNode** items = m_items.get();
    std::sort(items + from, items + to, [axis](const KTPolygonTreeNode* a, const KTPolygonTreeNode* b) {
        // Compares twice the box centres, which gives the same order without halving.
        return 2 * Axis(a->minimum, axis) + Axis(a->extent, axis) <
               2 * Axis(b->minimum, axis) + Axis(b->extent, axis);
    });
    int split = -1;
    if (count > 4) {
        // prefix[k] covers the first k + 1 items and suffix[k] the items from k to the end, so
        // every cut is priced in one pass.
        std::vector<double> prefix(static_cast<size_t>(count)), suffix(static_cast<size_t>(count));
        Box box;
        for (int k = 0; k < count; ++k) {
            box.Add(*items[from + k]);
            prefix[size_t(k)] = box.HalfArea();
        }
        box = Box();
        for (int k = count - 1; k >= 0; --k) {
            box.Add(*items[from + k]);
            suffix[size_t(k)] = box.HalfArea();
        }
        // The price of not splitting, which a cut must beat. Eight items with total area 100 set
        // 500: two tight halves of area 20 cost 160 and are split, while eight identical boxes
        // cost 800 and become one node with eight children.
        double best = double(count - 3) * suffix[0];
        for (int k = 1; k < count; ++k) {
            const double cost = k * prefix[size_t(k - 1)] + (count - k) * suffix[size_t(k)];
            if (cost < best) {
                best = cost;
                // The index of the last item in the left part.
                split = from + k - 1;
            }
        }
        // A node's child count is 16-bit: boxes that no split improves are halved beyond that.
        if (split < 0 && count > 32767)
            split = from + count / 2 - 1;
    }
    if (split >= 0) {
        Build(out, from, split + 1);
        Build(out, split + 1, to);
        // Each half made at least one node, so another level is needed.
        return false;
    }
    // Grows by half, and by at least one, since 1 * 3 / 2 is still 1. m_count is not raised, so
    // parents may lie beyond GetSize().
    if (m_nextNode >= m_capacity)
        Grow(std::max(m_capacity * 3 / 2, m_capacity + 1));
    KTPolygonTreeNode* node = m_items[size_t(m_nextNode++)];
    node->polygon = nullptr;
    node->SetChildren(count, from);
    out = node;
    return true;
}
