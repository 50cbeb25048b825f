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
    TwinSquares(movie, 2, 600, 0x20A040FF, 0x2040E0FF);
    // The 32768-twip gradient square over the shape's 1200 twips.
    CurvedPeak(movie, 3, 1200, 1000,
               Gradient(KTFillStyleGradient::kLinear, KTFixedMatrix(2400, 0, 0, 2400, 600, 500),
                        {{0, 0xFFD000FF}, {255, 0x6000C0FF}}));
    const KTFillStyleGradient radial =
        Gradient(KTFillStyleGradient::kRadial, KTFixedMatrix(2000, 0, 0, 2000, 500, 500),
                 {{0, 0xFFFFFFFF}, {128, 0x00B0B0FF}, {255, 0x003050FF}});
    FilledPolygon(movie, 4, Corners(KTIntRect(0, 0, 1000, 1000)), &radial);
    // The mask: a diamond.
    Polygon(movie, 5, {{500, 0}, {1000, 500}, {500, 1000}, {0, 500}}, 0x000000FF);
    // A 32 × 32 bitmap whose right part is transparent.
    BitmapSquare(movie, 6, 8, 32, [](int x, int y, uint8_t* px) {
        const bool inside = x < 20;
        px[0] = inside ? uint8_t(y * 8) : 0, px[1] = inside ? uint8_t(x * 12) : 0;
        px[2] = inside ? 200 : 0, px[3] = inside ? 255 : 0;
    });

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
