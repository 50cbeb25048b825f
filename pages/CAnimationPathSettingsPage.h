#pragma once
// CAnimationPathSettingsPage: the path the edited object is animated along: the world path point at
// the current time, the tangent mode of the picked key, whether the object turns along the path and
// which axis stays up. Page state bit 1 also guards the page against its own writes.

#include "foundation/CVector.h"
#include "pages/C3DObjectPropertyPage.h"

#include <array>
#include <memory>

class CBezierTranslationKeyFrameList;
class KTCheckBox;
class KTComboBox;
class KTFloatKeyStrokeEdit;
class KTRadioButton;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class CAnimationPathSettingsPage : public C3DObjectPropertyPage {
public:
    static constexpr int kTemplateId = 651;
    enum StringId : unsigned {
        kPointStepId = 6009,
        kTangentStepId = 6010,
        kFollowStepId = 6011,
        kUpAxisStepId = 6012,
    };
    static constexpr int kEditIds[3] = {1950, 1949, 1353};
    static constexpr int kSpinIds[3] = {1955, 1956, 238};
    static constexpr int kLabelIds[3] = {1962, 1961, 1359};
    static constexpr int kTangentIds[3] = {1951, 1952, 1953};
    static constexpr int kFollowBox = 2094;
    static constexpr int kUpAxisCombo = 2095;

    CAnimationPathSettingsPage();
    ~CAnimationPathSettingsPage() override;

    bool EnsureCreated() override;
    bool EnableControls(bool enable) override;
    bool EnablePathControls(bool enable);
    bool ClearControls() override;
    bool UpdateControls() override;
    // Refills the whole page from the edited object.
    void UpdateFromObject();
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // The edit shows the value with two decimals, its spin the value x 100 (repainted at once when asked).
    void SetPathX(double value, bool repaint) { SetPath(0, value, repaint); }
    void SetPathY(double value, bool repaint) { SetPath(1, value, repaint); }
    void SetPathZ(double value, bool repaint) { SetPath(2, value, repaint); }
    CVector ReadPathPoint() const;
    // The edits' point becomes the object's path point (in a step of its own when asked).
    void ApplyPathPoint(bool withStep);

protected:
    bool OnInitDialog() override;

private:
    CBezierTranslationKeyFrameList* PathList() const;
    void SetPath(int axis, double value, bool repaint);
    void CommitPoint(int axis, bool selectText);
    void EndDrag();
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnRadio(wxCommandEvent& event);
    void OnCheckBox(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);

    std::array<KTRadioButton*, 4> m_tangentGroup{};
    std::array<std::unique_ptr<KTRadioButton>, 3> m_tangents;
    std::array<std::unique_ptr<KTFloatKeyStrokeEdit>, 3> m_edits;
    std::array<std::unique_ptr<KTSpinButtonControl>, 3> m_spins;
    std::unique_ptr<KTCheckBox> m_follow;
    std::unique_ptr<KTComboBox> m_upAxis;
    bool m_dragOpen = false;
};
