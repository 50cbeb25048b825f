// The program Kalvo3D. Without a display it says so and ends before any start-up step.

#include "app/CKalvo3DApp.h"

#include <X11/Xlib.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Opens a real connection and closes it at once, as a set DISPLAY doesn't prove that a server
// answers.
bool CanOpenX11(const char* name) {
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

bool CanReachWayland(const char* name) {
    std::string path = name;
    if (path.empty())
        return false;
    // A relative name is looked up in the runtime directory: wayland-0 with /run/user/1000 becomes
    // /run/user/1000/wayland-0. An absolute path is used as it stands.
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] == '\0')
            return false;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    // Equal length is refused as well, because the copy below includes the terminating zero and
    // needs one byte more than the path's size.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only the connection is tried; no Wayland message is exchanged.
    const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return reached;
}

} // namespace

int main(int argc, char** argv) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX11 = x11 != nullptr && x11[0] != '\0';
    const bool hasWayland = wayland != nullptr && wayland[0] != '\0';
    // One reachable display is enough. X11 is tried first, and the Wayland socket is touched only
    // if that fails.
    if ((!hasX11 || !CanOpenX11(x11)) && (!hasWayland || !CanReachWayland(wayland))) {
        if (!hasX11 && !hasWayland)
            std::fprintf(stderr, "Kalvo3D: no display (DISPLAY and WAYLAND_DISPLAY are not set); run it on a "
                                 "graphical desktop, or under a virtual one: xvfb-run Kalvo3D\n");
        else
            std::fprintf(stderr,
                         "Kalvo3D: the display %s cannot be opened; run it on a graphical desktop, or "
                         "under a virtual one: xvfb-run Kalvo3D\n",
                         hasX11 ? x11 : wayland);
        return 2;
    }
    return wxEntry(argc, argv);
}
