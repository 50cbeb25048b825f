/*
 * Builds small SWF files in memory bit by bit, has KTSWFReader read them into a KTRenderer, and
 * checks the resulting definitions, frame tags and rendered pixels. The helpers produce tag
 * bodies, which Join, Tag and File turn into a complete file; Read loads it, Frame draws one frame
 * into the movie's own bitmap, and Pixel then samples that bitmap, so Frame has to run before
 * Pixel. Lengths in the files are in twips, 20 to a pixel, and the usual 800 twip movie is drawn
 * into a 40 × 40 pixel view. The later tests separate damage that fails the whole file from damage
 * that costs one tag and is only counted and noted.
 */
#include "movie/KTSWFReader.h"

#include "movie/JPEGGlue.h"
#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"
#include "tests/movie/SwfBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using movietest::File;
using movietest::Join;
using movietest::SwfBits;
using movietest::Tag;
using Bytes = std::vector<uint8_t>;

namespace {

// The constructor does the work, so that a namespace-scope object can run it during static
// initialization, before the first test draws anything.
struct RasterTables {
    RasterTables() { BuildRasterTables(); }
};
const RasterTables g_tables;

// Colours are RGBA words with red in the top byte, the same order that Pixel returns, so rendered
// pixels can be compared with these constants directly.
constexpr uint32_t kFill = 0x20C040FF, kLine = 0x102030FF;

// A square (200, 200)-(600, 600) filled on fill side 1 with line style 1, and a curve back inside it.
Bytes ShapeBody(int id, bool alpha, uint32_t fill = kFill, const Bytes& fillStyle = {}) {
    // The outline runs (200,200), (600,200), (600,600), (400,600), then by a curve to (200,400)
    // and back to the start. It has to close, because the fill is bounded by these edges alone.
    // Tests that sample pixels or count points and edges depend on this exact path.
    SwfBits s;
    // The bounds are the square grown by 20 twips on each side, half of the 40 twip line, so the
    // stroke lies inside them.
    s.U16(uint32_t(id)).Rect(180, 180, 620, 620);
    // An empty fillStyle means a solid fill in the given colour. Otherwise the bytes are inserted
    // as one complete fill style record and the fill argument is ignored.
    if (fillStyle.empty())
        s.U8(1).U8(0).Rgb(fill, alpha); // one solid fill
    else
        s.U8(1).Raw(fillStyle);
    s.U8(1).U16(40).Rgb(kLine, alpha); // one line, 2 pixels wide
    s.Align();
    s.Bits(1, 4), s.Bits(1, 4);    // fill and line index bits
    // 0x0D is 01101: no new styles, line style, fill style 1, no fill style 0, move to. The values
    // must follow in the order move, fill, line, each index in the one bit declared above.
    s.Bits(0, 1), s.Bits(0x0D, 5); // style change: line, fill 1, move to
    // Eleven signed bits reach from -1024 to 1023, enough for the start at 200.
    s.Bits(11, 5), s.Signed(200, 11), s.Signed(200, 11);
    s.Bits(1, 1), s.Bits(1, 1); // fill style 1, line style 1
    auto line = [&](int dx, int dy) {
        // An edge stores its bit width less 2, so 10 is written as 8. Ten signed bits hold -512 to
        // 511, which covers the longest step of 400.
        s.Bits(1, 1), s.Bits(1, 1), s.Bits(10 - 2, 4);
        // The first bit tells a general line, with both deltas, from an axis-parallel one. In the
        // second case another bit picks vertical (1) or horizontal (0), and just that one delta
        // follows.
        if (dx && dy) {
            s.Bits(1, 1), s.Signed(dx, 10), s.Signed(dy, 10);
        } else if (dy) {
            s.Bits(0, 1), s.Bits(1, 1), s.Signed(dy, 10);
        } else {
            s.Bits(0, 1), s.Bits(0, 1), s.Signed(dx, 10);
        }
    };
    line(400, 0);
    line(0, 400);
    line(-200, 0);
    s.Bits(1, 1), s.Bits(0, 1), s.Bits(10 - 2, 4); // curve to (200, 400) through (300, 600)
    // Both pairs are relative: the control point is counted from the pen at (400, 600), giving
    // (300, 600), and the end point from the control point, giving (200, 400).
    s.Signed(-100, 10), s.Signed(0, 10), s.Signed(-100, 10), s.Signed(-200, 10);
    line(0, -200);
    s.Bits(0, 1), s.Bits(0, 5); // end
    s.Align();
    return s.bytes;
}

// The same shape through the build interface.
void BuildShape(KTRenderer& movie, int id, bool alpha, uint32_t fill = kFill) {
    // The calls follow the order of the file: begin, styles, selection of styles, edges, end. Keep
    // the geometry in step with ShapeBody, since a test compares the two renderings byte for byte.
    movie.BeginShape(id, KTIntRect(180, 180, 620, 620));
    // The tag without alpha cannot store one, so the colour is made opaque here to match what the
    // reader should produce.
    movie.AddShapeFillStyle(1, KTFillStyleColor(alpha ? fill : (fill | 0xFF)));
    movie.AddShapeLineStyle(1, KTLineStyle(kLine, 40));
    movie.SelectShapeLineStyle(1, false);
    movie.SelectShapeFillStyle(1, 1, false);
    KTIntPoint pen(200, 200);
    auto line = [&](int dx, int dy) {
        KTRenderEdge e;
        // Each edge adds its own start and end instead of reusing the previous end, as the reader
        // does. Four lines with two points and one curve with three make the 11 points the first
        // test expects.
        e.m_start = uint32_t(movie.AddShapePoint(pen));
        pen = KTIntPoint(pen.x + dx, pen.y + dy);
        e.m_end = uint32_t(movie.AddShapePoint(pen));
        movie.AddShapeStyledEdge(e);
    };
    line(400, 0);
    line(0, 400);
    line(-200, 0);
    KTRenderEdge curve;
    curve.m_start = uint32_t(movie.AddShapePoint(pen));
    curve.m_end = uint32_t(movie.AddShapePoint(KTIntPoint(200, 400)));
    curve.m_control = movie.AddShapePoint(KTIntPoint(300, 600));
    movie.AddShapeStyledEdge(curve);
    pen = KTIntPoint(200, 400);
    line(0, -200);
    movie.EndShape();
}

// Place character id at depth with a translation (and colour transform with cx).
Bytes Place2(int id, int depth, int tx, int ty, bool move = false) {
    SwfBits b;
    // The flag byte says which fields follow: 0x02 a character id, 0x04 a matrix, and 0x01 marks a
    // change to what already sits at the depth. An id of 0 clears 0x02 and leaves the field out,
    // so Place2(0, 1, 100, 0, true) has flags 0x05 and moves the object without replacing it.
    b.U8(uint32_t((id ? 0x02 : 0) | 0x04 | (move ? 0x01 : 0))).U16(uint32_t(depth));
    if (id)
        b.U16(uint32_t(id));
    // Scales are 16.16 fixed point, so 0x10000 is 1.0 and the placement only translates.
    b.Matrix(0x10000, 0, 0, 0x10000, tx, ty);
    return b.bytes;
}

Bytes Depth(int depth) {
    return SwfBits().U16(uint32_t(depth)).bytes;
}

// Three frames: place, move right by 100 twips, remove.
Bytes Timeline(bool alpha) {
    // Tag 32 is the shape form with alpha in its colours and tag 2 the one without, so the tag
    // code must change together with the flag given to ShapeBody. A frame ends at its tag 1, and
    // tag 0 ends the file.
    return Join({Tag(9, SwfBits().Rgb(0x336699FF, false).bytes), Tag(alpha ? 32 : 2, ShapeBody(1, alpha)),
                   Tag(26, Place2(1, 1, 0, 0)), Tag(1, {}), Tag(26, Place2(0, 1, 100, 0, true)), Tag(1, {}),
                   Tag(28, Depth(1)), Tag(1, {}), Tag(0, {})});
}

int Read(KTSWFReader& reader, const Bytes& file, KTRenderer& movie) {
    // Turns the trace output off for the read. A test that wants the trace calls ReadMemory
    // itself.
    reader.SetTrace(nullptr);
    return reader.ReadMemory(file.data(), file.size(), &movie);
}

std::vector<uint8_t> Frame(KTRenderer& movie, int n) {
    // 40 pixels for 800 twips gives 20 twips per pixel, the scale on which the pixel positions in
    // these tests rest.
    movie.SetViewRect(KTIntRect(0, 0, 40, 40));
    movie.RenderFrame(n, true);
    const KTMemoryDIB* dib = movie.GetBitmap();
    // The result is a copy, because the bitmap belongs to the movie and the next render draws over
    // it. Callers can thus keep several frames and compare them later.
    return std::vector<uint8_t>(dib->GetBits(), dib->GetBits() + dib->GetImageSize());
}

uint32_t Pixel(const KTRenderer& movie, int x, int y) {
    // Pixels are stored blue, green, red, alpha. The bytes 40 C0 20 FF come back as 0x20C040FF,
    // which is kFill. The coordinates are not checked, so they must lie inside the view set by
    // Frame.
    const uint8_t* p = movie.GetBitmap()->GetScanLine(y) + x * 4;
    return uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 | p[3];
}

} // namespace

TEST(KTSWFReader, ReadsHeaderShapesAndPlacementsIntoTheSameMovie) {
    for (bool alpha : {false, true}) {
        KTSWFReader reader;
        KTRenderer read;
        ASSERT_EQ(Read(reader, File("FWS", Timeline(alpha), 3, 0x0C80), read), 1)
            << reader.GetError().GetString();
        EXPECT_EQ(read.GetFrameCount(), 3);
        EXPECT_EQ(read.GetFrameRate(), 12); // 12.5 stored
        EXPECT_EQ(read.GetMovieRect(), KTIntRect(0, 0, 800, 800));
        EXPECT_EQ(read.GetFrameSize(), KTIntRect(0, 0, 800, 800));
        EXPECT_EQ(read.GetBackgroundColor(), 0x336699FFu);
        EXPECT_EQ(read.GetBuildState(), KTRenderer::kBuildTimeline);

        auto* shape = dynamic_cast<KTRenderShapeDef*>(read.GetDictionary().Lookup(1));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->m_bounds, KTIntRect(180, 180, 620, 620));
        // Counts 2 points for each of the four lines and 3 for the curve.
        EXPECT_EQ(shape->m_points.GetCount(), 11); // no point shared between edges
        EXPECT_EQ(shape->m_edges.GetCount(), 5);
        EXPECT_EQ(shape->GetFillStyle(1)->GetColor().GetWord(), kFill);
        EXPECT_EQ(shape->GetLineStyle(1)->m_width, 40);
        // The curve is the fourth edge, three steps from the head of the list, so this walk
        // depends on the edge order in ShapeBody.
        const KTRenderEdge& curve = shape->m_edges.GetHead()->m_next->m_next->m_next->m_edge;
        ASSERT_TRUE(curve.IsCurved());
        EXPECT_EQ(shape->m_points[int(curve.m_end)], KTIntPoint(200, 400));
        EXPECT_EQ(shape->m_points[curve.m_control], KTIntPoint(300, 600));
        // Edges hold style indices counted from 0, while the file and GetFillStyle count from 1.
        // Index 1 in the record therefore becomes 0 here.
        EXPECT_EQ(curve.m_fillStyle1, 0);
        EXPECT_EQ(curve.m_lineStyle, 0);

        KTRenderSpriteDef* root = read.GetRootTimeline();
        ASSERT_EQ(root->GetFrame(0)->GetTagCount(), 1);
        auto* place = dynamic_cast<KTRenderPlaceObject*>(root->GetFrame(1)->GetTag(0));
        ASSERT_NE(place, nullptr);
        // 0x01 for a move plus 0x04 for a matrix. The character bit 0x02 stays clear, since the
        // tag names no character.
        EXPECT_EQ(place->m_flags, 0x05u);
        EXPECT_EQ(place->m_matrix.m_tx, 100);
        EXPECT_EQ(root->GetFrame(2)->GetTag(0)->GetCode(), KTRenderControlTag::kRemoveObject);

        // The same movie built in code draws the same pixels in every frame.
        KTRenderer built;
        built.SetMovieRect(KTIntRect(0, 0, 800, 800));
        built.SetFrameCount(3);
        BuildShape(built, 1, alpha);
        // A control tag goes into the frame being built, so the NextFrame calls stand where the
        // file has its tag 1. The third frame needs no closing call because SetFrameCount has
        // already fixed the length.
        built.AddControlTag(KTRenderPlaceObject(1, 1, KTFixedMatrix()), false);
        built.NextFrame();
        KTRenderPlaceObject move(1);
        move.SetMove();
        KTFixedMatrix right;
        right.SetTranslation(100, 0);
        move.SetMatrix(right);
        built.AddControlTag(move, false);
        built.NextFrame();
        built.AddControlTag(KTRenderRemoveObject(1), false);
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(Frame(read, n), Frame(built, n)) << "frame " << n;
        Frame(read, 0);
        // Pixel (15, 13) is the point (300, 260) in twips, well inside the square and away from
        // its stroke and curve.
        EXPECT_EQ(Pixel(read, 15, 13), kFill | (alpha ? 0 : 0xFF));
        Frame(read, 2);
        // Once the shape is removed the pixel is fully zero, although the file sets a background
        // colour. That is why the built movie, which sets none, can still match the read one.
        EXPECT_EQ(Pixel(read, 15, 13), 0u);
    }
}

TEST(KTSWFReader, CompressedAndKlvtFilesReadAlike) {
    const Bytes tags = Timeline(true);
    std::vector<std::vector<uint8_t>> frames;
    // The three signatures wrap the same tag bytes, so the decoded movies should not differ. The
    // later comparisons use this order of signatures.
    for (const char* signature : {"FWS", "CWS", "TVL"}) {
        KTSWFReader reader;
        KTRenderer movie;
        ASSERT_EQ(Read(reader, File(signature, tags, 3), movie), 1)
            << signature << reader.GetError().GetString();
        EXPECT_EQ(movie.GetFrameCount(), 3);
        // Frame 1 is the one after the move, so the comparison covers the shape, its placement and
        // the changed matrix together.
        frames.push_back(Frame(movie, 1));
    }
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[0], frames[2]);
}

TEST(KTSWFReader, ReadsFromDisk) {
    const auto path = std::filesystem::temp_directory_path() / "kalvo_reader_test.swf";
    const Bytes file = File("CWS", Timeline(false), 3);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    KTSWFReader reader;
    reader.SetTrace(nullptr);
    KTRenderer movie;
    EXPECT_EQ(reader.ReadFile(path.c_str(), &movie), 1);
    EXPECT_EQ(movie.GetFrameCount(), 3);
    EXPECT_EQ(movie.GetViewRect(), KTIntRect(0, 0, 800, 800)); // 40 × 40 pixels, in twips
    // A frame too large to show is refused before the movie changes: one far too wide, and one of
    // 16384 × 16384 pixels, whose view would take 1 GiB.
    for (const auto& [w, h] : {std::pair{0x3FFFFFFF, 800}, std::pair{16384 * 20, 16384 * 20}}) {
        SwfBits huge;
        // The rectangle is written by hand with 31-bit fields, in the order left, right, top,
        // bottom. 0x3FFFFFFF is the largest positive value such a signed field can hold.
        huge.Bits(31, 5), huge.Signed(0, 31), huge.Signed(w, 31), huge.Signed(0, 31), huge.Signed(h, 31);
        huge.U16(0x0C00).U16(1).Raw(Tag(0, {}));
        // The length counts the 8 header bytes too and is stored lowest byte first. This file is
        // so short that one byte holds it and the other three stay zero.
        Bytes big = {'F', 'W', 'S', 10, uint8_t(huge.bytes.size() + 8), 0, 0, 0};
        big.insert(big.end(), huge.bytes.begin(), huge.bytes.end());
        f = std::fopen(path.c_str(), "wb");
        std::fwrite(big.data(), 1, big.size(), f);
        std::fclose(f);
        KTRenderer untouched;
        EXPECT_EQ(reader.ReadFile(path.c_str(), &untouched), 0);
        EXPECT_NE(std::string(reader.GetError()).find("too large to show"), std::string::npos);
        // An empty rectangle and a bitmap one pixel wide are the state of a renderer that has not
        // been given a movie, so these two checks show that the refusal came before any change.
        EXPECT_EQ(untouched.GetMovieRect(), KTIntRect());
        EXPECT_EQ(untouched.GetBitmap()->GetWidth(), 1);
    }
    KTRenderer untouched;

    // An endless stream that is no movie is not read to its end.
    EXPECT_EQ(reader.ReadFile("/dev/zero", &untouched), 0);
    EXPECT_NE(std::string(reader.GetError()).find("Illegal Header"), std::string::npos);

    // Deleting the file both cleans up and sets up the last case, a path that cannot be opened.
    std::filesystem::remove(path);
    EXPECT_EQ(reader.ReadFile(path.c_str(), &movie), 0);
    EXPECT_NE(std::string(reader.GetError()).find("Can't open file"), std::string::npos);
}

TEST(KTSWFReader, TraceNamesTheTags) {
    char* text = nullptr;
    size_t size = 0;
    FILE* trace = open_memstream(&text, &size);
    KTSWFReader reader;
    reader.SetTrace(trace);
    KTRenderer movie;
    const Bytes file = File("FWS", Timeline(true), 3, 0x0C80);
    ASSERT_EQ(reader.ReadMemory(file.data(), file.size(), &movie), 1);
    // A memory stream sets text and size only when it is flushed or closed, so it has to be closed
    // before the string is built. The buffer then belongs to the test, which must free it after
    // copying.
    std::fclose(trace);
    const std::string dump(text, size);
    std::free(text);
    // The trace prints shape points in pixels: control point (300, 600) and end (200, 400) appear
    // as (15,30)(10,20). Flags 6 is the character bit 0x02 plus the matrix bit 0x04.
    for (const char* expected :
         {"FWS\n", "Frame rate \t12\n", "Frame count \t3\n", "tagSetBackgroundColor \tRGB_HEX 336699ff",
          "tagDefineShape3: -> ", "Number of fill styles \t1", "\tcurveto: (15,30)(10,20).\n",
          "tagPlaceObject2 \tflags 6     depth 1     tag 1", "tagRemoveObject2 depth 1", "tagShowFrame",
          "<----- dumping frame 3 file offset", "tagEnd",
          "***** Finished Dumping SWF File Information *****"})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected;
}

TEST(KTSWFReader, SpritesFillTheirOwnFrames) {
    // Sprite 5: frame 0 places shape 1 at depth 1, frame 1 removes it.
    const Bytes sprite = Join({SwfBits().U16(5).U16(2).bytes, Tag(26, Place2(1, 1, 0, 0)), Tag(1, {}),
                                 Tag(28, Depth(1)), Tag(1, {}), Tag(0, {})});
    // Tag 43 labels the current frame of the root, and tag 40 gives a name to a character that is
    // already defined, so it has to come after the sprite it names.
    const Bytes tags = Join({Tag(32, ShapeBody(1, true)), Tag(43, SwfBits().Text("start").bytes),
                               Tag(39, sprite), Tag(40, SwfBits().U16(5).Text("blinker").bytes),
                               Tag(26, Place2(5, 3, 0, 0)), Tag(1, {}), Tag(1, {}), Tag(0, {})});
    KTSWFReader reader;
    KTRenderer movie;
    ASSERT_EQ(Read(reader, File("FWS", tags, 2), movie), 1) << reader.GetError().GetString();
    auto* def = dynamic_cast<KTRenderSpriteDef*>(movie.GetDictionary().Lookup(5));
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->m_name, "blinker");
    ASSERT_EQ(def->GetFrameCount(), 2);
    EXPECT_EQ(def->GetFrame(0)->GetTagCount(), 1);
    EXPECT_EQ(def->GetFrame(1)->GetTagCount(), 1);
    KTRenderSpriteDef* root = movie.GetRootTimeline();
    EXPECT_STREQ(root->GetFrame(0)->m_label, "start");
    // The root holds just the placement of the sprite. Reading the nested tags must switch to the
    // sprite's timeline and back again, or they would be counted here.
    ASSERT_EQ(root->GetFrame(0)->GetTagCount(), 1); // the sprite's tags stayed in the sprite
    EXPECT_EQ(root->GetFrame(1)->GetTagCount(), 0);

    // The sprite's shape sits at the sprite's depth 1 and blinks.
    Frame(movie, 0);
    EXPECT_EQ(Pixel(movie, 15, 13), kFill);
    // Depths are local to a parent: depth 3 is searched at the root, and depth 1 below among the
    // children of that instance.
    const KTRenderDisplayEntry* instance = movie.GetDisplayList().Find(3);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(movie.GetDisplayList().Find(1, instance), nullptr);
    // The sprite moves on together with the root, so its own second frame, which removes the
    // shape, is showing now.
    Frame(movie, 1);
    EXPECT_EQ(Pixel(movie, 15, 13), 0u);
}

namespace {

// Output callback for the JPEG encoder. It may be called with one piece at a time, so it appends,
// and user must point to the Bytes that collects the result.
void Collect(void* user, const uint8_t* bytes, size_t count) {
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), bytes, bytes + count);
}

// A 16 × 8 JPEG of one colour (bytes blue, green, red).
Bytes SolidJpeg(uint8_t b, uint8_t g, uint8_t r) {
    KTMemoryDIB dib;
    dib.Create(16, 8, 32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = dib.GetRowAddress(y) + x * 4;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
    Bytes out;
    // A failed encode is reported here but does not stop the test, so the caller may go on with an
    // empty or partial vector.
    EXPECT_GT(JPEGEncodeBitmap(dib, 95, Collect, &out), 0);
    return out;
}

// Where the tables-only stream ends: after its end marker.
size_t TablesEnd(const Bytes& jpeg) {
    // The search starts after the two bytes of the start marker and takes the first FF D9. For FF
    // D8 FF D9 it finds the pair at 2 and returns 4. Zero means that no end marker was found,
    // which the caller must check before splitting the data.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xD9)
            return i + 2;
    return 0;
}

bool Near(const uint8_t* p, int b, int g, int r) {
    // JPEG coding is lossy even for a single colour, so each channel may be off by up to 3. Alpha
    // is not compared.
    return std::abs(p[0] - b) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - r) <= 3;
}

} // namespace

namespace {

// DefineShape: the rectangle (x0, y0)-(x1, y1) in twips, one solid fill (RGBA word, alpha unused), no line.
Bytes RectangleShape(int id, int x0, int y0, int x1, int y1, uint32_t rgb) {
    // Unlike ShapeBody, this returns a finished tag with its header, so the result goes straight
    // into Join.
    SwfBits s;
    s.U16(uint32_t(id)).Rect(x0, y0, x1, y1);
    s.U8(1).U8(0).Rgb(rgb, false).U8(0);
    s.Align();
    // One bit for fill indices and none for line indices, since the shape has no line style.
    s.Bits(1, 4), s.Bits(0, 4);
    s.Bits(0, 1), s.Bits(0x05, 5); // style change: fill 1, move to
    // Thirteen signed bits hold -4096 to 4095, which limits both the corner and the side lengths a
    // caller may pass.
    s.Bits(13, 5), s.Signed(x0, 13), s.Signed(y0, 13);
    s.Bits(1, 1);
    auto line = [&](int dx, int dy) {
        // Each side is parallel to an axis, so the general-line bit is always 0 and the next bit
        // is 1 for a vertical side. Exactly one of dx and dy may be nonzero.
        s.Bits(1, 1), s.Bits(1, 1), s.Bits(13 - 2, 4), s.Bits(0, 1), s.Bits(dy != 0, 1);
        s.Signed(dx ? dx : dy, 13);
    };
    line(x1 - x0, 0), line(0, y1 - y0), line(x0 - x1, 0), line(0, y0 - y1);
    s.Bits(0, 1), s.Bits(0, 5);
    s.Align();
    return Tag(2, s.bytes);
}

} // namespace

TEST(KTSWFReader, MasksCoverTheirClipDepthAsPlayersDo) {
    // A mask over the left half at depth 1 with clip depth 3; bands across the view at depths 2, 3, 4.
    SwfBits mask;
    // 0x40 announces the clip depth, which is the last field here, after depth, character and
    // matrix. The mask covers depths 2 and 3, up to and including its clip depth.
    mask.U8(0x02 | 0x04 | 0x40).U16(1).U16(1).Identity().U16(3);
    const Bytes tags = Join({RectangleShape(1, 0, 0, 400, 800, 0x000000FF),
                               RectangleShape(2, 0, 0, 800, 200, 0xFF0000FF), //
                               RectangleShape(3, 0, 300, 800, 500, 0x00FF00FF),
                               RectangleShape(4, 0, 600, 800, 800, 0x0000FFFF), Tag(26, mask.bytes),
                               Tag(26, Place2(2, 2, 0, 0)), Tag(26, Place2(3, 3, 0, 0)),
                               Tag(26, Place2(4, 4, 0, 0)), Tag(1, {}), Tag(0, {})});
    KTSWFReader reader;
    KTRenderer movie;
    ASSERT_EQ(Read(reader, File("FWS", tags, 1), movie), 1) << reader.GetError().GetString();
    Frame(movie, 0);
    struct Case {
        int x, y;
        uint32_t pixel;
    } cases[] = {{10, 5, 0xFF0000FF}, {30, 5, 0}, {10, 20, 0x00FF00FF},
                 {30, 20, 0},         {10, 35, 0x0000FFFF}, {30, 35, 0x0000FFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(Pixel(movie, c.x, c.y), c.pixel) << c.x << "," << c.y;
}

TEST(KTSWFReader, SpriteRemovingItsOwnDepthAndPlacingAgainEnds) {
    // Sprite 2 sits at the root's depth 1; its one frame removes its depth 0 and places the shape
    // there: its own list's depth 0, not the sprite itself.
    const Bytes sprite = Join({SwfBits().U16(2).U16(1).bytes, Tag(28, Depth(0)), Tag(26, Place2(1, 0, 0, 0)),
                                 Tag(1, {}), Tag(0, {})});
    const Bytes tags =
        Join({Tag(32, ShapeBody(1, true)), Tag(39, sprite), Tag(26, Place2(2, 1, 0, 0)), Tag(1, {}), Tag(0, {})});
    const Bytes file = File("FWS", tags, 1);
    KTSWFReader reader;
    KTRenderer movie;
    ASSERT_EQ(Read(reader, file, movie), 1) << reader.GetError().GetString();
    // Numbers 1 and 2 lie past the root's single frame. After each of these renders the sprite
    // must still have exactly one child, neither lost nor added twice.
    for (int n : {0, 1, 2}) {
        Frame(movie, n);
        EXPECT_EQ(Pixel(movie, 15, 13), kFill) << n;
        const KTRenderDisplayEntry* instance = movie.GetDisplayList().Find(1);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->m_children.size(), 1u);
        EXPECT_EQ(instance->m_children[0]->m_parent, instance);
        EXPECT_EQ(movie.GetDisplayList().GetCount(), 4); // root timeline, background, sprite, shape
    }
}

TEST(KTSWFReader, GradientCountsTakeTheLowFourBits) {
    // A linear gradient from red to blue over the square (200 .. 600 twips): its count byte carries the
    // spread mode (bits 6-7, which the square never shows past its ends) and the interpolation mode
    // (bits 4-5: 1 mixes in linear light) above the count; nine stops are a malformed tag, skipped.
    auto gradient = [](uint8_t countByte, int stops) {
        SwfBits g;
        // The scale works out at 800 / 65536, which maps the gradient's width of 32768 units to
        // 400 twips. Centred on (400, 400), it runs from x = 200 to x = 600, the sides of the
        // square.
        g.U8(0x10).Matrix(400 * 65536 / 32768, 0, 0, 400 * 65536 / 32768, 400, 400).U8(countByte);
        // Spreads the stops evenly over 0 to 255: two stops land on 0 and 255. At least two are
        // needed, as the divisor is stops - 1.
        for (int k = 0; k < stops; ++k)
            g.U8(uint32_t(k * 255 / (stops - 1))).Rgb(k == 0 ? 0xFF0000FF : 0x0000FFFF, true);
        return g.bytes;
    };
    // Each byte has 2 in its low four bits. The first three differ in spread mode alone, while
    // 0xD2 also sets interpolation mode 1 and so takes the other branch of encode.
    for (uint8_t countByte : {0x02, 0x42, 0x82, 0xD2}) {
        const Bytes tags = Join({Tag(32, ShapeBody(1, true, 0, gradient(countByte, 2))),
                                   Tag(26, Place2(1, 1, 0, 0)), Tag(1, {}), Tag(0, {})});
        KTSWFReader reader;
        KTRenderer movie;
        ASSERT_EQ(Read(reader, File("FWS", tags, 1), movie), 1) << reader.GetError().GetString();
        EXPECT_EQ(reader.GetSkippedTagCount(), 0) << int(countByte);
        Frame(movie, 0);
        // Pixel column x samples u = (20·x − 400) · 32768 / 400 in gradient space: t = (u + 16384) / 32768.
        for (int x : {12, 20, 27}) {
            // Columns 12, 20 and 27 give t = 0.1, 0.5 and 0.85. At the middle both channels are
            // about 128 in plain mixing but about 188 in linear light, far more apart than the
            // tolerance of 6.
            const double t = (20.0 * x - 200) / 400;
            const uint32_t p = Pixel(movie, x, 20);
            // Linear light: each channel's share brought back to sRGB.
            auto encode = [&](double share) {
                if (!(countByte & 0x10))
                    return 255 * share;
                return 255 * (share <= 0.0031308 ? share * 12.92 : 1.055 * std::pow(share, 1 / 2.4) - 0.055);
            };
            EXPECT_NEAR(double(p >> 24), encode(1 - t), 6) << int(countByte) << " x " << x;
            EXPECT_NEAR(double((p >> 8) & 0xFF), encode(t), 6) << int(countByte) << " x " << x;
        }
    }
    const Bytes tags = Join({Tag(32, ShapeBody(1, true, 0, gradient(0x09, 9))), Tag(32, ShapeBody(2, true)),
                               Tag(26, Place2(2, 1, 0, 0)), Tag(1, {}), Tag(0, {})});
    KTSWFReader reader;
    KTRenderer movie;
    ASSERT_EQ(Read(reader, File("FWS", tags, 1), movie), 1) << reader.GetError().GetString();
    // Just the shape with nine stops is dropped. Shape 2, defined after it, must still be placed
    // and drawn.
    EXPECT_EQ(reader.GetSkippedTagCount(), 1);
    Frame(movie, 0);
    EXPECT_EQ(Pixel(movie, 15, 13), kFill);
}

TEST(KTSWFReader, DecodesJpegBitmapsWithAlpha) {
    const Bytes jpeg = SolidJpeg(40, 120, 200);
    const size_t tablesEnd = TablesEnd(jpeg);
    ASSERT_GT(tablesEnd, 0u);
    // The encoder's output is cut into a tables stream and an image stream. Tag 8 supplies the
    // tables once, and the tag 6 image relies on them, so tag 8 has to come first; tag 21 carries
    // both parts itself.
    const Bytes tables(jpeg.begin(), jpeg.begin() + long(tablesEnd));
    const Bytes image(jpeg.begin() + long(tablesEnd), jpeg.end());

    // DefineBitsJPEG3 holds colour premultiplied by its alpha: half of (40, 120, 200) at alpha 128, and
    // alpha 0 for the first pixel of every row; the bitmap holds the straight colour.
    const Bytes halfJpeg = SolidJpeg(20, 60, 100);
    std::vector<uint8_t> alpha(16 * 8, 128);
    for (size_t i = 0; i < alpha.size(); i += 16)
        alpha[i] = 0;
    // compress needs room for the worst case and writes the real size back into packedSize.
    // Without the resize, unused bytes would end up in the tag after the packed alpha.
    uLongf packedSize = compressBound(uLong(alpha.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, alpha.data(), uLong(alpha.size()));
    packed.resize(packedSize);

    const Bytes tags = Join(
        {Tag(8, tables), Tag(6, Join({SwfBits().U16(10).bytes, image})),
         Tag(21, Join({SwfBits().U16(11).bytes, jpeg})),
         Tag(35, Join({SwfBits().U16(12).U32(uint32_t(halfJpeg.size())).bytes, halfJpeg, packed})),
         Tag(0, {})});
    KTSWFReader reader;
    KTRenderer movie;
    ASSERT_EQ(Read(reader, File("FWS", tags, 1), movie), 1) << reader.GetError().GetString();
    for (int id : {10, 11, 12}) {
        auto* def = dynamic_cast<KTRenderBitmapDef*>(movie.GetDictionary().Lookup(id));
        ASSERT_NE(def, nullptr) << id;
        const KTMemoryDIB& dib = def->m_bitmap;
        ASSERT_EQ(dib.GetWidth(), 16);
        ASSERT_EQ(dib.GetHeight(), 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint8_t* p = dib.GetRowAddress(y) + x * 4;
                // Bitmaps 10 and 11 have no alpha data and must come out opaque. In bitmap 12 the
                // first column is transparent and the rest is at 128.
                const int a = id != 12 ? 255 : x == 0 ? 0 : 128;
                EXPECT_EQ(p[3], a);
                if (a == 0) {
                    // A premultiplied colour cannot be recovered at alpha 0, so the expected
                    // result is zero in all channels.
                    EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << x << "," << y;
                    continue;
                }
                // The premultiplied file colour is doubled back: JPEG's error doubles too.
                const int tolerance = a == 255 ? 3 : 7;
                EXPECT_TRUE(std::abs(p[0] - 40) <= tolerance && std::abs(p[1] - 120) <= tolerance &&
                            std::abs(p[2] - 200) <= tolerance)
                    << id << " " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
            }
        EXPECT_EQ(dib.HasAlpha(), id == 12);
    }
}

TEST(KTSWFReader, BitmapFillDrawsTheDecodedBitmap) {
    const Bytes jpeg = SolidJpeg(0, 0, 255);
    // A 16 × 8 pixel rectangle at (0, 0) filled with bitmap 7 at 20 twips per pixel.
    SwfBits s;
    s.U16(2).Rect(0, 0, 320, 160);
    // 0x41 is a bitmap fill that is clipped at the bitmap's edge. The scale of 20.0 makes one
    // bitmap pixel as large as one view pixel.
    s.U8(1).U8(0x41).U16(7).Matrix(20 << 16, 0, 0, 20 << 16, 0, 0);
    s.U8(0);
    s.Align();
    s.Bits(1, 4), s.Bits(0, 4);
    s.Bits(0, 1), s.Bits(0x05, 5), s.Bits(11, 5), s.Signed(0, 11), s.Signed(0, 11), s.Bits(1, 1);
    for (auto [dx, dy] : {std::pair{320, 0}, {0, 160}, {-320, 0}, {0, -160}}) {
        s.Bits(1, 1), s.Bits(1, 1), s.Bits(10 - 2, 4);
        if (dy)
            s.Bits(0, 1), s.Bits(1, 1), s.Signed(dy, 10);
        else
            s.Bits(0, 1), s.Bits(0, 1), s.Signed(dx, 10);
    }
    s.Bits(0, 1), s.Bits(0, 5);
    const Bytes tags = Join({Tag(21, Join({SwfBits().U16(7).bytes, jpeg})), Tag(2, s.bytes),
                               Tag(26, Place2(2, 1, 0, 0)), Tag(1, {}), Tag(0, {})});
    KTSWFReader reader;
    KTRenderer movie;
    ASSERT_EQ(Read(reader, File("FWS", tags, 1), movie), 1) << reader.GetError().GetString();
    Frame(movie, 0);
    const uint32_t inside = Pixel(movie, 8, 4);
    // JPEG coding is lossy, so red is given a lower bound instead of an exact value, whereas alpha
    // must be exactly 0xFF.
    EXPECT_GE(inside >> 24, 0xF0u) << std::hex << inside;
    EXPECT_LE((inside >> 8) & 0xFFFF, 0x0808u) << std::hex << inside;
    EXPECT_EQ(inside & 0xFF, 0xFFu);
    EXPECT_EQ(Pixel(movie, 30, 30), 0u);
}

TEST(KTSWFReader, LongTagHeadersAndShortParsers) {
    // A long header on a background tag with two bytes of slack: the next tag is still found.
    const Bytes tags =
        Join({Tag(9, Join({SwfBits().Rgb(0x010203FF, false).bytes, Bytes{0xAA, 0xBB}}), true),
                Tag(77, {1, 2, 3}), Tag(26, Place2(1, 1, 0, 0)), Tag(1, {}), Tag(0, {})});
    KTSWFReader reader;
    KTRenderer movie;
    ASSERT_EQ(Read(reader, File("FWS", tags, 1), movie), 1);
    EXPECT_EQ(movie.GetBackgroundColor(), 0x010203FFu);
    // Character 1 is never defined in this file. The placement is recorded all the same, and the
    // read succeeds.
    EXPECT_EQ(movie.GetRootTimeline()->GetFrame(0)->GetTagCount(), 1);

    // PlaceObject without a colour transform still carries an identity one.
    const Bytes place = SwfBits().U16(1).U16(2).Identity().bytes;
    KTRenderer movie2;
    ASSERT_EQ(Read(reader, File("FWS", Join({Tag(4, place), Tag(0, {})}), 1), movie2), 1);
    auto* tag = dynamic_cast<KTRenderPlaceObject*>(movie2.GetRootTimeline()->GetFrame(0)->GetTag(0));
    ASSERT_NE(tag, nullptr);
    // Character 0x02, matrix 0x04 and colour transform 0x08. The older placement tag has no flag
    // byte, so the reader supplies these itself.
    EXPECT_EQ(tag->m_flags, 0x0Eu);
    EXPECT_TRUE(tag->m_colorTransform.IsIdentity());

    // Twenty-one bytes are enough; a frame count the data cannot hold is cut down.
    Bytes smallest = File("FWS", Join({Tag(0, {})}), 4000);
    while (smallest.size() < 21)
        smallest.push_back(0);
    // The header's length has to match the padded size, so it is rewritten after the padding. The
    // low byte is enough for 21.
    smallest[4] = uint8_t(smallest.size());
    KTRenderer movie3;
    EXPECT_EQ(Read(reader, smallest, movie3), 1);
    // A frame needs at least the two bytes of its tag 1, so the 4000 claimed frames cannot fit in
    // so short a file.
    EXPECT_LE(movie3.GetFrameCount(), 2);
}

TEST(KTSWFReader, BadFilesFailWithAClearError) {
    const Bytes good = File("FWS", Timeline(true), 3);
    auto truncated = [&](size_t n) { return Bytes(good.begin(), good.begin() + long(n)); };
    Bytes shortLength = File("FWS", {}, 0);
    shortLength.resize(20);
    // The length field is set to the real size so that the minimum length, one byte more than
    // this, is what fails and not a mismatch between the two.
    shortLength[4] = 20;
    Bytes cwsShort = File("CWS", Timeline(true), 3);
    cwsShort[4] += 50; // claims more than the stream holds
    Bytes cwsCorrupt = File("CWS", Timeline(true), 3);
    // Starting at 12 keeps the 8 byte header and the first bytes of the compressed stream intact,
    // so the signature is accepted and the failure comes from inflating.
    for (size_t i = 12; i < cwsCorrupt.size(); i += 3)
        cwsCorrupt[i] ^= 0x5A;

    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    } cases[] = {
        {"20 bytes", shortLength, "file size is too short"},
        {"signature",
         [] {
             Bytes b = File("FWZ", {}, 0);
             return b;
         }(),
         "Illegal Header"},
        {"truncated file", truncated(good.size() - 5), "fewer than the"},
        {"tag length",
         [&] {
             Bytes b = File("FWS", Join({Tag(9, {1, 2, 3}), Tag(0, {})}), 1);
             // The last 7 bytes are a 2 byte header, 3 bytes of data and the 2 byte end tag, so
             // this hits the low byte of the first header. Changing 0x43 to 0x50 keeps code 9 but
             // raises the length from 3 to 16, with 5 bytes left. At the top level this fails the
             // file, as there is no reliable start for a next tag.
             b[b.size() - 7] = 0x50;
             return b;
         }(),
         "bytes long but"},
        {"broken tag header", File("FWS", Join({Tag(9, {1, 2, 3}), Bytes{0x40}}), 1),
         "in the middle of a value"},
        {"compressed length", cwsShort, "fewer than the"},
        {"compressed data", cwsCorrupt, "compressed data"},
        {"inflated length past the bound",
         [] {
             Bytes b = File("CWS", Timeline(true), 3);
             b[4] = 0, b[5] = 0, b[6] = 0, b[7] = 0x40; // 1 GiB
             return b;
         }(),
         "are not read"},
    };
    for (const Case& c : cases) {
        KTSWFReader reader;
        KTRenderer movie;
        EXPECT_EQ(Read(reader, c.file, movie), 0) << c.what;
        EXPECT_NE(std::string(reader.GetError()).find(c.message), std::string::npos)
            << c.what << ": " << reader.GetError().GetString();
        // The movie is left building its root timeline and still draws.
        EXPECT_EQ(movie.GetBuildState(), KTRenderer::kBuildTimeline) << c.what;
        EXPECT_EQ(movie.GetBuildDefinition(), movie.GetRootTimeline()) << c.what;
        // Drawing after the failure checks that the partly read movie is still usable; the pixels
        // themselves do not matter.
        movie.SetViewRect(KTIntRect(0, 0, 8, 8));
        movie.RenderFrame(0, true);
    }
}

TEST(KTSWFReader, DamagedTagsAreSkippedAndReadingGoesOn) {
    SwfBits manyStyles;
    // A count byte of 0xFF says that the real count follows in 16 bits. It claims 5000 styles
    // where the tag holds one.
    manyStyles.U16(5).Rect(0, 0, 10, 10).U8(0xFF).U16(5000).U8(0).Rgb(kFill, false);
    SwfBits longGradient;
    longGradient.U16(5).Rect(0, 0, 10, 10).U8(1).U8(0x10).Identity().U8(9);
    for (int i = 0; i < 9; ++i)
        longGradient.U8(uint32_t(i * 20)).Rgb(kFill, false);
    longGradient.U8(0).U8(0x00);
    const Bytes shape = ShapeBody(5, false);
    const Bytes cutShape(shape.begin(), shape.begin() + long(shape.size() - 6)); // ends inside its records

    Bytes jpeg = SolidJpeg(1, 2, 3);
    Bytes corruptJpeg = jpeg;
    // The first four and the last two bytes stay as they were, so the data still begins and ends
    // like a JPEG and the error is found in between.
    for (size_t i = 4; i < corruptJpeg.size() - 2; ++i)
        corruptJpeg[i] = uint8_t(i * 7);

    // Starts with an innermost sprite and wraps it 40 times, so 41 sprites lie inside one another
    // once the case adds the outer tag.
    Bytes nested = Join({SwfBits().U16(100).U16(0).bytes, Tag(0, {})});
    for (int level = 0; level < 40; ++level)
        nested = Join({SwfBits().U16(uint32_t(level)).U16(0).bytes, Tag(39, nested), Tag(0, {})});
    // A sprite whose second tag claims more bytes than the sprite holds.
    Bytes overlong = Join({SwfBits().U16(30).U16(1).bytes, Tag(26, Place2(5, 1, 0, 0)), Tag(9, {1, 2, 3})});
    // The last tag has 2 header and 3 data bytes, so its low header byte is 5 from the end. 62 is
    // the largest length the short header can state, as 63 announces a long one.
    overlong[overlong.size() - 5] = ((9 << 6) & 0xFF) | 62; // length 62 of 3

    struct Case {
        const char* what;
        Bytes tag;
        const char* note;
    } cases[] = {
        {"tag shorter than its data", Tag(9, {1, 2}), "ends before its data"},
        {"fill styles", Tag(2, manyStyles.bytes), "5000 fill styles"},
        {"gradient", Tag(2, longGradient.bytes), "at most 8"},
        {"shape cut in its records", Tag(2, cutShape), "ends before its data"},
        {"corrupt jpeg", Tag(21, Join({SwfBits().U16(3).bytes, corruptJpeg})), "bitmap 3"},
        {"jpeg3 offset", Tag(35, Join({SwfBits().U16(5).U32(99999).bytes, jpeg})), "ends before its data"},
        {"nesting", Tag(39, nested), "nest deeper"},
        {"sprite tag past the sprite's end", Tag(39, overlong), "bytes long but"},
        {"place cut short", Tag(26, Bytes{0x06, 1, 0}), "ends before its data"},
    };
    for (const Case& c : cases) {
        // The damaged tag, then a shape placed in the first frame.
        const Bytes tags = Join({c.tag, Tag(2, ShapeBody(1, false)), Tag(26, Place2(1, 1, 0, 0)),
                                   Tag(1, {}), Tag(9, SwfBits().Rgb(0x336699FF, false).bytes), Tag(0, {})});
        KTSWFReader reader;
        KTRenderer movie;
        ASSERT_EQ(Read(reader, File("FWS", tags, 1), movie), 1)
            << c.what << ": " << reader.GetError().GetString();
        // A skipped tag is not an error: the read returns 1, the error stays empty, and the reason
        // is kept separately in the skip note.
        EXPECT_TRUE(reader.GetError().IsEmpty()) << c.what;
        EXPECT_GE(reader.GetSkippedTagCount(), 1) << c.what;
        EXPECT_NE(std::string(reader.GetSkipNote()).find(c.note), std::string::npos)
            << c.what << ": " << reader.GetSkipNote().GetString();
        // Nothing the damaged tag began is left open, and what follows it went where it belongs.
        EXPECT_EQ(movie.GetBuildState(), KTRenderer::kBuildTimeline) << c.what;
        EXPECT_EQ(movie.GetBuildDefinition(), movie.GetRootTimeline()) << c.what;
        EXPECT_EQ(movie.GetBackgroundColor(), 0x336699FFu) << c.what;
        // For the damaged sprite this also shows that the placement before its bad tag did not
        // slip into the root frame.
        EXPECT_EQ(movie.GetRootTimeline()->GetFrame(0)->GetTagCount(), 1) << c.what;
        Frame(movie, 0);
        EXPECT_EQ(Pixel(movie, 20, 15), kFill) << c.what; // (400, 300) twips lies inside the square
        EXPECT_EQ(Pixel(movie, 35, 5), 0u) << c.what;
    }
}

TEST(KTSWFReader, JpegLackingOnlyItsEndMarkerIsAccepted) {
    const Bytes jpeg = SolidJpeg(30, 90, 210);
    // Confirms that the last two bytes really are the end marker, so that cutting them removes
    // nothing of the image.
    ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    const Bytes open(jpeg.begin(), jpeg.end() - 2);
    KTSWFReader reader;
    KTRenderer movie;
    ASSERT_EQ(Read(reader,
                   File("FWS", Join({Tag(21, Join({SwfBits().U16(7).bytes, open})), Tag(0, {})}), 1),
                   movie),
              1)
        << reader.GetError().GetString();
    EXPECT_EQ(reader.GetSkippedTagCount(), 0) << reader.GetSkipNote().GetString();
    auto* def = static_cast<KTRenderBitmapDef*>(movie.GetDictionary().Lookup(7));
    ASSERT_NE(def, nullptr);
    const KTMemoryDIB& dib = def->m_bitmap;
    ASSERT_EQ(dib.GetWidth(), 16);
    ASSERT_EQ(dib.GetHeight(), 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_TRUE(Near(dib.GetRowAddress(y) + x * 4, 30, 90, 210)) << x << ", " << y;
}

TEST(KTSWFReader, ShapesWhoseEdgesCrossTooManyRowsAreRefused) {
    // A shape of vertical edges 8000 twips high, zigzagging right: drawing costs the rows its edges cross,
    // so one edge more than the limit allows refuses the file with a message naming the shape.
    const int most = int(KTSWFReader::kMaxShapeEdgeHeight / 8000);
    auto zigzag = [](int edges) {
        SwfBits s;
        s.U16(7).Rect(0, 0, 8000, 8000);
        s.U8(1).U8(0).Rgb(kFill, false).U8(0);
        s.Align();
        s.Bits(1, 4), s.Bits(0, 4);
        // 0x03 is 00011, fill style 0 and move to. The move to (0, 0) fits in two bits per value.
        s.Bits(0, 1), s.Bits(0x03, 5); // fill style 0 and move to
        s.Bits(2, 5), s.Signed(0, 2), s.Signed(0, 2);
        s.Bits(1, 1);
        for (int k = 0; k < edges; ++k) {
            s.Bits(1, 1), s.Bits(1, 1), s.Bits(15 - 2, 4), s.Bits(0, 1), s.Bits(1, 1);
            // Edges go down for even k and up for odd k, so the pen stays between 0 and 8000 while
            // each edge adds its full height to the sum. Fifteen signed bits hold 8000 with either
            // sign.
            s.Signed(k % 2 ? -8000 : 8000, 15);
        }
        s.Bits(0, 1), s.Bits(0, 5);
        s.Align();
        return File("FWS", Join({Tag(2, s.bytes), Tag(26, Place2(7, 1, 0, 0)), Tag(1, {}), Tag(0, {})}), 1);
    };
    {
        KTSWFReader reader;
        KTRenderer movie;
        EXPECT_EQ(Read(reader, zigzag(most), movie), 1) << reader.GetError().GetString();
    }
    KTSWFReader reader;
    KTRenderer movie;
    // Exceeding this limit fails the whole file, unlike a damaged tag, which is skipped and
    // counted.
    EXPECT_EQ(Read(reader, zigzag(most + 1), movie), 0);
    const std::string error = reader.GetError().GetString();
    EXPECT_NE(error.find("shape 7"), std::string::npos) << error;
    EXPECT_NE(error.find("not drawn"), std::string::npos) << error;
}
