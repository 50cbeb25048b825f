#pragma once
// CAppPreviewView: the preview-and-export view. Only what the document reaches and the commands of the
// preview property bar's mode buttons (9243 vector, 9244 raster) are here.

#include "app/CAppView.h"

class wxCommandEvent;

class CAppPreviewView : public CAppView {
public:
    CAppPreviewView();

    // Switches the document's export settings to the raster or vector output when that is not the mode
    // in force: the property bar shows the mode's pages, the document is modified and changed, the tool
    // bar shows the mode's renderer logo.
    void SetOutputPath(bool raster);

private:
    void OnOutputPath(wxCommandEvent& event);
    void OnReelNotification(wxCommandEvent& event);
};
