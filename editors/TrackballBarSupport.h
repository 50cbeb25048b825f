#pragma once
// What the trackball and lighting tool bars share: the angle-step menu's commands, the step text, the
// menus of the resource library, the passing on of notifications and commands to the main frame, and
// the private message that sets a ball to its place after a resize.

#include <array>
#include <memory>

#include <wx/event.h>
#include <wx/string.h>

class CAppControlBar;
class KTTransparentButton;
class wxMenu;
class wxWindow;

// WM_USER+27: the bar sets its ball to the target of its client area at that moment.
inline constexpr int kFitBallMessage = 1024 + 27;
wxDECLARE_EVENT(EVT_FIT_BALL, wxCommandEvent);

namespace trackballbar {

// The step menu's commands and their angles in degrees.
inline constexpr std::array<int, 9> kStepCommands = {9159, 9160, 9161, 9162, 9163, 9164, 9165, 9166, 9167};
inline constexpr std::array<float, 9> kSteps = {0.0f, 5.0f, 10.0f, 15.0f, 22.5f, 30.0f, 45.0f, 60.0f, 90.0f};
inline constexpr int kAboutY = 9174;
inline constexpr int kAboutX = 9175;
inline constexpr int kAboutZ = 9176;
inline constexpr int kStepButton = 9189;

// The first step of a bar's creation: the size raised to 144, the bar made with the rectangle (0, 0,
// size + extra width, size + 12), which is also its minimum, and the toolkit style 0x34 added.
bool CreateBallBar(CAppControlBar& bar, wxWindow* parent, int& size, int extraWidth, long style, int id);
// The ball set to its target: when it is smaller, first grown by the margin both ways, and the target
// once the resize is over (EVT_FIT_BALL posted to the bar).
void PlaceBall(wxWindow* bar, wxWindow* ball, const wxRect& target, int grow);
// The step's text on the step button.
void ShowStep(KTTransparentButton& button, float degrees);
// The button of a command among the bar's; null when none.
template <size_t N>
KTTransparentButton* FindButton(const std::array<int, N>& ids,
                                const std::array<std::unique_ptr<KTTransparentButton>, N>& buttons, int id) {
    for (size_t i = 0; i < N; ++i)
        if (ids[i] == id)
            return buttons[i].get();
    return nullptr;
}
// The angle of a step command; -1 for other ids.
float StepOfCommand(int id);
// "%g°".
wxString StepText(float degrees);
// A copy of the first submenu of menu resource id; null when missing.
std::unique_ptr<wxMenu> LoadFirstSubmenu(int menuId);
// A button of the bar: kind 9 (radio style) or 0, a 23 by 21 rectangle, the image of its id, then
// placed at the position with the size.
void CreateButton(KTTransparentButton& button, wxWindow* bar, int id, long kind, const wxPoint& at,
                  const wxSize& size);
// The step button: centred white text in the font, the step menu, the text of step 0.
void SetupStepButton(KTTransparentButton& button, const class wxFont& font);
// The font of the step buttons: "Arial", 12 pixels high.
std::unique_ptr<wxFont> StepFont();
// The notification (or command as a menu command) sent on to the bar's parent, the main frame, whose
// route reaches the active view and its document.
void PassOn(wxWindow* bar, wxEvent& event);
void SendCommandOn(wxWindow* bar, int id);
// The constraint mode a constraint button sets: its own mode, or back to free when it is on.
int ToggledConstraint(int buttonId, int current);
// Applies an update's check to the button when the update is the button's own.
void ApplyCheck(wxUpdateUIEvent& event, KTTransparentButton* button, bool checked);

} // namespace trackballbar
