/*
 * Shows three rotation angles of the edited object and turns edits of them into rotations. Typed
 * values and spin steps both end in Rotate, which turns the object by a difference in degrees
 * about one axis, and ShowRotation reads the resulting angles back. The kWorldAxes flag on the
 * object selects both the angles that are read and the kind of turn that is applied. A spin drag
 * runs from mouse down through the spin steps to mouse up as one undo step, tracked by m_dragging
 * and m_lastPositions.
 */
#include "pages/CRotationSettingsPage.h"

#include "app/CAppDoc.h"
#include "foundation/UndoManager.h"
#include "pages/KTControls.h"
#include "pages/KTObjectPageSupport.h"
#include "pages/KTSpinButtonControl.h"
#include "pages/KTTextButtons.h"
#include "scene/C3DObject.h"
#include "scene/CTransform.h"

#include <wx/spinbutt.h>
#include <wx/window.h>

#include <cmath>

namespace {

constexpr int kLower = -180;
constexpr int kUpper = 180;

// Axis 0, 1 or 2 gives the unit vector along x, y or z; 1 gives (0, 1, 0).
CVector UnitAxis(int axis) {
    return CVector(axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0);
}

} // namespace

CRotationSettingsPage::CRotationSettingsPage() : C3DObjectPropertyPage(kTemplateId) {}

// A page destroyed in mid-drag still closes the undo step that the mouse press began.
CRotationSettingsPage::~CRotationSettingsPage() {
    EndDrag();
}

bool CRotationSettingsPage::OnInitDialog() {
    C3DObjectPropertyPage::OnInitDialog();
    m_world = std::make_unique<KTCheckTextButton>(this, kWorldButton);
    m_world->SetMode(4);
    m_own = std::make_unique<KTCheckTextButton>(this, kOwnButton);
    m_own->SetMode(4);
    for (int axis = 0; axis < 3; ++axis) {
        // Both controls of an axis must exist before Value(axis) is called, because it takes plain
        // pointers from these owners.
        m_edits[axis] = std::make_unique<KTFloatKeyStrokeEdit>(this, kEditIds[axis], 0);
        m_spins[axis] = std::make_unique<KTSpinButtonControl>(this, kSpinIds[axis]);
        PairEditWithSpin(Value(axis).pair, kLower, kUpper);
    }
    Bind(KT_EVT_NOTIFY, &CRotationSettingsPage::OnNotify, this);
    Bind(wxEVT_SPIN, &CRotationSettingsPage::OnSpin, this);
    Bind(wxEVT_BUTTON, &CRotationSettingsPage::OnButton, this);
    ShowRotation();
    SetPageState(kStateCreated);
    return true;
}

bool CRotationSettingsPage::InWorldAxes() const {
    C3DObject* object = GetObject();
    return object != nullptr && (object->GetObjectFlags() & kWorldAxes) != 0;
}

// Reads the angles in the same axes that Rotate turns about. The two must agree, since Value
// subtracts a shown angle and passes the difference to Rotate.
CVector CRotationSettingsPage::Angles() const {
    C3DObject* object = GetObject();
    if (object == nullptr)
        return CVector();
    return InWorldAxes() ? object->GetWorldRotationAngles() : object->GetRotationAngles();
}

void CRotationSettingsPage::Rotate(int axis, double degrees) {
    C3DObject* object = GetObject();
    if (object == nullptr)
        return;
    if (InWorldAxes())
        object->RotateAboutWorldAxis(degrees, UnitAxis(axis));
    else
        object->RotateAboutLocalAxis(degrees, UnitAxis(axis));
}

// The getter and setter capture the page and not the object, so the object and its axis mode are
// looked up when they run. With 30 shown, typing 45 rotates by 15; typing 30 again rotates by 0.
KTValueEdit CRotationSettingsPage::Value(int axis) {
    KTValueEdit value;
    value.pair = {m_edits[axis].get(), m_spins[axis].get(), 1.0, 1};
    value.variant = KTValueVariant::kAngle;
    value.undoStringId = kEditStepId;
    value.get = [this, axis] { return Component(Angles(), axis); };
    // The typed angle is reached by rotating through the difference to the shown one.
    value.set = [this, axis](double v) { Rotate(axis, v - Component(Angles(), axis)); };
    return value;
}

void CRotationSettingsPage::ShowRotation() {
    if (!AreControlsCreated() || GetObject() == nullptr || GetPageDocument() == nullptr)
        return;
    const CVector angles = Angles();
    for (int axis = 0; axis < 3; ++axis) {
        double angle = Component(angles, axis);
        // Rounding leftovers such as -0.0004 become a plain zero, so that the edit doesn't show a
        // negative zero.
        if (std::fabs(angle) < 0.001)
            angle = 0.0;
        // The edits are refreshed during a drag too, but the spins are not: OnSpin measures from
        // the position it stored last, and a spin moved here would falsify the next difference.
        // Outside a drag an angle of 29.94 rounds to 29.9 and puts the spin at 29.
        m_edits[axis]->SetValue(float(angle), 1);
        // The angle as shown (one decimal) is truncated, so that 29.99999 puts the spin at 30.
        if (!m_dragging)
            m_spins[axis]->SetPos(int(std::trunc(std::round(angle * 10.0) / 10.0)));
    }
}

// The lock is applied after the base call because UpdateControls enables the controls without
// looking at it.
bool CRotationSettingsPage::EnsureCreated() {
    C3DObjectPropertyPage::EnsureCreated();
    if (C3DObject* object = GetObject(); object != nullptr && AreControlsCreated() && object->IsLocked())
        EnableControls(false);
    return true;
}

bool CRotationSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    for (auto& edit : m_edits)
        edit->Clear();
    EnableControls(false);
    return true;
}

bool CRotationSettingsPage::UpdateControls() {
    if (!AreControlsCreated() || GetObject() == nullptr)
        return true;
    SetPageState(kStateFilling);
    EnableControls(true);
    m_world->OnSetCheck(InWorldAxes() ? 1 : 0);
    m_own->OnSetCheck(InWorldAxes() ? 0 : 1);
    ShowRotation();
    ClearPageState(kStateFilling);
    return true;
}

// Does nothing without an open drag, so it can be called from both mouse up and the destructor
// while EndStep still runs once for each step begun.
void CRotationSettingsPage::EndDrag() {
    if (!m_dragging)
        return;
    m_dragging = false;
    UndoManager::EndStep();
}

void CRotationSettingsPage::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    if (const int edit = IndexOfId(kEditIds, event.GetId()); edit >= 0 && (code == KT_EN_KILLFOCUS || code == KTN_RETURN)) {
        if (code == KTN_RETURN)
            CommitValueOnReturn(Value(edit), EditContext());
        else
            CommitValueEdit(Value(edit), EditContext());
        // The angles are read back after the commit because a turn about one axis can change the
        // other two as well.
        ShowRotation();
    } else if (const int spin = IndexOfId(kSpinIds, event.GetId()); spin >= 0 && code == KTN_MOUSEDOWN) {
        // A second press during a drag is ignored, so the undo step isn't begun twice. The
        // starting positions of the three spins are the base for the first difference in OnSpin.
        if (GetObject() != nullptr && !m_dragging) {
            m_dragging = true;
            BeginUndoStepById(kDragStepId, this);
            for (int axis = 0; axis < 3; ++axis)
                m_lastPositions[axis] = m_spins[axis]->GetPos();
        }
    } else if (spin >= 0 && code == KTN_MOUSEUP) {
        if (GetObject() != nullptr) {
            // The drag has to end before the refresh, because ShowRotation leaves the spins alone
            // while m_dragging is set.
            EndDrag();
            ShowRotation();
        }
    } else {
        event.Skip();
    }
}

void CRotationSettingsPage::OnSpin(wxSpinEvent& event) {
    const int axis = IndexOfId(kSpinIds, event.GetId());
    // Outside a drag the spins' steps are not handled at all.
    if (axis < 0 || !m_dragging)
        return;
    const KTPageEditContext page = EditContext();
    if (AreControlsCreated() && page.HasTarget()) {
        const int position = m_spins[axis]->GetPos();
        // Each event turns the object by the movement since the previous one: from 30 to 33 gives
        // 3, and a following 32 gives -1. Storing the position at once keeps a movement from being
        // applied twice.
        const double difference = position - m_lastPositions[axis];
        m_lastPositions[axis] = position;
        m_edits[axis]->SetValue(float(position), 1);
        if (wxWindow* window = m_edits[axis]->GetWindow()) {
            window->SetFocus();
            SelectWholeText(m_edits[axis].get());
        }
        Rotate(axis, difference);
        FinishTransformEdit(page);
        // Repaints the edit immediately instead of waiting for the next paint event, so that the
        // number keeps up with the drag.
        if (wxWindow* window = m_edits[axis]->GetWindow())
            window->Update();
    }
    event.Skip();
}

void CRotationSettingsPage::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id != kWorldButton && id != kOwnButton && id != kResetButton) {
        event.Skip();
        return;
    }
    C3DObject* object = GetObject();
    const KTPageEditContext page = EditContext();
    if (!AreControlsCreated() || !page.HasTarget())
        return;
    if (id == kResetButton) {
        // The reset is an undo step of its own, closed before the edit is finished.
        BeginUndoStepById(kEditStepId, this);
        object->GetTransform()->ResetRotation();
        UndoManager::EndStep();
        FinishTransformEdit(page);
    } else {
        // The flag itself records nothing: the step stays empty and is dropped.
        BeginUndoStepById(kDragStepId, this);
        // Switching the axes turns nothing. It changes which angles are shown and how later edits
        // rotate, which is why ShowRotation follows for these buttons too.
        if (id == kWorldButton)
            object->SetObjectFlagBits(kWorldAxes);
        else
            object->ClearObjectFlagBits(kWorldAxes);
        UndoManager::EndStep();
        m_world->OnSetCheck(id == kWorldButton ? 1 : 0);
        m_own->OnSetCheck(id == kWorldButton ? 0 : 1);
    }
    ShowRotation();
}

void CRotationSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    C3DObject* object = GetObject();
    if (!AreControlsCreated() || !AcceptNotifier(this, sender, object != nullptr ? object->GetTransform() : nullptr))
        return;
    if (changeCode == CTransform::changeRotation)
        ShowRotation();
}
