/*
 * Gathers, for each point, the boundary records meeting there into a fan ordered by angle, then
 * settles the region ids so that neighbouring records agree on the region between them. Build
 * files each record under both of its ends, links the two nodes and calls Resolve, which merges
 * repeated edges, drops empty fans and then reorders a fan or lets its faces vote. FindLoop takes
 * chains from the finished fans. The fans point into the list given to Build, so its records must
 * stay in place while the fans are used.
 */
#include "render/KTEdgeSegmentMap.h"

#include <algorithm>
#include <vector>

KTEdgeSegmentMap::~KTEdgeSegmentMap() {
    RemoveAll();
}

KTEdgeSegmentMap::Fan* KTEdgeSegmentMap::FanOf(uint32_t point) {
    void*& slot = (*this)[point];
    if (!slot)
        slot = new Fan();
    return static_cast<Fan*>(slot);
}

KTEdgeFan* KTEdgeSegmentMap::FanAt(uint32_t point) const {
    void* fan = nullptr;
    Lookup(point, fan);
    return static_cast<KTEdgeFan*>(fan);
}

bool KTEdgeSegmentMap::IsConsistent(uint32_t point) const {
    const Fan* fan = static_cast<const Fan*>(FanAt(point));
    return fan && fan->consistent;
}

void KTEdgeSegmentMap::DeleteFans() {
    for (KTPosition pos = GetStartPosition(); pos;) {
        uint32_t key;
        void* fan;
        GetNextAssoc(pos, key, fan);
        delete static_cast<Fan*>(fan);
    }
    RemoveAll();
}

void KTEdgeSegmentMap::Build(KTEdgeSegmentList& list) {
    m_list = &list;
    // 100 records give 64, 3200 give 200 and 50000 give 1024.
    if (IsEmpty())
        SetBlockSize(std::clamp(list.GetCount() / 16, 64, 1024));
    InitHashTable(1000);
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        // Kept before GetNext moves pos on, so this record can be removed without losing the
        // place.
        const KTPosition at = pos;
        KTEdgeSegment* r = &list.GetNext(pos);
        // Such a record bounds nothing: it stays in the list but enters no fan.
        if (r->leftRegion == r->rightRegion)
            continue;
        // A record closing on one point would put both its nodes into the same fan.
        if (r->startPoint == r->endPoint) {
            list.RemoveAt(at);
            continue;
        }
        Fan* a = FanOf(uint32_t(r->startPoint));
        Fan* b = FanOf(uint32_t(r->endPoint));
        const KTPosition na = a->Insert(r, r->startPoint);
        const KTPosition nb = b->Insert(r, r->endPoint);
        a->Link(na, b, nb);
    }
    Resolve();
}

namespace {

// Combines the ids of one side over a group: the only non-negative one, -2 for several, else -1.
int32_t CombineIds(const std::vector<KTEdgeSegment*>& group, int32_t KTEdgeSegment::*side) {
    int32_t id = -1;
    int found = 0;
    for (const KTEdgeSegment* r : group) {
        // This counts hits, not distinct ids: -1, 4, -1 gives 4, but 4, 4 gives -2 just as 4, 6
        // does.
        if (r->*side >= 0) {
            id = r->*side;
            ++found;
        }
    }
    return found > 1 ? -2 : id;
}

} // namespace

bool KTEdgeSegmentMap::MergeDuplicateEdges() {
    bool merged = false;
    std::vector<KTPosition> nodes;
    std::vector<KTEdgeSegment*> group;
    for (KTPosition mp = GetStartPosition(); mp;) {
        uint32_t key;
        void* value;
        GetNextAssoc(mp, key, value);
        Fan& fan = *static_cast<Fan*>(value);
        // Once the records start at this point, left and right mean the same side for all of a
        // group.
        fan.OrientFrom(int32_t(key));
        for (KTPosition p = fan.GetHeadPosition(); p;) {
            const KTEdgeSegment& first = *fan.RecordAt(p);
            nodes.assign(1, p);
            KTPosition q = fan.Next(p);
            // Insert has put twins next to each other. q ends on the first node outside the group,
            // so the loop can go on from it after group nodes are removed.
            for (; q && fan.RecordAt(q)->IsSameEdge(first); q = fan.Next(q))
                nodes.push_back(q);
            if (nodes.size() >= 2) {
                merged = true;
                group.clear();
                bool outline = false;
                for (KTPosition n : nodes) {
                    group.push_back(fan.RecordAt(n));
                    outline = outline || group.back()->IsOutline();
                }
                // Opposite sides that carry the same id cancel: the region between them has no width.
                for (size_t i = 0; i < group.size(); ++i) {
                    KTEdgeSegment& ri = *group[i];
                    // Left 5, right 7 with left 7, right 9 loses both 7s, and the first record
                    // ends with 5 and 9. Each pair is tested both ways from its earlier member, so
                    // j only looks ahead.
                    if (ri.leftRegion >= 0) {
                        for (size_t j = i + 1; j < group.size(); ++j) {
                            if (group[j]->rightRegion == ri.leftRegion) {
                                group[j]->rightRegion = -1;
                                ri.leftRegion = -1;
                                break;
                            }
                        }
                    }
                    if (ri.rightRegion >= 0) {
                        for (size_t j = i + 1; j < group.size(); ++j) {
                            if (group[j]->leftRegion == ri.rightRegion) {
                                group[j]->leftRegion = -1;
                                ri.rightRegion = -1;
                                break;
                            }
                        }
                    }
                }
                // Both sides are combined before either is written, as group[0] is itself part of
                // the group.
                const int32_t left = CombineIds(group, &KTEdgeSegment::leftRegion);
                const int32_t right = CombineIds(group, &KTEdgeSegment::rightRegion);
                group[0]->leftRegion = left;
                group[0]->rightRegion = right;
                for (size_t i = 1; i < group.size(); ++i)
                    group[i]->leftRegion = group[i]->rightRegion = -1;
                if (outline)
                    group[0]->flags |= KTEdgeSegment::kOutline;
                // RemovePair also takes the node at the other end, so that fan does not meet the
                // duplicate again. The first record goes too when everything cancelled, but a -2
                // keeps it.
                for (size_t i = 0; i < nodes.size(); ++i) {
                    if (group[i]->leftRegion == -1 && group[i]->rightRegion == -1)
                        fan.RemovePair(nodes[i]);
                }
            }
            p = q;
        }
    }
    return merged;
}

void KTEdgeSegmentMap::VoteOnFace(KTEdgeFan& fan, KTPosition start, int32_t point) {
    KTEdgeFan loop(16);
    fan.WalkFace(start, true, loop);
    // The face lies right of a record travelled from its start, left of one travelled backwards.
    std::vector<std::pair<KTEdgeSegment*, bool>> sides; // record, face on its right
    std::vector<std::pair<int32_t, int>> counts;        // in order first counted
    int32_t at = point;
    int32_t last = -1;
    for (KTPosition pos = loop.GetHeadPosition(); pos; pos = loop.Next(pos)) {
        KTEdgeSegment* r = loop.RecordAt(pos);
        // A record's own direction is whatever the last reversal left, so it is compared with the
        // point the walk has reached.
        const bool forward = r->startPoint == at;
        sides.emplace_back(r, forward);
        const int32_t id = forward ? r->rightRegion : r->leftRegion;
        at = forward ? r->endPoint : r->startPoint;
        last = id;
        if (id < 0)
            continue;
        auto it = std::find_if(counts.begin(), counts.end(), [id](const auto& c) { return c.first == id; });
        if (it == counts.end())
            counts.emplace_back(id, 1);
        else
            ++it->second;
    }
    // When the face shows no id of 0 or more, the last one seen is used. Ids 4, -2, 4, 6 give 4,
    // and a tie goes to the id met first.
    int32_t winner = last;
    int best = 0;
    for (const auto& [id, n] : counts) {
        if (n > best) {
            best = n;
            winner = id;
        }
    }
    for (auto& [r, right] : sides)
        (right ? r->rightRegion : r->leftRegion) = winner;
}

void KTEdgeSegmentMap::Resolve() {
    // The merged-away records have left both their fans by now, so no fan points at the list nodes
    // removed here.
    if (MergeDuplicateEdges() && m_list) {
        for (KTPosition pos = m_list->GetHeadPosition(); pos;) {
            const KTPosition at = pos;
            const KTEdgeSegment& r = m_list->GetNext(pos);
            if (r.leftRegion == -1 && r.rightRegion == -1)
                m_list->RemoveAt(at);
        }
    }
    std::vector<uint32_t> empty;
    for (KTPosition mp = GetStartPosition(); mp;) {
        uint32_t key;
        void* value;
        GetNextAssoc(mp, key, value);
        Fan& fan = *static_cast<Fan*>(value);
        if (fan.IsEmpty()) {
            // Keys are gathered first so that the map is not changed while it is being walked.
            empty.push_back(key);
            continue;
        }
        fan.OrientFrom(int32_t(key));
        // FixIds reorders the fan, so it runs only when the present order fails.
        fan.consistent = fan.ConsistentIds() || fan.FixIds();
    }
    for (uint32_t key : empty) {
        delete static_cast<Fan*>(FanAt(key));
        RemoveKey(key);
    }
    for (KTPosition mp = GetStartPosition(); mp;) {
        uint32_t key;
        void* value;
        GetNextAssoc(mp, key, value);
        Fan& fan = *static_cast<Fan*>(value);
        if (fan.consistent)
            continue;
        // Orienting other fans has turned shared records, and votes for earlier fans may have
        // changed ids here, so the fan is oriented and tested afresh.
        fan.OrientFrom(int32_t(key));
        if (!fan.ConsistentIds()) {
            for (KTPosition p = fan.GetHeadPosition(); p; p = fan.Next(p)) {
                const KTPosition prev = fan.Prev(p) ? fan.Prev(p) : fan.GetTailPosition();
                // The two neighbours disagree about the region between them, which is the face on
                // p's right.
                if (fan.RecordAt(p)->rightRegion != fan.RecordAt(prev)->leftRegion)
                    VoteOnFace(fan, p, int32_t(key));
            }
        }
        fan.consistent = true;
    }
}

bool KTEdgeSegmentMap::FindLoop(KTEdgeFan& out) {
    for (KTPosition mp = GetStartPosition(); mp;) {
        uint32_t key;
        void* value;
        GetNextAssoc(mp, key, value);
        // TakeChain marks what it takes, so a further call finds another run until ResetUse on the
        // list frees the records. Records are added to out without clearing it.
        if (static_cast<Fan*>(value)->TakeChain(out))
            return true;
    }
    return false;
}
