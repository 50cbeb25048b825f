// The vector engine's trace pass on worker threads: the movie written from a frame is byte for byte the
// one a single thread makes, at 2 and 8 threads, for scenes with static, moving and translucent
// polygons and shadow, highlight and reflection layers, and for the render driver's meshes; and a static
// layer traced from run rows gives the movie its cells give (KTPolmo::s_runRows off).
// scripts/test also builds and runs this test under ThreadSanitizer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/KTRenderSWFFilter.h"
#include "geometry/CSphereObject.h"
#include "movie/KTRenderer.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"
#include "render/KTTraceBands.h"
#include "tests/render/PolmoSceneSupport.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

// Traces from cells or from run rows, whatever the spans, while it lives.
struct TraceRows {
    explicit TraceRows(bool runs) {
        KTPolmo::s_runRows = runs ? KTPolmo::kAlwaysRunRows : KTPolmo::kCellRows;
    }
    ~TraceRows() { KTPolmo::s_runRows = KTPolmo::kRunRowsWhereLong; }
    TraceRows(const TraceRows&) = delete;
    TraceRows& operator=(const TraceRows&) = delete;
};

struct SceneTriangle {
    CVector a, b, c;
    uint32_t colour;
    int material; // 0 .. 2
    bool moving = false;
};

std::filesystem::path TempDir() {
    // Made once, removed when the test program ends.
    static const struct Dir {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("kalvo-polmo-threads-" + std::to_string(::getpid()));
        Dir() { std::filesystem::create_directories(path); }
        ~Dir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } dir;
    return dir.path;
}

// The movie's SWF file bytes.
std::string MovieBytes(KTRenderer& movie, const std::string& name) {
    const std::string path = (TempDir() / (name + ".swf")).string();
    KTRenderSWFFilter filter;
    EXPECT_TRUE(filter.ExportMovie(&movie, path.c_str())) << filter.GetErrorText();
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    if (const char* dump = std::getenv("KALVO_POLMO_THREADS_DUMP")) {
        std::ofstream out(std::string(dump) + "/" + name + ".swf", std::ios::binary);
        out << bytes;
    }
    return bytes;
}

// An engine with a floor and triangles above it, lit by two lights, every effect layer on; one
// triangle moving and one translucent when asked.
struct EffectScene {
    KTPolmo engine{128};
    int materials = -1;
    int width = kWidth, height = kHeight;

    // Only the given triangles, in a view of w x h, no effect layers.
    EffectScene(const std::vector<SceneTriangle>& triangles, int w, int h) : width(w), height(h) {
        Setup(0);
        for (const SceneTriangle& t : triangles) {
            KTPolygon* p = Triangle(t.a, t.b, t.c, t.colour, materials + t.material);
            if (t.moving)
                engine.SetPolygonMoving(p->m_index);
        }
    }
    explicit EffectScene(uint32_t effects, bool movingAndTranslucent) {
        Setup(effects);
        const CVector q[4] = {{-9, -7, -10}, {9, -7, -10}, {9, 7, -10}, {-9, 7, -10}};
        Triangle(q[0], q[1], q[2], 0x808080FF, materials + 1);
        Triangle(q[0], q[2], q[3], 0x808080FF, materials + 1);
        Triangle({-1, -1, -6}, {1, -1, -6}, {0, 1.2, -6}, 0x0000FFFF, materials + 2);
        Triangle({-4, 1, -7}, {-2, -2, -5}, {-1, 2, -8}, 0x00FF00FF, materials);
        Triangle({1.5, 1.5, -5}, {3.5, 0.5, -7}, {2.5, 3, -6}, 0xFF8000FF, materials + 2);
        if (movingAndTranslucent) {
            KTPolygon* moving =
                Triangle({-2, -3, -5}, {0, -3.5, -6}, {-1, -1.5, -5.5}, 0xFF00FFFF, materials);
            engine.SetPolygonMoving(moving->m_index);
            KTPolygon* glass = Triangle({-3, 0, -4}, {3, -0.5, -4.5}, {0, 2.5, -4}, 0x80FFFF80, materials);
            glass->MarkTranslucent();
        }
    }
    void Setup(uint32_t effects) {
        KTVectorStyles defaults;
        defaults.SetFillMode(0);
        engine.SetDefaultStyles(defaults);
        engine.Reset();
        engine.flags = KTPolmo::kRedrawStatic | effects;
        engine.minimumSampling = 8;
        engine.reflectionDepth = 2;
        engine.highlightLevels = 3;
        PolmoViewVolume v;
        v.left = -1, v.top = 0.75, v.width = 2, v.height = 1.5, v.nearPlane = 1, v.farPlane = 100;
        v.viewportWidth = width, v.viewportHeight = height;
        engine.SetProjection(v, false);
        MaterialRecord m[3];
        m[0].diffuse = KTColorRGBA(0x808080FF);
        m[1].diffuse = KTColorRGBA(0x404040FF);
        m[1].highlight = KTColorRGBA(0xFFFFFFFF);
        m[1].shininess = 40.0f;
        m[1].reflection = KTColorRGBA(0xA0A0A0FF);
        m[2].diffuse = KTColorRGBA(0x2060C0FF);
        m[2].highlight = KTColorRGBA(0xFFFFFFFF);
        m[2].shininess = 10.0f;
        materials = engine.AddMaterials(m, 3);
        engine.AddLight(KTColorRGBA(0xFFFFFFFF), CVector(4, 0, -2), true, true);
        engine.AddLight(KTColorRGBA(0xFFFFFFFF), CVector(-3, 4, 0), true, true);
    }
    KTPolygon* Triangle(const CVector& a, const CVector& b, const CVector& c, uint32_t colour, int material) {
        const CVector pts[3] = {a, b, c};
        const int first = engine.AddVertices(pts, 3);
        CVector n;
        CVector::CrossProduct(b - a, c - a, n);
        const int normal = engine.AddNormal(n * (1.0 / n.Length()));
        KTPolygon* p = engine.NewPolygon();
        p->m_material = material;
        p->SetStyles(-2);
        for (int k = 0; k < 3; ++k)
            p->AddVertex(first + k, normal, colour);
        return p;
    }
    std::string Render(int threads, const std::string& name) {
        engine.traceThreads = threads;
        EXPECT_TRUE(engine.Render(true));
        KTRenderer movie;
        movie.SetBackgroundColor(0xFFFFFFFF);
        movie.SetMovieRect(KTIntRect(0, 0, width * 20, height * 20));
        movie.SetViewRect(KTIntRect(0, 0, width, height));
        movie.SetFrameCount(1);
        EXPECT_TRUE(engine.TransferResults(&movie, 0));
        movie.RenderFrame(0, true);
        KTMemoryDIB::WriteImageFile(*movie.GetBitmap(),
                                    kalvotest::PicturePath("polmo_threads_" + name + ".png").c_str(), "PNG",
                                    true, 100);
        return MovieBytes(movie, name);
    }
};

// Overlapping faceted spheres through the render driver, two frames, in a fill mode and an edge mode
// (-1: none); with edges the boundaries are fitted with curves. Segments and rings are multiplied by
// detail.
struct DriverCase {
    const char* name;
    int fillMode, edgeMode;
    int width = 160, height = 120;
    int detail = 1;
};

// The case's settings and spheres into the driver's scene.
void SetUpDriverScene(polmotest::DriverScene& s, const DriverCase& c) {
    s.driver.defaultStyles.SetFillMode(c.fillMode);
    if (c.edgeMode >= 0) {
        s.driver.defaultStyles.SetEdgeMode(c.edgeMode);
        s.driver.curveTolerance = 1.0;
        s.driver.engineOptions = 0x100;
    }
    for (int m = 0; m < 3; ++m) {
        auto* sphere = new CSphereObject;
        sphere->EnableUndo();
        sphere->SetRadius(1.0 + 0.3 * m);
        sphere->SetSegments((16 + 4 * m) * c.detail);
        sphere->SetRings((8 + 2 * m) * c.detail);
        sphere->Regenerate();
        std::vector<CSVector> points;
        std::vector<int> corners;
        std::vector<polmotest::FaceColour> colours;
        const CSVector offset(-1.5f + 1.5f * float(m), 0.4f * float(m % 2), -7.0f - float(m));
        for (int t = 0; t < sphere->GetTriangleCount(); ++t) {
            const KTMeshTriangle& tri = sphere->GetTriangle(t);
            for (int k = 0; k < 3; ++k) {
                const CSVector& p = sphere->GetVertices().PositionAt(tri.vertices[k]);
                points.push_back(CSVector(p.x + offset.x, p.y + offset.y, p.z + offset.z));
                corners.push_back(int(points.size()) - 1);
            }
            colours.push_back({0.2f * float(m), 0.3f + 0.5f * float(t % 3) / 2.0f, 0.9f - 0.2f * float(m)});
        }
        sphere->Release();
        s.Add(polmotest::FacetedMesh(points, corners, colours));
    }
}

std::string DriverMovie(int threads, const DriverCase& c, const std::string& name) {
    polmotest::DriverScene s(c.width, c.height);
    s.driver.traceThreads = threads;
    SetUpDriverScene(s, c);
    polmotest::Movie movie(c.width, c.height, 2);
    s.driver.renderer = &movie.movie;
    EXPECT_TRUE(s.driver.Render(0, -1, 1, 2, nullptr));
    EXPECT_TRUE(s.driver.Render(1, 0, 2, 2, nullptr));
    movie.movie.RenderFrame(1, true);
    movie.Save("polmo_threads_" + name + ".png");
    return MovieBytes(movie.movie, name);
}

// Frame 0 of the driver's scene alone in a movie of its own.
std::string FirstFrameMovie(polmotest::DriverScene& s, const DriverCase& c, const std::string& name) {
    polmotest::Movie movie(c.width, c.height, 1);
    s.driver.renderer = &movie.movie;
    EXPECT_TRUE(s.driver.Render(0, -1, 1, 1, nullptr));
    s.driver.renderer = nullptr;
    return MovieBytes(movie.movie, name);
}

} // namespace

TEST(PolmoThreadsTest, EffectLayersAreTheSameAtEveryThreadCount) {
    const struct {
        const char* name;
        uint32_t effects;
        bool movingAndTranslucent;
    } cases[] = {
        {"shadows", KTPolmo::kShadows, false},
        {"highlights", KTPolmo::kHighlights, false},
        {"effects", KTPolmo::kShadows | KTPolmo::kHighlights | KTPolmo::kReflections, false},
        {"layers", KTPolmo::kShadows | KTPolmo::kHighlights | KTPolmo::kReflections, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectScene one(c.effects, c.movingAndTranslucent);
        const std::string reference = one.Render(1, std::string(c.name) + "-1");
        EXPECT_GT(reference.size(), 100u);
        for (int threads : {2, 8}) {
            EffectScene scene(c.effects, c.movingAndTranslucent);
            const std::string bytes =
                scene.Render(threads, std::string(c.name) + "-" + std::to_string(threads));
            EXPECT_TRUE(bytes == reference)
                << threads << " threads: " << bytes.size() << " bytes against " << reference.size();
        }
    }
}

TEST(PolmoThreadsTest, DriverFramesAreTheSameAtEveryThreadCount) {
    // A full-HD view, and many triangles smaller than a pixel.
    const DriverCase cases[] = {{"driver-flat", 0, -1},
                                {"driver-edges", 0, 1},
                                {"driver-banded", 2, 1},
                                {"driver-hd", 0, -1, 1920, 1080},
                                {"driver-hd-edges", 0, 1, 1920, 1080},
                                {"driver-small", 0, 1, 160, 120, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reference = DriverMovie(1, c, std::string(c.name) + "-1");
        EXPECT_GT(reference.size(), 100u);
        for (int threads : {2, 8})
            EXPECT_TRUE(DriverMovie(threads, c, std::string(c.name) + "-" + std::to_string(threads)) ==
                        reference)
                << threads;
    }
}

TEST(PolmoThreadsTest, RowsKeptFromFrameToFrameTraceAsFreshOnes) {
    // One driver keeps its trace rows and last engine from frame to frame while the thread count, the
    // kind of rows (cells or runs) and the fill change; each frame against a fresh driver's.
    // The gradient fills read which polygons the bands found shown.
    const DriverCase flat{"kept-flat", 0, -1, 250, 190}, edged{"kept-edges", 0, 1, 250, 190},
        gradient{"kept-gradient", 1, -1, 250, 190}, banded{"kept-banded", 2, 1, 250, 190};
    const struct {
        int threads;
        bool runs;
    } frames[] = {{8, true}, {8, true}, {1, true}, {1, true}, {2, false},
                  {8, false}, {8, false}, {8, true}, {2, true}, {1, false}, {1, false}};
    for (const DriverCase* c : {&flat, &edged, &gradient, &banded}) {
        SCOPED_TRACE(c->name);
        polmotest::DriverScene kept(c->width, c->height);
        SetUpDriverScene(kept, *c);
        int n = 0;
        for (const auto& f : frames) {
            SCOPED_TRACE(n);
            TraceRows rows(f.runs);
            polmotest::DriverScene fresh(c->width, c->height);
            fresh.driver.traceThreads = f.threads;
            SetUpDriverScene(fresh, *c);
            const std::string name = std::string(c->name) + "-" + std::to_string(n++);
            const std::string reference = FirstFrameMovie(fresh, *c, name + "-fresh");
            EXPECT_GT(reference.size(), 100u);
            kept.driver.traceThreads = f.threads;
            EXPECT_TRUE(FirstFrameMovie(kept, *c, name + "-kept") == reference) << f.threads;
        }
    }
}

namespace {

// Flat scenes whose static layer the run rows must trace as its cells do: spans crossing in depth, equal
// depths (one triangle twice, coplanar overlaps), slivers thinner than a sample, spans whose depths are
// clamped (nearly edge-on), triangles past the view's sides, a moving triangle over static ones, spans
// starting at one cell through every band.
std::vector<std::pair<std::string, std::vector<SceneTriangle>>> RunScenes() {
    const SceneTriangle floor[2] = {{{-9, -7, -10}, {9, -7, -10}, {9, 7, -10}, 0x808080FF, 1},
                                    {{-9, -7, -10}, {9, 7, -10}, {-9, 7, -10}, 0x606060FF, 1}};
    std::vector<std::pair<std::string, std::vector<SceneTriangle>>> scenes = {
        {"crossing",
         {{{-4, -3, -5}, {4, -3, -9}, {0, 3, -7}, 0xFF0000FF, 0},
          {{-4, 3, -9}, {4, 2, -5}, {-1, -3, -6}, 0x00FF00FF, 2},
          {{-2, -2, -6}, {2, -1, -7}, {0, 2.5, -6.5}, 0x0000FFFF, 0}}},
        {"ties",
         {{{-3, -2, -6}, {3, -2, -6}, {0, 3, -6}, 0xFF0000FF, 0},
          {{-3, -2, -6}, {3, -2, -6}, {0, 3, -6}, 0x0000FFFF, 2},
          {{-1, -3, -6}, {4, -3, -6}, {1, 2, -6}, 0x00FF00FF, 1},
          {{-4, 0, -5}, {0, -3, -7}, {0, 3, -7}, 0xFFFF00FF, 0},
          {{-2, -1, -6}, {2, 1, -8}, {-1, 2, -6.5}, 0x00FFFFFF, 2}}},
        {"slivers",
         {floor[0],
          floor[1],
          {{0, -3, -6}, {0.02, -3, -6}, {0.01, 3, -6}, 0xFF0000FF, 0},
          {{-4, 0, -6}, {4, 0.015, -6}, {4, -0.01, -6}, 0x00FF00FF, 2},
          {{-3, -3, -6}, {-2.98, -3, -6}, {3, 3, -6}, 0x0000FFFF, 0},
          {{-4, 2, -5}, {4, 2.03, -5}, {-4, 2.05, -5}, 0xFFFF00FF, 2},
          {{1, -1, -5}, {1.004, -1, -5}, {1.002, -0.996, -5}, 0xFF00FFFF, 0},
          {{-1.5, -2, -7}, {-1.45, 2, -7}, {-1.47, 2, -7}, 0x00FFFFFF, 0}}},
        {"steep",
         {floor[0],
          floor[1],
          {{-1, -2, -2}, {-1, 2, -2}, {-0.99, 0, -60}, 0xFF0000FF, 0},
          {{1, -1, -1.5}, {3, -1, -1.5}, {2, 1, -90}, 0x00FF00FF, 2},
          {{-4, -3, -1.2}, {4, -3, -99}, {0, 3, -1.1}, 0x0000FFFF, 0}}},
        {"clipped",
         {{{-20, -3, -6}, {20, -2, -7}, {0, 30, -8}, 0xFF0000FF, 0},
          {{-3, -20, -5}, {30, 0, -9}, {-3, 20, -6}, 0x00FF00FF, 2},
          {{-30, -30, -9}, {30, -30, -9}, {0, 40, -9}, 0x0000FFFF, 1}}},
        {"moving",
         {floor[0],
          floor[1],
          {{-1, -1, -6}, {1, -1, -6}, {0, 1.2, -6}, 0x0000FFFF, 2},
          {{-2, -3, -5}, {0, -3.5, -6}, {-1, -1.5, -5.5}, 0xFF00FFFF, 0, true}}},
    };
    // Triangles on one left edge down the whole view (spans starting at one cell in every row of every
    // band), some at equal depths, their right ends crossing from row to row.
    std::vector<SceneTriangle> edge(floor, floor + 2);
    for (int k = 0; k < 8; ++k)
        edge.push_back({{-3, -4, -6 - 0.25 * (k / 2)},
                        {-3, 4, -6 - 0.25 * (k / 2)},
                        {-1 + 0.6 * k * (k % 2 ? 1 : -0.3), k % 2 ? 3.5 : -3.5, -6.5 + 0.3 * k},
                        0x20408000u + uint32_t(k) * 0x18000000u + 0xFF,
                        k % 3});
    scenes.push_back({"edge", edge});
    // Many small triangles in a fan, each two rows of samples or less high, over a band's edge.
    std::vector<SceneTriangle> fan(floor, floor + 2);
    for (int k = 0; k < 40; ++k) {
        const double a = k * 0.157, b = (k + 1) * 0.157;
        fan.push_back({{0, 0, -6},
                       {3 * std::cos(a), 2.5 * std::sin(a), -6.5},
                       {3 * std::cos(b), 2.5 * std::sin(b), -6.5},
                       0x203040FFu + uint32_t(k % 5) * 0x20100000u,
                       k % 3});
    }
    scenes.push_back({"fan", fan});
    return scenes;
}

} // namespace

TEST(PolmoThreadsTest, RunRowsTraceAsTheCells) {
    const struct { int width, height; } views[] = {{kWidth, kHeight}, {250, 190}};
    for (const auto& [name, triangles] : RunScenes()) {
        for (const auto& v : views) {
            const std::string tag = name + "-" + std::to_string(v.width);
            SCOPED_TRACE(tag);
            std::string reference;
            {
                TraceRows cells(false);
                EffectScene scene(triangles, v.width, v.height);
                reference = scene.Render(1, tag + "-cells");
            }
            EXPECT_GT(reference.size(), 100u);
            TraceRows runs(true);
            for (int threads : {1, 2, 8}) {
                EffectScene scene(triangles, v.width, v.height);
                EXPECT_TRUE(scene.Render(threads, tag + "-runs-" + std::to_string(threads)) == reference)
                    << threads << " threads";
            }
        }
    }
    // The driver's meshes, flat and with fitted edges.
    const DriverCase cases[] = {
        {"driver-flat", 0, -1}, {"driver-edges", 0, 1}, {"driver-small", 0, 1, 160, 120, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reference;
        {
            TraceRows cells(false);
            reference = DriverMovie(1, c, std::string(c.name) + "-cells");
        }
        TraceRows runs(true);
        EXPECT_TRUE(DriverMovie(1, c, std::string(c.name) + "-runs") == reference);
    }
}

TEST(PolmoThreadsTest, RunRowBandsScanAsOneChain) {
    // On workers each band of run rows is scanned from a copy of the polygons' edge chains at its first
    // row; the movie is the one the single chain of one thread gives, at bands of one row and of a few
    // rows (first rows inside triangles and on shared edges' ends; bands of the usual length are
    // RunRowsTraceAsTheCells').
    struct BandRows {
        explicit BandRows(int n) { KTTraceBands::s_runBandRows = n; }
        ~BandRows() { KTTraceBands::s_runBandRows = 64; }
        BandRows(const BandRows&) = delete;
        BandRows& operator=(const BandRows&) = delete;
    };
    TraceRows runs(true);
    const int splits[] = {1, 5};
    for (const auto& [name, triangles] : RunScenes()) {
        SCOPED_TRACE(name);
        std::string reference;
        {
            EffectScene scene(triangles, 250, 190);
            reference = scene.Render(1, name + "-chain");
        }
        for (int rows : splits) {
            BandRows bands(rows);
            for (int threads : {2, 8}) {
                EffectScene scene(triangles, 250, 190);
                EXPECT_TRUE(scene.Render(threads, name + "-bands") == reference)
                    << rows << " rows, " << threads << " threads";
            }
        }
    }
    // Meshes whose triangles share edges: a chain's switch to an edge's successor depends on which
    // polygon moved the shared edge first in a row.
    const DriverCase cases[] = {{"driver-flat", 0, -1}, {"driver-small", 0, 1, 160, 120, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reference = DriverMovie(1, c, std::string(c.name) + "-chain");
        BandRows bands(3);
        for (int threads : {2, 8})
            EXPECT_TRUE(DriverMovie(threads, c, std::string(c.name) + "-bands") == reference) << threads;
    }
}
