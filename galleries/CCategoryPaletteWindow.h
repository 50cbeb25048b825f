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
    // The palette's texts and commands: its empty text, the cells' edit notification (0: none), and the
    // menu's new-item command and the one that opens the gallery manager with its page's command.
    struct Ids {
        uint32_t emptyText;
        int editedCode;
        int newItemCommand;
        int managerCommand;
        int managerPageCommand;
    };
    CCategoryPaletteWindow(GalleryKind kind, int rowPitch, const Ids& ids);
    ~CCategoryPaletteWindow() override;

    bool Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent, int id);
    wxString GetEmptyText() const override;
    // The new-item command runs only while a category is shown, the manager command opens the gallery
    // manager at the palette's page; any other command goes to the main window.
    void RunMenuCommand(int command) override;
    // The cell of that id ended an edit with OK.
    virtual void OnCellEdited(int) {}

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
    // A new default item edited in its dialog; null after Cancel. Referenced.
    virtual CNamedObject* EditNewItem() { return nullptr; }
    // A hidden cell of the palette at index, made editable when asked, with the palette's drag format.
    template <class Cell> wxWindow* MakeItemCell(int index, bool editable) {
        auto* cell = new Cell;
        if (!cell->Create(nullptr, 0, wxRect(0, 0, kCellSize, kCellSize), this, kFirstCellId + index)) {
            delete cell;
            return nullptr;
        }
        cell->Hide();
        if (editable)
            cell->SetEditable();
        CopyDragFormat(cell);
        return cell;
    }

private:
    GalleryKind m_kind;
    Ids m_ids;
    CNamedNamedObjectList* m_category = nullptr; // borrowed from the library
};
