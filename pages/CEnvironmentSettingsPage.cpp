/*
 * Shows a scene's two colours and its environment and writes the user's choices back to the scene.
 * The child controls report through KT_EVT_NOTIFY; OnNotify picks the matching Apply function,
 * which reads the new value from the control, sets it on the scene inside one undo step and then
 * tells the document. In the other direction, OnChange refreshes the controls when the scene
 * reports a change. Nearly all of this depends on the created state that OnInitDialog sets at its
 * end.
 */
#include "pages/CEnvironmentSettingsPage.h"

#include "app/AppClipboard.h"
#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "galleries/CEnvironmentPreviewWindow.h"
#include "materials/CEnvironment.h"
#include "pages/KTColorControls.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTControls.h"
#include "scene/CSceneObject.h"

CEnvironmentSettingsPage::CEnvironmentSettingsPage() : CScenePropertyPage(kTemplateId) {}

CEnvironmentSettingsPage::~CEnvironmentSettingsPage() = default;

bool CEnvironmentSettingsPage::OnInitDialog() {
    CPropertyListPage::OnInitDialog();
    m_ambient = std::make_unique<KTColorButton>(this, kAmbientButton, g_CustomColors, 1);
    m_background = std::make_unique<KTColorButton>(this, kBackgroundButton, g_CustomColors, 1);
    if (wxWindow* placeholder = FindWindow(kPreviewPlaceholder)) {
        // A square of the placeholder's width in its place.
        const wxRect rect = placeholder->GetRect();
        m_preview = new CEnvironmentPreviewWindow;
        // A placeholder of 40 by 30 gives a preview of 40 by 40 at the same corner.
        if (m_preview->Create(nullptr, 0, wxRect(rect.GetPosition(), wxSize(rect.width, rect.width)), this,
                              kPreview)) {
            // The preview takes the placeholder's place in the tab order before the placeholder is
            // hidden.
            m_preview->MoveAfterInTabOrder(placeholder);
            m_preview->AcceptDrops();
            m_preview->SetEditable();
            m_preview->SetDragFormat(GetClipboardFormat(kFormatEnvironment));
            placeholder->Hide();
        } else {
            // Without a window the pointer goes back to null, and the page works on without a
            // preview; that is why every later use tests m_preview.
            m_preview->Destroy();
            m_preview = nullptr;
        }
    }
    Bind(KT_EVT_NOTIFY, &CEnvironmentSettingsPage::OnNotify, this);
    Bind(wxEVT_BUTTON, &CEnvironmentSettingsPage::OnNoEnvironment, this, kNoEnvironmentButton);
    // Set last, because the other functions take this state as proof that both colour buttons
    // exist and use them without a null test.
    SetPageState(kStateCreated);
    return true;
}

bool CEnvironmentSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    // Painted in the dialog's face colour, the buttons show no colour of their own while there is
    // no scene.
    const uint32_t face = COLORREFFromColour(SysColour(wxSYS_COLOUR_BTNFACE));
    for (KTColorButton* button : {m_ambient.get(), m_background.get()}) {
        button->SetColor(face);
        button->Redraw();
    }
    if (m_preview != nullptr)
        m_preview->SetObject(nullptr, false);
    EnableControls(false);
    return true;
}

bool CEnvironmentSettingsPage::UpdateControls() {
    if (!AreControlsCreated() || GetScene() == nullptr)
        return true;
    // The filling state must be cleared again on every way out, so no return may be added between
    // here and ClearPageState.
    SetPageState(kStateFilling);
    EnableControls(true);
    ShowColors();
    ShowEnvironment();
    ClearPageState(kStateFilling);
    return true;
}

void CEnvironmentSettingsPage::ShowColors() {
    CSceneObject* scene = GetScene();
    if (scene == nullptr)
        return;
    m_ambient->SetColor(scene->GetAmbientColor().GetCOLORREF());
    m_ambient->Redraw();
    m_background->SetColor(scene->GetBackgroundColor().GetCOLORREF());
    m_background->Redraw();
}

void CEnvironmentSettingsPage::ShowEnvironment() {
    if (m_preview != nullptr && GetScene() != nullptr)
        m_preview->SetObject(GetScene()->GetEnvironment(), false);
}

void CEnvironmentSettingsPage::OnChange(KTChangeObject*, int changeCode, void*) {
    // Any notifier: the page is registered with the scene only.
    if (!AreControlsCreated() || GetScene() == nullptr)
        return;
    switch (changeCode) {
    case CSceneObject::changeEnvironment:
        ShowEnvironment();
        break;
    // Either colour code refreshes both buttons, which is harmless as both are read from the scene
    // again.
    case CSceneObject::changeBackgroundColor:
    case CSceneObject::changeAmbientColor:
        ShowColors();
        break;
    default:
        break;
    }
}

// The document is required as well as the scene, since each edit ends by calling OnSceneEdited on
// it.
bool CEnvironmentSettingsPage::CanEdit() const {
    return AreControlsCreated() && GetScene() != nullptr && GetPageDocument() != nullptr;
}

// The event's id names the child control and its int holds the notification code. Pairs not
// handled here are skipped, so that other handlers can still receive them.
void CEnvironmentSettingsPage::OnNotify(wxCommandEvent& event) {
    const int id = event.GetId();
    const int code = event.GetInt();
    if (id == kAmbientButton && code == KT_BN_DOUBLECLICKED)
        ApplyAmbientColor();
    else if (id == kBackgroundButton && code == KT_BN_DOUBLECLICKED)
        ApplyBackgroundColor();
    else if (id == kPreview && (code == CEnvironmentPreviewWindow::kEditedCode ||
                                code == CEnvironmentPreviewWindow::kDroppedCode))
        ApplyPreviewEnvironment();
    else
        event.Skip();
}

void CEnvironmentSettingsPage::ApplyAmbientColor() {
    if (!CanEdit())
        return;
    CColor colour;
    // The button already holds the chosen colour when its notification arrives, so it is read from
    // there.
    colour.SetCOLORREF(m_ambient->GetColor());
    BeginUndoStepById(kUndoStringId, this);
    GetScene()->SetAmbientColor(colour);
    UndoManager::EndStep();
    GetPageDocument()->OnSceneEdited();
}

void CEnvironmentSettingsPage::ApplyBackgroundColor() {
    if (!CanEdit())
        return;
    CColor colour;
    colour.SetCOLORREF(m_background->GetColor());
    // A COLORREF carries only red, green and blue, so m_extra is given its value here; the ambient
    // colour does without this.
    colour.m_extra = 1.0f;
    BeginUndoStepById(kUndoStringId, this);
    GetScene()->SetBackgroundColor(colour);
    UndoManager::EndStep();
    GetPageDocument()->OnSceneEdited();
}

void CEnvironmentSettingsPage::OnNoEnvironment(wxCommandEvent&) {
    if (!CanEdit())
        return;
    BeginUndoStepById(kUndoStringId, this);
    // A null environment is how the scene is left without one. The step is ended before the
    // document is told, as in the other edits.
    GetScene()->SetEnvironment(nullptr);
    UndoManager::EndStep();
    if (m_preview != nullptr)
        m_preview->SetObject(nullptr, false);
    GetPageDocument()->OnSceneEdited();
}

void CEnvironmentSettingsPage::ApplyPreviewEnvironment() {
    if (!CanEdit() || m_preview == nullptr)
        return;
    BeginUndoStepById(kUndoStringId, this);
    GetScene()->SetEnvironment(m_preview->GetEnvironment());
    UndoManager::EndStep();
    // The swatch is set again from the scene, so that it shows what the scene now holds and not
    // merely what was dropped or edited.
    ShowEnvironment();
    GetPageDocument()->OnSceneEdited();
}
