// The lathe editor's picture: the tracing image, the grid and a profile of n points drawn as its paint
// draws them into a memory bitmap of the window's size, at 100 % and 800 % zoom, with and without a
// 2000 x 2000 tracing image at opacity 0.5. Beside it, cairo stroking the same polylines (each segment's
// points as the editor computes them) into an image surface of the same size. Needs a display (a
// private one is started here). Then the extrusion editor's picture and its insert-target hit test: an
// outline of p closed paths of 100 smooth points each, drawn as its paint draws it, and one
// HitTestInsertTarget away from every path (the whole outline is searched), as each mouse move in
// add-points mode runs it.
#include <benchmark/benchmark.h>

#include "editors/CBezierObjectEditorView.h"
#include "editors/CBezierPathEditorView.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBezierPathSegment.h"
#include "bench/PageBenchSupport.h"
#include "tests/support/gui/Display.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>
#include <wx/imagpng.h>
#include <wx/init.h>

#ifdef KALVO_HAVE_CAIRO
#include <cairo.h>
#endif

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1200, kHeight = 800;

using benchsupport::StartToolkit;

// A view in a frame of its own, editing a path of n smooth points along a spiral inside the square.
struct Editor {
    wxFrame* frame = nullptr;
    CBezierPathEditorView* view = nullptr;
    CBezierPath* path = nullptr;

    Editor(int n, double percent, bool image) {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(kWidth + 40, kHeight + 60));
        view = new CBezierPathEditorView;
        view->SetFrame(frame);
        view->OnCreate(nullptr, 0);
        view->GetCanvas()->SetSize(0, 0, kWidth, kHeight);
        frame->Show();
        path = new CBezierPath;
        path->EnableUndo();
        path->AddRef();
        {
            KTUndoSuppressor suppress;
            for (int i = 0; i < n; ++i) {
                const double t = double(i) / n, a = t * 40.0 * M_PI, r = 0.2 + 4.5 * t;
                auto* p = new CBezierControlPoint;
                p->EnableUndo();
                p->SetPosition(CVector(r * std::cos(a), r * std::sin(a), 0));
                p->SetTangentMode(CBezierControlPoint::smooth);
                p->SetOutDirection(CVector(-std::sin(a), std::cos(a), 0));
                p->SetInDirection(CVector(std::sin(a), -std::cos(a), 0));
                p->SetOutLength(r * 0.05);
                p->SetInLength(r * 0.05);
                p->SetStartsSubPath(i == 0);
                p->SetSelected(false);
                path->AddControlPoint(p);
            }
        }
        view->SetEditedPath(path, KTString("bench"));
        view->UpdateScrollBars();
        view->SetZoomPercent(percent);
        if (image) {
            // A 2000 x 2000 picture read from its file as the background-image dialog has it read.
            static const std::string file = [] {
                if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
                    wxImage::AddHandler(new wxPNGHandler);
                wxImage picture(2000, 2000);
                for (int y = 0; y < 2000; ++y)
                    for (int x = 0; x < 2000; ++x)
                        picture.SetRGB(x, y, x & 255, y & 255, (x + y) & 255);
                const std::string name = "/tmp/kalvo-bench-tracing-" + std::to_string(::getpid()) + ".png";
                picture.SaveFile(name, wxBITMAP_TYPE_PNG);
                return name;
            }();
            view->LoadBackgroundImage(KTString(file.c_str()));
            view->SetBackgroundOpacity(0.5);
        }
    }
    ~Editor() {
        view->SetEditedPath(nullptr, KTString());
        delete view;
        frame->Destroy();
        KTUndoSuppressor suppress;
        path->Release();
    }
};

void BM_LatheEditorDraw(benchmark::State& state) {
    if (!StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    Editor editor(int(state.range(0)), double(state.range(1)), state.range(2) != 0);
    wxBitmap bitmap(kWidth, kHeight, 24);
    wxMemoryDC dc(bitmap);
    if (wxGraphicsContext* context = dc.GetGraphicsContext())
        context->SetAntialiasMode(wxANTIALIAS_NONE);
    for (auto _ : state) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(0, 0, kWidth, kHeight);
        editor.view->DrawBackgroundImage(dc);
        editor.view->DrawGrid(dc);
        editor.view->DrawPath(dc, editor.path, true);
    }
    state.counters["draws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LatheEditorDraw)
    ->ArgsProduct({{100, 1000, 10000}, {100, 800}, {0, 1}})
    ->ArgNames({"points", "zoom", "image"})
    ->Unit(benchmark::kMillisecond);

#ifdef KALVO_HAVE_CAIRO
// The same polylines stroked by cairo, one pixel wide, without antialiasing.
void BM_CairoStrokePolylines(benchmark::State& state) {
    if (!StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    Editor editor(int(state.range(0)), double(state.range(1)), false);
    std::vector<std::vector<wxPoint>> lines;
    CBezierControlPointList* points = editor.path->GetPoints();
    CBezierControlPoint* previous = nullptr;
    for (KTPosition pos = points->GetHeadPosition(); pos;) {
        CBezierControlPoint* point = points->GetNextPoint(pos);
        if (previous != nullptr) {
            CBezierPathSegment segment;
            segment.SetEndPoints(previous, point);
            const int n = std::max(20, int(segment.GetLength() * 50.0 * editor.view->GetScale()));
            std::vector<wxPoint> line;
            for (int i = 0; i <= n; ++i)
                line.push_back(editor.view->ModelToWindow(segment.GetPoint(double(i) / n)));
            lines.push_back(std::move(line));
        }
        previous = point;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (const auto& line : lines) {
            cairo_move_to(cr, line[0].x + 0.5, line[0].y + 0.5);
            for (size_t i = 1; i < line.size(); ++i)
                cairo_line_to(cr, line[i].x + 0.5, line[i].y + 0.5);
            cairo_stroke(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["draws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoStrokePolylines)
    ->ArgsProduct({{100, 1000, 10000}, {100, 800}})
    ->ArgNames({"points", "zoom"})
    ->Unit(benchmark::kMillisecond);
#endif


// A view in a frame of its own editing a bezier object of p rings of 100 smooth points.
struct ObjectEditor {
    wxFrame* frame = nullptr;
    CBezierObjectEditorView* view = nullptr;
    CBezierObject* object = nullptr;

    explicit ObjectEditor(int paths) {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(kWidth + 40, kHeight + 60));
        view = new CBezierObjectEditorView;
        view->SetFrame(frame);
        view->OnCreate(nullptr, 0);
        view->GetCanvas()->SetSize(0, 0, kWidth, kHeight);
        frame->Show();
        {
            KTUndoSuppressor suppress;
            object = new CBezierObject;
            object->EnableUndo();
            object->AddRef();
            for (int k = 0; k < paths; ++k) {
                auto* path = new CBezierPath;
                path->EnableUndo();
                const double cx = (k % 10) * 0.1 - 0.45, cy = (k / 10) * 0.1 - 0.45, r = 0.04;
                for (int i = 0; i < 100; ++i) {
                    const double a = i * 2.0 * M_PI / 100.0;
                    auto* p = new CBezierControlPoint;
                    p->EnableUndo();
                    p->SetPosition(CVector(cx + r * std::cos(a), cy + r * std::sin(a), 0));
                    p->SetTangentMode(CBezierControlPoint::smooth);
                    p->SetOutDirection(CVector(-std::sin(a), std::cos(a), 0));
                    p->SetInDirection(CVector(std::sin(a), -std::cos(a), 0));
                    p->SetOutLength(r * 0.02);
                    p->SetInLength(r * 0.02);
                    p->SetSelected(false);
                    path->AddControlPoint(p);
                }
                path->SetClosed(true);
                path->UpdateLength();
                object->GetOutline()->AddTail(path);
            }
            object->FitOutline();
        }
        view->SetEditedObject(object);
    }
    ~ObjectEditor() {
        view->RestoreOutlines();
        view->SetEditedObject(nullptr);
        delete view;
        frame->Destroy();
        KTUndoSuppressor suppress;
        object->Release();
    }
};

void BM_ObjectEditorDraw(benchmark::State& state) {
    if (!StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    ObjectEditor editor(int(state.range(0)));
    wxBitmap bitmap(kWidth, kHeight, 24);
    wxMemoryDC dc(bitmap);
    for (auto _ : state) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(0, 0, kWidth, kHeight);
        editor.view->DrawGrid(dc);
        editor.view->DrawPaths(dc);
    }
    state.counters["draws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ObjectEditorDraw)->Arg(10)->Arg(100)->ArgName("paths")->Unit(benchmark::kMillisecond);

void BM_ObjectEditorHitTest(benchmark::State& state) {
    if (!StartToolkit()) {
        state.SkipWithError("no display");
        return;
    }
    ObjectEditor editor(int(state.range(0)));
    wxWindow* canvas = editor.view->GetCanvas();
    // A move to a corner of the window, away from every path.
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(3, 3));
    move.SetEventObject(canvas);
    canvas->ProcessWindowEvent(move);
    for (auto _ : state)
        benchmark::DoNotOptimize(editor.view->HitTestInsertTarget());
    state.counters["tests/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ObjectEditorHitTest)->Arg(10)->Arg(100)->ArgName("paths")->Unit(benchmark::kMicrosecond);

} // namespace
