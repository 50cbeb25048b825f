// The scan loop: walks the clip's sub-rows, keeps the set of styles each crossing switches, builds the
// stack of visible styles where a crossing can change it, and hands each finished pixel row to RenderRow.
//
// The styles switched on are kept by rank (one rank per distinct key of the frame), so switching one is a
// constant-time step and the stack is read from the top bucket down. A stack is built only where the
// style switched can show (above an opaque bottom, or a clip mask), and its composite is formed once per
// distinct set of styles in a frame.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "movie/KTRasterPixels.h"
#include "movie/KTRasterizer.h"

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

constexpr size_t kCompositeSlots = 4096;

} // namespace

// ---- active styles ------------------------------------------------------------------------------------

namespace {

// A style that ends a stack: it paints and hides what lies below it.
inline bool Opaque(const KTRasterFillStyle* f) {
    return f->m_type != KTRasterFillStyle::kClip && !f->m_transparent;
}

} // namespace

void KTRasterizer::ActiveStyles::Reset(int ranks) {
    m_head.assign(size_t(ranks), nullptr);
    m_tail.assign(size_t(ranks), nullptr);
    m_bits.assign((size_t(ranks) + 63) / 64, 0);
    m_words.assign((m_bits.size() + 63) / 64, 0);
    m_opaque.assign(size_t(ranks), 0);
    m_opaqueBits.assign(m_bits.size(), 0);
    m_opaqueWords.assign(m_words.size(), 0);
}

void KTRasterizer::ActiveStyles::Mark(std::vector<uint64_t>& bits, std::vector<uint64_t>& words, size_t r,
                                      bool on) {
    if (on) {
        bits[r >> 6] |= uint64_t(1) << (r & 63);
        words[r >> 12] |= uint64_t(1) << ((r >> 6) & 63);
    } else {
        bits[r >> 6] &= ~(uint64_t(1) << (r & 63));
        if (!bits[r >> 6])
            words[r >> 12] &= ~(uint64_t(1) << ((r >> 6) & 63));
    }
}

void KTRasterizer::ActiveStyles::Insert(KTRasterFillStyle* style) {
    const size_t r = size_t(style->m_rank);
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

void KTRasterizer::ActiveStyles::Remove(KTRasterFillStyle* style) {
    const size_t r = size_t(style->m_rank);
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

int KTRasterizer::ActiveStyles::Highest(const std::vector<uint64_t>& bitsOf,
                                        const std::vector<uint64_t>& words, int rank) {
    if (rank <= 0)
        return -1;
    size_t r = size_t(rank - 1);
    size_t w = r >> 6;
    // Within rank's own word, then the words marked in the same summary word, then earlier summaries.
    uint64_t bits = bitsOf[w] & (~uint64_t(0) >> (63 - (r & 63)));
    if (!bits) {
        size_t s = w >> 6;
        uint64_t marked = (w & 63) ? words[s] & (~uint64_t(0) >> (64 - (w & 63))) : 0;
        while (!marked) {
            if (s == 0)
                return -1;
            marked = words[--s];
        }
        w = s * 64 + size_t(63 - std::countl_zero(marked));
        bits = bitsOf[w];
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
    m_frameStamp = stamp;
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
    m_activeStyles.Reset(rank + 1);
    if (m_composites.empty())
        m_composites.resize(kCompositeSlots);
}

// Even-odd: a style is in the active set exactly while its inside count is not 0.
void KTRasterizer::ToggleStyle(KTRasterFillStyle* style) {
    style = Representative(style);
    m_switched |= style->m_type == KTRasterFillStyle::kClip;
    if (style->m_insideCount <= 0) {
        bool wasIn = style->m_insideCount != 0;
        style->m_insideCount = 1;
        if (!wasIn) {
            m_activeStyles.Insert(style);
            m_switched = true;
        }
    } else {
        style->m_insideCount = 0;
        m_activeStyles.Remove(style);
        m_switched = true;
    }
}

// Non-zero winding.
void KTRasterizer::WindStyle(KTRasterFillStyle* style, int direction) {
    style = Representative(style);
    m_switched |= style->m_type == KTRasterFillStyle::kClip;
    bool wasIn = style->m_insideCount != 0;
    style->m_insideCount += direction;
    bool isIn = style->m_insideCount != 0;
    if (isIn && !wasIn)
        m_activeStyles.Insert(style);
    else if (!isIn && wasIn)
        m_activeStyles.Remove(style);
    m_switched |= isIn != wasIn;
}

// Whether switching the style can change what the stack in effect shows: a style below the opaque bottom
// of that stack is hidden by it.
bool KTRasterizer::VisibleChange(const KTRasterFillStyle* f) const {
    if (!f)
        return false;
    f = Representative(const_cast<KTRasterFillStyle*>(f));
    if (f->m_type == KTRasterFillStyle::kClip || m_last == 0 || m_built.m_count == 0)
        return true;
    const KTRasterFillStyle* bottom = m_built.m_styles[m_built.m_count - 1];
    return bottom->m_transparent || f->m_key >= bottom->m_key;
}

// The premultiplied composite of an all-solid stack (top first), from the frame's composites when the
// same styles were stacked before.
uint32_t KTRasterizer::Composite(KTRasterFillStyle* const* styles, int count) {
    uintptr_t h = uintptr_t(count);
    for (int i = 0; i < count; ++i)
        h = (h ^ (reinterpret_cast<uintptr_t>(styles[i]) >> 4)) * 0x9E3779B97F4A7C15ull;
    CompositeEntry& e = m_composites[(h >> 40) & (kCompositeSlots - 1)];
    if (e.m_stamp == m_frameStamp && e.m_count == count && std::equal(styles, styles + count, e.m_styles))
        return e.m_color;
    uint32_t c = PremultipliedFromColorWord(styles[count - 1]->m_color);
    for (int i = count - 2; i >= 0; --i)
        c = Over(PremultipliedFromColorWord(styles[i]->m_color), c);
    std::copy(styles, styles + count, e.m_styles);
    e.m_count = count;
    e.m_color = c;
    e.m_stamp = m_frameStamp;
    return c;
}

// The stack at the scan position into m_built: up to kMaxStack layers from the top, ending with the first
// opaque one; below ten translucent layers the first opaque layer still closes the stack, so that what is
// covered stays opaque.
void KTRasterizer::BuildStack() {
    int count = 0;
    bool perPixel = false;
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
        if (f->m_type == KTRasterFillStyle::kClip)
            continue;
        if (f->m_clipLink && !ClipOpen(f->m_clipLink))
            continue;
        if (count == kMaxStack && f->m_transparent)
            continue;
        m_built.m_styles[count++] = f;
        perPixel |= f->m_perPixel;
        if (!f->m_transparent)
            break;
    }
    m_built.m_count = count;
    m_built.m_perPixel = perPixel;
}

void KTRasterizer::CollectCrossings(int subRow) {
    m_activeStyles.Clear();
    std::vector<Crossing>& out = m_crossings[size_t(subRow)];
    out.clear();
    m_last = 0; // the empty stack
    m_built.m_count = 0;
    m_built.m_perPixel = false;
    const int64_t lo = (int64_t(m_clipX0) - 2) << 16;
    const int64_t hi = (int64_t(m_clipX1) + 2) << 16;
    for (KTRasterEdge* e : m_active) {
        m_switched = false;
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
        const Visible before = m_built;
        BuildStack();
        if (m_last != 0 && before.m_count == m_built.m_count &&
            std::equal(m_built.m_styles, m_built.m_styles + m_built.m_count, before.m_styles))
            continue;
        Stack st;
        st.m_count = uint8_t(m_built.m_count);
        st.m_perPixel = m_built.m_perPixel;
        if (m_built.m_count) {
            st.m_top = m_built.m_styles[0];
            st.m_bottom = m_built.m_styles[m_built.m_count - 1];
        }
        const Stack& last = m_stacks[m_last];
        if (st.m_perPixel) {
            if (last.m_perPixel && last.m_count == st.m_count && last.m_top == st.m_top &&
                std::equal(m_built.m_styles, m_built.m_styles + m_built.m_count,
                           m_stackStyles.begin() + ptrdiff_t(last.m_first)))
                continue;
            st.m_first = uint32_t(m_stackStyles.size());
            m_stackStyles.insert(m_stackStyles.end(), m_built.m_styles, m_built.m_styles + m_built.m_count);
        } else {
            if (st.m_count)
                st.m_color = Composite(m_built.m_styles, m_built.m_count);
            if (!last.m_perPixel && last.m_count == st.m_count && last.m_top == st.m_top &&
                last.m_color == st.m_color && m_last != 0) {
                // Nothing visible changes here; the stack in effect keeps what lies below for the next
                // test (m_built).
                m_stacks[m_last].m_bottom = st.m_bottom;
                continue;
            }
            if (m_last == 0 && st.m_count == 0)
                continue;
        }
        m_stacks.push_back(st);
        m_last = uint32_t(m_stacks.size() - 1);
        out.push_back({int32_t(std::clamp(e->m_currentX, lo, hi)), m_last});
    }
}

void KTRasterizer::ResetScan() {
    m_active.clear();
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
    for (int i = m_clipY0; i <= m_clipY1; ++i) {
        int64_t y = int64_t(i) << 16;
        StepActive(y);
        StartBucket(i, y);
        CollectCrossings((i - m_clipY0) % m_s);
        if ((i - m_clipY0) % m_s == m_s - 1) {
            RenderRow(i / m_s);
            m_stacks.resize(1);
            m_stackStyles.clear();
        }
    }
    // Styles live on after the frame; leave none marked inside.
    m_activeStyles.Clear();
    m_active.clear();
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
    m_active.clear();
    m_crossings[0].clear();
    m_stacks.resize(1);
    m_stackStyles.clear();
    return depth;
}
