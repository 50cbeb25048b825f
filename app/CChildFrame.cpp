/*
 * Hosts the views of a document on one panel and decides where each canvas sits. Create builds the
 * views from the kViews table, so an index in m_views has a fixed meaning: 0 to 3 are the scene
 * views, 4 and 5 the editors, 6 the modeler, 7 the preview. Size events and activation lead to
 * LayoutViews, which picks the arrangement from the document's mode. Deleted views report to
 * OnViewDeleted, which keeps the other indexes in place and, after the last one, takes the page
 * out of the main frame and destroys it.
 */
#include "app/CChildFrame.h"

#include "app/CAppAnimationView.h"
#include "app/CAppDoc.h"
#include "app/CAppPreviewView.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CSplashWnd.h"
#include "app/CommandIds.h"
#include "editors/CBezierObjectEditorView.h"
#include "editors/CBezierPathEditorView.h"
#include "modeler/ui/KTAppModelerView.h"
#include "pages/KTControlDrawing.h"

#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <memory>

namespace {

// Null without an application object or a main frame; both callers test for it.
CMainFrame* MainFrame() {
    CKalvo3DApp* app = GetKalvoApp();
    return app != nullptr ? app->GetMainFrame() : nullptr;
}

// The eight views in their order: the class, whether it starts shown, and its first size.
struct ViewEntry {
    CAppView* (*make)();
    bool visible;
    bool firstRect;
};

template <class T> CAppView* Make() {
    return new T;
}

// LayoutViews and CentrePreview address the views by these positions, so moving a row means
// changing the numbers there too.
constexpr ViewEntry kViews[CChildFrame::kViewCount] = {
    {&Make<CAppAnimationView>, true, true},         {&Make<CAppAnimationView>, true, true},
    {&Make<CAppAnimationView>, true, true},         {&Make<CAppAnimationView>, true, true},
    {&Make<CBezierObjectEditorView>, false, false}, {&Make<CBezierPathEditorView>, false, false},
    {&Make<KTAppModelerView>, true, false},         {&Make<CAppPreviewView>, false, false},
};

} // namespace

CChildFrame::CChildFrame() = default;

CChildFrame::~CChildFrame() {
    // Set first, so that an OnViewDeleted call arriving from here on only blanks its slot and does
    // not remove or destroy the page again.
    m_closing = true;
    // Views that outlive the page lose their window with it.
    for (CAppView* view : m_views)
        if (view != nullptr)
            view->SetFrame(nullptr);
}

// A null document still gives a usable page, one without views. When a view fails in OnCreate, the
// views made so far stay in m_views, the failed one included, and the destructor unlinks them.
bool CChildFrame::Create(wxWindow* parent, CAppDoc* document) {
    CSplashWnd::HideSplashScreen();
    if (!wxPanel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                         wxCLIP_CHILDREN | wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_ACTIVATE, &CChildFrame::OnActivate, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CChildFrame::OnEraseBackground, this);
    Bind(wxEVT_PAINT, &CChildFrame::OnPaint, this);
    Bind(wxEVT_SIZE, &CChildFrame::OnSizeEvent, this);
    Bind(wxEVT_IDLE, &CChildFrame::OnIdleEvent, this);
    m_document = document;
    if (document == nullptr)
        return true;
    for (int i = 0; i < kViewCount; ++i) {
        CAppView* view = kViews[i].make();
        view->SetFrame(this);
        view->SetWindowId(cmd::WindowId(kFirstViewId + i));
        view->SetDocument(document);
        // Stored before OnCreate, so that the position equals the table index and a view that
        // fails to be created is still known to the frame.
        m_views.push_back(view);
        if (!view->OnCreate(document, 0))
            return false;
        if (wxWindow* canvas = view->GetCanvas()) {
            if (kViews[i].firstRect)
                canvas->SetSize(0, 0, 10, 10);
            else
                canvas->SetSize(0, 0, 0, 0);
            canvas->Show(kViews[i].visible);
        }
    }
    return true;
}

CAppView* CChildFrame::GetView(int i) const {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    // The result is also null for a view already deleted.
    return i >= 0 && size_t(i) < m_views.size() ? m_views[size_t(i)] : nullptr;
}

CAppView* CChildFrame::GetActiveAppView() const {
    if (m_document == nullptr)
        return nullptr;
    wxDocManager* manager = m_document->GetDocumentManager();
    wxView* current = manager != nullptr ? manager->GetCurrentView() : nullptr;
    // The manager's current view may belong to another document's page; only a match with one of
    // this frame's own views counts.
    for (CAppView* view : m_views)
        if (view == current)
            return view;
    return nullptr;
}

void CChildFrame::OnViewDeleted(CAppView* view) {
    // The slot is blanked, not erased: erasing would shift the later views and GetView(7) would no
    // longer find the preview.
    std::replace(m_views.begin(), m_views.end(), view, static_cast<CAppView*>(nullptr));
    if (m_closing || std::any_of(m_views.begin(), m_views.end(), [](CAppView* v) { return v != nullptr; }))
        return;
    // The last view is gone: so is the document's page.
    m_closing = true;
    m_views.clear();
    m_document = nullptr;
    CMainFrame* frame = MainFrame();
    if (frame != nullptr) {
        frame->RemoveDocumentPage(this);
        // The keyboard focus must not go with the page (nor with the tabs of an empty document area):
        // keys would reach no window of the program.
        frame->CallAfter([frame] {
            // This runs later from the event loop, when the page may already be destroyed, so the
            // lambda captures the frame and not the page.
            wxWindow* area = frame->GetClientArea();
            wxAuiNotebook* pages = frame->GetDocumentArea();
            wxWindow* focus = wxWindow::FindFocus();
            if (area == nullptr || !frame->IsActive())
                return;
            // An empty document area holds only its hidden tabs: the frame takes the keys then.
            if (area == pages && pages->GetPageCount() == 0) {
                // IsDescendant is also true for the area itself, so focus on the area or inside it
                // moves to the frame, while focus elsewhere is left alone.
                if (focus == nullptr || area->IsDescendant(focus))
                    frame->SetFocus();
            } else if (focus == nullptr) {
                area->SetFocus();
            }
        });
    }
    Destroy();
}

// ---------------------------------------------------------------------------------------------
// Layout

void CChildFrame::RecalcLayout(bool) {
    // An inactive page does no layout work on a resize; ActivateFrame catches up through the
    // pending flag.
    if (m_active)
        LayoutViews();
    else
        m_layoutPending = 1;
}

void CChildFrame::LayoutViews() {
    // The document comes from view 0, not from m_document. Size events that arrive before the
    // views exist therefore end here, and ArrangeSceneViews can rely on view 0 being there.
    CAppView* first = GetView(0);
    auto* doc = first != nullptr ? dynamic_cast<CAppDoc*>(first->GetDocument()) : nullptr;
    if (doc == nullptr)
        return;
    const wxSize client = GetClientSize();
    const int width = client.x, height = client.y;
    switch (doc->GetMode()) {
    case CAppDoc::kModeSceneViews:
        ArrangeSceneViews(width, height);
        break;
    case CAppDoc::kModeExtrusionEditor:
    case CAppDoc::kModeLatheEditor:
        // Both editors get the same rectangle, 10 pixels inside the page on each side: a page of
        // 800 by 600 gives 780 by 580.
        for (int i : {5, 4})
            if (CAppView* view = GetView(i); view != nullptr && view->GetCanvas() != nullptr)
                view->GetCanvas()->SetSize(10, 10, width - 20, height - 20);
        break;
    case CAppDoc::kModeModeler:
        if (CAppView* view = GetView(6); view != nullptr && view->GetCanvas() != nullptr)
            view->GetCanvas()->SetSize(0, 0, width, height);
        m_placementX = m_placementY = 0;
        m_placementWidth = width;
        m_placementHeight = height;
        m_marginX = m_marginY = 4;
        break;
    case CAppDoc::kModePreview:
        CentrePreview(width, height);
        break;
    default:
        break;
    }
}

void CChildFrame::FitZoom(CAppView* view, int width, int height) {
    // Within the margin of 4 pixels nothing is left to fit: the zoom stays.
    if (view == nullptr || width <= 4 || height <= 4)
        return;
    auto* doc = dynamic_cast<CAppDoc*>(view->GetDocument());
    if (doc == nullptr)
        return;
    int canvasWidth = 0, canvasHeight = 0;
    doc->GetScreenPixelSize(canvasWidth, canvasHeight);
    if (canvasWidth <= 0 || canvasHeight <= 0)
        return;
    const double ratio = double(canvasWidth) / double(canvasHeight);
    int w = 0, h = 0;
    // A rectangle wider than the document is bound by its height, otherwise by its width. For a
    // document of 800 by 600 in a rectangle of 1000 by 600, 996 / 596 exceeds 1.33, so h is 596
    // and w is 794; the zoom factors become 0.9925 and about 0.9933.
    if (double(width - 4) / double(height - 4) > ratio) {
        h = height - 4;
        w = int(ratio * h);
    } else {
        w = width - 4;
        h = int(w / ratio);
    }
    view->SetZoomFactors(double(w) / canvasWidth, double(h) / canvasHeight);
}

// The zoom changes only if the caller asks for it and the view itself has fitting on. Negative
// sizes, which a very small page can produce, are clamped to zero for the canvas.
void CChildFrame::PlaceView(CAppView* view, int x, int y, int width, int height, bool fit) {
    if (view == nullptr || view->GetCanvas() == nullptr)
        return;
    view->GetCanvas()->SetSize(x, y, std::max(width, 0), std::max(height, 0));
    view->GetCanvas()->Refresh(false);
    if (fit && view->GetFit())
        FitZoom(view, width, height);
}

// The canvas is moved far to the right at zero size but not hidden, so PlaceView can bring it back
// without a call to Show.
void CChildFrame::ParkView(CAppView* view) {
    if (view != nullptr && view->GetCanvas() != nullptr)
        view->GetCanvas()->SetSize(kParkedX, 0, 0, 0);
}

void CChildFrame::ArrangeSceneViews(int W, int H) {
    CAppView* views[4] = {GetView(0), GetView(1), GetView(2), GetView(3)};
    CAppDoc* doc = dynamic_cast<CAppDoc*>(views[0]->GetDocument());
    const int maximized = doc->GetMaximizedView();
    // Any value outside 0 to 3 means that no view is maximized, and the chosen layout applies.
    if (maximized >= 0 && maximized < 4) {
        for (int i = 0; i < 4; ++i)
            if (i == maximized)
                PlaceView(views[i], 0, 0, W, H, true);
            else
                ParkView(views[i]);
        return;
    }
    // The second column and row take the remainder, so odd sizes lose no pixel: W = 801 gives c =
    // 400 and d = 401.
    const int c = W * 50 / 100, d = W - c, b = H / 2, h = H - b, e = W / 2;
    struct Rect {
        int x, y, w, h;
    };
    // A negative width marks a view the layout does not use. An empty page gives width 0, which
    // still counts as placed.
    constexpr Rect kParked{-1, -1, -1, -1};
    Rect rects[4] = {kParked, kParked, kParked, kParked};
    switch (doc->GetViewLayout()) {
    case 1:
        rects[0] = {0, 0, c, H};
        rects[1] = {c, 0, d, H};
        break;
    case 2:
        rects[0] = {0, 0, c, H};
        rects[1] = {c, 0, d, b};
        rects[2] = {c, b, d, h};
        break;
    case 3:
        rects[0] = {c, 0, d, H};
        rects[1] = {0, 0, c, b};
        rects[2] = {0, b, c, h};
        break;
    case 4: {
        // The quadrants leave a gap of two pixels: with W = 800 the left one covers 0 to 398 and
        // the right one starts at 401.
        rects[0] = {0, 0, e - 1, b - 1};
        rects[1] = {e + 1, 0, W - e - 1, b - 1};
        rects[2] = {0, b + 1, e - 1, h - 1};
        rects[3] = {e + 1, b + 1, W - e - 1, h - 1};
        // One fit test, on view 0: all four take the top-left quadrant's zoom.
        if (views[0] != nullptr && views[0]->GetFit())
            for (CAppView* view : views)
                FitZoom(view, e - 1, b - 1);
        for (int i = 0; i < 4; ++i)
            PlaceView(views[i], rects[i].x, rects[i].y, rects[i].w, rects[i].h, false);
        return;
    }
    case 5:
        rects[0] = {0, 0, W, b};
        rects[1] = {0, b, W, h};
        break;
    case 6:
        rects[0] = {0, 0, W, b};
        rects[1] = {0, b, d, b};
        rects[2] = {c, b, d, h};
        break;
    case 7:
        rects[0] = {0, b, W, b};
        rects[1] = {0, 0, d, b};
        rects[2] = {c, 0, d, h};
        break;
    // An unknown layout leaves the canvases where they are.
    default:
        return;
    }
    for (int i = 0; i < 4; ++i)
        if (rects[i].w < 0)
            ParkView(views[i]);
        else
            PlaceView(views[i], rects[i].x, rects[i].y, rects[i].w, rects[i].h, true);
}

void CChildFrame::CentrePreview(int width, int height) {
    m_marginX = m_marginY = 4;
    CAppView* view = GetView(7);
    if (view == nullptr || view->GetCanvas() == nullptr)
        return;
    // The zoom is fitted before the scroll sizes are updated and the view size is read, so that
    // the centring works with the new zoom.
    if (view->GetFit())
        FitZoom(view, width, height);
    view->UpdateScrollSizes();
    int w = 0, h = 0;
    view->GetViewSize(w, h);
    int x = 0, y = 0, placedWidth = width, placedHeight = height;
    // With room to spare, the canvas shrinks to the content plus the margin and is centred: width
    // 800 and w = 500 give a placed width of 504 at x = 148. Otherwise it spans the full width
    // from 0.
    if (width >= w + 4) {
        placedWidth = w + 4;
        x = (width - 4 - w) / 2;
    }
    if (height >= h + 4) {
        placedHeight = h + 4;
        y = (height - 4 - h) / 2;
    }
    view->GetCanvas()->SetSize(x, y, placedWidth, placedHeight);
    m_placementX = x;
    m_placementY = y;
    m_placementWidth = placedWidth;
    m_placementHeight = placedHeight;
}

// ---------------------------------------------------------------------------------------------
// Activation, title, painting

void CChildFrame::ActivateFrame(bool active) {
    if (active) {
        m_active = 1;
        if (CMainFrame* frame = MainFrame()) {
            frame->SetEditorMode(m_document != nullptr ? m_document->GetMode() : 0, nullptr);
            frame->SetCurrentDocument(m_document);
        }
        UpdateFrameTitle();
        // The layout is pending from construction on: every activation lays out again.
        if (m_layoutPending)
            LayoutViews();
        return;
    }
    // Leaving the page releases the bars, so that they no longer work on the document of an
    // inactive page.
    if (m_document != nullptr)
        m_document->DisconnectFromBars();
    m_active = 0;
}

void CChildFrame::OnActivate(wxActivateEvent& event) {
    ActivateFrame(event.GetActive());
}

void CChildFrame::UpdateFrameTitle() {
    if (m_document == nullptr)
        return;
    const wxString title = m_document->GetUserReadableName();
    // This runs at each idle event, so the label is set only when the title differs.
    if (GetLabel() != title)
        SetLabel(title);
}

void CChildFrame::OnIdleEvent(wxIdleEvent& event) {
    event.Skip();
    UpdateFrameTitle();
}

void CChildFrame::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    RecalcLayout();
    Refresh(false);
}

// OnPaint fills the whole client area itself, so erasing beforehand would only add flicker.
void CChildFrame::OnEraseBackground(wxEraseEvent&) {}

void CChildFrame::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxRect client(GetClientSize());
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(client);
    Draw3DBorder(client, dc, true);
}
