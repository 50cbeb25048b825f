// Macroblock coding of the video encoder: sample records, the 8 x 8 transforms, quantisation, coded
// block patterns, the macroblock header and block layer codes, and the key-frame encoder.

#include "export/H263Tables.h"
#include "export/KTBitWriter.h"
#include "export/KTVideoEncoder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KT_VIDEO_AVX 1
#include <immintrin.h>
#endif

namespace {

// Writes one table code and answers its length, so that the layer writers can add up their bits as
// they go.
template <class Bits> int Put(Bits& writer, const H263Code& code) {
    writer.WriteBits(int(code.code), code.bits);
    return code.bits;
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

bool IsIntra(int type) {
    return type == KTVideoEncoder::kIntra || type == KTVideoEncoder::kIntraQ;
}

// Record offsets of the six blocks in coding order, and their row length.
struct BlockPlace {
    int offset, stride;
};
// The index b of this table is the order of Coefficients::c and of the pattern bits, 0x20 >> b: b
// = 0 gives kY1, b = 4 gives kCb (0x02) and b = 5 gives kCr (0x01). The Macroblock record stores
// Cr before Cb, so the last two offsets run backwards; swapping them would exchange the colour
// planes in the stream. Offset 136 is row 8, column 8 of the 16 x 16 luma.
constexpr BlockPlace kBlocks[6] = {
    {0, 16}, {8, 16}, {128, 16}, {136, 16}, {KTVideoEncoder::kCbOffset, 8}, {KTVideoEncoder::kCrOffset, 8},
};

// The one-dimensional forward transform of H.263 Annex A, 1/2 C(u) sum f(x) cos((2x+1)u pi/16), in
// single precision by the even-odd butterfly.
void Forward8(const float* in, int inStep, float* out, int outStep) {
    // hk is cos(k pi / 16) / 2, and h4 also serves as the DC factor 1/2 * 1/sqrt(2). Applied to
    // rows and then columns, a flat block of 100 gives a DC coefficient of about 800, eight times
    // the mean, which is why the intra DC level is the coefficient divided by 8.
    constexpr float h1 = 0.4903926f, h2 = 0.4619398f, h3 = 0.4157348f, h4 = 0.3535534f, h5 = 0.2777851f,
                    h6 = 0.1913417f, h7 = 0.0975452f;
    const float s07 = in[0] + in[7 * inStep], d07 = in[0] - in[7 * inStep];
    const float s16 = in[inStep] + in[6 * inStep], d16 = in[inStep] - in[6 * inStep];
    const float s25 = in[2 * inStep] + in[5 * inStep], d25 = in[2 * inStep] - in[5 * inStep];
    const float s34 = in[3 * inStep] + in[4 * inStep], d34 = in[3 * inStep] - in[4 * inStep];
    // Mirrored samples are paired: their sums decide the even coefficients and their differences
    // the odd ones. A second folding of the sums then leaves two products or fewer for each even
    // coefficient.
    const float e0 = s07 + s34, e3 = s07 - s34, e1 = s16 + s25, e2 = s16 - s25;
    out[0] = h4 * (e0 + e1);
    out[4 * outStep] = h4 * (e0 - e1);
    out[2 * outStep] = h2 * e3 + h6 * e2;
    out[6 * outStep] = h6 * e3 - h2 * e2;
    // These sums are evaluated from left to right. The SIMD versions nest their additions in
    // exactly this order, because another grouping could round differently and, after truncation,
    // change a level.
    out[outStep] = h1 * d07 + h3 * d16 + h5 * d25 + h7 * d34;
    out[3 * outStep] = h3 * d07 - h7 * d16 - h1 * d25 - h5 * d34;
    out[5 * outStep] = h5 * d07 - h1 * d16 + h7 * d25 + h3 * d34;
    out[7 * outStep] = h7 * d07 - h5 * d16 + h3 * d25 - h1 * d34;
}

#if defined(__SSE2__)
// Forward8 on four columns at once: in[k] holds sample k of each column, out[k] gets coefficient k.
// The same single-precision operations in the same order give the same bits in every lane.
[[gnu::always_inline]] inline void Forward8x4(const __m128* in, __m128* out) {
    const __m128 h1 = _mm_set1_ps(0.4903926f), h2 = _mm_set1_ps(0.4619398f), h3 = _mm_set1_ps(0.4157348f),
                 h4 = _mm_set1_ps(0.3535534f), h5 = _mm_set1_ps(0.2777851f), h6 = _mm_set1_ps(0.1913417f),
                 h7 = _mm_set1_ps(0.0975452f);
    const __m128 s07 = _mm_add_ps(in[0], in[7]), d07 = _mm_sub_ps(in[0], in[7]);
    const __m128 s16 = _mm_add_ps(in[1], in[6]), d16 = _mm_sub_ps(in[1], in[6]);
    const __m128 s25 = _mm_add_ps(in[2], in[5]), d25 = _mm_sub_ps(in[2], in[5]);
    const __m128 s34 = _mm_add_ps(in[3], in[4]), d34 = _mm_sub_ps(in[3], in[4]);
    const __m128 e0 = _mm_add_ps(s07, s34), e3 = _mm_sub_ps(s07, s34), e1 = _mm_add_ps(s16, s25),
                 e2 = _mm_sub_ps(s16, s25);
    out[0] = _mm_mul_ps(h4, _mm_add_ps(e0, e1));
    out[4] = _mm_mul_ps(h4, _mm_sub_ps(e0, e1));
    out[2] = _mm_add_ps(_mm_mul_ps(h2, e3), _mm_mul_ps(h6, e2));
    out[6] = _mm_sub_ps(_mm_mul_ps(h6, e3), _mm_mul_ps(h2, e2));
    // The nesting repeats the left-to-right evaluation of Forward8's expression. Keep it when
    // editing, or the paths can part in the last bit.
    out[1] = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(h1, d07), _mm_mul_ps(h3, d16)), _mm_mul_ps(h5, d25)),
                        _mm_mul_ps(h7, d34));
    out[3] = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(h3, d07), _mm_mul_ps(h7, d16)), _mm_mul_ps(h1, d25)),
                        _mm_mul_ps(h5, d34));
    out[5] = _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(h5, d07), _mm_mul_ps(h1, d16)), _mm_mul_ps(h7, d25)),
                        _mm_mul_ps(h3, d34));
    out[7] = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(h7, d07), _mm_mul_ps(h5, d16)), _mm_mul_ps(h3, d25)),
                        _mm_mul_ps(h1, d34));
}

// An 8 x 8 block of rows r[row][half] (half 0: columns 0-3, 1: columns 4-7) turned into t likewise.
[[gnu::always_inline]] inline void Transpose8(const __m128 (*r)[2], __m128 (*t)[2]) {
    // Works on four 4 x 4 quarters: the quarter at row group bj and column half bi is transposed
    // and lands at row group bi and half bj. Results are stored while later quarters are still to
    // be read, so r and t must be different arrays.
    for (int bj = 0; bj < 2; ++bj)
        for (int bi = 0; bi < 2; ++bi) {
            __m128 a = r[4 * bj][bi], b = r[4 * bj + 1][bi], c = r[4 * bj + 2][bi], d = r[4 * bj + 3][bi];
            _MM_TRANSPOSE4_PS(a, b, c, d);
            t[4 * bi][bj] = a, t[4 * bi + 1][bj] = b, t[4 * bi + 2][bj] = c, t[4 * bi + 3][bj] = d;
        }
}
#endif

#if defined(KT_VIDEO_AVX)
// The zigzag scan (H263::kZigzag) where the compiler sees it: the unrolled loops of the AVX transforms
// take its places as constants.
constexpr uint8_t kScan[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                               12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                               35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                               58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Forward8x4 on eight columns at once.
[[gnu::target("avx"), gnu::always_inline]] inline void Forward8x8(const __m256* in, __m256* out) {
    const __m256 h1 = _mm256_set1_ps(0.4903926f), h2 = _mm256_set1_ps(0.4619398f),
                 h3 = _mm256_set1_ps(0.4157348f), h4 = _mm256_set1_ps(0.3535534f),
                 h5 = _mm256_set1_ps(0.2777851f), h6 = _mm256_set1_ps(0.1913417f),
                 h7 = _mm256_set1_ps(0.0975452f);
    const __m256 s07 = _mm256_add_ps(in[0], in[7]), d07 = _mm256_sub_ps(in[0], in[7]);
    const __m256 s16 = _mm256_add_ps(in[1], in[6]), d16 = _mm256_sub_ps(in[1], in[6]);
    const __m256 s25 = _mm256_add_ps(in[2], in[5]), d25 = _mm256_sub_ps(in[2], in[5]);
    const __m256 s34 = _mm256_add_ps(in[3], in[4]), d34 = _mm256_sub_ps(in[3], in[4]);
    const __m256 e0 = _mm256_add_ps(s07, s34), e3 = _mm256_sub_ps(s07, s34), e1 = _mm256_add_ps(s16, s25),
                 e2 = _mm256_sub_ps(s16, s25);
    out[0] = _mm256_mul_ps(h4, _mm256_add_ps(e0, e1));
    out[4] = _mm256_mul_ps(h4, _mm256_sub_ps(e0, e1));
    out[2] = _mm256_add_ps(_mm256_mul_ps(h2, e3), _mm256_mul_ps(h6, e2));
    out[6] = _mm256_sub_ps(_mm256_mul_ps(h6, e3), _mm256_mul_ps(h2, e2));
    out[1] = _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(h1, d07), _mm256_mul_ps(h3, d16)), _mm256_mul_ps(h5, d25)),
        _mm256_mul_ps(h7, d34));
    out[3] = _mm256_sub_ps(
        _mm256_sub_ps(_mm256_sub_ps(_mm256_mul_ps(h3, d07), _mm256_mul_ps(h7, d16)), _mm256_mul_ps(h1, d25)),
        _mm256_mul_ps(h5, d34));
    out[5] = _mm256_add_ps(
        _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(h5, d07), _mm256_mul_ps(h1, d16)), _mm256_mul_ps(h7, d25)),
        _mm256_mul_ps(h3, d34));
    out[7] = _mm256_sub_ps(
        _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(h7, d07), _mm256_mul_ps(h5, d16)), _mm256_mul_ps(h3, d25)),
        _mm256_mul_ps(h1, d34));
}

// Transposes in place in three stages: neighbouring rows are interleaved, pairs are joined into
// groups of four, and the 128-bit halves are exchanged. The first two stages work inside each half
// only, which is why the last one is needed.
[[gnu::target("avx"), gnu::always_inline]] inline void Transpose8x8(__m256* r) {
    __m256 t[8], u[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; k += 2) {
        t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
        t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
    }
#pragma GCC unroll 8
    for (int k = 0; k < 8; k += 4) {
        u[k] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
        u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
        u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
        u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
    }
#pragma GCC unroll 8
    // Here u[k] holds column k of the upper four rows in its low half and column k + 4 in its high
    // half; u[k + 4] holds the same for the lower four rows. Selector 0x20 joins the low halves
    // into row k of the result and 0x31 the high halves into row k + 4.
    for (int k = 0; k < 4; ++k) {
        r[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
        r[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
    }
}

// ForwardQuantise after the inter blocks' first test, eight lanes at a time: each lane does what the
// four-lane path does for its sample. Its loops and the transpose's are unrolled, which keeps the rows in
// registers (the same operations).
[[gnu::target("avx")]] bool TransformQuantiseAvx(const int* block, int stride, int qp, bool intra,
                                                 int* scanned, bool zeroes) {
    __m256 r[8], out[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j)
        r[j] = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + j * stride)));
    // Forward8x8 transforms down the registers, so the block is turned first to make it work along
    // the rows, then turned back for the columns. After the second pass r[k] is row k of the
    // coefficients in raster order, with the DC value in lane 0 of r[0].
    Transpose8x8(r);
    Forward8x8(r, out);
    Transpose8x8(out);
    Forward8x8(out, r);
    const __m256 inverse = _mm256_set1_ps(1.0f / float(2 * qp));
    const __m256 offset = _mm256_set1_ps(intra ? 0.0f : float(qp / 2)), zero = _mm256_setzero_ps();
    const __m256 half = _mm256_set1_ps(0.5f), limit = _mm256_set1_ps(float(KTVideoEncoder::kLevelLimit));
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 largest = zero;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        // Truncation toward zero is what ForwardTransform does when it converts to int. It has to
        // come before quantisation, since the level is defined on the whole-number coefficient.
        const __m256 c = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(r[k]));
        r[k] = c;
        // The intra DC coefficient is quantised apart.
        const __m256 magnitude = _mm256_andnot_ps(sign, c);
        // For an intra block the DC lane is cleared from the maximum. Otherwise a bright flat
        // block would be reported as having levels although all its AC levels are zero.
        largest = _mm256_max_ps(largest, k == 0 && intra ? _mm256_blend_ps(magnitude, zero, 1) : magnitude);
    }
    const int dc = int(_mm_cvtss_f32(_mm256_castps256_ps128(r[0])));
    // Folds the eight lanes to their maximum: the two halves against each other, then pairs, then
    // neighbours.
    __m128 most = _mm_max_ps(_mm256_castps256_ps128(largest), _mm256_extractf128_ps(largest, 1));
    most = _mm_max_ps(most, _mm_shuffle_ps(most, most, _MM_SHUFFLE(1, 0, 3, 2)));
    most = _mm_max_ps(most, _mm_shuffle_ps(most, most, _MM_SHUFFLE(2, 3, 0, 1)));
    // The same dead zone as in Quantise, applied to the largest magnitude only. For an inter block
    // with qp 5 the offset is 2 and the step 10: a largest magnitude of 11 leaves 9, so there is
    // no level, while 12 leaves 10 and gives level 1.
    if (_mm_cvtss_f32(most) - float(intra ? 0 : qp / 2) < float(2 * qp)) {
        // An intra block is cleared even when zeroes is false, because its DC level is written and
        // reconstructed whatever the pattern says, and the reconstruction reads all 64 levels.
        for (int k = 0; (zeroes || intra) && k < 64; ++k)
            scanned[k] = 0;
        if (intra)
            scanned[0] = Clamp(dc / 8, 1, 254);
        return false;
    }
    alignas(32) int natural[64];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        const __m256 c = r[k];
        // Subtracts the dead zone, adds one half, multiplies by 1 / (2 qp), limits the magnitude
        // and puts the sign back. For an inter coefficient of -37 and qp 5: 37 - 2 = 35, 35.5 *
        // 0.1 = 3.55, and truncating -3.55 gives level -3, the same as the integer division 35 /
        // 10.
        const __m256 n = _mm256_max_ps(_mm256_sub_ps(_mm256_andnot_ps(sign, c), offset), zero);
        const __m256 q = _mm256_or_ps(_mm256_min_ps(_mm256_mul_ps(_mm256_add_ps(n, half), inverse), limit),
                                      _mm256_and_ps(c, sign));
        _mm256_store_si256(reinterpret_cast<__m256i*>(natural + 8 * k), _mm256_cvttps_epi32(q));
    }
    // The loop above treated the DC coefficient like an AC one, so its level is replaced here,
    // before the scan moves it to place 0.
    if (intra)
        natural[0] = Clamp(dc / 8, 1, 254);
#pragma GCC unroll 64
    for (int k = 0; k < 64; ++k)
        scanned[k] = natural[kScan[k]];
    return true;
}

#endif

// The coefficients in raster order from their zigzag scan, and a non-zero mark for each row that holds any.
inline void Unscan(const int* scanned, double* coefficients, int* rowUsed) {
    // The scan visits each raster place once, so coefficients is completely written. rowUsed is
    // only ORed into and must be zero on entry. Scan place 2, for example, goes to raster place 8,
    // which marks row 1.
    for (int k = 0; k < 64; ++k) {
        const int at = H263::kZigzag[k];
        coefficients[at] = scanned[k];
        rowUsed[at >> 3] |= scanned[k];
    }
}

#if defined(KT_VIDEO_AVX)
// InverseTransform's sums four at a time (AVX, for machines that have it): each lane adds the same
// terms in the same order, without fused products, which gives the same bits.
[[gnu::target("avx")]] void InverseTransformAvx(const double (*table)[8], const int* scanned, int* block,
                                                int stride) {
    // Unscan's coefficients and marks: the levels in raster order, then eight a row at a time.
    alignas(32) double coefficients[64], rows[64];
    alignas(16) int natural[64];
#pragma GCC unroll 64
    for (int k = 0; k < 64; ++k)
        natural[kScan[k]] = scanned[k];
    int rowUsed[8];
#pragma GCC unroll 8
    for (int v = 0; v < 8; ++v) {
        const __m128i lo = _mm_load_si128(reinterpret_cast<const __m128i*>(natural + 8 * v));
        const __m128i hi = _mm_load_si128(reinterpret_cast<const __m128i*>(natural + 8 * v + 4));
        const __m128i any = _mm_or_si128(lo, hi);
        rowUsed[v] = _mm_testz_si128(any, any) ? 0 : 1;
        _mm256_store_pd(coefficients + 8 * v, _mm256_cvtepi32_pd(lo));
        _mm256_store_pd(coefficients + 8 * v + 4, _mm256_cvtepi32_pd(hi));
    }
    int used[8], usedCount = 0;
    for (int v = 0; v < 8; ++v) {
        if (rowUsed[v] == 0)
            continue;
        // Only rows with a level are transformed and listed. The other rows of the buffer stay
        // unset, so the column pass must go through used and not through all eight rows.
        used[usedCount++] = v;
        const double* c = coefficients + v * 8;
        // Every term, those of zero coefficients too: they add zeros, which change no sum (at most the
        // sign of a zero one, which the rounding below does not see).
        __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
#pragma GCC unroll 8
        for (int u = 0; u < 8; ++u) {
            // table[u] holds the basis function of frequency u at the eight sample positions.
            // Adding it, scaled by one coefficient, advances all eight sums of the row by one
            // term.
            const __m256d f = _mm256_set1_pd(c[u]);
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_loadu_pd(table[u]), f));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_loadu_pd(table[u] + 4), f));
        }
        _mm256_store_pd(rows + v * 8, s0);
        _mm256_store_pd(rows + v * 8 + 4, s1);
    }
    if (usedCount == 0) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                block[y * stride + x] = 0;
        return;
    }
    const __m256d low = _mm256_set1_pd(-256.0), high = _mm256_set1_pd(255.0), half = _mm256_set1_pd(0.5);
#pragma GCC unroll 2
    for (int y = 0; y < 8; ++y) {
        __m256d s[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
        for (int t = 0; t < usedCount; ++t) {
            const __m256d f = _mm256_set1_pd(table[used[t]][y]);
            const double* row = rows + used[t] * 8;
            for (int h = 0; h < 2; ++h)
                s[h] = _mm256_add_pd(s[h], _mm256_mul_pd(f, _mm256_load_pd(row + 4 * h)));
        }
        for (int h = 0; h < 2; ++h) {
            // Adding one half and taking the floor rounds to the nearest whole number. The clamp
            // to -256..255 comes first, so the conversion to 32 bits sees only small values.
            const __m256d v = _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(s[h], half), low), high);
            // floor: truncation, less one where that rounded a negative value up.
            const __m128i truncated = _mm256_cvttpd_epi32(v);
            // For v = -2.3 truncation gives -2; since v is below that, the lane's mask is -1 and
            // the sum is -3, the floor. For v = 2.7 the mask is 0 and 2 stands.
            const __m256d up = _mm256_cmp_pd(v, _mm256_cvtepi32_pd(truncated), _CMP_LT_OQ);
            // The comparison gives masks 64 bits wide. Packing the two halves shrinks each to 32
            // bits, still 0 or -1, in column order, ready to be added to the truncated values.
            const __m128i upLanes = _mm_packs_epi32(_mm256_castsi256_si128(_mm256_castpd_si256(up)),
                                                    _mm256_extractf128_si256(_mm256_castpd_si256(up), 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(block + y * stride + 4 * h),
                             _mm_add_epi32(truncated, upLanes));
        }
    }
}
#endif

// Bit k set where the level at scan place k is non-zero.
uint64_t NonZeroLevels(const int* c) {
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Sixteen levels at a time are compared with zero, and the results packed down to one byte
    // each in unchanged order. The byte mask then has a bit for each zero level, so it is
    // inverted; the cast to 16 bits drops the ones that the inversion sets above them.
    for (int k = 0; k < 64; k += 16) {
        auto at = [&](int n) {
            return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k + n)), zero);
        };
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(at(0), at(4)), _mm_packs_epi32(at(8), at(12)));
        mask |= uint64_t(uint16_t(~_mm_movemask_epi8(bytes))) << k;
    }
#else
    for (int k = 0; k < 64; ++k)
        mask |= uint64_t(c[k] != 0) << k;
#endif
    return mask;
}

} // namespace

// x and y are luma pixels of the block's top left corner. The whole 16 x 16 block must lie inside
// the current plane, as nothing here clips at its edge.
void KTVideoEncoder::FetchLuma(int x, int y, Macroblock& mb) const {
    const uint8_t* src = m_current.y.data() + size_t(y) * size_t(m_codedWidth) + size_t(x);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i* out = reinterpret_cast<__m128i*>(mb.v + kLumaOffset);
    for (int j = 0; j < 16; ++j, src += m_codedWidth, out += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(lo, zero));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(lo, zero));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(hi, zero));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(hi, zero));
    }
#else
    for (int j = 0; j < 16; ++j, src += m_codedWidth)
        for (int i = 0; i < 16; ++i)
            mb.v[kLumaOffset + j * 16 + i] = src[i];
#endif
}

void KTVideoEncoder::FetchChroma(int x, int y, Macroblock& mb) const {
    // x and y are luma pixels here as well, and chroma has half the resolution both ways. The
    // macroblock at (32, 16) starts at column 16 of chroma row 8.
    const size_t start = size_t(y / 2) * size_t(m_chromaWidth) + size_t(x / 2);
    const uint8_t* cr = m_current.cr.data() + start;
    const uint8_t* cb = m_current.cb.data() + start;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto widen = [&](const uint8_t* src, int* out) {
        // Loads only the eight bytes that belong to the block, so that the last block of the last
        // row does not read past the plane.
        const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(v, zero));
    };
    for (int j = 0; j < 8; ++j, cr += m_chromaWidth, cb += m_chromaWidth) {
        widen(cr, mb.v + kCrOffset + j * 8);
        widen(cb, mb.v + kCbOffset + j * 8);
    }
#else
    for (int j = 0; j < 8; ++j, cr += m_chromaWidth, cb += m_chromaWidth)
        for (int i = 0; i < 8; ++i) {
            mb.v[kCrOffset + j * 8 + i] = cr[i];
            mb.v[kCbOffset + j * 8 + i] = cb[i];
        }
#endif
}

void KTVideoEncoder::ForwardTransform(const int* block, int stride, int* scanned) {
    float in[64], rows[64], out[64];
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
            in[j * 8 + i] = float(block[j * stride + i]);
    // Rows first, columns second. TransformQuantise keeps the same order, which its
    // single-precision results depend on to match these bit for bit.
    for (int j = 0; j < 8; ++j)
        Forward8(in + j * 8, 1, rows + j * 8, 1);
    for (int i = 0; i < 8; ++i)
        Forward8(rows + i, 8, out + i, 8);
    for (int k = 0; k < 64; ++k)
        scanned[k] = int(out[H263::kZigzag[k]]); // truncation toward zero
}

void KTVideoEncoder::InverseTransform(const int* scanned, int* block, int stride) const {
#if defined(KT_VIDEO_AVX)
    // The path is chosen by the encoder's own setting, which SetWideVectors turns on only where
    // the machine has AVX; that makes this call valid without a further test.
    if (m_wideVectors) {
        InverseTransformAvx(m_inverseTable, scanned, block, stride);
        return;
    }
#endif
    // Separable double-precision sums, each in the order of its terms; the terms of zero coefficients
    // and of all-zero rows are left out, which changes no sum (a sum that starts at +0 never becomes -0).
    double coefficients[64], rows[64];
    int rowUsed[8] = {};
    Unscan(scanned, coefficients, rowUsed);
    int used[8], usedCount = 0;
    for (int v = 0; v < 8; ++v) {
        if (rowUsed[v] == 0)
            continue;
        used[usedCount++] = v;
        const double* c = coefficients + v * 8;
        // Lists the places of the row's non-zero coefficients in rising order, so that sparse
        // rows, common after quantisation, cost only a few products while the order of addition
        // stays fixed.
        int terms[8], termCount = 0;
        for (int u = 0; u < 8; ++u)
            if (c[u] != 0)
                terms[termCount++] = u;
#if defined(__SSE2__)
        // All eight sums at once, each adding its terms in order.
        __m128d s[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
        for (int t = 0; t < termCount; ++t) {
            const __m128d f = _mm_set1_pd(c[terms[t]]);
            const double* basis = m_inverseTable[terms[t]];
            for (int h = 0; h < 4; ++h)
                s[h] = _mm_add_pd(s[h], _mm_mul_pd(_mm_loadu_pd(basis + 2 * h), f));
        }
        for (int h = 0; h < 4; ++h)
            _mm_storeu_pd(rows + v * 8 + 2 * h, s[h]);
#else
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int t = 0; t < termCount; ++t)
                s += m_inverseTable[terms[t]][x] * c[terms[t]];
            rows[v * 8 + x] = s;
        }
#endif
    }
    // A block without any level has a zero inverse transform. Answering it here also spares the
    // column pass from running with an empty list.
    if (usedCount == 0) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                block[y * stride + x] = 0;
        return;
    }
#if defined(__SSE2__)
    // The columns' sums two columns at a time, each lane adding the same terms in the same order.
    // Clamping before the floor is the same as after it, for bounds that are whole numbers.
    const __m128d low = _mm_set1_pd(-256.0), high = _mm_set1_pd(255.0), half = _mm_set1_pd(0.5);
    for (int y = 0; y < 8; ++y) {
        __m128d s[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
        for (int t = 0; t < usedCount; ++t) {
            const __m128d f = _mm_set1_pd(m_inverseTable[used[t]][y]);
            const double* row = rows + used[t] * 8;
            for (int h = 0; h < 4; ++h)
                s[h] = _mm_add_pd(s[h], _mm_mul_pd(f, _mm_loadu_pd(row + 2 * h)));
        }
        __m128i floors[4];
        for (int h = 0; h < 4; ++h) {
            const __m128d v = _mm_min_pd(_mm_max_pd(_mm_add_pd(s[h], half), low), high);
            // floor: truncation, less one where that rounded a negative value up.
            const __m128i truncated = _mm_cvttpd_epi32(v);
            const __m128d up = _mm_cmplt_pd(v, _mm_cvtepi32_pd(truncated));
            // Each comparison mask is 64 bits wide, so lanes 0 and 2 carry the two answers and are
            // moved beside the two truncated values. The upper two lanes hold nothing of use, and
            // the unpacking below takes only the lower ones.
            floors[h] =
                _mm_add_epi32(truncated, _mm_shuffle_epi32(_mm_castpd_si128(up), _MM_SHUFFLE(3, 3, 2, 0)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + y * stride),
                         _mm_unpacklo_epi64(floors[0], floors[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + y * stride + 4),
                         _mm_unpacklo_epi64(floors[2], floors[3]));
    }
    return;
#endif
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) {
            double s = 0;
            for (int t = 0; t < usedCount; ++t)
                s += m_inverseTable[used[t]][y] * rows[used[t] * 8 + x];
            block[y * stride + x] = Clamp(int(std::floor(s + 0.5)), -256, 255);
        }
}

void KTVideoEncoder::Quantise(int* c, int qp, int type) {
    int start = 0;
    // The intra DC level is a fixed division by 8, independent of qp, and stays within 1..254. A
    // coefficient of 800 gives 100, and one of 5 gives 1 rather than 0.
    if (IsIntra(type)) {
        c[0] = Clamp(c[0] / 8, 1, 254);
        start = 1;
    }
    for (int k = start; k < 64; ++k) {
        const int a = std::abs(c[k]);
        int level;
        if (IsIntra(type)) {
            level = a / (2 * qp);
        } else {
            // Inter residuals lose qp / 2 before the division, which widens the range that
            // quantises to zero. With qp 5 a residual coefficient needs a magnitude of 12 for
            // level 1, an intra one only 10.
            const int n = a - qp / 2;
            level = n < 0 ? 0 : n / (2 * qp);
        }
        level = level > kLevelLimit ? kLevelLimit : level;
        c[k] = c[k] < 0 ? -level : level;
    }
}

void KTVideoEncoder::Dequantise(int* c, int qp, int type) {
    // The loop treats all 64 places as AC levels and overwrites place 0, so the DC level is kept
    // aside and restored as eight times its value at the end.
    const int dc = c[0];
#if defined(__SSE2__)
    // Eight levels at a time in 16 bits: qp (2 |q| + 1) is at most 31 * 2047, within 16 bits unsigned.
    const __m128i scale = _mm_set1_epi16(int16_t(qp)), one = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    const __m128i even = _mm_set1_epi16(int16_t(qp % 2 == 0 ? 1 : 0)), top = _mm_set1_epi16(2047);
#pragma GCC unroll 8
    for (int k = 0; k < 64; k += 8) {
        __m128i* at = reinterpret_cast<__m128i*>(c + k);
        // Levels are limited to 1023 either way, so packing them to 16 bits loses nothing.
        const __m128i q = _mm_packs_epi32(_mm_loadu_si128(at), _mm_loadu_si128(at + 1));
        const __m128i negative = _mm_cmplt_epi16(q, zero);
        const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(q, negative), negative);
        // The magnitude is rebuilt as qp (2 |q| + 1), less one for an even qp. Level -3 at qp 5
        // gives 5 * 7 = 35, so -35; level 3 at qp 6 gives 42 - 1 = 41.
        __m128i r = _mm_sub_epi16(
            _mm_mullo_epi16(scale, _mm_add_epi16(_mm_add_epi16(magnitude, magnitude), one)), even);
        // Subtracting the unsigned saturated excess over 2047 is an unsigned minimum. A signed
        // minimum would fail, since products above 32767 look negative in 16 bits.
        r = _mm_sub_epi16(r, _mm_subs_epu16(r, top)); // at most 2047
        // Puts the sign back and clears the places whose level was zero, for which the formula
        // would have left about qp instead.
        r = _mm_andnot_si128(_mm_cmpeq_epi16(q, zero), _mm_sub_epi16(_mm_xor_si128(r, negative), negative));
        const __m128i sign = _mm_srai_epi16(r, 15);
        _mm_storeu_si128(at, _mm_unpacklo_epi16(r, sign));
        _mm_storeu_si128(at + 1, _mm_unpackhi_epi16(r, sign));
    }
    if (IsIntra(type))
        c[0] = dc * 8;
    return;
#endif
    for (int k = 0; k < 64; ++k) {
        const int q = c[k];
        if (q == 0)
            continue;
        int r = qp * (2 * std::abs(q) + 1);
        if (qp % 2 == 0)
            r -= 1;
        // Decoders keep reconstructed coefficients within 12 bits.
        r = r > 2047 ? 2047 : r;
        c[k] = q < 0 ? (-r < -2048 ? -2048 : -r) : r;
    }
    if (IsIntra(type))
        c[0] = dc * 8;
}

// Chooses the path by what the machine offers, as a static function cannot see an encoder's
// setting. TransformMacroblock passes m_wideVectors to the longer form instead.
bool KTVideoEncoder::ForwardQuantise(const int* block, int stride, int qp, int type, int* scanned,
                                     bool zeroes) {
    return ForwardQuantise(block, stride, qp, type, scanned, zeroes, MachineHasWideVectors());
}

bool KTVideoEncoder::ForwardQuantise(const int* block, int stride, int qp, int type, int* scanned,
                                     bool zeroes, bool wide) {
    const bool intra = IsIntra(type);
    if (!intra) {
        // No coefficient exceeds 0.2405 (the square of the largest basis value, cos(pi/16)/2) times the
        // block's sum of magnitudes, nor (the transform keeping the sum of squares) the root of its sum
        // of squares. Below the threshold of the first level (qp / 2 + 2 qp), by a margin far above the
        // transform's rounding, every level is zero.
        const int threshold = qp / 2 + 2 * qp;
        int magnitude = 0, squares = 0;
#if defined(__SSE2__)
        __m128i sum = _mm_setzero_si128(), sumSquares = _mm_setzero_si128();
        for (int j = 0; j < 8; ++j) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + j * stride));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + j * stride + 4));
            for (__m128i v : {lo, hi}) {
                const __m128i negative = _mm_srai_epi32(v, 31);
                sum = _mm_add_epi32(sum, _mm_sub_epi32(_mm_xor_si128(v, negative), negative));
            }
            const __m128i narrow = _mm_packs_epi32(lo, hi);
            // Each product sum adds the squares of two neighbours. With values within -4095..4095
            // the total of 64 squares is at most about 1.07e9, which still fits in a signed 32-bit
            // number.
            sumSquares = _mm_add_epi32(sumSquares, _mm_madd_epi16(narrow, narrow));
        }
        auto total = [](__m128i v) {
            v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
            return _mm_cvtsi128_si32(_mm_add_epi32(v, _mm_srli_si128(v, 4)));
        };
        magnitude = total(sum);
        squares = total(sumSquares);
#else
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const int v = block[j * stride + i];
                magnitude += std::abs(v);
                squares += v * v;
            }
#endif
        // Either bound alone is enough. With threshold 12, a sum of magnitudes below 48 limits
        // each coefficient to about 11.3; a sum of squares up to 142 (14200 < 14256) limits it to
        // about 11.9. The comparison of squares is made in 64 bits because of the factor 100.
        if (magnitude < 4 * threshold || int64_t(squares) * 100 < int64_t(threshold) * threshold * 99) {
            for (int k = 0; zeroes && k < 64; ++k)
                scanned[k] = 0;
            return false;
        }
    }
    return TransformQuantise(block, stride, qp, type, scanned, zeroes, wide);
}

// Picks one of three implementations with equal results. It does not repeat the inter test, so
// calling it for a block that would pass that test is correct but does needless work.
bool KTVideoEncoder::TransformQuantise(const int* block, int stride, int qp, int type, int* scanned,
                                       bool zeroes, bool wide) {
    const bool intra = IsIntra(type);
#if defined(KT_VIDEO_AVX)
    // The machine is asked again, so that wide = true from a caller falls back to the SSE2 path
    // instead of executing instructions the processor does not have.
    if (wide && MachineHasWideVectors())
        return TransformQuantiseAvx(block, stride, qp, intra, scanned, zeroes);
#else
    (void)wide;
#endif
#if defined(__SSE2__)
    // The rows' transform is the columns' transform of the transposed block; the columns' transform
    // follows on the transposed rows. Each lane does what ForwardTransform does for its sample.
    __m128 rows[8][2], t[8][2], in[8], out[8];
    for (int j = 0; j < 8; ++j)
        for (int h = 0; h < 2; ++h)
            rows[j][h] = _mm_cvtepi32_ps(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + j * stride + 4 * h)));
    Transpose8(rows, t);
    // Four lanes cover half a block, so each pass runs twice, once for each half. Forward8x4 needs
    // its eight inputs side by side, hence the copying into in and out.
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < 8; ++k)
            in[k] = t[k][h];
        Forward8x4(in, out);
        for (int k = 0; k < 8; ++k)
            t[k][h] = out[k];
    }
    Transpose8(t, rows);
    // Quantisation in single precision, exact for these small whole numbers. A block whose largest
    // magnitude quantises to zero is all zero levels.
    const __m128 inverse = _mm_set1_ps(1.0f / float(2 * qp));
    const __m128 offset = _mm_set1_ps(intra ? 0.0f : float(qp / 2)), zero = _mm_setzero_ps();
    const __m128 half = _mm_set1_ps(0.5f), limit = _mm_set1_ps(float(kLevelLimit));
    const __m128 sign = _mm_set1_ps(-0.0f);
    alignas(16) int natural[64];
    __m128 coefficients[8][2];
    __m128 largest = zero;
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < 8; ++k)
            in[k] = rows[k][h];
        Forward8x4(in, out);
        for (int k = 0; k < 8; ++k) {
            const __m128 c = _mm_cvtepi32_ps(_mm_cvttps_epi32(out[k]));
            coefficients[k][h] = c;
            // The intra DC coefficient is quantised apart.
            largest =
                _mm_max_ps(largest, k == 0 && h == 0 && intra ? _mm_move_ss(_mm_andnot_ps(sign, c), zero)
                                                              : _mm_andnot_ps(sign, c));
        }
    }
    const int dc = int(_mm_cvtss_f32(coefficients[0][0]));
    // Two folds bring the largest of the four lanes into lane 0, where the comparison reads it.
    largest = _mm_max_ps(largest, _mm_shuffle_ps(largest, largest, _MM_SHUFFLE(1, 0, 3, 2)));
    largest = _mm_max_ps(largest, _mm_shuffle_ps(largest, largest, _MM_SHUFFLE(2, 3, 0, 1)));
    if (_mm_cvtss_f32(largest) - float(intra ? 0 : qp / 2) < float(2 * qp)) {
        for (int k = 0; (zeroes || intra) && k < 64; ++k)
            scanned[k] = 0;
        if (intra)
            scanned[0] = Clamp(dc / 8, 1, 254);
        return false;
    }
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < 8; ++k) {
            const __m128 c = coefficients[k][h];
            // A magnitude inside the dead zone would go negative after the subtraction; the
            // maximum with zero keeps it at 0, as Quantise does with n < 0. The coefficient's sign
            // is kept apart and joined again after the limit.
            const __m128 n = _mm_max_ps(_mm_sub_ps(_mm_andnot_ps(sign, c), offset), zero);
            // (n + 1/2) / (2 qp) lies at least 1 / (4 qp) from a whole number, far beyond the product's
            // rounding (n is a whole number below 2^15): its truncation is the quotient.
            const __m128 q =
                _mm_or_ps(_mm_min_ps(_mm_mul_ps(_mm_add_ps(n, half), inverse), limit), _mm_and_ps(c, sign));
            _mm_store_si128(reinterpret_cast<__m128i*>(natural + 8 * k + 4 * h), _mm_cvttps_epi32(q));
        }
    }
    if (intra)
        natural[0] = Clamp(dc / 8, 1, 254);
    for (int k = 0; k < 64; ++k)
        scanned[k] = natural[H263::kZigzag[k]];
    // The largest magnitude gives a level of at least one.
    return true;
#else
    (void)zeroes; // the levels are written either way
    ForwardTransform(block, stride, scanned);
    Quantise(scanned, qp, type);
    // The intra DC level is at least 1, so counting it would make every intra block report levels.
    // Starting at 1 keeps the answer to the AC levels, as on the other paths.
    for (int k = intra ? 1 : 0; k < 64; ++k)
        if (scanned[k] != 0)
            return true;
    return false;
#endif
}

int KTVideoEncoder::TransformMacroblock(const Macroblock& mb, int qp, int type, Coefficients& out,
                                        bool zeroes) const {
    // Bit 0x20 >> b is set when block b has a level, the intra DC aside, which is the pattern
    // FindCodedBlockPattern would find by scanning the finished levels. Levels in Y1 and Cb only
    // give 0x20 | 0x02 = 0x22.
    int pattern = 0;
    for (int b = 0; b < 6; ++b)
        if (ForwardQuantise(mb.v + kBlocks[b].offset, kBlocks[b].stride, qp, type, out.c[b], zeroes,
                            m_wideVectors))
            pattern |= 0x20 >> b;
    return pattern;
}

// zeroes is passed as false, so out holds valid levels only for blocks in the answered pattern;
// the others keep whatever an earlier macroblock left. Hand the answer to PutBlocks and to the
// ReconstructMacroblock that takes a pattern. Deriving a pattern from out afterwards would pick up
// stale levels.
int KTVideoEncoder::TransformInterMacroblock(const Macroblock& mb, int qp, int type, Coefficients& out,
                                             int below) const {
    int pattern = 0;
    for (int b = 0; b < 6; ++b)
        if ((below & (0x20 >> b)) == 0 && TransformQuantise(mb.v + kBlocks[b].offset, kBlocks[b].stride, qp,
                                                            type, out.c[b], false, m_wideVectors))
            pattern |= 0x20 >> b;
    return pattern;
}

void KTVideoEncoder::ReconstructMacroblock(const Coefficients& coefficients, Macroblock& mb, int qp,
                                           int type) const {
    // Finds the pattern from the levels themselves, so all six blocks must have been written,
    // zeros included. Results of a transform made without zeroes belong in the overload below,
    // with their pattern.
    ReconstructMacroblock(coefficients, mb, qp, type,
                          IsIntra(type) ? 0x3F : FindCodedBlockPattern(coefficients, type));
}

void KTVideoEncoder::ReconstructMacroblock(const Coefficients& coefficients, Macroblock& mb, int qp, int type,
                                           int pattern) const {
    // An intra block always carries a DC level of at least 1, even with its pattern bit clear, so
    // none of the six may be taken for zero.
    if (IsIntra(type))
        pattern = 0x3F;
    for (int b = 0; b < 6; ++b) {
        if ((pattern & (0x20 >> b)) == 0) {
            // All levels zero: so is the inverse transform.
            int* block = mb.v + kBlocks[b].offset;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    block[y * kBlocks[b].stride + x] = 0;
            continue;
        }
        // Dequantise works in place. The copy leaves the quantised levels intact for the caller,
        // who may still have to write them to the stream.
        int levels[64];
        for (int k = 0; k < 64; ++k)
            levels[k] = coefficients.c[b][k];
        Dequantise(levels, qp, type);
        InverseTransform(levels, mb.v + kBlocks[b].offset, kBlocks[b].stride);
    }
}

// Inverse transform results reach from -256 to 255, and intra samples must be brought back to
// 0..255 before they are stored. StoreReconstruction relies on this: outside that range its SIMD
// path would saturate while the plain casts wrap around.
void KTVideoEncoder::ClipMacroblock(Macroblock& mb) {
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi32(255);
    for (int k = 0; k < 384; k += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(mb.v + k);
        __m128i v = _mm_loadu_si128(at);
        // The arithmetic shift gives all ones for a negative value and zero otherwise, so the
        // masking turns negative values into 0 and leaves the rest.
        v = _mm_andnot_si128(_mm_srai_epi32(v, 31), v); // below 0: 0
        const __m128i over = _mm_cmpgt_epi32(v, top);
        _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(over, v), _mm_and_si128(over, top)));
    }
#else
    for (int& v : mb.v)
        v = Clamp(v, 0, 255);
#endif
}

// Unlike FetchLuma and FetchChroma, the position counts macroblocks, not pixels: column 2, row 1
// is luma (32, 16) and chroma (16, 8). The record must already be clipped and the reconstruction
// planes allocated.
void KTVideoEncoder::StoreReconstruction(int column, int row, const Macroblock& mb) {
    uint8_t* y =
        m_currentReconstruction.y.data() + size_t(16 * row) * size_t(m_codedWidth) + size_t(16 * column);
#if defined(__SSE2__)
    // Samples within 0..255 pack without saturating.
    const __m128i* in = reinterpret_cast<const __m128i*>(mb.v + kLumaOffset);
    for (int j = 0; j < 16; ++j, y += m_codedWidth, in += 4) {
        const __m128i lo = _mm_packs_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
        const __m128i hi = _mm_packs_epi32(_mm_loadu_si128(in + 2), _mm_loadu_si128(in + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y), _mm_packus_epi16(lo, hi));
    }
#else
    for (int j = 0; j < 16; ++j, y += m_codedWidth)
        for (int i = 0; i < 16; ++i)
            y[i] = uint8_t(mb.v[kLumaOffset + j * 16 + i]);
#endif
    const size_t start = size_t(8 * row) * size_t(m_chromaWidth) + size_t(8 * column);
    uint8_t* cr = m_currentReconstruction.cr.data() + start;
    uint8_t* cb = m_currentReconstruction.cb.data() + start;
#if defined(__SSE2__)
    auto narrow = [](const int* in, uint8_t* dst) {
        const __m128i v = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
    };
    for (int j = 0; j < 8; ++j, cr += m_chromaWidth, cb += m_chromaWidth) {
        narrow(mb.v + kCrOffset + j * 8, cr);
        narrow(mb.v + kCbOffset + j * 8, cb);
    }
#else
    for (int j = 0; j < 8; ++j, cr += m_chromaWidth, cb += m_chromaWidth)
        for (int i = 0; i < 8; ++i) {
            cr[i] = uint8_t(mb.v[kCrOffset + j * 8 + i]);
            cb[i] = uint8_t(mb.v[kCbOffset + j * 8 + i]);
        }
#endif
}

int KTVideoEncoder::FindCodedBlockPattern(const Coefficients& coefficients, int type) {
    const int start = IsIntra(type) ? 1 : 0;
    int pattern = 0;
#if defined(__SSE2__)
    // Intra blocks leave their first coefficient (the DC level) out of the test.
    const __m128i first = _mm_set_epi32(-1, -1, -1, start ? 0 : -1);
    for (int b = 0; b < 6; ++b) {
        const __m128i* c = reinterpret_cast<const __m128i*>(coefficients.c[b]);
        __m128i any = _mm_and_si128(_mm_loadu_si128(c), first);
        for (int k = 1; k < 16; ++k)
            any = _mm_or_si128(any, _mm_loadu_si128(c + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xFFFF)
            pattern |= 0x20 >> b;
    }
#else
    for (int b = 0; b < 6; ++b)
        for (int k = start; k < 64; ++k)
            if (coefficients.c[b][k] != 0) {
                pattern |= 0x20 >> b;
                break;
            }
#endif
    return pattern;
}

// A null writer is accepted and answers 0: nothing is written and no bits are counted. WriteBlocks
// does the same, whereas WriteEvent needs a writer.
int KTVideoEncoder::WriteMacroblockHeader(KTBitWriter* writer, int type, int cod, int pattern,
                                          int dquant) const {
    return writer == nullptr ? 0 : PutMacroblockHeader(*writer, type, cod, pattern, dquant);
}

// Writes the macroblock layer's header and answers its length in bits. The layout depends on
// m_pictureType, which must therefore be set for the picture before its first macroblock: type 0
// (intra picture) has no COD bit and uses the intra MCBPC table.
template <class Bits>
int KTVideoEncoder::PutMacroblockHeader(Bits& writer, int type, int cod, int pattern, int dquant) const {
    int bits = 0;
    const bool inter = m_pictureType != 0;
    if (inter) {
        writer.WriteBits(cod, 1);
        ++bits;
        // A set COD bit stands for the whole macroblock; nothing more is sent for it, so the
        // caller must write no blocks after it.
        if (cod != 0)
            return bits;
    }
    // The pattern is sent in two codes: its low two bits (Cb, Cr) with the macroblock type, its
    // upper four (the luma blocks) as CBPY. Pattern 0x22 splits into 2 and 8.
    const int cbpc = pattern & 3;
    bits += Put(writer, inter ? H263::InterMCBPC(type, cbpc) : H263::IntraMCBPC(type, cbpc));
    const int luma = pattern >> 2;
    // The code table is indexed by the intra meaning; inter macroblocks use the same codes for the
    // complemented pattern. Luma pattern 8 (Y1 only) is looked up as 8 for intra and as 7 for
    // inter.
    bits += Put(writer, H263::CBPY(IsIntra(type) ? luma : luma ^ 15));
    if (type == kInterQ || type == kIntraQ) {
        // Indexed by dquant + 2. Zero has no code of its own and shares the bits of -1, so the
        // types with a quantiser change need a dquant other than 0.
        static constexpr int kDquant[5] = {1, 0, 0, 2, 3}; // -2, -1, (0), +1, +2
        writer.WriteBits(kDquant[Clamp(dquant, -2, 2) + 2], 2);
        bits += 2;
    }
    return bits;
}

int KTVideoEncoder::WriteEvent(KTBitWriter* writer, int last, int run, int value) {
    return PutEvent(*writer, last, run, value);
}

template <class Bits> int KTVideoEncoder::PutEvent(Bits& writer, int last, int run, int value) {
    const int level = std::abs(value);
    // A length of 0 in the table means that the combination has no short code and goes through the
    // escape below. Short codes are for the magnitude, with one further bit for the sign.
    const H263Code& code = H263::TCOEF(last, run, level);
    if (code.bits > 0) {
        writer.WriteBits(int(code.code), code.bits);
        writer.WriteBits(value < 0 ? 1 : 0, 1);
        return code.bits + 1;
    }
    writer.WriteBits(int(H263::kEscape.code), H263::kEscape.bits);
    // Seven bits in two's complement hold magnitudes up to 63, and larger ones take eleven, which
    // is enough for kLevelLimit. The value -70, for instance, goes out as 2048 - 70 = 1978.
    const bool wide = level >= 64;
    writer.WriteBits(wide ? 1 : 0, 1);
    writer.WriteBits(last, 1);
    writer.WriteBits(run, 6);
    writer.WriteBits(value, wide ? 11 : 7);
    // The lengths count seven bits for the escape code, one each for the size flag and last, six
    // for run, and then 7 or 11 for the level.
    return wide ? 26 : 22;
}

int KTVideoEncoder::WriteBlocks(KTBitWriter* writer, const Coefficients& coefficients, int type,
                                int pattern) const {
    return writer == nullptr ? 0 : PutBlocks(*writer, coefficients, type, pattern);
}

template <class Bits>
int KTVideoEncoder::PutBlocks(Bits& writer, const Coefficients& coefficients, int type, int pattern) const {
    const bool intra = IsIntra(type);
    int bits = 0;
    for (int b = 0; b < 6; ++b) {
        // Inter blocks outside the pattern are skipped without reading their levels, which may be
        // stale. Intra blocks are visited regardless, because the DC level is sent for each of
        // them.
        if (!intra && (pattern & (0x20 >> b)) == 0)
            continue;
        const int* c = coefficients.c[b];
        int start = 0;
        if (intra) {
            // H.263 does not allow the code 1000 0000 for an intra DC level, so level 128 is sent
            // as 255. The level itself stays within 1..254, so 255 has no other meaning.
            writer.WriteBits(c[0] == 128 ? 255 : c[0], 8);
            bits += 8;
            start = 1;
        }
        // The non-zero levels bit by bit: each event's run is the gap since the one before.
        uint64_t levels = NonZeroLevels(c) & (~uint64_t(0) << start);
        // previous starts one place before the first codable level, so the first run counts from
        // there. Intra levels at places 1, 4 and 9 give the runs 0, 2 and 4, and the third event
        // has last set because no bit remains. A block with no levels writes no event.
        for (int previous = start - 1; levels != 0;) {
            const int k = __builtin_ctzll(levels);
            levels &= levels - 1;
            bits += PutEvent(writer, levels == 0 ? 1 : 0, k - previous - 1, c[k]);
            previous = k;
        }
    }
    return bits;
}

// The template bodies are visible only in this source file, so the PictureBits versions are
// instantiated here for other source files to link against.
template int KTVideoEncoder::PutMacroblockHeader(PictureBits&, int, int, int, int) const;
template int KTVideoEncoder::PutBlocks(PictureBits&, const Coefficients&, int, int) const;

double KTVideoEncoder::EncodeKeyFrame() {
    BeginPicture();
    // StoreReconstruction writes through raw plane pointers, so the planes must have their size
    // before the first macroblock.
    m_currentReconstruction.Allocate(m_codedWidth, m_codedHeight);
    // The bits must go out in the order the decoder reads them: video tag header, picture header,
    // then the macroblocks row by row from the left.
    PutVideoTagHeader(m_picture);
    PutPictureHeader(m_picture);
    const int qp = m_quantiser;
    double sum = 0;
    Macroblock mb;
    Coefficients coefficients;
    for (int row = 0; row < m_mbRows; ++row)
        for (int column = 0; column < m_mbColumns; ++column) {
            FetchLuma(16 * column, 16 * row, mb);
            FetchChroma(16 * column, 16 * row, mb);
            const int pattern = TransformMacroblock(mb, qp, kIntra, coefficients);
            sum += PutMacroblockHeader(m_picture, kIntra, 0, pattern, 0);
            sum += PutBlocks(m_picture, coefficients, kIntra, pattern);
            // The image is rebuilt from the quantised levels, not taken from the source, so that
            // later predicted pictures start from what a decoder has and errors do not build up.
            // The result overwrites the samples in mb, which are no longer needed once the levels
            // are made.
            ReconstructMacroblock(coefficients, mb, qp, kIntra, 0x3F);
            ClipMacroblock(mb);
            StoreReconstruction(column, row, mb);
        }
    // One quantiser serves the whole key frame, so the mean needs no averaging.
    m_meanQuantiser = qp;
    const uint32_t length = WriteTag(false);
    return double(length) + sum + 11;
}
