// Pixel painters and sampling: the painters' start-up tables, blending, colour transforms, gradient
// ramps, bitmap sampling, painting a stack over a run of pixels, and RenderRow, which averages the
// samples of one pixel row into the output bitmap.

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/KTCheck.h"
#include "movie/KTColorTransform.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterPixels.h"
#include "movie/KTRasterizer.h"

using namespace raster;

namespace {

std::unique_ptr<uint8_t[]> g_sqrtTable;
std::unique_ptr<int32_t[]> g_bilinearTable;
std::atomic<bool> g_tablesReady{false};
std::mutex g_tablesMutex;

// ---- blending -----------------------------------------------------------------------------------------

inline uint32_t ApplyTransform(const KTColorTransform* cx, uint32_t p) {
    return !cx || cx->IsIdentity() ? p : cx->ApplyToPixel(p);
}

// ---- matrices -----------------------------------------------------------------------------------------

// (x, y) through the matrix, every product formed in 64 bits and shifted right by 16.
inline void MapPoint(const KTFixedMatrix& m, int64_t x, int64_t y, int64_t& u, int64_t& v) {
    u = ((int64_t(m.m_a) * x) >> 16) + ((int64_t(m.m_c) * y) >> 16) + m.m_tx;
    v = ((int64_t(m.m_b) * x) >> 16) + ((int64_t(m.m_d) * y) >> 16) + m.m_ty;
}

// ---- gradients ----------------------------------------------------------------------------------------

// A ramp index past the ramp's ends: padded with the end entries, mirrored or repeated.
inline int SpreadIndex(int64_t i, uint8_t spread) {
    if (spread == 1) {
        const int64_t m = i & 511;
        return int(m < 256 ? m : 511 - m);
    }
    if (spread == 2)
        return int(i & 255);
    return int(std::clamp<int64_t>(i, 0, 255));
}

inline int LinearIndex(int64_t u, uint8_t spread) {
    return SpreadIndex((u >> 15) + 128, spread);
}

inline int RadialIndex(int64_t u, int64_t v, uint8_t spread) {
    int64_t a = u >> 14;
    int64_t b = v >> 14;
    if (spread == 0) {
        if (a > 256 || a < -256 || b > 256 || b < -256)
            return 255;
        int64_t q = a * a + b * b;
        return g_sqrtTable[size_t(std::min<int64_t>(q, 65535))];
    }
    // Past the ramp the radius is needed whole: ⌊√q⌋ exactly.
    constexpr int64_t kFar = int64_t(1) << 30;
    a = std::clamp(a, -kFar, kFar);
    b = std::clamp(b, -kFar, kFar);
    const int64_t q = a * a + b * b;
    if (q < 65536)
        return g_sqrtTable[size_t(q)];
    int64_t r = int64_t(std::sqrt(double(q)));
    while (r * r > q)
        --r;
    while ((r + 1) * (r + 1) <= q)
        ++r;
    return SpreadIndex(r, spread);
}

inline int GradientIndex(const KTRasterFillStyle* style, int64_t u, int64_t v) {
    return style->m_type == KTRasterFillStyle::kLinearGradient ? LinearIndex(u, style->m_spread)
                                                               : RadialIndex(u, v, style->m_spread);
}

// ---- bitmaps ------------------------------------------------------------------------------------------

struct BitmapView {
    const uint8_t* m_bits = nullptr;
    int64_t m_stride = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerPixel = 0;

    explicit BitmapView(const KTMemoryDIB* dib) {
        if (!dib || !dib->IsValid() || dib->GetWidth() <= 0 || dib->GetHeight() <= 0)
            return;
        int bpp = dib->GetBitsPerPixel();
        if (bpp != 32 && bpp != 24)
            return;
        m_bits = dib->GetRowAddress(0);
        m_stride = dib->GetHeight() > 1 ? dib->GetRowAddress(1) - dib->GetRowAddress(0) : 0;
        m_width = dib->GetWidth();
        m_height = dib->GetHeight();
        m_bytesPerPixel = bpp / 8;
    }
    bool Valid() const { return m_bits != nullptr; }
    // Column x, row y counted from the start of the pixel block.
    uint32_t At(int x, int y) const {
        const uint8_t* p = m_bits + m_stride * y + int64_t(x) * m_bytesPerPixel;
        if (m_bytesPerPixel == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

inline int64_t FloorMod(int64_t v, int64_t m) {
    int64_t r = v % m;
    return r < 0 ? r + m : r;
}

// How a bitmap fill samples: the fill types 0x40 tiled and smoothed, 0x41 clipped and smoothed, 0x42
// tiled, 0x43 clipped. A clipped bitmap repeats its edge pixels outside; a tiled one repeats itself.
struct BitmapSampler {
    BitmapView bm;
    const KTColorTransform* cx;
    bool clipped, smooth, alpha;

    explicit BitmapSampler(const KTRasterFillStyle* style)
        : bm(style->m_bitmap), cx(style->m_colorTransform),
          clipped(style->m_type == KTRasterFillStyle::kBitmapClipped || style->m_type == 0x43),
          smooth(style->m_type == KTRasterFillStyle::kBitmapTiled ||
                 style->m_type == KTRasterFillStyle::kBitmapClipped),
          alpha(bm.Valid() && bm.m_bytesPerPixel == 4) {}

    // The premultiplied texel after the colour transform.
    uint32_t Texel(int x, int y) const {
        uint32_t p = ApplyTransform(cx, bm.At(x, y));
        return alpha || cx ? Premultiply(p) : p;
    }
    // Where pixel (px, py) samples, in 16.16 bitmap coordinates: the nearest texel takes the pixel's
    // corner; a smoothed fill takes its centre, measured from the texel centres (half a texel off the
    // texel corners), as the bilinear mix counts.
    void Origin(const KTFixedMatrix& m, int64_t px, int64_t py, int64_t& bx, int64_t& by) const {
        const int64_t half = smooth ? 0x8000 : 0;
        MapPoint(m, px * 65536 + half, py * 65536 + half, bx, by);
        bx -= half;
        by -= half;
    }
    // Coordinates (16.16) brought into the bitmap: wrapped for a tiled one, clamped for a clipped one.
    void Place(int64_t& bx, int64_t& by) const {
        const int64_t w16 = int64_t(bm.m_width) << 16, h16 = int64_t(bm.m_height) << 16;
        if (clipped) {
            bx = std::clamp<int64_t>(bx, 0, w16 - 1);
            by = std::clamp<int64_t>(by, 0, h16 - 1);
        } else {
            bx = FloorMod(bx, w16);
            by = FloorMod(by, h16);
        }
    }
    // The pixel at coordinates already placed: the nearest texel, or for a smoothed fill the bilinear
    // mix with its right and lower neighbours (wrapping when tiled, the edge texel again when clipped),
    // weighted from the top three fraction bits.
    uint32_t At(int64_t bx, int64_t by) const {
        const int x = int(bx >> 16), y = int(by >> 16);
        if (!smooth)
            return Texel(x, y);
        const int x1 = x + 1 < bm.m_width ? x + 1 : clipped ? x : 0;
        const int y1 = y + 1 < bm.m_height ? y + 1 : clipped ? y : 0;
        const int32_t* w = &g_bilinearTable[size_t((((bx >> 13) & 7) * 8 + ((by >> 13) & 7)) * 4)];
        const uint32_t p00 = Texel(x, y), p10 = Texel(x1, y), p01 = Texel(x, y1), p11 = Texel(x1, y1);
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t c = (uint32_t(w[0]) * ((p00 >> shift) & 0xFF) + uint32_t(w[1]) * ((p10 >> shift) & 0xFF) +
                          uint32_t(w[2]) * ((p01 >> shift) & 0xFF) + uint32_t(w[3]) * ((p11 >> shift) & 0xFF)) >>
                         3;
            out |= c << shift;
        }
        return out;
    }
};

// One point of the style, premultiplied: solid colour, gradient ramp entry or bitmap sample (as the
// painter samples it).
uint32_t SampleStyle(const KTRasterFillStyle* style, int px, int py) {
    if (style->IsGradient()) {
        if (!style->m_ramp)
            return 0;
        int64_t u, v;
        MapPoint(style->m_matrix, int64_t(px) * 256, int64_t(py) * 256, u, v);
        return PremultipliedFromColorWord(style->m_ramp[GradientIndex(style, u, v)]);
    }
    if (style->IsBitmap()) {
        const BitmapSampler sampler(style);
        if (!sampler.bm.Valid())
            return 0;
        int64_t bx, by;
        sampler.Origin(style->m_matrix, px, py, bx, by);
        sampler.Place(bx, by);
        return sampler.At(bx, by);
    }
    return PremultipliedFromColorWord(style->m_color);
}

uint32_t EvaluateStack(const KTRasterizer::Stack& stack, const StylePool& pool, int px, int py) {
    if (!stack.m_perPixel)
        return stack.m_color;
    if (stack.m_count == 0)
        return 0;
    KT_CHECK(stack.m_first + size_t(stack.m_count) <= pool.size());
    KTRasterFillStyle* const* styles = &pool[stack.m_first];
    uint32_t c = SampleStyle(styles[stack.m_count - 1], px, py);
    for (int i = stack.m_count - 2; i >= 0; --i)
        c = Over(SampleStyle(styles[i], px, py), c);
    return c;
}

// Paints one layer of a stack over pixels x0..x1 of row py; bottom layers replace, upper ones blend.
void PaintLayer(const KTRasterFillStyle* style, uint32_t* dst, int x0, int x1, int py, bool bottom) {
    int count = x1 - x0 + 1;
    if (style->IsGradient()) {
        if (!style->m_ramp) {
            if (bottom)
                std::fill(dst, dst + count, 0u);
            return;
        }
        int64_t u, v;
        MapPoint(style->m_matrix, int64_t(x0) * 256, int64_t(py) * 256, u, v);
        int64_t du = style->m_matrix.m_a >> 8;
        int64_t dv = style->m_matrix.m_b >> 8;
        for (int i = 0; i < count; ++i, u += du, v += dv) {
            uint32_t c = PremultipliedFromColorWord(style->m_ramp[GradientIndex(style, u, v)]);
            if (bottom)
                dst[i] = c;
            else if (c >> 24)
                dst[i] = Over(c, dst[i]);
        }
        return;
    }
    if (style->IsBitmap()) {
        const BitmapSampler sampler(style);
        if (!sampler.bm.Valid()) {
            if (bottom)
                std::fill(dst, dst + count, 0u);
            return;
        }
        int64_t bx, by;
        sampler.Origin(style->m_matrix, x0, py, bx, by);
        const int64_t dx = style->m_matrix.m_a, dy = style->m_matrix.m_b;
        // A tiled fill's coordinates are wrapped as they leave the bitmap; a clipped fill's are clamped
        // per pixel and stepped unclamped (a run of one view row of steps below 2^31 stays in 64 bits).
        const int64_t w16 = int64_t(sampler.bm.m_width) << 16, h16 = int64_t(sampler.bm.m_height) << 16;
        if (!sampler.clipped) {
            bx = FloorMod(bx, w16);
            by = FloorMod(by, h16);
        }
        for (int i = 0; i < count; ++i) {
            int64_t x = bx, y = by;
            sampler.Place(x, y);
            const uint32_t c = sampler.At(x, y);
            if (bottom)
                dst[i] = c;
            else if (c >> 24)
                dst[i] = Over(c, dst[i]);
            bx += dx;
            by += dy;
            if (!sampler.clipped) {
                if (bx < 0 || bx >= w16)
                    bx = FloorMod(bx, w16);
                if (by < 0 || by >= h16)
                    by = FloorMod(by, h16);
            }
        }
        return;
    }
    uint32_t c = PremultipliedFromColorWord(style->m_color);
    if (bottom)
        std::fill(dst, dst + count, c);
    else if (c >> 24)
        for (int i = 0; i < count; ++i)
            dst[i] = Over(c, dst[i]);
}

void PaintStack(const KTRasterizer::Stack& stack, const StylePool& pool, uint32_t* dst, int x0, int x1,
                int py) {
    if (stack.m_count == 0) {
        std::fill(dst, dst + (x1 - x0 + 1), 0u);
        return;
    }
    KT_CHECK(stack.m_first + size_t(stack.m_count) <= pool.size());
    KTRasterFillStyle* const* styles = &pool[stack.m_first];
    PaintLayer(styles[stack.m_count - 1], dst, x0, x1, py, true);
    for (int i = stack.m_count - 2; i >= 0; --i)
        PaintLayer(styles[i], dst, x0, x1, py, false);
}

// The average of count samples (at most 256). forEach hands every sample colour to its argument,
// add(colour, times), with the number of samples it covers. The four channel sums are kept in the 16-bit
// lanes of one word; a power-of-two count divides by shifting.
template <class ForEach> uint32_t AverageSamples(uint32_t count, ForEach forEach) {
    uint64_t sum = 0; // lanes: blue, green, red, alpha
    forEach([&](uint32_t v, uint32_t times) {
        const uint64_t lanes = uint64_t(v & 0xFF) | uint64_t(v & 0xFF00) << 8 | uint64_t(v & 0xFF0000) << 16 |
                               uint64_t(v & 0xFF000000) << 24;
        sum += lanes * times;
    });
    const uint32_t b = uint32_t(sum & 0xFFFF), g = uint32_t(sum >> 16 & 0xFFFF), r = uint32_t(sum >> 32 & 0xFFFF),
                   a = uint32_t(sum >> 48);
    if ((count & (count - 1)) == 0) {
        const int shift = std::countr_zero(count);
        return Pack(r >> shift, g >> shift, b >> shift, a >> shift);
    }
    return Pack(r / count, g / count, b / count, a / count);
}

} // namespace

bool raster::SameStack(const KTRasterizer::Stack& a, const KTRasterizer::Stack& b, const StylePool& pool) {
    if (a.m_count != b.m_count || a.m_perPixel != b.m_perPixel || a.m_top != b.m_top)
        return false;
    if (!a.m_perPixel)
        return a.m_color == b.m_color;
    for (int i = 0; i < a.m_count; ++i)
        if (pool[a.m_first + size_t(i)] != pool[b.m_first + size_t(i)])
            return false;
    return true;
}

// ---- start-up tables ----------------------------------------------------------------------------------

void BuildRasterTables() {
    if (g_tablesReady.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_tablesMutex);
    if (g_sqrtTable)
        return;
    auto sq = std::make_unique<uint8_t[]>(65536);
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t i = r * r; i < (r + 1) * (r + 1) && i < 65536; ++i)
            sq[i] = uint8_t(r);
    auto bl = std::make_unique<int32_t[]>(256);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            int32_t w[4] = {(8 - i) * (8 - j), i * (8 - j), j * (8 - i), i * j};
            int sum = 0;
            int largest = 0;
            for (int k = 0; k < 4; ++k) {
                if (w[k] > w[largest])
                    largest = k;
            }
            for (int k = 0; k < 4; ++k) {
                w[k] = (w[k] + 4) / 8;
                sum += w[k];
            }
            w[largest] += 8 - sum;
            std::memcpy(&bl[size_t((i * 8 + j) * 4)], w, sizeof w);
        }
    g_bilinearTable = std::move(bl);
    g_sqrtTable = std::move(sq);
    g_tablesReady.store(true, std::memory_order_release);
}

void FreeRasterTables() {
    std::lock_guard<std::mutex> lock(g_tablesMutex);
    g_tablesReady.store(false, std::memory_order_release);
    g_sqrtTable.reset();
    g_bilinearTable.reset();
}

const uint8_t* GetRasterSqrtTable() {
    return g_sqrtTable.get();
}
const int32_t* GetRasterBilinearTable() {
    return g_bilinearTable.get();
}

// ---- rows ---------------------------------------------------------------------------------------------

// A row whose stacks are all solid: each sub-row adds, at every sample column where its colour changes,
// the change (in lanes, modulo 2^64) to that column's entry, so that running sums along the columns give
// every column the sum of its samples' colours over the sub-rows; the columns of a pixel are summed and
// divided once. Integer sums in any order give what averaging pixel by pixel gives, and every lane of a
// pixel's sum is a true sum of at most 256 colours, so the wrapped words add up to it exactly. The
// entries are cleared as they are read.
template <int S> void KTRasterizer::AccumulateRow(int px0, int px1) {
    const int s = S ? S : m_s;
    const int c0 = px0 * s, c1 = (px1 + 1) * s;
    uint64_t* changes = m_sums.data();
    const Stack* stacks = m_stacks.data();
    // Scanned with m_direct, the crossings have added their changes already.
    for (int r = 0; r < s && !m_direct; ++r) {
        const Crossing* it = m_crossings[size_t(r)].data();
        const Crossing* end = it + m_crossings[size_t(r)].size();
        uint32_t stack = 0;
        while (it != end && (it->m_x >> 16) <= c0)
            stack = (it++)->m_stack;
        uint64_t colour = Lanes(stacks[stack].m_color);
        changes[c0] += colour;
        while (it != end) {
            const int at = it->m_x >> 16;
            if (at >= c1)
                break;
            stack = (it++)->m_stack;
            while (it != end && (it->m_x >> 16) == at)
                stack = (it++)->m_stack;
            const uint64_t next = Lanes(stacks[stack].m_color);
            changes[at] += next - colour;
            colour = next;
        }
    }
    uint32_t* span = m_span.data();
    const uint32_t n = uint32_t(s * s);
    const bool shifts = (n & (n - 1)) == 0;
    const int shift = std::countr_zero(n);
    auto pixel = [&](uint64_t sum) {
        if (shifts) {
            // Each lane's quotient is below 256, so what a shift brings in from the lane above is masked off.
            return Packed((sum >> shift) & 0x00FF00FF00FF00FFull);
        }
        return Packed(((sum & 0xFFFF) / n) | ((sum >> 16 & 0xFFFF) / n) << 16 |
                      ((sum >> 32 & 0xFFFF) / n) << 32 | ((sum >> 48) / n) << 48);
    };
    uint64_t running = 0;
    if constexpr (S == 4 || S == 2) {
        // Where the row has few edges against its width, the pixels in groups whose columns fill 64
        // entries: a group with no change anywhere is one colour (each of its columns sums to the running
        // sum, so each pixel to S times it). Its entries are read in blocks of 16, so that a group with
        // changes is mostly given up after the first.
        constexpr int kGroup = 64 / S;
        const bool sparse = m_rowEdges * kGroup < size_t(px1 - px0 + 1);
        auto unchanged = [](const uint64_t* c) {
            for (int i = 0; i < 64; i += 16) {
#if defined(__SSE2__)
                const __m128i* v = reinterpret_cast<const __m128i*>(c + i);
                const __m128i low =
                    _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                 _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
                const __m128i high =
                    _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v + 4), _mm_loadu_si128(v + 5)),
                                 _mm_or_si128(_mm_loadu_si128(v + 6), _mm_loadu_si128(v + 7)));
                const __m128i any = _mm_or_si128(low, high);
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF)
                    return false;
#else
                uint64_t any = 0;
                for (int j = 0; j < 16; ++j)
                    any |= c[i + j];
                if (any)
                    return false;
#endif
            }
            return true;
        };
        for (int p = px0; p <= px1;) {
            const int end = std::min(px1 + 1, (p / kGroup + 1) * kGroup);
            uint64_t* c = changes + size_t(p) * S;
            if (sparse && end - p == kGroup && unchanged(c)) {
                std::fill(span + p, span + end, pixel(running * S));
                p = end;
                continue;
            }
            // The same sums (in the arithmetic of the words) with one step per pixel on the chain of
            // running sums: column j's change counts once in each of the S − j running sums after it.
            for (; p < end; ++p, c += S) {
                uint64_t sum;
                const uint64_t a = c[0], b = c[1];
                if constexpr (S == 4) {
                    const uint64_t e = c[2], d = c[3];
                    sum = (running << 2) + (a << 2) + (b << 1) + b + (e << 1) + d;
                    running += (a + b) + (e + d);
                    c[2] = 0;
                    c[3] = 0;
                } else {
                    sum = (running << 1) + (a << 1) + b;
                    running += a + b;
                }
                c[0] = 0;
                c[1] = 0;
                span[p] = pixel(sum);
            }
        }
    } else {
        uint64_t* c = changes + c0;
        for (int p = px0; p <= px1; ++p, c += s) {
            uint64_t sum = 0;
            for (int j = 0; j < s; ++j) {
                running += c[j];
                c[j] = 0;
                sum += running;
            }
            span[p] = pixel(sum);
        }
    }
}

void KTRasterizer::RenderRow(int pixelRow) {
    const int s = m_s;
    const int n = s * s;
    const int px0 = m_clipX0 / s;
    const int px1 = m_clipX1 / s;
    struct Cursor {
        const Crossing* it;
        const Crossing* end;
        uint32_t stack;
    };
    KT_CHECK(s >= 1 && s <= 16 && m_crossings.size() >= size_t(s));
    if (m_stackStyles.empty()) {
        // No stack is sampled per pixel.
        if (s == 4)
            AccumulateRow<4>(px0, px1);
        else if (s == 2)
            AccumulateRow<2>(px0, px1);
        else
            AccumulateRow<0>(px0, px1);
        FinishRow(pixelRow, px0, px1);
        return;
    }
    Cursor cur[16];
    for (int r = 0; r < s; ++r) {
        cur[r].it = m_crossings[size_t(r)].data();
        cur[r].end = cur[r].it + m_crossings[size_t(r)].size();
        cur[r].stack = 0;
    }
    auto advance = [&](int column) {
        for (int r = 0; r < s; ++r)
            while (cur[r].it != cur[r].end && (cur[r].it->m_x >> 16) <= column)
                cur[r].stack = (cur[r].it++)->m_stack;
    };
    uint32_t* span = m_span.data();
    int p = px0;
    while (p <= px1) {
        const int col = p * s;
        advance(col);
        int next = INT_MAX;
        for (int r = 0; r < s; ++r)
            if (cur[r].it != cur[r].end)
                next = std::min(next, cur[r].it->m_x >> 16);
        if (next < col + s) {
            // A pixel with crossings: average its s × s samples, sub-row by sub-row.
            uint32_t evalStack[16];
            uint32_t evalValue[16];
            int evalCount = 0;
            auto colourOf = [&](uint32_t index) {
                const Stack& st = m_stacks[index];
                if (!st.m_perPixel)
                    return st.m_color;
                for (int k = 0; k < evalCount; ++k)
                    if (evalStack[k] == index)
                        return evalValue[k];
                uint32_t v = EvaluateStack(st, m_stackStyles, p, pixelRow);
                if (evalCount < 16) {
                    evalStack[evalCount] = index;
                    evalValue[evalCount++] = v;
                }
                return v;
            };
            span[p] = AverageSamples(uint32_t(n), [&](auto add) {
                for (int r = 0; r < s; ++r) {
                    Cursor& c = cur[r];
                    int from = col;
                    while (c.it != c.end && (c.it->m_x >> 16) < col + s) {
                        int at = c.it->m_x >> 16;
                        add(colourOf(c.stack), uint32_t(at - from));
                        while (c.it != c.end && (c.it->m_x >> 16) == at)
                            c.stack = (c.it++)->m_stack;
                        from = at;
                    }
                    add(colourOf(c.stack), uint32_t(col + s - from));
                }
            });
            ++p;
            continue;
        }
        // A run of pixels without crossings.
        int q = next == INT_MAX ? px1 : std::min(px1, next / s - 1);
        bool equal = true;
        bool perPixel = false;
        for (int r = 0; r < s; ++r) {
            const Stack& st = m_stacks[cur[r].stack];
            perPixel |= st.m_perPixel;
            if (r && cur[r].stack != cur[0].stack && !SameStack(st, m_stacks[cur[0].stack], m_stackStyles))
                equal = false;
        }
        if (equal) {
            const Stack& st = m_stacks[cur[0].stack];
            if (st.m_perPixel)
                PaintStack(st, m_stackStyles, span + p, p, q, pixelRow);
            else
                std::fill(span + p, span + q + 1, st.m_color);
        } else if (!perPixel) {
            std::fill(span + p, span + q + 1, AverageSamples(uint32_t(s), [&](auto add) {
                          for (int r = 0; r < s; ++r)
                              add(m_stacks[cur[r].stack].m_color, 1);
                      }));
        } else {
            for (int x = p; x <= q; ++x)
                span[x] = AverageSamples(uint32_t(s), [&](auto add) {
                    for (int r = 0; r < s; ++r)
                        add(EvaluateStack(m_stacks[cur[r].stack], m_stackStyles, x, pixelRow), 1);
                });
        }
        p = q + 1;
    }
    FinishRow(pixelRow, px0, px1);
}

void KTRasterizer::FinishRow(int pixelRow, int px0, int px1) {
    const uint32_t* span = m_span.data();
    const int s = m_s;
    if (pixelRow >= 0 && pixelRow < m_bitmap->GetHeight() && px1 < m_bitmap->GetWidth())
        std::memcpy(m_bitmap->GetScanLine(pixelRow) + size_t(px0) * 4, span + px0, size_t(px1 - px0 + 1) * 4);
    for (int r = 0; r < s; ++r)
        m_crossings[size_t(r)].clear();
}
