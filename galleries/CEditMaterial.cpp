/*
 * Edits a copy of a material's finish, with separate colour and bump sides, and renders it on a
 * preview scene. The constructor copies the current key's finish, and the two map pointers used by
 * the handlers aim into that copy. Patterns, checkboxes, repeat boxes and transparency change the
 * copy at once; the other sliders, the swatches and the name wait for ApplyControls, run by a
 * preview or by OK. Flags record what is outstanding, and OnOK uses them to decide whether to
 * render, bake the texture and replace the key. The material itself changes at the end of OnOK,
 * after the name checks.
 */
#include "galleries/CEditMaterial.h"

#include "app/CKalvo3DApp.h"
#include "galleries/KTDialogUtilities.h"
#include "galleries/PatternEditing.h"
#include "materials/CMaterial.h"
#include "materials/patterns/CImagePattern.h"
#include "pages/KTColorControls.h"
#include "pages/KTControls.h"
#include "pages/KTImageButtons.h"
#include "pages/KTLayout.h"
#include "platform/MessageBox.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CSceneObject.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cmath>

namespace {

// Ties a checkbox, its slider and the label with the slider's value together, so the same helpers
// serve both sides.
constexpr ModulatorPairIds kColorTransform{CEditMaterial::kColorTransformId, CEditMaterial::kColorScaleId,
                                           CEditMaterial::kColorScaleLabelId};
constexpr ModulatorPairIds kColorNoise{CEditMaterial::kColorNoiseId, CEditMaterial::kColorOctavesId,
                                       CEditMaterial::kColorOctavesLabelId};
constexpr ModulatorPairIds kBumpTransform{CEditMaterial::kBumpTransformId, CEditMaterial::kBumpScaleId,
                                          CEditMaterial::kBumpScaleLabelId};
constexpr ModulatorPairIds kBumpNoise{CEditMaterial::kBumpNoiseId, CEditMaterial::kBumpOctavesId,
                                      CEditMaterial::kBumpOctavesLabelId};

// The items image mode hides (hides: true) or shows on each side.
constexpr int kColorPatternItems[] = {1850, 1849, 1851, 2187, 1845, 1846, 2185, 1847, 1848, 2186};
constexpr int kColorImageItems[] = {2090, 2091, 2093, 1112, 2001};
constexpr int kBumpPatternItems[] = {1900, 1901, 2189, 1842, 1131, 2190};
constexpr int kBumpImageItems[] = {1113, 2002};

// Limits in slider positions, which are whole numbers, not in the units of the finish.
struct SliderRange {
    int id;
    int lo;
    int hi;
};
// Positions are scaled to values when read: diffuse 0 to 200 means 0.00 to 2.00, and phong size
// -300 to 0 is divided by -10, giving 30.0 down to 0.0. The size is negated so that it shrinks as
// the slider moves up its range.
constexpr SliderRange kSliders[] = {
    {CEditMaterial::kColorScaleId, -20, 20},  {CEditMaterial::kColorOctavesId, 1, 5},
    {CEditMaterial::kTransparencyId, 0, 100}, {CEditMaterial::kBumpAmountId, 0, 200},
    {CEditMaterial::kBumpScaleId, -20, 20},   {CEditMaterial::kBumpOctavesId, 1, 5},
    {CEditMaterial::kDiffuseId, 0, 200},      {CEditMaterial::kPhongId, 0, 200},
    {CEditMaterial::kPhongSizeId, -300, 0},
};

// The key being edited: keyA when set, otherwise the first key of the list, otherwise null. OnOK
// compares this pointer with the list's keys to find the index to write.
CFinishKeyFrame* CurrentKey(CMaterial* material) {
    if (material == nullptr)
        return nullptr;
    if (material->keyA != nullptr)
        return material->keyA;
    return material->GetKeys() != nullptr ? material->GetKeys()->GetFinishKey(0) : nullptr;
}

// A slider that the layout lacks reads as 0, which ApplyControls then takes as the value.
int SliderValue(wxWindow* dialog, int id) {
    auto* slider = DialogItem<wxSlider>(dialog, id);
    return slider != nullptr ? slider->GetValue() : 0;
}

void SetSlider(wxWindow* dialog, int id, int position) {
    if (auto* slider = DialogItem<wxSlider>(dialog, id))
        slider->SetValue(position);
}

// The transparency the slider edits: the selected stop's, or the map's own colour's.
CColorMap* TransparencyTarget(KTColorBlender* blender, CColorMap* map) {
    // A stop is itself a colour map, so callers can treat a stop and the whole map alike.
    CColorMap* stop = blender != nullptr ? blender->GetSelectedKey() : nullptr;
    return stop != nullptr ? stop : map;
}

} // namespace

CEditMaterial::CEditMaterial(CMaterial* material, CSceneObject* scene, int, wxWindow* parent)
    : m_renderer(1, 0), m_material(material), m_scene(scene) {
    // Without a key the finish keeps its default values.
    if (CFinishKeyFrame* key = CurrentKey(material))
        m_finish = key->finish;
    // Both point into the dialog's own finish and so stay valid for as long as the dialog exists.
    m_colorMap = &m_finish.colorMap;
    m_bumpMap = &m_finish.normalMap;
    if (material != nullptr)
        m_name = material->GetDescription();
    if (scene != nullptr) {
        // A material with more than one use in the scene is proposed under a new unique name. With
        // three uses the name field starts with a made-up name; with one use it starts with the
        // material's own.
        CMaterial* used = scene->FindMaterialByName(m_name.GetString(), false);
        if (used != nullptr && scene->CountMaterialUses(used) > 1)
            m_name = scene->MakeUniqueMaterialName(m_name, nullptr);
    }
    // A null material counts as not loaded, so the dialog is never shown for it and the handlers
    // can rely on having one.
    m_loaded = material != nullptr && LoadDialogLayout(*this, parent, kTemplateId);
    if (!m_loaded)
        return;
    Bind(wxEVT_BUTTON, &CEditMaterial::OnRenderPreview, this, kRenderPreviewId);
    Bind(wxEVT_CHOICE, &CEditMaterial::OnPatternChange, this, kColorListId);
    Bind(wxEVT_CHOICE, &CEditMaterial::OnPatternChange, this, kBumpListId);
    // Bound without an id, so one handler receives the events of all sliders and tells them apart
    // itself.
    Bind(wxEVT_SLIDER, &CEditMaterial::OnSlider, this);
    for (int id : {kColorNoiseId, kColorTransformId, kBumpNoiseId, kBumpTransformId})
        Bind(wxEVT_CHECKBOX, &CEditMaterial::OnCheck, this, id);
    Bind(wxEVT_BUTTON, &CEditMaterial::OnLoadImage, this, kLoadColorImageId);
    Bind(wxEVT_BUTTON, &CEditMaterial::OnLoadImage, this, kLoadBumpImageId);
    Bind(wxEVT_CHECKBOX, &CEditMaterial::OnRepeat, this, kRepeatXId);
    Bind(wxEVT_CHECKBOX, &CEditMaterial::OnRepeat, this, kRepeatYId);
    Bind(wxEVT_BUTTON, &CEditMaterial::OnTextureChanged, this, kTextureChangedId);
    Bind(KT_EVT_NOTIFY, &CEditMaterial::OnNotify, this, kBlenderId);
    Bind(wxEVT_BUTTON, &CEditMaterial::OnOK, this, wxID_OK);
    OnInitDialog();
}

CEditMaterial::~CEditMaterial() {
    // The bound controls go before their windows.
    if (m_flags & kControlsCreated)
        m_controls.clear();
}

int CEditMaterial::DoModal() {
    return m_loaded ? ShowModal() : wxID_CANCEL;
}

const KTMemoryDIB* CEditMaterial::GetPreviewImage() const {
    // Until a preview has been rendered here there is no image of the edited finish, and the
    // caller gets null.
    return (m_flags & kFinishPreviewed) ? m_renderer.GetOutputImage() : nullptr;
}

bool CEditMaterial::OnInitDialog() {
    // Ownership goes to the control list, and the members assigned from the result are plain
    // borrowed pointers.
    auto add = [this](auto* control) {
        m_controls.emplace_back(control);
        return control;
    };
    m_nameEdit = add(new KTEdit(this, kNameId, 0));
    add(new KTComboBox(this, kColorListId, 0, 0));
    FillPatternList(DialogItem<wxChoice>(this, kColorListId));
    ShowDialogItem(this, kHiddenLabelId, false);
    ShowDialogItem(this, kAdvancedId, false);
    m_colorImage = add(new KTImageDisplayButton(this, kColorImageId));
    m_bumpImage = add(new KTImageDisplayButton(this, kBumpImageId));
    m_previewDisplay = add(new KTImageDisplayButton(this, kPreviewId));
    if (wxWindow* preview = FindWindow(kPreviewId)) {
        // Height follows width, and the minimum size is changed with it so that the later Layout
        // does not return to the old shape.
        const int side = preview->GetSize().x;
        preview->SetMinSize(wxSize(side, side));
        preview->SetSize(wxSize(side, side));
    }
    for (int id : {kColorTransformId, kColorNoiseId})
        add(new KTCheckBox(this, id, 0));
    m_blender = add(new KTColorBlender(this, kBlenderId, g_CustomColors, 1));
    add(new KTComboBox(this, kBumpListId, 0, 0));
    FillPatternList(DialogItem<wxChoice>(this, kBumpListId));
    for (int id : {kBumpTransformId, kBumpNoiseId})
        add(new KTCheckBox(this, id, 0));
    m_ambient = add(new KTColorButton(this, kAmbientId, g_CustomColors, 1));
    m_secondColor = add(new KTColorButton(this, kSecondColorId, g_CustomColors, 1));
    for (int id : {kRepeatXId, kRepeatYId})
        add(new KTCheckBox(this, id, 0));
    // One table creates the controls and sets their ranges; this comes before Fill, which puts in
    // positions that may be negative.
    for (const SliderRange& range : kSliders) {
        add(new KTSliderControl(this, range.id));
        if (auto* slider = DialogItem<wxSlider>(this, range.id))
            slider->SetRange(range.lo, range.hi);
    }
    m_flags |= kControlsCreated;
    SetProgressShown(false, 0);
    Fill();
    Layout();
    Fit();
    return true;
}

void CEditMaterial::Fill() {
    m_nameEdit->SetText(wxString::FromUTF8(m_name.GetString()));
    // The picture stored with the key is shown as it is; no render happens on opening.
    if (CFinishKeyFrame* key = CurrentKey(m_material))
        m_previewDisplay->SetImage(&key->preview);
    if (m_colorMap == nullptr || m_bumpMap == nullptr)
        return;
    // Binding the stop editor reports its selection, which is no change of the finish.
    const uint32_t flags = m_flags;
    m_blender->SetColorMap(m_colorMap);
    // Just the flags are put back. What else the notification did, such as showing the selected
    // transparency, remains.
    m_flags = flags;
    // An amount of 0.75 becomes position 75. The label is formatted from the stored amount, not
    // from the position.
    SetSlider(this, kBumpAmountId, SliderPosition(m_bumpMap->amount, 100.0, 0, 200));
    SetDialogItemText(this, kBumpAmountLabelId, wxString::Format("%.2f", m_bumpMap->amount));
    SyncPattern(true);
    SyncPattern(false);
    m_ambient->SetColor(m_finish.ambient.GetCOLORREF());
    m_secondColor->SetColor(m_finish.reflection.GetCOLORREF());
    m_ambient->Redraw();
    m_secondColor->Redraw();
    SetSlider(this, kDiffuseId, SliderPosition(m_finish.diffuse, 100.0, 0, 200));
    SetDialogItemText(this, kDiffuseLabelId, wxString::Format("%.2f", m_finish.diffuse));
    SetSlider(this, kPhongId, SliderPosition(m_finish.phong, 100.0, 0, 200));
    SetDialogItemText(this, kPhongLabelId, wxString::Format("%.2f", m_finish.phong));
    // A phong size of 12 gives position -120 and the label (30 - 12) / 30 = 0.60. Size 30, at the
    // left end, is labelled 0.00 and size 0, at the right end, 1.00.
    SetSlider(this, kPhongSizeId, SliderPosition(m_finish.phongSize, -10.0, -300, 0));
    SetDialogItemText(this, kPhongSizeLabelId, wxString::Format("%.2f", (30.0 - m_finish.phongSize) / 30.0));
}

// Brings the controls of one side in line with its map: remembered index, visible items, modulator
// pairs, list selection and, for an image pattern, its picture. It reads the map and does not
// alter it.
void CEditMaterial::SyncPattern(bool colourSide) {
    CMapObject* map = colourSide ? static_cast<CMapObject*>(m_colorMap) : m_bumpMap;
    const int index = PatternIndexOf(map->GetPattern());
    (colourSide ? m_colorPatternIndex : m_bumpPatternIndex) = index;
    SetImageMode(colourSide, index == kImagePatternIndex);
    RefreshPairs(colourSide);
    if (auto* list = DialogItem<wxChoice>(this, colourSide ? kColorListId : kBumpListId))
        list->SetSelection(index);
    if (index != kImagePatternIndex)
        return;
    if (colourSide)
        ShowColourImage();
    else if (auto* image = dynamic_cast<CImagePattern*>(m_bumpMap->GetPattern()))
        m_bumpImage->SetImage(&image->image.bitmap);
}

// The two sides switch independently, so the colour can come from an image while the bump uses a
// computed pattern. Layout runs afterwards to place the items now visible.
void CEditMaterial::SetImageMode(bool colourSide, bool on) {
    if (colourSide) {
        for (int id : kColorPatternItems)
            ShowDialogItem(this, id, !on);
        for (int id : kColorImageItems)
            ShowDialogItem(this, id, on);
    } else {
        for (int id : kBumpPatternItems)
            ShowDialogItem(this, id, !on);
        for (int id : kBumpImageItems)
            ShowDialogItem(this, id, on);
    }
    Layout();
    Refresh();
}

void CEditMaterial::RefreshPairs(bool colourSide) {
    if (colourSide) {
        RefreshTransformPair(this, m_colorMap, kColorTransform);
        RefreshNoisePair(this, m_colorMap, kColorNoise);
    } else {
        RefreshTransformPair(this, m_bumpMap, kBumpTransform);
        RefreshNoisePair(this, m_bumpMap, kBumpNoise);
    }
}

void CEditMaterial::ShowColourImage() {
    auto* image = dynamic_cast<CImagePattern*>(m_colorMap->GetPattern());
    // The map may hold another kind of pattern or none; the picture and the repeat boxes then keep
    // what they show.
    if (image == nullptr)
        return;
    m_colorImage->SetImage(&image->image.bitmap);
    if (auto* check = DialogItem<wxCheckBox>(this, kRepeatXId))
        check->SetValue(image->image.tileX != 0);
    if (auto* check = DialogItem<wxCheckBox>(this, kRepeatYId))
        check->SetValue(image->image.tileY != 0);
}

void CEditMaterial::ShowTransparency() {
    // The values shown belong to the selected stop if there is one, so this must run again when
    // the selection changes; OnNotify does that.
    const CColorMap* target = TransparencyTarget(m_blender, m_colorMap);
    if (target == nullptr)
        return;
    const float transparency = target->GetColor().m_transparency;
    SetDialogItemText(this, kTransparencyLabelId, wxString::Format("%.2f", transparency));
    // A transparency of 0.35 puts the slider at 35.
    SetSlider(this, kTransparencyId, SliderPosition(transparency, 100.0, 0, 100));
    if (wxWindow* slider = FindWindow(kTransparencyId))
        slider->Enable();
}

void CEditMaterial::SetSliderLabel(int sliderId, int x, bool scrolling) {
    switch (sliderId) {
    case kColorScaleId:
    case kBumpScaleId:
        SetDialogItemText(this, sliderId == kColorScaleId ? kColorScaleLabelId : kBumpScaleLabelId,
                          wxString::Format(scrolling ? "%.2f" : "%.1f", ScaleOfPosition(x)));
        break;
    case kColorOctavesId:
        SetDialogItemText(this, kColorOctavesLabelId, wxString::Format("%d", x));
        break;
    case kBumpOctavesId:
        SetDialogItemText(this, kBumpOctavesLabelId, wxString::Format("%d", x));
        break;
    case kTransparencyId:
        // Position 35 is shown as 0.35, the same scale that OnSlider uses for the stored value.
        SetDialogItemText(this, kTransparencyLabelId, wxString::Format("%.2f", x / 100.0));
        break;
    case kBumpAmountId:
        SetDialogItemText(this, kBumpAmountLabelId, wxString::Format("%.2f", x / 100.0));
        break;
    case kDiffuseId:
        SetDialogItemText(this, kDiffuseLabelId, wxString::Format("%.2f", x / 100.0));
        break;
    case kPhongId:
        SetDialogItemText(this, kPhongLabelId, wxString::Format("%.2f", x / 100.0));
        break;
    case kPhongSizeId:
        SetDialogItemText(this, kPhongSizeLabelId, wxString::Format("%.2f", PhongSizeLabel(x)));
        break;
    default:
        break;
    }
}

void CEditMaterial::OnSlider(wxCommandEvent& event) {
    const int id = event.GetId();
    const int x = SliderValue(this, id);
    SetSliderLabel(id, x, true);
    // Every slider edits the finish.
    MarkChanged();
    // Transparency alone is stored at once: it belongs to the stop selected now, which may be
    // another one by the time ApplyControls runs, and the stop editor has to redraw with it.
    if (id != kTransparencyId)
        return;
    CColorMap* target = TransparencyTarget(m_blender, m_colorMap);
    if (target == nullptr)
        return;
    const float value = float(x) / 100.0f;
    // One slider step is 0.01, so a move from 35 to 36 passes the test, while an event that leaves
    // 0.35 at 35 differs by rounding at most and causes no redraw.
    if (std::fabs(value - target->baseColor.m_transparency) > 0.001f) {
        target->baseColor.m_transparency = value;
        target->cacheValid = 0;
        target->IsPlain();
        // A changed stop also alters the map that contains it, so the map's cache mark is cleared
        // as well. When the target is the map itself, this repeats the step above.
        m_colorMap->cacheValid = 0;
        m_colorMap->IsPlain();
        m_blender->Redraw();
    }
}

void CEditMaterial::OnCheck(wxCommandEvent& event) {
    const int id = event.GetId();
    const bool colourSide = id == kColorTransformId || id == kColorNoiseId;
    const bool transform = id == kColorTransformId || id == kBumpTransformId;
    CMapObject* map = colourSide ? static_cast<CMapObject*>(m_colorMap) : m_bumpMap;
    auto* check = DialogItem<wxCheckBox>(this, id);
    // The result tells whether the modulator really changed; a missing checkbox counts as off.
    const bool changed = ToggleModulator(map, transform, check != nullptr && check->GetValue());
    if (transform)
        RefreshTransformPair(this, map, colourSide ? kColorTransform : kBumpTransform);
    else
        RefreshNoisePair(this, map, colourSide ? kColorNoise : kBumpNoise);
    // The colour side is marked as changed on each click, the bump side when the toggle reports a
    // change.
    if (colourSide || changed)
        MarkChanged();
}

void CEditMaterial::OnPatternChange(wxCommandEvent& event) {
    const bool colourSide = event.GetId() == kColorListId;
    CMapObject* map = colourSide ? static_cast<CMapObject*>(m_colorMap) : m_bumpMap;
    auto* list = DialogItem<wxChoice>(this, event.GetId());
    // Marked before the image is loaded, because the old pattern is removed even when the loading
    // comes to nothing.
    MarkChanged();
    int index = list != nullptr ? list->GetSelection() : 0;
    // The former pattern is not restored later: without an image the map is left with none and the
    // list returns to entry 0.
    map->SetPattern(nullptr);
    CPattern* pattern = CreatePatternOfIndex(index);
    if (index == kImagePatternIndex && !LoadPatternImage(static_cast<CImagePattern*>(pattern), this,
                                                         colourSide ? m_colorImage : m_bumpImage)) {
        // The map does not own the pattern until SetPattern below, so a rejected one is deleted
        // here.
        delete pattern;
        pattern = nullptr;
        index = 0;
        if (list != nullptr)
            list->SetSelection(0);
    }
    map->SetPattern(pattern);
    (colourSide ? m_colorPatternIndex : m_bumpPatternIndex) = pattern != nullptr ? index : 0;
    RefreshPairs(colourSide);
    SetImageMode(colourSide, index == kImagePatternIndex);
    // A failed load has reset the index to 0, so the pattern is a loaded image here and the cast
    // below holds. The map owns it by now, but the pointer is still good for showing the picture.
    if (index == kImagePatternIndex) {
        if (colourSide) {
            // An image supplies the colours itself, so the stops go. This has to precede the
            // refresh of the stop editor below, whose selection may have been one of them.
            m_colorMap->DeleteStops();
            ShowColourImage();
        } else {
            m_bumpImage->SetImage(&static_cast<CImagePattern*>(pattern)->image.bitmap);
        }
    }
    m_blender->RefreshSelection();
    m_blender->Redraw();
}

void CEditMaterial::OnLoadImage(wxCommandEvent& event) {
    const bool colourSide = event.GetId() == kLoadColorImageId;
    CMapObject* map = colourSide ? static_cast<CMapObject*>(m_colorMap) : m_bumpMap;
    auto* image = dynamic_cast<CImagePattern*>(map->GetPattern());
    if (image == nullptr)
        return;
    // The existing pattern is reloaded in place; if no image is loaded, the finish does not count
    // as changed.
    if (LoadPatternImage(image, this, colourSide ? m_colorImage : m_bumpImage))
        MarkChanged();
}

void CEditMaterial::OnRepeat(wxCommandEvent& event) {
    // The repeat boxes serve the colour image; the bump side has none. The choice is written
    // straight into the pattern as 1 or 0.
    auto* image = dynamic_cast<CImagePattern*>(m_colorMap->GetPattern());
    auto* check = DialogItem<wxCheckBox>(this, event.GetId());
    if (image == nullptr || check == nullptr)
        return;
    (event.GetId() == kRepeatXId ? image->image.tileX : image->image.tileY) = check->GetValue() ? 1 : 0;
    MarkChanged();
}

void CEditMaterial::OnTextureChanged(wxCommandEvent&) {
    MarkChanged();
}

void CEditMaterial::OnNotify(wxCommandEvent& event) {
    // Other codes from the stop editor are ignored. Selecting another stop arrives with this one
    // too and so counts as a change.
    if (event.GetInt() != KTN_COLORKEYCHANGED)
        return;
    MarkChanged();
    ShowTransparency();
}

// Moves into the working finish what the handlers left in the controls. RenderPreview and OnOK
// both call it before they use the finish or the name; running it twice gives the same values.
void CEditMaterial::ApplyControls() {
    m_colorMap->cacheValid = 0;
    m_colorMap->IsPlain();
    ApplyModulatorPairs(this, m_colorMap, kColorTransform, kColorNoise);
    m_bumpMap->amount = float(SliderValue(this, kBumpAmountId)) / 100.0f;
    ApplyModulatorPairs(this, m_bumpMap, kBumpTransform, kBumpNoise);
    m_name = KTString(m_nameEdit->GetText().utf8_str().data());
    m_finish.diffuse = float(SliderValue(this, kDiffuseId)) / 100.0f;
    m_finish.phong = float(SliderValue(this, kPhongId)) / 100.0f;
    // Reverses the scale used by Fill: position -120 divided by -10 is a size of 12.0. The size is
    // therefore kept to a tenth.
    m_finish.phongSize = float(SliderValue(this, kPhongSizeId)) / -10.0f;
    // A swatch reports no change of its own: a colour other than the finish's is one.
    if (m_ambient->GetColor() != m_finish.ambient.GetCOLORREF() ||
        m_secondColor->GetColor() != m_finish.reflection.GetCOLORREF())
        MarkChanged();
    // Stored after the comparison above, which could otherwise never find a difference.
    m_finish.ambient.SetCOLORREF(m_ambient->GetColor());
    m_finish.reflection.SetCOLORREF(m_secondColor->GetColor());
}

void CEditMaterial::SetProgressShown(bool shown, uint32_t statusId) {
    // The text is looked up just when the progress is shown, so callers that hide it pass 0.
    if (shown)
        SetDialogItemText(this, kStatusId, wxString::FromUTF8(DialogText(statusId).GetString()));
    if (auto* gauge = DialogItem<wxGauge>(this, kProgressId)) {
        gauge->SetRange(100);
        gauge->SetValue(0);
    }
    ShowDialogItem(this, kStatusId, shown);
    ShowDialogItem(this, kProgressId, shown);
    Layout();
    // Paints the status and gauge immediately, as the render or bake that follows runs before
    // control returns to the event loop.
    Update();
}

int CEditMaterial::OnRenderProgress(CDrawingParameters* parameters, int percent, int, int, int, int) {
    // Handed on to the bake callback, so rendering and baking drive the same gauge. The constant 0
    // is returned whatever the progress.
    if (parameters != nullptr && percent > 0)
        OnBakeProgress(parameters->progressTarget, percent);
    return 0;
}

void CEditMaterial::OnBakeProgress(void* context, int percent) {
    // The context must be the dialog's own pointer, as passed by RenderPreview and OnOK, since a
    // void pointer carries no type to check.
    auto* dialog = static_cast<CEditMaterial*>(context);
    if (dialog == nullptr || percent <= 0)
        return;
    if (auto* gauge = DialogItem<wxGauge>(dialog, kProgressId))
        gauge->SetValue(std::min(percent, 100));
}

// Renders the working finish on a temporary material, so the edited material is not involved. The
// method holds one reference on the temporary and gives it back at the end.
void CEditMaterial::RenderPreview() {
    wxBusyCursor wait;
    auto* temporary = new CMaterial;
    temporary->EnableUndo();
    temporary->AddRef();
    SetProgressShown(true, kPreviewStatusId);
    // Must come before SetFinish, which would otherwise take a finish without the latest slider
    // and swatch values.
    ApplyControls();
    temporary->SetFinish(m_finish, nullptr);
    temporary->SetTime(temporary->GetTime());
    m_renderer.ApplyMaterial(temporary);
    m_renderer.RenderFrame(this, &CEditMaterial::OnRenderProgress);
    m_previewDisplay->SetImage(m_renderer.GetOutputImage());
    // Cleared after the render, because ApplyControls above may itself mark a change when a swatch
    // differs.
    m_flags &= ~kPreviewPending;
    // From here GetPreviewImage returns the picture, and OnOK will write the finish to the key.
    m_flags |= kFinishPreviewed;
    SetProgressShown(false, 0);
    temporary->Release();
}

void CEditMaterial::OnRenderPreview(wxCommandEvent&) {
    RenderPreview();
}

void CEditMaterial::OnOK(wxCommandEvent&) {
    // Read first, because a new swatch colour is noticed here and may raise the pending flag
    // tested next; the name is also needed when no render follows.
    ApplyControls();
    if (m_flags & kPreviewPending)
        RenderPreview();
    // An empty name keeps the dialog open with the material unchanged.
    if (m_name.IsEmpty()) {
        ShowDialogMessage(DialogText(kEmptyNameId), platform::kMessageIconInformation);
        FocusDialogControl(m_nameEdit->GetWindow());
        return;
    }
    if (m_scene != nullptr) {
        const KTString current = m_material->GetDescription();
        CMaterial* used = m_scene->FindMaterialByName(current.GetString(), false);
        // The material may keep its name if it has at most one use, although the scene finds that
        // name. With "Oak" used once, leaving "Oak" passes; with three uses it is refused, because
        // the edited material needs a name of its own.
        const bool unchanged = used != nullptr && m_scene->CountMaterialUses(used) <= 1 && m_name == current;
        const CNamedObject* fallback = GetDefaultMaterial();
        // A name that is not simply kept must be free in the scene and must also differ from the
        // default material's.
        if (!unchanged && (m_scene->FindMaterialByName(m_name.GetString(), false) != nullptr ||
                           (fallback != nullptr && fallback->GetDescription() == m_name))) {
            ShowDialogMessage(DialogText(kNameTakenId), platform::kMessageIconInformation);
            m_name = current;
            m_nameEdit->SetText(wxString::FromUTF8(current.GetString()));
            FocusDialogControl(m_nameEdit->GetWindow());
            return;
        }
    }
    // Baking waits until the name has been accepted, so a refused OK does not cost a bake. It
    // comes before the keys are written, so that they receive the finish with its texture.
    if (m_flags & kTexturePending) {
        wxBusyCursor wait;
        SetProgressShown(true, kBakeStatusId);
        m_finish.RenderTexture(&CEditMaterial::OnBakeProgress, this);
        SetProgressShown(false, 0);
    }
    // A finish that was never previewed here was not marked as changed either, so the key stays as
    // it was and just the name and id are replaced.
    if (m_flags & kFinishPreviewed) {
        CFinishKeyFrame* key = CurrentKey(m_material);
        CFinishKeyFrameList* keys = m_material->GetKeys();
        // SetKey wants an index while the current key is known by address, so the list is searched
        // for it. With no key or no list the loop does not run.
        for (int i = 0; key != nullptr && keys != nullptr && i < keys->GetKeyCount(); ++i)
            if (keys->GetFinishKey(i) == key)
                m_material->SetKey(i, m_finish, m_renderer.GetOutputImage());
        m_material->SetTime(m_material->GetTime());
    }
    m_material->SetDescription(m_name);
    m_material->SetName(m_name);
    // A new id is given on each accepted OK, even when the finish and the name are the same as
    // before.
    m_material->id.Generate();
    EndModal(wxID_OK);
}
