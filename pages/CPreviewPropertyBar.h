#pragma once
// CPreviewPropertyBar: the property bar of the preview-and-export view. It shows the export settings of
// the active document: in the vector mode on the general, fill and edge pages, in the raster mode on the
// bitmap page alone; two push-like buttons (9243 vector, 9244 raster) above the page selector switch the
// mode through the view, which calls ToggleRasterMode. Without settings the pages are cleared and
// disabled.

#include "pages/CPropertyListBar.h"

#include <memory>

class CBitmapGeneralSettingsPage;
class CExportData;
class CSceneObject;
class CVectorEdgeSettingsPage;
class CVectorFillSettingsPage;
class CVectorGeneralSettingsPage;
class wxCommandEvent;
class wxToggleButton;

class CPreviewPropertyBar : public CPropertyListBar {
public:
    static constexpr unsigned kCaptionId = 165;
    static constexpr int kVectorButtonId = 9243;
    static constexpr int kRasterButtonId = 9244;
    static constexpr unsigned kVectorTextId = 210;
    static constexpr unsigned kRasterTextId = 211;
    // The strip the two buttons take above the page selector, and their height.
    static constexpr int kButtonStrip = 21;
    static constexpr int kModeButtonHeight = 18;

    CPreviewPropertyBar();
    CPreviewPropertyBar(unsigned captionId, wxWindow* parent, int firstPage);
    CPreviewPropertyBar(const KTString& caption, wxWindow* parent, int firstPage);
    ~CPreviewPropertyBar() override;

    using CPropertyListBar::Create;
    // The four pages: general, fill, edge and bitmap added in that order, the bitmap page hidden.
    void CreatePages();
    // Detaches first; false with no settings. Shows the page set of the settings' mode.
    bool AttachExportData(CExportData* settings, CSceneObject* scene);
    // The pages cleared and disabled, the two buttons disabled; true.
    bool DetachExportData();
    // Flips the settings' raster mode and shows its page set; false (nothing changes) without settings.
    bool ToggleRasterMode();
    void UpdateAllPages();

    bool CreateControls() override;
    int GetFirstPageWithContent() override;
    void RecalcBarLayout() override;

    CVectorGeneralSettingsPage* GetGeneralPage() const { return m_generalPage.get(); }
    CVectorFillSettingsPage* GetFillPage() const { return m_fillPage.get(); }
    CVectorEdgeSettingsPage* GetEdgePage() const { return m_edgePage.get(); }
    CBitmapGeneralSettingsPage* GetBitmapPage() const { return m_bitmapPage.get(); }
    wxToggleButton* GetVectorButton() const { return m_vectorButton; }
    wxToggleButton* GetRasterButton() const { return m_rasterButton; }

private:
    void ShowModePages(bool raster);
    void SyncModeButtons();
    void EnableModeButtons(bool enable);
    void OnModeButton(wxCommandEvent& event);

    std::unique_ptr<CBitmapGeneralSettingsPage> m_bitmapPage;
    std::unique_ptr<CVectorGeneralSettingsPage> m_generalPage;
    std::unique_ptr<CVectorFillSettingsPage> m_fillPage;
    std::unique_ptr<CVectorEdgeSettingsPage> m_edgePage;
    wxToggleButton* m_vectorButton = nullptr;
    wxToggleButton* m_rasterButton = nullptr;
};
