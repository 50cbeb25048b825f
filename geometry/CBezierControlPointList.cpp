/*
 * Copies, loads, reverses and indexes a path's ordered control points, on top of the base list
 * that does the linking. Copies are made point by point through CreateCopy, so the new list shares
 * no point with its source. Loading appends to what the list already holds.
 */
#include "geometry/CBezierControlPointList.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

CBezierControlPointList::CBezierControlPointList(const CBezierControlPointList& other)
    : KTUndoObjectUndoList(32) {
    *this = other;
}

CBezierControlPointList& CBezierControlPointList::operator=(const CBezierControlPointList& other) {
    if (this == &other)
        return *this;
    RemoveAllAndFree(true);
    for (KTPosition pos = other.GetHeadPosition(); pos;)
        AddTail(other.GetNextPoint(pos)->CreateCopy());
    return *this;
}

CBezierControlPointList::~CBezierControlPointList() {
    RemoveAllAndFree(false);
}

void CBezierControlPointList::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        KTUndoObjectUndoList::Serialize(ar);
        return;
    }
    // Each point must be in the stream: a count larger than the data ends with the end of the data.
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) {
        KTObject* object = ar.ReadObject(KT_RUNTIME_CLASS(CBezierControlPoint));
        // A null entry is refused as well, because copying and reversing use every entry without a
        // test.
        if (!object)
            ThrowArchiveException(KTArchiveException::badClass);
        AddTail(static_cast<CBezierControlPoint*>(object));
    }
}

CBezierControlPointList* CBezierControlPointList::Clone() const {
    CBezierControlPointList* copy = new CBezierControlPointList(10);
    for (KTPosition pos = GetHeadPosition(); pos;)
        copy->AddTail(GetNextPoint(pos)->CreateCopy());
    return copy;
}

void CBezierControlPointList::Reverse() {
    KTUndoObjectUndoList::Reverse();
    // Travelling the other way, the handle that arrived at a point now leaves it. Without the swap
    // the segments would bend differently after the reversal.
    for (KTPosition pos = GetHeadPosition(); pos;)
        GetNextPoint(pos)->SwapHandles();
}

CBezierControlPoint* CBezierControlPointList::PointAt(int index) const {
    KTPosition pos = FindIndex(index);
    // An index that FindIndex cannot place gives null.
    return pos ? GetPoint(pos) : nullptr;
}
