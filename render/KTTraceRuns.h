#pragma once
// Row scans of the trace pass that pass over runs of cells four at a time (SSE2 where the machine has
// it, one cell at a time otherwise): the first cell of a range that differs, and the merge of the cells
// a scan wrote.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kttrace {

#if defined(__SSE2__)
inline __m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline bool All(__m128i m) {
    return _mm_movemask_epi8(m) == 0xFFFF;
}
// Lanes set where the four int32 at a equal those at b.
inline __m128i Same4(const int32_t* a, const int32_t* b) {
    return _mm_cmpeq_epi32(Load(a), Load(b));
}
// All lanes set only where the four pointers at a equal those at b.
template <class T> inline __m128i Same4(T* const* a, T* const* b) {
    return _mm_and_si128(_mm_cmpeq_epi32(Load(a), Load(b)), _mm_cmpeq_epi32(Load(a + 2), Load(b + 2)));
}
// All lanes set only where the four pointers at a are null.
template <class T> inline __m128i Null4Mask(T* const* a) {
    return _mm_cmpeq_epi32(_mm_or_si128(Load(a), Load(a + 2)), _mm_setzero_si128());
}
// Whether the four int32 at a equal those at b.
inline bool Equal4(const int32_t* a, const int32_t* b) {
    return All(_mm_cmpeq_epi32(Load(a), Load(b)));
}
// Whether the four pointers at a equal those at b.
template <class T> inline bool Equal4(T* const* a, T* const* b) {
    return All(_mm_and_si128(_mm_cmpeq_epi32(Load(a), Load(b)), _mm_cmpeq_epi32(Load(a + 2), Load(b + 2))));
}
// Whether the four pointers at a are all null.
template <class T> inline bool Null4(T* const* a) {
    return All(_mm_cmpeq_epi32(_mm_or_si128(Load(a), Load(a + 2)), _mm_setzero_si128()));
}
#endif

// The first i in i .. end - 1 with a[i] != v, end if none.
inline int SkipEqual(const int32_t* a, int i, int end, int32_t v) {
#if defined(__SSE2__)
    const __m128i vv = _mm_set1_epi32(v);
    while (i + 4 <= end && All(_mm_cmpeq_epi32(Load(a + i), vv)))
        i += 4;
#endif
    while (i < end && a[i] == v)
        ++i;
    return i;
}

template <class T> inline int SkipEqual(T* const* a, int i, int end, const void* v) {
#if defined(__SSE2__)
    const __m128i vv = _mm_set1_epi64x(int64_t(reinterpret_cast<intptr_t>(v)));
    while (i + 4 <= end &&
           All(_mm_and_si128(_mm_cmpeq_epi32(Load(a + i), vv), _mm_cmpeq_epi32(Load(a + i + 2), vv))))
        i += 4;
#endif
    while (i < end && a[i] == v)
        ++i;
    return i;
}

// a[lo .. hi] = v.
inline void Fill(int32_t* a, int lo, int hi, int32_t v) {
    int c = lo;
#if defined(__SSE2__)
    const __m128i vv = _mm_set1_epi32(v);
    for (; c + 3 <= hi; c += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + c), vv);
#endif
    for (; c <= hi; ++c)
        a[c] = v;
}

// out[c] = from[c] for c in lo .. hi wherever from[c] is not unwritten.
inline void MergeWritten(int32_t* out, const int32_t* from, int lo, int hi, int32_t unwritten) {
    int c = lo;
#if defined(__SSE2__)
    const __m128i u = _mm_set1_epi32(unwritten);
    for (; c + 3 <= hi; c += 4) {
        const __m128i f = Load(from + c);
        const __m128i skip = _mm_cmpeq_epi32(f, u);
        const int mask = _mm_movemask_epi8(skip);
        if (mask == 0xFFFF)
            continue;
        __m128i* o = reinterpret_cast<__m128i*>(out + c);
        _mm_storeu_si128(
            o, mask == 0 ? f : _mm_or_si128(_mm_and_si128(skip, Load(o)), _mm_andnot_si128(skip, f)));
    }
#endif
    for (; c <= hi; ++c)
        if (from[c] != unwritten)
            out[c] = from[c];
}

} // namespace kttrace
