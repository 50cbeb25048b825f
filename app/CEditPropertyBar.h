#pragma once
// CEditPropertyBar: the edit property bar, the property-list bar of the selected object's pages. It
// holds the page document: the document whose objects the pages edit, set when a document becomes
// active and cleared when it goes.

#include "pages/CPropertyListBar.h"

class C3DObject;
class CAppDoc;
class CFontDataList;

class CEditPropertyBar : public CPropertyListBar {
public:
    static constexpr unsigned kCaptionId = 159;

    CEditPropertyBar() : CPropertyListBar(kCaptionId, nullptr, 0) {}

    using CPropertyListBar::Create;
    // The font list the text page offers: the one set, else the program's, asked for on first use.
    void SetFontList(CFontDataList* list) { m_fontList = list; }
    CFontDataList* GetFontList() const;
    using CAppControlBar::Refresh;
    // The document becomes the page document.
    virtual void SetDocument(CAppDoc* document) { s_pageDocument = document; }
    static void ClearDocument() { s_pageDocument = nullptr; }
    static CAppDoc* GetPageDocument() { return s_pageDocument; }
    // Shows the page set of the object (null: none); option asks for the pages to be rebuilt.
    virtual void SelectObject(C3DObject*, int) {}
    virtual void SetViewCamera(C3DObject*) {}
    virtual void Refresh() {}
    // Forgets the document and the pages' objects.
    virtual void ClearAll() { ClearDocument(); }
    // The material page reads the material gallery again.
    virtual void RefreshMaterialList() {}
    // The pages follow the scene's animate mode.
    virtual void OnAnimateToggle() {}

private:
    CFontDataList* m_fontList = nullptr;
    static inline CAppDoc* s_pageDocument = nullptr;
};
