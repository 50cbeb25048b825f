/*
 * Holds the camera and view pointers that the camera pages share as statics, so setting them once
 * changes what all these pages edit. The control hooks and the listener do nothing here and report
 * success; derived pages override those they need.
 */
#include "pages/CCameraPropertyPage.h"

#include "app/CEditPropertyBar.h"
#include "scene/CCameraObject.h"

CCameraPropertyPage::CCameraPropertyPage(int templateId) : CPropertyListPage(templateId, 0) {}

CCameraPropertyPage::~CCameraPropertyPage() = default;

bool CCameraPropertyPage::EnsureCreated() {
    return CPropertyListPage::EnsureCreated();
}

bool CCameraPropertyPage::ValidatePage() {
    OnOK();
    return true;
}

bool CCameraPropertyPage::ClearControls() {
    return true;
}

bool CCameraPropertyPage::UpdateControls() {
    return true;
}

void CCameraPropertyPage::OnChange(KTChangeObject*, int, void*) {}

bool CCameraPropertyPage::SetCamera(CCameraObject* camera) {
    s_camera = camera;
    return true;
}

bool CCameraPropertyPage::ClearCamera() {
    s_camera = nullptr;
    return true;
}

bool CCameraPropertyPage::SetView(C3DObject* camera) {
    s_view = camera;
    return true;
}

bool CCameraPropertyPage::ClearView() {
    s_view = nullptr;
    return true;
}

CAppDoc* CCameraPropertyPage::GetPageDocument() {
    return CEditPropertyBar::GetPageDocument();
}

KTPageEditContext CCameraPropertyPage::EditContext(bool asCaller) const {
    // The const_cast lets a const page name itself as caller. Camera and document are read at the
    // call, so a context describes that moment only.
    return {asCaller ? const_cast<CCameraPropertyPage*>(this) : nullptr, GetPageState(), s_camera,
            GetPageDocument()};
}

C3DObject* CCameraPropertyPage::GetEdited() const {
    return s_camera;
}
