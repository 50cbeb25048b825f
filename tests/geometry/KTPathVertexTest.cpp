/*
 * Checks the corner data that a path vertex derives from its two edge normals, then the growth and
 * copy rules of the vertex, index and face arrays. The vertex tests set an incoming and an
 * outgoing normal, run ComputeCorner and read miter factor, split flag, offsets and shading
 * normals. The array tests pin exact capacities and byte counts, so a changed growth step or
 * element size fails them.
 */
#include "geometry/KTPathVertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A vertex whose incoming normal points along angle a and outgoing along angle b (degrees).
KTPathVertex Corner(double a, double b, uint32_t flags = 0) {
    auto unit = [](double degrees) {
        const double r = degrees * std::numbers::pi / 180;
        return CVector(std::cos(r), std::sin(r), 0);
    };
    KTPathVertex v;
    v.SetFlags(flags);
    v.SetNormal(unit(a), KTPathVertex::kIncoming);
    v.SetNormal(unit(b), KTPathVertex::kOutgoing);
    v.ComputeCorner();
    return v;
}

} // namespace

TEST(KTPathVertex, CornerGeometry) {
    // The miter factor is 1 / cos(half the turn): 90 degrees gives 1.414, 100 gives 1.556. At 179
    // it would be about 115, so the expected 4 is a cap. Of these turns only the counter-clockwise
    // ones beyond 90 degrees split.
    struct Case {
        const char* what;
        double in, out; // normal angles; out > in turns counter-clockwise
        double miter;
        bool split;
    } cases[] = {
        {"collinear", 90, 90, 1, false},
        {"right angle clockwise", 90, 0, std::sqrt(2.0), false},
        {"right angle counter-clockwise", 0, 90, std::sqrt(2.0), false}, // 0.7071 is not below 0.707
        {"100 degrees counter-clockwise", 0, 100, 1 / std::cos(50 * std::numbers::pi / 180), true},
        {"hairpin counter-clockwise", 0, 179, 4, true},
        {"hairpin clockwise", 0, -179, 4, false},
    };
    for (const Case& c : cases) {
        const KTPathVertex v = Corner(c.in, c.out);
        EXPECT_NEAR(v.GetMiterFactor(), c.miter, 1e-9) << c.what;
        EXPECT_EQ(v.IsSplitCorner(), c.split) << c.what;
        EXPECT_NEAR(v.GetNormal(KTPathVertex::kCorner).Length(), 1, 1e-12) << c.what;
    }
    // Offsets: mitred on a plain corner, along each edge on a split one.
    const KTPathVertex plain = Corner(90, 0);
    // The normals (0, 1) and (1, 0) give a corner direction at 45 degrees, and distance 1 times
    // the factor 1.414 lands on (1, 1).
    EXPECT_NEAR((plain.GetOffset(1, 1) - CVector(1, 1, 0)).Length(), 0, 1e-12);
    EXPECT_EQ(plain.GetOffset(1, 1), plain.GetOffset(1, 3));
    const KTPathVertex split = Corner(0, 100);
    EXPECT_NEAR((split.GetOffset(2, 1) - CVector(2, 0, 0)).Length(), 0, 1e-12);
    // A mitred offset would be 2 * 1.556 = 3.11 long, so length 2 shows that the miter is not
    // applied.
    EXPECT_NEAR(split.GetOffset(2, 3).Length(), 2, 1e-12);
    // The tolerance is tight enough to demand the four-digit constants: the exact sine differs
    // from 0.7071 by about 7e-6.
    EXPECT_NEAR((plain.GetOffsetSin45(1, 1) - plain.GetOffset(1, 1) * 0.7071).Length(), 0, 1e-15);
    EXPECT_NEAR((plain.GetOffsetVersin45(1, 1) - plain.GetOffset(1, 1) * 0.2929).Length(), 0, 1e-15);
}

TEST(KTPathVertex, ShadingNormals) {
    const KTPathVertex smooth = Corner(70, 110, KTPathVertex::kSmooth);
    EXPECT_NEAR((smooth.GetShadingNormal(1) - CVector(0, 1, 0)).Length(), 0, 1e-12);
    KTPathVertex sharp;
    sharp.SetNormal({0, 1, 0}, KTPathVertex::kIncoming);
    sharp.SetNormal({1, 0, 0}, KTPathVertex::kOutgoing);
    sharp.ComputeCorner();
    EXPECT_EQ(sharp.GetShadingNormal(3), CVector(1, 0, 0));
    EXPECT_EQ(sharp.GetShadingNormal(1), CVector(0, 1, 0));
    // The first argument adds a z part before normalising: 1 gives -1, 3 gives +1, and 2 or the
    // out-of-range 7 gives none.
    EXPECT_NEAR((sharp.GetBlendedNormal(1, 3) - CVector(std::sqrt(0.5), 0, -std::sqrt(0.5))).Length(), 0,
                1e-12);
    EXPECT_NEAR((sharp.GetBlendedNormal(3, 3) - CVector(std::sqrt(0.5), 0, std::sqrt(0.5))).Length(), 0,
                1e-12);
    EXPECT_EQ(sharp.GetBlendedNormal(2, 3), CVector(1, 0, 0));
    EXPECT_EQ(sharp.GetBlendedNormal(7, 3), CVector(1, 0, 0)); // (n + 0) / 2 normalised
}

TEST(KTPathVertexArray, GrowthAndEdits) {
    KTPathVertexArray a;
    KTPathVertex v;
    v.SetPosition({1, 0, 0});
    a.SetAtGrow(10, v);
    EXPECT_EQ(a.GetSize(), 11);
    EXPECT_EQ(a.GetCapacity(), 11);
    a.Add(v);
    // Growth adds 32 slots to the 11 in use, and the memory size below counts capacity, not the 12
    // used elements.
    EXPECT_EQ(a.GetCapacity(), 43);
    EXPECT_EQ(a.GetMemorySize(), 16 + 43 * 112);
    KTPathVertex w;
    w.SetPosition({2, 0, 0});
    a.InsertAt(0, w, 2);
    EXPECT_EQ(a.GetSize(), 14);
    EXPECT_EQ(a.GetAt(1).GetPosition().x, 2);
    EXPECT_EQ(a.GetAt(12).GetPosition().x, 1);
    a.RemoveAt(0, 2);
    EXPECT_EQ(a.GetAt(10).GetPosition().x, 1);
    a.FreeExtra();
    EXPECT_EQ(a.GetCapacity(), 12);
    KTPathVertexArray b;
    b.Copy(a);
    EXPECT_EQ(b.GetSize(), 12);
    // The array is inserted into itself, so growing must not lose the source elements.
    b.InsertAt(1, b);
    EXPECT_EQ(b.GetSize(), 24);
    b.RemoveAll();
    EXPECT_EQ(b.GetCapacity(), 0);
}

TEST(KTIndexArray, ReverseAndFaces) {
    KTIndexArray indices;
    for (uint16_t i = 0; i < 5; ++i)
        indices.Add(i);
    EXPECT_EQ(indices.GetCapacity(), 9); // 1, then 1 + 8
    indices.Reverse();
    EXPECT_EQ(indices.GetAt(0), 4);
    // Reverse also drops the spare capacity, from 9 to 5.
    EXPECT_EQ(indices.GetCapacity(), 5);
    EXPECT_EQ(indices.GetMemorySize(), 16 + 5 * 2);

    KTFacePrimitive face;
    EXPECT_EQ(face.m_kind, 0);
    face.m_indices.Copy(indices);
    face.m_kind = KTFacePrimitive::triangles;
    KTFacePrimitiveArray faces;
    faces.Add(face);
    KTFacePrimitive copy = faces.GetAt(0);
    copy.m_indices.SetAt(0, 99);
    EXPECT_EQ(faces.ElementAt(0).m_indices.GetAt(0), 4); // deep copies
    // The last two terms are the nested index array's own 26 bytes, so the total of 70 includes
    // storage held by the elements.
    EXPECT_EQ(faces.GetMemorySize(), 16 + 28 + 16 + 5 * 2);
}
