// The background image dialog on the extrusion editor: typed placement values with their clamps and
// rounding, refused text, the enabled state, browsing through the file prompt with unreadable files,
// Cancel restoring everything, and the modal form from the editor's command.
#include "tests/editors/ObjectEditorTestSupport.h"

#include "editors/CBackgroundImageDialog.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"
#include "tests/support/gui/Scripts.h"

#include <wx/image.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>

namespace {

using objecteditortest::ObjectEditorTest;
using objecteditortest::Square;

// Works the background image dialog on an open object editor, typing into its fields, browsing and
// cancelling, and compares the dialog with the editor view behind it. Enter in a field writes to
// the view at once, so Cancel has to put back what was there when the dialog opened. The view and
// its edited object both hold background data, and the tests read both. A test opens an object
// editor first, then calls Open, and TearDown destroys the dialog before the base fixture is torn
// down.
class BackgroundDialogTest : public ObjectEditorTest {
protected:
    void TearDown() override {
        if (dialog != nullptr) {
            dialog->Destroy();
            dialog = nullptr;
        }
        guitest::PumpUntilIdle();
        ObjectEditorTest::TearDown();
    }
    // Shown without a modal loop, so the test can keep typing into it; the pointer is kept for
    // TearDown.
    void Open() {
        dialog = new CBackgroundImageDialog(view, frame, false);
        ASSERT_TRUE(dialog->IsLoaded());
        dialog->Show();
        dialog->OnInitDialog();
        guitest::WaitUntilShown(dialog);
    }
    // Null when the id is missing or belongs to another kind of control. The dialog must be open.
    wxTextCtrl* Text(int id) const { return dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id)); }
    // Types the text into the edit and presses Enter there.
    void Type(int id, const char* text) {
        wxTextCtrl* edit = Text(id);
        ASSERT_NE(edit, nullptr);
        guitest::FocusWindow(edit);
        edit->SelectAll();
        // There is nothing to type for an empty string, so the old text is removed directly.
        if (*text != '\0')
            guitest::TypeText(text);
        else
            edit->Remove(0, edit->GetLastPosition());
        guitest::PressKey(WXK_RETURN);
        guitest::PumpUntilIdle();
    }
    std::filesystem::path Folder() const {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        const auto folder = std::filesystem::temp_directory_path() / ("kalvo-tracing-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder;
    }
    std::string GoodImage() const {
        const auto file = Folder() / "good.png";
        wxImage image(8, 6);
        image.SetRGB(wxRect(0, 0, 8, 6), 200, 40, 40);
        image.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG);
        return file.string();
    }

    CBackgroundImageDialog* dialog = nullptr;
};

TEST_F(BackgroundDialogTest, TypedValuesAreClampedRoundedAndStoredWithTheShownYNegated) {
    ASSERT_NE(OpenObjectEditor(objecteditortest::MakeBezierObject({Square(0, 0, 0.1)})), nullptr);
    // An image has to be loaded first, because the placement fields are disabled without a file.
    ASSERT_TRUE(view->LoadBackgroundImage(KTString(GoodImage().c_str())));
    Open();
    // 12 is above the upper limit and is held at 10, both in the field and in the view.
    Type(CBackgroundImageDialog::kOffsetXId, "12");
    EXPECT_EQ(Text(CBackgroundImageDialog::kOffsetXId)->GetValue(), "10.000");
    EXPECT_EQ(view->GetBackgroundOffset().x, 10.0);
    // The view stores y with the opposite sign: 2.5 in the field is -2.5 there.
    Type(CBackgroundImageDialog::kOffsetYId, "2.5");
    EXPECT_EQ(Text(CBackgroundImageDialog::kOffsetYId)->GetValue(), "2.500");
    EXPECT_EQ(view->GetBackgroundOffset().y, -2.5);
    // The spin button counts hundredths, rounded to the nearest: 0.004 is 0.4 of a step and gives
    // 0, 0.006 is 0.6 and gives 1.
    Type(CBackgroundImageDialog::kScaleXId, "0.004");
    EXPECT_EQ(dialog->GetSpin(CBackgroundImageDialog::kScaleXSpinId)->GetPos(), 0);
    Type(CBackgroundImageDialog::kScaleXId, "0.006");
    EXPECT_EQ(dialog->GetSpin(CBackgroundImageDialog::kScaleXSpinId)->GetPos(), 1);
    // Opacity is shown as a whole percentage with the fraction dropped, so 37.9 becomes 37 and is
    // stored as 0.37.
    Type(CBackgroundImageDialog::kOpacityId, "37.9");
    EXPECT_EQ(Text(CBackgroundImageDialog::kOpacityId)->GetValue(), "37");
    EXPECT_DOUBLE_EQ(view->GetBackgroundOpacity(), 0.37);
    EXPECT_EQ(dynamic_cast<wxSlider*>(dialog->FindWindow(CBackgroundImageDialog::kOpacitySliderId))->GetValue(), 37);

    // Refused text writes nothing and beeps.
    const CVector2D scale = view->GetBackgroundScale();
    for (const std::string& text : {std::string(), std::string("x"), std::string(100000, '7')}) {
        SCOPED_TRACE(text.size());
        // Made anew on each pass, so the expected single beep belongs to this text alone.
        guitest::BeepCounter beeps;
        wxTextCtrl* edit = Text(CBackgroundImageDialog::kScaleYId);
        guitest::FocusWindow(edit);
        // ChangeValue puts the text in without a change event, so only the Enter below can have
        // the entry judged and refused.
        edit->ChangeValue(wxString::FromUTF8(text));
        guitest::PressKey(WXK_RETURN);
        guitest::PumpUntilIdle();
        EXPECT_EQ(beeps.Count(), 1);
        EXPECT_EQ(view->GetBackgroundScale().y, scale.y);
        EXPECT_EQ(edit->GetValue(), wxString::Format("%.3f", scale.y));
    }

    // Reopened, the stored y shows as the user typed it.
    dialog->Destroy();
    dialog = nullptr;
    Open();
    EXPECT_EQ(Text(CBackgroundImageDialog::kOffsetYId)->GetValue(), "2.500");
}

TEST_F(BackgroundDialogTest, WithoutAFileThePlacementTheOpacityAndRemoveAreDisabled) {
    ASSERT_NE(OpenObjectEditor(), nullptr);
    Open();
    for (int id : {CBackgroundImageDialog::kOffsetXId, CBackgroundImageDialog::kOffsetYId,
                   CBackgroundImageDialog::kScaleXId, CBackgroundImageDialog::kScaleYId,
                   CBackgroundImageDialog::kOpacityId, CBackgroundImageDialog::kOpacitySliderId,
                   CBackgroundImageDialog::kRemoveId})
        EXPECT_FALSE(dialog->FindWindow(id)->IsEnabled()) << id;
    // Browse stays available, as it is the way to get a file in the first place.
    EXPECT_TRUE(dialog->FindWindow(CBackgroundImageDialog::kBrowseId)->IsEnabled());
}

TEST_F(BackgroundDialogTest, UnreadableFilesAskAgainAndCancelRestoresFileImageAndPlacement) {
    ASSERT_NE(OpenObjectEditor(objecteditortest::MakeBezierObject({Square(0, 0, 0.1)})), nullptr);
    const std::string good = GoodImage();
    const std::string text = (Folder() / "notes.png").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // dialog reads it.
    std::ofstream(text) << "not an image";
    const std::string truncated = (Folder() / "cut.png").string();
    {
        // The input stream closes with this block. Half of the bytes keep the PNG signature but
        // lose the end, so this file fails later in reading than the plain text does.
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    Open();
    // Taken before anything is changed; these are the values Cancel has to bring back.
    const CVector2D offset = view->GetBackgroundOffset(), scale = view->GetBackgroundScale();
    const double opacity = view->GetBackgroundOpacity();
    {
        guitest::PromptScript prompts;
        guitest::MessageBoxScript boxes;
        // One call to Browse uses up all three answers: each unreadable file brings its message
        // and then a new prompt, and the good file ends the loop.
        prompts.AnswerFile({text}).AnswerFile({truncated}).AnswerFile({good});
        boxes.Expect("There was a problem loading notes.png, please try another file.", platform::kMessageOk,
                     platform::kAnswerOk)
            .Expect("There was a problem loading cut.png, please try another file.", platform::kMessageOk,
                    platform::kAnswerOk);
        EXPECT_FALSE(view->GetBackgroundImage().IsValid());
        dialog->Browse();
    }
    EXPECT_TRUE(view->GetBackgroundImage().IsValid());
    EXPECT_EQ(Text(CBackgroundImageDialog::kFileNameId)->GetValue(), "good.png");
    EXPECT_EQ(std::string(view->GetBackgroundFileName().GetString()), good);
    EXPECT_TRUE(view->GetEditedObject()->HasBackgroundImage());
    // A successful choice also leaves the file's folder in g_ImportFolder.
    EXPECT_EQ(std::string(g_ImportFolder.GetString()), Folder().string());
    // These edits reach the view at once, which gives Cancel something to undo besides the image.
    Type(CBackgroundImageDialog::kOffsetXId, "3");
    Type(CBackgroundImageDialog::kScaleXId, "2");
    Type(CBackgroundImageDialog::kOpacityId, "80");
    dialog->OnCancel();
    EXPECT_FALSE(view->GetBackgroundImage().IsValid());
    EXPECT_TRUE(view->GetBackgroundFileName().IsEmpty());
    EXPECT_FALSE(view->GetEditedObject()->HasBackgroundImage());
    EXPECT_EQ(view->GetBackgroundOffset().x, offset.x);
    EXPECT_EQ(view->GetBackgroundScale().x, scale.x);
    EXPECT_EQ(view->GetBackgroundOpacity(), opacity);
    // The edited object has an offset of its own, so restoring the view alone would not be enough.
    EXPECT_EQ(view->GetEditedObject()->GetBackgroundImageOffset().x, offset.x);
}

TEST_F(BackgroundDialogTest, TheEditorsCommandOpensTheDialogModally) {
    ASSERT_NE(OpenObjectEditor(), nullptr);
    // The script has to be in place before the command is sent, because a modal dialog holds up
    // Send until it is closed. The callback runs while the dialog is open, and wxID_OK then ends
    // it.
    guitest::ModalDialogScript modal;
    bool seen = false;
    modal.Expect(
        [&](wxDialog& shown) {
            seen = dynamic_cast<CBackgroundImageDialog*>(&shown) != nullptr;
            auto* opacity = dynamic_cast<wxTextCtrl*>(shown.FindWindow(CBackgroundImageDialog::kOpacityId));
            EXPECT_NE(opacity, nullptr);
            // EXPECT_NE does not leave the callback, so a missing field has to be kept from being
            // dereferenced.
            if (opacity != nullptr)
                EXPECT_EQ(opacity->GetValue(), "50");
        },
        wxID_OK);
    ASSERT_TRUE(Send(cmd::kBackgroundImage));
    // Checked after the dialog has closed; it would stay false if the callback had never run or
    // another dialog had appeared.
    EXPECT_TRUE(seen);
}

} // namespace
