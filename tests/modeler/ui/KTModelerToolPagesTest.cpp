// The Extrude, Move, Rotate, Scale and Selection pages driven through their windows: typed per-axis
// values applied to the cube's selection with the axes that are on, one undo step each, the scale's
// lower limit, the rotation's pivot modes, the selection sliders and the falloff curve drawn.
#include "modeler/ui/KTModelerToolPages.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/slider.h>
#include <wx/tglbtn.h>

#include "geometry/CMeshVertexArray.h"
#include "modeler/KTModelerToolMover.h"
#include "tests/modeler/ui/ModelerBarTestSupport.h"

namespace {

using Bar = KTModelerPropertyBar;

// Runs the tool pages against a cube in vertex mode with everything selected, so each page's
// button has points to act on. The tests share one pattern: take Positions and UndoSteps, type
// values, Press the page's button, then compare with ExpectMoved and the step count. The snapshot
// must come after the typing and toggling and before the press. Failed ASSERTs in the helpers end
// only the helper, so the calling test still runs on.
class ToolPagesTest : public modelerbar::ModelerBarTest {
protected:
    void SetUp() override {
        // A fatal failure in the base's SetUp returns from that function only, so it has to be
        // asked for here before the mesh and the frame are used.
        ModelerBarTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(Mesh(), nullptr);
        guitest::SendCommand(frame, 10613); // vertex mode
        Modeler().SelectAll();
        guitest::PumpUntilIdle();
        // With nothing selected, a later move or scale would have no points to change, so the
        // setup stops here instead.
        ASSERT_GT(Mesh()->GetSelectedVertexCount(), 0);
    }
    // Returns copies in vertex order, so a snapshot taken before an edit keeps its values while
    // the mesh changes.
    std::vector<CSVector> Positions() {
        std::vector<CSVector> p;
        CMeshVertexArray& v = Mesh()->GetVertices();
        for (int i = 0; i < v.GetSize(); ++i)
            p.push_back(v[i].position);
        return p;
    }
    void Toggle(wxWindow* page, int id) {
        wxWindow* check = page->FindWindow(id);
        ASSERT_NE(check, nullptr);
        guitest::Click(check, wxPoint(check->GetClientSize().x / 2, check->GetClientSize().y / 2));
        guitest::PumpUntilIdle();
    }
    // The click is a real mouse click at the button's centre, so the button must be enabled and
    // lie wholly inside the bar, or the click could land on something else. On failure the message
    // gives the button's top, the bar's bottom, and the page's top and height.
    void Press(wxWindow* page, int id) {
        wxWindow* button = page->FindWindow(id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsEnabled()) << id;
        ASSERT_TRUE(bar->GetScreenRect().Contains(button->GetScreenRect()))
            << id << " " << button->GetScreenRect().y << " " << bar->GetScreenRect().GetBottom() << " page "
            << page->GetScreenRect().y << "+" << page->GetSize().y;
        guitest::Click(button, wxPoint(button->GetClientSize().x / 2, button->GetClientSize().y / 2));
        guitest::PumpUntilIdle();
    }
    // Pairs the vertices by index, so it fits only operations that keep the vertex count and
    // order. The map gives the expected place of each old point.
    static void ExpectMoved(const std::vector<CSVector>& before, const std::vector<CSVector>& after,
                            const std::function<CSVector(const CSVector&)>& map) {
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i) {
            const CSVector e = map(before[i]);
            EXPECT_NEAR(after[i].x, e.x, 1e-4) << i;
            EXPECT_NEAR(after[i].y, e.y, 1e-4) << i;
            EXPECT_NEAR(after[i].z, e.z, 1e-4) << i;
        }
    }
};

TEST_F(ToolPagesTest, MoveAppliesOnlyTheAxesThatAreOnInOneUndoStep) {
    Modeler().SelectTool(KTModeler::kMover, true);
    auto* page = ShowPage<KTModelerMoveSettings>(Bar::kMove);
    Type(page, 2024, "2");
    Type(page, 2025, "3");
    Type(page, 2026, "4");
    // Turns off x and z and leaves y on, so of the typed 2, 3 and 4 only the 3 may be applied: (1,
    // 1, 1) must become (1, 4, 1).
    Toggle(page, 2031);
    Toggle(page, 2033);
    // An axis that is off shows an empty, disabled field instead of its typed value.
    EXPECT_EQ(Text(page, 2024), "");
    EXPECT_FALSE(Edit(page, 2024)->IsEnabled());
    const auto before = Positions();
    const int steps = UndoSteps();
    Press(page, KTModelerMoveSettings::kMoveId);
    ExpectMoved(before, Positions(), [](const CSVector& p) { return CSVector(p.x, p.y + 3, p.z); });
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(NewestStep(), "Move");
    // Reset: zero values, all axes on.
    Press(page, KTModelerAxisSettings::kResetId);
    EXPECT_EQ(Text(page, 2024), "0.00");
    EXPECT_EQ(page->flags[0], 1);
    // Nothing to move: no step.
    Press(page, KTModelerMoveSettings::kMoveId);
    // Reset left three zeros, so this press must leave the count at the one step made by the first
    // move.
    EXPECT_EQ(UndoSteps(), steps + 1);
}

TEST_F(ToolPagesTest, ScaleKeepsFactorsAwayFromZeroAndScalesOnlyTheAxesThatAreOn) {
    Modeler().SelectTool(KTModeler::kScaler, true);
    auto* page = ShowPage<KTModelerScaleSettings>(Bar::kScale);
    guitest::Click(page->FindWindow(2048), wxPoint(8, 8)); // pivot at the origin
    guitest::PumpUntilIdle();
    auto* tool = static_cast<KTModelerToolPivoted*>(Modeler().GetTool(KTModeler::kScaler));
    EXPECT_EQ(tool->m_pivotMode, 1);
    // Zero is replaced by 0.00001, which still reads 0.00 with two decimals, so the text and the
    // stored value are checked separately.
    Type(page, 2024, "0");
    EXPECT_EQ(Text(page, 2024), "0.00");
    EXPECT_FLOAT_EQ(page->values[0], 0.00001f);
    // A typed negative factor is kept, so the limit concerns values at zero and not the sign.
    Type(page, 2024, "-1");
    EXPECT_EQ(Text(page, 2024), "-1.00");
    Type(page, 2025, "2");
    Type(page, 2026, "2");
    // With x off, its factor of -1 must not mirror the points. The pivot is the origin, so the
    // expected result is a plain product: (1, 1, 1) becomes (1, 2, 2).
    Toggle(page, 2031);
    const auto before = Positions();
    const int steps = UndoSteps();
    Press(page, KTModelerScaleSettings::kScaleId);
    ExpectMoved(before, Positions(), [](const CSVector& p) { return CSVector(p.x, p.y * 2, p.z * 2); });
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(NewestStep(), "Scale");
    // A spin below zero shows 0.00.
    Toggle(page, 2031);
    // Three clicks on the lower arrow from 0.01 end at the same 0.00001 as a typed zero. Unlike
    // typing, the spin does not carry the factor on to negative values.
    Type(page, 2024, "0.01");
    wxWindow* spin = page->FindWindow(1056);
    for (int i = 0; i < 3; ++i)
        guitest::Click(spin, wxPoint(spin->GetClientSize().x / 2, spin->GetClientSize().y * 3 / 4));
    guitest::PumpUntilIdle();
    EXPECT_EQ(Text(page, 2024), "0.00");
    EXPECT_FLOAT_EQ(page->values[0], 0.00001f);
}

TEST_F(ToolPagesTest, RotatePivotModesAndWholeDegreeSpins) {
    Modeler().SelectTool(KTModeler::kRotator, true);
    auto* page = ShowPage<KTModelerRotateSettings>(Bar::kRotate);
    auto* tool = static_cast<KTModelerToolPivoted*>(Modeler().GetTool(KTModeler::kRotator));
    // Mode 2 turns about a typed point and so enables the point's fields; mode 1 below disables
    // and empties them again.
    guitest::Click(page->FindWindow(2049), wxPoint(8, 8));
    guitest::PumpUntilIdle();
    EXPECT_EQ(tool->m_pivotMode, 2);
    EXPECT_TRUE(Edit(page, 2038)->IsEnabled());
    Type(page, 2038, "5");
    Type(page, 2040, "5");
    EXPECT_FLOAT_EQ(tool->m_userPoint.x, 5.0f);
    // The turn has to be about the origin for the checks below: about a point such as (5, 0, 5)
    // the points' distances from the origin would change.
    guitest::Click(page->FindWindow(2048), wxPoint(8, 8));
    guitest::PumpUntilIdle();
    EXPECT_EQ(tool->m_pivotMode, 1);
    EXPECT_FALSE(Edit(page, 2038)->IsEnabled());
    EXPECT_EQ(Text(page, 2038), "");
    Type(page, 2024, "0");
    Type(page, 2025, "0");
    Type(page, 2026, "90");
    const auto before = Positions();
    Press(page, KTModelerRotateSettings::kRotateId);
    const auto after = Positions();
    // About the origin: lengths and z stay, the points turn.
    bool turned = false;
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(after[i].Length(), before[i].Length(), 1e-4);
        EXPECT_NEAR(after[i].z, before[i].z, 1e-4);
        // One changed x is enough, because a quarter turn can leave a point's x as it was: (1, -1)
        // may turn to (1, 1). The direction of the turn is not checked.
        turned = turned || std::fabs(after[i].x - before[i].x) > 1e-3;
    }
    EXPECT_TRUE(turned);
    // The angle spins by whole degrees up to 360.
    Type(page, 2026, "359");
    wxWindow* spin = page->FindWindow(1060);
    for (int i = 0; i < 3; ++i)
        guitest::Click(spin, wxPoint(spin->GetClientSize().x / 2, spin->GetClientSize().y / 4));
    guitest::PumpUntilIdle();
    EXPECT_EQ(Text(page, 2026), "360.00");
}

TEST_F(ToolPagesTest, ExtrudeWithoutDistanceDoesNothingAndWithOneExtrudesInOneStep) {
    guitest::SendCommand(frame, 10616); // face mode
    Modeler().DeselectAll();
    // The flags are set on the mesh directly, so the view is notified by hand here and the bar
    // once its page is shown.
    Mesh()->SetFaceFlag(0, true, 2);
    Mesh()->SetFaceFlag(1, true, 2);
    Modeler().NotifyView(0);
    Modeler().SelectTool(KTModeler::kExtrude, true);
    auto* page = ShowPage<KTModelerExtrudeSettings>(Bar::kExtrude);
    bar->OnModelerNotify(0);
    const int triangles = Mesh()->GetTriangleCount();
    const int steps = UndoSteps();
    Type(page, 1001, "0");
    // The page may either disable the button at distance zero or let the press do nothing. Press
    // asserts an enabled button, hence the question first.
    if (page->FindWindow(KTModelerExtrudeSettings::kExtrudeId)->IsEnabled())
        Press(page, KTModelerExtrudeSettings::kExtrudeId);
    EXPECT_EQ(Mesh()->GetTriangleCount(), triangles);
    EXPECT_EQ(UndoSteps(), steps);
    Type(page, 1001, "0.5");
    EXPECT_FLOAT_EQ(page->distance, 0.5f);
    // Enabled by the test itself, so this part checks what a press does and not when the page
    // allows it.
    page->FindWindow(KTModelerExtrudeSettings::kExtrudeId)->Enable();
    Press(page, KTModelerExtrudeSettings::kExtrudeId);
    EXPECT_GT(Mesh()->GetTriangleCount(), triangles);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(NewestStep(), "Extrude");
    // One undo must bring back the old triangle count, which shows that the whole extrusion sits
    // in the single step.
    Modeler().Undo();
    EXPECT_EQ(Mesh()->GetTriangleCount(), triangles);
}

TEST_F(ToolPagesTest, TheSelectionSlidersWriteTheModelerAndShowTheirValues) {
    auto* page = ShowPage<KTModelerSelectionSettings>(Bar::kSelection);
    auto* rings = wxDynamicCast(page->FindWindow(2013), wxSlider);
    auto* falloff = wxDynamicCast(page->FindWindow(2011), wxSlider);
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(rings->GetMin(), 2);
    EXPECT_EQ(rings->GetMax(), 10);
    falloff->SetValue(37);
    // SetValue on a wxSlider sends no event, so the page is given the one a user's move would
    // send. Position 37 stands for 0.37.
    wxCommandEvent moved(wxEVT_SLIDER, 2011);
    moved.SetEventObject(falloff);
    page->ProcessWindowEvent(moved);
    EXPECT_EQ(page->FindWindow(2012)->GetLabel(), "0.37");
    EXPECT_FLOAT_EQ(Modeler().falloffStrength, 0.37f);
    // Keys on the rings slider stop at its ends.
    guitest::FocusWindow(rings);
    // From 2 to 10 there are eight unit steps, so twelve presses run into the upper end from any
    // starting value.
    for (int i = 0; i < 12; ++i)
        guitest::PressKey(WXK_RIGHT);
    guitest::PumpUntilIdle();
    EXPECT_LE(Modeler().falloffRings, 10);
    EXPECT_GE(Modeler().falloffRings, 2);
}

// The sliders fit their rows: the trough and the knob show on the screen, clear of the rows around.
TEST_F(ToolPagesTest, TheSelectionSlidersAreDrawnOnThePage) {
    auto* page = ShowPage<KTModelerSelectionSettings>(Bar::kSelection);
    const wxColour face = page->GetBackgroundColour();
    for (int id : {2007, 2011, 2013}) {
        SCOPED_TRACE(id);
        auto* slider = wxDynamicCast(page->FindWindow(id), wxSlider);
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(slider->IsShownOnScreen());
        const wxImage shot = guitest::ScreenShot(slider);
        guitest::SavePicture(shot, "modeler/selection_slider_" + std::to_string(id) + ".png");
        // Pixels that differ from the page's face: the trough and the knob.
        int drawn = 0;
        // Adds one for each pixel whose three channel differences sum to more than 60: a grey 20
        // levels away from the face does not count, one 21 levels away does.
        for (int y = 0; y < shot.GetHeight(); ++y)
            for (int x = 0; x < shot.GetWidth(); ++x)
                drawn += std::abs(shot.GetRed(x, y) - face.Red()) + std::abs(shot.GetGreen(x, y) - face.Green()) +
                             std::abs(shot.GetBlue(x, y) - face.Blue()) > 60;
        // More pixels than one full row of the picture, so a single thin line is not taken for a
        // slider.
        EXPECT_GT(drawn, shot.GetWidth()) << "nothing of the slider is drawn";
        // The slider stays clear of the value text beside it and of the row below.
        wxWindow* text = page->FindWindow(id + 1);
        ASSERT_NE(text, nullptr);
        EXPECT_FALSE(slider->GetRect().Intersects(text->GetRect()));
    }
    // The rows are compared in pairs from the threshold down to the curve's area, each with the
    // next one.
    const wxRect threshold = page->FindWindow(2007)->GetRect(), falloff = page->FindWindow(2011)->GetRect(),
                 rings = page->FindWindow(2013)->GetRect();
    EXPECT_FALSE(threshold.Intersects(falloff));
    EXPECT_FALSE(falloff.Intersects(rings));
    EXPECT_FALSE(rings.Intersects(page->FindWindow(1132)->GetRect()));
    EXPECT_FALSE(page->FindWindow(1132)->GetRect().Intersects(page->GetFalloffArea()->GetRect()));
}

// The Move page's small axis buttons show their letters.
TEST_F(ToolPagesTest, TheAxisButtonsShowTheirLetters) {
    Modeler().SelectTool(KTModeler::kMover, true);
    auto* page = ShowPage<KTModelerMoveSettings>(Bar::kMove);
    for (int id : KTModelerAxisSettings::kCheckIds) {
        SCOPED_TRACE(id);
        wxWindow* button = page->FindWindow(id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsShownOnScreen());
        // The letter's dark strokes, inside the button's edges; a loaded machine may paint it late.
        wxImage shot;
        // Kept outside the lambda with the picture, so the last try is what gets saved and checked
        // even when the wait runs out.
        int dark = 0;
        guitest::WaitFor(
            [&] {
                shot = guitest::ScreenShot(button);
                // Starts again at each try; otherwise a few dark pixels would add up over repeated
                // tries and pass as a letter.
                dark = 0;
                // Leaves out three pixels on each side, so the button's dark edges are not counted
                // as strokes. A pixel is dark when its channels sum to less than 330.
                for (int y = 3; y < shot.GetHeight() - 3; ++y)
                    for (int x = 3; x < shot.GetWidth() - 3; ++x)
                        dark += shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y) < 3 * 110;
                return dark > 4;
            },
            "the button's letter drawn");
        guitest::SavePicture(shot, "modeler/axis_button_" + std::to_string(id) + ".png");
        EXPECT_GT(dark, 4) << "no letter on the button";
    }
}

TEST_F(ToolPagesTest, TheFalloffCurveIsDrawnOnTheGridWithTheFormulasPoints) {
    auto* page = ShowPage<KTModelerSelectionSettings>(Bar::kSelection);
    wxWindow* area = page->GetFalloffArea();
    ASSERT_NE(area, nullptr);
    for (int kind : {1, 0}) {
        // These fields are written directly, past the page's controls, so the area is repainted
        // explicitly before the picture is taken.
        Modeler().falloffWeighting = uint8_t(kind);
        Modeler().falloffStrength = 0.5f;
        area->Refresh();
        area->Update();
        guitest::PumpUntilIdle();
        const wxImage shot = guitest::ScreenShot(area);
        guitest::SavePicture(shot, kind ? "modeler/falloff_parabola" : "modeler/falloff_exponential");
        // The curve and the grid are computed for the client size less 2 each way. This must agree
        // with the painting, or the points looked up below miss the curve.
        const int w = area->GetClientSize().x - 2, h = area->GetClientSize().y - 2;
        // At the same strength of 0.5 the parabola is computed with 0.05 and the exponential with
        // 0.5.
        const auto points = kind ? FalloffParabola(w, h, 0.05) : FalloffExponential(w, h, 0.5);
        ASSERT_FALSE(points.empty());
        int red = 0;
        for (const KTFalloffPoint& p : points)
            if (p.x > 2 && p.x < w - 2 && p.y > 2 && p.y < h - 2) {
                // Accepts a red pixel up to one pixel away, as line drawing may round differently.
                // Points near the border were skipped, so the neighbours stay inside the picture.
                // Red must exceed green by more than 80, which rules out the grey grid.
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = shot.GetRed(p.x + dx, p.y + dy) > 150 &&
                               shot.GetRed(p.x + dx, p.y + dy) > shot.GetGreen(p.x + dx, p.y + dy) + 80;
                red += near ? 1 : 0;
                EXPECT_TRUE(near) << kind << " at " << p.x << "," << p.y;
            }
        // Guards against a curve whose points nearly all lie at the border, where the loop would
        // check next to nothing.
        EXPECT_GT(red, 10);
        // The grid's vertical lines at the multiples of W div 7, in the grey of the pen.
        const int sx = w / 7;
        const int gy = 3;
        for (int x = sx; x < w; x += sx)
            if (shot.GetRed(x, gy) > 200 && shot.GetGreen(x, gy) < 60)
                continue; // under the curve
            else
                EXPECT_EQ(shot.GetRed(x, gy), 0xAA) << x;
    }
}

TEST_F(ToolPagesTest, TextThatIsNoNumberChangesNothingOnTheToolAndMeshPagesAndShowsTheValueAgain) {
    struct Case {
        int page, id;
        const char* good;
    };
    const Case cases[] = {{Bar::kMove, 2024, "2"},    {Bar::kScale, 2025, "2"},     {Bar::kRotate, 2026, "45"},
                          {Bar::kExtrude, 1001, "0.5"}, {Bar::kGeneral, 2082, "0.5"}};
    for (const Case& c : cases) {
        auto* page = ShowPage<KTModelerPropertyPage>(c.page);
        Type(page, c.id, c.good);
        // Read back after typing, because the page may format the value differently from the typed
        // text.
        const wxString shown = Text(page, c.id);
        const std::vector<CSVector> before = Positions();
        const int steps = UndoSteps(), nudge = Modeler().nudgeStep;
        for (const wxString& text : {wxString(), wxString("abc"), wxString(100000, '9'), wxString(100000, 'x')}) {
            Paste(page, c.id, text);
            const wxString what = wxString::Format("%d/%d %s", c.page, c.id, text.Left(8));
            if (text.StartsWith("9")) {
                // A huge number is a number: clamped or kept, but shown as the page shows values.
                EXPECT_LT(Text(page, c.id).length(), 40u) << what;
                // Puts the good value back, since the text of x's that follows is compared with it
                // and not with what the huge number left.
                Type(page, c.id, c.good);
                continue;
            }
            EXPECT_EQ(Text(page, c.id), shown) << what;
            EXPECT_EQ(UndoSteps(), steps) << what;
            EXPECT_EQ(Modeler().nudgeStep, nudge) << what;
            const std::vector<CSVector> after = Positions();
            ASSERT_EQ(after.size(), before.size()) << what;
            // Compared exactly, without a tolerance, because rejected text must not write to the
            // vertices at all.
            for (size_t v = 0; v < after.size(); ++v)
                ASSERT_TRUE(after[v].x == before[v].x && after[v].y == before[v].y && after[v].z == before[v].z)
                    << what << " vertex " << v;
        }
    }
}

} // namespace
