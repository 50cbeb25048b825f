// Composite objects: the member list beside the child list, members leaving and joining with their
// placement, the record in its version and member lists that would close a loop.
#include <gtest/gtest.h>

#include "foundation/UndoManager.h"
#include "geometry/CCompositeObject.h"
#include "geometry/KTCompositeCloneObject.h"
#include "scene/CNamedObjectList.h"
#include "tests/geometry/MeshTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace scenetest;

namespace {

class CCompositeObjectTest : public UndoTest {};

TEST_F(CCompositeObjectTest, MembersJoinKeepingPlacementAndLeave) {
    Held<C3DObject> group;
    Held<CCompositeObject> composite;
    Held<CMeshObject> mesh;
    meshtest::MakeCube(*mesh);
    group->AddChild(mesh.get());
    // The group's offset makes the mesh's place in the world differ from its position within its
    // parent. The composite has no such offset, so a mesh that merely kept its old local position
    // would end up elsewhere and fail the check below.
    group->SetPosition(CVector(5, 0, 0));
    mesh->SetPosition(CVector(1, 2, 3));
    const CVector world = mesh->GetWorldOrigin();

    // The result is the new node in the member list, or null when the object is refused. Members
    // are held beside the children: the composite's child count stays 0 although the mesh now has
    // it as parent.
    const KTPosition node = composite->AddMember(mesh.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(mesh->GetParent(), composite.get());
    EXPECT_TRUE(composite->HasMember(mesh.get()));
    EXPECT_EQ(composite->GetChildCount(), 0);
    EXPECT_EQ(group->GetChildCount(), 0);
    EXPECT_NEAR((mesh->GetWorldOrigin() - world).Length(), 0, 1e-9);
    // Already a member; the composite itself and its ancestors cannot be members.
    EXPECT_EQ(composite->AddMember(mesh.get()), nullptr);
    // The composite goes under the group so that the group becomes its ancestor; taking the group
    // in as a member would then close a loop.
    group->AddChild(composite.get());
    EXPECT_EQ(composite->AddMember(composite.get()), nullptr);
    EXPECT_EQ(composite->AddMember(group.get()), nullptr);
    EXPECT_EQ(composite->GetMemberCount(), 1);

    // Another object's child is not a member to remove.
    Held<C3DObject> stranger;
    group->AddChild(stranger.get());
    EXPECT_FALSE(composite->RemoveMember(stranger.get()));
    // The flag is set by hand, so that finding it cleared afterwards is the work of RemoveMember.
    mesh->SetCompositeMember(true);
    EXPECT_TRUE(composite->RemoveMember(mesh.get()));
    EXPECT_EQ(mesh->GetParent(), nullptr);
    EXPECT_FALSE(mesh->IsCompositeMember());
    EXPECT_EQ(composite->GetMemberCount(), 0);
    EXPECT_FALSE(composite->RemoveMember(mesh.get()));
}

TEST_F(CCompositeObjectTest, UndoOfAnAddTakesTheMemberOutAndRedoPutsItBack) {
    Held<CCompositeObject> composite;
    Held<C3DObject> object;
    // One step holds the whole of the add: list entry and parent have to go and come back together
    // with a single undo and redo. The Held keeps the object alive while it is out of the
    // composite.
    Step([&] { composite->AddMember(object.get()); });
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(composite->GetMemberCount(), 0);
    EXPECT_EQ(object->GetParent(), nullptr);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_TRUE(composite->HasMember(object.get()));
    EXPECT_EQ(object->GetParent(), composite.get());
}

// The composite carries three things at once: its own cube of 12 triangles, one child and two
// members. Each must return in its own place, with children and members not mixed.
TEST_F(CCompositeObjectTest, RecordKeepsMembersAndGeometry) {
    Held<CCompositeObject> composite;
    meshtest::MakeCube(*composite);
    composite->SetMeshFlagBits(CMeshObject::kStoresGeometry);
    Held<CMeshObject> mesh;
    meshtest::MakeCube(*mesh);
    Held<C3DObject> object;
    Held<C3DObject> child;
    composite->AddChild(child.get());
    composite->AddMember(mesh.get());
    composite->AddMember(object.get());

    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(composite.get()); });
    // The class name has 16 characters, so the version is the word at byte 22.
    EXPECT_EQ(Word(bytes, 6 + std::string("CCompositeObject").size()), 1u); // its version
    CCompositeObject* loaded = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CCompositeObject>(); }), 0);
    ASSERT_NE(loaded, nullptr);
    Held<CCompositeObject> back(loaded);
    EXPECT_EQ(loaded->GetTriangleCount(), 12);
    EXPECT_EQ(loaded->GetChildCount(), 1);
    ASSERT_EQ(loaded->GetMemberCount(), 2);
    // The members are linked back on loading: each points to the loaded composite, not to the
    // source, and carries the member flag.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded->GetMemberAt(i)->GetParent(), loaded);
        EXPECT_TRUE(loaded->GetMemberAt(i)->IsCompositeMember());
    }
    // The mesh was added first and the plain object second, and the record keeps that order, so
    // index 0 is the mesh.
    EXPECT_EQ(loaded->GetMemberAt(0)->AsMesh()->GetTriangleCount(), 12);

    // A composite converted into a plain mesh is stored as the mesh record alone.
    composite->SetRuntimeClassWord(KT_RUNTIME_CLASS(CMeshObject));
    const Bytes plain = Store([&](KTArchive& ar) { ar.WriteObject(composite.get()); });
    CMeshObject* mesh2 = nullptr;
    ASSERT_EQ(Load(plain, [&](KTArchive& ar) { mesh2 = ar.ReadObjectOf<CMeshObject>(); }), 0);
    Held<CMeshObject> back2(mesh2);
    EXPECT_EQ(std::string(mesh2->GetRuntimeClass()->m_className), "CMeshObject");
    EXPECT_EQ(mesh2->GetTriangleCount(), 12);

    // Another version is refused.
    Bytes bad = bytes;
    // The copy is taken from the first record, since the one written after the conversion has no
    // composite version to change.
    PutWord(bad, 6 + std::string("CCompositeObject").size(), 2);
    EXPECT_EQ(LoadAndDelete(bad, [&](KTArchive& ar) { ar.ReadObjectOf<CCompositeObject>(); }),
              KTArchiveException::badSchema);
}

// The clone of a composite is a composite clone holding the source's member list; its record is its
// version and the clone's record, and another version is refused.
TEST_F(CCompositeObjectTest, CloneOfACompositeHoldsItsMembers) {
    Held<C3DObject> root;
    Held<CCompositeObject> composite;
    Held<CMeshObject> mesh;
    meshtest::MakeCube(*mesh);
    root->AddChild(composite.get());
    composite->AddMember(mesh.get());
    Held<C3DObject> made(KTCloneObject::MakeClone(composite.get(), nullptr));
    auto* clone = dynamic_cast<KTCompositeCloneObject*>(made.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetSource(false), composite.get());
    // The pointers are compared, not the contents: the clone refers to the source's own list and
    // does not copy it.
    EXPECT_EQ(clone->GetSourceMembers(), composite->GetMembers());
    // Unbinding drops the member list; a plain object as source holds none.
    Held<C3DObject> plain;
    ASSERT_TRUE(clone->SetSource(plain.get(), nullptr));
    EXPECT_EQ(clone->GetSourceMembers(), nullptr);
    ASSERT_TRUE(clone->SetSource(composite.get(), nullptr));
    EXPECT_EQ(clone->GetSourceMembers(), composite->GetMembers());

    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(clone); });
    // The class name has 22 characters, so the composite clone's version is at byte 28 and the
    // version of the inner clone record follows 4 bytes later, at 32.
    const size_t version = 6 + std::string("KTCompositeCloneObject").size();
    EXPECT_EQ(Word(bytes, version), 1u);
    EXPECT_EQ(Word(bytes, version + 4), KTCloneObject::kArchiveVersion);
    KTCompositeCloneObject* loaded = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<KTCompositeCloneObject>(); }), 0);
    ASSERT_NE(loaded, nullptr);
    Held<KTCompositeCloneObject> back(loaded);
    EXPECT_EQ(loaded->GetSourceKey(), clone->GetSourceKey());
    // The record keeps the key of the source, not the source itself. Loaded alone, the clone is
    // not bound to an object yet and so has no member list.
    EXPECT_EQ(loaded->GetSourceMembers(), nullptr);
    Bytes bad = bytes;
    PutWord(bad, version, 2);
    EXPECT_EQ(LoadAndDelete(bad, [&](KTArchive& ar) { ar.ReadObjectOf<KTCompositeCloneObject>(); }),
              KTArchiveException::badSchema);
}

TEST_F(CCompositeObjectTest, MemberListsClosingALoopAreRefused) {
    Held<C3DObject> root;
    Held<CCompositeObject> composite;
    Held<C3DObject> member;
    Held<C3DObject> other;
    root->AddChild(composite.get());
    root->AddChild(other.get());
    composite->AddMember(member.get());
    // Stores the tree with an extra entry at the member list's end, put there directly.
    auto storeWith = [&](C3DObject* extra) {
        // The list is changed directly because AddMember refuses the composite itself and its
        // ancestors. The suppressor keeps this out of the undo records, and the extra entry is
        // taken off again after storing, so each call starts from the same tree.
        KTUndoSuppressor suppress;
        composite->GetMembers()->AddTail(extra);
        Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(root.get()); });
        composite->GetMembers()->RemoveTail();
        return bytes;
    };
    // Answers the archive's cause, 0 for success, and releases what was loaded, since these checks
    // need nothing but the cause.
    auto load = [](const Bytes& bytes) {
        C3DObject* loaded = nullptr;
        const int cause = Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<C3DObject>(); });
        if (cause == 0 && loaded)
            loaded->Release();
        return cause;
    };
    EXPECT_EQ(load(storeWith(composite.get())), KTArchiveException::badIndex); // itself
    EXPECT_EQ(load(storeWith(root.get())), KTArchiveException::badIndex);      // its parent
    EXPECT_EQ(load(storeWith(other.get())), KTArchiveException::badIndex);     // another's child
    EXPECT_EQ(load(storeWith(member.get())), 0);                               // named twice: once
    // This is the source composite, back to its single member once the extra entries were removed.
    EXPECT_EQ(composite->GetMemberCount(), 1);
    // A member whose own children name the composite.
    {
        KTUndoSuppressor suppress;
        // The loop is now one level deeper: the composite has the member, and the member has the
        // composite as a child. Looking at the member alone would not show it; its children have
        // to be checked too.
        member->GetChildren()->AddTail(composite.get());
    }
    const Bytes nested = Store([&](KTArchive& ar) { ar.WriteObject(root.get()); });
    {
        // The entry is removed before anything is loaded, so the objects are released at the end
        // of the test without a loop among them.
        KTUndoSuppressor suppress;
        member->GetChildren()->RemoveTail();
    }
    EXPECT_EQ(load(nested), KTArchiveException::badIndex);
}

} // namespace
