// The lathe editor edited with the mouse and the keys as a person does: points, handles and segments
// dragged, selections by clicks and rubber bands, the Shift axis lock, arrow nudges, Delete, auto-scroll
// and adding points, each edit one undo step.

#include "editors/CPointPropertiesDialog.h"
#include "tests/editors/LatheEditorTestSupport.h"

#include <wx/app.h>

namespace {

using lathetest::LatheEditorTest;
using lathetest::TwoSubpaths;

// A copy of every point's geometry in path order, taken before and after an edit to show that undo
// and redo restore it.
struct Snapshot {
    std::vector<CBezierControlPoint::Geometry> points;
    // Copies the geometry, so later edits of the path don't change the snapshot. The path must
    // exist.
    static Snapshot Of(CBezierPath* path) {
        Snapshot s;
        for (int i = 0; i < path->GetPointCount(); ++i)
            s.points.push_back(CBezierPath::PointAtIndex(path->GetPoints(), i)->GetGeometry());
        return s;
    }
    // Compares without tolerance, since undo has to bring back the very same numbers. Sizes come
    // first because the loop indexes both lists. Selection isn't compared, so a click that only
    // selects leaves two snapshots equal.
    bool operator==(const Snapshot& o) const {
        if (points.size() != o.points.size())
            return false;
        for (size_t i = 0; i < points.size(); ++i) {
            const auto &a = points[i], &b = o.points[i];
            if (!(a.position == b.position && a.outDirection == b.outDirection &&
                  a.inDirection == b.inDirection && a.outLength == b.outLength && a.inLength == b.inLength))
                return false;
        }
        return true;
    }
};

class LatheEditing : public LatheEditorTest {};

TEST_F(LatheEditing, DraggingAPointMovesItByTheMouseOffsetAsOneUndoStep) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    ASSERT_EQ(editor->GetEditMode(), CBezierPathEditorView::kSelectMode);
    const Snapshot before = Snapshot::Of(Path());
    const CVector start = Position(1);
    const wxPoint press = ToWindow(start), release = press + wxPoint(37, -23);
    Drag(press, release);
    // The cursor jumped onto the point: the offset is counted from its exact model position.
    const KTIntPoint to = ToModel(release);
    // The model position under the mouse comes in whole thousandths, so the start is cut to
    // thousandths before subtracting and its fraction is kept. With a start of 0.1234 and a
    // release at 160, the result is 0.1234 + (160 - 123) / 1000 = 0.1604.
    const double ex = start.x + (to.x - int(start.x * 1000.0)) / 1000.0;
    const double ey = start.y + (to.y - int(start.y * 1000.0)) / 1000.0;
    EXPECT_NEAR(Position(1).x, ex, 1e-9);
    EXPECT_NEAR(Position(1).y, ey, 1e-9);
    // Only the pressed point moved.
    EXPECT_EQ(Position(0), before.points[0].position);
    // Taken before the undo, as it is what the redo must bring back.
    const Snapshot after = Snapshot::Of(Path());
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Snapshot::Of(Path()) == before);
    ASSERT_TRUE(Redo());
    EXPECT_TRUE(Snapshot::Of(Path()) == after);
}

TEST_F(LatheEditing, APressAndReleaseWithinFivePixelsMovesNothing) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    const Snapshot before = Snapshot::Of(Path());
    const wxPoint press = ToWindow(Position(2));
    // The offset is within five pixels on each axis but about 6.4 along the diagonal, so a limit
    // of five on the straight distance would fail here.
    Drag(press, press + wxPoint(4, -5));
    EXPECT_TRUE(Snapshot::Of(Path()) == before);
    // A press that moves nothing must not leave an empty undo step behind.
    EXPECT_FALSE(UndoManager::CanUndo());
}

TEST_F(LatheEditing, ASmoothHandleDragTurnsTheOppositeHandleKeepingItsLength) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    CBezierControlPoint* point = PointAt(0);
    // The click makes the point current and shows its handles, so that the next press can grab
    // one.
    guitest::Click(Window(), ToWindow(point->GetPosition()));
    ASSERT_TRUE(point->IsSelected());
    const double inLength = point->GetInLength();
    const CVector handle = point->GetOutHandle();
    const wxPoint press = ToWindow(handle), release = press + wxPoint(-30, -40);
    Drag(press, release);
    // The same reckoning as for a dragged point: whole thousandths from the mouse, added to the
    // handle's exact start.
    const KTIntPoint to = ToModel(release);
    const CVector target(handle.x + (to.x - int(handle.x * 1000.0)) / 1000.0,
                         handle.y + (to.y - int(handle.y * 1000.0)) / 1000.0, 0.0);
    EXPECT_NEAR(point->GetOutHandle().x, target.x, 1e-9);
    EXPECT_NEAR(point->GetOutHandle().y, target.y, 1e-9);
    // The in handle points the opposite way, as long as before.
    const CVector out = point->GetOutDirection(), in = point->GetInDirection();
    EXPECT_NEAR(out.x, -in.x, 1e-9);
    EXPECT_NEAR(out.y, -in.y, 1e-9);
    EXPECT_NEAR(point->GetInLength(), inLength, 1e-9);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(point->GetOutHandle(), handle);
}

TEST_F(LatheEditing, AMovePastTheEditingSquareIsRefusedAndTheDragResumes) {
    // A point near the square's top edge, its handles with it.
    ASSERT_NE(OpenEditor({{1.0, 4.9, CBezierControlPoint::noHandles, CVector(), CVector(), true},
                          {2.0, 4.0, CBezierControlPoint::noHandles, CVector(), CVector()}}),
              nullptr);
    // The view is centred in thousandths with y running down, so this is model (1.0, 4.8). The
    // press position is computed afterwards because scrolling changes the mapping.
    editor->CenterOn(1000, -4800);
    guitest::PumpUntilIdle();
    const wxPoint press = ToWindow(Position(0));
    guitest::MoveMouse(Window(), press);
    guitest::MouseDown();
    // 0.2 up would leave the square: nothing moves.
    guitest::MoveMouse(Window(), press + wxPoint(0, -200));
    // One pixel is 0.001 here, so 200 pixels up would put the point at 5.1, past the edge at 5.0.
    // The whole move is refused instead of being cut off at the edge.
    EXPECT_EQ(Position(0), CVector(1.0, 4.9, 0.0));
    // Back inside, the drag goes on from where it stopped.
    guitest::MoveMouse(Window(), press + wxPoint(50, 0));
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    // The offset of 50 pixels counts from the press, giving 1.0 + 0.05. The refused move leaves no
    // trace in it.
    EXPECT_NEAR(Position(0).x, 1.05, 1e-9);
    EXPECT_NEAR(Position(0).y, 4.9, 1e-9);
}

TEST_F(LatheEditing, ShiftLocksTheDragToTheAxisOfTheLargerDisplacement) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    struct Case {
        wxPoint offset;
        bool keepsY;
    } cases[] = {{wxPoint(60, -20), true}, {wxPoint(15, -70), false}};
    // The second case starts where the first left the point, so start and press are read again in
    // each round.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << ", " << c.offset.y);
        const CVector start = Position(2);
        const wxPoint press = ToWindow(start);
        guitest::MoveMouse(Window(), press);
        guitest::MouseDown();
        // Shift goes down only after the button. Held during the press it would act on the
        // selection, as the click test shows, and not just lock the axis.
        guitest::KeyDown(WXK_SHIFT);
        guitest::MoveMouse(Window(), press + c.offset);
        guitest::MouseUp();
        guitest::KeyUp(WXK_SHIFT);
        guitest::PumpUntilIdle();
        if (c.keepsY) {
            // The locked coordinate is compared exactly, since it must not be touched at all. For
            // (60, -20) the larger displacement is along x, so y stays; for (15, -70) it is the
            // other way round.
            EXPECT_EQ(Position(2).y, start.y);
            EXPECT_NE(Position(2).x, start.x);
        } else {
            EXPECT_EQ(Position(2).x, start.x);
            EXPECT_NE(Position(2).y, start.y);
        }
    }
}

TEST_F(LatheEditing, ClicksAndRubberBandsSelectAsTheModifiersSay) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    // Reads the flags from the path at every call, in index order, so the expected lists must be
    // sorted.
    const auto selected = [&] {
        std::vector<int> indices;
        for (int i = 0; i < Path()->GetPointCount(); ++i)
            if (PointAt(i)->IsSelected())
                indices.push_back(i);
        return indices;
    };
    // A plain click selects one; Shift adds; Ctrl removes and leaves no current point.
    guitest::Click(Window(), ToWindow(Position(1)));
    EXPECT_EQ(selected(), std::vector<int>({1}));
    EXPECT_EQ(editor->GetCurrentPoint(), PointAt(1));
    guitest::KeyDown(WXK_SHIFT);
    guitest::Click(Window(), ToWindow(Position(3)));
    guitest::KeyUp(WXK_SHIFT);
    EXPECT_EQ(selected(), std::vector<int>({1, 3}));
    guitest::KeyDown(WXK_CONTROL);
    guitest::Click(Window(), ToWindow(Position(1)));
    guitest::KeyUp(WXK_CONTROL);
    EXPECT_EQ(selected(), std::vector<int>({3}));
    EXPECT_EQ(editor->GetCurrentPoint(), nullptr);
    // A plain click on a selected point keeps the selection of several.
    guitest::KeyDown(WXK_SHIFT);
    guitest::Click(Window(), ToWindow(Position(4)));
    guitest::KeyUp(WXK_SHIFT);
    guitest::Click(Window(), ToWindow(Position(3)));
    EXPECT_EQ(selected(), std::vector<int>({3, 4}));

    // Rubber bands around the lower sub-path: plain replaces, Ctrl removes inside, Shift adds.
    const wxPoint a = ToWindow(0.12, -0.08), b = ToWindow(0.40, -0.34);
    // Drags from corner a to corner b by way of the middle. A key of 0 means no modifier;
    // otherwise the key goes down before the button and comes up after it, so the whole gesture
    // runs under it.
    const auto band = [&](int key) {
        guitest::MoveMouse(Window(), a);
        if (key != 0)
            guitest::KeyDown(key);
        guitest::MouseDown();
        guitest::MoveMouse(Window(), (a + b) / 2);
        guitest::MoveMouse(Window(), b);
        guitest::MouseUp();
        if (key != 0)
            guitest::KeyUp(key);
        guitest::PumpUntilIdle();
    };
    // Selects a point outside the band first, so that the plain band has something to replace:
    // point 0 must be gone from the result.
    guitest::Click(Window(), ToWindow(Position(0)));
    band(0);
    EXPECT_EQ(selected(), std::vector<int>({3, 4, 5}));
    // The whole lower sub-path: the transform box may be shown.
    EXPECT_TRUE(editor->GetStateFlags() & CBezierPathEditorView::kBoxAllowed);
    guitest::KeyDown(WXK_SHIFT);
    guitest::Click(Window(), ToWindow(Position(0)));
    guitest::KeyUp(WXK_SHIFT);
    EXPECT_EQ(selected(), std::vector<int>({0, 3, 4, 5}));
    // Point 0 belongs to the other sub-path, so the selection is no longer exactly one whole
    // sub-path and the box is withdrawn.
    EXPECT_FALSE(editor->GetStateFlags() & CBezierPathEditorView::kBoxAllowed);
    band(WXK_CONTROL);
    EXPECT_EQ(selected(), std::vector<int>({0}));
    band(WXK_SHIFT);
    EXPECT_EQ(selected(), std::vector<int>({0, 3, 4, 5}));
    // A click on nothing deselects all.
    guitest::Click(Window(), ToWindow(-0.08, 0.3));
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(editor->GetCurrentPoint(), nullptr);
}

TEST_F(LatheEditing, DraggingASegmentMovesItsWholeSubpath) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    const Snapshot before = Snapshot::Of(Path());
    // The middle of the straight segment from point 3 to point 4.
    const wxPoint press = ToWindow((Position(3) + Position(4)) * 0.5);
    Drag(press, press + wxPoint(40, 30));
    // A segment has no exact start position of its own, so the offset is the difference of two
    // mouse positions, both in whole thousandths.
    const KTIntPoint from = ToModel(press), to = ToModel(press + wxPoint(40, 30));
    // Points 0 to 2 belong to the other sub-path and must stay where they were; points 3 to 5 all
    // shift by the same offset.
    for (int i = 0; i < 6; ++i) {
        const CVector expected =
            before.points[size_t(i)].position +
            (i >= 3 ? CVector((to.x - from.x) / 1000.0, (to.y - from.y) / 1000.0, 0) : CVector());
        EXPECT_NEAR(Position(i).x, expected.x, 1e-9) << i;
        EXPECT_NEAR(Position(i).y, expected.y, 1e-9) << i;
    }
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Snapshot::Of(Path()) == before);
}

TEST_F(LatheEditing, HeldArrowKeysNudgeAsOneStepAndShiftTakesTenSteps) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    // The step is a setting shared beyond this test, so the last line puts 0.001 in its place
    // again.
    CPointPropertiesDialog::SetNudgeStep(0.01);
    guitest::Click(Window(), ToWindow(Position(2)));
    const CVector start = Position(2);
    const int steps = UndoManager::GetUndoStack()->GetStepCount();
    // A held key: the server's auto-repeat presses it again and again before the one release.
    guitest::KeyDown(WXK_RIGHT);
    guitest::PumpFor(std::chrono::milliseconds(1500));
    guitest::KeyUp(WXK_RIGHT);
    guitest::PumpUntilIdle();
    const double moved = Position(2).x - start.x;
    // More than one and a half steps means that at least two key presses arrived, so the
    // auto-repeat really ran.
    EXPECT_GT(moved, 0.015);
    // The total must be a multiple of 0.01. The small addition keeps a sum just below a multiple,
    // such as 0.0299999999, from leaving a remainder of nearly 0.01.
    EXPECT_NEAR(std::fmod(moved + 1e-9, 0.01), 0.0, 1e-6);
    EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount(), steps + 1);
    guitest::KeyDown(WXK_SHIFT);
    guitest::KeyDown(WXK_UP);
    guitest::KeyUp(WXK_UP);
    guitest::KeyUp(WXK_SHIFT);
    guitest::PumpUntilIdle();
    // Ten steps of 0.01 make 0.1.
    EXPECT_NEAR(Position(2).y, start.y + 0.1, 1e-9);
    EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount(), steps + 2);
    // One undo for the nudge up and one for the held key. However many repeats came, the two
    // together lead back to the exact start.
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Position(2), start);
    CPointPropertiesDialog::SetNudgeStep(0.001);
}

TEST_F(LatheEditing, DeleteRemovesTheSelectedPoints) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    guitest::Click(Window(), ToWindow(Position(4)));
    guitest::PressKey(WXK_DELETE);
    EXPECT_EQ(Path()->GetPointCount(), 5);
    // The deleted point was the current one, so the editor must not go on pointing at it.
    EXPECT_EQ(editor->GetCurrentPoint(), nullptr);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Path()->GetPointCount(), 6);
}

TEST_F(LatheEditing, DraggingPastTheEdgeScrollsOnEveryTimerStep) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    const wxPoint press = ToWindow(Position(2));
    guitest::MoveMouse(Window(), press);
    guitest::MouseDown();
    const wxSize client = Window()->GetClientSize();
    // Eight pixels exceed the five-pixel tolerance, so a real drag is under way before the mouse
    // leaves the window.
    guitest::MoveMouse(Window(), press + wxPoint(8, 0));
    // Goes 20 pixels past the right edge with the button still down, which starts the auto-scroll.
    guitest::MoveMouse(Window(), wxPoint(client.x + 20, press.y));
    ASSERT_TRUE(editor->GetStateFlags() & CBezierPathEditorView::kAutoScrollRunning);
    // The readings are taken with the timer already running, so the comparisons below cover only
    // what later steps add.
    const int ticks = editor->GetAutoScrollTicks();
    const int scroll = editor->GetViewScrollX();
    const double x = Position(2).x;
    // The mouse stays still from here on, so scrolling and point movement come from the timer.
    // Waiting on the step count avoids relying on a fixed time.
    guitest::WaitFor([&] { return editor->GetAutoScrollTicks() >= ticks + 2; }, "two auto-scroll steps");
    const int taken = editor->GetAutoScrollTicks() - ticks;
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    EXPECT_FALSE(editor->GetStateFlags() & CBezierPathEditorView::kAutoScrollRunning);
    // Each step scrolls by the distance beyond the edge and carries the point along.
    EXPECT_GT(editor->GetViewScrollX(), scroll);
    EXPECT_GT(Position(2).x, x);
    EXPECT_GE(taken, 2);
}

TEST_F(LatheEditing, ClicksAddPointsAndCloseTheLastSubpathOnItsStart) {
    // Opened without any points, so there is no path yet and the editor starts in add mode.
    ASSERT_NE(OpenEditor(), nullptr);
    EXPECT_EQ(editor->GetEditMode(), CBezierPathEditorView::kAddMode);
    const int steps = UndoManager::GetUndoStack()->GetStepCount();
    // The first click makes the lathe and its first point in one step.
    guitest::Click(Window(), ToWindow(0.1, 0.1));
    ASSERT_NE(Path(), nullptr);
    EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount(), steps + 1);
    ASSERT_EQ(Path()->GetPointCount(), 1);
    EXPECT_TRUE(PointAt(0)->StartsSubPath());
    guitest::Click(Window(), ToWindow(0.3, 0.1));
    guitest::Click(Window(), ToWindow(0.3, 0.3));
    // A click on the start of the last sub-path closes it and adds nothing.
    guitest::Click(Window(), ToWindow(0.1, 0.1));
    ASSERT_EQ(Path()->GetPointCount(), 3);
    EXPECT_TRUE(PointAt(2)->ClosesSubPath());
    // The next point starts a new sub-path.
    guitest::Click(Window(), ToWindow(0.5, -0.2));
    ASSERT_EQ(Path()->GetPointCount(), 4);
    EXPECT_TRUE(PointAt(3)->StartsSubPath());
    guitest::Click(Window(), ToWindow(0.7, -0.2));
    // A click on a segment inserts the point into it.
    const wxPoint middle = ToWindow(0.2, 0.1);
    guitest::MoveMouse(Window(), middle);
    guitest::Click(Window(), middle);
    // Four points, one more at (0.7, -0.2) and the inserted one make six.
    ASSERT_EQ(Path()->GetPointCount(), 6);
    // The new point stands between the ends (0.1, 0.1) and (0.3, 0.1) of the first segment, so it
    // takes index 1 and later points move up by one. The tolerance allows for the mouse's whole
    // pixels.
    EXPECT_NEAR(PointAt(1)->GetPosition().x, 0.2, 0.003);
    EXPECT_NEAR(PointAt(1)->GetPosition().y, 0.1, 0.003);
}

TEST_F(LatheEditing, OnlyOneWholeSubpathCountsAsASubpathSelection) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    // Sets the flags directly, without the mouse, and clears them first so that cases don't add
    // up.
    const auto select = [&](std::vector<int> indices) {
        Path()->DeselectAll();
        for (int i : indices)
            PointAt(i)->SetSelected(true);
        return editor->CheckWholeSubpathSelected();
    };
    EXPECT_TRUE(select({3, 4, 5}));
    EXPECT_TRUE(select({0, 1, 2}));
    EXPECT_FALSE(select({3, 4}));
    // Two complete sub-paths don't count, nor does part of one, nor one complete sub-path with a
    // stray point of the other as in the last case.
    EXPECT_FALSE(select({0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(select({1, 2}));
    EXPECT_FALSE(select({2, 3, 4, 5}));
}

TEST_F(LatheEditing, AHiddenViewIgnoresUpdatesAndNoObjectResetsTheEditor) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    // The opacity and the mode are moved away from the values expected at the end, so that the
    // reset can be seen.
    editor->SetBackgroundOpacity(0.25);
    editor->SetEditMode(CBezierPathEditorView::kZoomMode);
    Window()->Hide();
    guitest::PumpUntilIdle();
    // Read after pumping, so that paints still pending from hiding the window aren't mistaken for
    // an answer to the update.
    const int paints = editor->GetPaintCount();
    editor->OnUpdate(nullptr, nullptr);
    guitest::PumpUntilIdle();
    EXPECT_EQ(editor->GetPaintCount(), paints);
    Window()->Show();
    // With no object the editor falls back to its starting state: add mode, no path, and an
    // opacity of 0.5 in place of the 0.25 set above.
    editor->SetEditedObject(nullptr);
    EXPECT_EQ(editor->GetEditMode(), CBezierPathEditorView::kAddMode);
    EXPECT_EQ(editor->GetEditedPath(), nullptr);
    EXPECT_EQ(editor->GetBackgroundOpacity(), 0.5);
    EXPECT_EQ(editor->GetBackgroundOffset().x, 0.0);
    EXPECT_EQ(editor->GetBackgroundScale().y, 1.0);
    EXPECT_TRUE(editor->GetBackgroundFileName().IsEmpty());
}

} // namespace

namespace {

TEST_F(LatheEditing, AddedPointsWithHandlesKeepThemInsideTheSquare) {
    ASSERT_NE(OpenEditor({{0.0, 0.0, CBezierControlPoint::smooth, CVector(), CVector(), true}}), nullptr);
    editor->SetNewPointKind(0);
    // Placed 0.1 from the edge of the square, which leaves its outer handle little room.
    auto* point = lathetest::MakePoint({4.9, 0.0, CBezierControlPoint::smooth, CVector(), CVector()});
    ASSERT_TRUE(editor->AddControlPoint(point));
    ASSERT_EQ(Path()->GetPointCount(), 2);
    for (int i = 0; i < 2; ++i)
        for (const CVector& handle : {PointAt(i)->GetInHandle(), PointAt(i)->GetOutHandle()}) {
            // The square reaches 5.0 on each side of the origin; the small allowance is for
            // rounding.
            EXPECT_LE(std::fabs(handle.x), 5.0 + 1e-9) << i;
            EXPECT_LE(std::fabs(handle.y), 5.0 + 1e-9) << i;
        }
    // The handle ends on the edge itself, 0.1 from its point, so it is shortened to fit and not
    // dropped.
    EXPECT_NEAR(PointAt(1)->GetOutHandle().x, 5.0, 1e-9);
}

} // namespace
