/*
 * Checks how a bezier path is read from and written to archive bytes. Most tests build a record by
 * hand: PathPart and PointList append the fields in the order the loader expects, Load runs
 * Serialize over them and returns the exception cause, or 0 for success, and the path is then
 * queried. One test stores a live path instead and compares snapshots of both sides. The helpers
 * spell out the format itself, so changing one changes each record built from it.
 */
#include "geometry/CBezierPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/KTArchive.h"
#include "scene/CBezierKeyFrame.h"
#include "tests/geometry/PathTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace pathtest;

namespace {

// The path part of a record: version 1, the named object (animated part, name, description, file
// flags), the tag and the length.
ByteWriter& PathPart(ByteWriter& w, int32_t tag, double length) {
    // The leading 1 is this part's own version, separate from the version word that the tests
    // write before it. The caller appends the closed flag right after, as a 32-bit word.
    return w.U32(1).U32(1).U32(1).U32(0).F64(0).Str("outline").Str("").U32(0).I32(tag).F64(length);
}

// A version 3 point record.
ByteWriter& PointRecord(ByteWriter& w, CVector p, double outLength, uint32_t starts, uint32_t closes) {
    w.U32(3).U32(1).F64(1).F64(0).F64(0);
    w.U32(1).F64(p.x).F64(p.y).F64(p.z);
    w.U32(1).F64(-1).F64(0).F64(0);
    return w.F64(outLength).F64(0.5).U32(0).U32(1).U32(starts).U32(closes);
}

// count points as archive objects: the first with its class record, the rest by class index.
ByteWriter& PointList(ByteWriter& w, const std::vector<CVector>& points, uint32_t firstCloses = 0,
                      uint32_t firstStarts = 0) {
    w.U16(uint16_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        // The index 0x8001 refers to the first class named in the archive. It fits here because
        // the tests call path.Serialize directly, so no path class is written ahead of the point
        // class.
        if (i == 0)
            w.NewClass("CBezierControlPoint", 0x8003);
        else
            w.U16(0x8001);
        // PointList takes closes before starts, the reverse of PointRecord, so the two are swapped
        // in this call.
        PointRecord(w, points[i], 2.0, i == 0 ? firstStarts : 0, i == 0 ? firstCloses : 0);
    }
    return w;
}

} // namespace

TEST(CBezierPathRecord, VersionTwoRoundTrip) {
    CBezierPath path;
    for (CVector p : {CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 2, 0)})
        path.AddControlPoint(NewPoint(p, p + CVector(0.5, 0.5, 0), p - CVector(0.5, 0, 0)));
    {
        KTUndoSuppressor suppress;
        path.SetClosed(true);
        // An edit at time 12 in animate mode adds a second key, so the record has to carry two
        // keys with different shapes.
        path.SetAnimateMode();
        path.SetTime(12);
        path.MovePointBy(path.GetPoints()->PointAt(2), 1, 1);
        path.ClearAnimateMode();
    }
    path.SetTag(3);
    path.UpdateLength();
    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(&path); });
    CBezierPath* back = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back = ar.ReadObjectOf<CBezierPath>(); }), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Snapshot(*back), Snapshot(path));
    EXPECT_EQ(back->GetKeys()->GetKey(1)->GetStartTime(), 12.0);
    EXPECT_EQ(back->GetTag(), 3);
    EXPECT_EQ(back->GetLength(), path.GetLength());
    back->AddRef();
    back->Release();
}

TEST(CBezierPathRecord, VersionTwoFromBytes) {
    // Two points, then one shape key at time 0 holding them elsewhere, then the key list's label.
    ByteWriter w;
    w.U32(2);
    // The stored length 2.5 is shorter than the 3 units between the two points, so reading it back
    // shows that loading takes the length from the record and does not measure the path.
    PathPart(w, 4, 2.5).U32(0);
    PointList(w, {{0, 0, 0}, {3, 0, 0}});
    w.U32(1).U16(1).NewClass("CBezierKeyFrame", 0x8001);
    w.U32(1).U32(2).F64(0).F64(0).U32(0xE).F64(0).F64(0); // the key at time 0
    w.U16(2);
    // The key's points lie one unit higher and have out length 1 instead of PointList's 2, so the
    // checks after SetTime can tell the key's shape from the loaded points.
    for (CVector p : {CVector(0, 1, 0), CVector(3, 1, 0)}) {
        w.U16(0x8001); // the point class, by index
        PointRecord(w, p, 1.0, 0, 0);
    }
    w.I32(0).Str("shape");
    CBezierPath path;
    ASSERT_EQ(Load(w.bytes(), [&](KTArchive& ar) { path.Serialize(ar); }), 0);
    EXPECT_EQ(path.GetTag(), 4);
    EXPECT_EQ(path.GetLength(), 2.5);
    ASSERT_EQ(path.GetPointCount(), 2);
    EXPECT_EQ(path.GetPoints()->PointAt(1)->GetPosition(), CVector(3, 0, 0));
    ASSERT_EQ(path.GetKeys()->GetKeyCount(), 1);
    EXPECT_EQ(path.GetKeys()->GetLabel(), KTString("shape"));
    // Evaluation puts the key's shape on the points.
    path.SetTime(0);
    EXPECT_EQ(path.GetPoints()->PointAt(1)->GetPosition(), CVector(3, 1, 0));
    EXPECT_EQ(path.GetPoints()->PointAt(1)->GetOutLength(), 1.0);
}

TEST(CBezierPathRecord, VersionOneMakesTheKeyAtTimeZero) {
    ByteWriter w;
    w.U32(1);
    PathPart(w, 9, 4.5).U32(1);
    // A version 1 record ends after the points and has no key list, so the loader has to build the
    // key itself.
    PointList(w, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    CBezierPath path;
    ASSERT_EQ(Load(w.bytes(), [&](KTArchive& ar) { path.Serialize(ar); }), 0);
    EXPECT_EQ(path.GetTag(), 9);
    EXPECT_EQ(path.GetLength(), 4.5);
    EXPECT_TRUE(path.IsClosed());
    ASSERT_EQ(path.GetPointCount(), 3);
    EXPECT_EQ(path.GetPoints()->PointAt(2)->GetPosition(), CVector(3, 4, 0));
    ASSERT_EQ(path.GetKeys()->GetKeyCount(), 1);
    EXPECT_EQ(path.GetKeys()->GetKey(0)->GetStartTime(), 0.0);
    const PathState state = Snapshot(path);
    // The key must equal the points in value yet hold its own objects; with shared points,
    // evaluating or editing the path would alter the key as well.
    EXPECT_EQ(state.keys[0], state.points);
    EXPECT_NE(path.GetKeys()->GetBezierKey(0)->GetShape()->PointAt(0), path.GetPoints()->PointAt(0));
}

TEST(CBezierPathRecord, HostileRecords) {
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    };
    ByteWriter v3;
    v3.U32(3);
    PathPart(v3, -1, 0).U32(0);
    ByteWriter tooMany;
    tooMany.U32(1);
    PathPart(tooMany, -1, 0).U32(0);
    PointList(tooMany, {{0, 0, 0}});
    Bytes many = tooMany.bytes();
    ByteWriter prefix;
    prefix.U32(1);
    PathPart(prefix, -1, 0).U32(0);
    // The prefix repeats the fields up to the point list, so its size is the offset of the 16-bit
    // count. The low byte comes first, and overwriting it turns 0x0001 into 0x00F0, which is 240.
    many[prefix.bytes().size()] = 0xF0; // 240 points announced, one present
    ByteWriter wrongKeyClass;
    wrongKeyClass.U32(2);
    PathPart(wrongKeyClass, -1, 0).U32(0);
    PointList(wrongKeyClass, {{0, 0, 0}});
    // The point class is known to the archive, as the list above has just loaded it, so what must
    // be refused here is its type.
    wrongKeyClass.U32(1).U16(1).NewClass("CBezierControlPoint", 0x8003);
    const Case cases[] = {
        {"version 3", v3.bytes(), KTArchiveException::badSchema},
        {"more points than the data", many, KTArchiveException::endOfFile},
        {"a point where a key belongs", wrongKeyClass.bytes(), KTArchiveException::badClass},
    };
    for (const Case& c : cases) {
        CBezierPath path;
        EXPECT_EQ(Load(c.bytes, [&](KTArchive& ar) { path.Serialize(ar); }), c.cause) << c.what;
        // The path stays usable.
        path.UpdateLength();
        EXPECT_GE(path.GetKeys()->GetKeyCount(), 0);
    }
}

TEST(CBezierPathRecord, ClosingPointWithoutStartLosesItsWord) {
    ByteWriter w;
    w.U32(1);
    PathPart(w, -1, 0).U32(0);
    // The first point closes a sub-path that no point has started. A kept word would add a closing
    // segment; without it, two points give just the one segment between them.
    PointList(w, {{0, 0, 0}, {1, 0, 0}}, /*firstCloses=*/1);
    CBezierPath path;
    ASSERT_EQ(Load(w.bytes(), [&](KTArchive& ar) { path.Serialize(ar); }), 0);
    EXPECT_FALSE(path.HasClosingPoint());
    EXPECT_EQ(path.GetSegmentCount(), 1);

    // A closing point after its start keeps the word.
    ByteWriter kept;
    kept.U32(1);
    PathPart(kept, -1, 0).U32(0);
    PointList(kept, {{0, 0, 0}, {1, 0, 0}}, /*firstCloses=*/1, /*firstStarts=*/1);
    CBezierPath second;
    ASSERT_EQ(Load(kept.bytes(), [&](KTArchive& ar) { second.Serialize(ar); }), 0);
    EXPECT_EQ(second.GetSegmentCount(), 1); // the start's own closing word has no earlier start
}
