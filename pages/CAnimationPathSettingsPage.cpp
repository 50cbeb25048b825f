/*
 * Edits the selected key of an object's motion path: its position in world space, its tangent
 * mode, and the path's follow flag and up axis. Typed numbers and spin moves both pass through the
 * three edits, which ApplyPathPoint reads back as one point and writes to the object.
 * UpdateFromObject goes the other way and refills the whole page after a change. The filling bit
 * separates the two directions, and m_dragOpen tracks the undo step that spans a spin drag.
 */
#include "pages/CAnimationPathSettingsPage.h"

#include "app/CAppDoc.h"
#include "foundation/UndoManager.h"
#include "pages/KTControls.h"
#include "pages/KTObjectPageSupport.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"
#include "scene/C3DObject.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CTransform.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/window.h>

#include <cmath>

namespace {

// Spin positions are hundredths, so these limits stand for -100.00 and 100.00.
constexpr int kLower = -10000;
constexpr int kUpper = 10000;
// The edits hold floats and the object's point is compared in double, so tiny conversion
// differences must not count as an edit and open an undo step.
constexpr double kPointTolerance = 0.001;
constexpr int kTangentLabel = 1960;
constexpr int kTangentNote = 1959;

void EnableItem(wxWindow* page, int id, bool enable) {
    if (wxWindow* window = page->FindWindow(id))
        window->Enable(enable);
}

} // namespace

CAnimationPathSettingsPage::CAnimationPathSettingsPage() : C3DObjectPropertyPage(kTemplateId) {}

// Closes the undo step of a drag whose mouse-up never arrived.
CAnimationPathSettingsPage::~CAnimationPathSettingsPage() {
    EndDrag();
}

bool CAnimationPathSettingsPage::OnInitDialog() {
    C3DObjectPropertyPage::OnInitDialog();
    for (int axis = 0; axis < 3; ++axis) {
        m_edits[axis] = std::make_unique<KTFloatKeyStrokeEdit>(this, kEditIds[axis], 0);
        m_spins[axis] = std::make_unique<KTSpinButtonControl>(this, kSpinIds[axis]);
        PairEditWithSpin({m_edits[axis].get(), m_spins[axis].get(), 100.0, 2}, kLower, kUpper);
    }
    for (int i = 0; i < 3; ++i) {
        // Each button receives the address of the shared table while the table is still being
        // filled, so group calls through m_tangents[0] have to wait until this loop is done.
        m_tangents[i] = std::make_unique<KTRadioButton>(this, kTangentIds[i], 0, m_tangentGroup.data());
        m_tangentGroup[i] = m_tangents[i].get();
    }
    m_follow = std::make_unique<KTCheckBox>(this, kFollowBox, 0);
    m_upAxis = std::make_unique<KTComboBox>(this, kUpAxisCombo, 0, 0);
    Bind(KT_EVT_NOTIFY, &CAnimationPathSettingsPage::OnNotify, this);
    Bind(wxEVT_SPIN, &CAnimationPathSettingsPage::OnSpin, this);
    Bind(wxEVT_RADIOBUTTON, &CAnimationPathSettingsPage::OnRadio, this);
    Bind(wxEVT_CHECKBOX, &CAnimationPathSettingsPage::OnCheckBox, this);
    Bind(wxEVT_CHOICE, &CAnimationPathSettingsPage::OnChoice, this);
    // Set last, since the methods that check this bit go on to use the edits, spins and buttons
    // made above.
    SetPageState(kStateCreated);
    return true;
}

// Null when there is no object, when it has no transform or when the transform carries no path;
// callers treat all three alike and do nothing.
CBezierTranslationKeyFrameList* CAnimationPathSettingsPage::PathList() const {
    C3DObject* object = GetObject();
    return object != nullptr && object->GetTransform() != nullptr ? object->GetTransform()->pathKeys : nullptr;
}

bool CAnimationPathSettingsPage::EnsureCreated() {
    return C3DObjectPropertyPage::EnsureCreated();
}

// Covers only what belongs to a single key, the point and its tangents. The follow box and the up
// axis belong to the whole path and stay usable with no key selected.
bool CAnimationPathSettingsPage::EnablePathControls(bool enable) {
    if (!AreControlsCreated())
        return true;
    EnableItem(this, kTangentLabel, enable);
    m_tangents[0]->EnableGroup(enable);
    EnableItem(this, kTangentNote, enable);
    for (int axis = 0; axis < 3; ++axis) {
        EnableItem(this, kLabelIds[axis], enable);
        EnableItem(this, kEditIds[axis], enable);
        EnableItem(this, kSpinIds[axis], enable);
    }
    return true;
}

bool CAnimationPathSettingsPage::EnableControls(bool enable) {
    if (!AreControlsCreated())
        return true;
    EnablePathControls(enable);
    auto* follow = dynamic_cast<wxCheckBox*>(FindWindow(kFollowBox));
    // The up axis matters only while the follow box is ticked. The state is read from the box
    // itself, so the box must be set before this method is called, as UpdateFromObject does.
    EnableItem(this, kUpAxisCombo, enable && follow != nullptr && follow->GetValue());
    EnableItem(this, kFollowBox, enable);
    return true;
}

bool CAnimationPathSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    for (auto& edit : m_edits)
        edit->Clear();
    EnableControls(false);
    return true;
}

bool CAnimationPathSettingsPage::UpdateControls() {
    if (AreControlsCreated() && GetObject() != nullptr)
        UpdateFromObject();
    return true;
}

// Refills everything from the object, which must have a path. The early return on the filling bit
// also matters during a spin drag: OnSpin sets the bit around its write, so the resulting
// notification does not overwrite the edit being changed.
void CAnimationPathSettingsPage::UpdateFromObject() {
    C3DObject* object = GetObject();
    CBezierTranslationKeyFrameList* path = PathList();
    if (!AreControlsCreated() || object == nullptr || path == nullptr || IsFilling())
        return;
    SetPageState(kStateFilling);
    const bool locked = object->IsLocked();
    auto* follow = dynamic_cast<wxCheckBox*>(FindWindow(kFollowBox));
    auto* upAxis = dynamic_cast<wxChoice*>(FindWindow(kUpAxisCombo));
    if (follow != nullptr)
        follow->SetValue(path->IsFollowPath());
    EnableControls(!locked);
    if (upAxis != nullptr) {
        if (path->IsFollowPath()) {
            if (!locked)
                upAxis->Enable(true);
            // An up axis outside 0 to 2 is shown as 1, so a stored 5 selects the second entry; the
            // path's own value is not altered.
            upAxis->SetSelection(path->GetUpAxis() >= 0 && path->GetUpAxis() <= 2 ? path->GetUpAxis() : 1);
        } else {
            upAxis->SetSelection(wxNOT_FOUND);
            upAxis->Enable(false);
        }
    }
    // With a selected key the point and tangent mode are shown; without one the edits are emptied,
    // no tangent button is chosen and both groups are disabled. A locked object still shows its
    // values, but its controls stay disabled.
    if (CBezierTranslationKeyFrame* key = path->GetSelectedKey()) {
        if (!locked)
            EnablePathControls(true);
        const CVector point = object->GetWorldPathPoint();
        SetPathX(point.x, true);
        SetPathY(point.y, true);
        SetPathZ(point.z, true);
        m_tangents[0]->SelectInGroup(key->GetTangentMode());
    } else {
        for (auto& edit : m_edits)
            edit->Clear();
        m_tangents[0]->SelectInGroup(-1);
        EnablePathControls(false);
    }
    ClearPageState(kStateFilling);
}

void CAnimationPathSettingsPage::SetPath(int axis, double value, bool repaint) {
    m_edits[axis]->SetValue(float(value), 2);
    // Positions are whole 32-bit numbers, beyond the 16 bits of the other pages.
    m_spins[axis]->SetPos(int(std::trunc(std::clamp(value * 100.0, -2147483648.0, 2147483647.0))));
    if (repaint)
        if (wxWindow* window = m_edits[axis]->GetWindow())
            window->Update();
}

CVector CAnimationPathSettingsPage::ReadPathPoint() const {
    return CVector(m_edits[0]->GetValue(), m_edits[1]->GetValue(), m_edits[2]->GetValue());
}

// Writes the point held in the edits, so all three must contain usable numbers by now. Pass false
// during a spin drag, where the mouse-down has already opened the undo step that collects every
// move.
void CAnimationPathSettingsPage::ApplyPathPoint(bool withStep) {
    C3DObject* object = GetObject();
    CAppDoc* document = GetPageDocument();
    if (object == nullptr || document == nullptr)
        return;
    const CVector point = ReadPathPoint();
    if (withStep)
        BeginUndoStepById(kPointStepId, this);
    object->SetWorldPathPoint(point);
    if (withStep)
        UndoManager::EndStep();
    document->RefreshEditBar();
}

// Commits one typed coordinate. A value within the tolerance of the present one opens no undo
// step, so just tabbing through a matching edit leaves the history alone.
void CAnimationPathSettingsPage::CommitPoint(int axis, bool selectText) {
    C3DObject* object = GetObject();
    if (AreControlsCreated() && !IsFilling() && object != nullptr && GetPageDocument() != nullptr) {
        // The point is taken before anything changes and serves both for the comparison and for
        // restoring edits that cannot be read.
        const CVector current = object->GetWorldPathPoint();
        if (!m_edits[axis]->HasFiniteValue()) {
            // Text that is no number changes nothing.
            platform::Beep();
            SetPath(axis, Component(current, axis), true);
        } else {
            const double v = m_edits[axis]->GetValue();
            if (std::fabs(v - Component(current, axis)) > kPointTolerance) {
                SetPath(axis, v, true);
                // The other two edits keep the object's values.
                for (int other = 0; other < 3; ++other)
                    if (other != axis && !m_edits[other]->HasFiniteValue())
                        SetPath(other, Component(current, other), false);
                ApplyPathPoint(true);
                // Shows what the object actually holds after the write, which need not be exactly
                // what was typed.
                UpdateFromObject();
            }
        }
    }
    if (selectText)
        SelectWholeText(m_edits[axis].get());
}

// May be called at any time: the flag makes a second call, such as the destructor's after a normal
// mouse-up, do nothing, so EndStep is called once for each step opened here.
void CAnimationPathSettingsPage::EndDrag() {
    if (!m_dragOpen)
        return;
    m_dragOpen = false;
    UndoManager::EndStep();
}

void CAnimationPathSettingsPage::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    if (const int edit = IndexOfId(kEditIds, event.GetId()); edit >= 0 && (code == KT_EN_KILLFOCUS || code == KTN_RETURN))
        CommitPoint(edit, code == KTN_RETURN);
    else if (const int spin = IndexOfId(kSpinIds, event.GetId()); spin >= 0 && code == KTN_MOUSEDOWN) {
        if (GetObject() != nullptr && !m_dragOpen)
            m_dragOpen = BeginUndoStepById(kPointStepId, this);
    } else if (spin >= 0 && code == KTN_MOUSEUP) {
        if (GetObject() != nullptr)
            EndDrag();
    } else
        event.Skip();
}

void CAnimationPathSettingsPage::OnSpin(wxSpinEvent& event) {
    const int axis = IndexOfId(kSpinIds, event.GetId());
    if (axis >= 0 && AreControlsCreated() && !IsFilling() && GetObject() != nullptr && GetPageDocument() != nullptr) {
        SetPath(axis, m_spins[axis]->GetPos() / 100.0 + 0.00001, true);
        if (wxWindow* window = m_edits[axis]->GetWindow()) {
            window->SetFocus();
            SelectWholeText(m_edits[axis].get());
        }
        // The write below makes the object notify this page; with the bit set, UpdateFromObject
        // returns at once and leaves the edit and its selection as they are.
        SetPageState(kStateFilling);
        ApplyPathPoint(false);
        ClearPageState(kStateFilling);
    }
    event.Skip();
}

void CAnimationPathSettingsPage::OnRadio(wxCommandEvent& event) {
    const int mode = IndexOfId(kTangentIds, event.GetId());
    if (mode < 0) {
        event.Skip();
        return;
    }
    CBezierTranslationKeyFrameList* path = PathList();
    CAppDoc* document = GetPageDocument();
    // The tangent mode belongs to a key, so without a selected one the click changes nothing.
    if (IsFilling() || path == nullptr || document == nullptr || path->GetSelectedKey() == nullptr)
        return;
    BeginUndoStepById(kTangentStepId, this);
    // The button's place in kTangentIds is the mode itself, so the order of that table must match
    // the key's mode values.
    path->GetSelectedKey()->SetTangentMode(mode);
    UndoManager::EndStep();
    document->OnSceneEdited();
}

void CAnimationPathSettingsPage::OnCheckBox(wxCommandEvent& event) {
    CBezierTranslationKeyFrameList* path = PathList();
    CAppDoc* document = GetPageDocument();
    if (event.GetId() != kFollowBox) {
        event.Skip();
        return;
    }
    if (IsFilling() || path == nullptr || document == nullptr)
        return;
    const bool follow = m_follow != nullptr && dynamic_cast<wxCheckBox*>(FindWindow(kFollowBox))->GetValue();
    BeginUndoStepById(kFollowStepId, this);
    // The up axis control follows directly, so it is usable as soon as the box is ticked, whether
    // or not a notification refills the page.
    path->SetFollowPath(follow);
    auto* upAxis = dynamic_cast<wxChoice*>(FindWindow(kUpAxisCombo));
    if (upAxis != nullptr) {
        upAxis->Enable(follow);
        if (follow)
            upAxis->SetSelection(path->GetUpAxis() >= 0 && path->GetUpAxis() <= 2 ? path->GetUpAxis() : 1);
    }
    UndoManager::EndStep();
    document->OnSceneEdited();
}

void CAnimationPathSettingsPage::OnChoice(wxCommandEvent& event) {
    CBezierTranslationKeyFrameList* path = PathList();
    CAppDoc* document = GetPageDocument();
    if (event.GetId() != kUpAxisCombo) {
        event.Skip();
        return;
    }
    // A negative selection means no entry is chosen, the state UpdateFromObject leaves when the
    // path is not followed; it must not be stored as an axis.
    if (IsFilling() || path == nullptr || document == nullptr || event.GetSelection() < 0)
        return;
    BeginUndoStepById(kUpAxisStepId, this);
    path->SetUpAxis(event.GetSelection());
    UndoManager::EndStep();
    document->RefreshEditBar();
}

void CAnimationPathSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    C3DObject* object = GetObject();
    // The sender is checked against the transform, not the object, because path changes are
    // reported from there. This check runs even before the controls exist.
    if (!AcceptNotifier(this, sender, object != nullptr ? object->GetTransform() : nullptr) || !AreControlsCreated())
        return;
    // Codes 1500 to 1507 refill the page, except 1506, which is ignored.
    const bool pathKey = changeCode >= 1500 && changeCode <= 1507 && changeCode != 1506;
    if (pathKey || changeCode == 1600 || changeCode == 1601 || changeCode == CTransform::changePathPosition ||
        changeCode == CTransform::changePosition)
        UpdateFromObject();
}
