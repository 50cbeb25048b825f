#pragma once
// CExternalFilter: the base of the filters that read or write whole scenes (3DS, CAD, EPS/AI outlines,
// Papervision3D projects). It carries the caller's user data and the four callbacks through which a
// long import or export reports progress and status and asks whether the user cancelled. One filter at
// a time may be the current filter, whose progress callback ExternalFilterProgress reaches.

class C3DObject;
class CAppDoc;

class CExternalFilter {
public:
    // Each answers the cancel state: non-zero when the user cancelled.
    using ProgressCallback = int (*)(void* userData, int percent);
    using TextCallback = int (*)(void* userData, const char* text);
    using CancelCallback = int (*)(void* userData);

    CExternalFilter() = default;
    CExternalFilter(const CExternalFilter&) = delete;
    CExternalFilter& operator=(const CExternalFilter&) = delete;
    // Stops being the current filter.
    virtual ~CExternalFilter();

    // What the filter read: the new object tree of the outline and CAD imports, null for the 3DS
    // import (whose effect is on the document) and in the base.
    virtual C3DObject* Import(const char* path, CAppDoc* document);

    // The callbacks, each answering 0 (not cancelled) when it is not set.
    int ReportProgress(int percent) const;
    int ReportStatus(const char* text) const;
    int ReportDetail(const char* text) const;
    int IsCancelled() const;

    // The process-wide current filter (null for none).
    static void SetCurrentFilter(CExternalFilter* filter);
    static CExternalFilter* GetCurrentFilter();

    void* m_userData = nullptr;
    ProgressCallback m_progressCallback = nullptr;
    TextCallback m_statusCallback = nullptr;
    TextCallback m_detailCallback = nullptr;
    CancelCallback m_cancelCallback = nullptr;
};

// The current filter's progress callback with its user data; 0 without a filter or callback.
int ExternalFilterProgress(int value);
