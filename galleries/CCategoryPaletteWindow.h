#pragma once
// CCategoryPaletteWindow: a palette that shows the items of one gallery category, one cell per item in
// list order. The material and environment palettes store what is dropped on their free area into the
// category (under a numbered name when its name is taken) and rewrite the file of an item edited in its
// cell; the preset palette only shows and drags.

#include "galleries/CGalleryPaletteWindow.h"
#include "galleries/GalleryOperations.h"

#include <cstdint>
#include <vector>

class CGalleryPreviewCell;
class CNamedNamedObjectList;
class CNamedObject;

class CCategoryPaletteWindow : public CGalleryPaletteWindow {
public:
    CCategoryPaletteWindow(GalleryKind kind, int rowPitch);
    ~CCategoryPaletteWindow() override;

    // Shows the category's items (null: none). True.
    bool SetCategory(CNamedNamedObjectList* category);
    CNamedNamedObjectList* GetCategory() const { return m_category; }
    // Makes the cells the category needs, gives each its item and lays them out.
    void RebuildCells();
    // Stores the item in the shown category under a free name and writes its file; false (no message)
    // without a category or a free name, after the write-failure message when the write fails.
    bool AddToCategory(CNamedObject* item);
    CGalleryPreviewCell* GetItemCell(int index) const;

    // A dropped block of the palette's format stored as a numbered copy; a damaged block stores nothing.
    bool DropBlock(const std::vector<uint8_t>& block);

    wxDragResult OnDragEnter(wxDataObject* data, int keyState, const wxPoint& point) override;
    void OnDragLeave() override {}
    wxDragResult OnDragOver(wxDataObject* data, int keyState, const wxPoint& point) override;
    bool OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) override;

protected:
    GalleryOperations Operations() const;
    // The progress text while the cells are given their items; 0: no progress display.
    virtual uint32_t GetProgressTextId() const { return 0; }
    virtual void ShowItem(CGalleryPreviewCell* cell, CNamedObject* item);
    void CopyDragFormat(wxWindow* cell) override;
    // The item a dropped block holds, unreferenced; null when the palette takes no drops. Raises the
    // archive's exception for a bad block.
    virtual CNamedObject* ReadBlock(const std::vector<uint8_t>&) { return nullptr; }
    // Stores a new item (referenced by the caller) and shows the category again.
    bool StoreNew(CNamedObject* item);

private:
    GalleryKind m_kind;
    CNamedNamedObjectList* m_category = nullptr; // borrowed from the library
};
