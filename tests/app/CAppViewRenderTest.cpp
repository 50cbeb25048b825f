// The in-place render of a scene view: the whole view ray traced as the camera renders the canvas off
// screen, a dragged region and a single pixel that change nothing else, and the ways a running render
// is cancelled. Pictures are saved under pictures/views/ of the build's bin folder.
#include "app/CAppView.h"

#include "tests/app/AppViewTestSupport.h"

#include "app/CommandIds.h"
#include "movie/KTMemoryDIB.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "render/CDrawingParameters.h"

#include <wx/event.h>

#include <memory>

namespace {

using namespace viewtest;

// Fixture for the render tests: every test starts with an open document of four views, an extent
// of 160 x 120 pixels and the spheres already drawn once. The tests render in view 0, and beeps
// are counted instead of sounded.
class RenderTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be asked for here before the document is opened.
        if (HasFatalFailure())
            return;
        // The handler captures this fixture and hands back the one it replaces. TearDown must put
        // that one back, or a later beep would write to a counter that no longer exists.
        m_previousBeep = platform::SetBeepHandler([this] { ++beeps; });
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        CExtentObject extent;
        extent.SetUnits(CExtentObject::unitPixels);
        extent.SetSize(CSVector2D(160, 120));
        doc->SetExtent(extent);
        for (const Sphere& s : Spheres())
            AddSphere(doc->GetScene(), s);
        view = doc->GetView(0);
        DrawViews(doc);
    }
    void TearDown() override {
        platform::SetBeepHandler(m_previousBeep);
        ViewTest::TearDown();
    }
    void Command(CAppView* target, int id) {
        // ProcessEventLocally tries the view's own handlers and does not pass the event up to
        // parent windows, so a command the view leaves alone is not picked up by the frame.
        wxCommandEvent event(wxEVT_MENU, id);
        target->ProcessEventLocally(event);
    }
    bool WaitForEnd(CAppView* target) {
        // A render goes on after its command has returned, so a test has to wait here before it
        // reads the finished image or compares pixels.
        return guitest::WaitFor([target] { return !target->IsRenderRunning(); }, "the render to end");
    }
    // Exact comparison of the three channels without tolerance, because untouched pixels must stay
    // identical. The point has to lie inside both images.
    static bool Same(const wxImage& a, const wxImage& b, int x, int y) {
        return a.GetRed(x, y) == b.GetRed(x, y) && a.GetGreen(x, y) == b.GetGreen(x, y) &&
               a.GetBlue(x, y) == b.GetBlue(x, y);
    }

    CAppDoc* doc = nullptr;
    CAppView* view = nullptr;
    int beeps = 0;

private:
    platform::BeepHandler m_previousBeep;
};

TEST_F(RenderTest, TheWholeViewIsTheCamerasRenderOfTheCanvas) {
    Command(view, cmd::kRenderView);
    EXPECT_TRUE(view->IsRenderRunning());
    ASSERT_TRUE(WaitForEnd(view));
    // The counter was 0 before the command, so a complete render gives exactly one beep.
    EXPECT_EQ(beeps, 1);
    ASSERT_NE(view->GetRenderedImage(), nullptr);
    const wxImage window = ViewPicture(view, "render_whole_view");

    // The same camera renders the whole canvas off screen.
    int W = 0, H = 0;
    view->GetViewSize(W, H);
    KTMemoryDIB image;
    ASSERT_TRUE(image.Create(W, H, 32));
    // A copy, so that the settings below do not reach the view's own parameters. It holds plain
    // addresses of the event and the image, which therefore have to outlive RenderRaster.
    CDrawingParameters parameters(*view->GetRenderParameters());
    platform::Event cancel(true, false);
    parameters.cancelEvent = &cancel;
    parameters.targetBitmap = &image;
    parameters.ownerView = nullptr;
    // Four zeros set no limit to the region: the loop below compares each of the W x H pixels, not
    // just a part.
    parameters.renderRegion[0] = parameters.renderRegion[1] = parameters.renderRegion[2] =
        parameters.renderRegion[3] = 0;
    parameters.projection.outputWidth = W;
    parameters.projection.outputHeight = H;
    auto* camera = dynamic_cast<CCameraObject*>(view->GetCamera());
    ASSERT_TRUE(camera->SetupProjection(&parameters, W, H, true));
    ASSERT_EQ(camera->RenderRaster(&parameters), 1);
    int visible[4];
    view->GetVisibleCanvas(visible);
    // The whole canvas width must be visible in the window. Only then does canvas pixel (x, y) lie
    // at window pixel (x + mx, y + my) with no scroll offset to add.
    ASSERT_EQ(visible[2] - visible[0], W);
    const int mx = view->GetMarginX(), my = view->GetMarginY();
    int differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // GetPixel takes the row first, and red sits in the lowest byte: 0x302010 gives r =
            // 16, g = 32 and b = 48.
            const uint32_t pixel = image.GetPixel(y, x);
            const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
            const Rgb shown = PixelAt(window, x + mx, y + my);
            if (shown.r != r || shown.g != g || shown.b != b)
                ++differing;
        }
    EXPECT_EQ(differing, 0);
    // A repaint shows the image again; a redraw drops it.
    view->GetCanvas()->Refresh(false);
    guitest::PumpUntilIdle();
    EXPECT_NE(view->GetRenderedImage(), nullptr);
    view->Redraw();
    EXPECT_EQ(view->GetRenderedImage(), nullptr);
}

TEST_F(RenderTest, ADraggedRegionChangesNoPixelOutsideIt) {
    const wxImage before = ViewPicture(view, "render_region_before");
    doc->SetFlagBits(CAppDoc::kFlagRegionRender);
    // Inside the canvas, which the window shows with its margins.
    const wxPoint from(view->GetMarginX() + 20, view->GetMarginY() + 15), to(from.x + 50, from.y + 33);
    guitest::MoveMouse(view->GetCanvas(), from);
    guitest::MouseDown();
    guitest::MoveMouse(view->GetCanvas(), to);
    guitest::MouseUp();
    // The flag serves one drag: it is cleared by the time the button is up, whether or not the
    // render has ended.
    EXPECT_FALSE(doc->GetFlags() & CAppDoc::kFlagRegionRender);
    ASSERT_TRUE(WaitForEnd(view));
    ASSERT_NE(view->GetRenderedImage(), nullptr);
    const wxImage after = ViewPicture(view, "render_region_after");
    int changedInside = 0;
    for (int y = 0; y < after.GetHeight(); ++y)
        for (int x = 0; x < after.GetWidth(); ++x) {
            const bool inside = x >= from.x && x < to.x && y >= from.y && y < to.y;
            if (!inside)
                ASSERT_TRUE(Same(before, after, x, y)) << x << ", " << y;
            else if (!Same(before, after, x, y))
                ++changedInside;
        }
    // Without this a render that drew nothing at all would pass the loop above.
    EXPECT_GT(changedInside, 0);
}

TEST_F(RenderTest, TheSinglePixelRenderChangesOnlyTheClickedPixel) {
    const wxImage before = ViewPicture(view, "render_pixel_before");
    Command(view, cmd::kRenderPixel);
    EXPECT_TRUE(view->GetViewFlags() & CAppView::kSinglePixelArmed);
    // The click goes to the projected centre of the first sphere, so an object lies under the
    // mouse. That gives the check at the end its meaning: a normal click there would have
    // something to pick.
    const CVector c = ProjectInView(view, Spheres()[0].centre);
    const wxPoint clicked(int(c.x), int(c.y));
    guitest::Click(view->GetCanvas(), clicked);
    EXPECT_FALSE(view->GetViewFlags() & CAppView::kSinglePixelArmed);
    ASSERT_TRUE(WaitForEnd(view));
    const wxImage after = ViewPicture(view, "render_pixel_after");
    for (int y = 0; y < after.GetHeight(); ++y)
        for (int x = 0; x < after.GetWidth(); ++x) {
            if (wxPoint(x, y) != clicked) {
                ASSERT_TRUE(Same(before, after, x, y)) << x << ", " << y;
            }
        }
    // The click picked nothing: it rendered.
    EXPECT_EQ(view->GetClickedObject(), nullptr);
}

TEST_F(RenderTest, RendersAreCancelledByTheCommandScrollingActivationAndClosing) {
    // The command again while it runs cancels at once; a third starts anew.
    Command(view, cmd::kRenderView);
    ASSERT_TRUE(view->IsRenderRunning());
    Command(view, cmd::kRenderView);
    // Cancelling is a request: the view still counts as rendering until the worker has stopped.
    // The wait must come before the third command, which would otherwise be taken as another
    // cancel.
    EXPECT_TRUE(view->IsRenderRunning());
    ASSERT_TRUE(WaitForEnd(view));
    Command(view, cmd::kRenderView);
    EXPECT_TRUE(view->IsRenderRunning());
    // Clicks while it runs only beep.
    const int beepsBefore = beeps;
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(5, 5));
    // The handler is called directly, so no events are pumped between the click and the checks
    // that could let the render finish and add its own beep.
    view->OnLeftDown(down);
    EXPECT_EQ(beeps, beepsBefore + 1);
    EXPECT_EQ(view->GetClickedObject(), nullptr);
    // Scrolling cancels and waits; the image goes.
    wxScrollWinEvent scroll(wxEVT_SCROLLWIN_LINEDOWN, 0, wxVERTICAL);
    view->OnScroll(scroll);
    // No wait stands between the call and this check: the render has to be over when OnScroll
    // returns. The same holds for OnMouseActivate below.
    EXPECT_FALSE(view->IsRenderRunning());
    EXPECT_EQ(view->GetRenderedImage(), nullptr);
    // A click that activates another view of the document.
    Command(view, cmd::kRenderView);
    ASSERT_TRUE(view->IsRenderRunning());
    doc->GetView(1)->OnMouseActivate();
    EXPECT_FALSE(view->IsRenderRunning());
    // Another view's command is disabled meanwhile.
    Command(view, cmd::kRenderView);
    wxUpdateUIEvent update(cmd::kRenderView);
    doc->GetView(2)->ProcessEventLocally(update);
    EXPECT_FALSE(update.GetEnabled());
    // The rendering view keeps its command enabled, since giving it again is how the user cancels,
    // and shows it checked while the render runs.
    wxUpdateUIEvent own(cmd::kRenderView);
    view->ProcessEventLocally(own);
    EXPECT_TRUE(own.GetEnabled());
    EXPECT_TRUE(own.GetChecked());
    EXPECT_TRUE(doc->IsRendering());
    EXPECT_EQ(doc->GetRenderingView(), view);
    // Closing the document while it renders waits for the worker.
    CloseScenes();
    EXPECT_TRUE(app->GetDocManager()->GetDocuments().empty());
}

} // namespace
