// The camera's shaded frame against stored reference frames, pixel for pixel: a checker floor, a mirror
// sphere, an image-mapped translucent ball (its shadow filtered, the floor seen through it), an
// image-mapped box and a cone under two shadowing lights, on one and on four threads, with and
// without adaptive anti-aliasing. The frames drawn go to the build's pictures folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RayTraceTestSupport.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"
#include "materials/patterns/CImagePattern.h"
#include "materials/patterns/Noise.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "platform/Event.h"
#include "tests/support/PicturePath.h"

using namespace raytest;

namespace {

// u in red, v in green, blue squares; alpha below one where translucent.
CImagePattern* Picture(bool translucent) {
    auto* pattern = new CImagePattern;
    KTMemoryDIB& b = pattern->image.bitmap;
    b.Create(64, 64, 32);
    for (int row = 0; row < 64; ++row)
        for (int column = 0; column < 64; ++column) {
            // Squares of 8 by 8 pixels alternate, eight to a side: row 0, column 8 gives (0 + 1) &
            // 1 = 1, a blue square that is also the translucent one when asked for.
            const bool square = ((row / 8) + (column / 8)) & 1;
            const float transparency = translucent && square ? 0.6f : 0.0f;
            // Red rises from 0 to 1 with the column, and green falls from 1 in row 0 to 0 in row
            // 63, so a flipped or turned image mapping shows up as wrong colours.
            b.SetPixelColor(
                row, column,
                CColor(column / 63.0f, (63 - row) / 63.0f, square ? 1.0f : 0.2f, 0.0f, transparency));
        }
    if (translucent)
        b.SetFormatFlags(b.GetFormatFlags() | KTMemoryDIB::kFormatAlpha);
    // Nearest filtering takes a single image pixel, so the squares keep hard borders instead of
    // blended ones.
    pattern->image.filter = CImage::filterNearest;
    return pattern;
}

// Two colours in squares.
CColorMap* ColorStop(float position, float r, float g, float b) {
    auto* stop = new CColorMap;
    stop->m_position = position;
    stop->baseColor.Set(r, g, b, 0.0f, 0.0f);
    return stop;
}

// Works on a copy of the finish and hands it back through SetFinish, so the pattern and colour
// stops have to be in the copy before that call. Image patterns bring their own colours; the
// checker gets a light stop at 0 and a dark one at 1. Returns the same material so calls can be
// nested.
CMaterial* Textured(CMaterial* material, CPattern* pattern, bool checker = false) {
    CFinish f = material->finish;
    f.colorMap.SetPattern(pattern);
    if (checker) {
        f.colorMap.InsertSorted(ColorStop(0.0f, 0.7f, 0.7f, 0.6f));
        f.colorMap.InsertSorted(ColorStop(1.0f, 0.3f, 0.35f, 0.3f));
    }
    material->SetFinish(f, nullptr);
    material->SetTime(0.0);
    return material;
}

// SetUp builds one fixed scene and Render draws it with chosen threads and sampling. The stored
// frames depend on every number in SetUp, so a change to a colour, position or size there calls
// for new references.
class ShadedFrameIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitNoiseTables();
        scene = MakeScene(CColor(0.1f, 0.1f, 0.2f), CColor(1, 1, 1));
        // Each material goes into the list as it is made, so TearDown releases it even if SetUp
        // stops early.
        auto material = [this](CColor c, float reflection) {
            materials.push_back(MakeMaterial(c, 0.1f, 0.6f, 0.5f, 40.0f, 0.3f, 20.0f,
                                             CColor(reflection, reflection, reflection)));
            return materials.back();
        };
        CMaterial* floorMaterial =
            Textured(material(CColor(0.6f, 0.6f, 0.5f), 0.1f), new CCheckerPattern, true);
        CMaterial* mirrorMaterial = material(CColor(0.1f, 0.1f, 0.1f), 0.8f);
        CMaterial* ballMaterial = Textured(material(CColor(1, 1, 1), 0.0f), Picture(true));
        CMaterial* boxMaterial = Textured(material(CColor(1, 1, 1), 0.0f), Picture(false));
        CMaterial* coneMaterial = material(CColor(0.3f, 0.3f, 0.8f), 0.0f);
        // If the image's transparency did not reach the material, the ball would cast a full
        // shadow and hide the floor; stopping here names that cause before any frame is compared.
        ASSERT_FALSE(ballMaterial->IsOpaque());

        auto* floor = new FlatMesh;
        floor->Quad({-20, -1, -20}, {-20, -1, 20}, {20, -1, 20}, {20, -1, -20});
        Place(scene, floor, {floorMaterial});
        floor->UpdateTrianglePlanes();
        auto* mirror = PutPrimitive(scene, new CSphereObject, mirrorMaterial, CVector(-1, 0, 0));
        mirror->SetRadius(1.0);
        mirror->SetSegments(32);
        mirror->SetRings(16);
        mirror->Regenerate();
        auto* ball = PutPrimitive(scene, new CSphereObject, ballMaterial, CVector(1.0, -0.3, 1.2));
        ball->SetRadius(0.7);
        ball->Regenerate();
        PutPrimitive(scene, new CCubeObject, boxMaterial, CVector(2.4, -0.5, -0.8));
        PutPrimitive(scene, new CConeObject, coneMaterial, CVector(-2.6, -0.3, 1));
        AddPointLight(scene, {4, 6, 4}, CColor(1, 1, 1));
        AddPointLight(scene, {-5, 4, 2}, CColor(0.6f, 0.6f, 0.6f));
        camera = scene->AddNewCamera(false, false);
        camera->SetDefaultView();
    }
    // The scene may be null if SetUp ended early. The noise tables are freed last, after the
    // materials and the scene that may use them.
    void TearDown() override {
        for (CMaterial* m : materials)
            m->Release();
        if (scene)
            scene->Release();
        FreeNoiseTables();
    }

    // Sets the flags and worker count anew on each call, so the cases do not depend on their
    // order. The assertion leaves only this function; the caller still goes on to compare the
    // picture.
    void Render(int threads, bool antialias, KTMemoryDIB& image) {
        // Jitter moves samples at random, which a comparison pixel for pixel could not bear.
        const uint32_t flags = camera->GetCameraFlags() & ~CCameraObject::kPixelJitter;
        camera->SetCameraFlags(antialias ? flags | CCameraObject::kAdaptiveAntialias
                                         : flags & ~CCameraObject::kAdaptiveAntialias);
        camera->workerCount = threads;
        image.Create(200, 150, 32);
        platform::Event cancel(true, false);
        CDrawingParameters parameters;
        parameters.targetBitmap = &image;
        // Called after the target bitmap is set, with the picture already at its 200 by 150 size.
        camera->SetupProjection(&parameters, 0, 0, false);
        parameters.cancelEvent = &cancel;
        ASSERT_EQ(camera->RenderRaster(&parameters), 1);
    }

    CSceneObject* scene = nullptr;
    CCameraObject* camera = nullptr;
    std::vector<CMaterial*> materials;
};

// Every pixel of each frame equals the stored frame's. Adaptive anti-aliasing compares with the
// neighbours inside a band only, so its frames differ by thread count and have a reference each.
TEST_F(ShadedFrameIdentityTest, FramesEqualTheReferenceFrames) {
    struct Case {
        int threads;
        bool antialias;
        const char* reference;
    };
    // The first two cases share one reference, so without anti-aliasing the number of threads must
    // not change a single pixel.
    const Case cases[] = {{1, false, "shaded_frame.png"},
                          {4, false, "shaded_frame.png"},
                          {1, true, "shaded_frame_antialiased_1.png"},
                          {4, true, "shaded_frame_antialiased_4.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reference) + " on " + std::to_string(c.threads) + " threads");
        KTMemoryDIB image;
        Render(c.threads, c.antialias, image);
        // The thread count leads the file name, giving 1_shaded_frame.png and 4_shaded_frame.png;
        // without it the second case would overwrite the first one's picture.
        const std::string drawn =
            kalvotest::PicturePath("shaded_frame/" + std::to_string(c.threads) + "_" + c.reference);
        KTMemoryDIB::WriteImageFile(image, drawn.c_str(), "png", true, 90);
        KTMemoryDIB reference;
        int severity = 0;
        KTString reason, description;
        const std::string path = std::string(KALVO_TEST_DATA_DIR) + "/render/" + c.reference;
        // The sizes are compared before any pixel, since the loop below reads the reference at the
        // drawn image's coordinates. A missing or mismatched reference fails this case, and the
        // others still run.
        if (!reference.ReadImageFileWithAlpha(path.c_str(), severity, reason, description) ||
            reference.GetWidth() != image.GetWidth() || reference.GetHeight() != image.GetHeight()) {
            ADD_FAILURE() << "no reference frame of the size at " << path << "; drawn: " << drawn;
            continue;
        }
        // The position is recorded only while the count is still 0, so the message names the first
        // differing pixel in row order; -1 means none differed.
        int differing = 0, firstRow = -1, firstColumn = -1;
        for (int row = 0; row < image.GetHeight(); ++row)
            for (int column = 0; column < image.GetWidth(); ++column)
                if (image.GetPixel(row, column) != reference.GetPixel(row, column) && differing++ == 0)
                    firstRow = row, firstColumn = column;
        EXPECT_EQ(differing, 0) << "first at row " << firstRow << ", column " << firstColumn
                                << "; drawn: " << drawn;
    }
}

} // namespace
