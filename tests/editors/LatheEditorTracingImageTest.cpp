// The lathe editor's tracing image: images of each kind drawn where their offset and scale place them,
// blended with their opacity, compared on the screen with the blend computed here; unreadable files
// refused; the image and its placement travelling with the edited object.

#include "tests/editors/LatheEditorTestSupport.h"
#include "tests/support/ArchiveBytes.h"

#include <wx/imagjpeg.h>
#include <wx/imagpng.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace {

using lathetest::LatheEditorTest;
using lathetest::TwoSubpaths;
namespace fs = std::filesystem;

// Checks the lathe editor's tracing image by writing small pictures of four plain blocks, loading
// them and comparing screen pixels with a blend worked out here. Write makes the file in a folder
// of the test process, going through WriteGreyPng for the grey kind, and ExpectBlocks repeats the
// placement arithmetic from the editor's scale, scroll, offset and image scale to find each block.
// OffTheGrid moves a sample away from grid lines, which would hide the image's colour. A placement
// must be set and a new screenshot taken before ExpectBlocks is called, as it reads the editor's
// current placement.
struct Block {
    int r, g, b, a;
};

// Four uniform blocks, 2 x 2, of 80 x 60 pixels each.
constexpr int kBlockWidth = 80, kBlockHeight = 60;

class LatheTracingImage : public LatheEditorTest {
protected:
    void SetUp() override {
        LatheEditorTest::SetUp();
        // The process id keeps test programs running at the same time out of each other's folder,
        // which TearDown deletes whole.
        folder = fs::temp_directory_path() / ("kalvo-tracing-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // Handlers are registered for the whole program, so one is added only when it is missing;
        // a later test finds the one already there.
        if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr)
            wxImage::AddHandler(new wxJPEGHandler);
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
    }
    void TearDown() override {
        // With an error code the removal does not throw, so the base tear-down below still runs.
        std::error_code ec;
        fs::remove_all(folder, ec);
        LatheEditorTest::TearDown();
    }
    // Blocks are given row by row: top left, top right, bottom left, bottom right. Returns the
    // full path, which the tests also compare with the name the editor keeps. The grey kind uses
    // only the red values and ignores the type and alpha arguments.
    std::string Write(const char* name, const Block blocks[4], wxBitmapType type, bool alpha,
                      bool grey = false) {
        wxImage image(2 * kBlockWidth, 2 * kBlockHeight);
        if (alpha)
            image.InitAlpha();
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                // Integer division picks the block: x = 100, y = 70 gives (70 / 60) * 2 + 100 / 80
                // = 3, the bottom right one.
                const Block& b = blocks[(y / kBlockHeight) * 2 + x / kBlockWidth];
                image.SetRGB(x, y, b.r, b.g, b.b);
                if (alpha)
                    image.SetAlpha(x, y, b.a);
            }
        // The highest quality keeps JPEG losses small enough for the tolerance of 2 in
        // ExpectBlocks.
        if (type == wxBITMAP_TYPE_JPEG)
            image.SetOption(wxIMAGE_OPTION_QUALITY, 100);
        const std::string path = (folder / name).string();
        if (grey) {
            WriteGreyPng(path, image);
            return path;
        }
        EXPECT_TRUE(image.SaveFile(path, type));
        return path;
    }
    // An 8-bit grey PNG of the image's red channel, laid out here.
    static void WriteGreyPng(const std::string& path, const wxImage& image) {
        const uint32_t w = uint32_t(image.GetWidth()), h = uint32_t(image.GetHeight());
        std::string raw;
        for (uint32_t y = 0; y < h; ++y) {
            // Each PNG row begins with a filter byte; zero means the samples follow unfiltered.
            raw.push_back('\0');
            for (uint32_t x = 0; x < w; ++x)
                raw.push_back(char(image.GetRed(int(x), int(y))));
        }
        // compressBound gives the largest size the packed data can need. compress then writes the
        // real size back, and the buffer is cut to it so that no padding gets into the chunk.
        uLongf size = compressBound(uLong(raw.size()));
        std::string packed(size, '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                 uLong(raw.size()));
        packed.resize(size);
        // PNG stores its numbers with the highest byte first, whatever the order of the machine.
        const auto be = [](uint32_t v) {
            return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        };
        // The length counts the data alone, while the checksum covers the four letters of the type
        // as well as the data.
        const auto chunk = [&](const char* type, const std::string& data) {
            const std::string body = std::string(type, 4) + data;
            return be(uint32_t(data.size())) + body +
                   be(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
        };
        std::ofstream out(path, std::ios::binary);
        // The braces make a string of five bytes: 8 bits a sample, colour type grey, and the
        // standard compression, filter and no interlace.
        out << std::string("\x89PNG\r\n\x1a\n", 8)
            << chunk("IHDR", be(w) + be(h) + std::string{8, 0, 0, 0, 0}) << chunk("IDAT", packed)
            << chunk("IEND", "");
    }
    // A window pixel near the wanted one that no grid line or axis covers.
    wxPoint OffTheGrid(wxPoint p) const {
        // The grid pitch in window pixels, 50 model units at the current scale.
        const int g = int(editor->GetScale() * 50.0);
        const auto clear = [&](int v, int scroll) {
            // The second remainder brings scrolled positions below zero into 0 to g - 1. With g =
            // 50, v + scroll = -3 gives 47, which counts as too near a line.
            const int m = ((v + scroll) % g + g) % g;
            return m > 3 && m < g - 3;
        };
        // Steps right, and below down, until more than three pixels from a line: with g = 50 a
        // remainder of 48 moves on by 6 to reach 4. The bound of g steps ends the search even when
        // the grid is too fine to have a clear pixel.
        for (int d = 0; d < g && !clear(p.x, editor->GetViewScrollX()); ++d)
            ++p.x;
        for (int d = 0; d < g && !clear(p.y, editor->GetViewScrollY()); ++d)
            ++p.y;
        return p;
    }
    // Samples the middle of each block where the placement puts it, against the blend with white.
    void ExpectBlocks(const wxImage& shot, const Block blocks[4], double opacity, bool alpha) {
        const double s = editor->GetScale();
        const int g = int(s * 50.0);
        const CVector2D offset = editor->GetBackgroundOffset(), scale = editor->GetBackgroundScale();
        const int w = int(2 * kBlockWidth * scale.x * s), h = int(2 * kBlockHeight * scale.y * s);
        // The offset counts grid cells and places the picture's centre. At scale 1 an offset of 4
        // and a width of 160 give 4 * 50 - 80 = 120, less the scroll. Below, y is not negated as
        // it is for path points, so a positive offset moves the picture down.
        const int left = int(offset.x * g - w / 2 - editor->GetViewScrollX());
        const int top = int(offset.y * g - h / 2 - editor->GetViewScrollY());
        const int constant = int(opacity * 255.0);
        int sampled = 0;
        for (int i = 0; i < 4; ++i) {
            // The block's middle in image pixels, 120 across for the right-hand blocks; it is then
            // stretched to the drawn width and height.
            const double u = (i % 2) * kBlockWidth + kBlockWidth * 0.5,
                         v = (i / 2) * kBlockHeight + kBlockHeight * 0.5;
            const wxPoint p = OffTheGrid(
                wxPoint(left + int(u * w / (2 * kBlockWidth)), top + int(v * h / (2 * kBlockHeight))));
            // A placement may put part of the picture outside the window. Such blocks are skipped,
            // and the count at the end fails the test if none was left to compare.
            if (p.x < 0 || p.y < 0 || p.x >= shot.GetWidth() || p.y >= shot.GetHeight())
                continue;
            ++sampled;
            const Block& b = blocks[i];
            // Opacity and the pixel's own alpha multiply, cut to whole numbers: 0.5 gives 127, and
            // with alpha 128 that is 127 * 128 / 255 = 63. A red of 20 then mixes with white to
            // (20 * 63 + 255 * 192) / 255 = 196.
            const int a = constant * (alpha ? b.a : 255) / 255;
            const auto mix = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
            SCOPED_TRACE(testing::Message() << "block " << i << " at " << p.x << ", " << p.y);
            EXPECT_NEAR(shot.GetRed(p.x, p.y), mix(b.r), 2);
            EXPECT_NEAR(shot.GetGreen(p.x, p.y), mix(b.g), 2);
            EXPECT_NEAR(shot.GetBlue(p.x, p.y), mix(b.b), 2);
        }
        EXPECT_GT(sampled, 0);
    }

    fs::path folder;
};

TEST_F(LatheTracingImage, EachKindIsBlendedWhereItsOffsetAndScalePlaceIt) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    const Block colours[4] = {{200, 30, 40, 255}, {20, 180, 60, 128}, {30, 40, 220, 0}, {250, 200, 10, 200}};
    // Red, green and blue are equal because only red goes into the file, while all three are
    // compared on the screen.
    const Block greys[4] = {{40, 40, 40, 255}, {120, 120, 120, 255}, {200, 200, 200, 255}, {90, 90, 90, 255}};
    struct Kind {
        const char* name;
        const Block* blocks;
        wxBitmapType type;
        bool alpha, grey;
    } kinds[] = {{"alpha.png", colours, wxBITMAP_TYPE_PNG, true, false},
                 {"photo.jpg", colours, wxBITMAP_TYPE_JPEG, false, false},
                 {"grey.png", greys, wxBITMAP_TYPE_PNG, false, true}};
    struct Placement {
        double ox, oy, sx, sy, opacity;
    } placements[] = {{4, 0, 1, 1, 0.5}, {6, -2, 1.5, 0.75, 1.0}, {3, 1, 2, 2, 0.0}, {5, 2, 0.5, 1, 0.5}};
    for (const Kind& kind : kinds) {
        const std::string path = Write(kind.name, kind.blocks, kind.type, kind.alpha, kind.grey);
        ASSERT_TRUE(editor->LoadBackgroundImage(KTString(path.c_str())));
        for (const Placement& p : placements) {
            SCOPED_TRACE(testing::Message() << kind.name << " offset " << p.ox << ", " << p.oy << " scale "
                                            << p.sx << " opacity " << p.opacity);
            editor->SetBackgroundOffset(p.ox, p.oy);
            editor->SetBackgroundScale(p.sx, p.sy);
            editor->SetBackgroundOpacity(p.opacity);
            const wxImage shot =
                Picture(std::string("tracing-") + kind.name + "-" + std::to_string(int(p.ox)));
            ExpectBlocks(shot, kind.blocks, p.opacity, kind.alpha);
        }
    }
}

TEST_F(LatheTracingImage, UnreadableFilesAreRefusedKeepingTheImageAndItsName) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    // The colours play no part here; only the name and the width of 160 show that the first image
    // is still held.
    const Block blocks[4] = {{10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}};
    const std::string good = Write("good.png", blocks, wxBITMAP_TYPE_PNG, false);
    ASSERT_TRUE(editor->LoadBackgroundImage(KTString(good.c_str())));
    const std::string text = (folder / "notes.png").string();
    std::ofstream(text) << "not a picture at all\n";
    const std::string broken = (folder / "broken.png").string();
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The file begins as a real PNG and stops after a third of its bytes. The unnamed stream
        // closes at the end of the statement, so the file is complete on disk before it is loaded.
        std::ofstream(broken, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    for (const std::string& bad : {text, broken, (folder / "missing.png").string()}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(editor->LoadBackgroundImage(KTString(bad.c_str())));
        EXPECT_STREQ(editor->GetBackgroundFileName().GetString(), good.c_str());
        EXPECT_EQ(editor->GetBackgroundImage().GetWidth(), 2 * kBlockWidth);
        EXPECT_TRUE(editor->ObjectHasBackgroundImage());
    }
}

TEST_F(LatheTracingImage, TheImageTravelsWithTheObjectAndShowsItsStoredCopyWhenTheFileIsGone) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    const Block blocks[4] = {{200, 30, 40, 255}, {20, 180, 60, 255}, {30, 40, 220, 255}, {250, 200, 10, 255}};
    const std::string path = Write("travel.png", blocks, wxBITMAP_TYPE_PNG, false);
    ASSERT_TRUE(editor->LoadBackgroundImage(KTString(path.c_str())));
    editor->SetBackgroundOffset(4.0, -1.0);
    editor->SetBackgroundScale(1.25, 0.8);
    editor->SetBackgroundOpacity(0.75);
    // Through the object's stored record.
    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { lathe->Serialize(ar); });
    CBezierLatheObject copy;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { copy.Serialize(ar); }), 0);
    EXPECT_STREQ(copy.GetEditorImageName().GetString(), path.c_str());
    EXPECT_TRUE(copy.HasBackgroundImage());
    EXPECT_EQ(copy.GetBackgroundImage().GetWidth(), 2 * kBlockWidth);
    EXPECT_EQ(copy.GetBackgroundImageOffset().x, 4.0);
    // 0.8 has no exact float form, so this exact comparison holds only if the scale is stored in
    // double precision.
    EXPECT_EQ(copy.GetBackgroundImageScale().y, 0.8);
    EXPECT_EQ(copy.GetBackgroundImageLevel(), 0.75);
    // The file goes; editing the object again shows the copy it holds.
    fs::remove(path);
    editor->SetEditedObject(nullptr);
    // The editor must let go of its image along with the object; otherwise the checks below could
    // pass on a picture left over from before.
    EXPECT_FALSE(editor->GetBackgroundImage().IsValid());
    editor->SetEditedObject(lathe);
    EXPECT_EQ(editor->GetBackgroundImage().GetWidth(), 2 * kBlockWidth);
    EXPECT_STREQ(editor->GetBackgroundFileName().GetString(), path.c_str());
    const wxImage shot = Picture("tracing-stored-copy");
    // Offset and scale are read back from the editor, but 0.75 is given here, so the colours match
    // only if the opacity came back with the object.
    ExpectBlocks(shot, blocks, 0.75, false);
}

} // namespace
