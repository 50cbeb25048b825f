// Framing a camera on the objects of its scene: which objects each framing entry takes into account.
#include "scene/CCameraObject.h"

#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "render/CDrawingParameters.h"
#include "scene/CLightObject.h"
#include "scene/CSceneObject.h"

using namespace scenetest;

namespace {

class CCameraFramingTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        camera = scene->AddNewCamera(false, false);
        other = scene->AddNewCamera(false, false);
        light = scene->AddNewLight(false, false, false);
        ASSERT_TRUE(camera && other && light);
        other->SetPathPosition(CVector(-10, 0, 0));
        light->SetPathPosition(CVector(10, 0, 0));
        ASSERT_EQ(camera->SetupProjection(&parameters, 160, 120, false), 1);
    }

    // Where a fresh camera stands after framing the box.
    CVector FramedEye(const CVector& min, const CVector& max) {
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

    Held<CSceneObject> scene;
    CDrawingParameters parameters;
    CCameraObject* camera = nullptr;
    CCameraObject* other = nullptr;
    CLightObject* light = nullptr;
};

} // namespace

TEST_F(CCameraFramingTest, AllObjectsTakeLightsAndOtherCamerasButNotItself) {
    camera->SetPathPosition(CVector(0, 50, 0));
    camera->FrameAllObjects(&parameters, 1.2);
    ExpectEye(FramedEye(CVector(-10.05, -0.2, -0.2), CVector(10.2, 0.2, 0.2)));
}

TEST_F(CCameraFramingTest, ObjectsAndVisibleObjectsLeaveLightsAndCamerasOut) {
    const CVector unitBox = FramedEye(CVector(-1, -1, -1), CVector(1, 1, 1));
    camera->FrameObjects(&parameters, 1.2);
    ExpectEye(unitBox);
    camera->SetPathPosition(CVector(3, 3, 3));
    camera->FrameVisibleObjects(&parameters, 1.2);
    ExpectEye(unitBox);
    EXPECT_FALSE(camera->SceneContainsGeometry(false));
}

TEST_F(CCameraFramingTest, SceneBoxTakesTheScenesOwnBounds) {
    scene->UpdateBounds();
    const CBoundingBox box = scene->GetBoundingBox();
    camera->FrameSceneBox(&parameters, 1.2);
    ExpectEye(FramedEye(box.GetMin(), box.GetMax()));
    // The scene's bounds hold every camera, this one too.
    EXPECT_LT(box.GetMin().x, -10.0);
    EXPECT_GT(box.GetMax().x, 10.0);
}

TEST_F(CCameraFramingTest, ACameraOutsideAScene) {
    Held<CCameraObject> alone;
    const CVector before = alone->GetTransform()->pathPosition;
    alone->FrameAllObjects(&parameters, 1.2);
    alone->FrameSceneBox(&parameters, 1.2);
    EXPECT_EQ(alone->GetTransform()->pathPosition, before);
    alone->FrameBox(nullptr, CVector(), CVector(1, 1, 1), 1.0);
    EXPECT_EQ(alone->GetTransform()->pathPosition, before);
}
