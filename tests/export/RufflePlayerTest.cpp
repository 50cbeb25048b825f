// Exported SWF files played in a real player: each chosen frame is exported on its own, played in the
// Ruffle web player in headless Chromium, and compared with what the movie's own rasteriser draws.
// The pictures go to <build>/test-output/ruffle/.

#include "export/KTRenderSWFFilter.h"

#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "tests/export/ExportTestMovies.h"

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

struct RasterTables {
    RasterTables() { BuildRasterTables(); }
};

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

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // rows from the top
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// The movie's own rasterisation of frame f over its background colour.
Picture Reference(KTRenderer& movie, int f) {
    movie.RenderFrame(f, true);
    const KTMemoryDIB* bitmap = movie.GetBitmap();
    const uint32_t bg = movie.GetBackgroundColor();
    const int back[3] = {int(bg >> 24), int((bg >> 16) & 0xFF), int((bg >> 8) & 0xFF)};
    Picture pic;
    pic.width = bitmap->GetWidth(), pic.height = bitmap->GetHeight();
    for (int y = 0; y < pic.height; ++y) {
        const uint8_t* row = bitmap->GetScanLine(y);
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* px = row + x * 4;
            const int a = px[3];
            const int rgb[3] = {px[2], px[1], px[0]};
            for (int ch = 0; ch < 3; ++ch)
                pic.rgb.push_back(uint8_t((rgb[ch] * a + back[ch] * (255 - a) + 127) / 255));
        }
    }
    return pic;
}

Picture ReadPng(const fs::path& path) {
    KTMemoryDIB dib;
    int severity = 0;
    KTString reason, description;
    Picture pic;
    if (!dib.ReadImageFile(path.c_str(), severity, reason, description))
        return pic;
    pic.width = dib.GetWidth(), pic.height = dib.GetHeight();
    const int bytes = dib.GetBitsPerPixel() / 8;
    for (int y = 0; y < pic.height; ++y) {
        const uint8_t* row = dib.GetScanLine(y);
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* px = row + x * bytes;
            pic.rgb.insert(pic.rgb.end(), {px[2], px[1], px[0]});
        }
    }
    return pic;
}

void WritePng(const Picture& pic, const fs::path& path) {
    KTMemoryDIB dib;
    dib.Create(pic.width, pic.height, 32);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            uint8_t* px = dib.GetScanLine(y) + x * 4;
            const uint8_t* c = pic.At(x, y);
            px[0] = c[2], px[1] = c[1], px[2] = c[0], px[3] = 255;
        }
    KTMemoryDIB::WriteImageFile(dib, path.c_str(), "PNG", true, 100);
}

// The drawn area leaves out the antialiased boundary pixels (within one pixel of an edge of the
// reference): the rasteriser samples up to a quarter pixel left of the exact position (its 16.16 view
// scale of 1/5 twip per sample is truncated) and draws strokes narrower than a player does, so those
// pixels measure sampling, not content.
struct Comparison {
    double psnr = 0;    // over the drawn area
    double farBad = 0;  // share of the pixels away from edges that differ by more than 16
    Picture difference; // red where a pixel away from edges differs
};

Comparison Compare(const Picture& ref, const Picture& got, const uint8_t background[3]) {
    const int w = ref.width, h = ref.height;
    auto differs = [](const uint8_t* a, const uint8_t* b, int limit) {
        for (int ch = 0; ch < 3; ++ch)
            if (std::abs(int(a[ch]) - int(b[ch])) > limit)
                return true;
        return false;
    };
    // Edges of the reference: pixels whose right or lower neighbour differs visibly.
    std::vector<uint8_t> edge(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if ((x + 1 < w && differs(ref.At(x, y), ref.At(x + 1, y), 8)) ||
                (y + 1 < h && differs(ref.At(x, y), ref.At(x, y + 1), 8))) {
                edge[size_t(y) * size_t(w) + size_t(x)] = 1;
            }
        }
    Comparison result;
    result.difference = ref;
    double squared = 0;
    int64_t drawn = 0, far = 0, bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* a = ref.At(x, y);
            const uint8_t* b = got.At(x, y);
            // Distance to the nearest reference edge pixel, up to 3.
            int distance = 3;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < w && yy < h && edge[size_t(yy) * size_t(w) + size_t(xx)])
                        distance = std::min(distance, std::max(std::abs(dx), std::abs(dy)));
                }
            const bool nearEdge = distance <= 2;
            if (distance > 1 && (differs(a, background, 0) || differs(b, background, 0))) {
                ++drawn;
                for (int ch = 0; ch < 3; ++ch)
                    squared += double(int(a[ch]) - int(b[ch])) * double(int(a[ch]) - int(b[ch]));
            }
            uint8_t* mark = &result.difference.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            mark[0] = mark[1] = mark[2] = uint8_t((a[0] + a[1] + a[2]) / 6 + 128);
            if (!nearEdge) {
                ++far;
                if (differs(a, b, 16)) {
                    ++bad;
                    mark[0] = 255, mark[1] = 0, mark[2] = 0;
                }
            }
        }
    const double mse = drawn ? squared / (3.0 * double(drawn)) : 0;
    result.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    result.farBad = far ? double(bad) / double(far) : 0;
    return result;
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
