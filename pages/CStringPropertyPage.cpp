/*
 * Keeps a static text pointer, shared by the text pages, in step with the base class's object,
 * which is set or cleared first.
 */
#include "pages/CStringPropertyPage.h"

#include "geometry/CTextObject.h"

CStringPropertyPage::CStringPropertyPage(int templateId) : CExtrusionPropertyPage(templateId) {}

CStringPropertyPage::~CStringPropertyPage() = default;

bool CStringPropertyPage::SetObject(CTextObject* text) {
    CExtrusionPropertyPage::SetObject(text);
    s_text = text;
    return true;
}

bool CStringPropertyPage::ClearObject() {
    CExtrusionPropertyPage::ClearObject();
    s_text = nullptr;
    return true;
}
