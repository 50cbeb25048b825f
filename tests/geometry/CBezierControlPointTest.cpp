/*
 * Tests a bezier control point's handle arithmetic, undo, change codes and archive record, then
 * the reversal and loading of a list of points. Shape fills the five geometry fields and
 * ExpectSameGeometry reads them back. The undo tests run an edit inside Step and compare the point
 * after Undo and Redo with copies taken before and after. The record test spells out bytes by
 * hand, compares them with what Store yields and feeds other versions through Load.
 */
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierControlPointList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/CMatrix.h"
#include "foundation/KTArchive.h"
#include "foundation/UndoManager.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using scenetest::Held;

namespace {

class ControlPointTest : public scenetest::UndoTest {};

// The lengths are compared as plain doubles without tolerance, so an undo that recomputed a value
// could fail on rounding. A NaN left in a length fails too, because NaN equals nothing.
void ExpectSameGeometry(const CBezierControlPoint& p, const CBezierControlPoint::Geometry& g) {
    EXPECT_EQ(p.GetPosition(), g.position);
    EXPECT_EQ(p.GetOutDirection(), g.outDirection);
    EXPECT_EQ(p.GetInDirection(), g.inDirection);
    EXPECT_EQ(p.GetOutLength(), g.outLength);
    EXPECT_EQ(p.GetInLength(), g.inLength);
}

// A point with handles in every field, so that a lost field shows.
void Shape(CBezierControlPoint& p) {
    KTUndoSuppressor suppress;
    p.SetPosition({1, 2, 3});
    // This direction has length 1, so the handle lies at position plus direction times length: (1,
    // 2, 3) + 2 (0.6, 0.8, 0) = (2.2, 3.6, 3). The in handle comes to (1, 1.5, 3) likewise.
    p.SetOutDirection({0.6, 0.8, 0});
    p.SetOutLength(2);
    p.SetInDirection({0, -1, 0});
    p.SetInLength(0.5);
}

ByteWriter& VectorRecord(ByteWriter& w, double x, double y, double z) {
    return w.U32(1).F64(x).F64(y).F64(z);
}

} // namespace

TEST(CBezierControlPoint, DefaultsAndHandlesByMode) {
    CBezierControlPoint p;
    EXPECT_TRUE(p.IsSelected());
    EXPECT_EQ(p.GetTangentMode(), 0);
    EXPECT_EQ(p.GetOutHandle(), CVector());
    EXPECT_EQ(p.GetInHandle(), CVector());
    Shape(p);
    // Modes 0 and 2 place the handles from direction and length. Mode 1 reports the point's own
    // position for both, whatever lengths are stored, and mode 5 gives the origin.
    struct Case {
        int32_t mode;
        CVector out, in;
    } cases[] = {{0, {2.2, 3.6, 3}, {1, 1.5, 3}},
                 {2, {2.2, 3.6, 3}, {1, 1.5, 3}},
                 {1, {1, 2, 3}, {1, 2, 3}},
                 {5, {0, 0, 0}, {0, 0, 0}}};
    for (const Case& c : cases) {
        KTUndoSuppressor suppress;
        p.SetTangentMode(c.mode);
        EXPECT_NEAR((p.GetOutHandle() - c.out).Length(), 0, 1e-12) << "mode " << c.mode;
        EXPECT_NEAR((p.GetInHandle() - c.in).Length(), 0, 1e-12) << "mode " << c.mode;
    }
}

TEST(CBezierControlPoint, ClassifyTangentMode) {
    // A handle counts as missing when its length or its direction is zero. Both missing gives mode
    // 1 and one missing gives 2. With both present their angle decides: 180 degrees in the first
    // row gives 0, 90 in the second gives 2.
    struct Case {
        CVector out, in;
        double outLength, inLength;
        int32_t mode;
    } cases[] = {
        {{1, 0, 0}, {-1, 0, 0}, 1, 1, 0}, // opposite: smooth
        {{1, 0, 0}, {0, 1, 0}, 1, 1, 2},  // perpendicular: corner
        {{1, 0, 0}, {-1, 0, 0}, 0, 0, 1}, // no lengths
        {{0, 0, 0}, {0, 0, 0}, 1, 1, 1},  // no directions
        {{1, 0, 0}, {0, 0, 0}, 1, 1, 2},  // one direction
    };
    for (const Case& c : cases) {
        CBezierControlPoint p;
        KTUndoSuppressor suppress;
        p.SetOutDirection(c.out);
        p.SetInDirection(c.in);
        p.SetOutLength(c.outLength);
        p.SetInLength(c.inLength);
        EXPECT_EQ(p.ClassifyTangentMode(170), c.mode);
        EXPECT_EQ(p.SetTangentModeFromHandles(170), c.mode);
        EXPECT_EQ(p.GetTangentMode(), c.mode);
    }
}

TEST(CBezierControlPoint, ScaleTurnsHandleVectors) {
    CBezierControlPoint p;
    KTUndoSuppressor suppress;
    // Scale works on the handle vector, direction times length: (1, 1, 0) becomes (2, 1, 0), which
    // is split again into length sqrt(5) and a unit direction. An uneven scale therefore turns a
    // handle as well as stretching it.
    p.SetOutDirection({1, 1, 0});
    p.SetOutLength(1);
    p.SetPosition({1, 1, 1});
    p.Scale(2, 1, 1);
    EXPECT_NEAR(p.GetOutLength(), std::sqrt(5.0), 1e-12);
    EXPECT_NEAR((p.GetOutDirection() - CVector(2, 1, 0) * (1 / std::sqrt(5.0))).Length(), 0, 1e-12);
    EXPECT_EQ(p.GetPosition(), CVector(2, 1, 1));
}

TEST(CBezierControlPoint, GeometryArithmetic) {
    CBezierControlPoint a, b;
    Shape(a);
    Shape(b);
    // Both points were shaped alike, so the copy has nothing to change and returns false. Below, a
    // shift of 0.00002 in one coordinate is enough for true.
    EXPECT_FALSE(b.CopyGeometryFrom(a));
    {
        KTUndoSuppressor suppress;
        a.SetPosition({1.00002, 2, 3});
    }
    EXPECT_TRUE(b.CopyGeometryFrom(a));
    EXPECT_EQ(b.GetPosition(), a.GetPosition());

    CBezierControlPoint mid, end;
    Shape(end);
    {
        KTUndoSuppressor suppress;
        end.SetPosition({11, 2, 3});
        end.SetOutLength(4);
        end.SetTangentMode(2);
    }
    EXPECT_TRUE(mid.Interpolate(a, end, 0.5));
    EXPECT_NEAR(mid.GetPosition().x, (1.00002 + 11) / 2, 1e-12);
    EXPECT_EQ(mid.GetOutLength(), 3.0);
    EXPECT_EQ(mid.GetTangentMode(), 0); // modes are not blended
    EXPECT_FALSE(mid.Interpolate(a, end, 0.5));
}

// Each case edits a fresh point in one undo step. The old values have to be saved, since an edit
// such as scaling by zero has no inverse. Tangent mode and the sub-path words are left to the next
// test.
TEST_F(ControlPointTest, EveryEditUndoesAndRedoesExactly) {
    struct Case {
        const char* what;
        std::function<void(CBezierControlPoint&)> edit;
    };
    CMatrix rotation;
    rotation.SetRotation(CVector(0, 0, 1), 30);
    const Case cases[] = {
        {"position",
         [](CBezierControlPoint& p) {
             p.SetPosition({7, 8, 9});
         }},
        {"directions and lengths",
         [](CBezierControlPoint& p) {
             p.SetOutDirection({1, 0, 0});
             p.SetOutLength(3);
             p.SetInDirection({0, 0, 1});
             p.SetInLength(4);
         }},
        {"scale", [](CBezierControlPoint& p) { p.Scale(3, 0.7, 2); }},
        {"scale by zero", [](CBezierControlPoint& p) { p.Scale(0, 0, 0); }},
        {"swap", [](CBezierControlPoint& p) { p.SwapHandles(); }},
        {"swap twice in one step",
         [](CBezierControlPoint& p) {
             // The lengths start as out 2, in 0.5. The first swap gives 0.5 and 2, the edit 9 and
             // 2, the second swap 2 and 9. Replaying these records in the wrong order would end
             // elsewhere.
             p.SwapHandles();
             p.SetOutLength(9);
             p.SwapHandles();
         }},
        {"geometry",
         [](CBezierControlPoint& p) {
             p.SetGeometry({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
         }},
        {"matrix", [&](CBezierControlPoint& p) { p.TransformByMatrix(rotation); }},
        {"drag out",
         [](CBezierControlPoint& p) {
             // The new handle vector is (4, 6, 3) - (1, 2, 3) = (3, 4, 0), so the length grows
             // from 2 to 5 while the direction stays (0.6, 0.8, 0).
             p.DragOutHandle({4, 6, 3});
         }},
        {"drag in",
         [](CBezierControlPoint& p) {
             p.DragInHandle({1, 0, 3});
         }},
        {"move",
         [](CBezierControlPoint& p) {
             p.MoveBy({1, 1, 1});
         }},
    };
    for (const Case& c : cases) {
        Held<CBezierControlPoint> p;
        Shape(*p);
        const CBezierControlPoint::Geometry before = p->GetGeometry();
        Step([&] { c.edit(*p); });
        const CBezierControlPoint::Geometry after = p->GetGeometry();
        ASSERT_TRUE(UndoManager::Undo()) << c.what;
        SCOPED_TRACE(c.what);
        ExpectSameGeometry(*p, before);
        ASSERT_TRUE(UndoManager::Redo());
        ExpectSameGeometry(*p, after);
    }
}

TEST_F(ControlPointTest, WordsUndoAndNotify) {
    Held<CBezierControlPoint> p;
    struct Listener : KTChangeListener {
        std::vector<int> codes;
        void OnChange(KTChangeObject*, int code, void*) override { codes.push_back(code); }
    } listener;
    p->AddChangeListener(&listener);
    Step([&] {
        p->SetTangentMode(2);
        p->SetStartsSubPath(true);
        p->SetClosesSubPath(true);
    });
    EXPECT_EQ(listener.codes, (std::vector<int>{1201, 1209, 1210}));
    UndoManager::Undo();
    EXPECT_EQ(p->GetTangentMode(), 0);
    EXPECT_FALSE(p->StartsSubPath());
    EXPECT_FALSE(p->ClosesSubPath());
    UndoManager::Redo();
    EXPECT_EQ(p->GetTangentMode(), 2);
    EXPECT_TRUE(p->StartsSubPath());
    EXPECT_TRUE(p->ClosesSubPath());
    // The listener is declared after the point and so is destroyed first; it has to be taken off
    // while it still exists.
    p->RemoveChangeListener(&listener);
}

TEST_F(ControlPointTest, DraggingOntoThePointKeepsADirection) {
    Held<CBezierControlPoint> p;
    Shape(*p);
    // The drag leaves a zero vector, which has no direction. The length becomes 0, the old
    // direction stays, and the in handle, (0, -1, 0) until now, turns against that kept direction.
    Step([&] { p->DragOutHandle(p->GetPosition()); });
    EXPECT_EQ(p->GetOutLength(), 0.0);
    EXPECT_EQ(p->GetOutDirection(), CVector(0.6, 0.8, 0));
    EXPECT_EQ(p->GetInDirection(), CVector(-0.6, -0.8, 0)); // smooth: the other handle turns
}

TEST(CBezierControlPoint, RecordVersions) {
    // Version 3, as written.
    CBezierControlPoint p;
    Shape(p);
    {
        KTUndoSuppressor suppress;
        p.SetTangentMode(2);
        p.SetStartsSubPath(true);
    }
    // Version 3 holds the version, out direction, position, in direction, out and in length, then
    // one word each for mode, flags, starts and closes. The flags word is 1 although nothing here
    // sets it: a new point has it.
    ByteWriter v3;
    v3.U32(3);
    VectorRecord(v3, 0.6, 0.8, 0);
    VectorRecord(v3, 1, 2, 3);
    VectorRecord(v3, 0, -1, 0);
    v3.F64(2).F64(0.5).U32(2).U32(1).U32(1).U32(0);
    EXPECT_EQ(Store([&](KTArchive& ar) { p.Serialize(ar); }), v3.bytes());

    struct Case {
        const char* what;
        Bytes bytes;
        CBezierControlPoint::Geometry geometry;
        uint32_t flags;
        bool starts, closes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ByteWriter v1, v1nan, v2, v2nan, v3nan;
    // Version 1 stores bare doubles with no word ahead of a vector, and puts each length right
    // after its direction, with the position between the two handles.
    v1.U32(1).F64(1).F64(0).F64(0).F64(2).F64(5).F64(6).F64(7).F64(0).F64(-1).F64(0).F64(3).U32(2).U32(0);
    // A NaN is replaced by 0 on its own and its neighbours survive: the position (5, NaN, 7) has
    // to load as (5, 0, 7).
    v1nan.U32(1)
        .F64(nan)
        .F64(0)
        .F64(0)
        .F64(2)
        .F64(5)
        .F64(nan)
        .F64(7)
        .F64(0)
        .F64(-1)
        .F64(0)
        .F64(nan)
        .U32(2)
        .U32(0);
    v2.U32(2);
    VectorRecord(v2, 1, 0, 0);
    VectorRecord(v2, 5, 6, 7);
    VectorRecord(v2, 0, -1, 0);
    v2.F64(2).F64(3).U32(2).U32(1);
    v2nan.U32(2);
    VectorRecord(v2nan, 1, 0, 0);
    VectorRecord(v2nan, 5, nan, 7);
    VectorRecord(v2nan, 0, -1, 0);
    v2nan.F64(2).F64(nan).U32(2).U32(1);
    v3nan.U32(3);
    VectorRecord(v3nan, 1, 0, nan);
    VectorRecord(v3nan, 5, 6, 7);
    VectorRecord(v3nan, 0, -1, 0);
    v3nan.F64(nan).F64(3).U32(2).U32(1).U32(0).U32(1);
    const CBezierControlPoint::Geometry g{{1, 0, 0}, 2, {5, 6, 7}, {0, -1, 0}, 3};
    const Case cases[] = {
        {"version 1", v1.bytes(), g, 0, false, false},
        {"version 1 with NaN", v1nan.bytes(), {{0, 0, 0}, 2, {5, 0, 7}, {0, -1, 0}, 0}, 0, false, false},
        {"version 2", v2.bytes(), g, 1, false, false},
        {"version 2 with NaN", v2nan.bytes(), {{1, 0, 0}, 2, {5, 0, 7}, {0, -1, 0}, 0}, 1, false, false},
        {"version 3 with NaN", v3nan.bytes(), {{1, 0, 0}, 0, {5, 6, 7}, {0, -1, 0}, 3}, 1, false, true},
    };
    for (const Case& c : cases) {
        CBezierControlPoint loaded;
        {
            // Both words start out true, so versions 1 and 2, which do not store them, must reset
            // them to false and not just leave them alone.
            KTUndoSuppressor suppress;
            loaded.SetStartsSubPath(true);
            loaded.SetClosesSubPath(true);
        }
        ASSERT_EQ(Load(c.bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0) << c.what;
        SCOPED_TRACE(c.what);
        ExpectSameGeometry(loaded, c.geometry);
        EXPECT_EQ(loaded.GetTangentMode(), 2);
        EXPECT_EQ(loaded.GetFlags(), c.flags);
        EXPECT_EQ(loaded.StartsSubPath(), c.starts);
        EXPECT_EQ(loaded.ClosesSubPath(), c.closes);
    }
    CBezierControlPoint loaded;
    EXPECT_EQ(Load(ByteWriter().U32(4).bytes(), [&](KTArchive& ar) { loaded.Serialize(ar); }),
              KTArchiveException::badSchema);
    // Six bytes take away the last word and half of the one before, so the record ends in the
    // middle of a value.
    Bytes cut = v3.bytes();
    cut.resize(cut.size() - 6);
    EXPECT_EQ(Load(cut, [&](KTArchive& ar) { loaded.Serialize(ar); }), KTArchiveException::endOfFile);
}

TEST_F(ControlPointTest, ListReverseIsOneUndoableStep) {
    Held<CBezierControlPointList> list;
    for (int i = 0; i < 3; ++i) {
        CBezierControlPoint* p = new CBezierControlPoint;
        p->EnableUndo();
        KTUndoSuppressor suppress;
        p->SetPosition({double(i), 0, 0});
        p->SetOutLength(i + 1);
        list->AddTail(p);
    }
    // One Undo must take back two things, the new order and the exchanged handles. The old last
    // point, with out length 3 and in length 0, comes first with in length 3 and out length 0.
    Step([&] { list->Reverse(); });
    EXPECT_EQ(list->PointAt(0)->GetPosition().x, 2);
    EXPECT_EQ(list->PointAt(0)->GetInLength(), 3); // handles exchanged
    EXPECT_EQ(list->PointAt(0)->GetOutLength(), 0);
    UndoManager::Undo();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->PointAt(i)->GetPosition().x, i);
        EXPECT_EQ(list->PointAt(i)->GetOutLength(), i + 1);
    }
    UndoManager::Redo();
    EXPECT_EQ(list->PointAt(2)->GetPosition().x, 0);
    EXPECT_EQ(list->PointAt(2)->GetInLength(), 1);
}

TEST(CBezierControlPointList, LoadsControlPointsOnly) {
    // A list record holding a key frame where a point belongs.
    Bytes bytes = ByteWriter().U16(1).NewClass("KTKeyFrame", 0x8002).bytes();
    CBezierControlPointList list;
    EXPECT_EQ(LoadAndDelete(bytes, [&](KTArchive& ar) { list.Serialize(ar); }), KTArchiveException::badClass);
    EXPECT_EQ(list.GetCount(), 0);
}
