#pragma once
// CAnimationPaletteWindow: the palette of an animation, lighting or model preset category. Its cells
// carry the preset's name under them and animate while focused; it takes no drops, and every command of
// its menu goes to the main window.

#include "galleries/CCategoryPaletteWindow.h"

class CAnimationPaletteWindow : public CCategoryPaletteWindow {
public:
    // The palette's kinds, which are also its menu's sub-menus.
    static constexpr int kAnimations = 2;
    static constexpr int kLighting = 3;
    static constexpr int kModels = 4;

    CAnimationPaletteWindow();
    ~CAnimationPaletteWindow() override;

    // kind: 2 animation, 3 lighting, 4 model presets.
    bool Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent, int id, int kind);
    int GetKind() const { return m_kind; }

    wxString GetCellLabel(int index) const override;
    int GetMenuIndex() const override { return m_kind; }

protected:
    wxWindow* MakeCell(int index) override;
    void ShowItem(CGalleryPreviewCell* cell, CNamedObject* item) override;

private:
    int m_kind = kAnimations;
};
