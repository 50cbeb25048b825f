/*
 * Holds the steps that trackball bars share: creating the bar and its buttons, placing the ball,
 * translating step and constraint ids, and forwarding events to the bar's parent. The functions
 * keep no state of their own; bars, buttons and events are passed in. A bar that uses PlaceBall
 * has to handle EVT_FIT_BALL, or a grown ball keeps its extra margin.
 */
#include "editors/TrackballBarSupport.h"

#include "app/AppResources.h"
#include "app/CAppControlBar.h"
#include "app/CommandIds.h"
#include "pages/KTImageButtons.h"

#include <wx/font.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <algorithm>

wxDEFINE_EVENT(EVT_FIT_BALL, wxCommandEvent);

namespace trackballbar {

bool CreateBallBar(CAppControlBar& bar, wxWindow* parent, int& size, int extraWidth, long style, int id) {
    size = std::max(size, 144);
    const wxRect rect(0, 0, size + extraWidth, size + 12);
    bar.SetMinimumSize(rect.width, rect.height);
    // The qualified call runs the base class's Create directly, even if a derived bar overrides
    // it.
    if (!bar.CAppControlBar::Create(parent, rect, style, id))
        return false;
    bar.SetSize(rect.GetSize());
    bar.SetBarStyle(bar.GetBarStyle() | 0x34);
    return true;
}

void PlaceBall(wxWindow* bar, wxWindow* ball, const wxRect& target, int grow) {
    const wxSize now = ball->GetSize();
    // One smaller side is enough. A 144 by 144 ball with a 146 by 146 target and a margin of 10
    // first becomes 156 by 156, then 146 by 146 when the queued event arrives. wxQueueEvent takes
    // ownership of the event.
    if (now.x < target.width || now.y < target.height) {
        ball->SetSize(wxRect(target.GetPosition(), target.GetSize() + wxSize(grow, grow)));
        wxQueueEvent(bar, new wxCommandEvent(EVT_FIT_BALL));
    } else {
        ball->SetSize(target);
    }
}

void ShowStep(KTTransparentButton& button, float degrees) {
    if (wxWindow* window = button.GetWindow()) {
        window->SetLabel(StepText(degrees));
        window->Refresh();
    }
}

float StepOfCommand(int id) {
    for (size_t i = 0; i < kStepCommands.size(); ++i)
        if (kStepCommands[i] == id)
            return kSteps[i];
    // Negative, so it cannot be mistaken for step 0. Command 9163 is at index 4 and gives 22.5.
    return -1.0f;
}

wxString StepText(float degrees) {
    return wxString::Format("%g", double(degrees)) + wxString::FromUTF8("\u00B0");
}

std::unique_ptr<wxMenu> LoadFirstSubmenu(int menuId) {
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(menuId));
    if (bar == nullptr || bar->GetMenuCount() == 0)
        return nullptr;
    // Remove detaches the menu from the bar and hands over its ownership, so it outlives the bar
    // destroyed here.
    return std::unique_ptr<wxMenu>(bar->Remove(0));
}

void CreateButton(KTTransparentButton& button, wxWindow* bar, int id, long kind, const wxPoint& at,
                  const wxSize& size) {
    button.Create(wxString(), kind, wxRect(0, 0, 23, 21), bar, cmd::WindowId(id), unsigned(id), 0xFFFFFFFFu);
    if (wxWindow* window = button.GetWindow()) {
        window->SetSize(wxRect(at, size));
        const wxString text = LoadStringText(unsigned(id));
        // The tooltip is the part after the first line break: "Turn\nAbout y" shows "About y".
        // Text without a break is used whole, and empty text sets no tooltip.
        const int split = text.Find('\n');
        if (split != wxNOT_FOUND)
            window->SetToolTip(text.Mid(size_t(split) + 1));
        else if (!text.empty())
            window->SetToolTip(text);
    }
}

std::unique_ptr<wxFont> StepFont() {
    return std::make_unique<wxFont>(wxFontInfo(wxSize(0, 12)).FaceName("Arial"));
}

void SetupStepButton(KTTransparentButton& button, const wxFont& font) {
    button.SetCentredText(true);
    button.SetTextColour(0xFFFFFF);
    if (wxWindow* window = button.GetWindow()) {
        window->SetFont(font);
        window->SetLabel(StepText(0.0f));
    }
    std::unique_ptr<wxMenu> steps = LoadFirstSubmenu(1007);
    button.SetMenu(steps.get());
}

void PassOn(wxWindow* bar, wxEvent& event) {
    wxWindow* frame = bar != nullptr ? bar->GetParent() : nullptr;
    if (frame == nullptr)
        return;
    // The sender is changed on a clone, so the caller's event stays as it was. The parent handles
    // the clone before this returns, and what it changes there does not come back.
    std::unique_ptr<wxEvent> copy(event.Clone());
    copy->SetEventObject(bar);
    frame->ProcessWindowEvent(*copy);
}

void SendCommandOn(wxWindow* bar, int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    PassOn(bar, command);
}

int ToggledConstraint(int buttonId, int current) {
    // Any id other than y or x counts as mode 4, so callers must filter ids first. Mode 1 is the
    // free state.
    const int mode = buttonId == kAboutY ? 3 : buttonId == kAboutX ? 2 : 4;
    return current == mode ? 1 : mode;
}

void ApplyCheck(wxUpdateUIEvent& event, KTTransparentButton* button, bool checked) {
    event.Check(checked);
    // A menu item can share the command id, so the button is set only when its own window asked.
    if (button != nullptr && button->GetWindow() != nullptr && event.GetEventObject() == button->GetWindow())
        button->OnSetCheck(checked ? 1 : 0);
}

} // namespace trackballbar
