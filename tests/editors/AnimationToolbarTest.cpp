// The animation tool bar: its sizes, the frame-rate box as a user types into it, unbinding, the
// key-frame properties dialog, and the mode switches that take the time line's time.

#include "editors/CKeyFrameProperties.h"
#include "pages/KTPreviewControls.h"
#include "pages/KTSpinButtonControl.h"
#include "tests/editors/TimeLineTestSupport.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

namespace {

using timelinetest::TimeLineTest;

// Checks the animation tool bar and its time line against a live document: layout, the typed frame
// rate, unbinding, the key-frame dialog and the time carried over by mode switches. The
// TimeLineTest fixture supplies the document, bar and time line, and FrameRateBox adds a separate
// time line whose edit box it drives by keyboard. Results are read back from the document, the
// controls and the number of undo steps. Events are pumped after an action before its effect is
// checked, and values written directly to the animation parameters need RefreshAnimationParameters
// before the time line shows them.
TEST_F(TimeLineTest, ASizeOf150GivesTheBarItsSizes) {
    auto* host = new wxFrame(nullptr, wxID_ANY, "Bar", wxPoint(30, 30), wxSize(700, 300));
    auto* other = new CAnimationToolbar;
    ASSERT_TRUE(other->Create(host, 150, 0, 59990));
    EXPECT_EQ(other->GetSize(), wxSize(588, 108));
    EXPECT_EQ(other->GetMinimumWidth(), 108);
    EXPECT_EQ(other->GetMinimumHeight(), 96);
    EXPECT_EQ(other->GetTimeLine()->GetPosition(), wxPoint(5, 5));
    // No document was set on this bar, so its time line starts disabled.
    EXPECT_FALSE(other->GetTimeLine()->IsEnabled());
    other->Show();
    other->SetSize(600, 140);
    host->Show();
    guitest::PumpUntilIdle();
    // The client size is asked for rather than taken as 600 by 140, since borders may use part of
    // it. The time line keeps a margin of 5 on every side, hence 10 less each way.
    const wxSize client = other->GetClientSize();
    EXPECT_EQ(other->GetTimeLine()->GetSize(), wxSize(client.x - 10, client.y - 10));
    EXPECT_EQ(other->GetTimeLine()->GetPosition(), wxPoint(5, 5));
    host->Destroy();
    guitest::PumpUntilIdle();
}

// Adds a time line in its own window, the edit box inside it, and helpers that type a rate and
// read back the spin button.
class FrameRateBox : public TimeLineTest {
protected:
    void SetUp() override {
        TimeLineTest::SetUp();
        // A failed ASSERT in the base only leaves the base's SetUp, so without this check the code
        // would go on with pointers that may not be set.
        if (HasFatalFailure())
            return;
        doc->GetAnimationParameters().framesPerSecond = 30;
        timeLine->RefreshAnimationParameters();
        // A time line in a window of its own, out of reach of the main window's accelerators (Delete,
        // Ctrl+V), which the document's commands answer.
        fresh = FreshTimeLine(wxSize(700, 160));
        // Clears the changed state left by the setup, so that a modified document later on is due
        // to the typed rate.
        doc->Modify(false);
        box = dynamic_cast<wxTextCtrl*>(fresh->GetFpsBox());
        ASSERT_NE(box, nullptr);
    }
    // Replaces the box's text as a user does: focus, select all, type (or paste), then Enter or Tab.
    void Type(const std::string& text, bool paste, bool enter) {
        ASSERT_TRUE(guitest::FocusWindow(box));
        box->SelectAll();
        if (paste) {
            ASSERT_TRUE(wxTheClipboard->Open());
            // The clipboard takes ownership of the data object, so it must not be deleted here.
            wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
            wxTheClipboard->Close();
            guitest::PressKey('V', wxMOD_CONTROL);
        } else if (text.empty()) {
            // Typing nothing would leave the selected text in place, so an empty box needs a key
            // that deletes it.
            guitest::PressKey(WXK_DELETE);
        } else {
            guitest::TypeText(text.c_str());
        }
        guitest::PumpUntilIdle();
        // Both values are taken before Enter or Tab, which separates what the box accepted from
        // what leaving it did.
        typed = box->GetValue().ToStdString();
        modifiedBeforeEnter = doc->IsModified();
        guitest::PressKey(enter ? WXK_RETURN : WXK_TAB);
        guitest::PumpUntilIdle();
    }
    // The spin control may be an event handler pushed onto the window and not the window object
    // itself, so the whole handler chain is searched. Gives -1 when none is found.
    int SpinPosition() const {
        for (wxEvtHandler* h = fresh->GetFpsSpin()->GetEventHandler(); h != nullptr; h = h->GetNextHandler())
            if (auto* spin = dynamic_cast<KTSpinButtonControl*>(h))
                return spin->GetPos();
        return -1;
    }
    void TearDown() override {
        // fresh is null when SetUp stopped early. Its parent is the window made for it, and
        // destroying that takes the time line and the box along before the base tears down the
        // document.
        if (fresh != nullptr)
            fresh->GetParent()->Destroy();
        guitest::PumpUntilIdle();
        TimeLineTest::TearDown();
    }
    CAnimationTimeLine* fresh = nullptr;
    wxTextCtrl* box = nullptr;
    std::string typed;
    bool modifiedBeforeEnter = false;
};

TEST_F(FrameRateBox, OnlyRatesOneToNinetyNineAreTaken) {
    EXPECT_EQ(box->GetValue(), "30");
    EXPECT_EQ(SpinPosition(), 30);
    EXPECT_FALSE(doc->IsModified());
    // 0 and 100 lie just outside the accepted range of 1 to 99. Every refused entry must put 30
    // back, so each case starts from the same state.
    const struct {
        const char* what;
        std::string text;
        bool paste;
    } refused[] = {
        {"zero", "0", false},      {"a hundred", "100", false}, {"an empty box", "", false},
        {"pasted letters", "abc", true}, {"a long paste", std::string(100000, '7'), true},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        Type(c.text, c.paste, true);
        EXPECT_EQ(doc->GetAnimationParameters().framesPerSecond, 30u);
        EXPECT_EQ(box->GetValue(), "30");
        EXPECT_FALSE(doc->IsModified()) << "typed " << typed.substr(0, 10) << " modified before " << modifiedBeforeEnter;
    }
    // Leaving by Tab takes the value just as Enter would, and an accepted rate reaches the
    // document, box and spin button and marks the layout as changed.
    Type("25", false, false);
    EXPECT_EQ(typed, "25");
    EXPECT_EQ(doc->GetAnimationParameters().framesPerSecond, 25u);
    EXPECT_EQ(box->GetValue(), "25");
    EXPECT_EQ(SpinPosition(), 25);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(doc->GetFlags() & CAppDoc::kFlagLayoutChanged, 0u);
}

TEST_F(TimeLineTest, UnbindingDisablesTheTimeLineAndItsControls) {
    doc->GetAnimationParameters().framesPerSecond = 30;
    timeLine->RefreshAnimationParameters();
    wxWindow* box = timeLine->GetFpsBox();
    EXPECT_TRUE(timeLine->IsEnabled());
    EXPECT_TRUE(box->IsEnabled());
    bar->SetDocument(nullptr);
    guitest::PumpUntilIdle();
    EXPECT_FALSE(timeLine->IsEnabled());
    // IsEnabled is also false when only a parent is disabled, so IsThisEnabled is needed to show
    // that the controls themselves were switched off.
    EXPECT_FALSE(box->IsThisEnabled());
    EXPECT_FALSE(timeLine->GetFpsSpin()->IsThisEnabled());
    EXPECT_FALSE(timeLine->GetFpsLabel()->IsThisEnabled());
    EXPECT_TRUE(dynamic_cast<wxTextCtrl*>(box)->GetValue().empty());
    // Binding again enables the box and refills it from the document, whose rate of 30 was
    // untouched.
    bar->SetDocument(doc);
    guitest::PumpUntilIdle();
    EXPECT_TRUE(box->IsThisEnabled());
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(box)->GetValue(), "30");
}

TEST_F(TimeLineTest, TheKeyFrameDialogWritesOnlyWhatWasMoved) {
    ShowLists({{{0, 0}, {10, 12}}});
    KTKeyFrame* key = Key(0, 1);
    {
        // The suppressor ends with this block, before the dialog opens, so that the steps counted
        // below can be recorded.
        KTUndoSuppressor quiet;
        // 0.333 falls between two slider positions. Were the untouched slider at 33 written back,
        // the key would change to 0.33, which the checks after OK would catch.
        key->SetEaseIn(0.333);
        key->SetEaseOut(0.5);
    }
    // The dialog is shown without a modal loop, so the test goes on while it is open and has to
    // destroy it itself.
    const auto open = [&] {
        auto* dialog = new CKeyFrameProperties(key, frame);
        EXPECT_TRUE(dialog->IsLoaded());
        dialog->Show();
        guitest::PumpUntilIdle();
        return dialog;
    };
    const auto label = [](wxDialog* dialog, int id) {
        auto* text = dynamic_cast<wxStaticText*>(dialog->FindWindow(id));
        return text != nullptr ? text->GetLabel().ToStdString() : std::string();
    };
    // Hands the button event straight to the dialog, without mouse or focus.
    const auto press = [](wxDialog* dialog, int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog->FindWindow(id));
        dialog->ProcessWindowEvent(event);
    };

    // Opened at 33 and 50 with 0.33 and 0.50; OK untouched records nothing.
    CKeyFrameProperties* dialog = open();
    EXPECT_EQ(dialog->GetEaseInPosition(), 33);
    EXPECT_EQ(dialog->GetEaseOutPosition(), 50);
    EXPECT_EQ(label(dialog, CKeyFrameProperties::kEaseInText), "0.33");
    EXPECT_EQ(label(dialog, CKeyFrameProperties::kEaseOutText), "0.50");
    EXPECT_DOUBLE_EQ(dialog->GetPreview()->GetEaseIn(), 0.333);
    int steps = UndoSteps();
    press(dialog, wxID_OK);
    EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_DOUBLE_EQ(key->GetEaseIn(), 0.333);
    EXPECT_DOUBLE_EQ(key->GetEaseOut(), 0.5);
    dialog->Destroy();

    // One slider moved: its value only, in one step; the text and curve follow at once.
    dialog = open();
    auto* slider = dynamic_cast<wxSlider*>(dialog->FindWindow(CKeyFrameProperties::kEaseOutSlider));
    ASSERT_NE(slider, nullptr);
    slider->SetValue(80);
    // SetValue on a slider sends no event, so the one a user's drag would cause is sent by hand.
    wxCommandEvent moved(wxEVT_SLIDER, CKeyFrameProperties::kEaseOutSlider);
    moved.SetEventObject(slider);
    slider->ProcessWindowEvent(moved);
    EXPECT_EQ(label(dialog, CKeyFrameProperties::kEaseOutText), "0.80");
    EXPECT_DOUBLE_EQ(dialog->GetPreview()->GetEaseOut(), 0.8);
    // Moving the slider changes only the dialog; the key is written on OK.
    EXPECT_DOUBLE_EQ(key->GetEaseOut(), 0.5);
    steps = UndoSteps();
    press(dialog, wxID_OK);
    EXPECT_EQ(UndoSteps(), steps + 1);
    // The ease-in slider was not moved, so the exact 0.333 survives.
    EXPECT_DOUBLE_EQ(key->GetEaseIn(), 0.333);
    EXPECT_DOUBLE_EQ(key->GetEaseOut(), 0.8);
    dialog->Destroy();
    ASSERT_TRUE(Undo());
    EXPECT_DOUBLE_EQ(key->GetEaseOut(), 0.5);

    // Cancel leaves the key.
    dialog = open();
    slider = dynamic_cast<wxSlider*>(dialog->FindWindow(CKeyFrameProperties::kEaseInSlider));
    slider->SetValue(90);
    steps = UndoSteps();
    dialog->Destroy();
    guitest::PumpUntilIdle();
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_DOUBLE_EQ(key->GetEaseIn(), 0.333);
}

TEST_F(TimeLineTest, SwitchesToTheViewsTheModelerAndThePreviewTakeTheTimeLinesTime) {
    for (int mode : {CAppDoc::kModeSceneViews, CAppDoc::kModeModeler, CAppDoc::kModePreview}) {
        SCOPED_TRACE(testing::Message() << "to mode " << mode);
        doc->SelectObject(cube, 1, 1);
        frame->SetEditorMode(CAppDoc::kModeLatheEditor, nullptr);
        guitest::PumpUntilIdle();
        // The time line stands at 12 and the document at 3, so a document time of 12 after the
        // switch can only come from the time line.
        timeLine->SetCurrentFrame(12);
        doc->SetTime(3);
        ASSERT_DOUBLE_EQ(doc->GetTime(), 3);
        frame->SetEditorMode(mode, nullptr);
        guitest::PumpUntilIdle();
        EXPECT_DOUBLE_EQ(doc->GetTime(), 12);
        // Returns to the scene views so that every mode is tried from the same start.
        frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
        guitest::PumpUntilIdle();
    }
}

} // namespace
