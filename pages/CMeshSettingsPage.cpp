/*
 * Binds a page of dialog controls to the mesh that the mesh pages currently share. Values flow
 * from the mesh to the controls through UpdateControls and, for single changes, through OnChange,
 * which picks the control by change code. User edits go back as steps run by the value rows, by
 * Rename or by the array controls. Smoothing edits also recompute the normals. The constructor
 * only describes the rows; OnInitDialog creates the controls, and most methods do nothing until it
 * has finished.
 */
#include "pages/CMeshSettingsPage.h"

#include "app/CAppDoc.h"
#include "foundation/KTString.h"
#include "geometry/CMeshObject.h"
#include "pages/KTControls.h"
#include "pages/KTObjectPageSupport.h"
#include "foundation/UndoManager.h"
#include "scene/CNamedObject.h"
#include "scene/KTCloneObject.h"
#include "scene/CSceneObject.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// Reads the shared pointer at each call, so the row functions follow a change of mesh without
// capturing one.
CMeshObject* Mesh() {
    return CMeshPropertyPage::GetMesh();
}

// The smoothing items besides the radios.
constexpr int kSmoothingItems[] = {1641, 1637, CMeshSettingsPage::kAngleEdit, CMeshSettingsPage::kAngleSpin};

} // namespace

// The mode must already be stored, since it decides the flag: false for smoothNone, true for the
// other modes.
void CMeshSettingsPage::RecomputeNormals(CMeshObject* mesh) {
    mesh->UpdateTrianglePlanes();
    mesh->UpdateDirtyNormals(mesh->GetSmoothingMode() != CMeshObject::smoothNone);
}

void CMeshSettingsPage::ApplySmoothingAngle(CMeshObject* mesh, double angle) {
    mesh->SetSmoothingAngle(float(angle), true);
    RecomputeNormals(mesh);
}

// Two row sets are needed because each is built with its own undo string id. No control exists
// yet, so the rows hold ids and functions only.
CMeshSettingsPage::CMeshSettingsPage()
    : CMeshPropertyPage(kTemplateId), m_rows(
                                          *this, kSmoothingStringId, [] { return Mesh(); }, false),
      m_refraction(
          *this, kRefractionStringId, [] { return Mesh(); }, false) {
    KTPageRow angle;
    angle.editId = kAngleEdit;
    angle.spinId = kAngleSpin;
    // The spin counts tenths: the range 0 to 900 stands for 0.0 to 90.0, so 30.5 is position 305.
    angle.scale = 10.0;
    angle.decimals = 1;
    angle.lower = 0;
    angle.upper = 900;
    angle.changeCode = CMeshObject::changeSmoothingAngle;
    angle.get = [] { return Mesh() != nullptr ? Mesh()->GetSmoothingAngle() : 0.0; };
    // Unlike the getter, which gives 0.0 without a mesh, the setter dereferences the mesh and
    // needs one.
    angle.set = [](double v) {
        ApplySmoothingAngle(Mesh(), v);
    };
    // The same limits as the spin range, 900 / 10.0 being 90.0; change both together.
    angle.correct = ClampRule(0.0, 90.0);
    m_rows.Add(std::move(angle));
    KTPageRow index;
    index.editId = kRefractionEdit;
    index.spinId = kRefractionSpin;
    // Here the spin counts thousandths: 1000 to 1500 stands for 1.000 to 1.500, so 1.333 is
    // position 1333.
    index.scale = 1000.0;
    index.decimals = 3;
    index.lower = 1000;
    index.upper = 1500;
    index.changeCode = C3DObject::changeRefractionIndex;
    index.get = [] { return Mesh() != nullptr ? Mesh()->GetRefractionIndex() : 0.0; };
    index.set = [](double v) { Mesh()->SetRefractionIndex(v); };
    m_refraction.Add(std::move(index));
}

CMeshSettingsPage::~CMeshSettingsPage() = default;

bool CMeshSettingsPage::OnInitDialog() {
    CMeshPropertyPage::OnInitDialog();
    for (int i = 0; i < 3; ++i) {
        // Each button gets the group array while its later entries are still null. The fourth
        // entry stays null after the loop.
        m_modes[i] = std::make_unique<KTRadioButton>(this, kModeRadios[i], 0, m_modeGroup);
        m_modeGroup[i] = m_modes[i].get();
    }
    m_hidden = std::make_unique<KTCheckBox>(this, kHiddenBox, 0);
    m_locked = std::make_unique<KTCheckBox>(this, kLockedBox, 0);
    m_rows.Create();
    m_refraction.Create();
    m_rows.BindTo(*this);
    m_refraction.BindTo(*this);
    m_name = std::make_unique<KTEdit>(this, kNameEdit, 0);
    m_array.Bind(this, 0);
    Bind(KT_EVT_NOTIFY, &CMeshSettingsPage::OnNotify, this);
    Bind(wxEVT_SPIN, &CMeshSettingsPage::OnSpin, this);
    Bind(wxEVT_BUTTON, &CMeshSettingsPage::OnButton, this);
    // Bound per id, so OnMode only receives ids that it can find in kModeRadios.
    for (int id : kModeRadios)
        Bind(wxEVT_RADIOBUTTON, &CMeshSettingsPage::OnMode, this, id);
    Bind(wxEVT_CHECKBOX, &CMeshSettingsPage::OnBox, this);
    // Set last, so handlers that test for created controls do not work on a half-built page.
    SetPageState(kStateCreated);
    return true;
}

bool CMeshSettingsPage::UpdateSmoothingControls() {
    if (!AreControlsCreated())
        return false;
    CMeshObject* mesh = Mesh();
    // Only a plain mesh smooths its own normals; primitives and extrusions make theirs.
    const bool plain = mesh != nullptr && mesh->GetRuntimeClass() == KT_RUNTIME_CLASS(CMeshObject);
    // The class is compared exactly, so an object of a class derived from CMeshObject hides these
    // items too, as does having no mesh.
    m_modes[0]->ShowGroup(plain);
    for (int id : kSmoothingItems)
        if (wxWindow* item = FindWindow(id))
            item->Show(plain);
    // Past this point the mesh is known to be non-null, because plain includes that test.
    if (!plain)
        return true;
    m_modes[0]->SelectInGroup(mesh->GetSmoothingMode());
    const bool angleMode = mesh->GetSmoothingMode() == CMeshObject::smoothAngle;
    for (int id : {1641, int(kAngleEdit), int(kAngleSpin)})
        if (wxWindow* item = FindWindow(id))
            item->Enable(angleMode);
    return true;
}

// wxCheckBox::SetValue sends no checkbox event, so showing the flags does not come back through
// OnBox as an edit.
void CMeshSettingsPage::ShowBoxes() {
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(kHiddenBox)))
        box->SetValue(Mesh() != nullptr && Mesh()->IsHidden());
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(kLockedBox)))
        box->SetValue(Mesh() != nullptr && Mesh()->IsLocked());
}

// Without a mesh the controls keep what they show; emptying them is left to ClearControls.
bool CMeshSettingsPage::UpdateControls() {
    if (!AreControlsCreated() || Mesh() == nullptr)
        return true;
    m_rows.Fill(Mesh(), [this] {
        m_refraction.ShowAll();
        ShowBoxes();
        ShowName(*m_name, Mesh());
        m_array.Show(Mesh());
        UpdateSmoothingControls();
    });
    return true;
}

bool CMeshSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    m_refraction.ClearAll();
    return m_rows.Empty([this] {
        m_name->Clear();
        m_array.Clear();
        for (int id : {int(kHiddenBox), int(kLockedBox)})
            if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(id)))
                box->SetValue(false);
    });
}

void CMeshSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    if (!AreControlsCreated())
        return;
    m_rows.Hear(sender, changeCode, Mesh(), [this](int code) {
        m_refraction.ShowCode(code);
        if (code == CMeshObject::changeSmoothingMode)
            UpdateSmoothingControls();
        if (code == C3DObject::changeHidden || code == C3DObject::changeLocked)
            ShowBoxes();
        // Rename passes this page as the caller of its step, so a name change made here does not
        // rewrite the edit the user is in.
        if (code == CNamedObject::changeName && UndoManager::GetStepCaller() != this)
            ShowName(*m_name, Mesh());
        // The offset from the X code is the axis: X gives 0 and Z gives 2. This relies on the
        // three codes being consecutive, as do the spacing codes below.
        if (code >= KTCloneObject::changeArrayCountX && code <= KTCloneObject::changeArrayCountZ)
            m_array.ShowCount(Mesh(), code - KTCloneObject::changeArrayCountX);
        if (code >= KTCloneObject::changeArraySpacingX && code <= KTCloneObject::changeArraySpacingZ)
            m_array.ShowSpacing(Mesh(), code - KTCloneObject::changeArraySpacingX);
    });
}

void CMeshSettingsPage::OnMode(wxCommandEvent& event) {
    // The position in kModeRadios is the mode itself: id 2086 gives 1 and id 1638 gives 2.
    const int mode = int(std::find(std::begin(kModeRadios), std::end(kModeRadios), event.GetId()) -
                         std::begin(kModeRadios));
    // Choosing the mode already in use records no step.
    if (Mesh() != nullptr && mode != Mesh()->GetSmoothingMode())
        m_rows.ApplyStep([mode] {
            // The mode goes first because RecomputeNormals reads it back from the mesh.
            Mesh()->SetSmoothingMode(mode, true);
            RecomputeNormals(Mesh());
        });
    UpdateSmoothingControls();
}

void CMeshSettingsPage::OnBox(wxCommandEvent& event) {
    CMeshObject* mesh = Mesh();
    if (mesh == nullptr) {
        event.Skip();
        return;
    }
    const bool on = event.IsChecked();
    // A step is made only if the box differs from the mesh; otherwise the event is passed on.
    if (event.GetId() == kHiddenBox && on != mesh->IsHidden())
        m_rows.ApplyStep([on] { Mesh()->SetHidden(on); }, true, kHiddenStringId);
    else if (event.GetId() == kLockedBox && on != mesh->IsLocked())
        m_rows.ApplyStep([on] { Mesh()->SetLocked(on); }, true, kLockedStringId);
    else
        event.Skip();
}

void CMeshSettingsPage::Rename(bool selectText) {
    CAppDoc* document = GetPageDocument();
    if (AreControlsCreated() && !IsFilling() && Mesh() != nullptr && document != nullptr) {
        const KTRenameResult result = RenameFromEdit(Mesh(), document, *m_name, kRenameStringId, this, false);
        // The label is also set when the name stayed the same; other results leave it alone.
        if (result == KTRenameResult::kSame || result == KTRenameResult::kRenamed)
            SetTimeLineLabel(document, Mesh()->GetName());
    }
    if (selectText)
        SelectWholeText(m_name.get());
}

// Leaving the name edit and pressing Return both commit the name, but only Return selects the text
// again. Other notifications are offered to the array controls first.
void CMeshSettingsPage::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    if (event.GetId() == kNameEdit && (code == KT_EN_KILLFOCUS || code == KTN_RETURN))
        Rename(code == KTN_RETURN);
    else if (!m_array.OnNotify(event, EditContext()))
        event.Skip();
}

void CMeshSettingsPage::OnSpin(wxSpinEvent& event) {
    if (AreControlsCreated())
        m_array.OnSpin(event, EditContext());
    // Skipped even after the array controls have seen it, so that other spin handlers still get
    // the event.
    event.Skip();
}

void CMeshSettingsPage::OnButton(wxCommandEvent& event) {
    if (!m_array.OnButton(event, AreControlsCreated() ? Mesh() : nullptr, GetPageDocument()))
        event.Skip();
}
