#pragma once
// The page edit protocol: how a settings page turns a user edit into one undoable change of the scene.
// Each page names its controls, getters, setters, scales, undo string ids and variants; these functions
// do the rest, in the same order for every page.
//
// A: commit from the edit (kill focus, or KTN_RETURN, which then selects the edit's whole text): the
//    spin follows the value; with an object and a document, and a value that differs from the object's,
//    one undo step with the page's listener as its caller holds the setter; then the object's Rebuild
//    (geometry pages), the scene root's bounds and CAppDoc::OnSceneEdited, none of which the page hears
//    either. Text that is empty or not a
//    finite number commits nothing: the page beeps and the pair shows the object's value again.
// B: a spin drag is one undo step from KTN_MOUSEDOWN to KTN_MOUSEUP, with the setter and the follow-ups
//    of A for every position.
// C: buttons and check boxes (and the colour buttons' KT_BN_DOUBLECLICKED): the setter in one step when
//    the state differs from the object's, then the bounds and OnSceneEdited.
// While a page's controls are not created (state bit 0) or it fills or clears them (bit 1), every
// handler does nothing.

#include <cstdint>
#include <functional>

class C3DObject;
class CAppDoc;
class KTChangeListener;
class KTChangeObject;
class KTEditBase;
class KTFloatKeyStrokeEdit;
class KTSpinButtonControl;

// The value change the float variants ignore: the single-precision constant, widened.
inline constexpr double kPageChangeTolerance = 9.999999747378752e-06;
// The fine variant's (index of refraction).
inline constexpr double kPageFineChangeTolerance = 1e-10;

enum class KTValueVariant {
    // Scale 10 or 100: as A.
    kFloat,
    // Three decimals, scale 1000: its own change test, no spin update, no follow-ups (the change
    // notification refreshes edit and spin).
    kFineFloat,
    // Array counts, scale 1: the value truncated to an integer, no change test.
    kWholeNumber,
    // Rotation, one decimal, scale 1: no change test; the setter applies the difference; the views
    // are refreshed as after a rotation.
    kAngle,
};

// An edit and its spin; the spin's position is the value times the scale.
struct KTValueEditPair {
    KTFloatKeyStrokeEdit* edit = nullptr;
    KTSpinButtonControl* spin = nullptr;
    double scale = 10.0;
    unsigned decimals = 2;
};

// What a page names for one value edit.
struct KTValueEdit {
    KTValueEditPair pair;
    KTValueVariant variant = KTValueVariant::kFloat;
    unsigned undoStringId = 0;
    // The object's current value (for a vector, the edited component).
    std::function<double()> get;
    // The object's setter (for a vector, the whole vector with the component replaced).
    std::function<void(double)> set;
    // Geometry pages regenerate the object after the setter.
    bool rebuild = false;
    // Some pages open and close a drag's step only while the object is set.
    bool dragNeedsObject = false;
    // False: the float variant applies every value, equal or not.
    bool changeTest = true;
};

// The page side of an edit.
struct KTPageEditContext {
    // The page's own listener: the step's caller, muted while the step is open.
    KTChangeListener* listener = nullptr;
    // The page state (bit 0 controls created, bit 1 filling).
    uint32_t pageState = 0;
    // The object the page shows (its static); null when none.
    C3DObject* object = nullptr;
    // The page document; null when none.
    CAppDoc* document = nullptr;

    bool IsReady() const { return (pageState & 0x1) != 0 && (pageState & 0x2) == 0; }
    bool HasTarget() const { return object != nullptr && document != nullptr; }
};

// value * scale, clamped to the spin's range and truncated toward zero.
int SpinPosition(double value, double scale, int lower, int upper);
int SpinPosition(const KTValueEditPair& pair, double value);
// Pairs the edit with its spin: base 10, the range, and the spin right after the edit in tab order.
void PairEditWithSpin(const KTValueEditPair& pair, int lower, int upper);
// Writes the value into the edit (with the pair's decimals) and the spin.
void ShowValue(const KTValueEditPair& pair, double value);
// Selects the edit's whole text and shows its caret.
void SelectWholeText(KTEditBase* edit);

// A: the commit from the edit. True when an undo step was made.
bool CommitValueEdit(const KTValueEdit& value, const KTPageEditContext& page);
// The steps of A after the edit is read: the change test, the step with the setter and the follow-ups,
// for a value v (with an object and a document). True when an undo step was made.
bool ApplyEditedValue(const KTValueEdit& value, const KTPageEditContext& page, double v);
// A from KTN_RETURN: the commit, then the whole text selected.
bool CommitValueOnReturn(const KTValueEdit& value, const KTPageEditContext& page);

// B: one drag of a spin, one undo step. A page keeps one per spin (or per page).
class KTSpinDrag {
public:
    ~KTSpinDrag();
    // KTN_MOUSEDOWN.
    void Begin(const KTValueEdit& value, const KTPageEditContext& page);
    // Each position change: the edit shows it, takes the focus with its text selected, and the object
    // takes the value.
    void Step(const KTValueEdit& value, const KTPageEditContext& page, int position);
    // KTN_MOUSEUP (and a drag lost on the way).
    void End();
    bool IsOpen() const { return m_open; }

private:
    bool m_open = false;
};

// C: a button, check box or colour button. differs: the control's new state is not the object's (pass
// true for the colour buttons, which have no change test). True when an undo step was made.
bool CommitStateChange(unsigned undoStringId, const KTPageEditContext& page, bool differs,
                       const std::function<void()>& set);

// Steps after every setter: the rebuild (when asked), the scene root's bounds, the document's
// notification; the page's listener hears none of them.
void FinishObjectEdit(const KTPageEditContext& page, bool rebuild);

// The same after a rotation: the bounds, then CAppDoc::RefreshAfterTransformEdit (no modified mark).
void FinishTransformEdit(const KTPageEditContext& page);

// Whether a notification comes from the object the page shows; a stale notifier loses the listener.
bool AcceptNotifier(KTChangeListener* listener, KTChangeObject* notifier, const KTChangeObject* shown);
