#include "galleries/CMoveCategoryDialog.h"

#include <wx/listbox.h>

#include "pages/KTControls.h"
#include "pages/KTLayout.h"
#include "scene/CNamedObject.h"
#include "scene/CNamedObjectList.h"

namespace {
constexpr int kTemplateId = 640;
constexpr int kListId = 101;
} // namespace

CMoveCategoryDialog::CMoveCategoryDialog(CNamedObjectList& library, int categoryIndex, wxWindow* parent)
    : m_library(library), m_categoryIndex(categoryIndex) {
    m_loaded = LoadDialogLayout(*this, parent, kTemplateId);
    if (!m_loaded)
        return;
    m_list = std::make_unique<KTListBox>(this, kListId, 0, 0);
    Bind(wxEVT_LISTBOX, &CMoveCategoryDialog::OnSelectCategory, this, kListId);
    FillCategories();
}

CMoveCategoryDialog::~CMoveCategoryDialog() = default;

int CMoveCategoryDialog::DoModal() {
    return m_loaded ? ShowModal() : wxID_CANCEL;
}

void CMoveCategoryDialog::FillCategories() {
    auto* list = dynamic_cast<wxListBox*>(FindWindow(kListId));
    if (list == nullptr)
        return;
    list->Clear();
    for (KTPosition pos = m_library.GetHeadPosition(); pos;) {
        auto* category = dynamic_cast<CNamedObject*>(m_library.GetNext(pos));
        list->Append(category != nullptr ? wxString::FromUTF8(category->GetDescription().GetString()) : wxString());
    }
    const int count = int(list->GetCount());
    if (m_categoryIndex >= count)
        m_categoryIndex = count - 1;
    if (m_categoryIndex < 0 && count > 0)
        m_categoryIndex = 0;
    if (m_categoryIndex >= 0)
        list->SetSelection(m_categoryIndex);
}

void CMoveCategoryDialog::OnSelectCategory(wxCommandEvent&) {
    if (auto* list = dynamic_cast<wxListBox*>(FindWindow(kListId)))
        m_categoryIndex = list->GetSelection();
}
