// Curve fitting along the cleaned boundaries of an output layer, and the repair of straight records
// that cut through curved ones.

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/CMatrix.h"
#include "render/KTLineSegment.h"
#include "render/KTPolmo.h"

namespace {

// Reads a point of the engine's point table as a vector with z 0. An index outside the table, such
// as the -1 of a missing control point, gives the origin instead of a read out of bounds. The
// const_cast is there because GetPoints has no const form; nothing is written through it.
CVector At(const KTPolmo& e, int32_t index) {
    const CVector2DArray& pts = const_cast<KTPolmo&>(e).GetPoints();
    if (index < 0 || index >= pts.GetSize())
        return CVector(0, 0, 0);
    return CVector(pts[index].x, pts[index].y, 0);
}

double Length(const KTPolmo& e, const KTEdgeSegment& r) {
    return (At(e, r.endPoint) - At(e, r.startPoint)).Length();
}

} // namespace

// Measures the end points of the records before last against the chord from the run's first point
// to its last; one more than 2 sample units off makes the run bent. The end of last lies on the
// chord by construction and is not measured.
bool KTPolmo::IsStraightRun(const KTEdgeFan& chain, KTPosition first, KTPosition last) const {
    const KTLineSegment chord(At(*this, chain.RecordAt(first)->startPoint),
                              At(*this, chain.RecordAt(last)->endPoint));
    for (KTPosition p = first; p && p != last; p = chain.Next(p)) {
        if (std::fabs(chord.SignedDistance(At(*this, chain.RecordAt(p)->endPoint))) > 2.0f)
            return false;
    }
    return true;
}

// Chooses the control point so that the curve's middle (t 0.5) falls on the centroid. In a frame
// with s at the origin and the chord on the x axis that is x = 2g.x - d.x/2, y = 2g.y. With a
// chord of 10 and the centroid at (6, 2) the control is (7, 4), and the middle (0 + 2 * 7 + 10) /
// 4 = 6, 2 * 4 / 4 = 2.
bool KTPolmo::RunControlPoint(const CVector2D& s, const CVector2D& e, const CVector2D& centroid,
                              CVector2D& out) {
    const CVector S(s.x, s.y, 0);
    const CVector D = CVector(e.x, e.y, 0) - S, G = CVector(centroid.x, centroid.y, 0) - S;
    CVector u = D;
    if (!u.Normalize())
        return false;
    const CVector axis(0, 0, 1);
    double theta = std::acos(std::clamp(u.x, -1.0, 1.0)) * 57.295827908797776;
    CMatrix R;
    R.SetRotation(axis, theta);
    CVector d = R.TransformPoint(D), g = R.TransformPoint(G);
    // acos gives the angle without its sign, so for one of the two signs the first rotation leaves
    // the chord off the axis. Turning by 180 - theta then lays it on the negative x axis, where
    // d.x is below 0.
    if (d.x != 0 && std::fabs(float(d.y) / float(d.x)) > 0.00001f) {
        theta = 180 - theta;
        R.SetRotation(axis, theta);
        d = R.TransformPoint(D);
        g = R.TransformPoint(G);
    }
    const double h = float(g.y);
    if (h == 0)
        return false;
    double x = (4 * g.x * h - d.x * h) / (2 * h);
    const double y = 2 * h;
    // Keeps the control point's foot between 10 and 90 percent of the chord, with the comparisons
    // mirrored for a chord along negative x. With a chord of 10 and the centroid at x 8, x would
    // be 11 and becomes 9; the height is untouched.
    if (d.x > 0) {
        if (x > 0.9 * d.x)
            x = 0.9 * d.x;
        else if (x < 0.1 * d.x)
            x = 0.1 * d.x;
    } else {
        if (x < 0.9 * d.x)
            x = 0.9 * d.x;
        else if (x > 0.1 * d.x)
            x = 0.1 * d.x;
    }
    CMatrix back;
    back.SetRotationTransposed(axis, theta);
    const CVector k = back.TransformPoint(CVector(x, y, 0)) + S;
    out = CVector2D(k.x, k.y);
    return true;
}

// Accepts the curve when the mean squared distances of the run's inner corners and of its record
// midpoints both stay below tau. Runs of fewer than three records are refused.
bool KTPolmo::CurveMatchesRun(const KTEdgeFan& chain, KTPosition first, KTPosition last, const CVector2D& s,
                              const CVector2D& k, const CVector2D& e) const {
    int m = 0;
    double total = 0;
    for (KTPosition p = first;; p = chain.Next(p)) {
        ++m;
        total += Length(*this, *chain.RecordAt(p));
        if (p == last || !p)
            break;
    }
    if (m < 3)
        return false;
    double qx[101], qy[101];
    for (int j = 0; j <= 100; ++j) {
        const double t = j / 100.0, v = 1 - t;
        qx[j] = v * v * s.x + 2 * t * v * k.x + t * t * e.x;
        qy[j] = v * v * s.y + 2 * t * v * k.y + t * t * e.y;
    }
    // Squared distance to the closest of the 101 curve samples; no root is taken, so sp and sc are
    // sums of squares.
    auto nearest = [&](double x, double y) {
        double best = 1e300;
        for (int j = 0; j <= 100; ++j)
            best = std::min(best, (qx[j] - x) * (qx[j] - x) + (qy[j] - y) * (qy[j] - y));
        return best;
    };
    // Longer runs and higher tolerances allow more deviation: a run 40 long gets sqrt(40 / 4) =
    // 3.16 at tolerance 6 and sqrt(40 / 0.1) = 20 at 9.9. The clamp to 9.9 keeps the divisor above
    // zero.
    const double tau = std::sqrt(total / (10 - ClampCurveTolerance(curveTolerance)));
    double sp = 0, sc = 0;
    for (KTPosition p = first; p != last; p = chain.Next(p)) {
        const KTEdgeSegment& r = *chain.RecordAt(p);
        const CVector a = At(*this, r.startPoint), b = At(*this, r.endPoint);
        sp += nearest(b.x, b.y);
        sc += nearest((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
    const int n = m - 1;
    return tau > sp / n && tau > sc / n;
}

// Turns the run's first record into the curve for the whole run and removes the others from list
// and map. Both fan entries are looked up before anything changes, so an early return leaves the
// run intact.
void KTPolmo::ApplyRunFit(KTEdgeSegmentList& list, KTEdgeSegmentMap& map, const KTEdgeFan& chain,
                          KTPosition first, KTPosition last, const CVector2D& control) {
    KTEdgeSegment* r1 = chain.RecordAt(first);
    KTEdgeSegment* r2 = chain.RecordAt(last);
    KTEdgeFan* endFan = map.FanAt(uint32_t(r2->endPoint));
    KTEdgeFan* startFan = map.FanAt(uint32_t(r1->startPoint));
    KTPosition n2 = endFan ? endFan->Find(r2) : nullptr;
    KTPosition n1 = startFan ? startFan->Find(r1) : nullptr;
    if (!n1 || !n2)
        return; // the map does not index the run: leave it as traced
    // The end point's fan entry for r2 is handed to r1, and the two outer entries become partners,
    // so the map leads across the new curve from either end.
    endFan->RemovePartner(n2);
    endFan->EntryAt(n2).record = r1;
    startFan->RemovePartner(n1);
    startFan->SetPartnerNode(n1, n2);
    startFan->SetPartnerFan(n1, endFan);
    endFan->SetPartnerNode(n2, n1);
    endFan->SetPartnerFan(n2, startFan);
    r1->endPoint = r2->endPoint;
    list.Remove(r2);
    r1->controlPoint = AddPoint2D(control);
    // Walks the inner records backwards through the chain's nodes, which stay in place while their
    // records go. Each is taken out of the map before the list gives it up.
    for (KTPosition p = chain.Prev(last); p && p != first; p = chain.Prev(p)) {
        KTEdgeSegment* r = chain.RecordAt(p);
        if (KTEdgeFan* f = map.FanAt(uint32_t(r->startPoint))) {
            if (KTPosition node = f->Find(r))
                f->RemovePair(node);
        }
        list.Remove(r);
    }
}

// Grows a run record by record from first, remembers the longest end whose curve was accepted, and
// applies that fit once a longer run fails. The next run starts at the record after the applied
// one.
void KTPolmo::FitChainRun(KTEdgeSegmentList& list, KTEdgeSegmentMap& map, KTEdgeFan& chain, KTPosition first,
                          KTPosition last) {
    // Each new run is a fresh walk from its first node.
    while (first) {
        const CVector2D S = GetPoints()[chain.RecordAt(first)->startPoint];
        double lambda = 0, wx = 0, wy = 0;
        KTPosition pending = nullptr;
        CVector2D pendingControl;
        KTPosition next = nullptr;
        for (KTPosition n = first; n && n != last;) {
            const KTEdgeSegment& r = *chain.RecordAt(n);
            n = chain.Next(n);
            if (!n)
                break;
            // A record that is already curved is not refitted; the walk starts again behind it.
            if (r.controlPoint >= 0) {
                next = n;
                break;
            }
            const double len = Length(*this, r);
            const CVector end = At(*this, r.endPoint);
            // Sums for the centroid: end points weighted by the length of their record, so many
            // short steps do not outweigh a long one.
            lambda += len;
            wx += len * end.x;
            wy += len * end.y;
            // A straight run needs no curve yet, but keeps growing because a later record may bend
            // it.
            if (IsStraightRun(chain, first, n))
                continue;
            const CVector2D e = GetPoints()[chain.RecordAt(n)->endPoint];
            CVector2D k;
            if (lambda > 0 && RunControlPoint(S, e, CVector2D(wx / lambda, wy / lambda), k) &&
                CurveMatchesRun(chain, first, n, S, k, e)) {
                pending = n;
                pendingControl = k;
                continue;
            }
            // With no accepted fit so far, a failure does not end the run: more records may still
            // give a curve that matches.
            if (pending) {
                next = chain.Next(pending);
                ApplyRunFit(list, map, chain, first, pending, pendingControl);
                break;
            }
        }
        if (!next || next == last)
            return;
        first = next;
    }
}

void KTPolmo::FitLayerCurves(KTEdgeSegmentList& list, KTEdgeSegmentMap& map) {
    if (curveTolerance == 0)
        return;
    list.ResetUse(false);
    KTEdgeFan chain(16);
    while (map.FindLoop(chain)) {
        // The fitting takes the start of the first record and the end of the last as the run's
        // ends, so the chain must be oriented first.
        chain.OrientChain();
        if (chain.GetCount() > 0)
            FitChainRun(list, map, chain, chain.GetHeadPosition(), chain.GetTailPosition());
        chain.RemoveAll();
    }
}

// ---------------------------------------------------------------- crossing repair

bool KTPolmo::CrossesCurve(const KTEdgeSegment& s, const KTEdgeSegment& c) const {
    const CVector p0 = At(*this, s.startPoint), p1 = At(*this, s.endPoint);
    const double dx = p1.x - p0.x, dy = p1.y - p0.y;
    if (dy == 0)
        return false;
    const CVector a0 = At(*this, c.startPoint), a1 = At(*this, c.controlPoint), a2 = At(*this, c.endPoint);
    const double ax = a0.x - 2 * a1.x + a2.x, ay = a0.y - 2 * a1.y + a2.y;
    const double bx = 2 * a1.x - 2 * a0.x, by = 2 * a1.y - 2 * a0.y;
    // Puts the curve into the straight record's line equation, giving qa t² + qb t + qc = 0. For
    // the line (0,0)-(0,10) and the curve (-2,4), (0,8), (6,4) the factors are 40, 40 and -20, so
    // t = 0.366 and u = 0.586: a crossing.
    const double qa = dy * ax - dx * ay;
    const double qb = dy * bx - dx * by;
    const double qc = dy * (a0.x - p0.x) - dx * (a0.y - p0.y);
    const double disc = qb * qb - 4 * qa * qc;
    if (disc < 0 || qa == 0)
        return false;
    const double t = dy < 0 ? (-qb - std::sqrt(disc)) / (2 * qa) : (-qb + std::sqrt(disc)) / (2 * qa);
    // Records that merely meet at a shared end give a parameter near 0 or 1; the 5 percent margin
    // here and for u keeps them from counting as crossings.
    if (t < 0.05 || t > 0.95)
        return false;
    // The crossing's place along the straight record; a vertical record is measured along y (its x
    // would give 0 for every crossing).
    const double x = ax * t * t + bx * t + a0.x, y = ay * t * t + by * t + a0.y;
    const double u = dx != 0 ? (x - p0.x) / dx : (y - p0.y) / dy;
    return u >= 0.05 && u <= 0.95;
}

// Makes the straight record a curve by placing a control point beside its middle, along the line's
// normal. The curve itself moves by half that offset.
int KTPolmo::BendEdge(KTEdgeSegment& s) {
    const KTLineSegment line(At(*this, s.startPoint), At(*this, s.endPoint));
    const float L = line.Length();
    double d = m_samplingFactor * 0.25;
    // With sampling factor 4, d starts at 1: a record 10 long gets 2, one 1.5 long gets half its
    // length, 0.75.
    if (L < 2 * d)
        d = L / 2.0;
    else if (d < 2)
        d = 2;
    const CVector mid = (line.m_start + line.m_end) * 0.5 + line.m_normal * d;
    s.controlPoint = AddPoint2D(CVector2D(mid.x, mid.y));
    return s.controlPoint;
}

// Bends straight records that cross a curve. The two groups are fixed before any bending, so a
// record bent here is not tested as a curve against the remaining straight ones.
void KTPolmo::RepairCrossings(KTEdgeSegmentList& list) {
    std::vector<KTEdgeSegment*> straight, curved;
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        KTEdgeSegment& r = list.GetNext(pos);
        (r.controlPoint < 0 ? straight : curved).push_back(&r);
    }
    if (curved.empty())
        return;
    // A curve lies within the box of its three points: only overlapping boxes can cross.
    struct Box {
        double x0, y0, x1, y1;
    };
    auto box = [&](std::initializer_list<int32_t> points) {
        Box b{1e300, 1e300, -1e300, -1e300};
        for (int32_t p : points) {
            const CVector v = At(*this, p);
            b.x0 = std::min(b.x0, v.x), b.y0 = std::min(b.y0, v.y);
            b.x1 = std::max(b.x1, v.x), b.y1 = std::max(b.y1, v.y);
        }
        return b;
    };
    std::vector<Box> curveBoxes;
    for (const KTEdgeSegment* c : curved)
        curveBoxes.push_back(box({c->startPoint, c->controlPoint, c->endPoint}));
    for (KTEdgeSegment* s : straight) {
        const Box sb = box({s->startPoint, s->endPoint});
        for (size_t i = 0; i < curved.size(); ++i) {
            const Box& cb = curveBoxes[i];
            if (cb.x1 < sb.x0 || cb.x0 > sb.x1 || cb.y1 < sb.y0 || cb.y0 > sb.y1)
                continue;
            const KTEdgeSegment* c = curved[i];
            if (CrossesCurve(*s, *c)) {
                BendEdge(*s);
                // One crossing is enough; the record now has a control point and is no longer the
                // straight line the test assumes.
                break;
            }
        }
    }
}
