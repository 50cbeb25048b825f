// CPointPropertiesDialog: the current control point's position and tangent mode, and the nudge step.

#include "editors/CPointPropertiesDialog.h"

#include "app/AppResources.h"
#include "editors/CBezierPathEditorView.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierPath.h"
#include "pages/KTControls.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"

#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kMovePointStepId = 6101;
constexpr unsigned kTangentStepId = 6105;

// Above one half away from zero, otherwise toward zero.
int RoundHalfTowardZero(double v) {
    const double whole = std::trunc(v);
    // 2.5 gives 2, since its fraction does not exceed one half; 2.6 gives 3 and -2.6 gives -3.
    return int(std::fabs(v - whole) > 0.5 ? whole + (v < 0 ? -1.0 : 1.0) : whole);
}

} // namespace

// One value shared by every dialog; it outlives them and starts at the smallest step, 0.001.
double CPointPropertiesDialog::s_nudgeStep = CPointPropertiesDialog::kMinStep;

void CPointPropertiesDialog::SetNudgeStep(double step) {
    s_nudgeStep = std::clamp(step, kMinStep, kMaxStep);
}

CPointPropertiesDialog::CPointPropertiesDialog(CBezierPathEditorView* owner, wxWindow* parent)
    : m_owner(owner) {
    // XRC looks up its handlers while it builds the window, so they are registered before the
    // load.
    RegisterOwnerDrawnHandlers();
    m_loaded = LoadXrcResource(kTemplateId) &&
               wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
    // After a failed load the control pointers stay null, and Refresh returns early on that.
    if (!m_loaded)
        return;
    Bind(KT_EVT_NOTIFY, &CPointPropertiesDialog::OnNotify, this);
    Bind(wxEVT_SPIN, &CPointPropertiesDialog::OnSpin, this);
    Bind(wxEVT_CHAR_HOOK, &CPointPropertiesDialog::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // The close is vetoed and the window only hidden, so the owner can show the same dialog
        // again.
        if (event.CanVeto())
            event.Veto();
        OnCancel();
    });
    // The index in this list is the tangent mode handed to the point, so the order must match the
    // mode numbers of CBezierControlPoint.
    const int modes[3] = {kSmoothId, kNoHandlesId, kCornerId};
    for (int i = 0; i < 3; ++i)
        Bind(
            wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { OnRadio(i); }, modes[i]);
    OnInitDialog();
}

CPointPropertiesDialog::~CPointPropertiesDialog() {
    // The wrappers go first, while the child windows they serve still exist; the base class
    // destroys those later.
    m_controls.clear();
}

void CPointPropertiesDialog::OnInitDialog() {
    // m_controls owns each wrapper; the member pointers set below only borrow them.
    auto add = [this](auto* control) {
        m_controls.emplace_back(control);
        control->SetOwner(this);
        return control;
    };
    m_x = add(new KTFloatKeyStrokeEdit(this, kXEditId, 0));
    m_xSpin = add(new KTSpinButtonControl(this, kXSpinId));
    m_y = add(new KTFloatKeyStrokeEdit(this, kYEditId, 0));
    m_ySpin = add(new KTSpinButtonControl(this, kYSpinId));
    m_step = add(new KTFloatKeyStrokeEdit(this, kStepEditId, 0));
    m_stepSpin = add(new KTSpinButtonControl(this, kStepSpinId));
    const int modes[3] = {kSmoothId, kNoHandlesId, kCornerId};
    // Each button is given the whole array, through which the group is later enabled and selected;
    // its fourth slot stays null.
    for (int i = 0; i < 3; ++i)
        m_tangent[i] = add(new KTRadioButton(this, modes[i], 0, m_tangent));
    for (KTSpinButtonControl* spin : {m_xSpin, m_ySpin, m_stepSpin})
        spin->SetBase(10);
    // Spin positions are thousandths: ±5000 is the ±5.0 that ApplyCoordinate allows, and 1 to 5000
    // is the step's 0.001 to 5.0.
    m_xSpin->SetRange(-5000, 5000);
    m_ySpin->SetRange(-5000, 5000);
    m_stepSpin->SetRange(1, 5000);
    m_step->SetValue(float(s_nudgeStep), unsigned(m_decimals));
    m_stepSpin->SetPos(int(s_nudgeStep * m_spinFactor));
    // 5. The window opens without taking the focus from the editor.
    Refresh();
}

void CPointPropertiesDialog::PlaceAtTopRight() {
    wxWindow* owner = GetParent();
    if (owner == nullptr)
        return;
    const wxRect area = owner->GetScreenRect();
    // GetRight is the last pixel inside the rectangle, hence the 1. An owner at x 100 and 800 wide
    // gives 899 + 1; a dialog 200 wide then starts at 700 and ends on the same pixel.
    Move(area.GetRight() + 1 - GetSize().x, area.GetTop());
}

void CPointPropertiesDialog::ShowWithoutActivating() {
    if (!IsShown())
        wxDialog::ShowWithoutActivating();
}

KTFloatKeyStrokeEdit* CPointPropertiesDialog::GetEdit(int id) const {
    return id == kXEditId ? m_x : id == kYEditId ? m_y : id == kStepEditId ? m_step : nullptr;
}

KTSpinButtonControl* CPointPropertiesDialog::GetSpin(int id) const {
    return id == kXSpinId ? m_xSpin : id == kYSpinId ? m_ySpin : id == kStepSpinId ? m_stepSpin : nullptr;
}

void CPointPropertiesDialog::SetPoint(CBezierControlPoint* point, CBezierPath* path) {
    // Both are bare pointers used by later edits, so the dialog must be given another point, or
    // null, before this one is deleted.
    m_point = point;
    m_path = path;
    Refresh();
}

void CPointPropertiesDialog::RepaintOwner() {
    if (m_owner != nullptr)
        m_owner->Redraw();
}

void CPointPropertiesDialog::Refresh() {
    if (m_x == nullptr)
        return;
    const bool point = m_point != nullptr;
    // The step's edit and spin are left out, because the nudge step can be set with no point
    // selected.
    for (KTBoundControl* control : {static_cast<KTBoundControl*>(m_x), static_cast<KTBoundControl*>(m_xSpin),
                                    static_cast<KTBoundControl*>(m_y), static_cast<KTBoundControl*>(m_ySpin)})
        if (wxWindow* window = control->GetWindow())
            window->Enable(point);
    m_tangent[0]->EnableGroup(point);
    if (!point) {
        m_x->Clear();
        m_y->Clear();
        RepaintOwner();
        return;
    }
    RepaintOwner();
    const CVector p = m_point->GetPosition();
    m_x->SetValue(float(p.x), unsigned(m_decimals));
    m_y->SetValue(float(p.y), unsigned(m_decimals));
    m_xSpin->SetPos(int(p.x * m_spinFactor));
    m_ySpin->SetPos(int(p.y * m_spinFactor));
    // The point's mode serves directly as the index of the button to select.
    m_tangent[0]->SelectInGroup(m_point->GetTangentMode());
}

void CPointPropertiesDialog::OnCancel() {
    // The owner is told while the window is still shown.
    if (m_owner != nullptr)
        m_owner->OnPointPropertiesClosed();
    Hide();
}

void CPointPropertiesDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        OnCancel();
        return;
    }
    // Tab moves the focus on, as in any dialog (the edits keep Tab from the toolkit).
    if (event.GetKeyCode() == WXK_TAB) {
        // The focus is moved only when it lies inside this dialog. Returning without Skip keeps
        // the key from going further.
        if (wxWindow* focus = FindFocus(); focus != nullptr && IsDescendant(focus))
            focus->Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                              : wxNavigationKeyEvent::IsForward);
        return;
    }
    // Enter applies the edit it is typed in and closes nothing.
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
        wxWindow* focus = FindFocus();
        if (m_x->GetWindow() == focus || m_y->GetWindow() == focus) {
            ApplyCoordinate(m_x->GetWindow() == focus ? 0 : 1);
            FocusAndSelect(m_x->GetWindow() == focus ? kXEditId : kYEditId);
        } else if (m_step->GetWindow() == focus) {
            TakeStep(true);
        }
        return;
    }
    event.Skip();
}

void CPointPropertiesDialog::FocusAndSelect(int id) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(id))) {
        // Setting the focus is skipped when the edit has it already; selecting the text lets the
        // next typing replace it.
        if (!text->HasFocus())
            text->SetFocus();
        text->SelectAll();
    }
}

void CPointPropertiesDialog::ApplyCoordinate(int axis) {
    if (m_point == nullptr || m_path == nullptr)
        return;
    KTFloatKeyStrokeEdit* edit = axis == 0 ? m_x : m_y;
    KTSpinButtonControl* spin = axis == 0 ? m_xSpin : m_ySpin;
    const CVector position = m_point->GetPosition();
    const double current = axis == 0 ? position.x : position.y;
    // Text that is no number changes nothing.
    if (!edit->HasFiniteValue()) {
        edit->SetValue(float(current), unsigned(m_decimals));
        platform::Beep();
        return;
    }
    // Typing 7.5 applies 5.0, and the edit is rewritten to show it.
    const double value = std::clamp(double(edit->GetValue()), -5.0, 5.0);
    edit->SetValue(float(value), unsigned(m_decimals));
    spin->SetPos(RoundHalfTowardZero(value * m_spinFactor));
    const double difference = value - current;
    // Leaving an edit whose value equals the point's ends here, so it opens no undo step.
    if (std::fabs(difference) <= 0.00001)
        return;
    const double dx = axis == 0 ? difference : 0.0, dy = axis == 0 ? 0.0 : difference;
    // A move that takes a handle out of the editing square is refused, as a drag is.
    for (const CVector& handle : {m_point->GetInHandle(), m_point->GetOutHandle(), position})
        if (!CBezierPathEditorView::IsInsideEditingSquare(
                CVector((handle.x + dx) * 1000.0, (handle.y + dy) * 1000.0, 0.0))) {
            // The edit and spin go back to the point's own value. The test comes before the undo
            // step, so a refused move leaves no empty one behind.
            edit->SetValue(float(current), unsigned(m_decimals));
            spin->SetPos(int(current * m_spinFactor));
            return;
        }
    BeginUndoStepById(kMovePointStepId);
    m_path->MovePointBy(m_point, dx, dy);
    UndoManager::EndStep();
    RepaintOwner();
}

void CPointPropertiesDialog::OnRadio(int mode) {
    if (m_point == nullptr || m_path == nullptr || m_point->GetTangentMode() == mode) {
        // The buttons are set back to the point's real mode, since the click may already have
        // changed what they show.
        if (m_point != nullptr)
            m_tangent[0]->SelectInGroup(m_point->GetTangentMode());
        return;
    }
    // The mode change and the clamping of its handles share one step, so a single undo takes back
    // both.
    BeginUndoStepById(kTangentStepId);
    m_point->SetTangentMode(mode);
    // Handles that appear must lie in the editing square.
    if (mode != CBezierControlPoint::noHandles && m_owner != nullptr)
        m_owner->ClampHandles(m_point);
    UndoManager::EndStep();
    m_tangent[0]->SelectInGroup(mode);
    RepaintOwner();
}

void CPointPropertiesDialog::TakeStep(bool show) {
    // Unfinished text leaves the old step in force; it is put back with a beep only when the entry
    // is final.
    if (!m_step->HasFiniteValue()) {
        if (show) {
            m_step->SetValue(float(s_nudgeStep), unsigned(m_decimals));
            platform::Beep();
        }
        return;
    }
    // The value is clamped here, so the edit and spin are filled from s_nudgeStep rather than from
    // the text. With a 0 typed on the way to 0.05 the step is 0.001 for a moment, while the edit
    // keeps what was typed.
    SetNudgeStep(m_step->GetValue());
    if (show)
        m_step->SetValue(float(s_nudgeStep), unsigned(m_decimals));
    m_stepSpin->SetPos(int(s_nudgeStep * m_spinFactor));
}

void CPointPropertiesDialog::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt(), id = event.GetId();
    if (id == kXEditId || id == kYEditId) {
        // Losing the focus applies the value but does not select the text, which would pull the
        // focus back from where the user went.
        if (code == KT_EN_KILLFOCUS) {
            ApplyCoordinate(id == kXEditId ? 0 : 1);
        } else if (code == KTN_RETURN) {
            ApplyCoordinate(id == kXEditId ? 0 : 1);
            FocusAndSelect(id);
        }
        return;
    }
    // The release of the spin commits the value that OnSpin has been writing into the edit, so a
    // long spin makes one move and one undo step.
    if ((id == kXSpinId || id == kYSpinId) && code == KTN_MOUSEUP) {
        const int edit = id == kXSpinId ? kXEditId : kYEditId;
        ApplyCoordinate(id == kXSpinId ? 0 : 1);
        FocusAndSelect(edit);
        return;
    }
    if (id == kStepEditId) {
        // Each keystroke updates the step without rewriting the text under the caret; leaving the
        // edit or pressing Enter also tidies it.
        if (code == KT_EN_CHANGE)
            TakeStep(false);
        else if (code == KT_EN_KILLFOCUS || code == KTN_RETURN)
            TakeStep(true);
        return;
    }
    event.Skip();
}

void CPointPropertiesDialog::OnSpin(wxSpinEvent& event) {
    // A position of 250 becomes 0.25.
    const double value = double(event.GetPosition()) / m_spinFactor;
    switch (event.GetId()) {
    case kXSpinId:
    case kYSpinId: {
        // The point moves when the spin is released.
        const int id = event.GetId() == kXSpinId ? kXEditId : kYEditId;
        GetEdit(id)->SetValue(float(value), unsigned(m_decimals));
        FocusAndSelect(id);
        RepaintOwner();
        break;
    }
    case kStepSpinId:
        m_step->SetValue(float(value), unsigned(m_decimals));
        FocusAndSelect(kStepEditId);
        // Unlike a coordinate, the step takes effect at once, as it changes no path and needs no
        // undo. TakeStep then reads the edit just written and brings the spin in line.
        SetNudgeStep(value);
        TakeStep(true);
        break;
    default:
        event.Skip();
        break;
    }
}
