/*
 * Grows and joins polylines of grid vertices, each a doubly linked list of points with one region
 * key on its left side and one on its right, seen from head to tail. Boundary records lengthen a
 * chain at either end when their keys fit, and two chains that share an end vertex can be spliced
 * into one. Reversing a direction of travel swaps left and right, so keys, depths and pair bytes
 * are swapped along with it. Points are taken from the owning tracer and given back to it, so
 * m_owner must be set before the first point is added.
 */
#include "render/KTTraceChain.h"

#include <utility>

#include "render/KTPolmoTracer.h"

KTTracePoint* KTTraceChain::NewPoint(const KTTraceVertex& v) {
    KTTracePoint* p = m_owner->NewPoint();
    p->vertex = v.vertex;
    p->leftDepth = v.leftDepth;
    p->rightDepth = v.rightDepth;
    return p;
}

void KTTraceChain::Append(const KTTraceVertex& v) {
    KTTracePoint* p = NewPoint(v);
    p->prev = m_tail;
    p->next = nullptr;
    if (m_tail)
        m_tail->next = p;
    else
        m_head = p;
    m_tail = p;
    ++m_pointCount;
}

void KTTraceChain::Prepend(const KTTraceVertex& v) {
    KTTracePoint* p = NewPoint(v);
    p->next = m_head;
    p->prev = nullptr;
    if (m_head)
        m_head->prev = p;
    else
        m_tail = p;
    m_head = p;
    ++m_pointCount;
}

// The low byte belongs to the chain's left side, so a record running against the chain is swapped
// first: 0x0102 is counted as 0x0201. Zero pairs are not counted.
void KTTraceChain::CountPair(uint16_t pair, bool swap) {
    if (swap)
        pair = uint16_t((pair >> 8) | (pair << 8));
    if (pair != 0)
        ++m_pairCounts[pair];
}

void KTTraceChain::AddPairs(const KTTraceChain& other, bool swap) {
    for (KTPosition pos = other.m_pairCounts.GetStartPosition(); pos;) {
        uint32_t key, count;
        other.m_pairCounts.GetNextAssoc(pos, key, count);
        uint16_t pair = uint16_t(key);
        if (swap)
            pair = uint16_t((pair >> 8) | (pair << 8));
        m_pairCounts[pair] += count;
    }
}

uint16_t KTTraceChain::DominantPair() const {
    uint32_t best = 0, bestCount = 0;
    for (KTPosition pos = m_pairCounts.GetStartPosition(); pos;) {
        uint32_t key, count;
        m_pairCounts.GetNextAssoc(pos, key, count);
        // On equal counts the pair the map yields first stays; with nothing counted the result is
        // 0.
        if (count > bestCount) {
            best = key;
            bestCount = count;
        }
    }
    return uint16_t(best);
}

// From from to to, side A lies on the left. At the head the step is taken backwards, so the
// chain's left must equal B there. An empty chain is refused, since its first point comes from
// Append or Prepend.
bool KTTraceChain::ExtendAcross(const KTTraceBoundary& r, uint32_t from, uint32_t to) {
    if (m_head && m_head->vertex == from) {
        if (m_left != r.B() || m_right != r.A() || m_forced != r.forced)
            return false;
        Prepend({to, r.bDepth, r.aDepth});
        CountPair(r.Pair(), true);
        return true;
    }
    // The tail's vertex is not compared with from; the caller must pass a chain that ends there.
    if (!m_tail || m_left != r.A() || m_right != r.B() || m_forced != r.forced)
        return false;
    Append({to, r.aDepth, r.bDepth});
    CountPair(r.Pair(), false);
    return true;
}

// Mirror of ExtendAcross: going down, side A lies on the right, so the swap falls on the tail case
// instead of the head case.
bool KTTraceChain::ExtendDown(const KTTraceBoundary& r, uint32_t from, uint32_t to) {
    if (m_head && m_head->vertex == from) {
        if (m_left != r.A() || m_right != r.B() || m_forced != r.forced)
            return false;
        Prepend({to, r.aDepth, r.bDepth});
        CountPair(r.Pair(), false);
        return true;
    }
    if (!m_tail || m_left != r.B() || m_right != r.A() || m_forced != r.forced)
        return false;
    Append({to, r.bDepth, r.aDepth});
    CountPair(r.Pair(), true);
    return true;
}

bool KTTraceChain::MarkEnd(uint32_t vertex) {
    if (!m_head)
        return false;
    // A vertex other than the tail's closes the head unchecked, so pass one of the chain's two
    // ends.
    if (m_tail->vertex == vertex)
        m_tailClosed = 1;
    else
        m_headClosed = 1;
    return true;
}

bool KTTraceChain::Merge(KTTraceChain* other, KTTraceChain** survivor) {
    if (survivor)
        *survivor = this;
    if (!m_head || !other->m_head || other->m_pointCount < 2)
        return false;
    // A chain meeting itself becomes a closed loop; false because no second chain was absorbed.
    if (other == this) {
        m_headClosed = m_tailClosed = 1;
        return false;
    }
    if (m_forced != other->m_forced || DominantPair() != other->DominantPair())
        return false;
    bool swapped = false;
    if (m_left == other->m_left && m_right == other->m_right) {
        if (m_tail->vertex == other->m_head->vertex) {
            // Both chains hold the shared vertex; this chain's point and its depths stay, the
            // other's is freed.
            KTTracePoint* shared = other->m_head;
            KTTracePoint* first = shared->next;
            m_tail->next = first;
            first->prev = m_tail;
            m_tail = other->m_tail;
            m_tailClosed = other->m_tailClosed;
            m_owner->FreePoint(shared);
        } else if (other->m_tail->vertex == m_head->vertex) {
            KTTracePoint* shared = other->m_tail;
            KTTracePoint* last = shared->prev;
            m_head->prev = last;
            last->next = m_head;
            m_head = other->m_head;
            m_headClosed = other->m_headClosed;
            m_owner->FreePoint(shared);
        } else {
            return false;
        }
    } else if (m_left == other->m_right && m_right == other->m_left) {
        const bool heads = m_head->vertex == other->m_head->vertex;
        const bool tails = m_tail->vertex == other->m_tail->vertex;
        if (!heads && !tails)
            return false;
        // The shorter chain is the one relinked point by point, so the survivor may be other;
        // callers must go on with *survivor.
        if (m_pointCount < other->m_pointCount)
            return other->Merge(this, survivor);
        swapped = true;
        if (heads) {
            // Other is turned round in front of the head: 3-4-5 with 3-2-1 gives 1-2-3-4-5. Its
            // old tail becomes the head, hence the crossed closed flag.
            KTTracePoint* p = other->m_head->next;
            m_owner->FreePoint(other->m_head);
            while (p) {
                KTTracePoint* next = p->next;
                std::swap(p->leftDepth, p->rightDepth);
                p->prev = nullptr;
                p->next = m_head;
                m_head->prev = p;
                m_head = p;
                p = next;
            }
            m_headClosed = other->m_tailClosed;
        } else {
            KTTracePoint* p = other->m_tail->prev;
            m_owner->FreePoint(other->m_tail);
            while (p) {
                KTTracePoint* prev = p->prev;
                std::swap(p->leftDepth, p->rightDepth);
                p->next = nullptr;
                p->prev = m_tail;
                m_tail->next = p;
                m_tail = p;
                p = prev;
            }
            m_tailClosed = other->m_headClosed;
        }
    } else {
        return false;
    }
    // The shared vertex counts once: 3 + 3 points make 5.
    m_pointCount += other->m_pointCount - 1;
    // The points now belong to this chain; unlinking them keeps a Reset of other from freeing
    // them.
    other->m_head = other->m_tail = nullptr;
    other->m_pointCount = 0;
    AddPairs(*other, swapped);
    if (m_head->vertex == m_tail->vertex)
        m_headClosed = m_tailClosed = 1;
    return true;
}

// Keys, owner and free link are left as they were.
void KTTraceChain::Reset() {
    for (KTTracePoint* p = m_head; p;) {
        KTTracePoint* next = p->next;
        m_owner->FreePoint(p);
        p = next;
    }
    m_head = m_tail = nullptr;
    m_pointCount = 0;
    m_headClosed = m_tailClosed = m_forced = 0;
    m_pairCounts.RemoveAll();
}
