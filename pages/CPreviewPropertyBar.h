#pragma once
// CPreviewPropertyBar: the preview-and-export property bar. Only its creation and what the document
// reaches are here.

#include "app/CAppControlBar.h"

class CExportData;
class CSceneObject;

class CPreviewPropertyBar : public CAppControlBar {
public:
    bool Create(wxWindow* parent, long style, int id) {
        SetMinimumSize(200, 200);
        return CAppControlBar::Create(parent, wxRect(0, 0, 220, 400), style, id);
    }
    virtual int AttachExportData(CExportData*, CSceneObject*) { return 1; }
    virtual void UpdateAllPages() {}
    virtual void ClearPages() {}
};
