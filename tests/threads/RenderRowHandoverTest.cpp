// The rows of an in-view render handed from the render's workers to the interface thread: with the
// camera's banded render on several threads adding each finished row while this thread takes them,
// every row arrives exactly once and the progress line goes under a row that was handed over.
// scripts/test also builds and runs this test under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/KTRenderRowHandover.h"
#include "materials/patterns/Noise.h"
#include "platform/Event.h"
#include "../render/RayTraceTestSupport.h"
#include "scene/CCameraObject.h"

using namespace raytest;

namespace {

KTRenderRowHandover* g_handover = nullptr;
std::atomic<int> g_wakeUps{0};

int HandOver(CDrawingParameters* parameters, int, int first, int last, int row, int) {
    const bool line = row < parameters->renderRegion[3] - 1;
    if (g_handover->Add(first, last, row, line))
        g_wakeUps.fetch_add(1);
    return 0;
}

TEST(RenderRowHandover, EveryRowOfABandedRenderArrivesOnceOnTheTakingThread) {
    InitNoiseTables();
    CSceneObject* scene = MakeScene(CColor(0.1f, 0.1f, 0.2f), CColor(1, 1, 1));
    CMaterial* shiny = MakeMaterial(CColor(0.7f, 0.3f, 0.2f), 0.1f, 0.6f, 0.5f, 30, 0.3f, 20);
    Place(scene, new ExactSphere({0, 0, 0}, 1.0, 16, 32), {shiny});
    AddPointLight(scene, {3, 4, 3}, CColor(1, 1, 1));
    CCameraObject* camera = scene->AddNewCamera(false, false);
    camera->SetDefaultView();
    camera->workerCount = 4;
    camera->bandsPerThread = 3;
    KTMemoryDIB image;
    ASSERT_TRUE(image.Create(64, 48, 32));
    CDrawingParameters parameters;
    parameters.targetBitmap = &image;
    platform::Event cancel(true, false);
    parameters.cancelEvent = &cancel;
    camera->SetupProjection(&parameters, 0, 0, false);
    parameters.renderRegion[0] = 4;
    parameters.renderRegion[1] = 2;
    parameters.renderRegion[2] = 60;
    parameters.renderRegion[3] = 46;
    KTRenderRowHandover handover;
    g_handover = &handover;
    camera->rowCallback = &HandOver;

    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_EQ(camera->RenderRaster(&parameters), 1);
        done = true;
    });
    std::vector<int> seen(48, 0);
    int32_t lineRow = -1;
    const auto take = [&] {
        for (const KTRenderedRow& row : handover.Take(lineRow)) {
            ASSERT_GE(row.row, 2);
            ASSERT_LT(row.row, 46);
            EXPECT_EQ(row.firstColumn, 4);
            EXPECT_EQ(row.lastColumn, 59);
            ++seen[size_t(row.row)];
        }
    };
    while (!done) {
        take();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worker.join();
    take();
    for (int row = 0; row < 48; ++row)
        EXPECT_EQ(seen[size_t(row)], row >= 2 && row < 46 ? 1 : 0) << row;
    EXPECT_EQ(handover.GetTotal(), 44);
    EXPECT_GE(g_wakeUps.load(), 1);
    EXPECT_LE(g_wakeUps.load(), 44);
    EXPECT_TRUE(lineRow == -1 || (lineRow >= 2 && lineRow < 45)) << lineRow;
    // Nothing pending after the last take: the line stays where it was.
    const int32_t kept = lineRow;
    EXPECT_TRUE(handover.Take(lineRow).empty());
    EXPECT_EQ(lineRow, kept);
    handover.Clear();
    EXPECT_EQ(handover.GetTotal(), 0);

    camera->rowCallback = nullptr;
    g_handover = nullptr;
    shiny->Release();
    scene->Release();
    FreeNoiseTables();
}

} // namespace
