/*
 * Runs the settings pages of the modeler's primitive tools, keeping three places in step: the
 * controls, the fields of the tool and a preview object. A page's constructor registers its
 * whole-number settings with AddCount, and OnInitDialog later binds them, builds the extra
 * controls and the preview, then connects the events. UpdateControls carries values from the tool
 * to the controls and preview. Edits, spins and clicks go the other way, through CommitCount and
 * SpinCount for registered counts, or through the CommitExtra, SpinExtra and ClickExtra hooks for
 * ratios, weights, checks and radio buttons.
 */
#include "modeler/ui/KTModelerPrimitivePages.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <cmath>

#include "foundation/UndoManager.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CGeoSphereObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CPolyhedronObject.h"
#include "geometry/CPyramidObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CTorusObject.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerToolGenerators.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"

namespace {

// A null control, or one whose window is not a wxCheckBox, reads as unchecked, so callers need no
// test of their own.
bool IsChecked(const KTBoundControl* control) {
    auto* box = control != nullptr ? wxDynamicCast(control->GetWindow(), wxCheckBox) : nullptr;
    return box != nullptr && box->GetValue();
}

// wxCheckBox::SetValue sends no wxEVT_CHECKBOX, so setting a box from code does not come back
// through OnClick and write to the tool.
void SetChecked(const KTBoundControl* control, bool on) {
    if (auto* box = control != nullptr ? wxDynamicCast(control->GetWindow(), wxCheckBox) : nullptr)
        box->SetValue(on);
}

// Returns a reference, so StoreHeight can assign through it. An axis other than 0 or 1 gives z, so
// callers must keep to 0..2.
double& Component(CVector& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

} // namespace

// --- The shared mechanism

KTModelerPrimitiveSettings::KTModelerPrimitiveSettings(int templateId, int toolIndex)
    : KTModelerPrimitivePage(templateId), m_toolIndex(toolIndex) {}

KTModelerPrimitiveSettings::~KTModelerPrimitiveSettings() = default;

// Looks the tool up again at each call and keeps no pointer to it; the result is null when there
// is no modeler.
KTModelerTool* KTModelerPrimitiveSettings::Tool_() const {
    KTModeler* modeler = GetModeler();
    return modeler != nullptr ? modeler->GetTool(m_toolIndex) : nullptr;
}

// Call this from a constructor, before OnInitDialog binds the rows, since a row added later would
// stay unbound. The three functions are stored without being run, so they may refer to a preview
// that does not exist yet. field returns the address of the tool's value, or null when there is no
// matching tool.
void KTModelerPrimitiveSettings::AddCount(int edit, int spin, int lower, int upper,
                                          std::function<int32_t*()> field, std::function<int()> preview,
                                          std::function<void(int)> setPreview) {
    // Each Count has its own allocation, so pointers to its number, as FindEdit returns, stay
    // valid when the vector grows. Scale 1.0 with 0 decimals makes a spin position equal to the
    // value.
    m_counts.push_back(
        std::make_unique<Count>(Count{KTModelerNumber(edit, spin, 1.0, 0), lower, upper, std::move(field),
                                      std::move(preview), std::move(setPreview)}));
}

// Searches the registered counts only. The ratio, weight and height edits of the derived pages are
// not in m_counts, so their ids give null. The page keeps ownership of the returned number.
KTModelerNumber* KTModelerPrimitiveSettings::FindEdit(int id) {
    for (auto& count : m_counts)
        if (count->number.editId == id)
            return &count->number;
    return nullptr;
}

bool KTModelerPrimitiveSettings::OnInitDialog() {
    KTModelerPrimitivePage::OnInitDialog();
    for (auto& count : m_counts)
        count->number.Bind(this, count->lower, count->upper);
    // A derived page builds its own controls here, before any handler that uses them is connected.
    CreateExtra();
    SetPreviewMesh(MakePreview());
    // Connected after the preview is in place, because the handlers read and change the preview
    // without testing for it.
    Bind(KT_EVT_NOTIFY, &KTModelerPrimitiveSettings::OnNotify, this);
    Bind(wxEVT_SPIN, &KTModelerPrimitiveSettings::OnSpin, this);
    Bind(wxEVT_CHECKBOX, &KTModelerPrimitiveSettings::OnClick, this);
    Bind(wxEVT_RADIOBUTTON, &KTModelerPrimitiveSettings::OnClick, this);
    // Set last: until then UpdateControls and ClearControls return early and touch no half-built
    // control.
    SetPageFlags(kControlsCreated);
    return true;
}

bool KTModelerPrimitiveSettings::UpdateControls() {
    if (!AreControlsCreated() || GetModeler() == nullptr)
        return true;
    return Fill([&] {
        // Covers the whole fill. The FillExtra overrides of the cone, torus and polyhedron pages
        // change the preview with no suppressor of their own and rely on this one, so keep their
        // call inside this scope.
        KTUndoSuppressor quiet;
        for (auto& count : m_counts) {
            const int32_t* field = count->field();
            // No matching tool: the row keeps what it shows, and the remaining rows are still
            // filled.
            if (field == nullptr)
                continue;
            count->number.Show(*field);
            count->setPreview(*field);
        }
        FillExtra();
        RefreshPreview();
    });
}

// Blanks the controls and disables them but assigns nothing to the tool, so its values are there
// for the next UpdateControls.
bool KTModelerPrimitiveSettings::ClearControls() {
    if (!AreControlsCreated())
        return true;
    for (auto& count : m_counts)
        count->number.Clear();
    ClearExtra();
    EnableControls(false);
    return true;
}

// Takes typed text into the tool and preview. The number is clamped first and truncated after
// that, so in a 3 to 64 row 80 becomes 64, 2.9 becomes 3 and 12.7 is stored as 12.
void KTModelerPrimitiveSettings::CommitCount(Count& count) {
    double v = 0.0;
    const int32_t* field = count.field();
    if (!count.number.Read(v)) {
        // No number: the tool's value again.
        if (field != nullptr)
            count.number.ShowText(*field);
        return;
    }
    // The text is rewritten only when the limit changed the number; an accepted entry is left as
    // typed.
    if (v < count.lower) {
        v = count.lower;
        count.number.ShowText(v);
    } else if (v > count.upper) {
        v = count.upper;
        count.number.ShowText(v);
    }
    // Brings the spin button to the accepted value, so the next arrow click steps from there and
    // not from the old position.
    count.number.ShowSpin(v);
    int32_t* target = count.field();
    // Without a tool the display has been corrected, but nothing is stored and the preview stays
    // as it is.
    if (target == nullptr)
        return;
    *target = int32_t(std::trunc(v));
    // Leaving an edit commits it even if nobody typed, so this test spares the preview a needless
    // rebuild when the number is the same.
    if (count.preview() != *target) {
        KTUndoSuppressor quiet;
        count.setPreview(*target);
        PreviewChanged();
    }
}

// Counterpart of CommitCount for the arrows. It does no clamping, so the position must already lie
// within the limits given to Bind in OnInitDialog.
void KTModelerPrimitiveSettings::SpinCount(Count& count, int position) {
    count.number.ShowText(position);
    count.number.FocusAndSelect();
    int32_t* target = count.field();
    if (target == nullptr)
        return;
    *target = position;
    if (count.preview() != position) {
        KTUndoSuppressor quiet;
        count.setPreview(position);
        PreviewChanged();
    }
}

void KTModelerPrimitiveSettings::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    // Values are taken when the edit loses focus or Return is pressed, not at each keystroke; a
    // half-typed number would otherwise be clamped under the user's hands. Other codes are passed
    // on.
    if (code != KT_EN_KILLFOCUS && code != KTN_RETURN) {
        event.Skip();
        return;
    }
    KTModelerNumber* number = nullptr;
    for (auto& count : m_counts)
        if (count->number.editId == event.GetId()) {
            CommitCount(*count);
            number = &count->number;
        }
    // CommitExtra runs only if no registered count owned the id. When it returns false too, the
    // event belongs to neither and goes on to other handlers.
    if (number == nullptr && !CommitExtra(event.GetId())) {
        event.Skip();
        return;
    }
    if (code == KTN_RETURN) {
        if (wxWindow* edit = FindWindow(event.GetId()))
            if (auto* text = wxDynamicCast(edit, wxTextCtrl)) {
                // In wxTextCtrl, -1, -1 selects the whole text. Return leaves the focus in the
                // edit, so the next typing replaces the committed number.
                text->SetSelection(-1, -1);
                text->ShowPosition(text->GetLastPosition());
            }
    }
}

void KTModelerPrimitiveSettings::OnSpin(wxSpinEvent& event) {
    for (auto& count : m_counts)
        if (count->number.spinId == event.GetId()) {
            SpinCount(*count, count->number.SpinPosition());
            // Repaints what is invalid at once instead of waiting for the event loop, so the
            // display can keep up while an arrow is held down.
            Update();
            return;
        }
    const auto* spin = wxDynamicCast(FindWindow(event.GetId()), wxWindow);
    // The cone, torus and polyhedron overrides ignore the position passed here and ask their own
    // number for it through SpinPosition.
    if (spin != nullptr && SpinExtra(event.GetId(), event.GetPosition())) {
        Update();
        return;
    }
    event.Skip();
}

// Check boxes and radio buttons share this route. The event is not skipped, so an id that
// ClickExtra does not know ends here.
void KTModelerPrimitiveSettings::OnClick(wxCommandEvent& event) {
    ClickExtra(event.GetId());
}

// --- Sphere, geosphere, box, plane, pyramid

KTModelerSphereSettings::KTModelerSphereSettings()
    : KTModelerPrimitiveSettings(kTemplateId, KTModeler::kSphere) {
    // The lambdas below copy these two helpers, so they outlive the constructor. Tool and preview
    // are fetched at each call, which matters because no preview exists while the constructor
    // runs.
    auto tool = [this] { return CurrentTool<KTModelerToolSphere>(); };
    auto sphere = [this] { return Preview<CSphereObject>(); };
    // The tool is tested for null but the preview is not: MakePreview must have supplied the same
    // class that the Preview call names, here CSphereObject. The other pages follow the same
    // pattern.
    AddCount(
        1787, 1788, 3, 64, [=] { return tool() ? &tool()->m_rings : nullptr; },
        [=] { return sphere()->GetRings(); }, [=](int n) { sphere()->SetRings(n); });
    AddCount(
        1790, 1791, 3, 64, [=] { return tool() ? &tool()->m_segments : nullptr; },
        [=] { return sphere()->GetSegments(); }, [=](int n) { sphere()->SetSegments(n); });
}

// Radius 0.5 makes the sphere one unit across, the size of the unit box on the box page.
// OnInitDialog hands the new object straight to SetPreviewMesh.
C3DObject* KTModelerSphereSettings::MakePreview() {
    auto* sphere = new CSphereObject;
    KTUndoSuppressor quiet;
    sphere->SetRadius(0.5);
    return sphere;
}

KTModelerGeoSphereSettings::KTModelerGeoSphereSettings()
    : KTModelerPrimitiveSettings(kTemplateId, KTModeler::kGeoSphere) {
    auto tool = [this] { return CurrentTool<KTModelerToolGeoSphere>(); };
    auto sphere = [this] { return Preview<CGeoSphereObject>(); };
    // The level stops at 4, whereas the segment and side counts on the other pages go up to 64.
    AddCount(
        2052, 2053, 1, 4, [=] { return tool() ? &tool()->m_subdivisionLevel : nullptr; },
        [=] { return sphere()->GetSubdivisionLevel(); }, [=](int n) { sphere()->SetSubdivisionLevel(n); });
}

C3DObject* KTModelerGeoSphereSettings::MakePreview() {
    auto* sphere = new CGeoSphereObject;
    KTUndoSuppressor quiet;
    sphere->SetRadius(0.5);
    return sphere;
}

KTModelerBoxSettings::KTModelerBoxSettings() : KTModelerPrimitiveSettings(kTemplateId, KTModeler::kCube) {
    auto tool = [this] { return CurrentTool<KTModelerToolBox>(); };
    auto box = [this] { return Preview<CCubeObject>(); };
    // The preview is read through the struct from GetBox but written through one setter per
    // direction, so a new direction needs both.
    AddCount(
        1732, 1733, 1, 64, [=] { return tool() ? &tool()->m_widthSegments : nullptr; },
        [=] { return box()->GetBox().widthSegments; }, [=](int n) { box()->SetWidthSegments(n); });
    AddCount(
        1734, 1735, 1, 64, [=] { return tool() ? &tool()->m_heightSegments : nullptr; },
        [=] { return box()->GetBox().heightSegments; }, [=](int n) { box()->SetHeightSegments(n); });
    AddCount(
        1736, 1737, 1, 64, [=] { return tool() ? &tool()->m_depthSegments : nullptr; },
        [=] { return box()->GetBox().depthSegments; }, [=](int n) { box()->SetDepthSegments(n); });
}

C3DObject* KTModelerBoxSettings::MakePreview() {
    auto* box = new CCubeObject;
    KTUndoSuppressor quiet;
    box->SetWidth(1.0);
    box->SetHeight(1.0);
    box->SetDepth(1.0);
    return box;
}

KTModelerPlaneSettings::KTModelerPlaneSettings()
    : KTModelerPrimitiveSettings(kTemplateId, KTModeler::kPlane) {
    // The plane's counts are fields of KTModelerToolBox, as on the box page, but the tool index
    // differs and there is no row for depth.
    auto tool = [this] { return CurrentTool<KTModelerToolBox>(); };
    auto plane = [this] { return Preview<CPlaneObject>(); };
    AddCount(
        1812, 1813, 1, 64, [=] { return tool() ? &tool()->m_widthSegments : nullptr; },
        [=] { return plane()->GetWidthSegments(); }, [=](int n) { plane()->SetWidthSegments(n); });
    AddCount(
        1814, 1815, 1, 64, [=] { return tool() ? &tool()->m_heightSegments : nullptr; },
        [=] { return plane()->GetHeightSegments(); }, [=](int n) { plane()->SetHeightSegments(n); });
}

C3DObject* KTModelerPlaneSettings::MakePreview() {
    auto* plane = new CPlaneObject;
    KTUndoSuppressor quiet;
    plane->SetWidth(1.0);
    plane->SetHeight(1.0);
    return plane;
}

// Registers no counts, so the loops over m_counts in the shared code do nothing for this page.
KTModelerPyramidSettings::KTModelerPyramidSettings()
    : KTModelerPrimitiveSettings(kTemplateId, KTModeler::kPyramid) {}

C3DObject* KTModelerPyramidSettings::MakePreview() {
    auto* pyramid = new CPyramidObject;
    KTUndoSuppressor quiet;
    pyramid->SetWidth(1.0);
    pyramid->SetHeight(1.0);
    pyramid->SetDepth(1.0);
    return pyramid;
}

// --- Cone and cylinder

KTModelerConeSettings::KTModelerConeSettings()
    : KTModelerConeSettings(kTemplateId, KTModeler::kCone, kCappedId) {
    // Created here and not in the shared constructor, so it stays null on a cylinder page; the
    // other methods use that null to tell the two apart. Scale 100 maps ratio 0.25 to spin
    // position 25.
    m_ratio = std::make_unique<KTModelerNumber>(2072, 2073, 100.0, 2);
}

// Serves both the cone and the cylinder page, whose previews are both a CConeObject.
KTModelerConeSettings::KTModelerConeSettings(int templateId, int toolIndex, int cappedId)
    : KTModelerPrimitiveSettings(templateId, toolIndex), m_cappedId(cappedId) {
    auto cone = [this] { return Preview<CConeObject>(); };
    // Tries the cone tool first and the cylinder tool second, so one function fits both pages;
    // null means that neither is there.
    auto heights = [this]() -> int32_t* {
        if (auto* c = CurrentTool<KTModelerToolCone>())
            return &c->m_heightSegments;
        auto* y = CurrentTool<KTModelerToolCylinder>();
        return y != nullptr ? &y->m_heightSegments : nullptr;
    };
    auto sides = [this]() -> int32_t* {
        if (auto* c = CurrentTool<KTModelerToolCone>())
            return &c->m_sides;
        auto* y = CurrentTool<KTModelerToolCylinder>();
        return y != nullptr ? &y->m_sides : nullptr;
    };
    // The id of the capped check tells the pages apart. A cylinder page has to pass an id other
    // than the cone's kCappedId, or it would bind the cone's controls.
    const bool isCone = cappedId == kCappedId;
    // Both the ids and the lower limit depend on the page: a cone's height segments start at 3, a
    // cylinder's at 1.
    AddCount(
        isCone ? 1799 : 1805, isCone ? 1800 : 1806, isCone ? 3 : 1, 64, heights,
        [=] { return cone()->GetHeightSegments(); }, [=](int n) { cone()->SetHeightSegments(n); });
    AddCount(
        isCone ? 1802 : 1808, isCone ? 1803 : 1809, 3, 64, sides, [=] { return cone()->GetSides(); },
        [=](int n) { cone()->SetSides(n); });
}

KTModelerConeSettings::~KTModelerConeSettings() = default;

// Points into the live tool, so a write through it changes the tool directly. Callers must test
// for null.
uint8_t* KTModelerConeSettings::CappedField() const {
    if (auto* c = CurrentTool<KTModelerToolCone>())
        return &c->m_capped;
    auto* y = CurrentTool<KTModelerToolCylinder>();
    return y != nullptr ? &y->m_capped : nullptr;
}

// The first radius is the top one: 0.0 gives a pointed cone over a base one unit across. The
// cylinder page overrides this with equal radii.
C3DObject* KTModelerConeSettings::MakePreview() {
    auto* cone = new CConeObject;
    KTUndoSuppressor quiet;
    cone->SetRadii(0.0, 0.5);
    return cone;
}

void KTModelerConeSettings::CreateExtra() {
    // Runs for the cylinder as well, where the check gets the cylinder's id and there is no ratio
    // to bind.
    m_capped = std::make_unique<KTCheckBox>(this, m_cappedId, 0);
    if (m_ratio != nullptr)
        m_ratio->Bind(this, 0, 100);
}

void KTModelerConeSettings::FillExtra() {
    const uint8_t* capped = CappedField();
    if (capped == nullptr)
        return;
    SetChecked(m_capped.get(), *capped != 0);
    Preview<CConeObject>()->SetCapped(*capped != 0);
    // Skipped on a cylinder page, which keeps the equal radii from its MakePreview. A top ratio of
    // 0.4 gives a top radius of 0.2 over the base radius of 0.5.
    if (auto* tool = CurrentTool<KTModelerToolCone>(); tool != nullptr && m_ratio != nullptr) {
        m_ratio->spin->SetRange(0, 100);
        m_ratio->Show(tool->m_topRatio);
        Preview<CConeObject>()->SetRadii(tool->m_topRatio * 0.5, 0.5);
    }
}

void KTModelerConeSettings::ClearExtra() {
    if (m_ratio != nullptr)
        m_ratio->Clear();
    // Clears the box alone. As no click event follows, the tool's m_capped keeps its value.
    SetChecked(m_capped.get(), false);
}

// Shared end of typing and spinning; v must already lie within 0 to 1.
void KTModelerConeSettings::SetRatio(double v) {
    auto* tool = CurrentTool<KTModelerToolCone>();
    if (tool == nullptr)
        return;
    tool->m_topRatio = v;
    CConeObject* cone = Preview<CConeObject>();
    // An exact comparison works because the radius was set from the same product: the same v gives
    // the same v * 0.5, and the preview is left alone.
    if (cone->GetTopRadius() != v * 0.5) {
        KTUndoSuppressor quiet;
        cone->SetRadii(v * 0.5, 0.5);
        PreviewChanged();
    }
}

// True means that the id belongs to this page, even if the text could not be read. OnNotify then
// treats the event as handled.
bool KTModelerConeSettings::CommitExtra(int editId) {
    if (m_ratio == nullptr || editId != m_ratio->editId)
        return false;
    double v = 0.0;
    // Text that is not a number is replaced by the tool's ratio, and the tool stays unchanged.
    if (!m_ratio->Read(v)) {
        if (auto* tool = CurrentTool<KTModelerToolCone>())
            m_ratio->ShowText(tool->m_topRatio);
        return true;
    }
    if (v <= 0.0) {
        v = 0.0;
        m_ratio->ShowText(0.0);
    }
    m_ratio->ShowSpin(v);
    // Show is used here and not ShowText, because the spin button has just been given the
    // unclamped value. Typing 1.5 ends with ratio 1.0 in both controls.
    if (v > 1.0) {
        v = 1.0;
        m_ratio->Show(1.0);
    }
    SetRatio(v);
    return true;
}

bool KTModelerConeSettings::SpinExtra(int spinId, int position) {
    if (m_ratio == nullptr || spinId != m_ratio->spinId)
        return false;
    (void)position;
    // Position 35 becomes ratio 0.35, which SetRatio turns into a top radius of 0.175.
    const double v = m_ratio->SpinPosition() / 100.0;
    m_ratio->ShowText(v);
    m_ratio->FocusAndSelect();
    SetRatio(v);
    return true;
}

void KTModelerConeSettings::ClickExtra(int id) {
    uint8_t* capped = CappedField();
    if (id != m_cappedId || capped == nullptr)
        return;
    const bool on = IsChecked(m_capped.get());
    // Compared as booleans, so a nonzero m_capped counts as on, and a click that changes nothing
    // ends here.
    if (on == (*capped != 0))
        return;
    *capped = on ? 1 : 0;
    KTUndoSuppressor quiet;
    Preview<CConeObject>()->SetCapped(on);
    PreviewChanged();
}

// Uses the protected-style shared constructor directly, so m_ratio is not created and the ratio
// branches of the base class are passed over.
KTModelerCylinderSettings::KTModelerCylinderSettings()
    : KTModelerConeSettings(kTemplateId, KTModeler::kCylinder, kCappedId) {}

C3DObject* KTModelerCylinderSettings::MakePreview() {
    auto* cone = new CConeObject;
    KTUndoSuppressor quiet;
    cone->SetRadii(0.5, 0.5);
    return cone;
}

// --- Torus

KTModelerTorusSettings::KTModelerTorusSettings()
    : KTModelerPrimitiveSettings(kTemplateId, KTModeler::kTorus) {
    auto tool = [this] { return CurrentTool<KTModelerToolTorus>(); };
    auto torus = [this] { return Preview<CTorusObject>(); };
    AddCount(
        1796, 1797, 3, 64, [=] { return tool() ? &tool()->m_ringSegments : nullptr; },
        [=] { return torus()->GetRingSegments(); }, [=](int n) { torus()->SetRingSegments(n); });
    AddCount(
        1793, 1794, 3, 64, [=] { return tool() ? &tool()->m_tubeSegments : nullptr; },
        [=] { return torus()->GetTubeSegments(); }, [=](int n) { torus()->SetTubeSegments(n); });
    // Scale 100 with two decimals: tube ratio 0.25 stands at spin position 25.
    m_ratio = std::make_unique<KTModelerNumber>(2075, 2076, 100.0, 2);
}

KTModelerTorusSettings::~KTModelerTorusSettings() = default;

// Sets no radii; FillExtra derives them from the tool's ratio when the page is updated.
C3DObject* KTModelerTorusSettings::MakePreview() {
    return new CTorusObject;
}

void KTModelerTorusSettings::CreateExtra() {
    // Positions 1 to 99 stand for 0.01 to 0.99, the same limits that CommitExtra applies to typed
    // text. Change both together.
    m_ratio->Bind(this, 1, 99);
}

void KTModelerTorusSettings::FillExtra() {
    if (auto* tool = CurrentTool<KTModelerToolTorus>()) {
        m_ratio->Show(tool->m_tubeRatio);
        double ring, tube;
        // The tool's own function splits the ratio into ring and tube radii, here and in
        // StoreRatio, so the preview follows the tool's rule and the formula is not repeated.
        KTModelerToolTorus::RadiiFor(tool->m_tubeRatio, ring, tube);
        Preview<CTorusObject>()->SetRadii(ring, tube);
    }
}

void KTModelerTorusSettings::ClearExtra() {
    m_ratio->Clear();
}

void KTModelerTorusSettings::StoreRatio(double v) {
    auto* tool = CurrentTool<KTModelerToolTorus>();
    // Compares with the tool, not with the preview as the cone page does. This relies on FillExtra
    // having already brought the preview to the tool's ratio.
    if (tool == nullptr || tool->m_tubeRatio == v)
        return;
    tool->m_tubeRatio = v;
    double ring, tube;
    KTModelerToolTorus::RadiiFor(v, ring, tube);
    KTUndoSuppressor quiet;
    Preview<CTorusObject>()->SetRadii(ring, tube);
    PreviewChanged();
}

bool KTModelerTorusSettings::CommitExtra(int editId) {
    if (editId != m_ratio->editId)
        return false;
    double v = 0.0;
    if (!m_ratio->Read(v)) {
        if (auto* tool = CurrentTool<KTModelerToolTorus>())
            m_ratio->ShowText(tool->m_tubeRatio);
        return true;
    }
    // Typing 0 gives 0.01 and typing 1 gives 0.99. The limits come before ShowSpin, so the spin
    // button receives the final value.
    if (v <= 0.01) {
        v = 0.01;
        m_ratio->ShowText(v);
    } else if (v > 0.99) {
        v = 0.99;
        m_ratio->ShowText(v);
    }
    m_ratio->ShowSpin(v);
    StoreRatio(v);
    return true;
}

bool KTModelerTorusSettings::SpinExtra(int spinId, int) {
    if (spinId != m_ratio->spinId)
        return false;
    const double r = m_ratio->SpinPosition() / 100.0;
    m_ratio->ShowSpin(r);
    m_ratio->ShowText(r);
    m_ratio->FocusAndSelect();
    StoreRatio(r);
    return true;
}

// --- Polyhedron

KTModelerPolyhedronSettings::KTModelerPolyhedronSettings()
    : KTModelerPrimitiveSettings(kTemplateId, KTModeler::kPolyhedron) {
    m_p = std::make_unique<KTModelerNumber>(1692, 1693, 100.0, 2);
    m_q = std::make_unique<KTModelerNumber>(1695, 1696, 100.0, 2);
    // Axis i takes edit 1717 + i and spin 1720 + i, so z uses 1719 and 1722; the ids must stay
    // consecutive. Heights are whole numbers, unlike the two weights.
    for (int i = 0; i < 3; ++i)
        m_heights[i] = std::make_unique<KTModelerNumber>(1717 + i, 1720 + i, 1.0, 0);
}

KTModelerPolyhedronSettings::~KTModelerPolyhedronSettings() {
    // CreateExtra makes the buttons with plain new, so the page frees them. Looping by reference
    // lets each slot be nulled, leaving no stale pointer in the array the buttons were given as
    // their group.
    for (KTRadioButton*& kind : m_kinds) {
        delete kind;
        kind = nullptr;
    }
}

C3DObject* KTModelerPolyhedronSettings::MakePreview() {
    auto* polyhedron = new CPolyhedronObject;
    KTUndoSuppressor quiet;
    polyhedron->SetRadius(0.5);
    return polyhedron;
}

void KTModelerPolyhedronSettings::CreateExtra() {
    for (int i = 0; i < 5; ++i)
        m_kinds[i] = new KTRadioButton(this, kFirstKindId + i, 0, m_kinds);
    m_p->Bind(this, 0, 100);
    m_q->Bind(this, 0, 100);
    for (auto& height : m_heights)
        height->Bind(this, 0, 10000);
}

void KTModelerPolyhedronSettings::FillExtra() {
    auto* tool = CurrentTool<KTModelerToolPolyhedron>();
    if (tool == nullptr)
        return;
    // m_kind is the button's index in the group, 0 to 4.
    m_kinds[0]->SelectInGroup(tool->m_kind);
    m_p->Show(tool->m_shapeParameters.x);
    m_q->Show(tool->m_shapeParameters.y);
    for (int i = 0; i < 3; ++i)
        m_heights[i]->Show(Component(tool->m_axisScale, i));
    auto* polyhedron = Preview<CPolyhedronObject>();
    polyhedron->CopyShapeWeights(CVector(tool->m_shapeParameters.x, tool->m_shapeParameters.y, 0.0));
    polyhedron->CopyFaceHeights(tool->m_axisScale);
    polyhedron->SetType(tool->m_kind);
}

void KTModelerPolyhedronSettings::ClearExtra() {
    // Kinds run from 0 to 4, so -1 asks the group to show no choice.
    m_kinds[0]->SelectInGroup(-1);
    m_p->Clear();
    m_q->Clear();
    for (auto& height : m_heights)
        height->Clear();
}

// Takes the weights in p, q order whichever was edited; pMoved says which one to compare with the
// preview. The tool receives both in any case, because the partner may have been lowered too.
void KTModelerPolyhedronSettings::StoreWeights(double p, double q, bool pMoved) {
    auto* tool = CurrentTool<KTModelerToolPolyhedron>();
    if (tool == nullptr)
        return;
    tool->m_shapeParameters = CVector(p, q, 0.0);
    auto* polyhedron = Preview<CPolyhedronObject>();
    const CVector& shown = polyhedron->GetShapeWeights();
    if (pMoved ? shown.x != p : shown.y != q) {
        polyhedron->CopyShapeWeights(CVector(p, q, 0.0));
        PreviewChanged();
    }
}

// Changes one component of the tool's vector and then copies the whole vector to the preview. An
// equal value stops before either is touched.
void KTModelerPolyhedronSettings::StoreHeight(int axis, double value) {
    auto* tool = CurrentTool<KTModelerToolPolyhedron>();
    if (tool == nullptr || Component(tool->m_axisScale, axis) == value)
        return;
    Component(tool->m_axisScale, axis) = value;
    Preview<CPolyhedronObject>()->CopyFaceHeights(tool->m_axisScale);
    PreviewChanged();
}

bool KTModelerPolyhedronSettings::CommitExtra(int editId) {
    auto* tool = CurrentTool<KTModelerToolPolyhedron>();
    if (editId == m_p->editId || editId == m_q->editId) {
        const bool pMoved = editId == m_p->editId;
        KTModelerNumber& moved = pMoved ? *m_p : *m_q;
        KTModelerNumber& other = pMoved ? *m_q : *m_p;
        double a = 0.0, b = 0.0;
        // Both edits must be readable, as the sum below needs both numbers. If one is not, the
        // pair is restored from the tool and nothing is stored.
        if (!moved.Read(a) || !other.Read(b)) {
            if (tool != nullptr) {
                m_p->ShowText(tool->m_shapeParameters.x);
                m_q->ShowText(tool->m_shapeParameters.y);
            }
            return true;
        }
        // The weights may add up to at most 1, and the edited one wins: p typed as 0.7 beside q at
        // 0.5 lowers q to 0.3, and both controls are refreshed.
        if (a + b > 1.0) {
            b = 1.0 - a;
            moved.Show(a);
            other.Show(b);
        } else {
            moved.ShowSpin(a);
        }
        // Puts a and b back into p, q order, since a is the edited weight and may be either one.
        StoreWeights(pMoved ? a : b, pMoved ? b : a, pMoved);
        return true;
    }
    for (int i = 0; i < 3; ++i)
        if (editId == m_heights[i]->editId) {
            double v = 0.0;
            if (!m_heights[i]->Read(v)) {
                if (tool != nullptr)
                    m_heights[i]->ShowText(Component(tool->m_axisScale, i));
                return true;
            }
            m_heights[i]->ShowSpin(v);
            StoreHeight(i, v);
            return true;
        }
    return false;
}

bool KTModelerPolyhedronSettings::SpinExtra(int spinId, int) {
    if (spinId == m_p->spinId || spinId == m_q->spinId) {
        const bool pMoved = spinId == m_p->spinId;
        KTModelerNumber& moved = pMoved ? *m_p : *m_q;
        KTModelerNumber& other = pMoved ? *m_q : *m_p;
        const double a = moved.SpinPosition() / 100.0;
        double b = 0.0;
        // An unreadable partner counts as 0 here, so the arrows keep working, whereas CommitExtra
        // restores both edits from the tool.
        if (!other.Read(b))
            b = 0.0;
        // Same rule as for typing: q moved to position 80 gives 0.8, and p at 0.5 drops to 0.2.
        if (a + b > 1.0) {
            b = 1.0 - a;
            other.Show(b);
        }
        moved.ShowText(a);
        moved.FocusAndSelect();
        StoreWeights(pMoved ? a : b, pMoved ? b : a, pMoved);
        return true;
    }
    for (int i = 0; i < 3; ++i)
        if (spinId == m_heights[i]->spinId) {
            // Heights use scale 1.0, so the position is the value and needs no division.
            const int position = m_heights[i]->SpinPosition();
            m_heights[i]->ShowText(position);
            m_heights[i]->FocusAndSelect();
            StoreHeight(i, position);
            return true;
        }
    return false;
}

void KTModelerPolyhedronSettings::ClickExtra(int id) {
    const int kind = id - kFirstKindId;
    auto* tool = CurrentTool<KTModelerToolPolyhedron>();
    // Drops ids outside the five kinds, and events that arrive while the page is being filled, so
    // that showing the tool's kind does not store it again.
    if (kind < 0 || kind > 4 || IsFilling() || tool == nullptr)
        return;
    tool->m_kind = kind;
    KTUndoSuppressor quiet;
    Preview<CPolyhedronObject>()->SetType(kind);
    PreviewChanged();
}
