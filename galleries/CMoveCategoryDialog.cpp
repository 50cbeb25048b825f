/*
 * Lets the user pick one category of a library from a list box. The constructor loads the layout,
 * fills the list and selects the starting category; each later selection is copied into
 * m_categoryIndex, which the caller reads after OK.
 */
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

void FillNameList(wxListBox& list, const CNamedObjectList& entries) {
    list.Clear();
    for (KTPosition pos = entries.GetHeadPosition(); pos;) {
        auto* entry = dynamic_cast<CNamedObject*>(entries.GetNext(pos));
        // An entry of another type still gets a blank line, so that line numbers and positions in
        // the list stay equal.
        list.Append(entry != nullptr ? wxString::FromUTF8(entry->GetDescription().GetString()) : wxString());
    }
}

// With 3 lines, index 5 becomes 2 and -1 becomes 0. With no lines, index 0 becomes -1, and the
// second test leaves it there.
int ClampLineIndex(int index, int count) {
    if (index >= count)
        index = count - 1;
    if (index < 0 && count > 0)
        index = 0;
    return index;
}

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
    // Without a layout there is nothing to show, so the caller sees a cancel.
    return m_loaded ? ShowModal() : wxID_CANCEL;
}

void CMoveCategoryDialog::FillCategories() {
    auto* list = dynamic_cast<wxListBox*>(FindWindow(kListId));
    if (list == nullptr)
        return;
    FillNameList(*list, m_library);
    m_categoryIndex = ClampLineIndex(m_categoryIndex, int(list->GetCount()));
    if (m_categoryIndex >= 0)
        list->SetSelection(m_categoryIndex);
}

void CMoveCategoryDialog::OnSelectCategory(wxCommandEvent&) {
    if (auto* list = dynamic_cast<wxListBox*>(FindWindow(kListId)))
        m_categoryIndex = list->GetSelection();
}
