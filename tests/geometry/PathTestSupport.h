#pragma once
// Helpers of the bezier path tests: managed points placed with their handles, and snapshots of every
// number of a path's points (and of its shape keys) for exact comparisons.

#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CBezierPath.h"
#include "scene/CBezierKeyFrame.h"

namespace pathtest {

// An undo-enabled point at p with out and in handles ending at out and in.
inline CBezierControlPoint* NewPoint(const CVector& p, const CVector& out, const CVector& in, int mode = 0) {
    KTUndoSuppressor suppress;
    CBezierControlPoint* point = new CBezierControlPoint;
    point->EnableUndo();
    point->SetPosition(p);
    point->SetTangentMode(mode);
    point->SetOutDirection(NormalizedOr(out - p, CVector()));
    point->SetOutLength((out - p).Length());
    point->SetInDirection(NormalizedOr(in - p, CVector()));
    point->SetInLength((in - p).Length());
    return point;
}

inline CBezierControlPoint* NewCorner(const CVector& p) {
    return NewPoint(p, p, p, CBezierControlPoint::noHandles);
}

struct PointState {
    CBezierControlPoint::Geometry g;
    int32_t mode;
    uint32_t flags;
    bool starts, closes;
    bool operator==(const PointState& o) const {
        return g.position == o.g.position && g.outDirection == o.g.outDirection &&
               g.inDirection == o.g.inDirection && g.outLength == o.g.outLength &&
               g.inLength == o.g.inLength && mode == o.mode && starts == o.starts && closes == o.closes;
    }
};

using ListState = std::vector<PointState>;

inline ListState Snapshot(const CBezierControlPointList& list) {
    ListState state;
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        const CBezierControlPoint* p = list.GetNextPoint(pos);
        state.push_back(
            {p->GetGeometry(), p->GetTangentMode(), p->GetFlags(), p->StartsSubPath(), p->ClosesSubPath()});
    }
    return state;
}

// The path's points, then every key's, and the closed flag.
struct PathState {
    ListState points;
    std::vector<ListState> keys;
    bool closed;
    bool operator==(const PathState& o) const = default;
};

inline PathState Snapshot(const CBezierPath& path) {
    PathState state{Snapshot(*path.GetPoints()), {}, path.IsClosed()};
    for (int i = 0; i < path.GetKeys()->GetKeyCount(); ++i)
        state.keys.push_back(Snapshot(*path.GetKeys()->GetBezierKey(i)->GetShape()));
    return state;
}

} // namespace pathtest
