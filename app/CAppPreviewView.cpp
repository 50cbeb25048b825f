#include "app/CAppPreviewView.h"

#include "app/CAppDoc.h"
#include "export/CExportData.h"
#include "pages/CPreviewAnimationToolbar.h"
#include "pages/CPreviewPropertyBar.h"
#include "pages/CVectorExportPropertyPage.h"

CAppPreviewView::CAppPreviewView() {
    Bind(wxEVT_MENU, &CAppPreviewView::OnOutputPath, this, CPreviewPropertyBar::kVectorButtonId);
    Bind(wxEVT_MENU, &CAppPreviewView::OnOutputPath, this, CPreviewPropertyBar::kRasterButtonId);
    Bind(wxEVT_MENU, &CAppPreviewView::OnReelNotification, this, CPreviewAnimationToolbar::kReelId);
}

void CAppPreviewView::OnOutputPath(wxCommandEvent& event) {
    SetOutputPath(event.GetId() == CPreviewPropertyBar::kRasterButtonId);
}

void CAppPreviewView::SetOutputPath(bool raster) {
    CAppDoc* document = GetAppDoc();
    if (document == nullptr)
        return;
    CExportData* settings = CVectorExportPropertyPage::GetExportData();
    CPreviewPropertyBar* bar = document->GetPreviewPropertyBar();
    if (settings == nullptr || bar == nullptr || (settings->m_rasterOutput != 0) == raster)
        return;
    if (!bar->ToggleRasterMode())
        return;
    document->SetModified(true, true);
    document->SetFlagBits(CAppDoc::kFlagLayoutChanged);
    if (CPreviewAnimationToolbar* toolbar = document->GetPreviewAnimationToolbar())
        toolbar->ShowRendererLogo(raster);
}

void CAppPreviewView::OnReelNotification(wxCommandEvent& event) {
    // A changed frame step is saved with the document.
    if (event.GetInt() == CPreviewAnimationToolbar::kStepChangedCode)
        if (CAppDoc* document = GetAppDoc())
            document->SetModified(true, false);
}
