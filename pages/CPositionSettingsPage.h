#pragma once
// CPositionSettingsPage: the world position of the edited object's origin and of its pivot, and the
// four mode buttons over the object flags that say how the two setters move the object.

#include "pages/C3DObjectPropertyPage.h"
#include "pages/KTObjectPageSupport.h"

#include <array>
#include <memory>

class KTCheckTextButton;
class wxCommandEvent;
class wxSpinEvent;

class CPositionSettingsPage : public C3DObjectPropertyPage {
public:
    static constexpr int kTemplateId = 9628;
    static constexpr unsigned kStepId = 6052;
    static constexpr int kModeButtonIds[4] = {1128, 1129, 1130, 1131};

    CPositionSettingsPage();
    ~CPositionSettingsPage() override;

    bool EnsureCreated() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    KTOriginPivotControls& Points() { return m_points; }
    KTCheckTextButton* ModeButton(int index) const { return m_modes[index].get(); }

protected:
    bool OnInitDialog() override;

private:
    KTOriginPivotControls::Binding Binding();
    void ShowPoints();
    void ShowMode();
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnButton(wxCommandEvent& event);

    KTOriginPivotControls m_points;
    std::array<std::unique_ptr<KTCheckTextButton>, 4> m_modes;
};
