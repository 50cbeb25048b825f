// CMeshObject: the edge map, face and corner normals, smoothing and the triangles' plane data.

#include "geometry/CMeshObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/CMeshObjectInternal.h"

using namespace meshobject;

namespace {

// Builds the mesh's edge map and derives face normals, shared corner normals and plane data from
// it. Stale bits on the triangles control the smoothing: a walk around a vertex clears the bit of
// each corner it claims and gives those corners one normal index, so later triangles skip them.
// Face normals must therefore be ready before smoothing starts, and the edge map must be filled or
// neighbours are not found. A full recompute restarts the normal list, while the partial update
// adds to it and then compacts it. Planes come last, as they read the face normals.
constexpr uint16_t kCornerStale[3] = {KTMeshTriangle::kCorner0NormalStale,
                                      KTMeshTriangle::kCorner1NormalStale,
                                      KTMeshTriangle::kCorner2NormalStale};
// Marks or clears the three corners in one step, so it has to match the three bits above taken
// together.
constexpr uint16_t kAllCornersStale = 0x7000;
constexpr double kPi = 3.14159265358979323846;

// The axis of the largest |component|; ties go to the later axis.
int DominantAxis(const CSVector& n) {
    // The vector (1,-3,2) gives axis 1, since 3 beats 1 and 2 does not beat 3. A zero vector ties
    // throughout and gives axis 2.
    int axis = 0;
    if (std::fabs(n.y) >= std::fabs(n.x))
        axis = 1;
    if (std::fabs(n.z) >= std::fabs(Component(n, axis)))
        axis = 2;
    return axis;
}

} // namespace

// --- Edge map

void CMeshObject::BuildEdgeMap() {
    BuildEdgeMap(nullptr);
}

// Enters each triangle's three sides, so neighbours meet in one edge record. The optional table
// receives a pointer per side, usable only until the map is emptied or rebuilt.
void CMeshObject::BuildEdgeMap(std::vector<const KTModelerEdge*>* edgesOfTriangles) {
    markedEdges = 0;
    edgeMap.Empty();
    // Edges store triangle numbers in 16 bits and kNone means "no entry", so numbering stops below
    // that value.
    const int count = std::min(triangles.GetSize(), int(kNone));
    // A closed mesh has one and a half edges per triangle.
    edgeMap.Reserve(count + count / 2 + 3);
    if (edgesOfTriangles)
        edgesOfTriangles->resize(3 * size_t(count));
    // The index slots of a triangle a few ahead are loaded while this one is entered.
    constexpr int kAhead = 8;
    for (int i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const KTMeshTriangle& ahead = triangles[i + kAhead];
            for (int h = 0; h < 3; ++h)
                edgeMap.Prefetch(KTMeshTriangle::EdgeKey(ahead.vertices[h], ahead.vertices[(h + 1) % 3]));
        }
        const KTMeshTriangle& t = triangles[i];
        const int marker = t.GetEdgeMarker();
        for (int h = 0; h < 3; ++h) {
            const uint16_t a = t.vertices[h], b = t.vertices[(h + 1) % 3], third = t.vertices[(h + 2) % 3];
            KTModelerEdge& edge = edgeMap[KTMeshTriangle::EdgeKey(a, b)];
            if (edgesOfTriangles)
                (*edgesOfTriangles)[3 * size_t(i) + size_t(h)] = &edge;
            // The first triangle to reach an edge fixes its direction. Its third vertex becomes
            // opposite1, so the order vertexA, vertexB, opposite1 keeps that triangle's winding,
            // which the edge picking relies on.
            if (edge.vertexA == kNone && edge.vertexB == kNone) {
                edge.vertexA = a;
                edge.vertexB = b;
            }
            edge.AddTriangle(uint16_t(i));
            // Only the first two triangles supply opposite vertices; any further ones are still
            // passed to AddTriangle.
            if (edge.opposite1 == kNone)
                edge.opposite1 = third;
            else if (edge.opposite2 == kNone)
                edge.opposite2 = third;
            // The marker counts from 1, so 2 marks the side from corner 1 to corner 2. The flag
            // test keeps an edge marked from both sides from being counted twice.
            if (marker == h + 1 && !(edge.flags & KTModelerEdge::kMarked)) {
                edge.flags |= KTModelerEdge::kMarked;
                ++markedEdges;
            }
        }
    }
    modelerFlags |= kEdgesChanged | kGeometryChanged;
}

// --- Settings

void CMeshObject::SetSmoothingAngle(float angle, bool recompute) {
    // An unchanged value returns early, without an undo record or a notification.
    if (angle == smoothingAngle)
        return;
    // The old value is recorded before it is overwritten, and listeners are told after, when the
    // new one can be read.
    RecordFloat(smoothingAngle, changeSmoothingAngle, nullptr, false);
    smoothingAngle = angle;
    NotifyChange(changeSmoothingAngle);
    InvalidateNormals();
    // With the normals just marked invalid, this call first goes through FinishGeometry and then
    // renews the planes.
    if (recompute)
        UpdateTrianglePlanes();
}

void CMeshObject::SetSmoothingMode(int mode, bool recompute) {
    if (mode == smoothingMode)
        return;
    RecordUInt(uint32_t(smoothingMode), changeSmoothingMode, nullptr, false);
    smoothingMode = mode;
    NotifyChange(changeSmoothingMode);
    InvalidateNormals();
    if (recompute)
        UpdateTrianglePlanes();
}

// Only drops the validity; the stored normals stay until recomputed. The marked edge count
// describes the map's contents, so it is reset together with the map.
void CMeshObject::InvalidateNormals() {
    edgeMap.Empty();
    meshFlags &= ~kNormalsValid;
    markedEdges = 0;
}

// --- Face normals

void CMeshObject::ComputeFaceNormal(int triangle) {
    KTMeshTriangle& t = triangles[triangle];
    const int count = vertices.GetSize();
    CSVector p[3];
    // A vertex number outside the array is read as the origin instead of past the end. Corners
    // (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,1), so counterclockwise order faces the
    // viewer.
    for (int c = 0; c < 3; ++c)
        p[c] = t.vertices[c] < count ? vertices[t.vertices[c]].position : CSVector();
    // A degenerate triangle gets the zero vector rather than a NaN.
    const CSVector n = Normalised(Cross(Sub(p[2], p[1]), Sub(p[0], p[1])));
    // A valid slot is overwritten in place, which keeps the index and also changes the normal for
    // flat corners that share it. Otherwise a new entry is added.
    if (t.faceNormal == kNone || t.faceNormal >= uint32_t(normals.GetSize()))
        t.faceNormal = uint32_t(normals.Add(n));
    else {
        normals[int(t.faceNormal)] = n;
        // The write above bypasses Add, so the list has to be told that its contents changed.
        normals.VectorsChanged();
    }
    modelerFlags |= kGeometryChanged;
}

// Returns the index of an equal normal if the list has one, and leaves the triangle itself
// unchanged.
int CMeshObject::AddFaceNormal(int triangle) {
    const CSVector *p0, *p1, *p2;
    GetCornerPositions(triangle, p0, p1, p2);
    return normals.FindOrAdd(Normalised(Cross(Sub(*p2, *p1), Sub(*p0, *p1))));
}

// --- Smoothing

void CMeshObject::RecomputeAllNormals() {
    RecomputeAllNormals(EdgesOfTriangles());
}

// Two loops are needed: smoothing compares a triangle with its neighbours, so all face normals
// must exist before the first walk.
void CMeshObject::RecomputeAllNormals(const EdgesOfTriangles& edges) {
    normals.SetSize(0);
    const int count = triangles.GetSize();
    // A face normal per triangle and at most one shared normal per corner.
    normals.Reserve(std::min(4 * count, 4 * int(kMaxElements)));
    for (int i = 0; i < count; ++i) {
        KTMeshTriangle& t = triangles[i];
        // The list starts empty, so an old index could name another triangle's entry once the list
        // grows again. Setting kNone forces a fresh one.
        t.faceNormal = kNone;
        ComputeFaceNormal(i);
        t.modelerFlags |= kAllCornersStale;
        for (uint32_t& n : t.cornerNormals)
            n = kNone;
    }
    for (int i = 0; i < count; ++i)
        SmoothTriangle(i, edges);
    modelerFlags |= kGeometryChanged;
    meshFlags |= kNormalsValid;
}

void CMeshObject::SmoothTriangle(int triangle) {
    SmoothTriangle(triangle, EdgesOfTriangles());
}

void CMeshObject::SmoothTriangle(int triangle, const EdgesOfTriangles& edges) {
    KTMeshTriangle& t = triangles[triangle];
    // Flat shading applies with smoothing off, with no groups on the triangle in group mode, with
    // an angle of zero or less in angle mode, and for unknown modes.
    const bool flat = smoothingMode == smoothNone ||
                      (smoothingMode == smoothGroups && t.smoothingGroups == 0) ||
                      (smoothingMode == smoothAngle && smoothingAngle <= 0.0f) ||
                      (smoothingMode != smoothGroups && smoothingMode != smoothAngle);
    if (flat) {
        // Flat corners share the face normal's index, so they take no extra entries.
        for (uint32_t& n : t.cornerNormals)
            n = t.faceNormal;
        t.modelerFlags &= uint16_t(~kAllCornersStale);
        t.shadingFlags &= uint16_t(~KTMeshTriangle::kSmoothed);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        // A corner claimed by a walk from another triangle is no longer stale and already has its
        // normal.
        if (triangles[triangle].modelerFlags & kCornerStale[c])
            SmoothCorner(triangle, c, edges);
    }
    triangles[triangle].shadingFlags |= KTMeshTriangle::kSmoothed;
}

void CMeshObject::SmoothCorner(int start, int startCorner) {
    SmoothCorner(start, startCorner, EdgesOfTriangles());
}

// Collects the triangles around one vertex that belong to the same smooth surface, then gives all
// their corners at that vertex one averaged normal.
void CMeshObject::SmoothCorner(int start, int startCorner, const EdgesOfTriangles& edges) {
    struct Corner {
        int triangle;
        int corner;
    };
    struct Visit {
        uint32_t u;       // the triangle to visit
        int from;         // the triangle the walk comes from
        uint32_t edgeKey; // the edge it crosses
    };
    const int count = triangles.GetSize();
    const uint16_t v = triangles[start].vertices[startCorner];
    // Scratch lists kept between calls: one corner after another reuses their blocks.
    static thread_local std::vector<Corner> fan;
    static thread_local std::vector<Visit> stack;
    static thread_local std::vector<int> listed;
    fan.clear();
    stack.clear();
    listed.clear();
    fan.push_back({start, startCorner});
    // Cleared before the walk; coming back to the start is recognised by its number instead.
    triangles[start].modelerFlags &= uint16_t(~kCornerStale[startCorner]);
    const double creaseAngle = double(smoothingAngle) * kPi / 180.0;

    auto faceNormalOf = [this](int i) -> CSVector {
        const uint32_t n = triangles[i].faceNormal;
        return n < uint32_t(normals.GetSize()) ? normals[int(n)] : CSVector();
    };
    // Pushes the other triangles on from's edge h, (v, w), in list order, to be visited coming from
    // `from`.
    auto pushEdge = [&](int from, int h, uint32_t key) -> bool {
        // The prepared table saves a map lookup where it covers the triangle; beyond its count the
        // key is looked up.
        const KTModelerEdge* edge =
            from < edges.count ? edges.edges[3 * size_t(from) + size_t(h)] : edgeMap.Find(key);
        if (!edge)
            return false;
        // Pushed backwards because the stack pops the last entry first. A list of 3, 7, 9 seen
        // from 3 pushes 9 and then 7, so 7 is visited first.
        for (int i = edge->count - 1; i >= 0; --i) {
            if (edge->triangles[i] != uint32_t(from))
                stack.push_back({edge->triangles[i], from, key});
        }
        return true;
    };
    // The walk is depth-first like the recursive visit it replaces, with an explicit stack: the fan
    // around one vertex can be as large as the mesh.
    auto walk = [&]() {
        while (!stack.empty()) {
            const Visit visit = stack.back();
            stack.pop_back();
            const uint32_t u = visit.u;
            if (u == kNone)
                continue;
            // Reaching the start again means the ring is closed. It is listed a second time as a
            // sign for the code after the walk.
            if (u == uint32_t(start)) {
                fan.push_back({start, startCorner});
                continue;
            }
            if (u >= uint32_t(count))
                continue;
            KTMeshTriangle& tu = triangles[int(u)];
            if (smoothingMode == smoothAngle) {
                // The comparison is with the triangle just left, not with the start, so a fan may
                // bend further in total than the crease angle. The absolute value treats opposite
                // normals as parallel, and the limit of 1.0 keeps rounding from giving acos an
                // invalid argument.
                const double cosine =
                    std::min(1.0, double(std::fabs(Dot(faceNormalOf(visit.from), faceNormalOf(int(u))))));
                if (creaseAngle < std::acos(cosine))
                    continue;
            } else {
                // Group mode compares with the start instead. Groups 0b011 and 0b110 share 0b010
                // and pass if their smoothing words also match.
                const KTMeshTriangle& ts = triangles[start];
                if (!(ts.smoothingGroups & tu.smoothingGroups) || ts.smoothingWord != tu.smoothingWord)
                    continue;
            }
            int i = -1;
            for (int c = 0; c < 3; ++c) {
                if (tu.vertices[c] == v) {
                    i = c;
                    break;
                }
            }
            // An already claimed corner ends this branch, which also keeps the walk from circling
            // forever.
            if (i < 0 || !(tu.modelerFlags & kCornerStale[i]))
                continue;
            fan.push_back({int(u), i});
            tu.modelerFlags &= uint16_t(~kCornerStale[i]);
            const uint32_t next = KTMeshTriangle::EdgeKey(v, tu.vertices[(i + 1) % 3]);
            // Leaves by the edge at the vertex that was not used to enter. The push is made inside
            // the condition, so the branch has nothing left to do; if that edge is the entry or is
            // not found, the other one is tried.
            if (next != visit.edgeKey && pushEdge(int(u), i, next)) {
            } else {
                const uint32_t prev = KTMeshTriangle::EdgeKey(v, tu.vertices[(i + 2) % 3]);
                if (prev != visit.edgeKey)
                    pushEdge(int(u), (i + 2) % 3, prev);
            }
        }
    };

    const KTMeshTriangle& ts = triangles[start];
    pushEdge(start, startCorner, KTMeshTriangle::EdgeKey(v, ts.vertices[(startCorner + 1) % 3]));
    walk();
    // An open fan stopped at a border or a crease, so the walk is repeated from the start's other
    // edge to collect the remaining side.
    const bool closed = fan.size() > 1 && fan.back().triangle == start;
    if (!closed) {
        pushEdge(start, (startCorner + 2) % 3,
                 KTMeshTriangle::EdgeKey(v, ts.vertices[(startCorner + 2) % 3]));
        walk();
    }
    // Removes the repeated start, which would otherwise count twice in the fan size. A fan of one
    // keeps its only entry.
    if (fan.size() > 1 && fan.back().triangle == start)
        fan.pop_back();

    // Each listed triangle counts once.
    for (const Corner& c : fan)
        listed.push_back(c.triangle);
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    CSVector sum;
    for (int i : listed) {
        // Renews each face normal from the current positions before it is summed.
        ComputeFaceNormal(i);
        sum += faceNormalOf(i);
    }
    // Face normals have unit length, so each triangle weighs the same whatever its area. Normals
    // (0,0,1) and (1,0,0) give about (0.707,0,0.707).
    const CSVector normal = Normalised(Scale(sum, 1.0f / float(fan.size())));
    const uint32_t index = uint32_t(normals.Add(normal));
    for (const Corner& c : fan)
        triangles[c.triangle].cornerNormals[c.corner] = index;
    modelerFlags |= kGeometryChanged;
}

// Face normals are renewed in a loop of their own, since smoothing reads those of neighbours.
// Without smooth, the corner bits stay set for a later call.
void CMeshObject::UpdateDirtyNormals(bool smooth) {
    const int count = triangles.GetSize();
    for (int i = 0; i < count; ++i) {
        if (triangles[i].modelerFlags & KTMeshTriangle::kFaceNormalStale) {
            ComputeFaceNormal(i);
            triangles[i].modelerFlags &= uint16_t(~KTMeshTriangle::kFaceNormalStale);
        }
    }
    if (!smooth)
        return;
    for (int i = 0; i < count; ++i) {
        if (triangles[i].modelerFlags & kAllCornersStale)
            SmoothTriangle(i);
    }
    // Each walk adds a new normal and leaves the old ones unused, so the list is compacted at the
    // end.
    CompactNormals();
}

void CMeshObject::CompactNormals() {
    const int n = normals.GetSize();
    if (n == 0)
        return;
    // Serves twice: first as a mark for used entries, then as the new number or -1. With 0, 2 and
    // 4 used out of five it becomes 0, -1, 1, -1, 2.
    std::vector<int> renumber(size_t(n), 0);
    auto use = [&](uint32_t index) {
        if (index < uint32_t(n))
            renumber[index] = 1;
    };
    for (int i = 0; i < triangles.GetSize(); ++i) {
        const KTMeshTriangle& t = triangles[i];
        use(t.faceNormal);
        for (uint32_t c : t.cornerNormals)
            use(c);
    }
    int used = 0;
    for (int i = 0; i < n; ++i) {
        if (renumber[i]) {
            // The target position is never beyond the source, so moving forward through the list
            // overwrites nothing still needed.
            normals[used] = normals[i];
            renumber[i] = used++;
        } else {
            renumber[i] = -1;
        }
    }
    normals.VectorsChanged();
    if (used == n)
        return;
    normals.SetSizeBlock(used);
    auto map = [&](uint32_t& index) {
        // Indices outside the old list, such as kNone, stay as they are. Those inside were all
        // marked above, so none becomes -1.
        if (index < uint32_t(n))
            index = uint32_t(renumber[index]);
    };
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        map(t.faceNormal);
        for (uint32_t& c : t.cornerNormals)
            map(c);
    }
    modelerFlags |= kGeometryChanged;
}

// --- Plane data

int CMeshObject::UpdateTrianglePlanes() {
    if (!(meshFlags & kNormalsValid))
        FinishGeometry();
    const int vertexCount = vertices.GetSize();
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        const CSVector n =
            t.faceNormal < uint32_t(normals.GetSize()) ? normals[int(t.faceNormal)] : CSVector();
        CSVector p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = t.vertices[c] < vertexCount ? vertices[t.vertices[c]].position : CSVector();
        // Completes the plane equation n · x + d = 0: for normal (0,0,1) and a corner at z = 2 the
        // constant is -2.
        t.planeConstant = -Dot(n, p[0]);
        const int axis = DominantAxis(n);
        t.dominantAxis = int16_t(axis);
        // Picks the two remaining axes in ascending order: 1 and 2, 0 and 2, or 0 and 1. The
        // triangle is projected onto them by dropping its dominant axis.
        const int a = axis == 0 ? 1 : 0;
        const int b = axis == 2 ? 1 : 2;
        t.shadingFlags &= uint16_t(~KTMeshTriangle::kFlipped);
        const float lhs =
            (Component(p[1], a) - Component(p[0], a)) * (Component(p[1], b) - Component(p[2], b));
        const float rhs =
            (Component(p[1], b) - Component(p[0], b)) * (Component(p[1], a) - Component(p[2], a));
        // Projected corners (0,0), (1,0), (0,1) give -1 against 0 and stay as they are. With the
        // first two exchanged it is 1 against 0, and the flag is set.
        if (lhs > rhs)
            t.shadingFlags |= KTMeshTriangle::kFlipped;
        const bool flipped = (t.shadingFlags & KTMeshTriangle::kFlipped) != 0;
        // Exchanging the first two corners gives flipped triangles the same projected winding as
        // the others.
        const CSVector q0 = flipped ? p[1] : p[0];
        const CSVector q1 = flipped ? p[0] : p[1];
        const CSVector q2 = p[2];
        t.edgeAxis = int16_t(DominantAxis(Sub(q2, q1)));
        const CSVector w = Normalised(Sub(q1, q2));
        const CSVector f = Sub(q0, q2);
        // Takes the part of f along the edge q2 to q1 and subtracts f, which leaves the direction
        // from q0 straight towards that edge.
        CSVector j = Normalised(Sub(Scale(w, Dot(f, w)), f));
        const float jf = Dot(j, f);
        // Scales the vector so that its product with f is -1. For q2 at the origin, q1 = (1,0,0)
        // and q0 = (0,2,0) it becomes (0,-0.5,0). If q0 lies on the edge's line the product is
        // about zero, and the division is skipped.
        if (std::fabs(jf) > 1e-10f)
            j = Scale(j, -1.0f / jf);
        t.interpolation = j;
    }
    return 1;
}
