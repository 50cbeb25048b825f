// Picks of meshes in a GL selection pass: each mesh is drawn once under its name, its triangle found by a
// segment through its triangle hierarchy. Checked against the per-triangle selection the meshes drew
// before (one name per triangle, a draw each) over a table of scenes, at every few pixels of a 5 x 5
// pick window, so that windows straddling edges and corners are among them.
#include "geometry/CMeshObject.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "MeshTestSupport.h"
#include "materials/CMaterial.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"
#include "tests/support/GLTestSupport.h"

using namespace gltest;

namespace {

// A mesh that picks as meshes did before: triangle t under the names 2, t, one draw each.
class PerTrianglePickMesh : public CMeshObject {
public:
    int DrawFilled(CDrawingParameters* parameters) override {
        if (!(parameters->drawFlags & kDrawPicking))
            return CMeshObject::DrawFilled(parameters);
        const int count = GetTriangleCount();
        if (GetSurfaceCount() == 0 || count == 0 || GetDrawList().GetSize() != 3 * count)
            return 1;
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(KTMeshDrawVertex), &GetDrawList().GetData()->position);
        glPushName(2);
        for (int t = 0; t < count; ++t) {
            glPushName(GLuint(t));
            glDrawArrays(GL_TRIANGLES, 3 * t, 3);
            glPopName();
        }
        glPopName();
        glDisableClientState(GL_VERTEX_ARRAY);
        return 1;
    }
};

struct Placed {
    std::function<void(CMeshObject&)> build;
    CVector position;
    double scale = 1.0;
    CQuaternion rotation;
};

struct Scene {
    const char* name;
    std::vector<Placed> meshes;
};

// The scene's meshes under one group, as plain meshes or as former-pick meshes.
struct Built {
    C3DObject* root = nullptr;
    CMaterial* material = nullptr;
    std::vector<CMeshObject*> meshes;

    Built(const Scene& scene, bool former) {
        root = new C3DObject;
        root->EnableUndo();
        root->AddRef();
        material = new CMaterial;
        material->EnableUndo();
        material->AddRef();
        for (const Placed& p : scene.meshes) {
            CMeshObject* mesh = former ? new PerTrianglePickMesh : new CMeshObject;
            mesh->EnableUndo();
            p.build(*mesh);
            EXPECT_EQ(mesh->SetSurfaceMaterial(0, material, false, false), 1);
            mesh->FinishGeometry();
            mesh->SetScale(CVector(p.scale, p.scale, p.scale));
            mesh->SetRotation(p.rotation);
            mesh->SetPathPosition(p.position);
            root->AddChild(mesh);
            meshes.push_back(mesh);
        }
    }
    ~Built() {
        root->Release();
        material->Release();
    }
};

// The chosen hit of a pick: the first record of least minimum depth, as the views choose.
struct Chosen {
    int mesh = -1;
    uint32_t depth = 0;
    uint32_t triangle = 0;
    // Every (mesh, triangle) the pass recorded.
    std::set<std::pair<int, uint32_t>> seen;
};

Chosen PickAt(OffscreenDrawing& drawing, const Built& built, int x, int y, int box) {
    CGLDrawingDIB& dib = drawing.Dib();
    CDrawingParameters parameters = drawing.Parameters();
    parameters.drawFlags = kDrawContent | kDrawChildren | kDrawFilled | kDrawPicking |
                           (box == 1 ? uint32_t(kDrawSinglePixelPick) : 0u);
    std::vector<uint32_t> buffer(1 << 16);
    dib.MakeCurrent();
    KTGLPickNames& names = dib.GetContext().GetPickNames();
    names.Clear();
    glSelectBuffer(GLsizei(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GLint viewport[4] = {0, 0, drawing.Width(), drawing.Height()};
    gluPickMatrix(x, drawing.Height() - y, box, box, viewport);
    dib.GetContext().ApplyDrawingParameters(&parameters);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    EXPECT_TRUE(built.root->Draw(&parameters));
    const int count = glRenderMode(GL_RENDER);
    dib.Release();
    EXPECT_GE(count, 0) << "the select buffer overflowed";
    Chosen chosen;
    uint32_t best = UINT32_MAX;
    for (const KTGLHitRecord& r : KTGLPickNames::ReadHits(buffer.data(), buffer.size(), count)) {
        if (r.names.size() != 4)
            continue;
        int mesh = -1;
        for (size_t i = 0; i < built.meshes.size(); ++i)
            if (names.ObjectOf(r.names[0]) == built.meshes[i])
                mesh = int(i);
        EXPECT_GE(mesh, 0);
        EXPECT_EQ(r.names[1], 0u);
        EXPECT_EQ(r.names[2], 2u);
        chosen.seen.insert({mesh, r.names[3]});
        if (r.minDepth < best) {
            best = r.minDepth;
            chosen.mesh = mesh;
            chosen.depth = r.minDepth;
            chosen.triangle = r.names[3];
        }
    }
    return chosen;
}

CQuaternion Turn(double degrees, const CVector& axis) {
    return CQuaternion(degrees * M_PI / 180.0, axis);
}

} // namespace

TEST(MeshPickTest, OneDrawPerMeshPicksTheObjectDepthAndTriangleOfThePerTrianglePick) {
    OffscreenDrawing drawing(160, 120, 40.0);
    ASSERT_TRUE(drawing.IsReady());
    auto sphere = [](int segments, int rings) {
        return [=](CMeshObject& m) { meshtest::MakeSphere(m, segments, rings); };
    };
    const Scene scenes[] = {
        {"cube behind a sphere", {{meshtest::MakeCube, {-2, -0.5, -7}}, {sphere(64, 32), {-0.5, 0, -5}, 0.8}}},
        {"a cube turned to show a corner",
         {{meshtest::MakeCube, {-0.5, -0.5, -5}, 1.5, CQuaternion::Multiply(Turn(35, {1, 0, 0}), Turn(45, {0, 1, 0}))}}},
        {"a coarse sphere seen from its pole", {{sphere(8, 5), {0, 0, -4}, 1.2, Turn(90, {1, 0, 0})}}},
        {"a cylinder and a cube side by side at one depth",
         {{[](CMeshObject& m) { meshtest::MakeCylinder(m, 12); }, {-1.2, -0.5, -5}},
          {meshtest::MakeCube, {0.2, -0.5, -6}}}},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const Built now(scene, false), before(scene, true);
        int picked = 0, sameTriangle = 0, straddled = 0;
        for (int box : {5, 1})
            for (int y = 2; y < drawing.Height(); y += 3)
                for (int x = 2; x < drawing.Width(); x += 3) {
                    SCOPED_TRACE(testing::Message() << "box " << box << " at " << x << ", " << y);
                    const Chosen a = PickAt(drawing, now, x, y, box);
                    const Chosen b = PickAt(drawing, before, x, y, box);
                    ASSERT_EQ(a.mesh, b.mesh);
                    if (a.mesh < 0)
                        continue;
                    ++picked;
                    // The record's depth is the least over the mesh: the nearest triangle's.
                    EXPECT_EQ(a.depth, b.depth);
                    // The triangle is one the pick window holds, the former answer unless the window
                    // straddles triangles of the nearest depth's mesh.
                    EXPECT_TRUE(b.seen.count({a.mesh, a.triangle})) << a.triangle;
                    std::set<uint32_t> under;
                    for (const auto& [mesh, triangle] : b.seen)
                        if (mesh == b.mesh)
                            under.insert(triangle);
                    if (under.size() == 1)
                        EXPECT_EQ(a.triangle, b.triangle);
                    else
                        ++straddled;
                    sameTriangle += a.triangle == b.triangle;
                }
        EXPECT_GT(picked, 50);
        EXPECT_GT(straddled, 5);
        RecordProperty(scene.name, testing::PrintToString(std::make_pair(sameTriangle, picked)));
        std::printf("%s: %d of %d picks name the former triangle, %d windows straddle triangles\n", scene.name,
                    sameTriangle, picked, straddled);
    }
}

