// The plug-in's KLVT reader: header tests, records and tags laid out by hand, hostile files, and the same
// written files read by the movie's own reader.

#include "importer_plugin/KTKLVTReader.h"

#include "movie/KTFillStyle.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"
#include "movie/KTSWFReader.h"
#include "tests/importer_plugin/PlugInTestMovies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace plugintest;
using movietest::Join;
using movietest::SwfBits;
using movietest::Tag;

namespace {

// Callers pass temporary byte arrays and look at the movie afterwards, so whatever the reader
// keeps must be the movie's own and not point into file.
bool Load(const Bytes& file, KTRenderer& movie) {
    KTKLVTReader reader;
    return reader.LoadMemory(file.data(), file.size(), &movie);
}

KTRenderFrame* Frame(KTRenderer& movie, int f) {
    return movie.GetRootTimeline()->GetFrame(f);
}

// Null if the frame has no such tag or the tag is of another kind. The code is tested before the
// static_cast, which checks nothing itself. The frame must exist.
const KTRenderPlaceObject* PlaceAt(KTRenderer& movie, int f, int t) {
    const KTRenderControlTag* tag = Frame(movie, f)->GetTag(t);
    return tag && tag->GetCode() == KTRenderControlTag::kPlaceObject
               ? static_cast<const KTRenderPlaceObject*>(tag)
               : nullptr;
}

// A DefineShape body: the styles given as raw bytes, then a moved square selecting fill 0 and line.
Bytes ShapeBody(int id, const Bytes& styles, int fillBits, int lineBits, int fill0, int line,
                bool endRecord = true) {
    SwfBits s;
    s.U16(uint32_t(id)).Rect(0, 0, 400, 400).Raw(styles);
    s.Align();
    // The widths of the fill and line numbers, four bits each. The style numbers that follow must
    // be written in exactly that many bits, or the rest is read out of step.
    s.Bits(uint32_t(fillBits), 4), s.Bits(uint32_t(lineBits), 4);
    // A style change record: a 0 bit, five flags, then what the flags announce. 0x01 is a move,
    // 0x02 a first fill and 0x08 a line, so with both styles the flags are 0x0B. The move gives
    // its own width, 11 bits, and goes to 10,20.
    s.Bits(0, 1), s.Bits(0x01 | (fill0 ? 0x02 : 0) | (line ? 0x08 : 0), 5), s.Bits(11, 5), s.Signed(10, 11),
        s.Signed(20, 11);
    if (fill0)
        s.Bits(uint32_t(fill0), fillBits);
    if (line)
        s.Bits(uint32_t(line), lineBits);
    // A horizontal, a vertical, a general line and a curve back.
    s.Bits(1, 1), s.Bits(1, 1), s.Bits(9, 4), s.Bits(0, 1), s.Bits(0, 1), s.Signed(400, 11);
    // An edge record starts with 1, then 1 if straight, then its width less 2, so 9 stands for 11
    // bits. After that 1 means a general line with both deltas, while 0 is followed by 1 for
    // vertical or 0 for horizontal.
    s.Bits(1, 1), s.Bits(1, 1), s.Bits(9, 4), s.Bits(0, 1), s.Bits(1, 1), s.Signed(400, 11);
    s.Bits(1, 1), s.Bits(1, 1), s.Bits(9, 4), s.Bits(1, 1), s.Signed(-200, 11), s.Signed(-100, 11);
    // From 210,320 the control point lies at 110,170 and the end at 10,20, each step counted from
    // the point before, so the outline closes where it began.
    s.Bits(1, 1), s.Bits(0, 1), s.Bits(9, 4), s.Signed(-100, 11), s.Signed(-150, 11), s.Signed(-100, 11),
        s.Signed(-150, 11);
    // Six 0 bits end the records. Without them only the tag's end can stop the reader, which the
    // cut-off tests use.
    if (endRecord)
        s.Bits(0, 1), s.Bits(0, 5);
    return s.bytes;
}

Bytes SolidStyles(const std::vector<uint32_t>& fills, bool alpha, uint32_t line = 0, int width = 0) {
    SwfBits s;
    // One count byte, so fewer than 255 fills: 255 announces a 16-bit count instead. A line colour
    // of 0 means no line style at all.
    s.U8(uint32_t(fills.size()));
    for (uint32_t c : fills)
        s.U8(0).Rgb(c, alpha);
    s.U8(line ? 1 : 0);
    if (line)
        s.U16(uint32_t(width)).Rgb(line, alpha);
    return s.bytes;
}

Bytes Place2(int id, int depth, int32_t tx = 0, int32_t ty = 0) {
    SwfBits b;
    // 0x02 says a character number follows and 0x04 a matrix; the depth is there in any case and
    // comes first. 0x10000 is a scale of 1.
    b.U8(0x06).U16(uint32_t(depth)).U16(uint32_t(id)).Matrix(0x10000, 0, 0, 0x10000, tx, ty);
    return b.bytes;
}

Bytes Remove2(int depth) {
    return SwfBits().U16(uint32_t(depth)).bytes;
}

const Bytes kShowFrame = Tag(1, {});
const Bytes kEnd = Tag(0, {});

std::vector<std::string> Points(const KTRenderShapeDef& shape) {
    std::vector<std::string> out;
    for (int i = 0; i < shape.m_points.GetCount(); ++i)
        out.push_back(std::to_string(shape.m_points.GetData()[i].x) + "," +
                      std::to_string(shape.m_points.GetData()[i].y));
    return out;
}

} // namespace

TEST(KLVTReader, TestsTheSignatureAndTheHeaderLength) {
    const auto dir = Folder("reader-header");
    const Bytes good = Klvt(Join({Tag(26, Place2(1, 1)), kShowFrame, kEnd}), 1);
    Bytes swf = good;
    std::memcpy(swf.data(), "FWS", 3);
    WriteBytes(dir / "good.klvt", good);
    WriteBytes(dir / "plain.swf", swf);

    KTKLVTReader reader;
    EXPECT_TRUE(reader.CheckHeader((dir / "good.klvt").c_str()));
    EXPECT_EQ(reader.GetVersion(), 10);
    KTRenderer movie;
    EXPECT_TRUE(reader.LoadFile((dir / "good.klvt").c_str(), &movie));
    EXPECT_EQ(reader.GetVersion(), 10);
    EXPECT_EQ(movie.GetFrameCount(), 1);
    EXPECT_NE(PlaceAt(movie, 0, 0), nullptr);

    KTRenderer untouched;
    EXPECT_FALSE(reader.CheckHeader((dir / "plain.swf").c_str()));
    EXPECT_FALSE(reader.LoadFile((dir / "plain.swf").c_str(), &untouched));
    EXPECT_FALSE(reader.LoadFile((dir / "missing.klvt").c_str(), &untouched));

    // The length field: at least 21, at most the file's size and 128 MB.
    Bytes minimal = Klvt(kEnd, 0, 10, 0, 0);
    minimal.resize(21);
    struct Case {
        // length is what the field claims and size what is there. 21 in 40 loads, so bytes past
        // the claimed length are ignored. 20 in 21 is refused for being below the least, 22 in 21
        // for claiming a byte that isn't there.
        uint32_t length;
        size_t size;
        bool loads;
    } cases[] = {{20, 21, false}, {21, 21, true},          {21, 40, true},
                 {22, 21, false}, {0xFFFFFFFF, 21, false}, {KTKLVTReader::kMaxLength + 1, 21, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " in " + std::to_string(c.size));
        Bytes file = minimal;
        file.resize(c.size);
        SetLength(file, c.length);
        KTRenderer m;
        EXPECT_EQ(Load(file, m), c.loads);
        WriteBytes(dir / "length.klvt", file);
        KTRenderer fromFile;
        EXPECT_EQ(reader.LoadFile((dir / "length.klvt").c_str(), &fromFile), c.loads);
        if (!c.loads) {
            EXPECT_EQ(fromFile.GetFrameCount(), 0);
        }
    }
}

TEST(KLVTReader, ReadsTheMovieHeaderAndBackground) {
    KTRenderer movie;
    // The rate is in 8.8 fixed point: 0x0C80 is 12 and 0x80/256, or 12.5.
    ASSERT_TRUE(Load(
        Klvt(Join({Tag(9, {0x10, 0x20, 0x30}), kShowFrame, kShowFrame, kEnd}), 2, 10, 11000, 8000, 0x0C80),
        movie));
    // 12.5 frames per second keeps the whole frames.
    EXPECT_EQ(movie.GetFrameRate(), 12);
    EXPECT_EQ(movie.GetFrameCount(), 2);
    EXPECT_EQ(movie.GetMovieRect(), KTIntRect(0, 0, 11000, 8000));
    EXPECT_EQ(movie.GetFrameSize(), KTIntRect(0, 0, 11000, 8000));
    EXPECT_EQ(movie.GetBackgroundColor(), 0x102030FFu);
}

TEST(KLVTReader, TakesLongAndShortTagHeaders) {
    // A 62-byte tag in the short form, then a place tag in the long form.
    Bytes background = {0x40, 0x50, 0x60};
    // The colour needs three bytes; the other 59 are filler that has to be skipped by the tag's
    // length. A reader that went on right after the colour would take 0xEEEE for the next tag
    // header.
    background.resize(62, 0xEE);
    const Bytes shortTag = Tag(9, background);
    ASSERT_EQ(shortTag[0] & 0x3F, 62);
    const Bytes longTag = Tag(26, Place2(7, 3, 100, -200), true);
    // A length of 63 in the low six bits announces a 32-bit length behind the two-byte header, so
    // 62 is the most the short form can hold.
    ASSERT_EQ(longTag[0] & 0x3F, 63);
    KTRenderer movie;
    ASSERT_TRUE(Load(Klvt(Join({shortTag, longTag, kShowFrame, kEnd}), 1), movie));
    EXPECT_EQ(movie.GetBackgroundColor(), 0x405060FFu);
    const KTRenderPlaceObject* place = PlaceAt(movie, 0, 0);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->m_characterId, 7);
    EXPECT_EQ(place->m_depth, 3);
    EXPECT_EQ(place->m_matrix.m_tx, 100);
    EXPECT_EQ(place->m_matrix.m_ty, -200);
}

TEST(KLVTReader, ReadsPlaceAndRemoveTagsOfBothForms) {
    SwfBits full;
    // All seven low flags are set, so each optional field is present and has to be read in order.
    // In 16.16 fixed point the scales are 1.5 and 0.5, and -0x2000 is -0.125.
    full.U8(0x7F).U16(5).U16(9).Matrix(0x18000, -0x2000, 0x3000, 0x8000, -40, 60);
    full.Align();
    // Two bits say that added and multiplied terms are there, then comes the width. The
    // multipliers are written first although their bit comes second. Ten signed bits reach from
    // -512 to 511, enough for 256, which nine would not hold.
    full.Bits(1, 1), full.Bits(1, 1), full.Bits(10, 4);
    for (int v : {128, 256, -256, 200, 10, -10, 0, 255})
        full.Signed(v, 10);
    // The clip depth is read before the name.
    full.U16(77).U16(6).Text("outline");
    // The older form has no flags and puts the character before the depth. The reader gives it the
    // flags 0x06 that a newer tag with the same fields would carry.
    SwfBits old;
    old.U16(3).U16(4).Matrix(0x10000, 0, 0, 0x10000, 5, 6);
    const Bytes tags = Join({Tag(26, full.bytes), Tag(4, old.bytes), kShowFrame, Tag(28, Remove2(5)),
                             Tag(5, SwfBits().U16(3).U16(4).bytes), kShowFrame, kEnd});
    KTRenderer movie;
    ASSERT_TRUE(Load(Klvt(tags, 2), movie));
    const KTRenderPlaceObject* p = PlaceAt(movie, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_flags, 0x7Fu);
    EXPECT_EQ(p->m_depth, 5);
    EXPECT_EQ(p->m_characterId, 9);
    EXPECT_EQ(std::tie(p->m_matrix.m_a, p->m_matrix.m_b, p->m_matrix.m_c, p->m_matrix.m_d, p->m_matrix.m_tx,
                       p->m_matrix.m_ty),
              std::make_tuple(0x18000, -0x2000, 0x3000, 0x8000, -40, 60));
    const KTColorTransform& cx = p->m_colorTransform;
    EXPECT_EQ(std::tie(cx.m_redMultiply, cx.m_greenMultiply, cx.m_blueMultiply, cx.m_alphaMultiply),
              std::make_tuple(128, 256, -256, 200));
    EXPECT_EQ(std::tie(cx.m_redAdd, cx.m_greenAdd, cx.m_blueAdd, cx.m_alphaAdd),
              std::make_tuple(10, -10, 0, 255));
    EXPECT_EQ(p->m_ratio, 77);
    EXPECT_EQ(p->m_clipDepth, 6);
    EXPECT_STREQ(p->m_name, "outline");

    const KTRenderPlaceObject* q = PlaceAt(movie, 0, 1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_flags, 0x06u);
    EXPECT_EQ(q->m_characterId, 3);
    EXPECT_EQ(q->m_depth, 4);
    EXPECT_EQ(q->m_matrix.m_tx, 5);
    ASSERT_EQ(Frame(movie, 1)->GetTagCount(), 2);
    for (int t = 0; t < 2; ++t) {
        const KTRenderControlTag* r = Frame(movie, 1)->GetTag(t);
        ASSERT_EQ(r->GetCode(), KTRenderControlTag::kRemoveObject);
        // The older remove tag names character 3 and then depth 4. Getting 4 here shows that the
        // first number was not taken for the depth.
        EXPECT_EQ(static_cast<const KTRenderRemoveObject*>(r)->m_depth, t == 0 ? 5 : 4);
    }
}

TEST(KLVTReader, ReadsShapesWithTheirStylesAndEdges) {
    // Colours of three bytes in DefineShape, four in DefineShape3.
    for (int code : {2, 22, 32}) {
        SCOPED_TRACE(code);
        const bool alpha = code == 32;
        KTRenderer movie;
        ASSERT_TRUE(Load(
            Klvt(Join({Tag(code, ShapeBody(4, SolidStyles({0x11223344}, alpha, 0x55667788, 30), 1, 1, 1, 1)),
                       kEnd}),
                 0),
            movie));
        auto* shape = dynamic_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(4));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->m_bounds, KTIntRect(0, 0, 400, 400));
        ASSERT_EQ(shape->m_fillStyles.GetSize(), 1);
        // A three-byte colour drops the 0x44 and gets an alpha of 0xFF, so 0x11223344 is kept as
        // 0x112233FF.
        EXPECT_EQ(shape->m_fillStyles.GetStyle(0)->GetColor().GetWord(), alpha ? 0x11223344u : 0x112233FFu);
        EXPECT_EQ(shape->m_fillStyles.GetStyle(0)->m_transparent, alpha);
        ASSERT_EQ(shape->m_lineStyles.GetSize(), 1);
        EXPECT_EQ(shape->m_lineStyles.GetStyle(0)->GetColor().GetWord(), alpha ? 0x55667788u : 0x556677FFu);
        EXPECT_EQ(shape->m_lineStyles.GetStyle(0)->m_width, 30);
        // Points are added start, end and then control, per edge.
        EXPECT_EQ(Points(*shape), (std::vector<std::string>{"10,20", "410,20", "410,20", "410,420", "410,420",
                                                            "210,320", "210,320", "10,20", "110,170"}));
        ASSERT_EQ(shape->m_edges.GetCount(), 4);
        int i = 0;
        // Edges don't share points: edge i owns points 2i and 2i+1, even where it starts at the
        // end of the one before. The curve, edge 3, has its control point last, at 8. Styles count
        // from 1 in the file and from 0 here, with -1 for none.
        for (const KTRenderEdgeList::Node* n = shape->m_edges.GetHead(); n; n = n->m_next, ++i) {
            EXPECT_EQ(n->m_edge.m_start, uint32_t(2 * i));
            EXPECT_EQ(n->m_edge.m_end, uint32_t(2 * i + 1));
            EXPECT_EQ(n->m_edge.m_control, i == 3 ? 8 : -1);
            EXPECT_EQ(n->m_edge.m_fillStyle0, 0);
            EXPECT_EQ(n->m_edge.m_fillStyle1, -1);
            EXPECT_EQ(n->m_edge.m_lineStyle, 0);
        }
    }
}

TEST(KLVTReader, NumbersFillStylesPastABitmapFill) {
    // Solid, bitmap, solid: the solids keep their numbers 1 and 3; number 2 selects no style.
    SwfBits styles;
    // The second style is a bitmap fill, type 0x41, with a character number and a matrix. Its
    // bytes have to be read to reach the third style, though only two styles are stored.
    styles.U8(3).U8(0).Rgb(0xFF0000FF, true).U8(0x41).U16(9).Matrix(20 << 16, 0, 0, 20 << 16, 0, 0);
    styles.U8(0).Rgb(0x0000FFFF, true).U8(0);
    for (int select : {1, 2, 3}) {
        SCOPED_TRACE(select);
        KTRenderer movie;
        ASSERT_TRUE(Load(Klvt(Join({Tag(32, ShapeBody(1, styles.bytes, 2, 0, select, 0)), kEnd}), 0), movie));
        auto* shape = dynamic_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(1));
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->m_fillStyles.GetSize(), 2);
        EXPECT_EQ(shape->m_fillStyles.GetStyle(1)->GetColor().GetWord(), 0x0000FFFFu);
        // Taking 1 from the number would turn 3 into index 2, past the two stored styles. The
        // reader has to map 1 to 0, 2 to -1 and 3 to 1.
        EXPECT_EQ(shape->m_edges.GetHead()->m_edge.m_fillStyle0, select == 1 ? 0 : select == 3 ? 1 : -1);
    }
}

TEST(KLVTReader, ReadsGradientsAndKeepsEightPoints) {
    // The count byte's low four bits count the points; the spread and interpolation bits above them
    // (reflect, repeat, linear RGB and the reserved values) change nothing that is read.
    const struct {
        int points;
        uint8_t modes;
    } cases[] = {{1, 0x00}, {2, 0x00}, {8, 0x00}, {9, 0x00}, {15, 0x00},
                 {2, 0x40}, {3, 0x80}, {8, 0x50}, {9, 0x90}, {15, 0xF0}};
    for (const auto& c : cases) {
        const int points = c.points;
        SCOPED_TRACE(std::to_string(points) + " points, modes " + std::to_string(c.modes));
        SwfBits styles;
        // Odd counts use type 0x12 and even ones 0x10, so both gradient kinds are covered. The
        // last byte joins count and modes: 8 with 0x50 gives 0x58.
        styles.U8(2)
            .U8(points % 2 ? 0x12 : 0x10)
            .Matrix(0x4000, 0x100, -0x100, 0x3000, 700, -800)
            .U8(uint32_t(c.modes | points));
        for (int k = 0; k < points; ++k)
            styles.U8(uint32_t(k)).Rgb(0x01020300u | uint32_t(k), true);
        // A solid style after the gradient shows that every point was read.
        styles.U8(0).Rgb(0xABCDEFFF, true).U8(0);
        KTRenderer movie;
        ASSERT_TRUE(Load(Klvt(Join({Tag(32, ShapeBody(1, styles.bytes, 2, 0, 1, 0)), kEnd}), 0), movie));
        auto* shape = dynamic_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(1));
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->m_fillStyles.GetSize(), 2);
        auto* g = dynamic_cast<KTFillStyleGradient*>(shape->m_fillStyles.GetStyle(0));
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->m_type, points % 2 ? 0x12 : 0x10);
        EXPECT_EQ(g->m_count, std::min(points, 8));
        // With 15 points the last one kept is number 7, with ratio 7 and colour 0x01020307: the
        // first eight stay and the rest are read and dropped.
        EXPECT_EQ(g->m_ratios[g->m_count - 1], g->m_count - 1);
        EXPECT_EQ(g->m_colors[g->m_count - 1].GetWord(), 0x01020300u | uint32_t(g->m_count - 1));
        EXPECT_TRUE(g->m_transparent);
        EXPECT_EQ(std::tie(g->m_matrix.m_a, g->m_matrix.m_b, g->m_matrix.m_c, g->m_matrix.m_d,
                           g->m_matrix.m_tx, g->m_matrix.m_ty),
                  std::make_tuple(0x4000, 0x100, -0x100, 0x3000, 700, -800));
        EXPECT_EQ(shape->m_fillStyles.GetStyle(1)->GetColor().GetWord(), 0xABCDEFFFu);
    }
}

TEST(KLVTReader, StartsAStyleGroupAtEveryNewStylesRecord) {
    SwfBits s;
    s.U16(1).Rect(0, 0, 400, 400).Raw(SolidStyles({0x111111FF}, true));
    s.Align();
    s.Bits(1, 4), s.Bits(0, 4);
    // Each square goes back to 0,0, picks fill number 1 and draws four edges of 400. fillBits must
    // be the width now in force, since the number is read with it.
    auto square = [&](int fillBits) {
        s.Bits(0, 1), s.Bits(0x03, 5), s.Bits(11, 5), s.Signed(0, 11), s.Signed(0, 11),
            s.Bits(1, uint32_t(fillBits));
        for (auto [dx, dy] : {std::pair{400, 0}, {0, 400}, {-400, 0}, {0, -400}})
            s.Bits(1, 1), s.Bits(1, 1), s.Bits(9, 4), s.Bits(1, 1), s.Signed(dx, 11), s.Signed(dy, 11);
    };
    square(1);
    for (uint32_t color : {0x222222FFu, 0x333333FFu}) {
        // A change record with only the 0x10 flag. New style lists follow, then new widths, which
        // replace the ones from the start of the shape: 2 bits for fills instead of 1.
        s.Bits(0, 1), s.Bits(0x10, 5);
        s.Raw(SolidStyles({color, color}, true));
        s.Bits(2, 4), s.Bits(0, 4);
        square(2);
    }
    s.Bits(0, 1), s.Bits(0, 5);
    KTRenderer movie;
    ASSERT_TRUE(Load(Klvt(Join({Tag(32, s.bytes), kEnd}), 0), movie));
    auto* shape = dynamic_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(1));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->m_styleGroup, 2);
    // The lists are joined: 1 + 2 + 2 fills. The group number went up once for each of the two
    // new-styles records.
    EXPECT_EQ(shape->m_fillStyles.GetSize(), 5);
    for (int g = 0; g <= 2; ++g) {
        KTRenderEdgeList edges;
        shape->CollectGroupEdges(edges, uint16_t(g));
        EXPECT_EQ(edges.GetCount(), 4) << g;
        // The numbers handed out here start at 1 for each group, unlike those on the shape's own
        // edges, which are indexes from 0 into the joined list.
        EXPECT_EQ(edges.GetHead()->m_edge.m_fillStyle0, 1) << g;
    }
}

TEST(KLVTReader, ReadsASpriteIntoItsOwnTimeline) {
    const Bytes sprite = Join({SwfBits().U16(20).U16(2).bytes, Tag(26, Place2(1, 1)), kShowFrame,
                               Tag(28, Remove2(1)), kShowFrame, kEnd});
    KTRenderer movie;
    ASSERT_TRUE(Load(Klvt(Join({Tag(39, sprite), Tag(26, Place2(20, 2)), kShowFrame, Tag(28, Remove2(2)),
                                kShowFrame, kEnd}),
                          2),
                     movie));
    auto* def = dynamic_cast<KTRenderSpriteDef*>(movie.GetDictionary().Lookup(20));
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->GetFrameCount(), 2);
    EXPECT_EQ(def->GetFrame(0)->GetTagCount(), 1);
    EXPECT_EQ(def->GetFrame(0)->GetTag(0)->GetCode(), KTRenderControlTag::kPlaceObject);
    EXPECT_EQ(def->GetFrame(1)->GetTagCount(), 1);
    EXPECT_EQ(def->GetFrame(1)->GetTag(0)->GetCode(), KTRenderControlTag::kRemoveObject);
    // The sprite's frames did not advance the movie.
    ASSERT_EQ(Frame(movie, 0)->GetTagCount(), 1);
    // Had the sprite's two ShowFrame tags moved the root timeline on, this placement would stand
    // in a later frame, not in frame 0.
    EXPECT_EQ(PlaceAt(movie, 0, 0)->m_characterId, 20);
    EXPECT_EQ(Frame(movie, 1)->GetTagCount(), 1);
}

TEST(KLVTReader, StopsEveryReadAtTheEndOfItsTag) {
    struct Case {
        const char* what;
        Bytes tags;
        int placements; // in frame 0, counting the final one
    };
    // A name running to the tag's end without its 0 byte.
    SwfBits unnamed;
    unnamed.U8(0x22).U16(4).U16(1);
    for (char c : std::string("nameless"))
        unnamed.U8(uint8_t(c));
    // A fill style count of 0xFFFF in a short tag.
    SwfBits manyStyles;
    // The byte 0xFF says that a 16-bit count follows. 65,535 styles are claimed and one is there.
    manyStyles.U16(3).Rect(0, 0, 10, 10).U8(0xFF).U16(0xFFFF).U8(0).Rgb(0x112233FF, true);
    // Shape records running past their tag.
    const Bytes open = ShapeBody(5, SolidStyles({0x445566FF}, true), 1, 0, 1, 0, false);
    // The three bytes lost all belong to the curve, the last record, so the three lines before it
    // stay whole and are the edges expected further down.
    const Bytes cut(open.begin(), open.end() - 3);
    // Code 2 in the long form, with a length that would be -1 as a signed 32-bit number. A
    // comparison in signed arithmetic would let it through.
    Bytes hugeLength = {uint8_t((2 << 6) | 63), 0, 0xFF, 0xFF, 0xFF, 0xFF};
    Case cases[] = {
        {"unterminated name", Join({Tag(26, unnamed.bytes)}), 1},
        {"0xFFFF fill styles", Join({Tag(32, manyStyles.bytes)}), 1},
        {"records past the tag", Join({Tag(32, cut)}), 1},
        {"a place tag cut short", Join({Tag(26, Bytes{0x06, 1, 0, 1})}), 1},
    };
    // Tags reaching past the file: the list is cut short and the load refused.
    for (const Bytes& past :
         {hugeLength,
          Join({Bytes{uint8_t(((26 << 6) | 62) & 0xFF), uint8_t((26 << 6) >> 8)}, Place2(1, 1)})}) {
        KTRenderer movie;
        EXPECT_FALSE(Load(Klvt(Join({past, Tag(26, Place2(9, 9)), kShowFrame, kEnd}), 1), movie));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KTRenderer movie;
        // A good placement follows the bad tag. Finding it shows that the reader went on at the
        // bad tag's end, wherever reading inside it had stopped.
        ASSERT_TRUE(Load(Klvt(Join({c.tags, Tag(26, Place2(9, 9)), kShowFrame, kEnd}), 1), movie));
        ASSERT_EQ(movie.GetFrameCount(), 1);
        // The two place tags that end too early are dropped whole, so only the final placement
        // counts; the shape tags place nothing.
        EXPECT_EQ(Frame(movie, 0)->GetTagCount(), c.placements);
        if (c.placements) {
            EXPECT_EQ(PlaceAt(movie, 0, c.placements - 1)->m_characterId, 9);
        }
    }
    {
        // What was read of a cut shape stays.
        KTRenderer movie;
        ASSERT_TRUE(Load(Klvt(Join({Tag(32, cut), kEnd}), 0), movie));
        auto* shape = dynamic_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(5));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->m_edges.GetCount(), 3);
        // Ending early must still close the shape, or the movie would be left in the middle of
        // building it.
        EXPECT_EQ(movie.GetBuildState(), KTRenderer::kBuildTimeline);
    }
    {
        KTRenderer movie;
        ASSERT_TRUE(Load(Klvt(Join({Tag(32, manyStyles.bytes), kEnd}), 0), movie));
        auto* shape = dynamic_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(3));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->m_fillStyles.GetSize(), 1);
    }
}

TEST(KLVTReader, BoundsWhatHostileFilesClaim) {
    {
        // A sprite inside a sprite is skipped; the outer sprite keeps its later tags.
        const Bytes inner = Join({SwfBits().U16(31).U16(1).bytes, Tag(26, Place2(1, 5)), kShowFrame, kEnd});
        // The inner placement is at depth 5 and the outer at 6, so a tag leaking out of the
        // skipped sprite would show.
        const Bytes outer =
            Join({SwfBits().U16(30).U16(1).bytes, Tag(39, inner), Tag(26, Place2(1, 6)), kShowFrame, kEnd});
        KTRenderer movie;
        ASSERT_TRUE(Load(Klvt(Join({Tag(39, outer), Tag(26, Place2(30, 1)), kShowFrame, kEnd}), 1), movie));
        EXPECT_EQ(movie.GetDictionary().Lookup(31), nullptr);
        auto* sprite = dynamic_cast<KTRenderSpriteDef*>(movie.GetDictionary().Lookup(30));
        ASSERT_NE(sprite, nullptr);
        ASSERT_EQ(sprite->GetFrameCount(), 1);
        ASSERT_EQ(sprite->GetFrame(0)->GetTagCount(), 1);
        EXPECT_EQ(static_cast<const KTRenderPlaceObject*>(sprite->GetFrame(0)->GetTag(0))->m_depth, 6);
        ASSERT_EQ(Frame(movie, 0)->GetTagCount(), 1);
        EXPECT_EQ(PlaceAt(movie, 0, 0)->m_characterId, 30);
    }
    {
        // Ten thousand sprites claiming 65,535 frames each, and a movie claiming as many: a timeline
        // gets no more frames than its tags have room for ShowFrame tags.
        Bytes tags;
        // Each sprite is eight bytes: a two-byte header, number, claimed count and one ShowFrame
        // tag. Behind number and count two bytes are left, room for one frame. Taken at their word
        // the sprites would need 655,350,000 frames.
        for (int i = 0; i < 10000; ++i) {
            const Bytes sprite =
                Tag(39, Join({SwfBits().U16(uint32_t(100 + i)).U16(0xFFFF).bytes, kShowFrame}));
            tags.insert(tags.end(), sprite.begin(), sprite.end());
        }
        const Bytes file = Klvt(tags, 0xFFFF);
        KTRenderer movie;
        ASSERT_TRUE(Load(file, movie));
        int64_t frames = movie.GetFrameCount();
        EXPECT_LE(frames, int64_t(file.size() / 2));
        for (int i = 0; i < 10000; ++i) {
            auto* sprite = dynamic_cast<KTRenderSpriteDef*>(movie.GetDictionary().Lookup(100 + i));
            ASSERT_NE(sprite, nullptr);
            EXPECT_EQ(sprite->GetFrameCount(), 1);
            frames += sprite->GetFrameCount();
        }
        // All timelines together stay within one frame per byte: at most half the file's size for
        // the movie, plus 10,000 for the sprites.
        EXPECT_LE(frames, int64_t(file.size()));
    }
    {
        // A file cut inside a tag, with a length field that agrees, is refused; one cut between tags
        // loads what it holds.
        const std::vector<Bytes> tags = {Tag(26, Place2(1, 1)), kShowFrame, Tag(26, Place2(2, 2)), kShowFrame,
                                         kEnd};
        const Bytes full = Klvt(Join({tags[0], tags[1], tags[2], tags[3], tags[4]}), 2);
        // The first border is the end of the header, found by taking the tags' size from the
        // file's; each tag then adds its own end.
        std::vector<size_t> between = {full.size() -
                                       Join({tags[0], tags[1], tags[2], tags[3], tags[4]}).size()};
        for (const Bytes& t : tags)
            between.push_back(between.back() + t.size());
        for (size_t cut = 21; cut < full.size(); ++cut) {
            Bytes file(full.begin(), full.begin() + long(cut));
            SetLength(file, uint32_t(cut));
            KTRenderer movie;
            // No end tag is needed: a file cut at a border loads although its end tag is gone.
            const bool atTag = std::find(between.begin(), between.end(), cut) != between.end();
            EXPECT_EQ(Load(file, movie), atTag) << cut;
        }
    }
    {
        // A tag of a sprite reaching past the sprite's end overlaps the next tag.
        Bytes place = Tag(26, Place2(1, 5));
        // Adds 3 to the length in the header's low six bits without adding bytes, so the placement
        // claims three bytes beyond the sprite.
        place[0] = uint8_t(place[0] + 3);
        const Bytes sprite = Tag(39, Join({SwfBits().U16(31).U16(1).bytes, place}));
        const Bytes file = Klvt(Join({sprite, Tag(26, Place2(9, 9)), kEnd}), 1);
        KTRenderer movie;
        // Fields running out inside a tag only shorten what that tag gives, but a tag reaching
        // past the list that holds it refuses the whole file.
        EXPECT_FALSE(Load(file, movie));
    }
}

TEST(KLVTReader, ReadsWrittenFilesAsTheMovieReaderDoes) {
    const auto dir = Folder("two-readers");
    KTRenderer source;
    RoundTripMovie(source);
    const auto path = dir / "roundtrip.klvt";
    ASSERT_EQ(WriteKlvt(source, path), "");

    KTRenderer ours, theirs;
    KTKLVTReader reader;
    ASSERT_TRUE(reader.LoadFile(path.c_str(), &ours));
    KTSWFReader movieReader;
    movieReader.SetTrace(nullptr);
    ASSERT_EQ(movieReader.ReadFile(path.c_str(), &theirs), 1) << movieReader.GetError().GetString();

    EXPECT_EQ(ours.GetFrameCount(), theirs.GetFrameCount());
    EXPECT_EQ(ours.GetFrameRate(), theirs.GetFrameRate());
    EXPECT_EQ(ours.GetBackgroundColor(), theirs.GetBackgroundColor());
    EXPECT_EQ(ours.GetMovieRect(), theirs.GetMovieRect());
    EXPECT_EQ(ours.GetDictionary().GetCount(), theirs.GetDictionary().GetCount());
    for (int f = 0; f < ours.GetFrameCount(); ++f) {
        KTRenderFrame* a = Frame(ours, f);
        KTRenderFrame* b = Frame(theirs, f);
        ASSERT_EQ(a->GetTagCount(), b->GetTagCount()) << f;
        for (int t = 0; t < a->GetTagCount(); ++t) {
            const KTRenderControlTag* x = a->GetTag(t);
            const KTRenderControlTag* y = b->GetTag(t);
            // The static_casts below rest on the codes being equal. Whatever isn't a removal is
            // taken for a placement, so the round-trip movie may hold no other kind of control
            // tag.
            ASSERT_EQ(x->GetCode(), y->GetCode());
            if (x->GetCode() == KTRenderControlTag::kRemoveObject) {
                EXPECT_EQ(static_cast<const KTRenderRemoveObject*>(x)->m_depth,
                          static_cast<const KTRenderRemoveObject*>(y)->m_depth);
                continue;
            }
            const auto* p = static_cast<const KTRenderPlaceObject*>(x);
            const auto* q = static_cast<const KTRenderPlaceObject*>(y);
            EXPECT_EQ(p->m_flags, q->m_flags);
            EXPECT_EQ(p->m_depth, q->m_depth);
            EXPECT_EQ(p->m_characterId, q->m_characterId);
            EXPECT_EQ(std::tie(p->m_matrix.m_a, p->m_matrix.m_b, p->m_matrix.m_c, p->m_matrix.m_d,
                               p->m_matrix.m_tx, p->m_matrix.m_ty),
                      std::tie(q->m_matrix.m_a, q->m_matrix.m_b, q->m_matrix.m_c, q->m_matrix.m_d,
                               q->m_matrix.m_tx, q->m_matrix.m_ty));
        }
    }
    int shapes = 0;
    KTPosition at = ours.GetDictionary().GetStartPosition();
    // GetNextDefinition moves the position on, so the continue below can't repeat an entry.
    // Entries that aren't shapes or have a negative number are left out.
    while (at) {
        int32_t id = 0;
        auto* a = dynamic_cast<KTRenderShapeDef*>(ours.GetDictionary().GetNextDefinition(at, id));
        if (!a || id < 0)
            continue;
        ++shapes;
        auto* b = dynamic_cast<KTRenderShapeDef*>(theirs.GetDictionary().Lookup(id));
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(a->m_bounds, b->m_bounds);
        EXPECT_EQ(a->m_styleGroup, b->m_styleGroup);
        // m_styleGroup is the number of the last group, not a count, hence the <=.
        for (int g = 0; g <= a->m_styleGroup; ++g) {
            // Two empty lists would compare equal, so a group whose edges both readers lost is
            // caught here first.
            EXPECT_FALSE(DefinitionEdges(*a, g).empty()) << id << " group " << g;
            EXPECT_EQ(DefinitionEdges(*a, g), DefinitionEdges(*b, g)) << id << " group " << g;
        }
    }
    // An exact count keeps the loop from passing because it found too few shapes or none.
    EXPECT_EQ(shapes, 6);
}
