#pragma once
// The shell's own window messages as wx events. Message 1126 (WM_USER + 102) asks a window to stop what
// it is doing with the scene (a playback, a drag, a preview) before the scene changes under it: undo and
// redo send it to every window below the main window, each before its children; the integer and the
// extra long carry the message's two parameters. It never travels up to the parents.

#include <wx/event.h>

inline constexpr int kStopActivityMessage = 1126;

wxDECLARE_EVENT(EVT_STOP_ACTIVITY, wxCommandEvent);

class wxWindow;
// Sends the message with the parameters to every descendant of the window (not to the window itself).
void SendStopActivityToDescendants(wxWindow* window, int wParam = 1, long lParam = 1);
