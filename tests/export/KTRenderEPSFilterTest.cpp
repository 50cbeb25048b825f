// The PostScript writer and the EPS filter: documents of both dialects drawn by Ghostscript against
// the movie's rasteriser, the writer's token output, frame naming, and failures that leave no files.
// Pictures go to <build>/test-output/eps/.

#include "export/KTEPSWriter.h"
#include "export/KTRenderEPSFilter.h"

#include "tests/export/PictureCompare.h"
#include "tests/export/VectorTestSupport.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

using namespace exporttest;
namespace fs = std::filesystem;

namespace {

// Starts each use with an empty folder, since two of the tests compare its complete list of files.
fs::path Folder(const std::string& name) {
    const fs::path dir = fs::path(KALVO_BINARY_DIR) / "test-output" / "eps" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// PostScript has no transparency: the comparison scene without its translucent triangle.
void OpaqueScene(KTRenderer& movie) {
    ComparisonScene(movie);
    // The scene has already placed the triangle at depth 4 in frame 0. This adds a removal to the
    // same frame, so the object is gone before the frame is shown.
    Remove(movie, 0, 4);
}

} // namespace

// Exports each scene in both dialects, lets Ghostscript draw each document to a PNG and compares
// that with the rasteriser's picture. What counts is the drawn result, so the wording of the
// PostScript may change freely here.
TEST(EPSFilter, FramesDrawnByGhostscriptMatchTheMovie) {
    if (!HasTool("gs"))
        GTEST_SKIP() << "Ghostscript is needed (ghostscript)";
    static const RasterTables tables;
    struct Scene {
        const char* name;
        // A plain function pointer, so the lambda in the table must stay without captures.
        void (*build)(KTRenderer&);
    } scenes[] = {{"", OpaqueScene},
                  {"features-", [](KTRenderer& m) { FeatureScene(m, false); }},
                  {"sprites-", SpriteScene}};
    for (const Scene& scene : scenes)
        for (bool illustrator : {false, true}) {
            KTRenderer movie;
            scene.build(movie);
            // The colour is packed with red in the top byte and alpha in the lowest, which is not
            // used here.
            const uint32_t bg = movie.GetBackgroundColor();
            const uint8_t background[3] = {uint8_t(bg >> 24), uint8_t(bg >> 16), uint8_t(bg >> 8)};
            // Each scene and dialect has its own folder; a shared one would be wiped by the next
            // round, and the pictures of a mismatch with it.
            const fs::path out = Folder(std::string(scene.name) + (illustrator ? "render-ai" : "render"));
            KTRenderEPSFilter filter;
            filter.m_illustrator = illustrator;
            ASSERT_TRUE(filter.ExportMovie(&movie, (out / "frame.eps").c_str())) << filter.GetErrorText();
            for (int f = 0; f < 3; ++f) {
                SCOPED_TRACE(std::string(illustrator ? "Illustrator " : "EPS ") + "frame " +
                             std::to_string(f));
                const fs::path eps = out / ("frame-000" + std::to_string(f + 1) + ".eps");
                const std::string text = ReadText(eps);
                // Lines have to end in carriage return and line feed throughout, in both dialects.
                EXPECT_FALSE(HasBareLineFeed(text));
                // Ghostscript draws over the background: a page filled with it, then the document.
                const fs::path png = out / ("frame" + std::to_string(f) + "-gs.png");
                // The document does not paint the movie's background, while the reference picture
                // has it. The BeginPage procedure fills the page with that colour before the
                // document draws.
                char setup[128];
                std::snprintf(setup, sizeof setup,
                              "<< /BeginPage { %g %g %g setrgbcolor clippath fill } >> setpagedevice",
                              background[0] / 255.0, background[1] / 255.0, background[2] / 255.0);
                // At 72 dpi one point is one pixel, and -dEPSCrop cuts the page to the bounding
                // box, so the PNG gets the movie's size. The setup must come before -f, as it has
                // to be in force when the document starts. Ghostscript's messages go to a log that
                // is shown on failure.
                ASSERT_EQ(RunCommand("gs -q -dBATCH -dNOPAUSE -dSAFER -dEPSCrop -r72 -dGraphicsAlphaBits=4 "
                                     "-dTextAlphaBits=4 -sDEVICE=png16m -o " +
                                     Quoted(png) + " -c '" + setup + "' -f " + Quoted(eps) + " > " +
                                     Quoted(out / "gs.log") + " 2>&1"),
                          0)
                    << ReadText(out / "gs.log");
                ExpectDrawnAlike(Reference(movie, f), ReadPng(png), background, out,
                                 std::string(scene.name) + (illustrator ? "illustrator" : "eps") + "-frame" +
                                     std::to_string(f));
            }
        }
}

TEST(EPSWriter, TokensOfBothDialects) {
    // Numbers keep at most three decimals and drop trailing zeros, so 0.0001 becomes a plain 0 and
    // not an exponent, which %g would give.
    EXPECT_EQ(KTEPSWriter::Number(0.1234), "0.123");
    EXPECT_EQ(KTEPSWriter::Number(100), "100");
    EXPECT_EQ(KTEPSWriter::Number(-2.5), "-2.5");
    EXPECT_EQ(KTEPSWriter::Number(0.0001), "0");
    const int box[4] = {0, 0, 550, 400};
    const float triangle[6] = {0, 0, 10, 0, 0, 10};
    {
        KTEPSWriter w(72, false, box);
        w.SetFillColor(255, 0, 0);
        w.FillPath(3, triangle, nullptr);
        // The second fill repeats the path but not the colour: the text expected below has one rgb
        // line for both. The stroke in the same colour needs none either, so its path follows the
        // last ef directly.
        w.FillPath(3, triangle, nullptr);
        w.SetStrokeColor(255, 0, 0);
        w.StrokePath(3, triangle, nullptr);
        w.Close();
        const std::string& t = w.GetText();
        EXPECT_NE(t.find("%%BoundingBox: 0 0 550 400\r\n"), std::string::npos);
        EXPECT_NE(t.find("%%Page: 1\r\n /sav sv def\r\n 1 0 0 rgb\r\n 0 0 m\r\n 10 0 l\r\n 0 10 l\r\n ef\r\n"
                         " 0 0 m\r\n 10 0 l\r\n 0 10 l\r\n ef\r\n 0 0 m\r\n"),
                  std::string::npos);
        // The state saved at the start of the page is restored before showpage.
        EXPECT_NE(t.find(" sav rs\r\n showpage\r\n%%EOF\r\n"), std::string::npos);
    }
    {
        KTEPSWriter w(72, true, box);
        // In this dialect a colour is written twice in one line, as CMYK and then as RGB: pure red
        // is 0 1 1 0 and 1 0 0.
        w.SetFillColor(255, 0, 0);
        w.FillPath(3, triangle, nullptr);
        w.SetStrokeColor(255, 0, 0);
        w.StrokePath(3, triangle, nullptr);
        // Type 0 starts a contour and type 1 draws a line, so these four points are two separate
        // contours. They are expected as one compound path between *u and *U, each contour with
        // its own F.
        const float two[8] = {0, 0, 10, 0, 20, 20, 30, 20};
        const uint8_t types[4] = {0, 1, 0, 1};
        w.FillPath(4, two, types);
        KTEPSGradient g;
        // Only the third coordinate is set, the others keep their default of 0, which makes an
        // axis from 0, 0 to 100, 0. The three colours follow as one run of hex digits, six to a
        // colour.
        g.coords[2] = 100;
        g.colours = {0xFF0000, 0x00FF00, 0x0000FF};
        w.SetFillGradient(g);
        w.FillPath(3, triangle, nullptr);
        w.Close();
        const std::string& t = w.GetText();
        EXPECT_NE(t.find(" 0 1 1 0 1 0 0 XA\r\n"), std::string::npos);
        EXPECT_NE(t.find(" *u\r\n 1 XR\r\n 0 0 m\r\n 10 0 L\r\n F\r\n 20 20 m\r\n 30 20 L\r\n F\r\n *U\r\n"),
                  std::string::npos);
        EXPECT_NE(t.find(" [ 0 0 100 0 ] 3\r\n <ff000000ff000000ff >\r\n axial\r\n"), std::string::npos);
        // The prolog is this program's own.
        EXPECT_EQ(t.find("(R)"), std::string::npos);
        EXPECT_NE(t.find("%%Title: (Kalvo 3D Illustrator-compatible prolog)"), std::string::npos);
    }
    {
        // An empty page still saves before it restores.
        KTEPSWriter w(72, false, box);
        w.Close();
        EXPECT_NE(w.GetText().find("%%Page: 1\r\n /sav sv def\r\n sav rs\r\n"), std::string::npos);
    }
}

// Several frames get numbers, a single one keeps the given path to the letter, even without an
// extension. One path has brackets and a backslash, which have a meaning in PostScript strings,
// and must still name the file unchanged.
TEST(EPSFilter, FrameDocumentsAndGradientStops) {
    const fs::path out = Folder("names");
    KTRenderer movie;
    OpaqueScene(movie);
    KTRenderEPSFilter filter;
    ASSERT_TRUE(filter.ExportMovie(&movie, (out / "logo.eps").c_str()));
    const int one = 2;
    KTRenderEPSFilter single;
    ASSERT_TRUE(single.ExportMovieFrames(&movie, (out / "x\"(y)\\.eps").c_str(), 1, &one));
    KTRenderEPSFilter bare;
    ASSERT_TRUE(bare.ExportMovieFrames(&movie, (out / "plain").c_str(), 1, &one));
    EXPECT_EQ(kalvotest::FolderNames(out.string()),
              (std::vector<std::string>{"logo-0001.eps", "logo-0002.eps", "logo-0003.eps", "plain",
                                        "x\"(y)\\.eps"}));
    // The radial gradient's stop at ratio 64 is reproduced: entry 64 of the 256 colours is its colour.
    const std::string text = ReadText(out / "logo-0001.eps");
    const size_t radial = text.find(" radial\r\n");
    // Without the operator the backward search below would begin at the end of the text and read
    // some other hex string.
    ASSERT_NE(radial, std::string::npos);
    std::string hex;
    // Goes back from the operator to the bracket that opens its colour table and gathers the hex
    // digits, skipping line breaks, until 256 colours of 6 digits are complete. Entry 64 then
    // starts at digit 384.
    for (size_t i = text.rfind('<', radial) + 1; hex.size() < 256 * 6 && i < text.size(); ++i)
        if (std::isxdigit(uint8_t(text[i])))
            hex += text[i];
    EXPECT_EQ(hex.substr(64 * 6, 6), "00b0b0");
}

namespace {

class FailingEPSFilter : public KTRenderEPSFilter {
protected:
    // Behaves like a full disk: half of the bytes are taken and errno tells the reason, which is
    // how a short fwrite looks to its caller.
    size_t WriteOutput(FILE*, const char*, size_t count) override {
        errno = ENOSPC;
        return count / 2;
    }
};

// The first of three frames reports 33 and goes on, the second reports 66 and cancels, so output
// of a finished frame is there to be removed.
int CancelLate(void*, int percent) {
    return percent > 40 ? 1 : 0;
}

} // namespace

TEST(EPSFilter, FailuresLeaveNoFilesAndSayWhy) {
    KTRenderer movie;
    OpaqueScene(movie);
    for (int kind = 0; kind < 4; ++kind) { // unwritable folder, short write, cancel, file size limit
        SCOPED_TRACE(kind);
        const fs::path out = Folder("fail");
        FailingEPSFilter failing;
        KTRenderEPSFilter normal;
        KTRenderEPSFilter& filter = kind == 1 ? failing : normal;
        const fs::path eps = kind == 0 ? out / "missing" / "movie.eps" : out / "movie.eps";
        if (kind == 2)
            filter.m_progressCallback = CancelLate;
        bool ok;
        if (kind == 3) {
            // The limit ends with the block, before the folder is looked at.
            kalvotest::FileSizeLimit limit(2000);
            ok = filter.ExportMovie(&movie, eps.c_str());
        } else {
            ok = filter.ExportMovie(&movie, eps.c_str());
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(filter.GetErrorText().IsEmpty());
        // Nothing at all may remain, not even the documents of frames that were finished before
        // the failure.
        EXPECT_TRUE(kalvotest::FolderNames(out.string()).empty());
    }
}
