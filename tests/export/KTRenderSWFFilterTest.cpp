/*
 * Checks the writer's output mostly byte by byte, against bytes built separately. Layout packs the
 * expected fields, LibJpeg makes the expected picture streams with libjpeg directly, and ShapeTag
 * gets a single shape's definition out of the filter without a file. Image drops the first eight
 * bytes of the filter's buffer, so comparisons start at the first thing written. Tests that call
 * the low-level write methods reset the buffer first, because those methods append to it. Two
 * tests go further: one reads a written shape back through the reader, another lists the tags of a
 * finished file.
 */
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
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>
#include <zlib.h>

using namespace exporttest;
using Bytes = std::vector<uint8_t>;

namespace {

// Expected bytes, laid out field by field: bits most significant first, byte values little-endian.
class Layout {
public:
    // Writes the low n bits of v, highest first, so a negative value comes out in two's
    // complement: Bits(-50, 8) gives 11001110. A new byte is opened when the previous one is full,
    // so fields of successive calls join without gaps, and n = 0 writes nothing.
    Layout& Bits(int64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (m_bit == 0)
                m_bytes.push_back(0);
            if ((v >> i) & 1)
                m_bytes.back() |= uint8_t(0x80 >> m_bit);
            m_bit = (m_bit + 1) % 8;
        }
        return *this;
    }
    // Moving the position is enough: bytes start as zero, so the unused bits are already the
    // padding. At a byte boundary it changes nothing.
    Layout& Align() {
        m_bit = 0;
        return *this;
    }
    Layout& U8(uint32_t v) {
        Align();
        m_bytes.push_back(uint8_t(v));
        return *this;
    }
    // The low byte goes first: 400 is 0x190 and gives 90 01.
    Layout& U16(uint32_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Layout& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Layout& Raw(const Bytes& b) {
        Align();
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    // A tag around a body.
    Layout& Tag(uint16_t code, const Bytes& body) {
        // The code takes the upper ten bits and the length the lower six. Code 26 with 5 bytes is
        // 26 * 64 + 5 = 0x0685, written 85 06. The length 63 marks the long form, so a body of
        // exactly 63 bytes needs it too.
        if (body.size() < 63)
            U16(uint32_t(code) << 6 | uint32_t(body.size()));
        else
            U16(uint32_t(code) << 6 | 0x3F).U32(uint32_t(body.size()));
        return Raw(body);
    }
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
    // The next free bit of the last byte, counted from the top; 0 means that the next bit opens a
    // new byte.
    int m_bit = 0;
};

// Skips the room kept for the file's signature, version and length. The bytes are copied, so the
// result outlives the filter.
Bytes Image(const KTRenderSWFFilter& f) {
    return Bytes(f.GetData() + 8, f.GetData() + f.GetSize());
}

// One DefineShape3 of the movie's shape through the writer's own frame walk.
Bytes ShapeTag(KTRenderer& movie, int id, double scale = 1.0) {
    // The order matters: the movie's scale is set before measuring takes it over, and the reset
    // then throws away the tags that measuring wrote, leaving the definition alone.
    movie.SetScale(scale);
    KTRenderSWFFilter f;
    f.m_movie = &movie;
    f.MeasureFrame(&movie, 0, true); // sets the scale
    f.ResetBuffer();
    EXPECT_TRUE(f.DefineShape(static_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(id)), nullptr));
    return Image(f);
}

// libjpeg's own stream for the bitmap: tables alone, then the image without tables, rows in memory order.
Bytes LibJpeg(const KTMemoryDIB& bitmap, int quality) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg needs the error handler in place before the compressor is created, as creation
    // itself can report an error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(bitmap.GetWidth());
    c.image_height = JDIMENSION(bitmap.GetHeight());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    // Writes the tables as a stream of their own and marks them as sent, so that starting the
    // image with FALSE leaves them out there.
    jpeg_write_tables(&c);
    Bytes all(out, out + size);
    free(out);
    // With a null pointer and a size of 0, jpeg_mem_dest allocates a new buffer. Keeping the old
    // values would hand it the memory just freed.
    out = nullptr;
    size = 0;
    jpeg_mem_dest(&c, &out, &size);
    jpeg_start_compress(&c, FALSE);
    std::vector<JSAMPLE> row(size_t(bitmap.GetWidth()) * 3);
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* p = bitmap.GetRowAddress(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            // The bitmap holds blue, green, red and alpha in that order; libjpeg is given red,
            // green, blue, and the alpha is left out.
            row[size_t(x) * 3] = p[x * 4 + 2];
            row[size_t(x) * 3 + 1] = p[x * 4 + 1];
            row[size_t(x) * 3 + 2] = p[x * 4];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    all.insert(all.end(), out, out + size);
    free(out);
    jpeg_destroy_compress(&c);
    return all;
}

} // namespace

TEST(KTRenderSWFFilter, BitCountsAndTagFraming) {
    // A signed count includes the sign bit: 400 needs 9 bits and one more, while -4 just fits in
    // 3. Zero takes 1 signed bit but 0 unsigned ones. The unsigned column is not compared for
    // negative values.
    struct Case {
        int64_t v;
        int sbits, ubits;
    } cases[] = {{0, 1, 0}, {1, 2, 1},  {-1, 2, 0},   {-2, 2, 0},
                 {3, 3, 2}, {-4, 3, 0}, {400, 10, 9}, {-400, 10, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(KTRenderSWFFilter::SignedBitCount(c.v), c.sbits) << c.v;
        if (c.v >= 0) {
            EXPECT_EQ(KTRenderSWFFilter::UnsignedBitCount(uint64_t(c.v)), c.ubits) << c.v;
        }
    }
    // A body of 62 bytes keeps the short header; 63 bytes get the long one and move on by 4 bytes.
    for (int size : {62, 63}) {
        KTRenderSWFFilter f;
        f.ResetBuffer();
        f.BeginTag(26);
        for (int i = 0; i < size; ++i)
            f.WriteU8(uint32_t(i));
        f.EndTag();
        // A byte after the tag shows where writing goes on. If the position failed to follow the
        // body when the header grew, this byte would land in the wrong place.
        f.WriteU8(0xEE);
        Bytes body;
        for (int i = 0; i < size; ++i)
            body.push_back(uint8_t(i));
        Layout expected;
        expected.Tag(26, body).U8(0xEE);
        EXPECT_EQ(Image(f), expected.bytes()) << size;
    }
}

TEST(KTRenderSWFFilter, MatricesAndColorTransforms) {
    struct Case {
        // Pairs of value and bit width: a flag, a width and two values for scale, the same for
        // skew, then a width and two values for the offset. Both values share the larger width:
        // 65536 needs 17 bits and a sign, so 18, and for 20 and -40 the second decides, with 7.
        const char* what;
        KTFixedMatrix m;
        std::vector<std::pair<int64_t, int>> fields;
    } cases[] = {
        // Unit scale and no skew still carry both fields.
        {"identity",
         KTFixedMatrix(),
         {{1, 1}, {18, 5}, {65536, 18}, {65536, 18}, {1, 1}, {1, 5}, {0, 1}, {0, 1}, {1, 5}, {0, 1}, {0, 1}}},
        // Scale and skew 1/16 are kept.
        {"sixteenths",
         KTFixedMatrix(0x1000, 0x1000, 0x1000, 0x1000, 20, -40),
         {{1, 1},
          {14, 5},
          {0x1000, 14},
          {0x1000, 14},
          {1, 1},
          {14, 5},
          {0x1000, 14},
          {0x1000, 14},
          {7, 5},
          {20, 7},
          {-40, 7}}},
        {"rotation",
         KTFixedMatrix(0, 0x10000, -0x10000, 0, 0, 0),
         {{1, 1},
          {1, 5},
          {0, 1},
          {0, 1},
          {1, 1},
          {18, 5},
          {0x10000, 18},
          {-0x10000, 18},
          {1, 5},
          {0, 1},
          {0, 1}}},
    };
    for (const Case& c : cases) {
        KTRenderSWFFilter f;
        f.ResetBuffer();
        f.WriteMatrix(c.m);
        Layout expected;
        for (auto [v, n] : c.fields)
            expected.Bits(v, n);
        EXPECT_EQ(Image(f), expected.bytes()) << c.what;
    }
    KTColorTransform identity;
    KTColorTransform tint;
    tint.m_redMultiply = 128;
    tint.m_alphaAdd = -20;
    KTRenderSWFFilter f;
    f.ResetBuffer();
    f.WriteColorTransform(identity);
    f.WriteColorTransform(tint);
    Layout expected;
    // The identity writes two clear flags and a width of 0, six bits padded to one byte, so the
    // second transform starts on a new byte.
    expected.Bits(0, 1).Bits(0, 1).Bits(0, 4).Align();
    expected.Bits(1, 1).Bits(1, 1).Bits(10, 4);
    // One changed multiplier and one changed addend bring out all eight values. 256 stands for
    // unchanged and needs 9 bits and a sign, which sets the width of 10 for the rest.
    for (int v : {128, 256, 256, 256, 0, 0, 0, -20})
        expected.Bits(v, 10);
    EXPECT_EQ(Image(f), expected.bytes());
}

TEST(KTRenderSWFFilter, MaskClipDepthsAsPlayersReadThem) {
    // The movie's mask covers the depths between its own and its clip depth; a player's covers the
    // depths up to and including the written one.
    struct Case {
        // The written depth is the clip depth less one, so 5 becomes 4 and 65536 becomes 65535,
        // the largest that fits 16 bits. It doesn't drop below the mask's own depth: 7 with a clip
        // depth of 0 writes 7.
        int depth, clipDepth, written;
    } cases[] = {{2, 5, 4}, {2, 3, 2}, {7, 0, 7}, {1, 65536, 65535}};
    for (const Case& c : cases) {
        KTRenderSWFFilter f;
        f.ResetBuffer();
        KTRenderPlaceObject mask(c.depth);
        mask.SetClipDepth(c.clipDepth);
        ASSERT_TRUE(f.PlaceObject(mask)) << c.clipDepth;
        Layout body;
        // The flag byte announces a clip depth and nothing else, so neither a character nor a
        // matrix follows the two depths.
        body.U8(0x40).U16(uint32_t(c.depth)).U16(uint32_t(c.written));
        EXPECT_EQ(Image(f), Layout().Tag(26, body.bytes()).bytes()) << c.clipDepth;
    }
}

TEST(KTRenderSWFFilter, RectangleAndCurveShapesByteForByte) {
    KTRenderer movie;
    MakeMovie(movie, 1);
    Rectangle(movie, 1, KTIntRect(0, 0, 400, 400), 0xFF0000FF);
    Layout body;
    // Shape 1 goes out under id 4. The rectangle is left, right, top, bottom, and 400 needs 9 bits
    // and a sign, hence 10 for each value.
    body.U16(4).Bits(10, 5).Bits(0, 10).Bits(400, 10).Bits(0, 10).Bits(400, 10);
    body.U8(1).U8(0).U8(0xFF).U8(0).U8(0).U8(0xFF).U8(0);
    // One bit is enough for a fill index and line indices take none, as there are no line styles.
    // The first record selects no fill on both sides before the path begins.
    body.Bits(1, 4).Bits(0, 4).Bits(0b000110, 6).Bits(0, 1).Bits(0, 1);
    // One path: a move selecting the fill on the right, then a horizontal, a vertical, a horizontal and a
    // vertical edge.
    body.Bits(0b000101, 6).Bits(1, 5).Bits(0, 1).Bits(0, 1).Bits(1, 1);
    // The four-bit field holds the width less two, so 8 means 10 bits. The two bits after it say
    // that the edge is not general and whether it is vertical, so a single distance follows.
    body.Bits(0b11, 2).Bits(8, 4).Bits(0b00, 2).Bits(400, 10);
    body.Bits(0b11, 2).Bits(8, 4).Bits(0b01, 2).Bits(400, 10);
    body.Bits(0b11, 2).Bits(8, 4).Bits(0b00, 2).Bits(-400, 10);
    body.Bits(0b11, 2).Bits(8, 4).Bits(0b01, 2).Bits(-400, 10);
    body.Bits(0, 6);
    EXPECT_EQ(ShapeTag(movie, 1), Layout().Tag(32, body.bytes()).bytes());

    // A curve from (0, 0) through (100, -50) to (200, 0), closed by a line with a 20-twip red stroke.
    movie.BeginShape(2, KTIntRect(0, -50, 200, 0));
    movie.AddShapeLineStyle(1, KTLineStyle(0xFF0000FF, 20));
    movie.SelectShapeLineStyle(1, false);
    const KTIntPoint p[3] = {{0, 0}, {200, 0}, {100, -50}};
    const int first = movie.AddShapePoints(p, 3);
    KTRenderEdge curve;
    // The edge refers to points by index; the control point was added third, after both ends.
    curve.m_start = uint32_t(first), curve.m_end = uint32_t(first + 1), curve.m_control = first + 2;
    movie.AddShapeStyledEdge(curve);
    KTRenderEdge back;
    back.m_start = uint32_t(first + 1), back.m_end = uint32_t(first);
    movie.AddShapeStyledEdge(back);
    movie.EndShape();
    Layout c;
    c.U16(5).Bits(9, 5).Bits(0, 9).Bits(200, 9).Bits(-50, 9).Bits(0, 9);
    c.U8(0).U8(1).U16(20).U8(0xFF).U8(0).U8(0).U8(0xFF);
    c.Bits(0, 4).Bits(1, 4).Bits(0b001000, 6).Bits(0, 1);
    c.Bits(0b001001, 6).Bits(1, 5).Bits(0, 1).Bits(0, 1).Bits(1, 1);
    // A curve is two steps, from the start to the control point and from there to the end: (100,
    // -50), then (200, 0) - (100, -50) = (100, 50). 100 needs 8 bits with its sign, written as 6.
    c.Bits(0b10, 2).Bits(6, 4).Bits(100, 8).Bits(-50, 8).Bits(100, 8).Bits(50, 8);
    c.Bits(0b11, 2).Bits(7, 4).Bits(0b00, 2).Bits(-200, 9);
    c.Bits(0, 6);
    EXPECT_EQ(ShapeTag(movie, 2), Layout().Tag(32, c.bytes()).bytes());
}

TEST(KTRenderSWFFilter, LongEdgesAreSplitAndStayExact) {
    KTRenderer movie;
    MakeMovie(movie, 1);
    Rectangle(movie, 1, KTIntRect(0, 0, 100000, 30000), 0xFF0000FF);
    // At scale 3 the long side is 300000 twips: five pieces of 60000, each within 17 bits.
    const Bytes tag = ShapeTag(movie, 1, 3.0);
    KTRenderer back;
    KTSWFReader reader;
    reader.SetTrace(nullptr);
    Layout file;
    // A minimal file around the tag. The length is 0 for now because it isn't known until the last
    // tag is in. The rectangle's 9 bits take two bytes, and the frame rate of 12 sits in the high
    // byte of its field.
    file.U8('F').U8('W').U8('S').U8(5).U32(0).Bits(1, 5).Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1);
    file.U16(12 << 8).U16(1).Raw(tag).Tag(1, {}).Tag(0, {});
    Bytes bytes = file.bytes();
    const uint32_t size = uint32_t(bytes.size());
    std::memcpy(&bytes[4], &size, 4);
    ASSERT_EQ(reader.ReadMemory(bytes.data(), bytes.size(), &back), 1) << reader.GetError();
    const auto* shape = static_cast<KTRenderShapeDef*>(back.GetDictionary().Lookup(4));
    ASSERT_NE(shape, nullptr);
    int edges = 0;
    int64_t maxX = 0;
    for (const KTRenderEdgeList::Node* n = shape->m_edges.GetHead(); n; n = n->m_next, ++edges)
        maxX = std::max<int64_t>(maxX, shape->m_points.GetData()[n->m_edge.m_end].x);
    // The short side is 30000 * 3 = 90000 twips, also more than the 65535 that 17 signed bits
    // reach, so it goes out in two pieces.
    EXPECT_EQ(edges, 5 + 2 + 5 + 2);
    EXPECT_EQ(maxX, 300000);
    // The outline must end where it began. A remainder lost in dividing an edge would leave the
    // last point off zero.
    EXPECT_EQ(shape->m_points.GetData()[shape->m_edges.GetTail()->m_edge.m_end].x, 0);
}

TEST(KTRenderSWFFilter, JpegTagFraming) {
    KTRenderer movie;
    MakeMovie(movie, 1);
    KTMemoryDIB* bitmap = movie.BeginBitmap(5);
    ASSERT_TRUE(bitmap->Create(4, 2, 32));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = bitmap->GetRowAddress(y) + x * 4;
            // Colour and alpha vary from pixel to pixel, so swapped channels or rows change the
            // expected stream. The alpha runs from 0 to 181.
            p[0] = uint8_t(40 * x), p[1] = uint8_t(100 * y), p[2] = 200, p[3] = uint8_t(60 * x + y);
        }
    bitmap->SetFormatFlags(KTMemoryDIB::kFormatAlpha);
    movie.EndBitmap();
    movie.BeginShape(1, KTIntRect(0, 0, 80, 40));
    KTFillStyleBitmap fill;
    fill.m_bitmap = bitmap;
    fill.m_bitmapId = 5;
    movie.AddShapeFillStyle(1, fill);
    movie.EndShape();

    // DefineBitsJPEG3 holds the colour premultiplied by the alpha.
    KTMemoryDIB premultiplied(*bitmap);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = premultiplied.GetRowAddress(y) + x * 4;
            // The added 127 rounds to the nearest value: red 200 with alpha 180 gives (36000 +
            // 127) / 255 = 141, and an alpha of 0 clears the colour.
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = uint8_t((p[ch] * p[3] + 127) / 255);
        }
    const Bytes jpeg3 = LibJpeg(premultiplied, 80);
    const Bytes jpeg = LibJpeg(*bitmap, 80);
    Bytes plane;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            plane.push_back(bitmap->GetRowAddress(y)[x * 4 + 3]);
    // compressBound gives the largest size the result can have; compress then sets the true one,
    // and the buffer is cut to it.
    uLongf zsize = compressBound(uLong(plane.size()));
    Bytes z(zsize);
    ASSERT_EQ(compress(z.data(), &zsize, plane.data(), uLong(plane.size())), Z_OK);
    z.resize(zsize);

    Layout body;
    // Bitmap 5 goes out under id 8. The 32-bit field gives the length of the JPEG data, which
    // tells a reader where the compressed alpha begins.
    body.U16(8).U32(uint32_t(jpeg3.size())).Raw(jpeg3).Raw(z);
    const Bytes tags = ShapeTag(movie, 1);
    const Bytes expected = Layout().Tag(35, body.bytes()).bytes();
    // The shape's own tag follows the bitmap's, so just the front is compared, and the range must
    // lie within the data.
    ASSERT_GT(tags.size(), expected.size());
    EXPECT_EQ(Bytes(tags.begin(), tags.begin() + std::ptrdiff_t(expected.size())), expected);

    // Without alpha: DefineBitsJPEG2, no offset field.
    bitmap->SetFormatFlags(0);
    const Bytes plain = ShapeTag(movie, 1);
    const Bytes expected2 = Layout().Tag(21, Layout().U16(8).Raw(jpeg).bytes()).bytes();
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + std::ptrdiff_t(expected2.size())), expected2);
}

namespace {

// The tag codes of a file image in order, from the first tag after the header.
std::vector<int> TagCodes(const Bytes& image, size_t first) {
    // Steps from header to header by the lengths in them, so a wrong length puts the following
    // codes out of order. The walk doesn't stop at the end tag, so whatever came after it would be
    // listed too.
    std::vector<int> codes;
    for (size_t at = first; at + 2 <= image.size();) {
        const uint16_t header = uint16_t(image[at] | image[at + 1] << 8);
        size_t length = header & 0x3F;
        at += 2;
        if (length == 0x3F) {
            length = size_t(image[at]) | size_t(image[at + 1]) << 8 | size_t(image[at + 2]) << 16 |
                     size_t(image[at + 3]) << 24;
            at += 4;
        }
        codes.push_back(header >> 6);
        at += length;
    }
    return codes;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(KTRenderSWFFilter, DefinitionsPerPlacementAndMeasuredFrames) {
    KTRenderer movie;
    MakeMovie(movie, 2);
    KTMemoryDIB* bitmap = movie.BeginBitmap(5);
    bitmap->Create(2, 2, 32);
    movie.EndBitmap();
    movie.BeginShape(1, KTIntRect(0, 0, 40, 40));
    KTFillStyleBitmap fill;
    fill.m_bitmap = bitmap;
    fill.m_bitmapId = 5;
    movie.AddShapeFillStyle(1, fill);
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint p[3] = {{0, 0}, {40, 0}, {40, 40}};
    const int first = movie.AddShapePoints(p, 3);
    // The modulo closes the triangle: the third edge runs from point 2 back to point 0.
    for (int i = 0; i < 3; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(first + i), e.m_end = uint32_t(first + (i + 1) % 3);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();
    Place(movie, 0, 1, 1);
    Place(movie, 1, 1, 2);
    // The background shape's id -2 goes out as 1.
    Place(movie, 1, KTRenderer::kBackgroundId, 3);

    // The process id keeps test runs at the same time from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kalvo-swf-defs-" + std::to_string(::getpid()) + ".klvt"))
            .string();
    KTRenderSWFFilter f;
    f.m_options = KTRenderExportFilter::kOptionKLVT;
    ASSERT_TRUE(f.ExportMovie(&movie, path.c_str())) << f.GetErrorText();
    const Bytes file = ReadFile(path);
    std::filesystem::remove(path);
    // The shape is defined at both placements, its bitmap once; the background shape at its own.
    const size_t firstTag = 8 + 7 + 4;
    // The background colour comes first, then the bitmap, shape, placement and frame end of frame
    // 0. Frame 1 writes its two definitions before its two placements, and 0 ends the file.
    EXPECT_EQ(TagCodes(file, firstTag), (std::vector<int>{9, 21, 32, 26, 1, 32, 32, 26, 26, 1, 0}));

    // Measuring: the frame's definitions, bitmap included, its tags and ShowFrame, after the header.
    const int one = f.MeasureFrame(&movie, 0, true);
    EXPECT_GT(one, 8 + 40);
    EXPECT_EQ(f.MeasureFrame(&movie, 0, false), one);
    // Frame 1 has two placements with their definitions against one of each in frame 0, so it must
    // measure larger.
    EXPECT_GT(f.MeasureFrame(&movie, 1, true), one);
    // The movie has frames 0 and 1; a number outside that range measures 0.
    EXPECT_EQ(f.MeasureFrame(&movie, 2, true), 0);
    EXPECT_EQ(f.MeasureFrame(&movie, -1, true), 0);
}

TEST(KTRenderSWFFilter, StyleCountsAndEdgesThatDrawNothing) {
    KTRenderer movie;
    MakeMovie(movie, 1);
    // 300 fill styles in one group: the count goes out as 0xFF and a 16-bit count; 9 bits per index.
    movie.BeginShape(1, KTIntRect(0, 0, 100, 100));
    // The colours differ in value and are opaque, so 300 separate styles go into the table.
    for (int i = 1; i <= 300; ++i)
        movie.AddShapeFillStyle(i, KTFillStyleColor(uint32_t(i) << 8 | 0xFF));
    const KTIntPoint p[3] = {{0, 0}, {100, 0}, {100, 100}};
    const int first = movie.AddShapePoints(p, 3);
    // The same fill on both sides and no line: not written.
    movie.SelectShapeFillStyle(0, 7, false);
    movie.SelectShapeFillStyle(1, 7, false);
    KTRenderEdge same;
    same.m_start = uint32_t(first), same.m_end = uint32_t(first + 1);
    movie.AddShapeStyledEdge(same);
    movie.EndShape();
    const Bytes tag = ShapeTag(movie, 1);
    ASSERT_GT(tag.size(), 6u + 2 + 5 + 3 + 300 * 5);
    const size_t counts = 6 + 2 + 5; // long tag header, id, rectangle (5 bits n = 8, four values: 5 bytes)
    EXPECT_EQ(tag[counts], 0xFF);
    EXPECT_EQ(tag[counts + 1] | tag[counts + 2] << 8, 300);
    // A solid fill takes one byte of type and four of colour; the leading 3 are the 0xFF mark and
    // the 16-bit count.
    const size_t afterStyles = counts + 3 + 300 * 5 + 1; // the fills, then a line count of 0
    // The 24 bits of the selection and the 6 of the end record make 30 bits, so 4 bytes follow
    // this one. A written edge would make the tag longer.
    EXPECT_EQ(tag[afterStyles], 0x90);                   // 9 fill bits, 0 line bits
    // The no-fill selection (6 + 9 + 9 bits) and the end record: nothing else.
    EXPECT_EQ(tag.size(), afterStyles + 1 + 4);
}
