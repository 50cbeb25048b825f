#pragma once
// CPreviewPropertyBar: the preview-and-export property bar, the property-list bar of the export pages,
// with the caption strip. Only what the document reaches is here.

#include "pages/CPropertyListBar.h"

class CExportData;
class CSceneObject;

class CPreviewPropertyBar : public CPropertyListBar {
public:
    static constexpr unsigned kCaptionId = 165;

    CPreviewPropertyBar() : CPropertyListBar(kCaptionId, nullptr, 0) {}

    using CPropertyListBar::Create;
    virtual int AttachExportData(CExportData*, CSceneObject*) { return 1; }
    virtual void UpdateAllPages() {}
    virtual void ClearPages() {}
};
