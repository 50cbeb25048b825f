// Surfaces of an object and the materials bound to them: binding inside and outside a scene, sharing,
// animate-mode copies, changing a shared material, relinking by identity and the questions about use.
#include "scene/C3DObject.h"

#include <gtest/gtest.h>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CFinishKeyFrame.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"

using namespace scenetest;

namespace {

// An object with surfaces that is not in animate mode.
int SceneMaterialCount(const CSceneObject& scene) {
    return scene.GetMaterialList()->GetList().GetCount();
}

// The cast only drops const to suit Find's parameter; the lookup changes neither the list nor the
// material.
bool InSceneList(const CSceneObject& scene, const CMaterial* material) {
    const CNamedObjectList& list = scene.GetMaterialList()->GetList();
    return list.Find(const_cast<CMaterial*>(material)) != nullptr;
}

// Puts two objects in one scene and keeps red and blue outside it, as a gallery would. The diffuse
// values 0.25 and 0.75 act as markers: where a test expects a copy, the pointer differs, so the
// finish shows which source it came from.
class SurfacesTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        scene->AddChild(first.get());
        scene->AddChild(second.get());
    }

    Held<CSceneObject> scene;
    Held<C3DObject> first{NewObject("first")};
    Held<C3DObject> second{NewObject("second")};
    Held<CMaterial> red{NewMaterial("red", 0.25f)};
    Held<CMaterial> blue{NewMaterial("blue", 0.75f)};
};

// The object is never added to the scene, so there is no material list to copy into. The surface
// takes the caller's pointer and adds one reference, which the count before and after shows.
TEST_F(SurfacesTest, OutsideASceneTheGivenMaterialIsBoundAndNothingIsCopied) {
    Held<C3DObject> loose{NewObject("loose")};
    const int refs = red->GetRefCount();
    EXPECT_EQ(loose->AddSurface("s", red.get()), 0);
    // AddSurface returns the index of the new surface, here 1 after 0. A null material is accepted
    // and leaves the surface unbound until a later assignment.
    EXPECT_EQ(loose->AddSurface("t", nullptr), 1);
    EXPECT_EQ(loose->GetSurfaceMaterial(0), red.get());
    EXPECT_EQ(red->GetRefCount(), refs + 1);
    // The return value is 1 when the assignment was made and 0 when it was refused.
    EXPECT_EQ(loose->SetSurfaceMaterial(1, blue.get(), false, true), 1);
    EXPECT_EQ(loose->GetSurfaceMaterial(1), blue.get());

    // Bad indexes and null materials change nothing.
    EXPECT_EQ(loose->SetSurfaceMaterial(2, blue.get(), false, true), 0);
    // With two surfaces the valid indexes are 0 and 1, so 2 and -1 test both sides of the range.
    // The null material below uses a valid index, so only the material can be the reason for
    // refusal.
    EXPECT_EQ(loose->SetSurfaceMaterial(-1, blue.get(), false, true), 0);
    EXPECT_EQ(loose->SetSurfaceMaterial(0, nullptr, false, true), 0);
    EXPECT_EQ(loose->GetSurfaceMaterial(0), red.get());
    EXPECT_EQ(loose->GetSurfaceMaterial(5), nullptr);
    EXPECT_EQ(loose->GetSurface(-1), nullptr);
}

TEST_F(SurfacesTest, OneGalleryMaterialOnTwoObjectsIsOneSharedSceneCopy) {
    first->AddSurface("s", nullptr);
    second->AddSurface("s", nullptr);
    ASSERT_EQ(first->SetSurfaceMaterial(0, red.get(), false, false), 1);
    // The first call put a copy with red's identity into the scene. This call passes red again,
    // and the scene's material of that identity is bound instead of a second copy, so the count
    // stays at 1.
    ASSERT_EQ(second->SetSurfaceMaterial(0, red.get(), false, false), 1);

    CMaterial* shared = first->GetSurfaceMaterial(0);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared, red.get()) << "the gallery's own material must not enter the scene";
    EXPECT_EQ(second->GetSurfaceMaterial(0), shared);
    EXPECT_TRUE(shared->id == red->id);
    EXPECT_EQ(SceneMaterialCount(*scene), 1);
    EXPECT_TRUE(InSceneList(*scene, shared));
    EXPECT_FALSE(shared->IsAnimateMode());
    EXPECT_FLOAT_EQ(shared->finish.diffuse, 0.25f);
}

// Unlike the assignment above with a false last argument, AddSurface gives the scene's copy an
// identity of its own. The copy and the gallery material can therefore no longer be matched by id.
TEST_F(SurfacesTest, AddingASurfaceTakesTheMaterialIntoTheSceneUnderANewIdentity) {
    const int index = first->AddSurface("s", red.get());
    CMaterial* bound = first->GetSurfaceMaterial(index);
    ASSERT_NE(bound, nullptr);
    EXPECT_NE(bound, red.get());
    EXPECT_FALSE(bound->id == red->id);
    EXPECT_TRUE(InSceneList(*scene, bound));
    EXPECT_EQ(SceneMaterialCount(*scene), 1);
    // A surface keeps its material's identity beside the binding. The two must agree, because
    // relinking finds the material by the stored identity.
    EXPECT_TRUE(first->GetSurface(index)->materialId == bound->id);
}

TEST_F(SurfacesTest, AMaterialAlreadyInUseInTheSceneIsBoundRatherThanCopied) {
    first->AddSurface("s", red.get());
    CMaterial* inScene = first->GetSurfaceMaterial(0);
    second->AddSurface("s", nullptr);
    second->AddSurface("t", blue.get());

    // The scene's material itself, and a stranger that carries its identity, both bind the scene's.
    Held<CMaterial> twin{static_cast<CMaterial*>(inScene->Clone())};
    // The twin is a separate object, but cloning kept the identity of the scene's material. The
    // match is made by identity, so the twin itself stays out of the scene. Surface 1 held the
    // only use of blue's copy until now.
    ASSERT_EQ(second->SetSurfaceMaterial(1, twin.get(), false, true), 1);
    EXPECT_EQ(second->GetSurfaceMaterial(1), inScene);
    EXPECT_EQ(second->SetSurfaceMaterial(0, inScene, false, true), 1);
    EXPECT_EQ(second->GetSurfaceMaterial(0), inScene);
    // Blue is used nowhere now and is gone from the list.
    EXPECT_EQ(SceneMaterialCount(*scene), 1);
}

TEST_F(SurfacesTest, InAnimateModeASurfaceGetsItsOwnCopyKeyedAtTheCurrentTime) {
    first->AddSurface("s", red.get());
    CMaterial* old = first->GetSurfaceMaterial(0);
    second->AddSurface("s", nullptr);
    // Both surfaces share one material before the animated change, so a change written into it
    // would show on the second object too.
    second->SetSurfaceMaterial(0, old, false, true);
    ASSERT_EQ(second->GetSurfaceMaterial(0), old);

    // The time is set before the assignment because the new key lands at the scene's current time.
    scene->SetTime(2.0);
    first->SetAnimateMode();
    ASSERT_EQ(first->SetSurfaceMaterial(0, blue.get(), false, true), 1);

    CMaterial* copy = first->GetSurfaceMaterial(0);
    ASSERT_NE(copy, old);
    ASSERT_NE(copy, blue.get());
    EXPECT_FALSE(copy->id == old->id);
    EXPECT_FALSE(copy->id == blue->id);
    EXPECT_TRUE(copy->IsAnimateMode());
    EXPECT_TRUE(InSceneList(*scene, copy));
    // The copy now runs from red's 0.25 at time 0 to blue's 0.75 at time 2. The unchecked cast
    // relies on a material's key list holding finish keys.
    auto* key = static_cast<CFinishKeyFrame*>(copy->GetKeys()->KeyAtTime(2.0f));
    ASSERT_NE(key, nullptr);
    EXPECT_FLOAT_EQ(key->finish.diffuse, 0.75f);
    // The key at 0 keeps the old finish; the old material stays with the other surface.
    auto* start = static_cast<CFinishKeyFrame*>(copy->GetKeys()->KeyAtTime(0.0f));
    ASSERT_NE(start, nullptr);
    EXPECT_FLOAT_EQ(start->finish.diffuse, 0.25f);
    EXPECT_EQ(second->GetSurfaceMaterial(0), old);
    EXPECT_TRUE(InSceneList(*scene, old));
}

TEST_F(SurfacesTest, CopyIntoChangesTheMaterialSharedByEverySurface) {
    first->AddSurface("s", red.get());
    CMaterial* shared = first->GetSurfaceMaterial(0);
    second->AddSurface("s", nullptr);
    second->SetSurfaceMaterial(0, shared, false, true);

    // A true third argument writes blue into the material already bound instead of binding another
    // one. The pointer stays the same while the diffuse goes from 0.25 to 0.75, so the second
    // object changes without being touched.
    ASSERT_EQ(first->SetSurfaceMaterial(0, blue.get(), true, true), 1);
    EXPECT_EQ(first->GetSurfaceMaterial(0), shared);
    EXPECT_EQ(second->GetSurfaceMaterial(0), shared);
    EXPECT_FLOAT_EQ(shared->finish.diffuse, 0.75f);
    // The assignment took blue's identity; every binding of the scene follows it.
    EXPECT_TRUE(shared->id == blue->id);
    // Each surface stores the identity separately, so a material that changes its id must have
    // every surface using it updated. A surface left with the old id could not be relinked later.
    EXPECT_TRUE(first->GetSurface(0)->materialId == blue->id);
    EXPECT_TRUE(second->GetSurface(0)->materialId == blue->id);
}

TEST_F(SurfacesTest, CopyIntoInAnimateModeKeysTheSharedMaterial) {
    first->AddSurface("s", red.get());
    CMaterial* shared = first->GetSurfaceMaterial(0);
    // Taken by value before the assignment, since a reference would follow any change to the
    // material's id and the later comparison would prove nothing.
    const CUniqueID id = shared->id;
    scene->SetTime(3.0);
    shared->SetAnimateMode();
    first->SetAnimateMode();
    // In animate mode the same call adds a key at time 3 and leaves the identity alone, whereas
    // outside it the material takes over blue's id.
    ASSERT_EQ(first->SetSurfaceMaterial(0, blue.get(), true, true), 1);
    EXPECT_EQ(first->GetSurfaceMaterial(0), shared);
    EXPECT_TRUE(shared->id == id);
    auto* key = static_cast<CFinishKeyFrame*>(shared->GetKeys()->KeyAtTime(3.0f));
    ASSERT_NE(key, nullptr);
    EXPECT_FLOAT_EQ(key->finish.diffuse, 0.75f);
}

TEST_F(SurfacesTest, MaterialsNoSurfaceUsesAreDroppedFromTheScene) {
    first->AddSurface("s", red.get());
    // The id is copied rather than the pointer kept, because the next assignment removes the last
    // use of this material and drops it from the scene.
    const CUniqueID old = first->GetSurfaceMaterial(0)->id;
    first->SetSurfaceMaterial(0, blue.get(), false, true);
    EXPECT_EQ(scene->FindMaterialById(old, false), nullptr);
    EXPECT_EQ(SceneMaterialCount(*scene), 1);

    // A material only the list holds goes; one a surface holds stays.
    scene->AddMaterial(NewMaterial("spare", 0.1f));
    // Adding to the list binds nothing, so the count is 2, one used and one spare, until the
    // explicit purge removes the spare.
    EXPECT_EQ(SceneMaterialCount(*scene), 2);
    scene->PurgeUnusedMaterials();
    EXPECT_EQ(SceneMaterialCount(*scene), 1);
    EXPECT_TRUE(InSceneList(*scene, first->GetSurfaceMaterial(0)));
}

TEST_F(SurfacesTest, QuestionsAboutMaterialUse) {
    first->AddSurface("a", red.get());
    Held<C3DObject> child{NewObject("child")};
    first->AddChild(child.get());
    child->AddSurface("b", blue.get());
    CMaterial* redCopy = first->GetSurfaceMaterial(0);
    CMaterial* blueCopy = child->GetSurfaceMaterial(0);

    EXPECT_EQ(first->FindSurfaceByMaterial(redCopy), 0);
    // The search covers the object's own surfaces only, so the child's material gives -1. Null
    // also gives -1.
    EXPECT_EQ(first->FindSurfaceByMaterial(blueCopy), -1);
    EXPECT_EQ(first->FindSurfaceByMaterial(nullptr), -1);
    EXPECT_FALSE(first->SurfacesUseMaterial(blueCopy, false));
    // The second argument extends the question to the children, which is where blue's copy is
    // bound.
    EXPECT_TRUE(first->SurfacesUseMaterial(blueCopy, true));
    // This question is about the material object itself: the gallery's red is bound nowhere, only
    // the scene's copy of it is. The count below compares descriptions, so there the same red
    // scores 1 despite its different identity.
    EXPECT_FALSE(first->SurfacesUseMaterial(red.get(), true));
    EXPECT_FALSE(first->AnySurfaceUsesImage(true));

    // Uses are counted by description over the subtree.
    EXPECT_EQ(scene->CountMaterialUses(redCopy), 1);
    EXPECT_EQ(scene->CountMaterialUses(red.get()), 1);
    EXPECT_EQ(second->CountMaterialUses(redCopy), 0);
    C3DSurfaceCounter counter;
    scene->CountSurfaces(counter, true);
    EXPECT_EQ(counter.total, 3); // the scene's own surface, a and b

    // The default material counts as used even where no surface has it.
    Held<CMaterial> fallback{NewMaterial("fallback", 0.5f)};
    SetDefaultMaterial(fallback.get());
    EXPECT_EQ(second->CountMaterialUses(fallback.get()), 1);
    // Clearing the default brings the count back from 1 to 0, and it also keeps the default from
    // outlasting this test's material.
    SetDefaultMaterial(nullptr);
    EXPECT_EQ(second->CountMaterialUses(fallback.get()), 0);
}

TEST_F(SurfacesTest, RelinkingBindsTheScenesMaterialOfTheStoredIdentity) {
    first->AddSurface("a", red.get());
    CMaterial* inScene = first->GetSurfaceMaterial(0);

    // A pasted object whose surfaces only know identities: one the scene has, one it has not.
    Held<C3DObject> pasted{NewObject("pasted")};
    pasted->AddSurface("known", nullptr);
    pasted->AddSurface("stranger", blue.get());
    // Only the identity is written, so the surface names the scene's material while still having
    // none bound. Relinking has to resolve it.
    pasted->GetSurface(0)->materialId = inScene->id;
    scene->SetAnimateMode();
    // The object must be in the scene before relinking, since the scene's material list is what
    // the identities are looked up in.
    scene->AddChild(pasted.get());
    pasted->RelinkMaterialsToScene();

    EXPECT_EQ(pasted->GetSurfaceMaterial(0), inScene);
    CMaterial* stranger = pasted->GetSurfaceMaterial(1);
    ASSERT_NE(stranger, nullptr);
    // Blue was bound directly while the object was loose. Relinking replaces it with a material of
    // the scene's own, so the gallery object stays outside.
    EXPECT_NE(stranger, blue.get());
    EXPECT_TRUE(InSceneList(*scene, stranger));
    EXPECT_TRUE(pasted->IsAnimateMode()) << "the scene's animate mode comes back";
}

TEST_F(SurfacesTest, RelinkingByIdentityFromAList) {
    first->AddSurface("a", nullptr);
    first->GetSurface(0)->materialId = blue->id;
    Held<C3DObject> child{NewObject("child")};
    first->AddChild(child.get());
    child->AddSurface("b", nullptr);
    child->GetSurface(0)->materialId = red->id;
    CMaterialList list(10);
    list.GetList().AddTail(blue.get());

    first->RelinkMaterialsById(&list, false);
    CMaterial* bound = first->GetSurfaceMaterial(0);
    ASSERT_NE(bound, nullptr);
    // Compared by identity, not by pointer, so the check holds whether the list's own object or a
    // copy is bound.
    EXPECT_TRUE(bound->id == blue->id);
    EXPECT_EQ(child->GetSurfaceMaterial(0), nullptr) << "red is not in the list";
    // Empties the local list before it is destroyed; the fixture still holds blue.
    list.GetList().RemoveAllAndFree(false);
}

TEST_F(SurfacesTest, MergingTakesNewMaterialsAndRebindsDuplicatesOfKnownOnes) {
    first->AddSurface("a", red.get());
    CMaterial* inScene = first->GetSurfaceMaterial(0);
    // Bound outside the scene's rules, as an importer leaves them.
    Held<C3DObject> imported{NewObject("imported")};
    // The object is still loose here, so blue is bound without a copy. The twin goes straight onto
    // its surface below, which skips the identity match that SetSurfaceMaterial would make in a
    // scene.
    imported->AddSurface("x", blue.get());
    imported->AddSurface("y", nullptr);
    Held<CMaterial> twin{static_cast<CMaterial*>(inScene->Clone())};
    imported->GetSurface(1)->SetMaterial(twin.get());
    scene->AddChild(imported.get());

    imported->MergeMaterialsIntoScene();
    // Merging takes blue itself into the scene's list, where AddSurface would have made a copy.
    // The twin's identity is already known there, so its surface is rebound to the scene's
    // material.
    EXPECT_EQ(imported->GetSurfaceMaterial(0), blue.get());
    EXPECT_TRUE(InSceneList(*scene, blue.get()));
    EXPECT_EQ(imported->GetSurfaceMaterial(1), inScene);
}

TEST_F(SurfacesTest, CopyingSurfaceMaterialsBindsTheOthersMaterialsDirectly) {
    Held<C3DObject> loose{NewObject("loose")};
    loose->AddSurface("a", nullptr);
    loose->AddSurface("b", nullptr);
    Held<C3DObject> source{NewObject("source")};
    source->AddSurface("a", red.get());
    // The source has one surface and the target two: the first receives red, and the second, with
    // no counterpart, stays unbound.
    loose->CopySurfaceMaterials(*source);
    EXPECT_EQ(loose->GetSurfaceMaterial(0), red.get());
    EXPECT_EQ(loose->GetSurfaceMaterial(1), nullptr);
}

TEST_F(SurfacesTest, ApplyingToAllSurfaces) {
    first->AddSurface("a", nullptr);
    first->AddSurface("b", nullptr);
    EXPECT_EQ(first->ApplyMaterialToAll(red.get(), false), 1);
    ASSERT_NE(first->GetSurfaceMaterial(0), nullptr);
    // The finish is compared instead of the pointer because inside a scene the surfaces hold the
    // scene's material, not red itself.
    EXPECT_FLOAT_EQ(first->GetSurfaceMaterial(0)->finish.diffuse, 0.25f);
    EXPECT_FLOAT_EQ(first->GetSurfaceMaterial(1)->finish.diffuse, 0.25f);
}

// A gallery material dropped on an object: the named surface, else surface 0, each drop one undo step
// named by its string; undoing a drop gives the surface back its previous material.
TEST_F(SurfacesTest, ADroppedMaterialGoesToItsSurfaceInOneUndoStep) {
    WithResources resources;
    for (const char* name : {"a", "b", "c"})
        first->AddSurface(name, blue.get());
    // Pointers are kept so that undo can be checked to bring back the very same material objects,
    // not just equal finishes.
    CMaterial* before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = first->GetSurfaceMaterial(i);

    EXPECT_EQ(first->ApplyDroppedMaterial(red.get(), 2), 1);
    ASSERT_NE(first->GetSurfaceMaterial(2), nullptr);
    EXPECT_FLOAT_EQ(first->GetSurfaceMaterial(2)->finish.diffuse, 0.25f);
    EXPECT_EQ(first->GetSurfaceMaterial(0), before[0]);
    EXPECT_EQ(first->GetSurfaceMaterial(1), before[1]);
    ASSERT_NE(GetUndoStepDescription(&m_undo), nullptr);
    EXPECT_STREQ(GetUndoStepDescription(&m_undo)->GetString(), "Apply Material");

    // Without a surface the drop goes to surface 0.
    Held<CMaterial> green{NewMaterial("green", 0.5f)};
    // An index of -1 stands for no particular surface. Green's 0.5 differs from both red's 0.25
    // and blue's 0.75, so each surface shows which drop reached it.
    EXPECT_EQ(first->ApplyDroppedMaterial(green.get(), -1), 1);
    EXPECT_FLOAT_EQ(first->GetSurfaceMaterial(0)->finish.diffuse, 0.5f);
    EXPECT_FLOAT_EQ(first->GetSurfaceMaterial(2)->finish.diffuse, 0.25f);

    // Each drop is one step: the first undo takes back only the second drop.
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(first->GetSurfaceMaterial(0), before[0]);
    EXPECT_FLOAT_EQ(first->GetSurfaceMaterial(2)->finish.diffuse, 0.25f);
    // The second undo takes back the first drop, so surface 2 goes from red's 0.25 to blue's 0.75.
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(first->GetSurfaceMaterial(2), before[2]);
    EXPECT_FLOAT_EQ(first->GetSurfaceMaterial(2)->finish.diffuse, 0.75f);

    // A surface the object does not have changes nothing.
    EXPECT_EQ(first->ApplyDroppedMaterial(red.get(), 3), 0);
    EXPECT_EQ(first->GetSurfaceMaterial(0), before[0]);
}

} // namespace
