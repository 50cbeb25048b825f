/*
 * Lets the user set the bevel style, sides, depth, curve quality and mesh quality of the edited
 * extrusion. Control events compare the new value with the extrusion and, where it differs, write
 * it inside an undo step. In the other direction, UpdateControls refills the page and OnChange
 * refreshes the control that belongs to a reported change. Both directions meet in
 * OnStyleSelChange, which relies on that comparison to tell a user's choice from a refresh. The
 * depth is left to m_rows, while slider drags share one step held by m_sliderDrag.
 */
#include "pages/CBevelSettingsPage.h"

#include "foundation/UndoManager.h"
#include "geometry/CExtrusionObject.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTOwnerDrawnWindow.h"

#include <wx/slider.h>

#include <string>

namespace {

constexpr const char* kStyleNames[CBevelSettingsPage::kStyleCount] = {
    "Square", "Beveled", "Outer Round", "Inner Round", "Step Down", "Step Up"};

// Looked up anew at each use instead of being kept in a member, so the page holds no pointer to an
// extrusion that may since have changed. Handlers test the result for null before they edit.
CExtrusionObject* Extrusion() {
    return CExtrusionPropertyPage::GetEditedExtrusion();
}

// Null when the control has not been made yet or its window is not a wxSlider; callers test for
// it.
wxSlider* Slider(const std::unique_ptr<KTSliderControl>& control) {
    return control != nullptr ? dynamic_cast<wxSlider*>(control->GetWindow()) : nullptr;
}

} // namespace

CBevelSettingsPage::CBevelSettingsPage()
    : CExtrusionPropertyPage(kTemplateId), m_rows(
                                               *this, kUndoStringId, [] { return Extrusion(); }, true) {
    // The pictures have consecutive resource numbers in the order of the styles: style 0 loads 258
    // and style 5 loads 263. The unlisted sixth style gets its picture and name too, so
    // GetStyleItem works for it.
    for (int i = 0; i < kStyleCount; ++i) {
        bevelStyles[i].picture = KTLoadSysColorBitmap(std::to_string(kFirstStyleBitmap + i).c_str());
        bevelStyles[i].name = kStyleNames[i];
    }
    // The getter answers 0 without an extrusion, but the setter uses the extrusion unchecked and
    // so needs one to be present. The last function raises negative input to 0.
    m_rows.Add(LengthRow(
        kDepthEdit, kDepthSpin, 0, 10000, CExtrusionObject::changeBevelDepth,
        [] { return Extrusion() ? double(Extrusion()->GetBevelDepth()) : 0.0; },
        [](double v) { Extrusion()->SetBevelDepth(float(v)); }, [](double v) { return v < 0.0 ? 0.0 : v; }));
}

CBevelSettingsPage::~CBevelSettingsPage() = default;

bool CBevelSettingsPage::OnInitDialog() {
    CExtrusionPropertyPage::OnInitDialog();
    // The radio buttons share m_sidesGroup, through which one button can enable, select or query
    // the whole group. Three of its four entries are filled here; the last stays null.
    for (int i = 0; i < 3; ++i) {
        m_sides[i] = std::make_unique<KTRadioButton>(this, kFirstSidesRadio + i, 0, m_sidesGroup);
        m_sidesGroup[i] = m_sides[i].get();
    }
    m_rows.Create();
    m_rows.BindTo(*this);
    m_curveSlider = std::make_unique<KTSliderControl>(this, kCurveSlider);
    if (wxSlider* slider = Slider(m_curveSlider)) {
        slider->SetRange(1, 10);
        slider->SetLineSize(1);
        slider->SetPageSize(1);
    }
    m_styleBox = std::make_unique<KTCornerStylesComboBox>(this, kStyleBox);
    if (KTOwnerDrawnCombo* combo = m_styleBox->GetCombo()) {
        // Each entry as high as the first picture and 6 pixels more.
        const int height = bevelStyles[0].picture.IsOk() ? bevelStyles[0].picture.GetHeight() : 16;
        combo->SetItemMeasurer([height](size_t) { return height + 6; });
    }
    m_capSlider = std::make_unique<KTSliderControl>(this, kCapSlider);
    if (wxSlider* slider = Slider(m_capSlider)) {
        slider->SetRange(0, 20);
        slider->SetLineSize(1);
        slider->SetPageSize(1);
    }
    Bind(
        wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnStyleSelChange(); }, kStyleBox);
    Bind(wxEVT_RADIOBUTTON, &CBevelSettingsPage::OnSides, this, kFirstSidesRadio, kFirstSidesRadio + 2);
    // Binds an id range, which works because the two slider ids are neighbours (122 and 123). A
    // new id between or outside them would need this line changed.
    Bind(wxEVT_SLIDER, &CBevelSettingsPage::OnSlider, this, kCurveSlider, kCapSlider);
    Bind(KT_EVT_NOTIFY, &CBevelSettingsPage::OnSliderNotify, this);
    // Must come before FillCornerStyles, which gives up while AreControlsCreated is false.
    SetPageState(kStateCreated);
    FillCornerStyles();
    return true;
}

bool CBevelSettingsPage::FillCornerStyles() {
    if (!AreControlsCreated())
        return false;
    KTOwnerDrawnCombo* combo = m_styleBox->GetCombo();
    if (combo == nullptr)
        return false;
    combo->Clear();
    // Each entry carries a pointer into bevelStyles, so that array has to outlive the list.
    // Entries are added in style order, which makes a list index equal to the style number.
    for (int i = 0; i < kListedStyles; ++i)
        combo->Append(bevelStyles[i].name, &bevelStyles[i]);
    combo->SetSelection(0);
    return true;
}

// Runs for a user's choice and also after UpdateControls or OnChange has set the selection. With
// nothing selected, as for an unlisted style, it resets m_selectedStyle to 0 and returns before
// the extrusion is touched.
void CBevelSettingsPage::OnStyleSelChange() {
    KTOwnerDrawnCombo* combo = m_styleBox != nullptr ? m_styleBox->GetCombo() : nullptr;
    const int style = combo != nullptr ? combo->GetSelection() : -1;
    m_selectedStyle = style;
    if (style < 0 || style > 5) {
        m_selectedStyle = 0;
        return;
    }
    // A square edge has no bevel to place.
    m_sides[0]->EnableGroup(style != 0);
    const KTPageEditContext page = m_rows.Context();
    // An equal style ends here. This keeps a refresh, which has just selected the extrusion's own
    // style, from opening an undo step or writing the value back.
    if (Extrusion() == nullptr || page.document == nullptr || Extrusion()->GetBevelStyle() == uint32_t(style))
        return;
    // While an undo or redo is running, the change belongs to that operation, so no new step is
    // opened.
    const bool applying = UndoManager::IsUndoing() || UndoManager::IsRedoing();
    if (!applying)
        BeginUndoStepById(kUndoStringId, this);
    Extrusion()->SetBevelStyle(uint32_t(style));
    if (!applying)
        UndoManager::EndStep();
    FinishObjectEdit(page, true);
}

void CBevelSettingsPage::OnSides(wxCommandEvent&) {
    const int sides = m_sides[0]->GetCheckedIndex();
    // Besides a missing extrusion or selection, this drops events raised while the page is being
    // filled and clicks on the value already set.
    if (IsFilling() || Extrusion() == nullptr || sides < 0 || uint32_t(sides) == Extrusion()->GetBevelSides())
        return;
    m_rows.ApplyStep([sides] { Extrusion()->SetBevelSides(uint32_t(sides)); });
}

void CBevelSettingsPage::OnSlider(wxCommandEvent& event) {
    event.Skip();
    const KTPageEditContext page = m_rows.Context();
    if (!page.IsReady() || !page.HasTarget())
        return;
    const bool curve = event.GetId() == kCurveSlider;
    wxSlider* slider = Slider(curve ? m_curveSlider : m_capSlider);
    if (slider == nullptr)
        return;
    const int position = slider->GetValue();
    CExtrusionObject* extrusion = Extrusion();
    if (position == (curve ? extrusion->GetCurveQuality() : extrusion->GetMeshQuality()))
        return;
    // Captures the position by value and looks the extrusion up again when run, so the same
    // function serves both the open drag and ApplyStep.
    auto set = [curve, position] {
        if (curve)
            Extrusion()->SetCurveQuality(position);
        else
            Extrusion()->SetMeshQuality(position);
    };
    // A mouse drag is held in the drag's step; a key moves the slider in a step of its own.
    if (m_sliderDrag.IsOpen()) {
        set();
        FinishObjectEdit(page, true);
    } else {
        m_rows.ApplyStep(set);
    }
}

// Mouse down opens the step that OnSlider then writes into, and mouse up closes it, so a whole
// drag is undone at once. Notifications from other controls are passed on.
void CBevelSettingsPage::OnSliderNotify(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id != kCurveSlider && id != kCapSlider) {
        event.Skip();
        return;
    }
    if (event.GetInt() == KTN_MOUSEDOWN) {
        KTValueEdit drag;
        drag.undoStringId = kUndoStringId;
        drag.dragNeedsObject = true;
        m_sliderDrag.Begin(drag, m_rows.Context());
    } else if (event.GetInt() == KTN_MOUSEUP) {
        m_sliderDrag.End();
    }
}

// Uses the extrusion without a null check; call it only while one is being edited.
void CBevelSettingsPage::ShowSliders() {
    if (wxSlider* slider = Slider(m_curveSlider))
        slider->SetValue(Extrusion()->GetCurveQuality());
    if (wxSlider* slider = Slider(m_capSlider))
        slider->SetValue(Extrusion()->GetMeshQuality());
}

bool CBevelSettingsPage::UpdateControls() {
    return m_rows.Fill(Extrusion(), [this] {
        CExtrusionObject* extrusion = Extrusion();
        m_selectedStyle = int(extrusion->GetBevelStyle());
        // A style the list does not offer selects no entry.
        m_styleBox->GetCombo()->SetSelection(m_selectedStyle < kListedStyles ? m_selectedStyle : wxNOT_FOUND);
        // Has to follow the selection above, because it reads the style back from the list. It
        // then enables or disables the sides group to match.
        OnStyleSelChange();
        m_sides[0]->SelectInGroup(int(extrusion->GetBevelSides()));
        ShowSliders();
    });
}

bool CBevelSettingsPage::ClearControls() {
    return m_rows.Empty([this] {
        m_selectedStyle = 0;
        m_styleBox->GetCombo()->SetSelection(0);
        m_sides[0]->SelectInGroup(0);
    });
}

void CBevelSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    // The depth code is absent from the cases below because it was given to the depth row in the
    // constructor.
    m_rows.Hear(sender, changeCode, Extrusion(), [this](int code) {
        CExtrusionObject* extrusion = Extrusion();
        switch (code) {
        case CExtrusionObject::changeBevelSides:
            m_sides[0]->SelectInGroup(int(extrusion->GetBevelSides()));
            break;
        case CExtrusionObject::changeBevelStyle:
            m_selectedStyle = int(extrusion->GetBevelStyle());
            m_styleBox->GetCombo()->SetSelection(m_selectedStyle < kListedStyles ? m_selectedStyle
                                                                                 : wxNOT_FOUND);
            OnStyleSelChange();
            break;
        case CExtrusionObject::changeCurveQuality:
        case CExtrusionObject::changeMeshQuality:
            ShowSliders();
            break;
        }
    });
}
