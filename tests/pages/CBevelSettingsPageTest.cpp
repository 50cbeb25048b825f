// The bevel page through its picture list, its radios, its depth edit and spin and its sliders: the
// values the extrusion takes, one step named by the page's string, undo through the menu's command, and
// the list's pictures on the screen against the resource library's bitmaps.

#include "pages/CBevelSettingsPage.h"

#include "geometry/CExtrusionObject.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "tests/pages/PrimitivePagesTestSupport.h"

#include <wx/combo.h>
#include <wx/radiobut.h>
#include <wx/slider.h>

#include <string>

using namespace objectpagetest;

namespace {

// Changes an outline's bevel with real mouse and keyboard input and reads back its style, sides,
// depth, curve quality and mesh quality as one string. Choose opens the drop-down, clicks the
// middle of an entry and waits for the list to close, so it relies on entries of one height. Step
// counts are compared with a baseline read earlier in the same test, and an undo brings the count
// back down towards it.
constexpr char kStep[] = "Change Bevel";
// An entry's index is the style number the outline stores. Number 5, Step Up, is known to the page
// but not listed.
const char* const kListed[] = {"Square", "Beveled", "Outer Round", "Inner Round", "Step Down"};

class BevelPageTest : public ObjectPageTest {
protected:
    void SetUp() override {
        ObjectPageTest::SetUp();
        if (HasFatalFailure())
            return;
        outline = AddObject(NewOutline());
        page = ShowPage<CBevelSettingsPage>(static_cast<CExtrusionObject*>(outline));
    }
    KTOwnerDrawnCombo* Combo() const { return dynamic_cast<KTOwnerDrawnCombo*>(Item(1383)); }
    wxWindow* List() const { return Combo()->GetPopupControl()->GetControl(); }
    // The picture has a margin of three pixels above and below, and the first picture gives the
    // height for all entries.
    int ItemHeight() const { return page->GetStyleItem(0).picture.GetHeight() + 6; }
    void OpenList() {
        RaiseHost();
        Combo()->Popup();
        guitest::WaitFor([this] { return List()->IsShownOnScreen(); }, "the style list open");
        PumpUntilIdle();
        // Being shown does not yet mean being painted, so the list gets another moment before it
        // is clicked or photographed.
        guitest::PumpFor(std::chrono::milliseconds(100));
    }
    // The entry chosen with the mouse in the open list.
    void Choose(int entry) {
        OpenList();
        // The middle of the row: were the entries 40 high, entry 3 would be clicked at 3 * 40 + 20
        // = 140.
        guitest::Click(List(), wxPoint(40, entry * ItemHeight() + ItemHeight() / 2));
        PumpUntilIdle();
        guitest::WaitFor([this] { return !List()->IsShownOnScreen(); }, "the style list closed");
        PumpUntilIdle();
    }
    // Read in this order, 1 2 0.03 3 0 is style 1, sides 2, depth 0.03, curve quality 3 and mesh
    // quality 0.
    std::string Describe() const {
        return Values({double(outline->GetBevelStyle()), double(outline->GetBevelSides()),
                       double(outline->GetBevelDepth()), double(outline->GetCurveQuality()),
                       double(outline->GetMeshQuality())});
    }
    // One disabled radio is enough for false.
    bool SidesEnabled() const {
        return Item(103)->IsEnabled() && Item(104)->IsEnabled() && Item(105)->IsEnabled();
    }

    CBezierObject* outline = nullptr;
    CBevelSettingsPage* page = nullptr;
};

TEST_F(BevelPageTest, TheListOffersFiveStylesWithTheirPictures) {
    ASSERT_EQ(Combo()->GetCount(), 5u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(Combo()->GetString(i), kListed[i]) << i;
    EXPECT_EQ(page->GetStyleItem(5).name, "Step Up");
    EXPECT_EQ(Combo()->GetSelection(), 1);
    OpenList();
    const wxImage shot = guitest::ScreenShot(List());
    guitest::SavePicture(shot, "bevel-page-style-list.png");
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(kListed[i]);
        // Resource 258 belongs to the first entry, so Outer Round at index 2 has 260.
        const wxImage picture = LoadNamedImageResource(std::to_string(258 + i).c_str(), "BITMAP");
        ASSERT_TRUE(picture.IsOk());
        const int left = 3, top = i * ItemHeight() + 3;
        // Pixels must match exactly, without scaling or blending. They are counted, so a wrong
        // picture gives one failure with its extent and not one for each pixel.
        int differing = 0;
        for (int y = 0; y < picture.GetHeight(); ++y)
            for (int x = 0; x < picture.GetWidth(); ++x)
                if (shot.GetRed(left + x, top + y) != picture.GetRed(x, y) ||
                    shot.GetGreen(left + x, top + y) != picture.GetGreen(x, y) ||
                    shot.GetBlue(left + x, top + y) != picture.GetBlue(x, y))
                    ++differing;
        EXPECT_EQ(differing, 0);
    }
    // The list is closed first so that it does not cover the page in the second picture.
    Combo()->Dismiss();
    PumpUntilIdle();
    const wxImage pageShot = guitest::ScreenShot(page);
    guitest::SavePicture(pageShot, "bevel-page.png");
}

TEST_F(BevelPageTest, StylesFromTheListMakeOneStepAndSquareDisablesTheSides) {
    EXPECT_TRUE(SidesEnabled());
    int steps = UndoStepCount();
    Choose(0);
    EXPECT_EQ(outline->GetBevelStyle(), 0u);
    EXPECT_FALSE(SidesEnabled());
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), kStep);
    Choose(3);
    EXPECT_EQ(outline->GetBevelStyle(), 3u);
    EXPECT_TRUE(SidesEnabled());
    EXPECT_EQ(UndoStepCount(), steps + 2);
    // The undo of a style rewrites the list and records nothing more.
    Undo();
    EXPECT_EQ(outline->GetBevelStyle(), 0u);
    EXPECT_EQ(Combo()->GetSelection(), 0);
    EXPECT_FALSE(SidesEnabled());
    // A step recorded while the controls are rewritten would show here as one too many.
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_TRUE(UndoManager::CanRedo());
    // A style the list does not offer selects no entry and stays.
    {
        // Set directly on the outline and without a step, because no click can reach a style that
        // has no entry.
        KTUndoSuppressor suppress;
        outline->SetBevelStyle(5);
    }
    page->UpdateControls();
    EXPECT_EQ(Combo()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(outline->GetBevelStyle(), 5u);
    steps = UndoStepCount();
    Choose(2);
    EXPECT_EQ(outline->GetBevelStyle(), 2u);
    EXPECT_EQ(UndoStepCount(), steps + 1);
}

TEST_F(BevelPageTest, DepthSidesAndSliders) {
    // A row gives the edit, the text typed, the text shown, the spin with its position, the five
    // values and the steps. The spin holds hundredths up to 10000, so a depth of 150 would need
    // 15000; the spin stays at its end while the outline keeps 150.
    ExpectEdits(
        {
            {"a negative depth becomes 0", 107, "-1", "0.000", 120, 0, "1 2 0 3 0", 1},
            {"a depth past the spin", 107, "150", "150", 120, 10000, "1 2 150 3 0", 1},
            // 0.03 read as a float is a little below it: its position truncates to 2.
            {"the depth it has", 107, "0.03", "0.03", 120, 2, "1 2 0.03 3 0", 0},
        },
        kStep, [this] { return Describe(); });
    page->UpdateControls();
    ExpectUnreadableTextChangesNothing(107, [this] { return Describe(); });
    // A radio: one step.
    const int steps = UndoStepCount();
    RaiseHost();
    guitest::Click(Item(104), wxPoint(8, Item(104)->GetClientSize().y / 2));
    PumpUntilIdle();
    // Radio 104 stands for sides 1 and radio 105 for sides 2.
    EXPECT_EQ(outline->GetBevelSides(), 1u);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    Undo();
    EXPECT_EQ(outline->GetBevelSides(), 2u);
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(Item(105))->GetValue());
    // Slider 122 dragged from 3 to 7: one step.
    auto* slider = dynamic_cast<wxSlider*>(Item(122));
    // The press point below is meant for a thumb at 3, so another start value could make the drag
    // miss it.
    ASSERT_EQ(slider->GetValue(), 3);
    const wxSize size = slider->GetClientSize();
    RaiseHost();
    // Pressed near the thumb, then moved right until the slider shows 7.
    const int pressAt = size.x * 2 / 9;
    guitest::MoveMouse(slider, wxPoint(pressAt, size.y / 2));
    guitest::MouseDown();
    // The mouse moves one pixel at a time until the slider reads 7 or the right edge is reached,
    // so the test need not know how many pixels a position takes. The values passed on the way
    // must not become steps of their own.
    for (int x = pressAt; x < size.x && slider->GetValue() != 7; ++x)
        guitest::MoveMouse(slider, wxPoint(x, size.y / 2));
    guitest::MouseUp();
    PumpUntilIdle();
    EXPECT_EQ(slider->GetValue(), 7);
    EXPECT_EQ(outline->GetCurveQuality(), 7);
    // The undo of the radio brought the count back to the baseline, so the drag is again one above
    // it.
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), kStep);
    Undo();
    EXPECT_EQ(outline->GetCurveQuality(), 3);
    EXPECT_EQ(slider->GetValue(), 3);
}

} // namespace
