// CMeshObject under the modeler: moving, turning, scaling, mirroring, aligning, collapsing and snapping
// the selected vertices (weighted by the soft selection in mode 1), the capacity checks the modeler
// enables its commands with, and the removal of tiny triangles.

#include "geometry/CMeshObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTMeshModelerLink.h"
#include "geometry/KTMeshMorphGroup.h"

using namespace meshobject;

namespace {

// The same bit marks a selected vertex in its flags and a selected triangle in its modelerFlags,
// so a test must read the field that belongs to the element at hand.
constexpr uint16_t kSelectedBit = 0x2;
// Working mark of MoveAlongVertexNormals: set on the vertices still to be moved and cleared as
// each one moves, so none is left set when that method returns.
constexpr uint16_t kPendingMove = 0x400;
constexpr float kSmallestFactor = 0.00001f;

// Soft selection weight as a fraction: 65535 gives 1.0, 0 gives 0.0 and 32768 about 0.5. The
// callers decide whether weights apply at all.
double WeightOf(const KTMeshVertex& v) {
    return v.weight / 65535.0;
}

// A weighted scale factor: (s - 1) w + 1, kept at least 0.00001 in size with the sign of s (a factor
// of exactly 0 counts as positive).
double WeightedFactor(double s, double w) {
    const double f = (s - 1.0) * w + 1.0;
    // A factor of 0 would flatten the offsets to the centre, and no later scaling could bring them
    // back. For example s = -1 with w = 0.5 gives exactly 0, which becomes -0.00001; s = 3 with w
    // = 0.5 gives 2 and passes unchanged.
    if (std::fabs(f) < kSmallestFactor)
        return s < 0.0 ? -kSmallestFactor : kSmallestFactor;
    return f;
}

// Works on a copy, so the caller's matrix stays as it was. If the matrix can't be inverted the
// result is the identity, and world values are then taken as if they were already local.
CMatrix InverseOf(const CMatrix& m) {
    CMatrix inverse = m;
    if (!inverse.Invert())
        inverse.SetIdentity();
    return inverse;
}

} // namespace

// --- Capacity checks

bool CMeshObject::CanSplitMarkedEdges() const {
    return markedEdges != 0 && triangles.GetSize() + 1 < kMaxElements;
}

// Both outputs are cleared first and one is filled only when its limit is reached, so a false
// result with two zeros means there is nothing to extrude. Two selected triangles forming a lone
// square have 4 border sides, the diagonal not counting: 2 + 2 * 4 = 10 triangles and 4 + 4 + 1 =
// 9 vertices.
bool CMeshObject::CanExtrudeSelectedFaces(int& trianglesNeeded, int& verticesNeeded) const {
    trianglesNeeded = verticesNeeded = 0;
    if (edgeMap.IsEmpty())
        return false;
    int border = 0;
    for (int i = 0; i < triangles.GetSize(); ++i) {
        const KTMeshTriangle& t = triangles[i];
        if (!(t.modelerFlags & kSelectedBit))
            continue;
        for (int c = 0; c < 3; ++c) {
            // The lookup relies on an edge map that matches the current triangles; a side the map
            // doesn't know adds nothing to the border.
            const KTModelerEdge* edge =
                edgeMap.Find(KTMeshTriangle::EdgeKey(t.vertices[c], t.vertices[(c + 1) % 3]));
            if (!edge)
                continue;
            // A side is on the border if no other triangle uses it, or if at least one neighbour
            // is unselected. A side between selected triangles only is interior and gets no wall.
            bool counts = edge->count == 1;
            for (int k = 0; k < edge->count && !counts; ++k) {
                const int other = edge->triangles[k];
                counts = other != i && other < triangles.GetSize() &&
                         !(triangles[other].modelerFlags & kSelectedBit);
            }
            border += counts;
        }
    }
    if (border == 0)
        return false;
    // Each border side adds two triangles. The triangle limit is tested before the vertex limit,
    // so when both would be exceeded only trianglesNeeded is reported.
    const int t = triangles.GetSize() + 2 * border;
    if (t >= kMaxElements) {
        trianglesNeeded = t;
        return false;
    }
    const int u = vertices.GetSize() + border + 1;
    if (u >= kMaxElements) {
        verticesNeeded = u;
        return false;
    }
    return true;
}

// Starts from four triangles per selected one and multiplies by 1 to 3 depending on amount, with
// less room for growth in larger selections. With 10 selected, m = 40 and b = 2: amount 1 gives
// 80, while amount 0.4 truncates to 0 and gives the plain 40. With 1 selected, m = 4 and b = 25,
// so amount 1 is cut to 3 and gives 12. From 25 selected on, b is 1.
int CMeshObject::SubdivisionTriangleCount(float amount) const {
    const int selected = SelectedTriangleCount();
    if (selected == 0 || amount <= 0.0f)
        return 0;
    const int m = 4 * selected;
    const int b = m >= 100 ? 1 : 100 / m;
    const int c = int(std::min(amount, 1.0f) * float(b));
    return c < 1 ? m : m * std::min(c, 3);
}

// --- The selection's centre

bool CMeshObject::SelectedAverage(CVector& average) const {
    // Summed in double so that many float positions can be added without the total losing small
    // contributions. The average is in the mesh's own frame and ignores soft selection weights;
    // with nothing selected, the output is left untouched.
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int i = 0; i < vertices.GetSize(); ++i) {
        if (!(vertices[i].flags & kSelectedBit))
            continue;
        sum[0] += vertices[i].position.x;
        sum[1] += vertices[i].position.y;
        sum[2] += vertices[i].position.z;
        ++n;
    }
    if (n == 0)
        return false;
    average = CVector(sum[0] / n, sum[1] / n, sum[2] / n);
    return true;
}

// Keeps the centre both in the mesh's frame and in the world. It has to run after the positions
// have changed, and with an empty selection the previous centres remain.
void CMeshObject::StoreSelectionCentroid() {
    CVector centre;
    if (!SelectedAverage(centre))
        return;
    selectionCentre = ToFloat(centre);
    selectionWorldCentre = ToFloat(GetWorldMatrix(true).TransformPoint(centre));
}

void CMeshObject::SetModelerRedraw() {
    if (KTMeshModelerLink* link = GetModelerLink())
        link->redraw = 1;
}

// --- Moving

void CMeshObject::MoveSelected(const CVector& delta, bool alongNormals, bool vertexNormals) {
    // The step arrives in world space while vertices are stored in the mesh's frame, so it is
    // converted once before the loop.
    const CMatrix toLocal = InverseOf(GetWorldMatrix(true));
    if (alongNormals) {
        // The distance is the world step along x seen in the mesh's frame, with its sign.
        const double length = toLocal.TransformVector(CVector(delta.x, 0, 0)).Length();
        const float d = float(delta.x < 0 ? -length : length);
        if (vertexNormals)
            MoveAlongVertexNormals(d);
        else
            MoveAlongFaceNormals(d);
        return;
    }
    const CVector local = toLocal.TransformVector(delta);
    const bool weighted = GetModelerSelectionMode() == 1;
    for (int i = 0; i < vertices.GetSize(); ++i) {
        KTMeshVertex& v = vertices[i];
        if (!(v.flags & kSelectedBit))
            continue;
        // In mode 1 a vertex covers only its share of the step: weight 0 stays put, 65535 goes the
        // whole way.
        const double w = weighted ? WeightOf(v) : 1.0;
        v.position = ToFloat(ToDouble(v.position) + local * w);
    }
    // Cached bounds no longer fit the moved vertices; clearing the bit marks them as out of date.
    meshFlags &= ~kBoundsValid;
    modelerFlags |= kGeometryChanged;
    StoreSelectionCentroid();
    SetModelerRedraw();
}

void CMeshObject::MoveAlongFaceNormals(float d) {
    const int count = vertices.GetSize();
    // A vertex usually belongs to several triangles. Without this record it would be moved once
    // per triangle, so a corner shared by three faces would travel up to three steps. The first
    // triangle in array order that uses the vertex supplies its direction.
    std::vector<uint8_t> moved(size_t(count), 0);
    for (int i = 0; i < triangles.GetSize(); ++i) {
        const KTMeshTriangle& t = triangles[i];
        const CSVector normal =
            t.faceNormal < uint32_t(normals.GetSize()) ? normals[int(t.faceNormal)] : CSVector();
        for (uint16_t v : t.vertices) {
            if (v >= count || moved[v] || !(vertices[v].flags & kSelectedBit))
                continue;
            moved[v] = 1;
            vertices[v].position = Add(vertices[v].position, Scale(normal, d));
            modelerFlags |= kGeometryChanged;
        }
    }
    meshFlags &= ~kBoundsValid;
    if (modelerFlags & kGeometryChanged)
        SetModelerRedraw();
}

void CMeshObject::MoveAlongVertexNormals(float d) {
    const int count = vertices.GetSize();
    // First pass: marks the selected vertices that some triangle uses. The second pass walks the
    // same corners and moves a vertex at the first one that still finds the mark, which is then
    // cleared, so each vertex moves once however many triangles share it. Loose vertices have no
    // corner normal and stay where they are.
    for (int i = 0; i < triangles.GetSize(); ++i)
        for (uint16_t v : triangles[i].vertices)
            if (v < count && (vertices[v].flags & kSelectedBit))
                vertices[v].flags |= kPendingMove;
    const KTMeshModelerLink* link = GetModelerLink();
    // Weights shorten the step only if the link asks for it and soft selection is the current
    // mode; otherwise the full distance applies.
    const bool weighted = link && link->normalsUseWeights && link->selectionMode == 1;
    for (int i = 0; i < triangles.GetSize(); ++i) {
        const KTMeshTriangle& t = triangles[i];
        for (int c = 0; c < 3; ++c) {
            const uint16_t v = t.vertices[c];
            if (v >= count ||
                (vertices[v].flags & (kSelectedBit | kPendingMove)) != (kSelectedBit | kPendingMove))
                continue;
            const CSVector normal = t.cornerNormals[c] < uint32_t(normals.GetSize())
                                        ? normals[int(t.cornerNormals[c])]
                                        : CSVector();
            const float step = weighted ? float(d * WeightOf(vertices[v])) : d;
            vertices[v].position = Add(vertices[v].position, Scale(normal, step));
            vertices[v].flags &= uint16_t(~kPendingMove);
            modelerFlags |= kGeometryChanged;
        }
    }
    meshFlags &= ~kBoundsValid;
    SetModelerRedraw();
}

// --- Turning

void CMeshObject::RotateSelectedEuler(const CVector& angles, const CVector& centre) {
    const KTMeshModelerLink* link = GetModelerLink();
    if ((link && link->meshEditMode) || (modelerFlags & kGeneratingMesh)) {
        // The offset from the centre is turned and the centre added back, so a vertex lying on the
        // centre doesn't move.
        const CVector c = InverseOf(GetWorldMatrix(true)).TransformPoint(centre);
        CMatrix r;
        r.SetEulerRotation(angles.x, angles.y, angles.z);
        for (int i = 0; i < vertices.GetSize(); ++i) {
            KTMeshVertex& v = vertices[i];
            if (v.flags & kSelectedBit)
                v.position = ToFloat(c + r.TransformVector(ToDouble(v.position) - c));
        }
        meshFlags &= ~kBoundsValid;
        modelerFlags |= kGeometryChanged;
        StoreSelectionCentroid();
        SetModelerRedraw();
        return;
    }
    SetEulerRotation(angles);
    // Read after the new rotation is set: the local centre is unchanged, but its place in the
    // world has moved with the object.
    selectionWorldCentre = ToFloat(GetWorldMatrix(true).TransformPoint(ToDouble(selectionCentre)));
    NotifyModelerView(kNotifyObjectRotated);
}

void CMeshObject::RotateSelectedAboutAxis(double degrees, const CVector& point, const CVector& axis) {
    const CMatrix toLocal = InverseOf(GetWorldMatrix(true));
    const CVector p = toLocal.TransformPoint(point);
    CVector x = toLocal.TransformVector(axis);
    const double length = x.Length();
    // Written as a negated comparison so that a NaN length is turned away along with zero, before
    // the division below.
    if (!(length > 0.0))
        return;
    // Made unit length only after the conversion, since the inverse world matrix may carry a scale
    // that changes the axis's length.
    x = x * (1.0 / length);
    const bool weighted = GetModelerSelectionMode() == 1;
    CMatrix r;
    r.SetRotation(x, degrees);
    for (int i = 0; i < vertices.GetSize(); ++i) {
        KTMeshVertex& v = vertices[i];
        if (!(v.flags & kSelectedBit))
            continue;
        // A weighted vertex turns by w times the angle.
        CMatrix own = r;
        if (weighted)
            own.SetRotation(x, degrees * WeightOf(v));
        v.position = ToFloat(p + own.TransformVector(ToDouble(v.position) - p));
    }
    meshFlags &= ~kBoundsValid;
    modelerFlags |= kGeometryChanged;
    StoreSelectionCentroid();
    SetModelerRedraw();
}

// --- Scaling and mirroring

void CMeshObject::ScaleSelected(const CVector& factors, const CVector& centre, bool localAxes) {
    const CMatrix world = GetWorldMatrix(true);
    CMatrix m;
    if (localAxes || (modelerFlags & kGeneratingMesh)) {
        // Here the factors already refer to the mesh's own axes and need no conversion.
        m.SetScale(factors);
    } else {
        // The world factors as a scale and shear of the object's own frame.
        const CMatrix parent = GetParent() ? GetParent()->GetWorldMatrix(true) : CMatrix();
        const CMatrix toParent = InverseOf(parent);
        CMatrix s;
        s.SetScale(factors);
        // One product holds the object's frame with the world scaling applied and the other
        // without it, both relative to the parent. Comparing their decompositions leaves what the
        // scaling alone contributed.
        const CMatrix a = world * s * toParent, b = world * toParent;
        CQuaternion ra, rb;
        CVector ta, tb, sa, sb, ha, hb;
        a.Decompose(ra, ta, sa, ha);
        b.Decompose(rb, tb, sb, hb);
        // Dividing the two scales cancels the size the object already had: a parentless, unrotated
        // object of scale 2 scaled by 3 gives 6 / 2 = 3. A zero divisor leaves the first value
        // undivided.
        auto ratio = [](double x, double y) { return y != 0.0 ? x / y : x; };
        CMatrix scale, shear;
        scale.SetScale(CVector(ratio(sa.x, sb.x), ratio(sa.y, sb.y), ratio(sa.z, sb.z)));
        shear.SetShear(ha.x - hb.x, ha.y - hb.y, ha.z - hb.z);
        m = scale * shear;
    }
    const CVector c = InverseOf(world).TransformPoint(centre);
    const bool weighted = GetModelerSelectionMode() == 1;
    for (int i = 0; i < vertices.GetSize(); ++i) {
        KTMeshVertex& v = vertices[i];
        if (!(v.flags & kSelectedBit))
            continue;
        const CVector offset = ToDouble(v.position) - c;
        // Weighted vertices take the three factors directly along the mesh's axes rather than
        // through m. Weight 0 gives a factor of 1, so such a vertex keeps its place.
        if (weighted) {
            const double w = WeightOf(v);
            v.position = ToFloat(c + CVector(WeightedFactor(factors.x, w) * offset.x,
                                             WeightedFactor(factors.y, w) * offset.y,
                                             WeightedFactor(factors.z, w) * offset.z));
        } else {
            v.position = ToFloat(c + m.TransformVector(offset));
        }
    }
    meshFlags &= ~kBoundsValid;
    modelerFlags |= kGeometryChanged;
    StoreSelectionCentroid();
    SetModelerRedraw();
}

void CMeshObject::MirrorSelected(int axis) {
    if (axis < 0 || axis > 2)
        return;
    // Reflects through the mesh's own origin by negating one coordinate, not about the selection's
    // centre.
    auto mirror = [axis](CSVector& p) {
        if (axis == 0)
            p.x = -p.x;
        else if (axis == 1)
            p.y = -p.y;
        else
            p.z = -p.z;
    };
    for (int i = 0; i < vertices.GetSize(); ++i)
        if (vertices[i].flags & kSelectedBit)
            mirror(vertices[i].position);
    for (KTPosition pos = morphGroups->GetHeadPosition(); pos;) {
        auto* group = static_cast<KTMeshMorphGroup*>(morphGroups->GetNext(pos));
        for (int k = 0; group && k < group->GetTargetCount(); ++k) {
            CMeshVertexArray& positions = group->GetTarget(k)->m_positions;
            for (int i = 0; i < positions.GetSize(); ++i)
                mirror(positions[i].position);
        }
    }
    // A reflection in one axis reverses the order in which a triangle's corners run, so the
    // triangles are flipped along with the positions.
    FlipTriangles(true);
    meshFlags &= ~kBoundsValid;
    modelerFlags |= kGeometryChanged;
}

// --- Aligning, collapsing, snapping

bool CMeshObject::SelectionTarget(CSVector& target) const {
    // An active vertex decides the target even if it isn't itself selected; the average of the
    // selection serves only when there is none in range.
    if (activeVertex < vertices.GetSize()) {
        target = vertices[activeVertex].position;
        return true;
    }
    CVector average;
    if (!SelectedAverage(average))
        return false;
    target = ToFloat(average);
    return true;
}

void CMeshObject::AlignSelected(int axis) {
    CSVector target;
    if (axis < 0 || axis > 2 || !SelectionTarget(target))
        return;
    // Just the one coordinate is shared; the other two keep their values, which puts the selection
    // on a plane across the chosen axis.
    const float value = Component(target, axis);
    for (int i = 0; i < vertices.GetSize(); ++i) {
        if (!(vertices[i].flags & kSelectedBit))
            continue;
        CSVector& p = vertices[i].position;
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = value;
    }
    meshFlags &= ~kBoundsValid;
    modelerFlags |= kGeometryChanged;
}

void CMeshObject::CollapseSelected() {
    CSVector target;
    if (!SelectionTarget(target))
        return;
    // Positions meet but nothing is merged: the vertices stay separate and triangles with no area
    // left stay in the array. RemoveTinyTriangles is what drops those.
    for (int i = 0; i < vertices.GetSize(); ++i)
        if (vertices[i].flags & kSelectedBit)
            vertices[i].position = target;
    meshFlags &= ~kBoundsValid;
    modelerFlags |= kGeometryChanged;
}

void CMeshObject::SnapSelectedToGrid() {
    const KTMeshModelerLink* link = GetModelerLink();
    const float g = link ? link->gridSize : 1.0f;
    if (!(g > 0.0f))
        return;
    const float inverse = 1.0f / g;
    // Rounds down rather than to the nearest line. With a grid of 0.5, 1.9 becomes floor(3.8) *
    // 0.5 = 1.5, and -0.1 becomes -0.5. The grid lies in the mesh's own frame.
    auto snap = [&](float c) { return std::floor(c * inverse) * g; };
    for (int i = 0; i < vertices.GetSize(); ++i) {
        if (!(vertices[i].flags & kSelectedBit))
            continue;
        CSVector& p = vertices[i].position;
        p = CSVector(snap(p.x), snap(p.y), snap(p.z));
    }
    meshFlags &= ~kBoundsValid;
    modelerFlags |= kGeometryChanged;
}

// --- Clean-up

void CMeshObject::RemoveTinyTriangles() {
    CSVector lo, hi;
    ScanVertexBounds(lo, hi);
    const float diagonal = Length(Sub(hi, lo));
    // Follows the size of the mesh up to a fixed cap: a diagonal of 1 gives 0.000005, and from a
    // diagonal of 2 upwards it stays at 0.00001, so large meshes don't lose fine detail.
    const float threshold = std::min(float(diagonal * 0.5 * 0.00001), 0.00001f);
    const int count = vertices.GetSize();
    int kept = 0;
    const int total = triangles.GetSize();
    for (int i = 0; i < total; ++i) {
        const uint16_t* v = triangles[i].vertices;
        bool tiny = false;
        // A triangle with an index out of range can't be measured and is kept.
        if (v[0] < count && v[1] < count && v[2] < count) {
            const CSVector& p0 = vertices[v[0]].position;
            const CSVector& p1 = vertices[v[1]].position;
            const CSVector& p2 = vertices[v[2]].position;
            // The cross product's length is twice the triangle's area, so this catches long
            // slivers with corners in line as well as corners that coincide.
            tiny = Length(Cross(Sub(p0, p1), Sub(p2, p1))) < threshold;
        }
        // Compacts in place: kept never runs ahead of i, so no unread triangle is overwritten and
        // the order of the survivors is preserved.
        if (!tiny)
            triangles[kept++] = triangles[i];
    }
    if (kept != total) {
        triangles.SetSizeBlock(kept);
        modelerFlags |= kGeometryChanged;
    }
    PurgeLooseVertices();
    // The map is keyed by vertex indices and holds triangle numbers, and the compaction has
    // shifted the latter. It is rebuilt last, once both arrays have their final contents.
    if (kept != total)
        BuildEdgeMap();
}
