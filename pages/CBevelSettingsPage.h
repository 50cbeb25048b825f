#pragma once
// CBevelSettingsPage: how the edges of an outline or a text are bevelled: the style (a list of profile
// pictures; five of the six styles are offered), the bevelled ends, the depth, and the curve and cap
// quality sliders. It edits the family's extrusion.

#include "pages/CExtrusionPropertyPage.h"
#include "pages/KTPageValueRows.h"
#include "pages/KTPreviewControls.h"

#include <memory>

class CBevelSettingsPage : public CExtrusionPropertyPage {
public:
    static constexpr int kTemplateId = 1500;
    static constexpr unsigned kUndoStringId = 6034;
    static constexpr int kFirstStyleBitmap = 258;
    static constexpr int kStyleCount = 6;
    // Styles offered in the list: all but the last.
    static constexpr int kListedStyles = 5;
    enum : int {
        kStyleBox = 1383,
        kFirstSidesRadio = 103,
        kDepthEdit = 107,
        kDepthSpin = 120,
        kCurveSlider = 122,
        kCapSlider = 123,
    };

    CBevelSettingsPage();
    ~CBevelSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // The listed styles with their pictures, the first selected; false before the controls exist.
    bool FillCornerStyles();
    void OnStyleSelChange();
    const KTCornerStyleItem& GetStyleItem(int index) const { return bevelStyles[index]; }
    int GetSelectedStyle() const { return m_selectedStyle; }

protected:
    bool OnInitDialog() override;

private:
    void OnSides(wxCommandEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnSliderNotify(wxCommandEvent& event);
    void ShowSliders();

    KTCornerStyleItem bevelStyles[kStyleCount];
    std::unique_ptr<KTCornerStylesComboBox> m_styleBox;
    int m_selectedStyle = 0;
    KTRadioButton* m_sidesGroup[4] = {};
    std::unique_ptr<KTRadioButton> m_sides[3];
    std::unique_ptr<KTSliderControl> m_capSlider;
    std::unique_ptr<KTSliderControl> m_curveSlider;
    KTPageValueRows m_rows;
    KTSpinDrag m_sliderDrag;
};
