/*
 * Keeps the pages and the two mode buttons in step with one export settings object, which is
 * reached through CVectorExportPropertyPage. The constructors make all four pages and hide the
 * bitmap page, so both page sets exist before there is a window. AttachExportData stores the
 * settings and shows the set for their m_rasterOutput; ToggleRasterMode flips that field and goes
 * the same way through ShowModePages. A press on a mode button changes no settings here: it goes
 * to the parent as a menu command, and the buttons are then set from the mode the settings hold.
 */
#include "pages/CPreviewPropertyBar.h"

#include "app/AppResources.h"
#include "export/CExportData.h"
#include "pages/CBitmapGeneralSettingsPage.h"
#include "pages/CVectorEdgeSettingsPage.h"
#include "pages/CVectorFillSettingsPage.h"
#include "pages/CVectorGeneralSettingsPage.h"

#include <wx/listbox.h>
#include <wx/tglbtn.h>

namespace {

wxString ButtonText(unsigned id) {
    return LoadStringText(id).Left(255).BeforeFirst('\n');
}

} // namespace

CPreviewPropertyBar::CPreviewPropertyBar() : CPreviewPropertyBar(kCaptionId, nullptr, 0) {}

CPreviewPropertyBar::CPreviewPropertyBar(unsigned captionId, wxWindow* parent, int firstPage)
    : CPropertyListBar(captionId, parent, firstPage) {
    CreatePages();
}

CPreviewPropertyBar::CPreviewPropertyBar(const KTString& caption, wxWindow* parent, int firstPage)
    : CPropertyListBar(caption, parent, firstPage) {
    CreatePages();
}

CPreviewPropertyBar::~CPreviewPropertyBar() {
    // Deleting a page destroys its window first.
    m_bitmapPage.reset();
    // Each reset empties the member before it deletes the page, so the getter gives null
    // meanwhile. The pages go here, before the base destructor walks its page lists.
    m_generalPage.reset();
    m_fillPage.reset();
    m_edgePage.reset();
}

void CPreviewPropertyBar::CreatePages() {
    if (m_generalPage != nullptr)
        return;
    m_bitmapPage = std::make_unique<CBitmapGeneralSettingsPage>();
    m_generalPage = std::make_unique<CVectorGeneralSettingsPage>();
    m_fillPage = std::make_unique<CVectorFillSettingsPage>();
    m_edgePage = std::make_unique<CVectorEdgeSettingsPage>();
    AddPage(m_generalPage.get());
    AddPage(m_fillPage.get());
    AddPage(m_edgePage.get());
    AddPage(m_bitmapPage.get());
    HidePage(m_bitmapPage.get());
}

void CPreviewPropertyBar::ShowModePages(bool raster) {
    // With a window and the general page active, each HidePage hands over to the next page. Hiding
    // the edge page last leaves the list empty and the active index at -1, before the bitmap page
    // enters.
    if (raster) {
        HidePage(m_generalPage.get());
        HidePage(m_fillPage.get());
        HidePage(m_edgePage.get());
        ShowPage(m_bitmapPage.get());
    } else {
        HidePage(m_bitmapPage.get());
        // When the three are already visible, each ShowPage moves its page to the end: general,
        // fill, edge becomes fill, edge, general, then edge, general, fill, then the first order
        // again. So all three calls are needed, in this order.
        ShowPage(m_generalPage.get());
        ShowPage(m_fillPage.get());
        ShowPage(m_edgePage.get());
    }
    UpdatePageList();
    // A bar whose active page went shows the first page of the new set.
    if (GetHandle() != nullptr && GetActiveIndex() < 0 && !GetVisiblePages().empty())
        SetActivePage(0);
    if (raster) {
        m_bitmapPage->UpdateControls();
    } else {
        m_generalPage->UpdateControls();
        m_fillPage->UpdateControls();
        m_edgePage->UpdateControls();
    }
    SyncModeButtons();
}

bool CPreviewPropertyBar::AttachExportData(CExportData* settings, CSceneObject* scene) {
    DetachExportData();
    if (settings == nullptr)
        return false;
    EnableModeButtons(true);
    // Must come before ShowModePages, whose SyncModeButtons reads the settings back and does
    // nothing without them.
    CVectorExportPropertyPage::SetExportData(settings, scene);
    ShowModePages(settings->m_rasterOutput != 0);
    return true;
}

bool CPreviewPropertyBar::DetachExportData() {
    CVectorExportPropertyPage::ClearExportData();
    m_bitmapPage->ClearControls();
    m_generalPage->ClearControls();
    m_fillPage->ClearControls();
    m_edgePage->ClearControls();
    EnableModeButtons(false);
    return true;
}

bool CPreviewPropertyBar::ToggleRasterMode() {
    CExportData* settings = CVectorExportPropertyPage::GetExportData();
    if (settings == nullptr)
        return false;
    // Any nonzero value counts as raster and becomes 0; 0 becomes 1.
    settings->m_rasterOutput = settings->m_rasterOutput != 0 ? 0 : 1;
    ShowModePages(settings->m_rasterOutput != 0);
    return true;
}

void CPreviewPropertyBar::UpdateAllPages() {
    m_bitmapPage->UpdateControls();
    m_generalPage->UpdateControls();
    m_fillPage->UpdateControls();
    m_edgePage->UpdateControls();
}

bool CPreviewPropertyBar::CreateControls() {
    const long style = wxBU_EXACTFIT;
    // Made before the base's controls, so both buttons precede the selector in the child order
    // that Tab follows.
    m_vectorButton = new wxToggleButton(this, kVectorButtonId, ButtonText(kVectorTextId), wxPoint(0, 0),
                                        wxSize(60, kModeButtonHeight), style);
    m_rasterButton = new wxToggleButton(this, kRasterButtonId, ButtonText(kRasterTextId), wxPoint(0, 0),
                                        wxSize(60, kModeButtonHeight), style);
    if (!m_vectorButton->GetHandle() || !m_rasterButton->GetHandle())
        return false;
    if (GetBarFont().IsOk()) {
        m_vectorButton->SetFont(GetBarFont());
        m_rasterButton->SetFont(GetBarFont());
    }
    m_vectorButton->Disable();
    m_rasterButton->Disable();
    Bind(wxEVT_TOGGLEBUTTON, &CPreviewPropertyBar::OnModeButton, this, kVectorButtonId);
    Bind(wxEVT_TOGGLEBUTTON, &CPreviewPropertyBar::OnModeButton, this, kRasterButtonId);
    return CPropertyListBar::CreateControls();
}

int CPreviewPropertyBar::GetFirstPageWithContent() {
    return CPropertyListBar::GetFirstPageWithContent();
}

void CPreviewPropertyBar::RecalcBarLayout() {
    CPropertyListBar::RecalcBarLayout();
    wxListBox* selector = GetPageSelector();
    if (selector == nullptr || m_vectorButton == nullptr)
        return;
    // The strip is taken from the selector's top. A selector at y 4, 195 wide and 200 high, moves
    // to y 25 with height 179; the buttons get widths 97 and 98, so an odd width loses no pixel.
    const wxRect base = selector->GetRect();
    selector->SetSize(base.x, base.y + kButtonStrip, base.width, base.height - kButtonStrip);
    const int half = base.width / 2;
    m_vectorButton->SetSize(base.x, base.y, half, kModeButtonHeight);
    m_rasterButton->SetSize(base.x + half, base.y, base.width - half, kModeButtonHeight);
}

void CPreviewPropertyBar::EnableModeButtons(bool enable) {
    if (m_vectorButton != nullptr)
        m_vectorButton->Enable(enable);
    if (m_rasterButton != nullptr)
        m_rasterButton->Enable(enable);
}

void CPreviewPropertyBar::SyncModeButtons() {
    CExportData* settings = CVectorExportPropertyPage::GetExportData();
    if (settings == nullptr || m_vectorButton == nullptr)
        return;
    // SetValue raises no toggle event, so this does not come back to OnModeButton.
    m_vectorButton->SetValue(settings->m_rasterOutput == 0);
    m_rasterButton->SetValue(settings->m_rasterOutput != 0);
}

void CPreviewPropertyBar::OnModeButton(wxCommandEvent& event) {
    // One radio group: the pressed button stays pressed, the other is released.
    const bool raster = event.GetId() == kRasterButtonId;
    m_vectorButton->SetValue(!raster);
    m_rasterButton->SetValue(raster);
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(this);
    wxWindow* target = GetParent() != nullptr ? GetParent() : this;
    // ProcessEvent returns after the handlers have run, so SyncModeButtons below sees their
    // result; if none changed the mode, it undoes the press.
    target->GetEventHandler()->ProcessEvent(command);
    // The view switched the mode (or left it): the buttons show the mode in force.
    SyncModeButtons();
}
