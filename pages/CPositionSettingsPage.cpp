/*
 * Shows the origin and pivot through m_points and maps four mutually exclusive buttons onto two
 * object flag bits. Spin and notify events are handed to m_points together with an edit context
 * and a fresh Binding, whose callback shows the other point again. UpdateControls and
 * EnsureCreated carry the object's state to the controls, and OnChange follows its transform. The
 * mode buttons write the object's flags without going through m_points.
 */
#include "pages/CPositionSettingsPage.h"

#include "pages/KTTextButtons.h"
#include "scene/C3DObject.h"
#include "scene/CTransform.h"

#include <wx/spinbutt.h>

namespace {

constexpr uint32_t kPivotMode = C3DObject::kPivotMovesInside;
constexpr uint32_t kOriginMode = C3DObject::kOriginMovesAlone;
// The flags of each mode button, in button order.
constexpr uint32_t kModeFlags[4] = {kPivotMode, kOriginMode, 0, kPivotMode | kOriginMode};

} // namespace

CPositionSettingsPage::CPositionSettingsPage() : C3DObjectPropertyPage(kTemplateId) {}

CPositionSettingsPage::~CPositionSettingsPage() {
    // A drag still under way is ended while the page and its controls exist.
    m_points.EndDrag();
}

bool CPositionSettingsPage::OnInitDialog() {
    C3DObjectPropertyPage::OnInitDialog();
    m_points.Bind(this, 0);
    for (int i = 0; i < 4; ++i) {
        m_modes[i] = std::make_unique<KTCheckTextButton>(this, kModeButtonIds[i]);
        m_modes[i]->SetMode(4);
    }
    Bind(KT_EVT_NOTIFY, &CPositionSettingsPage::OnNotify, this);
    Bind(wxEVT_SPIN, &CPositionSettingsPage::OnSpin, this);
    Bind(wxEVT_BUTTON, &CPositionSettingsPage::OnButton, this);
    // Set last, when the points, the mode buttons and the event bindings are all in place.
    SetPageState(kStateCreated);
    return true;
}

// Built anew for each event. The callback captures this page, so a kept copy must not outlive it.
KTOriginPivotControls::Binding CPositionSettingsPage::Binding() {
    KTOriginPivotControls::Binding binding;
    binding.undoStringId = kStepId;
    // Moving one point moves the other: it is shown again at once.
    binding.afterSet = [this](KTOriginPivotControls::Point moved) {
        m_points.ShowPoint(moved == KTOriginPivotControls::kOrigin ? KTOriginPivotControls::kPivot
                                                                   : KTOriginPivotControls::kOrigin,
                           GetObject());
    };
    return binding;
}

void CPositionSettingsPage::ShowPoints() {
    m_points.ShowPoint(KTOriginPivotControls::kOrigin, GetObject());
    m_points.ShowPoint(KTOriginPivotControls::kPivot, GetObject());
}

void CPositionSettingsPage::ShowMode() {
    C3DObject* object = GetObject();
    if (!AreControlsCreated() || object == nullptr)
        return;
    // Other object flags are masked off first, or they would keep every comparison from matching.
    // The table holds each combination of the two bits once, so one button ends up checked:
    // kOriginMode alone checks button 1, neither bit checks button 2.
    const uint32_t flags = object->GetObjectFlags() & (kPivotMode | kOriginMode);
    for (int i = 0; i < 4; ++i)
        m_modes[i]->OnSetCheck(kModeFlags[i] == flags ? 1 : 0);
}

bool CPositionSettingsPage::EnsureCreated() {
    C3DObjectPropertyPage::EnsureCreated();
    // An object that is already there is shown at once. A locked one is shown too, but with its
    // controls disabled.
    if (C3DObject* object = GetObject(); object != nullptr && AreControlsCreated()) {
        EnableControls(!object->IsLocked());
        ShowPoints();
        ShowMode();
    }
    return true;
}

bool CPositionSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    // Values and checks are emptied before disabling; UpdateControls enables the page again for an
    // unlocked object.
    m_points.Clear();
    for (auto& mode : m_modes)
        mode->OnSetCheck(0);
    EnableControls(false);
    return true;
}

bool CPositionSettingsPage::UpdateControls() {
    C3DObject* object = GetObject();
    if (!AreControlsCreated() || object == nullptr)
        return true;
    // The filling state spans all writes to the controls. Both early exits come before it, so it
    // cannot stay set.
    SetPageState(kStateFilling);
    EnableControls(!object->IsLocked());
    ShowPoints();
    ShowMode();
    ClearPageState(kStateFilling);
    return true;
}

void CPositionSettingsPage::OnNotify(wxCommandEvent& event) {
    // A notification that the points do not take is passed on to other handlers. Spin events are
    // passed on in every case.
    if (!m_points.OnNotify(event, EditContext(), Binding()))
        event.Skip();
}

void CPositionSettingsPage::OnSpin(wxSpinEvent& event) {
    m_points.OnSpin(event, EditContext(), Binding());
    event.Skip();
}

void CPositionSettingsPage::OnButton(wxCommandEvent& event) {
    int clicked = -1;
    // Turns the id into a button index, 1130 into 2 for instance; -1 marks a button that is not a
    // mode button, whose event is skipped.
    for (int i = 0; i < 4; ++i)
        if (kModeButtonIds[i] == event.GetId())
            clicked = i;
    if (clicked < 0 || !AreControlsCreated()) {
        event.Skip();
        return;
    }
    // All four are set, so clicking the checked button leaves it checked and never leaves the
    // group empty.
    for (int i = 0; i < 4; ++i)
        m_modes[i]->OnSetCheck(i == clicked ? 1 : 0);
    // The modes are set on the object directly: no step, no notification.
    if (C3DObject* object = GetObject()) {
        // Both bits are cleared first because setting only adds bits. Going from button 3, which
        // has both, to button 1 must drop kPivotMode, and button 2 sets nothing at all.
        object->ClearObjectFlagBits(kPivotMode | kOriginMode);
        object->SetObjectFlagBits(kModeFlags[clicked]);
    }
}

void CPositionSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    C3DObject* object = GetObject();
    // The sender is tested against the transform of the edited object, or against null when there
    // is none.
    if (!AreControlsCreated() || !AcceptNotifier(this, sender, object != nullptr ? object->GetTransform() : nullptr))
        return;
    if (changeCode == 1501 || changeCode == CTransform::changePathPosition || changeCode == CTransform::changePosition) {
        m_points.ShowPoint(KTOriginPivotControls::kPivot, object);
        m_points.ShowPoint(KTOriginPivotControls::kOrigin, object);
    }
}
