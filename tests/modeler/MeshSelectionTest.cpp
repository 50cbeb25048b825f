// The mesh's selection under the modeler, on a cube, an open grid and a capped cylinder built here:
// selecting everything and inverting in every mode (hidden elements keep their flags), converting a
// vertex selection to edges, faces and surfaces, hiding and showing, smoothing groups, the counters and
// the selection centroid, the border test of the face lists, and the four hooks that commit a hover or
// rubber-band highlight.
#include "geometry/CMeshObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "scene/CTransform.h"
#include "tests/modeler/MeshModelerTestSupport.h"

using namespace modelertest;

namespace {

// The same three bits are read from the flags of vertices and edges and from the modelerFlags of
// triangles. The search helpers match when the asked bits are all set, whatever else is set, so a
// search for kSelected also finds an element whose flags are kSelected | kHidden.
constexpr uint16_t kHighlighted = 0x1;
constexpr uint16_t kSelected = 0x2;
constexpr uint16_t kHidden = 0x4;

// The indices 0 to count - 1, for comparison with the sets from VerticesWith and FacesWith; a
// count of 0 gives the empty set.
std::set<int> All(int count) {
    std::set<int> s;
    for (int i = 0; i < count; ++i)
        s.insert(i);
    return s;
}

// The set less the one element.
template <class T> std::set<T> Without(std::set<T> s, T element) {
    s.erase(element);
    return s;
}

} // namespace

// Modes 0 and 1 work on vertices, 2 on edges, 3 and 5 on faces. Mode 4 works on surfaces and has
// its own test below.
TEST(MeshSelection, SelectAllAndInvertTakeEveryVisibleElementOfTheMode) {
    for (Shape shape : {Shape::cube, Shape::grid, Shape::cylinder}) {
        for (int mode : {0, 1, 2, 3, 5}) {
            // The modeler is declared before the mesh so that it is destroyed after it: the
            // destructor of ModelerMesh still calls SetModeler(nullptr) on a mesh that points to
            // this modeler.
            RecordingModeler modeler;
            modeler.selectionMode = mode;
            ModelerMesh mesh(shape, &modeler);
            // One hidden element of the mode's kind, selected before it was hidden.
            const uint32_t hiddenEdge = EdgeKeys(*mesh)[3];
            // The flags are assigned directly, not through the setters, because a setter leaves a
            // hidden element alone, as the hiding test below shows for faces. The assignment also
            // drops any other bit, so the element starts at exactly 6, selected and hidden.
            if (mode <= 1)
                mesh->GetVertices()[2].flags = kSelected | kHidden;
            else if (mode == 2)
                EdgeOf(*mesh, hiddenEdge).flags = kSelected | kHidden;
            else
                mesh->GetTriangle(2).modelerFlags = kSelected | kHidden;
            // Inverting leaves the hidden element as it is; SelectAll clears every selection first, the
            // hidden element's too, and then selects the visible ones.
            auto check = [&](bool selected, uint16_t hiddenFlags, const char* step) {
                SCOPED_TRACE(testing::Message() << NameOf(shape) << " mode " << mode << " " << step);
                // The hidden element's place in the expected set comes from its own flags and not
                // from the state of the visible ones. After the second inversion, for example,
                // selected is false and hiddenFlags is 6, so the vertex modes expect the set {2}
                // and not an empty one.
                const bool hiddenSelected = (hiddenFlags & kSelected) != 0;
                if (mode <= 1) {
                    std::set<int> expected = selected ? All(mesh->GetVertexCount()) : std::set<int>{};
                    if (hiddenSelected)
                        expected.insert(2);
                    else
                        expected.erase(2);
                    EXPECT_EQ(VerticesWith(*mesh, kSelected), expected);
                    // The whole flags field is compared, so a stray highlight or other bit left on
                    // the hidden element fails the test too.
                    EXPECT_EQ(mesh->GetVertices()[2].flags, hiddenFlags);
                } else if (mode == 2) {
                    // The expected edges are keys taken from the edge map. The fourth key in the
                    // map's own iteration order was hidden; which edge that is does not matter, as
                    // the same key is used to find it again.
                    const std::vector<uint32_t> keys = EdgeKeys(*mesh);
                    std::set<uint32_t> expected =
                        selected ? std::set<uint32_t>(keys.begin(), keys.end()) : std::set<uint32_t>{};
                    if (hiddenSelected)
                        expected.insert(hiddenEdge);
                    else
                        expected.erase(hiddenEdge);
                    EXPECT_EQ(EdgesWith(*mesh, kSelected), expected);
                    EXPECT_EQ(EdgeOf(*mesh, hiddenEdge).flags, hiddenFlags);
                } else {
                    std::set<int> expected = selected ? All(mesh->GetTriangleCount()) : std::set<int>{};
                    if (hiddenSelected)
                        expected.insert(2);
                    else
                        expected.erase(2);
                    EXPECT_EQ(FacesWith(*mesh, kSelected), expected);
                    // Only the low byte is compared, because the modeler flags of a face also
                    // carry higher bits, such as the 0x7200 that MarkNormalsAroundSelection sets.
                    EXPECT_EQ(mesh->GetTriangle(2).modelerFlags & 0xFF, hiddenFlags);
                }
            };
            // The four steps build on each other on one mesh. The hidden element goes 6, 6, 4, 4:
            // both inversions keep its selected bit, SelectAll takes it away, and the last
            // inversion must not bring it back. SelectAll starts from an empty visible selection,
            // so what is selected afterwards is its own work.
            mesh->InvertSelection();
            check(true, kSelected | kHidden, "inverted");
            mesh->InvertSelection();
            check(false, kSelected | kHidden, "inverted twice");
            mesh->SelectAll();
            check(true, kHidden, "all");
            mesh->InvertSelection();
            check(false, kHidden, "all inverted");
        }
    }
}

// Surface mode sets two things that have to agree: the selected state of each surface and the
// selected bit of its faces.
TEST(MeshSelection, SelectAllInSurfaceModeSelectsEverySurfaceAndItsFaces) {
    RecordingModeler modeler;
    modeler.selectionMode = 4;
    ModelerMesh mesh(Shape::cube, &modeler);
    meshtest::AddSurfaces(*mesh, 1);
    for (int t : {0, 1, 2})
        mesh->SetTriangleSurface(1, t);
    // Faces 0 to 2 were moved to surface 1 and the rest stay on surface 0, so the twelve selected
    // faces can only come from both surfaces together.
    mesh->SelectAll();
    EXPECT_TRUE(mesh->GetSurface(0)->IsModelerSelected());
    EXPECT_TRUE(mesh->GetSurface(1)->IsModelerSelected());
    EXPECT_EQ(FacesWith(*mesh, kSelected), All(12));
    mesh->InvertSelection();
    EXPECT_FALSE(mesh->GetSurface(0)->IsModelerSelected());
    EXPECT_FALSE(mesh->GetSurface(1)->IsModelerSelected());
    EXPECT_TRUE(FacesWith(*mesh, kSelected).empty());
}

// The expected edges and faces are worked out here from the edge keys and the triangles' vertex
// indices, independently of the selection code. An element with even one unselected vertex must
// stay out.
TEST(MeshSelection, ConvertingAVertexSelectionTakesTheElementsWhoseVerticesAreAllSelected) {
    struct Case {
        Shape shape;
        std::vector<int> vertices;
    } cases[] = {
        // The cube's bottom square: two adjacent triangles and their five edges.
        {Shape::cube, {0, 1, 2, 3}},
        {Shape::cube, {0, 1, 2, 3, 4, 5}},
        // A block of the grid and a scattered set.
        {Shape::grid, {0, 1, 2, 5, 6, 7, 10, 11, 12}},
        {Shape::grid, {0, 6, 7, 12, 13, 19}},
        // A band of the cylinder's side and one cap with its centre.
        {Shape::cylinder, {0, 1, 2, 6, 7, 8}},
        {Shape::cylinder, {12, 13, 14, 15, 16, 17, 19}},
    };
    for (const Case& c : cases) {
        // Every target mode gets a fresh mesh and modeler, so no flag from an earlier conversion
        // can reach the next one.
        for (int to : {2, 3, 4, 5}) {
            RecordingModeler modeler;
            modeler.selectionMode = 0;
            ModelerMesh mesh(c.shape, &modeler);
            // Two surfaces: the first two triangles alone on surface 1.
            meshtest::AddSurfaces(*mesh, 1);
            // SetTriangleSurface takes the surface first and the triangle second.
            mesh->SetTriangleSurface(1, 0);
            mesh->SetTriangleSurface(1, 1);
            const std::set<int> chosen(c.vertices.begin(), c.vertices.end());
            for (int v : chosen)
                mesh->SetVertexFlag(v, true, kSelected);
            // The source and target modes are passed as arguments; the test leaves the modeler's
            // own selectionMode at 0 throughout.
            mesh->ConvertSelection(0, to);
            SCOPED_TRACE(testing::Message() << NameOf(c.shape) << " to " << to);
            std::set<uint32_t> edges;
            // An edge key holds one vertex index in its upper 16 bits and the other in its lower
            // 16 bits, so both ends can be tested without looking the edge up.
            for (uint32_t key : EdgeKeys(*mesh))
                if (chosen.count(int(key >> 16)) && chosen.count(int(key & 0xFFFF)))
                    edges.insert(key);
            std::set<int> faces;
            for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
                const uint16_t* v = mesh->GetTriangle(t).vertices;
                if (chosen.count(v[0]) && chosen.count(v[1]) && chosen.count(v[2]))
                    faces.insert(t);
            }
            // The conversion adds to the vertex selection and does not consume it: the chosen
            // vertices are still selected afterwards.
            EXPECT_EQ(VerticesWith(*mesh, kSelected), chosen);
            EXPECT_EQ(EdgesWith(*mesh, kSelected), to == 2 ? edges : std::set<uint32_t>{});
            // Modes 3, 4 and 5 all select the enclosed faces. In mode 4 that includes faces of a
            // surface that is itself not selected because some of its other faces are left out.
            EXPECT_EQ(FacesWith(*mesh, kSelected), to >= 3 ? faces : std::set<int>{});
            const bool surface1 = faces.count(0) && faces.count(1);
            // A surface counts as selected when all its faces are enclosed. Surface 0 holds every
            // triangle but the first two, so those are taken off both sides. For the cube's bottom
            // square the faces are {0, 1}: 2 - 2 = 0 against 12 - 2 = 10 leaves surface 0
            // unselected, while surface 1 is complete.
            const bool surface0 =
                int(faces.size() - (faces.count(0) + faces.count(1))) == mesh->GetTriangleCount() - 2;
            EXPECT_EQ(mesh->GetSurface(1)->IsModelerSelected(), to == 4 && surface1);
            EXPECT_EQ(mesh->GetSurface(0)->IsModelerSelected(), to == 4 && surface0);
            if (c.shape == Shape::cube && chosen.size() == 4 && to == 2) {
                // Four sides and one diagonal. The fixed number checks the computed expectation
                // itself, which could otherwise be wrong in the same way as the mesh.
                EXPECT_EQ(edges.size(), 5u);
            }
            // Leaving the kind clears it; going to the weighted vertex mode clears everything.
            mesh->ConvertSelection(to, 0);
            EXPECT_TRUE(EdgesWith(*mesh, kSelected).empty());
            EXPECT_TRUE(FacesWith(*mesh, kSelected).empty());
            EXPECT_FALSE(mesh->GetSurface(1)->IsModelerSelected());
            EXPECT_EQ(VerticesWith(*mesh, kSelected), chosen);
            // Modes 0 and 1 use the same selected bit on the vertices, so without an explicit
            // clear the old selection would show up in mode 1.
            mesh->ConvertSelection(0, 1);
            EXPECT_TRUE(VerticesWith(*mesh, kSelected).empty());
        }
    }
}

// The same square is hidden twice, first through its selected faces and then through its surface,
// and both ways must leave identical flags on faces, vertices and edges.
TEST(MeshSelection, HiddenFacesTakeTheirVerticesAndEdgesAlong) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    ModelerMesh mesh(Shape::cube, &modeler);
    meshtest::AddSurfaces(*mesh, 1);
    mesh->SetTriangleSurface(1, 0);
    mesh->SetTriangleSurface(1, 1);
    // The bottom square: triangles 0 and 1 over vertices 0-3 and five edges.
    const std::set<int> squareVertices{0, 1, 2, 3};
    // The order of the two vertices in Key does not matter: the cube edge written as Key(1, 0)
    // here is found as Key(0, 1) in the highlight test below.
    const std::set<uint32_t> squareEdges{Key(0, 2), Key(2, 3), Key(3, 1), Key(1, 0), Key(0, 3)};
    auto hiddenAsTheSquare = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(FacesWith(*mesh, kHidden), (std::set<int>{0, 1}));
        EXPECT_EQ(VerticesWith(*mesh, kHidden), squareVertices);
        EXPECT_EQ(EdgesWith(*mesh, kHidden), squareEdges);
        // Hiding also takes the selected bit away, so no face stays selected where it can't be
        // seen.
        EXPECT_TRUE(FacesWith(*mesh, kSelected).empty());
    };
    mesh->SetFaceFlag(0, true, kSelected);
    mesh->SetFaceFlag(1, true, kSelected);
    mesh->HideSelected();
    hiddenAsTheSquare("hide selected");
    // A hidden face keeps its flags through the setters.
    mesh->SetFaceFlag(0, true, kSelected);
    // The low byte is exactly kHidden, so the selection asked for on the line above was refused.
    EXPECT_EQ(mesh->GetTriangle(0).modelerFlags & 0xFF, kHidden);
    mesh->UnhideAll();
    EXPECT_TRUE(FacesWith(*mesh, kHidden).empty());
    EXPECT_TRUE(VerticesWith(*mesh, kHidden).empty());
    EXPECT_TRUE(EdgesWith(*mesh, kHidden).empty());

    // Hiding a selected surface deselects it first.
    modeler.selectionMode = 4;
    // In surface mode this selects surface 1, and hiding that surface must clear both its selected
    // state and the selected bit on its faces.
    mesh->SetSurfaceFlag(1, true, kSelected);
    mesh->HideSurface(1, true);
    EXPECT_FALSE(mesh->GetSurface(1)->IsModelerSelected());
    hiddenAsTheSquare("hide surface");
    // An index of -1 stands for every surface, for showing here and for hiding below.
    mesh->HideSurface(-1, false);
    EXPECT_TRUE(FacesWith(*mesh, kHidden).empty());
    EXPECT_TRUE(VerticesWith(*mesh, kHidden).empty());
    mesh->HideSurface(-1, true);
    EXPECT_EQ(FacesWith(*mesh, kHidden), All(12));
    EXPECT_EQ(VerticesWith(*mesh, kHidden), All(8));
    // Keys in the map are unique, so equal counts mean that every edge is hidden.
    EXPECT_EQ(EdgesWith(*mesh, kHidden).size(), size_t(mesh->GetEdgeMap().GetCount()));

    // Selected vertices and edges are hidden on their own.
    mesh->UnhideAll();
    modeler.selectionMode = 0;
    mesh->ClearSelection();
    mesh->SetVertexFlag(6, true, kSelected);
    mesh->SetEdgeFlag(Key(4, 5), true, kSelected);
    // Mode 0 does not limit this to vertices: the selected edge is hidden as well. Hiding runs
    // downwards only, so the edge's ends 4 and 5 stay visible, and so do the faces around vertex
    // 6.
    mesh->HideSelected();
    EXPECT_EQ(VerticesWith(*mesh, kHidden), std::set<int>{6});
    EXPECT_EQ(EdgesWith(*mesh, kHidden), std::set<uint32_t>{Key(4, 5)});
    EXPECT_TRUE(FacesWith(*mesh, kHidden).empty());
}

TEST(MeshSelection, SmoothingGroupsSelectFacesOrTheirSurfaces) {
    RecordingModeler modeler;
    ModelerMesh mesh(Shape::grid, &modeler);
    meshtest::AddSurfaces(*mesh, 2);
    const uint32_t groups[4] = {0, 1, 2, 3};
    for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
        // The group masks repeat every 4 faces and the surfaces every 3, so any 12 faces in a row
        // hold each pairing once. Mask 3 puts a face in both groups.
        mesh->GetTriangle(t).smoothingGroups = groups[t % 4];
        mesh->GetTriangle(t).surface = uint16_t(t % 3);
    }
    struct Case {
        int mode;
        uint32_t groups;
    } cases[] = {{3, 0}, {3, 1}, {3, 2}, {5, 3}, {4, 0}, {4, 2}};
    for (const Case& c : cases) {
        modeler.selectionMode = c.mode;
        // The mesh is shared by all cases, so the faces and surfaces of the previous case have to
        // be cleared first.
        mesh->ClearSelection();
        mesh->SelectBySmoothingGroup(c.groups, true, kSelected);
        std::set<int> faces, surfaces;
        for (int t = 0; t < mesh->GetTriangleCount(); ++t) {
            const uint32_t own = groups[t % 4];
            // A mask of 0 asks for faces that belong to no group. Any other mask matches a face
            // that shares at least one bit with it: 2 takes faces with masks 2 and 3, and 3 takes
            // those with 1, 2 and 3.
            if (c.groups ? (own & c.groups) != 0 : own == 0) {
                faces.insert(t);
                surfaces.insert(t % 3);
            }
        }
        // One matching face brings in its whole surface. For mask 0 the matches 0, 4 and 8 already
        // lie on surfaces 0, 1 and 2, so every face of the grid is expected.
        if (c.mode == 4) {
            // Every face of a touched surface.
            std::set<int> all;
            for (int t = 0; t < mesh->GetTriangleCount(); ++t)
                if (surfaces.count(t % 3))
                    all.insert(t);
            faces = all;
        }
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " groups " << c.groups);
        EXPECT_EQ(FacesWith(*mesh, kSelected), faces);
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(mesh->GetSurface(s)->IsModelerSelected(), c.mode == 4 && surfaces.count(s) == 1) << s;
    }
}

TEST(MeshSelection, CountersAndTheCentroidFollowTheSelection) {
    RecordingModeler modeler;
    modeler.selectionMode = 0;
    ModelerMesh mesh(Shape::grid, &modeler);
    mesh->SetPosition(CVector(1, -2, 3));
    mesh->SetScale(CVector(2, 3, 4));
    // Selected vertices 0, 1, 6 (one also locked), highlighted 7 and 8 (8 also selected).
    for (int v : {0, 1, 6, 8})
        mesh->SetVertexFlag(v, true, kSelected);
    // Vertex 8 is both selected and highlighted. It must count as selected only, which gives 4
    // selected and 1 highlighted, the latter being vertex 7.
    for (int v : {7, 8})
        mesh->GetVertices()[v].flags |= kHighlighted;
    // The counters take 0x100 as the locked bit. It is added to the selected bit, so vertex 6
    // counts as locked and as selected.
    mesh->GetVertices()[6].flags |= 0x100;
    mesh->SetVertexFlag(7, true, kHighlighted);
    // Some flags above were written past the setters, so the counts are taken afresh before the
    // getters are read.
    mesh->CountVertexSelection();
    EXPECT_EQ(mesh->GetSelectedVertexCount(), 4);
    EXPECT_EQ(mesh->GetHighlightedVertexCount(), 1);
    EXPECT_EQ(mesh->GetLockedVertexCount(), 1);
    // Vertices 0, 1, 6, 8 of the 5-wide grid: (0,0), (1,0), (1,1), (3,1).
    const CSVector local = mesh->GetSelectionCentre();
    // The x values 0, 1, 1 and 3 add up to 5 and the y values 0, 0, 1 and 1 to 2, each divided by
    // 4 vertices. The centre is in the mesh's own space, so the position and scale set above do
    // not show in it.
    EXPECT_FLOAT_EQ(local.x, 5.0f / 4);
    EXPECT_FLOAT_EQ(local.y, 0.5f);
    EXPECT_FLOAT_EQ(local.z, 0.0f);
    // Its image through the mesh's world matrix.
    const CSVector world = mesh->GetSelectionWorldCentre();
    const CVector expected = mesh->GetWorldMatrix(true).TransformPoint(CVector(1.25, 0.5, 0));
    EXPECT_NEAR(world.x, expected.x, 1e-5);
    EXPECT_NEAR(world.y, expected.y, 1e-5);
    EXPECT_NEAR(world.z, expected.z, 1e-5);
    // Guards the comparison above: if the world matrix were the identity, the local centre would
    // pass for the world centre. With the scale applied before the position, the point is (3.5,
    // -0.5, 3) and this sum is 5.25.
    EXPECT_GT(std::fabs(expected.x - 1.25) + std::fabs(expected.z), 1.0);

    // Edges: two selected, one highlighted, one locked.
    mesh->SetEdgeFlag(Key(0, 1), true, kSelected);
    mesh->SetEdgeFlag(Key(1, 6), true, kSelected);
    mesh->SetEdgeFlag(Key(6, 7), true, kHighlighted);
    // This edge is locked without being selected or highlighted, so it must raise the locked count
    // alone.
    EdgeOf(*mesh, Key(0, 5)).flags |= 0x100;
    mesh->CountEdgeSelection();
    EXPECT_EQ(mesh->GetSelectedEdgeCount(), 2);
    EXPECT_EQ(mesh->GetHighlightedEdgeCount(), 1);
    EXPECT_EQ(mesh->GetLockedEdgeCount(), 1);

    // Faces and the two smoothing-group ORs.
    for (int t = 0; t < mesh->GetTriangleCount(); ++t)
        mesh->GetTriangle(t).smoothingGroups = 1u << (t % 5);
    mesh->SetFaceFlag(1, true, kSelected);
    mesh->SetFaceFlag(2, true, kSelected);
    mesh->SetFaceFlag(8, true, kHighlighted);
    // Face 4 is locked only and carries smoothing bit 4. That bit must be missing from the
    // selected groups below.
    mesh->GetTriangle(4).modelerFlags |= 0x100;
    mesh->CountFaceSelection();
    EXPECT_EQ(mesh->GetSelectedFaceCount(), 2);
    EXPECT_EQ(mesh->GetHighlightedFaceCount(), 1);
    EXPECT_EQ(mesh->GetLockedFaceCount(), 1);
    EXPECT_EQ(mesh->GetAllSmoothingGroups(), 0x1Fu);
    // Highlighted faces contribute as well as selected ones: faces 1 and 2 give bits 1 and 2, and
    // the highlighted face 8 gives bit 8 % 5 = 3, together 14.
    EXPECT_EQ(mesh->GetSelectedSmoothingGroups(), (1u << 1) | (1u << 2) | (1u << 3));
}

TEST(MeshSelection, OneCubeFaceTouchesTheBorderOfTheSelectionAndAllFacesDoNot) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    ModelerMesh mesh(Shape::cube, &modeler);
    mesh->SetFaceFlag(0, true, kSelected);
    mesh->SetFaceFlag(1, true, kSelected);
    // The border test works on the face lists, so they are rebuilt after each change of the
    // selection and before the question is asked.
    mesh->RefreshModelerLists();
    EXPECT_TRUE(mesh->SelectionTouchesBorder());
    mesh->SelectAll();
    mesh->RefreshModelerLists();
    // The cube is closed, so once every face is selected no edge has an unselected face or an open
    // side next to it.
    EXPECT_FALSE(mesh->SelectionTouchesBorder());
    // Every face of the open grid lies on its border somewhere.
    ModelerMesh grid(Shape::grid, &modeler);
    grid->SelectAll();
    grid->RefreshModelerLists();
    // No face is left unselected here, so the border can only come from the outer edges, which
    // have a triangle on one side only.
    EXPECT_TRUE(grid->SelectionTouchesBorder());
}

TEST(MeshSelection, NormalsAroundTheSelectionAreMarkedDirty) {
    RecordingModeler modeler;
    modeler.selectionMode = 0;
    ModelerMesh mesh(Shape::grid, &modeler);
    // The bits looked for at the end are cleared first, so that marks left from building the mesh
    // are not taken for the result.
    for (int t = 0; t < mesh->GetTriangleCount(); ++t)
        mesh->GetTriangle(t).modelerFlags = 0;
    // Vertex 6 is (1, 1): the six triangles around it; vertex 12 is hidden, so its edges to 6 mark none.
    mesh->SetVertexFlag(6, true, kSelected);
    mesh->GetVertices()[12].flags |= kHidden;
    mesh->MarkNormalsAroundSelection();
    std::set<int> expected;
    for (uint32_t key : EdgeKeys(*mesh)) {
        const int a = int(key >> 16), b = int(key & 0xFFFF);
        // Each triangle around vertex 6 has two edges that end there, so leaving out the edge to
        // the hidden vertex 12 loses none: its triangles are still reached by their other edge.
        // The set absorbs the triangles reached twice, and six remain.
        if ((a == 6 || b == 6) && a != 12 && b != 12)
            for (int i = 0; i < EdgeOf(*mesh, key).count; ++i)
                expected.insert(EdgeOf(*mesh, key).triangles[i]);
    }
    // FacesWith asks for all the bits of 0x7200 together, so a face marked with only some of them
    // would be missing.
    EXPECT_EQ(FacesWith(*mesh, 0x7200), expected);
    EXPECT_EQ(expected.size(), 6u);
}

// The hooks bracket a pick: ModelerMarkSelection moves the highlight from bit 0x1 to bit 0x10, the
// pick sets 0x1 anew, and ModelerCollectSelectionChanges compares the two bits and clears 0x10.
TEST(MeshSelectionHooks, APendingHighlightWithoutChangeReportsNothingAndClearsTheChangedBits) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    ModelerMesh mesh(Shape::cube, &modeler);
    mesh->SetFaceFlag(4, true, kHighlighted);
    mesh->ModelerMarkSelection();
    EXPECT_EQ(mesh->GetTriangle(4).modelerFlags & 0x11, 0x10);
    // The hover pick finds the same face again.
    mesh->SetFaceFlag(4, true, kHighlighted);
    // Face 4 now has both bits, so old and new highlight agree. No changed flag may be raised on
    // the mesh, and just 0x1 remains on the face.
    EXPECT_FALSE(mesh->ModelerCollectSelectionChanges());
    EXPECT_EQ(mesh->GetModelerFlags() & 0x70000000u, 0u);
    EXPECT_EQ(mesh->GetTriangle(4).modelerFlags & 0x11, 0x1);
    // One more highlighted face is a change.
    mesh->ModelerMarkSelection();
    // Face 4 has both bits again, but face 5 gets 0x1 without 0x10, and that difference is
    // reported.
    mesh->SetFaceFlag(4, true, kHighlighted);
    mesh->SetFaceFlag(5, true, kHighlighted);
    EXPECT_TRUE(mesh->ModelerCollectSelectionChanges());
    EXPECT_NE(mesh->GetModelerFlags() & CMeshObject::kFacesChanged, 0u);
    EXPECT_EQ(FacesWith(*mesh, 0x10), std::set<int>{});
    // A highlight that went away is a change too.
    mesh->ModelerMarkSelection();
    // The mark left 0x10 on faces 4 and 5. Only face 5 is highlighted again, so face 4 keeps the
    // old bit alone.
    mesh->SetFaceFlag(5, true, kHighlighted);
    EXPECT_TRUE(mesh->ModelerCollectSelectionChanges());
}

TEST(MeshSelectionHooks, TheHighlightBecomesTheSelectionInEveryMode) {
    for (int mode : {0, 1, 2, 3, 4, 5}) {
        RecordingModeler modeler;
        modeler.selectionMode = mode;
        ModelerMesh mesh(Shape::cube, &modeler);
        meshtest::AddSurfaces(*mesh, 1);
        mesh->SetTriangleSurface(1, 0);
        mesh->SetTriangleSurface(1, 1);
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        if (mode <= 1) {
            mesh->SetVertexFlag(3, true, kHighlighted);
            mesh->SetVertexFlag(5, true, kHighlighted);
        } else if (mode == 2) {
            mesh->SetEdgeFlag(Key(0, 1), true, kHighlighted);
        } else if (mode == 4) {
            mesh->SetSurfaceFlag(1, true, kHighlighted);
        } else {
            mesh->SetFaceFlag(7, true, kHighlighted);
        }
        // Whatever the mode's kind of element, the highlight set above must become the selection,
        // with nothing else selected along with it.
        mesh->ModelerSetSelectedMark(true);
        if (mode <= 1) {
            EXPECT_EQ(VerticesWith(*mesh, kSelected), (std::set<int>{3, 5}));
        } else if (mode == 2) {
            EXPECT_EQ(EdgesWith(*mesh, kSelected), std::set<uint32_t>{Key(0, 1)});
        } else if (mode == 4) {
            EXPECT_TRUE(mesh->GetSurface(1)->IsModelerSelected());
            // Only the surface was highlighted, yet its two faces must end up selected too.
            EXPECT_EQ(FacesWith(*mesh, kSelected), (std::set<int>{0, 1}));
        } else {
            EXPECT_EQ(FacesWith(*mesh, kSelected), std::set<int>{7});
        }
        // No new highlight is set in between, so this call has to take away the selection just
        // made.
        mesh->ModelerSetSelectedMark(false);
        EXPECT_TRUE(VerticesWith(*mesh, kSelected).empty());
        EXPECT_TRUE(EdgesWith(*mesh, kSelected).empty());
        EXPECT_TRUE(FacesWith(*mesh, kSelected).empty());
        EXPECT_FALSE(mesh->GetSurface(1)->IsModelerSelected());
    }
}

// Mode 6 treats the mesh as one object. The two passes differ in the kGeneratingMesh flag alone,
// which must affect only what the modeler is told.
TEST(MeshSelectionHooks, InObjectModeTheModelerHearsTheSelectedObjectUnlessAMeshIsBeingGenerated) {
    for (bool generating : {false, true}) {
        RecordingModeler modeler;
        modeler.selectionMode = 6;
        ModelerMesh mesh(Shape::cube, &modeler);
        if (generating)
            mesh->SetModelerFlagBits(CMeshObject::kGeneratingMesh);
        // The object as scene and modeler see it: selected in the scene, highlighted by the hover.
        mesh->SetObjectFlagBits(C3DObject::kSelected);
        mesh->SetModelerFlagBits(CMeshObject::kObjectHighlighted);
        mesh->ModelerSetSelectedMark(true);
        EXPECT_EQ(modeler.GetSelectedObject(), generating ? nullptr : mesh.mesh) << generating;
        // Even while a mesh is being generated, the object records that it is selected and all its
        // faces are selected; just the report to the modeler is left out.
        EXPECT_NE(mesh->GetModelerFlags() & CMeshObject::kObjectSelectedInModeler, 0u);
        EXPECT_EQ(FacesWith(*mesh, kSelected), All(12));
        // Clearing the modeler's selection deselects the object and tells the modeler.
        mesh->ModelerRefresh();
        EXPECT_EQ(mesh->GetModelerFlags() & 0x3u, 0u);
        // In the pass with kGeneratingMesh the modeler held no object to begin with, so only the
        // first pass shows that the deselection reaches it.
        EXPECT_EQ(modeler.GetSelectedObject(), nullptr);
        EXPECT_TRUE(FacesWith(*mesh, kSelected).empty());
    }
}
