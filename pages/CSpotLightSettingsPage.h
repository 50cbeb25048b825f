#pragma once
// CSpotLightSettingsPage: the light page of a spot light, with its cone and falloff angles (degrees on
// the page, radians in the light) and its spot exponent.

#include "pages/CLightSettingsPage.h"

#include <array>
#include <memory>

class CSpotLightSettingsPage : public CLightSettingsPage {
public:
    static constexpr int kTemplateId = 9604;
    static constexpr unsigned kSpotStepId = 6057;
    // Cone angle, falloff angle, spot exponent.
    static constexpr int kEditIds[3] = {1495, 1507, 1496};
    static constexpr int kSpinIds[3] = {1498, 1508, 1497};

    CSpotLightSettingsPage();
    ~CSpotLightSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    // Accepts any notifier for the spot codes; the rest goes to the light page.
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

protected:
    bool OnInitDialog() override;

private:
    KTValueEdit Value(int index);
    void ShowSpot(int index);
    void OnSpotNotify(wxCommandEvent& event);
    void OnSpotSpin(wxSpinEvent& event);

    std::array<std::unique_ptr<KTFloatKeyStrokeEdit>, 3> m_edits;
    std::array<std::unique_ptr<KTSpinButtonControl>, 3> m_spins;
    KTSpinDrag m_spotDrag;
};
