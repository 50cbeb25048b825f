// The main window's services: the stored window placement, the user-interface lock, the key states
// handed to the active document, the gallery manager and the commands other starts send over the
// program's socket.

#include "app/AppIpc.h"
#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CAppControlBar.h"
#include "app/CAppWebAssistantView.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CModeTabs.h"
#include "foundation/UndoManager.h"
#include "tests/app/AppSessionSupport.h"
#include "tests/app/SceneFileTestSupport.h"
#include "tests/support/gui/Display.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramRunner.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/aui/auibook.h>
#include <wx/bookctrl.h>
#include <wx/dialog.h>
#include <wx/docview.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/propdlg.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using apptest::AppSession;

// A document that records the key states it is handed.
class KeyDocument : public CAppDoc {
public:
    // Returning true reports the key as handled. The second argument is not recorded.
    bool OnKeyPressed(int key, long) override {
        keys.push_back({true, key});
        return true;
    }
    bool OnKeyReleased(int key, long) override {
        keys.push_back({false, key});
        return true;
    }
    // Presses and releases share one list in order of arrival: true for a press, false for a
    // release, then the key code.
    std::vector<std::pair<bool, int>> keys;
};

// Documents of a test template: each records the file it opened.
std::vector<wxString> g_opened;
// The template creates these documents itself through the class information, so a test holds no
// pointer to them; the file names go to a global list, which is cleared before use.
class OpenedDocument : public wxDocument {
    wxDECLARE_DYNAMIC_CLASS(OpenedDocument);

public:
    bool OnOpenDocument(const wxString& file) override {
        // The file is accepted without being read, so these tests are about which files are handed
        // over and not about their content.
        g_opened.push_back(file);
        return true;
    }
};
wxIMPLEMENT_DYNAMIC_CLASS(OpenedDocument, wxDocument);
class OpenedView : public wxView {
    wxDECLARE_DYNAMIC_CLASS(OpenedView);

public:
    // OnDraw is pure virtual in wxView, so even a view that shows nothing has to define it.
    void OnDraw(wxDC*) override {}
};
wxIMPLEMENT_DYNAMIC_CLASS(OpenedView, wxView);

// Opens the profile anew on each call, so the value comes from the file and not from the program's
// memory. A missing entry gives -1.
long ProfileValue(const fs::path& profile, const char* name) {
    wxFileConfig config(wxString(), wxString(), profile.string(), wxString(), wxCONFIG_USE_LOCAL_FILE);
    long value = -1;
    config.Read(wxString("/Window Placement/") + name, &value);
    return value;
}

} // namespace

TEST(MainFrameServices, ThePlacementWrittenOnDestroyIsTheNormalRectangleAndState) {
    for (bool maximised : {false, true}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        AppSession session;
        ASSERT_TRUE(session.Start());
        CMainFrame* frame = session.App().GetMainFrame();
        // The frame may start maximised, and its size can be set reliably only once it has been
        // restored.
        frame->Maximize(false);
        ASSERT_TRUE(guitest::WaitFor([&] { return !frame->IsMaximized(); }, "restored"));
        // On a loaded display the window manager can put the restored size back after the new one
        // was asked for: ask again until the frame keeps it.
        bool sized = false;
        // Up to five requests, each watched for at most 6 seconds, so a frame that refuses the
        // size ends the wait after about 30 seconds.
        for (int attempt = 0; attempt < 5 && !sized; ++attempt) {
            frame->SetSize(120, 90, 700, 500);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
            // The condition also stores its result: sized becomes true as soon as the frame has
            // the wanted size, which ends both loops.
            while (!(sized = frame->GetSize() == wxSize(700, 500)) &&
                   std::chrono::steady_clock::now() < until)
                guitest::PumpFor(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(sized) << "the frame never kept the new size";
        guitest::PumpFor(std::chrono::milliseconds(200));
        // Taken before the frame is maximised, because both runs must store this rectangle; they
        // differ in the show command alone.
        const wxRect normal = frame->GetRect();
        if (maximised) {
            frame->Maximize(true);
            ASSERT_TRUE(guitest::WaitFor([&] { return frame->IsMaximized(); }, "maximised"));
            guitest::PumpFor(std::chrono::milliseconds(200));
        }
        // The names are those of strings 10194 to 10200 under the key of string 10198.
        session.Stop();
        EXPECT_EQ(ProfileValue(session.ProfilePath(), "Top"), normal.GetTop());
        // The stored edge is top plus height, one more than wxRect's GetBottom: a top of 90 and a
        // height of 500 give 590, not 589. The right edge follows the same rule.
        EXPECT_EQ(ProfileValue(session.ProfilePath(), "Bottom"), normal.GetTop() + normal.GetHeight());
        EXPECT_EQ(ProfileValue(session.ProfilePath(), "Left"), normal.GetLeft());
        EXPECT_EQ(ProfileValue(session.ProfilePath(), "Right"), normal.GetLeft() + normal.GetWidth());
        EXPECT_EQ(ProfileValue(session.ProfilePath(), "Flags"), 0);
        EXPECT_EQ(ProfileValue(session.ProfilePath(), "Show Command"),
                  maximised ? kShowMaximized : kShowNormal);
    }
}

TEST(MainFrameServices, LockingGreysTheMenusSevenBarsAndTheTabsAndUnlockingRestoresThem) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    const std::vector<CAppControlBar*> locked = {
        frame->GetBar(CMainFrame::kAnimationToolbarId), frame->GetBar(CMainFrame::kEditPropertyBarId),
        frame->GetBar(CMainFrame::kEditToolbarId),      frame->GetBar(CMainFrame::kModelerEditToolbarId),
        frame->GetBar(CMainFrame::kGalleryToolbarId),   frame->GetBar(CMainFrame::kLightingToolbarId),
        frame->GetBar(CMainFrame::kTrackballToolbarId)};
    wxMenuBar* menu = frame->GetMenuBar();
    ASSERT_NE(menu, nullptr);
    for (int enable : {0, 1}) {
        SCOPED_TRACE(enable);
        // Command 10483 locks and 10482 unlocks. Locking comes first, so the second pass checks a
        // real return to the enabled state.
        ASSERT_TRUE(guitest::SendCommand(frame, enable ? 10482 : 10483));
        for (size_t i = 0; i < menu->GetMenuCount(); ++i)
            EXPECT_EQ(menu->IsEnabledTop(i), enable != 0) << i;
        for (CAppControlBar* bar : locked)
            EXPECT_EQ(bar->IsEnabled(), enable != 0) << bar->GetControlId();
        // The hierarchy bar is not among the seven and must stay enabled in both passes.
        EXPECT_TRUE(frame->GetBar(CMainFrame::kHierarchyToolbarId)->IsEnabled());
        EXPECT_EQ(frame->GetModeTabs()->IsEnabled(), enable != 0);
        EXPECT_EQ(frame->GetHeldDocument(), nullptr);
    }
    // The result is 1 for disabling as well as for enabling, so it does not tell the state; the
    // tabs are asked for that.
    EXPECT_EQ(frame->EnableModeTabs(0), 1);
    EXPECT_FALSE(frame->GetModeTabs()->IsEnabled());
    EXPECT_EQ(frame->EnableModeTabs(1), 1);
}

TEST(MainFrameServices, KeyStatesTypedReachTheActiveDocument) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    // The test owns the document and the frame merely refers to it, so the page is removed from
    // the frame before the document goes out of scope.
    auto document = std::make_unique<KeyDocument>();
    // Without wxWANTS_CHARS, keys such as the arrows can be taken for moving between controls
    // before the panel gets them.
    auto* page =
        new wxPanel(frame->GetDocumentArea(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    frame->AddDocumentPage(page, document.get());
    // The key presses are real ones and go to the focused window, so the page must have the focus
    // first.
    ASSERT_TRUE(guitest::FocusWindow(page));
    // Shift, Control and Alt are expected as press and release, the arrows as a release, and a
    // letter not at all.
    const struct {
        int key;
        std::vector<std::pair<bool, int>> keys;
    } cases[] = {
        {WXK_SHIFT, {{true, kVkShift}, {false, kVkShift}}},
        {WXK_CONTROL, {{true, kVkControl}, {false, kVkControl}}},
        {WXK_ALT, {{true, kVkMenu}, {false, kVkMenu}}},
        {WXK_LEFT, {{false, kVkLeft}}}, // arrows: the release only
        {WXK_UP, {{false, kVkUp}}},
        {WXK_RIGHT, {{false, kVkRight}}},
        {WXK_DOWN, {{false, kVkDown}}},
        {'A', {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        document->keys.clear();
        guitest::PressKey(c.key);
        guitest::PumpUntilIdle();
        EXPECT_EQ(document->keys, c.keys);
    }
    // Without an active document nothing takes them.
    frame->RemoveDocumentPage(page);
    // The two handlers are called directly here and must return false, which leaves the key
    // unhandled.
    EXPECT_FALSE(frame->OnKeyStateDown(kVkShift, 1));
    EXPECT_FALSE(frame->OnKeyStateUp(kVkShift, 1));
    page->Destroy();
    UndoManager::Reset();
}

TEST(MainFrameServices, EachGalleryManagerCommandOpensTheSheetAtItsPage) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    EXPECT_TRUE(guitest::QueryCommand(frame, 10485).enabled);
    // The position in this array is the number of the page expected: 9110 opens page 0 and 10477
    // page 4.
    const int commands[] = {9110, 9112, 9134, 10485, 10477};
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(commands[page]);
        guitest::ModalDialogScript script;
        // The starting values match no expected result, so if the dialog is not a property sheet,
        // and the assertion leaves the function early, the checks after it still fail.
        int selected = -1;
        size_t pages = 0;
        // Set up before the command is sent, because the command does not return until its modal
        // dialog is closed.
        script.Expect(
            [&](wxDialog& dialog) {
                auto* sheet = dynamic_cast<wxPropertySheetDialog*>(&dialog);
                ASSERT_NE(sheet, nullptr);
                selected = sheet->GetBookCtrl()->GetSelection();
                pages = sheet->GetBookCtrl()->GetPageCount();
            },
            wxID_CANCEL);
        ASSERT_TRUE(guitest::SendCommand(frame, commands[page]));
        EXPECT_EQ(script.Shown(), std::vector<std::string>({LoadStringText(169).ToStdString()}));
        EXPECT_EQ(selected, page);
        EXPECT_EQ(pages, 5u);
    }
}

TEST(MainFrameServices, AHelpCommandShowsTheWebAssistantPaneWhichReceivesIt) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    std::vector<int> received;
    // The handler is bound on the pane itself and does not skip the event, so the command is
    // recorded and stops there.
    frame->GetWebAssistantPane()->Bind(wxEVT_MENU,
                                       [&](wxCommandEvent& event) { received.push_back(event.GetId()); });
    frame->ShowInWebAssistant(9131);
    EXPECT_EQ(frame->GetEditorMode(), 5);
    EXPECT_TRUE(frame->GetWebAssistantPane()->IsShown());
    // The mode and the pane's visibility are checked right after the call, but the command's
    // arrival after pending events have been handled.
    guitest::PumpUntilIdle();
    EXPECT_EQ(received, std::vector<int>({9131}));
}

TEST(MainFrameServices, DroppedFilesOpenAsDocumentsExceptInTheWebAssistantMode) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    // The program's own scene template goes first, so that the test's template is the one that
    // takes the q3d file.
    session.RemoveSceneTemplate();
    CMainFrame* frame = session.App().GetMainFrame();
    wxDocManager* manager = session.App().GetDocManager();
    manager->AssociateTemplate(new wxDocTemplate(manager, "Scene", "*.q3d", "", "q3d", "Opened",
                                                 "Opened view", CLASSINFO(OpenedDocument),
                                                 CLASSINFO(OpenedView)));
    const fs::path scene = guitest::HomeFolder() / "dropped.q3d";
    scenefiletest::WriteSceneFile(fs::path(scene).string());
    g_opened.clear();
    auto drop = [&] {
        // The event owns its list of names.
        auto* files = new wxString[1]{wxString::FromUTF8(scene.string())};
        wxDropFilesEvent event(wxEVT_DROP_FILES, 1, files);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
    };
    drop();
    EXPECT_EQ(g_opened, std::vector<wxString>({wxString::FromUTF8(scene.string())}));
    // The document manager activates a file that is already open instead of opening it again.
    // Closing it makes the empty list of the second drop a result of the editor mode.
    manager->CloseDocuments(true);
    g_opened.clear();
    frame->SetEditorMode(5, nullptr);
    drop();
    EXPECT_TRUE(g_opened.empty());
}

// ---------------------------------------------------------------------------------------------
// The program's socket

namespace {

// An existing file whose open command is exactly length characters long.
fs::path FileForCommandLength(const fs::path& root, size_t length) {
    // What remains for the path once the fixed part of the command, measured with an empty path,
    // is taken off.
    const size_t pathLength = length - appipc::OpenCommand("").size();
    fs::path folder = root;
    // Folders of 100 characters are added until the rest fits in one file name. With a root of 40
    // and a path of 509 characters, the folder grows to 141, 242, 343 and 444, leaving a name of
    // 64. When folders are added the name is 60 to 160 characters long, within the usual limit of
    // 255.
    while (folder.string().size() + 1 + 120 < pathLength - 40)
        folder /= std::string(100, 'd');
    fs::create_directories(folder);
    // The 1 is the separator between folder and name; the 4 in the next line is the length of the
    // extension.
    const size_t nameLength = pathLength - folder.string().size() - 1;
    const fs::path file = folder / (std::string(nameLength - 4, 's') + ".q3d");
    scenefiletest::WriteSceneFile(fs::path(file).string());
    EXPECT_EQ(appipc::OpenCommand(file.string()).size(), length);
    return file;
}

} // namespace

TEST(MainFrameSocket, ShortOpenCommandsAreAcknowledgedAndCarriedOutLongOnesAreNeither) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    session.RemoveSceneTemplate();
    CMainFrame* frame = session.App().GetMainFrame();
    ASSERT_NE(frame->GetDdeServer(), nullptr);
    // A copy of the path, since it is needed again after the program has stopped and the server is
    // gone.
    const fs::path socket = frame->GetDdeServer()->GetSocketPath();
    // Only the user reaches it.
    struct stat status {};
    ASSERT_EQ(::stat(socket.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // lstat looks at the path itself and does not follow a link, so the type, mode and owner are
    // those of the socket.
    ASSERT_EQ(::lstat(socket.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_uid, ::getuid());

    wxDocManager* manager = session.App().GetDocManager();
    manager->AssociateTemplate(new wxDocTemplate(manager, "Scene", "*.q3d", "", "q3d", "Opened",
                                                 "Opened view", CLASSINFO(OpenedDocument),
                                                 CLASSINFO(OpenedView)));
    g_opened.clear();
    const fs::path root = fs::path(guitest::HomeFolder()) / "socket";
    // The two lengths lie on either side of the limit: 519 characters are accepted and 520 are
    // not.
    const fs::path fits = FileForCommandLength(root / "a", 519);
    const fs::path tooLong = FileForCommandLength(root / "b", 520);
    scenefiletest::WriteSceneFile((root / "print.q3d").string());
    std::vector<bool> acknowledged;
    // The call succeeds although one command is refused; the answers come one per command in the
    // order sent. The print command is acknowledged as well, yet opens no document.
    ASSERT_TRUE(
        appipc::SendCommands(socket,
                             {appipc::OpenCommand(fits.string()), appipc::OpenCommand(tooLong.string()),
                              "[print(\"" + (root / "print.q3d").string() + "\")]"},
                             &acknowledged));
    EXPECT_EQ(acknowledged, std::vector<bool>({true, false, true}));
    // The wait gives a wrongly accepted second file time to show up, which an immediate check
    // could miss.
    guitest::PumpFor(std::chrono::milliseconds(400));
    guitest::PumpUntilIdle();
    EXPECT_EQ(g_opened, std::vector<wxString>({wxString::FromUTF8(fits.string())}));
    manager->CloseDocuments(true);
    // No program on another profile listens there.
    EXPECT_FALSE(appipc::SendCommands(appipc::SocketPath(session.ProfilePath().parent_path() / "Other.conf"),
                                      {appipc::OpenCommand(fits.string())}));
    session.Stop();
    // The socket file must be gone after a normal stop.
    EXPECT_FALSE(fs::exists(socket));
}

TEST(MainFrameSocket, ASecondStartWithASceneHandsItToTheRunningProgramAndEndsWithStatusZero) {
    guitest::ProgramRunner runner;
    ASSERT_TRUE(runner.SetupError().empty()) << runner.SetupError();
    const fs::path scene = runner.HomeFolder() / "second.q3d";
    scenefiletest::WriteSceneFile(fs::path(scene).string());
    guitest::ProgramRun second;
    guitest::ProgramOptions options;
    // Called while the first program runs, with its process id; the second start is nested inside
    // it, so the two overlap for certain.
    options.whileRunning = [&](pid_t pid) {
        // The splash window gone, the frame is its only window.
        guitest::WaitFor([&] { return guitest::ClientWindows(pid).size() == 1; }, "the frame alone");
        // The number of windows before the second start, against which an additional one, such as
        // a message, is noticed.
        const size_t before = guitest::ClientWindows(pid).size();
        guitest::ProgramOptions again;
        again.arguments = {scene.string()};
        // It ends by itself: no condition to wait for.
        again.until = [] { return false; };
        again.bound = std::chrono::milliseconds(20000);
        // The same runner starts both programs, which gives them the same home folder and so lets
        // the second find the first.
        second = runner.Run(again);
        // The running program took the command: it opens the file (a page named after it, or its
        // message that the file could not be opened).
        EXPECT_TRUE(guitest::WaitFor(
            [&] {
                const std::vector<guitest::ClientWindow> windows = guitest::ClientWindows(pid);
                return windows.size() > before ||
                       std::any_of(windows.begin(), windows.end(), [](const guitest::ClientWindow& w) {
                           return w.title.find("second") != std::string::npos;
                       });
            },
            "the running program answering the open command"));
    };
    const guitest::ProgramRun first = runner.Run(options);
    // Checked after the run, as the callback and the second start are over by then. The state of
    // the second is examined only if the first did start.
    ASSERT_TRUE(first.started) << first.error;
    EXPECT_TRUE(first.conditionMet);
    EXPECT_TRUE(second.started) << second.error;
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_FALSE(second.timedOut);
}
