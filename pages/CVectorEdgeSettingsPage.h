#pragma once
// CVectorEdgeSettingsPage: the edge page of the vector export settings: the edge mode of the default
// styles, the sharp-edge angle, the line colour and width, the option bits 20 to 22, and for pen strokes
// (edge mode 2) the nib's shape, aspect and angle with a preview of the stroke.

#include "pages/CVectorExportPropertyPage.h"

#include <memory>

class KTColorButton;
class KTFloatKeyStrokeEdit;
class KTImageDisplayButton;
class KTSliderControl;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class CVectorEdgeSettingsPage : public CVectorExportPropertyPage {
public:
    static constexpr int kTemplateId = 9621;
    static constexpr unsigned kEdgeNameIds[] = {379, 380, 381, 382};

    CVectorEdgeSettingsPage();
    ~CVectorEdgeSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void UpdateEdgeControls();
    void UpdateLinePreview();

    // Slider 2133: the nib factor of a position (0.1 to 10, 1 at 50) and the position of a factor.
    static double FactorOfPosition(int position);
    static int PositionOfFactor(double factor);
    // The side of the square preview, in pixels.
    int GetPreviewSize() const { return m_previewSize; }
    KTImageDisplayButton* GetPreview() const { return m_preview.get(); }

protected:
    bool OnInitDialog() override;

private:
    void OnCheck(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnNotify(wxCommandEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void CommitWidth();
    void CommitAmount(bool onReturn);
    // Shows text in the edit, gives it the focus and selects it.
    static void FocusShowing(KTFloatKeyStrokeEdit* edit, float value, unsigned decimals);

    std::unique_ptr<KTFloatKeyStrokeEdit> m_angleEdit;
    std::unique_ptr<KTSpinButtonControl> m_angleSpin;
    std::unique_ptr<KTColorButton> m_colorButton;
    std::unique_ptr<KTFloatKeyStrokeEdit> m_widthEdit;
    std::unique_ptr<KTSpinButtonControl> m_widthSpin;
    std::unique_ptr<KTFloatKeyStrokeEdit> m_amountEdit;
    std::unique_ptr<KTSpinButtonControl> m_amountSpin;
    std::unique_ptr<KTSliderControl> m_factorSlider;
    std::unique_ptr<KTImageDisplayButton> m_preview;
    std::unique_ptr<KTSliderControl> m_previewScaleSlider;
    int m_previewSize = 0;
};
