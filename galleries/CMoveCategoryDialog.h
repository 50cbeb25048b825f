#pragma once
// CMoveCategoryDialog: the category an item moves to, opening on the item's own category.

#include <wx/dialog.h>

#include <memory>

class CNamedObjectList;
class KTListBox;
class wxListBox;

// Empties the list and adds one line for each entry's description, in list order.
void FillNameList(wxListBox& list, const CNamedObjectList& entries);
// The remembered index of a list of count lines: the last when too large, 0 when negative (-1 for an
// empty list).
int ClampLineIndex(int index, int count);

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
