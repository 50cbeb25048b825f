/*
 * Moves the document's output size, nudge step, trace depth and two option flags between dialog
 * controls and the document. UpdateControls fills the controls under a filling state, which the
 * commit paths test so that a fill is not taken for user input. Typed values arrive through
 * OnNotify and are committed on Return or loss of focus, while spin steps go through OnSpin and
 * are written at once. The size paths share the decimals, scale and limits that UpdateSizeControls
 * derives from the current unit, so it must run after each unit change. A press on a size spin
 * opens an undo step that stays open until the release or the page's destruction.
 */
#include "pages/CViewSettingsPage.h"

#include "app/CAppDoc.h"
#include "foundation/UndoManager.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"
#include "scene/CExtentObject.h"
#include "scene/CSceneObject.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinbutt.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>

namespace {

// Provisional upper end for the size spins; UpdateSizeControls replaces it with the limit of the
// document's unit.
constexpr int kInitialSizeUpper = 2000;
// Nudge limits count hundredths, as the spin does: 1 to 1000 stands for 0.01 to 10.00 in the edit.
constexpr int kNudgeLower = 1;
constexpr int kNudgeUpper = 1000;

void FocusAndSelect(KTEditBase* edit) {
    if (wxWindow* window = edit->GetWindow()) {
        window->SetFocus();
        SelectWholeText(edit);
    }
}

// Drops the fraction toward zero, so 82.5 gives 82. The clamp comes first because converting a
// double outside the int range is undefined.
int Truncated(double value) {
    return int(std::trunc(std::clamp(value, -2147483648.0, 2147483647.0)));
}

} // namespace

CViewSettingsPage::CViewSettingsPage() : CCameraPropertyPage(kTemplateId) {}

// If the page goes away between press and release of a size spin, the undo step would otherwise
// stay open.
CViewSettingsPage::~CViewSettingsPage() {
    EndDrag();
}

bool CViewSettingsPage::OnInitDialog() {
    CCameraPropertyPage::OnInitDialog();
    m_units = std::make_unique<KTComboBox>(this, kUnitsCombo, 0, 0);
    m_widthEdit = std::make_unique<KTFloatKeyStrokeEdit>(this, kWidthEdit, 0);
    m_widthSpin = std::make_unique<KTSpinButtonControl>(this, kWidthSpin);
    PairControls(m_widthEdit.get(), m_widthSpin.get(), 1, kInitialSizeUpper);
    m_heightEdit = std::make_unique<KTFloatKeyStrokeEdit>(this, kHeightEdit, 0);
    m_heightSpin = std::make_unique<KTSpinButtonControl>(this, kHeightSpin);
    PairControls(m_heightEdit.get(), m_heightSpin.get(), 1, kInitialSizeUpper);
    m_nudgeEdit = std::make_unique<KTFloatKeyStrokeEdit>(this, kNudgeEdit, 0);
    m_nudgeSpin = std::make_unique<KTSpinButtonControl>(this, kNudgeSpin);
    PairControls(m_nudgeEdit.get(), m_nudgeSpin.get(), kNudgeLower, kNudgeUpper);
    m_allViews = std::make_unique<KTCheckBox>(this, kAllViewsBox, 0);
    m_depthEdit = std::make_unique<KTIntegerKeyStrokeEdit>(this, kDepthEdit, 0);
    m_depthSpin = std::make_unique<KTSpinButtonControl>(this, kDepthSpin);
    PairControls(m_depthEdit.get(), m_depthSpin.get(), kMinimumDepth, kMaximumDepth);
    m_option = std::make_unique<KTCheckBox>(this, kOptionBox, 0);
    // Handlers are bound once all the controls exist, because OnSpin uses the edit and spin
    // pointers without testing them.
    Bind(KT_EVT_NOTIFY, &CViewSettingsPage::OnNotify, this);
    Bind(wxEVT_CHECKBOX, &CViewSettingsPage::OnCheckBox, this);
    Bind(wxEVT_CHOICE, &CViewSettingsPage::OnChoice, this);
    Bind(wxEVT_SPIN, &CViewSettingsPage::OnSpin, this);
    SetPageState(kStateCreated);
    return true;
}

bool CViewSettingsPage::EnsureCreated() {
    if (!CCameraPropertyPage::EnsureCreated())
        return false;
    // Without a view camera there is no document view to describe, so the page opens blank and
    // disabled.
    if (GetViewCamera() != nullptr)
        UpdateControls();
    else
        ClearControls();
    return true;
}

KTFloatKeyStrokeEdit* CViewSettingsPage::SizeEdit(int axis) const {
    return axis == 0 ? m_widthEdit.get() : m_heightEdit.get();
}

KTSpinButtonControl* CViewSettingsPage::SizeSpin(int axis) const {
    return axis == 0 ? m_widthSpin.get() : m_heightSpin.get();
}

// The document keeps the step in hundredths: a step of 25 shows as 0.25 with the spin at 25. A
// fractional step loses its fraction in the spin position only.
void CViewSettingsPage::ShowNudge() {
    if (CAppDoc* document = GetPageDocument()) {
        m_nudgeEdit->SetValue(float(document->GetNudgeStep() / 100.0), 2);
        m_nudgeSpin->SetPos(Truncated(document->GetNudgeStep()));
    }
}

void CViewSettingsPage::ShowDepth() {
    CAppDoc* document = GetPageDocument();
    if (CSceneObject* scene = document != nullptr ? document->GetScene() : nullptr) {
        m_depthEdit->SetValue(scene->GetMaximumTraceDepth());
        m_depthSpin->SetPos(scene->GetMaximumTraceDepth());
    }
}

bool CViewSettingsPage::UpdateControls() {
    CAppDoc* document = GetPageDocument();
    if (!AreControlsCreated() || GetViewCamera() == nullptr || document == nullptr)
        return true;
    // Must be set before the first control is written and cleared after the last one; in between,
    // the handlers and commits leave the document alone.
    SetPageState(kStateFilling);
    EnableControls(true);
    ShowDepth();
    CheckBoxItem(this, kOptionBox, (document->GetFlags() & CAppDoc::kFlagRenderOption) != 0);
    ShowNudge();
    CheckBoxItem(this, kAllViewsBox, (document->GetFlags() & CAppDoc::kFlagDragRedrawsAll) != 0);
    UpdateSizeControls();
    ClearPageState(kStateFilling);
    return true;
}

bool CViewSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    SetPageState(kStateFilling);
    // Selecting wxNOT_FOUND leaves the list without a chosen entry, so no unit is shown for a
    // missing document.
    if (auto* units = dynamic_cast<wxChoice*>(FindWindow(kUnitsCombo)))
        units->SetSelection(wxNOT_FOUND);
    m_widthEdit->Clear();
    m_heightEdit->Clear();
    m_nudgeEdit->Clear();
    m_depthEdit->Clear();
    EnableControls(false);
    ClearPageState(kStateFilling);
    return true;
}

// The unit decides three things: the decimals shown, the spin steps per unit (m_scale) and the
// smallest size accepted. In inches, 8.25 shows with two decimals and puts the spin at 82, since
// 8.25 * 10 is truncated; in the default case one step is one whole unit.
void CViewSettingsPage::UpdateSizeControls() {
    CAppDoc* document = GetPageDocument();
    if (!AreControlsCreated() || document == nullptr)
        return;
    const CExtentObject extent = document->GetExtent();
    if (auto* units = dynamic_cast<wxChoice*>(FindWindow(kUnitsCombo)))
        units->SetSelection(std::clamp(extent.GetUnits(), 0, 2));
    switch (extent.GetUnits()) {
    case CExtentObject::unitInches:
        m_decimals = 2;
        m_scale = 10.0;
        m_minimum = 0.05;
        break;
    case CExtentObject::unitCentimeters:
        m_decimals = 1;
        m_scale = 10.0;
        m_minimum = 0.1;
        break;
    default:
        m_decimals = 0;
        m_scale = 1.0;
        m_minimum = 10.0;
        break;
    }
    // One maximum serves both axes: the X limit expressed in the current unit.
    m_maximum = extent.GetLimitXInUnit();
    for (int axis = 0; axis < 2; ++axis) {
        const double size = axis == 0 ? extent.GetWidth() : extent.GetHeight();
        SizeSpin(axis)->SetRange(1, Truncated(m_maximum * m_scale));
        SizeSpin(axis)->SetPos(Truncated(size * m_scale));
        SizeEdit(axis)->SetValue(float(size), unsigned(m_decimals));
    }
}

// Takes the value from the edit, so callers must write the clamped number there first. With
// changeTest, a difference within kPageChangeTolerance writes nothing, so leaving an unchanged
// field does not touch the document.
void CViewSettingsPage::ApplySize(int axis, bool changeTest) {
    CAppDoc* document = GetPageDocument();
    if (document == nullptr)
        return;
    // Works on a copy and hands it back through SetExtent; the other axis keeps its size.
    CExtentObject extent = document->GetExtent();
    const double value = SizeEdit(axis)->GetValue();
    const double current = axis == 0 ? extent.GetWidth() : extent.GetHeight();
    if (changeTest && std::fabs(value - current) <= kPageChangeTolerance)
        return;
    if (axis == 0)
        extent.SetSize(CSVector2D(float(value), extent.GetHeight()));
    else
        extent.SetSize(CSVector2D(extent.GetWidth(), float(value)));
    document->SetExtent(extent);
}

void CViewSettingsPage::CommitSize(int axis, bool selectText) {
    if (AreControlsCreated() && !IsFilling()) {
        KTFloatKeyStrokeEdit* edit = SizeEdit(axis);
        if (!edit->HasFiniteValue()) {
            // Text that is no number changes nothing.
            if (GetPageDocument() != nullptr) {
                platform::Beep();
                UpdateSizeControls();
            }
        } else {
            // Clamps before anything is stored, then shows the result: 4 typed in the default unit
            // becomes 10, in the edit, the spin and the document alike.
            const double v = std::clamp(double(edit->GetValue()), m_minimum, m_maximum);
            edit->SetValue(float(v), unsigned(m_decimals));
            SizeSpin(axis)->SetPos(Truncated(m_scale * v));
            ApplySize(axis, true);
        }
    }
    // Runs even when the commit was skipped or the text rejected, so after Return the user can
    // type over the field.
    if (selectText)
        SelectWholeText(SizeEdit(axis));
}

void CViewSettingsPage::CommitNudge(bool selectText) {
    if (AreControlsCreated() && !IsFilling()) {
        if (!m_nudgeEdit->HasFiniteValue()) {
            if (GetPageDocument() != nullptr) {
                platform::Beep();
                ShowNudge();
            }
        } else {
            // Scales first and clamps in hundredths: 0.25 gives 25, while 12 gives 1200, is cut to
            // 1000 and shows as 10.00.
            const double hundredths =
                std::clamp(double(m_nudgeEdit->GetValue()) * 100.0, double(kNudgeLower), double(kNudgeUpper));
            m_nudgeEdit->SetValue(float(hundredths / 100.0), 2);
            m_nudgeSpin->SetPos(Truncated(hundredths));
            if (CAppDoc* document = GetPageDocument())
                document->SetNudgeStep(hundredths);
        }
    }
    if (selectText)
        SelectWholeText(m_nudgeEdit.get());
}

void CViewSettingsPage::CommitDepth(bool selectText) {
    CAppDoc* document = GetPageDocument();
    CSceneObject* scene = document != nullptr ? document->GetScene() : nullptr;
    if (AreControlsCreated() && !IsFilling()) {
        if (!m_depthEdit->HasFiniteValue()) {
            if (scene != nullptr) {
                platform::Beep();
                ShowDepth();
            }
        } else {
            // Typing 3 shows and stores 5, and 80 becomes 50. A step is opened only if the clamped
            // depth differs from the scene's.
            const int n = std::clamp(m_depthEdit->GetValue(), kMinimumDepth, kMaximumDepth);
            m_depthEdit->SetValue(n);
            if (scene != nullptr && n != scene->GetMaximumTraceDepth()) {
                // The depth is a plain field: the step has nothing to undo.
                BeginUndoStepById(kDepthStepId);
                scene->SetMaximumTraceDepth(n);
                UndoManager::EndStep();
            }
        }
    }
    if (selectText)
        SelectWholeText(m_depthEdit.get());
}

void CViewSettingsPage::SetDocumentFlag(uint32_t flag, bool on) {
    CAppDoc* document = GetPageDocument();
    if (document == nullptr)
        return;
    // Sets or clears just the given bit and keeps the document's other flags.
    document->SetFlags(on ? document->GetFlags() | flag : document->GetFlags() & ~flag);
    document->SetModified(true, true);
}

// May be called at any time: m_dragOpen ensures that EndStep runs only for a step this page
// opened, and once for each.
void CViewSettingsPage::EndDrag() {
    if (!m_dragOpen)
        return;
    m_dragOpen = false;
    UndoManager::EndStep();
}

// Return and loss of focus commit alike, but only Return selects the text again. Notifications not
// used here are skipped on to other handlers.
void CViewSettingsPage::OnNotify(wxCommandEvent& event) {
    const int id = event.GetId();
    const int code = event.GetInt();
    const bool kill = code == KT_EN_KILLFOCUS;
    const bool enter = code == KTN_RETURN;
    if ((id == kWidthEdit || id == kHeightEdit) && (kill || enter)) {
        CommitSize(id == kWidthEdit ? 0 : 1, enter);
    } else if (id == kNudgeEdit && (kill || enter)) {
        CommitNudge(enter);
    } else if (id == kDepthEdit && (kill || enter)) {
        CommitDepth(enter);
    } else if ((id == kWidthSpin || id == kHeightSpin) && code == KTN_MOUSEDOWN) {
        // Both size spins share one flag, so a second press cannot nest another step. If the step
        // could not be begun the flag stays false, and the release ends nothing.
        if (!m_dragOpen)
            m_dragOpen = BeginUndoStepById(kSizeDragStepId);
    } else if ((id == kWidthSpin || id == kHeightSpin) && code == KTN_MOUSEUP) {
        EndDrag();
    } else {
        event.Skip();
    }
}

void CViewSettingsPage::OnCheckBox(wxCommandEvent& event) {
    const int id = event.GetId();
    if ((id != kAllViewsBox && id != kOptionBox) || !AreControlsCreated() || IsFilling()) {
        event.Skip();
        return;
    }
    SetDocumentFlag(id == kAllViewsBox ? CAppDoc::kFlagDragRedrawsAll : CAppDoc::kFlagRenderOption,
                    IsBoxItemChecked(this, id));
}

void CViewSettingsPage::OnChoice(wxCommandEvent& event) {
    CAppDoc* document = GetPageDocument();
    if (event.GetId() != kUnitsCombo || !AreControlsCreated() || IsFilling() || document == nullptr) {
        event.Skip();
        return;
    }
    // The document's size itself changes units: no step, no modified mark.
    CExtentObject& extent = document->GetExtent();
    const int index = event.GetSelection();
    // Entries 0 and 1 are inches and centimeters; any other selection converts to pixels.
    if (index == 0)
        extent.ConvertToInches();
    else if (index == 1)
        extent.ConvertToCentimeters();
    else
        extent.ConvertToPixels();
    // The old decimals, scale and limits no longer fit the converted size, so they are derived
    // again before the next edit or spin step uses them.
    UpdateSizeControls();
}

void CViewSettingsPage::OnSpin(wxSpinEvent& event) {
    const int id = event.GetId();
    CAppDoc* document = GetPageDocument();
    if (IsFilling()) {
        event.Skip();
        return;
    }
    if (id == kWidthSpin || id == kHeightSpin) {
        const int axis = id == kWidthSpin ? 0 : 1;
        // Inverse of the fill: position 85 at scale 10 is 8.5. The clamp matters because the
        // spin's range starts at 1 in every unit, and position 3 in pixels has to become 10.
        const double v = std::clamp(SizeSpin(axis)->GetPos() / m_scale, m_minimum, m_maximum);
        SizeEdit(axis)->SetValue(float(v), unsigned(m_decimals));
        FocusAndSelect(SizeEdit(axis));
        // No change test here: each spin step is written, after the edit has received the value
        // that ApplySize reads.
        ApplySize(axis, false);
        // Repaints at once, so the number keeps up while the spin button is held down.
        if (wxWindow* window = SizeEdit(axis)->GetWindow())
            window->Update();
    } else if (id == kNudgeSpin) {
        // The position already counts hundredths, so it is stored as it is and divided only for
        // display: 150 shows as 1.50.
        m_nudgeEdit->SetValue(float(m_nudgeSpin->GetPos() / 100.0), 2);
        FocusAndSelect(m_nudgeEdit.get());
        if (document != nullptr)
            document->SetNudgeStep(m_nudgeSpin->GetPos());
        if (wxWindow* window = m_nudgeEdit->GetWindow())
            window->Update();
    } else if (id == kDepthSpin) {
        m_depthEdit->SetValue(m_depthSpin->GetPos());
        FocusAndSelect(m_depthEdit.get());
        if (CSceneObject* scene = document != nullptr ? document->GetScene() : nullptr)
            scene->SetMaximumTraceDepth(m_depthSpin->GetPos());
        if (wxWindow* window = m_depthEdit->GetWindow())
            window->Update();
    }
    // Skipped even when handled, so that other handlers still receive the spin event.
    event.Skip();
}
