// The bound standard controls on a real layout: binding, key filters, values, notifications and
// their order, radio groups, the list box's copy and Tab routing.

#include "pages/KTControls.h"
#include "pages/KTLayout.h"
#include "pages/KTSpinButtonControl.h"

#include "foundation/KTString.h"
#include "platform/ResourceModule.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace guitest;

constexpr int kLayout = 30001;
// The numbers are repeated as object names in kLayoutXrc. A numeric XRC name becomes the window
// id, which lets FindWindow() find the controls, so change both together.
enum : int {
    kFloatEdit = 1001,
    kIntegerEdit = 1002,
    kPlainEdit = 1003,
    kList = 1004,
    kTarget = 1005,
    kRadio0 = 1006,
    kRadio1 = 1007,
    kRadio2 = 1008,
    kCheck = 1011,
    kSlider = 1012,
    kPlainList = 1013,
    kSpin = 1020,
};

// wxRB_SINGLE keeps the toolkit from grouping the radio buttons, so unchecking the others is left
// to KTRadioButton. Object 1020 is a bare owner-drawn window that the tests attach a
// KTSpinButtonControl to.
constexpr char kLayoutXrc[] = R"xrc(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="30001">
    <object class="wxTextCtrl" name="1001"><pos>4,4d</pos><size>60,12d</size></object>
    <object class="wxTextCtrl" name="1002"><pos>4,20d</pos><size>60,12d</size></object>
    <object class="wxTextCtrl" name="1003"><pos>4,36d</pos><size>60,12d</size></object>
    <object class="wxListBox" name="1004"><pos>80,4d</pos><size>80,40d</size>
      <content><item>First entry</item><item>Second entry</item></content></object>
    <object class="wxTextCtrl" name="1005"><pos>80,50d</pos><size>80,12d</size></object>
    <object class="wxRadioButton" name="1006"><pos>4,56d</pos><label>One</label><style>wxRB_SINGLE</style></object>
    <object class="wxRadioButton" name="1007"><pos>4,68d</pos><label>Two</label><style>wxRB_SINGLE</style></object>
    <object class="wxRadioButton" name="1008"><pos>4,80d</pos><label>Three</label><style>wxRB_SINGLE</style></object>
    <object class="wxCheckBox" name="1011"><pos>4,96d</pos><label>Check</label></object>
    <object class="wxSlider" name="1012"><pos>80,70d</pos><size>100,16d</size><min>0</min><max>100</max><value>0</value></object>
    <object class="KTOwnerDrawnWindow" name="1020"><pos>240,4d</pos><size>10,40d</size></object>
    <object class="wxListBox" name="1013"><pos>170,4d</pos><size>60,40d</size>
      <content><item>Alpha</item></content></object>
  </object>
</resource>
)xrc";

const platform::NamedResource kNamed[] = {{"XRC", "30001", kLayoutXrc, sizeof kLayoutXrc - 1}};

platform::ResourceModule& LayoutModule() {
    // The module is static because its address is registered and has to stay valid after this
    // call. The second static registers it just once, on the first call.
    static platform::ResourceModule module("pages-test-layouts", {}, kNamed);
    static bool added = [] {
        AddResourceModule(&module);
        return true;
    }();
    (void)added;
    return module;
}

struct Notice {
    int id;
    int code;
    // The event's sender, so that a test can check that a notification names the control's window
    // as well as its id.
    wxObject* object;
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LayoutModule();
        m_frame = new wxFrame(nullptr, wxID_ANY, "Controls", wxPoint(50, 50), wxSize(600, 400));
        std::string error;
        m_panel = LoadPanelLayout(m_frame, kLayout, &error);
        // A fatal failure here ends SetUp() and skips the test body, while TearDown() still runs.
        ASSERT_NE(m_panel, nullptr) << error;
        m_panel->SetSize(m_frame->GetClientSize());
        m_panel->Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& e) {
            m_notices.push_back({e.GetId(), e.GetInt(), e.GetEventObject()});
        });
        m_frame->Show();
        // Simulated mouse and keyboard input needs a window that is really on the screen, so the
        // tests start after this wait.
        WaitUntilShown(m_frame);
        PumpUntilIdle();
    }
    void TearDown() override {
        if (m_frame != nullptr)
            m_frame->Destroy();
        // Destroy() on a top-level window just schedules the deletion; the pump lets it happen
        // before the next test makes its own frame.
        PumpUntilIdle();
    }
    wxTextCtrl* Text(int id) { return dynamic_cast<wxTextCtrl*>(m_panel->FindWindow(id)); }
    int Count(int id, int code) const {
        int n = 0;
        for (const Notice& notice : m_notices)
            n += notice.id == id && notice.code == code;
        return n;
    }

    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
    std::vector<Notice> m_notices;
};

TEST_F(ControlsTest, LayoutLoadsWithItsIdsAndAMissingOneIsAClearError) {
    for (int id : {kFloatEdit, kIntegerEdit, kPlainEdit, kList, kTarget, kRadio0, kCheck, kSlider})
        EXPECT_NE(m_panel->FindWindow(id), nullptr) << id;
    std::string error;
    EXPECT_EQ(LoadPanelLayout(m_frame, 30999, &error), nullptr);
    EXPECT_NE(error.find("30999"), std::string::npos) << error;
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST_F(ControlsTest, BindingPushesAndPopsAndSurvivesEitherSideGoingFirst) {
    wxTextCtrl* edit = Text(kPlainEdit);
    {
        // Binding pushes the object onto the window's event handler stack, so it becomes the
        // current handler. Its destructor takes it off again, which leaves the window as its own
        // handler.
        KTEdit bound(m_panel, kPlainEdit, 0);
        EXPECT_EQ(bound.GetWindow(), edit);
        EXPECT_EQ(edit->GetEventHandler(), &bound);
    }
    EXPECT_EQ(edit->GetEventHandler(), edit);
    // A null parent leaves the object unbound instead of failing.
    KTEdit unbound(nullptr, kPlainEdit, 0);
    EXPECT_EQ(unbound.GetWindow(), nullptr);

    auto bound = std::make_unique<KTFloatKeyStrokeEdit>(m_panel, kFloatEdit, 0);
    // Here the window goes first: the bound object has to drop its pointer, and its later
    // destruction must not touch the deleted window.
    delete Text(kFloatEdit);
    EXPECT_EQ(bound->GetWindow(), nullptr);
    bound.reset();
}

struct KeyCase {
    bool integer;
    const char* before;
    long from, to; // selection before typing (-1: caret at the end)
    const char* typed;
    const char* after;
    // One beep per refused character; characters past the length limit of 8 are dropped silently
    // and add none.
    int beeps;
};

TEST_F(ControlsTest, KeyFiltersAcceptNumbersBeingTypedAndBeepAtTheRest) {
    KTFloatKeyStrokeEdit floatEdit(m_panel, kFloatEdit, 0);
    KTIntegerKeyStrokeEdit integerEdit(m_panel, kIntegerEdit, 0);
    // The filters judge the text that would result, one character at a time, and go on after a
    // refusal. With "12" of "123" selected, a point gives ".3". "e5" loses the e but keeps the 5;
    // "1e5" refuses a point after the exponent but takes the 0, giving "1e50". "eDd" after "2"
    // keeps the e and beeps twice. The integer filter refuses even a leading minus.
    const KeyCase cases[] = {
        {false, "", -1, -1, "-", "-", 0},
        {false, "", -1, -1, ".", ".", 0},
        {false, "1", -1, -1, ".", "1.", 0},
        {false, "", -1, -1, "-.5", "-.5", 0},
        {false, "", -1, -1, "2e", "2e", 0},
        {false, "", -1, -1, "2e-", "2e-", 0},
        {false, "", -1, -1, "1.5E+10", "1.5E+10", 0},
        {false, "123", 0, 2, ".", ".3", 0},
        {false, "1.5", -1, -1, ".", "1.5", 1},
        {false, "", -1, -1, "e5", "5", 1},
        {false, "1e5", -1, -1, ".0", "1e50", 1},
        {false, "1", -1, -1, "-2", "12", 1},
        {false, "1", -1, -1, "x", "1", 1},
        {false, "2", -1, -1, "eDd", "2e", 2},
        {true, "", -1, -1, "-", "", 1},
        {true, "12", -1, -1, "3a", "123", 1},
        {false, "", -1, -1, "123456789", "12345678", 0},
        {true, "", -1, -1, "123456789", "12345678", 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
        wxTextCtrl* edit = Text(c.integer ? kIntegerEdit : kFloatEdit);
        // ChangeValue() does not pass through the key filter and raises no change event, so it can
        // set up the starting text.
        edit->ChangeValue(c.before);
        ASSERT_TRUE(FocusWindow(edit));
        if (c.from >= 0)
            edit->SetSelection(c.from, c.to);
        else
            edit->SetInsertionPointEnd();
        // Created after the setup and anew for each case, so the count covers just this case's
        // keys.
        BeepCounter beeps;
        TypeText(c.typed);
        PumpUntilIdle();
        EXPECT_EQ(edit->GetValue(), c.after);
        EXPECT_EQ(beeps.Count(), c.beeps);
    }
    // Backspace passes both filters; Tab and Enter insert nothing and do not beep.
    for (int id : {kFloatEdit, kIntegerEdit}) {
        wxTextCtrl* edit = Text(id);
        edit->ChangeValue("12");
        ASSERT_TRUE(FocusWindow(edit));
        edit->SetInsertionPointEnd();
        BeepCounter beeps;
        PressKey(WXK_BACK);
        PressKey(WXK_RETURN);
        PumpUntilIdle();
        EXPECT_EQ(edit->GetValue(), "1") << id;
        EXPECT_EQ(beeps.Count(), 0) << id;
    }
}

TEST_F(ControlsTest, PastingIsNotFilteredButKeepsTheLimit) {
    KTFloatKeyStrokeEdit floatEdit(m_panel, kFloatEdit, 0);
    wxTextCtrl* edit = Text(kFloatEdit);
    edit->ChangeValue("12");
    ASSERT_TRUE(FocusWindow(edit));
    edit->SetInsertionPointEnd();
    BeepCounter beeps;
    // Inserted at the caret as a paste does (the test display's clipboard delivers nothing).
    edit->WriteText("abcde");
    PumpUntilIdle();
    // 7 of the 8 characters are now used, among them letters that would have been refused as
    // typing; three more would make 10.
    EXPECT_EQ(edit->GetValue(), "12abcde");
    // More than the limit leaves: the toolkit refuses the whole insertion.
    edit->WriteText("xyz");
    PumpUntilIdle();
    // Just the upper bound is checked, so the test passes whether the toolkit drops the whole
    // insertion or cuts it.
    EXPECT_LE(edit->GetValue().length(), 8u);
    EXPECT_EQ(beeps.Count(), 0);
}

TEST_F(ControlsTest, ValuesReadAsTheCLibraryWithNonFiniteAsZeroAndAreToldFinite) {
    KTFloatKeyStrokeEdit floatEdit(m_panel, kFloatEdit, 0);
    KTIntegerKeyStrokeEdit integerEdit(m_panel, kIntegerEdit, 0);
    struct Read {
        const char* text;
        float value;
        bool finite; // the text is a finite number
    };
    // A number at the start is enough, so "-2.5x" is -2.5. "1e39" fits a double but lies beyond
    // float's range of about 3.4e38, so it reads as 0. "0" and "abc" both give 0; HasFiniteValue()
    // is what tells a typed zero from no number.
    const Read reads[] = {{"1.5e2", 150.0f, true}, {"abc", 0.0f, false},   {"", 0.0f, false},
                          {"nan", 0.0f, false},    {"inf", 0.0f, false},   {"-inf", 0.0f, false},
                          {"1e39", 0.0f, false},   {"-2.5x", -2.5f, true}, {"+.5", 0.5f, true},
                          {"0", 0.0f, true},       {"--1", 0.0f, false},   {"9e999e99", 0.0f, false}};
    for (const auto& [text, value, finite] : reads) {
        Text(kFloatEdit)->ChangeValue(text);
        EXPECT_EQ(floatEdit.GetValue(), value) << text;
        EXPECT_EQ(floatEdit.HasFiniteValue(), finite) << text;
    }
    char expected[32];
    // 0.125 lies exactly between 0.12 and 0.13, so the rounding is the C library's choice; the
    // expected text is taken from snprintf instead of being written out.
    std::snprintf(expected, sizeof expected, "%.2f", 0.125);
    const std::tuple<float, unsigned, std::string> writes[] = {{0.125f, 2, expected}, {1.5f, 2, "1.50"}};
    for (const auto& [value, decimals, text] : writes) {
        EXPECT_TRUE(floatEdit.SetValue(value, decimals));
        EXPECT_EQ(Text(kFloatEdit)->GetValue(), text);
    }
    floatEdit.SetValue(2.5f, 0);
    EXPECT_EQ(Text(kFloatEdit)->GetValue().Find('.'), wxNOT_FOUND);
    EXPECT_TRUE(floatEdit.Clear());
    EXPECT_EQ(Text(kFloatEdit)->GetValue(), "");

    integerEdit.SetValue(-42);
    EXPECT_EQ(integerEdit.GetValue(), -42);
    Text(kIntegerEdit)->ChangeValue("12ab");
    EXPECT_EQ(integerEdit.GetValue(), 12);
    // A change event still in the queue would arrive during this pump, before the counting.
    PumpUntilIdle();
    EXPECT_EQ(Count(kFloatEdit, KT_EN_CHANGE) + Count(kIntegerEdit, KT_EN_CHANGE), 0)
        << "a program's writes raise no change";
}

TEST_F(ControlsTest, EnterSendsReturnOncePerPressAndFocusAndEditingAreNotified) {
    KTFloatKeyStrokeEdit floatEdit(m_panel, kFloatEdit, 0);
    KTIntegerKeyStrokeEdit integerEdit(m_panel, kIntegerEdit, 0);
    KTEdit plainEdit(m_panel, kPlainEdit, 0);
    for (int id : {kFloatEdit, kIntegerEdit, kPlainEdit}) {
        ASSERT_TRUE(FocusWindow(Text(id)));
        PressKey(WXK_RETURN);
        PumpUntilIdle();
        EXPECT_EQ(Count(id, KTN_RETURN), 1) << id;
        // Held down: the key's auto-repeat sends it again.
        KeyDown(WXK_RETURN);
        PumpFor(std::chrono::milliseconds(1500));
        KeyUp(WXK_RETURN);
        PumpUntilIdle();
        // The count goes on from the single press: 1, plus the held key's first event, plus at
        // least one repeat makes 3.
        EXPECT_GE(Count(id, KTN_RETURN), 3) << id;
    }
    for (const Notice& notice : m_notices) {
        if (notice.code == KTN_RETURN) {
            EXPECT_EQ(notice.object, m_panel->FindWindow(notice.id));
        }
    }

    ASSERT_TRUE(FocusWindow(Text(kFloatEdit)));
    TypeText("7");
    PumpUntilIdle();
    EXPECT_EQ(Count(kFloatEdit, KT_EN_CHANGE), 1);
    ASSERT_TRUE(FocusWindow(Text(kPlainEdit)));
    PumpUntilIdle();
    EXPECT_GE(Count(kFloatEdit, KT_EN_KILLFOCUS), 1);

    // An owner set on the control takes the notifications instead of the parent.
    wxWindow* owner = Text(kTarget);
    int ownerNotices = 0;
    owner->Bind(KT_EVT_NOTIFY, [&](wxCommandEvent& e) { ownerNotices += e.GetInt() == KTN_RETURN; });
    plainEdit.SetOwner(owner);
    // The earlier presses are already counted, so a snapshot is needed to show that the
    // notification goes to the owner in place of the parent, not to both.
    const int before = Count(kPlainEdit, KTN_RETURN);
    PressKey(WXK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(ownerNotices, 1);
    EXPECT_EQ(Count(kPlainEdit, KTN_RETURN), before);
}

TEST_F(ControlsTest, DialogCodesAddTheControlsBitsToTheDefaults) {
    // A last argument of 1 adds the Tab bit, here and on the check box; 0 leaves it out. The float
    // edit also reports the numeric bit, which the integer edit does not.
    KTFloatKeyStrokeEdit floatEdit(m_panel, kFloatEdit, 1);
    KTIntegerKeyStrokeEdit integerEdit(m_panel, kIntegerEdit, 0);
    KTEdit plainEdit(m_panel, kPlainEdit, 0);
    KTCheckBox check(m_panel, kCheck, 1);
    const unsigned editDefault = KT_DLGC_WANTCHARS | KT_DLGC_HASSETSEL | KT_DLGC_WANTARROWS;
    EXPECT_EQ(GetDialogCode(Text(kFloatEdit)),
              editDefault | KT_DLGC_WANTTAB | KT_DLGC_WANTRETURN | KT_DLGC_NUMERIC);
    EXPECT_EQ(GetDialogCode(Text(kIntegerEdit)), editDefault | KT_DLGC_WANTRETURN);
    EXPECT_EQ(GetDialogCode(Text(kPlainEdit)), editDefault | KT_DLGC_WANTRETURN);
    plainEdit.SetWantsReturn(false);
    EXPECT_EQ(GetDialogCode(Text(kPlainEdit)), editDefault);
    EXPECT_EQ(GetDialogCode(m_panel->FindWindow(kCheck)), KT_DLGC_BUTTON | KT_DLGC_WANTTAB);
    // The radio button and the target edit have no object bound here, so they show what
    // GetDialogCode() gives without a control's additions.
    EXPECT_EQ(GetDialogCode(m_panel->FindWindow(kRadio0)), KT_DLGC_BUTTON | KT_DLGC_RADIOBUTTON);
    EXPECT_EQ(GetDialogCode(Text(kTarget)), editDefault);
}

TEST_F(ControlsTest, TabAndShiftOfATabControlReachTheParent) {
    KTCheckBox check(m_panel, kCheck, 1);
    std::vector<int> keys;
    // wxWidgets does not pass key-down events up to the parent by itself, so what the panel
    // records was handed on by the bound check box.
    m_panel->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& e) { keys.push_back(e.GetKeyCode()); });
    ASSERT_TRUE(FocusWindow(m_panel->FindWindow(kCheck)));
    PressKey(WXK_TAB);
    PressKey(WXK_SHIFT);
    PumpUntilIdle();
    EXPECT_EQ(keys, (std::vector<int>{WXK_TAB, WXK_SHIFT}));
    EXPECT_EQ(wxWindow::FindFocus(), m_panel->FindWindow(kCheck)) << "Tab moved no focus";
}

TEST_F(ControlsTest, RadioGroupsCheckByIndexAndManualRadiosUncheckTheOthers) {
    // No count is passed, so the null fourth entry marks the end of the list. The buttons get the
    // array before it is filled, so they have to read it when used, not on construction.
    KTRadioButton* group[4] = {};
    KTRadioButton radio0(m_panel, kRadio0, 0, group);
    KTRadioButton radio1(m_panel, kRadio1, 0, group);
    KTRadioButton radio2(m_panel, kRadio2, 0, group);
    group[0] = &radio0;
    group[1] = &radio1;
    group[2] = &radio2;
    // -1 clears the group. Any member answers for the whole group, which is why the checks ask
    // different buttons.
    radio0.SelectInGroup(-1);
    EXPECT_EQ(radio0.GetCheckedIndex(), -1);
    radio0.SelectInGroup(1);
    EXPECT_EQ(radio2.GetCheckedIndex(), 1);
    radio0.SelectInGroup(-1);
    EXPECT_EQ(radio1.GetCheckedIndex(), -1);
    // The first button is checked so that the click on the third has one to uncheck.
    radio0.SelectInGroup(0);
    wxWindow* third = m_panel->FindWindow(kRadio2);
    Click(third, wxPoint(6, third->GetClientSize().y / 2));
    PumpUntilIdle();
    EXPECT_EQ(radio0.GetCheckedIndex(), 2);
    EXPECT_FALSE(dynamic_cast<wxRadioButton*>(m_panel->FindWindow(kRadio0))->GetValue());
    // With no group array there is nothing to index, so the answer is -1.
    KTRadioButton lone(m_panel, kCheck, 0);
    EXPECT_EQ(lone.GetCheckedIndex(), -1);
}

TEST_F(ControlsTest, ListDoubleClickCopiesTheEntryIntoItsTarget) {
    KTListBox list(m_panel, kList, 0, kTarget);
    // A target id of 0 means no target: a double-click selects the entry but leaves the text
    // alone. This list is tried first, while the text still reads "unchanged".
    KTListBox plain(m_panel, kPlainList, 0, 0);
    Text(kTarget)->ChangeValue("unchanged");
    wxWindow* other = m_panel->FindWindow(kPlainList);
    DoubleClick(other, wxPoint(10, 8));
    PumpUntilIdle();
    EXPECT_EQ(dynamic_cast<wxListBox*>(other)->GetSelection(), 0);
    EXPECT_EQ(Text(kTarget)->GetValue(), "unchanged");
    DoubleClick(m_panel->FindWindow(kList), wxPoint(10, 8));
    PumpUntilIdle();
    EXPECT_EQ(Text(kTarget)->GetValue(), "First entry");
}

TEST_F(ControlsTest, SliderPressBracketsItsScrollEvents) {
    KTSliderControl slider(m_panel, kSlider);
    std::vector<int> order; // notification codes, and 0 for a slider event
    m_panel->Bind(KT_EVT_NOTIFY, [&](wxCommandEvent& e) {
        order.push_back(e.GetInt());
        // Bound later, this handler runs before the fixture's; Skip() lets the event go on to that
        // one too.
        e.Skip();
    });
    m_panel->Bind(wxEVT_SLIDER, [&](wxCommandEvent&) { order.push_back(0); });
    auto* window = dynamic_cast<wxSlider*>(m_panel->FindWindow(kSlider));
    const wxSize size = window->GetClientSize();
    MoveMouse(window, wxPoint(size.x / 2, size.y / 2));
    MouseDown();
    MoveMouse(window, wxPoint(size.x * 3 / 4, size.y / 2));
    MoveMouse(window, wxPoint(size.x - 4, size.y / 2));
    MouseUp();
    PumpUntilIdle();
    ASSERT_GE(order.size(), 3u);
    // Codes and slider events share one list, so its first and last entries prove the bracketing.
    // How many events fall between depends on the toolkit, so those are just searched for.
    EXPECT_EQ(order.front(), KTN_MOUSEDOWN);
    EXPECT_EQ(order.back(), KTN_MOUSEUP);
    EXPECT_NE(std::find(order.begin(), order.end(), 0), order.end());
    EXPECT_NE(std::find(order.begin(), order.end(), KTN_MOUSEDRAG), order.end());
    EXPECT_GT(window->GetValue(), 0);
    EXPECT_FALSE(slider.IsPressed());
    EXPECT_EQ(slider.GetKeyFlags(), 0);
}

// A press's record: (0, position) for a spin event, (code, 0) for a notification.
using Record = std::vector<std::pair<int, int>>;

// The lambdas hold a reference to record, so the tests declare it before the control, which makes
// it outlive the control's last events.
void RecordSpin(wxWindow* panel, Record& record) {
    panel->Bind(wxEVT_SPIN, [&record](wxSpinEvent& e) { record.push_back({0, e.GetPosition()}); });
    panel->Bind(KT_EVT_NOTIFY, [&record](wxCommandEvent& e) {
        record.push_back({e.GetInt(), 0});
        e.Skip();
    });
}

int CountOf(const Record& record, int kind) {
    return int(std::count_if(record.begin(), record.end(), [kind](auto& r) { return r.first == kind; }));
}

// Away from the spin, and long enough after the last press that the next one is no double-click.
void RestPointer(wxWindow* panel) {
    MoveMouse(panel, wxPoint(2, panel->GetClientSize().y - 2));
    PumpFor(std::chrono::milliseconds(600));
}

TEST_F(ControlsTest, SpinDragFromTheSeamMovesOneUnitPerPixelUpToTheBoundOrWrapping) {
    Record record;
    RecordSpin(m_panel, record);
    wxWindow* window = m_panel->FindWindow(kSpin);
    ASSERT_NE(window, nullptr);
    const int x = window->GetClientSize().x / 2;
    // Half the height is the seam between the two arrows, where a press starts a drag instead of a
    // step.
    const int m = window->GetClientSize().y / 2;
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrap" : "clamp");
        // Built anew for each mode, so the second run starts without state from the first, while
        // the window stays the same.
        KTSpinButtonControl spin(m_panel, kSpin);
        spin.SetStyle(wrap ? KT_UDS_WRAP : 0);
        spin.SetRange(0, 10);
        spin.SetPos(5);
        RestPointer(m_panel);
        record.clear();
        MoveMouse(window, wxPoint(x, m));
        EXPECT_TRUE(spin.IsInDragBand());
        MouseDown();
        ASSERT_EQ(record, (Record{{KTN_MOUSEDOWN, 0}})) << "a press in the band steps nothing";
        EXPECT_EQ(spin.GetPos(), 5);
        // The distance is counted from the press, with up as positive: 3 pixels give 8, 4 give 9,
        // 5 give 10. From 6 on the value passes the bound and stays at 10, or at 0 when wrapping;
        // it does not count on to 1 and 2.
        for (int y = m - 3; y >= m - 8; --y) {
            const size_t before = record.size();
            MoveMouse(window, wxPoint(x, y));
            int expected = 5 + (m - y);
            if (expected > 10)
                expected = wrap ? 0 : 10;
            EXPECT_EQ(spin.GetPos(), expected) << y;
            // Each move sends a spin event and then a drag notification, even at the bound, where
            // the position no longer changes.
            ASSERT_EQ(record.size(), before + 2) << y;
            EXPECT_EQ(record[before], std::make_pair(0, expected)) << y;
            EXPECT_EQ(record[before + 1].first, KTN_MOUSEDRAG) << y;
        }
        MouseUp();
        EXPECT_EQ(record.back().first, KTN_MOUSEUP);
        EXPECT_FALSE(spin.IsPressed());
        EXPECT_EQ(spin.GetKeyFlags(), 0);
    }
}

TEST_F(ControlsTest, SpinArrowPressStepsRepeatsAndEndsOnReleaseOrLostCapture) {
    Record record;
    RecordSpin(m_panel, record);
    KTSpinButtonControl spin(m_panel, kSpin);
    spin.SetRange(0, 100);
    spin.SetPos(500);
    EXPECT_EQ(spin.GetPos(), 100) << "a position out of range is clamped";
    spin.SetPos(-3);
    EXPECT_EQ(spin.GetPos(), 0);
    spin.SetPos(50);
    spin.SetRange(0, 40);
    EXPECT_EQ(spin.GetPos(), 40) << "a narrower range clamps the position";
    spin.SetRange(0, 100);
    spin.SetPos(50);
    wxWindow* window = m_panel->FindWindow(kSpin);
    const wxSize size = window->GetClientSize();
    RestPointer(m_panel);
    MoveMouse(window, wxPoint(size.x / 2, 3));
    MouseDown();
    // The press notification goes out before the step, so a listener knows of the press when the
    // first position arrives.
    EXPECT_EQ(record, (Record{{KTN_MOUSEDOWN, 0}, {0, 51}}));
    EXPECT_EQ(spin.GetRepeatInterval(), KTSpinButtonControl::kFirstRepeatMs);
    SavePicture(ScreenShot(window), "pages/spin_upper_pressed.png");
    // 53 takes two repeats after the press's own step to 51, by which time the first delay has
    // given way to the steady interval.
    WaitFor([&] { return spin.GetPos() >= 53; }, "repeated steps while held");
    EXPECT_EQ(spin.GetRepeatInterval(), KTSpinButtonControl::kRepeatMs);
    MouseUp();
    EXPECT_EQ(record.back(), std::make_pair(KTN_MOUSEUP, 0));
    EXPECT_EQ(spin.GetRepeatInterval(), 0);
    const int held = spin.GetPos();
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(spin.GetPos(), held) << "no steps after the release";

    RestPointer(m_panel);
    record.clear();
    MoveMouse(window, wxPoint(size.x / 2, size.y - 4));
    MouseDown();
    EXPECT_EQ(record, (Record{{KTN_MOUSEDOWN, 0}, {0, held - 1}}));
    // The toolkit takes the mouse away: the press ends as a release would.
    wxMouseCaptureLostEvent lost(window->GetId());
    lost.SetEventObject(window);
    // Sent through GetEventHandler() so that handlers pushed onto the window get it first, as with
    // a real event.
    window->GetEventHandler()->ProcessEvent(lost);
    EXPECT_EQ(record.back(), std::make_pair(KTN_MOUSEUP, 0));
    EXPECT_FALSE(spin.IsPressed());
    EXPECT_EQ(spin.GetRepeatInterval(), 0);
    // The simulated button is still down after the lost capture. Its release must not end the
    // press a second time, so a single KTN_MOUSEUP is expected since the record was cleared.
    MouseUp();
    EXPECT_EQ(CountOf(record, KTN_MOUSEUP), 1);
    SavePicture(ScreenShot(window), "pages/spin.png");
}

TEST_F(ControlsTest, SpinArrowsStopAtTheBoundsOrWrap) {
    Record record;
    RecordSpin(m_panel, record);
    wxWindow* window = m_panel->FindWindow(kSpin);
    const wxSize size = window->GetClientSize();
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrap" : "clamp");
        KTSpinButtonControl spin(m_panel, kSpin);
        spin.SetStyle(wrap ? KT_UDS_WRAP : 0);
        spin.SetRange(-2, 2);
        spin.SetPos(2);
        RestPointer(m_panel);
        Click(window, wxPoint(size.x / 2, 3));
        EXPECT_EQ(spin.GetPos(), wrap ? -2 : 2);
        RestPointer(m_panel);
        Click(window, wxPoint(size.x / 2, size.y - 4));
        // The second click goes on from the first: clamped, it steps down from 2 to 1; wrapping,
        // from -2 back round to 2.
        EXPECT_EQ(spin.GetPos(), wrap ? 2 : 1);
    }
}

} // namespace
