/*
 * Gives object property pages their common work: renaming an object from an edit, reading and
 * setting check boxes, and turning the events of edit and spin pairs into value changes.
 * OnValuePairNotify finds the pair an event belongs to and asks the caller's function for the
 * value to commit or drag. KTOriginPivotControls builds on it with six pairs, slots 0 to 2 for the
 * origin's x, y and z and 3 to 5 for the pivot's. Call its Bind first. A spin drag begins and ends
 * in OnNotify and advances in OnSpin, with m_drag carrying it between them.
 */
#include "pages/KTObjectPageSupport.h"

#include "app/CAppDoc.h"
#include "editors/CAnimationTimeLine.h"
#include "editors/CAnimationToolbar.h"
#include "foundation/UndoManager.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"
#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"

#include <wx/checkbox.h>
#include <wx/spinbutt.h>
#include <wx/window.h>

namespace {

constexpr unsigned kNameInUseId = 10102;
constexpr unsigned kAppTitleId = 0xE000;
constexpr int kPointLower = -10000;
constexpr int kPointUpper = 10000;

KTString LoadText(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

} // namespace

// The UTF-8 buffer may be a temporary that ends with this statement, so its data pointer must not
// be kept in a variable.
KTString EditText(const KTEditBase& edit) {
    return KTString(edit.GetText().utf8_str().data());
}

void SetTimeLineLabel(CAppDoc* document, const KTString& text) {
    if (document == nullptr)
        return;
    if (CAnimationToolbar* toolbar = document->GetAnimationToolbar())
        if (CAnimationTimeLine* timeLine = toolbar->GetTimeLine())
            timeLine->SetLabelText(text);
}

void ShowNameInUse() {
    platform::ShowMessageBox(LoadText(kNameInUseId).GetString(), LoadText(kAppTitleId).GetString(),
                             platform::kMessageOk | platform::kMessageIconInformation);
}

// Without a document or a scene no name is available, so RenameFromEdit refuses the change.
bool IsNameAvailable(CAppDoc* document, const KTString& text) {
    CSceneObject* scene = document != nullptr ? document->GetScene() : nullptr;
    return scene != nullptr && scene->IsNameAvailable(text.GetString());
}

// Needs a non-null object. Empty text leaves both the object and the edit alone, and an unchanged
// name returns before the availability test, so neither shows the notice nor records a step.
KTRenameResult RenameFromEdit(C3DObject* object, CAppDoc* document, KTEditBase& edit, unsigned stepId,
                              KTChangeListener* caller, bool descriptionFirst) {
    const KTString text = EditText(edit);
    if (text.IsEmpty())
        return KTRenameResult::kEmpty;
    if (text == object->GetName())
        return KTRenameResult::kSame;
    if (!IsNameAvailable(document, text)) {
        // The old name goes back before the notice appears. If the notice moves the focus and the
        // rename runs again, the text then equals the name and the call ends as kSame.
        ShowName(edit, object);
        ShowNameInUse();
        return KTRenameResult::kRefused;
    }
    // Name and description change within one undo step, so a single undo restores both. The flag
    // decides only which is set first; both get the same text.
    BeginUndoStepById(stepId, caller);
    if (descriptionFirst)
        object->SetDescription(text);
    object->SetName(text);
    if (!descriptionFirst)
        object->SetDescription(text);
    UndoManager::EndStep();
    return KTRenameResult::kRenamed;
}

void ShowName(KTEditBase& edit, const C3DObject* object) {
    edit.SetText(wxString::FromUTF8(object->GetName().GetString()));
}

// An id that is missing or is no check box is ignored. SetValue sends no wxEVT_CHECKBOX, so the
// page's click handler does not run.
void CheckBoxItem(wxWindow* page, int id, bool on) {
    if (auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(id)))
        box->SetValue(on);
}

bool IsBoxItemChecked(wxWindow* page, int id) {
    auto* box = dynamic_cast<wxCheckBox*>(page->FindWindow(id));
    return box != nullptr && box->GetValue();
}

void PairControls(KTBoundControl* edit, KTSpinButtonControl* spin, int lower, int upper) {
    spin->SetBase(10);
    spin->SetRange(lower, upper);
    // Puts the spin button right after its edit in the tab order; wxWidgets needs both to have the
    // same parent.
    if (edit->GetWindow() != nullptr && spin->GetWindow() != nullptr)
        spin->GetWindow()->MoveAfterInTabOrder(edit->GetWindow());
}

// The id arrays run in parallel: editIds[i], spinIds[i] and value(i) belong to one pair. The value
// is built only when an id and its code match. False means that the event is not for these pairs,
// so the caller can handle it otherwise.
bool OnValuePairNotify(wxCommandEvent& event, const int* editIds, const int* spinIds, int count,
                       const std::function<KTValueEdit(int)>& value, const KTPageEditContext& page,
                       KTSpinDrag& drag) {
    const int code = event.GetInt();
    for (int i = 0; i < count; ++i) {
        if (editIds[i] == event.GetId() && code == KT_EN_KILLFOCUS) {
            CommitValueEdit(value(i), page);
            return true;
        }
        if (editIds[i] == event.GetId() && code == KTN_RETURN) {
            CommitValueOnReturn(value(i), page);
            return true;
        }
        if (spinIds[i] == event.GetId() && code == KTN_MOUSEDOWN) {
            drag.Begin(value(i), page);
            return true;
        }
        // Closes the drag opened by the mouse-down above; End needs no value, since the drag was
        // told its pair at the start.
        if (spinIds[i] == event.GetId() && code == KTN_MOUSEUP) {
            drag.End();
            return true;
        }
    }
    return false;
}

// Works on its own copy, so the caller's vector stays as it was: (1, 2, 3) with axis 1 and value 9
// gives (1, 9, 3). An axis other than 0 or 1 means z.
CVector WithComponent(CVector vector, int axis, double value) {
    (axis == 0 ? vector.x : axis == 1 ? vector.y : vector.z) = value;
    return vector;
}

double Component(const CVector& vector, int axis) {
    return axis == 0 ? vector.x : axis == 1 ? vector.y : vector.z;
}

KTOriginPivotControls::KTOriginPivotControls() = default;
KTOriginPivotControls::~KTOriginPivotControls() = default;

void KTOriginPivotControls::Bind(wxWindow* page, int tabFlag) {
    m_page = page;
    for (int i = 0; i < 6; ++i) {
        m_edits[i] = std::make_unique<KTFloatKeyStrokeEdit>(page, kEditIds[i], tabFlag);
        m_spins[i] = std::make_unique<KTSpinButtonControl>(page, kSpinIds[i]);
        // The same 100.0 and 2 appear again in ShowPoint and Value; change them together, or the
        // pair would be set up one way and shown or edited another.
        PairEditWithSpin({m_edits[i].get(), m_spins[i].get(), 100.0, 2}, kPointLower, kPointUpper);
    }
}

void KTOriginPivotControls::ShowPoint(Point point, const C3DObject* object) {
    if (m_page == nullptr || object == nullptr)
        return;
    const CVector value = point == kOrigin ? object->GetWorldOrigin() : object->GetWorldPivot();
    for (int axis = 0; axis < 3; ++axis) {
        // Needs kOrigin to be 0 and kPivot 1. The pivot's y is slot 1 * 3 + 1 = 4, which Value
        // turns back into the pivot and axis 4 % 3 = 1.
        const int index = point * 3 + axis;
        ShowValue({m_edits[index].get(), m_spins[index].get(), 100.0, 2}, Component(value, axis));
        // Repaints at once instead of waiting for the next paint event, so the numbers keep up
        // with a run of quick changes.
        if (wxWindow* window = m_edits[index]->GetWindow())
            window->Update();
    }
}

void KTOriginPivotControls::ShowPivotGroup(bool show) {
    if (m_page == nullptr)
        return;
    for (int id : kPivotLabelIds)
        if (wxWindow* window = m_page->FindWindow(id))
            window->Show(show);
    for (int i = 3; i < 6; ++i) {
        if (wxWindow* window = m_edits[i]->GetWindow())
            window->Show(show);
        if (wxWindow* window = m_spins[i]->GetWindow())
            window->Show(show);
    }
}

void KTOriginPivotControls::Clear() {
    // The null test lets this run before Bind. The spin buttons keep their positions.
    for (auto& edit : m_edits)
        if (edit != nullptr)
            edit->Clear();
}

// Packs one slot for the commit and drag code. The functions hold the object's raw pointer and a
// copy of afterSet, so they may outlive the binding but not the object; the pair points to
// controls owned here. With a null object, get gives 0 and set does nothing.
KTValueEdit KTOriginPivotControls::Value(int index, C3DObject* object, const Binding& binding) const {
    const Point point = index < 3 ? kOrigin : kPivot;
    const int axis = index % 3;
    KTValueEdit value;
    value.pair = {m_edits[index].get(), m_spins[index].get(), 100.0, 2};
    value.undoStringId = binding.undoStringId;
    value.dragNeedsObject = binding.dragNeedsObject;
    value.get = [object, point, axis] {
        if (object == nullptr)
            return 0.0;
        return Component(point == kOrigin ? object->GetWorldOrigin() : object->GetWorldPivot(), axis);
    };
    value.set = [object, point, axis, after = binding.afterSet](double v) {
        if (object == nullptr)
            return;
        // Reads the point again at each set, so the other two components keep their present
        // values.
        if (point == kOrigin)
            object->SetWorldOrigin(WithComponent(object->GetWorldOrigin(), axis, v));
        else
            object->SetWorldPivot(WithComponent(object->GetWorldPivot(), axis, v));
        // Runs after the object has changed, so the callback already reads the new point.
        if (after)
            after(point);
    };
    return value;
}

int KTOriginPivotControls::EditIndex(int id) const {
    return IndexOfId(kEditIds, id);
}

int KTOriginPivotControls::SpinIndex(int id) const {
    return IndexOfId(kSpinIds, id);
}

bool KTOriginPivotControls::OnNotify(wxCommandEvent& event, const KTPageEditContext& page,
                                     const Binding& binding) {
    if (m_page == nullptr)
        return false;
    return OnValuePairNotify(
        event, kEditIds, kSpinIds, 6, [&](int index) { return Value(index, page.object, binding); }, page, m_drag);
}

bool KTOriginPivotControls::OnSpin(wxSpinEvent& event, const KTPageEditContext& page, const Binding& binding) {
    // Without a bound page the index is -1, so the event is turned down before m_spins is touched.
    const int spin = m_page != nullptr ? SpinIndex(event.GetId()) : -1;
    if (spin < 0)
        return false;
    m_drag.Step(Value(spin, page.object, binding), page, m_spins[spin]->GetPos());
    return true;
}
