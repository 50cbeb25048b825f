// Draws arbitrary edges through the rasteriser and reads arbitrary vector style and point array records.
//
// Byte 0 picks the view size and the supersampling factor, byte 1 the clip; then records of 27 bytes:
// a flags byte (curved, stroked, which fill on each side, coordinate range), six 32-bit coordinates and a
// 16-bit line width. Whatever follows the last whole record is read as a vector style record and then as
// a point array record.

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "movie/KTPointArray.h"
#include "movie/KTRasterizer.h"
#include "movie/KTVectorStyles.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

int32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return int32_t(v);
}

void ReadRecords(const uint8_t* data, size_t size) {
    KTMemoryFile file(const_cast<uint8_t*>(data), size, 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
    try {
        KTVectorStyles styles;
        styles.Serialize(ar);
        KTPointArray points;
        points.Serialize(ar);
    } catch (KTException* e) {
        e->Delete();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static bool tables = (BuildRasterTables(), true);
    (void)tables;
    const int sizes[4] = {1, 7, 16, 33};
    const int factors[4] = {4, 1, 2, 4};
    KTRasterizer r;
    r.SetSupersampling(factors[(data[0] >> 4) & 3]);
    r.SetViewSize(sizes[data[0] & 3], sizes[(data[0] >> 2) & 3]);
    const int s = r.GetSupersampling();
    r.StartFrame();
    int w = r.GetViewWidth() * s, h = r.GetViewHeight() * s;
    r.SetClip((data[1] & 3) * w / 4, ((data[1] >> 2) & 3) * h / 4, w - 1 - ((data[1] >> 4) & 3) * w / 8,
              h - 1 - ((data[1] >> 6) & 3) * h / 8);

    KTRasterFillStyle fills[3];
    fills[0].SetSolid(1 << 16, 0xFF0000FF);
    fills[1].SetSolid(2 << 16, 0x00FF0080);
    fills[2].SetClipMask(3 << 16);
    KTRasterFillStyle partner;
    partner.SetClipMaskPartner(&fills[2]);
    fills[1].m_clipLink = &fills[2];
    KTRasterFillStyle* choice[4] = {nullptr, &fills[0], &fills[1], &partner};
    KTRasterLineStyle line;
    line.SetSolid(4 << 16, 0x0000FFC0);

    size_t pos = 2;
    constexpr size_t kRecord = 27;
    for (; pos + kRecord <= size; pos += kRecord) {
        const uint8_t* p = data + pos;
        uint8_t flags = p[0];
        int32_t v[6];
        for (int i = 0; i < 6; ++i) {
            v[i] = Read32(p + 1 + 4 * i);
            if (flags & 0x80) // near the view: a small range in sub-pixels
                v[i] = int32_t(uint32_t(v[i]) % uint32_t((w + h + 8) << 16)) - (4 << 16);
        }
        KTRasterFillStyle* a = choice[(flags >> 2) & 3];
        KTRasterFillStyle* b = choice[(flags >> 4) & 3];
        KTRasterEdge e = (flags & 1) ? KTRasterEdge::Curve(a, b, v[0], v[1], v[2], v[3], v[4], v[5])
                                     : KTRasterEdge::Line(a, b, v[0], v[1], v[4], v[5]);
        uint16_t width;
        std::memcpy(&width, p + 25, 2);
        line.m_width = width;
        r.AddEdge(e, (flags & 2) ? &line : nullptr);
    }
    r.FinishFrame();
    r.TopDepthAt();
    if (pos < size)
        ReadRecords(data + pos, size - pos);
    return 0;
}
