// The SVG writer: documents drawn by rsvg-convert against the movie's rasteriser, well formed under
// xmllint, the animation forms, the compressed form, escaping of hostile names and failures that leave
// no files. Pictures go to <build>/test-output/svg/.

#include "export/KTRenderSVGFilter.h"

#include "tests/export/PictureCompare.h"
#include "tests/export/VectorTestSupport.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace exporttest;
namespace fs = std::filesystem;

namespace {

// Deletes what an earlier run left before creating the folder, so a stale picture or page can't
// satisfy a check for existence or turn up in a folder listing. A second call with the same name
// also loses the first call's files, which is what the failure test relies on between its cases.
fs::path Folder(const std::string& name) {
    const fs::path dir = fs::path(KALVO_BINARY_DIR) / "test-output" / "svg" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Returns an empty string when the file can't be opened, so a missing document shows up as a text
// mismatch in the caller. zlib hands a file that isn't gzip through unchanged, which is why the
// caller also looks at the first two bytes itself.
std::string Gunzip(const fs::path& path) {
    gzFile in = gzopen(path.c_str(), "rb");
    std::string out;
    if (!in)
        return out;
    char buffer[4096];
    int n;
    // gzread gives 0 at the end and a negative number on an error; both end the loop, and a
    // damaged stream yields the text read up to that point.
    while ((n = gzread(in, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    gzclose(in);
    return out;
}

// Judges by the exit status alone, with the messages dropped. --nonet keeps xmllint from fetching
// a DTD over the network. A missing xmllint also gives false, so callers ask HasTool first.
bool WellFormed(const fs::path& path) {
    return RunCommand("xmllint --noout --nonet " + Quoted(path) + " 2>/dev/null") == 0;
}

} // namespace

TEST(SVGFilter, FramesDrawnByRsvgMatchTheMovie) {
    if (!HasTool("rsvg-convert") || !HasTool("xmllint"))
        GTEST_SKIP() << "rsvg-convert and xmllint are needed (librsvg2-bin, libxml2-utils)";
    static const RasterTables tables;
    // The scenes are plain function pointers. A lambda without captures converts to one, which
    // lets FeatureScene's extra argument be fixed in the table.
    struct Scene {
        const char* name;
        void (*build)(KTRenderer&);
    } scenes[] = {{"frame", ComparisonScene},
                  {"features", [](KTRenderer& m) { FeatureScene(m, true); }},
                  {"sprites", SpriteScene}};
    const fs::path out = Folder("render");
    for (const Scene& scene : scenes) {
        KTRenderer movie;
        scene.build(movie);
        // The colour has red in its top byte, then green, then blue; the low byte is not used
        // here. 0x336699FF would give 33, 66, 99 and the text "#336699". rsvg-convert and the
        // comparison get the same three values, so uncovered pixels agree.
        const uint32_t bg = movie.GetBackgroundColor();
        const uint8_t background[3] = {uint8_t(bg >> 24), uint8_t(bg >> 16), uint8_t(bg >> 8)};
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", background[0], background[1], background[2]);
        for (int f = 0; f < 3; ++f) {
            const std::string name = scene.name + std::to_string(f);
            SCOPED_TRACE(name);
            // A new filter for each frame keeps ids and definitions of the previous export out of
            // the next document.
            KTRenderSVGFilter filter;
            // Compression is on unless this is set, and the plain text is wanted here.
            filter.m_noCompression = 1;
            const fs::path svg = out / (name + ".svg");
            ASSERT_TRUE(filter.ExportMovieFrames(&movie, svg.c_str(), 1, &f)) << filter.GetErrorText();
            EXPECT_TRUE(WellFormed(svg));
            const fs::path png = out / (name + "-rsvg.png");
            // The resolution is fixed at 72 in both directions so that the picture's size doesn't
            // hang on the tool's default. A failed run stops the test before a picture that isn't
            // there is read.
            ASSERT_EQ(RunCommand("rsvg-convert -d 72 -p 72 -b '" + std::string(colour) + "' -o " +
                                 Quoted(png) + " " + Quoted(svg)),
                      0);
            ExpectDrawnAlike(Reference(movie, f), ReadPng(png), background, out, name);
        }
    }
}

// Looks at the text of the document and draws nothing, so it runs without rsvg-convert; the check
// by xmllint is left out where the tool is absent.
TEST(SVGFilter, BitmapFillsColourTransformsAndMasks) {
    const fs::path out = Folder("features");
    KTRenderer movie;
    FeatureScene(movie, true);
    KTRenderSVGFilter filter;
    filter.m_noCompression = 1;
    ASSERT_TRUE(filter.ExportMovie(&movie, (out / "movie.svg").c_str())) << filter.GetErrorText();
    const std::string text = ReadText(out / "movie.svg");
    if (HasTool("xmllint")) {
        EXPECT_TRUE(WellFormed(out / "movie.svg"));
    }
    // Bitmap fills are patterns of embedded pictures; the unsmoothed one asks for nearest texels.
    EXPECT_NE(text.find("<pattern id=\"PAT_0\" patternUnits=\"userSpaceOnUse\""), std::string::npos);
    EXPECT_NE(text.find("xlink:href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
    EXPECT_NE(text.find("style=\"image-rendering:optimizeSpeed\""), std::string::npos);
    // The transformed placements use transformed copies, made once each: shape 1 under one transform,
    // shape 3 under two; shape 4 is recoloured in frame 2.
    for (const char* copy : {"<g id=\"S_1_T", "<g id=\"S_4_T"})
        EXPECT_NE(text.find(copy), std::string::npos) << copy;
    // Counts opening tags of definitions, not uses. A copy written again for each frame that shows
    // it would push the number above 2.
    size_t copies = 0;
    for (size_t at = text.find("<g id=\"S_3_T"); at != std::string::npos;
         at = text.find("<g id=\"S_3_T", at + 1))
        ++copies;
    EXPECT_EQ(copies, 2u);
    // The mask clips frames 0 and 1, not frame 2.
    EXPECT_NE(text.find("<clipPath id=\"CLIP_0_"), std::string::npos);
    EXPECT_NE(text.find("<clipPath id=\"CLIP_1_"), std::string::npos);
    EXPECT_EQ(text.find("<clipPath id=\"CLIP_2_"), std::string::npos);
    // The closing quote ends the id, so a use of a longer one such as S_50 would not match.
    EXPECT_EQ(text.find("#S_5\""), std::string::npos); // a mask is not drawn
}

// Spread and interpolation modes are written on the gradient element only where they differ from pad and
// plain RGB, so pad gradients in plain RGB come out as before.
TEST(SVGFilter, GradientSpreadAndInterpolation) {
    const fs::path out = Folder("spread");
    struct Case {
        uint8_t spread, interpolation;
        const char* spreadText;        // null: no spreadMethod
        bool linearRGB;
    } cases[] = {{KTFillStyleGradient::kPad, KTFillStyleGradient::kInterpolateRGB, nullptr, false},
                 {KTFillStyleGradient::kReflect, KTFillStyleGradient::kInterpolateRGB, "reflect", false},
                 {KTFillStyleGradient::kRepeat, KTFillStyleGradient::kInterpolateRGB, "repeat", false},
                 {3, KTFillStyleGradient::kInterpolateRGB, nullptr, false}, // reserved: drawn as pad
                 {KTFillStyleGradient::kPad, KTFillStyleGradient::kInterpolateLinearRGB, nullptr, true},
                 {KTFillStyleGradient::kReflect, KTFillStyleGradient::kInterpolateLinearRGB, "reflect", true}};
    // Two gradient types times six cases make twelve documents. The name joins the type and both
    // numbers, so no document overwrites another.
    for (const uint8_t type : {KTFillStyleGradient::kLinear, KTFillStyleGradient::kRadial})
        for (const Case& c : cases) {
            const std::string name = std::string(type == KTFillStyleGradient::kLinear ? "linear" : "radial") +
                                     std::to_string(c.spread) + std::to_string(c.interpolation);
            SCOPED_TRACE(name);
            KTRenderer movie;
            SpreadScene(movie, type, c.spread, c.interpolation);
            KTRenderSVGFilter filter;
            filter.m_noCompression = 1;
            const fs::path svg = out / (name + ".svg");
            ASSERT_TRUE(filter.ExportMovie(&movie, svg.c_str())) << filter.GetErrorText();
            const std::string element = ElementText(
                ReadText(svg), type == KTFillStyleGradient::kLinear ? "<linearGradient " : "<radialGradient ");
            // Without this stop, the checks below for an absent attribute would pass on an empty
            // string.
            ASSERT_FALSE(element.empty());
            if (c.spreadText)
                EXPECT_NE(element.find(std::string(" spreadMethod=\"") + c.spreadText + "\""), std::string::npos)
                    << element;
            else
                EXPECT_EQ(element.find("spreadMethod"), std::string::npos) << element;
            // Comparing presence with the expected flag covers both directions: the attribute
            // missing where it is needed and written where plain RGB should leave it out.
            EXPECT_EQ(element.find(" color-interpolation=\"linearRGB\"") != std::string::npos, c.linearRGB)
                << element;
            if (HasTool("xmllint")) {
                EXPECT_TRUE(WellFormed(svg));
            }
        }
}

// rsvg-convert draws a reflected ramp mirrored about each end and a repeated one starting again, where a
// padded one holds its end colours.
TEST(SVGFilter, SpreadGradientsDrawnByRsvg) {
    if (!HasTool("rsvg-convert"))
        GTEST_SKIP() << "rsvg-convert is needed (librsvg2-bin)";
    const fs::path out = Folder("spread-render");
    // Uses EXPECT and not ASSERT because the ASSERT macros return without a value, which a lambda
    // returning a Picture can't do. A failed export or drawing is recorded, and the size checks
    // after the three calls guard the pixel reads.
    auto draw = [&](uint8_t spread, const char* name) {
        KTRenderer movie;
        SpreadScene(movie, KTFillStyleGradient::kLinear, spread, KTFillStyleGradient::kInterpolateRGB);
        KTRenderSVGFilter filter;
        filter.m_noCompression = 1;
        const fs::path svg = out / (std::string(name) + ".svg");
        const int first = 0;
        EXPECT_TRUE(filter.ExportMovieFrames(&movie, svg.c_str(), 1, &first)) << filter.GetErrorText();
        const fs::path png = out / (std::string(name) + "-rsvg.png");
        EXPECT_EQ(RunCommand("rsvg-convert -d 72 -p 72 -b '#ffffff' -o " + Quoted(png) + " " + Quoted(svg)), 0);
        return ReadPng(png);
    };
    const Picture pad = draw(KTFillStyleGradient::kPad, "pad");
    const Picture reflect = draw(KTFillStyleGradient::kReflect, "reflect");
    const Picture repeat = draw(KTFillStyleGradient::kRepeat, "repeat");
    // The ramp covers columns 40 to 79 of 120, with 40 columns on either side. The reads below run
    // from column 2 to 115 in row 20, so these sizes must hold first.
    for (const Picture* p : {&pad, &reflect, &repeat}) {
        ASSERT_EQ(p->width, 120);
        ASSERT_EQ(p->height, 40);
    }
    const int y = 20;
    // Takes the green byte alone, which is enough for a ramp from black to white.
    auto grey = [y](const Picture& p, int x) { return int(p.At(x, y)[1]); };
    // Inside the ramp all three agree and climb from black to white.
    for (int x = 42; x < 78; x += 4) {
        // The columns go from 42 to 74, and the climb check also reads four further on, at most
        // 78, so no pair here crosses an end of the ramp.
        EXPECT_NEAR(grey(reflect, x), grey(pad, x), 3) << x;
        EXPECT_NEAR(grey(repeat, x), grey(pad, x), 3) << x;
        EXPECT_LT(grey(pad, x), grey(pad, x + 4)) << x;
    }
    // The offset runs from 2 to 35 in steps of 3. Starting at 2 keeps clear of the pixels right at
    // the ends, where the modes turn over.
    for (int t = 2; t < 38; t += 3) {
        SCOPED_TRACE(t);
        // Pad holds black to the left and white to the right.
        EXPECT_LE(grey(pad, 40 - t), 3);
        EXPECT_GE(grey(pad, 79 + t), 252);
        // Reflect mirrors the ramp about both of its ends (pixel x covers x .. x+1).
        EXPECT_NEAR(grey(reflect, 79 + t), grey(reflect, 80 - t), 4);
        // The mirror line is the edge between pixels 39 and 40. With t = 5 the pixels are 34 and
        // 45, whose centres both lie 5.5 away from 40, so the pair needs no half-pixel correction.
        EXPECT_NEAR(grey(reflect, 39 - t), grey(reflect, 40 + t), 4);
        // Repeat starts the ramp again after each end.
        EXPECT_NEAR(grey(repeat, 80 + t), grey(repeat, 40 + t), 4);
        // The period is the ramp's own 40 pixels: with t = 5, pixels 5, 45 and 85 should show the
        // same grey.
        EXPECT_NEAR(grey(repeat, t), grey(repeat, 40 + t), 4);
    }
    // Well past the right end the reflected ramp is dark again, the padded one white.
    EXPECT_LT(grey(reflect, 115), 40);
}

// Exports one movie as a still frame, as a document animated by animate elements and as one driven
// by script, and checks that the marks of one form don't appear in the still one.
TEST(SVGFilter, AnimationForms) {
    const fs::path out = Folder("forms");
    KTRenderer movie;
    ComparisonScene(movie);
    // Ten frames a second give the times looked for below: 0.100000s in the animate elements and
    // 100 milliseconds in the script.
    movie.SetFrameRate(10);
    struct Case {
        const char* name;
        bool allFrames;
        int script;
    } cases[] = {{"one.svg", false, 0}, {"smil.svg", true, 0}, {"script.svg", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTRenderSVGFilter filter;
        filter.m_noCompression = 1;
        filter.m_scriptAnimation = c.script;
        const fs::path svg = out / c.name;
        // Frame 1 is picked over frame 0 because it has to carry over what the earlier frame
        // placed. A writer that replayed just the chosen frame's own changes would lose those
        // shapes.
        const int first = 1;
        ASSERT_TRUE(c.allFrames ? filter.ExportMovie(&movie, svg.c_str())
                                : filter.ExportMovieFrames(&movie, svg.c_str(), 1, &first))
            << filter.GetErrorText();
        const std::string text = ReadText(svg);
        EXPECT_FALSE(HasBareLineFeed(text));
        if (HasTool("xmllint")) {
            EXPECT_TRUE(WellFormed(svg));
        }
        // Nothing here calls WriteHtmlPage, so a page can come from the export alone, and it is
        // expected for the script form: script.svg has script.html beside it, smil.svg has no
        // page.
        const bool page = fs::exists(out / (fs::path(c.name).stem().string() + ".html"));
        EXPECT_EQ(page, c.script == 1);
        if (!c.allFrames) {
            // The group is numbered by its place in the export, not in the movie: movie frame 1,
            // exported alone, is FRAME_0.
            EXPECT_NE(text.find("id=\"FRAME_0\" style=\"visibility:visible\""), std::string::npos);
            EXPECT_EQ(text.find("<animate"), std::string::npos);
            EXPECT_EQ(text.find("<script"), std::string::npos);
            // Frame 1 still shows what frame 0 placed: every shape of the display list is drawn.
            for (const char* use : {"#S_1\"", "#S_2\"", "#S_3\"", "#S_4\"", "#S_5\""})
                EXPECT_NE(text.find(use), std::string::npos) << use;
        } else if (c.script == 0) {
            // The animations form a ring. A_0 starts at time zero and again whenever A_2 ends, and
            // A_2 starts when A_1 ends, so the three frames repeat without a script.
            EXPECT_NE(
                text.find("id=\"A_0\" attributeName=\"visibility\" attributeType=\"CSS\" values=\"visible\" "
                          "dur=\"0.100000s\" begin=\"0.0s;A_2.end\"/>"),
                std::string::npos);
            EXPECT_NE(
                text.find("id=\"A_2\" attributeName=\"visibility\" attributeType=\"CSS\" values=\"visible\" "
                          "dur=\"0.100000s\" begin=\"A_1.end\"/>"),
                std::string::npos);
        } else {
            EXPECT_NE(text.find("onload=\"on_load(evt)\""), std::string::npos);
            EXPECT_NE(text.find("var nframes = 3;"), std::string::npos);
            // The delay is 1000 / 10 = 100 milliseconds. The tab after it belongs to the text that
            // is written.
            EXPECT_NE(text.find("'safecall(\"next_frame()\")', 100\t);"), std::string::npos);
            EXPECT_NE(text.find("current_frame = 0;"), std::string::npos);
            const std::string html = ReadText(out / "script.html");
            EXPECT_FALSE(HasBareLineFeed(html));
            EXPECT_NE(html.find("<EMBED SRC=\"script.svg\""), std::string::npos);
        }
        // Stop alpha goes out as stop-opacity; a translucent fill keeps its alpha.
        EXPECT_NE(text.find("stop-opacity:1\""), std::string::npos);
        // An alpha byte of 128 gives 128 / 255 = 0.501961 at six decimals.
        EXPECT_NE(text.find("fill-opacity:0.501961;"), std::string::npos);
    }
    // The extension is matched with its case, so b.SVG keeps it and gains .html. A dot before the
    // last slash belongs to a folder and is not cut.
    EXPECT_EQ(KTRenderSVGFilter::HtmlPagePath("/a/b.svg"), "/a/b.html");
    EXPECT_EQ(KTRenderSVGFilter::HtmlPagePath("/a/b.svgz"), "/a/b.html");
    EXPECT_EQ(KTRenderSVGFilter::HtmlPagePath("/a/b.SVG"), "/a/b.SVG.html");
    EXPECT_EQ(KTRenderSVGFilter::HtmlPagePath("/a.svg/b"), "/a.svg/b.html");
}

TEST(SVGFilter, CompressedDocumentKeepsItsNameAndHoldsTheSameText) {
    const fs::path out = Folder("gzip");
    KTRenderer movie;
    ComparisonScene(movie);
    KTRenderSVGFilter plain;
    plain.m_noCompression = 1;
    ASSERT_TRUE(plain.ExportMovie(&movie, (out / "plain.svg").c_str()));
    // Leaves the compression flag as it is, which gives the packed form.
    KTRenderSVGFilter packed;
    ASSERT_TRUE(packed.ExportMovie(&movie, (out / "packed.svgz").c_str()));
    const std::string bytes = ReadText(out / "packed.svgz");
    ASSERT_GE(bytes.size(), 2u);
    // 1F 8B opens a gzip stream. Without this check an uncompressed file under the packed name
    // would pass the comparison below, since zlib reads plain files too.
    EXPECT_EQ(uint8_t(bytes[0]), 0x1F);
    EXPECT_EQ(uint8_t(bytes[1]), 0x8B);
    // Two separate exports of one movie must give equal text, so nothing that differs between
    // runs, such as a time or the file's own name, may enter the document.
    EXPECT_EQ(Gunzip(out / "packed.svgz"), ReadText(out / "plain.svg"));
    // The full listing also shows that no intermediate file and no page is left beside the two
    // documents.
    EXPECT_EQ(kalvotest::FolderNames(out.string()), (std::vector<std::string>{"packed.svgz", "plain.svg"}));
}

TEST(SVGFilter, HostileNamesAreEscapedInDocumentAndPage) {
    const fs::path out = Folder("names");
    KTRenderer movie;
    ComparisonScene(movie);
    // Holds the characters that are special in markup, a double hyphen, which XML forbids inside
    // comments, and a letter of two UTF-8 bytes. The hex escapes come last so that they can't
    // swallow a following letter.
    const std::string name = "a\"b&c<d>--e'\xC3\xA9";
    KTRenderSVGFilter filter;
    filter.m_noCompression = 1;
    // Script animation makes the export write the page that is read below.
    filter.m_scriptAnimation = 1;
    const fs::path svg = out / (name + ".svg");
    ASSERT_TRUE(filter.ExportMovie(&movie, svg.c_str())) << filter.GetErrorText();
    if (HasTool("xmllint")) {
        EXPECT_TRUE(WellFormed(svg));
    }
    const std::string html = ReadText(out / (name + ".html"));
    const size_t at = html.find("<EMBED SRC=\"");
    ASSERT_NE(at, std::string::npos);
    // 12 is the length of the opening text up to and including its quote. Had the name's own quote
    // gone out raw, the search would stop there and the result would be just "a".
    const size_t end = html.find('"', at + 12);
    const std::string src = html.substr(at + 12, end - at - 12);
    // Escaping works byte by byte, so the accented letter becomes %C3%A9, while letters, hyphens
    // and the dot stay as they are.
    EXPECT_EQ(src, "a%22b%26c%3Cd%3E--e%27%C3%A9.svg");
    EXPECT_EQ(html.find(name), std::string::npos);
}

namespace {

// Stands in for a full disk: it touches no file, sets errno to ENOSPC and reports half the bytes
// as written, so the export has to notice the short count itself.
class FailingSVGFilter : public KTRenderSVGFilter {
protected:
    size_t WriteOutput(FILE*, const char*, size_t count) override {
        errno = ENOSPC;
        return count / 2;
    }
};

// Lets the export go on up to 40 percent and asks it to stop above that, so the cancel can come
// when part of the work is done.
int CancelAtSecondFrame(void*, int percent) {
    return percent > 40 ? 1 : 0;
}

} // namespace

TEST(SVGFilter, FailuresLeaveNoFilesAndSayWhy) {
    KTRenderer movie;
    ComparisonScene(movie);
    struct Case {
        const char* name;
        int kind; // 0 unwritable folder, 1 short write, 2 cancel, 3 file size limit
    } cases[] = {{"unwritable", 0}, {"short write", 1}, {"cancel", 2}, {"size limit", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = Folder("fail");
        FailingSVGFilter failing;
        KTRenderSVGFilter normal;
        // Both filters are built for each case and the reference picks one. The failing one takes
        // effect through the virtual WriteOutput.
        KTRenderSVGFilter& filter = c.kind == 1 ? failing : normal;
        // With script on, a page would be a second file to clean up, so the empty listing covers
        // the page as well as the document.
        filter.m_scriptAnimation = 1;
        filter.m_noCompression = 1;
        fs::path svg = out / "movie.svg";
        if (c.kind == 0)
            svg = out / "missing" / "movie.svg";
        if (c.kind == 2)
            filter.m_progressCallback = CancelAtSecondFrame;
        bool ok;
        if (c.kind == 3) {
            // The limit object lives for this one export, so the checks and the following cases
            // run outside its scope.
            kalvotest::FileSizeLimit limit(100);
            ok = filter.ExportMovie(&movie, svg.c_str());
        } else {
            ok = filter.ExportMovie(&movie, svg.c_str());
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(filter.GetErrorText().IsEmpty());
        // The listing must be empty, which rules out partial documents and temporary files and, in
        // the first case, a folder made on the way.
        EXPECT_TRUE(kalvotest::FolderNames(out.string()).empty());
    }
}

// The page's name and text for a table of document paths: the extension cut only when it is exactly
// "svg" or "svgz", the document's name escaped into the embed element.
TEST(SVGFilter, HtmlPageNamesAndText) {
    const fs::path out = Folder("page-names");
    KTRenderer movie;
    ComparisonScene(movie);
    struct Case {
        std::string path, page, src;
    } cases[] = {
        {"a.svg", "a.html", "a.svg"},
        {"a.svgz", "a.html", "a.svgz"},
        {"a.SVG", "a.SVG.html", "a.SVG"},
        {"a.b.svg", "a.b.html", "a.b.svg"},
        {"a.svgx", "a.svgx.html", "a.svgx"},
        {"dir.svg/a", "dir.svg/a.html", "a"},
        {"x&y.svg", "x&y.html", "x%26y.svg"},
        {"<tag>.svg", "<tag>.html", "%3Ctag%3E.svg"},
        {"say \"hi\" 'o'.svg", "say \"hi\" 'o'.html", "say%20%22hi%22%20%27o%27.svg"},
    };
    // The export doesn't create folders, so the one in the table whose name looks like a document
    // has to exist beforehand.
    fs::create_directories(out / "dir.svg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path svg = out / c.path;
        EXPECT_EQ(KTRenderSVGFilter::HtmlPagePath(svg.string()), (out / c.page).string());
        KTRenderSVGFilter filter;
        filter.m_noCompression = 1;
        const int32_t frame = 0;
        ASSERT_TRUE(filter.ExportMovieFrames(&movie, svg.c_str(), 1, &frame)) << filter.GetErrorText();
        // The page states the scene's width and height although this call gets a path alone. They
        // come from the filter's state, so the export must run first on the same filter.
        ASSERT_TRUE(filter.WriteHtmlPage(svg.c_str())) << filter.GetErrorText();
        const std::string expected =
            "<HTML>\r\n<HEAD>\r\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
            "charset=iso-8859-1\">\r\n<TITLE>Example - Frame-Based Animation</TITLE>\r\n</HEAD>\r\n"
            "<BODY BGCOLOR=\"#ffffff\" LINK=\"#0033cc\" VLINK=\"#800080\" ALINK=\"#ff0000\">\r\n"
            "    <EMBED SRC=\"" +
            c.src + "\" name=\"SVGEmbed\" height=\"" + std::to_string(kSceneHeight) + "\" width=\"" +
            std::to_string(kSceneWidth) +
            "\" type=\"image/svg+xml\" PLUGINSPAGE=\"https://www.w3.org/Graphics/SVG/\">\r\n"
            "  </BODY>\r\n</HTML>\r\n";
        // Compares the whole page, line ends included. The embed element names the file without
        // its folder, since the page lies beside it: "dir.svg/a" gives "a".
        EXPECT_EQ(ReadText(out / c.page), expected);
    }
    // A page that cannot be created fails with the reason and leaves nothing.
    KTRenderSVGFilter filter;
    filter.m_noCompression = 1;
    const int32_t frame = 0;
    // A successful export first, so that the failure below can come from the page's path and not
    // from a filter without a movie.
    ASSERT_TRUE(filter.ExportMovieFrames(&movie, (out / "lost.svg").c_str(), 1, &frame));
    EXPECT_FALSE(filter.WriteHtmlPage((out / "missing" / "b.svg").c_str()));
    // The message has to name the page that could not be made, b.html, and not the document path
    // that was passed in.
    EXPECT_NE(std::string(filter.GetErrorText().GetString()).find("b.html"), std::string::npos)
        << filter.GetErrorText();
    EXPECT_FALSE(fs::exists(out / "missing"));
}

// The page opened by headless Chromium shows the document as rsvg-convert draws it.
TEST(SVGFilter, HtmlPageShowsTheDocumentInABrowser) {
    // The environment variable replaces the default path of the browser. A missing tool fails this
    // test, where the other drawing tests skip.
    const char* chromium = std::getenv("KALVO_CHROMIUM");
    const std::string browser = chromium ? chromium : "/usr/bin/chromium-headless-shell";
    if (!fs::exists(browser) || !HasTool("rsvg-convert"))
        FAIL() << "chromium-headless-shell and rsvg-convert are needed (scripts/packages.txt)";
    const fs::path out = Folder("page");
    KTRenderer movie;
    ComparisonScene(movie);
    // Several frames with script animation: the export writes the page.
    KTRenderSVGFilter filter;
    filter.m_noCompression = 1;
    filter.m_scriptAnimation = 1;
    const fs::path svg = out / "shown.svg";
    ASSERT_TRUE(filter.ExportMovie(&movie, svg.c_str())) << filter.GetErrorText();
    ASSERT_TRUE(fs::exists(out / "shown.html"));
    // The one-frame document of the first frame, drawn by rsvg-convert over the page's white.
    KTRenderSVGFilter still;
    // rsvg-convert runs no scripts, so the animated document can't serve as its own reference and
    // a still one is made from the same movie.
    still.m_noCompression = 1;
    const int32_t first = 0;
    const fs::path stillSvg = out / "still.svg";
    ASSERT_TRUE(still.ExportMovieFrames(&movie, stillSvg.c_str(), 1, &first));
    const fs::path reference = out / "still-rsvg.png";
    ASSERT_EQ(
        RunCommand("rsvg-convert -d 72 -p 72 -b '#ffffff' -o " + Quoted(reference) + " " + Quoted(stillSvg)),
        0);
    // The script shows frame 0 at its first tick: the browser's clock runs past it, not to the next.
    const int tick = 1000 / movie.GetFrameRate();
    const fs::path shot = out / "shown-chromium.png";
    // The window is 16 pixels larger than the scene, 8 for the margin on each side. The profile
    // goes into the test folder, apart from a user's own, and the log is kept for the message on
    // failure.
    const int status = RunCommand(
        Quoted(browser) + " --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir=" +
        Quoted(out / "profile") + " --virtual-time-budget=" + std::to_string(tick + tick / 2) +
        " --window-size=" + std::to_string(kSceneWidth + 16) + "," + std::to_string(kSceneHeight + 16) +
        " --screenshot=" + Quoted(shot) + " " + Quoted("file://" + (out / "shown.html").string()) + " > " +
        Quoted(out / "chromium.log") + " 2>&1");
    ASSERT_EQ(status, 0) << ReadText(out / "chromium.log");
    const Picture page = ReadPng(shot);
    // The crop reads up to the scene's size plus 8 in both directions, so a smaller screenshot
    // must stop the test here.
    ASSERT_GE(page.width, kSceneWidth + 8);
    ASSERT_GE(page.height, kSceneHeight + 8);
    // The embed element sits at the body's 8-pixel margin.
    Picture shown;
    shown.width = kSceneWidth, shown.height = kSceneHeight;
    // Copies the three bytes of each pixel row by row. Both At calls name the same pixel, so the
    // two pointers bound one range.
    for (int y = 0; y < kSceneHeight; ++y)
        for (int x = 0; x < kSceneWidth; ++x)
            shown.rgb.insert(shown.rgb.end(), page.At(x + 8, y + 8), page.At(x + 8, y + 8) + 3);
    const uint8_t white[3] = {255, 255, 255};
    // Here the drawing by rsvg-convert is the reference and the browser's picture is the one under
    // test.
    ExpectDrawnAlike(ReadPng(reference), shown, white, out, "shown");
}
