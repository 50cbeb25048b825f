// The sizing pages of outlines and texts, driven through their edits and spins: the values the objects
// take, one named undo step per edit, undo through the menu's command, and the pages without an object.

#include "pages/CExtrusionSizingSettingsPage.h"
#include "pages/CSizingSettingsPage.h"

#include "geometry/CStringObject.h"
#include "tests/pages/PrimitivePagesTestSupport.h"

#include <cstdio>

using namespace objectpagetest;

namespace {

// The name the text page's undo steps carry. The outline page records under kOutlineStep, so
// comparing NewestStep() with the right constant also shows which page made the step.
constexpr char kTextStep[] = "Change Text Size";
constexpr char kOutlineStep[] = "Change Extrusion Size";

// The pages keep the edited object in static members and the tests change it through control ids:
// an edit and its spin have neighbouring numbers, such as 101 and 102 for the width.
class SizingPageTest : public ObjectPageTest {
protected:
    // The text is picked up from the document's selection, so the command has to leave the new
    // object selected. A failed EXPECT does not stop the test, and null can come back, which is
    // why the callers assert the result before using it.
    CStringObject* NewText() {
        EXPECT_TRUE(guitest::SendCommand(frame, cmd::kNewText));
        PumpUntilIdle();
        auto* text = dynamic_cast<CStringObject*>(Document()->GetSelectedObject());
        EXPECT_NE(text, nullptr);
        return text;
    }
    // Gives size, character spacing and line spacing in the order the expected rows use. Both
    // sides go through Values, so equal numbers give equal strings.
    static std::string Describe(const CTextObject* text) {
        const CVector& size = text->GetSize();
        return Values(
            {size.x, size.y, size.z, double(text->GetCharacterSpacing()), double(text->GetLineSpacing())});
    }
};

TEST_F(SizingPageTest, EditsOfTheTextPageSetItsSizeAndSpacingInOneNamedStepEach) {
    CStringObject* text = NewText();
    ASSERT_NE(text, nullptr);
    auto* page = ShowPage<CSizingSettingsPage>(text);
    ASSERT_NE(page, nullptr);
    // Showing the page has to make the text the current object in three page classes, not just in
    // the one shown.
    EXPECT_EQ(CExtrusionPropertyPage::GetEditedExtrusion(), text);
    EXPECT_EQ(C3DObjectPropertyPage::GetObject(), text);
    EXPECT_EQ(CStringPropertyPage::GetEditedText(), text);
    char depth[32];
    // The depth of a new text is read and formatted, not written down here, so the picture check
    // holds whatever depth the command gives it.
    std::snprintf(depth, sizeof depth, "%.3f", text->GetSize().z);
    CheckPicture("text-sizing", {{107, depth}, {110, "0.000"}, {113, "0.000"}});
    const CVector size = text->GetSize();
    // 99 is a marker for "unchanged" in the three size components, so no row can use it as a real
    // size. For example, values(kSame, -3, kSame, 0, 0) yields the old width, -3, the old depth
    // and two zero spacings.
    auto values = [&size](double x, double y, double z, double characters, double lines) {
        return Values({x == 99 ? size.x : x, y == 99 ? size.y : y, z == 99 ? size.z : z, characters, lines});
    };
    // kSame: the component as the new text had it.
    constexpr double kSame = 99;
    // A row expects the untouched text plus its own edit: the width row has the original depth
    // although the row before typed 0.35, so edits must not carry over. Spins count tenths without
    // the remainder: 0.35 gives 3 and -0.25 gives -2, while 1234.5 stops at the upper end, 10000.
    // The depth is compared as double(0.35f) because the float differs slightly from the double
    // 0.35.
    ExpectEdits(
        {
            {"depth below 0 becomes 0", 107, "-2", "0.000", 108, 0, values(kSame, kSame, 0, 0, 0), 1},
            {"depth", 107, "0.35", "0.35", 108, 3, values(kSame, kSame, double(0.35f), 0, 0), 1},
            {"width past the spin's range", 101, "1234.5", "1234.5", 102, 10000,
             values(1234.5, kSame, kSame, 0, 0), 1},
            {"negative height", 104, "-3", "-3", 105, -30, values(kSame, -3, kSame, 0, 0), 1},
            {"character spacing", 110, "0.5", "0.5", 111, 5, values(kSame, kSame, kSame, 0.5, 0), 1},
            {"line spacing", 113, "-0.25", "-0.25", 114, -2, values(kSame, kSame, kSame, 0, -0.25), 1},
        },
        kTextStep, [text] { return Describe(text); });
}

TEST_F(SizingPageTest, UndoRewritesTheEditsAndTinyChangesRecordNothing) {
    CStringObject* text = NewText();
    ASSERT_NE(text, nullptr);
    ShowPage<CSizingSettingsPage>(text);
    const std::string width = Text(101);
    Type(101, "2.5");
    Type(110, "0.125");
    // Undo runs backwards: the spacing typed last goes first, and the width needs the second call.
    Undo();
    EXPECT_EQ(Text(110), "0.000");
    Undo();
    EXPECT_EQ(Text(101), width);
    // A change of 0.00001 or less: no step, the document not marked.
    Unmodify();
    const int steps = UndoStepCount();
    char typed[32];
    // Six decimals are needed to carry the added 0.000005. Three, as the edits show, would round
    // it away, and the test would type a different change from the one it means to.
    std::snprintf(typed, sizeof typed, "%.6f", text->GetSize().x + 0.000005);
    Type(101, typed);
    EXPECT_EQ(UndoStepCount(), steps);
    EXPECT_FALSE(Modified());
    ExpectUnreadableTextChangesNothing(104, [text] { return Describe(text); });
}

TEST_F(SizingPageTest, ASpinDragIsOneStepAndAPressWithoutChangeLeavesNone) {
    CStringObject* text = NewText();
    ASSERT_NE(text, nullptr);
    ShowPage<CSizingSettingsPage>(text);
    const double width = text->GetSize().x;
    const int steps = UndoStepCount();
    // Six units of a tenth each make the 0.6 expected below, and the whole drag adds a single
    // step.
    DragSpinBy(102, 6);
    EXPECT_NEAR(text->GetSize().x, width + 0.6, 1e-6);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), kTextStep);
    // Depth at 0: the lower arrow moves nothing and leaves no step.
    Type(107, "0");
    // Counted after the 0 is typed, because that edit may add a step of its own.
    const int atZero = UndoStepCount();
    ClickSpin(108, -1);
    EXPECT_EQ(UndoStepCount(), atZero);
    EXPECT_EQ(text->GetSize().z, 0.0);
}

TEST_F(SizingPageTest, TheOutlinePageTakesNegativeDepthsAndShowsNoSpacing) {
    CBezierObject* outline = AddObject(NewOutline());
    auto* page = ShowPage<CExtrusionSizingSettingsPage>(outline);
    CheckPicture("outline-sizing", {{101, "1.000"}, {104, "1.000"}, {107, "0.200"}});
    // The spacing controls exist on this page but are hidden. The null check has to abort the
    // test, since the next line calls through the pointer.
    for (int id : CExtrusionSizingSettingsPage::kSpacingItems) {
        ASSERT_NE(page->FindWindow(id), nullptr) << id;
        EXPECT_FALSE(page->FindWindow(id)->IsShown()) << id;
    }
    const int steps = UndoStepCount();
    // The text page turns the same input into 0. Here the sign is kept, and the edit keeps the
    // typed "-2" without added decimals.
    Type(107, "-2");
    EXPECT_DOUBLE_EQ(outline->GetSize().z, -2.0);
    EXPECT_EQ(Text(107), "-2");
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), kOutlineStep);
    Type(101, "3");
    Undo();
    EXPECT_EQ(Text(101), "1.000");
    // The undo has to put back the spin as well as the edit: 1.000 is 10 tenths.
    EXPECT_EQ(SpinPos(102), 10);
}

TEST_F(SizingPageTest, WithoutAnObjectEveryEditIsEmptyAndDisabledAndASpinOpensNoStep) {
    CBezierObject* outline = AddObject(NewOutline());
    auto* page = ShowPage<CExtrusionSizingSettingsPage>(outline);
    // The static object is cleared before the page is bound to null, so that no outline is left
    // for the page to fill its edits from.
    CExtrusionSizingSettingsPage::ClearObject();
    BindPage(page, nullptr);
    for (int id : {101, 104, 107}) {
        EXPECT_EQ(Text(id), "") << id;
        EXPECT_FALSE(Edit(id)->IsEnabled()) << id;
    }
    const int steps = UndoStepCount();
    // The depth check below expects 0, so a step still open at this point has to be closed first.
    UndoManager::EndStep();
    // The disabled spin takes no press; the drag step needs the object anyway.
    wxCommandEvent press(KT_EVT_NOTIFY, CExtrusionSizingSettingsPage::kWidthSpin);
    // The notification is sent straight to the page's handler, which tests the handler itself: a
    // press must open no step, and the release after it must record none.
    press.SetInt(KTN_MOUSEDOWN);
    page->GetEventHandler()->ProcessEvent(press);
    EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
    press.SetInt(KTN_MOUSEUP);
    page->GetEventHandler()->ProcessEvent(press);
    EXPECT_EQ(UndoStepCount(), steps);
}

} // namespace
