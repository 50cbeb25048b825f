// The built program run as a user starts it: its start-up log, where its window opens, how it ends, and
// how it fails without a display, without its resource library and on a palette display.

#include "tests/support/gui/Display.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramRunner.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/uiaction.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The first test compares the whole log with this text, so the order of the steps, the indentation
// and the CR LF line ends all count. A start-up step that is added, dropped or reworded needs the
// same change here.
const char* const kLog = "Loading version information.\r\n"
                         "Finished loading version information.\r\n"
                         "Parsing command line information.\r\n"
                         "Finished parsing command line information.\r\n"
                         "Loading font list.\r\n"
                         "Finished loading font list.\r\n"
                         "Loading materials and animations.\r\n"
                         "Finished loading materials and animations.\r\n"
                         "Creating document template and main frame window.\r\n"
                         "   Creating main frame window.\r\n"
                         "   Finished creating main frame window.\r\n"
                         "   Creating standard toolbars.\r\n"
                         "   Finished creating standard toolbars.\r\n"
                         "      Setting standard toolbar locations.\r\n"
                         "Finished creating document template and main frame window.\r\n"
                         "Processing command line.\r\n"
                         "Finished processing command line.\r\n"
                         "Displaying main frame window.\r\n"
                         "Finished displaying main frame window.\r\n";

// The path lies below the runner's own configuration folder. The first test looks here for the
// file the program leaves behind, and the second writes one here before the program starts.
fs::path ProfileOf(const guitest::ProgramRunner& runner) {
    return runner.ConfigFolder() / "Kalvo" / "Kalvo 3D 1.0.conf";
}

// The program's main window as the window manager lists it, once it is mapped.
bool FindMainWindow(pid_t pid, guitest::ClientWindow& found) {
    // The search stops at the first match and writes found only then, so after a false result the
    // caller still holds the values of an earlier call. rfind with position 0 tests only the start
    // of the title.
    for (const guitest::ClientWindow& window : guitest::ClientWindows(pid)) {
        // "Kalvo 3D", followed by the name of the document the start opened.
        if ((window.title == "Kalvo 3D" || window.title.rfind("Kalvo 3D - ", 0) == 0) && window.viewable) {
            found = window;
            return true;
        }
    }
    return false;
}

// Only pure black counts; a dark grey pixel is taken as painted. The placement test uses this to
// tell the window from the black root around it.
bool IsBlack(const wxImage& image, int x, int y) {
    return image.GetRed(x, y) == 0 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 0;
}

} // namespace

TEST(ProgramEndToEnd, FirstStartLogsItsStepsOpensMaximisedAndEndsOnSigterm) {
    guitest::ProgramRunner runner;
    ASSERT_EQ(runner.SetupError(), "");
    guitest::ClientWindow window;
    wxRect workArea;
    guitest::ProgramOptions options;
    options.until = [&] { return runner.LogComplete(); };
    options.whileRunning = [&](pid_t pid) {
        // Each poll lists the windows again, so maximized is the state of that moment and not of
        // the first sighting. If the wait fails, window keeps what was last found and the checks
        // after the run report it.
        guitest::WaitFor([&] { return FindMainWindow(pid, window) && window.maximized; },
                         "a maximised main window");
        // The area is read while the program runs and kept in a variable outside the callback,
        // because the comparison is made after Run has returned.
        workArea = guitest::WorkArea();
    };
    const guitest::ProgramRun run = runner.Run(options);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.conditionMet) << run.standardError;
    EXPECT_EQ(run.log, kLog);
    EXPECT_TRUE(window.maximized);
    // The listed rectangle leaves out the frame, so the frame's widths are added on all four
    // sides. A client area at x 4, 792 wide, with 4 pixels of frame left and right gives an outer
    // rectangle at x 0, 800 wide.
    const wxRect outer(window.rect.x - window.frameLeft, window.rect.y - window.frameTop,
                       window.rect.width + window.frameLeft + window.frameRight,
                       window.rect.height + window.frameTop + window.frameBottom);
    EXPECT_EQ(outer, workArea);
    EXPECT_TRUE(run.exited);
    // A process killed by an unhandled signal has no exit status of its own, so exited together
    // with status 0 shows that the program ended itself in an orderly way.
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // The test wrote no profile, so a file found here was made by this run.
    EXPECT_TRUE(fs::exists(ProfileOf(runner)));
}

TEST(ProgramEndToEnd, AStoredPlacementOpensTheWindowThereAndAMissingValueMaximises) {
    // Both passes store the same rectangle and differ only in the sixth value, so a different
    // outcome must come from that value. Each pass has its own runner.
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "all six values" : "the show command missing");
        guitest::ProgramRunner runner;
        ASSERT_EQ(runner.SetupError(), "");
        fs::create_directories(ProfileOf(runner).parent_path());
        {
            // wxFileConfig writes its changes to the file when it is destroyed. The inner block
            // ends its life before the program starts and reads the profile.
            wxFileConfig profile(wxString(), wxString(), ProfileOf(runner).string(), wxString(),
                                 wxCONFIG_USE_LOCAL_FILE);
            profile.Write("/Window Placement/Left", 100L);
            profile.Write("/Window Placement/Top", 80L);
            // Right and Bottom are edges and not sizes: the window is 740 - 100 = 640 wide and 560
            // - 80 = 480 high.
            profile.Write("/Window Placement/Right", 740L);
            profile.Write("/Window Placement/Bottom", 560L);
            profile.Write("/Window Placement/Flags", 0L);
            if (whole)
                profile.Write("/Window Placement/Show Command", 1L);
        }
        guitest::ClientWindow window;
        wxImage shot;
        guitest::ProgramOptions options;
        // The window is mapped first and placed or maximised after: wait for the state the profile
        // asks for (and, when placed, for its frame's edges to be painted), so a slow start can't
        // catch it half way; the checks below then say what differs if it never gets there.
        const auto placed = [&] {
            const int left = window.rect.x - window.frameLeft, top = window.rect.y - window.frameTop;
            // The frame's outer edges may differ from the stored ones by one pixel. GetRight is
            // the last column inside, x + width - 1, so 1 is added to get the edge: x 104, width
            // 632 and a right frame of 4 give 735 + 4 + 1 = 740.
            return !window.maximized && std::abs(left - 100) <= 1 && std::abs(top - 80) <= 1 &&
                   std::abs(window.rect.GetRight() + window.frameRight + 1 - 740) <= 1 &&
                   std::abs(window.rect.GetBottom() + window.frameBottom + 1 - 560) <= 1;
        };
        // Looks at one pixel near the middle of each side, 2 pixels inside the client area, in a
        // new screen shot for each poll. It uses the rectangle of the last FindMainWindow call, so
        // placed has to hold first.
        const auto painted = [&] {
            shot = guitest::ScreenShot(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
            const int midX = window.rect.x + window.rect.width / 2, midY = window.rect.y + window.rect.height / 2;
            return !IsBlack(shot, window.rect.x + 2, midY) && !IsBlack(shot, window.rect.GetRight() - 2, midY) &&
                   !IsBlack(shot, midX, window.rect.y + 2) && !IsBlack(shot, midX, window.rect.GetBottom() - 2);
        };
        options.whileRunning = [&](pid_t pid) {
            if (!whole) {
                guitest::WaitFor([&] { return FindMainWindow(pid, window) && window.maximized; },
                                 "a maximised main window");
                // This pass needs no picture. shot stays empty, and the checks after the run leave
                // the loop pass before they would use it.
                return;
            }
            guitest::WaitFor([&] { return FindMainWindow(pid, window) && placed(); },
                             "the main window at its stored place");
            guitest::WaitFor(painted, "the main window painted");
            // Nothing moves it after that.
            guitest::PumpFor(std::chrono::milliseconds(300));
            // The window is listed again after the pause so that a late move shows in the checks,
            // and the picture is taken right after so that both describe the same state.
            FindMainWindow(pid, window);
            shot = guitest::ScreenShot(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
        };
        const guitest::ProgramRun run = runner.Run(options);
        ASSERT_TRUE(run.conditionMet) << run.standardError;
        EXPECT_EQ(run.exitStatus, 0);
        if (!whole) {
            EXPECT_TRUE(window.maximized);
            continue;
        }
        // Saved before the checks, so the picture is there to look at when one of them fails.
        guitest::SavePicture(shot, "app_placement.png");
        EXPECT_FALSE(window.maximized);
        const int left = window.rect.x - window.frameLeft, top = window.rect.y - window.frameTop;
        // As in placed, right and bottom are the first column and row beyond the frame, which
        // makes them comparable with the stored edges.
        const int right = window.rect.GetRight() + window.frameRight + 1;
        const int bottom = window.rect.GetBottom() + window.frameBottom + 1;
        EXPECT_NEAR(left, 100, 1);
        EXPECT_NEAR(top, 80, 1);
        EXPECT_NEAR(right, 740, 1);
        EXPECT_NEAR(bottom, 560, 1);
        // Just inside the window its pixels, just beyond its frame the black root.
        const int midX = (left + right) / 2, midY = (top + bottom) / 2;
        EXPECT_FALSE(IsBlack(shot, window.rect.x + 2, midY));
        EXPECT_FALSE(IsBlack(shot, window.rect.GetRight() - 2, midY));
        EXPECT_FALSE(IsBlack(shot, midX, window.rect.y + 2));
        EXPECT_FALSE(IsBlack(shot, midX, window.rect.GetBottom() - 2));
        // The probes keep one pixel of distance from the frame. With edges at 100 and 740 the
        // frame covers columns 100 to 739, and the columns read are 98 and 741.
        EXPECT_TRUE(IsBlack(shot, left - 2, midY));
        EXPECT_TRUE(IsBlack(shot, right + 1, midY));
        EXPECT_TRUE(IsBlack(shot, midX, top - 2));
        EXPECT_TRUE(IsBlack(shot, midX, bottom + 1));
    }
}

TEST(ProgramEndToEnd, WithoutADisplayItSaysSoAndEndsWithStatusTwo) {
    guitest::ProgramRunner runner;
    ASSERT_EQ(runner.SetupError(), "");
    guitest::ProgramOptions options;
    options.display = "";
    const guitest::ProgramRun run = runner.Run(options);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.standardError.find("display"), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find("xvfb-run"), std::string::npos);
    // One line end means that the message is a single line and that no toolkit warning was printed
    // beside it.
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
    EXPECT_FALSE(run.logExists); // no start-up step ran
}

TEST(ProgramEndToEnd, WithoutItsResourceLibraryItShowsItsBoxAndEndsWithoutALog) {
    guitest::ProgramRunner runner(false);
    ASSERT_EQ(runner.SetupError(), "");
    guitest::ProgramOptions options;
    // The first box is up: the runner then ends the program with SIGTERM, which closes the box.
    options.until = [&] {
        // The condition is not given the program's process id, so the windows of all processes are
        // listed and the test's own are skipped by theirs.
        for (const guitest::ClientWindow& window : guitest::ClientWindows())
            if (window.pid != ::getpid() && window.viewable && window.title == "GetLastError")
                return true;
        return false;
    };
    const guitest::ProgramRun run = runner.Run(options);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.conditionMet) << run.standardError;
    EXPECT_TRUE(run.exited) << run.standardError;
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.standardError.find("Failed to load resources!"), std::string::npos) << run.standardError;
    EXPECT_FALSE(run.logExists);
}

TEST(ProgramEndToEnd, OnAPaletteDisplayItRefusesToStartWithoutASplash) {
    // A display of its own with 8 bits per pixel, which allows 256 colours, beside the one the
    // other tests use. It is declared before the runner and so outlives it.
    guitest::PrivateDisplay display;
    std::string error;
    guitest::DisplayOptions displayOptions;
    displayOptions.screen = "1024x768x8";
    ASSERT_TRUE(display.Start(displayOptions, &error)) << error;
    guitest::ProgramRunner runner;
    ASSERT_EQ(runner.SetupError(), "");
    guitest::ProgramOptions options;
    options.display = display.Name();
    // Adds up over all polls, so one splash seen twice would count as 2; only the difference from
    // 0 matters.
    int splashes = 0;
    // The box of the refusal is up (the splash would be a window without a title).
    options.until = [&] {
        bool box = false;
        // The loop goes through the whole list even when the box is found, so a splash listed
        // after the box is still counted.
        for (const guitest::ClientWindow& window : guitest::ClientWindows(0, display.Name())) {
            if (window.title.empty() && window.viewable)
                ++splashes;
            box = box || (window.title == "Kalvo 3D" && window.viewable);
        }
        return box;
    };
    const guitest::ProgramRun run = runner.Run(options);
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.conditionMet) << run.standardError;
    EXPECT_TRUE(run.exited);
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(splashes, 0);
    EXPECT_NE(run.standardError.find("more than 256 colours"), std::string::npos) << run.standardError;
    // Unlike the two failures above, this one comes after the log was begun. In a full log the
    // version lines stand before the command line step, and that step must not have been reached.
    ASSERT_TRUE(run.logExists);
    EXPECT_EQ(run.log.find("Parsing command line information."), std::string::npos) << run.log;
}
