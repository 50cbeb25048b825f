#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CPolyhedronObject.h"
#include "scene/CTransform.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"
#include "tests/geometry/PrimitiveTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace primitivetest;

namespace {

CPolyhedronObject* BuildPolyhedron(int kind, double u, double w, double size = 1.0,
                                   const CVector& heights = CVector(100, 100, 100)) {
    auto* p = Managed<CPolyhedronObject>();
    p->SetType(kind);
    p->SetRadius(size);
    p->SetShapeWeights(CVector(u, w, 0));
    p->SetFaceHeights(heights);
    p->Regenerate();
    return p;
}

int LoadPolyhedron(CPolyhedronObject& p, const Bytes& bytes) {
    return Load(bytes, [&](KTArchive& ar) { p.Serialize(ar); });
}

Bytes VectorRecord(const CVector& v) {
    return ByteWriter().U32(1).F64(v.x).F64(v.y).F64(v.z).bytes();
}

// A key list's record holding one key of the given value at time 0.
Bytes KeyListRecord(const CVector& value) {
    CVectorKeyFrameList list;
    auto* key = new CVectorKeyFrame(value);
    list.InsertSorted(key);
    const Bytes bytes = Store([&](KTArchive& ar) { list.Serialize(ar); });
    list.RemoveHead();
    delete key;
    return bytes;
}

// Volumes of the regular solids with circumradius r.
double Tetrahedron(double r) {
    return 8.0 * std::sqrt(3.0) / 27.0 * r * r * r;
}
double Cube(double r) {
    return 8.0 / (3.0 * std::sqrt(3.0)) * r * r * r;
}
double Octahedron(double r) {
    return 4.0 / 3.0 * r * r * r;
}
double Dodecahedron(double r) {
    const double a = 4.0 * r / (std::sqrt(3.0) * (1.0 + std::sqrt(5.0)));
    return (15.0 + 7.0 * std::sqrt(5.0)) / 4.0 * a * a * a;
}
double Icosahedron(double r) {
    const double a = r / std::sin(2.0 * M_PI / 5.0);
    return 5.0 * (3.0 + std::sqrt(5.0)) / 12.0 * a * a * a;
}
double Cuboctahedron(double r) {
    return 5.0 * std::sqrt(2.0) / 3.0 * r * r * r;
}
class PolyhedronTest : public UndoFixture {};

} // namespace

TEST_F(PolyhedronTest, KindsAndWeightsGiveTheirSolids) {
    struct {
        int kind;
        double u, w;
        int vertices, triangles;
        double (*volume)(double); // null for the stars and the solids of uneven edges
    } cases[] = {
        {0, 0, 1, 4, 4, Tetrahedron},    {1, 0, 1, 8, 12, Cube},
        {2, 0, 1, 20, 36, Dodecahedron}, {3, 0, 1, 32, 60, nullptr}, // twelve pentagrams on twenty vertices
        {4, 0, 1, 24, 60, nullptr},                                  // twelve pentagrams on twelve vertices
        {0, 1, 0, 4, 4, Tetrahedron},    {1, 1, 0, 6, 8, Octahedron},
        {2, 1, 0, 12, 20, Icosahedron},  {1, 0, 0, 12, 20, Cuboctahedron},
        {1, 0.5, 0.5, 24, 44, nullptr},  {1, 0.7, 0.7, 24, 44, nullptr}, // scaled down to a sum of 1
    };
    for (const auto& c : cases) {
        const double size = 1.5;
        CPolyhedronObject* p = BuildPolyhedron(c.kind, c.u, c.w, size);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " weights " << c.u << ", " << c.w);
        EXPECT_EQ(p->GetVertexCount(), c.vertices);
        EXPECT_EQ(p->GetTriangleCount(), c.triangles);
        const Solid s = Measure(*p);
        EXPECT_TRUE(s.built);
        EXPECT_TRUE(s.closed);
        // The stars overlap themselves; CGAL's orientation test still finds them outward.
        EXPECT_TRUE(s.outward);
        if (c.volume) {
            EXPECT_NEAR(s.volume, c.volume(size), 1e-5 * c.volume(size));
            // Every vertex lies at the size from the centre.
            for (int i = 0; i < p->GetVertexCount(); ++i) {
                const CSVector v = Position(*p, i);
                ASSERT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), size, 1e-5) << i;
            }
        }
        EXPECT_EQ(p->GetMeshFlags(), CMeshObject::kNormalsValid);
        p->Release();
    }
}

TEST_F(PolyhedronTest, VertexNormalsFlagsAndSphericalTextureCoordinates) {
    CPolyhedronObject* p = BuildPolyhedron(1, 0, 1, 2.0);
    const CSVector v0 = Position(*p, 0);
    EXPECT_NEAR(v0.x, 2.0 * 0.57735, 1e-4);
    EXPECT_NEAR(v0.y, 0.0, 1e-6);
    EXPECT_NEAR(v0.z, 2.0 * 0.81650, 1e-4);
    // The six square faces give six normals; each triangle uses its face's for all corners.
    EXPECT_EQ(p->GetNormals().GetSize(), 6);
    for (int t = 0; t < p->GetTriangleCount(); ++t) {
        const KTMeshTriangle& tri = p->GetTriangle(t);
        SCOPED_TRACE(t);
        EXPECT_EQ(tri.cornerNormals[0], tri.faceNormal);
        EXPECT_EQ(tri.cornerNormals[2], tri.faceNormal);
        EXPECT_EQ(tri.smoothingGroups, 0u);
        EXPECT_EQ(tri.shadingFlags & KTMeshTriangle::kSmoothed, 0);
        // v from the corner's polar angle: (pi - phi) / pi.
        for (int k = 0; k < 3; ++k) {
            const CSVector q = Position(*p, tri.vertices[k]);
            const double phi = std::fabs(std::atan2(std::sqrt(double(q.x) * q.x + double(q.z) * q.z), q.y));
            EXPECT_NEAR(tri.v[k], (M_PI - phi) / M_PI, 1e-5);
        }
    }
    EXPECT_FALSE(p->IsTextured());
    p->Release();
}

TEST_F(PolyhedronTest, FaceHeightsRaiseOnlyEnabledFamilies) {
    // Family 2 (the squares of the default cube) at 50 %: a centre per square at half the centroid's
    // distance (the face centroid lies at size / sqrt(3)).
    CPolyhedronObject* p = BuildPolyhedron(1, 0, 1, 1.0, CVector(100, 100, 50));
    EXPECT_EQ(p->GetVertexCount(), 14);
    EXPECT_EQ(p->GetTriangleCount(), 24);
    EXPECT_TRUE(Measure(*p).closed);
    int centres = 0;
    for (int i = 0; i < p->GetVertexCount(); ++i) {
        const CSVector v = Position(*p, i);
        const double d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (std::fabs(d - 0.5 / std::sqrt(3.0)) < 1e-5)
            ++centres;
    }
    EXPECT_EQ(centres, 6);
    p->Release();
    // Families 0 and 1 are disabled for the default weights: their heights change nothing.
    p = BuildPolyhedron(1, 0, 1, 1.0, CVector(30, 250, 100));
    EXPECT_EQ(p->GetVertexCount(), 8);
    EXPECT_EQ(p->GetTriangleCount(), 12);
    p->Release();
}

TEST_F(PolyhedronTest, HostileParametersAreClamped) {
    CPolyhedronObject* p = BuildPolyhedron(7, 0, 1);
    EXPECT_EQ(p->GetType(), 4);
    p->SetType(-3);
    EXPECT_EQ(p->GetType(), 0);
    struct {
        CVector weights, heights;
    } cases[] = {{CVector(NAN, INFINITY, 0), CVector(100, 100, 100)},
                 {CVector(-2, 7, 0), CVector(NAN, -INFINITY, 1e300)},
                 {CVector(1e300, 1e300, 0), CVector(0, 0, 0)}};
    for (int kind = 0; kind < CPolyhedronObject::kKindCount; ++kind) {
        for (const auto& c : cases) {
            p->SetType(kind);
            p->CopyShapeWeights(c.weights);
            p->CopyFaceHeights(c.heights);
            p->Regenerate();
            SCOPED_TRACE(kind);
            EXPECT_GT(p->GetTriangleCount(), 0);
            EXPECT_LE(p->GetVertexCount(), CMeshObject::kMaxElements);
            for (int i = 0; i < p->GetVertexCount(); ++i)
                ASSERT_TRUE(std::isfinite(Position(*p, i).x));
        }
    }
    for (double size : {0.0, -1.0, double(NAN)}) {
        p->SetRadius(size);
        EXPECT_TRUE(std::isfinite(p->GetRadius()));
    }
    p->SetRadius(0.0);
    EXPECT_EQ(p->BuildGeometry(), 0);
    EXPECT_EQ(p->GetTriangleCount(), 0);
    p->Release();
}

TEST_F(PolyhedronTest, KeysAnimateTheWeightsAndUndoReEvaluates) {
    CPolyhedronObject* p = BuildPolyhedron(1, 0, 1);
    // Construction left one key per list at time 0 and animate mode off: edits go to the first key.
    ASSERT_EQ(p->GetShapeKeys()->GetKeyCount(), 1);
    ASSERT_EQ(p->GetHeightKeys()->GetKeyCount(), 1);
    EXPECT_FALSE(p->IsAnimateMode());
    EXPECT_EQ(p->GetShapeKeys()->GetVectorKey(0)->GetValue().y, 1.0);

    // In animate mode at time 2 a second key is created; halfway the weights blend.
    p->SetAnimateMode();
    p->SetTime(2.0);
    EXPECT_TRUE(p->SetShapeWeights(CVector(1, 0, 0)));
    EXPECT_FALSE(p->SetShapeWeights(CVector(1, 0, 0)));
    EXPECT_EQ(p->GetShapeKeys()->GetKeyCount(), 2);
    EXPECT_DOUBLE_EQ(p->GetAnimationEndTime(), 2.0);
    CKeyFrameListArray lists;
    p->CollectKeyFrameLists(lists);
    EXPECT_EQ(lists.GetList(lists.GetSize() - 2), p->GetShapeKeys());
    EXPECT_EQ(lists.GetList(lists.GetSize() - 1), p->GetHeightKeys());
    p->SetTime(2.0);
    EXPECT_EQ(p->GetVertexCount(), 6); // the octahedron
    p->SetTime(0.0);
    EXPECT_EQ(p->GetVertexCount(), 8);
    p->ClearAnimateMode();

    // Undoing a key's value re-evaluates the object and rebuilds it.
    p->SetTime(0.0);
    UndoManager::BeginStep("weights");
    p->SetShapeWeights(CVector(0, 0, 0));
    UndoManager::EndStep();
    p->SetTime(0.0);
    EXPECT_EQ(p->GetVertexCount(), 12); // the cuboctahedron
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_DOUBLE_EQ(p->GetShapeWeights().y, 1.0);
    EXPECT_EQ(p->GetVertexCount(), 8);

    UndoManager::BeginStep("kind");
    p->SetType(2);
    UndoManager::EndStep();
    UndoManager::BeginStep("size");
    p->SetRadius(3.0);
    UndoManager::EndStep();
    p->Regenerate();
    EXPECT_EQ(p->GetVertexCount(), 20);
    ASSERT_TRUE(UndoManager::Undo());
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(p->GetType(), 1);
    EXPECT_DOUBLE_EQ(p->GetRadius(), 1.0);
    EXPECT_EQ(p->GetVertexCount(), 8);

    // A clone carries the parameters and copies of the keys.
    auto* clone = static_cast<CPolyhedronObject*>(p->Clone());
    EXPECT_EQ(clone->GetShapeKeys()->GetKeyCount(), 2);
    EXPECT_NE(clone->GetShapeKeys()->GetVectorKey(0), p->GetShapeKeys()->GetVectorKey(0));
    clone->SetTime(1.0);
    EXPECT_EQ(clone->GetVertexCount(), 24); // halfway: weights (0.5, 0.5)
    clone->SetTime(2.0);
    EXPECT_EQ(clone->GetVertexCount(), 6);
    EXPECT_EQ(clone->GetDefaultNameId(), CPolyhedronObject::kPolyhedronNameId);
    clone->AddRef();
    clone->Release();

    // Key times scale once, as a key of their own scales.
    CVectorKeyFrame reference;
    reference.SetTimes(2.0);
    reference.ScaleTimes(0.5);
    p->ScaleKeyTimes(0.5);
    EXPECT_DOUBLE_EQ(p->GetAnimationEndTime(), reference.GetEndTime());
    p->Release();
}

TEST_F(PolyhedronTest, RecordLoadsFromLaidOutBytes) {
    Bytes mesh;
    {
        CPolyhedronObject source;
        mesh = Store([&](KTArchive& ar) { source.CMeshObject::Serialize(ar); });
    }
    auto record = [&](uint32_t version, double size, int kind, const CVector& weights,
                      const CVector& keyWeights) {
        return ByteWriter()
            .U32(version)
            .Append(mesh)
            .F64(size)
            .I32(17)
            .I32(kind)
            .Append(VectorRecord(weights))
            .Append(VectorRecord(CVector(100, 100, 100)))
            .Append(VectorRecord(CVector(0, 0, 0)))
            .Append(VectorRecord(CVector(1, 1, 1)))
            .Append(KeyListRecord(keyWeights))
            .Append(KeyListRecord(CVector(100, 100, 100)))
            .bytes();
    };
    CPolyhedronObject p;
    ASSERT_EQ(LoadPolyhedron(p, record(1, 2.0, 2, CVector(1, 0, 0), CVector(0, 1, 0))), 0);
    EXPECT_EQ(p.GetType(), 2);
    EXPECT_DOUBLE_EQ(p.GetRadius(), 2.0);
    EXPECT_EQ(p.GetVertexCount(), 12); // the record's weights: the icosahedron
    // The loaded keys are heard: evaluating them gives the dodecahedron.
    p.SetTime(0.0);
    EXPECT_EQ(p.GetVertexCount(), 20);
    const Bytes bytes = Store([&](KTArchive& ar) { p.Serialize(ar); });
    CPolyhedronObject back;
    ASSERT_EQ(LoadPolyhedron(back, bytes), 0);
    EXPECT_EQ(back.GetShapeKeys()->GetKeyCount(), 1);
    EXPECT_EQ(back.GetVertexCount(), p.GetVertexCount());

    EXPECT_EQ(LoadPolyhedron(p, record(2, 1.0, 0, CVector(0, 1, 0), CVector(0, 1, 0))),
              KTArchiveException::badSchema);
    ASSERT_EQ(LoadPolyhedron(p, record(1, NAN, 99, CVector(INFINITY, -5, 0), CVector(NAN, 9, 0))), 0);
    EXPECT_EQ(p.GetType(), 4);
    EXPECT_TRUE(std::isfinite(p.GetRadius()));
    EXPECT_GT(p.GetTriangleCount(), 0);
    // A record cut inside its key lists is refused without a crash.
    const Bytes full = record(1, 1.0, 1, CVector(0, 1, 0), CVector(0, 1, 0));
    EXPECT_NE(LoadPolyhedron(p, Bytes(full.begin(), full.end() - 20)), 0);

    CPolyhedronObject* converted = BuildPolyhedron(1, 0, 1);
    ASSERT_TRUE(converted->ConvertToMesh(false));
    const Bytes plain = Store([&](KTArchive& ar) { converted->Serialize(ar); });
    EXPECT_EQ(Word(plain, 0), CMeshObject::kArchiveVersion);
    converted->Release();
}
