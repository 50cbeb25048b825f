/*
 * Checks how a mesh is written to and read from archives, one record version after another. Small
 * helpers write vertices and triangles word by word, MeshRecord puts the header and trailer of the
 * chosen version around them, and LoadInto feeds the bytes to a mesh. The order of the words has
 * to follow the loader exactly, because one word too many or too few shifts everything read after
 * it. The tests then look at the flags, counts, normals and indices that the load left behind.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "movie/KTVectorStyles.h"
#include "scene/CNamedObjectList.h"
#include "tests/geometry/MeshTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace meshtest;

namespace {

// A geometry object of a derived class that was not converted to a plain mesh.
class CTestSolid : public CMeshObject {
    KT_DECLARE_DYNAMIC(CTestSolid)
};
KT_IMPLEMENT_DYNAMIC(CTestSolid, CMeshObject)

Bytes ObjectRecord(int surfaces) {
    CMeshObject source;
    AddSurfaces(source, surfaces);
    // The qualified call bypasses the mesh's own Serialize, so the bytes hold just the base-class
    // part. MeshRecord adds the mesh fields by hand, which lets a test choose the version.
    return Store([&](KTArchive& ar) { source.C3DObject::Serialize(ar); });
}

Bytes StylesRecord() {
    KTVectorStyles styles;
    return Store([&](KTArchive& ar) { styles.Serialize(ar); });
}

Bytes EmptyListRecord() {
    CNamedObjectList list(10);
    return Store([&](KTArchive& ar) { list.Serialize(ar); });
}

// The leading 1 is the element version. A vertex written with 2 in that place makes the load fail
// with badSchema, as a case further down shows.
ByteWriter& Vec(ByteWriter& w, float x, float y, float z) {
    return w.U32(1).F32(x).F32(y).F32(z);
}

// Three vertices of a unit right triangle.
void VertexArray(ByteWriter& w) {
    w.U32(1).U32(3);
    Vec(w, 0, 0, 0);
    Vec(w, 1, 0, 0);
    Vec(w, 0, 1, 0);
}

// Writes its own element version word, 7, unlike Triangle1. The surface index defaults to 0, the
// one surface of a record built with surfaces = 1.
void Triangle7(ByteWriter& w, uint16_t a, uint16_t b, uint16_t c, uint16_t surface = 0) {
    w.U32(7).U16(0x10).U32(1).U16(surface).U16(a).U16(b).U16(c);
    w.F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).I32(0);
}

// A version-1 triangle with stored normal indices.
void Triangle1(ByteWriter& w, uint16_t a, uint16_t b, uint16_t c, uint16_t face, uint16_t corner) {
    // The caller writes the element version word first, after the array version and count. The
    // three zeros behind the corner indices are the words that version 2 leaves out, and the last
    // three words are the corners' normal indices.
    w.F32(0).U16(2).U16(face).U32(0x1);
    Vec(w, 0, 0, 0);
    w.U16(0).U16(0).U32(3).U16(0).U16(a).U16(b).U16(c).U16(0).U16(0).U16(0);
    w.U16(corner).U16(corner).U16(corner);
}

struct Record {
    uint32_t version;
    uint32_t flags;
    int surfaces = 1;
    std::function<void(ByteWriter&)> geometry;
};

// Versions 5 and up store four words before the geometry, versions 3 and 4 store three words after
// it, and versions 1 and 2 have neither. The geometry callback must also supply the object list
// that ends the geometry of version 9. A number such as 10 passes through the same conditions and
// gets a full body, so a refusal is due to the version itself.
Bytes MeshRecord(const Record& r) {
    ByteWriter w;
    w.U32(r.version).Append(ObjectRecord(r.surfaces)).U32(r.flags).F32(45.0f);
    if (r.version >= 5)
        w.I32(2).I32(4).I32(5).I32(6);
    if (r.version == 9)
        w.I32(-1);
    if ((r.flags & CMeshObject::kStoresGeometry) && r.geometry)
        r.geometry(w);
    if (r.version == 3 || r.version == 4)
        w.I32(4).I32(5).I32(6);
    // Styles close the record from version 8 on. A version 5 record ends with its geometry, which
    // the end-of-file case below depends on.
    if (r.version >= 8)
        w.Append(StylesRecord());
    return w.bytes();
}

// Gives 0 on success, otherwise the cause of the archive exception that stopped the load.
int LoadInto(CMeshObject& mesh, const Bytes& bytes) {
    return Load(bytes, [&](KTArchive& ar) { mesh.Serialize(ar); });
}

} // namespace

TEST(MeshObjectRecord, RoundTripRecomputesNormalsAndPlanes) {
    CMeshObject source;
    MakeCube(source);
    source.FinishGeometry();
    const Bytes bytes = Store([&](KTArchive& ar) { source.Serialize(ar); });
    EXPECT_EQ(Word(bytes, 0), 9u);
    CMeshObject loaded;
    ASSERT_EQ(LoadInto(loaded, bytes), 0);
    EXPECT_EQ(loaded.GetTriangleCount(), 12);
    EXPECT_EQ(loaded.GetVertexCount(), 8);
    EXPECT_EQ(loaded.GetSurfaceCount(), 1);
    EXPECT_TRUE(loaded.GetMeshFlags() & CMeshObject::kNormalsValid);
    // The load leaves the bounds to be computed later, while the edge map and draw list are ready.
    // The 12 cube edges and 6 face diagonals make 18, and 12 triangles with 3 corners make 36.
    EXPECT_FALSE(loaded.GetMeshFlags() & CMeshObject::kBoundsValid);
    EXPECT_EQ(loaded.GetEdgeMap().GetCount(), 18);
    EXPECT_EQ(loaded.GetDrawList().GetSize(), 36);
    for (int t = 0; t < 12; ++t) {
        // Compared by value through the triangle's normal index, so the order in which the loader
        // numbers the normals does not matter.
        const CSVector a = FaceNormalOf(source, t), b = FaceNormalOf(loaded, t);
        EXPECT_FLOAT_EQ(a.x, b.x);
        EXPECT_FLOAT_EQ(a.y, b.y);
        EXPECT_FLOAT_EQ(a.z, b.z);
    }

    // Without the stored-geometry flag no arrays are written, and a load keeps the arrays it has.
    source.ClearMeshFlagBits(CMeshObject::kStoresGeometry);
    const Bytes bare = Store([&](KTArchive& ar) { source.Serialize(ar); });
    EXPECT_LT(bare.size(), bytes.size());
    ASSERT_EQ(LoadInto(loaded, bare), 0);
    EXPECT_EQ(loaded.GetTriangleCount(), 12);
}

TEST(MeshObjectRecord, EveryStoredVersionLoads) {
    auto newGeometry = [](ByteWriter& w) {
        w.U32(1).U32(1);
        Triangle7(w, 0, 1, 2);
        VertexArray(w);
    };
    auto oldGeometry = [](ByteWriter& w) {
        w.U32(1).U32(1);
        Vec(w, 0, 0, 1);
        w.U32(1).U32(1).U32(2);
        // Version 2: version 1 without the three skipped words.
        w.F32(0).U16(2).U16(0).U32(0).U32(1).F32(0).F32(0).F32(1).U16(0).U16(0).U32(3).U16(0);
        w.U16(0).U16(1).U16(2).U16(0).U16(0).U16(0);
        VertexArray(w);
    };
    auto v9Geometry = [&](ByteWriter& w) {
        newGeometry(w);
        w.Append(EmptyListRecord());
    };
    struct Case {
        uint32_t version;
        uint32_t flags;
        std::function<void(ByteWriter&)> geometry;
        // Mode expected after the load. Records before version 5 have no word for it, so it
        // follows from two flag bits: 0x100 with 0x40 gives 1, 0x100 alone gives 2, neither gives
        // 0. From version 5 on it is the stored 2, which differs from a new mesh's default of 1.
        int mode;
    } cases[] = {
        {1, CMeshObject::kStoresGeometry | 0x140, oldGeometry, 1},
        {1, CMeshObject::kStoresGeometry | 0x100, oldGeometry, 2},
        {2, CMeshObject::kStoresGeometry, oldGeometry, 0},
        {3, 0x140, nullptr, 1},
        {4, CMeshObject::kStoresGeometry | 0x100, oldGeometry, 2},
        {5, CMeshObject::kStoresGeometry, newGeometry, 2},
        {8, CMeshObject::kStoresGeometry, newGeometry, 2},
        {9, CMeshObject::kStoresGeometry, v9Geometry, 2},
    };
    for (const Case& c : cases) {
        if (c.version == 3)
            continue; // needs the modeler's state class, tested with the modeler
        CMeshObject mesh;
        ASSERT_EQ(LoadInto(mesh, MeshRecord({c.version, c.flags, 1, c.geometry})), 0) << c.version;
        EXPECT_EQ(mesh.GetSmoothingMode(), c.mode) << c.version;
        EXPECT_EQ(mesh.GetSmoothingAngle(), 45.0f);
        // The mask covers 0x100, 0x40, 0x20 and 0x4. The old mode bits are turned into the mode
        // and must not stay behind in the flags.
        EXPECT_FALSE(mesh.GetMeshFlags() & 0x164u) << c.version;
        EXPECT_EQ(mesh.GetTriangleCount(), 1) << c.version;
        EXPECT_EQ(mesh.GetVertexCount(), 3) << c.version;
        // Normals recomputed (or kept valid) and in range: +z for the stored winding.
        const CSVector* n;
        mesh.GetFaceNormal(0, n);
        EXPECT_NEAR(n->z, 1.0f, 1e-6f) << c.version;
        EXPECT_EQ(mesh.GetDrawList().GetSize(), 3);
    }
    // Versions 6, 7 and unknown ones are refused.
    for (uint32_t version : {6u, 7u, 10u, 0u}) {
        // 0 and 10 lie just outside the range 1 to 9, while 6 and 7 are gaps inside it.
        CMeshObject mesh;
        EXPECT_EQ(LoadInto(mesh, MeshRecord({version, 0, 1, nullptr})), KTArchiveException::badSchema)
            << version;
    }
}

TEST(MeshObjectRecord, DerivedClassKeepsArraysButClearsStoredFlag) {
    const Bytes bytes = MeshRecord({9, CMeshObject::kStoresGeometry, 1, [](ByteWriter& w) {
                                        w.U32(1).U32(1);
                                        Triangle7(w, 0, 1, 2);
                                        VertexArray(w);
                                        w.Append(EmptyListRecord());
                                    }});
    CTestSolid solid;
    ASSERT_EQ(LoadInto(solid, bytes), 0);
    EXPECT_EQ(solid.GetTriangleCount(), 1);
    EXPECT_FALSE(solid.GetMeshFlags() & CMeshObject::kStoresGeometry);
    CTestSolid converted;
    // Makes the object report CMeshObject as its runtime class. The same bytes now leave the flag
    // set, so the decision rests on this word and not on the C++ type.
    converted.SetRuntimeClassWord(&CMeshObject::s_runtimeClass);
    ASSERT_EQ(LoadInto(converted, bytes), 0);
    EXPECT_TRUE(converted.GetMeshFlags() & CMeshObject::kStoresGeometry);
}

TEST(MeshObjectRecord, HostileGeometryIsMendedOrRefused) {
    // Corner indices past the vertex count come back as 0, each corner on its own.
    {
        CMeshObject mesh;
        ASSERT_EQ(LoadInto(mesh, MeshRecord({9, CMeshObject::kStoresGeometry, 1,
                                             [](ByteWriter& w) {
                                                 w.U32(1).U32(2);
                                                 Triangle7(w, 0, 1, 2);
                                                 Triangle7(w, 1, 2, 900);
                                                 VertexArray(w);
                                                 w.Append(EmptyListRecord());
                                             }})),
                  0);
        ASSERT_EQ(mesh.GetTriangleCount(), 2);
        EXPECT_EQ(mesh.GetTriangle(1).vertices[0], 1);
        EXPECT_EQ(mesh.GetTriangle(1).vertices[1], 2);
        EXPECT_EQ(mesh.GetTriangle(1).vertices[2], 0);
    }
    // Triangles on a surface that does not exist go with the vertices only they used.
    {
        CMeshObject mesh;
        ASSERT_EQ(LoadInto(mesh, MeshRecord({8, CMeshObject::kStoresGeometry, 1,
                                             [](ByteWriter& w) {
                                                 w.U32(1).U32(1);
                                                 // The record has one surface, so index 3 matches
                                                 // none. The three vertices have no other user and go
                                                 // too.
                                                 Triangle7(w, 0, 1, 2, 3);
                                                 VertexArray(w);
                                             }})),
                  0);
        EXPECT_EQ(mesh.GetTriangleCount(), 0);
        EXPECT_EQ(mesh.GetVertexCount(), 0);
    }
    // Old records' stored normal indices past the normal array are brought into range.
    {
        CMeshObject mesh;
        ASSERT_EQ(LoadInto(mesh, MeshRecord({2, CMeshObject::kStoresGeometry | CMeshObject::kNormalsValid, 1,
                                             [](ByteWriter& w) {
                                                 w.U32(1).U32(1);
                                                 Vec(w, 0, 0, 1);
                                                 w.U32(1).U32(1).U32(1);
                                                 Triangle1(w, 0, 1, 2, 7, 60000);
                                                 VertexArray(w);
                                             }})),
                  0);
        const KTMeshTriangle& t = mesh.GetTriangle(0);
        EXPECT_EQ(t.faceNormal, 0u);
        EXPECT_EQ(t.cornerNormals[2], 0u);
    }
    // Triangles without any vertex cannot be mended: they go.
    {
        CMeshObject mesh;
        ASSERT_EQ(LoadInto(mesh, MeshRecord({9, CMeshObject::kStoresGeometry, 1,
                                             [](ByteWriter& w) {
                                                 w.U32(1).U32(1);
                                                 Triangle7(w, 4, 5, 6);
                                                 // A vertex array with count 0. Replacing a bad
                                                 // corner by 0 needs a vertex 0, which does not exist
                                                 // here.
                                                 w.U32(1).U32(0);
                                                 w.Append(EmptyListRecord());
                                             }})),
                  0);
        EXPECT_EQ(mesh.GetTriangleCount(), 0);
    }
    // Counts that lie and bad element versions fail cleanly and leave the mesh as it was.
    struct Bad {
        uint32_t version;
        std::function<void(ByteWriter&)> geometry;
        int cause;
    } bad[] = {
        {5,
         [](ByteWriter& w) {
             // Claims a million triangles and supplies one, so the next read runs past the end of
             // the bytes.
             w.U32(1).U32(1000000);
             Triangle7(w, 0, 1, 2);
         },
         KTArchiveException::endOfFile},
        {9,
         [](ByteWriter& w) {
             w.U32(1).U32(1);
             Triangle7(w, 0, 1, 2);
             w.U32(1).U32(2);
             Vec(w, 0, 0, 0);
             w.U32(2).F32(0).F32(0).F32(0);
         },
         KTArchiveException::badSchema},
        {9,
         [](ByteWriter& w) {
             w.U32(1).U32(1);
             Triangle7(w, 0, 1, 2);
             // Corner indices are 16-bit and reach vertex 65535 at most. The data is complete, but
             // the count is refused.
             w.U32(1).U32(70000);
             for (int i = 0; i < 70000; ++i)
                 Vec(w, float(i), 0, 0);
             w.Append(EmptyListRecord());
         },
         KTArchiveException::badIndex},
    };
    for (const Bad& b : bad) {
        CMeshObject mesh;
        // Starting from a cube makes a partly applied load visible: the counts would no longer be
        // 12 and 8.
        MakeCube(mesh);
        EXPECT_EQ(LoadInto(mesh, MeshRecord({b.version, CMeshObject::kStoresGeometry, 1, b.geometry})),
                  b.cause);
        EXPECT_EQ(mesh.GetTriangleCount(), 12);
        EXPECT_EQ(mesh.GetVertexCount(), 8);
    }
}
