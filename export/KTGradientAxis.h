#pragma once
// The axis of a gradient fill in twips of its shape, shared by the vector text writers: its stored end
// points (hundredths of a pixel) or, when those are unset, the ends of the gradient square along its
// first axis (from -16384 to 16384 twips; radial: the centre and the rim).

#include "movie/KTFillStyle.h"

inline void GradientAxis(const KTFillStyleGradient& g, double& x1, double& y1, double& x2, double& y2) {
    if (g.m_startX != g.m_endX || g.m_startY != g.m_endY) {
        x1 = g.m_startX / 5.0, y1 = g.m_startY / 5.0, x2 = g.m_endX / 5.0, y2 = g.m_endY / 5.0;
        return;
    }
    const KTFixedMatrix& m = g.m_matrix;
    const double a = m.m_a / 65536.0, b = m.m_b / 65536.0;
    const double u = g.m_type == KTFillStyleGradient::kRadial ? 0 : -16384;
    x1 = a * u + m.m_tx, y1 = b * u + m.m_ty;
    x2 = a * 16384 + m.m_tx, y2 = b * 16384 + m.m_ty;
}
