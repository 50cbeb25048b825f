/*
 * Carries a user's edit from a page's controls to the scene object as one undoable change. Commits
 * from an edit and positions of a spin drag meet in ApplyValue, which tests for a change, calls
 * the setter and runs the follow-ups; a commit opens its own undo step there, while a drag keeps
 * one step open from Begin to End. State changes of buttons take a shorter path with the same
 * follow-ups. During the follow-ups the page's listener is muted, so the page does not react to
 * its own edit.
 */
#include "pages/KTPageProtocol.h"

#include "app/CAppDoc.h"
#include "foundation/KTChangeObject.h"
#include "foundation/UndoManager.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"
#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"

#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

namespace {

// The tolerance is absolute, not relative. With kFloat, going from 2.0 to 2.000005 is no change
// and to 2.00002 is one; with kFineFloat both are changes. Whole numbers and angles always count
// as changed.
bool NoChange(const KTValueEdit& edit, double current, double value) {
    if (!edit.changeTest)
        return false;
    switch (edit.variant) {
    case KTValueVariant::kFloat:
        return std::fabs(current - value) <= kPageChangeTolerance;
    case KTValueVariant::kFineFloat:
        return std::fabs(current - value) <= kPageFineChangeTolerance;
    case KTValueVariant::kWholeNumber:
    case KTValueVariant::kAngle:
        return false;
    }
    return false;
}

double ReadValue(const KTValueEdit& value) {
    const double v = value.pair.edit->GetValue();
    // Truncation goes toward zero: 3.9 becomes 3 and -2.7 becomes -2.
    return value.variant == KTValueVariant::kWholeNumber ? std::trunc(v) : v;
}

// Steps 5 to 8 and 10 to 12 of a commit, opening the step or inside the drag's.
bool ApplyValue(const KTValueEdit& value, const KTPageEditContext& page, double v, bool openStep) {
    // Without a getter the current value counts as 0, so a tested float value of 0 is then dropped
    // as unchanged.
    const double current = value.get ? value.get() : 0.0;
    if (NoChange(value, current, v))
        return false;
    if (openStep)
        BeginUndoStepById(value.undoStringId, page.listener);
    if (value.set)
        value.set(v);
    // For a commit the step is closed before the follow-ups run, so they are not part of it; in a
    // drag they run while the drag's step is still open.
    if (openStep)
        UndoManager::EndStep();
    if (value.variant == KTValueVariant::kAngle)
        FinishTransformEdit(page);
    else if (value.variant != KTValueVariant::kFineFloat)
        FinishObjectEdit(page, value.rebuild);
    return true;
}

// The follow-ups of the page's own edit are not heard by the page either.
class MutedListener {
public:
    // Saves the active count and sets it to 0; the destructor puts it back on every way out of the
    // scope. Nesting works, since an inner instance saves and restores 0. The listener must
    // outlive this object.
    explicit MutedListener(KTChangeListener* listener) : m_listener(listener) {
        if (m_listener != nullptr) {
            m_count = m_listener->GetActiveCount();
            m_listener->SetActiveCount(0);
        }
    }
    ~MutedListener() {
        if (m_listener != nullptr)
            m_listener->SetActiveCount(m_count);
    }
    MutedListener(const MutedListener&) = delete;
    MutedListener& operator=(const MutedListener&) = delete;

private:
    KTChangeListener* m_listener;
    int m_count = 0;
};

} // namespace

int SpinPosition(double value, double scale, int lower, int upper) {
    // std::clamp requires lower <= upper, so a reversed range is swapped first.
    if (lower > upper)
        std::swap(lower, upper);
    const double position = value * scale;
    // NaN would pass through the clamp and its conversion to int is undefined.
    if (std::isnan(position))
        return lower;
    // Clamping comes before the conversion so that the result fits an int. With scale 100 and
    // range -10000 to 10000, 12.345 gives 1234 and 150 gives 10000.
    return int(std::trunc(std::clamp(position, double(lower), double(upper))));
}

int SpinPosition(const KTValueEditPair& pair, double value) {
    // Without a spin the range stays 0 to 0, so the result is 0.
    int lower = 0;
    int upper = 0;
    if (pair.spin != nullptr)
        pair.spin->GetRange(lower, upper);
    return SpinPosition(value, pair.scale, lower, upper);
}

void PairEditWithSpin(const KTValueEditPair& pair, int lower, int upper) {
    if (pair.spin == nullptr)
        return;
    pair.spin->SetBase(10);
    pair.spin->SetRange(lower, upper);
    // The tab order can only be set once both windows exist; base and range are set regardless.
    if (pair.edit != nullptr && pair.edit->GetWindow() != nullptr && pair.spin->GetWindow() != nullptr)
        pair.spin->GetWindow()->MoveAfterInTabOrder(pair.edit->GetWindow());
}

void ShowValue(const KTValueEditPair& pair, double value) {
    if (pair.edit != nullptr)
        pair.edit->SetValue(float(value), pair.decimals);
    // The spin is computed from the value passed in, not from the rounded text of the edit.
    if (pair.spin != nullptr)
        pair.spin->SetPos(SpinPosition(pair, value));
}

void SelectWholeText(KTEditBase* edit) {
    if (edit == nullptr)
        return;
    if (auto* text = dynamic_cast<wxTextCtrl*>(edit->GetWindow())) {
        // In wxTextCtrl the pair -1, -1 selects everything. Windows of other kinds are left alone.
        text->SetSelection(-1, -1);
    }
}

bool CommitValueEdit(const KTValueEdit& value, const KTPageEditContext& page) {
    if (!page.IsReady() || value.pair.edit == nullptr)
        return false;
    // Text that is no finite number changes nothing: the pair shows the object's value again.
    if (!value.pair.edit->HasFiniteValue()) {
        // Without an object and a document there is no value to go back to, so the bad text stays
        // and no beep sounds.
        if (page.HasTarget()) {
            platform::Beep();
            if (value.get)
                ShowValue(value.pair, value.get());
        }
        return false;
    }
    // This runs before the target test, so the spin follows the typed text even when no object is
    // set. The fine variant is left out because its spin is refreshed by the change notification.
    if (value.variant != KTValueVariant::kFineFloat && value.pair.spin != nullptr)
        value.pair.spin->SetPos(SpinPosition(value.pair, ReadValue(value)));
    if (!page.HasTarget())
        return false;
    return ApplyValue(value, page, ReadValue(value), true);
}

// Checks the target but not the page state, so a caller that may run during filling has to test
// IsReady itself.
bool ApplyEditedValue(const KTValueEdit& value, const KTPageEditContext& page, double v) {
    if (!page.HasTarget())
        return false;
    if (value.variant == KTValueVariant::kWholeNumber)
        v = std::trunc(v);
    return ApplyValue(value, page, v, true);
}

bool CommitValueOnReturn(const KTValueEdit& value, const KTPageEditContext& page) {
    const bool committed = CommitValueEdit(value, page);
    // The text is selected whether or not the commit made a step, so the next typing replaces it.
    SelectWholeText(value.pair.edit);
    return committed;
}

KTSpinDrag::~KTSpinDrag() {
    End();
}

void KTSpinDrag::Begin(const KTValueEdit& value, const KTPageEditContext& page) {
    // A second Begin during an open drag is ignored, which keeps the whole drag in one step.
    if (m_open || (value.dragNeedsObject && page.object == nullptr))
        return;
    // Remembers whether a step was really opened, so End closes only a step that Begin got.
    m_open = BeginUndoStepById(value.undoStringId, page.listener);
}

void KTSpinDrag::Step(const KTValueEdit& value, const KTPageEditContext& page, int position) {
    KTFloatKeyStrokeEdit* edit = value.pair.edit;
    // Only the filling bit is tested here; the edit follows the spin even without a target, and
    // the full test comes before the object is touched.
    if (edit == nullptr || (page.pageState & 0x2) != 0)
        return;
    // A scale of 0 is taken as 1 to avoid a division by zero. With scale 100, position 1234 shows
    // as 12.34.
    const double scale = value.pair.scale != 0.0 ? value.pair.scale : 1.0;
    edit->SetValue(float(position / scale), value.pair.decimals);
    if (wxWindow* window = edit->GetWindow()) {
        window->SetFocus();
        SelectWholeText(edit);
    }
    // The value is read back from the edit, so the object gets what the edit reports and not the
    // raw quotient. No step is opened here, because Begin has done that.
    if (page.IsReady() && page.HasTarget())
        ApplyValue(value, page, ReadValue(value), false);
    // The window is fetched again because the setter's notifications may have changed the binding;
    // Update paints the number at once while the drag goes on.
    if (wxWindow* window = edit->GetWindow())
        window->Update();
}

void KTSpinDrag::End() {
    if (!m_open)
        return;
    // Cleared before EndStep, so a call that comes back here cannot close a second step.
    m_open = false;
    UndoManager::EndStep();
}

bool CommitStateChange(unsigned undoStringId, const KTPageEditContext& page, bool differs,
                       const std::function<void()>& set) {
    // An unchanged state leaves no empty step in the undo history.
    if (!page.IsReady() || !page.HasTarget() || !differs)
        return false;
    BeginUndoStepById(undoStringId, page.listener);
    if (set)
        set();
    UndoManager::EndStep();
    FinishObjectEdit(page, false);
    return true;
}

void FinishObjectEdit(const KTPageEditContext& page, bool rebuild) {
    // Has to be a named local, so that the listener stays muted until the function returns, early
    // return included.
    MutedListener muted(page.listener);
    // The rebuild comes before UpdateBounds so that the bounds follow the new geometry, and it
    // runs even without a document.
    if (rebuild && page.object != nullptr)
        page.object->Rebuild();
    if (page.document == nullptr)
        return;
    if (CSceneObject* scene = page.document->GetScene())
        scene->UpdateBounds();
    page.document->OnSceneEdited();
}

// A rotation leaves the geometry as it is, so there is no rebuild here, only new bounds and a
// refresh.
void FinishTransformEdit(const KTPageEditContext& page) {
    MutedListener muted(page.listener);
    if (page.document == nullptr)
        return;
    if (CSceneObject* scene = page.document->GetScene())
        scene->UpdateBounds();
    page.document->RefreshAfterTransformEdit();
}

// After a page moves from object A to B, a late notification from A is refused and the listener is
// taken off A, so A does not call again. A null notifier is refused too, even when no object is
// shown.
bool AcceptNotifier(KTChangeListener* listener, KTChangeObject* notifier, const KTChangeObject* shown) {
    if (notifier != nullptr && notifier == shown)
        return true;
    if (notifier != nullptr && listener != nullptr)
        notifier->RemoveChangeListener(listener);
    return false;
}
