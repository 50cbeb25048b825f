// Booleans of closed meshes against CGAL's corefinement booleans on the same meshes: the result is
// closed and outward oriented, and its volume equals CGAL's.
#include "BOPTestSupport.h"
#include "geometry/KTMeshTriangle.h"

#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <map>
#include <random>
#include <string>

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

Mesh ToCgal(const TestMesh& m) {
    Mesh out;
    std::vector<Mesh::Vertex_index> v;
    for (const CVector& p : m.points) {
        v.push_back(out.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
    }
    for (const KTBOPInputTriangle& t : m.triangles) {
        out.add_face(v[static_cast<size_t>(t.vertices[0])], v[static_cast<size_t>(t.vertices[1])],
                     v[static_cast<size_t>(t.vertices[2])]);
    }
    return out;
}

double ReferenceVolume(int operation, const TestMesh& a, const TestMesh& b) {
    Mesh ma = ToCgal(a);
    Mesh mb = ToCgal(b);
    Mesh result;
    bool ok = false;
    switch (operation) {
    case 0:
        ok = PMP::corefine_and_compute_intersection(ma, mb, result);
        break;
    case 1:
        ok = PMP::corefine_and_compute_union(ma, mb, result);
        break;
    case 2:
        ok = PMP::corefine_and_compute_difference(ma, mb, result);
        break;
    default:
        ok = PMP::corefine_and_compute_difference(mb, ma, result);
        break;
    }
    EXPECT_TRUE(ok);
    return CGAL::to_double(PMP::volume(result));
}

void ExpectMatchesCorefinement(const char* name, const TestMesh& a, const TestMesh& b) {
    for (int op = 0; op < 4; ++op) {
        const std::string label = std::string(name) + ", operation " + std::to_string(op);
        KTBOPOutput out;
        RunBoolean(op, &a, &b, out);
        const double expected = ReferenceVolume(op, a, b);
        EXPECT_NEAR(Volume(out), expected, 1e-6 * std::max(1.0, std::fabs(expected))) << label;
        EXPECT_EQ(OpenEdges(out), 0) << label;
    }
}

// An L-shaped prism from z0 to z1 over (0, 0) to (2, 2), its caps fans from the inner corner.
TestMesh LPrism(double z0, double z1) {
    return Prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3, z0, z1);
}

// The mesh turned by 0.7 radians about (1, 2, 3), so that its faces lie in no axis plane.
TestMesh Turned(TestMesh m) {
    const CVector k = CVector(1, 2, 3) * (1 / std::sqrt(14.0));
    const double c = std::cos(0.7), s = std::sin(0.7);
    for (CVector& p : m.points) {
        const CVector cross(k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x);
        p = p * c + cross * s + k * (k.Dot(p) * (1 - c));
    }
    return m;
}

TEST(KTBOPCgal, ClosedMeshBooleansMatchCorefinement) {
    struct Case {
        const char* name;
        TestMesh a, b;
    };
    const std::vector<Case> cases = {
        {"cube and offset cube", Box({0, 0, 0}, {2, 2, 2}), Box({1, 0.5, 0.25}, {3, 2.5, 2.25})},
        {"cube and sphere", Box({-1, -1, -1}, {1, 1, 1}), Sphere({0.6, 0.3, 0.2}, 1.1, 24, 12)},
        {"sphere and cylinder", Sphere({0, 0, 0}, 1, 24, 12), Cylinder({0.2, 0.1, 0}, 0.5, -2, 2, 20)},
        {"cubes sharing a face", Box({0, 0, 0}, {1, 1, 1}), Box({1, 0, 0}, {2, 1, 1})},
        {"cubes sharing part of a face", Box({0, 0, 0}, {1, 1, 1}), Box({1, 0.5, 0.25}, {2, 1.5, 1.25})},
        {"cube and a smaller cube on its top face", Box({0, 0, 0}, {2, 2, 2}),
         Box({0.5, 0.5, 1}, {1.5, 1.5, 2})},
        {"cube and a coplanar smaller cube sticking out", Box({0, 0, 0}, {2, 2, 2}),
         Box({0.5, 0.5, 1}, {1.5, 1.5, 3})},
        // Parallel faces closer than the plane comparison's distance tolerance are not one plane.
        {"cube and a box with a face just inside the cube's", Box({0, 0, 0}, {2, 2, 2}),
         Box({0.5, 0.5, 0.0008}, {1.5, 1.5, 3})},
        {"cube and a box with a face just outside the cube's", Box({0, 0, 0}, {2, 2, 2}),
         Box({0.5, 0.5, -0.0008}, {1.5, 1.5, 1})},
        // Coplanar faces overlapping in part.
        {"cubes offset in x and y sharing the top plane", Box({0, 0, 0}, {2, 2, 2}), Box({1, 1, 1}, {3, 3, 2})},
        {"cubes offset in x and y sharing the top and a side plane", Box({0, 0, 0}, {2, 2, 2}),
         Box({1, 0.7, 0.5}, {2, 3, 2})},
        {"cube and a coplanar L-shaped prism", Box({0.5, 0.5, 0}, {2.5, 2.5, 2}), LPrism(1, 2)},
        {"cube and an L-shaped prism standing on its top", Box({0.5, 0.5, 0}, {2.5, 2.5, 2}), LPrism(2, 3)},
        {"touching cubes offset in x and y", Box({0, 0, 0}, {1, 1, 1}), Box({0.5, 0.3, 1}, {1.7, 1.4, 2})},
        {"turned cubes sharing the top plane", Turned(Box({0, 0, 0}, {2, 2, 2})), Turned(Box({1, 1, 1}, {3, 3, 2}))},
        // A face of the other inside one top triangle: the triangle's part away from it has a hole.
        {"box standing inside one top triangle", Box({0, 0, 0}, {4, 4, 1}), Box({2.6, 0.6, 1}, {3.4, 1.4, 2})},
        {"box sunk inside one top triangle", Box({0, 0, 0}, {4, 4, 1}), Box({2.6, 0.6, 0.5}, {3.4, 1.4, 1})},
        // Every square of one grid overlaps four of the other's, in the top and the bottom plane.
        {"slabs of 4 x 4 grids offset by a third of a square", GridSlab(4, 0, 0), GridSlab(4, 1.0 / 12, 1.0 / 12)},
        {"turned touching cubes", Turned(Box({0, 0, 0}, {1, 1, 1})), Turned(Box({0.5, 0.3, 1}, {1.7, 1.4, 2}))},
    };
    for (const Case& c : cases) {
        ExpectMatchesCorefinement(c.name, c.a, c.b);
    }
}

// Cuts through a cube at random places: where the cuts of several faces nearly meet, corners of the
// two operands fall within a few times the point tolerance of each other.
TEST(KTBOPCgal, RandomCutsOfACubeAreClosed) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-0.8, 0.8);
    const TestMesh cube = Box({-1, -1, -1}, {1, 1, 1});
    for (int trial = 0; trial < 16; ++trial) {
        const TestMesh other =
            trial % 2 != 0 ? Sphere({u(random), u(random), u(random)}, 1.1 + 0.5 * u(random), 24, 12)
                           : Cylinder({u(random), u(random), 0}, 0.6, u(random) - 1, u(random) + 1.2, 20);
        ExpectMatchesCorefinement(("trial " + std::to_string(trial)).c_str(), cube, other);
    }
}

// The second sphere of a random pair: its radius and centre are the trial's draws from a fixed
// seed.
TestMesh RandomSphere(int trial, int segments) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> u(-1, 1);
    CVector centre;
    double radius = 1;
    for (int i = 0; i <= trial; ++i) {
        radius = 0.9 + 0.3 * u(random);
        centre.x = 0.8 * u(random);
        centre.y = 0.8 * u(random);
        centre.z = 0.8 * u(random);
    }
    return Sphere(centre, radius, segments, segments / 2);
}

// Pairs of spheres whose surfaces cross nearly along faces' edges or where many cuts meet: the two
// operands' cuts end at points further apart than the point tolerance (cracks, slivers cut twice),
// and a face lies parallel to the other operand's face, less than the plane comparison's distance
// tolerance away.
TEST(KTBOPCgal, SpherePairsCutAtGrazingAnglesAreClosed) {
    struct Case {
        int segmentsA, segmentsB, trial;
    };
    const Case cases[] = {{16, 16, 44},  {16, 16, 82},  {16, 16, 95},  {16, 16, 101}, {16, 16, 392},
                          {16, 16, 484}, {24, 24, 444}, {24, 24, 711}, {32, 24, 0},   {20, 32, 322}};
    for (const Case& c : cases) {
        const TestMesh a = Sphere({0, 0, 0}, 1, c.segmentsA, c.segmentsA / 2);
        const TestMesh b = RandomSphere(c.trial, c.segmentsB);
        const std::string name = std::to_string(c.segmentsA) + "/" + std::to_string(c.segmentsB) + " trial " +
                                 std::to_string(c.trial);
        ExpectMatchesCorefinement(name.c_str(), a, b);
    }
}

// Every corner of the result carries the texture coordinate its source face's mapping gives at that
// point: pieces cut by planes, corners put onto edges and the triangles that close thin loops (whose
// corners can come from the other operand) all keep the face's own mapping. Each operand triangle
// maps its corners to (0, 0), (1, 0) and (0, 1).
TEST(KTBOPCgal, TextureCoordinatesFollowTheSourceFaces) {
    struct Case {
        const char* name;
        TestMesh a, b;
    };
    const std::vector<Case> cases = {
        {"cube and offset cube", Box({0, 0, 0}, {2, 2, 2}), Box({1, 0.5, 0.25}, {3, 2.5, 2.25})},
        {"spheres 32/24 trial 0", Sphere({0, 0, 0}, 1, 32, 16), RandomSphere(0, 24)},
        {"spheres 20/32 trial 322", Sphere({0, 0, 0}, 1, 20, 10), RandomSphere(322, 32)},
        {"cubes offset in x and y sharing the top plane", Box({0, 0, 0}, {2, 2, 2}), Box({1, 1, 1}, {3, 3, 2})},
        {"cube and a coplanar L-shaped prism", Box({0.5, 0.5, 0}, {2.5, 2.5, 2}), LPrism(1, 2)},
        {"touching cubes offset in x and y", Box({0, 0, 0}, {1, 1, 1}), Box({0.5, 0.3, 1}, {1.7, 1.4, 2})},
        {"turned cubes sharing the top plane", Turned(Box({0, 0, 0}, {2, 2, 2})), Turned(Box({1, 1, 1}, {3, 3, 2}))},
        {"turned L-shaped prism on a cube", Turned(Box({0.5, 0.5, 0}, {2.5, 2.5, 2})), Turned(LPrism(1, 2))},
        {"box sunk inside one top triangle", Box({0, 0, 0}, {4, 4, 1}), Box({2.6, 0.6, 0.5}, {3.4, 1.4, 1})},
    };
    for (const Case& c : cases) {
        TestMesh a = c.a;
        TestMesh b = c.b;
        std::vector<KTMeshTriangle> sources(a.triangles.size() + b.triangles.size());
        std::map<const KTMeshTriangle*, std::array<CVector, 3>> corners;
        size_t next = 0;
        for (TestMesh* m : {&a, &b}) {
            for (KTBOPInputTriangle& t : m->triangles) {
                t.source = &sources[next++];
                corners[t.source] = {m->points[static_cast<size_t>(t.vertices[0])],
                                     m->points[static_cast<size_t>(t.vertices[1])],
                                     m->points[static_cast<size_t>(t.vertices[2])]};
            }
        }
        for (int op = 0; op < 4; ++op) {
            KTBOPOutput out;
            RunBoolean(op, &a, &b, out);
            ASSERT_EQ(OpenEdges(out), 0) << c.name << ", operation " << op;
            double worst = 0;
            for (const KTBOPOutput::Triangle& t : out.triangles) {
                const std::array<CVector, 3>& s = corners.at(t.source);
                const CVector e1 = s[1] - s[0];
                const CVector e2 = s[2] - s[0];
                const double g11 = e1.Dot(e1), g12 = e1.Dot(e2), g22 = e2.Dot(e2);
                const double det = g11 * g22 - g12 * g12;
                for (int k = 0; k < 3; ++k) {
                    // The point's barycentric weights of corners 1 and 2 in the face's plane.
                    const CVector d = out.positions[t.vertices[k]] - s[0];
                    const double u = (g22 * d.Dot(e1) - g12 * d.Dot(e2)) / det;
                    const double v = (g11 * d.Dot(e2) - g12 * d.Dot(e1)) / det;
                    worst = std::max({worst, std::fabs(t.uv[k].x - u), std::fabs(t.uv[k].y - v)});
                }
            }
            // Corners joined across a crack take their face's mapping at the joined place. Points merged
            // within the point tolerance (2e-5) keep theirs: across the thinnest faces here (0.03 wide
            // at the far end, narrowing to a point) that is up to 8e-4.
            EXPECT_LT(worst, 1e-3) << c.name << ", operation " << op;
        }
    }
}

// The union of 800 random pairs is closed.
TEST(KTBOPCgal, RandomSphereUnionsAreClosed) {
    const TestMesh a = Sphere({0, 0, 0}, 1, 16, 8);
    for (int trial = 0; trial < 800; ++trial) {
        const TestMesh b = RandomSphere(trial, 16);
        KTBOPOutput out;
        RunBoolean(1, &a, &b, out);
        ASSERT_EQ(OpenEdges(out), 0) << "trial " << trial;
    }
}

} // namespace
