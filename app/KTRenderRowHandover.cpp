/*
 * Collects finished rows under a lock and gives them out in batches; the progress line follows the
 * latest Add, not the highest row.
 */
#include "app/KTRenderRowHandover.h"

bool KTRenderRowHandover::Add(int32_t firstColumn, int32_t lastColumn, int32_t row, bool withLine) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Only an Add that finds the list empty returns true, so one wake-up covers the rows that
    // follow until the next Take.
    const bool first = m_pending.empty();
    m_pending.push_back({firstColumn, lastColumn, row});
    m_lineRow = withLine ? row : -1;
    ++m_total;
    return first;
}

std::vector<KTRenderedRow> KTRenderRowHandover::Take(int32_t& lineRow) {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<KTRenderedRow> rows;
    rows.swap(m_pending);
    if (!rows.empty())
        lineRow = m_lineRow;
    return rows;
}

void KTRenderRowHandover::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_pending.clear();
    m_lineRow = -1;
    m_total = 0;
}

int64_t KTRenderRowHandover::GetTotal() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_total;
}
