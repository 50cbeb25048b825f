#include "render/CBoundingBoxTree.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "render/CTraceState.h"
#include "render/KTAreaSplit.h"
#include "render/KTSlabTest.h"
#include "scene/C3DObject.h"
#include "scene/CRay.h"

// --- CBoundingBoxTree

void CBoundingBoxTree::SetLeaf(C3DObject* object) {
    childCount = 0;
    leaf = object;
    firstChild = 0;
    if (object)
        box = object->GetBoundingBox();
    leafData = 0;
}

void CBoundingBoxTree::SetChildren(uint16_t count, uint32_t first) {
    childCount = count;
    firstChild = first;
    leaf = nullptr;
    ComputeBounds();
}

CBoundingBoxTree* CBoundingBoxTree::GetChild(int i) const {
    if (!owner || i < 0 || i >= childCount)
        return nullptr;
    return owner->GetAt(int(firstChild) + i);
}

void CBoundingBoxTree::ComputeBounds() {
    if (!owner || childCount == 0)
        return;
    CVector lo(2e10, 2e10, 2e10), hi(-2e10, -2e10, -2e10);
    for (int i = 0; i < childCount; ++i) {
        const CBoundingBox& b = GetChild(i)->box;
        const CVector blo = b.GetMin(), bhi = b.GetMax();
        lo.Set(std::min(lo.x, blo.x), std::min(lo.y, blo.y), std::min(lo.z, blo.z));
        hi.Set(std::max(hi.x, bhi.x), std::max(hi.y, bhi.y), std::max(hi.z, bhi.z));
    }
    box.SetFromMinMax(lo, hi);
}

void CBoundingBoxTree::Enqueue(CRay& ray) {
    double entry = kMarkedDistance;
    if (!marker && !box.IntersectRay(ray, entry))
        return;
    if (entry > ray.distance)
        return;
    ray.queue.Insert(entry, this);
}

namespace {

// One leaf of a walk. A leaf of the items' own items goes to the item test; any other to the object's
// IntersectRayChildren with the hit context filled for it. cleared: the ray whose hit context the walk
// leaves empty at its end, as it is left after every leaf of the generic kind.
bool VisitLeaf(CTraceState* context, CRay& ray, C3DObject* object, uint32_t leafData,
               const CBoundingBoxTree::Items& items, CRay*& cleared) {
    CRay* current = context ? context->GetCurrentRay() : nullptr;
    bool hit = false;
    if (current && object == items.object && leafData != 0) {
        hit = items.test(object, *current, ray, leafData);
        cleared = current;
    } else {
        if (current) {
            current->hitContext.leafData = leafData;
            current->hitContext.ray = &ray;
            current->hitContext.object = object;
        }
        hit = object->IntersectRayChildren(context, &object->renderTransform);
        if (current) {
            current->hitContext.leafData = 0;
            current->hitContext.ray = nullptr;
            current->hitContext.object = nullptr;
        }
    }
    // A hit recorded in the current ray shortens the local ray's search too.
    if (hit && current && current != &ray)
        ray.distance = std::min(ray.distance, current->distance * ray.scale);
    return hit;
}

void ClearHitContext(CRay* ray) {
    if (!ray)
        return;
    ray->hitContext.leafData = 0;
    ray->hitContext.ray = nullptr;
    ray->hitContext.object = nullptr;
}

// The packed walk's entry distances stay finite for a ray this close and this far from parallel to an
// axis (with finite float boxes): the order of its queue is then a plain order.
bool IsBoundedRay(const CRay& ray) {
    constexpr double kBound = 1e100;
    const double o[3] = {ray.boxOrigin.x, ray.boxOrigin.y, ray.boxOrigin.z};
    const double r[3] = {ray.inverseDirection.x, ray.inverseDirection.y, ray.inverseDirection.z};
    const int32_t nonZero[3] = {ray.directionNonZero.x, ray.directionNonZero.y, ray.directionNonZero.z};
    for (int a = 0; a < 3; ++a) {
        if (!(std::fabs(o[a]) <= kBound))
            return false;
        if (nonZero[a] && !(std::fabs(r[a]) <= kBound))
            return false;
    }
    return true;
}

} // namespace

bool CBoundingBoxTree::IntersectRay(CTraceState* context, CRay& ray) {
    return IntersectRay(context, ray, Items());
}

// CBoundingBox::IntersectRay's slab test on a packed box, for a ray parallel to some axis.
bool CBoundingBoxTreeArray::EntersSkippingAxes(const PackedNode& n, const double o[3], const double r[3],
                                               const bool nonZero[3], const bool positive[3], double& entry) {
    return kt::SlabEntry(n.minimum, n.size, o, r, nonZero, positive, entry);
}

bool CBoundingBoxTree::IntersectRay(CTraceState* context, CRay& ray, const Items& given) {
    if (!owner)
        return false;
    const Items items = given.object && given.test ? given : Items();
    ray.PrepareBoxTest();
    if (owner->IsPacked(this) && owner->m_packedFinite && IsBoundedRay(ray))
        return owner->WalkPacked(context, ray, items);
    return WalkNodes(context, ray, items);
}

bool CBoundingBoxTree::WalkNodes(CTraceState* context, CRay& ray, const Items& items) {
    ray.queue.Clear();
    Enqueue(ray);
    bool hit = false;
    CRay* cleared = nullptr;
    double entry = 0.0;
    CBoundingBoxTree* node = nullptr;
    while (ray.queue.PopNearest(entry, node)) {
        if (ray.distance < entry)
            break;
        if (node->childCount > 0) {
            for (int i = 0; i < node->childCount; ++i)
                node->GetChild(i)->Enqueue(ray);
            continue;
        }
        if (node->leaf)
            hit = VisitLeaf(context, ray, node->leaf, node->leafData, items, cleared) || hit;
    }
    ray.queue.Clear();
    ClearHitContext(cleared);
    return hit;
}

bool CBoundingBoxTreeArray::WalkPacked(CTraceState* context, CRay& ray,
                                       const CBoundingBoxTree::Items& items) const {
    constexpr double kTolerance = 1e-10;
    const double o[3] = {ray.boxOrigin.x, ray.boxOrigin.y, ray.boxOrigin.z};
    const double r[3] = {ray.inverseDirection.x, ray.inverseDirection.y, ray.inverseDirection.z};
    const bool nonZero[3] = {ray.directionNonZero.x != 0, ray.directionNonZero.y != 0, ray.directionNonZero.z != 0};
    const bool positive[3] = {ray.directionPositive.x != 0, ray.directionPositive.y != 0,
                              ray.directionPositive.z != 0};
    const bool allAxes = nonZero[0] && nonZero[1] && nonZero[2];
    // CBoundingBox::IntersectRay's slab test, operation for operation. With no axis skipped and finite
    // values, its exit bound only falls and its entry bound only rises, so testing once after the three
    // axes rejects exactly the boxes that a test after each axis rejects.
    auto enters = [&](const PackedNode& n, double& entry) {
        if (!allAxes)
            return EntersSkippingAxes(n, o, r, nonZero, positive, entry);
        double t0 = 0.0, t1 = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            const double a = (double(n.minimum[axis]) - o[axis]) * r[axis];
            const double b = a + double(n.size[axis]) * r[axis];
            const double axisEntry = positive[axis] ? a : b;
            const double axisExit = positive[axis] ? b : a;
            t0 = axis == 0 ? axisEntry : std::max(t0, axisEntry);
            t1 = axis == 0 ? axisExit : std::min(t1, axisExit);
        }
        if (t1 < kTolerance || t1 < t0)
            return false;
        entry = t0;
        return true;
    };
    // Each node's entry, as the node walk queues it (marked nodes without a box test); false when the
    // node is not queued.
    auto queued = [&](const PackedNode& n, double& entry) {
        entry = CBoundingBoxTree::kMarkedDistance;
        if (!n.marker && !enters(n, entry))
            return false;
        return !(entry > ray.distance);
    };

    using Entry = CRayIndexQueue::Entry;
    CRayIndexQueue& queue = ray.indexQueue;
    queue.Clear();
    const PackedNode* nodes = m_packed.data();
    uint32_t order = 0;
    Entry next{};
    if (!queued(nodes[0], next.distance))
        return false;
    next.order = order++;
    next.node = 0;
    // The node walk pushes a node's children and pops the nearest of all; here the nearest child is
    // taken at once when it comes before the queue's nearest (later order numbers lose equal distances).
    bool held = true;
    bool hit = false;
    CRay* cleared = nullptr;
    for (;;) {
        if (!held) {
            if (queue.IsEmpty())
                break;
            next = queue.Pop();
        }
        held = false;
        if (ray.distance < next.distance)
            break;
        const PackedNode& node = nodes[next.node];
        if (node.childCount > 0) {
            Entry best{};
            for (uint32_t i = node.firstChild, end = node.firstChild + node.childCount; i < end; ++i) {
                double entry;
                if (!queued(nodes[i], entry))
                    continue;
                const Entry e{entry, order++, i};
                // What it leads to is read when it comes out of the queue.
                if (nodes[i].childCount > 0)
                    __builtin_prefetch(nodes + nodes[i].firstChild);
                else if (items.touch && nodes[i].leaf == items.object && nodes[i].leafData != 0)
                    items.touch(items.object, nodes[i].leafData);
                if (!held) {
                    best = e;
                    held = true;
                } else if (e.distance < best.distance) {
                    queue.Push(best);
                    best = e;
                } else {
                    queue.Push(e);
                }
            }
            if (held)
                next = queue.IsEmpty() || CRayIndexQueue::Before(best, queue.Top()) ? best : queue.ReplaceTop(best);
            continue;
        }
        if (node.leaf)
            hit = VisitLeaf(context, ray, node.leaf, node.leafData, items, cleared) || hit;
    }
    queue.Clear();
    ClearHitContext(cleared);
    return hit;
}

// --- CBoundingBoxTreeArray

CBoundingBoxTreeArray::~CBoundingBoxTreeArray() {
    delete[] m_nodes;
    delete[] m_table;
}

void CBoundingBoxTreeArray::SetSize(int n, int growBy) {
    DropPacked();
    if (growBy != -1)
        m_growBy = growBy;
    if (n <= 0) {
        delete[] m_nodes;
        delete[] m_table;
        m_nodes = nullptr;
        m_table = nullptr;
        m_count = m_inUse = m_capacity = 0;
        return;
    }
    if (!m_nodes) {
        m_nodes = new CBoundingBoxTree[size_t(n)];
        m_table = new CBoundingBoxTree*[size_t(n)];
        for (int i = 0; i < n; ++i) {
            m_nodes[i].owner = this;
            m_table[i] = m_nodes + i;
        }
        m_capacity = m_count = n;
        return;
    }
    if (n > m_capacity) {
        const int capacity = std::max(n, m_capacity + std::max(m_growBy, 0));
        auto* nodes = new CBoundingBoxTree[size_t(capacity)];
        auto** table = new CBoundingBoxTree*[size_t(capacity)];
        for (int i = 0; i < m_capacity; ++i)
            nodes[i] = m_nodes[i];
        // The table keeps its order: a build sorts runs of it, and inner nodes refer to those runs.
        for (int i = 0; i < m_capacity; ++i)
            table[i] = nodes + (m_table[i] - m_nodes);
        for (int i = m_capacity; i < capacity; ++i)
            table[i] = nodes + i;
        for (int i = 0; i < capacity; ++i)
            nodes[i].owner = this;
        delete[] m_nodes;
        delete[] m_table;
        m_nodes = nodes;
        m_table = table;
        m_capacity = capacity;
    }
    m_count = n;
    m_inUse = std::min(m_inUse, m_count);
}

CBoundingBoxTree* CBoundingBoxTreeArray::TakeFreeNode() {
    if (m_inUse >= m_count)
        SetSize(std::max(m_capacity * 3 / 2, m_inUse + 1));
    CBoundingBoxTree* node = m_table[m_inUse++];
    node->marker = 0;
    node->leaf = nullptr;
    node->leafData = 0;
    return node;
}

CBoundingBoxTree* CBoundingBoxTreeArray::BuildTree() {
    DropPacked();
    return BuildAreaTree<CBoundingBoxTree>(
        m_inUse, [this](int first, int end, bool& complete) { return Split(first, end, complete); },
        [this] { return m_inUse; });
}

void CBoundingBoxTreeArray::DropPacked() {
    m_packed.clear();
    m_packedRoot = nullptr;
    m_packedFinite = false;
}

void CBoundingBoxTreeArray::Pack(const CBoundingBoxTree* root) {
    DropPacked();
    if (!root || root->owner != this)
        return;
    // Every node of a built tree is one of the array's and appears once; more means a malformed tree.
    const size_t limit = size_t(std::max(m_count, 1));
    std::vector<std::pair<const CBoundingBoxTree*, uint32_t>> stack{{root, 0u}};
    m_packed.resize(1);
    bool finite = true;
    while (!stack.empty()) {
        const auto [node, slot] = stack.back();
        stack.pop_back();
        PackedNode& p = m_packed[slot];
        const float v[6] = {node->box.minimum.x, node->box.minimum.y, node->box.minimum.z,
                            node->box.size.x,    node->box.size.y,    node->box.size.z};
        for (int i = 0; i < 3; ++i) {
            p.minimum[i] = v[i];
            p.size[i] = v[3 + i];
        }
        for (float f : v)
            finite = finite && std::isfinite(f);
        p.childCount = node->childCount;
        p.marker = node->marker;
        p.leafData = node->leafData;
        p.leaf = node->childCount == 0 ? node->leaf : nullptr;
        p.firstChild = 0;
        if (node->childCount == 0)
            continue;
        const size_t first = m_packed.size();
        if (first + node->childCount > limit) {
            DropPacked();
            return;
        }
        p.firstChild = uint32_t(first);
        m_packed.resize(first + node->childCount);
        // Depth first, the first child's subtree right after the block of its siblings.
        for (int k = node->childCount - 1; k >= 0; --k) {
            const CBoundingBoxTree* child = node->GetChild(k);
            if (!child) {
                DropPacked();
                return;
            }
            stack.push_back({child, uint32_t(first) + uint32_t(k)});
        }
    }
    m_packedRoot = root;
    m_packedFinite = finite;
}

namespace {

struct Extent {
    double lo[3] = {2e10, 2e10, 2e10};
    double hi[3] = {-2e10, -2e10, -2e10};
    void Add(const double alo[3], const double ahi[3]) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], alo[i]);
            hi[i] = std::max(hi[i], ahi[i]);
        }
    }
    double HalfArea() const {
        const double x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
        return x * y + x * z + y * z;
    }
};

} // namespace

CBoundingBoxTree* CBoundingBoxTreeArray::Split(int first, int end, bool& complete) {
    const int n = end - first;
    if (n <= 0) {
        complete = true;
        return nullptr;
    }
    // The boxes are read once into the scratch, so that the sort and the sweeps run over it in order.
    auto& order = m_order;
    order.resize(static_cast<size_t>(n));
    Extent all;
    for (int i = 0; i < n; ++i) {
        SplitItem& item = order[size_t(i)];
        item.node = m_table[first + i];
        const CVector a = item.node->box.GetMin(), b = item.node->box.GetMax();
        item.lo[0] = a.x, item.lo[1] = a.y, item.lo[2] = a.z;
        item.hi[0] = b.x, item.hi[1] = b.y, item.hi[2] = b.z;
        all.Add(item.lo, item.hi);
    }
    const double lx = all.hi[0] - all.lo[0], ly = all.hi[1] - all.lo[1], lz = all.hi[2] - all.lo[2];
    const int axis = (lz > lx && lz > ly) ? 2 : (ly > lx ? 1 : 0);
    for (SplitItem& item : order) {
        const double c = item.lo[axis] + (item.hi[axis] - item.lo[axis]) / 2.0;
        item.key = std::isnan(c) ? 0.0 : c;
    }
    std::sort(order.begin(), order.end(),
              [](const SplitItem& x, const SplitItem& y) { return x.key < y.key; });
    for (int i = 0; i < n; ++i)
        m_table[first + i] = order[size_t(i)].node;

    auto& left = m_left;
    auto& right = m_right;
    left.resize(static_cast<size_t>(n));
    right.resize(static_cast<size_t>(n));
    Extent sweep;
    for (int k = 0; k < n; ++k) {
        sweep.Add(order[size_t(k)].lo, order[size_t(k)].hi);
        left[size_t(k)] = sweep.HalfArea();
    }
    sweep = Extent();
    for (int k = n - 1; k >= 0; --k) {
        sweep.Add(order[size_t(k)].lo, order[size_t(k)].hi);
        right[size_t(k)] = sweep.HalfArea();
    }
    int split = FindCheapestAreaSplit(left, right, n);
    // A node holds at most 65,535 children: a larger range that found no split is halved.
    if (split < 0 && n > 0xFFFF)
        split = n / 2 - 1;
    if (n > 4 && split >= 0) {
        bool ignored = false;
        Split(first, first + split + 1, ignored);
        Split(first + split + 1, end, ignored);
        complete = false;
        return nullptr;
    }
    CBoundingBoxTree* node = TakeFreeNode();
    node->SetChildren(uint16_t(n), uint32_t(first));
    complete = true;
    return node;
}
