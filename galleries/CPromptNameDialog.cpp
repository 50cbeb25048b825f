/*
 * Shows a one-line name prompt whose title the caller may override with a string resource. The
 * text is copied out of the control when the modal loop ends with OK.
 */
#include "galleries/CPromptNameDialog.h"

#include <wx/textctrl.h>

#include "pages/KTLayout.h"

namespace {
constexpr int kTemplateId = 590;
constexpr int kNameId = 101;
} // namespace

CPromptNameDialog::CPromptNameDialog(uint32_t titleId, wxWindow* parent) {
    m_loaded = LoadDialogLayout(*this, parent, kTemplateId);
    if (!m_loaded)
        return;
    if (titleId > 0) {
        KTString title;
        // A missing or empty string keeps the title from the layout.
        if (title.LoadString(titleId) && !title.IsEmpty())
            SetTitle(wxString::FromUTF8(title.GetString()));
    }
    if (wxWindow* name = FindWindow(kNameId))
        name->SetFocus();
}

int CPromptNameDialog::DoModal() {
    if (!m_loaded)
        return wxID_CANCEL;
    const int answer = ShowModal();
    // After any answer but OK, m_name keeps its former value.
    if (auto* name = dynamic_cast<wxTextCtrl*>(FindWindow(kNameId)); name != nullptr && answer == wxID_OK)
        m_name = KTString(name->GetValue().utf8_str().data());
    return answer;
}
