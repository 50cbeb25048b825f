// The four scene views redrawn after an edit: a sphere of the scene moves, then the scene is drawn
// through four cameras (front, left, bottom and default view) into four X windows (GLX, the window
// side of the views' contexts), each swapped and finished; beside it the same four drawings into one off-screen
// drawing bitmap (EGL, read back after each). Scenes of eight spheres of 10^4 and 10^5 triangles in
// all. The window benchmark needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include "geometry/CSphereObject.h"
#include "materials/CMaterial.h"
#include "render/CDrawingParameters.h"
#include "render/CGLDrawingDIB.h"
#include "render/KTGLRenderingContext.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"

#include <GL/gl.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kViewWidth = 320;
constexpr int kViewHeight = 240;

// A mapped X window of the view size, as the window side of a context.
class BenchWindow : public KTGLWindow {
public:
    BenchWindow(Display* display, int x, int y) : m_display(display) {
        const int screen = DefaultScreen(display);
        m_window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, kViewWidth, kViewHeight, 0,
                                       BlackPixel(display, screen), BlackPixel(display, screen));
        XSelectInput(display, m_window, StructureNotifyMask);
        XMapWindow(display, m_window);
        for (XEvent event;;) {
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.window == m_window)
                break;
        }
    }
    ~BenchWindow() override { XDestroyWindow(m_display, m_window); }
    void* GetXDisplay() const override { return m_display; }
    unsigned long GetXWindow() const override { return m_window; }
    int GetPixelWidth() const override { return kViewWidth; }
    int GetPixelHeight() const override { return kViewHeight; }

private:
    Display* m_display;
    Window m_window;
};

struct RedrawScene {
    CSceneObject* scene = nullptr;
    std::vector<CMaterial*> materials;
    std::array<CCameraObject*, 4> cameras{};
    CSphereObject* moved = nullptr;
    int64_t triangles = 0;

    explicit RedrawScene(int totalTriangles) {
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        constexpr int kSpheres = 8;
        // A sphere of s segments and r rings has about 2 s (r - 1) triangles: r = s / 2.
        const int segments = std::max(8, int(std::sqrt(double(totalTriangles) / kSpheres)));
        for (int m = 0; m < kSpheres; ++m) {
            auto* sphere = new CSphereObject;
            sphere->EnableUndo();
            sphere->SetSegments(segments);
            sphere->SetRings(segments / 2 + 1);
            sphere->SetRadius(0.4);
            sphere->Regenerate();
            auto* material = new CMaterial;
            material->EnableUndo();
            material->AddRef();
            CFinish finish = material->finish;
            finish.colorMap.baseColor = CColor(0.2f + 0.1f * float(m), 0.5f, 0.8f - 0.1f * float(m));
            material->SetFinish(finish, nullptr);
            material->SetTime(0.0);
            sphere->SetSurfaceMaterial(0, material, false, false);
            materials.push_back(material);
            sphere->SetPathPosition(CVector(-1.5 + (m % 4), m < 4 ? 0.6 : -0.6, 0.3 * (m % 3)));
            scene->AddChild(sphere);
            triangles += sphere->GetTriangleCount();
            if (m == 0)
                moved = sphere;
        }
        for (size_t i = 0; i < cameras.size(); ++i) {
            cameras[i] = scene->CreateViewCamera("bench");
            cameras[i]->SetDrawingMode(1);
        }
        cameras[0]->SetFrontView();
        cameras[1]->SetLeftView();
        cameras[2]->SetBottomView();
        cameras[3]->SetDefaultView();
        scene->UpdateBounds();
    }
    ~RedrawScene() {
        scene->Release();
        for (CMaterial* material : materials)
            material->Release();
    }
    // The edit: the first sphere moves a little, as a drag leaves it.
    void Edit(int step) {
        moved->SetPathPosition(CVector(-1.5 + 0.01 * (step % 10), 0.6, 0.0));
        scene->UpdateBounds();
    }
    // The drawing parameters of a view of the benchmark's size, as a paint sets them.
    static void Prepare(CDrawingParameters& parameters, CCameraObject* camera) {
        parameters.SetCamera(camera);
        parameters.drawFlags = camera->GetViewOptions() | 0x1400;
        KTProjection& p = parameters.projection;
        p.viewportWidth = p.outputWidth = kViewWidth;
        p.viewportHeight = p.outputHeight = kViewHeight;
        p.outputOffsetX = p.outputOffsetY = 0.0;
        camera->SetupProjection(&parameters, 0, 0, true);
    }
};

void BM_FourViewsRedrawAfterEdit(benchmark::State& state) {
    // The server of a fresh xvfb-run may take a moment to accept connections.
    Display* display = XOpenDisplay(nullptr);
    for (int attempt = 0; display == nullptr && attempt < 20 && std::getenv("DISPLAY") != nullptr; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display = XOpenDisplay(nullptr);
    }
    if (display == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    RedrawScene s(int(state.range(0)));
    std::array<std::unique_ptr<BenchWindow>, 4> windows;
    std::array<std::unique_ptr<KTGLRenderingContext>, 4> contexts;
    bool created = true;
    for (size_t i = 0; i < 4; ++i) {
        windows[i] = std::make_unique<BenchWindow>(display, int(i % 2) * (kViewWidth + 4),
                                                   int(i / 2) * (kViewHeight + 4));
        contexts[i] = std::make_unique<KTGLRenderingContext>();
        contexts[i]->SetWindow(windows[i].get());
        created = created && contexts[i]->Create(KTGLRenderingContext::kGenericWindowFlags, 32);
    }
    if (!created) {
        state.SkipWithError("no window context");
    } else {
        int step = 0;
        for (auto _ : state) {
            s.Edit(step++);
            for (size_t i = 0; i < 4; ++i) {
                CDrawingParameters parameters;
                parameters.glContext = contexts[i].get();
                RedrawScene::Prepare(parameters, s.cameras[i]);
                contexts[i]->SetupProjection(&parameters);
                s.cameras[i]->DrawScene(&parameters);
                glFinish();
                contexts[i]->SwapBuffers();
                contexts[i]->Release();
            }
        }
    }
    for (auto& context : contexts)
        if (context)
            context->Destroy();
    for (auto& window : windows)
        window.reset();
    XCloseDisplay(display);
    state.counters["triangles"] = double(s.triangles);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourViewsRedrawAfterEdit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FourViewsRedrawOffscreen(benchmark::State& state) {
    RedrawScene s(int(state.range(0)));
    CGLDrawingDIB dib;
    if (!dib.Create(kViewWidth, kViewHeight, 24, 1)) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        s.Edit(step++);
        for (CCameraObject* camera : s.cameras) {
            CDrawingParameters parameters;
            parameters.glContext = &dib.GetContext();
            parameters.glTarget = &dib;
            RedrawScene::Prepare(parameters, camera);
            dib.SetupProjection(&parameters);
            camera->DrawScene(&parameters);
            dib.Release();
            benchmark::DoNotOptimize(dib.GetBits()[0]);
        }
    }
    state.counters["triangles"] = double(s.triangles);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FourViewsRedrawOffscreen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
