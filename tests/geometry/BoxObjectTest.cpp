// The box, the pyramid and the plane: meshes of quads built from sizes and segment counts.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/CCubeObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CPyramidObject.h"
#include "scene/CTransform.h"
#include "tests/geometry/PrimitiveTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace primitivetest;

namespace {

// The box's own fields after the mesh record: depth, its count, width, its count, height, its count,
// reserved.
constexpr size_t kBoxFieldBytes = 3 * (8 + 4) + 4;
// The plane's: offset, height, its count, width, its count, reserved.
constexpr size_t kPlaneFieldBytes = 8 + 8 + 4 + 8 + 4 + 4;

// Sizes and segment counts along x, y and z, then the expected mesh counts. BuildBox ignores the
// last two, so callers that only need a shape pass 0 for them.
struct BoxCase {
    double w, h, d;
    int nx, ny, nz;
    int vertices, triangles;
};

// Regenerate comes last so that one build sees all six parameters. The caller ends the box's life
// with a single Release.
CCubeObject* BuildBox(const BoxCase& c) {
    auto* box = Managed<CCubeObject>();
    box->SetWidth(c.w);
    box->SetHeight(c.h);
    box->SetDepth(c.d);
    box->SetWidthSegments(c.nx);
    box->SetHeightSegments(c.ny);
    box->SetDepthSegments(c.nz);
    box->Regenerate();
    return box;
}

// The count m divides the width along x, and n divides the height along z.
CPlaneObject* BuildPlane(double w, double h, int m, int n) {
    auto* plane = Managed<CPlaneObject>();
    plane->SetWidth(w);
    plane->SetHeight(h);
    plane->SetWidthSegments(m);
    plane->SetHeightSegments(n);
    plane->Regenerate();
    return plane;
}

// Arguments follow the record, depth first, unlike BoxCase, which starts with the width. The bytes
// must add up to kBoxFieldBytes: 3 * 12 + 4 = 40.
Bytes BoxFields(double d, int nz, double w, int nx, double h, int ny, int reserved) {
    return ByteWriter().F64(d).I32(nz).F64(w).I32(nx).F64(h).I32(ny).I32(reserved).bytes();
}

// Here the height and its count n come before the width and its count m; the sum is 8 + 8 + 4 + 8
// + 4 + 4 = 36 bytes.
Bytes PlaneFields(double offset, double h, int n, double w, int m, int reserved) {
    return ByteWriter().F64(offset).F64(h).I32(n).F64(w).I32(m).I32(reserved).bytes();
}

// The shape's own version word leads, followed by the mesh record and the shape's fields. Tests
// vary that word to check that other versions are refused.
template <class T> Bytes Record(uint32_t version, const Bytes& fields, size_t fieldBytes) {
    return ByteWriter().U32(version).Append(MeshRecordOf<T>(4, fieldBytes)).Append(fields).bytes();
}

// Gives 0 when the load succeeds, otherwise the archive error's cause, such as badSchema.
template <class T> int LoadInto(T& object, const Bytes& bytes) {
    return Load(bytes, [&](KTArchive& ar) { object.Serialize(ar); });
}

// The unit normal of a triangle from its corners, right-handed.
CSVector GeometricNormal(const CMeshObject& mesh, int triangle) {
    const KTMeshTriangle& t = mesh.GetTriangle(triangle);
    const CSVector a = Position(mesh, t.vertices[0]), b = Position(mesh, t.vertices[1]),
                   c = Position(mesh, t.vertices[2]);
    // The cross product of the two edges leaving corner a points to the side from which a, b, c
    // run counter-clockwise. A triangle without area would divide by zero, so callers pass only
    // meshes with non-zero sizes.
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
    return CSVector(float(nx / l), float(ny / l), float(nz / l));
}

// The plane and pyramid tests use this fixture too, since their setters also take part in undo.
class BoxTest : public UndoFixture {};

} // namespace

// Vertices are the lattice points on the surface, (nx+1)(ny+1)(nz+1) - (nx-1)(ny-1)(nz-1), and
// triangles are 4 * (nx*ny + nx*nz + ny*nz). For 2 x 1 x 3 that is 24 - 0 = 24 vertices and 4 * (2
// + 6 + 3) = 44 triangles.
TEST_F(BoxTest, CountsClosedOutwardAndExactVolume) {
    const BoxCase cases[] = {
        {1, 1, 1, 1, 1, 1, 8, 12},           // defaults
        {1, 1, 1, 2, 1, 3, 24, 44},          // rings at the inner layers
        {1.5, 2, 0.5, 5, 7, 3, 144, 284},    // uneven sizes and counts
        {2, 1, -3, 2, 2, 2, 26, 48},         // negative depth: inverted winding
        {1, 1, 1, 64, 64, 64, 24578, 49152}, // every count at the pages' largest
        {3, 1, 1, 128, 1, 1, 516, 1028},     // one count at its largest
    };
    for (const BoxCase& c : cases) {
        CCubeObject* box = BuildBox(c);
        SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << "x" << c.nz << " depth " << c.d);
        EXPECT_EQ(box->GetVertexCount(), c.vertices);
        EXPECT_EQ(box->GetTriangleCount(), c.triangles);
        const Solid s = Measure(*box);
        EXPECT_TRUE(s.built);
        EXPECT_TRUE(s.closed);
        EXPECT_TRUE(s.outward);
        // Only the depth is ever negative in the table, so it alone needs its absolute value for
        // the expected volume and area.
        const double w = c.w, h = c.h, d = std::fabs(c.d);
        EXPECT_NEAR(s.volume, w * h * d, 1e-5 * w * h * d);
        EXPECT_NEAR(s.area, 2 * (w * h + w * d + h * d), 1e-5 * (w * h + w * d + h * d));
        // A negative depth leaves out bit 0x4000. kFlipped is masked off below, so it plays no
        // part in the comparison.
        const uint16_t flags = c.d < 0 ? 0x8010 : 0xC010;
        for (int t = 0; t < box->GetTriangleCount(); ++t) {
            const KTMeshTriangle& tri = box->GetTriangle(t);
            ASSERT_EQ(tri.shadingFlags & ~KTMeshTriangle::kFlipped, flags) << t;
            // Corners carry the same normal index as the face, which keeps the sides flat-shaded
            // with hard edges.
            ASSERT_EQ(tri.cornerNormals[0], tri.faceNormal);
            ASSERT_EQ(tri.cornerNormals[2], tri.faceNormal);
        }
        box->Release();
    }
}

TEST_F(BoxTest, VertexOrderFacesAndTextureCoordinates) {
    CCubeObject* box = BuildBox({1, 1, 1, 1, 1, 1, 0, 0});
    // Vertices run along x first, then y, then z, so in a box of single segments bit 0 of the
    // index picks the x side, bit 1 the y side and bit 2 the z side. Vertex 0 is the all-negative
    // corner and vertex 7 the all-positive one.
    EXPECT_FLOAT_EQ(Position(*box, 0).x, -0.5f);
    EXPECT_FLOAT_EQ(Position(*box, 0).z, -0.5f);
    EXPECT_FLOAT_EQ(Position(*box, 7).y, 0.5f);
    EXPECT_FLOAT_EQ(Position(*box, 7).z, 0.5f);
    // Normals in their fixed order; each face's triangles use theirs, in face order, group after group.
    const CSVector expected[6] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}};
    // Only x and z are compared here; y is settled by the dot products below, which reach 1 only
    // if a triangle's stored normal agrees with its corners.
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(box->GetNormals()[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(box->GetNormals()[i].z, expected[i].z);
    }
    // Faces are built in the order back, front, bottom, right, top, left, two triangles each.
    // Triangle 6 belongs to face 6 / 2 = 3 and so uses normal 3, which is +x.
    const int faceNormal[6] = {4, 2, 5, 3, 0, 1};
    for (int t = 0; t < 12; ++t) {
        const KTMeshTriangle& tri = box->GetTriangle(t);
        EXPECT_EQ(int(tri.faceNormal), faceNormal[t / 2]) << t;
        // Each face has a smoothing bit of its own, starting at bit 1: face 0 has 2 and face 5 has
        // 64. No two faces share a bit, so none is smoothed into its neighbour.
        EXPECT_EQ(tri.smoothingGroups, 1u << (t / 2 + 1)) << t;
        const CSVector g = GeometricNormal(*box, t);
        const CSVector n = box->GetNormals()[int(tri.faceNormal)];
        EXPECT_NEAR(g.x * n.x + g.y * n.y + g.z * n.z, 1.0, 1e-6) << t;
    }
    // Expected corners and texture coordinates per triangle. In triangle 8, vertex 3 lies at (0.5,
    // 0.5, -0.5), so u = (0.5 + 0.5) / 1 = 1 and v = (0.5 + 0.5) / 1 = 1.
    struct {
        int triangle;
        int vertices[3];
        float u[3], v[3];
    } cases[] = {
        {0, {0, 2, 3}, {1, 1, 0}, {0, 1, 1}},  // back: u = (W/2 - x) / W
        {1, {3, 1, 0}, {0, 0, 1}, {1, 0, 0}},  // its second half (c, d, a)
        {2, {4, 5, 7}, {0, 1, 1}, {0, 0, 1}},  // front: u = (x + W/2) / W
        {4, {0, 1, 5}, {0, 1, 1}, {0, 0, 1}},  // bottom: v = (z + D/2) / D
        {8, {3, 2, 6}, {1, 0, 0}, {1, 1, 0}},  // top: u = (x + W/2) / W, v = (D/2 - z) / D
        {10, {2, 0, 4}, {0, 0, 1}, {1, 0, 0}}, // left: u = (z + D/2) / D
    };
    for (const auto& c : cases) {
        const KTMeshTriangle& t = box->GetTriangle(c.triangle);
        SCOPED_TRACE(c.triangle);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(t.vertices[k], c.vertices[k]);
            EXPECT_FLOAT_EQ(t.u[k], c.u[k]);
            EXPECT_FLOAT_EQ(t.v[k], c.v[k]);
        }
    }
    box->Release();

    // With three depth layers the rings follow the grids: the first ring starts at the bottom-left
    // corner of z = -D/2 + D/3 and walks the bottom edge first.
    box = BuildBox({1, 1, 3, 2, 1, 3, 0, 0});
    // The two end grids come first with 3 * 2 = 6 vertices each, so the inner rings start at index
    // 12. With depth 3 the first ring lies at z = -1.5 + 1 = -0.5.
    const CSVector r0 = Position(*box, 12), r1 = Position(*box, 13), r2 = Position(*box, 14);
    EXPECT_FLOAT_EQ(r0.x, -0.5f);
    EXPECT_FLOAT_EQ(r0.y, -0.5f);
    EXPECT_FLOAT_EQ(r0.z, -0.5f);
    EXPECT_FLOAT_EQ(r1.x, 0.0f);
    EXPECT_FLOAT_EQ(r2.x, 0.5f);
    EXPECT_FLOAT_EQ(r2.y, -0.5f);
    box->Release();
}

TEST_F(BoxTest, HostileParametersAreClampedOrBuildNothing) {
    CCubeObject* box = BuildBox({1, 1, 1, 0, -5, 1 << 30, 0, 0});
    EXPECT_EQ(box->GetBox().widthSegments, KTBoxParameters::kMinSegments);
    EXPECT_EQ(box->GetBox().heightSegments, KTBoxParameters::kMinSegments);
    EXPECT_EQ(box->GetBox().depthSegments, KTBoxParameters::kMaxSegments);
    // The counts were clamped to 1, 1 and 128, so the usual formula gives 4 * (1 + 128 + 128) =
    // 1028 triangles.
    EXPECT_EQ(box->GetTriangleCount(), 4 * (1 + 128 + 128));
    // Every count at its largest exceeds the capacity: the build refuses and leaves the mesh empty.
    box->SetWidthSegments(1000);
    box->SetHeightSegments(1000);
    // Clamped to 128 each, the counts would need 4 * 3 * 128 * 128 = 196608 triangles. The 1028
    // triangles of the earlier build must be gone too, not left behind as a stale mesh.
    EXPECT_EQ(box->BuildGeometry(), 0);
    EXPECT_EQ(box->GetTriangleCount(), 0);
    EXPECT_EQ(box->GetVertexCount(), 0);
    // Small counts again, so that only the height can make the next builds refuse.
    box->SetWidthSegments(1);
    box->SetHeightSegments(1);
    box->SetDepthSegments(1);
    // The value 1e-12 shows that a size close to zero is refused as well, not just an exact zero
    // of either sign.
    for (double size : {0.0, 1e-12, -0.0}) {
        box->SetHeight(size);
        EXPECT_EQ(box->BuildGeometry(), 0) << size;
        EXPECT_EQ(box->GetTriangleCount(), 0);
    }
    box->SetHeight(NAN);
    box->SetWidth(INFINITY);
    EXPECT_TRUE(std::isfinite(box->GetBox().height));
    EXPECT_TRUE(std::isfinite(box->GetBox().width));
    box->Release();
}

TEST_F(BoxTest, UndoContainsPointAndClone) {
    CCubeObject* box = BuildBox({1, 1, 1, 1, 1, 1, 0, 0});
    // Each change gets its own step, so one Undo takes back one parameter, the latest first.
    UndoManager::BeginStep("segments");
    box->SetDepthSegments(4);
    UndoManager::EndStep();
    UndoManager::BeginStep("width");
    box->SetWidth(2.0);
    UndoManager::EndStep();
    // Setters leave the rebuild to the caller, while Undo and Redo rebuild by themselves: the
    // counts after them are read without another Regenerate.
    box->Regenerate();
    EXPECT_EQ(box->GetTriangleCount(), 4 * (1 + 4 + 4));
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_DOUBLE_EQ(box->GetBox().width, 1.0);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(box->GetBox().depthSegments, 1);
    EXPECT_EQ(box->GetTriangleCount(), 12);
    ASSERT_TRUE(UndoManager::Redo());
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(box->GetTriangleCount(), 36);
    EXPECT_DOUBLE_EQ(box->GetBox().width, 2.0);

    // After the redos the width is 2 and the other sizes 1, so the box spans -1 to 1 in x and -0.5
    // to 0.5 in y and z.
    struct {
        CVector p;
        int inside;
    } cases[] = {{CVector(1.0, 0.5, 0.5), 1}, // on a face, bounds included
                 {CVector(0, 0, 0), 1},
                 {CVector(1.01, 0, 0), 0},
                 {CVector(0, 0.51, 0), 0},
                 {CVector(0, 0, -0.51), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(box->ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;

    // Scaling must change the stored sizes, not just the vertex positions, or the next rebuild
    // would undo it. The width goes from 2 to 4 and the depth from 1 to 2.
    box->ScaleGeometry(2.0);
    EXPECT_DOUBLE_EQ(box->GetBox().width, 4.0);
    EXPECT_DOUBLE_EQ(box->GetBox().depth, 2.0);
    auto* clone = static_cast<CCubeObject*>(box->Clone());
    EXPECT_EQ(clone->GetBox().depthSegments, 4);
    EXPECT_DOUBLE_EQ(clone->GetBox().width, 4.0);
    EXPECT_EQ(clone->GetDefaultNameId(), CCubeObject::kCubeNameId);
    // This AddRef pairs with the Release below, so the clone's lifetime is handled apart from the
    // box's.
    clone->AddRef();
    clone->Release();
    box->Release();
}

TEST_F(BoxTest, RecordLoadsClampsAndConverts) {
    CCubeObject box;
    // The fields read depth 3 with 2 segments, width 1 with 1 and height 2 with 3, which gives 4 *
    // (1*3 + 1*2 + 3*2) = 44 triangles.
    ASSERT_EQ(LoadInto(box, Record<CCubeObject>(1, BoxFields(3, 2, 1, 1, 2, 3, 99), kBoxFieldBytes)), 0);
    EXPECT_DOUBLE_EQ(box.GetBox().depth, 3.0);
    EXPECT_EQ(box.GetBox().heightSegments, 3);
    EXPECT_EQ(box.GetBox().reserved, 99);
    EXPECT_EQ(box.GetTriangleCount(), 4 * (3 + 2 + 6));
    const Bytes bytes = Store([&](KTArchive& ar) { box.Serialize(ar); });
    // The shape's fields are the last 40 bytes of the record. They must come back unchanged,
    // including the reserved value, which is carried along through load, store and clone.
    EXPECT_EQ(Bytes(bytes.end() - long(kBoxFieldBytes), bytes.end()), BoxFields(3, 2, 1, 1, 2, 3, 99));
    CCubeObject copy;
    ASSERT_EQ(LoadInto(copy, bytes), 0);
    auto* clone = static_cast<CCubeObject*>(copy.Clone());
    EXPECT_EQ(clone->GetBox().reserved, 99);
    delete clone;

    // An unknown version is an error, while bad field values in a known version, as in the next
    // load, are repaired and the load succeeds.
    EXPECT_EQ(LoadInto(box, Record<CCubeObject>(2, BoxFields(1, 1, 1, 1, 1, 1, 0), kBoxFieldBytes)),
              KTArchiveException::badSchema);
    ASSERT_EQ(LoadInto(box, Record<CCubeObject>(1, BoxFields(NAN, -1, 1e300, 1 << 30, -INFINITY, 0, 0),
                                                kBoxFieldBytes)),
              0);
    EXPECT_TRUE(std::isfinite(box.GetBox().depth));
    EXPECT_EQ(box.GetBox().depthSegments, 1);
    EXPECT_EQ(box.GetBox().widthSegments, KTBoxParameters::kMaxSegments);
    // Even with a count pushed to its maximum, a loaded box must stay within the mesh's capacity.
    EXPECT_LE(box.GetTriangleCount(), CMeshObject::kMaxElements);

    // Once converted, the object stores itself as a plain mesh: the first word is the mesh's own
    // version, and a CMeshObject can read the record back with the same 44 triangles.
    ASSERT_TRUE(copy.ConvertToMesh(false));
    const Bytes plain = Store([&](KTArchive& ar) { copy.Serialize(ar); });
    EXPECT_EQ(Word(plain, 0), CMeshObject::kArchiveVersion);
    CMeshObject mesh;
    ASSERT_EQ(LoadInto(mesh, plain), 0);
    EXPECT_EQ(mesh.GetTriangleCount(), 44);
}

// A grid of m by n squares has (m+1)(n+1) vertices and 2mn triangles: 4 by 2 gives 5 * 3 = 15 and
// 16. The last row checks that negative sizes still give a sheet facing up.
TEST_F(BoxTest, PlaneGridFacesUpWithPlanarTextureCoordinates) {
    struct {
        double w, h;
        int m, n;
        int vertices, triangles;
    } cases[] = {
        {1, 1, 1, 1, 4, 2}, {2, 1, 4, 2, 15, 16}, {3, 0.5, 128, 128, 16641, 32768}, {-1, -2, 3, 1, 8, 6}};
    for (const auto& c : cases) {
        CPlaneObject* plane = BuildPlane(c.w, c.h, c.m, c.n);
        SCOPED_TRACE(testing::Message() << c.m << "x" << c.n);
        EXPECT_EQ(plane->GetVertexCount(), c.vertices);
        EXPECT_EQ(plane->GetTriangleCount(), c.triangles);
        const Solid s = Measure(*plane);
        EXPECT_TRUE(s.built);
        // A plane is an open sheet, so unlike the box it has boundary edges and no volume to
        // check.
        EXPECT_FALSE(s.closed);
        EXPECT_NEAR(s.area, std::fabs(c.w * c.h), 1e-5);
        EXPECT_EQ(plane->GetNormals().GetSize(), 1);
        // Sampling each seventh triangle keeps the 32768-triangle case quick.
        for (int t = 0; t < plane->GetTriangleCount(); t += 7) {
            const KTMeshTriangle& tri = plane->GetTriangle(t);
            EXPECT_NEAR(GeometricNormal(*plane, t).y, 1.0, 1e-6) << t;
            EXPECT_EQ(tri.shadingFlags & ~KTMeshTriangle::kFlipped, 0xC010);
            EXPECT_EQ(tri.smoothingGroups, 2u);
            for (int k = 0; k < 3; ++k) {
                const CSVector p = Position(*plane, tri.vertices[k]);
                // The signed sizes are used on purpose. With width -1, the vertex at x = 0.5 gets
                // (0.5 - 0.5) / -1 = 0 and the one at x = -0.5 gets 1, so the texture turns with
                // the grid.
                EXPECT_NEAR(tri.u[k], (p.x + c.w / 2) / c.w, 1e-5);
                EXPECT_NEAR(tri.v[k], (c.h / 2 - p.z) / c.h, 1e-5);
            }
        }
        plane->Release();
    }

    CPlaneObject* plane = BuildPlane(1, 1, 1, 1);
    // Vertices run along x first, then row by row towards +z.
    const float order[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(Position(*plane, i).x, order[i][0]);
        EXPECT_FLOAT_EQ(Position(*plane, i).z, order[i][1]);
    }
    EXPECT_EQ(plane->GetTriangle(0).vertices[1], 2);
    // Triangle 1 holds both vertex 3 and vertex 0, so the square is split along that diagonal.
    EXPECT_EQ(plane->GetTriangle(1).vertices[0], 3);
    EXPECT_EQ(plane->GetTriangle(1).vertices[2], 0);
    // Flipping turns the grid half a turn about y; it still faces +y.
    plane->FlipNormals();
    plane->Regenerate();
    EXPECT_FLOAT_EQ(Position(*plane, 0).x, 0.5f);
    EXPECT_FLOAT_EQ(Position(*plane, 0).z, 0.5f);
    EXPECT_NEAR(GeometricNormal(*plane, 0).y, 1.0, 1e-6);
    EXPECT_FLOAT_EQ(plane->GetTriangle(0).u[0], 0.0f);
    plane->Release();

    plane = BuildPlane(2, 1, 4, 2);
    // A row holds 4 + 1 = 5 vertices, so index 5 starts the second of three rows, at the left edge
    // and z = 0.
    EXPECT_FLOAT_EQ(Position(*plane, 5).x, -1.0f);
    EXPECT_FLOAT_EQ(Position(*plane, 5).z, 0.0f);
    plane->Release();
}

TEST_F(BoxTest, PlaneParametersUndoAndRecords) {
    CPlaneObject* plane = BuildPlane(1, 1, 0, 1 << 30);
    EXPECT_EQ(plane->GetWidthSegments(), CPlaneObject::kMinSegments);
    EXPECT_EQ(plane->GetHeightSegments(), CPlaneObject::kMaxSegments);
    // A zero width is stored, but the build refuses it and empties the mesh. The NaN that follows
    // is ignored, leaving the width at 0.
    plane->SetWidth(0.0);
    EXPECT_EQ(plane->BuildGeometry(), 0);
    EXPECT_EQ(plane->GetTriangleCount(), 0);
    plane->SetWidth(NAN);
    EXPECT_DOUBLE_EQ(plane->GetWidth(), 0.0);

    // Undo will return to the state left above: width 0 and the maximum height count. That makes
    // the fully undone plane an empty one.
    UndoManager::BeginStep("width");
    plane->SetWidth(3.0);
    UndoManager::EndStep();
    UndoManager::BeginStep("segments");
    plane->SetHeightSegments(2);
    UndoManager::EndStep();
    plane->Regenerate();
    // One square across the width and two along the height give 2 * 1 * 2 = 4 triangles.
    EXPECT_EQ(plane->GetTriangleCount(), 4);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(plane->GetHeightSegments(), CPlaneObject::kMaxSegments);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_DOUBLE_EQ(plane->GetWidth(), 0.0);
    EXPECT_EQ(plane->GetTriangleCount(), 0);
    ASSERT_TRUE(UndoManager::Redo());
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(plane->GetTriangleCount(), 4);

    // The plane equation and its world normal.
    plane->SetPlaneNormal(CVector(0, 1, 0));
    // The inside of a plane is the half-space behind its normal: with the normal at +y, a point
    // below counts and one above does not.
    EXPECT_EQ(plane->ContainsPoint(CVector(0, -1, 0)), 1);
    EXPECT_EQ(plane->ContainsPoint(CVector(0, 1, 0)), 0);
    plane->SetScale(CVector(1, 4, 1));
    plane->OnTransformChanged();
    // The world normal must keep unit length under the scale of 4 along y.
    EXPECT_NEAR(plane->GetWorldNormal().y, 1.0, 1e-12);
    plane->Release();

    // A record written flipped (negative sizes) reloads flipped; hostile fields are clamped.
    CPlaneObject loaded;
    ASSERT_EQ(LoadInto(loaded, Record<CPlaneObject>(1, PlaneFields(0.25, -1, 1, -1, 1, 5), kPlaneFieldBytes)),
              0);
    EXPECT_DOUBLE_EQ(loaded.GetOffset(), 0.25);
    EXPECT_FLOAT_EQ(Position(loaded, 0).x, 0.5f);
    EXPECT_FLOAT_EQ(Position(loaded, 0).z, 0.5f);
    const Bytes bytes = Store([&](KTArchive& ar) { loaded.Serialize(ar); });
    // The sizes are stored with their negative signs; writing absolute values would lose the flip
    // on the next load.
    EXPECT_EQ(Bytes(bytes.end() - long(kPlaneFieldBytes), bytes.end()), PlaneFields(0.25, -1, 1, -1, 1, 5));
    EXPECT_EQ(LoadInto(loaded, Record<CPlaneObject>(0, PlaneFields(0, 1, 1, 1, 1, 0), kPlaneFieldBytes)),
              KTArchiveException::badSchema);
    ASSERT_EQ(LoadInto(loaded,
                       Record<CPlaneObject>(1, PlaneFields(NAN, 1e300, -9, 2, 1 << 30, 0), kPlaneFieldBytes)),
              0);
    // The height count of -9 rises to the minimum and the width count drops to the maximum, each
    // landing in its own field despite the record's height-first order.
    EXPECT_EQ(loaded.GetHeightSegments(), CPlaneObject::kMinSegments);
    EXPECT_EQ(loaded.GetWidthSegments(), CPlaneObject::kMaxSegments);
    EXPECT_TRUE(std::isfinite(loaded.GetOffset()));
    EXPECT_LE(loaded.GetVertexCount(), CMeshObject::kMaxElements);
}

// The mesh is an apex plus four base corners, with four sides and two base triangles. Negating
// both width and depth amounts to a half turn about y, which keeps the winding outward.
TEST_F(BoxTest, PyramidFacesNormalsAndExactVolume) {
    struct {
        double w, h, d;
    } cases[] = {{1, 1, 1}, {2, 3, 4}, {0.5, 2, 1.5}, {-1, 1, -1}};
    for (const auto& c : cases) {
        auto* pyramid = Managed<CPyramidObject>();
        pyramid->SetWidth(c.w);
        pyramid->SetHeight(c.h);
        pyramid->SetDepth(c.d);
        // The counts are kept but do not change the mesh.
        pyramid->SetWidthSegments(7);
        pyramid->SetDepthSegments(3);
        pyramid->Regenerate();
        SCOPED_TRACE(testing::Message() << c.w << " " << c.h << " " << c.d);
        EXPECT_EQ(pyramid->GetVertexCount(), 5);
        EXPECT_EQ(pyramid->GetTriangleCount(), 6);
        const Solid s = Measure(*pyramid);
        EXPECT_TRUE(s.closed);
        EXPECT_TRUE(s.outward);
        const double w = std::fabs(c.w), h = c.h, d = std::fabs(c.d);
        EXPECT_NEAR(s.volume, w * h * d / 3, 1e-6);
        // Base area plus two pairs of slanted triangles, whose slant heights run from the apex to
        // the middle of a base edge. For 2, 3, 4 this is 8 + 2 * sqrt(13) + 4 * sqrt(10), about
        // 27.86.
        const double area = w * d + w * std::sqrt(h * h + d * d / 4) + d * std::sqrt(h * h + w * w / 4);
        EXPECT_NEAR(s.area, area, 1e-5);
        // Each triangle's normal is its own geometric normal.
        for (int t = 0; t < 6; ++t) {
            const CSVector g = GeometricNormal(*pyramid, t);
            const CSVector n = pyramid->GetNormals()[int(pyramid->GetTriangle(t).faceNormal)];
            EXPECT_NEAR(g.x * n.x + g.y * n.y + g.z * n.z, 1.0, 1e-6) << t;
        }
        pyramid->Release();
    }

    auto* pyramid = Managed<CPyramidObject>();
    pyramid->SetWidth(2);
    pyramid->SetHeight(3);
    pyramid->SetDepth(4);
    pyramid->Regenerate();
    // Vertex 0 is the apex at half the height, and vertex 1 is the base corner with the lowest x
    // and z.
    EXPECT_FLOAT_EQ(Position(*pyramid, 0).y, 1.5f);
    EXPECT_FLOAT_EQ(Position(*pyramid, 1).x, -1.0f);
    EXPECT_FLOAT_EQ(Position(*pyramid, 1).y, -1.5f);
    EXPECT_FLOAT_EQ(Position(*pyramid, 1).z, -2.0f);
    const CSVector n0 = pyramid->GetNormals()[0];
    // The side facing -x has a normal proportional to (-h, w/2, 0), here (-3, 1, 0), whose length
    // is sqrt(10).
    EXPECT_NEAR(n0.x, -3 / std::sqrt(10.0), 1e-6);
    EXPECT_NEAR(n0.y, 1 / std::sqrt(10.0), 1e-6);
    EXPECT_NEAR(n0.z, 0.0, 1e-7);
    // The sides in the table have different smoothing groups, while the two base halves share 0x10
    // and differ in flag bit 0x8000. Texture coordinates stop at 0.99 instead of 1.
    struct {
        int triangle;
        int vertices[3];
        uint32_t groups;
        uint16_t flags;
        float u[3], v[3];
    } faces[] = {
        {0, {0, 1, 2}, 0x1, 0x0010, {0.5f, 0, 0.99f}, {0.99f, 0, 0}},
        {3, {0, 4, 1}, 0x8, 0x0010, {0.5f, 0, 0.99f}, {0.99f, 0, 0}},
        {4, {3, 2, 1}, 0x10, 0xC010, {0.99f, 0, 0}, {0.99f, 0.99f, 0}},
        {5, {3, 1, 4}, 0x10, 0x4010, {0.99f, 0, 0.99f}, {0.99f, 0, 0}},
    };
    for (const auto& f : faces) {
        const KTMeshTriangle& t = pyramid->GetTriangle(f.triangle);
        SCOPED_TRACE(f.triangle);
        EXPECT_EQ(t.smoothingGroups, f.groups);
        EXPECT_EQ(t.shadingFlags & ~KTMeshTriangle::kFlipped, f.flags);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(t.vertices[k], f.vertices[k]);
            EXPECT_FLOAT_EQ(t.u[k], f.u[k]);
            EXPECT_FLOAT_EQ(t.v[k], f.v[k]);
        }
    }
    // The inside test is the bounding box's: a point beside a slanted face counts.
    EXPECT_EQ(pyramid->ContainsPoint(CVector(0.9, 1.4, 1.9)), 1);
    // The box reaches up to y = 1.5, so 1.6 is outside even on the axis.
    EXPECT_EQ(pyramid->ContainsPoint(CVector(0, 1.6, 0)), 0);
    pyramid->SetDepth(0.0);
    EXPECT_EQ(pyramid->BuildGeometry(), 0);
    EXPECT_EQ(pyramid->GetTriangleCount(), 0);
    pyramid->Release();
}

TEST_F(BoxTest, PyramidUndoAndRecord) {
    auto* pyramid = Managed<CPyramidObject>();
    UndoManager::BeginStep("height");
    pyramid->SetHeight(5.0);
    UndoManager::EndStep();
    UndoManager::BeginStep("segments");
    pyramid->SetHeightSegments(9);
    UndoManager::EndStep();
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(pyramid->GetBox().heightSegments, 1);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_DOUBLE_EQ(pyramid->GetBox().height, 1.0);
    // The apex follows half the height, 0.5 for height 1 and 2.5 for height 5. It is read without
    // a Regenerate, so Undo and Redo must have rebuilt the mesh.
    EXPECT_FLOAT_EQ(Position(*pyramid, 0).y, 0.5f);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_FLOAT_EQ(Position(*pyramid, 0).y, 2.5f);
    EXPECT_EQ(pyramid->GetDefaultNameId(), CPyramidObject::kPyramidNameId);
    pyramid->Release();

    CPyramidObject loaded;
    // The pyramid shares the box's field layout: depth 2 with 4 segments, width 1 with 5, height 3
    // with 6. The counts must survive storing although the mesh ignores them.
    ASSERT_EQ(LoadInto(loaded, Record<CPyramidObject>(1, BoxFields(2, 4, 1, 5, 3, 6, 42), kBoxFieldBytes)),
              0);
    EXPECT_EQ(loaded.GetBox().reserved, 42);
    EXPECT_EQ(loaded.GetBox().depthSegments, 4);
    // Vertex 2 is a base corner on the +z side, at half the depth of 2.
    EXPECT_FLOAT_EQ(Position(loaded, 2).z, 1.0f);
    const Bytes bytes = Store([&](KTArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(Bytes(bytes.end() - long(kBoxFieldBytes), bytes.end()), BoxFields(2, 4, 1, 5, 3, 6, 42));
    EXPECT_EQ(LoadInto(loaded, Record<CPyramidObject>(7, BoxFields(1, 1, 1, 1, 1, 1, 0), kBoxFieldBytes)),
              KTArchiveException::badSchema);
    ASSERT_EQ(LoadInto(loaded, Record<CPyramidObject>(1, BoxFields(NAN, 1 << 30, 1, -3, 1e300, 0, 0),
                                                      kBoxFieldBytes)),
              0);
    EXPECT_TRUE(std::isfinite(loaded.GetBox().depth));
    EXPECT_EQ(loaded.GetBox().widthSegments, KTBoxParameters::kMinSegments);
    // Six triangles show that the repaired sizes are not zero, since a zero size would have built
    // an empty mesh.
    EXPECT_EQ(loaded.GetTriangleCount(), 6);
}
