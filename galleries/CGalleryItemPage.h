#pragma once
// CGalleryItemPage: what the material and environment pages of the gallery manager share: a list of
// the library's categories, a list of the selected category's items, a preview of the selected item and
// the buttons that change the gallery. A broken item (its file unreadable) is listed and shown broken;
// it can be deleted but not edited, duplicated or moved, so its file is never overwritten.

#include <wx/panel.h>

#include <memory>

#include "galleries/GalleryOperations.h"

class CGalleryPreviewCell;
class CNamedNamedObjectList;
class CNamedObject;
class KTListBox;

class CGalleryItemPage : public wxPanel {
public:
    static constexpr int kPlaceholderId = 150;
    static constexpr int kPreviewId = 151;
    // 0 for a button the page does not have.
    struct ControlIds {
        int templateId, categories, items, newItem, edit, remove, duplicate, newCategory, move;
        int placeholder = kPlaceholderId;
        int preview = kPreviewId;
    };

    CGalleryItemPage(GalleryKind kind, CNamedObjectList& library, const ControlIds& ids);
    ~CGalleryItemPage() override;

    bool Create(wxWindow* parent);

    void FillCategories();
    void FillItems();
    void OnSelectItem();
    void OnSelectCategory();

    void OnNewCategory();
    void OnNewItem();
    void OnEditItem();
    void OnDeleteItem();
    void OnDuplicateItem();
    void OnMoveItem();

    int GetCategoryIndex() const { return m_categoryIndex; }
    int GetItemIndex() const { return m_itemIndex; }
    CNamedNamedObjectList* GetCategory() const { return m_category; }
    CNamedObject* GetSelectedItem() const;
    CGalleryPreviewCell* GetPreview() const { return m_preview; }
    const GalleryOperations& GetOperations() const { return m_operations; }

protected:
    int GetPreviewId() const { return m_ids.preview; }
    virtual CGalleryPreviewCell* CreatePreview(const wxRect& rect) = 0;
    // A new default item, referenced, its key previews rendered.
    virtual CNamedObject* NewItem() = 0;
    // The editing dialog on the item; true after OK.
    virtual bool EditItem(CNamedObject* item, int itemIndex) = 0;

private:
    // The sheet's Cancel becomes Close.
    void TellSheet();
    void SelectItem(const CNamedObject* item);
    void ShowInPreview(CNamedObject* item);

    GalleryOperations m_operations;
    ControlIds m_ids;
    std::unique_ptr<KTListBox> m_categoryList;
    std::unique_ptr<KTListBox> m_itemList;
    CGalleryPreviewCell* m_preview = nullptr;
    int m_itemIndex = -1;
    int m_categoryIndex = -1;
    CNamedNamedObjectList* m_category = nullptr;
};
