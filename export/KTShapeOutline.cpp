/*
 * Turns a shape's edge records into point lists for a sink: loops around one fill style, and runs
 * along one line style. Both tracers drop edges with point indices out of range, then chain the
 * rest greedily by shared point index, so equal coordinates under different indices do not join.
 * TraceFills marks the shape's own edges as it goes, while TraceStrokes consumes copies. The
 * outline handed to the sink is cleared and reused for the next path, so a sink must take what it
 * needs during the call.
 */
#include "export/KTShapeOutline.h"

#include "movie/KTFillStyle.h"
#include "movie/KTRenderDefinition.h"

#include <algorithm>
#include <deque>
#include <list>

namespace {

struct Tracer {
    const KTRenderShapeDef& shape;

    // Must hold before AddPoint sees an edge, because that indexes the point array unchecked. A
    // negative m_control passes, since it names no point.
    bool Valid(const KTRenderEdge& e) const {
        const auto n = uint32_t(shape.m_points.GetSize());
        return e.m_start < n && e.m_end < n && (e.m_control < 0 || uint32_t(e.m_control) < n);
    }
    void AddPoint(KTOutline& out, uint32_t index, uint8_t kind) const {
        const KTIntPoint& p = shape.m_points.GetData()[index];
        out.Add(float(p.x / 20.0), float(p.y / 20.0), kind);
    }
    // The edge from its start (forward) or its end, without the move to its first point.
    void AddEdge(KTOutline& out, const KTRenderEdge& e, bool forward) const {
        // The control point comes first in both directions; only the end point depends on the way
        // the edge is travelled.
        if (e.IsCurved())
            AddPoint(out, uint32_t(e.m_control), KTOutline::kCurve);
        if (e.IsCurved())
            AddPoint(out, forward ? e.m_end : e.m_start, KTOutline::kCurve);
        else
            AddPoint(out, forward ? e.m_end : e.m_start, KTOutline::kLineTo);
    }
};

// The fills on the left and right of an edge as travelled.
void Sides(const KTRenderEdge& e, bool forward, int32_t& left, int32_t& right) {
    // m_fillStyle0 lies on the left going from start to end; going back swaps the sides.
    left = forward ? e.m_fillStyle0 : e.m_fillStyle1;
    right = forward ? e.m_fillStyle1 : e.m_fillStyle0;
}

// A kind belongs to the segment that arrives at its point, so reversing shifts the kinds by one
// against the points. Points a, b, c, d with kinds move, line, curve, curve become d, c, b, a with
// move, curve, curve, line.
void ReverseLoop(KTOutline& out, size_t from) {
    const size_t n = out.kinds.size() - from;
    if (n < 2)
        return;
    std::reverse(out.x.begin() + long(from), out.x.end());
    std::reverse(out.y.begin() + long(from), out.y.end());
    std::vector<uint8_t> kinds(out.kinds.begin() + long(from), out.kinds.end());
    out.kinds[from] = KTOutline::kMoveTo;
    for (size_t k = 1; k < n; ++k)
        out.kinds[from + k] = kinds[n - k];
}

} // namespace

void TraceFills(KTRenderShapeDef& shape, KTOutlineSink& sink) {
    const Tracer tracer{shape};
    std::vector<KTRenderEdge*> edges;
    for (KTRenderEdgeList::Node* n = shape.m_edges.GetHead(); n; n = n->m_next) {
        KTRenderEdge& e = n->m_edge;
        // Bit 1 marks the m_fillStyle0 side as traced, bit 2 the m_fillStyle1 side. An edge with
        // one fill on both sides bounds nothing, so it starts with both bits set.
        e.m_usedFlags = e.m_fillStyle0 == e.m_fillStyle1 ? 3 : 0;
        if (tracer.Valid(e))
            edges.push_back(&e);
    }
    KTOutline outline;
    const auto trace = [&](int32_t s) {
        const KTFillStyle* style = shape.m_fillStyles.GetStyle(s);
        std::list<KTRenderEdge*> remaining;
        for (KTRenderEdge* e : edges)
            if ((e->m_fillStyle0 == s) != (e->m_fillStyle1 == s))
                remaining.push_back(e);
        outline.Clear();
        while (!remaining.empty()) {
            KTRenderEdge* e = remaining.front();
            remaining.pop_front();
            const size_t loopStart = outline.kinds.size();
            tracer.AddPoint(outline, e->m_start, KTOutline::kMoveTo);
            tracer.AddEdge(outline, *e, true);
            e->m_direction = 1;
            bool reverse = false;
            // The finished loop keeps the style on its right. The first edge goes in forwards, so
            // when the style is on its left the whole loop is turned round once it is complete.
            if (e->m_fillStyle0 == s) {
                e->m_usedFlags |= 1;
                reverse = true;
            } else {
                e->m_usedFlags |= 2;
            }
            uint32_t current = e->m_end;
            KTRenderEdge* previous = e;
            for (;;) {
                int32_t pl, pr;
                Sides(*previous, previous->m_direction == 1, pl, pr);
                auto best = remaining.end();
                int bestScore = -1;
                for (auto it = remaining.begin(); it != remaining.end(); ++it) {
                    const KTRenderEdge& c = **it;
                    if (!c.Touches(current))
                        continue;
                    int32_t cl, cr;
                    Sides(c, c.m_start == current, cl, cr);
                    // Where several edges meet, one with the same fills on the same sides (score
                    // 2) wins at once. Otherwise the earliest of the best scores is taken, and
                    // even a score of 0 continues the loop.
                    const int score = (cl == pl) + (cr == pr);
                    if (score > bestScore) {
                        best = it, bestScore = score;
                        if (score == 2)
                            break;
                    }
                }
                if (best == remaining.end())
                    break;
                KTRenderEdge* next = *best;
                remaining.erase(best);
                const bool forward = next->m_start == current;
                next->m_direction = int16_t(forward ? 1 : -1);
                tracer.AddEdge(outline, *next, forward);
                current = forward ? next->m_end : next->m_start;
                next->m_usedFlags |= next->m_fillStyle0 == s ? 1 : 2;
                previous = next;
            }
            if (reverse)
                ReverseLoop(outline, loopStart);
        }
        // Tested only after the walk, so that a style number without a style still gets its edges
        // marked and is not traced again.
        if (style && outline.GetCount() > 2)
            sink.FillPath(outline, *style);
    };
    // Tracing a style marks its side on the edges it bounds, so later edges of that style skip the
    // call.
    for (KTRenderEdge* e : edges) {
        if (!(e->m_usedFlags & 1) && e->m_fillStyle0 >= 0)
            trace(e->m_fillStyle0);
        if (!(e->m_usedFlags & 2) && e->m_fillStyle1 >= 0)
            trace(e->m_fillStyle1);
    }
}

void TraceStrokes(KTRenderShapeDef& shape, KTOutlineSink& sink) {
    const Tracer tracer{shape};
    std::list<KTRenderEdge> work;
    for (KTRenderEdgeList::Node* n = shape.m_edges.GetHead(); n; n = n->m_next)
        if (tracer.Valid(n->m_edge))
            work.push_back(n->m_edge);
    KTOutline outline;
    while (!work.empty()) {
        const KTRenderEdge first = work.front();
        work.pop_front();
        if (first.m_lineStyle < 0)
            continue;
        const int32_t line = first.m_lineStyle;
        std::deque<KTRenderEdge> chain{first};
        const auto extend = [&](uint32_t point, bool atFront) {
            for (;;) {
                auto it = std::find_if(work.begin(), work.end(),
                                       [&](const KTRenderEdge& e) { return e.Touches(point); });
                // The first remaining edge at the point decides: if its line style differs, the
                // run ends here.
                if (it == work.end() || it->m_lineStyle != line)
                    return;
                const KTRenderEdge e = *it;
                work.erase(it);
                point = e.m_start == point ? e.m_end : e.m_start;
                if (atFront)
                    chain.push_front(e);
                else
                    chain.push_back(e);
            }
        };
        extend(first.m_start, true);
        extend(first.m_end, false);
        outline.Clear();
        uint32_t current;
        // The path starts at the end of the first edge that the second does not touch. With edges
        // 5 to 7 and 5 to 9 it starts at 7, and the first edge is drawn backwards.
        if (chain.size() == 1)
            current = chain[0].m_start;
        else
            current = chain[1].Touches(chain[0].m_start) ? chain[0].m_end : chain[0].m_start;
        tracer.AddPoint(outline, current, KTOutline::kMoveTo);
        for (const KTRenderEdge& e : chain) {
            const bool forward = e.m_start == current;
            tracer.AddEdge(outline, e, forward);
            current = forward ? e.m_end : e.m_start;
        }
        if (const KTLineStyle* style = shape.m_lineStyles.GetStyle(line))
            sink.StrokePath(outline, *style);
    }
}
