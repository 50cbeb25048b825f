// The camera, camera position and view pages through their real controls: the focal length as a whole
// number, the camera's name, the output size by units, the nudge step, the trace depth and the two
// document options.

#include "pages/CCameraPositionSettingsPage.h"
#include "pages/CCameraSettingsPage.h"
#include "pages/CViewSettingsPage.h"

#include "foundation/CVector.h"
#include "foundation/UndoManager.h"
#include "render/CDrawingParameters.h"
#include "scene/CCameraObject.h"
#include "scene/CExtentObject.h"
#include "tests/pages/ObjectPagesTestSupport.h"

#include <gtest/gtest.h>
#include <wx/choice.h>

#include <cmath>
#include <string>

using namespace pagetest;
using guitest::PumpUntilIdle;
using Camera = CCameraSettingsPage;
using View = CViewSettingsPage;

namespace {

// The angle in degrees across a width of 36 seen from the focal distance, computed from half the
// width: for 50, atan(18 / 50) is about 19.8 degrees, doubled 39.6. For 25 it comes to about 71.5.
double ViewAngle(double focal) {
    return 2.0 * std::atan(18.0 / focal) * 180.0 / M_PI;
}

// Gives the tests one camera, which AddCameraPage makes both the edited camera and the current
// view through the pages' static members.
class CameraPagesTest : public ObjectPageTest {
protected:
    void SetUp() override {
        ObjectPageTest::SetUp();
        // A fatal failure in the base class ends just its own SetUp, so it is checked here before
        // the document is used.
        if (HasFatalFailure())
            return;
        // Adding and placing the camera must not leave undo steps, or an undo in a test could
        // reach them.
        KTUndoSuppressor suppress;
        camera = Document()->GetScene()->AddNewCamera(true, false);
        ASSERT_NE(camera, nullptr);
        camera->SetTime(0.0);
        camera->SetWorldPivot(CVector(0.0, 0.0, -10.0));
    }
    // Camera and view are held statically by the pages, so they are cleared before the base class
    // takes the document down.
    void TearDown() override {
        CCameraPropertyPage::ClearCamera();
        CCameraPropertyPage::ClearView();
        ObjectPageTest::TearDown();
    }
    // The static camera and view are set before the page is created, since its controls are filled
    // from them. The notifier is the object whose changes the page listens to: the camera itself,
    // its transform for the position page, or null where a test needs no refresh from outside.
    template <class P> P* AddCameraPage(KTChangeObject* notifier) {
        CCameraPropertyPage::SetCamera(camera);
        CCameraPropertyPage::SetView(camera);
        auto* page = AddOther<P>();
        if (notifier != nullptr)
            Listen(notifier, page);
        page->EnsureCreated();
        PumpUntilIdle();
        return page;
    }
    CCameraObject* camera = nullptr;
};

TEST_F(CameraPagesTest, TheFocalLengthIsAWholeNumberThatSetsTheViewAngle) {
    auto* page = AddCameraPage<Camera>(camera);
    EXPECT_EQ(TextOf(page, Camera::kFocalEdit), "50");
    EXPECT_EQ(SpinAt(page, Camera::kFocalSpin), 50);
    EXPECT_NEAR(ViewAngle(camera->GetFocalLength()), 39.6, 0.05);
    // Commit returns the number of undo steps the edit made.
    EXPECT_EQ(Commit(page, Camera::kFocalEdit, "25"), 1);
    EXPECT_DOUBLE_EQ(camera->GetFocalLength(), 25.0);
    EXPECT_NEAR(ViewAngle(camera->GetFocalLength()), 71.5, 0.05);
    SavePagePicture(page, "camera-page.png");
    // The tangent of the half angle doubled.
    EXPECT_NEAR(std::tan(ViewAngle(25.0) * M_PI / 360.0), 2.0 * std::tan(ViewAngle(50.0) * M_PI / 360.0), 1e-12);
    EXPECT_EQ(NewestStep(), ResourceText(Camera::kStepId));
    EXPECT_EQ(Commit(page, Camera::kFocalEdit, "25"), 0) << "the current focal length makes no step";
    // The page hears its own steps (they name no caller) and the undo.
    Undo();
    // A single undo is enough to get from 25 back to 50, because committing 25 a second time
    // recorded nothing.
    EXPECT_DOUBLE_EQ(camera->GetFocalLength(), 50.0);
    EXPECT_EQ(TextOf(page, Camera::kFocalEdit), "50");
    EXPECT_EQ(SpinAt(page, Camera::kFocalSpin), 50);
    // Out of the spin's range, a typed number reaches the camera as it is.
    EXPECT_EQ(Commit(page, Camera::kFocalEdit, "20000"), 1);
    EXPECT_DOUBLE_EQ(camera->GetFocalLength(), 20000.0);
    // The spin stops at its upper end while the edit and the camera keep 20000, so the spin's
    // position must not be written back to the camera.
    EXPECT_EQ(SpinAt(page, Camera::kFocalSpin), 10000);
    for (const std::string& text : UnreadableTexts()) {
        // Just the start of the text goes into the trace, as some of them may be very long.
        SCOPED_TRACE(text.substr(0, 10));
        const int steps = UndoStepCount();
        // A new counter for each text, so exactly one beep can be expected every time.
        guitest::BeepCounter beeps;
        // Pasted, because the edit refuses letters as they are typed, as the end of this test
        // shows.
        Paste(page, Camera::kFocalEdit, text);
        Park();
        EXPECT_DOUBLE_EQ(camera->GetFocalLength(), 20000.0);
        EXPECT_EQ(UndoStepCount(), steps);
        EXPECT_EQ(beeps.Count(), 1);
        EXPECT_EQ(TextOf(page, Camera::kFocalEdit), "20000");
    }
    guitest::BeepCounter beeps;
    TypeInto(Edit(page, Camera::kFocalEdit), "m");
    EXPECT_EQ(beeps.Count(), 1) << "letters are refused";
}

TEST_F(CameraPagesTest, ExtremeFocalLengthsGiveAFiniteProjection) {
    // Zero would be a divisor in the angle formula, and a million makes the angle almost vanish.
    // Both are set on the camera directly, without going through the page, and the projection has
    // to stay finite.
    for (double focal : {0.0, 1e6}) {
        SCOPED_TRACE(focal);
        {
            KTUndoSuppressor suppress;
            camera->SetFocalLength(focal);
        }
        CDrawingParameters parameters;
        camera->SetupProjection(&parameters, 320, 240, false);
        const KTProjection& p = parameters.projection;
        for (double value : {p.aspect, p.frustumWidth, p.frustumHeight, p.frustumLeft, p.frustumTop, p.nearPlane,
                             p.farPlane, p.orthoScale})
            EXPECT_TRUE(std::isfinite(value)) << value;
    }
}

TEST_F(CameraPagesTest, TheNameEditFollowsTheCamerasFlag) {
    auto* page = AddCameraPage<Camera>(camera);
    const std::string name = camera->GetName().GetString();
    EXPECT_EQ(TextOf(page, Camera::kNameEdit), name);
    EXPECT_TRUE(Edit(page, Camera::kNameEdit)->IsEnabled());
    // Emptied and left: the old name again, no step.
    TypeInto(Edit(page, Camera::kNameEdit), "");
    // Counted while the edit is empty, because leaving it is the moment at which a name would be
    // applied.
    const int steps = UndoStepCount();
    LeaveEdit();
    EXPECT_EQ(UndoStepCount(), steps);
    EXPECT_EQ(TextOf(page, Camera::kNameEdit), name);
    EXPECT_EQ(Commit(page, Camera::kNameEdit, "Overview"), 1);
    EXPECT_EQ(std::string(camera->GetName().GetString()), "Overview");
    EXPECT_EQ(NewestStep(), ResourceText(Camera::kStepId));
    // A camera without the flag keeps its name.
    camera->SetCameraFlags(camera->GetCameraFlags() & ~CCameraObject::kUserCamera);
    // The flag is changed directly on the camera, so the page is told to read it again before the
    // edit's state is checked.
    page->UpdateControls();
    EXPECT_FALSE(Edit(page, Camera::kNameEdit)->IsEnabled());
}

TEST_F(CameraPagesTest, TheCameraPositionPageMovesTheCamera) {
    // This page listens to the camera's transform, through which the undo below reaches edit 1770.
    auto* page = AddCameraPage<CCameraPositionSettingsPage>(camera->GetTransform());
    // This edit holds the height: the camera starts at y 0, so the undo has to show "0.00" again.
    EXPECT_EQ(Commit(page, 1770, "3.5"), 1);
    EXPECT_NEAR(camera->GetWorldOrigin().y, 3.5, 1e-6);
    EXPECT_EQ(NewestStep(), ResourceText(CCameraPositionSettingsPage::kStepId));
    Undo();
    EXPECT_EQ(TextOf(page, 1770), "0.00");
}

class ViewPageTest : public CameraPagesTest {
protected:
    // The document's output size in inches at 100 DPI: limits of 32 inches.
    void SetInches(float width, float height) {
        // Works on a copy of the extent, so the changes reach the document with SetExtent and not
        // before.
        CExtentObject extent = Document()->GetExtent();
        extent.SetUnits(CExtentObject::unitInches);
        extent.SetDPI(100, 100);
        extent.SetSize(CSVector2D(width, height));
        Document()->SetExtent(extent);
    }
};

TEST_F(ViewPageTest, SizesByUnits) {
    SetInches(3.0f, 3.0f);
    auto* page = AddCameraPage<View>(nullptr);
    // The rows below rest on this limit, so another one has to stop the test.
    ASSERT_EQ(Document()->GetExtent().GetLimitXInUnit(), 32);
    EXPECT_EQ(TextOf(page, View::kWidthEdit), "3.00");
    struct Row {
        const char* typed;
        const char* shown;
        int spin;
        float width;
    };
    // 40 is cut to the limit of 32, and 0.01 is raised to 0.05. The spin counts tenths: 32 gives
    // 320 and 3 gives 30.
    const Row rows[] = {{"40", "32.00", 320, 32.0f}, {"0.01", "0.05", 0, 0.05f}, {"3", "3.00", 30, 3.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(Commit(page, View::kWidthEdit, row.typed), 0) << "no undo step";
        EXPECT_EQ(TextOf(page, View::kWidthEdit), row.shown);
        // The spin's range starts at 1, so the 0 tenths of the 0.05 row show as 1.
        EXPECT_EQ(SpinAt(page, View::kWidthSpin), std::max(row.spin, 1));
        EXPECT_FLOAT_EQ(Document()->GetExtent().GetWidth(), row.width);
    }
    // The size is stored without an undo step but still marks the document as modified, unlike the
    // change of units below.
    EXPECT_TRUE(Document()->IsModified());
    SavePagePicture(page, "view-page.png");

    // Inches to pixels: 300 x 300, spins up to 3200, no step and no modified mark.
    Document()->Modify(false);
    const int steps = UndoStepCount();
    auto* units = dynamic_cast<wxChoice*>(page->FindWindow(View::kUnitsCombo));
    // Selecting from code sends no event, so the choice is delivered by hand afterwards. Entry 2
    // is pixels.
    units->SetSelection(2);
    wxCommandEvent chosen(wxEVT_CHOICE, View::kUnitsCombo);
    chosen.SetInt(2);
    chosen.SetEventObject(units);
    units->GetEventHandler()->ProcessEvent(chosen);
    PumpUntilIdle();
    EXPECT_EQ(Document()->GetExtent().GetUnits(), CExtentObject::unitPixels);
    EXPECT_EQ(TextOf(page, View::kWidthEdit), "300");
    EXPECT_EQ(TextOf(page, View::kHeightEdit), "300");
    int lower = 0;
    int upper = 0;
    SpinControl(page, View::kWidthSpin)->GetRange(lower, upper);
    EXPECT_EQ(lower, 1);
    // The limit is converted along with the size: 32 inches at 100 DPI are 3200 pixels, just as 3
    // inches become 300.
    EXPECT_EQ(upper, 3200);
    EXPECT_EQ(UndoStepCount(), steps);
    EXPECT_FALSE(Document()->IsModified());
}

TEST_F(ViewPageTest, NudgeDepthAndDocumentOptions) {
    auto* page = AddCameraPage<View>(nullptr);
    struct Row {
        int edit;
        const char* typed;
        const char* shown;
        std::function<double()> stored;
        double value;
    };
    CSceneObject* scene = Document()->GetScene();
    // Typed values are held to a range, 0.01 to 10 for the nudge and 5 to 50 for the depth. The
    // nudge is stored as a hundred times the number shown: 0.01 is kept as 1 and 10.00 as 1000.
    const Row rows[] = {
        {View::kNudgeEdit, "0.004", "0.01", [this] { return Document()->GetNudgeStep(); }, 1.0},
        {View::kNudgeEdit, "25", "10.00", [this] { return Document()->GetNudgeStep(); }, 1000.0},
        {View::kDepthEdit, "3", "5", [scene] { return double(scene->GetMaximumTraceDepth()); }, 5.0},
        {View::kDepthEdit, "60", "50", [scene] { return double(scene->GetMaximumTraceDepth()); }, 50.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        Commit(page, row.edit, row.typed);
        EXPECT_EQ(TextOf(page, row.edit), row.shown);
        EXPECT_DOUBLE_EQ(row.stored(), row.value);
    }
    // Pairs a box with the document flag it has to switch, so a box wired to the other's flag
    // would fail.
    for (auto [box, flag] : {std::pair{View::kAllViewsBox, CAppDoc::kFlagDragRedrawsAll},
                             std::pair{View::kOptionBox, CAppDoc::kFlagRenderOption}}) {
        SCOPED_TRACE(box);
        // Cleared before the click, so the modified mark checked below comes from this box and not
        // from an earlier change.
        Document()->Modify(false);
        ClickBox(page, box);
        EXPECT_NE(Document()->GetFlags() & flag, 0u);
        EXPECT_TRUE(Document()->IsModified());
        // The second click has to clear the flag again, which shows that the box switches both
        // ways.
        ClickBox(page, box);
        EXPECT_EQ(Document()->GetFlags() & flag, 0u);
    }
}

} // namespace
