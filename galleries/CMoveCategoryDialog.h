#pragma once
// CMoveCategoryDialog: the category an item moves to, opening on the item's own category.

#include <wx/dialog.h>

#include <memory>

class CNamedObjectList;
class KTListBox;

class CMoveCategoryDialog : public wxDialog {
public:
    CMoveCategoryDialog(CNamedObjectList& library, int categoryIndex, wxWindow* parent);
    ~CMoveCategoryDialog() override;

    int DoModal();
    // The chosen category's index after OK.
    int GetCategoryIndex() const { return m_categoryIndex; }

    void FillCategories();

private:
    void OnSelectCategory(wxCommandEvent& event);

    CNamedObjectList& m_library;
    int m_categoryIndex;
    bool m_loaded = false;
    std::unique_ptr<KTListBox> m_list;
};
