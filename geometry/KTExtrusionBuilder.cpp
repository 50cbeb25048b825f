/*
 * Turns closed contours into an extruded triangle mesh: caps at one or both ends, and walls, bevel
 * bands and flat rings around each contour. The contours are index ranges over one shared vertex
 * array. They must be classified, given corner normals and separated before BuildMeshFromContours
 * runs. There the caps are triangulated first, because that step can put new points on outline
 * edges, and WalkRings must cut every ring at those same points to keep the solid closed. All
 * pieces go through the same find-or-add vertex table, so neighbours share vertices, and running
 * out of mesh capacity during the build is noted in m_buildResult, which then empties the mesh.
 */
#include "geometry/KTExtrusionBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "foundation/KTException.h"
#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshTriangleArray.h"
#include "geometry/CMeshVertexArray.h"
#include "geometry/CSVectorArray.h"
#include "geometry/KTTriangulate.h"
#include "platform/MessageBox.h"

namespace {

// Both variables are shared by all builders, not kept per object.
bool g_showTriangulationErrors = true;
int g_triangulationFailures = 0;

constexpr uint32_t kTriangulationFailedText = 21549;

// FindOrAdd only sees these rounded values, so two double-precision positions that round to the
// same floats are one position to it.
CSVector Single(const CVector& v) {
    return CSVector(float(v.x), float(v.y), float(v.z));
}

// Box of a contour's positions (double precision, as the winding test reads them).
struct Box {
    // The bounds start inverted, so a contour without points gives a box for which MayWind is
    // false everywhere.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    explicit Box(const CExtrusionPath& c) {
        for (int i = 0; i < c.GetCount(); ++i) {
            const KTPathVertex* v = c.VertexAt(i);
            if (!v)
                break;
            const CVector& p = v->GetPosition();
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    }
    // Outside the box a closed contour's winding number is exactly 0.
    bool MayWind(double x, double y) const { return y > y0 && y <= y1 && x > x0; }
};

// Flips between the two groups; a value that is neither of them becomes a.
uint32_t ToggleGroup(uint32_t group, uint32_t a, uint32_t b) {
    return group == a ? b : a;
}

// The point at t of the way from a to b (a point on a split edge from the edge's ends).
CVector Blend(const CVector& a, const CVector& b, double t) {
    return a * (1.0 - t) + b * t;
}

} // namespace

// Walks the pieces of a contour's rings in order. Each vertex has an incoming and an outgoing side, whose
// offset points differ at a split corner: there the corner piece from the incoming to the outgoing side
// closes the gap between the two offset edges; then comes the edge from the vertex's outgoing side to
// its successor's incoming side, cut at the points the cap triangulation put on it. piece(a, b, sharp)
// makes the triangles of one piece with the same corner order for every kind, so the rings stay closed
// loops.
template <class Piece> void KTExtrusionBuilder::WalkRings(const CExtrusionPath& contour, Piece piece) const {
    // m_edgeSplitStarts has one entry more than there are vertices. While it is empty this gives
    // -1, the range test below fails, and each edge is walked as one piece.
    const int splitEdges = int(m_edgeSplitStarts.size()) - 1;
    for (int i = 0; i < contour.GetCount(); ++i) {
        const KTPathVertex* vi = contour.VertexAt(i);
        const KTPathVertex* vj = contour.VertexAt(contour.NextIndex(i));
        if (!vi || !vj)
            break;
        if (vi->IsSplitCorner())
            piece(RingSample{vi, KTPathVertex::kIncoming}, RingSample{vi, KTPathVertex::kOutgoing}, false);
        RingSample from{vi, KTPathVertex::kOutgoing};
        const RingSample to{vj, KTPathVertex::kIncoming};
        // Splits are filed under the start vertex's index in the shared array, not under its
        // position in this contour.
        const int v = contour.GetFirst() + i;
        if (v >= 0 && v < splitEdges) {
            const CVector& pa = vi->GetPosition();
            const CVector d = vj->GetPosition() - pa;
            // The split point is projected onto the edge to find its share t. For an edge from
            // (0,0) to (10,0) and a split at (2.5,0), length2 is 100 and the dot product 25, so t
            // is 0.25. An edge of zero length gives t = 0.
            const double length2 = d.Dot(d);
            for (int k = m_edgeSplitStarts[size_t(v)]; k < m_edgeSplitStarts[size_t(v) + 1]; ++k) {
                const int index = m_edgeSplits[size_t(k)];
                // A split that could not be mapped to a vertex is stored as -1. It is passed over,
                // and the next piece simply reaches further.
                if (index < 0 || index >= m_vertices.GetSize())
                    continue;
                RingSample at{vi, KTPathVertex::kOutgoing, vj, KTPathVertex::kIncoming};
                at.point = &m_vertices.ElementAt(index);
                const double t = length2 > 0.0 ? (at.point->GetPosition() - pa).Dot(d) / length2 : 0.0;
                // Split points are stored in single precision, so the projection can land slightly
                // outside the edge.
                at.t = std::clamp(t, 0.0, 1.0);
                // Only the first piece of an edge can be sharp, since from.point is set after
                // that. The smoothing group thus changes at a corner and never at a split inside
                // an edge.
                piece(from, at, from.point == nullptr && !vi->IsSmooth());
                from = at;
            }
        }
        // The closing piece of the edge. Without splits it is the whole edge, and from.point is
        // still null, so it carries the sharp flag itself.
        piece(from, to, from.point == nullptr && !vi->IsSmooth());
    }
}

void KTExtrusionBuilder::SampleRing(const KTBevelProfile& profile, const RingSample& s, KTBevelRing& ring,
                                    bool wantFull, bool wantIntermediate) const {
    // A sample without a point is a contour vertex and has offsets of its own. One with a point is
    // a split on the edge from a to b and has to borrow them from the two ends.
    if (!s.point) {
        GetRingPoints(profile, *s.a, ring, wantFull, wantIntermediate, s.sideA);
        return;
    }
    KTBevelRing ra, rb;
    GetRingPoints(profile, *s.a, ra, wantFull, wantIntermediate, s.sideA);
    GetRingPoints(profile, *s.b, rb, wantFull, wantIntermediate, s.sideB);
    // Vertices added by the triangulation have no normals, so only the outline point is requested
    // here and the side has no effect.
    GetRingPoints(profile, *s.point, ring, false, false, KTPathVertex::kOutgoing);
    // The ends' offsets from their outline points, blended, from the sample's own outline point.
    const auto offset = [&](CVector KTBevelRing::*level) {
        // Offsets are blended, not positions, so the sample stays tied to its own outline point.
        // With end offsets of 2 and 4 along x and t = 0.25, the sample is moved by 2 * 0.75 + 4 *
        // 0.25 = 2.5.
        return ring.outline + Blend(ra.*level - ra.outline, rb.*level - rb.outline, s.t);
    };
    if (wantFull)
        ring.full = offset(&KTBevelRing::full);
    if (wantIntermediate)
        ring.intermediate = offset(&KTBevelRing::intermediate);
}

CVector KTExtrusionBuilder::SampleShadingNormal(const RingSample& s) const {
    const CVector na = s.a->GetShadingNormal(s.sideA);
    if (!s.point)
        return na;
    CVector n = Blend(na, s.b->GetShadingNormal(s.sideB), s.t);
    // Opposed normals can cancel: (1,0,0) and (-1,0,0) at t = 0.5 give the zero vector, which has
    // no direction. The negated comparison also catches NaN. Both cases fall back to the start
    // vertex's normal.
    if (!(n.Dot(n) > 1e-20))
        return na;
    n.Normalize();
    return n;
}

CVector KTExtrusionBuilder::SampleBlendedNormal(const RingSample& s, int blend) const {
    if (!s.point)
        return s.a->GetBlendedNormal(blend, s.sideA);
    // The shading normal is interpolated and normalized first and the blend applied to the result,
    // so a split point goes through the blend step once.
    return KTPathVertex::BlendNormal(SampleShadingNormal(s), blend);
}

KTExtrusionBuilder::KTExtrusionBuilder() = default;

KTExtrusionBuilder::~KTExtrusionBuilder() {
    ClearBuildStorage();
    m_vertices.SetSize(0);
}

// Takes over the settings only. Contours, outline vertices, cap pieces and the last build result
// stay as they are.
void KTExtrusionBuilder::CopyParameters(const KTExtrusionBuilder& source) {
    m_bevelDepth = source.m_bevelDepth;
    m_bevelSides = source.m_bevelSides;
    m_bevelStyle = source.m_bevelStyle;
    m_curveQuality = source.m_curveQuality;
    m_meshQuality = source.m_meshQuality;
    m_flags = source.m_flags;
    m_size = source.m_size;
}

float KTExtrusionBuilder::GetEffectiveBevelDepth() const {
    if (m_bevelStyle == 0)
        return 0.0f;
    const float depth = float(m_size.z);
    // Two bevels share the depth, so each may take at most half. For a depth of 10 and a bevel of
    // 8, two sides give 5, while a single side keeps 8.
    const float limit = m_bevelSides == 2 ? depth / 2.0f : depth;
    return std::min(m_bevelDepth, limit);
}

int KTExtrusionBuilder::GetEffectiveMeshQuality() const {
    return std::clamp<int>(m_meshQuality, 0, kMaxMeshQuality);
}

void KTExtrusionBuilder::SetShowTriangulationErrors(bool show) {
    g_showTriangulationErrors = show;
}
bool KTExtrusionBuilder::GetShowTriangulationErrors() {
    return g_showTriangulationErrors;
}
int KTExtrusionBuilder::GetTriangulationFailureCount() {
    return g_triangulationFailures;
}
void KTExtrusionBuilder::ResetTriangulationFailureCount() {
    g_triangulationFailures = 0;
}

// Empties what one build leaves behind, but not the settings or the mesh. m_contourList holds
// plain pointers to the contours owned by m_contours, so the two must be cleared together.
void KTExtrusionBuilder::ClearBuildStorage() {
    m_vertices.RemoveAll();
    {
        KTUndoSuppressor suppress;
        m_contours.RemoveAllAndFree(false);
    }
    m_contourList.clear();
    m_capPieces.RemoveAll();
    m_edgeSplitStarts.clear();
    m_edgeSplits.clear();
}

// Rebuilds the indexable view of m_contours and has to be called again whenever that list changes.
// The cast relies on only CExtrusionPath objects being put into the list.
void KTExtrusionBuilder::RefreshContourList() {
    m_contourList.clear();
    for (KTPosition pos = m_contours.GetHeadPosition(); pos;)
        m_contourList.push_back(static_cast<CExtrusionPath*>(m_contours.GetNext(pos)));
}

// Replaces the current contours with flattened copies of the given paths. The outline itself is
// only read.
void KTExtrusionBuilder::FlattenOutline(KTPathList& outline) {
    ClearBuildStorage();
    KTUndoSuppressor suppress;
    for (KTPosition pos = outline.GetHeadPosition(); pos;) {
        KTPath* path = outline.GetPath(pos);
        // The position moves on before the null test, so that the continue below cannot repeat the
        // same entry.
        outline.GetNext(pos);
        if (!path)
            continue;
        CExtrusionPath* contour = new CExtrusionPath;
        contour->EnableUndo();
        // The contour appends its points to the shared array, so the array must be set before
        // FlattenPath runs.
        contour->SetVertexArray(&m_vertices);
        contour->FlattenPath(path, m_curveQuality);
        // A path that yields no points is deleted here; any other contour now belongs to
        // m_contours.
        if (contour->GetCount() > 0)
            m_contours.AddTail(contour);
        else
            delete contour;
    }
    RefreshContourList();
}

// Finds how deeply each contour is nested and gives it a direction to match. For a ring with an
// island in its hole, the outer contour has depth 0 and runs clockwise, the hole has depth 1 and
// runs the other way, and the island has depth 2 and is clockwise again.
void KTExtrusionBuilder::ClassifyContours() {
    RefreshContourList();
    // Depth is built up by increments and crossing is only ever set below, so both must start
    // clean when contours are classified again.
    for (CExtrusionPath* c : m_contourList) {
        c->UpdateOrientation();
        c->ClearCrossing();
        c->ResetDepth();
    }
    // boxes runs parallel to m_contourList and is read with the same index p.
    std::vector<Box> boxes;
    boxes.reserve(m_contourList.size());
    for (CExtrusionPath* c : m_contourList)
        boxes.emplace_back(*c);
    for (size_t p = 0; p < m_contourList.size(); ++p) {
        CExtrusionPath* P = m_contourList[p];
        if (P->GetCount() < 1)
            continue;
        // P's own edges in bands: a point's winding sums the edges of its band, the same sum.
        const WindingBands bands = MakeWindingBands({P});
        const auto inside = [&](const CSVector& point) {
            // The cheap test comes first: for contours lying apart it settles most points without
            // summing any edges.
            if (!boxes[p].MayWind(point.x, point.y))
                return 0;
            if (bands.count > 0)
                return bands.Winding(point.x, point.y) != 0 ? 1 : 0;
            return P->ContainsPoint(point);
        };
        for (size_t q = 0; q < m_contourList.size(); ++q) {
            CExtrusionPath* Q = m_contourList[q];
            if (q == p || Q->GetCount() < 1)
                continue;
            // The first point alone decides the nesting. The remaining points only serve to find
            // out whether the two contours cross.
            const int first = inside(Q->GetPoint(0));
            if (first)
                Q->IncrementDepth();
            for (int i = 1; i < Q->GetCount(); ++i) {
                // A point on the other side of P than the first one proves a crossing. Both
                // contours are marked, and one such point is enough.
                if (inside(Q->GetPoint(i)) != first) {
                    P->SetCrossing();
                    Q->SetCrossing();
                    break;
                }
            }
        }
    }
    for (CExtrusionPath* c : m_contourList) {
        // Crossing contours all get the same direction, whatever their depth. Where two of them
        // overlap their windings then add up to 2 or -2 instead of cancelling to 0, and the
        // overlap stays filled.
        const bool clockwise = c->IsCrossing() || c->GetDepth() % 2 == 0;
        if (c->IsClockwise() != clockwise)
            c->Reverse();
    }
}

// BuildFromVertexArray runs this after ClassifyContours and before SeparateCoincidentPoints, so
// the normals follow the final direction of each contour and come from points that have not been
// nudged.
void KTExtrusionBuilder::ComputeCornerNormals() {
    for (CExtrusionPath* c : m_contourList)
        c->ComputeCornerNormals();
}

// Works inside each contour first and between contours afterwards. It must come before the cap
// triangulation, which then gets the moved points.
void KTExtrusionBuilder::SeparateCoincidentPoints() {
    for (CExtrusionPath* c : m_contourList)
        c->NudgeDuplicatePoints();
    CExtrusionPath::SeparateContours(m_contourList);
}

void KTExtrusionBuilder::ReportTriangulationFailure() {
    // The flag and the counter record the failure even when the message is switched off.
    m_capsFailed = true;
    if (g_showTriangulationErrors) {
        KTString text;
        if (!text.LoadString(kTriangulationFailedText))
            text = "The caps of the outline could not be triangulated.";
        platform::ShowMessageBox(text.GetString(), "Kalvo 3D",
                                 platform::kMessageOk | platform::kMessageIconInformation);
    }
    ++g_triangulationFailures;
}

// Returns 0 when there is nothing to triangulate and 1 otherwise, also after a failure, which is
// told by m_capsFailed. On the way it may append vertices to m_vertices and fills the edge splits
// that WalkRings reads.
int KTExtrusionBuilder::TriangulateCaps() {
    // Cleared before the early return, so that the rings are never cut at splits belonging to an
    // earlier outline.
    m_capPieces.RemoveAll();
    m_edgeSplitStarts.clear();
    m_edgeSplits.clear();
    m_capsFailed = false;
    if (m_contourList.empty() || m_vertices.GetSize() < 3)
        return 0;
    const int n = m_vertices.GetSize();
    KTTriangulateIO in, out;
    in.points.reserve(size_t(n) * 2);
    in.pointMarkers.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const CVector& p = m_vertices.ElementAt(i).GetPosition();
        // Rounded to single precision although passed as double. The comparison of output points
        // with in.points below is made against these rounded values.
        in.points.push_back(double(float(p.x)));
        in.points.push_back(double(float(p.y)));
        // Each point is marked with its own index, by which it is recognized in the output.
        in.pointMarkers.push_back(i);
    }
    // The start vertex of each segment.
    std::vector<int> segmentStart;
    // Entry s belongs to segment s. MapEdgeSplits depends on this array having the same order as
    // in.segments.
    segmentStart.reserve(size_t(n));
    for (CExtrusionPath* c : m_contourList) {
        for (int j = 0; j < c->GetCount(); ++j) {
            segmentStart.push_back(c->GetFirst() + j);
            in.segments.push_back(c->GetFirst() + j);
            // NextIndex closes the loop: a contour of three points starting at 4 gives the
            // segments 4-5, 5-6 and 6-4.
            in.segments.push_back(c->GetFirst() + c->NextIndex(j));
            in.segmentMarkers.push_back(1);
        }
    }
    const int quality = GetEffectiveMeshQuality();
    char switches[32];
    // A quality of 0 asks for no minimum angle, so -q is left out along with -X.
    if (quality != 0)
        std::snprintf(switches, sizeof switches, "-p -z -O -q%u.0 -X", unsigned(quality));
    else
        std::snprintf(switches, sizeof switches, "-p -z -O");
    // RejectCapTriangle reads m_bands, so the bands must be ready before the first triangle is
    // tested.
    BuildWindingBands();
    try {
        KTTriangulate(switches, in, out);
        const int outCount = int(out.points.size() / 2);
        std::vector<int> map(size_t(outCount), -1);
        for (int k = 0; k < outCount; ++k) {
            const int marker = k < int(out.pointMarkers.size()) ? out.pointMarkers[size_t(k)] : -1;
            const double x = out.points[2 * size_t(k)], y = out.points[2 * size_t(k) + 1];
            // From 2 upwards a marker names its input point without doubt. Markers 0 and 1 can
            // also turn up on added points, as 1 is the marker of every segment, so they count
            // only if the output point still has the place and coordinates of input point k.
            if (marker > 1 && marker < n) {
                map[size_t(k)] = marker;
            } else if ((marker == 0 || marker == 1) && k < n &&
                       std::fabs(x - in.points[2 * size_t(k)]) <= 1e-10 &&
                       std::fabs(y - in.points[2 * size_t(k) + 1]) <= 1e-10) {
                map[size_t(k)] = k;
            } else {
                // A point the triangulation added: a vertex of its own with no normals.
                if (m_vertices.GetSize() >= kMeshCapacity)
                    ThrowMemoryException();
                KTPathVertex added;
                added.SetPosition(CVector(float(x), float(y), 0.0));
                // Added vertices go behind the first n, outside the index range of every contour.
                // The contours keep their points, and the new ones are reached only through cap
                // pieces and edge splits.
                map[size_t(k)] = m_vertices.Add(added);
            }
        }
        for (size_t t = 0; t + 2 < out.triangles.size(); t += 3) {
            int corner[3];
            for (int k = 0; k < 3; ++k) {
                const int32_t index = out.triangles[t + size_t(k)];
                // An index outside the output points ends the triangulation instead of reading
                // past the end of map.
                if (index < 0 || index >= outCount)
                    ThrowMemoryException();
                corner[k] = map[size_t(index)];
            }
            // The triangulation is given segments but no holes, so it can also return triangles in
            // a hole or outside the outline. They are dropped here.
            if (RejectCapTriangle(corner[0], corner[1], corner[2]))
                continue;
            KTFacePrimitive piece;
            piece.m_kind = KTFacePrimitive::triangles;
            piece.m_flags = 0;
            for (int k = 0; k < 3; ++k)
                piece.m_indices.Add(uint16_t(corner[k]));
            m_capPieces.Add(piece);
        }
        // Runs last because it needs the finished map, and inside the try because its arrays may
        // fail to allocate.
        MapEdgeSplits(out, segmentStart, map);
    } catch (KTException* e) {
        // The exception is caught by pointer and has to be released by the handler.
        e->Delete();
        ReportTriangulationFailure();
    } catch (const std::bad_alloc&) {
        ReportTriangulationFailure();
    }
    // The bands hold copies of this outline's edges. They are dropped after a failure as well, so
    // that they cannot be applied to a different outline.
    m_bands = WindingBands();
    return 1;
}

// Turns the splits listed per segment into lists per start vertex, with the offsets in one array
// and the entries in another. For three vertices with 1, 0 and 2 splits, starts becomes 0, 1, 1,
// 3, and vertex 2 owns entries 1 and 2.
void KTExtrusionBuilder::MapEdgeSplits(const KTTriangulateIO& out, const std::vector<int>& segmentStart,
                                       const std::vector<int>& map) {
    // The size now includes the vertices added by the triangulation. They start no segment and get
    // empty ranges.
    const int n = m_vertices.GetSize();
    const size_t segments = segmentStart.size();
    // If the split table does not match the segments, both members stay empty and the rings use
    // uncut edges.
    if (out.segmentSplitStarts.size() != segments + 1)
        return;
    // Counted per start vertex, then filled in segment order (a vertex starts one segment).
    std::vector<int> count(size_t(n) + 1, 0);
    // Both passes must skip the same segments, otherwise the second would write more entries than
    // the first counted.
    const auto valid = [&](size_t s) {
        const int32_t b = out.segmentSplitStarts[s], e = out.segmentSplitStarts[s + 1];
        return segmentStart[s] >= 0 && segmentStart[s] < n && b >= 0 && b <= e &&
               size_t(e) <= out.segmentSplits.size();
    };
    for (size_t s = 0; s < segments; ++s) {
        if (valid(s))
            count[size_t(segmentStart[s])] += out.segmentSplitStarts[s + 1] - out.segmentSplitStarts[s];
    }
    std::vector<int> starts(size_t(n) + 1, 0);
    for (int v = 0; v < n; ++v)
        starts[size_t(v) + 1] = starts[size_t(v)] + count[size_t(v)];
    std::vector<int> splits(static_cast<size_t>(starts[size_t(n)]), -1);
    // The next free slot of each vertex, starting at the beginning of its range.
    std::vector<int> at(starts.begin(), starts.end() - 1);
    for (size_t s = 0; s < segments; ++s) {
        if (!valid(s))
            continue;
        for (int32_t k = out.segmentSplitStarts[s]; k < out.segmentSplitStarts[s + 1]; ++k) {
            const int32_t point = out.segmentSplits[size_t(k)];
            const int index = point >= 0 && size_t(point) < map.size() ? map[size_t(point)] : -1;
            // A point without a vertex still takes up its slot, as -1, so that the counts stay
            // right.
            splits[size_t(at[size_t(segmentStart[s])]++)] = index;
        }
    }
    // Stored only once both arrays are complete. If an allocation throws earlier, the members are
    // still empty and agree with each other.
    m_edgeSplitStarts = std::move(starts);
    m_edgeSplits = std::move(splits);
}

int KTExtrusionBuilder::WindingBands::BandOf(double y) const {
    // With y0 = 0, a scale of 2 and 16 bands, y = 3.2 falls in band 6, while y = 8 gives 16 and is
    // held at 15. The limits are checked before the conversion to int, so a far-off value cannot
    // overflow, and NaN goes to band 0.
    const double k = std::floor((y - y0) * scale);
    if (!(k > 0.0))
        return 0;
    return k >= count - 1 ? count - 1 : int(k);
}

// Sorts edges into horizontal bands by y, so that a winding test looks at one band instead of
// every edge. An empty result means that an index is not worthwhile or not possible; callers check
// count and then sum over the contours directly.
KTExtrusionBuilder::WindingBands
KTExtrusionBuilder::MakeWindingBands(const std::vector<CExtrusionPath*>& contours) {
    double y0 = 1e300, y1 = -1e300;
    int64_t edgeCount = 0;
    for (const CExtrusionPath* contour : contours) {
        for (int i = 0; i < contour->GetCount(); ++i) {
            const KTPathVertex* v = contour->VertexAt(i);
            if (!v)
                break;
            y0 = std::min(y0, v->GetPosition().y);
            y1 = std::max(y1, v->GetPosition().y);
            ++edgeCount;
        }
    }
    // Few edges are summed just as fast without an index. The height must be positive and finite
    // because the scale divides by it.
    if (edgeCount < 64 || !(y1 > y0) || !std::isfinite(y0) || !std::isfinite(y1))
        return {};
    WindingBands bands;
    // About four edges per band: 64 edges give 16 bands, and from 16384 edges on the number stays
    // at 4096.
    bands.count = int(std::min<int64_t>(4096, edgeCount / 4));
    bands.y0 = y0;
    bands.scale = bands.count / (y1 - y0);
    // Two passes: the number of entries per band, then the entries.
    std::vector<int> fill(size_t(bands.count) + 1, 0);
    const auto visit = [&](auto&& add) {
        for (const CExtrusionPath* contour : contours) {
            for (int i = 0; i < contour->GetCount(); ++i) {
                const KTPathVertex* a = contour->VertexAt(i);
                const KTPathVertex* b = contour->NextVertexAt(i);
                if (!a || !b)
                    break;
                const CVector& s = a->GetPosition();
                const CVector& e = b->GetPosition();
                // A horizontal edge covers no range of y and adds nothing to a winding.
                if (s.y == e.y)
                    continue;
                // An edge is listed in each band it touches. With y0 = 0 and a scale of 2, an edge
                // from y = 1.2 to 2.6 goes into bands 2 to 5. BandOf never decreases as y grows,
                // so a point level with the edge always falls into one of these bands.
                const int lo = bands.BandOf(std::min(s.y, e.y)), hi = bands.BandOf(std::max(s.y, e.y));
                for (int k = lo; k <= hi; ++k)
                    add(k, s, e);
            }
        }
    };
    // Counted in 64 bits, since a long edge is listed once for every band it crosses.
    int64_t total = 0;
    visit([&](int k, const CVector&, const CVector&) {
        ++fill[size_t(k)];
        ++total;
    });
    // Edges that each span most bands (a few long sides) make the index no better than the plain loop.
    if (total > 64 * edgeCount)
        return {};
    bands.first.assign(size_t(bands.count) + 1, 0);
    for (int k = 0; k < bands.count; ++k)
        bands.first[size_t(k) + 1] = bands.first[size_t(k)] + fill[size_t(k)];
    // Two vectors per entry, the start and the end of an edge, hence the factor 2 wherever edges
    // is indexed.
    bands.edges.resize(size_t(total) * 2);
    std::vector<int> at(bands.first.begin(), bands.first.end() - 1);
    visit([&](int k, const CVector& s, const CVector& e) {
        const size_t slot = size_t(at[size_t(k)]++) * 2;
        bands.edges[slot] = s;
        bands.edges[slot + 1] = e;
    });
    return bands;
}

// Needs count > 0, because an empty index has no band to look in; callers test that first.
int KTExtrusionBuilder::WindingBands::Winding(double x, double y) const {
    // Only edges whose y range holds y count, and all of them are listed in y's band.
    const int k = BandOf(y);
    int winding = 0;
    for (int i = first[size_t(k)]; i < first[size_t(k) + 1]; ++i)
        winding += CExtrusionPath::EdgeWinding(edges[2 * size_t(i)], edges[2 * size_t(i) + 1], x, y);
    return winding;
}

void KTExtrusionBuilder::BuildWindingBands() {
    m_bands = MakeWindingBands(m_contourList);
}

// Keeps a triangle if the winding at its centroid is not 0. The contours are segments of the
// triangulation, so one inner point can speak for the whole triangle. In a hole, the outer contour
// and the hole give 1 - 1 = 0 and the triangle goes; where two crossing contours overlap they give
// 2 in size and it stays.
bool KTExtrusionBuilder::RejectCapTriangle(int a, int b, int c) const {
    const int n = m_vertices.GetSize();
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
        return true;
    const CVector& pa = m_vertices.ElementAt(a).GetPosition();
    const CVector& pb = m_vertices.ElementAt(b).GetPosition();
    const CVector& pc = m_vertices.ElementAt(c).GetPosition();
    // The centroid in double precision: rounded to single precision, the centroid of a sliver along
    // the outline may fall outside it and leave a crack in the cap.
    const double x = (pa.x + pb.x + pc.x) / 3.0;
    const double y = (pa.y + pb.y + pc.y) / 3.0;
    int winding = 0;
    if (m_bands.count > 0)
        return m_bands.Winding(x, y) == 0;
    for (const CExtrusionPath* contour : m_contourList)
        winding += contour->Winding(x, y);
    return winding == 0;
}

KTBevelProfile KTExtrusionBuilder::ComputeBevelProfile() const {
    KTBevelProfile profile;
    profile.widthScale = float(m_size.x);
    profile.heightScale = float(m_size.y);
    profile.depth = float(m_size.z);
    // The limited depth is used rather than m_bevelDepth, so the levels are computed from a bevel
    // that fits the extrusion.
    profile.bevelWidth = GetEffectiveBevelDepth();
    profile.flags = (m_flags & kBevelScaling) ? KTBevelProfile::kScaledOffsets : 0;
    // Derives the z levels from the fields set above, so it has to come last.
    profile.ComputeLevels();
    return profile;
}

// The lookup tables are created on the emptied arrays, so that FindOrAdd starts without entries
// from an earlier mesh.
void KTExtrusionBuilder::ResetMeshGeometry() {
    MeshVertices().SetSize(0);
    MeshNormals().SetSize(0);
    MeshTriangles().SetSize(0);
    MeshVertices().CreateLookupTable();
    MeshNormals().CreateLookupTable();
}

void KTExtrusionBuilder::DropMeshLookupTables() {
    MeshVertices().FreeLookupTable();
    MeshNormals().FreeLookupTable();
}

// A rough check made before the expensive work: each contour point counts once for a flat mesh and
// twice for one with depth. Passing it is no promise, because bevels and added points need more
// vertices, and AddMeshVertex and AppendTriangle check again. It also resets m_buildResult to
// kBuilt.
bool KTExtrusionBuilder::CheckMeshCapacity() {
    int64_t v = 0;
    for (const CExtrusionPath* c : m_contourList)
        v += c->GetCount();
    const int64_t levels = m_size.z > 1e-10 || m_size.z < -1e-10 ? 2 : 1;
    m_buildResult =
        v * levels > kMeshCapacity || m_vertices.GetSize() > kMeshCapacity ? kTooManyVertices : kBuilt;
    return m_buildResult == kBuilt;
}

void KTExtrusionBuilder::BuildMeshFromContours(bool capsOnly) {
    // When the outline is refused here, the mesh has not been touched yet.
    if (!CheckMeshCapacity())
        return;
    // Comes before the reserve and the rings: ReserveMesh counts the cap pieces and edge splits
    // made here, and WalkRings cuts at those splits.
    TriangulateCaps();
    const KTBevelProfile profile = ComputeBevelProfile();
    ResetMeshGeometry();
    ReserveMesh();
    BuildCaps(profile);
    if (!capsOnly)
        BuildBevels(profile);
    if (m_buildResult != kBuilt) {
        // The outline does not fit the mesh's 16-bit indices: no partial mesh is kept.
        ResetMeshGeometry();
    }
    DropMeshLookupTables();
}

// Estimates the final sizes to avoid repeated growth; the arrays can still grow if it falls short.
// A square of 4 points with 2 cap triangles, no splits and style 1 has t = 2, v = 4 and r = 3,
// which gives 2 * (2 + 4 * 3) = 28 triangles and 4 * 4 = 16 vertices.
void KTExtrusionBuilder::ReserveMesh() {
    int64_t t = 0;
    for (int p = 0; p < m_capPieces.GetSize(); ++p) {
        const KTFacePrimitive& piece = m_capPieces.ElementAt(p);
        const int n = piece.m_indices.GetSize();
        // Separate triangles use three indices each, while a strip or fan of n indices makes n - 2
        // triangles.
        t += piece.m_kind == KTFacePrimitive::triangles ? n / 3 : std::max(0, n - 2);
    }
    // The ring points of the contour vertices and of the cap's points on the outline.
    int64_t v = int64_t(m_edgeSplits.size());
    for (const CExtrusionPath* c : m_contourList)
        v += c->GetCount();
    int64_t r = 1;
    if (m_bevelStyle == 1)
        r = 3;
    else if (m_bevelStyle >= 2 && m_bevelStyle <= 5)
        r = m_bevelSides == 2 ? 5 : 4;
    const int64_t triangles = 2 * (t + v * r);
    const int64_t vertices = v * (r + 1);
    if (triangles == 0 || vertices == 0)
        return;
    const auto limit = [](int64_t n) { return int(std::min<int64_t>(n, kMeshCapacity)); };
    MeshTriangles().Reserve(limit(triangles));
    MeshVertices().Reserve(limit(vertices));
    // Normals get a higher limit than vertices because AddFaceNormal appends one per triangle
    // without looking for an equal one.
    MeshNormals().Reserve(int(std::min<int64_t>(2 * vertices, 4 * int64_t(kMeshCapacity))));
}

// Returns the index of an equal vertex or of a new one. When the mesh is full it returns kNone and
// sets m_buildResult. AppendTriangle drops any triangle with such a corner, so callers need not
// check.
uint16_t KTExtrusionBuilder::AddMeshVertex(const CVector& position) {
    CMeshVertexArray& vertices = MeshVertices();
    if (vertices.GetSize() >= kMeshCapacity) {
        // Only a position already held may still be found.
        const int before = vertices.GetSize();
        const int index = vertices.FindOrAdd(Single(position));
        // If the array grew, the position was new and does not fit. The surplus entry does no
        // harm, because BuildMeshFromContours empties the mesh once m_buildResult is set.
        if (vertices.GetSize() != before || index >= kMeshCapacity) {
            m_buildResult = kTooManyVertices;
            return KTMeshTriangle::kNone;
        }
        return uint16_t(index);
    }
    return uint16_t(vertices.FindOrAdd(Single(position)));
}

uint32_t KTExtrusionBuilder::AddMeshNormal(const CVector& normal) {
    return uint32_t(MeshNormals().FindOrAdd(Single(normal)));
}

CSVector KTExtrusionBuilder::FaceNormalOf(const KTMeshTriangle& t) const {
    // MeshVertices() is not const, but the array is only read here.
    CMeshVertexArray& vertices = const_cast<KTExtrusionBuilder*>(this)->MeshVertices();
    CSVector c[3];
    for (int k = 0; k < 3; ++k) {
        // The ring builders ask for the face normal before AppendTriangle drops triangles with a
        // kNone corner, so an index beyond the array has to be caught here.
        if (t.vertices[k] >= vertices.GetSize())
            return CSVector();
        c[k] = vertices.PositionAt(t.vertices[k]);
    }
    CSVector n;
    (c[2] - c[1]).Cross(c[0] - c[1], n);
    n.Normalize();
    return n;
}

// Always appends, unlike AddMeshNormal, so the returned index is not shared with an earlier
// normal.
uint32_t KTExtrusionBuilder::AddFaceNormal(const KTMeshTriangle& t) {
    return uint32_t(MeshNormals().Add(FaceNormalOf(t)));
}

void KTExtrusionBuilder::AppendTriangle(const KTMeshTriangle& t) {
    for (uint16_t v : t.vertices) {
        if (v == KTMeshTriangle::kNone)
            return;
    }
    // Two corners on one vertex: a piece of zero width (a corner piece, a ring of zero offset).
    if (t.vertices[0] == t.vertices[1] || t.vertices[1] == t.vertices[2] || t.vertices[0] == t.vertices[2])
        return;
    CMeshTriangleArray& triangles = MeshTriangles();
    // The triangle is dropped, but the build goes on; BuildMeshFromContours discards the result at
    // the end.
    if (triangles.GetSize() >= kMeshCapacity) {
        m_buildResult = kTooManyTriangles;
        return;
    }
    triangles.SetAtGrow(triangles.GetSize(), t);
}

int KTExtrusionBuilder::AddCapVertex(const KTFacePrimitive& piece, int k, const KTBevelProfile& profile,
                                     float z) {
    if (k < 0 || k >= piece.m_indices.GetSize())
        return KTMeshTriangle::kNone;
    const int index = piece.m_indices.GetAt(k);
    if (index >= m_vertices.GetSize())
        return KTMeshTriangle::kNone;
    KTBevelRing ring;
    // Asks for the outline point only, which works for added vertices without normals too. The
    // scaling is the same as for walls and bands, so cap and ring corners come out at equal
    // positions and share one vertex.
    GetRingPoints(profile, m_vertices.ElementAt(index), ring, false, false, KTPathVertex::kOutgoing);
    ring.outline.z = z;
    return AddMeshVertex(ring.outline);
}

void KTExtrusionBuilder::BuildCaps(const KTBevelProfile& profile) {
    if (m_capPieces.GetSize() == 0)
        return;
    KTMeshTriangle base;
    base.Init();
    base.shadingFlags = 0x1;
    base.smoothingGroups = 0x1;
    base.surface = kCapSurface;
    const bool mirror = profile.IsMirrored();
    const auto cap = [&](float z, const CVector& normal, bool minusZ) {
        const uint32_t n = AddMeshNormal(normal);
        for (int p = 0; p < m_capPieces.GetSize(); ++p) {
            const KTFacePrimitive& piece = m_capPieces.ElementAt(p);
            const bool reversed = (piece.m_flags & KTFacePrimitive::kReversed) != 0;
            // Each of the three conditions turns the triangle round, and two of them cancel. A
            // plain piece on the back cap is swapped; if the profile is also mirrored, it is not.
            const bool swap = (reversed != minusZ) != mirror;
            const auto emit = [&](int a, int b, int c, uint16_t flagsMask, uint16_t flagsAdd) {
                KTMeshTriangle t = base;
                t.vertices[0] = uint16_t(AddCapVertex(piece, a, profile, z));
                t.vertices[1] = uint16_t(AddCapVertex(piece, b, profile, z));
                t.vertices[2] = uint16_t(AddCapVertex(piece, c, profile, z));
                t.faceNormal = n;
                t.cornerNormals[0] = t.cornerNormals[1] = t.cornerNormals[2] = n;
                // SwapCorners counts corners from 1, so this exchanges the first and the last.
                if (swap)
                    t.SwapCorners(1, 3);
                // With the base flags of 0x1, the mask 0x3FFF clears the two top bits and leaves
                // 0x1, while strips set both bits and get 0xC001.
                t.shadingFlags = uint16_t((t.shadingFlags & flagsMask) | flagsAdd);
                AppendTriangle(t);
            };
            const int count = piece.m_indices.GetSize();
            switch (piece.m_kind) {
            case KTFacePrimitive::triangles:
                for (int i = 0; i + 2 < count; i += 3)
                    emit(i, i + 1, i + 2, 0x3FFF, 0);
                break;
            case KTFacePrimitive::strip:
                // Every second strip triangle has its first two corners exchanged so that all wind
                // alike. Five indices give (0,1,2), (2,1,3) and (2,3,4).
                for (int i = 0; i + 2 < count; i += 2) {
                    emit(i, i + 1, i + 2, 0xFFFF, 0xC000);
                    if (i + 3 < count)
                        emit(i + 2, i + 1, i + 3, 0xFFFF, 0xC000);
                }
                break;
            case KTFacePrimitive::fan:
                for (int i = 0; i + 2 < count; ++i)
                    emit(0, i + 1, i + 2, 0x3FFF, 0);
                break;
            default:
                break;
            }
        }
    };
    cap(profile.zF0, CVector(0, 0, 1), false);
    // Without depth both caps would lie in one plane, so a flat mesh has the front cap only.
    if (profile.depth > 1e-10f)
        cap(profile.zB0, CVector(0, 0, -1), true);
}

// Computes the scaled outline point and, on request, the fully offset point and the one in
// between. Levels not asked for are left untouched in ring. The z values come from the outline,
// and callers replace them with their own level.
void KTExtrusionBuilder::GetRingPoints(const KTBevelProfile& profile, const KTPathVertex& vertex,
                                       KTBevelRing& ring, bool wantFull, bool wantIntermediate,
                                       int side) const {
    const double sx = profile.widthScale < 0.0f ? -1.0 : 1.0;
    const double sy = profile.heightScale < 0.0f ? -1.0 : 1.0;
    double qx = sx, qy = sy;
    // Decides whether the bevel grows with the outline. At x = 2 with an offset of 0.5 and a width
    // scale of -3, the outline point is at -6. Plain offsets take over just the sign and give
    // -6.5; scaled ones give -7.5.
    if (profile.flags & KTBevelProfile::kScaledOffsets) {
        qx = profile.widthScale;
        qy = profile.heightScale;
    }
    const CVector& p = vertex.GetPosition();
    ring.outline = CVector(p.x * profile.widthScale, p.y * profile.heightScale, p.z);
    const double b = profile.bevelWidth;
    if (wantFull) {
        const CVector o = vertex.GetOffset(b, side);
        ring.full = ring.outline + CVector(qx * o.x, qy * o.y, o.z);
    }
    if (wantIntermediate) {
        // Style 2 takes the sine offset and every other style the versine one. BuildBand requests
        // this level for chamfers too, but their bands do not use it.
        const CVector o =
            m_bevelStyle == 2 ? vertex.GetOffsetSin45(b, side) : vertex.GetOffsetVersin45(b, side);
        ring.intermediate = ring.outline + CVector(qx * o.x, qy * o.y, o.z);
    }
}

namespace {

// Normals are taken on the unscaled outline; a negative scale turns them with the outline.
CVector MirrorNormal(const KTBevelProfile& profile, CVector n) {
    if (profile.widthScale < 0.0f)
        n.x = -n.x;
    if (profile.heightScale < 0.0f)
        n.y = -n.y;
    return n;
}

} // namespace

// Joins two rings of each contour, one towards the wall and one towards the cap, with two
// triangles per piece. The band names the ring, z level and kind of normal for either edge, so all
// the bevel shapes built from bands share this code.
void KTExtrusionBuilder::BuildBand(const KTBevelProfile& profile, const BandSpec& band, bool plusZ) {
    KTMeshTriangle base;
    base.Init();
    base.surface = kBevelSurface;
    base.shadingFlags = plusZ ? 0xC001 : 0x8001;
    const bool mirror = profile.IsMirrored();
    const int blend = plusZ ? 3 : 1;
    const CVector capNormal(0, 0, plusZ ? 1 : -1);
    const auto pick = [](const KTBevelRing& r, Band b) -> const CVector& {
        return b == Band::outline ? r.outline : b == Band::full ? r.full : r.intermediate;
    };
    const auto normal = [&](const RingSample& v, NormalKind kind) {
        switch (kind) {
        case NormalKind::shading:
            return MirrorNormal(profile, SampleShadingNormal(v));
        case NormalKind::blend:
            return MirrorNormal(profile, SampleBlendedNormal(v, blend));
        default:
            return capNormal;
        }
    };
    for (CExtrusionPath* contour : m_contourList) {
        uint32_t group = 0x2;
        WalkRings(*contour, [&](const RingSample& vi, const RingSample& vj, bool sharp) {
            // Faces on the two sides of a sharp corner get different groups, 0x2 and 0x4 in turn,
            // so they are not smoothed into each other. Each contour starts again at 0x2.
            if (sharp)
                group = ToggleGroup(group, 0x2, 0x4);
            KTBevelRing ri, rj;
            SampleRing(profile, vi, ri, true, true);
            SampleRing(profile, vj, rj, true, true);
            CVector wi = pick(ri, band.wallRing), wj = pick(rj, band.wallRing);
            CVector ci = pick(ri, band.capRing), cj = pick(rj, band.capRing);
            wi.z = wj.z = band.wallLevel;
            ci.z = cj.z = band.capLevel;
            const uint16_t Wi = AddMeshVertex(wi), Wj = AddMeshVertex(wj);
            const uint16_t Ci = AddMeshVertex(ci), Cj = AddMeshVertex(cj);
            const uint32_t NWi = AddMeshNormal(normal(vi, band.wallNormal));
            const uint32_t NWj = AddMeshNormal(normal(vj, band.wallNormal));
            const uint32_t NCi = AddMeshNormal(normal(vi, band.capNormal));
            const uint32_t NCj = AddMeshNormal(normal(vj, band.capNormal));
            const auto emit = [&](uint16_t a, uint32_t na, uint16_t b, uint32_t nb, uint16_t c, uint32_t nc) {
                KTMeshTriangle t = base;
                t.smoothingGroups = group;
                t.vertices[0] = a;
                t.vertices[1] = b;
                t.vertices[2] = c;
                t.cornerNormals[0] = na;
                t.cornerNormals[1] = nb;
                t.cornerNormals[2] = nc;
                // A mirrored outline reverses the winding, so one swap restores it. It must be
                // done before the face normal is computed.
                if (mirror)
                    t.SwapCorners(plusZ ? 1 : 2, 3);
                t.faceNormal = AddFaceNormal(t);
                t.UpdateSmoothFlag();
                // Kept also where the band folds over (a face turned away from its end): leaving it out
                // would open the solid.
                AppendTriangle(t);
            };
            // Both orders split the quad along the diagonal from Wi to Cj. The back end winds the
            // other way because there the cap ring lies on the opposite side in z.
            if (plusZ) {
                emit(Wi, NWi, Ci, NCi, Cj, NCj);
                emit(Cj, NCj, Wj, NWj, Wi, NWi);
            } else {
                emit(Ci, NCi, Wi, NWi, Cj, NCj);
                emit(Wj, NWj, Cj, NCj, Wi, NWi);
            }
        });
    }
}

namespace {
// Levels 0 to 3 of one end.
float Level(const KTBevelProfile& p, bool plusZ, int k) {
    const float f[4] = {p.zF0, p.zF1, p.zF2, p.zF3};
    const float b[4] = {p.zB0, p.zB1, p.zB2, p.zB3};
    return plusZ ? f[k] : b[k];
}
} // namespace

void KTExtrusionBuilder::BuildChamferBevel(const KTBevelProfile& profile, bool plusZ, bool minusZ) {
    SetSmoothingByGroups();
    // Here and in the two functions below, true stands for the front end and false for the back.
    for (bool end : {true, false}) {
        if (end ? !plusZ : !minusZ)
            continue;
        BuildBand(profile,
                  {Band::full, Level(profile, end, 3), NormalKind::blend, Band::outline,
                   Level(profile, end, 0), NormalKind::blend},
                  end);
    }
}

// Two bands meet at the intermediate ring on level 1. Both use the blended normal there, and the
// normals run from the cap's through the blend to the wall's, so the facets shade as one curve.
void KTExtrusionBuilder::BuildRoundBevel(const KTBevelProfile& profile, bool plusZ, bool minusZ) {
    for (bool end : {true, false}) {
        if (end ? !plusZ : !minusZ)
            continue;
        BuildBand(profile,
                  {Band::intermediate, Level(profile, end, 1), NormalKind::blend, Band::outline,
                   Level(profile, end, 0), NormalKind::cap},
                  end);
        BuildBand(profile,
                  {Band::full, Level(profile, end, 3), NormalKind::shading, Band::intermediate,
                   Level(profile, end, 1), NormalKind::blend},
                  end);
    }
}

// The counterpart of the round bevel: the middle ring sits on level 2, and the normals at the
// outer edges are exchanged, the wall's next to the cap and the cap's next to the wall. The
// blended normal is again common to both bands.
void KTExtrusionBuilder::BuildCoveBevel(const KTBevelProfile& profile, bool plusZ, bool minusZ) {
    for (bool end : {true, false}) {
        if (end ? !plusZ : !minusZ)
            continue;
        BuildBand(profile,
                  {Band::intermediate, Level(profile, end, 2), NormalKind::blend, Band::outline,
                   Level(profile, end, 0), NormalKind::shading},
                  end);
        BuildBand(profile,
                  {Band::full, Level(profile, end, 3), NormalKind::cap, Band::intermediate,
                   Level(profile, end, 2), NormalKind::blend},
                  end);
    }
}

int KTExtrusionBuilder::BuildSideWalls(const KTBevelProfile& profile, bool useOffset, double z0, double z1) {
    return BuildWalls(profile, useOffset, z0, z1, false);
}

int KTExtrusionBuilder::BuildRimWalls(const KTBevelProfile& profile, bool useOffset, double z0, double z1) {
    return BuildWalls(profile, useOffset, z0, z1, true);
}

// Builds upright walls between z0 and z1, on the outline or at the full offset. The corner order
// assumes the direction from z0 to z1, so exchanging the two would turn the walls inside out.
int KTExtrusionBuilder::BuildWalls(const KTBevelProfile& profile, bool useOffset, double z0, double z1,
                                   bool rim) {
    if (std::fabs(z1 - z0) < 1e-10)
        return 0;
    KTMeshTriangle base;
    base.Init();
    base.surface = kWallSurface;
    base.shadingFlags = rim ? 0x8001 : 0xC001;
    // Side walls use groups the bevel bands do not use, so the edge between a wall and a band is
    // not smoothed by groups.
    const uint32_t groupA = rim ? 0x2 : 0x8, groupB = rim ? 0x4 : 0x10;
    const bool mirror = profile.IsMirrored();
    // The rim's inner wall faces into the outline: its normals are the outline's turned inwards and its
    // triangles wind the other way.
    const double sign = rim ? -1.0 : 1.0;
    // Each swap reverses the winding. A mirrored rim gets both and ends up with its original sense
    // of rotation.
    const auto orient = [&](KTMeshTriangle& t) {
        if (rim)
            t.SwapCorners(1, 2);
        if (mirror)
            t.SwapCorners(rim ? 2 : 1, 3);
    };
    for (CExtrusionPath* contour : m_contourList) {
        uint32_t group = groupA;
        WalkRings(*contour, [&](const RingSample& vi, const RingSample& vj, bool sharp) {
            if (sharp)
                group = ToggleGroup(group, groupA, groupB);
            KTBevelRing ri, rj;
            SampleRing(profile, vi, ri, useOffset, false);
            SampleRing(profile, vj, rj, useOffset, false);
            const CVector& pi = useOffset ? ri.full : ri.outline;
            const CVector& pj = useOffset ? rj.full : rj.outline;
            const uint16_t i0 = AddMeshVertex(CVector(pi.x, pi.y, z0)),
                           i1 = AddMeshVertex(CVector(pi.x, pi.y, z1));
            const uint16_t j0 = AddMeshVertex(CVector(pj.x, pj.y, z0)),
                           j1 = AddMeshVertex(CVector(pj.x, pj.y, z1));
            const uint32_t si = AddMeshNormal(MirrorNormal(profile, SampleShadingNormal(vi)) * sign);
            const uint32_t sj = AddMeshNormal(MirrorNormal(profile, SampleShadingNormal(vj)) * sign);
            KTMeshTriangle t1 = base;
            t1.smoothingGroups = group;
            t1.vertices[0] = i0;
            t1.vertices[1] = i1;
            t1.vertices[2] = j1;
            t1.cornerNormals[0] = si;
            t1.cornerNormals[1] = si;
            t1.cornerNormals[2] = sj;
            orient(t1);
            // A wall turned against its outline (where the outline folds back on itself, or the offset
            // of a sharp inner corner) is kept too: leaving it out would open the solid.
            t1.faceNormal = AddFaceNormal(t1);
            t1.UpdateSmoothFlag();
            AppendTriangle(t1);
            // The two triangles share the diagonal from i0 to j1 and lie in one upright plane,
            // which is why the face normal of t1 normally serves for both.
            KTMeshTriangle t2 = base;
            t2.smoothingGroups = group;
            t2.vertices[0] = j1;
            t2.vertices[1] = j0;
            t2.vertices[2] = i0;
            t2.cornerNormals[0] = sj;
            t2.cornerNormals[1] = sj;
            t2.cornerNormals[2] = si;
            orient(t2);
            // T1 may be degenerate at a corner piece; T2 then has a face of its own.
            t2.faceNormal = i0 == i1 || i1 == j1 || i0 == j1 ? AddFaceNormal(t2) : t1.faceNormal;
            t2.UpdateSmoothFlag();
            AppendTriangle(t2);
        });
    }
    return 1;
}

// Fills the flat area between the outline and the full offset at height z, facing along normal. It
// closes the gap where a cap has the size of the outline but the wall stands at the offset.
int KTExtrusionBuilder::BuildFlatRing(const KTBevelProfile& profile, const CSVector& normal, double z) {
    KTMeshTriangle base;
    base.Init();
    base.surface = kCapSurface;
    base.shadingFlags = 0xC000;
    base.smoothingGroups = 0x2;
    const bool mirror = profile.IsMirrored();
    const uint32_t n = uint32_t(MeshNormals().FindOrAdd(normal));
    base.faceNormal = n;
    base.cornerNormals[0] = base.cornerNormals[1] = base.cornerNormals[2] = n;
    // An exact comparison is enough, as BuildBevels passes exactly 1 or -1.
    const bool down = normal.z == -1.0f;
    for (CExtrusionPath* contour : m_contourList) {
        // The sharp flag is ignored: the whole ring lies in one plane, so a single smoothing group
        // will do.
        WalkRings(*contour, [&](const RingSample& vi, const RingSample& vj, bool) {
            KTBevelRing ri, rj;
            SampleRing(profile, vi, ri, true, false);
            SampleRing(profile, vj, rj, true, false);
            const uint16_t fi = AddMeshVertex(CVector(ri.full.x, ri.full.y, z));
            const uint16_t oi = AddMeshVertex(CVector(ri.outline.x, ri.outline.y, z));
            const uint16_t oj = AddMeshVertex(CVector(rj.outline.x, rj.outline.y, z));
            const uint16_t fj = AddMeshVertex(CVector(rj.full.x, rj.full.y, z));
            const auto emit = [&](uint16_t a, uint16_t b, uint16_t c) {
                KTMeshTriangle t = base;
                t.vertices[0] = a;
                t.vertices[1] = b;
                t.vertices[2] = c;
                // Both swaps exchange the same corners, so for a ring that faces down in a
                // mirrored profile they undo each other.
                if (down)
                    t.SwapCorners(1, 3);
                if (mirror)
                    t.SwapCorners(1, 3);
                // The computed normal is only appended, as for every piece; the ring's normal stays the
                // face normal, also where the ring folds over (kept, so that the solid stays closed).
                AddFaceNormal(t);
                AppendTriangle(t);
            };
            emit(fi, oi, oj);
            emit(oj, fj, fi);
        });
    }
    return 1;
}

// Picks the pieces for the bevel style and the chosen sides. Whatever the style, each piece must
// end at the level and ring where the next one begins, or the solid has a gap; keep this in mind
// when changing a level in any of the calls.
void KTExtrusionBuilder::BuildBevels(const KTBevelProfile& p) {
    const CSVector up(0, 0, 1), down(0, 0, -1);
    const float b = p.bevelWidth;
    // The outer edges of the style 5 rim. With a bevel width of 2 they lie 2 in front of the front
    // cap and 2 behind the back cap.
    const float zFp = p.zF0 + b, zBm = p.zB0 - b;
    const uint32_t sides = m_bevelSides;
    const bool both = sides == 2, plusOnly = sides == 0, minusOnly = sides == 1;
    switch (m_bevelStyle) {
    case 0:
        BuildSideWalls(p, false, p.zB0, p.zF0);
        break;
    case 1:
    case 2:
    case 3: {
        const auto band = [&](bool plusZ, bool minusZ) {
            if (m_bevelStyle == 1)
                BuildChamferBevel(p, plusZ, minusZ);
            else if (m_bevelStyle == 2)
                BuildRoundBevel(p, plusZ, minusZ);
            else
                BuildCoveBevel(p, plusZ, minusZ);
        };
        if (both) {
            band(true, true);
            // The bands end at level 3 on the full offset, so the wall runs between exactly those
            // levels.
            BuildSideWalls(p, true, p.zB3, p.zF3);
        } else if (plusOnly) {
            band(true, false);
            // The end without a bevel has a cap of outline size but a wall at the full offset; the
            // flat ring fills the strip between them.
            BuildFlatRing(p, down, p.zB0);
            BuildSideWalls(p, true, p.zB0, p.zF3);
        } else if (minusOnly) {
            band(false, true);
            BuildFlatRing(p, up, p.zF0);
            BuildSideWalls(p, true, p.zB3, p.zF0);
        }
        break;
    }
    // A step: a wall on the outline goes from the cap to level 3, a flat ring leads out to the
    // full offset, and the outer wall continues from there.
    case 4:
        if (both) {
            BuildFlatRing(p, up, p.zF3);
            BuildFlatRing(p, down, p.zB3);
            BuildSideWalls(p, false, p.zF3, p.zF0);
            BuildSideWalls(p, false, p.zB0, p.zB3);
            BuildSideWalls(p, true, p.zB3, p.zF3);
        } else if (plusOnly) {
            BuildFlatRing(p, up, p.zF3);
            BuildFlatRing(p, down, p.zB0);
            BuildSideWalls(p, false, p.zF3, p.zF0);
            BuildSideWalls(p, true, p.zB0, p.zF3);
        } else if (minusOnly) {
            BuildFlatRing(p, up, p.zF0);
            BuildFlatRing(p, down, p.zB3);
            BuildSideWalls(p, false, p.zB0, p.zB3);
            BuildSideWalls(p, true, p.zB3, p.zF0);
        }
        break;
    // A raised rim: the outer wall reaches past the cap, a flat ring covers its edge, and an inner
    // wall facing the other way leads back along the outline to the cap.
    case 5:
        if (both) {
            BuildFlatRing(p, up, zFp);
            BuildFlatRing(p, down, zBm);
            BuildRimWalls(p, false, p.zF0, zFp);
            BuildRimWalls(p, false, zBm, p.zB0);
            BuildSideWalls(p, true, zBm, zFp);
        } else if (plusOnly) {
            BuildFlatRing(p, up, zFp);
            BuildFlatRing(p, down, p.zB0);
            BuildRimWalls(p, false, p.zF0, zFp);
            BuildSideWalls(p, true, p.zB0, zFp);
        } else if (minusOnly) {
            BuildFlatRing(p, up, p.zF0);
            BuildFlatRing(p, down, zBm);
            BuildRimWalls(p, false, zBm, p.zB0);
            BuildSideWalls(p, true, zBm, p.zF0);
        }
        break;
    // An unknown style adds no rings, so the mesh consists of its caps.
    default:
        break;
    }
}

// Treats the whole array as one closed contour and makes a flat mesh from it. It returns 1 even if
// the outline is too large; m_buildResult tells the difference. An empty array has no contour and
// leaves an empty mesh.
int KTExtrusionBuilder::BuildFromVertexArray(const KTPathVertexArray& vertices) {
    ClearBuildStorage();
    m_vertices.Copy(vertices);
    if (m_vertices.GetSize() > 0) {
        KTUndoSuppressor suppress;
        CExtrusionPath* contour = new CExtrusionPath;
        contour->EnableUndo();
        contour->SetVertexArray(&m_vertices);
        contour->SetFirst(0);
        // The last index is inclusive, so the range covers the entire array.
        contour->SetLast(m_vertices.GetSize() - 1);
        m_contours.AddTail(contour);
    }
    RefreshContourList();
    // Replaces the stored size: no scaling, and a depth of 0, which gives one cap and counts each
    // point once in the capacity check.
    m_size = CVector(1.0, 1.0, 0.0);
    if (CheckMeshCapacity()) {
        ClassifyContours();
        ComputeCornerNormals();
        m_vertices.FreeExtra();
        SeparateCoincidentPoints();
        BuildMeshFromContours(true);
        UpdateMeshPlanes();
    }
    // Also reached when the capacity check fails, so the contour and the copied vertices are
    // released either way.
    ClearBuildStorage();
    return 1;
}
