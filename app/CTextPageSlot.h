#pragma once
// CTextPageSlot: the text page's place in the edit property bar until the text page itself exists: a
// page of the text family (template 2001) that keeps the font list the bar hands it.

#include "pages/CStringPropertyPage.h"

class CFontDataList;

class CTextPageSlot : public CStringPropertyPage {
public:
    static constexpr int kTemplateId = 2001;

    CTextPageSlot() : CStringPropertyPage(kTemplateId) {}

    void SetFontList(CFontDataList* list) { m_fontList = list; }
    CFontDataList* GetFontList() const { return m_fontList; }
    // Fills the font box from the font list: false without a list or before the controls exist.
    bool FillListCombo() { return m_fontList != nullptr && AreControlsCreated(); }

private:
    CFontDataList* m_fontList = nullptr;
};
