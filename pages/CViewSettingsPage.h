#pragma once
// CViewSettingsPage: settings of the document the active view shows: the output size and its units,
// the nudge step of the views' move commands, the ray-trace depth and two document options.

#include "pages/CCameraPropertyPage.h"

#include <memory>

class KTCheckBox;
class KTComboBox;
class KTFloatKeyStrokeEdit;
class KTIntegerKeyStrokeEdit;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class CViewSettingsPage : public CCameraPropertyPage {
public:
    static constexpr int kTemplateId = 4000;
    static constexpr unsigned kDepthStepId = 6060;
    static constexpr unsigned kSizeDragStepId = 6061;
    enum ControlId : int {
        kUnitsCombo = 1518,
        kWidthEdit = 1521,
        kWidthSpin = 1527,
        kHeightEdit = 1523,
        kHeightSpin = 1526,
        kNudgeEdit = 1828,
        kNudgeSpin = 1829,
        kAllViewsBox = 2231,
        kDepthEdit = 1830,
        kDepthSpin = 1831,
        kOptionBox = 2298,
    };
    static constexpr int kMinimumDepth = 5;
    static constexpr int kMaximumDepth = 50;

    CViewSettingsPage();
    ~CViewSettingsPage() override;

    bool EnsureCreated() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    // The size edits and spins for the document's output size and its units.
    void UpdateSizeControls();

    int GetDecimals() const { return m_decimals; }
    double GetMinimum() const { return m_minimum; }
    double GetMaximum() const { return m_maximum; }

protected:
    bool OnInitDialog() override;

private:
    KTFloatKeyStrokeEdit* SizeEdit(int axis) const;
    KTSpinButtonControl* SizeSpin(int axis) const;
    void ShowNudge();
    void ShowDepth();
    // The size the edit shows becomes the width (axis 0) or height of the document's output size.
    void ApplySize(int axis, bool changeTest);
    void CommitSize(int axis, bool selectText);
    void CommitNudge(bool selectText);
    void CommitDepth(bool selectText);
    void SetDocumentFlag(uint32_t flag, bool on);
    void EndDrag();
    void OnNotify(wxCommandEvent& event);
    void OnCheckBox(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);

    std::unique_ptr<KTComboBox> m_units;
    std::unique_ptr<KTFloatKeyStrokeEdit> m_widthEdit;
    std::unique_ptr<KTSpinButtonControl> m_widthSpin;
    std::unique_ptr<KTFloatKeyStrokeEdit> m_heightEdit;
    std::unique_ptr<KTSpinButtonControl> m_heightSpin;
    std::unique_ptr<KTFloatKeyStrokeEdit> m_nudgeEdit;
    std::unique_ptr<KTSpinButtonControl> m_nudgeSpin;
    std::unique_ptr<KTCheckBox> m_allViews;
    std::unique_ptr<KTIntegerKeyStrokeEdit> m_depthEdit;
    std::unique_ptr<KTSpinButtonControl> m_depthSpin;
    std::unique_ptr<KTCheckBox> m_option;
    int m_decimals = 0;
    double m_scale = 1.0;
    double m_minimum = 10.0;
    double m_maximum = 3200.0;
    bool m_dragOpen = false;
};
