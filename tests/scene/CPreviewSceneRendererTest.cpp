// The preview scene renderer's private scenes: which objects take the material under preview, the
// bare scenes, the lights a lighting preset lends and the model a model preset shows.
#include "scene/CPreviewSceneRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "materials/patterns/CMapObject.h"
#include "movie/KTMemoryDIB.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"
#include "tests/support/PicturePath.h"

using namespace scenetest;

namespace {

class PreviewRendererTest : public UndoTest {
protected:
    // Google Test makes a new fixture object for each test, so the resources are there before a
    // renderer is built and go after it is destroyed.
    WithResources resources;
};

} // namespace

TEST_F(PreviewRendererTest, TheBuiltInMaterialSceneGivesThreeObjectsTheMaterial) {
    CPreviewSceneRenderer renderer(1, 0);
    ASSERT_NE(renderer.GetScene(), nullptr);
    ASSERT_NE(renderer.GetCamera(), nullptr);
    EXPECT_EQ(renderer.GetScene()->GetMaximumTraceDepth(), 20);
    EXPECT_EQ(renderer.GetScene()->GetEnvironment(), renderer.GetPreviewSky());
    // The four objects and the white light far off.
    ASSERT_EQ(renderer.GetScene()->GetChildCount(), 5);
    EXPECT_TRUE(renderer.GetScene()->GetChildAt(0)->IsLight());
    ASSERT_EQ(renderer.GetPreviewObjects().GetCount(), 3);
    // A diffuse value of 0.33 marks the material. It is copied and not calculated, so an exact
    // comparison finds the bound copies.
    Held<CMaterial> red(NewMaterial("Red", 0.33f));
    renderer.ApplyMaterial(red.get());
    int showing = 0;
    // Child 0 is the light. Of the other four, three take the previewed material and the checker
    // plane keeps its own.
    for (int i = 1; i < renderer.GetScene()->GetChildCount(); ++i) {
        C3DObject* child = renderer.GetScene()->GetChildAt(i);
        CMaterial* material = child->GetSurfaceMaterial(0);
        ASSERT_NE(material, nullptr) << child->GetName().GetString();
        // Bound as copies with identities of their own: told apart by their finishes.
        if (material->finish.diffuse == 0.33f)
            ++showing;
        else
            EXPECT_STREQ(child->GetName().GetString(), "Checker Plane");
        if (child->GetName() == "Checker Plane") {
            EXPECT_EQ(material->finish.diffuse, renderer.GetCheckerMaterial()->finish.diffuse);
        }
    }
    EXPECT_EQ(showing, 3);
    EXPECT_EQ(renderer.SetTime(1.0), 1);
}

TEST_F(PreviewRendererTest, TheBareScenesHaveNoPreviewObjectsAndTheModelSceneWaitsForACamera) {
    CPreviewSceneRenderer environments(1, 1);
    EXPECT_EQ(environments.GetPreviewObjects().GetCount(), 0);
    ASSERT_EQ(environments.GetScene()->GetChildCount(), 1);
    EXPECT_TRUE(environments.GetScene()->GetChildAt(0)->IsLight());
    Held<CMaterial> red(NewMaterial("Red"));
    // There are no preview objects to bind to, so the material must not reach the scene's list
    // either.
    environments.ApplyMaterial(red.get());
    EXPECT_EQ(environments.GetScene()->GetMaterialList()->GetList().FindByName("Red", false), nullptr);

    CPreviewSceneRenderer models(4, 0);
    // A model scene starts without a camera, and until SetPreviewObject brings one, setting the
    // time and both ways of rendering answer with 0 or null.
    EXPECT_EQ(models.GetCamera(), nullptr);
    EXPECT_EQ(models.SetTime(0.0), 0);
    EXPECT_EQ(models.RenderFrame(), 0);
    EXPECT_EQ(models.RenderOpenGLThumbnail(), nullptr);
    C3DObject* model = NewObject("model");
    // The test's own reference keeps the model alive past RemovePreviewObject, so its parent can
    // still be checked then.
    model->AddRef();
    Held<CCameraObject> camera;
    CMaterialList materials(10);
    models.SetPreviewObject(model, &materials, camera.get());
    EXPECT_EQ(models.GetCamera(), camera.get());
    EXPECT_EQ(model->GetParent(), models.GetScene());
    EXPECT_EQ(models.SetTime(0.0), 1);
    // With a camera both renders run; the drawn one is a new bitmap of the thumbnail size.
    EXPECT_EQ(models.RenderFrame(), 1);
    std::unique_ptr<KTMemoryDIB> shown(models.RenderOpenGLThumbnail());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetWidth(), GetPreviewWidth());
    EXPECT_EQ(shown->GetHeight(), GetPreviewHeight());
    // This undoes what SetPreviewObject set up: model and camera lose their parent, and the
    // renderer is back to having no camera.
    models.RemovePreviewObject();
    EXPECT_EQ(model->GetParent(), nullptr);
    EXPECT_EQ(camera->GetParent(), nullptr);
    EXPECT_EQ(models.GetCamera(), nullptr);
    model->Release();
}

TEST_F(PreviewRendererTest, TheLightingSceneShowsTheVeryLightsItIsLent) {
    CPreviewSceneRenderer renderer(3, 0);
    EXPECT_EQ(renderer.GetScene()->GetSystemLightList()->GetCount(), 0);
    Held<CLightObject> light;
    C3DObjectList lent(10);
    lent.AddTail(light.get());
    renderer.SetLights(&lent);
    ASSERT_EQ(renderer.GetScene()->GetSystemLightList()->GetCount(), 1);
    // The scene holds the lent light itself, not a copy, so the light's parent is the private
    // scene until ReleaseLights detaches it.
    EXPECT_EQ(renderer.GetScene()->GetSystemLight(0), light.get());
    EXPECT_EQ(light->GetParent(), renderer.GetScene());
    C3DObjectList* back = renderer.ReleaseLights();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCount(), 0);
    EXPECT_EQ(light->GetParent(), nullptr);
    lent.RemoveAllAndFree(false);
}

// --- Thumbnails, ray traced and drawn with OpenGL. Pictures go to pictures/scene/ of the build's bin
// folder.

namespace {

struct Rgb8 {
    int r, g, b;
};

// Hue in degrees (0 red, 120 green, 240 blue) and saturation of a pixel.
void HueOf(const Rgb8& c, double& hue, double& saturation) {
    const int high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
    // Black would divide by zero, so it gets saturation 0. Greys keep hue 0, the same as red,
    // which is why FactsOf also looks at the saturation.
    saturation = high > 0 ? double(high - low) / high : 0.0;
    hue = 0.0;
    if (high == low)
        return;
    const double d = high - low;
    // Adding 6 before the remainder keeps the hue positive when blue exceeds green. Orange (255,
    // 128, 0) gives about 0.5, or 30 degrees; (255, 0, 128) gives about -0.5 + 6 = 5.5, or 330.
    if (high == c.r)
        hue = 60.0 * std::fmod((c.g - c.b) / d + 6.0, 6.0);
    else if (high == c.g)
        hue = 60.0 * ((c.b - c.r) / d + 2.0);
    else
        hue = 60.0 * ((c.r - c.g) / d + 4.0);
}

// What a thumbnail holds: its distinct colours, its brightest channel and how many of its pixels are
// clearly coloured with a hue near the given one.
struct PictureFacts {
    size_t colours = 0;
    int brightest = 0;
    int nearHue = 0;
    int pixels = 0;
};

PictureFacts FactsOf(const KTMemoryDIB& image, double hue) {
    PictureFacts facts;
    std::set<uint32_t> seen;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // GetPixel takes the row first; red is in the lowest byte, and the top byte is left
            // out of the colour count.
            const uint32_t v = image.GetPixel(y, x);
            const Rgb8 c{int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
            seen.insert(v & 0xFFFFFF);
            facts.brightest = std::max({facts.brightest, c.r, c.g, c.b});
            double h = 0, s = 0;
            HueOf(c, h, s);
            // Hues lie on a circle, so the shorter way round counts: 350 is 20 degrees from 10,
            // not 340.
            const double apart = std::min(std::fabs(h - hue), 360.0 - std::fabs(h - hue));
            // Dark and greyish pixels are left out because their hue says little. A band of 25
            // degrees to either side keeps red at 0 and green at 120 well apart.
            if (s > 0.35 && std::max({c.r, c.g, c.b}) > 40 && apart < 25.0)
                ++facts.nearHue;
            ++facts.pixels;
        }
    facts.colours = seen.size();
    return facts;
}

// Written from the top row, as the pictures of the renders are.
void SavePicture(const KTMemoryDIB& image, const std::string& name) {
    EXPECT_TRUE(
        KTMemoryDIB::WriteImageFile(image, kalvotest::PicturePath("scene/" + name + ".png").c_str(), "png", true, 90));
}

CMaterial* NewColouredMaterial(const char* name, const CColor& colour) {
    // The finish is copied, changed and given back through the setter. The reference added below
    // passes to the caller, who has to release it.
    CMaterial* material = NewMaterial(name, 0.8f);
    CFinish finish = material->finish;
    finish.colorMap.baseColor = colour;
    material->SetFinishAtTime(finish, nullptr);
    material->SetTime(0.0);
    material->AddRef();
    return material;
}

} // namespace

TEST_F(PreviewRendererTest, MaterialThumbnailsCarryTheMaterialsHue) {
    CPreviewSceneRenderer renderer(1, 0);
    struct Case {
        const char* name;
        CColor colour;
        double hue;
        double otherHue;
    } cases[] = {
        {"red", CColor(0.9f, 0.1f, 0.05f), 0.0, 120.0},
        {"green", CColor(0.1f, 0.85f, 0.1f), 120.0, 0.0},
    };
    for (const Case& c : cases) {
        CMaterial* material = NewColouredMaterial(c.name, c.colour);
        renderer.ApplyMaterial(material);

        ASSERT_EQ(renderer.RenderFrame(), 1) << c.name;
        // The output image stays with the renderer, while RenderOpenGLThumbnail below returns a
        // new bitmap that the caller owns.
        const KTMemoryDIB* traced = renderer.GetOutputImage();
        ASSERT_NE(traced, nullptr);
        ASSERT_EQ(traced->GetWidth(), GetPreviewWidth());
        ASSERT_EQ(traced->GetHeight(), GetPreviewHeight());
        SavePicture(*traced, std::string("preview_material_traced_") + c.name);
        // At 60 by 60 a frame has 3600 pixels: more than 360 must show the material's hue and
        // fewer than 36 the other case's, so one picture cannot pass for both colours.
        const PictureFacts tracedFacts = FactsOf(*traced, c.hue);
        EXPECT_GT(tracedFacts.brightest, 100) << c.name;
        EXPECT_GT(tracedFacts.colours, 100u) << c.name;
        // The three objects fill a good part of the frame in the material's hue, none in the other's.
        EXPECT_GT(tracedFacts.nearHue, tracedFacts.pixels / 10) << c.name;
        EXPECT_LT(FactsOf(*traced, c.otherHue).nearHue, tracedFacts.pixels / 100) << c.name;

        std::unique_ptr<KTMemoryDIB> drawn(renderer.RenderOpenGLThumbnail());
        // A missing picture is recorded as a failure without leaving the loop, so the material is
        // still unbound and released below.
        if (drawn) {
            ASSERT_EQ(drawn->GetWidth(), GetPreviewWidth());
            ASSERT_EQ(drawn->GetHeight(), GetPreviewHeight());
            SavePicture(*drawn, std::string("preview_material_drawn_") + c.name);
            const PictureFacts drawnFacts = FactsOf(*drawn, c.hue);
            EXPECT_GT(drawnFacts.brightest, 100) << c.name;
            EXPECT_GT(drawnFacts.colours, 20u) << c.name;
            EXPECT_GT(drawnFacts.nearHue, drawnFacts.pixels / 10) << c.name;
            EXPECT_LT(FactsOf(*drawn, c.otherHue).nearHue, drawnFacts.pixels / 100) << c.name;
        } else {
            ADD_FAILURE() << "no off-screen GL context";
        }
        // The material is taken off the preview objects before the test drops its own reference.
        renderer.ApplyMaterial(nullptr);
        material->Release();
    }
}

TEST_F(PreviewRendererTest, EnvironmentThumbnailShowsTheSky) {
    CPreviewSceneRenderer renderer(1, 1);
    ASSERT_EQ(renderer.RenderFrame(), 1);
    const KTMemoryDIB* sky = renderer.GetOutputImage();
    ASSERT_NE(sky, nullptr);
    SavePicture(*sky, "preview_environment_sky");
    const PictureFacts facts = FactsOf(*sky, 240.0);
    EXPECT_GT(facts.brightest, 100);
    // Clouds over the gradient: many colours, not one.
    EXPECT_GT(facts.colours, 200u);

    // Another environment is what the frame shows: a plain orange one fills it.
    auto* orange = new CEnvironment;
    orange->EnableUndo();
    // The test's own reference makes the environment last until the Release at the end, after the
    // renderer has given it up.
    orange->AddRef();
    CColorMap map;
    // Red 1, green 0.5 and blue 0 make a hue of 60 * 0.5 = 30, the value FactsOf is asked for
    // below.
    map.baseColor = CColor(1.0f, 0.5f, 0.0f);
    orange->SetColorMap(&map, nullptr);
    renderer.SetEnvironment(orange);
    ASSERT_EQ(renderer.RenderFrame(), 1);
    SavePicture(*renderer.GetOutputImage(), "preview_environment_orange");
    const PictureFacts orangeFacts = FactsOf(*renderer.GetOutputImage(), 30.0);
    // The environment is all this scene shows, so the two counts must be equal and a single stray
    // pixel fails the test.
    EXPECT_EQ(orangeFacts.nearHue, orangeFacts.pixels);
    // Null takes the orange environment away; the next frame must have no pixel near its hue.
    renderer.SetEnvironment(nullptr);
    ASSERT_EQ(renderer.RenderFrame(), 1);
    EXPECT_EQ(FactsOf(*renderer.GetOutputImage(), 30.0).nearHue, 0);
    orange->Release();
}
