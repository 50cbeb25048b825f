// The meshes' packed double-precision tree walk against the former walk kept in
// tests/render/ReferenceBoxTreeWalk.h: the same answer, hit triangle, distance and point bits for nearest
// hits and for light rays limited to a distance, on overlapping soups with coincident and coplanar
// triangles, rays along the axes and through the shared edges and corners of a grid, a closed mesh, and
// a mesh whose tree also holds a child object.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "ReferenceBoxTreeWalk.h"
#include "geometry/CTorusObject.h"
#include "geometry/KTMeshTriangle.h"
#include "foundation/CMatrix.h"

namespace {

uint64_t Bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

struct Answer {
    bool hit = false;
    uint64_t distance = 0;
    const void* item = nullptr;
    const C3DObject* object = nullptr;
    uint64_t point[3] = {};
    uint64_t local[3] = {};
    const void* context = nullptr;
};

// Shoots o + t d from a fresh state, limited to limit (a light ray when below the no-hit distance).
Answer Shoot(CMeshObject* mesh, const CVector& o, const CVector& d, double limit, bool former) {
    CTraceState state(4, 4, nullptr);
    CRay* ray = state.PushRay();
    ray->origin = o;
    ray->direction = d;
    ray->distance = limit;
    if (limit < CRay::kNoHit)
        ray->flags |= CRay::kLightRay;
    Answer a;
    a.hit = former ? reference::IntersectMesh(mesh, &state) : mesh->IntersectRayChildrenInRenderSpace(&state);
    a.distance = Bits(ray->distance);
    a.item = ray->hitItem;
    a.object = ray->hitObject;
    const double p[3] = {ray->hitPoint.x, ray->hitPoint.y, ray->hitPoint.z};
    const double q[3] = {ray->vectorA.x, ray->vectorA.y, ray->vectorA.z};
    for (int i = 0; i < 3; ++i) {
        a.point[i] = Bits(p[i]);
        a.local[i] = Bits(q[i]);
    }
    a.context = ray->hitContext.object;
    EXPECT_EQ(state.GetLocalDepth(), 0);
    return a;
}

class BoxTreeWalkIdentityTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (CMeshObject* m : held)
            m->Release();
    }
    CMeshObject* NewMesh() {
        auto* mesh = new CMeshObject;
        mesh->EnableUndo();
        mesh->AddRef();
        mesh->SetObjectFlagBits(C3DObject::kUserObject);
        held.push_back(mesh);
        return mesh;
    }
    static void AddTriangle(CMeshObject* mesh, int a, int b, int c) {
        KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
        t.vertices[0] = uint16_t(a), t.vertices[1] = uint16_t(b), t.vertices[2] = uint16_t(c);
    }
    static void Place(CMeshObject* mesh, double rx, double ry, double rz, CVector scale, CVector move) {
        CMatrix s, r, t;
        s.SetScale(scale.x, scale.y, scale.z);
        r.SetEulerRotation(rx, ry, rz);
        t.SetTranslation(move);
        mesh->renderTransform.matrix = s * r * t;
        mesh->renderTransform.inverseMatrix = mesh->renderTransform.matrix;
        mesh->renderTransform.inverseMatrix.Invert();
    }
    static void Finish(CMeshObject* mesh) {
        mesh->UpdateTrianglePlanes();
        mesh->BuildBoundsTree();
        ASSERT_NE(mesh->GetBoundsTree(), nullptr);
        // Otherwise both sides would run the former walk.
        ASSERT_TRUE(mesh->GetBoundsTreeNodes().IsPacked(mesh->GetBoundsTree()));
    }

    // Both walks on one ray: nearest, then as a light ray limited short of the nearest hit and beyond
    // it, then the ray on from the nearest hit.
    void Compare(CMeshObject* mesh, CVector o, CVector d) {
        d.Normalize();
        for (int bounce = 0; bounce < 2; ++bounce) {
            const Answer ours = Shoot(mesh, o, d, CRay::kNoHit, false);
            ExpectSame(ours, Shoot(mesh, o, d, CRay::kNoHit, true));
            if (!ours.hit)
                return;
            ++hits;
            double distance;
            std::memcpy(&distance, &ours.distance, sizeof distance);
            for (double limit : {distance * 0.5, distance, distance * 1.5})
                ExpectSame(Shoot(mesh, o, d, limit, false), Shoot(mesh, o, d, limit, true));
            std::memcpy(&o.x, &ours.point[0], sizeof(double));
            std::memcpy(&o.y, &ours.point[1], sizeof(double));
            std::memcpy(&o.z, &ours.point[2], sizeof(double));
        }
    }
    void ExpectSame(const Answer& ours, const Answer& former) {
        ++compared;
        ASSERT_EQ(ours.hit, former.hit);
        ASSERT_EQ(ours.item, former.item);
        ASSERT_EQ(ours.object, former.object);
        ASSERT_EQ(ours.distance, former.distance);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(ours.point[i], former.point[i]);
            ASSERT_EQ(ours.local[i], former.local[i]);
        }
        ASSERT_EQ(ours.context, nullptr);
        ASSERT_EQ(former.context, nullptr);
    }

    std::vector<CMeshObject*> held;
    int hits = 0, compared = 0;
};

// Random triangles in a box, every third one also given again with the same corners (coincident: equal
// boxes, equal distances), every fifth with its corners turned (the same plane), and flat triangles
// lying over one another in a few shared planes; placed by a rotated, unevenly scaled transform.
TEST_F(BoxTreeWalkIdentityTest, OverlappingSoupsWithCoincidentTriangles) {
    std::mt19937 random(67);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int soup = 0; soup < 3; ++soup) {
        CMeshObject* mesh = NewMesh();
        const int count = soup == 0 ? 40 : 400;
        for (int i = 0; i < count; ++i) {
            const int a = mesh->AddVertex(CSVector(u(random), u(random), u(random)));
            const int b = mesh->AddVertex(CSVector(u(random), u(random), u(random)));
            const int c = mesh->AddVertex(CSVector(u(random), u(random), u(random)));
            AddTriangle(mesh, a, b, c);
            if (i % 3 == 0)
                AddTriangle(mesh, a, b, c);
            if (i % 5 == 0)
                AddTriangle(mesh, b, c, a);
        }
        for (int i = 0; i < count / 4; ++i) {
            const float z = float(i % 3) - 1.0f;
            const float x = u(random), y = u(random), s = 0.5f + std::fabs(u(random));
            const int a = mesh->AddVertex(CSVector(x, y, z)), b = mesh->AddVertex(CSVector(x + s, y, z));
            const int c = mesh->AddVertex(CSVector(x, y + s, z));
            AddTriangle(mesh, a, b, c);
        }
        Place(mesh, 20.0 * soup, -35, 10, CVector(1.0 + soup * 0.3, 0.7, 1.2), CVector(0.5, -0.2, -6));
        Finish(mesh);
        std::uniform_real_distribution<double> spread(-4, 4);
        for (int r = 0; r < 400; ++r) {
            const CVector o(spread(random), spread(random), 6);
            Compare(mesh, o, CVector(0.5 + spread(random) / 2, -0.2 + spread(random) / 2, -6) - o);
        }
    }
    EXPECT_GT(hits, 500);
}

// A flat grid of unit squares (two triangles each) in z = 0: rays along the axes and diagonally onto
// its corners and edges, where two to six triangles meet at the same distance, and rays with a
// direction component too small for the packed walk's bounds.
TEST_F(BoxTreeWalkIdentityTest, RaysAlongTheAxesThroughSharedEdgesAndCorners) {
    CMeshObject* mesh = NewMesh();
    const int n = 8;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            mesh->AddVertex(CSVector(float(x), float(y), 0));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 2, d = a + n + 1;
            AddTriangle(mesh, a, b, c);
            AddTriangle(mesh, c, d, a);
        }
    mesh->renderTransform.SetMatricesIdentity();
    Finish(mesh);
    for (int y = -1; y <= 2 * n + 1; ++y)
        for (int x = -1; x <= 2 * n + 1; ++x) {
            const CVector at(x / 2.0, y / 2.0, 0);
            for (const CVector& d : {CVector(0, 0, -1), CVector(0, 0, 1), CVector(1, 1, -1), CVector(-1, 0, -1),
                                     CVector(0, 1, -2), CVector(1e-200, 0, -1)})
                Compare(mesh, at - d * 3.0, d);
        }
    // In the plane of the grid, along x and y.
    for (int k = 0; k <= n; ++k) {
        Compare(mesh, CVector(-1, k, 0), CVector(1, 0, 0));
        Compare(mesh, CVector(k, -1, 0), CVector(0, 1, 0));
    }
    EXPECT_GT(hits, 600);
}

// A closed torus (its triangles as a plain mesh), placed: rays from all around, and rays from inside its
// tube, which enter every box they start in at a negative distance.
TEST_F(BoxTreeWalkIdentityTest, ClosedMesh) {
    auto* torus = new CTorusObject;
    torus->EnableUndo();
    torus->AddRef();
    held.push_back(torus);
    torus->SetRingSegments(48);
    torus->SetTubeSegments(24);
    torus->SetRadii(2.0, 0.7);
    torus->Regenerate();
    torus->ConvertToMesh(false);
    Place(torus, 30, -50, 20, CVector(1.5, 0.8, 1.2), CVector(0.5, -1, -8));
    Finish(torus);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spread(-1, 1);
    for (int r = 0; r < 600; ++r) {
        CVector o(spread(random), spread(random), spread(random));
        o.Normalize();
        o = o * 9.0 + CVector(0.5, -1, -8);
        Compare(torus, o, CVector(0.5, -1, -8) + CVector(spread(random), spread(random), spread(random)) * 3.0 - o);
    }
    // Inside the tube: a point on the ring circle, in the torus's own frame, carried to the world.
    for (int r = 0; r < 200; ++r) {
        const double a = 2 * M_PI * r / 200;
        const CVector inside = torus->renderTransform.matrix.TransformPoint(CVector(2 * std::cos(a), 0, 2 * std::sin(a)));
        Compare(torus, inside, CVector(spread(random), spread(random), spread(random)));
    }
    EXPECT_GT(hits, 500);
}

// A mesh with a child mesh in its tree: the child's leaf goes through the child's own ray test, the
// parent's triangles through the packed walk's item test, in one queue.
TEST_F(BoxTreeWalkIdentityTest, ChildObjectsBesideTheMeshsOwnTriangles) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-1.5f, 1.5f);
    CMeshObject* parent = NewMesh();
    CMeshObject* child = NewMesh();
    for (CMeshObject* mesh : {parent, child})
        for (int i = 0; i < 120; ++i) {
            const int a = mesh->AddVertex(CSVector(u(random), u(random), u(random)));
            const int b = mesh->AddVertex(CSVector(u(random), u(random), u(random)));
            const int c = mesh->AddVertex(CSVector(u(random), u(random), u(random)));
            AddTriangle(mesh, a, b, c);
        }
    child->AddRef();
    parent->AddChild(child);
    Place(child, 0, 0, 0, CVector(1, 1, 1), CVector(0.3, 0, -6));
    Place(parent, 0, 0, 0, CVector(1, 1, 1), CVector(0, 0, -6));
    child->UpdateTrianglePlanes();
    child->UpdateBounds();
    Finish(parent);
    std::uniform_real_distribution<double> spread(-2, 2);
    int childHits = 0;
    for (int r = 0; r < 500; ++r) {
        const CVector o(spread(random), spread(random), 0);
        CVector d = CVector(spread(random) * 0.8, spread(random) * 0.8, -6) - o;
        d.Normalize();
        childHits += Shoot(parent, o, d, CRay::kNoHit, false).object == child;
        Compare(parent, o, d);
    }
    EXPECT_GT(childHits, 20);
    EXPECT_GT(hits, 300);
}

} // namespace
