/*
 * Edits the general part of the shared export settings: the file type and the options that belong
 * to it. UpdateTypeControls is the centre: from the stored type it shows, hides, enables and fills
 * the control groups, and both a full refresh and a new pick in the format list pass through it.
 * Static mapping functions translate between stored values and list entries or slider positions,
 * and the fill and the handlers use them in opposite directions, so each pair must change
 * together. A profile is loaded into the same settings object and followed by a full refresh.
 */
#include "pages/CVectorGeneralSettingsPage.h"

#include "app/AppResources.h"
#include "app/CFileManagement.h"
#include "app/CKalvo3DApp.h"
#include "export/CExportData.h"
#include "pages/KTControls.h"
#include "pages/KTPageProtocol.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>

#include <cmath>

namespace {

enum : int {
    kFormat = 1685,
    kInfoChoice = 1654,
    kInfoLabel = 1686,
    kSvgFirstLabel = 1687,
    kSvgFirst = 1658,
    kSvgSecondLabel = 1688,
    kSvgSecond = 1659,
    kSwfOption = 1670,
    kDetail = 1127,
    kStep = 2110,
    kStepFine = 2111,
    kStepCoarse = 2112,
    kStepOff = 1891,
    kFlagBit8 = 2118,
    kKlvtOption = 1876,
    kKlvtLabel = 1878,
    kScale = 307,
    kScaleLabel = 2115,
    kCodec = 2140,
    kQuality = 2141,
    kFixedQuantizer = 2144,
    kTargetBitRate = 2145,
    kQuantizer = 1128,
    kQuantizerLow = 2147,
    kQuantizerHigh = 2146,
    kBitRate = 1691,
    kBitRateSpin = 1692,
    kKeyFrames = 1693,
    kKeyFramesSpin = 1694,
    kFlvNote = 2149,
    kLoadProfile = 2162,
    kSaveProfile = 2163,
};

// Groups shown and hidden together.
#define KT_QUICKTIME_GROUP 1689, kCodec, 1690, kQuality, 2143, 2142
// Each group macro expands to a bare comma list, so several groups and single ids can stand
// together in one initializer list.
#define KT_FLV_GROUP                                                                                     \
    kBitRate, kBitRateSpin, kKeyFrames, kKeyFramesSpin, kFixedQuantizer, kQuantizer, kQuantizerLow,      \
        kQuantizerHigh, kTargetBitRate, kFlvNote
// The second SVG list is not part of this group; calls that hide the whole SVG block have to name
// kSvgSecond as well.
#define KT_SVG_GROUP kSvgFirstLabel, kSvgFirst, kSvgSecondLabel
#define KT_SCALE_GROUP kScale, 2229, 1671, 1672, kSwfOption

// The index is the position of the quality slider, so the order and the count of six must match
// the slider range 0 to 5.
constexpr int kQualities[] = {0, 256, 512, 768, 1023, 1024};

// Strings of the information list and labels.
constexpr unsigned kSvgInfoId = 780;
constexpr unsigned kFormatLabelId = 740;
constexpr unsigned kEpsInfoId = 761;
constexpr unsigned kIllustratorInfoId = 760;
constexpr unsigned kSvgFirstTitleId = 920;
constexpr unsigned kSvgSecondTitleId = 925;
constexpr unsigned kXamlTitleId = 940;
constexpr unsigned kAppTitleId = 0xE000;

wxString TextOf(unsigned id) {
    return LoadStringText(id);
}

void ShowError(unsigned textId) {
    platform::ShowMessageBox(TextOf(textId).utf8_string(), TextOf(kAppTitleId).utf8_string(),
                             platform::kMessageOk | platform::kMessageIconError);
}

} // namespace

CVectorGeneralSettingsPage::CVectorGeneralSettingsPage() : CVectorExportPropertyPage(kTemplateId, 0) {}

CVectorGeneralSettingsPage::~CVectorGeneralSettingsPage() = default;

// ---- Mappings ----

int CVectorGeneralSettingsPage::TypeToIndex(int type, bool hasQuickTime) {
    // A type outside the list gives -1, which equals wxNOT_FOUND, so the format list then shows no
    // selection.
    if (type < CExportData::kTypeAVI || type > CExportData::kTypeXAML)
        return -1;
    if (hasQuickTime)
        return type - CExportData::kTypeAVI;
    // Without QuickTime the list is one entry shorter. AVI and QuickTime both map to entry 0, and
    // later types close the gap by subtracting 10.
    return type <= CExportData::kTypeQuickTime ? 0 : type - 10;
}

int CVectorGeneralSettingsPage::IndexToType(int index, bool hasQuickTime) {
    if (hasQuickTime)
        return index + CExportData::kTypeAVI;
    // The reverse of TypeToIndex for the shorter list: entry 2 gives type 12. Entry 0 always gives
    // AVI, so a stored QuickTime type doesn't survive a pick of that entry.
    return index == 0 ? CExportData::kTypeAVI : index + 10;
}

double CVectorGeneralSettingsPage::ScaleOfPosition(int position) {
    // Ten positions make one power of ten: 0 gives 1, 10 gives 0.1, 20 gives 0.01 and 30 gives
    // 0.001. A higher position means a smaller scale.
    return std::pow(10.0, -position / 10.0);
}

int CVectorGeneralSettingsPage::PositionOfScale(double scale) {
    // Written as a negated test so that NaN is caught along with zero and negative values, none of
    // which has a usable logarithm. They land on the smallest scale.
    if (!(scale > 0.0))
        return 30;
    // Scale 0.05 gives 13.01, truncated to position 13. A scale of 10 gives -10, which the clamp
    // raises to 0; clamping before the cast also keeps an infinite result from reaching int.
    const double position = std::trunc(-10.0 * std::log10(scale));
    return int(std::clamp(position, 0.0, 30.0));
}

int CVectorGeneralSettingsPage::QualityOfPosition(int position) {
    // A position outside the table gives 512, the same value as position 2.
    return position >= 0 && position < 6 ? kQualities[position] : 512;
}

int CVectorGeneralSettingsPage::PositionOfQuality(int quality) {
    // Position 2 is left out of the search because it is also the answer for a quality the table
    // lacks: 768 gives 3, while 512 and 700 both give 2.
    for (int i = 0; i < 6; ++i)
        if (i != 2 && kQualities[i] == quality)
            return i;
    return 2;
}

KTString CVectorGeneralSettingsPage::DefaultProfileName() {
    return KTString(wxString::Format("%s.%s", "Profile", TextOf(kProfileExtensionId)).utf8_str().data());
}


// ---- Creation ----

bool CVectorGeneralSettingsPage::OnInitDialog() {
    // Comes before the other set-up because it runs the base's OnInitDialog.
    ScaleToBarFont();
    m_scaleSlider = std::make_unique<KTSliderControl>(this, kScale);
    // The range must match ScaleOfPosition and PositionOfScale, which work with positions 0 to 30.
    SetupSlider(kScale, 0, 30, 1, 3);
    SetupSlider(kDetail, 0, 100, 1, 10);
    SetupSlider(kStep, 4, 20, 2, 4);
    if (auto* format = dynamic_cast<wxChoice*>(Item(kFormat))) {
        CKalvo3DApp* app = GetKalvoApp();
        const bool quickTime = app != nullptr && app->EnsureQuickTime() != nullptr;
        // Records how the list was built. The entry numbers depend on it, so the mapping between
        // types and entries has to use the same answer.
        m_listHasQuickTime = quickTime;
        // The nine format names have consecutive string ids in list order; only the QuickTime name
        // is left out when there is no QuickTime.
        for (unsigned id = kFirstFormatNameId; id < kFirstFormatNameId + 9; ++id)
            if (quickTime || id != kQuickTimeNameId)
                format->Append(TextOf(id));
    }
    // Codecs are added in the order of the application's list, because OnChoice and
    // UpdateTypeControls use the entry number as an index into that list.
    if (auto* codecs = dynamic_cast<wxChoice*>(Item(kCodec)))
        if (CKalvo3DApp* app = GetKalvoApp())
            if (const KTCodecNameList* list = app->EnsureQuickTime())
                for (const KTCodecNameSpec& codec : list->entries)
                    codecs->Append(wxString::FromUTF8(codec.name.GetString()));
    SetupSlider(kQuality, 0, 5, 1, 1);
    SetupSlider(kQuantizer, 0, 30, 1, 1);
    m_bitRateEdit = std::make_unique<KTFloatKeyStrokeEdit>(this, kBitRate, 0);
    m_bitRateSpin = std::make_unique<KTSpinButtonControl>(this, kBitRateSpin);
    // Values are whole numbers here: factor 1.0 and no decimals, with 0 to 750 for the bit rate
    // and 1 to 150 for the key frame interval below.
    PairEditWithSpin({m_bitRateEdit.get(), m_bitRateSpin.get(), 1.0, 0}, 0, 750);
    m_keyFrameEdit = std::make_unique<KTFloatKeyStrokeEdit>(this, kKeyFrames, 0);
    m_keyFrameSpin = std::make_unique<KTSpinButtonControl>(this, kKeyFramesSpin);
    PairEditWithSpin({m_keyFrameEdit.get(), m_keyFrameSpin.get(), 1.0, 0}, 1, 150);

    Bind(wxEVT_CHOICE, &CVectorGeneralSettingsPage::OnFormat, this, kFormat);
    for (int id : {kInfoChoice, kSvgFirst, kSvgSecond, kCodec})
        Bind(wxEVT_CHOICE, &CVectorGeneralSettingsPage::OnChoice, this, id);
    for (int id : {kSwfOption, kStepOff, kFlagBit8, kKlvtOption})
        Bind(wxEVT_CHECKBOX, &CVectorGeneralSettingsPage::OnCheck, this, id);
    for (int id : {kFixedQuantizer, kTargetBitRate})
        Bind(wxEVT_RADIOBUTTON, &CVectorGeneralSettingsPage::OnRadio, this, id);
    for (int id : {kScale, kDetail, kQuantizer, kStep, kQuality})
        Bind(wxEVT_SLIDER, &CVectorGeneralSettingsPage::OnSlider, this, id);
    for (int id : {kBitRateSpin, kKeyFramesSpin})
        Bind(wxEVT_SPIN, &CVectorGeneralSettingsPage::OnSpin, this, id);
    // Bound without an id, so notifications from all the wrapped controls arrive here and OnNotify
    // sorts them by id and code.
    Bind(KT_EVT_NOTIFY, &CVectorGeneralSettingsPage::OnNotify, this);
    Bind(wxEVT_BUTTON, &CVectorGeneralSettingsPage::OnLoadProfile, this, kLoadProfile);
    Bind(wxEVT_BUTTON, &CVectorGeneralSettingsPage::OnSaveProfile, this, kSaveProfile);
    // Set only after all controls and bindings exist, since the other methods take this bit as
    // leave to use the edits and spin buttons.
    m_flags |= kCreated;
    return true;
}

// ---- Small control helpers ----

void CVectorGeneralSettingsPage::FillChoice(int id, std::initializer_list<unsigned> stringIds, int selection) {
    auto* choice = dynamic_cast<wxChoice*>(Item(id));
    if (choice == nullptr)
        return;
    choice->Clear();
    for (unsigned stringId : stringIds)
        choice->Append(TextOf(stringId));
    // The selection is tested against the new list: with two strings, 0 and 1 are selected, while
    // 2 or a negative value leaves nothing selected.
    choice->SetSelection(selection >= 0 && selection < int(choice->GetCount()) ? selection : wxNOT_FOUND);
}

void CVectorGeneralSettingsPage::SetItemText(int id, unsigned stringId) {
    if (wxWindow* item = Item(id))
        item->SetLabel(TextOf(stringId));
}

// ---- Filling ----

bool CVectorGeneralSettingsPage::UpdateControls() {
    CExportData* settings = GetExportData();
    if (!AreControlsCreated() || settings == nullptr)
        return true;
    Filling([&] {
        // Everything is enabled first, and the type and step updates then take back what the
        // current settings rule out. In the other order their disabled states would be lost.
        EnableControls(true);
        UpdateTypeControls();
        SetSliderPosition(kDetail, settings->m_detailLevel);
        SetSliderPosition(kScale, PositionOfScale(settings->m_swfScale));
        SetCheck(kSwfOption, settings->m_engineFlagBit12 != 0);
        SetCheck(kKlvtOption, settings->m_klvtOption != 0);
        // Only bit 8 of the value is shown; the other bits have no control on this page.
        SetCheck(kFlagBit8, (settings->m_engineValueC & 0x100) != 0);
        UpdateStepControls();
    });
    return true;
}

bool CVectorGeneralSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    Filling([&] {
        for (int id : {kFormat, kInfoChoice, kSvgFirst, kSvgSecond})
            if (auto* choice = dynamic_cast<wxChoice*>(Item(id)))
                choice->SetSelection(wxNOT_FOUND);
        for (int id : {kDetail, kScale, kStep})
            SetSliderPosition(id, 0);
        SetCheck(kSwfOption, false);
        SetCheck(kKlvtOption, false);
        // The option belongs to one export type, so without settings it is hidden and not just
        // unchecked.
        ShowItems({kKlvtOption, kKlvtLabel}, false);
        EnableControls(false);
        SetHasContent(false);
    });
    return true;
}

void CVectorGeneralSettingsPage::UpdateStepControls() {
    CExportData* settings = GetExportData();
    if (settings == nullptr)
        return;
    SetCheck(kStepOff, settings->m_stepCountAuto != 0);
    SetSliderPosition(kStep, settings->m_stepCount);
    // With the automatic count on, the slider is disabled but still shows the stored count, which
    // is kept for when the box is cleared.
    EnableItems({kStep, kStepFine, kStepCoarse}, settings->m_stepCountAuto == 0);
}

void CVectorGeneralSettingsPage::EnableRateControls() {
    CExportData* settings = GetExportData();
    if (settings == nullptr)
        return;
    const int mode = settings->m_vectorCodecs.flvRateControl;
    // Mode 0 leaves only the quantizer enabled, mode 1 only the bit rate. Any other stored mode
    // leaves both enabled until OnRadio writes 0 or 1.
    EnableItems({kQuantizer, kQuantizerLow, kQuantizerHigh}, mode != 1);
    EnableItems({kBitRate, kBitRateSpin}, mode != 0);
}

void CVectorGeneralSettingsPage::UpdateTypeControls() {
    CExportData* settings = GetExportData();
    if (settings == nullptr)
        return;
    // The controls still carry the state of the previous type, so each branch sets the groups it
    // needs both on and off. QuickTime, FLV and SVG return from inside the switch; the other
    // branches break and reach the shared line at the end, which hides the SVG controls.
    const int type = settings->m_vectorExportType;
    if (auto* format = dynamic_cast<wxChoice*>(Item(kFormat))) {
        const int index = TypeToIndex(type, HasQuickTime());
        format->SetSelection(index < int(format->GetCount()) ? index : wxNOT_FOUND);
    }
    UpdateStepControls();
    // Entries of the previous type are dropped before the switch; the SVG, XAML and EPS branches
    // fill the list again.
    if (auto* info = dynamic_cast<wxChoice*>(Item(kInfoChoice)))
        info->Clear();
    const KTExportCodecSettings& codecs = settings->m_vectorCodecs;
    auto hideKlvt = [&] {
        EnableItem(kKlvtOption, false);
        ShowItems({kKlvtOption, kKlvtLabel}, false);
    };
    switch (type) {
    case CExportData::kTypeAVI:
        ShowItems({KT_QUICKTIME_GROUP, KT_FLV_GROUP, KT_SVG_GROUP, kSvgSecond, kInfoLabel, kInfoChoice,
                   kKlvtLabel, kKlvtOption},
                  false);
        ShowItems({kScaleLabel, KT_SCALE_GROUP}, true);
        // The scale controls stay visible but disabled for this type, and only their label keeps
        // its normal look.
        EnableItem(kScaleLabel, true);
        EnableItems({KT_SCALE_GROUP}, false);
        break;
    case CExportData::kTypeQuickTime: {
        ShowItems({KT_SVG_GROUP, kSvgSecond, kInfoLabel, kInfoChoice, kKlvtLabel, kKlvtOption}, false);
        ShowItems({kScaleLabel, KT_SCALE_GROUP}, true);
        EnableItems({KT_SCALE_GROUP}, false);
        EnableItem(kScaleLabel, true);
        ShowItems({KT_QUICKTIME_GROUP}, true);
        ShowItems({KT_FLV_GROUP}, false);
        if (auto* codecChoice = dynamic_cast<wxChoice*>(Item(kCodec))) {
            // The first codec is the fallback when the stored type isn't in the list. Only the
            // display falls back; the stored codec type changes when the user picks an entry.
            int selection = codecChoice->GetCount() > 0 ? 0 : wxNOT_FOUND;
            if (CKalvo3DApp* app = GetKalvoApp())
                if (const KTCodecNameList* list = app->EnsureQuickTime())
                    for (size_t i = 0; i < list->entries.size() && i < codecChoice->GetCount(); ++i)
                        if (list->entries[i].codecType == codecs.qtCodecType) {
                            selection = int(i);
                            break;
                        }
            codecChoice->SetSelection(selection);
        }
        // A stored quality that matches no table value is shown at position 2.
        SetSliderPosition(kQuality, PositionOfQuality(codecs.qtSpatialQuality));
        return;
    }
    case CExportData::kTypeFLV:
        ShowItems({KT_QUICKTIME_GROUP}, false);
        ShowItems({KT_FLV_GROUP}, true);
        ShowItems({KT_SVG_GROUP, kSvgSecond, kInfoLabel, kInfoChoice, kKlvtOption, kKlvtLabel}, false);
        ShowItems({kScaleLabel, KT_SCALE_GROUP}, true);
        EnableItem(kScaleLabel, true);
        EnableItems({KT_SCALE_GROUP}, false);
        // The slider runs against the quantizer: quantizer 1 sits at position 30, 5 at 26 and 31
        // at 0. OnSlider applies the same subtraction to get back.
        SetSliderPosition(kQuantizer, 31 - codecs.flvQuantizer);
        ShowValue({m_bitRateEdit.get(), m_bitRateSpin.get(), 1.0, 0}, codecs.flvBitRate);
        ShowValue({m_keyFrameEdit.get(), m_keyFrameSpin.get(), 1.0, 0}, codecs.flvKeyFrameInterval);
        // Each button is set from the stored mode, so a mode other than 0 or 1 passes false to
        // both.
        if (auto* fixed = dynamic_cast<wxRadioButton*>(Item(kFixedQuantizer)))
            fixed->SetValue(codecs.flvRateControl == 0);
        if (auto* target = dynamic_cast<wxRadioButton*>(Item(kTargetBitRate)))
            target->SetValue(codecs.flvRateControl == 1);
        // Must follow the general enable in UpdateControls, because the rate mode decides which of
        // the two value groups can be used.
        EnableRateControls();
        return;
    case CExportData::kTypeSWF:
    case CExportData::kTypeKLVT:
        ShowItems({KT_QUICKTIME_GROUP, KT_FLV_GROUP}, false);
        ShowItems({kScaleLabel, KT_SCALE_GROUP}, true);
        // This is the only branch that enables the scale group, since the scale applies to these
        // two types.
        EnableItems({kScaleLabel, KT_SCALE_GROUP}, true);
        ShowItems({kInfoChoice, kInfoLabel}, false);
        if (type == CExportData::kTypeKLVT) {
            ShowItems({kKlvtOption, kKlvtLabel}, true);
            EnableItem(kKlvtOption, true);
        } else {
            hideKlvt();
        }
        break;
    case CExportData::kTypeSVG:
        ShowItems({KT_QUICKTIME_GROUP, KT_FLV_GROUP}, false);
        EnableItem(kSwfOption, false);
        hideKlvt();
        // A single entry in a disabled list serves as plain information; there is nothing to
        // choose for this type.
        FillChoice(kInfoChoice, {kSvgInfoId}, 0);
        EnableItem(kInfoChoice, false);
        SetItemText(kInfoLabel, kFormatLabelId);
        ShowItems({kInfoChoice, kInfoLabel}, true);
        SetItemText(kSvgFirstLabel, kSvgFirstTitleId);
        // The stored option is the entry number itself, 0 or 1; any other value shows no
        // selection.
        FillChoice(kSvgFirst, {921, 922}, settings->m_svgOptionA);
        ShowItems({kSvgFirstLabel, kSvgFirst}, true);
        SetItemText(kSvgSecondLabel, kSvgSecondTitleId);
        FillChoice(kSvgSecond, {926, 927}, settings->m_svgOptionB);
        ShowItems({kSvgSecondLabel, kSvgSecond}, true);
        // Leaves here so that the line after the switch doesn't hide the SVG controls just shown.
        return;
    case CExportData::kTypeXAML:
        ShowItems({KT_QUICKTIME_GROUP, KT_FLV_GROUP}, false);
        EnableItem(kSwfOption, false);
        hideKlvt();
        ShowItems({kInfoChoice, kInfoLabel}, true);
        // Needed after a visit to SVG or EPS, which disable this same list; here it offers a real
        // choice.
        EnableItems({kInfoChoice, kInfoLabel}, true);
        SetItemText(kInfoLabel, kXamlTitleId);
        FillChoice(kInfoChoice, {941, 942}, settings->m_xamlOption);
        break;
    default:
        // Also takes a stored type that no branch names, which then shows neither codec groups nor
        // the information list.
        ShowItems({KT_QUICKTIME_GROUP, KT_FLV_GROUP}, false);
        hideKlvt();
        ShowItems({kScaleLabel, KT_SCALE_GROUP}, true);
        EnableItem(kScaleLabel, true);
        EnableItems({KT_SCALE_GROUP}, false);
        if (type == CExportData::kTypeEPS || type == CExportData::kTypeIllustratorEPS) {
            // Both EPS types show one fixed line of information and differ only in the string.
            FillChoice(kInfoChoice, {type == CExportData::kTypeEPS ? kEpsInfoId : kIllustratorInfoId}, 0);
            EnableItem(kInfoChoice, false);
            SetItemText(kInfoLabel, kFormatLabelId);
            ShowItems({kInfoChoice, kInfoLabel}, true);
        } else {
            ShowItems({kInfoChoice, kInfoLabel}, false);
        }
        break;
    }
    // Reached by the branches that break; the second list is named apart because the group doesn't
    // contain it.
    ShowItems({KT_SVG_GROUP, kSvgSecond}, false);
}

// ---- Handlers ----

void CVectorGeneralSettingsPage::OnFormat(wxCommandEvent&) {
    CExportData* settings = GetExportData();
    const int index = GetSelection(kFormat);
    if (settings == nullptr || !AreControlsCreated() || index < 0)
        return;
    // The type is stored and the page rebuilt before the notification goes out, so a receiver
    // finds the new type already in the settings.
    settings->m_vectorExportType = IndexToType(index, HasQuickTime());
    UpdateTypeControls();
    if (!IsFilling())
        SendNotification(kExportTypeChanged);
}

void CVectorGeneralSettingsPage::OnCheck(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const bool checked = GetCheck(event.GetId());
    switch (event.GetId()) {
    case kSwfOption:
        settings->m_engineFlagBit12 = checked;
        break;
    case kStepOff:
        settings->m_stepCountAuto = checked;
        // The slider and its two labels depend on this box, so they follow at once.
        UpdateStepControls();
        break;
    case kFlagBit8:
        // Changes bit 8 and leaves the rest: clearing the box turns 0x101 into 0x001, and checking
        // it turns 0x001 back into 0x101.
        settings->m_engineValueC = checked ? (settings->m_engineValueC | 0x100) : (settings->m_engineValueC & ~0x100);
        break;
    case kKlvtOption:
        settings->m_klvtOption = checked;
        // This option also sends a notification, so it marks the content itself and returns before
        // the shared MarkContent below.
        if (!IsFilling()) {
            SetHasContent(true);
            SendNotification(kKlvtOptionChanged);
        }
        return;
    default:
        return;
    }
    MarkContent();
}

void CVectorGeneralSettingsPage::OnRadio(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    if (settings == nullptr)
        return;
    // The button that sent the event decides the mode, so neither button's state has to be read.
    settings->m_vectorCodecs.flvRateControl = event.GetId() == kTargetBitRate ? 1 : 0;
    EnableRateControls();
    SetHasContent(true);
}

void CVectorGeneralSettingsPage::OnChoice(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const int selection = GetSelection(event.GetId());
    switch (event.GetId()) {
    case kInfoChoice:
        // Only XAML leaves this list enabled, as SVG and EPS show one disabled entry and the other
        // types hide it. A pick can therefore go straight to the XAML option.
        if (selection >= 0)
            settings->m_xamlOption = selection;
        break;
    case kSvgFirst:
        if (selection >= 0)
            settings->m_svgOptionA = selection;
        break;
    case kSvgSecond:
        if (selection >= 0)
            settings->m_svgOptionB = selection;
        break;
    case kCodec:
        // The entry number is checked against the codec list before it is used as an index;
        // without QuickTime or with no selection, the stored codec stays.
        if (CKalvo3DApp* app = GetKalvoApp())
            if (const KTCodecNameList* list = app->EnsureQuickTime();
                list != nullptr && selection >= 0 && selection < int(list->entries.size()))
                settings->m_vectorCodecs.qtCodecType = list->entries[size_t(selection)].codecType;
        break;
    default:
        break;
    }
}

void CVectorGeneralSettingsPage::OnSlider(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const int position = GetSliderPosition(event.GetId());
    switch (event.GetId()) {
    case kDetail:
        settings->m_detailLevel = position;
        MarkContent();
        break;
    case kStep:
        settings->m_stepCount = position;
        MarkContent();
        break;
    case kQuantizer:
        // The reverse of the fill: position 26 stores quantizer 5, and the slider range 0 to 30
        // keeps the result between 31 and 1.
        settings->m_vectorCodecs.flvQuantizer = 31 - position;
        break;
    case kQuality:
        settings->m_vectorCodecs.qtSpatialQuality = QualityOfPosition(position);
        break;
    case kScale:
        // Stored before the notification, which is sent for each reported move; OnNotify sends it
        // once more when the mouse button is released.
        settings->m_swfScale = ScaleOfPosition(position);
        SendNotification(kScaleChanged);
        break;
    default:
        break;
    }
}

void CVectorGeneralSettingsPage::OnSpin(wxSpinEvent& event) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const bool bitRate = event.GetId() == kBitRateSpin;
    KTSpinButtonControl* spin = bitRate ? m_bitRateSpin.get() : m_keyFrameSpin.get();
    KTFloatKeyStrokeEdit* edit = bitRate ? m_bitRateEdit.get() : m_keyFrameEdit.get();
    const int position = spin->GetPos();
    (bitRate ? settings->m_vectorCodecs.flvBitRate : settings->m_vectorCodecs.flvKeyFrameInterval) = position;
    // The field, the edit and the spin button end up with the same whole number, so the text is
    // written without decimals.
    edit->SetValue(float(position), 0);
    MarkDocumentModified();
}

void CVectorGeneralSettingsPage::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    // The release of the mouse sends the scale notification without storing anything, because
    // OnSlider has stored the value during the drag.
    if (event.GetId() == kScale && code == KTN_MOUSEUP) {
        if (GetExportData() != nullptr && AreControlsCreated())
            SendNotification(kScaleChanged);
        return;
    }
    // Typed numbers are taken over when the edit loses the focus or Return is pressed, not at each
    // keystroke.
    if ((event.GetId() == kBitRate || event.GetId() == kKeyFrames) &&
        (code == KT_EN_KILLFOCUS || code == KTN_RETURN)) {
        CommitEdit(event.GetId());
        return;
    }
    event.Skip();
}

void CVectorGeneralSettingsPage::CommitEdit(int id) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const bool bitRate = id == kBitRate;
    KTFloatKeyStrokeEdit* edit = bitRate ? m_bitRateEdit.get() : m_keyFrameEdit.get();
    KTSpinButtonControl* spin = bitRate ? m_bitRateSpin.get() : m_keyFrameSpin.get();
    // A reference to the chosen field, so the check, the refusal and the store below serve both
    // edits.
    int32_t& field = bitRate ? settings->m_vectorCodecs.flvBitRate : settings->m_vectorCodecs.flvKeyFrameInterval;
    const float value = edit->GetValue();
    // Text that is no finite number (or one no 32-bit field holds) stores nothing.
    if (!edit->HasFiniteValue() || std::fabs(value) >= 2147483520.0f) {
        // RefuseTypedValue takes a pointer to double, so the integer field is copied first; the
        // pair then shows this old value again.
        const double stored = field;
        RefuseTypedValue({edit, spin, 1.0, 0}, &stored);
        return;
    }
    // Fractions are cut towards zero: 12.9 stores 12. The size test above keeps the value inside
    // the range of int32_t, outside which the cast would be undefined.
    field = int32_t(std::trunc(value));
    spin->SetPos(field);
}

bool CVectorGeneralSettingsPage::LoadProfileFrom(const KTString& path) {
    CExportData* settings = GetExportData();
    if (settings == nullptr)
        return false;
    // On failure the user gets a message and the controls are not refreshed; without settings the
    // method returns false silently.
    if (!settings->LoadProfile(path.GetString())) {
        ShowError(kProfileLoadFailedId);
        return false;
    }
    // A profile can change any of the settings, the export type included, so the whole page is
    // filled again.
    UpdateControls();
    return true;
}

bool CVectorGeneralSettingsPage::SaveProfileTo(const KTString& path) {
    CExportData* settings = GetExportData();
    if (settings == nullptr)
        return false;
    // Saving only reads the settings from this page's side, so no refresh follows; a failure is
    // reported in a message box and by the result.
    if (!settings->SaveProfile(path.GetString())) {
        ShowError(kProfileSaveFailedId);
        return false;
    }
    return true;
}

void CVectorGeneralSettingsPage::OnLoadProfile(wxCommandEvent&) {
    if (GetExportData() == nullptr || !AreControlsCreated())
        return;
    CFileManagement dialog(true, KTString(TextOf(kProfileExtensionId).utf8_str().data()), DefaultProfileName(),
                           CFileManagement::kHideReadOnly | CFileManagement::kOverwritePrompt,
                           KTString(TextOf(kProfileFilterId).utf8_str().data()), this);
    // Cancelling the dialog leaves the settings as they are. The result of the load isn't needed
    // here, because LoadProfileFrom reports failures itself.
    if (dialog.DoModal() == wxID_OK)
        LoadProfileFrom(dialog.GetPathName());
}

void CVectorGeneralSettingsPage::OnSaveProfile(wxCommandEvent&) {
    if (GetExportData() == nullptr || !AreControlsCreated())
        return;
    // The first argument, false here and true when loading, is what sets this dialog apart;
    // extension, suggested name, flags and filter are the same in both.
    CFileManagement dialog(false, KTString(TextOf(kProfileExtensionId).utf8_str().data()), DefaultProfileName(),
                           CFileManagement::kHideReadOnly | CFileManagement::kOverwritePrompt,
                           KTString(TextOf(kProfileFilterId).utf8_str().data()), this);
    if (dialog.DoModal() == wxID_OK)
        SaveProfileTo(dialog.GetPathName());
}
