// Movies written as SWF and KLVT read back through the movie's reader; failed exports keep what was there.

#include "export/KTRenderSWFFilter.h"

#include "movie/KTMemoryDIB.h"
#include "movie/KTSWFReader.h"
#include "tests/export/ExportTestMovies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

using namespace exporttest;

namespace {

// Creates an empty directory for one test. The process id in the name keeps test processes running
// at the same time apart, and clearing the path first matters because one test counts the
// directory's entries. Tests remove it in their last line, so a failed ASSERT leaves it behind.
std::filesystem::path Folder(const std::string& name) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("kalvo-swf-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Reads in binary so that sizes and offsets match the file exactly. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Describes a fill by a few fields rather than all of them: a gradient by type, point count, first
// colour and one matrix term, a bitmap fill by its type and x offset. Two styles that differ
// elsewhere get the same name, which is why the gradient mode test compares with IsEqual instead.
// The bitmap's character id is left out, since ids change on export.
std::string StyleName(const KTFillStyle* s) {
    if (!s)
        return "none";
    char text[64];
    if (s->IsGradient()) {
        const auto* g = static_cast<const KTFillStyleGradient*>(s);
        std::snprintf(text, sizeof text, "gradient %x %d %08x %d", g->m_type, g->m_count,
                      g->m_colors[0].GetWord(), g->m_matrix.m_a);
    } else if (s->IsBitmap()) {
        const auto* b = static_cast<const KTFillStyleBitmap*>(s);
        std::snprintf(text, sizeof text, "bitmap %x %d", b->m_fillType, b->m_matrix.m_tx);
    } else {
        std::snprintf(text, sizeof text, "solid %08x", s->GetColor().GetWord());
    }
    return text;
}

// A shape's edges as geometry with the styles on their two sides, independent of point numbering and
// direction; edges that draw nothing are left out.
std::vector<std::string> Edges(const KTRenderShapeDef& shape) {
    std::vector<std::string> out;
    const KTIntPoint* p = shape.m_points.GetData();
    for (const KTRenderEdgeList::Node* n = shape.m_edges.GetHead(); n; n = n->m_next) {
        const KTRenderEdge& e = n->m_edge;
        // A negative index means no style, so an edge with -1 on both sides and no line is dropped
        // here as well as one inside a single fill.
        if (e.m_fillStyle0 == e.m_fillStyle1 && e.m_lineStyle < 0)
            continue;
        KTIntPoint a = p[e.m_start], b = p[e.m_end];
        std::string f0 =
            StyleName(e.m_fillStyle0 >= 0 ? shape.m_fillStyles.GetStyle(e.m_fillStyle0) : nullptr);
        std::string f1 =
            StyleName(e.m_fillStyle1 >= 0 ? shape.m_fillStyles.GetStyle(e.m_fillStyle1) : nullptr);
        // Each edge runs from its smaller end, by x and then y. Turning an edge round exchanges
        // its sides, so the fills must swap with the ends: (400,0)-(0,0) with red as fill 0
        // becomes (0,0)-(400,0) with red as fill 1. The control point is the same in both
        // directions.
        if (std::tie(b.x, b.y) < std::tie(a.x, a.y)) {
            std::swap(a, b);
            std::swap(f0, f1);
        }
        char text[256];
        // The control index is read for curves alone. Straight edges print (-1,-1), so a line that
        // came back as a curve would show up as a difference.
        const KTIntPoint c = e.IsCurved() ? p[e.m_control] : KTIntPoint(-1, -1);
        const KTLineStyle* line = e.m_lineStyle >= 0 ? shape.m_lineStyles.GetStyle(e.m_lineStyle) : nullptr;
        std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d) c(%d,%d) L[%s] R[%s] line %08x/%d", a.x, a.y, b.x,
                      b.y, c.x, c.y, f0.c_str(), f1.c_str(), line ? line->m_color.GetWord() : 0,
                      line ? line->m_width : 0);
        out.push_back(text);
    }
    // Sorting makes the order in which edges were stored irrelevant. Duplicates stay in the list,
    // so a doubled or lost edge still fails the comparison.
    std::sort(out.begin(), out.end());
    return out;
}

// Turns a control tag into text that can be compared across the two movies. The offset is added to
// the character id, so a source movie passes 3 and a movie read back passes 0. Whatever is not a
// remove tag is cast to a place object, so the timelines given here must hold no other kind.
std::string Tag(const KTRenderControlTag* tag, int idOffset) {
    char text[256];
    if (tag->GetCode() == KTRenderControlTag::kRemoveObject) {
        std::snprintf(text, sizeof text, "remove %d", static_cast<const KTRenderRemoveObject*>(tag)->m_depth);
        return text;
    }
    const auto* t = static_cast<const KTRenderPlaceObject*>(tag);
    const KTColorTransform& cx = t->m_colorTransform;
    // Fields whose flag is clear print a fixed value: bit 2 guards the character id, 8 the colour
    // transform and 0x40 the clip depth. Leftover values in unused fields therefore cannot cause a
    // mismatch, while a changed flag still does because the flags are printed too.
    std::snprintf(text, sizeof text,
                  "place %x d%d id%d m(%d %d %d %d %d %d) cx(%d %d %d %d %d %d %d %d) clip %d", t->m_flags,
                  t->m_depth, (t->m_flags & 2) ? t->m_characterId + idOffset : 0, t->m_matrix.m_a,
                  t->m_matrix.m_b, t->m_matrix.m_c, t->m_matrix.m_d, t->m_matrix.m_tx, t->m_matrix.m_ty,
                  (t->m_flags & 8) ? cx.m_redMultiply : 0, (t->m_flags & 8) ? cx.m_greenMultiply : 0,
                  (t->m_flags & 8) ? cx.m_blueMultiply : 0, (t->m_flags & 8) ? cx.m_alphaMultiply : 0,
                  (t->m_flags & 8) ? cx.m_redAdd : 0, (t->m_flags & 8) ? cx.m_greenAdd : 0,
                  (t->m_flags & 8) ? cx.m_blueAdd : 0, (t->m_flags & 8) ? cx.m_alphaAdd : 0,
                  (t->m_flags & 0x40) ? t->m_clipDepth : -1);
    return text;
}

// Shapes, curves, strokes, a gradient, a bitmap with alpha, colour transforms, a mask and three frames
// with place, move and remove.
void RichMovie(KTRenderer& movie) {
    MakeMovie(movie, 3, 64, 48);
    movie.SetBackgroundColor(0x336699FF);
    Rectangle(movie, 1, KTIntRect(0, 0, 400, 300), 0xFF0000FF, 0x000000FF, 40);
    TwinSquares(movie, 2, 200, 0x00FF00FF, 0x0000FF80);
    CurvedPeak(movie, 3, 300, 300,
               Gradient(KTFillStyleGradient::kLinear, KTFixedMatrix(0x1000, 0, 0, 0x1000, 150, 150),
                        {{0, 0xFFFF00FF}, {255, 0x8000FFFF}}));
    // Columns 0 to 3 are opaque and 4 to 7 have alpha 128, so the bitmap needs its alpha channel
    // kept. The largest colour value is 7 * 30 = 210, which fits a byte.
    BitmapSquare(movie, 4, 7, 8, [](int x, int y, uint8_t* px) {
        px[0] = uint8_t(x * 30), px[1] = uint8_t(y * 30), px[2] = 128, px[3] = uint8_t(x < 4 ? 255 : 128);
    });

    Place(movie, 0, 1, 1, Translate(100, 100));
    Place(movie, 0, 2, 2, Translate(300, 500));
    KTRenderPlaceObject tinted(3, 3, Translate(700, 100));
    // Sets both multiply and add terms, so that neither half of the transform can be lost
    // unnoticed.
    KTColorTransform cx;
    cx.m_redMultiply = 128, cx.m_blueAdd = 60, cx.m_alphaMultiply = 200;
    tinted.SetColorTransform(cx);
    AddTag(movie, 0, tinted);
    KTRenderPlaceObject mask(1, 4, Translate(600, 500));
    // A clip depth of 5 makes this object at depth 4 a mask for the bitmap square placed at depth
    // 5 below.
    mask.SetClipDepth(5);
    AddTag(movie, 0, mask);
    Place(movie, 0, 4, 5, Translate(650, 550));
    Move(movie, 1, 1, Translate(200, 150));
    Remove(movie, 2, 2);
    // 0xB505 is 46341, or about 0.7071 in 16.16 fixed point: the sine and cosine of 45 degrees.
    // This rotation fills all four matrix terms, one of them negative, where the other placements
    // just translate.
    Place(movie, 2, 3, 6, KTFixedMatrix(0xB505, 0xB505, -0xB505, 0xB505, 200, 400));
}

struct Written {
    bool ok;
    std::string error;
};

Written Export(KTRenderer& movie, const std::filesystem::path& path, uint32_t options = 0) {
    KTRenderSWFFilter f;
    f.m_options = options;
    const bool ok = f.ExportMovie(&movie, path.c_str());
    // The text is copied into a string because the filter that supplies it is destroyed on return.
    return {ok, std::string(f.GetErrorText())};
}

// Expects the movie from RichMovie as the first argument and its read-back copy as the second,
// since the character ids are fixed: shapes 1 to 4 return as 4 to 7, and bitmap 7 as 10. A failed
// ASSERT leaves this function but not the calling test.
void ExpectSameMovie(KTRenderer& a, KTRenderer& b) {
    EXPECT_EQ(a.GetFrameCount(), b.GetFrameCount());
    EXPECT_EQ(a.GetFrameRate(), b.GetFrameRate());
    EXPECT_EQ(a.GetBackgroundColor(), b.GetBackgroundColor());
    EXPECT_EQ(a.GetMovieRect().xmax, b.GetMovieRect().xmax);
    EXPECT_EQ(a.GetMovieRect().ymax, b.GetMovieRect().ymax);
    for (int f = 0; f < a.GetFrameCount(); ++f) {
        const KTRenderFrame* fa = a.GetRootTimeline()->GetFrame(f);
        const KTRenderFrame* fb = b.GetRootTimeline()->GetFrame(f);
        // Must stop here on a mismatch, because the loop below uses the first movie's count to
        // index the tags of both.
        ASSERT_EQ(fa->GetTagCount(), fb->GetTagCount()) << "frame " << f;
        for (int i = 0; i < fa->GetTagCount(); ++i)
            EXPECT_EQ(Tag(fa->GetTag(i), 3), Tag(fb->GetTag(i), 0)) << "frame " << f << " tag " << i;
    }
    for (int id = 1; id <= 4; ++id) {
        const auto* sa = static_cast<KTRenderShapeDef*>(a.GetDictionary().Lookup(id));
        const auto* sb = static_cast<KTRenderShapeDef*>(b.GetDictionary().Lookup(id + 3));
        ASSERT_NE(sb, nullptr) << id;
        EXPECT_EQ(sa->m_bounds.xmax, sb->m_bounds.xmax);
        EXPECT_EQ(Edges(*sa), Edges(*sb)) << "shape " << id;
    }
    const auto* ba = static_cast<KTRenderBitmapDef*>(a.GetDictionary().Lookup(7));
    const auto* bb = static_cast<KTRenderBitmapDef*>(b.GetDictionary().Lookup(10));
    ASSERT_NE(bb, nullptr);
    // The pixel loop reads rows of 8 pixels at 4 bytes each, so the width is asserted before it
    // runs.
    ASSERT_EQ(bb->m_bitmap.GetWidth(), 8);
    EXPECT_TRUE(bb->m_bitmap.HasAlpha());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* pa = ba->m_bitmap.GetRowAddress(y) + x * 4;
            const uint8_t* pb = bb->m_bitmap.GetRowAddress(y) + x * 4;
            // Alpha, the fourth byte, must return exactly. The colour bytes may differ by up to
            // 40, so this test does not prove that colours are kept without loss.
            EXPECT_EQ(pa[3], pb[3]);
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(pa[ch], pb[ch], 40) << x << "," << y;
        }
}

} // namespace

TEST(SWFRoundTrip, SwfAndKlvtReadBackAsTheSameMovie) {
    const auto dir = Folder("roundtrip");
    for (uint32_t options : {0u, KTRenderExportFilter::kOptionKLVT}) {
        SCOPED_TRACE(options ? "KLVT" : "SWF");
        KTRenderer movie;
        RichMovie(movie);
        const auto path = dir / (options ? "rich.klvt" : "rich.swf");
        const Written w = Export(movie, path, options);
        ASSERT_TRUE(w.ok) << w.error;
        const std::string bytes = ReadText(path);
        // The file starts with a three-letter signature and a version byte: 5 for SWF, 10 for
        // KLVT.
        EXPECT_EQ(bytes.substr(0, 4), options ? std::string("TVL\x0A", 4) : std::string("FWS\x05", 4));
        uint32_t length;
        // Bytes 4 to 7 hold the length of the whole file, header included. They are copied
        // straight into an integer, which relies on a little-endian host, as the format stores
        // them in that order.
        std::memcpy(&length, bytes.data() + 4, 4);
        EXPECT_EQ(length, bytes.size());
        KTRenderer back;
        KTSWFReader reader;
        reader.SetTrace(nullptr);
        ASSERT_EQ(reader.ReadFile(path.c_str(), &back), 1) << reader.GetError();
        ExpectSameMovie(movie, back);
    }
    // The page and the script go beside the SWF file only.
    EXPECT_TRUE(std::filesystem::exists(dir / "rich.html"));
    EXPECT_TRUE(std::filesystem::exists(dir / "KTRunSWFContent.js"));
    // The name a page for the KLVT file would have if .html were appended to the full file name.
    EXPECT_FALSE(std::filesystem::exists(dir / "rich.klvt.html"));
    std::filesystem::remove_all(dir);
}

TEST(SWFRoundTrip, EmptyMovieAndScaledMovie) {
    const auto dir = Folder("empty");
    KTRenderer movie;
    MakeMovie(movie, 0);
    ASSERT_TRUE(Export(movie, dir / "empty.swf").ok);
    const std::string bytes = ReadText(dir / "empty.swf");
    // Header (8), frame rectangle (7), rate and count (4), SetBackgroundColor (5), End (2).
    EXPECT_EQ(bytes.size(), 26u);
    uint32_t length;
    std::memcpy(&length, bytes.data() + 4, 4);
    EXPECT_EQ(length, bytes.size());
    // Offset 15 follows the 8-byte header and 7-byte rectangle. The rate is 8.8 fixed point, low
    // byte first, so 00 0C is 12 frames a second, and the next two bytes are a frame count of 0.
    // The explicit length keeps the string from ending at its first zero byte.
    EXPECT_EQ(bytes.substr(15, 4), std::string("\x00\x0C\x00\x00", 4));
    // 43 02 is the tag word 0x0243: code 9, SetBackgroundColor, shifted left by 6, plus a length
    // of 3. White follows as three bytes, and the last two zeros are the End tag.
    EXPECT_EQ(bytes.substr(bytes.size() - 7), std::string("\x43\x02\xFF\xFF\xFF\x00\x00", 7));

    // At scale 2 definitions are twice their size and placements halve it again.
    KTRenderer scaled;
    MakeMovie(scaled, 1);
    Rectangle(scaled, 1, KTIntRect(0, 0, 100, 100), 0xFF0000FF);
    Place(scaled, 0, 1, 1, Translate(40, 60));
    scaled.SetScale(2.0);
    ASSERT_TRUE(Export(scaled, dir / "scaled.swf").ok);
    KTRenderer back;
    KTSWFReader reader;
    reader.SetTrace(nullptr);
    ASSERT_EQ(reader.ReadFile((dir / "scaled.swf").c_str(), &back), 1) << reader.GetError();
    // The rectangle was character 1 and comes back as 4. Its right edge of 100 is written as 200.
    const auto* shape = static_cast<KTRenderShapeDef*>(back.GetDictionary().Lookup(4));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->m_bounds.xmax, 200);
    const auto* place =
        static_cast<const KTRenderPlaceObject*>(back.GetRootTimeline()->GetFrame(0)->GetTag(0));
    // 0x8000 is one half in 16.16 fixed point, which cancels the doubled definition. The offset is
    // halved along with it, from (40, 60) to (20, 30).
    EXPECT_EQ(place->m_matrix.m_a, 0x8000);
    EXPECT_EQ(place->m_matrix.m_tx, 20);
    EXPECT_EQ(place->m_matrix.m_ty, 30);
    std::filesystem::remove_all(dir);
}

namespace {

// Fails the final write after a number of bytes.
class ShortWriteFilter : public KTRenderSWFFilter {
public:
    size_t limit = 0;

protected:
    // Writes at most limit bytes and returns that smaller count, as a full disk would; errno is
    // set to match. The limit applies to each call separately, since it is not reduced by what was
    // written. Left at 0, it lets nothing through.
    size_t WriteFileBytes(FILE* stream, const uint8_t* bytes, size_t count) override {
        const size_t n = std::min(count, limit);
        std::fwrite(bytes, 1, n, stream);
        errno = ENOSPC;
        return n;
    }
};

// A non-zero result asks the export to stop, so this one cancels at the first progress call.
int CancelAtOnce(void*, int) {
    return 1;
}

} // namespace

TEST(SWFRoundTrip, FailedExportsKeepTheExistingFile) {
    const auto dir = Folder("failures");
    const auto target = dir / "movie.swf";
    {
        // The stream lives in its own block so that it is closed, and its text flushed, before the
        // first export runs.
        std::ofstream out(target, std::ios::binary);
        out << "previous movie";
    }
    KTRenderer movie;
    RichMovie(movie);
    // Each case runs one export that must fail, hands back its error text and names a part that
    // text must contain. The lambdas refer to the movie and paths by reference, so they can be run
    // only within this test.
    struct Case {
        const char* what;
        std::function<bool(std::string&)> run;
        const char* text;
    } cases[] = {
        {"write fails after 100 bytes",
         [&](std::string& error) {
             ShortWriteFilter f;
             f.limit = 100;
             const bool ok = f.ExportMovie(&movie, target.c_str());
             error = f.GetErrorText();
             return ok;
         },
         "could not be written"},
        {"cancelled",
         [&](std::string& error) {
             KTRenderSWFFilter f;
             f.m_progressCallback = CancelAtOnce;
             const bool ok = f.ExportMovie(&movie, target.c_str());
             error = f.GetErrorText();
             return ok;
         },
         "cancelled"},
        {"unwritable target",
         [&](std::string& error) {
             KTRenderSWFFilter f;
             // The parent directory does not exist, so the export cannot create its output there.
             // The existing movie.swf is not the target of this case but must still be untouched.
             const bool ok = f.ExportMovie(&movie, (dir / "missing" / "movie.swf").c_str());
             error = f.GetErrorText();
             return ok;
         },
         "could not be created"},
        {"frame outside the movie",
         [&](std::string& error) {
             KTRenderSWFFilter f;
             // The movie has three frames, numbered 0 to 2, so 3 is the first number out of range.
             // The valid 0 before it shows that one bad entry fails the whole list.
             const int32_t frames[] = {0, 3};
             const bool ok = f.ExportMovieFrames(&movie, target.c_str(), 2, frames);
             error = f.GetErrorText();
             return ok;
         },
         "frame 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(c.run(error));
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
        // The cases share one directory, so a stray file from any of them would remain for the
        // count below. The single entry expected is movie.swf itself.
        EXPECT_EQ(ReadText(target), "previous movie");
        // Nothing else is left behind.
        EXPECT_EQ(
            std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
            1);
    }
    // A character id that does not fit its 16-bit field fails the export with a text.
    Rectangle(movie, 70000, KTIntRect(0, 0, 10, 10), 0xFF0000FF);
    // The shape is added after the loop because it makes this movie impossible to export, which
    // would hide the errors the cases above look for.
    Place(movie, 0, 70000, 9);
    const Written w = Export(movie, target);
    EXPECT_FALSE(w.ok);
    EXPECT_NE(w.error.find("70000"), std::string::npos) << w.error;
    EXPECT_EQ(ReadText(target), "previous movie");
    // So do a depth and a frame count beyond 16 bits.
    KTRenderer deep;
    MakeMovie(deep, 1);
    Rectangle(deep, 1, KTIntRect(0, 0, 10, 10), 0xFF0000FF);
    // The depth differs from the id used above, so finding 70001 in the text shows that the depth
    // was reported.
    Place(deep, 0, 1, 70001);
    const Written d = Export(deep, target);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find("70001"), std::string::npos) << d.error;
    KTRenderer longMovie;
    // 65535 is the largest 16-bit value, so this is the smallest frame count that must be refused.
    MakeMovie(longMovie, 65536);
    const Written l = Export(longMovie, target);
    EXPECT_FALSE(l.ok);
    EXPECT_NE(l.error.find("65536"), std::string::npos) << l.error;
    EXPECT_EQ(ReadText(target), "previous movie");
    std::filesystem::remove_all(dir);
}

TEST(SWFRoundTrip, PageAndScriptBesideTheMovie) {
    const auto dir = Folder("page");
    KTRenderer movie;
    MakeMovie(movie, 1, 320, 240);
    movie.SetBackgroundColor(0x000000FF);
    // Holds characters that are special in HTML, in script strings or in URLs, with a space and a
    // letter outside ASCII. The expectations below take the é as its two UTF-8 bytes, C3 A9, so
    // this source must stay in UTF-8.
    const std::string name = "a<b>&\"c' é";
    ASSERT_TRUE(Export(movie, dir / (name + ".swf")).ok);
    const std::string page = ReadText(dir / (name + ".html"));
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
    EXPECT_NE(page.find("<title>a&lt;b&gt;&amp;&quot;c&#39; é</title>"), std::string::npos);
    // The background 0x000000FF is opaque black with alpha in the low byte; the page shows the
    // three colour bytes without it.
    EXPECT_NE(page.find("bgcolor=\"#000000\""), std::string::npos);
    EXPECT_NE(page.find("width=\"320\" height=\"240\""), std::string::npos);
    // The same name is escaped differently by context: entities in the title, \x codes in a script
    // string, percent codes in a URL. The script's src has no extension, while the embed tag's has
    // .swf.
    EXPECT_NE(page.find("'id', 'a\\x3Cb\\x3E\\x26\\x22c\\x27 é'"), std::string::npos);
    EXPECT_NE(page.find("'src', 'a%3Cb%3E%26%22c%27%20%C3%A9'"), std::string::npos);
    EXPECT_NE(page.find("<embed src=\"a%3Cb%3E%26%22c%27%20%C3%A9.swf\""), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    const std::string script = ReadText(dir / "KTRunSWFContent.js");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(script.rfind("// Flash Player Run Content Code Detection\n// Detect Client Browser type\n", 0),
              0u);
    EXPECT_NE(script.find("function KTGetArgs"), std::string::npos);

    // A movie.SWF keeps its extension in the page's name.
    ASSERT_TRUE(Export(movie, dir / "movie.SWF").ok);
    EXPECT_TRUE(std::filesystem::exists(dir / "movie.SWF.html"));
    std::filesystem::remove_all(dir);
}

namespace {

struct GradientMode {
    uint8_t type, spread, interpolation;
};

// One shape per mode, side by side, each with a three-point gradient.
void GradientModeMovie(KTRenderer& movie, const std::vector<GradientMode>& modes) {
    // The movie is sized in pixels and the shapes in units of a twentieth of a pixel: 40 pixels
    // match a square of 800 units. Six modes give a movie 240 pixels wide.
    MakeMovie(movie, 1, 40 * int(modes.size()), 40);
    for (size_t i = 0; i < modes.size(); ++i) {
        const int id = int(i) + 1, x = int(i) * 800;
        // The matrix puts the gradient's centre in the middle of its own square, so matrices
        // differ from shape to shape. The small 0x40 terms add a slight rotation, so a lost or
        // swapped skew term would be noticed.
        KTFillStyleGradient g =
            Gradient(modes[i].type, KTFixedMatrix(0x800, 0x40, -0x40, 0x800, x + 400, 400),
                     {{0, 0xFF2000FF}, {120, 0x20C040FF}, {255, 0x1020E0FF}});
        g.m_spread = modes[i].spread;
        g.m_interpolation = modes[i].interpolation;
        FilledPolygon(movie, id, Corners(KTIntRect(x, 0, x + 800, 800)), &g);
        Place(movie, 0, id, id);
    }
}

// Gives null when the id is unknown, is not a shape, has other than one fill style, or has a fill
// that is not a gradient. Callers assert on the result before using it.
const KTFillStyleGradient* ShapeGradient(KTRenderer& movie, int id) {
    const auto* shape = dynamic_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(id));
    if (!shape || shape->m_fillStyles.GetSize() != 1)
        return nullptr;
    return dynamic_cast<const KTFillStyleGradient*>(shape->m_fillStyles.GetStyle(0));
}

} // namespace

TEST(SWFRoundTrip, GradientSpreadAndInterpolationSurviveReadAndWrite) {
    using G = KTFillStyleGradient;
    // The two gradient types each go through all three spreads, with plain RGB for linear and
    // linear RGB for radial.
    const std::vector<GradientMode> modes = {
        {G::kLinear, G::kPad, G::kInterpolateRGB},
        {G::kLinear, G::kReflect, G::kInterpolateRGB},
        {G::kLinear, G::kRepeat, G::kInterpolateRGB},
        {G::kRadial, G::kPad, G::kInterpolateLinearRGB},
        {G::kRadial, G::kReflect, G::kInterpolateLinearRGB},
        {G::kRadial, G::kRepeat, G::kInterpolateLinearRGB},
    };
    const auto dir = Folder("modes");
    for (uint32_t options : {0u, KTRenderExportFilter::kOptionKLVT}) {
        SCOPED_TRACE(options ? "KLVT" : "SWF");
        KTRenderer movie;
        GradientModeMovie(movie, modes);
        // Both formats use these names, so the second round writes over the files of the first.
        const auto first = dir / "first.swf", second = dir / "second.swf";
        ASSERT_TRUE(Export(movie, first, options).ok);
        KTSWFReader reader;
        reader.SetTrace(nullptr);
        KTRenderer read;
        ASSERT_EQ(reader.ReadFile(first.c_str(), &read), 1) << reader.GetError();
        // Read, written again and read again: every mode, point and matrix as the movie had it.
        ASSERT_TRUE(Export(read, second, options).ok);
        KTRenderer again;
        ASSERT_EQ(reader.ReadFile(second.c_str(), &again), 1) << reader.GetError();
        for (size_t i = 0; i < modes.size(); ++i) {
            SCOPED_TRACE(i);
            const G* a = ShapeGradient(movie, int(i) + 1);
            // Each write moves the character ids up by 3.
            const G* b = ShapeGradient(again, int(i) + 1 + 6);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->m_type, modes[i].type);
            EXPECT_EQ(b->m_spread, modes[i].spread);
            EXPECT_EQ(b->m_interpolation, modes[i].interpolation);
            EXPECT_TRUE(b->IsEqual(*a));
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(SWFRoundTrip, GradientModesChangeOnlyTheCountByteAndPadWritesTheBareCount) {
    using G = KTFillStyleGradient;
    const auto dir = Folder("countbyte");
    KTRenderer pad;
    GradientModeMovie(pad, {{G::kLinear, G::kPad, G::kInterpolateRGB}});
    ASSERT_TRUE(Export(pad, dir / "pad.swf").ok);
    const std::string padBytes = ReadText(dir / "pad.swf");
    // The bits value is what the mode adds to the point count in one byte: spread in the top two
    // bits, interpolation in the next two, count in the low four. Repeat with linear RGB is 0x80 |
    // 0x10 = 0x90.
    const struct {
        uint8_t spread, interpolation, bits;
    } cases[] = {
        {G::kReflect, G::kInterpolateRGB, 0x40},
        {G::kRepeat, G::kInterpolateRGB, 0x80},
        {G::kPad, G::kInterpolateLinearRGB, 0x10},
        {G::kRepeat, G::kInterpolateLinearRGB, 0x90},
        // Values the format does not define are written as pad in plain RGB.
        {3, 2, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.bits));
        KTRenderer movie;
        GradientModeMovie(movie, {{G::kLinear, c.spread, c.interpolation}});
        ASSERT_TRUE(Export(movie, dir / "mode.swf").ok);
        const std::string bytes = ReadText(dir / "mode.swf");
        // Equal sizes are needed before the loop below can index both files by the same position.
        ASSERT_EQ(bytes.size(), padBytes.size());
        std::vector<size_t> differ;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != padBytes[i])
                differ.push_back(i);
        if (c.bits == 0) {
            EXPECT_TRUE(differ.empty());
            continue;
        }
        // Comparing with the pad file finds the count byte without knowing its offset. A second
        // difference would mean that the mode had leaked into another field.
        ASSERT_EQ(differ.size(), 1u);
        EXPECT_EQ(uint8_t(padBytes[differ[0]]), 3); // the bare count of points
        // With three points, repeat in linear RGB gives 3 | 0x90 = 0x93.
        EXPECT_EQ(uint8_t(bytes[differ[0]]), 3 | c.bits);
    }
    std::filesystem::remove_all(dir);
}
