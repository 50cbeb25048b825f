#pragma once
// CBezierControlPointList: the ordered, undoable list of a path's control points (and of each shape
// key), each held by reference. Stored as the undo list's record: the count, then each point.

#include "foundation/KTUndoObjectUndoList.h"
#include "geometry/CBezierControlPoint.h"

class CBezierControlPointList : public KTUndoObjectUndoList {
public:
    explicit CBezierControlPointList(int blockSize = 10) : KTUndoObjectUndoList(blockSize) {}
    CBezierControlPointList(const CBezierControlPointList& other);
    // Unless the same list: removes every point (recorded), then appends undo-enabled copies.
    CBezierControlPointList& operator=(const CBezierControlPointList& other);
    // Removes and releases every point.
    ~CBezierControlPointList() override;

    // Loading accepts control points only (archive cause 7 for anything else).
    void Serialize(KTArchive& ar) override;

    // A new list (block size 10) of copies of the points; the caller owns it.
    CBezierControlPointList* Clone() const;
    // Reverses the order (recorded as one step) and swaps the handles of every point.
    void Reverse();

    CBezierControlPoint* GetPoint(KTPosition pos) const {
        return static_cast<CBezierControlPoint*>(GetAt(pos));
    }
    CBezierControlPoint* GetNextPoint(KTPosition& pos) const {
        return static_cast<CBezierControlPoint*>(GetNext(pos));
    }
    CBezierControlPoint* GetPrevPoint(KTPosition& pos) const {
        return static_cast<CBezierControlPoint*>(GetPrev(pos));
    }
    // Null outside the list.
    CBezierControlPoint* PointAt(int index) const;
};
