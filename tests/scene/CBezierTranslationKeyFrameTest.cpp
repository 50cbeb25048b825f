/*
 * Checks a path made of position keys with cubic handles: evaluation at constant speed,
 * orientation along the path, splitting, smoothing, dragging, scaling and the stored records. The
 * first key holds an absolute position and the later ones hold offsets from that first key, so
 * most expected points are the first position plus an offset. Expected curves are built separately
 * as plain cubics and compared with what the list returns. Edits that are to be undone run inside
 * Step, while keys are built with undo suppressed.
 */
#include "scene/CBezierTranslationKeyFrame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/KTArchive.h"
#include "scene/CAnimationParameters.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArcLength.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using scenetest::Held;

namespace {

// SetUp forces frame units, since the unit is program-wide and the key times in these tests are
// meant as frames.
class PathKeyTest : public scenetest::UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        SetAnimationTimeInSeconds(false);
    }
    // A key at time t holding position p, leaving handle (out) and arriving handle (in) as vectors.
    CBezierTranslationKeyFrame* AddKey(CBezierTranslationKeyFrameList& list, double t, CVector p, CVector out,
                                       CVector in, int mode = 2) {
        KTUndoSuppressor suppress;
        CBezierTranslationKeyFrame* key = new CBezierTranslationKeyFrame;
        key->EnableUndo();
        key->SetTimes(t);
        key->SetTangentMode(mode);
        key->SetPosition(p);
        // Each handle is split into a unit direction and a length. A zero handle takes the zero
        // vector as its direction, so nothing is divided by a length of 0.
        key->SetOutDirection(NormalizedOr(out, CVector()), false);
        key->SetOutLength(out.Length(), false);
        key->SetInDirection(NormalizedOr(in, CVector()), false);
        key->SetInLength(in.Length(), false);
        list.InsertSorted(key);
        return key;
    }
};

// A key record: version 1, the key frame part at time t, the control point (version 3), reserved.
ByteWriter& KeyRecord(ByteWriter& w, double t, CVector outDirection, double outLength, CVector position,
                      CVector inDirection, double inLength) {
    // The time is written twice, so the key starts and ends at t and has no hold interval.
    w.U32(1).U32(2).F64(0).F64(0).U32(0xE).F64(t).F64(t);
    w.U32(3);
    // Each vector has a word 1 in front of it. Both directions surround the position, and the two
    // lengths follow only after all three vectors, unlike the order of this function's parameters.
    w.U32(1).F64(outDirection.x).F64(outDirection.y).F64(outDirection.z);
    w.U32(1).F64(position.x).F64(position.y).F64(position.z);
    w.U32(1).F64(inDirection.x).F64(inDirection.y).F64(inDirection.z);
    return w.F64(outLength).F64(inLength).U32(2).U32(1).U32(0).U32(0).I32(0);
}

// The parameter of the cubic's point nearest to p.
double NearestParameter(const Cubic& c, const CVector& p) {
    // The distance along a curve can have several local minima, so a scan in steps of 0.0005 first
    // finds the right neighbourhood. On a tie the earlier parameter is kept.
    double best = 0, bestDistance = 1e300;
    for (int i = 0; i <= 2000; ++i) {
        const double t = i / 2000.0, d = (c.Point(t) - p).Length();
        if (d < bestDistance)
            best = t, bestDistance = d;
    }
    // The bracket reaches two scan steps to each side of the best sample and is cut off at the
    // ends of the curve.
    double lo = std::max(0.0, best - 1e-3), hi = std::min(1.0, best + 1e-3);
    // Each pass drops the third of the bracket next to the farther probe. After 60 passes a width
    // of 0.002 has shrunk to about 5e-14.
    for (int i = 0; i < 60; ++i) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if ((c.Point(a) - p).Length() < (c.Point(b) - p).Length())
            hi = b;
        else
            lo = a;
    }
    return 0.5 * (lo + hi);
}

} // namespace

TEST_F(PathKeyTest, KeysFromBytesFollowTheCurveAtConstantSpeed) {
    // The first key at (1, 1, 1) leaves along +x (its out handle, stored first); the second, an offset
    // of (4, 0, 0), is reached from +y (its in handle).
    ByteWriter w;
    w.U32(2).U32(1).U16(2).NewClass("CBezierTranslationKeyFrame", 0x8001);
    KeyRecord(w, 0, {1, 0, 0}, 2, {1, 1, 1}, {0, 0, 0}, 0);
    // The class was introduced by name with the first key; the second key only refers back to it
    // with a 16-bit tag.
    w.U16(0x8001);
    KeyRecord(w, 10, {0, 0, 0}, 0, {4, 0, 0}, {0, 1, 0}, 1.5);
    // The list record ends with a string, the path flags (0, so the path is not followed) and the
    // up axis (1).
    w.Str("").U32(0).I32(1);
    CBezierTranslationKeyFrameList list;
    ASSERT_EQ(Load(w.bytes(), [&](KTArchive& ar) { list.Serialize(ar); }), 0);
    ASSERT_EQ(list.GetKeyCount(), 2);

    // Worked out from the two records: the start (1, 1, 1), its handle 2 along +x at (3, 1, 1),
    // the end (1, 1, 1) + (4, 0, 0), and 1.5 above that end the arriving handle at (5, 2.5, 1).
    const Cubic c{{1, 1, 1}, {3, 1, 1}, {5, 2.5, 1}, {5, 1, 1}};
    const double length = ArcLength(c);
    CVector p;
    EXPECT_TRUE(list.Evaluate(0, p));
    EXPECT_EQ(p, c.p0);
    for (int i = 1; i <= 10; ++i) {
        list.Evaluate(i, p);
        // On the curve (within what 50 chords give) ...
        const double t = NearestParameter(c, p);
        EXPECT_LT((c.Point(t) - p).Length(), 2e-4 * length) << "time " << i;
        // ... and equal time steps cover equal lengths of it.
        EXPECT_NEAR(ArcLength(c, t), length * i / 10.0, 2e-3 * length) << "time " << i;
    }
    // Time 25 lies past the last key at 10, so the end point is held exactly.
    list.Evaluate(25, p);
    EXPECT_EQ(p, c.p3);
}

TEST_F(PathKeyTest, StraightKeysWithoutHandles) {
    CBezierTranslationKeyFrameList list;
    AddKey(list, 0, {1, 1, 1}, {}, {});
    AddKey(list, 10, {2, 0, 0}, {}, {});
    CVector p;
    list.Evaluate(10, p);
    // The second key's (2, 0, 0) is an offset, so the path ends at (1, 1, 1) + (2, 0, 0) = (3, 1,
    // 1).
    EXPECT_EQ(p, CVector(3, 1, 1));
    list.Evaluate(5, p);
    EXPECT_NEAR((p - CVector(2, 1, 1)).Length(), 0, 1e-12);
    list.Evaluate(-3, p);
    EXPECT_EQ(p, CVector(1, 1, 1));
    // Starts as a rotation other than the identity, so the check below proves that evaluation
    // writes the identity when the path is not followed.
    CQuaternion q(0.5, 0.5, 0.5, 0.5);
    EXPECT_TRUE(list.EvaluateWithOrientation(5, p, q));
    EXPECT_EQ(q, CQuaternion(1, 0, 0, 0));
}

TEST_F(PathKeyTest, FollowingAStraightPathAlongTheFirstHandleKeepsTheOrientation) {
    Held<CBezierTranslationKeyFrameList> list;
    AddKey(*list, 0, {0, 0, 0}, {1, 0, 0}, {}, 2);
    // The arriving handle points back along -x, so the whole curve stays on the x axis and its
    // direction never leaves that of the first handle.
    AddKey(*list, 10, {6, 0, 0}, {}, {-1, 0, 0}, 2);
    Step([&] { list->SetFollowPath(true); });
    CVector p;
    CQuaternion q;
    // Orientation is measured against the first handle's direction, not against a fixed axis; on
    // this path there is no turn, and the quaternion stays at scalar 1 and vector 0.
    list->EvaluateWithOrientation(4, p, q);
    EXPECT_NEAR(q.S, 1, 1e-9);
    EXPECT_NEAR(q.V.Length(), 0, 1e-9);
    UndoManager::Undo();
    EXPECT_FALSE(list->IsFollowPath());
    UndoManager::Redo();
    EXPECT_TRUE(list->IsFollowPath());
}

TEST_F(PathKeyTest, CreateAndInsertOnAHandEditedPathKeepsTheCurve) {
    Held<CBezierTranslationKeyFrameList> list;
    CBezierTranslationKeyFrame* a = AddKey(*list, 0, {1, 2, 0}, {2, 3, 0}, {}, 2);
    CBezierTranslationKeyFrame* b = AddKey(*list, 20, {6, 0, 0}, {}, {1, -2, 0}, 2);
    // In absolute terms b stands at (1, 2, 0) + (6, 0, 0) = (7, 2, 0), and its arriving handle (1,
    // -2, 0) ends at (8, 0, 0).
    const Cubic before{{1, 2, 0}, {3, 5, 0}, {8, 0, 0}, {7, 2, 0}};
    list->SelectKey(1, CBezierTranslationKeyFrameList::partInHandle);
    // Moving the handle to where it already is sets the hand-edited mark without changing the
    // curve, so the cubic above still describes it.
    Step([&] { list->MoveSelection(list->GetSelectionPosition()); }); // a drag marks the path hand-edited
    ASSERT_TRUE(list->IsEditedByHand());

    const double s = 0.3; // time 6 of 0 .. 20, no easing
    KTKeyFrame* inserted = nullptr;
    Step([&] { inserted = list->CreateAndInsert(6); });
    ASSERT_EQ(list->GetKeyCount(), 3);
    ASSERT_EQ(list->GetKey(1), inserted);
    // Turns a key's offset and handles into three absolute points: the key, the end of its out
    // handle and the end of its in handle.
    auto placed = [&](const CBezierTranslationKeyFrame* key) {
        const CBezierControlPoint& p = key->GetControlPoint();
        const CVector at = list->GetKeyAbsolutePosition(key);
        return std::array<CVector, 3>{at, at + p.GetOutLength() * p.GetOutDirection(),
                                      at + p.GetInLength() * p.GetInDirection()};
    };
    const auto pa = placed(a), pn = placed(list->GetPathKey(1)), pb = placed(b);
    // A cubic runs from a key through its out handle and the next key's in handle to the next key,
    // hence index 1 on the left and 2 on the right of each half.
    const Cubic first{pa[0], pa[1], pn[2], pn[0]}, second{pn[0], pn[1], pb[2], pb[0]};
    for (int i = 0; i <= 40; ++i) {
        const double u = i / 40.0;
        // The first half must cover the old parameters 0 to 0.3 and the second 0.3 to 1, so u =
        // 0.5 is compared at 0.15 and at 0.65. Matching point for point shows that the neighbours'
        // handles were shortened to fit.
        EXPECT_NEAR((first.Point(u) - before.Point(s * u)).Length(), 0, 1e-12) << u;
        EXPECT_NEAR((second.Point(u) - before.Point(s + (1 - s) * u)).Length(), 0, 1e-12) << u;
    }
    // Undo takes the key out and gives the neighbours their handles back; redo puts it back.
    UndoManager::Undo();
    ASSERT_EQ(list->GetKeyCount(), 2);
    // The old handles were (2, 3, 0) and (1, -2, 0), with lengths sqrt(13) and sqrt(5). They must
    // come back exactly, not merely closely.
    EXPECT_EQ(a->GetControlPoint().GetOutLength(), std::sqrt(13.0));
    EXPECT_EQ(b->GetControlPoint().GetInLength(), std::sqrt(5.0));
    UndoManager::Redo();
    ASSERT_EQ(list->GetKeyCount(), 3);
    EXPECT_EQ(placed(a)[1], pa[1]);
}

TEST_F(PathKeyTest, CreateAndInsertWithoutSplitting) {
    CBezierTranslationKeyFrameList list;
    // With no key to interpolate from, the new key is placed at the origin.
    KTKeyFrame* first = list.CreateAndInsert(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<CBezierTranslationKeyFrame*>(first)->GetPosition(), CVector());
    EXPECT_EQ(first->GetStartTime(), 0.0);
    {
        KTUndoSuppressor suppress;
        // Gives the first key a hold interval from 0 to 4. A time inside it returns the same key
        // instead of adding a second one.
        first->SetStartAndEnd(0, 4);
    }
    EXPECT_EQ(list.CreateAndInsert(2), first); // inside its hold interval
    AddKey(list, 10, {6, 0, 0}, {}, {});
    // Movement starts only when the hold ends at 4, so time 7 is halfway to 10 and the new key
    // belongs at x = 3, half of 6.
    KTKeyFrame* mid = list.CreateAndInsert(7);
    CVector p;
    list.Evaluate(7, p);
    EXPECT_NEAR(
        (list.GetKeyAbsolutePosition(static_cast<CBezierTranslationKeyFrame*>(mid)) - CVector(3, 0, 0))
            .Length(),
        0, 1e-9);
}

TEST_F(PathKeyTest, SmoothingFollowsTheSpline) {
    // The middle key's handle is half the chord between its neighbours, divided by 3. For the
    // corner, (10, 10, 0) / 2 / 3 gives (5/3, 5/3, 0); the distances to the neighbours do not
    // weight it. As the first key is at the origin, the offsets equal absolute positions.
    struct Case {
        const char* what;
        CVector k0, k1, k2;
        CVector outHandle; // of the middle key, hand-computed: the TCB tangent / 3
    } cases[] = {
        {"a line", {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {10.0 / 3, 0, 0}},
        {"a corner", {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {5.0 / 3, 5.0 / 3, 0}},
        {"uneven spacing", {0, 0, 0}, {2, 0, 0}, {8, 6, 0}, {4.0 / 3, 1, 0}},
    };
    for (const Case& c : cases) {
        CBezierTranslationKeyFrameList list;
        AddKey(list, 0, c.k0, {}, {}, 0);
        CBezierTranslationKeyFrame* middle = AddKey(list, 10, c.k1, {}, {}, 0);
        AddKey(list, 20, c.k2, {}, {}, 0);
        list.SmoothHandlesAround(middle);
        const CBezierControlPoint& p = middle->GetControlPoint();
        SCOPED_TRACE(c.what);
        EXPECT_NEAR((p.GetOutLength() * p.GetOutDirection() - c.outHandle).Length(), 0, 1e-12);
        // The in handle is the exact opposite of the out handle, so adding the expected out handle
        // must give zero.
        EXPECT_NEAR((p.GetInLength() * p.GetInDirection() + c.outHandle).Length(), 0, 1e-12);
        // The neighbours get handles of equal length as well.
        const CBezierControlPoint& first = list.GetPathKey(0)->GetControlPoint();
        EXPECT_GT(first.GetOutLength(), 0);
        EXPECT_EQ(first.GetOutLength(), first.GetInLength());
    }
    // Once the path is edited by hand, moving a key no longer smooths.
    CBezierTranslationKeyFrameList list;
    AddKey(list, 0, {}, {}, {}, 0);
    CBezierTranslationKeyFrame* k = AddKey(list, 10, {10, 0, 0}, {}, {}, 0);
    list.SelectKey(0, CBezierTranslationKeyFrameList::partPoint);
    // The first key is moved to the place it already has, which is enough to mark the path as
    // edited by hand.
    list.MoveSelection({0, 0, 0});
    list.SetKeyPositionAndSmooth(k, {10, 5, 0});
    // The key has moved, but its handle length is still the 0 it was created with.
    EXPECT_EQ(k->GetControlPoint().GetOutLength(), 0);
}

TEST_F(PathKeyTest, DraggingKeysAndHandles) {
    Held<CBezierTranslationKeyFrameList> list;
    AddKey(*list, 0, {1, 1, 1}, {}, {}, 0);
    CBezierTranslationKeyFrame* second = AddKey(*list, 10, {5, 0, 0}, {}, {}, 0);
    AddKey(*list, 20, {5, 5, 0}, {}, {}, 0);
    list->SelectKey(0, CBezierTranslationKeyFrameList::partPoint);
    Step([&] { list->MoveSelection({2, 3, 4}); });
    EXPECT_EQ(list->GetKeyAbsolutePosition(list->GetPathKey(0)), CVector(2, 3, 4));
    // Moving the first key leaves the others where they are: (5, 0, 0) from the old start (1, 1,
    // 1) is still (6, 1, 1), so the stored offsets have to be rewritten. The undo below must
    // therefore restore them too.
    EXPECT_EQ(list->GetKeyAbsolutePosition(second), CVector(6, 1, 1));
    EXPECT_EQ(list->GetKeyAbsolutePosition(list->GetPathKey(2)), CVector(6, 6, 1));
    UndoManager::Undo();
    EXPECT_EQ(list->GetPathKey(0)->GetPosition(), CVector(1, 1, 1));
    EXPECT_EQ(second->GetPosition(), CVector(5, 0, 0));

    // A handle dragged onto its own key stores no undefined number.
    list->SelectKey(1, CBezierTranslationKeyFrameList::partOutHandle);
    Step([&] { list->MoveSelection(list->GetKeyAbsolutePosition(second) + CVector(0, 2, 0)); });
    EXPECT_EQ(second->GetControlPoint().GetOutDirection(), CVector(0, 1, 0));
    // With tangent mode 0, dragging the out handle also turns the in handle to the opposite
    // direction.
    EXPECT_EQ(second->GetControlPoint().GetInDirection(), CVector(0, -1, 0));
    EXPECT_EQ(list->GetSelectionPosition(), list->GetKeyAbsolutePosition(second) + CVector(0, 2, 0));
    Step([&] { list->MoveSelection(list->GetKeyAbsolutePosition(second)); });
    // On its own key the handle has length 0 but keeps its last direction, as a zero vector could
    // not be normalised.
    EXPECT_EQ(second->GetControlPoint().GetOutLength(), 0);
    EXPECT_EQ(second->GetControlPoint().GetOutDirection(), CVector(0, 1, 0));

    // Index -1 means no selection, and the selection position is then the origin. An index past
    // the end selects the last key, here number 2.
    list->SelectKey(-1, 0);
    EXPECT_EQ(list->GetSelectionPosition(), CVector());
    list->SelectKey(99, 0);
    EXPECT_EQ(list->GetSelectedKey(), list->GetPathKey(2));
}

TEST_F(PathKeyTest, ScalePositionUndoesEvenByZero) {
    Held<CBezierTranslationKeyFrameList> list;
    AddKey(*list, 0, {1, 2, 3}, {}, {});
    AddKey(*list, 10, {4, 5, 6}, {}, {});
    // A factor of 0 cannot be undone by dividing, so undo has to bring back remembered positions.
    Step([&] { list->ScalePositions(0); });
    EXPECT_EQ(list->GetPathKey(1)->GetPosition(), CVector());
    UndoManager::Undo();
    EXPECT_EQ(list->GetPathKey(0)->GetPosition(), CVector(1, 2, 3));
    EXPECT_EQ(list->GetPathKey(1)->GetPosition(), CVector(4, 5, 6));
    UndoManager::Redo();
    EXPECT_EQ(list->GetPathKey(1)->GetPosition(), CVector());
}

TEST_F(PathKeyTest, ListRecords) {
    CBezierTranslationKeyFrameList list;
    AddKey(list, 0, {1, 2, 3}, {1, 0, 0}, {});
    {
        KTUndoSuppressor suppress;
        list.SetFollowPath(true);
        list.SetUpAxis(2);
    }
    const Bytes bytes = Store([&](KTArchive& ar) { list.Serialize(ar); });
    // The last two words are the path flags, where following the path is the value 0x2, and the up
    // axis.
    EXPECT_EQ(Word(bytes, bytes.size() - 8), 0x2u);
    EXPECT_EQ(Word(bytes, bytes.size() - 4), 2u);
    CBezierTranslationKeyFrameList back;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetPathKey(0)->GetControlPoint().GetOutDirection(), CVector(1, 0, 0));
    EXPECT_EQ(back.GetUpAxis(), 2);

    // Version 1 keeps the flags above the fourth bit and has no up axis.
    CBezierTranslationKeyFrameList old;
    // A version 1 list without keys. Its stored flag word 0x20 moves down by four bits to 0x2, and
    // the up axis keeps the 1 of a new list.
    ASSERT_EQ(Load(ByteWriter().U32(1).U32(1).U16(0).Str("").U32(0x20).bytes(),
                   [&](KTArchive& ar) { old.Serialize(ar); }),
              0);
    EXPECT_EQ(old.GetPathFlags(), 0x2u);
    EXPECT_EQ(old.GetUpAxis(), 1);
    EXPECT_EQ(Load(ByteWriter().U32(3).bytes(), [&](KTArchive& ar) { old.Serialize(ar); }),
              KTArchiveException::badSchema);
    CBezierTranslationKeyFrame key;
    EXPECT_EQ(Load(ByteWriter().U32(2).bytes(), [&](KTArchive& ar) { key.Serialize(ar); }),
              KTArchiveException::badSchema);
}

TEST_F(PathKeyTest, ConvertFromTranslationKeysSmooths) {
    CTranslationKeyFrameList source;
    for (int i = 0; i < 3; ++i) {
        KTUndoSuppressor suppress;
        CTranslationKeyFrame* key = new CTranslationKeyFrame(CVector(10.0 * i, 0, 0));
        key->EnableUndo();
        key->SetTimes(10.0 * i);
        source.AddTail(key);
    }
    CBezierTranslationKeyFrameList list;
    // The source keys at x = 0, 10 and 20 are converted and smoothed in one call: the middle
    // handle becomes 20 / 2 / 3 = 10/3 long.
    list.ConvertFromTranslationKeys(source);
    ASSERT_EQ(list.GetKeyCount(), 3);
    EXPECT_EQ(list.GetPathKey(2)->GetStartTime(), 20.0);
    const CBezierControlPoint& middle = list.GetPathKey(1)->GetControlPoint();
    EXPECT_NEAR(middle.GetOutLength(), 10.0 / 3, 1e-12);
    CVector p;
    list.Evaluate(15, p);
    EXPECT_NEAR((p - CVector(15, 0, 0)).Length(), 0, 1e-9); // constant speed on a straight path
    double angle;
    CVector axis;
    // The path starts along +x, at a right angle to the given reference direction +z.
    EXPECT_TRUE(list.GetStartDirection({0, 0, 1}, angle, axis));
    EXPECT_NEAR(angle, M_PI / 2, 1e-12);
}
