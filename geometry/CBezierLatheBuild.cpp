// CBezierLatheObject::BuildGeometry: sampling the profile, the rings, the strips between them, the caps
// of a partial sweep and the finish.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierPath.h"
#include "geometry/CExtrusionObject.h"
#include "geometry/KTPrimitiveSupport.h"
#include "materials/CMaterialCategoryList.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectSurfaces.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Sent at the end of a refused build as well as of a finished one.
constexpr int kBuiltChange = 2406;

// One point of the sampled profile: the record and parameter it came from, its position, its unit
// normal in the profile plane and its texture v.
struct Sample {
    int record = 0;
    double t = 0.0;
    double x = 0.0, y = 0.0;
    double nx = 0.0, ny = 0.0;
    // Set on the samples of a gap segment except its last, which starts the next run. The strip
    // builder skips a strip when either of its ends has it.
    bool gap = false;
    bool closing = false;
    // Left false on an inserted axis crossing, so the other end of the strip decides on which side
    // of the axis it lies.
    bool negative = false;
    float v = 0.0f;
};

// A zero vector is left as it is, which avoids a division by zero.
void Normalise(double& x, double& y) {
    const double length = std::sqrt(x * x + y * y);
    if (length > 0.0) {
        x /= length;
        y /= length;
    }
}

// The point turned about the y axis by the angle (radians); positive angles turn x towards -z.
CSVector Turn(double x, double y, double z, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return CSVector(float(x * c + z * s), float(y), float(-x * s + z * c));
}

// The samples of the profile: every record stepped in proportion to its segment's share of the length,
// with a sample inserted wherever the profile crosses the axis.
std::vector<Sample> SampleProfile(const CBezierLatheSegmentArray& records,
                                  const std::vector<CBezierPathSegment>& segments) {
    std::vector<Sample> samples;
    // Records and segments are read in parallel by index, so only the indices present in both are
    // used.
    const int count = std::min(records.GetSize(), int(segments.size()));
    if (count == 0)
        return samples;
    std::vector<double> lengths(static_cast<size_t>(count));
    double total = 0.0;
    for (int i = 0; i < count; ++i) {
        lengths[size_t(i)] = segments[size_t(i)].GetLength();
        total += lengths[size_t(i)];
    }
    // The step budget for the whole profile, 48 per unit of length within 8 to 96: length 1 gives
    // 48, length 0.1 gives 8 and length 3 gives 96.
    const int density = int(std::clamp(std::floor(total * 48.0), 8.0, 96.0));
    double xPrev = records.ElementAt(0).d.x, yPrev = records.ElementAt(0).d.y;
    samples.reserve(size_t(count) * 8);
    for (int i = 0; i < count; ++i) {
        const CBezierLatheSegment& r = records.ElementAt(i);
        const CBezierPathSegment& segment = segments[size_t(i)];
        int steps = 0;
        // With a budget of 48, a segment that makes up a quarter of the length gets 12 steps. The
        // test on total avoids dividing 0 by 0 when every segment has no length.
        if (total > 0.0)
            steps = int(std::clamp(std::floor(lengths[size_t(i)] / total * density), 0.0, double(density)));
        // A straight record needs only its two ends, whatever its share.
        if (r.IsStraight() || steps == 0)
            steps = 1;
        // A curve gets at least 4 steps however small its share, so the sum over all records can
        // exceed the budget.
        if (!r.IsStraight() && steps < 4)
            steps = 4;
        // Both ends are sampled, so a joint between two records appears twice, once with each
        // record's normal. The strip builder finds creases from such pairs.
        for (int k = 0; k <= steps; ++k) {
            const double t = double(k) / steps;
            const double x = r.X(t), y = r.Y(t);
            const bool gap = segment.IsGap() && k < steps;
            // The quotient is negative only when the two x values have opposite signs. If the
            // previous sample lies on the axis it is 0 and nothing is inserted, since a sample is
            // already there.
            if (x != 0.0 && xPrev / x < 0.0) {
                Sample crossing;
                crossing.record = i;
                // The parameter where the chord from the previous sample meets the axis.
                const double tPrev = k > 0 ? double(k - 1) / steps : 0.0;
                // Going from x = 2 at t = 0.25 to x = -2 at t = 0.5 gives 0.25 + 0.25 × 2 / 4 =
                // 0.375. With y running from 0 to 1, the next line gives 0.5. The crossing's x
                // stays exactly 0.
                crossing.t = tPrev + (t - tPrev) * xPrev / (xPrev - x);
                crossing.y = y - (y - yPrev) * x / (x - xPrev);
                // The normal is the chord turned by a quarter, (-dy, dx), the same sense as the
                // normals taken from the derivatives below.
                crossing.nx = -(y - yPrev);
                crossing.ny = x - xPrev;
                Normalise(crossing.nx, crossing.ny);
                crossing.gap = gap;
                samples.push_back(crossing);
            }
            Sample s;
            s.record = i;
            s.t = t;
            s.x = x;
            s.y = y;
            // When c is zero the derivative vanishes at t = 0 and would give no normal, so it is
            // taken slightly further along.
            const double td = (t == 0.0 && r.c.x == 0.0 && r.c.y == 0.0) ? 0.0001 : t;
            s.nx = -r.DY(td);
            s.ny = r.DX(td);
            Normalise(s.nx, s.ny);
            s.gap = gap;
            s.closing = segment.IsClosing() && k == steps;
            // The small tolerance keeps a point that rounding left just beside the axis from
            // counting as being on the other side.
            s.negative = x < -1e-10;
            samples.push_back(s);
            xPrev = x;
            yPrev = y;
        }
    }
    // Texture v runs from 1 at the first sample to 0 at the last, by chord length.
    float run = 0.0f;
    std::vector<float> along(samples.size(), 0.0f);
    for (size_t i = 1; i < samples.size(); ++i) {
        const double dx = samples[i].x - samples[i - 1].x, dy = samples[i].y - samples[i - 1].y;
        run += float(std::sqrt(dx * dx + dy * dy));
        along[i] = run;
    }
    // Distances of 0, 1 and 4 along the profile give v = 1, 0.75 and 0. The length across gaps is
    // included, and a profile with no length gets 0 throughout.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i].v = run > 0.0f ? 1.0f - along[i] / run : 0.0f;
    return samples;
}

// Packs the exact bits of x and y, so only identical floats match; 0 and -0 give different keys. z
// is left out because the cap faces are built at z = 0.
uint64_t PointKey(const CSVector& p) {
    uint32_t bx, by;
    std::memcpy(&bx, &p.x, 4);
    std::memcpy(&by, &p.y, 4);
    return (uint64_t(bx) << 32) | by;
}

// One cap face: a temporary extrusion of the run's points and the v of every point.
struct CapFace {
    std::unique_ptr<CExtrusionObject> object;
    // points and v run in parallel, in the order of the vertices given to the extrusion.
    std::vector<CSVector> points;
    std::vector<float> v;

    // The v of a cap vertex: that of the run point at its position, else of the nearest run point (a
    // point the triangulation added or moved apart from a coincident one).
    float VAt(const CSVector& p, const std::unordered_map<uint64_t, float>& exact) const {
        if (auto it = exact.find(PointKey(p)); it != exact.end())
            return it->second;
        float best = 1e30f, value = 0.0f;
        for (size_t i = 0; i < points.size(); ++i) {
            const float dx = points[i].x - p.x, dy = points[i].y - p.y;
            const float d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                value = v[i];
            }
        }
        return value;
    }
};

// The runs of samples between gaps; every run that closes a sub-path becomes a flat face at z = 0.
std::vector<CapFace> BuildCapFaces(const std::vector<Sample>& samples) {
    std::vector<CapFace> faces;
    const size_t n = samples.size();
    size_t i = 0;
    while (i < n) {
        CapFace face;
        KTPathVertexArray run;
        bool closes = false, afterGap = false;
        // A gap sample is passed over, and the first ordinary sample after it ends the run without
        // being consumed, so the next pass starts with it. A gap at the very start yields an empty
        // run, which is dropped below.
        for (; i < n; ++i) {
            const Sample& s = samples[i];
            if (s.gap) {
                afterGap = true;
                continue;
            }
            if (afterGap)
                break;
            // Noted before the test for coincident points, since the closing sample may itself be
            // skipped there.
            closes = closes || s.closing;
            // Of two samples at the same place, as at every joint, only the later one is kept.
            if (i + 1 < n && std::hypot(samples[i + 1].x - s.x, samples[i + 1].y - s.y) < 0.00001)
                continue;
            KTPathVertex vertex;
            // Rounded to float like the entry in points, so that a cap vertex the extrusion leaves
            // in place can be found by its exact bits.
            vertex.SetPosition(CVector(float(s.x), float(s.y), 0.0));
            run.Add(vertex);
            face.points.emplace_back(float(s.x), float(s.y), 0.0f);
            face.v.push_back(s.v);
        }
        // The closing point repeats the run's first point.
        if (face.points.size() > 1) {
            const CSVector& a = face.points.front();
            const CSVector& b = face.points.back();
            if (std::hypot(double(a.x - b.x), double(a.y - b.y)) < 0.00001) {
                face.points.pop_back();
                face.v.pop_back();
                // The vertex run must lose its last point together with points and v.
                run.SetSize(run.GetSize() - 1);
            }
        }
        if (!closes || face.points.size() < 3)
            continue;
        // The extrusion is only a temporary source of triangles, so building it must leave no undo
        // records.
        KTUndoSuppressor suppress;
        face.object = std::make_unique<CExtrusionObject>();
        face.object->BuildFromVertexArray(run);
        faces.push_back(std::move(face));
    }
    return faces;
}

} // namespace

int CBezierLatheObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    // An empty profile returns before ResetGeometry, so the mesh already present is left standing.
    if (m_profile->GetPointCount() == 0)
        return 1;
    ClampSweep();
    SetSmoothingMode(smoothGroups, true);
    ResetGeometry();

    std::vector<CBezierPathSegment> segments;
    segments.reserve(size_t(std::max(m_profile->GetSegmentCount(), 0)));
    m_profile->ForEachSegment([&](const CBezierPathSegment& segment) {
        segments.push_back(segment);
        return true;
    });
    const std::vector<Sample> samples = SampleProfile(m_segments, segments);
    const int n = int(samples.size());
    const int R = m_sweepSegments;
    const double delta = m_sweepAngle / R;
    const bool full = std::fabs(360.0 - m_sweepAngle) <= 0.00001;
    // A full turn joins its last strip back to ring 0 and needs no extra ring. A sweep of 90
    // degrees in 3 segments has a delta of 30 and 4 rings, at 0, 30, 60 and 90.
    const int rings = full ? R : R + 1;
    // What the exact surface needs to give its hits the mesh's texture coordinates.
    m_profileSamples.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        m_profileSamples[i] = {samples[i].record, samples[i].t, samples[i].x, samples[i].y, double(samples[i].v)};
    // The angle over which u would run from 0 to 1, as u is k / rings. The 90 degree example gives
    // 120, so its last ring, at 90 degrees, has u = 0.75.
    m_textureSweep = delta * rings;
    const bool capped = !full && (m_flags & kCapped) && m_profile->HasClosingPoint();

    // Refused: too few samples, points that are not numbers, or more than the 16-bit indices hold.
    bool sound = n >= 2;
    for (const Sample& s : samples)
        sound = sound && std::isfinite(s.x) && std::isfinite(s.y);
    // Worked out in 64 bits before any vertex is added, as triangles store 16-bit indices. With 36
    // rings of 100 samples it is 3600 vertices and 2 × 99 × 36 = 7128 triangles. The cap terms are
    // estimates, and each cap is checked again by its real counts.
    const int64_t vertexBound = int64_t(rings) * n + (capped ? 2 * int64_t(n) : 0);
    const int64_t triangleBound = 2 * int64_t(n - 1) * rings + (capped ? 4 * int64_t(n) : 0);
    if (!sound || vertexBound > kMaxElements || triangleBound > kMaxElements) {
        DropLookupTables();
        RebuildDrawList();
        ClearMeshFlagBits(kBoundsValid);
        // Bounds, draw list and listeners are brought up to date even for a refused build, since
        // ResetGeometry has already run.
        UpdateBounds();
        NotifyChange(kBuiltChange);
        return n < 2 && sound ? 1 : 0;
    }

    const std::vector<CapFace> caps = capped ? BuildCapFaces(samples) : std::vector<CapFace>();

    // Rings.
    std::vector<int> ringVertex(size_t(rings) * size_t(n));
    const double step = delta * kPi / 180.0;
    // Equal positions share one index, so a sample on the axis uses the same vertex in every ring.
    // The crease tests below rely on this when they compare vertex indices.
    for (int k = 0; k < rings; ++k) {
        for (int i = 0; i < n; ++i)
            ringVertex[size_t(k) * n + i] =
                vertices.FindOrAdd(Turn(samples[i].x, samples[i].y, 0.0, k * step));
    }
    // Ring 0's normals, for the crease tests.
    CSVectorArray creaseNormals;
    // A scratch table: equal normals get equal indices, so the crease tests compare integers. None
    // of these indices reaches the mesh.
    creaseNormals.CreateLookupTable();
    std::vector<int> ringNormal(static_cast<size_t>(n));
    const double half = (m_flags & kSmooth) ? 0.0 : step / 2.0;
    for (int i = 0; i < n; ++i)
        ringNormal[size_t(i)] = creaseNormals.FindOrAdd(Turn(samples[i].nx, samples[i].ny, 0.0, half));
    const auto V = [&](int k, int i) { return ringVertex[size_t(k) * n + i]; };

    // Surface.
    if (GetSurfaces()->GetSize() == 0) {
        KTUndoSuppressor suppress;
        KTString name;
        name.Format("Lathe Surface %u", 1u);
        KTString materialName;
        materialName.LoadString(kMaterialNameId);
        CMaterial* material = GetMaterialLibrary().FindMaterial(materialName.GetString());
        auto* surface = new CSurfaceMaterial(name, material);
        surface->EnableUndo();
        GetSurfaces()->SetAtGrow(0, surface);
    }

    // Strips.
    KTMeshTriangle base;
    base.Init();
    base.shadingFlags = 0xC051;
    base.smoothingGroups = 1;
    base.surface = 0;
    const bool smooth = (m_flags & kSmooth) != 0;
    const bool closingPoint = m_profile->HasClosingPoint();
    // M is the smoothing group of the current triangles and H the mask that flips it: 1 and 3 give
    // 1, 2, 1, 2 while 4 and 12 give 4, 8, 4, 8.
    uint32_t M = 1, H = 3;
    for (int p = 0; p + 1 < n; ++p) {
        if (samples[size_t(p)].gap || samples[size_t(p + 1)].gap)
            continue;
        // The last strip ends on the profile's starting vertex with a different normal, so it must
        // be set apart from the first strip as well as from the one before it. It therefore takes
        // a third pair, 16 and 32.
        if (closingPoint && p == n - 2 && V(0, 0) == V(0, p + 1) &&
            ringNormal[0] != ringNormal[size_t(p + 1)]) {
            M = 16;
            H = 48;
        } else if (V(0, p) == V(0, p + 1) && ringNormal[size_t(p)] != ringNormal[size_t(p + 1)]) {
            // The same vertex with two normals is a crease in the profile. Changing the group here
            // keeps the strips on its two sides from being smoothed together: in a smooth lathe
            // the first crease takes M from 1 to 4 and the second takes it back to 1.
            if (H == 3) {
                M = 4;
                H = 12;
            } else {
                M = 1;
                H = 3;
            }
        }
        // Beyond the axis the turned strip faces the opposite way, so emit exchanges two corners
        // to reverse its winding.
        const bool negative = samples[size_t(p)].negative || samples[size_t(p + 1)].negative;
        const float vp = samples[size_t(p)].v, vq = samples[size_t(p + 1)].v;
        for (int k = 0; k < rings; ++k) {
            int next = k + 1;
            // The last ring of a partial sweep has no strip after it; that of a full turn wraps to
            // ring 0.
            if (k == rings - 1) {
                if (!full)
                    continue;
                next = 0;
                // Within a row of 3 strips starting at 1 the groups would run 1, 2, 1, and the
                // last would blend with the first. Shifting it from 1 to 4 separates it from both
                // neighbours.
                if (!smooth) {
                    M <<= 2;
                    H <<= 2;
                }
            }
            const int A = V(k, p), B = V(k, p + 1), C = V(next, p), D = V(next, p + 1);
            // un comes from k + 1 and not from next, so with 4 rings the wrapping strip covers u
            // from 0.75 to 1 instead of running back to 0.
            const float uk = float(k) / float(rings), un = float(k + 1) / float(rings);
            const auto emit = [&](int a, int b, int c, float u0, float u1, float u2, float v0, float v1,
                                  float v2) {
                KTMeshTriangle t = base;
                t.smoothingGroups = M;
                t.vertices[0] = uint16_t(a);
                t.vertices[1] = uint16_t(b);
                t.vertices[2] = uint16_t(c);
                KTPrimitive::SetCornerUV(t, u0, u1, u2, v0, v1, v2);
                if (negative)
                    t.SwapCorners(1, 3);
                triangles.Add(t);
            };
            // The four corners are split along the diagonal from A to D, with both triangles wound
            // the same way. Where two corners share a vertex, on the axis or at a joint, a
            // triangle collapses and is removed at the finish.
            emit(D, C, A, un, un, uk, vq, vp, vp);
            emit(A, B, D, uk, uk, un, vp, vq, vq);
            // Neighbouring strips around the axis get different groups, which leaves the edges
            // between them hard.
            if (!smooth)
                M ^= H;
        }
    }

    // Caps: the start face as the cap builder made it, the end face turned by the sweep and reversed.
    for (const CapFace& face : caps) {
        const CExtrusionObject& cap = *face.object;
        if (cap.GetVertexCount() == 0 || cap.GetNormals().GetSize() == 0)
            continue;
        std::unordered_map<uint64_t, float> exact;
        // emplace keeps the first entry, so of two run points at one position the earlier one
        // gives the v.
        for (size_t i = 0; i < face.points.size(); ++i)
            exact.emplace(PointKey(face.points[i]), face.v[i]);
        std::vector<float> capV(size_t(cap.GetVertexCount()));
        for (int j = 0; j < cap.GetVertexCount(); ++j)
            capV[size_t(j)] = face.VAt(cap.GetVertices()[j].position, exact);
        // Checked with the real counts for both ends together and before anything is added, so a
        // cap that does not fit is left out at both ends, not just at one.
        if (vertices.GetSize() + 2 * int64_t(cap.GetVertexCount()) > kMaxElements ||
            triangles.GetSize() + 2 * int64_t(cap.GetTriangleCount()) > kMaxElements)
            continue;
        for (int end = 0; end < 2; ++end) {
            // R × step is the whole sweep in radians: 3 steps of 30 degrees make a quarter turn.
            const double angle = end == 0 ? 0.0 : R * step;
            std::vector<int> map(size_t(cap.GetVertexCount()));
            for (int j = 0; j < cap.GetVertexCount(); ++j) {
                const CSVector& q = cap.GetVertices()[j].position;
                map[size_t(j)] = vertices.FindOrAdd(Turn(q.x, q.y, q.z, angle));
            }
            for (int j = 0; j < cap.GetTriangleCount(); ++j) {
                // Works on a copy, so the extrusion's triangles are still unchanged for the second
                // end.
                KTMeshTriangle t = cap.GetTriangle(j);
                bool valid = true;
                for (int c = 0; c < 3; ++c) {
                    const int index = t.vertices[c];
                    valid = valid && index < cap.GetVertexCount();
                    if (!valid)
                        break;
                    t.vertices[c] = uint16_t(map[size_t(index)]);
                    // u is constant over a cap, 0 on the start face and 1 on the end face; v
                    // follows the profile.
                    t.u[c] = float(end);
                    t.v[c] = capV[size_t(index)];
                    // Normal indices taken over from the extrusion mean nothing in this mesh, so
                    // they are cleared here and RecomputeAllNormals fills them in.
                    t.cornerNormals[c] = 0;
                }
                if (!valid)
                    continue;
                t.faceNormal = 0;
                t.shadingFlags = uint16_t(
                    (t.shadingFlags & ~(KTMeshTriangle::kAnalyticSurface | KTMeshTriangle::kEdgeMarkerMask)) |
                    KTMeshTriangle::kOwnTextureCoordinates);
                t.smoothingGroups = 0x100;
                // The end face looks away from the start face, so its winding is reversed.
                if (end == 1)
                    t.SwapCorners(1, 3);
                triangles.Add(t);
            }
        }
    }

    // Finish.
    DropLookupTables();
    // Comes before the edge map, so that collapsed triangles from joints and axis points leave no
    // edges in it.
    RemoveDegenerateTriangles();
    BuildEdgeMap();
    RecomputeAllNormals();
    // The edge map serves only this finish and is emptied once the normals exist.
    edgeMap.Empty();
    markedEdges = 0;
    UpdateTrianglePlanes();
    ClearMeshFlagBits(kBoundsValid);
    UpdateBounds();
    RebuildDrawList();
    SetModelerFlagBits(kAllChanged);
    ClearMeshFlagBits(kStoresGeometry | kOwnsGeometry);
    NotifyChange(kBuiltChange);
    return 1;
}
