// The camera's banded raster render on worker threads: the image does not depend on the number of
// threads (fixed seed, focal blur, jitter and anti-aliasing on), cancelling and a stopping row report
// end the render with 0; a ray-trace scene's wide hierarchy built beside the tracers gives the same
// hits; the texture baker's workers give the same texture whatever their number and stop on a cancel.
// scripts/test also builds and runs this test under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "export/CExternalFilter.h"
#include "materials/patterns/Noise.h"
#include "platform/Event.h"
#include "render/KTRayTraceScene.h"
#include "render/KTTraceRay.h"
#include "render/KTTextureBaker.h"
#include "../render/RayTraceTestSupport.h"
#include "scene/CCameraObject.h"
#include "tests/support/PicturePath.h"

using namespace raytest;

namespace {

// Builds a floor and a sphere lit by a jittered area light, with a camera that has anti-aliasing,
// pixel jitter and focal blur on. These depend on random sampling, so the seed is fixed to make
// renders comparable pixel for pixel. Each test gets its own scene and cancel event.
class RenderThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitNoiseTables();
        scene = MakeScene(CColor(0.1f, 0.1f, 0.2f), CColor(1, 1, 1));
        ground = MakeMaterial(CColor(0.5f, 0.6f, 0.4f), 0.2f, 0.7f, 0.3f, 20, 0.0f, 20);
        shiny =
            MakeMaterial(CColor(0.7f, 0.3f, 0.2f), 0.1f, 0.6f, 0.5f, 30, 0.3f, 20, CColor(0.3f, 0.3f, 0.3f));
        auto* floor = new FlatMesh;
        floor->Quad({-10, -1, -10}, {-10, -1, 10}, {10, -1, 10}, {10, -1, -10});
        Place(scene, floor, {ground});
        sphere = new ExactSphere({0, 0, 0}, 1.0, 16, 32);
        Place(scene, sphere, {shiny});
        CLightObject* light = AddPointLight(scene, {3, 4, 3}, CColor(1, 1, 1));
        light->SetRadius(0.5);
        light->SetLightFlags(light->GetLightFlags() | CLightObject::kJitteredSamples);
        camera = scene->AddNewCamera(false, false);
        camera->SetDefaultView();
        camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kAdaptiveAntialias |
                               CCameraObject::kPixelJitter);
        camera->antialiasLevel = 3;
        camera->antialiasThreshold = 0.1;
        camera->pixelJitter = 0.5;
        camera->aperture = 0.3;
        camera->lensSampleCount = 19;
        camera->varianceThreshold = 0.0001;
        camera->confidence = 0.9;
        camera->focusDistance = 5.0;
        camera->renderSeed = 1234;
    }
    void TearDown() override {
        ground->Release();
        shiny->Release();
        scene->Release();
        FreeNoiseTables();
    }
    // Renders the fixture's scene into a fresh 48 by 40 image and returns the camera's result: 1
    // for a finished render, 0 for a cancelled or stopped one. The cancel event is not reset here,
    // so a test that has set it must reset it before the next call.
    int Render(KTMemoryDIB& image, int workers, int bandsPerThread) {
        image.Create(48, 40, 32);
        CDrawingParameters parameters;
        parameters.targetBitmap = &image;
        camera->SetupProjection(&parameters, 0, 0, false);
        parameters.cancelEvent = &cancel;
        camera->workerCount = workers;
        camera->bandsPerThread = bandsPerThread;
        return camera->RenderRaster(&parameters);
    }

    CSceneObject* scene = nullptr;
    CMaterial* ground = nullptr;
    CMaterial* shiny = nullptr;
    CCameraObject* camera = nullptr;
    ExactSphere* sphere = nullptr;
    platform::Event cancel{true, false};
};

// Compares pixels for exact equality, with no tolerance. The loops run over the size of the first
// image, so both must have the same size.
bool SameImage(const KTMemoryDIB& a, const KTMemoryDIB& b) {
    for (int row = 0; row < a.GetHeight(); ++row)
        for (int column = 0; column < a.GetWidth(); ++column)
            if (a.GetPixel(row, column) != b.GetPixel(row, column))
                return false;
    return true;
}

TEST_F(RenderThreadsTest, OneAndEightThreadsGiveTheSameImage) {
    KTMemoryDIB one, eight;
    // Workers times bands per thread is 64 in both renders (1 x 64 and 8 x 8), so the number of
    // threads changes while that product stays the same.
    ASSERT_EQ(Render(one, 1, 64), 1);
    ASSERT_EQ(Render(eight, 8, 8), 1);
    EXPECT_TRUE(SameImage(one, eight));
    EXPECT_FALSE(cancel.IsSet());
    KTMemoryDIB::WriteImageFile(eight, kalvotest::PicturePath("raytrace_banded.png").c_str(), "png", true, 90);
    // Something was drawn besides the background.
    int lit = 0;
    // Counts pixels whose lowest byte is above 60. Two equal but empty images would pass the
    // comparison above, and this check rules that out.
    for (int row = 0; row < eight.GetHeight(); ++row)
        for (int column = 0; column < eight.GetWidth(); ++column)
            lit += (eight.GetPixel(row, column) & 0xFF) > 60;
    EXPECT_GT(lit, 100);
}

std::atomic<int> s_rows{0};

// The atomic increment gives each call its own number, so exactly one call sees 5 and sets the
// event. The callback still returns 0, so the render ends through the event and not through the
// row report.
int CancelAfterFiveRows(CDrawingParameters* parameters, int, int, int, int, int) {
    if (++s_rows == 5)
        parameters->cancelEvent->Set();
    return 0;
}

int StopAtOnce(CDrawingParameters*, int, int, int, int, int) {
    ++s_rows;
    return 1;
}

TEST_F(RenderThreadsTest, CancelledOrStoppedRendersReportZero) {
    KTMemoryDIB image;
    s_rows = 0;
    camera->rowCallback = CancelAfterFiveRows;
    EXPECT_EQ(Render(image, 8, 8), 0);
    EXPECT_TRUE(cancel.IsSet());
    // The image has 40 rows, so fewer than 40 reports show that the render ended early.
    EXPECT_LT(s_rows.load(), 40);

    // The event is still set from the first render and would end the next one for the wrong
    // reason.
    cancel.Reset();
    s_rows = 0;
    camera->rowCallback = StopAtOnce;
    EXPECT_EQ(Render(image, 8, 8), 0);
    EXPECT_FALSE(cancel.IsSet());
    // Each of the eight workers can report at most one row before it stops, since its own report
    // already returns 1.
    EXPECT_LE(s_rows.load(), 8);

    s_rows = 0;
    // With a single worker nobody else can be in the middle of a row, so the first report is also
    // the last.
    EXPECT_EQ(Render(image, 1, 8), 0);
    EXPECT_EQ(s_rows.load(), 1);
}

TEST_F(RenderThreadsTest, RowReportsCountEachPixelOnce) {
    KTMemoryDIB image;
    camera->rowCallback = [](CDrawingParameters*, int, int, int, int, int) { return 0; };
    camera->antialiasLevel = 0;
    camera->aperture = 0.0;
    ASSERT_EQ(Render(image, 4, 8), 1);
    // 48 x 40 gives 1920 pixels. A row counted twice or missed by one of the four workers would
    // change the sum.
    EXPECT_EQ(camera->pixelsDone, 48 * 40);
    camera->rowCallback = nullptr;
    ASSERT_EQ(Render(image, 4, 8), 1);
    // Without a callback nothing is counted, and the 1920 of the render before must not remain.
    EXPECT_EQ(camera->pixelsDone, 0);
}

// A ray-trace scene asked to build its wide hierarchy beside gives every ray the hit of one built whole,
// on four threads while the hierarchy is built and after it is done.
TEST_F(RenderThreadsTest, WideHierarchyBuiltBesideGivesTheSameHits) {
    scene->SetupLightsForViewer(nullptr);
    const KTRayTraceScene whole(scene, nullptr);
    ASSERT_GE(whole.GetPolygonCount(), 512);
    ASSERT_FALSE(whole.GetWideHierarchy().IsEmpty());
    KTRayTraceScene beside(scene, nullptr, true);
    // Maps i to a 64 by 64 grid of rays from z = 6 towards negative z. For i = 0 both x and y are
    // -0.8; for i = 63, x is 63 / 40 - 0.8 = 0.775 and y is still -0.8. Dividing by the length
    // makes the direction a unit vector.
    const auto trace = [](const KTRayTraceScene& trace, int i) {
        KTTraceRay ray;
        ray.origin = CSVector(0.3f, 0.4f, 6.0f);
        const float x = float(i % 64) / 40.0f - 0.8f, y = float(i / 64) / 40.0f - 0.8f;
        const float length = std::sqrt(x * x + y * y + 1.0f);
        ray.direction = CSVector(x / length, y / length, -1.0f / length);
        ray.Prepare();
        trace.IntersectNearest(ray);
        return ray;
    };
    std::atomic<int> differing{0}, hits{0};
    // Each thread takes every fourth ray from its own start, so the starts 0 to 3 cover all 4096
    // rays once per pass.
    const auto compare = [&](int first) {
        for (int i = first; i < 64 * 64; i += 4) {
            const KTTraceRay a = trace(whole, i), b = trace(beside, i);
            hits += a.hitPolygon != nullptr;
            // The first test makes sure both rays hit or both missed, so the triangles are read
            // only when both polygons exist. Distance, u and v are compared by their bytes: even a
            // difference in the last bit counts.
            if ((a.hitPolygon != nullptr) != (b.hitPolygon != nullptr) || a.hitObject != b.hitObject ||
                (a.hitPolygon && a.hitPolygon->triangle != b.hitPolygon->triangle) ||
                std::memcmp(&a.distance, &b.distance, sizeof a.distance) != 0 ||
                std::memcmp(&a.u, &b.u, sizeof a.u) != 0 || std::memcmp(&a.v, &b.v, sizeof a.v) != 0)
                ++differing;
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::thread> threads;
        for (int k = 0; k < 4; ++k)
            threads.emplace_back(compare, k);
        for (std::thread& t : threads)
            t.join();
        // The first pass may trace while the hierarchy is still being built. Waiting here makes
        // the second pass run on the finished one.
        beside.WaitForWideHierarchy();
    }
    EXPECT_EQ(differing.load(), 0);
    // Guards against a comparison of misses only. Both passes add up, so this is more than 1000 of
    // 8192 rays.
    EXPECT_GT(hits.load(), 1000);
    EXPECT_FALSE(beside.GetWideHierarchy().IsEmpty());
}

// A large scene asked to build beside splits its packed build's halves on two threads: the tree is the
// one built whole, node for node; its polygon lookups, made by the first of four threads asking at once,
// answer as the whole one's do.
TEST_F(RenderThreadsTest, PackedBuildInHalvesAndLookupsOnFirstUse) {
    // The second, finer sphere brings the scene to the 4096 polygons or more that are asserted
    // below.
    Place(scene, new ExactSphere({0.5, 0.2, -0.4}, 1.3, 40, 80), {shiny});
    scene->SetupLightsForViewer(nullptr);
    const KTRayTraceScene whole(scene, nullptr);
    ASSERT_GE(whole.GetPolygonCount(), 4096);
    KTRayTraceScene beside(scene, nullptr, true);
    ASSERT_EQ(beside.GetPolygonCount(), whole.GetPolygonCount());
    std::vector<std::pair<const KTTraceNode*, const KTTraceNode*>> stack{{whole.GetRoot(), beside.GetRoot()}};
    int nodes = 0, differing = 0;
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        ++nodes;
        // The null checks come first because the rest reads both nodes. A child count of 0 marks a
        // leaf, which is compared by its polygon's triangle; an inner node is compared by where
        // its children start.
        if (!a || !b || a->childCount != b->childCount ||
            std::memcmp(a->minimum, b->minimum, sizeof a->minimum) != 0 ||
            std::memcmp(a->size, b->size, sizeof a->size) != 0 ||
            (a->childCount == 0 && a->polygon->triangle != b->polygon->triangle) ||
            (a->childCount != 0 && a->firstChild != b->firstChild)) {
            ++differing;
            // The children of a differing pair are not visited: one node may be null or have fewer
            // children than the other.
            continue;
        }
        for (int i = 0; i < a->childCount; ++i)
            stack.push_back({a->GetChild(i), b->GetChild(i)});
    }
    EXPECT_EQ(differing, 0);
    // Also shows that the walk went through the whole tree and did not end near the root.
    EXPECT_GT(nodes, whole.GetPolygonCount());
    std::atomic<int> wrong{0};
    const auto look = [&](int first) {
        for (int i = first; i < whole.GetPolygonCount(); i += 4) {
            const KTScenePolygon* p = whole.GetPolygon(i);
            // Both scenes are built from the same scene object, so a triangle and object taken
            // from one are valid keys in the other. The lookup by triangle alone must also lead to
            // the polygon with the same index.
            const KTScenePolygon* q = beside.FindPolygon(p->triangle, p->object);
            if (!q || q->triangle != p->triangle || q->object != p->object ||
                beside.FindPolygon(p->triangle) != beside.GetPolygon(i))
                ++wrong;
        }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back(look, k);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    beside.WaitForWideHierarchy();
}

// Cancels from the filter's third progress report on.
int CancelAtThird(void* counter, int) {
    // The count lives behind the filter's user data. Calls one and two return 0 and let the bake
    // go on; the third and later ones return 1.
    return ++*static_cast<int*>(counter) >= 3 ? 1 : 0;
}

TEST_F(RenderThreadsTest, TextureBakerWorkersShareTheTextureByBands) {
    // The jittered area light draws random numbers: each band has its own stream.
    KTMemoryDIB baked[2];
    const int workers[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
        KTTextureBaker baker(new CDrawingParameters, sphere, scene, 48, 48, 2, true);
        baker.SetWorkerCount(workers[k]);
        EXPECT_EQ(baker.Bake(), 1);
        EXPECT_FALSE(baker.WasCancelled());
        // The bitmap is copied out because the baker is destroyed at the end of this pass.
        baked[k] = *baker.GetBitmap(0);
    }
    EXPECT_TRUE(SameImage(baked[0], baked[1]));

    int reports = 0;
    CExternalFilter filter;
    filter.m_userData = &reports;
    filter.m_progressCallback = CancelAtThird;
    // The current filter is set globally and points to a local, so it must be cleared before the
    // test returns.
    CExternalFilter::SetCurrentFilter(&filter);
    KTTextureBaker baker(new CDrawingParameters, sphere, scene, 48, 48, 2, true);
    baker.SetWorkerCount(8);
    baker.Bake();
    EXPECT_TRUE(baker.WasCancelled());
    // Exactly three: after the report that cancelled, none of the eight workers may report again.
    // The counter is a plain int, so reports must not overlap.
    EXPECT_EQ(reports, 3);
    CExternalFilter::SetCurrentFilter(nullptr);
}

} // namespace
