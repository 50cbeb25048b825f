/*
 * Drives four property pages that show and edit the modeler's current mesh: general settings,
 * morph groups, smoothing groups and surface groups. OnInitDialog binds a page's handlers and sets
 * kControlsCreated before the first fill, because the update and clear methods depend on that
 * flag. Updates copy model state into the controls, and list handlers ignore events that arrive
 * during such a fill. User edits go the other way: a handler fetches the mesh afresh, changes it,
 * then refills the affected controls and refreshes the views where the change is visible. Morph
 * edits that alter groups or targets are wrapped in undo steps.
 */
#include "modeler/ui/KTModelerMeshPages.h"

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cmath>

#include "app/AppClipboard.h"
#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "foundation/UndoManager.h"
#include "galleries/CMaterialPreviewWindow.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTMeshMorphGroup.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTModeler.h"
#include "modeler/ui/KTModelerPropertyBar.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "scene/CSceneObject.h"

namespace {

// Names cross between the two string types as UTF-8 in both directions, so text read from an edit
// can be compared with a stored name after conversion.
wxString ToWx(const KTString& text) {
    return wxString::FromUTF8(text.GetString());
}

KTString FromWx(const wxString& text) {
    return KTString(text.utf8_str().data());
}

// ChangeValue sends no text event, so filling a page does not look like typing. Controls other
// than text edits get the text as their label, and a missing id is ignored.
void SetItemText(wxWindow* page, int id, const wxString& text) {
    if (auto* edit = wxDynamicCast(page->FindWindow(id), wxTextCtrl))
        edit->ChangeValue(text);
    else if (wxWindow* item = page->FindWindow(id))
        item->SetLabel(text);
}

// Gives an empty string when the control is missing or is no text edit; the commit methods treat
// empty text as nothing to store.
wxString ItemText(wxWindow* page, int id) {
    auto* edit = wxDynamicCast(page->FindWindow(id), wxTextCtrl);
    return edit != nullptr ? edit->GetValue() : wxString();
}

void EnableItem(wxWindow* page, int id, bool on) {
    if (wxWindow* item = page->FindWindow(id))
        item->Enable(on);
}

wxListBox* List(wxWindow* page, int id) {
    return wxDynamicCast(page->FindWindow(id), wxListBox);
}

void SelectText(wxWindow* page, int id) {
    if (auto* edit = wxDynamicCast(page->FindWindow(id), wxTextCtrl)) {
        // The pair -1, -1 selects the whole text, so what is typed next replaces it.
        edit->SetSelection(-1, -1);
        edit->ShowPosition(edit->GetLastPosition());
    }
}

// The notification code travels in the event's int. Leaving the edit and pressing Return both
// commit, so a commit can arrive with the text unchanged.
bool IsEditCommit(const wxCommandEvent& event) {
    return event.GetInt() == KT_EN_KILLFOCUS || event.GetInt() == KTN_RETURN;
}

// One named step around the operation.
template <class Operation> void InStep(unsigned stepId, Operation operation) {
    // The operation runs at once, between opening and closing the step, so the callers' lambdas
    // can capture locals by reference.
    BeginUndoStepById(stepId);
    operation();
    UndoManager::EndStep();
}

bool ToggleState(wxWindow* page, int id) {
    auto* toggle = wxDynamicCast(page->FindWindow(id), wxToggleButton);
    return toggle != nullptr && toggle->GetValue();
}

// Setting the value from code sends no toggle event, so the page can set its toggles without
// running its own click handler.
void SetToggle(wxWindow* page, int id, bool on) {
    if (auto* toggle = wxDynamicCast(page->FindWindow(id), wxToggleButton))
        toggle->SetValue(on);
}

} // namespace

// --- General

KTModelerGeneralSettings::KTModelerGeneralSettings() : KTModelerPropertyPage(kTemplateId) {}
KTModelerGeneralSettings::~KTModelerGeneralSettings() = default;

bool KTModelerGeneralSettings::OnInitDialog() {
    KTModelerPropertyPage::OnInitDialog();
    m_name = std::make_unique<KTEdit>(this, kNameId, 0);
    // Id 2082 is the number's edit and 2081 its spin button. The spin counts hundredths, so 1 to
    // 1000 matches the limits of 0.01 and 10.00 in CommitNudge.
    m_nudge = std::make_unique<KTModelerNumber>(2082, 2081, 100.0, 2);
    m_nudge->Bind(this, 1, 1000);
    m_fullRecompute = std::make_unique<KTCheckBox>(this, kFullRecomputeId, 0);
    m_updateAll = std::make_unique<KTCheckBox>(this, kUpdateAllId, 0);
    Bind(KT_EVT_NOTIFY, &KTModelerGeneralSettings::OnNotify, this);
    Bind(wxEVT_SPIN, &KTModelerGeneralSettings::OnSpin, this);
    Bind(wxEVT_CHECKBOX, &KTModelerGeneralSettings::OnClick, this);
    // The flag has to precede UpdateControls, which returns at once without it.
    SetPageFlags(kControlsCreated);
    UpdateControls();
    return true;
}

bool KTModelerGeneralSettings::UpdateControls() {
    KTModeler* m = GetModeler();
    if (!AreControlsCreated() || m == nullptr)
        return true;
    return Fill([&] {
        if (auto* box = wxDynamicCast(FindWindow(kFullRecomputeId), wxCheckBox))
            box->SetValue(m->fullRecompute != 0);
        if (auto* box = wxDynamicCast(FindWindow(kUpdateAllId), wxCheckBox))
            box->SetValue(m->updateAllViewports != 0);
        // nudgeStep is a whole number of hundredths: 25 is shown as 0.25, while the spin button
        // takes the 25 itself.
        m_nudge->ShowText(m->nudgeStep / 100.0);
        m_nudge->spin->SetPos(m->nudgeStep);
        InfoRefresh();
    });
}

// Shows the edited mesh's name and counts, or the scene's when no mesh is being edited. With
// neither, the previous text stays.
bool KTModelerGeneralSettings::InfoRefresh() {
    KTModeler* m = GetModeler();
    if (!AreControlsCreated() || m == nullptr)
        return true;
    C3DSurfaceCounter counts;
    KTString name;
    unsigned label = 0;
    if (CMeshObject* mesh = GetEditedMesh()) {
        label = kMeshStringId;
        name = mesh->GetName();
        mesh->CountSurfaces(counts, false);
    } else if (CSceneObject* scene = m->GetScene()) {
        label = kSceneStringId;
        name = scene->GetName();
        scene->CountSurfaces(counts, true);
    } else {
        return true;
    }
    const wxString labelText = LoadStringText(label);
    SetItemText(this, kLabelId, labelText);
    // A mesh named Box with the label Mesh appears as "Box -Mesh". CommitName strips exactly this
    // ending, so the two must change together.
    SetItemText(this, kNameId, wxString::Format("%s -%s", ToWx(name), labelText));
    // The order must match kCountIds, since the loop pairs the two arrays by index.
    const int values[4] = {counts.vertices, counts.edges, counts.triangles, counts.total};
    for (int i = 0; i < 4; ++i)
        SetItemText(this, kCountIds[i], wxString::Format("%u", unsigned(values[i])));
    return true;
}

bool KTModelerGeneralSettings::ClearControls() {
    if (!AreControlsCreated())
        return true;
    for (int id : {kFullRecomputeId, kUpdateAllId})
        if (auto* box = wxDynamicCast(FindWindow(id), wxCheckBox))
            box->SetValue(false);
    SetItemText(this, kNameId, wxString());
    for (int id : kCountIds)
        SetItemText(this, id, wxString());
    m_nudge->Clear();
    EnableControls(false);
    return true;
}

void KTModelerGeneralSettings::CommitNudge() {
    KTModeler* m = GetModeler();
    double v = 0.0;
    // Text that cannot be read as a number is replaced by the stored step.
    if (!m_nudge->Read(v)) {
        if (m != nullptr)
            m_nudge->ShowText(m->nudgeStep / 100.0);
        return;
    }
    // The small addition guards the truncation below against binary rounding: 0.29 * 100 comes out
    // just under 29 and would be cut to 28. With it the product is slightly above 29 and the
    // stored step is 29.
    v += 1e-10;
    // Out-of-range entries are pulled to the nearest limit: 25 becomes 10.0 and is stored as 1000,
    // and 0 becomes 0.01 and is stored as 1.
    v = v < 0.01 ? 0.01 : (v > 10.0 ? 10.0 : v);
    m_nudge->Show(v);
    if (m != nullptr && m->nudgeStep != int(std::trunc(v * 100.0)))
        m->nudgeStep = int(std::trunc(v * 100.0));
}

void KTModelerGeneralSettings::CommitName() {
    CMeshObject* mesh = GetEditedMesh();
    if (GetModeler() == nullptr || mesh == nullptr || KTModelerPropertyBar::GetCurrentDocument() == nullptr)
        return;
    // The edit shows the name followed by " -" and the page's label, which is no part of the name.
    wxString text = ItemText(this, kNameId);
    // EndsWith changes the text only when the ending matches, so "Box -Mesh" becomes "Box" and a
    // name typed without the ending is taken whole.
    text.EndsWith(" -" + LoadStringText(kMeshStringId), &text);
    // Nothing is written only if both name and description already equal the text. When they
    // differ from each other, a commit brings them together.
    if (text.empty() || (text == ToWx(mesh->GetName()) && text == ToWx(mesh->GetDescription())))
        return;
    mesh->SetDescription(FromWx(text));
    mesh->SetName(FromWx(text));
}

void KTModelerGeneralSettings::OnNotify(wxCommandEvent& event) {
    if (!IsEditCommit(event) || (event.GetId() != 2082 && event.GetId() != kNameId)) {
        event.Skip();
        return;
    }
    if (event.GetId() == 2082)
        CommitNudge();
    else
        CommitName();
    // Only Return selects the text again; after a loss of focus the user is already elsewhere.
    if (event.GetInt() == KTN_RETURN)
        SelectText(this, event.GetId());
}

void KTModelerGeneralSettings::OnSpin(wxSpinEvent& event) {
    KTModeler* m = GetModeler();
    if (event.GetId() != 2081 || m == nullptr) {
        event.Skip();
        return;
    }
    // The spin position is already in hundredths, so it is stored directly with no rounding or
    // clamping.
    m->nudgeStep = m_nudge->SpinPosition();
    m_nudge->ShowText(m->nudgeStep / 100.0);
    m_nudge->FocusAndSelect();
    // Repaints at once, so the number keeps up while the spin button is held down.
    Update();
}

void KTModelerGeneralSettings::OnClick(wxCommandEvent& event) {
    KTModeler* m = GetModeler();
    if (m == nullptr)
        return;
    if (event.GetId() == kFullRecomputeId)
        m->SetFullRecompute(event.IsChecked());
    else if (event.GetId() == kUpdateAllId)
        m->SetUpdateAllViews(event.IsChecked());
}

// --- Morph

KTModelerMorphSettings::KTModelerMorphSettings() : KTModelerPropertyPage(kTemplateId) {}
KTModelerMorphSettings::~KTModelerMorphSettings() = default;

bool KTModelerMorphSettings::OnInitDialog() {
    KTModelerPropertyPage::OnInitDialog();
    for (int id : {kGroupNameId, kTargetNameId})
        Keep<KTEdit>(this, id, 0);
    Bind(KT_EVT_NOTIFY, &KTModelerMorphSettings::OnNotify, this);
    Bind(wxEVT_LISTBOX, &KTModelerMorphSettings::OnList, this);
    Bind(wxEVT_BUTTON, &KTModelerMorphSettings::OnButton, this);
    SetPageFlags(kControlsCreated);
    FillGroups();
    FillTargets();
    return true;
}

// Rebuilds the list in the mesh's own order, so a row number is also the group index that OnList
// hands back to the mesh. The active group is kept by the mesh, not by the page.
void KTModelerMorphSettings::FillGroups() {
    wxListBox* list = List(this, kGroupListId);
    CMeshObject* mesh = GetEditedMesh();
    if (list == nullptr)
        return;
    list->Clear();
    if (mesh == nullptr)
        return;
    if (KTMeshMorphGroupList* groups = mesh->GetMorphGroups())
        for (int i = 0; i < groups->GetCount(); ++i)
            list->Append(ToWx(groups->GetGroup(i)->GetDescription()));
    const int active = mesh->GetActiveMorphGroupIndex();
    // An index outside the list, such as -1 for no active group, leaves no row selected.
    if (active >= 0 && active < int(list->GetCount()))
        list->SetSelection(active);
    if (active >= 0) {
        EnableItem(this, kDeleteGroupId, true);
        EnableItem(this, kSelectGroupId, true);
    }
    KTMeshMorphGroup* group = mesh->GetActiveMorphGroup();
    SetItemText(this, kGroupNameId, group != nullptr ? ToWx(group->GetDescription()) : wxString());
}

void KTModelerMorphSettings::ShowTargetControls() {
    CMeshObject* mesh = GetEditedMesh();
    KTMeshMorphGroup* group = mesh != nullptr ? mesh->GetActiveMorphGroup() : nullptr;
    // The name starts out empty and disabled, so the early return without a group leaves it in
    // that state.
    SetItemText(this, kTargetNameId, wxString());
    EnableItem(this, kTargetNameId, false);
    if (group == nullptr)
        return;
    EnableItem(this, kAddTargetId, true);
    KTMeshMorphTarget* target = group->GetCurrentTarget();
    SetItemText(this, kTargetNameId, target != nullptr ? ToWx(target->GetSecondText()) : wxString());
    // The target at index 0 can be neither renamed nor deleted from this page; later ones can.
    const bool notFirst = group->GetCurrentTargetIndex() != 0;
    EnableItem(this, kTargetNameId, notFirst);
    EnableItem(this, kDeleteTargetId, notFirst);
}

// The targets shown belong to the active group, so this must run again whenever that group
// changes. Without a group the list is left empty, and the name and buttons are still brought up
// to date.
void KTModelerMorphSettings::FillTargets() {
    wxListBox* list = List(this, kTargetListId);
    CMeshObject* mesh = GetEditedMesh();
    if (list == nullptr)
        return;
    list->Clear();
    KTMeshMorphGroup* group = mesh != nullptr ? mesh->GetActiveMorphGroup() : nullptr;
    if (group != nullptr) {
        for (int i = 0; i < group->GetTargetCount(); ++i)
            list->Append(ToWx(group->GetTarget(i)->GetSecondText()));
        const int current = group->GetCurrentTargetIndex();
        if (current >= 0 && current < int(list->GetCount()))
            list->SetSelection(current);
    }
    ShowTargetControls();
}

bool KTModelerMorphSettings::UpdateControls() {
    return FillFromMesh([&] {
        FillGroups();
        FillTargets();
        UpdateAddGroupEnabling();
    });
}

// A group can be added only while at least one vertex is selected. Kept apart from the list
// filling, so a changed selection can be reflected without rebuilding the lists.
void KTModelerMorphSettings::UpdateAddGroupEnabling() {
    CMeshObject* mesh = GetEditedMesh();
    if (!AreControlsCreated() || mesh == nullptr)
        return;
    EnableItem(this, kAddGroupId, mesh->GetSelectedVertexCount() > 0);
}

bool KTModelerMorphSettings::ClearControls() {
    if (!AreControlsCreated())
        return true;
    for (int id : {kGroupListId, kTargetListId})
        if (wxListBox* list = List(this, id))
            list->Clear();
    SetItemText(this, kGroupNameId, wxString());
    SetItemText(this, kTargetNameId, wxString());
    EnableControls(false);
    return true;
}

// Call this after the lists have been refilled: it selects whatever the edit holds, ready to be
// typed over, and repaints at once.
void KTModelerMorphSettings::FocusName(int id) {
    if (wxWindow* edit = FindWindow(id))
        edit->SetFocus();
    SelectText(this, id);
    Update();
}

void KTModelerMorphSettings::OnList(wxCommandEvent& event) {
    CMeshObject* mesh = GetEditedMesh();
    if (mesh == nullptr || GetModeler() == nullptr || IsFilling())
        return;
    if (event.GetId() == kGroupListId) {
        // Another group brings other targets, so both lists are rebuilt. Picking a target leaves
        // the lists as they are, and only the name and the buttons follow it.
        mesh->SetActiveMorphGroupIndex(event.GetSelection());
        FillGroups();
        FillTargets();
    } else if (event.GetId() == kTargetListId) {
        mesh->SetActiveMorphTarget(event.GetSelection());
        ShowTargetControls();
    }
    RefreshViews();
}

void KTModelerMorphSettings::OnButton(wxCommandEvent& event) {
    CMeshObject* mesh = GetEditedMesh();
    if (mesh == nullptr || GetModeler() == nullptr)
        return;
    // Read before the switch, because the target cases need an active group and do nothing without
    // one.
    const bool hasGroup = mesh->GetActiveMorphGroup() != nullptr;
    switch (event.GetId()) {
    case kAddGroupId:
        InStep(kAddGroupStep, [&] { mesh->AddMorphGroup(); });
        // The refill puts the active group's name into the edit before FocusName selects it. The
        // targets are refilled as well, since they depend on the active group.
        FillGroups();
        FillTargets();
        FocusName(kGroupNameId);
        break;
    case kDeleteGroupId:
        InStep(kDeleteGroupStep, [&] { mesh->RemoveActiveMorphGroup(); });
        FillGroups();
        FillTargets();
        RefreshViews();
        break;
    case kSelectGroupId:
        // This changes only which vertices are selected, so the lists need no refill and the views
        // are simply redrawn.
        mesh->SelectMorphGroupVertices(true, 2);
        RefreshViews();
        break;
    case kAddTargetId:
        if (!hasGroup)
            break;
        InStep(kAddTargetStep, [&] { mesh->AddMorphTarget(nullptr); });
        FillTargets();
        RefreshViews();
        FocusName(kTargetNameId);
        break;
    case kDeleteTargetId:
        if (!hasGroup)
            break;
        InStep(kDeleteTargetStep, [&] { mesh->RemoveSelectedMorphTarget(); });
        FillTargets();
        RefreshViews();
        break;
    default:
        break;
    }
}

void KTModelerMorphSettings::CommitGroupName() {
    CMeshObject* mesh = GetEditedMesh();
    KTMeshMorphGroup* group = mesh != nullptr ? mesh->GetActiveMorphGroup() : nullptr;
    if (GetModeler() == nullptr || group == nullptr || KTModelerPropertyBar::GetCurrentDocument() == nullptr)
        return;
    const wxString text = ItemText(this, kGroupNameId);
    // Empty or unchanged text opens no undo step; otherwise every departure of the focus from the
    // edit would leave a step that does nothing.
    if (!text.empty() && text != ToWx(group->GetDescription()))
        InStep(kRenameGroupStep, [&] { mesh->RenameActiveMorphGroup(FromWx(text)); });
    // Runs after a skipped rename too, which puts the stored name back in place of an emptied
    // edit.
    FillGroups();
}

void KTModelerMorphSettings::CommitTargetName() {
    CMeshObject* mesh = GetEditedMesh();
    KTMeshMorphGroup* group = mesh != nullptr ? mesh->GetActiveMorphGroup() : nullptr;
    // Each lookup depends on the one before, so a missing mesh or group also ends as a null target
    // and the commit stops.
    KTMeshMorphTarget* target = group != nullptr ? group->GetCurrentTarget() : nullptr;
    if (GetModeler() == nullptr || target == nullptr || KTModelerPropertyBar::GetCurrentDocument() == nullptr)
        return;
    const wxString text = ItemText(this, kTargetNameId);
    if (!text.empty() && text != ToWx(target->GetSecondText()))
        InStep(kRenameTargetStep, [&] { mesh->RenameActiveMorphTarget(FromWx(text)); });
    FillTargets();
}

void KTModelerMorphSettings::OnNotify(wxCommandEvent& event) {
    if (!IsEditCommit(event) || (event.GetId() != kGroupNameId && event.GetId() != kTargetNameId)) {
        event.Skip();
        return;
    }
    if (event.GetId() == kGroupNameId)
        CommitGroupName();
    else
        CommitTargetName();
    if (event.GetInt() == KTN_RETURN)
        SelectText(this, event.GetId());
}

// --- Smoothing groups

KTModelerSmoothingGroupSettings::KTModelerSmoothingGroupSettings() : KTModelerPropertyPage(kTemplateId) {}
KTModelerSmoothingGroupSettings::~KTModelerSmoothingGroupSettings() = default;

bool KTModelerSmoothingGroupSettings::OnInitDialog() {
    KTModelerPropertyPage::OnInitDialog();
    Bind(wxEVT_TOGGLEBUTTON, &KTModelerSmoothingGroupSettings::OnClick, this);
    Bind(wxEVT_BUTTON, &KTModelerSmoothingGroupSettings::OnClick, this);
    SetPageFlags(kControlsCreated);
    // The page opens in select mode, where the group toggles choose faces. In mode 0 they assign
    // groups to the selected faces instead.
    mode = 1;
    CheckSelectionMode();
    return true;
}

// The page is live only while selectionMode is 3, 4 or 5. Without a modeler the answer is false.
bool KTModelerSmoothingGroupSettings::InFaceMode() const {
    const KTModeler* m = GetModeler();
    return m != nullptr && m->selectionMode >= 3 && m->selectionMode <= 5;
}

// To be called when the selection mode changes: UpdateControls leaves the page untouched outside
// the face modes, so the clearing has to happen here.
void KTModelerSmoothingGroupSettings::CheckSelectionMode() {
    if (InFaceMode())
        UpdateControls();
    else
        ClearControls();
}

// The two toggles behave as a pair of radio buttons, with mode deciding which one is down.
void KTModelerSmoothingGroupSettings::ShowModeChecks() {
    SetToggle(this, kSelectModeId, mode == 1);
    SetToggle(this, kAssignModeId, mode == 0);
}

bool KTModelerSmoothingGroupSettings::UpdateControls() {
    if (!AreControlsCreated() || GetModeler() == nullptr)
        return true;
    CMeshObject* mesh = GetEditedMesh();
    // Without a mesh the page is cleared and false is returned, unlike the other early exits,
    // which return true.
    if (mesh == nullptr) {
        ClearControls();
        return false;
    }
    if (!InFaceMode())
        return true;
    return Fill([&] {
        ShowModeChecks();
        GroupChecks();
    });
}

void KTModelerSmoothingGroupSettings::GroupChecks() {
    CMeshObject* mesh = GetEditedMesh();
    if (!AreControlsCreated() || GetModeler() == nullptr || mesh == nullptr || !InFaceMode())
        return;
    // Bit i stands for the toggle kFirstGroupId + i. If the selected mask is 5, toggles 0 and 2
    // are down.
    const uint32_t all = mesh->GetAllSmoothingGroups(), selected = mesh->GetSelectedSmoothingGroups();
    const bool anyFace = mesh->GetSelectedFaceCount() > 0;
    for (int i = 0; i < 32; ++i) {
        SetToggle(this, kFirstGroupId + i, (selected >> i) & 1u);
        // In select mode only groups in use on the mesh can be clicked: a mask of 7 enables the
        // first three. In assign mode any of the 32 may be given, provided a face is selected.
        EnableItem(this, kFirstGroupId + i, mode == 1 ? ((all >> i) & 1u) != 0 : anyFace);
    }
    EnableItem(this, kClearSelectedId, anyFace);
}

bool KTModelerSmoothingGroupSettings::ClearControls() {
    if (!AreControlsCreated())
        return true;
    SetToggle(this, kSelectModeId, false);
    SetToggle(this, kAssignModeId, false);
    for (int i = 0; i < 32; ++i)
        SetToggle(this, kFirstGroupId + i, false);
    EnableControls(false);
    return true;
}

void KTModelerSmoothingGroupSettings::OnClick(wxCommandEvent& event) {
    const int id = event.GetId();
    CMeshObject* mesh = GetEditedMesh();
    if (id == kSelectModeId || id == kAssignModeId) {
        mode = id == kSelectModeId ? 1 : 0;
        GroupChecks();
        // A click on the toggle that is already down would release it; setting both from mode puts
        // it back.
        ShowModeChecks();
        return;
    }
    if (GetModeler() == nullptr || mesh == nullptr)
        return;
    if (id >= kFirstGroupId && id < kFirstGroupId + 32) {
        // The 32 toggle ids must be consecutive: kFirstGroupId + 3 gives 1 << 3 = 8. The unsigned
        // 1 keeps the shift valid up to bit 31.
        const uint32_t bit = 1u << (id - kFirstGroupId);
        // The toggle's state after the click: on means the group was off.
        const bool wasOn = !ToggleState(this, id);
        // Select mode adds or removes the group's faces from the selection, while assign mode
        // changes the groups of the faces already selected.
        if (mode == 1)
            mesh->SelectBySmoothingGroup(bit, !wasOn, 2);
        else
            mesh->SetSelectionSmoothingGroups(bit, !wasOn);
        RefreshViews();
        // The toggles are read back from the mesh, so they show its actual state and not just the
        // click.
        GroupChecks();
        return;
    }
    if (id == kClearAllId || id == kClearSelectedId) {
        // One call serves both buttons: true limits the clearing to the selected faces, false
        // covers the whole mesh.
        mesh->ClearSmoothingGroups(id == kClearSelectedId);
        RefreshViews();
        GroupChecks();
    } else if (id == kSelectUngroupedId) {
        // A mask with no bits set stands for the faces that belong to no group.
        mesh->SelectBySmoothingGroup(0, true, 2);
        RefreshViews();
    }
}

// --- Surface groups

KTModelerSurfaceGroupSettings::KTModelerSurfaceGroupSettings() : KTModelerPropertyPage(kTemplateId) {}
KTModelerSurfaceGroupSettings::~KTModelerSurfaceGroupSettings() = default;

bool KTModelerSurfaceGroupSettings::OnInitDialog() {
    KTModelerPropertyPage::OnInitDialog();
    for (int id : {kNameId, kMaterialNameId})
        Keep<KTEdit>(this, id, 0);
    // The placeholder supplies the position and width of the material swatch, which is made square
    // by using the width for its height too. It is hidden only after the swatch has taken its
    // place in the tab order. Other methods check m_preview for null, because without a
    // placeholder no swatch is made.
    if (wxWindow* placeholder = FindWindow(kPlaceholderId)) {
        const wxRect rect = placeholder->GetRect();
        m_preview = new CMaterialPreviewWindow;
        m_preview->Create("", 0, wxRect(rect.x, rect.y, rect.width, rect.width), this, kPreviewId);
        m_preview->SetEditable();
        m_preview->AcceptDrops();
        // Materials dragged from the galleries and the other swatches carry this format.
        m_preview->SetDragFormat(GetClipboardFormat(kFormatMaterial));
        m_preview->MoveAfterInTabOrder(placeholder);
        placeholder->Hide();
    }
    Bind(KT_EVT_NOTIFY, &KTModelerSurfaceGroupSettings::OnNotify, this);
    Bind(wxEVT_LISTBOX, &KTModelerSurfaceGroupSettings::OnList, this);
    Bind(wxEVT_BUTTON, &KTModelerSurfaceGroupSettings::OnButton, this);
    SetPageFlags(kControlsCreated);
    FillList();
    ShowMaterial();
    return true;
}

void KTModelerSurfaceGroupSettings::FillList() {
    CMeshObject* mesh = GetEditedMesh();
    wxListBox* list = List(this, kListId);
    if (GetModeler() == nullptr || mesh == nullptr || list == nullptr)
        return;
    // The page's copy of the surface count is renewed only here, and the other methods check
    // currentIndex against it. After surfaces are added or removed, this has to run before they
    // do.
    count = mesh->GetSurfaceCount();
    list->Clear();
    for (int i = 0; i < count; ++i)
        list->Append(ToWx(mesh->GetSurface(i)->GetDescription()));
    // An index out of range falls back to the first surface: 5 with three surfaces becomes 0.
    if (currentIndex < 0 || currentIndex > count - 1)
        currentIndex = 0;
    // This matters for a mesh without surfaces: 0 is above -1, so the index becomes -1 and no row
    // is selected.
    if (currentIndex > count - 1)
        currentIndex = count - 1;
    if (currentIndex >= 0)
        list->SetSelection(currentIndex);
    ShowName();
}

void KTModelerSurfaceGroupSettings::ShowName() {
    CMeshObject* mesh = GetEditedMesh();
    // Guards the surface lookup: without a mesh, or with an index outside the last count, the name
    // is shown empty.
    const bool valid = mesh != nullptr && currentIndex >= 0 && currentIndex < count;
    SetItemText(this, kNameId, valid ? ToWx(mesh->GetSurface(currentIndex)->GetDescription()) : wxString());
}

void KTModelerSurfaceGroupSettings::ShowMaterial() {
    CMeshObject* mesh = GetEditedMesh();
    CMaterial* material = mesh != nullptr && currentIndex >= 0 && currentIndex < count
                              ? mesh->GetSurfaceMaterial(currentIndex)
                              : nullptr;
    if (material == nullptr) {
        SetItemText(this, kMaterialNameId, wxString());
        if (m_preview != nullptr)
            m_preview->SetMaterial(nullptr, nullptr);
        return;
    }
    // The swatch works on a clone, so editing there leaves the mesh's material alone until
    // AssignMaterial runs. The preview takes over the clone; it is deleted here only when there is
    // no preview to receive it.
    auto* copy = static_cast<CMaterial*>(material->Clone());
    SetItemText(this, kMaterialNameId, ToWx(copy->GetDescription()));
    if (m_preview != nullptr)
        m_preview->SetMaterial(copy, nullptr);
    else
        delete copy;
}

bool KTModelerSurfaceGroupSettings::UpdateControls() {
    return FillFromMesh([&] {
        FillList();
        ShowMaterial();
        UpdateNewGroupEnabling();
    });
}

// A new group needs at least one selected face. The button can be updated alone when the selection
// changes, without refilling the list or the swatch.
void KTModelerSurfaceGroupSettings::UpdateNewGroupEnabling() {
    CMeshObject* mesh = GetEditedMesh();
    if (!AreControlsCreated() || mesh == nullptr)
        return;
    EnableItem(this, kNewGroupId, mesh->GetSelectedFaceCount() > 0);
}

// currentIndex and count are left alone, so a later refill returns to the same surface if its
// index still fits.
bool KTModelerSurfaceGroupSettings::ClearControls() {
    if (!AreControlsCreated())
        return true;
    if (wxListBox* list = List(this, kListId))
        list->Clear();
    SetItemText(this, kNameId, wxString());
    SetItemText(this, kMaterialNameId, wxString());
    if (m_preview != nullptr)
        m_preview->SetMaterial(nullptr, nullptr);
    EnableControls(false);
    return true;
}

void KTModelerSurfaceGroupSettings::OnList(wxCommandEvent& event) {
    if (event.GetId() != kListId || IsFilling())
        return;
    // The chosen surface is state of this page and not of the mesh, so the views need no refresh.
    // An index of -1 shows an empty name and swatch.
    currentIndex = event.GetSelection();
    ShowMaterial();
    ShowName();
}

void KTModelerSurfaceGroupSettings::CommitName() {
    CMeshObject* mesh = GetEditedMesh();
    if (GetModeler() == nullptr || mesh == nullptr || KTModelerPropertyBar::GetCurrentDocument() == nullptr)
        return;
    const wxString text = ItemText(this, kNameId);
    if (!text.empty() && currentIndex >= 0 && currentIndex < count) {
        CSurfaceMaterial* surface = mesh->GetSurface(currentIndex);
        // Name and description are kept the same; the list and the name edit show the description.
        surface->SetDescription(FromWx(text));
        surface->SetName(FromWx(text));
    }
    // Refills even when the text was empty, which restores the stored name in the edit.
    FillList();
}

void KTModelerSurfaceGroupSettings::OnNotify(wxCommandEvent& event) {
    // The swatch reports through the same event as the name edit, told apart by id and code. It is
    // tested first, because its codes are not edit commits and would be skipped below.
    if (event.GetId() == kPreviewId && (event.GetInt() == CMaterialPreviewWindow::kEditedCode ||
                                        event.GetInt() == CMaterialPreviewWindow::kDroppedCode)) {
        AssignMaterial(event.GetInt() == CMaterialPreviewWindow::kEditedCode);
        return;
    }
    if (!IsEditCommit(event) || event.GetId() != kNameId) {
        event.Skip();
        return;
    }
    CommitName();
    if (event.GetInt() == KTN_RETURN)
        SelectText(this, kNameId);
}

// Gives the swatch's material to the current surface, then refreshes the views, the time line and
// the document. It needs a material, a modeler, a mesh and a document, and does nothing if one is
// absent.
void KTModelerSurfaceGroupSettings::AssignMaterial(bool edited) {
    CMaterial* material = m_preview != nullptr ? m_preview->GetMaterial() : nullptr;
    CMeshObject* mesh = GetEditedMesh();
    CAppDoc* document = KTModelerPropertyBar::GetCurrentDocument();
    if (material == nullptr || GetModeler() == nullptr || mesh == nullptr || document == nullptr)
        return;
    mesh->SetSurfaceMaterial(currentIndex, material, false, true);
    RefreshViews();
    document->UpdateTimeLine();
    document->OnSceneEdited();
    // After an edit the swatch already shows the result, so only the name is updated. After a drop
    // the name and swatch are filled again from the mesh.
    if (edited)
        SetItemText(this, kMaterialNameId, ToWx(material->GetDescription()));
    else
        ShowMaterial();
}

void KTModelerSurfaceGroupSettings::OnButton(wxCommandEvent& event) {
    CMeshObject* mesh = GetEditedMesh();
    KTModeler* m = GetModeler();
    if (m == nullptr || mesh == nullptr)
        return;
    const bool valid = currentIndex >= 0 && currentIndex < count;
    switch (event.GetId()) {
    case kNewGroupId:
        // Checked again at the click, so an empty selection creates no group whatever state the
        // button is in.
        if (mesh->GetSelectedFaceCount() > 0) {
            m->NewGroupFromSelection(false);
            RefreshViews();
        }
        break;
    case kHideId:
    case kShowId:
        if (valid) {
            // Hide and show share one call, and the button's id decides the flag.
            mesh->HideSurface(currentIndex, event.GetId() == kHideId);
            RefreshViews();
        }
        break;
    case kShowAllId:
        // The index -1 addresses the surfaces together instead of one, so no valid current row is
        // needed.
        mesh->HideSurface(-1, false);
        RefreshViews();
        break;
    case kSelectId:
        if (valid) {
            mesh->SetSurfaceFlag(currentIndex, true, 2);
            RefreshViews();
        }
        break;
    default:
        break;
    }
}
