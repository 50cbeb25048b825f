// The vector render driver: a scene frame through the engine into the movie, its settings, callbacks
// and refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "movie/KTRenderDefinition.h"
#include "scene/CLightObject.h"
#include "scene/KTCloneObject.h"
#include "tests/render/PolmoSceneSupport.h"

using polmotest::DriverScene;
using polmotest::FacetedMesh;
using polmotest::Movie;

namespace {

constexpr int kW = 96, kH = 72;

// Two squares facing the camera: a red one far away and a blue one nearer, over its lower left part.
void AddTwoSquares(DriverScene& s) {
    const std::vector<int> quad = {0, 1, 2, 0, 2, 3};
    s.Add(FacetedMesh({{-3, -2, -8}, {3, -2, -8}, {3, 2, -8}, {-3, 2, -8}}, quad, {{1, 0, 0}, {1, 0, 0}}));
    s.Add(FacetedMesh({{-2, -1.5f, -5}, {0.5f, -1.5f, -5}, {0.5f, 0.5f, -5}, {-2, 0.5f, -5}}, quad,
                      {{0, 0, 1}, {0, 0, 1}}));
}

struct Callbacks {
    std::vector<std::string> frames, steps;
    int progressCalls = 0;
    int cancelAt = -1; // the progress call that answers non-zero
    static int Progress(void* data, int) {
        auto* c = static_cast<Callbacks*>(data);
        return c->progressCalls++ == c->cancelAt ? 1 : 0;
    }
    static int Frame(void* data, const char* text) {
        static_cast<Callbacks*>(data)->frames.push_back(text);
        return 0;
    }
    static int Step(void* data, const char* text) {
        static_cast<Callbacks*>(data)->steps.push_back(text);
        return 0;
    }
};

} // namespace

TEST(KTPolmoRenderDriverTest, NearerMeshHidesFartherOneInTheMovieFrame) {
    DriverScene s(kW, kH);
    AddTwoSquares(s);
    Movie m(kW, kH);
    s.driver.renderer = &m.movie;
    ASSERT_TRUE(s.driver.Render(0, -1, 1, 1, nullptr));
    m.movie.RenderFrame(0, true);
    m.Save("polmo_driver_two_squares.png");

    double fx0, fy0, fx1, fy1, nx0, ny0, nx1, ny1;
    s.Screen({-3, 2, -8}, fx0, fy0);
    s.Screen({3, -2, -8}, fx1, fy1);
    s.Screen({-2, 0.5, -5}, nx0, ny0);
    s.Screen({0.5, -1.5, -5}, nx1, ny1);
    int checked = 0, wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            auto inside = [&](double x0, double y0, double x1, double y1, double margin) {
                return px > x0 + margin && px < x1 - margin && py > y0 + margin && py < y1 - margin;
            };
            const bool nearIn = inside(nx0, ny0, nx1, ny1, 1.5), nearOut = !inside(nx0, ny0, nx1, ny1, -1.5);
            const bool farIn = inside(fx0, fy0, fx1, fy1, 1.5), farOut = !inside(fx0, fy0, fx1, fy1, -1.5);
            uint32_t want;
            if (nearIn)
                want = 0x0000FF;
            else if (nearOut && farIn)
                want = 0xFF0000;
            else if (nearOut && farOut)
                want = Movie::kEmpty;
            else
                continue;
            ++checked;
            wrong += m.Pixel(x, y) != want;
        }
    EXPECT_GT(checked, kW * kH / 2);
    EXPECT_EQ(wrong, 0);
    // The scene's time is back where it was.
    EXPECT_EQ(s.scene->GetTime(), 0.0);
}

TEST(KTPolmoRenderDriverTest, RefusalsAndRenderingWithoutAMovie) {
    struct Case {
        const char* name;
        bool scene, camera, document, movie, expected;
    };
    const Case cases[] = {
        {"no scene", false, true, true, true, false},
        {"no camera", true, false, true, true, false},
        {"no document", true, true, false, true, false},
        {"no movie", true, true, true, false, true},
    };
    for (const Case& c : cases) {
        DriverScene s(kW, kH);
        AddTwoSquares(s);
        s.scene->SetTime(2.0);
        Movie m(kW, kH);
        s.driver.renderer = c.movie ? &m.movie : nullptr;
        if (!c.scene)
            s.driver.scene = nullptr;
        if (!c.camera)
            s.driver.camera = nullptr;
        if (!c.document)
            s.driver.document = nullptr;
        EXPECT_EQ(s.driver.Render(7, 6, 1, 1, nullptr), c.expected) << c.name;
        EXPECT_EQ(s.scene->GetTime(), 2.0) << c.name;
        m.movie.RenderFrame(0, true);
        // Nothing reached the movie.
        EXPECT_EQ(m.Pixel(kW / 2, kH / 2), Movie::kEmpty) << c.name;
    }
}

TEST(KTPolmoRenderDriverTest, StatusTextsAndCancellationBeforeTheSceneMoves) {
    {
        DriverScene s(kW, kH);
        AddTwoSquares(s);
        Callbacks cb;
        s.driver.progress = Callbacks::Progress;
        s.driver.frameStatus = Callbacks::Frame;
        s.driver.engineStatus = Callbacks::Step;
        Movie m(kW, kH, 5);
        s.driver.renderer = &m.movie;
        ASSERT_TRUE(s.driver.Render(2, 1, 2, 5, &cb));
        ASSERT_EQ(cb.frames.size(), 1u);
        EXPECT_EQ(cb.frames[0], "Rendering frame 3 (2 of 5)...");
        ASSERT_FALSE(cb.steps.empty());
        EXPECT_EQ(cb.steps[0], "Preparing the scene...");
        EXPECT_GT(cb.progressCalls, 2); // the engine reports through the same callback
    }
    // The reply to the first progress call is ignored; the second cancels before the scene moves.
    for (int cancelAt : {0, 1}) {
        DriverScene s(kW, kH);
        AddTwoSquares(s);
        s.scene->SetTime(1.0);
        Callbacks cb;
        cb.cancelAt = cancelAt;
        s.driver.progress = Callbacks::Progress;
        Movie m(kW, kH, 5);
        s.driver.renderer = &m.movie;
        EXPECT_EQ(s.driver.Render(3, 2, 1, 1, &cb), cancelAt == 0) << cancelAt;
        EXPECT_EQ(s.scene->GetTime(), 1.0) << cancelAt;
    }
}

TEST(KTPolmoRenderDriverTest, MeshWithoutFillOrEdgesAddsNothing) {
    DriverScene s(kW, kH);
    AddTwoSquares(s);
    s.driver.defaultStyles.ClearFillBits();
    s.driver.defaultStyles.ClearEdgeBits();
    Movie m(kW, kH);
    s.driver.renderer = &m.movie;
    ASSERT_TRUE(s.driver.Render(0, -1, 1, 1, nullptr));
    m.movie.RenderFrame(0, true);
    for (int y = 0; y < kH; y += 4)
        for (int x = 0; x < kW; x += 4)
            ASSERT_EQ(m.Pixel(x, y), Movie::kEmpty) << x << "," << y;
}

TEST(KTPolmoRenderDriverTest, OrthographicProjectionTakesItsExtentsFromTheViewport) {
    KTPolmoRenderDriver d;
    KTProjection p;
    p.flags = KTProjection::kOrthographic;
    p.viewportWidth = 200;
    p.viewportHeight = 100;
    p.orthoScale = 0.05;
    const KTProjection r = d.SetProjection(p);
    EXPECT_DOUBLE_EQ(r.frustumWidth, 10.0);
    EXPECT_DOUBLE_EQ(r.frustumHeight, 5.0);
    EXPECT_DOUBLE_EQ(r.frustumLeft, -5.0);
    EXPECT_DOUBLE_EQ(r.frustumTop, 2.5);
    // A perspective projection is copied as it is.
    p.flags = 0;
    p.frustumWidth = 3;
    EXPECT_DOUBLE_EQ(d.SetProjection(p).frustumWidth, 3.0);
}

TEST(KTPolmoRenderDriverTest, StaticLayersStayOnTheDisplayListOrAreRedrawn) {
    // A still scene over three frames: the first frame draws the static layers, the later ones keep
    // them (or, without keeping, redraw them); every frame shows the same picture.
    for (bool keep : {true, false}) {
        DriverScene s(kW, kH);
        AddTwoSquares(s);
        s.driver.keepStaticLayers = keep;
        Movie m(kW, kH, 3);
        s.driver.renderer = &m.movie;
        const int frames[3] = {0, 1, 2}, previous[3] = {1, 0, 1};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(s.driver.Render(frames[i], previous[i], i + 1, 3, nullptr));
        std::vector<uint32_t> first;
        for (int f = 0; f < 3; ++f) {
            m.movie.RenderFrame(f, true);
            std::vector<uint32_t> picture;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    picture.push_back(m.Pixel(x, y));
            if (f == 0)
                first = picture;
            else
                EXPECT_EQ(picture, first) << "frame " << f << " keep " << keep;
        }
        EXPECT_NE(first[size_t(kH / 2 * kW + kW / 3)], Movie::kEmpty);
    }
}

TEST(KTPolmoRenderDriverTest, ACloneDrawsItsSourceAtItsOwnPlace) {
    DriverScene s(kW, kH);
    const std::vector<int> quad = {0, 1, 2, 0, 2, 3};
    CMeshObject* source =
        FacetedMesh({{-2.5f, -0.5f, -6}, {-1.5f, -0.5f, -6}, {-1.5f, 0.5f, -6}, {-2.5f, 0.5f, -6}}, quad,
                    {{0, 0, 1}, {0, 0, 1}});
    s.Add(source);
    C3DObject* clone = KTCloneObject::MakeClone(source, s.scene);
    ASSERT_NE(clone, nullptr);
    clone->SetObjectFlagBits(C3DObject::kUserObject);
    s.scene->AddChild(clone);
    clone->SetPosition(CVector(4, 0, 0));
    s.scene->SetTime(0.0);
    Movie m(kW, kH);
    s.driver.renderer = &m.movie;
    ASSERT_TRUE(s.driver.Render(0, -1, 1, 1, nullptr));
    m.movie.RenderFrame(0, true);
    m.Save("polmo_driver_clone.png");
    double x, y;
    s.Screen({2, 0, -6}, x, y);
    EXPECT_EQ(m.Pixel(int(x), int(y)), 0x0000FFu);
    s.Screen({0, 0, -6}, x, y);
    EXPECT_EQ(m.Pixel(int(x), int(y)), Movie::kEmpty);
}

// A clone with its own transform and an array: the source at its own place (its placement and parent as
// before the frame), the clone at its place, and a copy at every array place with a spacing.
TEST(KTPolmoRenderDriverTest, ACloneArrayDrawsACopyAtEveryPlaceAndLeavesTheSourceAlone) {
    DriverScene s(kW, kH);
    const std::vector<int> quad = {0, 1, 2, 0, 2, 3};
    CMeshObject* source =
        FacetedMesh({{-0.4f, -0.4f, 0}, {0.4f, -0.4f, 0}, {0.4f, 0.4f, 0}, {-0.4f, 0.4f, 0}}, quad,
                    {{0, 0, 1}, {0, 0, 1}});
    s.Add(source);
    source->SetPathPosition(CVector(-3, 1.5, -8));
    auto* clone = dynamic_cast<KTCloneObject*>(KTCloneObject::MakeClone(source, s.scene));
    ASSERT_NE(clone, nullptr);
    clone->UseSourceTransform(false);
    clone->SetObjectFlagBits(C3DObject::kUserObject);
    s.scene->AddChild(clone);
    clone->SetPathPosition(CVector(-2, -1, -8));
    // Two copies along x 1.5 apart, one along y (1.2 up) from each x place; z has no spacing.
    ASSERT_TRUE(clone->SetArrayCountX(2));
    ASSERT_TRUE(clone->SetArrayCountY(1));
    ASSERT_TRUE(clone->SetArrayCountZ(3));
    clone->SetArraySpacingX(1.5);
    clone->SetArraySpacingY(1.2);
    s.scene->SetTime(0.0);
    const CMatrix sourcePlace = source->GetTransform()->matrix;
    Movie m(kW, kH);
    s.driver.renderer = &m.movie;
    ASSERT_TRUE(s.driver.Render(0, -1, 1, 1, nullptr));
    m.movie.RenderFrame(0, true);
    m.Save("polmo_driver_clone_array.png");
    auto shown = [&](double x, double y) {
        double px, py;
        s.Screen({x, y, -8}, px, py);
        return m.Pixel(int(px), int(py)) == 0x0000FFu;
    };
    EXPECT_TRUE(shown(-3, 1.5)); // the source
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 1; ++j)
            EXPECT_TRUE(shown(-2 + 1.5 * i, -1 + 1.2 * j)) << i << "," << j;
    // Between the places, and where a z spacing of 0 would have put copies, nothing.
    EXPECT_FALSE(shown(-2 + 0.75, -1));
    EXPECT_FALSE(shown(-2, -1 + 0.6));
    EXPECT_FALSE(shown(2.5, -1));
    EXPECT_EQ(source->GetParent(), s.scene);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_DOUBLE_EQ(source->GetTransform()->matrix.m[r][c], sourcePlace.m[r][c]);
}

// A clone of a group: the clone's children (clones of the group's meshes) at each array place, placed
// by their own transform times the place.
TEST(KTPolmoRenderDriverTest, AnArrayOfAGroupCloneRepeatsTheGroupsMeshes) {
    DriverScene s(kW, kH);
    auto* group = new C3DObject;
    group->EnableUndo();
    group->SetObjectFlagBits(C3DObject::kUserObject);
    s.scene->AddChild(group);
    group->SetPathPosition(CVector(-2, 0, -8));
    const std::vector<int> quad = {0, 1, 2, 0, 2, 3};
    CMeshObject* mesh = FacetedMesh({{-0.4f, -0.4f, 0}, {0.4f, -0.4f, 0}, {0.4f, 0.4f, 0}, {-0.4f, 0.4f, 0}},
                                    quad, {{1, 0, 0}, {1, 0, 0}});
    group->AddChild(mesh);
    mesh->SetPathPosition(CVector(0, 1, 0));
    auto* clone = dynamic_cast<KTCloneObject*>(KTCloneObject::MakeClone(group, s.scene));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetChildCount(), 1);
    clone->UseSourceTransform(false);
    clone->SetObjectFlagBits(C3DObject::kUserObject);
    clone->GetChildAt(0)->SetObjectFlagBits(C3DObject::kUserObject);
    // The group leaves the tree: the clone shows it.
    s.scene->AddChild(clone);
    s.scene->RemoveChild(group, false);
    clone->SetPathPosition(CVector(-2, -1, -8));
    ASSERT_TRUE(clone->SetArrayCountX(2));
    clone->SetArraySpacingX(2.0);
    s.scene->SetTime(0.0);
    Movie m(kW, kH);
    s.driver.renderer = &m.movie;
    ASSERT_TRUE(s.driver.Render(0, -1, 1, 1, nullptr));
    m.movie.RenderFrame(0, true);
    m.Save("polmo_driver_group_clone_array.png");
    auto shown = [&](double x, double y) {
        double px, py;
        s.Screen({x, y, -8}, px, py);
        return m.Pixel(int(px), int(py)) == 0xFF0000u;
    };
    for (int i = 0; i <= 2; ++i)
        EXPECT_TRUE(shown(-2 + 2.0 * i, 0)) << i;
    EXPECT_FALSE(shown(-1, 0));
    EXPECT_FALSE(shown(-2, 1)); // the group's old place
}

// Outlines where the view clips the geometry end on the view's sides: the far sides at width and height
// (as the GL viewport maps the view), not a sample short or beyond.
TEST(KTPolmoRenderDriverTest, OutlinesClippedByTheViewEndOnTheMappedView) {
    const std::vector<int> quad = {0, 1, 2, 0, 2, 3};
    struct Case {
        const char* what;
        float x0, y0, x1, y1; // world, at z = -8
        bool left, top, right, bottom;
    } cases[] = {
        {"larger than the view", -30, -30, 30, 30, true, true, true, true},
        {"over the right and lower sides", 0.5f, -30, 30, -0.5f, false, false, true, true},
        {"over the left and upper sides", -30, 0.5f, -0.5f, 30, true, true, false, false},
    };
    for (const Case& c : cases) {
        DriverScene s(kW, kH);
        s.Add(FacetedMesh({{c.x0, c.y0, -8}, {c.x1, c.y0, -8}, {c.x1, c.y1, -8}, {c.x0, c.y1, -8}}, quad,
                          {{1, 0, 0}, {1, 0, 0}}));
        Movie m(kW, kH);
        s.driver.renderer = &m.movie;
        ASSERT_TRUE(s.driver.Render(0, -1, 1, 1, nullptr)) << c.what;
        std::vector<KTRenderShapeDef*> shapes;
        KTRenderDictionary& d = m.movie.GetDictionary();
        int32_t id = 0;
        for (KTPosition pos = d.GetStartPosition(); pos;) {
            KTRenderDefinition* def = d.GetNextDefinition(pos, id);
            if (def && def->m_type == KTRenderDefinition::kShape && id >= 0)
                shapes.push_back(static_cast<KTRenderShapeDef*>(def));
        }
        ASSERT_EQ(shapes.size(), 1u) << c.what;
        const KTIntRect& b = shapes[0]->m_bounds;
        if (c.left) {
            EXPECT_EQ(b.xmin, 0) << c.what;
        }
        if (c.top) {
            EXPECT_EQ(b.ymin, 0) << c.what;
        }
        if (c.right) {
            EXPECT_EQ(b.xmax, kW * 20) << c.what;
        }
        if (c.bottom) {
            EXPECT_EQ(b.ymax, kH * 20) << c.what;
        }
        // The sides inside the view follow the geometry to within a sample (20 / 8 twips).
        if (c.left == c.right)
            continue;
        double x, y;
        s.Screen({c.left ? c.x1 : c.x0, c.top ? c.y0 : c.y1, -8}, x, y);
        EXPECT_NEAR(c.left ? b.xmax : b.xmin, x * 20, 2.5) << c.what;
        EXPECT_NEAR(c.top ? b.ymax : b.ymin, y * 20, 2.5) << c.what;
    }
}

// Lit fills: outside the flat fill mode the corners take the colours the mesh's lighting gives them
// (ShadeCornerColors with the mesh in its world place, seen from the camera), so a square lit from
// near its left end is brighter there; the flat mode keeps the material's colour everywhere.
TEST(KTPolmoRenderDriverTest, LitCornerColoursShadeTheFillOutsideTheFlatMode) {
    const std::vector<int> quad = {0, 1, 2, 0, 2, 3};
    auto render = [&](int fillMode, std::vector<CColor>* corners, const char* picture) {
        DriverScene s(kW, kH);
        CMeshObject* mesh = FacetedMesh({{-3, -1, -6}, {3, -1, -6}, {3, 1, -6}, {-3, 1, -6}}, quad,
                                        {{0.8f, 0.6f, 0.4f}, {0.8f, 0.6f, 0.4f}});
        s.Add(mesh);
        CLightObject* light = s.scene->AddNewLight(false, false, false);
        light->GetTransform()->SetMatricesIdentity();
        light->SetLightPosition(CVector(-2.5, 0, -5));
        light->SetColor(CColor(1, 1, 1));
        s.scene->SetAmbientColor(CColor(0, 0, 0));
        s.driver.defaultStyles.SetFillMode(fillMode);
        Movie m(kW, kH);
        s.driver.renderer = &m.movie;
        EXPECT_TRUE(s.driver.Render(0, -1, 1, 1, nullptr));
        m.movie.RenderFrame(0, true);
        m.Save(picture);
        if (corners) {
            // The same lighting asked of the mesh directly.
            CDrawingParameters parameters;
            parameters.SetCamera(s.camera);
            CTransform world;
            mesh->GetWorldTransform(world, true, nullptr);
            corners->assign(size_t(3 * mesh->GetTriangleCount()), CColor());
            mesh->ShadeCornerColors(&parameters, corners->data(), world);
        }
        std::vector<uint32_t> row;
        double x, y;
        // Off the diagonal from (-3, -1) to (3, 1): the first point in the triangle of the two corners
        // nearest the light, the others in the other triangle.
        for (const double wx : {-2.5, 0.75, 2.5}) {
            s.Screen({wx, 0, -6}, x, y);
            row.push_back(m.Pixel(int(x), int(y)));
        }
        return row;
    };
    auto brightness = [](uint32_t rgb) { return int(rgb >> 16) + int(rgb >> 8 & 0xFF) + int(rgb & 0xFF); };
    const std::vector<uint32_t> flat = render(0, nullptr, "polmo_driver_flat_fill.png");
    EXPECT_EQ(flat[0], flat[2]);
    EXPECT_EQ(flat[0], 0xCC9966u);
    std::vector<CColor> corners;
    const std::vector<uint32_t> lit = render(1, &corners, "polmo_driver_lit_fill.png");
    EXPECT_GT(brightness(lit[0]), brightness(lit[1]) + 30);
    EXPECT_GE(brightness(lit[1]), brightness(lit[2]));
    // The corners' own colours: brightest at the corners nearest the light (vertices 0 and 3).
    ASSERT_EQ(corners.size(), 6u);
    EXPECT_GT(corners[0].m_red, corners[1].m_red);
    EXPECT_GT(corners[0].m_red, 0.1f);
}
