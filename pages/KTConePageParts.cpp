/*
 * Keeps the capped check box in step with the page's cone, which a callback looks up afresh on
 * each use, and sets captions from the string table. Create must run before clicks can arrive.
 */
#include "pages/KTConePageParts.h"

#include "foundation/KTString.h"
#include "geometry/CConeObject.h"

#include <wx/checkbox.h>
#include <wx/stattext.h>

void KTConeCappedBox::Create(wxWindow& page, int id, KTPageValueRows& rows,
                             std::function<CConeObject*()> cone) {
    m_box = std::make_unique<KTCheckBox>(&page, id, 0);
    // Kept as a plain pointer, so the rows must outlive this box.
    m_rows = &rows;
    m_cone = std::move(cone);
    page.Bind(wxEVT_CHECKBOX, &KTConeCappedBox::OnClick, this, id);
}

void KTConeCappedBox::Show() {
    CConeObject* cone = m_cone ? m_cone() : nullptr;
    if (auto* box = m_box != nullptr ? dynamic_cast<wxCheckBox*>(m_box->GetWindow()) : nullptr)
        box->SetValue(cone != nullptr && cone->IsCapped());
}

void KTConeCappedBox::Clear() {
    if (auto* box = m_box != nullptr ? dynamic_cast<wxCheckBox*>(m_box->GetWindow()) : nullptr)
        box->SetValue(false);
}

void KTConeCappedBox::OnClick(wxCommandEvent& event) {
    const bool capped = event.IsChecked();
    CConeObject* cone = m_cone();
    // A click that matches the cone's present state makes no step, and without a cone nothing
    // happens.
    if (cone != nullptr && capped != cone->IsCapped())
        m_rows->ApplyStep([cone, capped] { cone->SetCapped(capped); });
}

void ShowItemString(wxWindow& page, int id, unsigned stringId) {
    if (auto* item = dynamic_cast<wxStaticText*>(page.FindWindow(id))) {
        KTString text;
        text.LoadString(stringId);
        item->SetLabel(wxString::FromUTF8(text.GetString()));
    }
}
