// What a view shows of the scene besides its objects, drawn off screen through a view camera in front of
// the origin: the reference grid, the world-axes gizmo, the thumbnails' checkerboard, the glyphs of a
// point light and a spot light with their GL lights, the camera's frame in its own view and motion
// paths. Positions come from the test's own projection of world points. Pictures are saved under
// pictures/render/ of the build's bin folder.
#include "scene/CSceneObject.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "foundation/UndoManager.h"
#include "render/CDrawingParameters.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/CTransform.h"
#include "tests/support/ViewerPixels.h"

using namespace gltest;
using namespace scenetest;

namespace {

constexpr uint32_t kSceneDrawing = kDrawContent | kDrawChildren | kDrawFilled;

class SceneViewDrawingTest : public UndoTest, protected ViewerPixels {
protected:
    SceneViewDrawingTest() : ViewerPixels(240, 180, 50.0) {}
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
        // The view camera's own glyph and frame stay out of the pictures unless a test shows them.
        viewer->SetObjectFlagBits(C3DObject::kHidden);
    }

    // The view's drawing entry over a black view (or the second-pass entry, which clears the view to its
    // own background first).
    void DrawScene(uint32_t flags, const std::string& picture, bool throughCamera = false) {
        drawing.Begin(0, 0, 0);
        drawing.Parameters().drawFlags = flags;
        if (throughCamera)
            EXPECT_TRUE(viewer->DrawSceneThroughCamera(&drawing.Parameters()));
        else
            EXPECT_EQ(viewer->DrawScene(&drawing.Parameters()), 1);
        drawing.End();
        drawing.Save(picture);
    }

    Held<CSceneObject> scene;
};

const Rgb kBlack{{0, 0, 0}};
// The perspective views' background of the second-pass entry.
const Rgb kViewBlue{{77, 128, 178}};

TEST_F(SceneViewDrawingTest, TheFrontGridHasALineAtEveryWholeUnitAndTheAxesInColour) {
    ASSERT_TRUE(drawing.IsReady());
    // Only the front grid (the xy plane). An empty scene has no bounds: the grid spans the default size 5,
    // f = 2 x 5 = 10, one decade, so lines 10 / (10 x 1) = 1 apart out to 10.
    viewer->SetCameraFlags((viewer->GetCameraFlags() & ~(CCameraObject::kLeftRightView |
                                                          CCameraObject::kTopBottomView)) |
                           CCameraObject::kFrontBackView);
    DrawScene(kSceneDrawing | kDrawGrid, "scene_front_grid");
    const Rgb grey{{204, 204, 204}};
    for (int k = -3; k <= 3; ++k) {
        if (k == 0)
            continue;
        EXPECT_TRUE(AnyNear(CVector(k, 0.5, 0), 1, grey, 2)) << "vertical line " << k;
        if (std::abs(k) <= 2) {
            EXPECT_TRUE(AnyNear(CVector(0.5, k, 0), 1, grey, 2)) << "horizontal line " << k;
        }
        for (const double y : {-1.5, 0.5, 1.5})
            EXPECT_EQ(At(CVector(k + 0.5, y, 0)), kBlack) << k << ", " << y;
    }
    EXPECT_TRUE(AnyNear(CVector(0.5, 0, 0), 1, Rgb{{255, 0, 0}}, 2)); // x axis
    EXPECT_TRUE(AnyNear(CVector(0, 0.5, 0), 1, Rgb{{0, 255, 0}}, 2)); // y axis
    // No grey line runs along the axes themselves.
    EXPECT_FALSE(AnyNear(CVector(1.5, 0, 0), 0, grey, 2));

    // Without the grid flag only the background is drawn.
    DrawScene(kSceneDrawing, "scene_no_grid");
    for (int y = 0; y < drawing.Height(); y += 3)
        for (int x = 0; x < drawing.Width(); x += 3)
            ASSERT_EQ(drawing.Pixel(x, y), kBlack) << x << ", " << y;
}

TEST_F(SceneViewDrawingTest, WorldAxesReachTheirLengthInTheirColoursAroundAWhiteCube) {
    ASSERT_TRUE(drawing.IsReady());
    // The gizmo's size is the eye's distance from the scene's origin / 2.5 = 2.4; handles 1.1 x that.
    const double handle = 1.1 * 6 / 2.5;
    struct Case {
        CVector constraint;
        Rgb x, y;
    } cases[] = {
        {CVector(0, 0, 0), {{255, 0, 0}}, {{0, 255, 0}}},
        // A constrained axis is white (and ends in a cone).
        {CVector(1, 0, 0), {{255, 255, 255}}, {{0, 255, 0}}},
    };
    for (const Case& c : cases) {
        drawing.Parameters().constraintVector = c.constraint;
        DrawScene(kSceneDrawing | kDrawWorldAxes,
                  c.constraint.x != 0 ? "scene_world_axes_constrained" : "scene_world_axes", true);
        for (const double f : {0.3, 0.6, 0.9}) {
            EXPECT_TRUE(AnyNear(CVector(f * handle, 0, 0), 1, c.x, 2)) << f;
            EXPECT_TRUE(AnyNear(CVector(0, f * handle, 0), 1, c.y, 2)) << f;
        }
        // The ends (sphere or cone) and the cube at the origin; nothing between the axes.
        EXPECT_TRUE(AnyNear(CVector(handle, 0, 0), 1, c.x, 40));
        EXPECT_TRUE(Near(At(CVector(0, 0, 0)), Rgb{{255, 255, 255}}, 2));
        EXPECT_EQ(At(CVector(0.5 * handle, 0.5 * handle, 0)), kViewBlue);
        EXPECT_EQ(At(CVector(-0.5 * handle, -0.5 * handle, 0)), kViewBlue);
    }
    // Without the flag there is no gizmo.
    drawing.Parameters().constraintVector = CVector();
    DrawScene(kSceneDrawing, "scene_no_world_axes", true);
    EXPECT_EQ(At(CVector(0.5 * handle, 0, 0)), kViewBlue);
}

TEST_F(SceneViewDrawingTest, TheCheckerboardHasSevenBySevenCellsOverTheView) {
    ASSERT_TRUE(drawing.IsReady());
    scene->SetSceneFlagBits(CSceneObject::kCheckerBackdrop);
    DrawScene(kSceneDrawing, "scene_checkerboard");
    // Cells counted from the bottom left: light grey (0.6) where row and column are both even or both
    // odd, the cleared 0.55 between.
    const int w = drawing.Width(), h = drawing.Height();
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 7; ++column) {
            const int x = int((column + 0.5) * w / 7), y = h - 1 - int((row + 0.5) * h / 7);
            const int grey = (row + column) % 2 == 0 ? 153 : 140;
            EXPECT_TRUE(Near(drawing.Pixel(x, y), Rgb{{grey, grey, grey}}, 1))
                << row << ", " << column << ": " << drawing.Pixel(x, y);
        }
    // Without the flag the background colour.
    scene->ClearSceneFlagBits(CSceneObject::kCheckerBackdrop);
    DrawScene(kSceneDrawing, "scene_plain_background");
    EXPECT_EQ(drawing.Pixel(w / 14, h - 1 - h / 14), kBlack);
}

TEST_F(SceneViewDrawingTest, APointLightsGlyphIsCentredOnItsPosition) {
    ASSERT_TRUE(drawing.IsReady());
    Held<CLightObject> light;
    light->SetPathPosition(CVector(1.5, 1.0, 0));
    scene->AddChild(light.get());
    scene->AddToLightList(light.get());
    // The spikes and ball are symmetric about the light: the centre of their pixels is its projection,
    // at the views' size (|z| / 15, a few pixels here) and at model size (flag 0x20000000).
    const auto centre = WindowOfWorld(CVector(1.5, 1.0, 0));
    for (const bool modelSize : {false, true}) {
        DrawScene(kSceneDrawing | (modelSize ? uint32_t(kDrawViewScaleGlyphs) : 0u),
                  modelSize ? "scene_point_light_glyph_model_size" : "scene_point_light_glyph");
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < drawing.Height(); ++y)
            for (int x = 0; x < drawing.Width(); ++x)
                if (!(drawing.Pixel(x, y) == kBlack)) {
                    EXPECT_LT(std::hypot(x + 0.5 - centre[0], y + 0.5 - centre[1]), modelSize ? 16 : 5)
                        << x << ", " << y;
                    sx += x + 0.5;
                    sy += y + 0.5;
                    ++n;
                }
        ASSERT_GT(n, modelSize ? 60 : 6);
        EXPECT_NEAR(sx / n, centre[0], 0.75) << modelSize;
        EXPECT_NEAR(sy / n, centre[1], 0.75) << modelSize;
    }
    DrawScene(kSceneDrawing, "scene_point_light_glyph");
    // On and not selected: yellow ball.
    EXPECT_TRUE(AnyNear(CVector(1.5, 1.0, 0), 1, Rgb{{255, 255, 0}}, 2));
    // Selected: red.
    light->SetObjectFlagBits(C3DObject::kSelected);
    DrawScene(kSceneDrawing, "scene_point_light_glyph_selected");
    EXPECT_TRUE(AnyNear(CVector(1.5, 1.0, 0), 1, Rgb{{255, 0, 0}}, 2));
    EXPECT_FALSE(AnyNear(CVector(1.5, 1.0, 0), 6, Rgb{{255, 255, 0}}, 2));
}

TEST_F(SceneViewDrawingTest, ASpotLightShowsItsLampAndTheConeAtItsTargetAndSetsAGLSpot) {
    ASSERT_TRUE(drawing.IsReady());
    Held<CSpotLightObject> spot;
    spot->GetTransform()->RelabelRotationList();
    spot->SetConeAngle(40.0);
    spot->SetPathPosition(CVector(-1, 1, 0));
    spot->SetPosition(CVector(-1, 1, -3));
    scene->AddChild(spot.get());
    scene->AddToLightList(spot.get());
    drawing.Begin(0, 0, 0);
    drawing.Parameters().drawFlags = kSceneDrawing;
    EXPECT_EQ(viewer->DrawScene(&drawing.Parameters()), 1);
    // The GL spot in eye space: the view looks down -z from (0, 0, 6).
    GLfloat position[4], direction[4], cutoff = 0;
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
    drawing.End();
    drawing.Save("scene_spot_light_glyph");
    EXPECT_NEAR(position[0], -1, 1e-4);
    EXPECT_NEAR(position[1], 1, 1e-4);
    EXPECT_NEAR(position[2], -6, 1e-4);
    EXPECT_EQ(position[3], 1.0f);
    EXPECT_NEAR(direction[0], 0, 1e-4);
    EXPECT_NEAR(direction[1], 0, 1e-4);
    EXPECT_NEAR(direction[2], -1, 1e-4);
    EXPECT_NEAR(cutoff, 40.0, 1e-3);

    // The cone's circle at the target, radius tan(40 / 2) x 3, seen face on; the red shade at the lamp.
    const double r = std::tan(20.0 * M_PI / 180) * 3;
    for (int i = 0; i < 8; ++i) {
        const double a = (i + 0.5) * M_PI / 4;
        EXPECT_TRUE(AnyNear(CVector(-1 + r * std::cos(a), 1 + r * std::sin(a), -3), 1, Rgb{{230, 230, 0}}, 2))
            << i;
    }
    EXPECT_TRUE(AnyNear(CVector(-1, 1, 0), 4, Rgb{{230, 0, 0}}, 2));
    EXPECT_EQ(At(CVector(-1 + 1.6 * r, 1, -3)), kBlack);
}

TEST_F(SceneViewDrawingTest, InItsOwnViewACameraShowsItsFieldOfViewAtTheTarget) {
    ASSERT_TRUE(drawing.IsReady());
    // A long lens (a narrow view) inside the drawing's wider one, so that the frame shows.
    viewer->SetFocalLength(120.0);
    viewer->ClearObjectFlagBits(C3DObject::kHidden);
    const double angle = viewer->GetViewAngle();
    ASSERT_LT(angle, 30.0);
    DrawScene(kSceneDrawing, "scene_camera_own_view", true);
    // The frame at the target distance 6, half sizes tan((angle + 1) / 2) x 6 and that / aspect.
    const double half = std::tan((angle + 1.0) * M_PI / 360.0) * 6;
    const double aspect = drawing.Parameters().projection.aspect;
    const Rgb cyan{{0, 255, 255}};
    for (const double f : {-0.5, 0.0, 0.5}) {
        EXPECT_TRUE(AnyNear(CVector(f * half, half / aspect, 0), 1, cyan, 2)) << f;
        EXPECT_TRUE(AnyNear(CVector(f * half, -half / aspect, 0), 1, cyan, 2)) << f;
        EXPECT_TRUE(AnyNear(CVector(half, f * half / aspect, 0), 1, cyan, 2)) << f;
        EXPECT_TRUE(AnyNear(CVector(-half, f * half / aspect, 0), 1, cyan, 2)) << f;
    }
    EXPECT_EQ(At(CVector(0.5 * half, 0.5 * half / aspect, 0)), kViewBlue);
    EXPECT_EQ(At(CVector(1.3 * half, 0, 0)), kViewBlue);
}

TEST_F(SceneViewDrawingTest, MotionPathsAreMagentaLinesOrBlackWithKeyBoxesWhenMarked) {
    ASSERT_TRUE(drawing.IsReady());
    Held<C3DObject> mover;
    scene->AddChild(mover.get());
    mover->SetPathPosition(CVector(-2, -1, 0));
    // A second key 4 units to the right (keys after the first are relative to it).
    {
        KTUndoSuppressor suppress;
        auto* key = new CBezierTranslationKeyFrame;
        key->EnableUndo();
        key->SetTimes(10);
        key->SetTangentMode(2);
        key->SetPosition(CVector(4, 0, 0));
        mover->GetTransform()->pathKeys->InsertSorted(key);
    }
    ASSERT_EQ(mover->GetTransform()->pathKeys->GetKeyCount(), 2);
    DrawScene(kSceneDrawing | kDrawMotionPaths, "scene_motion_path");
    const Rgb magenta{{255, 0, 255}};
    for (const double x : {-1.5, 0.0, 1.5})
        EXPECT_TRUE(AnyNear(CVector(x, -1, 0), 1, magenta, 2)) << x;
    EXPECT_EQ(At(CVector(0, -0.5, 0)), kBlack);
    EXPECT_EQ(At(CVector(2.5, -1, 0)), kBlack);
    // Without the flag no path.
    DrawScene(kSceneDrawing, "scene_no_motion_path");
    EXPECT_FALSE(AnyNear(CVector(0, -1, 0), 1, magenta, 2));

    // A marked, selected object: the path in black (not seen on black) with a blue box at each key.
    mover->SetObjectFlagBits(C3DObject::kSelected);
    mover->SetMarked();
    DrawScene(kSceneDrawing | kDrawMotionPaths, "scene_motion_path_keys");
    EXPECT_FALSE(AnyNear(CVector(0, -1, 0), 1, magenta, 2));
    EXPECT_TRUE(AnyNear(CVector(-2, -1, 0), 2, Rgb{{0, 0, 255}}, 2));
    EXPECT_TRUE(AnyNear(CVector(2, -1, 0), 2, Rgb{{0, 0, 255}}, 2));
    EXPECT_EQ(At(CVector(0, -1, 0)), kBlack);
}

} // namespace
