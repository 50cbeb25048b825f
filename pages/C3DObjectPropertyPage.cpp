/*
 * Holds what the object pages share: one edited object and one clone, kept as plain static
 * pointers that are neither owned nor dereferenced here. Setting or clearing them refreshes no
 * page; EnsureCreated looks at the object when a page is shown and calls the virtual fill or clear
 * of the concrete page.
 */
#include "pages/C3DObjectPropertyPage.h"

#include "app/CEditPropertyBar.h"

C3DObjectPropertyPage::C3DObjectPropertyPage(int templateId) : CPropertyListPage(templateId, 0) {}

C3DObjectPropertyPage::~C3DObjectPropertyPage() = default;

bool C3DObjectPropertyPage::EnsureCreated() {
    // A page whose window cannot be made is not shown: the bar keeps its active page.
    if (!CPropertyListPage::EnsureCreated())
        return false;
    if (s_object != nullptr)
        UpdateControls();
    else
        ClearControls();
    return true;
}

bool C3DObjectPropertyPage::ValidatePage() {
    OnOK();
    return true;
}

bool C3DObjectPropertyPage::ClearControls() {
    return true;
}

bool C3DObjectPropertyPage::UpdateControls() {
    return true;
}

void C3DObjectPropertyPage::OnChange(KTChangeObject*, int, void*) {}

bool C3DObjectPropertyPage::SetObject(C3DObject* object) {
    s_object = object;
    return true;
}

bool C3DObjectPropertyPage::ClearObject() {
    s_object = nullptr;
    return true;
}

bool C3DObjectPropertyPage::SetCloneObject(KTCloneObject* clone) {
    s_cloneObject = clone;
    return true;
}

bool C3DObjectPropertyPage::ClearCloneObject() {
    s_cloneObject = nullptr;
    return true;
}

CAppDoc* C3DObjectPropertyPage::GetPageDocument() {
    return CEditPropertyBar::GetPageDocument();
}

KTPageEditContext C3DObjectPropertyPage::EditContext(bool asCaller) const {
    // A null caller lets the page treat the change as someone else's and show it again; the cast
    // is needed because the caller is a non-const listener.
    return {asCaller ? const_cast<C3DObjectPropertyPage*>(this) : nullptr, m_pageState, s_object,
            GetPageDocument()};
}
