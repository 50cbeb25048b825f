#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>

#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierPath.h"
#include "materials/CSurfaceMaterial.h"
#include "render/CBoundingBoxTree.h"
#include "render/CTraceState.h"
#include "render/KTRayTraceScene.h"
#include "render/KTTraceRay.h"
#include "scene/CRay.h"
#include "scene/CTransform.h"
#include "scene/CBezierKeyFrame.h"
#include "scene/CKeyFrameList.h"
#include "tests/geometry/PathTestSupport.h"
#include "tests/geometry/PrimitiveTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace primitivetest;

namespace {

// A profile of corner points; with close, the last point closes its sub-path. A point listed in
// starts begins a new sub-path.
CBezierPath Profile(std::initializer_list<CVector> points, bool close = false,
                    std::initializer_list<int> starts = {}) {
    KTUndoSuppressor suppress;
    CBezierPath path;
    int i = 0;
    for (const CVector& p : points) {
        CBezierControlPoint* point = pathtest::NewCorner(p);
        for (int s : starts) {
            if (s == i)
                point->SetStartsSubPath(true);
        }
        path.AddControlPoint(point);
        ++i;
    }
    if (close) {
        path.GetPoints()->PointAt(0)->SetStartsSubPath(true);
        path.GetPoints()->PointAt(path.GetPointCount() - 1)->SetClosesSubPath(true);
    }
    path.UpdateLength();
    return path;
}

// One curved segment from (0.5, 0.5) down to (0.5, -0.5), bulging out by the handles.
CBezierPath Curve(double bulge) {
    KTUndoSuppressor suppress;
    CBezierPath path;
    path.AddControlPoint(pathtest::NewPoint({0.5, 0.5, 0}, {0.5 + bulge, 0.2, 0}, {0.5, 0.8, 0}));
    path.AddControlPoint(pathtest::NewPoint({0.5, -0.5, 0}, {0.5, -0.8, 0}, {0.5 + bulge, -0.2, 0}));
    path.UpdateLength();
    return path;
}

// The rectangle [r0, r1] x [y0, y1] traced clockwise (outer side downwards), closing on its first point.
CBezierPath Ring(double r0, double r1, double y0, double y1) {
    return Profile({{r1, y1, 0}, {r1, y0, 0}, {r0, y0, 0}, {r0, y1, 0}}, true);
}

CBezierLatheObject* Lathe(const CBezierPath& profile, int segments, double angle, bool smooth = true,
                          bool capped = true) {
    auto* lathe = Managed<CBezierLatheObject>();
    KTUndoSuppressor suppress;
    lathe->SetSegments(segments);
    lathe->SetSweepAngle(angle);
    lathe->SetSmooth(smooth);
    lathe->SetCapped(capped);
    lathe->SetProfile(profile);
    lathe->Regenerate();
    return lathe;
}

CSVector FaceNormal(const CMeshObject& mesh, int t) {
    return mesh.GetNormals()[int(mesh.GetTriangle(t).faceNormal)];
}

CSVector Centroid(const CMeshObject& mesh, int t) {
    const KTMeshTriangle& tri = mesh.GetTriangle(t);
    CSVector c;
    for (uint16_t v : tri.vertices) {
        const CSVector& p = Position(mesh, v);
        c = CSVector(c.x + p.x / 3, c.y + p.y / 3, c.z + p.z / 3);
    }
    return c;
}

// The polygonal solid a sweep of R steps over theta radians makes of an annulus [r0, r1] x h.
double SweptAnnulus(int R, double theta, double r0, double r1, double h) {
    return 0.5 * R * std::sin(theta / R) * (r1 * r1 - r0 * r0) * h;
}

class LatheTest : public UndoFixture {};

} // namespace

TEST_F(LatheTest, DefaultsSettersAndUndo) {
    CBezierLatheObject* lathe = Managed<CBezierLatheObject>();
    EXPECT_EQ(lathe->GetLatheFlags(), 0x6);
    EXPECT_EQ(lathe->GetSweepAngle(), 360.0);
    EXPECT_EQ(lathe->GetSweepSegments(), 32);
    EXPECT_EQ(lathe->GetReservedCount(), 32);
    EXPECT_EQ(lathe->GetProfile()->GetPointCount(), 0);
    EXPECT_EQ(lathe->GetSurfaces()->GetSize(), 0);
    EXPECT_EQ(lathe->GetDefaultNameId(), 21505u);
    // An empty profile builds nothing and is no valid outline.
    EXPECT_EQ(lathe->BuildGeometry(), 1);
    EXPECT_EQ(lathe->GetTriangleCount(), 0);
    EXPECT_EQ(lathe->RefreshProfile(), 0);
    EXPECT_FALSE(lathe->GetObjectFlags() & C3DObject::kHasContent);

    // Capping a capped lathe records nothing.
    UndoManager::BeginStep("cap");
    lathe->SetCapped(true);
    UndoManager::EndStep();
    EXPECT_EQ(m_undo.GetHeadRecord(), nullptr);

    UndoManager::BeginStep("smooth off");
    lathe->SetSmooth(false);
    UndoManager::EndStep();
    UndoManager::BeginStep("smooth on");
    lathe->SetSmooth(true);
    UndoManager::EndStep();
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_FALSE(lathe->IsSmooth());

    UndoManager::BeginStep("sweep");
    lathe->SetSweepAngle(90.0);
    UndoManager::EndStep();
    UndoManager::BeginStep("segments");
    lathe->SetSegments(8);
    UndoManager::EndStep();
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(lathe->GetSweepSegments(), 32);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(lathe->GetSweepAngle(), 360.0);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(lathe->GetSweepAngle(), 90.0);

    // Values that build nothing sound are brought into range.
    lathe->SetSegments(0);
    EXPECT_EQ(lathe->GetSweepSegments(), CBezierLatheObject::kMinSweepSegments);
    lathe->SetSweepAngle(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(lathe->GetSweepAngle(), 360.0);
    lathe->SetSweepAngle(-5.0);
    EXPECT_EQ(lathe->GetSweepAngle(), CBezierLatheObject::kMinSweepAngle);
    lathe->Release();
}

TEST_F(LatheTest, StraightProfileRingsUAndSmoothing) {
    const CBezierPath line = Profile({{0.5, 0.5, 0}, {0.5, -0.5, 0}});
    CBezierLatheObject* lathe = Lathe(line, 4, 360.0);
    ASSERT_EQ(lathe->GetVertexCount(), 8);
    ASSERT_EQ(lathe->GetTriangleCount(), 8);
    const KTMeshTriangle& t = lathe->GetTriangle(0);
    EXPECT_EQ(t.vertices[0], 3);
    EXPECT_EQ(t.vertices[1], 2);
    EXPECT_EQ(t.vertices[2], 0);
    EXPECT_FLOAT_EQ(t.u[0], 0.25f);
    EXPECT_FLOAT_EQ(t.u[1], 0.25f);
    EXPECT_FLOAT_EQ(t.u[2], 0.0f);
    EXPECT_FLOAT_EQ(t.v[0], 0.0f);
    EXPECT_FLOAT_EQ(t.v[1], 1.0f);
    EXPECT_FLOAT_EQ(t.v[2], 1.0f);
    EXPECT_EQ(t.shadingFlags & ~KTMeshTriangle::kFlipped, 0xC051);
    const CSVector n = FaceNormal(*lathe, 0);
    EXPECT_NEAR(n.x, 0.7071, 1e-4);
    EXPECT_NEAR(n.y, 0.0, 1e-6);
    EXPECT_NEAR(n.z, -0.7071, 1e-4);
    // One smoothing group: every vertex has one shared normal.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lathe->GetTriangle(i).smoothingGroups, 1u);
    for (int v = 0; v < 8; ++v) {
        int normal = -1;
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < 3; ++c)
                if (lathe->GetTriangle(i).vertices[c] == v) {
                    const int k = int(lathe->GetTriangle(i).cornerNormals[c]);
                    EXPECT_TRUE(normal == -1 || normal == k) << v;
                    normal = k;
                }
    }
    // The first build made the surface.
    ASSERT_EQ(lathe->GetSurfaces()->GetSize(), 1);
    EXPECT_STREQ(lathe->GetSurfaces()->GetSurface(0)->GetDescription().GetString(), "Lathe Surface 1");
    // The last facet closes on ring 0 at u = 1.
    EXPECT_FLOAT_EQ(lathe->GetTriangle(6).u[0], 1.0f);
    lathe->Release();

    // Faceted: groups 1, 2, 1, then 8 for the facet closing the ring; no neighbours share a bit.
    lathe = Lathe(line, 4, 360.0, false);
    const uint32_t groups[4] = {1, 2, 1, 8};
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(lathe->GetTriangle(2 * f).smoothingGroups, groups[f]);
        EXPECT_EQ(lathe->GetTriangle(2 * f + 1).smoothingGroups, groups[f]);
    }
    lathe->Release();

    // Half a turn: five rings, the same eight triangles, u in fifths.
    lathe = Lathe(line, 4, 180.0);
    EXPECT_EQ(lathe->GetVertexCount(), 10);
    ASSERT_EQ(lathe->GetTriangleCount(), 8);
    for (int f = 0; f < 4; ++f)
        EXPECT_FLOAT_EQ(lathe->GetTriangle(2 * f).u[2], 0.2f * f);
    CSVector lo, hi;
    lathe->GetVertexBounds(lo, hi);
    EXPECT_NEAR(lo.z, -0.5, 1e-6);
    EXPECT_NEAR(hi.z, 0.0, 1e-6);
    lathe->Release();
}

TEST_F(LatheTest, AxisPointsMergeAndCrossingsTurnTheStrip) {
    // Reaching the axis: the ring vertices there merge, the collapsed triangles go.
    CBezierLatheObject* lathe = Lathe(Profile({{0.5, 0.5, 0}, {0.0, -0.5, 0}}), 4, 360.0);
    EXPECT_EQ(lathe->GetVertexCount(), 5);
    EXPECT_EQ(lathe->GetTriangleCount(), 4);
    lathe->Release();

    // Crossing the axis: a sample at (0, 0) is inserted and the far side's strip is reversed, so that
    // every facet of the double cone shows the profile's right-hand side (the line's normal points down).
    lathe = Lathe(Profile({{0.5, 0.5, 0}, {-0.5, -0.5, 0}}), 4, 360.0);
    EXPECT_EQ(lathe->GetVertexCount(), 9);
    ASSERT_EQ(lathe->GetTriangleCount(), 8);
    bool origin = false;
    for (int v = 0; v < lathe->GetVertexCount(); ++v) {
        const CSVector p = Position(*lathe, v);
        origin = origin || (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f);
    }
    EXPECT_TRUE(origin);
    for (int i = 0; i < lathe->GetTriangleCount(); ++i) {
        const CSVector n = FaceNormal(*lathe, i), c = Centroid(*lathe, i);
        EXPECT_LT(n.y, -0.5f) << i;
        // Away from the axis above the crossing, towards it below.
        EXPECT_EQ(n.x * c.x + n.z * c.z > 0.0f, c.y > 0.0f) << i;
    }
    lathe->Release();
}

TEST_F(LatheTest, CornerSwitchesSmoothingGroups) {
    CBezierLatheObject* lathe = Lathe(Profile({{0.5, 0.5, 0}, {0.5, 0.0, 0}, {0.3, -0.5, 0}}), 4, 360.0);
    ASSERT_EQ(lathe->GetTriangleCount(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(lathe->GetTriangle(i).smoothingGroups, i < 8 ? 1u : 4u) << i;
    // The corner ring keeps two normals per vertex: one for each side.
    const KTMeshTriangle& upper = lathe->GetTriangle(1); // (A, B, D): B on the corner ring
    int below = -1;
    for (int i = 8; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            if (lathe->GetTriangle(i).vertices[c] == upper.vertices[1])
                below = int(lathe->GetTriangle(i).cornerNormals[c]);
    ASSERT_NE(below, -1);
    EXPECT_NE(int(upper.cornerNormals[1]), below);
    lathe->Release();
}

TEST_F(LatheTest, CurvedSegmentsStepByLength) {
    for (double bulge : {0.01, 0.3, 2.0}) {
        const CBezierPath curve = Curve(bulge);
        const double length = curve.GetSegment(1).GetLength();
        const int steps = std::clamp(int(std::floor(length * 48.0)), 8, 96);
        CBezierLatheObject* lathe = Lathe(curve, 4, 360.0);
        EXPECT_EQ(lathe->GetVertexCount(), 4 * (steps + 1)) << bulge;
        EXPECT_EQ(lathe->GetTriangleCount(), 8 * steps) << bulge;
        lathe->Release();
    }
    // A short curve still gets four steps.
    KTUndoSuppressor suppress;
    CBezierPath small;
    small.AddControlPoint(pathtest::NewPoint({0.5, 0.01, 0}, {0.51, 0.0, 0}, {0.5, 0.02, 0}));
    small.AddControlPoint(pathtest::NewPoint({0.5, -0.01, 0}, {0.5, -0.02, 0}, {0.51, 0.0, 0}));
    small.UpdateLength();
    CBezierLatheObject* lathe = Lathe(small, 4, 360.0);
    EXPECT_EQ(lathe->GetVertexCount(), 4 * 9);
    lathe->Release();
}

TEST_F(LatheTest, FacetedFullSweepShiftsGroupsOut) {
    CBezierLatheObject* lathe = Lathe(Curve(0.3), 4, 360.0, false);
    ASSERT_GT(lathe->GetTriangleCount(), 2 * (16 * 4 + 4));
    const auto groups = [&](int strip, int ring) {
        return lathe->GetTriangle(2 * (strip * 4 + ring)).smoothingGroups;
    };
    EXPECT_NE(groups(15, 2), 0u);
    EXPECT_EQ(groups(15, 3), 0u);
    for (int i = 2 * (15 * 4 + 3); i < lathe->GetTriangleCount(); ++i)
        EXPECT_EQ(lathe->GetTriangle(i).smoothingGroups, 0u) << i;
    lathe->Release();
}

TEST_F(LatheTest, SweptSolidsAreClosedOutwardWithTheirVolume) {
    struct Case {
        int segments;
        double angle;
        bool capped;
    };
    const double r0 = 0.2, r1 = 0.5, y0 = -0.3, y1 = 0.4;
    for (const Case& c : {Case{4, 360.0, true}, Case{32, 360.0, true}, Case{4, 90.0, true},
                          Case{12, 270.0, true}, Case{7, 45.0, true}, Case{6, 120.0, false}}) {
        SCOPED_TRACE(testing::Message() << c.segments << " steps over " << c.angle);
        CBezierLatheObject* lathe = Lathe(Ring(r0, r1, y0, y1), c.segments, c.angle, true, c.capped);
        const Solid s = Measure(*lathe);
        ASSERT_TRUE(s.built);
        const bool closed = c.capped || c.angle == 360.0;
        EXPECT_EQ(s.closed, closed);
        if (closed) {
            EXPECT_TRUE(s.outward);
            EXPECT_NEAR(s.volume, SweptAnnulus(c.segments, c.angle * M_PI / 180.0, r0, r1, y1 - y0), 1e-6);
        }
        lathe->Release();
    }

    // A quarter turn: the start cap lies in z = 0 facing +z with u = 0, the end cap in x = 0 facing -x
    // with u = 1; both are smoothing group 0x100 and not analytic.
    CBezierLatheObject* lathe = Lathe(Ring(r0, r1, y0, y1), 4, 90.0);
    int start = 0, end = 0;
    for (int i = 0; i < lathe->GetTriangleCount(); ++i) {
        const KTMeshTriangle& t = lathe->GetTriangle(i);
        if (t.smoothingGroups != 0x100) {
            EXPECT_TRUE(t.shadingFlags & KTMeshTriangle::kAnalyticSurface);
            continue;
        }
        EXPECT_FALSE(t.shadingFlags & KTMeshTriangle::kAnalyticSurface);
        EXPECT_TRUE(t.shadingFlags & KTMeshTriangle::kOwnTextureCoordinates);
        const CSVector n = FaceNormal(*lathe, i);
        if (t.u[0] == 0.0f) {
            ++start;
            EXPECT_NEAR(n.z, 1.0f, 1e-6f);
            for (uint16_t v : t.vertices)
                EXPECT_NEAR(Position(*lathe, v).z, 0.0f, 1e-6f);
        } else {
            ++end;
            EXPECT_FLOAT_EQ(t.u[1], 1.0f);
            EXPECT_NEAR(n.x, -1.0f, 1e-6f);
            for (uint16_t v : t.vertices)
                EXPECT_NEAR(Position(*lathe, v).x, 0.0f, 1e-6f);
        }
        // A cap corner has the v of its profile point: 1 - (chord length so far) / 2 around the ring.
        for (int c = 0; c < 3; ++c) {
            const CSVector p = Position(*lathe, t.vertices[c]);
            const bool outer = std::hypot(p.x, p.z) > 0.35f, top = p.y > 0.0f;
            if (outer && top)
                continue; // the first point, also the last: v 1 or 0
            const double v = outer ? 0.65 : (top ? 0.15 : 0.5);
            EXPECT_NEAR(t.v[c], v, 1e-6) << p.x << ", " << p.y << ", " << p.z;
        }
    }
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 2);
    lathe->Release();

    // A full turn makes no cap.
    lathe = Lathe(Ring(r0, r1, y0, y1), 4, 360.0);
    for (int i = 0; i < lathe->GetTriangleCount(); ++i)
        EXPECT_NE(lathe->GetTriangle(i).smoothingGroups, 0x100u);
    lathe->Release();
}

TEST_F(LatheTest, SubPathsAndCurvedProfilesStayClosed) {
    // Two rings in one profile: the gap between them makes no strip; each sub-path gets its cap.
    KTUndoSuppressor suppress;
    CBezierPath two = Profile({{0.5, 0.4, 0},
                               {0.5, 0.1, 0},
                               {0.2, 0.1, 0},
                               {0.2, 0.4, 0},
                               {0.5, -0.1, 0},
                               {0.5, -0.4, 0},
                               {0.2, -0.4, 0},
                               {0.2, -0.1, 0}},
                              false, {0, 4});
    two.GetPoints()->PointAt(3)->SetClosesSubPath(true);
    two.GetPoints()->PointAt(7)->SetClosesSubPath(true);
    two.UpdateLength();
    CBezierLatheObject* lathe = Lathe(two, 8, 200.0);
    Solid s = Measure(*lathe);
    EXPECT_TRUE(s.closed);
    EXPECT_TRUE(s.outward);
    EXPECT_NEAR(s.volume, 2 * SweptAnnulus(8, 200.0 * M_PI / 180.0, 0.2, 0.5, 0.3), 1e-6);
    lathe->Release();

    // A half disc on the axis, its arc curved: closed and outward, the volume near a ball's.
    CBezierPath disc;
    const double k = 0.5 * 0.5523;
    const int corner = CBezierControlPoint::corner;
    disc.AddControlPoint(pathtest::NewPoint({0, 0.5, 0}, {k, 0.5, 0}, {0, 0.5, 0}, corner));
    disc.AddControlPoint(pathtest::NewPoint({0.5, 0, 0}, {0.5, -k, 0}, {0.5, k, 0}, corner));
    disc.AddControlPoint(pathtest::NewPoint({0, -0.5, 0}, {0, -0.5, 0}, {k, -0.5, 0}, corner));
    disc.GetPoints()->PointAt(0)->SetStartsSubPath(true);
    disc.GetPoints()->PointAt(2)->SetClosesSubPath(true);
    disc.UpdateLength();
    for (double angle : {360.0, 150.0}) {
        lathe = Lathe(disc, 32, angle);
        s = Measure(*lathe);
        EXPECT_TRUE(s.closed) << angle;
        EXPECT_TRUE(s.outward) << angle;
        EXPECT_NEAR(s.volume, 4.0 / 3.0 * M_PI * 0.125 * angle / 360.0, 0.01 * angle / 360.0) << angle;
        lathe->Release();
    }
}

TEST_F(LatheTest, ContainsPointByCrossings) {
    CBezierLatheObject* lathe = Lathe(Ring(0.3, 0.6, -0.2, 0.2), 16, 360.0);
    EXPECT_EQ(lathe->GetProfileMinX(), 0.3);
    EXPECT_EQ(lathe->GetProfileMaxX(), 0.6);
    EXPECT_EQ(lathe->GetProfileMinY(), -0.2);
    EXPECT_EQ(lathe->GetProfileMaxY(), 0.2);
    EXPECT_EQ(lathe->ContainsPoint(CVector(0.45, 0.0, 0.0)), 1);
    EXPECT_EQ(lathe->ContainsPoint(CVector(0.0, 0.1, -0.45)), 1);
    EXPECT_EQ(lathe->ContainsPoint(CVector(0.1, 0.0, 0.0)), 0);
    EXPECT_EQ(lathe->ContainsPoint(CVector(0.45, 0.3, 0.0)), 0);
    lathe->SetObjectFlagBits(C3DObject::kFlipNormals);
    EXPECT_EQ(lathe->ContainsPoint(CVector(0.45, 0.0, 0.0)), 0);
    EXPECT_EQ(lathe->ContainsPoint(CVector(0.1, 0.0, 0.0)), 1);
    lathe->Release();

    // A curved profile: the exact curve, not the mesh, decides.
    lathe = Lathe(Curve(0.3), 8, 360.0);
    const CBezierLatheSegment& r = lathe->GetSegmentRecords().ElementAt(0);
    EXPECT_FALSE(r.IsStraight());
    const double xMid = r.X(0.5), yMid = r.Y(0.5);
    EXPECT_GT(lathe->GetProfileMaxX(), xMid - 1e-12);
    // The profile is open, so the half-line from inside crosses it once.
    EXPECT_EQ(lathe->ContainsPoint(CVector(xMid - 1e-6, yMid, 0)), 1);
    EXPECT_EQ(lathe->ContainsPoint(CVector(xMid + 1e-6, yMid, 0)), 0);
    lathe->Release();
}

TEST_F(LatheTest, ProfileAnimationRebuildsTheMesh) {
    CBezierLatheObject* lathe = Lathe(Profile({{0.5, 0.5, 0}, {0.5, -0.5, 0}}), 8, 360.0);
    CBezierPath* profile = lathe->GetProfile();
    {
        KTUndoSuppressor suppress;
        profile->SetAnimateMode();
        profile->SetTime(10);
        profile->MovePointBy(profile->GetPoints()->PointAt(1), 0.5, 0);
        profile->ClearAnimateMode();
        profile->SetTime(0);
    }
    EXPECT_TRUE(lathe->HasAnimation());
    EXPECT_EQ(lathe->GetAnimationEndTime(), 10.0);
    CKeyFrameListArray lists;
    lathe->CollectKeyFrameLists(lists);
    bool found = false;
    for (int i = 0; i < lists.GetSize(); ++i)
        found = found || lists.GetList(i) == profile->GetKeys();
    EXPECT_TRUE(found);

    CSVector lo, hi;
    lathe->SetTime(10);
    lathe->GetVertexBounds(lo, hi);
    EXPECT_NEAR(hi.x, 1.0, 1e-6);
    lathe->SetTime(5);
    lathe->GetVertexBounds(lo, hi);
    EXPECT_NEAR(hi.x, 0.75, 1e-6);
    EXPECT_NEAR(lathe->GetProfileMaxX(), 0.75, 1e-12);

    lathe->ScaleKeyTimes(2.0);
    EXPECT_GT(profile->GetAnimationEndTime(), 19.0);
    EXPECT_EQ(lathe->GetAnimationEndTime(), profile->GetAnimationEndTime());
    lathe->ClearAnimation(false);
    EXPECT_FALSE(lathe->HasAnimation());
    lathe->GetVertexBounds(lo, hi);
    EXPECT_NEAR(hi.x, 0.5, 1e-6);

    // A clone owns its own profile.
    auto* clone = static_cast<CBezierLatheObject*>(lathe->Clone());
    clone->AddRef();
    EXPECT_NE(clone->GetProfile(), lathe->GetProfile());
    EXPECT_EQ(clone->GetProfile()->GetPointCount(), 2);
    clone->Regenerate();
    EXPECT_EQ(clone->GetTriangleCount(), lathe->GetTriangleCount());
    clone->Release();
    lathe->Release();
}

TEST_F(LatheTest, HostileProfilesAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CBezierLatheObject* lathe = Lathe(Profile({{0.5, 0.5, 0}, {nan, -0.5, 0}}), 8, 360.0);
    EXPECT_EQ(lathe->BuildGeometry(), 0);
    EXPECT_EQ(lathe->GetTriangleCount(), 0);
    lathe->Release();

    // 10^5 points: more than the mesh can index, refused without building.
    KTUndoSuppressor suppress;
    CBezierPath many;
    for (int i = 0; i < 100000; ++i)
        many.GetPoints()->AddTail(pathtest::NewCorner({0.5 + 0.1 * std::sin(i * 0.01), 0.5 - i * 1e-5, 0}));
    many.UpdateLength();
    lathe = Lathe(many, 4, 360.0);
    EXPECT_EQ(lathe->BuildGeometry(), 0);
    EXPECT_EQ(lathe->GetTriangleCount(), 0);
    EXPECT_EQ(lathe->GetVertexCount(), 0);
    lathe->Release();
}

TEST_F(LatheTest, SplittingSubPathsMakesAGroupOfLathes) {
    KTUndoSuppressor suppress;
    CBezierPath three = Profile({{0.5, 0.9, 0},
                                 {0.5, 0.6, 0},
                                 {0.2, 0.6, 0},
                                 {0.5, 0.15, 0},
                                 {0.5, -0.15, 0},
                                 {0.2, -0.15, 0},
                                 {0.5, -0.6, 0},
                                 {0.5, -0.9, 0},
                                 {0.2, -0.9, 0}},
                                false, {0, 3, 6});
    for (int i : {2, 5, 8})
        three.GetPoints()->PointAt(i)->SetClosesSubPath(true);
    three.UpdateLength();
    CBezierLatheObject* lathe = Lathe(three, 8, 120.0, true, false);
    lathe->SetPosition(CVector(1, 2, 3));
    C3DObject* child = new C3DObject;
    child->EnableUndo();
    lathe->AddChild(child);
    auto* group = Managed<C3DObject>();
    ASSERT_EQ(lathe->SplitSubPaths(group), 3);
    EXPECT_TRUE(group->IsGroup());
    EXPECT_EQ(lathe->GetChildCount(), 0);
    ASSERT_EQ(group->GetChildCount(), 4);
    EXPECT_EQ(group->GetChildAt(0), child);
    EXPECT_EQ(group->GetTransform()->position, CVector(1, 2, 3));
    for (int i = 1; i < 4; ++i) {
        auto* part = static_cast<CBezierLatheObject*>(group->GetChildAt(i));
        ASSERT_TRUE(part->IsKindOf(&CBezierLatheObject::s_runtimeClass));
        EXPECT_EQ(part->GetProfile()->GetPointCount(), 3);
        EXPECT_EQ(part->GetSweepAngle(), 120.0);
        EXPECT_FALSE(part->IsCapped());
        ASSERT_EQ(part->GetSurfaces()->GetSize(), 1);
        EXPECT_STREQ(part->GetSurfaces()->GetSurface(0)->GetDescription().GetString(), "Lathe Surface 1");
        // The default 32 steps; three sides of a triangle, uncapped, so open along the cut.
        EXPECT_EQ(part->GetSweepSegments(), 32);
        EXPECT_EQ(part->GetTriangleCount(), 2 * 3 * 32);
        EXPECT_FALSE(Measure(*part).closed);
    }
    group->Release();
    lathe->Release();
}

namespace {

Bytes Vector2(double x, double y) {
    return ByteWriter().U32(1).F64(x).F64(y).bytes();
}

Bytes SegmentRecord(uint32_t version, double ax, double bx, double cx, double dx, double cy, double dy,
                    int32_t flags) {
    return ByteWriter()
        .U32(version)
        .Append(Vector2(ax, 0))
        .Append(Vector2(bx, 0))
        .Append(Vector2(cx, cy))
        .Append(Vector2(dx, dy))
        .I32(flags)
        .F64(0.5)
        .F64(-0.5)
        .F64(0.5)
        .F64(0.5)
        .bytes();
}

// A lathe record laid out field by field; the mesh and the profile write their own records into the
// same archive.
Bytes LatheRecord(uint32_t version, const Bytes& segments, int32_t sweepSegments,
                  const CBezierPath& profile) {
    CMeshObject mesh;
    CBezierPath copy(profile);
    return Store([&](KTArchive& ar) {
        ar.WriteDWord(version);
        mesh.Serialize(ar);
        ar.WriteDWord(0x2);
        ar.Write(segments.data(), uint32_t(segments.size()));
        copy.Serialize(ar);
        const Bytes fields =
            ByteWriter().F64(0.5).F64(0.5).F64(-0.5).F64(0.5).I32(32).I32(sweepSegments).bytes();
        ar.Write(fields.data(), uint32_t(fields.size()));
        if (version >= 2)
            ar.WriteDouble(90.0);
    });
}

} // namespace

TEST_F(LatheTest, RecordsOfEveryVersionLoad) {
    const CBezierPath line = Profile({{0.5, 0.5, 0}, {0.5, -0.5, 0}});
    const Bytes segments =
        ByteWriter().U32(1).U32(1).Append(SegmentRecord(1, 0, 0, 0, 0.5, -1.0, 0.5, 1)).bytes();
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        CBezierLatheObject* lathe = Managed<CBezierLatheObject>();
        ASSERT_EQ(Load(LatheRecord(version, segments, 4, line), [&](KTArchive& ar) { lathe->Serialize(ar); }),
                  0);
        EXPECT_EQ(lathe->GetLatheFlags(), 0x2);
        EXPECT_EQ(lathe->GetSweepAngle(), version == 1 ? 360.0 : 90.0);
        EXPECT_EQ(lathe->GetSweepSegments(), 4);
        ASSERT_EQ(lathe->GetSegmentRecords().GetSize(), 1);
        const CBezierLatheSegment& r = lathe->GetSegmentRecords().ElementAt(0);
        EXPECT_TRUE(r.IsStraight());
        EXPECT_EQ(r.c.y, -1.0);
        // Products are not stored: loading computes them.
        EXPECT_EQ(r.products[CBezierLatheSegment::cycy], 1.0);
        EXPECT_EQ(r.products[CBezierLatheSegment::dxdx], 0.25);
        EXPECT_EQ(r.products[CBezierLatheSegment::cydy], -0.5);
        // Loading builds the mesh: 4 or 5 rings of 2 samples.
        EXPECT_EQ(lathe->GetVertexCount(), version == 1 ? 8 : 10);
        EXPECT_EQ(lathe->GetTriangleCount(), 8);
        lathe->Release();
    }

    // A stored lathe loads back the same.
    CBezierLatheObject* source = Lathe(Ring(0.2, 0.5, -0.3, 0.4), 6, 135.0, false);
    const Bytes stored = Store([&](KTArchive& ar) { source->Serialize(ar); });
    CBezierLatheObject* copy = Managed<CBezierLatheObject>();
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { copy->Serialize(ar); }), 0);
    EXPECT_EQ(copy->GetSweepAngle(), 135.0);
    EXPECT_EQ(copy->GetSweepSegments(), 6);
    EXPECT_FALSE(copy->IsSmooth());
    EXPECT_EQ(copy->GetSegmentRecords().GetSize(), 4);
    EXPECT_EQ(copy->GetProfile()->GetPointCount(), 4);
    EXPECT_EQ(copy->GetTriangleCount(), source->GetTriangleCount());
    EXPECT_EQ(copy->GetVertexCount(), source->GetVertexCount());
    copy->Release();
    source->Release();

    // Versions other than the known ones, and counts the data does not hold, are refused.
    struct Bad {
        Bytes bytes;
        int cause;
    };
    const Bad bad[] = {
        {LatheRecord(3, segments, 4, line), KTArchiveException::badSchema},
        {LatheRecord(2, ByteWriter().U32(2).U32(0).bytes(), 4, line), KTArchiveException::badSchema},
        {LatheRecord(2, ByteWriter().U32(1).U32(1).Append(SegmentRecord(2, 0, 0, 0, 0, 0, 0, 0)).bytes(), 4,
                     line),
         KTArchiveException::badSchema},
        // The profile's record that follows is no segment record.
        {LatheRecord(2, ByteWriter().U32(1).U32(0x7FFFFFFF).bytes(), 4, line), KTArchiveException::badSchema},
        {LatheRecord(2, ByteWriter().U32(1).U32(0xFFFFFFFF).bytes(), 4, line), KTArchiveException::badIndex},
    };
    Bytes truncated = LatheRecord(2, segments, 4, line);
    truncated.resize(truncated.size() - 12);
    const Bad cut{truncated, KTArchiveException::endOfFile};
    for (const Bad& b : {bad[0], bad[1], bad[2], bad[3], bad[4], cut}) {
        CBezierLatheObject* lathe = Managed<CBezierLatheObject>();
        EXPECT_EQ(Load(b.bytes, [&](KTArchive& ar) { lathe->Serialize(ar); }), b.cause);
        lathe->Release();
    }
    // A hostile sweep count builds within range.
    CBezierLatheObject* lathe = Managed<CBezierLatheObject>();
    ASSERT_EQ(Load(LatheRecord(2, segments, -7, line), [&](KTArchive& ar) { lathe->Serialize(ar); }), 0);
    EXPECT_EQ(lathe->GetSweepSegments(), CBezierLatheObject::kMinSweepSegments);
    lathe->Release();
}

namespace {

struct P3 {
    double x, y, z;
};
P3 Along(P3 o, P3 d, double s) {
    return {o.x + d.x * s, o.y + d.y * s, o.z + d.z * s};
}
P3 UnitP(P3 a) {
    const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x / l, a.y / l, a.z / l};
}

KTTraceRay LatheRay(P3 o, P3 d) {
    KTTraceRay ray;
    ray.origin = CSVector(float(o.x), float(o.y), float(o.z));
    ray.direction = CSVector(float(d.x), float(d.y), float(d.z));
    ray.Prepare();
    return ray;
}

// One ray through the scene model's tracer (double precision, the lathe at the origin): distance -1
// for a miss, else the hit with its world normal and the triangle hit (none for the exact surface).
struct DoubleHit {
    double distance = -1;
    P3 normal{0, 0, 0};
    const void* item = nullptr;
};
DoubleHit TraceDouble(CBezierLatheObject* lathe, P3 o, P3 d) {
    lathe->renderTransform.SetMatricesIdentity();
    lathe->BuildBoundsTree();
    CTraceState state(4, 4, nullptr);
    CRay* ray = state.PushRay();
    ray->origin = CVector(o.x, o.y, o.z);
    ray->direction = CVector(d.x, d.y, d.z);
    DoubleHit hit;
    if (!lathe->IntersectRayChildrenInRenderSpace(&state))
        return hit;
    EXPECT_EQ(lathe->ComputeHitSurfaceInRenderSpace(&state), 1);
    hit.distance = ray->distance;
    hit.normal = {ray->normal.x, ray->normal.y, ray->normal.z};
    hit.item = ray->hitItem;
    return hit;
}

// The ring lathe of the rectangle [1, 2] x [-1, 1]: the cylinders r = 1 and r = 2 over |y| <= 1 and the
// annuli y = ±1, intersected here in closed form.
TEST_F(LatheTest, ExactRayTestMatchesTheClosedFormOfARingLathe) {
    CBezierLatheObject* lathe = Lathe(Ring(1, 2, -1, 1), 32, 360.0);
    CTransform identity;
    identity.SetMatricesIdentity();
    std::mt19937 random(41);
    std::uniform_real_distribution<double> at(-5, 5), near(-2, 2);
    int hits = 0;
    for (int i = 0; i < 800; ++i) {
        // Rays from single-precision origins and directions, as the tracer hands them over.
        const KTTraceRay probe = LatheRay({at(random), at(random), at(random)}, {0, 0, 0});
        const P3 o{probe.origin.x, probe.origin.y, probe.origin.z};
        const P3 aim = UnitP({near(random) - o.x, near(random) * 0.5 - o.y, near(random) - o.z});
        const KTTraceRay shape = LatheRay(o, aim);
        const P3 d{shape.direction.x, shape.direction.y, shape.direction.z};
        const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const P3 u{d.x / len, d.y / len, d.z / len};
        double best = -1;
        P3 normal{0, 0, 0};
        bool edge = false;
        auto consider = [&](double s, P3 n) {
            if (s > 0.01 && (best < 0 || s < best)) {
                best = s;
                normal = n;
            }
        };
        const double a = u.x * u.x + u.z * u.z, b = o.x * u.x + o.z * u.z, c0 = o.x * o.x + o.z * o.z;
        for (double r : {1.0, 2.0}) {
            const double disc = b * b - a * (c0 - r * r);
            if (a < 1e-12 || disc < 0)
                continue;
            if (disc < 1e-8)
                edge = true;
            for (double s : {(-b - std::sqrt(disc)) / a, (-b + std::sqrt(disc)) / a}) {
                const P3 q = Along(o, u, s);
                if (std::fabs(std::fabs(q.y) - 1) < 1e-6)
                    edge = true;
                if (std::fabs(q.y) <= 1)
                    consider(s, {q.x, 0, q.z});
            }
        }
        if (std::fabs(u.y) > 1e-12)
            for (double plane : {-1.0, 1.0}) {
                const double s = (plane - o.y) / u.y;
                const P3 q = Along(o, u, s);
                const double r2 = q.x * q.x + q.z * q.z;
                if (std::fabs(r2 - 1) < 1e-6 || std::fabs(r2 - 4) < 1e-6)
                    edge = true;
                if (r2 >= 1 && r2 <= 4)
                    consider(s, {0, 1, 0});
            }
        if (edge)
            continue;
        KTTraceRay ray = shape;
        const int answer = lathe->IntersectAnalytic(ray, identity, 0);
        ASSERT_EQ(answer > 0, best > 0) << i;
        // The scene model's tracer: the same surface in double precision.
        const DoubleHit exact = TraceDouble(lathe, o, d);
        ASSERT_EQ(exact.distance > 0, best > 0) << i;
        if (answer <= 0)
            continue;
        ++hits;
        const double t = best / len;
        EXPECT_NEAR(ray.distance, t, 1e-5 * std::max(1.0, t)) << i;
        const double nl = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        const double cosine = (ray.normal.x * normal.x + ray.normal.y * normal.y + ray.normal.z * normal.z) / nl;
        EXPECT_NEAR(std::fabs(cosine), 1.0, 1e-5) << i;
        EXPECT_NEAR(exact.distance, t, 1e-9 * std::max(1.0, t)) << i;
        const double exactCosine =
            (exact.normal.x * normal.x + exact.normal.y * normal.y + exact.normal.z * normal.z) / nl;
        EXPECT_NEAR(std::fabs(exactCosine), 1.0, 1e-9) << i;
        EXPECT_EQ(exact.item, nullptr) << i;
        // A shadow ray ending before the surface passes.
        KTTraceRay shadow = shape;
        shadow.distance = float(t * 0.99);
        EXPECT_EQ(lathe->IntersectAnalytic(shadow, identity, 1), 0) << i;
    }
    EXPECT_GT(hits, 200);
    lathe->Release();
}

// A curved profile: every exact hit lies on the swept curve, and it is as near as the hit of a
// brute-force triangle test on a fine mesh of the lathe.
TEST_F(LatheTest, CurvedLatheHitsLieOnTheCurveAndMatchItsMesh) {
    CBezierLatheObject* lathe = Lathe(Curve(0.3), 128, 360.0);
    const CBezierLatheSegment& record = lathe->GetSegmentRecords().ElementAt(0);
    CTransform identity;
    identity.SetMatricesIdentity();
    std::mt19937 random(43);
    std::uniform_real_distribution<double> at(-3, 3), near(-0.5, 0.5);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        const P3 o{at(random), at(random), at(random)};
        const P3 d = UnitP({near(random) - o.x, near(random) - o.y, near(random) - o.z});
        KTTraceRay ray = LatheRay(o, d);
        if (lathe->IntersectAnalytic(ray, identity, 0) <= 0)
            continue;
        ++hits;
        const P3 q{ray.hitPoint.x, ray.hitPoint.y, ray.hitPoint.z};
        const double r = std::sqrt(q.x * q.x + q.z * q.z);
        double nearest = 1e9;
        for (int k = 0; k <= 20000; ++k) {
            const double t = k / 20000.0;
            nearest = std::min(nearest, std::hypot(record.X(t) - r, record.Y(t) - q.y));
        }
        EXPECT_LT(nearest, 1e-4) << i;
        // The mesh: its nearest triangle hit is close to the exact one.
        double mesh = -1;
        for (int t = 0; t < lathe->GetTriangleCount(); ++t) {
            const KTMeshTriangle& tri = lathe->GetTriangle(t);
            CVector p[3];
            for (int k = 0; k < 3; ++k) {
                const CSVector& v = lathe->GetVertices()[tri.vertices[k]].position;
                p[k] = CVector(v.x, v.y, v.z);
            }
            const CVector e1 = p[1] - p[0], e2 = p[2] - p[0], dv(d.x, d.y, d.z);
            CVector pv;
            CVector::CrossProduct(dv, e2, pv);
            const double det = e1.Dot(pv);
            if (std::fabs(det) < 1e-14)
                continue;
            const CVector sv = CVector(o.x, o.y, o.z) - p[0];
            const double b1 = sv.Dot(pv) / det;
            CVector qv;
            CVector::CrossProduct(sv, e1, qv);
            const double b2 = dv.Dot(qv) / det;
            if (b1 < 0 || b2 < 0 || b1 + b2 > 1)
                continue;
            const double h = e2.Dot(qv) / det;
            if (h > 1e-6 && (mesh < 0 || h < mesh))
                mesh = h;
        }
        if (mesh > 0) {
            EXPECT_NEAR(ray.distance, mesh, 0.02) << i;
        }
    }
    EXPECT_GT(hits, 60);
    lathe->Release();
}

TEST_F(LatheTest, ExactRayTestKeepsToTheSweepAndLeavesCapsToTheirTriangles) {
    CTransform identity;
    identity.SetMatricesIdentity();
    // From +z towards the axis: the surface is met at angle 270 degrees (atan2(-z, x)).
    const P3 o{0, 0, 5}, d{0, 0, -1};
    CBezierLatheObject* full = Lathe(Ring(1, 2, -1, 1), 32, 360.0);
    CBezierLatheObject* half = Lathe(Ring(1, 2, -1, 1), 32, 180.0);
    KTTraceRay a = LatheRay(o, d), b = LatheRay(o, d);
    ASSERT_EQ(full->IntersectAnalytic(a, identity, 0), 1);
    EXPECT_NEAR(a.distance, 3.0, 1e-5);
    // The half sweep covers 0 … 180 degrees: the ray passes the missing half and meets the inner
    // cylinder on the far side (angle 90).
    ASSERT_EQ(half->IntersectAnalytic(b, identity, 0), 1);
    EXPECT_NEAR(b.distance, 6.0, 1e-5);
    // A polygon hit on a cap triangle (no analytic flag) stays the triangle's.
    int cap = -1;
    for (int t = 0; t < half->GetTriangleCount() && cap < 0; ++t)
        if (!(half->GetTriangle(t).shadingFlags & KTMeshTriangle::kAnalyticSurface))
            cap = t;
    ASSERT_GE(cap, 0);
    KTScenePolygon polygon;
    polygon.object = half;
    polygon.triangle = &half->GetTriangle(cap);
    KTTraceRay c = LatheRay(o, d);
    c.hitPolygon = &polygon;
    EXPECT_EQ(half->IntersectAnalytic(c, identity, 0), -1);

    // The scene model's tracer: the swept surface exactly, the caps (at angles 0 and 180, the plane
    // z = 0) through their triangles, which alone enter the hierarchy.
    const DoubleHit far = TraceDouble(half, o, d);
    EXPECT_NEAR(far.distance, 6.0, 1e-9);
    EXPECT_EQ(far.item, nullptr);
    const DoubleHit onCap = TraceDouble(half, {1.5, 0.3, 5}, {0, 0, -1});
    EXPECT_NEAR(onCap.distance, 5.0, 1e-6);
    ASSERT_NE(onCap.item, nullptr);
    EXPECT_FALSE(static_cast<const KTMeshTriangle*>(onCap.item)->shadingFlags & KTMeshTriangle::kAnalyticSurface);
    EXPECT_NEAR(std::fabs(onCap.normal.z), 1.0, 1e-6);
    int leaves = 0, caps = 0;
    for (int t = 0; t < half->GetTriangleCount(); ++t)
        caps += (half->GetTriangle(t).shadingFlags & KTMeshTriangle::kAnalyticSurface) ? 0 : 1;
    const CBoundingBoxTreeArray& nodes = half->GetBoundsTreeNodes();
    for (int k = 0; k < nodes.GetNodesInUse(); ++k)
        leaves += nodes.GetAt(k)->IsLeaf() ? 1 : 0;
    EXPECT_EQ(leaves, caps);
    EXPECT_LT(caps, half->GetTriangleCount() / 4);
    full->Release();
    half->Release();
}

// A profile left of the axis sweeps the far half turn: its ring at sweep angle 90 lies on +z, where the
// mesh is and where the exact test meets it, by both tracers.
TEST_F(LatheTest, ExactTestOfAProfileLeftOfTheAxisFollowsItsRings) {
    CTransform identity;
    identity.SetMatricesIdentity();
    struct Case {
        double r0, r1, sweep, distance;
    };
    const Case cases[] = {{1, 2, 360, 3}, {-2, -1, 360, 3}, {-2, -1, 180, 3}, {1, 2, 180, 6}, {-2, -1, 120, 3}};
    const P3 o{0, 0.2, 5}, d{0, 0, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r0 << " " << c.r1 << " " << c.sweep);
        CBezierLatheObject* lathe = Lathe(Ring(c.r0, c.r1, -1, 1), 32, c.sweep);
        KTTraceRay ray = LatheRay(o, d);
        ASSERT_EQ(lathe->IntersectAnalytic(ray, identity, 0), 1);
        EXPECT_NEAR(ray.distance, c.distance, 1e-5);
        EXPECT_NEAR(TraceDouble(lathe, o, d).distance, c.distance, 1e-9);
        lathe->ConvertToMesh(false);
        EXPECT_NEAR(TraceDouble(lathe, o, d).distance, c.distance, 1e-3);
        lathe->Release();
    }
}

} // namespace

