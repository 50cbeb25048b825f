/*
 * Shows and edits the edge and line settings of an export: the default styles of the CExportData
 * that GetExportData returns, together with that object's own angle, sharp-only flag and preview
 * value. OnInitDialog builds and binds the controls, and UpdateControls then fills them from the
 * settings. From there each handler reads its control, writes the settings directly and refreshes
 * what depends on the value, either through UpdateEdgeControls or just through UpdateLinePreview.
 * The settings are fetched anew on each call and may be null, so the handlers test them before
 * writing. Which controls are enabled or shown follows from the styles: whether they have edges,
 * and whether bit 14, the pen, is set.
 */
#include "pages/CVectorEdgeSettingsPage.h"

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CEditPropertyBar.h"
#include "app/CKalvo3DApp.h"
#include "export/CExportData.h"
#include "movie/KTMemoryDIB.h"
#include "pages/KTColorControls.h"
#include "pages/KTControls.h"
#include "pages/KTImageButtons.h"
#include "pages/KTPageProtocol.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

enum : int {
    kEdgeMode = 1672,
    kSharpOnly = 1676,
    kAngleLabel = 1679,
    kAngle = 1680,
    kAngleSpin = 1681,
    kColorLabel = 1656,
    kColor = 1112,
    kWidthLabel = 1678,
    kWidth = 1685,
    kWidthSpin = 1686,
    kBit20 = 1682,
    kBit21 = 1683,
    kBit22 = 1684,
    kChoice = 2130,
    kFactor = 2133,
    kAmount = 2132,
    kAmountSpin = 2134,
    kPreview = 2135,
    kPreviewScale = 2137,
};

// A bare list of ids, to be wrapped in braces at the call, so that showing and enabling the pen
// controls always work on the same set. The unnamed numbers take part in nothing else here.
#define KT_PEN_GROUP kChoice, 2136, 2129, 2131, 2138, 2165, kPreviewScale, kFactor, kAmount, kAmountSpin, kPreview

// Red goes to the lowest byte, then green, then blue, and the fourth component is dropped. Red
// 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
uint32_t ColorRefOfWord(uint32_t word) {
    const KTColorRGBA c(word);
    return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16;
}

// The reverse packing; the casts to uint8_t cut out one byte each. A colour from the button has no
// fourth component, so it is always stored as 255.
uint32_t WordOfColorRef(uint32_t colour) {
    return KTColorRGBA(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 255).GetWord();
}

} // namespace

CVectorEdgeSettingsPage::CVectorEdgeSettingsPage() : CVectorExportPropertyPage(kTemplateId, 0) {}

CVectorEdgeSettingsPage::~CVectorEdgeSettingsPage() = default;

// Two linear scales meet at position 50, which is factor 1. Below it a step is 0.02, so 25 gives
// 0.5; from it upwards a step is 0.2, so 60 gives 3. The slider's ends, 5 and 95, give 0.1 and 10.
double CVectorEdgeSettingsPage::FactorOfPosition(int position) {
    return position < 50 ? position / 50.0 : (position - 50) / 5.0 + 1.0;
}

// The inverse of FactorOfPosition, rounded to a whole position: 0.5 gives 25 and 3 gives 60.
// Factors outside 0.1 to 10 show as the slider's end, while the stored factor stays as it is.
int CVectorEdgeSettingsPage::PositionOfFactor(double factor) {
    // Clamping would let a NaN through, and rounding it to an integer has no defined result, so
    // such a factor shows at the middle, as factor 1 does.
    if (!std::isfinite(factor))
        return 50;
    const double position = factor < 1.0 ? factor * 50.0 : (factor - 1.0) * 5.0 + 50.0;
    return int(std::lround(std::clamp(position, 5.0, 95.0)));
}

bool CVectorEdgeSettingsPage::OnInitDialog() {
    ScaleToBarFont();
    auto pair = [this](std::unique_ptr<KTFloatKeyStrokeEdit>& edit, int editId,
                       std::unique_ptr<KTSpinButtonControl>& spin, int spinId, int upper) {
        edit = std::make_unique<KTFloatKeyStrokeEdit>(this, editId, 0);
        spin = std::make_unique<KTSpinButtonControl>(this, spinId);
        PairEditWithSpin({edit.get(), spin.get(), 1.0, 0}, 0, upper);
    };
    pair(m_angleEdit, kAngle, m_angleSpin, kAngleSpin, 90);
    m_colorButton = std::make_unique<KTColorButton>(this, kColor, g_CustomColors, 1);
    if (CExportData* settings = GetExportData()) {
        m_colorButton->SetColor(ColorRefOfWord(settings->m_defaultStyles.GetLineColor()));
        m_colorButton->Redraw();
    }
    // The order of the names matters: entry n stands for edge mode n - 1, so the first one is mode
    // -1. UpdateEdgeControls and OnChoice both rely on this shift.
    if (auto* modes = dynamic_cast<wxChoice*>(Item(kEdgeMode)))
        for (unsigned id : kEdgeNameIds)
            modes->Append(LoadStringText(id));
    pair(m_amountEdit, kAmount, m_amountSpin, kAmountSpin, 360);
    m_factorSlider = std::make_unique<KTSliderControl>(this, kFactor);
    // These ends must match the clamp in PositionOfFactor.
    SetupSlider(kFactor, 5, 95, 1, 10);
    // The preview is made square on its shorter side before the button is created on it.
    // UpdateLinePreview derives the size of its image from this side.
    if (wxWindow* preview = Item(kPreview)) {
        const wxSize size = preview->GetSize();
        m_previewSize = std::min(size.x, size.y);
        preview->SetSize(m_previewSize, m_previewSize);
    }
    m_preview = std::make_unique<KTImageDisplayButton>(this, kPreview);
    // The width's spin counts hundredths, so 1000 is a width of 10.00, the same limit CommitWidth
    // clamps to.
    pair(m_widthEdit, kWidth, m_widthSpin, kWidthSpin, 1000);
    m_previewScaleSlider = std::make_unique<KTSliderControl>(this, kPreviewScale);
    SetupSlider(kPreviewScale, 1, 5, 1, 5);

    for (int id : {kSharpOnly, kBit20, kBit21, kBit22})
        Bind(wxEVT_CHECKBOX, &CVectorEdgeSettingsPage::OnCheck, this, id);
    for (int id : {kEdgeMode, kChoice})
        Bind(wxEVT_CHOICE, &CVectorEdgeSettingsPage::OnChoice, this, id);
    Bind(KT_EVT_NOTIFY, &CVectorEdgeSettingsPage::OnNotify, this);
    for (int id : {kFactor, kPreviewScale})
        Bind(wxEVT_SLIDER, &CVectorEdgeSettingsPage::OnSlider, this, id);
    for (int id : {kAngleSpin, kWidthSpin, kAmountSpin})
        Bind(wxEVT_SPIN, &CVectorEdgeSettingsPage::OnSpin, this, id);
    // Set last, because the methods that pass the AreControlsCreated test go on to use the edits,
    // spins and buttons without a null test.
    m_flags |= kCreated;
    return true;
}

// Brings the controls in line with the settings after a change that may affect which of them
// apply. The colour button is only enabled or disabled here; its colour is filled by
// UpdateControls.
void CVectorEdgeSettingsPage::UpdateEdgeControls() {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    KTVectorStyles& styles = settings->m_defaultStyles;
    const bool edges = styles.HasEdges();
    const bool pen = styles.TestBit14() != 0;
    // Bit 20 cannot stay set together with the pen. It is cleared in the styles themselves, and
    // before the boxes are filled, so that its box shows the cleared state.
    if (pen && styles.TestBit20())
        styles.ClearBit20();
    SetCheck(kBit20, edges && !pen, styles.TestBit20() != 0);
    SetCheck(kBit21, edges, styles.TestBit21() != 0);
    SetCheck(kBit22, edges, styles.TestBit22() != 0);
    const bool sharpOnly = settings->m_engineFlagBit11 != 0;
    SetCheck(kSharpOnly, edges, sharpOnly);
    EnableItems({kAngleLabel, kAngle, kAngleSpin}, edges && sharpOnly);
    // Written without a change event: showing rounds the text, never the stored angle.
    m_angleEdit->SetValue(float(settings->m_engineValueD), 0);
    m_angleSpin->SetPos(int(settings->m_engineValueD));
    EnableItems({kColor, kColorLabel}, edges);
    if (auto* modes = dynamic_cast<wxChoice*>(Item(kEdgeMode))) {
        modes->Enable();
        // Mode -1 is entry 0. A mode without an entry shows no selection rather than a wrong name.
        const int entry = styles.GetEdgeMode() + 1;
        modes->SetSelection(entry >= 0 && entry < int(modes->GetCount()) ? entry : wxNOT_FOUND);
    }
    const double width = styles.GetLineWidth();
    m_widthEdit->SetValue(float(width), 2);
    // Rounded, not cut: 0.29 * 100 is slightly below 29 in floating point, and a plain cast would
    // put the spin at 28.
    m_widthSpin->SetPos(int(std::lround(width * 100.0)));
    EnableItems({kWidth, kWidthSpin, kWidthLabel}, edges);
    // Without the pen its controls are hidden and left unfilled; they are filled the next time
    // this runs with the pen set.
    if (!pen) {
        ShowItems({KT_PEN_GROUP}, false);
        return;
    }
    ShowItems({KT_PEN_GROUP}, true);
    EnableItems({KT_PEN_GROUP}, edges);
    if (auto* choice = dynamic_cast<wxChoice*>(Item(kChoice))) {
        const int entry = styles.GetChoice();
        choice->SetSelection(entry >= 0 && entry < int(choice->GetCount()) ? entry : wxNOT_FOUND);
    }
    SetSliderPosition(kPreviewScale, settings->m_edgePreviewValue);
    SetSliderPosition(kFactor, PositionOfFactor(styles.GetFactor()));
    m_amountEdit->SetValue(float(styles.GetAmount()), 0);
    m_amountSpin->SetPos(int(styles.GetAmount()));
    UpdateLinePreview();
}

// Draws the line anew from the current styles. It returns early without settings, edges or pen,
// and then the button keeps the image it had.
void CVectorEdgeSettingsPage::UpdateLinePreview() {
    CExportData* settings = GetExportData();
    if (settings == nullptr || m_preview == nullptr)
        return;
    const KTVectorStyles& styles = settings->m_defaultStyles;
    // The image is 4 pixels smaller than the button's side, so a side of 4 or less would leave
    // nothing to draw.
    if (!styles.HasEdges() || !styles.TestBit14() || m_previewSize <= 4)
        return;
    // The rendered image belongs to this method and is freed on return. The stored value is
    // clamped to the slider's range of 1 to 5 for drawing only.
    std::unique_ptr<KTMemoryDIB> image(
        styles.RenderLinePreview(m_previewSize - 4, std::clamp(settings->m_edgePreviewValue, 1, 5)));
    m_preview->SetImage(image.get());
}

bool CVectorEdgeSettingsPage::UpdateControls() {
    CExportData* settings = GetExportData();
    if (!AreControlsCreated() || settings == nullptr)
        return true;
    Filling([&] {
        // Enabling everything has to come first, since UpdateEdgeControls then disables what does
        // not apply.
        EnableControls(true);
        m_colorButton->SetColor(ColorRefOfWord(settings->m_defaultStyles.GetLineColor()));
        m_colorButton->Redraw();
        UpdateEdgeControls();
    });
    return true;
}

// Empties and disables the controls only; the export settings are not touched.
bool CVectorEdgeSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    Filling([&] {
        for (int id : {kBit20, kBit21, kBit22, kSharpOnly})
            SetCheck(id, false);
        if (auto* modes = dynamic_cast<wxChoice*>(Item(kEdgeMode)))
            modes->SetSelection(wxNOT_FOUND);
        m_angleEdit->Clear();
        m_colorButton->SetColor(0);
        m_colorButton->Redraw();
        EnableControls(false);
        SetHasContent(false);
    });
    return true;
}

void CVectorEdgeSettingsPage::OnCheck(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    KTVectorStyles& styles = settings->m_defaultStyles;
    const bool checked = GetCheck(event.GetId());
    switch (event.GetId()) {
    case kSharpOnly:
        settings->m_engineFlagBit11 = checked ? 1 : 0;
        break;
    case kBit20:
        checked ? styles.SetBit20() : styles.ClearBit20();
        // Bits 20 and 22 exclude each other: setting one clears the other, here and in the case of
        // bit 22. Clearing one does not set the other, so both may be off.
        if (styles.TestBit20())
            styles.ClearBit22();
        break;
    case kBit21:
        checked ? styles.SetBit21() : styles.ClearBit21();
        break;
    case kBit22:
        checked ? styles.SetBit22() : styles.ClearBit22();
        if (styles.TestBit22())
            styles.ClearBit20();
        break;
    default:
        return;
    }
    // Refills the boxes, so that one whose bit was cleared by its counterpart loses its tick.
    UpdateEdgeControls();
    MarkContent();
}

void CVectorEdgeSettingsPage::OnChoice(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    auto* choice = dynamic_cast<wxChoice*>(Item(event.GetId()));
    if (settings == nullptr || !AreControlsCreated() || choice == nullptr)
        return;
    // A new mode can change whether there are edges, so all dependent controls are updated, not
    // just the preview.
    if (event.GetId() == kEdgeMode) {
        settings->m_defaultStyles.SetEdgeMode(choice->GetSelection() - 1);
        UpdateEdgeControls();
        MarkContent();
        return;
    }
    if (CEditPropertyBar::GetPageDocument() == nullptr || choice->GetSelection() < 0)
        return;
    settings->m_defaultStyles.SetChoice(choice->GetSelection());
    UpdateLinePreview();
    MarkDocumentModified();
    MarkContent();
}

void CVectorEdgeSettingsPage::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    CExportData* settings = GetExportData();
    switch (event.GetId()) {
    case kAngle:
        // Only typing stores the angle; text that is no number stores nothing.
        if (code == KT_EN_CHANGE && settings != nullptr && AreControlsCreated() &&
            m_angleEdit->HasFiniteValue()) {
            settings->m_engineValueD = m_angleEdit->GetValue();
            MarkContent();
        }
        return;
    case kColor:
        if (code == KT_BN_DOUBLECLICKED && settings != nullptr && AreControlsCreated()) {
            settings->m_defaultStyles.SetLineColor(WordOfColorRef(m_colorButton->GetColor()));
            UpdateLinePreview();
            MarkDocumentModified();
            SetHasContent(true);
        }
        return;
    case kWidth:
        // Committed when the edit is left or Return is pressed, so a number is not stored half
        // typed, such as the 1 on the way to 1.25.
        if (code == KT_EN_KILLFOCUS || code == KTN_RETURN)
            CommitWidth();
        return;
    case kAmount:
        if (code == KT_EN_KILLFOCUS || code == KTN_RETURN)
            CommitAmount(code == KTN_RETURN);
        return;
    default:
        event.Skip();
    }
}

void CVectorEdgeSettingsPage::CommitWidth() {
    CExportData* settings = GetExportData();
    if (!AreControlsCreated())
        return;
    // Text that is no number is refused: the stored width is handed over for the edit and spin, or
    // null when there are no settings.
    if (!m_widthEdit->HasFiniteValue()) {
        const double stored = settings != nullptr ? settings->m_defaultStyles.GetLineWidth() : 0.0;
        RefuseTypedValue({m_widthEdit.get(), m_widthSpin.get(), 100.0, 2}, settings != nullptr ? &stored : nullptr);
        return;
    }
    // The added 0.001 keeps a float just below a hundredth from being cut to the one before: 0.29
    // becomes 0.291, and the spin gets 29. The clamp comes after it, so 10 stays 10 and a negative
    // width becomes 0.
    const double value = std::clamp(double(m_widthEdit->GetValue()) + 0.001, 0.0, 10.0);
    m_widthSpin->SetPos(int(value * 100.0));
    if (settings == nullptr) {
        m_widthEdit->SetValue(float(value), 2);
        return;
    }
    settings->m_defaultStyles.SetLineWidth(value);
    // The edit shows what the styles hold (whole hundredths).
    m_widthEdit->SetValue(float(settings->m_defaultStyles.GetLineWidth()), 2);
    UpdateLinePreview();
    MarkDocumentModified();
    SetHasContent(true);
}

void CVectorEdgeSettingsPage::CommitAmount(bool onReturn) {
    CExportData* settings = GetExportData();
    if (!AreControlsCreated())
        return;
    if (!m_amountEdit->HasFiniteValue()) {
        const double stored = settings != nullptr ? settings->m_defaultStyles.GetAmount() : 0.0;
        RefuseTypedValue({m_amountEdit.get(), m_amountSpin.get(), 1.0, 0}, settings != nullptr ? &stored : nullptr);
        return;
    }
    double value = m_amountEdit->GetValue();
    if (value < 0.0) {
        value = 0.0;
        m_amountEdit->SetValue(0.0f, 0);
    }
    m_amountSpin->SetPos(int(value));
    // Leaving the edit without a change also ends up here; the tolerance keeps that from marking
    // the document modified.
    if (settings != nullptr && std::fabs(value - settings->m_defaultStyles.GetAmount()) > 0.00001) {
        settings->m_defaultStyles.SetAmount(value);
        UpdateLinePreview();
        MarkDocumentModified();
        SetHasContent(true);
    }
    if (onReturn)
        SelectWholeText(m_amountEdit.get());
}

void CVectorEdgeSettingsPage::OnSlider(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    auto* slider = dynamic_cast<wxSlider*>(Item(event.GetId()));
    if (settings == nullptr || slider == nullptr)
        return;
    if (event.GetId() == kFactor) {
        settings->m_defaultStyles.SetFactor(FactorOfPosition(slider->GetValue()));
        UpdateLinePreview();
        SetHasContent(true);
        return;
    }
    // Changes how the preview is drawn; unlike the factor, it does not mark the page as having
    // content.
    settings->m_edgePreviewValue = slider->GetValue();
    UpdateLinePreview();
}

// Shows a spin's value in its edit and moves the focus there. The selection comes last and covers
// the new text, so the next key typed replaces the number.
void CVectorEdgeSettingsPage::FocusShowing(KTFloatKeyStrokeEdit* edit, float value, unsigned decimals) {
    edit->SetValue(value, decimals);
    if (wxWindow* window = edit->GetWindow())
        window->SetFocus();
    SelectWholeText(edit);
}

void CVectorEdgeSettingsPage::OnSpin(wxSpinEvent& event) {
    CExportData* settings = GetExportData();
    switch (event.GetId()) {
    case kAngleSpin: {
        const int position = m_angleSpin->GetPos();
        FocusShowing(m_angleEdit.get(), float(position), 0);
        // Stored here directly, because setting the edit's text raises no change event and
        // OnNotify would not store the angle.
        if (settings != nullptr)
            settings->m_engineValueD = position;
        SetHasContent(true);
        break;
    }
    case kWidthSpin: {
        // The position is in hundredths: 125 is shown and stored as 1.25.
        const int position = m_widthSpin->GetPos();
        FocusShowing(m_widthEdit.get(), float(position / 100.0), 2);
        if (settings != nullptr) {
            settings->m_defaultStyles.SetLineWidth(position / 100.0);
            UpdateLinePreview();
            MarkDocumentModified();
            SetHasContent(true);
        }
        break;
    }
    case kAmountSpin: {
        const int position = m_amountSpin->GetPos();
        FocusShowing(m_amountEdit.get(), float(position), 0);
        // The edit follows the spin in any case, but the styles are written only with a document
        // open and an amount that really differs.
        if (settings != nullptr && CEditPropertyBar::GetPageDocument() != nullptr &&
            std::fabs(position - settings->m_defaultStyles.GetAmount()) > 0.00001) {
            settings->m_defaultStyles.SetAmount(position);
            UpdateLinePreview();
            MarkDocumentModified();
            SetHasContent(true);
        }
        // Update repaints the edit at once instead of with the next paint event.
        if (wxWindow* window = m_amountEdit->GetWindow()) {
            window->Refresh();
            window->Update();
        }
        break;
    }
    default:
        break;
    }
}
