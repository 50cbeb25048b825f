// The scene's cameras and lights: the default system lights, the light limit, user cameras and lights in
// the tree and in the lists, view cameras, copies, and their stored forms in old and current files.
#include "scene/CSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "foundation/KTArchive.h"
#include "geometry/CSphereObject.h"
#include "materials/CMaterial.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSpotLightObject.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace scenetest;

namespace {

// A light shines along its local negative Z axis. Only the rotation is applied, so the light's
// position has no influence on the result.
CVector ShiningDirection(const C3DObject* light) {
    return light->GetRotationMatrix().TransformVector(CVector(0, 0, -1));
}

// Returns a bare new object. The caller hands it to a Held, a list or a group, or deletes it.
// Without the directional switch it is a point light, which the old-file test relies on.
CLightObject* NewLight(const char* name, bool directional) {
    auto* light = new CLightObject;
    light->EnableUndo();
    light->SetName(name);
    light->SetDescription(name);
    if (directional)
        light->MakeDirectional();
    return light;
}

CCameraObject* NewCamera(const char* name, uint32_t cameraFlags, uint32_t objectFlags) {
    auto* camera = new CCameraObject;
    camera->EnableUndo();
    camera->SetName(name);
    camera->SetDescription(name);
    camera->SetCameraFlags(cameraFlags);
    // The user bit is cleared before objectFlags is applied, so the argument alone decides it. The
    // tests here pass 0 and so get cameras without it.
    camera->ClearObjectFlagBits(C3DObject::kUserObject);
    camera->SetObjectFlagBits(objectFlags);
    return camera;
}

bool Listed(const C3DObjectList* list, const C3DObject* object) {
    // Find takes a non-const pointer, so the cast only serves the lookup by identity.
    return list->Find(const_cast<C3DObject*>(object)) != nullptr;
}

// gtest builds a new fixture for each test, so the resources are set up before a test body runs
// and released after it.
class SceneLightsTest : public UndoTest {
protected:
    WithResources resources;
};

TEST_F(SceneLightsTest, ANewSceneHasTwoDirectionalSystemLightsOutsideTheTree) {
    Held<CSceneObject> scene;
    ASSERT_EQ(scene->GetSystemLightList()->GetCount(), 2);
    // The lights name the scene as their parent, yet they are not among its children. Code that
    // walks the children will not meet them.
    EXPECT_EQ(scene->GetChildCount(), 0);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto* light = static_cast<CLightObject*>(scene->GetSystemLight(i));
        ASSERT_NE(light, nullptr);
        EXPECT_TRUE(light->IsDirectional());
        EXPECT_TRUE(light->IsOn());
        // A missing kSceneLight flag marks a system light; lights added by AddNewLight carry it.
        EXPECT_FALSE(light->GetLightFlags() & CLightObject::kSceneLight);
        EXPECT_FALSE(light->GetObjectFlags() & C3DObject::kUserObject);
        EXPECT_TRUE(light->GetObjectFlags() & C3DObject::kHasContent);
        EXPECT_EQ(light->GetParent(), scene.get());
        EXPECT_FALSE(light->IsAnimateMode());
        EXPECT_FALSE(light->IsKindOf(KT_RUNTIME_CLASS(CSpotLightObject)));
    }
    EXPECT_EQ(scene->GetSystemLight(2), nullptr);
    EXPECT_EQ(scene->GetSystemLight(-1), nullptr);

    // Turned -30 degrees about X, then 45 and 315 degrees about Y: the same height, mirrored sideways.
    const CVector first = ShiningDirection(scene->GetSystemLight(0));
    const CVector second = ShiningDirection(scene->GetSystemLight(1));
    // Turning (0, 0, -1) by 30 degrees about X leaves cos 30 = 0.866 in the horizontal plane and
    // sin 30 = 0.5 in height. The 45 degree turn splits the horizontal part evenly, 0.866 * 0.707
    // = 0.612 for X and Z. 315 degrees is -45, so the second light differs only in the sign of X.
    const double side = std::cos(M_PI / 6) * std::sin(M_PI / 4);
    EXPECT_NEAR(std::fabs(first.y), 0.5, 1e-9);
    EXPECT_NEAR(first.y, second.y, 1e-9);
    EXPECT_NEAR(std::fabs(first.x), side, 1e-9);
    EXPECT_NEAR(first.x, -second.x, 1e-9);
    EXPECT_NEAR(std::fabs(first.z), side, 1e-9);
    EXPECT_NEAR(first.z, second.z, 1e-9);
}

TEST_F(SceneLightsTest, SystemLightsArePlacedAroundTheSceneWhenItsBoundsChange) {
    Held<CSceneObject> scene;
    // The lamp is the only thing that can give this scene bounds, and lights count only under this
    // flag. Without it there would be no radius to measure against.
    scene->SetSceneFlagBits(CSceneObject::kLightsInBounds);
    CLightObject* lamp = scene->AddNewLight(false, false, false);
    lamp->SetPosition(CVector(3, 1, 0));
    // There is no direct call to UpdateBounds here: setting the time is what brings the bounds and
    // the system lights up to date.
    scene->SetTime(0.0);
    const double radius = scene->GetWorldBoundingRadius();
    ASSERT_GT(radius, 0.0);
    const CVector centre = scene->GetBoundingSphere().GetCenter();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto* sun = static_cast<CLightObject*>(scene->GetSystemLight(i));
        const CVector offset = sun->GetWorldPosition() - centre;
        EXPECT_NEAR(offset.Length(), 2.0 * radius, 1e-5);
        // The light looks along negative Z, so two radii along its positive Z is the place behind
        // it. Standing there, it shines at the centre of the scene.
        const CVector towards = sun->GetRotationMatrix().TransformVector(CVector(0, 0, 2.0 * radius));
        EXPECT_NEAR(offset.x, towards.x, 1e-5);
        EXPECT_NEAR(offset.y, towards.y, 1e-5);
        EXPECT_NEAR(offset.z, towards.z, 1e-5);
    }
}

// The scene's bounds hold its geometry; its own cameras never, its own lights only under scene flag 0x4
// (a light inside a group counts as part of the group). View cameras update their bounds meanwhile.
TEST_F(SceneLightsTest, SceneBoundsTakeLightsOnlyUnderTheFlagAndNeverCameras) {
    Held<CSceneObject> scene;
    auto* sphere = new CSphereObject;
    sphere->EnableUndo();
    sphere->SetRadius(1.0);
    sphere->Regenerate();
    scene->AddChild(sphere);
    // With radius 1 at (2, 3, 0) the ball spans 1 to 3 in X, 2 to 4 in Y and -1 to 1 in Z. The
    // lamp at X = 20 and the camera at X = -30 lie far outside, so either one would visibly
    // stretch the box.
    sphere->SetPathPosition(CVector(2, 3, 0));
    CLightObject* lamp = scene->AddNewLight(false, false, false);
    lamp->SetPathPosition(CVector(20, 0, 0));
    CCameraObject* camera = scene->AddNewCamera(false, false);
    camera->SetPathPosition(CVector(-30, 0, 0));
    CCameraObject* view = scene->CreateViewCamera("Front");
    ASSERT_TRUE(lamp && camera && view);
    // The view camera's bounds are computed once before it moves. They are then out of date until
    // the scene's own update refreshes them, which is checked after the loop.
    view->UpdateBounds();
    view->GetTransform()->SetPathPosition(CVector(0, 0, 40));

    ASSERT_EQ(scene->UpdateBounds(), 1);
    const CBoundingBox ball = sphere->GetBoundingBox();
    const CBoundingBox lampBox = lamp->GetBoundingBox();
    EXPECT_NEAR(ball.GetMin().x, 1.0, 1e-4);
    EXPECT_NEAR(ball.GetMax().y, 4.0, 1e-4);
    // Without the flag the box is the ball's. With it the lamp extends the maximum X, and also the
    // minimum Y, since the lamp sits around Y = 0 and the ball begins at 2.
    struct Case {
        bool lightsInBounds;
        CVector min, max;
    } cases[] = {
        {false, ball.GetMin(), ball.GetMax()},
        {true, CVector(ball.GetMin().x, lampBox.GetMin().y, ball.GetMin().z),
         CVector(lampBox.GetMax().x, ball.GetMax().y, ball.GetMax().z)},
    };
    // The order of the cases matters: the flag is set for the second one and not cleared inside
    // the loop, so the case without lights has to run first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lightsInBounds);
        if (c.lightsInBounds)
            scene->SetSceneFlagBits(CSceneObject::kLightsInBounds);
        ASSERT_EQ(scene->UpdateBounds(), 1);
        const CBoundingBox box = scene->GetBoundingBox();
        const CVector lo = box.GetMin(), hi = box.GetMax();
        // Entries 0 to 2 are the minimum corner and 3 to 5 the maximum, so the printed index names
        // the side that is wrong.
        const double got[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
        const double want[6] = {c.min.x, c.min.y, c.min.z, c.max.x, c.max.y, c.max.z};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(got[k], want[k], 1e-4) << k;
        // The sphere is the box's.
        EXPECT_NEAR(scene->GetBoundingSphere().GetRadius(), 0.5 * (hi - lo).Length(), 1e-4);
    }
    // The view camera has moved to Z = 40 and its own box followed, although the scene's box
    // ignored it.
    EXPECT_NEAR(view->GetBoundingBox().GetCenter().z, 40.0, 1e-4);

    // A light in a group is part of the group's bounds.
    scene->ClearSceneFlagBits(CSceneObject::kLightsInBounds);
    auto* group = new C3DObject;
    group->EnableUndo();
    scene->AddChild(group);
    auto* inner = new CLightObject;
    inner->EnableUndo();
    group->AddChild(inner);
    inner->SetPathPosition(CVector(0, -12, 0));
    scene->UpdateBounds();
    // The inner light is at Y = -12 and its box reaches 0.2 further, which gives -12.2. It counts
    // although the flag is now clear, because it comes in with its group.
    EXPECT_NEAR(scene->GetBoundingBox().GetMin().y, -12.2, 1e-4);
    // The scene's own lamp at X = 20 is out again, so the maximum X is back at the ball's edge.
    EXPECT_NEAR(scene->GetBoundingBox().GetMax().x, ball.GetMax().x, 1e-4);
}

// A scene holding only lights (or nothing) has no bounds, yet its system lights are placed: at its
// centre, where they move back to once the lights leave the bounds.
TEST_F(SceneLightsTest, ASceneWithoutGeometryStillPlacesItsSystemLights) {
    Held<CSceneObject> empty;
    // A result of 1 does not mean that there are bounds, so callers have to ask IsValid as well.
    EXPECT_EQ(empty->UpdateBounds(), 1);
    EXPECT_FALSE(empty->GetBounds().IsValid());

    Held<CSceneObject> scene;
    scene->AddNewLight(false, false, false)->SetPathPosition(CVector(5, 0, 0));
    auto* sun = static_cast<CLightObject*>(scene->GetSystemLight(0));
    ASSERT_TRUE(sun);
    scene->SetSceneFlagBits(CSceneObject::kLightsInBounds);
    ASSERT_EQ(scene->UpdateBounds(), 1);
    // The system light stands two radii from the lamp at X = 5. If the lamp's box reaches 0.2 each
    // way, the radius is about 0.35, so the light is at least 4.3 from the origin.
    EXPECT_GT(sun->GetWorldPosition().Length(), 4.0);
    scene->ClearSceneFlagBits(CSceneObject::kLightsInBounds);
    EXPECT_EQ(scene->UpdateBounds(), 1);
    EXPECT_FALSE(scene->GetBounds().IsValid());
    // With no valid bounds left the light returns to the origin and does not stay where the lamp
    // had put it.
    EXPECT_NEAR(sun->GetWorldPosition().Length(), 0.0, 1e-6);
}

TEST_F(SceneLightsTest, TheLightLimitCountsLightsAndSystemLights) {
    Held<CSceneObject> scene;
    // Fourteen lights and the two default system lights make 16, the limit. The first argument
    // alternates, so plain lights and spot lights are both counted.
    for (int i = 0; i < 14; ++i)
        ASSERT_NE(scene->AddNewLight(i % 2 == 1, true, false), nullptr) << i;
    EXPECT_EQ(scene->GetLightList()->GetCount(), 14);
    EXPECT_FALSE(scene->CanAddLight());
    // A refused light gives null and leaves nothing behind; the child count below is still 14.
    // System lights are refused by the same limit.
    EXPECT_EQ(scene->AddNewLight(false, true, false), nullptr);
    EXPECT_EQ(scene->CreateSystemLight(false), nullptr);
    EXPECT_EQ(scene->GetChildCount(), 14);
    EXPECT_EQ(scene->GetLightList()->GetCount(), 14);
    Held<CLightObject> extra{NewLight("extra", false)};
    // The list drops a light over the limit without reporting it, so a caller must look in the
    // list to know.
    scene->AddToLightList(extra.get());
    EXPECT_FALSE(Listed(scene->GetLightList(), extra.get()));

    // Lighting sets replace the system lights without looking at the limit; only lights are taken.
    C3DObjectList set(10);
    for (const char* name : {"a", "b", "c"})
        set.AddTail(NewLight(name, false));
    set.AddTail(NewCamera("not a light", 0, 0));
    scene->ReplaceSystemLights(&set);
    // Three system lights beside 14 others make 17, one over the limit. The camera in the set was
    // passed over.
    ASSERT_EQ(scene->GetSystemLightList()->GetCount(), 3);
    auto* replaced = static_cast<CLightObject*>(scene->GetSystemLight(0));
    // The scene holds copies, not the objects of the set. The copy keeps its name but is made
    // directional, although the original was a point light.
    EXPECT_NE(replaced, set.GetHead());
    EXPECT_TRUE(replaced->IsDirectional());
    EXPECT_EQ(replaced->GetParent(), scene.get());
    EXPECT_STREQ(replaced->GetName().GetString(), "a");
    // The set's own objects were not taken by the scene, so they are let go here.
    set.RemoveAllAndFree(false);
}

TEST_F(SceneLightsTest, UserLightsAndCamerasLiveInTheTreeAndInTheLists) {
    Held<CSceneObject> scene;
    // The first argument asks for a spot light, as the class check below shows.
    CLightObject* spot = scene->AddNewLight(true, true, false);
    ASSERT_NE(spot, nullptr);
    EXPECT_TRUE(spot->IsKindOf(KT_RUNTIME_CLASS(CSpotLightObject)));
    EXPECT_EQ(spot->GetParent(), scene.get());
    EXPECT_TRUE(Listed(scene->GetLightList(), spot));
    EXPECT_TRUE(spot->GetLightFlags() & CLightObject::kSceneLight);
    EXPECT_TRUE(spot->IsOn());
    // Comparing the masked value demands both bits; a plain truth test would pass with only one of
    // them set.
    EXPECT_EQ(spot->GetObjectFlags() & 0x600u, 0x600u);
    EXPECT_FALSE(spot->GetName().IsEmpty());

    CCameraObject* camera = scene->AddNewCamera(true, false);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetParent(), scene.get());
    EXPECT_EQ(scene->GetCamera(0), camera);
    EXPECT_TRUE(camera->GetCameraFlags() & CCameraObject::kUserCamera);
    EXPECT_EQ(camera->GetObjectFlags() & 0x600u, 0x600u);
    EXPECT_EQ(scene->FindCamera(camera->GetName().GetString()), camera);
    EXPECT_EQ(scene->FindLight(spot->GetName().GetString(), false), spot);

    // A second default-named camera takes the next number of the camera list.
    CCameraObject* next = scene->AddNewCamera(true, false);
    EXPECT_STRNE(next->GetName().GetString(), camera->GetName().GetString());

    // Removing through the scene takes them out of tree and lists.
    EXPECT_EQ(scene->RemoveChild(camera, 1), 1);
    EXPECT_FALSE(Listed(scene->GetCameraList(), camera));
    // The spot light and the second camera are left. Removing the same camera again finds nothing
    // and returns 0.
    EXPECT_EQ(scene->GetChildCount(), 2);
    EXPECT_EQ(scene->RemoveChild(camera, 1), 0);

    // A light deeper in the tree leaves the light list when its group lets it go.
    auto* group = new C3DObject;
    group->EnableUndo();
    scene->AddChild(group);
    // The Held keeps the light alive after the group has let it go, so that the list can still be
    // searched for it.
    Held<CLightObject> deep{NewLight("deep", false)};
    group->AddChild(deep.get());
    scene->AddToLightList(deep.get());
    ASSERT_TRUE(Listed(scene->GetLightList(), deep.get()));
    // The removal is asked of the group and not of the scene, yet the scene's light list must
    // follow. Otherwise the list would go on naming a light that is no longer in the tree.
    EXPECT_EQ(group->RemoveChild(deep.get(), 1), 1);
    EXPECT_FALSE(Listed(scene->GetLightList(), deep.get()));
    EXPECT_EQ(group->GetChildCount(), 0);
}

TEST_F(SceneLightsTest, SystemLightsAndViewCamerasStayOutsideTheTree) {
    Held<CSceneObject> scene;
    C3DObject* light = scene->GetSystemLight(0);
    // Held before the removal, so the light can still be asked for its parent and passed in a
    // second time.
    Held<C3DObject> keep{light};
    const int children = scene->GetChildCount();
    // RemoveChild also accepts a system light, although it is not a child: it leaves its list,
    // loses its parent, and the child count stays the same.
    EXPECT_EQ(scene->RemoveChild(light, 1), 1);
    EXPECT_EQ(light->GetParent(), nullptr);
    EXPECT_EQ(scene->GetSystemLightList()->GetCount(), 1);
    EXPECT_EQ(scene->GetChildCount(), children);
    EXPECT_EQ(scene->RemoveChild(light, 1), 0);

    CCameraObject* view = scene->CreateViewCamera("front");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetParent(), scene.get());
    EXPECT_EQ(scene->GetChildCount(), children);
    EXPECT_EQ(scene->GetViewCamera(0), view);
    EXPECT_FALSE(view->GetCameraFlags() & CCameraObject::kUserCamera);
    EXPECT_FALSE(view->GetObjectFlags() & C3DObject::kUserObject);
    EXPECT_STREQ(view->GetName().GetString(), "front");
    // Index over the view cameras first, then the cameras.
    CCameraObject* user = scene->AddNewCamera(false, false);
    // With one view camera, index 0 is that camera and index 1 the first user camera. Adding a
    // view camera therefore shifts the index of each user camera.
    EXPECT_EQ(scene->GetCameraByIndex(0), view);
    EXPECT_EQ(scene->GetCameraByIndex(1), user);
    EXPECT_EQ(scene->GetCameraByIndex(2), nullptr);
    EXPECT_EQ(scene->FindCamera("front"), view);
}

TEST_F(SceneLightsTest, ACopiedScenesLightsAndCamerasAreItsOwn) {
    Held<CSceneObject> source;
    CLightObject* light = source->AddNewLight(false, true, false);
    CCameraObject* camera = source->AddNewCamera(true, false);
    source->CreateViewCamera("view");
    // Coloured before the copy is made, so the later change to blue can be told from the source's
    // red.
    light->SetColor(CColor(1, 0, 0));

    Held<CSceneObject> copy{new CSceneObject(*source)};
    ASSERT_EQ(copy->GetLightList()->GetCount(), 1);
    ASSERT_EQ(copy->GetCameraList()->GetCount(), 1);
    ASSERT_EQ(copy->GetSystemLightList()->GetCount(), 2);
    ASSERT_EQ(copy->GetViewCameraList()->GetCount(), 1);
    auto* copiedLight = static_cast<CLightObject*>(copy->GetLight(0));
    auto* copiedCamera = static_cast<CCameraObject*>(copy->GetCamera(0));
    EXPECT_NE(copiedLight, light);
    EXPECT_NE(copiedCamera, camera);
    EXPECT_EQ(copiedLight->GetParent(), copy.get());
    // The copied light has the same place among the children as its source.
    EXPECT_EQ(copy->IndexOfChild(copiedLight), source->IndexOfChild(light));
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(copy->GetSystemLight(i), source->GetSystemLight(i));
        EXPECT_EQ(copy->GetSystemLight(i)->GetParent(), copy.get());
    }
    EXPECT_NE(copy->GetViewCamera(0), source->GetViewCamera(0));
    EXPECT_EQ(copy->GetViewCamera(0)->GetParent(), copy.get());

    // Changes to the copy's lights and cameras stay there.
    copiedLight->SetColor(CColor(0, 0, 1));
    // One change is made to each kind of object, and the source is checked for each below. A
    // shared light or camera would show the change on both sides.
    static_cast<CLightObject*>(copy->GetSystemLight(0))->SetOn(false);
    copy->GetViewCamera(0)->SetName("renamed");
    copiedCamera->SetPosition(CVector(5, 5, 5));
    EXPECT_FLOAT_EQ(light->GetColor().m_red, 1.0f);
    EXPECT_TRUE(static_cast<CLightObject*>(source->GetSystemLight(0))->IsOn());
    EXPECT_STREQ(source->GetViewCamera(0)->GetName().GetString(), "view");
    EXPECT_NE(camera->GetPosition(), CVector(5, 5, 5));

    // A clone has neither system lights nor view cameras; its user lights and cameras are listed.
    Held<CSceneObject> clone{static_cast<CSceneObject*>(source->Clone())};
    // This is where Clone and the copy constructor differ: the constructor's copy above has two
    // system lights and one view camera.
    EXPECT_EQ(clone->GetSystemLightList()->GetCount(), 0);
    EXPECT_EQ(clone->GetViewCameraList()->GetCount(), 0);
    EXPECT_EQ(clone->GetLightList()->GetCount(), 1);
    EXPECT_EQ(clone->GetCameraList()->GetCount(), 1);
}

TEST_F(SceneLightsTest, TimeReachesOnlyViewCamerasThatCarryTheUserFlag) {
    Held<CSceneObject> scene;
    CCameraObject* view = scene->CreateViewCamera("v");
    scene->SetTime(3.0);
    // Without the user flag the view camera stays at time 0 while the scene goes to 3. Once
    // flagged it takes the next time set, 4.
    EXPECT_DOUBLE_EQ(view->GetTime(), 0.0);
    view->SetObjectFlagBits(C3DObject::kUserObject);
    scene->SetTime(4.0);
    EXPECT_DOUBLE_EQ(view->GetTime(), 4.0);
    // System lights receive the time without carrying the user flag.
    EXPECT_DOUBLE_EQ(scene->GetSystemLight(0)->GetTime(), 4.0);
}

// --- Stored forms

TEST_F(SceneLightsTest, CamerasAndLightsRoundTrip) {
    Held<CSceneObject> scene;
    CLightObject* light = scene->AddNewLight(false, true, false);
    light->SetColor(CColor(0.25f, 0.5f, 0.75f));
    CLightObject* spot = scene->AddNewLight(true, true, false);
    CCameraObject* camera = scene->AddNewCamera(true, false);
    camera->SetFocalLength(35.0);
    CCameraObject* view = scene->CreateViewCamera("top view");
    view->SetFocalLength(80.0);
    // Only the second system light is switched off, so a lost state or a swapped order would be
    // noticed after loading.
    static_cast<CLightObject*>(scene->GetSystemLight(1))->SetOn(false);

    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(scene.get()); });
    CSceneObject* loaded = nullptr;
    // Load returns 0 on success and otherwise the cause of the archive exception. The check is
    // fatal because loaded would still be null after a failure.
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CSceneObject>(); }), 0);
    Held<CSceneObject> hold{loaded};

    ASSERT_EQ(loaded->GetLightList()->GetCount(), 2);
    ASSERT_EQ(loaded->GetCameraList()->GetCount(), 1);
    ASSERT_EQ(loaded->GetSystemLightList()->GetCount(), 2) << "the stored ones replace the defaults";
    ASSERT_EQ(loaded->GetViewCameraList()->GetCount(), 1);
    // Two lights and one camera. The system lights and the view camera are stored apart from the
    // children and must not turn up among them.
    EXPECT_EQ(loaded->GetChildCount(), 3);
    auto* loadedLight = static_cast<CLightObject*>(loaded->GetLight(0));
    EXPECT_STREQ(loadedLight->GetName().GetString(), light->GetName().GetString());
    EXPECT_TRUE(loadedLight->GetColor() == light->GetColor());
    EXPECT_TRUE(loaded->GetLight(1)->IsKindOf(KT_RUNTIME_CLASS(CSpotLightObject)));
    EXPECT_STREQ(loaded->GetLight(1)->GetName().GetString(), spot->GetName().GetString());
    auto* loadedCamera = static_cast<CCameraObject*>(loaded->GetCamera(0));
    EXPECT_DOUBLE_EQ(loadedCamera->GetFocalLength(), 35.0);
    EXPECT_EQ(loadedCamera->GetParent(), loaded);
    auto* loadedView = static_cast<CCameraObject*>(loaded->GetViewCamera(0));
    EXPECT_STREQ(loadedView->GetName().GetString(), "top view");
    EXPECT_DOUBLE_EQ(loadedView->GetFocalLength(), 80.0);
    EXPECT_EQ(loadedView->GetParent(), loaded);
    // The view camera has the scene as its parent but no index among its children.
    EXPECT_EQ(loaded->IndexOfChild(loadedView), -1);
    for (int i = 0; i < 2; ++i) {
        auto* before = static_cast<CLightObject*>(scene->GetSystemLight(i));
        auto* after = static_cast<CLightObject*>(loaded->GetSystemLight(i));
        EXPECT_EQ(after->GetParent(), loaded);
        EXPECT_EQ(after->IsOn(), before->IsOn());
        EXPECT_TRUE(after->IsDirectional());
        const CVector a = ShiningDirection(after), b = ShiningDirection(before);
        EXPECT_NEAR(a.x, b.x, 1e-9);
        EXPECT_NEAR(a.y, b.y, 1e-9);
    }
}

// An old scene record around the given lists (versions 2 and 4 share this stream but for the
// environment reference of version 4).
Bytes OldScene(uint32_t version, const std::function<void(KTArchive&)>& children,
               const std::function<void(KTArchive&)>& viewCameras,
               const std::function<void(KTArchive&)>& lights) {
    // The order of these writes is the format, so a field moved or left out makes the reader take
    // what follows for something else. The three callbacks each write a whole list, count
    // included: children after the transform, then view cameras, then lights at the very end.
    return Store([&](KTArchive& ar) {
        ar.WriteDWord(version);
        ar.WriteCount(0); // materials
        ar.WriteDWord(4);
        CPreviewObject preview;
        preview.Serialize(ar);
        ar.WriteDWord(C3DObject::kSceneRoot);
        ar.WriteObject(nullptr);
        ar.WriteCount(0);
        CTransform transform;
        transform.Serialize(ar);
        children(ar);
        ar.WriteDWord(0);
        ar.WriteDouble(1.0);
        ar.WriteDouble(0.5);
        CColor(0.5f, 0.5f, 0.5f).Serialize(ar);
        if (version >= 4)
            ar.WriteObject(nullptr);
        CColor(0.2f, 0.2f, 0.2f).Serialize(ar);
        ar.WriteDWord(10);
        ar.WriteDWord(0);
        viewCameras(ar);
        lights(ar);
    });
}

// The count comes first, so an empty list is just a 0. The same pointer may be given twice, which
// the refusal test uses to store one object under two places.
void WriteList(KTArchive& ar, std::initializer_list<const KTObject*> objects) {
    ar.WriteCount(uint32_t(objects.size()));
    for (const KTObject* object : objects)
        ar.WriteObject(object);
}

TEST_F(SceneLightsTest, OldFilesMoveUserCamerasAndPointLightsIntoTheTree) {
    // Versions 2 and 4 are converted on loading, while version 5 keeps its cameras and lights as
    // stored.
    for (uint32_t version : {2u, 4u, 5u}) {
        SCOPED_TRACE(version);
        Held<CCameraObject> user{NewCamera("user", CCameraObject::kUserCamera, 0)};
        Held<CCameraObject> free{NewCamera("free", CCameraObject::kFreeCamera, 0)};
        // After a quarter turn about Y the expected place, five units along the view, lies on the
        // X axis. A reader that ignored the rotation would put the camera at Z = -5 instead.
        free->RotateAboutAxis(90.0, CVector(0, 1, 0));
        const CVector expected = free->GetRotationMatrix().TransformPoint(CVector(0, 0, -5));
        Held<CLightObject> sun{NewLight("sun", true)};
        Held<CLightObject> lamp{NewLight("lamp", false)};
        const Bytes bytes = OldScene(
            version, [](KTArchive& ar) { WriteList(ar, {}); },
            [&](KTArchive& ar) {
                WriteList(ar, {user.get(), free.get()});
            },
            [&](KTArchive& ar) {
                WriteList(ar, {sun.get(), lamp.get()});
            });
        // The record is read into a scene that already has its two default system lights, so the
        // counts below also show that these are replaced.
        Held<CSceneObject> scene;
        ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { scene->Serialize(ar); }), 0);

        // Every reader puts a stored user camera into the tree and the camera list.
        ASSERT_EQ(scene->GetCameraList()->GetCount(), 1);
        EXPECT_STREQ(scene->GetCamera(0)->GetName().GetString(), "user");
        EXPECT_EQ(scene->GetCamera(0)->GetParent(), scene.get());
        ASSERT_EQ(scene->GetViewCameraList()->GetCount(), 1);
        auto* view = static_cast<CCameraObject*>(scene->GetViewCamera(0));
        EXPECT_EQ(view->GetParent(), scene.get());
        if (version <= 4) {
            // A free camera is placed along its view, and a point light becomes a user light.
            EXPECT_FALSE(view->GetCameraFlags() & CCameraObject::kFreeCamera);
            const CVector at = view->GetPosition();
            EXPECT_NEAR(at.x, expected.x, 1e-9);
            EXPECT_NEAR(at.z, expected.z, 1e-9);
            // Only the directional light remains a system light; the two defaults are gone and the
            // lamp has moved to the tree.
            ASSERT_EQ(scene->GetSystemLightList()->GetCount(), 1);
            EXPECT_STREQ(scene->GetSystemLight(0)->GetName().GetString(), "sun");
            ASSERT_EQ(scene->GetLightList()->GetCount(), 1);
            auto* moved = static_cast<CLightObject*>(scene->GetLight(0));
            EXPECT_STREQ(moved->GetName().GetString(), "lamp");
            EXPECT_EQ(moved->GetParent(), scene.get());
            EXPECT_TRUE(moved->GetLightFlags() & CLightObject::kSceneLight);
            EXPECT_EQ(moved->GetObjectFlags() & 0x600u, 0x600u);
        } else {
            // In version 5 the camera keeps its free flag, and the two system lights are the
            // stored sun and lamp, with neither moved.
            EXPECT_TRUE(view->GetCameraFlags() & CCameraObject::kFreeCamera);
            EXPECT_EQ(scene->GetSystemLightList()->GetCount(), 2);
            EXPECT_EQ(scene->GetLightList()->GetCount(), 0);
        }
    }
}

TEST_F(SceneLightsTest, LightsBeyondTheLimitStayInTheTreeUnlisted) {
    std::vector<CLightObject*> lamps;
    // Sixteen lamps are one more than fits beside a single system light.
    for (int i = 0; i < 16; ++i)
        lamps.push_back(NewLight(("lamp" + std::to_string(i)).c_str(), false));
    Held<CLightObject> sun{NewLight("sun", true)};
    const Bytes bytes = OldScene(
        5,
        [&](KTArchive& ar) {
            ar.WriteCount(uint32_t(lamps.size()));
            for (CLightObject* lamp : lamps)
                ar.WriteObject(lamp);
        },
        [](KTArchive& ar) { WriteList(ar, {}); }, [&](KTArchive& ar) { WriteList(ar, {sun.get()}); });
    // The bytes already hold the lamps, so the originals can go before loading.
    for (CLightObject* lamp : lamps)
        delete lamp;
    Held<CSceneObject> scene;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { scene->Serialize(ar); }), 0);
    EXPECT_EQ(scene->GetChildCount(), 16);
    // The limit of 16 is made up of 15 listed lights and the one stored system light. Had the two
    // defaults still counted, only 14 would fit. The sixteenth lamp is kept as a child, so loading
    // loses no object.
    EXPECT_EQ(scene->GetLightList()->GetCount(), 15);
    EXPECT_EQ(scene->GetSystemLightList()->GetCount(), 1);
}

TEST_F(SceneLightsTest, HostileSceneListsAreRefused) {
    Held<CCameraObject> child{NewCamera("child", 0, 0)};
    Held<CLightObject> lamp{NewLight("lamp", true)};
    // Each case replaces one of the two lists, and cause is the exception code that Load has to
    // return.
    struct Case {
        const char* what;
        std::function<void(KTArchive&)> views;
        std::function<void(KTArchive&)> lights;
        int cause;
    };
    const Case cases[] = {
        // A view camera that names the tree's camera again would have two parents.
        {"child named again", [&](KTArchive& ar) { WriteList(ar, {child.get()}); },
         [](KTArchive& ar) { WriteList(ar, {}); }, KTArchiveException::badIndex},
        {"light among the view cameras", [&](KTArchive& ar) { WriteList(ar, {lamp.get()}); },
         [](KTArchive& ar) { WriteList(ar, {}); }, KTArchiveException::badClass},
        {"camera among the system lights", [](KTArchive& ar) { WriteList(ar, {}); },
         [&](KTArchive& ar) { WriteList(ar, {child.get()}); }, KTArchiveException::badClass},
        {"one light twice", [](KTArchive& ar) { WriteList(ar, {}); },
         [&](KTArchive& ar) {
             WriteList(ar, {lamp.get(), lamp.get()});
         },
         KTArchiveException::badIndex},
    };
    // The camera among the system lights is both of the wrong class and already in the tree; the
    // expected cause is badClass, so the class decides there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The camera is stored as a child in every case, which is what makes naming it among the
        // view cameras a repeat. Version 5 is used, whose lists are not converted.
        const Bytes bytes = OldScene(
            5, [&](KTArchive& ar) { WriteList(ar, {child.get()}); }, c.views, c.lights);
        Held<CSceneObject> scene;
        // The scene is still destroyed normally after the refusal, so a load that stops midway
        // must leave it fit for its destructor.
        EXPECT_EQ(Load(bytes, [&](KTArchive& ar) { scene->Serialize(ar); }), c.cause);
    }
}

} // namespace
