/*
 * Checks how a mesh gets its texture coordinates: by projecting a selection, by projecting with
 * given size, offset and centre, and from its surface once the textured switch is off. The tests
 * write vertex and triangle fields directly, call the mesh, then read the triangles or the draw
 * list, where corner c of triangle t is entry 3t + c. The undo test lends its own record lists to
 * UndoManager, so it must reset the manager before those lists go out of scope.
 */
#include <gtest/gtest.h>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "tests/geometry/MeshTestSupport.h"

using namespace meshtest;

namespace {

struct UV {
    float u, v;
};

void ExpectUVs(const CMeshObject& mesh, int triangle, const UV (&uv)[3], const char* what) {
    const KTMeshTriangle& t = mesh.GetTriangle(triangle);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(t.u[c], uv[c].u, 1e-6f) << what << " corner " << c;
        EXPECT_NEAR(t.v[c], uv[c].v, 1e-6f) << what << " corner " << c;
    }
}

} // namespace

TEST(MeshTexture, PlanarOfASelectedSquare) {
    CMeshObject mesh;
    Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 3, 0}});
    for (int i = 0; i < 4; ++i)
        mesh.GetVertices()[i].flags |= CMeshVertexArray::kSelected;
    // The flags alone do not make a selection: the counts stay at zero until SetSelectionCounts,
    // which the first projection below relies on.
    for (int t = 0; t < 2; ++t) {
        mesh.GetTriangle(t).modelerFlags |= KTMeshTriangle::kSelected;
        // A transform the projection must drop.
        mesh.GetTriangle(t).textureAngle = 0.5f;
        mesh.GetTriangle(t).textureScale.Set(2, 3);
        mesh.GetTriangle(t).textureOffset.Set(0.25f, 0);
        // The fields were written directly, so the flag derived from them must be brought up to
        // date before the projection can be seen to clear it.
        mesh.GetTriangle(t).UpdateTransformFlag();
    }
    {
        KTUndoSuppressor quiet;
        // Starting untextured shows later that the projection itself turns texturing on.
        mesh.SetTextured(false);
    }
    CSVector size(7, 7, 7), offset(3, 3, 3), centre(1, 1, 1);
    // No selected face yet: nothing changes.
    mesh.ProjectPlanar(true, size, offset, centre);
    EXPECT_FALSE(mesh.IsTextured());
    EXPECT_EQ(size.x, 7.0f);
    mesh.SetSelectionCounts(4, 2, 0);
    {
        KTUndoSuppressor quiet;
        mesh.ProjectPlanar(true, size, offset, centre);
    }
    // The selected square spans 0 to 1 in x and y, so the fit gives size 1, offset 0.5 and centre
    // -0.5: the middle negated, since the centre is added to a point. Corner (1, 1) then maps to
    // (1 - 0.5) / 1 + 0.5 = 1 in u and v, and (0, 0) maps to 0.
    EXPECT_FLOAT_EQ(size.x, 1.0f);
    EXPECT_FLOAT_EQ(offset.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.y, -0.5f);
    ExpectUVs(mesh, 0, {{0, 0}, {1, 0}, {1, 1}}, "first half");
    ExpectUVs(mesh, 1, {{1, 1}, {0, 1}, {0, 0}}, "second half");
    EXPECT_TRUE(mesh.IsTextured());
    for (int t = 0; t < 2; ++t) {
        const KTMeshTriangle& tri = mesh.GetTriangle(t);
        EXPECT_FALSE(tri.shadingFlags & KTMeshTriangle::kTextureTransform);
        EXPECT_TRUE(tri.shadingFlags & KTMeshTriangle::kOwnTextureCoordinates);
        EXPECT_EQ(tri.textureAngle, 0.0f);
        EXPECT_EQ(tri.textureScale.x, 1.0f);
        EXPECT_EQ(tri.textureOffset.x, 0.0f);
    }
    // The draw list carries the coordinates.
    EXPECT_FLOAT_EQ(mesh.GetDrawList()[2].u, 1.0f);
    EXPECT_FLOAT_EQ(mesh.GetDrawList()[2].v, 1.0f);
}

TEST(MeshTexture, EveryProjectionAgainstHandValues) {
    struct Case {
        const char* name;
        std::vector<CSVector> points;
        CSVector size, offset, centre;
        void (CMeshObject::*project)(bool, CSVector&, CSVector&, CSVector&);
        // In the round projections u is one minus the angle as a fraction of a turn: on the
        // cylinder (0, 0, 1) is a quarter turn from +x and gets 0.75, (0, 0, -1) three quarters
        // and gets 0.25. On the sphere v is 0 at the south pole, 0.5 at the equator and 1 at the
        // north pole.
        UV expected[3];
    } cases[] = {
        // u = (x + 1) / 2 + 0.1, v = (y + 1) / 4 + 0.2.
        {"planar",
         {{1, 0, 5}, {3, 0, 5}, {1, 2, 5}},
         {2, 4, 1},
         {0.1f, 0.2f, 0},
         {1, 1, 0},
         &CMeshObject::ProjectPlanar,
         {{1.1f, 0.45f}, {2.1f, 0.45f}, {1.1f, 0.95f}}},
        // A zero extent gives the offset alone.
        {"planar flat",
         {{1, 0, 5}, {3, 0, 5}, {1, 2, 5}},
         {0, 4, 1},
         {0.1f, 0.2f, 0},
         {0, 0, 0},
         &CMeshObject::ProjectPlanar,
         {{0.1f, 0.2f}, {0.1f, 0.2f}, {0.1f, 0.7f}}},
        // Facing +x: u from y over size.y, v from z over size.z.
        {"box x",
         {{1, 0, 0}, {1, 1, 0}, {1, 0, 2}},
         {9, 2, 4},
         {0.1f, 0.2f, 0},
         {0, 0, 0},
         &CMeshObject::ProjectBox,
         {{0.1f, 0.2f}, {0.6f, 0.2f}, {0.1f, 0.7f}}},
        // Facing +y: u from z, v from x.
        {"box y",
         {{0, 3, 0}, {0, 3, 1}, {1, 3, 0}},
         {2, 9, 4},
         {0, 0, 0},
         {0, 0, 0},
         &CMeshObject::ProjectBox,
         {{0, 0}, {0.25f, 0}, {0, 0.5f}}},
        // Average at an angle below pi: the corner on the seam takes u = 1.
        {"cylinder",
         {{1, 0, 0}, {0, 0, 1}, {0, 1, 1}},
         {1, 2, 1},
         {0, 0.5f, 0},
         {0, 0, 0},
         &CMeshObject::ProjectCylindrical,
         {{1.0f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}}},
        // Average beyond pi: the seam corner takes u = 0.
        {"cylinder back",
         {{1, 0, 0}, {0, 0, -1}, {0, 1, -1}},
         {1, 2, 1},
         {0, 0.5f, 0},
         {0, 0, 0},
         &CMeshObject::ProjectCylindrical,
         {{0.0f, 0.5f}, {0.25f, 0.5f}, {0.25f, 1.0f}}},
        {"sphere",
         {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
         {1, 1, 1},
         {0, 0, 0},
         {0, 0, 0},
         &CMeshObject::ProjectSpherical,
         {{1.0f, 1.0f}, {1.0f, 0.5f}, {0.75f, 0.5f}}},
        // The centre moves the points before they are projected.
        {"sphere moved",
         {{2, 2, 0}, {3, 1, 0}, {2, 0, 0}},
         {1, 1, 1},
         {0, 0, 0},
         {-2, -1, 0},
         &CMeshObject::ProjectSpherical,
         {{1.0f, 1.0f}, {1.0f, 0.5f}, {1.0f, 0.0f}}},
    };
    // Not const, as the projections take size, offset and centre by reference and can write to
    // them.
    for (Case& k : cases) {
        CMeshObject mesh;
        Fill(mesh, k.points, {{0, 1, 2}});
        mesh.FinishGeometry();
        KTUndoSuppressor quiet;
        (mesh.*k.project)(false, k.size, k.offset, k.centre);
        ExpectUVs(mesh, 0, k.expected, k.name);
    }
}

TEST(MeshTexture, TexturedSwitchAndSurfaceProjection) {
    KTUndoRecordList undo(64), redo(64);
    int32_t step = 0;
    UndoManager::Install(&undo, &redo, &step);
    {
        auto* mesh = new CMeshObject;
        mesh->EnableUndo();
        mesh->AddRef();
        Fill(*mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        // This value tells the mesh's own coordinates from the surface's: draw list entry 1 shows
        // 0.5 while textured and 0 after the switch.
        mesh->GetTriangle(0).u[1] = 0.5f;
        UndoManager::BeginStep("texture");
        mesh->SetTextured(true);
        // A new mesh is already textured, so switching it on changes nothing and adds no record of
        // its own.
        EXPECT_EQ(undo.GetRecordCount(), 1); // the unfilled step marker only
        mesh->SetTextured(false);
        UndoManager::EndStep();
        // Without a material on the surface every corner gets (0, 0).
        EXPECT_EQ(mesh->GetDrawList()[1].u, 0.0f);
        UndoManager::Undo();
        EXPECT_TRUE(mesh->IsTextured());
        EXPECT_EQ(mesh->GetDrawList()[1].u, 0.5f);
        UndoManager::Redo();
        EXPECT_FALSE(mesh->IsTextured());
        undo.RemoveAll();
        redo.RemoveAll();
        mesh->Release();
    }
    UndoManager::Reset();
}
