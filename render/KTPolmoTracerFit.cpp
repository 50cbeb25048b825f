// KTPolmoTracer: fitting finished chains with lines and quadratic curves, cleaning up the segments
// and converting them into outline edge records, and stamping outline pens.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "foundation/KTException.h"
#include "foundation/KTMapDWordToPtr.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTVectorStyles.h"
#include "render/KTEdgeSegment.h"
#include "render/KTLineSegment.h"
#include "render/KTPolmo.h"
#include "render/KTPolmoTracer.h"
#include "render/KTPolygon.h"

namespace {

// Chain points nearer to a chord than this, in vertex units, count as lying on it. IsStraight and
// FitRange both use it, so they agree on what straight means.
constexpr double kOnLine = 2.0;
// A new farthest point must beat the old one by this much to replace it at once. A smaller gain is
// handled as a tie.
constexpr double kTieBand = 0.5;
constexpr double kPi = 3.14159265358979323846;

CVector PointOf(const KTTracePoint* p) {
    return CVector(VertexX(p->vertex), VertexY(p->vertex), 0);
}

KTTraceVertex VertexOf(const KTTracePoint* p) {
    return {p->vertex, p->leftDepth, p->rightDepth};
}

} // namespace

// ---------------------------------------------------------------- fitting

void KTPolmoTracer::FinishChain(KTTraceChain* c) {
    // The straight rule concerns region boundaries, so pen chains skip it and go to FitChain.
    // Either way the chain is back in the pool on return, and the caller must not use it again.
    if (!(m_mode & kTracingPens) && m_engine && m_engine->StraightRule(c->m_left.value, c->m_right.value)) {
        if (c->m_pointCount >= 2)
            FitStraight(c, c->m_head, c->m_tail);
        FreeChain(c);
        return;
    }
    FitChain(c);
}

// Decides by point count n against half the sampling factor. With a factor of 8 the limit is 4: a
// chain of 2 or 3 points becomes one line from head to tail, a longer one goes to FitRange. A
// longer chain with equal sides yields no segment unless it is forced. Without an engine the limit
// is 0 and the short case cannot occur.
void KTPolmoTracer::FitChain(KTTraceChain* c) {
    const int a = (m_engine ? m_engine->m_samplingFactor : 1) / 2;
    const int n = c->m_pointCount < 2 ? 0 : c->m_pointCount;
    if (n >= 2) {
        if ((c->m_left != c->m_right || c->m_forced) && n >= a)
            FitRange(c, c->m_head, c->m_tail);
        else if (n < a)
            LineSegment(c, c->m_head, c->m_tail);
    }
    FreeChain(c);
}

// Averages over the points from p up to but not including q, so that the vertex shared by two
// adjacent segments counts in just one of them. Depths 10 and 11 before q give 10, since the
// division truncates; p == q gives 0. The sums are 64-bit because a few 32-bit depths could
// overflow a 32-bit sum.
void KTPolmoTracer::AverageDepths(const KTTracePoint* p, const KTTracePoint* q, uint32_t& left,
                                  uint32_t& right) {
    uint64_t l = 0, r = 0, n = 0;
    for (const KTTracePoint* t = p; t && t != q; t = t->next, ++n) {
        l += t->leftDepth;
        r += t->rightDepth;
    }
    left = n ? uint32_t(l / n) : 0;
    right = n ? uint32_t(r / n) : 0;
}

// The sides, the forced mark and the stack pair come from the whole chain and are the same for its
// segments; the depths are averaged for this stretch alone.
void KTPolmoTracer::LineSegment(KTTraceChain* c, KTTracePoint* p, KTTracePoint* q) {
    KTTraceSegment s;
    s.kind = 1;
    s.forced = c->m_forced;
    s.left = c->m_left;
    s.right = c->m_right;
    s.stackPair = c->DominantPair();
    AverageDepths(p, q, s.leftDepth, s.rightDepth);
    s.start = VertexOf(p);
    s.end = VertexOf(q);
    AddSegment(s);
}

// Appends a line first and then turns it into a curve through the tail of the list. This needs the
// same choice of list as in AddSegment, and nothing may be appended in between.
void KTPolmoTracer::CurveSegment(KTTraceChain* c, KTTracePoint* p, KTTracePoint* q, const double control[2]) {
    LineSegment(c, p, q);
    KTTraceSegment* s = (m_mode & kTracingPens ? m_layer->pens : m_layer->boundaries).GetTail();
    s->kind = 0;
    // The control point is stored in 16 bits: the fraction is cut towards zero and the rest is
    // clamped, so -3.9 becomes -3 and 40000.7 becomes 32767.
    s->controlX = int16_t(std::clamp(std::trunc(control[0]), -32768.0, 32767.0));
    s->controlY = int16_t(std::clamp(std::trunc(control[1]), -32768.0, 32767.0));
}

void KTPolmoTracer::AddSegment(const KTTraceSegment& image) {
    KTTraceSegment* s = NewSegment();
    *s = image;
    // The copy has replaced the link of the pooled segment as well, so it is cleared before the
    // list takes the segment.
    s->next = nullptr;
    (m_mode & kTracingPens ? m_layer->pens : m_layer->boundaries).AddTail(s);
}

// Straight means that no point between p and q is kOnLine or more away from the chord: the first
// such point makes e nonzero, and it stays so. When the result is false, split is a point strictly
// between p and q, so callers that recurse on both halves get shorter stretches and come to an
// end.
bool KTPolmoTracer::IsStraight(KTTracePoint* p, KTTracePoint* q, KTTracePoint*& split) {
    split = p->next != q ? p->next : nullptr;
    const KTLineSegment chord(PointOf(p), PointOf(q));
    double e = 0;
    bool toggle = false;
    KTTracePoint* remembered = nullptr;
    for (KTTracePoint* n = p->next; n && n != q; n = n->next) {
        const double d = chord.SignedDistance(PointOf(n));
        if (std::fabs(d) < kOnLine)
            continue;
        if (!((d > 0 && d > e) || (d < 0 && d < e)))
            continue;
        // With e at 3, a point at 3.6 takes over at once. One at 3.2 is merely remembered, and a
        // further one at 3.4 then moves the split to the remembered point, while e stays 3.
        if (d >= e + kTieBand || d <= e - kTieBand) {
            e = d;
            split = n;
        } else if (!toggle) {
            remembered = n;
            toggle = true;
        } else {
            split = remembered;
            toggle = false;
        }
    }
    return e == 0;
}

// Splits recursively until each stretch is straight, and emits lines but no curves. The stretches
// share their split vertex, so the lines join without gaps.
void KTPolmoTracer::FitStraight(KTTraceChain* c, KTTracePoint* p, KTTracePoint* q) {
    if (p->vertex == q->vertex && p->next != q) {
        // A closed loop has no chord: it is split at the point farthest from its start first.
        KTTracePoint* far = p->next;
        // Starting below zero makes the first point count even if it lies on the start vertex. Of
        // equally far points the first is kept.
        double best = -1;
        for (KTTracePoint* n = p->next; n != q; n = n->next) {
            const double d = (PointOf(n) - PointOf(p)).Length();
            if (d > best) {
                best = d;
                far = n;
            }
        }
        FitStraight(c, p, far);
        FitStraight(c, far, q);
        return;
    }
    KTTracePoint* s = nullptr;
    if (IsStraight(p, q, s) || !s) {
        // Two neighbouring points on the same vertex would give a line without length, so nothing
        // is emitted.
        if (p->vertex != q->vertex)
            LineSegment(c, p, q);
        return;
    }
    FitStraight(c, p, s);
    FitStraight(c, s, q);
}

// Finds the point farthest from the chord on either side, then emits a line, a curve, or a line
// and a curve, or splits and recurses. The split point always lies between p and q, so the
// recursion ends at the latest when p and q are neighbours.
void KTPolmoTracer::FitRange(KTTraceChain* c, KTTracePoint* p, KTTracePoint* q) {
    if (p->next == q) {
        if (p->vertex != q->vertex)
            LineSegment(c, p, q);
        return;
    }
    const KTLineSegment chord(PointOf(p), PointOf(q));
    float pos = 0, neg = 0;
    KTTracePoint* posNode = p->next;
    KTTracePoint* negNode = p->next;
    KTTracePoint* remembered = nullptr;
    bool toggle = false, deviates = false, lastNegative = false;
    for (KTTracePoint* n = p->next; n != q; n = n->next) {
        const float d = chord.SignedDistance(PointOf(n));
        if (std::fabs(d) < kOnLine)
            continue;
        deviates = true;
        bool tie = false;
        if (d < 0) {
            lastNegative = true;
            if (d >= neg)
                continue;
            if (d <= neg - float(kTieBand)) {
                neg = d;
                negNode = n;
            } else {
                tie = true;
            }
        } else {
            lastNegative = false;
            if (d <= pos)
                continue;
            if (d >= pos + float(kTieBand)) {
                pos = d;
                posNode = n;
            } else {
                tie = true;
            }
        }
        if (tie) {
            if (!toggle) {
                remembered = n;
                toggle = true;
            } else {
                posNode = remembered;
                toggle = false;
            }
        }
    }
    // Both candidates start as the point after p, so s is valid even if no point deviated. On
    // equal distances the positive side wins.
    KTTracePoint* s = std::fabs(pos) >= std::fabs(neg) ? posNode : negNode;
    // A closed loop must be split before the straight test below, which would otherwise emit a
    // line from a vertex to itself.
    if (p->vertex == q->vertex) {
        FitRange(c, p, s);
        FitRange(c, s, q);
        return;
    }
    if (!deviates) {
        LineSegment(c, p, q);
        return;
    }
    // With a tolerance of 0 curves are ruled out, so the stretch is cut at the extreme on the side
    // that deviated last and ends up as lines.
    if (s_fitTolerance == 0) {
        KTTracePoint* at = lastNegative ? negNode : posNode;
        FitRange(c, p, at);
        FitRange(c, at, q);
        return;
    }
    KTTracePoint *f1 = nullptr, *f2 = nullptr;
    // Each half is tested by itself. A straight half becomes a line at once, and the bent half
    // then tries a curve shaped by its own split point. If both are bent, one curve through s is
    // tried for the whole stretch before it is cut in two.
    const bool s1 = IsStraight(p, s, f1);
    const bool s2 = IsStraight(s, q, f2);
    if (s1)
        LineSegment(c, p, s);
    if (s2)
        LineSegment(c, s, q);
    if (s1 && s2)
        return;
    double control[2];
    if (s1) {
        if (f2 && CurveControl(s, q, f2, control) && CurveFits(s, q, control))
            CurveSegment(c, s, q, control);
        else
            FitRange(c, s, q);
    } else if (s2) {
        if (f1 && CurveControl(p, s, f1, control) && CurveFits(p, s, control))
            CurveSegment(c, p, s, control);
        else
            FitRange(c, p, s);
    } else if (CurveControl(p, q, s, control) && CurveFits(p, q, control)) {
        CurveSegment(c, p, q, control);
    } else {
        FitRange(c, p, s);
        FitRange(c, s, q);
    }
}

// Computes the control point of the quadratic curve from a to b that passes through m at its
// middle parameter. The points are turned so that the chord lies on the x axis, the control point
// is found there and turned back. False means that no usable curve exists, and the caller must
// split instead.
bool KTPolmoTracer::CurveControl(const KTTracePoint* a, const KTTracePoint* b, const KTTracePoint* m,
                                 double control[2]) {
    const CVector A = PointOf(a), chordV = PointOf(b) - A, C = PointOf(m) - A;
    const double len = chordV.Length();
    if (len == 0)
        return false;
    // Degrees per radian. The rotation divides by the same number, so both must change together
    // for an angle to come back unchanged.
    constexpr double kDegrees = 57.295827908797776;
    auto rotate = [](double x, double y, double deg, double& ox, double& oy) {
        const double r = deg / 57.295827908797776;
        ox = x * std::cos(r) - y * std::sin(r);
        oy = x * std::sin(r) + y * std::cos(r);
    };
    // The arc cosine does not tell the sign of y, so this angle is right for a chord with negative
    // y: (3, -4) turns to (5, 0). For (3, 4) it does not level the chord, the test below notices
    // this, and 180 degrees minus the angle turns it to (-5, 0). The signed length f can therefore
    // be negative.
    double angle = std::acos(std::clamp(chordV.x / len, -1.0, 1.0)) * kDegrees;
    double fx, fy;
    rotate(chordV.x, chordV.y, angle, fx, fy);
    if (std::fabs(float(fy) / float(fx)) > 0.00001f) {
        angle = 180.0 - angle;
        rotate(chordV.x, chordV.y, angle, fx, fy);
    }
    const double f = fx;
    double cx, h;
    rotate(C.x, C.y, angle, cx, h);
    // A bulge below a twentieth of the chord length is too flat for a curve: 4 over a chord of 100
    // is refused. This also keeps h away from zero for the division below.
    if (std::fabs(h / f) < 0.05)
        return false;
    // In the turned frame this is 2 * cx - f / 2. With f = 10 and m at (4, 3) the control point is
    // (3, 6), and the curve at one half is (0.5 * 3 + 0.25 * 10, 0.5 * 6) = (4, 3).
    double x = (h * 4 * cx - f * h) / (2 * h);
    const double y = 2 * h;
    // Keeps the control point between a tenth and nine tenths of the chord. The limits swap for a
    // negative f because clamp needs the lower one first. Where the clamp takes effect the curve
    // no longer goes exactly through m.
    x = f > 0 ? std::clamp(x, 0.1 * f, 0.9 * f) : std::clamp(x, 0.9 * f, 0.1 * f);
    double bx, by;
    rotate(x, y, -angle, bx, by);
    control[0] = bx + A.x;
    control[1] = by + A.y;
    return true;
}

// Compares the points from p up to before q with 100 samples of the curve, by squared distance to
// the nearest sample. Stretches with fewer than five points, scaled by the minimum-count factor,
// are refused.
bool KTPolmoTracer::CurveFits(const KTTracePoint* p, const KTTracePoint* q, const double P[2]) {
    int n = 0;
    for (const KTTracePoint* t = p; t && t != q; t = t->next)
        ++n;
    if (n < 5 * s_minimumCount || s_fitTolerance <= 0)
        return false;
    // The limit grows with the square root of the point count. With 30 points and a tolerance of
    // 7.5 it is 2: no point may have a squared distance above 6, and their mean must be below 2.
    const double tol = std::sqrt(n / s_fitTolerance);
    const double ax = VertexX(p->vertex), ay = VertexY(p->vertex);
    const double bx = VertexX(q->vertex), by = VertexY(q->vertex);
    double sx[100], sy[100];
    long double t = 0;
    for (int k = 0; k < 100; ++k, t += 0.01L) {
        const double u = double(t), v = 1 - u;
        sx[k] = v * v * ax + 2 * u * v * P[0] + u * u * bx;
        sy[k] = v * v * ay + 2 * u * v * P[1] + u * u * by;
    }
    double sum = 0;
    for (const KTTracePoint* e = p; e != q; e = e->next) {
        const double x = VertexX(e->vertex), y = VertexY(e->vertex);
        double m = 1e300;
        for (int k = 0; k < 100; ++k)
            m = std::min(m, (sx[k] - x) * (sx[k] - x) + (sy[k] - y) * (sy[k] - y));
        if (m > 3 * tol)
            return false;
        sum += m;
    }
    return sum / n < tol;
}

// ---------------------------------------------------------------- clean-up and conversion

namespace {

// Segments by vertex. The map buckets by key >> 4, which would put the vertices of 16 neighbouring
// columns into one chain, so keys are the vertices scrambled by an invertible multiplication, and
// the table grows with the segment count beyond its 1000 buckets.
constexpr uint32_t InverseModulo32(uint32_t a) {
    uint32_t x = a; // Newton's iteration for the inverse of an odd number modulo 2^32
    // For an odd a, a * a is 1 modulo 8, so the start value is right in its low 3 bits. A round
    // doubles that to 6, 12, 24 and 48, so five rounds are more than 32 bits need.
    for (int i = 0; i < 5; ++i)
        x *= 2 - a * x;
    return x;
}

// Owns the lists but not the segments in them, which outlive it. A list taken out with Remove must
// be deleted by the caller.
struct PointMap {
    static constexpr uint32_t kMix = 0x9E3779B1u;
    static constexpr uint32_t kUnmix = InverseModulo32(kMix);
    static_assert(kMix * kUnmix == 1u);

    KTMapDWordToPtr map;
    explicit PointMap(int count) : map(std::clamp(count / 16, 64, 1024)) {
        // At least 1000 buckets, and an odd number above that: 5000 segments give 5001.
        map.InitHashTable(uint32_t(std::max(1000, count | 1)));
    }
    ~PointMap() {
        for (KTPosition pos = map.GetStartPosition(); pos;) {
            uint32_t key;
            void* list;
            map.GetNextAssoc(pos, key, list);
            delete static_cast<KTTraceSegmentList*>(list);
        }
    }
    static uint32_t Vertex(uint32_t key) { return key * kUnmix; }
    // Creates the list on first use, whereas Find returns null for a vertex that has none.
    KTTraceSegmentList& At(uint32_t v) {
        void*& slot = map[v * kMix];
        if (!slot)
            slot = new KTTraceSegmentList(4);
        return *static_cast<KTTraceSegmentList*>(slot);
    }
    KTTraceSegmentList* Find(uint32_t v) const {
        void* list = nullptr;
        map.Lookup(v * kMix, list);
        return static_cast<KTTraceSegmentList*>(list);
    }
    void Remove(uint32_t v) { map.RemoveKey(v * kMix); }
};

} // namespace

// Folds lines that join v to the same far vertex into the first of them and marks the others
// removed. They stay in memory because other lists still point to them. Curves are left alone,
// since equal ends do not make them coincide.
void KTPolmoTracer::MergeDuplicates(KTTraceSegmentList& list, uint32_t v) {
    for (KTPosition pp = list.GetHeadPosition(); pp;) {
        KTTraceSegment* p = list.GetNext(pp);
        if (p->removed || !p->IsLine())
            continue;
        if (p->start.vertex == p->end.vertex) {
            p->removed = 1;
            continue;
        }
        const uint32_t pFar = p->start.vertex == v ? p->end.vertex : p->start.vertex;
        for (KTPosition qp = pp; qp;) {
            KTTraceSegment* q = list.GetNext(qp);
            // A segment that starts and ends at the same vertex is listed there twice, so p can
            // meet itself further on.
            if (q == p || q->removed || !q->IsLine())
                continue;
            const uint32_t qFar = q->start.vertex == v ? q->end.vertex : q->start.vertex;
            if (qFar != pFar)
                continue;
            const uint8_t pl = uint8_t(p->stackPair), pr = uint8_t(p->stackPair >> 8);
            const uint8_t ql = uint8_t(q->stackPair), qr = uint8_t(q->stackPair >> 8);
            auto setPair = [&](uint8_t l, uint8_t r) { p->stackPair = uint16_t(l | (r << 8)); };
            bool merged = true;
            // Lines in the same direction merge when they share a region between them: 1|2 and 2|3
            // become 1|3. A line in the opposite direction is read with its sides swapped, so 1|2
            // and a reversed 1|3 become 3|2. The sides of p change with each merge, and the next
            // candidate is compared with the new ones.
            if (p->start.vertex == q->start.vertex) {
                if (p->right == q->left) {
                    p->right = q->right;
                    setPair(pl, qr & 0x7F);
                } else if (p->left == q->right) {
                    p->left = q->left;
                    setPair(ql & 0x7F, pr);
                } else {
                    merged = false;
                }
            } else if (p->left == q->left) {
                p->left = q->right;
                setPair(qr, pr);
            } else if (p->right == q->right) {
                p->right = q->left;
                setPair(pl, ql);
            } else {
                merged = false;
            }
            if (merged)
                q->removed = 1;
        }
    }
}

// Tells whether the ends of s may become one vertex. The other segments there add one for a side
// and subtract one for the opposite side, by region, with the signs swapped for segments that
// arrive. A 1|2 arriving at one end and a 1|2 leaving the other cancel to 0. Without option bits
// that balance is required; with one of the low eight set, a total of 2 is still accepted.
bool KTPolmoTracer::CanCollapse(const KTTraceSegment* s, const KTTraceSegmentList& startList,
                                const KTTraceSegmentList& endList) const {
    const uint32_t options = m_engine ? m_engine->GetOptions() : 0;
    if (options & 0x2)
        return true;
    // Few regions meet at a point: a short list beats a tree.
    std::pair<int32_t, int> counts[64];
    int used = 0;
    bool overflow = false;
    auto count = [&](int32_t value, int n) {
        for (int i = 0; i < used; ++i) {
            if (counts[i].first == value) {
                counts[i].second += n;
                return;
            }
        }
        if (used < 64)
            counts[used++] = {value, n};
        else
            overflow = true;
    };
    for (const auto& [list, v] :
         {std::pair{&startList, s->start.vertex}, std::pair{&endList, s->end.vertex}}) {
        for (KTPosition pos = list->GetHeadPosition(); pos;) {
            const KTTraceSegment* o = list->GetNext(pos);
            if (o == s || o->removed)
                continue;
            const int sign = o->start.vertex == v ? 1 : -1;
            count(o->left.value, sign);
            count(o->right.value, -sign);
        }
    }
    // With more than 64 regions the count is incomplete, so the line is kept.
    if (overflow)
        return false;
    int total = 0;
    for (int i = 0; i < used; ++i)
        total += std::abs(counts[i].second);
    return (options & 0xFF) ? total <= 2 : total == 0;
}

// Indexes the segments by both end vertices, merges duplicate lines, collapses short lines, and at
// the end unlinks what was marked. Removed segments are freed in the last pass because the vertex
// lists still point to them until then.
void KTPolmoTracer::CleanUpSegments(KTTraceSegmentList& list, bool styled) {
    // Integer division: a sampling factor of 16 gives 5, one of 4 gives the minimum of 2. Lengths
    // are compared with it as the sum of the x and y distances.
    const double L0 = std::max((m_engine ? m_engine->m_samplingFactor : 1) / 3, 2);
    PointMap points(list.GetCount());
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        KTTraceSegment* s = list.GetNext(pos);
        s->removed = 0;
        points.At(s->start.vertex).AddTail(s);
        points.At(s->end.vertex).AddTail(s);
    }
    for (KTPosition pos = points.map.GetStartPosition(); pos;) {
        uint32_t key;
        void* l;
        points.map.GetNextAssoc(pos, key, l);
        MergeDuplicates(*static_cast<KTTraceSegmentList*>(l), PointMap::Vertex(key));
    }
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        KTTraceSegment* s = list.GetNext(pos);
        if (!s->IsLine() || s->removed)
            continue;
        const int length = std::abs(VertexX(s->end.vertex) - VertexX(s->start.vertex)) +
                           std::abs(VertexY(s->end.vertex) - VertexY(s->start.vertex));
        int t = int(L0);
        // The shortest edge of the styled polygons can lower the limit but not raise it. With L0
        // at 5 a shortest edge of 0.4 gives 2, and one of 3 still gives 5. The cap of 1e9 keeps
        // the conversion to int in range.
        if (styled && m_engine) {
            double shortest = -1;
            for (int32_t style : {s->left.style, s->right.style}) {
                const KTPolygon* p = style > 0 ? m_engine->GetPolygon(style - 1) : nullptr;
                if (p && (shortest < 0 || p->m_shortestEdge < shortest))
                    shortest = p->m_shortestEdge;
            }
            const double threshold = shortest >= 0 ? shortest * L0 : L0;
            t = std::min(int(L0), int(std::min(threshold, 1e9)));
        }
        if (length > t)
            continue;
        // Must come before the lists are fetched: with equal vertices both would be the same list,
        // which is deleted below while still in use.
        if (s->start.vertex == s->end.vertex) {
            s->removed = 1;
            continue;
        }
        KTTraceSegmentList* startList = points.Find(s->start.vertex);
        KTTraceSegmentList* endList = points.Find(s->end.vertex);
        if (!startList || !endList || !CanCollapse(s, *startList, *endList))
            continue;
        for (KTPosition e = endList->GetHeadPosition(); e;) {
            KTTraceSegment* o = endList->GetNext(e);
            if (o == s || o->removed)
                continue;
            // One end is moved per visit. A curve with both ends on this vertex is in the list
            // twice, so the second visit moves its start.
            KTTraceVertex& moved = o->end.vertex == s->end.vertex ? o->end : o->start;
            moved = s->start;
            startList->AddTail(o);
        }
        // The key must go together with the list, or the map's destructor would delete the list
        // again.
        delete endList;
        points.Remove(s->end.vertex);
        s->removed = 1;
        MergeDuplicates(*startList, s->start.vertex);
    }
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        KTPosition at = pos;
        KTTraceSegment* s = list.GetNext(pos);
        if (s->removed) {
            list.RemoveAt(at);
            FreeSegment(s);
        }
    }
}

// Maps a direction to an angle above 0 and up to 2 pi, in units of 1e-8 radians. (0, -1) gives
// 157079632, (0, 1) gives 471238898, and (1, 0) gives the full turn, 628318530, which fits in 32
// bits.
uint32_t KTPolmoTracer::Angle(double dx, double dy) {
    const double v = std::atan2(dy, dx);
    return uint32_t((v < 0 ? -v : 2 * kPi - v) * 1e8);
}

// Needs an engine, which takes in the end and control points and returns the indices stored in the
// record.
void KTPolmoTracer::MakeEdgeSegment(KTEdgeSegmentList& destination, const KTTraceSegment* s, bool styled) {
    KTEdgeSegment r;
    r.leftRegion = s->left.value;
    r.rightRegion = s->right.value;
    r.leftDepth = s->leftDepth;
    r.rightDepth = s->rightDepth;
    r.stackEntries = s->stackPair;
    r.leftFill = r.rightFill = -1;
    r.spare = -1;
    r.direction = 0;
    const double sx = VertexX(s->start.vertex), sy = VertexY(s->start.vertex);
    const double ex = VertexX(s->end.vertex), ey = VertexY(s->end.vertex);
    r.startPoint = m_engine->AddPoint2DExact(CVector2D(sx, sy));
    r.endPoint = m_engine->AddPoint2DExact(CVector2D(ex, ey));
    if (s->forced)
        r.flags |= KTEdgeSegment::kOutline;
    else if (styled)
        m_engine->OutlineRule(r);
    if (s->IsLine()) {
        r.controlPoint = -1;
        const double v = std::atan2(ey - sy, ex - sx);
        const double a = v < 0 ? -v : 2 * kPi - v;
        r.startAngle = uint32_t(a * 1e8);
        // The end angle looks back along the line, so it is half a turn away: a quarter turn at
        // the start becomes three quarters. Curves look from each end towards the control point
        // instead.
        r.endAngle = uint32_t((a >= kPi ? a - kPi : a + kPi) * 1e8);
    } else {
        r.controlPoint = m_engine->AddPoint2DExact(CVector2D(s->controlX, s->controlY));
        r.startAngle = Angle(s->controlX - sx, s->controlY - sy);
        r.endAngle = Angle(s->controlX - ex, s->controlY - ey);
    }
    destination.AddTail(r);
}

// Leaves the list empty and its segments back in the pool, whether it succeeds or a conversion
// throws. On a throw the destination is emptied too, including records it held before.
void KTPolmoTracer::ConvertList(KTEdgeSegmentList& destination, KTTraceSegmentList& list, bool styled) {
    CleanUpSegments(list, styled);
    destination.SetBlockSize(std::max(list.GetCount() / 2, 32));
    try {
        for (KTPosition pos = list.GetHeadPosition(); pos;)
            MakeEdgeSegment(destination, list.GetNext(pos), styled);
    } catch (...) {
        destination.RemoveAll();
        for (KTPosition pos = list.GetHeadPosition(); pos;)
            FreeSegment(list.GetNext(pos));
        list.RemoveAll();
        throw;
    }
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        FreeSegment(list.GetNext(pos));
    list.RemoveAll();
}

// ---------------------------------------------------------------- pens

const KTVectorStyles* KTPolmoTracer::SideStyles(int32_t value, int32_t style) const {
    if (!m_engine)
        return nullptr;
    // A nonzero style is a polygon index plus one, so 5 means polygon 4, and it takes precedence
    // over the styles of the region.
    if (style != 0) {
        const KTPolygon* p = m_engine->GetPolygon(style - 1);
        return p ? p->GetRootStyles() : nullptr;
    }
    return value != 0 ? m_engine->StylesOfRegion(value) : nullptr;
}

// Chooses at most one pen for a boundary cell from the styles and depths of its two sides. A
// smaller depth is nearer, and depths closer than the engine's tolerance count as touching.
void KTPolmoTracer::StampPens(const KTTraceBoundary& r, int x, int offset) {
    if (!m_engine)
        return;
    if (m_layer && (m_layer->type & KTTraceLayer::kStacked)) {
        if (const KTVectorStyles* chosen = StackedPenStyles(r); chosen && chosen->GetPenBitmap())
            StampPen(chosen->GetPenBitmap(), x, offset);
        return;
    }
    const KTVectorStyles* a = SideStyles(r.aValue, r.aStyle);
    const KTVectorStyles* b = SideStyles(r.bValue, r.bStyle);
    const double da = double(r.aDepth) * m_engine->m_depthUnit, db = double(r.bDepth) * m_engine->m_depthUnit;
    const bool touching = std::fabs(da - db) < m_engine->m_depthTolerance;
    const KTVectorStyles* chosen = nullptr;
    if (a && b) {
        const KTVectorStyles* nearer = r.aDepth <= r.bDepth ? a : b;
        const KTVectorStyles* farther = nearer == a ? b : a;
        if (a == b) {
            // The same styles on both sides mean no visible change of surface, so a line is drawn
            // just for a forced boundary.
            if (r.forced)
                chosen = a;
        } else if (!touching) {
            chosen = nearer;
        } else {
            if (a->GetPriority() != b->GetPriority())
                chosen = a->GetPriority() > b->GetPriority() ? a : b;
            else
                chosen = farther->HasEdges() && !nearer->HasEdges() ? farther : nearer;
            if (!chosen->TestBit22())
                chosen = nullptr;
        }
    } else if (a || b) {
        const bool aSide = a != nullptr;
        // With styles on one side, the pen is drawn unless the other side is nearer: a styled side
        // at depth 100 beside a bare one at 80 draws nothing.
        if (aSide ? r.aDepth <= r.bDepth : r.bDepth <= r.aDepth)
            chosen = aSide ? a : b;
    }
    if (chosen && chosen->GetPenBitmap())
        StampPen(chosen->GetPenBitmap(), x, offset);
}

namespace {

// The surface a stack entry index selects on one side of a stacked boundary.
struct StackSide {
    const KTCellStack* stack = nullptr;
    // Stays -1, with no polygon or styles, if there is no stack or the index does not select an
    // entry in it.
    int entry = -1;
    bool nearer = false;
    const KTPolygon* polygon = nullptr;
    const KTVectorStyles* styles = nullptr;
};

// Of two differing styles within the depth tolerance: the higher priority, on equal priority the
// nearer unless only the farther has edges.
const KTVectorStyles* ByPriority(const KTVectorStyles* nearer, const KTVectorStyles* farther) {
    if (nearer->GetPriority() != farther->GetPriority())
        return nearer->GetPriority() > farther->GetPriority() ? nearer : farther;
    return farther->HasEdges() && !nearer->HasEdges() ? farther : nearer;
}

// The flag is read from the root polygon; a missing polygon counts as opaque.
bool Translucent(const KTPolygon* p) {
    return p && (p->GetRoot()->m_flags & KTPolygon::kTranslucent) != 0;
}

} // namespace

const KTVectorStyles* KTPolmoTracer::StackedPenStyles(const KTTraceBoundary& r) const {
    if (!m_engine)
        return nullptr;
    auto side = [&](int32_t key, uint8_t index) {
        StackSide s;
        s.stack = key != 0 ? m_engine->GetStack(key) : nullptr;
        // The top bit marks the nearer side and the low seven bits select the entry, with 0x7F for
        // none: 0x83 is entry 3 on the nearer side.
        s.nearer = (index & 0x80) != 0;
        const int e = index & 0x7F;
        if (s.stack && e != 0x7F && e < s.stack->GetCount()) {
            s.entry = e;
            s.polygon = m_engine->GetPolygon(s.stack->GetEntry(e).polygon - 1);
            s.styles = s.polygon ? s.polygon->GetRootStyles() : nullptr;
        }
        return s;
    };
    const StackSide a = side(r.aValue, r.aStack), b = side(r.bValue, r.bStack);
    const double da = double(r.aDepth) * m_engine->m_depthUnit, db = double(r.bDepth) * m_engine->m_depthUnit;
    const bool touching = std::fabs(da - db) < m_engine->m_depthTolerance;
    const StackSide* chosen = nullptr;
    const KTVectorStyles* styles = nullptr;
    if (a.stack && b.stack && a.stack != b.stack) {
        if (!Translucent(a.polygon) && !Translucent(b.polygon))
            return nullptr;
        chosen = a.nearer ? &a : (b.nearer ? &b : nullptr);
        if (!chosen || !chosen->styles)
            return nullptr;
        if (!Translucent(chosen->polygon) && !touching)
            return nullptr;
        const StackSide& other = chosen == &a ? b : a;
        styles = chosen->styles;
        if (touching && other.styles && other.styles != styles) {
            styles = ByPriority(chosen->styles, other.styles);
            if (!styles->TestBit22())
                return nullptr;
            // The chosen side must follow the styles, because the loop at the end walks the stack
            // in front of that side's entry.
            if (styles == other.styles)
                chosen = &other;
        }
    } else {
        chosen = a.stack ? &a : (b.stack ? &b : nullptr);
        if (!chosen || !chosen->styles)
            return nullptr;
        styles = chosen->styles;
        if (!Translucent(chosen->polygon) && !touching)
            return nullptr;
        if (touching && !styles->TestBit22())
            return nullptr;
    }
    // Without option bit 21 a surface in front carrying the same styles already drew this line.
    if (!styles->TestBit21()) {
        // The entry is at least 0 here, since a side without one has no styles and has returned
        // above.
        for (int i = 0; i < chosen->entry; ++i) {
            const KTPolygon* p = m_engine->GetPolygon(chosen->stack->GetEntry(i).polygon - 1);
            if (p && p->GetRootStyles() == styles)
                return nullptr;
        }
    }
    return styles;
}

void KTPolmoTracer::StampPen(const KTMemoryDIB* bitmap, int x, int offset) {
    if (!bitmap || !m_layer || !m_layer->HasPens() || bitmap->GetBitsPerPixel() != 32)
        return;
    // The height serves as the width too, so a pen bitmap needs at least as many columns as rows.
    const int b = bitmap->GetHeight();
    const int c0 = x - b / 2;
    const int lo = std::max(c0, 1), hi = std::min(c0 + b - 1, m_width - 3);
    if (hi < lo)
        return;
    int r0 = m_penCentreRow + offset - b / 2;
    int skip = 0;
    // Rows above pen row 1 are cut off the top of the bitmap: with a height of 5 and r0 at -2,
    // three rows are skipped and bitmap rows 3 and 4 land in pen rows 1 and 2.
    if (r0 < 1) {
        skip = 1 - r0;
        r0 = 1;
    }
    if (m_penRowIndex < 0)
        ++skip, ++r0;
    int end = std::min(r0 + b - skip, m_penRowCount);
    // Near the bottom the pen is cut at the last row: with 100 rows, a height of 5 and index 97,
    // stamping ends before pen row 3.
    if (m_penRowIndex > m_rowCount - b)
        end = std::min(end, m_rowCount - m_penRowIndex);
    for (int row = r0, k = skip; row < end && k < b; ++row, ++k) {
        uint32_t* cells = m_layer->penRows[size_t(row)];
        const uint8_t* px = bitmap->GetScanLine(k);
        if (!px)
            continue;
        bool touched = false;
        for (int c = lo; c <= hi; ++c) {
            const uint8_t* p = px + 4 * (c - c0);
            // The low byte of a cell is its alpha, so a cell that is already drawn keeps its
            // colour and the first pen wins.
            if (p[3] == 0 || (cells[c] & 0xFF) != 0)
                continue;
            cells[c] = uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 | p[3];
            touched = true;
        }
        if (touched) {
            // The two words after the row's cells hold its dirty range, so a pen row needs m_width
            // + 2 words. The range grows by the clipped pen width, which may exceed the cells
            // really written.
            int32_t* range = reinterpret_cast<int32_t*>(cells + m_width);
            range[0] = std::min(range[0], lo);
            range[1] = std::max(range[1], hi);
        }
    }
}
