#pragma once
// The array settings of an array clone on the object pages: the count x, y, z and spacing x, y, z edits
// with their spins (counts 0 ... 1000 whole numbers; spacings -100.00 ... 100.00, spin × 100), the
// make-array button 2250 (its caption names whether the object is a clone already) and the
// build-array button 2252 (enabled for a clone). A plain object shows counts 0 and spacings 0.00, and
// its edits accept typing but change nothing. Counts are committed without a change test (string 6147),
// spacings likewise (6148); a count the clone refuses is told and the stored one shown again.

#include "pages/KTPageProtocol.h"

#include <array>
#include <memory>

class C3DObject;
class CAppDoc;
class KTCloneObject;
class KTFloatKeyStrokeEdit;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;
class wxWindow;

class KTArrayCloneControls {
public:
    static constexpr int kCountEditIds[3] = {2292, 2293, 2294};
    static constexpr int kCountSpinIds[3] = {2295, 2296, 2297};
    static constexpr int kSpacingEditIds[3] = {2298, 2300, 2302};
    static constexpr int kSpacingSpinIds[3] = {2299, 2301, 2303};
    static constexpr int kMakeArrayButton = 2250;
    static constexpr int kBuildArrayButton = 2252;
    static constexpr unsigned kCountStepId = 6147;
    static constexpr unsigned kSpacingStepId = 6148;
    static constexpr unsigned kMakeArrayTextId = 8928;
    static constexpr unsigned kMakeArrayOfCloneTextId = 8929;

    KTArrayCloneControls();
    ~KTArrayCloneControls();
    // Binds the twelve controls of the page in table order and pairs them.
    void Bind(wxWindow* page, int tabFlag);

    // The object's array settings (zeros for a plain object) and the two buttons' state.
    void Show(C3DObject* object);
    void ShowCount(C3DObject* object, int axis);
    void ShowSpacing(C3DObject* object, int axis);
    void Clear();

    // Kill focus and Enter of the edits, presses and releases of the spins; false when not theirs.
    // The drag steps open whether or not an object is edited.
    bool OnNotify(wxCommandEvent& event, const KTPageEditContext& page);
    bool OnSpin(wxSpinEvent& event, const KTPageEditContext& page);
    // The buttons 2250 and 2252; false for other buttons.
    bool OnButton(wxCommandEvent& event, C3DObject* object, CAppDoc* document);
    void EndDrag() { m_drag.End(); }

private:
    // The object as an array clone with settings; null otherwise.
    static KTCloneObject* ArrayClone(C3DObject* object);
    KTValueEdit CountValue(C3DObject* object, int axis);
    KTValueEdit SpacingValue(C3DObject* object, int axis);
    void CommitCount(const KTPageEditContext& page, int axis, bool selectText);
    void CommitSpacing(const KTPageEditContext& page, int axis, bool selectText);
    // The count the clone refused: the stored one shown again, and why (told, or a beep).
    void RefuseCount(C3DObject* object, int axis, bool tell);
    void MakeArray(CAppDoc* document);

    wxWindow* m_page = nullptr;
    std::array<std::unique_ptr<KTFloatKeyStrokeEdit>, 3> m_countEdits;
    std::array<std::unique_ptr<KTSpinButtonControl>, 3> m_countSpins;
    std::array<std::unique_ptr<KTFloatKeyStrokeEdit>, 3> m_spacingEdits;
    std::array<std::unique_ptr<KTSpinButtonControl>, 3> m_spacingSpins;
    KTSpinDrag m_drag;
    // Set by a count setter that refused the count.
    bool m_countRefused = false;
};
