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

    bool Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent, int id);

    wxString GetEmptyText() const override;
    int GetMenuIndex() const override { return 1; }
    void RunMenuCommand(int command) override;
    void OnNewEnvironment();
    void OnCellEdited(int cellId);

protected:
    wxWindow* MakeCell(int index) override;
    uint32_t GetProgressTextId() const override { return 4010; }
    CNamedObject* ReadBlock(const std::vector<uint8_t>& block) override;
};
