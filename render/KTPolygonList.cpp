/*
 * Advances the polygons active on a row and collects what they cover, as owner cells, spans or
 * per-cell stacks. The list walkers step each polygon's own scan state and drop it from the list
 * once it is past its last row, so rows must be visited in ascending order. The cursor functions
 * do the same on a vector filled by AddCursors and leave the list untouched. IsCreaseEdge instead
 * reads the list as the polygons meeting at one edge.
 */
#include "render/KTPolygonList.h"

#include <algorithm>

#include "render/KTCellStack.h"
#include "render/KTPolygon.h"
#include "render/KTScanEdge.h"
#include "render/KTTraceRunRow.h"

bool KTPolygonList::ScanRow(int row, KTPolygon** owner, int32_t* region, uint32_t* depth, int cells,
                            bool mode, KTRowRange* ownerRange) {
    bool any = false;
    for (KTPosition pos = GetHeadPosition(); pos;) {
        // GetNext moves pos on, so the current place is kept for RemoveAt and the walk can
        // continue after a removal.
        KTPosition at = pos;
        KTPolygon* p = static_cast<KTPolygon*>(GetNext(pos));
        bool banded = false;
        if (!p->StepToRow(row, mode, banded)) {
            RemoveAt(at);
            continue;
        }
        if (!p->m_scan.IsUncovered()) {
            p->m_scan.WriteSpan(owner, region, depth, cells, banded, ownerRange);
            any = true;
        }
    }
    return any;
}

bool KTPolygonList::ScanRowSpans(int row, int cells, std::vector<KTTraceSpan>& spans, KTRowRange& range) {
    bool any = false;
    spans.clear();
    kttrace::ReserveGrown(spans, size_t(GetCount()));
    KTTraceSpan span;
    for (KTPosition pos = GetHeadPosition(); pos;) {
        KTPosition at = pos;
        KTPolygon* p = static_cast<KTPolygon*>(GetNext(pos));
        bool banded = false;
        if (!p->StepToRow(row, false, banded)) {
            RemoveAt(at);
            continue;
        }
        if (!p->m_scan.IsUncovered()) {
            if (p->m_scan.SpanOf(cells, span, range))
                spans.push_back(span);
            // Set even when SpanOf yields nothing: the answer tells whether a polygon covered the
            // row, not whether a span was stored.
            any = true;
        }
    }
    return any;
}

// Cursors follow list order, and the later compaction keeps that order.
void KTPolygonList::AddCursors(std::vector<KTScanCursor>& cursors) const {
    for (KTPosition pos = GetHeadPosition(); pos;)
        cursors.push_back(KTScanCursor::Of(*static_cast<KTPolygon*>(GetNext(pos))));
}

bool KTPolygonList::ScanCursorRow(std::vector<KTScanCursor>& cursors, int32_t* marks, int row, int cells,
                                  std::vector<KTTraceSpan>& spans, KTRowRange& range) {
    bool any = false;
    spans.clear();
    // At most one span a cursor: grown once, not span by span.
    kttrace::ReserveGrown(spans, cursors.size());
    KTTraceSpan span;
    size_t k = 0;
    // Compacts in place, reading at j and writing at k. For last rows 3, 5, 4 and row 4 the first
    // cursor is dropped and the others move to places 0 and 1.
    for (size_t j = 0; j < cursors.size(); ++j) {
        if (row > cursors[j].lastRow)
            continue;
        if (k != j)
            cursors[k] = cursors[j];
        KTScanCursor& c = cursors[k++];
        // Step has to come before Covers, which asks about the row just stepped to. A cursor
        // failing either test stays in the vector for later rows.
        if (!c.Step(row, marks) || !c.Covers(row))
            continue;
        any = true;
        if (c.SpanOf(row, cells, span, range))
            spans.push_back(span);
    }
    cursors.resize(k);
    return any;
}

// Moves the cursors over a row without collecting spans, dropping finished ones just as
// ScanCursorRow does.
void KTPolygonList::StepCursorRow(std::vector<KTScanCursor>& cursors, int32_t* marks, int row) {
    size_t k = 0;
    for (size_t j = 0; j < cursors.size(); ++j) {
        if (row > cursors[j].lastRow)
            continue;
        if (k != j)
            cursors[k] = cursors[j];
        cursors[k++].Step(row, marks);
    }
    cursors.resize(k);
}

bool KTPolygonList::ScanStackRow(int row, KTCellStack* stacks, KTPolygon** owner, int32_t* region,
                                 uint32_t* depth, int cells) {
    // Each stack starts with the cell's existing owner, if it has one, so the polygons written
    // below are stacked against it. Ids are index + 1.
    for (int c = 0; c < cells; ++c) {
        stacks[c].Clear();
        if (!owner[c])
            continue;
        KTCellStackEntry seed;
        seed.colour = 0;
        seed.depth = depth[c];
        seed.region = seed.polygon = owner[c]->m_index + 1;
        stacks[c].InsertByDepth(seed);
        // Two entries past the cells hold the lowest and highest touched cell, counted from 1, so
        // region needs at least cells + 3 entries. They are only widened here and must be
        // initialised by the caller.
        region[cells + 1] = std::min(region[cells + 1], c + 1);
        region[cells + 2] = std::max(region[cells + 2], c + 1);
    }
    bool any = false;
    for (KTPosition pos = GetHeadPosition(); pos;) {
        KTPosition at = pos;
        KTPolygon* p = static_cast<KTPolygon*>(GetNext(pos));
        bool banded = false;
        if (!p->StepToRow(row, false, banded)) {
            RemoveAt(at);
            continue;
        }
        if (!p->m_scan.IsUncovered()) {
            p->m_scan.WriteTranslucentSpan(stacks, region, depth, cells);
            any = true;
        }
    }
    return any;
}

// Compares the first polygon with each of the others, not every pair. An empty list counts as a
// crease, while a lone polygon that holds the edge does not.
bool KTPolygonList::IsCreaseEdge(const KTScanEdge& edge, double limit) const {
    KTPosition pos = GetHeadPosition();
    if (!pos)
        return true;
    const KTPolygon* p = PolygonAt(pos);
    GetNext(pos);
    auto edgeIndex = [&](const KTPolygon* q) {
        // The edge array is absent until the edges have been built.
        if (q->m_ring.GetCount() == 0 || !q->m_edges)
            return -1;
        for (int i = 0; i < q->m_ring.GetCount() && i < 3; ++i) {
            if (q->m_edges[size_t(i)] == &edge)
                return i;
        }
        return -1;
    };
    const int pe = edgeIndex(p);
    if (pe < 0)
        return true;
    // Edge i joins ring positions i and i + 1, wrapping from 2 to 0.
    const CVector* pn[2] = {p->m_n[pe], p->m_n[(pe + 1) % 3]};
    while (pos) {
        const KTPolygon* q = static_cast<const KTPolygon*>(GetNext(pos));
        // With unit normals the limit is the cosine of an angle: 0.5 makes 60 degrees or more a
        // crease. A limit of practically 1 switches this test off.
        if (limit < 0.9999999999 && p->m_normal.Dot(q->m_normal) <= limit)
            return true;
        const int qe = edgeIndex(q);
        if (qe < 0 || q->m_material != p->m_material)
            return true;
        const CVector* qn[2] = {q->m_n[qe], q->m_n[(qe + 1) % 3]};
        bool shared = false;
        // Normals are matched by address, and one common end is enough. A polygon that fell back
        // to its own face normal shares none with its neighbours, so its edge is a crease.
        for (const CVector* a : qn)
            shared = shared || (a && (a == pn[0] || a == pn[1]));
        if (!shared)
            return true;
    }
    return false;
}
