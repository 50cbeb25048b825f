#pragma once
// KTEdgeSegmentMap: indexes the outline records of one finished layer by point. Each point's fan
// holds the records meeting there, in angle order, paired with the node of the same record at its
// other end. Build files the records and resolves the layer: duplicated edges are merged, and the
// region ids around every point are made consistent.

#include <cstdint>

#include "foundation/KTMapDWordToPtr.h"
#include "render/KTEdgeSegment.h"

class KTEdgeSegmentMap : public KTMapDWordToPtr {
public:
    explicit KTEdgeSegmentMap(int blockSize = 64) : KTMapDWordToPtr(blockSize) {}
    // Forgets the fans without deleting them (DeleteFans does that).
    ~KTEdgeSegmentMap() override;

    // Indexes the list and resolves it. Records with equal ids on both sides stay out of the map;
    // records starting and ending at one point leave the list.
    void Build(KTEdgeSegmentList& list);
    // Merges duplicated edges and repairs the ids around every point.
    void Resolve();
    // A run of unvisited records through points where exactly two records meet, from the first fan
    // in map order that has one; false when none has.
    bool FindLoop(KTEdgeFan& out);
    // Deletes every fan and forgets them.
    void DeleteFans();

    KTEdgeFan* FanAt(uint32_t point) const;
    bool IsConsistent(uint32_t point) const;
    KTEdgeSegmentList* GetList() const { return m_list; }

private:
    struct Fan : KTEdgeFan {
        Fan() : KTEdgeFan(16) {}
        bool consistent = false;
    };
    Fan* FanOf(uint32_t point);
    bool MergeDuplicateEdges();
    // Gives every record of the face right of the record at start one id, found by vote.
    static void VoteOnFace(KTEdgeFan& fan, KTPosition start, int32_t point);

    KTEdgeSegmentList* m_list = nullptr;
};
