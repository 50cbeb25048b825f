// The animation, lighting and model presets: each saved from one scene, stored, read back and applied
// to another scene through the presets' own operations; copies of a preset share nothing with it.
#include "scene/CAnimationSet.h"

#include <gtest/gtest.h>

#include "../support/ArchiveBytes.h"
#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "materials/CMaterial.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"

using namespace scenetest;
using kalvotest::Bytes;
using kalvotest::Load;
using kalvotest::Store;

namespace {

class PresetTest : public UndoTest {
protected:
    WithResources resources;

    // Writes one preset into memory and has another read the bytes back, so any type with a
    // Serialize method can use it. Load answers 0 for a clean read. The assertion returns only
    // from this helper: after a failed load the test is marked failed but goes on, which is why
    // callers check what they read.
    template <class T> static void RoundTrip(T& from, T& to) {
        const Bytes bytes = Store([&](KTArchive& ar) { from.Serialize(ar); });
        ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { to.Serialize(ar); }), 0);
    }
};

// An object moving from (0, 0, 0) at time 0 to (4, 2, 0) at time 10.
C3DObject* NewMovingObject(const char* name) {
    C3DObject* object = NewObject(name);
    // While animate mode is on, a position is recorded at the object's current time, so each
    // SetTime has to come before its SetPosition. The mode is switched off before the object goes
    // back to time 0, where callers get it.
    object->SetAnimateMode();
    object->SetTime(0.0);
    object->SetPosition(CVector(0, 0, 0));
    object->SetTime(10.0);
    object->SetPosition(CVector(4, 2, 0));
    object->ClearAnimateMode();
    object->SetTime(0.0);
    return object;
}

// Maps the origin through the object's transform, which gives its position at t. The object's time
// stays at t afterwards.
CVector PositionAt(C3DObject* object, double t) {
    object->SetTime(t);
    return object->GetTransform()->matrix.TransformPoint(CVector());
}

// Absolute tolerance on each axis; a miss on one axis still lets the others be reported.
void ExpectNear(const CVector& a, const CVector& b) {
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    EXPECT_NEAR(a.z, b.z, 1e-6);
}

} // namespace

TEST_F(PresetTest, AnAnimationPresetGivesTheRecordedMotionToAnotherScene) {
    Held<CSceneObject> first;
    C3DObject* moving = NewMovingObject("moving");
    first->AddChild(moving);
    // Sampled before the preset exists and before the motion is altered. The middle sample comes
    // from the object itself, so the test assumes nothing about how positions between the two keys
    // are interpolated.
    const CVector expected[] = {PositionAt(moving, 0.0), PositionAt(moving, 5.0), PositionAt(moving, 10.0)};
    // Without real movement, the comparisons further down would pass for a preset that recorded
    // nothing.
    ASSERT_NE(expected[2].x, expected[0].x);

    Held<CTransformAnimationSet> saved;
    saved->SetName("Slide");
    saved->SetAnimationFromObject(moving);
    Held<C3DObject> reference(NewObject("reference"));
    saved->SetReferenceFromObject(reference.get());
    EXPECT_TRUE(saved->setFlags & CTransformAnimationSet::kReferenceFromObject);
    EXPECT_TRUE(saved->HasAnimation());
    Held<CTransformAnimationSet> read;
    RoundTrip(*saved, *read);
    EXPECT_STREQ(read->GetName().GetString(), "Slide");

    // Changing the scene afterwards leaves the preset as it was.
    moving->SetAnimateMode();
    moving->SetTime(10.0);
    // Replaces the end of the motion, (4, 2, 0), with another. This also gives the copy further
    // down a different motion to record.
    moving->SetPosition(CVector(-9, -9, -9));
    moving->ClearAnimateMode();

    // Applied the way the document applies a dropped preset, relative to the other scene's camera.
    Held<CSceneObject> second;
    // The camera here is given the preset's own reference, so the relative copy should land where
    // the motion was recorded, with (4, 2, 0) at time 10. Each call adds one more child to the
    // second scene.
    auto apply = [&](const CTransformAnimationSet& set, const char* name) {
        C3DObject* target = NewObject(name);
        second->AddChild(target);
        CTransform* local = set.GetAnimation(0.0);
        Held<CTransform> camera;
        *camera = set.GetReference();
        CTransform* placed = camera->MakeRelativeCopy(*local, 1.0);
        // The target must hold its own copy of the animation, because both transforms belong to
        // this function and are deleted before the target is sampled.
        target->CopyTransformAnimation(*placed, 1, 1.0);
        delete placed;
        delete local;
        return target;
    };
    C3DObject* target = apply(*read, "target");
    ExpectNear(PositionAt(target, 0.0), expected[0]);
    ExpectNear(PositionAt(target, 5.0), expected[1]);
    ExpectNear(PositionAt(target, 10.0), expected[2]);

    // A copy of the preset is its own: recording another motion into it leaves the read one as it was.
    Held<CTransformAnimationSet> copy(*read);
    copy->SetAnimationFromObject(moving);
    // Both presets are applied after the recording: the read one must still end at (4, 2, 0), and
    // the copy at (-9, -9, -9).
    ExpectNear(PositionAt(apply(*read, "again"), 10.0), expected[2]);
    ExpectNear(PositionAt(apply(*copy, "changed"), 10.0), CVector(-9, -9, -9));
}

TEST_F(PresetTest, ALightingPresetGivesItsLightsToAnotherSceneAndCopiesKeepThem) {
    Held<CSceneObject> first;
    C3DObjectList* lights = first->GetSystemLightList();
    // A new scene brings two system lights; the indexed accesses below rely on it.
    ASSERT_EQ(lights->GetCount(), 2);
    // The two lights get different colours, so a later check by index also shows that their order
    // was kept.
    static_cast<CLightObject*>(first->GetSystemLight(0))->SetColor(CColor(1.0f, 0.25f, 0.0f));
    static_cast<CLightObject*>(first->GetSystemLight(1))->SetColor(CColor(0.0f, 0.5f, 1.0f));

    Held<CLightingSet> saved(*lights);
    ASSERT_EQ(saved->GetLights()->GetCount(), 2);
    EXPECT_NE(saved->GetLights()->GetHead(), lights->GetHead());
    Held<CLightingSet> read;
    RoundTrip(*saved, *read);
    ASSERT_EQ(read->GetLights()->GetCount(), 2);

    // Copies (the copy constructor, assignment and Clone) keep clones of the lights.
    Held<CLightingSet> copied(*read);
    Held<CLightingSet> assigned;
    *assigned = *read;
    Held<CLightingSet> cloned(static_cast<CLightingSet*>(read->Clone()));
    for (CLightingSet* copy : {copied.get(), assigned.get(), cloned.get()}) {
        ASSERT_EQ(copy->GetLights()->GetCount(), 2);
        EXPECT_NE(copy->GetLights()->GetHead(), read->GetLights()->GetHead());
    }
    // Blackens the copy's first light. If the copy shared it with the preset, the preset's red
    // would now be 0 instead of 1.
    static_cast<CLightObject*>(copied->GetLights()->GetHead())->SetColor(CColor(0, 0, 0));
    EXPECT_FLOAT_EQ(static_cast<CLightObject*>(read->GetLights()->GetHead())->GetColor().m_red, 1.0f);

    Held<CSceneObject> second;
    second->ReplaceSystemLights(read->GetLights());
    ASSERT_EQ(second->GetSystemLightList()->GetCount(), 2);
    const CColor got = static_cast<CLightObject*>(second->GetSystemLight(1))->GetColor();
    EXPECT_FLOAT_EQ(got.m_blue, 1.0f);
    EXPECT_FLOAT_EQ(got.m_green, 0.5f);
    // The scene must hold clones too, so that later edits to its lights cannot reach the preset.
    EXPECT_NE(second->GetSystemLight(0), read->GetLights()->GetHead());
}

TEST_F(PresetTest, AModelPresetCarriesItsTreeAndMaterialsIntoAnotherScene) {
    Held<CSceneObject> first;
    C3DObject* model = NewObject("model");
    C3DObject* part = NewObject("part");
    model->AddChild(part);
    first->AddChild(model);
    // The material sits on the child, not the root, so saving and copying have to go down the tree
    // to find it.
    part->AddSurface("Surface", NewMaterial("Red", 0.7f));
    ASSERT_NE(part->GetSurfaceMaterial(0), nullptr);
    Held<CCameraObject> camera;

    Held<KTModelSet> saved;
    // -1 means not counted yet, which differs from a count of 0: after SetModel the extra count is
    // 0.
    EXPECT_EQ(saved->GetSurfaceCount(), -1);
    EXPECT_EQ(saved->GetExtraCount(), -1);
    EXPECT_EQ(saved->GetPreviewFrameCount(), 0u);
    EXPECT_EQ(saved->GetCurrentPreviewImage(0), nullptr);
    saved->SetModel(model, camera.get());
    ASSERT_NE(saved->GetModel(), nullptr);
    EXPECT_NE(saved->GetModel(), model);
    ASSERT_NE(saved->GetMaterials(), nullptr);
    EXPECT_EQ(saved->GetExtraCount(), 0);
    EXPECT_GE(saved->GetSurfaceCount(), 1);

    Held<KTModelSet> read;
    RoundTrip(*saved, *read);
    ASSERT_NE(read->GetModel(), nullptr);
    ASSERT_EQ(read->GetModel()->GetChildCount(), 1);
    ASSERT_NE(read->GetMaterials(), nullptr);
    ASSERT_NE(read->GetMaterials()->GetList().FindByName("Red", false), nullptr);
    EXPECT_EQ(read->GetSurfaceCount(), saved->GetSurfaceCount());

    // A copy owns a copy of the whole tree and of the materials, which its surfaces use.
    Held<KTModelSet> copy(*read);
    ASSERT_NE(copy->GetModel(), nullptr);
    EXPECT_NE(copy->GetModel(), read->GetModel());
    ASSERT_EQ(copy->GetModel()->GetChildCount(), 1);
    ASSERT_NE(copy->GetMaterials(), nullptr);
    ASSERT_EQ(copy->GetMaterials()->GetList().GetCount(), read->GetMaterials()->GetList().GetCount());
    // The copied surface must point at a material that is not the source's and that is in the
    // copy's own list. A copy that cloned the tree but kept the old material pointers would fail
    // here.
    CMaterial* copiedRed = copy->GetModel()->GetChildAt(0)->GetSurfaceMaterial(0);
    ASSERT_NE(copiedRed, nullptr);
    EXPECT_NE(copiedRed, read->GetModel()->GetChildAt(0)->GetSurfaceMaterial(0));
    EXPECT_TRUE(copy->GetMaterials()->GetList().Find(copiedRed));

    // Taken out and put into another scene, the model brings its materials.
    C3DObject* taken = nullptr;
    CMaterialList* materials = nullptr;
    // Hands both the model and the material list to the caller and leaves the preset with neither.
    read->TakeModel(taken, materials);
    EXPECT_EQ(read->GetModel(), nullptr);
    EXPECT_EQ(read->GetMaterials(), nullptr);
    ASSERT_NE(taken, nullptr);
    ASSERT_NE(materials, nullptr);
    Held<CSceneObject> second;
    second->AddChild(taken);
    // Gives up the reference that came with TakeModel. This has to follow AddChild, since the
    // scene's reference is what keeps the model alive for the relinking below.
    taken->Release();
    taken->RelinkMaterialsById(materials, false);
    CMaterial* red = second->GetChildAt(0)->GetChildAt(0)->GetSurfaceMaterial(0);
    ASSERT_NE(red, nullptr);
    EXPECT_STREQ(red->GetName().GetString(), "Red");
    // The copy is untouched by what happened to the preset it was copied from.
    EXPECT_STREQ(copiedRed->GetName().GetString(), "Red");
    // The list came to the caller with TakeModel, so it is emptied and deleted here, after the
    // last check that uses its materials.
    materials->GetList().RemoveAllAndFree(false);
    delete materials;
}

TEST_F(PresetTest, AVersionOneModelRecordLeavesTheStatisticsUncounted) {
    Held<KTModelSet> set;
    // The flags are stored ahead of the bytes cut out below, so reading 7 back shows that the
    // earlier fields still line up.
    set->setFlags = 7;
    Bytes bytes = Store([&](KTArchive& ar) { set->Serialize(ar); });
    // Version 2 without the two statistics is version 1.
    Held<KTModelSet> probe;
    // The base part is stored alone to measure its length instead of fixing a number. Both sets
    // have an untouched base, so the lengths agree.
    const Bytes base = Store([&](KTArchive& ar) { probe->CAnimationSet::Serialize(ar); });
    // With a base part of 10 bytes, for example, the offset would be 4 + 10 + 4 + 2 = 20, and
    // bytes 20 to 27, two four-byte counts, would be erased.
    const size_t statistics = 4 + base.size() + 4 + 2; // version, base part, flags, image count
    bytes.erase(bytes.begin() + long(statistics), bytes.begin() + long(statistics) + 8);
    kalvotest::PutWord(bytes, 0, 1);
    Held<KTModelSet> read;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { read->Serialize(ar); }), 0);
    EXPECT_EQ(read->setFlags, 7u);
    EXPECT_EQ(read->GetSurfaceCount(), -1);
    EXPECT_EQ(read->GetExtraCount(), -1);
    // A version above the known 2 must be refused with badSchema, not read as far as it goes.
    kalvotest::PutWord(bytes, 0, 3);
    EXPECT_EQ(Load(bytes, [&](KTArchive& ar) { read->Serialize(ar); }), KTArchiveException::badSchema);
}

TEST_F(PresetTest, ADamagedModelRecordIsRefusedWithoutLeaksOrDoubleFrees) {
    Held<CSceneObject> scene;
    C3DObject* model = NewObject("model");
    scene->AddChild(model);
    model->AddSurface("Surface", NewMaterial("Blue"));
    Held<CCameraObject> camera;
    Held<KTModelSet> set;
    set->SetModel(model, camera.get());
    // WriteObject stores the set as an object of the archive, so reading has to create it; that is
    // the path on which a failure could leave a half-made set behind.
    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(set.get()); });
    // The set is the caller's when it was read whole; whatever a failed read made the archive frees.
    auto read = [](const Bytes& part) {
        // Stays null when the read throws, so only a completely read set is released here.
        KTModelSet* got = nullptr;
        const int cause = Load(part, [&](KTArchive& ar) { got = ar.ReadObjectOf<KTModelSet>(); });
        if (got) {
            got->AddRef();
            got->Release();
        }
        return cause;
    };
    // Each proper prefix, the empty one included, must report an error; only the full record may
    // give 0.
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_NE(read(Bytes(bytes.begin(), bytes.begin() + long(length))), 0) << length;
    EXPECT_EQ(read(bytes), 0);
    // Garbage in place of the statistics and of what follows.
    for (size_t at = 8; at + 8 < bytes.size(); at += 7) {
        // Every round damages a fresh copy. The eight-byte windows start seven bytes apart (8 to
        // 15, then 15 to 22), so neighbours overlap by one byte.
        Bytes damaged = bytes;
        for (size_t i = at; i < at + 8; ++i)
            damaged[i] ^= 0x5A;
        // The result is ignored on purpose, since changed bytes may still form a readable record.
        // What counts is that reading and cleaning up finish without a crash.
        read(damaged);
    }
}
