// The preview-and-export view: its window, the frame records, navigation, the movie's reset, the
// commands and their enabling, activation and playback.
#include "app/CAppPreviewView.h"

#include "app/CAppDoc.h"
#include "app/CChildFrame.h"
#include "app/CEditStatusBar.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "editors/CAnimationReel.h"
#include "editors/CAnimationTimeLine.h"
#include "editors/CAnimationToolbar.h"
#include "export/CExportData.h"
#include "export/KTRenderExportFilter.h"
#include "foundation/KTCheck.h"
#include "foundation/KTString.h"
#include "movie/KTColorRGBA.h"
#include "movie/KTRenderer.h"
#include "pages/CPreviewAnimationToolbar.h"
#include "pages/CPreviewPropertyBar.h"
#include "pages/CVectorExportPropertyPage.h"
#include "pages/CVectorGeneralSettingsPage.h"
#include "pages/KTControls.h"
#include "platform/Event.h"
#include "render/KTProjection.h"
#include "scene/CAnimationParameters.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"

#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The constructor binds this event to OnWorkerDone, so a worker's end is handled through the
// view's event processing and not on the worker's own stack.
wxDECLARE_EVENT(KT_EVT_WORKER_DONE, wxCommandEvent);
wxDEFINE_EVENT(KT_EVT_WORKER_DONE, wxCommandEvent);

// The view's own window: a scrolled window showing the picture at (0, 0) of the scrolled area.
class CPreviewViewWindow : public wxScrolledCanvas {
public:
    // The view pointer is borrowed. It is cut from both sides: the view's destructor calls Forget,
    // and the window's destroy event tells the view to drop its window pointer.
    CPreviewViewWindow(CAppPreviewView* view, wxWindow* parent, int id)
        : wxScrolledCanvas(parent, id, wxDefaultPosition, wxDefaultSize,
                           wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
          m_view(view) {
        // With this style the system does not erase the background, so the paint handler has to
        // cover the whole exposed area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { m_view->OnWindowPaint(); });
        // The mouse does nothing here.
        for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP})
            Bind(type, [this](wxMouseEvent&) { SetFocus(); });
        // An empty handler without Skip ends the event here; otherwise it would travel up to the
        // parent, which could open a menu of its own.
        Bind(wxEVT_CONTEXT_MENU, [](wxContextMenuEvent&) {});
        Bind(wxEVT_CHAR, [this](wxKeyEvent& event) { m_view->OnChar(event); });
        // Another mode's views replace this one without telling it: hiding deactivates it.
        Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
            // The kActiveView test keeps a view that is already inactive from being deactivated a
            // second time when its window is hidden.
            if (!event.IsShown() && m_view != nullptr && (m_view->GetViewFlags() & CAppView::kActiveView))
                m_view->OnActivateView(false, nullptr, m_view);
            event.Skip();
        });
        // Destroy events are command events and travel up from child windows too, hence the
        // comparison with this window before the view is told.
        Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == this && m_view != nullptr)
                m_view->OnWindowDestroyed();
            event.Skip();
        });
    }
    // Called when the view dies before its window, so that the show and destroy handlers, which
    // test for null, no longer reach into a deleted object.
    void Forget() { m_view = nullptr; }

private:
    CAppPreviewView* m_view;
};

namespace {

CMainFrame* MainFrameOf(CAppDoc* doc) {
    return doc != nullptr ? doc->GetMainFrameWindow() : nullptr;
}

// The picture as a wx image (the image's rows run from the bottom).
wxImage ToWxImage(const KTMemoryDIB& dib) {
    const int width = dib.GetWidth(), height = dib.GetHeight();
    const int bytes = dib.GetBitsPerPixel() / 8;
    // Sizes of zero or less and pixels that are not 3 or 4 bytes give an invalid image; OnDraw
    // tests IsOk and then draws nothing.
    if (width <= 0 || height <= 0 || (bytes != 3 && bytes != 4))
        return wxImage();
    // The false leaves the pixel memory uncleared, which is fine because the loops below write the
    // full width and height.
    wxImage image(width, height, false);
    unsigned char* out = image.GetData();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = dib.GetScanLine(y);
        for (int x = 0; x < width; ++x, out += 3) {
            // The source pixel is stored blue, green, red and wxImage wants red, green, blue, so
            // bytes 2 and 0 change places. The fourth byte of a 32-bit pixel is skipped by the
            // step of x * bytes.
            out[0] = row[x * bytes + 2];
            out[1] = row[x * bytes + 1];
            out[2] = row[x * bytes];
        }
    }
    return image;
}

// The windows the interface lock turned off, so that it turns on just those again.
std::vector<wxWeakRef<wxWindow>> g_disabledWindows;

} // namespace

// Sets up the movie, the playback timer and the event table. Commands sent through the interface
// arrive as wxEVT_MENU or KT_EVT_NOTIFY events and are routed by id to the handlers bound here.
CAppPreviewView::CAppPreviewView() {
    m_movie = std::make_unique<KTRenderer>();
    m_timer = std::make_unique<wxTimer>(this, kPlaybackTimerId);
    // CallAfter queues the task on this view and returns at once, so the task runs later from the
    // event loop and not inside the code that posted it.
    m_handover.SetPoster([this](KTPreviewHandover::Task task) { CallAfter(std::move(task)); });
    Bind(wxEVT_TIMER, &CAppPreviewView::OnTimer, this, kPlaybackTimerId);
    Bind(KT_EVT_WORKER_DONE, &CAppPreviewView::OnWorkerDone, this);
    Bind(wxEVT_MENU, &CAppPreviewView::OnOutputPath, this, CPreviewPropertyBar::kVectorButtonId);
    Bind(wxEVT_MENU, &CAppPreviewView::OnOutputPath, this, CPreviewPropertyBar::kRasterButtonId);
    // The reel's notifications are accepted under two event types, both leading to the same
    // handler, which goes by the code in GetInt.
    Bind(wxEVT_MENU, &CAppPreviewView::OnReelNotification, this, CPreviewAnimationToolbar::kReelId);
    Bind(KT_EVT_NOTIFY, &CAppPreviewView::OnReelNotification, this, CPreviewAnimationToolbar::kReelId);
    Bind(KT_EVT_NOTIFY, &CAppPreviewView::OnTimeLineNotification, this, cmd::kTimeLine);
    static constexpr int kCommands[] = {
        cmd::kPlayStart,          cmd::kPlayStop,
        cmd::kGoToStart,          cmd::kGoToEnd,
        cmd::kNextFrame,          cmd::kPreviousFrame,
        CPreviewAnimationToolbar::kPreviewId,       CPreviewAnimationToolbar::kPreviewSelectedId,
        cmd::kPreviewCurrentFrame,                  CPreviewAnimationToolbar::kExportId,
        CPreviewAnimationToolbar::kExportFramesId,  cmd::kPreviewNoAction,
        CVectorGeneralSettingsPage::kKlvtOptionChanged, CPreviewAnimationToolbar::kFrameStepButtonId,
        CPreviewAnimationToolbar::kMultiSelectId,   CVectorGeneralSettingsPage::kExportTypeChanged,
        CVectorGeneralSettingsPage::kScaleChanged,  cmd::kPreviewNoActionSecond,
    };
    // An id in this list gets both its action and its enabling from this view. A new command needs
    // an entry here as well as a case in OnCommand and in OnUpdateCommand.
    for (int id : kCommands) {
        Bind(wxEVT_MENU, &CAppPreviewView::OnCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CAppPreviewView::OnUpdateCommand, this, id);
    }
    // These ids get just their enabling here. The two output buttons have their action bound above
    // to OnOutputPath.
    for (int id : {CPreviewPropertyBar::kVectorButtonId, CPreviewPropertyBar::kRasterButtonId, cmd::kFileSave,
                   cmd::kFileSaveAs, cmd::kAppExit, cmd::kPreviewBusyDisabled})
        Bind(wxEVT_UPDATE_UI, &CAppPreviewView::OnUpdateCommand, this, id);
    Bind(wxEVT_UPDATE_UI, &CAppPreviewView::OnUpdateCommand, this, cmd::kWindowCommandFirst,
         cmd::kWindowCommandLast);
}

// The order matters: the worker is finished first, then the hand-over is closed and the timer
// stopped, and last the window and the reel lose their pointers into this object. The members are
// freed after this body, when nothing may still be using them.
CAppPreviewView::~CAppPreviewView() {
    WaitForWorker(true);
    JoinWorker();
    m_handover.Close();
    if (m_timer)
        m_timer->Stop();
    if (auto* window = dynamic_cast<CPreviewViewWindow*>(m_window))
        window->Forget();
    // The reel works on the view's own frame array, which is freed with the members, so it is
    // emptied before that happens.
    if (CAnimationReel* reel = GetReel())
        reel->SetFrames(0, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Creation, destruction, drawing

bool CAppPreviewView::OnCreate(wxDocument* document, long) {
    if (document != nullptr && GetDocument() != document)
        SetDocument(document);
    wxWindow* parent = GetFrame();
    // Without a frame there is no parent for the window, and returning false reports that the
    // creation failed.
    if (parent == nullptr)
        return false;
    m_window = new CPreviewViewWindow(this, parent, m_windowId);
    m_window->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    // The toolbar belongs to the document and is only remembered here; code using it tests for
    // null because it may not have been found. The first viewed camera is the document's camera 0,
    // until SyncWithDocument takes over that of the active scene view.
    if (CAppDoc* doc = GetAppDoc()) {
        m_toolbar = doc->GetPreviewAnimationToolbar();
        SetViewedCamera(dynamic_cast<CCameraObject*>(doc->GetViewCamera(0)));
    }
    int width = 0, height = 0;
    if (CAppDoc* doc = GetAppDoc())
        doc->GetScreenPixelSize(width, height);
    // The scrolled area is kept at least one pixel in both directions, even when there is no
    // document or its size is zero.
    static_cast<CPreviewViewWindow*>(m_window)->SetVirtualSize(std::max(width, 1), std::max(height, 1));
    // One scroll unit equals one pixel. PlaybackStep depends on this when it subtracts
    // GetScrollPos, which counts in units, from pixel coordinates.
    static_cast<CPreviewViewWindow*>(m_window)->SetScrollRate(1, 1);
    return true;
}

bool CAppPreviewView::OnClose(bool deleteWindow) {
    // The base class may take the view apart while closing, so the worker has to be finished
    // before it is called.
    WaitForWorker(true);
    return CAppView::OnClose(deleteWindow);
}

void CAppPreviewView::OnWindowDestroyed() {
    // The window goes with its page: a running worker is stopped and waited for first.
    WaitForWorker(true);
    // From here on InvalidateWindow and the other users of the pointer find null and leave the
    // window alone.
    m_window = nullptr;
}

wxWindow* CAppPreviewView::GetCanvas() const {
    return m_window;
}

// The picture is converted under the image lock but drawn after its release, so a slow drawing
// call does not hold up another user of m_image.
void CAppPreviewView::OnDraw(wxDC* dc) {
    if (dc == nullptr)
        return;
    wxImage picture;
    {
        std::lock_guard<std::mutex> guard(m_imageLock);
        picture = ToWxImage(m_image);
    }
    if (picture.IsOk())
        dc->DrawBitmap(wxBitmap(picture), 0, 0);
}

void CAppPreviewView::OnWindowPaint() {
    auto* window = static_cast<CPreviewViewWindow*>(m_window);
    // A paint handler must create a wxPaintDC even if it draws nothing; on Windows the area would
    // otherwise stay invalid and paint events would keep coming.
    wxPaintDC dc(window);
    // Shifts the origin by the scroll position, so that drawing at (0, 0) below means the corner
    // of the scrolled area and not of the visible part.
    window->DoPrepareDC(dc);
    bool hasImage = false;
    {
        // The lock is held just for this test and taken again in OnDraw. If the picture goes away
        // in between, OnDraw gets an invalid image and leaves the cleared background.
        std::lock_guard<std::mutex> guard(m_imageLock);
        hasImage = m_image.GetWidth() > 0 && m_image.GetHeight() > 0;
    }
    if (!hasImage) {
        // Without a picture the area twice the scroll size is filled with the face colour.
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        const wxSize size = window->GetVirtualSize();
        const wxSize client = window->GetClientSize();
        dc.DrawRectangle(0, 0, std::max(size.x * 2, client.x), std::max(size.y * 2, client.y));
        return;
    }
    // The picture may be smaller than the window, and the background is not erased by the system,
    // so the surroundings are cleared first.
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    OnDraw(&dc);
}

void CAppPreviewView::InvalidateWindow(bool erase) {
    // Windows may be touched from the main thread only; a worker has to pass its result over
    // before a refresh is asked for.
    KT_CHECK(wxThread::IsMain());
    if (m_window != nullptr)
        m_window->Refresh(erase);
}

// The flag is set even when the window is hidden, while the refresh is asked for only if it is
// shown.
void CAppPreviewView::OnUpdate(wxView*, wxObject*) {
    m_viewFlags |= 0x200;
    if (m_window != nullptr && m_window->IsShown())
        InvalidateWindow(false);
}

void CAppPreviewView::OnInitialUpdate() {
    OnUpdate(nullptr, nullptr);
}

// Gives the size kept by the last UpdateScrollSizes or UpdateOutputSize call, not the document's
// present one. Before the movie is rebuilt the kept size must therefore be brought up to date.
void CAppPreviewView::GetViewSize(int& width, int& height) const {
    width = m_outputSize[0];
    height = m_outputSize[1];
}

void CAppPreviewView::GetOutputSize(int& width, int& height) const {
    GetViewSize(width, height);
}

void CAppPreviewView::UpdateScrollSizes() {
    wxBusyCursor wait;
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    int width = 0, height = 0;
    doc->GetScreenPixelSize(width, height);
    if (auto* window = static_cast<CPreviewViewWindow*>(m_window))
        window->SetVirtualSize(std::max(width, 1), std::max(height, 1));
    // The size is kept as the document gives it, without the lower limit of 1 used for scrolling.
    // A later UpdateOutputSize compares with these values and returns false if the document has
    // not changed since.
    m_outputSize[0] = width;
    m_outputSize[1] = height;
}

void CAppPreviewView::Redraw() {
    InvalidateWindow(false);
}

KTMemoryDIB CAppPreviewView::CopyImage() const {
    // The return value is built before the guard is released, so a caller gets its picture without
    // having to know about the lock.
    std::lock_guard<std::mutex> guard(m_imageLock);
    return m_image;
}

// Moves the movie's current bitmap into m_image, the picture that painting and CopyImage use. It
// has to follow a RenderFrame call, and the window still needs a refresh afterwards.
void CAppPreviewView::TakeMovieImage() {
    KTMemoryDIB* bitmap = m_movie ? m_movie->GetBitmap() : nullptr;
    // The lock is kept through the blending below, so that a reader cannot see pixels that are
    // only partly composed.
    std::lock_guard<std::mutex> guard(m_imageLock);
    if (bitmap == nullptr || bitmap->GetWidth() <= 0) {
        m_image.FreeImage();
        return;
    }
    m_image = *bitmap;
    // Pixels of other depths have no coverage byte and are shown as they come.
    if (m_image.GetBitsPerPixel() != 32)
        return;
    // The movie's pixels carry their coverage (colour multiplied by alpha): shown over the background.
    const KTColorRGBA background(m_movie->GetBackgroundColor());
    // Stored in the order blue, green, red to match the bytes of a pixel, so that one index serves
    // both in the inner loop.
    const uint8_t under[3] = {background.blue, background.green, background.red};
    for (int y = 0; y < m_image.GetHeight(); ++y) {
        uint8_t* px = m_image.GetScanLine(y);
        for (int x = 0; x < m_image.GetWidth(); ++x, px += 4) {
            // The colour is already multiplied by its coverage, so only the background needs
            // weighting. With coverage 128, colour byte 100 and background 200, uncovered is 127,
            // the background adds (25400 + 127) / 255 = 100 and the result is 200. The 127 rounds
            // to nearest, and the limit of 255 keeps the byte from wrapping round.
            const int uncovered = 255 - px[3];
            for (int c = 0; c < 3; ++c)
                px[c] = uint8_t(std::min(255, px[c] + (under[c] * uncovered + 127) / 255));
            // Marks the pixel as fully covered, now that the background is part of its colour.
            px[3] = 255;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Settings and bars

void CAppPreviewView::RecalcParentLayout() {
    // A frame of another type, or none, is passed over without a layout.
    if (auto* frame = dynamic_cast<CChildFrame*>(GetFrame()))
        frame->LayoutViews();
}

KTString CAppPreviewView::LoadText(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// Points at the document's own export data, so a write through it changes the document's settings.
// The result is null when the view has no document, and callers must test for it.
CExportData* CAppPreviewView::Settings() const {
    CAppDoc* doc = GetAppDoc();
    return doc != nullptr ? &doc->GetExportData() : nullptr;
}

int32_t CAppPreviewView::ExportType() const {
    const CExportData* settings = Settings();
    return settings != nullptr ? settings->GetExportType() : 0;
}

bool CAppPreviewView::HasChangedSettings() const {
    CAppDoc* doc = GetAppDoc();
    CPreviewPropertyBar* bar = doc != nullptr ? doc->GetPreviewPropertyBar() : nullptr;
    return bar != nullptr && bar->HasAnyPageContent();
}

// Null when there is no toolbar or its reel is of another class. Callers then either skip the reel
// or update the frame records themselves.
CAnimationReel* CAppPreviewView::GetReel() const {
    return m_toolbar != nullptr ? dynamic_cast<CAnimationReel*>(m_toolbar->GetReel()) : nullptr;
}

// Polling also copies the event into the flag: once the event has been seen as set, the flag stays
// at 1 even if the event is reset, until some code stores another value. The method is const for
// its callers, hence the cast around the store.
int32_t CAppPreviewView::GetCancelFlag() const {
    // The progress window's Cancel sets the render event; the flag follows it.
    if (m_cancelFlag.load() == 0 && m_renderEvent && m_renderEvent->IsSet())
        const_cast<std::atomic<int32_t>&>(m_cancelFlag).store(1);
    return m_cancelFlag.load();
}

// Locking and unlocking belong together: the first call records what it turned off and the second
// works from that record. Both must run on the main thread.
void CAppPreviewView::EnableInterface(bool enable) {
    KT_CHECK(wxThread::IsMain());
    CMainFrame* frame = MainFrameOf(GetAppDoc());
    if (frame == nullptr)
        return;
    // The main window is shut to the user except its progress display, whose Cancel stays live.
    if (!enable) {
        wxWindow* status = frame->GetStatusBarWindow();
        for (wxWindow* child : frame->GetChildren())
            if (child != status && !child->IsTopLevel() && child->IsEnabled()) {
                // Windows that were already disabled are not recorded, so unlocking does not
                // enable them by mistake. For the same reason a second lock in a row adds no
                // window twice.
                child->Disable();
                g_disabledWindows.emplace_back(child);
            }
        if (wxMenuBar* menu = frame->GetMenuBar())
            for (size_t i = 0; i < menu->GetMenuCount(); ++i)
                menu->EnableTop(i, false);
        return;
    }
    // A window destroyed while the interface was locked has turned its weak reference to null and
    // is skipped.
    for (wxWeakRef<wxWindow>& window : g_disabledWindows)
        if (window)
            window->Enable();
    g_disabledWindows.clear();
    // Unlike the windows, the menus have no record of their former state: unlocking enables the
    // whole menu bar.
    if (wxMenuBar* menu = frame->GetMenuBar())
        for (size_t i = 0; i < menu->GetMenuCount(); ++i)
            menu->EnableTop(i, true);
}

// ---------------------------------------------------------------------------------------------
// Frames and navigation

int CAppPreviewView::SelectedCount() const {
    int count = 0;
    // The null test sits in the loop condition, so a view without frame records counts 0.
    for (int i = 0; m_frames && i < m_frameCount; ++i)
        if (m_frames[i].flags & CPreviewFrame::kSelected)
            ++count;
    return count;
}

// An index outside the records gives false, so a false result alone does not prove that the frame
// exists or has been rendered.
bool CAppPreviewView::IsStale(int index) const {
    return m_frames && index >= 0 && index < m_frameCount && (m_frames[index].flags & CPreviewFrame::kStale);
}

// With fewer than two frames selected the step goes through the whole animation, otherwise through
// the selected frames alone. With 1 and 3 selected out of five, 1 leads to 3, and 3 leads to 1
// with wrap or stays at 3 without. Getting the same index back means there is nowhere to go.
int CAppPreviewView::NextFrame(int index, bool wrap) const {
    if (!m_frames)
        return 0;
    if (SelectedCount() < 2) {
        if (index + 1 < m_frameCount)
            return index + 1;
        return wrap ? 0 : index;
    }
    for (int i = index + 1; i < m_frameCount; ++i)
        if (m_frames[i].flags & CPreviewFrame::kSelected)
            return i;
    if (!wrap)
        return index;
    // The second search ends before index itself. If no other selected frame is found, index is
    // returned and playback stays where it is.
    for (int i = 0; i < index; ++i)
        if (m_frames[i].flags & CPreviewFrame::kSelected)
            return i;
    return index;
}

// The mirror of NextFrame without wrapping: the index comes back unchanged when no earlier frame
// qualifies, which the callers read as nothing to do.
int CAppPreviewView::PreviousFrame(int index) const {
    if (!m_frames)
        return index;
    if (SelectedCount() < 2)
        return index - 1 >= 0 ? index - 1 : index;
    // An index beyond the last frame is first brought down to the count, so the search starts
    // inside the array.
    for (int i = std::min(index, m_frameCount) - 1; i >= 0; --i)
        if (m_frames[i].flags & CPreviewFrame::kSelected)
            return i;
    return index;
}

int CAppPreviewView::FirstFrame() const {
    // A selection of one frame does not limit navigation, so the range shrinks to the selection
    // from two frames on, as in NextFrame.
    if (m_frames && SelectedCount() >= 2)
        for (int i = 0; i < m_frameCount; ++i)
            if (m_frames[i].flags & CPreviewFrame::kSelected)
                return i;
    return 0;
}

// With frames 2 and 5 selected out of ten the result is 5; with none or one selected it is 9.
int CAppPreviewView::LastFrame() const {
    if (!m_frames)
        return 0;
    if (SelectedCount() >= 2)
        for (int i = m_frameCount - 1; i >= 0; --i)
            if (m_frames[i].flags & CPreviewFrame::kSelected)
                return i;
    return m_frameCount - 1;
}

// Makes a frame current and shows it: the index is limited to the existing frames, the movie
// renders it, its bitmap is taken over and the window is refreshed, in that order.
void CAppPreviewView::SelectFrame(int index, bool tellReel) {
    KT_CHECK(wxThread::IsMain());
    if (!m_frames || m_frameCount <= 0)
        return;
    index = std::clamp(index, 0, m_frameCount - 1);
    // Choosing the current frame again does no work. Code that needs it rendered anew first sets
    // m_currentFrame to -1, as ResetMovie and OnStop do.
    if (index == m_currentFrame.load())
        return;
    m_currentFrame = index;
    // False when the change came from the reel itself, which already shows it and should not be
    // told again.
    if (tellReel)
        if (CAnimationReel* reel = GetReel())
            reel->SelectFrame(index, false);
    m_movie->RenderFrame(index, true);
    TakeMovieImage();
    InvalidateWindow(true);
}

std::string CAppPreviewView::SelectEveryText(int step) {
    const char* suffix = step == 1 ? "st" : step == 2 ? "nd" : step == 3 ? "rd" : "th";
    KTString text;
    text.Format(LoadText(kSelectEveryTextId).GetString(), step, suffix);
    return text.GetString();
}

void CAppPreviewView::SelectEvery() {
    CExportData* settings = Settings();
    CAnimationReel* reel = GetReel();
    if (settings == nullptr || !m_frames || m_frameCount <= 0)
        return;
    // The step is limited to 1 up to the frame count less one, and the limited value is written
    // back to the settings. A single frame gives 0, which the test below catches before it is used
    // as a divisor.
    settings->m_frameStep = std::min(std::max(settings->m_frameStep, 1), m_frameCount - 1);
    const int step = settings->m_frameStep;
    if (step == 0)
        return;
    const int current = std::max(m_currentFrame.load(), 0);
    if (reel != nullptr) {
        // The start is chosen so that the current frame is among those selected: current 7 with
        // step 3 starts at 1 and goes on with 4, 7 and 10.
        reel->SelectEvery(current % step, step);
        return;
    }
    // Without a reel the same pattern is written straight into the records. Frames before the
    // current one give a negative difference, but its remainder is still 0 on a match, as with (1
    // - 7) % 3.
    for (int i = 0; i < m_frameCount; ++i)
        if ((i - current) % step == 0)
            m_frames[i].flags |= CPreviewFrame::kSelected;
        else
            m_frames[i].flags &= ~CPreviewFrame::kSelected;
}

// Besides setting the flag this clears the recorded size and reference, but it frees no image;
// FreeFrameImages does both.
void CAppPreviewView::MarkAllStale() {
    for (int i = 0; m_frames && i < m_frameCount; ++i) {
        m_frames[i].flags |= CPreviewFrame::kStale;
        m_frames[i].size = 0;
        m_frames[i].reference = 0;
    }
}

bool CAppPreviewView::AllRendered() const {
    // No frames counts as not rendered, which keeps the export command disabled on an empty view.
    if (!m_frames || m_frameCount <= 0)
        return false;
    for (int i = 0; i < m_frameCount; ++i)
        if (m_frames[i].flags & CPreviewFrame::kStale)
            return false;
    return true;
}

void CAppPreviewView::FreeFrameImages() {
    for (int i = 0; m_frames && i < m_frameCount; ++i)
        m_frames[i].FreeImage();
    MarkAllStale();
}

// Empties the frame records and rebuilds the array if the count differs. With an unchanged count
// the same array stays, and with it the selection. The result tells ResetMovie whether the old
// current frame still has a meaning.
bool CAppPreviewView::AllocateFrames(int count) {
    FreeFrameImages();
    const bool changed = count != m_frameCount;
    if (changed) {
        // The reel must let go of the old array before it is freed two lines below.
        if (CAnimationReel* reel = GetReel())
            reel->SetFrames(0, nullptr, nullptr);
        m_frames.reset();
        m_frameList.clear();
        m_frameListCount = 0;
        m_frameCount = std::max(count, 0);
        if (m_frameCount > 0) {
            m_frames = std::make_unique<CPreviewFrame[]>(size_t(m_frameCount));
            // One list entry for each frame: the list builders add a frame at most once, so they
            // cannot run past the end.
            m_frameList.assign(size_t(m_frameCount), -1);
        }
        MarkAllStale();
        m_multiSelect = 0;
    }
    if (m_toolbar != nullptr) {
        CExportData* settings = Settings();
        // The toolbar gets pointers to the records, the frame step and the multi-select state, not
        // just values, so this call has to be repeated after the array has been replaced.
        m_toolbar->SetPreviewFrames(m_frameCount, m_frames.get(), settings ? &settings->m_frameStep : nullptr,
                                    &m_multiSelect);
    }
    return changed;
}

// Rebuilds the movie from the document: frame records first, then size, scale, rate and
// background, and last the current frame. The earlier pictures are lost, and m_outputSize must
// already be up to date.
void CAppPreviewView::ResetMovie() {
    KT_CHECK(wxThread::IsMain());
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    const CAnimationParameters& animation = doc->GetAnimationParameters();
    // Both end frames count, so a length of 29.6 rounds to 30 and gives 31 frames. When the flag
    // below says that the length is itself the count, one is taken off again and 30 remain; a
    // single frame is never reduced to none.
    int count = int(std::floor(std::round(animation.GetLength()) + 1.0));
    if (count > 1 && (animation.flags & CAnimationParameters::kFrameCountIsLength))
        --count;
    const bool countChanged = AllocateFrames(count);
    CColor background;
    if (CSceneObject* scene = doc->GetScene())
        background = scene->GetBackgroundColor();
    // Limits the value before scaling, so that the cast cannot overflow, and rounds to nearest:
    // 0.5 becomes 127.5 + 0.5 = 128.
    auto channel = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // Opaque: the movie's frames show the scene's background.
    const KTColorRGBA color(channel(background.m_red), channel(background.m_green), channel(background.m_blue),
                            255);
    // A twip is a twentieth of a pixel, so 640 by 480 pixels become 12800 by 9600. The movie and
    // frame rectangles take twips, while the view rectangle below takes pixels.
    const KTIntRect twips(0, 0, m_outputSize[0] * 20, m_outputSize[1] * 20);
    const int32_t vectorType = Settings() != nullptr ? Settings()->m_vectorExportType : 0;
    m_movie->Reset();
    const bool swf = vectorType == CExportData::kTypeSWF || vectorType == CExportData::kTypeKLVT;
    m_movie->m_swfFlag = swf;
    m_movie->SetScale(swf ? Settings()->m_swfScale : 1.0);
    m_movie->SetFrameCount(m_frameCount);
    m_movie->SetFrameRate(int32_t(animation.framesPerSecond));
    m_movie->SetViewRect(KTIntRect(0, 0, m_outputSize[0], m_outputSize[1]));
    m_movie->SetMovieRect(twips);
    m_movie->SetFrameSize(twips);
    m_movie->SetBackgroundColor(color.GetWord());
    {
        std::lock_guard<std::mutex> guard(m_imageLock);
        m_image.FreeImage();
    }
    InvalidateWindow(true);
    const int previous = m_currentFrame.load();
    // Without this SelectFrame would return early for an unchanged index, and the rebuilt movie
    // would show nothing. After a change of the count the view starts again at frame 0, otherwise
    // it returns to the frame it had.
    m_currentFrame = -1;
    SelectFrame(countChanged ? 0 : std::max(previous, 0), true);
    // SyncWithDocument reads this flag to decide on a rebuild; clearing it here keeps the next
    // activation from doing the same work again.
    doc->ClearFlagBits(CAppDoc::kFlagChanged);
}

// Returns true only when the size really changed. The callers then lay out the parent window and
// have to rebuild the movie, which is not done here.
bool CAppPreviewView::UpdateOutputSize() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return false;
    int width = 0, height = 0;
    doc->GetScreenPixelSize(width, height);
    if (width == m_outputSize[0] && height == m_outputSize[1])
        return false;
    m_outputSize[0] = width;
    m_outputSize[1] = height;
    if (auto* window = static_cast<CPreviewViewWindow*>(m_window))
        window->SetVirtualSize(std::max(width, 1), std::max(height, 1));
    return true;
}

void CAppPreviewView::ApplySettings() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    if (CPreviewPropertyBar* bar = doc->GetPreviewPropertyBar())
        bar->ClearContentFlags();
    doc->OnPreviewSettingsChanged();
    // The size has to be taken over before ResetMovie, which builds the movie's rectangles from
    // m_outputSize.
    if (UpdateOutputSize())
        RecalcParentLayout();
    ResetMovie();
}

void CAppPreviewView::UpdateKlvtMode() {
    const CExportData* settings = Settings();
    // The mode is 1 only if three things hold together: vector output, the KLVT export type and a
    // non-zero option. Missing settings give 0.
    const uint8_t mode = settings != nullptr && settings->m_rasterOutput == 0 &&
                                 settings->m_vectorExportType == CExportData::kTypeKLVT && settings->m_klvtOption != 0
                             ? 1
                             : 0;
    // The caption is touched only on a change of mode, so the method can be called freely after a
    // setting was altered.
    if (mode == m_klvtMode)
        return;
    m_klvtMode = mode;
    if (m_toolbar != nullptr)
        m_toolbar->SetStatusCaption(mode != 0);
}

// Brings the view in line with what happened to the document while another view was active.
// Camera, projection, size and the document's change flag are compared, and a difference in one of
// them leads to a full rebuild; otherwise the rendered frames are kept.
void CAppPreviewView::SyncWithDocument() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    UpdateKlvtMode();
    bool changed = false;
    if (CAppView* active = doc->GetActiveSceneView()) {
        auto* camera = dynamic_cast<CCameraObject*>(active->GetCamera());
        // A scene view without a camera object leaves the present camera in place.
        if (camera != nullptr && camera != m_camera) {
            SetViewedCamera(camera);
            changed = true;
        }
        const uint8_t mode = (active->GetProjection().flags & KTProjection::kOrthographic) ? 1 : 0;
        if (mode != m_projectionMode) {
            m_projectionMode = mode;
            changed = true;
        }
    }
    if (UpdateOutputSize()) {
        RecalcParentLayout();
        changed = true;
    }
    if (doc->GetFlags() & CAppDoc::kFlagChanged) {
        MarkAllStale();
        changed = true;
    }
    if (!m_frames || changed) {
        ResetMovie();
    } else {
        // With the frames kept, the toolbar and the reel are just given the present state again,
        // and the frame rate is refreshed because a new rate does not by itself need new pictures.
        if (m_toolbar != nullptr) {
            CExportData* settings = Settings();
            m_toolbar->SetPreviewFrames(m_frameCount, m_frames.get(),
                                        settings ? &settings->m_frameStep : nullptr, &m_multiSelect);
        }
        if (CAnimationReel* reel = GetReel(); reel != nullptr && m_currentFrame.load() >= 0)
            reel->SelectFrame(m_currentFrame.load(), false);
        m_movie->SetFrameRate(int32_t(doc->GetAnimationParameters().framesPerSecond));
    }
    // The document's time is cut to a whole frame, so 12.7 shows frame 12. SelectFrame brings a
    // time past the end back to the last frame.
    const int time = int(doc->GetTime());
    if (time != m_currentFrame.load())
        SelectFrame(time, true);
}

void CAppPreviewView::OnExportTypeChanged() {
    // The filter for the new type must exist before the sizes are recomputed, since
    // RecomputeFrameSizes measures with it.
    m_previewFilter = MakeFilter(ExportType());
    UpdateKlvtMode();
    RecomputeFrameSizes();
}

void CAppPreviewView::RecomputeFrameSizes() {
    const CExportData* settings = Settings();
    const int32_t type = ExportType();
    // Only the SWF and KLVT types are scaled by the setting; other types, or missing settings, use
    // 1.0.
    m_movie->SetScale((type == CExportData::kTypeSWF || type == CExportData::kTypeKLVT) && settings != nullptr
                          ? settings->m_swfScale
                          : 1.0);
    CAnimationReel* reel = GetReel();
    for (int i = 0; m_frames && i < m_frameCount; ++i) {
        // Without a filter the size is recorded as -1, which keeps an unmeasured frame apart from
        // one of size 0.
        const int size = m_previewFilter ? m_previewFilter->MeasureFrame(m_movie.get(), i, true) : -1;
        if (reel != nullptr)
            reel->SetFrameSize(i, size);
        else
            m_frames[i].size = size;
    }
    if (reel != nullptr)
        reel->ComputeTotals();
    if (m_frames && m_frameCount > 0) {
        // The filter was handed the movie itself and the scale may have changed, so the current
        // frame is rendered again before its picture is taken.
        m_movie->RenderFrame(std::max(m_currentFrame.load(), 0), true);
        TakeMovieImage();
    }
    Redraw();
}

void CAppPreviewView::SetOutputPath(bool raster) {
    CAppDoc* document = GetAppDoc();
    if (document == nullptr)
        return;
    CExportData* settings = CVectorExportPropertyPage::GetExportData();
    CPreviewPropertyBar* bar = document->GetPreviewPropertyBar();
    // The wanted output is already chosen, so neither the document nor the movie is touched.
    // Switching needs a mismatch, because the bar's call below toggles and does not set a given
    // mode.
    if (settings != nullptr && (settings->m_rasterOutput != 0) == raster) {
        if (raster && m_toolbar != nullptr)
            m_toolbar->SetStatusCaption(false);
        return;
    }
    // Toggled before UpdateKlvtMode runs, because that method reads the raster setting.
    if (settings != nullptr && bar != nullptr)
        bar->ToggleRasterMode();
    document->SetModified(true, true);
    document->SetFlagBits(CAppDoc::kFlagLayoutChanged);
    if (m_toolbar != nullptr)
        m_toolbar->ShowRendererLogo(raster);
    UpdateKlvtMode();
    ResetMovie();
}

// ---------------------------------------------------------------------------------------------
// Frame lists

int CAppPreviewView::BuildStaleFrameList() {
    // Collects the frames to be rendered and returns their number. As in the other builders, just
    // the first m_frameListCount entries count; what lies behind them may be left from an earlier
    // list.
    m_frameListCount = 0;
    if (m_frameList.empty())
        return 0;
    CAppDoc* doc = GetAppDoc();
    // With this bit set in the animation's flags the whole animation is listed, whether its frames
    // are stale or not.
    const bool all = doc != nullptr && (doc->GetAnimationParameters().flags & 0x1);
    for (int i = 0; i < m_frameCount; ++i)
        if (all || IsStale(i))
            m_frameList[size_t(m_frameListCount++)] = i;
    return m_frameListCount;
}

int CAppPreviewView::BuildSelectedStaleFrameList() {
    m_frameListCount = 0;
    if (m_frameList.empty())
        return 0;
    // This builder also resets the unused entries to -1, the value they had when the list was
    // allocated.
    std::fill(m_frameList.begin(), m_frameList.end(), -1);
    for (int i = 0; i < m_frameCount; ++i)
        if ((m_frames[i].flags & CPreviewFrame::kSelected) && IsStale(i))
            m_frameList[size_t(m_frameListCount++)] = i;
    return m_frameListCount;
}

// Frames already rendered are listed too. With 2 and 5 selected the list begins 2, 5 and the
// result is 2.
int CAppPreviewView::BuildSelectedFrameList() {
    m_frameListCount = 0;
    if (m_frameList.empty())
        return 0;
    for (int i = 0; i < m_frameCount; ++i)
        if (m_frames[i].flags & CPreviewFrame::kSelected)
            m_frameList[size_t(m_frameListCount++)] = i;
    return m_frameListCount;
}

int CAppPreviewView::BuildCurrentFrameList() {
    m_frameListCount = 0;
    if (m_frameList.empty())
        return 0;
    // Writing entry 0 is possible because a list that is not empty has at least one place.
    m_frameList[0] = m_currentFrame.load();
    m_frameListCount = 1;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Commands

void CAppPreviewView::OnOutputPath(wxCommandEvent& event) {
    // Both output buttons share this handler; the id alone decides between raster and vector.
    SetOutputPath(event.GetId() == CPreviewPropertyBar::kRasterButtonId);
}

// Navigation goes through the same helpers that OnUpdateCommand uses for enabling, so a button and
// its action agree on where the selection ends.
void CAppPreviewView::OnCommand(wxCommandEvent& event) {
    const int current = m_currentFrame.load();
    switch (event.GetId()) {
    case cmd::kPlayStart:
        OnPlay();
        break;
    case cmd::kPlayStop:
        OnStop();
        break;
    case cmd::kGoToStart:
        // The comparison stops a jump forwards: with 4 and 8 selected and frame 2 current, the
        // first frame of the selection is 4, and the command does nothing.
        if (const int first = FirstFrame(); first < current) {
            SelectFrame(first, true);
            InvalidateWindow(true);
        }
        break;
    case cmd::kGoToEnd:
        if (const int last = LastFrame(); last > current) {
            SelectFrame(last, true);
            InvalidateWindow(true);
        }
        break;
    case cmd::kNextFrame:
        if (const int next = NextFrame(current, false); next > current)
            SelectFrame(next, true);
        break;
    case cmd::kPreviousFrame:
        if (const int previous = PreviousFrame(current); previous < current)
            SelectFrame(previous, true);
        break;
    case CPreviewAnimationToolbar::kPreviewId:
    case CPreviewAnimationToolbar::kPreviewSelectedId:
    case cmd::kPreviewCurrentFrame:
        // The three generation commands share one entry point, and the id passed on tells them
        // apart.
        StartGeneration(event.GetId());
        break;
    case CPreviewAnimationToolbar::kExportId:
        // The two exports differ only in the member function handed over as the thread's
        // procedure.
        StartExport(&CAppPreviewView::ExportThreadProc);
        break;
    case CPreviewAnimationToolbar::kExportFramesId:
        StartExport(&CAppPreviewView::ExportFramesThreadProc);
        break;
    case CVectorGeneralSettingsPage::kKlvtOptionChanged:
        UpdateKlvtMode();
        ApplySettings();
        break;
    case CPreviewAnimationToolbar::kFrameStepButtonId:
        SelectEvery();
        break;
    case CPreviewAnimationToolbar::kMultiSelectId:
        // The reel was given a pointer to this value by way of the toolbar, so a redraw is enough
        // for it to show the new state.
        m_multiSelect = m_multiSelect ? 0 : 1;
        if (CAnimationReel* reel = GetReel())
            reel->Redraw();
        break;
    case CVectorGeneralSettingsPage::kExportTypeChanged:
        OnExportTypeChanged();
        break;
    case CVectorGeneralSettingsPage::kScaleChanged:
        RecomputeFrameSizes();
        break;
    default:
        // 9064 and 12321 have no action.
        break;
    }
}

// Decides for each command whether it is available, from three facts: a running worker, playback,
// and the state of the frame records.
void CAppPreviewView::OnUpdateCommand(wxUpdateUIEvent& event) {
    const bool busy = IsBusy();
    const bool playing = IsPlaying();
    const bool idle = !busy && !playing;
    const bool records = m_frames != nullptr && m_frameCount > 0;
    const int current = m_currentFrame.load();
    const int selected = SelectedCount();
    const CExportData* settings = Settings();
    // Reads the records without a null test, so it may be called only after the number of selected
    // frames is known to be above 0.
    auto anySelectedStale = [this] {
        for (int i = 0; i < m_frameCount; ++i)
            if ((m_frames[i].flags & CPreviewFrame::kSelected) && IsStale(i))
                return true;
        return false;
    };
    const int id = event.GetId();
    // The window commands are held back while a worker runs, but not during playback.
    if (id >= cmd::kWindowCommandFirst && id <= cmd::kWindowCommandLast) {
        event.Enable(!busy);
        return;
    }
    switch (id) {
    case cmd::kPlayStart: {
        // Play divides by the frame rate: none below 1.
        CAppDoc* doc = GetAppDoc();
        const bool rate = doc != nullptr && doc->GetAnimationParameters().framesPerSecond > 0;
        event.Enable(idle && m_frameCount > 1 && rate);
        break;
    }
    case cmd::kPlayStop:
        event.Enable(!busy && playing);
        break;
    case cmd::kGoToStart:
        event.Enable(idle && records && FirstFrame() < current);
        break;
    case cmd::kGoToEnd:
        event.Enable(idle && records && LastFrame() > current);
        break;
    case cmd::kNextFrame:
        event.Enable(idle && records && NextFrame(current, false) > current);
        break;
    case cmd::kPreviousFrame:
        event.Enable(idle && records && PreviousFrame(current) < current);
        break;
    // The generations also wait for playback to stop: the two never share the movie.
    case CPreviewAnimationToolbar::kPreviewId:
        // Changed settings are reason enough to generate again. Otherwise there must be two or
        // more frames with at least one of them stale.
        event.Enable(idle && (HasChangedSettings() || (m_frameCount >= 2 && !AllRendered())));
        break;
    case CPreviewAnimationToolbar::kPreviewSelectedId:
        event.Enable(idle && records && selected >= 1 && (HasChangedSettings() || anySelectedStale()));
        break;
    case cmd::kPreviewCurrentFrame:
        // Leaves the event without a decision, so the control keeps the state it had.
        if (!records)
            return;
        event.Enable(idle && (HasChangedSettings() || (current >= 0 && IsStale(current))));
        break;
    case CPreviewAnimationToolbar::kExportId:
        // The export of the animation needs the complete set of rendered frames, and more than one
        // of them.
        event.Enable(idle && AllRendered() && m_frameCount >= 2);
        break;
    case CPreviewAnimationToolbar::kExportFramesId:
        // Here only the selected frames have to be rendered; stale ones elsewhere do not matter.
        event.Enable(records && idle && selected >= 1 && !anySelectedStale());
        break;
    case cmd::kPreviewNoAction:
        event.Enable(records && idle && current >= 0 && current < m_frameCount && !IsStale(current));
        break;
    case CPreviewAnimationToolbar::kFrameStepButtonId:
        // Selecting by step would replace a selection that multi-select is working on, and with
        // one frame there is nothing to step through.
        if (busy || m_multiSelect || m_frameCount == 1) {
            event.Enable(false);
            break;
        }
        event.Enable(true);
        if (settings != nullptr)
            event.SetText(wxString::FromUTF8(SelectEveryText(std::max(settings->m_frameStep, 1))));
        break;
    case CPreviewAnimationToolbar::kMultiSelectId:
        event.Enable(!busy && selected >= 2);
        event.SetText(LoadText(m_multiSelect ? kMultiSelectOnTextId : kMultiSelectOffTextId).GetString());
        event.Check(m_multiSelect != 0);
        break;
    case CPreviewPropertyBar::kVectorButtonId:
        event.Check(settings != nullptr && settings->m_rasterOutput == 0);
        break;
    case CPreviewPropertyBar::kRasterButtonId:
        event.Check(settings != nullptr && settings->m_rasterOutput == 1);
        break;
    case cmd::kFileSave:
    case cmd::kFileSaveAs:
    case cmd::kAppExit:
        // While idle the event is passed on, so that another handler can decide on saving and
        // leaving; this view only adds its own veto.
        if (playing || busy)
            event.Enable(false);
        else
            event.Skip();
        break;
    case cmd::kPreviewBusyDisabled:
        event.Enable(!busy);
        break;
    default:
        event.Skip();
        break;
    }
}

// The reel marks the chosen frame in the records it shares with the view, so the message carries
// just a code and the frame is looked up in the flags.
void CAppPreviewView::OnReelNotification(wxCommandEvent& event) {
    const int code = event.GetInt();
    if (code == CPreviewAnimationToolbar::kStepChangedCode) {
        // A changed frame step is saved with the document.
        if (CAppDoc* document = GetAppDoc())
            document->SetModified(true, false);
        return;
    }
    // Codes other than these three change neither the current frame nor the records and are
    // dropped.
    if (code != CAnimationReel::kSelectedCode && code != CAnimationReel::kExtendedCode &&
        code != CAnimationReel::kRemovedCode)
        return;
    int reelCurrent = -1;
    for (int i = 0; m_frames && i < m_frameCount; ++i)
        if (m_frames[i].flags & CPreviewFrame::kCurrent)
            reelCurrent = i;
    // False, because the reel made this choice itself. Without a frame marked as current the shown
    // picture stays.
    if (reelCurrent >= 0 && reelCurrent < m_frameCount)
        SelectFrame(reelCurrent, false);
    // In this mode a partly rendered set is not kept: unless multi-select is on, one stale frame
    // makes the whole set stale, and the animation has to be generated anew.
    if (m_klvtMode && !m_multiSelect && !AllRendered())
        MarkAllStale();
}

void CAppPreviewView::OnTimeLineNotification(wxCommandEvent& event) {
    // The bar has no time line: kept harmless.
    if (event.GetInt() == CAnimationTimeLine::kFrameSet)
        Redraw();
}

// ---------------------------------------------------------------------------------------------
// Activation

void CAppPreviewView::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
    CAppDoc* doc = GetAppDoc();
    if (activate) {
        // kActivating covers the time until kActiveView is set. Steps in between can cause another
        // activation, which then does not repeat the work.
        if (!(m_viewFlags & (kActiveView | kActivating))) {
            m_viewFlags |= kActivating;
            // The filter is made on the first activation and not in the constructor, since it
            // depends on the document's export type.
            if (!m_previewFilter)
                OnExportTypeChanged();
            // A running worker uses the movie and the frame records, so the view is not
            // synchronised, and nothing is rebuilt, until it is idle.
            if (!IsBusy()) {
                SyncWithDocument();
                if (m_toolbar != nullptr) {
                    const CExportData* settings = Settings();
                    m_toolbar->ShowRendererLogo(settings != nullptr && settings->m_rasterOutput != 0);
                    m_toolbar->Refresh();
                }
            }
            m_viewFlags &= ~kActivating;
            m_viewFlags |= kActiveView;
        }
    } else {
        // The counterpart of SyncWithDocument: there the document's time picks the frame, here the
        // frame becomes the document's time, so that the other views go on from the same place.
        if (!IsBusy() && doc != nullptr && m_currentFrame.load() >= 0) {
            const double frame = m_currentFrame.load();
            // An unchanged time is not written back, which saves redrawing the other views.
            if (doc->GetTime() != frame) {
                doc->SetTime(frame, false);
                if (CAnimationToolbar* animation = doc->GetAnimationToolbar())
                    if (CAnimationTimeLine* timeLine = animation->GetTimeLine())
                        timeLine->SetCurrentFrame(frame);
                doc->RedrawAllViews();
            }
        }
        m_viewFlags &= ~kActiveView;
        if (IsPlaying())
            OnStop();
    }
    wxView::OnActivateView(activate, activeView, deactiveView);
}

// ---------------------------------------------------------------------------------------------
// Playback

void CAppPreviewView::OnPlay() {
    CAppDoc* doc = GetAppDoc();
    // The rate test also protects the division below. The busy test keeps playback and a worker
    // from using the movie together.
    if (!m_movie || IsBusy() || IsPlaying() || m_movie->GetFrameRate() <= 0)
        return;
    if (CPreviewPropertyBar* bar = doc != nullptr ? doc->GetPreviewPropertyBar() : nullptr)
        bar->DetachExportData();
    // The interval is in whole milliseconds and rounded down: 30 frames a second give 33 ms, 24
    // give 41 ms.
    m_timer->Start(1000 / m_movie->GetFrameRate());
    m_previewFlags |= kPlaying;
}

// Steps from the movie's own frame and leaves m_currentFrame alone. The frame chosen before
// playback is therefore still known when OnStop runs.
void CAppPreviewView::PlaybackStep() {
    if (!IsPlaying())
        return;
    const int next = NextFrame(m_movie->GetCurrentFrame(), true);
    const KTIntRect changed = m_movie->RenderFrame(next, true);
    TakeMovieImage();
    if (m_window != nullptr) {
        // The changed area is given in picture coordinates, and RefreshRect wants window
        // coordinates: a left edge of 100 with the window scrolled by 40 is refreshed at 60.
        m_window->RefreshRect(wxRect(changed.xmin - m_window->GetScrollPos(wxHORIZONTAL),
                                     changed.ymin - m_window->GetScrollPos(wxVERTICAL),
                                     changed.xmax - changed.xmin, changed.ymax - changed.ymin),
                              false);
        // Paints at once; otherwise the refresh could wait behind other events and several frames
        // would merge into one.
        m_window->Update();
    }
}

void CAppPreviewView::OnTimer(wxTimerEvent&) {
    PlaybackStep();
}

// Stops the timer before anything else, gives the property bar back the export data that OnPlay
// took from it, and then settles which frame is current.
void CAppPreviewView::OnStop() {
    if (!IsPlaying())
        return;
    m_timer->Stop();
    CAppDoc* doc = GetAppDoc();
    if (CPreviewPropertyBar* bar = doc != nullptr ? doc->GetPreviewPropertyBar() : nullptr)
        bar->AttachExportData(Settings(), doc->GetScene());
    const CExportData* settings = Settings();
    // With raster output the view goes back to the frame that was current before playback. With
    // vector output it stays on the frame at which playback stopped.
    if (settings != nullptr && settings->m_rasterOutput != 0) {
        const int current = std::max(m_currentFrame.load(), 0);
        m_movie->RenderFrame(current, true);
        TakeMovieImage();
        InvalidateWindow(false);
    } else {
        const int shown = m_movie->GetCurrentFrame();
        // The movie may have stopped on the frame that was current before. The -1 makes
        // SelectFrame go through with it all the same, so that the reel is told and the window
        // refreshed.
        m_currentFrame = -1;
        SelectFrame(shown, true);
    }
    m_previewFlags &= ~kPlaying;
}
