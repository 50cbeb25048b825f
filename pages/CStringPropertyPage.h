#pragma once
// CStringPropertyPage: the base of the pages that edit a 3D text. Setting its text sets the edited
// object, the edited extrusion and the edited text together.

#include "pages/CExtrusionPropertyPage.h"

class CTextObject;

class CStringPropertyPage : public CExtrusionPropertyPage {
public:
    explicit CStringPropertyPage(int templateId);
    ~CStringPropertyPage() override;

    // The text becomes the edited object, extrusion and text; true.
    static bool SetObject(CTextObject* text);
    // None of the three is set any more; true.
    static bool ClearObject();
    static CTextObject* GetEditedText() { return s_text; }

private:
    static inline CTextObject* s_text = nullptr;
};
