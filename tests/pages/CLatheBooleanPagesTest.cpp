// The lathe and boolean pages through their edits, spins, boxes, radios and the pick button: the values
// the objects keep, the steps they make, undo through the menu's command, the cap box's rule, and the
// boolean's operand picked through the document's selection.

#include "pages/CBooleanSettingsPage.h"
#include "pages/CLatheSettingsPage.h"

#include "geometry/CBezierLatheObject.h"
#include "geometry/CBooleanObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CSphereObject.h"
#include "platform/MessageBox.h"
#include "tests/pages/PrimitivePagesTestSupport.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>

using namespace objectpagetest;

namespace {

// A lathe of an open profile of three corners; with closes, its last point closes the sub-path.
CBezierLatheObject* NewLathe(bool closes) {
    // Held until the function returns, so that building the lathe and its points leaves no undo
    // steps behind to upset the counts the tests compare.
    KTUndoSuppressor suppress;
    auto* lathe = new CBezierLatheObject;
    lathe->EnableUndo();
    CBezierPath profile;
    const CVector points[] = {{0.3, 1, 0}, {0.5, 0, 0}, {0.3, -1, 0}};
    // The first point always opens the sub-path, while the third closes it only on request. That
    // flag is the only difference between the two profiles, and the cap box tests depend on it.
    for (int i = 0; i < 3; ++i) {
        auto* point = new CBezierControlPoint;
        point->EnableUndo();
        point->SetPosition(points[i]);
        point->SetTangentMode(CBezierControlPoint::noHandles);
        if (i == 0)
            point->SetStartsSubPath(true);
        if (i == 2 && closes)
            point->SetClosesSubPath(true);
        profile.AddControlPoint(point);
    }
    // The length is brought up to date after the last point is in and before the lathe receives
    // the profile.
    profile.UpdateLength();
    lathe->SetProfile(profile);
    return lathe;
}

class LathePageTest : public ObjectPageTest {
protected:
    // Puts a new lathe in the scene, opens its page and measures the triangles of one segment
    // while the segment count is still the initial one. Later mesh checks multiply that figure, so
    // Show must come before any edit. A failed assertion here returns from Show only, not from the
    // calling test.
    void Show(bool closes) {
        lathe = AddObject(NewLathe(closes));
        page = ShowPage<CLatheSettingsPage>(lathe);
        perSegment = lathe->GetTriangleCount() / lathe->GetSweepSegments();
        ASSERT_GT(perSegment, 0);
    }
    // The four values in the order sweep, segments, smooth, capped, with the two flags written as
    // 1 or 0. An untouched lathe therefore reads 360 32 1 1.
    std::string Describe() const {
        return Values({lathe->GetSweepAngle(), double(lathe->GetSweepSegments()), double(lathe->IsSmooth()),
                       double(lathe->IsCapped())});
    }
    bool CapBoxEnabled() const { return Item(CLatheSettingsPage::kCapBox)->IsEnabled(); }
    void ClickBox(int id) {
        RaiseHost();
        // A point near the left edge at half height lies on the box itself, whatever the length of
        // its caption.
        guitest::Click(Item(id), wxPoint(8, Item(id)->GetClientSize().y / 2));
        PumpUntilIdle();
    }

    CBezierLatheObject* lathe = nullptr;
    CLatheSettingsPage* page = nullptr;
    int perSegment = 0;
};

TEST_F(LathePageTest, SweepAndSegmentsAreCorrectedAndTheCapBoxFollowsTheSweep) {
    Show(true);
    CheckPicture("lathe", {{1831, "360.00"}, {1708, "32"}});
    EXPECT_FALSE(CapBoxEnabled());
    // Each row gives the edit, the typed text, the text shown afterwards, the spin and its
    // position, the values kept and the number of steps. The sweep spin counts tenths of a degree,
    // so 180 stands at 1800, and its lowest position is 10: both 0.1 and 0.5 degrees leave it
    // there while the lathe keeps the exact value. Typing 400 makes no step because the corrected
    // 360 is what the lathe already had. The expected values differ from 360 32 1 1 in one place
    // at most, so no row builds on the one before.
    ExpectEdits(
        {
            {"a negative sweep becomes 0.1", 1831, "-5", "0.10", 1832, 10, "0.1 32 1 1", 1},
            {"a sweep above 360 becomes 360", 1831, "400", "360.00", 1832, 3600, "360 32 1 1", 0},
            {"a sweep below the spin's lowest", 1831, "0.5", "0.5", 1832, 10, "0.5 32 1 1", 1},
            {"half a turn", 1831, "180", "180", 1832, 1800, "180 32 1 1", 1},
            {"2 segments become 3", 1708, "2", "3", 1709, 3, "360 3 1 1", 1},
            {"100 segments become 64", 1708, "100", "64", 1709, 64, "360 64 1 1", 1},
        },
        "Change Lathe", [this] { return Describe(); });
    // The cap box: enabled for a partial sweep of this profile, disabled again at 360.
    Type(1831, "180");
    EXPECT_TRUE(CapBoxEnabled());
    // The typed 400 is corrected to a full turn first, and the box follows the corrected sweep,
    // not the text.
    Type(1831, "400");
    EXPECT_FALSE(CapBoxEnabled());
    // The segments' mesh: the same strips around the axis.
    Type(1708, "12");
    EXPECT_EQ(lathe->GetTriangleCount(), perSegment * 12);
    ExpectUnreadableTextChangesNothing(1831, [this] { return Describe(); });
    // An empty segments edit changes nothing either.
    const std::string before = Describe();
    // Created after the edits above so that only the beep for the empty text is counted.
    guitest::BeepCounter beeps;
    Type(1708, "");
    EXPECT_EQ(Describe(), before);
    EXPECT_EQ(Text(1708), "12");
    EXPECT_EQ(beeps.Count(), 1);
}

TEST_F(LathePageTest, AnOpenProfileNeverEnablesTheCapBoxAndTwoSmoothClicksMakeTwoSteps) {
    Show(false);
    // A partial sweep alone would enable the box for a closing profile, as the test before shows
    // at 180. Here the profile's last point does not close it, so the box stays disabled.
    Type(1831, "90");
    EXPECT_FALSE(CapBoxEnabled());
    const int steps = UndoStepCount();
    ClickBox(CLatheSettingsPage::kSmoothBox);
    EXPECT_FALSE(lathe->IsSmooth());
    ClickBox(CLatheSettingsPage::kSmoothBox);
    EXPECT_TRUE(lathe->IsSmooth());
    EXPECT_EQ(UndoStepCount(), steps + 2);
    EXPECT_EQ(NewestStep(), "Change Lathe");
    // The lathe starts smooth, so the two clicks turned it off and on again. Taking back only the
    // second leaves it off, and the box has to show that as well.
    Undo();
    EXPECT_FALSE(lathe->IsSmooth());
    EXPECT_FALSE(dynamic_cast<wxCheckBox*>(Item(CLatheSettingsPage::kSmoothBox))->GetValue());
    // A segments spin press of several positions is one step.
    const int before = UndoStepCount();
    // The lathe still has its 32 segments, so five positions up give 37. The mesh must follow with
    // 37 times the triangles of one segment.
    DragSpinBy(1709, 5);
    EXPECT_EQ(lathe->GetSweepSegments(), 37);
    EXPECT_EQ(Text(1708), "37");
    EXPECT_EQ(UndoStepCount(), before + 1);
    EXPECT_EQ(lathe->GetTriangleCount(), perSegment * 37);
}

class BooleanPageTest : public ObjectPageTest {
protected:
    void SetUp() override {
        ObjectPageTest::SetUp();
        if (HasFatalFailure())
            return;
        boolean = AddObject(new CBooleanObject);
        auto* first = new CSphereObject;
        {
            // Limited to this block so that adding the first operand makes no step, while
            // recording is on again for the page's own edits.
            KTUndoSuppressor suppress;
            first->EnableUndo();
            boolean->AddOperand(first);
        }
        Document()->SelectObject(boolean);
        page = ShowPage<CBooleanSettingsPage>(boolean);
    }
    void ClickItem(int id) {
        RaiseHost();
        wxWindow* item = Item(id);
        // The pick button is hit in its centre; the radios are hit near the left edge, where their
        // mark is drawn.
        guitest::Click(
            item, wxPoint(item == Item(2244) ? item->GetClientSize().x / 2 : 8, item->GetClientSize().y / 2));
        PumpUntilIdle();
    }
    bool Picking() const { return (Document()->GetFlags() & CAppDoc::kFlagBooleanPick) != 0; }

    CBooleanObject* boolean = nullptr;
    CBooleanSettingsPage* page = nullptr;
};

TEST_F(BooleanPageTest, PickModeAndOperationRadios) {
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(Item(2249))->GetValue());
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(Item(2242))->GetValue());
    // Clears the modified mark so that the two edits below can be told apart by whether they set
    // it again.
    Unmodify();
    int steps = UndoStepCount();
    ClickItem(2248);
    EXPECT_FALSE(boolean->GetMoveObjects());
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), "Change Operand Pick Mode");
    // The pick mode makes an undo step but leaves the document unmodified, whereas the operation
    // below does both.
    EXPECT_FALSE(Modified());
    steps = UndoStepCount();
    ClickItem(2243);
    EXPECT_EQ(boolean->GetOperation(), 2);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), "Change Boolean Operation");
    EXPECT_TRUE(Modified());
    // The steps come back in reverse: first the operation returns from 2 to 1, then the pick mode
    // returns to moving objects. The radios must follow each time.
    Undo();
    EXPECT_EQ(boolean->GetOperation(), 1);
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(Item(2242))->GetValue());
    Undo();
    EXPECT_TRUE(boolean->GetMoveObjects());
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(Item(2249))->GetValue());
}

TEST_F(BooleanPageTest, APickedMeshBecomesTheSecondOperandAndThePickButtonPopsOut) {
    auto* cube = AddObject(new CCubeObject);
    {
        // The name is given without a step, as it is only needed to recognise the cube in the
        // page's operand text later.
        KTUndoSuppressor suppress;
        cube->SetName("Second Cube");
    }
    EXPECT_EQ(Text(2246), "");
    ClickItem(2244);
    EXPECT_EQ(page->GetPickButton()->GetCheck(), 1);
    EXPECT_TRUE(Picking());
    // The pressed face, away from the caption.
    const wxImage shot = guitest::ScreenShot(Item(2244));
    guitest::SavePicture(shot, "boolean-page-pick-pressed.png");
    const wxColour face(shot.GetRed(5, shot.GetHeight() / 2), shot.GetGreen(5, shot.GetHeight() / 2),
                        shot.GetBlue(5, shot.GetHeight() / 2));
    EXPECT_EQ(face, wxColour(0xFF, 0x40, 0x40));
    guitest::SavePicture(guitest::ScreenShot(page), "boolean-page.png");
    // A plane asks first; No leaves everything as it was.
    auto* plane = AddObject(new CPlaneObject);
    {
        // The script has to be alive around the selection, because the question is asked from
        // within SelectObject.
        guitest::MessageBoxScript script;
        script.ExpectContaining("A plane has no inside",
                                platform::kMessageYesNo | platform::kMessageIconQuestion,
                                platform::kAnswerNo);
        Document()->SelectObject(plane);
    }
    EXPECT_EQ(boolean->GetOperand(1), nullptr);
    EXPECT_EQ(page->GetPickButton()->GetCheck(), 1);
    EXPECT_TRUE(Picking());
    // The pick is still pending after the No, so selecting the cube completes it without another
    // press of the button. Flag and button are then both expected to be off.
    Document()->SelectObject(cube);
    PumpUntilIdle();
    EXPECT_EQ(boolean->GetOperand(1), cube);
    // The operand's name, as the boolean names its members.
    EXPECT_EQ(Text(2246), cube->GetName().GetString());
    // The comparison above would also hold if the cube had lost its name on the way, so the given
    // name is looked for separately.
    EXPECT_NE(Text(2246).find("Second Cube"), std::string::npos);
    EXPECT_EQ(page->GetPickButton()->GetCheck(), 0);
    EXPECT_FALSE(Picking());
}

TEST_F(BooleanPageTest, ClearingThePageEndsAPendingPick) {
    ClickItem(2244);
    ASSERT_TRUE(Picking());
    CBooleanSettingsPage::ClearObject();
    // ClearObject resets only what the page class shares, so the page is bound to nothing as well
    // before its controls are checked.
    BindPage(page, nullptr);
    EXPECT_FALSE(Picking());
    EXPECT_EQ(page->GetPickButton()->GetCheck(), 0);
    EXPECT_FALSE(Item(2244)->IsEnabled());
    // Without an object the page shows these two radios, not 2249 and 2242, which were on for the
    // new boolean. Leftovers of the old object would therefore be noticed.
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(Item(2248))->GetValue());
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(Item(2241))->GetValue());
}

} // namespace
