/*
 * Exercises a torus primitive from outside: mesh counts, volume and area, vertex layout, parameter
 * limits, undo, point containment and archive records. BuildTorus sets the segment counts and
 * radii first and regenerates last, so the mesh that the expectations read belongs to the final
 * parameters. The archive tests assemble records from a version word, a mesh part and the torus
 * fields, and pass them through LoadTorus. A torus from BuildTorus has to be released by the test
 * that asked for it, while those declared on the stack end with their scope.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CTorusObject.h"
#include "scene/CTransform.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"
#include "tests/geometry/PrimitiveTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace primitivetest;

namespace {

// Ring radius, ring segments, tube radius, tube segments, solver option.
constexpr size_t kTorusFieldBytes = 8 + 4 + 8 + 4 + 4;

// Takes the counts unchecked, so a test can pass 0 or -1 and look at what the setters make of
// them.
CTorusObject* BuildTorus(int ring, int tube, double R = 0.4, double r = 0.1) {
    auto* torus = Managed<CTorusObject>();
    torus->SetRingSegments(ring);
    torus->SetTubeSegments(tube);
    torus->SetRadii(R, r);
    torus->Regenerate();
    return torus;
}

// The write order is the archive layout: ring radius, ring segments, tube radius, tube segments,
// option. Its 8 + 4 + 8 + 4 + 4 = 28 bytes must stay equal to kTorusFieldBytes, which is used to
// cut the fields off stored records.
Bytes TorusFields(double R, int N, double r, int T, int option) {
    return ByteWriter().F64(R).I32(N).F64(r).I32(T).I32(option).bytes();
}

// The mesh part stands between the version word and the torus fields, so the fields are the tail
// of a record.
Bytes TorusRecord(uint32_t version, const Bytes& fields, const Bytes& mesh) {
    return ByteWriter().U32(version).Append(mesh).Append(fields).bytes();
}

// Returns 0 for a successful load and otherwise the cause of the archive exception, which the
// tests compare with badSchema.
int LoadTorus(CTorusObject& torus, const Bytes& bytes) {
    return Load(bytes, [&](KTArchive& ar) { torus.Serialize(ar); });
}

class TorusTest : public UndoFixture {};

} // namespace

TEST_F(TorusTest, CountsClosedAndOutward) {
    // Both directions close on themselves, so no seam vertices are added: the vertices are ring *
    // tube and the triangles twice that. For 7 x 5 this gives 35 and 70.
    struct {
        int ring, tube, vertices, triangles;
    } cases[] = {{32, 16, 512, 1024}, {3, 3, 9, 18}, {7, 5, 35, 70}, {255, 128, 32640, 65280}};
    for (const auto& c : cases) {
        CTorusObject* torus = BuildTorus(c.ring, c.tube);
        SCOPED_TRACE(testing::Message() << c.ring << "x" << c.tube);
        EXPECT_EQ(torus->GetVertexCount(), c.vertices);
        EXPECT_EQ(torus->GetTriangleCount(), c.triangles);
        const Solid s = Measure(*torus);
        EXPECT_TRUE(s.built);
        EXPECT_TRUE(s.closed);
        EXPECT_TRUE(s.outward);
        torus->Release();
    }
}

TEST_F(TorusTest, VolumeAndAreaConvergeToTheRing) {
    const double R = 1.2, r = 0.3;
    // The closed formulas of a torus: the tube's cross section, or its circumference, times the
    // path 2 * pi * R of its centre.
    const double volume = 2 * M_PI * M_PI * R * r * r, area = 4 * M_PI * M_PI * R * r;
    // Large enough for the first pass to succeed whatever its error is, as there is no coarser
    // mesh to compare with.
    double lastError = 1e9;
    for (int n : {8, 32, 128}) {
        CTorusObject* torus = BuildTorus(n, n, R, r);
        const Solid s = Measure(*torus);
        const double error = std::fabs(s.volume - volume) + std::fabs(s.area - area);
        // Each pass has four times the segments of the one before. The error of a faceted surface
        // falls with the square of the segment size, about 16 times here, so a factor of 10 leaves
        // some room.
        EXPECT_LT(error, lastError / 10.0) << n;
        lastError = error;
        torus->Release();
    }
    EXPECT_LT(lastError, 1e-3 * (volume + area));
}

TEST_F(TorusTest, VertexOrderNormalsAndTextureCoordinates) {
    CTorusObject* torus = BuildTorus(32, 16);
    // Vertex 0 sits on top of the tube on the +y side; ring 1 is turned towards -x.
    const CSVector v0 = Position(*torus, 0);
    EXPECT_NEAR(v0.x, 0.0, 1e-7);
    EXPECT_NEAR(v0.y, 0.4, 1e-7);
    EXPECT_NEAR(v0.z, 0.1, 1e-7);
    // Vertices run around the tube first, so with 16 tube segments index 16 is the first vertex of
    // ring 1.
    const CSVector ring1 = Position(*torus, 16);
    EXPECT_NEAR(ring1.x, -0.4 * std::sin(2 * M_PI / 32), 1e-6);
    EXPECT_NEAR(ring1.y, 0.4 * std::cos(2 * M_PI / 32), 1e-6);
    for (int i = 0; i < torus->GetVertexCount(); ++i) {
        const CSVector p = Position(*torus, i);
        // f is the distance from the ring circle within the xy plane. Together with z it gives the
        // distance from the tube's centre, which must be the tube radius at each vertex.
        const double f = std::sqrt(double(p.x) * p.x + double(p.y) * p.y) - 0.4;
        ASSERT_NEAR(std::sqrt(f * f + double(p.z) * p.z), 0.1, 1e-6) << i;
        // The vertex normal points from the tube's centre circle to the vertex.
        const CSVector n = torus->GetNormals()[i];
        ASSERT_NEAR(n.z, p.z / 0.1, 1e-5) << i;
    }
    // Texture coordinates span 0 to 0.99. Going round the ring u falls from 0.99 by au per
    // segment, and round the tube v rises from 0 by av.
    const float au = 0.99f / 32, av = 0.99f / 16;
    struct {
        int triangle;
        int vertices[3];
        float u[3], v[3];
    } cases[] = {
        {0, {16, 0, 1}, {0.99f - au, 0.99f, 0.99f}, {0, 0, av}},        // (B, A, C) of ring 0, step 0
        {1, {1, 17, 16}, {0.99f, 0.99f - au, 0.99f - au}, {av, av, 0}}, // (C, D, B)
        // The last tube step closes on j = 0 and the last ring on ring 0 with u = 0.
        {1023, {496, 0, 15}, {au, 0, 0}, {15 * av + av, 15 * av + av, 15 * av}},
    };
    // Texture coordinates belong to triangle corners, not to vertices: vertex 0 has u = 0.99 and v
    // = 0 in triangle 0, but u = 0 and v = 0.99 in triangle 1023, where both directions close.
    for (const auto& c : cases) {
        const KTMeshTriangle& t = torus->GetTriangle(c.triangle);
        SCOPED_TRACE(c.triangle);
        // The flipped bit is masked out, so the comparison holds whether or not a triangle carries
        // it.
        EXPECT_EQ(t.shadingFlags & ~KTMeshTriangle::kFlipped, 0xC011);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(t.vertices[k], c.vertices[k]);
            EXPECT_EQ(t.cornerNormals[k], t.vertices[k]);
            EXPECT_NEAR(t.u[k], c.u[k], 1e-6f);
            EXPECT_NEAR(t.v[k], c.v[k], 1e-6f);
        }
    }
    torus->Release();
}

TEST_F(TorusTest, HostileParametersUndoAndContainsPoint) {
    CTorusObject* torus = BuildTorus(0, -1);
    EXPECT_EQ(torus->GetRingSegments(), CTorusObject::kMinSegments);
    EXPECT_EQ(torus->GetTubeSegments(), CTorusObject::kMinSegments);
    // 256 x 256 would need 131,072 triangles: refused, the mesh is empty.
    torus->SetRingSegments(1 << 20);
    // The setters clamp each count by itself and accept both maxima; it is BuildGeometry that
    // refuses their product, returns 0 and leaves no old mesh behind.
    torus->SetTubeSegments(1 << 20);
    EXPECT_EQ(torus->GetRingSegments(), CTorusObject::kMaxSegments);
    EXPECT_EQ(torus->BuildGeometry(), 0);
    EXPECT_EQ(torus->GetTriangleCount(), 0);
    EXPECT_EQ(torus->GetVertexCount(), 0);
    torus->SetTubeSegments(16);
    // The NaN leaves the ring radius reading 0.4 and the negative tube radius becomes 0. A tube of
    // radius 0 has no surface, so the build returns 0 again.
    torus->SetRadii(NAN, -1.0);
    EXPECT_DOUBLE_EQ(torus->GetRingRadius(), 0.4);
    EXPECT_DOUBLE_EQ(torus->GetTubeRadius(), 0.0);
    EXPECT_EQ(torus->BuildGeometry(), 0);
    torus->Release();

    torus = BuildTorus(32, 16);
    // Radii and tube count go into separate steps, so that each Undo or Redo below moves exactly
    // one of them.
    UndoManager::BeginStep("radii");
    torus->SetRadii(1.0, 0.25);
    UndoManager::EndStep();
    UndoManager::BeginStep("tube");
    torus->SetTubeSegments(4);
    UndoManager::EndStep();
    torus->Regenerate();
    // 2 * 32 * 4 triangles after the tube count fell from 16 to 4.
    EXPECT_EQ(torus->GetTriangleCount(), 256);
    ASSERT_TRUE(UndoManager::Undo());
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_DOUBLE_EQ(torus->GetRingRadius(), 0.4);
    EXPECT_DOUBLE_EQ(torus->GetTubeRadius(), 0.1);
    // The mesh is back at 2 * 32 * 16 triangles although the test did not regenerate after
    // undoing.
    EXPECT_EQ(torus->GetTriangleCount(), 1024);
    // Only the first step is redone, so the points below are tested against ring radius 1.0 and
    // tube radius 0.25.
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_DOUBLE_EQ(torus->GetTubeRadius(), 0.25);

    // A point is inside when it lies within 0.25 of the ring circle: z = 0.2 above the ring is
    // inside, z = 0.26 is just outside.
    struct {
        CVector p;
        int inside;
    } cases[] = {{CVector(0, 1.0, 0), 1},
                 {CVector(0, 0, 0), 0}, // the hole
                 {CVector(-1.0, 0, 0.2), 1},
                 {CVector(1.0, 0, 0.26), 0},
                 {CVector(0, 0, 1.0), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(torus->ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
    // Flipped normals turn the solid inside out, so the point in the hole now counts as inside.
    torus->SetObjectFlagBits(C3DObject::kFlipNormals);
    EXPECT_EQ(torus->ContainsPoint(CVector(0, 0, 0)), 1);
    torus->ClearObjectFlagBits(C3DObject::kFlipNormals);
    torus->ScaleGeometry(2.0);
    EXPECT_DOUBLE_EQ(torus->GetRingRadius(), 2.0);
    EXPECT_DOUBLE_EQ(torus->GetTubeRadius(), 0.5);
    torus->Release();
}

TEST_F(TorusTest, RecordsOfBothVersions) {
    const Bytes mesh = MeshRecordOf<CTorusObject>(4, kTorusFieldBytes);
    {
        CTorusObject torus;
        // 8 x 6 segments give the 96 triangles expected below.
        ASSERT_EQ(LoadTorus(torus, TorusRecord(2, TorusFields(1.0, 8, 0.2, 6, 1), mesh)), 0);
        EXPECT_EQ(torus.GetRingSegments(), 8);
        EXPECT_EQ(torus.GetSolverOption(), 1);
        EXPECT_EQ(torus.GetTriangleCount(), 96);
        const Bytes bytes = Store([&](KTArchive& ar) { torus.Serialize(ar); });
        EXPECT_EQ(Word(bytes, 0), 2u);
        EXPECT_EQ(Bytes(bytes.end() - long(kTorusFieldBytes), bytes.end()), TorusFields(1.0, 8, 0.2, 6, 1));
        EXPECT_EQ(LoadTorus(torus, TorusRecord(3, TorusFields(1.0, 8, 0.2, 6, 0), mesh)),
                  KTArchiveException::badSchema);
        // Unusable numbers do not fail the load; they are brought into range, so the result is 0
        // and the mesh stays within the element limit.
        ASSERT_EQ(LoadTorus(torus, TorusRecord(2, TorusFields(INFINITY, 1 << 30, 1e300, -2, 0), mesh)), 0);
        EXPECT_TRUE(std::isfinite(torus.GetRingRadius()));
        EXPECT_EQ(torus.GetTubeSegments(), CTorusObject::kMinSegments);
        EXPECT_LE(torus.GetTriangleCount(), CMeshObject::kMaxElements);
    }
    // Version 1 rang the y axis: the object turns by -90 degrees about x, so that its new z axis points
    // where the old y axis did, and the scale keys' y and z change places.
    {
        CTorusObject source;
        auto* scale = new CVectorKeyFrame;
        // Three different values, so that the exchange of y and z shows and x can be told apart
        // from both.
        scale->SetValue(CVector(1.0, 2.0, 3.0));
        source.InsertScaleKey(scale);
        const Bytes sourceMesh = Store([&](KTArchive& ar) { source.Serialize(ar); });
        // A version 1 record is made from a current one by cutting off its 4-byte version word and
        // its 28 bytes of torus fields and wrapping the rest anew.
        const Bytes v1 =
            TorusRecord(1, TorusFields(0.4, 32, 0.1, 16, 0),
                        Bytes(sourceMesh.begin() + 4, sourceMesh.end() - long(kTorusFieldBytes)));
        CTorusObject torus;
        ASSERT_EQ(LoadTorus(torus, v1), 0);
        CTransform* t = torus.GetTransform();
        ASSERT_EQ(t->scaleKeys->GetKeyCount(), 1);
        const CVector s = t->scaleKeys->GetVectorKey(0)->GetValue();
        EXPECT_DOUBLE_EQ(s.y, 3.0);
        EXPECT_DOUBLE_EQ(s.z, 2.0);
        // The matrix is brought up to date with the keys before the rotation is read from it.
        t->UpdateMatrix();
        const CVector axis = t->GetRotationMatrix().TransformVector(CVector(0, 0, 1));
        EXPECT_NEAR(axis.x, 0.0, 1e-9);
        EXPECT_NEAR(std::fabs(axis.y), 1.0, 1e-9);
        EXPECT_NEAR(axis.z, 0.0, 1e-9);
        EXPECT_EQ(torus.GetTriangleCount(), 1024);
    }
    // Converted: archived as a plain mesh.
    {
        CTorusObject* torus = BuildTorus(8, 4);
        // After the conversion the record starts with the mesh version, so the torus fields no
        // longer belong to it.
        ASSERT_TRUE(torus->ConvertToMesh(false));
        const Bytes plain = Store([&](KTArchive& ar) { torus->Serialize(ar); });
        EXPECT_EQ(Word(plain, 0), CMeshObject::kArchiveVersion);
        torus->Release();
    }
}
