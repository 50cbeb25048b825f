// The transform box dragged with the mouse: every handle, zone and modifier gives the points of the
// matrix built here from the box at the press, the mouse offset and the sub-path's centre.

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "tests/editors/LatheEditorTestSupport.h"

#include <cmath>
#include <numbers>

namespace {

using lathetest::LatheEditorTest;
using lathetest::PointSpec;

// Checks mouse drags of the transform box against a matrix worked out a second way. For a drag,
// Expected reads the box and the bounds as they stand before the press, DragWith plays the same
// press and release as simulated input, and ExpectTransformed compares the points that result. The
// tests that drag undo each drag and call ReshowBox, so the next case starts from the same profile
// with the box up. kShift and kCtrl are separate bits, which Expected and DragWith test with a
// mask.
constexpr int kNone = 0, kShift = 1, kCtrl = 2;

// Moves c to the origin, applies middle there and moves back by c plus offset, so that middle
// scales, shears or turns about c and not about the model's origin. With a default middle only the
// move by offset remains.
CMatrix AboutCentre(const CVector& c, const CMatrix& middle, const CVector& offset) {
    CMatrix m, back;
    m.SetTranslation(-c);
    m *= middle;
    back.SetTranslation(c + offset);
    m *= back;
    return m;
}

class LatheTransformBox : public LatheEditorTest {
protected:
    // The editor on a profile whose second sub-path (points 2 to 5) is selected with the box shown.
    void OpenWithBox(const std::vector<PointSpec>& extra = {}) {
        // These two points stay unselected; ExpectTransformed relies on them at indices 0 and 1 to
        // check that a drag leaves the rest of the profile alone.
        std::vector<PointSpec> points = {
            {0.05, 0.20, CBezierControlPoint::noHandles, CVector(), CVector(), true},
            {0.15, 0.25, CBezierControlPoint::noHandles, CVector(), CVector()},
        };
        if (extra.empty()) {
            points.push_back({0.20, -0.05, CBezierControlPoint::noHandles, CVector(), CVector(), true});
            points.push_back({0.45, -0.10, CBezierControlPoint::noHandles, CVector(), CVector()});
            points.push_back({0.40, -0.28, CBezierControlPoint::noHandles, CVector(), CVector()});
            points.push_back(
                {0.25, -0.22, CBezierControlPoint::noHandles, CVector(), CVector(), false, true});
        } else {
            points.insert(points.end(), extra.begin(), extra.end());
        }
        ASSERT_NE(OpenEditor(points), nullptr);
        // Starts at index 2 and runs to the end, so a caller may pass any number of extra points.
        // The selection has to be complete before the whole-sub-path check and the toggle below.
        for (int i = 2; i < Path()->GetPointCount(); ++i)
            PointAt(i)->SetSelected(true);
        ASSERT_TRUE(editor->CheckWholeSubpathSelected());
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kToggleTransformBox));
        guitest::PumpUntilIdle();
        ASSERT_EQ(editor->GetEditMode(), CBezierPathEditorView::kBoxMode);
    }
    // The box shown again around the (undone) sub-path for the next drag.
    void ReshowBox() {
        // The command is a toggle: if the box is still up it is switched off first, or the call
        // further down would hide it instead of showing it.
        if (editor->GetStateFlags() & CBezierPathEditorView::kBoxShown)
            guitest::SendCommand(frame, cmd::kToggleTransformBox);
        for (int i = 2; i < Path()->GetPointCount(); ++i)
            PointAt(i)->SetSelected(true);
        editor->CheckWholeSubpathSelected();
        guitest::SendCommand(frame, cmd::kToggleTransformBox);
        guitest::PumpUntilIdle();
    }
    // Where each box code is pressed, in window pixels.
    wxPoint CodePoint(int code) const {
        const double* b = editor->GetBox();
        // The box holds least x, least y, greatest x, greatest y. Model y grows upwards and window
        // y downwards, so the top left corner pairs the least x with the greatest y.
        const wxPoint tl = ToWindow(b[0], b[3]), br = ToWindow(b[2], b[1]);
        const int mx = (tl.x + br.x) / 2, my = (tl.y + br.y) / 2;
        // Codes 1 to 8 run clockwise round the box from the top left corner. Codes 9 to 12 lie 6
        // pixels diagonally outside the corners, 13 to 16 lie 6 pixels outside the sides, both
        // clockwise from the top left or top. Any other code, such as -1, gives the middle.
        switch (code) {
        case 1:
            return tl;
        case 2:
            return {mx, tl.y};
        case 3:
            return {br.x, tl.y};
        case 4:
            return {br.x, my};
        case 5:
            return br;
        case 6:
            return {mx, br.y};
        case 7:
            return {tl.x, br.y};
        case 8:
            return {tl.x, my};
        case 9:
            return tl + wxPoint(-6, -6);
        case 10:
            return wxPoint(br.x, tl.y) + wxPoint(6, -6);
        case 11:
            return br + wxPoint(6, 6);
        case 12:
            return wxPoint(tl.x, br.y) + wxPoint(-6, 6);
        case 13:
            return {mx, tl.y - 6};
        case 14:
            return {br.x + 6, my};
        case 15:
            return {mx, br.y + 6};
        case 16:
            return {tl.x - 6, my};
        default:
            return {mx, my};
        }
    }
    // The matrix of a drag from press to release with the code, as the box builds it.
    CMatrix Expected(int code, const wxPoint& press, const wxPoint& release, int keys) const {
        // Bounds and box are read live, so this has to run before the drag changes the points.
        CVector minimum, maximum;
        Path()->GetSegmentBounds(minimum, maximum, true);
        const CVector c = (minimum + maximum) * 0.5;
        const double w = maximum.x - minimum.x, h = maximum.y - minimum.y;
        const double* b = editor->GetBox();
        const float x0 = float(b[0]), y0 = float(b[1]), x1 = float(b[2]), y1 = float(b[3]);
        const float bw = x1 - x0, bh = y1 - y0;
        // Width over height, which Shift preserves. A box without width or height gets 1, so
        // neither the division here nor the later ones by ratio meet a zero.
        const float ratio = bw != 0 && bh != 0 ? bw / bh : 1.0f;
        // Both ends are converted to whole thousandths of a model unit before subtracting, so the
        // offset carries the rounding of each end; converting the pixel difference alone could
        // differ by a unit.
        const KTIntPoint p = ToModel(press), q = ToModel(release);
        const int mdx = q.x - p.x, mdy = q.y - p.y;
        const double dx = mdx / 1000.0, dy = mdy / 1000.0;
        const bool shift = keys & kShift, ctrl = keys & kCtrl;
        if (code == -1)
            return AboutCentre(c, CMatrix(), CVector(dx, dy, 0));
        if (code >= 13) {
            CMatrix shear;
            if (code == 13 || code == 15) {
                // The shear moves the two sides in opposite directions by half of dx, and the
                // offset of k * h / 2 adds the other half, which holds the far side still. With h
                // 0.2 and dx 0.02, k is 0.1: for code 13 the top moves 0.01 + 0.01 = 0.02 and the
                // bottom -0.01 + 0.01 = 0. Code 15 negates k, so the bottom moves instead.
                const double k = dx / h;
                shear.SetShearXByY(code == 13 ? k : -k);
                return AboutCentre(c, shear, CVector(k * h / 2, 0, 0));
            }
            // The same reasoning with the axes exchanged: code 14 moves the right side by dy and
            // keeps the left, code 16 the reverse.
            const double k = dy / w;
            shear.SetShearYByX(code == 14 ? k : -k);
            return AboutCentre(c, shear, CVector(0, k * w / 2, 0));
        }
        float nx0 = x0, ny0 = y0, nx1 = x1, ny1 = y1, tx = float(dx / 2), ty = float(dy / 2);
        const float fdx = float(dx), fdy = float(dy);
        // Picks the direction that leads under Shift. The comparison is strict, so a drag of equal
        // size both ways is led by the vertical one.
        const bool horizontal = std::abs(mdx) > std::abs(mdy);
        // The moved edges per code, then Shift's proportions, then the offset.
        if (code == 1 || code == 7 || code == 8)
            nx0 = x0 + fdx;
        if (code == 3 || code == 5 || code == 4)
            nx1 = x1 + fdx;
        if (code == 1 || code == 3 || code == 2)
            ny1 = y1 + fdy;
        if (code == 5 || code == 7 || code == 6)
            ny0 = y0 + fdy;
        // At a corner the leading direction fixes the other size, measured from the opposite
        // corner. For a box from 0 to 0.4 by 0 to 0.2 the ratio is 2; code 1 dragged by -0.1 in x
        // gives a width of 0.5, so ny1 becomes 0 + 0.5 / 2 = 0.25.
        if (shift) {
            if (code == 1)
                (horizontal ? ny1 : nx0) = horizontal ? y0 + (x1 - nx0) / ratio : x1 - (ny1 - y0) * ratio;
            if (code == 3)
                (horizontal ? ny1 : nx1) = horizontal ? y0 + (nx1 - x0) / ratio : x0 + (ny1 - y0) * ratio;
            if (code == 5)
                (horizontal ? ny0 : nx1) = horizontal ? y1 - (nx1 - x0) / ratio : x0 + (y1 - ny0) * ratio;
            if (code == 7)
                (horizontal ? ny0 : nx0) = horizontal ? y1 - (x1 - nx0) / ratio : x1 - (y1 - ny0) * ratio;
            // A side handle has no opposite corner to hold, so the width grows evenly at both
            // ends. With ratio 2, a box of 0.4 by 0.2 pulled to a height of 0.3 has e = (0.6 -
            // 0.4) / 2 = 0.1 and a new width of 0.6.
            if (code == 2 || code == 6) {
                const float e = ((ny1 - ny0) * ratio - (x1 - x0)) / 2;
                nx0 = x0 - e;
                nx1 = x1 + e;
            }
            if (code == 4 || code == 8) {
                const float e = ((nx1 - nx0) / ratio - (y1 - y0)) / 2;
                ny0 = y0 - e;
                ny1 = y1 + e;
            }
        }
        // Scaling about the centre moves both edges, so half the dragged edge's shift is added to
        // bring the opposite edge back. With width 0.4 and code 4 dragged by 0.1, the scale is
        // 1.25: the right edge moves 0.05 + 0.05 and the left -0.05 + 0.05. Corners use the edges
        // after Shift's change; side handles leave the cross axis at 0.
        switch (code) {
        case 1:
            tx = (nx0 - x0) / 2;
            ty = (ny1 - y1) / 2;
            break;
        case 3:
            tx = (nx1 - x1) / 2;
            ty = (ny1 - y1) / 2;
            break;
        case 5:
            tx = (nx1 - x1) / 2;
            ty = (ny0 - y0) / 2;
            break;
        case 7:
            tx = (nx0 - x0) / 2;
            ty = (ny0 - y0) / 2;
            break;
        case 2:
        case 6:
            tx = 0;
            ty = float(dy / 2);
            break;
        default:
            tx = float(dx / 2);
            ty = 0;
            break;
        }
        // New size over old size; it turns negative once an edge has been dragged past the
        // opposite one, which mirrors the points.
        float sx = bw != 0 ? (nx1 - nx0) / bw : 1.0f, sy = bh != 0 ? (ny1 - ny0) / bh : 1.0f;
        if (shift) {
            (horizontal ? sy : sx) = horizontal ? sx : sy;
            // The copy above also carries the sign over, which would mirror both ways. A width
            // going from 0.25 to -0.08 gives sx -0.32, copied to sy and turned back here to 0.32.
            if ((code == 4 || code == 8) && sx < 0)
                sy = -sy;
            if ((code == 2 || code == 6) && sy < 0)
                sx = -sx;
        }
        // Repeats the guard of the division because Shift may have copied the other axis's factor
        // over the 1.
        if (bw == 0)
            sx = 1;
        if (bh == 0)
            sy = 1;
        CMatrix scale;
        scale.SetScale(sx, sy, 0.0);
        // Ctrl drops the offset, so the centre stays put and both edges move: a width of 0.4
        // dragged by 0.1 grows by 0.05 at each end.
        return AboutCentre(c, scale, ctrl ? CVector() : CVector(tx, ty, 0));
    }
    // Plays one complete drag. The modifiers go down before the button and come up after it, so
    // they are held for the press, the moves and the release alike.
    void DragWith(const wxPoint& press, const wxPoint& release, int keys) {
        // Past the double-click time: a second press on the same spot would be a double-click.
        guitest::PumpFor(std::chrono::milliseconds(450));
        guitest::MoveMouse(Window(), press);
        if (keys & kShift)
            guitest::KeyDown(WXK_SHIFT);
        if (keys & kCtrl)
            guitest::KeyDown(WXK_CONTROL);
        guitest::MouseDown();
        // Stopping halfway gives the drag more than one move. Expected knows only press and
        // release, so a result that added up the offsets of the moves would not match.
        guitest::MoveMouse(Window(), (press + release) / 2);
        guitest::MoveMouse(Window(), release);
        guitest::MouseUp();
        if (keys & kCtrl)
            guitest::KeyUp(WXK_CONTROL);
        if (keys & kShift)
            guitest::KeyUp(WXK_SHIFT);
        guitest::PumpUntilIdle();
    }
    std::vector<CVector> Positions() const {
        std::vector<CVector> points;
        for (int i = 0; i < Path()->GetPointCount(); ++i)
            points.push_back(Position(i));
        return points;
    }
    // Points from index 2 on must have gone through m, the earlier ones must not have moved. The
    // finite check ends the comparison at the first point spoilt by a division by zero.
    void ExpectTransformed(const std::vector<CVector>& before, const CMatrix& m) {
        for (size_t i = 0; i < before.size(); ++i) {
            const CVector expected = i >= 2 ? m.TransformPoint(before[i]) : before[i];
            const CVector now = Position(int(i));
            ASSERT_TRUE(std::isfinite(now.x) && std::isfinite(now.y)) << i;
            EXPECT_NEAR(now.x, expected.x, 1e-6) << "point " << i;
            EXPECT_NEAR(now.y, expected.y, 1e-6) << "point " << i;
        }
    }
};

TEST_F(LatheTransformBox, EveryHandleAndZoneDragsByTheBoxMatrixAndUndoesAsOneStep) {
    OpenWithBox();
    struct Case {
        int code;
        wxPoint offset;
        int keys;
    };
    // Ctrl is expected to make no difference to a plain move: Expected returns for code -1 before
    // it looks at the key. The rotation codes 9 to 12 are left to the next test.
    std::vector<Case> cases = {{-1, {31, -17}, kNone}, {-1, {31, -17}, kCtrl}};
    for (int code = 1; code <= 8; ++code)
        for (int keys : {kNone, kShift, kCtrl})
            cases.push_back({code, wxPoint(23, -14), keys});
    // A side dragged past the opposite side with Shift mirrors across that direction only.
    cases.push_back({4, wxPoint(-330, 8), kShift});
    cases.push_back({2, wxPoint(5, 300), kShift});
    for (int code = 13; code <= 16; ++code)
        cases.push_back({code, wxPoint(19, 12), kNone});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " keys " << c.keys);
        const std::vector<CVector> before = Positions();
        const wxPoint press = CodePoint(c.code), release = press + c.offset;
        // Proves that the press lands on the intended handle; otherwise a mismatch in the points
        // could come from another handle having been dragged.
        ASSERT_EQ(editor->HitTestTransformBox(press), c.code);
        const CMatrix m = Expected(c.code, press, release, c.keys);
        const int steps = UndoManager::GetUndoStack()->GetStepCount();
        DragWith(press, release, c.keys);
        ExpectTransformed(before, m);
        EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount(), steps + 1);
        ASSERT_TRUE(Undo());
        // Compared without a tolerance: undo has to bring back the very same values, which also
        // keeps errors from adding up over the cases.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(Position(int(i)), before[i]) << "undone point " << i;
        ReshowBox();
    }
}

TEST_F(LatheTransformBox, RotationSnapsToFiveAndWithShiftToTwentyTwoAndAHalfDegrees) {
    OpenWithBox();
    CVector minimum, maximum;
    Path()->GetSegmentBounds(minimum, maximum, true);
    const CVector c = (minimum + maximum) * 0.5;
    const wxPoint press = CodePoint(9);
    const KTIntPoint p = ToModel(press);
    // Angle and distance of the press from the centre; each case's target lies on this same
    // circle, so the drag changes the angle alone, apart from pixel rounding.
    const double pressAngle = std::atan2(p.y / 1000.0 - c.y, p.x / 1000.0 - c.x);
    const double radius = std::hypot(p.x / 1000.0 - c.x, p.y / 1000.0 - c.y);
    // -10.3 lies 0.3 from a multiple of five and snaps, while -12.6 is 2.4 from the nearest and
    // turns freely. With Shift, -31 is 8.5 from -22.5 but 14 from -45, so it goes to -22.5.
    struct Case {
        double degrees;
        int keys;
        double expected;
    } cases[] = {{-10.3, kNone, -10.0}, {-12.6, kNone, -12.6}, {-31.0, kShift, -22.5}, {0.0, kShift, 0.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.degrees << " degrees");
        const double a = pressAngle + k.degrees * std::numbers::pi / 180.0;
        const CVector target(c.x + radius * std::cos(a), c.y + radius * std::sin(a), 0);
        const wxPoint release = ToWindow(target);
        const KTIntPoint q = ToModel(release);
        // The difference needs no wrapping: the press is above and to the left of the centre,
        // between 90 and 180 degrees, and the turns are towards smaller angles, away from the jump
        // of atan2 at 180.
        const double actual =
            (std::atan2(q.y / 1000.0 - c.y, q.x / 1000.0 - c.x) - pressAngle) * 180.0 / std::numbers::pi;
        // Where no snap is expected, the release's whole-pixel position decides the angle, so the
        // angle really reached is used in place of the one asked for.
        const double turned = k.expected == k.degrees ? actual : k.expected;
        const std::vector<CVector> before = Positions();
        DragWith(press, release, k.keys);
        CMatrix m;
        if (turned != 0.0)
            m = AboutCentre(
                c,
                [&] {
                    CMatrix r;
                    // The angle is passed as a positive number and its direction is put into the
                    // sign of the z axis.
                    r.SetRotation(CQuaternion(std::fabs(turned) * std::numbers::pi / 180.0,
                                              CVector(0, 0, turned > 0 ? 1.0 : -1.0)));
                    return r;
                }(),
                CVector());
        ExpectTransformed(before, m);
        ASSERT_TRUE(Undo());
        ReshowBox();
    }
}

TEST_F(LatheTransformBox, APressOutsideHidesTheBoxAndSelectsNothing) {
    OpenWithBox();
    guitest::Click(Window(), ToWindow(0.7, 0.3));
    EXPECT_FALSE(editor->GetStateFlags() & CBezierPathEditorView::kBoxShown);
    EXPECT_EQ(editor->GetEditMode(), CBezierPathEditorView::kSelectMode);
    EXPECT_FALSE(PointAt(0)->IsSelected());
    EXPECT_FALSE(PointAt(1)->IsSelected());
}

TEST_F(LatheTransformBox, AFlatSubpathScalesAlongItsOtherAxisOnly) {
    // All three points share y -0.10, so the sub-path has no height. Expected would divide by that
    // height for code 13, so this test checks the points directly.
    OpenWithBox({{0.10, -0.10, CBezierControlPoint::noHandles, CVector(), CVector(), true},
                 {0.30, -0.10, CBezierControlPoint::noHandles, CVector(), CVector()},
                 {0.45, -0.10, CBezierControlPoint::noHandles, CVector(), CVector()}});
    for (int code : {2, 4, 5, 13}) {
        for (int keys : {kNone, kShift}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " keys " << keys);
            const std::vector<CVector> before = Positions();
            const wxPoint press = CodePoint(code);
            // Without height, several codes fall on the same pixel, such as 4 and 5 at the right
            // end, and the hit test can answer with only one of them. The others are skipped.
            if (editor->HitTestTransformBox(press) != code)
                continue;
            DragWith(press, press + wxPoint(25, -18), keys);
            for (int i = 2; i < 5; ++i) {
                ASSERT_TRUE(std::isfinite(Position(i).x) && std::isfinite(Position(i).y));
                // The flat axis never scales: the points stay on one line.
                EXPECT_NEAR(Position(i).y, Position(2).y, 1e-9);
            }
            ASSERT_TRUE(Undo());
            EXPECT_EQ(Positions(), before);
            ReshowBox();
        }
    }
}

} // namespace
