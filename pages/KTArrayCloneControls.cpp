/*
 * Ties the three count and three spacing edits of an object page, each paired with a spin, to the
 * array settings of a clone, and serves the make-array and build-array buttons. CountValue and
 * SpacingValue build a fresh descriptor on each call: the control pair plus get and set closures
 * around the clone. Commits, spin steps and drags work through these descriptors, so the clone's
 * setters are called from there alone. A refused count travels back through m_countRefused, which
 * a caller clears before the commit or step and reads after it. Bind has to create the controls
 * before a descriptor can point at them.
 */
#include "pages/KTArrayCloneControls.h"

#include "app/CAppDoc.h"
#include "foundation/KTString.h"
#include "pages/KTControls.h"
#include "pages/KTObjectPageSupport.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"
#include "scene/KTCloneObject.h"

#include <wx/spinbutt.h>
#include <wx/window.h>

#include <algorithm>
#include <string>

namespace {

constexpr int kCountLower = 0;
constexpr int kCountUpper = 1000;
// Limits of the spin position, not of the spacing itself: SpacingValue pairs the controls with a
// factor of 100, so position 250 stands for 2.50.
constexpr int kSpacingLower = -10000;
constexpr int kSpacingUpper = 10000;
constexpr unsigned kAppTitleId = 0xE000;

// Any axis other than 0 and 1 reads z, as the setters below do.
int32_t Count(const KTCloneArraySettings& settings, int axis) {
    return axis == 0 ? settings.countX : axis == 1 ? settings.countY : settings.countZ;
}

double Spacing(const KTCloneArraySettings& settings, int axis) {
    return axis == 0 ? settings.spacingX : axis == 1 ? settings.spacingY : settings.spacingZ;
}

} // namespace

KTArrayCloneControls::KTArrayCloneControls() = default;

// The body runs before the members are destroyed, so a drag still open is ended while its edits
// and spins exist.
KTArrayCloneControls::~KTArrayCloneControls() {
    m_drag.End();
}

void KTArrayCloneControls::Bind(wxWindow* page, int tabFlag) {
    m_page = page;
    for (int axis = 0; axis < 3; ++axis) {
        m_countEdits[axis] = std::make_unique<KTFloatKeyStrokeEdit>(page, kCountEditIds[axis], tabFlag);
        m_countSpins[axis] = std::make_unique<KTSpinButtonControl>(page, kCountSpinIds[axis]);
        // Just the pair of the descriptor is needed here, so a null object will do. Both controls
        // of the axis must exist by now, because the pair takes their raw pointers.
        PairEditWithSpin(CountValue(nullptr, axis).pair, kCountLower, kCountUpper);
    }
    for (int axis = 0; axis < 3; ++axis) {
        m_spacingEdits[axis] = std::make_unique<KTFloatKeyStrokeEdit>(page, kSpacingEditIds[axis], tabFlag);
        m_spacingSpins[axis] = std::make_unique<KTSpinButtonControl>(page, kSpacingSpinIds[axis]);
        PairEditWithSpin(SpacingValue(nullptr, axis).pair, kSpacingLower, kSpacingUpper);
    }
}

// A null object fails the cast and gives null as well. After a non-null answer callers dereference
// GetArraySettings() without testing it again.
KTCloneObject* KTArrayCloneControls::ArrayClone(C3DObject* object) {
    auto* clone = dynamic_cast<KTCloneObject*>(object);
    return clone != nullptr && clone->GetArraySettings() != nullptr ? clone : nullptr;
}

// The closures hold the clone and this as raw pointers, so a descriptor must not outlive either.
// Without an array clone get answers 0 and set does nothing, which keeps a plain object unchanged.
KTValueEdit KTArrayCloneControls::CountValue(C3DObject* object, int axis) {
    KTValueEdit value;
    value.pair = {m_countEdits[axis].get(), m_countSpins[axis].get(), 1.0, 0};
    value.variant = KTValueVariant::kWholeNumber;
    value.undoStringId = kCountStepId;
    KTCloneObject* clone = ArrayClone(object);
    value.get = [clone, axis] { return clone != nullptr ? double(Count(*clone->GetArraySettings(), axis)) : 0.0; };
    value.set = [this, clone, axis](double v) {
        if (clone == nullptr)
            return;
        // Converting a double outside the int range is undefined, so the value is clamped first:
        // 3000000000 becomes 2147483647. The cast then drops any fraction, 2.9 giving 2. Whether
        // the count is acceptable is left to the clone.
        const int count = int(std::clamp(v, -2147483648.0, 2147483647.0));
        const bool taken = axis == 0   ? clone->SetArrayCountX(count)
                           : axis == 1 ? clone->SetArrayCountY(count)
                                       : clone->SetArrayCountZ(count);
        // The setter closure returns nothing, so the refusal is left in this member for the
        // caller. Each call overwrites it.
        m_countRefused = !taken;
    };
    return value;
}

KTValueEdit KTArrayCloneControls::SpacingValue(C3DObject* object, int axis) {
    KTValueEdit value;
    // Factor 100 and two decimals, against 1 and none for a count.
    value.pair = {m_spacingEdits[axis].get(), m_spacingSpins[axis].get(), 100.0, 2};
    value.undoStringId = kSpacingStepId;
    value.changeTest = false;
    KTCloneObject* clone = ArrayClone(object);
    value.get = [clone, axis] { return clone != nullptr ? Spacing(*clone->GetArraySettings(), axis) : 0.0; };
    // Spacings have no refusal path, so this closure needs no access to the controls' own state.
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

// The descriptor supplies the pair only; the number is read straight from the clone, so text typed
// but not committed is replaced.
void KTArrayCloneControls::ShowCount(C3DObject* object, int axis) {
    KTCloneObject* clone = ArrayClone(object);
    ShowValue(CountValue(object, axis).pair, clone != nullptr ? Count(*clone->GetArraySettings(), axis) : 0);
}

void KTArrayCloneControls::ShowSpacing(C3DObject* object, int axis) {
    KTCloneObject* clone = ArrayClone(object);
    ShowValue(SpacingValue(object, axis).pair, clone != nullptr ? Spacing(*clone->GetArraySettings(), axis) : 0.0);
}

void KTArrayCloneControls::Show(C3DObject* object) {
    for (int axis = 0; axis < 3; ++axis) {
        ShowCount(object, axis);
        ShowSpacing(object, axis);
    }
    // Without an object the edits above have already been set to zeros, while the two buttons keep
    // the state they last had.
    if (m_page == nullptr || object == nullptr)
        return;
    // This asks for any clone, with or without array settings, whereas the edits need an object
    // that passes ArrayClone.
    if (wxWindow* build = m_page->FindWindow(kBuildArrayButton))
        build->Enable(dynamic_cast<KTCloneObject*>(object) != nullptr);
    if (wxWindow* make = m_page->FindWindow(kMakeArrayButton)) {
        KTString caption;
        caption.LoadString(object->IsClone() ? kMakeArrayOfCloneTextId : kMakeArrayTextId);
        make->SetLabel(wxString::FromUTF8(caption.GetString()));
    }
}

// The null tests allow this call before Bind has created the edits.
void KTArrayCloneControls::Clear() {
    for (int axis = 0; axis < 3; ++axis) {
        if (m_countEdits[axis] != nullptr)
            m_countEdits[axis]->Clear();
        if (m_spacingEdits[axis] != nullptr)
            m_spacingEdits[axis]->Clear();
    }
}

void KTArrayCloneControls::RefuseCount(C3DObject* object, int axis, bool tell) {
    // The flag is reset and the stored count shown before the message opens. If the edit loses
    // focus to the message, the commit that follows reads the stored count and not the refused one
    // again.
    m_countRefused = false;
    ShowCount(object, axis);
    if (tell) {
        KTString title;
        title.LoadString(kAppTitleId);
        platform::ShowMessageBox(KTCloneObject::GetArrayTooLargeText().GetString(), title.GetString(),
                                 platform::kMessageOk | platform::kMessageIconInformation);
    } else {
        platform::Beep();
    }
}

// Runs the commit with the page's object replaced by the array clone, or by null for a plain
// object. The selection comes last so that it covers the text left after a refusal has put the
// stored count back.
void KTArrayCloneControls::CommitCount(const KTPageEditContext& page, int axis, bool selectText) {
    C3DObject* object = page.object;
    KTPageEditContext clonePage = page;
    clonePage.object = ArrayClone(object);
    // Cleared first, so that a refusal left from an earlier call is not reported for this commit.
    m_countRefused = false;
    CommitValueEdit(CountValue(object, axis), clonePage);
    if (m_countRefused)
        RefuseCount(object, axis, true);
    if (selectText)
        SelectWholeText(m_countEdits[axis].get());
}

// Enter goes through CommitValueOnReturn and loss of focus through CommitValueEdit. CommitCount
// has to select the text itself because a refusal may rewrite it after the commit.
void KTArrayCloneControls::CommitSpacing(const KTPageEditContext& page, int axis, bool selectText) {
    KTPageEditContext clonePage = page;
    clonePage.object = ArrayClone(page.object);
    if (selectText)
        CommitValueOnReturn(SpacingValue(page.object, axis), clonePage);
    else
        CommitValueEdit(SpacingValue(page.object, axis), clonePage);
}

// The event's id names the control and its int the notification code. An edit's id with a code
// other than kill focus or Enter matches no later branch either and ends in false.
bool KTArrayCloneControls::OnNotify(wxCommandEvent& event, const KTPageEditContext& page) {
    const int id = event.GetId();
    const int code = event.GetInt();
    const bool kill = code == KT_EN_KILLFOCUS;
    const bool enter = code == KTN_RETURN;
    if (const int count = IndexOfId(kCountEditIds, id); count >= 0 && (kill || enter)) {
        CommitCount(page, count, enter);
        return true;
    }
    if (const int spacing = IndexOfId(kSpacingEditIds, id); spacing >= 0 && (kill || enter)) {
        CommitSpacing(page, spacing, enter);
        return true;
    }
    if (code != KTN_MOUSEDOWN && code != KTN_MOUSEUP)
        return false;
    KTValueEdit value;
    if (const int axis = IndexOfId(kCountSpinIds, id); axis >= 0)
        value = CountValue(page.object, axis);
    else if (const int axis2 = IndexOfId(kSpacingSpinIds, id); axis2 >= 0)
        value = SpacingValue(page.object, axis2);
    else
        return false;
    // Press and release bracket the steps that OnSpin makes in between. Begin gets the page as it
    // came, not one narrowed to the array clone.
    if (code == KTN_MOUSEDOWN)
        m_drag.Begin(value, page);
    else
        m_drag.End();
    return true;
}

// The position is read from the bound spin, not from the event, and handed to the drag together
// with a newly built descriptor.
bool KTArrayCloneControls::OnSpin(wxSpinEvent& event, const KTPageEditContext& page) {
    const int id = event.GetId();
    KTPageEditContext clonePage = page;
    clonePage.object = ArrayClone(page.object);
    if (const int axis = IndexOfId(kCountSpinIds, id); axis >= 0) {
        m_countRefused = false;
        m_drag.Step(CountValue(page.object, axis), clonePage, m_countSpins[axis]->GetPos());
        // A refusal only beeps here, since steps arrive while the mouse button may be held and a
        // message box would cut into the drag.
        if (m_countRefused)
            RefuseCount(page.object, axis, false);
        return true;
    }
    if (const int axis = IndexOfId(kSpacingSpinIds, id); axis >= 0) {
        m_drag.Step(SpacingValue(page.object, axis), clonePage, m_spacingSpins[axis]->GetPos());
        return true;
    }
    return false;
}

// Takes the numbers from the edits and not from a clone, so values typed for a plain object count
// here. The casts drop fractions, 3.7 giving 3. The settings object is handed over as a raw
// pointer and neither kept nor deleted here.
void KTArrayCloneControls::MakeArray(CAppDoc* document) {
    auto* settings = new KTCloneArraySettings;
    settings->countX = int32_t(m_countEdits[0]->GetValue());
    settings->countY = int32_t(m_countEdits[1]->GetValue());
    settings->countZ = int32_t(m_countEdits[2]->GetValue());
    settings->spacingX = m_spacingEdits[0]->GetValue();
    settings->spacingY = m_spacingEdits[1]->GetValue();
    settings->spacingZ = m_spacingEdits[2]->GetValue();
    document->DuplicateAsClone(settings, true);
}

bool KTArrayCloneControls::OnButton(wxCommandEvent& event, C3DObject* object, CAppDoc* document) {
    if (event.GetId() == kMakeArrayButton) {
        // Testing the first edit stands for all six, because Bind creates them together and
        // MakeArray dereferences every one. The button still counts as handled when nothing could
        // be made.
        if (m_countEdits[0] != nullptr && object != nullptr && document != nullptr)
            MakeArray(document);
        return true;
    }
    if (event.GetId() == kBuildArrayButton) {
        if (document != nullptr)
            document->BuildArray();
        return true;
    }
    return false;
}
