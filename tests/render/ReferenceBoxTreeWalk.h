#pragma once
// The bounding-box tree's ray walk as it was before the tree was packed: one priority queue of node
// pointers by entry distance and insertion order, every leaf through its object's IntersectRayChildren,
// kept in the tests as the reference whose hits the packed walk must match bit for bit. A copy of the
// former CRayNodeQueue, CBoundingBoxTree::Enqueue and CBoundingBoxTree::IntersectRay, and of the part of
// CMeshObject::IntersectRayChildren that walks a mesh's tree (meshes without an exact shape).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry/CMeshObject.h"
#include "render/CBoundingBoxTree.h"
#include "render/CTraceState.h"
#include "scene/CRay.h"
#include "scene/CTransform.h"

namespace reference {

class NodeQueue {
public:
    void Insert(double distance, CBoundingBoxTree* node) {
        m_heap.push_back({distance, m_next++, node});
        std::push_heap(m_heap.begin(), m_heap.end(), After);
    }
    bool PopNearest(double& distance, CBoundingBoxTree*& node) {
        if (m_heap.empty())
            return false;
        std::pop_heap(m_heap.begin(), m_heap.end(), After);
        distance = m_heap.back().distance;
        node = m_heap.back().node;
        m_heap.pop_back();
        return true;
    }

private:
    struct Entry {
        double distance;
        uint64_t order;
        CBoundingBoxTree* node;
    };
    static bool After(const Entry& a, const Entry& b) {
        if (a.distance != b.distance)
            return a.distance > b.distance;
        return a.order > b.order;
    }
    std::vector<Entry> m_heap;
    uint64_t m_next = 0;
};

inline void Enqueue(CBoundingBoxTree* node, CRay& ray, NodeQueue& queue) {
    double entry = CBoundingBoxTree::kMarkedDistance;
    if (!node->marker && !node->box.IntersectRay(ray, entry))
        return;
    if (entry > ray.distance)
        return;
    queue.Insert(entry, node);
}

inline bool IntersectRay(CBoundingBoxTree* root, CTraceState* context, CRay& ray) {
    if (!root->owner)
        return false;
    ray.PrepareBoxTest();
    NodeQueue queue;
    Enqueue(root, ray, queue);
    bool hit = false;
    double entry = 0.0;
    CBoundingBoxTree* node = nullptr;
    while (queue.PopNearest(entry, node)) {
        if (ray.distance < entry)
            break;
        if (node->childCount > 0) {
            for (int i = 0; i < node->childCount; ++i)
                Enqueue(node->GetChild(i), ray, queue);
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
            if (current && current != &ray)
                ray.distance = std::min(ray.distance, current->distance * ray.scale);
        }
        if (current) {
            current->hitContext.leafData = 0;
            current->hitContext.ray = nullptr;
            current->hitContext.object = nullptr;
        }
    }
    return hit;
}

// The mesh's tree against the state's current ray, in the mesh's render transform, as the mesh's own
// ray test did it (for a visible mesh with a tree and no exact shape).
inline bool IntersectMesh(CMeshObject* mesh, CTraceState* hits) {
    CRay* current = hits->GetCurrentRay();
    CBoundingBoxTree* tree = mesh->GetBoundsTree();
    if (!current || !tree)
        return false;
    const CTransform& transform = mesh->renderTransform;
    CRay* local = hits->PushLocalRay();
    if (!local)
        return false;
    local->CopyTraceState(*current);
    local->origin = transform.inverseMatrix.TransformPoint(current->origin);
    local->direction = transform.inverseMatrix.TransformVector(current->direction);
    const double s = local->direction.Length();
    if (!(s > 0.0)) {
        hits->PopLocalRay();
        return false;
    }
    local->direction *= 1.0 / s;
    local->scale = s;
    local->distance *= s;
    const bool hit = IntersectRay(tree, hits, *local);
    hits->PopLocalRay();
    return hit;
}

} // namespace reference
