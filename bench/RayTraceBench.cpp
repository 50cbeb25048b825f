// The scene ray tracer: nearest-hit rays per second through the polygon hierarchy against Embree on the
// same mesh and rays (600, 6,000 and 60,000 triangles), and a shaded 640×480 frame of a small scene
// against POV-Ray 3.7 rendering the same scene with the same thread count (anti-aliasing off in both).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/KTMeshTriangle.h"
#include "materials/CMaterial.h"
#include "materials/patterns/Noise.h"
#include "movie/KTMemoryDIB.h"
#include "platform/Event.h"
#include "render/CDrawingParameters.h"
#include "render/KTRayTraceScene.h"
#include "render/CTraceState.h"
#include "render/KTTraceRay.h"
#include "scene/CRay.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "tests/render/RayTraceTestSupport.h"

#ifdef KALVO_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

// A bumpy sphere of rings × segments × 2 triangles (a surface with depth complexity, not a flat sheet).
void BuildBlob(CMeshObject& mesh, int rings, int segments) {
    // Rows run from pole to pole inclusive, giving (rings + 1) × segments vertices. At each pole
    // the sine of th is zero or next to it, so a whole row lies on one point and one triangle of
    // each quad there has practically no area.
    for (int i = 0; i <= rings; ++i) {
        const double th = M_PI * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double ph = 2 * M_PI * j / segments;
            // The radius stays between 1.7 and 2.3, well inside the sphere of radius 6 on which
            // MakeRays puts its origins.
            const double r = 2.0 + 0.3 * std::sin(5 * th) * std::cos(7 * ph);
            mesh.AddVertex(CSVector(float(r * std::sin(th) * std::cos(ph)), float(r * std::cos(th)),
                                    float(r * std::sin(th) * std::sin(ph))));
        }
    }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // The modulo closes the seam: with 21 segments, the quad at j = 20 takes its b and c
            // from column 0, so no column of vertices is doubled.
            const int a = i * segments + j, b = i * segments + (j + 1) % segments;
            const int c = b + segments, d = a + segments;
            const int tris[2][3] = {{a, b, c}, {c, d, a}};
            for (const auto& t : tris) {
                KTMeshTriangle& tri = mesh.GetTriangle(mesh.AddTriangle());
                // Indices are 16-bit, so a blob may have at most 65,536 vertices. The largest one
                // here, asked for 60,000 triangles, has 142 × 212 = 30,104.
                tri.vertices[0] = uint16_t(t[0]), tri.vertices[1] = uint16_t(t[1]),
                tri.vertices[2] = uint16_t(t[2]);
            }
        }
}

// Two parallel arrays: entry i of both makes one ray, with its direction at unit length.
struct RaySet {
    std::vector<CSVector> origins, directions;
};

RaySet MakeRays(int n) {
    RaySet set;
    // The fixed seed gives each benchmark the same rays for the same n, so their times and hit
    // shares can be compared.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < n; ++i) {
        CSVector o(u(random), u(random), u(random));
        // The small addend keeps the division below finite when the three draws fall at or near
        // zero.
        const float l = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z) + 1e-6f;
        o = CSVector(o.x / l * 6, o.y / l * 6, o.z / l * 6);
        // The ray aims at a random point of the cube from -2 to 2 on each axis. That point is at
        // most 3.47 from the centre and the origin about 6, so d can't have zero length. Points
        // near the cube's corners lie outside the blob, so some rays miss.
        CSVector d(u(random) * 2 - o.x, u(random) * 2 - o.y, u(random) * 2 - o.z);
        const float m = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        set.origins.push_back(o);
        set.directions.push_back(CSVector(d.x / m, d.y / m, d.z / m));
    }
    return set;
}

// Holds one reference to a scene with a single blob mesh in it. The mesh pointer is for access
// only; the destructor releases just the scene.
struct BlobScene {
    explicit BlobScene(int triangles) {
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        scene->RemoveAllSystemLights();
        mesh = new CMeshObject;
        mesh->EnableUndo();
        mesh->SetObjectFlagBits(C3DObject::kUserObject);
        // With about 1.5 segments to a ring, the count is 2 × rings × 1.5 rings, which is solved
        // for rings here. The result is rounded down: 600 gives 14 rings and 600 / 28 = 21
        // segments, so 588 triangles. The lower limits of 2 and 3 keep the body closed for tiny
        // counts and the divisor above zero.
        const int rings = std::max(2, int(std::sqrt(triangles / 2.0 / 1.5)));
        BuildBlob(*mesh, rings, std::max(3, triangles / (2 * rings)));
        scene->AddChild(mesh);
    }
    ~BlobScene() { scene->Release(); }
    CSceneObject* scene;
    CMeshObject* mesh;
};

const int kRayCount = 100000;

void BM_TraceNearest(benchmark::State& state) {
    BlobScene blob(int(state.range(0)));
    // Flattening the scene and building its hierarchy happen once, ahead of the timed loop, so the
    // result is tracing alone. No camera is needed, as the rays come ready made.
    KTRayTraceScene trace(blob.scene, nullptr);
    const RaySet rays = MakeRays(kRayCount);
    int64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRayCount; ++i) {
            // A new ray object each time keeps the result of one query out of the next. Prepare
            // follows once origin and direction are set, and its cost is part of the measured
            // time.
            KTTraceRay ray;
            ray.origin = rays.origins[size_t(i)];
            ray.direction = rays.directions[size_t(i)];
            ray.Prepare();
            hits += trace.IntersectNearest(ray);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRayCount);
    state.counters["triangles"] = double(blob.mesh->GetTriangleCount());
    // Mesh and rays are the same in the three nearest-hit benchmarks, so this share should come
    // out nearly equal in them; a clear difference means that the tracers disagree about the
    // geometry.
    state.counters["hit_share"] = double(hits) / double(state.iterations() * kRayCount);
    state.counters["wide_leaves"] = double(trace.GetWideHierarchy().GetLeafCount());
    state.counters["wide_nodes"] = double(trace.GetWideHierarchy().GetNodeCount());
}
BENCHMARK(BM_TraceNearest)->Arg(600)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

// The scene model's double-precision ray test of the same mesh through its own hierarchy.
void BM_DoubleTraceNearest(benchmark::State& state) {
    BlobScene blob(int(state.range(0)));
    // The mesh is traced directly, without a KTRayTraceScene to prepare it, so its planes, bounds
    // tree and render transform are set up by hand before timing. With the identity transform,
    // render space is the mesh's own space and the shared rays fit as they are.
    blob.mesh->UpdateTrianglePlanes();
    blob.mesh->BuildBoundsTree();
    blob.mesh->renderTransform.SetMatricesIdentity();
    const RaySet rays = MakeRays(kRayCount);
    CTraceState trace(4, 4, nullptr);
    int64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRayCount; ++i) {
            // The intersection call receives only the trace state, so the ray reaches it by being
            // pushed there. Each push needs its PopRay, or the state would gain 100,000 rays per
            // iteration.
            CRay* ray = trace.PushRay();
            const CSVector& o = rays.origins[size_t(i)];
            const CSVector& d = rays.directions[size_t(i)];
            // Widening float to double is exact, so these are the very rays that the float tracers
            // get.
            ray->origin = CVector(o.x, o.y, o.z);
            ray->direction = CVector(d.x, d.y, d.z);
            hits += blob.mesh->IntersectRayChildrenInRenderSpace(&trace);
            trace.PopRay();
        }
    }
    state.SetItemsProcessed(state.iterations() * kRayCount);
    state.counters["triangles"] = double(blob.mesh->GetTriangleCount());
    state.counters["hit_share"] = double(hits) / double(state.iterations() * kRayCount);
}
BENCHMARK(BM_DoubleTraceNearest)->Arg(600)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

#ifdef KALVO_HAVE_EMBREE
void BM_EmbreeNearest(benchmark::State& state) {
    BlobScene blob(int(state.range(0)));
    // One thread for the device, to match the single-threaded loops of the other tracers.
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    const int nv = blob.mesh->GetVertexCount(), nt = blob.mesh->GetTriangleCount();
    // Embree allocates both buffers and the geometry owns them, so they are filled in place and
    // never freed here.
    auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                           RTC_FORMAT_FLOAT3, 3 * sizeof(float), size_t(nv)));
    auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), size_t(nt)));
    for (int i = 0; i < nv; ++i) {
        const CSVector& p = blob.mesh->GetVertices().PositionAt(i);
        vb[3 * i] = p.x, vb[3 * i + 1] = p.y, vb[3 * i + 2] = p.z;
    }
    // Three indices per triangle in a row, widened from the mesh's 16 bits to the 32 bits of the
    // buffer format.
    for (int i = 0; i < nt; ++i)
        for (int k = 0; k < 3; ++k)
            ib[3 * i + k] = blob.mesh->GetTriangle(i).vertices[k];
    // The order matters: buffers are filled before the geometry is committed, and the scene is
    // committed after attaching, which builds its hierarchy outside the timed loop. The scene
    // keeps its own reference to the geometry, so ours can go at once.
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    const RaySet rays = MakeRays(kRayCount);
    int64_t hits = 0;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (auto _ : state) {
        for (int i = 0; i < kRayCount; ++i) {
            // The struct starts uninitialised and a hit overwrites it (tfar shrinks to the hit
            // distance), so it is filled anew for each ray.
            RTCRayHit rh;
            const CSVector& o = rays.origins[size_t(i)];
            const CSVector& d = rays.directions[size_t(i)];
            rh.ray.org_x = o.x, rh.ray.org_y = o.y, rh.ray.org_z = o.z;
            rh.ray.dir_x = d.x, rh.ray.dir_y = d.y, rh.ray.dir_z = d.z;
            rh.ray.tnear = 0.00001f;
            rh.ray.tfar = 1e17f;
            rh.ray.mask = ~0u;
            rh.ray.flags = 0;
            rh.ray.time = 0;
            // Embree leaves this field alone on a miss, so it must start as invalid for the test
            // after the query to tell a hit from a miss.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &context, &rh);
            hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRayCount);
    state.counters["hit_share"] = double(hits) / double(state.iterations() * kRayCount);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_EmbreeNearest)->Arg(600)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);
#endif

// --- The shaded frame: a floor, a mirror sphere, a matte sphere, a box and a cone; two shadowing lights.

CMaterial* Material(float r, float g, float b, float reflection) {
    // The material is returned with one reference, which the caller must release; ~ShadedScene
    // does so for the five it makes.
    auto* m = new CMaterial;
    m->EnableUndo();
    m->AddRef();
    // The finish is edited as a copy and handed back through SetFinish. Its values repeat finish F
    // of the POV-Ray scene, with reflection 0 for all but the mirror sphere.
    CFinish f = m->finish;
    f.colorMap.baseColor = CColor(r, g, b);
    f.ambient = CRGBColor(0.1f, 0.1f, 0.1f);
    f.diffuse = 0.6f;
    f.phong = 0.5f;
    f.phongSize = 40.0f;
    f.reflection = CRGBColor(reflection, reflection, reflection);
    m->SetFinish(f, nullptr);
    m->SetTime(0.0);
    return m;
}

using raytest::PutPrimitive;

// The scene above in POV-Ray's left-handed frame: every z negated, so that the camera looking along -z
// from (0, 0, 5 / tan(angle / 2)) (the camera's default view, focal length 50 mm on the 36 mm film
// width: a horizontal angle of 2 atan(18 / 50)) becomes one looking along +z with x still to the right.
const char* kPovScene = R"(#version 3.7;
global_settings { assumed_gamma 1.0 max_trace_level 10 ambient_light rgb <1,1,1> }
camera { perspective location <0, 0, -13.8889> look_at <0, 0, 0> right x*640/480 angle 39.5978 }
background { rgb <0.1, 0.1, 0.2> }
light_source { <4, 6, -4> rgb 1 }
light_source { <-5, 4, -2> rgb 0.6 }
#declare F = finish { ambient 0.1 diffuse 0.6 phong 0.5 phong_size 40 }
plane { y, -1 pigment { rgb <0.6, 0.6, 0.5> } finish { F } }
sphere { <-1, 0, 0>, 1 pigment { rgb <0.1, 0.1, 0.1> } finish { F reflection 0.8 } }
sphere { <1.4, -0.4, -0.8>, 0.6 pigment { rgb <0.8, 0.3, 0.2> } finish { F } }
box { <1.2, -1, 0.8>, <2.2, 0, 1.8> pigment { rgb <0.2, 0.6, 0.3> } finish { F } }
cone { <-2.6, -1, -1>, 0.6, <-2.6, 0.4, -1>, 0 pigment { rgb <0.3, 0.3, 0.8> } finish { F } }
)";

// The scene of the shaded frame, with its camera at the default view; the mirror sphere has segments ×
// segments / 2 quads.
struct ShadedScene {
    explicit ShadedScene(int segments = 64) {
        // The noise tables are set up before any material exists and freed in the destructor after
        // the last one is released.
        InitNoiseTables();
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        scene->RemoveAllSystemLights();
        scene->SetBackgroundColor(CColor(0.1f, 0.1f, 0.2f));
        scene->SetAmbientColor(CColor(1, 1, 1));
        // The order counts, as the objects below pick by index: 0 floor, 1 mirror sphere, 2 matte
        // sphere, 3 box, 4 cone.
        materials = {Material(0.6f, 0.6f, 0.5f, 0), Material(0.1f, 0.1f, 0.1f, 0.8f),
                     Material(0.8f, 0.3f, 0.2f, 0), Material(0.2f, 0.6f, 0.3f, 0),
                     Material(0.3f, 0.3f, 0.8f, 0)};
        auto* floor = new CMeshObject;
        floor->EnableUndo();
        floor->SetObjectFlagBits(C3DObject::kUserObject);
        // A square of 100 × 100 at y = -1 takes the place of the endless plane in the POV-Ray
        // scene.
        const int v0 = floor->AddVertex(CSVector(-50, -1, -50)), v1 = floor->AddVertex(CSVector(-50, -1, 50));
        const int v2 = floor->AddVertex(CSVector(50, -1, 50)), v3 = floor->AddVertex(CSVector(50, -1, -50));
        // Both triangles wind so that their normals point up: (v1 - v0) × (v2 - v0) = (0, 0, 100)
        // × (100, 0, 100) = (0, 10000, 0).
        const int quad[2][3] = {{v0, v1, v2}, {v2, v3, v0}};
        for (const auto& t : quad) {
            KTMeshTriangle& tri = floor->GetTriangle(floor->AddTriangle());
            tri.vertices[0] = uint16_t(t[0]), tri.vertices[1] = uint16_t(t[1]),
            tri.vertices[2] = uint16_t(t[2]);
        }
        scene->AddChild(floor);
        floor->AddSurface("floor", materials[0]);
        floor->UpdateTrianglePlanes();
        // Sizes are set first and Regenerate comes last, so that the mesh is made from them. The
        // default of 64 segments and 32 rings gives 2,048 quads.
        auto* mirror = PutPrimitive(scene, new CSphereObject, materials[1], CVector(-1, 0, 0));
        mirror->SetRadius(1.0);
        mirror->SetSegments(segments);
        mirror->SetRings(segments / 2);
        mirror->Regenerate();
        auto* ball = PutPrimitive(scene, new CSphereObject, materials[2], CVector(1.4, -0.4, 0.8));
        ball->SetRadius(0.6);
        ball->Regenerate();
        // Only centres are given here. The POV-Ray box from (1.2, -1, 0.8) to (2.2, 0, 1.8) has
        // its centre at (1.7, -0.5, 1.3), and negating z gives this position. The cone's y of -0.3
        // is halfway between its base at -1 and its tip at 0.4.
        PutPrimitive(scene, new CCubeObject, materials[3], CVector(1.7, -0.5, -1.3));
        PutPrimitive(scene, new CConeObject, materials[4], CVector(-2.6, -0.3, 1));
        // Position and brightness of each light, the same as in the POV-Ray scene with z negated.
        for (const auto& [at, level] :
             {std::pair{CVector(4, 6, 4), 1.0f}, std::pair{CVector(-5, 4, 2), 0.6f}}) {
            CLightObject* light = scene->AddNewLight(false, false, false);
            light->GetTransform()->SetMatricesIdentity();
            light->SetLightPosition(at);
            light->SetColor(CColor(level, level, level));
        }
        camera = scene->AddNewCamera(false, false);
        camera->SetDefaultView();
        // Clears just this one bit and keeps the camera's other flags; the -A in POV-Ray's command
        // line is the counterpart.
        camera->SetCameraFlags(camera->GetCameraFlags() & ~CCameraObject::kAdaptiveAntialias);
    }
    ~ShadedScene() {
        for (CMaterial* m : materials)
            m->Release();
        scene->Release();
        FreeNoiseTables();
    }
    CSceneObject* scene;
    CCameraObject* camera;
    std::vector<CMaterial*> materials;
};

void BM_ShadedFrame(benchmark::State& state) {
    ShadedScene shaded;
    CCameraObject* camera = shaded.camera;
    // 0: the camera's own double-precision scan-line renderer on one thread.
    const bool scanline = state.range(0) == 0;
    // The argument 0 picks the scan-line renderer but still has to give a worker count of 1.
    camera->workerCount = std::max(int(state.range(0)), 1);
    KTMemoryDIB image;
    image.Create(640, 480, 32);
    // Nothing here signals this event, so each frame is drawn to its end.
    platform::Event cancel(true, false);
    for (auto _ : state) {
        // Parameters are made anew for every frame, so the projection setup is part of the frame
        // time. The scan-line bit is added after SetupProjection, on top of the flags already
        // there.
        CDrawingParameters parameters;
        parameters.targetBitmap = &image;
        camera->SetupProjection(&parameters, 0, 0, false);
        parameters.cancelEvent = &cancel;
        if (scanline)
            parameters.drawFlags |= CCameraObject::kScanlineRender;
        camera->RenderRaster(&parameters);
    }
    // Saves the last frame outside the timed loop, for comparing by eye. The runs with 1 and 4
    // workers share a file name, so the later one replaces the earlier.
    KTMemoryDIB::WriteImageFile(image, scanline ? "bench_scanline_frame.png" : "bench_shaded_frame.png",
                                "png", true, 90);
}
// Wall time is used because worker threads do the drawing, which the CPU time of the calling
// thread would leave out.
BENCHMARK(BM_ShadedFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The flattening alone: the shaded frame's scene into the ray-trace scene, as each frame does it first
// (argument: the mirror sphere's segments; 64 is the frame's).
void BM_ShadedSceneFlatten(benchmark::State& state) {
    ShadedScene shaded(int(state.range(0)));
    // The transforms and lights must be ready before the ray-trace scene reads them. Once is
    // enough, as nothing in the scene changes between iterations.
    shaded.scene->UpdateRenderTransform(shaded.camera);
    shaded.scene->SetupLightsForViewer(shaded.camera);
    int64_t polygons = 0;
    for (auto _ : state) {
        // Built and destroyed within the iteration, so the time covers tearing down as well.
        KTRayTraceScene trace(shaded.scene, shaded.camera);
        polygons = trace.GetPolygonCount();
    }
    state.counters["polygons"] = double(polygons);
}
BENCHMARK(BM_ShadedSceneFlatten)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same as the banded render makes it: the packed build's halves on two threads and the wide
// hierarchy left to a thread of its own (timed: the constructor, the part before the workers start).
void BM_ShadedSceneFlattenBeside(benchmark::State& state) {
    ShadedScene shaded(int(state.range(0)));
    shaded.scene->UpdateRenderTransform(shaded.camera);
    shaded.scene->SetupLightsForViewer(shaded.camera);
    for (auto _ : state) {
        // On the heap, so that its destruction can be placed inside the paused stretch below and
        // isn't counted.
        auto trace = std::make_unique<KTRayTraceScene>(shaded.scene, shaded.camera, true);
        state.PauseTiming();
        trace.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShadedSceneFlattenBeside)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// POV-Ray 3.7 on the same scene and thread count, started as a process. The time reported is the trace
// time POV-Ray gives in its statistics (the render alone: parsing, bounding and the process's start and
// end left out); `startup_ms` is the rest of the process's wall time. (Subtracting a one-pixel render's
// wall time instead fails at four threads, where that render alone takes about as long as the frame.)
void BM_PovRayFrame(benchmark::State& state) {
    if (std::system("command -v povray >/dev/null 2>&1") != 0) {
        state.SkipWithError("povray is not installed");
        return;
    }
    const std::string path = "bench_shaded_frame.pov";
    const std::string statistics = "bench_shaded_frame_pov.txt";
    // The temporary stream closes at the end of this statement, so the scene is completely on disk
    // before POV-Ray starts.
    std::ofstream(path) << kPovScene;
    // -D turns the preview window off and +WT sets the thread count. The statistics go to stderr,
    // which is redirected to a file; the shell empties that file at each run, so an old trace time
    // can't be read again.
    const std::string frame = "povray -D -A +WT" + std::to_string(state.range(0)) + " +I" + path +
                              " +W640 +H480 +Obench_shaded_frame_pov.png >/dev/null 2>" + statistics;
    // "  Trace Time:       0 hours  0 minutes  0 seconds (0.124 seconds)"
    auto traceSeconds = [&statistics]() {
        std::ifstream in(statistics);
        std::string line;
        while (std::getline(in, line)) {
            const size_t at = line.find("Trace Time:");
            const size_t open = line.rfind('(');
            // The last parenthesis must come after the label. atof then reads up to the first
            // character that isn't part of a number, so "(0.124 seconds)" gives 0.124.
            if (at != std::string::npos && open != std::string::npos && open > at)
                return std::atof(line.c_str() + open + 1);
        }
        // A negative value marks a missing file or line; zero remains a valid time for a very
        // quick trace.
        return -1.0;
    };
    double startup = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(frame.c_str());
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double trace = status == 0 ? traceSeconds() : -1.0;
        if (trace < 0) {
            state.SkipWithError("povray failed or printed no trace time");
            return;
        }
        // Limited to zero, as rounding in the printed time could make the trace look longer than
        // the process.
        startup += std::max(wall - trace, 0.0);
        state.SetIterationTime(trace);
    }
    state.counters["startup_ms"] = 1000.0 * startup / double(std::max<int64_t>(state.iterations(), 1));
}
// Manual time makes the value passed to SetIterationTime the reported one, in place of the
// process's wall time.
BENCHMARK(BM_PovRayFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
