// The framework's value types, scalar, plane and text routines, its memory pool, point dictionaries
// and pointer collections.

#include "import/framework/FrameworkUtil.h"
#include "import/framework/MatrixRoutines.h"
#include "import/framework/MemPool.h"
#include "import/framework/POINTDICT3D.h"
#include "import/framework/TCollection.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(FrameworkValues, VectorRoutines) {
    VECTOR3D zero;
    zero.Normalize();
    // A vector without length has no direction, so Normalize gives it three equal components of
    // 1/sqrt(3), which keeps the result at unit length.
    EXPECT_NEAR(zero.x, 0.57735, 1e-5);
    EXPECT_EQ(zero.x, zero.y);
    EXPECT_EQ(zero.y, zero.z);

    VECTOR3D a{1.0f, 2.0f, 3.0f}, b{-2.0f, 0.5f, 4.0f}, c;
    c.Cross(a, b);
    // Exact comparison works because every intermediate value fits a float: the cross product is
    // (6.5, -10, 4.5), and its product with a is 6.5 - 20 + 13.5 = 0.
    EXPECT_EQ(VECTOR3D::Dot(c, a), 0.0f);
    EXPECT_EQ(VECTOR3D::Dot(c, b), 0.0f);
    EXPECT_FLOAT_EQ(c.x, 2.0f * 4.0f - 3.0f * 0.5f);
    // The outer parentheses keep the preprocessor from taking the commas in the braces as separate
    // macro arguments.
    EXPECT_EQ((VECTOR3D{2.0f, 2.0f, 1.0f}.MaxComponent()), 2.0f);
    EXPECT_FLOAT_EQ(VECTOR3D({3.0f, 4.0f, 0.0f}).Length(), 5.0f);
    EXPECT_TRUE(VECTOR3D::Equal(a, a));
    EXPECT_TRUE(a.Differs(1.0f, 2.0f, 3.5f));
    EXPECT_FALSE(a.Differs(1.0f, 2.0f, 3.0f));
    VECTOR3D clamped{-1.0f, 0.5f, 7.0f};
    clamped.Clamp(0.0f, 1.0f);
    EXPECT_EQ(clamped.x, 0.0f);
    EXPECT_EQ(clamped.y, 0.5f);
    EXPECT_EQ(clamped.z, 1.0f);
}

TEST(FrameworkValues, ColoursConvertToAndFromColorRefs) {
    VECTOR3D colour;
    colour.ColorFromRef(0xFF8000); // red 0, green 128, blue 255
    EXPECT_EQ(colour.x, 0.0f);
    // Red is the lowest byte and blue the highest of the three; 0x80 gives 128 / 255.
    EXPECT_NEAR(colour.y, 0.50196, 1e-5);
    EXPECT_EQ(colour.z, 1.0f);
    // 0.5 * 255 is 127.5, and the fraction is cut off, which leaves 0x7F for blue.
    EXPECT_EQ(VECTOR3D({1.0f, 0.0f, 0.5f}).ColorToRef(), 0x7F00FFu);
    // Converting NaN or 1e30 straight to an integer is undefined in C++, so such components need a
    // defined result: both give 0, and the large one is not clamped to 255.
    EXPECT_EQ(VECTOR3D({NAN, 1e30f, 0.0f}).ColorToRef(), 0u);
}

TEST(FrameworkValues, BoxRoutines) {
    BOX3D box;
    box.MakeEmpty();
    EXPECT_TRUE(box.IsEmpty());
    VECTOR3D size;
    box.Size(size);
    EXPECT_EQ(size.x, 0.0f);
    // The first point becomes both corners of an empty box; later points only widen it.
    box.ExtendByPoint(VECTOR3D{1.0f, 2.0f, 3.0f});
    box.ExtendByPoint(VECTOR3D{-1.0f, 4.0f, 0.0f});
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.minPoint.y, 2.0f);
    EXPECT_EQ(box.maxPoint.z, 3.0f);
    BOX3D other;
    // The last three values are half sizes: 5 about a centre of 0 reaches down to -5.
    other.SetFromCentre(0.0f, 0.0f, 0.0f, 5.0f, 0.5f, 0.5f);
    box.ExtendByBox(other);
    EXPECT_EQ(box.minPoint.x, -5.0f);
    EXPECT_EQ(box.minPoint.y, -0.5f);

    box.SetFromCorners(VECTOR3D{0.0f, 0.0f, 0.0f}, VECTOR3D{2.0f, 4.0f, 6.0f});
    // The centre (1, 2, 3) stays and the half sizes (1, 2, 3) are halved, so y runs from 1 to 3
    // and z from 1.5 to 4.5.
    box.ScaleAboutCentre(0.5f);
    EXPECT_EQ(box.minPoint.x, 0.5f);
    EXPECT_EQ(box.maxPoint.y, 3.0f);
    EXPECT_EQ(box.minPoint.z, 1.5f);
    VECTOR3D corners[8];
    // The corner's index works as three bits that choose the maximum over the minimum: 1 for x, 2
    // for y and 4 for z. Corner 0 is therefore the lower corner of the box and corner 7 the upper
    // one.
    box.Corners(corners);
    EXPECT_TRUE(VECTOR3D::Equal(corners[0], box.minPoint));
    EXPECT_TRUE(VECTOR3D::Equal(corners[7], box.maxPoint));
    EXPECT_EQ(corners[1].x, box.maxPoint.x);
    EXPECT_EQ(corners[1].y, box.minPoint.y);
    EXPECT_EQ(corners[2].y, box.maxPoint.y);
    EXPECT_EQ(corners[4].z, box.maxPoint.z);
    EXPECT_EQ(corners[4].x, box.minPoint.x);
    BOX3D same = box;
    EXPECT_FALSE(same.Differs(box));
    same.maxPoint.z += 1.0f;
    EXPECT_TRUE(same.Differs(box));
}

TEST(FrameworkValues, ScalarRoutines) {
    struct Case {
        double x, y, angle;
    };
    // Angles run from -pi/2 up to just below 3 pi/2, so the third quadrant differs from atan2:
    // (-1, -1) gives 5 pi/4 instead of -3 pi/4. The origin has no direction and gives 0.
    const Case cases[] = {
        {0, 0, 0},         {0, 2, kPi / 2},       {0, -2, -kPi / 2}, {1, 1, kPi / 4}, {-1, 1, 3 * kPi / 4},
        {1, -1, -kPi / 4}, {-1, -1, 5 * kPi / 4}, {-1, 0, kPi},      {2, 0, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(Angle2D(c.x, c.y), c.angle, 1e-12) << c.x << ", " << c.y;
    EXPECT_DOUBLE_EQ(SafeLog(std::exp(2.0)), 2.0);
    // Zero has no logarithm; the routine answers this tiny positive number instead of minus
    // infinity.
    EXPECT_EQ(SafeLog(0.0), 1e-30);
    EXPECT_DOUBLE_EQ(LogBase(8.0, 2.0), 3.0);
    EXPECT_DOUBLE_EQ(ExponentFromShininess(1.0), 2048.0);
    // The inverse of the line above, so 1 and 2048 map onto each other.
    EXPECT_DOUBLE_EQ(ShininessFromExponent(2048.0), 1.0);
    EXPECT_EQ(ShininessFromExponent(0.0), 0.0);
}

// Uses Eigen as an independent reference for random triangles, then checks what the routines
// answer when points coincide.
TEST(FrameworkValues, PlanesThroughThreePointsAgreeWithEigen) {
    std::mt19937 engine(7);
    // The seed is fixed, so the same 30 triangles are tested in every run.
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    for (int n = 0; n < 30; ++n) {
        VECTOR3D p[3];
        for (VECTOR3D& v : p)
            v.Set(coordinate(engine), coordinate(engine), coordinate(engine));
        double plane[4];
        ASSERT_EQ(PlaneFromPoints(p[0], p[1], p[2], plane), 1);
        auto e = Eigen::Hyperplane<double, 3>::Through(Eigen::Vector3d(p[0].x, p[0].y, p[0].z),
                                                       Eigen::Vector3d(p[1].x, p[1].y, p[1].z),
                                                       Eigen::Vector3d(p[2].x, p[2].y, p[2].z));
        // Same orientation as (b - a) x (c - a).
        Eigen::Vector3d ours(plane[0], plane[1], plane[2]);
        // Eigen may point its normal to the other side. The sign brings it to ours before normals
        // and offsets are compared, and the cross product below settles the orientation by itself.
        double sign = ours.dot(e.normal()) < 0 ? -1.0 : 1.0;
        EXPECT_LE((ours - sign * e.normal()).cwiseAbs().maxCoeff(), 1e-9);
        // The offset is the d in n.p + d = 0, so it has to change sign together with the normal.
        EXPECT_NEAR(plane[3], sign * e.offset(), 1e-6);
        Eigen::Vector3d cross =
            (Eigen::Vector3d(p[1].x, p[1].y, p[1].z) - Eigen::Vector3d(p[0].x, p[0].y, p[0].z))
                .cross(Eigen::Vector3d(p[2].x, p[2].y, p[2].z) - Eigen::Vector3d(p[0].x, p[0].y, p[0].z));
        EXPECT_GT(cross.dot(ours), 0.0);
        VECTOR3D normal;
        EXPECT_EQ(PlaneNormalFromPoints(p[0], p[1], p[2], normal), 1);
        EXPECT_FLOAT_EQ(normal.y, float(plane[1]));
    }
    VECTOR3D a{1.0f, 1.0f, 1.0f}, b{2.0f, 2.0f, 2.0f};
    double plane[4], normal[4];
    // Two equal points span no plane. The routine answers 0 but still fills the output, so a
    // caller that ignores the answer reads defined values.
    EXPECT_EQ(PlaneFromPoints(a, b, b, plane), 0);
    EXPECT_EQ(plane[0], 1.0);
    EXPECT_EQ(plane[3], 1.0);
    EXPECT_EQ(PlaneNormalFromPoints(a, a, b, normal), 0);
    EXPECT_EQ(normal[3], 1.0);
    // In the four-component form the last value tells the cases apart too: 0 for a real normal, 1
    // after a failure.
    EXPECT_EQ(PlaneNormalFromPoints(a, b, VECTOR3D{0.0f, 1.0f, 0.0f}, normal), 1);
    EXPECT_EQ(normal[3], 0.0);
}

TEST(FrameworkValues, AffinePartsDropAndRestoreTheirW) {
    AFFINEPARTS parts;
    parts.t[3] = 5.0;
    parts.k[3] = 7.0;
    parts.q[2] = 0.25;
    parts.f = -1.0;
    AFFINEPARTSF f;
    // The float form has no place for the fourth components of t and k, so the 5 and 7 set above
    // are lost and come back as 0.
    AffinePartsToFloat(parts, f);
    // 0.25 is exact in both float and double, so it survives the round trip unchanged.
    EXPECT_EQ(f.q[2], 0.25f);
    EXPECT_EQ(f.f, -1.0f);
    AFFINEPARTS back;
    AffinePartsFromFloat(f, back);
    EXPECT_EQ(back.t[3], 0.0);
    EXPECT_EQ(back.k[3], 0.0);
    EXPECT_EQ(back.q[2], 0.25);
}

TEST(FrameworkValues, TextRoutinesSplitAtEitherSeparatorAndStayInTheirBuffers) {
    // Null and empty text both answer null, so callers need to handle only one kind of missing
    // text.
    EXPECT_EQ(CopyText(nullptr), nullptr);
    EXPECT_EQ(CopyText(""), nullptr);
    char* copy = CopyText("name");
    EXPECT_STREQ(copy, "name");
    FreeText(copy);

    struct Case {
        const char* path;
        size_t size;
        int answer;
        const char* directory;
    };
    // The cut is at the last separator of either kind. The answer says whether a folder was found,
    // not whether it fitted: with 6 bytes "/home/user" is shortened to "/home" plus its
    // terminator, and with 1 byte only the terminator is left, yet both answer 1.
    const Case cases[] = {
        {"C:\\drawings\\plan.dwg", 64, 1, "C:\\drawings"},
        {"/home/user/plan.dxf", 64, 1, "/home/user"},
        {"a/b\\c", 64, 1, "a/b"},
        {"/plan.dxf", 64, 0, ""}, // only a separator at the first character
        {"plan.dxf", 64, 0, ""},
        {"/home/user/plan.dxf", 6, 1, "/home"},
        {"/home/user/plan.dxf", 1, 1, ""},
    };
    for (const Case& c : cases) {
        // Larger than the biggest size in the table, so the byte just behind the stated size can
        // be examined.
        char out[80];
        std::memset(out, 'x', sizeof(out));
        EXPECT_EQ(DirectoryPart(c.path, out, c.size), c.answer) << c.path;
        EXPECT_STREQ(out, c.directory) << c.path;
        EXPECT_EQ(out[c.size], 'x') << c.path; // nothing written past the buffer
    }

    // A separator of either kind at the end is kept as it is, and empty text stays empty. "abc" in
    // 4 bytes already fills the buffer with its terminator, so nothing is added; a fifth byte
    // makes room.
    const std::tuple<std::string, size_t, std::string> appends[] = {
        {"folder", 64, "folder/"}, {"folder/", 64, "folder/"}, {"folder\\", 64, "folder\\"}, {"", 64, ""},
        {"abc", 4, "abc"},         {"abc", 5, "abc/"}};
    for (const auto& [path, size, expected] : appends) {
        char buffer[64] = {};
        std::strcpy(buffer, path.c_str());
        AppendBackslash(buffer, size);
        EXPECT_EQ(std::string(buffer), expected);
    }

    char name[] = "drawing.dwg";
    // Cuts the text in place at its last dot and answers the part behind it, so it needs a
    // writable array and not a literal.
    EXPECT_STREQ(SplitExtension(name), "dwg");
    EXPECT_STREQ(name, "drawing");
    char plain[] = "drawing";
    EXPECT_EQ(SplitExtension(plain), nullptr);
    char twoDots[] = "a.b.c";
    EXPECT_STREQ(SplitExtension(twoDots), "c");
    EXPECT_STREQ(twoDots, "a.b");
    EXPECT_STREQ(SkipSpaces(" \t x y"), "x y");

    char bounded[4];
    CopyTextInto(bounded, sizeof(bounded), "longer");
    EXPECT_STREQ(bounded, "lon");
    EXPECT_TRUE(EqualIgnoringCase("DWG", "dwg"));
    EXPECT_FALSE(EqualIgnoringCase("dwg", "dwgx"));
}

TEST(FrameworkPool, BlocksHoldTheirCapacityAndRefuseLargerRequests) {
    MemPool pool(5);
    EXPECT_EQ(pool.Capacity(), 63988u);
    std::vector<char*> blocks;
    // Fifteen requests take 60000 of the 63988 bytes. The remaining 3988 are too few for another
    // 4000, so the sixteenth opens a second block.
    for (int i = 0; i < 15; ++i) {
        char* p = static_cast<char*>(pool.Alloc(4000));
        ASSERT_NE(p, nullptr);
        // Each piece gets its own fill value, so an overlap would show when the last bytes are
        // compared below.
        std::memset(p, i, 4000);
        blocks.push_back(p);
    }
    EXPECT_EQ(pool.BlockCount(), 1);
    // 4000 is a multiple of 8, so neighbours follow each other without padding.
    EXPECT_EQ(blocks[1] - blocks[0], 4000);
    EXPECT_NE(pool.Alloc(4000), nullptr);
    EXPECT_EQ(pool.BlockCount(), 2);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(blocks[i][3999], char(i));

    // A request above the capacity is refused, never truncated to its low 16 bits.
    EXPECT_EQ(pool.Alloc(65636), nullptr);
    EXPECT_EQ(pool.Alloc(63989), nullptr);
    EXPECT_EQ(pool.Alloc(0), nullptr);
    // Exactly the capacity is still allowed. The second block is partly used, so this takes a
    // third one for itself.
    void* whole = pool.Alloc(63988);
    ASSERT_NE(whole, nullptr);
    std::memset(whole, 1, 63988);
    EXPECT_EQ(pool.BlockCount(), 3);

    // Odd sizes keep later addresses aligned for any record.
    void* odd = pool.Alloc(3);
    void* next = pool.Alloc(8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(odd) % 8, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % 8, 0u);

    EXPECT_EQ(pool.DuplicateText(""), nullptr);
    EXPECT_STREQ(pool.DuplicateText("layer"), "layer");
    unsigned char* zeroed = static_cast<unsigned char*>(pool.AllocZeroed(100));
    EXPECT_EQ(zeroed[99], 0);
    // Drops all blocks at once, so none of the pointers handed out above may be used afterwards.
    // The pool itself can go on allocating.
    pool.Reset();
    EXPECT_EQ(pool.BlockCount(), 0);
    EXPECT_EQ(pool.TotalAllocated(), 0u);
    EXPECT_NE(pool.Alloc(10), nullptr);
}

// Bit patterns of a point, the key of the dictionaries.
std::tuple<uint32_t, uint32_t, uint32_t> Bits(const VECTOR3D& p) {
    uint32_t b[3];
    // Copying the bits keeps 0.0 and -0.0 apart, which a float comparison would treat as equal.
    std::memcpy(b, &p, sizeof(b));
    return {b[0], b[1], b[2]};
}

TEST(FrameworkPointDictionary, WeldsEqualBitPatternsInInsertionOrder) {
    MemPool pool;
    // The second argument turns welding on; with false, as further down, every point is appended
    // even if it is already there.
    POINTDICT3D dictionary(pool, true);
    std::mt19937 engine(3);
    // Five values in three components allow 5 * 5 * 5 = 125 different points, so the 2000 draws
    // repeat most of them.
    const float values[] = {0.0f, -0.0f, 1.0f, -2.5f, 3.25f};
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int32_t> expected;
    std::vector<VECTOR3D> order;
    for (int n = 0; n < 2000; ++n) {
        VECTOR3D p{values[engine() % 5], values[engine() % 5], values[engine() % 5]};
        // A new point gets the number of points before it as its index; for a known one emplace
        // changes nothing and yields the index given earlier.
        auto [it, inserted] = expected.emplace(Bits(p), int32_t(expected.size()));
        if (inserted)
            order.push_back(p);
        int32_t index = -1;
        POINTENTRY3D* entry = dictionary.AddPoint(p, &index);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(index, it->second);
        EXPECT_EQ(entry->index, index);
    }
    EXPECT_EQ(dictionary.count, 125); // 0.0 and -0.0 are different entries
    std::vector<float> copied(size_t(dictionary.count) * 3);
    dictionary.CopyPoints(copied.data());
    int32_t i = 0;
    // The chain of entries has to follow the order of first insertion, the same order CopyPoints
    // uses.
    for (POINTENTRY3D* e = dictionary.first; e; e = e->next, ++i) {
        EXPECT_EQ(e->index, i);
        EXPECT_EQ(Bits(e->point), Bits(order[size_t(i)]));
        // Three floats of 4 bytes for each point, without padding between points.
        EXPECT_EQ(std::memcmp(&copied[size_t(i) * 3], &order[size_t(i)], 12), 0);
    }
    EXPECT_EQ(i, 125);

    POINTDICT3D appending(pool, false);
    int32_t first = -1, second = -1;
    appending.AddPoint(VECTOR3D{1.0f, 2.0f, 3.0f}, &first);
    appending.AddPoint(VECTOR3D{1.0f, 2.0f, 3.0f}, &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    POINTDICT2D flat(pool, true);
    int32_t a = -1, b = -1, c = -1;
    flat.AddPoint(VECTOR2D{0.5f, 0.0f}, &a);
    flat.AddPoint(VECTOR2D{0.5f, -0.0f}, &b);
    flat.AddPoint(VECTOR2D{0.5f, 0.0f}, &c);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 0);
}

// Counts what FreeItem is handed.
class CountingCollection : public TCollection {
public:
    CountingCollection() : TCollection(10, 10) {}
    // The items are addresses inside a local array, so they are only counted here and must not be
    // released.
    void FreeItem(void*) override { ++freed; }
    int freed = 0;
};

TEST(FrameworkCollection, GrowsByItsStepAndChecksIndices) {
    int values[12];
    TCollection c(10, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(c.Insert(&values[i]), i);
    EXPECT_EQ(c.limit, 10);
    // The eleventh item no longer fits the 10 places, so the limit grows by one step of 10.
    c.Insert(&values[10]);
    EXPECT_EQ(c.limit, 20);
    EXPECT_EQ(c.count, 11);

    TCollection five(10, 10);
    for (int i = 0; i < 5; ++i)
        five.Insert(&values[i]);
    EXPECT_EQ(five.At(5), nullptr);
    EXPECT_EQ(five.At(-1), nullptr);
    EXPECT_EQ(five.At(4), &values[4]);
    // With 5 items, position 7 would leave a gap, so the insertion is refused and the count stays.
    EXPECT_FALSE(five.AtInsert(7, &values[11]));
    EXPECT_EQ(five.count, 5);
    five.AtInsert(0, &values[11]);
    EXPECT_EQ(five.At(0), &values[11]);
    EXPECT_EQ(five.At(1), &values[0]);
    five.AtRemove(0);
    // The items are now 4, 1, 2, 3, 0. Removing 2 below closes the gap, so 3 moves to index 2.
    five.Exchange(0, 4);
    EXPECT_EQ(five.At(0), &values[4]);
    EXPECT_EQ(five.At(4), &values[0]);
    five.Remove(&values[2]);
    EXPECT_EQ(five.IndexOf(&values[2]), -1);
    EXPECT_EQ(five.IndexOf(&values[3]), 2);
    five.AtPut(9, &values[9]); // out of range: nothing
    EXPECT_EQ(five.count, 4);

    // A limit of 0 means no array yet; the first insertion grows it by the step of 4.
    TCollection empty(0, 4);
    EXPECT_EQ(empty.items, nullptr);
    EXPECT_EQ(empty.Insert(&values[0]), 0);
    EXPECT_EQ(empty.limit, 4);
    // With a step of 0 there is no way to grow, so the insertion answers -1 and the count stays 0.
    TCollection stuck(0, 0);
    EXPECT_EQ(stuck.Insert(&values[0]), -1);
    EXPECT_EQ(stuck.count, 0);

    CountingCollection owning;
    for (int i = 0; i < 4; ++i)
        owning.Insert(&values[i]);
    // Free and AtFree each hand one item to FreeItem and remove it from the collection; FreeAll
    // then does the same for the two that are left.
    owning.Free(&values[1]);
    owning.AtFree(0);
    EXPECT_EQ(owning.freed, 2);
    EXPECT_EQ(owning.count, 2);
    owning.FreeAll();
    EXPECT_EQ(owning.freed, 4);
    EXPECT_EQ(owning.count, 0);
}

TEST(FrameworkCollection, IndicesBeyondSixteenBits) {
    std::vector<int> values(40000);
    // The large step keeps the number of regrowths low for 40000 items.
    TCollection c(10, 1000);
    for (int& v : values)
        c.Insert(&v);
    EXPECT_EQ(c.IndexOf(&values[39999]), 39999);
    // The first index that does not fit a signed 16-bit number.
    EXPECT_EQ(c.IndexOf(&values[32768]), 32768);
    EXPECT_EQ(c.At(39999), &values[39999]);
}

TEST(FrameworkCollection, SortedCollectionsKeepOrderAndRefuseDuplicates) {
    TStringCollection strings(10, 10);
    // The arrays ab and ab2 hold the same text at different addresses, so they show that the
    // comparison goes by content. The byte 0xE9 would sort first if it were taken as a signed
    // char.
    char b[] = "b", ab[] = "ab", a[] = "a", high[] = "\xE9", ab2[] = "ab";
    EXPECT_GE(strings.Insert(b), 0);
    EXPECT_GE(strings.Insert(high), 0);
    EXPECT_GE(strings.Insert(ab), 0);
    EXPECT_GE(strings.Insert(a), 0);
    ASSERT_EQ(strings.count, 4);
    EXPECT_EQ(strings.At(0), a);
    EXPECT_EQ(strings.At(1), ab);
    EXPECT_EQ(strings.At(2), b);
    EXPECT_EQ(strings.At(3), high); // bytes compare unsigned
    // A duplicate is refused with -1 while duplicates are off.
    EXPECT_EQ(strings.Insert(ab2), -1);
    EXPECT_EQ(strings.IndexOf(ab2), 1);
    char missing[] = "c";
    EXPECT_EQ(strings.IndexOf(missing), -1);
    int32_t index = -1;
    EXPECT_FALSE(strings.Search(missing, index));
    // A failed search still gives the place where the text belongs: behind "a", "ab" and "b" and
    // before the 0xE9 entry.
    EXPECT_EQ(index, 3);

    strings.duplicates = 1;
    EXPECT_EQ(strings.Insert(ab2), 1); // before the first equal entry
    EXPECT_EQ(strings.count, 5);

    TStringCollection empty(0, 10);
    // Searching without any items must not touch the array, which may not exist yet, and gives 0
    // as the place to insert.
    EXPECT_FALSE(empty.Search(a, index));
    EXPECT_EQ(index, 0);

    // The base Compare answers 0: every item equals every other.
    TSortedCollection plain(10, 10);
    EXPECT_EQ(plain.Insert(a), 0);
    // Because everything counts as equal, the second item is taken for a duplicate. A derived
    // collection needs its own Compare to hold more than one.
    EXPECT_EQ(plain.Insert(b), -1);
}

} // namespace
