// The active curves stepped four at a time in the lanes of AVX2 registers. Each lane computes what
// StepCurve and FinishCurve (KTRasterEdges.cpp) compute for one curve: the same 64-bit integer steps, the
// same tests, and where the position is a quotient taken through doubles the same division of the same
// two doubles, truncated the same way. The numerator is formed as the product of the two factors as
// doubles, which is exact (both below 2^26, their product below 2^52), so it is the double the integer
// product converts to. Lanes whose quotient needs the integer division take it one by one, as StepCurve
// does. This file is built with -ffp-contract=off and uses no fused multiply-add; everything in it is
// built for AVX2 and called only where kt::MachineHasAvx2 holds.

#include <cstdint>

#include <immintrin.h>

#include "movie/KTRasterCurves.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

// Lanes holding integers of magnitude below 2^51 as doubles (exact): the integer added to the bits of
// 2^52 + 2^51, which is then taken away.
inline __m256d ToDouble(__m256i v) {
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(v, _mm256_castpd_si256(magic))), magic);
}

inline __m256i Load(const int64_t* v, size_t k) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + k));
}

inline void Store(int64_t* v, size_t k, __m256i x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + k), x);
}

// StepCurve's position for one curve whose quotient is not taken through the vector division.
inline int64_t PositionOne(int64_t fineX, int64_t fineY, int64_t prevX, int64_t prevY, int64_t y) {
    if (!(fineY > prevY && fineY >= y && y >= prevY))
        return fineX;
    const int64_t dx = fineX - prevX, dy = y - prevY, span = fineY - prevY;
    if (dx < (int64_t(1) << 26) && dx > -(int64_t(1) << 26) && dy < (int64_t(1) << 26))
        return prevX + int64_t(double(dx * dy) / double(span));
    if (dx < (int64_t(1) << 31) && dx > -(int64_t(1) << 31) && dy < (int64_t(1) << 31))
        return prevX + dx * dy / span;
    return prevX + int64_t((__int128)dx * dy / span);
}

} // namespace

void KTStepCurvesAvx2(KTRasterCurveLanes& c, int64_t y16, int64_t* places) {
    size_t n = c.m_count;
    // Four curves at a time while none of them ends, else one by one.
    const __m256i row = _mm256_set1_epi64x(y16);
    for (size_t k = 0; k < n;) {
        if (k + 4 <= n &&
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(Load(c.m_last.data(), k), row))) == 0xF) {
            k += 4;
            continue;
        }
        if (c.m_last[k] <= y16) {
            places[c.m_slot[k]] = KTRasterizer::kEndedX;
            c.Move(k, --n);
        } else {
            ++k;
        }
    }
    c.m_count = n;
    // The lanes past the last curve: no step left, and a whole position.
    for (size_t k = n; k < ((n + 3) & ~size_t(3)); ++k) {
        c.m_left[k] = 0;
        c.m_fineY[k] = 0;
        c.m_prevY[k] = 0;
    }
    // The arrays' places, read once: the positions written to the edges could otherwise be their own.
    int64_t* const fineXs = c.m_fineX.data();
    int64_t* const fineYs = c.m_fineY.data();
    int64_t* const prevXs = c.m_prevX.data();
    int64_t* const prevYs = c.m_prevY.data();
    int64_t* const xSteps = c.m_xStep.data();
    int64_t* const ySteps = c.m_yStep.data();
    const int64_t* const xChanges = c.m_xChange.data();
    const int64_t* const yChanges = c.m_yChange.data();
    const int64_t* const endXs = c.m_endX.data();
    const int64_t* const endYs = c.m_endY.data();
    int64_t* const lefts = c.m_left.data();
    const uint32_t* const slots = c.m_slot.data();
    const int64_t yFine = y16 << 8;
    const __m256i y = _mm256_set1_epi64x(yFine);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i limit26 = _mm256_set1_epi64x(int64_t(1) << 26);
    const __m256i minus26 = _mm256_set1_epi64x(-(int64_t(1) << 26));
    const __m256i limit51 = _mm256_set1_epi64x(int64_t(1) << 51);
    const __m256d one = _mm256_set1_pd(1.0);
    for (size_t k = 0; k < n; k += 4) {
        __m256i fineX = Load(fineXs, k), fineY = Load(fineYs, k);
        __m256i prevX = Load(prevXs, k), prevY = Load(prevYs, k);
        __m256i left = Load(lefts, k);
        __m256i stepping = _mm256_and_si256(_mm256_cmpgt_epi64(y, fineY), _mm256_cmpgt_epi64(left, zero));
        if (!_mm256_testz_si256(stepping, stepping)) {
            __m256i xStep = Load(xSteps, k), yStep = Load(ySteps, k);
            const __m256i xChange = Load(xChanges, k), yChange = Load(yChanges, k);
            const __m256i endX = Load(endXs, k), endY = Load(endYs, k);
            do {
                prevX = _mm256_blendv_epi8(prevX, fineX, stepping);
                prevY = _mm256_blendv_epi8(prevY, fineY, stepping);
                fineX = _mm256_add_epi64(fineX, _mm256_and_si256(xStep, stepping));
                fineY = _mm256_add_epi64(fineY, _mm256_and_si256(yStep, stepping));
                xStep = _mm256_add_epi64(xStep, _mm256_and_si256(xChange, stepping));
                yStep = _mm256_add_epi64(yStep, _mm256_and_si256(yChange, stepping));
                left = _mm256_add_epi64(left, stepping); // one less in the lanes stepped
                const __m256i last = _mm256_and_si256(stepping, _mm256_cmpeq_epi64(left, zero));
                fineX = _mm256_blendv_epi8(fineX, endX, last);
                fineY = _mm256_blendv_epi8(fineY, endY, last);
                stepping = _mm256_and_si256(
                    stepping, _mm256_and_si256(_mm256_cmpgt_epi64(y, fineY), _mm256_cmpgt_epi64(left, zero)));
            } while (!_mm256_testz_si256(stepping, stepping));
            Store(fineXs, k, fineX);
            Store(fineYs, k, fineY);
            Store(prevXs, k, prevX);
            Store(prevYs, k, prevY);
            Store(xSteps, k, xStep);
            Store(ySteps, k, yStep);
            Store(lefts, k, left);
        }
        // Between the last two steps: fineY > prevY, fineY >= y >= prevY.
        const __m256i between =
            _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi64(y, fineY), _mm256_cmpgt_epi64(prevY, y)),
                                _mm256_cmpgt_epi64(fineY, prevY));
        const __m256i dx = _mm256_sub_epi64(fineX, prevX);
        const __m256i dy = _mm256_sub_epi64(y, prevY);
        const __m256i span = _mm256_sub_epi64(fineY, prevY);
        const __m256i small = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi64(limit26, dx), _mm256_cmpgt_epi64(dx, minus26)),
            _mm256_and_si256(_mm256_cmpgt_epi64(limit26, dy), _mm256_cmpgt_epi64(limit51, span)));
        const __m256i quotient = _mm256_and_si256(between, small);
        const __m256d num =
            _mm256_and_pd(_mm256_mul_pd(ToDouble(dx), ToDouble(dy)), _mm256_castsi256_pd(quotient));
        const __m256d den = _mm256_blendv_pd(one, ToDouble(span), _mm256_castsi256_pd(quotient));
        const __m256i whole = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(_mm256_div_pd(num, den)));
        const __m256i base = _mm256_blendv_epi8(fineX, prevX, quotient);
        alignas(32) int64_t position[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(position), _mm256_add_epi64(base, whole));
        // Lanes between their steps whose quotient the doubles do not take: one by one.
        const int alone = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_andnot_si256(small, between)));
        if (alone) {
            alignas(32) int64_t fx[4], fy[4], px[4], py[4];
            _mm256_store_si256(reinterpret_cast<__m256i*>(fx), fineX);
            _mm256_store_si256(reinterpret_cast<__m256i*>(fy), fineY);
            _mm256_store_si256(reinterpret_cast<__m256i*>(px), prevX);
            _mm256_store_si256(reinterpret_cast<__m256i*>(py), prevY);
            for (int i = 0; i < 4; ++i)
                if (alone & (1 << i))
                    position[i] = PositionOne(fx[i], fy[i], px[i], py[i], yFine);
        }
        const uint32_t* const slot = slots + k;
        auto put = [&](size_t i) { places[slot[i]] = position[i] >> 8; };
        if (n - k >= 4) {
            put(0);
            put(1);
            put(2);
            put(3);
        } else {
            for (size_t i = 0; i < n - k; ++i)
                put(i);
        }
    }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
