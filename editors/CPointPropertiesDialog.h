#pragma once
// CPointPropertiesDialog: the path editors' small modeless window showing the current control point:
// its x and y (typed or spun) and its tangent mode (three radio buttons). It also holds the nudge step,
// the distance the editors' arrow keys move the selected points. Escape and the close box hide it;
// Enter never closes it.

#include <memory>
#include <vector>

#include <wx/dialog.h>

class CBezierControlPoint;
class CBezierPath;
class CBezierPathEditorView;
class KTBoundControl;
class KTFloatKeyStrokeEdit;
class KTRadioButton;
class KTSpinButtonControl;
class wxSpinEvent;

class CPointPropertiesDialog : public wxDialog {
public:
    static constexpr int kTemplateId = 630;
    static constexpr int kXEditId = 1350, kYEditId = 1351, kStepEditId = 1352;
    static constexpr int kXSpinId = 235, kYSpinId = 236, kStepSpinId = 237;
    static constexpr int kSmoothId = 1128, kNoHandlesId = 1129, kCornerId = 1130;
    static constexpr int kSpinFactor = 1000;
    static constexpr int kDecimals = 3;
    static constexpr double kMinStep = 0.001, kMaxStep = 5.0;

    // A window of the template, a child of parent, for the owner view.
    CPointPropertiesDialog(CBezierPathEditorView* owner, wxWindow* parent);
    ~CPointPropertiesDialog() override;
    bool IsLoaded() const { return m_loaded; }

    // Stores the point and its path and shows them.
    void SetPoint(CBezierControlPoint* point, CBezierPath* path);
    void Refresh();
    CBezierControlPoint* GetPoint() const { return m_point; }
    CBezierPath* GetPath() const { return m_path; }
    // The program-wide nudge step, within [0.001, 5].
    static double GetNudgeStep() { return s_nudgeStep; }
    static void SetNudgeStep(double step);
    // Its right edge on the owner's right edge, its top on the owner's top.
    void PlaceAtTopRight();
    void ShowWithoutActivating();

    KTFloatKeyStrokeEdit* GetEdit(int id) const;
    KTSpinButtonControl* GetSpin(int id) const;

private:
    void OnInitDialog();
    void OnCancel();
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnRadio(int mode);
    void OnCharHook(wxKeyEvent& event);
    // Applies the typed x (axis 0) or y (axis 1).
    void ApplyCoordinate(int axis);
    // Takes the step from its edit: show rewrites the edit with 3 decimals.
    void TakeStep(bool show);
    void FocusAndSelect(int id);
    void RepaintOwner();

    CBezierPathEditorView* m_owner = nullptr;
    KTFloatKeyStrokeEdit* m_x = nullptr;
    KTSpinButtonControl* m_xSpin = nullptr;
    KTFloatKeyStrokeEdit* m_y = nullptr;
    KTSpinButtonControl* m_ySpin = nullptr;
    KTFloatKeyStrokeEdit* m_step = nullptr;
    KTSpinButtonControl* m_stepSpin = nullptr;
    KTRadioButton* m_tangent[4] = {nullptr, nullptr, nullptr, nullptr};
    CBezierPath* m_path = nullptr;
    CBezierControlPoint* m_point = nullptr;
    int m_spinFactor = kSpinFactor;
    int m_decimals = kDecimals;
    bool m_loaded = false;
    std::vector<std::unique_ptr<KTBoundControl>> m_controls;
    static double s_nudgeStep;
};
