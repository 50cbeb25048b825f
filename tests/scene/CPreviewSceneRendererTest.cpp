// The preview scene renderer's private scenes: which objects take the material under preview, the
// bare scenes, the lights a lighting preset lends and the model a model preset shows.
#include "scene/CPreviewSceneRenderer.h"

#include <gtest/gtest.h>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"

using namespace scenetest;

namespace {

class PreviewRendererTest : public UndoTest {
protected:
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
    Held<CMaterial> red(NewMaterial("Red", 0.33f));
    renderer.ApplyMaterial(red.get());
    int showing = 0;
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
    environments.ApplyMaterial(red.get());
    EXPECT_EQ(environments.GetScene()->GetMaterialList()->GetList().FindByName("Red", false), nullptr);

    CPreviewSceneRenderer models(4, 0);
    EXPECT_EQ(models.GetCamera(), nullptr);
    EXPECT_EQ(models.SetTime(0.0), 0);
    EXPECT_EQ(models.RenderFrame(), 0);
    EXPECT_EQ(models.RenderOpenGLThumbnail(), nullptr);
    C3DObject* model = NewObject("model");
    model->AddRef();
    Held<CCameraObject> camera;
    CMaterialList materials(10);
    models.SetPreviewObject(model, &materials, camera.get());
    EXPECT_EQ(models.GetCamera(), camera.get());
    EXPECT_EQ(model->GetParent(), models.GetScene());
    EXPECT_EQ(models.SetTime(0.0), 1);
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
    EXPECT_EQ(renderer.GetScene()->GetSystemLight(0), light.get());
    EXPECT_EQ(light->GetParent(), renderer.GetScene());
    C3DObjectList* back = renderer.ReleaseLights();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCount(), 0);
    EXPECT_EQ(light->GetParent(), nullptr);
    lent.RemoveAllAndFree(false);
}
