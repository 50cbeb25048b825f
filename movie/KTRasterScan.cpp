// The scan loop: walks the clip's sub-rows, keeps the set of styles each crossing switches, keeps the
// stack of visible styles up to date where a crossing can change it, and hands each finished pixel row to
// RenderRow.
//
// The styles switched on are kept by rank (one rank per distinct key of the frame), so switching one is a
// constant-time step. A crossing changes the stack only where the style switched can show (above an
// opaque bottom, above the tenth translucent layer, or a clip mask). The stack in effect is kept bottom
// layer first with the composite of each layer over the ones below it; a single style switched on or off
// shifts it in place and only the composites from that layer up are formed again, bottom up as the layers
// lie, so every pixel is what building the stack afresh gives. Clip masks and crossings that switch two
// styles build the stack afresh.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "movie/KTRasterPixels.h"
#include "movie/KTRasterizer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace raster;

namespace {

// Whether a point lies inside a clip mask and every mask around it (masks inside masked sprites).
bool ClipOpen(const KTRasterFillStyle* clip) {
    for (int level = 0; clip && level <= 256; clip = clip->m_outerClip, ++level)
        if (clip->m_insideCount <= 0)
            return false;
    return true;
}

inline KTRasterFillStyle* Representative(KTRasterFillStyle* style) {
    return style->m_type == KTRasterFillStyle::kClip && style->m_clipLink ? style->m_clipLink : style;
}

// Frames of all rasterisers are told apart, so a style drawn by several of them in turn is ranked afresh.
std::atomic<uint32_t> g_scanStamp{0};

} // namespace

// The steps taken at every crossing are worked in line.
#define KT_SCAN_INLINE inline __attribute__((always_inline))

// ---- active styles ------------------------------------------------------------------------------------

namespace {

// A style that ends a stack: it paints and hides what lies below it.
inline bool Opaque(const KTRasterFillStyle* f) {
    return f->m_type != KTRasterFillStyle::kClip && !f->m_transparent;
}

} // namespace

void KTRasterizer::ActiveStyles::Reset(int ranks, bool unique) {
    m_unique = unique;
    m_head.assign(size_t(ranks), nullptr);
    m_tail.assign(size_t(ranks), nullptr);
    m_bits.assign((size_t(ranks) + 63) / 64, 0);
    m_words.assign((m_bits.size() + 63) / 64, 0);
    m_opaque.assign(size_t(ranks), 0);
    m_opaqueBits.assign(m_bits.size(), 0);
    m_opaqueWords.assign(m_words.size(), 0);
}

KT_SCAN_INLINE void KTRasterizer::ActiveStyles::Mark(std::vector<uint64_t>& bits,
                                                     std::vector<uint64_t>& words, size_t r, bool on) {
    if (on) {
        bits[r >> 6] |= uint64_t(1) << (r & 63);
        words[r >> 12] |= uint64_t(1) << ((r >> 6) & 63);
    } else {
        bits[r >> 6] &= ~(uint64_t(1) << (r & 63));
        if (!bits[r >> 6])
            words[r >> 12] &= ~(uint64_t(1) << ((r >> 6) & 63));
    }
}

KT_SCAN_INLINE void KTRasterizer::ActiveStyles::Insert(KTRasterFillStyle* style) {
    const size_t r = size_t(style->m_rank);
    if (m_unique) {
        // The style's links stay null, and its bucket's tail is not kept.
        m_head[r] = style;
        Mark(m_bits, m_words, r, true);
        if (Opaque(style))
            Mark(m_opaqueBits, m_opaqueWords, r, true);
        return;
    }
    style->m_next = nullptr;
    style->m_previous = m_tail[r];
    if (m_tail[r]) {
        m_tail[r]->m_next = style;
    } else {
        m_head[r] = style;
        Mark(m_bits, m_words, r, true);
    }
    m_tail[r] = style;
    if (Opaque(style) && m_opaque[r]++ == 0)
        Mark(m_opaqueBits, m_opaqueWords, r, true);
}

KT_SCAN_INLINE void KTRasterizer::ActiveStyles::Remove(KTRasterFillStyle* style) {
    const size_t r = size_t(style->m_rank);
    if (m_unique) {
        m_head[r] = nullptr;
        Mark(m_bits, m_words, r, false);
        if (Opaque(style))
            Mark(m_opaqueBits, m_opaqueWords, r, false);
        return;
    }
    if (style->m_previous)
        style->m_previous->m_next = style->m_next;
    else
        m_head[r] = style->m_next;
    if (style->m_next)
        style->m_next->m_previous = style->m_previous;
    else
        m_tail[r] = style->m_previous;
    style->m_previous = style->m_next = nullptr;
    if (!m_head[r])
        Mark(m_bits, m_words, r, false);
    if (Opaque(style) && --m_opaque[r] == 0)
        Mark(m_opaqueBits, m_opaqueWords, r, false);
}

// Mark without a branch on on. The summary bit is set with a rank's bit but left set when its word of rank
// bits empties: Highest clears it when it finds the word empty, so a summary bit is set at least while its
// word is not 0.
KT_SCAN_INLINE void KTRasterizer::ActiveStyles::SetMark(std::vector<uint64_t>& bits,
                                                        std::vector<uint64_t>& words, size_t r, bool on) {
    const uint64_t bit = uint64_t(1) << (r & 63);
    const uint64_t mask = uint64_t(0) - uint64_t(on);
    bits[r >> 6] = (bits[r >> 6] & ~bit) | (bit & mask);
    words[r >> 12] |= (uint64_t(1) << ((r >> 6) & 63)) & mask;
}

KT_SCAN_INLINE void KTRasterizer::ActiveStyles::Switch(KTRasterFillStyle* style, bool on) {
    if (!m_unique) {
        if (on)
            Insert(style);
        else
            Remove(style);
        return;
    }
    const size_t r = size_t(style->m_rank);
    m_head[r] = reinterpret_cast<KTRasterFillStyle*>(reinterpret_cast<uintptr_t>(style) &
                                                     (uintptr_t(0) - uintptr_t(on)));
    SetMark(m_bits, m_words, r, on);
    if (Opaque(style))
        SetMark(m_opaqueBits, m_opaqueWords, r, on);
}

int KTRasterizer::ActiveStyles::Highest(const std::vector<uint64_t>& bitsOf, std::vector<uint64_t>& words,
                                        int rank) {
    if (rank <= 0)
        return -1;
    size_t r = size_t(rank - 1);
    size_t w = r >> 6;
    // Within rank's own word, then the words marked in the same summary word, then earlier summaries; a
    // marked word found empty loses its mark.
    uint64_t bits = bitsOf[w] & (~uint64_t(0) >> (63 - (r & 63)));
    if (!bits) {
        size_t s = w >> 6;
        uint64_t marked = (w & 63) ? words[s] & (~uint64_t(0) >> (64 - (w & 63))) : 0;
        for (;;) {
            while (!marked) {
                if (s == 0)
                    return -1;
                marked = words[--s];
            }
            const int top = 63 - std::countl_zero(marked);
            w = s * 64 + size_t(top);
            bits = bitsOf[w];
            if (bits)
                break;
            words[s] &= ~(uint64_t(1) << top);
            marked &= ~(uint64_t(1) << top);
        }
    }
    return int(w * 64 + size_t(63 - std::countl_zero(bits)));
}

void KTRasterizer::ActiveStyles::Clear() {
    for (size_t s = 0; s < m_words.size(); ++s) {
        for (uint64_t marked = m_words[s]; marked; marked &= marked - 1) {
            const size_t w = s * 64 + size_t(std::countr_zero(marked));
            for (uint64_t bits = m_bits[w]; bits; bits &= bits - 1) {
                const size_t r = w * 64 + size_t(std::countr_zero(bits));
                for (KTRasterFillStyle* f = m_head[r]; f;) {
                    KTRasterFillStyle* next = f->m_next;
                    f->m_insideCount = 0;
                    f->m_previous = f->m_next = nullptr;
                    f = next;
                }
                m_head[r] = m_tail[r] = nullptr;
                m_opaque[r] = 0;
            }
            m_bits[w] = 0;
            m_opaqueBits[w] = 0;
        }
        m_words[s] = 0;
        m_opaqueWords[s] = 0;
    }
}

// Ranks the styles the frame's edges switch by key; equal keys share a rank.
void KTRasterizer::RankStyles() {
    uint32_t stamp = g_scanStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    if (stamp == 0) // wrapped: never the stamp of a style not yet ranked
        stamp = g_scanStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    m_frameStyles.clear();
    auto note = [&](KTRasterFillStyle* f) {
        if (!f)
            return;
        f = Representative(f);
        if (f->m_scanStamp == stamp)
            return;
        f->m_scanStamp = stamp;
        f->m_insideCount = 0;
        f->m_previous = f->m_next = nullptr;
        f->m_premultiplied = PremultipliedFromColorWord(f->m_color);
        m_frameStyles.push_back(f);
    };
    for (KTRasterEdgeList::Node* n = m_edges.GetHead(); n; n = n->m_next) {
        note(n->m_edge.m_fillA);
        note(n->m_edge.m_fillB);
    }
    std::sort(m_frameStyles.begin(), m_frameStyles.end(),
              [](const KTRasterFillStyle* a, const KTRasterFillStyle* b) { return a->m_key < b->m_key; });
    int rank = -1;
    for (size_t i = 0; i < m_frameStyles.size(); ++i) {
        if (i == 0 || m_frameStyles[i]->m_key != m_frameStyles[i - 1]->m_key)
            ++rank;
        m_frameStyles[i]->m_rank = rank;
    }
    const bool unique = size_t(rank + 1) == m_frameStyles.size();
    m_activeStyles.Reset(rank + 1, unique);
    m_columnsOnly = unique && std::none_of(m_frameStyles.begin(), m_frameStyles.end(),
                                           [](const KTRasterFillStyle* f) { return f->m_perPixel; });
}

inline void KTRasterizer::NoteSwitch(KTRasterFillStyle* style, bool on) {
    m_switched = true;
    ++m_switches;
    m_switchedStyle = style;
    m_switchedOn = on;
}

// Even-odd: a style is in the active set exactly while its inside count is not 0.
KT_SCAN_INLINE void KTRasterizer::ToggleStyle(KTRasterFillStyle* style) {
    style = Representative(style);
    m_switches += style->m_type == KTRasterFillStyle::kClip ? 2 : 0; // a clip mask: the stack is built afresh
    m_switched |= style->m_type == KTRasterFillStyle::kClip;
    if (style->m_insideCount <= 0) {
        bool wasIn = style->m_insideCount != 0;
        style->m_insideCount = 1;
        if (!wasIn) {
            m_activeStyles.Insert(style);
            NoteSwitch(style, true);
        }
    } else {
        style->m_insideCount = 0;
        m_activeStyles.Remove(style);
        NoteSwitch(style, false);
    }
}

// Non-zero winding.
KT_SCAN_INLINE void KTRasterizer::WindStyle(KTRasterFillStyle* style, int direction) {
    style = Representative(style);
    m_switches += style->m_type == KTRasterFillStyle::kClip ? 2 : 0;
    m_switched |= style->m_type == KTRasterFillStyle::kClip;
    bool wasIn = style->m_insideCount != 0;
    style->m_insideCount += direction;
    bool isIn = style->m_insideCount != 0;
    if (isIn && !wasIn) {
        m_activeStyles.Insert(style);
        NoteSwitch(style, true);
    } else if (!isIn && wasIn) {
        m_activeStyles.Remove(style);
        NoteSwitch(style, false);
    }
}

// Whether switching the style can change what the stack in effect shows: a style below the opaque bottom
// of that stack is hidden by it, and below ten translucent layers only an opaque style still shows (over
// an opaque bottom as well as over nothing).
KT_SCAN_INLINE bool KTRasterizer::VisibleChange(const KTRasterFillStyle* f) const {
    if (!f)
        return false;
    f = Representative(const_cast<KTRasterFillStyle*>(f));
    if (f->m_type == KTRasterFillStyle::kClip || m_last == 0 || m_built.m_count == 0)
        return true;
    const KTRasterFillStyle* bottom = m_built.m_styles[0];
    // Ten translucent layers over an opaque bottom: a translucent style of a lower rank than the lowest
    // of them lies between them and the bottom, where the stack shows nothing of it.
    if (!bottom->m_transparent && m_built.m_count == kMaxStack + 1 && f->m_transparent &&
        f->m_rank < m_built.m_ranks[1])
        return false;
    if (f->m_key >= bottom->m_key)
        return true;
    return bottom->m_transparent && (m_built.m_count < kMaxStack || !f->m_transparent);
}

namespace {

// Whether the style can be a layer of a stack: it paints, and every clip mask it is drawn through is
// inside.
inline bool Shown(const KTRasterFillStyle* f) {
    return f->m_type != KTRasterFillStyle::kClip && !(f->m_clipLink && !ClipOpen(f->m_clipLink));
}

} // namespace

// The stack at the scan position, top first: up to kMaxStack layers from the top, ending with the first
// opaque one; below ten translucent layers the first opaque layer still closes the stack, so that what is
// covered stays opaque. Answers the number of layers.
int KTRasterizer::BuildStack(KTRasterFillStyle** topFirst) {
    int count = 0;
    int rank = m_activeStyles.Ranks();
    KTRasterFillStyle* f = nullptr;
    for (;;) {
        f = f ? f->m_next : nullptr;
        // Once the stack is full only an opaque style can still close it: the buckets without one are
        // passed over.
        while (!f) {
            rank = count == kMaxStack ? m_activeStyles.OpaqueBelow(rank) : m_activeStyles.Below(rank);
            if (rank < 0)
                break;
            f = m_activeStyles.Head(rank);
        }
        if (!f)
            break;
        if (!Shown(f))
            continue;
        if (count == kMaxStack && f->m_transparent)
            continue;
        topFirst[count++] = f;
        if (!f->m_transparent)
            break;
    }
    return count;
}

// The stack's layers are moved one by one: the library's block moves cost more than the few layers moved.
#if defined(__GNUC__) && !defined(__clang__)
#define KT_LAYER_MOVES __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define KT_LAYER_MOVES
#endif

// The colour of a layer sampled per pixel in Visible::m_lanes (no colour in lanes sets the top bit).
constexpr uint64_t kPerPixelLayer = ~uint64_t(0);

// Layer i of the stack in effect is the style, with its rank and colour kept beside it, so that the
// composites read no style.
inline void KTRasterizer::Visible::Put(int i, KTRasterFillStyle* f) {
    m_styles[i] = f;
    m_ranks[i] = f->m_rank;
    m_lanes[i] = f->m_perPixel ? kPerPixelLayer : Lanes(f->m_premultiplied);
}

inline void KTRasterizer::Visible::Move(int to, int from) {
    m_styles[to] = m_styles[from];
    m_ranks[to] = m_ranks[from];
    m_lanes[to] = m_lanes[from];
}

// Makes a built stack the one in effect, keeping the composites of the bottom layers it shares with the
// stack before; false when it is that stack.
bool KTRasterizer::AdoptStack(KTRasterFillStyle* const* topFirst, int count) {
    Visible& v = m_built;
    int same = 0;
    const int most = std::min(count, v.m_count);
    while (same < most && topFirst[count - 1 - same] == v.m_styles[same])
        ++same;
    if (same == count && count == v.m_count)
        return false;
    for (int i = same; i < count; ++i) {
        v.Put(i, topFirst[count - 1 - i]);
    }
    v.m_count = count;
    v.m_valid = std::min(v.m_valid, same);
    v.m_perPixel = 0;
    for (int i = 0; i < count; ++i)
        v.m_perPixel += v.m_styles[i]->m_perPixel;
    return true;
}

// The stack in effect after one style, not a clip mask nor clipped, was switched on or off, derived from
// the stack before: 1 when it changed, 0 when it did not, -1 when the change needs the stack built afresh
// (at or below the bottom of a stack that hides what lies under it).
KT_LAYER_MOVES int KTRasterizer::ShiftStack(KTRasterFillStyle* f, bool on) {
    if (f->m_type == KTRasterFillStyle::kClip || f->m_clipLink)
        return -1;
    Visible& v = m_built;
    const int n = v.m_count;
    const int r = f->m_rank;
    const bool closed = n > 0 && !v.m_styles[0]->m_transparent; // an opaque bottom layer
    const int low = closed ? 1 : 0;                             // the lowest translucent layer
    const bool full = n - low == kMaxStack;
    // An open stack holds every style shown at the scan position.
    const bool open = !closed && !full;
    if (!open && r <= v.m_ranks[0])
        return -1;
    if (on) {
        if (!f->m_transparent && !open)
            return -1;
        // The style lies below the layers of its rank and above (it joins its bucket last).
        int q = low;
        while (q < n && v.m_ranks[q] < r)
            ++q;
        if (full) {
            // Ten translucent layers: the lowest one gives way, unless the new one would be it.
            if (q == low)
                return 0;
            v.m_perPixel -= v.m_styles[low]->m_perPixel;
            for (int i = low; i < q - 1; ++i) {
                v.Move(i, i + 1);
            }
            v.Put(q - 1, f);
            v.m_valid = std::min(v.m_valid, low);
        } else if (!f->m_transparent && q > 0) {
            // An opaque style hides the layers below it.
            v.m_perPixel = f->m_perPixel;
            for (int i = q; i < n; ++i) {
                v.Move(i - q + 1, i);
                v.m_perPixel += v.m_styles[i]->m_perPixel;
            }
            v.Put(0, f);
            v.m_count = n - q + 1;
            v.m_valid = 0;
            return 1;
        } else {
            for (int i = n; i > q; --i) {
                v.Move(i, i - 1);
            }
            v.Put(q, f);
            v.m_count = n + 1;
            v.m_valid = std::min(v.m_valid, q);
        }
        v.m_perPixel += f->m_perPixel;
        return 1;
    }
    int p = n - 1;
    while (p >= 0 && v.m_styles[p] != f)
        --p;
    if (p < 0)
        return -1;
    v.m_perPixel -= f->m_perPixel;
    if (full) {
        // A full stack loses a translucent layer: the next style shown below its lowest remaining
        // translucent layer takes the freed place, unless it is the opaque layer that closes the stack.
        KTRasterFillStyle* g = v.m_styles[p == low ? low + 1 : low];
        int rank = g->m_rank;
        g = g->m_next;
        for (;;) {
            while (!g) {
                rank = m_activeStyles.Below(rank);
                if (rank < 0)
                    break;
                g = m_activeStyles.Head(rank);
            }
            if (!g || Shown(g))
                break;
            g = g->m_next;
        }
        if (g && !(closed && g == v.m_styles[0])) {
            for (int i = p; i > low; --i) {
                v.Move(i, i - 1);
            }
            v.Put(low, g);
            v.m_perPixel += g->m_perPixel;
            v.m_valid = std::min(v.m_valid, low);
            return 1;
        }
    }
    for (int i = p; i < n - 1; ++i) {
        v.Move(i, i + 1);
    }
    v.m_count = n - 1;
    v.m_valid = std::min(v.m_valid, p);
    return 1;
}

// The composites of the stack in effect from its lowest layer not yet composited up, each layer laid over
// the ones below it. (A table of the frame's composites, looked up for stacks of many new layers, missed
// the caches more than the composites it saved cost.)
KT_SCAN_INLINE void KTRasterizer::Recomposite() {
    Visible& v = m_built;
    const int n = v.m_count;
    int i = v.m_valid;
    if (i >= n)
        return;
    // Kept in lanes from layer to layer, so that only the composites lie on the chain of dependent steps.
    uint64_t c = v.m_below[i];
    for (; i < n; ++i) {
        const uint64_t layer = v.m_lanes[i];
        if (layer == kPerPixelLayer)
            break;
        c = i == 0 ? layer : OverPremultipliedLanes(layer, c);
        v.m_below[i + 1] = c;
    }
    v.m_valid = i;
}

// The stack in effect after a shift (ShiftStack's answer: 0 nothing changed, below 0 the stack is to be
// built afresh), recomposited; false when it shows nothing new.
KT_SCAN_INLINE bool KTRasterizer::Restack(int shifted) {
    if (shifted == 0)
        return false;
    if (shifted < 0) {
        KTRasterFillStyle* built[kMaxStack + 1];
        if (!AdoptStack(built, BuildStack(built)))
            return false;
    }
    Recomposite();
    return true;
}

// ---- the short path ------------------------------------------------------------------------------------

// ShiftStack and Recomposite in one pass for the common case: a solid, unclipped style switched on or off
// over a stack of solid layers whose composites are all formed, that is not full and that the style joins
// above its opaque bottom (or, over nothing, translucent or at the bottom) or leaves from the place its
// rank gives. The layers above the place move one up or down as they are composited again, bottom up, so
// every composite is the one ShiftStack and Recomposite give; top is the stack's top composite after. False
// (nothing changed) for every other case. closed: the stack has an opaque bottom layer.
KT_SCAN_INLINE bool KTRasterizer::ShiftSolid(KTRasterFillStyle* f, bool on, bool closed, uint64_t& top) {
    Visible& v = m_built;
    const int n = v.m_count;
    if (v.m_perPixel || v.m_valid != n)
        return false;
    if (n - int(closed) >= kMaxStack)
        return false;
    const int32_t r = f->m_rank;
    if (closed && r <= v.m_ranks[0])
        return false;
#if defined(__SSE2__)
    // Below the layers of its rank and above those under it: the layers are ordered by rank, so the
    // layers of lower rank are the first q.
    const __m128i rank = _mm_set1_epi32(r), count = _mm_set1_epi32(n);
    auto lower = [&](int i) {
        const __m128i ranks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.m_ranks + i));
        const __m128i index = _mm_setr_epi32(i, i + 1, i + 2, i + 3);
        const __m128i below = _mm_and_si128(_mm_cmplt_epi32(ranks, rank), _mm_cmplt_epi32(index, count));
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(below)));
    };
    const int q = std::countr_one(lower(0) | lower(4) << 4 | lower(8) << 8);
#else
    int q = 0;
    while (q < n && v.m_ranks[q] < r)
        ++q;
#endif
    if (on) {
        if (!f->m_transparent && (closed || q > 0))
            return false;
        uint64_t c = v.m_below[q];
        KTRasterFillStyle* style = f;
        int32_t rank = r;
        uint64_t lanes = Lanes(f->m_premultiplied);
        for (int i = q; i <= n; ++i) {
            KTRasterFillStyle* const upStyle = v.m_styles[i];
            const int32_t upRank = v.m_ranks[i];
            const uint64_t upLanes = v.m_lanes[i];
            v.m_styles[i] = style;
            v.m_ranks[i] = rank;
            v.m_lanes[i] = lanes;
            // Over nothing (the bottom layer) the composite is the layer itself.
            c = OverPremultipliedLanes(lanes, c);
            v.m_below[i + 1] = c;
            style = upStyle;
            rank = upRank;
            lanes = upLanes;
        }
        v.m_count = n + 1;
        v.m_valid = n + 1;
        top = c;
        return true;
    }
    if (q >= n || v.m_styles[q] != f)
        return false;
    uint64_t c = v.m_below[q];
    for (int i = q; i < n - 1; ++i) {
        v.Move(i, i + 1);
        c = OverPremultipliedLanes(v.m_lanes[i], c);
        v.m_below[i + 1] = c;
    }
    v.m_count = n - 1;
    v.m_valid = n - 1;
    top = c;
    return true;
}

// What AccumulateRow makes of a crossing whose stack's top composite is colour: the sum of the changes
// within a column is the change from the colour before it to the colour after its last crossing, and the
// crossings come in x order, so adding each as it comes gives the same sums. (The composite's lanes are
// those of its packed pixel: a premultiplied composite has no channel above its alpha, nor an alpha above
// 255.) The column is the crossing's placed as a crossing is, then moved up to m_directFrom: both bounds in
// one, as the placing bounds are whole columns.
KT_SCAN_INLINE void KTRasterizer::AddColumnChange(int64_t x, uint64_t colour) {
    m_last = 1; // a stack shown on this sub-row: the first crossing collected shows one
    const int64_t at = std::clamp(x >> 16, m_columnFrom, m_columnTo);
    if (at < m_directTo)
        m_sums[size_t(at)] += colour - m_rowColour;
    m_rowColour = colour;
}

// The stack in effect becomes a crossing at x, unless it shows what the last one shows.
KT_SCAN_INLINE void KTRasterizer::EmitCrossing(int64_t x, Records<Crossing>& out) {
    const Visible& v = m_built;
    const int64_t lo = m_crossingFrom, hi = m_crossingTo;
    if (m_direct) {
        AddColumnChange(x, v.m_below[v.m_count]);
        return;
    }
    Stack st;
    st.m_count = uint8_t(v.m_count);
    st.m_perPixel = v.m_perPixel != 0;
    if (v.m_count) {
        st.m_top = v.m_styles[v.m_count - 1];
        st.m_bottom = v.m_styles[0];
    }
    const Stack& last = m_stacks[m_last];
    if (st.m_perPixel) {
        if (last.m_perPixel && last.m_count == st.m_count && last.m_top == st.m_top &&
            std::equal(
                v.m_styles, v.m_styles + v.m_count,
                std::make_reverse_iterator(m_stackStyles.begin() + ptrdiff_t(last.m_first + last.m_count))))
            return;
        st.m_first = uint32_t(m_stackStyles.size());
        m_stackStyles.insert(m_stackStyles.end(), std::make_reverse_iterator(v.m_styles + v.m_count),
                             std::make_reverse_iterator(v.m_styles));
    } else {
        if (st.m_count)
            st.m_color = Packed(v.m_below[v.m_count]);
        if (!last.m_perPixel && last.m_count == st.m_count && last.m_top == st.m_top &&
            last.m_color == st.m_color && m_last != 0) {
            // Nothing visible changes here; the stack in effect keeps what lies below for the next
            // test (m_built).
            m_stacks[m_last].m_bottom = st.m_bottom;
            return;
        }
        if (m_last == 0 && st.m_count == 0)
            return;
    }
    m_stacks.push_back(st);
    m_last = uint32_t(m_stacks.size() - 1);
    out.push_back({int32_t(std::clamp(x, lo, hi)), m_last});
}

KT_LAYER_MOVES void KTRasterizer::CollectCrossings(int subRow) {
    m_activeStyles.Clear();
    Records<Crossing>& out = m_crossings[size_t(subRow)];
    out.clear();
    m_last = 0; // the empty stack
    m_rowColour = 0;
    m_built.m_count = 0;
    m_built.m_valid = 0;
    m_built.m_perPixel = 0;
    const size_t edges = m_active.size();
    for (size_t k = 0; k < edges; ++k) {
        ActiveEdge* e = m_active[k];
        *e->m_slotAt = uint32_t(k); // where the stepping to the next sub-row writes its position
        // The edges and styles a few crossings ahead are fetched while this one is worked.
        if (k + 16 < edges)
            __builtin_prefetch(m_active[k + 16]);
        if (k + 8 < edges)
            __builtin_prefetch(m_active[k + 8]->m_fillA);
        if (e->m_single) {
            // One solid, unclipped style: switched as WindStyle or ToggleStyle switch it.
            KTRasterFillStyle* f = e->m_fillA;
            const int32_t before = f->m_insideCount;
            // The even-odd count is flipped without a branch (the compiler is kept from branching on what
            // it becomes, which would be a branch on whether the style goes on or off, the data's choice).
            int32_t after;
            if (e->m_rule == 3) {
                after = before + e->m_direction;
            } else {
                after = int32_t(before <= 0);
                __asm__("" : "+r"(after));
            }
            f->m_insideCount = after;
            if ((before == 0) == (after == 0))
                continue;
            if (e->m_single == 2 && m_columnsOnly && k + 1 < edges) {
                // The next edge switches the style back within the same sample column (the two sides of a
                // line across a stroke's joint): no sample sees the style switched, so neither crossing
                // changes the row.
                const ActiveEdge* n = m_active[k + 1];
                if (n->m_fillA == f && n->m_single && (m_activeX[k + 1] >> 16) == (m_activeX[k] >> 16)) {
                    const int32_t back = n->m_rule == 3 ? after + n->m_direction : after <= 0 ? 1 : 0;
                    if ((back == 0) == (before == 0)) {
                        f->m_insideCount = back;
                        ++k;
                        *n->m_slotAt = uint32_t(k);
                        continue;
                    }
                }
            }
            const bool on = after != 0;
            m_activeStyles.Switch(f, on);
            // VisibleChange for a solid, unclipped style, the stack's bottom read once for ShiftSolid too.
            const int n = m_built.m_count;
            bool closed = false;
            if (n != 0) {
                const KTRasterFillStyle* bottom = m_built.m_styles[0];
                closed = !bottom->m_transparent;
                if (m_last != 0) {
                    if (closed && n == kMaxStack + 1 && f->m_transparent && f->m_rank < m_built.m_ranks[1])
                        continue;
                    if (f->m_key < bottom->m_key && (closed || (n >= kMaxStack && f->m_transparent)))
                        continue;
                }
            }
            uint64_t top;
            if (ShiftSolid(f, on, closed, top)) {
                if (m_direct)
                    AddColumnChange(m_activeX[k], top);
                else
                    EmitCrossing(m_activeX[k], out);
                continue;
            }
            if (Restack(ShiftStack(f, on)))
                EmitCrossing(m_activeX[k], out);
            continue;
        }
        m_switched = false;
        m_switches = 0;
        if (e->m_rule == 3) {
            if (e->m_fillA)
                WindStyle(e->m_fillA, e->m_direction);
            if (e->m_fillB)
                WindStyle(e->m_fillB, e->m_direction);
        } else {
            if (e->m_fillA)
                ToggleStyle(e->m_fillA);
            if (e->m_fillB)
                ToggleStyle(e->m_fillB);
        }
        // A crossing that switches no style on or off (a winding count passing 1 to 2) and touches no
        // clip mask leaves the stack as it is.
        if (!m_switched || (!VisibleChange(e->m_fillA) && !VisibleChange(e->m_fillB)))
            continue;
        // The same styles as the stack built last show the same thing as the stack in effect.
        if (!Restack(m_switches == 1 ? ShiftStack(m_switchedStyle, m_switchedOn) : -1))
            continue;
        EmitCrossing(m_activeX[k], out);
    }
}

void KTRasterizer::ResetScan() {
    m_crossingFrom = (int64_t(m_clipX0) - 2) << 16;
    m_crossingTo = (int64_t(m_clipX1) + 2) << 16;
    ClearActive();
    RankStyles();
    m_stacks.clear();
    m_stacks.push_back(Stack{});
    m_stackStyles.clear();
    m_crossings.resize(size_t(m_s));
    for (auto& c : m_crossings)
        c.clear();
}

void KTRasterizer::FinishFrame() {
    BuildRasterTables(); // nothing when they exist
    if (m_clipX1 < m_clipX0 || m_clipY1 < m_clipY0)
        return; // an empty clip (outside the view, or inverted) draws nothing
    ResetScan();
    CopyBuckets();
    m_rowEdges = 0;
    m_direct = m_columnsOnly;
    m_directFrom = m_clipX0 / m_s * m_s;
    m_directTo = (m_clipX1 / m_s + 1) * m_s;
    m_columnFrom = std::max<int64_t>(m_crossingFrom >> 16, m_directFrom);
    m_columnTo = m_crossingTo >> 16;
    for (int i = m_clipY0; i <= m_clipY1; ++i) {
        int64_t y = int64_t(i) << 16;
        StepActive(y);
        StartBucket(i, y);
        m_rowEdges = std::max(m_rowEdges, m_active.size());
        CollectCrossings((i - m_clipY0) % m_s);
        if ((i - m_clipY0) % m_s == m_s - 1) {
            RenderRow(i / m_s);
            m_rowEdges = 0;
            m_stacks.resize(1);
            m_stackStyles.clear();
        }
    }
    m_bucketsCopied = false;
    m_direct = false;
    // Styles live on after the frame; leave none marked inside.
    m_activeStyles.Clear();
    ClearActive();
    m_crossings[0].clear();
    m_stacks.resize(1);
    m_stackStyles.clear();
}

int KTRasterizer::TopDepthAt() {
    if (m_clipX1 < m_clipX0 || m_clipY1 < m_clipY0)
        return -1;
    ResetScan();
    int64_t y = int64_t(m_clipY0) << 16;
    StartBucket(m_clipY0, y);
    CollectCrossings(0);
    uint32_t stack = 0;
    for (const Crossing& c : m_crossings[0]) {
        if ((c.m_x >> 16) > m_clipX0)
            break;
        stack = c.m_stack;
    }
    int depth = m_stacks[stack].m_top ? m_stacks[stack].m_top->m_key >> 16 : -1;
    m_activeStyles.Clear();
    ClearActive();
    m_crossings[0].clear();
    m_stacks.resize(1);
    m_stackStyles.clear();
    return depth;
}
