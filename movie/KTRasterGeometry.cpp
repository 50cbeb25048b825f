// Curve and stroke geometry: culling edges against the clip, splitting curves into monotone pieces that
// the scan steps well, and outlining strokes (two offset sides and round caps) as winding fill edges.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "foundation/FixedMath.h"
#include "movie/KTRasterizer.h"

namespace {

constexpr int64_t kOne = 65536;       // one sub-pixel in 16.16
constexpr int32_t kCapFactor = 27145; // tan 22.5° in 16.16

// Coordinates are 16.16 sub-pixels held in 64 bits, so that differences of 32-bit edge
// coordinates, and their products with a 16.16 factor, do not overflow.
struct P {
    int64_t x, y;
};
inline P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y};
}
inline P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y};
}
inline P Half(P a) {
    return {a.x >> 1, a.y >> 1};
}
inline P ScaleFixed(P a, int64_t f) {
    return {(a.x * f) >> 16, (a.y * f) >> 16};
}
inline bool operator==(P a, P b) {
    return a.x == b.x && a.y == b.y;
}

double Length(P a) {
    return std::hypot(double(a.x), double(a.y));
}

// The vector scaled to the given length; a zero vector stays zero.
P SetLength(P a, int64_t length) {
    double l = Length(a);
    if (l == 0)
        return {0, 0};
    double f = double(length) / l;
    return {int64_t(std::llround(double(a.x) * f)), int64_t(std::llround(double(a.y) * f))};
}

// Octagonal length approximation: |dx| + |dy| - min(|dx|, |dy|) / 2.
int64_t ArmLength(P a) {
    int64_t dx = std::llabs(a.x), dy = std::llabs(a.y);
    return dx + dy - std::min(dx, dy) / 2;
}

// de Casteljau split of (s, c, e) at t in 16.16.
void SplitCurve(P s, P c, P e, int64_t t, P& c1, P& m, P& c2) {
    c1 = s + ScaleFixed(c - s, t);
    c2 = c + ScaleFixed(e - c, t);
    m = c1 + ScaleFixed(c2 - c1, t);
}

// The two halves of an edge's curve split at m with controls c1 and c2; all else is the edge's own.
void SplitEdge(const KTRasterEdge& edge, P c1, P m, P c2, KTRasterEdge& a, KTRasterEdge& z) {
    a = edge;
    z = edge;
    a.m_controlX = FixedSaturate32(c1.x);
    a.m_controlY = FixedSaturate32(c1.y);
    // Both halves take the same saturated split point, so they meet exactly.
    a.m_endX = z.m_startX = FixedSaturate32(m.x);
    a.m_endY = z.m_startY = FixedSaturate32(m.y);
    z.m_controlX = FixedSaturate32(c2.x);
    z.m_controlY = FixedSaturate32(c2.y);
}

} // namespace

// ---- adding edges -------------------------------------------------------------------------------------

bool KTRasterizer::AddEdge(const KTRasterEdge& edge, const KTRasterLineStyle* line, bool split) {
    int32_t b = 0;
    // The width b counts sub-pixels, m_s of them to a pixel. A line is widened to at least one
    // pixel with m_thinLines and to half a pixel without: at m_s = 4, a width of 1 becomes 4 or 2.
    // No line or no width leaves b at 0, which means no stroke below.
    if (line && line->m_width > 0) {
        b = line->m_width;
        if (m_thinLines && b < m_s)
            b = m_s;
        else if (b < m_s / 2)
            b = m_s / 2;
    }
    int64_t halfB = int64_t(b) << 15;
    // The limits are widened by half the stroke and one sub-pixel. There is no left limit, because
    // an edge left of the clip still decides which stack a row starts with.
    int64_t top = (int64_t(m_clipY0) << 16) - halfB - kOne;
    int64_t bottom = (int64_t(m_clipY1) << 16) + halfB + kOne;
    int64_t right = (int64_t(m_clipX1) << 16) + halfB + kOne;

    P s{edge.m_startX, edge.m_startY}, c{edge.m_controlX, edge.m_controlY}, e{edge.m_endX, edge.m_endY};
    bool curved = edge.m_curved;
    if (curved) {
        // A curve strays from its chord by half the distance between the control point and the
        // chord's midpoint. The octagonal length is never shorter than the true one, so below two
        // sub-pixels the curve strays by less than one and is handled as a line.
        int64_t d = std::llabs(((s.x + e.x) >> 1) - c.x);
        int64_t f = std::llabs(((s.y + e.y) >> 1) - c.y);
        if (d + f - std::min(d, f) / 2 < 2 * kOne)
            curved = false;
    }

    if (curved) {
        // The curve stays inside the triangle of its three points, so it can be culled only when
        // all three lie beyond the same limit.
        if ((s.y < top && c.y < top && e.y < top) || (s.y > bottom && c.y > bottom && e.y > bottom) ||
            (s.x > right && c.x > right && e.x > right))
            return false;
        bool flat = s.y == c.y && c.y == e.y;
        if (flat && b == 0)
            return false;
        bool extremum = c.y < std::min(s.y, e.y) || c.y > std::max(s.y, e.y);
        // Splits the curve at t and adds the two joined halves.
        auto addHalves = [&](int64_t t, bool halvesSplit) {
            P c1, m, c2;
            SplitCurve(s, c, e, t, c1, m, c2);
            KTRasterEdge a, z;
            SplitEdge(edge, c1, m, c2, a, z);
            // The inner ends are closed by Stroke with a straight line instead of a round cap; the
            // outer ends keep the edge's own marks.
            a.m_endJoined = true;
            z.m_startJoined = true;
            // The first half must go first: Stroke leaves its closing line in m_openJoint for the
            // start of the second to match. Both calls run before the results are combined, since
            // a short-circuiting || would leave out the second half.
            bool r1 = AddEdge(a, line, halvesSplit);
            bool r2 = AddEdge(z, line, halvesSplit);
            return r1 || r2;
        };
        if (!split && extremum) {
            int64_t den = s.y - 2 * c.y + e.y;
            // The curve turns where its y derivative is zero. With y values 0, 30 and 20, den is
            // -40 and t is -30 / -40 = 0.75, or 0xC000.
            int64_t t = den ? ((s.y - c.y) << 16) / den : 0x8000;
            // Passing true keeps the halves from being split at an extremum again when rounding
            // leaves a control point slightly outside its piece.
            return addHalves(std::clamp<int64_t>(t, 1, kOne - 1), true);
        }
        P mid = Half(s + e);
        int64_t cc = std::max(std::llabs(mid.x - c.x), std::llabs(mid.y - c.y)) / 2;
        int64_t chord = std::max(std::llabs(e.x - s.x), std::llabs(e.y - s.y)) / 2;
        // Halve tall curves and strongly bent ones. From (0,0) over (40,0) to (40,40) in
        // sub-pixels, cc is 10 and chord 20, so it is split; each half then has cc 2.5 and is
        // kept. Halving quarters the bulge, so the recursion ends.
        if (std::llabs(e.y - s.y) > 512 * kOne || (cc >= 7 * kOne && chord < 8 * cc))
            return addHalves(0x8000, split);
        if (!flat && edge.m_fillA != edge.m_fillB) {
            KTRasterEdge fe = edge;
            fe.m_curved = true;
            fe.m_rule = 0;
            AddFillEdge(fe);
        }
        if (b > 0) {
            KTRasterEdge se = edge;
            se.m_curved = true;
            Stroke(se, b, line);
        }
        return !flat || b > 0;
    }

    if ((s.y < top && e.y < top) || (s.y > bottom && e.y > bottom) || (s.x > right && e.x > right))
        return false;
    KTRasterEdge le = edge;
    le.m_curved = false;
    // A horizontal line crosses no sub-row and bounds no fill, but its stroke still has caps or
    // closing lines with height.
    if (s.y == e.y) {
        if (b == 0)
            return false;
        Stroke(le, b, line);
        return true;
    }
    if (edge.m_fillA != edge.m_fillB) {
        le.m_rule = 0;
        AddFillEdge(le);
    }
    if (b > 0)
        Stroke(le, b, line);
    return true;
}

// Stores the edge running downwards, with m_direction telling which way it was drawn. Returns the
// stored edge, or null when it was dropped or stored as two pieces; straight lines are never
// split, so AddStrokeLine gets null only for a dropped one.
KTRasterEdge* KTRasterizer::AddFillEdge(KTRasterEdge edge) {
    edge.m_direction = 1;
    edge.m_joint = edge.m_cancelled = false; // set by the stroking, for the edges it stores
    if (edge.m_startY > edge.m_endY) {
        std::swap(edge.m_startX, edge.m_endX);
        std::swap(edge.m_startY, edge.m_endY);
        std::swap(edge.m_startJoined, edge.m_endJoined);
        edge.m_direction = -1;
    }
    if (edge.m_curved && (edge.m_controlY < edge.m_startY || edge.m_controlY > edge.m_endY)) {
        // A curve with a y extremum inside is scanned as two monotone pieces.
        P s{edge.m_startX, edge.m_startY}, c{edge.m_controlX, edge.m_controlY}, e{edge.m_endX, edge.m_endY};
        int64_t den = s.y - 2 * c.y + e.y;
        int64_t t = den ? ((s.y - c.y) << 16) / den : 0x8000;
        t = std::clamp<int64_t>(t, 0, kOne);
        P c1, m, c2;
        SplitCurve(s, c, e, t, c1, m, c2);
        int64_t lo = std::min(s.y, m.y), hi = std::max(s.y, m.y);
        // Rounding could leave a control point just outside its piece's y range; clamping makes
        // each piece pass the monotone test above, so the recursive calls do not split again.
        c1.y = std::clamp(c1.y, lo, hi);
        lo = std::min(e.y, m.y), hi = std::max(e.y, m.y);
        c2.y = std::clamp(c2.y, lo, hi);
        KTRasterEdge a, z;
        SplitEdge(edge, c1, m, c2, a, z);
        // Orientation is recomputed per piece, so restore the caller's orientation first.
        if (edge.m_direction < 0) {
            std::swap(a.m_startX, a.m_endX), std::swap(a.m_startY, a.m_endY);
            std::swap(z.m_startX, z.m_endX), std::swap(z.m_startY, z.m_endY);
        }
        AddFillEdge(a);
        AddFillEdge(z);
        return nullptr;
    }
    int64_t clipTop = int64_t(m_clipY0) << 16;
    int64_t clipBottom = int64_t(m_clipY1) << 16;
    if (edge.m_endY <= clipTop || edge.m_startY > clipBottom)
        return nullptr;
    int64_t clipRight = int64_t(m_clipX1 + 1) << 16;
    bool horizontal = edge.m_startY == edge.m_endY;
    if (edge.m_fillA == edge.m_fillB)
        return nullptr;
    // An edge wholly right of the clip changes no visible column. A curve with both ends there is
    // kept if its control point may pull it back inside.
    if (std::min(edge.m_startX, edge.m_endX) < clipRight) {
        if (horizontal && !(edge.m_curved && edge.m_controlY != edge.m_startY))
            return nullptr;
    } else if (!(edge.m_curved && edge.m_controlX < clipRight)) {
        return nullptr;
    }
    if (horizontal)
        return nullptr; // a monotone piece without height crosses no sub-row
    // Rounds up to the first row line at or below the start: y = 2.25 gives row 3, y = 2.0 gives
    // row 2.
    int64_t firstRow = (std::max<int64_t>(edge.m_startY, clipTop) + kOne - 1) >> 16;
    if (firstRow > m_clipY1 || firstRow < 0 || firstRow >= int64_t(m_buckets.size()))
        return nullptr;
    KTRasterEdgeList::Node* node = m_edges.AddTail(edge);
    KTRasterEdge* stored = &node->m_edge;
    stored->m_bucket = int32_t(firstRow);
    // The edge is pushed at the head of its row's list, which links the stored nodes themselves,
    // so they must stay in place.
    stored->m_nextInBucket = m_buckets[size_t(firstRow)];
    m_buckets[size_t(firstRow)] = stored;
    return stored;
}

void KTRasterizer::AddStrokeCurve(const KTRasterLineStyle* line, int64_t sx, int64_t sy, int64_t cx,
                                  int64_t cy, int64_t ex, int64_t ey) {
    // The line style faces null as the two fills, so AddFillEdge does not drop the edge for having
    // equal sides.
    KTRasterEdge e = KTRasterEdge::Curve(const_cast<KTRasterLineStyle*>(line), nullptr, FixedSaturate32(sx),
                                         FixedSaturate32(sy), FixedSaturate32(cx), FixedSaturate32(cy),
                                         FixedSaturate32(ex), FixedSaturate32(ey));
    e.m_rule = 3;
    AddFillEdge(e);
}

KTRasterEdge* KTRasterizer::AddStrokeLine(const KTRasterLineStyle* line, int64_t sx, int64_t sy, int64_t ex,
                                          int64_t ey) {
    KTRasterEdge e = KTRasterEdge::Line(const_cast<KTRasterLineStyle*>(line), nullptr, FixedSaturate32(sx),
                                        FixedSaturate32(sy), FixedSaturate32(ex), FixedSaturate32(ey));
    e.m_rule = 3;
    return AddFillEdge(e);
}

void KTRasterizer::Stroke(const KTRasterEdge& edge, int32_t width, const KTRasterLineStyle* line) {
    const int64_t half = int64_t(width) << 15;
    const bool curved = edge.m_curved;
    P s{edge.m_startX, edge.m_startY}, c{edge.m_controlX, edge.m_controlY}, e{edge.m_endX, edge.m_endY};
    // Where the control point coincides with an end, that arm has no direction and the chord
    // stands in as the tangent.
    P ds = curved && !(c == s) ? c - s : e - s;
    P de = curved && !(c == e) ? e - c : e - s;
    P ns = SetLength(P{-ds.y, ds.x}, half);
    P ne = SetLength(P{-de.y, de.x}, half);

    bool horizontal = s.y == e.y && (!curved || c.y == s.y);
    if (!horizontal) {
        if (!curved) {
            // The outline is one loop: down this side, across the end, back along the other side
            // and across the start. All parts must keep this sense for the winding to add up.
            P a = s - ns, z = e - ne;
            AddStrokeLine(line, a.x, a.y, z.x, z.y);
            a = e + ne, z = s + ns;
            AddStrokeLine(line, a.x, a.y, z.x, z.y);
        } else {
            double chord = Length(e - s);
            bool fromStart = ArmLength(c - s) > ArmLength(c - e);
            auto side = [&](P os, P oe) {
                // The longer arm is scaled by how much the offset chord grew or shrank: a chord of
                // 100 offset to 110 turns an arm of 40 into 44. A closed curve has no chord, so
                // its arm is kept as it is.
                double ratio = chord == 0 ? 1.0 : Length(oe - os) / chord;
                P arm = fromStart ? c - s : c - e;
                P base = fromStart ? os : oe;
                return P{base.x + int64_t(std::llround(double(arm.x) * ratio)),
                         base.y + int64_t(std::llround(double(arm.y) * ratio))};
            };
            P os = s - ns, oe = e - ne;
            P ctrl = side(os, oe);
            AddStrokeCurve(line, os.x, os.y, ctrl.x, ctrl.y, oe.x, oe.y);
            os = s + ns, oe = e + ne;
            ctrl = side(os, oe);
            AddStrokeCurve(line, oe.x, oe.y, ctrl.x, ctrl.y, os.x, os.y);
        }
    }

    // Round caps: half circles of four quadratic arcs on the octagon around the end point.
    auto cap = [&](P centre, P n0, P t) {
        // From centre + n0 around centre + t to centre - n0.
        P kt = ScaleFixed(t, kCapFactor), kn = ScaleFixed(n0, kCapFactor);
        P p0 = centre + n0, p4 = centre - n0, p2 = centre + t;
        // With radius 100 the controls lie 41.4 along the tangents, at (100, 41.4) and (41.4,
        // 100); their midpoint (70.7, 70.7) is again on the circle, so the arcs join smoothly.
        P c1 = p0 + kt, c2 = p2 + kn, c3 = p2 - kn, c4 = p4 + kt;
        P m1 = Half(c1 + c2), m3 = Half(c3 + c4);
        AddStrokeCurve(line, p0.x, p0.y, c1.x, c1.y, m1.x, m1.y);
        AddStrokeCurve(line, m1.x, m1.y, c2.x, c2.y, p2.x, p2.y);
        AddStrokeCurve(line, p2.x, p2.y, c3.x, c3.y, m3.x, m3.y);
        AddStrokeCurve(line, m3.x, m3.y, c4.x, c4.y, p4.x, p4.y);
    };
    if (edge.m_startJoined) {
        P a = s + ns, z = s - ns;
        // Where the piece before ended on the same line, or one crossing the same sample columns, the two
        // lines cancel.
        KTRasterEdge* across = AddStrokeLine(line, a.x, a.y, z.x, z.y);
        if (across)
            across->m_joint = true;
        // Taking the pointer out clears it, so each closing line is offered to one following start
        // only.
        KTRasterEdge* before = std::exchange(m_openJoint, nullptr);
        // The two lines run opposite ways, so their windings of +1 and -1 sum to zero and dropping
        // both changes nothing inside the stroke.
        if (across && before && !before->m_cancelled && before->m_fillA == across->m_fillA &&
            before->m_fillB == across->m_fillB && before->m_rule == 3 && across->m_rule == 3 &&
            before->m_direction == -across->m_direction &&
            ((before->m_startX == across->m_startX && before->m_startY == across->m_startY &&
              before->m_endX == across->m_endX && before->m_endY == across->m_endY) ||
             SameColumns(*before, *across)))
            before->m_cancelled = across->m_cancelled = true;
    } else {
        cap(s, ns, SetLength(curved && !(c == s) ? s - c : s - e, half));
    }
    if (edge.m_endJoined) {
        P a = e - ne, z = e + ne;
        m_openJoint = AddStrokeLine(line, a.x, a.y, z.x, z.y);
        if (m_openJoint)
            m_openJoint->m_joint = true;
    } else {
        // The normal is negated so that the cap runs from the end of the first side round to the
        // start of the second.
        cap(e, P{-ne.x, -ne.y}, SetLength(curved && !(c == e) ? e - c : e - s, half));
    }
}
