/*
 * Finds a ray's nearest hit, or an opaque blocker, by descending recursively through a tree of
 * boxes to single polygons. Both walks share one slab test: the nearest walk uses its entry
 * distance to visit close children first and stop early, while the shadow walk needs only its yes
 * or no. One ray is passed down the whole descent, so its current distance limits which boxes are
 * still entered.
 */
#pragma once
// The ray-trace scene's hierarchy walks as they were before the hierarchy was packed: recursive over
// KTTraceNode, kept in the tests as the reference whose hits the packed walks must match bit for bit.
// A copy of the former KTTraceNode::EntryDistance, IntersectNearest, IntersectNearestInside and
// IntersectShadow as free functions.

#include "materials/CMaterial.h"
#include "render/KTRayTraceScene.h"
#include "render/KTTraceRay.h"

namespace reference {

inline bool EntryDistance(const KTTraceNode& node, const KTTraceRay& ray, float& entry) {
    constexpr float eps = 1e-10f;
    float t0 = -2e10f, t1 = 2e10f;
    const float* o = &ray.slabOrigin.x;
    const float* r = &ray.reciprocal.x;
    const int32_t nz[3] = {ray.nonZero.x, ray.nonZero.y, ray.nonZero.z};
    const int32_t pos[3] = {ray.positive.x, ray.positive.y, ray.positive.z};
    for (int a = 0; a < 3; ++a) {
        const float m = node.minimum[a], s = node.size[a];
        if (!nz[a]) {
            if (o[a] < m || o[a] > m + s)
                return false;
            continue;
        }
        // A negative direction swaps the two planes. With origin 10, minimum 2, size 3 and
        // reciprocal -1, lo is 8 and hi is 5, so the ray enters at 5 and leaves at 8.
        const float lo = (m - o[a]) * r[a];
        const float hi = lo + s * r[a];
        const float enter = pos[a] ? lo : hi;
        const float exit = pos[a] ? hi : lo;
        if (exit < t1)
            t1 = exit;
        if (t1 < eps)
            return false;
        if (enter > t0)
            t0 = enter;
        if (t1 < t0)
            return false;
    }
    // The entry is not positive when the origin lies inside the box. A box entered exactly at
    // ray.distance still passes.
    entry = t0;
    return !(ray.distance < t0);
}

inline bool TestBox(const KTTraceNode& node, const KTTraceRay& ray) {
    float entry;
    return EntryDistance(node, ray, entry);
}

bool IntersectNearestInside(const KTTraceNode& node, KTTraceRay& ray);

inline bool IntersectNearest(const KTTraceNode& node, KTTraceRay& ray) {
    if (!TestBox(node, ray))
        return false;
    return IntersectNearestInside(node, ray);
}

// Expects the caller to have tested this node's own box; only the boxes of its children are tested
// here.
inline bool IntersectNearestInside(const KTTraceNode& node, KTTraceRay& ray) {
    if (node.childCount == 0)
        return node.polygon && node.polygon->IntersectNearest(ray);
    constexpr int kSorted = 32;
    if (node.childCount > kSorted) {
        bool hit = false;
        for (int i = 0; i < node.childCount; ++i)
            if (IntersectNearest(*node.GetChild(i), ray))
                hit = true;
        return hit;
    }
    float entries[kSorted];
    const KTTraceNode* children[kSorted];
    int n = 0;
    for (int i = 0; i < node.childCount; ++i) {
        const KTTraceNode* child = node.GetChild(i);
        float entry;
        if (!EntryDistance(*child, ray, entry))
            continue;
        // Insertion sort by entry distance. The strict comparison keeps children with equal
        // entries in child order, which fixes the one tested first.
        int k = n++;
        for (; k > 0 && entries[k - 1] > entry; --k) {
            entries[k] = entries[k - 1];
            children[k] = children[k - 1];
        }
        entries[k] = entry;
        children[k] = child;
    }
    bool hit = false;
    for (int k = 0; k < n; ++k) {
        if (ray.distance < entries[k])
            break;
        if (IntersectNearestInside(*children[k], ray))
            hit = true;
    }
    return hit;
}

inline bool IntersectShadow(const KTTraceNode& node, KTTraceRay& ray) {
    if (!TestBox(node, ray))
        return false;
    if (node.childCount == 0) {
        if (!node.polygon || !node.polygon->IntersectShadow(ray))
            return false;
        // A polygon that is hit but has no material or is not opaque gives false, so the walk goes
        // on to the remaining nodes.
        return node.polygon->material && node.polygon->material->IsOpaque();
    }
    for (int i = 0; i < node.childCount; ++i)
        if (IntersectShadow(*node.GetChild(i), ray))
            return true;
    return false;
}

} // namespace reference
