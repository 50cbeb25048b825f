#pragma once
// CEnvironmentPaletteWindow: the material palette's twin for environment categories. A cell edits a
// copy of its environment, which then replaces the category's entry at the cell's index.

#include "galleries/CCategoryPaletteWindow.h"

class CEnvironmentPaletteWindow : public CCategoryPaletteWindow {
public:
    static constexpr int kNewEnvironmentCommand = 10869;
    static constexpr int kManagerCommand = 10870;
    static constexpr int kManagerPageCommand = 9134;

    CEnvironmentPaletteWindow();
    ~CEnvironmentPaletteWindow() override;

    int GetMenuIndex() const override { return 1; }
    void OnCellEdited(int cellId) override;

protected:
    wxWindow* MakeCell(int index) override;
    uint32_t GetProgressTextId() const override { return 4010; }
    CNamedObject* ReadBlock(const std::vector<uint8_t>& block) override;
    CNamedObject* EditNewItem() override;
};
