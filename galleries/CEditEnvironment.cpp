/*
 * Edits a copy of an environment's colour map and name and renders it for preview. The constructor
 * copies both, loads the layout, binds the events and lets OnInitDialog build the controls and
 * fill them. Pattern and checkbox handlers change the copy at once, while the sliders and the name
 * are read by ApplyControls at the start of a render. RenderPreview draws the copy through a
 * temporary environment, so the real one stays untouched until OnOK has a name and writes map,
 * picture and name back.
 */
#include "galleries/CEditEnvironment.h"

#include "app/CKalvo3DApp.h"
#include "galleries/KTDialogUtilities.h"
#include "galleries/PatternEditing.h"
#include "materials/CEnvironment.h"
#include "materials/patterns/CImagePattern.h"
#include "pages/KTColorControls.h"
#include "pages/KTControls.h"
#include "pages/KTImageButtons.h"
#include "pages/KTLayout.h"
#include "platform/MessageBox.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/slider.h>
#include <wx/utils.h>

namespace {

// The last id is that of a value label; these pairs pass 0 where the material dialog gives a
// label.
constexpr ModulatorPairIds kTransform{CEditEnvironment::kTransformId, CEditEnvironment::kScaleId, 0};
constexpr ModulatorPairIds kNoise{CEditEnvironment::kNoiseId, CEditEnvironment::kOctavesId, 0};
constexpr uint32_t kEmptyNameId = 3020;

} // namespace

CEditEnvironment::CEditEnvironment(CEnvironment* environment, int, wxWindow* parent)
    : m_renderer(1, 1), m_environment(environment) {
    if (environment == nullptr)
        return;
    environment->AddRef();
    // Without a colour map at bracket 0 the working map keeps its default state.
    if (const CColorMap* map = environment->GetBracketColorMap(0))
        m_map = *map;
    m_name = environment->GetDescription();
    m_loaded = LoadDialogLayout(*this, parent, kTemplateId);
    // After a failed load no control exists and the control pointers stay null; DoModal then
    // reports a cancel instead of showing the dialog.
    if (!m_loaded)
        return;
    Bind(wxEVT_BUTTON, &CEditEnvironment::OnRenderPreview, this, kRenderPreviewId);
    Bind(wxEVT_CHOICE, &CEditEnvironment::OnPatternChange, this, kListId);
    Bind(wxEVT_CHECKBOX, &CEditEnvironment::OnCheck, this, kNoiseId);
    Bind(wxEVT_CHECKBOX, &CEditEnvironment::OnCheck, this, kTransformId);
    Bind(wxEVT_BUTTON, &CEditEnvironment::OnLoadImage, this, kLoadImageId);
    Bind(wxEVT_BUTTON, &CEditEnvironment::OnOK, this, wxID_OK);
    // The stop editor's notification changes nothing here.
    Bind(
        KT_EVT_NOTIFY, [](wxCommandEvent&) {}, kBlenderId);
    OnInitDialog();
}

CEditEnvironment::~CEditEnvironment() {
    // The bound controls are destroyed while their windows still exist, since the wxDialog base
    // deletes its children later.
    if (m_flags & kControlsCreated)
        m_controls.clear();
    // The renderer lets go of its environment before the reference taken in the constructor is
    // given back.
    m_renderer.SetEnvironment(nullptr);
    if (m_environment != nullptr)
        m_environment->Release();
}

int CEditEnvironment::DoModal() {
    return m_loaded ? ShowModal() : wxID_CANCEL;
}

bool CEditEnvironment::OnInitDialog() {
    // The list owns the control; the pointer handed back is borrowed and lives until the
    // destructor clears the list.
    auto add = [this](auto* control) {
        m_controls.emplace_back(control);
        return control;
    };
    m_nameEdit = add(new KTEdit(this, kNameId, 0));
    add(new KTComboBox(this, kListId, 0, 0));
    FillPatternList(DialogItem<wxChoice>(this, kListId));
    m_imageDisplay = add(new KTImageDisplayButton(this, kImageId));
    m_previewDisplay = add(new KTImageDisplayButton(this, kPreviewId));
    if (wxWindow* preview = FindWindow(kPreviewId)) {
        // The preview is made square from its width, so 120 by 90 becomes 120 by 120. The minimum
        // size is set too, because the Layout and Fit calls at the end work from it.
        const int side = preview->GetSize().x;
        preview->SetMinSize(wxSize(side, side));
        preview->SetSize(wxSize(side, side));
    }
    add(new KTCheckBox(this, kTransformId, 0));
    add(new KTSliderControl(this, kScaleId));
    add(new KTCheckBox(this, kNoiseId, 0));
    add(new KTSliderControl(this, kOctavesId));
    if (auto* slider = DialogItem<wxSlider>(this, kScaleId))
        slider->SetRange(-20, 20);
    if (auto* slider = DialogItem<wxSlider>(this, kOctavesId))
        slider->SetRange(1, 5);
    m_blender = add(new KTColorBlender(this, kBlenderId, g_CustomColors, 1));
    // Set once the bound controls exist; the destructor tests this flag.
    m_flags |= kControlsCreated;
    SetProgressShown(false);
    Fill();
    Layout();
    Fit();
    return true;
}

void CEditEnvironment::Fill() {
    m_nameEdit->SetText(wxString::FromUTF8(m_name.GetString()));
    // Opening the dialog renders nothing: the stored picture of the current key is shown, or none
    // without a key.
    if (const CColorMapKeyFrame* key = m_environment->keyA)
        m_previewDisplay->SetImage(&key->preview);
    m_blender->SetColorMap(&m_map);
    m_patternIndex = PatternIndexOf(m_map.GetPattern());
    SetImageMode(m_patternIndex == kImagePatternIndex);
    if (auto* list = DialogItem<wxChoice>(this, kListId))
        list->SetSelection(m_patternIndex);
    RefreshPairs();
}

void CEditEnvironment::SetImageMode(bool on) {
    // An image pattern has no colour stops to edit, so the stop editor gives its place to the
    // picture and its load button.
    ShowDialogItem(this, kBlenderId, !on);
    ShowDialogItem(this, kLoadImageId, on);
    ShowDialogItem(this, kImageId, on);
    if (on)
        if (auto* image = dynamic_cast<CImagePattern*>(m_map.GetPattern()))
            m_imageDisplay->SetImage(&image->image.bitmap);
    Layout();
    Refresh();
}

void CEditEnvironment::RefreshPairs() {
    RefreshTransformPair(this, &m_map, kTransform);
    RefreshNoisePair(this, &m_map, kNoise);
}

void CEditEnvironment::OnCheck(wxCommandEvent& event) {
    auto* check = DialogItem<wxCheckBox>(this, event.GetId());
    const bool transform = event.GetId() == kTransformId;
    // A missing checkbox counts as switched off.
    ToggleModulator(&m_map, transform, check != nullptr && check->GetValue());
    if (transform)
        RefreshTransformPair(this, &m_map, kTransform);
    else
        RefreshNoisePair(this, &m_map, kNoise);
}

void CEditEnvironment::OnPatternChange(wxCommandEvent&) {
    auto* list = DialogItem<wxChoice>(this, kListId);
    int index = list != nullptr ? list->GetSelection() : 0;
    // The old pattern goes before the new one is made and is not kept for a return: when no image
    // gets loaded, the map ends up without a pattern.
    m_map.SetPattern(nullptr);
    CPattern* pattern = CreatePatternOfIndex(index);
    if (index == kImagePatternIndex &&
        !LoadPatternImage(static_cast<CImagePattern*>(pattern), this, m_imageDisplay)) {
        // The map has not received this pattern yet, so it is still this method's to delete. Index
        // 0 then stands for having no pattern, in the list as well as in the member.
        delete pattern;
        pattern = nullptr;
        index = 0;
        if (list != nullptr)
            list->SetSelection(0);
    }
    m_map.SetPattern(pattern);
    m_patternIndex = pattern != nullptr ? index : 0;
    RefreshPairs();
    SetImageMode(m_patternIndex == kImagePatternIndex);
    // Stops left from the former pattern are removed, and the stop editor is refreshed afterwards
    // because its selection may have been one of them.
    if (m_patternIndex == kImagePatternIndex)
        m_map.DeleteStops();
    m_blender->RefreshSelection();
    m_blender->Redraw();
}

void CEditEnvironment::OnLoadImage(wxCommandEvent&) {
    // The picture is replaced inside the existing pattern, so the pattern's other settings are not
    // reset by creating a new one.
    if (auto* image = dynamic_cast<CImagePattern*>(m_map.GetPattern()))
        LoadPatternImage(image, this, m_imageDisplay);
}

void CEditEnvironment::ApplyControls() {
    // The cache mark is cleared before IsPlain is called, so a state from before the edits does
    // not count as valid; the returned answer is not used.
    m_map.cacheValid = 0;
    m_map.IsPlain();
    ApplyModulatorPairs(this, &m_map, kTransform, kNoise);
    // The text is converted to UTF-8, the encoding Fill expects when it shows the name.
    m_name = KTString(m_nameEdit->GetText().utf8_str().data());
}

// Swaps the render button for the status text and gauge, or back. The gauge restarts at 0 either
// way, and the final Update paints at once because the render that follows keeps the event loop
// from doing so.
void CEditEnvironment::SetProgressShown(bool shown) {
    if (auto* gauge = DialogItem<wxGauge>(this, kProgressId)) {
        gauge->SetRange(100);
        gauge->SetValue(0);
    }
    ShowDialogItem(this, kRenderPreviewId, !shown);
    ShowDialogItem(this, kStatusId, shown);
    ShowDialogItem(this, kProgressId, shown);
    Layout();
    Update();
}

// Static, as the renderer takes a plain function; the dialog comes back through the progress
// target. Values of 0 or less leave the gauge alone and larger ones stop at 100, so 130 shows as
// 100.
int CEditEnvironment::OnRenderProgress(CDrawingParameters* parameters, int percent, int, int, int, int) {
    auto* dialog =
        parameters != nullptr ? static_cast<CEditEnvironment*>(parameters->progressTarget) : nullptr;
    if (dialog != nullptr && percent > 0)
        if (auto* gauge = DialogItem<wxGauge>(dialog, kProgressId))
            gauge->SetValue(std::min(percent, 100));
    return 0;
}

void CEditEnvironment::RenderPreview() {
    wxBusyCursor wait;
    auto* temporary = new CEnvironment;
    temporary->EnableUndo();
    temporary->AddRef();
    SetProgressShown(true);
    // The sliders and the name must reach the working copy before the temporary environment takes
    // them over.
    ApplyControls();
    temporary->SetColorMap(&m_map, nullptr);
    temporary->SetDescription(m_name);
    temporary->SetName(m_name);
    m_renderer.SetEnvironment(temporary);
    m_renderer.RenderFrame(this, &CEditEnvironment::OnRenderProgress);
    // Detaching comes before the release below, so the renderer is not left with an environment
    // that may be gone.
    m_renderer.SetEnvironment(nullptr);
    m_previewDisplay->SetImage(m_renderer.GetOutputImage());
    SetProgressShown(false);
    temporary->Release();
}

void CEditEnvironment::OnRenderPreview(wxCommandEvent&) {
    RenderPreview();
}

void CEditEnvironment::OnOK(wxCommandEvent&) {
    // Rendering first also runs ApplyControls, so the name tested next is the one typed and the
    // picture stored belongs to the final map.
    RenderPreview();
    if (m_name.IsEmpty()) {
        ShowDialogMessage(DialogText(kEmptyNameId), platform::kMessageIconInformation);
        FocusDialogControl(m_nameEdit->GetWindow());
        // With an empty name the dialog stays open and the environment has not been changed.
        return;
    }
    // Key 0 is the bracket the constructor read the map from.
    m_environment->SetBracketKey(0, m_map, m_renderer.GetOutputImage());
    m_environment->SetDescription(m_name);
    m_environment->SetName(m_name);
    m_environment->id.Generate();
    EndModal(wxID_OK);
}
