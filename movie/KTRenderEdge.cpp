/*
 * Stores a shape's edges by value in a linked list and works out the direction in which each edge
 * leaves its two end points. The nodes come from blocks that grow with the list and are dropped
 * together once it is empty. CollectTouching hands out pointers to the edges inside the nodes, so
 * these hold only while the edge stays in the list. ComputeEdgeAngles fills the angles by which
 * edges meeting at a point can be sorted, so it has to run before such sorting.
 */
#include "movie/KTRenderEdge.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTLinkedNodes.h"
#include "movie/KTPointArray.h"
#include "movie/KTRenderEdgeMap.h"

KTRenderEdgeList::KTRenderEdgeList(const KTRenderEdgeList& other) : m_blockSize(other.m_blockSize) {
    for (Node* n = other.m_head; n; n = n->m_next)
        AddTail(n->m_edge);
}

KTRenderEdgeList& KTRenderEdgeList::operator=(const KTRenderEdgeList& other) {
    // RemoveAll would otherwise empty the source before it is copied. The list keeps its own block
    // size.
    if (this == &other)
        return *this;
    RemoveAll();
    for (Node* n = other.m_head; n; n = n->m_next)
        AddTail(n->m_edge);
    return *this;
}

KTRenderEdgeList::Node* KTRenderEdgeList::NewNode(const KTRenderEdge& edge) {
    // Blocks start small and double up to the block size, so a shape of a few edges holds a few nodes.
    const int size = std::min(m_blockSize, std::max(kFirstBlock, m_capacity));
    // Only an empty free list makes a new block necessary, and this has to be tested before the
    // take changes m_free. With block size 64 the capacity goes 4, 8, 16, 32, 64, 128, then 64
    // more each time.
    if (!m_free)
        m_capacity += size;
    Node* node = KTTakeFreeNode(m_free, m_blocks, size);
    node->m_edge = edge;
    node->m_next = node->m_previous = nullptr;
    ++m_count;
    return node;
}

KTRenderEdgeList::Node* KTRenderEdgeList::AddHead(const KTRenderEdge& edge) {
    Node* node = NewNode(edge);
    node->m_next = m_head;
    if (m_head)
        m_head->m_previous = node;
    else
        m_tail = node;
    m_head = node;
    return node;
}

KTRenderEdgeList::Node* KTRenderEdgeList::AddTail(const KTRenderEdge& edge) {
    Node* node = NewNode(edge);
    KTLinkTail(node, m_head, m_tail);
    return node;
}

KTRenderEdge KTRenderEdgeList::RemoveHead() {
    if (!m_head)
        return KTRenderEdge();
    // Copied first, because RemoveAt resets the edge in the node.
    KTRenderEdge edge = m_head->m_edge;
    RemoveAt(m_head);
    return edge;
}

// The node must belong to this list. Removing the last edge releases the blocks, so the capacity
// returns to 0 and growth starts again from the small block.
void KTRenderEdgeList::RemoveAt(Node* node) {
    if (!node)
        return;
    KTUnlinkNode(node, m_head, m_tail);
    node->m_edge = KTRenderEdge();
    node->m_previous = nullptr;
    if (KTReleaseNode(node, m_free, m_blocks, m_count))
        m_capacity = 0;
}

void KTRenderEdgeList::RemoveAll() {
    m_head = m_tail = m_free = nullptr;
    m_count = m_capacity = 0;
    m_blocks.clear();
}

// To visit all edges at a point, pass the last result with skipFrom set. After the tail this gives
// null; it does not start again at the head.
KTRenderEdgeList::Node* KTRenderEdgeList::FindByPoint(uint32_t point, Node* from, bool skipFrom) const {
    Node* n = from ? (skipFrom ? from->m_next : from) : m_head;
    for (; n; n = n->m_next)
        if (n->m_edge.Touches(point))
            return n;
    return nullptr;
}

void KTRenderEdgeList::ClearUsedFlags() {
    for (Node* n = m_head; n; n = n->m_next)
        n->m_edge.m_usedFlags &= uint16_t(~3u);
}

void KTRenderEdgeList::CollectTouching(int32_t fill, KTEdgeRefList& refs) {
    for (Node* n = m_head; n; n = n->m_next) {
        const KTRenderEdge& e = n->m_edge;
        // An edge with the same fill on both sides lies inside that fill and is no part of its
        // outline, so it is left out.
        if ((e.m_fillStyle0 == fill || e.m_fillStyle1 == fill) && e.m_fillStyle0 != e.m_fillStyle1)
            refs.AddTail(&n->m_edge);
    }
}

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// atan2's angle turned the other way round and into 0 .. 2π.
double Clockwise(double t) {
    return t < 0 ? -t : kTwoPi - t;
}

uint16_t AngleUnits(double theta) {
    // The largest angle, 2π, gives 62831 and so fits in 16 bits; the fraction is cut off.
    return uint16_t(int(theta * 10000));
}

} // namespace

void ComputeEdgeAngles(const KTPointArray& points, KTRenderEdgeList& edges) {
    for (KTRenderEdgeList::Node* n = edges.GetHead(); n; n = n->m_next) {
        KTRenderEdge& e = n->m_edge;
        bool curved = e.m_control >= 0;
        if (!points.IsValidIndex(e.m_start) || !points.IsValidIndex(e.m_end) ||
            (curved && !points.IsValidIndex(e.m_control))) {
            e.m_angleStart = e.m_angleEnd = 0;
            continue;
        }
        KTIntPoint s = points[int(e.m_start)], en = points[int(e.m_end)];
        if (!curved) {
            // The coordinates become doubles before subtracting, so far apart points cannot
            // overflow. An edge from (0,0) to (0,100) has atan2 π/2, which turns into 3π/2 and is
            // stored as 47123.
            double theta = Clockwise(std::atan2(double(en.y) - s.y, double(en.x) - s.x));
            e.m_angleStart = AngleUnits(theta);
            // Seen from its end, a straight edge leaves the opposite way, half a turn on, kept
            // within one turn: 47123 at the start goes with 15707 at the end.
            e.m_angleEnd = AngleUnits(theta >= kPi ? theta - kPi : theta + kPi);
        } else {
            KTIntPoint c = points[e.m_control];
            // A quadratic curve leaves each end point towards its control point, so the two angles
            // are independent.
            e.m_angleStart = AngleUnits(Clockwise(std::atan2(double(c.y) - s.y, double(c.x) - s.x)));
            e.m_angleEnd = AngleUnits(Clockwise(std::atan2(double(c.y) - en.y, double(c.x) - en.x)));
        }
    }
}
