// One running program per profile: the claim of the profile's socket, the execute commands that other
// starts send (any path carried whole), and the built program started twice and three times: later
// starts hand their command line to the first one and end, and only the first one removes its socket.

#include "app/AppIpc.h"
#include "app/CAppDoc.h"
#include "tests/app/AppSessionSupport.h"
#include "tests/app/SceneFileTestSupport.h"
#include "tests/support/gui/Display.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramRunner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Last: its macros clash with the names above.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Success
#undef True
#undef False

namespace fs = std::filesystem;
using apptest::AppSession;

namespace {

fs::path ProfileOf(const guitest::ProgramRunner& runner) {
    return runner.ConfigFolder() / "Kalvo" / "Kalvo 3D 1.0.conf";
}

// The inode of the file at the path; 0 when there is none.
ino_t InodeOf(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

bool AnyTitleHolds(pid_t pid, const std::string& part) {
    const std::vector<guitest::ClientWindow> windows = guitest::ClientWindows(pid);
    return std::any_of(windows.begin(), windows.end(), [&](const guitest::ClientWindow& window) {
        return window.title.find(part) != std::string::npos;
    });
}

std::vector<guitest::ClientWindow> Viewable(pid_t pid) {
    std::vector<guitest::ClientWindow> windows = guitest::ClientWindows(pid);
    std::erase_if(windows,
                  [](const guitest::ClientWindow& window) { return !window.viewable && !window.hidden; });
    return windows;
}

void Iconify(unsigned long window) {
    Display* display = XOpenDisplay(guitest::DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    XIconifyWindow(display, Window(window), DefaultScreen(display));
    XFlush(display);
    XCloseDisplay(display);
}

std::vector<std::string> Names(const std::vector<appipc::Command>& commands) {
    std::vector<std::string> names;
    for (const appipc::Command& command : commands)
        names.push_back(command.name);
    return names;
}

} // namespace

TEST(ExecuteCommands, OpenCommandsCarryEveryPathWholeAndMalformedTextIsRefused) {
    // Every path comes back as it went, whatever it holds.
    for (const std::string path :
         {"/home/a/plain.q3d", "/home/a/x]y.q3d", "/home/a/[open(\"b\")].q3d", "/home/a/say \"hi\", (ok).q3d",
          "/home/a/\xC3\xA9t\xC3\xA9.q3d", "/a\"\""}) {
        std::vector<appipc::Command> commands;
        ASSERT_TRUE(appipc::ParseCommands(appipc::OpenCommand(path), commands)) << path;
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].name, "open");
        EXPECT_EQ(commands[0].arguments, std::vector<std::string>({path}));
    }
    std::vector<appipc::Command> commands;
    ASSERT_TRUE(appipc::ParseCommands(" [OPEN ( \"/a\" )] [activate()][print(\"/b\", \"/c\")] ", commands));
    EXPECT_EQ(Names(commands), std::vector<std::string>({"open", "activate", "print"}));
    EXPECT_EQ(commands[2].arguments, std::vector<std::string>({"/b", "/c"}));
    ASSERT_TRUE(appipc::ParseCommands(appipc::ActivateCommand(), commands));
    EXPECT_EQ(Names(commands), std::vector<std::string>({"activate"}));

    // Malformed: nothing at all is taken, and what was parsed before stays.
    for (const std::string text :
         {"", "   ", "open(\"/a\")", "[open(\"/a\")", "[open(\"/a)]", "[open(\"/a\"]", "[(\"/a\")]",
          "[open(/a)]", "[open(\"/a\",)]", "[open(\"/a\")] trailing", "[open(\"/a\" \"/b\")]"}) {
        std::vector<appipc::Command> kept = {appipc::Command{"kept", {}}};
        EXPECT_FALSE(appipc::ParseCommands(text, kept)) << text;
        EXPECT_EQ(Names(kept), std::vector<std::string>({"kept"})) << text;
    }
}

TEST(ExecuteCommands, TheRunningProgramOpensAPathWithBracketsQuotesAndAccentsWhole) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    ASSERT_NE(frame->GetDdeServer(), nullptr);
    const fs::path socket = frame->GetDdeServer()->GetSocketPath();

    // The claim is this program's: another claim of the same socket finds it taken.
    appipc::InstanceLock other;
    EXPECT_EQ(other.Acquire(socket), appipc::InstanceLock::Claim::kTaken);
    EXPECT_EQ(other.Acquire(fs::path()), appipc::InstanceLock::Claim::kUnavailable);

    const fs::path folder = session.ProgramFolder().parent_path() / "odd [names]";
    fs::create_directories(folder);
    const fs::path scene = folder / "x]y \"q\", (\xC3\xA9).q3d";
    scenefiletest::WriteSceneFile(scene.string());
    const fs::path relative = "x]y.q3d";
    std::vector<bool> acknowledged;
    ASSERT_TRUE(
        appipc::SendCommands(socket,
                             {appipc::OpenCommand(scene.string()), appipc::OpenCommand(relative.string()),
                              "[open(\"" + scene.string() + "\""},
                             &acknowledged));
    EXPECT_EQ(acknowledged, std::vector<bool>({true, true, true}));
    wxDocManager* manager = session.App().GetDocManager();
    EXPECT_TRUE(guitest::WaitFor([&] { return !manager->GetDocumentsVector().empty(); }, "the scene opened"));
    guitest::PumpFor(std::chrono::milliseconds(300));
    std::vector<std::string> opened;
    for (wxDocument* document : manager->GetDocumentsVector())
        opened.push_back(document->GetFilename().utf8_string());
    // The whole path; neither the relative path nor the unfinished command opened anything.
    EXPECT_EQ(opened, std::vector<std::string>({scene.string()}));
    session.Stop();
    EXPECT_FALSE(fs::exists(socket));
    // The claim went with the program.
    EXPECT_EQ(other.Acquire(socket), appipc::InstanceLock::Claim::kOurs);
}

TEST(SingleInstance, LaterStartsHandTheirCommandLineToTheFirstAndOnlyItRemovesItsSocket) {
    guitest::ProgramRunner runner;
    ASSERT_TRUE(runner.SetupError().empty()) << runner.SetupError();
    const fs::path socket = appipc::SocketPath(ProfileOf(runner));
    ASSERT_FALSE(socket.empty());
    const fs::path scene = runner.HomeFolder() / "hand]over.q3d";
    scenefiletest::WriteSceneFile(scene.string());

    ino_t socketBefore = 0;
    guitest::ProgramRun second, third;
    size_t windowsOfFirst = 0;
    bool deiconified = false;
    guitest::ProgramOptions options;
    options.whileRunning = [&](pid_t pid) {
        // The splash window gone, the frame is its only window.
        ASSERT_TRUE(guitest::WaitFor([&] { return Viewable(pid).size() == 1; }, "the frame alone"));
        windowsOfFirst = Viewable(pid).size();
        socketBefore = InodeOf(socket);
        ASSERT_NE(socketBefore, 0u);

        // A start without a file brings the iconised window back and ends.
        Iconify(Viewable(pid).front().id);
        ASSERT_TRUE(guitest::WaitFor(
            [&] {
                const std::vector<guitest::ClientWindow> windows = Viewable(pid);
                return !windows.empty() && windows.front().hidden;
            },
            "the frame iconised"));
        guitest::ProgramOptions again;
        again.until = [] { return false; };
        again.bound = std::chrono::milliseconds(20000);
        second = runner.Run(again);
        deiconified = guitest::WaitFor(
            [&] {
                const std::vector<guitest::ClientWindow> windows = Viewable(pid);
                return !windows.empty() && !windows.front().hidden && windows.front().viewable;
            },
            "the frame shown again");
        EXPECT_EQ(InodeOf(socket), socketBefore);

        // A later start with a file: the first program opens it, its whole name.
        guitest::ProgramOptions withFile = again;
        withFile.arguments = {scene.string()};
        third = runner.Run(withFile);
        EXPECT_TRUE(guitest::WaitFor([&] { return AnyTitleHolds(pid, "hand]over"); },
                                     "the first program showing the handed scene"));
        EXPECT_EQ(InodeOf(socket), socketBefore);
    };
    const guitest::ProgramRun first = runner.Run(options);
    ASSERT_TRUE(first.started) << first.error;
    EXPECT_TRUE(first.conditionMet);
    for (const guitest::ProgramRun* later : {&second, &third}) {
        EXPECT_TRUE(later->started) << later->error;
        EXPECT_TRUE(later->exited);
        EXPECT_EQ(later->exitStatus, 0);
        EXPECT_FALSE(later->timedOut);
        // It opened no window of its own and never logged a start of its own frame.
        EXPECT_EQ(later->log.find("Creating document template"), std::string::npos);
    }
    EXPECT_TRUE(deiconified);
    EXPECT_EQ(windowsOfFirst, 1u);
    // The first program removed its own socket and its claim, and found nothing removed under it.
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(fs::exists(socket.string() + ".lock"));
    EXPECT_EQ(first.standardError.find("Stale AF_UNIX"), std::string::npos) << first.standardError;
}
