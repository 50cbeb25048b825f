// Off-screen GL drawing: several meshes of a scene drawn with vertex, normal and index arrays into a
// drawing bitmap under one light, read back into the bitmap's pixels; frames per second at three
// triangle counts, once with raw GL arrays and once through the meshes' own drawing (the object tree's
// Draw: draw lists, surface materials, index lists per surface).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/CSphereObject.h"
#include "materials/CMaterial.h"
#include "render/CDrawingParameters.h"
#include "render/CGLDrawingDIB.h"
#include "scene/C3DObject.h"

namespace {

// A sphere of about `triangles` triangles as a latitude-longitude grid.
struct GridSphere {
    // Three floats per grid point without gaps, as the zero strides in the drawing calls require.
    // The sphere has radius 1 and its centre at the origin, so each normal equals its vertex.
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<uint32_t> indices;

    explicit GridSphere(int triangles) {
        // A grid of side by side cells has 2 * side * side triangles, hence the root of half the
        // count: 1250 gives side 25 and exactly 1250 triangles. The minimum of 2 keeps a very
        // small count from giving a flat or empty grid.
        const int side = std::max(2, int(std::sqrt(triangles / 2.0)));
        // Both loops include side, which makes (side + 1) squared points. The last column repeats
        // the positions of the first, at phi = 2 pi and 0, so the cells close around the sphere
        // without wrapping an index.
        for (int i = 0; i <= side; ++i)
            for (int j = 0; j <= side; ++j) {
                const double theta = M_PI * i / side, phi = 2 * M_PI * j / side;
                const float n[3] = {float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                                    float(std::cos(theta))};
                normals.insert(normals.end(), n, n + 3);
                vertices.insert(vertices.end(), n, n + 3);
            }
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                // A row holds side + 1 points, so that is the step from a to c. With side 25, i =
                // 1 and j = 2 the corners are 28, 29, 54 and 55. The order a, c, b runs
                // counterclockwise seen from outside. At the poles one triangle of each cell
                // shrinks to a line but is still counted.
                const uint32_t a = uint32_t(i * (side + 1) + j), b = a + 1, c = a + uint32_t(side + 1), d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
    }
};

void BM_GLDrawMeshesOffscreen(benchmark::State& state) {
    const int totalTriangles = int(state.range(0));
    constexpr int kMeshes = 8;
    std::vector<GridSphere> meshes;
    for (int m = 0; m < kMeshes; ++m)
        meshes.emplace_back(totalTriangles / kMeshes);
    CGLDrawingDIB dib;
    // The drawing bitmap brings the GL context, so it has to be created before the first GL call
    // below.
    if (!dib.Create(256, 256, 24, 1)) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    CDrawingParameters parameters;
    KTProjection& p = parameters.projection;
    p.nearPlane = 1;
    p.farPlane = 100;
    // The width is 2 tan 30 degrees, about 1.155, with the near plane at distance 1: a view of 60
    // degrees, centred by the left and top values. At distance 8 it reaches about 4.6 to each
    // side, while the outer spheres end at 4.
    p.frustumWidth = p.frustumHeight = 2 * std::tan(M_PI / 6);
    p.frustumLeft = -p.frustumWidth / 2;
    p.frustumTop = p.frustumHeight / 2;
    size_t drawn = 0;
    for (auto _ : state) {
        dib.SetupProjection(&parameters);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        // Reset in each frame, so the counter reports the triangles of one frame and not of the
        // whole run.
        drawn = 0;
        for (int m = 0; m < kMeshes; ++m) {
            // Each mesh is placed inside its own push and pop; without them the translations would
            // add up from mesh to mesh.
            glPushMatrix();
            // Two rows of four: m = 5 gives x = -1 and y = -1.2.
            glTranslated(-3.0 + 2.0 * (m % 4), m < 4 ? 1.2 : -1.2, -8);
            // GL keeps only the pointer to these arrays and reads them when drawing, so the
            // vectors must stay alive and unchanged until glDrawElements returns.
            glVertexPointer(3, GL_FLOAT, 0, meshes[size_t(m)].vertices.data());
            glNormalPointer(GL_FLOAT, 0, meshes[size_t(m)].normals.data());
            glDrawElements(GL_TRIANGLES, GLsizei(meshes[size_t(m)].indices.size()), GL_UNSIGNED_INT,
                           meshes[size_t(m)].indices.data());
            drawn += meshes[size_t(m)].indices.size() / 3;
            glPopMatrix();
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        // Release ends the frame that SetupProjection began, and the pixels are read only after
        // it.
        dib.Release();
        benchmark::DoNotOptimize(dib.GetBits()[0]);
    }
    state.counters["triangles"] = double(drawn);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time is measured because GL may do its work outside the calling thread, which CPU time
// would miss; the frame rate is then per second of wall clock.
BENCHMARK(BM_GLDrawMeshesOffscreen)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();


// Eight spheres of a scene, each with its own material, drawn through the object tree's Draw as the
// views draw them (content and children, filled, lit by one light).
void BM_GLDrawMeshObjectsOffscreen(benchmark::State& state) {
    const int totalTriangles = int(state.range(0));
    constexpr int kMeshes = 8;
    auto* root = new C3DObject;
    root->EnableUndo();
    root->AddRef();
    std::vector<CMaterial*> materials;
    // A sphere of s segments and r rings has about 2 s (r - 1) triangles: r = s / 2.
    const int segments = std::max(8, int(std::sqrt(double(totalTriangles) / kMeshes)));
    int64_t drawnTriangles = 0;
    for (int m = 0; m < kMeshes; ++m) {
        auto* sphere = new CSphereObject;
        sphere->EnableUndo();
        sphere->SetSegments(segments);
        // With r - 1 = s / 2 the formula above comes to about s squared, the share of one mesh.
        // For 10000 triangles the share is 1250, so s = 35, r = 18 and the sphere has about 2 * 35
        // * 17 = 1190 triangles.
        sphere->SetRings(segments / 2 + 1);
        // The segment and ring counts are set before the geometry is regenerated, and the triangle
        // count is read after it.
        sphere->Regenerate();
        auto* material = new CMaterial;
        material->EnableUndo();
        material->AddRef();
        // The finish is changed in a copy and handed back through SetFinish, so the material takes
        // the change through its own method.
        CFinish finish = material->finish;
        finish.colorMap.baseColor = CColor(0.2f + 0.1f * float(m), 0.5f, 0.8f - 0.1f * float(m));
        material->SetFinish(finish, nullptr);
        material->SetTime(0.0);
        sphere->SetSurfaceMaterial(0, material, false, false);
        // The list remembers the reference taken with AddRef above, which is given back at the
        // end.
        materials.push_back(material);
        sphere->SetPathPosition(CVector(-3.0 + 2.0 * (m % 4), m < 4 ? 1.2 : -1.2, -8));
        root->AddChild(sphere);
        drawnTriangles += sphere->GetTriangleCount();
    }
    CGLDrawingDIB dib;
    if (!dib.Create(256, 256, 24, 1)) {
        state.SkipWithError("no off-screen GL context");
        return;
    }
    CDrawingParameters parameters;
    KTProjection& p = parameters.projection;
    p.nearPlane = 1;
    p.farPlane = 100;
    p.frustumWidth = p.frustumHeight = 2 * std::tan(M_PI / 6);
    p.frustumLeft = -p.frustumWidth / 2;
    p.frustumTop = p.frustumHeight / 2;
    parameters.drawFlags = kDrawContent | kDrawChildren | kDrawFilled;
    for (auto _ : state) {
        dib.SetupProjection(&parameters);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        // SkipWithError does not leave the loop by itself, so the break is needed; it also lets
        // the releases after the loop run.
        if (!root->Draw(&parameters)) {
            state.SkipWithError("drawing failed");
            break;
        }
        dib.Release();
        benchmark::DoNotOptimize(dib.GetBits()[0]);
    }
    state.counters["triangles"] = double(drawnTriangles);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The root goes first, then the benchmark's own references to the materials, so the materials
    // outlast the drawing tree's use of them.
    root->Release();
    for (CMaterial* material : materials)
        material->Release();
}
BENCHMARK(BM_GLDrawMeshObjectsOffscreen)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
