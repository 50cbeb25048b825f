#pragma once
// Private X displays: an Xvfb server (black root) with the openbox window manager, one per GUI test
// process, so that tests run in parallel share no screen, focus or input. The test main starts the
// process's own; a test that needs another screen (another depth or size) starts one more here.
// Also what the window manager says about the windows on a display, for programs the tests start.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

#include "tests/support/gui/Process.h"

namespace guitest {

struct DisplayOptions {
    // Xvfb's -screen 0 argument: width x height x depth.
    std::string screen = "1280x1024x24";
    bool windowManager = true;
};

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    ~PrivateDisplay() { Stop(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Starts the server (and the window manager) and waits until they are up.
    bool Start(const DisplayOptions& options, std::string* error);
    void Stop();

    // ":N".
    const std::string& Name() const { return m_name; }

private:
    Process m_server;
    Process m_windowManager;
    std::string m_name;
    std::filesystem::path m_folder;
};

// A client window the window manager lists on a display.
struct ClientWindow {
    unsigned long id = 0;
    pid_t pid = 0;
    std::string title;
    // The client area on the screen, without the frame the window manager draws around it.
    wxRect rect;
    // _NET_FRAME_EXTENTS: the frame's width on each side.
    int frameLeft = 0, frameRight = 0, frameTop = 0, frameBottom = 0;
    bool maximized = false; // both directions
    bool hidden = false;    // iconised
    bool viewable = false;  // mapped
};

// The windows on the display (empty: this process's), of one process when pid is not 0.
std::vector<ClientWindow> ClientWindows(pid_t pid = 0, const std::string& display = {});
// _NET_WORKAREA of the first desktop.
wxRect WorkArea(const std::string& display = {});

} // namespace guitest
