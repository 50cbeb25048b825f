#pragma once
// The active curves' stepping state side by side, an array per field, for stepping several curves at once
// in vector lanes (KTRasterCurvesAvx2.cpp). Entry k is the state ActiveEdge keeps for curve m_edge[k], and
// its place in KTRasterizer::m_activeX (the edge's m_slotAt points at m_slot[k]), so that stepping reads and
// writes no edge: the position goes to that place alone. The arrays hold a whole number of groups
// of four, and at least one entry past the last curve's group, so that a last group of fewer curves is
// stepped with harmless entries in its other lanes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/KTRasterizer.h"

struct KTRasterCurveLanes {
    using ActiveEdge = KTRasterizer::ActiveEdge;

    size_t m_count = 0;
    // 16.24: the last step, the one before, the steps and their changes, the end the last step lands on.
    std::vector<int64_t> m_fineX, m_fineY, m_prevX, m_prevY;
    std::vector<int64_t> m_xStep, m_yStep, m_xChange, m_yChange;
    std::vector<int64_t> m_endX, m_endY;
    std::vector<int64_t> m_left; // steps left
    std::vector<int64_t> m_last; // the edge's end in 16.16: it leaves once the scan reaches that sub-row
    std::vector<uint32_t> m_slot; // the edge's place in m_activeX, written by the crossing loop
    std::vector<ActiveEdge*> m_edge;

    void Clear() { m_count = 0; }
    // A curve set up by SetupEdge (already stepped to its first sub-row).
    void Add(ActiveEdge* e) {
        if (m_count + 4 >= m_edge.size())
            Grow(std::max<size_t>(64, 2 * m_edge.size()));
        const size_t k = m_count++;
        m_fineX[k] = e->m_fineX;
        m_fineY[k] = e->m_fineY;
        m_prevX[k] = e->m_prevX;
        m_prevY[k] = e->m_prevY;
        m_xStep[k] = e->m_xStep;
        m_yStep[k] = e->m_yStep;
        m_xChange[k] = e->m_xStepChange;
        m_yChange[k] = e->m_yStepChange;
        m_endX[k] = int64_t(e->m_endX) << 8;
        m_endY[k] = int64_t(e->m_endY) << 8;
        m_left[k] = e->m_stepsLeft;
        m_last[k] = e->m_endY;
        m_edge[k] = e;
        e->m_slotAt = &m_slot[k];
    }
    // Entry k takes entry from's state.
    void Move(size_t k, size_t from) {
        m_fineX[k] = m_fineX[from];
        m_fineY[k] = m_fineY[from];
        m_prevX[k] = m_prevX[from];
        m_prevY[k] = m_prevY[from];
        m_xStep[k] = m_xStep[from];
        m_yStep[k] = m_yStep[from];
        m_xChange[k] = m_xChange[from];
        m_yChange[k] = m_yChange[from];
        m_endX[k] = m_endX[from];
        m_endY[k] = m_endY[from];
        m_left[k] = m_left[from];

        m_last[k] = m_last[from];
        m_slot[k] = m_slot[from];
        m_edge[k] = m_edge[from];
        m_edge[k]->m_slotAt = &m_slot[k];
    }

private:
    void Grow(size_t n) {
        for (std::vector<int64_t>* v : {&m_fineX, &m_fineY, &m_prevX, &m_prevY, &m_xStep, &m_yStep,
                                        &m_xChange, &m_yChange, &m_endX, &m_endY, &m_left, &m_last})
            v->resize(n);
        m_slot.resize(n);
        m_edge.resize(n);
        for (size_t k = 0; k < m_count; ++k)
            m_edge[k]->m_slotAt = &m_slot[k];
    }
};

// Drops the curves that end above sub-row y (16.16) and steps the others to it, lane by lane what
// StepCurve and FinishCurve compute; each curve writes its position at its place in places (m_slot), or
// KTRasterizer::kEndedX there when it ends. Call only where kt::MachineHasAvx2
// holds.
void KTStepCurvesAvx2(KTRasterCurveLanes& curves, int64_t y, int64_t* places);
