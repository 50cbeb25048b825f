/*
 * Checks an array of points that can be edited by index and can also merge nearly equal points
 * through a hash. FindOrAdd searches only the points that were entered through it, so points
 * written by index or brought in by assignment are not found and get appended again. The tests go
 * from matching and bucket keys through editing, growth and capacity to the stored record, whose
 * faulty forms must each fail with their own cause.
 */
#include "render/CVectorArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/KTArchive.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;

namespace {

// The size is asserted first, so a short array is never indexed past its end. A failed assertion
// leaves only this helper, and the calling test goes on.
void ExpectPoints(const CVectorArray& a, std::initializer_list<CVector> expected) {
    ASSERT_EQ(a.GetSize(), int(expected.size()));
    int i = 0;
    for (const CVector& p : expected)
        EXPECT_EQ(a[i++], p) << "at " << i - 1;
}

} // namespace

TEST(CVectorArray, FindOrAddMergesWithinTheToleranceOnly) {
    CVectorArray a;
    EXPECT_EQ(a.FindOrAdd({0, 0, 0}), 0);
    EXPECT_EQ(a.FindOrAdd({0, 0, 0}), 0);
    EXPECT_EQ(a.FindOrAdd({0.00001, 0, 0}), 0);
    // Still in the bucket of the origin, since 0.00003 * 326 truncates to 0; it is the distance to
    // the stored point that makes it new.
    EXPECT_EQ(a.FindOrAdd({0.00003, 0, 0}), 1);
    EXPECT_EQ(a.FindOrAdd({5, -2, 7.25}), 2);
    EXPECT_EQ(a.FindOrAdd({5.000005, -2.000005, 7.250005}), 2);
    EXPECT_EQ(a.GetSize(), 3);
    // Equal within the tolerance but on either side of a truncation step of x * 326: two buckets.
    const double step = 1.0 / 326.0;
    // The scaled values are about 0.9997 and 1.0003, which truncate to 0 and 1.
    EXPECT_NE(CVectorArray::HashBucket({step - 0.000001, 0, 0}),
              CVectorArray::HashBucket({step + 0.000001, 0, 0}));
}

TEST(CVectorArray, FindOrAddKeysPointsThatDoNotFitAnInteger) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CVectorArray a;
    EXPECT_EQ(a.FindOrAdd({1e300, 0, 0}), 0);
    EXPECT_EQ(a.FindOrAdd({-1e300, inf, 0}), 1);
    EXPECT_EQ(a.FindOrAdd({nan, 0, 0}), 2);
    EXPECT_EQ(a.FindOrAdd({nan, 0, 0}), 3); // never equal to itself
    EXPECT_EQ(a.FindOrAdd({1e300, 0, 0}), 0);
    // Converting such values straight to an integer is undefined in C++, so each needs a fixed
    // key; here they all lead to bucket 0.
    EXPECT_EQ(CVectorArray::HashBucket({nan, inf, -inf}), 0u);
}

TEST(CVectorArray, IndexedEditsMoveThePoints) {
    const CVector a(1, 0, 0), b(2, 0, 0), p(9, 9, 9);
    CVectorArray v;
    v.SetAt(10, p);
    EXPECT_EQ(v.GetSize(), 11);

    CVectorArray w;
    w.Add(a);
    w.Add(b);
    w.InsertAt(0, p, 3);
    ExpectPoints(w, {p, p, p, a, b});
    // Takes out three points from index 1 on: two copies of p, then a.
    w.RemoveAt(1, 3);
    ExpectPoints(w, {p, b});
    w.InsertAt(4, a, 1); // past the end: grows to 5
    EXPECT_EQ(w.GetSize(), 5);
    EXPECT_EQ(w[4], a);

    CVectorArray x;
    x.Add(a);
    x.Add(b);
    // The source is the array being shifted, so its points must be read as they were before the
    // move; otherwise moved points would be inserted.
    x.InsertArray(1, x);
    ExpectPoints(x, {a, a, b, b});
    x.FreeExtra();
    EXPECT_EQ(x.GetCapacity(), 4);
}

TEST(CVectorArray, PointsOfTheArrayItselfSurviveGrowth) {
    const CVector p(1, 2, 3);
    CVectorArray a;
    a.SetSize(1); // full: the next point reallocates
    a[0] = p;
    // The argument refers into the buffer that this call replaces, so the value has to be saved
    // before the old buffer is freed.
    a.Add(a[0]);
    // Inserting as many points as the capacity cannot fit beside the two present, which forces
    // another reallocation while a[1] is in use.
    a.InsertAt(0, a[1], a.GetCapacity());
    for (int i = 0; i < a.GetSize(); ++i)
        EXPECT_EQ(a[i], p) << i;
    CVectorArray b;
    b.SetSize(1);
    b[0] = CVector(4, 5, 6);
    EXPECT_EQ(b.FindOrAdd(b[0]), 1); // not in the hash yet, so appended
    EXPECT_EQ(b[1], CVector(4, 5, 6));
    EXPECT_EQ(b.FindOrAdd(CVector(4, 5, 6)), 1); // hashed under the point's own coordinates
}

TEST(CVectorArray, SizingFollowsTheGrowStep) {
    CVectorArray v;
    v.SetSize(3);
    EXPECT_EQ(v.GetCapacity(), 3);
    // A first allocation is exact; later growth adds at least the step, 64 by default, so 4 points
    // get room for 67.
    v.SetSize(4);
    EXPECT_EQ(v.GetCapacity(), 3 + 64);
    // 67 + 10 would not hold 200 points, so the requested size wins over the step.
    v.SetSize(200, 10);
    EXPECT_EQ(v.GetCapacity(), 200);
    EXPECT_EQ(v.GetGrowBy(), 10);
    v.FindOrAdd({1, 2, 3});
    EXPECT_TRUE(v.HasHash());
    v.SetSize(0);
    EXPECT_FALSE(v.HasHash());
    EXPECT_EQ(v.GetCapacity(), 0);
}

TEST(CVectorArray, AssignmentCopiesPointsAndDropsTheHash) {
    CVectorArray a, b;
    a.FindOrAdd({1, 2, 3});
    b.FindOrAdd({4, 5, 6});
    b.FindOrAdd({7, 8, 9});
    // The old table of a maps {1, 2, 3} to index 0, which now holds {4, 5, 6}; it would be stale
    // if kept.
    a = b;
    EXPECT_FALSE(a.HasHash());
    ExpectPoints(a, {{4, 5, 6}, {7, 8, 9}});
    // A new hash holds only what is added through it from now on.
    EXPECT_EQ(a.FindOrAdd({4, 5, 6}), 2);
}

TEST(CVectorArray, RecordLayout) {
    CVectorArray empty;
    EXPECT_EQ(Store([&](KTArchive& ar) { empty.Serialize(ar); }), ByteWriter().U32(1).U32(0).bytes());

    // Version and count come first, then each point with a version word of its own before its
    // three doubles.
    Bytes two = ByteWriter().U32(1).U32(2).U32(1).F64(1).F64(2).F64(3).U32(1).F64(-4).F64(0.5).F64(6).bytes();
    CVectorArray loaded;
    ASSERT_EQ(Load(two, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    ExpectPoints(loaded, {{1, 2, 3}, {-4, 0.5, 6}});
    EXPECT_EQ(Store([&](KTArchive& ar) { loaded.Serialize(ar); }), two);
}

TEST(CVectorArray, HostileRecords) {
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    };
    // The huge count is still positive as a signed number, so it fails only when the data runs out
    // after one point; 0x80000000 is negative and is refused as an index.
    const Case cases[] = {
        {"version 2", ByteWriter().U32(2).U32(0).bytes(), KTArchiveException::badSchema},
        {"count beyond the data", ByteWriter().U32(1).U32(0x7FFFFFF0).U32(1).F64(1).F64(2).F64(3).bytes(),
         KTArchiveException::endOfFile},
        {"negative count", ByteWriter().U32(1).U32(0x80000000).bytes(), KTArchiveException::badIndex},
        {"point of another version", ByteWriter().U32(1).U32(1).U32(3).F64(1).F64(2).F64(3).bytes(),
         KTArchiveException::badSchema},
    };
    for (const Case& c : cases) {
        CVectorArray a;
        EXPECT_EQ(Load(c.bytes, [&](KTArchive& ar) { a.Serialize(ar); }), c.cause) << c.what;
    }
    // A point that is not a number loads as zero.
    CVectorArray a;
    // Only the bad coordinate is replaced; the 2 and 3 beside it are kept.
    Bytes nan = ByteWriter().U32(1).U32(1).U32(1).F64(std::nan("")).F64(2).F64(3).bytes();
    ASSERT_EQ(Load(nan, [&](KTArchive& ar) { a.Serialize(ar); }), 0);
    ExpectPoints(a, {{0, 2, 3}});
}
