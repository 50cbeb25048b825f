/*
 * Loads the baking dialog from its template and moves its control values into m_settings. Both
 * ways of making it go through Load, which binds the buttons and then lets OnInitDialog wrap the
 * controls and set their defaults. OK copies the controls into the record and Cancel leaves it
 * alone; m_modeless decides whether either one hides the window or ends the modal loop.
 */
#include "modeler/ui/KTTextureBakerDialog.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/xrc/xmlres.h>

#include "app/AppResources.h"
#include "pages/KTControls.h"

namespace {

int Selection(const KTComboBox* list) {
    // A missing wrapper or a window that is not a wxChoice gives wxNOT_FOUND, the same answer as a
    // list with nothing selected.
    auto* choice = list != nullptr ? dynamic_cast<wxChoice*>(list->GetWindow()) : nullptr;
    return choice != nullptr ? choice->GetSelection() : wxNOT_FOUND;
}

void Select(const KTComboBox* list, int index) {
    // An index past the end leaves the selection unchanged.
    if (auto* choice = list != nullptr ? dynamic_cast<wxChoice*>(list->GetWindow()) : nullptr)
        if (index < int(choice->GetCount()))
            choice->SetSelection(index);
}

} // namespace

KTTextureBakerDialog::KTTextureBakerDialog(wxWindow* parent) {
    Load(parent);
}

KTTextureBakerDialog::KTTextureBakerDialog() = default;

KTTextureBakerDialog::~KTTextureBakerDialog() = default;

bool KTTextureBakerDialog::Load(wxWindow* parent) {
    // The resource must be loaded before LoadDialog can find the template, whose name is the id as
    // decimal text, "894".
    m_loaded = LoadXrcResource(kTemplateId) &&
               wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
    if (!m_loaded)
        return false;
    Bind(wxEVT_BUTTON, &KTTextureBakerDialog::OnButton, this);
    OnInitDialog();
    return true;
}

bool KTTextureBakerDialog::Create(wxWindow* parent) {
    // Set before Load so that the button handlers never call EndModal on a dialog without a modal
    // loop.
    m_modeless = true;
    if (!Load(parent))
        return false;
    Show();
    return true;
}

bool KTTextureBakerDialog::OnInitDialog() {
    m_sizes = std::make_unique<KTComboBox>(this, kSizeListId, 0, 0);
    m_levels = std::make_unique<KTComboBox>(this, kLevelListId, 0, 0);
    m_alpha = std::make_unique<KTCheckBox>(this, kAlphaId, 0);
    // Positions 1 and 3 match the defaults of Settings: SizeOfIndex(1) is 512, and the level is
    // the list position itself.
    Select(m_sizes.get(), 1);
    Select(m_levels.get(), 3);
    if (auto* alpha = dynamic_cast<wxCheckBox*>(m_alpha->GetWindow()))
        alpha->SetValue(false);
    // No default focus.
    return false;
}

void KTTextureBakerDialog::OnButton(wxCommandEvent& event) {
    if (event.GetId() == wxID_OK)
        OnOK();
    else if (event.GetId() == wxID_CANCEL)
        OnCancel();
    else
        event.Skip();
}

void KTTextureBakerDialog::OnOK() {
    if (auto* alpha = m_alpha ? dynamic_cast<wxCheckBox*>(m_alpha->GetWindow()) : nullptr)
        m_settings.alpha = alpha->GetValue() ? 1 : 0;
    m_settings.level = Selection(m_levels.get());
    m_settings.size = SizeOfIndex(Selection(m_sizes.get()));
    if (m_modeless)
        Hide();
    else
        EndModal(wxID_OK);
}

void KTTextureBakerDialog::OnCancel() {
    if (m_modeless)
        Hide();
    else
        EndModal(wxID_CANCEL);
}
