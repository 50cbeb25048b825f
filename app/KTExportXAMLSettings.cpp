#include "app/KTExportXAMLSettings.h"

#include "app/AppResources.h"
#include "platform/MessageBox.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace {

constexpr unsigned kEmptyNameId = 3089;

} // namespace

KTExportXAMLSettings::KTExportXAMLSettings(wxWindow* parent, const CExportData& settings, bool morphNote)
    : m_settings(settings) {
    m_loaded = LoadXrcResource(kTemplateId) &&
               wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
    if (!m_loaded)
        return;
    if (auto* name = dynamic_cast<wxTextCtrl*>(FindWindow(kNameId)))
        name->ChangeValue(wxString::FromUTF8(m_settings.m_xamlText.GetString()));
    if (auto* root = dynamic_cast<wxChoice*>(FindWindow(kRootId)))
        root->SetSelection(m_settings.m_xamlListIndex >= 0 &&
                                   m_settings.m_xamlListIndex < int(root->GetCount())
                               ? m_settings.m_xamlListIndex
                               : 0);
    const int choice = m_settings.m_xamlChoiceA == 0 ? 0 : m_settings.m_xamlChoiceA == 1 ? 1 : 2;
    if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(kChoiceAIds[choice])))
        radio->SetValue(true);
    if (m_settings.m_xamlChoiceB >= 0 && m_settings.m_xamlChoiceB <= 2)
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(kTargetIds[m_settings.m_xamlChoiceB])))
            radio->SetValue(true);
    if (wxWindow* note = FindWindow(kMorphNoteId))
        note->Show(morphNote);
    Fit();
    Bind(wxEVT_BUTTON, &KTExportXAMLSettings::OnOK, this, wxID_OK);
}

void KTExportXAMLSettings::OnOK(wxCommandEvent&) {
    auto* name = dynamic_cast<wxTextCtrl*>(FindWindow(kNameId));
    const wxString text = name != nullptr ? name->GetValue() : wxString();
    if (text.empty()) {
        KTString warning;
        warning.LoadString(kEmptyNameId);
        platform::ShowMessageBox(warning.GetString(), GetTitle().utf8_string(),
                                 platform::kMessageOk | platform::kMessageIconWarning);
        return;
    }
    m_settings.m_xamlText = KTString(text.utf8_string().c_str());
    if (auto* root = dynamic_cast<wxChoice*>(FindWindow(kRootId)))
        m_settings.m_xamlListIndex = root->GetSelection();
    for (int i = 0; i < 3; ++i) {
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(kChoiceAIds[i]));
            radio && radio->GetValue())
            m_settings.m_xamlChoiceA = i;
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(kTargetIds[i])); radio && radio->GetValue())
            m_settings.m_xamlChoiceB = i;
    }
    EndModal(wxID_OK);
}
