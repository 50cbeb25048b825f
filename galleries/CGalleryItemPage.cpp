/*
 * Runs a gallery page with a category list, an item list, a preview and buttons. A refill runs
 * downwards: FillCategories picks the category and calls FillItems, which calls OnSelectItem to
 * read the selection back, show the item and enable the buttons. m_category, m_categoryIndex and
 * m_itemIndex hold the selection, so code that moves it sets them first and refills afterwards.
 * The button handlers leave storage to m_operations and call TellSheet once a change went through.
 */
#include "galleries/CGalleryItemPage.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stockitem.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <utility>

#include "galleries/CGalleryPreviewCell.h"
#include "galleries/CMoveCategoryDialog.h"
#include "galleries/CPromptNameDialog.h"
#include "galleries/KTDialogUtilities.h"
#include "galleries/PatternEditing.h"
#include "materials/CNamedNamedObjectList.h"
#include "pages/KTControls.h"
#include "pages/KTLayout.h"
#include "scene/CNamedObjectList.h"
#include "scene/CPreviewObject.h"

namespace {
constexpr uint32_t kPromptTitleId = 2300;

wxListBox* ListOf(wxWindow* page, int id) {
    return dynamic_cast<wxListBox*>(page->FindWindow(id));
}
} // namespace

CGalleryItemPage::CGalleryItemPage(GalleryKind kind, CNamedObjectList& library, const ControlIds& ids)
    : m_operations(kind, library), m_ids(ids) {}

CGalleryItemPage::~CGalleryItemPage() = default;

bool CGalleryItemPage::Create(wxWindow* parent) {
    if (!LoadPanelLayout(*this, parent, m_ids.templateId))
        return false;
    m_itemList = std::make_unique<KTListBox>(this, m_ids.items, 0, 0);
    m_categoryList = std::make_unique<KTListBox>(this, m_ids.categories, 0, 0);
    if (wxWindow* placeholder = FindWindow(m_ids.placeholder)) {
        const wxRect rect = placeholder->GetRect();
        // The preview is square on the placeholder's width: a 120 by 80 placeholder gives a 120 by
        // 120 cell at the same corner.
        m_preview = CreatePreview(wxRect(rect.GetTopLeft(), wxSize(rect.width, rect.width)));
        // Taking over the placeholder's sizer slot lets later layouts place the preview; without a
        // sizer it keeps the rectangle above.
        if (m_preview != nullptr && placeholder->GetContainingSizer() != nullptr)
            placeholder->GetContainingSizer()->Replace(placeholder, m_preview);
        placeholder->Hide();
    }
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelectItem(); }, m_ids.items);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelectCategory(); }, m_ids.categories);
    const std::pair<int, void (CGalleryItemPage::*)()> buttons[] = {
        {m_ids.newItem, &CGalleryItemPage::OnNewItem},       {m_ids.edit, &CGalleryItemPage::OnEditItem},
        {m_ids.remove, &CGalleryItemPage::OnDeleteItem},     {m_ids.duplicate, &CGalleryItemPage::OnDuplicateItem},
        {m_ids.newCategory, &CGalleryItemPage::OnNewCategory}, {m_ids.move, &CGalleryItemPage::OnMoveItem},
    };
    // An id of 0 or less means the page lacks that button. The handler is copied by an
    // init-capture because C++17 lambdas cannot capture a structured binding by name.
    for (const auto& [id, handler] : buttons)
        if (id > 0)
            Bind(
                wxEVT_BUTTON, [this, handler = handler](wxCommandEvent&) { (this->*handler)(); }, id);
    m_itemIndex = -1;
    m_categoryIndex = -1;
    FillCategories();
    return true;
}

// The button handlers take a null result as no selection and return without acting.
CNamedObject* CGalleryItemPage::GetSelectedItem() const {
    return GalleryOperations::ItemAt(m_category, m_itemIndex);
}

void CGalleryItemPage::FillCategories() {
    wxListBox* list = ListOf(this, m_ids.categories);
    if (list == nullptr)
        return;
    FillNameList(*list, m_operations.GetLibrary());
    // The index from before the refill may lie past the new end, so it is clamped before it picks
    // the category.
    m_categoryIndex = ClampLineIndex(m_categoryIndex, int(list->GetCount()));
    m_category = m_operations.CategoryAt(m_categoryIndex);
    if (m_category != nullptr)
        list->SetSelection(m_categoryIndex);
    FillItems();
}

void CGalleryItemPage::FillItems() {
    wxListBox* list = ListOf(this, m_ids.items);
    if (list == nullptr)
        return;
    list->Clear();
    if (m_category != nullptr) {
        FillNameList(*list, m_category->GetList());
        m_itemIndex = ClampLineIndex(m_itemIndex, int(list->GetCount()));
        if (m_itemIndex >= 0)
            list->SetSelection(m_itemIndex);
    }
    // SetSelection sends no wxEVT_LISTBOX, so the handler is called directly. With no category the
    // list is empty and this resets m_itemIndex to -1.
    OnSelectItem();
}

void CGalleryItemPage::ShowInPreview(CNamedObject* item) {
    if (m_preview != nullptr)
        m_preview->SetObject(dynamic_cast<CPreviewObject*>(item), false);
}

void CGalleryItemPage::OnSelectItem() {
    wxListBox* list = ListOf(this, m_ids.items);
    m_itemIndex = list != nullptr ? list->GetSelection() : -1;
    if (m_category == nullptr)
        m_itemIndex = -1;
    CNamedObject* item = GetSelectedItem();
    ShowInPreview(item);
    // Read after ShowInPreview, so that it judges the item just selected. A broken item can still
    // be removed, but not edited, moved or duplicated.
    const bool broken = item != nullptr && m_preview != nullptr && m_preview->IsBroken();
    if (m_ids.newItem > 0)
        EnableDialogItem(this, m_ids.newItem, m_category != nullptr);
    EnableDialogItem(this, m_ids.remove, item != nullptr);
    for (int id : {m_ids.edit, m_ids.move, m_ids.duplicate})
        if (id > 0)
            EnableDialogItem(this, id, item != nullptr && !broken);
}

void CGalleryItemPage::OnSelectCategory() {
    wxListBox* list = ListOf(this, m_ids.categories);
    m_categoryIndex = list != nullptr ? list->GetSelection() : -1;
    m_category = m_operations.CategoryAt(m_categoryIndex);
    if (m_category == nullptr)
        m_categoryIndex = -1;
    // m_itemIndex carries over from the previous category and is clamped to the new one's line
    // count.
    FillItems();
}

// Looks the item up again instead of reusing its old index, so the right line is selected even if
// storing it changed the order.
void CGalleryItemPage::SelectItem(const CNamedObject* item) {
    m_itemIndex = m_category != nullptr ? m_category->GetList().IndexOf(item) : -1;
    FillItems();
}

void CGalleryItemPage::TellSheet() {
    // Changes are stored as they are made and Cancel cannot take them back, so the button reads
    // Close after the first one.
    if (wxWindow* sheet = wxGetTopLevelParent(this))
        if (auto* cancel = dynamic_cast<wxButton*>(sheet->FindWindow(wxID_CANCEL)))
            cancel->SetLabel(wxGetStockLabel(wxID_CLOSE));
}

void CGalleryItemPage::OnNewCategory() {
    CPromptNameDialog prompt(kPromptTitleId, this);
    if (prompt.DoModal() != wxID_OK)
        return;
    CNamedNamedObjectList* category = nullptr;
    const GalleryOperations::CreateResult result =
        m_operations.CreateCategory(prompt.GetTypedName(), category);
    if (result == GalleryOperations::kCreateRefused)
        return;
    // Set before FillCategories, which selects the category by this index.
    m_categoryIndex = m_operations.IndexOfCategory(category);
    // A name already in use just selects that category; nothing was stored, so the sheet is not
    // told.
    if (result == GalleryOperations::kCreateExisting) {
        if (wxListBox* list = ListOf(this, m_ids.categories))
            list->SetSelection(m_categoryIndex);
        OnSelectCategory();
        return;
    }
    FillCategories();
    TellSheet();
}

void CGalleryItemPage::OnNewItem() {
    if (m_category == nullptr)
        return;
    CNamedObject* item = NewItem();
    if (item == nullptr)
        return;
    // The edit comes first, so Cancel adds nothing to the category. The -1 says that the item has
    // no position yet.
    if (EditItem(item, -1) && m_operations.AddNewItem(m_category, item)) {
        SelectItem(item);
        TellSheet();
        ShowInPreview(item);
    }
    // Drops the reference that NewItem handed over, whether the item was stored or not.
    item->Release();
}

void CGalleryItemPage::OnEditItem() {
    CNamedObject* item = GetSelectedItem();
    if (item == nullptr || !GalleryOperations::LoadItem(item))
        return;
    // The item is still used after the rewrite, so this reference holds it even if the library
    // lets go of it meanwhile.
    item->AddRef();
    if (EditItem(item, m_itemIndex)) {
        // Taken before the rewrite, so the earlier file stays known if the item's path changes.
        const KTString oldPath = item->GetFilePath();
        if (m_operations.RewriteItem(m_category, item, oldPath)) {
            SelectItem(item);
            TellSheet();
        } else {
            FillItems();
        }
    }
    // A model preset drops the model it loaded.
    if (m_operations.IsPreset())
        item->NamedHook();
    ShowInPreview(item);
    item->Release();
}

void CGalleryItemPage::OnDeleteItem() {
    CNamedObject* item = GetSelectedItem();
    if (item == nullptr)
        return;
    // The preview lets go of the item before it is deleted; if the deletion is refused,
    // OnSelectItem shows it again.
    ShowInPreview(nullptr);
    if (m_operations.DeleteItem(m_category, item)) {
        // m_itemIndex still holds the deleted line: after removing the last of 4 items it is 3
        // against a count of 3, and FillItems clamps it.
        FillItems();
        TellSheet();
    } else {
        OnSelectItem();
    }
}

void CGalleryItemPage::OnDuplicateItem() {
    CNamedObject* item = GetSelectedItem();
    if (item == nullptr || (m_preview != nullptr && m_preview->IsBroken()))
        return;
    if (CNamedObject* copy = m_operations.DuplicateItem(m_category, item)) {
        SelectItem(copy);
        TellSheet();
    }
}

void CGalleryItemPage::OnMoveItem() {
    CNamedObject* item = GetSelectedItem();
    if (item == nullptr)
        return;
    CMoveCategoryDialog dialog(m_operations.GetLibrary(), m_categoryIndex, this);
    // Picking the category that already holds the item counts as no move.
    if (dialog.DoModal() != wxID_OK || dialog.GetCategoryIndex() == m_categoryIndex)
        return;
    CNamedNamedObjectList* target = m_operations.CategoryAt(dialog.GetCategoryIndex());
    if (target == nullptr || !m_operations.MoveItem(m_category, target, item))
        return;
    // The index and the pointer both switch to the target before SelectItem, which searches
    // m_category for the moved item.
    m_categoryIndex = dialog.GetCategoryIndex();
    m_category = target;
    if (wxListBox* list = ListOf(this, m_ids.categories))
        list->SetSelection(m_categoryIndex);
    SelectItem(item);
    TellSheet();
}
