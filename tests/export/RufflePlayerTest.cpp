// Exported SWF files played in a real player: each chosen frame is exported on its own, played in the
// Ruffle web player in headless Chromium, and compared with what the movie's own rasteriser draws.
// The pictures go to <build>/test-output/ruffle/.

#include "export/KTRenderSWFFilter.h"

#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "tests/export/ExportTestMovies.h"
#include "tests/export/PictureCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace exporttest;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 200, kHeight = 150;

fs::path ToolsDir() {
    if (const char* dir = std::getenv("KALVO_RUFFLE_DIR"))
        return dir;
    return fs::path(KALVO_SOURCE_DIR) / "build" / "tools" / "ruffle";
}

fs::path OutputDir() {
    return fs::path(KALVO_BINARY_DIR) / "test-output" / "ruffle";
}

// Why the player cannot run here, or empty when it can.
std::string MissingTools() {
    if (std::system("node --version > /dev/null 2>&1") != 0)
        return "node is not installed";
    const char* chromium = std::getenv("KALVO_CHROMIUM");
    if (!fs::exists(chromium ? chromium : "/usr/bin/chromium-headless-shell"))
        return "chromium-headless-shell is not installed (scripts/packages.txt)";
    if (!fs::exists(ToolsDir() / "node_modules" / "@ruffle-rs" / "ruffle" / "ruffle.js") ||
        !fs::exists(ToolsDir() / "node_modules" / "puppeteer-core"))
        return "the Ruffle player is not installed in " + ToolsDir().string() +
               " (run scripts/install-ruffle)";
    return {};
}

// Shapes, a stroke, two fills on one shared edge, a curve with a linear gradient, a radial gradient
// under a mask, a bitmap with alpha, colour transforms; three frames with place, move and remove.
void PlayerMovie(KTRenderer& movie) {
    MakeMovie(movie, 3, kWidth, kHeight);
    movie.SetBackgroundColor(0xF0E8D0FF);
    Rectangle(movie, 1, KTIntRect(0, 0, 1200, 800), 0xE03020FF, 0x101010FF, 60);

    movie.BeginShape(2, KTIntRect(0, 0, 1200, 600));
    movie.AddShapeFillStyle(1, KTFillStyleColor(0x20A040FF));
    movie.AddShapeFillStyle(2, KTFillStyleColor(0x2040E0FF));
    const KTIntPoint q[6] = {{0, 0}, {600, 0}, {1200, 0}, {1200, 600}, {600, 600}, {0, 600}};
    const int b = movie.AddShapePoints(q, 6);
    auto edge = [&](int s, int e, int f0, int f1) {
        movie.SelectShapeFillStyle(0, f0, false);
        movie.SelectShapeFillStyle(1, f1, false);
        KTRenderEdge r;
        r.m_start = uint32_t(b + s), r.m_end = uint32_t(b + e);
        movie.AddShapeStyledEdge(r);
    };
    edge(0, 1, 0, 1), edge(1, 4, 2, 1), edge(4, 5, 0, 1), edge(5, 0, 0, 1);
    edge(1, 2, 0, 2), edge(2, 3, 0, 2), edge(3, 4, 0, 2);
    movie.EndShape();

    // A curved shape filled with a linear gradient across it.
    movie.BeginShape(3, KTIntRect(0, 0, 1200, 1000));
    KTFillStyleGradient g;
    g.m_type = KTFillStyleGradient::kLinear;
    g.m_matrix = KTFixedMatrix(2400, 0, 0, 2400, 600, 500); // the 32768-twip gradient square over 1200 twips
    g.AddPoint(0, KTColorRGBA(0xFFD000FF));
    g.AddPoint(255, KTColorRGBA(0x6000C0FF));
    movie.AddShapeFillStyle(1, g);
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint c[4] = {{0, 1000}, {1200, 1000}, {600, 0}, {600, 700}};
    const int k = movie.AddShapePoints(c, 4);
    KTRenderEdge arc;
    arc.m_start = uint32_t(k + 1), arc.m_end = uint32_t(k), arc.m_control = k + 3;
    movie.AddShapeStyledEdge(arc);
    KTRenderEdge side;
    side.m_start = uint32_t(k), side.m_end = uint32_t(k + 2);
    side.m_control = -1;
    movie.AddShapeStyledEdge(side);
    side.m_start = uint32_t(k + 2), side.m_end = uint32_t(k + 1);
    movie.AddShapeStyledEdge(side);
    movie.EndShape();

    // A radial gradient square.
    movie.BeginShape(4, KTIntRect(0, 0, 1000, 1000));
    KTFillStyleGradient r;
    r.m_type = KTFillStyleGradient::kRadial;
    r.m_matrix = KTFixedMatrix(2000, 0, 0, 2000, 500, 500);
    r.AddPoint(0, KTColorRGBA(0xFFFFFFFF));
    r.AddPoint(128, KTColorRGBA(0x00B0B0FF));
    r.AddPoint(255, KTColorRGBA(0x003050FF));
    movie.AddShapeFillStyle(1, r);
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint s[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    const int m = movie.AddShapePoints(s, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(m + i), e.m_end = uint32_t(m + (i + 1) % 4);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();
    // The mask: a diamond.
    Polygon(movie, 5, {{500, 0}, {1000, 500}, {500, 1000}, {0, 500}}, 0x000000FF);

    // A 32 × 32 bitmap whose right half is transparent, shown one pixel per pixel.
    KTMemoryDIB* bitmap = movie.BeginBitmap(8);
    bitmap->Create(32, 32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* px = bitmap->GetRowAddress(y) + x * 4;
            const bool inside = x < 20;
            px[0] = inside ? uint8_t(y * 8) : 0, px[1] = inside ? uint8_t(x * 12) : 0;
            px[2] = inside ? 200 : 0, px[3] = inside ? 255 : 0;
        }
    bitmap->SetFormatFlags(KTMemoryDIB::kFormatAlpha);
    movie.EndBitmap();
    movie.BeginShape(6, KTIntRect(0, 0, 640, 640));
    KTFillStyleBitmap bf;
    bf.m_bitmap = bitmap;
    bf.m_bitmapId = 8;
    bf.m_fillType = KTFillStyleBitmap::kClipped;
    bf.m_matrix = KTFixedMatrix(20 << 16, 0, 0, 20 << 16, 0, 0);
    bf.UpdateTransparency();
    movie.AddShapeFillStyle(1, bf);
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint p[4] = {{0, 0}, {640, 0}, {640, 640}, {0, 640}};
    const int n = movie.AddShapePoints(p, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(n + i), e.m_end = uint32_t(n + (i + 1) % 4);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();

    Place(movie, 0, 1, 1, Translate(400, 400));
    Place(movie, 0, 2, 2, Translate(2000, 300));
    KTRenderPlaceObject tinted(3, 3, Translate(300, 1600));
    KTColorTransform cx;
    cx.m_redMultiply = 160, cx.m_blueAdd = 50;
    tinted.SetColorTransform(cx);
    AddTag(movie, 0, tinted);
    KTRenderPlaceObject mask(5, 4, Translate(1900, 1500));
    // The mask clips depth 5; nothing lies at its clip depth 6 itself, where the movie's masks (depths
    // strictly below the clip depth) and SWF's (depths up to it) would differ.
    mask.SetClipDepth(6);
    AddTag(movie, 0, mask);
    Place(movie, 0, 4, 5, Translate(2100, 1500));
    Place(movie, 0, 6, 7, Translate(3200, 400));
    Move(movie, 1, 1, Translate(700, 600));
    KTRenderPlaceObject faded(2);
    faded.SetMove();
    KTColorTransform half;
    half.m_alphaMultiply = 128;
    faded.SetColorTransform(half);
    AddTag(movie, 1, faded);
    Remove(movie, 2, 2);
    Place(movie, 2, 3, 8, KTFixedMatrix(0xB505, 0xB505, -0xB505, 0xB505, 2600, 300));
}

} // namespace

TEST(RufflePlayer, ExportedFramesPlayAsTheMovieDrawsThem) {
    const std::string missing = MissingTools();
    if (!missing.empty())
        GTEST_SKIP() << "the SWF player comparison needs the player: " << missing;
    static const RasterTables tables;
    const fs::path out = OutputDir();
    fs::create_directories(out);

    KTRenderer movie;
    PlayerMovie(movie);
    const int frames[] = {0, 1, 2};
    std::string jobs = "[";
    for (int f : frames) {
        KTRenderSWFFilter filter;
        const fs::path swf = out / ("frame" + std::to_string(f) + ".swf");
        ASSERT_TRUE(filter.ExportMovieFrames(&movie, swf.c_str(), 1, &f)) << filter.GetErrorText();
        jobs += std::string(f ? "," : "") + "{\"swf\": \"" + swf.string() + "\", \"png\": \"" +
                (out / ("frame" + std::to_string(f) + "-ruffle.png")).string() +
                "\", \"width\": " + std::to_string(kWidth) + ", \"height\": " + std::to_string(kHeight) + "}";
    }
    jobs += "]";
    { std::ofstream(out / "jobs.json") << jobs; }
    const fs::path script = fs::path(KALVO_SOURCE_DIR) / "tests" / "export" / "ruffle" / "capture.mjs";
    const std::string command = "node '" + script.string() + "' '" + ToolsDir().string() + "' '" +
                                (out / "jobs.json").string() + "' > '" + (out / "capture.log").string() +
                                "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the player failed; see " << (out / "capture.log");

    const uint32_t bg = movie.GetBackgroundColor();
    const uint8_t background[3] = {uint8_t(bg >> 24), uint8_t(bg >> 16), uint8_t(bg >> 8)};
    for (int f : frames) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const Picture ref = Reference(movie, f);
        const Picture got = ReadPng(out / ("frame" + std::to_string(f) + "-ruffle.png"));
        ASSERT_EQ(got.width, ref.width);
        ASSERT_EQ(got.height, ref.height);
        WritePng(ref, out / ("frame" + std::to_string(f) + "-reference.png"));
        const Comparison c = Compare(ref, got, background);
        WritePng(c.difference, out / ("frame" + std::to_string(f) + "-difference.png"));
        EXPECT_GE(c.psnr, 30.0);
        EXPECT_LE(c.farBad, 0.005);
        std::printf(
            "frame %d: PSNR %.1f dB over the drawn area, %.3f %% of the pixels away from edges differ\n", f,
            c.psnr, 100 * c.farBad);
    }
}
