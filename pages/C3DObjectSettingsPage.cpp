#include "pages/C3DObjectSettingsPage.h"

#include "app/CAppDoc.h"
#include "foundation/UndoManager.h"
#include "pages/KTControls.h"
#include "pages/KTObjectPageSupport.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"
#include "scene/CNamedObject.h"
#include "scene/KTCloneObject.h"

#include <wx/checkbox.h>
#include <wx/spinbutt.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int kCountLower = 0;
constexpr int kCountUpper = 1000;
constexpr int kSpacingLower = -10000;
constexpr int kSpacingUpper = 10000;
constexpr int kRefractionLower = 1000;
constexpr int kRefractionUpper = 1500;
constexpr unsigned kAppTitleId = 0xE000;

int32_t Count(const KTCloneArraySettings& settings, int axis) {
    return axis == 0 ? settings.countX : axis == 1 ? settings.countY : settings.countZ;
}

double Spacing(const KTCloneArraySettings& settings, int axis) {
    return axis == 0 ? settings.spacingX : axis == 1 ? settings.spacingY : settings.spacingZ;
}

} // namespace

C3DObjectSettingsPage::C3DObjectSettingsPage() : C3DObjectPropertyPage(kTemplateId) {}

C3DObjectSettingsPage::~C3DObjectSettingsPage() {
    m_drag.End();
}

bool C3DObjectSettingsPage::OnInitDialog() {
    C3DObjectPropertyPage::OnInitDialog();
    m_hidden = std::make_unique<KTCheckBox>(this, kHiddenBox, 0);
    m_locked = std::make_unique<KTCheckBox>(this, kLockedBox, 0);
    CheckBoxItem(this, kHiddenBox, false);
    CheckBoxItem(this, kLockedBox, false);
    m_name = std::make_unique<KTEdit>(this, kNameEdit, 0);
    for (int axis = 0; axis < 3; ++axis) {
        m_countEdits[axis] = std::make_unique<KTFloatKeyStrokeEdit>(this, kCountEditIds[axis], 0);
        m_countSpins[axis] = std::make_unique<KTSpinButtonControl>(this, kCountSpinIds[axis]);
        PairEditWithSpin(CountValue(axis).pair, kCountLower, kCountUpper);
    }
    for (int axis = 0; axis < 3; ++axis) {
        m_spacingEdits[axis] = std::make_unique<KTFloatKeyStrokeEdit>(this, kSpacingEditIds[axis], 0);
        m_spacingSpins[axis] = std::make_unique<KTSpinButtonControl>(this, kSpacingSpinIds[axis]);
        PairEditWithSpin(SpacingValue(axis).pair, kSpacingLower, kSpacingUpper);
    }
    m_refractionEdit = std::make_unique<KTFloatKeyStrokeEdit>(this, kRefractionEdit, 0);
    m_refractionSpin = std::make_unique<KTSpinButtonControl>(this, kRefractionSpin);
    PairEditWithSpin(RefractionValue().pair, kRefractionLower, kRefractionUpper);
    Bind(KT_EVT_NOTIFY, &C3DObjectSettingsPage::OnNotify, this);
    Bind(wxEVT_CHECKBOX, &C3DObjectSettingsPage::OnCheckBox, this);
    Bind(wxEVT_BUTTON, &C3DObjectSettingsPage::OnButton, this);
    Bind(wxEVT_SPIN, &C3DObjectSettingsPage::OnSpin, this);
    SetPageState(kStateCreated);
    return true;
}

KTCloneObject* C3DObjectSettingsPage::ArrayClone() const {
    auto* clone = dynamic_cast<KTCloneObject*>(GetObject());
    return clone != nullptr && clone->GetArraySettings() != nullptr ? clone : nullptr;
}

KTValueEdit C3DObjectSettingsPage::CountValue(int axis) {
    KTValueEdit value;
    value.pair = {m_countEdits[axis].get(), m_countSpins[axis].get(), 1.0, 0};
    value.variant = KTValueVariant::kWholeNumber;
    value.undoStringId = kCountStepId;
    KTCloneObject* clone = ArrayClone();
    value.get = [clone, axis] { return clone != nullptr ? double(Count(*clone->GetArraySettings(), axis)) : 0.0; };
    value.set = [this, clone, axis](double v) {
        if (clone == nullptr)
            return;
        const int count = int(std::clamp(v, -2147483648.0, 2147483647.0));
        const bool taken = axis == 0   ? clone->SetArrayCountX(count)
                           : axis == 1 ? clone->SetArrayCountY(count)
                                       : clone->SetArrayCountZ(count);
        m_countRefused = !taken;
    };
    return value;
}

KTValueEdit C3DObjectSettingsPage::SpacingValue(int axis) {
    KTValueEdit value;
    value.pair = {m_spacingEdits[axis].get(), m_spacingSpins[axis].get(), 100.0, 2};
    value.undoStringId = kSpacingStepId;
    value.changeTest = false;
    KTCloneObject* clone = ArrayClone();
    value.get = [clone, axis] { return clone != nullptr ? Spacing(*clone->GetArraySettings(), axis) : 0.0; };
    value.set = [clone, axis](double v) {
        if (clone == nullptr)
            return;
        if (axis == 0)
            clone->SetArraySpacingX(v);
        else if (axis == 1)
            clone->SetArraySpacingY(v);
        else
            clone->SetArraySpacingZ(v);
    };
    return value;
}

KTValueEdit C3DObjectSettingsPage::RefractionValue() {
    KTValueEdit value;
    value.pair = {m_refractionEdit.get(), m_refractionSpin.get(), 1000.0, 3};
    value.variant = KTValueVariant::kFineFloat;
    value.undoStringId = kRefractionStepId;
    C3DObject* object = GetObject();
    value.get = [object] { return object != nullptr ? object->GetRefractionIndex() : 0.0; };
    value.set = [object](double v) {
        if (object != nullptr)
            object->SetRefractionIndex(v);
    };
    return value;
}

void C3DObjectSettingsPage::ShowCount(int axis) {
    KTCloneObject* clone = ArrayClone();
    ShowValue(CountValue(axis).pair, clone != nullptr ? Count(*clone->GetArraySettings(), axis) : 0);
}

void C3DObjectSettingsPage::ShowSpacing(int axis) {
    KTCloneObject* clone = ArrayClone();
    ShowValue(SpacingValue(axis).pair, clone != nullptr ? Spacing(*clone->GetArraySettings(), axis) : 0.0);
}

void C3DObjectSettingsPage::ShowArraySettings() {
    for (int axis = 0; axis < 3; ++axis) {
        ShowCount(axis);
        ShowSpacing(axis);
    }
}

void C3DObjectSettingsPage::ShowRefraction() {
    if (C3DObject* object = GetObject())
        ShowValue(RefractionValue().pair, object->GetRefractionIndex());
}

bool C3DObjectSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    m_name->Clear();
    CheckBoxItem(this, kHiddenBox, false);
    CheckBoxItem(this, kLockedBox, false);
    for (int axis = 0; axis < 3; ++axis) {
        m_countEdits[axis]->Clear();
        m_spacingEdits[axis]->Clear();
    }
    m_refractionEdit->Clear();
    EnableControls(false);
    return true;
}

bool C3DObjectSettingsPage::UpdateControls() {
    C3DObject* object = GetObject();
    if (!AreControlsCreated() || object == nullptr)
        return true;
    SetPageState(kStateFilling);
    EnableControls(true);
    object->ClearMarkRecursive();
    ShowName(*m_name, object);
    ShowArraySettings();
    ShowRefraction();
    if (wxWindow* build = FindWindow(kBuildArrayButton))
        build->Enable(dynamic_cast<KTCloneObject*>(object) != nullptr);
    if (wxWindow* make = FindWindow(kMakeArrayButton)) {
        KTString caption;
        caption.LoadString(object->IsClone() ? kMakeArrayOfCloneTextId : kMakeArrayTextId);
        make->SetLabel(wxString::FromUTF8(caption.GetString()));
    }
    CheckBoxItem(this, kHiddenBox, object->IsHidden());
    CheckBoxItem(this, kLockedBox, object->IsLocked());
    ClearPageState(kStateFilling);
    return true;
}

void C3DObjectSettingsPage::RefuseCount(int axis, bool tell) {
    m_countRefused = false;
    ShowCount(axis);
    if (tell)
        platform::ShowMessageBox(KTCloneObject::GetArrayTooLargeText().GetString(),
                                 [] {
                                     KTString title;
                                     title.LoadString(kAppTitleId);
                                     return std::string(title.GetString());
                                 }(),
                                 platform::kMessageOk | platform::kMessageIconInformation);
    else
        platform::Beep();
}

void C3DObjectSettingsPage::Rename(bool selectText) {
    C3DObject* object = GetObject();
    CAppDoc* document = GetPageDocument();
    if (AreControlsCreated() && !IsFilling() && object != nullptr && document != nullptr) {
        const KTRenameResult result = RenameFromEdit(object, document, *m_name, kRenameStepId, this, false);
        if (result == KTRenameResult::kSame || result == KTRenameResult::kRenamed)
            SetTimeLineLabel(document, object->GetName());
    }
    if (selectText)
        SelectWholeText(m_name.get());
}

void C3DObjectSettingsPage::CommitCount(int axis, bool selectText) {
    KTPageEditContext page = EditContext();
    page.object = ArrayClone();
    m_countRefused = false;
    CommitValueEdit(CountValue(axis), page);
    if (m_countRefused)
        RefuseCount(axis, true);
    if (selectText)
        SelectWholeText(m_countEdits[axis].get());
}

void C3DObjectSettingsPage::CommitSpacing(int axis, bool selectText) {
    KTPageEditContext page = EditContext();
    page.object = ArrayClone();
    if (selectText)
        CommitValueOnReturn(SpacingValue(axis), page);
    else
        CommitValueEdit(SpacingValue(axis), page);
}

void C3DObjectSettingsPage::CommitRefraction(bool selectText) {
    // The step names no caller: the page hears the index it set and shows it in edit and spin.
    if (selectText)
        CommitValueOnReturn(RefractionValue(), EditContext(false));
    else
        CommitValueEdit(RefractionValue(), EditContext(false));
}

void C3DObjectSettingsPage::MakeArray() {
    CAppDoc* document = GetPageDocument();
    if (!AreControlsCreated() || GetObject() == nullptr || document == nullptr)
        return;
    auto* settings = new KTCloneArraySettings;
    settings->countX = int32_t(m_countEdits[0]->GetValue());
    settings->countY = int32_t(m_countEdits[1]->GetValue());
    settings->countZ = int32_t(m_countEdits[2]->GetValue());
    settings->spacingX = m_spacingEdits[0]->GetValue();
    settings->spacingY = m_spacingEdits[1]->GetValue();
    settings->spacingZ = m_spacingEdits[2]->GetValue();
    document->DuplicateAsClone(settings, true);
}

void C3DObjectSettingsPage::OnNotify(wxCommandEvent& event) {
    const int id = event.GetId();
    const int code = event.GetInt();
    const bool kill = code == KT_EN_KILLFOCUS;
    const bool enter = code == KTN_RETURN;
    if (id == kNameEdit && (kill || enter)) {
        Rename(enter);
    } else if (id == kRefractionEdit && (kill || enter)) {
        CommitRefraction(enter);
    } else if (const int count = IndexOfId(kCountEditIds, id); count >= 0 && (kill || enter)) {
        CommitCount(count, enter);
    } else if (const int spacing = IndexOfId(kSpacingEditIds, id); spacing >= 0 && (kill || enter)) {
        CommitSpacing(spacing, enter);
    } else if (code == KTN_MOUSEDOWN || code == KTN_MOUSEUP) {
        KTValueEdit value;
        if (id == kRefractionSpin)
            value = RefractionValue();
        else if (const int axis = IndexOfId(kCountSpinIds, id); axis >= 0)
            value = CountValue(axis);
        else if (const int axis2 = IndexOfId(kSpacingSpinIds, id); axis2 >= 0)
            value = SpacingValue(axis2);
        else {
            event.Skip();
            return;
        }
        if (code == KTN_MOUSEDOWN)
            m_drag.Begin(value, EditContext());
        else
            m_drag.End();
    } else {
        event.Skip();
    }
}

void C3DObjectSettingsPage::OnCheckBox(wxCommandEvent& event) {
    C3DObject* object = GetObject();
    const int id = event.GetId();
    if (id != kHiddenBox && id != kLockedBox) {
        event.Skip();
        return;
    }
    const KTPageEditContext page = EditContext();
    if (object == nullptr || !page.IsReady() || !page.HasTarget())
        return;
    const bool on = IsBoxItemChecked(this, id);
    if (id == kHiddenBox) {
        CommitStateChange(kHiddenStepId, page, on != object->IsHidden(), [object, on] { object->SetHidden(on); });
    } else if (on != object->IsLocked()) {
        // Locking changes no bounds.
        BeginUndoStepById(kLockedStepId, this);
        object->SetLocked(on);
        UndoManager::EndStep();
        page.document->OnSceneEdited();
    }
}

void C3DObjectSettingsPage::OnButton(wxCommandEvent& event) {
    if (event.GetId() == kMakeArrayButton)
        MakeArray();
    else if (event.GetId() == kBuildArrayButton) {
        if (CAppDoc* document = GetPageDocument())
            document->BuildArray();
    } else
        event.Skip();
}

void C3DObjectSettingsPage::OnSpin(wxSpinEvent& event) {
    const int id = event.GetId();
    if (id == kRefractionSpin) {
        const double index = m_refractionSpin->GetPos() / 1000.0;
        m_refractionEdit->SetValue(float(index), 3);
        if (C3DObject* object = GetObject(); object != nullptr && AreControlsCreated() && !IsFilling())
            object->SetRefractionIndex(index);
    } else if (const int axis = IndexOfId(kCountSpinIds, id); axis >= 0) {
        KTPageEditContext page = EditContext();
        page.object = ArrayClone();
        m_countRefused = false;
        m_drag.Step(CountValue(axis), page, m_countSpins[axis]->GetPos());
        if (m_countRefused)
            RefuseCount(axis, false);
    } else if (const int axis2 = IndexOfId(kSpacingSpinIds, id); axis2 >= 0) {
        KTPageEditContext page = EditContext();
        page.object = ArrayClone();
        m_drag.Step(SpacingValue(axis2), page, m_spacingSpins[axis2]->GetPos());
    }
    event.Skip();
}

void C3DObjectSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    if (!AreControlsCreated())
        return;
    C3DObject* object = GetObject();
    if (sender == nullptr || (sender != object && sender != GetCloneObject())) {
        if (sender != nullptr)
            sender->RemoveChangeListener(this);
        return;
    }
    if (object == nullptr)
        return;
    switch (changeCode) {
    case C3DObject::changeHidden:
        CheckBoxItem(this, kHiddenBox, object->IsHidden());
        break;
    case C3DObject::changeLocked:
        CheckBoxItem(this, kLockedBox, object->IsLocked());
        break;
    case C3DObject::changeRefractionIndex:
        ShowRefraction();
        break;
    case CNamedObject::changeName:
        if (UndoManager::GetStepCaller() != this)
            ShowName(*m_name, object);
        break;
    case KTCloneObject::changeArrayCountX:
    case KTCloneObject::changeArrayCountY:
    case KTCloneObject::changeArrayCountZ:
        ShowCount(changeCode - KTCloneObject::changeArrayCountX);
        break;
    case KTCloneObject::changeArraySpacingX:
    case KTCloneObject::changeArraySpacingY:
    case KTCloneObject::changeArraySpacingZ:
        ShowSpacing(changeCode - KTCloneObject::changeArraySpacingX);
        break;
    default:
        break;
    }
}
