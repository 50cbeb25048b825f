// The camera's raster render driver: the ray-trace scene and one tracer on the calling thread, or one
// tracer per worker thread fed with bands of rows, with progress, cancel and timing.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "movie/KTMemoryDIB.h"
#include "movie/RandomNumbers.h"
#include "platform/Event.h"
#include "render/CDrawingParameters.h"
#include "render/KTFocalBlur.h"
#include "render/KTRayTraceScene.h"
#include "render/KTSceneRayTracer.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"

namespace {

// Renders the camera's view into the target bitmap by ray tracing and keeps count of time and
// pixels. RenderRaster resets the counters, settles the rectangle and the worker count, and then
// picks the scan-line renderer, one tracer on the calling thread, or bands shared among threads.
// Rows are reported through ReportRowDone, which adds to pixelsDone and passes the new percentage
// to the callback. When the render is over, RenderRaster adds its time and pixels to the totals in
// renderProgress.
constexpr int kMaxWorkers = 64;

// Each band draws from its own random stream, so the image does not depend on which worker took it.
void SeedBand(uint32_t seed, int firstRow) {
    // Unsigned arithmetic wraps by definition, so the same seed and first row always give the same
    // value.
    SetRandomSeed(seed * 2654435761u ^ (uint32_t(firstRow) * 40503u + 0x9E3779B9u));
}

// Without an event there is nothing to wait on, and the render counts as not cancelled.
bool Cancelled(const CDrawingParameters* parameters) {
    return parameters->cancelEvent && parameters->cancelEvent->IsSet();
}

} // namespace

void CCameraObject::SetupFocalBlur(KTFocalBlur& blur) const {
    blur.Reset();
    blur.Setup(lensSampleCount, float(aperture), float(varianceThreshold), float(confidence));
    blur.focalDistance = float(focusDistance);
    if (cameraFlags & kPixelJitter) {
        blur.flags |= KTFocalBlur::kJitter;
        blur.jitterAmount = float(pixelJitter);
    }
}

// Returns 0 before it has changed anything when there is no parent, no target bitmap or no
// CSceneObject to trace. Later a 0 comes from the chosen renderer, after a cancel or a failure.
int CCameraObject::RenderRaster(CDrawingParameters* parameters) {
    if (!parameters || !GetParent() || !parameters->targetBitmap)
        return 0;
    auto* scene = dynamic_cast<CSceneObject*>(GetScene());
    if (!scene)
        return 0;
    parameters->SetCamera(this);
    renderStart = KTTime::GetCurrentTime();
    // Set for exactly the length of the render. A return added between here and the line that
    // clears the flag would leave it on and skip the totals.
    cameraFlags |= kRendering;
    pixelsDone = 0;
    parameters->targetBitmap->SetAccumulationWeight(float(parameters->accumulationWeight));
    scene->SetDeepestTraceDepth(0);
    int32_t rect[4] = {parameters->renderRegion[0], parameters->renderRegion[1], parameters->renderRegion[2],
                       parameters->renderRegion[3]};
    const int32_t width = int32_t(parameters->projection.outputWidth);
    const int32_t height = int32_t(parameters->projection.outputHeight);
    // A region whose two corners coincide stands for the whole picture. Others are clipped to it:
    // (-10, 20, 900, 400) in an 800 x 600 output becomes (0, 20, 800, 400).
    if (rect[0] == rect[2] && rect[1] == rect[3]) {
        rect[0] = rect[1] = 0;
        rect[2] = width;
        rect[3] = height;
    } else {
        rect[0] = std::max(rect[0], 0);
        rect[1] = std::max(rect[1], 0);
        rect[2] = std::min(rect[2], width);
        rect[3] = std::min(rect[3], height);
    }
    scene->SetupLightsForViewer(this);
    // hardware_concurrency may return 0 when the number is not known; the clamp turns that into
    // one worker.
    int workers = workerCount > 0 ? workerCount : int(std::thread::hardware_concurrency());
    workers = std::clamp(workers, 1, kMaxWorkers);
    // RenderBanded refuses to run without a cancel event, so such a render has to stay on one
    // thread.
    if (!parameters->cancelEvent)
        workers = 1;
    int result;
    if (parameters->drawFlags & kScanlineRender) {
        // The camera's own renderer traces in world space through the scene's hierarchy.
        scene->UpdateRenderTransform(nullptr);
        // The bounds are brought up to date before the tree is built from them, and the tree is
        // freed once the rows are done.
        scene->UpdateBounds();
        scene->BuildBoundsTree();
        result = RenderScanlines(parameters, rect);
        scene->FreeBoundsTree();
    } else {
        scene->UpdateRenderTransform(this);
        if ((parameters->drawFlags & 0x10) || workers == 1)
            result = RenderSingleThreaded(parameters, rect);
        else
            result = RenderBanded(parameters, rect, workers);
    }
    cameraFlags &= ~kRendering;
    lastRenderTime = (KTTime::GetCurrentTime() - renderStart).GetTotalSeconds();
    parameters->renderProgress.accumulatedTime += lastRenderTime;
    // UpdateRenderProgress adds pixelsDone to this total while the render runs, so the sum may
    // only be stored after the last row report, or pixels would count twice.
    parameters->renderProgress.pixelsDone += pixelsDone;
    return result;
}

int CCameraObject::RenderSingleThreaded(CDrawingParameters* parameters, const int32_t rectangle[4]) {
    auto* scene = dynamic_cast<CSceneObject*>(GetScene());
    if (!scene)
        return 0;
    KTFocalBlur blur;
    SetupFocalBlur(blur);
    // The tracer is given pointers to the trace scene and the blur. Declared last, it is destroyed
    // first.
    KTRayTraceScene traceScene(scene, this);
    KTSceneRayTracer tracer(parameters, &traceScene, &blur, scene->GetMaximumTraceDepth());
    // The whole rectangle is one band with one random stream, while RenderBanded seeds anew at
    // every band, so the noise of the two can differ.
    SeedBand(renderSeed, rectangle[1]);
    const KTTraceBand band{rectangle[0], rectangle[1], rectangle[2], rectangle[3]};
    const bool done = tracer.RenderBand(band);
    return done && !Cancelled(parameters) ? 1 : 0;
}

int CCameraObject::RenderBanded(CDrawingParameters* parameters, const int32_t rectangle[4], int workers) {
    auto* scene = dynamic_cast<CSceneObject*>(GetScene());
    if (!scene || !parameters->cancelEvent)
        return 0;
    workers = std::clamp(workers, 1, kMaxWorkers);
    const platform::Event& cancel = *parameters->cancelEvent;
    const int top = rectangle[1], bottom = rectangle[3];
    const int total = workers * std::max(int(bandsPerThread), 1);
    // Rounded down, with the last band taking the remainder: 1000 rows for 4 workers with 4 bands
    // each give 16 bands of 62 rows, and the last one runs from 930 to 1000. With fewer rows than
    // bands h is 0 and the last band holds all the rows.
    const int h = (bottom - top) / total;

    KTFocalBlur blur;
    SetupFocalBlur(blur);
    // The workers start while the wide hierarchy is still being built.
    KTRayTraceScene traceScene(scene, this, true);
    std::vector<std::unique_ptr<KTSceneRayTracer>> tracers;
    std::atomic<bool> stopped{false};
    // The next band to take: each worker takes one as soon as it is free.
    std::atomic<int> next{0};
    const uint32_t seed = renderSeed;
    for (int k = 0; k < workers; ++k) {
        tracers.push_back(std::make_unique<KTSceneRayTracer>(parameters, &traceScene, &blur,
                                                             scene->GetMaximumTraceDepth()));
        tracers.back()->SetStopFlag(&stopped);
    }
    // Band i starts at row top + i h; the last one reaches the bottom.
    const auto work = [&, seed](KTSceneRayTracer* tracer) {
        while (!cancel.IsSet() && !stopped.load()) {
            // The atomic step hands a band to exactly one worker. The counter runs past total at
            // the end, which is why the check follows it.
            const int i = next.fetch_add(1);
            if (i >= total)
                break;
            const int start = top + i * h;
            const int end = i == total - 1 ? bottom : std::min(start + h, bottom);
            // Seeded per band and not per thread, because a worker takes whichever bands come
            // free.
            SeedBand(seed, start);
            // One failed band sets the flag that all tracers share, so the other workers take no
            // further bands.
            if (!tracer->RenderBand(KTTraceBand{rectangle[0], start, rectangle[2], end}))
                stopped = true;
        }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < workers; ++k)
        threads.emplace_back(work, tracers[size_t(k)].get());
    // The threads use the tracers and this function's locals by address, so all of them must be
    // joined before the tracers are cleared or the function returns.
    for (std::thread& t : threads)
        t.join();
    tracers.clear();
    return cancel.IsSet() || stopped ? 0 : 1;
}

// A result of 0 means go on; the callback's own value is passed back, and RenderScanlines stops on
// anything else. Without a callback no pixels are counted.
int CCameraObject::ReportRowDone(CDrawingParameters* parameters, int row, int bandEnd, int, int firstColumn,
                                 int lastColumn) {
    if (!rowCallback)
        return 0;
    // The last column is inclusive, so columns 0 to 799 add 800. The atomic access keeps the count
    // right when several threads report rows at once.
    std::atomic_ref<int32_t>(pixelsDone).fetch_add(lastColumn - firstColumn + 1);
    const int percent = UpdateRenderProgress(parameters);
    return rowCallback(parameters, percent, firstColumn, lastColumn, row, bandEnd);
}

int CCameraObject::UpdateRenderProgress(CDrawingParameters* parameters) {
    if (!parameters)
        return 0;
    // One lock for all cameras, since it is static. It keeps the times written below consistent
    // when rows are reported from several threads.
    static std::mutex progressLock;
    std::lock_guard<std::mutex> hold(progressLock);
    KTRenderProgress& p = parameters->renderProgress;
    const int64_t elapsed = p.accumulatedTime + (KTTime::GetCurrentTime() - renderStart).GetTotalSeconds();
    const uint32_t done = uint32_t(std::atomic_ref<int32_t>(pixelsDone).load()) + uint32_t(p.pixelsDone);
    const uint32_t total = uint32_t(p.pixelTotal);
    const double fraction = total > 0 ? double(done) / double(total) : 0.0;
    // Assumes the remaining pixels take as long as those done: 240000 of 480000 after 30 seconds
    // give a fraction of 0.5, an estimate of 60, 30 seconds left and a return of 50. The tests for
    // zero avoid dividing by an empty total or by no progress.
    const int64_t estimate = fraction > 0.0 ? int64_t(double(elapsed) / fraction) : 0;
    p.elapsedTime = elapsed;
    p.remainingTime = estimate - elapsed;
    return int(fraction * 100.0);
}
