/*
 * Gives the light pages one shared light to edit and plain defaults to override. SetLight only
 * stores the pointer, so the controls follow with the next EnsureCreated or UpdateControls.
 * ClearLight must run before the light is deleted, as nothing here keeps it alive.
 */
#include "pages/CLightPropertyPage.h"

#include "app/CEditPropertyBar.h"
#include "scene/CLightObject.h"

CLightPropertyPage::CLightPropertyPage(int templateId) : CPropertyListPage(templateId, 0) {}

CLightPropertyPage::~CLightPropertyPage() {
    ClearLight();
}

bool CLightPropertyPage::EnsureCreated() {
    if (!CPropertyListPage::EnsureCreated())
        return false;
    // Both calls are virtual, so a derived page must have its controls ready by now.
    if (s_light != nullptr)
        UpdateControls();
    else
        ClearControls();
    return true;
}

bool CLightPropertyPage::ValidatePage() {
    OnOK();
    return true;
}

bool CLightPropertyPage::ClearControls() {
    return true;
}

bool CLightPropertyPage::UpdateControls() {
    return true;
}

void CLightPropertyPage::OnChange(KTChangeObject*, int, void*) {}

bool CLightPropertyPage::SetLight(CLightObject* light) {
    s_light = light;
    return true;
}

bool CLightPropertyPage::ClearLight() {
    s_light = nullptr;
    return true;
}

CAppDoc* CLightPropertyPage::GetPageDocument() {
    return CEditPropertyBar::GetPageDocument();
}

KTPageEditContext CLightPropertyPage::EditContext() const {
    return {const_cast<CLightPropertyPage*>(this), GetPageState(), s_light, GetPageDocument()};
}

C3DObject* CLightPropertyPage::GetEdited() const {
    return s_light;
}
