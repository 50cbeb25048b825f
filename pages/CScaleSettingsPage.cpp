/*
 * Edits two vectors of the object through six pairs of an edit and a spin. Value(index) describes
 * one pair with its getter and setter, and the display, the notifications and the spin steps are
 * all built on it. m_drag carries the state of a spin drag between OnNotify and OnSpin. A scale or
 * shear change that is accepted from a notifier refreshes the six pairs through ShowScale.
 */
#include "pages/CScaleSettingsPage.h"

#include "pages/KTControls.h"
#include "pages/KTObjectPageSupport.h"
#include "pages/KTSpinButtonControl.h"
#include "scene/C3DObject.h"
#include "scene/CTransform.h"

#include <wx/spinbutt.h>
#include <wx/window.h>

namespace {

constexpr int kLower = -10000;
constexpr int kUpper = 10000;

} // namespace

CScaleSettingsPage::CScaleSettingsPage() : C3DObjectPropertyPage(kTemplateId) {}

// Ends a drag that is still open when the page goes away.
CScaleSettingsPage::~CScaleSettingsPage() {
    m_drag.End();
}

bool CScaleSettingsPage::OnInitDialog() {
    C3DObjectPropertyPage::OnInitDialog();
    for (int i = 0; i < 6; ++i) {
        m_edits[i] = std::make_unique<KTFloatKeyStrokeEdit>(this, kEditIds[i], 0);
        m_spins[i] = std::make_unique<KTSpinButtonControl>(this, kSpinIds[i]);
        PairEditWithSpin(Value(i).pair, kLower, kUpper);
    }
    Bind(KT_EVT_NOTIFY, &CScaleSettingsPage::OnNotify, this);
    Bind(wxEVT_SPIN, &CScaleSettingsPage::OnSpin, this);
    SetPageState(kStateCreated);
    return true;
}

// Indices 0 to 2 are the scale and 3 to 5 the fourth vector, so 4 means the fourth vector's y. The
// lambdas keep the object edited at the time of this call, so a value is built afresh for each use
// and must not be kept across a change of object.
KTValueEdit CScaleSettingsPage::Value(int index) {
    const bool scale = index < 3;
    const int axis = index % 3;
    C3DObject* object = GetObject();
    KTValueEdit value;
    value.pair = {m_edits[index].get(), m_spins[index].get(), 100.0, 2};
    value.undoStringId = kStepId;
    value.dragNeedsObject = true;
    value.get = [object, scale, axis] {
        if (object == nullptr)
            return 0.0;
        return Component(scale ? object->GetScale() : object->GetFourthVector(), axis);
    };
    value.set = [object, scale, axis](double v) {
        if (object == nullptr)
            return;
        // One component is replaced in a copy of the current vector; the other two go back as they
        // were.
        if (scale)
            object->SetScale(WithComponent(object->GetScale(), axis, v));
        else
            object->SetFourthVector(WithComponent(object->GetFourthVector(), axis, v));
    };
    return value;
}

void CScaleSettingsPage::ShowScale() {
    C3DObject* object = GetObject();
    if (!AreControlsCreated() || object == nullptr)
        return;
    // UpdateControls calls this with the filling state already set, while OnChange does not.
    // Remembering the state on entry keeps an inner call from ending the caller's filling early.
    const bool filling = IsFilling();
    SetPageState(kStateFilling);
    for (int i = 0; i < 6; ++i) {
        const CVector vector = i < 3 ? object->GetScale() : object->GetFourthVector();
        ShowValue(Value(i).pair, Component(vector, i % 3));
        if (wxWindow* window = m_edits[i]->GetWindow())
            window->Update();
    }
    if (!filling)
        ClearPageState(kStateFilling);
}

bool CScaleSettingsPage::EnsureCreated() {
    C3DObjectPropertyPage::EnsureCreated();
    // Sets the controls either way from the lock, after the base call, since UpdateControls
    // enables them for locked objects too.
    if (C3DObject* object = GetObject(); object != nullptr && AreControlsCreated())
        EnableControls(!object->IsLocked());
    return true;
}

bool CScaleSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    for (auto& edit : m_edits)
        edit->Clear();
    EnableControls(false);
    return true;
}

bool CScaleSettingsPage::UpdateControls() {
    if (!AreControlsCreated() || GetObject() == nullptr)
        return true;
    SetPageState(kStateFilling);
    EnableControls(true);
    ShowScale();
    ClearPageState(kStateFilling);
    return true;
}

void CScaleSettingsPage::OnNotify(wxCommandEvent& event) {
    if (!OnValuePairNotify(
            event, kEditIds, kSpinIds, 6, [this](int i) { return Value(i); }, EditContext(), m_drag))
        event.Skip();
}

void CScaleSettingsPage::OnSpin(wxSpinEvent& event) {
    if (const int spin = IndexOfId(kSpinIds, event.GetId()); spin >= 0)
        m_drag.Step(Value(spin), EditContext(), m_spins[spin]->GetPos());
    event.Skip();
}

void CScaleSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    C3DObject* object = GetObject();
    if (!AreControlsCreated() || !AcceptNotifier(this, sender, object != nullptr ? object->GetTransform() : nullptr))
        return;
    if (changeCode == CTransform::changeScale || changeCode == CTransform::changeShear)
        ShowScale();
}
