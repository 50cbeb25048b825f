/*
 * Shows the edited light's values and turns input into undoable changes. Edit, button and mouse
 * notices arrive in OnNotify, box clicks in OnCheckBox and spin steps in OnSpin; changes of the
 * light return through OnChange, which refreshes the control concerned. While kStateFilling is
 * set, the name, radius and box handlers ignore input, so filling the page is not taken for an
 * edit. A radius drag lasts from mouse down to mouse up and lives in m_drag.
 */
#include "pages/CLightSettingsPage.h"

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "movie/CColor.h"
#include "pages/KTColorControls.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObject.h"
#include "scene/CSceneObject.h"

#include <wx/checkbox.h>
#include <wx/spinbutt.h>
#include <wx/window.h>

#include <algorithm>

namespace {

// Spin positions are hundredths of the radius: 0 to 1000 stands for 0 to 10.0. These limits,
// kMaximumRadius and the factor 100 in RadiusValue must change together.
constexpr int kRadiusLower = 0;
constexpr int kRadiusUpper = 1000;
constexpr double kMaximumRadius = 10.0;

} // namespace

CLightSettingsPage::CLightSettingsPage() : CLightSettingsPage(kTemplateId) {}

CLightSettingsPage::CLightSettingsPage(int templateId) : CLightPropertyPage(templateId) {}

CLightSettingsPage::~CLightSettingsPage() {
    // Ends a drag still open while the radius controls exist and before the base destructor
    // empties the shared light.
    m_drag.End();
}

bool CLightSettingsPage::OnInitDialog() {
    CLightPropertyPage::OnInitDialog();
    m_name = std::make_unique<KTEdit>(this, kNameEdit, 0);
    m_colour = std::make_unique<KTColorButton>(this, kColorButton, g_CustomColors, 1);
    m_on = std::make_unique<KTCheckBox>(this, kOnBox, 0);
    m_hidden = std::make_unique<KTCheckBox>(this, kHiddenBox, 0);
    m_locked = std::make_unique<KTCheckBox>(this, kLockedBox, 0);
    m_shadows = std::make_unique<KTCheckBox>(this, kShadowsBox, 0);
    m_specular = std::make_unique<KTCheckBox>(this, kSpecularBox, 0);
    m_radiusEdit = std::make_unique<KTFloatKeyStrokeEdit>(this, kRadiusEdit, 0);
    m_radiusSpin = std::make_unique<KTSpinButtonControl>(this, kRadiusSpin);
    // Comes after both radius controls are made, since RadiusValue hands out their raw pointers.
    PairEditWithSpin(RadiusValue().pair, kRadiusLower, kRadiusUpper);
    Bind(KT_EVT_NOTIFY, &CLightSettingsPage::OnNotify, this);
    Bind(wxEVT_CHECKBOX, &CLightSettingsPage::OnCheckBox, this);
    Bind(wxEVT_SPIN, &CLightSettingsPage::OnSpin, this);
    // Set last: until then the update, clear and commit methods return early, because the control
    // pointers may still be null.
    SetPageState(kStateCreated);
    return true;
}

// Built anew for each use, so that it captures the light edited at that moment; a stored copy
// would go on changing an earlier light.
KTValueEdit CLightSettingsPage::RadiusValue() {
    KTValueEdit value;
    // A radius of 2.5 matches spin position 250 and is shown with two decimals.
    value.pair = {m_radiusEdit.get(), m_radiusSpin.get(), 100.0, 2};
    value.undoStringId = kStepId;
    CLightObject* light = GetLight();
    value.get = [light] { return light != nullptr ? light->GetRadius() : 0.0; };
    value.set = [light](double v) {
        if (light != nullptr)
            light->SetRadius(v);
    };
    return value;
}

void CLightSettingsPage::ShowColour() {
    if (CLightObject* light = GetLight())
        m_colour->SetColor(light->GetColor().GetCOLORREF());
    m_colour->Redraw();
}

void CLightSettingsPage::ShowRadius() {
    if (CLightObject* light = GetLight())
        ShowValue(RadiusValue().pair, light->GetRadius());
}

// The on, shadow and specular boxes come from bits of one flag word, the hidden and locked boxes
// from getters of their own.
void CLightSettingsPage::ShowFlags() {
    CLightObject* light = GetLight();
    if (light == nullptr)
        return;
    CheckBoxItem(this, kOnBox, (light->GetLightFlags() & CLightObject::kOn) != 0);
    CheckBoxItem(this, kHiddenBox, light->IsHidden());
    CheckBoxItem(this, kLockedBox, light->IsLocked());
    CheckBoxItem(this, kShadowsBox, (light->GetLightFlags() & CLightObject::kCastsShadows) != 0);
    CheckBoxItem(this, kSpecularBox, (light->GetLightFlags() & CLightObject::kSpecular) != 0);
}

// Without a light the controls stay as they are; emptying them is left to ClearControls.
bool CLightSettingsPage::UpdateControls() {
    CLightObject* light = GetLight();
    if (!AreControlsCreated() || light == nullptr)
        return true;
    SetPageState(kStateFilling);
    EnableControls(true);
    ShowColour();
    ShowRadius();
    ShowFlags();
    ShowName(*m_name, light);
    ClearPageState(kStateFilling);
    return true;
}

bool CLightSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    m_colour->SetColor(0);
    m_colour->Redraw();
    m_radiusEdit->Clear();
    for (int id : {kOnBox, kShadowsBox, kSpecularBox, kHiddenBox, kLockedBox})
        CheckBoxItem(this, id, false);
    m_name->Clear();
    // UpdateControls enables them again for the next light.
    EnableControls(false);
    return true;
}

// The time line label changes only after a rename that went through, and takes the name from the
// light, not from the edit. On Return the text is selected whether or not the name changed.
void CLightSettingsPage::Rename(bool selectText) {
    CLightObject* light = GetLight();
    CAppDoc* document = GetPageDocument();
    if (AreControlsCreated() && !IsFilling() && light != nullptr && document != nullptr &&
        RenameFromEdit(light, document, *m_name, kRenameStepId, this, true) == KTRenameResult::kRenamed)
        SetTimeLineLabel(document, light->GetName());
    if (selectText)
        SelectWholeText(m_name.get());
}

void CLightSettingsPage::CommitRadius(bool selectText) {
    if (!AreControlsCreated() || IsFilling())
        return;
    // A radius outside 0 to 10 is brought into it and shown so before it is applied.
    if (m_radiusEdit->HasFiniteValue())
        m_radiusEdit->SetValue(float(std::clamp(double(m_radiusEdit->GetValue()), 0.0, kMaximumRadius)), 2);
    if (selectText)
        CommitValueOnReturn(RadiusValue(), EditContext());
    else
        CommitValueEdit(RadiusValue(), EditContext());
}

void CLightSettingsPage::OnColour() {
    CLightObject* light = GetLight();
    CAppDoc* document = GetPageDocument();
    if (!AreControlsCreated() || light == nullptr || document == nullptr)
        return;
    // The button holds the light's colour as it was shown: when it is unchanged (the dialog was
    // cancelled or gave the same colour) the light keeps its own, finer colour.
    const uint32_t chosen = m_colour->GetColor();
    if (chosen == light->GetColor().GetCOLORREF())
        return;
    CColor colour;
    colour.SetCOLORREF(chosen);
    // The colour must be set between the begin and end calls to belong to the undo step; the
    // document is told once the step is closed.
    BeginUndoStepById(kStepId, this);
    light->SetColor(colour);
    UndoManager::EndStep();
    document->OnSceneEdited();
}

// Name and radius are committed both on loss of focus and on Return, but only Return selects the
// text again. Notices that match no branch are skipped, so other handlers can still get them.
void CLightSettingsPage::OnNotify(wxCommandEvent& event) {
    const int id = event.GetId();
    const int code = event.GetInt();
    const bool kill = code == KT_EN_KILLFOCUS;
    const bool enter = code == KTN_RETURN;
    if (id == kNameEdit && (kill || enter))
        Rename(enter);
    else if (id == kRadiusEdit && (kill || enter))
        CommitRadius(enter);
    else if (id == kColorButton && code == KT_BN_DOUBLECLICKED)
        OnColour();
    else if (id == kRadiusSpin && code == KTN_MOUSEDOWN)
        m_drag.Begin(RadiusValue(), EditContext());
    else if (id == kRadiusSpin && code == KTN_MOUSEUP)
        m_drag.End();
    else
        event.Skip();
}

void CLightSettingsPage::OnCheckBox(wxCommandEvent& event) {
    const int id = event.GetId();
    CLightObject* light = GetLight();
    const KTPageEditContext page = EditContext();
    if (light == nullptr || !AreControlsCreated() || IsFilling()) {
        event.Skip();
        return;
    }
    // The box has already toggled, so this is the wanted state. Each case compares it with the
    // light's present state, so a click that agrees with the light changes nothing.
    const bool on = IsBoxItemChecked(this, id);
    const uint32_t flags = light->GetLightFlags();
    switch (id) {
    case kOnBox:
        // With the box checked and kOn already set, the comparison is false; with kOn clear it is
        // true and the function turns the light on.
        CommitStateChange(kStepId, page, on != ((flags & CLightObject::kOn) != 0), [light, on] { light->SetOn(on); });
        break;
    case kShadowsBox:
        CommitStateChange(kStepId, page, on != ((flags & CLightObject::kCastsShadows) != 0),
                          [light, on] { light->SetCastShadows(on); });
        break;
    case kSpecularBox:
        CommitStateChange(kStepId, page, on != ((flags & CLightObject::kSpecular) != 0),
                          [light, on] { light->SetSpecular(on); });
        break;
    case kHiddenBox:
        CommitStateChange(kStepId, page, on != light->IsHidden(), [light, on] { light->SetHidden(on); });
        break;
    case kLockedBox:
        // Locking needs no document and changes nothing else.
        if (on != light->IsLocked()) {
            BeginUndoStepById(kStepId, this);
            light->SetLocked(on);
            UndoManager::EndStep();
        }
        break;
    default:
        event.Skip();
        break;
    }
}

void CLightSettingsPage::OnSpin(wxSpinEvent& event) {
    // The position is read from the spin control, and the value is rebuilt for the light edited
    // now.
    if (event.GetId() == kRadiusSpin)
        m_drag.Step(RadiusValue(), EditContext(), m_radiusSpin->GetPos());
    event.Skip();
}

void CLightSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    CLightObject* light = GetLight();
    // The cases below use light without a test, so a missing light must not get past this check.
    if (!AreControlsCreated() || !AcceptNotifier(this, sender, light))
        return;
    switch (changeCode) {
    case C3DObject::changeHidden:
        CheckBoxItem(this, kHiddenBox, light->IsHidden());
        break;
    case C3DObject::changeLocked:
        CheckBoxItem(this, kLockedBox, light->IsLocked());
        break;
    // These three are bits of the same flag word, so one refresh serves them all.
    case CLightObject::changeOn:
    case CLightObject::changeCastShadows:
    case CLightObject::changeSpecular:
        ShowFlags();
        break;
    case CLightObject::changeColor:
        ShowColour();
        break;
    case CLightObject::changeRadius:
        ShowRadius();
        break;
    case CNamedObject::changeName:
        ShowName(*m_name, light);
        break;
    default:
        break;
    }
}
