// The program's window with a scene of n spheres: a switch into the extrusion editor and back to the
// scene views, a switch into the web assistant pane and back, select all and inserting a cube, each sent
// as the menus send it and timed until the window is idle again (its views painted); and the trackball
// bar and the lighting ball drawing their pictures. The program runs in this process on a private
// display (Xvfb with openbox) started for these benchmarks.

#include "app/CAppDoc.h"
#include "app/CAppDocTemplate.h"
#include "app/CAppView.h"
#include "app/CChildFrame.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CPreviewFrame.h"
#include "app/CommandIds.h"
#include "editors/CAnimationReel.h"
#include "editors/CAnimationTimeLine.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CLightingToolbar.h"
#include "editors/CTrackballToolbar.h"
#include "foundation/UndoManager.h"
#include "geometry/CSphereObject.h"
#include "platform/ProgramFolder.h"
#include "platform/ResourceModule.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"
#include "bench/ProgramBenchSupport.h"
#include "tests/support/gui/Display.h"

#include <benchmark/benchmark.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;

using namespace programbench;

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
}

void Finish(benchmark::State& state, const Program& program, int paints) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["paints"] = double(program.Paints() - paints) / double(state.iterations());
}

// A switch into a mode and back to the scene views, each as its tab does.
void ModeSwitch(benchmark::State& state, int mode) {
    Program program(state.range(0));
    if (!program.Ready(state))
        return;
    const int paints = program.Paints();
    for (auto _ : state) {
        state.SetIterationTime(Timed([&] {
            program.Frame()->SetEditorMode(mode, nullptr);
            Settle();
            program.Frame()->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
        }));
        program.ForgetUndo();
    }
    Finish(state, program, paints);
}

void BM_ModeSwitchExtrusionEditor(benchmark::State& state) {
    ModeSwitch(state, CAppDoc::kModeExtrusionEditor);
}
BENCHMARK(BM_ModeSwitchExtrusionEditor)->Apply(Sizes);

void BM_ModeSwitchWebAssistant(benchmark::State& state) {
    ModeSwitch(state, CAppDoc::kModeWebAssistant);
}
BENCHMARK(BM_ModeSwitchWebAssistant)->Apply(Sizes);

// Edit > Select All; undone for good between iterations.
void BM_WindowSelectAll(benchmark::State& state) {
    Program program(state.range(0));
    if (!program.Ready(state))
        return;
    const int paints = program.Paints();
    for (auto _ : state) {
        state.SetIterationTime(Timed([&] { program.Send(cmd::kSelectAll); }));
        program.UndoForGood();
        program.Doc()->ClearSelection(1);
        Settle();
    }
    Finish(state, program, paints);
}
BENCHMARK(BM_WindowSelectAll)->Apply(Sizes);

// Insert > Cube; undone for good between iterations.
void BM_WindowInsertCube(benchmark::State& state) {
    Program program(state.range(0));
    if (!program.Ready(state))
        return;
    const int paints = program.Paints();
    for (auto _ : state) {
        state.SetIterationTime(Timed([&] { program.Send(cmd::kNewCube); }));
        program.UndoForGood();
        Settle();
    }
    Finish(state, program, paints);
}
BENCHMARK(BM_WindowInsertCube)->Apply(Sizes);

// ---------------------------------------------------------------------------------------------
// The animation time line and the animation reel, in the started program's window.

// rows lists of keys keys each, spread over 2,000 frames, owned by the caller (one reference each).
std::vector<CKeyFrameList*> BenchLists(int rows, int keys) {
    KTUndoSuppressor suppress;
    std::vector<CKeyFrameList*> lists;
    const double spacing = 2000.0 / keys;
    for (int r = 0; r < rows; ++r) {
        auto* list = new CVectorKeyFrameList;
        list->AddRef();
        list->SetLabel(KTString("Row"));
        for (int k = 0; k < keys; ++k) {
            auto* key = new CVectorKeyFrame;
            key->SetStartAndEnd(std::floor(k * spacing), std::floor(k * spacing + spacing / 2));
            list->AddTail(key);
        }
        lists.push_back(list);
    }
    return lists;
}

class BenchTimeLine {
public:
    BenchTimeLine(const Program& program, int rows, int keys) : m_lists(BenchLists(rows, keys)) {
        m_timeLine = program.Frame()->GetAnimationToolbar()->GetTimeLine();
        CKeyFrameListArray array;
        for (CKeyFrameList* list : m_lists)
            array.Add(list);
        m_timeLine->SetKeyFrameLists(&array, KTString("Bench"), nullptr);
        m_timeLine->SetHScrollPos(5000);
    }
    ~BenchTimeLine() {
        CKeyFrameListArray none;
        m_timeLine->SetKeyFrameLists(&none, KTString(), nullptr);
        for (CKeyFrameList* list : m_lists)
            list->Release();
    }
    CAnimationTimeLine* TimeLine() const { return m_timeLine; }

private:
    std::vector<CKeyFrameList*> m_lists;
    CAnimationTimeLine* m_timeLine = nullptr;
};

// One paint of the whole time line into a memory bitmap of its size.
void BM_TimeLinePaint(benchmark::State& state) {
    Program program(0);
    if (!program.Ready(state))
        return;
    BenchTimeLine bench(program, int(state.range(0)), int(state.range(1)));
    const wxSize size = bench.TimeLine()->GetClientSize();
    wxBitmap bitmap(std::max(1, size.x), std::max(1, size.y), 24);
    wxMemoryDC dc(bitmap);
    for (auto _ : state)
        bench.TimeLine()->PaintAll(dc);
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_TimeLinePaint)->Args({5, 20})->Args({50, 200})->Unit(benchmark::kMicrosecond);

// One step of a stretch-handle drag over every shown list, back and forth by a frame.
void BM_TimeLineStretchKeys(benchmark::State& state) {
    Program program(0);
    if (!program.Ready(state))
        return;
    BenchTimeLine bench(program, int(state.range(0)), int(state.range(1)));
    program.Send(cmd::kAnimateToggle);
    bench.TimeLine()->SetHScrollPos(bench.TimeLine()->GetStripWidth());
    bench.TimeLine()->Refresh();
    bench.TimeLine()->Update();
    KTUndoSuppressor suppress;
    int direction = -10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.TimeLine()->StretchKeys(direction));
        direction = -direction;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_TimeLineStretchKeys)->Args({5, 20})->Args({50, 200})->Unit(benchmark::kMicrosecond);

// The reel of n frames with thumbnails, about 15 cells in view, repainted at once.
void BM_ReelPaint(benchmark::State& state) {
    Program program(0);
    if (!program.Ready(state))
        return;
    const int count = int(state.range(0));
    std::vector<CPreviewFrame> frames{size_t(count)};
    auto* host = new wxFrame(program.Frame(), wxID_ANY, "Reel", wxPoint(0, 0), wxSize(1700, 200));
    auto* reel = new CAnimationReel;
    reel->CreateReel(0x50000000, wxRect(0, 0, 15 * 108, 160), host, CAnimationReel::kReelId);
    host->Show();
    reel->SetClientSize(15 * 108, reel->GetPreferredHeight());
    reel->SetFrames(count, frames.data(), nullptr);
    KTMemoryDIB image;
    image.Create(160, 120, 32);
    image.Fill(0xFF3080C0);
    for (int i = 0; i < count; ++i)
        reel->SetFrameImage(i, &image, 200, 150 + i % 50, false);
    reel->EnsureVisible(count / 2);
    Settle();
    for (auto _ : state)
        reel->Redraw();
    state.SetItemsProcessed(state.iterations() * 15);
    host->Destroy();
    PumpUntilIdle();
}
BENCHMARK(BM_ReelPaint)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);
// The trackball bar drawing the selected sphere of about n triangles (the sphere, then the object's two
// passes) and the lighting ball drawing 8 system lights, each as a display refresh asks; frames a second.
void TrackballFrames(benchmark::State& state, bool lightingBall) {
    Program program(0);
    if (!program.Ready(state))
        return;
    CTrackballToolbar* trackball = program.Frame()->GetTrackballToolbar();
    CLightingToolbar* lighting = program.Frame()->GetLightingToolbar();
    if (lightingBall) {
        while (program.Doc()->GetScene()->GetSystemLightList()->GetCount() < 8)
            program.Send(cmd::kAddLight);
    } else {
        // A sphere of s segments and r rings has 2 s (r - 1) triangles.
        const int segments = state.range(0) <= 1000 ? 25 : state.range(0) <= 10000 ? 100 : 250;
        const int rings = int(state.range(0) / (2 * segments)) + 1;
        auto* sphere = new CSphereObject;
        {
            KTUndoSuppressor suppress;
            sphere->EnableUndo();
            sphere->SetSegments(segments);
            sphere->SetRings(rings);
            sphere->Regenerate();
            program.Doc()->GetScene()->AddObject(sphere, false, false, false);
            sphere->UpdateBounds();
        }
        program.Doc()->SelectObject(sphere, 1, 1);
    }
    Settle();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (lightingBall)
            lighting->RedrawLightingBall();
        else
            trackball->RefreshDisplay();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    program.ForgetUndo();
}

void BM_TrackballDrawMesh(benchmark::State& state) {
    TrackballFrames(state, false);
}
BENCHMARK(BM_TrackballDrawMesh)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LightingBallDrawEightLights(benchmark::State& state) {
    TrackballFrames(state, true);
}
BENCHMARK(BM_LightingBallDrawEightLights)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
