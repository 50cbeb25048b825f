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

    int GetMenuIndex() const override { return 0; }
    // The cell's own material, edited in place, rewritten under its name as it is now.
    void OnCellEdited(int cellId) override;

protected:
    wxWindow* MakeCell(int index) override;
    uint32_t GetProgressTextId() const override { return 4000; }
    void ShowItem(CGalleryPreviewCell* cell, CNamedObject* item) override;
    CNamedObject* ReadBlock(const std::vector<uint8_t>& block) override;
    CNamedObject* EditNewItem() override;
};
