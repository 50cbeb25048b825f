/*
 * Owns the two parallel per-pixel arrays of a raster row, whose width is fixed at construction;
 * assignment copies the overlap and never reallocates.
 */
#include "movie/CScanLine.h"

#include <algorithm>
#include <memory>

CScanLine::CScanLine(uint32_t width) : m_width(width) {
    // Held by a smart pointer so that a throw while the colours are made frees it.
    std::unique_ptr<int32_t[]> values(new int32_t[width]);
    m_colors = new CColor[width];
    m_values = values.release();
}

CScanLine::~CScanLine() {
    delete[] m_values;
    delete[] m_colors;
}

CScanLine& CScanLine::operator=(const CScanLine& other) {
    if (this == &other)
        return *this;
    uint32_t n = std::min(m_width, other.m_width);
    std::copy(other.m_values, other.m_values + n, m_values);
    std::copy(other.m_colors, other.m_colors + n, m_colors);
    return *this;
}

void CScanLine::Clear() {
    std::fill(m_values, m_values + m_width, 0);
}
