#pragma once
// CEditPropertyBar: the edit property bar. Only its creation and what the document and the frame reach
// are here.

#include "app/CAppControlBar.h"

class C3DObject;
class CAppDoc;
class CFontDataList;

class CEditPropertyBar : public CAppControlBar {
public:
    bool Create(wxWindow* parent, long style, int id) {
        SetMinimumSize(200, 200);
        return CAppControlBar::Create(parent, wxRect(0, 0, 220, 400), style, id);
    }
    // The font list the text page offers.
    void SetFontList(CFontDataList* list) { m_fontList = list; }
    CFontDataList* GetFontList() const { return m_fontList; }
    using CAppControlBar::Refresh;
    virtual void SetDocument(CAppDoc*) {}
    // Shows the page set of the object (null: none); option asks for the pages to be rebuilt.
    virtual void SelectObject(C3DObject*, int) {}
    virtual void SetViewCamera(C3DObject*) {}
    virtual void Refresh() {}
    virtual void ClearAll() {}
    // The material page reads the material gallery again.
    virtual void RefreshMaterialList() {}
    // The pages follow the scene's animate mode.
    virtual void OnAnimateToggle() {}

private:
    CFontDataList* m_fontList = nullptr;
};
