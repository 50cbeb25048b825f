#include "app/KTExportXAMLSettings.h"

#include "app/AppResources.h"
#include "platform/MessageBox.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace {

constexpr unsigned kEmptyNameId = 3089;
// The note's colours: white text on dark red.
const wxColour kNoteText(255, 255, 255);
const wxColour kNoteBackground(192, 0, 0);

} // namespace

KTExportXAMLSettings::KTExportXAMLSettings(wxWindow* parent, const CExportData& settings, bool morphNote)
    : m_morphNote(morphNote), m_settings(settings) {
    m_loaded = LoadXrcResource(kTemplateId) &&
               wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
    if (!m_loaded)
        return;
    if (wxWindow* note = FindWindow(kMorphNoteId)) {
        note->SetForegroundColour(kNoteText);
        note->SetBackgroundColour(kNoteBackground);
    }
    // The name's edit is a one-line text view: a single-line entry holds at most 65535 characters and
    // would cut a longer stored name. Return in it is the dialog's OK.
    if (wxWindow* name = FindWindow(kNameId))
        name->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
            if (event.GetKeyCode() != WXK_RETURN && event.GetKeyCode() != WXK_NUMPAD_ENTER) {
                event.Skip();
                return;
            }
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(this);
            ProcessWindowEvent(ok);
        });
    Bind(wxEVT_INIT_DIALOG, &KTExportXAMLSettings::OnInitDialogEvent, this);
    Bind(wxEVT_CHOICE, &KTExportXAMLSettings::OnPreviewList, this, kPreviewListId);
    Bind(wxEVT_BUTTON, &KTExportXAMLSettings::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) {}, kOptionsButtonId);
}

void KTExportXAMLSettings::OnInitDialogEvent(wxInitDialogEvent&) {
    // Once: a dialog shown again keeps what the user set.
    if (!m_initialised)
        OnInitDialog();
}

bool KTExportXAMLSettings::OnInitDialog() {
    m_initialised = true;
    if (wxWindow* button = FindWindow(kPreviewButtonId))
        button->Disable();
    if (auto* list = dynamic_cast<wxChoice*>(FindWindow(kPreviewListId)))
        list->SetSelection(0);

    if (auto* name = dynamic_cast<wxTextCtrl*>(FindWindow(kNameId)))
        name->ChangeValue(wxString::FromUTF8(m_settings.m_xamlText.GetString()));
    if (auto* root = dynamic_cast<wxChoice*>(FindWindow(kRootId))) {
        const int index = m_settings.m_xamlListIndex;
        root->SetSelection(index >= 0 && index < int(root->GetCount()) ? index : wxNOT_FOUND);
    }
    const int choice = m_settings.m_xamlChoiceA == 0 ? 0 : m_settings.m_xamlChoiceA == 1 ? 1 : 2;
    if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(kChoiceAIds[choice])))
        radio->SetValue(true);
    if (m_settings.m_xamlChoiceB >= 0 && m_settings.m_xamlChoiceB <= 2)
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(kTargetIds[m_settings.m_xamlChoiceB])))
            radio->SetValue(true);

    // Without morph animation the note goes and the preview area moves up into its place, so that the
    // dialog without the preview ends where the note began.
    if (wxWindow* note = FindWindow(kMorphNoteId); note != nullptr && !m_morphNote)
        note->Hide();
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    // The dialog may be cut below its laid-out height: the preview area then lies past its edge.
    SetMinSize(wxDefaultSize);
    SetMinClientSize(wxDefaultSize);

    m_fullHeight = GetClientSize().y;
    SetClientSize(GetClientSize().x, m_fullHeight - kPreviewHeight);
    m_preview = FindWindow(kPreviewId);
    return true;
}

void KTExportXAMLSettings::OnPreviewList(wxCommandEvent&) {
    auto* list = dynamic_cast<wxChoice*>(FindWindow(kPreviewListId));
    if (list == nullptr || m_fullHeight == 0)
        return;
    const bool preview = list->GetSelection() == 2;
    SetClientSize(GetClientSize().x, preview ? m_fullHeight : m_fullHeight - kPreviewHeight);
    if (wxWindow* button = FindWindow(kPreviewButtonId))
        button->Enable(preview);
}

void KTExportXAMLSettings::OnOK(wxCommandEvent&) {
    auto* name = dynamic_cast<wxTextCtrl*>(FindWindow(kNameId));
    const wxString text = name != nullptr ? name->GetValue() : wxString();
    if (text.empty()) {
        platform::ShowMessageBox(LoadStringText(kEmptyNameId).utf8_string(), GetTitle().utf8_string(),
                                 platform::kMessageOk | platform::kMessageIconWarning);
        return;
    }
    // A pasted line break is no part of a name.
    wxString oneLine = text;
    oneLine.Replace("\r", " ");
    oneLine.Replace("\n", " ");
    m_settings.m_xamlText = KTString(oneLine.utf8_string().c_str());
    if (auto* root = dynamic_cast<wxChoice*>(FindWindow(kRootId)); root != nullptr && root->GetSelection() >= 0)
        m_settings.m_xamlListIndex = root->GetSelection();
    for (int i = 0; i < 3; ++i) {
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(kChoiceAIds[i])); radio && radio->GetValue())
            m_settings.m_xamlChoiceA = i;
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(kTargetIds[i])); radio && radio->GetValue())
            m_settings.m_xamlChoiceB = i;
    }
    EndModal(wxID_OK);
}
