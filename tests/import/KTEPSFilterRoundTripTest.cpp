// Movies written by the EPS export, plain and in the Illustrator form, come back through Ghostscript as
// shapes whose control points and handles are the movie's points carried through the same arithmetic:
// twips to points, points to the 1000-per-inch device (y up, as painted), then minus the centre of all
// outlines and times 0.001. The Illustrator body behind the start-up prolog and a PDF made by
// Ghostscript's pdfwrite give the same shapes.

#include "export/KTRenderEPSFilter.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"

#include "tests/export/ExportTestMovies.h"
#include "tests/import/KTEPSFilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace epstest;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 200, kHeight = 150; // pixels of 20 twips

struct ExpectedShape {
    std::vector<CVector> points;   // the corners and curve ends, device units
    std::vector<CVector> controls; // the cubic control points, device units
    uint32_t color;                // 0xRRGGBB
};

CVector Device(double twipsX, double twipsY) {
    const double px = twipsX / 20.0, py = kHeight - twipsY / 20.0;
    return CVector(px * 1000.0 / 72.0, py * 1000.0 / 72.0, 0.0);
}

// The movie: a background, a triangle, a peak over a curved base and a square in four colours, and a
// stroked polyline that has no fill.
void BuildMovie(KTRenderer& movie, std::vector<ExpectedShape>& fills) {
    using namespace exporttest;
    MakeMovie(movie, 1, kWidth, kHeight);
    const auto polygon = [&](int id, std::vector<KTIntPoint> points, uint32_t rgb) {
        Polygon(movie, id, points, rgb << 8 | 0xFF);
        Place(movie, 0, id, id);
        ExpectedShape e{{}, {}, rgb};
        for (const KTIntPoint& p : points)
            e.points.push_back(Device(p.x, p.y));
        fills.push_back(e);
    };
    polygon(1, Corners(KTIntRect(0, 0, kWidth * 20, kHeight * 20)), 0x808080);
    polygon(2, {{400, 400}, {1600, 400}, {1000, 1400}}, 0xFF0000);
    // The peak: base corners (0, h) and (w, h), apex (w/2, 0), the base a quadratic through (w/2, 0.7h).
    const int w = 1200, h = 1000, tx = 2000, ty = 1000;
    CurvedPeak(movie, 3, w, h, KTFillStyleColor(0x0000FFFF));
    Place(movie, 0, 3, 3, Translate(tx, ty));
    {
        const CVector a = Device(tx + 0, ty + h), b = Device(tx + w, ty + h),
                      q = Device(tx + w / 2, ty + h * 7 / 10);
        ExpectedShape e{{a, b, Device(tx + w / 2, ty)},
                        {(a + q * 2.0) * (1.0 / 3.0), (b + q * 2.0) * (1.0 / 3.0)},
                        0x0000FF};
        fills.push_back(e);
    }
    polygon(4, Corners(KTIntRect(3400, 200, 3800, 600)), 0x00C000);
    Polygon(movie, 5, {{200, 2000}, {1800, 2000}, {1800, 2600}}, 0, 0x20A0E0FF, 40);
    Place(movie, 0, 5, 5);
}

bool Near(const CVector& a, const CVector& b, double tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= 1e-9;
}

bool Contains(const std::vector<CVector>& set, const CVector& v, double tolerance) {
    return std::any_of(set.begin(), set.end(), [&](const CVector& s) { return Near(s, v, tolerance); });
}

uint32_t Rgb(const CColor& c) {
    const auto byte = [](float v) { return uint32_t(std::lround(v * 255.0f)); };
    return byte(c.m_red) << 16 | byte(c.m_green) << 8 | byte(c.m_blue);
}

CMaterial* MaterialOf(const CBezierObject* shape) {
    CSurfaceMaterial* surface = shape->GetSurface(0);
    return surface ? surface->GetEffectiveMaterial() : nullptr;
}

// The fills of the result against the movie's: one shape each, in drawing order, with its corners, curve
// ends and handles, and its own material in its colour named after the file.
void ExpectShapes(C3DObject* result, const std::vector<ExpectedShape>& fills, const std::string& base,
                  size_t strokeShapes) {
    ASSERT_NE(result, nullptr);
    const std::vector<CBezierObject*> shapes = Shapes(result);
    ASSERT_EQ(shapes.size(), fills.size() + strokeShapes);
    // The centre of the bounds of every outline (the background's corners span them all).
    CVector low(2e10, 2e10, 0), high(-2e10, -2e10, 0);
    for (const ExpectedShape& e : fills)
        for (const CVector& p : e.points)
            low.x = std::min(low.x, p.x), low.y = std::min(low.y, p.y), high.x = std::max(high.x, p.x),
            high.y = std::max(high.y, p.y);
    const CVector centre((low.x + high.x) / 2, (low.y + high.y) / 2, 0);
    const auto scene = [&](const CVector& d) { return (d - centre) * 0.001; };
    constexpr double kTolerance = 1.01e-3; // one device unit: the device rounds to whole units
    for (size_t i = 0; i < fills.size(); ++i) {
        SCOPED_TRACE("shape " + std::to_string(i));
        const ExpectedShape& e = fills[i];
        std::vector<CVector> points, controls;
        for (const CVector& p : e.points)
            points.push_back(scene(p));
        for (const CVector& c : e.controls)
            controls.push_back(scene(c));
        const std::vector<CBezierPath*> paths = Paths(shapes[i]);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_TRUE(paths[0]->IsClosed());
        const std::vector<CBezierControlPoint*> got = Points(paths[0]);
        EXPECT_EQ(got.size(), e.points.size());
        size_t handles = 0;
        for (const CBezierControlPoint* p : got) {
            EXPECT_TRUE(Contains(points, p->GetPosition(), kTolerance))
                << p->GetPosition().x << " " << p->GetPosition().y;
            for (const auto& [direction, length] : {std::pair(p->GetOutDirection(), p->GetOutLength()),
                                                    std::pair(p->GetInDirection(), p->GetInLength())}) {
                if (length == 0.0)
                    continue;
                ++handles;
                EXPECT_TRUE(Contains(controls, p->GetPosition() + direction * length, kTolerance));
            }
        }
        EXPECT_EQ(handles, e.controls.size());
        CMaterial* material = MaterialOf(shapes[i]);
        ASSERT_NE(material, nullptr);
        for (int s = 1; s < 3; ++s)
            EXPECT_EQ(shapes[i]->GetSurface(s)->GetEffectiveMaterial(), material);
        char name[64];
        std::snprintf(name, sizeof name, " Material%02zu", i + 1);
        EXPECT_EQ(std::string(material->GetDescription().GetString()), base + name);
        EXPECT_EQ(Rgb(material->finish.colorMap.baseColor), e.color);
        const CColor half(material->finish.ambient.m_red * 2, material->finish.ambient.m_green * 2,
                          material->finish.ambient.m_blue * 2);
        EXPECT_EQ(Rgb(half), e.color);
        EXPECT_EQ(material->finish.phongSize, 20.0f);
    }
    // The stroke comes back as the outline of the stroked area: the polyline widened by half the line
    // width (20 twips), in the line's colour.
    const double halfWidth = 20.0 / 20.0 * 1000.0 / 72.0;
    for (size_t i = fills.size(); i < shapes.size(); ++i) {
        CVector a, b;
        shapes[i]->GetOutline()->GetBounds(a, b, true);
        const CVector p = scene(Device(200, 2000)), q = scene(Device(1800, 2600));
        const CVector expectedLow =
            CVector(std::min(p.x, q.x), std::min(p.y, q.y), 0) - CVector(halfWidth, halfWidth, 0) * 0.001;
        const CVector expectedHigh =
            CVector(std::max(p.x, q.x), std::max(p.y, q.y), 0) + CVector(halfWidth, halfWidth, 0) * 0.001;
        // Round joins reach half the width past every corner.
        EXPECT_NEAR(a.x, expectedLow.x, 2e-3);
        EXPECT_NEAR(a.y, expectedLow.y, 2e-3);
        EXPECT_NEAR(b.x, expectedHigh.x, 2e-3);
        EXPECT_NEAR(b.y, expectedHigh.y, 2e-3);
        EXPECT_EQ(Rgb(MaterialOf(shapes[i])->finish.colorMap.baseColor), 0x20A0E0u);
    }
}

// The hook's records of the file, kept as a seed of the record reader's fuzz target (fuzz/corpus/eps/).
void SaveSeed(const fs::path& file, const char* prolog = nullptr) {
    const fs::path seeds = fs::path(KALVO_BINARY_DIR) / "test-output" / "eps-import" / "seeds";
    fs::create_directories(seeds);
    const fs::path bin = fs::path(KALVO_BINARY_DIR) / "bin";
    const std::string command =
        "gs -q -dSAFER -dNOPAUSE -dBATCH -dNOPROMPT -sDEVICE=nullpage -r1000 "
        "-dDEVICEWIDTHPOINTS=792 -dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -dNEWPDF=false '" +
        (bin / "pathhook.ps").string() + "' " +
        (prolog ? "'" + (bin / prolog).string() + "' " : std::string()) + "'" + file.string() + "' > '" +
        (seeds / (file.filename().string() + ".txt")).string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

class EPSRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        if (platform::PostScriptInterpreter::FindGhostscript().empty())
            GTEST_SKIP() << "Ghostscript is needed (ghostscript)";
        m_previous = KTEPSFilter::SetShapeSetChooser([] { return 2; });
    }
    void TearDown() override { KTEPSFilter::SetShapeSetChooser(m_previous); }

    fs::path Export(const fs::path& folder, const char* name, bool illustrator) {
        KTRenderer movie;
        m_fills.clear();
        BuildMovie(movie, m_fills);
        KTRenderEPSFilter filter;
        filter.m_illustrator = illustrator;
        const fs::path path = folder / name;
        EXPECT_TRUE(filter.ExportMovie(&movie, path.c_str())) << filter.GetErrorText().GetString();
        return path;
    }

    std::vector<ExpectedShape> m_fills;
    KTEPSFilter::ShapeSetChooser m_previous;
};

} // namespace

TEST_F(EPSRoundTrip, PlainAndIllustratorDocumentsImportAsTheMoviesShapes) {
    const fs::path folder = Folder("roundtrip");
    for (bool illustrator : {false, true}) {
        SCOPED_TRACE(illustrator ? "Illustrator form" : "plain EPS");
        const fs::path eps = Export(folder, illustrator ? "movie-ai.eps" : "movie.eps", illustrator);
        for (bool flag : {false, true}) {
            C3DObject* result = Import(eps, flag);
            ExpectShapes(result, m_fills, illustrator ? "movie-ai" : "movie", 1);
            if (result)
                result->Release();
        }
        EXPECT_TRUE(ChildReaped());
        SaveSeed(eps);
    }
}

TEST_F(EPSRoundTrip, IllustratorBodyBehindTheStartupPrologGivesTheSameShapes) {
    const fs::path folder = Folder("body");
    const std::string text = ReadFile(Export(folder, "movie.eps", true));
    const size_t begin = text.find("%%BeginProlog"), end = text.find("%%EndProlog");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string body = text.substr(0, begin) + text.substr(end + std::strlen("%%EndProlog\r\n"));
    ASSERT_EQ(body.find("Adobe_Illustrator_AI5 80 dict"), std::string::npos);
    WriteFile(folder / "body.ai", body);
    C3DObject* result = Import(folder / "body.ai", true);
    ExpectShapes(result, m_fills, "body", 1);
    if (result)
        result->Release();
    SaveSeed(folder / "body.ai", "aistartup.ps");
    // Without the prolog the body's operators are undefined: nothing is painted.
    EXPECT_EQ(Import(folder / "body.ai", false), nullptr);
}

TEST_F(EPSRoundTrip, PdfMadeByGhostscriptImportsTheSameOutlinesWithoutTheProlog) {
    const fs::path folder = Folder("pdf");
    const fs::path eps = Export(folder, "movie.eps", false);
    const fs::path pdf = folder / "movie.pdf";
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o '" + pdf.string() +
                                "' '" + eps.string() + "' > '" + (folder / "gs.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(folder / "gs.log");
    for (bool flag : {false, true}) {
        C3DObject* result = Import(pdf, flag);
        ExpectShapes(result, m_fills, "movie", 1);
        if (result)
            result->Release();
    }
    SaveSeed(pdf);
}
