/*
 * Builds a row of image buttons from two tables matched by index and passes their clicks and state
 * requests to the main window. Create makes the windows, loads their tips and prompts and binds
 * the handlers; after it, size events place the buttons. A click is sent again as a menu command,
 * and the frame's answer to an update request sets the button's enabled and checked state. Idle
 * events keep the status bar prompt in step with the mouse.
 */
#include "app/CEditToolbar.h"

#include "app/AppResources.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "pages/KTImageButtons.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>

// The index ties this table to kGroups, m_buttons and m_prompts, so a command inserted here needs
// its group at the same place and a larger kWindowCount.
const std::array<int, CEditToolbar::kWindowCount> CEditToolbar::kCommands = {
    57600, 57601, 57603,                                                 // file
    9213,  9183,  9221,  9220, 9182, 10833, 9184, 9219, 9214, 865, 9805, // objects
    11007, 9251,                                                         //
    9229,  9228,  9231,  9230,                                           // lights
    9233,  9232,                                                         // cameras
    9187,                                                                //
    9147,  9146,                                                         //
    9807,                                                                //
    57643, 57644,                                                        // undo, redo
};

const std::array<int, CEditToolbar::kWindowCount> CEditToolbar::kGroups = {
    1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 4, 4, 4, 4, 5, 5, 6, 7, 7, 8, 9, 9,
};

CEditToolbar::CEditToolbar() {
    for (auto& button : m_buttons)
        button = std::make_unique<KTTransparentButton>();
}

CEditToolbar::~CEditToolbar() = default;

bool CEditToolbar::Create(wxWindow* parent, long style, long extendedStyle, int id) {
    if (!CreateToolBar(parent, wxRect(0, 0, 164, 36), style, extendedStyle, id))
        return false;
    SetCursor(wxNullCursor);
    SetSize(164, 36);
    // The buttons: kind 9 for the scale mode and the two render commands, 0 for the others; each shows
    // the image of its command and the command's tip, and its prompt on the status bar.
    for (int i = 0; i < kWindowCount; ++i) {
        const int command = kCommands[size_t(i)];
        const long kind = command == 9187 || command == 9147 || command == 9146 ? 9 : 0;
        KTTransparentButton* object = m_buttons[size_t(i)].get();
        object->Create(wxString(), kind, wxRect(0, 0, 31, 31), this, cmd::WindowId(command),
                       unsigned(command), 0xFFFFFFFFu);
        wxWindow* button = object->GetWindow();
        if (button == nullptr)
            continue;
        // Text before the line break is the prompt, text after it the tip. Without a break the
        // whole string is the tip and the prompt stays empty, so hovering clears the status text.
        const wxString text = LoadStringText(unsigned(command));
        const int split = text.Find('\n');
        if (split != wxNOT_FOUND) {
            button->SetToolTip(text.Mid(size_t(split) + 1));
            m_prompts[size_t(i)] = text.Left(size_t(split));
        } else if (!text.empty()) {
            button->SetToolTip(text);
        }
    }
    Bind(wxEVT_SIZE, &CEditToolbar::OnSize, this);
    Bind(wxEVT_UPDATE_UI, &CEditToolbar::OnUpdateButton, this);
    Bind(wxEVT_BUTTON, &CEditToolbar::OnButton, this);
    // The prompt of the button under the mouse, on the status bar.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        int hovered = -1;
        for (int i = 0; i < kWindowCount && hovered < 0; ++i)
            if (m_buttons[size_t(i)]->GetWindow() != nullptr && m_buttons[size_t(i)]->IsHovered())
                hovered = i;
        // Writing only on a change keeps idle events from overwriting other status text; leaving
        // the buttons gives -1, which writes an empty prompt once.
        if (hovered == m_promptButton)
            return;
        m_promptButton = hovered;
        ShowPrompt(hovered >= 0 ? m_prompts[size_t(hovered)] : wxString());
    });
    // Set last, because PlaceButtons does nothing before it. The buttons keep their 31 by 31
    // rectangle at the origin until the next size event.
    m_buttonsCreated = true;
    return true;
}

// Positions are running sums: a step of 32 within a group and 44 into the next. The first three
// buttons stand at 4, 36 and 68, and the fourth, which starts group 2, at 112.
std::array<int, CEditToolbar::kWindowCount> CEditToolbar::ButtonPositions() {
    std::array<int, kWindowCount> positions{};
    int x = kFirstX;
    for (int i = 0; i < kWindowCount; ++i) {
        if (i > 0)
            x += kGroups[size_t(i)] != kGroups[size_t(i - 1)] ? kButtonSize + kGroupGap : kButtonSize;
        positions[size_t(i)] = x;
    }
    return positions;
}

wxWindow* CEditToolbar::GetButton(int commandId) const {
    for (int i = 0; i < kWindowCount; ++i)
        if (kCommands[size_t(i)] == commandId)
            return m_buttons[size_t(i)]->GetWindow();
    return nullptr;
}

void CEditToolbar::OnSize(wxSizeEvent& event) {
    event.Skip();
    PlaceButtons();
}

void CEditToolbar::PlaceButtons() {
    if (!m_buttonsCreated)
        return;
    const auto positions = ButtonPositions();
    for (int i = 0; i < kWindowCount; ++i)
        if (wxWindow* button = m_buttons[size_t(i)]->GetWindow())
            button->SetSize(positions[size_t(i)], kButtonY, kButtonSize, kButtonSize);
}

void CEditToolbar::ShowPrompt(const wxString& prompt) {
    // The fly-by prompt on the frame's status bar.
    if (auto* frame = wxDynamicCast(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr, wxFrame))
        frame->SetStatusText(prompt);
}

void CEditToolbar::OnButton(wxCommandEvent& event) {
    // A button's click is its command, sent on the frame's route.
    wxWindow* frame = wxGetTopLevelParent(this);
    wxWindow* mainWindow = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    // The new event keeps the button's window id but has the menu type, so the handlers of menu
    // commands answer it. The click itself is not skipped and ends here.
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(this);
    (mainWindow != nullptr ? mainWindow : frame)->ProcessWindowEvent(command);
}

void CEditToolbar::OnUpdateButton(wxUpdateUIEvent& event) {
    const int index = ButtonIndex(event.GetId());
    // The sender is compared as well as the id, since a request for the same id may come from
    // elsewhere; such a request is passed on.
    if (index < 0 || event.GetEventObject() != m_buttons[size_t(index)]->GetWindow()) {
        event.Skip();
        return;
    }
    // The command's update handler on the frame's route decides; a command no update handler answers is
    // a document command (New and Open have the application's), enabled while a document is active.
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    if (frame == nullptr) {
        event.Skip();
        return;
    }
    wxUpdateUIEvent update(event.GetId());
    // With the frame as sender, this request would fail the sender test above if it came back
    // here, so it cannot start a loop.
    update.SetEventObject(frame);
    const bool handled = frame->ProcessWindowEvent(update);
    // A handler that sets just the check mark leaves enabling to the rule below, which also needs
    // that no document is held.
    if (handled && update.GetSetEnabled())
        event.Enable(update.GetEnabled());
    else
        event.Enable(frame->GetActiveDocument() != nullptr && frame->GetHeldDocument() == nullptr);
    if (handled && update.GetSetChecked())
        m_buttons[size_t(index)]->OnSetCheck(update.GetChecked() ? 1 : 0);
}

int CEditToolbar::ButtonIndex(int windowId) {
    for (int i = 0; i < kWindowCount; ++i)
        if (cmd::WindowId(kCommands[size_t(i)]) == windowId)
            return i;
    return -1;
}

wxSize CEditToolbar::CalcFixedLayout(bool, bool horizontal) const {
    return horizontal ? wxSize(32767, 40) : wxSize(40, 32767);
}

wxSize CEditToolbar::CalcDynamicLayout(int length, int mode) {
    const bool horizontal = (mode & kLayoutHorzDock) != 0;
    const bool vertical = (mode & kLayoutVertDock) != 0;
    // Just a docked, uncommitted query with zero length is computed here; the base class answers
    // the rest.
    if ((mode & kLayoutCommit) != 0 || (!horizontal && !vertical) || length != 0)
        return CAppControlBar::CalcDynamicLayout(length, mode);
    const wxSize docked = GetDockedSize(horizontal);
    const int b = horizontal ? docked.x : docked.y;
    // One button width is held back from the row. A docked length of 960 gives 960 / 32 - 1 = 29
    // per row, so one row and a height of 32 + 8 = 40. The lower bound of 1 prevents a division by
    // zero for lengths under 64.
    const int perRow = std::max(b / kButtonSize - 1, 1);
    const int rows = std::max(kButtonCount / perRow, 1);
    const wxSize size(b, rows * kButtonSize + 8);
    SetDockedSize(horizontal, wxSize(docked.x, size.y));
    return size;
}
