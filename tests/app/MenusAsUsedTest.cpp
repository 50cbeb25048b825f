// The program's menus, accelerators and edit tool bar as a user meets them: at the first start, after
// File Open with no document, when started with a scene file, and with no document at all. Menus are
// read from the frame's menu bar; keys go through the harness to the focused window.

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CAppView.h"
#include "app/CEditToolbar.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "tests/app/AppSessionSupport.h"
#include "tests/app/SceneFileTestSupport.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using apptest::AppSession;
namespace fs = std::filesystem;

// With a document open the checks below look for kImport and kWindowNext in the bar; kPreferences
// is the one item that Edit keeps without a document.
constexpr int kImport = 9922;
constexpr int kWindowNext = 9258;
constexpr int kPreferences = 9252;

// GetMenuLabelText drops the mnemonic mark, so a menu written "&File" reads "File". A null bar
// gives an empty list, which fails a caller's comparison instead of crashing it.
std::vector<std::string> MenuTitles(wxMenuBar* bar) {
    std::vector<std::string> titles;
    if (bar != nullptr)
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            titles.push_back(bar->GetMenuLabelText(i).utf8_string());
    return titles;
}

// FindItem searches submenus too, so an item counts wherever it sits in the bar.
bool HasItem(wxMenuBar* bar, int id) {
    return bar != nullptr && bar->FindItem(id) != nullptr;
}

// The ids of a top menu's items, separators left out.
std::vector<int> ItemIds(wxMenuBar* bar, const char* title) {
    std::vector<int> ids;
    // FindMenu ignores mnemonics in the title. A missing bar and a missing menu both end as an
    // empty list, so a caller expecting items sees a mismatch.
    const int index = bar != nullptr ? bar->FindMenu(title) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        return ids;
    // Submenus are not entered: a submenu counts as one item with its own id.
    for (wxMenuItem* item : bar->GetMenu(size_t(index))->GetMenuItems())
        if (!item->IsSeparator())
            ids.push_back(item->GetId());
    return ids;
}

// The window of the active document that takes keys: its first view; the frame's client area without
// a document.
wxWindow* KeyWindow(CMainFrame* frame) {
    CAppDoc* doc = frame->GetActiveDocument();
    CAppView* view = doc != nullptr ? doc->GetView(0) : nullptr;
    // A first view that has no canvas yet also falls back to the client area.
    return view != nullptr && view->GetCanvas() != nullptr ? view->GetCanvas() : frame->GetClientArea();
}

// The document's menu and table are the frame's: its bar is shown, its keys act (Ctrl+S asks where to
// save the unnamed document).
void ExpectDocumentMenuAndKeys(CMainFrame* frame) {
    // A failed ASSERT leaves only this helper; the calling test goes on after it.
    CAppDoc* doc = frame->GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    wxMenuBar* bar = frame->GetMenuBar();
    // Compares the pointers, since another bar with the same titles would pass the title check
    // alone.
    EXPECT_EQ(bar, doc->GetDefaultMenu());
    EXPECT_EQ(MenuTitles(bar), (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
    for (int id : {cmd::kFileClose, cmd::kFileSave, cmd::kFileSaveAs, kImport, cmd::kExport3DSScene,
                   cmd::kEditUndo, kWindowNext})
        EXPECT_TRUE(HasItem(bar, id)) << id;
    // The harness gives the key to the focused window, so without focus the accelerator would not
    // be tested.
    ASSERT_TRUE(guitest::FocusWindow(KeyWindow(frame)));
    guitest::PromptScript prompts;
    // The script has to be in place before the key is pressed. Cancelling ends the save without a
    // file, and the request is still counted.
    prompts.CancelFile();
    guitest::PressKey('S', wxMOD_CONTROL);
    guitest::PumpUntilIdle();
    EXPECT_EQ(prompts.FileRequests().size(), 1u) << "Ctrl+S asks for the name of the unnamed document";
}

// The counterpart of ExpectDocumentMenuAndKeys: no Window menu, and the document's commands are
// gone from the whole bar, not merely disabled.
void ExpectNoDocumentMenu(CMainFrame* frame) {
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_EQ(MenuTitles(bar), (std::vector<std::string>{"File", "Edit", "View", "Help"}));
    for (int id : {cmd::kFileClose, cmd::kFileSave, cmd::kFileSaveAs, kImport, cmd::kExport3DSScene})
        EXPECT_FALSE(HasItem(bar, id)) << id;
    // Compares the complete list, so an extra item in Edit fails as well as a missing one.
    EXPECT_EQ(ItemIds(bar, "Edit"), std::vector<int>{kPreferences});
}

// The wx assertions raised while it lives.
class AssertionLog {
public:
    // wxSetAssertHandler returns the handler it replaces, kept here for the destructor. Only one
    // log may live at a time: s_log holds a single pointer, and the destructor sets it to null,
    // not to an earlier log.
    AssertionLog() : m_previous(wxSetAssertHandler(&Record)) { s_log = this; }
    ~AssertionLog() {
        // The old handler goes back first, so Record is no longer installed when s_log becomes
        // null.
        wxSetAssertHandler(m_previous);
        s_log = nullptr;
    }
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    // The handler is a plain function without an object, so it reaches the living log through
    // s_log. It only notes the failure and returns, so the code that asserted runs on. An entry
    // has the form "menu.cpp(12): condition: message".
    static void Record(const wxString& file, int line, const wxString&, const wxString& condition,
                       const wxString& message) {
        if (s_log != nullptr)
            s_log->m_messages.push_back(
                wxString::Format("%s(%d): %s: %s", file, line, condition, message).utf8_string());
    }
    wxAssertHandler_t m_previous;
    std::vector<std::string> m_messages;
    static inline AssertionLog* s_log = nullptr;
};

// Each test starts its own AppSession in its body, because the start documents and arguments
// differ from test to test.
class MenusAsUsed : public ::testing::Test {
protected:
    void SetUp() override { m_folder = scenefiletest::MakeTemporaryFolder("kalvo-menus"); }
    void TearDown() override {
        // With an error code remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    std::string ScenePath() {
        const std::string path = (m_folder / "scene.q3d").string();
        // Written at the first call only; later calls return the same path, so a test can use it
        // both as the argument and as the expected file name.
        if (!fs::exists(path))
            scenefiletest::WriteSceneFile(path);
        return path;
    }
    fs::path m_folder;
};

TEST_F(MenusAsUsed, TheFirstStartShowsTheNewDocumentsMenuAndKeys) {
    AppSession session;
    // Comes before Start, which then leaves the start's document open; the tests without this call
    // begin with no active document.
    session.KeepStartDocuments();
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    guitest::PumpUntilIdle();
    ExpectDocumentMenuAndKeys(frame);
}

TEST_F(MenusAsUsed, AStartWithASceneFileShowsItsDocumentsMenuAndKeys) {
    AppSession session;
    session.KeepStartDocuments();
    ASSERT_TRUE(session.Start({KTString(ScenePath().c_str())}));
    CMainFrame* frame = session.App().GetMainFrame();
    guitest::PumpUntilIdle();
    ASSERT_NE(frame->GetActiveDocument(), nullptr);
    EXPECT_EQ(frame->GetActiveDocument()->GetFilename().utf8_string(), ScenePath());
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_EQ(bar, frame->GetActiveDocument()->GetDefaultMenu());
    EXPECT_TRUE(HasItem(bar, cmd::kFileClose));
    EXPECT_TRUE(HasItem(bar, kWindowNext));
}

TEST_F(MenusAsUsed, FileOpenWithoutADocumentShowsTheOpenedDocumentsMenuAndClosingBringsTheFramesBack) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    ASSERT_EQ(frame->GetActiveDocument(), nullptr);
    ExpectNoDocumentMenu(frame);
    {
        // The script lives only for this block, so its file answer serves File Open alone.
        guitest::PromptScript prompts;
        prompts.AnswerFile({ScenePath()});
        EXPECT_TRUE(guitest::SendCommand(frame, cmd::kFileOpen));
    }
    guitest::PumpUntilIdle();
    ASSERT_NE(frame->GetActiveDocument(), nullptr);
    // Read again after opening, because the frame now shows another bar than the one checked
    // above.
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_EQ(bar, frame->GetActiveDocument()->GetDefaultMenu());
    EXPECT_TRUE(HasItem(bar, cmd::kFileSave));
    EXPECT_TRUE(HasItem(bar, kWindowNext));
    // Closed again: the frame's own menu.
    EXPECT_TRUE(guitest::SendCommand(frame, cmd::kFileClose));
    // The menu is read only after the document is gone, as the frame's own bar returns with the
    // closing.
    guitest::WaitFor([&] { return frame->GetActiveDocument() == nullptr; }, "the document to close");
    guitest::PumpUntilIdle();
    ExpectNoDocumentMenu(frame);
}

TEST_F(MenusAsUsed, WithoutADocumentTheDocumentsButtonsAreDisabledAndCtrlOOpens) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    CEditToolbar* bar = frame->GetEditToolbar();
    ASSERT_NE(bar, nullptr);
    guitest::PumpUntilIdle();
    for (int command : CEditToolbar::kCommands) {
        wxWindow* button = bar->GetButton(command);
        ASSERT_NE(button, nullptr) << command;
        // The equality works both ways: these two buttons must be enabled and every other one in
        // kCommands disabled.
        const bool applicationCommand = command == 57600 || command == 57601;
        EXPECT_EQ(button->IsEnabled(), applicationCommand) << command;
    }
    // No document is open, so KeyWindow gives the frame's client area here.
    ASSERT_TRUE(guitest::FocusWindow(KeyWindow(frame)));
    {
        guitest::PromptScript prompts;
        prompts.CancelFile();
        guitest::PressKey('O', wxMOD_CONTROL);
        guitest::PumpUntilIdle();
        EXPECT_EQ(prompts.FileRequests().size(), 1u) << "Ctrl+O asks for a file";
    }
    // With a document the object, undo and redo buttons follow their handlers again.
    EXPECT_TRUE(guitest::SendCommand(frame, cmd::kFileNew));
    // wx refreshes enabled states in idle time, so the buttons are read only after pumping.
    guitest::PumpUntilIdle();
    ASSERT_NE(frame->GetActiveDocument(), nullptr);
    EXPECT_TRUE(bar->GetButton(cmd::kNewCube)->IsEnabled());
    EXPECT_FALSE(bar->GetButton(57643)->IsEnabled()) << "nothing to undo";
    // The new cube is an undoable step, which turns the button checked above from disabled to
    // enabled.
    EXPECT_TRUE(guitest::SendCommand(frame, cmd::kNewCube));
    guitest::PumpUntilIdle();
    EXPECT_TRUE(bar->GetButton(57643)->IsEnabled());
}

TEST_F(MenusAsUsed, EveryMenuOfTheFrameAndTheDocumentUpdatesWithoutAnAssertion) {
    AppSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    // The frame's, the web assistant's and the document's five, as each is shown.
    for (int id : {128, 732, 129, 228, 1009, 1010, 223}) {
        SCOPED_TRACE(id);
        wxMenuBar* bar = LoadMenuBarResource(id);
        ASSERT_NE(bar, nullptr);
        // A new log for each bar, so a message is reported under the id that SCOPED_TRACE names.
        AssertionLog log;
        // The bar is never attached to the frame, so UpdateUI is given the frame as the source
        // whose handlers answer the update events.
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            bar->GetMenu(i)->UpdateUI(frame);
        EXPECT_EQ(log.Messages(), std::vector<std::string>());
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            for (wxMenuItem* item : bar->GetMenu(i)->GetMenuItems())
                if (!item->IsSeparator())
                    EXPECT_FALSE(item->GetItemLabelText().empty()) << item->GetId();
        // The frame never took this bar, so the test frees it.
        delete bar;
    }
}

} // namespace
