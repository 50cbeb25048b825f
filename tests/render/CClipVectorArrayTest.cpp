#include "render/CClipVectorArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/ArchiveBytes.h"

using kalvotest::Bytes;
using kalvotest::ByteWriter;

namespace {

KTProjectedVertex V(double x, double y, double z, double w = 1.0) {
    KTProjectedVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    return v;
}

// The rule written out plainly: the bucket of the truncated scaled coordinates, then the newest
// stored point of that bucket within the tolerance in every coordinate, else a new index.
struct FindOrAddModel {
    double tolerance;
    std::vector<std::vector<double>> points; // as stored, in index order

    static uint32_t Low32(double v) { return uint32_t(uint64_t(int64_t(std::trunc(v)))); }
    static uint32_t Bucket(const std::vector<double>& p) {
        const double k[3] = {326.0, 694.7, 1423.6};
        uint32_t h = 0;
        for (size_t i = 0; i < p.size(); ++i)
            h ^= Low32(p[i] * k[i]);
        return h % 1000;
    }
    bool Near(const std::vector<double>& a, const std::vector<double>& b) const {
        for (size_t i = 0; i < a.size(); ++i) {
            const double d = std::fabs(a[i] - b[i]);
            if (a.size() == 2 ? !(float(d) < float(tolerance)) : !(d < tolerance))
                return false;
        }
        return true;
    }
    int FindOrAdd(const std::vector<double>& p) {
        for (size_t i = points.size(); i-- > 0;) {
            if (Bucket(points[i]) == Bucket(p) && Near(points[i], p))
                return int(i);
        }
        points.push_back(p);
        return int(points.size()) - 1;
    }
};

// Points that repeat exactly, come back within and just beyond the tolerance, and sit on both sides
// of a truncation boundary of the bucket keys.
std::vector<std::vector<double>> TrickyPoints(int dims, double tol, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    std::uniform_int_distribution<int> pick(0, 6);
    std::vector<std::vector<double>> out;
    const double k[3] = {326.0, 694.7, 1423.6};
    for (int i = 0; i < 3000; ++i) {
        std::vector<double> p(static_cast<size_t>(dims));
        if (out.empty() || pick(rng) == 0) {
            for (double& c : p)
                c = coord(rng);
        } else {
            p = out[size_t(rng()) % out.size()];
            const int axis = int(rng() % uint32_t(dims));
            switch (pick(rng)) {
            case 1: // exact repeat
                break;
            case 2: // just inside
                p[size_t(axis)] += tol * 0.999;
                break;
            case 3: // at the tolerance, or a hair beyond
                p[size_t(axis)] += (rng() & 1) ? tol : -tol * 1.001;
                break;
            case 4: { // the nearest truncation boundary of the axis, straddled by a tenth of the tolerance
                const double boundary = std::round(p[size_t(axis)] * k[axis]) / k[axis];
                p[size_t(axis)] = boundary + ((rng() & 1) ? tol * 0.1 : -tol * 0.1);
                break;
            }
            default: // far off in every coordinate
                for (double& c : p)
                    c += tol * 3;
            }
        }
        out.push_back(p);
    }
    return out;
}

} // namespace

TEST(CClipVectorArrayTest, FindOrAddAgreesWithTheBruteForceRule) {
    for (double tol : {CClipVectorArray::kDefaultTolerance, 0.0001}) {
        CClipVectorArray a;
        a.SetTolerance(tol);
        FindOrAddModel model{tol, {}};
        int straddled = 0;
        for (const auto& p : TrickyPoints(3, tol, 7)) {
            const int expected = model.FindOrAdd(p);
            const int got = a.FindOrAdd(V(p[0], p[1], p[2], 0.5));
            ASSERT_EQ(got, expected) << p[0] << " " << p[1] << " " << p[2];
            straddled += expected == a.GetSize() - 1 ? 0 : 1;
        }
        EXPECT_EQ(a.GetSize(), int(model.points.size()));
        EXPECT_GT(straddled, 100);
        for (int i = 0; i < a.GetSize(); ++i)
            ASSERT_EQ(a[i].tag, i);
    }
    CVector2DArray b;
    FindOrAddModel model{double(CVector2DArray::kTolerance), {}};
    for (const auto& p : TrickyPoints(2, double(CVector2DArray::kTolerance), 11))
        ASSERT_EQ(b.FindOrAdd(CVector2D(p[0], p[1])), model.FindOrAdd(p)) << p[0] << " " << p[1];
}

TEST(CClipVectorArrayTest, MatchingEdgeCases) {
    CClipVectorArray a;
    a.SetTolerance(0.0001);
    EXPECT_EQ(a.FindOrAdd(V(0, 2, 3)), 0);
    EXPECT_EQ(a.FindOrAdd(V(0.00005, 2, 3, 7.0)), 0); // within, w ignored
    EXPECT_EQ(a.FindOrAdd(V(0, 2, 3.0001)), 1);       // at the tolerance: new
    EXPECT_EQ(a.GetSize(), 2);
    // Within tolerance but across a truncation boundary of x * 326: stored twice.
    const double edge = 1.0 / 326.0 * 5.0;
    const int below = a.FindOrAdd(V(edge - 0.00001, 0, 0));
    const int above = a.FindOrAdd(V(edge + 0.00001, 0, 0));
    EXPECT_NE(below, above);
    // The newest of two matching points wins.
    const int older = a.FindOrAdd(V(10, 10, 10));
    const int newer = a.Add(V(10.00003, 10, 10));
    EXPECT_EQ(a.FindOrAdd(V(10.00002, 10, 10)), older); // Add does not enter the hash
    EXPECT_NE(newer, older);
    // Coordinates too large to truncate key as 0; a point that is not a number never matches.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int n1 = a.FindOrAdd(V(nan, 0, 0));
    EXPECT_NE(a.FindOrAdd(V(nan, 0, 0)), n1);
    const int h = a.FindOrAdd(V(1e300, -1e300, 0));
    EXPECT_EQ(a.FindOrAdd(V(1e300, -1e300, 0)), h);
    const int zero = a.FindOrAdd(V(0, 0, 0)); // bucket 0, nothing near
    EXPECT_EQ(zero, a.GetSize() - 1);

    // Emptying drops the table; nothing of the old contents is found.
    a.SetSize(0);
    EXPECT_FALSE(a.HasHash());
    EXPECT_EQ(a.FindOrAdd(V(1, 2, 3)), 0);
    EXPECT_EQ(a.GetSize(), 1);
    // Shrinking keeps the table; entries beyond the count are skipped.
    a.FindOrAdd(V(4, 5, 6));
    a.SetSize(1);
    EXPECT_EQ(a.FindOrAdd(V(4, 5, 6)), 1);

    CVector2DArray b;
    EXPECT_EQ(b.FindOrAdd(CVector2D(0, 0)), 0);
    EXPECT_EQ(b.FindOrAdd(CVector2D(0.000019, 0)), 0);
    EXPECT_EQ(b.FindOrAdd(CVector2D(0.00002, 0)), 1);
    EXPECT_EQ(b.FindOrAddExact(CVector2D(0.000019, 0)), 2);
    EXPECT_EQ(b.FindOrAddExact(CVector2D(0.000019, 0)), 2);
}

TEST(CClipVectorArrayTest, GrowingInsertingAndRemovingKeepIndexWords) {
    CClipVectorArray a;
    a.SetAt(2, V(2, 0, 0));
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetCapacity(), 3);
    a.SetAt(0, V(0, 0, 0));
    a.SetAt(1, V(1, 0, 0));
    a.InsertAt(1, V(9, 9, 9), 2); // [0, 9, 9, 1, 2]: moved ones keep their old words
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a.GetCapacity(), 67);
    const int tags[] = {0, 1, 2, 1, 2};
    const double xs[] = {0, 9, 9, 1, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a[i].tag, tags[i]) << i;
        EXPECT_EQ(a[i].x, xs[i]) << i;
    }
    a.RemoveAt(0, 2); // [9, 1, 2] with words 2, 1, 2
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[0].tag, 2);
    CClipVectorArray b;
    b.Add(V(7, 7, 7));
    b.InsertAt(0, a); // [9, 1, 2, 7], words set to the new positions except the moved 7
    EXPECT_EQ(b.GetSize(), 4);
    EXPECT_EQ(b[2].tag, 2);
    EXPECT_EQ(b[3].tag, 0);
    CClipVectorArray c;
    c = b;
    EXPECT_EQ(c[3].tag, 0);
    EXPECT_EQ(c[0].x, 9);
    c.FreeExtra();
    EXPECT_EQ(c.GetCapacity(), 4);

    CVector2DArray p;
    p.SetSize(2);
    p[1] = CVector2D(5, 5);
    p.SetSize(1);
    p.SetSize(3); // gained elements are (0, 0) again
    EXPECT_EQ(p[1], CVector2D(0, 0));
    p.ElementAt(2, CVector2D(3, 4));
    p.InsertAt(0, CVector2D(1, 1), 2);
    EXPECT_EQ(p.GetSize(), 5);
    EXPECT_EQ(p[4], CVector2D(3, 4));
}

TEST(CClipVectorArrayTest, ArchiveRecordsRoundTripAndRefuseOtherVersions) {
    CClipVectorArray a;
    KTProjectedVertex v = V(1.5, -2, 3, 4);
    v.clipFlags = 0x21;
    a.Add(v);
    a.Add(V(0, 0, 0));
    Bytes bytes = kalvotest::Store([&](KTArchive& ar) { a.Serialize(ar); });
    Bytes expected = ByteWriter()
                         .U32(1)
                         .U32(2)
                         .U32(1)
                         .F64(1.5)
                         .F64(-2)
                         .F64(3)
                         .F64(4)
                         .U8(0x21)
                         .I32(0)
                         .U32(1)
                         .F64(0)
                         .F64(0)
                         .F64(0)
                         .F64(1)
                         .U8(0)
                         .I32(1)
                         .bytes();
    EXPECT_EQ(bytes, expected);
    CClipVectorArray back;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[0].clipFlags, 0x21);
    EXPECT_EQ(back[1].tag, 1);
    EXPECT_EQ(back[0].w, 4);

    CVector2DArray p;
    p.Add(CVector2D(0.25, -8));
    Bytes pb = kalvotest::Store([&](KTArchive& ar) { p.Serialize(ar); });
    EXPECT_EQ(pb, ByteWriter().U32(1).U32(1).U32(1).F64(0.25).F64(-8).bytes());
    CVector2DArray pback;
    ASSERT_EQ(kalvotest::Load(pb, [&](KTArchive& ar) { pback.Serialize(ar); }), 0);
    EXPECT_EQ(pback[0], CVector2D(0.25, -8));

    // Version 2, a truncated record and a count far beyond the data.
    Bytes v2 = bytes;
    kalvotest::PutWord(v2, 0, 2);
    EXPECT_EQ(kalvotest::Load(v2, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badSchema);
    Bytes cut(bytes.begin(), bytes.end() - 3);
    EXPECT_EQ(kalvotest::Load(cut, [&](KTArchive& ar) { back.Serialize(ar); }),
              KTArchiveException::endOfFile);
    Bytes huge = ByteWriter().U32(1).U32(0x7FFFFFFF).U32(1).F64(0).F64(0).bytes();
    EXPECT_EQ(kalvotest::Load(huge, [&](KTArchive& ar) { pback.Serialize(ar); }),
              KTArchiveException::endOfFile);
    EXPECT_EQ(pback.GetSize(), 1); // a failed load leaves the array as it was

    EXPECT_STREQ(CClipVectorArray::s_runtimeClass.m_className, "CClipVectorArray");
    EXPECT_EQ(CVector2DArray::s_runtimeClass.m_schema, 0x80000001u);
    KTObject* made = FindRuntimeClass("CVector2DArray")->CreateObject();
    EXPECT_TRUE(made->IsKindOf(KT_RUNTIME_CLASS(CVector2DArray)));
    delete made;
}
