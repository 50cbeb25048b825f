/*
 * Builds and runs a tool bar that shows one of six galleries at a time, each a strip of category
 * tabs over a palette. A tab change or a refresh ends in OnTabChanged, which finds the category by
 * tab position and hands it to the palette; a mode button ends in SetMode, which shows one gallery
 * and hides the others. The tab paths do nothing until Create sets m_initialised. The option
 * commands toggle process-wide values and are bound on the parent window, so the destructor has to
 * unbind them.
 */
#include "app/CGalleryToolbar.h"

#include "app/AppClipboard.h"
#include "app/CMainFrame.h"
#include "app/CModeTabs.h"
#include "app/CommandIds.h"
#include "galleries/CAnimationPaletteWindow.h"
#include "galleries/CBevelPaletteWindow.h"
#include "galleries/CEnvironmentPaletteWindow.h"
#include "galleries/CMaterialPaletteWindow.h"
#include "galleries/GalleryDropOptions.h"
#include "materials/CMaterialCategoryList.h"
#include "materials/CNamedNamedObjectList.h"
#include "pages/KTImageButtons.h"
#include "scene/CAnimationSetList.h"
#include "scene/CNamedObjectList.h"

#include <wx/app.h>
#include <wx/menu.h>

namespace {

// The third option: no button, no reader; 2 at start.
int g_thirdOption = 2;

constexpr long kButtonStyle = 0x50000009;
// Indexed by Mode, so the order must follow the enum: entry 4 is the bevel format because kBevels
// is 4.
constexpr AppClipboardFormat kFormats[CGalleryToolbar::kGalleryCount] = {
    kFormatMaterial, kFormatEnvironment, kFormatAnimationSet, kFormatLightingSet, kFormatBevelSet, kFormatModelSet};
// The order in which the galleries are made.
constexpr int kCreationOrder[CGalleryToolbar::kGalleryCount] = {
    CGalleryToolbar::kMaterials, CGalleryToolbar::kLighting, CGalleryToolbar::kEnvironments,
    CGalleryToolbar::kAnimations, CGalleryToolbar::kModels, CGalleryToolbar::kBevels};

wxString LoadText(unsigned id) {
    KTString text;
    text.LoadString(id);
    return wxString::FromUTF8(text.GetString());
}

// Finds the category behind a tab by walking the list, since tab positions and list positions are
// the same. A null list, a negative index, an index past the end or an entry of another class
// gives null.
CNamedNamedObjectList* CategoryAt(CNamedObjectList* list, int index) {
    if (list == nullptr || index < 0)
        return nullptr;
    KTPosition pos = list->GetHeadPosition();
    for (int i = 0; pos != nullptr; ++i) {
        KTObject* item = list->GetNext(pos);
        if (i == index)
            return dynamic_cast<CNamedNamedObjectList*>(item);
    }
    return nullptr;
}

// A tab per category, named by its description; returns the count.
int AddCategoryTabs(CModeTabs& tabs, CNamedObjectList* categories) {
    int count = 0;
    if (categories != nullptr)
        for (KTPosition pos = categories->GetHeadPosition(); pos != nullptr; ++count) {
            auto* category = dynamic_cast<CNamedObject*>(categories->GetNext(pos));
            // An entry that is no CNamedObject still gets a tab, with a blank label; leaving it
            // out would shift the later tabs against the list positions that CategoryAt counts.
            tabs.AddTab(category != nullptr ? wxString::FromUTF8(category->GetDescription().GetString()) : wxString());
        }
    return count;
}

template <class Palette> Palette* PaletteOf(wxWindow* window) {
    return dynamic_cast<Palette*>(window);
}

// The palette's category or cells, whatever its class.
void ShowInPalette(wxWindow* palette, CNamedNamedObjectList* category, bool bevel) {
    // dynamic_cast of a null window is null, so a gallery without a palette falls through all
    // branches. The bevel palette holds no category and is filled whole, and only when bevel is
    // true.
    if (auto* p = PaletteOf<CMaterialPaletteWindow>(palette))
        p->SetCategory(category);
    else if (auto* e = PaletteOf<CEnvironmentPaletteWindow>(palette))
        e->SetCategory(category);
    else if (auto* a = PaletteOf<CAnimationPaletteWindow>(palette))
        a->SetCategory(category);
    else if (auto* b = PaletteOf<CBevelPaletteWindow>(palette); b != nullptr && bevel)
        b->Fill();
}

} // namespace

// The rows are indexed by Mode, while the order on screen comes from kButtonOrder. OnButton and
// OnUpdateMode search the button ids to get from an event back to its mode, so these must stay
// distinct.
const std::array<CGalleryToolbar::Gallery, CGalleryToolbar::kGalleryCount> CGalleryToolbar::kGalleries = {{
    {9151, 8703, 9082, 9083},
    {9152, 8712, 9135, 9136},
    {9153, 8705, 9049, 9050},
    {9170, 8704, 9089, 9091},
    // The bevel palette shares the animation palette's id: it is reached through the bar's pointer only.
    {10478, 8702, 9058, 9050},
    {10801, 8713, 10802, 10803},
}};

CGalleryToolbar::CGalleryToolbar() {
    for (auto& button : m_modeButtons)
        button = std::make_unique<KTTransparentButton>();
    for (auto& button : m_optionButtons)
        button = std::make_unique<KTTransparentButton>();
    RegisterGalleryClipboardFormats();
}

CGalleryToolbar::~CGalleryToolbar() {
    // The frame's handlers hold this object's address, so they must go before the object does.
    // m_frame is still null if Create was not called or its base window failed, and then nothing
    // was bound.
    if (m_frame != nullptr)
        for (int id : {kMaterialOptionId, kSetOptionId, kThirdOptionId}) {
            m_frame->Unbind(wxEVT_MENU, &CGalleryToolbar::OnOption, this, id);
            m_frame->Unbind(wxEVT_UPDATE_UI, &CGalleryToolbar::OnUpdateOption, this, id);
        }
}

int CGalleryToolbar::GetThirdOption() {
    return g_thirdOption;
}

CNamedObjectList* CGalleryToolbar::GetCategories(int mode) {
    switch (mode) {
    case kMaterials:
        return &GetMaterialLibrary();
    case kEnvironments:
        return &GetEnvironmentLibrary();
    case kAnimations:
        return &AnimationGallery();
    case kLighting:
        return &LightingSetGallery();
    case kModels:
        return &ModelSetGallery();
    default:
        return nullptr;
    }
}

wxWindow* CGalleryToolbar::GetModeButton(int mode) const {
    return mode >= 0 && mode < kGalleryCount ? m_modeButtons[mode]->GetWindow() : nullptr;
}

wxWindow* CGalleryToolbar::GetOptionButton(int option) const {
    return option >= 0 && option < 2 ? m_optionButtons[option]->GetWindow() : nullptr;
}

// mode must be 0 to 5, as it indexes the array directly. The bevel palette has no category and
// gives null, as does a palette not yet made.
CNamedNamedObjectList* CGalleryToolbar::GetPaletteCategory(int mode) const {
    wxWindow* palette = m_palettes[mode];
    if (auto* p = PaletteOf<CMaterialPaletteWindow>(palette))
        return p->GetCategory();
    if (auto* e = PaletteOf<CEnvironmentPaletteWindow>(palette))
        return e->GetCategory();
    if (auto* a = PaletteOf<CAnimationPaletteWindow>(palette))
        return a->GetCategory();
    return nullptr;
}

bool CGalleryToolbar::Create(wxWindow* parent, int size, long style, int id) {
    // 1. The bar from the cell size.
    m_cellSize = size;
    const int c = size + 12;
    SetMinimumSize(c, c);
    m_width = c + size;
    m_height = c / 2;
    if (!CAppControlBar::Create(parent, wxRect(0, 0, c + size, c), style, id))
        return false;
    SetSize(0, 0, c + size, c);
    SetBarStyle(GetBarStyle() | 0x34);
    m_frame = parent;
    // 2. The mode buttons and the option buttons.
    const wxFont& font = LightInterfaceFont();
    for (int row = 0; row < kGalleryCount; ++row) {
        const int mode = kButtonOrder[size_t(row)];
        KTTransparentButton& button = *m_modeButtons[size_t(mode)];
        const wxRect rect(kButtonLeft, kButtonLeft + row * kButtonHeight, kButtonRight - kButtonLeft, kButtonHeight);
        button.Create(LoadText(kGalleries[size_t(mode)].textId), kButtonStyle, rect, this,
                      kGalleries[size_t(mode)].buttonId, 0, 0xFFFFFFFFu);
        if (wxWindow* window = button.GetWindow())
            window->SetFont(font);
    }
    m_optionButtons[0]->Create(wxString(), kButtonStyle,
                               wxRect(kOptionLeft, 5, kOptionRight - kOptionLeft, 23), this, kMaterialOptionId,
                               kOptionBitmap, 0xFFFFFFFFu);
    m_optionButtons[1]->Create(wxString(), kButtonStyle,
                               wxRect(kOptionLeft, 28, kOptionRight - kOptionLeft, 23), this, kSetOptionId, 0,
                               0xFFFFFFFFu);
    // 3. The gallery area.
    const wxSize client = GetClientSize();
    // A client width of 800 leaves 800 - 145 - 150 = 505. A bar still narrower than the two insets
    // would go negative, hence the lower bound of 1; OnSize sets new sizes later.
    const wxRect area(kGalleryLeft, 5, std::max(1, client.x - kGalleryRightInset - kGalleryLeft),
                      std::max(1, client.y - 10));
    // GetBottom is the last row inside the rectangle, so the edge is one more: an area from y 5
    // with height 50 has its bottom at 54, and 54 + 1 - 29 = 26 rows remain.
    const wxRect paletteRect(area.x, kPaletteTop, area.width, std::max(1, area.GetBottom() + 1 - kPaletteTop));
    // 4. The galleries.
    for (int mode : kCreationOrder) {
        const Gallery& gallery = kGalleries[size_t(mode)];
        // A strip of our own: a toolkit notebook cannot be given a strip's height without a page area.
        auto* tabs = new CModeTabs;
        tabs->Create(this, gallery.tabsId);
        tabs->SetSize(area);
        tabs->SetTabFont(TabFont());
        m_tabs[size_t(mode)] = tabs;
        wxWindow* palette = nullptr;
        if (mode == kMaterials) {
            auto* p = new CMaterialPaletteWindow;
            p->SetDragFormat(GetClipboardFormat(kFormats[mode]));
            p->Create(nullptr, wxCLIP_CHILDREN, paletteRect, this, gallery.paletteId);
            palette = p;
        } else if (mode == kEnvironments) {
            auto* p = new CEnvironmentPaletteWindow;
            p->SetDragFormat(GetClipboardFormat(kFormats[mode]));
            p->Create(nullptr, wxCLIP_CHILDREN, paletteRect, this, gallery.paletteId);
            palette = p;
        } else if (mode == kBevels) {
            auto* p = new CBevelPaletteWindow;
            p->SetDragFormat(GetClipboardFormat(kFormats[mode]));
            p->Create(nullptr, 0, paletteRect, this, gallery.paletteId);
            p->Raise();
            palette = p;
        } else {
            auto* p = new CAnimationPaletteWindow;
            p->SetDragFormat(GetClipboardFormat(kFormats[mode]));
            p->Create(nullptr, wxCLIP_CHILDREN, paletteRect, this, gallery.paletteId,
                      mode == kAnimations ? 2 : mode == kLighting ? 3 : 4);
            palette = p;
        }
        m_palettes[size_t(mode)] = palette;
        // The bevels have no category list. Their one fixed tab gives the strip a selection,
        // without which OnTabChanged would not fill the palette.
        if (mode == kBevels) {
            tabs->AddTab("Bevel Style");
        } else {
            AddCategoryTabs(*tabs, GetCategories(mode));
        }
        if (tabs->GetTabCount() > 0)
            tabs->SetSelection(m_selected[size_t(mode)]);
        // Bound after the selection above, so the first selection does not come through here. mode
        // is captured by value because the handler outlives the loop.
        tabs->Bind(EVT_MODE_TAB_CHANGED, [this, mode](wxCommandEvent&) { OnTabChanged(mode); });
    }
    // 5. Sized to the area, then shown in mode 0.
    SetSize(wxSize(area.width, 0));
    SetMinimumSize(GetMinimumWidth(), 0);
    // Must be set before the loop below: OnTabChanged returns at once while it is false, and the
    // palettes would start without a category.
    m_initialised = true;
    for (int mode = 0; mode < kGalleryCount; ++mode)
        OnTabChanged(mode);
    SetMode(kMaterials);
    Bind(wxEVT_SIZE, &CGalleryToolbar::OnSize, this);
    Bind(wxEVT_BUTTON, &CGalleryToolbar::OnButton, this);
    Bind(wxEVT_UPDATE_UI, &CGalleryToolbar::OnUpdateMode, this);
    for (int option : {kMaterialOptionId, kSetOptionId, kThirdOptionId}) {
        parent->Bind(wxEVT_MENU, &CGalleryToolbar::OnOption, this, option);
        parent->Bind(wxEVT_UPDATE_UI, &CGalleryToolbar::OnUpdateOption, this, option);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Galleries

void CGalleryToolbar::SetMode(int mode) {
    m_mode = mode;
    // Only the display falls back: SetMode(9) shows the materials while m_mode, and so GetMode,
    // keeps 9.
    const int shown = mode >= 1 && mode <= 5 ? mode : kMaterials;
    for (int i = 0; i < kGalleryCount; ++i) {
        if (m_tabs[size_t(i)] != nullptr)
            m_tabs[size_t(i)]->Show(i == shown);
        if (m_palettes[size_t(i)] != nullptr)
            m_palettes[size_t(i)]->Show(i == shown);
    }
}

// Reads the strip's current selection, remembers it for the next RefreshTabs and shows its
// category. Without a selection the palette stays as it is.
void CGalleryToolbar::OnTabChanged(int mode) {
    if (!m_initialised || m_tabs[size_t(mode)] == nullptr)
        return;
    const int index = m_tabs[size_t(mode)]->GetSelection();
    m_selected[size_t(mode)] = index;
    if (index >= 0)
        ShowInPalette(m_palettes[size_t(mode)], CategoryAt(GetCategories(mode), index), mode == kBevels);
}

// Rebuilds a strip after its category list has changed. The selection is kept by position, not by
// category, so a category inserted ahead of the selected one moves the selection to a neighbour.
void CGalleryToolbar::RefreshTabs(int mode) {
    CModeTabs* tabs = m_tabs[size_t(mode)];
    if (!m_initialised || tabs == nullptr)
        return;
    tabs->DeleteAllTabs();
    const int count = AddCategoryTabs(*tabs, GetCategories(mode));
    int& index = m_selected[size_t(mode)];
    if (count > 0) {
        if (index < 0)
            index = 0;
        // Counted from 0, with tab 4 of 5 selected and two categories removed, count is 3 and the
        // selection moves to tab 2, the new last one.
        if (index >= count)
            index = count - 1;
        tabs->SetSelection(index);
    }
    // OnTabChanged leaves the palette alone when no tab is selected, so an emptied gallery has to
    // drop its category here.
    if (count == 0)
        ShowInPalette(m_palettes[size_t(mode)], nullptr, false);
    OnTabChanged(mode);
}

void CGalleryToolbar::RefreshMaterialTabs() {
    RefreshTabs(kMaterials);
}
void CGalleryToolbar::RefreshEnvironmentTabs() {
    RefreshTabs(kEnvironments);
}
void CGalleryToolbar::RefreshAnimationTabs() {
    RefreshTabs(kAnimations);
}
void CGalleryToolbar::RefreshLightingTabs() {
    RefreshTabs(kLighting);
}
void CGalleryToolbar::RefreshModelTabs() {
    RefreshTabs(kModels);
}

// The bevels are left out: RefreshTabs would delete their fixed tab and, with no category list,
// add none back.
void CGalleryToolbar::RefreshAllTabs() {
    if (!m_initialised)
        return;
    RefreshMaterialTabs();
    RefreshEnvironmentTabs();
    RefreshAnimationTabs();
    RefreshLightingTabs();
    RefreshModelTabs();
}

void CGalleryToolbar::OnSize(wxSizeEvent& event) {
    event.Skip();
    m_width = event.GetSize().x;
    m_height = event.GetSize().y;
    if (!m_initialised)
        return;
    // Hidden galleries are sized as well, which is why SetMode can simply show them. A bar 700
    // wide gives each 700 - 140 - 10 = 550, and a very narrow one stops at 0.
    for (int mode = 0; mode < kGalleryCount; ++mode) {
        const int width = std::max(0, m_width - 140 - 10);
        if (CModeTabs* tabs = m_tabs[size_t(mode)])
            tabs->SetSize(width, kTabHeight);
        if (wxWindow* palette = m_palettes[size_t(mode)])
            palette->SetSize(width, std::max(0, m_height - 34));
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CGalleryToolbar::InModelerMode() const {
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    return frame != nullptr && frame->GetEditorMode() == 3;
}

void CGalleryToolbar::OnButton(wxCommandEvent& event) {
    for (int mode = 0; mode < kGalleryCount; ++mode)
        if (event.GetId() == kGalleries[size_t(mode)].buttonId) {
            SetMode(mode);
            return;
        }
    if (event.GetId() == kMaterialOptionId || event.GetId() == kSetOptionId) {
        // The click is turned into the menu command of the same id, so button and menu share one
        // toggle.
        wxCommandEvent command(wxEVT_MENU, event.GetId());
        OnOption(command);
        return;
    }
    event.Skip();
}

void CGalleryToolbar::OnOption(wxCommandEvent& event) {
    switch (event.GetId()) {
    case kMaterialOptionId:
        SetMaterialDropOption(GetMaterialDropOption() == 1 ? 2 : 1);
        break;
    case kSetOptionId:
        SetSetDropOption(GetSetDropOption() == 1 ? 2 : 1);
        break;
    case kThirdOptionId:
        g_thirdOption = g_thirdOption == 1 ? 2 : 1;
        break;
    default:
        event.Skip();
    }
}

// The tick does not stand for the same value throughout: the material and third options are ticked
// at 1, the set option at 2. Each is enabled only in the mode it applies to.
void CGalleryToolbar::OnUpdateOption(wxUpdateUIEvent& event) {
    switch (event.GetId()) {
    case kMaterialOptionId:
        event.Enable(m_mode == kMaterials);
        event.Check(GetMaterialDropOption() != 2);
        break;
    case kSetOptionId:
        event.Enable(m_mode == kAnimations);
        event.Check(GetSetDropOption() != 1);
        break;
    case kThirdOptionId:
        event.Enable(m_mode == kMaterials);
        event.Check(g_thirdOption != 2);
        break;
    default:
        event.Skip();
    }
}

void CGalleryToolbar::OnUpdateMode(wxUpdateUIEvent& event) {
    if (event.GetId() == kMaterialOptionId || event.GetId() == kSetOptionId) {
        OnUpdateOption(event);
        return;
    }
    for (int mode = 0; mode < kGalleryCount; ++mode)
        if (event.GetId() == kGalleries[size_t(mode)].buttonId) {
            event.Check(m_mode == mode);
            // In modeler mode the materials and models stay available and the other four galleries
            // are greyed.
            event.Enable(mode == kMaterials || mode == kModels || !InModelerMode());
            return;
        }
    event.Skip();
}
