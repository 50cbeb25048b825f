// The application object started in-process: the start-up sequence and its log, the window placement,
// its failures, the splash window, key routing and the application's commands.

#include "app/CKalvo3DApp.h"
#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CAppView.h"
#include "app/CMainFrame.h"
#include "app/CSplashWnd.h"
#include "app/CommandIds.h"
#include "export/KTRenderQTFilter.h"
#include "platform/ProgramFolder.h"
#include "scene/CSceneObject.h"
#include "foundation/UndoManager.h"
#include "movie/CColor.h"
#include "platform/ResourceModule.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"
#include "tests/app/AppSessionSupport.h"
#include "tests/app/SceneFileTestSupport.h"

#include <gtest/gtest.h>
#include <wx/docview.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using apptest::AppSession;

namespace {

// Key-state reports the frame receives.
struct KeyReport {
    bool down;
    // Holds the code the frame is handed, which the tests compare with kVk constants; the WXK
    // codes given to PressKey are a different numbering.
    int key;
    // Lets EXPECT_EQ compare whole vectors of reports, so an extra, a lost or a reordered report
    // fails a test.
    bool operator==(const KeyReport&) const = default;
};
// Global because the application creates the frame and the tests have no part in it. Entries
// outlive a test, so each check on this list clears it first.
std::vector<KeyReport> g_keyReports;
// Filled in step with g_keyReports but cleared separately: the two match index by index only after
// both have been cleared together.
std::vector<long> g_keyData; // the key data of each report

// Notes each key-state call and then passes it to CMainFrame with the same arguments and result,
// so the program behaves as it does without the recording.
class RecordingFrame : public CMainFrame {
public:
    bool OnKeyStateDown(int key, long data) override {
        g_keyReports.push_back({true, key});
        g_keyData.push_back(data);
        return CMainFrame::OnKeyStateDown(key, data);
    }
    bool OnKeyStateUp(int key, long data) override {
        g_keyReports.push_back({false, key});
        g_keyData.push_back(data);
        return CMainFrame::OnKeyStateUp(key, data);
    }
};

// Replaces the main frame through the creation hook; the rest of the start-up runs as CKalvo3DApp
// has it.
class TestApp : public CKalvo3DApp {
protected:
    CMainFrame* CreateMainFrame() override { return new RecordingFrame; }
};

using apptest::BuildBinFolder;

// Reads in binary mode so that the log's "\r\n" line ends reach the comparison unchanged. A file
// that cannot be opened gives an empty string, which then shows up as a mismatch with the expected
// text.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Order, wording and leading spaces all count, because the lines are joined and compared with the
// log as one string. A new or moved start-up step that logs needs its line changed here too.
const char* const kStartupLines[] = {
    "Loading version information.",
    "Finished loading version information.",
    "Parsing command line information.",
    "Finished parsing command line information.",
    "Loading font list.",
    "Finished loading font list.",
    "Loading materials and animations.",
    "Finished loading materials and animations.",
    "Creating document template and main frame window.",
    "   Creating main frame window.",
    "   Finished creating main frame window.",
    "   Creating standard toolbars.",
    "   Finished creating standard toolbars.",
    "      Setting standard toolbar locations.",
    "Finished creating document template and main frame window.",
    "Processing command line.",
    "Finished processing command line.",
    "Displaying main frame window.",
    "Finished displaying main frame window.",
};

// Each line ends in "\r\n", the last one included, so the log must close with a line end as well.
std::string ExpectedLog() {
    std::string log;
    for (const char* line : kStartupLines)
        log += std::string(line) + "\r\n";
    return log;
}

// Profile values for a complete window placement, less the one whose key equals skip. The edges
// are stored, not the size: left 100 and right 740 give a width of 640, top 80 and bottom 560 a
// height of 480.
std::vector<std::pair<std::string, std::string>> Placement(const char* skip = nullptr) {
    std::vector<std::pair<std::string, std::string>> values = {
        {"/Window Placement/Top", "80"},   {"/Window Placement/Bottom", "560"},
        {"/Window Placement/Left", "100"}, {"/Window Placement/Right", "740"},
        {"/Window Placement/Flags", "0"},  {"/Window Placement/Show Command", "1"},
    };
    // The null test must come first: comparing a std::string with a null pointer is undefined, and
    // the default argument is null, which keeps all six values.
    std::erase_if(values, [skip](const auto& value) { return skip != nullptr && value.first == skip; });
    return values;
}

} // namespace

namespace guitest {
// Gives the test harness a TestApp, so that the main frame a session starts with is a
// RecordingFrame.
wxApp* CreateApplication() {
    return new TestApp;
}
} // namespace guitest

// The session's profile folder is new and empty, so no placement is stored; that is what leads to
// the maximised window.
TEST(AppStartup, FirstStartLogsEveryStepAndOpensMaximised) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    EXPECT_EQ(ReadFile(session.LogPath()), ExpectedLog());
    CMainFrame* frame = session.App().GetMainFrame();
    ASSERT_NE(frame, nullptr);
    // The window manager may apply the maximising some time after the start returns, so the state
    // is waited for and not read once.
    EXPECT_TRUE(guitest::WaitFor([&] { return frame->IsMaximized(); }, "the frame is maximised"));
    EXPECT_EQ(session.App().GetShowCommand(), kShowMaximized);
    EXPECT_NE(frame->GetMenuBar(), nullptr);
    EXPECT_NE(frame->GetStatusBarWindow(), nullptr);
    EXPECT_EQ(session.App().m_strVersionLabel, KTString("1.0"));
    EXPECT_EQ(session.App().m_strBuild, KTString("001"));
    EXPECT_EQ(session.App().RegistryBasePath(), KTString("Software\\Kalvo\\Kalvo 3D 1.0\\"));
    for (uint32_t colour : g_CustomColors)
        EXPECT_EQ(colour, 0x00FFFFFFu);
    EXPECT_FALSE(PaletteDisplayFlag);
    // The installation identifier is made once and kept.
    wxFileConfig profile(wxString(), wxString(), session.ProfilePath().string(), wxString(),
                         wxCONFIG_USE_LOCAL_FILE);
    wxString identifier;
    EXPECT_TRUE(profile.Read("/Installation Identifier", &identifier));
    EXPECT_EQ(identifier.length(), 32u);
}

TEST(AppStartup, StoredPlacementOpensTheWindowThere) {
    AppSession session;
    // Must come before Start, which reads the placement while it creates and shows the window.
    session.WriteProfile(Placement());
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    EXPECT_EQ(session.App().GetShowCommand(), kShowNormal);
    EXPECT_FALSE(frame->IsMaximized());
    // The result is left unused on purpose: if the wait runs out, the comparison below fails and
    // prints both rectangles.
    guitest::WaitFor([&] { return frame->GetRect() == wxRect(100, 80, 640, 480); }, "the stored rectangle");
    EXPECT_EQ(frame->GetRect(), wxRect(100, 80, 640, 480));
}

// Leaves out one edge, the flags or the show command in turn. The remaining five values must not
// be used on their own: the window opens maximised, as with no placement stored.
TEST(AppStartup, AnyMissingPlacementValueOpensMaximised) {
    for (const char* missing :
         {"/Window Placement/Top", "/Window Placement/Flags", "/Window Placement/Show Command"}) {
        SCOPED_TRACE(missing);
        // A session for each round: its destructor stops the program and removes the profile, so
        // nothing stored carries over to the next key.
        AppSession session;
        session.WriteProfile(Placement(missing));
        ASSERT_TRUE(session.Start());
        EXPECT_EQ(session.App().GetShowCommand(), kShowMaximized);
        EXPECT_TRUE(
            guitest::WaitFor([&] { return session.App().GetMainFrame()->IsMaximized(); }, "maximised"));
    }
}

// The start gives up before a log or a main frame exists. Since Start returns false, the session's
// Stop returns at once and does not call ExitInstance.
TEST(AppStartup, WithoutTheResourceLibraryTwoBoxesAndNoLog) {
    AppSession session(false);
    // The script has to be in place before Start, because the boxes come up during that call; it
    // answers them in the order given.
    guitest::MessageBoxScript boxes;
    boxes
        .ExpectContaining(platform::kResourceLibraryName, platform::kMessageIconInformation,
                          platform::kAnswerOk)
        .Expect("Failed to load resources!", platform::kMessageIconError, platform::kAnswerOk);
    EXPECT_FALSE(session.Start());
    // An assertion, not an expectation: the next line indexes the list and must not run on an
    // empty one.
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[0].caption, "GetLastError");
    EXPECT_FALSE(fs::exists(session.LogPath()));
    EXPECT_EQ(session.App().GetMainFrame(), nullptr);
}

TEST(AppStartup, ALogThatCannotBeCreatedDoesNotStopTheStart) {
    AppSession session;
    // A folder where the log would go: the file cannot be created, whoever runs the test.
    fs::create_directory(session.LogPath());
    ASSERT_TRUE(session.Start());
    // The start has neither replaced nor removed the folder that stands where the log belongs.
    EXPECT_TRUE(fs::is_directory(session.LogPath()));
    EXPECT_NE(session.App().GetMainFrame(), nullptr);
}

// The table shows that the switches are looked for as text anywhere within a single argument and
// regardless of case: "/rpx" counts through its first three characters, while "/R" followed by "P"
// does not, as arguments are not joined.
TEST(AppStartup, SplashShowsUnlessTheCommandLineHoldsANoSplashSwitch) {
    const struct {
        std::vector<KTString> arguments;
        bool splash;
    } cases[] = {
        {{}, true},
        {{"scene.q3d"}, true},
        {{"/g"}, false},
        {{"/G"}, false},
        {{"/rp"}, false},
        {{"/RP"}, false},
        {{"/home/me/graphics/scene.q3d"}, false}, // "/g" inside a file name
        {{"a", "/rpx"}, false},
        {{"/R", "P"}, true}, // the switch split over two arguments is not one
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const KTString& a : c.arguments)
            joined += std::string(a.GetString()) + " ";
        SCOPED_TRACE(joined);
        AppSession session;
        // File names are opened: they name files of the session's folder.
        std::vector<KTString> arguments;
        // Turns the table's arguments into ones the program can open. Switches stay as they are;
        // file names move below the session's folder, whose own path holds neither "/g" nor "/rp"
        // and so cannot change the outcome.
        for (const KTString& a : c.arguments) {
            const std::string text = a.GetString();
            // A leading slash with no second one marks a switch: "/g" is kept, while
            // "/home/me/graphics/scene.q3d" has further slashes and is treated as a file.
            if (text.front() == '-' || (text.front() == '/' && text.find('/', 1) == std::string::npos)) {
                arguments.push_back(a);
                continue;
            }
            // A name with a leading slash is appended as it is, so "/home/me/graphics/scene.q3d"
            // ends up under the program folder with its "/g" intact; "a" gets a slash put before
            // it.
            const fs::path file = session.ProgramFolder().string() + (text.front() == '/' ? "" : "/") + text;
            fs::create_directories(file.parent_path());
            scenefiletest::WriteSceneFile(file.string());
            arguments.push_back(KTString(file.string().c_str()));
        }
        ASSERT_TRUE(session.Start(arguments));
        // The enabled flag outlasts the splash window, so it can still be read after the start has
        // removed the window.
        EXPECT_EQ(CSplashWnd::IsEnabled(), c.splash);
        // The last start-up step has taken the splash away.
        EXPECT_EQ(CSplashWnd::Current(), nullptr);
    }
}

TEST(AppStartup, SplashWindowIsTheCentredImageOverItsBackground) {
    AppSession session;
    // Starting with "/g" keeps the start-up from enabling a splash, so the test controls the
    // window from the beginning.
    ASSERT_TRUE(session.Start({"/g"}));
    CSplashWnd::HideSplashScreen(); // without a splash: nothing
    EXPECT_EQ(CSplashWnd::Current(), nullptr);

    // Needed because the "/g" start has left the splash disabled.
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(nullptr);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(splash->Image().IsValid()) << splash->Image().GetWidth();
    EXPECT_EQ(splash->Image().GetWidth(), 480) << splash->Image().GetHeight();
    guitest::PumpFor(std::chrono::milliseconds(500));
    ASSERT_TRUE(guitest::WaitUntilShown(splash)) << splash->GetSize().x << "x" << splash->GetSize().y << " "
                                                 << splash->IsShown() << splash->IsShownOnScreen();
    CSplashWnd::ShowSplashScreen(nullptr); // at most one
    EXPECT_EQ(CSplashWnd::Current(), splash);

    const void* data = nullptr;
    size_t size = 0;
    // Decodes the same resource independently of the splash window, to have reference pixels and a
    // reference size.
    ASSERT_TRUE(FindPngResource(CSplashWnd::kImageId, data, size));
    wxMemoryInputStream stream(data, size);
    const wxImage png(stream, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(png.IsOk() && png.HasAlpha());
    EXPECT_EQ(splash->GetClientSize(), png.GetSize());
    const wxRect screen = guitest::ClientScreenRect(splash);
    const wxSize display = wxGetDisplaySize();
    // One pixel of slack allows for the integer halving of odd sizes.
    EXPECT_NEAR(screen.x + screen.width / 2, display.x / 2, 1);
    EXPECT_NEAR(screen.y + screen.height / 2, display.y / 2, 1);

    // Gives the window time to be painted before its pixels are taken from the screen.
    guitest::PumpFor(std::chrono::milliseconds(200));
    const wxImage shot = guitest::ScreenShot(splash);
    guitest::SavePicture(shot, "app_splash.png");
    const wxColour back = splash->GetBackgroundColour();
    // Counts the samples that are not fully opaque. Without at least one, the checks below would
    // pass for a splash that ignores the alpha channel.
    int transparentSamples = 0;
    for (const wxPoint p :
         {wxPoint(0, 0), wxPoint(2, 2), wxPoint(240, 40), wxPoint(240, 100), wxPoint(100, 200),
          wxPoint(png.GetWidth() - 1, png.GetHeight() - 1), wxPoint(5, 140)}) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        const int a = png.GetAlpha(p.x, p.y);
        transparentSamples += a < 255;
        // Expected value of a colour channel c with opacity a over background b. Opacity 0 gives b
        // and 255 gives c; c = 200, b = 100 and a = 51 give (10200 + 20400) / 255 = 120. The
        // tolerance of 2 below absorbs rounding.
        auto blend = [a](int c, int b) { return (c * a + b * (255 - a)) / 255.0; };
        EXPECT_NEAR(shot.GetRed(p.x, p.y), blend(png.GetRed(p.x, p.y), back.Red()), 2);
        EXPECT_NEAR(shot.GetGreen(p.x, p.y), blend(png.GetGreen(p.x, p.y), back.Green()), 2);
        EXPECT_NEAR(shot.GetBlue(p.x, p.y), blend(png.GetBlue(p.x, p.y), back.Blue()), 2);
    }
    EXPECT_GT(transparentSamples, 0); // the corners blend over the background
    CSplashWnd::HideSplashScreen();
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

// The window in the frame's document area that takes the keys: the first view of the document the start
// opened.
wxWindow* DocumentWindow(CMainFrame* frame) {
    CAppDoc* doc = frame->GetActiveDocument();
    CAppView* view = doc != nullptr ? doc->GetView(0) : nullptr;
    // Falls back to the frame's client area when there is no active document, no first view or no
    // canvas, so the caller still has a window to focus.
    return view != nullptr && view->GetCanvas() != nullptr ? view->GetCanvas() : frame->GetClientArea();
}

TEST(AppKeys, KeyStatesReachTheFrameAsTheTableSays) {
    AppSession session;
    // Has to precede Start, which otherwise closes the document it opened and leaves no view to
    // take the keys.
    session.KeepStartDocuments();
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    ASSERT_TRUE(guitest::FocusWindow(DocumentWindow(frame)));
    // An empty list means that the frame must hear nothing of the key, neither its press nor its
    // release.
    const struct {
        int key;
        std::vector<KeyReport> reports;
    } cases[] = {
        {WXK_SHIFT, {{true, kVkShift}, {false, kVkShift}}},
        {WXK_CONTROL, {{true, kVkControl}, {false, kVkControl}}},
        {WXK_ALT, {{true, kVkMenu}, {false, kVkMenu}}},
        {WXK_LEFT, {{false, kVkLeft}}}, // arrows report their release only
        {WXK_UP, {{false, kVkUp}}},
        {WXK_RIGHT, {{false, kVkRight}}},
        {WXK_DOWN, {{false, kVkDown}}},
        {'A', {}},
        {WXK_SPACE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Drops the reports of the previous key; the comparison below covers the whole list.
        g_keyReports.clear();
        guitest::PressKey(c.key);
        guitest::PumpUntilIdle();
        EXPECT_EQ(g_keyReports, c.reports);
    }
}

TEST(AppKeys, AModifierPressedWhileDownIsReportedAsAlreadyDown) {
    AppSession session;
    session.KeepStartDocuments();
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    ASSERT_TRUE(guitest::FocusWindow(DocumentWindow(frame)));
    // Key data laid out as in Windows key messages: the low bits hold a repeat count of 1, bit 30
    // says the key was down before, and bit 31 marks a release. A release therefore has both top
    // bits set, 0xC0000001.
    const long first = 1, again = 1 | 1L << 30, released = long(0xC0000001UL);
    for (int key : {WXK_CONTROL, WXK_SHIFT}) {
        SCOPED_TRACE(key);
        const int virtualKey = key == WXK_SHIFT ? kVkShift : kVkControl;
        // Pressed, released and pressed again: each press is a first one.
        g_keyReports.clear();
        g_keyData.clear();
        guitest::KeyDown(key);
        guitest::PumpUntilIdle();
        guitest::KeyUp(key);
        guitest::PumpUntilIdle();
        // This second press must again carry "first", which shows that the release before it
        // cleared the remembered state.
        guitest::PressKey(key);
        guitest::PumpUntilIdle();
        EXPECT_EQ(g_keyReports,
                  std::vector<KeyReport>(
                      {{true, virtualKey}, {false, virtualKey}, {true, virtualKey}, {false, virtualKey}}));
        EXPECT_EQ(g_keyData, std::vector<long>({first, released, first, released}));
        // X repeats no modifier: a second press before the release (the key's other copy, or a
        // synthesized event, whose toolkit repeat flag is not set) says the key was down.
        g_keyData.clear();
        // These events go straight to FilterEvent and bypass the X server, so the test fixes their
        // exact order, including a second press without a release between.
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = key;
        wxKeyEvent up(wxEVT_KEY_UP);
        up.m_keyCode = key;
        for (wxKeyEvent* event : {&down, &down, &up, &down, &up})
            session.App().FilterEvent(*event);
        // The second press carries bit 30; the one after the release does not, so the state
        // follows the key and is not merely set once.
        EXPECT_EQ(g_keyData, std::vector<long>({first, again, released, first, released}));
    }
}

TEST(AppKeys, F1AndTheUndoKeysReachTheFrameFromAnyWindow) {
    AppSession session;
    session.KeepStartDocuments();
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    std::vector<int> commands;
    // Does not skip the event, so handling ends here and the frame's own help handler does not
    // run.
    auto record = [&](wxCommandEvent& event) { commands.push_back(event.GetId()); };
    frame->Bind(wxEVT_MENU, record, cmd::kHelp);
    // The document answers undo and redo before the frame's own handlers.
    auto recordAndGoOn = [&](wxCommandEvent& event) {
        commands.push_back(event.GetId());
        // Lets the event go on to the document's real handler, so undo and redo are carried out as
        // well as recorded.
        event.Skip();
    };
    // Bound on the document where there is one, since a handler on the frame would not see a
    // command the document has already taken.
    wxEvtHandler* target = frame->GetActiveDocument() != nullptr
                               ? static_cast<wxEvtHandler*>(frame->GetActiveDocument())
                               : static_cast<wxEvtHandler*>(frame);
    target->Bind(wxEVT_MENU, recordAndGoOn, cmd::kEditUndo);
    target->Bind(wxEVT_MENU, recordAndGoOn, cmd::kEditRedo);
    // Disabled commands are not sent: the document has a step to undo and one to redo.
    if (CAppDoc* document = frame->GetActiveDocument()) {
        // Two steps with different red values, 0.1 and 0.2, so each one changes the scene. Undoing
        // one afterwards leaves a step on either side.
        for (int step = 0; step < 2; ++step) {
            UndoManager::BeginStep("edit");
            document->GetScene()->SetAmbientColor(CColor(0.1 * (step + 1), 0, 0));
            UndoManager::EndStep();
        }
        UndoManager::Undo();
    }

    ASSERT_TRUE(guitest::FocusWindow(DocumentWindow(frame)));
    guitest::PressKey(WXK_F1);
    guitest::PumpUntilIdle();
    EXPECT_EQ(commands, std::vector<int>({cmd::kHelp}));

    // A second top-level window with a text field: the undo keys still go to the frame first.
    auto* other = new wxFrame(nullptr, wxID_ANY, "Second window", wxPoint(200, 200), wxSize(300, 120));
    // A text field has editing keys of its own, which makes it the hard case for Ctrl+Z and
    // Ctrl+Y.
    auto* text = new wxTextCtrl(other, wxID_ANY);
    other->Show();
    ASSERT_TRUE(guitest::WaitUntilShown(other));
    ASSERT_TRUE(guitest::FocusWindow(text));
    // Removes the F1 recorded above, so that the final list holds just the three keys pressed in
    // this window.
    commands.clear();
    guitest::PressKey('Z', wxMOD_CONTROL);
    guitest::PressKey('Y', wxMOD_CONTROL);
    guitest::PressKey(WXK_F1);
    guitest::PumpUntilIdle();
    EXPECT_EQ(commands, std::vector<int>({cmd::kEditUndo, cmd::kEditRedo, cmd::kHelp}));
    if (CAppDoc* document = frame->GetActiveDocument())
        document->Modify(false);
    // Destroying a top-level window is deferred to idle time; the pump that follows completes it
    // before the session ends.
    other->Destroy();
    guitest::PumpUntilIdle();
}

TEST(AppCommands, FileCommandsWithoutADocumentTemplate) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    // Comes after Start, which is when the template exists; it also closes open documents before
    // deleting the template they belong to.
    session.RemoveSceneTemplate();
    CMainFrame* frame = session.App().GetMainFrame();
    {
        guitest::MessageBoxScript boxes;
        // With no template to make a document from, New reports the failure in a warning box, yet
        // the command still counts as handled.
        boxes.Expect("Failed to create empty document.", platform::kMessageIconWarning, platform::kAnswerOk);
        EXPECT_TRUE(guitest::SendCommand(frame, cmd::kFileNew));
    }
    {
        // Open asks for a file with the all-files entry alone; a cancel opens nothing.
        guitest::PromptScript prompts;
        prompts.CancelFile();
        EXPECT_TRUE(guitest::SendCommand(frame, cmd::kFileOpen));
        ASSERT_EQ(prompts.FileRequests().size(), 1u);
        EXPECT_EQ(prompts.FileRequests()[0].filter, "All Files (*.*)|*.*");
        EXPECT_EQ(prompts.FileRequests()[0].title, "Open");
        EXPECT_EQ(prompts.FileRequests()[0].kind, FilePromptKind::kOpen);
    }
    EXPECT_TRUE(guitest::SendCommand(frame, cmd::kEmpty9800));
    const guitest::CommandState helpId = guitest::QueryCommand(frame, cmd::kHelpId);
    EXPECT_TRUE(helpId.handled);
    // Tells a text deliberately set to empty from no text set at all; the comparison below could
    // not tell the two apart.
    EXPECT_TRUE(helpId.hasText);
    EXPECT_EQ(helpId.text, "");
    // A missing template does not disable these commands: New and Open answer with a message or a
    // prompt, as seen above.
    for (int id : {cmd::kFileNew, cmd::kFileOpen, cmd::kImport3DS, cmd::kImportEPS, cmd::kImportAI})
        EXPECT_TRUE(guitest::QueryCommand(frame, id).enabled) << id;
}

TEST(AppCommands, OpenPromptListsEveryTemplateThenAllFilesAndRemembersTheFolder) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    // Takes away the program's own template, so that the filter list holds just the two made here.
    session.RemoveSceneTemplate();
    wxDocManager* manager = session.App().GetDocManager();
    ASSERT_NE(manager, nullptr);
    // A wxDocTemplate registers itself with its manager when constructed, so the order of creation
    // sets the order of the filter entries.
    auto* scenes = new wxDocTemplate(manager, "Kalvo 3D Scenes", "*.q3d", "", "q3d", "Scene", "Scene View",
                                     CLASSINFO(wxDocument), CLASSINFO(wxView));
    auto* older = new wxDocTemplate(manager, "Older Scenes", "*.k3d", "", "k3d", "Old", "Old View",
                                    CLASSINFO(wxDocument), CLASSINFO(wxView));
    guitest::PromptScript prompts;
    // Answers the first prompt with a path and cancels the second, matching the two calls below.
    prompts.AnswerFile({"/tmp/chosen folder/a.q3d"}).CancelFile();
    KTString name;
    EXPECT_TRUE(session.App().DoPromptFileName(name, 0xF000, 0x1004, true, nullptr));
    EXPECT_EQ(name, KTString("/tmp/chosen folder/a.q3d"));
    // The remembered folder is the chosen path without its file name and without a trailing slash.
    EXPECT_EQ(g_DocumentFolder, KTString("/tmp/chosen folder"));
    ASSERT_EQ(prompts.FileRequests().size(), 1u);
    EXPECT_EQ(prompts.FileRequests()[0].filter,
              "Kalvo 3D Scenes|*.q3d|Older Scenes|*.k3d|All Files (*.*)|*.*");
    // With no template given, the default extension comes from the first one in the list.
    EXPECT_EQ(prompts.FileRequests()[0].defaultExtension, "q3d");
    EXPECT_EQ(prompts.FileRequests()[0].filterIndex, 0);

    // A given template: its entry alone before all files; the next prompt starts in the remembered folder.
    KTString other;
    // A cancelled prompt returns false and, as checked below, leaves the remembered folder as it
    // was. The false passed as fourth argument makes it a save prompt.
    EXPECT_FALSE(session.App().DoPromptFileName(other, 0xF000, 0, false, older));
    ASSERT_EQ(prompts.FileRequests().size(), 2u);
    EXPECT_EQ(prompts.FileRequests()[1].filter, "Older Scenes|*.k3d|All Files (*.*)|*.*");
    EXPECT_EQ(prompts.FileRequests()[1].initialFolder, "/tmp/chosen folder");
    EXPECT_EQ(prompts.FileRequests()[1].kind, FilePromptKind::kSave);
    EXPECT_EQ(g_DocumentFolder, KTString("/tmp/chosen folder"));
    // The destructor takes the template off the manager's list, so both must go while the session,
    // and with it the manager, is still running.
    delete scenes;
    delete older;
}

TEST(AppCommands, QuickTimeCompressorsAreThoseWithEncodersBuiltOnce) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    const KTCodecNameList* list = session.App().EnsureQuickTime();
    ASSERT_NE(list, nullptr); // this FFmpeg has at least Photo - JPEG
    EXPECT_GT(list->Count(), 0);
    for (const KTCodecNameSpec& entry : list->entries) {
        EXPECT_NE(KTRenderQTFilter::EncoderFor(entry.codecType), nullptr);
        EXPECT_FALSE(entry.name.IsEmpty());
    }
    // Counts the compressors that have an encoder directly from the filter's table. Together with
    // the loop above, an equal count shows that no usable compressor was left out of the list.
    size_t withEncoder = 0;
    for (size_t i = 0; i < KTRenderQTFilter::CompressorCount(); ++i)
        withEncoder += KTRenderQTFilter::EncoderFor(KTRenderQTFilter::CompressorAt(i).type) != nullptr;
    EXPECT_EQ(size_t(list->Count()), withEncoder);
    // The same pointer again: a second call hands back the existing list and does not build
    // another.
    EXPECT_EQ(session.App().EnsureQuickTime(), list);
    // Empties the list but not the memory of having tried, which is why the next call gives null.
    session.App().ClearCodecList();
    EXPECT_EQ(session.App().EnsureQuickTime(), nullptr); // tried once: no second start
}
