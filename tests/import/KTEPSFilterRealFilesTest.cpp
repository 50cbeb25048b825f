// EPS and PDF files that other programs wrote, imported and set against Ghostscript's rendering of the
// same page: the silhouettes overlap (IoU at least 0.97) and every shape's colour is the one painted
// inside it. Pages written at test time go through Ghostscript's eps2write and ps2pdf; the real files
// are under tests/data/real/eps (scripts/fetch-real-files).

#include "EPSGhostscriptRenderTest.h"
#include "KTEPSFilterTestSupport.h"

#include "tests/support/PicturePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

using namespace epstest;
namespace fs = std::filesystem;

namespace {

constexpr int kDpi = 200;

// A page of five shapes: a triangle pointing up at the top left, an orange square at the bottom right, a
// blue disc in the middle, a CMYK bar and a spot-colour bar (CMYK alternate).
constexpr const char* kPage =
    "%!PS\n"
    "1 0 0 setrgbcolor 72 600 moveto 172 600 lineto 122 720 lineto closepath fill\n"
    "1 0.5 0 setrgbcolor 500 72 120 120 rectfill\n"
    "0.1 0.2 0.8 setrgbcolor 306 396 60 0 360 arc closepath fill\n"
    "0 0.45 1 0 setcmykcolor 300 100 100 60 rectfill\n"
    "[/Separation (Spot) /DeviceCMYK {dup 0.79 mul exch dup 0.91 mul exch pop 0 exch 0}]"
    " setcolorspace 0.8 setcolor 72 300 100 80 rectfill\n"
    "showpage\n";

class EPSRealFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (platform::PostScriptInterpreter::FindGhostscript().empty())
            GTEST_SKIP() << "Ghostscript is needed (ghostscript)";
        m_previous = KTEPSFilter::SetShapeSetChooser([] { return 2; });
    }
    void TearDown() override { KTEPSFilter::SetShapeSetChooser(m_previous); }

    // The file imported and compared; the result is released.
    Comparison Check(const fs::path& file, bool illustrator, const std::string& picture) {
        RgbImage page;
        EXPECT_TRUE(RenderWithGhostscript(file, kDpi, page)) << file;
        C3DObject* result = Import(file, illustrator);
        EXPECT_NE(result, nullptr) << file;
        if (!result || page.width == 0)
            return {};
        Comparison c =
            CompareWithRendering(result, page, kDpi, kalvotest::PicturePath("eps-import/" + picture));
        result->Release();
        return c;
    }

    static void ExpectMatch(const Comparison& c, int minimumShapes) {
        EXPECT_GE(c.iou, 0.97);
        EXPECT_GE(c.shapesSeen, minimumShapes);
        for (size_t i = 0; i < c.colourError.size(); ++i)
            EXPECT_LE(c.colourError[i], 8.0 / 255.0) << "shape " << i;
    }

    KTEPSFilter::ShapeSetChooser m_previous;
};

bool Convert(const std::string& tool, const fs::path& in, const fs::path& out) {
    const std::string command = tool + " '" + in.string() + "' '" + out.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && fs::exists(out);
}

// The page as Ghostscript's eps2write writes it.
bool Eps2Write(const fs::path& in, const fs::path& out) {
    const std::string command = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=eps2write -o '" + out.string() +
                                "' '" + in.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && fs::exists(out);
}

TEST_F(EPSRealFiles, PagesWrittenByGhostscriptComeUprightInTheirColours) {
    const fs::path folder = Folder("real-written");
    WriteFile(folder / "page.ps", kPage);
    // eps2write and ps2pdf, each the page as another program writes it.
    ASSERT_TRUE(Eps2Write(folder / "page.ps", folder / "page.eps"));
    ASSERT_TRUE(Convert("ps2pdf", folder / "page.ps", folder / "page.pdf"));
    for (const auto& [name, illustrator] : {std::pair("page.eps", false), std::pair("page.pdf", true)}) {
        SCOPED_TRACE(name);
        ExpectMatch(Check(folder / name, illustrator, std::string(name) + ".png"), 5);
    }
    // Upright: the triangle's apex is its highest point, above its base, and the triangle is the highest
    // shape of the page.
    C3DObject* result = Import(folder / "page.eps");
    ASSERT_NE(result, nullptr);
    const std::vector<CBezierObject*> shapes = Shapes(result);
    ASSERT_EQ(shapes.size(), 5u);
    CVector low[3], high[3];
    for (int i = 0; i < 3; ++i)
        shapes[size_t(i)]->GetOutline()->GetBounds(low[i], high[i], true);
    EXPECT_GT(low[0].y, high[1].y);
    EXPECT_GT(low[0].y, high[2].y);
    EXPECT_LT(high[0].x, low[1].x);
    const std::vector<CBezierControlPoint*> corners = Points(Paths(shapes[0])[0]);
    ASSERT_EQ(corners.size(), 3u);
    double apex = -1e9;
    for (const CBezierControlPoint* p : corners)
        apex = std::max(apex, p->GetPosition().y);
    int below = 0;
    for (const CBezierControlPoint* p : corners)
        below += p->GetPosition().y < apex - 1.0;
    EXPECT_EQ(below, 2);
    result->Release();
}

// Clipped and shaded paint: each shape is handed as the clip leaves it, a shading as its average colour.
// Ghostscript's eps2write and ps2pdf write the page (a PDF paints through `W n` and `sh`).
TEST_F(EPSRealFiles, ClippedPathsAndShadingsMatchGhostscriptsPage) {
    const fs::path folder = Folder("real-clipped");
    const std::string shapes =
        // A rectangle covering a triangular clip: the triangle.
        "gsave 72 560 moveto 232 560 lineto 152 720 lineto closepath clip newpath\n"
        "0 0.5 0 setrgbcolor 40 520 240 240 rectfill grestore\n"
        // A disc cut in half by a rectangular clip.
        "gsave 300 560 160 200 rectclip 0.1 0.2 0.8 setrgbcolor 400 640 70 0 360 arc fill grestore\n"
        // An L-shaped clip under a square reaching past its corner (the square is the convex one).
        "gsave 72 100 moveto 272 100 lineto 272 160 lineto 132 160 lineto 132 300 lineto 72 300 "
        "lineto closepath clip newpath 0 0.45 1 0 setcmykcolor 100 130 100 100 rectfill grestore\n"
        // A triangle crossing a pentagonal clip: both convex, cut by the clip.
        "gsave 320 100 moveto 470 100 lineto 500 220 lineto 395 300 lineto 290 220 lineto closepath "
        "clip newpath 0.9 0.1 0.3 setrgbcolor 300 60 moveto 560 260 lineto 300 330 lineto closepath "
        "fill grestore\n"
        // A stroke inside no clip but the page's.
        "0 setgray 8 setlinewidth 60 380 moveto 300 460 lineto stroke\n";
    // An axial shading filling a square clip: its average colour. eps2write paints shadings as images,
    // which are no outlines, so its EPS is written from the clipped shapes alone.
    const std::string shading =
        "gsave 380 380 150 150 rectclip << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [380 0 530 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.8 0] /C1 [0 0.2 1] /N 1 >> >> shfill grestore\n";
    WriteFile(folder / "clip.ps", "%!PS\n" + shapes + shading + "showpage\n");
    WriteFile(folder / "shapes.ps", "%!PS\n" + shapes + "showpage\n");
    ASSERT_TRUE(Eps2Write(folder / "shapes.ps", folder / "clip.eps"));
    ASSERT_TRUE(Convert("ps2pdf", folder / "clip.ps", folder / "clip.pdf"));
    for (const auto& [name, illustrator, count] :
         {std::tuple("clip.ps", false, 6), std::tuple("clip.eps", false, 5), std::tuple("clip.pdf", true, 6)}) {
        SCOPED_TRACE(name);
        ExpectMatch(Check(folder / name, illustrator, std::string(name) + ".png"), count);
    }
}

TEST_F(EPSRealFiles, IllustratorEpsFromDebianMatchesGhostscriptsPage) {
    const fs::path real = fs::path(KALVO_SOURCE_DIR) / "tests" / "data" / "real" / "eps";
    for (const char* name : {"tk-logo.eps", "tk-pwrdLogo.eps"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(real / name)) << "run scripts/fetch-real-files";
        ExpectMatch(Check(real / name, false, std::string(name) + ".png"), 10);
        // The same page as a PDF-based Illustrator file (ps2pdf with the EPS's bounding box).
        const fs::path folder = Folder(std::string("real-pdf-") + name);
        const fs::path pdf = folder / (std::string(name) + ".ai");
        ASSERT_TRUE(Convert("ps2pdf -dEPSCrop", real / name, pdf));
        ExpectMatch(Check(pdf, true, std::string(name) + ".ai.png"), 10);
    }
}

} // namespace

namespace {

int g_fills = 0;
int CountFills(int message, void*) {
    g_fills += message == platform::PostScriptInterpreter::kFill;
    return 0;
}

} // namespace

// Pages run from a stream (PDF content, eps2write's compressed body) have no file position: the hook
// reports -1 for it and leaves the operand stack as it was, so a form painted twice and the page's
// end run cleanly and Ghostscript finishes without an error.
TEST_F(EPSRealFiles, PagesRunFromStreamsFinishWithoutErrors) {
    const fs::path folder = Folder("streams");
    WriteFile(folder / "forms.ps",
              "%!PS\n/F << /FormType 1 /BBox [0 0 100 100] /Matrix [1 0 0 1 0 0] /PaintProc { pop 0 0.6 0 "
              "setrgbcolor 0 0 100 100 rectfill } >> def\n"
              "gsave 100 500 translate F execform grestore gsave 300 500 translate F execform grestore\n"
              "0 0 1 setrgbcolor 50 50 moveto 200 50 lineto 120 200 lineto closepath fill\nshowpage\n");
    ASSERT_TRUE(Convert("ps2pdf", folder / "forms.ps", folder / "forms.pdf"));
    ASSERT_TRUE(Eps2Write(folder / "forms.ps", folder / "forms.eps"));
    for (const char* name : {"forms.pdf", "forms.eps"}) {
        SCOPED_TRACE(name);
        const std::string file = (folder / name).string();
        platform::PostScriptInterpreter interpreter;
        platform::PostScriptInterpreter::Parameters parameters;
        parameters.callback = CountFills;
        parameters.plainRun = 1;
        g_fills = 0;
        interpreter.Initialise(parameters, file.c_str(), nullptr);
        const char* const arguments[] = {"", file.c_str()};
        ASSERT_EQ(interpreter.Run(2, arguments), 0);
        while (interpreter.Step() >= 0) {
        }
        EXPECT_EQ(interpreter.GetOutcome(), platform::PostScriptInterpreter::Outcome::finished)
            << interpreter.GetErrorText();
        EXPECT_EQ(g_fills, 3);
        interpreter.ShutDown();
    }
}

namespace {

std::vector<std::array<int, 3>> g_colours;
int RecordColours(int message, void* record) {
    if (message == platform::PostScriptInterpreter::kFill) {
        const auto* path = static_cast<platform::PostScriptPath*>(record);
        g_colours.push_back({path->color[0], path->color[1], path->color[2]});
    }
    return 0;
}

} // namespace

// Pattern fills take the colour they paint with: a shading its average colour, an uncoloured tiling the
// colour it was set with (here CMYK, as Ghostscript paints it); a coloured tiling comes as mid grey.
TEST_F(EPSRealFiles, PatternFillsTakeTheirAverageOrOwnColour) {
    const fs::path folder = Folder("patterns");
    WriteFile(folder / "patterns.ps",
              "%!PS\n<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> matrix "
              "makepattern setpattern 0 0 200 200 rectfill\n"
              "<< /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /PaintProc "
              "{ pop 0 0 5 5 rectfill } >> matrix makepattern /P exch def\n"
              "[/Pattern /DeviceCMYK] setcolorspace 0 0.45 1 0 P setcolor 300 0 100 100 rectfill\n"
              "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /PaintProc "
              "{ pop 1 0.5 0 setrgbcolor 0 0 5 5 rectfill } >> matrix makepattern setpattern 500 0 100 100 "
              "rectfill\nshowpage\n");
    // Ghostscript's own paint of the CMYK colour: a plain square rendered.
    WriteFile(folder / "orange.ps", "%!PS\n0 0.45 1 0 setcmykcolor 0 0 792 792 rectfill showpage\n");
    RgbImage orange;
    ASSERT_TRUE(RenderWithGhostscript(folder / "orange.ps", 10, orange));
    const uint8_t* painted = orange.At(orange.width / 2, orange.height / 2);
    ASSERT_TRUE(Convert("ps2pdf", folder / "patterns.ps", folder / "patterns.pdf"));
    for (const char* name : {"patterns.ps", "patterns.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = (folder / name).string();
        platform::PostScriptInterpreter interpreter;
        platform::PostScriptInterpreter::Parameters parameters;
        parameters.callback = RecordColours;
        parameters.plainRun = 1;
        g_colours.clear();
        interpreter.Initialise(parameters, file.c_str(), nullptr);
        const char* const arguments[] = {"", file.c_str()};
        ASSERT_EQ(interpreter.Run(2, arguments), 0);
        while (interpreter.Step() >= 0) {
        }
        interpreter.ShutDown();
        ASSERT_EQ(g_colours.size(), 3u);
        EXPECT_EQ(g_colours[0], (std::array<int, 3>{128, 0, 128}));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(g_colours[1][size_t(k)], painted[k], 8) << k;
        EXPECT_EQ(g_colours[2], (std::array<int, 3>{128, 128, 128}));
    }
}
