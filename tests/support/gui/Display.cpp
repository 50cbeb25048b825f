/*
 * Runs a throwaway Xvfb server, with openbox on top when asked, and reads window facts from an X
 * display through Xlib. Start makes a temporary folder for the logs, learns the display number
 * through a pipe and, if a window manager is wanted, returns only once it has announced itself;
 * Stop takes all of this down. ClientWindows and WorkArea share no state with that object: each
 * call opens its own connection by display name and reads properties of the root window. A window
 * manager maintains those properties, so without one both come back empty.
 */
#include "tests/support/gui/Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace guitest {

namespace {

// Generous: a loaded machine may take long to start a server.
constexpr auto kStartBound = std::chrono::seconds(120);

// A file that cannot be opened gives an empty string, so an error text built from a missing log
// merely ends early.
std::string ReadFile(const std::filesystem::path& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t size;
        while ((size = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, size);
        std::fclose(file);
    }
    return text;
}

// Reads the display number Xvfb writes to its -displayfd once it accepts connections.
bool ReadDisplayNumber(int fd, Process& server, std::string* number) {
    const auto end = std::chrono::steady_clock::now() + kStartBound;
    std::string text;
    while (std::chrono::steady_clock::now() < end) {
        pollfd poller{fd, POLLIN, 0};
        // The short wait of 50 ms lets the loop look again at the deadline and at whether the
        // server still runs, even when nothing is written.
        if (::poll(&poller, 1, 50) > 0) {
            char buffer[32];
            const ssize_t size = ::read(fd, buffer, sizeof buffer);
            if (size > 0)
                text.append(buffer, size_t(size));
            else if (size == 0 || errno != EINTR)
                break;
            // The number may arrive in pieces, so only the newline shows that it is complete: "9"
            // then "9\n" gives "99", while "9" alone keeps waiting.
            if (const size_t newline = text.find('\n'); newline != std::string::npos) {
                *number = text.substr(0, newline);
                return !number->empty();
            }
        }
        if (!server.Running())
            break;
    }
    return false;
}

// Owns one connection, closed with the object. An empty name means the DISPLAY variable. Get is
// null when no connection could be made, and callers must check that before using the other
// methods, which hand the pointer straight to Xlib.
class XConnection {
public:
    explicit XConnection(const std::string& name) {
        const char* display = name.empty() ? std::getenv("DISPLAY") : name.c_str();
        m_display = display ? XOpenDisplay(display) : nullptr;
    }
    ~XConnection() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* Get() const { return m_display; }
    Atom Intern(const char* name) const { return XInternAtom(m_display, name, False); }

    // The 32-bit items of a property (held as longs by Xlib).
    std::vector<unsigned long> Cardinals(Window window, const char* property, Atom type) const {
        std::vector<unsigned long> values;
        Atom actualType;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // The length of 4096 counts 32-bit units, so at most 4096 items are read. A property that
        // is missing or of another type leaves the result empty.
        if (XGetWindowProperty(m_display, window, Intern(property), 0, 4096, False, type, &actualType,
                               &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
            values.assign(items, items + count);
        }
        if (data)
            XFree(data);
        return values;
    }

    std::string Text(Window window, const char* property, Atom type) const {
        std::string text;
        Atom actualType;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // Here the same length allows 4096 * 4 = 16384 bytes of text.
        if (XGetWindowProperty(m_display, window, Intern(property), 0, 4096, False, type, &actualType,
                               &format, &count, &after, &data) == Success &&
            data && format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        return text;
    }

private:
    Display* m_display = nullptr;
};

// Xlib's default handler ends the process; returning from this one lets the failed call report its
// failure instead.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// A window may go away between the list and the questions about it: its errors are ignored.
class IgnoredErrors {
public:
    explicit IgnoredErrors(Display* display)
        : m_display(display), m_previous(XSetErrorHandler(IgnoreErrors)) {}
    ~IgnoredErrors() {
        // Errors arrive asynchronously, so the round trip brings in those of requests already sent
        // while they are still ignored. The handler belongs to the whole process, hence the
        // restore afterwards.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    Display* m_display;
    int (*m_previous)(Display*, XErrorEvent*);
};

// Tells whether a window manager has announced itself on the root window; a non-zero window id
// there is enough.
bool WindowManagerRunning(const std::string& name) {
    XConnection connection(name);
    if (!connection.Get())
        return false;
    const Window root = DefaultRootWindow(connection.Get());
    const std::vector<unsigned long> check =
        connection.Cardinals(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return !check.empty() && check[0] != 0;
}

} // namespace

bool PrivateDisplay::Start(const DisplayOptions& options, std::string* error) {
    char folderTemplate[] = "/tmp/kalvo-display-XXXXXX";
    if (!::mkdtemp(folderTemplate))
        return *error = std::string("cannot make a folder for the display: ") + std::strerror(errno), false;
    m_folder = folderTemplate;

    int displayPipe[2];
    if (::pipe2(displayPipe, O_CLOEXEC) != 0)
        return *error = std::strerror(errno), false;
    ProcessOptions server;
    server.arguments = {"Xvfb",    "-displayfd", std::to_string(displayPipe[1]),
                        "-screen", "0",          options.screen,
                        "-br",     "-nolisten",  "tcp",
                        "-noreset"};
    // The pipe is close-on-exec, so the descriptor whose number stands in the arguments has to be
    // named here to reach the server.
    server.inheritedDescriptor = displayPipe[1];
    server.logFile = m_folder / "Xvfb.log";
    // The result is kept rather than returned at once so that both pipe ends get closed either
    // way. Our write end goes before the reading starts, since end of file could not be seen while
    // it is open.
    const bool started = m_server.Start(server, error);
    ::close(displayPipe[1]);
    std::string number;
    const bool ready = started && ReadDisplayNumber(displayPipe[0], m_server, &number);
    ::close(displayPipe[0]);
    if (!started)
        return false;
    // The log has to be read before Stop, which deletes the folder it lies in.
    if (!ready) {
        *error = "Xvfb did not start: " + ReadFile(server.logFile);
        Stop();
        return false;
    }
    m_name = ":" + number;

    if (options.windowManager) {
        ProcessOptions manager;
        manager.arguments = {"openbox", "--sm-disable"};
        SetVariable(manager.environment, "DISPLAY", m_name);
        manager.logFile = m_folder / "openbox.log";
        if (!m_windowManager.Start(manager, error)) {
            Stop();
            return false;
        }
        // A started process does not yet manage windows, so wait for its announcement, giving up
        // early if it exits.
        const auto end = std::chrono::steady_clock::now() + kStartBound;
        while (!WindowManagerRunning(m_name)) {
            if (!m_windowManager.Running() || std::chrono::steady_clock::now() >= end) {
                *error = "openbox did not start on " + m_name + ": " + ReadFile(manager.logFile);
                Stop();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

// The window manager goes first, as it is a client of the server, and the folder last, as both log
// into it.
void PrivateDisplay::Stop() {
    m_windowManager.Stop();
    m_server.Stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }
    m_name.clear();
}

std::vector<ClientWindow> ClientWindows(pid_t pid, const std::string& display) {
    std::vector<ClientWindow> windows;
    XConnection connection(display);
    Display* x = connection.Get();
    if (!x)
        return windows;
    // Declared after the connection so that it is destroyed first: its final XSync needs the
    // display still open.
    const IgnoredErrors ignored(x);
    const Window root = DefaultRootWindow(x);
    const Atom utf8 = connection.Intern("UTF8_STRING");
    const Atom maximizedVert = connection.Intern("_NET_WM_STATE_MAXIMIZED_VERT");
    const Atom maximizedHorz = connection.Intern("_NET_WM_STATE_MAXIMIZED_HORZ");
    const Atom hidden = connection.Intern("_NET_WM_STATE_HIDDEN");
    for (unsigned long id : connection.Cardinals(root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        ClientWindow window;
        window.id = id;
        const std::vector<unsigned long> windowPid = connection.Cardinals(id, "_NET_WM_PID", XA_CARDINAL);
        window.pid = windowPid.empty() ? 0 : pid_t(windowPid[0]);
        // A pid of 0 asks for the windows of every process; otherwise windows that state no pid
        // are left out too.
        if (pid != 0 && window.pid != pid)
            continue;
        window.title = connection.Text(id, "_NET_WM_NAME", utf8);
        if (window.title.empty())
            window.title = connection.Text(id, "WM_NAME", XA_STRING);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, id, &attributes))
            continue;
        // The position in the attributes is relative to the parent, which may be the window
        // manager's frame, so the client area's origin is translated to root coordinates.
        int left = 0, top = 0;
        Window child;
        XTranslateCoordinates(x, id, root, 0, 0, &left, &top, &child);
        window.rect = wxRect(left, top, attributes.width, attributes.height);
        window.viewable = attributes.map_state == IsViewable;
        const std::vector<unsigned long> extents =
            connection.Cardinals(id, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        // The order is left, right, top, bottom: 1, 1, 20, 5 means a title side of 20 and a lower
        // border of 5.
        if (extents.size() == 4) {
            window.frameLeft = int(extents[0]);
            window.frameRight = int(extents[1]);
            window.frameTop = int(extents[2]);
            window.frameBottom = int(extents[3]);
        }
        bool vert = false, horz = false;
        for (unsigned long state : connection.Cardinals(id, "_NET_WM_STATE", XA_ATOM)) {
            vert = vert || state == maximizedVert;
            horz = horz || state == maximizedHorz;
            window.hidden = window.hidden || state == hidden;
        }
        // A window maximised in one direction only does not count.
        window.maximized = vert && horz;
        windows.push_back(window);
    }
    return windows;
}

wxRect WorkArea(const std::string& display) {
    XConnection connection(display);
    if (!connection.Get())
        return {};
    const std::vector<unsigned long> area =
        connection.Cardinals(DefaultRootWindow(connection.Get()), "_NET_WORKAREA", XA_CARDINAL);
    // The property holds four numbers per desktop; the first four, those of the first desktop, are
    // used.
    if (area.size() < 4)
        return {};
    return wxRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
}

} // namespace guitest
