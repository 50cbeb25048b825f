#include <gtest/gtest.h>

#include <cmath>

#include "foundation/CQuaternion.h"
#include "geometry/CConeObject.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CTransform.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"
#include "tests/geometry/PrimitiveTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace primitivetest;

namespace {

struct ConeCase {
    int sides, segments;
    double height, top, bottom;
    bool capped, cylinder;
    int vertices, triangles;
};

CConeObject* BuildCone(const ConeCase& c) {
    auto* cone = Managed<CConeObject>();
    cone->SetSides(c.sides);
    cone->SetHeightSegments(c.segments);
    cone->SetHeight(c.height);
    cone->SetRadii(c.top, c.bottom);
    cone->SetCapped(c.capped);
    cone->SetCylinder(c.cylinder);
    cone->Regenerate();
    return cone;
}

// Volume of the polygonal frustum the builder makes: h/3 (A1 + A2 + sqrt(A1 A2)) with n-gon areas.
double PolygonFrustumVolume(int n, double h, double r1, double r2) {
    const double k = 0.5 * n * std::sin(2.0 * M_PI / n);
    const double a1 = k * r1 * r1, a2 = k * r2 * r2;
    return h / 3.0 * (a1 + a2 + std::sqrt(a1 * a2));
}

Bytes ConeFields(int segments, int options, double h, double at, double ab, int sides, double rt, double rb) {
    return ByteWriter().I32(segments).I32(options).F64(h).F64(at).F64(ab).I32(sides).F64(rt).F64(rb).bytes();
}

// A record of the given version around the mesh record a default cone writes.
Bytes ConeRecord(uint32_t version, const Bytes& fields, CConeObject&& source = CConeObject()) {
    const Bytes full = Store([&](KTArchive& ar) { source.Serialize(ar); });
    // The mesh record sits between the leading version word and the 52 bytes of cone fields.
    const Bytes mesh(full.begin() + 4, full.end() - 52);
    return ByteWriter().U32(version).Append(mesh).Append(fields).bytes();
}

int LoadCone(CConeObject& cone, const Bytes& bytes) {
    return Load(bytes, [&](KTArchive& ar) { cone.Serialize(ar); });
}

class ConeTest : public UndoFixture {};

} // namespace

TEST_F(ConeTest, CountsClosedOrientedAndExactVolume) {
    const ConeCase cases[] = {
        {16, 4, 1.0, 0.0, 0.5, true, false, 66, 128},        // defaults: apex, 4 rings, bottom centre
        {16, 4, 1.0, 0.0, 0.5, false, false, 65, 112},       // pointed, open bottom
        {12, 3, 2.0, 0.25, 0.75, true, false, 50, 96},       // truncated, capped
        {12, 3, 2.0, 0.25, 0.75, false, false, 48, 72},      // truncated, open: ring 0 starts at 0
        {16, 4, 1.0, 0.1, 0.5, true, true, 82, 160},         // cylinder mode forces both radii to 0.5
        {3, 1, 0.5, 0.0, 1.0, true, false, 5, 6},            // smallest cone
        {256, 64, 1.0, 0.2, 0.4, true, false, 16642, 33280}, // largest
    };
    for (const ConeCase& c : cases) {
        CConeObject* cone = BuildCone(c);
        SCOPED_TRACE(testing::Message() << c.sides << "x" << c.segments << " capped " << c.capped);
        EXPECT_EQ(cone->GetVertexCount(), c.vertices);
        EXPECT_EQ(cone->GetTriangleCount(), c.triangles);
        const Solid s = Measure(*cone);
        EXPECT_TRUE(s.built);
        EXPECT_EQ(s.closed, c.capped);
        if (c.capped) {
            EXPECT_TRUE(s.outward);
            const double top = c.cylinder ? c.bottom : c.top;
            EXPECT_NEAR(s.volume, PolygonFrustumVolume(c.sides, c.height, top, c.bottom), 1e-5);
        }
        CSVector lo, hi;
        cone->GetVertexBounds(lo, hi);
        EXPECT_NEAR(lo.y, -c.height / 2, 1e-6);
        EXPECT_NEAR(hi.y, c.height / 2, 1e-6);
        cone->Release();
    }
}

TEST_F(ConeTest, VolumeAndAreaConvergeToTheSolid) {
    const double h = 1.5, rt = 0.3, rb = 0.6;
    const double volume = M_PI * h / 3.0 * (rt * rt + rt * rb + rb * rb);
    const double slant = std::sqrt(h * h + (rb - rt) * (rb - rt));
    const double area = M_PI * (rt * rt + rb * rb) + M_PI * (rt + rb) * slant;
    double lastError = 1e9;
    for (int n : {8, 32, 128}) {
        CConeObject* cone = BuildCone({n, 2, h, rt, rb, true, false, 0, 0});
        const Solid s = Measure(*cone);
        const double error = std::fabs(s.volume - volume) + std::fabs(s.area - area);
        EXPECT_LT(error, lastError / 10.0) << n;
        lastError = error;
        cone->Release();
    }
    EXPECT_LT(lastError, 2e-3);
}

TEST_F(ConeTest, RadiiOrderNormalsAndTextureCoordinates) {
    // Top wider than bottom: the build exchanges them.
    CConeObject* cone = BuildCone({8, 2, 1.0, 0.7, 0.3, false, false, 0, 0});
    EXPECT_DOUBLE_EQ(cone->GetTopRadius(), 0.3);
    EXPECT_DOUBLE_EQ(cone->GetBottomRadius(), 0.7);
    // Uncapped with a top ring: vertex 0 is ring 0, side 0, at radius 0.3 on the top.
    const CSVector v0 = Position(*cone, 0);
    EXPECT_NEAR(v0.x, 0.3, 1e-6);
    EXPECT_NEAR(v0.y, 0.5, 1e-6);
    EXPECT_NEAR(v0.z, 0.0, 1e-6);
    // First band triangle (LR, LL, UL) of side 0: u from 0.99 in steps of 0.99/8, v from 0.99 in 0.99/2.
    const KTMeshTriangle& t = cone->GetTriangle(0);
    EXPECT_EQ(t.vertices[0], 9);
    EXPECT_EQ(t.vertices[1], 8);
    EXPECT_EQ(t.vertices[2], 0);
    EXPECT_FLOAT_EQ(t.u[0], 0.99f - 0.99f / 8);
    EXPECT_FLOAT_EQ(t.u[1], 0.99f);
    EXPECT_FLOAT_EQ(t.v[0], 0.99f - 0.99f / 2);
    EXPECT_FLOAT_EQ(t.v[2], 0.99f);
    EXPECT_EQ(t.shadingFlags, 0xC011);
    // The seam: the last side's second triangle closes on u = 0.
    const KTMeshTriangle& last = cone->GetTriangle(15);
    EXPECT_NEAR(last.u[1], 0.0f, 1e-6f);
    // Side normal 0 leans up by (rb - rt) / h before normalising.
    const CSVector n0 = cone->GetNormals()[0];
    EXPECT_NEAR(n0.y / n0.x, 0.4, 1e-5);
    cone->Release();

    // Pointed and capped: the bottom cap has v = 0, no smooth flag and smoothing group 2.
    cone = BuildCone({16, 4, 1.0, 0.0, 0.5, true, false, 0, 0});
    const KTMeshTriangle& fan = cone->GetTriangle(0);
    EXPECT_EQ(fan.vertices[0], 0);
    EXPECT_FLOAT_EQ(fan.u[0], 0.99f - 0.5f * 0.99f / 16);
    const KTMeshTriangle& cap = cone->GetTriangle(127);
    EXPECT_EQ(cap.vertices[1], 65);
    EXPECT_EQ(cap.shadingFlags, 0x10);
    EXPECT_EQ(cap.smoothingGroups, 2u);
    EXPECT_FLOAT_EQ(cap.v[1], 0.0f);
    const CSVector down = cone->GetNormals()[int(cap.cornerNormals[0])];
    EXPECT_FLOAT_EQ(down.y, -1.0f);
    // Cylinder side normals are horizontal.
    cone->Release();
    cone = BuildCone({16, 4, 1.0, 0.2, 0.5, true, true, 0, 0});
    EXPECT_FLOAT_EQ(cone->GetNormals()[3].y, 0.0f);
    EXPECT_EQ(cone->GetDefaultNameId(), CConeObject::kCylinderNameId);
    cone->Release();
}

TEST_F(ConeTest, DegenerateParametersBuildNothingAndCountsAreClamped) {
    CConeObject* cone = BuildCone({16, 4, 1.0, 0.0, 0.0, true, false, 0, 0});
    EXPECT_EQ(cone->BuildGeometry(), 0);
    EXPECT_EQ(cone->GetTriangleCount(), 0);
    EXPECT_EQ(cone->GetVertexCount(), 0);
    cone->SetRadii(0.0, 0.5);
    cone->SetHeight(0.0);
    EXPECT_EQ(cone->BuildGeometry(), 0);
    EXPECT_EQ(cone->GetTriangleCount(), 0);
    cone->Release();

    cone = Managed<CConeObject>();
    cone->SetSides(0);
    cone->SetHeightSegments(-5);
    EXPECT_EQ(cone->GetSides(), CConeObject::kMinSides);
    EXPECT_EQ(cone->GetHeightSegments(), CConeObject::kMinSegments);
    cone->SetSides(1 << 20);
    cone->SetHeightSegments(1 << 20);
    EXPECT_EQ(cone->Regenerate(), 1);
    EXPECT_LE(cone->GetVertexCount(), CMeshObject::kMaxElements);
    EXPECT_LE(cone->GetTriangleCount(), CMeshObject::kMaxElements);
    cone->Release();
}

TEST_F(ConeTest, UndoAppliesSettersAndRebuilds) {
    CConeObject* cone = Managed<CConeObject>();
    cone->Regenerate();
    // One record per object and step: the second setter of a step is not recorded.
    UndoManager::BeginStep("sides");
    cone->SetSides(8);
    cone->SetHeight(3.0);
    UndoManager::EndStep();
    UndoManager::BeginStep("capped");
    cone->SetCapped(false);
    UndoManager::EndStep();
    cone->Regenerate();
    EXPECT_EQ(cone->GetTriangleCount(), 8 + 8 * 6);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_TRUE(cone->IsCapped());
    EXPECT_EQ(cone->GetTriangleCount(), 8 * 8);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(cone->GetSides(), 16);
    EXPECT_DOUBLE_EQ(cone->GetHeight(), 3.0);
    EXPECT_EQ(cone->GetTriangleCount(), 128);
    ASSERT_TRUE(UndoManager::Redo());
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(cone->GetSides(), 8);
    EXPECT_FALSE(cone->IsCapped());
    EXPECT_EQ(cone->GetTriangleCount(), 56);

    // Construction and building record nothing; the clone carries the parameters.
    const int records = m_undo.GetRecordCount();
    UndoManager::BeginStep("clone");
    auto* clone = static_cast<CConeObject*>(cone->Clone());
    clone->Regenerate();
    UndoManager::EndStep();
    EXPECT_EQ(m_undo.GetRecordCount(), records);
    EXPECT_EQ(clone->GetSides(), 8);
    EXPECT_EQ(clone->GetTriangleCount(), 56);
    clone->AddRef();
    clone->Release();
    cone->Release();
}

TEST_F(ConeTest, RecordRoundTripAndConversion) {
    CConeObject* cone = BuildCone({10, 3, 2.0, 0.2, 0.8, true, false, 0, 0});
    const Bytes bytes = Store([&](KTArchive& ar) { cone->Serialize(ar); });
    EXPECT_EQ(Word(bytes, 0), 3u);
    CConeObject back;
    ASSERT_EQ(LoadCone(back, bytes), 0);
    EXPECT_EQ(back.GetSides(), 10);
    EXPECT_EQ(back.GetHeightSegments(), 3);
    EXPECT_DOUBLE_EQ(back.GetTopRadius(), 0.2);
    EXPECT_DOUBLE_EQ(back.GetApexToTop(), cone->GetApexToTop());
    EXPECT_EQ(back.GetTriangleCount(), cone->GetTriangleCount());

    // Converted: archived and reloaded as a plain mesh with its triangles.
    ASSERT_TRUE(cone->ConvertToMesh(false));
    EXPECT_EQ(cone->GetRuntimeClass(), &CMeshObject::s_runtimeClass);
    const Bytes plain = Store([&](KTArchive& ar) { cone->Serialize(ar); });
    EXPECT_EQ(Word(plain, 0), CMeshObject::kArchiveVersion);
    CMeshObject mesh;
    ASSERT_EQ(Load(plain, [&](KTArchive& ar) { mesh.Serialize(ar); }), 0);
    EXPECT_EQ(mesh.GetTriangleCount(), cone->GetTriangleCount());
    cone->Release();
}

TEST_F(ConeTest, OlderRecordsKeepTheConeWhereItWas) {
    // Version 2: the mesh was not centred; the position is lowered by (A_t + A_b) / 2.
    {
        CConeObject cone;
        ASSERT_EQ(LoadCone(cone, ConeRecord(2, ConeFields(4, 1, 1.0, 1.0, 2.0, 16, 0.25, 0.5))), 0);
        EXPECT_NEAR(cone.GetTransform()->position.y, -1.5, 1e-12);
        EXPECT_EQ(cone.GetTriangleCount(), 2 * 16 * 4 + 32);
    }
    // Version 1: a cone along the old z axis; the rotation keys turn by -90 degrees about x, the scale
    // keys' y and z change places, and the object stays where it was.
    {
        CConeObject source;
        source.InsertRotationKey(new CRotationKeyFrame(CQuaternion()));
        auto* scale = new CVectorKeyFrame;
        scale->SetValue(CVector(1.0, 2.0, 3.0));
        source.InsertScaleKey(scale);
        source.GetTransform()->SetPosition(CVector(1.0, 2.0, 3.0));
        CConeObject cone;
        ASSERT_EQ(
            LoadCone(cone, ConeRecord(1, ConeFields(4, 1, 1.0, 0.0, 1.0, 16, 0.0, 0.5), std::move(source))),
            0);
        CTransform* t = cone.GetTransform();
        ASSERT_EQ(t->scaleKeys->GetKeyCount(), 1);
        const CVector s = t->scaleKeys->GetVectorKey(0)->GetValue();
        EXPECT_DOUBLE_EQ(s.y, 3.0);
        EXPECT_DOUBLE_EQ(s.z, 2.0);
        ASSERT_EQ(t->rotationKeys->GetKeyCount(), 1);
        const CQuaternion q = t->rotationKeys->GetRotationKey(0)->GetRotation();
        EXPECT_NEAR(q.S, std::cos(M_PI / 4), 1e-9);
        EXPECT_NEAR(q.V.x, -std::sin(M_PI / 4), 1e-9);
        EXPECT_NEAR(t->position.x, 1.0, 1e-9);
        EXPECT_NEAR(t->position.y, 1.5, 1e-9);
        EXPECT_NEAR(t->position.z, 3.0, 1e-9);
        EXPECT_EQ(cone.GetTriangleCount(), 128);
    }
    // Unknown versions are refused; hostile counts are clamped.
    {
        CConeObject cone;
        EXPECT_EQ(LoadCone(cone, ConeRecord(4, ConeFields(4, 1, 1.0, 0.0, 1.0, 16, 0.0, 0.5))),
                  KTArchiveException::badSchema);
        ASSERT_EQ(LoadCone(cone, ConeRecord(3, ConeFields(-7, 1, NAN, 1e300, -1e300, 1 << 30, -1, 0.5))), 0);
        EXPECT_EQ(cone.GetSides(), CConeObject::kMaxSides);
        EXPECT_EQ(cone.GetHeightSegments(), CConeObject::kMinSegments);
        EXPECT_LE(cone.GetVertexCount(), CMeshObject::kMaxElements);
        EXPECT_TRUE(std::isfinite(cone.GetHeight()));
    }
}

TEST_F(ConeTest, ContainsPoint) {
    CConeObject* cone = BuildCone({16, 4, 1.0, 0.0, 0.5, true, false, 0, 0});
    struct {
        CVector p;
        int inside;
    } cases[] = {{CVector(0, 0, 0), 1},
                 {CVector(0, 0.6, 0), 0},
                 {CVector(0.45, -0.45, 0), 1},
                 {CVector(0.45, 0.3, 0), 0},
                 {CVector(0, -0.51, 0), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(cone->ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
    cone->Release();
}
