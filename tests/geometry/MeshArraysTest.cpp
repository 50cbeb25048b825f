/*
 * Exercises the mesh arrays and the triangle record by building small meshes or raw archive bytes,
 * running one operation, and comparing indices, sizes, capacities or fields. Store turns a
 * serializing callback into bytes, and Load runs a callback over bytes and returns 0 or the
 * archive exception's cause, so a round trip feeds one into the other. Older layouts and damaged
 * records are written by hand with ByteWriter. No test depends on state from another, but the
 * steps inside a test often build on one another, so their order and the expected indices belong
 * together.
 */
#include "foundation/CMatrix.h"
#include "geometry/CMeshTriangleArray.h"
#include "geometry/CMeshVertexArray.h"
#include "geometry/CSVectorArray.h"
#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvotest;

namespace {

// An archived vector is a leading word, 1 here, followed by three floats, 16 bytes in total.
// Returning the writer lets calls be chained.
ByteWriter& Vec(ByteWriter& w, float x, float y, float z) {
    return w.U32(1).F32(x).F32(y).F32(z);
}

} // namespace

// Index equality is the measure of sharing: a point 0.00001 away from a stored one must get that
// point's index, while one 0.00002 away must get a new index.
TEST(MeshArrays, FindOrAddSharesPositionsWithinTheTolerance) {
    struct Case {
        CSVector a, b;
        bool same;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, true},
        {{0, 0, 0}, {0.00001f, 0, 0}, true},
        {{0, 0, 0}, {0.00002f, 0, 0}, false},
        {{1.5f, -2, 3}, {1.5f, -2, 3.000005f}, true},
        {{1.5f, -2, 3}, {1.5f, -2.1f, 3}, false},
    };
    for (const Case& c : cases) {
        // Fresh arrays per case keep earlier points from matching, so the size is exactly 1 or 2.
        CMeshVertexArray vertices;
        CSVectorArray normals;
        int a = vertices.FindOrAdd(c.a), b = vertices.FindOrAdd(c.b);
        EXPECT_EQ(a == b, c.same) << c.b.x << " " << c.b.y << " " << c.b.z;
        // The two lookups may run in either order, which does not matter because just the equality
        // of the indices is compared.
        EXPECT_EQ(normals.FindOrAdd(c.a) == normals.FindOrAdd(c.b), c.same);
        EXPECT_EQ(vertices.GetSize(), c.same ? 1 : 2);
    }
    // Emptying the array frees the table; the next lookup starts over.
    CSVectorArray normals;
    normals.FindOrAdd({1, 2, 3});
    EXPECT_TRUE(normals.HasLookupTable());
    normals.SetSize(0);
    EXPECT_FALSE(normals.HasLookupTable());
    EXPECT_EQ(normals.FindOrAdd({4, 5, 6}), 0);
    // This point had index 0 before the array was emptied. Getting 1 now shows that no stale table
    // entry survives.
    EXPECT_EQ(normals.FindOrAdd({1, 2, 3}), 1);
    // Far-out and non-finite coordinates hash without undefined conversions.
    CMeshVertexArray far;
    EXPECT_EQ(far.FindOrAdd({1e30f, -1e30f, NAN}), 0);
}

TEST(MeshArrays, GrowthAndBlockOperations) {
    CMeshTriangleArray triangles;
    triangles.SetSize(5);
    // A first SetSize allocates exactly what is asked for, while going one past a full 128 below
    // gives 256, leaving room for further additions.
    EXPECT_EQ(triangles.GetCapacity(), 5);
    CMeshTriangleArray big;
    big.SetSize(128);
    big.SetSize(129);
    EXPECT_EQ(big.GetCapacity(), 256);
    // Elements gained by growing are zeroed, so their texture scale is 0. Init is what sets it to
    // 1.
    EXPECT_EQ(big[128].textureScale.x, 0.0f);

    CMeshVertexArray v;
    // Setting index 3 of an empty array makes four elements, with 0 to 2 zero-filled.
    v.SetAtGrow(3, CSVector(1, 2, 3));
    ASSERT_EQ(v.GetSize(), 4);
    EXPECT_EQ(v[0].flags, 0);
    EXPECT_EQ(v.PositionAt(3), CSVector(1, 2, 3));
    KTMeshVertex marked{CMeshVertexArray::kMarked, 7, {9, 9, 9}};
    // Inserts two copies before index 1, so the vertex at 3 moves to 5 and the size goes from 4 to
    // 6.
    v.InsertAt(1, marked, 2);
    ASSERT_EQ(v.GetSize(), 6);
    EXPECT_EQ(v[1].flags, CMeshVertexArray::kMarked);
    EXPECT_EQ(v.PositionAt(5), CSVector(1, 2, 3));
    // Index 8 lies past the end of six elements, so the array grows to 9 and the gap at 6 and 7 is
    // filled in.
    v.InsertAt(8, marked);
    EXPECT_EQ(v.GetSize(), 9);
    // Takes the two inserted copies out again: 9 - 2 = 7, and the vertex at 5 returns to 3.
    v.RemoveAt(1, 2);
    EXPECT_EQ(v.GetSize(), 7);
    EXPECT_EQ(v.PositionAt(3), CSVector(1, 2, 3));
    // The source is the array being changed, so its elements must survive their own shift. The
    // original vertex at 3 ends up at 3 + 7 = 10.
    v.InsertAt(0, v);
    EXPECT_EQ(v.GetSize(), 14);
    EXPECT_EQ(v.PositionAt(10), CSVector(1, 2, 3));
    CMeshVertexArray copy(v);
    EXPECT_EQ(copy.GetCapacity(), 14);
    copy.Append(v);
    EXPECT_EQ(copy.GetSize(), 28);
    copy.RemoveAll();
    // Capacity is checked after both calls: with no elements left, FreeExtra must release the
    // whole block.
    copy.FreeExtra();
    EXPECT_EQ(copy.GetCapacity(), 0);
}

TEST(MeshTriangle, CornersEdgesAndSmoothFlag) {
    KTMeshTriangle t;
    t.Init();
    // 0xFFFF marks a surface, vertex or normal index that is not yet assigned, since 0 is a valid
    // index.
    EXPECT_EQ(t.surface, 0xFFFF);
    EXPECT_EQ(t.vertices[2], 0xFFFF);
    EXPECT_EQ(t.cornerNormals[1], 0xFFFFu);
    EXPECT_EQ(t.textureScale.x, 1.0f);
    t.vertices[0] = 4, t.vertices[1] = 9, t.vertices[2] = 2;
    t.u[0] = 0.25f, t.u[1] = 0.75f;
    // SwapCorners counts corners from 1, so this exchanges array entries 0 and 1, turning vertices
    // 4, 9, 2 into 9, 4, 2.
    t.SwapCorners(1, 2);
    EXPECT_EQ(t.vertices[0], 9);
    EXPECT_EQ(t.u[0], 0.25f) << "coordinates stay without their own-coordinates flag";
    t.shadingFlags |= KTMeshTriangle::kOwnTextureCoordinates;
    t.SwapCorners(1, 2);
    EXPECT_EQ(t.u[0], 0.75f);
    int i0, i1, i2;
    // After the second swap the vertices are 4, 9, 2 again. The edge between 2 and 4 wraps from
    // entry 2 to entry 0, and i2 receives the corner opposite it, entry 1.
    ASSERT_TRUE(t.FindEdge(KTMeshTriangle::EdgeKey(2, 4), i0, i1, i2));
    EXPECT_EQ(i0, 2);
    EXPECT_EQ(i1, 0);
    EXPECT_EQ(i2, 1);
    EXPECT_FALSE(t.FindEdge(KTMeshTriangle::EdgeKey(2, 5), i0, i1, i2));
    t.faceNormal = t.cornerNormals[0] = t.cornerNormals[1] = t.cornerNormals[2] = 3;
    t.UpdateSmoothFlag();
    EXPECT_FALSE(t.shadingFlags & KTMeshTriangle::kSmoothed);
    // One corner normal differing from the face normal is enough to set the flag.
    t.cornerNormals[1] = 4;
    t.UpdateSmoothFlag();
    EXPECT_TRUE(t.shadingFlags & KTMeshTriangle::kSmoothed);
}

TEST(MeshTriangle, TextureTransformTurnsAboutTheCentreThenMoves) {
    KTMeshTriangle t;
    t.Init();
    t.u[0] = 1, t.v[0] = 0.5f; // right of the centre
    t.u[1] = 0.5f, t.v[1] = 0.5f;
    t.u[2] = 0, t.v[2] = 0;
    t.textureAngle = float(M_PI / 2);
    t.textureScale.Set(2, 1);
    t.textureOffset.Set(0.1f, 0);
    // The return value tells whether the transform differs from the identity, matching the flag it
    // updates.
    ASSERT_TRUE(t.UpdateTransformFlag());
    CSVector2D uv[3];
    t.ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
    // (1, 0.5): centred (0.5, 0), scaled (1, 0), turned a quarter: (0, ±1), moved back and by the offset.
    EXPECT_NEAR(uv[1].x, 0.6f, 1e-6);
    // This corner sits on the centre (0.5, 0.5), so scaling and turning leave it alone and just
    // the offset of 0.1 shows.
    EXPECT_NEAR(uv[1].y, 0.5f, 1e-6);
    EXPECT_NEAR(uv[0].x, 0.6f, 1e-6);
    // The absolute value leaves the direction of the quarter turn open.
    EXPECT_NEAR(std::fabs(uv[0].y - 0.5f), 1.0f, 1e-6);
    // Dragging a corner stores the inverse-mapped point: the shown coordinate moves by the delta.
    t.MoveCornerTextureCoordinate(CSVector2D(0.2f, -0.1f), 2);
    CSVector2D moved[3];
    t.ComputeTextureCoordinates(moved[0], moved[1], moved[2]);
    // The corner argument of the move is an array index counted from 0, unlike the corner numbers
    // SwapCorners takes.
    EXPECT_NEAR(moved[2].x, uv[2].x + 0.2f, 1e-5);
    EXPECT_NEAR(moved[2].y, uv[2].y - 0.1f, 1e-5);

    struct Flag {
        float scale;
        bool set;
    } flags[] = {{1.000005f, false}, {1.00002f, true}};
    // Scales this close to 1 straddle the tolerance: 1.000005 still counts as the identity,
    // 1.00002 does not.
    for (const Flag& f : flags) {
        KTMeshTriangle s;
        s.Init();
        s.textureScale.Set(f.scale, 1);
        EXPECT_EQ(s.UpdateTransformFlag(), f.set);
    }
    // Angle, scale and offset were all changed above, so the flag can clear only if mask 0x7
    // resets the three of them.
    EXPECT_FALSE(t.ResetTextureTransform(0x7));
    EXPECT_EQ(t.textureScale.x, 1.0f);
    EXPECT_FALSE(t.shadingFlags & KTMeshTriangle::kTextureTransform);
}

TEST(MeshArrays, RemoveDuplicatesKeepsTheFirstOfEachCornerSetAndSurface) {
    CMeshTriangleArray a;
    auto add = [&](uint16_t p, uint16_t q, uint16_t r, uint16_t surface) {
        KTMeshTriangle t;
        t.Init();
        t.vertices[0] = p, t.vertices[1] = q, t.vertices[2] = r;
        t.surface = surface;
        // Tags the triangle with its insertion index, so the checks below can tell which of
        // several equal triangles was kept.
        t.u[0] = float(a.GetSize());
        a.Add(t);
    };
    add(0, 1, 2, 0);
    add(2, 0, 1, 0); // same corners, turned
    add(1, 0, 2, 0); // same corners, flipped
    add(0, 1, 2, 1); // other surface
    add(0, 0, 1, 0); // repeated vertex, its corners all among the first's
    add(0, 1, 3, 0);
    a.RemoveDuplicates();
    ASSERT_EQ(a.GetSize(), 3);
    // Three triangles remain, yet the capacity matches the six before removal: storage is not
    // trimmed to the survivors.
    EXPECT_EQ(a.GetCapacity(), 6);
    EXPECT_EQ(a[0].u[0], 0.0f);
    EXPECT_EQ(a[1].u[0], 3.0f);
    EXPECT_EQ(a[2].u[0], 5.0f);
}

TEST(MeshArrays, RecordsRoundTrip) {
    CMeshTriangleArray triangles;
    KTMeshTriangle t;
    t.Init();
    t.vertices[0] = 1, t.vertices[1] = 2, t.vertices[2] = 3;
    t.surface = 2;
    t.smoothingGroups = 0x5;
    t.smoothingWord = 77;
    t.u[1] = 0.5f;
    t.v[2] = 0.25f;
    triangles.Add(t);
    t.textureAngle = 0.5f;
    t.textureOffset.Set(0.1f, 0.2f);
    // Assigning the fields directly does not update the flag, so it is refreshed before the
    // triangle is added. The size check below relies on the transform being written.
    t.UpdateTransformFlag();
    triangles.Add(t);
    Bytes plain = Store([&](KTArchive& ar) { triangles.Serialize(ar); });
    // Version, count, then 46 bytes per plain triangle and 28 more with a transform.
    EXPECT_EQ(plain.size(), 8u + 46 + 74);
    CMeshTriangleArray back;
    ASSERT_EQ(Load(plain, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back[0].smoothingWord, 77u);
    EXPECT_EQ(back[1].textureOffset.y, 0.2f);
    EXPECT_EQ(back[1].vertices[2], 3);
    EXPECT_TRUE(back[1].shadingFlags & KTMeshTriangle::kTextureTransform);

    CMeshVertexArray vertices;
    vertices.SetAtGrow(1, CSVector(1, 2, 3));
    vertices[1].flags = CMeshVertexArray::kSelected;
    vertices[1].weight = 500;
    CMeshVertexArray plainBack, flagged;
    ASSERT_EQ(Load(Store([&](KTArchive& ar) { vertices.Serialize(ar); }),
                   [&](KTArchive& ar) { plainBack.Serialize(ar); }),
              0);
    EXPECT_EQ(plainBack.PositionAt(1), CSVector(1, 2, 3));
    // Serialize stores positions without flags, so the selection is lost here, whereas
    // SerializeWithFlags keeps both flags and weight.
    EXPECT_EQ(plainBack[1].flags, 0);
    ASSERT_EQ(Load(Store([&](KTArchive& ar) { vertices.SerializeWithFlags(ar); }),
                   [&](KTArchive& ar) { flagged.SerializeWithFlags(ar); }),
              0);
    EXPECT_EQ(flagged[1].weight, 500);
    EXPECT_EQ(flagged[1].flags, CMeshVertexArray::kSelected);
}

TEST(MeshArrays, OlderTriangleVersionsLoadFromTheirLayouts) {
    // Writes the array version, a count of one, and then the version that the triangle record
    // itself carries.
    auto header = [](ByteWriter& w, uint32_t version) { w.U32(1).U32(1).U32(version); };
    struct Case {
        uint32_t version;
        uint32_t storedGroups;
        uint32_t groupBits;
    } cases[] = {{1, 3, 3}, {2, 3, 3}, {3, 3, 0x4}, {3, 0, 0}, {4, 3, 0x4}, {4, 33, 0x1}};
    // Versions 1 and 2 store smoothing groups as a bit mask, taken over unchanged. Versions 3 and
    // 4 store a group number n that becomes bit (n - 1) mod 32: 3 gives 0x4, 33 wraps to 0x1, and
    // 0 means no group.
    for (const Case& c : cases) {
        ByteWriter w;
        header(w, c.version);
        if (c.version <= 3) {
            // The face normal index 9 takes 16 bits here and 32 bits in version 4. The upper half
            // of 0x10001 must not reach shadingFlags, which is expected to be 1.
            w.F32(0.5f).U16(1).U16(9).U32(0x10001);
            Vec(w, 0, 1, 0);
            w.U16(0).U16(2).U32(c.storedGroups).U16(4).U16(5).U16(6).U16(7);
            // Version 1 has three extra 16-bit words between the vertex and corner normal indices.
            // Failing to skip them would shift the normals read next.
            if (c.version == 1)
                w.U16(0).U16(0).U16(0);
            w.U16(10).U16(11).U16(12);
            // Versions 1 and 2 end before any texture coordinates, which is why u[2] is expected
            // to be 0 for them.
            if (c.version == 3) {
                Vec(w, 0, 0, 0);
                w.F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f).F32(0.5f).F32(0.6f);
            }
        } else {
            w.F32(0.5f).U16(1).U32(9).U16(0x1);
            Vec(w, 0, 1, 0);
            w.U16(2).U32(c.storedGroups).U16(4).U16(5).U16(6).U16(7);
            w.U32(10).U32(11).U32(12);
            w.F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f).F32(0.5f).F32(0.6f);
        }
        CMeshTriangleArray a;
        ASSERT_EQ(Load(w.bytes(), [&](KTArchive& ar) { a.Serialize(ar); }), 0) << c.version;
        ASSERT_EQ(a.GetSize(), 1);
        const KTMeshTriangle& t = a[0];
        EXPECT_EQ(t.smoothingGroups, c.groupBits) << c.version;
        EXPECT_EQ(t.surface, 4);
        EXPECT_EQ(t.vertices[2], 7);
        EXPECT_EQ(t.faceNormal, 9u);
        EXPECT_EQ(t.cornerNormals[2], 12u);
        EXPECT_EQ(t.shadingFlags, 1);
        // The three u values come before the three v values, so u[2] is the third float, 0.3.
        EXPECT_EQ(t.u[2], c.version >= 3 ? 0.3f : 0.0f);
        // These layouts hold no texture transform, so loading must supply a scale of 1 and not
        // leave it zero.
        EXPECT_EQ(t.textureScale.x, 1.0f);
    }
    // Version 5 with the transform flag carries no transform: it loads as the identity.
    ByteWriter v5;
    header(v5, 5);
    v5.U16(KTMeshTriangle::kTextureTransform).U32(1).U16(0).U16(0).U16(1).U16(2);
    for (int i = 0; i < 6; ++i)
        v5.F32(0);
    CMeshTriangleArray a5;
    ASSERT_EQ(Load(v5.bytes(), [&](KTArchive& ar) { a5.Serialize(ar); }), 0);
    EXPECT_EQ(a5[0].textureScale.y, 1.0f);
    EXPECT_EQ(a5[0].textureAngle, 0.0f);
}

TEST(MeshArrays, BadRecordsFailAndLeaveTheArrayAsItWas) {
    CMeshTriangleArray kept;
    KTMeshTriangle t;
    t.Init();
    kept.Add(t);
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    };
    ByteWriter badVersion, badElement, shortData, hugeCount, badArrayVersion;
    badArrayVersion.U32(2).U32(0);
    // Holds an accepted array version and a count of two with no triangle behind it, so reading
    // fails at the end of the data and not on a version.
    badVersion.U32(1).U32(2);
    badElement.U32(1).U32(2).U32(8);
    // Triangle version 7 is accepted, unlike 8 above, so this record fails later, when its fields
    // run out.
    shortData.U32(1).U32(3).U32(7).U16(0);
    // The count is the largest signed 32-bit value. The expected cause is the end of the data, so
    // a stored count must not be taken as proof that the elements exist.
    hugeCount.U32(1).U32(0x7FFFFFFF);
    Case cases[] = {
        {"array version", badArrayVersion.bytes(), KTArchiveException::badSchema},
        {"triangle version", badElement.bytes(), KTArchiveException::badSchema},
        {"cut short", shortData.bytes(), KTArchiveException::endOfFile},
        {"count larger than the data", hugeCount.bytes(), KTArchiveException::endOfFile},
        {"no elements", badVersion.bytes(), KTArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        // The same array goes through every case, so a failed load that changed its size would
        // show up at once.
        EXPECT_EQ(Load(c.bytes, [&](KTArchive& ar) { kept.Serialize(ar); }), c.cause) << c.what;
        EXPECT_EQ(kept.GetSize(), 1) << c.what;
    }
    ByteWriter vertexVersion3;
    // The count is zero, so the rejection can come from the array version alone.
    vertexVersion3.U32(3).U32(0);
    CMeshVertexArray v;
    EXPECT_EQ(Load(vertexVersion3.bytes(), [&](KTArchive& ar) { v.Serialize(ar); }),
              KTArchiveException::badSchema);
    ByteWriter vertexVersion2;
    // In version 2 an extra word precedes the position. Whatever it holds, the position after it
    // must still load correctly.
    vertexVersion2.U32(2).U32(1).U32(0xDEAD);
    Vec(vertexVersion2, 1, 2, 3);
    EXPECT_EQ(Load(vertexVersion2.bytes(), [&](KTArchive& ar) { v.Serialize(ar); }), 0);
    EXPECT_EQ(v.PositionAt(0), CSVector(1, 2, 3));
}
