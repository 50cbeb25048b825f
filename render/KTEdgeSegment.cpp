/*
 * Finds, merges and turns edge records, chains them by matching fills and follows faces from point
 * to point. A list holds its records by value and a fan only points to them, so a use mark or a
 * reversal made through one fan shows wherever that record is held. Walks leave a fan through a
 * node's partner and go on with a neighbour in the partner's fan, so nodes have to be linked
 * first. Left and right depend on a record's direction, so the region checks on a fan expect
 * OrientFrom to have run before them.
 */
#include "render/KTEdgeSegment.h"

#include <map>
#include <unordered_set>
#include <utility>

void KTEdgeSegment::Reverse() {
    std::swap(startPoint, endPoint);
    std::swap(startAngle, endAngle);
    std::swap(leftFill, rightFill);
    std::swap(leftRegion, rightRegion);
    std::swap(leftDepth, rightDepth);
    // Both marks are read before flags is rewritten, so a mark on one side moves across instead of
    // doubling: 0x11 becomes 0x21.
    const uint32_t left = flags & kUseLeft, right = flags & kUseRight;
    flags = (flags & ~(kUseLeft | kUseRight)) | (left ? kUseRight : 0) | (right ? kUseLeft : 0);
    stackEntries = uint16_t((stackEntries >> 8) | (stackEntries << 8));
}

// Callers test Touches first, since a candidate lying elsewhere would still get a score. With
// direction 1, end point 7 and fills 3 left, 0 right, a candidate leaving 7 with 3 and 0 scores 2,
// and so does one arriving at 7 with 0 and 3.
int KTEdgeSegment::ContinuationScore(const KTEdgeSegment& c) const {
    // Going on at the end point, a candidate leaving from there keeps left on left; going on at the
    // start point the record is travelled backwards, so a candidate leaving from it swaps the sides.
    const bool straight = direction == 1 ? c.startPoint == endPoint : c.startPoint != startPoint;
    if (straight)
        return int(c.leftFill == leftFill) + int(c.rightFill == rightFill);
    return int(c.rightFill == leftFill) + int(c.leftFill == rightFill);
}

// ---- KTEdgeSegmentList

KTPosition KTEdgeSegmentList::Find(const KTEdgeSegment& record, KTPosition start) const {
    for (Node* n = start ? NodeOf(start)->next : m_head; n; n = n->next) {
        if (n->data.IsSameEdge(record))
            return Pos(n);
    }
    return nullptr;
}

KTPosition KTEdgeSegmentList::Find(const KTEdgeSegment* record, KTPosition start) const {
    for (Node* n = start ? NodeOf(start)->next : m_head; n; n = n->next) {
        if (&n->data == record)
            return Pos(n);
    }
    return nullptr;
}

bool KTEdgeSegmentList::Remove(const KTEdgeSegment* record) {
    KTPosition pos = Find(record);
    if (!pos)
        return false;
    RemoveAt(pos);
    return true;
}

int KTEdgeSegmentList::IndexOf(const KTEdgeSegment& record) const {
    int index = 0;
    for (Node* n = m_head; n; n = n->next, ++index) {
        if (n->data.IsSameEdge(record))
            return index;
    }
    return -1;
}

KTPosition KTEdgeSegmentList::FindTouching(int32_t point, KTPosition start, bool skip) const {
    for (Node* n = Start(start, skip); n; n = n->next) {
        // A record with only one side marked is still found, as IsUsed needs both marks.
        if (!n->data.IsUsed() && n->data.Touches(point))
            return Pos(n);
    }
    return nullptr;
}

KTPosition KTEdgeSegmentList::FindContinuation(const KTEdgeSegment& r, KTPosition start, bool skip) const {
    const int32_t point = r.ChainingPoint();
    Node* best = nullptr;
    // Starting at -1 lets a candidate that continues no fill be chosen when nothing better turns
    // up. The strict comparison below keeps the earliest of equals: scores 0, 1, 1 pick the
    // second.
    int bestScore = -1;
    for (Node* n = Start(start, skip); n; n = n->next) {
        const KTEdgeSegment& c = n->data;
        if (&c == &r || c.IsUsed() || !c.Touches(point))
            continue;
        const int score = r.ContinuationScore(c);
        if (score == 2)
            return Pos(n);
        if (score > bestScore) {
            bestScore = score;
            best = n;
        }
    }
    return Pos(best);
}

void KTEdgeSegmentList::CollectAt(int32_t region, KTEdgeFan& fan) {
    for (Node* n = m_head; n; n = n->next) {
        KTEdgeSegment& r = n->data;
        // An edge with one region on both sides bounds nothing. The fan receives the address of
        // the record inside the list node, so that node must stay as long as the fan is used.
        if (r.leftRegion != r.rightRegion && (r.leftRegion == region || r.rightRegion == region))
            fan.AddTail(&r);
    }
}

void KTEdgeSegmentList::ResetUse(bool outlinesOnly) {
    for (Node* n = m_head; n; n = n->next) {
        KTEdgeSegment& r = n->data;
        if (!outlinesOnly || r.IsOutline())
            r.ClearUse();
        else
            r.SetUse();
    }
}

void KTEdgeSegmentList::AddOrMerge(const KTEdgeSegment& s) {
    KTPosition pos = Find(s);
    if (!pos) {
        AddTail(s);
        return;
    }
    KTEdgeSegment& r = GetAt(pos);
    // The two edges lie on each other in the same direction, and the region between them vanishes:
    // stored left 5, right 7 with s left 9, right 5 becomes left 9, right 7.
    if (r.startPoint == s.startPoint) {
        if (r.leftRegion == s.rightRegion)
            r.leftRegion = s.leftRegion;
    } else if (r.leftRegion == s.leftRegion) {
        // Here s runs the other way, so its left side faces r's left side: 5 and 7 with s 5 and 9
        // becomes 9 and 7.
        r.leftRegion = s.rightRegion;
    }
}

void KTEdgeSegmentList::MergeAll(const KTEdgeSegmentList& other) {
    if (&other == this)
        return;
    for (Node* n = other.m_head; n; n = n->next)
        AddOrMerge(n->data);
}

// ---- KTEdgeFan

KTPosition KTEdgeFan::Find(const KTEdgeSegment* record, KTPosition start) const {
    for (Node* n = start ? NodeOf(start)->next : m_head; n; n = n->next) {
        if (n->data.record == record)
            return Pos(n);
    }
    return nullptr;
}

KTPosition KTEdgeFan::Find(const KTEdgeSegment& key, KTPosition start) const {
    for (Node* n = start ? NodeOf(start)->next : m_head; n; n = n->next) {
        if (n->data.record->IsSameEdge(key))
            return Pos(n);
    }
    return nullptr;
}

int KTEdgeFan::IndexOf(const KTEdgeSegment* record) const {
    int index = 0;
    for (Node* n = m_head; n; n = n->next, ++index) {
        if (n->data.record == record)
            return index;
    }
    return -1;
}

bool KTEdgeFan::Remove(const KTEdgeSegment* record) {
    KTPosition pos = Find(record);
    if (!pos)
        return false;
    RemoveAt(pos);
    return true;
}

void KTEdgeFan::Relink(Node* n, Node* prev, Node* next) {
    Unlink(n);
    n->prev = prev;
    n->next = next;
    if (prev)
        prev->next = n;
    else
        m_head = n;
    if (next)
        next->prev = n;
    else
        m_tail = n;
}

void KTEdgeFan::MoveAfter(KTPosition node, KTPosition other) {
    Node* n = NodeOf(node);
    Node* o = NodeOf(other);
    // When n already follows o, o->next is n itself, and relinking would make n its own neighbour.
    if (n && o && n != o && o->next != n)
        Relink(n, o, o->next);
}

void KTEdgeFan::MoveBefore(KTPosition node, KTPosition other) {
    Node* n = NodeOf(node);
    Node* o = NodeOf(other);
    if (n && o && n != o && o->prev != n)
        Relink(n, o->prev, o);
}

namespace {
uint32_t AngleAt(const KTEdgeSegment& r, int32_t point) {
    return r.startPoint == point ? r.startAngle : r.endAngle;
}
} // namespace

KTPosition KTEdgeFan::Insert(KTEdgeSegment* record, int32_t point) {
    const uint32_t angle = AngleAt(*record, point);
    for (Node* n = m_head; n; n = n->next) {
        const uint32_t a = AngleAt(*n->data.record, point);
        // Placing a twin right before the edge it repeats keeps equal edges adjacent, which
        // MergeDuplicateEdges in the map needs to group them. With angles 10 and 30 stored, 20
        // goes before 30, while a different edge at 30 goes behind it.
        if (a > angle || (a == angle && n->data.record->IsSameEdge(*record)))
            return InsertBefore(Pos(n), record);
    }
    return AddTail(record);
}

void KTEdgeFan::Link(KTPosition node, KTEdgeFan* partnerFan, KTPosition partnerNode) {
    Node* n = NodeOf(node);
    n->data.partner = partnerNode;
    n->data.partnerFan = partnerFan;
    KTEdgeFanEntry& p = partnerFan->EntryAt(partnerNode);
    p.partner = node;
    p.partnerFan = this;
}

void KTEdgeFan::RemovePartner(KTPosition node) {
    KTEdgeFanEntry& e = NodeOf(node)->data;
    // A node that is its own partner is not removed, because e lives in it and is written to
    // below.
    if (e.partner && e.partnerFan && e.partner != node)
        e.partnerFan->RemoveAt(e.partner);
    e.partner = nullptr;
    e.partnerFan = nullptr;
}

void KTEdgeFan::RemovePair(KTPosition node) {
    // The partner goes first, as the way to it is stored in node.
    RemovePartner(node);
    RemoveAt(node);
}

KTPosition KTEdgeFan::AddOrMerge(KTEdgeSegment* s) {
    KTPosition pos = Find(*s);
    if (!pos)
        return AddTail(s);
    KTEdgeSegment& r = *RecordAt(pos);
    if (r.startPoint == s->startPoint) {
        // In the same direction a left side cancels against a right side: 5 and 7 with s 7 and 9
        // becomes 5 and 9.
        if (s->rightRegion == r.leftRegion)
            r.leftRegion = s->leftRegion;
        else if (r.rightRegion == s->leftRegion)
            r.rightRegion = s->rightRegion;
    } else {
        // With s running backwards, equal left sides or equal right sides cancel: 5 and 7 with s 9
        // and 7 becomes 5 and 9.
        if (r.leftRegion == s->leftRegion)
            r.leftRegion = s->rightRegion;
        else if (s->rightRegion == r.rightRegion)
            r.rightRegion = s->leftRegion;
        else if (s->rightRegion != r.leftRegion)
            r.leftRegion = s->rightRegion;
    }
    return nullptr;
}

KTPosition KTEdgeFan::FindContinuation(const KTEdgeSegment& r, KTPosition start, bool skip) const {
    const int32_t point = r.ChainingPoint();
    Node* best = nullptr;
    int bestScore = -1;
    Node* n = !start ? m_head : (skip ? NodeOf(start)->next : NodeOf(start));
    for (; n; n = n->next) {
        const KTEdgeSegment& c = *n->data.record;
        if (&c == &r || c.IsUsed() || !c.Touches(point))
            continue;
        const int score = r.ContinuationScore(c);
        if (score == 2)
            return Pos(n);
        if (score > bestScore) {
            bestScore = score;
            best = n;
        }
    }
    return Pos(best);
}

KTPosition KTEdgeFan::FindBest(const KTEdgeSegment* r) const {
    return FindContinuation(*r);
}

KTEdgeSegment* KTEdgeFan::FindOpen(const KTEdgeSegment* r, bool outlinesOnly) const {
    for (Node* n = m_head; n; n = n->next) {
        KTEdgeSegment* c = n->data.record;
        if (c != r && !c->IsUsed() && (!outlinesOnly || c->IsOutline()))
            return c;
    }
    return nullptr;
}

void KTEdgeFan::WalkFace(KTPosition start, bool forward, KTEdgeFan& out) const {
    // Partner links form a permutation of the fan nodes, so the start comes round again; a node
    // without a partner or a repeated node (a broken pairing) ends the walk instead of looping.
    std::unordered_set<KTPosition> seen;
    KTPosition pos = start;
    const KTEdgeFan* fan = this;
    while (pos && seen.insert(pos).second) {
        const KTEdgeFanEntry& e = fan->NodeOf(pos)->data;
        out.AddTail(e.record);
        if (!e.partner || !e.partnerFan)
            break;
        const KTEdgeFan* pf = e.partnerFan;
        Node* p = NodeOf(e.partner);
        // The fan is treated as a ring, so its ends wrap. Where a single record meets the point,
        // the step lands on that same node, and the record is added again for the way back along
        // its other side.
        Node* step = forward ? (p->next ? p->next : pf->m_head) : (p->prev ? p->prev : pf->m_tail);
        fan = pf;
        pos = Pos(step);
        if (pos == start)
            break;
    }
}

bool KTEdgeFan::TakeChain(KTEdgeFan& out) {
    Node* n = m_head;
    for (; n; n = n->next) {
        const KTEdgeFanEntry& e = n->data;
        if (e.partnerFan && e.partnerFan->GetCount() == 2 && !e.record->IsUsed())
            break;
    }
    if (!n)
        return false;
    while (n) {
        KTEdgeFanEntry& e = n->data;
        // The marks set below end a closed run. In a triangle with two records at each corner,
        // three are taken and the fourth step meets the first one, now used.
        if (e.record->IsUsed())
            break;
        out.AddTail(e.record);
        e.record->SetUse();
        KTEdgeFan* pf = e.partnerFan;
        if (!pf || pf->GetCount() != 2 || !e.partner)
            break;
        Node* p = NodeOf(e.partner);
        Node* other = p == pf->m_head ? pf->m_tail : pf->m_head;
        // The other record through that point, seen from its far end.
        n = other;
    }
    return true;
}

bool KTEdgeFan::OrientFrom(int32_t point) {
    bool ok = true;
    for (Node* n = m_head; n; n = n->next) {
        KTEdgeSegment& r = *n->data.record;
        // Turning a record turns it for the fan at its other end as well, so the result holds only
        // until that fan is oriented. A record touching point at neither end is left reversed.
        if (r.startPoint != point) {
            r.Reverse();
            if (r.startPoint != point)
                ok = false;
        }
    }
    return ok;
}

void KTEdgeFan::OrientChain() {
    if (m_count < 2)
        return;
    KTEdgeSegment& a = *m_head->data.record;
    KTEdgeSegment& b = *m_head->next->data.record;
    // The first record has no predecessor, so the first two settle the direction together: 2 to 1
    // followed by 3 to 2 turns both and gives 1 to 2, 2 to 3.
    if (b.startPoint != a.endPoint) {
        if (b.endPoint == a.endPoint) {
            b.Reverse();
        } else if (b.startPoint == a.startPoint) {
            a.Reverse();
        } else if (b.endPoint == a.startPoint) {
            a.Reverse();
            b.Reverse();
        }
    }
    for (Node* n = m_head->next->next; n; n = n->next) {
        const KTEdgeSegment& prev = *n->prev->data.record;
        KTEdgeSegment& r = *n->data.record;
        if (r.startPoint != prev.endPoint && r.endPoint == prev.endPoint)
            r.Reverse();
    }
}

bool KTEdgeFan::ConsistentIds() const {
    if (!m_head)
        return true;
    // The fan is a ring, so the head is compared with the tail.
    const KTEdgeSegment* p = m_tail->data.record;
    for (Node* n = m_head; n; n = n->next) {
        const KTEdgeSegment* r = n->data.record;
        if (r->leftRegion == r->rightRegion)
            continue;
        if (r->rightRegion != p->leftRegion)
            return false;
        p = r;
    }
    return true;
}

bool KTEdgeFan::RegionsBalance() const {
    std::map<int32_t, int> counts;
    for (Node* n = m_head; n; n = n->next) {
        const KTEdgeSegment& r = *n->data.record;
        if (r.leftRegion < 0 && r.rightRegion < 0)
            return false;
        if (r.leftRegion >= 0)
            ++counts[r.leftRegion];
        if (r.rightRegion >= 0)
            --counts[r.rightRegion];
    }
    for (const auto& [region, count] : counts) {
        if (count != 0)
            return false;
    }
    return true;
}

bool KTEdgeFan::FixIds() {
    // Unless each region is on as many left as right sides, no ring order can exist.
    if (!RegionsBalance())
        return false;
    const int limit = 2 * m_count;
    int moves = 0;
    for (Node* p = m_head; p && p->next; p = p->next) {
        const int32_t want = p->data.record->leftRegion;
        if (p->next->data.record->rightRegion == want)
            continue;
        // The search begins behind p's successor and wraps round to p, so it can also pull a node
        // out of the part already ordered. Hence the limit on moves and the full check at the end.
        // With left and right 2 1, 1 3, 3 2, the third record moves up to second place and the
        // ring closes.
        Node* q = p->next->next ? p->next->next : m_head;
        while (q != p && q->data.record->rightRegion != want)
            q = q->next ? q->next : m_head;
        if (q == p)
            return false;
        MoveAfter(Pos(q), Pos(p));
        if (++moves > limit)
            return false;
    }
    // The loop above does not compare the tail with the head. On failure the new order stays.
    for (Node* n = m_head; n; n = n->next) {
        const Node* s = n->next ? n->next : m_head;
        if (n->data.record->leftRegion != s->data.record->rightRegion)
            return false;
    }
    return true;
}
