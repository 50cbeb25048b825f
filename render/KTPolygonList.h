#pragma once
// A list of polygons the engine works through (active polygons of a row, polygons sharing an edge,
// the queue of a region flood). It does not own its polygons.

#include <cstdint>
#include <vector>

#include "foundation/KTPtrList.h"

class KTCellStack;
class KTPolygon;
class KTScanEdge;
struct KTRowRange;
struct KTScanCursor;
struct KTTraceSpan;

class KTPolygonList : public KTPtrList {
public:
    explicit KTPolygonList(int blockSize = 3) : KTPtrList(blockSize) {}

    KTPolygon* PolygonAt(KTPosition pos) const { return static_cast<KTPolygon*>(GetAt(pos)); }
    // The node holding the polygon, appended when absent.
    KTPosition FindOrAdd(KTPolygon* polygon) {
        KTPosition pos = Find(polygon);
        return pos ? pos : AddTail(polygon);
    }
    // Steps every polygon to the row (dropping those past their last row) and writes the spans of
    // those covering it into rows that start at cell 1; true when any span was written.
    bool ScanRow(int row, KTPolygon** owner, int32_t* region, uint32_t* depth, int cells, bool mode,
                 KTRowRange* ownerRange = nullptr);
    // ScanRow (not banded) giving the spans, in scan order, instead of writing them.
    bool ScanRowSpans(int row, int cells, std::vector<KTTraceSpan>& spans, KTRowRange& range);
    // The same scan on cursors (KTScanCursor) in place of the polygons' scan states: the list's polygons'
    // cursors appended, then a row of ScanRowSpans on cursors (those past their last row dropped), or
    // of the stepping alone. Marks are the cursors' own, one per scan edge.
    void AddCursors(std::vector<KTScanCursor>& cursors) const;
    static bool ScanCursorRow(std::vector<KTScanCursor>& cursors, int32_t* marks, int row, int cells,
                              std::vector<KTTraceSpan>& spans, KTRowRange& range);
    static void StepCursorRow(std::vector<KTScanCursor>& cursors, int32_t* marks, int row);
    // Seeds each cell's stack with its opaque owner, then adds the polygons' translucent spans.
    bool ScanStackRow(int row, KTCellStack* stacks, KTPolygon** owner, int32_t* region, uint32_t* depth,
                      int cells);
    // On the polygons sharing the edge: whether it must be outlined (a crease, a material change, a
    // neighbour not smooth across it).
    bool IsCreaseEdge(const KTScanEdge& edge, double limit) const;
    // Becomes a copy of other (nothing for itself).
    void CopyFrom(const KTPolygonList& other) {
        if (&other == this)
            return;
        RemoveAll();
        AddTail(other);
    }
};
