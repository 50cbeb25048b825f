// The child frame of a document: the views in their order and ids, the seven layouts and the maximised
// view on several page sizes (the rectangles worked out here from the layout table), the zoom fit, the
// preview centring and the layout on activation.
#include "app/CChildFrame.h"

#include "tests/app/AppViewTestSupport.h"

#include "app/CAppAnimationView.h"
#include "app/CAppPreviewView.h"
#include "app/CMainFrame.h"
#include "app/UserPreferencesDialog.h"
#include "app/CommandIds.h"
#include "editors/CBezierObjectEditorView.h"
#include "editors/CBezierPathEditorView.h"
#include "modeler/ui/KTAppModelerView.h"

#include "tests/support/gui/Scripts.h"

#include <wx/aui/auibook.h>
#include <wx/choice.h>

#include <cstring>

namespace {

using namespace viewtest;

wxRect CanvasRect(CAppView* view) {
    return wxRect(view->GetCanvas()->GetPosition(), view->GetCanvas()->GetSize());
}

const wxRect kParked(CChildFrame::kParkedX, 0, 0, 0);

// The rectangles of the four scene views for a layout on a W x H page.
std::array<wxRect, 4> LayoutRects(int layout, int W, int H) {
    const int c = W * 50 / 100, d = W - c, b = H / 2, h = H - b, e = W / 2;
    switch (layout) {
    case 1:
        return {wxRect(0, 0, c, H), wxRect(c, 0, d, H), kParked, kParked};
    case 2:
        return {wxRect(0, 0, c, H), wxRect(c, 0, d, b), wxRect(c, b, d, h), kParked};
    case 3:
        return {wxRect(c, 0, d, H), wxRect(0, 0, c, b), wxRect(0, b, c, h), kParked};
    case 4:
        return {wxRect(0, 0, e - 1, b - 1), wxRect(e + 1, 0, W - e - 1, b - 1),
                wxRect(0, b + 1, e - 1, h - 1), wxRect(e + 1, b + 1, W - e - 1, h - 1)};
    case 5:
        return {wxRect(0, 0, W, b), wxRect(0, b, W, h), kParked, kParked};
    case 6:
        return {wxRect(0, 0, W, b), wxRect(0, b, d, b), wxRect(c, b, d, h), kParked};
    case 7:
        return {wxRect(0, b, W, b), wxRect(0, 0, d, b), wxRect(c, 0, d, h), kParked};
    default:
        return {};
    }
}

// The zoom a fitted view takes in a rectangle: the extent kept in proportion within 4 pixels less.
double FittedZoom(CAppDoc* doc, int w, int h) {
    int fw = 0, fh = 0;
    doc->GetScreenPixelSize(fw, fh);
    const double r = double(fw) / fh;
    int width = 0, height = 0;
    if (double(w - 4) / (h - 4) > r) {
        height = h - 4;
        width = int(r * height);
    } else {
        width = w - 4;
        height = int(width / r);
    }
    return double(width) / fw;
}

class ChildFrameTest : public ViewTest {
protected:
    // Lays the views out on a page of the size.
    static void LayOut(CChildFrame* frame, int width, int height) {
        frame->SetSize(width, height);
        frame->LayoutViews();
    }
};

TEST_F(ChildFrameTest, TheEightViewsComeInTheirOrderWithTheirIds) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CChildFrame* frame = ChildFrame(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetParent(), app->GetMainFrame()->GetDocumentArea());
    for (int i = 0; i < CChildFrame::kViewCount; ++i) {
        CAppView* view = doc->GetView(i);
        ASSERT_NE(view, nullptr) << i;
        EXPECT_EQ(view, frame->GetView(i));
        EXPECT_EQ(view->GetFrame(), frame);
        EXPECT_EQ(view->GetCanvas()->GetId(), cmd::WindowId(59648 + i));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(dynamic_cast<CAppAnimationView*>(doc->GetView(i)), nullptr);
    EXPECT_NE(dynamic_cast<CBezierObjectEditorView*>(doc->GetView(4)), nullptr);
    EXPECT_NE(dynamic_cast<CBezierPathEditorView*>(doc->GetView(5)), nullptr);
    EXPECT_EQ(dynamic_cast<CBezierObjectEditorView*>(doc->GetView(5)), nullptr);
    EXPECT_NE(dynamic_cast<KTAppModelerView*>(doc->GetView(6)), nullptr);
    EXPECT_NE(dynamic_cast<CAppPreviewView*>(doc->GetView(7)), nullptr);
    EXPECT_FALSE(doc->GetView(4)->GetCanvas()->IsShown());
    EXPECT_FALSE(doc->GetView(7)->GetCanvas()->IsShown());
    // The page label is the document's title.
    EXPECT_EQ(frame->GetLabel(), doc->GetUserReadableName());
}

TEST_F(ChildFrameTest, EveryLayoutPlacesTheFourViewsAsItsTableSays) {
    CAppDoc* doc = OpenScene(1);
    ASSERT_NE(doc, nullptr);
    CChildFrame* frame = ChildFrame(doc);
    for (const wxSize size : {wxSize(101, 81), wxSize(640, 480), wxSize(333, 217)})
        for (int layout = 1; layout <= 7; ++layout) {
            SCOPED_TRACE(std::to_string(layout) + " on " + std::to_string(size.x) + " x " +
                         std::to_string(size.y));
            doc->SetViewLayout(layout);
            LayOut(frame, size.x, size.y);
            const std::array<wxRect, 4> expected = LayoutRects(layout, size.x, size.y);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(CanvasRect(doc->GetView(i)), expected[size_t(i)]) << "view " << i;
                // Fitted views take the zoom of their rectangle; in layout 4 that of the top-left quadrant.
                if (expected[size_t(i)] == kParked)
                    continue;
                const wxRect fit = layout == 4 ? expected[0] : expected[size_t(i)];
                EXPECT_NEAR(doc->GetView(i)->GetZoomX(), FittedZoom(doc, fit.width, fit.height), 1e-12) << i;
            }
        }
    // Layout 4 on 101 x 81 as worked out by hand.
    doc->SetViewLayout(4);
    LayOut(frame, 101, 81);
    EXPECT_EQ(CanvasRect(doc->GetView(0)), wxRect(0, 0, 49, 39));
    EXPECT_EQ(CanvasRect(doc->GetView(1)), wxRect(51, 0, 50, 39));
    EXPECT_EQ(CanvasRect(doc->GetView(2)), wxRect(0, 41, 49, 40));
    EXPECT_EQ(CanvasRect(doc->GetView(3)), wxRect(51, 41, 50, 40));
}

TEST_F(ChildFrameTest, AMaximisedViewFillsThePageUntilItIsRestored) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CChildFrame* frame = ChildFrame(doc);
    frame->SetSize(400, 300);
    doc->ToggleMaximizedView(2);
    EXPECT_EQ(doc->GetMaximizedView(), 2);
    const auto maximised = [&] {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(CanvasRect(doc->GetView(i)), i == 2 ? wxRect(0, 0, 400, 300) : kParked) << i;
    };
    maximised();
    // A layout change moves nothing meanwhile.
    doc->SetViewLayout(1);
    frame->LayoutViews();
    maximised();
    doc->ToggleMaximizedView(2);
    EXPECT_EQ(doc->GetMaximizedView(), -1);
    const std::array<wxRect, 4> expected = LayoutRects(1, 400, 300);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(CanvasRect(doc->GetView(i)), expected[size_t(i)]) << i;
}

TEST_F(ChildFrameTest, TheZoomFitKeepsTheZoomOfTinyViewsAndFixedZooms) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CChildFrame* frame = ChildFrame(doc);
    CAppView* view = doc->GetView(0);
    view->SetZoomFactors(0.7, 0.7);
    // Quadrants of 4 x 4 pixels: nothing left to fit in.
    LayOut(frame, 10, 10);
    EXPECT_EQ(CanvasRect(view), wxRect(0, 0, 4, 4));
    EXPECT_EQ(view->GetZoomX(), 0.7);
    for (const wxSize size : {wxSize(4, 100), wxSize(100, 4), wxSize(0, 0), wxSize(-3, 50)}) {
        CChildFrame::FitZoom(view, size.x, size.y);
        EXPECT_EQ(view->GetZoomX(), 0.7) << size.x << " x " << size.y;
        EXPECT_EQ(view->GetZoomY(), 0.7);
    }
    CChildFrame::FitZoom(view, 5, 5);
    EXPECT_NEAR(view->GetZoomX(), FittedZoom(doc, 5, 5), 1e-12);
    // A view of fixed zoom is moved but not fitted.
    doc->SetViewLayout(1);
    doc->GetView(1)->SetZoom(0, 1.5);
    LayOut(frame, 300, 200);
    EXPECT_EQ(doc->GetView(1)->GetZoomX(), 1.5);
    EXPECT_EQ(CanvasRect(doc->GetView(1)), LayoutRects(1, 300, 200)[1]);
}

TEST_F(ChildFrameTest, ThePreviewIsCentredAndAWiderCanvasFillsThePage) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CChildFrame* frame = ChildFrame(doc);
    CAppView* preview = doc->GetView(7);
    doc->SwitchToPreview();
    ASSERT_EQ(doc->GetMode(), CAppDoc::kModePreview);
    // Fitted: the canvas fits the page and is centred with the margins.
    LayOut(frame, 500, 400);
    int w = 0, h = 0;
    preview->GetViewSize(w, h);
    EXPECT_EQ(frame->GetPlacement(), wxRect((500 - 4 - w) / 2, (400 - 4 - h) / 2, w + 4, h + 4));
    EXPECT_EQ(CanvasRect(preview), frame->GetPlacement());
    // A movie wider than the page (the preview's size is the output size): x = 0 and the whole width.
    preview->GetViewSize(w, h);
    const int narrow = w - 100;
    ASSERT_GT(narrow, 0);
    LayOut(frame, narrow, 400);
    preview->GetViewSize(w, h);
    ASSERT_GT(w, narrow);
    EXPECT_EQ(frame->GetPlacement().x, 0);
    EXPECT_EQ(frame->GetPlacement().width, narrow);
    EXPECT_EQ(CanvasRect(preview).x, 0);
    doc->SwitchToSceneViews(nullptr);
}

TEST_F(ChildFrameTest, AFrameActivatedAgainLaysItsViewsOut) {
    CAppDoc* first = OpenScene(4);
    CAppDoc* second = OpenScene(4);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    CChildFrame* frame = ChildFrame(first);
    EXPECT_FALSE(frame->IsActive());
    EXPECT_TRUE(ChildFrame(second)->IsActive());
    EXPECT_EQ(app->GetMainFrame()->GetCurrentDocument(), second);
    // While inactive a layout request only waits.
    const wxRect before = CanvasRect(first->GetView(0));
    first->SetViewLayout(5);
    frame->RecalcLayout();
    EXPECT_EQ(CanvasRect(first->GetView(0)), before);
    EXPECT_TRUE(frame->IsLayoutPending());
    wxAuiNotebook* area = app->GetMainFrame()->GetDocumentArea();
    area->SetSelection(size_t(area->GetPageIndex(frame)));
    guitest::PumpUntilIdle();
    EXPECT_TRUE(frame->IsActive());
    EXPECT_EQ(app->GetMainFrame()->GetCurrentDocument(), first);
    const wxSize page = frame->GetClientSize();
    EXPECT_EQ(CanvasRect(first->GetView(0)), LayoutRects(5, page.x, page.y)[0]);
}

// Each entry of the preferences' layout list, chosen in the dialog, gives the next new document the
// views its label names: as many views as it says, the large one on the side it says.
TEST_F(ChildFrameTest, EachLayoutOfThePreferencesGivesNewDocumentsTheViewsItsLabelNames) {
    const struct {
        const char* label;
        int views;
        // The side the large view fills, or 0: 'T'op, 'B'ottom, 'L'eft, 'R'ight.
        char large;
    } kEntries[7] = {{"Two views side by side", 2, 0},
                     {"Two views stacked", 2, 0},
                     {"Three views, large top", 3, 'T'},
                     {"Three views, large bottom", 3, 'B'},
                     {"Three views, large left", 3, 'L'},
                     {"Three views, large right", 3, 'R'},
                     {"Four views", 4, 0}};
    const int before = app->GetPreferences().viewportLayout;
    for (int index = 0; index < 7; ++index) {
        SCOPED_TRACE(kEntries[index].label);
        std::string label;
        unsigned count = 0;
        {
            guitest::ModalDialogScript script;
            script.Expect(
                [&](wxDialog& dialog) {
                    auto* list = dynamic_cast<wxChoice*>(dialog.FindWindow(UserPreferencesDialog::kLayoutId));
                    ASSERT_NE(list, nullptr);
                    count = list->GetCount();
                    list->SetSelection(index);
                    label = list->GetStringSelection().utf8_string();
                    wxWindow* ok = dialog.FindWindow(UserPreferencesDialog::kOkId);
                    guitest::Click(ok, wxPoint(ok->GetSize().x / 2, ok->GetSize().y / 2));
                    guitest::PumpUntilIdle();
                },
                wxID_CANCEL);
            ASSERT_TRUE(guitest::SendCommand(frame, cmd::kPreferences));
        }
        EXPECT_EQ(count, 7u);
        EXPECT_EQ(label, kEntries[index].label);
        ASSERT_EQ(app->GetPreferences().viewportLayout, index);
        // File New: the document takes the layout from the preference.
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kFileNew));
        guitest::PumpUntilIdle();
        CAppDoc* doc = frame->GetCurrentDocument();
        ASSERT_NE(doc, nullptr);
        opened.push_back(doc);
        CChildFrame* page = ChildFrame(doc);
        ASSERT_NE(page, nullptr);
        guitest::WaitUntilShown(page);
        guitest::PumpUntilIdle();
        const wxSize client = page->GetClientSize();
        const std::array<wxRect, 4> expected = LayoutRects(doc->GetViewLayout(), client.x, client.y);
        std::vector<wxRect> placed;
        for (int i = 0; i < 4; ++i) {
            const wxRect rect = CanvasRect(doc->GetView(i));
            EXPECT_EQ(rect, expected[size_t(i)]) << "view " << i;
            if (rect != kParked)
                placed.push_back(rect);
        }
        EXPECT_EQ(int(placed.size()), kEntries[index].views);
        // The large view spans the page across the side it fills; the others share the rest.
        if (kEntries[index].large != 0 && !placed.empty()) {
            const wxRect large =
                *std::max_element(placed.begin(), placed.end(), [](const wxRect& a, const wxRect& b) {
                    return a.width * a.height < b.width * b.height;
                });
            switch (kEntries[index].large) {
            case 'T':
                EXPECT_TRUE(large.y == 0 && large.width == client.x) << large.x << "," << large.y;
                break;
            case 'B':
                // Its height is the upper row's: on an odd page one pixel short of the bottom.
                EXPECT_TRUE(large.GetBottom() >= client.y - 2 && large.width == client.x);
                break;
            case 'L':
                EXPECT_TRUE(large.x == 0 && large.height == client.y);
                break;
            case 'R':
                EXPECT_TRUE(large.GetRight() == client.x - 1 && large.height == client.y);
                break;
            }
        }
        DrawViews(doc);
        guitest::SavePicture(guitest::ScreenShot(page),
                             "layouts/preference-" + std::to_string(index) + ".png");
        CloseScenes();
    }
    app->GetPreferences().viewportLayout = before;
}

} // namespace
