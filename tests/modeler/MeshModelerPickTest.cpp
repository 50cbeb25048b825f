// A mesh under the modeler: pick results of every selection mode turned into selection changes (hits
// that name no element change nothing), the weighted selection spread over rings of an open grid,
// beginning and ending an edit, and the modeler's face, edge and vertex lists with the view codes they
// send; a clone passing picks and the selection hooks to its source.
#include "geometry/CMeshObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <vector>

#include "foundation/KTArchive.h"
#include "geometry/KTMeshMorphGroup.h"
#include "render/KTGLPickNames.h"
#include "scene/KTCloneObject.h"
#include "scene/KTHitStruct.h"
#include "tests/modeler/MeshModelerTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace modelertest;

namespace {

// The same two bit values mark vertices, edges and faces alike, so a test can hand one of them to
// VerticesWith, EdgesWith and FacesWith.
constexpr uint16_t kHighlighted = 0x1;
constexpr uint16_t kSelected = 0x2;

// Builds a hit without a scene or a camera. The object and mode fields keep their defaults, so a
// test that depends on the picked object has to fill it in. The common depth of 100 makes hits
// equally near unless a test gives its own.
KTHitStruct Hit(uint32_t kind, uint32_t index, uint32_t depth = 100) {
    KTHitStruct hit;
    hit.depth = depth;
    hit.kind = kind;
    hit.index = index;
    return hit;
}

// Everything the pick may change: the stored record and the flag words it does not hold.
struct MeshState {
    kalvotest::Bytes record;
    std::vector<uint32_t> words;
    bool operator==(const MeshState& o) const { return record == o.record && words == o.words; }
};

// Two states are comparable only when taken from the same mesh, because the words carry no labels
// and are matched by position. A vertex packs its flags into the low half and its weight into the
// high half: flags 0x2 with weight 65535 give 0xFFFF0002.
MeshState StateOf(CMeshObject& mesh) {
    MeshState s;
    s.record = kalvotest::Store([&](KTArchive& ar) { mesh.Serialize(ar); });
    for (int i = 0; i < mesh.GetVertexCount(); ++i)
        s.words.push_back(mesh.GetVertices()[i].flags | uint32_t(mesh.GetVertices()[i].weight) << 16);
    for (int i = 0; i < mesh.GetTriangleCount(); ++i)
        s.words.push_back(mesh.GetTriangle(i).modelerFlags);
    for (uint32_t key : EdgeKeys(mesh))
        s.words.push_back(EdgeOf(mesh, key).flags);
    for (int i = 0; i < mesh.GetSurfaceCount(); ++i)
        s.words.push_back(mesh.GetSurface(i)->modelerFlags);
    s.words.push_back(mesh.GetModelerFlags());
    s.words.push_back(mesh.GetActiveVertex());
    // No active surface is -1, which becomes 0xFFFFFFFF here and so stays distinct from every real
    // surface index.
    s.words.push_back(uint32_t(mesh.GetActiveSurface()));
    return s;
}

// The cube with the bottom square (triangles 0, 1) on surface 1 and in smoothing group 1 with the
// next two triangles; the rest in group 2.
void PrepareCube(CMeshObject& mesh) {
    // The surface has to exist before triangles can move to it. The other ten triangles stay on
    // surface 0, which gives surface mode two surfaces to tell apart.
    meshtest::AddSurfaces(mesh, 1);
    mesh.SetTriangleSurface(1, 0);
    mesh.SetTriangleSurface(1, 1);
    for (int t = 0; t < 12; ++t)
        mesh.GetTriangle(t).smoothingGroups = t < 4 ? 1 : 2;
}

// Graph distances over the triangles' edges from the start, by a breadth-first walk.
std::vector<int> Distances(const CMeshObject& mesh, int start) {
    // The neighbours are read from the triangles and not from the mesh's edge map, so the expected
    // distances do not rest on it. An edge shared by two triangles is entered twice and the set
    // keeps it once.
    std::vector<std::set<int>> next(size_t(mesh.GetVertexCount()));
    for (int t = 0; t < mesh.GetTriangleCount(); ++t)
        for (int c = 0; c < 3; ++c) {
            const int a = mesh.GetTriangle(t).vertices[c], b = mesh.GetTriangle(t).vertices[(c + 1) % 3];
            next[size_t(a)].insert(b);
            next[size_t(b)].insert(a);
        }
    // -1 means not reached yet and also serves as the unvisited mark. A vertex the walk cannot
    // reach keeps it, and a test such as distance <= rings would count it as inside, so callers
    // need a connected mesh like the grid.
    std::vector<int> distance(size_t(mesh.GetVertexCount()), -1);
    std::deque<int> queue{start};
    distance[size_t(start)] = 0;
    while (!queue.empty()) {
        const int v = queue.front();
        queue.pop_front();
        // A vertex gets its distance when it is queued, not when it is taken out, so it enters the
        // queue once and the first distance found is the shortest.
        for (int w : next[size_t(v)])
            if (distance[size_t(w)] < 0) {
                distance[size_t(w)] = distance[size_t(v)] + 1;
                queue.push_back(w);
            }
    }
    return distance;
}

} // namespace

TEST(MeshModelerPick, EachModeTurnsAHitIntoItsSelectionChange) {
    // Each row gives the hit, the bits to change and the elements expected to carry them
    // afterwards. One triangle can stand for a larger group: in mode 5 triangle 0 brings its
    // smoothing group 0 to 3 and triangle 9 brings 4 to 11, while in mode 4 triangle 0 brings both
    // triangles of surface 1.
    struct Case {
        int mode;
        uint32_t kind, index;
        bool set;
        uint32_t bits;
        std::set<int> vertices, faces;
        std::set<uint32_t> edges;
        bool surface1;
        int activeSurface;
    } cases[] = {
        {0, 0, 5, true, kSelected, {5}, {}, {}, false, -1},
        {0, 0, 5, true, kHighlighted, {5}, {}, {}, false, -1},
        // Faces are no vertices in a vertex mode without area picking.
        {0, 2, 3, true, kSelected, {}, {}, {}, false, -1},
        {2, 1, Key(0, 1), true, kSelected, {}, {}, {Key(0, 1)}, false, -1},
        {7, 1, Key(5, 7), true, kSelected, {}, {}, {Key(5, 7)}, false, -1},
        {3, 2, 7, true, kSelected, {}, {7}, {}, false, -1},
        {4, 3, 0, true, kSelected, {}, {0, 1}, {}, true, 1},
        // A plain face hit in surface mode only makes its surface the active one.
        {4, 2, 5, true, kSelected, {}, {}, {}, false, 0},
        {5, 3, 0, true, kSelected, {}, {0, 1, 2, 3}, {}, false, -1},
        {5, 3, 9, true, kSelected, {}, {4, 5, 6, 7, 8, 9, 10, 11}, {}, false, -1},
        {6, 4, 3, true, kSelected, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}, false, -1},
    };
    for (const Case& c : cases) {
        // A new modeler and mesh for each row keep one row's selection and active surface from
        // leaking into the next.
        RecordingModeler modeler;
        modeler.selectionMode = c.mode;
        ModelerMesh mesh(Shape::cube, &modeler);
        PrepareCube(*mesh);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind << " index " << c.index);
        // The hit is the only one of its pick, so it is also passed as the last.
        mesh->ModelerPick(Hit(c.kind, c.index), c.set, true, c.bits);
        EXPECT_EQ(VerticesWith(*mesh, uint16_t(c.bits)), c.vertices);
        EXPECT_EQ(FacesWith(*mesh, uint16_t(c.bits)), c.faces);
        EXPECT_EQ(EdgesWith(*mesh, uint16_t(c.bits)), c.edges);
        EXPECT_EQ(mesh->GetSurface(1)->IsModelerSelected(), c.surface1);
        EXPECT_EQ(mesh->GetActiveSurface(), c.activeSurface);
        // Only object mode reports the mesh to the modeler as its selected object; in the element
        // modes the modeler must have heard of none.
        EXPECT_EQ(modeler.GetSelectedObject(), c.mode == 6 ? mesh.mesh : nullptr);
        // The same hit clearing the bits undoes it.
        if (c.mode != 5 && c.mode != 6) {
            // Only the element bits are checked after clearing. The surface's own mark and the
            // active surface are not looked at again.
            mesh->ModelerPick(Hit(c.kind, c.index), false, true, c.bits);
            EXPECT_TRUE(VerticesWith(*mesh, uint16_t(c.bits)).empty());
            EXPECT_TRUE(FacesWith(*mesh, uint16_t(c.bits)).empty());
            EXPECT_TRUE(EdgesWith(*mesh, uint16_t(c.bits)).empty());
        }
    }
}

// With area picking a vertex counts only if a visited face uses it. Faces 0 and 3 have the corners
// 0, 1, 6 and 1, 7, 6, so of the five vertices hit, 2 drops out and 0, 1, 6 and 7 remain. The
// weighted mode then starts from 7.
TEST(MeshModelerPick, AreaPickingSelectsTheVisitedVerticesOfVisitedFaces) {
    for (int mode : {0, 1}) {
        RecordingModeler modeler;
        modeler.selectionMode = mode;
        modeler.areaPick = 1;
        modeler.falloffRings = 0;
        ModelerMesh mesh(Shape::grid, &modeler);
        // Faces 0 and 3, and vertices 0, 1, 2, 6 and 7 under the band; vertex 2 lies on no visited face.
        const std::vector<KTHitStruct> hits{Hit(2, 0), Hit(2, 3), Hit(0, 0), Hit(0, 1),
                                            Hit(0, 2), Hit(0, 6), Hit(0, 7)};
        // The faces and vertices have to be judged together, so only the final hit carries the
        // flag that says the band is complete.
        for (size_t i = 0; i < hits.size(); ++i)
            mesh->ModelerPick(hits[i], true, i + 1 == hits.size(), kSelected);
        // The corners come from the mesh itself, so the expectation holds for whichever way the
        // grid's squares are divided.
        std::set<int> onFaces;
        for (int t : {0, 3})
            for (uint16_t v : mesh->GetTriangle(t).vertices)
                onFaces.insert(v);
        std::set<int> expected;
        for (int v : {0, 1, 2, 6, 7})
            if (onFaces.count(v))
                expected.insert(v);
        // In the weighted mode the last vertex listed starts the weights (no rings: it alone).
        EXPECT_EQ(VerticesWith(*mesh, kSelected), mode == 0 ? expected : std::set<int>{*expected.rbegin()})
            << mode;
        if (mode == 1) {
            EXPECT_EQ(mesh->GetActiveVertex(), *expected.rbegin());
        }
        // The marks of the walk are gone.
        EXPECT_TRUE(VerticesWith(*mesh, 0x8).empty());
        EXPECT_TRUE(FacesWith(*mesh, 0x8).empty());
    }
}

TEST(MeshModelerPick, TheWeightedModeTakesTheNearestVertexOfThePickAndSpreadsWeightsFromIt) {
    RecordingModeler modeler;
    modeler.selectionMode = 1;
    modeler.falloffRings = 2;
    ModelerMesh mesh(Shape::grid, &modeler);
    // Depth 500 on vertex 7, then 200 on vertex 13, then 200 again on vertex 1 (not nearer).
    mesh->ModelerPick(Hit(0, 7, 500), true, false, kSelected);
    // Before the last hit the mesh only remembers a candidate: nothing may be selected yet, since
    // a nearer vertex can still follow.
    EXPECT_TRUE(VerticesWith(*mesh, kSelected).empty());
    mesh->ModelerPick(Hit(0, 13, 200), true, false, kSelected);
    // A smaller depth is nearer and a tie keeps the earlier hit. Vertex 13 at 200 replaces 7 at
    // 500, and vertex 1, also at 200, does not replace 13.
    mesh->ModelerPick(Hit(0, 1, 200), true, true, kSelected);
    EXPECT_EQ(mesh->GetActiveVertex(), 13);
    EXPECT_EQ(mesh->GetVertices()[13].weight, 65535);
    const std::vector<int> distance = Distances(*mesh, 13);
    // With two rings the selection must be exactly the vertices at most two edges away from 13,
    // checked in both directions by comparing the two conditions for each vertex.
    for (int v = 0; v < mesh->GetVertexCount(); ++v)
        EXPECT_EQ((mesh->GetVertices()[v].flags & kSelected) != 0, distance[size_t(v)] <= 2) << v;
    // The kept hit was reset: a new pick starts over.
    mesh->ModelerPick(Hit(0, 0, 900), true, true, kSelected);
    // Depth 900 is farther than the 200 of the previous pick, so vertex 0 could not win if the old
    // candidate were still held.
    EXPECT_EQ(mesh->GetActiveVertex(), 0);
}

TEST(MeshModelerPick, TheEdgeTurnModeTurnsThePickedEdgeOnce) {
    RecordingModeler modeler;
    modeler.selectionMode = 2;
    modeler.edgeTurnMode = 1;
    ModelerMesh mesh(Shape::grid, &modeler);
    // The edge from 0 to 6 is the diagonal of the first square, so it has a triangle on both
    // sides.
    mesh->ModelerPick(Hit(1, Key(0, 6)), true, true, kSelected);
    EXPECT_EQ(modeler.turns, 1);
    // A highlight does not turn.
    mesh->ModelerPick(Hit(1, Key(1, 6)), true, true, kHighlighted);
    // The edge from 1 to 6 is a side of that same square and exists whichever diagonal the square
    // has. The count therefore stays at 1 because of the highlight bit, not because the edge is
    // absent.
    EXPECT_EQ(modeler.turns, 1);
}

// The rows cover a kind that no mode knows, indices that turn negative as signed numbers, and the
// first index past the end: 8 for the cube's vertices and 12 for its triangles. Vertices 0 and 7
// are opposite corners with no edge between them. In the last two rows the element exists but
// modes 8 and 10 take no picks.
TEST(MeshModelerPick, AHitNamingNoElementChangesNothing) {
    struct Case {
        int mode;
        uint32_t kind, index;
    } cases[] = {
        {0, 5, 1},         {3, 5, 1},          {0, 0, 0xFFFFFFFF}, {3, 2, 0x80000000}, {0, 0, 8},
        {1, 0, 8},         {3, 2, 12},         {4, 3, 12},         {5, 3, 12},         {6, 4, 12},
        {2, 1, Key(0, 7)}, {7, 1, 0x7FFFFFFF}, {8, 0, 1},          {10, 2, 1},
    };
    for (const Case& c : cases) {
        RecordingModeler modeler;
        modeler.selectionMode = c.mode;
        ModelerMesh mesh(Shape::cube, &modeler);
        PrepareCube(*mesh);
        // The snapshot follows PrepareCube, whose own changes would otherwise show up as
        // differences.
        const MeshState before = StateOf(*mesh);
        mesh->ModelerPick(Hit(c.kind, c.index), true, true, kSelected);
        EXPECT_TRUE(StateOf(*mesh) == before)
            << "mode " << c.mode << " kind " << c.kind << " index " << c.index;
        EXPECT_EQ(modeler.GetSelectedObject(), nullptr);
    }
}

TEST(MeshSoftSelection, RingsAreGraphDistancesAndWeightsFollowTheFalloff) {
    for (int kind : {0, 1}) {
        for (int rings : {1, 2, 3}) {
            RecordingModeler modeler;
            modeler.selectionMode = 1;
            modeler.falloffRings = rings;
            modeler.falloffWeighting = uint8_t(kind);
            modeler.falloffStrength = 0.7f;
            ModelerMesh mesh(Shape::grid, &modeler);
            const int start = 7;
            mesh->ComputeSoftSelectionWeights(start, kSelected);
            const std::vector<int> distance = Distances(*mesh, start);
            const double f = modeler.falloffStrength;
            // Both formulas fall with the ring number k. At strength 0.7, kind 0 gives 65535,
            // 34492 and 5028 for rings 0, 1 and 2, and kind 1 gives 61247, 51199 and 40205. The
            // cast drops the fraction before the normalising, so its place affects the expected
            // values.
            auto raw = [&](int k) {
                return kind == 0 ? uint32_t(65535.0 / std::pow(f + 1.2, double(k) * k))
                                 : uint32_t(65535.0 / ((k + 1) * (k + 1) * f / 10 + 1));
            };
            // The weights before normalising; kind 1 gives the start the average of rings 0 and 1.
            std::vector<int64_t> weight(size_t(mesh->GetVertexCount()), -1);
            double sum = 0;
            int near = 0;
            int farthest = -1;
            for (int v = 0; v < mesh->GetVertexCount(); ++v) {
                const int k = distance[size_t(v)];
                // Vertices beyond the last ring keep -1, which is never used because the check
                // below expects weight 0 for them.
                if (k > rings)
                    continue;
                weight[size_t(v)] = raw(k);
                if (k <= 1) {
                    sum += double(raw(k));
                    ++near;
                }
                // The first vertex of the outermost ring is kept. Which one does not matter, since
                // a ring's vertices share one raw weight.
                if (farthest < 0 || k > distance[size_t(farthest)])
                    farthest = v;
            }
            const double average = sum / near;
            // Vertex 7 has six neighbours, so for kind 1 at strength 0.7 the average is (61247 + 6
            // * 51199) / 7, about 52634. That is still above ring 1, so the start remains the
            // peak.
            if (kind == 1)
                weight[size_t(start)] = int64_t(average);
            // The outermost ring becomes the zero point. At least one ring is needed here: with
            // none, the start would be its own outermost vertex and d would be 0, a division by
            // zero below. The case without rings has its own test.
            const int64_t m = weight[size_t(farthest)];
            const int64_t d = kind == 0 ? int64_t(65535.0 - double(m)) : int64_t(average - double(m));
            SCOPED_TRACE(testing::Message() << "kind " << kind << " rings " << rings);
            EXPECT_EQ(mesh->GetActiveVertex(), start);
            for (int v = 0; v < mesh->GetVertexCount(); ++v) {
                const bool reached = distance[size_t(v)] <= rings;
                // The whole flag word is compared, so a leftover mark from the walk would fail
                // here as well as a missing selection.
                EXPECT_EQ(mesh->GetVertices()[v].flags, reached ? kSelected : 0) << v;
                // For kind 0 with two rings m is 5028 and d is 60507. Ring 2 gets 0, ring 1 gets
                // 29464 * 65536 / 60507 = 31912, and the start gets 65536, which the limit brings
                // down to 65535 so that it fits in 16 bits.
                const int64_t expected =
                    reached ? std::min<int64_t>((weight[size_t(v)] - m) * 65536 / d, 65535) : 0;
                EXPECT_EQ(mesh->GetVertices()[v].weight, expected) << v << " ring " << distance[size_t(v)];
            }
            EXPECT_TRUE(FacesWith(*mesh, 0x8).empty());
        }
    }
}

TEST(MeshSoftSelection, WithoutRingsOnlyTheStartCarriesTheFullWeight) {
    for (int kind : {0, 1}) {
        RecordingModeler modeler;
        modeler.falloffRings = 0;
        modeler.falloffWeighting = uint8_t(kind);
        ModelerMesh mesh(Shape::grid, &modeler);
        // Vertex 3 starts out selected with a weight of its own, which shows that the computation
        // replaces an earlier selection and does not add to it.
        mesh->GetVertices()[3].flags = kSelected;
        mesh->GetVertices()[3].weight = 100;
        mesh->ComputeSoftSelectionWeights(9, kSelected);
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            EXPECT_EQ(mesh->GetVertices()[v].weight, v == 9 ? 65535 : 0) << v;
            EXPECT_EQ(mesh->GetVertices()[v].flags, v == 9 ? kSelected : 0) << v;
        }
    }
}

TEST(MeshModelerEdit, BeginningMarksEverythingStaleAndPutsEachGroupsTargetIntoItsVertices) {
    RecordingModeler modeler;
    ModelerMesh mesh(Shape::cube);
    // A group of the top face's vertices whose selected target lifts them by 2.
    modeler.selectionMode = 0;
    // The modeler is attached only while the group is made from the vertices selected here, and is
    // taken off again so that BeginModelerEdit starts from a mesh without one.
    mesh->SetModeler(&modeler);
    for (int v : {4, 5, 6, 7})
        mesh->GetVertices()[v].flags |= kSelected;
    ASSERT_EQ(mesh->AddMorphGroup(), 0);
    KTMeshMorphGroup* group = mesh->GetActiveMorphGroup();
    ASSERT_GE(mesh->AddMorphTarget("up"), 0);
    KTMeshMorphTarget* target = group->GetCurrentTarget();
    ASSERT_NE(target, nullptr);
    // The lift is written into the target alone; the mesh's vertices are expected to take it over
    // when the edit begins.
    for (int i = 0; i < target->m_positions.GetSize(); ++i)
        target->m_positions[i].position.z += 2.0f;
    mesh->SetModeler(nullptr);
    // With the change bits cleared, the geometry bit found after BeginModelerEdit can only have
    // been set by that call.
    mesh->ClearModelerFlagBits(CMeshObject::kAllChanged);

    mesh->BeginModelerEdit(&modeler);
    EXPECT_EQ(mesh->GetModeler(), &modeler);
    EXPECT_NE(mesh->GetObjectFlags() & C3DObject::kUnderModelerEdit, 0u);
    // The top face lies at z = 1 and the target adds 2, giving 3. Vertex 0 is not in the group and
    // keeps its height.
    for (int v : {4, 5, 6, 7})
        EXPECT_FLOAT_EQ(mesh->GetVertices()[v].position.z, 3.0f) << v;
    EXPECT_FLOAT_EQ(mesh->GetVertices()[0].position.z, 0.0f);
    EXPECT_NE(mesh->GetModelerFlags() & CMeshObject::kGeometryChanged, 0u);
    mesh->EndModelerEdit();
    EXPECT_EQ(mesh->GetModeler(), nullptr);
}

TEST(MeshModelerEdit, EndingCleansThePlainMeshUpAndNotifies) {
    RecordingModeler modeler;
    ModelerMesh mesh(Shape::cube);
    // Surfaces 0 (used), 1 (empty), 2 (used by triangle 5), 3 (empty); triangle 11 on surface 7
    // (none); two loose vertices appended.
    meshtest::AddSurfaces(*mesh, 3);
    // The surface numbers are written straight into the triangles, which allows 7 although the
    // mesh has only surfaces 0 to 3.
    mesh->GetTriangle(5).surface = 2;
    mesh->GetTriangle(11).surface = 7;
    mesh->AddVertex(CSVector(5, 5, 5));
    mesh->AddVertex(CSVector(6, 6, 6));
    mesh->BeginModelerEdit(&modeler);
    std::vector<int> notified;
    struct Listener : KTChangeListener {
        std::vector<int>* codes;
        void OnChange(KTChangeObject*, int code, void*) override { codes->push_back(code); }
    } listener;
    listener.codes = &notified;
    // The listener joins after the edit has begun, so it records only the codes sent while ending.
    // It is a local object and has to be removed before it goes out of scope.
    mesh->AddChangeListener(&listener);
    mesh->EndModelerEdit();
    mesh->RemoveChangeListener(&listener);
    // Triangle 11 goes (its corners stay in use); the loose vertices go; surfaces 1 and 3 go and
    // triangle 5 moves to surface 1.
    EXPECT_EQ(mesh->GetTriangleCount(), 11);
    EXPECT_EQ(mesh->GetVertexCount(), 8);
    EXPECT_EQ(mesh->GetSurfaceCount(), 2);
    // The dropped triangle was the last one, so the others keep their numbers and triangle 5 can
    // still be found at 5.
    for (int t = 0; t < mesh->GetTriangleCount(); ++t)
        EXPECT_EQ(mesh->GetTriangle(t).surface, t == 5 ? 1 : 0) << t;
    EXPECT_NE(mesh->GetObjectFlags() & C3DObject::kHasContent, 0u);
    // The draw list holds three corners for each of the 11 triangles left.
    EXPECT_EQ(mesh->GetDrawList().GetSize(), 33);
    ASSERT_FALSE(notified.empty());
    // Other codes may come earlier; the finishing one has to be the last, when the mesh is already
    // cleaned up.
    EXPECT_EQ(notified.back(), CMeshObject::changeModelerFinished);
}

TEST(MeshModelerEdit, RemovingEmptySurfacesRenumbersAndTellsTheView) {
    RecordingModeler modeler;
    ModelerMesh mesh(Shape::cube, &modeler);
    meshtest::AddSurfaces(*mesh, 2);
    mesh->GetTriangle(3).surface = 2;
    // Of the surfaces 0, 1 and 2 only 1 is empty. Removing it moves surface 2 down, so triangle 3
    // has to be renumbered from 2 to 1 along with it.
    mesh->PurgeEmptySurfaces();
    EXPECT_EQ(mesh->GetSurfaceCount(), 2);
    EXPECT_EQ(mesh->GetTriangle(3).surface, 1);
    EXPECT_EQ(modeler.codes, std::vector<int>{3});
    // Nothing to remove: no code.
    mesh->PurgeEmptySurfaces();
    EXPECT_EQ(modeler.codes.size(), 1u);
}

TEST(MeshModelerEdit, AMeshWithoutTrianglesInAnEmptyTreeLosesItsContentFlag) {
    RecordingModeler modeler;
    auto* empty = new CMeshObject;
    empty->EnableUndo();
    empty->AddRef();
    // The flag is set by hand first, so that its absence at the end shows that ending the edit
    // took it away.
    empty->SetObjectFlagBits(C3DObject::kHasContent);
    empty->BeginModelerEdit(&modeler);
    std::vector<int> notified;
    struct Listener : KTChangeListener {
        std::vector<int>* codes;
        void OnChange(KTChangeObject*, int code, void*) override { codes->push_back(code); }
    } listener;
    listener.codes = &notified;
    empty->AddChangeListener(&listener);
    empty->EndModelerEdit();
    empty->RemoveChangeListener(&listener);
    EXPECT_EQ(empty->GetObjectFlags() & C3DObject::kHasContent, 0u);
    EXPECT_EQ(notified, std::vector<int>{CMeshObject::changeModelerFinished});
    empty->Release();
}

// Without the swap the selected-face list holds the selected triangles and each surface's list
// holds its remaining ones. With the swap the two roles are exchanged: the one list gathers the
// unselected triangles of both surfaces, and each surface keeps its selected ones.
TEST(MeshModelerLists, TheFaceListsHoldTheSelectedAndTheOtherVisibleTriangles) {
    for (bool swap : {false, true}) {
        RecordingModeler modeler;
        modeler.selectionMode = 3;
        modeler.faceListSwap = uint8_t(swap);
        ModelerMesh mesh(Shape::cylinder, &modeler);
        modeler.editMesh = mesh.mesh;
        meshtest::AddSurfaces(*mesh, 1);
        // Every fourth triangle goes to surface 1, which is why t % 4 == 0 tells the surface in
        // the expectations below. Of the selected triangles, 4 is on surface 1 while 1 and 9 are
        // on surface 0.
        for (int t = 0; t < mesh->GetTriangleCount(); t += 4)
            mesh->SetTriangleSurface(1, t);
        mesh->BeginModelerEdit(&modeler);
        mesh->UpdateModelerDrawList();
        mesh->RefreshModelerLists();
        // The lists are brought up to date first and the codes dropped, so what is recorded
        // afterwards comes from the selection alone.
        modeler.codes.clear();
        const std::set<int> selected{1, 4, 9};
        for (int t : selected)
            mesh->SetFaceFlag(t, true, kSelected);
        // Hidden triangle 6 is in no list.
        mesh->GetTriangle(6).modelerFlags |= 0x4;
        mesh->RefreshModelerLists();
        // Turns a list of draw list corners back into triangles. Triangle 4 appears as 12, 13, 14,
        // and the checks make sure that each run of three starts at a multiple of 3 and stays
        // together.
        auto faces = [](const KTArray<uint32_t>& list) {
            std::set<int> s;
            for (int i = 0; i < list.GetSize(); i += 3) {
                EXPECT_EQ(list[i] % 3, 0u);
                EXPECT_EQ(list[i + 1], list[i] + 1);
                EXPECT_EQ(list[i + 2], list[i] + 2);
                s.insert(int(list[i] / 3));
            }
            return s;
        };
        std::set<int> others[2];
        for (int t = 0; t < mesh->GetTriangleCount(); ++t)
            if (!selected.count(t) && t != 6)
                others[t % 4 == 0 ? 1 : 0].insert(t);
        const std::set<int> listed = faces(mesh->GetIndexList(CMeshObject::selectedFaceList));
        std::set<int> onSurfaces[2] = {faces(mesh->GetSurface(0)->indices),
                                       faces(mesh->GetSurface(1)->indices)};
        SCOPED_TRACE(swap ? "swapped" : "plain");
        if (!swap) {
            EXPECT_EQ(listed, selected);
            EXPECT_EQ(onSurfaces[0], others[0]);
            EXPECT_EQ(onSurfaces[1], others[1]);
        } else {
            std::set<int> all = others[0];
            all.insert(others[1].begin(), others[1].end());
            EXPECT_EQ(listed, all);
            std::set<int> selectedOn[2];
            for (int t : selected)
                selectedOn[t % 4 == 0 ? 1 : 0].insert(t);
            EXPECT_EQ(onSurfaces[0], selectedOn[0]);
            EXPECT_EQ(onSurfaces[1], selectedOn[1]);
        }
        // The faces' vertices are selected with them; the view heard the vertex lists, then the face lists.
        std::set<int> corners;
        for (int t : selected)
            for (uint16_t v : mesh->GetTriangle(t).vertices)
                corners.insert(v);
        EXPECT_EQ(VerticesWith(*mesh, kSelected), corners);
        EXPECT_EQ(modeler.codes, (std::vector<int>{2, 1}));
        mesh->EndModelerEdit();
    }
}

TEST(MeshModelerLists, EdgeAndVertexListsAndTheViewCodes) {
    RecordingModeler modeler;
    modeler.selectionMode = 2;
    ModelerMesh mesh(Shape::grid, &modeler);
    mesh->BeginModelerEdit(&modeler);
    // The draw list was rebuilt (6), then the face, edge and vertex lists.
    ASSERT_FALSE(modeler.codes.empty());
    EXPECT_EQ(modeler.codes.front(), 6);
    modeler.codes.clear();
    mesh->SetEdgeFlag(Key(0, 1), true, kSelected);
    mesh->SetEdgeFlag(Key(1, 6), true, kHighlighted);
    mesh->RefreshModelerLists();
    // An edge list holds two vertex numbers for each edge. Joining them with Key lets the lists be
    // compared as sets, whatever order the edges are in.
    auto pairs = [](const KTArray<uint32_t>& list) {
        std::set<uint32_t> s;
        for (int i = 0; i + 1 < list.GetSize(); i += 2)
            s.insert(Key(int(list[i]), int(list[i + 1])));
        return s;
    };
    EXPECT_EQ(pairs(mesh->GetIndexList(CMeshObject::selectedEdgeList)), std::set<uint32_t>{Key(0, 1)});
    EXPECT_EQ(pairs(mesh->GetIndexList(CMeshObject::highlightedEdgeList)), std::set<uint32_t>{Key(1, 6)});
    // One edge is selected and one highlighted, so all the rest of the edge map has to be in this
    // list.
    EXPECT_EQ(int(pairs(mesh->GetIndexList(CMeshObject::otherEdgeList)).size()),
              mesh->GetEdgeMap().GetCount() - 2);
    // The selected edge's two vertices are selected; the first vertex list shows them both (two
    // selected vertices leave no active one).
    EXPECT_EQ(VerticesWith(*mesh, kSelected), (std::set<int>{0, 1}));
    EXPECT_EQ(mesh->GetIndexList(CMeshObject::selectedVertexList).GetSize(), 2);
    // Code 2 stands for the vertex lists and 0 for the edge lists. The vertices come first here,
    // as they do before the face lists' code 1.
    EXPECT_EQ(modeler.codes, (std::vector<int>{2, 0}));

    // A single selected vertex in a vertex mode becomes the active one and leaves the list.
    modeler.selectionMode = 0;
    mesh->ClearSelection();
    mesh->SetVertexFlag(9, true, kSelected);
    mesh->SetVertexFlag(3, true, kHighlighted);
    modeler.codes.clear();
    mesh->RefreshModelerLists();
    EXPECT_EQ(mesh->GetActiveVertex(), 9);
    EXPECT_EQ(mesh->GetIndexList(CMeshObject::selectedVertexList).GetSize(), 0);
    ASSERT_EQ(mesh->GetIndexList(CMeshObject::highlightedVertexList).GetSize(), 1);
    EXPECT_EQ(mesh->GetIndexList(CMeshObject::highlightedVertexList)[0], 3u);
    // A moved vertex rebuilds the draw list: code 6.
    mesh->GetVertices()[0].position.z = 1.0f;
    // The position was written directly, without the mesh noticing, so the change bit has to be
    // raised by hand or the draw list would not be known to be stale.
    mesh->SetModelerFlagBits(CMeshObject::kGeometryChanged);
    modeler.codes.clear();
    mesh->UpdateModelerDrawList();
    EXPECT_EQ(modeler.codes, std::vector<int>{6});
    EXPECT_FLOAT_EQ(mesh->GetDrawList()[0].position.z, 1.0f);
    mesh->ClearIndexLists();
    for (int list = 0; list < 7; ++list)
        EXPECT_EQ(mesh->GetIndexList(list).GetSize(), 0) << list;
    mesh->EndModelerEdit();
}

TEST(MeshModelerPick, AClonePassesPicksAndTheSelectionHooksToItsSource) {
    RecordingModeler modeler;
    modeler.selectionMode = 3;
    ModelerMesh mesh(Shape::cube, &modeler);
    auto* clone = new KTCloneObject;
    clone->EnableUndo();
    clone->AddRef();
    ASSERT_TRUE(clone->SetSource(mesh.mesh, nullptr));
    clone->ModelerPick(Hit(2, 4), true, true, kHighlighted);
    // The clone has no faces of its own to mark: the change has to show on the source mesh, and so
    // do the hook results below.
    EXPECT_EQ(FacesWith(*mesh, kHighlighted), std::set<int>{4});
    clone->ModelerMarkSelection();
    EXPECT_EQ(FacesWith(*mesh, 0x10), std::set<int>{4});
    EXPECT_TRUE(clone->ModelerCollectSelectionChanges());
    // The face is highlighted again because the next call is expected to turn the highlight into a
    // selection on the source.
    mesh->SetFaceFlag(4, true, kHighlighted);
    clone->ModelerSetSelectedMark(true);
    EXPECT_EQ(FacesWith(*mesh, kSelected), std::set<int>{4});
    clone->ModelerRefresh();
    EXPECT_TRUE(FacesWith(*mesh, kSelected).empty());
    // In object mode the hit names the clone, which the modeler hears as the selected object.
    KTGLPickNames names;
    KTHitStruct hit = Hit(4, 0);
    // The hit carries a name, not a pointer, so the modeler needs the same name table to find the
    // clone again.
    hit.object = names.NameOf(clone);
    modeler.SetPickNames(&names);
    modeler.selectionMode = 6;
    clone->ModelerPick(hit, true, true, kSelected);
    EXPECT_EQ(modeler.GetSelectedObject(), clone);
    // The clone is the selected object, yet the bits land on all 12 triangles of the source's
    // cube.
    EXPECT_EQ(FacesWith(*mesh, kSelected).size(), 12u);
    // The table is a local declared after the modeler and is destroyed before it, so the modeler
    // must let go of it first.
    modeler.SetPickNames(nullptr);
    // Without a source nothing answers.
    auto* lone = new KTCloneObject;
    lone->EnableUndo();
    lone->AddRef();
    EXPECT_EQ(lone->ModelerPick(Hit(2, 4), true, true, kSelected), 0);
    EXPECT_FALSE(lone->ModelerCollectSelectionChanges());
    lone->Release();
    clone->Release();
}
