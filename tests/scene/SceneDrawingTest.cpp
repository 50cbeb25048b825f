// A scene drawn through a view camera: a light's glyph and its GL light, another camera's glyph, and
// picking through the camera. Pictures are saved under pictures/render/ of the build's bin folder.
#include "scene/CSceneObject.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "tests/support/GLTestSupport.h"

using namespace gltest;
using namespace scenetest;

namespace {

class SceneDrawingTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        scene->RemoveAllSystemLights();
        scene->SetBackgroundColor(CColor(0, 0, 0));
        viewer = scene->CreateViewCamera("view");
        ASSERT_NE(viewer, nullptr);
        viewer->GetTransform()->RelabelRotationList();
        viewer->SetPathPosition(CVector(0, 0, 6));
        viewer->SetPosition(CVector(0, 0, 0));
        viewer->SetRoll(0.0);
        light->SetPathPosition(CVector(1.5, 1.0, 0));
        // Cameras look from the path position (the eye) to the position (the target).
        other->GetTransform()->RelabelRotationList();
        other->SetRoll(0.0);
        other->SetPathPosition(CVector(-1.5, -0.8, 0));
        other->SetPosition(CVector(-1.5, -0.8, -4));
        scene->AddChild(light.get());
        scene->AddToLightList(light.get());
        scene->AddChild(other.get());
        scene->AddToCameraList(other.get());
    }

    // The window position of a world point seen through the viewer.
    std::array<int, 2> PixelOf(const CVector& world) {
        CMatrix view = viewer->GetWorldMatrix(true);
        view.Invert();
        const CVector e = view.TransformPoint(world);
        const auto w = WindowOf(drawing.Parameters().projection, e.x, e.y, e.z);
        return {int(w[0]), int(w[1])};
    }

    bool AnyNear(const std::array<int, 2>& at, int radius, const Rgb& colour, int tolerance) {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const int x = at[0] + dx, y = at[1] + dy;
                if (x >= 0 && y >= 0 && x < drawing.Width() && y < drawing.Height() &&
                    Near(drawing.Pixel(x, y), colour, tolerance))
                    return true;
            }
        return false;
    }

    OffscreenDrawing drawing{240, 180, 50.0};
    Held<CSceneObject> scene;
    CCameraObject* viewer = nullptr;
    Held<CLightObject> light;
    Held<CCameraObject> other;
};

TEST_F(SceneDrawingTest, GlyphsOfALightAndACameraShowWhereTheViewPutsThem) {
    ASSERT_TRUE(drawing.IsReady());
    CDrawingParameters& parameters = drawing.Parameters();
    drawing.Begin(0, 0, 0);
    parameters.drawFlags = kDrawContent | kDrawChildren | kDrawFilled;
    EXPECT_EQ(viewer->DrawScene(&parameters), 1);
    // The light went to GL in eye space, at its world position seen from the viewer.
    GLfloat position[4] = {0, 0, 0, 0};
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    CMatrix view = viewer->GetWorldMatrix(true);
    view.Invert();
    const CVector eye = view.TransformPoint(light->GetWorldPosition());
    EXPECT_NEAR(position[0], eye.x, 1e-4);
    EXPECT_NEAR(position[1], eye.y, 1e-4);
    EXPECT_NEAR(position[2], eye.z, 1e-4);
    EXPECT_EQ(position[3], 1.0f);
    drawing.End();
    drawing.Save("scene_light_and_camera_glyphs");
    EXPECT_EQ(parameters.GetCamera(), viewer);

    // The light's overlay: yellow spikes and ball (it is on and not selected); the camera: cyan lines.
    EXPECT_TRUE(AnyNear(PixelOf(CVector(1.5, 1.0, 0)), 3, Rgb{{255, 255, 0}}, 2));
    EXPECT_TRUE(AnyNear(PixelOf(CVector(-1.5, -0.8, 0)), 4, Rgb{{0, 255, 255}}, 2));
    // Far from both nothing is drawn.
    EXPECT_EQ(drawing.Pixel(5, 5), (Rgb{{0, 0, 0}}));
}

TEST_F(SceneDrawingTest, PickingThroughTheCameraNamesTheLightAndCameraGlyphs) {
    ASSERT_TRUE(drawing.IsReady());
    CDrawingParameters& parameters = drawing.Parameters();
    parameters.glContext = &drawing.Dib().GetContext();
    parameters.drawFlags = kDrawContent | kDrawChildren | kDrawFilled | kDrawPicking;
    KTGLPickNames& names = drawing.Dib().GetContext().GetPickNames();
    struct Case {
        CVector at;
        const C3DObject* object;
        uint32_t mark;
    } cases[] = {{CVector(1.5, 1.0, 0), light.get(), 18}, {CVector(-1.5, -0.8, 0), other.get(), 17}};
    for (const Case& c : cases) {
        std::vector<uint32_t> buffer(512);
        const auto pixel = PixelOf(c.at);
        const int count =
            viewer->PickSceneAt(&parameters, pixel[0], pixel[1], buffer.data(), int(buffer.size()));
        const auto hits = KTGLPickNames::ReadHits(buffer.data(), buffer.size(), count);
        bool found = false;
        for (const KTGLHitRecord& hit : hits)
            found = found || (hit.names.size() == 4 && names.ObjectOf(hit.names[0]) == c.object &&
                              hit.names[2] == c.mark);
        EXPECT_TRUE(found) << c.mark;
    }
    std::vector<uint32_t> buffer(512);
    EXPECT_EQ(viewer->PickSceneAt(&parameters, 5, 5, buffer.data(), int(buffer.size())), 0);
}

} // namespace
