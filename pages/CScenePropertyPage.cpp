/*
 * Gives the scene pages one shared scene pointer and default handlers that do nothing. Setting or
 * clearing the scene stores the pointer without refreshing a page; EnsureCreated is what fills or
 * clears the controls.
 */
#include "pages/CScenePropertyPage.h"

#include "app/CEditPropertyBar.h"

CScenePropertyPage::CScenePropertyPage(int templateId) : CPropertyListPage(templateId, 0) {}

CScenePropertyPage::~CScenePropertyPage() = default;

bool CScenePropertyPage::EnsureCreated() {
    if (!CPropertyListPage::EnsureCreated())
        return false;
    // Both calls are virtual, so a derived page's own filling or clearing runs here.
    if (s_scene != nullptr)
        UpdateControls();
    else
        ClearControls();
    return true;
}

bool CScenePropertyPage::ValidatePage() {
    OnOK();
    return true;
}

bool CScenePropertyPage::ClearControls() {
    return true;
}

bool CScenePropertyPage::UpdateControls() {
    return true;
}

void CScenePropertyPage::OnChange(KTChangeObject*, int, void*) {}

bool CScenePropertyPage::SetScene(CSceneObject* scene) {
    s_scene = scene;
    return true;
}

bool CScenePropertyPage::ClearScene() {
    s_scene = nullptr;
    return true;
}

CAppDoc* CScenePropertyPage::GetPageDocument() {
    return CEditPropertyBar::GetPageDocument();
}
