#pragma once
// CRotationSettingsPage: the rotation angles of the edited object about x, y and z, in its own axes or
// in world axes. Edits and spin drags apply the difference to the shown angle as a rotation.

#include "foundation/CVector.h"
#include "pages/C3DObjectPropertyPage.h"
#include "pages/KTPageProtocol.h"

#include <array>
#include <memory>

class KTCheckTextButton;
class KTFloatKeyStrokeEdit;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class CRotationSettingsPage : public C3DObjectPropertyPage {
public:
    static constexpr int kTemplateId = 9600;
    static constexpr unsigned kEditStepId = 6026;
    static constexpr unsigned kDragStepId = 6049;
    // The object flag of rotations in world axes.
    static constexpr uint32_t kWorldAxes = 0x4000000;
    static constexpr int kWorldButton = 5;
    static constexpr int kOwnButton = 6;
    static constexpr int kResetButton = 2088;
    static constexpr int kEditIds[3] = {1891, 1892, 1893};
    static constexpr int kSpinIds[3] = {1894, 1895, 1896};

    CRotationSettingsPage();
    ~CRotationSettingsPage() override;

    bool EnsureCreated() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    KTCheckTextButton* AxesButton(bool world) const { return world ? m_world.get() : m_own.get(); }

protected:
    bool OnInitDialog() override;

private:
    bool InWorldAxes() const;
    CVector Angles() const;
    void Rotate(int axis, double degrees);
    KTValueEdit Value(int axis);
    void ShowRotation();
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnButton(wxCommandEvent& event);
    void EndDrag();

    std::unique_ptr<KTCheckTextButton> m_world;
    std::unique_ptr<KTCheckTextButton> m_own;
    std::array<std::unique_ptr<KTFloatKeyStrokeEdit>, 3> m_edits;
    std::array<std::unique_ptr<KTSpinButtonControl>, 3> m_spins;
    std::array<double, 3> m_lastPositions{};
    bool m_dragging = false;
};
