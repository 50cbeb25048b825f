#pragma once
// CExtrusionSizingSettingsPage: width, height and depth of an extruded outline (layout 5000, whose
// spacing items it hides). AddExtrusionSizeRows gives the text's sizing page the same three rows.

#include "pages/CExtrusionPropertyPage.h"
#include "pages/KTPageValueRows.h"

class CExtrusionSizingSettingsPage : public CExtrusionPropertyPage {
public:
    static constexpr int kTemplateId = 5000;
    static constexpr unsigned kUndoStringId = 6041;
    enum : int {
        kWidthEdit = 101,
        kWidthSpin = 102,
        kHeightEdit = 104,
        kHeightSpin = 105,
        kDepthEdit = 107,
        kDepthSpin = 108,
    };
    // The text page's items this page hides.
    static constexpr int kSpacingItems[] = {1636, 110, 111, 1386, 113, 114, 1387};

    CExtrusionSizingSettingsPage();
    ~CExtrusionSizingSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

protected:
    bool OnInitDialog() override;

private:
    KTPageValueRows m_rows;
};

// The width, height and depth rows of the edited extrusion's size (scale 10, 3 decimals); with
// depthFloor a depth below 0 becomes 0.
void AddExtrusionSizeRows(KTPageValueRows& rows, bool depthFloor);
