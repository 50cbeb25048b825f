// The mesh's vector styles page: the edge modes' control rules, the width edit's rules with their undo
// steps, a factor slider drag as one step, and every step undone and redone through the menu's commands
// with exactly the styles it changed.

#include "pages/CMeshVectorSettingsPage.h"

#include "geometry/CMeshObject.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTVectorStyles.h"
#include "pages/KTImageButtons.h"
#include "tests/pages/PrimitivePagesTestSupport.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>

using namespace objectpagetest;

namespace {

// The tests edit through the page's controls and read the outcome back from the mesh's styles. For
// an undo check a test notes Describe and the step count, makes one edit and hands both to
// ExpectStep, so nothing else may record a step in between.
class MeshVectorPageTest : public ObjectPageTest {
protected:
    void SetUp() override {
        ObjectPageTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the mesh and the page would be built on a broken fixture.
        if (HasFatalFailure())
            return;
        m_mesh = AddObject(new CMeshObject);
        m_page = ShowPage<CMeshVectorSettingsPage>(m_mesh);
    }
    const KTVectorStyles& Styles() const { return m_mesh->GetVectorStyles(); }
    // Packs six styles into one string so that a single comparison covers them. The last value is
    // bits 20 to 22 moved down to 0 to 7: bit 20 alone reads 1, bit 22 alone reads 4.
    std::string Describe() const {
        return Values({double(Styles().GetFillMode()), double(Styles().GetEdgeMode()),
                       Styles().GetLineWidth(), double(Styles().GetPriority()), Styles().GetFactor(),
                       double(Styles().GetFlags() >> 20 & 7)});
    }
    // A choice as the control sends it when the user picks an entry.
    void Choose(int id, int entry) {
        auto* choice = dynamic_cast<wxChoice*>(Item(id));
        ASSERT_NE(choice, nullptr);
        // SetSelection changes the choice without sending an event, so the page's handler runs
        // only because of the event built below.
        choice->SetSelection(entry);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetInt(entry);
        event.SetEventObject(choice);
        choice->GetEventHandler()->ProcessEvent(event);
        PumpUntilIdle();
    }
    void Redo() {
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditRedo));
        PumpUntilIdle();
    }
    // One step of the page's name; undo gives back the styles before, redo those after.
    void ExpectStep(const std::string& before, int steps) {
        // The state at the call counts as the state after the edit, so this must run right after
        // it. The last redo leaves the edit in place, and callers that loop over rows build on
        // that.
        const std::string after = Describe();
        EXPECT_EQ(UndoStepCount(), steps + 1);
        EXPECT_EQ(NewestStep(), "Change Vector Styles");
        Undo();
        EXPECT_EQ(Describe(), before);
        Redo();
        EXPECT_EQ(Describe(), after);
    }

    CMeshObject* m_mesh = nullptr;
    CMeshVectorSettingsPage* m_page = nullptr;
};

TEST_F(MeshVectorPageTest, ComboStepsUndoTheirStylesAndLeaveTheEarlierEdit) {
    {
        // An earlier, unrelated step.
        BeginUndoStepById(6063);
        m_mesh->SetSmoothingAngle(45.0f, false);
        UndoManager::EndStep();
    }
    const struct {
        const char* what;
        int combo;
        // Mode entries lie one above the mode they set: entry 9 gives fill mode 8 and entry 0
        // gives -1. The priority has no such shift, entry 2 gives 2.
        int entry;
    } rows[] = {{"fill mode 8, the ninth", 2100, 9},
                {"edge mode 1", 2103, 2},
                {"priority 2", 2109, 2},
                {"no fill", 2100, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string before = Describe();
        const int steps = UndoStepCount();
        // Cleared for each row, or the flag left by the row before would satisfy the check after
        // the choice.
        Unmodify();
        Choose(row.combo, row.entry);
        EXPECT_TRUE(Modified());
        ExpectStep(before, steps);
    }
    EXPECT_EQ(Styles().GetFillMode(), -1);
    // Set by the third row, so it proves that the fill change after it, with its undo and redo,
    // left the priority alone.
    EXPECT_EQ(Styles().GetPriority(), 2);
    EXPECT_FLOAT_EQ(m_mesh->GetSmoothingAngle(), 45.0f);
}

TEST_F(MeshVectorPageTest, EdgeModeThreeTurnsTheLineControlsOffAndModeTwoShowsThePenGroup) {
    Choose(2103, 4);
    EXPECT_EQ(Styles().GetEdgeMode(), 3);
    for (int id : {2102, 2111, 2112, 2166, 2167, 2105, 2109})
        EXPECT_FALSE(Item(id)->IsEnabled()) << id;
    for (int id : {2123, 2124, 2121, 2122, 2120, 2138})
        EXPECT_FALSE(Item(id)->IsShown()) << id;
    Choose(2103, 3);
    EXPECT_EQ(Styles().GetEdgeMode(), 2);
    EXPECT_FALSE(Item(2102)->IsEnabled()) << "no open edges with pen outlines";
    for (int id : {2111, 2112, 2166, 2105, 2109})
        EXPECT_TRUE(Item(id)->IsEnabled()) << id;
    for (int id : {2123, 2124, 2121, 2120, 2138})
        EXPECT_TRUE(Item(id)->IsShown()) << id;
    Choose(2103, 2);
    EXPECT_TRUE(Item(2102)->IsEnabled());
    EXPECT_FALSE(Item(2124)->IsShown());

    // Bits 20 and 22 exclude each other, each one step.
    auto* open = dynamic_cast<wxCheckBox*>(Item(2102));
    RaiseHost();
    const int steps = UndoStepCount();
    guitest::Click(open, wxPoint(8, open->GetSize().y / 2));
    PumpUntilIdle();
    EXPECT_TRUE(Styles().TestBit20());
    auto* outline = dynamic_cast<wxCheckBox*>(Item(2112));
    guitest::Click(outline, wxPoint(8, outline->GetSize().y / 2));
    PumpUntilIdle();
    EXPECT_TRUE(Styles().TestBit22());
    // The second click sets bit 22 and clears bit 20 within one step, so two clicks add two steps
    // and not three. The open box must lose its check too, or the page would show a bit that the
    // mesh no longer has.
    EXPECT_FALSE(Styles().TestBit20());
    EXPECT_FALSE(open->GetValue());
    EXPECT_EQ(UndoStepCount(), steps + 2);
}

TEST_F(MeshVectorPageTest, TypedWidthsAddAThousandthAndRecordAStepUnlessClampedToTheStoredValue) {
    Choose(2103, 2);
    // The rows run on one mesh, and each starts from the width the last one left: 12 is cut to 10
    // and records nothing only because the first row stored 10. The spin position is the width in
    // hundredths, as 2.5 gives 250.
    const struct {
        const char* what;
        const char* typed;
        const char* shown;
        int spin;
        int steps;
    } rows[] = {
        {"ten", "10", "10.00", 1000, 1}, {"above 10 while it is 10", "12", "10.00", 1000, 0},
        {"2.5", "2.5", "2.50", 250, 1},  {"the stored value", "2.5", "2.50", 250, 1},
        {"0", "-0.001", "0.00", 0, 1},   {"below 0 while it is 0", "-1", "0.00", 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string before = Describe();
        const int steps = UndoStepCount();
        Type(2166, row.typed);
        EXPECT_EQ(Text(2166), row.shown);
        EXPECT_EQ(SpinPos(2167), row.spin);
        EXPECT_EQ(UndoStepCount(), steps + row.steps);
        // ExpectStep undoes the newest step, which here would be the edit of an earlier row.
        if (row.steps == 0)
            continue;
        ExpectStep(before, steps);
    }
    ExpectUnreadableTextChangesNothing(2166, [this] { return Describe(); });
}

TEST_F(MeshVectorPageTest, AFactorSliderDragIsOneStepAndThePreviewIsTheRenderedPen) {
    Choose(2103, 3);
    auto* slider = dynamic_cast<wxSlider*>(Item(2124));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetValue(), 50);
    const std::string before = Describe();
    const int steps = UndoStepCount();
    RaiseHost();
    const wxSize size = slider->GetSize();
    guitest::MoveMouse(slider, wxPoint(size.x / 2, size.y / 2));
    guitest::MouseDown();
    // Six moves carry the pointer 36 pixels to the right while the button is down; ExpectStep then
    // allows one step for all of them.
    for (int i = 1; i <= 6; ++i)
        guitest::MoveMouse(slider, wxPoint(size.x / 2 + i * 6, size.y / 2));
    guitest::MouseUp();
    PumpUntilIdle();
    EXPECT_GT(Styles().GetFactor(), 1.0);
    ExpectStep(before, steps);

    // The line preview: the pen rendered at the page's scale, fitted into the button.
    m_page->UpdateLinePreview();
    std::unique_ptr<KTMemoryDIB> pen(Styles().RenderLinePreview(m_page->GetPreviewSize() - 4, 1));
    ASSERT_NE(pen, nullptr);
    const wxRect placed = m_page->GetLinePreview()->GetImageRect();
    EXPECT_GT(placed.width, 0);
    EXPECT_LE(placed.width, m_page->GetPreviewSize() - 4);
    RaiseHost();
    guitest::PumpFor(std::chrono::milliseconds(100));
    const wxImage shot = guitest::ScreenShot(Item(2120));
    guitest::SavePicture(shot, "page-mesh-vector-preview.png");
    guitest::SavePicture(guitest::ScreenShot(m_page), "page-mesh-vector.png");
    // The nib is drawn inside the placed image, on white.
    int nib = 0;
    // White adds up to 765 over the three channels. A pixel counts as ink below 600, so a grey of
    // 190 with its 570 counts and one of 200 does not.
    for (int y = placed.y; y < placed.GetBottom(); ++y)
        for (int x = placed.x; x < placed.GetRight(); ++x)
            if (shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y) < 600)
                ++nib;
    EXPECT_GT(nib, 0);
}

} // namespace
