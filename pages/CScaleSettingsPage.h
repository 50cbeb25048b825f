#pragma once
// CScaleSettingsPage: the scale vector and the fourth vector of the edited object's transform.

#include "pages/C3DObjectPropertyPage.h"
#include "pages/KTPageProtocol.h"

#include <array>
#include <memory>

class KTFloatKeyStrokeEdit;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class CScaleSettingsPage : public C3DObjectPropertyPage {
public:
    static constexpr int kTemplateId = 9629;
    static constexpr unsigned kStepId = 6054;
    // Scale x, y, z, then the fourth vector's x, y, z.
    static constexpr int kEditIds[6] = {1741, 1743, 1745, 1750, 1752, 1754};
    static constexpr int kSpinIds[6] = {1742, 1744, 1746, 1751, 1753, 1755};

    CScaleSettingsPage();
    ~CScaleSettingsPage() override;

    bool EnsureCreated() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

protected:
    bool OnInitDialog() override;

private:
    KTValueEdit Value(int index);
    void ShowScale();
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);

    std::array<std::unique_ptr<KTFloatKeyStrokeEdit>, 6> m_edits;
    std::array<std::unique_ptr<KTSpinButtonControl>, 6> m_spins;
    KTSpinDrag m_drag;
};
