#pragma once
// CPreviewPropertyBar: the preview-and-export property bar. Only what the document reaches is here.

class CExportData;
class CSceneObject;

class CPreviewPropertyBar {
public:
    virtual ~CPreviewPropertyBar() = default;
    virtual int AttachExportData(CExportData*, CSceneObject*) { return 1; }
    virtual void UpdateAllPages() {}
    virtual void ClearPages() {}
};
