#pragma once
// KTRenderEdge: one edge of a shape by point index, with its fill and line styles; KTRenderEdgeList: the
// shape's list of edges, with the operations the export filters use to chain edges into paths.

#include <cstdint>
#include <memory>
#include <vector>

class KTEdgeRefList;
class KTPointArray;

class KTRenderEdge {
public:
    KTRenderEdge() = default;
    KTRenderEdge(const KTRenderEdge&) = default;
    KTRenderEdge& operator=(const KTRenderEdge&) = default;
    virtual ~KTRenderEdge() = default;

    virtual KTRenderEdge* Clone() const { return new KTRenderEdge(*this); }

    bool IsCurved() const { return m_control >= 0; }
    // The same geometric edge: same end points and control, in either direction.
    bool SameGeometry(const KTRenderEdge& other) const {
        return m_control == other.m_control && ((m_start == other.m_start && m_end == other.m_end) ||
                                                (m_start == other.m_end && m_end == other.m_start));
    }
    bool Touches(uint32_t point) const { return m_start == point || m_end == point; }

    uint32_t m_start = 0;      // point index where the edge begins
    uint32_t m_end = 0;        // point index where it ends
    int32_t m_control = -1;    // point index of the quadratic control point; -1 straight
    int32_t m_lineStyle = -1;  // position in the shape's line style array, -1 none
    int32_t m_fillStyle1 = -1; // fill on the right of start -> end, -1 none
    int32_t m_fillStyle0 = -1; // fill on the left, -1 none
    int16_t m_styleGroup = 0;
    uint16_t m_angleStart = 0; // leaving direction at the start, 1/10000 radian, clockwise on a y-up plane
    uint16_t m_angleEnd = 0;   // leaving direction at the end
    int16_t m_direction = 0;   // set while chaining: 1 start -> end, -1 end -> start
    uint16_t m_usedFlags = 0;  // bits 0 and 1: used by the chaining
};

// Doubly linked list of edge copies; nodes come from blocks and return to a free list. The first block
// holds 4 nodes and each further one as many as all before, up to the block size. When the list becomes
// empty all blocks are released.
class KTRenderEdgeList {
public:
    struct Node {
        Node* m_next = nullptr;
        Node* m_previous = nullptr;
        KTRenderEdge m_edge;
    };

    explicit KTRenderEdgeList(int blockSize = 64) : m_blockSize(blockSize > 0 ? blockSize : 1) {}
    KTRenderEdgeList(const KTRenderEdgeList& other);
    KTRenderEdgeList& operator=(const KTRenderEdgeList& other);
    ~KTRenderEdgeList() = default;

    Node* AddHead(const KTRenderEdge& edge);
    Node* AddTail(const KTRenderEdge& edge);
    // The first edge by value; an empty list gives a default edge.
    KTRenderEdge RemoveHead();
    void RemoveAt(Node* node);
    void RemoveAll();

    // The first node at or after from (after it when skipFrom; the head without from) whose edge starts
    // or ends at the point; null when none.
    Node* FindByPoint(uint32_t point, Node* from = nullptr, bool skipFrom = false) const;
    // Clears used flag bits 0 and 1 of every edge.
    void ClearUsedFlags();
    // Appends to refs a reference to every edge with the fill on one side and another fill on the other.
    void CollectTouching(int32_t fill, KTEdgeRefList& refs);

    Node* GetHead() const { return m_head; }
    Node* GetTail() const { return m_tail; }
    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // Nodes held in the blocks, used or free.
    int GetCapacity() const { return m_capacity; }

private:
    Node* NewNode(const KTRenderEdge& edge);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
    Node* m_free = nullptr;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    int m_blockSize;
    int m_capacity = 0; // nodes in the blocks
    static constexpr int kFirstBlock = 4;
};

// Sets both leaving angles of every edge from the shape's points (an index outside the points gives
// the angles 0).
void ComputeEdgeAngles(const KTPointArray& points, KTRenderEdgeList& edges);
