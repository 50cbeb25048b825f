// One scene frame through the vector render driver into the movie, beside gl2ps on the same camera-space
// triangles (its BSP sort into SVG, bounded in time; its simple sort where BSP does not finish): the
// engine's milliseconds per frame and its shapes and edges, gl2ps's milliseconds and primitives, and
// their ratios, at 10^3, 10^4 and 6 x 10^4 triangles in 640 x 480 and 1920 x 1080 views, the engine on
// one thread and on eight (gl2ps runs once per round, beside the one-thread frame).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "export/KTRenderSWFFilter.h"
#include "geometry/CSphereObject.h"
#include "materials/CMaterial.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"
#include "render/CDrawingParameters.h"
#include "render/KTPolmoRenderDriver.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

// Sets the engine and gl2ps to draw one and the same mesh. Building a FrameScene fills the
// engine's scene and, in the same loop, records the triangles as camera-space floats. The timed
// loop renders that scene into a new movie per iteration and counts shapes and edges from the
// movie's dictionary. After the loop the floats go through a temporary file to a separate gl2ps
// process, whose figures come back through a second one. Those figures stay in a static map keyed
// by triangle count and width, so runs on more threads can reuse what the one-thread runs
// measured.
extern char** environ;

namespace {

// Both the number of spheres and the divisor of the requested triangle count: 1000 triangles ask
// for 125 per sphere.
constexpr int kMeshes = 8;

// The finish is edited in a copy, so nothing changes in the material until SetFinishAtTime writes
// it back.
CMaterial* FlatMaterial(float r, float g, float b) {
    auto* m = new CMaterial;
    m->EnableUndo();
    m->ClearAnimateMode();
    CFinish f = m->finish;
    f.diffuse = 1.0f;
    f.colorMap.baseColor.Set(r, g, b, 0, 0);
    m->SetFinishAtTime(f, nullptr);
    m->SetTime(0.0);
    return m;
}

// Eight overlapping spheres of about triangles / 8 triangles each, in front of the camera.
struct FrameScene {
    CSceneObject* scene = new CSceneObject;
    CCameraObject* camera = nullptr;
    // Filled by SetupProjection; the driver gets its projection, and RunGl2ps reads the frustum
    // from it again, so both sides use one view.
    CDrawingParameters view;
    KTPolmoRenderDriver driver;
    // The driver keeps a pointer to this int, so it has to live as long as the driver does.
    int document = 0;
    // Summed from the finished meshes, because the sphere formula only comes near the requested
    // count.
    int triangleCount = 0;
    // Per triangle: nine camera-space coordinates and three colour channels.
    std::vector<float> cameraTriangles;

    // The camera has to be set up before the spheres are made, since its inverse world matrix
    // turns their vertices into the floats meant for gl2ps.
    FrameScene(int triangles, int width, int height) {
        scene->EnableUndo();
        scene->RemoveAllSystemLights();
        camera = scene->AddNewCamera(false, false);
        camera->SetNearDistance(1.0);
        camera->SetFarDistance(100.0);
        camera->SetupProjection(&view, width, height, false);
        driver.SetProjection(view.projection);
        driver.scene = scene;
        driver.camera = camera;
        driver.document = &document;
        driver.defaultStyles.SetFillMode(0);
        driver.defaultStyles.ClearEdgeBits();
        driver.minimumSampling = 8;
        driver.engineOptions = 0;

        // s segments and s / 2 rings give about s^2 - 2 s triangles.
        const int perMesh = std::max(triangles / kMeshes, 24);
        // Solves s^2 - 2s = perMesh for s, giving 1 + sqrt(1 + perMesh). For 1000 triangles
        // perMesh is 125, so s rounds from 12.2 to 12 and a sphere has about 144 - 24 = 120
        // triangles. The floor of 24 above matches the least value here, as 36 - 12 = 24.
        const int segments = std::max(6, int(std::lround(1.0 + std::sqrt(1.0 + perMesh))));
        CTransform cameraWorld;
        camera->GetWorldTransform(cameraWorld, true, nullptr);
        for (int m = 0; m < kMeshes; ++m) {
            auto* sphere = new CSphereObject;
            sphere->EnableUndo();
            sphere->SetObjectFlagBits(C3DObject::kUserObject);
            sphere->SetRadius(1.2);
            sphere->SetSegments(segments);
            sphere->SetRings(segments / 2);
            sphere->Regenerate();
            // Red climbs from 0.2 to 0.9 while green falls from 0.9 to 0.2, so no two spheres
            // share a colour.
            const float r = 0.2f + 0.1f * float(m), g = 0.9f - 0.1f * float(m), b = 0.5f;
            CMaterial* material = FlatMaterial(r, g, b);
            sphere->SetSurfaceMaterial(0, material, false, false);
            // Two rows of four. Centres in a row are 1.6 apart in x while a sphere is 2.4 wide, so
            // neighbours cover each other in the view; z cycles through -7, -7.8 and -8.6, well
            // between the near and far planes.
            sphere->SetPathPosition(CVector(-2.4 + 1.6 * (m % 4), m < 4 ? 0.7 : -0.7, -7.0 - 0.8 * (m % 3)));
            scene->AddChild(sphere);
            // Read after the sphere is placed and added to the scene, so that it holds the final
            // position.
            CTransform world;
            sphere->GetWorldTransform(world, true, nullptr);
            for (int t = 0; t < sphere->GetTriangleCount(); ++t) {
                const KTMeshTriangle& tri = sphere->GetTriangle(t);
                for (int c = 0; c < 3; ++c) {
                    const CSVector& v = sphere->GetVertices().PositionAt(tri.vertices[c]);
                    // From the sphere's own space to the world, then through the camera's inverse
                    // into camera space.
                    const CVector p =
                        cameraWorld.inverseMatrix.TransformPoint(world.matrix.TransformPoint(CVector(v.x, v.y, v.z)));
                    cameraTriangles.insert(cameraTriangles.end(), {float(p.x), float(p.y), float(p.z)});
                }
                cameraTriangles.insert(cameraTriangles.end(), {r, g, b});
            }
            triangleCount += sphere->GetTriangleCount();
        }
    }
    ~FrameScene() { scene->Release(); }
    // A copy would release the scene a second time, and its driver would still point at the first
    // object's document.
    FrameScene(const FrameScene&) = delete;
    FrameScene& operator=(const FrameScene&) = delete;
};

// The numbers count only when done is true, which needs a zero exit status in time and a full line
// of output. The caller fills in bsp.
struct Gl2psResult {
    bool done = false;
    bool bsp = false;
    double ms = 0.0;
    double primitives = 0.0;
};

// One gl2ps frame in its own process, stopped after `seconds`.
Gl2psResult RunGl2ps(const FrameScene& s, int width, int height, const char* sort, double seconds) {
    // Without KALVO_GL2PS_FRAME this default result is returned, and the benchmark then leaves out
    // the gl2ps timings and ratios.
    Gl2psResult result;
#ifdef KALVO_GL2PS_FRAME
    // mkstemp writes the chosen name over the X characters, so this must be a writable array; the
    // same array later serves as argument and for unlink.
    char path[] = "/tmp/kalvo_gl2ps_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return result;
    FILE* f = fdopen(fd, "wb");
    // The input is a four-byte count followed by twelve floats per triangle, in the machine's own
    // byte order.
    const uint32_t count = uint32_t(s.triangleCount);
    std::fwrite(&count, 4, 1, f);
    std::fwrite(s.cameraTriangles.data(), sizeof(float), s.cameraTriangles.size(), f);
    // Closing flushes the buffered data, which must be in the file before the child opens it; it
    // also closes fd.
    std::fclose(f);
    char out[] = "/tmp/kalvo_gl2ps_out_XXXXXX";
    const int outFd = mkstemp(out);
    const KTProjection& p = s.view.projection;
    std::vector<std::string> args = {KALVO_GL2PS_FRAME,
                                     path,
                                     std::to_string(width),
                                     std::to_string(height),
                                     sort,
                                     std::to_string(p.frustumLeft),
                                     std::to_string(p.frustumWidth),
                                     std::to_string(p.frustumTop),
                                     std::to_string(p.frustumHeight),
                                     std::to_string(p.nearPlane),
                                     std::to_string(p.farPlane)};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // list has to end in a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output goes to a file, not a pipe, so it can't block on a full pipe while the
    // loop below merely polls.
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        bool exited = false;
        // The 20 ms sleep delays noticing the exit but doesn't touch the result, since the
        // milliseconds are those the child prints.
        while (!exited && std::chrono::steady_clock::now() < deadline) {
            exited = waitpid(pid, &status, WNOHANG) == pid;
            if (!exited)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!exited) {
            // The blocking wait after the kill collects the child, so no zombie process is left
            // behind.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            FILE* in = std::fopen(out, "r");
            double bytes = 0;
            // All three numbers must be read for the result to count, though the third is then
            // dropped.
            if (in && std::fscanf(in, "%lf %lf %lf", &result.ms, &result.primitives, &bytes) == 3)
                result.done = true;
            if (in)
                std::fclose(in);
        }
    }
    // Reached after a failed spawn and a timeout as well, so the temporary files are removed on
    // those paths too.
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    unlink(out);
    unlink(path);
#else
    (void)s, (void)width, (void)height, (void)sort, (void)seconds;
#endif
    return result;
}

// gl2ps's results of each scene and view, one per run on one thread; the runs on more threads are
// set beside the one-thread runs' results in turn.
struct Gl2psRuns {
    std::vector<Gl2psResult> results;
    // Counts reuses and keeps growing; the reader takes it modulo the number of results, so three
    // results are read as 0, 1, 2, 0.
    size_t used = 0;
};

// The manual clock covers Render alone; preparing the movie, the optional dump and the counting
// stay outside it.
void BM_PolmoFrameBesideGl2ps(benchmark::State& state) {
    const int triangles = int(state.range(0)), width = int(state.range(1));
    const int threads = int(state.range(2));
    const int height = width == 640 ? 480 : 1080;
    FrameScene s(triangles, width, height);
    s.driver.traceThreads = threads;
    double shapes = 0, edges = 0, totalMs = 0;
    for (auto _ : state) {
        KTRenderer movie;
        movie.SetBackgroundColor(0xFFFFFFFF);
        // The movie rectangle is in twentieths of a pixel, the SWF unit: 640 pixels become 12800.
        movie.SetMovieRect(KTIntRect(0, 0, width * 20, height * 20));
        movie.SetViewRect(KTIntRect(0, 0, width, height));
        movie.SetFrameCount(2);
        s.driver.renderer = &movie;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = s.driver.Render(0, -1, 1, 1, nullptr);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        totalMs += seconds * 1000.0;
        if (!ok) {
            state.SkipWithError("the driver refused the frame");
            return;
        }
        if (const char* dump = std::getenv("KALVO_POLMO_BENCH_DUMP")) {
            // The frame's SWF file, to compare builds.
            const std::string path = std::string(dump) + "/frame-" + std::to_string(triangles) + "-" +
                                     std::to_string(width) + "-" + std::to_string(threads) + ".swf";
            KTRenderSWFFilter filter;
            filter.ExportMovie(&movie, path.c_str());
        }
        // Cleared per iteration, so the counters describe the last frame and not a sum; the count
        // is done here because the movie ends with the iteration.
        shapes = edges = 0;
        KTRenderDictionary& dictionary = movie.GetDictionary();
        int32_t id = 0;
        for (KTPosition pos = dictionary.GetStartPosition(); pos;) {
            KTRenderDefinition* d = dictionary.GetNextDefinition(pos, id);
            if (d && d->m_type == KTRenderDefinition::kShape && id >= 0) {
                ++shapes;
                edges += static_cast<KTRenderShapeDef*>(d)->m_edges.GetCount();
            }
        }
    }
    // Mean over the iterations; the lower bound of 1 avoids a division by zero.
    const double ms = totalMs / double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["triangles"] = s.triangleCount;
    state.counters["shapes"] = shapes;
    state.counters["edges"] = edges;
    state.counters["threads"] = threads;

    // gl2ps on the same triangles: BSP first, the simple sort when BSP does not finish in time.
    static std::map<std::pair<int, int>, Gl2psRuns> runs;
    // Threads are not part of the key, which is how an eight-thread run finds the one-thread
    // results.
    Gl2psRuns& kept = runs[{triangles, width}];
    Gl2psResult g;
    bool bsp = false;
    // The second condition lets an eight-thread run that was selected alone measure gl2ps itself.
    // With both sorts timing out, this takes up to 240 seconds.
    if (threads == 1 || kept.results.empty()) {
        g = RunGl2ps(s, width, height, "bsp", 120.0);
        bsp = g.done;
        if (!g.done)
            g = RunGl2ps(s, width, height, "simple", 120.0);
        g.bsp = bsp;
        kept.results.push_back(g);
    } else {
        g = kept.results[kept.used++ % kept.results.size()];
        bsp = g.bsp;
    }
    state.counters["gl2ps_bsp"] = bsp ? 1 : 0;
    // A ratio above 1 means gl2ps took longer than the engine.
    if (g.done) {
        state.counters["gl2ps_ms"] = g.ms;
        state.counters["gl2ps_primitives"] = g.primitives;
        state.counters["gl2ps_time_ratio"] = g.ms / ms;
        state.counters["gl2ps_primitives_per_edge"] = edges > 0 ? g.primitives / edges : 0.0;
    }
}
BENCHMARK(BM_PolmoFrameBesideGl2ps)
    ->ArgsProduct({{1000, 10000, 60000}, {640, 1920}, {1, 8}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
