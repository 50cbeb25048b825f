#pragma once
// KTRenderRowHandover: the rows an in-view render has finished, handed from the render worker to the
// interface thread. The worker adds each finished row; the interface thread takes all rows added since
// it last took them and draws them together, with the progress line under the row added last.
//
// Threads: Add from any number of workers, Take and Clear from the interface thread; every member is
// guarded by the one lock.

#include <cstdint>
#include <mutex>
#include <vector>

struct KTRenderedRow {
    int32_t firstColumn = 0;
    int32_t lastColumn = 0; // inclusive
    int32_t row = 0;
};

class KTRenderRowHandover {
public:
    // A finished row; withLine asks for the progress line under it. True when the row is the first since
    // the last Take (the interface thread is to be woken then).
    bool Add(int32_t firstColumn, int32_t lastColumn, int32_t row, bool withLine);
    // The rows added since the last Take, in the order they came; lineRow becomes the row the progress
    // line goes under (the last row added, -1 when it asked for none). Nothing pending: lineRow stays.
    std::vector<KTRenderedRow> Take(int32_t& lineRow);
    // Drops what is pending and forgets the progress line.
    void Clear();
    // Rows handed over in all (since the last Clear).
    int64_t GetTotal() const;

private:
    mutable std::mutex m_lock;
    std::vector<KTRenderedRow> m_pending;
    int32_t m_lineRow = -1;
    int64_t m_total = 0;
};
