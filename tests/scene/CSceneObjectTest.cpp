// The scene root: what a new scene holds, copies that share nothing but their materials, the overrides
// that reach objects outside the tree, colours and environment with undo, materials, clone sources and
// the naming rules.
#include "scene/CSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "foundation/KTUndoMapStringToUndoObject.h"
#include "materials/CEnvironment.h"
#include "materials/CEnvironmentList.h"
#include "materials/CMaterial.h"
#include "materials/CMaterialCategoryList.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"

using namespace scenetest;

namespace {

// The load result is not checked, so an unknown id may go unnoticed here. Tests that need real
// words check for an empty string themselves before they build on it.
KTString Text(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// Gives back a bare pointer, which the caller puts in a Held or hands to a tree or list. Name and
// description start out equal, and the object leaves here out of animate mode, so a test that
// wants keys has to switch the mode on itself.
C3DObject* NewObject(const char* name) {
    auto* object = new C3DObject;
    object->EnableUndo();
    object->SetName(name);
    object->SetDescription(name);
    object->ClearAnimateMode();
    return object;
}

// The diffuse value lets a test build two materials of one name that still differ in content, as
// the "red" pair of 0.5 and 0.9 does in the unique-name test.
CMaterial* NewMaterial(const char* name, float diffuse = 0.5f) {
    auto* material = new CMaterial;
    material->EnableUndo();
    material->SetDescription(name);
    material->SetName(name);
    material->ClearAnimateMode();
    // Starts from the material's own finish and changes one field, so the other finish values keep
    // their defaults.
    CFinish finish = material->finish;
    finish.diffuse = diffuse;
    material->SetFinishAtTime(finish, nullptr);
    material->SetTime(0.0);
    return material;
}

// An environment with a key at time 0 and, when asked, a second key later on.
CEnvironment* NewEnvironment(const char* name, double secondKey = 0.0) {
    auto* environment = new CEnvironment;
    environment->EnableUndo();
    environment->SetDescription(name);
    environment->SetName(name);
    // The second key is made by setting a colour map in animate mode at the later time. Mode and
    // time are then put back, so the environment is handed over at time 0 with animate mode off,
    // like one built without a second key. A secondKey of 0 or less skips all this.
    if (secondKey > 0.0) {
        environment->SetAnimateMode();
        environment->SetTime(secondKey);
        // The map is left as constructed, because the tests count keys and compare their times but
        // never look at the colours.
        CColorMap map;
        environment->SetColorMapAtTime(&map, nullptr);
        environment->ClearAnimateMode();
        environment->SetTime(0.0);
    }
    return environment;
}

// The arguments follow the order of the five-value CColor constructor, so a test can repeat the
// same numbers. A colour built from three values is expected to have 0 for both extra and
// transparency. EXPECT_FLOAT_EQ allows only a few units of float rounding.
void ExpectColor(const CColor& c, float r, float g, float b, float extra, float transparency) {
    EXPECT_FLOAT_EQ(c.m_red, r);
    EXPECT_FLOAT_EQ(c.m_green, g);
    EXPECT_FLOAT_EQ(c.m_blue, b);
    EXPECT_FLOAT_EQ(c.m_extra, extra);
    EXPECT_FLOAT_EQ(c.m_transparency, transparency);
}

// Keeps the codes in order of arrival, so a test can check both which notices came and how many.
// The tests declare it after the scene, so it is destroyed first, and they must remove it from the
// scene before they end or the scene would be left with a dangling listener.
class Recorder : public KTChangeListener {
public:
    void OnChange(KTChangeObject*, int code, void*) override { codes.push_back(code); }
    std::vector<int> codes;
};

// Puts an environment of the default environment's name into the program's library for one test.
class LibraryEnvironment {
public:
    // Must be constructed before the scenes under test, since a scene takes its copy while it is
    // being constructed. The second key at 4.0 gives the copy something to prove: two keys and an
    // end time that can be scaled.
    LibraryEnvironment() {
        category = new CEnvironmentList(10);
        category->EnableUndo();
        category->SetDescription("test");
        item = NewEnvironment(Text(CSceneObject::kDefaultEnvironmentNameId).GetString(), 4.0);
        category->GetList().AddTail(item);
        GetEnvironmentLibrary().AddTail(category);
    }
    // Looks the category up by pointer, so other categories stay where they are. Without this
    // removal the library would still offer a default environment to later tests, and the
    // new-scene test expects none.
    ~LibraryEnvironment() {
        CEnvironmentCategoryList& library = GetEnvironmentLibrary();
        library.RemoveAt(library.Find(category));
    }
    CEnvironmentList* category;
    CEnvironment* item;
};

// The resources are a fixture member, so they exist before a test body starts and outlive it. That
// covers the string lookups in the tests as well as those made while a scene is constructed.
class SceneTest : public UndoTest {
protected:
    WithResources resources;
    // Counts the step markers on the undo stack rather than its records, since one step can hold
    // many records. GetNextRecord moves pos forward, which is why the loop header has no
    // increment.
    int UndoSteps() const {
        int steps = 0;
        for (KTPosition pos = m_undo.GetHeadPosition(); pos;)
            steps += m_undo.GetNextRecord(pos)->IsStepMarker() ? 1 : 0;
        return steps;
    }
};

// --- A new scene

TEST_F(SceneTest, ANewSceneHoldsTheDefaultContents) {
    Held<CSceneObject> scene;
    EXPECT_EQ(std::string(scene->GetName().GetString()), Text(21520).GetString());
    EXPECT_EQ(std::string(scene->GetDescription().GetString()), Text(21520).GetString());
    // Guards the two comparisons above: if the string were missing, both sides could be empty and
    // would still match.
    EXPECT_STRNE(Text(21520).GetString(), "");
    EXPECT_EQ(scene->GetCameraList()->GetCount(), 0);
    EXPECT_EQ(scene->GetLightList()->GetCount(), 0);
    EXPECT_EQ(scene->GetViewCameraList()->GetCount(), 0);
    EXPECT_EQ(scene->GetMaterialList()->GetList().GetCount(), 0);
    EXPECT_EQ(scene->GetCloneSources()->GetCount(), 0);
    EXPECT_EQ(scene->GetChildCount(), 0);
    EXPECT_EQ(scene->GetLightLimit(), 16);
    EXPECT_EQ(scene->GetMaximumTraceDepth(), 10);
    EXPECT_DOUBLE_EQ(scene->GetTraceThreshold(), 1.0 / 255.0);
    EXPECT_DOUBLE_EQ(scene->GetRefractionIndex(), 1.0);
    EXPECT_EQ(scene->GetMinimumTreeSize(), 0);
    // Compares the whole flag word, so a new scene has this bit and no other. Tests that watch for
    // the bit being set must therefore clear it first.
    EXPECT_EQ(scene->GetSceneFlags(), CSceneObject::kBackgroundChanged);
    EXPECT_TRUE(scene->GetObjectFlags() & C3DObject::kSceneRoot);
    EXPECT_EQ(scene->GetActiveModeler(), nullptr);
    EXPECT_FALSE(scene->IsAnimateMode());
    EXPECT_FALSE(scene->IsMarked());
    ExpectColor(scene->GetBackgroundColor(), 0.5f, 0.5f, 0.5f, 0.0f, 1.0f);
    ExpectColor(scene->GetAmbientColor(), 0.2f, 0.2f, 0.2f, 0.0f, 0.0f);

    ASSERT_EQ(scene->GetSurfaceCount(), 1);
    EXPECT_EQ(std::string(scene->GetSurface(0)->GetDescription().GetString()), Text(21240).GetString());
    EXPECT_EQ(scene->GetSurfaceMaterial(0), nullptr);
    EXPECT_EQ(scene->GetDefaultNameId(), 21520u);
    // The root is not inside a scene, so it answers null, while an object below it answers with
    // the root, as the copy test checks for a leaf.
    EXPECT_EQ(scene->GetScene(), nullptr) << "the scene asked about itself";
    EXPECT_EQ(scene->GetEnvironment(), nullptr) << "the library holds no default environment";
}

// The gallery item's identity and reference count are read before any scene exists. Comparing
// against them afterwards shows that the scene took a true copy and kept no reference to the
// original.
TEST_F(SceneTest, ANewSceneTakesACopyOfTheGallerysDefaultEnvironment) {
    LibraryEnvironment library;
    const CUniqueID galleryId = library.item->id;
    const int galleryRefs = library.item->GetRefCount();
    {
        // The inner block ends the life of both scenes before the last reference count check, so a
        // reference dropped once too often on destruction would show up there.
        Held<CSceneObject> scene;
        CEnvironment* environment = scene->GetEnvironment();
        ASSERT_NE(environment, nullptr);
        EXPECT_NE(environment, library.item);
        EXPECT_TRUE(library.item->id == galleryId) << "the gallery's identity is left alone";
        EXPECT_FALSE(environment->id == galleryId);
        EXPECT_EQ(library.item->GetRefCount(), galleryRefs);
        // One key at time 0 and one at 4 in the gallery item, so the copy must bring its keys
        // along and not only its name.
        EXPECT_EQ(environment->GetKeys().GetKeyCount(), 2);

        // Changing the scene's environment leaves the gallery's as it was.
        const double end = library.item->GetAnimationEndTime();
        // If the copy shared its key storage with the gallery item, this scaling would also move
        // the gallery's end time, which was saved one line earlier.
        environment->ScaleKeyTimes(2.0);
        EXPECT_GT(environment->GetAnimationEndTime(), end);
        EXPECT_DOUBLE_EQ(library.item->GetAnimationEndTime(), end);

        // A second scene gets a copy of its own.
        Held<CSceneObject> other;
        // Checked while the first scene is still alive, so the two pointers can differ only if
        // each scene made its own copy.
        ASSERT_NE(other->GetEnvironment(), nullptr);
        EXPECT_NE(other->GetEnvironment(), environment);
    }
    EXPECT_EQ(library.item->GetRefCount(), galleryRefs);
}

// --- Copies

TEST_F(SceneTest, ACopiedSceneSharesOnlyItsMaterialsWithItsSource) {
    // The library entry gives the source an environment. Without it both scenes would have none,
    // and the checks further down that the environments are separate could not run.
    LibraryEnvironment library;
    Held<CSceneObject> source;
    Held<C3DObject> group{NewObject("group")};
    Held<C3DObject> leaf{NewObject("leaf")};
    source->AddChild(group.get());
    group->AddChild(leaf.get());
    Held<CMaterial> gallery{NewMaterial("paint", 0.3f)};
    leaf->AddSurface("s", gallery.get());
    // The material is read back from the surface because the one bound there need not be the
    // gallery object that was passed in; the AddObject test shows the two can differ.
    CMaterial* material = leaf->GetSurfaceMaterial(0);
    leaf->SetPosition(CVector(1, 2, 3));
    // Five different values, so a channel that is dropped or swapped during copying is noticed.
    source->SetBackgroundColor(CColor(0.1f, 0.2f, 0.3f, 0.4f, 0.5f));
    source->SetAmbientColor(CColor(0.6f, 0.7f, 0.8f, 0.0f, 0.1f));

    Held<CSceneObject> copy{new CSceneObject(*source)};
    ASSERT_EQ(copy->GetChildCount(), 1);
    // From here the test walks the copy downward and checks parent links as well as pointers: a
    // new node that still pointed to its old parent would belong to two trees at once.
    C3DObject* copiedGroup = copy->GetChildAt(0);
    ASSERT_NE(copiedGroup, group.get());
    EXPECT_EQ(copiedGroup->GetParent(), copy.get());
    ASSERT_EQ(copiedGroup->GetChildCount(), 1);
    C3DObject* copiedLeaf = copiedGroup->GetChildAt(0);
    EXPECT_NE(copiedLeaf, leaf.get());
    EXPECT_EQ(copiedLeaf->GetParent(), copiedGroup);
    EXPECT_EQ(std::string(copiedLeaf->GetName().GetString()), "leaf");
    EXPECT_EQ(copiedLeaf->GetScene(), copy.get());
    ExpectColor(copy->GetBackgroundColor(), 0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    ExpectColor(copy->GetAmbientColor(), 0.6f, 0.7f, 0.8f, 0.0f, 0.1f);

    // The materials are shared, and the copy lists them so that it stores them with its surfaces.
    EXPECT_EQ(copiedLeaf->GetSurfaceMaterial(0), material);
    // With true as the second argument only materials in use by the tree are found, so this needs
    // both the entry in the copy's list and the use by the copied leaf.
    EXPECT_EQ(copy->FindMaterialById(material->id, true), material);
    // The surfaces themselves are separate objects, so giving one leaf another material does not
    // touch the other leaf, even though both start with the same material.
    EXPECT_NE(copiedLeaf->GetSurface(0), leaf->GetSurface(0));

    // Changing objects, colours or the environment of one leaves the other alone.
    copiedLeaf->SetPosition(CVector(7, 8, 9));
    copiedLeaf->SetName("moved");
    copy->SetBackgroundColor(CColor(1, 1, 1, 0, 0));
    ASSERT_NE(copy->GetEnvironment(), nullptr);
    ASSERT_NE(source->GetEnvironment(), nullptr);
    EXPECT_NE(copy->GetEnvironment(), source->GetEnvironment());
    // Saved before the copy is scaled. The same value is later expected of the library item too,
    // because the source's keys came from there.
    const double end = source->GetEnvironment()->GetAnimationEndTime();
    copy->GetEnvironment()->ScaleKeyTimes(3.0);
    EXPECT_EQ(std::string(leaf->GetName().GetString()), "leaf");
    const CVector at = leaf->GetPosition();
    EXPECT_DOUBLE_EQ(at.x, 1.0);
    EXPECT_DOUBLE_EQ(at.z, 3.0);
    ExpectColor(source->GetBackgroundColor(), 0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    EXPECT_DOUBLE_EQ(source->GetEnvironment()->GetAnimationEndTime(), end);
    EXPECT_DOUBLE_EQ(library.item->GetAnimationEndTime(), end);
    EXPECT_GT(copy->GetEnvironment()->GetAnimationEndTime(), end);

    // Removing a child of the copy leaves the source's tree whole.
    copy->RemoveChild(copiedGroup, 1);
    // Only the copy lost its group. The source's group must still have its leaf, which would fail
    // if the two trees shared a child list.
    EXPECT_EQ(source->GetChildCount(), 1);
    EXPECT_EQ(group->GetChildCount(), 1);
}

TEST_F(SceneTest, CloningAndAssigningScenes) {
    Held<CSceneObject> source;
    source->AddChild(NewObject("child"));
    source->SetAmbientColor(CColor(0.3f, 0.3f, 0.3f));
    // Clone returns a base pointer, and the cast back relies on the clone having the dynamic type
    // of its source. Unlike the assignment below, this path copies the children too.
    Held<CSceneObject> clone{static_cast<CSceneObject*>(source->Clone())};
    EXPECT_EQ(clone->GetChildCount(), 1);
    EXPECT_EQ(clone->GetSystemLightList()->GetCount(), 0);
    EXPECT_EQ(clone->GetViewCameraList()->GetCount(), 0);
    ExpectColor(clone->GetAmbientColor(), 0.3f, 0.3f, 0.3f, 0.0f, 0.0f);

    // Assignment copies settings, not children; assigning a scene to itself changes nothing.
    Held<CSceneObject> target;
    *target = *source;
    EXPECT_EQ(target->GetChildCount(), 0);
    ExpectColor(target->GetAmbientColor(), 0.3f, 0.3f, 0.3f, 0.0f, 0.0f);
    // The reference names the same object as source, so the next statement is a real
    // self-assignment. An operator that cleared its target before copying would lose the colour or
    // the child here.
    CSceneObject& self = *source;
    *source = self;
    EXPECT_EQ(source->GetChildCount(), 1);
    ExpectColor(source->GetAmbientColor(), 0.3f, 0.3f, 0.3f, 0.0f, 0.0f);
}

// --- Colours and environment

TEST_F(SceneTest, BackgroundAndAmbientColoursRecordAllFiveChannels) {
    Held<CSceneObject> scene;
    Recorder heard;
    scene->AddChangeListener(&heard);
    // A new scene starts with this bit set, so it has to be cleared before the test can tell which
    // call sets it.
    scene->ClearSceneFlagBits(CSceneObject::kBackgroundChanged);

    // The current colour again: nothing recorded, the flag left alone.
    Step([&] { scene->SetBackgroundColor(CColor(0.5f, 0.5f, 0.5f, 0.0f, 1.0f)); });
    // The colour equals the default in all five channels, including the transparency of 1. A count
    // of zero also shows that a step in which nothing was recorded leaves no marker behind.
    EXPECT_EQ(m_undo.GetRecordCount(), 0);
    EXPECT_FALSE(scene->GetSceneFlags() & CSceneObject::kBackgroundChanged);
    EXPECT_TRUE(heard.codes.empty());

    Step([&] { scene->SetBackgroundColor(CColor(0.1f, 0.2f, 0.3f, 0.4f, 0.0f)); });
    EXPECT_TRUE(scene->GetSceneFlags() & CSceneObject::kBackgroundChanged);
    // One change sends exactly one notice, with code 3101 for the background; the ambient colour
    // uses 3102.
    EXPECT_EQ(heard.codes, std::vector<int>{3101});
    ASSERT_TRUE(UndoManager::Undo());
    ExpectColor(scene->GetBackgroundColor(), 0.5f, 0.5f, 0.5f, 0.0f, 1.0f);
    ASSERT_TRUE(UndoManager::Redo());
    ExpectColor(scene->GetBackgroundColor(), 0.1f, 0.2f, 0.3f, 0.4f, 0.0f);

    // The ambient colour records and notifies even when it does not change.
    heard.codes.clear();
    // Unlike the background setter, this one does not compare with the current value first.
    // Callers that react to 3102 must expect it even when the colour is the same.
    Step([&] { scene->SetAmbientColor(scene->GetAmbientColor()); });
    EXPECT_EQ(heard.codes, std::vector<int>{3102});
    Step([&] { scene->SetAmbientColor(CColor(0.9f, 0.8f, 0.7f, 0.6f, 0.5f)); });
    // Takes back only the second ambient step. The first one, which recorded an unchanged colour,
    // is still on the stack, and the values it left are the defaults expected next.
    ASSERT_TRUE(UndoManager::Undo());
    ExpectColor(scene->GetAmbientColor(), 0.2f, 0.2f, 0.2f, 0.0f, 0.0f);
    // Dropping the colour records frees nothing and leaves the scene intact.
    m_undo.RemoveAll();
    // After the undo above, records sit on both stacks, so both have to be emptied to drop every
    // colour record.
    m_redo.RemoveAll();
    ExpectColor(scene->GetAmbientColor(), 0.2f, 0.2f, 0.2f, 0.0f, 0.0f);
    // The recorder is destroyed before the scene, so it must not stay registered.
    scene->RemoveChangeListener(&heard);
}

TEST_F(SceneTest, ReplacingTheEnvironmentIsUndoneAndRedone) {
    Held<CSceneObject> scene;
    CEnvironment* first = NewEnvironment("first", 5.0);
    // Saved beforehand because SetEnvironment keeps the object passed in, as the pointer check
    // shows, but changes its id. Code that remembers an environment by id must read the id after
    // storing it.
    const CUniqueID firstId = first->id;
    // The scene is moved off time 0 first, so the later check on the environment's time proves
    // that the scene passes its own time on.
    scene->SetTime(2.0);
    Step([&] { scene->SetEnvironment(first); });
    EXPECT_EQ(scene->GetEnvironment(), first);
    EXPECT_FALSE(first->id == firstId) << "a stored environment gets a new identity";
    EXPECT_DOUBLE_EQ(first->GetTime(), 2.0);
    // The tree is empty, so the animation can come only from the environment, whose second key
    // lies at 5.0.
    EXPECT_TRUE(scene->HasAnimation());

    CEnvironment* second = NewEnvironment("second");
    Step([&] { scene->SetEnvironment(second); });
    EXPECT_EQ(scene->GetEnvironment(), second);
    // The two undo steps lead from second to first and then to no environment, and the two redo
    // steps lead back. Pointers are compared, so the very same objects return and not copies of
    // them.
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(scene->GetEnvironment(), first);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(scene->GetEnvironment(), nullptr);
    ASSERT_TRUE(UndoManager::Redo());
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(scene->GetEnvironment(), second);

    // Setting the same environment again keeps it.
    scene->SetEnvironment(second);
    // A setter that released the old environment before taking the new one could destroy it when
    // both are the same object. Reading the name afterwards checks that it is still usable.
    EXPECT_EQ(scene->GetEnvironment(), second);
    EXPECT_EQ(std::string(second->GetName().GetString()), "second");
}

TEST_F(SceneTest, PreviewBackgroundBracketsMarkTheBackgroundChanged) {
    Held<CSceneObject> scene;
    // Both checks below mask the flag word with these two bits, so other scene flags cannot
    // disturb the result. The changed bit is cleared between steps to show which call sets it.
    constexpr uint32_t changed = CSceneObject::kBackgroundChanged;
    constexpr uint32_t preview = CSceneObject::kEnvironmentBackground;
    scene->ClearSceneFlagBits(changed);
    scene->BeginPreviewBackground();
    // Switching the preview on sets both bits, because what is shown behind the scene is now
    // different.
    EXPECT_EQ(scene->GetSceneFlags() & (changed | preview), changed | preview);
    scene->ClearSceneFlagBits(changed);
    scene->BeginPreviewBackground();
    EXPECT_EQ(scene->GetSceneFlags() & (changed | preview), preview) << "already on: nothing changes";
    // A new environment marks the background as changed only while the preview bit is on. The last
    // lines of this test make the same call with the bit off and expect no mark.
    scene->SetEnvironment(NewEnvironment("e"));
    EXPECT_TRUE(scene->GetSceneFlags() & changed) << "the environment shows as the background";
    scene->ClearSceneFlagBits(changed);
    scene->EndPreviewBackground();
    // Leaving the preview clears its bit and marks the background again, since the plain colour
    // comes back into view. A second End finds the bit already off and changes nothing.
    EXPECT_EQ(scene->GetSceneFlags() & (changed | preview), changed);
    scene->ClearSceneFlagBits(changed);
    scene->EndPreviewBackground();
    EXPECT_EQ(scene->GetSceneFlags() & (changed | preview), 0u);
    scene->SetEnvironment(nullptr);
    EXPECT_FALSE(scene->GetSceneFlags() & changed);
}

// --- Time, modes and the objects outside the tree

TEST_F(SceneTest, TimeAndModesReachMaterialsAndTheObjectsOutsideTheTree) {
    Held<CSceneObject> scene;
    Held<C3DObject> object{NewObject("object")};
    scene->AddChild(object.get());
    Held<CMaterial> gallery{NewMaterial("m")};
    object->AddSurface("s", gallery.get());
    CMaterial* material = object->GetSurfaceMaterial(0);
    // Objects outside the tree: a system light and two view cameras, one carrying object flag 0x200.
    C3DObject* outside = NewObject("outside");
    // The two view cameras differ only in the flag set below. It decides whether a scene's mode
    // and time changes reach them, so the unflagged one must stay at time 0 and out of animate
    // mode.
    C3DObject* viewed = NewObject("viewed");
    C3DObject* stillView = NewObject("still");
    viewed->SetObjectFlagBits(C3DObject::kUserObject);
    scene->GetSystemLightList()->AddTail(outside);
    scene->GetViewCameraList()->AddTail(viewed);
    scene->GetViewCameraList()->AddTail(stillView);

    scene->SetAnimateMode();
    EXPECT_TRUE(material->IsAnimateMode());
    EXPECT_TRUE(outside->IsAnimateMode());
    EXPECT_TRUE(viewed->IsAnimateMode());
    EXPECT_FALSE(stillView->IsAnimateMode());
    scene->ClearAnimateMode();
    EXPECT_FALSE(material->IsAnimateMode());
    EXPECT_FALSE(outside->IsAnimateMode());
    EXPECT_FALSE(viewed->IsAnimateMode());

    scene->SetTime(3.0);
    EXPECT_DOUBLE_EQ(material->GetTime(), 3.0);
    EXPECT_DOUBLE_EQ(outside->GetTime(), 3.0);
    EXPECT_DOUBLE_EQ(viewed->GetTime(), 3.0);
    EXPECT_DOUBLE_EQ(stillView->GetTime(), 0.0);

    // Every view camera's keys count for the end time, and a system light's alone suffice.
    stillView->SetAnimateMode();
    // Keys this camera by hand, since the scene does not drive it: animate mode on, time 6, then a
    // position. Its end time still counts for the scene although the scene's own time never
    // reached it.
    stillView->SetTime(6.0);
    stillView->SetPosition(CVector(1, 0, 0));
    EXPECT_DOUBLE_EQ(scene->GetAnimationEndTime(), 6.0);
    outside->SetAnimateMode();
    outside->SetTime(9.0);
    outside->SetPosition(CVector(0, 1, 0));
    // The scene reports the latest end among its objects, so the light's key at 9 now wins over
    // the camera's at 6.
    EXPECT_DOUBLE_EQ(scene->GetAnimationEndTime(), 9.0);
    // Key scaling reaches the system lights, not the view cameras.
    const double viewEnd = stillView->GetAnimationEndTime();
    // After this the light ends later than 9 while the camera still ends at 6, so the scene's end
    // must be the light's. A caller that scales a whole scene cannot expect view camera keys to
    // move along.
    scene->ScaleKeyTimes(2.0);
    EXPECT_GT(outside->GetAnimationEndTime(), 9.0);
    EXPECT_DOUBLE_EQ(stillView->GetAnimationEndTime(), viewEnd);
    EXPECT_DOUBLE_EQ(scene->GetAnimationEndTime(), outside->GetAnimationEndTime());

    // Marks reach the system lights.
    scene->SetMarked();
    // The light follows the scene's mark in both directions, while the camera without the flag is
    // passed over.
    EXPECT_TRUE(outside->IsMarked());
    EXPECT_FALSE(stillView->IsMarked());
    scene->ClearMarked();
    EXPECT_FALSE(outside->IsMarked());
}

TEST_F(SceneTest, SystemLightChangesUndoneOrRedoneAreAnnounced) {
    Held<CSceneObject> scene;
    Recorder heard;
    scene->AddChangeListener(&heard);
    // Counted before the addition, so the check after the undo does not depend on how many lights
    // a new scene has.
    const int lights = scene->GetSystemLightList()->GetCount();
    Step([&] { scene->GetSystemLightList()->AddTail(NewObject("light")); });
    // Adding to the list directly sends no 3103. The notice comes when the undo changes the list,
    // so listeners can refresh although no caller was there to tell them.
    EXPECT_TRUE(std::find(heard.codes.begin(), heard.codes.end(), 3103) == heard.codes.end());
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_FALSE(std::find(heard.codes.begin(), heard.codes.end(), 3103) == heard.codes.end());
    EXPECT_EQ(scene->GetSystemLightList()->GetCount(), lights);
    scene->RemoveChangeListener(&heard);
}

// --- Adding objects

TEST_F(SceneTest, AnAddedObjectIsOneStepAndTakesTheScenesNameRulesAndModes) {
    Held<CSceneObject> scene;
    Held<CMaterial> gallery{NewMaterial("paint")};
    Held<C3DObject> first{NewObject("Cube")};
    first->AddSurface("s", gallery.get());
    // Put into animate mode on purpose while the scene is not, to show that the scene's mode
    // replaces the object's own.
    first->SetAnimateMode();
    scene->SetTime(4.0);

    ASSERT_EQ(scene->AddObject(first.get(), false, true, false), 1);
    EXPECT_EQ(first->GetParent(), scene.get());
    EXPECT_FALSE(first->IsAnimateMode()) << "the scene is not in animate mode";
    EXPECT_DOUBLE_EQ(first->GetTime(), 4.0);
    // AddObject gives a number even to the first "Cube", although the name was free. Calling
    // MakeUniqueName directly with a free ordinary name returns it without a number.
    EXPECT_EQ(std::string(first->GetName().GetString()), "Cube01");
    EXPECT_EQ(std::string(first->GetDescription().GetString()), "Cube01");
    // The object's material went into the scene.
    CMaterial* bound = first->GetSurfaceMaterial(0);
    ASSERT_NE(bound, nullptr);
    // The object no longer uses the gallery's material but one that the scene knows. Later edits
    // in the scene must go through the bound material, not through the pointer first given to
    // AddSurface.
    EXPECT_NE(bound, gallery.get());
    EXPECT_EQ(scene->FindMaterialById(bound->id, true), bound);
    // The call was not wrapped in Step, so this one marker comes from AddObject itself, and
    // renaming, binding and insertion are undone together.
    EXPECT_EQ(UndoSteps(), 1);

    Held<C3DObject> second{NewObject("Cube")};
    scene->SetAnimateMode();
    ASSERT_EQ(scene->AddObject(second.get(), false, true, false), 1);
    // "Cube01" is taken by the first object, so the counter moves on to 02. The scene is in
    // animate mode by now, and the new object follows it.
    EXPECT_EQ(std::string(second->GetName().GetString()), "Cube02");
    EXPECT_TRUE(second->IsAnimateMode());

    // An unnamed object gets the default name made unique.
    Held<C3DObject> unnamed{NewObject("")};
    // Only a non-empty name is required here, as the exact text depends on the default name in the
    // resources.
    ASSERT_EQ(scene->AddObject(unnamed.get(), false, true, false), 1);
    EXPECT_FALSE(unnamed->GetName().IsEmpty());

    // One step per addition; undoing it takes the object out again.
    EXPECT_EQ(UndoSteps(), 3);
    ASSERT_TRUE(UndoManager::Undo());
    // Three objects went in and the last step is undone, which leaves the first two.
    EXPECT_EQ(scene->GetChildCount(), 2);

    EXPECT_EQ(scene->AddObject(nullptr, false, true, false), 0);
    EXPECT_EQ(scene->AddObject(first.get(), false, true, false), 0) << "already a child";
    // The two refused calls must not leave a step open, or later changes would be nested in it and
    // could not be undone separately.
    EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
}

TEST_F(SceneTest, RemovingChildrenOfTheSceneOnly) {
    Held<CSceneObject> scene;
    Held<C3DObject> group{NewObject("group")};
    Held<C3DObject> inner{NewObject("inner")};
    scene->AddChild(group.get());
    group->AddChild(inner.get());
    // Only direct children count: inner sits below group and is refused with 0, just like null. On
    // success the removed group keeps its own child, so a whole branch moves as one.
    EXPECT_EQ(scene->RemoveChild(inner.get(), 1), 0) << "not a child of the scene";
    EXPECT_EQ(scene->RemoveChild(nullptr, 1), 0);
    EXPECT_EQ(scene->RemoveChild(group.get(), 1), 1);
    EXPECT_EQ(group->GetParent(), nullptr);
    EXPECT_EQ(group->GetChildCount(), 1);
}

// --- Materials

TEST_F(SceneTest, MaterialsAreFoundOnlyWhileTheTreeUsesThem) {
    Held<CSceneObject> scene;
    Held<C3DObject> object{NewObject("object")};
    scene->AddChild(object.get());
    Held<CMaterial> gallery{NewMaterial("gold")};
    object->AddSurface("s", gallery.get());
    CMaterial* used = object->GetSurfaceMaterial(0);
    // The identifier name is set apart from the plain name "gold" so that the two kinds of lookup
    // can be told apart: true matches the identifier, false the plain name.
    used->SetIdentifierName("Gold_1");
    CMaterial* spare = NewMaterial("silver");
    // In the material list but on no surface. Lookups by name skip it and its name counts as free,
    // while a lookup by id finds it only when false is passed.
    scene->AddMaterial(spare);

    EXPECT_EQ(scene->FindMaterialByName("gold", false), used);
    EXPECT_EQ(scene->FindMaterialByName("Gold_1", true), used);
    EXPECT_EQ(scene->FindMaterialByName("Gold_1", false), nullptr);
    EXPECT_EQ(scene->FindMaterialByName("GOLD", false), nullptr) << "case counts";
    EXPECT_EQ(scene->FindMaterialByName("silver", false), nullptr) << "in the list, used nowhere";
    EXPECT_EQ(scene->FindMaterialById(spare->id, false), spare);
    EXPECT_EQ(scene->FindMaterialById(spare->id, true), nullptr);
    EXPECT_FALSE(scene->IsMaterialNameAvailable("gold"));
    EXPECT_TRUE(scene->IsMaterialNameAvailable("silver"));
    EXPECT_FALSE(scene->AnyMaterialUsesImage());
}

TEST_F(SceneTest, MaterialNamesAreMadeUnique) {
    Held<CSceneObject> scene;
    Held<C3DObject> object{NewObject("object")};
    scene->AddChild(object.get());
    Held<CMaterial> a{NewMaterial("red")};
    Held<CMaterial> b{NewMaterial("red", 0.9f)};
    object->AddSurface("s", a.get());
    object->AddSurface("t", b.get());
    CMaterial* first = object->GetSurfaceMaterial(0);
    CMaterial* second = object->GetSurfaceMaterial(1);
    // The different diffuse values keep these from being one shared material. If they were one,
    // there would be no name clash and the rest would test nothing.
    ASSERT_NE(first, second);

    // The first material may keep "red" even though the second bears it too. When asked for the
    // second, the name counts as taken and the counter 01 is added.
    EXPECT_STREQ(scene->MakeUniqueMaterialName("red", first).GetString(), "red");
    EXPECT_STREQ(scene->MakeUniqueMaterialName("red", second).GetString(), "red01");
    EXPECT_STREQ(scene->MakeUniqueMaterialName("blue", nullptr).GetString(), "blue");
    // The default material's name is never given to a scene material.
    Held<CMaterial> fallback{NewMaterial("plain")};
    // The default material is global state, so it is set back to null below, before fallback goes
    // away and before another test runs. No scene material is called "plain", so the 01 comes from
    // this setting alone.
    SetDefaultMaterial(fallback.get());
    EXPECT_STREQ(scene->MakeUniqueMaterialName("plain", nullptr).GetString(), "plain01");
    SetDefaultMaterial(nullptr);

    // Returns true when at least one material was renamed. The second call, below, finds nothing
    // left to change and returns false, so the operation can be repeated without piling up
    // counters.
    EXPECT_TRUE(scene->MakeMaterialNamesUnique());
    EXPECT_STREQ(first->GetDescription().GetString(), "red");
    EXPECT_STREQ(second->GetDescription().GetString(), "red01");
    EXPECT_STREQ(second->GetName().GetString(), "red01");
    EXPECT_FALSE(scene->MakeMaterialNamesUnique());
}

TEST_F(SceneTest, MissingMaterialPreviewsReportProgressOnlyWhenAsked) {
    Held<CSceneObject> scene;
    for (const char* name : {"a", "b", "c"})
        scene->AddMaterial(NewMaterial(name));
    std::vector<int> percents;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
    // travels through the untyped target argument instead.
    auto progress = [](void* target, int percent) {
        static_cast<std::vector<int>*>(target)->push_back(percent);
    };
    // Without the scene flag the call returns before any progress is reported, although three
    // materials are in the list.
    scene->RenderMissingMaterialPreviews(&percents, progress);
    EXPECT_TRUE(percents.empty());
    scene->SetSceneFlagBits(CSceneObject::kMissingMaterialPreviews);
    scene->RenderMissingMaterialPreviews(&percents, progress);
    // Progress is the share done in whole percent, rounded down: 1 of 3 gives 33, 2 of 3 gives 66
    // and the last gives 100. The flag is cleared afterwards, so another call would have nothing
    // to do.
    EXPECT_EQ(percents, (std::vector<int>{33, 66, 100}));
    EXPECT_FALSE(scene->GetSceneFlags() & CSceneObject::kMissingMaterialPreviews);
}

// --- Clone sources

TEST_F(SceneTest, CloneSourcesAreKeptUnderUniqueNames) {
    Held<CSceneObject> scene;
    Held<C3DObject> source{NewObject("Tree")};
    Held<C3DObject> namesake{NewObject("Tree")};
    EXPECT_STREQ(scene->RegisterCloneSource(nullptr).GetString(), "");
    EXPECT_STREQ(scene->RegisterCloneSource(source.get()).GetString(), "Tree");
    // Registering the same object again returns the name it already has and adds no entry. A
    // different object with that name gets a counter, so there are two entries after four calls,
    // one of them with null.
    EXPECT_STREQ(scene->RegisterCloneSource(source.get()).GetString(), "Tree");
    EXPECT_STREQ(scene->RegisterCloneSource(namesake.get()).GetString(), "Tree01");
    EXPECT_EQ(scene->GetCloneSources()->GetCount(), 2);

    // A source held by nothing but the map goes.
    scene->RegisterCloneSource(NewObject("Rock"));
    // "Rock" was passed in without a Held, so the map is its only holder and the purge drops it.
    // The other two survive because this test still holds them.
    EXPECT_EQ(scene->GetCloneSources()->GetCount(), 3);
    scene->PurgeUnusedCloneSources();
    EXPECT_EQ(scene->GetCloneSources()->GetCount(), 2);
    KTUndoObject* kept = nullptr;
    // Entries are stored under the name that registration returned, so the caller must keep that
    // name rather than the one it asked with.
    EXPECT_TRUE(scene->GetCloneSources()->Lookup("Tree01", kept));
    EXPECT_EQ(kept, namesake.get());
}

// --- Names

TEST_F(SceneTest, UniqueNamesFollowTheRuleOfTheirKind) {
    Held<CSceneObject> scene;
    Held<C3DObject> cube{NewObject("Cube")};
    scene->AddChild(cube.get());
    const KTString camera = Text(CSceneObject::kDefaultCameraNameId);
    // The camera rule is picked by this base name. If it were empty, the checks below would not be
    // testing that rule.
    ASSERT_FALSE(camera.IsEmpty());
    // Cameras named with the counters 01 and 02 in the camera list.
    for (const char* suffix : {"01", "02"}) {
        // The joined string is a temporary that lives until the end of this statement, long enough
        // for NewObject to set the name and description from it.
        C3DObject* listed = NewObject((std::string(camera.GetString()) + suffix).c_str());
        scene->GetCameraList()->AddTail(listed);
    }
    // 01 and 02 are taken by objects that are only in the camera list, not in the tree, so
    // reaching 03 proves that the list is searched.
    KTString expected = camera;
    expected += "03";
    EXPECT_STREQ(scene->MakeUniqueName(camera, nullptr).GetString(), expected.GetString());
    // This base gets a number even when nothing uses it, unlike an ordinary base such as "Sphere".
    // The numbered object name below behaves the same way.
    EXPECT_STREQ(scene->MakeUniqueName("SystemLight", nullptr).GetString(), "SystemLight01");
    scene->GetSystemLightList()->AddTail(NewObject("SystemLight01"));
    EXPECT_STREQ(scene->MakeUniqueName("SystemLight", nullptr).GetString(), "SystemLight02");
    const KTString numbered = Text(CSceneObject::kNumberedObjectNameId);
    KTString numberedFirst = numbered;
    numberedFirst += "01";
    EXPECT_STREQ(scene->MakeUniqueName(numbered, nullptr).GetString(), numberedFirst.GetString());

    // An ordinary base: itself while free or held only by the excluded object.
    EXPECT_STREQ(scene->MakeUniqueName("Sphere", nullptr).GetString(), "Sphere");
    // The second argument is the object being named. Its own name does not count against it, so
    // renaming an object to what it is already called adds no counter.
    EXPECT_STREQ(scene->MakeUniqueName("Cube", cube.get()).GetString(), "Cube");
    EXPECT_STREQ(scene->MakeUniqueName("Cube", nullptr).GetString(), "Cube01");
    // An object's own rule inside a scene is the scene's.
    Held<C3DObject> inner{NewObject("inner")};
    cube->AddChild(inner.get());
    // inner is two levels below the scene and still answers as the scene would, keeping a free
    // name without a number.
    EXPECT_STREQ(inner->MakeUniqueName("Sphere").GetString(), "Sphere");

    EXPECT_FALSE(scene->IsNameAvailable("Cube"));
    // A name is taken wherever it occurs: on a nested object, as the scene's own description, or
    // in the system light list. Looking at the direct children alone would miss all three.
    EXPECT_FALSE(scene->IsNameAvailable("inner"));
    EXPECT_FALSE(scene->IsNameAvailable(scene->GetDescription().GetString()));
    EXPECT_FALSE(scene->IsNameAvailable("SystemLight01"));
    EXPECT_TRUE(scene->IsNameAvailable("Sphere"));
}

} // namespace
