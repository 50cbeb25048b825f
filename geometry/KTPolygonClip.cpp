/*
 * Combines two polygons by sweeping a horizontal line upward over their edges, and also builds,
 * copies, measures, reads and writes such polygons. KTPolygonClip picks the contours that matter,
 * BuildTable cuts them into rising chains of edges, Sweep follows those chains from one vertex
 * height to the next while collecting output contours, and BuildResult copies these into arrays
 * owned by the result. During a sweep the edges, output contours and vertices refer to each other
 * by address, so their containers must not move them. Polygon arrays come from new[] and are
 * released by KTFreePolygonContours, so arrays put into a polygon by other means must be allocated
 * the same way.
 */
#include "geometry/KTPolygonClip.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

constexpr int kClip = 0; // edge type of the clip operand
constexpr int kSubj = 1; // edge type of the subject operand
// Index of an edge's state in the beam above the current scanline and in the beam below it.
// PrepareNextBeam turns the first into the second when the sweep moves up.
constexpr int kAbove = 0;
constexpr int kBelow = 1;
// Role of an edge among coincident edges. The head is the rightmost of the run and carries the
// combined flags; the tails lie directly left of it with their above flags cleared.
constexpr int kSingle = 0;
constexpr int kBundleHead = 1;
constexpr int kBundleTail = 2;
constexpr int kNH = 0; // no horizontal
constexpr int kBH = 1; // bottom horizontal
constexpr int kTH = 2; // top horizontal
// Edges whose bottoms lie this close are coincident when they run in the same direction. Their
// slopes must agree to rounding: edges that meet at a shared vertex and part at a small angle are
// not coincident, and joining them would drop the sliver between them.
constexpr double kBundleTolerance = 0.001;
constexpr double kSlopeTolerance = 1e-9;

// Horizontal-state transitions, indexed by the state and (exists - 1) * 2 + parity.
constexpr int kNextHState[3][6] = {
    {kBH, kTH, kTH, kBH, kNH, kNH},
    {kNH, kNH, kNH, kNH, kTH, kTH},
    {kNH, kNH, kNH, kNH, kBH, kBH},
};

// A node of a contour's singly linked vertex list. The tag is taken from an input edge, or is 0
// where a crossing closes a contour.
struct KTOutputVertex {
    double x;
    double y;
    int32_t tag;
    KTOutputVertex* next;
};

// An output contour under construction, with left and right as the first and last node of its
// vertex list. After a merge active is 0 and proxy names the contour that now holds the vertices,
// so edges still pointing here reach the right list through proxy. BuildResult later reuses active
// for the vertex count.
struct KTOutputContour {
    int active;
    int hole;
    KTOutputVertex* left;
    KTOutputVertex* right;
    KTOutputContour* next;
    KTOutputContour* proxy;
};

// A non-horizontal input edge, directed upward from bot to top. prev and next link the active
// edges from left to right, pred and succ link the edges of one rising chain, and nextBound links
// chains that start at the same height. xb and xt are the x positions at the bottom and top of the
// current beam, and dx is the change of x per unit of y.
struct KTClipEdge {
    KTClipVertex bot;
    KTClipVertex top;
    double xb;
    double xt;
    double dx;
    int type;
    int bundle[2][2]; // [above/below][clip/subject]
    int bside[2];     // [clip/subject]: 0 left, 1 right
    int bstate[2];    // [above/below]
    // The output contour this edge is adding to above and below the scanline, or null while the
    // edge is not on the border of the result.
    KTOutputContour* outp[2];
    KTClipEdge* prev;
    KTClipEdge* next;
    KTClipEdge* pred;
    KTClipEdge* succ;
    KTClipEdge* nextBound;
    int32_t tag;
};

// All chains that start at one height, linked through nextBound by ascending x and then by
// ascending dx.
struct KTLocalMinimum {
    double y;
    KTClipEdge* firstBound;
};

struct KTIntersection {
    KTClipEdge* e0;
    KTClipEdge* e1;
    double x;
    double y; // relative to the bottom of the scanbeam
};

// An edge in the temporary list that FindIntersections keeps ordered by xt. The list starts at the
// edge furthest right at the top of the beam, and prev leads to the left.
struct KTSortedEdge {
    KTClipEdge* edge;
    double xb;
    double xt;
    double dx;
    KTSortedEdge* prev;
};

struct Box {
    double xmin, ymin, xmax, ymax;
};

// A contour without vertices yields an inverted box, with minimum above maximum, which
// BoxesOverlap then reports as overlapping nothing.
Box ContourBox(const KTClipContour& c) {
    Box b{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (int32_t i = 0; i < c.numVertices; ++i) {
        b.xmin = std::min(b.xmin, c.vertices[i].x);
        b.ymin = std::min(b.ymin, c.vertices[i].y);
        b.xmax = std::max(b.xmax, c.vertices[i].x);
        b.ymax = std::max(b.ymax, c.vertices[i].y);
    }
    return b;
}

// Boxes that merely touch count as overlapping, so contours sharing a border are still clipped
// against each other.
bool BoxesOverlap(const Box& a, const Box& b) {
    return !(a.xmax < b.xmin || a.xmin > b.xmax || a.ymax < b.ymin || a.ymin > b.ymax);
}

// All working state of one clip.
class Clipper {
public:
    explicit Clipper(KTClipOperation op) : op_(op) {}

    // Call once for each operand before Sweep. setAside needs one entry per contour of p; a
    // nonzero entry leaves that contour out.
    void BuildTable(const KTClipPolygon* p, int type, const std::vector<char>& setAside);
    bool Empty() const { return lmt_.empty(); }
    void Sweep();
    void BuildResult(KTClipPolygon* result);

private:
    struct KeptVertex {
        KTClipVertex v;
        int32_t tag;
    };

    void AddBound(KTClipEdge* first);
    void InsertIntoAet(KTClipEdge* e);
    void Bundle(double yb);
    void SweepBoundary(double yb);
    void RemoveFinishedEdges(double yb, bool last, double yt);
    void FindIntersections(double dy);
    void AddSortedEdge(KTSortedEdge** st, KTClipEdge* edge, double dy);
    void AddIntersection(KTClipEdge* e0, KTClipEdge* e1, double x, double y);
    void ProcessIntersections(double yb);
    void AddCrossingOutput(KTClipEdge* e0, KTClipEdge* e1, const KTIntersection& in, double yb);
    void SwapInAet(KTClipEdge* e0, KTClipEdge* e1);
    void PrepareNextBeam(double yt);

    KTOutputContour* Open(double x, double y, int32_t tag);
    KTOutputVertex* NewVertex(double x, double y, int32_t tag);
    void AddLeft(KTOutputContour* p, double x, double y, int32_t tag);
    void AddRight(KTOutputContour* p, double x, double y, int32_t tag);
    void MergeLeft(KTOutputContour* p, KTOutputContour* q);
    void MergeRight(KTOutputContour* p, KTOutputContour* q);
    void Redirect(KTOutputContour* from, KTOutputContour* to);

    void Quadrants(int pc, int ps, int a0c, int a0s, int a1c, int a1s, int b0c, int b0s, int b1c, int b1s,
                   int& q1, int& q2, int& q3, int& q4) const;

    KTClipOperation op_;
    // One array per operand, sized once and not resized afterwards, because edges and local minima
    // hold pointers into it.
    std::deque<std::vector<KTClipEdge>> edgeArrays_;
    std::vector<KTLocalMinimum> lmt_; // ascending y
    // The y of each kept vertex of both operands, unsorted and with duplicates until Sweep orders
    // it.
    std::vector<double> scanbeam_;
    KTClipEdge* aet_ = nullptr;
    std::vector<KTIntersection> intersections_;
    std::deque<KTSortedEdge> sortedEdges_;
    // Deques, because push_back leaves the addresses of existing nodes valid while edges and lists
    // point at them.
    std::deque<KTOutputVertex> outVertices_;
    std::deque<KTOutputContour> outContours_;
    KTOutputContour* outList_ = nullptr;
    int parity_[2] = {0, 0};
};

// Splits each contour at its local minima into two chains of rising edges, one walked forward and
// one backward through the vertices. Horizontal sides get no edge; the sweep rebuilds them from
// the edges that start or end at the same height.
void Clipper::BuildTable(const KTClipPolygon* p, int type, const std::vector<char>& setAside) {
    if (p == nullptr) {
        return;
    }
    // Kept vertices of every used contour, to size the operand's edge array.
    std::vector<std::vector<KeptVertex>> kept(static_cast<size_t>(std::max(p->numContours, 0)));
    size_t total = 0;
    for (int32_t c = 0; c < p->numContours; ++c) {
        if (setAside[static_cast<size_t>(c)]) {
            continue;
        }
        const KTClipContour& contour = p->contours[c];
        const int32_t n = contour.numVertices;
        for (int32_t i = 0; i < n; ++i) {
            const double y = contour.vertices[i].y;
            const double yp = contour.vertices[(i + n - 1) % n].y;
            const double yn = contour.vertices[(i + 1) % n].y;
            // A vertex inside a horizontal run adds nothing, as both neighbours share its y. In
            // (0,0), (4,0), (9,0), (9,5) the vertex (4,0) is dropped and the ends of the run stay.
            // A completely flat contour keeps no vertex at all.
            if (yp == y && yn == y) {
                continue;
            }
            kept[static_cast<size_t>(c)].push_back(
                {contour.vertices[i], contour.tags != nullptr ? contour.tags[i] : 0});
            scanbeam_.push_back(y);
        }
        total += kept[static_cast<size_t>(c)].size();
    }
    // Each non-horizontal side yields one edge, so one slot per kept vertex is enough. The array
    // has to reach full size now, since the chains store addresses of its elements.
    edgeArrays_.emplace_back(total);
    std::vector<KTClipEdge>& edges = edgeArrays_.back();
    size_t next = 0;

    // Fills count consecutive edges starting at vertex start, stepping forward (1) or backward
    // (-1) so that bot is below top in both cases, and files the chain under its minimum.
    auto makeBound = [&](const std::vector<KeptVertex>& v, int32_t start, int32_t count, int step) {
        const int32_t m = static_cast<int32_t>(v.size());
        KTClipEdge* first = &edges[next];
        for (int32_t k = 0; k < count; ++k) {
            KTClipEdge& e = edges[next + static_cast<size_t>(k)];
            // The second modulo brings negative positions back into range: with m = 4, start = 1,
            // step = -1 and k = 2 the position is -1, which becomes 3.
            const int32_t a = ((start + step * k) % m + m) % m;
            const int32_t b = ((start + step * (k + 1)) % m + m) % m;
            e = KTClipEdge{};
            e.bot = v[static_cast<size_t>(a)].v;
            e.top = v[static_cast<size_t>(b)].v;
            e.xb = e.bot.x;
            // The divisor is positive, because the callers count only sides whose y strictly
            // rises.
            e.dx = (e.top.x - e.bot.x) / (e.top.y - e.bot.y);
            e.type = type;
            e.tag = v[static_cast<size_t>(a)].tag;
            e.bside[kClip] = op_ == KTClipDifference ? 1 : 0;
            e.bside[kSubj] = 0;
            e.pred = k > 0 ? &edges[next + static_cast<size_t>(k) - 1] : nullptr;
            e.succ = k + 1 < count ? &edges[next + static_cast<size_t>(k) + 1] : nullptr;
            e.bstate[kBelow] = kSingle;
        }
        next += static_cast<size_t>(count);
        AddBound(first);
    };

    for (const std::vector<KeptVertex>& v : kept) {
        const int32_t m = static_cast<int32_t>(v.size());
        if (m < 2) {
            continue;
        }
        auto y = [&](int32_t i) { return v[static_cast<size_t>(((i % m) + m) % m)].v.y; };
        for (int32_t i = 0; i < m; ++i) {
            // One comparison allows equality so that a flat bottom is found once in each
            // direction. For (0,0), (4,0), (4,3), (0,3) the forward chain starts at vertex 1 and
            // the backward chain at vertex 0, leaving the bottom side without an edge.
            if (y(i - 1) >= y(i) && y(i + 1) > y(i)) { // forward local minimum
                int32_t count = 1;
                // Ends at the first side that does not rise. It cannot run round the contour
                // forever, since a closed ring has to come down again.
                while (y(i + count + 1) > y(i + count)) {
                    ++count;
                }
                makeBound(v, i, count, 1);
            }
        }
        for (int32_t i = 0; i < m; ++i) {
            if (y(i + 1) >= y(i) && y(i - 1) > y(i)) { // reverse local minimum
                int32_t count = 1;
                while (y(i - count - 1) > y(i - count)) {
                    ++count;
                }
                makeBound(v, i, count, -1);
            }
        }
    }
}

void Clipper::AddBound(KTClipEdge* first) {
    const double y = first->bot.y;
    // Exact comparison of y is enough here, because heights are copied from the vertices and not
    // computed.
    auto it = std::lower_bound(lmt_.begin(), lmt_.end(), y,
                               [](const KTLocalMinimum& lm, double v) { return lm.y < v; });
    if (it == lmt_.end() || it->y != y) {
        it = lmt_.insert(it, KTLocalMinimum{y, nullptr});
    }
    KTClipEdge** link = &it->firstBound;
    // Chains leaving one point are ordered by dx, which is their left-to-right order just above
    // that point. Full ties go behind those already listed.
    while (*link != nullptr &&
           !((*link)->bot.x > first->bot.x || ((*link)->bot.x == first->bot.x && (*link)->dx > first->dx))) {
        link = &(*link)->nextBound;
    }
    first->nextBound = *link;
    *link = first;
}

// Keeps the active list ordered by x on the scanline and then by dx. The parity counting in
// SweepBoundary depends on this order.
void Clipper::InsertIntoAet(KTClipEdge* e) {
    KTClipEdge* prev = nullptr;
    KTClipEdge* cur = aet_;
    while (cur != nullptr && !(cur->xb > e->xb || (cur->xb == e->xb && cur->dx > e->dx))) {
        prev = cur;
        cur = cur->next;
    }
    e->prev = prev;
    e->next = cur;
    if (cur != nullptr) {
        cur->prev = e;
    }
    if (prev != nullptr) {
        prev->next = e;
    } else {
        aet_ = e;
    }
}

// Sets the above flags for the beam starting at yb and joins coincident edges, so that a run of
// them acts as a single edge. Must run before SweepBoundary, which reads these flags.
void Clipper::Bundle(double yb) {
    for (KTClipEdge* e = aet_; e != nullptr; e = e->next) {
        // An edge that ends on this scanline does not exist above it.
        e->bundle[kAbove][e->type] = e->top.y != yb ? 1 : 0;
        e->bundle[kAbove][1 - e->type] = 0;
        e->bstate[kAbove] = kSingle;
    }
    if (aet_ == nullptr) {
        return;
    }
    KTClipEdge* ref = aet_;
    for (KTClipEdge* e = aet_->next; e != nullptr; e = e->next) {
        if (!e->bundle[kAbove][e->type]) {
            continue;
        }
        // The joined flags move to the right-hand edge. Two coincident edges of the same operand
        // cancel (1 ^ 1 = 0), while a clip and a subject edge leave both flags set on the head. As
        // ref then advances to e, longer runs collapse pairwise into their last edge.
        if (std::fabs(e->xb - ref->xb) <= kBundleTolerance &&
            std::fabs(e->dx - ref->dx) <= kSlopeTolerance * std::max(1.0, std::fabs(e->dx)) &&
            ref->top.y != yb) {
            e->bundle[kAbove][e->type] ^= ref->bundle[kAbove][e->type];
            e->bundle[kAbove][1 - e->type] = ref->bundle[kAbove][1 - e->type];
            e->bstate[kAbove] = kBundleHead;
            ref->bundle[kAbove][kClip] = 0;
            ref->bundle[kAbove][kSubj] = 0;
            ref->bstate[kAbove] = kBundleTail;
        }
        ref = e;
    }
}

// The four quadrant flags of a vertex or crossing: q1 from the base parities, q2 and q3 from the
// parities flipped by the first and second flag pairs, q4 by both.
void Clipper::Quadrants(int pc, int ps, int a0c, int a0s, int a1c, int a1s, int b0c, int b0s, int b1c,
                        int b1s, int& q1, int& q2, int& q3, int& q4) const {
    auto combine = [this](int c, int s) {
        switch (op_) {
        case KTClipXor:
            return (c ^ s) != 0 ? 1 : 0;
        case KTClipUnion:
            return (c || s) ? 1 : 0;
        // Covers intersection and difference alike. For a difference the clip parity starts at 1,
        // so the clip operand counts as inside wherever it is really outside, and intersecting
        // with that complement removes it.
        default:
            return (c && s) ? 1 : 0;
        }
    };
    q1 = combine(pc, ps);
    q2 = combine(pc ^ a0c, ps ^ a0s);
    q3 = combine(pc ^ a1c, ps ^ a1s);
    q4 = combine(pc ^ b0c ^ b1c, ps ^ b0s ^ b1s);
}

// Walks the scanline from left to right and adds its vertices to the output contours. parity_
// tells on which side of each operand the walk is in the beam above. It is not reset between
// scanlines, since closed contours cross a beam an even number of times and bring it back to its
// starting value.
void Clipper::SweepBoundary(double yb) {
    int horiz[2] = {kNH, kNH};
    // x of the last vertex emitted along the current horizontal, compared below so that edges
    // meeting at one point do not add it twice. cf is the contour whose horizontal side is being
    // followed, or null between such sides.
    double px = -DBL_MAX;
    KTOutputContour* cf = nullptr;
    for (KTClipEdge* e = aet_; e != nullptr; e = e->next) {
        int exists[2];
        // 1 means the edge exists only above the scanline, 2 only below, 3 on both sides. Bundle
        // tails and cancelled edges can end up with 0 for both operands and are skipped.
        exists[kClip] = e->bundle[kAbove][kClip] + (e->bundle[kBelow][kClip] << 1);
        exists[kSubj] = e->bundle[kAbove][kSubj] + (e->bundle[kBelow][kSubj] << 1);
        if (!exists[kClip] && !exists[kSubj]) {
            continue;
        }
        const int pc = parity_[kClip];
        const int ps = parity_[kSubj];
        // The parity before the edge is its side: 0 when the operand's interior begins at this
        // edge, 1 when it ends there.
        e->bside[kClip] = pc;
        e->bside[kSubj] = ps;
        const int hc = horiz[kClip] != kNH ? 1 : 0;
        const int hs = horiz[kSubj] != kNH ? 1 : 0;
        const int aC = e->bundle[kAbove][kClip];
        const int aS = e->bundle[kAbove][kSubj];
        const int bC = e->bundle[kBelow][kClip];
        const int bS = e->bundle[kBelow][kSubj];
        bool contributing;
        // An edge matters to a union where it lies outside the other operand, and to an
        // intersection or difference where it lies inside. A horizontal of the other operand
        // running at this point also counts, as does an edge shared by both operands with matching
        // sides.
        switch (op_) {
        case KTClipXor:
            contributing = true;
            break;
        case KTClipUnion:
            contributing = (exists[kClip] && (!ps || hs)) || (exists[kSubj] && (!pc || hc)) ||
                           (exists[kClip] && exists[kSubj] && pc == ps);
            break;
        default:
            contributing = (exists[kClip] && (ps || hs)) || (exists[kSubj] && (pc || hc)) ||
                           (exists[kClip] && exists[kSubj] && pc == ps);
            break;
        }
        int br, bl, tr, tl;
        // Regions around the point, with y upward: br is above left, bl above right, tr below left
        // and tl below right. The parities describe the beam above, so the horizontal state is
        // needed to get from there to the beam below.
        Quadrants(pc, ps, aC, aS, hc, hs, hc, hs, bC, bS, br, bl, tr, tl);
        // Flip only after the four regions are known, as they need the parity left of the edge.
        // The horizontal state that follows needs the new one.
        parity_[kClip] ^= aC;
        parity_[kSubj] ^= aS;
        for (int t = 0; t < 2; ++t) {
            if (exists[t]) {
                // A bottom side with both end edges starting here goes from kNH at index 1 to kTH,
                // then at index 0 back to kNH, so the horizontal is open exactly between the two
                // edges when the parity started at 0.
                horiz[t] = kNextHState[horiz[t]][((exists[t] - 1) << 1) + parity_[t]];
            }
        }
        if (!contributing) {
            continue;
        }
        const double xb = e->xb;
        const int32_t tag = e->tag;
        // Bits 1, 2, 4 and 8 stand for filled below left, below right, above left and above right.
        // A lone rectangle in a union gives 8 (open a contour) and 4 (end of the bottom side) on
        // its lower scanline, then 2 and 1 (start and end of the top side, which closes it) on its
        // upper one.
        switch (tr + (tl << 1) + (br << 2) + (bl << 3)) {
        case 1:
            if (xb != px) {
                AddLeft(cf, xb, yb, tag);
                px = xb;
            }
            MergeRight(cf, e->outp[kBelow]);
            cf = nullptr;
            break;
        case 2:
            AddLeft(e->outp[kBelow], xb, yb, tag);
            cf = e->outp[kBelow];
            px = xb;
            break;
        case 4:
            if (xb != px) {
                AddRight(cf, xb, yb, tag);
                px = xb;
            }
            e->outp[kAbove] = cf;
            cf = nullptr;
            break;
        case 5:
            // A right-hand border passes through. A vertex is added only where this edge begins,
            // that is at a bend of its chain; scanlines caused by other vertices leave no extra
            // points on the side.
            if (e->bot.y == yb) {
                AddRight(e->outp[kBelow], xb, yb, tag);
            }
            e->outp[kAbove] = e->outp[kBelow];
            px = xb;
            break;
        case 6:
            // Two filled regions touch diagonally at this point. The contour from below is
            // finished and a new one is started from the same point, so the two are not run
            // together.
            if (cf != nullptr) {
                if (xb != px) {
                    AddRight(cf, xb, yb, tag);
                    px = xb;
                }
                MergeLeft(cf, e->outp[kBelow]);
            }
            e->outp[kBelow] = nullptr;
            e->outp[kAbove] = Open(xb, yb, tag);
            cf = e->outp[kAbove];
            break;
        case 7:
        // Case 7 starts an empty region inside a filled one, case 8 a filled region inside an
        // empty one. Both open a contour; whether it is a hole is settled later by the merges.
        case 8:
            e->outp[kAbove] = Open(xb, yb, tag);
            px = xb;
            cf = e->outp[kAbove];
            break;
        case 9:
            if (cf != nullptr) {
                if (xb != px) {
                    AddLeft(cf, xb, yb, tag);
                    px = xb;
                }
                MergeRight(cf, e->outp[kBelow]);
            }
            e->outp[kBelow] = nullptr;
            e->outp[kAbove] = Open(xb, yb, tag);
            cf = e->outp[kAbove];
            break;
        case 10:
            // The left-hand counterpart of case 5, again adding a vertex only at the start of the
            // edge.
            if (e->bot.y == yb) {
                AddLeft(e->outp[kBelow], xb, yb, tag);
            }
            e->outp[kAbove] = e->outp[kBelow];
            px = xb;
            break;
        case 11:
            if (xb != px) {
                AddLeft(cf, xb, yb, tag);
                px = xb;
            }
            e->outp[kAbove] = cf;
            cf = nullptr;
            break;
        case 13:
            AddRight(e->outp[kBelow], xb, yb, tag);
            cf = e->outp[kBelow];
            e->outp[kBelow] = nullptr;
            px = xb;
            break;
        case 14:
            if (cf != nullptr) {
                if (xb != px) {
                    AddRight(cf, xb, yb, tag);
                    px = xb;
                }
                MergeLeft(cf, e->outp[kBelow]);
            }
            cf = nullptr;
            e->outp[kBelow] = nullptr;
            break;
        default:
            break;
        }
    }
}

// Takes out edges whose chain ends on this scanline and works out where the others meet the top of
// the beam. It follows SweepBoundary because the ending edges still have to close their contours
// there. Edges with a successor were already replaced by PrepareNextBeam.
void Clipper::RemoveFinishedEdges(double yb, bool last, double yt) {
    for (KTClipEdge* e = aet_; e != nullptr;) {
        KTClipEdge* next = e->next;
        if (e->top.y == yb) {
            KTClipEdge* prev = e->prev;
            if (prev != nullptr) {
                prev->next = next;
            } else {
                aet_ = next;
            }
            if (next != nullptr) {
                next->prev = prev;
            }
            if (e->bstate[kBelow] == kBundleHead && prev != nullptr && prev->bstate[kBelow] == kBundleTail) {
                prev->outp[kBelow] = e->outp[kBelow];
                prev->bstate[kBelow] = kSingle;
                if (prev->prev != nullptr && prev->prev->bstate[kBelow] == kBundleTail) {
                    prev->bstate[kBelow] = kBundleHead;
                }
            }
        } else if (!last) {
            // Uses the stored top.x when the edge ends at yt, so its position matches the bottom
            // of its successor without rounding error.
            e->xt = e->top.y == yt ? e->top.x : e->bot.x + e->dx * (yt - e->bot.y);
        }
        e = next;
    }
}

// Keeps crossings in ascending height. Equal heights stay in the order in which they were found.
void Clipper::AddIntersection(KTClipEdge* e0, KTClipEdge* e1, double x, double y) {
    auto it = std::upper_bound(intersections_.begin(), intersections_.end(), y,
                               [](double v, const KTIntersection& i) { return v < i.y; });
    intersections_.insert(it, KTIntersection{e0, e1, x, y});
}

// Inserts an edge into the list ordered by xt. Edges arrive in their order at the bottom of the
// beam, so each listed edge that has to be passed on the way is one that crosses the new edge
// inside the beam.
void Clipper::AddSortedEdge(KTSortedEdge** st, KTClipEdge* edge, double dy) {
    while (*st != nullptr) {
        KTSortedEdge* listed = *st;
        const double den = (listed->xt - listed->xb) - (edge->xt - edge->xb);
        // Edges that meet exactly at the top do not cross within this beam, and nearly parallel
        // ones would divide by a value close to zero.
        if (edge->xt >= listed->xt || edge->dx == listed->dx || std::fabs(den) <= DBL_EPSILON) {
            break;
        }
        // The share of the beam's height at which both edges have the same x. With edges going
        // from 0 to 10 and from 4 to 2 over dy = 6, den is 12, r is 1/3, and the crossing lies at
        // x = 3.33, y = 2.
        const double r = (edge->xb - listed->xb) / den;
        const double x = listed->xb + r * (listed->xt - listed->xb);
        AddIntersection(listed->edge, edge, x, r * dy);
        st = &listed->prev;
    }
    sortedEdges_.push_back(KTSortedEdge{edge, edge->xb, edge->xt, edge->dx, *st});
    *st = &sortedEdges_.back();
}

void Clipper::FindIntersections(double dy) {
    KTSortedEdge* st = nullptr;
    for (KTClipEdge* e = aet_; e != nullptr; e = e->next) {
        // Bundle tails stay out, as they travel with their head. A head whose flags cancelled
        // still takes part, because its place in the active list must change when it crosses
        // another edge.
        if (e->bstate[kAbove] == kBundleHead || e->bundle[kAbove][kClip] || e->bundle[kAbove][kSubj]) {
            AddSortedEdge(&st, e, dy);
        }
    }
    // The recorded crossings point to the clip edges themselves, so the temporary nodes can go
    // before those crossings are processed.
    sortedEdges_.clear();
}

void Clipper::SwapInAet(KTClipEdge* e0, KTClipEdge* e1) {
    // Each edge moves with the bundle tails immediately left of it when it heads a bundle: the run
    // from just after e0 up to e1 goes before the run that e0 ends.
    KTClipEdge* start0 = e0;
    // Extends the left run to the tails of e0. With tail T belonging to B, the list A, T, B
    // becomes T, B, A, so a bundle stays contiguous with its head on the right.
    if (e0->bstate[kAbove] == kBundleHead) {
        while (start0->prev != nullptr && start0->prev->bstate[kAbove] == kBundleTail) {
            start0 = start0->prev;
        }
    }
    // The first tail of e1, or e1 itself, provided the two runs are neighbours;
    // ProcessIntersections looks for such a pair before each swap.
    KTClipEdge* start1 = e0->next;
    if (start1 == nullptr) {
        return;
    }
    // Unlink the run start1 .. e1.
    e0->next = e1->next;
    if (e1->next != nullptr) {
        e1->next->prev = e0;
    }
    // Insert it before start0.
    start1->prev = start0->prev;
    if (start0->prev != nullptr) {
        start0->prev->next = start1;
    } else {
        aet_ = start1;
    }
    e1->next = start0;
    start0->prev = e1;
}

// Adds the vertex at which two active edges cross and reassigns their contours above it. Runs
// before the sides are flipped and the edges swapped, since it reads both as they are below the
// crossing.
void Clipper::AddCrossingOutput(KTClipEdge* e0, KTClipEdge* e1, const KTIntersection& in, double yb) {
    KTOutputContour* p = e0->outp[kAbove];
    KTOutputContour* q = e1->outp[kAbove];
    const double ix = in.x;
    const double iy = in.y + yb;
    int inside[2];
    for (int t = 0; t < 2; ++t) {
        // Whether the wedge between the two edges just below the crossing is inside operand t: e0
        // must have the interior on its right, or e1 on its left. If neither edge belongs to the
        // operand, the recorded sides of both decide.
        inside[t] = ((e0->bundle[kAbove][t] && !e0->bside[t]) || (e1->bundle[kAbove][t] && e1->bside[t]) ||
                     (!e0->bundle[kAbove][t] && !e1->bundle[kAbove][t] && e0->bside[t] && e1->bside[t]))
                        ? 1
                        : 0;
    }
    int tr, tl, br, bl;
    // Here tr is the wedge below the crossing, tl the one to the right, br the one to the left and
    // bl the one above. Passing e1 leads to the right wedge, passing e0 to the left, and passing
    // both to the top.
    Quadrants(inside[kClip], inside[kSubj], e1->bundle[kAbove][kClip], e1->bundle[kAbove][kSubj],
              e0->bundle[kAbove][kClip], e0->bundle[kAbove][kSubj], e1->bundle[kAbove][kClip],
              e1->bundle[kAbove][kSubj], e0->bundle[kAbove][kClip], e0->bundle[kAbove][kSubj], tr, tl, br,
              bl);
    switch (tr + (tl << 1) + (br << 2) + (bl << 3)) {
    case 1:
        if (p != nullptr && q != nullptr) {
            // Only the wedge below is filled, so its two borders meet and the contour closes. No
            // border continues from this vertex, and it gets tag 0 instead of an edge's tag.
            AddLeft(p, ix, iy, 0);
            MergeRight(p, q);
            e0->outp[kAbove] = nullptr;
            e1->outp[kAbove] = nullptr;
        }
        break;
    case 2:
        if (q != nullptr) {
            AddLeft(q, ix, iy, e0->tag);
            // The border of the right wedge changes from e1 to e0, because e0 is the right-hand
            // edge once they have crossed.
            e0->outp[kAbove] = q;
            e1->outp[kAbove] = nullptr;
        }
        break;
    case 4:
        if (p != nullptr) {
            AddRight(p, ix, iy, e1->tag);
            e1->outp[kAbove] = p;
            e0->outp[kAbove] = nullptr;
        }
        break;
    case 6:
        if (p != nullptr && q != nullptr) {
            AddRight(p, ix, iy, e0->tag);
            MergeLeft(p, q);
            // The left and right wedges are filled and meet only at this point. The hole below is
            // closed first, then a new contour starts for the empty wedge above.
            e0->outp[kAbove] = Open(ix, iy, e0->tag);
            e1->outp[kAbove] = e0->outp[kAbove];
        }
        break;
    case 7:
    case 8:
        // Both edges share the new contour, one extending its left end and the other its right.
        e0->outp[kAbove] = Open(ix, iy, e0->tag);
        e1->outp[kAbove] = e0->outp[kAbove];
        break;
    case 9:
        if (p != nullptr && q != nullptr) {
            AddLeft(p, ix, iy, e0->tag);
            MergeRight(p, q);
            e0->outp[kAbove] = Open(ix, iy, e0->tag);
            e1->outp[kAbove] = e0->outp[kAbove];
        }
        break;
    case 11:
        if (p != nullptr) {
            AddLeft(p, ix, iy, e1->tag);
            e1->outp[kAbove] = p;
            e0->outp[kAbove] = nullptr;
        }
        break;
    case 13:
        if (q != nullptr) {
            AddRight(q, ix, iy, e0->tag);
            e0->outp[kAbove] = q;
            e1->outp[kAbove] = nullptr;
        }
        break;
    case 14:
        if (p != nullptr && q != nullptr) {
            AddRight(p, ix, iy, 0);
            MergeLeft(p, q);
            e0->outp[kAbove] = nullptr;
            e1->outp[kAbove] = nullptr;
        }
        break;
    default:
        break;
    }
}

// Whether e1 follows e0 in the table, the bundle tails of e1 (which lie just left of it) aside.
bool Adjacent(const KTClipEdge* e0, const KTClipEdge* e1) {
    const KTClipEdge* e = e0->next;
    while (e != nullptr && e != e1 && e->bstate[kAbove] == kBundleTail) {
        e = e->next;
    }
    return e == e1;
}

void Clipper::ProcessIntersections(double yb) {
    // Crossings at (nearly) one point, such as three edges through one point, may be listed in an
    // order whose rounded heights swap edges that are not neighbours. Each crossing processed must
    // swap neighbours: when the next one listed does not, a later one that does is taken first.
    for (size_t i = 0; i < intersections_.size(); ++i) {
        if (!Adjacent(intersections_[i].e0, intersections_[i].e1)) {
            for (size_t j = i + 1; j < intersections_.size(); ++j) {
                if (Adjacent(intersections_[j].e0, intersections_[j].e1)) {
                    std::swap(intersections_[i], intersections_[j]);
                    break;
                }
            }
        }
        const KTIntersection& in = intersections_[i];
        KTClipEdge* e0 = in.e0;
        KTClipEdge* e1 = in.e1;
        // Only a crossing of two edges with above flags adds output, but every crossing changes
        // the order of the table.
        if ((e0->bundle[kAbove][kClip] || e0->bundle[kAbove][kSubj]) &&
            (e1->bundle[kAbove][kClip] || e1->bundle[kAbove][kSubj])) {
            AddCrossingOutput(e0, e1, in, yb);
        }
        for (int t = 0; t < 2; ++t) {
            // Each edge changes sides with respect to the operands of the other. When a clip edge
            // crosses a subject edge, the subject edge moves across the clip border and the clip
            // edge across the subject border, so one entry flips in each.
            if (e0->bundle[kAbove][t]) {
                e1->bside[t] = !e1->bside[t];
            }
            if (e1->bundle[kAbove][t]) {
                e0->bside[t] = !e0->bside[t];
            }
        }
        SwapInAet(e0, e1);
    }
    intersections_.clear();
}

// Moves the above state of each active edge to below, ready for the scanline at yt, and clears the
// contour above so that SweepBoundary assigns it anew.
void Clipper::PrepareNextBeam(double yt) {
    for (KTClipEdge* e = aet_; e != nullptr;) {
        KTClipEdge* next = e->next;
        KTClipEdge* succ = e->succ;
        // The successor inherits the list position, contour and bundle state, so the chain
        // continues without a break. An edge at the end of its chain stays listed, as the next
        // scanline must still close its contour.
        if (e->top.y == yt && succ != nullptr) {
            succ->outp[kBelow] = e->outp[kAbove];
            succ->bstate[kBelow] = e->bstate[kAbove];
            succ->bundle[kBelow][kClip] = e->bundle[kAbove][kClip];
            succ->bundle[kBelow][kSubj] = e->bundle[kAbove][kSubj];
            succ->prev = e->prev;
            succ->next = next;
            if (e->prev != nullptr) {
                e->prev->next = succ;
            } else {
                aet_ = succ;
            }
            if (next != nullptr) {
                next->prev = succ;
            }
            succ->outp[kAbove] = nullptr;
        } else {
            e->outp[kBelow] = e->outp[kAbove];
            e->bstate[kBelow] = e->bstate[kAbove];
            e->bundle[kBelow][kClip] = e->bundle[kAbove][kClip];
            e->bundle[kBelow][kSubj] = e->bundle[kAbove][kSubj];
            // A successor needs no such step, since its xb was set to its bottom vertex when the
            // table was built.
            e->xb = e->xt;
        }
        e->outp[kAbove] = nullptr;
        e = next;
    }
}

// Runs one pass for each distinct vertex height. Heights 0, 3, 3, 5 give the beams 0 to 3 and 3 to
// 5 plus a final pass at 5 that closes what is left. The steps build on each other: flags before
// output, output before removal, and removal before the crossings, which need the xt values it
// computes.
void Clipper::Sweep() {
    std::sort(scanbeam_.begin(), scanbeam_.end());
    scanbeam_.erase(std::unique(scanbeam_.begin(), scanbeam_.end()), scanbeam_.end());
    parity_[kClip] = op_ == KTClipDifference ? 1 : 0;
    parity_[kSubj] = 0;
    size_t lm = 0;
    for (size_t i = 0; i < scanbeam_.size(); ++i) {
        const double yb = scanbeam_[i];
        const bool last = i + 1 == scanbeam_.size();
        const double yt = last ? yb : scanbeam_[i + 1];
        // Minima are sorted by y and each of their heights is also in scanbeam_, so a single index
        // moving forward finds them all.
        if (lm < lmt_.size() && lmt_[lm].y == yb) {
            for (KTClipEdge* bound = lmt_[lm].firstBound; bound != nullptr; bound = bound->nextBound) {
                InsertIntoAet(bound);
            }
            ++lm;
        }
        Bundle(yb);
        SweepBoundary(yb);
        RemoveFinishedEdges(yb, last, yt);
        // There is no beam above the topmost scanline, so nothing remains to intersect or hand on.
        if (last) {
            break;
        }
        FindIntersections(yt - yb);
        ProcessIntersections(yb);
        PrepareNextBeam(yt);
    }
}

KTOutputVertex* Clipper::NewVertex(double x, double y, int32_t tag) {
    outVertices_.push_back(KTOutputVertex{x, y, tag, nullptr});
    return &outVertices_.back();
}

KTOutputContour* Clipper::Open(double x, double y, int32_t tag) {
    KTOutputVertex* v = NewVertex(x, y, tag);
    outContours_.push_back(KTOutputContour{1, 0, v, v, outList_, nullptr});
    KTOutputContour* c = &outContours_.back();
    // A contour is its own proxy until it is merged, so the adding and merging methods can go
    // through proxy in all cases.
    c->proxy = c;
    outList_ = c;
    return c;
}

// Adds a vertex in front of the first one. A null contour is ignored, and going through proxy puts
// the vertex in the right list even if p has been merged since the edge stored it.
void Clipper::AddLeft(KTOutputContour* p, double x, double y, int32_t tag) {
    if (p == nullptr) {
        return;
    }
    KTOutputVertex* v = NewVertex(x, y, tag);
    v->next = p->proxy->left;
    p->proxy->left = v;
}

void Clipper::AddRight(KTOutputContour* p, double x, double y, int32_t tag) {
    if (p == nullptr) {
        return;
    }
    KTOutputVertex* v = NewVertex(x, y, tag);
    p->proxy->right->next = v;
    p->proxy->right = v;
}

// Redirects from itself and all contours merged into it earlier. Proxies thus stay one step deep,
// and callers do not have to follow a chain. The cost is a walk over all contours for each merge.
void Clipper::Redirect(KTOutputContour* from, KTOutputContour* to) {
    for (KTOutputContour* c = outList_; c != nullptr; c = c->next) {
        if (c->proxy == from) {
            c->active = 0;
            c->proxy = to;
        }
    }
}

// Puts the vertices of p in front of those of q and marks the surviving contour as a hole. If both
// already share one list, the ring closes on itself: only the flag is set, and linking would
// create an endless list.
void Clipper::MergeLeft(KTOutputContour* p, KTOutputContour* q) {
    if (p == nullptr || q == nullptr) {
        return;
    }
    KTOutputContour* owner = q->proxy;
    owner->hole = 1;
    KTOutputContour* from = p->proxy;
    if (from == owner) {
        return;
    }
    from->right->next = owner->left;
    owner->left = from->left;
    Redirect(from, owner);
}

// Puts the vertices of p behind those of q and marks the surviving contour as not a hole. As in
// MergeLeft, a contour meeting itself gets only the flag.
void Clipper::MergeRight(KTOutputContour* p, KTOutputContour* q) {
    if (p == nullptr || q == nullptr) {
        return;
    }
    KTOutputContour* owner = q->proxy;
    owner->hole = 0;
    KTOutputContour* from = p->proxy;
    if (from == owner) {
        return;
    }
    owner->right->next = from->left;
    owner->right = from->right;
    Redirect(from, owner);
}

void Clipper::BuildResult(KTClipPolygon* result) {
    std::vector<KTOutputContour*> keep;
    for (KTOutputContour* c = outList_; c != nullptr; c = c->next) {
        // The vertices of a merged contour are already in the list of its proxy, so using it as
        // well would output them twice.
        if (!c->active) {
            continue;
        }
        int n = 0;
        for (KTOutputVertex* v = c->left; v != nullptr; v = v->next) {
            ++n;
        }
        // Fewer than three vertices enclose no area, so such contours are dropped.
        if (n > 2) {
            c->active = n;
            keep.push_back(c);
        }
    }
    result->numContours = static_cast<int32_t>(keep.size());
    result->holes = nullptr;
    result->contours = nullptr;
    if (keep.empty()) {
        return;
    }
    result->holes = new int32_t[keep.size()];
    result->contours = new KTClipContour[keep.size()];
    for (size_t i = 0; i < keep.size(); ++i) {
        KTOutputContour* c = keep[i];
        const int32_t n = c->active;
        result->holes[i] = c->proxy->hole;
        KTClipContour& out = result->contours[i];
        out.numVertices = n;
        out.vertices = new KTClipVertex[static_cast<size_t>(n)];
        out.tags = new int32_t[static_cast<size_t>(n)];
        // Fills from the back, so the vertices come out in the reverse of their list order, each
        // with its tag.
        int32_t k = n - 1;
        for (KTOutputVertex* v = c->left; v != nullptr; v = v->next, --k) {
            out.vertices[k] = KTClipVertex{v->x, v->y};
            out.tags[k] = v->tag;
        }
    }
}

bool HasContours(const KTClipPolygon* p) {
    return p != nullptr && p->numContours > 0;
}

// Makes a deep copy, so source and target can be freed separately. Missing tags become zeros, and
// a contour without vertices gets null arrays.
void CopyContour(const KTClipContour& from, KTClipContour& to) {
    to.numVertices = from.numVertices;
    to.vertices = nullptr;
    to.tags = nullptr;
    if (from.numVertices <= 0) {
        to.numVertices = 0;
        return;
    }
    const size_t n = static_cast<size_t>(from.numVertices);
    to.vertices = new KTClipVertex[n];
    to.tags = new int32_t[n];
    std::copy(from.vertices, from.vertices + n, to.vertices);
    if (from.tags != nullptr) {
        std::copy(from.tags, from.tags + n, to.tags);
    } else {
        std::fill(to.tags, to.tags + n, 0);
    }
}

} // namespace

void KTPolygonClip(KTClipOperation op, const KTClipPolygon* subject, const KTClipPolygon* clip,
                   KTClipPolygon* result) {
    // Earlier arrays of the result are overwritten and not released, so the caller frees them
    // first. The result must also be a different object from both operands, as it is emptied
    // before they are read.
    result->numContours = 0;
    result->holes = nullptr;
    result->contours = nullptr;
    const bool hasSubject = HasContours(subject);
    const bool hasClip = HasContours(clip);
    // With one operand empty, a union or exclusive-or still runs on the other, and a difference
    // without a clip still runs on the subject. The remaining combinations have an empty result.
    if ((!hasSubject && !hasClip) || (!hasSubject && (op == KTClipIntersection || op == KTClipDifference)) ||
        (!hasClip && op == KTClipIntersection)) {
        return;
    }
    std::vector<char> subjectAside(hasSubject ? static_cast<size_t>(subject->numContours) : 0, 0);
    std::vector<char> clipAside(hasClip ? static_cast<size_t>(clip->numContours) : 0, 0);
    // Contours whose boxes meet nothing in the other operand can be left out of the sweep. In a
    // difference this holds for clip contours only, since a subject contour far from the clip has
    // to survive whole. Union and exclusive-or need all contours.
    if ((op == KTClipIntersection || op == KTClipDifference) && hasSubject && hasClip) {
        std::vector<Box> sb(subjectAside.size());
        std::vector<Box> cb(clipAside.size());
        for (size_t s = 0; s < sb.size(); ++s) {
            sb[s] = ContourBox(subject->contours[s]);
        }
        for (size_t c = 0; c < cb.size(); ++c) {
            cb[c] = ContourBox(clip->contours[c]);
        }
        std::vector<char> subjectHit(sb.size(), 0);
        for (size_t c = 0; c < cb.size(); ++c) {
            bool any = false;
            for (size_t s = 0; s < sb.size(); ++s) {
                if (BoxesOverlap(sb[s], cb[c])) {
                    any = true;
                    subjectHit[s] = 1;
                }
            }
            clipAside[c] = any ? 0 : 1;
        }
        if (op == KTClipIntersection) {
            for (size_t s = 0; s < sb.size(); ++s) {
                subjectAside[s] = subjectHit[s] ? 0 : 1;
            }
        }
    }
    Clipper clipper(op);
    if (hasSubject) {
        clipper.BuildTable(subject, kSubj, subjectAside);
    }
    if (hasClip) {
        clipper.BuildTable(clip, kClip, clipAside);
    }
    // Happens when each contour was set aside or flat. The result is already empty at this point.
    if (clipper.Empty()) {
        return;
    }
    clipper.Sweep();
    clipper.BuildResult(result);
}

// The caller owns the polygon and releases it with KTDeletePolygon.
KTClipPolygon* KTNewPolygon() {
    return new KTClipPolygon{0, nullptr, nullptr, 0.0};
}

// Appends a deep copy of the contour. The existing contours are moved by copying their pointers,
// so just the two outer arrays are deleted, not the vertices. Both arrays are reallocated on each
// call, which makes adding many contours quadratic.
void KTAddContour(KTClipPolygon* polygon, const KTClipContour* contour, int32_t hole) {
    const size_t n = static_cast<size_t>(polygon->numContours);
    int32_t* holes = new int32_t[n + 1];
    KTClipContour* contours = new KTClipContour[n + 1];
    std::copy(polygon->holes, polygon->holes + n, holes);
    std::copy(polygon->contours, polygon->contours + n, contours);
    holes[n] = hole;
    CopyContour(*contour, contours[n]);
    delete[] polygon->holes;
    delete[] polygon->contours;
    polygon->holes = holes;
    polygon->contours = contours;
    polygon->numContours = static_cast<int32_t>(n + 1);
}

// Reads three doubles per point and uses the first two: point 2 comes from points[6] and
// points[7]. A negative count is treated as 0 and still adds an empty contour.
void KTAddPointContour(const double* points, int32_t numPoints, int32_t tag, KTClipPolygon* polygon) {
    const int32_t n = std::max(numPoints, 0);
    std::vector<KTClipVertex> vertices(static_cast<size_t>(n));
    std::vector<int32_t> tags(static_cast<size_t>(n), tag);
    for (int32_t i = 0; i < n; ++i) {
        vertices[static_cast<size_t>(i)] = KTClipVertex{points[3 * i], points[3 * i + 1]};
    }
    KTClipContour contour{n, vertices.data(), tags.data()};
    KTAddContour(polygon, &contour, 0);
}

KTClipPolygon* KTNewPointPolygon(const double* points, int32_t numPoints, int32_t tag) {
    KTClipPolygon* polygon = KTNewPolygon();
    KTAddPointContour(points, numPoints, tag, polygon);
    return polygon;
}

KTClipPolygon* KTCopyPolygon(const KTClipPolygon* polygon) {
    if (polygon == nullptr) {
        return nullptr;
    }
    KTClipPolygon* copy = KTNewPolygon();
    // The stored area is carried over as it is, not recomputed.
    copy->area = polygon->area;
    if (polygon->numContours <= 0) {
        return copy;
    }
    const size_t n = static_cast<size_t>(polygon->numContours);
    copy->numContours = polygon->numContours;
    copy->holes = new int32_t[n];
    copy->contours = new KTClipContour[n];
    std::copy(polygon->holes, polygon->holes + n, copy->holes);
    for (size_t i = 0; i < n; ++i) {
        CopyContour(polygon->contours[i], copy->contours[i]);
    }
    return copy;
}

// Empties the polygon but keeps the object and its stored area. Afterwards the polygon can be
// filled again, and a second call finds nothing to release.
void KTFreePolygonContours(KTClipPolygon* polygon) {
    if (polygon == nullptr) {
        return;
    }
    for (int32_t i = 0; i < polygon->numContours; ++i) {
        delete[] polygon->contours[i].vertices;
        delete[] polygon->contours[i].tags;
    }
    delete[] polygon->contours;
    delete[] polygon->holes;
    polygon->contours = nullptr;
    polygon->holes = nullptr;
    polygon->numContours = 0;
}

void KTDeletePolygon(KTClipPolygon* polygon) {
    KTFreePolygonContours(polygon);
    delete polygon;
}

// Releases the strips and their arrays; the tristrip object itself remains with the caller.
void KTFreeTristrip(KTClipTristrip* tristrip) {
    if (tristrip == nullptr) {
        return;
    }
    for (int32_t i = 0; i < tristrip->numStrips; ++i) {
        delete[] tristrip->strips[i].vertices;
        delete[] tristrip->strips[i].tags;
    }
    delete[] tristrip->strips;
    tristrip->strips = nullptr;
    tristrip->numStrips = 0;
}

// Replaces each run of vertices within 1e-10 of the run's first vertex by their average. Distances
// are measured from that first vertex, so a long row of tiny steps cannot drift into one point.
void KTMergeCloseVertices(KTClipPolygon* polygon) {
    for (int32_t c = 0; c < polygon->numContours; ++c) {
        KTClipContour& contour = polygon->contours[c];
        const int32_t n = contour.numVertices;
        if (n < 1) {
            continue;
        }
        KTClipVertex* v = contour.vertices;
        std::vector<KTClipVertex> kept;
        double sx = v[0].x;
        double sy = v[0].y;
        int count = 1;
        KTClipVertex anchor = v[0];
        // The extra step compares the last run with vertex 0. For (0,0), (5,0), (5,5), (0,0) the
        // final run matches the start and is not stored, leaving three vertices. If all vertices
        // coincide, no run is stored and the contour ends up empty.
        for (int32_t k = 1; k <= n; ++k) {
            const KTClipVertex p = v[k == n ? 0 : k];
            if (std::hypot(p.x - anchor.x, p.y - anchor.y) > 1e-10) {
                kept.push_back(KTClipVertex{sx / count, sy / count});
                anchor = p;
                sx = p.x;
                sy = p.y;
                count = 1;
            } else {
                sx += p.x;
                sy += p.y;
                ++count;
            }
        }
        // At most n runs are stored, so the result fits into the existing array.
        std::copy(kept.begin(), kept.end(), v);
        contour.numVertices = static_cast<int32_t>(kept.size());
    }
}

void KTSnapPolygonToGrid(KTClipPolygon* polygon) {
    for (int32_t c = 0; c < polygon->numContours; ++c) {
        KTClipContour& contour = polygon->contours[c];
        for (int32_t i = 0; i < contour.numVertices; ++i) {
            // Cuts toward zero to a multiple of 0.05: 1.29 becomes 25.8, then 25, then 1.25, and
            // -1.29 becomes -1.25.
            contour.vertices[i].x = std::trunc(contour.vertices[i].x * 20.0) / 20.0;
            contour.vertices[i].y = std::trunc(contour.vertices[i].y * 20.0) / 20.0;
        }
    }
}

// Returns the sum of the cross products, which is twice the signed area: positive for
// counterclockwise order with y upward, and 2 for the unit square. Fewer than three vertices give
// 0.
double KTContourArea(const KTClipVertex* vertices, int32_t numVertices) {
    if (vertices == nullptr || numVertices < 3) {
        return 0.0;
    }
    double sum = 0.0;
    const KTClipVertex* prev = &vertices[numVertices - 1];
    for (int32_t i = 0; i < numVertices; ++i) {
        sum += prev->x * vertices[i].y - prev->y * vertices[i].x;
        prev = &vertices[i];
    }
    return sum;
}

// Adds up the signed contour values and stores the sum in the polygon. The hole flags are not
// consulted, so a hole reduces the total only if it winds the opposite way to its outer contour.
double KTPolygonArea(KTClipPolygon* polygon) {
    if (polygon == nullptr) {
        return 0.0;
    }
    double area = 0.0;
    for (int32_t c = 0; c < polygon->numContours; ++c) {
        area += KTContourArea(polygon->contours[c].vertices, polygon->contours[c].numVertices);
    }
    polygon->area = area;
    return area;
}

namespace {

// Reads one field delimited by white space and consumes the character that ends it. Returns false
// at the end of the stream or when the field does not fit together with its terminator.
bool ReadToken(FILE* stream, char* buffer, size_t size) {
    int ch;
    do {
        ch = std::fgetc(stream);
    } while (ch != EOF && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'));
    if (ch == EOF) {
        return false;
    }
    size_t n = 0;
    while (ch != EOF && !(ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f')) {
        if (n + 1 >= size) {
            return false; // no field of the form is this long
        }
        buffer[n++] = static_cast<char>(ch);
        ch = std::fgetc(stream);
    }
    buffer[n] = '\0';
    return true;
}

bool ReadCount(FILE* stream, int32_t& value) {
    char buffer[64];
    if (!ReadToken(stream, buffer, sizeof buffer)) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(buffer, &end, 10);
    // The whole field must be a number, so 12x is refused, as are negative values and those above
    // the 32-bit range. value is written only on success.
    if (end == buffer || *end != '\0' || errno != 0 || v < 0 || v > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

bool ReadCoordinate(FILE* stream, double& value) {
    // Large enough for any finite double as KTWritePolygon prints it: a sign, 309 digits, the
    // point and 15 decimals make 326 characters.
    char buffer[512];
    if (!ReadToken(stream, buffer, sizeof buffer)) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(buffer, &end);
    // strtod also accepts infinities and NaN and overflows to infinity, all of which would upset
    // the comparisons in the sweep.
    return end != buffer && *end == '\0' && std::isfinite(value);
}

} // namespace

// Overwrites the polygon's pointers without releasing them, so pass one that owns nothing.
// readHoles must match the way the data was written, because the hole field is otherwise taken for
// a coordinate. On failure the contours read so far are freed and the polygon is left empty.
bool KTReadPolygon(FILE* stream, bool readHoles, KTClipPolygon* polygon) {
    polygon->numContours = 0;
    polygon->holes = nullptr;
    polygon->contours = nullptr;
    int32_t numContours = 0;
    if (stream == nullptr || !ReadCount(stream, numContours)) {
        return false;
    }
    // Arrays grow with the data actually read, never by a count from the stream.
    std::vector<KTClipVertex> vertices;
    for (int32_t c = 0; c < numContours; ++c) {
        int32_t numVertices = 0;
        int32_t hole = 0;
        bool ok = ReadCount(stream, numVertices);
        if (ok && readHoles) {
            ok = ReadCount(stream, hole) && hole <= 1;
        }
        vertices.clear();
        for (int32_t i = 0; ok && i < numVertices; ++i) {
            KTClipVertex v{};
            ok = ReadCoordinate(stream, v.x) && ReadCoordinate(stream, v.y);
            if (ok) {
                vertices.push_back(v);
            }
        }
        if (!ok) {
            KTFreePolygonContours(polygon);
            return false;
        }
        std::vector<int32_t> tags(vertices.size(), 0);
        // Borrows the local arrays for the duration of the call; KTAddContour makes its own copy.
        KTClipContour contour{numVertices, vertices.data(), tags.data()};
        KTAddContour(polygon, &contour, hole);
    }
    return true;
}

// Writes the layout that KTReadPolygon expects when both get the same hole setting. Tags and the
// area are not written, so contours read back have tag 0.
bool KTWritePolygon(FILE* stream, bool writeHoles, const KTClipPolygon* polygon) {
    if (stream == nullptr || polygon == nullptr) {
        return false;
    }
    std::fprintf(stream, "%d\n", polygon->numContours);
    for (int32_t c = 0; c < polygon->numContours; ++c) {
        const KTClipContour& contour = polygon->contours[c];
        std::fprintf(stream, "%d\n", contour.numVertices);
        if (writeHoles) {
            std::fprintf(stream, "%d\n", polygon->holes[c]);
        }
        for (int32_t i = 0; i < contour.numVertices; ++i) {
            // The space in the format reserves a column for the sign. With 15 fixed decimals,
            // digits beyond that place are lost.
            std::fprintf(stream, "% .*lf % .*lf\n", 15, contour.vertices[i].x, 15, contour.vertices[i].y);
        }
    }
    // The stream's error flag is sticky, so an error from before this call also gives false.
    return std::ferror(stream) == 0;
}
