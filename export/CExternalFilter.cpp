/*
 * Keeps one process-wide pointer to the filter in effect, so that code without a filter at hand
 * can still report progress through that filter's callback.
 */
#include "export/CExternalFilter.h"

#include <atomic>

namespace {
std::atomic<CExternalFilter*> g_currentFilter{nullptr};
}

CExternalFilter::~CExternalFilter() {
    CExternalFilter* self = this;
    // Clears the slot only if it still holds this filter, so destroying an older one leaves its
    // successor current.
    g_currentFilter.compare_exchange_strong(self, nullptr);
}

C3DObject* CExternalFilter::Import(const char*, CAppDoc*) {
    return nullptr;
}

int CExternalFilter::ReportProgress(int percent) const {
    return m_progressCallback ? m_progressCallback(m_userData, percent) : 0;
}

int CExternalFilter::ReportStatus(const char* text) const {
    return m_statusCallback ? m_statusCallback(m_userData, text) : 0;
}

int CExternalFilter::ReportDetail(const char* text) const {
    return m_detailCallback ? m_detailCallback(m_userData, text) : 0;
}

int CExternalFilter::IsCancelled() const {
    return m_cancelCallback ? m_cancelCallback(m_userData) : 0;
}

void CExternalFilter::SetCurrentFilter(CExternalFilter* filter) {
    g_currentFilter = filter;
}

CExternalFilter* CExternalFilter::GetCurrentFilter() {
    return g_currentFilter;
}

int ExternalFilterProgress(int value) {
    // Read once, so the null test and the call use the same pointer.
    const CExternalFilter* filter = g_currentFilter;
    return filter ? filter->ReportProgress(value) : 0;
}
