/*
 * Edits the raster part of the export settings: file type, colour depth, sampling level and the
 * options of the chosen format. UpdateTypeControls is the centre: it shows the control group that
 * fits the stored type, hides the others and loads their values. It runs on every refill and after
 * OnType has stored a new type. The remaining handlers write their control's value straight into
 * the CExportData object, converting list indices and slider positions on the way. Those
 * conversions must stay the inverse of the ones used for filling, or a setting would change its
 * meaning between showing and storing.
 */
#include "pages/CBitmapGeneralSettingsPage.h"

#include "app/AppResources.h"
#include "app/CKalvo3DApp.h"
#include "export/CExportData.h"
#include "pages/CVectorGeneralSettingsPage.h"
#include "pages/KTControls.h"
#include "pages/KTPageProtocol.h"
#include "pages/KTSpinButtonControl.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>

#include <algorithm>
#include <cmath>

namespace {

enum : int {
    kType = 1685,
    kDepth = 1193,
    kSampling = 1198,
    kListLabel = 1686,
    kList = 1654,
    kJpegQuality = 307,
    kQuality = 308,
    kCodec = 1655,
    kFixedQuantizer = 2152,
    kQuantizer = 2153,
    kQuantizerLow = 2154,
    kQuantizerHigh = 2155,
    kTargetBitRate = 2156,
    kBitRateSpin = 2157,
    kBitRate = 2158,
    kKeyFramesSpin = 2160,
    kKeyFrames = 2161,
};

// Groups shown and hidden together.
#define KT_JPEG_GROUP 1562, kJpegQuality, 1565, 1566
// These macros expand to bare id lists for use inside braces, so several groups can be joined in a
// single ShowItems call. The plain numbers are ids that no handler here refers to.
#define KT_QUICKTIME_GROUP 1687, kCodec, 1688, kQuality, 1567, 1568
#define KT_FLV_GROUP                                                                                     \
    kBitRate, kBitRateSpin, kKeyFrames, kKeyFramesSpin, 2151, kFixedQuantizer, kQuantizer, kQuantizerLow, \
        kQuantizerHigh, kTargetBitRate, 2159
#define KT_LIST_GROUP kListLabel, kList

// Null when there is no application object or it supplies no codec list; callers treat both cases
// as having no compressors.
const KTCodecNameList* Compressors() {
    CKalvo3DApp* app = GetKalvoApp();
    return app != nullptr ? app->EnsureQuickTime() : nullptr;
}

// Appends the strings of count consecutive ids, leaving out skippedId if it lies among them.
// Leaving one out moves the later entries up by one, which TypeToIndex and IndexToType have to
// allow for.
void FillList(wxChoice* choice, unsigned firstId, unsigned count, unsigned skippedId) {
    if (choice == nullptr)
        return;
    choice->Clear();
    for (unsigned id = firstId; id < firstId + count; ++id)
        if (id != skippedId)
            choice->Append(LoadStringText(id));
}

} // namespace

CBitmapGeneralSettingsPage::CBitmapGeneralSettingsPage() : CVectorExportPropertyPage(kTemplateId, 0) {}

CBitmapGeneralSettingsPage::~CBitmapGeneralSettingsPage() = default;

// ---- Mappings ----

int CBitmapGeneralSettingsPage::TypeToIndex(int type, bool hasQuickTime) {
    // Listed types start at 4, so type 6 has index 2. Anything outside 4 to kTypeSWF gives -1,
    // meaning no entry. Without QuickTime in the list, the types after it sit one place higher up
    // and 5 is subtracted instead of 4.
    if (type < 4 || type > CExportData::kTypeSWF)
        return -1;
    if (!hasQuickTime && type >= CExportData::kTypeQuickTime)
        return type - 5;
    return type - 4;
}

int CBitmapGeneralSettingsPage::IndexToType(int index, bool hasQuickTime) {
    // Undoes the shift of TypeToIndex. Without QuickTime, index kTypeQuickTime - 4 yields
    // kTypeQuickTime + 1, and TypeToIndex takes that type back to the same index.
    if (!hasQuickTime && index + 4 >= CExportData::kTypeQuickTime)
        return index + 5;
    return index + 4;
}

// ---- Creation ----

bool CBitmapGeneralSettingsPage::OnInitDialog() {
    ScaleToBarFont();
    const KTCodecNameList* compressors = Compressors();
    m_listHasQuickTime = compressors != nullptr;
    FillList(dynamic_cast<wxChoice*>(Item(kType)), kFirstTypeNameId, 9, HasQuickTime() ? 0 : kQuickTimeNameId);
    FillList(dynamic_cast<wxChoice*>(Item(kDepth)), kFirstDepthNameId, 2, 0);
    FillList(dynamic_cast<wxChoice*>(Item(kSampling)), kFirstSamplingNameId, 4, 0);
    // Codecs are added in the order of the compressor entries, because OnChoice uses the selected
    // index directly to look up the codec type.
    if (auto* codecs = dynamic_cast<wxChoice*>(Item(kCodec)); codecs != nullptr && compressors != nullptr)
        for (const KTCodecNameSpec& codec : compressors->entries)
            codecs->Append(wxString::FromUTF8(codec.name.GetString()));
    SetupSlider(kJpegQuality, 2, 100, 1, 10);
    SetupSlider(kQuality, 0, 5, 1, 1);
    // The 31 positions stand for quantizers in reverse: position 0 is quantizer 31 and position 30
    // is quantizer 1.
    SetupSlider(kQuantizer, 0, 30, 1, 1);
    m_bitRateEdit = std::make_unique<KTFloatKeyStrokeEdit>(this, kBitRate, 0);
    m_bitRateSpin = std::make_unique<KTSpinButtonControl>(this, kBitRateSpin);
    // With a scale of 1.0 and no decimals, the spin position is the value itself, which is why
    // OnSpin can store it unchanged. CommitEdit holds typed values to these same limits.
    PairEditWithSpin({m_bitRateEdit.get(), m_bitRateSpin.get(), 1.0, 0}, kBitRateLower, kBitRateUpper);
    m_keyFrameEdit = std::make_unique<KTFloatKeyStrokeEdit>(this, kKeyFrames, 0);
    m_keyFrameSpin = std::make_unique<KTSpinButtonControl>(this, kKeyFramesSpin);
    PairEditWithSpin({m_keyFrameEdit.get(), m_keyFrameSpin.get(), 1.0, 0}, kKeyFrameLower, kKeyFrameUpper);
    ShowItems({KT_LIST_GROUP}, false);

    // The type has a handler of its own because choosing one also rearranges the page; the other
    // choices only store a value.
    Bind(wxEVT_CHOICE, &CBitmapGeneralSettingsPage::OnType, this, kType);
    for (int id : {kList, kDepth, kSampling, kCodec})
        Bind(wxEVT_CHOICE, &CBitmapGeneralSettingsPage::OnChoice, this, id);
    for (int id : {kJpegQuality, kQuality, kQuantizer})
        Bind(wxEVT_SLIDER, &CBitmapGeneralSettingsPage::OnSlider, this, id);
    for (int id : {kFixedQuantizer, kTargetBitRate})
        Bind(wxEVT_RADIOBUTTON, &CBitmapGeneralSettingsPage::OnRadio, this, id);
    for (int id : {kBitRateSpin, kKeyFramesSpin})
        Bind(wxEVT_SPIN, &CBitmapGeneralSettingsPage::OnSpin, this, id);
    Bind(KT_EVT_NOTIFY, &CBitmapGeneralSettingsPage::OnNotify, this);
    m_flags |= kCreated;
    return true;
}

// ---- Filling ----

bool CBitmapGeneralSettingsPage::UpdateControls() {
    CExportData* settings = GetExportData();
    // Having no settings or no controls is not a failure: the page stays as it is and true is
    // returned.
    if (!AreControlsCreated() || settings == nullptr)
        return true;
    Filling([&] {
        // Must come first. UpdateTypeControls then disables the depth list for JPEG and AVI and
        // the unused rate controls; enabling everything afterwards would undo that.
        EnableControls(true);
        UpdateTypeControls();
        if (auto* sampling = dynamic_cast<wxChoice*>(Item(kSampling))) {
            const int level = settings->m_rasterSampleLevel;
            // A stored level that the list has no entry for leaves the choice blank and the
            // setting untouched.
            sampling->SetSelection(level >= 0 && level < int(sampling->GetCount()) ? level : wxNOT_FOUND);
        }
    });
    return true;
}

bool CBitmapGeneralSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    Filling([&] {
        for (int id : {kType, kList, kDepth, kSampling})
            if (auto* choice = dynamic_cast<wxChoice*>(Item(id)))
                choice->SetSelection(wxNOT_FOUND);
        // 2 is the lower end of this slider's range, as set up in OnInitDialog.
        SetSliderPosition(kJpegQuality, 2);
        EnableControls(false);
        SetHasContent(false);
    });
    return true;
}

// Mode 0 leaves the quantizer slider usable and disables the bit rate; mode 1 does the opposite.
// Any other stored mode leaves both enabled. Reads the setting and not the radio buttons, so the
// mode must be stored before the call.
void CBitmapGeneralSettingsPage::EnableRateControls() {
    CExportData* settings = GetExportData();
    if (settings == nullptr)
        return;
    const int mode = settings->m_rasterCodecs.flvRateControl;
    EnableItems({kQuantizer, kQuantizerLow, kQuantizerHigh}, mode != 1);
    EnableItems({kBitRate, kBitRateSpin}, mode != 0);
}

void CBitmapGeneralSettingsPage::UpdateTypeControls() {
    CExportData* settings = GetExportData();
    if (settings == nullptr)
        return;
    const int type = settings->m_rasterExportType;
    if (auto* types = dynamic_cast<wxChoice*>(Item(kType))) {
        const int index = TypeToIndex(type, HasQuickTime());
        // An index of -1 passes this test and clears the selection, since wxNOT_FOUND is also -1.
        types->SetSelection(index < int(types->GetCount()) ? index : wxNOT_FOUND);
    }
    if (auto* list = dynamic_cast<wxChoice*>(Item(kList)))
        list->Clear();
    ShowItems({KT_LIST_GROUP}, false);
    // The depth list: fixed at 24 bits for JPEG and at 32 for AVI, else the stored depth. Every type
    // sets it, so that a type chosen after JPEG or AVI finds the list enabled again.
    if (auto* depth = dynamic_cast<wxChoice*>(Item(kDepth))) {
        // 24 bits gives index 0 and 32 gives index 1. A depth of 16 gives -1 and shows no
        // selection.
        int index = settings->m_bitDepth / 8 - 3;
        if (type == 6)
            index = 0;
        else if (type == CExportData::kTypeAVI)
            index = 1;
        // Only the display is forced for JPEG and AVI; m_bitDepth keeps its value. With 32 stored,
        // JPEG shows 24, and a later change to a type with a free depth shows 32 again.
        depth->SetSelection(index >= 0 && index < int(depth->GetCount()) ? index : wxNOT_FOUND);
        depth->Enable(type != 6 && type != CExportData::kTypeAVI);
    }
    const KTExportCodecSettings& codecs = settings->m_rasterCodecs;
    switch (type) {
    case CExportData::kTypeQuickTime: {
        ShowItems({KT_JPEG_GROUP, KT_FLV_GROUP}, false);
        ShowItems({KT_QUICKTIME_GROUP}, true);
        if (auto* codecChoice = dynamic_cast<wxChoice*>(Item(kCodec))) {
            // Falls back to the first codec when the stored one is not found. The setting itself
            // is not changed by this; it takes the shown codec only once the user picks one.
            int selection = codecChoice->GetCount() > 0 ? 0 : wxNOT_FOUND;
            if (const KTCodecNameList* list = Compressors())
                for (size_t i = 0; i < list->entries.size() && i < codecChoice->GetCount(); ++i)
                    if (list->entries[i].codecType == codecs.qtCodecType) {
                        selection = int(i);
                        break;
                    }
            codecChoice->SetSelection(selection);
        }
        // The setting holds a quality value and the slider a position from 0 to 5. OnSlider
        // converts back with QualityOfPosition.
        SetSliderPosition(kQuality, CVectorGeneralSettingsPage::PositionOfQuality(codecs.qtSpatialQuality));
        break;
    }
    case CExportData::kTypeFLV:
        ShowItems({KT_JPEG_GROUP, KT_QUICKTIME_GROUP}, false);
        ShowItems({KT_FLV_GROUP}, true);
        // Reversed so that moving the slider up lowers the quantizer: a stored 5 appears at
        // position 26, and OnSlider turns 26 back into 5.
        SetSliderPosition(kQuantizer, 31 - codecs.flvQuantizer);
        ShowValue({m_bitRateEdit.get(), m_bitRateSpin.get(), 1.0, 0}, codecs.flvBitRate);
        ShowValue({m_keyFrameEdit.get(), m_keyFrameSpin.get(), 1.0, 0}, codecs.flvKeyFrameInterval);
        if (auto* fixed = dynamic_cast<wxRadioButton*>(Item(kFixedQuantizer)))
            fixed->SetValue(codecs.flvRateControl == 0);
        if (auto* target = dynamic_cast<wxRadioButton*>(Item(kTargetBitRate)))
            target->SetValue(codecs.flvRateControl == 1);
        EnableRateControls();
        break;
    default: {
        ShowItems({KT_QUICKTIME_GROUP, KT_FLV_GROUP}, false);
        // The types that use the JPEG quality slider. The types that reach this branch without
        // being named here show no group of options at all.
        const bool jpeg = type == CExportData::kTypeSWF || type == 6 || type == 7;
        ShowItems({KT_JPEG_GROUP}, jpeg);
        if (jpeg)
            SetSliderPosition(kJpegQuality, settings->m_jpegQuality);
        break;
    }
    }
}

// ---- Handlers ----

void CBitmapGeneralSettingsPage::OnType(wxCommandEvent&) {
    CExportData* settings = GetExportData();
    const int index = GetSelection(kType);
    if (settings == nullptr || !AreControlsCreated() || index < 0)
        return;
    // Stored before the update, because UpdateTypeControls takes the type from the settings and
    // not from the list.
    settings->m_rasterExportType = IndexToType(index, HasQuickTime());
    UpdateTypeControls();
}

void CBitmapGeneralSettingsPage::OnChoice(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    const int selection = GetSelection(event.GetId());
    // A negative selection means nothing is chosen; without this test it would be turned into a
    // depth or level below the valid ones.
    if (settings == nullptr || !AreControlsCreated() || selection < 0)
        return;
    switch (event.GetId()) {
    case kDepth:
        // The inverse of the index computed in UpdateTypeControls: entry 0 stores 24 and entry 1
        // stores 32.
        settings->m_bitDepth = selection * 8 + 24;
        break;
    case kSampling:
        settings->m_rasterSampleLevel = selection;
        MarkContent();
        break;
    case kList:
        settings->m_listChoice = selection + 3;
        break;
    case kCodec:
        // The compressor list is fetched again here, so the index is checked against its current
        // size before use.
        if (const KTCodecNameList* list = Compressors(); list != nullptr && selection < int(list->entries.size()))
            settings->m_rasterCodecs.qtCodecType = list->entries[size_t(selection)].codecType;
        break;
    default:
        break;
    }
}

// Stores the position as it is for JPEG, but converts it for the other two sliders, whose
// positions are not the stored values.
void CBitmapGeneralSettingsPage::OnSlider(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const int position = GetSliderPosition(event.GetId());
    switch (event.GetId()) {
    case kJpegQuality:
        settings->m_jpegQuality = position;
        break;
    case kQuality:
        settings->m_rasterCodecs.qtSpatialQuality = CVectorGeneralSettingsPage::QualityOfPosition(position);
        break;
    case kQuantizer:
        settings->m_rasterCodecs.flvQuantizer = 31 - position;
        break;
    default:
        break;
    }
}

void CBitmapGeneralSettingsPage::OnRadio(wxCommandEvent& event) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    // Both radio buttons arrive here, and the id of the one clicked decides the mode. It is stored
    // first because EnableRateControls reads it.
    settings->m_rasterCodecs.flvRateControl = event.GetId() == kTargetBitRate ? 1 : 0;
    EnableRateControls();
}

void CBitmapGeneralSettingsPage::OnSpin(wxSpinEvent& event) {
    CExportData* settings = GetExportData();
    const bool bitRate = event.GetId() == kBitRateSpin;
    KTSpinButtonControl* spin = bitRate ? m_bitRateSpin.get() : m_keyFrameSpin.get();
    KTFloatKeyStrokeEdit* edit = bitRate ? m_bitRateEdit.get() : m_keyFrameEdit.get();
    if (settings == nullptr || spin == nullptr)
        return;
    const int position = spin->GetPos();
    (bitRate ? settings->m_rasterCodecs.flvBitRate : settings->m_rasterCodecs.flvKeyFrameInterval) = position;
    // The spin's event changes only the setting, so the edit beside it is brought into line here.
    edit->SetValue(float(position), 0);
    MarkDocumentModified();
}

void CBitmapGeneralSettingsPage::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    // A typed number is taken over when the edit loses focus or Return is pressed, not at each
    // keystroke, so half-typed values never reach the settings. Other notifications are passed on.
    if ((event.GetId() == kBitRate || event.GetId() == kKeyFrames) &&
        (code == KT_EN_KILLFOCUS || code == KTN_RETURN)) {
        CommitEdit(event.GetId());
        return;
    }
    event.Skip();
}

void CBitmapGeneralSettingsPage::CommitEdit(int id) {
    CExportData* settings = GetExportData();
    if (settings == nullptr || !AreControlsCreated())
        return;
    const bool bitRate = id == kBitRate;
    KTFloatKeyStrokeEdit* edit = bitRate ? m_bitRateEdit.get() : m_keyFrameEdit.get();
    KTSpinButtonControl* spin = bitRate ? m_bitRateSpin.get() : m_keyFrameSpin.get();
    // A reference, so that the assignment further down writes directly into whichever setting
    // belongs to the edit.
    int32_t& field = bitRate ? settings->m_rasterCodecs.flvBitRate : settings->m_rasterCodecs.flvKeyFrameInterval;
    // Text that gives no finite number is refused: the stored value is handed over for the edit
    // and the setting stays unchanged.
    if (!edit->HasFiniteValue()) {
        const double stored = field;
        RefuseTypedValue({edit, spin, 1.0, 0}, &stored);
        return;
    }
    // Truncated, then held to the spin's range: the spin cannot show a value outside it.
    const double lower = bitRate ? kBitRateLower : kKeyFrameLower;
    const double upper = bitRate ? kBitRateUpper : kKeyFrameUpper;
    // Clamping happens while the value is still a double, so the cast only ever sees a number
    // within the limits. Within them, 29.9 is stored as 29, not 30.
    field = int32_t(std::clamp(std::trunc(double(edit->GetValue())), lower, upper));
    // Shows the value actually stored, so that a truncated or clamped entry does not stay in the
    // edit as typed, and moves the spin along with it.
    ShowValue({edit, spin, 1.0, 0}, field);
}
