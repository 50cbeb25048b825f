/*
 * Edits the fill part of the shared export settings in place. OnInitDialog builds the wrapped
 * controls, binds the handlers and sets the created flag, which the handlers and the fill and
 * clear methods test before they touch a control. Each handler writes straight to the settings;
 * where a change affects what else may be used, it then calls UpdateFillControls, which reads the
 * settings back and sets values and enabled states together. So the settings are the one source of
 * truth and the controls only mirror them.
 */
#include "pages/CVectorFillSettingsPage.h"

#include "app/AppResources.h"
#include "app/CKalvo3DApp.h"
#include "export/CExportData.h"
#include "pages/KTColorControls.h"
#include "pages/KTControls.h"
#include "pages/KTPageProtocol.h"
#include "pages/KTSpinButtonControl.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

namespace {

enum : int {
    kFillMode = 1665,
    kShading = 1674,
    kColorLabel = 2125,
    kColor = 2126,
    kAmountLabel = 2127,
    kAmount = 2128,
    kSecondFill = 1675,
    kSecondLabel = 1835,
    kSecondCount = 1836,
    kSecondSpin = 1837,
    kThirdFill = 1676,
    kThirdLabel = 1843,
    kThirdCount = 1841,
    kThirdSpin = 1842,
};

// Packs red into the lowest byte, then green, then blue, and drops alpha. Red 255, green 128, blue
// 0 gives 0x0080FF. OnNotify unpacks the same order.
uint32_t ColorRefOf(const KTColorRGBA& c) {
    return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16;
}

} // namespace

CVectorFillSettingsPage::CVectorFillSettingsPage() : CVectorExportPropertyPage(kTemplateId, 0) {}

CVectorFillSettingsPage::~CVectorFillSettingsPage() = default;

bool CVectorFillSettingsPage::OnInitDialog() {
    ScaleToBarFont();
    // Builds one edit with its spin button; both counts share the range 1 to 8, so a single
    // character is enough for the text.
    auto pair = [this](std::unique_ptr<KTIntegerKeyStrokeEdit>& edit, int editId,
                       std::unique_ptr<KTSpinButtonControl>& spin, int spinId) {
        edit = std::make_unique<KTIntegerKeyStrokeEdit>(this, editId, 0);
        if (auto* text = dynamic_cast<wxTextCtrl*>(Item(editId)))
            text->SetMaxLength(1);
        spin = std::make_unique<KTSpinButtonControl>(this, spinId);
        spin->SetBase(10);
        spin->SetRange(1, 8);
        // Keeps the spin button directly behind its edit when the user moves with the Tab key.
        if (edit->GetWindow() != nullptr && spin->GetWindow() != nullptr)
            spin->GetWindow()->MoveAfterInTabOrder(edit->GetWindow());
    };
    pair(m_secondCountEdit, kSecondCount, m_secondCountSpin, kSecondSpin);
    pair(m_thirdCountEdit, kThirdCount, m_thirdCountSpin, kThirdSpin);
    SetupSlider(kAmount, 5, 100, 1, 5);
    m_colorButton = std::make_unique<KTColorButton>(this, kColor, g_CustomColors, 1);
    if (CExportData* settings = GetExportData()) {
        m_colorButton->SetColor(ColorRefOf(settings->m_engineColor));
        m_colorButton->Redraw();
    }
    for (int id : {kShading, kSecondFill, kThirdFill})
        Bind(wxEVT_CHECKBOX, &CVectorFillSettingsPage::OnCheck, this, id);
    Bind(wxEVT_CHOICE, &CVectorFillSettingsPage::OnFillMode, this, kFillMode);
    Bind(KT_EVT_NOTIFY, &CVectorFillSettingsPage::OnNotify, this);
    for (int id : {kSecondSpin, kThirdSpin})
        Bind(wxEVT_SPIN, &CVectorFillSettingsPage::OnSpin, this, id);
    Bind(wxEVT_SLIDER, &CVectorFillSettingsPage::OnSlider, this, kAmount);
    // Set last: once this bit is on, the edits, spin buttons and colour button exist, and the
    // other methods use them without a null test.
    m_flags |= kCreated;
    return true;
}

void CVectorFillSettingsPage::EnableFillControls(bool enable) {
    EnableItems({kShading, kColorLabel, kColor, kAmountLabel, kAmount}, enable);
}

void CVectorFillSettingsPage::EnableSecondFillControls(bool enable) {
    EnableItems({kSecondFill, kSecondCount, kSecondSpin}, enable);
    // Clears only the mark on screen. The flag in the settings keeps its value, so a later
    // UpdateFillControls can show it again.
    if (!enable)
        SetCheck(kSecondFill, false);
}

void CVectorFillSettingsPage::EnableThirdFillControls(bool enable) {
    EnableItems({kThirdFill, kThirdCount, kThirdSpin}, enable);
}

void CVectorFillSettingsPage::UpdateFillControls() {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const KTVectorStyles& styles = settings->m_defaultStyles;
    CSceneObject* scene = GetScene();
    bool lights = false;
    // Counts the system lights and the scene's own lights together; without a scene, or with both
    // lists null or empty, there is no light to shade by.
    if (scene != nullptr) {
        int count = 0;
        if (scene->GetSystemLightList() != nullptr)
            count += scene->GetSystemLightList()->GetCount();
        if (scene->GetLightList() != nullptr)
            count += scene->GetLightList()->GetCount();
        lights = count != 0;
    }
    const bool fill = styles.HasFill();
    const int mode = styles.GetFillMode();
    SetCheck(kShading, fill && lights, settings->m_engineFlagBit15 != 0);
    SetSliderPosition(kAmount, settings->m_enginePercent);
    m_colorButton->SetColor(ColorRefOf(settings->m_engineColor));
    m_colorButton->Redraw();
    const bool second = fill && mode != 4 && mode != 6 && lights;
    SetCheck(kSecondFill, second, settings->m_engineFlagBit14 != 0);
    EnableItems({kSecondLabel, kSecondCount, kSecondSpin}, second && settings->m_engineFlagBit14 != 0);
    m_secondCountEdit->SetValue(settings->m_engineValueA);
    m_secondCountSpin->SetPos(settings->m_engineValueA);
    SetCheck(kThirdFill, fill, settings->m_engineFlagBit13 != 0);
    EnableItems({kThirdLabel, kThirdCount, kThirdSpin}, fill && settings->m_engineFlagBit13 != 0);
    m_thirdCountEdit->SetValue(settings->m_engineValueB);
    m_thirdCountSpin->SetPos(settings->m_engineValueB);
    if (auto* choice = dynamic_cast<wxChoice*>(Item(kFillMode))) {
        choice->Enable();
        // The list is rebuilt on each update because its length depends on the export type, which
        // can change while the page exists.
        choice->Clear();
        const int entries = settings->m_vectorExportType == CExportData::kTypeIllustratorEPS ? 6 : 8;
        for (int i = 0; i < entries; ++i)
            choice->Append(LoadStringText(kFillNameIds[i]));
        // Entry 0 stands for mode -1, so entries run one ahead of modes. Mode 5 becomes entry 6,
        // which the list of eight can select; the list of six has no such entry and shows no
        // selection.
        const int entry = mode + 1;
        choice->SetSelection(entry >= 0 && entry < entries ? entry : wxNOT_FOUND);
    }
    const int type = settings->m_vectorExportType;
    if (fill && type != CExportData::kTypeEPS && type != CExportData::kTypeIllustratorEPS) {
        EnableSecondFillControls(true);
        EnableThirdFillControls(true);
        EnableFillControls(true);
    } else {
        // Without a fill, or for the two EPS types, the second and third groups are disabled. The
        // first group depends on the fill alone, so an EPS with a fill can still change its colour
        // and amount.
        EnableSecondFillControls(false);
        EnableThirdFillControls(false);
        EnableFillControls(fill);
    }
}

bool CVectorFillSettingsPage::UpdateControls() {
    if (!AreControlsCreated() || GetExportData() == nullptr)
        return true;
    Filling([&] {
        // The general enable must come first: UpdateFillControls then disables single controls,
        // and the reverse order would undo that.
        EnableControls(true);
        UpdateFillControls();
    });
    return true;
}

bool CVectorFillSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    // Runs as a fill, so MarkContent stays silent while the controls are emptied. The settings
    // themselves are not written.
    Filling([&] {
        if (auto* choice = dynamic_cast<wxChoice*>(Item(kFillMode)))
            choice->SetSelection(wxNOT_FOUND);
        for (int id : {kSecondFill, kShading, kThirdFill})
            SetCheck(id, false);
        m_secondCountEdit->Clear();
        m_thirdCountEdit->Clear();
        EnableControls(false);
        SetHasContent(false);
    });
    return true;
}

void CVectorFillSettingsPage::OnCheck(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const int32_t checked = GetCheck(event.GetId()) ? 1 : 0;
    switch (event.GetId()) {
    case kShading:
        settings->m_engineFlagBit15 = checked;
        break;
    case kSecondFill:
        settings->m_engineFlagBit14 = checked;
        break;
    case kThirdFill:
        settings->m_engineFlagBit13 = checked;
        break;
    default:
        return;
    }
    // The check marks decide which counts and labels can be used, so the states are derived again
    // from the flag just stored.
    UpdateFillControls();
    MarkContent();
}

void CVectorFillSettingsPage::OnFillMode(wxCommandEvent&) {
    CExportData* settings = GetExportData();
    auto* choice = dynamic_cast<wxChoice*>(Item(kFillMode));
    if (settings == nullptr || !AreControlsCreated() || choice == nullptr)
        return;
    // Undoes the shift made when the list was filled: entry 0 stores -1, entry 3 stores mode 2.
    settings->m_defaultStyles.SetFillMode(choice->GetSelection() - 1);
    UpdateFillControls();
    MarkContent();
}

void CVectorFillSettingsPage::OnNotify(wxCommandEvent& event) {
    // Only a double-click code from the colour button is taken. Skip passes every other
    // notification on to further handlers.
    if (event.GetId() != kColor || event.GetInt() != KT_BN_DOUBLECLICKED) {
        event.Skip();
        return;
    }
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const uint32_t colour = m_colorButton->GetColor();
    // Each cast keeps the low byte of the shifted value: 0x0080FF gives red 255, green 128, blue
    // 0. Alpha is always stored as 255, since the packed colour carries none.
    settings->m_engineColor = KTColorRGBA(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 255);
    SetHasContent(true);
}

void CVectorFillSettingsPage::OnSpin(wxSpinEvent& event) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const bool second = event.GetId() == kSecondSpin;
    KTSpinButtonControl* spin = second ? m_secondCountSpin.get() : m_thirdCountSpin.get();
    KTIntegerKeyStrokeEdit* edit = second ? m_secondCountEdit.get() : m_thirdCountEdit.get();
    // A reference to the field itself, so that one body serves both spin buttons.
    int32_t& count = second ? settings->m_engineValueA : settings->m_engineValueB;
    const int position = spin->GetPos();
    edit->SetValue(position);
    // The edit is refreshed in any case, but an unchanged count doesn't mark the page as having
    // content.
    if (position != count) {
        count = position;
        SetHasContent(true);
    }
    if (wxWindow* window = edit->GetWindow()) {
        // Focus and selection go to the edit so that typing replaces the number; Update repaints
        // it at once instead of waiting for the next paint event.
        window->SetFocus();
        SelectWholeText(edit);
        window->Refresh();
        window->Update();
    }
}

void CVectorFillSettingsPage::OnSlider(wxCommandEvent&) {
    CExportData* settings = GetExportData();
    auto* slider = dynamic_cast<wxSlider*>(Item(kAmount));
    if (settings == nullptr || !AreControlsCreated() || slider == nullptr)
        return;
    // A slider can report the same position more than once during a drag; the comparison keeps
    // such repeats from marking content.
    if (slider->GetValue() != settings->m_enginePercent) {
        settings->m_enginePercent = slider->GetValue();
        SetHasContent(true);
    }
}
