// The bitmap sequence writer: every export type's files read back through FFmpeg's image demuxer with
// their sizes, formats and pixels; the 32-bit form composing each frame's bitmaps with their alpha;
// frame naming and order, progress, and failures that leave no files. Files go to
// <build>/test-output/bitmap/.

#include "export/KTRenderBitmapFilter.h"

#include "tests/export/FFmpegTools.h"
#include "tests/export/PictureCompare.h"
#include "tests/export/VectorTestSupport.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

using namespace exporttest;
namespace fs = std::filesystem;

namespace {

// The folder is wiped before it is made again, because the tests list it and compare whole name
// lists: a file left by an earlier run, or by the previous case that used the same name, would
// count as output. A second call with the same name therefore throws away what the first one got.
fs::path Folder(const std::string& name) {
    const fs::path dir = fs::path(KALVO_BINARY_DIR) / "test-output" / "bitmap" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

bool HaveFFmpeg() {
    return ffmpeg_tools::Have("ffmpeg") && ffmpeg_tools::Have("ffprobe");
}

// Every picture of an image sequence decoded by FFmpeg's image2 demuxer (input: a file or a
// "%04d" pattern), as RGBA rows from the top; frames counts them.
std::vector<uint8_t> DecodeImages(const fs::path& input, int& frames, int width, int height,
                                  const std::string& codec = "") {
    int code = 0;
    // The demuxer does not know every extension: the decoder can be named.
    const std::string decoder = codec.empty() ? "" : " -c:v " + codec;
    // -xerror turns a decoding error into a non-zero exit code, and stderr is dropped so that the
    // bytes read back are pixels and nothing else. -nostdin keeps ffmpeg from taking the test
    // run's input.
    const std::vector<uint8_t> out = ffmpeg_tools::Run(
        "ffmpeg -nostdin -v error -xerror -f image2" + decoder + " -i " +
            ffmpeg_tools::Quote(input.string()) + " -f rawvideo -pix_fmt rgba - 2>/dev/null",
        &code);
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    // -1 stands for a failed run or an output that is no whole number of pictures, such as one of
    // another size. At 200 x 150 a picture has 120000 bytes, so 360000 bytes count as 3 frames.
    // Callers check the count before they index the pixels.
    frames = code == 0 && frameBytes > 0 && out.size() % frameBytes == 0 ? int(out.size() / frameBytes) : -1;
    return out;
}

// ffprobe's codec name and size of one file.
std::string CodecAndSize(const fs::path& file) {
    const ffmpeg_tools::Probe p = ffmpeg_tools::ProbeFile(file);
    // A key that ffprobe did not report becomes "?", so the comparison fails with a readable text
    // instead of an exception.
    auto get = [&](const char* key) {
        auto it = p.stream.find(key);
        return it == p.stream.end() ? std::string("?") : it->second;
    };
    return get("codec_name") + " " + get("width") + "x" + get("height");
}

// Compares the three colour channels and leaves alpha out; rgba must hold as many pixels as ref.
// Equal pictures give 99. At 200 x 150 a single channel off by one gives about 97.7, so a limit of
// 99 means pixel-exact there. In pictures above roughly 40000 pixels one such difference would
// already pass it.
double Psnr(const Picture& ref, const uint8_t* rgba) {
    double squared = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const double d = double(ref.At(x, y)[ch]) -
                                 rgba[(size_t(y) * size_t(ref.width) + size_t(x)) * 4 + size_t(ch)];
                squared += d * d;
            }
    const double mse = squared / (3.0 * ref.width * ref.height);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// The extensions come from the string table, entry 450 for type 0 up to 458 for type 8. A missing
// entry gives an empty string, which the caller asserts against.
std::string ExportTypeExtension(int code) {
    KTString text;
    return text.LoadString(uint32_t(450 + code)) ? std::string(text.GetString()) : std::string();
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// Exports the three-frame scene once per type, then checks the file names, what ffprobe says of
// the first file, and the decoded pixels against the rasteriser's picture of the same frame.
TEST(BitmapFilter, EveryExportTypeReadsBackThroughFFmpeg) {
    if (!HaveFFmpeg())
        GTEST_SKIP() << "FFmpeg is needed (ffmpeg)";
    static const RasterTables tables;
    KTRenderer movie;
    ComparisonScene(movie);
    // The position in this table is the export type's code, so the rows must stay in the order of
    // the extension strings. The formats held to 30 dB lose colour detail by palette or
    // compression.
    struct Type {
        const char* codec;  // as ffprobe names it
        double minimumPsnr; // 99: every pixel exact
    } types[9] = {{"bmp", 99}, {"png", 99},   {"tiff", 99}, {"targa", 99}, {"gif", 30},
                  {"ppm", 99}, {"mjpeg", 30}, {"webp", 30}, {"psd", 99}};
    for (int code = 0; code < 9; ++code) {
        const std::string extension = ExportTypeExtension(code);
        SCOPED_TRACE("export type " + std::to_string(code) + " (" + extension + ")");
        ASSERT_FALSE(extension.empty());
        const fs::path out = Folder("type" + std::to_string(code));
        KTRenderBitmapFilter filter;
        // The type is chosen by this name, the extension in capitals, and has to be set before the
        // export starts.
        filter.m_formatName = Upper(extension).c_str();
        ASSERT_TRUE(filter.ExportMovie(&movie, (out / ("clip." + extension)).c_str()))
            << filter.GetErrorText();
        std::vector<std::string> names;
        for (int n = 1; n <= 3; ++n)
            names.push_back("clip-000" + std::to_string(n) + "." + extension);
        // An exact list: a missing frame fails here, and so does an extra or temporary file.
        ASSERT_EQ(kalvotest::FolderNames(out.string()), names);
        EXPECT_EQ(CodecAndSize(out / names[0]), std::string(types[code].codec) + " 200x150");
        int frames = 0;
        const std::vector<uint8_t> rgba =
            DecodeImages(out / ("clip-%04d." + extension), frames, 200, 150, types[code].codec);
        // This has to stop the test, since the loop below points into rgba at f x 120000 bytes and
        // would run past a shorter buffer.
        ASSERT_EQ(frames, 3);
        for (int f = 0; f < 3; ++f) {
            const Picture ref = Reference(movie, f);
            const double psnr = Psnr(ref, rgba.data() + size_t(f) * 200 * 150 * 4);
            EXPECT_GE(psnr, types[code].minimumPsnr) << "frame " << f;
        }
    }
}

namespace {

// A translucent bitmap A (8 × 8, alpha 200) from frame 0, a bitmap B over it in frames 1 and 2 (6 × 6,
// its left half opaque, its right half alpha 100), A moved in frame 2, nothing in frame 3.
struct BitmapScene {
    static constexpr int kWidth = 24, kHeight = 16;
    // Blue grows with x and green with y, so a shifted, mirrored or upside-down picture gives
    // wrong values. The largest is 30 x 7 = 210, which still fits a byte.
    static void PixelA(int x, int y, uint8_t* bgra) {
        bgra[0] = uint8_t(30 * x), bgra[1] = uint8_t(30 * y), bgra[2] = 220, bgra[3] = 200;
    }
    // Here red follows x and green follows y, up to 40 x 5 = 200. The opaque half hides A
    // completely, while the other half lets it show through.
    static void PixelB(int x, int y, uint8_t* bgra) {
        bgra[0] = 250, bgra[1] = uint8_t(40 * y), bgra[2] = uint8_t(40 * x), bgra[3] = x < 3 ? 255 : 100;
    }
    // Where A's and B's top left pixels are in each frame (-1: not shown).
    static constexpr int kA[4][2] = {{2, 3}, {2, 3}, {12, 1}, {-1, -1}};
    static constexpr int kB[4][2] = {{-1, -1}, {6, 4}, {6, 4}, {-1, -1}};

    explicit BitmapScene(KTRenderer& movie) {
        MakeMovie(movie, 4, kWidth, kHeight);
        // A background that is not black, so that one painted into the 32-bit pictures would show
        // up as wrong alpha and colour. The test repeats these three bytes when it composes the
        // frames itself.
        movie.SetBackgroundColor(0x304050FF);
        BitmapSquare(movie, 1, 2, 8, PixelA);
        BitmapSquare(movie, 3, 4, 6, PixelB);
        // The translations are in twentieths of a pixel: 40, 60 puts A at pixel 2, 3 and 120, 80
        // puts B at 6, 4. The tables kA and kB hold the same places in pixels, so a change here
        // needs one there. B has the greater depth and lies on top.
        Place(movie, 0, 1, 1, Translate(40, 60));
        Place(movie, 1, 3, 2, Translate(120, 80));
        Move(movie, 2, 1, Translate(240, 20));
        // Both depths are emptied in the last frame, which must still give a picture, fully
        // transparent.
        Remove(movie, 3, 1);
        Remove(movie, 3, 2);
    }

    // The expected RGBA pixel of frame f: B over A over transparency.
    static void Expected(int f, int x, int y, double out[4]) {
        out[0] = out[1] = out[2] = out[3] = 0;
        // Lays one bitmap over what out holds so far, with alpha from 0 to 1 and colours not
        // multiplied by it. Pixel 9, 4 of frame 1 has B's alpha 100 over A's 200: 0.392 + 0.784 x
        // 0.608 = 0.869, or about 222 of 255. Its red is (120 x 0.392 + 220 x 0.477) / 0.869,
        // about 175.
        auto over = [&](void (*pixel)(int, int, uint8_t*), const int at[2], int size) {
            const int u = x - at[0], v = y - at[1];
            // A place of -1 means the bitmap is not shown; without that test its pixels would land
            // one step outside the corner and partly inside the frame.
            if (at[0] < 0 || u < 0 || v < 0 || u >= size || v >= size)
                return;
            uint8_t bgra[4];
            pixel(u, v, bgra);
            const double a = bgra[3] / 255.0, below = out[3] * (1 - a), total = a + below;
            const double rgb[3] = {double(bgra[2]), double(bgra[1]), double(bgra[0])};
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = total > 0 ? (rgb[ch] * a + out[ch] * below) / total : 0;
            out[3] = total;
        };
        // The order is the stacking order, and alpha is scaled to 255 only after both, because the
        // lambda reads it back as a fraction.
        over(PixelA, kA[f], 8);
        over(PixelB, kB[f], 6);
        out[3] *= 255;
    }
};

} // namespace

// First compares the decoded pixels with the blend worked out in BitmapScene, then lays the
// pictures over the background and compares them with the rasteriser, so that the two checks do
// not rest on the same arithmetic.
TEST(BitmapFilter, ThirtyTwoBitsComposeEachFramesBitmapsWithTheirAlpha) {
    if (!HaveFFmpeg())
        GTEST_SKIP() << "FFmpeg is needed (ffmpeg)";
    static const RasterTables tables;
    KTRenderer movie;
    const BitmapScene scene(movie);
    const int w = BitmapScene::kWidth, h = BitmapScene::kHeight;
    for (const char* format : {"png", "tif", "tga"}) {
        SCOPED_TRACE(format);
        const fs::path out = Folder(std::string("alpha-") + format);
        KTRenderBitmapFilter filter;
        filter.m_formatName = Upper(format).c_str();
        filter.m_bitDepth = 32;
        ASSERT_TRUE(filter.ExportMovie(&movie, (out / (std::string("alpha.") + format)).c_str()))
            << filter.GetErrorText();
        // Every frame has its file, the empty last one too.
        EXPECT_EQ(kalvotest::FolderNames(out.string()).size(), 4u);
        int frames = 0;
        const std::vector<uint8_t> rgba =
            DecodeImages(out / (std::string("alpha-%04d.") + format), frames, w, h);
        ASSERT_EQ(frames, 4);
        for (int f = 0; f < 4; ++f) {
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double expected[4];
                    BitmapScene::Expected(f, x, y, expected);
                    const uint8_t* got = &rgba[((size_t(f) * h + size_t(y)) * w + size_t(x)) * 4];
                    // One step of rounding is allowed, with a little room for the fractions of the
                    // expected value. A pixel with wrong alpha counts once and its colours are
                    // passed over, as they would only repeat the error.
                    if (std::fabs(got[3] - expected[3]) > 1.01) {
                        ++wrong;
                        continue;
                    }
                    // Where nothing is drawn the colour has no meaning, so only alpha is checked
                    // there.
                    for (int ch = 0; expected[3] > 0 && ch < 3; ++ch)
                        if (std::fabs(got[ch] - expected[ch]) > 1.01)
                            ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "frame " << f;
        }
    }

    // Over the background the frames show what the movie's rasteriser draws.
    const fs::path out = Folder("alpha-reference");
    KTRenderBitmapFilter filter;
    filter.m_formatName = "PNG";
    filter.m_bitDepth = 32;
    ASSERT_TRUE(filter.ExportMovie(&movie, (out / "frame.png").c_str())) << filter.GetErrorText();
    const uint8_t background[3] = {0x30, 0x40, 0x50};
    // The fourth frame shows no bitmap, so the comparison stops after three. File numbers start at
    // 1: frame 0 is in frame-0001.png.
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        int frames = 0;
        const std::vector<uint8_t> rgba =
            DecodeImages(out / ("frame-000" + std::to_string(f + 1) + ".png"), frames, w, h);
        ASSERT_EQ(frames, 1);
        Picture got;
        got.width = w, got.height = h;
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
            // Blends with the colours as stored, and adds 127 to round to the nearest value. A red
            // of 220 at alpha 200 over 0x30 gives (44000 + 2640 + 127) / 255 = 183.
            const int a = rgba[i * 4 + 3];
            for (int ch = 0; ch < 3; ++ch)
                got.rgb.push_back(
                    uint8_t((rgba[i * 4 + size_t(ch)] * a + background[ch] * (255 - a) + 127) / 255));
        }
        WritePng(got, out / ("frame" + std::to_string(f) + "-composed.png"));
        ExpectDrawnAlike(Reference(movie, f), got, background, out, "frame" + std::to_string(f));
    }
}

namespace {

// A global, because the callback is set without user data. Each case clears it before its export.
std::vector<int> g_percents;
int RecordPercent(void*, int percent) {
    g_percents.push_back(percent);
    return 0;
}

// Pixel-exact frames: the decoded file equals the movie's rasteriser at frame f.
bool ShowsFrame(KTRenderer& movie, const fs::path& file, int f) {
    int frames = 0;
    const Picture ref = Reference(movie, f);
    const std::vector<uint8_t> rgba = DecodeImages(file, frames, ref.width, ref.height);
    return frames == 1 && Psnr(ref, rgba.data()) >= 99;
}

} // namespace

TEST(BitmapFilter, FilesAreNumberedInOutputOrderAndProgressCountsThem) {
    static const RasterTables tables;
    KTRenderer movie;
    ComparisonScene(movie);
    // Six frames instead of three make percentages that do not divide evenly: they are rounded
    // down, so 1 of 6 is 16 and 5 of 6 is 83.
    movie.SetFrameCount(6);
    struct Case {
        const char* name;
        std::vector<int32_t> frames; // empty: the whole movie
        int depth;
        std::vector<std::string> files;
        std::vector<int> percents; // the walk's reports, then the final one
    } cases[] = {
        {"image.png", {4}, 24, {"image.png"}, {100, 100}},
        {"clip",
         {},
         24,
         {"clip-0001", "clip-0002", "clip-0003", "clip-0004", "clip-0005", "clip-0006"},
         {16, 33, 50, 66, 83, 100, 100}},
        {"order.png", {5, 2}, 24, {"order-0001.png", "order-0002.png"}, {50, 100, 100}},
        {"deep.png", {5, 2}, 32, {"deep-0001.png", "deep-0002.png"}, {50, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = Folder("names");
        KTRenderBitmapFilter filter;
        // The format is set by name, since one of the paths has no extension. That path's files
        // get their number and no extension either.
        filter.m_formatName = "PNG";
        filter.m_bitDepth = c.depth;
        filter.m_progressCallback = RecordPercent;
        g_percents.clear();
        const fs::path path = out / c.name;
        // The frame list in the order given (the whole-export call sorts it).
        const int32_t count = c.frames.empty() ? movie.GetFrameCount() : int32_t(c.frames.size());
        // The count given here decides the naming: one frame keeps the path as it is, more frames
        // get a number before the extension.
        ASSERT_TRUE(filter.BeginExport(&movie, path.c_str(), count));
        const bool walked = c.frames.empty() ? filter.ExportAllFrames()
                                             : filter.ExportFrameList(int(c.frames.size()), c.frames.data());
        ASSERT_TRUE(walked) << filter.GetErrorText();
        // The walk stops at its own last report. The whole-export call would add the closing 100,
        // so the test adds it by hand, which is why each expected list ends in 100 twice.
        RecordPercent(nullptr, 100);
        ASSERT_TRUE(filter.EndExport()) << filter.GetErrorText();
        EXPECT_EQ(kalvotest::FolderNames(out.string()), c.files);
        EXPECT_EQ(g_percents, c.percents);
        // Checks that the number follows the output order and not the movie's: frame 5 is in the
        // first file and frame 2 in the second. The 32-bit case is left out because its pictures
        // lack the background the rasteriser paints.
        if (c.depth == 24 && c.frames.size() == 2 && HaveFFmpeg()) {
            EXPECT_TRUE(ShowsFrame(movie, out / c.files[0], 5));
            EXPECT_TRUE(ShowsFrame(movie, out / c.files[1], 2));
        }
    }
}

namespace {

// Fails the image write of the second frame.
class FailingBitmapFilter : public KTRenderBitmapFilter {
protected:
    // The first write goes through to the real writer, so a finished picture exists when the
    // second one fails and has to be cleared away. The count belongs to the object, so an object
    // serves for one export.
    bool WriteImage(const KTMemoryDIB& image, const char* path) override {
        return ++m_writes < 2 && KTRenderBitmapFilter::WriteImage(image, path);
    }

private:
    int m_writes = 0;
};

// With three frames the reports are 33, 66 and 100, so this lets the first frame pass and cancels
// at the second.
int CancelAtSecondFrame(void*, int percent) {
    return percent > 40 ? 1 : 0;
}

} // namespace

TEST(BitmapFilter, FailuresLeaveNoFilesReplaceNoneAndSayWhy) {
    static const RasterTables tables;
    KTRenderer movie;
    ComparisonScene(movie);
    for (int depth : {24, 32}) {
        for (int kind = 0; kind < 5;
             ++kind) { // unwritable folder, failed write, cancel, size limit, no format
            SCOPED_TRACE("depth " + std::to_string(depth) + ", case " + std::to_string(kind));
            const fs::path out = Folder("fail");
            // A file of an earlier export stays as it was.
            {
                std::ofstream earlier(out / "movie-0001.png");
                earlier << "earlier";
            }
            // Both filters are made in each round and a reference picks one; WriteImage is
            // virtual, so the export reaches the failing version through it.
            FailingBitmapFilter failing;
            KTRenderBitmapFilter normal;
            KTRenderBitmapFilter& filter = kind == 1 ? failing : normal;
            filter.m_formatName = kind == 4 ? "" : "PNG";
            filter.m_bitDepth = depth;
            // The subfolder is not created, so there is no place to write to.
            const fs::path path = kind == 0 ? out / "missing" / "movie.png" : out / "movie.png";
            if (kind == 2)
                filter.m_progressCallback = CancelAtSecondFrame;
            bool ok;
            if (kind == 3) {
                // The limit lasts for this block only, so it is lifted again before the folder and
                // the earlier file are read.
                kalvotest::FileSizeLimit limit(150);
                ok = filter.ExportMovie(&movie, path.c_str());
            } else {
                ok = filter.ExportMovie(&movie, path.c_str());
            }
            EXPECT_FALSE(ok);
            EXPECT_FALSE(filter.GetErrorText().IsEmpty());
            // The earlier file has the very name the first frame would get. It must be the only
            // one left, with its content untouched, so a failing export may neither replace it
            // early nor delete it while clearing up.
            EXPECT_EQ(kalvotest::FolderNames(out.string()), std::vector<std::string>{"movie-0001.png"});
            EXPECT_EQ(kalvotest::FileBytes((out / "movie-0001.png").string()), "earlier");
        }
    }
}
