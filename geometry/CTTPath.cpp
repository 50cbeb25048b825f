// CTTPath and CTTOutline: glyph contours, their archive record, flattening, conversion to bezier paths,
// and the outline built from a native glyph outline buffer.

#include "geometry/CTTPath.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierPath.h"
#include "geometry/KTPathVertex.h"

// Turns a native glyph outline buffer into contours of on-curve and off-curve points, and those
// contours into flat vertices or cubic bezier paths. CTTOutline::Build checks the buffer and
// creates one CTTPath per polygon, storing the step count in the off-curve points. AppendVertices
// later reads that count to flatten the arcs, while CreateBezierPath ignores it and keeps the
// curves exact. Both treat two neighbouring off-curve points as having an on-curve point halfway
// between them, as TrueType does.
KT_IMPLEMENT_SERIAL(CTTPath, KTPath, KT_VERSIONABLE_SCHEMA | CTTPath::kArchiveVersion)

CTTPath::CTTPath(const CTTPath& other) : KTPath(other), m_points(other.m_points) {}

CTTPath& CTTPath::operator=(const CTTPath& other) {
    if (this != &other) {
        KTPath::operator=(other);
        m_points = other.m_points;
    }
    return *this;
}

CTTPath::~CTTPath() = default;

void CTTPath::SetPointCount(uint16_t count) {
    std::vector<KTGlyphPoint>(count).swap(m_points);
}

void CTTPath::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        KTPath::Serialize(ar);
        ar.WriteWord(GetPointCount());
        for (const KTGlyphPoint& p : m_points) {
            ar.WriteDWord(1);
            ar.WriteFloat(p.x);
            ar.WriteFloat(p.y);
        }
        return;
    }
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    KTPath::Serialize(ar);
    const uint16_t count = ar.ReadWord();
    // Read into a separate vector and swapped in at the end, so a bad point record throws without
    // touching the points already held.
    std::vector<KTGlyphPoint> points(count);
    for (KTGlyphPoint& p : points) {
        if (ar.ReadDWord() != 1)
            ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
        const float x = ar.ReadFloat();
        const float y = ar.ReadFloat();
        p.Set(KTGlyphPoint::onCurve, x, y);
    }
    m_points.swap(points);
}

// --- Flattening

namespace {

// Appends vertices and remembers the last one, to leave out points that nearly coincide with it.
struct Emitter {
    KTPathVertexArray& vertices;
    double lastX, lastY;

    void Emit(double x, double y, bool curve) {
        // The last position moves just when a vertex is added, so small steps add up: after a
        // vertex at 0, a point at 0.0015 is dropped, but one at 0.003 is kept.
        if (std::hypot(x - lastX, y - lastY) <= CTTPath::kMergeDistance)
            return;
        KTPathVertex v;
        v.SetPosition(CVector(x, y, 0.0));
        v.SetFlags(curve ? KTPathVertex::kGlyphMark : 0);
        vertices.Add(v);
        lastX = x;
        lastY = y;
    }
};

} // namespace

// Appends behind whatever the array already holds, so the vertices of this contour start at first.
int CTTPath::AppendVertices(KTPathVertexArray& vertices, int) {
    const int n = int(m_points.size());
    const int first = vertices.GetSize();
    if (n == 0)
        return 0;
    // Starting from the contour's last point drops a first point that repeats it, so the closing
    // position is not emitted twice.
    Emitter out{vertices, m_points.back().x, m_points.back().y};
    for (int i = 0; i < n; ++i) {
        const KTGlyphPoint& p = m_points[size_t(i)];
        if (p.IsOnCurve()) {
            out.Emit(p.x, p.y, false);
            continue;
        }
        const KTGlyphPoint& prev = m_points[size_t((i + n - 1) % n)];
        // The arc starts at the previous point if that is on the curve, else halfway between the
        // two control points. The index wraps, so point 0 looks back at the last point.
        const double sx = prev.IsOnCurve() ? prev.x : (double(prev.x) + p.x) / 2;
        const double sy = prev.IsOnCurve() ? prev.y : (double(prev.y) + p.y) / 2;
        const bool closing = i == n - 1;
        double ex, ey;
        bool endOnCurve;
        if (closing) {
            ex = m_points[0].x;
            ey = m_points[0].y;
            endOnCurve = m_points[0].IsOnCurve();
        } else {
            const KTGlyphPoint& next = m_points[size_t(i + 1)];
            endOnCurve = next.IsOnCurve();
            ex = endOnCurve ? next.x : (double(next.x) + p.x) / 2;
            ey = endOnCurve ? next.y : (double(next.y) + p.y) / 2;
            if (endOnCurve)
                ++i; // the arc's end point is emitted by the arc
        }
        // At least one step, so that an arc never loses its end point.
        const int steps = std::max<int>(1, p.steps);
        for (int k = 1; k <= steps; ++k) {
            // Point 0 began the contour, so an arc that closes on it leaves out its last step.
            if (k == steps && closing)
                break;
            const double t = double(k) / steps, u = 1.0 - t;
            // With start (0,0), control (1,2), end (2,0) and two steps, t = 0.5 gives (1,1) and t
            // = 1 gives (2,0).
            const double x = u * u * sx + 2 * t * u * p.x + t * t * ex;
            const double y = u * u * sy + 2 * t * u * p.y + t * t * ey;
            // An end point stored on the curve goes out unmarked, like other on-curve points; a
            // halfway point counts as a curve sample.
            out.Emit(x, y, !(k == steps && endOnCurve));
        }
    }
    const int count = vertices.GetSize() - first;
    for (int k = 0; k < count; ++k) {
        const auto curve = [&](int j) {
            // Adding count before the remainder lets j be -1 or count, so the first and last
            // vertices are neighbours.
            return (vertices.ElementAt(first + (j + count) % count).GetFlags() & KTPathVertex::kGlyphMark) !=
                   0;
        };
        KTPathVertex& v = vertices.ElementAt(first + k);
        const bool smooth = curve(k) || curve(k - 1) || curve(k + 1);
        // Changes just the smooth bit. The glyph mark stays as it is, since the test for the next
        // vertex reads it again.
        v.SetFlags(smooth ? (v.GetFlags() | KTPathVertex::kSmooth) : (v.GetFlags() & ~KTPathVertex::kSmooth));
    }
    return count < 2 ? 0 : 1;
}

// --- Bezier path

CBezierPath* CTTPath::CreateBezierPath() {
    KTUndoSuppressor suppress;
    CBezierPath* path = new CBezierPath;
    path->EnableUndo();
    int used = int(m_points.size());
    if (used == 0)
        return path;
    if (used > 1) {
        const KTGlyphPoint& a = m_points.front();
        const KTGlyphPoint& b = m_points.back();
        // A last point that repeats the first, type included, is left out, because the path is
        // closed at the end anyway.
        if (a.x == b.x && a.y == b.y && a.type == b.type)
            --used;
    }
    const auto at = [](const KTGlyphPoint& g) { return CVector(g.x, g.y, 0.0); };
    const auto setOut = [](CBezierControlPoint* c, const CVector& v) {
        // A handle is kept as a direction and a length; a zero vector falls back to a zero
        // direction.
        c->SetOutDirection(NormalizedOr(v, CVector()));
        c->SetOutLength(v.Length());
    };
    const auto setIn = [](CBezierControlPoint* c, const CVector& v) {
        c->SetInDirection(NormalizedOr(v, CVector()));
        c->SetInLength(v.Length());
    };
    const auto newPoint = [](const CVector& position, int32_t mode) {
        CBezierControlPoint* c = new CBezierControlPoint;
        c->EnableUndo();
        c->SetPosition(position);
        c->SetTangentMode(mode);
        return c;
    };
    std::vector<CBezierControlPoint*> controls;
    // Starting from the last point lets the first one see the arc that comes into it across the
    // closing seam.
    KTGlyphPoint prev = m_points[size_t(used - 1)];
    CBezierControlPoint* last = nullptr; // the control point the last on-curve point became
    bool prevIsControl = false;
    for (int j = 0; j < used; ++j) {
        const KTGlyphPoint& q = m_points[size_t(j)];
        const CVector Q = at(q), P = at(prev);
        if (!q.IsOnCurve()) {
            if (prev.IsOnCurve()) {
                if (last && prevIsControl) {
                    last->SetTangentMode(CBezierControlPoint::smooth);
                    // A cubic equals a quadratic when its handles reach 2/3 of the way to the
                    // control point: from (0,0) towards (0,3) the handle is 2 long.
                    setOut(last, (Q - P) * (2.0 / 3.0));
                }
            } else {
                // Two control points in a row need a real point between them: for (0,0) and (2,0)
                // it is (1,0), with handles of length 2/3 to either side.
                const CVector M = (P + Q) * 0.5;
                CBezierControlPoint* c = newPoint(M, CBezierControlPoint::smooth);
                setIn(c, (P - M) * (2.0 / 3.0));
                setOut(c, (Q - M) * (2.0 / 3.0));
                controls.push_back(c);
            }
            prev = q;
            prevIsControl = false;
            continue;
        }
        // A skipped point does not become prev, so the next distance is measured from the point
        // that was kept. The first point is exempt, as its prev is the far end of the contour.
        if (j > 0 && (Q - P).Length() <= kMergeDistance)
            continue;
        // A point reached by a straight line starts without handles; if an arc leaves it, the
        // off-curve branch above makes it smooth.
        CBezierControlPoint* c =
            newPoint(Q, prev.IsOnCurve() ? CBezierControlPoint::noHandles : CBezierControlPoint::smooth);
        if (!prev.IsOnCurve())
            setIn(c, (P - Q) * (2.0 / 3.0));
        controls.push_back(c);
        last = c;
        prevIsControl = true;
        prev = q;
    }
    for (CBezierControlPoint* c : controls)
        path->AddControlPoint(c);
    // Comes after the points have been added, so that the first key gets the whole contour.
    path->CopyPointsToFirstKey();
    path->SetClosed(true);
    return path;
}

// --- Outline

CTTOutline::~CTTOutline() = default;

namespace {

// Assembled byte by byte as little-endian, so neither the buffer's alignment nor the host's byte
// order matters.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
// The integer part of a 16.16 fixed-point value (the fraction is dropped, rounding down).
float FixedInteger(const uint8_t* p, float scale) {
    // 0x00018000 (1.5) gives 1 and 0xFFFF8000 (-0.5) gives -1, each then divided by scale.
    const int32_t value = int32_t(U32(p));
    return float(value >> 16) / scale;
}

} // namespace

int CTTOutline::Build(const uint8_t* buffer, uint32_t size, float scale, uint8_t steps) {
    KTUndoSuppressor suppress;
    RemoveAllAndFree(false);
    // The valid bit is cleared up front, so each early return of 0 leaves the outline marked not
    // valid.
    SetModifiedFlags(GetModifiedFlags() & ~kValid);
    // Tested before the pointer, so a blank glyph may come with a null buffer.
    if (size == 0) {
        SetModifiedFlags(GetModifiedFlags() | kValid);
        return 1;
    }
    // Written as a negated comparison so that a NaN scale is refused too.
    if (!buffer || !(scale > 0.0f) || !std::isfinite(scale))
        return 0;
    // Offsets are 64-bit so that adding a 32-bit size from the buffer cannot wrap around.
    const uint64_t end = size;
    uint64_t offset = 0;
    while (offset < end) {
        if (end - offset < 16) {
            RemoveAllAndFree(false);
            return 0;
        }
        const uint8_t* header = buffer + offset;
        const uint64_t polygonSize = U32(header);
        // A polygon must cover at least its 16-byte header, which also guarantees that the outer
        // loop moves forward.
        if (polygonSize < 16 || polygonSize > end - offset) {
            RemoveAllAndFree(false);
            return 0;
        }
        const uint64_t polygonEnd = offset + polygonSize;
        // Count the points of the curve records, each checked against the polygon's size.
        uint32_t total = 1;
        // This pass settles the point count and checks each record, so the second pass can read
        // the same records without checking again. The total starts at 1 for the start point in
        // the header.
        for (uint64_t pos = offset + 16; pos < polygonEnd;) {
            if (polygonEnd - pos < 4) {
                RemoveAllAndFree(false);
                return 0;
            }
            const uint32_t count = U16(buffer + pos + 2);
            // Four bytes of type and count, then eight per point: three points make 28 bytes.
            const uint64_t recordSize = 4 + uint64_t(count) * 8;
            total += count;
            // The total must fit the 16-bit count that SetPointCount takes.
            if (recordSize > polygonEnd - pos || total > 0xFFFF) {
                RemoveAllAndFree(false);
                return 0;
            }
            pos += recordSize;
        }
        CTTPath* path = new CTTPath;
        path->EnableUndo();
        path->SetPointCount(uint16_t(total));
        path->PointAt(0).Set(KTGlyphPoint::onCurve, FixedInteger(header + 8, scale),
                             FixedInteger(header + 12, scale));
        int index = 1;
        for (uint64_t pos = offset + 16; pos < polygonEnd;) {
            const uint16_t type = U16(buffer + pos);
            const uint32_t count = U16(buffer + pos + 2);
            const uint8_t* point = buffer + pos + 4;
            for (uint32_t k = 0; k < count; ++k, point += 8) {
                KTGlyphPoint& g = path->PointAt(index++);
                // Points of a line record (type 1) are all on the curve. In other records just the
                // last one is: three points become off, off, on.
                const bool on = type == 1 || k + 1 == count;
                g.Set(on ? KTGlyphPoint::onCurve : KTGlyphPoint::offCurve, FixedInteger(point, scale),
                      FixedInteger(point + 4, scale));
                if (!on)
                    g.steps = steps;
            }
            pos += 4 + uint64_t(count) * 8;
        }
        AddTail(path);
        offset = polygonEnd;
    }
    // Reached after the last polygon has passed its checks, so a partly read outline is not marked
    // valid.
    SetModifiedFlags(GetModifiedFlags() | kValid);
    return 1;
}
