// Help, tutorials, the manual and the web links: the web-links file the test writes, the page the web
// assistant pane shows, and the web assistant tool bar's layout and buttons.
#include "app/CAppWebAssistantView.h"
#include "app/CWebAssistantToolbar.h"
#include "app/CommandIds.h"
#include "pages/KTImageButtons.h"
#include "pages/KTTextButtons.h"
#include "platform/MessageBox.h"
#include "tests/app/AppDocTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <wx/aui/framemanager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Reads a string from the program's own table, so the expected menu and message texts follow the
// resources instead of being repeated here as literals.
KTString Loaded(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// Each test runs against a freshly started program and begins with neither the links file nor the
// local tutorial page on disk, so a test that needs one writes it first. Both paths are taken from
// the program, which makes the tests write where the program looks.
class HelpLinksTest : public doctest::StartedProgram {
protected:
    void SetUp() override {
        StartedProgram::SetUp();
        // A fatal failure in the base set-up only returns from that function; without this check
        // the lines below would use app although the program had not started.
        if (HasFatalFailure())
            return;
        links = app->m_strWebLinksFile.GetString();
        tutorials = fs::path(g_TutorialsFolder.GetString()) / "TutorialContents.html";
        std::error_code ec;
        // With an error code the removal does not throw, and a file that is not there is no error.
        fs::remove(links, ec);
        fs::remove(tutorials, ec);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove(links, ec);
        fs::remove(tutorials, ec);
        // Mode 5 is the web assistant's; it is left before the program stops. The frame can be
        // null here, because googletest runs the tear-down even when the set-up failed.
        if (frame != nullptr && frame->GetEditorMode() == 5)
            frame->SetEditorMode(0, nullptr);
        StartedProgram::TearDown();
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the program is asked for an address.
    void WriteLinks(const std::string& text) { std::ofstream(links) << text; }

    fs::path links;
    fs::path tutorials;
};

TEST_F(HelpLinksTest, AddressesComeFromTheWebLinksFile) {
    // The prefix has 20 characters, so with 280 more the address is 300 long, past the length the
    // program returns.
    const std::string longUrl = "https://example.org/" + std::string(280, 'a');
    ASSERT_EQ(longUrl.size(), 300u);
    // The sections vary on purpose: a comment line, names and keys in other letter case, blanks
    // around the equals sign, a value in quotes, and a section whose only key is not URL.
    WriteLinks("; the program's web links\n"
               "[WEB_ASSISTANT]\nURL=https://example.org/start\n"
               "[home page]\nurl = " +
               longUrl +
               "\n"
               "[CUSTOMERS ONLY]\nAddress=https://example.org/not-the-key\n"
               "[Tech Support]\nURL=\"https://example.org/support\"\n");
    EXPECT_STREQ(app->GetWebAssistantURL().GetString(), "https://example.org/start");
    // The address is cut to 254 characters, here the 20 of the prefix and 234 of the letters.
    EXPECT_EQ(std::string(app->GetHomePageURL().GetString()), longUrl.substr(0, 254));
    // The quotes around the value are dropped.
    EXPECT_STREQ(app->GetTechSupportURL().GetString(), "https://example.org/support");
    // A section without the key, and a section that is missing.
    EXPECT_TRUE(app->GetCustomersURL().IsEmpty());
    // This also relies on the set-up having removed the local tutorial page, which would otherwise
    // supply an address.
    EXPECT_TRUE(app->GetTutorialsURL().IsEmpty());
    EXPECT_TRUE(guitest::QueryCommand(frame, cmd::kHomePage).enabled);
    EXPECT_TRUE(guitest::QueryCommand(frame, cmd::kTechnicalSupport).enabled);

    // Without the file every address is empty and the two items are disabled.
    fs::remove(links);
    // The getters are called again after the removal, so empty answers show that earlier addresses
    // are not remembered.
    for (const KTString& url : {app->GetWebAssistantURL(), app->GetHomePageURL(), app->GetTechSupportURL(),
                                app->GetCustomersURL(), app->GetTutorialsURL()})
        EXPECT_TRUE(url.IsEmpty());
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kHomePage).enabled);
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kTechnicalSupport).enabled);
}

TEST_F(HelpLinksTest, LocalTutorialsWinOverTheOnlineOnes) {
    WriteLinks("[TUTORIALS]\nURL=https://example.org/tutorials\n");
    // The tutorials folder need not exist yet; creating one that is already there does no harm.
    fs::create_directories(tutorials.parent_path());
    std::ofstream(tutorials) << "<html></html>";
    const KTString local = LocalFileURL(KTString(tutorials.string().c_str()));
    // Searching backwards from position 0 can only match at the start, so this is a test of the
    // prefix.
    EXPECT_EQ(std::string(local.GetString()).rfind("file:///", 0), 0u);
    EXPECT_STREQ(app->GetTutorialsURL().GetString(), local.GetString());
    guitest::CommandState state = guitest::QueryCommand(frame, cmd::kTutorials);
    EXPECT_TRUE(state.enabled);
    // The menu item has two texts: 241 while the local page exists, and 240 when it does not.
    EXPECT_EQ(state.text, wxString::FromUTF8(Loaded(241).GetString()));

    fs::remove(tutorials);
    // Removing the local page is enough to bring back the address from the links file, without a
    // restart.
    EXPECT_STREQ(app->GetTutorialsURL().GetString(), "https://example.org/tutorials");
    state = guitest::QueryCommand(frame, cmd::kTutorials);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.text, wxString::FromUTF8(Loaded(240).GetString()));

    fs::remove(links);
    // With neither source the item is disabled but keeps the text of the online tutorials.
    state = guitest::QueryCommand(frame, cmd::kTutorials);
    EXPECT_FALSE(state.enabled);
    EXPECT_EQ(state.text, wxString::FromUTF8(Loaded(240).GetString()));
}

TEST_F(HelpLinksTest, ALocalPageIsAFileAddressOfThePercentEncodedPath) {
    // The blank becomes %20, the two UTF-8 bytes of Ä become %C3%84 and the percent sign itself
    // becomes %25, while the slashes stay as they are.
    EXPECT_STREQ(LocalFileURL("/a b/Ä%.htm").GetString(), "file:///a%20b/%C3%84%25.htm");
    EXPECT_STREQ(GetHelpPageURL().GetString(), LocalFileURL(g_HelpFolder + "/KALVO_3D_HELP.htm").GetString());
}

// The pane shows the pages: the help commands switch to it with their page; other help requests do
// nothing.
TEST_F(HelpLinksTest, HelpCommandsShowTheirPagesInTheWebAssistantPane) {
    CAppWebAssistantView* pane = frame->GetWebAssistantPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->ShowsPages());
    // A blank page needs no network, and its fragment tells it apart from the help page.
    WriteLinks("[HOME PAGE]\nURL=about:blank#home\n");
    {
        guitest::MessageBoxScript boxes;
        // Request 1 must leave the mode alone, while request 3 below switches to the pane; neither
        // may put up a message.
        app->WinHelp(0, 1);
        guitest::PumpUntilIdle();
        EXPECT_NE(frame->GetEditorMode(), 5);
        app->WinHelp(0, 3);
        guitest::PumpUntilIdle();
        EXPECT_TRUE(boxes.Shown().empty());
    }
    EXPECT_EQ(frame->GetEditorMode(), 5);
    EXPECT_STREQ(pane->GetCurrentURL().GetString(), GetHelpPageURL().GetString());
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kHomePage));
    guitest::PumpUntilIdle();
    EXPECT_STREQ(pane->GetCurrentURL().GetString(), "about:blank#home");
    // The home page was shown in between, so this check cannot pass merely because the address
    // never changed.
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kTutorialHelp));
    guitest::PumpUntilIdle();
    EXPECT_STREQ(pane->GetCurrentURL().GetString(), GetHelpPageURL().GetString());
}

TEST_F(HelpLinksTest, AManualThatCannotBeOpenedIsReported) {
    std::vector<std::string> shown;
    // Setting a handler returns the former one, which is kept so that it can be put back.
    platform::MessageBoxHandler kept =
        platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned style) {
            shown.push_back(text);
            EXPECT_EQ(style & platform::kMessageIconMask, platform::kMessageIconInformation);
            return platform::kAnswerOk;
        });
    std::error_code ec;
    // The manual is removed first so that opening it must fail, whatever the documents folder
    // held.
    fs::remove(fs::path(g_DocumentsFolder.GetString()) / "Kalvo3D.pdf", ec);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kManual));
    platform::SetMessageBoxHandler(kept);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Loaded(149).GetString());
}

TEST_F(HelpLinksTest, TheToolBarLaysOutOneRowFromNinetyPixelsAndItsButtonsAtTheirPlaces) {
    CWebAssistantToolbar* bar = frame->GetWebAssistantToolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsCreated());
    for (bool horizontal : {true, false}) {
        const int mode = horizontal ? CAppControlBar::kLayoutHorzDock : CAppControlBar::kLayoutVertDock;
        // The docked size is changed by the cases below, so it is kept and put back for the rest
        // of the test.
        const wxSize kept = bar->GetDockedSize(horizontal);
        // The width alone decides the height: 89 is just too narrow for one row and gives 98,
        // while 90 gives 38. The 10 passed in as height is ignored, and the computed height is
        // written back to the docked size.
        for (auto [width, height] :
             {std::pair{89, 98}, std::pair{90, 38}, std::pair{30, 98}, std::pair{300, 38}}) {
            bar->SetDockedSize(horizontal, wxSize(width, 10));
            EXPECT_EQ(bar->CalcDynamicLayout(0, mode), wxSize(width, height)) << width;
            EXPECT_EQ(bar->GetDockedSize(horizontal).y, height);
        }
        bar->SetDockedSize(horizontal, kept);
        // The bar is 38 across its direction, which is its height when horizontal and its width
        // when vertical.
        EXPECT_EQ(bar->CalcFixedLayout(false, horizontal).GetHeight(), horizontal ? 38 : 32767);
        EXPECT_EQ(bar->CalcFixedLayout(true, horizontal).GetWidth(), horizontal ? 32767 : 38);
    }
    // Shown in the web assistant's mode, its four buttons sit where the table puts them.
    frame->SetEditorMode(5, nullptr);
    // The bar appears some time after the mode change, and the button places and the picture are
    // only meaningful once it is on screen.
    guitest::WaitFor([&] { return bar->IsShownOnScreen(); }, "the web assistant's tool bar");
    guitest::PumpUntilIdle();
    for (int i = 0; i < 4; ++i) {
        // The tables of places and ids share one index: 0 to 2 are the image buttons and 3 is the
        // text button.
        wxWindow* button = i < 3 ? bar->GetImageButton(i)->GetWindow() : bar->GetTextButton()->GetWindow();
        ASSERT_NE(button, nullptr);
        const int* r = CWebAssistantToolbar::kButtonRects[i];
        EXPECT_EQ(button->GetRect(), wxRect(r[0], r[1], r[2], r[3])) << i;
        EXPECT_EQ(button->GetId(), CWebAssistantToolbar::kButtonIds[i]);
    }
    const wxImage picture = guitest::ScreenShot(bar);
    guitest::SavePicture(picture, "app/web-assistant-toolbar.png");
    // The pane has no history yet: back and forward are disabled and greyed. The home button shows its
    // picture: some of its pixels are the image's blue.
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kWebBack).enabled);
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kWebForward).enabled);
    for (int i = 2; i < 3; ++i) {
        const int* r = CWebAssistantToolbar::kButtonRects[i];
        int blue = 0;
        // The scan is also bounded by the picture, so a button reaching past its edge does not
        // lead to reading pixels outside it.
        for (int y = r[1]; y < r[1] + r[3] && y < picture.GetHeight(); ++y)
            for (int x = r[0]; x < r[0] + r[2] && x < picture.GetWidth(); ++x)
                if (picture.GetBlue(x, y) > 110 && picture.GetRed(x, y) < 80)
                    ++blue;
        EXPECT_GT(blue, 20) << i;
    }
}

} // namespace
