#pragma once
// The bottom-up surface-area build shared by the bounding-volume hierarchies (CBoundingBoxTreeArray over
// scene objects in double, KTTraceNodeArray over polygons in float).

#include <cstddef>
#include <vector>

// The cheapest split of a sorted run of n boxes, from the half areas of the boxes grown from the left
// (left[k]: items 0..k) and from the right (right[k]: items k..n-1): the last item of the left part, or
// -1 when one node over the whole run costs less.
template <typename T>
int FindCheapestAreaSplit(const std::vector<T>& left, const std::vector<T>& right, int n) {
    T best = T(n - 3) * right[0];
    int split = -1;
    for (int k = 0; k + 1 < n; ++k) {
        const T cost = T(k + 1) * left[size_t(k)] + T(n - k - 1) * right[size_t(k) + 1];
        if (cost < best) {
            best = cost;
            split = k;
        }
    }
    return split;
}

// Splits the leaves [0, leaves), then each time the nodes the pass before made, until a pass makes one
// node: the root (null without leaves). split(first, end, complete) makes the nodes over a run of the
// table and sets complete when it made one node for it; inUse() is the count of nodes taken so far.
template <typename Node, typename Split, typename InUse>
Node* BuildAreaTree(int leaves, Split split, InUse inUse) {
    int b = 0, e = leaves;
    if (e <= 0)
        return nullptr;
    for (;;) {
        bool complete = false;
        Node* node = split(b, e, complete);
        if (complete)
            return node;
        b = e;
        e = inUse();
    }
}
