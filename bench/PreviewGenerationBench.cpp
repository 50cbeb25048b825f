// The preview-and-export view in the started program: one frame generated through the view (vector
// path at 640 x 480 for 10^3 and 10^4 triangles, raster path at 320 x 240) beside the vector driver's
// Render and the camera's RenderRaster alone on the same scene and camera, so that the view's own cost
// (the frame sizes, the movie's picture, the thumbnail hand-over) shows; the SWF filter's MeasureFrame
// per frame; the reel's SetFrames and the view's RecomputeFrameSizes for 10^2 and 10^3 frames.

#include "bench/ProgramBenchSupport.h"

#include "app/CAppPreviewView.h"
#include "editors/CAnimationReel.h"
#include "export/CExportData.h"
#include "export/KTRenderSWFFilter.h"
#include "movie/KTRenderer.h"
#include "platform/Event.h"
#include "render/CDrawingParameters.h"
#include "render/KTPolmoRenderDriver.h"
#include "scene/CAnimationParameters.h"
#include "scene/CCameraObject.h"
#include "scene/CExtentObject.h"
#include "tests/export/ExportTestMovies.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

using namespace programbench;

constexpr int kSpheres = 8;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The started program's document with eight spheres of about triangles / 8 triangles each, an output
// size in pixels, shown in the preview tab.
class PreviewProgram : public Program {
public:
    PreviewProgram(int triangles, int width, int height, double length, bool raster) : Program(0) {
        if (Doc() == nullptr)
            return;
        {
            KTUndoSuppressor suppress;
            CSceneObject* scene = Doc()->GetScene();
            const int perSphere = std::max(triangles / kSpheres, 24);
            // s segments and s / 2 rings give about s^2 - 2 s triangles.
            const int segments = std::max(6, int(std::lround(1.0 + std::sqrt(1.0 + perSphere))));
            for (int i = 0; i < kSpheres; ++i) {
                auto* sphere = new CSphereObject;
                sphere->EnableUndo();
                sphere->SetSegments(segments);
                sphere->SetRings(segments / 2);
                sphere->Regenerate();
                scene->AddObject(sphere, false, false, false);
                sphere->SetPathPosition(CVector(-2.4 + 1.6 * (i % 4), i < 4 ? 0.7 : -0.7, -0.8 * (i % 3)));
            }
            scene->UpdateBounds();
        }
        CExtentObject& extent = Doc()->GetExtent();
        extent.SetUnits(CExtentObject::unitPixels);
        extent.SetSize(CSVector2D(float(width), float(height)));
        extent.UpdatePixelSize();
        Doc()->GetAnimationParameters().length = length;
        Doc()->GetExportData().m_rasterOutput = raster ? 1 : 0;
        Doc()->SetChanged();
        Send(cmd::kResetViews);
        Frame()->SetEditorMode(CAppDoc::kModePreview, nullptr);
        Settle();
        ForgetUndo();
        m_view = Doc()->FindPreviewView();
        if (m_view != nullptr)
            m_view->ApplySettings();
        PumpUntilIdle();
    }
    bool Ready(benchmark::State& state) const {
        if (!Program::Ready(state))
            return false;
        if (m_view == nullptr || m_view->GetFrameCount() == 0 || m_view->GetViewedCamera() == nullptr)
            state.SkipWithError("the preview tab did not show its view");
        return m_view != nullptr && m_view->GetFrameCount() > 0 && m_view->GetViewedCamera() != nullptr;
    }
    CAppPreviewView* View() const { return m_view; }

    // The view's worker body run here on the frame list the command builds; the interface's share (the
    // hand-over, the completion) is handled after, outside the timing. Seconds of the generation.
    double Generate(bool all) {
        m_view->MarkAllStale();
        if (all)
            m_view->BuildStaleFrameList();
        else
            m_view->BuildCurrentFrameList();
        const Clock::time_point start = Clock::now();
        if (Doc()->GetExportData().m_rasterOutput != 0)
            m_view->GenerateRasterFrames();
        else
            m_view->GenerateVectorFrames();
        const double seconds = Seconds(start);
        PumpUntilIdle();
        return seconds;
    }

private:
    CAppPreviewView* m_view = nullptr;
};

// The driver alone on the view's scene, camera, output size and default styles, into a fresh movie.
double DriverFrame(PreviewProgram& program, int width, int height) {
    CAppPreviewView* view = program.View();
    CDrawingParameters parameters;
    view->GetViewedCamera()->SetupProjection(&parameters, width, height, true);
    KTRenderer movie;
    movie.SetBackgroundColor(0xFFFFFFFF);
    movie.SetMovieRect(KTIntRect(0, 0, width * 20, height * 20));
    movie.SetViewRect(KTIntRect(0, 0, width, height));
    movie.SetFrameCount(view->GetFrameCount());
    KTPolmoRenderDriver driver;
    driver.scene = program.Doc()->GetScene();
    driver.camera = view->GetViewedCamera();
    driver.SetProjection(parameters.projection);
    driver.renderer = &movie;
    driver.defaultStyles = program.Doc()->GetExportData().m_defaultStyles;
    driver.document = program.Doc();
    const Clock::time_point start = Clock::now();
    driver.Render(0, -1, 1, 1, nullptr);
    return Seconds(start);
}

// The camera's ray tracer alone at the output size, without extra sampling as the view's default.
double RasterFrame(PreviewProgram& program, int width, int height) {
    CCameraObject* camera = program.View()->GetViewedCamera();
    KTMemoryDIB image;
    image.Create(width, height, 32);
    platform::Event cancel(true, false);
    CDrawingParameters parameters;
    parameters.targetBitmap = &image;
    parameters.cancelEvent = &cancel;
    parameters.SetCamera(camera);
    camera->SetupProjection(&parameters, width, height, true);
    parameters.ResetRenderProgress(width * height);
    const uint32_t flags = camera->GetCameraFlags();
    const int sampling = program.Doc()->GetExportData().m_rasterSampleLevel;
    if (sampling != 0) {
        camera->SetCameraFlags(flags | CCameraObject::kAdaptiveAntialias);
        camera->antialiasLevel = sampling + 1;
    }
    const Clock::time_point start = Clock::now();
    const int rendered = camera->RenderRaster(&parameters);
    const double seconds = Seconds(start);
    if (rendered == 0)
        return -1.0;
    camera->SetCameraFlags(flags);
    return seconds;
}

void GenerationBesidePeer(benchmark::State& state, bool raster) {
    const int triangles = int(state.range(0));
    const int width = raster ? 320 : 640, height = raster ? 240 : 480;
    PreviewProgram program(triangles, width, height, 0.0, raster);
    if (!program.Ready(state))
        return;
    double viewSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        const double seconds = program.Generate(false);
        state.SetIterationTime(seconds);
        viewSeconds += seconds;
        const double peer = raster ? RasterFrame(program, width, height) : DriverFrame(program, width, height);
        if (peer < 0) {
            state.SkipWithError("the peer refused the frame");
            return;
        }
        peerSeconds += peer;
    }
    const double n = double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["view_ms"] = viewSeconds * 1000.0 / n;
    state.counters[raster ? "raster_ms" : "driver_ms"] = peerSeconds * 1000.0 / n;
    state.counters["view_over_peer"] = peerSeconds > 0 ? viewSeconds / peerSeconds : 0.0;
}

void BM_PreviewVectorFrameBesideDriver(benchmark::State& state) {
    GenerationBesidePeer(state, false);
}
BENCHMARK(BM_PreviewVectorFrameBesideDriver)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PreviewRasterFrameBesideRenderRaster(benchmark::State& state) {
    GenerationBesidePeer(state, true);
}
BENCHMARK(BM_PreviewRasterFrameBesideRenderRaster)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The SWF filter's size of one frame as the view asks it for each generated frame: a frame of one
// star-shaped outline of n edges in a 640 x 480 movie.
void BM_PreviewMeasureFrameSWF(benchmark::State& state) {
    const int edges = int(state.range(0));
    KTRenderer movie;
    exporttest::MakeMovie(movie, 1, 640, 480);
    std::vector<KTIntPoint> star;
    for (int i = 0; i < edges; ++i) {
        const double angle = 2.0 * M_PI * double(i) / double(edges);
        const double radius = (i % 2 == 0 ? 4500.0 : 3500.0);
        star.push_back(KTIntPoint(6400 + int(radius * std::cos(angle)), 4800 + int(radius * std::sin(angle))));
    }
    exporttest::Polygon(movie, 1, star, 0x3080C0FF);
    exporttest::Place(movie, 0, 1, 1);
    KTRenderSWFFilter filter;
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.MeasureFrame(&movie, 0, true));
    state.SetItemsProcessed(state.iterations() * edges);
}
BENCHMARK(BM_PreviewMeasureFrameSWF)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// n generated frames of a small scene (a few hundred triangles at 160 x 120): the reel takes the view's
// records, and the view measures every frame again and tells the reel, as after a change of export type.
void ReelFrames(benchmark::State& state, bool recompute) {
    const int frames = int(state.range(0));
    PreviewProgram program(200, 160, 120, double(frames), false);
    if (!program.Ready(state))
        return;
    CAppPreviewView* view = program.View();
    CAnimationReel* reel = view->GetReel();
    if (reel == nullptr || view->GetFrameCount() != frames) {
        state.SkipWithError("the preview view has no reel of the frames asked for");
        return;
    }
    program.Generate(true);
    for (auto _ : state) {
        if (recompute)
            view->RecomputeFrameSizes();
        else
            benchmark::DoNotOptimize(reel->SetFrames(frames, view->GetFrames(), nullptr));
    }
    state.SetItemsProcessed(state.iterations() * frames);
    // The reel gets the view's records and multi-select byte back.
    view->SyncWithDocument();
    PumpUntilIdle();
}

void BM_ReelSetFrames(benchmark::State& state) {
    ReelFrames(state, false);
}
BENCHMARK(BM_ReelSetFrames)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_PreviewRecomputeFrameSizes(benchmark::State& state) {
    ReelFrames(state, true);
}
BENCHMARK(BM_PreviewRecomputeFrameSizes)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
