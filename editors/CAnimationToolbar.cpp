/*
 * Builds a docking bar around one animation time line and relays events between the two and the
 * main frame. Until Create makes the time line, the calls that set a document, refresh or enable
 * it return without effect. Clicks become menu commands, update requests go to the frame as a
 * second event whose answer is copied to the button, and notifications are offered to the active
 * view. Events the handlers do not recognise are skipped, so they travel on.
 */
#include "editors/CAnimationToolbar.h"

#include "app/CAppDoc.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "pages/KTControls.h"
#include "pages/KTImageButtons.h"

#include <wx/app.h>

#include <algorithm>

namespace {

constexpr int kRowCommands[] = {cmd::kPlayStop,  cmd::kGoToStart, cmd::kPreviousFrame,
                                cmd::kPlayStart, cmd::kNextFrame, cmd::kGoToEnd,
                                cmd::kLoopMode,  cmd::kMarkToggle, cmd::kAnimateToggle};

bool IsRowCommand(int windowId) {
    return std::any_of(std::begin(kRowCommands), std::end(kRowCommands),
                       [&](int command) { return cmd::WindowId(command) == windowId; });
}

} // namespace

CAnimationToolbar::CAnimationToolbar() = default;

CAnimationToolbar::~CAnimationToolbar() = default;

bool CAnimationToolbar::Create(wxWindow* parent, int size, long style, int id) {
    // 1. - 3.
    m_size = std::max(size, 192);
    SetMinimumSize(m_size / 2 + 12, m_size / 2);
    // A size of 100 is raised to 192, which gives a bar of 588 by 108 and a minimum of 108 by 96.
    const wxRect rect(0, 0, 3 * m_size + 12, m_size / 2 + 12);
    if (!CAppControlBar::Create(parent, rect, style, id))
        return false;
    SetSize(rect.GetSize());
    // 4. Tool tips, fly-by and dynamic size.
    SetBarStyle(GetBarStyle() | 0x34);
    m_timeLine = new CAnimationTimeLine;
    if (!m_timeLine->Create(this, wxRect(5, 5, 3 * m_size, m_size), CAnimationTimeLine::kControlId, this))
        return false;
    Bind(wxEVT_SIZE, &CAnimationToolbar::OnSize, this);
    Bind(wxEVT_BUTTON, &CAnimationToolbar::OnButton, this);
    Bind(wxEVT_UPDATE_UI, &CAnimationToolbar::OnUpdateButton, this);
    Bind(KT_EVT_NOTIFY, &CAnimationToolbar::OnTimeLineNotify, this);
    m_timeLine->SetCurrentFrame(0.0);
    m_timeLine->Enable(false);
    // Set last, so OnSize leaves the time line alone until the whole set-up has succeeded.
    m_created = 1;
    return true;
}

void CAnimationToolbar::SetDocument(CAppDoc* document) {
    if (m_timeLine == nullptr)
        return;
    m_timeLine->Enable(document != nullptr);
    m_timeLine->SetDocument(document);
}

void CAnimationToolbar::RefreshTimeLine() {
    if (m_timeLine != nullptr)
        m_timeLine->Rebuild(true);
}

void CAnimationToolbar::EnableTimeLine(bool enable) {
    if (m_timeLine != nullptr)
        m_timeLine->Enable(enable);
}

void CAnimationToolbar::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (m_created && m_timeLine != nullptr) {
        const wxSize size = GetClientSize();
        // Leaves 5 pixels on each side, matching the (5, 5) origin given in Create. The clamp
        // keeps a client width under 10 from giving a negative size.
        m_timeLine->SetSize(std::max(0, size.x - 10), std::max(0, size.y - 10));
    }
}

void CAnimationToolbar::OnButton(wxCommandEvent& event) {
    if (!IsRowCommand(event.GetId())) {
        event.Skip();
        return;
    }
    // A button's click is its command, sent on the frame's route.
    wxWindow* mainWindow = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(this);
    (mainWindow != nullptr ? mainWindow : wxGetTopLevelParent(this))->ProcessWindowEvent(command);
}

void CAnimationToolbar::OnUpdateButton(wxUpdateUIEvent& event) {
    if (!IsRowCommand(event.GetId())) {
        event.Skip();
        return;
    }
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    wxWindow* button = FindWindow(event.GetId());
    if (frame == nullptr || button == nullptr) {
        event.Skip();
        return;
    }
    // A fresh event carries no settings yet, so whatever is set afterwards came from the command's
    // own update handler.
    wxUpdateUIEvent update(event.GetId());
    update.SetEventObject(frame);
    const bool handled = frame->ProcessWindowEvent(update);
    // The command's handler decides when it set an enabled state; otherwise the button is enabled
    // while a document is active.
    event.Enable(handled && update.GetSetEnabled() ? update.GetEnabled() : frame->GetActiveDocument() != nullptr);
    // The button object is found as an event handler on the window's chain, so the chain is walked
    // up to the first match.
    for (wxEvtHandler* handler = button->GetEventHandler(); handler != nullptr; handler = handler->GetNextHandler())
        if (auto* transparent = dynamic_cast<KTTransparentButton*>(handler)) {
            if (handled && update.GetSetChecked())
                transparent->OnSetCheck(update.GetChecked() ? 1 : 0);
            // Menu texts mark their access key with an ampersand, which a button label should not
            // show: "&Play" becomes "Play".
            if (handled && update.GetSetText()) {
                wxString text = update.GetText();
                text.Replace("&", "");
                button->SetLabel(text);
            }
            break;
        }
}

void CAnimationToolbar::OnTimeLineNotify(wxCommandEvent& event) {
    if (event.GetId() != CAnimationTimeLine::kControlId) {
        event.Skip();
        return;
    }
    // The time line's notifications go on to the active view, as a command from the bar would.
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    // ProcessEventLocally does not propagate to the view's parents; an unhandled event is skipped
    // here and continues from the bar instead.
    wxWindow* view = frame != nullptr ? frame->GetActiveViewWindow() : nullptr;
    if (view == nullptr || !view->GetEventHandler()->ProcessEventLocally(event))
        event.Skip();
}
