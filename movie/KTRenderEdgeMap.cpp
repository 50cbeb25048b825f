/*
 * Indexes a shape's edges by point, so that the edges meeting at a point can be found and the best
 * one to continue a path chosen. Build enters each edge in the list of its start and in the list
 * of its end, sorted by leaving angle, and links the two nodes as twins. The lists own their nodes
 * but only point to the edges, which stay in the KTRenderEdgeList given to Build and must remain
 * there while the map is used. The angles have to be computed before Build.
 */
#include "movie/KTRenderEdgeMap.h"

#include "foundation/KTLinkedNodes.h"

// ---- reference lists ----------------------------------------------------------------------------------

KTEdgeRefList::Node* KTEdgeRefList::NewNode(KTRenderEdge* edge) {
    Node* node = KTTakeFreeNode(m_free, m_blocks, m_blockSize);
    *node = Node();
    node->m_edge = edge;
    ++m_count;
    return node;
}

KTEdgeRefList::Node* KTEdgeRefList::AddTail(KTRenderEdge* edge) {
    Node* node = NewNode(edge);
    KTLinkTail(node, m_head, m_tail);
    return node;
}

// Takes the node out of the chain only: it is not released, and the count and the twin link stay
// as they are.
void KTEdgeRefList::Unlink(Node* node) {
    KTUnlinkNode(node, m_head, m_tail);
}

KTRenderEdge* KTEdgeRefList::RemoveHead() {
    if (!m_head)
        return nullptr;
    KTRenderEdge* edge = m_head->m_edge;
    RemoveAt(m_head);
    return edge;
}

void KTEdgeRefList::RemoveAt(Node* node) {
    if (!node)
        return;
    // The neighbours are needed for unlinking, so this comes before the node is wiped.
    Unlink(node);
    // The twin stays in its own list and merely loses its link back, so that it does not point to
    // a node that may be reused or gone.
    if (node->m_twin && node->m_twin->m_twin == node) {
        node->m_twin->m_twin = nullptr;
        node->m_twin->m_twinList = nullptr;
    }
    *node = Node();
    KTReleaseNode(node, m_free, m_blocks, m_count);
}

void KTEdgeRefList::RemoveAll() {
    // Twins in other lists must let go of these nodes before the blocks are released.
    for (Node* n = m_head; n; n = n->m_next)
        if (n->m_twin && n->m_twin->m_twin == n) {
            n->m_twin->m_twin = nullptr;
            n->m_twin->m_twinList = nullptr;
        }
    m_head = m_tail = m_free = nullptr;
    m_count = 0;
    m_blocks.clear();
}

KTEdgeRefList::Node* KTEdgeRefList::FindByPoint(uint32_t point, Node* from, bool skipFrom) const {
    Node* n = from ? (skipFrom ? from->m_next : from) : m_head;
    for (; n; n = n->m_next)
        if (n->m_edge && n->m_edge->Touches(point))
            return n;
    return nullptr;
}

// Compares the fills as seen when travelling along both edges, and counts the sides that agree, 0
// to 2. Suppose current runs forwards with fill 2 left and 5 right, and the candidate ends at the
// junction with m_fillStyle0 5 and m_fillStyle1 2. It is travelled backwards, so its sides swap to
// 2 and 5, and the score is 2. No fill on both (-1) also counts as agreement.
int ContinuationScore(const KTRenderEdge& current, const KTRenderEdge& candidate, uint32_t junction) {
    int32_t left = current.m_direction == 1 ? current.m_fillStyle0 : current.m_fillStyle1;
    int32_t right = current.m_direction == 1 ? current.m_fillStyle1 : current.m_fillStyle0;
    bool leaves = candidate.m_start == junction;
    int32_t cLeft = leaves ? candidate.m_fillStyle0 : candidate.m_fillStyle1;
    int32_t cRight = leaves ? candidate.m_fillStyle1 : candidate.m_fillStyle0;
    return (left == cLeft) + (right == cRight);
}

KTEdgeRefList::Node* KTEdgeRefList::FindBestContinuation(const KTRenderEdge& current) const {
    uint32_t junction = ContinuationJunction(current);
    Node* best = nullptr;
    // Starting below 0 lets a candidate with no matching side still be chosen; among equal scores
    // the first in the list wins.
    int bestScore = -1;
    for (Node* n = FindByPoint(junction); n; n = FindByPoint(junction, n, true)) {
        // Compared by address, so current must be the listed edge itself, not a copy, to be passed
        // over.
        if (n->m_edge == &current)
            continue;
        int score = ContinuationScore(current, *n->m_edge, junction);
        if (score == 2)
            return n;
        if (score > bestScore) {
            best = n;
            bestScore = score;
        }
    }
    return best;
}

namespace {

uint16_t AngleAt(const KTRenderEdge& e, uint32_t point) {
    // A point that is not the start is taken to be the end, without a check.
    return point == e.m_start ? e.m_angleStart : e.m_angleEnd;
}

} // namespace

// Keeps the list in rising angle at the point. Into 100, 300 an edge of 200 goes before the 300;
// another 300 goes after it, unless both have the same geometry, when it goes before. Each edge in
// the list must be non-null.
KTEdgeRefList::Node* KTEdgeRefList::InsertSorted(KTRenderEdge* edge, uint32_t point) {
    uint16_t angle = AngleAt(*edge, point);
    Node* at = m_head;
    for (; at; at = at->m_next) {
        uint16_t other = AngleAt(*at->m_edge, point);
        if (other > angle || (other == angle && at->m_edge->SameGeometry(*edge)))
            break;
    }
    if (!at)
        return AddTail(edge);
    Node* node = NewNode(edge);
    node->m_next = at;
    node->m_previous = at->m_previous;
    if (at->m_previous)
        at->m_previous->m_next = node;
    else
        m_head = node;
    at->m_previous = node;
    return node;
}

// Must be called on the list that holds node, since this is recorded as the twin's list.
void KTEdgeRefList::Link(Node* node, KTEdgeRefList* otherList, Node* otherNode) {
    if (!node || !otherNode)
        return;
    node->m_twin = otherNode;
    node->m_twinList = otherList;
    otherNode->m_twin = node;
    otherNode->m_twinList = this;
}

// ---- the map ------------------------------------------------------------------------------------------

KTRenderEdgeMap::~KTRenderEdgeMap() {
    RemoveAllLists();
}

// Only looks up: a point without edges gives null and no list is created.
KTEdgeRefList* KTRenderEdgeMap::GetList(uint32_t point) const {
    void* value = nullptr;
    return Lookup(point, value) ? static_cast<KTEdgeRefList*>(value) : nullptr;
}

KTEdgeRefList* KTRenderEdgeMap::ListFor(uint32_t point) {
    // The slot is a reference into the map, so it is used at once, before another insertion. The
    // lists are separate allocations, so pointers returned earlier stay good when further points
    // are added.
    void*& slot = (*this)[point];
    if (!slot)
        slot = new KTEdgeRefList(16);
    return static_cast<KTEdgeRefList*>(slot);
}

void KTRenderEdgeMap::Build(KTRenderEdgeList& edges) {
    m_edgeList = &edges;
    // The table is sized only while the map is empty. Building on a filled map adds to the lists
    // already there.
    if (GetCount() == 0)
        InitHashTable(1000);
    KTRenderEdgeList::Node* next = nullptr;
    for (KTRenderEdgeList::Node* n = edges.GetHead(); n; n = next) {
        // Read before the edge can be removed, because RemoveAt resets the node.
        next = n->m_next;
        KTRenderEdge* e = &n->m_edge;
        // An edge that ends where it starts is deleted from the caller's list, curved or not. It
        // would otherwise enter the same point's list twice.
        if (e->m_start == e->m_end) {
            edges.RemoveAt(n);
            continue;
        }
        KTEdgeRefList* startList = ListFor(e->m_start);
        KTEdgeRefList::Node* a = startList->InsertSorted(e, e->m_start);
        KTEdgeRefList* endList = ListFor(e->m_end);
        KTEdgeRefList::Node* b = endList->InsertSorted(e, e->m_end);
        startList->Link(a, endList, b);
    }
}

KTRenderEdge* KTRenderEdgeMap::FindBestContinuation(const KTRenderEdgeList*,
                                                    const KTRenderEdge& current) const {
    uint32_t junction = ContinuationJunction(current);
    KTEdgeRefList* list = GetList(junction);
    if (!list)
        return nullptr;
    KTRenderEdge* best = nullptr;
    int bestScore = -1;
    for (KTEdgeRefList::Node* n = list->GetHead(); n; n = n->m_next) {
        KTRenderEdge* e = n->m_edge;
        // An edge with both used bits set is no longer offered; one with a single bit still is.
        if (!e || e == &current || (e->m_usedFlags & 3) == 3)
            continue;
        int score = ContinuationScore(current, *e, junction);
        if (score == 2)
            return e;
        // The list is sorted by angle, so among equal scores the edge with the smallest angle
        // wins.
        if (score > bestScore) {
            best = e;
            bestScore = score;
        }
    }
    return best;
}

// The map stores plain pointers, so the lists have to be deleted here before RemoveAll drops the
// keys.
void KTRenderEdgeMap::RemoveAllLists() {
    KTPosition pos = GetStartPosition();
    while (pos) {
        uint32_t key;
        void* value;
        GetNextAssoc(pos, key, value);
        delete static_cast<KTEdgeRefList*>(value);
    }
    RemoveAll();
}
