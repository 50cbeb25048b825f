#pragma once
// CBitmapGeneralSettingsPage: the settings page of the raster output path (layout 9637). Only what the
// preview property bar calls is here: the page with its layout, filled and cleared like the vector pages.

#include "pages/CVectorExportPropertyPage.h"

class CBitmapGeneralSettingsPage : public CVectorExportPropertyPage {
public:
    static constexpr int kTemplateId = 9637;

    CBitmapGeneralSettingsPage() : CVectorExportPropertyPage(kTemplateId, 0) {}
};
