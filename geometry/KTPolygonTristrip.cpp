// Triangle strips of a clip result: the result's contours are cut into trapezoids band by band (the
// bands lie between consecutive vertex heights, so no vertex lies inside one and, the contours not
// crossing, the edges in a band keep their order), and a trapezoid whose bottom side is the top side
// of a strip's last trapezoid continues that strip. Where both sides go on along the same edges the
// last trapezoid is only stretched, so a strip gains vertices only where one of its sides turns.

#include "geometry/KTPolygonClip.h"

#include <algorithm>
#include <vector>

namespace {

struct StripEdge {
    double xlo, ylo, xhi, yhi;

    // Exact at the ends, so that the trapezoids of neighbouring bands share their corners bit for bit.
    double XAt(double y) const {
        if (y == ylo)
            return xlo;
        if (y == yhi)
            return xhi;
        return xlo + (xhi - xlo) * (y - ylo) / (yhi - ylo);
    }
};

struct ActiveEdge {
    const StripEdge* edge;
    double xb, xt, xm;
};

void CollectEdges(const KTClipPolygon& polygon, std::vector<StripEdge>& edges, std::vector<double>& heights) {
    for (int32_t c = 0; c < polygon.numContours; ++c) {
        const KTClipContour& contour = polygon.contours[c];
        const int32_t n = contour.numVertices;
        for (int32_t i = 0; i < n; ++i) {
            const KTClipVertex& a = contour.vertices[i];
            const KTClipVertex& b = contour.vertices[(i + 1) % n];
            heights.push_back(a.y);
            if (a.y == b.y)
                continue;
            edges.push_back(a.y < b.y ? StripEdge{a.x, a.y, b.x, b.y} : StripEdge{b.x, b.y, a.x, a.y});
        }
    }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    std::sort(edges.begin(), edges.end(),
              [](const StripEdge& a, const StripEdge& b) { return a.ylo < b.ylo; });
}

// The last trapezoid of a strip that may go on: its top side.
struct OpenStrip {
    double left, right;
    size_t strip;
    const StripEdge* leftEdge;
    const StripEdge* rightEdge;
};

void StripsOfPolygon(const KTClipPolygon& polygon, KTClipTristrip* result) {
    std::vector<StripEdge> edges;
    std::vector<double> heights;
    CollectEdges(polygon, edges, heights);

    std::vector<std::vector<KTClipVertex>> strips;
    std::vector<OpenStrip> open, tops;
    // The edges crossing the band, kept in x order: they do not cross inside a band, so a new edge is
    // only placed among them and the order holds from band to band.
    std::vector<ActiveEdge> active;
    size_t next = 0;
    for (size_t k = 0; k + 1 < heights.size(); ++k) {
        const double y0 = heights[k], y1 = heights[k + 1], ym = 0.5 * (y0 + y1);
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [y0](const ActiveEdge& a) { return a.edge->yhi <= y0; }),
                     active.end());
        for (ActiveEdge& a : active) {
            a.xb = a.edge->XAt(y0);
            a.xt = a.edge->XAt(y1);
            a.xm = a.edge->XAt(ym);
        }
        auto before = [](const ActiveEdge& a, const ActiveEdge& b) {
            return a.xm < b.xm || (a.xm == b.xm && a.xb < b.xb);
        };
        for (; next < edges.size() && edges[next].ylo <= y0; ++next) {
            const StripEdge& e = edges[next];
            const ActiveEdge added{&e, e.XAt(y0), e.XAt(y1), e.XAt(ym)};
            active.insert(std::upper_bound(active.begin(), active.end(), added, before), added);
        }
        // Even-odd: the area lies between the first and second edge, the third and fourth, and so on.
        // The trapezoids and the open strips are both in x order, so one walk matches them.
        tops.clear();
        size_t below = 0;
        for (size_t i = 0; i + 1 < active.size(); i += 2) {
            const ActiveEdge& left = active[i];
            const ActiveEdge& right = active[i + 1];
            while (below < open.size() && (open[below].left < left.xb ||
                                           (open[below].left == left.xb && open[below].right < right.xb)))
                ++below;
            size_t strip;
            if (below < open.size() && open[below].left == left.xb && open[below].right == right.xb) {
                const OpenStrip& on = open[below++];
                strip = on.strip;
                std::vector<KTClipVertex>& chain = strips[strip];
                // Between the same two edges the trapezoid only grows: its top moves up.
                if (on.leftEdge == left.edge && on.rightEdge == right.edge)
                    chain.resize(chain.size() - 2);
            } else {
                strip = strips.size();
                strips.push_back({{left.xb, y0}, {right.xb, y0}});
            }
            strips[strip].push_back({left.xt, y1});
            strips[strip].push_back({right.xt, y1});
            tops.push_back({left.xt, right.xt, strip, left.edge, right.edge});
        }
        open.swap(tops);
    }

    result->numStrips = 0;
    result->strips = nullptr;
    if (strips.empty())
        return;
    result->strips = new KTClipContour[strips.size()];
    for (const std::vector<KTClipVertex>& strip : strips) {
        KTClipContour& out = result->strips[result->numStrips++];
        out.numVertices = int32_t(strip.size());
        out.vertices = new KTClipVertex[strip.size()];
        out.tags = nullptr;
        std::copy(strip.begin(), strip.end(), out.vertices);
    }
}

} // namespace

void KTTristripClip(KTClipOperation op, const KTClipPolygon* subject, const KTClipPolygon* clip,
                    KTClipTristrip* result) {
    KTClipPolygon area{};
    KTPolygonClip(op, subject, clip, &area);
    StripsOfPolygon(area, result);
    KTFreePolygonContours(&area);
}

void KTPolygonToTristrip(const KTClipPolygon* polygon, KTClipTristrip* result) {
    const KTClipPolygon empty{};
    KTTristripClip(KTClipDifference, polygon, &empty, result);
}
