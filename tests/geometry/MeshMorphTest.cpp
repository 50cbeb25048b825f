/*
 * Tests mesh morphing, in which a group of vertices has several target shapes and a list of weight
 * keys, and setting the mesh's time blends the shapes into the vertex positions. Helpers build a
 * small square and give it a group, either through the mesh's own commands or by filling a group
 * by hand. The tests then compare blended positions with values worked out by hand, and check the
 * editing commands, storing and loading, copying and undo. The commands depend on order: vertices
 * must be selected before a group is made, and moved before a target is added.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTMeshMorphGroup.h"
#include "platform/ResourceModule.h"
#include "scene/CKeyFrameList.h"
#include "tests/geometry/MeshTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace meshtest;

namespace {

// The unit square in the xy plane: vertices (0,0), (1,0), (1,1), (0,1), two triangles.
void MakeSquare(CMeshObject& mesh) {
    // Both triangles run anticlockwise seen from +z, so their normals start as (0, 0, 1). They
    // share the diagonal from vertex 0 to vertex 2.
    Fill(mesh, {CSVector(0, 0, 0), CSVector(1, 0, 0), CSVector(1, 1, 0), CSVector(0, 1, 0)},
         {{0, 1, 2}, {2, 3, 0}});
    mesh.FinishGeometry();
}

// Replaces the selection rather than adding to it: the flag is cleared on every vertex first and
// then set on those listed. AddMorphGroup takes its vertices from this flag.
void Select(CMeshObject& mesh, std::initializer_list<int> indices) {
    for (int i = 0; i < mesh.GetVertexCount(); ++i)
        mesh.GetVertices()[i].flags &= uint16_t(~CMeshVertexArray::kSelected);
    for (int i : indices)
        mesh.GetVertices()[i].flags |= CMeshVertexArray::kSelected;
}

// The tolerance is absolute, which suits the coordinates of a few units used here.
void ExpectNear(const CSVector& a, const CSVector& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// Takes f = 0 to a and f = 1 to b; f is not clamped.
CSVector Lerp(const CSVector& a, const CSVector& b, float f) {
    return CSVector(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z));
}

// A group over the given vertices with the given target shapes (target 0 the base) and one key at time 0
// holding the weights.
KTMeshMorphGroup* MakeGroup(const std::vector<int>& vertices,
                            const std::vector<std::vector<CSVector>>& shapes,
                            const std::vector<uint8_t>& weights) {
    // Keeps the building of the group out of the undo records. The group is returned without an
    // owner; the callers hand it to a mesh with AddTail.
    KTUndoSuppressor quiet;
    auto* group = new KTMeshMorphGroup;
    group->EnableUndo();
    group->GetVertexMap().SetSize(int(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i)
        group->GetVertexMap()[int(i)] = vertices[i];
    // Positions go by place in the group, not by mesh index: entry i of each shape belongs to the
    // mesh vertex vertices[i]. Every shape therefore needs as many positions as the group has
    // vertices.
    for (const auto& shape : shapes) {
        auto* target = new KTMeshMorphTarget;
        for (const CSVector& p : shape) {
            KTMeshVertex v;
            v.position = p;
            target->m_positions.SetAtGrow(target->m_positions.GetSize(), v);
        }
        group->AddTarget(target);
    }
    // Weights are numbered like the targets, so entry 0 belongs to the base. {0, 100} applies
    // target 1 in full, and an empty list leaves the new key as it was made.
    KTMeshMorphKeyFrame* key = group->AddWeightKey(0.0);
    for (size_t i = 0; i < weights.size(); ++i)
        key->SetWeight(int(i), weights[i]);
    return group;
}

// A square whose vertices 1 and 2 have a target that lifts them by 2 in z, weight 0 at time 0 and the
// given weight at time 10.
void MakeLiftedSquare(CMeshObject& mesh, int weightAt10) {
    // The order matters. The group takes the selected vertices with their flat positions as its
    // base, and the target then takes the raised ones. Only after that may the time change,
    // because SetTime blends the vertices again and would overwrite the raised positions.
    MakeSquare(mesh);
    Select(mesh, {1, 2});
    ASSERT_EQ(mesh.AddMorphGroup(), 0);
    mesh.GetVertices()[1].position.z = 2.0f;
    mesh.GetVertices()[2].position.z = 2.0f;
    ASSERT_EQ(mesh.AddMorphTarget(nullptr), 1);
    mesh.SetTime(10.0);
    // The new target is the active one, so the weight goes to target 1. True means that a key was
    // made, as there was none at time 10.
    EXPECT_TRUE(mesh.SetActiveTargetWeight(weightAt10));
}

} // namespace

TEST(MeshMorph, BlendsTargetsAtKeyTimes) {
    const CSVector base1(1, 0, 0), base2(1, 1, 0), lift1(1, 0, 2), lift2(1, 1, 2);
    struct Case {
        int weight;
        double t;
        // The expected share of the way from base to lift. The weight runs linearly from 0 at time
        // 0 to its value at time 10, holds after that, and is cut to whole percents: 99 at time 5
        // gives 49.5, hence 0.49.
        float fraction;
    } cases[] = {
        {100, 10.0, 1.0f}, {100, 5.0, 0.5f}, {100, 2.5, 0.25f}, {99, 5.0, 0.49f}, // truncated to 49 %
        {100, -3.0, 0.0f}, // negative times evaluate at 0
        {100, 40.0, 1.0f}, {60, 10.0, 0.6f},
    };
    for (const Case& c : cases) {
        CMeshObject mesh;
        MakeLiftedSquare(mesh, c.weight);
        mesh.SetTime(c.t);
        const std::string what = std::to_string(c.weight) + " at " + std::to_string(c.t);
        ExpectNear(mesh.GetVertices()[1].position, Lerp(base1, lift1, c.fraction), what.c_str());
        ExpectNear(mesh.GetVertices()[2].position, Lerp(base2, lift2, c.fraction), what.c_str());
        // Vertices outside the group stay.
        ExpectNear(mesh.GetVertices()[0].position, CSVector(0, 0, 0), what.c_str());
        ExpectNear(mesh.GetVertices()[3].position, CSVector(0, 1, 0), what.c_str());
        // Normals follow: triangle 0 (0, 1, 2) tilts towards -x as its right edge rises.
        const float h = 2.0f * c.fraction;
        // With the right edge at height h, the triangle's edges from vertex 0 are (1, 0, h) and
        // (1, 1, h), and their cross product is (-h, 0, 1). At fraction 0.5, h is 1 and the normal
        // is about (-0.707, 0, 0.707).
        const float len = std::sqrt(h * h + 1.0f);
        ExpectNear(FaceNormalOf(mesh, 0), CSVector(-h / len, 0.0f, 1.0f / len), what.c_str());
    }
}

TEST(MeshMorph, ClearingTheAnimationCutsEveryGroupToItsFirstKey) {
    CMeshObject mesh;
    MakeLiftedSquare(mesh, 100);
    ASSERT_TRUE(mesh.HasMorphAnimation());
    mesh.ClearAnimation(true);
    const KTMeshMorphGroup* group = mesh.GetMorphGroups()->GetGroup(0);
    ASSERT_EQ(group->GetWeightAnimation()->GetCount(), 1);
    EXPECT_EQ(group->GetWeightAnimation()->GetKey(0)->GetStartTime(), 0.0);
    EXPECT_EQ(group->GetWeightAnimation()->GetKey(0)->GetEndTime(), 0.0);
    EXPECT_FALSE(mesh.HasAnimation());
    EXPECT_FALSE(mesh.HasMorphAnimation());
    // The group was evaluated again: its blended positions are the first key's (the base shape).
    ExpectNear(group->GetBlendedPositions()[0], CSVector(1, 0, 0), "blended");
    // The key with weight 100 stood here. With it gone, the weight 0 of the first key holds at
    // this time too.
    mesh.SetTime(10.0);
    ExpectNear(mesh.GetVertices()[1].position, CSVector(1, 0, 0), "at 10");
}

TEST(MeshMorph, GroupsSharingAVertexAverageAndAMeshWithoutGroupsIsLeftAlone) {
    CMeshObject mesh;
    MakeSquare(mesh);
    // Group A moves vertices 1, 2 by +x fully; group B moves 2, 3 by +y halfway.
    mesh.GetMorphGroups()->AddTail(MakeGroup(
        {1, 2}, {{CSVector(1, 0, 0), CSVector(1, 1, 0)}, {CSVector(2, 0, 0), CSVector(2, 1, 0)}}, {0, 100}));
    // A weight of 50 goes half of the 2 units between the shapes, so this group alone moves its
    // vertices by 1 in y.
    mesh.GetMorphGroups()->AddTail(MakeGroup(
        {2, 3}, {{CSVector(1, 1, 0), CSVector(0, 1, 0)}, {CSVector(1, 3, 0), CSVector(0, 3, 0)}}, {0, 50}));
    mesh.SetTime(0.0);
    ExpectNear(mesh.GetVertices()[1].position, CSVector(2, 0, 0), "A only");
    ExpectNear(mesh.GetVertices()[3].position, CSVector(0, 2, 0), "B only");
    // Vertex 2: A gives (2, 1), B gives (1, 2); the average.
    ExpectNear(mesh.GetVertices()[2].position, CSVector(1.5f, 1.5f, 0), "both");

    CMeshObject plain;
    MakeSquare(plain);
    // With the flag cleared beforehand, a recomputation of the normals would show by setting it
    // again. Without groups the call must not get that far.
    plain.ClearMeshFlagBits(CMeshObject::kNormalsValid);
    plain.ApplyMorphTargets();
    EXPECT_FALSE(plain.GetMeshFlags() & CMeshObject::kNormalsValid);
}

namespace {

// Default names come from the program's resource library.
class MeshMorphNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything can fail, because TearDown runs even after a failed assertion in
        // SetUp and then restores this value.
        m_previous = GetAppInstance();
        std::string error;
        platform::ResourceModule* library = platform::ResourceLibrary(&error);
        ASSERT_NE(library, nullptr) << error;
        SetAppInstance(library);
    }
    void TearDown() override { SetAppInstance(m_previous); }
    KTModuleHandle m_previous = nullptr;
};

} // namespace

TEST_F(MeshMorphNamesTest, CommandsAndWeights) {
    CMeshObject mesh;
    MakeSquare(mesh);
    // Without a group the commands change nothing and say so in their answers: -1 for a weight or
    // an index, false for a key.
    EXPECT_EQ(mesh.GetActiveTargetWeight(), -1);
    EXPECT_FALSE(mesh.SetActiveTargetWeight(50));
    EXPECT_EQ(mesh.AddMorphTarget(nullptr), -1);
    // No selected vertex: nothing.
    EXPECT_EQ(mesh.AddMorphGroup(), -1);
    EXPECT_EQ(mesh.GetMorphGroups()->GetCount(), 0);

    Select(mesh, {0, 2});
    ASSERT_EQ(mesh.AddMorphGroup(), 0);
    KTMeshMorphGroup* group = mesh.GetActiveMorphGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->GetDescription().GetString(), "Morph group 1");
    EXPECT_EQ(group->GetVertexCount(), 2);
    // The map leads from a place in the group to a mesh vertex: the group's second vertex is mesh
    // vertex 2.
    EXPECT_EQ(group->GetVertexMap()[1], 2);
    ASSERT_EQ(group->GetTargetCount(), 1);
    EXPECT_STREQ(group->GetTarget(0)->GetSecondText().GetString(), "Base");
    EXPECT_EQ(group->GetWeightAnimation()->GetKeyCount(), 1);
    // The base target answers 100 whatever the keys hold.
    EXPECT_EQ(mesh.GetActiveTargetWeight(), 100);

    EXPECT_EQ(mesh.AddMorphTarget(nullptr), 1);
    EXPECT_EQ(mesh.AddMorphTarget(nullptr), 2);
    // The default name counts from 1 and includes the base, so the target at index 2 is called
    // "Target 3".
    EXPECT_STREQ(group->GetTarget(2)->GetSecondText().GetString(), "Target 3");
    EXPECT_EQ(mesh.AddMorphTarget("Smile"), 3);
    EXPECT_STREQ(group->GetTarget(3)->GetSecondText().GetString(), "Smile");

    // Weights clamp to 0..100; a key is made only where there is none.
    mesh.SetActiveMorphTarget(2);
    // False here does not mean failure: the time is still 0, where the group already has a key, so
    // that key is changed and none is made. The weight 150 is stored as 100.
    EXPECT_FALSE(mesh.SetActiveTargetWeight(150));
    EXPECT_EQ(mesh.GetActiveTargetWeight(), 100);
    mesh.SetTime(4.0);
    // There is no key at time 4, so one is made and the answer is true; the weight -20 becomes 0.
    EXPECT_TRUE(mesh.SetActiveTargetWeight(-20));
    EXPECT_EQ(mesh.GetActiveTargetWeight(), 0);
    EXPECT_EQ(group->GetWeightAnimation()->GetKeyCount(), 2);
    EXPECT_TRUE(mesh.HasAnimation());
    EXPECT_TRUE(mesh.HasMorphAnimation());
    EXPECT_DOUBLE_EQ(mesh.GetAnimationEndTime(), 4.0);
    CKeyFrameListArray lists;
    mesh.CollectKeyFrameLists(lists);
    bool found = false;
    for (int i = 0; i < lists.GetSize(); ++i)
        found = found || lists.GetList(i) == group->GetWeightAnimation();
    EXPECT_TRUE(found);
    mesh.ScaleKeyTimes(2.0);
    EXPECT_GT(mesh.GetAnimationEndTime(), 4.0);

    // Removing target 2 drops its weight from every key: target 3's weight moves down.
    group->GetWeightAnimation()->GetMorphKey(0)->SetWeight(3, 70);
    // The selected target is still 2. Removing it moves "Smile" from index 3 to 2, and its weight
    // of 70 has to move along or it would act on the wrong shape. The selection falls back to the
    // base.
    mesh.RemoveSelectedMorphTarget();
    EXPECT_EQ(group->GetTargetCount(), 3);
    EXPECT_EQ(group->GetCurrentTargetIndex(), 0);
    EXPECT_EQ(group->GetWeightAnimation()->GetMorphKey(0)->GetWeight(2), 70);
    EXPECT_STREQ(group->GetTarget(2)->GetSecondText().GetString(), "Smile");

    EXPECT_EQ(mesh.RenameActiveMorphGroup("Brows"), 1);
    EXPECT_STREQ(group->GetDescription().GetString(), "Brows");
    mesh.RemoveActiveMorphGroup();
    EXPECT_EQ(mesh.GetMorphGroups()->GetCount(), 0);
    EXPECT_EQ(mesh.GetActiveMorphGroupIndex(), -1);
    // The answer 0 tells that there was no active group to rename.
    EXPECT_EQ(mesh.RenameActiveMorphGroup("x"), 0);
}

TEST(MeshMorph, PurgeDropsGroupsOfRemovedVerticesAndRenumbersTheRest) {
    CMeshObject mesh;
    Fill(mesh,
         {CSVector(0, 0, 0), CSVector(1, 0, 0), CSVector(9, 9, 9), CSVector(1, 1, 0), CSVector(0, 1, 0)},
         {{0, 1, 3}, {3, 4, 0}});
    // No triangle uses vertex 2, so the purge removes it and this whole group with it, although
    // its vertex 3 remains. The next group loses no vertex and is kept, with its 3 and 4 becoming
    // 2 and 3.
    mesh.GetMorphGroups()->AddTail(MakeGroup({2, 3}, {{CSVector(), CSVector()}}, {}));
    mesh.GetMorphGroups()->AddTail(MakeGroup({3, 4}, {{CSVector(), CSVector()}}, {}));
    mesh.PurgeLooseVertices();
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    ASSERT_EQ(mesh.GetMorphGroups()->GetCount(), 1);
    const KTIntArray& map = mesh.GetMorphGroups()->GetGroup(0)->GetVertexMap();
    EXPECT_EQ(map[0], 2);
    EXPECT_EQ(map[1], 3);
}

TEST(MeshMorph, MirroringMovesTargetsToo) {
    CMeshObject mesh;
    MakeLiftedSquare(mesh, 100);
    CMatrix mirror;
    mirror.SetIdentity();
    // Only x is reversed. At time 10 the position comes wholly from target 1, so a mirror that
    // moved the vertices but not the targets would bring x back to 1.
    mirror.m[0][0] = -1.0;
    mesh.TransformKeys(mirror);
    mesh.SetTime(10.0);
    ExpectNear(mesh.GetVertices()[1].position, CSVector(-1, 0, 2), "mirrored target");
}

TEST(MeshMorph, RecordsRoundTripAndCopiesOwnTheirTargets) {
    CMeshObject mesh;
    MakeLiftedSquare(mesh, 100);
    // The ease makes the positions between the keys depend on more than times and weights, so the
    // comparison at 3 and 7.5 below also covers whether it was stored.
    mesh.GetActiveMorphGroup()->GetWeightAnimation()->GetMorphKey(1)->SetEaseIn(1.0);
    const Bytes bytes = Store([&](KTArchive& ar) { mesh.Serialize(ar); });
    CMeshObject loaded;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    ASSERT_EQ(loaded.GetMorphGroups()->GetCount(), 1);
    EXPECT_EQ(loaded.GetActiveMorphGroupIndex(), 0);
    const KTMeshMorphGroup* group = loaded.GetActiveMorphGroup();
    EXPECT_EQ(group->GetTargetCount(), 2);
    EXPECT_EQ(group->GetWeightAnimation()->GetKeyCount(), 2);
    for (double t : {0.0, 3.0, 7.5, 10.0}) {
        mesh.SetTime(t);
        loaded.SetTime(t);
        for (int v = 0; v < 4; ++v)
            ExpectNear(loaded.GetVertices()[v].position, mesh.GetVertices()[v].position, "after load");
    }

    // A copy owns its own targets: changing or removing the source's leaves the copy's.
    CMeshObject copy;
    copy.CopyGeometryFrom(mesh);
    KTMeshMorphGroup* source = mesh.GetActiveMorphGroup();
    // The source's target goes from 2 to 7 and is then removed altogether; the copy must still
    // have two targets and the height 2.
    source->GetTarget(1)->m_positions[0].position.z = 7.0f;
    source->SetCurrentTargetIndex(1);
    source->RemoveCurrentTarget();
    const KTMeshMorphGroup* copied = copy.GetMorphGroups()->GetGroup(0);
    ASSERT_EQ(copied->GetTargetCount(), 2);
    EXPECT_FLOAT_EQ(copied->GetTarget(1)->m_positions[0].position.z, 2.0f);
}

TEST(MeshMorph, HostileMorphRecordsAreRefused) {
    struct Case {
        const char* what;
        // Damages the mesh in memory before it is stored, so the mesh's own Serialize writes the
        // bad record and the rest of the stream stays well formed.
        std::function<void(CMeshObject&)> spoil;
        int cause;
    } cases[] = {
        {"vertex past the mesh", [](CMeshObject& m) { m.GetActiveMorphGroup()->GetVertexMap()[1] = 99; },
         KTArchiveException::badIndex},
        {"negative vertex", [](CMeshObject& m) { m.GetActiveMorphGroup()->GetVertexMap()[0] = -1; },
         KTArchiveException::badIndex},
        {"target shorter than the group",
         [](CMeshObject& m) { m.GetActiveMorphGroup()->GetTarget(1)->m_positions.SetSize(1); },
         KTArchiveException::badIndex},
        {"element that is no group",
         [](CMeshObject& m) {
             auto* other = new CNamedObject;
             other->EnableUndo();
             m.GetMorphGroups()->AddTail(other);
         },
         KTArchiveException::badClass},
    };
    for (const Case& c : cases) {
        CMeshObject mesh;
        MakeLiftedSquare(mesh, 100);
        c.spoil(mesh);
        const Bytes bytes = Store([&](KTArchive& ar) { mesh.Serialize(ar); });
        CMeshObject loaded;
        // The cube gives the target of the load a known state, 8 vertices and no groups. Had the
        // refused load replaced the geometry, the square's 4 vertices would show.
        MakeCube(loaded);
        EXPECT_EQ(Load(bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), c.cause) << c.what;
        // The mesh keeps what it had.
        EXPECT_EQ(loaded.GetVertexCount(), 8) << c.what;
        EXPECT_EQ(loaded.GetMorphGroups()->GetCount(), 0) << c.what;
    }

    // A weight key claiming more than 32 weights, and a group of an unknown version.
    CMeshObject mesh;
    MakeLiftedSquare(mesh, 77);
    Bytes bytes = Store([&](KTArchive& ar) { mesh.Serialize(ar); });
    // The second key: count 32, then weight 0 = 0 and weight 1 = 77.
    const uint8_t pattern[] = {32, 0, 0, 0, 0, 77};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
    ASSERT_NE(at, bytes.end());
    Bytes spoiled = bytes;
    // Changing the low byte turns the count from 32 into 33, one past the limit, and leaves all
    // other bytes as they were.
    spoiled[size_t(at - bytes.begin())] = 33;
    CMeshObject loaded;
    EXPECT_EQ(Load(spoiled, [&](KTArchive& ar) { loaded.Serialize(ar); }), KTArchiveException::badIndex);
    KTMeshMorphGroup group;
    // These four bytes are the whole stream, so the version has to be refused before anything
    // after it is read.
    const Bytes version2 = {2, 0, 0, 0};
    EXPECT_EQ(Load(version2, [&](KTArchive& ar) { group.Serialize(ar); }), KTArchiveException::badSchema);
}

namespace {

class MeshMorphUndoTest : public ::testing::Test {
protected:
    void SetUp() override { UndoManager::Install(&m_undo, &m_redo, &m_step); }
    // The manager is given the addresses of the fixture's members, so it is reset here, before the
    // fixture and its lists are destroyed.
    void TearDown() override {
        m_undo.RemoveAll();
        m_redo.RemoveAll();
        UndoManager::Reset();
    }
    KTUndoRecordList m_undo{256};
    KTUndoRecordList m_redo{256};
    int32_t m_step = 0;
};

} // namespace

TEST_F(MeshMorphUndoTest, ModelerCommandsUndoThroughSnapshots) {
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    // The test holds its own reference, so the mesh outlives the records that come and go with
    // undo and redo; the Release at the end gives it back.
    mesh->AddRef();
    {
        KTUndoSuppressor quiet;
        MakeSquare(*mesh);
    }
    // The commands record while a modeler edits the mesh (its object is not used here).
    alignas(16) static char modelerStandIn[64];
    // Only the fact that the pointer is not null matters. The bytes behind it are no KTModeler, so
    // nothing called in this test may use it as one.
    mesh->SetModeler(reinterpret_cast<KTModeler*>(modelerStandIn));
    Select(*mesh, {1, 2});
    UndoManager::BeginStep("group");
    ASSERT_EQ(mesh->AddMorphGroup(), 0);
    UndoManager::EndStep();
    UndoManager::BeginStep("target");
    mesh->GetVertices()[1].position.z = 3.0f;
    ASSERT_EQ(mesh->AddMorphTarget(nullptr), 1);
    UndoManager::EndStep();

    // The modeler shows the active group's selected target.
    mesh->GetVertices()[1].position.z = 0.0f;
    // The vertex was just put back to 0 by hand, so a height of 3 can only come from the positions
    // stored in target 1.
    mesh->SetActiveMorphTarget(1);
    EXPECT_FLOAT_EQ(mesh->GetVertices()[1].position.z, 3.0f);
    mesh->SetActiveMorphTarget(0);
    EXPECT_FLOAT_EQ(mesh->GetVertices()[1].position.z, 0.0f);

    // Each BeginStep and EndStep pair is undone as a whole: the first Undo takes back the added
    // target and leaves the base, the second takes back the group.
    UndoManager::Undo();
    ASSERT_EQ(mesh->GetMorphGroups()->GetCount(), 1);
    EXPECT_EQ(mesh->GetMorphGroups()->GetGroup(0)->GetTargetCount(), 1);
    UndoManager::Undo();
    EXPECT_EQ(mesh->GetMorphGroups()->GetCount(), 0);
    UndoManager::Redo();
    UndoManager::Redo();
    ASSERT_EQ(mesh->GetMorphGroups()->GetCount(), 1);
    // Looked up again after the redos rather than kept from before, since the undos had taken the
    // group out of the mesh.
    const KTMeshMorphGroup* group = mesh->GetMorphGroups()->GetGroup(0);
    ASSERT_EQ(group->GetTargetCount(), 2);
    EXPECT_FLOAT_EQ(group->GetTarget(1)->m_positions[0].position.z, 3.0f);
    // The modeler is detached before the last Release, so that the mesh is not destroyed while
    // pointing at memory that holds no modeler.
    mesh->SetModeler(nullptr);
    m_undo.RemoveAll();
    m_redo.RemoveAll();
    mesh->Release();
}
