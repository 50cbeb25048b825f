#pragma once
// What the object, light and camera pages share beyond the edit protocol: the state bits of a page,
// the origin and pivot edits of the position pages, the name check of a rename and the time line's
// label.

#include "foundation/CVector.h"
#include "foundation/KTString.h"
#include "pages/KTPageProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class C3DObject;
class CAppDoc;
class KTBoundControl;
class KTEditBase;
class KTFloatKeyStrokeEdit;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;
class wxWindow;

// The state bits of a settings page: bit 0 controls created, bit 1 filling.
class KTPageStateBits {
public:
    static constexpr uint32_t kStateCreated = 0x1;
    static constexpr uint32_t kStateFilling = 0x2;

    uint32_t GetPageState() const { return m_pageState; }
    bool AreControlsCreated() const { return (m_pageState & kStateCreated) != 0; }
    bool IsFilling() const { return (m_pageState & kStateFilling) != 0; }

protected:
    void SetPageState(uint32_t bits) { m_pageState |= bits; }
    void ClearPageState(uint32_t bits) { m_pageState &= ~bits; }

private:
    uint32_t m_pageState = 0;
};

// The edit's text as a string of the scene.
KTString EditText(const KTEditBase& edit);
// The document's animation tool bar's time line shows the text, when both exist.
void SetTimeLineLabel(CAppDoc* document, const KTString& text);
// Tells the user that the name is used in the scene already.
void ShowNameInUse();
// Whether the document's scene takes the text as a new name.
bool IsNameAvailable(CAppDoc* document, const KTString& text);
// A rename from a name edit: the typed text, unless empty or the current name, becomes the object's name
// and description in one step, when the scene takes it; a name the scene refuses is told and the
// current name shown again.
enum class KTRenameResult { kEmpty, kSame, kRenamed, kRefused };
KTRenameResult RenameFromEdit(C3DObject* object, CAppDoc* document, KTEditBase& edit, unsigned stepId,
                              KTChangeListener* caller, bool descriptionFirst);
// Shows the object's name in the edit.
void ShowName(KTEditBase& edit, const C3DObject* object);

// The check box of the page's item.
void CheckBoxItem(wxWindow* page, int id, bool on);
bool IsBoxItemChecked(wxWindow* page, int id);
// The index of the id in the table, -1 when absent.
template <size_t N> int IndexOfId(const int (&ids)[N], int id) {
    for (size_t i = 0; i < N; ++i)
        if (ids[i] == id)
            return int(i);
    return -1;
}
// Pairs an edit with its spin (base 10, the range, the spin after the edit in tab order), for edits of
// any kind.
void PairControls(KTBoundControl* edit, KTSpinButtonControl* spin, int lower, int upper);
// Kill focus and Enter of the edits and the presses and releases of the spins of a table of pairs
// (edit and spin ids of equal count): the protocol's commit or drag for the pair's value; false when
// the event is none of theirs.
bool OnValuePairNotify(wxCommandEvent& event, const int* editIds, const int* spinIds, int count,
                       const std::function<KTValueEdit(int)>& value, const KTPageEditContext& page,
                       KTSpinDrag& drag);

// The three components with one replaced.
CVector WithComponent(CVector vector, int axis, double value);
double Component(const CVector& vector, int axis);

// The origin x, y, z and pivot x, y, z edits and spins of the position pages (scale 100, two decimals,
// range -10000 ... 10000), with the pivot group's labels.
class KTOriginPivotControls {
public:
    enum Point { kOrigin = 0, kPivot = 1 };

    // What a page names: its undo string, whether a drag needs the object, and what follows a setter
    // (the other point's display).
    struct Binding {
        unsigned undoStringId = 0;
        bool dragNeedsObject = false;
        std::function<void(Point)> afterSet;
    };

    KTOriginPivotControls();
    ~KTOriginPivotControls();
    // Binds the twelve controls of the page in table order.
    void Bind(wxWindow* page, int tabFlag);
    bool IsBound() const { return m_page != nullptr; }

    // The three edits of the point show the object's world origin (pivot), the spins the values x 100,
    // repainted at once.
    void ShowPoint(Point point, const C3DObject* object);
    // Shows or hides the pivot's labels and controls.
    void ShowPivotGroup(bool show);
    void Clear();

    // The protocol's value of pair index (0 ... 5: origin x, y, z, pivot x, y, z) on the object.
    KTValueEdit Value(int index, C3DObject* object, const Binding& binding) const;
    // The pair of an edit or spin id: its index, -1 when none.
    int EditIndex(int id) const;
    int SpinIndex(int id) const;

    // Kill focus, Enter and the spins' presses of the six pairs; false when the event is not theirs.
    bool OnNotify(wxCommandEvent& event, const KTPageEditContext& page, const Binding& binding);
    bool OnSpin(wxSpinEvent& event, const KTPageEditContext& page, const Binding& binding);
    // Ends a drag that is open (the page goes away).
    void EndDrag() { m_drag.End(); }

    KTFloatKeyStrokeEdit* Edit(int index) const { return m_edits[index].get(); }
    KTSpinButtonControl* Spin(int index) const { return m_spins[index].get(); }

    static constexpr int kEditIds[6] = {1769, 1770, 1773, 1732, 1734, 1736};
    static constexpr int kSpinIds[6] = {1771, 1772, 1774, 1733, 1735, 1737};
    static constexpr int kPivotLabelIds[4] = {1636, 1738, 1739, 1740};

private:
    wxWindow* m_page = nullptr;
    std::array<std::unique_ptr<KTFloatKeyStrokeEdit>, 6> m_edits;
    std::array<std::unique_ptr<KTSpinButtonControl>, 6> m_spins;
    KTSpinDrag m_drag;
};
