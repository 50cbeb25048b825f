// The lathe editor's zoom and scrolling: zoom steps, the rubber-band zoom, the fixed zooms from the
// menu with their checks, the window wider than the square, resizes, the status pane, and the screen
// back buffer the view paints through.

#include "editors/ScreenBackBuffer.h"
#include "tests/editors/LatheEditorTestSupport.h"

#include <wx/dcmemory.h>

namespace {

using lathetest::LatheEditorTest;
using lathetest::TwoSubpaths;

class LatheZoom : public LatheEditorTest {
protected:
    // The model point at the window's centre.
    KTIntPoint Centre() const {
        const wxSize c = editor->GetClientSize();
        return ToModel(wxPoint(c.x / 2, c.y / 2));
    }
};

TEST_F(LatheZoom, StepsGoFromTwelveAndAHalfToFiftyAndBack) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    editor->SetZoomPercent(12.5);
    std::vector<double> seen;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditorZoomIn));
        seen.push_back(editor->GetZoom());
    }
    EXPECT_EQ(seen, std::vector<double>({50.0, 100.0}));
    editor->SetZoomPercent(50.0);
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditorZoomOut));
        seen.push_back(editor->GetZoom());
    }
    EXPECT_EQ(seen, std::vector<double>({25.0, 12.5, 12.5}));
    for (int i = 0; i < 8; ++i)
        guitest::SendCommand(frame, cmd::kEditorZoomIn);
    EXPECT_EQ(editor->GetZoom(), 800.0);
}

TEST_F(LatheZoom, FixedZoomsKeepTheCentreAndCheckExactlyTheirOwnCommand) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    const struct {
        int id;
        double percent;
    } zooms[] = {{cmd::kEditorZoom800, 800}, {cmd::kEditorZoom400, 400}, {cmd::kEditorZoom200, 200},
                 {cmd::kEditorZoom150, 150}, {cmd::kEditorZoom100, 100}, {cmd::kEditorZoom75, 75},
                 {cmd::kEditorZoom50, 50},   {cmd::kEditorZoom25, 25},   {cmd::kEditorZoom12, 12.5}};
    editor->CenterOn(300, 100);
    for (const auto& zoom : zooms) {
        SCOPED_TRACE(zoom.percent);
        const KTIntPoint before = Centre();
        ASSERT_TRUE(guitest::SendCommand(frame, zoom.id));
        EXPECT_EQ(editor->GetZoom(), zoom.percent);
        const KTIntPoint after = Centre();
        // Within a pixel of the old centre at the new scale, where the square is larger than the window
        // (else it lies at the window's left or top edge).
        const wxSize client = editor->GetClientSize();
        const double extent = 10000.0 * editor->GetScale();
        if (client.x < extent) {
            EXPECT_LE(std::abs(after.x - before.x), int(2 / editor->GetScale()) + 1);
        }
        if (client.y < extent) {
            EXPECT_LE(std::abs(after.y - before.y), int(2 / editor->GetScale()) + 1);
        }
        int checked = 0;
        for (const auto& other : zooms)
            checked += guitest::QueryCommand(frame, other.id).checked;
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(guitest::QueryCommand(frame, zoom.id).checked);
        const guitest::CommandState status = guitest::QueryCommand(frame, cmd::kStatusZoom);
        EXPECT_EQ(status.text, wxString::Format("%d%%", int(zoom.percent)));
    }
    // A zoom between the fixed ones checks none.
    editor->SetZoomPercent(120.0);
    for (const auto& other : zooms)
        EXPECT_FALSE(guitest::QueryCommand(frame, other.id).checked);
}

TEST_F(LatheZoom, ARubberBandZoomsToItAndOneLargerThanTheWindowStopsAtTwelveAndAHalf) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    editor->SetEditMode(CBezierPathEditorView::kZoomMode);
    const wxSize client = editor->GetClientSize();
    // A band a quarter of the window: the scale grows by the smaller of the two ratios.
    const wxPoint a(100, 100), b(100 + client.x / 4, 100 + client.y / 3);
    Drag(a, b);
    const double factor = std::min(double(client.y) / (b.y - a.y), double(client.x) / (b.x - a.x));
    EXPECT_NEAR(editor->GetScale(), factor, 1e-9);
    // A plain click zooms in one step about the pressed point.
    const double scale = editor->GetScale();
    guitest::PumpFor(std::chrono::milliseconds(450));
    guitest::Click(Window(), wxPoint(client.x / 2, client.y / 2));
    EXPECT_NEAR(editor->GetScale(), std::min(scale * 2, 8.0), 1e-9);
    // Zooming out past the window's size stops at the least zoom.
    editor->SetZoomPercent(25.0);
    for (int i = 0; i < 3; ++i) {
        KTIntRect band(0, 0, client.x * 40, client.y * 40);
        editor->ZoomToRect(band);
    }
    EXPECT_EQ(editor->GetZoom(), 12.5);
}

TEST_F(LatheZoom, AWindowWiderThanTheSquareShowsItsLeftBorderAtTheLeftEdge) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    editor->SetZoomPercent(12.5);
    // The square is 1250 pixels at 12.5 %: the window is wider.
    const wxSize client = editor->GetClientSize();
    ASSERT_LT(1250, client.x + 400);
    Window()->SetSize(Window()->GetSize().x + 400, Window()->GetSize().y);
    guitest::PumpUntilIdle();
    ASSERT_GT(editor->GetClientSize().x, 1250);
    EXPECT_EQ(editor->GetViewScrollX(), -625);
    EXPECT_EQ(ToWindow(-5.0, 0.0).x, 0);
}

TEST_F(LatheZoom, ResizesRecentreUntilTheViewMovesAndKeepTheScrollAfter) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    ASSERT_FALSE(editor->HasViewMoved());
    const wxSize size = Window()->GetSize();
    Window()->SetSize(size.x - 100, size.y - 60);
    guitest::PumpUntilIdle();
    wxSize client = editor->GetClientSize();
    EXPECT_EQ(editor->GetViewScrollX(), -(client.x / 10));
    EXPECT_EQ(editor->GetViewScrollY(), -(client.y / 2));
    wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEDOWN, 0, wxHORIZONTAL);
    line.SetEventObject(Window());
    Window()->GetEventHandler()->ProcessEvent(line);
    ASSERT_TRUE(editor->HasViewMoved());
    const int x = editor->GetViewScrollX(), y = editor->GetViewScrollY();
    Window()->SetSize(size);
    guitest::PumpUntilIdle();
    EXPECT_EQ(editor->GetViewScrollX(), x);
    EXPECT_EQ(editor->GetViewScrollY(), y);
}

TEST_F(LatheZoom, TheBackBufferIsRemadeWhenTheScreenSizeChangesAndWithoutItNothingIsPainted) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    // Made at start-up for the screen.
    ASSERT_NE(GetScreenBackBuffer(), nullptr);
    EXPECT_EQ(GetScreenBackBufferSize(), GetScreenSize());
    SetScreenSizeForTesting(wxSize(1700, 1100));
    Window()->SetSize(Window()->GetSize() - wxSize(10, 10));
    guitest::PumpUntilIdle();
    EXPECT_EQ(GetScreenBackBufferSize(), wxSize(1700, 1100));
    SetScreenSizeForTesting(wxSize());
    Window()->SetSize(Window()->GetSize() + wxSize(10, 10));
    guitest::PumpUntilIdle();
    EXPECT_EQ(GetScreenBackBufferSize(), GetScreenSize());
    // Without the buffer a paint draws nothing: the buffer keeps what it held.
    ReleaseScreenBackBuffer();
    wxBitmap bitmap(50, 50, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
        editor->OnDraw(&dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(image.GetBlue(25, 25), 255);
    EXPECT_EQ(image.GetRed(25, 25), 0);
    EXPECT_TRUE(UpdateScreenBackBuffer());
}

} // namespace
