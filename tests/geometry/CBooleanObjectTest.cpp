// The boolean object: its mesh from the first two members under each operation, the members it keeps,
// rebuilds on changes of the operation and of a member's placement, and its record.
#include <gtest/gtest.h>

#include <map>

#include "foundation/UndoManager.h"
#include "geometry/CBooleanObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "tests/geometry/MeshTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace scenetest;

namespace {

// Sums the signed volumes of the tetrahedra from the origin to each triangle: a · (b × c) / 6. The
// parts outside the body cancel when the surface is closed and its triangles wind one way, so the
// sum holds wherever the body lies. Inverted winding would give a negative number and fail the
// volume checks, so orientation is tested along with size.
double MeshVolume(const CMeshObject& m) {
    double v = 0;
    for (int i = 0; i < m.GetTriangleCount(); ++i) {
        const KTMeshTriangle& t = m.GetTriangle(i);
        const CSVector& a = m.GetVertices()[t.vertices[0]].position;
        const CSVector& b = m.GetVertices()[t.vertices[1]].position;
        const CSVector& c = m.GetVertices()[t.vertices[2]].position;
        // The products are widened to double before they are taken, because the tests compare with
        // a tolerance of 1e-6 and the positions are single precision.
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
              double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
             6;
    }
    return v;
}

// Directed edges without their opposite: 0 for a closed, consistently oriented surface.
int OpenEdges(const CMeshObject& m) {
    std::map<std::pair<int, int>, int> count;
    for (int i = 0; i < m.GetTriangleCount(); ++i)
        for (int k = 0; k < 3; ++k)
            ++count[{m.GetTriangle(i).vertices[k], m.GetTriangle(i).vertices[(k + 1) % 3]}];
    int open = 0;
    for (const auto& [e, n] : count) {
        // Looked up with find, not operator[], which would insert the missing opposite edge while
        // the map is being walked. A lone triangle gives 3: each of its edges has n = 1 and no
        // opposite.
        auto it = count.find({e.second, e.first});
        open += std::abs(n - (it == count.end() ? 0 : it->second));
    }
    return open;
}

class CBooleanObjectTest : public UndoTest {
protected:
    // Two unit cubes, the second moved half a unit along x.
    void SetUp() override {
        // The base class sets up first, since the positions and the child added below are changes
        // made under its undo setting.
        UndoTest::SetUp();
        meshtest::MakeCube(*first);
        meshtest::MakeCube(*second);
        second->SetPosition(CVector(0.5, 0, 0));
        // The boolean object gets a parent here, so that the test of removing the last member can
        // see it leave that parent.
        scene->AddChild(boolean.get());
    }
    Held<C3DObject> scene;
    Held<CBooleanObject> boolean;
    Held<CMeshObject> first;
    Held<CMeshObject> second;
};

TEST_F(CBooleanObjectTest, OperationsOfTwoBoxesOverlappingByHalf) {
    boolean->AddOperand(first.get());
    boolean->AddOperand(second.get());
    EXPECT_EQ(boolean->GetOperand(0), first.get());
    EXPECT_EQ(boolean->GetOperand(1), second.get());
    // Adding an operand moves the mesh itself under the boolean object while the move switch is
    // on, as it is by default here. The test with the switch off expects a copy instead.
    EXPECT_EQ(first->GetParent(), boolean.get());
    EXPECT_TRUE(second->IsCompositeMember());
    // The cubes have volume 1 and share a slab of 0.5. Operation 1 is the union, 1 + 1 - 0.5 =
    // 1.5; 0 is the common part, 0.5; 2 is the first less the second, 1 - 0.5; 3 is the second
    // less the first, also 0.5.
    for (const auto& [op, volume] :
         {std::pair{1, 1.5}, std::pair{0, 0.5}, std::pair{2, 0.5}, std::pair{3, 0.5}}) {
        boolean->SetOperation(op);
        // The mesh is read straight after the operation is set, with no call to rebuild it: a
        // change of the operation must be enough to bring the geometry up to date.
        EXPECT_NEAR(MeshVolume(*boolean), volume, 1e-6) << op;
        EXPECT_EQ(OpenEdges(*boolean), 0) << op;
        // The surfaces of both members, the first's first.
        EXPECT_EQ(boolean->GetSurfaceCount(), 2) << op;
        // Two listed surfaces would not prove that both are in use, so at least one triangle has
        // to refer to surface 1.
        bool fromSecond = false;
        for (int i = 0; i < boolean->GetTriangleCount(); ++i)
            fromSecond = fromSecond || boolean->GetTriangle(i).surface == 1;
        EXPECT_TRUE(fromSecond) << op;
    }
    // Operation 2 leaves the first box with a notch whose faces come from the second, turned inwards:
    // no face lies inside the first box's span beyond x = 0.5 but the notch's wall at x = 0.5.
    boolean->SetOperation(2);
    // Volume cannot tell operations 0, 2 and 3 apart, as each gives 0.5. The position does: what
    // is left of the first box ends at x = 0.5, while the common part and the rest of the second
    // box lie beyond it.
    for (int i = 0; i < boolean->GetTriangleCount(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(boolean->GetVertices()[boolean->GetTriangle(i).vertices[k]].position.x, 0.5f + 1e-6f);
}

TEST_F(CBooleanObjectTest, OneMemberAndAThirdReplacingTheSecond) {
    boolean->AddOperand(first.get());
    // With one member the other operand counts as empty. The union and the first less nothing keep
    // the cube's 6 × 2 = 12 triangles; the common part with nothing, and nothing less the first,
    // have none.
    for (const auto& [op, triangles] :
         {std::pair{1, 12}, std::pair{0, 0}, std::pair{2, 12}, std::pair{3, 0}}) {
        boolean->SetOperation(op);
        EXPECT_EQ(boolean->GetTriangleCount(), triangles) << op;
    }
    boolean->AddOperand(second.get());
    Held<CMeshObject> third;
    meshtest::MakeCube(*third);
    // Both places are taken, so the third mesh goes into index 1 and the member there is let go.
    // The count stays at 2, and the replaced mesh lives on without a parent through the test's own
    // reference.
    boolean->AddOperand(third.get());
    EXPECT_EQ(boolean->GetMemberCount(), 2);
    EXPECT_EQ(boolean->GetOperand(1), third.get());
    EXPECT_EQ(second->GetParent(), nullptr);
}

TEST_F(CBooleanObjectTest, RebuildsOnOperationAndPlacementButNotOnTheMoveSwitch) {
    boolean->AddOperand(first.get());
    boolean->AddOperand(second.get());
    boolean->SetOperation(0);
    EXPECT_NEAR(MeshVolume(*boolean), 0.5, 1e-6);
    // The switch governs how later operands are taken in, not the shape, so the volume has to be
    // the same before and after.
    boolean->SetMoveObjects(false);
    EXPECT_FALSE(boolean->GetMoveObjects());
    EXPECT_NEAR(MeshVolume(*boolean), 0.5, 1e-6);
    // At 0.75 the cubes share 1 - 0.75 = 0.25. The member is moved directly, without a call on the
    // boolean object, so the new volume shows that it follows its members' changes.
    second->SetPosition(CVector(0.75, 0, 0));
    EXPECT_NEAR(MeshVolume(*boolean), 0.25, 1e-6);
    // Only the change of operation is made as an undo step; the union is 2 - 0.25 = 1.75. Undo
    // then brings back operation 0 but leaves the member at 0.75, so the expected volume is 0.25
    // and not the earlier 0.5.
    Step([&] { boolean->SetOperation(1); });
    EXPECT_NEAR(MeshVolume(*boolean), 1.75, 1e-6);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(boolean->GetOperation(), 0);
    EXPECT_NEAR(MeshVolume(*boolean), 0.25, 1e-6);
}

TEST_F(CBooleanObjectTest, CopiesWithTheMoveSwitchOffAndRemovingTheLastMember) {
    boolean->SetMoveObjects(false);
    first->SetMeshFlagBits(CMeshObject::kOwnsGeometry); // copies carry its geometry
    // The picked mesh needs a parent of its own before it is added, otherwise there would be
    // nothing to show that it stayed in place.
    scene->AddChild(first.get());
    boolean->AddOperand(first.get());
    // A copy went in; the picked mesh stays where it was.
    EXPECT_EQ(first->GetParent(), scene.get());
    ASSERT_EQ(boolean->GetMemberCount(), 1);
    C3DObject* copy = boolean->GetMemberAt(0);
    EXPECT_NE(copy, first.get());
    EXPECT_EQ(boolean->GetTriangleCount(), 12);
    // Removal takes the member out of the boolean object, and the copy is still examined
    // afterwards. The extra reference keeps it alive until the Release at the end, which must
    // balance it.
    copy->AddRef();
    // The copy is in the member list, not the child list, yet RemoveChild accepts it and answers
    // 1.
    EXPECT_EQ(boolean->RemoveChild(copy, 0), 1);
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(boolean->GetParent(), nullptr); // the empty boolean object left its parent
    copy->Release();
}

TEST_F(CBooleanObjectTest, RecordKeepsTheSettingsAndListensAgain) {
    boolean->AddOperand(first.get());
    boolean->AddOperand(second.get());
    boolean->SetOperation(2);
    boolean->SetMoveObjects(false);
    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(boolean.get()); });
    CBooleanObject* loaded = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CBooleanObject>(); }), 0);
    ASSERT_NE(loaded, nullptr);
    // From here the Held looks after the loaded object, so a failing ASSERT further down does not
    // leave it behind.
    Held<CBooleanObject> back(loaded);
    EXPECT_EQ(loaded->GetOperation(), 2);
    EXPECT_FALSE(loaded->GetMoveObjects());
    EXPECT_EQ(loaded->GetFlags(), 0u);
    ASSERT_NE(loaded->GetOperand(1), nullptr);
    // The loaded object must have attached itself to its loaded members. Moving one to 0.75 leaves
    // 1 - 0.25 = 0.75 of the first box; a mesh that was not rebuilt would still give 0.5.
    loaded->GetOperand(1)->SetPosition(CVector(0.75, 0, 0));
    EXPECT_NEAR(MeshVolume(*loaded), 0.75, 1e-6);
    Bytes bad = bytes;
    // The version word follows the class name: 6 + 14 characters puts it at byte 20. Version 3 is
    // not accepted, and loading stops with the schema cause.
    PutWord(bad, 6 + std::string("CBooleanObject").size(), 3);
    EXPECT_EQ(LoadAndDelete(bad, [&](KTArchive& ar) { ar.ReadObjectOf<CBooleanObject>(); }),
              KTArchiveException::badSchema);
}

} // namespace

TEST_F(CBooleanObjectTest, RelinkingPointsItsSurfacesAtTheOperandsInOperationOrder) {
    boolean->AddOperand(first.get());
    boolean->AddOperand(second.get());
    ASSERT_EQ(boolean->GetSurfaceCount(), 2);
    // Operation 3 takes the operands the other way round, so surface 0 belongs to the second
    // member there and to the first under operation 1.
    for (int op : {1, 3}) {
        Step([&] { boolean->SetOperation(op); });
        // The links are cleared first, so that those found afterwards can only come from the
        // relinking call.
        for (int k = 0; k < 2; ++k)
            boolean->GetSurface(k)->SetLinkedSurface(nullptr);
        boolean->RelinkMaterialsToScene();
        CMeshObject* a = op == 3 ? second.get() : first.get();
        CMeshObject* b = op == 3 ? first.get() : second.get();
        EXPECT_EQ(boolean->GetSurface(0)->GetLinkedSurface(), a->GetSurface(0)) << op;
        EXPECT_EQ(boolean->GetSurface(1)->GetLinkedSurface(), b->GetSurface(0)) << op;
    }
}

// A converted object is a plain mesh record whose surfaces are the members' own, in operation order,
// while the object keeps its own surfaces. Members that no longer account for its surfaces leave its
// own in the record.
TEST_F(CBooleanObjectTest, ConvertedObjectStoresTheMembersSurfaces) {
    boolean->AddOperand(first.get());
    boolean->AddOperand(second.get());
    // The names travel with the record and tell, after loading, from which member each surface
    // came.
    first->GetSurface(0)->SetName("first surface");
    second->GetSurface(0)->SetName("second surface");
    for (int op : {1, 3}) {
        Step([&] { boolean->SetOperation(op); });
        boolean->ConvertToMesh(false);
        ASSERT_EQ(boolean->GetSurfaceCount(), 2);
        // The object's own surfaces are named differently from the members', so a record that held
        // the wrong set would show it.
        boolean->GetSurface(0)->SetName("own 0");
        boolean->GetSurface(1)->SetName("own 1");
        CSurfaceMaterial* own0 = boolean->GetSurface(0);
        const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(boolean.get()); });
        // Storing puts the members' surfaces in the record without replacing the object's own: the
        // same pointer is still at index 0 afterwards.
        EXPECT_EQ(boolean->GetSurface(0), own0);
        CMeshObject* loaded = nullptr;
        ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CMeshObject>(); }), 0);
        ASSERT_NE(loaded, nullptr);
        Held<CMeshObject> back(loaded);
        ASSERT_EQ(loaded->GetSurfaceCount(), 2);
        EXPECT_EQ(loaded->GetSurface(0)->GetName(), KTString(op == 3 ? "second surface" : "first surface"));
        EXPECT_EQ(loaded->GetSurface(1)->GetName(), KTString(op == 3 ? "first surface" : "second surface"));
        EXPECT_EQ(loaded->GetTriangleCount(), boolean->GetTriangleCount());
        // Clearing the class word takes back the conversion, so the next round starts with a
        // boolean object that can be given another operation.
        boolean->SetRuntimeClassWord(nullptr);
    }
    // Without its second member the object's own surfaces are written.
    boolean->ConvertToMesh(false);
    boolean->GetSurface(0)->SetName("own 0");
    // One member has one surface, while the object has two. The members no longer match its list,
    // so the record falls back on the object's own two surfaces, and index 0 carries the name set
    // just above.
    ASSERT_TRUE(boolean->RemoveMember(second.get()));
    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(boolean.get()); });
    CMeshObject* loaded = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CMeshObject>(); }), 0);
    Held<CMeshObject> back(loaded);
    ASSERT_EQ(loaded->GetSurfaceCount(), 2);
    EXPECT_EQ(loaded->GetSurface(0)->GetName(), KTString("own 0"));
}

using CBooleanObjectModes = UndoTest;

// An operand's animate mode belongs to the operand: AddOperand may change it on the way but has to
// restore it, while the boolean object keeps the mode of its root. Each case gives the two
// operands opposite modes, so one mode forced on both would fail for one of them.
TEST_F(CBooleanObjectModes, MembersLeaveAddOperandInTheAnimateModeTheyCameWith) {
    WithResources resources;
    struct Case {
        const char* what;
        // operandAnimating is the mode of the first operand; the second gets the opposite one.
        bool inScene, sceneAnimating, operandAnimating;
    } cases[] = {
        {"scene and operand out of animate mode", true, false, false},
        {"scene in animate mode", true, true, true},
        {"an animating operand in a scene out of it", true, false, true},
        {"an animating operand outside a scene", false, false, true},
        {"a still operand outside a scene", false, false, false},
    };
    for (const Case& c : cases) {
        Held<CSceneObject> scene;
        Held<C3DObject> plainRoot;
        Held<CBooleanObject> boolean;
        Held<CMeshObject> first, second;
        meshtest::MakeCube(*first);
        meshtest::MakeCube(*second);
        // Outside a scene the objects still have a common parent, a plain object, so those cases
        // differ from the others in the kind of root and not in the tree's shape.
        C3DObject* root = c.inScene ? static_cast<C3DObject*>(scene.get()) : plainRoot.get();
        root->AddChild(boolean.get());
        root->AddChild(first.get());
        root->AddChild(second.get());
        if (c.sceneAnimating)
            root->SetAnimateMode();
        else
            root->ClearAnimateMode();
        // The second operand in the other mode, set as it is taken in.
        if (c.operandAnimating)
            first->SetAnimateMode();
        boolean->AddOperand(first.get());
        if (c.operandAnimating)
            second->ClearAnimateMode();
        else
            second->SetAnimateMode();
        boolean->AddOperand(second.get());
        EXPECT_EQ(first->IsAnimateMode(), c.operandAnimating) << c.what;
        EXPECT_EQ(second->IsAnimateMode(), !c.operandAnimating) << c.what;
        // Taking in operands of either mode must not change the boolean object's own mode.
        EXPECT_EQ(boolean->IsAnimateMode(), c.sceneAnimating) << c.what;
        EXPECT_EQ(boolean->GetMemberCount(), 2) << c.what;
    }
}
