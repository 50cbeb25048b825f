/*
 * Adds three values to the light page: cone angle, falloff angle and exponent, at indices 0, 1 and
 * 2. Value(index) ties an edit and a spin to the spot light, and the handlers here work through it
 * with m_spotDrag holding the drag. Events and change codes that belong to none of the three are
 * passed on.
 */
#include "pages/CSpotLightSettingsPage.h"

#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "scene/CSpotLightObject.h"

#include <wx/spinbutt.h>

#include <cmath>

namespace {

constexpr int kLower = 0;
constexpr int kUpper = 10000;

// Pi / 4 radians gives 45.
double Degrees(double radians) {
    return radians * 180.0 / M_PI;
}

} // namespace

CSpotLightSettingsPage::CSpotLightSettingsPage() : CLightSettingsPage(kTemplateId) {}

// Ends a spot value's drag that is still open when the page is destroyed.
CSpotLightSettingsPage::~CSpotLightSettingsPage() {
    m_spotDrag.End();
}

bool CSpotLightSettingsPage::OnInitDialog() {
    CLightSettingsPage::OnInitDialog();
    for (int i = 0; i < 3; ++i) {
        m_edits[i] = std::make_unique<KTFloatKeyStrokeEdit>(this, kEditIds[i], 0);
        m_spins[i] = std::make_unique<KTSpinButtonControl>(this, kSpinIds[i]);
        // Value takes plain pointers from the two arrays, so both controls are made first.
        PairEditWithSpin(Value(i).pair, kLower, kUpper);
    }
    Bind(KT_EVT_NOTIFY, &CSpotLightSettingsPage::OnSpotNotify, this);
    Bind(wxEVT_SPIN, &CSpotLightSettingsPage::OnSpotSpin, this);
    return true;
}

KTValueEdit CSpotLightSettingsPage::Value(int index) {
    // The cast yields null for a light of another kind as well as for none; the getter then
    // answers 0.0 and the setter does nothing.
    auto* spot = dynamic_cast<CSpotLightObject*>(GetLight());
    KTValueEdit value;
    value.pair = {m_edits[index].get(), m_spins[index].get(), 10.0, 2};
    value.undoStringId = kSpotStepId;
    value.rebuild = true;
    value.get = [spot, index] {
        if (spot == nullptr)
            return 0.0;
        return index == 0 ? Degrees(spot->GetConeAngle())
               : index == 1 ? Degrees(spot->GetFalloffAngle())
                            : spot->GetSpotExponent();
    };
    value.set = [spot, index](double v) {
        if (spot == nullptr)
            return;
        if (index == 0)
            spot->SetConeAngle(v);
        else if (index == 1)
            spot->SetFalloffAngle(v);
        else
            spot->SetSpotExponent(v);
    };
    return value;
}

void CSpotLightSettingsPage::ShowSpot(int index) {
    if (GetLight() == nullptr)
        return;
    const KTValueEdit value = Value(index);
    ShowValue(value.pair, value.get());
}

bool CSpotLightSettingsPage::UpdateControls() {
    if (!AreControlsCreated() || GetLight() == nullptr)
        return true;
    SetPageState(kStateFilling);
    EnableControls(true);
    for (int i = 0; i < 3; ++i)
        ShowSpot(i);
    // The filling state covers the three spot values and is cleared before the light page fills
    // its own controls.
    ClearPageState(kStateFilling);
    return CLightSettingsPage::UpdateControls();
}

bool CSpotLightSettingsPage::ClearControls() {
    if (AreControlsCreated())
        for (auto& edit : m_edits)
            edit->Clear();
    return CLightSettingsPage::ClearControls();
}

void CSpotLightSettingsPage::OnSpotNotify(wxCommandEvent& event) {
    if (!OnValuePairNotify(
            event, kEditIds, kSpinIds, 3, [this](int i) { return Value(i); }, EditContext(), m_spotDrag))
        event.Skip();
}

void CSpotLightSettingsPage::OnSpotSpin(wxSpinEvent& event) {
    if (const int spin = IndexOfId(kSpinIds, event.GetId()); spin >= 0)
        m_spotDrag.Step(Value(spin), EditContext(), m_spins[spin]->GetPos());
    event.Skip();
}

void CSpotLightSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    if (!AreControlsCreated())
        return;
    switch (changeCode) {
    case CSpotLightObject::changeConeAngle:
    case CSpotLightObject::changeFalloffAngle:
    case CSpotLightObject::changeSpotExponent:
        // The difference is used as the index, so the three codes must stay consecutive and in the
        // order of kEditIds: changeFalloffAngle gives 1.
        ShowSpot(changeCode - CSpotLightObject::changeConeAngle);
        break;
    default:
        CLightSettingsPage::OnChange(sender, changeCode, data);
        break;
    }
}
