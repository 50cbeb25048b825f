#pragma once
// CVectorFillSettingsPage: the fill page of the vector export settings: the fill mode of the default
// styles, the shading by the lights, the fill colour and amount, and the band and step fills with their
// counts.

#include "pages/CVectorExportPropertyPage.h"

#include <memory>

class KTColorButton;
class KTIntegerKeyStrokeEdit;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class CVectorFillSettingsPage : public CVectorExportPropertyPage {
public:
    static constexpr int kTemplateId = 9619;
    // The fill modes' names: none, then the modes (six entries for Illustrator EPS, else eight).
    static constexpr unsigned kFillNameIds[] = {389, 390, 391, 392, 393, 394, 395, 396};

    CVectorFillSettingsPage();
    ~CVectorFillSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void UpdateFillControls();
    void EnableFillControls(bool enable);
    void EnableSecondFillControls(bool enable);
    void EnableThirdFillControls(bool enable);

protected:
    bool OnInitDialog() override;

private:
    void OnCheck(wxCommandEvent& event);
    void OnFillMode(wxCommandEvent& event);
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnSlider(wxCommandEvent& event);

    std::unique_ptr<KTColorButton> m_colorButton;
    std::unique_ptr<KTIntegerKeyStrokeEdit> m_secondCountEdit;
    std::unique_ptr<KTSpinButtonControl> m_secondCountSpin;
    std::unique_ptr<KTIntegerKeyStrokeEdit> m_thirdCountEdit;
    std::unique_ptr<KTSpinButtonControl> m_thirdCountSpin;
};
