// The PostScript writer's output operations (CMYK colour, dashes, fonts and text, glyphs, clips,
// comments, the three image kinds) and its four-plate separation form, drawn by Ghostscript against
// hand-written PostScript doing the same with the plain operators. Pictures go to
// <build>/test-output/eps-writer/.

#include "export/KTEPSWriter.h"

#include "tests/export/PictureCompare.h"
#include "tests/export/VectorTestSupport.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace exporttest;
namespace fs = std::filesystem;

namespace {

// Drives the writer through drawing calls and compares the result with a reference built by hand.
// The two picture tests write a reference EPS, have Render turn it and the writer's saved file
// into pixels, then compare channel by channel within a small tolerance. Both share the shape
// constants, kImageReference and WriteImages, so a change to one side's numbers needs the same
// change on the other. The remaining tests need no Ghostscript: one looks for exact tokens in the
// text, the other checks which files Save leaves behind.
constexpr int kWidth = 200, kHeight = 150;
// Left, bottom, right and top in points. Render uses 72 dots per inch, so one point is one pixel
// and the pictures come out 200 × 150.
const int kBox[4] = {0, 0, kWidth, kHeight};

// Empties the test's folder first, so a picture left by an earlier run cannot stand in for one
// that this run failed to produce.
fs::path Folder(const std::string& name) {
    const fs::path dir = fs::path(KALVO_BINARY_DIR) / "test-output" / "eps-writer" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Binary mode keeps the line ends as given on platforms that would otherwise translate them.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Ghostscript on an EPS file; the log on failure.
std::string Render(const fs::path& eps, const fs::path& out, const char* device, bool antialias) {
    // An empty result means success, which lets callers compare with "" and have the Ghostscript
    // log printed when the comparison fails.
    const fs::path log = out.string() + ".log";
    // -dEPSCrop sizes the page to the bounding box. The strcmp test is zero, hence false, for
    // bitcmyk, so only that device gets -dGrayValues=256, which gives a whole byte per ink instead
    // of one bit.
    const std::string command = std::string("gs -q -dBATCH -dNOPAUSE -dSAFER -dEPSCrop -r72 ") +
                                (antialias ? "-dGraphicsAlphaBits=4 -dTextAlphaBits=4 " : "") +
                                "-sDEVICE=" + device +
                                (std::strcmp(device, "bitcmyk") ? "" : " -dGrayValues=256") + " -o " +
                                Quoted(out) + " " + Quoted(eps) + " > " + Quoted(log) + " 2>&1";
    return RunCommand(command) == 0 ? std::string() : "gs failed: " + ReadText(log);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    // Two digits and the terminating null need three of the four bytes.
    char h[4];
    for (uint8_t b : bytes) {
        std::snprintf(h, sizeof h, "%02x", b);
        s += h;
    }
    return s;
}

// A hex string needs no escapes, so the reference can hold parentheses and backslashes without
// relying on the quoting rules under test.
std::string HexText(const char* text) {
    return "<" + Hex(std::vector<uint8_t>(text, text + std::strlen(text))) + ">";
}

// Image samples: a colour image's CMYK bytes and the bits of a monochrome image and of a mask.
std::vector<uint8_t> ColourSamples(int w, int h) {
    // Rows follow one another, four bytes a sample in C, M, Y, K order. Sample (1, 1) is 40, 140,
    // 60, 90. The values fit a byte at the 4 × 3 size used here; from y = 4 on, 200 - 60 * y would
    // go negative and wrap.
    std::vector<uint8_t> s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.insert(s.end(), {uint8_t(40 * x), uint8_t(200 - 60 * y), uint8_t(30 * (x + y)),
                               uint8_t(x == y ? 90 : 0)});
    return s;
}
// The 32 samples need four bytes and only three are given, so the writer has to supply the last
// one; kMonoPadded is what the reference prints.
const std::vector<uint8_t> kMonoBits = {0xF0, 0x0F, 0xAA}; // 16 × 2 samples: the rest is padding
const std::vector<uint8_t> kMonoPadded = {0xF0, 0x0F, 0xAA, 0x00};
const std::vector<uint8_t> kMaskBits = {0x81, 0x42, 0x24, 0x18}; // 8 × 4 samples

const float kSquare[8] = {10, 10, 50, 10, 50, 40, 10, 40};
const float kTriangle[6] = {120, 10, 190, 10, 155, 45};
// Larger than kTriangle on every side, so paint outside the triangle shows that the clip did not
// hold.
const float kOverClip[8] = {110, 5, 195, 5, 195, 50, 110, 50};
// Lies mostly outside kTriangle, whose top is at y = 45, so this fill would be largely missing if
// the clip were still in force.
const float kAfterClip[8] = {150, 40, 195, 40, 195, 55, 150, 55};
const float kDashLine[4] = {10, 60, 190, 60};
// Three points: the image's origin, the end of its x side and the end of its y side. The reference
// matrix comes from their differences: 50 - 10 = 40 across, 145 - 125 = 20 up, moved to 10 125.
const double kColourCorners[6] = {10, 125, 50, 125, 10, 145};
const double kMonoCorners[6] = {60, 125, 100, 125, 60, 140};
// A skewed image: the sides are (40, 10) and (-5, 25), which gives the reference matrix [ 40 10 -5
// 25 110 120 ].
const double kMaskCorners[6] = {110, 120, 150, 130, 105, 145};

// What every writer document below draws, in plain PostScript: "<op>" stands for the operator a
// colour or image needs.
const char kImageReference[] = R"(gsave [ 40 0 0 20 10 125 ] concat
4 3 8 [ 4 0 0 3 0 0 ] { currentfile 48 string readhexstring pop } false 4 colorimage
%COLOUR%
grestore
gsave [ 40 0 0 15 60 125 ] concat
16 2 1 [ 16 0 0 2 0 0 ] { currentfile 4 string readhexstring pop } image
%MONO%
grestore
0 0.784 0.392 0 setcmykcolor
gsave [ 40 10 -5 25 110 120 ] concat
8 4 true [ 8 0 0 4 0 0 ] { currentfile 4 string readhexstring pop } imagemask
%MASK%
grestore
)";

// The hex must directly follow its image operator, because the data procedure reads from
// currentfile at that point. Each key has to occur in the text: replace throws when find returns
// npos.
std::string Substituted(std::string text) {
    auto put = [&](const char* key, const std::string& value) {
        text.replace(text.find(key), std::strlen(key), value);
    };
    put("%COLOUR%", Hex(ColourSamples(4, 3)));
    put("%MONO%", Hex(kMonoPadded));
    put("%MASK%", Hex(kMaskBits));
    return text;
}

// Draws what kImageReference draws, in the same order. Each image is a Begin call, any number of
// data calls, then EPSEndImage.
void WriteImages(KTEPSWriter& w) {
    const std::vector<uint8_t> colour = ColourSamples(4, 3);
    w.EPSBeginColorImage(kColourCorners, 4, 3);
    // Five bytes are one whole CMYK sample and the first byte of the next, so the writer has to
    // carry on in the middle of a sample.
    w.EPSWriteImageData(colour.data(), 5); // samples split across calls
    w.EPSWriteImageData(colour.data() + 5, colour.size() - 5);
    w.EPSEndImage();
    w.EPSBeginMonoImage(kMonoCorners, 16, 2);
    w.EPSWriteImageData(kMonoBits.data(), kMonoBits.size()); // one byte short: padded
    w.EPSEndImage();
    // A mask has no colours of its own and paints with the current one, so this comes before the
    // mask. 200 / 255 and 100 / 255 are the reference's 0.784 and 0.392.
    w.EPSSetCMYKColor(0, 200, 100, 0);
    w.EPSBeginMaskImage(kMaskCorners, 8, 4);
    // An 8 × 4 mask takes four bytes. Digits beyond them would be left in the file for the
    // interpreter to run as PostScript.
    const std::vector<uint8_t> surplus = {0x81, 0x42, 0x24, 0x18, 0xFF, 0xFF}; // the surplus is dropped
    w.EPSWriteImageData(surplus.data(), surplus.size());
    w.EPSEndImage();
}

// The count is of channel values, not pixels, so one wrong pixel can add up to three. It is reset
// here and needs no value from the caller.
int MaxDifference(const Picture& a, const Picture& b, int& differing) {
    int worst = 0;
    differing = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
        const int d = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
        worst = std::max(worst, d);
        differing += d > 2;
    }
    return worst;
}

// A pixel counts once if any channel is below 250, which leaves out near-white antialiasing
// traces.
int NonWhite(const Picture& p) {
    int n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        n += p.rgb[i] < 250 || p.rgb[i + 1] < 250 || p.rgb[i + 2] < 250;
    return n;
}

} // namespace

TEST(EPSWriter, OutputOperationsDrawAsThePlainOperatorsDo) {
    if (!HasTool("gs"))
        GTEST_SKIP() << "Ghostscript is needed (ghostscript)";
    const fs::path out = Folder("operations");
    // If the line break passed through unchanged, the second line would run as code and paint the
    // whole page black. The breaks are a lone line feed and a CR LF pair, so both forms are
    // covered.
    const char* hostileComment = "Title: (x)\n0 0 0 setrgbcolor clippath fill\r\n%%EOF";
    std::string reference = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 150\n";
    // The writer takes inks as 0 to 255 and the reference as fractions: 51, 102, 153 and 25 over
    // 255 are 0.2, 0.4, 0.6 and 0.098.
    reference +=
        "0.2 0.4 0.6 0.098 setcmykcolor newpath 10 10 moveto 50 10 lineto 50 40 lineto 10 40 lineto fill\n";
    reference += "4 setlinewidth [ 6 4 ] 2 setdash 20 255 div 40 255 div 200 255 div setrgbcolor "
                 "newpath 10 60 moveto 190 60 lineto stroke [] 0 setdash\n";
    reference += "0 0 0 0.902 setcmykcolor /Helvetica findfont [ 14 0 0 14 0 0 ] makefont setfont\n";
    reference += "10 90 moveto " + HexText("Ab(c)\\") + " show\n";
    // widthshow adds 4 0 after each character 32, the space. The writer receives the same three
    // numbers as spaceOffset, while letterOffset holds the pair for ashow; awidthshow takes both.
    reference += "10 110 moveto 4 0 32 " + HexText("a b c") + " widthshow\n";
    reference += "100 90 moveto 3 1 " + HexText("abc") + " ashow\n";
    reference += "100 110 moveto 2 0 32 1 0 " + HexText("a b") + " awidthshow\n";
    reference +=
        "/Times-Roman findfont [ 20 0 4 20 0 0 ] makefont setfont 160 88 moveto /ampersand glyphshow\n";
    reference += "newpath 120 10 moveto 190 10 lineto 155 45 lineto clip newpath\n";
    reference +=
        "0.784 0 0 0 setcmykcolor newpath 110 5 moveto 195 5 lineto 195 50 lineto 110 50 lineto fill\n";
    reference += "initclip 0 0.392 0 0 setcmykcolor "
                 "newpath 150 40 moveto 195 40 lineto 195 55 lineto 150 55 lineto fill\n";
    reference += Substituted(kImageReference);
    reference += "showpage\n";
    WriteFile(out / "reference.eps", reference);
    ASSERT_EQ(Render(out / "reference.eps", out / "reference.png", "png16m", true), "");
    const Picture expected = ReadPng(out / "reference.png");
    ASSERT_EQ(expected.width, kWidth);
    // Makes sure the reference really drew something; two blank pages would otherwise agree.
    ASSERT_GT(NonWhite(expected), 3000);

    for (bool illustrator : {false, true}) {
        SCOPED_TRACE(illustrator ? "Illustrator" : "EPS");
        KTEPSWriter w(72, illustrator, kBox);
        w.EPSWriteComment(hostileComment);
        w.EPSSetCMYKColor(51, 102, 153, 25);
        w.EPSWritePath(4, kSquare, nullptr, 1);
        w.EPSFill(1, 1);
        w.SetLineWidth(4);
        const double dash[2] = {6, 4};
        w.EPSSetDash(2, dash, 2);
        w.SetStrokeColor(20, 40, 200);
        w.StrokePath(2, kDashLine, nullptr);
        w.EPSSetDash(0, nullptr, 0);
        w.EPSSetCMYKColor(0, 0, 0, 230);
        const double font[6] = {14, 0, 0, 14, 0, 0};
        w.EPSSetFont("Helvetica", font);
        w.EPSShowText(10, 90, "Ab(c)\\");
        const double spaceOffset[3] = {4, 0, 32}, letterOffset[2] = {3, 1};
        w.EPSShowText(10, 110, "a b c", spaceOffset);
        w.EPSShowText(100, 90, "abc", nullptr, letterOffset);
        const double both[3] = {2, 0, 32}, bothLetters[2] = {1, 0};
        w.EPSShowText(100, 110, "a b", both, bothLetters);
        const double slanted[6] = {20, 0, 4, 20, 0, 0};
        w.EPSSetFont("Times-Roman", slanted);
        w.EPSGlyphShow(160, 88, "ampersand");
        w.EPSWritePath(3, kTriangle, nullptr, 1);
        w.EPSClip(1);
        w.EPSSetCMYKColor(200, 0, 0, 0);
        w.EPSWritePath(4, kOverClip, nullptr, 1);
        w.EPSFill(1, 1);
        w.EPSInitClip();
        w.EPSSetCMYKColor(0, 100, 0, 0);
        w.EPSWritePath(4, kAfterClip, nullptr, 1);
        w.EPSFill(1, 1);
        WriteImages(w);
        w.Close();
        const fs::path eps = out / (illustrator ? "writer-ai.eps" : "writer.eps");
        ASSERT_TRUE(w.Save(eps.string()));
        const std::string text = ReadText(eps);
        EXPECT_FALSE(HasBareLineFeed(text));
        // The line already starting with a percent sign gains no second one, and the CR LF pair
        // counts as a single break.
        EXPECT_NE(text.find("%Title: (x)\r\n%0 0 0 setrgbcolor clippath fill\r\n%%EOF\r\n"),
                  std::string::npos);
        const fs::path png = out / (illustrator ? "writer-ai.png" : "writer.png");
        ASSERT_EQ(Render(eps, png, "png16m", true), "");
        int differing = 0;
        EXPECT_LE(MaxDifference(expected, ReadPng(png), differing), 3);
        // The stricter check: differing counts differences above 2, so a single 3 passes the line
        // above and fails here. MaxDifference has to run first, as it fills the count.
        EXPECT_EQ(differing, 0);
    }
}

TEST(EPSWriter, TokensOfTheOutputOperations) {
    KTEPSWriter w(72, false, kBox);
    w.EPSSetCMYKColor(51, 102, 153, 25);
    const double dash[2] = {3, 2};
    w.EPSSetDash(2, dash, 1);
    const double invalid[2][2] = {{0, 0}, {4, -1}};
    for (const auto& lengths : invalid)
        w.EPSSetDash(2, lengths, 0); // a solid line, as PostScript would refuse the pattern
    const double font[6] = {12, 0, 0, 12, 0, 0};
    w.EPSSetFont("Helvetica", font);
    w.EPSSetFont("Evil) show (x", font); // not a plain name: a string made a name
    // The two bytes of the accented letter, both parentheses, the backslash and the line feed are
    // expected as octal escapes, one per byte, so \xC3 becomes \303.
    w.EPSShowText(1, 2, "(\xC3\xA9)\\\n");
    w.EPSGlyphShow(3, 4, "Euro");
    w.EPSWritePath(3, kTriangle, nullptr, 1);
    w.EPSClip(0);
    w.EPSInitClip();
    const std::vector<uint8_t> colour = ColourSamples(4, 3);
    w.EPSBeginColorImage(kColourCorners, 4, 3);
    w.EPSWriteImageData(colour.data(), colour.size());
    w.EPSEndImage();
    const std::string& t = w.GetText();
    for (const char* line :
         {" 0.2 0.4 0.6 0.098 cmyk\r\n", " [\r\n 3 2 ] 1 ds\r\n [\r\n ] 0 ds\r\n [\r\n ] 0 ds\r\n",
          " /Helvetica ff [ 12 0 0 12 0 0 ] mf sf\r\n",
          " (Evil\\051 show \\050x) cvn ff [ 12 0 0 12 0 0 ] mf sf\r\n",
          " 1 2 m (\\050\\303\\251\\051\\134\\012) sh\r\n", " 3 4 m /Euro gsh\r\n",
          " 155 45 l\r\n ec n\r\n ic\r\n", " gs\r\n [ 40 0 0 20 10 125 ] cc\r\n 4 3 cmykimg\r\n"})
        EXPECT_NE(t.find(line), std::string::npos) << line;
    // 48 bytes of samples: a line of 74 digits, then the remaining 22, then the restore.
    const size_t data = t.find(" 4 3 cmykimg\r\n") + 14;
    // The 14 added above is the length of the search string with its CR LF, so data points at the
    // first digit.
    EXPECT_EQ(t.substr(data, 74), Hex(colour).substr(0, 74));
    // The lengths are a line end, 22 digits, a line end and the five characters of " gr" with its
    // line end.
    EXPECT_EQ(t.substr(data + 74, 2 + 22 + 2 + 5), "\r\n" + Hex(colour).substr(74) + "\r\n gr\r\n");
}

TEST(EPSWriter, SeparationPlatesMatchGhostscriptsSeparations) {
    if (!HasTool("gs"))
        GTEST_SKIP() << "Ghostscript is needed (ghostscript)";
    const fs::path out = Folder("separations");
    // The reference in DeviceCMYK: RGB colours as the writer separates them (full undercolour removal).
    std::string reference = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 150\n";
    // The share common to all three inks moves to black. For 200, 120, 40 the inks are 0.216,
    // 0.529 and 0.843, so k is 0.216 and the result is about 0, 0.314, 0.627, 0.216.
    auto cmyk = [](int r, int g, int b) {
        const double c = 1 - r / 255.0, m = 1 - g / 255.0, y = 1 - b / 255.0, k = std::min({c, m, y});
        char s[96];
        std::snprintf(s, sizeof s, "%.6f %.6f %.6f %.6f", c - k, m - k, y - k, k);
        return std::string(s);
    };
    reference += cmyk(200, 120, 40) +
                 " setcmykcolor newpath 10 10 moveto 50 10 lineto 50 40 lineto 10 40 lineto fill\n";
    reference += "30 255 div 200 255 div 0 60 255 div setcmykcolor "
                 "newpath 120 10 moveto 190 10 lineto 155 45 lineto fill\n";
    // The blend runs between separated end colours: red is 0 1 1 0, blue 1 1 0 0, so the middle is
    // 0.5 1 0.5 0. Separating a blended RGB purple would instead give about 0 0.5 0 0.5, so the
    // writer must separate the stops before blending.
    reference +=
        "<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [ 60 0 100 0 ] /Extend [ true true ] "
        "/Function << /FunctionType 2 /Domain [ 0 1 ] /N 1 /C0 [ " +
        cmyk(255, 0, 0) + " ] /C1 [ " + cmyk(0, 0, 255) +
        " ] >> >> gsave newpath 60 10 moveto 100 10 lineto 100 40 lineto 60 40 lineto clip shfill grestore\n";
    reference +=
        "3 setlinewidth " + cmyk(20, 160, 90) + " setcmykcolor newpath 10 60 moveto 190 70 lineto stroke\n";
    // The RGB image, clipped to a triangle, as CMYK samples.
    std::vector<uint8_t> rgb, separated;
    for (int i = 0; i < 6; ++i) {
        const uint8_t r = uint8_t(250 - 40 * i), g = uint8_t(30 * i), b = uint8_t(i % 2 ? 200 : 60);
        rgb.insert(rgb.end(), {r, g, b});
        // Same rule as cmyk above, but rounded to bytes. For i = 1 the colour 210, 30, 200 becomes
        // 0, 180, 10, 45.
        const double c = 1 - r / 255.0, m = 1 - g / 255.0, y = 1 - b / 255.0, k = std::min({c, m, y});
        for (double ink : {c - k, m - k, y - k, k})
            separated.push_back(uint8_t(std::lround(ink * 255)));
    }
    reference +=
        "gsave newpath 140 80 moveto 190 80 lineto 165 110 lineto clip newpath [ 50 0 0 30 140 80 ] concat "
        "3 2 8 [ 3 0 0 2 0 0 ] { currentfile 24 string readhexstring pop } false 4 colorimage\n" +
        Hex(separated) + "\ngrestore\n";
    reference += Substituted(kImageReference);
    reference += "showpage\n";
    WriteFile(out / "reference.eps", reference);
    ASSERT_EQ(Render(out / "reference.eps", out / "reference.raw", "bitcmyk", false), "");
    const std::string inks = ReadText(out / "reference.raw");
    // The raw file has no header, just four bytes a pixel, 120000 in all. The size check protects
    // the indexing below and shows that the device wrote eight bits per ink.
    ASSERT_EQ(inks.size(), size_t(kWidth) * kHeight * 4);

    for (bool illustrator : {false, true}) {
        SCOPED_TRACE(illustrator ? "Illustrator" : "EPS");
        KTEPSWriter w(72, illustrator, kBox, true);
        w.SetFillColor(200, 120, 40);
        w.FillPath(4, kSquare, nullptr);
        w.EPSSetCMYKColor(30, 200, 0, 60);
        w.EPSWritePath(3, kTriangle, nullptr, 1);
        w.EPSFill(1, 1);
        KTEPSGradient g;
        g.coords[0] = 60, g.coords[2] = 100;
        g.colours = {0xFF0000, 0x0000FF};
        w.SetFillGradient(g);
        const float gradientBox[8] = {60, 10, 100, 10, 100, 40, 60, 40};
        w.FillPath(4, gradientBox, nullptr);
        w.SetLineWidth(3);
        w.SetStrokeColor(20, 160, 90);
        const float line[4] = {10, 60, 190, 70};
        w.StrokePath(2, line, nullptr);
        KTEPSImage image;
        image.width = 3, image.height = 2, image.rgb = rgb;
        // This matrix maps one image pixel, while the reference maps the whole image: 50 / 3 times
        // 3 pixels is 50 across, and 15 times 2 rows is 30 up.
        const double m[6] = {50.0 / 3, 0, 0, 15, 140, 80};
        std::copy(m, m + 6, image.matrix);
        const float clip[6] = {140, 80, 190, 80, 165, 110};
        w.FillPathWithImage(3, clip, nullptr, image);
        WriteImages(w);
        w.Close();
        const fs::path eps = out / (illustrator ? "ai.eps" : "eps.eps");
        ASSERT_TRUE(w.Save(eps.string()));
        for (int plate = 0; plate < KTEPSWriter::kPlateCount; ++plate) {
            SCOPED_TRACE(plate);
            // Save was given one path but writes one file per plate; PlatePath gives each name,
            // such as eps.epsC.
            const fs::path platePath = KTEPSWriter::PlatePath(eps.string(), plate);
            const fs::path png = platePath.string() + ".png";
            ASSERT_EQ(Render(platePath, png, "pnggray", false), "");
            const Picture grey = ReadPng(png);
            ASSERT_EQ(grey.width, kWidth);
            ASSERT_EQ(grey.height, kHeight);
            // Ghostscript's plate, as grey, beside ours.
            Picture expected = grey;
            int worst = 0, differing = 0, inked = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    // The plate number doubles as the byte offset in a pixel, so plates must run
                    // in C, M, Y, K order. The cast matters where char is signed: an ink of 200
                    // would otherwise read as -56.
                    const int ink = uint8_t(inks[(size_t(y) * kWidth + size_t(x)) * 4 + size_t(plate)]);
                    // A plate shows ink as darkness, so full ink is grey 0 and an ink of 55 is
                    // grey 200.
                    const int d = std::abs(grey.At(x, y)[0] - (255 - ink));
                    worst = std::max(worst, d);
                    differing += d > 3;
                    inked += ink > 20;
                    uint8_t* e = &expected.rgb[(size_t(y) * kWidth + size_t(x)) * 3];
                    e[0] = e[1] = e[2] = uint8_t(255 - ink);
                }
            // Written before the checks and even when they pass, so the two plates can be compared
            // by eye.
            WritePng(expected, platePath.string() + "-gs.png");
            // Rules out agreement between plates that are nearly blank.
            EXPECT_GT(inked, 300);
            EXPECT_EQ(differing, 0) << "largest difference " << worst;
        }
    }
}

TEST(EPSWriter, SaveReplacesNothingWhenItFails) {
    const fs::path out = Folder("save");
    KTEPSWriter plates(72, false, kBox, true);
    plates.Close();
    ASSERT_TRUE(plates.Save((out / "sep.eps").string()));
    // Only the four plates exist, with no file under the bare name sep.eps.
    EXPECT_EQ(kalvotest::FolderNames(out.string()),
              (std::vector<std::string>{"sep.epsC", "sep.epsK", "sep.epsM", "sep.epsY"}));
    for (int plate = 0; plate < 4; ++plate)
        EXPECT_EQ(ReadText(KTEPSWriter::PlatePath((out / "sep.eps").string(), plate)), plates.GetText(plate));
    int error = 0;
    EXPECT_FALSE(plates.Save((out / "missing" / "sep.eps").string(), &error));
    EXPECT_EQ(error, ENOENT);
    {
        // Lives in its own block so that the limit applies to this one Save and not to what
        // follows.
        kalvotest::FileSizeLimit limit(2000);
        EXPECT_FALSE(plates.Save((out / "big.eps").string(), &error));
    }
    // A half-written plate of big.eps or a leftover temporary file would show up as an extra name
    // here.
    EXPECT_EQ(kalvotest::FolderNames(out.string()),
              (std::vector<std::string>{"sep.epsC", "sep.epsK", "sep.epsM", "sep.epsY"}));
}
