// Reads arbitrary bytes as a movie file (SWF, compressed SWF or KLVT) and draws its first frames.
//
// KALVO_SWF_WRITE_SEEDS=<folder> writes the seed files into the folder and exits.

#include "movie/JPEGGlue.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "movie/KTRenderer.h"
#include "movie/KTSWFReader.h"
#include "tests/movie/SwfBuilder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using movietest::Join;
using movietest::SwfBits;
using movietest::Tag;
using Bytes = std::vector<uint8_t>;

// A square with a solid fill and a line, and a curve; alpha colours for DefineShape3.
Bytes Shape(int id, bool alpha, uint8_t fillType, uint8_t gradientCount = 2) {
    // The fields follow the SWF shape layout: id, bounds, one fill style, one line style, then the
    // edge records. Lengths are in twips, so 400 is 20 pixels.
    SwfBits s;
    s.U16(uint32_t(id)).Rect(0, 0, 400, 400).U8(1).U8(fillType);
    // The fill type decides what follows it: 0 takes a colour, types with bit 0x10 a matrix and
    // gradient records, the others a bitmap id and a matrix. Bitmap fills name character 9, so a
    // seed using them defines a bitmap under that id. The scale 20 << 16 is 20.0 in 16.16 fixed
    // point, one bitmap pixel per 20 twips.
    if (fillType == 0)
        s.Rgb(0x2080C0FF, alpha);
    else if (fillType & 0x10)
        s.Identity().U8(gradientCount).U8(0).Rgb(0xFF0000FF, alpha).U8(255).Rgb(0x0000FF80, alpha);
    else
        s.U16(9).Matrix(20 << 16, 0, 0, 20 << 16, 0, 0);
    s.U8(1).U16(20).Rgb(0x000000FF, alpha);
    s.Align();
    // Fill and line indices take one bit each. The flags 0x0D (01101) announce a move, a
    // right-hand fill and a line, so the move to 0,0 in 11-bit fields comes next, then the two
    // indices.
    s.Bits(1, 4), s.Bits(1, 4);
    s.Bits(0, 1), s.Bits(0x0D, 5), s.Bits(11, 5), s.Signed(0, 11), s.Signed(0, 11), s.Bits(1, 1),
        s.Bits(1, 1);
    // A straight edge with both deltas. The width field holds the width less two: 8 means 10 bits,
    // a range of -512 to 511, which 400 fits.
    auto line = [&](int dx, int dy) {
        s.Bits(1, 1), s.Bits(1, 1), s.Bits(8, 4), s.Bits(1, 1), s.Signed(dx, 10), s.Signed(dy, 10);
    };
    line(400, 0);
    line(0, 400);
    // A curve with control delta -200,100 and then anchor delta -200,-100, which leads from
    // 400,400 to 0,400. The line after it returns to 0,0 and closes the outline.
    s.Bits(1, 1), s.Bits(0, 1), s.Bits(8, 4), s.Signed(-200, 10), s.Signed(100, 10), s.Signed(-200, 10),
        s.Signed(-100, 10);
    line(0, -400);
    s.Bits(0, 1), s.Bits(0, 5);
    return s.bytes;
}

// Builds the body of a PlaceObject2 tag. An id of 0 leaves the character out, and with move set
// the tag changes what already stands at that depth: Place(0, 1, true) has flags 0x0D. A clip of 0
// or more makes the object a mask for the depths above it up to clip.
Bytes Place(int id, int depth, bool move, int clip = -1) {
    SwfBits b;
    b.U8(uint32_t((id ? 0x02 : 0) | 0x04 | 0x08 | (move ? 0x01 : 0) | (clip >= 0 ? 0x40 : 0)))
        .U16(uint32_t(depth));
    if (id)
        b.U16(uint32_t(id));
    b.Matrix(0x18000, 0x2000, -0x2000, 0x10000, 40, 60);
    b.Align();
    // The colour transform has add and multiply terms of 10 bits, multipliers first, with 256 as
    // 1.0: red is halved and raised by 10, green lowered by 10.
    b.Bits(1, 1), b.Bits(1, 1), b.Bits(10, 4);
    for (int v : {128, 256, 256, 256, 10, -10, 0, 0})
        b.Signed(v, 10);
    if (clip >= 0)
        b.U16(uint32_t(clip));
    return b.bytes;
}

void Collect(void* user, const uint8_t* bytes, size_t count) {
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), bytes, bytes + count);
}

Bytes Jpeg() {
    KTMemoryDIB dib;
    dib.Create(8, 8, 32);
    // A row of 8 pixels at 32 bits has 32 bytes. Values wrap in the cast: x = 31, y = 7 gives 360,
    // stored as 104.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            dib.GetRowAddress(y)[x] = uint8_t(x * 8 + y * 16);
    Bytes out;
    JPEGEncodeBitmap(dib, 70, Collect, &out);
    return out;
}

void WriteSeeds(const char* folder) {
    const Bytes sprite = Join({SwfBits().U16(5).U16(2).bytes, Tag(26, Place(1, 1, false)), Tag(1, {}),
                               Tag(28, SwfBits().U16(1).bytes), Tag(1, {}), Tag(0, {})});
    const Bytes jpeg = Jpeg();
    const Bytes alpha = {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
    // Depth 3 lies in the range of the mask at depth 2, which reaches to 4, so the sprite placed
    // there in the second frame is drawn through the mask.
    const Bytes timeline =
        Join({Tag(9, {10, 20, 30}), Tag(32, Shape(1, true, 0)), Tag(2, Shape(2, false, 0x12)),
              Tag(26, Place(1, 1, false)), Tag(26, Place(2, 2, false, 4)), Tag(1, {}),
              Tag(26, Place(0, 1, true)), Tag(39, sprite), Tag(26, Place(5, 3, false)), Tag(1, {}),
              Tag(28, SwfBits().U16(1).bytes), Tag(1, {}), Tag(0, {})});
    const Bytes bitmaps =
        Join({Tag(21, Join({SwfBits().U16(9).bytes, jpeg})),
              Tag(35, Join({SwfBits().U16(10).U32(uint32_t(jpeg.size())).bytes, jpeg, alpha})),
              Tag(22, Shape(3, false, 0x41)), Tag(26, Place(3, 1, false)), Tag(1, {}), Tag(0, {})});
    // Sprites: two instances of one, one that removes its own depth 0 and places there again, and a
    // mask inside a sprite.
    const Bytes again = Join({SwfBits().U16(6).U16(1).bytes, Tag(28, SwfBits().U16(0).bytes),
                              Tag(26, Place(1, 0, false)), Tag(1, {}), Tag(0, {})});
    const Bytes masked = Join({SwfBits().U16(7).U16(1).bytes, Tag(26, Place(1, 1, false, 3)),
                               Tag(26, Place(2, 2, false)), Tag(1, {}), Tag(0, {})});
    // Sprite 5 stands at depths 2 and 3; the second frame moves one instance and the third removes
    // the other, so each has to keep its own state.
    const Bytes sprites = Join({Tag(32, Shape(1, true, 0)), Tag(32, Shape(2, true, 0x10)), Tag(39, sprite),
                                Tag(39, again), Tag(39, masked), Tag(26, Place(6, 1, false)),
                                Tag(26, Place(5, 2, false)), Tag(26, Place(5, 3, false)),
                                Tag(26, Place(7, 4, false)), Tag(1, {}), Tag(26, Place(0, 3, true)), Tag(1, {}),
                                Tag(28, SwfBits().U16(2).bytes), Tag(1, {}), Tag(0, {})});
    // Gradients with spread and interpolation bits in their count, bitmap fills of every type, and a
    // DefineBitsJPEG3 of partial alpha.
    Bytes plane(64);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = uint8_t(i * 4);
    // On entry packedSize is the room in the buffer, on return the packed length, hence the resize
    // afterwards.
    uLongf packedSize = compressBound(uLong(plane.size()));
    Bytes packed(packedSize);
    compress(packed.data(), &packedSize, plane.data(), uLong(plane.size()));
    packed.resize(packedSize);
    const Bytes fills =
        Join({Tag(35, Join({SwfBits().U16(9).U32(uint32_t(jpeg.size())).bytes, jpeg, packed})),
              Tag(32, Shape(1, true, 0x10, 0x42)), Tag(32, Shape(2, true, 0x12, 0xD3)),
              Tag(22, Shape(3, false, 0x42)), Tag(22, Shape(4, false, 0x43)), Tag(22, Shape(5, false, 0x40)),
              Tag(26, Place(1, 1, false)), Tag(26, Place(2, 2, false)), Tag(26, Place(3, 3, false, 5)),
              Tag(26, Place(4, 4, false)), Tag(26, Place(5, 5, false)), Tag(1, {}), Tag(0, {})});
    struct Seed {
        const char* name;
        Bytes bytes;
    } seeds[] = {{"timeline_fws", movietest::File("FWS", timeline, 3)},
                 {"sprites", movietest::File("FWS", sprites, 3)},
                 {"fills_cws", movietest::File("CWS", fills, 1)},
                 {"timeline_cws", movietest::File("CWS", timeline, 3)},
                 {"timeline_klvt", movietest::File("TVL", timeline, 3)},
                 {"bitmaps", movietest::File("FWS", bitmaps, 1)}};
    for (const Seed& s : seeds) {
        const std::string path = std::string(folder) + "/" + s.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::exit(1);
        std::fwrite(s.bytes.data(), 1, s.bytes.size(), f);
        std::fclose(f);
    }
    std::exit(0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The tables are built once, before the first input, and serve every run.
    BuildRasterTables();
    if (const char* folder = std::getenv("KALVO_SWF_WRITE_SEEDS"))
        WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Reader and movie are made anew for each input, so one input's characters and frames don't
    // reach the next.
    KTSWFReader reader;
    reader.SetTrace(nullptr);
    KTRenderer movie;
    reader.ReadMemory(data, size, &movie);
    movie.SetViewRect(KTIntRect(0, 0, 24, 24));
    // At most three frames are drawn, which with the 24 by 24 view keeps a run short; a movie
    // without frames draws nothing.
    const int frames = movie.GetFrameCount() < 3 ? movie.GetFrameCount() : 3;
    for (int n = 0; n < frames; ++n)
        movie.RenderFrame(n, true);
    return 0;
}
