/*
 * Runs the settings pages of the modeler's extrude, move, rotate, scale and selection tools. The
 * first four share KTModelerAxisSettings, which keeps three values and three on/off flags, commits
 * edits and spin steps to them, and touches the mesh only when the apply button calls the page's
 * Apply. Derived pages add their own controls through CreateExtra, Refresh, CommitExtra, SpinExtra
 * and ClickExtra. The rotate and scale pages keep their pivot in the modeler's tool, so pivot
 * edits take effect there at once. The selection page likewise writes straight into the modeler
 * and previews the falloff curve.
 */
#include "modeler/ui/KTModelerToolPages.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/pen.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <cmath>

#include "geometry/CMeshObject.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerToolMover.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"

namespace {

// Works for both kinds of two-state control; a missing control, a missing window or another kind
// of window reads as off.
bool IsToggled(const KTBoundControl* control) {
    wxWindow* w = control != nullptr ? control->GetWindow() : nullptr;
    if (auto* toggle = wxDynamicCast(w, wxToggleButton))
        return toggle->GetValue();
    if (auto* box = wxDynamicCast(w, wxCheckBox))
        return box->GetValue();
    return false;
}

void SetToggled(const KTBoundControl* control, bool on) {
    wxWindow* w = control != nullptr ? control->GetWindow() : nullptr;
    if (auto* toggle = wxDynamicCast(w, wxToggleButton))
        toggle->SetValue(on);
    else if (auto* box = wxDynamicCast(w, wxCheckBox))
        box->SetValue(on);
}

void EnableControl(const KTBoundControl* control, bool on) {
    if (control != nullptr && control->GetWindow() != nullptr)
        control->GetWindow()->Enable(on);
}

// Returns a reference, so callers can also assign through it. An axis other than 0 or 1 gives z.
float& Component(CSVector& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

} // namespace

// --- The per-axis pages

KTModelerAxisSettings::KTModelerAxisSettings(int templateId, int applyId, float initial)
    : KTModelerPropertyPage(templateId), m_applyId(applyId), m_initial(initial) {
    for (float& value : values)
        value = initial;
}

KTModelerAxisSettings::~KTModelerAxisSettings() = default;

// CreateExtra runs before the handlers are bound and before kControlsCreated is set, since Refresh
// and the handlers use the number objects without a null check. The flag comes last because
// UpdateControls and ClearControls do nothing until it is set.
bool KTModelerAxisSettings::OnInitDialog() {
    KTModelerPropertyPage::OnInitDialog();
    for (int i = 0; i < 3; ++i) {
        m_numbers[i] = std::make_unique<KTModelerNumber>(kEditIds[i], kSpinIds[i], 100.0, 2);
        m_checks[i] = std::make_unique<KTCheckButton>(this, kCheckIds[i], 0);
    }
    m_apply = std::make_unique<KTButton>(this, m_applyId);
    m_reset = std::make_unique<KTButton>(this, kResetId);
    CreateExtra();
    // Track tells how the page counts. If position 100 means 100, the spins run in whole units
    // from -360 to 360. If it means 1.0, as on the scale page, the scale stays 100 and the limits
    // of 10000 stand for 100.00.
    const bool degrees = Track(100) == 100.0f;
    for (auto& number : m_numbers) {
        if (degrees)
            number->scale = 1.0;
        number->Bind(this, degrees ? -360 : -10000, degrees ? 360 : 10000);
    }
    Bind(KT_EVT_NOTIFY, &KTModelerAxisSettings::OnNotify, this);
    Bind(wxEVT_SPIN, &KTModelerAxisSettings::OnSpin, this);
    Bind(wxEVT_TOGGLEBUTTON, &KTModelerAxisSettings::OnClick, this);
    Bind(wxEVT_RADIOBUTTON, &KTModelerAxisSettings::OnClick, this);
    Bind(wxEVT_BUTTON, &KTModelerAxisSettings::OnClick, this);
    SetPageFlags(kControlsCreated);
    return true;
}

// An axis that is off shows an empty edit, but its number stays in values and comes back when the
// axis is turned on again.
void KTModelerAxisSettings::Refresh() {
    for (int i = 0; i < 3; ++i) {
        SetToggled(m_checks[i].get(), flags[i] != 0);
        if (flags[i])
            m_numbers[i]->Show(values[i]);
        else
            m_numbers[i]->Clear();
        m_numbers[i]->Enable(flags[i] != 0);
    }
}

bool KTModelerAxisSettings::UpdateControls() {
    if (!AreControlsCreated() || GetModeler() == nullptr)
        return true;
    // Fill enables every control before it runs this body, so Refresh and UpdateApplyEnabling must
    // come after it to disable what does not apply.
    return Fill([&] {
        Refresh();
        UpdateApplyEnabling();
    });
}

// Only the display is emptied: values and flags stay, and the next UpdateControls shows them
// again.
bool KTModelerAxisSettings::ClearControls() {
    if (!AreControlsCreated())
        return true;
    for (int i = 0; i < 3; ++i) {
        m_numbers[i]->Clear();
        SetToggled(m_checks[i].get(), false);
    }
    ClearExtra();
    EnableControls(false);
    return true;
}

// The default rule for the apply button, which needs at least one selected vertex; a page can
// override it.
bool KTModelerAxisSettings::ApplyEnabled(const CMeshObject& mesh) const {
    return mesh.GetSelectedVertexCount() > 0;
}

void KTModelerAxisSettings::UpdateApplyEnabling() {
    CMeshObject* mesh = GetEditedMesh();
    if (!AreControlsCreated() || GetModeler() == nullptr || mesh == nullptr)
        return;
    EnableControl(m_apply.get(), ApplyEnabled(*mesh));
}

// Gives the neutral number for each axis that is off, so that axis is left unchanged. With values
// 2, 5, 3 and only y off, a neutral of 0 gives (2, 0, 3) for a move, and a neutral of 1 gives (2,
// 1, 3) for a scale.
CVector KTModelerAxisSettings::MaskedValues(float neutral) const {
    return CVector(flags[0] ? values[0] : neutral, flags[1] ? values[1] : neutral,
                   flags[2] ? values[2] : neutral);
}

// Commits an edit when it loses the focus or gets Enter; other notifications are passed on. The
// page's own three edits are tried first, then CommitExtra, and an id that neither knows is
// skipped for other handlers.
void KTModelerAxisSettings::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    if (code != KT_EN_KILLFOCUS && code != KTN_RETURN) {
        event.Skip();
        return;
    }
    bool handled = false;
    for (int i = 0; i < 3 && !handled; ++i)
        if (event.GetId() == kEditIds[i]) {
            handled = true;
            double v = 0.0;
            // Unreadable text leaves the stored value alone. For an axis that is off the edit
            // stays as it is, because it is meant to be empty.
            if (!m_numbers[i]->Read(v)) {
                // No number: the value again.
                if (flags[i])
                    m_numbers[i]->ShowText(values[i]);
                break;
            }
            // Correct may change the number, so the edit and the spin are both written again from
            // the stored value.
            values[i] = Correct(float(v));
            m_numbers[i]->Show(values[i]);
        }
    if (!handled)
        handled = CommitExtra(event.GetId());
    if (!handled) {
        event.Skip();
        return;
    }
    // After Enter the focus stays in the edit, so its text is selected and the next typing
    // replaces it.
    if (code == KTN_RETURN)
        for (auto& number : m_numbers)
            if (number->editId == event.GetId())
                number->SelectAll();
}

void KTModelerAxisSettings::OnSpin(wxSpinEvent& event) {
    if (GetModeler() == nullptr) {
        event.Skip();
        return;
    }
    bool handled = false;
    for (int i = 0; i < 3 && !handled; ++i)
        if (event.GetId() == kSpinIds[i]) {
            handled = true;
            // Track turns the position into the page's unit and applies its limits. Only the text
            // is written back, since the spin already stands at the new position.
            values[i] = Track(m_numbers[i]->SpinPosition());
            m_numbers[i]->ShowText(values[i]);
            m_numbers[i]->FocusAndSelect();
        }
    if (!handled)
        handled = SpinExtra(event.GetId());
    if (!handled) {
        event.Skip();
        return;
    }
    // Paints the new text at once instead of waiting for the next idle paint, so it keeps up while
    // a spin button is held.
    Update();
}

void KTModelerAxisSettings::OnClick(wxCommandEvent& event) {
    const int id = event.GetId();
    for (int i = 0; i < 3; ++i)
        if (id == kCheckIds[i]) {
            flags[i] = IsToggled(m_checks[i].get()) ? 1 : 0;
            Refresh();
            return;
        }
    // Reset turns all three axes on and restores the page's starting value, which is 1 for scale
    // and 0 for the others. The mesh is not touched.
    if (id == kResetId) {
        for (int i = 0; i < 3; ++i) {
            values[i] = m_initial;
            flags[i] = 1;
        }
        Refresh();
        return;
    }
    if (id == m_applyId) {
        // The Apply methods use GetModeler without a check and rely on this test.
        if (AreControlsCreated() && GetModeler() != nullptr)
            Apply();
        return;
    }
    ClickExtra(id);
}

// --- Extrude

KTModelerExtrudeSettings::KTModelerExtrudeSettings() : KTModelerAxisSettings(kTemplateId, kExtrudeId, 0.0f) {
    for (float& value : values)
        value = 0.0f;
}

KTModelerExtrudeSettings::~KTModelerExtrudeSettings() = default;

// The base must finish first: UpdateApplyEnabling does nothing until kControlsCreated is set.
bool KTModelerExtrudeSettings::OnInitDialog() {
    KTModelerAxisSettings::OnInitDialog();
    UpdateApplyEnabling();
    return true;
}

void KTModelerExtrudeSettings::CreateExtra() {
    m_distance = std::make_unique<KTModelerNumber>(1001, 1976, 100.0, 2);
    m_distance->Bind(this, -10000, 10000);
}

void KTModelerExtrudeSettings::Refresh() {
    KTModelerAxisSettings::Refresh();
    m_distance->Show(distance);
    if (auto* perAxis = wxDynamicCast(FindWindow(kPerAxisId), wxRadioButton))
        perAxis->SetValue(mode == 1);
    if (auto* uniform = wxDynamicCast(FindWindow(kUniformId), wxRadioButton))
        uniform->SetValue(mode == 0);
    // Mode 0 uses the single distance, mode 1 the three axes. The base Refresh has just enabled
    // the numbers by their flags, so the uniform mode has to disable them again here.
    const bool perAxis = mode == 1;
    m_distance->Enable(!perAxis);
    for (int i = 0; i < 3; ++i) {
        EnableControl(m_checks[i].get(), perAxis);
        m_numbers[i]->Enable(perAxis);
    }
    EnableControl(m_reset.get(), perAxis);
}

// Unreadable text keeps the old distance, which is then shown again; the id counts as handled
// either way.
bool KTModelerExtrudeSettings::CommitExtra(int editId) {
    if (editId != m_distance->editId)
        return false;
    double v = 0.0;
    if (m_distance->Read(v))
        distance = float(v);
    m_distance->Show(distance);
    return true;
}

bool KTModelerExtrudeSettings::SpinExtra(int spinId) {
    if (spinId != m_distance->spinId)
        return false;
    // The divisor must match the scale given in CreateExtra: position 250 is a distance of 2.5.
    distance = m_distance->SpinPosition() / 100.0f;
    m_distance->ShowText(distance);
    m_distance->FocusAndSelect();
    return true;
}

void KTModelerExtrudeSettings::ClickExtra(int id) {
    if (id == kUniformId && mode != 0) {
        mode = 0;
        Refresh();
    } else if (id == kPerAxisId && mode != 1) {
        mode = 1;
        Refresh();
    }
}

// Stricter than the base rule: a selection that does not touch a border leaves the button
// disabled.
bool KTModelerExtrudeSettings::ApplyEnabled(const CMeshObject& mesh) const {
    return mesh.SelectionTouchesBorder();
}

void KTModelerExtrudeSettings::Apply() {
    const CVector offset = mode == 0 ? CVector(distance, distance, distance) : MaskedValues(0.0f);
    // Tested before Extrude, so a zero offset adds no geometry lying on top of the old. The
    // negated comparison also turns away a NaN length.
    if (!(offset.Length() > 0.00001))
        return;
    KTModeler* modeler = GetModeler();
    int a = 0, b = 0;
    // Extrude has to come before the move, which then shifts the selection that it leaves. The two
    // output numbers are not used.
    modeler->Extrude(1, a, b);
    const bool uniform = mode == 0;
    modeler->MoveSelection(offset, uniform, uniform, false);
}

// --- Move

KTModelerMoveSettings::KTModelerMoveSettings() : KTModelerAxisSettings(kTemplateId, kMoveId, 0.0f) {}

void KTModelerMoveSettings::Apply() {
    const CVector offset = MaskedValues(0.0f);
    if (offset.Length() > 0.00001)
        GetModeler()->MoveSelection(offset, false, false, true);
}

// --- Rotate and Scale

KTModelerPivotSettings::KTModelerPivotSettings(int templateId, int applyId, float initial, int toolIndex)
    : KTModelerAxisSettings(templateId, applyId, initial), m_toolIndex(toolIndex) {}

// The radios are raw pointers because each one is given the whole array as its group. The page
// owns them, and each slot is nulled as its radio goes, so no dangling pointer stays in the group.
KTModelerPivotSettings::~KTModelerPivotSettings() {
    for (KTRadioButton*& radio : m_radios) {
        delete radio;
        radio = nullptr;
    }
}

// Points into the tool itself, so writing through it changes the tool's pivot mode. Null without a
// modeler or when the tool at m_toolIndex is not a pivoted one; callers fetch it anew each time
// instead of keeping it.
int32_t* KTModelerPivotSettings::PivotMode() const {
    KTModeler* modeler = GetModeler();
    auto* tool =
        modeler != nullptr ? dynamic_cast<KTModelerToolPivoted*>(modeler->GetTool(m_toolIndex)) : nullptr;
    return tool != nullptr ? &tool->m_pivotMode : nullptr;
}

CSVector* KTModelerPivotSettings::PivotPoint() const {
    KTModeler* modeler = GetModeler();
    auto* tool =
        modeler != nullptr ? dynamic_cast<KTModelerToolPivoted*>(modeler->GetTool(m_toolIndex)) : nullptr;
    return tool != nullptr ? &tool->m_userPoint : nullptr;
}

void KTModelerPivotSettings::RecomputePivot() const {
    KTModeler* modeler = GetModeler();
    if (auto* tool =
            modeler != nullptr ? dynamic_cast<KTModelerToolPivoted*>(modeler->GetTool(m_toolIndex)) : nullptr)
        tool->RecomputePivot(m_toolIndex == KTModeler::kScaler);
}

// Finds the point that Rotate and Scale turn or scale about. Without a tool, or in the origin
// mode, it is a default CVector; in the user mode it is the tool's point; otherwise it is the
// centre of the mesh's selection.
CVector KTModelerPivotSettings::Pivot() const {
    const int32_t* mode = PivotMode();
    if (mode == nullptr || *mode == KTModelerToolPivoted::kPivotOrigin)
        return CVector();
    if (*mode == KTModelerToolPivoted::kPivotUser) {
        // PivotPoint cannot be null here: it looks up the same tool as PivotMode, which has just
        // been found.
        const CSVector& p = *PivotPoint();
        return CVector(p.x, p.y, p.z);
    }
    CMeshObject* mesh = GetEditedMesh();
    if (mesh == nullptr)
        return CVector();
    const CSVector& c = mesh->GetSelectionWorldCentre();
    return CVector(c.x, c.y, c.z);
}

void KTModelerPivotSettings::CreateExtra() {
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = new KTRadioButton(this, kPivotRadioIds[i], 0, m_radios);
        m_pivot[i] = std::make_unique<KTModelerNumber>(kPivotEditIds[i], kPivotSpinIds[i], 100.0, 2);
        m_pivot[i]->Bind(this, -10000, 10000);
    }
}

void KTModelerPivotSettings::Refresh() {
    KTModelerAxisSettings::Refresh();
    const int32_t* mode = PivotMode();
    if (mode == nullptr)
        return;
    // The mode is used directly as the radio's index, and ClickExtra stores the index as the mode,
    // so the order of the radios must follow the tool's pivot constants.
    m_radios[0]->SelectInGroup(*mode);
    const bool custom = *mode == KTModelerToolPivoted::kPivotUser;
    CSVector* point = PivotPoint();
    for (int i = 0; i < 3; ++i) {
        if (custom)
            m_pivot[i]->ShowText(Component(*point, i));
        else
            m_pivot[i]->Clear();
        // The coordinates belong to the user mode only. In the other modes the edits are emptied,
        // but the tool's point is kept.
        m_pivot[i]->Enable(custom);
        if (wxWindow* item = FindWindow(kPivotItemIds[i]))
            item->Enable(custom);
    }
}

void KTModelerPivotSettings::ClearExtra() {
    m_radios[0]->SelectInGroup(-1);
    for (auto& pivot : m_pivot)
        pivot->Clear();
}

// Every change of a coordinate goes through here, so the tool's derived pivot is recomputed
// together with its point. Without a tool nothing is stored.
void KTModelerPivotSettings::StorePivot(int axis, double value) {
    if (CSVector* point = PivotPoint()) {
        Component(*point, axis) = float(value);
        RecomputePivot();
    }
}

bool KTModelerPivotSettings::CommitExtra(int editId) {
    for (int i = 0; i < 3; ++i)
        if (editId == kPivotEditIds[i]) {
            double v = 0.0;
            // Unreadable text is replaced by the coordinate that the tool still holds, and the id
            // counts as handled.
            if (!m_pivot[i]->Read(v)) {
                if (CSVector* point = PivotPoint())
                    m_pivot[i]->ShowText(Component(*point, i));
                return true;
            }
            m_pivot[i]->ShowText(v);
            StorePivot(i, v);
            m_pivot[i]->ShowSpin(v);
            return true;
        }
    return false;
}

bool KTModelerPivotSettings::SpinExtra(int spinId) {
    for (int i = 0; i < 3; ++i)
        if (spinId == kPivotSpinIds[i]) {
            // Reverses the scale of 100 from CreateExtra: position 150 is 1.5.
            const double v = m_pivot[i]->SpinPosition() / 100.0;
            m_pivot[i]->ShowText(v);
            m_pivot[i]->FocusAndSelect();
            StorePivot(i, v);
            return true;
        }
    return false;
}

void KTModelerPivotSettings::ClickExtra(int id) {
    for (int i = 0; i < 3; ++i)
        if (id == kPivotRadioIds[i]) {
            if (int32_t* mode = PivotMode()) {
                *mode = i;
                // The recompute follows the new mode, and Refresh then enables or empties the
                // coordinate edits to match.
                RecomputePivot();
                Refresh();
            }
            return;
        }
}

KTModelerRotateSettings::KTModelerRotateSettings()
    : KTModelerPivotSettings(kTemplateId, kRotateId, 0.0f, KTModeler::kRotator) {}

void KTModelerRotateSettings::Apply() {
    const CVector angles = MaskedValues(0.0f);
    if (angles.Length() > 0.00001)
        GetModeler()->RotateSelection(angles, Pivot());
}

KTModelerScaleSettings::KTModelerScaleSettings()
    : KTModelerPivotSettings(kTemplateId, kScaleId, 1.0f, KTModeler::kScaler) {}

// Keeps typed factors away from zero, which would flatten the mesh along an axis so that no later
// scale could restore it. 0 becomes 0.00001, while -2 stays -2.
float KTModelerScaleSettings::Correct(float value) const {
    return std::fabs(value) < 0.00001f ? 0.00001f : value;
}

// Unlike typed text, the spin cannot give a negative factor: position 150 is 1.5, and zero or less
// becomes 0.00001.
float KTModelerScaleSettings::Track(int position) const {
    return std::max(position / 100.0f, 0.00001f);
}

// Axes that are off get the factor 1. The near-zero limit is applied again here, in double, to
// what is sent to the modeler.
void KTModelerScaleSettings::Apply() {
    CVector factors = MaskedValues(1.0f);
    for (double* f : {&factors.x, &factors.y, &factors.z})
        if (std::fabs(*f) < 0.00001)
            *f = 0.00001;
    if (factors.Length() > 0.00001)
        GetModeler()->ScaleSelection(factors, Pivot());
}

// --- The falloff curves

std::vector<KTFalloffPoint> FalloffParabola(int w, int h, double b) {
    // Builds an arch whose top is at the middle, with y growing downwards, as two strokes: right
    // from the centre, then left from it. A larger b raises the top and steepens the sides. For w
    // 100, h 80 and b 0.1, top is 18 and c is 0.05, so y is 18 at the centre, 23 ten pixels away,
    // and held at 79 from 35 pixels on.
    b = std::clamp(b, 0.0, 1.0);
    std::vector<KTFalloffPoint> points;
    const int n = w / 2, q = (h / 2) / 2;
    const double top = q * (1.0 - b), c = b * 0.5;
    auto yAt = [&](int i) {
        const int y = int(top + c * double(i) * double(i));
        return y >= h ? h - 1 : y;
    };
    for (int i = 0; i < n; ++i)
        points.push_back({std::min(n + i, w - 1), yAt(i), i == 0});
    // The second stroke begins at the centre again; its start mark keeps a line from being drawn
    // back from the right end.
    for (int x = n, i = 0; x >= 1; --x, ++i)
        points.push_back({std::max(x, 2), yAt(i), i == 0});
    return points;
}

std::vector<KTFalloffPoint> FalloffExponential(int w, int h, double a) {
    // Builds a bell from two strokes that climb from the left and right edges to the middle. For w
    // 100, h 80 and a 0.5, e is 7 and k is 2e-7, so y goes from 79 at the edge to 37 at the
    // centre.
    a = std::clamp(a, 0.0, 1.0);
    std::vector<KTFalloffPoint> points;
    const int n = w / 2;
    // The exponent is a whole number from 6 to 9, so the curve changes in steps: strengths 0.34
    // and 0.66 both give 7 and draw the same bell.
    const int e = int(3.0 * a + 6.0);
    const double k = 2.0 / std::pow(10.0, e);
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i <= n; ++i) {
            const double t = double(i) / double(w);
            const int y = int(h - 0.9 / std::pow(k, t * t));
            const int x = side == 0 ? i : 2 * n - i;
            // A strong curve can pass the top of the area before the middle. From there on the
            // points gather at the top centre, so the stroke ends in a straight line to it.
            if (y > 1)
                points.push_back({x, y, i == 0});
            else
                points.push_back({n, 1, i == 0});
        }
    return points;
}

// --- Selection

KTModelerSelectionSettings::KTModelerSelectionSettings() : KTModelerPropertyPage(kTemplateId) {}

KTModelerSelectionSettings::~KTModelerSelectionSettings() {
    for (KTRadioButton*& radio : m_radios) {
        delete radio;
        radio = nullptr;
    }
}

wxWindow* KTModelerSelectionSettings::GetFalloffArea() const {
    return FindWindow(kAreaId);
}

// Here too the created flag must be set before UpdateControls, which would otherwise return
// without filling anything.
bool KTModelerSelectionSettings::OnInitDialog() {
    KTModelerPropertyPage::OnInitDialog();
    for (int i = 0; i < 3; ++i)
        m_checks[i] = std::make_unique<KTCheckBox>(this, kCheckIds[i], 0);
    m_radios[0] = new KTRadioButton(this, kParabolicId, 0, m_radios);
    m_radios[1] = new KTRadioButton(this, kExponentialId, 0, m_radios);
    static constexpr int ids[3] = {kThresholdId, kFalloffId, kRingsId};
    // Each row holds the lowest and highest position, the line step and the page step. The falloff
    // row counts in hundredths, so 1 to 100 means 0.01 to 1.00.
    static constexpr int ranges[3][4] = {{0, 20, 4, 4}, {1, 100, 1, 5}, {2, 10, 1, 2}};
    for (int i = 0; i < 3; ++i) {
        m_sliders[i] = std::make_unique<KTSliderControl>(this, ids[i]);
        if (auto* slider = wxDynamicCast(FindWindow(ids[i]), wxSlider)) {
            slider->SetRange(ranges[i][0], ranges[i][1]);
            slider->SetLineSize(ranges[i][2]);
            slider->SetPageSize(ranges[i][3]);
        }
    }
    if (wxWindow* area = GetFalloffArea()) {
        // OnAreaPaint clears the whole background itself, so the system is told not to erase it
        // first, which avoids flicker.
        area->SetBackgroundStyle(wxBG_STYLE_PAINT);
        area->Bind(wxEVT_PAINT, &KTModelerSelectionSettings::OnAreaPaint, this);
    }
    Bind(wxEVT_CHECKBOX, &KTModelerSelectionSettings::OnClick, this);
    Bind(wxEVT_RADIOBUTTON, &KTModelerSelectionSettings::OnClick, this);
    Bind(wxEVT_SLIDER, &KTModelerSelectionSettings::OnScroll, this);
    SetPageFlags(kControlsCreated);
    UpdateControls();
    return true;
}

void KTModelerSelectionSettings::SetText(int id, const wxString& text) {
    if (wxWindow* item = FindWindow(id))
        item->SetLabel(text);
}

bool KTModelerSelectionSettings::UpdateControls() {
    KTModeler* m = GetModeler();
    if (!AreControlsCreated() || m == nullptr)
        return true;
    return Fill([&] {
        const uint8_t states[3] = {m->preHighlight, m->selectThrough, m->pickAllOverride};
        for (int i = 0; i < 3; ++i)
            if (auto* box = wxDynamicCast(m_checks[i]->GetWindow(), wxCheckBox))
                box->SetValue(states[i] != 0);
        // The radio index runs opposite to the stored number: parabolic is radio 0 but weighting
        // 1, exponential is radio 1 but weighting 0.
        m_radios[0]->SelectInGroup(m->falloffWeighting == 1 ? 0 : 1);
        const int positions[3] = {m->weldTolerance, int(m->falloffStrength * 100.0f), m->falloffRings};
        for (int i = 0; i < 3; ++i)
            if (auto* slider = wxDynamicCast(m_sliders[i]->GetWindow(), wxSlider))
                slider->SetValue(positions[i]);
        SetText(kThresholdTextId, wxString::Format("%d", m->weldTolerance));
        SetText(kFalloffTextId, wxString::Format("%2.2f", double(m->falloffStrength)));
        SetText(kRingsTextId, wxString::Format("%d", m->falloffRings));
        RedrawArea();
    });
}

bool KTModelerSelectionSettings::ClearControls() {
    if (!AreControlsCreated())
        return true;
    for (auto& check : m_checks)
        if (auto* box = wxDynamicCast(check->GetWindow(), wxCheckBox))
            box->SetValue(false);
    m_radios[0]->SelectInGroup(-1);
    for (int id : {kThresholdTextId, kFalloffTextId, kRingsTextId})
        SetText(id, wxString());
    for (auto& slider : m_sliders)
        if (auto* s = wxDynamicCast(slider->GetWindow(), wxSlider))
            s->SetValue(0);
    EnableControls(false);
    return true;
}

// There is no apply step on this page: a click changes the modeler's setting at once. Only a
// change of curve needs the preview redrawn.
void KTModelerSelectionSettings::OnClick(wxCommandEvent& event) {
    KTModeler* m = GetModeler();
    if (m == nullptr)
        return;
    const int id = event.GetId();
    for (int i = 0; i < 3; ++i)
        if (id == kCheckIds[i]) {
            const uint8_t on = event.IsChecked() ? 1 : 0;
            (i == 0 ? m->preHighlight : i == 1 ? m->selectThrough : m->pickAllOverride) = on;
            return;
        }
    if (id == kParabolicId || id == kExponentialId) {
        m->falloffWeighting = id == kParabolicId ? 1 : 0;
        RedrawArea();
    }
}

// Any slider's move reads all three again, so the handler need not know which one sent it. A
// falloff position of 50 is stored as 0.5.
void KTModelerSelectionSettings::OnScroll(wxCommandEvent& event) {
    KTModeler* m = GetModeler();
    event.Skip();
    if (m == nullptr)
        return;
    auto position = [&](int i) {
        auto* s = wxDynamicCast(m_sliders[i]->GetWindow(), wxSlider);
        return s != nullptr ? s->GetValue() : 0;
    };
    m->weldTolerance = position(0);
    SetText(kThresholdTextId, wxString::Format("%d", m->weldTolerance));
    m->falloffStrength = position(1) / 100.0f;
    SetText(kFalloffTextId, wxString::Format("%2.2f", double(m->falloffStrength)));
    RedrawArea();
    m->falloffRings = position(2);
    SetText(kRingsTextId, wxString::Format("%d", m->falloffRings));
}

// Repaints at once, so the curve follows the slider while it is dragged.
void KTModelerSelectionSettings::RedrawArea() {
    if (wxWindow* area = GetFalloffArea()) {
        area->Refresh(true);
        area->Update();
    }
}

void KTModelerSelectionSettings::OnAreaPaint(wxPaintEvent& event) {
    auto* area = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (area == nullptr)
        return;
    wxPaintDC dc(area);
    dc.SetBackground(wxBrush(area->GetBackgroundColour()));
    dc.Clear();
    const wxSize size = area->GetClientSize();
    const int w = size.x - 2, h = size.y - 2;
    if (w < 2 || h < 2)
        return;
    dc.SetPen(wxPen(wxColour(0xAA, 0xAA, 0xAA), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(1, 1, w, h);
    // The grid has a line about every seventh of the area. The lower limit of 1 matters below 7
    // pixels, where the division gives 0 and the remainder below would divide by zero.
    const int sx = std::max(w / 7, 1), sy = std::max(h / 7, 1);
    for (int x = 1; x < w; ++x)
        if (x % sx == 0)
            dc.DrawLine(x, 1, x, h);
    for (int y = 1; y < h; ++y)
        if (y % sy == 0)
            dc.DrawLine(1, y, w, y);
    KTModeler* m = GetModeler();
    if (m == nullptr)
        return;
    // The strength is divided by 10 for the parabola only: the slider's 0.01 to 1.00 gives a b of
    // 0.001 to 0.1.
    const std::vector<KTFalloffPoint> points = m->falloffWeighting == 1
                                                   ? FalloffParabola(w, h, m->falloffStrength / 10.0)
                                                   : FalloffExponential(w, h, m->falloffStrength);
    dc.SetPen(wxPen(wxColour(255, 0, 0), 2));
    // Needs no starting value: the first point of either curve is marked as a start, so a line is
    // drawn only after last has been set.
    wxPoint last;
    for (const KTFalloffPoint& p : points) {
        const wxPoint point(p.x, p.y);
        if (!p.start)
            dc.DrawLine(last, point);
        last = point;
    }
}
