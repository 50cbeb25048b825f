#pragma once
// KTEdgeRefList: the edges that meet at one point, kept in order of their leaving angle; KTRenderEdgeMap:
// point index -> reference list, built from an edge list for chaining edges into paths.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/KTMapDWordToPtr.h"
#include "movie/KTRenderEdge.h"

class KTEdgeRefList {
public:
    struct Node {
        Node* m_next = nullptr;
        Node* m_previous = nullptr;
        Node* m_twin = nullptr;              // the reference to the same edge at its other end point
        KTEdgeRefList* m_twinList = nullptr; // the list holding the twin
        KTRenderEdge* m_edge = nullptr;
    };

    explicit KTEdgeRefList(int blockSize = 16) : m_blockSize(blockSize > 0 ? blockSize : 1) {}
    KTEdgeRefList(const KTEdgeRefList&) = delete;
    KTEdgeRefList& operator=(const KTEdgeRefList&) = delete;
    ~KTEdgeRefList() = default;

    Node* AddTail(KTRenderEdge* edge);
    // The first edge, removed; null when empty.
    KTRenderEdge* RemoveHead();
    // Removes the reference; its twin forgets it.
    void RemoveAt(Node* node);
    void RemoveAll();
    Node* FindByPoint(uint32_t point, Node* from = nullptr, bool skipFrom = false) const;
    // The reference that best continues the current edge at its far end (as traversed), scored by
    // matching fills; every reference of the list is a candidate except the current edge itself.
    Node* FindBestContinuation(const KTRenderEdge& current) const;
    // Inserts by the edge's leaving angle at the point (the same geometric edge goes first among equal
    // angles).
    Node* InsertSorted(KTRenderEdge* edge, uint32_t point);
    // Makes node and otherNode each other's twin.
    void Link(Node* node, KTEdgeRefList* otherList, Node* otherNode);

    Node* GetHead() const { return m_head; }
    Node* GetTail() const { return m_tail; }
    int GetCount() const { return m_count; }

private:
    Node* NewNode(KTRenderEdge* edge);
    void Unlink(Node* node);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
    Node* m_free = nullptr;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    int m_blockSize;
};

// The chaining score of a candidate edge leaving the junction, against the current edge's fills as
// traversed: one for each side whose fill matches.
int ContinuationScore(const KTRenderEdge& current, const KTRenderEdge& candidate, uint32_t junction);
// The junction where the current edge, as traversed, ends.
inline uint32_t ContinuationJunction(const KTRenderEdge& current) {
    return current.m_direction == 1 ? current.m_end : current.m_start;
}

class KTRenderEdgeMap : public KTMapDWordToPtr {
public:
    explicit KTRenderEdgeMap(int blockSize = 64) : KTMapDWordToPtr(blockSize) {}
    KTRenderEdgeMap(const KTRenderEdgeMap&) = delete;
    KTRenderEdgeMap& operator=(const KTRenderEdgeMap&) = delete;
    ~KTRenderEdgeMap() override;

    // Drops edges from a point to itself from the list, then enters both ends of every other edge.
    void Build(KTRenderEdgeList& edges);
    // The best continuation of the current edge from its junction's list, skipping the current edge and
    // edges whose two used flags are set; null when there is no candidate.
    KTRenderEdge* FindBestContinuation(const KTRenderEdgeList* list, const KTRenderEdge& current) const;
    // The reference list of a point, or null.
    KTEdgeRefList* GetList(uint32_t point) const;
    // Deletes every reference list and empties the map.
    void RemoveAllLists();

    KTRenderEdgeList* GetEdgeList() const { return m_edgeList; }

private:
    KTEdgeRefList* ListFor(uint32_t point);

    KTRenderEdgeList* m_edgeList = nullptr;
};
