#pragma once
// CGalleryToolbar: the gallery tool bar. A column of six mode buttons on the left, two drop-option
// buttons beside them, and one gallery at a time to their right: a strip of category tabs above a palette
// of the category's items. The three drop options are process-wide values that the cells put into the
// data they drag.

#include "app/CAppControlBar.h"

#include <array>
#include <memory>

class CNamedNamedObjectList;
class CNamedObjectList;
class KTTransparentButton;
class CModeTabs;
class wxUpdateUIEvent;

class CGalleryToolbar : public CAppControlBar {
public:
    static constexpr int kGalleryCount = 6;
    enum Mode : int { kMaterials, kEnvironments, kAnimations, kLighting, kBevels, kModels };
    // The option commands and the option button's image.
    static constexpr int kMaterialOptionId = 9149;
    static constexpr int kSetOptionId = 9150;
    static constexpr int kThirdOptionId = 9179;
    static constexpr unsigned kOptionBitmap = 9123;
    // Layout: the button column, the option buttons, the gallery area.
    static constexpr int kButtonLeft = 5;
    static constexpr int kButtonRight = 140 - 23;
    static constexpr int kButtonHeight = 23;
    static constexpr int kOptionLeft = 122;
    static constexpr int kOptionRight = 145;
    static constexpr int kGalleryLeft = 150;
    static constexpr int kGalleryRightInset = 145;
    static constexpr int kPaletteTop = 29;
    static constexpr int kTabHeight = 24;

    // One gallery's ids and texts.
    struct Gallery {
        int buttonId;
        unsigned textId;
        int tabsId;
        int paletteId;
    };
    static const std::array<Gallery, kGalleryCount> kGalleries;
    // The mode buttons from the top.
    static constexpr std::array<int, kGalleryCount> kButtonOrder = {kMaterials, kAnimations, kLighting,
                                                                   kEnvironments, kModels, kBevels};

    CGalleryToolbar();
    ~CGalleryToolbar() override;

    bool Create(wxWindow* parent, int size, long style, int id);
    // Shows the gallery of the mode (3 the lighting gallery; values outside 1 to 5 the materials).
    virtual void SetMode(int mode);
    int GetMode() const { return m_mode; }
    virtual void RefreshMaterialTabs();
    virtual void RefreshEnvironmentTabs();
    virtual void RefreshAnimationTabs();
    virtual void RefreshLightingTabs();
    virtual void RefreshModelTabs();
    virtual void RefreshAllTabs();

    bool IsInitialised() const { return m_initialised; }
    int GetCellSize() const { return m_cellSize; }
    wxWindow* GetModeButton(int mode) const;
    wxWindow* GetOptionButton(int option) const;
    CModeTabs* GetTabs(int mode) const { return m_tabs[mode]; }
    wxWindow* GetPalette(int mode) const { return m_palettes[mode]; }
    // The category the palette shows; null when none.
    CNamedNamedObjectList* GetPaletteCategory(int mode) const;
    int GetSelectedTab(int mode) const { return m_selected[mode]; }
    // The category list of a gallery; null for the bevels.
    static CNamedObjectList* GetCategories(int mode);
    // The process-wide third option (1 or 2).
    static int GetThirdOption();

private:
    void RefreshTabs(int mode);
    void OnTabChanged(int mode);
    void OnSize(wxSizeEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnOption(wxCommandEvent& event);
    void OnUpdateMode(wxUpdateUIEvent& event);
    void OnUpdateOption(wxUpdateUIEvent& event);
    bool InModelerMode() const;

    std::array<std::unique_ptr<KTTransparentButton>, kGalleryCount> m_modeButtons;
    std::array<std::unique_ptr<KTTransparentButton>, 2> m_optionButtons;
    std::array<CModeTabs*, kGalleryCount> m_tabs{};
    std::array<wxWindow*, kGalleryCount> m_palettes{};
    std::array<int, kGalleryCount> m_selected{};
    wxWindow* m_frame = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_cellSize = 0;
    int m_mode = 0;
    bool m_initialised = false;
};
