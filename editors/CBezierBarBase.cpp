/*
 * Common base for tool bars whose buttons come from a table of entries, each giving a command, an
 * image, a position and a radio flag. m_entries and m_buttons run in parallel, so one index serves
 * both. CreateBar makes the windows, and PlaceItems positions them once m_ready is set. Clicks are
 * sent to the main window as menu commands, and button states are obtained by putting the same
 * command's update event to the frame.
 */
#include "editors/CBezierBarBase.h"

#include "app/AppResources.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "pages/KTImageButtons.h"

#include <wx/app.h>
#include <wx/menu.h>

#include <algorithm>

namespace {

constexpr long kPushKind = 0;
constexpr long kRadioKind = 9;

} // namespace

// The objects are made here without windows; CreateBar gives them theirs, so GetButton has a
// command's object to ask from the start.
CBezierBarBase::CBezierBarBase(const std::vector<ButtonEntry>& buttons) : m_entries(buttons) {
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_buttons.push_back(std::make_unique<KTTransparentButton>());
}

CBezierBarBase::~CBezierBarBase() = default;

bool CBezierBarBase::CreateBar(wxWindow* parent, long style, long extendedStyle, int id) {
    if (!CreateToolBar(parent, wxRect(0, 0, 164, 36), style, extendedStyle, id))
        return false;
    SetSize(164, 36);
    Bind(wxEVT_SIZE, &CBezierBarBase::OnSize, this);
    Bind(wxEVT_UPDATE_UI, &CBezierBarBase::OnUpdateButton, this);
    Bind(wxEVT_BUTTON, &CBezierBarBase::OnButton, this);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const ButtonEntry& entry = m_entries[i];
        // Every button starts at the origin; PlaceItems later moves it to its entry's x. Its id is
        // the command's window id, which lets OnButton reuse it unchanged.
        m_buttons[i]->Create(wxString(), entry.radio ? kRadioKind : kPushKind, wxRect(0, 0, 31, 31), this,
                             cmd::WindowId(entry.command), entry.image, 0xFFFFFFFFu);
        if (wxWindow* button = m_buttons[i]->GetWindow()) {
            const wxString text = LoadStringText(unsigned(entry.command));
            // The tool tip is the part after the line break: "Adds a point\nAdd" gives "Add".
            // Without a break the whole text is used, and an empty text sets no tip.
            const int split = text.Find('\n');
            if (split != wxNOT_FOUND)
                button->SetToolTip(text.Mid(size_t(split) + 1));
            else if (!text.empty())
                button->SetToolTip(text);
        }
    }
    SetMinimumSize(36, 36);
    return true;
}

void CBezierBarBase::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (m_ready)
        PlaceItems();
}

void CBezierBarBase::PlaceItems() {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (wxWindow* button = m_buttons[i]->GetWindow())
            button->SetSize(m_entries[i].x, kButtonY, kButtonSize, kButtonSize);
}

// Null when no entry has the command.
wxWindow* CBezierBarBase::GetButton(int commandId) const {
    KTTransparentButton* object = GetButtonObject(commandId);
    return object != nullptr ? object->GetWindow() : nullptr;
}

KTTransparentButton* CBezierBarBase::GetButtonObject(int commandId) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].command == commandId)
            return m_buttons[i].get();
    return nullptr;
}

int CBezierBarBase::IndexOfWindowId(int windowId) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (cmd::WindowId(m_entries[i].command) == windowId)
            return int(i);
    return -1;
}

void CBezierBarBase::OnButton(wxCommandEvent& event) {
    // A button's click is its command on the frame's route, which hands it to the active editor.
    wxWindow* mainWindow = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    wxWindow* target = mainWindow != nullptr ? mainWindow : wxGetTopLevelParent(this);
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(this);
    target->ProcessWindowEvent(command);
}

void CBezierBarBase::OnUpdateButton(wxUpdateUIEvent& event) {
    const int index = IndexOfWindowId(event.GetId());
    // The id alone is not enough, since other sources can raise an update event for the same
    // command. Only events from the bar's own button are answered.
    if (index < 0 || event.GetEventObject() != m_buttons[size_t(index)]->GetWindow()) {
        event.Skip();
        return;
    }
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    if (frame == nullptr) {
        event.Skip();
        return;
    }
    wxUpdateUIEvent update(event.GetId());
    update.SetEventObject(frame);
    const bool handled = frame->ProcessWindowEvent(update);
    if (handled && update.GetSetEnabled())
        event.Enable(update.GetEnabled());
    else
        event.Enable(frame->GetActiveDocument() != nullptr);
    // Set on every update: an unhandled command, or one whose handler gave no check state, leaves
    // the button unchecked.
    m_buttons[size_t(index)]->OnSetCheck(handled && update.GetSetChecked() && update.GetChecked() ? 1 : 0);
}

// The bar is 40 thick and practically unlimited along its docked side.
wxSize CBezierBarBase::CalcFixedLayout(bool, bool horizontal) const {
    return horizontal ? wxSize(0x7FFF, 40) : wxSize(40, 0x7FFF);
}

wxSize CBezierBarBase::CalcDynamicLayout(int length, int mode) {
    const bool horizontal = (mode & kLayoutHorzDock) != 0;
    const bool vertical = (mode & kLayoutVertDock) != 0;
    // Only a docked query with no length and no commit is worked out here; the base class answers
    // the rest.
    if ((mode & kLayoutCommit) != 0 || (!horizontal && !vertical) || length != 0)
        return CAppControlBar::CalcDynamicLayout(length, mode);
    const wxSize docked = GetDockedSize(horizontal);
    const int b = horizontal ? docked.x : docked.y;
    // At least one column, which also keeps the division below from dividing by zero when the bar
    // is very narrow.
    const int columns = std::max(b / kButtonSize - 1, 1);
    const int rows = std::max(int(m_entries.size()) / columns, 1);
    const wxSize size(b, rows * kButtonSize + 8);
    SetDockedSize(horizontal, wxSize(docked.x, size.y));
    return size;
}
