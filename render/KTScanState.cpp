#include "render/KTScanState.h"

#include <algorithm>
#include <cmath>

#include "movie/KTVectorStyles.h"
#include "render/KTCellStack.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"
#include "render/KTScanEdge.h"

namespace {

uint32_t ClampDepth(int64_t d) {
    return uint32_t(std::clamp<int64_t>(d, 0, 0xFFFFFFFE));
}

int64_t Trunc64(double v) {
    return int64_t(std::clamp(v, -9.0e18, 9.0e18));
}

void Widen(int32_t& low, int32_t& high, int a, int b) {
    low = std::min(low, a);
    high = std::max(high, b);
}

} // namespace

void KTScanState::Clear() {
    *this = KTScanState();
}

void KTScanState::AddEdge(KTScanEdge* e) {
    if (!e || e == m_left || e == m_right)
        return;
    auto joinLeft = [&]() {
        if (m_left->m_bottom == e->m_top) {
            m_nextLeft = e;
            return true;
        }
        if (e->m_bottom == m_left->m_top) {
            m_nextLeft = m_left;
            m_left = e;
            return true;
        }
        return false;
    };
    auto joinRight = [&]() {
        if (m_right->m_bottom == e->m_top) {
            m_nextRight = e;
            return true;
        }
        if (e->m_bottom == m_right->m_top) {
            m_nextRight = m_right;
            m_right = e;
            return true;
        }
        return false;
    };
    if (m_left && m_right) {
        if (!joinLeft() && !joinRight())
            m_left = e;
    } else if (m_left) {
        if (!joinLeft()) {
            m_right = e;
            Orient();
        }
    } else if (m_right) {
        if (!joinRight()) {
            m_left = e;
            Orient();
        }
    } else {
        m_left = e;
    }
}

void KTScanState::Orient() {
    if (!m_left || !m_right)
        return;
    const KTScanEdge& L = *m_left;
    const KTScanEdge& R = *m_right;
    if (L.m_top == R.m_top) {
        const double d1x = L.m_bottom->x - L.m_top->x, d1y = L.m_bottom->y - L.m_top->y;
        const double d2x = R.m_bottom->x - R.m_top->x, d2y = R.m_bottom->y - R.m_top->y;
        if (d2y * d1x - d1y * d2x < 0)
            return;
    } else if (L.m_bottom == R.m_bottom) {
        const double d1x = L.m_top->x - L.m_bottom->x, d1y = L.m_top->y - L.m_bottom->y;
        const double d2x = R.m_top->x - R.m_bottom->x, d2y = R.m_top->y - R.m_bottom->y;
        if (d2y * d1x - d1y * d2x > 0)
            return;
    }
    std::swap(m_left, m_right);
    std::swap(m_nextLeft, m_nextRight);
}

void KTScanState::Step(int row, bool banded) {
    m_flags |= kUncovered;
    if (!m_left || !m_right)
        return;
    auto side = [&](KTScanEdge*& e, KTScanEdge*& next, uint8_t levels[2]) {
        if (e->m_currentRow >= row)
            return true;
        if (double(row) > e->m_bottom->y) {
            if (!next)
                return false;
            e = next;
            next = nullptr;
            if (banded && m_owner)
                m_owner->GetEdgeLevels(e, levels);
        }
        e->MoveToRow(row);
        return true;
    };
    if (!side(m_left, m_nextLeft, m_leftLevels) || !side(m_right, m_nextRight, m_rightLevels))
        return;
    const int32_t g = m_owner ? m_owner->m_groupId : 0;
    auto level = [&](const KTScanEdge* e, const uint8_t lv[2]) {
        double v = (double(g) + lv[0]) * 10.0;
        if (lv[0] != lv[1])
            v += 10.0 * (row - e->m_top->y) / (e->m_bottom->y - e->m_top->y) * (double(lv[1]) - lv[0]);
        return float(v);
    };
    if (banded) {
        m_leftLevel = level(m_left, m_leftLevels);
        m_rightLevel = level(m_right, m_rightLevels);
    } else {
        m_leftLevel = m_rightLevel = float(g);
    }
    const double t = KTPolmo::s_pointTolerance;
    auto within = [&](const KTScanEdge* e) { return row >= e->m_top->y - t && row <= e->m_bottom->y + t; };
    if (within(m_left) && within(m_right))
        m_flags &= ~kUncovered;
}

void KTScanState::Columns(int width, int& c0, int& c1, double& xl, double& dx) const {
    xl = m_left->m_current[0];
    dx = m_right->m_current[0] - xl;
    c0 = std::max(m_left->m_currentX, 0);
    c1 = std::min(m_right->m_currentX, width - 1);
}

void KTScanState::WriteSpan(KTPolygon** owner, int32_t* value, uint32_t* depth, int width, bool banded,
                            KTRowRange* ownerRange) {
    if (banded) {
        WriteBandedSpan(owner, value, depth, width, ownerRange);
        return;
    }
    WriteColumns(owner, value, depth, width, ownerRange, false);
}

void KTScanState::WriteBandedSpan(KTPolygon** owner, int32_t* value, uint32_t* depth, int width,
                                  KTRowRange* ownerRange) {
    if (std::fmod(m_leftLevel, 10.0f) == 0.0f && m_leftLevel == m_rightLevel) {
        m_leftLevel /= 10.0f;
        m_rightLevel /= 10.0f;
        WriteColumns(owner, value, depth, width, ownerRange, false);
        return;
    }
    WriteColumns(owner, value, depth, width, ownerRange, true);
}

void KTScanState::WriteColumns(KTPolygon** owner, int32_t* value, uint32_t* depth, int width,
                               KTRowRange* ownerRange, bool levels) {
    if (!m_left || !m_right || !m_owner)
        return;
    int c0, c1;
    double xl, dx;
    Columns(width, c0, c1, xl, dx);
    if (dx < 0 || c0 > c1)
        return;
    const double zl = m_left->m_current[2], zr = m_right->m_current[2];
    const double s = dx > 0 ? (zr - zl) / dx : 0.0;
    const int64_t si = Trunc64(s);
    const int64_t sf = Trunc64((s - double(si)) * 65536.0);
    const int64_t h = Trunc64(s * (c0 + 1 - xl));
    Widen(value[width + 1], value[width + 2], c0 + 1, c1 + 1);
    if (ownerRange)
        Widen(ownerRange->low, ownerRange->high, c0 + 1, c1 + 1);
    const int32_t flat = m_owner->IsGrouped() ? int32_t(m_leftLevel) : m_owner->m_index + 1;
    const double levelStep = dx > 0 ? (double(m_rightLevel) - m_leftLevel) / dx : 0.0;
    const int64_t d0 = Trunc64(zl);
    // The depth of cell c0 + k (k > 0) is d0 + h + (k - 1) si + ((k - 1) sf >> 16): both sums step on.
    int64_t whole = d0 + h, fraction = 0;
    for (int c = c0; c <= c1; ++c) {
        const int64_t k = c - c0;
        uint32_t d;
        if (k == 0) {
            d = ClampDepth(d0);
        } else {
            d = ClampDepth(whole + (fraction >> 16));
            whole += si;
            fraction += sf;
        }
        if (d >= depth[c])
            continue;
        int32_t v = flat;
        if (levels) {
            const int64_t D = Trunc64(double(m_leftLevel) + levelStep * double(k));
            v = int32_t(D % 10 < 5 ? D / 10 : D / 10 + 1);
        }
        owner[c] = m_owner;
        value[c] = v;
        depth[c] = d;
    }
}

void KTScanState::WriteTranslucentSpan(KTCellStack* stacks, int32_t* dirty, const uint32_t* opaqueDepth,
                                       int width) {
    if (!m_left || !m_right || !m_owner)
        return;
    int c0, c1;
    double xl, dx;
    Columns(width, c0, c1, xl, dx);
    if (dx < 0 || c0 > c1)
        return;
    Widen(dirty[width + 1], dirty[width + 2], c0 + 1, c1 + 1);
    const double zl = m_left->m_current[2], zr = m_right->m_current[2];
    const double s = dx > 0 ? (zr - zl) / dx : 0.0;
    KTCellStackEntry entry;
    entry.colour = m_owner->m_ring.m_colours[0];
    const KTVectorStyles* styles = m_owner->GetStyles();
    if (!styles || !styles->HasFill())
        entry.colour &= 0xFFFFFF00u;
    entry.region = m_owner->IsGrouped() ? int32_t(m_leftLevel) : m_owner->m_index + 1;
    entry.polygon = m_owner->m_index + 1;
    double z = zl;
    for (int c = c0; c < c1; ++c) {
        entry.depth = ClampDepth(Trunc64(z));
        if (entry.depth < opaqueDepth[c])
            stacks[c].InsertByDepth(entry);
        z += c == c0 ? s * (c0 + 1 - xl) : s;
    }
}
