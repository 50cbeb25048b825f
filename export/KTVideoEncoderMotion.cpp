// Inter pictures of the video encoder: the half-pel reference, the spiral motion search, the choice
// between inter and intra, vector prediction and coding, motion-compensated prediction and the
// per-row quantiser control.

#include "export/H263Tables.h"
#include "export/KTBitWriter.h"
#include "export/KTVideoEncoder.h"
#include "foundation/KTMachine.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Set where the compiler can build single functions for AVX2 through target attributes on x86. The
// macro settles only what is compiled; whether a wide path runs is decided at run time, so one
// binary also serves machines without AVX2.
#define KT_VIDEO_AVX2 1
#include <immintrin.h>
#endif

namespace {

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The place of each offset (dx, dy), |dx|, |dy| <= 15, in the search's spiral: ring by ring outwards,
// each ring from its top left corner along the top, down the right side, back along the bottom and
// up the left side; -1 for (0, 0). The row of dy, indexed by dx from -15 on.
const int16_t* SpiralRow(int dy) {
    constexpr int kRange = 15, kSpan = 2 * kRange + 1;
    struct Table {
        int16_t order[kSpan][kSpan];
        // Ring l starts at (-l, -l) and takes 2l steps along each of its four sides, so it numbers
        // 8l places. Ring 1 gets 0 to 7: (-1, -1) is 0, (1, -1) is 2, (1, 0) is 3 and (-1, 0) is
        // 7. Ring 2 goes on from 8. The 15 rings hold 960 places, well within int16_t.
        Table() {
            order[kRange][kRange] = -1;
            int n = 0;
            for (int l = 1; l <= kRange; ++l) {
                int dx = -l, y = -l;
                static constexpr int kSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
                for (const auto& step : kSteps)
                    for (int s = 0; s < 2 * l; ++s) {
                        order[y + kRange][dx + kRange] = int16_t(n++);
                        dx += step[0];
                        y += step[1];
                    }
            }
        }
    };
    // Built once, on the first call; the language makes that initialisation safe across threads.
    // dy has to lie within -15..15, since the row index is not checked, and entry 0 of the
    // returned row belongs to dx = -15.
    static const Table table;
    return table.order[dy + kRange];
}

// The residual cur - pred of a square block (width 8 or 16) into out (rows of width).
void Residual(const uint8_t* cur, size_t curStride, const uint8_t* pred, size_t predStride, int width,
              int* out) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Sign-extends eight 16-bit differences to 32 bits: the arithmetic shift makes a lane of all
    // zeros or all ones, which becomes the upper half of each int. A difference of -3 is 0xFFFD,
    // its sign lane 0xFFFF, and the pair reads 0xFFFFFFFD, again -3.
    auto widen = [&](__m128i d, int* to) {
        const __m128i sign = _mm_srai_epi16(d, 15);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(d, sign));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(d, sign));
    };
    for (int j = 0; j < width; ++j, cur += curStride, pred += predStride, out += width) {
        if (width == 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pred));
            widen(_mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)), out);
            widen(_mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)), out + 8);
        } else {
            // Loads exactly eight bytes a row, so a block at the right edge of a plane, or the
            // last row of a packed 8 x 8 prediction, is not read past its end.
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cur));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pred));
            widen(_mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)), out);
        }
    }
#else
    for (int j = 0; j < width; ++j, cur += curStride, pred += predStride, out += width)
        for (int i = 0; i < width; ++i)
            out[i] = int(cur[i]) - int(pred[i]);
#endif
}

// The reconstruction of a square block: residual (within -256..255, rows of width) plus prediction,
// clipped to 0..255.
void AddPrediction(const int* residual, int width, const uint8_t* pred, size_t predStride, uint8_t* out,
                   size_t outStride) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Packs eight ints to 16 bits with signed saturation, which loses nothing for residuals within
    // -256..255. Adding a sample of 0..255 gives -256..510, still far inside 16 bits, and the
    // final unsigned pack does the clipping: -20 + 10 becomes 0, and 100 + 200 becomes 255.
    auto narrow = [](const int* r) {
        return _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 4)));
    };
    for (int j = 0; j < width; ++j, residual += width, pred += predStride, out += outStride) {
        if (width == 16) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pred));
            const __m128i lo = _mm_add_epi16(narrow(residual), _mm_unpacklo_epi8(p, zero));
            const __m128i hi = _mm_add_epi16(narrow(residual + 8), _mm_unpackhi_epi8(p, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
        } else {
            const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pred));
            const __m128i v = _mm_add_epi16(narrow(residual), _mm_unpacklo_epi8(p, zero));
            // Stores the low eight bytes only. A full 16-byte store would overwrite the block to
            // the right in the reconstruction.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
        }
    }
#else
    for (int j = 0; j < width; ++j, residual += width, pred += predStride, out += outStride)
        for (int i = 0; i < width; ++i)
            out[i] = uint8_t(Clamp(residual[i] + pred[i], 0, 255));
#endif
}

#if defined(__SSE2__)
// A current 16 x 16 block held aligned for the sums of absolute differences against many places.
struct CurrentBlock {
    // The rows are loaded once in the constructor and then compared with many reference places, so
    // a search pays for loading the current block a single time. The samples are copied, so later
    // changes to the plane are not seen here.
    __m128i row[16];
    CurrentBlock(const uint8_t* cur, size_t stride) {
        for (int j = 0; j < 16; ++j)
            row[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + size_t(j) * stride));
    }
};

// BlockSad against the held block: the same partial sums after every four rows.
inline int HeldSad(const CurrentBlock& block, const uint8_t* ref, size_t stride, int limit) {
    __m128i sum = _mm_setzero_si128();
    int partial = 0;
#pragma GCC unroll 4
    for (int j = 0; j < 16; j += 4) {
#pragma GCC unroll 4
        for (int k = j; k < j + 4; ++k, ref += stride)
            sum = _mm_add_epi32(
                sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ref)), block.row[k]));
        // psadbw leaves one sum for each eight-byte half of the row in its own 64-bit lane. The
        // shuffle swaps the two lanes so that the addition brings both halves together in the
        // lowest 32 bits.
        partial = _mm_cvtsi128_si32(_mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2))));
        if (partial > limit)
            return partial;
    }
    return partial;
}
#endif

#if defined(KT_VIDEO_AVX2)
// Compiled for AVX2 (lambdas too); called only where the machine has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// A current 16 x 16 block in pairs of rows for the AVX2 sums: row 2k in the low half of pair k, row
// 2k + 1 in its high half.
struct alignas(32) PairedBlock {
    uint8_t bytes[8][32];
    void Load(const uint8_t* cur, size_t stride) {
        for (int k = 0; k < 8; ++k, cur += 2 * stride)
            _mm256_store_si256(
                reinterpret_cast<__m256i*>(bytes[k]),
                _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cur))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + stride)), 1));
    }
};

// HeldSad two rows a vpsadbw: the same partial sums after every four rows.
inline int PairedSad(const PairedBlock& block, const uint8_t* ref, size_t stride, int limit) {
    const __m256i* rows = reinterpret_cast<const __m256i*>(block.bytes);
    __m256i sum = _mm256_setzero_si256();
    int partial = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 8; k += 2) {
#pragma GCC unroll 2
        // Each step takes two reference rows, so ref moves by two strides, and two steps make up
        // four rows. That keeps the early stop at the same rows as in HeldSad, and with it the
        // same return values for the same limit.
        for (int m = k; m < k + 2; ++m, ref += 2 * stride) {
            const __m256i r = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ref))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + stride)), 1);
            sum = _mm256_add_epi32(sum, _mm256_sad_epu8(r, _mm256_load_si256(rows + m)));
        }
        // Four 64-bit partial sums have to be joined: first the upper 128 bits onto the lower,
        // which adds the odd rows to the even ones, then the upper 64 bits onto the lower, which
        // adds the right half of the rows to the left.
        const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        partial = _mm_cvtsi128_si32(_mm_add_epi32(s, _mm_unpackhi_epi64(s, s)));
        if (partial > limit)
            return partial;
    }
    return partial;
}

// The search's bounds: |a - b| of 16-bit lanes.
inline __m256i Distance16(__m256i a, __m256i b) {
    // Unsigned saturating subtraction gives 0 in whichever direction would go negative, so one of
    // the two terms is zero and OR joins them. For a = 5 and b = 9 the terms are 0 and 4, giving
    // 4. It holds for the full range 0..65535, where a signed difference would overflow.
    return _mm256_or_si256(_mm256_subs_epu16(a, b), _mm256_subs_epu16(b, a));
}

// The block sums' passes and the half-pel phases sixteen (thirty-two) lanes at a time with AVX2: the
// same integer sums and averages as the SSE2 loops, which go on from the place answered.
inline __m256i Load(const uint16_t* q) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}
inline __m256i Load(const uint8_t* q) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}
inline void Store(uint16_t* q, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), v);
}
inline void Store(uint8_t* q, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), v);
}
// Sixteen samples as 16-bit lanes.
inline __m256i Widen(const uint8_t* q) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
}

// two[i] = row[i] + row[i + 1].
size_t WidePairs(const uint8_t* row, uint16_t* two, size_t w) {
    size_t i = 0;
    // The second load reads up to row[i + 16], which must still be on the row, hence 17. The
    // returned i is the first entry not written, where the narrower loops take over.
    for (; i + 17 <= w; i += 16)
        Store(two + i, _mm256_add_epi16(Widen(row + i), Widen(row + i + 1)));
    return i;
}

// out[i] = in[i] + in[i + step] while i + end <= n.
size_t WideNeighbours(const uint16_t* in, uint16_t* out, size_t step, size_t n, size_t end) {
    size_t i = 0;
    for (; i + end <= n; i += 16)
        Store(out + i, _mm256_add_epi16(Load(in + i), Load(in + i + step)));
    return i;
}

// sum[i] = above[i] + enter[i] - leave[i].
size_t WideSlide(const uint16_t* above, const uint16_t* enter, const uint16_t* leave, uint16_t* sum,
                 size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        Store(sum + i, _mm256_sub_epi16(_mm256_add_epi16(Load(above + i), Load(enter + i)), Load(leave + i)));
    return i;
}

// wide[i] = top[i] + top[i + 8] + bottom[i] + bottom[i + 8].
size_t WideQuads(const uint16_t* top, const uint16_t* bottom, uint16_t* wide, size_t n) {
    size_t i = 0;
    // Sixteen results need the entries i + 8 to i + 23 as well, so the loop stops at 24 before the
    // end. The places it leaves are finished by the caller's loops.
    for (; i + 24 <= n; i += 16)
        Store(wide + i, _mm256_add_epi16(_mm256_add_epi16(Load(top + i), Load(top + i + 8)),
                                         _mm256_add_epi16(Load(bottom + i), Load(bottom + i + 8))));
    return i;
}

// InterpolatePhases' row, 32 samples at a time while the sample right of them is on the row.
int WidePhases(const uint8_t* row, const uint8_t* next, uint8_t* across, uint8_t* down, uint8_t* both,
               int w) {
    int i = 0;
    const __m256i ones = _mm256_set1_epi8(1);
    // Strictly less, because the right neighbour of the last of the 32 samples is row[i + 32]. The
    // row's last sample has no right neighbour and always falls to the scalar loop, which repeats
    // the edge.
    for (; i + 32 < w; i += 32) {
        const __m256i a = Load(row + i), b = Load(row + i + 1), c = Load(next + i), d = Load(next + i + 1);
        const __m256i x = _mm256_avg_epu8(a, b), y = _mm256_avg_epu8(c, d);
        const __m256i odd = _mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
        const __m256i up = _mm256_and_si256(_mm256_and_si256(odd, _mm256_xor_si256(x, y)), ones);
        Store(across + i, x);
        Store(down + i, _mm256_avg_epu8(a, c));
        Store(both + i, _mm256_sub_epi8(_mm256_avg_epu8(x, y), up));
    }
    return i;
}

// The whole sums of absolute differences of the block at count places (two at a time), for the half-pel
// refinement: the least of them is what sums stopped at the best so far would give.
void PairedSads(const uint8_t* cur, const uint8_t* const* refs, int count, size_t stride, int* out) {
    PairedBlock block;
    block.Load(cur, stride);
    const __m256i* rows = reinterpret_cast<const __m256i*>(block.bytes);
    auto pair = [stride](const uint8_t* ref) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ref))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + stride)), 1);
    };
    auto total = [](__m256i sum) {
        const __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        return _mm_cvtsi128_si32(_mm_add_epi32(s, _mm_unpackhi_epi64(s, s)));
    };
    int k = 0;
    for (; k + 2 <= count; k += 2) {
        const uint8_t* a = refs[k];
        const uint8_t* b = refs[k + 1];
        __m256i sa = _mm256_setzero_si256(), sb = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (int m = 0; m < 8; ++m, a += 2 * stride, b += 2 * stride) {
            const __m256i row = _mm256_load_si256(rows + m);
            sa = _mm256_add_epi32(sa, _mm256_sad_epu8(pair(a), row));
            sb = _mm256_add_epi32(sb, _mm256_sad_epu8(pair(b), row));
        }
        out[k] = total(sa);
        out[k + 1] = total(sb);
    }
    for (; k < count; ++k) {
        const uint8_t* a = refs[k];
        __m256i sa = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (int m = 0; m < 8; ++m, a += 2 * stride)
            sa = _mm256_add_epi32(sa, _mm256_sad_epu8(pair(a), _mm256_load_si256(rows + m)));
        out[k] = total(sa);
    }
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

} // namespace

// Answers for the build and the machine together. Callers use it to guard functions compiled for
// AVX2, which would raise an illegal instruction on a processor without it.
bool KTVideoEncoder::MachineHasWideSums() {
#if defined(KT_VIDEO_AVX2)
    return kt::MachineHasAvx2();
#else
    return false;
#endif
}

// True means that the 8 x 8 block will have no coded level, so the caller can skip its transform.
// With qp = 10 the threshold is 5 + 20 = 25: a block passes when its magnitudes sum to less than
// 100, or when its squares sum to at most 618, as 618 * 100 < 625 * 99 = 61875.
bool KTVideoEncoder::ResidualBelowThreshold(const uint8_t* cur, size_t curStride, const uint8_t* pred,
                                            size_t predStride, int qp) {
    // ForwardQuantise's first test: the sum of magnitudes below four times the first level's threshold,
    // or the sum of squares below 0.99 of its square.
    const int threshold = qp / 2 + 2 * qp;
    int magnitude = 0, squares = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sum = zero, sumSquares = zero;
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j, cur += curStride, pred += predStride) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cur));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pred));
        // The eight-byte loads clear the upper halves of a and b, so psadbw gives 0 in its upper
        // lane and the lower lane alone holds the magnitude of the whole row.
        sum = _mm_add_epi64(sum, _mm_sad_epu8(a, b));
        const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        // madd squares the eight differences and adds them in neighbouring pairs, leaving four
        // 32-bit sums. Those are folded into one after the loop. A whole block reaches at most 64
        // * 255 * 255 = 4161600, so 32 bits suffice.
        sumSquares = _mm_add_epi32(sumSquares, _mm_madd_epi16(d, d));
    }
    magnitude = _mm_cvtsi128_si32(sum);
    sumSquares = _mm_add_epi32(sumSquares, _mm_srli_si128(sumSquares, 8));
    squares = _mm_cvtsi128_si32(_mm_add_epi32(sumSquares, _mm_srli_si128(sumSquares, 4)));
#else
    for (int j = 0; j < 8; ++j, cur += curStride, pred += predStride)
        for (int i = 0; i < 8; ++i) {
            const int v = int(cur[i]) - int(pred[i]);
            magnitude += std::abs(v);
            squares += v * v;
        }
#endif
    return magnitude < 4 * threshold || int64_t(squares) * 100 < int64_t(threshold) * threshold * 99;
}

// The answer is a mask in which a set bit marks a block below the threshold, the opposite sense of
// a coded pattern. Block k, counted left to right and then down, gets kY1 >> k, so the four luma
// masks have to be consecutive bits going downwards from kY1.
int KTVideoEncoder::LumaResidualBelowThresholdBlocks(const uint8_t* cur, size_t curStride,
                                                     const uint8_t* pred, size_t predStride, int qp) {
    int below = 0;
#if defined(__SSE2__)
    // Two blocks side by side at a time: psadbw sums each half of a row apart.
    const int threshold = qp / 2 + 2 * qp;
    const int64_t squareLimit = int64_t(threshold) * threshold * 99;
    const __m128i zero = _mm_setzero_si128();
    // cur and pred are not reset between the halves: the first pass leaves them eight rows down,
    // at the start of the lower two blocks. The sums do start afresh, as each half belongs to its
    // own pair of blocks.
    for (int half = 0; half < 2; ++half) {
        __m128i sum = zero, left = zero, right = zero;
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j, cur += curStride, pred += predStride) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pred));
            sum = _mm_add_epi64(sum, _mm_sad_epu8(a, b));
            const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            left = _mm_add_epi32(left, _mm_madd_epi16(lo, lo));
            right = _mm_add_epi32(right, _mm_madd_epi16(hi, hi));
        }
        auto total = [](__m128i v) {
            v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
            return _mm_cvtsi128_si32(_mm_add_epi32(v, _mm_srli_si128(v, 4)));
        };
        // The low 64-bit lane of sum belongs to the left block and the high lane to the right one,
        // so each block is judged alone. One busy block does not keep its quiet neighbour from
        // passing.
        const int magnitudes[2] = {_mm_cvtsi128_si32(sum), _mm_cvtsi128_si32(_mm_srli_si128(sum, 8))};
        const int squares[2] = {total(left), total(right)};
        for (int k = 0; k < 2; ++k)
            if (magnitudes[k] < 4 * threshold || int64_t(squares[k]) * 100 < squareLimit)
                below |= kY1 >> (2 * half + k);
    }
#else
    const size_t down = 8 * curStride, predDown = 8 * predStride;
    const size_t at[4] = {0, 8, down, down + 8}, predAt[4] = {0, 8, predDown, predDown + 8};
    for (int k = 0; k < 4; ++k)
        if (ResidualBelowThreshold(cur + at[k], curStride, pred + predAt[k], predStride, qp))
            below |= kY1 >> k;
#endif
    return below;
}

// Checks limit after every row, where the vector forms check after four. Stopped sums can
// therefore differ between the two, but both lie above limit in the same cases, so a comparison
// against limit comes out the same.
int KTVideoEncoder::PlainBlockSad(const uint8_t* cur, const uint8_t* ref, size_t stride, int limit) {
    int sum = 0;
    for (int j = 0; j < 16; ++j, ref += stride, cur += stride) {
        for (int i = 0; i < 16; ++i)
            sum += std::abs(int(cur[i]) - int(ref[i]));
        if (sum > limit)
            return sum;
    }
    return sum;
}

int KTVideoEncoder::BlockSad(const uint8_t* cur, const uint8_t* ref, size_t stride, int limit,
                             [[maybe_unused]] bool wide) {
#if defined(KT_VIDEO_AVX2)
    // The machine is asked even if the caller wants wide sums, so passing true is harmless without
    // AVX2. The block is prepared again on each call, which suits single measurements; loops over
    // many places hold the block themselves.
    if (wide && MachineHasWideSums()) {
        PairedBlock block;
        block.Load(cur, stride);
        return PairedSad(block, ref, stride, limit);
    }
#endif
#if defined(__SSE2__)
    return HeldSad(CurrentBlock(cur, stride), ref, stride, limit);
#else
    return PlainBlockSad(cur, ref, stride, limit);
#endif
}

std::vector<uint8_t> KTVideoEncoder::InterpolateImage(const uint8_t* p, int w, int h) {
    std::vector<uint8_t> o;
    InterpolateImage(p, w, h, o);
    return o;
}

// Builds a picture of twice the width and height in which sample (x, y) lies at (2x, 2y), with the
// averages in between. For a = 10, b = 13 to its right, c = 20 below and d = 21 diagonally, the
// four outputs are 10, 12, 15 and (64 + 2) >> 2 = 16.
void KTVideoEncoder::InterpolateImage(const uint8_t* p, int w, int h, std::vector<uint8_t>& o) {
    const size_t ow = size_t(2 * w);
    o.resize(ow * size_t(2 * h));
    for (int j = 0; j < h; ++j) {
        const uint8_t* row = p + size_t(j) * size_t(w);
        // The last row serves as its own lower neighbour. The vertical average is then the sample
        // itself and the average of four reduces to the horizontal average, which amounts to
        // repeating the picture's edge.
        const uint8_t* next = j < h - 1 ? row + w : row;
        uint8_t* even = o.data() + size_t(2 * j) * ow;
        uint8_t* odd = even + ow;
        int i = 0;
#if defined(__SSE2__)
        // Sixteen samples at a time while the sample right of them is on the row; rounding averages of
        // two are pavgb's, the average of four is taken in 16 bits.
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
        auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
        auto store = [](uint8_t* q, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v); };
        for (; i + 16 < w; i += 16) {
            const __m128i a = load(row + i), b = load(row + i + 1), c = load(next + i),
                          d = load(next + i + 1);
            const __m128i ab = _mm_avg_epu8(a, b), ac = _mm_avg_epu8(a, c);
            // Averaging two rounded averages could come out one too high, so the four samples are
            // summed in 16 bits, where the largest sum of 1020 plus 2 fits, and rounded once. The
            // low and high eight samples are done in turn and packed back to bytes.
            auto quad = [&](__m128i (*unpack)(__m128i, __m128i)) {
                const __m128i s = _mm_add_epi16(_mm_add_epi16(unpack(a, zero), unpack(b, zero)),
                                                _mm_add_epi16(unpack(c, zero), unpack(d, zero)));
                return _mm_srli_epi16(_mm_add_epi16(s, two), 2);
            };
            const __m128i abcd = _mm_packus_epi16(quad(_mm_unpacklo_epi8), quad(_mm_unpackhi_epi8));
            store(even + 2 * i, _mm_unpacklo_epi8(a, ab));
            store(even + 2 * i + 16, _mm_unpackhi_epi8(a, ab));
            store(odd + 2 * i, _mm_unpacklo_epi8(ac, abcd));
            store(odd + 2 * i + 16, _mm_unpackhi_epi8(ac, abcd));
        }
#endif
        for (; i < w; ++i) {
            const int a = row[i], c = next[i];
            const int b = i < w - 1 ? row[i + 1] : a;
            const int d = i < w - 1 ? next[i + 1] : c;
            even[2 * i] = uint8_t(a);
            even[2 * i + 1] = uint8_t((a + b + 1) >> 1);
            odd[2 * i] = uint8_t((a + c + 1) >> 1);
            odd[2 * i + 1] = uint8_t((a + b + c + d + 2) >> 2);
        }
    }
}

void KTVideoEncoder::InterpolatePhases(const uint8_t* p, int w, int h, std::vector<uint8_t>& o, bool wide) {
    o.resize(3 * size_t(w) * size_t(h));
    InterpolatePhases(p, w, h, o.data(), 0, h, wide);
}

// Fills rows firstRow to endRow - 1 of three planes of w * h samples that lie one after another in
// o: averages across, down and both ways. o must already have room for all three. Row j also reads
// source row j + 1, so p must be complete that far, but no earlier output is read and the rows can
// be made in pieces.
void KTVideoEncoder::InterpolatePhases(const uint8_t* p, int w, int h, uint8_t* o, int firstRow, int endRow,
                                       bool wide) {
    const size_t n = size_t(w) * size_t(h);
    wide = wide && MachineHasWideSums();
    for (int j = firstRow; j < endRow; ++j) {
        const uint8_t* row = p + size_t(j) * size_t(w);
        const uint8_t* next = j < h - 1 ? row + w : row;
        uint8_t* across = o + size_t(j) * size_t(w);
        uint8_t* down = across + n;
        uint8_t* both = down + n;
        int i = 0;
#if defined(KT_VIDEO_AVX2)
        if (wide)
            i = WidePhases(row, next, across, down, both, w);
#endif
#if defined(__SSE2__)
        // pavgb for the averages of two. The average of four, (a + b + c + d + 2) >> 2, is the average of
        // the two averages x = avg(a, b) and y = avg(c, d) less one where both roundings went up: where
        // a + b or c + d is odd and x + y is odd.
        const __m128i ones = _mm_set1_epi8(1);
        auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
        auto store = [](uint8_t* q, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v); };
        for (; i + 16 < w; i += 16) {
            const __m128i a = load(row + i), b = load(row + i + 1), c = load(next + i),
                          d = load(next + i + 1);
            const __m128i x = _mm_avg_epu8(a, b), y = _mm_avg_epu8(c, d);
            const __m128i odd = _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
            // Only bit 0 matters, being the parity of each sum, and the mask with ones leaves a
            // correction of 0 or 1. For a = 0, b = 1, c = 0, d = 0 the averages are 1 and 0 and
            // their average 1; up is 1, giving 0, which equals (1 + 2) >> 2.
            const __m128i up = _mm_and_si128(_mm_and_si128(odd, _mm_xor_si128(x, y)), ones);
            store(across + i, x);
            store(down + i, _mm_avg_epu8(a, c));
            store(both + i, _mm_sub_epi8(_mm_avg_epu8(x, y), up));
        }
#endif
        for (; i < w; ++i) {
            const int a = row[i], c = next[i];
            const int b = i < w - 1 ? row[i + 1] : a;
            const int d = i < w - 1 ? next[i + 1] : c;
            across[i] = uint8_t((a + b + 1) >> 1);
            down[i] = uint8_t((a + c + 1) >> 1);
            both[i] = uint8_t((a + b + c + d + 2) >> 2);
        }
    }
}

// Computes the sums of a whole plane in one go. Where the plane has more rows of sums than the
// ring holds, only the latest remain afterwards, while the tile bounds are kept for the whole
// plane.
void KTVideoEncoder::BlockSums::Make(const uint8_t* plane, int width, int height) {
    Begin(plane, width, height);
    Advance(height);
}

// Prepares the buffers for a plane but sums nothing; Advance does that in steps. The plane's
// address is kept, not its samples, so it has to stay in place and unchanged until the last
// Advance.
void KTVideoEncoder::BlockSums::Begin(const uint8_t* plane, int width, int height) {
    m_plane = plane;
    m_width = width;
    m_height = height;
    m_next = 0;
    columns = std::max(width - 7, 0);
    const int rows = std::max(height - 7, 0);
    // The rows of sums a search reads lie within kRingRows of the latest: a ring of them, or all rows
    // when they fit.
    ringRows = 1;
    // Rounds the number of kept rows up to a power of two, because Advance finds a row's slot with
    // r & (ringRows - 1). If the smaller of the two counts is 20, the ring gets 32 rows.
    while (ringRows < std::min(rows, kRingRows))
        ringRows *= 2;
    // The search reads whole groups of sums past a row's window: the last rows have room after them.
    sums.resize(size_t(columns) * size_t(ringRows) + kSlack);
    wide.resize(sums.size()); // the entries past the last block are never measured
    tileColumns = tileRows = 0;
    if (columns == 0 || rows == 0)
        return;
    // A width of 176 gives 161 positions. With tiles of 8 that makes 21 tile columns, the last
    // holding the single position 160. Planes smaller than 16 in either direction get no tiles,
    // and tileRows = 0 then turns the bounds off in Advance.
    const int positions = width - 15, lines = height - 15; // 16 x 16 blocks inside the plane
    if (positions > 0 && lines > 0) {
        tileColumns = (positions + kTile - 1) / kTile;
        tileRows = (lines + kTile - 1) / kTile;
        tileLow.resize(size_t(tileColumns) * size_t(tileRows));
        tileHigh.resize(tileLow.size());
    }
    across.resize(size_t(columns) * kAcrossRows);
    pairs.resize(size_t(width));
    fours.resize(size_t(width));
}

// Takes in the plane's rows up to but not including end, going on from where the last call
// stopped; a call that brings no new row returns at once. Older rows of sums are overwritten as
// the ring turns, so whatever needs them must run before the next large step.
void KTVideoEncoder::BlockSums::Advance(int end) {
    const uint8_t* plane = m_plane;
    const int width = m_width, height = m_height;
    end = std::min(end, height);
    if (columns == 0 || height < 8 || m_next >= end)
        return;
    const size_t n = size_t(columns), w = size_t(width);
    const int positions = width - 15, lines = height - 15;
    [[maybe_unused]] const bool avx2 = wideLanes && MachineHasWideSums();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const uint16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    auto store = [](uint16_t* q, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v); };
#endif
    // One pass down the plane: a row's sums across 8 columns (into a ring of the latest 16 rows), the
    // 8 x 8 sums of the row 7 above it, the 16 x 16 sums of the row 15 above it and, once a tile's rows
    // are all in, the tile's bounds.
    constexpr int kRing = kAcrossRows;
    auto acrossRow = [&](int j) { return across.data() + size_t(j % kRing) * n; };
    auto sumRow = [&](int r) { return sums.data() + size_t(r & (ringRows - 1)) * n; };
    auto wideRowAt = [&](int r) { return wide.data() + size_t(r & (ringRows - 1)) * n; };
    for (int j = m_next; j < end; ++j) {
        const uint8_t* row = plane + size_t(j) * w;
        // The row's sums of eight are formed by doubling: pairs, then fours, then eights, three
        // additions per place in place of seven. The last valid pair starts at w - 2, the last
        // four at w - 4 and the last eight at w - 8, which is why the loops end at different
        // places.
        uint16_t* out = acrossRow(j);
        // Sums of 2, of 4 and of 8 neighbours, each from two of the one before.
        uint16_t* two = pairs.data();
        uint16_t* four = fours.data();
        size_t i = 0;
#if defined(KT_VIDEO_AVX2)
        if (avx2)
            i = WidePairs(row, two, w);
#endif
#if defined(__SSE2__)
        auto bytes = [&](size_t at) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at)), zero);
        };
        for (; i + 9 <= w; i += 8)
            store(two + i, _mm_add_epi16(bytes(i), bytes(i + 1)));
#endif
        for (; i + 1 < w; ++i)
            two[i] = uint16_t(row[i] + row[i + 1]);
        i = 0;
#if defined(KT_VIDEO_AVX2)
        if (avx2)
            i = WideNeighbours(two, four, 2, w, 19);
#endif
#if defined(__SSE2__)
        for (; i + 11 <= w; i += 8)
            store(four + i, _mm_add_epi16(load(two + i), load(two + i + 2)));
#endif
        for (; i + 3 < w; ++i)
            four[i] = uint16_t(two[i] + two[i + 2]);
        i = 0;
#if defined(KT_VIDEO_AVX2)
        if (avx2)
            i = WideNeighbours(four, out, 4, n, 16);
#endif
#if defined(__SSE2__)
        for (; i + 8 <= n; i += 8)
            store(out + i, _mm_add_epi16(load(four + i), load(four + i + 4)));
#endif
        for (; i < n; ++i)
            out[i] = uint16_t(four[i] + four[i + 4]);

        const int r = j - 7; // the row of 8 x 8 sums now complete
        if (r < 0)
            continue;
        uint16_t* sum = sumRow(r);
        i = 0;
        // The first row of 8 x 8 sums has no row above to start from and adds all eight rows. By
        // now j is 7, so rows 0 to 7 are all in the across ring.
        if (r == 0) {
#if defined(__SSE2__)
            for (; i + 8 <= n; i += 8) {
                __m128i v = load(acrossRow(0) + i);
                for (int k = 1; k < 8; ++k)
                    v = _mm_add_epi16(v, load(acrossRow(k) + i));
                store(sum + i, v);
            }
#endif
            for (; i < n; ++i) {
                uint16_t v = 0;
                for (int k = 0; k < 8; ++k)
                    v = uint16_t(v + acrossRow(k)[i]);
                sum[i] = v;
            }
        } else {
            // Moving the window down by one row adds the row that enters and drops the one that
            // leaves: 1000 above, 150 entering and 120 leaving give 1030. The leaving row is eight
            // rows older than the entering one, so the across ring must hold at least nine rows.
            const uint16_t* above = sumRow(r - 1);
            const uint16_t* enter = acrossRow(r + 7);
            const uint16_t* leave = acrossRow(r - 1);
#if defined(KT_VIDEO_AVX2)
            if (avx2)
                i = WideSlide(above, enter, leave, sum, n);
#endif
#if defined(__SSE2__)
            for (; i + 8 <= n; i += 8)
                store(sum + i,
                      _mm_sub_epi16(_mm_add_epi16(load(above + i), load(enter + i)), load(leave + i)));
#endif
            for (; i < n; ++i)
                sum[i] = uint16_t(above[i] + enter[i] - leave[i]);
        }

        // The 16 x 16 sums from four 8 x 8 ones (at most 65280: 16 bits).
        const int wr = r - 8;
        if (wr < 0)
            continue;
        const uint16_t* top = sumRow(wr);
        const uint16_t* bottom = sumRow(wr + 8);
        uint16_t* wideRow = wideRowAt(wr);
        i = 0;
#if defined(KT_VIDEO_AVX2)
        if (avx2)
            i = WideQuads(top, bottom, wideRow, n);
#endif
#if defined(__SSE2__)
        for (; i + 16 <= n; i += 8)
            store(wideRow + i, _mm_add_epi16(_mm_add_epi16(load(top + i), load(top + i + 8)),
                                             _mm_add_epi16(load(bottom + i), load(bottom + i + 8))));
#endif
        for (; i + 8 < n; ++i)
            wideRow[i] = uint16_t(top[i] + top[i + 8] + bottom[i] + bottom[i + 8]);

        // The tiles' bounds, over the positions 0 .. width - 16 and 0 .. height - 16.
        if (tileRows == 0 || (wr % kTile != kTile - 1 && wr != lines - 1))
            continue;
        const int ty = wr / kTile;
        const int lastLine = wr + 1;
        uint16_t* low = tileLow.data() + size_t(ty) * size_t(tileColumns);
        uint16_t* high = tileHigh.data() + size_t(ty) * size_t(tileColumns);
        int tx = 0;
#if defined(__SSE2__)
        // Eight positions of a row a tile; tiles past the last whole one are left to the loop below.
        auto least = [](__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); };
        auto largest = [](__m128i a, __m128i b) { return _mm_add_epi16(b, _mm_subs_epu16(a, b)); };
        for (; kTile * tx + kTile <= positions; ++tx) {
            __m128i lo = load(wideRowAt(kTile * ty) + size_t(kTile * tx)), hi = lo;
            for (int py = kTile * ty + 1; py < lastLine; ++py) {
                const __m128i v = load(wideRowAt(py) + size_t(kTile * tx));
                lo = least(lo, v);
                hi = largest(hi, v);
            }
            // Folds the eight lanes into one: the halves against each other, then the 32-bit
            // pairs, then the two 16-bit neighbours. After the three steps lane 0 holds the tile's
            // least or largest sum.
            lo = least(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
            hi = largest(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
            lo = least(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
            hi = largest(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
            lo = least(lo, _mm_shufflelo_epi16(lo, _MM_SHUFFLE(2, 3, 0, 1)));
            hi = largest(hi, _mm_shufflelo_epi16(hi, _MM_SHUFFLE(2, 3, 0, 1)));
            low[tx] = uint16_t(_mm_extract_epi16(lo, 0));
            high[tx] = uint16_t(_mm_extract_epi16(hi, 0));
        }
#endif
        for (; tx < tileColumns; ++tx) {
            int lo = 0xFFFF, hi = 0;
            // Cuts the last tile at the number of valid positions. The entries beyond it are never
            // written as block sums, and taking them in would falsify the bounds.
            const int lastPosition = std::min(kTile * tx + kTile, positions);
            for (int py = kTile * ty; py < lastLine; ++py)
                for (int px = kTile * tx; px < lastPosition; ++px) {
                    const int v = wideRowAt(py)[px];
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            low[tx] = uint16_t(lo);
            high[tx] = uint16_t(hi);
        }
    }
    m_next = end;
}

// The search's text is included twice, under a different function name and with KT_SEARCH_WIDE as
// 0 or 1. An edit to the included text therefore changes both searches. The macros are undefined
// after each inclusion so that the next one can set them anew.
#define KT_SEARCH_NAME SearchNarrow
#define KT_SEARCH_WIDE 0
#include "export/KTVideoEncoderSearch.inc"
#undef KT_SEARCH_NAME
#undef KT_SEARCH_WIDE

#if defined(KT_VIDEO_AVX2)
// The same search for AVX2 (every function in it, lambdas too, compiled for it).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define KT_SEARCH_NAME SearchWide
#define KT_SEARCH_WIDE 1
#include "export/KTVideoEncoderSearch.inc"
#undef KT_SEARCH_NAME
#undef KT_SEARCH_WIDE
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// Picks the compiled form of the search. Unlike BlockSad, it does not ask the machine again, so
// m_wideSums may be true only where MachineHasWideSums answers true. The return value is the zero
// vector's handicapped sum, which EstimateMotionRow uses after refinement.
int KTVideoEncoder::SearchMacroblock(int x, int y, const uint8_t* reference, MotionVector& record,
                                     const BlockSums* sums, const int (*seeds)[2], int seedCount) const {
#if defined(KT_VIDEO_AVX2)
    if (m_wideSums)
        return SearchWide(x, y, reference, record, sums, seeds, seedCount);
#endif
    return SearchNarrow(x, y, reference, record, sums, seeds, seedCount);
}

// Compares how far the block strays from its own mean with the error of the motion search. Intra
// wins only when it is more than 500 better: for a deviation of 1500 an error of 2000 stays inter
// and 2001 turns intra. A flat block with a poor match is thus coded afresh.
int KTVideoEncoder::ChooseMode(int x, int y, int error) const {
    const uint8_t* cur = m_current.y.data() + size_t(y) * size_t(m_codedWidth) + size_t(x);
#if defined(__SSE2__)
    // Sums of absolute differences from 0 and from the mean.
    auto sadTo = [&](__m128i value) {
        __m128i sum = _mm_setzero_si128();
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j)
            sum = _mm_add_epi64(
                sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + j * m_codedWidth)),
                                  value));
        return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8));
    };
    // The sum of differences from zero is the plain sum of the samples. Divided by 256 and rounded
    // down it is at most 255, so the cast to char keeps all its bits for the byte comparison that
    // follows.
    const int mean = sadTo(_mm_setzero_si128()) / 256;
    const int a = sadTo(_mm_set1_epi8(char(mean)));
#else
    int sum = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            sum += cur[j * m_codedWidth + i];
    const int mean = sum / 256;
    int a = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            a += std::abs(cur[j * m_codedWidth + i] - mean);
#endif
    return a < error - 500 ? kIntra : kInter;
}

// Tries the whole-pixel answer and its eight half-pel neighbours and writes the best step and its
// error into record; record.x and record.y stay as they are. centre is the already known sum at
// the whole-pixel place; a negative value makes it be measured here. Only strict improvements
// count, so a tie keeps the earlier candidate, the whole-pixel place first of all.
void KTVideoEncoder::RefineHalfPel(int x, int y, MotionVector& record, const HalfPelPlanes& halfPel,
                                   int centre) const {
    static constexpr int kCandidates[9][2] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                              {1, 0}, {-1, 1},  {0, 1},  {1, 1}};
    const int bx = x + record.x, by = y + record.y;
    const size_t w = size_t(m_codedWidth);
    const uint8_t* cur = m_current.y.data() + size_t(y) * w + size_t(x);
    // The start value is above any possible sum of 65280, so without a known centre the first
    // measured candidate is always taken.
    int best = 1 << 30, bestHx = 0, bestHy = 0;
#if defined(KT_VIDEO_AVX2)
    if (m_wideSums) {
        // Every candidate's whole sum first, then the same choice in the same order.
        const uint8_t* places[9];
        int steps[9][2], errors[9];
        int count = 0;
        for (const auto& cand : kCandidates) {
            int hx = cand[0], hy = cand[1];
            if (hx == 0 && hy == 0 && centre >= 0)
                continue;
            // At the picture's edge a step outwards is dropped so that the block stays inside the
            // plane. The candidate then coincides with another one and is measured twice, which
            // cannot change the choice because the second sum is not lower. The adjusted step is
            // the one recorded.
            if ((hx < 0 && bx <= 0) || (hx > 0 && bx >= m_codedWidth - 16))
                hx = 0;
            if ((hy < 0 && by <= 0) || (hy > 0 && by >= m_codedHeight - 16))
                hy = 0;
            int dx, dy;
            // At chooses the plane for this half-pel phase and sets dx and dy, the whole-sample
            // offset to add to the block's place in that plane.
            const uint8_t* plane = halfPel.At(hx, hy, dx, dy);
            places[count] = plane + size_t(by + dy) * w + size_t(bx + dx);
            steps[count][0] = hx;
            steps[count++][1] = hy;
        }
        PairedSads(cur, places, count, w, errors);
        if (centre >= 0)
            best = centre; // the first candidate
        for (int k = 0; k < count; ++k)
            if (errors[k] < best) {
                best = errors[k];
                bestHx = steps[k][0];
                bestHy = steps[k][1];
            }
        record.halfX = bestHx;
        record.halfY = bestHy;
        record.error = best;
        return;
    }
#endif
#if defined(__SSE2__)
    const CurrentBlock block(cur, w);
#endif
    for (const auto& cand : kCandidates) {
        int hx = cand[0], hy = cand[1];
        if (hx == 0 && hy == 0 && centre >= 0) {
            best = centre; // the first candidate
            continue;
        }
        if ((hx < 0 && bx <= 0) || (hx > 0 && bx >= m_codedWidth - 16))
            hx = 0;
        if ((hy < 0 && by <= 0) || (hy > 0 && by >= m_codedHeight - 16))
            hy = 0;
        int dx, dy;
        const uint8_t* plane = halfPel.At(hx, hy, dx, dy);
#if defined(__SSE2__)
        // best serves as the limit, so a candidate is given up as soon as its partial sum exceeds
        // the best so far. The stopped sum is greater than best and fails the test below.
        const int e = HeldSad(block, plane + size_t(by + dy) * w + size_t(bx + dx), w, best);
#else
        const int e = PlainBlockSad(cur, plane + size_t(by + dy) * w + size_t(bx + dx), w, best);
#endif
        if (e < best) {
            best = e;
            bestHx = hx;
            bestHy = hy;
        }
    }
    record.halfX = bestHx;
    record.halfY = bestHy;
    record.error = best;
}

// Searches the whole picture in one go. The half-pel planes must be complete beforehand, and the
// rows have to run from top to bottom because each takes seeds from the one above.
void KTVideoEncoder::EstimateMotion(const uint8_t* reference, const HalfPelPlanes& halfPel,
                                    VectorTable& table) {
    m_blockSums.wideLanes = m_wideSums;
    m_blockSums.Make(reference, m_codedWidth, m_codedHeight);
    BeginMotion();
    for (int row = 0; row < m_mbRows; ++row)
        EstimateMotionRow(row, reference, halfPel, table);
}

void KTVideoEncoder::BeginMotion() {
    // The whole-pixel answers of the row above, of the block to the left and of the same block in the
    // frame before seed each search (those of the frame before are kept while the picture size stays).
    const size_t blocks = size_t(m_mbColumns) * size_t(m_mbRows);
    // Starts with zero vectors when the number of macroblocks changes, which includes the first
    // picture. Otherwise the old answers stay, and EstimateMotionRow replaces them one at a time
    // as it goes.
    if (m_searchAnswers.size() != blocks)
        m_searchAnswers.assign(blocks, {0, 0});
}

// Says how many rows of the plane the block sums must have taken in before this row's search. For
// row 0, range 15 and height 144 the last position row is 15; its tile covers rows 8 to 15, and a
// block at 15 ends on row 30, so 8 + 23 = 31 rows are needed.
int KTVideoEncoder::MotionRowsNeeded(int row) const {
    // The search's last position row, the rows of sums below it and the tile holding it.
    const int y1 = std::min(16 * row + m_searchRange, m_codedHeight - 16);
    return std::min(8 * (y1 / 8) + 23, m_codedHeight);
}

// Needs the block sums advanced to MotionRowsNeeded(row) and the half-pel planes filled as far as
// refinement reads. Columns run from left to right, since each block is seeded by its left
// neighbour. Every record ends with its type and final vector.
void KTVideoEncoder::EstimateMotionRow(int row, const uint8_t* reference, const HalfPelPlanes& halfPel,
                                       VectorTable& table) {
    for (int column = 0; column < m_mbColumns; ++column) {
        const int x = 16 * column, y = 16 * row;
        MotionVector& record = table.At(column, row);
        auto answer = [&](int c, int r) {
            return m_searchAnswers[size_t(r) * size_t(m_mbColumns) + size_t(c)];
        };
        // Four is the most there can be: left, above, above right and the block's own earlier
        // answer. At the left, top and right edges the missing neighbours are left out, so the top
        // left block has just its own.
        int seeds[4][2];
        int seedCount = 0;
        auto add = [&](const std::array<int, 2>& v) {
            seeds[seedCount][0] = v[0];
            seeds[seedCount++][1] = v[1];
        };
        if (column > 0)
            add(answer(column - 1, row));
        if (row > 0) {
            add(answer(column, row - 1));
            if (column + 1 < m_mbColumns)
                add(answer(column + 1, row - 1));
        }
        add(answer(column, row)); // still the frame before's
        const int e0 = SearchMacroblock(x, y, reference, record, &m_blockSums, seeds, seedCount);
        // Stored before the vector can be reset below. A block that ends up intra, or falls back
        // to the zero vector, still passes on where its best match was, which is the better
        // starting point for its neighbours and for the next picture.
        m_searchAnswers[size_t(row) * size_t(m_mbColumns) + size_t(column)] = {record.x, record.y};
        record.type = ChooseMode(x, y, record.error);
        if (record.type == kInter) {
            // The search measured its answer in full; the zero vector's sum is e0's.
            RefineHalfPel(x, y, record, halfPel, record.x == 0 && record.y == 0 ? e0 + 100 : record.error);
            if (e0 < record.error)
                record.x = record.y = record.halfX = record.halfY = 0;
        } else {
            // An intra macroblock sends no vector and counts as zero when the vectors of its
            // neighbours are predicted, so the search's answer must not remain in the table.
            record.x = record.y = record.halfX = record.halfY = 0;
        }
    }
}

// The prediction is the median of the left, above and above right vectors, taken for each
// component alone, in half-pel units. It reads one place beyond the picture on the left, top and
// right, so the table must have entries there.
void KTVideoEncoder::PredictVector(const VectorTable& table, int column, int row, int& px, int& py) {
    const MotionVector& left = table.At(column - 1, row);
    const MotionVector& above = table.At(column, row - 1);
    const MotionVector& aboveRight = table.At(column + 1, row - 1);
    int c1[2] = {left.HalfPelX(), left.HalfPelY()};
    int c2[2] = {above.HalfPelX(), above.HalfPelY()};
    int c3[2] = {aboveRight.HalfPelX(), aboveRight.HalfPelY()};
    // With no vector above, both upper candidates take the left one's value, and the median of
    // three equal values is the left vector itself. The marker is looked for in the horizontal
    // component only.
    if (c2[0] == kNoVectorHalfPel) {
        c2[0] = c3[0] = c1[0];
        c2[1] = c3[1] = c1[1];
    }
    // The sum less the largest and the smallest leaves the middle one: for 4, -2 and 7 that is 9 -
    // 7 + 2 = 4. Equal values need no special case.
    auto median = [](int a, int b, int c) { return a + b + c - std::max({a, b, c}) - std::min({a, b, c}); };
    px = median(c1[0], c2[0], c3[0]);
    py = median(c1[1], c2[1], c3[1]);
}

// A null writer is allowed and counts as no bits written.
int KTVideoEncoder::WriteVector(KTBitWriter* writer, const VectorTable& table, int column, int row) {
    return writer == nullptr ? 0 : PutVector(*writer, table, column, row);
}

template <class Bits>
int KTVideoEncoder::PutVector(Bits& writer, const VectorTable& table, int column, int row) {
    // Writes the horizontal and then the vertical difference from the predicted vector, each as a
    // code for its magnitude followed by a sign, and returns the number of bits. The vectors of
    // the neighbours used for the prediction must already be final.
    int px, py;
    PredictVector(table, column, row, px, py);
    const MotionVector& mv = table.At(column, row);
    int bits = 0;
    for (int d : {mv.HalfPelX() - px, mv.HalfPelY() - py}) {
        // Differences 64 apart share a code, and the decoder recovers the vector by folding the
        // sum back into its range. A vector of 20 predicted as -15 differs by 35, which is sent as
        // -29; the decoder gets -44 and adds 64 to reach 20.
        if (d < -32)
            d += 64;
        else if (d > 31)
            d -= 64;
        const H263Code& code = H263::MVDMagnitude(std::abs(d));
        writer.WriteBits(int(code.code), code.bits);
        bits += code.bits;
        // Zero has no sign, so its code stands alone. A sign bit here would shift everything after
        // it in the stream.
        if (d != 0) {
            writer.WriteBits(d < 0 ? 1 : 0, 1);
            ++bits;
        }
    }
    return bits;
}

// Returns a pointer straight into one of the half-pel planes, with a stride of the coded width,
// and copies nothing. It stays valid as long as the planes do, and the rows it covers must already
// be interpolated.
const uint8_t* KTVideoEncoder::PredictLuma(int x, int y, const MotionVector& mv,
                                           const HalfPelPlanes& halfPel) const {
    int dx, dy;
    const uint8_t* plane = halfPel.At(mv.halfX, mv.halfY, dx, dy);
    return plane + size_t(y + mv.y + dy) * size_t(m_codedWidth) + size_t(x + mv.x + dx);
}

void KTVideoEncoder::PredictChroma(int x, int y, const MotionVector& mv, uint8_t* cr, uint8_t* cb) const {
    // Halves a luma vector for the half-size chroma planes, in half-pel units. Multiples of 4 land
    // on a whole chroma sample, and the others are moved to the half position: 4 gives 2, 1 to 3
    // give 1, 5 gives 3, and -1 to -3 give -1.
    auto chroma = [](int d) { return d % 4 == 0 ? d / 2 : (d >> 1) | 1; };
    const int dx = chroma(mv.HalfPelX()), dy = chroma(mv.HalfPelY());
    // The shift rounds down and the low bit keeps the remaining half, which also holds for
    // negative vectors: dx = -1 is one whole sample to the left plus a half to the right, that is
    // -0.5.
    const int ix = x / 2 + (dx >> 1), iy = y / 2 + (dy >> 1);
    const int hx = dx & 1, hy = dy & 1;
    const int cw = m_chromaWidth, ch = m_codedHeight / 2;
    const uint8_t* planes[2] = {m_previousReconstruction.cr.data(), m_previousReconstruction.cb.data()};
    uint8_t* outs[2] = {cr, cb};
#if defined(__SSE2__)
    // The fast path needs the whole block inside the plane, with one more column or row when that
    // direction is interpolated. Other blocks go to the loop below, which checks each coordinate.
    if (ix >= 0 && iy >= 0 && ix + 8 + hx <= cw && iy + 8 + hy <= ch) {
        // Inside the plane: eight samples a row, the averages of two by pavgb, of four in 16 bits.
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
        auto load = [](const uint8_t* q) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)); };
        for (int p = 0; p < 2; ++p) {
            const uint8_t* row = planes[p] + size_t(iy) * size_t(cw) + size_t(ix);
            uint8_t* out = outs[p];
#pragma GCC unroll 8
            for (int n = 0; n < 8; ++n, row += cw, out += 8) {
                __m128i v;
                if (hx && hy) {
                    const __m128i s =
                        _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(load(row), zero),
                                                    _mm_unpacklo_epi8(load(row + 1), zero)),
                                      _mm_add_epi16(_mm_unpacklo_epi8(load(row + cw), zero),
                                                    _mm_unpacklo_epi8(load(row + cw + 1), zero)));
                    v = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(s, two), 2), zero);
                } else {
                    v = load(row);
                    if (hx)
                        v = _mm_avg_epu8(v, load(row + 1));
                    else if (hy)
                        v = _mm_avg_epu8(v, load(row + cw));
                }
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
            }
        }
        return;
    }
#endif
    for (int p = 0; p < 2; ++p) {
        const uint8_t* plane = planes[p];
        // Coordinates off the plane take the nearest edge sample, so column -1 reads column 0 and
        // row ch reads row ch - 1. No padded copy of the reference is needed.
        auto at = [&](int cx, int cy) {
            return int(plane[size_t(Clamp(cy, 0, ch - 1)) * size_t(cw) + size_t(Clamp(cx, 0, cw - 1))]);
        };
        for (int n = 0; n < 8; ++n)
            for (int m = 0; m < 8; ++m) {
                const int cx = ix + m, cy = iy + n;
                int v;
                if (hx && hy)
                    v = (at(cx, cy) + at(cx + 1, cy) + at(cx, cy + 1) + at(cx + 1, cy + 1) + 2) >> 2;
                else if (hx)
                    v = (at(cx, cy) + at(cx + 1, cy) + 1) >> 1;
                else if (hy)
                    v = (at(cx, cy) + at(cx, cy + 1) + 1) >> 1;
                else
                    v = at(cx, cy);
                outs[p][n * 8 + m] = uint8_t(v);
            }
    }
}

void KTVideoEncoder::InitialiseRateControl() {
    m_targetBitsPerFrame = double(m_targetBitRate) / m_frameRateValue;
    // Carries half of the last picture's relative miss into this one. With a target of 10000 bits
    // and 12000 spent it is 2000 / 20000 = 0.1, which raises the quantiser by a tenth. With no
    // previous bits recorded there is nothing to correct.
    m_globalAdjustment =
        m_previousBits == 0 ? 0 : (m_previousBits - m_targetBitsPerFrame) / (2 * m_targetBitsPerFrame);
}

// Compares the bits spent so far with an even share for the macroblocks done and scales the last
// picture's mean quantiser. At 120000 bits a second, 1000 bits too many add 12 * 1000 / 120000 =
// 0.1; with a global 0.1 and a mean of 10 the answer is int(12.5) = 12. The result is held to the
// 1..31 the format allows.
int KTVideoEncoder::UpdateQuantiser(int macroblocks, double bits) const {
    const double projection = m_targetBitsPerFrame / double(m_mbColumns * m_mbRows) * macroblocks;
    const double local = 12.0 * (bits - projection) / double(m_targetBitRate);
    const int q = int((1.0 + m_globalAdjustment + local) * m_meanQuantiser + 0.5);
    return Clamp(q, 1, 31);
}

// Codes the current picture against the previous reconstruction and returns the bits of its
// macroblocks, without those of the picture header. It also builds the new reconstruction sample
// for sample as a decoder would, since later pictures are predicted from it and any difference
// would build up.
double KTVideoEncoder::EncodeInterFrame() {
    BeginPicture();
    m_currentReconstruction.Allocate(m_codedWidth, m_codedHeight);
    const uint8_t* reference = m_previousReconstruction.y.data();
    const size_t w = size_t(m_codedWidth), cw = size_t(m_chromaWidth);
    const size_t planeSize = w * size_t(m_codedHeight);
    m_interpolated.resize(3 * planeSize);
    // Plane 0 is the reference itself and planes 1 to 3 are the averages across, down and both
    // ways. The pointers go into m_interpolated, so it must not be resized again while this
    // picture is being coded.
    HalfPelPlanes halfPel;
    halfPel.plane[0] = reference;
    for (int k = 1; k < 4; ++k)
        halfPel.plane[k] = m_interpolated.data() + size_t(k - 1) * planeSize;
    VectorTable table;
    table.Make(m_mbColumns, m_mbRows);
    // Row by row of macroblocks: the half-pel planes and block sums as far as the row's search reads
    // them, its search and its coding, so that what the search and the prediction read is still in the
    // cache. The answers are those of the whole picture's search first.
    m_blockSums.wideLanes = m_wideSums;
    m_blockSums.Begin(reference, m_codedWidth, m_codedHeight);
    BeginMotion();
    int phaseRows = 0;
    const bool rateControl = m_targetBitRate != 0;
    if (rateControl)
        InitialiseRateControl();
    PutVideoTagHeader(m_picture);

    double bits = 0, quantiserSum = 0;
    int processed = 0, qpPrevious = m_quantiser;
    Macroblock mb;
    Coefficients coefficients;
    alignas(16) uint8_t chroma[2][64]; // the prediction's Cr and Cb
    for (int row = 0; row < m_mbRows; ++row) {
        // The refinement and the prediction read the half-pel planes down to 15 rows below the last
        // position row.
        const int phaseEnd = std::min(16 * row + 32, m_codedHeight);
        InterpolatePhases(reference, m_codedWidth, m_codedHeight, m_interpolated.data(), phaseRows, phaseEnd,
                          m_wideSums);
        phaseRows = phaseEnd;
        m_blockSums.Advance(MotionRowsNeeded(row));
        EstimateMotionRow(row, reference, halfPel, table);
        // The quantiser is chosen once a row, from the macroblocks and bits of the rows already
        // coded. For row 0 both are zero, which leaves the previous mean and the global adjustment
        // to decide.
        const int qpNew = rateControl ? UpdateQuantiser(processed, bits) : m_quantiser;
        // The picture header carries the starting quantiser, so it can only be written once that
        // is known, and it must come before the first macroblock. Setting qpPrevious to the same
        // value makes the first row start without a change.
        if (row == 0) {
            m_quantiser = qpNew;
            PutPictureHeader(m_picture);
            qpPrevious = qpNew;
        }
        for (int column = 0; column < m_mbColumns; ++column) {
            const int x = 16 * column, y = 16 * row;
            MotionVector& mv = table.At(column, row);
            int type = mv.type;
            // A macroblock can change the quantiser by at most 2 either way, so a larger step is
            // spread over several: going from 8 to 13 gives 10, 12 and then 13. qp, not qpNew, is
            // the value this macroblock is really coded with.
            int dquant = Clamp(qpNew - qpPrevious, -2, 2);
            int qp = qpPrevious + dquant;
            if (dquant != 0)
                type = type == kInter ? kInterQ : kIntraQ;
            const bool predicted = type == kInter || type == kInterQ;
            int pattern;
            if (predicted) {
                // The residual straight from the samples; a macroblock whose blocks all fail the first
                // level's threshold (ForwardQuantise's test) is its prediction.
                const uint8_t* luma = PredictLuma(x, y, mv, halfPel);
                PredictChroma(x, y, mv, chroma[0], chroma[1]);
                const uint8_t* curY = m_current.y.data() + size_t(y) * w + size_t(x);
                const size_t chromaStart = size_t(y / 2) * cw + size_t(x / 2);
                const uint8_t* curCr = m_current.cr.data() + chromaStart;
                const uint8_t* curCb = m_current.cb.data() + chromaStart;
                // Each block's test once; the blocks that pass have no level and need no residual.
                int below = LumaResidualBelowThresholdBlocks(curY, w, luma, w, qp);
                if (ResidualBelowThreshold(curCb, cw, chroma[1], 8, qp))
                    below |= kCb;
                if (ResidualBelowThreshold(curCr, cw, chroma[0], 8, qp))
                    below |= kCr;
                pattern = 0;
                // 0x3F has the bits of all six blocks set: nothing is left to code, so the
                // residual and the transform are skipped and pattern stays 0. Otherwise below is
                // handed on so that the transform can leave out the blocks whose residual was not
                // computed.
                if (below != 0x3F) {
                    if ((below & (kY1 | kY2 | kY3 | kY4)) != (kY1 | kY2 | kY3 | kY4))
                        Residual(curY, w, luma, w, 16, mb.v + kLumaOffset);
                    if ((below & kCr) == 0)
                        Residual(curCr, cw, chroma[0], 8, 8, mb.v + kCrOffset);
                    if ((below & kCb) == 0)
                        Residual(curCb, cw, chroma[1], 8, 8, mb.v + kCbOffset);
                    // Only the blocks in the pattern are read again.
                    pattern = TransformInterMacroblock(mb, qp, type, coefficients, below);
                }
                uint8_t* outY = m_currentReconstruction.y.data() + size_t(y) * w + size_t(x);
                const size_t chromaOut = size_t(8 * row) * cw + size_t(8 * column);
                uint8_t* outCr = m_currentReconstruction.cr.data() + chromaOut;
                uint8_t* outCb = m_currentReconstruction.cb.data() + chromaOut;
                if (pattern != 0) {
                    // Turns the coded levels back into a residual in mb.v, replacing the one
                    // computed from the samples. All six blocks are then added to the prediction,
                    // so mb.v has to hold a valid residual for the uncoded blocks too.
                    ReconstructMacroblock(coefficients, mb, qp, type, pattern);
                    AddPrediction(mb.v + kLumaOffset, 16, luma, w, outY, w);
                    AddPrediction(mb.v + kCrOffset, 8, chroma[0], 8, outCr, cw);
                    AddPrediction(mb.v + kCbOffset, 8, chroma[1], 8, outCb, cw);
                } else {
                    // No residual: the prediction's samples are the reconstruction.
                    for (int j = 0; j < 16; ++j)
                        std::memcpy(outY + size_t(j) * w, luma + size_t(j) * w, 16);
                    for (int j = 0; j < 8; ++j) {
                        std::memcpy(outCr + size_t(j) * cw, chroma[0] + 8 * j, 8);
                        std::memcpy(outCb + size_t(j) * cw, chroma[1] + 8 * j, 8);
                    }
                }
            } else {
                // An intra macroblock takes its samples directly, with no prediction to subtract
                // or add back. The reconstructed values are therefore clipped to the sample range
                // here, where AddPrediction does it for the predicted ones.
                FetchLuma(x, y, mb);
                FetchChroma(x, y, mb);
                pattern = TransformMacroblock(mb, qp, type, coefficients);
                ReconstructMacroblock(coefficients, mb, qp, type, pattern);
                ClipMacroblock(mb);
                StoreReconstruction(column, row, mb);
            }

            // Nothing to send: no level and no movement, so the decoder copies the block from the
            // previous picture. A zero vector is required, as a skipped macroblock has no place
            // for one.
            if (predicted && pattern == 0 && mv.IsZero()) {
                // A skipped macroblock cannot carry a quantiser change either. The change is taken
                // back and qpPrevious left alone, so encoder and decoder still agree and the next
                // macroblock tries the step again. The reconstruction is unaffected, because
                // without levels it is just the prediction.
                if (type == kInterQ) {
                    type = kInter;
                    qp = qpPrevious;
                    dquant = 0;
                }
                bits += PutMacroblockHeader(m_picture, kInter, 1, 0, 0);
            } else {
                bits += PutMacroblockHeader(m_picture, type, 0, pattern, dquant);
                if (predicted)
                    bits += PutVector(m_picture, table, column, row);
                // Intra blocks are written even with an empty pattern, because each still has its
                // DC value in the stream. An inter macroblock with no levels ends after its
                // vector.
                if (pattern != 0 || !predicted)
                    bits += PutBlocks(m_picture, coefficients, type, pattern);
                // Only a macroblock that was really written moves the decoder's quantiser, so the
                // running value is updated here and not for skipped ones.
                qpPrevious = qp;
            }
            quantiserSum += qp;
            ++processed;
        }
    }
    WriteTag(true);
    // The average of the quantisers in use over the picture is the base that UpdateQuantiser
    // scales for the next one.
    m_meanQuantiser = quantiserSum / double(m_mbColumns * m_mbRows);
    return bits;
}
