/*
 * Runs the frame's status bar and lends its area to a progress window while long work is under
 * way. ShowProgress saves the pane texts, cuts the bar to one blank pane and lays the child window
 * over it; HideProgress rebuilds the panes from the stored ids and puts the texts back. The flag
 * m_progressShown decides which of the two layouts holds, and the pane methods hold back while it
 * is set. Calls made off the main thread are queued, through CallAfter or the progress window's
 * Post methods.
 */
#include "app/CAppStatusBar.h"

#include "app/AppResources.h"
#include "app/CProgressTextWindow.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <algorithm>

CAppStatusBar::CAppStatusBar() = default;

CAppStatusBar::~CAppStatusBar() = default;

// The handlers are bound last, so a size or idle event reaches them only once the child window
// exists with its range and position set.
bool CAppStatusBar::Create(wxWindow* parent, wxWindowID id, long style) {
    if (!wxStatusBar::Create(parent, id, style | wxCLIP_SIBLINGS))
        return false;
    m_progress = new CProgressTextWindow;
    if (!m_progress->Create(this, kProgressWindowId, wxPoint(0, 0), GetClientSize()))
        return false;
    m_progress->Hide();
    m_progress->SetRange(0, 100);
    m_progress->SetPosition(0);
    Bind(wxEVT_SIZE, &CAppStatusBar::OnSize, this);
    Bind(wxEVT_IDLE, &CAppStatusBar::OnIdle, this);
    return true;
}

void CAppStatusBar::OnSize(wxSizeEvent& event) {
    // Skipping lets wxStatusBar handle the event too and lay out its own panes.
    event.Skip();
    PlaceProgressWindow();
}

void CAppStatusBar::PlaceProgressWindow() {
    if (m_progress != nullptr)
        m_progress->SetSize(0, 0, GetSize().x, GetClientSize().y);
}

void CAppStatusBar::ShowProgress(bool withCancel, int* cancelFlag, platform::Event* cancelEvent) {
    if (!wxThread::IsMain()) {
        // Only the pointers are copied into the queued call, so the flag and the event must still
        // exist when it runs later on the main thread.
        CallAfter([this, withCancel, cancelFlag, cancelEvent] {
            ShowProgress(withCancel, cancelFlag, cancelEvent);
        });
        return;
    }
    // A second call while the window is up changes nothing, not even the cancel target. Without
    // this the saved texts would be replaced by the single blank pane.
    if (m_progressShown || m_progress == nullptr)
        return;
    // Simple mode: one pane with an empty text beneath the progress window.
    m_savedTexts.clear();
    for (int i = 0; i < GetFieldsCount(); ++i)
        m_savedTexts.push_back(GetStatusText(i));
    SetFieldsCount(1);
    SetStatusText(wxString(), 0);
    PlaceProgressWindow();
    m_progress->Show();
    m_progress->ShowBar();
    m_progress->SetDetailText("");
    if (withCancel)
        m_progress->SetCancelTarget(cancelFlag, cancelEvent);
    else
        m_progress->ClearCancelTarget();
    m_progressShown = true;
    m_progress->Refresh();
    // Paints at once, since the long work may keep the main thread from returning to its event
    // loop.
    Update();
}

void CAppStatusBar::HideProgress() {
    if (!wxThread::IsMain()) {
        CallAfter([this] { HideProgress(); });
        return;
    }
    if (!m_progressShown)
        return;
    m_progress->Hide();
    // Cleared before SetIndicators is called, which otherwise would store the ids and leave the
    // panes unbuilt.
    m_progressShown = false;
    // Simple mode ends: the panes come back with their texts.
    if (!m_indicators.empty()) {
        const std::vector<wxString> texts = m_savedTexts;
        SetIndicators(m_indicators.data(), int(m_indicators.size()));
        // SetIndicators has just blanked the panes, so the texts go in afterwards. Both counts
        // bound the loop because the ids may have changed meanwhile: three saved texts and two
        // panes restore the first two.
        for (size_t i = 0; i < texts.size() && int(i) < GetFieldsCount(); ++i)
            SetStatusText(texts[i], int(i));
    }
    m_savedTexts.clear();
    Refresh();
}

void CAppStatusBar::SetProgressText(const char* text) {
    if (m_progress == nullptr)
        return;
    if (!wxThread::IsMain()) {
        m_progress->PostCaption(text);
        return;
    }
    m_progress->SetCaption(text);
    m_progress->Update();
}

void CAppStatusBar::SetProgressSubText(const char* text) {
    if (m_progress == nullptr)
        return;
    if (!wxThread::IsMain()) {
        m_progress->PostDetailText(text);
        return;
    }
    m_progress->SetDetailText(text);
    m_progress->Update();
}

void CAppStatusBar::SetProgressRange(int low, int high) {
    if (!wxThread::IsMain()) {
        CallAfter([this, low, high] { SetProgressRange(low, high); });
        return;
    }
    if (m_progress != nullptr)
        m_progress->SetRange(low, high);
}

void CAppStatusBar::SetProgressPosition(int position) {
    if (m_progress == nullptr)
        return;
    if (wxThread::IsMain())
        m_progress->SetPosition(position);
    else
        m_progress->PostPosition(position);
}

void CAppStatusBar::ShowProgressBar() {
    if (!wxThread::IsMain()) {
        CallAfter([this] { ShowProgressBar(); });
        return;
    }
    if (m_progress != nullptr)
        m_progress->ShowBar();
}

void CAppStatusBar::HideProgressBar() {
    if (!wxThread::IsMain()) {
        CallAfter([this] { HideProgressBar(); });
        return;
    }
    if (m_progress != nullptr)
        m_progress->HideBar();
}

bool CAppStatusBar::SetIndicators(const int* ids, int count) {
    if (ids == nullptr || count <= 0)
        return false;
    m_indicators.assign(ids, ids + count);
    // While progress is shown only the ids are kept; HideProgress builds the panes from them.
    if (m_progressShown)
        return true;
    std::vector<int> widths;
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    for (int id : m_indicators) {
        if (id == 0) {
            // A negative width makes a wx pane stretch over the space the fixed ones leave.
            widths.push_back(-1);
            continue;
        }
        const wxString text = LoadStringText(unsigned(id));
        // The width is taken from the full label, so a key pane keeps its size while its text is
        // blank. A label 30 pixels wide gives a pane of 42; an id with no string is measured as
        // "MMM".
        const int width = dc.GetTextExtent(text.empty() ? wxString("MMM") : text).x + 12;
        widths.push_back(width);
    }
    SetFieldsCount(count, widths.data());
    for (int i = 0; i < count; ++i)
        SetStatusText(wxString(), i);
    UpdateKeyIndicators();
    return true;
}

int CAppStatusBar::CreateIndicators() {
    return 0;
}

int CAppStatusBar::CommandToIndex(int id) const {
    // The bar has one blank pane now, so an index into m_indicators would point at the wrong pane
    // or none.
    if (m_progressShown)
        return -1;
    const auto found = std::find(m_indicators.begin(), m_indicators.end(), id);
    return found != m_indicators.end() ? int(found - m_indicators.begin()) : -1;
}

void CAppStatusBar::OnIdle(wxIdleEvent& event) {
    event.Skip();
    UpdateKeyIndicators();
}

void CAppStatusBar::UpdateKeyIndicators() {
    if (m_progressShown)
        return;
    const struct {
        int id;
        wxKeyCode key;
    } keys[] = {{kIndicatorCaps, WXK_CAPITAL}, {kIndicatorNum, WXK_NUMLOCK}, {kIndicatorScroll, WXK_SCROLL}};
    for (const auto& entry : keys) {
        const int index = CommandToIndex(entry.id);
        if (index < 0 || index >= GetFieldsCount())
            continue;
        // For lock keys wxGetKeyState tells whether the lock is on, not whether the key is held
        // down.
        const wxString text = wxGetKeyState(entry.key) ? LoadStringText(unsigned(entry.id)) : wxString();
        // This runs on idle events, so a pane is written only when its text differs, which spares
        // needless repaints.
        if (GetStatusText(index) != text)
            SetStatusText(text, index);
    }
}
