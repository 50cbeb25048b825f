#pragma once
// Outline edge records of the vector engine: KTEdgeSegment, the value list a layer keeps them in
// (KTEdgeSegmentList), and the fan of records meeting at one point (KTEdgeFan), ordered by their
// angle there, whose nodes are paired with the node of the same record in the fan at its other end.

#include <cstdint>

#include "foundation/KTListCore.h"

struct KTEdgeSegment {
    static constexpr uint32_t kOutline = 0x1;
    static constexpr uint32_t kUseLeft = 0x10;
    static constexpr uint32_t kUseRight = 0x20;

    int32_t startPoint = 0;
    int32_t endPoint = 0;
    int32_t controlPoint = -1; // -1 for a straight segment
    uint32_t startAngle = 0;   // 1e-8 radian
    uint32_t endAngle = 0;
    int32_t leftFill = -1; // 0 none, else fill style index + 1
    int32_t rightFill = -1;
    int32_t leftRegion = 0;
    int32_t rightRegion = 0;
    uint32_t leftDepth = 0;
    uint32_t rightDepth = 0;
    int32_t spare = -1;
    int32_t direction = 0; // 1 a path goes on at the end point, -1 at the start point
    uint32_t flags = 0;
    uint16_t stackEntries = 0; // low byte left, high byte right

    // Swaps the two ends and the two sides; the control point, spare slot, direction and outline bit stay.
    void Reverse();
    void ClearUse() { flags &= ~(kUseLeft | kUseRight); }
    void SetUse(uint32_t marks = kUseLeft | kUseRight) { flags |= marks & (kUseLeft | kUseRight); }
    bool IsUsed() const { return (flags & (kUseLeft | kUseRight)) == (kUseLeft | kUseRight); }
    bool IsOutline() const { return (flags & kOutline) != 0; }
    // The same undirected edge: equal control points, ends equal or crossed.
    bool IsSameEdge(const KTEdgeSegment& o) const {
        return controlPoint == o.controlPoint && ((startPoint == o.startPoint && endPoint == o.endPoint) ||
                                                  (startPoint == o.endPoint && endPoint == o.startPoint));
    }
    bool Touches(int32_t point) const { return startPoint == point || endPoint == point; }
    // The point a chain goes on from: the end point for direction 1, else the start point.
    int32_t ChainingPoint() const { return direction == 1 ? endPoint : startPoint; }
    // 0, 1 or 2: how many of this record's fill slots candidate c continues on its matching sides.
    int ContinuationScore(const KTEdgeSegment& c) const;
};

class KTEdgeFan;

class KTEdgeSegmentList : public ktdetail::KTListCore<KTEdgeSegment> {
public:
    explicit KTEdgeSegmentList(int blockSize = 32) : KTListCore(blockSize) {}

    void SetBlockSize(int blockSize) { m_blockSize = blockSize > 0 ? blockSize : 1; }
    int GetBlockSize() const { return m_blockSize; }
    void RemoveAll() {
        KTListCore::RemoveAll();
        m_ownerCounters[0] = m_ownerCounters[1] = 0;
    }

    KTEdgeSegment* RecordAt(KTPosition pos) { return &GetAt(pos); }
    // The node after start (from the head without one) holding the same undirected edge.
    KTPosition Find(const KTEdgeSegment& record, KTPosition start = nullptr) const;
    // The node after start holding exactly this record.
    KTPosition Find(const KTEdgeSegment* record, KTPosition start = nullptr) const;
    // Removes the node holding exactly this record; false when none does.
    bool Remove(const KTEdgeSegment* record);
    // Position of the first record that is the same undirected edge, -1 when none.
    int IndexOf(const KTEdgeSegment& record) const;
    // From the head (no start), start, or start's successor (skip): the first record not fully used
    // that starts or ends at point.
    KTPosition FindTouching(int32_t point, KTPosition start = nullptr, bool skip = false) const;
    // Among those records touching r's chaining point, the first whose fill slots continue both of
    // r's, else the first with the most (null when none).
    KTPosition FindContinuation(const KTEdgeSegment& r, KTPosition start = nullptr, bool skip = false) const;
    // Appends to fan every record with region on one side and different regions on its two sides.
    void CollectAt(int32_t region, KTEdgeFan& fan);
    // With outlinesOnly only outline records lose their use marks and all others are marked used;
    // otherwise every record loses them.
    void ResetUse(bool outlinesOnly);
    // Appends s unless the same undirected edge is stored, which then takes s's regions over.
    void AddOrMerge(const KTEdgeSegment& s);
    void MergeAll(const KTEdgeSegmentList& other);

    int32_t m_ownerCounters[2] = {0, 0};

private:
    Node* Start(KTPosition start, bool skip) const {
        if (!start)
            return m_head;
        return skip ? NodeOf(start)->next : NodeOf(start);
    }
};

struct KTEdgeFanEntry {
    KTEdgeSegment* record = nullptr;
    KTPosition partner = nullptr; // the record's node in the fan at its other end
    KTEdgeFan* partnerFan = nullptr;
};

class KTEdgeFan : public ktdetail::KTListCore<KTEdgeFanEntry> {
public:
    explicit KTEdgeFan(int blockSize = 16) : KTListCore(blockSize) {}

    KTEdgeSegment* RecordAt(KTPosition pos) const { return NodeOf(pos)->data.record; }
    KTEdgeFanEntry& EntryAt(KTPosition pos) { return NodeOf(pos)->data; }
    KTPosition Next(KTPosition pos) const { return Pos(NodeOf(pos)->next); }
    KTPosition Prev(KTPosition pos) const { return Pos(NodeOf(pos)->prev); }

    KTPosition AddHead(KTEdgeSegment* r) { return KTListCore::AddHead(KTEdgeFanEntry{r}); }
    KTPosition AddTail(KTEdgeSegment* r) { return KTListCore::AddTail(KTEdgeFanEntry{r}); }
    KTPosition InsertBefore(KTPosition pos, KTEdgeSegment* r) {
        return KTListCore::InsertBefore(pos, KTEdgeFanEntry{r});
    }
    KTPosition InsertAfter(KTPosition pos, KTEdgeSegment* r) {
        return KTListCore::InsertAfter(pos, KTEdgeFanEntry{r});
    }
    KTEdgeSegment* RemoveHead() { return KTListCore::RemoveHead().record; }
    KTEdgeSegment* RemoveTail() { return KTListCore::RemoveTail().record; }

    // The node after start (from the head without one) holding this record pointer.
    KTPosition Find(const KTEdgeSegment* record, KTPosition start = nullptr) const;
    // The node after start whose record is the same undirected edge as key.
    KTPosition Find(const KTEdgeSegment& key, KTPosition start = nullptr) const;
    int IndexOf(const KTEdgeSegment* record) const;
    bool Remove(const KTEdgeSegment* record);
    // Relinks node directly after / before other (both in this fan); the node keeps its identity.
    void MoveAfter(KTPosition node, KTPosition other);
    void MoveBefore(KTPosition node, KTPosition other);

    // Inserts the record in ascending order of its angle at point (its start angle when it starts
    // there, else its end angle): before the first record with a larger angle, or an equal angle and
    // the same undirected edge, else at the tail.
    KTPosition Insert(KTEdgeSegment* record, int32_t point);
    // Makes node and partnerNode (in partnerFan) partners of each other.
    void Link(KTPosition node, KTEdgeFan* partnerFan, KTPosition partnerNode);
    void SetPartnerFan(KTPosition node, KTEdgeFan* fan) { NodeOf(node)->data.partnerFan = fan; }
    void SetPartnerNode(KTPosition node, KTPosition partner) { NodeOf(node)->data.partner = partner; }
    // Removes the partner from its fan, then the node from this one.
    void RemovePair(KTPosition node);
    // Removes only the partner.
    void RemovePartner(KTPosition node);

    // Appends s and answers its node unless the same undirected edge is held: then null, and the
    // stored record takes s's regions over.
    KTPosition AddOrMerge(KTEdgeSegment* s);
    KTPosition FindContinuation(const KTEdgeSegment& r, KTPosition start = nullptr, bool skip = false) const;
    // The first record other than r not fully used (with outlinesOnly also an outline record).
    KTEdgeSegment* FindOpen(const KTEdgeSegment* r, bool outlinesOnly) const;
    // FindContinuation over the whole fan, skipping r itself and fully used records.
    KTPosition FindBest(const KTEdgeSegment* r) const;
    // Appends the sides of the face found by going on, from each node, to the partner's successor
    // (forward) or predecessor in the partner's fan, until the start node comes round again.
    void WalkFace(KTPosition start, bool forward, KTEdgeFan& out) const;
    // Collects into out a run of records through points where exactly two records meet, marking them
    // used; false when no such run starts here.
    bool TakeChain(KTEdgeFan& out);
    // Reverses every record not starting at point; false when one still does not.
    bool OrientFrom(int32_t point);
    // Turns the records so that each starts where its predecessor ends.
    void OrientChain();
    // Each record with two different regions has its right region equal to the left region of the
    // previous such record (the tail's for the head).
    bool ConsistentIds() const;
    // Every region is on as many left as right sides, and no record has two negative regions.
    bool RegionsBalance() const;
    // Reorders the fan so that each record's left region is the next one's right region.
    bool FixIds();

private:
    void Relink(Node* n, Node* prev, Node* next);
};
