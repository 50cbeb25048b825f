#pragma once
// The pages of the modeler's component tools: Extrude, Move, Rotate and Scale apply typed per-axis
// values to the selection with one button (the values belong to the page); Rotate and Scale also edit
// their tool's pivot. The Selection page edits the modeler's picking options and draws the falloff curve.

#include "modeler/ui/KTModelerPropertyPage.h"

#include "foundation/CVector.h"

#include <memory>
#include <vector>

class KTButton;
class KTCheckBox;
class KTCheckButton;
class KTRadioButton;
class KTSliderControl;
class KTStaticText;
class wxPaintEvent;
class wxPoint;
class wxScrollEvent;
class wxSpinEvent;

// The shape of Extrude, Move, Rotate and Scale: three per-axis values with their checks and a reset.
class KTModelerAxisSettings : public KTModelerPropertyPage {
public:
    static constexpr int kEditIds[3] = {2024, 2025, 2026};
    static constexpr int kSpinIds[3] = {1056, 1058, 1060};
    static constexpr int kCheckIds[3] = {2031, 2032, 2033};
    static constexpr int kResetId = 2037;

    ~KTModelerAxisSettings() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    // The apply button follows the edited mesh's selection (notifications 0 to 2).
    virtual void UpdateApplyEnabling();

    float values[3] = {0, 0, 0};
    int32_t flags[3] = {1, 1, 1};

protected:
    KTModelerAxisSettings(int templateId, int applyId, float initial);
    bool OnInitDialog() override;
    // The page's refresh: checks, values and their enabling.
    virtual void Refresh();
    virtual void CreateExtra() {}
    virtual void ClearExtra() {}
    virtual bool CommitExtra(int editId) {
        (void)editId;
        return false;
    }
    virtual bool SpinExtra(int spinId) {
        (void)spinId;
        return false;
    }
    virtual void ClickExtra(int id) { (void)id; }
    virtual void Apply() = 0;
    virtual bool ApplyEnabled(const CMeshObject& mesh) const;
    // The value a typed number becomes (Scale keeps away from 0).
    virtual float Correct(float value) const { return value; }
    // The value a spin position stands for.
    virtual float Track(int position) const { return position / 100.0f; }
    // The per-axis values with the axes that are off at their neutral value.
    CVector MaskedValues(float neutral) const;

    std::unique_ptr<KTModelerNumber> m_numbers[3];
    std::unique_ptr<KTCheckButton> m_checks[3];
    std::unique_ptr<KTButton> m_apply;
    std::unique_ptr<KTButton> m_reset;
    int m_applyId;
    float m_initial;

private:
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnClick(wxCommandEvent& event);
};

class KTModelerExtrudeSettings : public KTModelerAxisSettings {
public:
    static constexpr int kTemplateId = 9659;
    static constexpr int kUniformId = 1000;
    static constexpr int kPerAxisId = 2018;
    static constexpr int kExtrudeId = 2028;
    KTModelerExtrudeSettings();
    ~KTModelerExtrudeSettings() override;

    int32_t mode = 0;
    float distance = 0.0f;

protected:
    bool OnInitDialog() override;
    void Refresh() override;
    void CreateExtra() override;
    bool CommitExtra(int editId) override;
    bool SpinExtra(int spinId) override;
    void ClickExtra(int id) override;
    void Apply() override;
    bool ApplyEnabled(const CMeshObject& mesh) const override;

private:
    std::unique_ptr<KTModelerNumber> m_distance;
};

class KTModelerMoveSettings : public KTModelerAxisSettings {
public:
    static constexpr int kTemplateId = 9660;
    static constexpr int kMoveId = 2036;
    KTModelerMoveSettings();

protected:
    void Apply() override;
};

// Rotate and Scale: the tool's pivot mode (0 selection centre, 1 origin, 2 custom point) and point.
class KTModelerPivotSettings : public KTModelerAxisSettings {
public:
    static constexpr int kPivotEditIds[3] = {2038, 2040, 2042};
    static constexpr int kPivotSpinIds[3] = {2039, 2041, 2043};
    static constexpr int kPivotRadioIds[3] = {2047, 2048, 2049};
    static constexpr int kPivotItemIds[3] = {2044, 2045, 2050};
    ~KTModelerPivotSettings() override;

protected:
    KTModelerPivotSettings(int templateId, int applyId, float initial, int toolIndex);
    void Refresh() override;
    void CreateExtra() override;
    void ClearExtra() override;
    bool CommitExtra(int editId) override;
    bool SpinExtra(int spinId) override;
    void ClickExtra(int id) override;
    // The pivot by the tool's mode.
    CVector Pivot() const;
    int32_t* PivotMode() const;
    CSVector* PivotPoint() const;
    void RecomputePivot() const;

private:
    void StorePivot(int axis, double value);

    int m_toolIndex;
    KTRadioButton* m_radios[4] = {};
    std::unique_ptr<KTModelerNumber> m_pivot[3];
};

class KTModelerRotateSettings : public KTModelerPivotSettings {
public:
    static constexpr int kTemplateId = 9662;
    static constexpr int kRotateId = 2035;
    KTModelerRotateSettings();

protected:
    float Track(int position) const override { return float(position); }
    void Apply() override;
};

class KTModelerScaleSettings : public KTModelerPivotSettings {
public:
    static constexpr int kTemplateId = 9663;
    static constexpr int kScaleId = 2034;
    KTModelerScaleSettings();

protected:
    float Correct(float value) const override;
    float Track(int position) const override;
    void Apply() override;
};

// The falloff curve's points in the area of W × H (grid at the multiples of W div 7 and H div 7): each
// point with whether it starts a line.
struct KTFalloffPoint {
    int x, y;
    bool start;
};
std::vector<KTFalloffPoint> FalloffParabola(int w, int h, double b);
std::vector<KTFalloffPoint> FalloffExponential(int w, int h, double a);

class KTModelerSelectionSettings : public KTModelerPropertyPage {
public:
    static constexpr int kTemplateId = 9669;
    static constexpr int kCheckIds[3] = {2004, 2005, 2006};
    static constexpr int kParabolicId = 1132;
    static constexpr int kExponentialId = 2009;
    static constexpr int kThresholdId = 2007, kThresholdTextId = 2008;
    static constexpr int kFalloffId = 2011, kFalloffTextId = 2012;
    static constexpr int kRingsId = 2013, kRingsTextId = 2014;
    static constexpr int kAreaId = 2010;

    KTModelerSelectionSettings();
    ~KTModelerSelectionSettings() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    wxWindow* GetFalloffArea() const;

protected:
    bool OnInitDialog() override;

private:
    void OnClick(wxCommandEvent& event);
    void OnScroll(wxCommandEvent& event);
    void OnAreaPaint(wxPaintEvent& event);
    void RedrawArea();
    void SetText(int id, const wxString& text);

    std::unique_ptr<KTCheckBox> m_checks[3];
    KTRadioButton* m_radios[3] = {};
    std::unique_ptr<KTSliderControl> m_sliders[3];
};
