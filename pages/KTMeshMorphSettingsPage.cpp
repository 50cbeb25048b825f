/*
 * Shows the morph groups of the current mesh, the targets of its active group and the active
 * target's weight, and writes the user's choices back to the mesh. Refreshing runs downstream: a
 * new group refills the targets, and a new target shows its weight. UpdateControls refills
 * everything while kStateFilling is set, whereas OnChange refreshes the weight alone. The mesh is
 * fetched anew at each use and may be null.
 */
#include "pages/KTMeshMorphSettingsPage.h"

#include "app/CAppDoc.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTMeshMorphGroup.h"
#include "pages/KTControls.h"

#include <wx/listbox.h>

#include <algorithm>
#include <cmath>

namespace {

CMeshObject* Mesh() {
    return CMeshPropertyPage::GetMesh();
}

} // namespace

// Describes the weight row before any control exists; OnInitDialog creates and binds it later. It
// must stay the first row added, since Weight() takes row 0. Its correct function clamps before it
// cuts the fraction: 45.9 becomes 45, 120.7 becomes 100 and -3 becomes 0.
KTMeshMorphSettingsPage::KTMeshMorphSettingsPage()
    : CMeshPropertyPage(kTemplateId), m_rows(
                                          *this, kUndoStringId, [] { return Mesh(); }, false) {
    KTPageRow weight;
    weight.editId = kWeightEdit;
    weight.spinId = kWeightSpin;
    weight.scale = 1.0;
    weight.decimals = 0;
    weight.lower = 0;
    weight.upper = 100;
    weight.changeCode = CMeshObject::changeMorphed;
    // A negative weight reads as 0 here, as does a missing mesh.
    weight.get = [] { return Mesh() != nullptr ? std::max(0, Mesh()->GetActiveTargetWeight()) : 0.0; };
    weight.set = [](double v) { Mesh()->SetActiveTargetWeight(int(v)); };
    // Whole numbers within 0..100.
    weight.correct = [](double v) { return std::trunc(std::clamp(v, 0.0, 100.0)); };
    m_rows.Add(std::move(weight));
}

KTMeshMorphSettingsPage::~KTMeshMorphSettingsPage() = default;

bool KTMeshMorphSettingsPage::OnInitDialog() {
    CMeshPropertyPage::OnInitDialog();
    m_groups = std::make_unique<KTListBox>(this, kGroupList, 0, 0);
    m_targets = std::make_unique<KTListBox>(this, kTargetList, 0, 0);
    m_rows.Create();
    m_rows.BindTo(*this);
    Bind(wxEVT_LISTBOX, &KTMeshMorphSettingsPage::OnGroupSelected, this, kGroupList);
    Bind(wxEVT_LISTBOX, &KTMeshMorphSettingsPage::OnTargetSelected, this, kTargetList);
    SetPageState(kStateCreated);
    FillGroupList();
    FillTargetList();
    return true;
}

void KTMeshMorphSettingsPage::FillGroupList() {
    auto* list = dynamic_cast<wxListBox*>(FindWindow(kGroupList));
    if (list == nullptr || Mesh() == nullptr || GetPageDocument() == nullptr)
        return;
    list->Clear();
    if (KTMeshMorphGroupList* groups = Mesh()->GetMorphGroups())
        for (int i = 0; i < groups->GetCount(); ++i)
            if (KTMeshMorphGroup* group = groups->GetGroup(i))
                list->Append(wxString::FromUTF8(group->GetDescription().GetString()));
    const int active = Mesh()->GetActiveMorphGroupIndex();
    // An index outside the list leaves nothing selected. SetSelection sends no wxEVT_LISTBOX, so
    // filling the list does not call OnGroupSelected.
    if (active >= 0 && active < int(list->GetCount()))
        list->SetSelection(active);
}

// Reads the active group from the mesh, so a new group index must be set there first. Without an
// active group the list ends up empty and the weight row is not touched.
void KTMeshMorphSettingsPage::FillTargetList() {
    auto* list = dynamic_cast<wxListBox*>(FindWindow(kTargetList));
    if (list == nullptr || Mesh() == nullptr || GetPageDocument() == nullptr)
        return;
    list->Clear();
    KTMeshMorphGroup* group = Mesh()->GetActiveMorphGroup();
    if (group == nullptr)
        return;
    for (int i = 0; i < group->GetTargetCount(); ++i)
        list->Append(wxString::FromUTF8(group->GetTarget(i)->GetSecondText().GetString()));
    const int selected = group->GetCurrentTargetIndex();
    if (selected >= 0 && selected < int(list->GetCount()))
        list->SetSelection(selected);
    // A negative weight is not shown; the row then keeps what it had.
    const int weight = Mesh()->GetActiveTargetWeight();
    if (weight >= 0)
        KTPageValueRows::Show(Weight(), weight);
}

void KTMeshMorphSettingsPage::UpdateWeightEnable() {
    CAppDoc* document = GetPageDocument();
    auto* targets = dynamic_cast<wxListBox*>(FindWindow(kTargetList));
    if (!AreControlsCreated() || document == nullptr || Mesh() == nullptr || targets == nullptr)
        return;
    // GetSelection gives -1 when nothing is selected, so the test above 0 shuts out both that case
    // and the base target. The selection comes from the list, not from the mesh, so the list must
    // be filled before this is called.
    const bool enable = document->IsAnimateMode() && targets->GetSelection() > 0;
    for (int id : {int(kWeightEdit), int(kWeightSpin)})
        if (wxWindow* window = FindWindow(id))
            window->Enable(enable);
}

void KTMeshMorphSettingsPage::ShowTargetWeight() {
    if (!AreControlsCreated() || GetPageDocument() == nullptr || Mesh() == nullptr)
        return;
    KTPageValueRows::Show(Weight(), Mesh()->GetActiveTargetWeight());
}

// Gives false only when there is no mesh to show; missing controls or a missing document count as
// nothing to do and give true.
bool KTMeshMorphSettingsPage::UpdateControls() {
    if (!AreControlsCreated() || GetPageDocument() == nullptr)
        return true;
    if (Mesh() == nullptr) {
        ClearControls();
        return false;
    }
    SetPageState(kStateFilling);
    // Enables all controls first; UpdateWeightEnable has to come later to switch the weight pair
    // off again where needed, and after FillTargetList, whose selection it reads.
    EnableControls(true);
    FillGroupList();
    FillTargetList();
    UpdateWeightEnable();
    ClearPageState(kStateFilling);
    return true;
}

bool KTMeshMorphSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    for (int id : {int(kGroupList), int(kTargetList)})
        if (auto* list = dynamic_cast<wxListBox*>(FindWindow(id)))
            list->Clear();
    m_rows.ClearAll();
    EnableControls(false);
    return true;
}

// Changes from a sender that AcceptNotifier turns down are ignored. The lists are not refilled
// here, whatever the change code.
void KTMeshMorphSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    if (!AreControlsCreated())
        return;
    if (!AcceptNotifier(this, sender, Mesh()))
        return;
    if (changeCode == CMeshObject::changeMorphed)
        ShowTargetWeight();
}

void KTMeshMorphSettingsPage::OnGroupSelected(wxCommandEvent& event) {
    if (Mesh() == nullptr || GetPageDocument() == nullptr)
        return;
    Mesh()->SetActiveMorphGroupIndex(event.GetSelection());
    FillTargetList();
    UpdateWeightEnable();
}

// The mesh takes the new target first, because ShowTargetWeight reads the weight back from it. The
// list has already moved its selection when the event arrives, so UpdateWeightEnable sees the new
// one.
void KTMeshMorphSettingsPage::OnTargetSelected(wxCommandEvent& event) {
    CAppDoc* document = GetPageDocument();
    if (Mesh() == nullptr || document == nullptr)
        return;
    Mesh()->SetActiveMorphTarget(event.GetSelection());
    ShowTargetWeight();
    UpdateWeightEnable();
    document->UpdateAllViews();
}
