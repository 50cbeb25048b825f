#pragma once
// CMaterialPaletteWindow: the gallery tool bar's palette of a material category. Its cells edit their
// material on a double-click (the palette then rewrites the item's file), its free area stores a
// dropped material, and its menu makes a new material in the shown category or opens the gallery
// manager at its material page.

#include "galleries/CCategoryPaletteWindow.h"

class CMaterialPaletteWindow : public CCategoryPaletteWindow {
public:
    static constexpr int kNewMaterialCommand = 10871;
    static constexpr int kManagerCommand = 10872;
    static constexpr int kManagerPageCommand = 9112;

    CMaterialPaletteWindow();
    ~CMaterialPaletteWindow() override;

    bool Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent, int id);

    wxString GetEmptyText() const override;
    int GetMenuIndex() const override { return 0; }
    void RunMenuCommand(int command) override;
    // The new-material command runs only while a category is shown.
    void OnNewMaterial();
    // The cell of that id ended an edit with OK: the item's file rewritten under its name as it is now.
    void OnCellEdited(int cellId);

protected:
    wxWindow* MakeCell(int index) override;
    uint32_t GetProgressTextId() const override { return 4000; }
    void ShowItem(CGalleryPreviewCell* cell, CNamedObject* item) override;
    CNamedObject* ReadBlock(const std::vector<uint8_t>& block) override;
};
