// A clone array made with the scene at hand, stored and loaded: the clone keeps its source and the
// ray-traced frame shows all its copies as before. The pictures go under pictures/render/.

#include <gtest/gtest.h>

#include "RayTraceTestSupport.h"
#include "foundation/KTArchive.h"
#include "geometry/CSphereObject.h"
#include "scene/CCameraObject.h"
#include "scene/KTCloneObject.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/PicturePath.h"

using namespace raytest;

namespace {

CCameraObject* FirstCamera(C3DObject* root) {
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (auto* camera = dynamic_cast<CCameraObject*>(root->GetChildAt(i)))
            return camera;
    return nullptr;
}

KTCloneObject* FirstClone(C3DObject* root) {
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (auto* clone = dynamic_cast<KTCloneObject*>(root->GetChildAt(i)))
            return clone;
    return nullptr;
}

TEST(CloneSaveRoundTrip, AClonesArrayDrawsAllItsCopiesAfterLoading) {
    CSceneObject* scene = MakeScene(CColor(0.1f, 0.1f, 0.3f), CColor(0.2f, 0.2f, 0.2f));
    // A light placed through its transform, which the scene stores.
    CLightObject* light = scene->AddNewLight(false, false, false);
    light->SetPathPosition(CVector(0, 4, 6));
    light->SetColor(CColor(1, 1, 1));
    // The camera stands at (0, 0, 5) looking down -z.
    scene->AddNewCamera(false, false);
    CMaterial* red = MakeMaterial(CColor(0.9f, 0.2f, 0.1f), 0.3f, 0.8f, 0.0f, 10.0f, 0.0f, 20.0f);
    // A sphere of the scene made into a clone's source, which the make-clone command then keeps out of
    // the tree.
    auto* sphere = new CSphereObject;
    sphere->EnableUndo();
    sphere->AddRef();
    sphere->SetRadius(0.5);
    sphere->Regenerate();
    scene->AddChild(sphere);
    sphere->SetSurfaceMaterial(0, red, false, false);
    auto* clone = static_cast<KTCloneObject*>(KTCloneObject::MakeClone(sphere, scene));
    scene->RemoveChild(sphere, 0);
    scene->AddChild(clone);
    clone->UseSourceTransform(false);
    clone->SetPathPosition(CVector(-2.25, -0.75, -2));
    // 4 x 2 places.
    ASSERT_TRUE(clone->SetArrayCountX(3));
    ASSERT_TRUE(clone->SetArrayCountY(1));
    clone->SetArraySpacingX(1.5);
    clone->SetArraySpacingY(1.5);
    EXPECT_FALSE(clone->GetSourceKey().IsEmpty());

    View view;
    view.width = 160;
    view.height = 120;
    view.ey = 0.75;
    KTMemoryDIB before;
    ASSERT_EQ(RenderCamera(FirstCamera(scene), view, true, before), 1);
    KTMemoryDIB::WriteImageFile(before, kalvotest::PicturePath("render/clone_array_before_save.png").c_str(),
                                "png", true, 90);

    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { ar.WriteObject(scene); });
    CSceneObject* loaded = nullptr;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CSceneObject>(); }), 0);
    ASSERT_NE(loaded, nullptr);
    loaded->EnableUndo();
    loaded->AddRef();
    KTCloneObject* loadedClone = FirstClone(loaded);
    ASSERT_NE(loadedClone, nullptr);
    ASSERT_NE(loadedClone->GetSource(false), nullptr);
    KTMemoryDIB after;
    ASSERT_EQ(RenderCamera(FirstCamera(loaded), view, true, after), 1);
    KTMemoryDIB::WriteImageFile(after, kalvotest::PicturePath("render/clone_array_after_load.png").c_str(),
                                "png", true, 90);

    // Every copy is there before: the pixel at each place's centre is lit red.
    int differing = 0;
    for (int row = 0; row < view.height; ++row)
        for (int column = 0; column < view.width; ++column)
            differing += before.GetPixel(row, column) != after.GetPixel(row, column);
    EXPECT_EQ(differing, 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j) {
            // World (x, y, -2) seen from z = 5 through a plane at distance 1 of 1 x 0.75.
            const double x = -2.25 + 1.5 * i, y = -0.75 + 1.5 * j;
            const int column = int(view.width * (0.5 + x / 7.0));
            const int row = int(view.height * (0.5 - y / 7.0 / 0.75));
            double rgb[3];
            PixelChannels(before, row, column, rgb);
            EXPECT_GT(rgb[0], 2 * rgb[2] + 0.05) << "copy " << i << ", " << j;
        }
    loaded->Release();
    clone = nullptr;
    sphere->Release();
    red->Release();
    scene->Release();
}

} // namespace
