/*
 * Exercises a whole bezier path: segment numbering, evaluation by fraction of the length,
 * flattening to vertices, keyed shapes, undo and copying. A path has live points and a list of
 * keys, each key with its own copy of the shape; edits reach the keys, and SetTime writes the
 * interpolated shape back to the live points. The undo tests wrap edits in Step and take them back
 * with Undo, while KTUndoSuppressor surrounds set-up that should leave no record.
 */
#include "geometry/CBezierPath.h"

#include <gtest/gtest.h>

#include <climits>

#include <cmath>

#include "foundation/KTArchive.h"
#include "geometry/KTPathVertex.h"
#include "scene/CBezierKeyFrame.h"
#include "tests/geometry/PathTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace pathtest;
using scenetest::Held;

namespace {

class BezierPathTest : public scenetest::UndoTest {};

// Four smooth points on a circle of radius r (the usual 0.5523 handles), closed.
void MakeCircle(CBezierPath& path, double r) {
    // Each out handle points along the tangent toward the next point, and the in handle mirrors
    // it. For r = 2 the handle length is about 1.1046, so the first point (2, 0, 0) has handles
    // ending at (2, -1.1046, 0) and (2, 1.1046, 0).
    const double k = 0.5522847498 * r;
    const CVector p[4] = {{r, 0, 0}, {0, -r, 0}, {-r, 0, 0}, {0, r, 0}};
    const CVector t[4] = {{0, -k, 0}, {-k, 0, 0}, {0, k, 0}, {k, 0, 0}};
    for (int i = 0; i < 4; ++i)
        path.AddControlPoint(NewPoint(p[i], p[i] + t[i], p[i] - t[i]));
    KTUndoSuppressor suppress;
    path.SetClosed(true);
}

} // namespace

namespace {
// Makes KTPath's length setter public, so that a test can give a plain path a length although it
// has no geometry to measure.
struct LengthProbe : KTPath {
    using KTPath::SetCachedLength;
};
} // namespace

TEST(KTPath, NeutralDefaultsAndRecord) {
    LengthProbe path;
    EXPECT_EQ(path.GetLength(), 0.0);
    EXPECT_EQ(path.GetTag(), -1);
    EXPECT_FALSE(path.IsValidOutline(false));
    EXPECT_FALSE(path.IsValidOutline(true));
    EXPECT_EQ(path.CreateBezierPath(), nullptr);
    EXPECT_EQ(path.GetPointAtFraction(0.5), CVector());
    EXPECT_EQ(path.GetUniformTangentAtFraction(0.5), CVector());
    KTPathVertexArray vertices;
    EXPECT_EQ(path.AppendVertices(vertices, 3), 0);
    EXPECT_EQ(vertices.GetSize(), 0);

    path.SetTag(77);
    // One third has no exact binary form, so equality after loading shows that the double comes
    // back bit for bit.
    path.SetCachedLength(1.0 / 3.0);
    Bytes bytes = Store([&](KTArchive& ar) { path.Serialize(ar); });
    KTPath back;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetTag(), 77);
    EXPECT_EQ(back.GetLength(), 1.0 / 3.0);
    back.Reset();
    EXPECT_EQ(back.GetTag(), -1);
    // The record opens with its version word, and a version of 2 must make the load fail.
    PutWord(bytes, 0, 2);
    EXPECT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badSchema);
}

TEST_F(BezierPathTest, PathListDestructionRecordsNothing) {
    UndoManager::BeginStep("list");
    const int records = m_undo.GetRecordCount(); // the step's marker
    {
        KTPathList list;
        {
            // This suppressor ends before the list does, so the undo-enabled paths are destroyed
            // while a step is open and recording is no longer suppressed.
            KTUndoSuppressor suppress;
            for (int i = 0; i < 3; ++i) {
                CBezierPath* path = new CBezierPath;
                path->EnableUndo();
                path->AddControlPoint(NewCorner({double(i), 0, 0}));
                list.AddTail(path);
            }
        }
        EXPECT_EQ(m_undo.GetRecordCount(), records);
    }
    EXPECT_EQ(m_undo.GetRecordCount(), records);
    UndoManager::EndStep();
}

TEST(CBezierPath, NewPathAndSegmentNumbering) {
    CBezierPath path;
    EXPECT_EQ(path.GetPointCount(), 0);
    // An open path has one segment fewer than points, so an empty path gives -1 and a single point
    // gives 0. A loop from 1 to the count then does nothing in either case.
    EXPECT_EQ(path.GetSegmentCount(), -1);
    // A new path already has a key at time 0 with an empty shape, and this single key does not
    // count as animation.
    EXPECT_EQ(path.GetKeys()->GetKeyCount(), 1);
    EXPECT_EQ(path.GetKeys()->GetKey(0)->GetStartTime(), 0.0);
    EXPECT_EQ(path.GetKeys()->GetBezierKey(0)->GetShape()->GetCount(), 0);
    EXPECT_FALSE(path.HasAnimation());
    EXPECT_FALSE(path.IsAnimateMode());
    EXPECT_EQ(path.GetPointAtFraction(0.5), CVector());

    CBezierControlPoint* a = NewCorner({0, 0, 0});
    CBezierControlPoint* b = NewCorner({1, 0, 0});
    CBezierControlPoint* c = NewCorner({1, 1, 0});
    path.AddControlPoint(a);
    EXPECT_EQ(path.GetSegmentCount(), 0);
    path.AddControlPoint(b);
    EXPECT_EQ(path.GetSegmentCount(), 1);
    EXPECT_FALSE(path.IsValidOutline(true));
    {
        KTUndoSuppressor suppress;
        path.SetClosed(true);
    }
    EXPECT_EQ(path.GetSegmentCount(), 2);
    // Segment numbers start at 1, and closing the path adds a last segment from the final point
    // back to the first.
    EXPECT_EQ(path.GetSegment(2).GetFirstPoint(), b);
    EXPECT_EQ(path.GetSegment(2).GetSecondPoint(), a);
    EXPECT_FALSE(path.IsValidOutline(true)); // two handle-less points enclose nothing
    {
        KTUndoSuppressor suppress;
        a->SetTangentMode(0);
        // From here the closing is expressed by the points: a starts a sub-path and b closes it,
        // while the path's own closed flag is off.
        path.SetClosed(false);
        a->SetStartsSubPath(true);
        b->SetClosesSubPath(true);
    }
    EXPECT_TRUE(path.IsValidOutline(false));
    path.AddControlPoint(c);
    // A -> B, B -> A (closing), B -> C.
    ASSERT_EQ(path.GetSegmentCount(), 3);
    const CBezierPathSegment s1 = path.GetSegment(1), s2 = path.GetSegment(2), s3 = path.GetSegment(3);
    EXPECT_EQ(s1.GetFirstPoint(), a);
    EXPECT_EQ(s1.GetSecondPoint(), b);
    EXPECT_EQ(s2.GetFirstPoint(), b);
    EXPECT_EQ(s2.GetSecondPoint(), a);
    EXPECT_TRUE(s2.IsClosing());
    EXPECT_FALSE(s2.IsGap());
    // The segment after a closing one leaves from b, the point that carries the closing mark, and
    // not from a, where the closing segment ended. Three points thus give two links plus one
    // closing segment.
    EXPECT_EQ(s3.GetFirstPoint(), b);
    EXPECT_EQ(s3.GetSecondPoint(), c);
    // Numbers just outside 1 to 3 yield a segment without end points instead of failing.
    EXPECT_EQ(path.GetSegment(0).GetFirstPoint(), nullptr);
    EXPECT_EQ(path.GetSegment(4).GetFirstPoint(), nullptr);
    EXPECT_TRUE(path.HasClosingPoint());
    // Every key holds copies of the points.
    EXPECT_EQ(path.GetKeys()->GetBezierKey(0)->GetShape()->GetCount(), 3);
    EXPECT_NE(path.GetKeys()->GetBezierKey(0)->GetShape()->PointAt(0), a);
}

TEST(CBezierPath, EvaluationAtFractions) {
    CBezierPath path;
    path.AddControlPoint(NewCorner({0, 0, 0}));
    path.AddControlPoint(NewCorner({3, 0, 0}));
    path.AddControlPoint(NewCorner({3, 1, 0}));
    // Before the length is brought up to date the fractions still answer on the path.
    EXPECT_NEAR((path.GetUniformPointAtFraction(0.5) - CVector(2, 0, 0)).Length(), 0, 1e-9);
    // The legs are 3 and 1 long, 4 together. Fraction 0.875 is a distance of 3.5, which lies 0.5
    // up the second leg at (3, 0.5, 0). Fraction 0.25 falls on the first leg, and 0.9, at distance
    // 3.6, on the second.
    path.UpdateLength();
    EXPECT_NEAR(path.GetLength(), 4, 1e-12);
    EXPECT_EQ(path.GetPointAtFraction(0), CVector(0, 0, 0));
    EXPECT_NEAR((path.GetPointAtFraction(1) - CVector(3, 1, 0)).Length(), 0, 1e-12);
    // A fraction past the end gives the zero vector and is not clamped to the last point.
    EXPECT_EQ(path.GetPointAtFraction(1.5), CVector());
    EXPECT_NEAR((path.GetUniformPointAtFraction(0.875) - CVector(3, 0.5, 0)).Length(), 0, 1e-9);
    EXPECT_NEAR((path.GetUniformTangentAtFraction(0.25) - CVector(1, 0, 0)).Length(), 0, 1e-12);
    EXPECT_NEAR((path.GetUniformTangentAtFraction(0.9) - CVector(0, 1, 0)).Length(), 0, 1e-12);
    EXPECT_NEAR((path.GetSwappedTangentAtFraction(0.9) - CVector(1, 0, 0)).Length(), 0, 1e-12);

    CVector lo, hi;
    path.GetBounds(lo, hi);
    EXPECT_EQ(lo, CVector(0, 0, 0));
    EXPECT_EQ(hi, CVector(3, 1, 0));
    CBezierPath empty;
    empty.GetBounds(lo, hi);
    // With no points to take in, the lower corner comes out at a huge value, so the empty box
    // cannot be mistaken for one at the origin.
    EXPECT_EQ(lo, CVector(2e10, 2e10, 2e10));
}

TEST(CBezierPath, AppendVerticesFlattensCurvesOnly) {
    CBezierPath square;
    for (CVector p : {CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(0, 1, 0)})
        square.AddControlPoint(NewCorner(p));
    {
        KTUndoSuppressor suppress;
        square.SetClosed(true);
    }
    KTPathVertexArray vertices;
    EXPECT_EQ(square.AppendVertices(vertices, 0), 1);
    // Straight segments need no vertices between their ends, and the closing segment does not
    // repeat the first vertex, so four corners give four vertices.
    ASSERT_EQ(vertices.GetSize(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(vertices.GetAt(i).IsSmooth());

    CBezierPath circle;
    MakeCircle(circle, 2);
    int previous = 0;
    for (int detail : {0, 5, 9}) {
        KTPathVertexArray v;
        circle.AppendVertices(v, detail);
        // The count must grow strictly with the detail, and even detail 0 must put vertices
        // between the four control points.
        EXPECT_GT(v.GetSize(), std::max(previous, 4)) << "detail " << detail;
        for (int i = 0; i < v.GetSize(); ++i) {
            EXPECT_TRUE(v.GetAt(i).IsSmooth());
            // The four-cubic circle strays from radius 2 by less than 0.001, so the tolerance
            // covers that error for vertices that lie on the curve.
            EXPECT_NEAR(v.GetAt(i).GetPosition().Length(), 2, 0.01);
        }
        EXPECT_EQ(v.GetAt(0).GetPosition(), CVector(2, 0, 0));
        previous = v.GetSize();
    }
    // Detail 10 steps at every sample; higher levels are no coarser (the angle does not wrap), and
    // negative levels are coarser than 0.
    const auto count = [&](int detail) {
        KTPathVertexArray v;
        circle.AppendVertices(v, detail);
        return v.GetSize();
    };
    const int finest = count(10);
    EXPECT_GE(finest, previous);
    for (int detail : {11, 20, 1000, INT_MAX})
        EXPECT_EQ(count(detail), finest) << detail;
    EXPECT_LT(count(-5), count(0));
    // Even the lowest int must not overflow the step computation or leave fewer vertices than the
    // circle has control points.
    EXPECT_GE(count(INT_MIN), 4);
}

TEST_F(BezierPathTest, EditsOutsideAnimateModeMoveEveryKey) {
    Held<CBezierPath> path;
    path->AddControlPoint(NewCorner({0, 0, 0}));
    path->AddControlPoint(NewCorner({1, 0, 0}));
    // A second key at time 10 with the second point elsewhere.
    {
        KTUndoSuppressor suppress;
        path->SetAnimateMode();
        path->SetTime(10);
    }
    // The live point objects stay in place through edits and SetTime, so b can be held and read
    // again later.
    CBezierControlPoint* b = path->GetPoints()->PointAt(1);
    // There is no key at time 10 yet, so the edit in animate mode creates one and changes only
    // that shape; the key at time 0 keeps (1, 0, 0).
    Step([&] { path->MovePointBy(b, 0, 5); });
    ASSERT_EQ(path->GetKeys()->GetKeyCount(), 2);
    EXPECT_EQ(path->GetKeys()->GetKey(1)->GetStartTime(), 10.0);
    EXPECT_EQ(path->GetKeys()->GetBezierKey(1)->GetShape()->PointAt(1)->GetPosition(), CVector(1, 5, 0));
    EXPECT_EQ(path->GetKeys()->GetBezierKey(0)->GetShape()->PointAt(1)->GetPosition(), CVector(1, 0, 0));
    // Time 5 is halfway between the keys, so y becomes (0 + 5) / 2 = 2.5.
    path->SetTime(5);
    EXPECT_EQ(b->GetPosition(), CVector(1, 2.5, 0));
    EXPECT_TRUE(path->HasAnimation());

    // Without animate mode an edit moves the point in every key by the same delta.
    {
        KTUndoSuppressor suppress;
        path->ClearAnimateMode();
    }
    // The delta (1, 0) is added in both keys, so (1, 0) becomes (2, 0) and (1, 5) becomes (2, 5).
    // The motion between the keys is kept.
    Step([&] { path->MovePointBy(b, 1, 0); });
    EXPECT_EQ(path->GetKeys()->GetBezierKey(0)->GetShape()->PointAt(1)->GetPosition(), CVector(2, 0, 0));
    EXPECT_EQ(path->GetKeys()->GetBezierKey(1)->GetShape()->PointAt(1)->GetPosition(), CVector(2, 5, 0));
    path->SetTime(5);
    EXPECT_EQ(b->GetPosition(), CVector(2, 2.5, 0));

    // Stripping the animation keeps the first key.
    Step([&] { path->ClearAnimation(false); });
    EXPECT_EQ(path->GetKeys()->GetKeyCount(), 1);
    // The live points fall back to the remaining key, so b drops from y = 2.5 to 0 without another
    // SetTime.
    EXPECT_EQ(b->GetPosition(), CVector(2, 0, 0));
}

TEST_F(BezierPathTest, ClosedFlagUndo) {
    Held<CBezierPath> path;
    Step([&] { path->SetClosed(true); });
    EXPECT_TRUE(path->IsClosed());
    UndoManager::Undo();
    EXPECT_FALSE(path->IsClosed());
    UndoManager::Redo();
    EXPECT_TRUE(path->IsClosed());
    // Closing a closed path changes nothing, and neither does undoing it.
    Step([&] { path->SetClosed(true); });
    // This Undo must take back only the second, empty step. If that step were dropped from the
    // history, Undo would reach the first closing and open the path again.
    UndoManager::Undo();
    EXPECT_TRUE(path->IsClosed());
}

TEST_F(BezierPathTest, TransformsReachEveryKey) {
    Held<CBezierPath> path;
    MakeCircle(*path, 1);
    {
        KTUndoSuppressor suppress;
        path->SetAnimateMode();
        path->SetTime(10);
        path->MovePointBy(path->GetPoints()->PointAt(1), 0, 0); // an edit at 10 makes a key there
        path->ClearAnimateMode();
    }
    ASSERT_EQ(path->GetKeys()->GetKeyCount(), 2);
    const PathState before = Snapshot(*path);
    Step([&] { path->Translate({1, 2, 0}); });
    // Point 0 is at (1, 0, 0) in both keys, because the edit at time 10 touched only point 1 and
    // moved it by zero. Adding (1, 2, 0) gives (2, 2, 0) in each.
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(path->GetKeys()->GetBezierKey(k)->GetShape()->PointAt(0)->GetPosition(), CVector(2, 2, 0));
    Step([&] { path->ScaleUniform(2); });
    // The radius is now 2, so the circumference is about 12.566. The test makes no UpdateLength
    // call, so scaling has to leave the cached length up to date.
    EXPECT_NEAR(path->GetLength(), 2 * M_PI * 2, 0.01);
    Step([&] { path->TransformPoints(nullptr); });
    // Three steps were made, counting the one with a null transform, so it takes three undos to
    // get back to the snapshot.
    for (int i = 0; i < 3; ++i)
        UndoManager::Undo();
    EXPECT_EQ(Snapshot(*path), before);
}

TEST(CBezierPath, CopiesAreDeep) {
    CBezierPath path;
    MakeCircle(path, 1);
    path.SetTag(5);
    CBezierPath copy(path);
    EXPECT_EQ(Snapshot(copy), Snapshot(path));
    EXPECT_EQ(copy.GetTag(), 5);
    // Equal snapshots with different addresses show that copying made new points; shared ones
    // would let an edit of one path change the other.
    EXPECT_NE(copy.GetPoints()->PointAt(0), path.GetPoints()->PointAt(0));
    CBezierPath* clone = static_cast<CBezierPath*>(path.Clone());
    EXPECT_TRUE(clone->IsUndoEnabled());
    EXPECT_EQ(Snapshot(*clone), Snapshot(path));
    clone->AddRef();
    clone->Release();
    CBezierPath assigned;
    // The target starts with a point of its own, so equal snapshots afterwards show that
    // assignment replaces the old contents and does not add to them.
    assigned.AddControlPoint(NewCorner({9, 9, 9}));
    assigned = path;
    EXPECT_EQ(Snapshot(assigned), Snapshot(path));
}
