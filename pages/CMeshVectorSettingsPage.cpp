/*
 * Edits the vector styles of the shared mesh through combos, check boxes, edits, spins and
 * sliders. A handler reads its control and passes a small change function to EditStyles, which
 * applies it to a copy of the styles and assigns the copy to the mesh. Handlers then refresh the
 * controls or the line preview that depend on the value. Dragging is bracketed by BeginDrag and
 * EndDrag, which share m_dragOpen with the handlers so that edits in between join one open undo
 * step. In the other direction UpdateControls loads the page from the mesh, with the filling state
 * blocking edits meanwhile.
 */
#include "pages/CMeshVectorSettingsPage.h"

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "movie/KTVectorStyles.h"
#include "pages/KTColorControls.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTControls.h"
#include "pages/KTImageButtons.h"
#include "pages/KTPageProtocol.h"
#include "pages/KTSpinButtonControl.h"
#include "pages/KTVectorStyleRules.h"
#include "platform/MessageBox.h"
#include "movie/KTMemoryDIB.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Masks for single bits in the styles' flags, one for each option box.
constexpr uint32_t kBit20 = 1u << 20;
constexpr uint32_t kBit21 = 1u << 21;
constexpr uint32_t kBit22 = 1u << 22;

// Strings of the fill modes (none, then nine), of the edge modes (none, then four) and of the pen
// choices.
constexpr unsigned kFillStrings = 389, kFillStringCount = 9 + 1;
constexpr unsigned kEdgeStrings = 379, kEdgeStringCount = 4 + 1;
constexpr unsigned kChoiceStrings = 960, kChoiceStringCount = 2;

// The items of the edge mode 2 group.
constexpr int kPenGroup[] = {2123, 2137, 2113, 2115, 2114, 2124, 2121, 2122, 2120, 2138};
// The line items enabled with the line controls.
constexpr int kLineItems[] = {2107, 2166, 2167, 2105, 2108, 2109, 2110};

CMeshObject* Mesh() {
    return CMeshPropertyPage::GetMesh();
}

// Loads consecutive string ids, so the entry order is the id order: the fill combo takes 389 to
// 398 and the edge combo 379 to 383. A missing window or one that is not a wxChoice is ignored.
void FillChoice(wxWindow* window, unsigned first, unsigned count) {
    auto* choice = dynamic_cast<wxChoice*>(window);
    if (choice == nullptr)
        return;
    choice->Clear();
    for (unsigned i = 0; i < count; ++i) {
        KTString text;
        text.LoadString(first + i);
        choice->Append(wxString::FromUTF8(text.GetString()));
    }
}

// An index outside the list, such as the -1 from ClearControls, leaves nothing selected.
// SetSelection sends no choice event, so this does not reach OnCombo.
void Select(wxWindow* window, int index) {
    if (auto* choice = dynamic_cast<wxChoice*>(window))
        choice->SetSelection(index >= 0 && index < int(choice->GetCount()) ? index : wxNOT_FOUND);
}

void Check(wxWindow* window, bool on) {
    if (auto* box = dynamic_cast<wxCheckBox*>(window))
        box->SetValue(on);
}

} // namespace

CMeshVectorSettingsPage::CMeshVectorSettingsPage() : CMeshPropertyPage(kTemplateId) {}

// A page destroyed in mid-drag gets no mouse-up, so the step opened by BeginDrag is closed here.
CMeshVectorSettingsPage::~CMeshVectorSettingsPage() {
    if (m_dragOpen)
        UndoManager::EndStep();
}

bool CMeshVectorSettingsPage::OnInitDialog() {
    CMeshPropertyPage::OnInitDialog();
    m_bit20 = std::make_unique<KTCheckBox>(this, kOpenEdgesBox, 0);
    m_bit21 = std::make_unique<KTCheckBox>(this, kBit21Box, 0);
    m_bit22 = std::make_unique<KTCheckBox>(this, kBit22Box, 0);
    m_colour = std::make_unique<KTColorButton>(this, kColorButton, g_CustomColors, 1);
    m_width = std::make_unique<KTFloatKeyStrokeEdit>(this, kWidthEdit, 0);
    m_widthSpin = std::make_unique<KTSpinButtonControl>(this, kWidthSpin);
    // The spin counts hundredths: 0 to 1000 stands for 0.00 to 10.00, so a width of 2.5 is
    // position 250.
    PairEditWithSpin({m_width.get(), m_widthSpin.get(), 100.0, 2}, 0, 1000);
    m_amount = std::make_unique<KTFloatKeyStrokeEdit>(this, kAmountEdit, 0);
    m_amountSpin = std::make_unique<KTSpinButtonControl>(this, kAmountSpin);
    // The amount maps one to one, so spin position 90 is the amount 90.
    PairEditWithSpin({m_amount.get(), m_amountSpin.get(), 1.0, 0}, 0, 360);
    m_factor = std::make_unique<KTSliderControl>(this, kFactorSlider);
    if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(kFactorSlider))) {
        slider->SetRange(5, 95);
        slider->SetLineSize(1);
        slider->SetPageSize(10);
    }
    m_preview = std::make_unique<KTImageDisplayButton>(this, kLinePreview);
    if (wxWindow* preview = FindWindow(kLinePreview)) {
        const wxSize size = preview->GetSize();
        // Makes the preview square by using its width as its height; UpdateLinePreview later
        // derives the image size from the same width.
        preview->SetSize(wxSize(size.x, size.x));
        m_previewSize = size.x;
    }
    // The mask drops the top byte, which OnNotify sets to 0xFF when it stores a colour. The dialog
    // can open without a mesh, hence the test.
    if (Mesh() != nullptr)
        m_colour->SetColor(Mesh()->GetVectorStyles().GetLineColor() & 0xFFFFFF);
    m_fill = std::make_unique<KTComboBox>(this, kFillCombo, 0, 0);
    m_edge = std::make_unique<KTComboBox>(this, kEdgeCombo, 0, 0);
    m_priority = std::make_unique<KTComboBox>(this, kPriorityCombo, 0, 0);
    m_choice = std::make_unique<KTComboBox>(this, kChoiceCombo, 0, 0);
    FillChoice(FindWindow(kFillCombo), kFillStrings, kFillStringCount);
    FillChoice(FindWindow(kEdgeCombo), kEdgeStrings, kEdgeStringCount);
    FillChoice(FindWindow(kChoiceCombo), kChoiceStrings, kChoiceStringCount);
    m_scale = std::make_unique<KTSliderControl>(this, kScaleSlider);
    if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(kScaleSlider))) {
        // This slider sets only the preview scale and does not touch the mesh's styles.
        slider->SetRange(1, 5);
        slider->SetLineSize(1);
        slider->SetPageSize(5);
    }
    Bind(wxEVT_CHOICE, &CMeshVectorSettingsPage::OnCombo, this);
    Bind(wxEVT_CHECKBOX, &CMeshVectorSettingsPage::OnBox, this);
    Bind(KT_EVT_NOTIFY, &CMeshVectorSettingsPage::OnNotify, this);
    Bind(wxEVT_SLIDER, &CMeshVectorSettingsPage::OnSlider, this);
    Bind(wxEVT_SPIN, &CMeshVectorSettingsPage::OnSpin, this);
    // Set once all controls exist, because the update methods use them without further null tests.
    SetPageState(kStateCreated);
    return true;
}

bool CMeshVectorSettingsPage::UpdateControls() {
    if (!AreControlsCreated() || Mesh() == nullptr)
        return true;
    // EditStyles and the commit methods refuse to work in this state, so events caused by loading
    // the controls cannot become edits.
    SetPageState(kStateFilling);
    // Enables everything first; UpdateEdgeControls then turns off what the current styles do not
    // allow. The reverse order would undo its work.
    EnableControls(true);
    m_colour->SetColor(Mesh()->GetVectorStyles().GetLineColor() & 0xFFFFFF);
    m_colour->Redraw();
    UpdateFillControls();
    UpdateEdgeControls();
    ClearPageState(kStateFilling);
    return true;
}

bool CMeshVectorSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    for (int id : {int(kFillCombo), int(kEdgeCombo), int(kPriorityCombo)})
        Select(FindWindow(id), -1);
    for (int id : {int(kOpenEdgesBox), int(kBit21Box), int(kBit22Box)})
        Check(FindWindow(id), false);
    // With nothing to show, the colour button takes the dialog's button face colour in place of a
    // line colour.
    m_colour->SetColor(COLORREFFromColour(SysColour(wxSYS_COLOUR_BTNFACE)));
    m_colour->Redraw();
    EnableControls(false);
    SetHasContent(false);
    return true;
}

void CMeshVectorSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    if (!AreControlsCreated() || !AcceptNotifier(this, sender, Mesh()))
        return;
    // Undo and redo of the styles.
    if (changeCode == CMeshObject::changeVectorStyles && !m_dragOpen)
        UpdateControls();
}

void CMeshVectorSettingsPage::UpdateFillControls() {
    if (!AreControlsCreated() || Mesh() == nullptr)
        return;
    FindWindow(kFillCombo)->Enable(true);
    // Entry 0 is none, stored as mode -1, so the entry is the mode plus one; OnCombo subtracts it
    // again.
    Select(FindWindow(kFillCombo), Mesh()->GetVectorStyles().GetFillMode() + 1);
}

void CMeshVectorSettingsPage::UpdateEdgeControls() {
    if (!AreControlsCreated() || Mesh() == nullptr)
        return;
    const KTVectorStyles& styles = Mesh()->GetVectorStyles();
    // Open edges do not go with pen outlines.
    if (styles.GetEdgeMode() == 2 && (styles.GetFlags() & kBit20) != 0) {
        // Works on a copy because styles is a const reference into the mesh. Once the bit is clear
        // the condition fails, so a refresh started by this assignment does not repeat it.
        KTVectorStyles cleared = styles;
        cleared.SetFlags(cleared.GetFlags() & ~kBit20);
        Mesh()->SetVectorStyles(cleared);
    }
    // Read again after the possible assignment, so the controls below show the flags without bit
    // 20.
    const KTVectorStyles& s = Mesh()->GetVectorStyles();
    const KTEdgeControlStates states = EdgeControlStates(s);
    FindWindow(kEdgeCombo)->Enable(true);
    // Same shift as for the fill mode: edge mode 2 is entry 3.
    Select(FindWindow(kEdgeCombo), s.GetEdgeMode() + 1);
    FindWindow(kOpenEdgesBox)->Enable(states.openEdgesEnabled);
    Check(FindWindow(kOpenEdgesBox), (s.GetFlags() & kBit20) != 0);
    FindWindow(kBit21Box)->Enable(states.lineEnabled);
    Check(FindWindow(kBit21Box), (s.GetFlags() & kBit21) != 0);
    FindWindow(kBit22Box)->Enable(states.lineEnabled);
    Check(FindWindow(kBit22Box), (s.GetFlags() & kBit22) != 0);
    for (int id : kLineItems)
        if (wxWindow* item = FindWindow(id))
            item->Enable(states.lineEnabled);
    ShowValue({m_width.get(), m_widthSpin.get(), 100.0, 2}, s.GetLineWidth());
    // Priority is stored as the entry index itself, without the shift used for the modes.
    Select(FindWindow(kPriorityCombo), s.GetPriority());
    const bool pen = states.penMode;
    for (int id : kPenGroup)
        if (wxWindow* item = FindWindow(id)) {
            // Pen mode decides whether the group is visible; having edges only decides whether the
            // visible items can be used.
            item->Show(pen);
            item->Enable(pen && states.hasEdges);
        }
    // The pen values stay unread outside pen mode, as their controls have just been hidden.
    if (!pen)
        return;
    Select(FindWindow(kChoiceCombo), s.GetChoice());
    if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(kFactorSlider)))
        slider->SetValue(SliderPositionFromFactor(s.GetFactor()));
    ShowValue({m_amount.get(), m_amountSpin.get(), 1.0, 0}, s.GetAmount());
    UpdateLinePreview();
}

void CMeshVectorSettingsPage::UpdateLinePreview() {
    if (!AreControlsCreated() || Mesh() == nullptr || m_preview == nullptr)
        return;
    const KTVectorStyles& s = Mesh()->GetVectorStyles();
    // Without edges, or in an edge mode other than 2, the preview keeps its last image.
    if (!s.HasEdges() || s.GetEdgeMode() != 2)
        return;
    // The image is 4 pixels smaller than the button, so a width of 60 renders 56. The unique_ptr
    // owns it and deletes it on return; a null result leaves the old image in place.
    std::unique_ptr<KTMemoryDIB> image(s.RenderLinePreview(m_previewSize - 4, m_previewScale));
    if (image != nullptr)
        m_preview->SetImage(image.get());
}

// Nothing is compared here: a change that sets the stored value again still makes a step, so
// callers that want to avoid this test beforehand. Pass ownStep as false only while BeginDrag's
// step is open, or the assignment runs outside any step of this page.
bool CMeshVectorSettingsPage::EditStyles(const std::function<void(KTVectorStyles&)>& change, bool ownStep) {
    if (!AreControlsCreated() || IsFilling() || Mesh() == nullptr || GetPageDocument() == nullptr)
        return false;
    KTVectorStyles styles = Mesh()->GetVectorStyles();
    change(styles);
    // The step must be open before the assignment for the change to belong to it.
    if (ownStep)
        BeginUndoStepById(kUndoStringId, this);
    Mesh()->SetVectorStyles(styles);
    if (ownStep)
        UndoManager::EndStep();
    Modified();
    return true;
}

void CMeshVectorSettingsPage::Modified() {
    if (CAppDoc* document = GetPageDocument())
        document->SetModified(true, true);
}

// Loading the page does not count as the user giving it content.
void CMeshVectorSettingsPage::Content() {
    if (!IsFilling())
        SetHasContent(true);
}

void CMeshVectorSettingsPage::OnCombo(wxCommandEvent& event) {
    const int selection = event.GetSelection();
    switch (event.GetId()) {
    case kFillCombo:
        // Undoes the shift of the display: entry 0 stores -1 and entry 3 stores 2.
        if (EditStyles([selection](KTVectorStyles& s) { s.SetFillMode(selection - 1); })) {
            UpdateFillControls();
            Content();
        }
        break;
    case kEdgeCombo:
        if (EditStyles([selection](KTVectorStyles& s) { s.SetEdgeMode(selection - 1); })) {
            // The edge mode decides which line and pen controls are shown and enabled, so the
            // whole group is refreshed.
            UpdateEdgeControls();
            Content();
        }
        break;
    case kPriorityCombo:
        if (EditStyles([selection](KTVectorStyles& s) { s.SetPriority(selection); }))
            Content();
        break;
    case kChoiceCombo:
        if (EditStyles([selection](KTVectorStyles& s) { s.SetChoice(selection); })) {
            UpdateLinePreview();
            Content();
        }
        break;
    default:
        event.Skip();
    }
}

void CMeshVectorSettingsPage::OnBox(wxCommandEvent& event) {
    const bool on = event.IsChecked();
    // bit is the option of the clicked box; cleared is the one it excludes, left at 0 for bit 21,
    // which excludes nothing.
    uint32_t bit = 0, cleared = 0;
    switch (event.GetId()) {
    case kOpenEdgesBox:
        bit = kBit20;
        cleared = kBit22;
        break;
    case kBit21Box:
        bit = kBit21;
        break;
    case kBit22Box:
        bit = kBit22;
        cleared = kBit20;
        break;
    default:
        event.Skip();
        return;
    }
    // Bits 20 and 22 exclude each other.
    if (EditStyles([=](KTVectorStyles& s) {
            // With bit 22 set (0x400000), ticking the open edges box gives 0x500000, and clearing
            // bit 22 leaves 0x100000. Unticking removes only the box's own bit and does not bring
            // the other back.
            uint32_t flags = on ? s.GetFlags() | bit : s.GetFlags() & ~bit;
            if (on)
                flags &= ~cleared;
            s.SetFlags(flags);
        })) {
        // Shows the excluded box as unticked too.
        UpdateEdgeControls();
        Content();
    }
}

void CMeshVectorSettingsPage::OnNotify(wxCommandEvent& event) {
    const int id = event.GetId();
    const int code = event.GetInt();
    if (id == kColorButton && code == KT_BN_DOUBLECLICKED) {
        const uint32_t colour = m_colour->GetColor();
        // Fills the top byte that the button's colour leaves out: 0x336699 is stored as
        // 0xFF336699.
        if (EditStyles([colour](KTVectorStyles& s) { s.SetLineColor(colour | 0xFF000000u); }))
            UpdateLinePreview();
        SetHasContent(true);
    } else if (id == kWidthEdit && (code == KT_EN_KILLFOCUS || code == KTN_RETURN)) {
        // Leaving the edit and pressing Return both commit; Return also selects the text, ready
        // for another value.
        CommitWidth();
        if (code == KTN_RETURN)
            SelectWholeText(m_width.get());
    } else if (id == kAmountEdit && (code == KT_EN_KILLFOCUS || code == KTN_RETURN)) {
        CommitAmount();
        if (code == KTN_RETURN)
            SelectWholeText(m_amount.get());
    } else if ((id == kFactorSlider || id == kWidthSpin || id == kAmountSpin) && code == KTN_MOUSEDOWN) {
        // From mouse-down to mouse-up the slider and spin handlers see m_dragOpen and add their
        // edits to this one step.
        BeginDrag();
    } else if ((id == kFactorSlider || id == kWidthSpin || id == kAmountSpin) && code == KTN_MOUSEUP) {
        EndDrag();
    } else {
        event.Skip();
    }
}

void CMeshVectorSettingsPage::BeginDrag() {
    // A second mouse-down while a step is open is ignored, which keeps BeginUndoStepById and
    // EndStep paired.
    if (m_dragOpen || !AreControlsCreated() || Mesh() == nullptr || GetPageDocument() == nullptr)
        return;
    BeginUndoStepById(kUndoStringId, this);
    m_dragOpen = true;
    Modified();
}

void CMeshVectorSettingsPage::EndDrag() {
    // A mouse-up can arrive without an open step, for instance when BeginDrag found no mesh;
    // EndStep must not run then.
    if (!m_dragOpen)
        return;
    m_dragOpen = false;
    UndoManager::EndStep();
}

void CMeshVectorSettingsPage::CommitWidth() {
    if (!AreControlsCreated() || IsFilling() || Mesh() == nullptr)
        return;
    const double stored = Mesh()->GetVectorStyles().GetLineWidth();
    // Text that is not a finite number is refused with a beep, and the stored width is shown
    // again.
    if (!m_width->HasFiniteValue()) {
        platform::Beep();
        ShowValue({m_width.get(), m_widthSpin.get(), 100.0, 2}, stored);
        return;
    }
    // 0.001 is added before the comparison, so a typed width records a step even when it is stored.
    double v = m_width->GetValue() + 0.001;
    // A typed 12 becomes 10.0 and a negative width 0.0. A typed 2.5 is 2.501 by now: the spin gets
    // 250, the edit shows two decimals, and 2.501 is stored.
    v = std::clamp(v, 0.0, 10.0);
    m_widthSpin->SetPos(int(v * 100.0));
    m_width->SetValue(float(v), 2);
    // Equality occurs at the limits, for example when 10 is typed and 10.0 is stored; no step is
    // made then.
    if (v == stored)
        return;
    if (EditStyles([v](KTVectorStyles& s) { s.SetLineWidth(v); })) {
        UpdateLinePreview();
        Content();
    }
}

void CMeshVectorSettingsPage::CommitAmount() {
    if (!AreControlsCreated() || IsFilling() || Mesh() == nullptr)
        return;
    const double stored = Mesh()->GetVectorStyles().GetAmount();
    if (!m_amount->HasFiniteValue()) {
        platform::Beep();
        ShowValue({m_amount.get(), m_amountSpin.get(), 1.0, 0}, stored);
        return;
    }
    double v = m_amount->GetValue();
    // A negative amount is replaced by 0 in the edit as well, so the text agrees with what is
    // stored.
    if (v < 0.0) {
        v = 0.0;
        m_amount->SetValue(0.0f, 0);
    }
    // The spin holds whole numbers only: 12.7 puts it at 12, while the styles get 12.7.
    m_amountSpin->SetPos(int(v));
    // Leaving the edit without a real change records no step.
    if (std::fabs(v - stored) <= kPageChangeTolerance)
        return;
    if (EditStyles([v](KTVectorStyles& s) { s.SetAmount(v); }))
        UpdateLinePreview();
}

void CMeshVectorSettingsPage::OnSlider(wxCommandEvent& event) {
    if (event.GetId() == kScaleSlider) {
        // Kept at 1 or more; only the preview is drawn again, with no undo step.
        m_previewScale = std::max(1, event.GetInt());
        UpdateLinePreview();
        return;
    }
    if (event.GetId() != kFactorSlider) {
        event.Skip();
        return;
    }
    const double factor = FactorFromSliderPosition(event.GetInt());
    // Moves outside a mouse drag, such as by keyboard, find no open step and each get their own.
    if (EditStyles([factor](KTVectorStyles& s) { s.SetFactor(factor); }, !m_dragOpen)) {
        UpdateLinePreview();
        SetHasContent(true);
    }
}

void CMeshVectorSettingsPage::OnSpin(wxSpinEvent& event) {
    if (event.GetId() == kWidthSpin) {
        // Position 250 gives 2.5. Unlike CommitWidth, this adds no 0.001, since the position is
        // already exact.
        const double v = m_widthSpin->GetPos() / 100.0;
        m_width->SetValue(float(v), 2);
        SelectWholeText(m_width.get());
        if (EditStyles([v](KTVectorStyles& s) { s.SetLineWidth(v); }, !m_dragOpen))
            UpdateLinePreview();
    } else if (event.GetId() == kAmountSpin) {
        const double v = m_amountSpin->GetPos();
        m_amount->SetValue(float(v), 0);
        SelectWholeText(m_amount.get());
        // The mesh is tested here because the comparison reads its styles before EditStyles makes
        // its own check.
        if (Mesh() != nullptr &&
            std::fabs(v - Mesh()->GetVectorStyles().GetAmount()) > kPageChangeTolerance &&
            EditStyles([v](KTVectorStyles& s) { s.SetAmount(v); }, !m_dragOpen))
            UpdateLinePreview();
    } else {
        event.Skip();
    }
}
