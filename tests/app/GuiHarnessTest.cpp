// The GUI test harness itself: private displays, screenshots, scripted boxes, prompts, drags and
// modal dialogs, the command route and the end-to-end runner.

#include "app/PlatformHandlers.h"
#include "app/Prompts.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/ResourceModule.h"
#include "tests/support/gui/Display.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Process.h"
#include "tests/support/gui/ProgramRunner.h"
#include "tests/support/gui/Scripts.h"

#include <GL/gl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace guitest;

// A window that takes the focus and records the keys pressed in it.
class KeyRecorder : public wxPanel {
public:
    // wxWANTS_CHARS asks for the keys that would otherwise go to dialog navigation. A key-down
    // event carries a letter as its capital, so the tests compare with 'C' and 'P'. Skip passes
    // the event on to the usual handling.
    explicit KeyRecorder(wxWindow* parent)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 150), wxWANTS_CHARS) {
        Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
            m_keys.push_back(char(event.GetKeyCode()));
            event.Skip();
        });
    }
    bool AcceptsFocus() const override { return true; }
    const std::string& Keys() const { return m_keys; }

private:
    std::string m_keys;
};

// A shown frame with a key recorder, destroyed with the test.
class ShownFrame {
public:
    // The recorder belongs to the frame. Tests that put their own windows into the frame hide it
    // first, so that it doesn't cover them.
    explicit ShownFrame(const wxString& title, const wxPoint& position = wxPoint(100, 80),
                        const wxSize& size = wxSize(400, 300)) {
        m_frame = new wxFrame(nullptr, wxID_ANY, title, position, size);
        m_recorder = new KeyRecorder(m_frame);
        m_frame->Show();
        WaitUntilShown(m_frame);
        // A process's first frame is placed by the window manager: it is moved where it was asked.
        if (m_frame->GetPosition() != position) {
            m_frame->Move(position);
            WaitUntilShown(m_frame);
        }
    }
    // Destroy puts off the deletion of a frame until the event loop is idle. Pumping here makes
    // sure it is gone before the next test looks at the windows or sends input.
    ~ShownFrame() {
        m_frame->Destroy();
        PumpUntilIdle();
    }
    wxFrame* Frame() const { return m_frame; }
    KeyRecorder* Recorder() const { return m_recorder; }

private:
    wxFrame* m_frame;
    KeyRecorder* m_recorder;
};

// The parent test sets these three variables for its child alone. The child test takes the
// presence of the display and the ready file as the sign that it was started that way.
constexpr char kChildParentDisplay[] = "KALVO_GUI_TEST_PARENT_DISPLAY";
constexpr char kChildParentProgramFolder[] = "KALVO_GUI_TEST_PARENT_PROGRAM_FOLDER";
constexpr char kChildReadyFile[] = "KALVO_GUI_TEST_READY_FILE";
// Used by both processes, each of which expects exactly this many of its own keys.
constexpr int kTypedKeys = 12;

// Runs inside a second copy of this test executable, started by the test below.
TEST(GuiHarness, ChildProcessSeesOnlyItsOwnDisplay) {
    const char* parentDisplay = std::getenv(kChildParentDisplay);
    const char* readyFile = std::getenv(kChildReadyFile);
    // In an ordinary run of all tests the variables are missing and the test skips itself. The
    // parent checks that the child's output doesn't speak of a skipped test, so this can't hide a
    // child that checked nothing.
    if (!parentDisplay || !readyFile)
        GTEST_SKIP() << "runs only as the child of TwoTestProcessesShareNeitherWindowsNorInput";
    EXPECT_NE(DisplayName(), parentDisplay);
    EXPECT_NE(platform::ProgramFolder().string(), std::getenv(kChildParentProgramFolder));
    EXPECT_STREQ(std::getenv("DISPLAY"), DisplayName().c_str());
    for (const ClientWindow& window : ClientWindows())
        EXPECT_NE(window.title, "parent of the display test")
            << "the parent's window is on the child's display";

    ShownFrame shown("child of the display test");
    ASSERT_TRUE(FocusWindow(shown.Recorder()));
    // Written once the child's window has the focus, so the parent starts typing when both are
    // ready. The content, the child's display name, is read by the parent after the child has
    // ended.
    std::ofstream(readyFile) << DisplayName();
    for (int i = 0; i < kTypedKeys; ++i)
        PressKey('C');
    // Leaves time for keys that strayed over from the parent to arrive. Without the wait the
    // comparison could pass before they came.
    PumpFor(std::chrono::milliseconds(300));
    // An exact comparison finds lost keys as well as foreign ones: a 'P' among the twelve 'C's
    // would come from the parent.
    EXPECT_EQ(shown.Recorder()->Keys(), std::string(kTypedKeys, 'C'));
}

TEST(GuiHarness, TwoTestProcessesShareNeitherWindowsNorInput) {
    ShownFrame shown("parent of the display test");
    ASSERT_TRUE(FocusWindow(shown.Recorder()));

    const std::filesystem::path readyFile = HomeFolder() / "child-ready";
    ProcessOptions options;
    // /proc/self/exe leads to the running test executable, and the filter makes the second copy
    // run the child test alone.
    options.arguments = {std::filesystem::read_symlink("/proc/self/exe").string(),
                         "--gtest_filter=GuiHarness.ChildProcessSeesOnlyItsOwnDisplay"};
    // The variables go into the options for the child. This process's own environment stays as it
    // is, so the child test is still skipped here.
    SetVariable(options.environment, kChildParentDisplay, DisplayName());
    SetVariable(options.environment, kChildReadyFile, readyFile.string());
    SetVariable(options.environment, kChildParentProgramFolder, platform::ProgramFolder().string());
    Process child;
    std::string error;
    ASSERT_TRUE(child.Start(options, &error)) << error;
    // Both type at once: each must get its own keys only.
    WaitFor([&] { return std::filesystem::exists(readyFile) || !child.Running(); }, "the child's window");
    // The parent types a different letter from the child, so a key in the wrong window shows whose
    // it was.
    for (int i = 0; i < kTypedKeys; ++i)
        PressKey('P');
    // The exit code and the whole output are there once the child has ended, so the checks on them
    // come after this.
    ASSERT_TRUE(child.WaitForExit(kWaitBound));
    PumpFor(std::chrono::milliseconds(300));

    EXPECT_EQ(child.ExitCode(), 0) << child.StandardOutput() << child.StandardError();
    // Exit code 0 alone would not do: a filter that matches no test also ends with 0. The line
    // proves that one test ran and passed.
    EXPECT_NE(child.StandardOutput().find("[  PASSED  ] 1 test."), std::string::npos)
        << child.StandardOutput();
    EXPECT_EQ(child.StandardOutput().find("SKIPPED"), std::string::npos) << child.StandardOutput();
    std::string childDisplay;
    std::ifstream(readyFile) >> childDisplay;
    EXPECT_FALSE(childDisplay.empty());
    EXPECT_NE(childDisplay, DisplayName());
    EXPECT_EQ(shown.Recorder()->Keys(), std::string(kTypedKeys, 'P'));
    for (const ClientWindow& window : ClientWindows())
        EXPECT_NE(window.title, "child of the display test");
}

TEST(GuiHarness, TheApplicationRunsFromAProgramFolderOfItsOwnWithTheResourceLibrary) {
    // The program's own idea of its folder and the harness's have to agree, and the check after it
    // shows that this isn't the folder where the test executable lies.
    EXPECT_EQ(platform::ProgramFolder(), guitest::ProgramFolder());
    EXPECT_NE(platform::ProgramFolder(), platform::ProgramPath().parent_path());
    std::string error;
    const platform::ResourceModule* library = platform::ResourceLibrary(&error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_TRUE(std::filesystem::exists(guitest::ProgramFolder() / platform::kResourceLibraryName));
}

// Compares exactly, which suits flat fills. The point is in the picture's coordinates and has to
// lie inside it.
bool SameColour(const wxImage& image, const wxPoint& point, const wxColour& colour) {
    return image.GetRed(point.x, point.y) == colour.Red() &&
           image.GetGreen(point.x, point.y) == colour.Green() &&
           image.GetBlue(point.x, point.y) == colour.Blue();
}

// The casts to int are needed because a channel is an unsigned char, which a stream would print as
// a character.
std::string ColourAt(const wxImage& image, const wxPoint& point) {
    std::ostringstream text;
    text << "(" << int(image.GetRed(point.x, point.y)) << ", " << int(image.GetGreen(point.x, point.y))
         << ", " << int(image.GetBlue(point.x, point.y)) << ") at " << point.x << ", " << point.y;
    return text.str();
}

// Builds a window of flat colours, takes a picture of it with some root around it, and checks
// single pixels on both sides of each border, so a picture shifted by one pixel fails.
TEST(GuiHarness, ScreenShotShowsAWindowsFillWhereItsRectangleSays) {
    const wxColour fill(200, 40, 90), inner(20, 180, 60), black(0, 0, 0);
    ShownFrame shown("filled window", wxPoint(150, 120), wxSize(420, 300));
    wxPanel* panel = new wxPanel(shown.Frame(), wxID_ANY);
    panel->SetBackgroundColour(fill);
    wxPanel* child = new wxPanel(panel, wxID_ANY, wxPoint(50, 60), wxSize(120, 80));
    child->SetBackgroundColour(inner);
    // The recorder would otherwise share the frame with the panel, which the sizer is to stretch
    // over the whole client area.
    shown.Recorder()->Hide();
    shown.Frame()->SetSizer(new wxBoxSizer(wxVERTICAL));
    shown.Frame()->GetSizer()->Add(panel, 1, wxEXPAND);
    shown.Frame()->Layout();
    PumpUntilIdle();

    // The window manager adds its frame some time after the window is shown. Until then the frame
    // widths are 0 and the rectangle computed below would be too small.
    std::vector<ClientWindow> windows;
    WaitFor(
        [&] {
            windows = ClientWindows(::getpid());
            return windows.size() == 1 && windows[0].frameTop > 0;
        },
        "the window manager's frame around the window");
    ASSERT_EQ(windows.size(), 1u);
    const ClientWindow& window = windows[0];
    // The panel fills the client area, so its screen rectangle gives the outer corners of the fill
    // colour.
    const wxRect client = ClientScreenRect(panel);
    EXPECT_TRUE(window.rect.Contains(client)) << "client area outside the window the manager lists";

    // The whole frame with a margin of the black root around it.
    const int margin = 30;
    // The listed rectangle leaves out the manager's border, so the border widths are added on each
    // side. With a window at (150, 120), a left border of 2 and a top border of 20, the frame
    // would start at (148, 100).
    const wxRect frame(window.rect.x - window.frameLeft, window.rect.y - window.frameTop,
                       window.rect.width + window.frameLeft + window.frameRight,
                       window.rect.height + window.frameTop + window.frameBottom);
    // Inflate changes the rectangle it is called on, so it gets a copy: the frame's own corners
    // are needed again below.
    const wxRect area = wxRect(frame).Inflate(margin);
    const wxImage image = ScreenShot(area);
    SavePicture(image, "gui_harness/filled_window.png");
    ASSERT_EQ(image.GetSize(), area.GetSize());

    // Turns a screen position into one in the picture. The frame's top left corner, for example,
    // lands on (30, 30), the width of the margin.
    const auto local = [&](const wxPoint& screen) { return screen - area.GetTopLeft(); };
    const wxRect childRect(child->ClientToScreen(wxPoint(0, 0)), child->GetSize());
    // GetRight and GetBottom give the last pixel inside a rectangle. For the child at x = 50 with
    // a width of 120 that is 169 in the panel, so adding 1 reaches 170, the first pixel of the
    // panel's fill again.
    for (const wxPoint& point :
         {client.GetTopLeft(), client.GetBottomRight(), wxPoint(client.GetRight(), client.GetTop()),
          wxPoint(childRect.GetRight() + 1, childRect.GetBottom() + 1)})
        EXPECT_TRUE(SameColour(image, local(point), fill)) << ColourAt(image, local(point));
    for (const wxPoint& point : {childRect.GetTopLeft(), childRect.GetBottomRight()})
        EXPECT_TRUE(SameColour(image, local(point), inner)) << ColourAt(image, local(point));
    // One pixel beyond the frame on different sides, which has to be the root already.
    for (const wxPoint& point :
         {frame.GetTopLeft() - wxPoint(1, 1), frame.GetBottomRight() + wxPoint(1, 1),
          wxPoint(frame.GetRight() + 1, frame.GetTop()), wxPoint(frame.GetLeft() - 1, frame.GetBottom())})
        EXPECT_TRUE(SameColour(image, local(point), black)) << ColourAt(image, local(point));
    // The frame the window manager draws is not the root.
    EXPECT_FALSE(SameColour(image, local(frame.GetTopLeft() + wxPoint(window.frameLeft + 5, 1)), black));
}

// Each block has its own script, since an unanswered entry is reported when the script is
// destroyed.
TEST(GuiHarness, ScriptedBoxesAnswerAndUnscriptedBoxesFailWithTheirText) {
    {
        MessageBoxScript boxes;
        boxes.Expect("Save the changes?", platform::kMessageYesNoCancel | platform::kMessageIconQuestion,
                     platform::kAnswerNo);
        EXPECT_EQ(platform::ShowMessageBox("Save the changes?", "Kalvo 3D",
                                           platform::kMessageYesNoCancel | platform::kMessageIconQuestion),
                  platform::kAnswerNo);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].caption, "Kalvo 3D");

        // EXPECT_NONFATAL_FAILURE takes exactly one failure with the given text. The inner
        // comparison therefore has to hold, which shows that the unexpected box was also answered,
        // here with No.
        EXPECT_NONFATAL_FAILURE(EXPECT_EQ(platform::ShowMessageBox("Nobody expects this box", "Kalvo 3D",
                                                                   platform::kMessageYesNo),
                                          platform::kAnswerNo),
                                "Nobody expects this box");
    }
    // The script lives inside the checked statement, so the failure from its destructor falls
    // within it and is caught.
    EXPECT_NONFATAL_FAILURE(
        {
            MessageBoxScript boxes;
            boxes.Expect("A box that never comes", platform::kMessageOk, platform::kAnswerOk);
        },
        "A box that never comes");
    // The text matches and the buttons don't: a script checks the style as well.
    EXPECT_NONFATAL_FAILURE(
        {
            MessageBoxScript boxes;
            boxes.Expect("Replace the file?", platform::kMessageYesNo, platform::kAnswerYes);
            platform::ShowMessageBox("Replace the file?", "Kalvo 3D", platform::kMessageOkCancel);
        },
        "style");
}

// The program's own box handler shows wxMessageDialog, which the harness catches: boxes scripted
// before the program installs its handlers still reach the script, with their style and answer.
TEST(GuiHarness, BoxesShownAsDialogsReachTheScriptWithTheirStyleAndAnswer) {
    struct Case {
        unsigned style;
        int answer;
    };
    // The style number is part of each box's text, so the styles have to differ from one another
    // for each box to find its own entry.
    const Case cases[] = {
        {platform::kMessageOk | platform::kMessageIconError, platform::kAnswerOk},
        {platform::kMessageOkCancel | platform::kMessageIconWarning, platform::kAnswerCancel},
        {platform::kMessageYesNo | platform::kMessageIconQuestion, platform::kAnswerYes},
        {platform::kMessageYesNo, platform::kAnswerNo},
        {platform::kMessageYesNoCancel | platform::kMessageIconInformation, platform::kAnswerCancel},
        {platform::kMessageYesNoCancel | platform::kMessageIconQuestion, platform::kAnswerYes},
    };
    {
        MessageBoxScript boxes;
        for (const Case& c : cases)
            boxes.Expect("Box " + std::to_string(c.style), c.style, c.answer);
        // Comes after the script has been made and filled, so the boxes below go through the
        // program's handler as real dialogs and must still meet the script's entries.
        InstallPlatformHandlers();
        for (const Case& c : cases)
            EXPECT_EQ(platform::ShowMessageBox("Box " + std::to_string(c.style), "Kalvo 3D", c.style),
                      c.answer)
                << "style " << c.style;
    }
    // The script has gone out of scope, while the program's handlers are still in place: an
    // unscripted dialog has to fail with its text as well.
    EXPECT_NONFATAL_FAILURE(
        platform::ShowMessageBox("An unscripted dialog box", "Kalvo 3D", platform::kMessageOk),
        "An unscripted dialog box");
    // Puts the harness's handlers back, because the tests that follow in this process count on
    // them.
    InstallScriptHandlers();
}

TEST(GuiHarness, ScriptedPromptsAnswerAndBeepsAreCounted) {
    {
        PromptScript prompts;
        // File answers are used up in the order they were given: the first prompt gets the path,
        // the second is cancelled. The folder answer waits for the folder prompt.
        prompts.AnswerFile({"/tmp/scene.k3d"}, 1).CancelFile().AnswerFolder("/tmp/images");
        FilePromptRequest open;
        open.title = "Open";
        open.filter = "Scenes (*.k3d)|*.k3d|All Files (*.*)|*.*";
        const PromptAnswer chosen = PromptForFile(open);
        EXPECT_TRUE(chosen.ok);
        EXPECT_EQ(chosen.paths, std::vector<std::string>{"/tmp/scene.k3d"});
        EXPECT_EQ(chosen.filterIndex, 1);
        EXPECT_FALSE(PromptForFile(open).ok);
        EXPECT_EQ(PromptForFolder({}).paths, std::vector<std::string>{"/tmp/images"});
        // The cancelled prompt is recorded too, so the script shows what was asked and not merely
        // what was answered.
        ASSERT_EQ(prompts.FileRequests().size(), 2u);
        EXPECT_EQ(prompts.FileRequests()[0].filter, open.filter);
        // Both file answers are used up by now, so a third prompt has nothing left and fails with
        // its title.
        EXPECT_NONFATAL_FAILURE(PromptForFile(open), "unexpected file prompt \"Open\"");
    }
    FolderPromptRequest folder;
    folder.title = "Choose a folder";
    // Asked after the script has ended, which shows that a prompt fails without any script as
    // well.
    EXPECT_NONFATAL_FAILURE(PromptForFolder(folder), "Choose a folder");

    BeepCounter beeps;
    platform::Beep();
    platform::Beep();
    EXPECT_EQ(beeps.Count(), 2);
}

TEST(GuiHarness, DragsStartedThroughTheDragFunctionAnswerTheScriptedEffect) {
    ShownFrame shown("drag source");
    wxTextDataObject data("dragged text");
    // What the source allows, what the script asks for, and what StartDrag has to return for the
    // two.
    struct Case {
        unsigned allowed;
        unsigned scripted;
        unsigned answered;
    };
    const Case cases[] = {
        {platform::kDragCopy | platform::kDragMove, platform::kDragMove, platform::kDragMove},
        {platform::kDragCopy, platform::kDragCopy, platform::kDragCopy},
        {platform::kDragCopy | platform::kDragMove, platform::kDragNone, platform::kDragNone},
        // An effect the caller did not offer counts as none.
        {platform::kDragCopy, platform::kDragLink, platform::kDragNone},
    };
    DragScript drags;
    // All the effects are queued before the first drag, and the drags then take them in the same
    // order.
    for (const Case& c : cases)
        drags.Expect(c.scripted);
    for (const Case& c : cases)
        EXPECT_EQ(platform::StartDrag(c.allowed, &data, shown.Frame()), c.answered)
            << "allowed " << c.allowed;
    ASSERT_EQ(drags.Started().size(), std::size(cases));
    EXPECT_EQ(drags.Started()[0].allowedEffects, platform::kDragCopy | platform::kDragMove);
    // The pointers are compared, so the script has to have received the caller's own object and
    // window.
    EXPECT_EQ(drags.Started()[0].dataObject, &data);
    EXPECT_EQ(drags.Started()[0].sourceWindow, shown.Frame());
    // The queue is empty after the four cases, so one more drag counts as unexpected.
    EXPECT_NONFATAL_FAILURE(platform::StartDrag(platform::kDragCopy, &data), "unexpected drag");
}

// One dialog is shown three times: ended by the script, ended by its own button, and shown with
// nothing scripted.
TEST(GuiHarness, ModalDialogsRunTheScriptedStepsWhileShown) {
    wxDialog dialog(nullptr, wxID_ANY, "Scripted dialog");
    wxTextCtrl* text = new wxTextCtrl(&dialog, wxID_ANY);
    wxButton* ok = new wxButton(&dialog, wxID_OK, "OK");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text, 0, wxEXPAND | wxALL, 10);
    sizer->Add(ok, 0, wxALL, 10);
    dialog.SetSizerAndFit(sizer);

    ModalDialogScript modal;
    bool wasShown = false, wasModal = false;
    // ShowModal doesn't return until the dialog ends, so the steps have to be handed over
    // beforehand. They note the dialog's state from inside its loop, and the script then ends it
    // with the given answer.
    modal.Expect(
        [&](wxDialog& shown) {
            wasShown = shown.IsShownOnScreen();
            wasModal = shown.IsModal();
            text->ChangeValue("typed in the dialog");
        },
        wxID_APPLY);
    // The dialog has no Apply button, so this answer can't come from anywhere but the script.
    EXPECT_EQ(dialog.ShowModal(), wxID_APPLY);
    EXPECT_TRUE(wasShown);
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(text->GetValue(), "typed in the dialog");
    EXPECT_FALSE(dialog.IsShown());

    // Steps that end the dialog themselves (a click on its OK button) decide its answer.
    modal.Expect([&](wxDialog&) { Click(ok, wxPoint(ok->GetSize().x / 2, ok->GetSize().y / 2)); },
                 wxID_CANCEL);
    // The script offers Cancel, but the click has already ended the dialog with OK, and that
    // answer stands.
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(modal.Shown(), (std::vector<std::string>{"Scripted dialog", "Scripted dialog"}));

    int answer = 0;
    // Without a script entry the dialog is still ended, with Cancel, so a forgotten entry gives a
    // failure and not a test that hangs.
    EXPECT_NONFATAL_FAILURE(answer = dialog.ShowModal(), "unexpected modal dialog \"Scripted dialog\"");
    EXPECT_EQ(answer, wxID_CANCEL);
}

TEST(GuiHarness, CommandsAndUpdateQueriesTakeTheFramesHandlerChain) {
    ShownFrame shown("command target");
    constexpr int kFrameCommand = 9001, kPushedCommand = 9002, kUnhandled = 9003;
    int frameCommands = 0, pushedCommands = 0;
    shown.Frame()->Bind(
        wxEVT_MENU, [&](wxCommandEvent&) { ++frameCommands; }, kFrameCommand);
    shown.Frame()->Bind(
        wxEVT_UPDATE_UI,
        [](wxUpdateUIEvent& event) {
            event.Enable(false);
            event.Check(true);
            event.SetText("Frame &Command");
        },
        kFrameCommand);
    // A handler pushed onto a window is asked before the window itself. The frame's own command
    // must still get through it, and the pushed one must be found without the frame knowing it.
    wxEvtHandler pushed;
    pushed.Bind(
        wxEVT_MENU, [&](wxCommandEvent&) { ++pushedCommands; }, kPushedCommand);
    shown.Frame()->PushEventHandler(&pushed);

    EXPECT_TRUE(SendCommand(shown.Frame(), kFrameCommand));
    EXPECT_TRUE(SendCommand(shown.Frame(), kPushedCommand));
    // No handler takes this identifier, and SendCommand reports that by returning false.
    EXPECT_FALSE(SendCommand(shown.Frame(), kUnhandled));
    EXPECT_EQ(frameCommands, 1);
    EXPECT_EQ(pushedCommands, 1);

    // The update handler above sets all three properties away from the usual state, so each check
    // shows that the query really carried the handler's value back.
    const CommandState state = QueryCommand(shown.Frame(), kFrameCommand);
    EXPECT_TRUE(state.handled);
    EXPECT_FALSE(state.enabled);
    EXPECT_TRUE(state.checked);
    EXPECT_TRUE(state.hasText);
    EXPECT_EQ(state.text, "Frame &Command");
    const CommandState none = QueryCommand(shown.Frame(), kUnhandled);
    EXPECT_FALSE(none.handled);
    EXPECT_FALSE(none.hasText);
    // The frame doesn't own the pushed handler, which is a local and is destroyed before the
    // frame. It has to be taken off while both are still there.
    shown.Frame()->PopEventHandler();
}

// The system keeps the environment a process was started with as NAME=value entries, each ended by
// a zero byte. The equals sign is part of the comparison, so HOME doesn't match a longer name that
// begins with it. For HOME=/tmp/a the value starts at index 5. A file that can't be read also
// gives "(unset)".
std::string EnvironmentOf(pid_t pid, const std::string& name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string entry;
    while (std::getline(file, entry, '\0'))
        if (entry.starts_with(name + "="))
            return entry.substr(name.size() + 1);
    return "(unset)";
}

TEST(GuiHarness, TheRunnerStartsTheCopiedProgramOnThisDisplayWithItsOwnProfile) {
    ProgramRunner runner;
    ASSERT_EQ(runner.SetupError(), "");
    EXPECT_TRUE(std::filesystem::exists(runner.ProgramFolder() / "Kalvo3D"));
    EXPECT_TRUE(std::filesystem::exists(runner.ProgramFolder() / "libKalvo3DRes.so"));

    ProgramOptions options;
    const auto start = std::chrono::steady_clock::now();
    // Becomes true half a second after the time taken above, which includes the start of the
    // program.
    options.until = [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500); };
    std::string exe, display, config, home, wayland, given, inherited;
    // The entries under /proc vanish with the process, so they are copied while it runs and
    // compared after the run.
    options.whileRunning = [&](pid_t pid) {
        exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").string();
        display = EnvironmentOf(pid, "DISPLAY");
        config = EnvironmentOf(pid, "XDG_CONFIG_HOME");
        home = EnvironmentOf(pid, "HOME");
        wayland = EnvironmentOf(pid, "WAYLAND_DISPLAY");
        given = EnvironmentOf(pid, "KALVO_GUI_TEST_GIVEN");
        inherited = EnvironmentOf(pid, "KALVO_GUI_TEST_INHERITED");
    };
    // One variable is added for the program, and one that this process sets just below is to be
    // withheld from it.
    options.environment = {{"KALVO_GUI_TEST_GIVEN", "given"}};
    options.unset = {"KALVO_GUI_TEST_INHERITED"};
    ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    ::setenv("KALVO_GUI_TEST_INHERITED", "inherited", 1);
    // Both variables are set in this process during the run alone. Seeing them as unset in the
    // program shows that the runner removed them and that they weren't simply missing.
    const ProgramRun run = runner.Run(options);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("KALVO_GUI_TEST_INHERITED");
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.conditionMet) << run.standardError;
    EXPECT_FALSE(run.timedOut);
    // The program may end by itself or by the runner's SIGTERM. Another signal would mean that it
    // crashed.
    EXPECT_TRUE(run.exited || run.termSignal == SIGTERM) << run.standardError;
    EXPECT_EQ(exe, (runner.ProgramFolder() / "Kalvo3D").string());
    EXPECT_EQ(display, DisplayName());
    EXPECT_EQ(config, runner.ConfigFolder().string());
    EXPECT_EQ(home, runner.HomeFolder().string());
    EXPECT_EQ(wayland, "(unset)");
    EXPECT_EQ(given, "given");
    EXPECT_EQ(inherited, "(unset)");

    // With false the library is left out of the copy, which allows a start without it to be tried.
    ProgramRunner withoutLibrary(false);
    EXPECT_FALSE(std::filesystem::exists(withoutLibrary.ProgramFolder() / "libKalvo3DRes.so"));
}

TEST(GuiHarness, TheStartupLogIsCompleteOnlyWithItsLastLineEnded) {
    ProgramRunner runner;
    const std::string last = kStartupLogLastLine;
    // The log counts as complete when its final line is exactly the expected one and is ended,
    // with or without a carriage return. A line still being written, a line after it or extra text
    // in front of it all make it incomplete.
    const struct {
        std::string log;
        bool complete;
    } cases[] = {
        {"Starting.\r\n" + last + "\r\n", true},
        {last + "\n", true},
        {"Starting.\r\n" + last, false},
        {"Starting.\r\n" + last + "\r\nAnother line.\r\n", false},
        {"Starting.\r\nNot " + last + "\r\n", false},
        {"", false},
    };
    // Asked before a log has been written: a missing one counts as incomplete.
    EXPECT_FALSE(runner.LogComplete());
    for (const auto& c : cases) {
        // Opening the file cuts off the case before it, binary mode keeps the line ends as given,
        // and the stream is closed before LogComplete reads the file.
        std::ofstream(runner.LogPath(), std::ios::binary) << c.log;
        EXPECT_EQ(runner.LogComplete(), c.complete) << c.log;
    }
}

} // namespace

namespace {

// A drop target that takes text and ends the drop with a move.
class MovingTextTarget : public wxTextDropTarget {
public:
    // Returning true accepts the text. A false here would make the drop end without an effect.
    bool OnDropText(wxCoord, wxCoord, const wxString& text) override {
        m_dropped = text;
        return true;
    }
    wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override { return wxDragMove; }
    // The base class fetches the data and passes it to OnDropText. A refusal stays a refusal;
    // otherwise the answer is a move, whatever effect was suggested, so the source can tell the
    // target's choice from a default.
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override {
        return wxTextDropTarget::OnData(x, y, def) == wxDragNone ? wxDragNone : wxDragMove;
    }
    const wxString& Dropped() const { return m_dropped; }

private:
    wxString m_dropped;
};

// The program's drag handler runs the desktop's drag: the drop on another window ends it with the
// effect the target chose.
TEST(GuiHarness, TheProgramsDragHandlerAnswersTheEffectOfTheDrop) {
    ShownFrame shown("drag and drop", wxPoint(100, 80), wxSize(500, 300));
    shown.Recorder()->Hide();
    wxPanel* source = new wxPanel(shown.Frame(), wxID_ANY, wxPoint(0, 0), wxSize(200, 200));
    wxPanel* target = new wxPanel(shown.Frame(), wxID_ANY, wxPoint(250, 0), wxSize(200, 200));
    source->SetBackgroundColour(*wxBLUE);
    target->SetBackgroundColour(*wxGREEN);
    // The window takes over the drop target and deletes it. The pointer stays usable for the last
    // check because the frame lives until the end of the test.
    auto* dropTarget = new MovingTextTarget;
    target->SetDropTarget(dropTarget);
    InstallPlatformHandlers();
    PumpUntilIdle();

    const wxPoint targetCentre = target->ClientToScreen(wxPoint(100, 100));
    // The drag runs its own loop: the pointer moves over the target and lets go from a timer.
    wxTimer steps;
    // Steps 0 to 7 move the pointer from 32 to 4 pixels left of the target's centre, 4 at a time,
    // step 8 lets go, and a later one stops the timer. At 60 ms a step, the release comes after
    // about half a second.
    int step = 0;
    steps.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxUIActionSimulator simulator;
        if (step < 8)
            simulator.MouseMove(targetCentre + wxPoint(step * 4 - 32, 0));
        else if (step == 8)
            simulator.MouseUp();
        else
            steps.Stop();
        ++step;
    });
    bool started = false;
    // 99 marks a drag that hasn't ended yet. It is replaced when StartDrag returns, and the wait
    // below watches for that.
    unsigned effect = 99;
    source->Bind(wxEVT_MOTION, [&](wxMouseEvent& event) {
        // The drag's own loop can deliver more motion events to this handler. The flag is set
        // before StartDrag, so they can't start a second drag inside the first.
        if (!event.LeftIsDown() || started)
            return;
        started = true;
        wxTextDataObject data("dragged cell");
        // Started before the drag, because StartDrag holds up this handler until the drop. The
        // data object can be a local for the same reason.
        steps.Start(60);
        // Has to be a named object: a temporary would be gone before StartDrag runs.
        const UncheckedAllocations leaksOfTheDragSource;
        effect = platform::StartDrag(platform::kDragCopy | platform::kDragMove, &data, source);
    });

    // The button goes down over the source and the pointer then moves with it held, which is what
    // the motion handler waits for.
    MoveMouse(source, wxPoint(100, 100));
    MouseDown();
    MoveMouse(source, wxPoint(110, 104));
    MoveMouse(source, wxPoint(120, 108));
    WaitFor([&] { return effect != 99; }, "the end of the drag");
    steps.Stop();
    MouseUp();
    // As in the box test, later tests expect the scripted handlers and not a real drag.
    InstallScriptHandlers();

    EXPECT_TRUE(started);
    // Both effects were offered, so the move is the target's choice, handed back through the
    // program's handler.
    EXPECT_EQ(effect, platform::kDragMove);
    EXPECT_EQ(dropTarget->Dropped(), "dragged cell");
}

} // namespace

namespace {

// A GL canvas that clears to one colour.
class ClearedCanvas : public wxGLCanvas {
public:
    // The context is made from the finished canvas, and the paint handler makes it current before
    // the first GL call. The buffers are swapped because the canvas is double-buffered: without
    // that the cleared colour would stay in the back buffer.
    ClearedCanvas(wxWindow* parent, const wxGLAttributes& attributes)
        : wxGLCanvas(parent, attributes, wxID_ANY, wxDefaultPosition, wxSize(240, 160)), m_context(this) {
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            // wxWidgets wants a paint DC made in each paint handler, even when the drawing itself
            // goes through GL.
            wxPaintDC dc(this);
            SetCurrent(m_context);
            glViewport(0, 0, GetSize().x, GetSize().y);
            glClearColor(0.2f, 0.6f, 0.9f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glFlush();
            SwapBuffers();
            // Counted after the swap, so a count above 0 means that a picture has been handed over
            // for display.
            ++m_paints;
        });
    }
    int Paints() const { return m_paints; }

private:
    wxGLContext m_context;
    int m_paints = 0;
};

TEST(GuiHarness, ScreenShotsShowGlCanvasesAsDrawn) {
    ShownFrame shown("GL canvas");
    shown.Recorder()->Hide();
    wxGLAttributes attributes;
    // Double buffering has to be asked for here, since the canvas swaps its buffers, and EndList
    // has to close the list.
    attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
    ASSERT_TRUE(wxGLCanvas::IsDisplaySupported(attributes));
    auto* canvas = new ClearedCanvas(shown.Frame(), attributes);
    WaitUntilShown(canvas);
    // Being shown doesn't mean being painted, so the test waits for the first paint before it
    // takes the picture.
    WaitFor([&] { return canvas->Paints() > 0; }, "the canvas to be drawn");
    const wxImage image = ScreenShot(canvas);
    SavePicture(image, "gui_harness/gl_canvas.png");
    ASSERT_EQ(image.GetSize(), canvas->GetClientSize());
    // Two opposite corners and the middle, so a picture that is shifted or covers part of the
    // canvas is noticed.
    for (const wxPoint& point : {wxPoint(0, 0), wxPoint(image.GetWidth() - 1, image.GetHeight() - 1),
                                 wxPoint(image.GetWidth() / 2, image.GetHeight() / 2)}) {
        // The clear colour scaled to 255: 0.2 gives 51, 0.6 gives 153 and 0.9 gives 229.5. The
        // tolerance of 1 allows for rounding either way.
        EXPECT_NEAR(image.GetRed(point.x, point.y), 51, 1) << ColourAt(image, point);
        EXPECT_NEAR(image.GetGreen(point.x, point.y), 153, 1) << ColourAt(image, point);
        EXPECT_NEAR(image.GetBlue(point.x, point.y), 230, 1) << ColourAt(image, point);
    }
}

} // namespace
