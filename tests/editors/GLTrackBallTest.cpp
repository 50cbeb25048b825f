// The virtual-sphere trackball in a window of its own: its eye distance and pixel radius against the
// test's projection, and mouse drags turned into sphere points, snapped angles and axes, with the keys
// and constraint modes choosing the drag mode and the cursor.

#include "editors/CGLTrackBall.h"
#include "tests/editors/TrackballTestSupport.h"

#include <wx/frame.h>
#include <wx/panel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace trackballtest;

namespace {

// A trackball that measures a step at every move of a drag, as its subclasses do, and keeps them.
class RecordingBall : public CGLTrackBall {
public:
    using CGLTrackBall::CGLTrackBall;
    // One entry per mouse move of a drag. The anchor is copied before the rotation is computed and
    // everything else after it, because the computation may move the anchor to the current point.
    struct Record {
        CSVector anchorBefore;
        CSVector current;
        bool produced = false;
        float angle = 0.0f;
        CSVector axis;
        int mode = 0;
        int cursor = 0;
    };
    std::vector<Record> records;
    CSVector pressAnchor;

protected:
    // The base class sets the anchor, so it runs first. The copy is kept because later moves
    // replace m_anchor, and the tests still need to know where the press landed.
    void HandleButtonDown(int x, int y, int keys) override {
        CGLTrackBall::HandleButtonDown(x, y, keys);
        pressAnchor = m_anchor;
    }
    // Moves without a drag leave no record, and the press makes none either. A path of three
    // points therefore gives two records, which is the count the tests assert.
    void HandleMouseMove(int x, int y, int keys) override {
        CGLTrackBall::HandleMouseMove(x, y, keys);
        if (!m_dragging)
            return;
        Record r;
        r.anchorBefore = m_anchor;
        // This call fills in the current point, angle and axis that are read below, so it has to
        // stay between the copy of the anchor and those reads.
        r.produced = ComputeRotation(keys, x, y, true);
        r.current = m_current;
        r.angle = m_angle;
        r.axis = m_axis;
        r.mode = m_dragMode;
        r.cursor = GetCursorId();
        records.push_back(r);
    }
};

class TrackBallWindow : public ::testing::Test {
protected:
    // Each call builds a new frame and overwrites both pointers, so a test that opens a second
    // window must first destroy the one before. The ball is a child of the panel and goes with the
    // frame.
    void Open(int width, int height) {
        frame = new wxFrame(nullptr, wxID_ANY, "trackball", wxPoint(40, 40), wxSize(width + 60, height + 60));
        // A panel between, so that the frame does not stretch its only child.
        auto* panel = new wxPanel(frame);
        ball = new RecordingBall(0, wxRect(10, 10, width, height), panel, 9794);
        frame->Show();
        guitest::WaitUntilShown(frame);
        // At() and Point() compute from the centre and the pixel radius, so no test may use them
        // until the window has its final size and the radius is set.
        guitest::WaitFor([&] { return ball->GetClientSize() == wxSize(width, height) && ball->GetPixelRadius() > 0; },
                         "the trackball sized with its pixel radius");
        guitest::PumpUntilIdle();
    }
    // The frame pointer is null when a test never opened a window or has already destroyed it. A
    // top-level window is deleted only in idle time, hence the pumping afterwards.
    void TearDown() override {
        if (frame != nullptr)
            frame->Destroy();
        guitest::PumpUntilIdle();
    }
    // Offsets count from the ball's centre with y running down, rounded to whole pixels. In a 200
    // x 200 window At(-10, 5) is (90, 105).
    wxPoint At(double dx, double dy) const {
        return wxPoint(ball->GetCentre().x + int(std::lround(dx)), ball->GetCentre().y + int(std::lround(dy)));
    }
    // The test's own projection of a pixel onto the sphere for the given drag mode. It takes the
    // ball's live centre and radii, so it also holds after a resize.
    CSVector Point(int mode, const wxPoint& p) const {
        return SpherePoint(mode, p.x, p.y, ball->GetCentre(), ball->GetRadius(), ball->GetPixelRadius());
    }

    wxFrame* frame = nullptr;
    RecordingBall* ball = nullptr;
};

// Signs are dropped, so an axis and its opposite both pass. The expected components must not be
// negative.
void ExpectAxis(const CSVector& axis, double x, double y, double z) {
    EXPECT_NEAR(std::fabs(axis.x), x, 1e-6);
    EXPECT_NEAR(std::fabs(axis.y), y, 1e-6);
    EXPECT_NEAR(std::fabs(axis.z), z, 1e-6);
}

} // namespace

TEST_F(TrackBallWindow, EyeDistanceAndPixelRadiusFitTheSphereToSquareAndTallWindows) {
    struct Case {
        int width, height;
        double eyeZ;
    };
    for (const Case& c : {Case{200, 200, -29.238}, Case{100, 200, -58.476}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Open(c.width, c.height);
        // The literal checks the test's own EyeZ as well: a mistake shared by the helper and the
        // ball would pass the next line but not this one. Halving the width at the same height
        // doubles the distance, from 29.238 to 58.476.
        EXPECT_NEAR(ball->GetEyeOffset().z, c.eyeZ, 1e-3);
        EXPECT_NEAR(ball->GetEyeOffset().z, EyeZ(c.width, c.height, 10.0), 1e-4);
        EXPECT_NEAR(ball->GetPixelRadius(), PixelRadius(c.width, c.height, 10.0), 1e-3);
        EXPECT_EQ(ball->GetCentre(), wxPoint(c.width / 2, c.height / 2));
        // A new radius keeps the sphere filling the window.
        ball->SetRadius(2.05f);
        EXPECT_NEAR(ball->GetEyeOffset().z, EyeZ(c.width, c.height, 2.05), 1e-4);
        EXPECT_NEAR(ball->GetPixelRadius(), PixelRadius(c.width, c.height, 2.05), 1e-3);
        // The next round opens a new frame, so this one goes now. Clearing the pointer keeps
        // TearDown from destroying it a second time.
        frame->Destroy();
        frame = nullptr;
        guitest::PumpUntilIdle();
    }
}

TEST_F(TrackBallWindow, FreeDragTurnsByTheAngleAndAxisBetweenSpherePoints) {
    Open(200, 200);
    const std::vector<wxPoint> path = {At(-10, 5), At(20, -15), At(35, 10)};
    Drag(ball, path);
    ASSERT_EQ(ball->records.size(), 2u);
    EXPECT_EQ(ball->pressAnchor, Point(1, path[0]));
    CSVector anchor = Point(1, path[0]);
    // Without an angle step each move uses up its whole sweep, so the second step is measured from
    // the first move's point and not from the press.
    for (size_t i = 0; i < 2; ++i) {
        const auto& r = ball->records[i];
        const Step expected = StepBetween(anchor, Point(1, path[i + 1]), 0.0f);
        EXPECT_EQ(r.anchorBefore, anchor);
        EXPECT_EQ(r.current, Point(1, path[i + 1]));
        ASSERT_TRUE(r.produced);
        EXPECT_FLOAT_EQ(r.angle, expected.angle);
        EXPECT_EQ(r.axis, expected.axis);
        anchor = r.current;
    }
    EXPECT_FALSE(ball->IsDragging());
    EXPECT_EQ(ball->GetDragMode(), 0);
}

TEST_F(TrackBallWindow, StepFifteenDropsASmallSweepAndCutsALargerOneToWholeSteps) {
    Open(200, 200);
    ball->SetAngleStep(15.0f);
    const double p = ball->GetPixelRadius();
    const wxPoint start = At(0, 0);
    // Aims just under 14 degrees. Rounding to a pixel adds at most 0.5, so taking off 0.6 keeps
    // the point short of the aimed spot.
    const wxPoint small = At(p * std::sin(14.0 * kPi / 180.0) - 0.6, 0);
    const wxPoint large = At(p * std::sin(31.0 * kPi / 180.0), 0);
    // Checks the premise before the drag: both points lie on a sphere of radius 10, so their dot
    // product over 100 is the cosine of the sweep, which must be under one step.
    ASSERT_LT(std::acos(double(Point(1, start).Dot(Point(1, small))) / 100.0) * 180 / kPi, 15.0);
    Drag(ball, {start, small, large});
    ASSERT_EQ(ball->records.size(), 2u);
    EXPECT_FALSE(ball->records[0].produced);
    // The anchor stayed where the press put it: the small sweep counts into the next.
    EXPECT_EQ(ball->records[1].anchorBefore, Point(1, start));
    ASSERT_TRUE(ball->records[1].produced);
    // A sweep of about 31 degrees holds two whole steps of 15, which gives 30.
    EXPECT_FLOAT_EQ(ball->records[1].angle, 30.0f);
    EXPECT_EQ(ball->records[1].angle, StepBetween(Point(1, start), Point(1, large), 15.0f).angle);
    ExpectAxis(ball->records[1].axis, 0, 1, 0);
    // The anchor jumped to the current point: the degree past the step is lost.
    EXPECT_EQ(ball->GetAnchor(), Point(1, large));
}

TEST_F(TrackBallWindow, KeysAndConstraintModesChooseTheAxisAndTheCursor) {
    Open(200, 200);
    struct Case {
        const char* name;
        int constraint;
        int keys;
        int mode;
        int cursor;
        // Expected size of each axis component. A negative ax marks the free drag, whose axis
        // depends on the path, and skips the fixed-axis check.
        double ax, ay, az;
    };
    const Case cases[] = {
        {"free", 1, 0, 1, 164, -1, -1, -1},
        {"shift: about x", 1, wxMOD_SHIFT, 2, 163, 1, 0, 0},
        {"ctrl: about y", 1, wxMOD_CONTROL, 3, 162, 0, 1, 0},
        {"shift and ctrl: about z", 1, wxMOD_SHIFT | wxMOD_CONTROL, 4, 159, 0, 0, 1},
        {"constraint 3 ignores the keys", 3, wxMOD_SHIFT, 3, 162, 0, 1, 0},
        {"constraint 4", 4, 0, 4, 159, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one ball, so records of the case before would break the count of one
        // below.
        ball->records.clear();
        ball->SetConstraintMode(c.constraint);
        const std::vector<wxPoint> path = {At(-30, 25), At(10, -20)};
        Drag(ball, path, c.keys);
        ASSERT_EQ(ball->records.size(), 1u);
        const auto& r = ball->records[0];
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.cursor, c.cursor);
        // The mode decides how a pixel maps to the sphere, so both points are projected in the
        // mode this case expects.
        const Step expected = StepBetween(Point(c.mode, path[0]), Point(c.mode, path[1]), 0.0f);
        ASSERT_TRUE(r.produced);
        EXPECT_FLOAT_EQ(r.angle, expected.angle);
        EXPECT_EQ(r.axis, expected.axis);
        if (c.ax >= 0)
            ExpectAxis(r.axis, c.ax, c.ay, c.az);
        // After the release the arrow is back.
        EXPECT_EQ(ball->GetCursorId(), 0);
    }
}

// Shift pressed between two moves changes the mode from 1 to 2. A point projected for the old mode
// can't serve as the anchor in the new one, so the anchor is taken afresh.
TEST_F(TrackBallWindow, ChangingTheKeysMidDragReanchorsWithoutAJump) {
    Open(200, 200);
    const wxPoint a = At(-20, 0), b = At(10, 5), c = At(25, 30);
    guitest::MoveMouse(ball, a);
    guitest::MouseDown();
    guitest::MoveMouse(ball, b);
    guitest::KeyDown(WXK_SHIFT);
    guitest::MoveMouse(ball, c);
    guitest::KeyUp(WXK_SHIFT);
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    ASSERT_EQ(ball->records.size(), 2u);
    EXPECT_EQ(ball->records[1].mode, 2);
    // The measurement restarted at the point where Shift came: no step.
    EXPECT_FALSE(ball->records[1].produced);
    EXPECT_EQ(ball->records[1].anchorBefore, Point(2, c));
}

TEST_F(TrackBallWindow, PointsOutsideTheOutlineAndRadialDragsStayOnTheSphere) {
    Open(200, 200);
    // A click outside the outline maps onto the outline in the click's direction.
    const wxPoint outside = At(-95, 60);
    // A path of one point is a press and a release, enough to set the anchor.
    Drag(ball, {outside});
    const CSVector onOutline = ball->pressAnchor;
    EXPECT_EQ(onOutline.z, 0.0f);
    EXPECT_NEAR(onOutline.Length(), 10.0, 1e-5);
    // The window offset (-95, 60) has a negative ratio and the sphere point a positive one,
    // because one of the two axes is mirrored between window and sphere.
    EXPECT_NEAR(onOutline.y / onOutline.x, 60.0 / 95.0, 1e-5);
    // Straight out along a radius in mode 4: every point has the same direction; no NaN reaches the angle.
    ball->SetConstraintMode(4);
    ball->records.clear();
    // All four offsets are multiples of (7, 3), so the angle between neighbours is zero. A cosine
    // rounded to just above 1 would turn an arccosine into NaN.
    Drag(ball, {At(7, 3), At(14, 6), At(35, 15), At(70, 30)});
    ASSERT_FALSE(ball->records.empty());
    for (const auto& r : ball->records) {
        EXPECT_FALSE(std::isnan(r.angle));
        EXPECT_FALSE(std::isnan(r.axis.x) || std::isnan(r.axis.y) || std::isnan(r.axis.z));
    }
}

TEST_F(TrackBallWindow, ALostCaptureEndsTheDrag) {
    Open(200, 200);
    guitest::MoveMouse(ball, At(0, 0));
    guitest::MouseDown();
    guitest::MoveMouse(ball, At(10, 10));
    ASSERT_TRUE(ball->IsDragging());
    // The toolkit takes the mouse away (as another program's grab does).
    wxMouseCaptureLostEvent lost(ball->GetId());
    lost.SetEventObject(ball);
    // The event is handled before this call returns, so the state can be checked without pumping.
    ball->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(ball->IsDragging());
    EXPECT_EQ(ball->GetDragMode(), 0);
    EXPECT_EQ(ball->GetCursorId(), 0);
    // The simulated button is still down. It is released here, with no drag running, so that the
    // next test starts with it up.
    guitest::MouseUp();
    guitest::PumpUntilIdle();
}

TEST_F(TrackBallWindow, TheContextGoesWithTheWindow) {
    // The count is shared by all GL windows, so the test compares with the value before instead of
    // assuming zero.
    const int before = CGLWindow::GetLiveContextCount();
    Open(120, 120);
    ball->Refresh();
    guitest::PumpUntilIdle();
    EXPECT_EQ(CGLWindow::GetLiveContextCount(), before + 1);
    // A child window is deleted at once, unlike a frame, so the count must already have dropped
    // without any pumping.
    ball->Destroy();
    ball = nullptr;
    EXPECT_EQ(CGLWindow::GetLiveContextCount(), before);
}
