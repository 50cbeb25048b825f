/*
 * Edits an object's name, flags and index of refraction, and passes array events on to a helper
 * that owns those controls. User input runs from the bound handlers through an undoable commit
 * into the object; changes made elsewhere come back through OnChange, which refreshes just the
 * control concerned. The created and filling bits of the page state guard both directions, so a
 * handler neither touches missing controls nor commits values the page itself is writing. The
 * edited object is fetched anew in each handler, since the selection can change between events.
 */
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

// Spin positions are thousandths, so this range stands for indices 1.000 to 1.500.
constexpr int kRefractionLower = 1000;
constexpr int kRefractionUpper = 1500;

} // namespace

C3DObjectSettingsPage::C3DObjectSettingsPage() : C3DObjectPropertyPage(kTemplateId) {}

// A page destroyed between mouse-down and mouse-up still ends its drag here.
C3DObjectSettingsPage::~C3DObjectSettingsPage() {
    m_drag.End();
}

// The control wrappers must exist before they are paired and before the created bit is set,
// because that bit is what lets the other methods dereference them. Setting it last keeps
// notifications raised during construction from reaching half-built controls.
bool C3DObjectSettingsPage::OnInitDialog() {
    C3DObjectPropertyPage::OnInitDialog();
    m_hidden = std::make_unique<KTCheckBox>(this, kHiddenBox, 0);
    m_locked = std::make_unique<KTCheckBox>(this, kLockedBox, 0);
    CheckBoxItem(this, kHiddenBox, false);
    CheckBoxItem(this, kLockedBox, false);
    m_name = std::make_unique<KTEdit>(this, kNameEdit, 0);
    m_array.Bind(this, 0);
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
    m_array.Clear();
    m_refractionEdit->Clear();
    EnableControls(false);
    return true;
}

bool C3DObjectSettingsPage::UpdateControls() {
    C3DObject* object = GetObject();
    if (!AreControlsCreated() || object == nullptr)
        return true;
    // While this bit is set, Rename and OnSpin commit nothing, so filling the controls cannot
    // write their values back into the object.
    SetPageState(kStateFilling);
    EnableControls(true);
    object->ClearMarkRecursive();
    ShowName(*m_name, object);
    m_array.Show(object);
    ShowRefraction();
    CheckBoxItem(this, kHiddenBox, object->IsHidden());
    CheckBoxItem(this, kLockedBox, object->IsLocked());
    ClearPageState(kStateFilling);
    return true;
}

// The edit's text is selected even when nothing could be committed, so Return always leaves it
// ready for retyping.
void C3DObjectSettingsPage::Rename(bool selectText) {
    C3DObject* object = GetObject();
    CAppDoc* document = GetPageDocument();
    if (AreControlsCreated() && !IsFilling() && object != nullptr && document != nullptr) {
        const KTRenameResult result = RenameFromEdit(object, document, *m_name, kRenameStepId, this, false);
        // An unchanged name also rewrites the timeline label; the other results leave the label
        // alone.
        if (result == KTRenameResult::kSame || result == KTRenameResult::kRenamed)
            SetTimeLineLabel(document, object->GetName());
    }
    if (selectText)
        SelectWholeText(m_name.get());
}

void C3DObjectSettingsPage::CommitRefraction(bool selectText) {
    // The step names no caller: the page hears the index it set and shows it in edit and spin.
    if (selectText)
        CommitValueOnReturn(RefractionValue(), EditContext(false));
    else
        CommitValueEdit(RefractionValue(), EditContext(false));
}

void C3DObjectSettingsPage::OnNotify(wxCommandEvent& event) {
    const int id = event.GetId();
    const int code = event.GetInt();
    const bool kill = code == KT_EN_KILLFOCUS;
    const bool enter = code == KTN_RETURN;
    if (id == kNameEdit && (kill || enter)) {
        Rename(enter);
    } else if (id == kRefractionEdit && (kill || enter)) {
        // Losing the focus and pressing Return both commit, but only Return selects the text
        // again.
        CommitRefraction(enter);
    } else if (m_array.OnNotify(event, EditContext())) {
    } else if (id == kRefractionSpin && (code == KTN_MOUSEDOWN || code == KTN_MOUSEUP)) {
        // OnSpin writes the intermediate indices without an undo step of its own; the press and
        // release here bracket them.
        if (code == KTN_MOUSEDOWN)
            m_drag.Begin(RefractionValue(), EditContext());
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
        // The comparison is passed along as the condition for a change, so ticking a box to the
        // state the object already has counts as none.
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
    // Until the controls exist the helper is given no object, whatever is selected. A button it
    // does not claim goes on to other handlers.
    if (!m_array.OnButton(event, AreControlsCreated() ? GetObject() : nullptr, GetPageDocument()))
        event.Skip();
}

void C3DObjectSettingsPage::OnSpin(wxSpinEvent& event) {
    const int id = event.GetId();
    if (id == kRefractionSpin) {
        // Position 1333 becomes 1.333, shown with three decimals.
        const double index = m_refractionSpin->GetPos() / 1000.0;
        m_refractionEdit->SetValue(float(index), 3);
        if (C3DObject* object = GetObject(); object != nullptr && AreControlsCreated() && !IsFilling())
            object->SetRefractionIndex(index);
    } else {
        m_array.OnSpin(event, EditContext());
    }
    event.Skip();
}

void C3DObjectSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    if (!AreControlsCreated())
        return;
    C3DObject* object = GetObject();
    // A sender that is neither the edited object nor the current clone is left over from an
    // earlier selection, so the page stops listening to it instead of showing its values.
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
        // A rename made from this page already has its text in the edit, so only changes from
        // other callers, undo included, rewrite it.
        if (UndoManager::GetStepCaller() != this)
            ShowName(*m_name, object);
        break;
    case KTCloneObject::changeArrayCountX:
    case KTCloneObject::changeArrayCountY:
    case KTCloneObject::changeArrayCountZ:
        // The difference of the codes serves as the axis: X gives 0, Y gives 1 and Z gives 2. The
        // three codes must stay consecutive, and likewise those for spacing.
        m_array.ShowCount(object, changeCode - KTCloneObject::changeArrayCountX);
        break;
    case KTCloneObject::changeArraySpacingX:
    case KTCloneObject::changeArraySpacingY:
    case KTCloneObject::changeArraySpacingZ:
        m_array.ShowSpacing(object, changeCode - KTCloneObject::changeArraySpacingX);
        break;
    default:
        break;
    }
}
