#pragma once
// The GUI tests' helpers. Each GUI test executable runs with the harness's own main (GuiTestMain.cpp):
// a private display (Display.h), a temporary program folder with the resource library, temporary
// XDG_CONFIG_HOME and HOME, wxWidgets started once with the application CreateApplication() makes,
// and GoogleTest inside. The main does not run the application's OnInit: tests that need the
// started program call it themselves.
//
// Everything here runs on the GUI thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <source_location>
#include <string>

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/mousestate.h>
#include <wx/string.h>

class wxApp;
class wxWindow;

namespace guitest {

// The application object the main starts wxWidgets with. The default is a plain wxApp; a test
// executable may define its own (app_tests makes the program's application).
wxApp* CreateApplication();

// This process's private display (":N").
const std::string& DisplayName();
// The temporary program folder (platform::ProgramFolder() answers it; it holds a copy of the
// resource library), XDG_CONFIG_HOME and HOME of this process, removed when it ends.
const std::filesystem::path& ProgramFolder();
const std::filesystem::path& ConfigFolder();
const std::filesystem::path& HomeFolder();

// Generous: a wait ends as soon as its condition holds; the bound only catches what never happens.
inline constexpr std::chrono::milliseconds kWaitBound{30000};

// Handles the events of the display and wx's pending events and idle handlers until nothing is left.
void PumpUntilIdle();
// Handles events for the given time.
void PumpFor(std::chrono::milliseconds time);
// Handles events until the condition holds; after the bound the test fails with what was awaited,
// at the caller's line. Returns whether the condition holds.
bool WaitFor(const std::function<bool()>& condition, const std::string& what,
             std::chrono::milliseconds bound = kWaitBound,
             std::source_location where = std::source_location::current());
// Waits until the window is shown on the screen and the window manager has mapped its frame.
bool WaitUntilShown(wxWindow* window, std::source_location where = std::source_location::current());

// A command as the menu sends it: wxEVT_MENU with the id, through the frame's event handler chain.
// Returns whether a handler took it.
bool SendCommand(wxWindow* frame, int id);

// The state a menu item of the id would show, asked on the same route.
struct CommandState {
    bool handled = false; // some update handler answered
    bool enabled = true;
    bool checked = false;
    bool hasText = false;
    wxString text;
};
CommandState QueryCommand(wxWindow* frame, int id);

// Simulated input (XTEST), at points in the window's client coordinates. The mouse functions wait
// until the server reports the pointer moved or the button changed, then handle the events that made.
void MoveMouse(wxWindow* window, const wxPoint& point);
void Click(wxWindow* window, const wxPoint& point, int button = wxMOUSE_BTN_LEFT);
void DoubleClick(wxWindow* window, const wxPoint& point, int button = wxMOUSE_BTN_LEFT);
void MouseDown(int button = wxMOUSE_BTN_LEFT);
void MouseUp(int button = wxMOUSE_BTN_LEFT);
// A key pressed and let go, with modifiers (wxMOD_CONTROL ...), to the window that has the focus.
void PressKey(int keyCode, int modifiers = 0);
void KeyDown(int keyCode, int modifiers = 0);
void KeyUp(int keyCode, int modifiers = 0);
void TypeText(const char* text);
// Raises the window's top-level window, gives the window the focus and waits until it has it.
bool FocusWindow(wxWindow* window, std::source_location where = std::source_location::current());

// The window's client area on the screen.
wxRect ClientScreenRect(wxWindow* window);
// The pixels of a screen area as the X server shows them (GL canvases as drawn). The area is
// clipped to the screen.
wxImage ScreenShot(const wxRect& screenRect);
// The window's client area, after pending drawing is done.
wxImage ScreenShot(wxWindow* window);
// Saves under the build's pictures folder (tests/support/PicturePath.h); returns the path.
std::string SavePicture(const wxImage& image, const std::string& name);

// While it lives, what this thread allocates is left out of the leak check of sanitizer builds: for
// library code that leaks on every call, such as the target list of wx's GTK drag source.
class UncheckedAllocations {
public:
    UncheckedAllocations();
    ~UncheckedAllocations();
    UncheckedAllocations(const UncheckedAllocations&) = delete;
    UncheckedAllocations& operator=(const UncheckedAllocations&) = delete;
};

} // namespace guitest
