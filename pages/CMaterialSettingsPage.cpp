/*
 * Lists the surfaces of the edited object and shows the chosen one's material in a swatch that can
 * be edited or dropped on. The selected index ties the parts together: the list sets it,
 * ShowSurfaceMaterial reads it to fill the swatch, and the two Apply methods put the swatch's
 * material on that surface within an undo step. The swatch is given a clone, so an edit reaches
 * the object only when it is applied.
 */
#include "pages/CMaterialSettingsPage.h"

#include "app/AppClipboard.h"
#include "app/CAppDoc.h"
#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "galleries/CMaterialPreviewWindow.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "pages/KTControls.h"
#include "platform/MessageBox.h"
#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"

#include <wx/listbox.h>
#include <wx/stattext.h>

namespace {

constexpr unsigned kAppTitleId = 0xE000;

std::string Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text.GetString();
}

} // namespace

CMaterialSettingsPage::CMaterialSettingsPage() : C3DObjectPropertyPage(kTemplateId) {}

CMaterialSettingsPage::~CMaterialSettingsPage() = default;

// Records the object here and in the base class; both must be set and cleared together. The
// controls change only with UpdateControls or Refresh.
bool CMaterialSettingsPage::SetObject(C3DObject* object) {
    C3DObjectPropertyPage::SetObject(object);
    s_edited = object;
    return true;
}

bool CMaterialSettingsPage::ClearObject() {
    C3DObjectPropertyPage::ClearObject();
    s_edited = nullptr;
    return true;
}

bool CMaterialSettingsPage::OnInitDialog() {
    C3DObjectPropertyPage::OnInitDialog();
    m_list = std::make_unique<KTListBox>(this, kSurfaceList, 0, 0);
    // The placeholder gives the position and the width. The swatch is square: a 60 by 40
    // placeholder makes it 60 by 60.
    if (wxWindow* placeholder = FindWindow(kSwatchPlaceholder)) {
        const wxRect rect = placeholder->GetRect();
        // Held by a plain pointer, since wxWidgets deletes a child window together with its
        // parent.
        m_swatch = new CMaterialPreviewWindow;
        if (m_swatch->Create(nullptr, 0, wxRect(rect.GetPosition(), wxSize(rect.width, rect.width)), this,
                             kSwatch)) {
            m_swatch->MoveAfterInTabOrder(placeholder);
            m_swatch->SetEditable();
            m_swatch->AcceptDrops();
            m_swatch->SetAnimateWhileFocused(false);
            m_swatch->SetDragFormat(GetClipboardFormat(kFormatMaterial));
            placeholder->Hide();
        } else {
            // After a failed Create the window is disposed of, and the null pointer tells the
            // other methods to do without a swatch.
            m_swatch->Destroy();
            m_swatch = nullptr;
        }
    }
    Bind(wxEVT_LISTBOX, &CMaterialSettingsPage::OnSurfaceSelected, this, kSurfaceList);
    Bind(KT_EVT_NOTIFY, &CMaterialSettingsPage::OnNotify, this);
    SetPageState(kStateCreated);
    // Both calls return early without an object, so the page may be made before one is set.
    FillSurfaceList();
    ShowSurfaceMaterial();
    return true;
}

void CMaterialSettingsPage::FillSurfaceList() {
    auto* list = dynamic_cast<wxListBox*>(FindWindow(kSurfaceList));
    if (s_edited == nullptr || list == nullptr)
        return;
    m_surfaceCount = s_edited->GetSurfaceCount();
    list->Clear();
    for (int i = 0; i < m_surfaceCount; ++i) {
        // A missing surface still gets an empty entry; otherwise the list positions after it would
        // no longer equal the surface indexes.
        CSurfaceMaterial* surface = s_edited->GetSurface(i);
        list->Append(surface != nullptr ? wxString::FromUTF8(surface->GetDescription().GetString())
                                        : wxString());
    }
    // An index left from another object restarts at the first surface; none without surfaces.
    if (m_selected < 0 || m_selected > m_surfaceCount - 1)
        m_selected = 0;
    // With no surfaces the last index is -1, so the 0 set above becomes -1 and nothing is
    // selected.
    if (m_selected > m_surfaceCount - 1)
        m_selected = m_surfaceCount - 1;
    list->SetSelection(m_selected >= 0 ? m_selected : wxNOT_FOUND);
}

// Returns false only without an edited object. A surface without a material empties the name and
// the swatch and still counts as shown.
bool CMaterialSettingsPage::ShowSurfaceMaterial() {
    if (s_edited == nullptr)
        return false;
    auto* name = dynamic_cast<wxStaticText*>(FindWindow(kNameStatic));
    CSurfaceMaterial* surface = s_edited->GetSurface(m_selected);
    CMaterial* material = surface != nullptr ? surface->GetEffectiveMaterial() : nullptr;
    CAppDoc* document = GetPageDocument();
    if (material != nullptr && m_swatch != nullptr) {
        auto* clone = static_cast<CMaterial*>(material->Clone());
        // This reference keeps the clone alive while its name is read and the swatch receives it;
        // the Release below gives it back.
        clone->AddRef();
        if (name != nullptr)
            name->SetLabel(wxString::FromUTF8(clone->GetName().GetString()));
        // The scene is handed over with no material first, then the clone with the document's
        // time. Without a document the scene is null and the time 0.
        m_swatch->SetMaterial(nullptr, document != nullptr ? document->GetScene() : nullptr);
        m_swatch->SetObjectAtTime(clone, document != nullptr ? document->GetTime() : 0.0, false);
        clone->Release();
        return true;
    }
    if (name != nullptr)
        name->SetLabel(wxString());
    if (m_swatch != nullptr) {
        m_swatch->SetMaterial(nullptr, nullptr);
        m_swatch->SetObject(nullptr, false);
    }
    return true;
}

bool CMaterialSettingsPage::UpdateControls() {
    if (!AreControlsCreated() || s_edited == nullptr)
        return true;
    SetPageState(kStateFilling);
    EnableControls(true);
    FillSurfaceList();
    ShowSurfaceMaterial();
    ClearPageState(kStateFilling);
    return true;
}

bool CMaterialSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    // Only the selection goes: the entries stay, and m_selected keeps its value for the next fill.
    if (auto* list = dynamic_cast<wxListBox*>(FindWindow(kSurfaceList)))
        list->SetSelection(wxNOT_FOUND);
    if (m_swatch != nullptr) {
        m_swatch->SetMaterial(nullptr, nullptr);
        m_swatch->SetObject(nullptr, false);
    }
    EnableControls(false);
    return true;
}

// Unlike UpdateControls, it neither enables the controls nor marks the page as filling.
void CMaterialSettingsPage::Refresh() {
    if (!AreControlsCreated() || s_edited == nullptr)
        return;
    FillSurfaceList();
    ShowSurfaceMaterial();
}

void CMaterialSettingsPage::OnSurfaceSelected(wxCommandEvent& event) {
    // List positions equal surface indexes, so the selection can be stored unchanged.
    m_selected = event.GetSelection();
    ShowSurfaceMaterial();
}

void CMaterialSettingsPage::OnNotify(wxCommandEvent& event) {
    if (event.GetId() != kSwatch) {
        event.Skip();
        return;
    }
    if (event.GetInt() == CMaterialPreviewWindow::kEditedCode)
        ApplyEdited();
    else if (event.GetInt() == CMaterialPreviewWindow::kDroppedCode)
        ApplyDropped();
    else
        event.Skip();
}

void CMaterialSettingsPage::ApplyEdited() {
    CMaterial* material = m_swatch != nullptr ? m_swatch->GetMaterial() : nullptr;
    if (material == nullptr)
        return;
    // An edited material gets a newly generated id before it goes to the surface; a dropped one
    // keeps its id.
    material->id.Generate();
    if (auto* name = dynamic_cast<wxStaticText*>(FindWindow(kNameStatic)))
        name->SetLabel(wxString::FromUTF8(material->GetName().GetString()));
    CAppDoc* document = GetPageDocument();
    if (s_edited == nullptr || document == nullptr)
        return;
    // Stays false outside animate mode and for any answer but yes. The question comes before the
    // undo step begins, so no step is open while the message box waits.
    bool keep = false;
    if (s_edited->IsAnimateMode())
        keep = platform::ShowMessageBox(Text(kAnimatedQuestionId), Text(kAppTitleId),
                                        platform::kMessageYesNo | platform::kMessageIconQuestion) ==
               platform::kAnswerYes;
    BeginUndoStepById(kUndoStringId, this);
    s_edited->SetSurfaceMaterial(m_selected, material, keep, true);
    UndoManager::EndStep();
    document->UpdateTimeLine();
    document->OnSceneEdited();
}

// Unlike ApplyEdited, it asks nothing in animate mode and passes false where that method passes
// the answer.
void CMaterialSettingsPage::ApplyDropped() {
    CMaterial* material = m_swatch != nullptr ? m_swatch->GetMaterial() : nullptr;
    CAppDoc* document = GetPageDocument();
    if (material == nullptr || s_edited == nullptr || document == nullptr)
        return;
    BeginUndoStepById(kUndoStringId, this);
    s_edited->SetSurfaceMaterial(m_selected, material, false, true);
    UndoManager::EndStep();
    document->UpdateTimeLine();
    document->OnSceneEdited();
    // Reads the surface again, so the swatch goes on with a fresh clone and not with the material
    // just given to the object.
    ShowSurfaceMaterial();
}
