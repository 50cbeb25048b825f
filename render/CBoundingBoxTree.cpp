#include "render/CBoundingBoxTree.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "render/CTraceState.h"
#include "render/KTAreaSplit.h"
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

bool CBoundingBoxTree::IntersectRay(CTraceState* context, CRay& ray) {
    if (!owner)
        return false;
    ray.PrepareBoxTest();
    ray.queue.Clear();
    Enqueue(ray);
    bool hit = false;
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
        C3DObject* object = node->leaf;
        if (!object)
            continue;
        CRay* current = context ? context->GetCurrentRay() : nullptr;
        if (current) {
            current->hitContext.leafData = node->leafData;
            current->hitContext.ray = &ray;
            current->hitContext.object = object;
        }
        if (object->IntersectRayChildren(context, &object->renderTransform)) {
            hit = true;
            // A hit recorded in the current ray shortens the local ray's search too.
            if (current && current != &ray)
                ray.distance = std::min(ray.distance, current->distance * ray.scale);
        }
        if (current) {
            current->hitContext.leafData = 0;
            current->hitContext.ray = nullptr;
            current->hitContext.object = nullptr;
        }
    }
    ray.queue.Clear();
    return hit;
}

// --- CBoundingBoxTreeArray

CBoundingBoxTreeArray::~CBoundingBoxTreeArray() {
    delete[] m_nodes;
    delete[] m_table;
}

void CBoundingBoxTreeArray::SetSize(int n, int growBy) {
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
    return BuildAreaTree<CBoundingBoxTree>(
        m_inUse, [this](int first, int end, bool& complete) { return Split(first, end, complete); },
        [this] { return m_inUse; });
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
