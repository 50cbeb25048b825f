/*
 * Tests the sphere and the geosphere by building each from its parameters and checking the
 * resulting mesh, and by feeding hand-laid archive bytes to their Serialize. The build helpers set
 * the parameters, regenerate and return an object that the test must Release. The byte helpers
 * nest: vector records go into the sphere's fields, which go into a sphere record, which in turn
 * is embedded whole in a version 2 geosphere record. Expected counts and texture coordinates come
 * from closed formulas, while volume and area are compared with those of the true ball.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CGeoSphereObject.h"
#include "geometry/CSphereObject.h"
#include "scene/CTransform.h"
#include "tests/geometry/PrimitiveTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace primitivetest;

namespace {

// Bytes of the sphere's own fields after the mesh record: two CVector records, segments, rings,
// radius, reserved.
constexpr size_t kSphereFieldBytes = 28 + 28 + 4 + 4 + 8 + 4;

// The setters only take the parameters, so Regenerate comes last to build the mesh from all three
// at once. The values may be out of range on purpose; tests then read back what the setters kept.
// The caller ends with Release.
CSphereObject* BuildSphere(int segments, int rings, double radius) {
    auto* sphere = Managed<CSphereObject>();
    sphere->SetSegments(segments);
    sphere->SetRings(rings);
    sphere->SetRadius(radius);
    sphere->Regenerate();
    return sphere;
}

CGeoSphereObject* BuildGeoSphere(int level, double radius) {
    auto* geo = Managed<CGeoSphereObject>();
    geo->SetSubdivisionLevel(level);
    geo->SetRadius(radius);
    geo->Regenerate();
    return geo;
}

// One record is a 4-byte version word of 1 and three 8-byte doubles, 28 bytes in all. That is the
// 28 counted twice in kSphereFieldBytes, so a change here must be made there too.
Bytes CVectorRecord(double x, double y, double z) {
    return ByteWriter().U32(1).F64(x).F64(y).F64(z).bytes();
}

// Fields are appended in archive order, and their sizes must add up to kSphereFieldBytes: 28 + 28
// + 4 + 4 + 8 + 4 = 76. Both vectors are zero; the reserved value can be set so that a round trip
// can show it is preserved.
Bytes SphereFields(int segments, int rings, double radius, int reserved = 0) {
    return ByteWriter()
        .Append(CVectorRecord(0, 0, 0))
        .Append(CVectorRecord(0, 0, 0))
        .I32(segments)
        .I32(rings)
        .F64(radius)
        .I32(reserved)
        .bytes();
}

// The leading 1 is the sphere's own version word, ahead of the mesh record. Tests that corrupt the
// version overwrite the word at offset 0.
Bytes SphereRecord(const Bytes& fields) {
    return ByteWriter()
        .U32(1)
        .Append(MeshRecordOf<CSphereObject>(4, kSphereFieldBytes))
        .Append(fields)
        .bytes();
}

// Returns 0 when the load succeeds, otherwise the archive exception's cause, such as badSchema.
// The object is passed by reference so a test can load several records into one object and see
// what each load replaces.
template <class T> int LoadInto(T& object, const Bytes& bytes) {
    return Load(bytes, [&](KTArchive& ar) { object.Serialize(ar); });
}

class SphereTest : public UndoFixture {};

} // namespace

// Two poles plus one full circle of vertices per inner ring give segments * (rings - 1) + 2
// vertices and 2 * segments * (rings - 1) triangles. For 7x9 that is 7 * 8 + 2 = 58 and 2 * 7 * 8
// = 112.
TEST_F(SphereTest, CountsClosedAndOutward) {
    struct {
        int segments, rings, vertices, triangles;
    } cases[] = {
        {16, 16, 242, 480},      // defaults
        {3, 2, 5, 6},            // fewest: a triangular bipyramid
        {7, 9, 58, 112},         // odd counts
        {256, 128, 32514, 65024} // largest
    };
    for (const auto& c : cases) {
        CSphereObject* sphere = BuildSphere(c.segments, c.rings, 0.5);
        SCOPED_TRACE(testing::Message() << c.segments << "x" << c.rings);
        EXPECT_EQ(sphere->GetVertexCount(), c.vertices);
        EXPECT_EQ(sphere->GetTriangleCount(), c.triangles);
        const Solid s = Measure(*sphere);
        EXPECT_TRUE(s.built);
        EXPECT_TRUE(s.closed);
        EXPECT_TRUE(s.outward);
        EXPECT_GT(s.volume, 0.0);
        sphere->Release();
    }
}

TEST_F(SphereTest, VolumeAndAreaConvergeToTheBall) {
    const double r = 0.8;
    const double volume = 4.0 / 3.0 * M_PI * r * r * r, area = 4.0 * M_PI * r * r;
    double lastError = 1e9;
    for (int n : {8, 32, 128}) {
        CSphereObject* sphere = BuildSphere(n, n, r);
        const Solid s = Measure(*sphere);
        const double error = std::fabs(s.volume - volume) + std::fabs(s.area - area);
        // Each pass has four times the divisions of the last, and an error of second order then
        // falls about 16 times, so a factor of 10 leaves some margin. The first pass compares
        // against 1e9 and sets the real baseline.
        EXPECT_LT(error, lastError / 10.0) << n;
        EXPECT_LT(s.volume, volume); // inscribed
        lastError = error;
        sphere->Release();
    }
    EXPECT_LT(lastError, 5e-3);
}

TEST_F(SphereTest, VertexOrderNormalsAndTextureCoordinates) {
    CSphereObject* sphere = BuildSphere(16, 16, 0.5);
    // Vertices run from the north pole at index 0, ring by ring, to the south pole at the last
    // index. With 16 segments, ring r and side s lie at 1 + (r - 1) * 16 + s, so V(15,0) is 225
    // and the south pole is 241.
    const int last = sphere->GetVertexCount() - 1;
    EXPECT_FLOAT_EQ(Position(*sphere, 0).y, 0.5f);
    EXPECT_FLOAT_EQ(Position(*sphere, last).y, -0.5f);
    // Ring 1, side 0 lies at latitude 90 - 180/16 degrees on the +x side.
    const CSVector v1 = Position(*sphere, 1);
    EXPECT_NEAR(v1.x, 0.5 * std::cos(M_PI / 2 - M_PI / 16), 1e-6);
    EXPECT_NEAR(v1.y, 0.5 * std::sin(M_PI / 2 - M_PI / 16), 1e-6);
    EXPECT_NEAR(v1.z, 0.0, 1e-7);
    // Every corner's normal index is its vertex index, and the normal is the unit radial direction.
    for (int t = 0; t < sphere->GetTriangleCount(); ++t) {
        const KTMeshTriangle& tri = sphere->GetTriangle(t);
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(tri.cornerNormals[k], tri.vertices[k]) << t;
    }
    const CSVector n1 = sphere->GetNormals()[1];
    EXPECT_NEAR(n1.x, v1.x / 0.5, 1e-6);
    EXPECT_NEAR(n1.y, v1.y / 0.5, 1e-6);

    // One side or ring moves u or v by 0.99 / 16 = 0.061875, starting from 0.99 and going down.
    // Fan corners at a pole take the u halfway along their side.
    const float au = 0.99f / 16, av = 0.99f / 16;
    struct {
        int triangle;
        int vertices[3];
        uint16_t flags;
        float u[3], v[3];
    } cases[] = {
        // North fan, side 0: (V(1,1), V(1,0), pole).
        {0, {2, 1, 0}, 0x11, {0.99f - au, 0.99f, 0.99f - 0.5f * au}, {0.99f - av, 0.99f - av, 0.99f}},
        // First band, side 0: (LR, LL, UL) then (UL, UR, LR).
        {16, {18, 17, 1}, 0xC011, {0.99f - au, 0.99f, 0.99f}, {0.99f - 2 * av, 0.99f - 2 * av, 0.99f - av}},
        {17, {1, 2, 18}, 0xC011, {0.99f, 0.99f - au, 0.99f - au}, {0.99f - av, 0.99f - av, 0.99f - 2 * av}},
        // South fan, side 0: (pole, V(15,0), V(15,1)).
        {464, {241, 225, 226}, 0x11, {0.99f - 0.5f * au, 0.99f, 0.99f - au}, {0.0f, av, av}},
        // South fan, last side closes on u = 0.
        {479, {241, 240, 225}, 0x11, {0.5f * au, au, 0.0f}, {0.0f, av, av}},
    };
    // The triangle numbers follow from the build order: 16 in the north fan, 14 bands of 32, then
    // the south fan from 16 + 448 = 464. Vertex 225 has u = 0.99 in triangle 464 but 0 in triangle
    // 479, so texture coordinates must stay per corner and cannot be shared per vertex.
    for (const auto& c : cases) {
        const KTMeshTriangle& t = sphere->GetTriangle(c.triangle);
        SCOPED_TRACE(c.triangle);
        // (Flag 0x2 is the projection side the plane pass computes.)
        EXPECT_EQ(t.shadingFlags & ~KTMeshTriangle::kFlipped, c.flags);
        EXPECT_EQ(t.smoothingGroups, 1u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(t.vertices[k], c.vertices[k]);
            EXPECT_NEAR(t.u[k], c.u[k], 1e-6f);
            EXPECT_NEAR(t.v[k], c.v[k], 1e-6f);
        }
    }
    sphere->Release();
}

TEST_F(SphereTest, HostileParametersAreClampedOrBuildNothing) {
    CSphereObject* sphere = BuildSphere(0, 1, 0.5);
    EXPECT_EQ(sphere->GetSegments(), CSphereObject::kMinSegments);
    EXPECT_EQ(sphere->GetRings(), CSphereObject::kMinRings);
    EXPECT_EQ(sphere->GetTriangleCount(), 6);
    sphere->SetSegments(1 << 30);
    sphere->SetRings(1 << 30);
    EXPECT_EQ(sphere->Regenerate(), 1);
    EXPECT_LE(sphere->GetVertexCount(), CMeshObject::kMaxElements);
    EXPECT_LE(sphere->GetTriangleCount(), CMeshObject::kMaxElements);
    // The sphere still holds the large mesh built just above, so the zero counts show that a
    // refused build also empties the old mesh. The radius read back must be finite even after NaN
    // was set.
    for (double radius : {0.0, -1.0, double(NAN), 1e-12}) {
        sphere->SetRadius(radius);
        EXPECT_EQ(sphere->BuildGeometry(), 0) << radius;
        EXPECT_EQ(sphere->GetTriangleCount(), 0);
        EXPECT_EQ(sphere->GetVertexCount(), 0);
        EXPECT_TRUE(std::isfinite(sphere->GetRadius()));
    }
    sphere->Release();

    CGeoSphereObject* geo = BuildGeoSphere(100, 0.5);
    EXPECT_EQ(geo->GetSubdivisionLevel(), CGeoSphereObject::kMaxLevel);
    // Every subdivision turns one triangle into four, hence 20 shifted left by two bits per level.
    EXPECT_EQ(geo->GetTriangleCount(), 20 << (2 * CGeoSphereObject::kMaxLevel));
    geo->SetSubdivisionLevel(-3);
    EXPECT_EQ(geo->GetSubdivisionLevel(), 0);
    geo->Release();
}

TEST_F(SphereTest, UndoContainsPointAndScale) {
    CSphereObject* sphere = BuildSphere(16, 16, 0.5);
    // Each setter gets its own step, so the first Undo restores only the radius and the second
    // only the rings.
    UndoManager::BeginStep("rings");
    sphere->SetRings(4);
    UndoManager::EndStep();
    UndoManager::BeginStep("radius");
    sphere->SetRadius(2.0);
    UndoManager::EndStep();
    sphere->Regenerate();
    EXPECT_EQ(sphere->GetTriangleCount(), 2 * 16 * 3);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_DOUBLE_EQ(sphere->GetRadius(), 0.5);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(sphere->GetRings(), 16);
    // No Regenerate is called after Undo or Redo, so these counts require undo itself to rebuild
    // the mesh: 2 * 16 * 15 = 480, then 2 * 16 * 3 = 96. Only the rings step is redone, which
    // leaves the radius at 0.5 for the point checks below.
    EXPECT_EQ(sphere->GetTriangleCount(), 480);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(sphere->GetTriangleCount(), 96);

    // On the surface is outside; flipped normals invert the answer.
    EXPECT_EQ(sphere->ContainsPoint(CVector(0.49, 0, 0)), 1);
    EXPECT_EQ(sphere->ContainsPoint(CVector(0.5, 0, 0)), 0);
    sphere->SetObjectFlagBits(C3DObject::kFlipNormals);
    EXPECT_EQ(sphere->ContainsPoint(CVector(0.51, 0, 0)), 1);
    EXPECT_EQ(sphere->ContainsPoint(CVector(0.5, 0, 0)), 0);
    sphere->ClearObjectFlagBits(C3DObject::kFlipNormals);

    sphere->ScaleGeometry(3.0);
    EXPECT_DOUBLE_EQ(sphere->GetRadius(), 1.5);
    sphere->Regenerate();
    EXPECT_FLOAT_EQ(Position(*sphere, 0).y, 1.5f);
    sphere->SetPosition(CVector(1, 2, 3));
    sphere->OnTransformChanged();
    EXPECT_DOUBLE_EQ(sphere->GetWorldCentre().y, 2.0);

    auto* clone = static_cast<CSphereObject*>(sphere->Clone());
    EXPECT_EQ(clone->GetRings(), 4);
    EXPECT_DOUBLE_EQ(clone->GetRadius(), 1.5);
    // AddRef gives the test a reference of its own, which the Release after it drops.
    clone->AddRef();
    clone->Release();
    sphere->Release();
}

TEST_F(SphereTest, GeoSphereCountsClosedAndConverges) {
    const double r = 0.7;
    const double volume = 4.0 / 3.0 * M_PI * r * r * r, area = 4.0 * M_PI * r * r;
    double lastError = 1e9;
    for (int level = 0; level <= CGeoSphereObject::kMaxLevel; ++level) {
        CGeoSphereObject* geo = BuildGeoSphere(level, r);
        SCOPED_TRACE(level);
        EXPECT_EQ(geo->GetTriangleCount(), 20 << (2 * level));
        // Level 0 is the icosahedron with 12 vertices and 20 triangles; level 2 has 10 * 16 + 2 =
        // 162 and 320.
        EXPECT_EQ(geo->GetVertexCount(), (10 << (2 * level)) + 2);
        const Solid s = Measure(*geo);
        EXPECT_TRUE(s.built);
        EXPECT_TRUE(s.closed);
        EXPECT_TRUE(s.outward);
        const double error = std::fabs(s.volume - volume) + std::fabs(s.area - area);
        // Halving the edges cuts the error roughly by four, so a factor of three is required at
        // each level.
        EXPECT_LT(error, lastError / 3.0);
        lastError = error;
        geo->Release();
    }
    EXPECT_LT(lastError, 5e-3);
}

TEST_F(SphereTest, GeoSphereTextureCoordinates) {
    CGeoSphereObject* geo = BuildGeoSphere(2, 0.5);
    EXPECT_EQ(geo->GetDefaultNameId(), CGeoSphereObject::kGeoSphereNameId);
    int poleCorners = 0, seamCorners = 0;
    for (int t = 0; t < geo->GetTriangleCount(); ++t) {
        const KTMeshTriangle& tri = geo->GetTriangle(t);
        CSVector c;
        for (int k = 0; k < 3; ++k) {
            const CSVector p = Position(*geo, tri.vertices[k]);
            // The corner sum is not divided by three, because atan2 gives the same angle for any
            // positive multiple of the centroid.
            c = CSVector(c.x + p.x, c.y + p.y, c.z + p.z);
        }
        double centroidAngle = std::atan2(c.z, c.x);
        if (centroidAngle < 0)
            centroidAngle += 2 * M_PI;
        for (int k = 0; k < 3; ++k) {
            const CSVector p = Position(*geo, tri.vertices[k]);
            EXPECT_NEAR(tri.v[k], (p.y / 0.5 + 1.0) / 2.0, 1e-6);
            double phi = std::atan2(p.z, p.x);
            if (phi < 0)
                phi += 2 * M_PI;
            // At a pole x and z are both zero, so its angle comes out as 0 and it lands in this
            // branch along with true seam corners. An angle of 0 could mean u = 1 or u = 0; the
            // centroid decides, with angles below pi giving 1.
            if (std::fabs(phi) < 1e-5) {
                // A pole or a seam corner takes the side of its triangle.
                const bool pole = std::fabs(std::fabs(p.y) - 0.5) < 1e-6;
                poleCorners += pole;
                seamCorners += !pole;
                EXPECT_FLOAT_EQ(tri.u[k], centroidAngle < M_PI ? 1.0f : 0.0f) << t;
            } else {
                // Here u falls as the angle grows: a quarter turn, phi = pi / 2, gives 0.75.
                EXPECT_NEAR(tri.u[k], (2 * M_PI - phi) / (2 * M_PI), 1e-5) << t;
            }
        }
    }
    // The poles are edge midpoints of the icosahedron: six triangles meet at each.
    EXPECT_EQ(poleCorners, 12);
    // Guards against the seam check passing merely because no corner reached it.
    EXPECT_GT(seamCorners, 0);
    geo->Release();
}

TEST_F(SphereTest, RecordsOfEveryVersion) {
    // Sphere version 1, hand-laid, and a round trip.
    {
        CSphereObject sphere;
        ASSERT_EQ(LoadInto(sphere, SphereRecord(SphereFields(8, 6, 2.0, 77))), 0);
        EXPECT_EQ(sphere.GetSegments(), 8);
        EXPECT_EQ(sphere.GetRings(), 6);
        EXPECT_EQ(sphere.GetTriangleCount(), 2 * 8 * 5);
        EXPECT_FLOAT_EQ(Position(sphere, 0).y, 2.0f);
        const Bytes bytes = Store([&](KTArchive& ar) { sphere.Serialize(ar); });
        const Bytes fields = SphereFields(8, 6, 2.0, 77);
        EXPECT_EQ(Word(bytes, 0), 1u);
        // The sphere's fields end the record, so they are compared from the back, whatever the
        // length of the mesh record before them. The reserved 77 must come back unchanged.
        EXPECT_EQ(Bytes(bytes.end() - long(fields.size()), bytes.end()), fields);
        Bytes bad = bytes;
        PutWord(bad, 0, 2);
        CSphereObject other;
        EXPECT_EQ(LoadInto(other, bad), KTArchiveException::badSchema);
    }
    // Hostile sphere fields are clamped; a non-finite radius builds nothing.
    {
        CSphereObject sphere;
        ASSERT_EQ(LoadInto(sphere, SphereRecord(SphereFields(1 << 30, -4, 1e300))), 0);
        EXPECT_EQ(sphere.GetSegments(), CSphereObject::kMaxSegments);
        EXPECT_EQ(sphere.GetRings(), CSphereObject::kMinRings);
        EXPECT_LE(sphere.GetRadius(), CSphereObject::kMaxRadius);
        ASSERT_EQ(LoadInto(sphere, SphereRecord(SphereFields(16, 16, INFINITY))), 0);
        EXPECT_TRUE(std::isfinite(sphere.GetRadius()));
    }
    // Geosphere version 1 is the sphere's record alone and keeps level 1.
    {
        CGeoSphereObject geo;
        // Level 3 is set first so that reading 1 afterwards proves the load resets the level
        // instead of leaving the old one.
        geo.SetSubdivisionLevel(3);
        ASSERT_EQ(LoadInto(geo, SphereRecord(SphereFields(16, 16, 0.5))), 0);
        EXPECT_EQ(geo.GetSubdivisionLevel(), 1);
        EXPECT_EQ(geo.GetTriangleCount(), 80);
        EXPECT_EQ(geo.GetVertexCount(), 42);
    }
    // Geosphere version 2: the level, then the sphere's record; a hostile level is clamped.
    {
        const Bytes v2 = ByteWriter().U32(2).I32(0).Append(SphereRecord(SphereFields(16, 16, 0.5))).bytes();
        CGeoSphereObject geo;
        ASSERT_EQ(LoadInto(geo, v2), 0);
        EXPECT_EQ(geo.GetTriangleCount(), 20);
        CGeoSphereObject source;
        source.SetSubdivisionLevel(2);
        source.SetRadius(3.0);
        const Bytes bytes = Store([&](KTArchive& ar) { source.Serialize(ar); });
        EXPECT_EQ(Word(bytes, 0), 2u);
        // Offset 4 holds the level, which is also 2 here, and offset 8 the version word of the
        // embedded sphere record.
        EXPECT_EQ(Word(bytes, 4), 2u);
        EXPECT_EQ(Word(bytes, 8), 1u);
        ASSERT_EQ(LoadInto(geo, bytes), 0);
        EXPECT_EQ(geo.GetTriangleCount(), 320);
        EXPECT_DOUBLE_EQ(geo.GetRadius(), 3.0);

        Bytes hostile = bytes;
        PutWord(hostile, 4, 0x7FFFFFFF);
        ASSERT_EQ(LoadInto(geo, hostile), 0);
        EXPECT_EQ(geo.GetSubdivisionLevel(), CGeoSphereObject::kMaxLevel);
        EXPECT_LE(geo.GetTriangleCount(), CMeshObject::kMaxElements);
        // Only the version word changes now; the oversized level is still in place, but the
        // version must be refused.
        PutWord(hostile, 0, 3);
        EXPECT_EQ(LoadInto(geo, hostile), KTArchiveException::badSchema);
    }
    // Converted: archived as a plain mesh.
    {
        CSphereObject* sphere = BuildSphere(8, 4, 1.0);
        ASSERT_TRUE(sphere->ConvertToMesh(false));
        const Bytes plain = Store([&](KTArchive& ar) { sphere->Serialize(ar); });
        // After conversion the same Serialize writes a mesh record with no sphere version in
        // front, so a CMeshObject can read it. The count is 2 * 8 * 3 = 48.
        EXPECT_EQ(Word(plain, 0), CMeshObject::kArchiveVersion);
        CMeshObject mesh;
        ASSERT_EQ(LoadInto(mesh, plain), 0);
        EXPECT_EQ(mesh.GetTriangleCount(), 48);
        sphere->Release();
    }
}
