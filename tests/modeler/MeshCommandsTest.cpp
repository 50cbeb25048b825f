// The modeler's commands on the selection of a mesh, on meshes built here (the unit cube, an open grid,
// a capped cylinder, a converted sphere): after each command the topology is counted independently of
// the mesh's own edge map and compared with closed forms, CGAL's polygon-mesh processing checks that
// closed inputs stay closed, 2-manifold and outward oriented, and the smooth subdivision is compared
// with CGAL's Loop subdivision. Refused commands, undo snapshots and the texture edits follow.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Subdivision_method_3/subdivision_methods_3.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "foundation/CMatrix.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "geometry/CSphereObject.h"
#include "tests/modeler/MeshModelerTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace modelertest;

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Surface = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

// The same bit is used for vertices, faces and edges: it goes to SetVertexFlag, SetFaceFlag and
// SetEdgeFlag, and is tested directly against a vertex's flags.
constexpr uint16_t kSelected = 0x2;

// --- Independent counts

struct Topology {
    int vertices = 0; // used by a face
    int edges = 0;
    int faces = 0;
    int border = 0;  // edges of one face
    int crowded = 0; // edges of more than two faces
    // Each pair holds the smaller vertex index first, so a lookup must build its pair the same
    // way; an edge that runs from 7 to 3 is found as (3, 7).
    std::set<std::pair<int, int>> borderEdges;
};

// Works from the triangles alone, so a vertex that no face uses is not counted and cannot upset V
// - E + F. A cube of 12 triangles gives 8 vertices and 18 edges (12 sides and 6 diagonals), and 8
// - 18 + 12 = 2.
Topology Count(const CMeshObject& mesh) {
    Topology t;
    std::map<std::pair<int, int>, int> uses;
    std::set<int> used;
    for (int i = 0; i < mesh.GetTriangleCount(); ++i) {
        const uint16_t* v = mesh.GetTriangle(i).vertices;
        for (int c = 0; c < 3; ++c) {
            used.insert(v[c]);
            const int a = v[c], b = v[(c + 1) % 3];
            // Neighbouring triangles run along a shared edge in opposite directions. Sorting the
            // two ends makes both land on one key, so the count is the number of faces at the
            // edge.
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    }
    t.vertices = int(used.size());
    t.edges = int(uses.size());
    t.faces = mesh.GetTriangleCount();
    for (const auto& [edge, n] : uses) {
        if (n == 1) {
            ++t.border;
            t.borderEdges.insert(edge);
        }
        // The comparison adds 0 or 1, so an edge of four faces counts as one crowded edge, not as
        // two faces too many.
        t.crowded += n > 2;
    }
    return t;
}

// Border edges and border vertices of a set of faces (edges the set does not share with itself).
void SelectionBorder(const CMeshObject& mesh, const std::set<int>& faces, int& edges, int& vertices,
                     std::set<int>* borderVertices = nullptr) {
    // Only the faces of the set are counted, so an edge inside the mesh still comes out as border
    // when the face across it is outside the set. For a quad of two triangles the diagonal is used
    // twice and the other four edges once: 4 border edges and 4 border vertices.
    std::map<std::pair<int, int>, int> uses;
    for (int f : faces) {
        const uint16_t* v = mesh.GetTriangle(f).vertices;
        for (int c = 0; c < 3; ++c)
            ++uses[{std::min(v[c], v[(c + 1) % 3]), std::max(v[c], v[(c + 1) % 3])}];
    }
    std::set<int> ends;
    edges = 0;
    for (const auto& [edge, n] : uses) {
        if (n == 1) {
            ++edges;
            ends.insert(edge.first);
            ends.insert(edge.second);
        }
    }
    // The ends are collected in a set because each corner of a border belongs to two border edges;
    // it must count once, since extrusion is expected to copy it once.
    vertices = int(ends.size());
    if (borderVertices)
        *borderVertices = ends;
}

// Corners shared by faces of the set count once: the two triangles of a quad have six corners but
// four vertices. This is the number of vertices a detached copy of the faces must add.
int DistinctVertices(const CMeshObject& mesh, const std::set<int>& faces) {
    std::set<int> used;
    for (int f : faces)
        for (uint16_t v : mesh.GetTriangle(f).vertices)
            used.insert(v);
    return int(used.size());
}

// --- CGAL's view

struct CgalCheck {
    bool manifold = true; // every face accepted
    bool closed = false;
    // Stays false unless the surface is both manifold and closed, so a false value alone does not
    // say that the faces point inward.
    bool outward = false;
    std::set<std::pair<int, int>> border;
};

// Rebuilds the mesh in CGAL from positions and corner indices alone. Every vertex is added, in
// order and even when no face uses it, so CGAL's vertex indices equal the mesh's and the border
// pairs can be compared with those from Count.
CgalCheck Inspect(const CMeshObject& mesh) {
    CgalCheck check;
    Surface s;
    std::vector<Surface::Vertex_index> v;
    for (int i = 0; i < mesh.GetVertexCount(); ++i) {
        const CSVector& p = mesh.GetVertices()[i].position;
        v.push_back(s.add_vertex(Point(p.x, p.y, p.z)));
    }
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) {
        const uint16_t* c = mesh.GetTriangle(t).vertices;
        // CGAL returns the null face when a triangle cannot join the surface, for instance when an
        // edge is already used in the same direction. The loop goes on with the remaining
        // triangles, so closed and border then describe only the accepted ones.
        if (s.add_face(v[c[0]], v[c[1]], v[c[2]]) == Surface::null_face())
            check.manifold = false;
    }
    check.closed = CGAL::is_closed(s);
    // The orientation test requires a closed surface, so it must not be called for an open or
    // incomplete one.
    if (check.manifold && check.closed)
        check.outward = PMP::is_outward_oriented(s);
    std::vector<Surface::Halfedge_index> border;
    PMP::border_halfedges(faces(s), s, std::back_inserter(border));
    for (Surface::Halfedge_index h : border) {
        const int a = int(source(h, s)), b = int(target(h, s));
        check.border.insert({std::min(a, b), std::max(a, b)});
    }
    return check;
}

// --- Invariants every command keeps

void ExpectSound(const CMeshObject& mesh, const std::string& what) {
    // The ASSERT checks end only this helper when they fail; the calling test carries on with its
    // next statement.
    const int vertices = mesh.GetVertexCount(), normals = mesh.GetNormals().GetSize();
    for (int i = 0; i < mesh.GetTriangleCount(); ++i) {
        const KTMeshTriangle& t = mesh.GetTriangle(i);
        for (int c = 0; c < 3; ++c) {
            ASSERT_LT(t.vertices[c], vertices) << what << ": triangle " << i;
            // This has to come before the normal is read below: a corner with a bad index then
            // ends the helper instead of reading past the array.
            ASSERT_LT(t.cornerNormals[c], uint32_t(normals)) << what << ": triangle " << i;
            const CSVector& n = mesh.GetNormals()[int(t.cornerNormals[c])];
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // Zero-area triangles (the gaps of a flat subdivision) have no direction of their own.
            if (length != 0.0f)
                EXPECT_NEAR(length, 1.0f, 1e-4f) << what << ": triangle " << i;
        }
        ASSERT_LT(t.faceNormal, uint32_t(normals)) << what;
    }
    for (int i = 0; i < vertices; ++i) {
        const CSVector& p = mesh.GetVertices()[i].position;
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << what;
    }
}

// Two records can be compared byte for byte, but the comparison covers only what Serialize writes.
// State that is not written, such as the modeler's error list, needs a check of its own.
kalvotest::Bytes RecordOf(CMeshObject& mesh) {
    return kalvotest::Store([&](KTArchive& ar) { mesh.Serialize(ar); });
}

// Equal records, or where they first differ.
::testing::AssertionResult SameRecord(const kalvotest::Bytes& a, const kalvotest::Bytes& b) {
    if (a == b)
        return ::testing::AssertionSuccess();
    // When one record is the beginning of the other, the loop stops at the end of the shorter one,
    // and the message shows the two sizes with the common bytes before that point.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    auto failure = ::testing::AssertionFailure();
    failure << "records of " << a.size() << " and " << b.size() << " bytes differ from byte " << i << ":";
    // Shows up to 16 byte pairs around the difference. The start is clamped because i is unsigned:
    // with i = 3, i - 8 would wrap to a huge number and nothing would be printed.
    for (size_t k = i >= 8 ? i - 8 : 0; k < i + 8 && k < a.size() && k < b.size(); ++k)
        failure << " " << int(a[k]) << "/" << int(b[k]);
    return failure;
}

// --- Meshes

enum class Kind { cube, grid, cylinder, sphere };

// The names become part of the GoogleTest names, so they may contain only letters, digits and
// underscores.
const char* NameOf(Kind kind) {
    switch (kind) {
    case Kind::cube:
        return "cube";
    case Kind::grid:
        return "grid";
    case Kind::cylinder:
        return "cylinder";
    default:
        return "sphere";
    }
}

// The grid has 4 x 3 quads, which makes 24 triangles, 8 to a row, and 5 vertices to a row. The
// face and vertex numbers written out in the tests below depend on these values and must change
// with them.
constexpr int kGridN = 4, kGridM = 3, kSides = 6, kRings = 3;

// A held mesh of the kind under the modeler, flat shaded or smoothed by groups.
class Held {
public:
    // The suppressor lasts for the whole constructor, so building and converting the mesh leaves
    // no undo records, even when a test has undo lists installed.
    Held(Kind kind, KTModeler* modeler, bool flat = false) {
        KTUndoSuppressor quiet;
        if (kind == Kind::sphere) {
            auto* sphere = new CSphereObject;
            sphere->EnableUndo();
            sphere->SetSegments(8);
            sphere->SetRings(6);
            sphere->SetRadius(1.0);
            sphere->Regenerate();
            sphere->ConvertToMesh(false);
            mesh = sphere;
        } else {
            mesh = new CMeshObject;
            mesh->EnableUndo();
            if (kind == Kind::cube)
                meshtest::MakeCube(*mesh);
            else if (kind == Kind::grid)
                meshtest::MakeGrid(*mesh, kGridN, kGridM);
            else
                meshtest::MakeCappedCylinder(*mesh, kSides, kRings);
        }
        // The reference taken here is the one the destructor gives back; the mesh is never deleted
        // directly.
        mesh->AddRef();
        if (flat)
            for (int i = 0; i < mesh->GetTriangleCount(); ++i)
                mesh->GetTriangle(i).smoothingGroups = 0;
        // The groups must be cleared before this call, because the corner normals are worked out
        // from them: a face with no group takes its own face normal at all three corners. The edge
        // map follows because the tests look edges up in it without building it first.
        mesh->RecomputeAllNormals();
        mesh->BuildEdgeMap();
        mesh->RebuildDrawList();
        mesh->SetModeler(modeler);
    }
    ~Held() {
        // The modeler is detached before the reference is given back, so a mesh that something
        // else still holds is not left pointing at the modeler of a finished test.
        mesh->SetModeler(nullptr);
        mesh->Release();
    }
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release the mesh twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    CMeshObject* operator->() const { return mesh; }
    CMeshObject& operator*() const { return *mesh; }
    CMeshObject* mesh;
};

// Replaces the selection instead of adding to it. The lists are refreshed once, after the last
// flag is set, so that the commands see faces and vertices that agree.
void SelectFaces(CMeshObject& mesh, const std::set<int>& faces) {
    mesh.ClearSelection();
    for (int f : faces)
        mesh.SetFaceFlag(f, true, kSelected);
    // The face modes select the faces' vertices with the lists.
    mesh.RefreshModelerLists();
}

std::set<int> AllFaces(const CMeshObject& mesh) {
    std::set<int> all;
    for (int i = 0; i < mesh.GetTriangleCount(); ++i)
        all.insert(i);
    return all;
}

// Two faces sharing an edge: a quad of the mesh.
std::set<int> OneQuad(Kind kind) {
    // Callers take the first and the last element as the two faces, so each set must hold exactly
    // two faces, and these must share an edge.
    return kind == Kind::sphere ? std::set<int>{8, 9} : std::set<int>{0, 1};
}

// A band of faces around the mesh, or a row of the grid.
std::set<int> Band(const CMeshObject& mesh, Kind kind) {
    // The borders differ by shape: the cube's band has 8 border edges, the grid's middle row 10 (4
    // + 4 along it and 1 at each end), the cylinder's band 12. Only the grid's band has edges on
    // the border of the mesh itself.
    std::set<int> band;
    if (kind == Kind::cube)
        band = {4, 5, 6, 7, 8, 9, 10, 11}; // the four side faces of y and x
    else if (kind == Kind::grid)
        for (int i = 0; i < 2 * kGridN; ++i)
            band.insert(2 * kGridN + i);
    else if (kind == Kind::cylinder)
        for (int i = 0; i < 2 * kSides; ++i)
            band.insert(i);
    else
        for (int i = 8; i < 24; ++i)
            band.insert(i);
    (void)mesh;
    return band;
}

bool IsClosed(Kind kind) {
    return kind != Kind::grid;
}

// V - E + F is 2 for a closed surface without handles and 1 for an open sheet without holes. The 4
// x 3 grid has 20 vertices, 43 edges (16 + 15 + 12 diagonals) and 24 faces: 20 - 43 + 24 = 1.
int EulerOf(Kind kind) {
    return IsClosed(kind) ? 2 : 1;
}

// The closed-surface checks after a command that keeps a surface closed.
void ExpectClosedAndEuler(const CMeshObject& mesh, Kind kind, const std::string& what, bool inward = false) {
    const Topology t = Count(mesh);
    EXPECT_EQ(t.vertices - t.edges + t.faces, EulerOf(kind)) << what;
    EXPECT_EQ(t.crowded, 0) << what;
    // E from the mesh's own edge map agrees.
    EXPECT_EQ(mesh.GetEdgeMap().GetCount(), t.edges) << what;
    // An open grid has no inside, so closedness and outward orientation are asked only of the
    // other shapes; for the grid the counts above are the whole check.
    if (!IsClosed(kind))
        return;
    const CgalCheck c = Inspect(mesh);
    EXPECT_TRUE(c.manifold) << what;
    EXPECT_TRUE(c.closed) << what;
    // An open or broken surface also reports outward as false. With inward set this line would
    // accept such a surface, and the two checks before it are what rule that out.
    EXPECT_EQ(c.outward, !inward) << what;
}

// GoogleTest builds a new fixture for every test and every shape, so errors recorded by the
// modeler in one run do not reach the next. The modeler outlives the meshes, which are locals of
// the test bodies.
class MeshCommands : public ::testing::TestWithParam<Kind> {
protected:
    RecordingModeler modeler;
    void SetUp() override { modeler.selectionMode = 3; }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Shapes, MeshCommands,
                         ::testing::Values(Kind::cube, Kind::grid, Kind::cylinder, Kind::sphere),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// Checks the inputs before any command has run. If this fails for a shape, failures of the other
// tests on that shape say little about the commands.
TEST_P(MeshCommands, InputsAreWhatTheTableExpects) {
    Held mesh(GetParam(), &modeler);
    ExpectSound(*mesh, "input");
    ExpectClosedAndEuler(*mesh, GetParam(), "input");
}

TEST_P(MeshCommands, ExtrusionAddsAWallOfTwoTrianglesPerBorderEdge) {
    const Kind kind = GetParam();
    // Used only to work out the face sets. Each selection below is then extruded on a new mesh, so
    // the counts never build on an earlier extrusion.
    Held probe(kind, &modeler);
    std::vector<std::pair<const char*, std::set<int>>> selections = {
        {"one triangle", {0}}, {"one quad", OneQuad(kind)}, {"a band", Band(*probe, kind)}};
    if (kind == Kind::grid)
        selections.push_back({"every face", AllFaces(*probe)});
    for (const auto& [what, faces] : selections) {
        Held mesh(kind, &modeler);
        SelectFaces(*mesh, faces);
        int b = 0, v = 0;
        std::set<int> ends;
        SelectionBorder(*mesh, faces, b, v, &ends);
        const Topology before = Count(*mesh);
        // Surfaces are numbered from 0, so the count before the command is also the index that the
        // new surface will get.
        const int surfaces = mesh->GetSurfaceCount();
        int first = 0, firstNew = 0;
        ASSERT_TRUE(mesh->ExtrudeSelection(true, first, firstNew)) << what;
        const Topology after = Count(*mesh);
        // Each border vertex is copied once and each border edge gets a wall of two triangles. One
        // triangle has b = v = 3, so it adds 3 vertices and 6 faces. With b = v the edges grow by
        // 3b (copies, uprights and diagonals), and v - 3b + 2b = 0 leaves V - E + F as it was.
        EXPECT_EQ(after.vertices, before.vertices + v) << what;
        EXPECT_EQ(after.faces, before.faces + 2 * b) << what;
        EXPECT_EQ(mesh->GetSurfaceCount(), surfaces + 1) << what;
        EXPECT_GE(first, 0);
        EXPECT_GE(firstNew, before.vertices);
        // The walls: on the new surface, their diagonal marked.
        for (int i = before.faces; i < after.faces; ++i) {
            // The loop starts at the old face count because the walls are appended behind the
            // existing triangles, which keep their numbers.
            EXPECT_EQ(mesh->GetTriangle(i).surface, surfaces) << what;
            EXPECT_EQ(mesh->GetTriangle(i).GetEdgeMarker(), 3) << what;
        }
        // The selected faces moved onto the copies of their border vertices, which are deselected.
        for (int f : faces)
            for (uint16_t c : mesh->GetTriangle(f).vertices)
                EXPECT_FALSE(ends.count(c)) << what;
        // The originals must be deselected so that MoveSelected carries only the copies and the
        // inner vertices. If both ends of a wall moved together, the wall would stay without area.
        for (int c : ends)
            EXPECT_FALSE(mesh->GetVertices()[c].flags & kSelected) << what;
        ExpectSound(*mesh, what);
        // Pushed out, the walls open up (before that they have no area to orient by).
        mesh->MoveSelected(CVector(0.1, 0, 0), true, false);
        ExpectClosedAndEuler(*mesh, kind, what);
        // The open border neither grows nor shrinks. Even when every face of the grid is extruded,
        // its 14 border edges pass to the feet of the walls and the tops are shared by wall and
        // face.
        EXPECT_EQ(Inspect(*mesh).border.size(), size_t(before.border)) << what;
    }
}

TEST_P(MeshCommands, ExtrusionWithoutAWallToBuildChangesNothing) {
    Held mesh(GetParam(), &modeler);
    const auto before = RecordOf(*mesh);
    // Both start at 0 so that the -1 expected below shows that the refused call has written the
    // value.
    int first = 0, firstNew = 0;
    // Nothing selected; on closed meshes also everything selected (no border).
    EXPECT_FALSE(mesh->ExtrudeSelection(true, first, firstNew));
    EXPECT_EQ(first, -1);
    if (IsClosed(GetParam())) {
        SelectFaces(*mesh, AllFaces(*mesh));
        EXPECT_FALSE(mesh->ExtrudeSelection(true, first, firstNew));
        // The first record was taken with nothing selected, so the selection is dropped again
        // before the records are compared.
        mesh->ClearSelection();
    }
    EXPECT_TRUE(SameRecord(RecordOf(*mesh), before));
    // One equal entry is expected for each refusal: two on a closed mesh, where both the empty and
    // the full selection are refused, and one on the grid, whose full selection does have a
    // border.
    const std::vector<std::pair<int, int>> expected(IsClosed(GetParam()) ? 2 : 1, {6, 8});
    EXPECT_EQ(modeler.errors, expected);
}

TEST_P(MeshCommands, SurfacesFromTheSelectionWithAndWithoutDetaching) {
    const Kind kind = GetParam();
    for (bool detach : {false, true}) {
        Held mesh(kind, &modeler);
        const std::set<int> faces = Band(*mesh, kind);
        SelectFaces(*mesh, faces);
        int b = 0, v = 0;
        SelectionBorder(*mesh, faces, b, v);
        const Topology before = Count(*mesh);
        // The corner indices are copied before the command because detaching points the selected
        // triangles at new vertices. The expected border and the shared vertices must come from
        // the old indices.
        std::vector<std::array<uint16_t, 3>> probeVertices;
        for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
            const uint16_t* c = mesh->GetTriangle(i).vertices;
            probeVertices.push_back({c[0], c[1], c[2]});
        }
        ASSERT_TRUE(mesh->MakeSurfaceFromSelection(detach));
        const Topology after = Count(*mesh);
        EXPECT_EQ(mesh->GetSurfaceCount(), 2);
        int onNew = 0;
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            onNew += mesh->GetTriangle(i).surface == 1;
        EXPECT_EQ(onNew, int(faces.size()));
        EXPECT_EQ(after.faces, before.faces);
        if (detach) {
            // The selection's border edges inside the mesh open on both sides; those on the mesh's
            // border stay single.
            std::map<std::pair<int, int>, int> uses;
            for (int f : faces) {
                const uint16_t* c = probeVertices[size_t(f)].data();
                for (int k = 0; k < 3; ++k)
                    ++uses[{std::min(c[k], c[(k + 1) % 3]), std::max(c[k], c[(k + 1) % 3])}];
            }
            int onMeshBorder = 0;
            for (const auto& [edge, n] : uses)
                onMeshBorder += n == 1 && before.borderEdges.count(edge);
            const CgalCheck c = Inspect(*mesh);
            EXPECT_TRUE(c.manifold);
            // Every other border edge of the selection becomes two open edges, one on each side of
            // the cut. For the grid's middle row b = 10 with 2 on the mesh's border, so 14 + 2 x
            // (10 - 2) = 30, which is three separate rows with 10 border edges each.
            EXPECT_EQ(after.border, before.border + 2 * (b - onMeshBorder));
            EXPECT_EQ(c.border.size(), size_t(after.border));
            // Every vertex the selection shares with the rest is copied.
            std::set<int> inside, outside;
            for (size_t f = 0; f < probeVertices.size(); ++f)
                for (uint16_t c : probeVertices[f])
                    (faces.count(int(f)) ? inside : outside).insert(c);
            int shared = 0;
            for (int c : inside)
                shared += outside.count(c) != 0;
            // Only vertices used on both sides of the cut need a copy. All 10 vertices of the
            // grid's middle row are shared with the rows next to it, so the 20 vertices become 30.
            EXPECT_EQ(after.vertices, before.vertices + shared);
        } else {
            // Without detaching, only the surface index of the triangles changes; the faces go on
            // sharing their vertices across the boundary between the surfaces.
            EXPECT_EQ(after.vertices, before.vertices);
            EXPECT_EQ(after.border, before.border);
            EXPECT_EQ(Inspect(*mesh).border.size(), size_t(before.border));
        }
        ExpectSound(*mesh, detach ? "detached" : "attached");
    }
}

TEST_P(MeshCommands, SubdivisionOfEveryFaceAndOfOneFaceBesideOthers) {
    const Kind kind = GetParam();
    {
        Held mesh(kind, &modeler);
        const Topology before = Count(*mesh);
        SelectFaces(*mesh, AllFaces(*mesh));
        ASSERT_TRUE(mesh->SubdivideSelection());
        const Topology after = Count(*mesh);
        // Each edge gives one new vertex, shared by the faces on both sides, and each face becomes
        // four. The cube goes from 8 to 8 + 18 = 26 vertices and from 12 to 48 faces.
        EXPECT_EQ(after.vertices, before.vertices + before.edges);
        EXPECT_EQ(after.faces, 4 * before.faces);
        ExpectSound(*mesh, "all faces");
        ExpectClosedAndEuler(*mesh, kind, "all faces");
    }
    {
        Held mesh(kind, &modeler);
        // A face with three neighbours: three vertices of its own and three gap triangles.
        const int face = kind == Kind::grid ? 2 * (kGridN + 1) : 0;
        // On the grid this is face 10, the first triangle of the second quad in the second row,
        // which has a neighbour on all three sides. A face at the border would not need three gap
        // triangles.
        SelectFaces(*mesh, {face});
        const Topology before = Count(*mesh);
        ASSERT_TRUE(mesh->SubdivideSelection());
        const Topology after = Count(*mesh);
        EXPECT_EQ(after.vertices, before.vertices + 3);
        // The selected face turns into four, which adds three, and each of its three edges needs
        // one gap triangle between the two halves and the uncut edge of the neighbour: 3 + 3 = 6.
        EXPECT_EQ(after.faces, before.faces + 6);
        ExpectSound(*mesh, "one face");
        ExpectClosedAndEuler(*mesh, kind, "one face");
    }
}

TEST_P(MeshCommands, SplitsAtCentroidsAndAlongEdges) {
    const Kind kind = GetParam();
    {
        Held mesh(kind, &modeler);
        const std::set<int> faces = OneQuad(kind);
        SelectFaces(*mesh, faces);
        const Topology before = Count(*mesh);
        ASSERT_TRUE(mesh->SplitSelectedFacesAtCentroid());
        const Topology after = Count(*mesh);
        EXPECT_EQ(after.vertices, before.vertices + int(faces.size()));
        // Joining the centroid to the corners turns one face into three, so each face adds one
        // vertex and two faces: the quad adds 2 and 4.
        EXPECT_EQ(after.faces, before.faces + 2 * int(faces.size()));
        mesh->UpdateDirtyNormals(true);
        ExpectSound(*mesh, "centroids");
        ExpectClosedAndEuler(*mesh, kind, "centroids");
    }
    {
        // The shared edge of the quad is an inner edge.
        Held mesh(kind, &modeler);
        const std::set<int> quad = OneQuad(kind);
        // Both references are used only to find the shared edge. They must not be read after the
        // split, which adds triangles and so may move the array.
        const KTMeshTriangle& t = mesh->GetTriangle(*quad.begin());
        const KTMeshTriangle& u = mesh->GetTriangle(*quad.rbegin());
        // Zero stands for no edge found; the assertion after the loops stops the test before such
        // a key is used for a selection.
        uint32_t inner = 0;
        for (int c = 0; c < 3; ++c)
            for (int d = 0; d < 3; ++d)
                if (Key(t.vertices[c], t.vertices[(c + 1) % 3]) ==
                    Key(u.vertices[d], u.vertices[(d + 1) % 3]))
                    inner = Key(t.vertices[c], t.vertices[(c + 1) % 3]);
        ASSERT_NE(inner, 0u);
        mesh->SetEdgeFlag(inner, true, kSelected);
        const Topology before = Count(*mesh);
        ASSERT_TRUE(mesh->SplitSelectedEdges());
        Topology after = Count(*mesh);
        EXPECT_EQ(after.vertices, before.vertices + 1);
        // The midpoint cuts both triangles at the edge in two, so one vertex and two faces are
        // added.
        EXPECT_EQ(after.faces, before.faces + 2);
        ExpectSound(*mesh, "selected edge");
        ExpectClosedAndEuler(*mesh, kind, "selected edge");

        // A marked edge (a triangle's edge marker names it) splits the same way, and the selection goes.
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            mesh->GetTriangle(i).SetEdgeMarker(0);
        // The commands read marked edges from the edge map, so the map is rebuilt after all
        // markers are cleared and this one is set. Marker 1 names the edge from corner 0 to corner
        // 1, the one looked up for k below.
        mesh->GetTriangle(0).SetEdgeMarker(1);
        mesh->BuildEdgeMap();
        ASSERT_EQ(mesh->GetMarkedEdgeCount(), 1);
        const int border = Count(*mesh).border;
        const int k =
            EdgeOf(*mesh, Key(mesh->GetTriangle(0).vertices[0], mesh->GetTriangle(0).vertices[1])).count;
        ASSERT_TRUE(mesh->SplitFlaggedEdges());
        const Topology flagged = Count(*mesh);
        EXPECT_EQ(flagged.vertices, after.vertices + 1);
        // Every triangle at the marked edge is cut in two, so k faces are added: one at a border
        // and two inside. At a border the one open edge also becomes two, which gives the extra
        // border edge expected below.
        EXPECT_EQ(flagged.faces, after.faces + k);
        EXPECT_EQ(flagged.border, border + (k == 1 ? 1 : 0));
        EXPECT_EQ(mesh->GetTriangle(0).GetEdgeMarker(), 0);
        ExpectSound(*mesh, "marked edge");
        ExpectClosedAndEuler(*mesh, kind, "marked edge");
    }
}

TEST_P(MeshCommands, TurningAnEdgeKeepsTheSurface) {
    const Kind kind = GetParam();
    Held mesh(kind, &modeler);
    const std::set<int> quad = OneQuad(kind);
    const KTMeshTriangle& t = mesh->GetTriangle(*quad.begin());
    uint32_t inner = 0;
    // Takes the first edge of the face that has a triangle on both sides, since only such an edge
    // can be turned. On the grid this skips edges on the border.
    for (int c = 0; c < 3 && !inner; ++c) {
        const uint32_t key = Key(t.vertices[c], t.vertices[(c + 1) % 3]);
        if (EdgeOf(*mesh, key).count == 2)
            inner = key;
    }
    mesh->SetEdgeFlag(inner, true, kSelected);
    // This is a copy, not a reference, because turning the edge takes its entry out of the map and
    // the opposite corners are still needed afterwards.
    const KTModelerEdge edge = EdgeOf(*mesh, inner);
    const Topology before = Count(*mesh);
    ASSERT_TRUE(mesh->FlipSelectedEdge());
    EXPECT_FALSE(mesh->GetEdgeMap().Find(inner));
    // The new edge joins the two corners that lay opposite the old one. Two triangles remain two
    // triangles, so the numbers of vertices, edges and faces do not change.
    EXPECT_TRUE(mesh->GetEdgeMap().Find(Key(edge.opposite1, edge.opposite2)));
    const Topology after = Count(*mesh);
    EXPECT_EQ(after.vertices, before.vertices);
    EXPECT_EQ(after.edges, before.edges);
    ExpectSound(*mesh, "turn");
    ExpectClosedAndEuler(*mesh, kind, "turn");

    // Two selected edges: nothing.
    mesh->SetEdgeFlag(Key(edge.opposite1, edge.opposite2), true, kSelected);
    mesh->SetEdgeFlag(Key(mesh->GetTriangle(5).vertices[0], mesh->GetTriangle(5).vertices[1]), true,
                      kSelected);
    EXPECT_FALSE(mesh->FlipSelectedEdge());
}

TEST_P(MeshCommands, DeletingFacesOpensTheBordersExpected) {
    const Kind kind = GetParam();
    Held mesh(kind, &modeler);
    const std::set<int> faces = OneQuad(kind);
    // The border after deletion: the edges of the remaining faces used once.
    std::map<std::pair<int, int>, int> uses;
    for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
        if (faces.count(i))
            continue;
        const uint16_t* v = mesh->GetTriangle(i).vertices;
        for (int c = 0; c < 3; ++c)
            ++uses[{std::min(v[c], v[(c + 1) % 3]), std::max(v[c], v[(c + 1) % 3])}];
    }
    // The borders are compared by position because deleting drops unused vertices and renumbers
    // the rest. The set orders its edges by the six coordinates of their ends.
    std::set<std::pair<CSVector, CSVector>,
             bool (*)(const std::pair<CSVector, CSVector>&, const std::pair<CSVector, CSVector>&)>
        expected([](const auto& a, const auto& b) {
            auto key = [](const std::pair<CSVector, CSVector>& e) {
                return std::make_tuple(e.first.x, e.first.y, e.first.z, e.second.x, e.second.y, e.second.z);
            };
            return key(a) < key(b);
        });
    // Puts the two ends of an edge in a fixed order, so the same edge compares equal whichever of
    // its vertices had the smaller index before or after the deletion.
    auto ordered = [](CSVector a, CSVector b) {
        return std::make_tuple(a.x, a.y, a.z) < std::make_tuple(b.x, b.y, b.z) ? std::make_pair(a, b)
                                                                               : std::make_pair(b, a);
    };
    for (const auto& [e, n] : uses)
        if (n == 1)
            expected.insert(
                ordered(mesh->GetVertices()[e.first].position, mesh->GetVertices()[e.second].position));
    SelectFaces(*mesh, faces);
    const int surfaces = mesh->GetSurfaceCount();
    ASSERT_TRUE(mesh->DeleteSelectedFaces());
    EXPECT_EQ(mesh->GetTriangleCount(), Count(*mesh).faces);
    // The array holds no more vertices than the faces use, so vertices that only the deleted faces
    // used are gone as well.
    EXPECT_EQ(mesh->GetVertexCount(), Count(*mesh).vertices);
    EXPECT_EQ(mesh->GetSurfaceCount(), surfaces);
    const CgalCheck c = Inspect(*mesh);
    // The comparator's type is a function pointer, which would be null in a default constructed
    // set, so the working one is taken over from the expected set.
    decltype(expected) found(expected.key_comp());
    for (const auto& [a, b] : c.border)
        found.insert(ordered(mesh->GetVertices()[a].position, mesh->GetVertices()[b].position));
    EXPECT_TRUE(found == expected);
    EXPECT_EQ(found.size(), expected.size());
    mesh->RecomputeAllNormals();
    ExpectSound(*mesh, "deleted");

    // Nothing selected: nothing deleted.
    EXPECT_FALSE(mesh->DeleteSelectedFaces());
}

TEST_P(MeshCommands, CopiesAddTheirVerticesFacesAndSurfaces) {
    const Kind kind = GetParam();
    for (int variant = 0; variant < 4; ++variant) {
        Held mesh(kind, &modeler);
        const std::set<int> faces = variant == 0 ? OneQuad(kind) : AllFaces(*mesh);
        SelectFaces(*mesh, faces);
        // A copy shares no vertex with its source, so this is exactly what it must add: 8 for the
        // whole cube, 4 for one quad.
        const int w = DistinctVertices(*mesh, faces);
        const Topology before = Count(*mesh);
        const int surfaces = mesh->GetSurfaceCount();
        const char* what = variant == 0   ? "duplicate"
                           : variant == 1 ? "mirror"
                           : variant == 2 ? "mirror at box"
                                          : "offset";
        if (variant == 0) {
            std::vector<uint16_t> map;
            ASSERT_TRUE(mesh->DuplicateSelectedFaces(map));
            ASSERT_EQ(map.size(), size_t(surfaces));
            // The map has one entry for each old surface, holding the index of the surface that
            // took its copies; the single input surface 0 maps to the first free index.
            EXPECT_EQ(map[0], surfaces);
        } else if (variant == 1) {
            ASSERT_TRUE(mesh->MirrorCopySelection(0));
        } else if (variant == 2) {
            ASSERT_TRUE(mesh->MirrorCopyAtSelectionBox(0, true));
        } else {
            ASSERT_TRUE(mesh->OffsetCopySelection(1));
        }
        const Topology after = Count(*mesh);
        EXPECT_EQ(after.vertices, before.vertices + w) << what;
        EXPECT_EQ(after.faces, before.faces + int(faces.size())) << what;
        EXPECT_EQ(mesh->GetSurfaceCount(), surfaces + 1) << what;
        // The copies are the selection now.
        EXPECT_EQ(FacesWith(*mesh, kSelected).size(), faces.size()) << what;
        // The copies are appended, so the lowest selected face is the first one behind the old
        // faces. This also shows that the originals have lost their selection.
        EXPECT_EQ(*FacesWith(*mesh, kSelected).begin(), before.faces) << what;
        mesh->UpdateDirtyNormals(true);
        ExpectSound(*mesh, what);
        const CgalCheck c = Inspect(*mesh);
        EXPECT_TRUE(c.manifold) << what;
        if (variant != 0 && IsClosed(kind)) {
            // Two closed shells, both outward (a mirror reverses the winding back).
            EXPECT_TRUE(c.closed) << what;
            EXPECT_TRUE(c.outward) << what;
        }
        // A copied quad is a loose piece: its diagonal is shared by its two triangles, and its
        // four outer edges add to the open border.
        if (variant == 0)
            EXPECT_EQ(c.border.size(), size_t(before.border + 4 + (kind == Kind::grid ? 0 : 0))) << what;
        CSVector lo, hi;
        mesh->GetSurfaceBounds(surfaces, lo, hi);
        CSVector lo0, hi0;
        // Source and copy lie on different surfaces, so their bounds can be read separately. A
        // plain mirror copy reflects at x = 0; the one at the box reflects at the source's lowest
        // x, so a source from 1 to 4 would give a copy from -2 to 1. The offset copy starts in y
        // where the source ends.
        mesh->GetSurfaceBounds(0, lo0, hi0);
        if (variant == 1) {
            EXPECT_FLOAT_EQ(lo.x, -hi0.x) << what;
        } else if (variant == 2) {
            EXPECT_FLOAT_EQ(hi.x, lo0.x) << what;
            EXPECT_FLOAT_EQ(lo.x, 2 * lo0.x - hi0.x) << what;
        } else if (variant == 3) {
            EXPECT_NEAR(lo.y, hi0.y, 1e-5) << what;
        }
    }
}

TEST_P(MeshCommands, ReversingAndOrientingFaces) {
    const Kind kind = GetParam();
    Held mesh(kind, &modeler);
    SelectFaces(*mesh, AllFaces(*mesh));
    mesh->ReverseSelectedFaces();
    // The edge map and the normals are rebuilt before the checks, which compare the map's count
    // and expect a surface that is still closed but faces inward.
    mesh->BuildEdgeMap();
    mesh->RecomputeAllNormals();
    ExpectClosedAndEuler(*mesh, kind, "reversed", true);
    for (int direction = 1; direction <= 6; ++direction) {
        mesh->OrientSelectedFaces(direction);
        for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
            const CSVector n = meshtest::FaceNormalOf(*mesh, i);
            // Directions 1 and 2 concern z, 3 and 4 x, 5 and 6 y. The positive side belongs to 1,
            // 4 and 5, so direction 3 asks for n.x <= 0. A face parallel to the axis has 0 in that
            // component and passes either way.
            const float c = direction <= 2 ? n.z : direction <= 4 ? n.x : n.y;
            const float sign = direction == 1 || direction == 4 || direction == 5 ? 1.0f : -1.0f;
            EXPECT_GE(sign * c, 0.0f) << "direction " << direction << " triangle " << i;
        }
    }
    EXPECT_FALSE(mesh->OrientSelectedFaces(7));
}

TEST(MeshWeld, SeamsCloseByMergingAndByWelding) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    // A capped cylinder whose seam column is a second copy of the first, a little apart for the weld.
    for (float apart : {0.0f, 0.0002f}) {
        CMeshObject* mesh = new CMeshObject;
        mesh->EnableUndo();
        mesh->AddRef();
        const int k = 6, h = 3;
        meshtest::MakeCappedCylinder(*mesh, k, h, apart);
        const int vertices = mesh->GetVertexCount();
        mesh->RecomputeAllNormals();
        mesh->BuildEdgeMap();
        mesh->SetModeler(&modeler);
        // The cylinder is open even when the two seam columns lie exactly on each other, because
        // CGAL is given vertex indices and the columns have different ones.
        EXPECT_FALSE(Inspect(*mesh).closed);
        // Every vertex is selected, yet only the pairs along the seam may join; the count below
        // would show any other vertices being merged.
        for (int i = 0; i < mesh->GetVertexCount(); ++i)
            mesh->SetVertexFlag(i, true, kSelected);
        if (apart == 0.0f)
            EXPECT_TRUE(mesh->MergeCoincidentVertices());
        else
            EXPECT_TRUE(mesh->WeldSelectedVertices());
        // The second seam column has one vertex for each of the h = 3 rings, so exactly three
        // vertices go.
        EXPECT_EQ(mesh->GetVertexCount(), vertices - h);
        const CgalCheck c = Inspect(*mesh);
        EXPECT_TRUE(c.closed) << apart;
        EXPECT_TRUE(c.outward) << apart;
        ExpectSound(*mesh, "merged");
        mesh->SetModeler(nullptr);
        mesh->Release();
    }
}

TEST(MeshWeld, WithoutASettingTheToleranceIsAFractionOfTheSelectionsBox) {
    RecordingModeler modeler;
    modeler.weldTolerance = 0;
    ModelerMesh mesh(Shape::grid, &modeler);
    // With vertex 4 at (4, 0, 0) the selection's box is about 4 long: the tolerance is 0.0001 x 2.
    const int near = mesh->AddVertex(CSVector(0.00015f, 0, 0));
    const int far = mesh->AddVertex(CSVector(0, 0.0003f, 0));
    for (int v : {near, far}) {
        KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
        t.vertices[0] = uint16_t(v);
        t.vertices[1] = 1;
        t.vertices[2] = 5;
    }
    mesh->RecomputeAllNormals();
    mesh->BuildEdgeMap();
    for (int v : {0, 4, near, far})
        mesh->SetVertexFlag(v, true, kSelected);
    const int before = mesh->GetVertexCount();
    EXPECT_TRUE(mesh->WeldSelectedVertices());
    EXPECT_EQ(mesh->GetVertexCount(), before - 1);
    // The merged vertex lies halfway between the two: (0 + 0.00015) / 2 = 0.000075.
    EXPECT_FLOAT_EQ(mesh->GetVertices()[0].position.x, 0.000075f);
    // The far vertex kept its place and is no longer selected.
    EXPECT_EQ(mesh->GetVertices()[mesh->GetVertexCount() - 1].position.y, 0.0003f);
    // Only the vertex that took part in a weld stays selected; vertex 4, selected just to set the
    // size of the box, is deselected too.
    EXPECT_EQ(VerticesWith(*mesh, kSelected), std::set<int>{0});
}

TEST(MeshSmoothSubdivision, EveryFaceOfAClosedMeshGivesCgalsLoopStep) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    for (Kind kind : {Kind::cube, Kind::cylinder, Kind::sphere}) {
        Held mesh(kind, &modeler);
        Surface s;
        std::vector<Surface::Vertex_index> v;
        // CGAL's mesh is filled from the coarse mesh, so this has to happen before our own
        // subdivision changes the vertices.
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            const CSVector& p = mesh->GetVertices()[i].position;
            v.push_back(s.add_vertex(Point(p.x, p.y, p.z)));
        }
        for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
            const uint16_t* c = mesh->GetTriangle(t).vertices;
            s.add_face(v[c[0]], v[c[1]], v[c[2]]);
        }
        CGAL::Subdivision_method_3::Loop_subdivision(s, CGAL::parameters::number_of_iterations(1));
        SelectFaces(*mesh, AllFaces(*mesh));
        ASSERT_TRUE(mesh->SmoothSubdivideSelection(false));
        ASSERT_EQ(mesh->GetVertexCount(), int(s.number_of_vertices())) << NameOf(kind);
        ASSERT_EQ(mesh->GetTriangleCount(), int(s.number_of_faces())) << NameOf(kind);
        // As point sets: every point of ours has CGAL's within 1e-5, one to one.
        std::vector<Point> theirs;
        for (Surface::Vertex_index i : s.vertices())
            theirs.push_back(s.point(i));
        // Each of CGAL's points can be matched only once. As the two counts are equal, matching
        // all of our points also means that none of CGAL's is left over; without this, two of ours
        // in one place could share a partner. The order of the vertices need not agree.
        std::vector<uint8_t> taken(theirs.size(), 0);
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            const CSVector& p = mesh->GetVertices()[i].position;
            bool matched = false;
            for (size_t j = 0; j < theirs.size() && !matched; ++j) {
                if (taken[j])
                    continue;
                if (std::fabs(theirs[j].x() - p.x) < 1e-5 && std::fabs(theirs[j].y() - p.y) < 1e-5 &&
                    std::fabs(theirs[j].z() - p.z) < 1e-5)
                    matched = taken[j] = 1;
            }
            EXPECT_TRUE(matched) << NameOf(kind) << " vertex " << i << " (" << p.x << ", " << p.y << ", "
                                 << p.z << ")";
        }
        ExpectClosedAndEuler(*mesh, kind, NameOf(kind));
    }
}

TEST(MeshSmoothSubdivision, EdgePointsAndTheVertexRule) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    Held mesh(Kind::grid, &modeler);
    // Returns a copy and goes through the mesh on each call, so a position read earlier stays
    // valid and later calls still work after the subdivision has added vertices.
    auto pos = [&](int v) { return mesh->GetVertices()[v].position; };
    // Lift vertex (1, 1) so that the rules show.
    const int centre = 1 * (kGridN + 1) + 1;
    mesh->GetVertices()[centre].position.z = 1.0f;
    // A border edge: its midpoint.
    const KTModelerEdge& bottom = EdgeOf(*mesh, Key(0, 1));
    ASSERT_EQ(bottom.count, 1);
    CSVector m = mesh->LoopEdgePoint(bottom);
    EXPECT_FLOAT_EQ(m.x, 0.5f);
    EXPECT_FLOAT_EQ(m.y, 0.0f);
    // An inner edge with one selected neighbour: 3/8, 3/8 and 1/4 of that neighbour's third corner.
    const uint32_t inner = Key(0, kGridN + 2);
    const KTModelerEdge& e = EdgeOf(*mesh, inner);
    ASSERT_EQ(e.count, 2);
    mesh->SetFaceFlag(e.triangles[0], true, kSelected);
    int i0, i1, i2;
    ASSERT_TRUE(mesh->GetTriangle(e.triangles[0]).FindEdge(inner, i0, i1, i2));
    const CSVector c = pos(mesh->GetTriangle(e.triangles[0]).vertices[i2]);
    m = mesh->LoopEdgePoint(e);
    const CSVector a = pos(0), b = pos(kGridN + 2);
    EXPECT_NEAR(m.x, 0.375f * (a.x + b.x) + 0.25f * c.x, 1e-6);
    EXPECT_NEAR(m.y, 0.375f * (a.y + b.y) + 0.25f * c.y, 1e-6);
    EXPECT_NEAR(m.z, 0.375f * (a.z + b.z) + 0.25f * c.z, 1e-6);

    // Valence 6 inside the grid: beta 0.0625, so the lifted vertex keeps 0.625 of its height.
    SelectFaces(*mesh, AllFaces(*mesh));
    ASSERT_TRUE(mesh->SmoothSubdivideSelection(false));
    // The six neighbours take 6 x 0.0625 = 0.375, which leaves 0.625 for the vertex itself. Their
    // heights are all 0, so 0.625 x 1 remains.
    EXPECT_NEAR(pos(centre).z, 0.625f, 1e-6);
    // The x values of the six neighbours add up to 6, so the sum is 0.625 + 0.375 = 1: the vertex
    // sinks but does not move sideways.
    EXPECT_NEAR(pos(centre).x, 0.625f * 1 + 0.0625f * 6, 1e-5);
    // The border stays without moveBorder.
    EXPECT_EQ(pos(0).x, 0.0f);
    EXPECT_EQ(pos(0).y, 0.0f);
}

TEST(MeshExtrude, NewVerticesLieAtTheDistanceFromTheirFaces) {
    for (bool placed : {false, true}) {
        RecordingModeler modeler;
        modeler.selectionMode = 3;
        Held mesh(Kind::cylinder, &modeler, true);
        if (placed) {
            mesh->SetPathPosition(CVector(1, 2, 3));
            mesh->SetEulerRotation(CVector(30, 45, -20));
            mesh->SetScale(CVector(2, 2, 2));
        }
        const std::set<int> faces = Band(*mesh, Kind::cylinder);
        SelectFaces(*mesh, faces);
        // The planes of the source faces in world space.
        const CMatrix world = mesh->GetWorldMatrix(true);
        // A vertex is listed under every selected face that uses it, so on the cylinder it can
        // carry the planes of two different sides.
        std::map<int, std::vector<std::pair<CVector, CVector>>> planes; // source vertex -> (point, normal)
        for (int f : faces) {
            const KTMeshTriangle& t = mesh->GetTriangle(f);
            CVector p[3];
            for (int c = 0; c < 3; ++c) {
                const CSVector& q = mesh->GetVertices()[t.vertices[c]].position;
                p[c] = world.TransformPoint(CVector(q.x, q.y, q.z));
            }
            CVector n;
            CVector::CrossProduct(p[1] - p[0], p[2] - p[0], n);
            n = n * (1.0 / n.Length());
            for (int c = 0; c < 3; ++c)
                planes[t.vertices[c]].push_back({p[0], n});
        }
        const int before = mesh->GetVertexCount();
        int first = 0, firstNew = 0;
        ASSERT_TRUE(mesh->ExtrudeSelection(true, first, firstNew));
        const int extraVertices = mesh->GetVertexCount() - before;
        // Where the copies came from: the vertex at the same place.
        std::map<int, int> sourceOf;
        // Copies are matched to their sources by equal bytes, which works only before the move
        // below, while each copy still lies exactly on its source.
        for (int v = before; v < mesh->GetVertexCount(); ++v)
            for (int s = 0; s < before; ++s)
                if (std::memcmp(&mesh->GetVertices()[s].position, &mesh->GetVertices()[v].position,
                                sizeof(CSVector)) == 0)
                    sourceOf[v] = s;
        ASSERT_EQ(int(sourceOf.size()), extraVertices);
        const double d = 0.25;
        // The positions are turned into world coordinates again before measuring, so the placed
        // mesh, scaled by 2, must still move by 0.25 in the world and not by 0.5.
        mesh->MoveSelected(CVector(d, 0, 0), true, true);
        for (const auto& [v, s] : sourceOf) {
            const CSVector& q = mesh->GetVertices()[v].position;
            const CVector p = world.TransformPoint(CVector(q.x, q.y, q.z));
            // The copy moved off the plane of the (first) face it belongs to by d.
            bool onOne = false;
            // A copy at the edge between two sides needs to lie at the distance from only one of
            // their planes.
            for (const auto& [point, normal] : planes[s])
                onOne = onOne || std::fabs((p - point).Dot(normal) - d) < 1e-4;
            EXPECT_TRUE(onOne) << "vertex " << v << (placed ? " placed" : "");
        }
        // The walls are quads of two triangles marked 3, on their own surface.
        const int wallSurface = mesh->GetSurfaceCount() - 1;
        int walls = 0;
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            if (mesh->GetTriangle(i).surface == wallSurface) {
                EXPECT_EQ(mesh->GetTriangle(i).GetEdgeMarker(), 3);
                ++walls;
            }
        // The band has two border loops of kSides = 6 edges, and every edge gets two triangles: 2
        // x 2 x 6 = 24.
        EXPECT_EQ(walls, 2 * 2 * kSides);
    }
}

TEST(MeshCommandsUndo, EachCommandUndoesToTheRecordBeforeAndRedoesToTheRecordAfter) {
    KTUndoRecordList undo{256}, redo{256};
    int32_t step = 0;
    // The undo manager is given pointers to these locals, so Reset at the end of the test has to
    // come before they go out of scope.
    UndoManager::Install(&undo, &redo, &step);
    struct Case {
        const char* name;
        std::function<bool(CMeshObject&)> run;
        // Says whether the command works on a selected edge or on faces; the loop selects one or
        // the other before it takes the first record.
        bool edges;
        bool twoSurfaces = false;
    } cases[] = {
        {"extrude",
         [](CMeshObject& m) {
             int a, b;
             return m.ExtrudeSelection(true, a, b);
         },
         false},
        {"surface", [](CMeshObject& m) { return m.MakeSurfaceFromSelection(true); }, false},
        {"subdivide", [](CMeshObject& m) { return m.SubdivideSelection(); }, false},
        {"smooth", [](CMeshObject& m) { return m.SmoothSubdivideSelection(true); }, false},
        {"tessellate", [](CMeshObject& m) { return m.TessellateSelection(0.5f); }, false},
        {"spherize", [](CMeshObject& m) { return m.SpherizeSelection(0.5f, false, true, false); }, false},
        {"centroids", [](CMeshObject& m) { return m.SplitSelectedFacesAtCentroid(); }, false},
        {"split", [](CMeshObject& m) { return m.SplitSelectedEdges(); }, true},
        {"turn", [](CMeshObject& m) { return m.FlipSelectedEdge(); }, true},
        {"delete", [](CMeshObject& m) { return m.DeleteSelectedFaces(); }, false},
        {"weld", [](CMeshObject& m) { return m.WeldSelectedVertices(); }, false},
        {"mirror", [](CMeshObject& m) { return m.MirrorCopySelection(2); }, false},
        {"offset", [](CMeshObject& m) { return m.OffsetCopySelection(0); }, false},
        {"align", [](CMeshObject& m) { return m.AlignSelection(CSVector(1, 1, 1), 0, 0, 0); }, false},
        {"zero", [](CMeshObject& m) { return m.ZeroSelectedCoordinates(true, false, false); }, false},
        {"orient", [](CMeshObject& m) { return m.OrientSelectedFaces(1); }, false},
        {"groups", [](CMeshObject& m) { return m.SetSelectionSmoothingGroups(4, true); }, false},
        {"clear groups", [](CMeshObject& m) { return m.ClearSmoothingGroups(false); }, false},
        {"merge surfaces", [](CMeshObject& m) { return m.MergeAllSurfaces(); }, false, true},
    };
    for (const Case& c : cases) {
        RecordingModeler modeler;
        modeler.selectionMode = 3;
        // The whole box as the weld distance.
        modeler.weldTolerance = 20;
        Held mesh(Kind::cylinder, &modeler);
        if (c.edges)
            mesh->SetEdgeFlag(Key(0, kSides + 1), true, kSelected);
        else
            SelectFaces(*mesh, {0, 1, 2, 3});
        if (c.twoSurfaces) {
            // The second surface is preparation, not part of the step under test. The suppressor
            // must be gone again before BeginStep, or the snapshot below would leave nothing to
            // undo.
            KTUndoSuppressor quiet;
            mesh->MakeSurfaceFromSelection(false);
        }
        const auto before = RecordOf(*mesh);
        UndoManager::BeginStep(c.name);
        // The snapshot comes after the step is opened and before the command runs, so that it
        // holds the state Undo must bring back.
        ASSERT_TRUE(mesh->SaveUndoSnapshot(0)) << c.name;
        ASSERT_TRUE(c.run(*mesh)) << c.name;
        UndoManager::EndStep();
        const auto after = RecordOf(*mesh);
        // Without this check a command that did nothing would pass, since all the records would be
        // equal.
        EXPECT_NE(after, before) << c.name;
        UndoManager::Undo();
        EXPECT_TRUE(SameRecord(RecordOf(*mesh), before)) << c.name;
        UndoManager::Redo();
        EXPECT_TRUE(SameRecord(RecordOf(*mesh), after)) << c.name;
        // Both lists are emptied while the mesh still exists, so each command starts with no
        // records from the one before.
        undo.RemoveAll();
        redo.RemoveAll();
    }
    UndoManager::Reset();
}

TEST(MeshCapacity, RefusedCommandsReportAndChangeNothing) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    struct Case {
        const char* name;
        // The mesh: a grid, or a soup of separate triangles, or a fan of triangles on one edge.
        std::function<void(CMeshObject&)> build;
        std::function<void(CMeshObject&)> select;
        std::function<bool(CMeshObject&)> run;
        std::pair<int, int> error;
    };
    auto grid = [](int n, int m) { return [n, m](CMeshObject& mesh) { meshtest::MakeGrid(mesh, n, m); }; };
    auto soup = [](int n) {
        // The count is captured by value because the returned function runs after this call has
        // ended. Triangle i takes vertices 3i to 3i + 2 and shares none, so copying 900 of them
        // takes 2,700 new vertices: 63,000 + 2,700 = 65,700.
        return [n](CMeshObject& mesh) {
            std::vector<CSVector> p;
            std::vector<meshtest::Tri> t;
            for (int i = 0; i < n; ++i) {
                p.push_back(CSVector(float(2 * i), 0, 0));
                p.push_back(CSVector(float(2 * i + 1), 0, 0));
                p.push_back(CSVector(float(2 * i), 1, 0));
                t.push_back({3 * i, 3 * i + 1, 3 * i + 2});
            }
            meshtest::Fill(mesh, p, t);
        };
    };
    // n triangles on the edge (0, 1), plus a grid for the bulk.
    auto fan = [](int n, int rows) {
        return [n, rows](CMeshObject& mesh) {
            // The 20 rows give 1630 x 20 x 2 = 65,200 triangles, and the fan of 254 makes 65,454.
            // Splitting its edge adds one for every triangle there, which comes to 65,708, where
            // an edge of two triangles would end at 65,456.
            meshtest::MakeGrid(mesh, 1630, rows);
            const int a = mesh.AddVertex(CSVector(0, 0, 5)), b = mesh.AddVertex(CSVector(1, 0, 5));
            // Spreads the third corners evenly on a circle around the line of the shared edge, so
            // all n triangles meet in that one edge and no two lie on each other.
            for (int i = 0; i < n; ++i) {
                const double angle = 2.0 * M_PI * i / n;
                const int c =
                    mesh.AddVertex(CSVector(0.5f, float(std::cos(angle)), 5 + float(std::sin(angle))));
                KTMeshTriangle& t = mesh.GetTriangle(mesh.AddTriangle());
                t.vertices[0] = uint16_t(a);
                t.vertices[1] = uint16_t(b);
                t.vertices[2] = uint16_t(c);
            }
        };
    };
    auto every = [](int step, int count) {
        // Selects the faces 0, step, 2 x step and so on. The face numbers go up to (count - 1) x
        // step, which must exist in the mesh that is built.
        return [step, count](CMeshObject& mesh) {
            for (int i = 0; i < count; ++i)
                mesh.SetFaceFlag(i * step, true, kSelected);
        };
    };
    std::vector<Case> cases = {
        // 60,000 triangles with 1,900 selected: 60,000 + 5,700 does not fit.
        {"subdivision past the limit",
         grid(1000, 30),
         every(2, 1900),
         [](CMeshObject& m) { return m.SubdivideSelection(); },
         {8, 1}},
        // 63,000 triangles, 800 lone faces inside: 3 x 800 fits, but not with their 2,400 gap triangles.
        {"subdivision gaps",
         grid(1000, 32),
         [](CMeshObject& mesh) {
             // Takes the first triangle of every second quad, 400 each in rows 4 and 6, starting
             // at column 10: i = 0 gives face 8020, i = 1 face 8024. No two of them share an edge
             // and none is at the border, so each needs its own three gap triangles.
             for (int i = 0; i < 800; ++i)
                 mesh.SetFaceFlag(2 * (1000 * (4 + 2 * (i / 400)) + 2 * (i % 400) + 10), true, kSelected);
         },
         [](CMeshObject& m) { return m.SmoothSubdivideSelection(false); },
         {9, 1}},
        // 21,000 separate triangles hold 63,000 vertices: 900 copies need 2,700 more.
        {"copies of lone faces",
         soup(21000),
         every(1, 900),
         [](CMeshObject& m) {
             std::vector<uint16_t> map;
             return m.DuplicateSelectedFaces(map);
         },
         {5, 2}},
        // One edge of 254 triangles beside 65,200: two triangles would fit, 254 do not.
        {"edge of many triangles",
         fan(254, 20),
         [](CMeshObject& mesh) {
             // The fan adds its two edge vertices first and then 254 corners, so these two are the
             // 256th and the 255th vertex from the end.
             mesh.SetEdgeFlag(Key(mesh.GetVertexCount() - 256, mesh.GetVertexCount() - 255), true, kSelected);
         },
         [](CMeshObject& m) { return m.SplitSelectedEdges(); },
         {4, 1}},
        {"centroids past the limit",
         grid(1000, 32),
         every(2, 600),
         [](CMeshObject& m) { return m.SplitSelectedFacesAtCentroid(); },
         {7, 1}},
    };
    for (const Case& c : cases) {
        CMeshObject* mesh = new CMeshObject;
        mesh->EnableUndo();
        mesh->AddRef();
        {
            KTUndoSuppressor quiet;
            c.build(*mesh);
            mesh->RecomputeAllNormals();
            mesh->BuildEdgeMap();
        }
        mesh->SetModeler(&modeler);
        c.select(*mesh);
        // The modeler is shared by all the cases. Its errors are cleared after the selection, so
        // the single error expected below comes from the command itself.
        modeler.errors.clear();
        const auto before = RecordOf(*mesh);
        const int surfaces = mesh->GetSurfaceCount();
        EXPECT_FALSE(c.run(*mesh)) << c.name;
        // This has to be an ASSERT because the next line reads the first entry, which does not
        // exist when no error was reported.
        ASSERT_EQ(modeler.errors.size(), 1u) << c.name;
        EXPECT_EQ(modeler.errors[0], c.error) << c.name;
        // A refused command must leave no half-made vertices or triangles behind, so the room has
        // to be known before the first change.
        EXPECT_TRUE(SameRecord(RecordOf(*mesh), before)) << c.name;
        EXPECT_EQ(mesh->GetSurfaceCount(), surfaces) << c.name;
        mesh->SetModeler(nullptr);
        mesh->Release();
    }
}

TEST(MeshSpherize, TheCentreStaysAndOthersReachTheSphere) {
    RecordingModeler modeler;
    ModelerMesh mesh(Shape::grid, &modeler);
    // The grid's box is [0, 4] x [0, 3]: centre (2, 1.5), radius 0.5 x 4 x 1.414213.
    const int centre = mesh->AddVertex(CSVector(2, 1.5f, 0));
    for (int i = 0; i < mesh->GetVertexCount(); ++i)
        mesh->SetVertexFlag(i, true, kSelected);
    ASSERT_TRUE(mesh->SpherizeSelection(1.0f, false, false, false));
    const CSVector& c = mesh->GetVertices()[centre].position;
    // The extra vertex lies exactly at the centre and so has no direction in which to move.
    // Dividing by its distance of zero would give NaN, which this comparison would catch.
    EXPECT_EQ(c.x, 2.0f);
    EXPECT_EQ(c.y, 1.5f);
    const CSVector& p = mesh->GetVertices()[0].position;
    // Vertex 0 starts at (0, 0), 2.5 from the centre, and at full strength it ends on the radius
    // of 2 x 1.414213, about 2.828.
    EXPECT_NEAR(std::hypot(p.x - 2.0f, p.y - 1.5f), 2.0f * 1.414213f, 1e-5);
    ModelerMesh none(Shape::grid, &modeler);
    EXPECT_FALSE(none->SpherizeSelection(1.0f, false, false, false));
}

TEST(MeshAlign, SelectionsMoveOntoTheirTargets) {
    RecordingModeler modeler;
    ModelerMesh mesh(Shape::grid, &modeler);
    // Nothing selected: nothing happens.
    EXPECT_FALSE(mesh->AlignSelection(CSVector(1, 1, 1), 0, 0, 0));
    for (int v : {0, 1, 5, 6})
        mesh->SetVertexFlag(v, true, kSelected);
    // The average (0.5, 0.5, 0) onto y = 2 (x is left out, z has nothing to do).
    ASSERT_TRUE(mesh->AlignSelection(CSVector(0, 1, 1), 9, 2, 0));
    // The whole selection moves by one offset: the average y goes from 0.5 to 2, so vertex 0 goes
    // from 0 to 1.5. The x target of 9 has no effect because its factor is 0.
    EXPECT_FLOAT_EQ(mesh->GetVertices()[0].position.y, 1.5f);
    EXPECT_FLOAT_EQ(mesh->GetVertices()[0].position.x, 0.0f);
    // All three axes: the average to the origin.
    ASSERT_TRUE(mesh->AlignSelection(CSVector(1, 1, 1), 0, 0, 0));
    // The average is now (0.5, 2, 0), so everything moves by (-0.5, -2, 0), and vertex 6 goes from
    // (1, 2.5) to (0.5, 0.5).
    EXPECT_FLOAT_EQ(mesh->GetVertices()[6].position.x, 0.5f);
    EXPECT_FLOAT_EQ(mesh->GetVertices()[6].position.y, 0.5f);
    // Unlike aligning, this sets the chosen coordinate of each selected vertex to 0 by itself, so
    // differences in y within the selection are lost.
    ASSERT_TRUE(mesh->ZeroSelectedCoordinates(false, true, false));
    EXPECT_EQ(mesh->GetVertices()[6].position.y, 0.0f);
}

TEST(MeshSmoothingGroups, SetClearAndMergeSurfaces) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    Held mesh(Kind::cube, &modeler);
    SelectFaces(*mesh, {0, 1});
    mesh->SetSelectionSmoothingGroups(0x6, true);
    // The bits are added to the group the cube starts with: 0x1 | 0x6 = 0x7. Passing false takes
    // bits away, so the call with 0x1 below leaves 0x6 on the selected faces and does not touch
    // triangle 2.
    EXPECT_EQ(mesh->GetTriangle(0).smoothingGroups, 0x7u);
    EXPECT_EQ(mesh->GetSelectedSmoothingGroups(), 0x7u);
    mesh->SetSelectionSmoothingGroups(0x1, false);
    EXPECT_EQ(mesh->GetTriangle(1).smoothingGroups, 0x6u);
    EXPECT_EQ(mesh->GetTriangle(2).smoothingGroups, 0x1u);
    mesh->ClearSmoothingGroups(true);
    EXPECT_EQ(mesh->GetTriangle(0).smoothingGroups, 0u);
    EXPECT_EQ(mesh->GetTriangle(2).smoothingGroups, 1u);
    // Flat now: the corners take the face normal.
    EXPECT_EQ(mesh->GetTriangle(0).cornerNormals[0], mesh->GetTriangle(0).faceNormal);
    // With true only the selected faces lose their groups; with false all of them do, which is why
    // triangle 2 changes only now.
    mesh->ClearSmoothingGroups(false);
    EXPECT_EQ(mesh->GetTriangle(2).smoothingGroups, 0u);

    SelectFaces(*mesh, {4, 5});
    ASSERT_TRUE(mesh->MakeSurfaceFromSelection(false));
    EXPECT_EQ(mesh->GetSurfaceCount(), 2);
    ASSERT_TRUE(mesh->MergeAllSurfaces());
    EXPECT_EQ(mesh->GetSurfaceCount(), 1);
    EXPECT_TRUE(FacesWith(*mesh, kSelected).empty());
    ExpectSound(*mesh, "merged surfaces");
}

TEST(MeshExtract, TheSelectedFacesInWorldCoordinates) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    Held source(Kind::cube, &modeler);
    source->SetPathPosition(CVector(10, 0, 0));
    SelectFaces(*source, {0, 1});
    CMeshObject* part = new CMeshObject;
    part->EnableUndo();
    part->AddRef();
    part->SetModeler(&modeler);
    ASSERT_TRUE(part->ExtractSelectionFrom(*source));
    EXPECT_EQ(part->GetTriangleCount(), 2);
    EXPECT_EQ(part->GetVertexCount(), 4);
    // The source stands at x = 10, so the extracted vertices must carry that offset in their own
    // coordinates; the part itself is never moved.
    for (int i = 0; i < part->GetVertexCount(); ++i)
        EXPECT_GE(part->GetVertices()[i].position.x, 10.0f);
    part->SetModeler(nullptr);
    part->Release();
}

TEST(MeshTextureEdits, SelectedFacesTakeTheTransformsInTheDrawList) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    Held mesh(Kind::grid, &modeler);
    for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
        KTMeshTriangle& t = mesh->GetTriangle(i);
        // The corners get their own texture coordinates, running from 0 to 1 across the 4 x 3
        // grid, so every corner has known values before the first edit.
        t.shadingFlags |= KTMeshTriangle::kOwnTextureCoordinates;
        for (int c = 0; c < 3; ++c) {
            const CSVector& p = mesh->GetVertices()[t.vertices[c]].position;
            t.u[c] = p.x / 4;
            t.v[c] = p.y / 3;
        }
    }
    mesh->SetTextured(true);
    // The draw list is rebuilt after the coordinates and the textured state are set, so the values
    // copied below are the ones that the edits start from.
    mesh->RebuildDrawList();
    SelectFaces(*mesh, {0, 1});
    // The draw list holds three vertices for each triangle in order, so entries 6 to 8 belong to
    // triangle 2, the first face that is not selected. They are copied to show later that the
    // edits left them alone.
    const std::vector<KTMeshDrawVertex> untouched(mesh->GetDrawList().GetData() + 6,
                                                  mesh->GetDrawList().GetData() + 9);
    // The expected transform, built here from the same steps.
    KTMeshTriangle expected = mesh->GetTriangle(0);
    auto expectDrawn = [&](const char* what) {
        CSVector2D uv[3];
        expected.ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(mesh->GetDrawList()[c].u, uv[c].x, 1e-6) << what;
            EXPECT_NEAR(mesh->GetDrawList()[c].v, uv[c].y, 1e-6) << what;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(mesh->GetDrawList()[6 + k].u, untouched[size_t(k)].u) << what;
            EXPECT_EQ(mesh->GetDrawList()[6 + k].v, untouched[size_t(k)].v) << what;
        }
    };
    mesh->OffsetSelectedTexture(CSVector2D(0.25f, -0.5f));
    // Moving the picture one way moves the coordinates the other way, so the expected offset has
    // the opposite sign.
    expected.OffsetTexture(CSVector2D(-0.25f, 0.5f));
    expectDrawn("offset");
    mesh->RotateSelectedTexture(30.0f, CSVector(0, 0, 2));
    // The angle is multiplied by the z part of the axis and subtracted: 30 x 2 = 60 degrees.
    expected.textureAngle -= 60.0f;
    expected.shadingFlags |= KTMeshTriangle::kTextureTransform;
    expectDrawn("rotated");
    mesh->ScaleSelectedTexture(CSVector(2, 4, 1));
    // Making the picture larger makes the coordinates run more slowly, so the factors divide the
    // stored scale instead of multiplying it.
    expected.textureScale.x /= 2;
    expected.textureScale.y /= 4;
    expectDrawn("scaled");
    EXPECT_TRUE(mesh->GetTriangle(0).shadingFlags & KTMeshTriangle::kTextureTransform);
    mesh->ResetSelectedTextureTransform(0x7);
    expected.ResetTextureTransform(0x7);
    expectDrawn("reset");
    // The value is 1 after four edits, so it says that a redraw is due and does not count the
    // edits.
    EXPECT_EQ(modeler.redraw, 1);
}

namespace modelertest {

// Lies outside the unnamed namespace so that other test files can link to it and use the CGAL
// check without including CGAL themselves.
bool IsClosedAndOutward(const CMeshObject& mesh) {
    const CgalCheck check = Inspect(mesh);
    return check.manifold && check.closed && check.outward;
}

} // namespace modelertest
