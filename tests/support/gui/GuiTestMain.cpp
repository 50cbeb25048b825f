// The main of every GUI test executable: a private display with a window manager, temporary
// configuration and home folders, wxWidgets started once with the test executable's application,
// GoogleTest inside, and everything taken down again at the end.

#include "platform/ProgramFolder.h"
#include "tests/support/gui/Display.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/toplevel.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace guitest {

namespace {
std::string g_displayName;
std::filesystem::path g_programFolder;
std::filesystem::path g_configFolder;
std::filesystem::path g_homeFolder;
} // namespace

const std::string& DisplayName() {
    return g_displayName;
}

const std::filesystem::path& ProgramFolder() {
    return g_programFolder;
}

const std::filesystem::path& ConfigFolder() {
    return g_configFolder;
}

const std::filesystem::path& HomeFolder() {
    return g_homeFolder;
}

// A test executable that needs its own application defines this function again.
__attribute__((weak)) wxApp* CreateApplication() {
    return new wxApp;
}

} // namespace guitest

#ifdef KALVO_GUI_LSAN_SUPPRESSIONS
// Lifetime allocations of the libraries under the GUI (fontconfig, GTK, GLib, Mesa) that they never
// free: the leak check reports only ours.
extern "C" const char* __lsan_default_suppressions() {
    return
#include "LsanSuppressions.inc"
        ;
}
#endif

namespace {

int Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "GUI tests: %s: %s\n", what, detail.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The test list (ctest's discovery) needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    char rootTemplate[] = "/tmp/kalvo-gui-XXXXXX";
    if (!::mkdtemp(rootTemplate))
        return Fail("cannot make a temporary folder", std::strerror(errno));
    const std::filesystem::path root = rootTemplate;
    guitest::g_programFolder = root / "program";
    guitest::g_configFolder = root / "config";
    guitest::g_homeFolder = root / "home";
    const std::filesystem::path runtime = root / "runtime";
    std::error_code error;
    for (const auto& folder :
         {guitest::g_programFolder, guitest::g_configFolder, guitest::g_homeFolder, runtime})
        std::filesystem::create_directories(folder, error);
    // The application runs from a program folder of its own: what it writes there (the start-up
    // log) meets no other test process.
    const std::filesystem::path library =
        std::filesystem::path(KALVO_BINARY_DIR) / "bin" / "libKalvo3DRes.so";
    if (std::filesystem::exists(library))
        std::filesystem::copy_file(library, guitest::g_programFolder / library.filename(), error);
    platform::SetProgramFolder(guitest::g_programFolder);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", guitest::g_configFolder.c_str(), 1);
    ::setenv("HOME", guitest::g_homeFolder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // X11 only, without the accessibility bus or a settings daemon.
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);

    int status = 1;
    {
        guitest::PrivateDisplay display;
        std::string displayError;
        if (!display.Start(guitest::DisplayOptions{}, &displayError)) {
            status = Fail("cannot start the private display", displayError);
        } else {
            guitest::g_displayName = display.Name();
            ::setenv("DISPLAY", display.Name().c_str(), 1);
            wxApp::SetInstance(guitest::CreateApplication());
            int wxArgc = argc;
            if (!wxEntryStart(wxArgc, argv)) {
                status = Fail("cannot start wxWidgets on", display.Name());
            } else {
                wxEventLoopBase* loop = wxTheApp->GetTraits()->CreateEventLoop();
                wxEventLoopBase::SetActive(loop);
                guitest::InstallScriptHandlers();

                status = RUN_ALL_TESTS();

                for (wxWindow* window : wxTopLevelWindows)
                    window->Destroy();
                guitest::PumpUntilIdle();
                guitest::RemoveScriptHandlers();
                wxEventLoopBase::SetActive(nullptr);
                delete loop;
                wxEntryCleanup();
            }
            // GLUT, when the drawing started it, lets go of its connection while the display still runs:
            // at exit the connection would meet a stopped server and end the process with a failure.
            if (glutGet(GLUT_INIT_STATE) == 1)
                glutExit();
        }
    }
    std::filesystem::remove_all(root, error);
    return status;
}
