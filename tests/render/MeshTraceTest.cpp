// The mesh's part of the scene model's ray tracer: ray tests through its hierarchy and without against a
// brute-force triangle test, hit surfaces against barycentric blends, and the lit corner colours of the
// vector engine against the finish's terms.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "RayTraceTestSupport.h"
#include "geometry/CTorusObject.h"
#include "render/CTraceState.h"
#include "scene/CCameraObject.h"
#include "scene/CRay.h"

using namespace raytest;

namespace {

CVector ToC(V3 v) {
    return CVector(v.x, v.y, v.z);
}
V3 ToV(const CVector& v) {
    return {v.x, v.y, v.z};
}
// Overload for the mesh's stored normals, which come back from GetNormals() as CSVector rather
// than CVector.
V3 ToV(const CSVector& v) {
    return {v.x, v.y, v.z};
}
V3 Cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Möller–Trumbore in double: distance along the unit direction, or -1; the barycentric weights of
// corners 1 and 2 and the smallest weight (how far inside the triangle the hit is).
double HitTriangle(V3 o, V3 d, V3 p0, V3 p1, V3 p2, double& b1, double& b2, double& margin) {
    // p is perpendicular to both the ray and the edge e2, so det falls to 0 when the ray runs
    // parallel to the triangle or the triangle has no area. Its sign depends on which side the ray
    // comes from.
    const V3 e1 = p1 - p0, e2 = p2 - p0, p = Cross(d, e2);
    const double det = Dot(e1, p);
    // Only the size of det is tested, so triangles are hit from both sides. This return leaves b1,
    // b2 and margin unwritten, so a caller may read them only after accepting the distance.
    if (std::fabs(det) < 1e-14)
        return -1;
    const V3 s = o - p0;
    b1 = Dot(s, p) / det;
    const V3 q = Cross(s, e1);
    b2 = Dot(d, q) / det;
    // The third weight is 1 - b1 - b2. With b1 = 0.2 and b2 = 0.3 it is 0.5, and margin is 0.2; a
    // negative margin means that the hit lies outside the triangle, and one near 0 that it lies
    // close to an edge.
    margin = std::min({b1, b2, 1 - b1 - b2});
    if (margin < 0)
        return -1;
    // Negative for a triangle behind the origin too, not just for the -1 of a miss, so callers
    // must test the sign or a small positive bound.
    return Dot(e2, q) / det;
}

// Sets the render matrix together with its inverse. The two must stay a pair: the surface test
// below takes its expected normals from the inverse, so changing the matrix alone would leave them
// out of step.
void SetPlacement(C3DObject* object, double rx, double ry, double rz, V3 scale, V3 move) {
    CMatrix s, r, t;
    s.SetScale(scale.x, scale.y, scale.z);
    r.SetEulerRotation(rx, ry, rz);
    t.SetTranslation(ToC(move));
    object->renderTransform.matrix = s * r * t;
    object->renderTransform.inverseMatrix = object->renderTransform.matrix;
    object->renderTransform.inverseMatrix.Invert();
}

// Copy of what a ray holds after a test, taken because the trace state dies with Shoot. The
// distance, item and point are copied on a miss as well and mean something only when hit is true.
struct Shot {
    bool hit = false;
    double distance = 0;
    const void* item = nullptr;
    V3 point;
};

// Fires one ray through a trace state of its own, so nothing carries over from one shot to the
// next. The direction must have unit length for the distance to compare with HitTriangle's.
Shot Shoot(CMeshObject* mesh, V3 o, V3 d, uint32_t flags = 0) {
    CTraceState state(4, 4, nullptr);
    state.flags = flags;
    CRay* ray = state.PushRay();
    ray->origin = ToC(o);
    ray->direction = ToC(d);
    Shot shot;
    shot.hit = mesh->IntersectRayChildrenInRenderSpace(&state);
    shot.distance = ray->distance;
    shot.item = ray->hitItem;
    shot.point = ToV(ray->hitPoint);
    // Hit or miss, the mesh must leave the state as it found it: local depth back at 0 and no
    // object left in the hit context.
    EXPECT_EQ(state.GetLocalDepth(), 0);
    EXPECT_EQ(ray->hitContext.object, nullptr);
    return shot;
}

// Keeps the objects of a test alive through raw pointers until the test ends, also when a failed
// ASSERT leaves the test body early.
class MeshTraceTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The cast down is unchecked, so whatever goes into held must really be a KTUndoObject and
        // must own one reference for this loop to give up.
        for (KTObject* o : held)
            static_cast<KTUndoObject*>(o)->Release();
    }
    // Takes the reference that TearDown releases and hands the same pointer back, so an object can
    // be created and held in one expression.
    template <class T> T* Hold(T* object) {
        object->EnableUndo();
        object->AddRef();
        held.push_back(object);
        return object;
    }
    std::vector<KTObject*> held;
};

// A torus placed by a rotated, unevenly scaled and moved transform: every ray's nearest hit through the
// hierarchy and through the plain triangle loop equals a double-precision scan of the world triangles.
TEST_F(MeshTraceTest, RayTestsEqualABruteForceScanWithAndWithoutTheHierarchy) {
    auto* torus = Hold(new CTorusObject);
    torus->SetRingSegments(40);
    torus->SetTubeSegments(20);
    torus->SetRadii(2.0, 0.7);
    torus->Regenerate();
    // Its triangles as a plain mesh (the torus itself is traced by its exact surface).
    torus->ConvertToMesh(false);
    torus->UpdateTrianglePlanes();
    SetPlacement(torus, 30, -50, 20, {1.5, 0.8, 1.2}, {0.5, -1, -8});
    const CMatrix& m = torus->renderTransform.matrix;
    // World positions under the same index as the mesh's vertices, so a triangle's vertex numbers
    // can be used here directly. The scan then needs no ray transform and checks the mesh's own
    // handling of its placement.
    std::vector<V3> world;
    for (int i = 0; i < torus->GetVertices().GetSize(); ++i)
        world.push_back(ToV(m.TransformPoint(CVector(ToV(torus->GetVertices()[i].position).x,
                                                      ToV(torus->GetVertices()[i].position).y,
                                                      ToV(torus->GetVertices()[i].position).z))));
    // The generator is not reseeded between the two passes, so the tree and the plain loop are
    // tried with different rays, the same ones on each run.
    std::mt19937 random(27);
    std::uniform_real_distribution<double> spread(-3.5, 3.5);
    int hits = 0, compared = 0;
    for (bool tree : {true, false}) {
        if (tree)
            torus->BuildBoundsTree();
        else
            torus->FreeBoundsTree();
        // Without this check a tree that was not built, or not freed, would let both passes test
        // the same path.
        ASSERT_EQ(torus->GetBoundsTree() != nullptr, tree);
        for (int r = 0; r < 1500; ++r) {
            // Origins lie in the plane z = 4 and targets in a cube of side 7 around the torus's
            // centre at z = -8, so the rays run toward negative z and a good share of them miss.
            const V3 o{spread(random), spread(random), 4.0};
            const V3 target = V3{0.5, -1, -8} + V3{spread(random), spread(random), spread(random)};
            const V3 d = Unit(target - o);
            double best = -1, bestMargin = 1;
            int bestTriangle = -1;
            for (int t = 0; t < torus->GetTriangleCount(); ++t) {
                const KTMeshTriangle& tri = torus->GetTriangle(t);
                double b1, b2, margin;
                const double e = HitTriangle(o, d, world[tri.vertices[0]], world[tri.vertices[1]],
                                             world[tri.vertices[2]], b1, b2, margin);
                // The lower bound drops the -1 of a miss and triangles at or behind the origin.
                // The strict comparison keeps the lower index when two distances are equal.
                if (e > 1e-6 && (best < 0 || e < best)) {
                    best = e;
                    bestMargin = margin;
                    bestTriangle = t;
                }
            }
            // Rays through an edge may take either neighbour.
            if (best > 0 && bestMargin < 1e-5)
                continue;
            const Shot shot = Shoot(torus, o, d);
            ++compared;
            ASSERT_EQ(shot.hit, best > 0) << r;
            if (!shot.hit)
                continue;
            ++hits;
            // The tolerance grows with the distance: at 12 units it is 0.00012.
            EXPECT_NEAR(shot.distance, best, 1e-5 * best) << r;
            EXPECT_EQ(shot.item, &torus->GetTriangle(bestTriangle)) << r;
            const V3 expected = o + d * best;
            EXPECT_NEAR(shot.point.x, expected.x, 1e-4);
            EXPECT_NEAR(shot.point.z, expected.z, 1e-4);
        }
    }
    // Guards against a run that passes on misses alone. Of the 3000 rays at most 199 may be
    // skipped for passing near an edge.
    EXPECT_GT(hits, 600);
    EXPECT_GT(compared, 2800);
}

TEST_F(MeshTraceTest, EdgeCasesOfTheTriangleTest) {
    auto* mesh = Hold(new FlatMesh);
    // Two triangles sharing the edge x = z (in the plane y = 0).
    mesh->Quad({0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0});
    mesh->UpdateTrianglePlanes();
    SetPlacement(mesh, 0, 0, 0, {1, 1, 1}, {0, 0, 0});
    // The triangle index is read only for cases that hit; -1 stands in the others.
    struct Case {
        const char* name;
        V3 o, d;
        uint32_t flags;
        bool hidden;
        bool hit;
        int triangle;
    };
    // The rays that hit start one unit above the plane. The parallel ray lies in the plane itself
    // and crosses both triangles, yet must report nothing, and a start on the surface, at distance
    // 0, is no hit either. At x = z = 0.5 both triangles are equally far, and the first one wins.
    const Case cases[] = {
        {"straight down", {0.2, 1, 0.7}, {0, -1, 0}, 0, false, true, 0},
        {"other triangle", {0.7, 1, 0.2}, {0, -1, 0}, 0, false, true, 1},
        {"parallel to the plane", {-1, 0, 0.5}, {1, 0, 0}, 0, false, false, -1},
        {"starting on the surface", {0.2, 0, 0.7}, {0, -1, 0}, 0, false, false, -1},
        {"going away", {0.2, 1, 0.7}, {0, 1, 0}, 0, false, false, -1},
        {"outside", {1.2, 1, 0.5}, {0, -1, 0}, 0, false, false, -1},
        {"shared edge takes the first", {0.5, 1, 0.5}, {0, -1, 0}, 0, false, true, 0},
        {"hidden", {0.2, 1, 0.7}, {0, -1, 0}, 0, true, false, -1},
        {"hidden, traced", {0.2, 1, 0.7}, {0, -1, 0}, CTraceState::kTraceHidden, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is set and then cleared again for visible cases, so each case starts from a
        // known state whatever the one before it left.
        mesh->SetObjectFlagBits(C3DObject::kHidden);
        if (!c.hidden)
            mesh->ClearObjectFlagBits(C3DObject::kHidden);
        const Shot shot = Shoot(mesh, c.o, c.d, c.flags);
        EXPECT_EQ(shot.hit, c.hit);
        if (c.hit) {
            EXPECT_EQ(shot.item, &mesh->GetTriangle(c.triangle));
        }
    }
}

// Smoothed triangles blend their corner normals and texture coordinates by the barycentric weights of
// the hit; a triangle without the smooth flag keeps its face normal.
TEST_F(MeshTraceTest, HitSurfaceBlendsByBarycentricWeights) {
    auto* mesh = Hold(new FlatMesh);
    const int a = mesh->Vertex({0, 0, 0}), b = mesh->Vertex({2, 0.5, 0}), c = mesh->Vertex({0.3, 2, 0.4});
    mesh->Tri(a, b, c);
    // The same three corners in reverse order give a second triangle in the same place, with its
    // face normal the other way.
    mesh->Tri(c, b, a);
    mesh->UpdateTrianglePlanes();
    const V3 cornerNormals[3] = {Unit({0.2, 0.1, 1}), Unit({-0.5, 0.3, 1}), Unit({0.1, -0.6, 1})};
    const double us[3] = {0.1, 0.9, 0.3}, vs[3] = {0.2, 0.4, 0.95};
    for (int t = 0; t < 2; ++t) {
        KTMeshTriangle& tri = mesh->GetTriangle(t);
        for (int k = 0; k < 3; ++k) {
            const int vertex = tri.vertices[k];
            // Values follow the vertex, not the corner position: the second triangle's corner 0 is
            // vertex c and takes slot 2. One set of weights therefore describes a point on either
            // triangle.
            const int slot = vertex == a ? 0 : vertex == b ? 1 : 2;
            const V3 n = cornerNormals[slot];
            tri.cornerNormals[k] = uint32_t(mesh->GetNormals().Add(CSVector(float(n.x), float(n.y), float(n.z))));
            tri.u[k] = float(us[slot]);
            tri.v[k] = float(vs[slot]);
        }
        tri.shadingFlags |= KTMeshTriangle::kOwnTextureCoordinates;
        if (t == 0)
            tri.shadingFlags |= KTMeshTriangle::kSmoothed;
        else
            tri.shadingFlags &= uint16_t(~KTMeshTriangle::kSmoothed);
    }
    mesh->SetMeshFlagBits(CMeshObject::kTextured);
    // The uneven scale matters: normals carried by the matrix itself, and not by its transposed
    // inverse, would tilt and fail the comparison below.
    SetPlacement(mesh, 10, 20, 0, {1, 2, 1}, {0, 0, -3});
    const CMatrix& m = mesh->renderTransform.matrix;
    const V3 p[3] = {ToV(m.TransformPoint(CVector(0, 0, 0))), ToV(m.TransformPoint(CVector(2, 0.5, 0))),
                     ToV(m.TransformPoint(CVector(0.3, 2, 0.4)))};
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int trial = 0; trial < 200; ++trial) {
        double w1 = unit(random), w2 = unit(random);
        // Folds the half of the unit square outside the triangle back into it: 0.8 and 0.7 become
        // 0.2 and 0.3, leaving 0.5 for corner 0.
        if (w1 + w2 > 1)
            w1 = 1 - w1, w2 = 1 - w2;
        if (trial == 0)
            w1 = 1e-7, w2 = 0.5; // beside the edge through corner 0
        const double w0 = 1 - w1 - w2;
        const V3 target = p[0] * w0 + p[1] * w1 + p[2] * w2;
        for (bool front : {true, false}) {
            // The small sideways offset keeps the ray oblique, and the sign of z takes it to the
            // target from either side.
            const V3 o = target + V3{0.1, 0.2, front ? 5.0 : -5.0};
            CTraceState state(4, 4, nullptr);
            CRay* ray = state.PushRay();
            ray->origin = ToC(o);
            ray->direction = ToC(Unit(target - o));
            mesh->BuildBoundsTree();
            // The intersection has to run first, as the surface step works from the hit it leaves
            // in the same state.
            ASSERT_TRUE(mesh->IntersectRayChildrenInRenderSpace(&state));
            ASSERT_EQ(mesh->ComputeHitSurfaceInRenderSpace(&state), 1);
            // The two triangles coincide, so the test does not assume which one is reported and
            // picks its expectation from the hit item.
            const int t = static_cast<const KTMeshTriangle*>(ray->hitItem) == &mesh->GetTriangle(0) ? 0 : 1;
            V3 local;
            if (t == 0)
                local = cornerNormals[0] * w0 + cornerNormals[1] * w1 + cornerNormals[2] * w2;
            else
                local = ToV(*mesh->GetNormals().GetAt(int(mesh->GetTriangle(1).faceNormal)));
            const V3 expected =
                Unit(ToV(mesh->renderTransform.inverseMatrix.TransformVectorTransposed(ToC(local))));
            // A product of 1 needs a unit normal pointing the same way as the expected one; a
            // normal flipped toward the ray would give -1.
            EXPECT_NEAR(Dot(ToV(ray->normal), expected), 1.0, 1e-6) << trial << " triangle " << t;
            ASSERT_TRUE(ray->flags & CRay::kTextureCoordinates);
            EXPECT_NEAR(ray->vectorC.x, us[0] * w0 + us[1] * w1 + us[2] * w2, 1e-5) << trial;
            EXPECT_NEAR(ray->vectorC.y, vs[0] * w0 + vs[1] * w1 + vs[2] * w2, 1e-5) << trial;
        }
    }
}

// The vector engine's corner colours: ambient, diffuse (|L·N|), phong on the mirrored eye ray and
// specular on the half vector from the scene's light, seen from the camera; no shadow is cast.
TEST_F(MeshTraceTest, CornerColoursFollowTheFinishTerms) {
    CSceneObject* scene = MakeScene(CColor(0, 0, 0), CColor(0.5f, 0.5f, 0.5f));
    // Only the scene goes into held. The meshes are placed in it and get no Release of their own
    // here.
    held.push_back(scene);
    CMaterial* lit = MakeMaterial(CColor(0.8f, 0.5f, 0.3f), 0.2f, 0.6f, 0.5f, 10, 0.3f, 15);
    CMaterial* glass = MakeMaterial(CColor(0.2f, 0.4f, 0.6f, 0.0f, 0.5f), 0.2f, 0.6f, 0.0f, 10, 0.0f, 15);
    auto* mesh = new FlatMesh;
    // Three quads on surfaces 0, 2 and 1, the first one uneven so that its corners meet the light
    // at differing angles.
    mesh->Quad({-1, 0, -1}, {-1, 0.3, 1}, {1, 0.1, 1}, {1, -0.2, -1}, 0);
    mesh->Quad({3, 0, -1}, {3, 0, 1}, {5, 0, 1}, {5, 0, -1}, 2);
    mesh->Quad({6, 0, -1}, {6, 0, 1}, {8, 0, 1}, {8, 0, -1}, 1);
    Place(scene, mesh, {lit, glass});
    // Surface 2 has no material.
    mesh->AddSurface("none", nullptr);
    mesh->UpdateTrianglePlanes();
    // An occluder between the light and the mesh casts no shadow here.
    auto* blocker = new FlatMesh;
    blocker->Quad({-20, 3, -20}, {-20, 3, 20}, {20, 3, 20}, {20, 3, -20});
    Place(scene, blocker, {lit});
    const V3 lightAt{1, 6, 2}, eye{0.5, 3, 6};
    AddPointLight(scene, lightAt, CColor(1, 1, 1));
    CCameraObject* camera = scene->AddNewCamera(false, false);
    camera->GetTransform()->SetMatricesIdentity();
    camera->GetTransform()->matrix.SetTranslation(ToC(eye));
    camera->GetTransform()->inverseMatrix.SetInverseTranslation(ToC(eye));
    // Called once the light is in the scene and before any shading.
    scene->SetupLightsForViewer(nullptr);

    // Lifts the mesh by 0.5 for shading only. It is a pure move, so the expected positions below
    // shift while the normals stay as stored.
    CTransform world;
    world.SetMatricesIdentity();
    world.matrix.SetTranslation(CVector(0, 0.5, 0));
    world.inverseMatrix.SetInverseTranslation(CVector(0, 0.5, 0));
    const int n = mesh->GetTriangleCount();
    const CColor marker(0.25f, 0.5f, 0.75f, 0.0f, 0.0f);
    // Three colours for each triangle, corner k of triangle t at 3 * t + k. The marker shows which
    // entries were left unwritten.
    std::vector<CColor> colours(size_t(3 * n), marker);

    // Without a camera nothing is written.
    CDrawingParameters parameters;
    // The missing camera is no error: the call still returns 1.
    EXPECT_EQ(mesh->ShadeCornerColors(&parameters, colours.data(), world), 1);
    for (const CColor& c : colours)
        EXPECT_EQ(c.m_blue, 0.75f);

    parameters.SetCamera(camera);
    EXPECT_EQ(mesh->ShadeCornerColors(&parameters, colours.data(), world), 1);
    // The finish's ambient factor times the scene's ambient light, 0.1.
    const double ambient = 0.2 * 0.5;
    int checked = 0;
    for (int t = 0; t < n; ++t) {
        const KTMeshTriangle& tri = mesh->GetTriangle(t);
        for (int k = 0; k < 3; ++k) {
            const CColor& c = colours[size_t(3 * t + k)];
            if (tri.surface == 2) {
                EXPECT_EQ(c.m_blue, 0.75f) << t;
                continue;
            }
            const V3 p = ToV(mesh->GetVertices()[tri.vertices[k]].position) + V3{0, 0.5, 0};
            V3 nrm = ToV(*mesh->GetNormals().GetAt(int(tri.cornerNormals[k])));
            const V3 d = Unit(p - eye);
            if (Dot(d, nrm) > 0)
                nrm = nrm * -1.0;
            const V3 l = Unit(lightAt - p);
            const V3 surface = tri.surface == 0 ? V3{0.8, 0.5, 0.3} : V3{0.2, 0.4, 0.6};
            const double phong = tri.surface == 0 ? 0.5 : 0.0, specular = tri.surface == 0 ? 0.3 : 0.0;
            const V3 r = d - nrm * (2 * Dot(d, nrm));
            // d runs from the eye to the corner, so l - d sums the directions to the light and to
            // the eye. The result is not of unit length, which is why the specular term divides by
            // its root.
            const V3 h = (l - d) * 0.5;
            // With |L·R| = 0.9 the phong part is 0.9 to the 10th, about 0.349, times 0.5, about
            // 0.174.
            const double highlight = std::pow(std::fabs(Dot(l, r)), 10) * phong +
                                     std::pow(std::fabs(Dot(nrm, h)) / std::sqrt(Dot(h, h)), 15) * specular;
            // The absolute value lights a corner from behind as strongly as from the front, and
            // distance does not weaken the light.
            const double diffuse = std::fabs(Dot(l, nrm)) * 0.6;
            // The surface colour tints ambient and diffuse but not the highlight, which stays
            // white like the light. Red 0.8 facing the light straight on gives 0.8 * (0.1 + 0.6) =
            // 0.56 before the highlight.
            const V3 expected = surface * (ambient + diffuse) + V3{1, 1, 1} * highlight;
            EXPECT_NEAR(c.m_red, expected.x, 1e-5) << t << "," << k;
            EXPECT_NEAR(c.m_green, expected.y, 1e-5) << t << "," << k;
            EXPECT_NEAR(c.m_blue, expected.z, 1e-5) << t << "," << k;
            ++checked;
        }
    }
    // Two quads with a material, two triangles each, three corners each. The count fails if
    // corners were skipped by mistake.
    EXPECT_EQ(checked, 12);
    // The translucent surface marks the mesh and carries its opacity.
    EXPECT_TRUE(mesh->GetMeshFlags() & CMeshObject::kDrawingFlag);
    for (int t = 0; t < n; ++t)
        if (mesh->GetTriangle(t).surface == 1) {
            EXPECT_FLOAT_EQ(colours[size_t(3 * t)].m_transparency, 0.5f);
            EXPECT_FLOAT_EQ(colours[size_t(3 * t)].m_extra, 0.5f);
        }

    // Face colours: the pattern colour at each centroid, black without a material.
    std::vector<CColor> faces(size_t(n), marker);
    // One unlit colour per triangle, with no camera needed. A surface without a material is
    // written as black here, whereas the corner colours leave its entries untouched.
    EXPECT_EQ(mesh->ShadeFaceColors(faces.data()), 1);
    for (int t = 0; t < n; ++t) {
        const int s = mesh->GetTriangle(t).surface;
        const float blue = s == 0 ? 0.3f : s == 1 ? 0.6f : 0.0f;
        EXPECT_FLOAT_EQ(faces[size_t(t)].m_blue, blue) << t;
    }
    // Opaque surfaces only: the mark is cleared.
    mesh->SetSurfaceMaterial(1, lit, false, false);
    // The flag is brought up to date by shading, so the colours must be computed again after the
    // material change before it is read.
    mesh->ShadeCornerColors(&parameters, colours.data(), world);
    EXPECT_FALSE(mesh->GetMeshFlags() & CMeshObject::kDrawingFlag);
    // Gives up the test's own references to the materials; the scene goes later, in TearDown.
    lit->Release();
    glass->Release();
}

} // namespace
