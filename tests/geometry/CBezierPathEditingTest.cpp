/*
 * Tests the editing of a bezier path: appending, inserting, closing, deleting, reversing, moving,
 * selecting and hit testing. The undo test runs each edit inside Step and compares Snapshots of
 * the whole path before it, after it, after Undo and after Redo. The geometry tests turn segments
 * into Cubics and compare them with the curve as it was. The keys hold shapes of their own, so
 * several tests also check that an edit of the points has reached them.
 */
#include "geometry/CBezierPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "foundation/CMatrix.h"
#include "scene/CBezierKeyFrame.h"
#include "tests/geometry/PathTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArcLength.h"

using namespace pathtest;
using kalvotest::Cubic;
using scenetest::Held;

namespace {

class PathEditingTest : public scenetest::UndoTest {
public:
    // An open S-shaped path of three smooth points with a second shape key at time 10.
    void MakeAnimatedPath(CBezierPath& path) {
        KTUndoSuppressor suppress;
        path.AddControlPoint(NewPoint({0, 0, 0}, {1, 2, 0}, {-1, -2, 0}));
        path.AddControlPoint(NewPoint({4, 1, 0}, {5, -1, 0}, {3, 3, 0}));
        path.AddControlPoint(NewPoint({8, 0, 0}, {9, 1, 0}, {7, -1, 0}, 2));
        path.SetAnimateMode();
        path.SetTime(10);
        path.MovePointBy(path.GetPoints()->PointAt(2), 0, 3);
        path.ClearAnimateMode();
        path.SetTime(0);
        // A control point is selected when constructed. Without this, a case that selects one
        // point and deletes the selection would take the others along.
        path.DeselectAll();
    }
    CBezierControlPoint* Point(CBezierPath& path, int i) { return path.GetPoints()->PointAt(i); }
};

// The cubic of a segment as its four control points.
Cubic CubicOf(const CBezierPathSegment& s) {
    // The handles are absolute positions, not offsets from their points, so the four values serve
    // as control points directly.
    return {s.GetFirstPoint()->GetPosition(), s.GetFirstPoint()->GetOutHandle(),
            s.GetSecondPoint()->GetInHandle(), s.GetSecondPoint()->GetPosition()};
}

// InsertPoint with a new point that the test keeps a reference on (a click that closes instead adds
// nothing, and the point is then the caller's to release).
int Click(CBezierPath& path, const CVector& at, KTPosition after = nullptr) {
    CBezierControlPoint* point = NewCorner(at);
    point->AddRef();
    const int result = path.InsertPoint(point, after, 0);
    point->Release();
    return result;
}

// Finds the parameter of the curve point closest to p in two passes. The distance can have several
// minima, so 10001 samples first find the right neighbourhood. A ternary search then narrows one
// sample step to either side, clamped to 0..1. Each of its 80 rounds keeps two thirds of the
// interval, which ends far below double precision.
double NearestParameter(const Cubic& c, const CVector& p) {
    double best = 0, bestDistance = 1e300;
    for (int i = 0; i <= 10000; ++i) {
        const double t = i / 10000.0, d = (c.Point(t) - p).Length();
        if (d < bestDistance)
            best = t, bestDistance = d;
    }
    double lo = std::max(0.0, best - 1e-4), hi = std::min(1.0, best + 1e-4);
    for (int i = 0; i < 80; ++i) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if ((c.Point(a) - p).Length() < (c.Point(b) - p).Length())
            hi = b;
        else
            lo = a;
    }
    return 0.5 * (lo + hi);
}

} // namespace

TEST_F(PathEditingTest, EveryEditUndoesAndRedoesExactly) {
    struct Case {
        const char* what;
        std::function<void(PathEditingTest&, CBezierPath&)> edit;
    };
    const Case cases[] = {
        {"append",
         [](PathEditingTest&, CBezierPath& p) {
             p.AppendPoint(NewPoint({12, 2, 0}, {}, {}, 0));
         }},
        {"append onto the last point",
         [](PathEditingTest&, CBezierPath& p) {
             p.AppendPoint(NewPoint({8, 0, 0}, {8, 0, 0}, {8, 0, 0}));
         }},
        {"insert on a segment",
         [](PathEditingTest& t, CBezierPath& p) {
             // Segments are numbered from 1, and an insert names the point its segment starts
             // from, so segment 1 goes with the head position. The new point lies on the curve at
             // parameter 0.4.
             const CVector at = p.GetSegment(1).GetPoint(0.4);
             p.InsertPoint(NewPoint(at, at, at), p.GetPoints()->GetHeadPosition(), 0);
             EXPECT_EQ(p.GetPointCount(), 4);
             (void)t;
         }},
        {"insert after the last point",
         [](PathEditingTest&, CBezierPath& p) {
             p.InsertPoint(NewPoint({10, 5, 0}, {}, {}), p.GetPoints()->GetTailPosition(), 0);
         }},
        {"close by clicking the first point",
         [](PathEditingTest&, CBezierPath& p) {
             EXPECT_EQ(Click(p, {0.001, 0, 0}), 0);
             EXPECT_TRUE(p.IsClosed());
         }},
        {"delete the selection",
         [](PathEditingTest& t, CBezierPath& p) {
             t.Point(p, 1)->SetSelected(true);
             p.DeleteSelectedPoints();
             EXPECT_EQ(p.GetPointCount(), 2);
         }},
        {"delete everything",
         [](PathEditingTest&, CBezierPath& p) {
             // Deleting all points also opens the path and drops the second shape key, so one Undo
             // has to bring back the points, the closed state and that key.
             p.SetClosed(true);
             p.SelectAll();
             p.DeleteSelectedPoints();
             EXPECT_FALSE(p.IsClosed());
             EXPECT_EQ(p.GetKeys()->GetKeyCount(), 1);
         }},
        {"reverse", [](PathEditingTest&, CBezierPath& p) { p.Reverse(); }},
        {"reverse twice and move",
         [](PathEditingTest& t, CBezierPath& p) {
             // After the first reversal point 0 is the old last point, so the move lands there and
             // the second reversal carries it back to the end. Undo has to unwind the three in
             // reverse order.
             p.Reverse();
             p.MovePointBy(t.Point(p, 0), 1, 1);
             p.Reverse();
         }},
        {"move", [](PathEditingTest& t, CBezierPath& p) { p.MovePointBy(t.Point(p, 1), 0.5, -2); }},
        {"drag out handle",
         [](PathEditingTest& t, CBezierPath& p) {
             p.DragPointOutHandle(t.Point(p, 1), {6, 6, 0});
         }},
        {"drag in handle",
         [](PathEditingTest& t, CBezierPath& p) {
             p.DragPointInHandle(t.Point(p, 2), {7, 7, 0});
         }},
        {"drag a handle onto its point",
         [](PathEditingTest& t, CBezierPath& p) {
             p.DragPointOutHandle(t.Point(p, 1), t.Point(p, 1)->GetPosition());
         }},
        {"transform the selection",
         [](PathEditingTest& t, CBezierPath& p) {
             CMatrix m;
             m.SetRotation(CVector(0, 0, 1), 40);
             t.Point(p, 0)->SetSelected(true);
             p.TransformSelection(m, true);
         }},
        {"scale", [](PathEditingTest&, CBezierPath& p) { p.ScaleXY(0, 2); }},
        {"move in animate mode at a new time",
         [](PathEditingTest& t, CBezierPath& p) {
             p.SetAnimateMode();
             p.MovePointBy(t.Point(p, 0), 1, 0);
             p.ClearAnimateMode();
             EXPECT_EQ(p.GetKeys()->GetKeyCount(), 3);
         }},
    };
    for (const Case& c : cases) {
        Held<CBezierPath> path;
        MakeAnimatedPath(*path);
        path->SetTime(5); // between the keys: an edit in animate mode makes a third key
        SCOPED_TRACE(c.what);
        const PathState before = Snapshot(*path);
        Step([&] { c.edit(*this, *path); });
        const PathState after = Snapshot(*path);
        // An edit that changed nothing would pass the undo and redo comparisons without testing
        // them.
        EXPECT_FALSE(after == before);
        ASSERT_TRUE(UndoManager::Undo());
        EXPECT_TRUE(Snapshot(*path) == before);
        ASSERT_TRUE(UndoManager::Redo());
        EXPECT_TRUE(Snapshot(*path) == after);
        // Both stacks are emptied while the path is still held, so the next case starts with no
        // step that refers to this one.
        m_undo.RemoveAll();
        m_redo.RemoveAll();
    }
}

TEST_F(PathEditingTest, AppendGivesStraightThirdHandles) {
    Held<CBezierPath> path;
    CBezierControlPoint* first = NewPoint({0, 0, 0}, {}, {});
    Step([&] { path->AppendPoint(first); });
    EXPECT_EQ(first->GetOutLength(), 0);
    EXPECT_TRUE(first->IsSelected());
    CBezierControlPoint* second = NewPoint({3, 4, 0}, {}, {});
    // The handles go to the thirds of the chord from (0, 0, 0) to (3, 4, 0), at (1, 4/3, 0) and
    // (2, 8/3, 0). This reshapes the first point too, which had no chord and length 0 while it was
    // alone.
    Step([&] { path->AppendPoint(second); });
    EXPECT_FALSE(first->IsSelected());
    EXPECT_TRUE(second->IsSelected());
    EXPECT_NEAR((first->GetOutHandle() - CVector(1, 4.0 / 3, 0)).Length(), 0, 1e-12);
    EXPECT_NEAR((second->GetInHandle() - CVector(2, 8.0 / 3, 0)).Length(), 0, 1e-12);
    const CBezierPathSegment s = path->GetSegment(1);
    EXPECT_TRUE(s.IsStraight());
    EXPECT_NEAR((s.GetPoint(0.5) - CVector(1.5, 2, 0)).Length(), 0, 1e-12);
    // The first key follows the reshaped first point.
    EXPECT_EQ(path->GetKeys()->GetBezierKey(0)->GetShape()->PointAt(0)->GetOutLength(),
              first->GetOutLength());
}

TEST_F(PathEditingTest, InsertedPointsSplitTheCurve) {
    for (double t : {0.5, 0.13, 0.62, 0.91}) {
        Held<CBezierPath> path;
        path->AddControlPoint(NewPoint({0, 0, 0}, {1, 3, 0}, {}, 2));
        path->AddControlPoint(NewPoint({6, 0, 0}, {}, {4, -2, 0}, 2));
        // Copied before the insert, which shortens the handles of both neighbours and would leave
        // nothing to compare with.
        const Cubic original = CubicOf(path->GetSegment(1));
        const CVector at = original.Point(t);
        CBezierControlPoint* n = NewPoint(at, at, at);
        Step([&] { EXPECT_EQ(path->InsertPoint(n, path->GetPoints()->GetHeadPosition(), 0), 1); });
        ASSERT_EQ(path->GetPointCount(), 3);
        ASSERT_EQ(Point(*path, 1), n);
        // The new point settles on a sample near the click, not exactly at t, so its real
        // parameter s is measured. The halves must then retrace the old curve: u on the first is s
        // * u, u on the second is s + (1 - s) * u. With s = 0.5 and u = 0.5 these are 0.25 and
        // 0.75.
        const double s = NearestParameter(original, n->GetPosition());
        EXPECT_NEAR(s, t, 2e-3) << t; // the first sample within the click tolerance
        const Cubic first = CubicOf(path->GetSegment(1)), second = CubicOf(path->GetSegment(2));
        for (int i = 0; i <= 50; ++i) {
            const double u = i / 50.0;
            EXPECT_NEAR((first.Point(u) - original.Point(s * u)).Length(), 0, 1e-9) << t << " " << u;
            EXPECT_NEAR((second.Point(u) - original.Point(s + (1 - s) * u)).Length(), 0, 1e-9)
                << t << " " << u;
        }
        // Every key holds the new point.
        EXPECT_EQ(path->GetKeys()->GetBezierKey(0)->GetShape()->GetCount(), 3);
        // The split shortens the handle of the point before it, and the key's copy of that point
        // must show the same length.
        EXPECT_EQ(path->GetKeys()->GetBezierKey(0)->GetShape()->PointAt(0)->GetOutLength(),
                  Point(*path, 0)->GetOutLength());
    }
    // A symmetric segment split in the middle: equal handles, the neighbours' halved.
    Held<CBezierPath> path;
    // The control points are (0, 0), (1, 2), (3, 2) and (4, 0). The middle is x = (0 + 3 + 9 + 4)
    // / 8 = 2 and y = (0 + 6 + 6 + 0) / 8 = 1.5. The outer handles have length sqrt(5), and a
    // split at one half halves them.
    path->AddControlPoint(NewPoint({0, 0, 0}, {1, 2, 0}, {}, 2));
    path->AddControlPoint(NewPoint({4, 0, 0}, {}, {3, 2, 0}, 2));
    const CVector mid = path->GetSegment(1).GetPoint(0.5);
    CBezierControlPoint* n = NewPoint(mid, mid, mid);
    // A small zoom narrows the click tolerance below the sample spacing, so the split is at 0.5.
    path->InsertPoint(n, path->GetPoints()->GetHeadPosition(), 0.04);
    EXPECT_NEAR((n->GetPosition() - CVector(2, 1.5, 0)).Length(), 0, 1e-12);
    EXPECT_NEAR(n->GetOutLength(), n->GetInLength(), 1e-12);
    EXPECT_NEAR(Point(*path, 0)->GetOutLength(), std::sqrt(5.0) / 2, 1e-12);
    EXPECT_NEAR(Point(*path, 2)->GetInLength(), std::sqrt(5.0) / 2, 1e-12);
}

TEST_F(PathEditingTest, ClicksOnStartsClose) {
    Held<CBezierPath> path;
    for (CVector p : {CVector(0, 0, 0), CVector(1, 0, 0), CVector(5, 5, 0), CVector(6, 5, 0)})
        path->AddControlPoint(NewCorner(p));
    {
        KTUndoSuppressor suppress;
        Point(*path, 2)->SetStartsSubPath(true);
    }
    // On the start of the last sub-path: the last point closes it.
    EXPECT_EQ(Click(*path, {5.003, 5.003, 0}), 0);
    EXPECT_TRUE(Point(*path, 3)->ClosesSubPath());
    EXPECT_EQ(path->GetPointCount(), 4);
    // Only the last start is compared: the first point closes the whole path.
    EXPECT_FALSE(path->IsClosed());
    // This click is off by 0.004 on both axes, about 0.0057 in a straight line, and still closes,
    // while 0.005 on one axis below does not. That fits a limit taken per axis.
    EXPECT_EQ(Click(*path, {0.004, -0.004, 0}), 0);
    EXPECT_TRUE(path->IsClosed());
    EXPECT_EQ(Click(*path, {0.005, 0, 0}), 1); // too far, and no point to insert after: nothing added
    EXPECT_EQ(path->GetPointCount(), 4);
}

TEST_F(PathEditingTest, DeletingAStartMovesIt) {
    Held<CBezierPath> path;
    for (int i = 0; i < 5; ++i)
        path->AddControlPoint(NewCorner({double(i), 0, 0}));
    {
        KTUndoSuppressor suppress;
        Point(*path, 1)->SetStartsSubPath(true);
        Point(*path, 3)->SetClosesSubPath(true);
    }
    path->DeselectAll();
    // The sub-path starts at x = 1 and closes at x = 3. Without its start the points are 0, 2, 3
    // and 4: the start passes to x = 2, now index 1, and x = 3, now index 2, no longer closes.
    Point(*path, 1)->SetSelected(true);
    Step([&] { path->DeleteSelectedPoints(); });
    ASSERT_EQ(path->GetPointCount(), 4);
    EXPECT_TRUE(Point(*path, 1)->StartsSubPath()); // the old third point
    EXPECT_FALSE(Point(*path, 2)->ClosesSubPath());
    EXPECT_EQ(path->GetKeys()->GetBezierKey(0)->GetShape()->GetCount(), 4);
    EXPECT_EQ(path->GetKeys()->GetBezierKey(0)->GetShape()->PointAt(1)->GetPosition(), CVector(2, 0, 0));
}

TEST_F(PathEditingTest, ReverseKeepsTheCurve) {
    Held<CBezierPath> path;
    MakeAnimatedPath(*path);
    std::vector<CVector> forward;
    for (int n = 1; n <= path->GetSegmentCount(); ++n)
        for (int i = 0; i <= 10; ++i)
            forward.push_back(path->GetSegment(n).GetPoint(i / 10.0));
    const PathState before = Snapshot(*path);
    Step([&] { path->Reverse(); });
    std::vector<CVector> backward;
    // Walking the segments and their parameters backwards visits the reversed path in the old
    // order, so equal indices must hold the same place.
    for (int n = path->GetSegmentCount(); n >= 1; --n)
        for (int i = 10; i >= 0; --i)
            backward.push_back(path->GetSegment(n).GetPoint(i / 10.0));
    ASSERT_EQ(forward.size(), backward.size());
    for (size_t i = 0; i < forward.size(); ++i)
        EXPECT_NEAR((forward[i] - backward[i]).Length(), 0, 1e-12);
    // The second key is reversed as well: its first point is the old last one, which
    // MakeAnimatedPath raised by 3 at time 10.
    EXPECT_EQ(path->GetKeys()->GetBezierKey(1)->GetShape()->PointAt(0)->GetPosition(), CVector(8, 3, 0));
    path->Reverse();
    EXPECT_TRUE(Snapshot(*path) == before);
}

TEST_F(PathEditingTest, MovesFlattenToThePlane) {
    Held<CBezierPath> path;
    CBezierControlPoint* p = NewCorner({1, 1, 2});
    path->AddControlPoint(p);
    EXPECT_TRUE(path->MovePointBy(p, 1, 0));
    EXPECT_EQ(p->GetPosition(), CVector(2, 1, 0));
    // The cast picks the overload that takes a position, as a bare nullptr would also match the
    // one that takes a point. A null position is refused with false.
    EXPECT_FALSE(path->MovePointBy(static_cast<KTPosition>(nullptr), 1, 0));
    EXPECT_TRUE(path->MovePointBy(path->GetPoints()->GetHeadPosition(), 1, 0));
    EXPECT_EQ(p->GetPosition(), CVector(3, 1, 0));
}

TEST_F(PathEditingTest, SelectionQueries) {
    Held<CBezierPath> path;
    for (int i = 0; i < 4; ++i)
        path->AddControlPoint(NewCorner({double(i), 0, 0}));
    path->DeselectAll();
    EXPECT_EQ(path->GetFirstSelectedPosition(), nullptr);
    // The index counts from 1 so that 0 can mean no selection; below, the second point therefore
    // reports 2.
    EXPECT_EQ(path->GetFirstSelectedIndex(), 0);
    Point(*path, 1)->SetSelected(true);
    Point(*path, 3)->SetSelected(true);
    EXPECT_EQ(path->CountSelected(), 2);
    EXPECT_EQ(path->GetFirstSelectedIndex(), 2);
    KTPosition pos = path->GetFirstSelectedPosition();
    EXPECT_EQ(path->GetPoints()->GetPoint(pos), Point(*path, 1));
    pos = path->GetNextSelectedPosition(pos);
    EXPECT_EQ(path->GetPoints()->GetPoint(pos), Point(*path, 3));
    EXPECT_EQ(path->GetNextSelectedPosition(pos), nullptr);
    EXPECT_EQ(path->GetPoints()->GetPoint(path->GetLastSelectedPosition()), Point(*path, 3));
    path->SelectAll();
    EXPECT_EQ(path->CountSelected(), 4);
}

TEST_F(PathEditingTest, HitTesting) {
    Held<CBezierPath> path;
    path->AddControlPoint(NewCorner({0, 0, 0}));
    path->AddControlPoint(NewCorner({10, 0, 0}));
    path->AddControlPoint(NewCorner({10, 10, 0}));
    // The result is the position of the point that starts the segment, so a hit between the second
    // and third points gives index 1.
    EXPECT_EQ(path->FindSegmentAt(10, 5, 0), path->GetPoints()->FindIndex(1));
    EXPECT_EQ(path->FindSegmentAt(5, 0.001, 0), path->GetPoints()->GetHeadPosition());
    EXPECT_EQ(path->FindSegmentAt(5, 5, 0), nullptr);
    {
        KTUndoSuppressor suppress;
        path->SetClosed(true);
    }
    // The click tolerance depends on the path length, so the length is brought up to date after
    // closing. The click at (5, 5), a miss on the open path, now falls on the closing segment,
    // which belongs to the last point.
    path->UpdateLength();
    const double hit = path->FindParameterNear(5, 5, path->GetSegment(3).GetCoefficients(), 0);
    EXPECT_NEAR(hit, 0.5, 0.002);
    EXPECT_EQ(path->FindSegmentAt(5, 5, 0), path->GetPoints()->GetTailPosition());
    // The first sample within the tolerance wins, not the nearest one.
    const double tolerance = std::sqrt(std::max(std::pow(path->GetLength() / 1000, 2), 1e-6));
    // The tolerance is a thousandth of the length but at least 0.001. The click is nearest to x =
    // 0.01 on the segment, yet the start, at parameter 0, is already within the tolerance, and the
    // search stops there.
    const double first =
        path->FindParameterNear(0.01, 0.5 * tolerance, path->GetSegment(1).GetCoefficients(), 0);
    EXPECT_EQ(first, 0.0);
    CBezierPath lonely;
    EXPECT_EQ(lonely.FindSegmentAt(0, 0, 0), nullptr);
}
