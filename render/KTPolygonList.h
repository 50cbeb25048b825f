#pragma once
// A list of polygons the engine works through (active polygons of a row, polygons sharing an edge,
// the queue of a region flood). It does not own its polygons.

#include "foundation/KTPtrList.h"

class KTPolygon;

class KTPolygonList : public KTPtrList {
public:
    explicit KTPolygonList(int blockSize = 3) : KTPtrList(blockSize) {}

    KTPolygon* PolygonAt(KTPosition pos) const { return static_cast<KTPolygon*>(GetAt(pos)); }
    // The node holding the polygon, appended when absent.
    KTPosition FindOrAdd(KTPolygon* polygon) {
        KTPosition pos = Find(polygon);
        return pos ? pos : AddTail(polygon);
    }
    // Becomes a copy of other (nothing for itself).
    void CopyFrom(const KTPolygonList& other) {
        if (&other == this)
            return;
        RemoveAll();
        AddTail(other);
    }
};
