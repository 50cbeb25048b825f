// The built program driven through its window with the keyboard, as a user does: started with a scene
// file, its Help menu opened, Save As asked and cancelled, a damaged file opened, Help Topics. What it
// shows is read from its windows; what it prints on stderr holds no wx assertion and no critical
// warning (GTK's own allocation warning of the first layout aside).

#include "tests/app/SceneFileTestSupport.h"
#include "tests/support/gui/Display.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramRunner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool FindWindow(pid_t pid, const std::string& title, guitest::ClientWindow* found = nullptr) {
    for (const guitest::ClientWindow& window : guitest::ClientWindows(pid))
        if (window.viewable && window.title == title) {
            if (found != nullptr)
                *found = window;
            return true;
        }
    return false;
}

// The lines of stderr that report an assertion or a critical warning, less the one GTK prints for
// its own first layout.
std::vector<std::string> Complaints(const std::string& standardError) {
    std::vector<std::string> lines;
    std::istringstream in(standardError);
    for (std::string line; std::getline(in, line);) {
        const bool complaint = line.find("assert") != std::string::npos ||
                               line.find("CRITICAL") != std::string::npos ||
                               line.find("WARNING") != std::string::npos;
        if (complaint && line.find("gtk_distribute_natural_allocation") == std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

TEST(ProgramMenus, StartSaveAsADamagedFileAndHelpPrintNoAssertion) {
    guitest::ProgramRunner runner;
    ASSERT_EQ(runner.SetupError(), "");
    const std::string scene = (runner.HomeFolder() / "scene.q3d").string();
    scenefiletest::WriteSceneFile(scene);
    const std::string damaged = (runner.HomeFolder() / "damaged.q3d").string();
    std::ofstream(damaged) << "this is no scene at all, just some bytes of text";
    const std::string mainTitle = "Kalvo 3D - scene.q3d";
    // A document folder remembered from an earlier run: the prompts start there.
    const fs::path profile = runner.ConfigFolder() / "Kalvo" / "Kalvo 3D 1.0.conf";
    fs::create_directories(profile.parent_path());
    std::ofstream(profile) << "[Folders]\nDocument Folder=" << runner.HomeFolder().string() << "\n";

    guitest::ProgramOptions options;
    options.arguments = {scene};
    options.whileRunning = [&](pid_t pid) {
        ASSERT_TRUE(guitest::WaitFor([&] { return FindWindow(pid, mainTitle); }, "the main window"));
        guitest::PumpFor(300ms);
        // The Help menu opened and closed: its items are updated.
        guitest::PressKey('H', wxMOD_ALT);
        guitest::PumpFor(500ms);
        guitest::PressKey(WXK_ESCAPE);
        guitest::PumpFor(300ms);
        // Ctrl+O, the damaged file's path typed into the prompt, and the box of the failure.
        guitest::PressKey('O', wxMOD_CONTROL);
        EXPECT_TRUE(guitest::WaitFor([&] { return FindWindow(pid, "Open"); }, "the Open prompt"));
        guitest::PumpFor(300ms);
        guitest::TypeText(damaged.c_str());
        guitest::PumpFor(300ms);
        guitest::PressKey(WXK_RETURN);
        EXPECT_TRUE(guitest::WaitFor([&] { return FindWindow(pid, "Kalvo 3D"); }, "the failure's box"));
        guitest::PumpFor(300ms);
        guitest::PressKey(WXK_RETURN);
        EXPECT_TRUE(guitest::WaitFor([&] { return !FindWindow(pid, "Kalvo 3D"); }, "the box to close"));
        // File > Save As for the document that has a path, cancelled.
        guitest::PressKey('F', wxMOD_ALT);
        guitest::PumpFor(300ms);
        guitest::PressKey('A');
        EXPECT_TRUE(guitest::WaitFor([&] { return FindWindow(pid, "Save As"); }, "the Save As prompt"));
        guitest::PumpFor(300ms);
        guitest::PressKey(WXK_ESCAPE);
        EXPECT_TRUE(guitest::WaitFor([&] { return !FindWindow(pid, "Save As"); }, "the prompt to close"));
        // F1: the help page in the web assistant pane, without a box.
        ASSERT_TRUE(guitest::WaitFor([&] { return FindWindow(pid, mainTitle); }, "the main window again"));
        guitest::PressKey(WXK_F1);
        guitest::PumpFor(2000ms);
        guitest::SavePicture(guitest::ScreenShot(wxRect(wxPoint(0, 0), wxGetDisplaySize())), "program_help.png");
        EXPECT_FALSE(FindWindow(pid, "Kalvo 3D"));
        EXPECT_TRUE(FindWindow(pid, mainTitle));
    };
    const guitest::ProgramRun run = runner.Run(options);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.conditionMet) << run.standardError;
    EXPECT_EQ(Complaints(run.standardError), std::vector<std::string>()) << run.standardError;
}

} // namespace
