// The scan loop: walks the clip's sub-rows, keeps the set of styles each crossing switches, builds the
// stack of visible styles between crossings, and hands each finished pixel row to RenderRow.

#include <algorithm>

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

} // namespace

void KTRasterizer::InsertActiveStyle(KTRasterFillStyle* style) {
    KTRasterFillStyle* prev = nullptr;
    KTRasterFillStyle* at = m_activeStyles;
    while (at && at->m_key >= style->m_key) {
        prev = at;
        at = at->m_next;
    }
    style->m_previous = prev;
    style->m_next = at;
    if (prev)
        prev->m_next = style;
    else
        m_activeStyles = style;
    if (at)
        at->m_previous = style;
}

void KTRasterizer::RemoveActiveStyle(KTRasterFillStyle* style) {
    if (style->m_previous)
        style->m_previous->m_next = style->m_next;
    else
        m_activeStyles = style->m_next;
    if (style->m_next)
        style->m_next->m_previous = style->m_previous;
    style->m_previous = style->m_next = nullptr;
}

void KTRasterizer::ClearActiveStyles() {
    while (m_activeStyles) {
        KTRasterFillStyle* f = m_activeStyles;
        m_activeStyles = f->m_next;
        f->m_insideCount = 0;
        f->m_previous = f->m_next = nullptr;
    }
}

// Even-odd: a style is in the active set exactly while its inside count is not 0.
void KTRasterizer::ToggleStyle(KTRasterFillStyle* style) {
    if (style->m_type == KTRasterFillStyle::kClip && style->m_clipLink)
        style = style->m_clipLink;
    if (style->m_insideCount <= 0) {
        bool wasIn = style->m_insideCount != 0;
        style->m_insideCount = 1;
        if (!wasIn)
            InsertActiveStyle(style);
    } else {
        style->m_insideCount = 0;
        RemoveActiveStyle(style);
    }
}

// Non-zero winding.
void KTRasterizer::WindStyle(KTRasterFillStyle* style, int direction) {
    if (style->m_type == KTRasterFillStyle::kClip && style->m_clipLink)
        style = style->m_clipLink;
    bool wasIn = style->m_insideCount != 0;
    style->m_insideCount += direction;
    bool isIn = style->m_insideCount != 0;
    if (isIn && !wasIn)
        InsertActiveStyle(style);
    else if (!isIn && wasIn)
        RemoveActiveStyle(style);
}

uint32_t KTRasterizer::BuildStack() {
    // Up to kMaxStack layers from the top, ending with the first opaque one; below ten translucent layers
    // the first opaque layer still closes the stack, so that what is covered stays opaque.
    KTRasterFillStyle* styles[kMaxStack + 1];
    int count = 0;
    bool perPixel = false;
    for (KTRasterFillStyle* f = m_activeStyles; f; f = f->m_next) {
        if (f->m_type == KTRasterFillStyle::kClip)
            continue;
        if (f->m_clipLink && !ClipOpen(f->m_clipLink))
            continue;
        if (count == kMaxStack && f->m_transparent)
            continue;
        styles[count++] = f;
        perPixel |= f->m_perPixel;
        if (!f->m_transparent)
            break;
    }
    Stack st;
    st.m_count = uint8_t(count);
    st.m_perPixel = perPixel;
    if (count) {
        st.m_top = styles[0];
        st.m_bottom = styles[count - 1];
    }
    if (perPixel) {
        st.m_first = uint32_t(m_stackStyles.size());
        m_stackStyles.insert(m_stackStyles.end(), styles, styles + count);
    } else if (count) {
        uint32_t c = PremultipliedFromColorWord(styles[count - 1]->m_color);
        for (int i = count - 2; i >= 0; --i)
            c = Over(PremultipliedFromColorWord(styles[i]->m_color), c);
        st.m_color = c;
    }
    m_stacks.push_back(st);
    return uint32_t(m_stacks.size() - 1);
}

void KTRasterizer::CollectCrossings(int subRow) {
    ClearActiveStyles();
    std::vector<Crossing>& out = m_crossings[size_t(subRow)];
    out.clear();
    uint32_t last = 0; // the empty stack
    const int64_t lo = (int64_t(m_clipX0) - 2) << 16;
    const int64_t hi = (int64_t(m_clipX1) + 2) << 16;
    // A style switched below the bottom of a stack that hides everything under it changes nothing.
    auto affects = [](const KTRasterFillStyle* f, const Stack& stack) {
        if (!f)
            return false;
        if (f->m_type == KTRasterFillStyle::kClip && f->m_clipLink)
            f = f->m_clipLink;
        if (f->m_type == KTRasterFillStyle::kClip || stack.m_count == 0)
            return true;
        const KTRasterFillStyle* bottom = stack.m_bottom;
        if (bottom->m_transparent)
            return true;
        return f->m_key >= bottom->m_key;
    };
    for (KTRasterEdge* e : m_active) {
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
        if (!affects(e->m_fillA, m_stacks[last]) && !affects(e->m_fillB, m_stacks[last]))
            continue;
        uint32_t st = BuildStack();
        if (SameStack(m_stacks[st], m_stacks[last], m_stackStyles)) {
            // Nothing visible changes here; the stack in effect keeps what lies below for the next test.
            if (last != 0 && !m_stacks[st].m_perPixel) {
                m_stacks[last].m_count = m_stacks[st].m_count;
                m_stacks[last].m_bottom = m_stacks[st].m_bottom;
            }
            m_stacks.pop_back();
            continue;
        }
        last = st;
        out.push_back({int32_t(std::clamp(e->m_currentX, lo, hi)), st});
    }
}

void KTRasterizer::ResetScan() {
    m_active.clear();
    m_activeStyles = nullptr;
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
    ClearActiveStyles();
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
    ClearActiveStyles();
    m_active.clear();
    m_crossings[0].clear();
    m_stacks.resize(1);
    m_stackStyles.clear();
    return depth;
}
