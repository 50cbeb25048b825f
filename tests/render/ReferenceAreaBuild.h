/*
 * Builds a tree of boxes from the leaves up. Build fills a table with one leaf per box and hands
 * Split to BuildAreaTree; Split sorts a run of that table in place along one axis, cuts it where
 * FindCheapestAreaSplit says, and appends a parent for each run left whole. Parents name their
 * children by table position, so a run must keep its order once its parent exists.
 */
#pragma once
// The packed hierarchy's surface-area build as it was before its runs were split apart from the nodes
// they make (and before the halves on two threads): every node its own allocation, every run sorted as
// (centre, node) pairs, each node made as its run is found. Kept for the identity tests of
// KTTraceNodeArray::BuildTree.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "render/KTAreaSplit.h"

namespace reference {

struct AreaNode {
    int childCount = 0;
    float size[3] = {};
    float minimum[3] = {};
    // Table position of the first child, the others following directly; it stays 0 in a leaf, so
    // test childCount before using it.
    int firstChild = 0;
    // The leaf's item (its position in the boxes given), -1 for an inner node.
    int item = -1;
};

// Owns its nodes, so the root must not outlive it. Build expects an empty table, since nothing
// clears leaves from an earlier call.
class AreaBuild {
public:
    // Leaves over the boxes in order; the root, null for none.
    AreaNode* Build(const std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>>& boxes) {
        for (size_t i = 0; i < boxes.size(); ++i) {
            AreaNode* n = Take();
            for (int a = 0; a < 3; ++a) {
                n->minimum[a] = boxes[i].first[size_t(a)];
                n->size[a] = boxes[i].second[size_t(a)];
            }
            n->item = int(i);
        }
        return BuildAreaTree<AreaNode>(
            int(m_table.size()), [this](int first, int end, bool& complete) { return Split(first, end, complete); },
            [this] { return int(m_table.size()); });
    }
    const AreaNode* Child(const AreaNode* n, int i) const { return m_table[size_t(n->firstChild + i)]; }

private:
    AreaNode* Take() {
        m_nodes.push_back(std::make_unique<AreaNode>());
        m_table.push_back(m_nodes.back().get());
        return m_table.back();
    }
    int ChooseAxis(int first, int end) const {
        float lo[3] = {2e10f, 2e10f, 2e10f}, hi[3] = {-2e10f, -2e10f, -2e10f};
        for (int i = first; i < end; ++i) {
            const AreaNode* n = m_table[size_t(i)];
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], n->minimum[a]);
                hi[a] = std::max(hi[a], n->minimum[a] + n->size[a]);
            }
        }
        const float lx = hi[0] - lo[0], ly = hi[1] - lo[1], lz = hi[2] - lo[2];
        // Ties go to the earlier axis: extents 2, 3, 3 give y and 2, 2, 2 give x.
        return (lz > lx && lz > ly) ? 2 : (ly > lx ? 1 : 0);
    }
    struct Extent {
        float lo[3] = {2e10f, 2e10f, 2e10f};
        float hi[3] = {-2e10f, -2e10f, -2e10f};
        void Add(const AreaNode& n) {
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], n.minimum[a]);
                hi[a] = std::max(hi[a], n.minimum[a] + n.size[a]);
            }
        }
        float HalfArea() const {
            const float x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
            return x * y + x * z + y * z;
        }
    };
    // A run kept whole returns its new parent with complete set. After a cut the result is null
    // and complete false, and the parents are found at the table's end.
    AreaNode* Split(int first, int end, bool& complete) {
        const int n = end - first;
        if (n <= 0) {
            complete = true;
            return nullptr;
        }
        const int axis = ChooseAxis(first, end);
        m_order.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            AreaNode* node = m_table[size_t(first + i)];
            const float c = node->minimum[axis] + node->size[axis] / 2.0f;
            // A NaN key would break the strict ordering std::sort requires, so it counts as 0.
            m_order[size_t(i)] = {std::isnan(c) ? 0.0f : c, node};
        }
        // Compares centres alone; comparing whole pairs would let node addresses decide between
        // equal centres.
        std::sort(m_order.begin(), m_order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (int i = 0; i < n; ++i)
            m_table[size_t(first + i)] = m_order[size_t(i)].second;
        m_left.resize(size_t(n));
        m_right.resize(size_t(n));
        Extent sweep;
        for (int k = 0; k < n; ++k) {
            sweep.Add(*m_table[size_t(first + k)]);
            m_left[size_t(k)] = sweep.HalfArea();
        }
        sweep = Extent();
        for (int k = n - 1; k >= 0; --k) {
            sweep.Add(*m_table[size_t(first + k)]);
            m_right[size_t(k)] = sweep.HalfArea();
        }
        // The split is the last offset of the left part: with n = 10, a split of 3 gives offsets 0
        // to 3 and 4 to 9.
        int split = FindCheapestAreaSplit(m_left, m_right, n);
        if (split < 0 && n > 0xFFFF)
            split = n / 2 - 1;
        if (n > 4 && split >= 0) {
            bool ignored = false;
            // The recursion overwrites m_order, m_left and m_right, which are no longer needed
            // once the split is chosen.
            Split(first, first + split + 1, ignored);
            Split(first + split + 1, end, ignored);
            complete = false;
            return nullptr;
        }
        AreaNode* node = Take();
        node->childCount = n;
        node->firstChild = first;
        float lo[3] = {2e10f, 2e10f, 2e10f}, hi[3] = {-2e10f, -2e10f, -2e10f};
        for (int i = 0; i < n; ++i) {
            const AreaNode* c = m_table[size_t(first + i)];
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], c->minimum[a]);
                hi[a] = std::max(hi[a], c->minimum[a] + c->size[a]);
            }
        }
        for (int a = 0; a < 3; ++a) {
            node->minimum[a] = lo[a];
            node->size[a] = hi[a] - lo[a];
        }
        complete = true;
        return node;
    }

    std::vector<std::unique_ptr<AreaNode>> m_nodes;
    // Sorting permutes these pointers, while m_nodes keeps creation order and ownership.
    std::vector<AreaNode*> m_table;
    std::vector<std::pair<float, AreaNode*>> m_order;
    std::vector<float> m_left, m_right;
};

} // namespace reference
