// The SWF writer's shape and bitmap definitions: DefineShape3 from the movie's shapes, whose edges are
// chained into paths point by point, and DefineBitsJPEG2/3 from its bitmaps.

#include "export/KTRenderSWFFilter.h"

#include "foundation/KTPtrArray.h"
#include "movie/JPEGGlue.h"
#include "movie/KTFillStyle.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderEdgeMap.h"
#include "movie/KTRenderer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>
#include <zlib.h>

namespace {

// An edge record's deltas fit 17 signed bits (its 4-bit width field holds n - 2).
constexpr int64_t kMaxDelta = 65535;
// A backstop for WriteCurve. Each split at least halves the deltas, apart from rounding, so even a
// delta of 33 bits is down to 17 after about sixteen levels.
constexpr int kMaxSplitDepth = 48;

bool Fits(int64_t v) {
    return v >= -kMaxDelta - 1 && v <= kMaxDelta;
}

int64_t Midpoint(int64_t a, int64_t b) {
    const int64_t sum = a + b;
    return sum >= 0 ? sum / 2 : -((-sum) / 2);
}

// A gradient record's count byte: the spread mode in bits 6-7 and the interpolation mode in bits 4-5
// above the point count, so that pad in plain RGB writes the bare count; modes the format does not
// define are written as pad and plain RGB.
uint32_t GradientCountByte(const KTFillStyleGradient& g, int stops) {
    // A spread of 1 with linear RGB and 3 stops gives 0x40, 0x10 and 3, together 0x53. The stops
    // must stay within four bits, or they would run into the interpolation bits.
    const uint32_t spread = g.m_spread <= KTFillStyleGradient::kRepeat ? g.m_spread : 0;
    const uint32_t interpolation = g.m_interpolation == KTFillStyleGradient::kInterpolateLinearRGB ? 1 : 0;
    return spread << 6 | interpolation << 4 | uint32_t(stops);
}

void AppendJPEG(void* user, const uint8_t* bytes, size_t count) {
    static_cast<KTRenderSWFFilter*>(user)->WriteBytes(bytes, count);
}

} // namespace

KTIntPoint KTRenderSWFFilter::ScaledPoint(const KTRenderShapeDef& shape, uint32_t index) const {
    return m_scaleMatrix.TransformPoint(shape.m_points.GetData()[index]);
}

bool KTRenderSWFFilter::WriteBitmap(KTRenderBitmapDef& def) {
    const KTMemoryDIB& bitmap = def.m_bitmap;
    bool alpha = bitmap.HasAlpha() && bitmap.GetBitsPerPixel() == 32 && bitmap.IsValid();
    // The alpha plane, one byte per pixel in memory order, compressed before the tag is begun: when it
    // cannot be compressed the bitmap goes out without alpha.
    std::vector<uint8_t> packed;
    if (alpha) {
        const int width = bitmap.GetWidth(), height = bitmap.GetHeight();
        std::vector<uint8_t> plane(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = bitmap.GetRowAddress(y);
            for (int x = 0; x < width; ++x)
                plane[size_t(y) * size_t(width) + size_t(x)] = row[x * 4 + 3];
        }
        uLongf size = compressBound(uLong(plane.size()));
        packed.resize(size);
        if (compress(packed.data(), &size, plane.data(), uLong(plane.size())) == Z_OK)
            packed.resize(size);
        else
            alpha = false;
    }
    BeginTag(alpha ? kTagDefineBitsJPEG3 : kTagDefineBitsJPEG2);
    WriteU16(CharacterId(def.m_id));
    size_t offsetAt = 0;
    if (alpha) {
        // The JPEG's length is known only after encoding, so its place in the buffer is remembered
        // and zeros are written for now.
        offsetAt = m_position;
        WriteU32(0);
    }
    // DefineBitsJPEG3 holds the colour premultiplied by the alpha.
    KTMemoryDIB premultiplied;
    if (alpha) {
        premultiplied = bitmap;
        for (int y = 0; y < premultiplied.GetHeight(); ++y) {
            uint8_t* row = premultiplied.GetRowAddress(y);
            for (int x = 0; x < premultiplied.GetWidth(); ++x) {
                uint8_t* p = row + x * 4;
                // Opaque pixels stay as they are. Adding 127 rounds to the nearest: 200 at alpha
                // 128 becomes 25727 / 255, which is 100.
                for (int ch = 0; ch < 3 && p[3] != 255; ++ch)
                    p[ch] = uint8_t((p[ch] * unsigned(p[3]) + 127) / 255);
            }
        }
    }
    const int64_t count = JPEGEncodeBitmap(alpha ? premultiplied : bitmap, m_jpegQuality, AppendJPEG, this);
    // A negative count is a failed encoding. The tag is ended even then, so that BeginTag and
    // EndTag stay paired.
    if (count < 0 || count > int64_t(UINT32_MAX)) {
        Overflow(kSWFBitmapFailed, def.m_id);
        EndTag();
        return false;
    }
    if (alpha) {
        // Fills in the length, lowest byte first: 0x1234 is stored as 34 12 00 00. It tells a
        // reader where the alpha data begins.
        for (int i = 0; i < 4; ++i)
            m_buffer[offsetAt + size_t(i)] = uint8_t(uint64_t(count) >> (8 * i));
        WriteBytes(packed.data(), packed.size());
    }
    EndTag();
    return !m_overflow;
}

void KTRenderSWFFilter::WriteStyleCount(int count) {
    if (count > 0xFFFF)
        Overflow(kSWFStyleCount, count);
    // 255 marks the long form, so a count of 255 needs it too: it goes out as 0xFF followed by 255
    // in 16 bits.
    if (count <= 254) {
        WriteU8(uint32_t(count));
    } else {
        WriteU8(0xFF);
        WriteU16(uint32_t(count));
    }
}

// A style's place in its array plus one is the index the shape records use, 0 being no style. The
// bit widths set here hold until the next group writes its arrays.
void KTRenderSWFFilter::WriteStyleArrays(const KTPtrArray& fills, const KTPtrArray& lines) {
    m_fillCount = fills.GetSize();
    m_lineCount = lines.GetSize();
    WriteStyleCount(m_fillCount);
    for (int i = 0; i < m_fillCount; ++i) {
        const auto* style = static_cast<const KTFillStyle*>(fills.GetAt(i));
        if (style->IsGradient()) {
            const auto* g = static_cast<const KTFillStyleGradient*>(style);
            WriteU8(g->m_type);
            // Points are written scaled, so the fill's matrix takes the same scale; working on a
            // copy keeps the style itself unchanged.
            KTFixedMatrix m = g->m_matrix;
            m.Concat(m_scaleMatrix);
            WriteMatrix(m);
            const int stops = std::min<int>(g->m_count, KTFillStyleGradient::kMaxPoints);
            WriteU8(GradientCountByte(*g, stops));
            for (int k = 0; k < stops; ++k) {
                WriteU8(g->m_ratios[k]);
                WriteRGBA(g->m_colors[k]);
            }
        } else if (style->IsBitmap()) {
            const auto* b = static_cast<const KTFillStyleBitmap*>(style);
            WriteU8(b->m_fillType);
            WriteU16(CharacterId(b->m_bitmapId));
            KTFixedMatrix m = b->m_matrix;
            m.Concat(m_scaleMatrix);
            WriteMatrix(m);
        } else {
            WriteU8(0x00);
            WriteRGBA(style->GetColor());
        }
    }
    WriteStyleCount(m_lineCount);
    for (int i = 0; i < m_lineCount; ++i) {
        const auto* line = static_cast<const KTLineStyle*>(lines.GetAt(i));
        // The scale is uniform: the width scales exactly, rounded to the nearest twip.
        const int64_t width = (int64_t(line->m_width) * m_scale + 0x8000) >> 16;
        if (width < 0 || width > 0xFFFF)
            Overflow(kSWFFieldValue, (long long)width);
        WriteU16(uint32_t(width));
        WriteRGBA(line->GetColor());
    }
    m_fillBits = CheckedBits(UnsignedBitCount(uint64_t(m_fillCount)), 15, m_fillCount);
    m_lineBits = CheckedBits(UnsignedBitCount(uint64_t(m_lineCount)), 15, m_lineCount);
    WriteBits(m_fillBits, 4);
    WriteBits(m_lineBits, 4);
    // A style change with only the two fill flags set, selecting no fill, so that the file's state
    // agrees with the members later records are compared with.
    if (m_fillCount > 0) {
        WriteBits(0b000110, 6);
        WriteBits(0, m_fillBits);
        WriteBits(0, m_fillBits);
        m_currentFill0 = m_currentFill1 = 0;
    }
    if (m_lineCount > 0) {
        WriteBits(0b001000, 6);
        WriteBits(0, m_lineBits);
        m_currentLine = 0;
    }
}

// Writes only what differs from the current styles. The flags go out as line, fill1, fill0, move,
// but the values follow as move, fill0, fill1, line. The point is read only when move is set and
// may be null otherwise. With no move and no difference all six bits would be zero, which is the
// end-of-shape record, so callers must not ask for that.
void KTRenderSWFFilter::WriteStyleChange(bool move, const KTIntPoint* to, int fill0, int fill1, int line) {
    const bool c0 = fill0 != m_currentFill0, c1 = fill1 != m_currentFill1, cl = line != m_currentLine;
    WriteBits(0, 2);
    WriteBits(cl, 1);
    WriteBits(c1, 1);
    WriteBits(c0, 1);
    WriteBits(move, 1);
    if (move) {
        const int n = CheckedBits(std::max(SignedBitCount(to->x), SignedBitCount(to->y)), 31, to->x);
        WriteBits(n, 5);
        WriteBits(to->x, n);
        WriteBits(to->y, n);
        m_penX = to->x;
        m_penY = to->y;
    }
    if (c0)
        WriteBits(fill0, m_fillBits);
    if (c1)
        WriteBits(fill1, m_fillBits);
    if (cl)
        WriteBits(line, m_lineBits);
    m_currentFill0 = fill0;
    m_currentFill1 = fill1;
    m_currentLine = line;
}

void KTRenderSWFFilter::WriteStraight(int64_t x, int64_t y) {
    const int64_t x0 = m_penX, y0 = m_penY;
    const int64_t dx = x - x0, dy = y - y0;
    if (dx == 0 && dy == 0)
        return;
    // Longer edges go out in pieces whose ends lie on the edge; the last ends exactly at the target.
    const int64_t longest = std::max(std::llabs(dx), std::llabs(dy));
    // Rounded up, so that no piece exceeds 65535: a run of 100000 takes 2 pieces, ending at 50000
    // and 100000.
    const int64_t pieces = (longest + kMaxDelta - 1) / kMaxDelta;
    for (int64_t i = 1; i <= pieces; ++i) {
        // Each end is worked out from the start of the whole edge, so rounding does not add up
        // from piece to piece.
        const int64_t tx = x0 + dx * i / pieces, ty = y0 + dy * i / pieces;
        const int64_t px = tx - m_penX, py = ty - m_penY;
        const int n = std::max(SignedBitCount(px), SignedBitCount(py));
        WriteBits(0b11, 2);
        WriteBits(n - 2, 4);
        // A leading 1 means both deltas follow; 00 stands for a horizontal edge and 01 for a
        // vertical one, each with a single delta.
        if (px != 0 && py != 0) {
            WriteBits(1, 1);
            WriteBits(px, n);
            WriteBits(py, n);
        } else if (py == 0) {
            WriteBits(0b00, 2);
            WriteBits(px, n);
        } else {
            WriteBits(0b01, 2);
            WriteBits(py, n);
        }
        m_penX = tx;
        m_penY = ty;
    }
}

void KTRenderSWFFilter::WriteCurve(int64_t cx, int64_t cy, int64_t x, int64_t y, int depth) {
    const int64_t cdx = cx - m_penX, cdy = cy - m_penY, adx = x - cx, ady = y - cy;
    if (cdx == 0 && cdy == 0 && adx == 0 && ady == 0)
        return;
    if (!(Fits(cdx) && Fits(cdy) && Fits(adx) && Fits(ady)) && depth < kMaxSplitDepth) {
        // Halves of the curve (de Casteljau at t = 1/2); the end points stay exact.
        const int64_t ax = Midpoint(m_penX, cx), ay = Midpoint(m_penY, cy);
        const int64_t bx = Midpoint(cx, x), by = Midpoint(cy, y);
        const int64_t mx = Midpoint(ax, bx), my = Midpoint(ay, by);
        // The first half leaves the pen at the middle point, where the second half starts, so the
        // split points are all taken before this call moves it.
        WriteCurve(ax, ay, mx, my, depth + 1);
        WriteCurve(bx, by, x, y, depth + 1);
        return;
    }
    const int n = CheckedBits(
        std::max({SignedBitCount(cdx), SignedBitCount(cdy), SignedBitCount(adx), SignedBitCount(ady)}), 17,
        cdx);
    WriteBits(0b10, 2);
    WriteBits(n - 2, 4);
    WriteBits(cdx, n);
    WriteBits(cdy, n);
    WriteBits(adx, n);
    WriteBits(ady, n);
    m_penX = x;
    m_penY = y;
}

// A quadratic curve run backwards keeps its control point, so only the end points trade places.
void KTRenderSWFFilter::WriteEdgeTo(const KTRenderEdge& e, bool forward, const KTRenderShapeDef& shape) {
    const KTIntPoint target = ScaledPoint(shape, forward ? e.m_end : e.m_start);
    if (e.IsCurved()) {
        const KTIntPoint control = ScaledPoint(shape, uint32_t(e.m_control));
        WriteCurve(control.x, control.y, target.x, target.y, 0);
    } else {
        WriteStraight(target.x, target.y);
    }
}

// An edge with the same fill on both sides and no line shows nothing, so it starts no path. Local
// style indices use -1 for none, and adding one turns them into the file's numbers, where 0 is
// none.
bool KTRenderSWFFilter::StartPath(KTRenderEdge& e, const KTRenderShapeDef& shape) {
    if (e.m_fillStyle0 == e.m_fillStyle1 && e.m_lineStyle < 0)
        return false;
    const KTIntPoint start = ScaledPoint(shape, e.m_start);
    WriteStyleChange(true, &start, e.m_fillStyle0 + 1, e.m_fillStyle1 + 1, e.m_lineStyle + 1);
    WriteEdgeTo(e, true, shape);
    e.m_direction = 1;
    return true;
}

bool KTRenderSWFFilter::ContinuePath(KTRenderEdge& e, const KTRenderEdge& previous,
                                     const KTRenderShapeDef& shape) {
    if (e.m_fillStyle0 == e.m_fillStyle1 && e.m_lineStyle < 0)
        return false;
    // The point where the previous edge was left, which depends on the direction it was run in;
    // the new edge must touch it with its start or its end.
    const uint32_t far = previous.m_direction == 1 ? previous.m_end : previous.m_start;
    bool forward;
    if (e.m_start == far)
        forward = true;
    else if (e.m_end == far)
        forward = false;
    else
        return false;
    e.m_direction = int16_t(forward ? 1 : -1);
    const KTIntPoint target = ScaledPoint(shape, forward ? e.m_end : e.m_start);
    // An edge that ends where the pen already is writes nothing but still counts as joined, so the
    // chain goes on from it.
    if (target.x == m_penX && target.y == m_penY)
        return true;
    // Run backwards, the edge's two sides change places, and its fills with them.
    const int fill0 = (forward ? e.m_fillStyle0 : e.m_fillStyle1) + 1;
    const int fill1 = (forward ? e.m_fillStyle1 : e.m_fillStyle0) + 1;
    const int line = e.m_lineStyle + 1;
    if (fill0 != m_currentFill0 || fill1 != m_currentFill1 || line != m_currentLine)
        WriteStyleChange(false, nullptr, fill0, fill1, line);
    WriteEdgeTo(e, forward, shape);
    return true;
}

// A null shape or a missing movie writes nothing and still gives true. Bitmaps are written before
// the shape's tag is begun, since each needs a tag of its own, and a bitmap that fails stops the
// shape.
bool KTRenderSWFFilter::DefineShape(KTRenderShapeDef* shape, const KTRenderPlaceObject*) {
    if (!shape || !m_movie)
        return true;
    KTRenderDictionary& dictionary = m_movie->GetDictionary();

    // The bitmaps of its fills that the file does not hold yet.
    for (int i = 0; i < shape->m_fillStyles.GetSize(); ++i) {
        const KTFillStyle* style = shape->m_fillStyles.GetStyle(i);
        if (!style || !style->IsBitmap())
            continue;
        const auto* fill = static_cast<const KTFillStyleBitmap*>(style);
        if (!fill->m_bitmap || fill->m_bitmapId < 0)
            continue;
        KTRenderDefinition* def = dictionary.Lookup(fill->m_bitmapId);
        if (def && def->m_type == KTRenderDefinition::kBitmap &&
            !(def->m_flags & KTRenderDefinition::kWritten)) {
            if (!WriteBitmap(*static_cast<KTRenderBitmapDef*>(def)))
                return false;
            def->m_flags |= KTRenderDefinition::kWritten;
        }
    }

    const int pointCount = shape->m_points.GetCount();
    const int fillTotal = shape->m_fillStyles.GetSize();
    const int lineTotal = shape->m_lineStyles.GetSize();
    std::vector<int32_t> fillLocal(size_t(fillTotal), -1), lineLocal(size_t(lineTotal), -1);
    // m_styleGroup is the last group, so the loop includes it. The first round opens the tag and
    // later ones add their styles and edges to it. Counting in int lets the loop end even at group
    // 65535.
    for (int g = 0; g <= int(shape->m_styleGroup); ++g) {
        const uint16_t group = uint16_t(g);
        KTPtrArray fills, lines;
        shape->CollectGroupFillStyles(fills, group);
        shape->CollectGroupLineStyles(lines, group);
        // The style positions of the shape as indices into this group's arrays.
        int32_t k = 0;
        // For styles of groups 0, 1, 0 the map is 0, -1, 1 in group 0 and -1, 0, -1 in group 1.
        // The counting must follow the order in which CollectGroupFillStyles fills its array.
        for (int i = 0; i < fillTotal; ++i) {
            const KTFillStyle* s = shape->m_fillStyles.GetStyle(i);
            fillLocal[size_t(i)] = s && s->m_group == group ? k++ : -1;
        }
        k = 0;
        for (int i = 0; i < lineTotal; ++i) {
            const KTLineStyle* s = shape->m_lineStyles.GetStyle(i);
            lineLocal[size_t(i)] = s && s->m_group == group ? k++ : -1;
        }
        auto local = [](const std::vector<int32_t>& map, int32_t position) {
            return position >= 0 && position < int32_t(map.size()) ? map[size_t(position)] : -1;
        };
        KTRenderEdgeList edges(64);
        for (const KTRenderEdgeList::Node* n = shape->m_edges.GetHead(); n; n = n->m_next) {
            const KTRenderEdge& source = n->m_edge;
            // Edges with a point index out of range are left out here because ScaledPoint does not
            // check its index. A negative control passes this test.
            if (uint16_t(source.m_styleGroup) != group || source.m_start >= uint32_t(pointCount) ||
                source.m_end >= uint32_t(pointCount) || source.m_control >= pointCount)
                continue;
            KTRenderEdge e(source);
            e.m_fillStyle0 = local(fillLocal, source.m_fillStyle0);
            e.m_fillStyle1 = local(fillLocal, source.m_fillStyle1);
            e.m_lineStyle = local(lineLocal, source.m_lineStyle);
            e.m_direction = 0;
            edges.AddTail(e);
        }

        if (g == 0) {
            BeginTag(kTagDefineShape3);
            WriteU16(CharacterId(shape->m_id));
            const KTIntRect bounds = shape->m_bounds.IsUnset() ? KTIntRect() : shape->m_bounds;
            WriteRect(m_scaleMatrix.TransformRect(bounds));
        } else {
            // New styles, with a move to the origin and no style selected.
            WriteBits(0b011111, 6);
            WriteBits(1, 5);
            WriteBits(0, 1);
            WriteBits(0, 1);
            WriteBits(0, m_fillBits);
            WriteBits(0, m_fillBits);
            WriteBits(0, m_lineBits);
            m_penX = m_penY = 0;
            m_currentFill0 = m_currentFill1 = m_currentLine = 0;
        }
        WriteStyleArrays(fills, lines);

        ComputeEdgeAngles(shape->m_points, edges);
        KTRenderEdgeMap map;
        map.Build(edges);
        edges.ClearUsedFlags();
        for (KTRenderEdgeList::Node* n = edges.GetHead(); n; n = n->m_next) {
            KTRenderEdge& e = n->m_edge;
            if ((e.m_usedFlags & 3) == 3)
                continue;
            e.m_usedFlags |= 3;
            if (!StartPath(e, *shape))
                continue;
            KTRenderEdge* current = &e;
            // Follows the chain for as long as the map offers an edge. An offered edge is marked
            // at once, so the outer loop starts no second path at it, and current advances only
            // when the edge was joined.
            while (KTRenderEdge* next = map.FindBestContinuation(&edges, *current)) {
                next->m_usedFlags |= 3;
                if (ContinuePath(*next, *current, *shape))
                    current = next;
            }
        }
    }
    // Six zero bits end the shape's records, once after the last group.
    WriteBits(0, 6);
    EndTag();
    return !m_overflow;
}
