// The program's own message box: its layout filled for each icon code, its buttons and check box as a
// user presses them in the real dialog, and the platform's message-box route with the program's
// handler and with a scripted answer.

#include "pages/KTMessageBox.h"

#include "app/AppResources.h"
#include "app/PlatformHandlers.h"
#include "app/Prompts.h"
#include "platform/MessageBox.h"
#include "platform/ResourceModule.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

namespace {

// A layout with every button that ends the box.
constexpr int kAllButtonsLayout = 30675;
// The item names are decimal numbers, which wxWidgets' XRC loader uses directly as window ids, so
// FindWindow(7) finds the No button. The stock icon named here is the one expected when an icon
// code does not choose another.
const char kAllButtonsXrc[] = R"xrc(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="30675">
    <title>Buttons</title>
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="wxBoxSizer"><orient>wxHORIZONTAL</orient>
        <object class="sizeritem"><object class="wxStaticBitmap" name="2057">
          <bitmap stock_id="wxART_TIP" stock_client="wxART_MESSAGE_BOX"/></object></object>
        <object class="sizeritem"><object class="wxStaticText" name="2058"><label>x</label></object></object>
      </object></object>
      <object class="sizeritem"><object class="wxStaticText" name="2000"><label>x</label></object></object>
      <object class="sizeritem"><object class="wxCheckBox" name="2059"><label>Again</label></object></object>
      <object class="sizeritem"><object class="wxGridSizer"><cols>4</cols>
        <object class="sizeritem"><object class="wxButton" name="1"><label>OK</label></object></object>
        <object class="sizeritem"><object class="wxButton" name="2"><label>Cancel</label></object></object>
        <object class="sizeritem"><object class="wxButton" name="3"><label>Abort</label></object></object>
        <object class="sizeritem"><object class="wxButton" name="4"><label>Retry</label></object></object>
        <object class="sizeritem"><object class="wxButton" name="5"><label>Ignore</label></object></object>
        <object class="sizeritem"><object class="wxButton" name="6"><label>Yes</label></object></object>
        <object class="sizeritem"><object class="wxButton" name="7"><label>No</label></object></object>
        <object class="sizeritem"><object class="wxButton" name="2060"><label>Other</label></object></object>
      </object></object>
    </object>
  </object>
</resource>
)xrc";

// The length leaves out the terminating null, so only the XML text itself is handed over.
const platform::NamedResource kNamed[] = {{"XRC", "30675", kAllButtonsXrc, sizeof kAllButtonsXrc - 1}};

// The resource library (the notice's layout and texts) and the test's layout.
void AddTestLayouts() {
    // Both statics are set up on the first call only. SetUp calls this before every test, yet the
    // modules are registered once per process, and the module object stays alive for as long as
    // the registration may refer to it.
    static platform::ResourceModule module("message-box-test-layouts", {}, kNamed);
    static const bool added = [] {
        std::string error;
        platform::ResourceModule* library = platform::ResourceLibrary(&error);
        EXPECT_NE(library, nullptr) << error;
        AddResourceModule(library);
        AddResourceModule(&module);
        return true;
    }();
    (void)added;
}

std::string Text(unsigned id) {
    return LoadStringText(id).utf8_string();
}

// False both for an item that is hidden and for one the layout does not have. IsShown looks at the
// item's own state, not at that of its parents.
bool Shown(wxWindow& dialog, int id) {
    wxWindow* item = dialog.FindWindow(id);
    return item != nullptr && item->IsShown();
}

// The text as shown, with the lines it was wrapped into joined again.
std::string Label(wxWindow& dialog, int id) {
    auto* item = dynamic_cast<wxControl*>(dialog.FindWindow(id));
    if (item == nullptr)
        return std::string();
    // GetLabelText removes mnemonic markers and turns a doubled ampersand into one. A text such as
    // "Line & more" therefore compares equal only if its ampersand was set to be shown literally.
    wxString text = item->GetLabelText();
    text.Replace("\n", " ");
    return text.utf8_string();
}

// The pixels of a bitmap, to compare icons.
std::vector<unsigned char> Pixels(const wxBitmap& bitmap) {
    // An unusable bitmap gives an empty list, and two empty lists compare equal. Callers that must
    // know an icon was really drawn have to check for emptiness as well.
    if (!bitmap.IsOk())
        return {};
    const wxImage image = bitmap.ConvertToImage();
    // wxImage stores three bytes per pixel, so a 32 by 32 icon gives 3072 bytes. Transparency is
    // kept apart from this data and is not compared.
    return std::vector<unsigned char>(image.GetData(),
                                      image.GetData() + 3 * image.GetWidth() * image.GetHeight());
}

// Asks for the art with the message box client, the same client the test layout names, so that
// size and style match the icon in the dialog.
std::vector<unsigned char> ArtPixels(const wxArtID& art) {
    return Pixels(wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX));
}

std::vector<unsigned char> IconPixels(wxWindow& dialog) {
    auto* icon = dynamic_cast<wxStaticBitmap*>(dialog.FindWindow(KTMessageBox::kIconId));
    return icon != nullptr ? Pixels(icon->GetBitmap()) : std::vector<unsigned char>{};
}

// What the box showed, read while it was up.
struct Seen {
    std::string title;
    bool textOnly = false, icon = false, iconText = false, checkBox = false;
    std::string textOnlyLabel, iconTextLabel;
    std::vector<unsigned char> iconPixels;
};

// Has to be called from a script step, while the dialog is up. It reads the labels of hidden items
// too, so a test picks the label that belongs to the visible part.
Seen Look(wxDialog& dialog) {
    Seen seen;
    seen.title = dialog.GetTitle().utf8_string();
    seen.textOnly = Shown(dialog, KTMessageBox::kTextOnlyId);
    seen.icon = Shown(dialog, KTMessageBox::kIconId);
    seen.iconText = Shown(dialog, KTMessageBox::kIconTextId);
    seen.checkBox = Shown(dialog, KTMessageBox::kCheckBoxId);
    seen.textOnlyLabel = Label(dialog, KTMessageBox::kTextOnlyId);
    seen.iconTextLabel = Label(dialog, KTMessageBox::kIconTextId);
    seen.iconPixels = IconPixels(dialog);
    return seen;
}

void ClickItem(wxDialog& dialog, int id) {
    wxWindow* item = dialog.FindWindow(id);
    // ASSERT_NE returns from this helper only; the step that called it carries on with its next
    // statement.
    ASSERT_NE(item, nullptr) << id;
    // Presses the middle of the item: for a client area of 80 by 24 that is the point (40, 12).
    guitest::Click(item, wxPoint(item->GetClientSize().x / 2, item->GetClientSize().y / 2));
}

// Shows a box of the layout as the program's handler does and lets the steps act in it.
int RunBox(KTMessageBox& box, const guitest::ModalDialogScript::Steps& steps) {
    std::string error;
    // A layout that cannot be loaded is reported here and answered with -1, which is no button's
    // id, so the caller's comparison fails too.
    if (!box.Create(&error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    guitest::ModalDialogScript script;
    // The steps must be queued before ShowModal, which blocks until the dialog ends. They run
    // inside its modal loop and have to press something that closes the box.
    script.Expect(steps, -1);
    const int answer = box.ShowModal();
    guitest::PumpUntilIdle();
    return answer;
}

// The program's own handlers for the platform's boxes, beep, drags and prompts while it lives.
class ProgramHandlers {
public:
    ProgramHandlers()
        : m_box(platform::SetMessageBoxRequestHandler({})), m_beep(platform::SetBeepHandler({})),
          m_drag(platform::SetDragHandler({})), m_file(SetFilePromptHandler({})),
          m_folder(SetFolderPromptHandler({})) {
        InstallPlatformHandlers();
    }
    // Puts the saved handlers back at the end of the scope, also when a failed ASSERT leaves the
    // test early. Objects of this kind must be nested, the last one created going first, or an
    // outdated handler would be restored.
    ~ProgramHandlers() {
        platform::SetMessageBoxRequestHandler(std::move(m_box));
        platform::SetBeepHandler(std::move(m_beep));
        platform::SetDragHandler(std::move(m_drag));
        SetFilePromptHandler(std::move(m_file));
        SetFolderPromptHandler(std::move(m_folder));
    }

private:
    platform::MessageBoxRequestHandler m_box;
    platform::BeepHandler m_beep;
    platform::DragHandler m_drag;
    FilePromptHandler m_file;
    FolderPromptHandler m_folder;
};

class MessageBoxTest : public ::testing::Test {
protected:
    // Runs before every test; the statics in AddTestLayouts make the repeated calls harmless.
    void SetUp() override { AddTestLayouts(); }
    void TearDown() override { guitest::PumpUntilIdle(); }
};

TEST_F(MessageBoxTest, EachIconCodeFillsItsPartOfTheLayout) {
    // Code 16 is the only one that uses the text without an icon, and its art is never compared.
    // Code 64 gives the warning art and 80 the information art. Code 21 selects no art of its own,
    // so the icon already in the layout, wxART_TIP, is expected to remain.
    const struct {
        unsigned iconCode;
        bool textOnly;
        wxArtID art; // empty: the layout's own icon
    } cases[] = {
        {16, true, wxART_WARNING},  {32, false, wxART_ERROR},       {48, false, wxART_QUESTION},
        {64, false, wxART_WARNING}, {80, false, wxART_INFORMATION}, {21, false, wxART_TIP},
    };
    for (const auto& c : cases) {
        KTMessageBox box(nullptr, "Line & more", "Caption", kAllButtonsLayout, c.iconCode, true);
        Seen seen;
        const int answer = RunBox(box, [&](wxDialog& dialog) {
            seen = Look(dialog);
            ClickItem(dialog, 1);
        });
        SCOPED_TRACE("icon code " + std::to_string(c.iconCode));
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(seen.title, "Caption");
        EXPECT_EQ(seen.textOnly, c.textOnly);
        EXPECT_EQ(seen.iconText, !c.textOnly);
        EXPECT_EQ(seen.icon, !c.textOnly);
        // Only the visible one of the two text items is compared, chosen by the same flag as the
        // visibility checks above.
        EXPECT_EQ(c.textOnly ? seen.textOnlyLabel : seen.iconTextLabel, "Line & more");
        EXPECT_TRUE(seen.checkBox);
        if (!c.textOnly) {
            // Checked first because missing art on both sides would make the comparison below
            // succeed with two empty lists.
            EXPECT_FALSE(seen.iconPixels.empty());
            EXPECT_EQ(seen.iconPixels, ArtPixels(c.art));
        }
    }
}

TEST_F(MessageBoxTest, TheModelerNoticeShowsItsWarningAndEveryButtonEndsWithItsId) {
    // Text and caption come from the string table, 3083 and 3082, and are compared with the same
    // entries below, so the test does not depend on their wording.
    KTMessageBox notice(nullptr, KTString(Text(3083).c_str()), KTString(Text(3082).c_str()),
                        KTMessageBox::kTemplateId, 64, true);
    Seen seen;
    EXPECT_EQ(RunBox(notice,
                     [&](wxDialog& dialog) {
                         seen = Look(dialog);
                         // The picture is taken before the click, since the click ends the dialog.
                         guitest::SavePicture(guitest::ScreenShot(&dialog), "dialogs/modeler_notice.png");
                         ClickItem(dialog, 7);
                     }),
              7);
    EXPECT_EQ(seen.title, Text(3082));
    EXPECT_EQ(seen.iconTextLabel, Text(3083));
    EXPECT_FALSE(seen.textOnly);
    EXPECT_TRUE(seen.checkBox);
    EXPECT_EQ(seen.iconPixels, ArtPixels(wxART_WARNING));

    // A new box is made for every id, because each click ends its box. These boxes hide the check
    // box, so checked has to stay false whichever button is used.
    for (int id : {1, 2, 3, 4, 5, 6, 7, 2060}) {
        KTMessageBox box(nullptr, "Which?", "Buttons", kAllButtonsLayout, 48, false);
        EXPECT_EQ(RunBox(box, [&](wxDialog& dialog) { ClickItem(dialog, id); }), id);
        EXPECT_FALSE(box.checked);
    }
    KTMessageBox escaped(nullptr, "Which?", "Buttons", kAllButtonsLayout, 48, false);
    EXPECT_EQ(RunBox(escaped,
                     [&](wxDialog& dialog) {
                         // The focus is put on Yes, id 6, so that an answer of 2 can only come
                         // from Escape being taken as Cancel and not from the focused button.
                         guitest::FocusWindow(dialog.FindWindow(6));
                         guitest::PressKey(WXK_ESCAPE);
                     }),
              2);
}

TEST_F(MessageBoxTest, CheckedFollowsTheLastClickOnAShownBoxOnly) {
    // With the check box shown, the result follows whether the number of clicks is odd: one click
    // ticks it, two clear it, three tick it again. No clicks leave it unticked, shown or not.
    const struct {
        bool showCheckBox;
        int clicks;
        bool checked;
    } cases[] = {{false, 0, false}, {true, 0, false}, {true, 1, true}, {true, 2, false}, {true, 3, true}};
    for (const auto& c : cases) {
        KTMessageBox box(nullptr, "Again?", "Check", kAllButtonsLayout, 64, c.showCheckBox);
        // Starts as true so that the row with the hidden check box fails if the step never ran and
        // never read the real state.
        bool shown = true;
        RunBox(box, [&](wxDialog& dialog) {
            shown = Shown(dialog, KTMessageBox::kCheckBoxId);
            for (int i = 0; i < c.clicks; ++i) {
                // A press soon after the one before would be a double click.
                guitest::PumpFor(std::chrono::milliseconds(600));
                ClickItem(dialog, KTMessageBox::kCheckBoxId);
            }
            // The same pause again, so that the press on Yes is not paired with the last press on
            // the check box.
            guitest::PumpFor(std::chrono::milliseconds(600));
            ClickItem(dialog, 6);
        });
        EXPECT_EQ(shown, c.showCheckBox);
        EXPECT_EQ(box.checked, c.checked) << c.clicks << " clicks";
    }
}

TEST_F(MessageBoxTest, DoModalGoesThroughThePlatformRouteWithTheWholeRequest) {
    guitest::MessageBoxScript script;
    // The expectation names template, text, icon code and whether the check box is shown, then the
    // scripted answer 7 and a tick. DoModal has to return that answer and copy the tick into
    // checked without a real dialog being worked.
    script.ExpectTemplate(KTMessageBox::kTemplateId, Text(3083), 64, true, 7, true);
    KTMessageBox box(nullptr, KTString(Text(3083).c_str()), KTString(Text(3082).c_str()),
                     KTMessageBox::kTemplateId, 64, true);
    EXPECT_EQ(box.DoModal(), 7);
    EXPECT_TRUE(box.checked);
    // Exactly one request must have arrived by now. An ASSERT is used because the lines below read
    // element 0.
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].caption, Text(3082));
    EXPECT_EQ(script.Shown()[0].templateId, KTMessageBox::kTemplateId);
    EXPECT_TRUE(script.Shown()[0].showCheckBox);

    // A box whose check box is hidden is never ticked.
    script.ExpectTemplate(kAllButtonsLayout, "No box", 16, false, 3, true);
    KTMessageBox plain(nullptr, "No box", "Caption", kAllButtonsLayout, 16, false);
    EXPECT_EQ(plain.DoModal(), 3);
    EXPECT_FALSE(plain.checked);
}

TEST_F(MessageBoxTest, TheProgramsHandlerShowsTheLayoutForTemplatesAndTheStandardBoxOtherwise) {
    {
        // The inner scope gives this half its own handlers and dialog script. Both are gone before
        // the box script below is created, so the two ways of answering cannot mix.
        ProgramHandlers handlers;
        guitest::ModalDialogScript dialogs;
        dialogs.Expect(
            [&](wxDialog& dialog) {
                // Confirms that the dialog on screen is the program's own class and not a standard
                // message dialog.
                EXPECT_NE(dynamic_cast<KTMessageBox*>(&dialog), nullptr);
                ClickItem(dialog, KTMessageBox::kCheckBoxId);
                ClickItem(dialog, 7);
            },
            -1);
        KTMessageBox box(nullptr, KTString(Text(3083).c_str()), KTString(Text(3082).c_str()),
                         KTMessageBox::kTemplateId, 64, true);
        EXPECT_EQ(box.DoModal(), 7);
        EXPECT_TRUE(box.checked);
    }
    // Shown as a real dialog with no modal script waiting, the box reaches the box script; the standard
    // boxes of every other caller stay wxMessageDialogs.
    guitest::MessageBoxScript script;
    // Created after the box script, so the program's handler takes the place of whatever was
    // installed before it. On leaving, this object is destroyed first and restores the earlier
    // handler while the script still exists.
    ProgramHandlers handlers;
    // The expectations are queued in the order of the calls below: the template box first, then
    // the plain one.
    script.ExpectTemplate(KTMessageBox::kTemplateId, "Convert?", 64, true, 6, true);
    script.Expect("Plain", platform::kMessageYesNo | platform::kMessageIconQuestion, platform::kAnswerNo);
    KTMessageBox box(nullptr, "Convert?", "Caption", KTMessageBox::kTemplateId, 64, true);
    EXPECT_EQ(box.DoModal(), 6);
    EXPECT_TRUE(box.checked);
    EXPECT_EQ(platform::ShowMessageBox("Plain", "Caption",
                                       platform::kMessageYesNo | platform::kMessageIconQuestion),
              platform::kAnswerNo);

    // A layout the resource library lacks falls back to the standard box of its icon.
    script.Expect("Missing", platform::kMessageOk | platform::kMessageIconError, platform::kAnswerOk);
    KTMessageBox missing(nullptr, "Missing", "Caption", 30999, 32, true);
    EXPECT_EQ(missing.DoModal(), platform::kAnswerOk);
    // The check box was asked for, but the standard box shown instead has none, so checked stays
    // false.
    EXPECT_FALSE(missing.checked);
}

} // namespace
