// Framing a camera on the objects of its scene: which objects each framing entry takes into account.
#include "scene/CCameraObject.h"

#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "render/CDrawingParameters.h"
#include "scene/CLightObject.h"
#include "scene/CSceneObject.h"
#include "scene/KTCameraSettings.h"

using namespace scenetest;

namespace {

// Each test compares where the scene's camera ends up with where a lone camera ends up when it
// frames the expected box. That makes the tests depend on which objects are counted, not on the
// framing formula.
class CCameraFramingTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        camera = scene->AddNewCamera(false, false);
        other = scene->AddNewCamera(false, false);
        light = scene->AddNewLight(false, false, false);
        ASSERT_TRUE(camera && other && light);
        // The second camera and the light go to opposite sides on the x axis, so a wrongly counted
        // or forgotten one visibly widens or shifts the box.
        other->SetPathPosition(CVector(-10, 0, 0));
        light->SetPathPosition(CVector(10, 0, 0));
        // The framing calls take this projection as input. Its size must match the one in
        // FramedEye, or the two eyes would differ for the same box.
        ASSERT_EQ(camera->SetupProjection(&parameters, 160, 120, false), 1);
    }

    // Where a fresh camera stands after framing the box.
    CVector FramedEye(const CVector& min, const CVector& max) {
        // The reference camera belongs to no scene, and both sides use the margin 1.2, so only the
        // box decides the result.
        Held<CCameraObject> reference;
        CDrawingParameters p;
        reference->SetupProjection(&p, 160, 120, false);
        reference->FrameBox(&p, min, max, 1.2);
        return reference->GetTransform()->pathPosition;
    }

    void ExpectEye(const CVector& expected) {
        const CVector eye = camera->GetTransform()->pathPosition;
        EXPECT_NEAR(eye.x, expected.x, 1e-4);
        EXPECT_NEAR(eye.y, expected.y, 1e-4);
        EXPECT_NEAR(eye.z, expected.z, 1e-4);
    }

    // Only the scene is held; the raw pointers below refer to objects it created and are used
    // while it lives.
    Held<CSceneObject> scene;
    CDrawingParameters parameters;
    CCameraObject* camera = nullptr;
    CCameraObject* other = nullptr;
    CLightObject* light = nullptr;
};

} // namespace

TEST_F(CCameraFramingTest, AllObjectsTakeLightsAndOtherCamerasButNotItself) {
    // If the camera counted itself, the box would reach up to y = 50. The expected box instead
    // runs from 0.05 beyond the other camera at -10 to 0.2 beyond the light at 10.
    camera->SetPathPosition(CVector(0, 50, 0));
    camera->FrameAllObjects(&parameters, 1.2);
    ExpectEye(FramedEye(CVector(-10.05, -0.2, -0.2), CVector(10.2, 0.2, 0.2)));
}

TEST_F(CCameraFramingTest, ObjectsAndVisibleObjectsLeaveLightsAndCamerasOut) {
    // With lights and cameras left out nothing remains, and the box from -1 to 1 is framed in its
    // place.
    const CVector unitBox = FramedEye(CVector(-1, -1, -1), CVector(1, 1, 1));
    camera->FrameObjects(&parameters, 1.2);
    ExpectEye(unitBox);
    // Moved away first, so the second check cannot pass on the position left by the first framing.
    camera->SetPathPosition(CVector(3, 3, 3));
    camera->FrameVisibleObjects(&parameters, 1.2);
    ExpectEye(unitBox);
    EXPECT_FALSE(camera->SceneContainsGeometry(false));
}

TEST_F(CCameraFramingTest, SceneBoxTakesTheScenesOwnBounds) {
    // Cameras and lights are not part of the scene's bounds: without geometry the unit box is framed.
    ASSERT_EQ(scene->UpdateBounds(), 1);
    EXPECT_FALSE(scene->GetBounds().IsValid());
    camera->FrameSceneBox(&parameters, 1.2);
    ExpectEye(FramedEye(CVector(-1, -1, -1), CVector(1, 1, 1)));
    // With lights in the bounds the box holds the light but still no camera.
    scene->SetSceneFlagBits(CSceneObject::kLightsInBounds);
    camera->SetPathPosition(CVector(0, 0, 0));
    // The new flag shows in the box only after the bounds are updated again. The light at x = 10
    // then gives 9.8 to 10.2, while a counted camera would pull the minimum down to the origin or
    // to -10.
    scene->UpdateBounds();
    const CBoundingBox box = scene->GetBoundingBox();
    EXPECT_NEAR(box.GetMin().x, 9.8, 1e-5);
    EXPECT_NEAR(box.GetMax().x, 10.2, 1e-5);
    camera->FrameSceneBox(&parameters, 1.2);
    ExpectEye(FramedEye(box.GetMin(), box.GetMax()));
}

TEST_F(CCameraFramingTest, ACameraOutsideAScene) {
    Held<CCameraObject> alone;
    // Without a scene there is nothing to collect, so the camera has to stay where it is.
    const CVector before = alone->GetTransform()->pathPosition;
    alone->FrameAllObjects(&parameters, 1.2);
    alone->FrameSceneBox(&parameters, 1.2);
    EXPECT_EQ(alone->GetTransform()->pathPosition, before);
    // The box itself is usable; the missing parameters alone keep the camera in place.
    alone->FrameBox(nullptr, CVector(), CVector(1, 1, 1), 1.0);
    EXPECT_EQ(alone->GetTransform()->pathPosition, before);
}

namespace {

// The corners of an object's local box in image coordinates of the camera's picture, against the
// perspective and orthographic projections worked out here.
class ProjectCornersTest : public UndoTest {};

TEST_F(ProjectCornersTest, PerspectiveAndOrthographicPictures) {
    Held<CCameraObject> camera;
    // Replaces the default placement, so that camera space equals world space and the formulas
    // below need no view matrix.
    camera->GetTransform()->SetMatricesIdentity();
    camera->SetNearDistance(1.0);
    camera->SetFarDistance(100.0);
    Held<C3DObject> object;
    object->GetTransform()->SetMatricesIdentity();
    object->GetTransform()->matrix.SetTranslation(CVector(1, 2, -10));
    // The matrix and its inverse are separate fields, so both have to be set for the same
    // translation.
    object->GetTransform()->inverseMatrix.SetInverseTranslation(CVector(1, 2, -10));
    object->GetLocalBoundsRecord().SetFromMinMax(CVector(-1, -0.5, -2), CVector(1, 0.5, 2));
    KTCameraSettings settings;
    settings.imageWidth = 200;
    settings.imageHeight = 100;
    settings.filmWidth = 36;
    settings.filmHeight = 18;
    settings.focalX = settings.focalY = 9;
    settings.shiftX = 4;
    CVector corners[8];
    ASSERT_EQ(object->ProjectLocalBoundsCorners(&settings, camera.get(), corners), 1);
    // Frustum at the near plane: width 200 / 36 × 9 = 50 from x = 9 × 4 / 36 − 25 = −24; height 50
    // centred.
    const double l = -24, r = 26, b = -25, t = 25, n = 1, f = 100;
    const CVector lo(-1, -0.5, -2), hi(1, 0.5, 2);
    // The order of the corners is part of the result: corner 0 has all minima and corner 4 all
    // maxima.
    const CVector box[8] = {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z},
                            {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}};
    for (int i = 0; i < 8; ++i) {
        const CVector p = box[i] + CVector(1, 2, -10);
        // Dividing by the distance in front of the camera gives -1 to 1 on each axis, which is
        // then mapped to 200 by 100 pixels and a depth of 0 to 1. Corner 0 lies at (0, 1.5, -12),
        // so w is 12.
        const double w = -p.z;
        const double x = (2 * n / (r - l) * p.x + (r + l) / (r - l) * p.z) / w;
        const double y = (2 * n / (t - b) * p.y + (t + b) / (t - b) * p.z) / w;
        const double z = (-(f + n) / (f - n) * p.z - 2 * f * n / (f - n)) / w;
        EXPECT_NEAR(corners[i].x, (x + 1) / 2 * 200, 1e-9) << i;
        EXPECT_NEAR(corners[i].y, (y + 1) / 2 * 100, 1e-9) << i;
        EXPECT_NEAR(corners[i].z, (z + 1) / 2, 1e-12) << i;
    }
    // Orthographic: half-extents W/2 × zoom and H/2 × zoom, whatever the lens.
    settings.flags = KTCameraSettings::kOrthographic;
    settings.zoom = 0.05;
    // An absurd focal length shows that the lens is ignored here. The half-extents are 100 × 0.05
    // = 5 and 50 × 0.05 = 2.5, so corner 0 at x = 0 lands on pixel 100 and corner 4 at y = 2.5 on
    // the upper limit 100.
    settings.focalX = 1234;
    ASSERT_EQ(object->ProjectLocalBoundsCorners(&settings, camera.get(), corners), 1);
    EXPECT_NEAR(corners[0].x, ((0.0) / 5 + 1) / 2 * 200, 1e-9);
    EXPECT_NEAR(corners[4].y, ((2.5) / 2.5 + 1) / 2 * 100, 1e-9);
    // A film height of 0 fails even in orthographic mode.
    settings.filmHeight = 0.0;
    EXPECT_EQ(object->ProjectLocalBoundsCorners(&settings, camera.get(), corners), 0);
    EXPECT_EQ(object->ProjectLocalBoundsCorners(&settings, nullptr, corners), 0);
}

} // namespace
