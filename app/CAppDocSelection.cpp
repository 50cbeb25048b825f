// The document's selection with its temporary groups, its reaction to changes of the object tree, the
// commands that build or convert objects from the selection, the current time and the zoom commands.

#include "app/CAppDoc.h"
#include "app/CAppEditView.h"
#include "app/CAppView.h"
#include "app/CEditPropertyBar.h"
#include "app/CMainFrame.h"
#include "app/CZoomViewPort.h"
#include "app/CommandIds.h"
#include "editors/CBezierObjectEditorView.h"
#include "editors/CTrackballToolbar.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBooleanObject.h"
#include "geometry/CExtrusionOutline.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CStringObject.h"
#include "modeler/KTOperatingMode.h"
#include "modeler/ui/KTAppModelerView.h"
#include "modeler/ui/KTModelerPropertyBar.h"
#include "platform/MessageBox.h"
#include "scene/CCameraObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"

#include <wx/event.h>

#include <vector>

namespace {

// Keeps track of what is selected and turns the selection into new objects. SelectObject and
// ToggleInSelection change m_selected, and both rely on ClearSelection, which also breaks a
// temporary group back into its members. OnChange follows changes of the object tree and, during
// undo and redo, brings selection, editors and mode back in line with it. The build commands share
// one pattern: prepare the new object with recording suppressed, put it in the old one's place
// inside an undo step, then select it. SetTime and the zoom commands pass their values on to the
// views.
constexpr unsigned kGroupNameId = 370;
constexpr unsigned kRelatedOperandId = 524;
constexpr unsigned kNotMeshId = 525;
constexpr unsigned kPlaneOperandId = 526;
constexpr unsigned kCombineStepId = 6020;
constexpr unsigned kTextToExtrusionStepId = 6022;
constexpr unsigned kRelinkStepId = 6023;
constexpr unsigned kSplitStepId = 6027;
constexpr unsigned kRemoveSelectionAnimationStepId = 6062;
constexpr unsigned kToggleStepId = 6064;
constexpr unsigned kDissolveStepId = 6065;
constexpr unsigned kRemoveTreeAnimationStepId = 6067;
constexpr unsigned kRemoveSceneAnimationStepId = 6068;
constexpr unsigned kBooleanStepId = 6076;
constexpr unsigned kAddOperandStepId = 6078;
constexpr unsigned kTextToCharactersStepId = 6080;
constexpr unsigned kSelectAllStepId = 6131;
constexpr unsigned kAppTitleId = 0xE000;
constexpr int kLightingPicked = 1034;

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

int Ask(unsigned id, unsigned style) {
    return platform::ShowMessageBox(Text(id).GetString(), Text(kAppTitleId).GetString(), style);
}

// Temporary groups lack this flag. SelectObject and ClearSelection use the test to choose between
// the two selection marks, so an object's flag must not change while it is selected.
bool IsReal(const C3DObject* object) {
    return object != nullptr && (object->GetObjectFlags() & C3DObject::kUserObject) != 0;
}

bool IsCameraOrLight(const C3DObject* object) {
    return object != nullptr && (object->IsCamera() || object->IsLight());
}

// The position in the parent's list just before the child (null when it is the first or not there).
KTPosition NodeBefore(C3DObject* parent, C3DObject* child) {
    // A null result has two meanings, first in the list or not in it at all, and the callers treat
    // both as a request for the front.
    C3DObjectList* list = parent != nullptr ? parent->GetChildren() : nullptr;
    KTPosition at = list != nullptr ? list->Find(child) : nullptr;
    if (at == nullptr)
        return nullptr;
    // GetPrev steps the position back by one, so a child at the head leaves it null.
    list->GetPrev(at);
    return at;
}

// The object moves under the parent just before the sibling (appended without one), keeping its world
// placement.
KTPosition ReparentBefore(C3DObject* object, C3DObject* parent, C3DObject* sibling) {
    if (sibling == nullptr)
        return object->ReparentKeepingAnimation(parent, nullptr, false, false);
    // With siblings A, B and C, placing before B gives A as the position and the object lands
    // after it. Placing before A gives null, so the object is appended first and then moved to the
    // front.
    KTPosition previous = NodeBefore(parent, sibling);
    KTPosition placed = object->ReparentKeepingAnimation(parent, previous, false, false);
    if (placed != nullptr && previous == nullptr)
        placed = object->MoveAfterSibling(parent);
    return placed;
}

// Inserts a new child into the parent just before the sibling.
KTPosition InsertBefore(C3DObject* parent, C3DObject* child, C3DObject* sibling) {
    // Follows the same scheme as ReparentBefore, but for a child that has no parent yet, so no
    // world placement is worked out. Null means that the parent did not take the child.
    KTPosition previous = NodeBefore(parent, sibling);
    if (previous != nullptr)
        return parent->InsertChild(child, previous);
    if (parent->AddChild(child) == nullptr)
        return nullptr;
    return child->MoveAfterSibling(parent);
}

// The number of children goes into the name, so this has to run after the members have been added
// or removed. Its callers suppress recording around it.
void NameGroup(C3DObject* group) {
    KTString name;
    name.Format(Text(kGroupNameId).GetString(), group->GetChildCount());
    group->SetDescription(name);
    group->SetName(name);
}

// A group created by a command starts in the document's animate mode rather than in the default of
// a new object.
void TakeAnimateFlag(C3DObject* object, bool animate) {
    if (animate)
        object->SetAnimateMode();
    else
        object->ClearAnimateMode();
}

} // namespace

// The runtime class must be C3DObject exactly, so derived classes are ruled out even when both
// flags are clear.
bool CAppDoc::IsTemporaryGroup(const C3DObject* object) {
    return object != nullptr && object->GetRuntimeClass() == KT_RUNTIME_CLASS(C3DObject) &&
           (object->GetObjectFlags() & (C3DObject::kGroup | C3DObject::kUserObject)) == 0;
}

// ---------------------------------------------------------------------------------------------
// The selection

int CAppDoc::SelectObject(C3DObject* object, int refreshMode, int refresh) {
    // A light goes entirely through SelectLight and skips the pick modes and the grouping rules
    // below.
    if (object != nullptr && object->IsLight())
        return SelectLight(object), 1;
    // 2. Boolean pick mode.
    if ((m_flags & kFlagBooleanPick) && object != nullptr) {
        // An operand must be a mesh and not a clone. A click that yields the scene itself is
        // refused without a message.
        if (object->AsMesh() == nullptr || object->IsClone()) {
            if (object != m_scene)
                Ask(kNotMeshId, platform::kMessageOk | platform::kMessageIconWarning);
            return 0;
        }
        if (dynamic_cast<CPlaneObject*>(object) != nullptr &&
            Ask(kPlaneOperandId, platform::kMessageYesNo | platform::kMessageIconQuestion) !=
                platform::kAnswerYes)
            return 0;
        // The boolean stays the selection, so several operands can be picked in a row. If the
        // selection is not a boolean, the pick goes on as an ordinary one.
        if (auto* boolean = dynamic_cast<CBooleanObject*>(m_selected)) {
            // Neither object may contain the other, because adding an ancestor or a descendant as
            // operand would tie the tree into itself.
            if (!object->IsSelfOrDescendantOf(boolean) && !boolean->IsSelfOrDescendantOf(object)) {
                BeginUndoStepById(kAddOperandStepId);
                boolean->AddOperand(object);
                UndoManager::EndStep();
                if (m_scene != nullptr)
                    m_scene->UpdateBounds();
                RefreshHierarchy();
                RedrawAllViews();
                if (CTrackballToolbar* trackball = GetTrackballToolbar())
                    trackball->UpdateTrackball();
                return 1;
            }
            Ask(kRelatedOperandId, platform::kMessageOk | platform::kMessageIconWarning);
        }
    }
    // 3. A pick of what is selected already.
    if (object != nullptr && object == m_selected) {
        if (refresh)
            RefreshSelectionBars(1, refreshMode, 0);
        return 0;
    }
    if (object != nullptr && m_selected != nullptr && object->IsSelfOrDescendantOf(m_selected) &&
        object != m_selected && IsReal(object)) {
        // A member of the selected group: the group stays the selection.
        if (refresh)
            RefreshSelectionBars(1, refreshMode, 0);
        return 0;
    }
    // 4. Relink pick mode.
    if (m_flags & kFlagRelinkPick) {
        // Picks of the selection itself, or of a real object inside it, have already returned
        // above and leave the mode on. A pick that gets here ends the mode, even when CanAdopt
        // refuses the new parent.
        if (object != nullptr) {
            if (m_selected != nullptr && object != m_selected && object->CanAdopt(m_selected)) {
                BeginUndoStepById(kRelinkStepId);
                m_selected->ReparentKeepingAnimation(object, nullptr, false, true);
                UndoManager::EndStep();
                OnSceneEdited();
            }
        }
        // A pick of empty space ends the mode too.
        m_flags &= ~kFlagRelinkPick;
        return 1;
    }
    // A new selection starts a new nudge step in the edit views.
    for (int i = 0; i < 4; ++i)
        if (auto* edit = dynamic_cast<CAppEditView*>(GetView(i)))
            edit->ResetNudge();
    // The bars are told of an empty selection only when nothing new follows; otherwise they would
    // be refreshed twice.
    const int result = ClearSelection(object == nullptr ? refresh : 0);
    // Picking the scene counts as picking nothing, so m_selected stays null.
    if (object != nullptr && object != m_scene) {
        m_selected = object;
        if (GetMode() == kModeModeler) {
            KTUndoSuppressor suppress;
            object->Select(0);
        } else {
            object->Select(0);
        }
        object->SetObjectFlagBits(IsReal(object) ? kRealSelectionMark : kGroupSelectionMark);
        // In the modeler the document's selection stays on the object being edited, whatever part
        // was picked. During a mode switch this is skipped, since the modeler's root may be about
        // to change.
        if (GetMode() == kModeModeler && (m_flags & kFlagModeSwitch) == 0) {
            if (KTModelerPropertyBar* bar = GetModelerPropertyBar())
                bar->RefillPages();
            if (KTAppModelerView* modeler = FindModelerView())
                if (C3DObject* edited = modeler->GetEditedRoot(); edited != nullptr && edited != m_selected)
                    m_selected = edited;
        }
    }
    // The bars follow every pick, the scene's (no selection) too, whatever refresh says: that only asks
    // for the report of the cleared selection.
    if (object != nullptr) {
        RefreshSelectionBars(1, refreshMode, 0);
        SyncHierarchySelection();
    }
    // The value comes from ClearSelection and describes the old selection, not whether the new
    // pick succeeded.
    return result;
}

// Returns 1 when the old selection was a camera, a light or a temporary group, or when one of the
// four view cameras has its lowest flag bit set. It returns 0 for other objects and when nothing
// was selected.
int CAppDoc::ClearSelection(int refresh) {
    C3DObject* object = m_selected;
    if (object == nullptr)
        return 0;
    // Reset before anything else, because the steps below change the tree and OnChange reacts to a
    // removal of the selected object by calling this method again.
    m_selected = nullptr;
    object->Deselect(0);
    int result = 0;
    if (IsReal(object)) {
        object->ClearObjectFlagBits(kRealSelectionMark);
        if (IsCameraOrLight(object))
            result = 1;
        for (int i = 0; i < 4 && result == 0; ++i)
            if (auto* camera = dynamic_cast<CCameraObject*>(GetViewCamera(i)))
                if (camera->GetCameraFlags() & 1)
                    result = 1;
    } else {
        // 4. A temporary group gives its members back to its parent.
        object->ClearObjectFlagBits(kGroupSelectionMark);
        // The group is dissolved only if it is not flagged as a real group and still sits in its
        // parent's list. During undo and redo the recorded steps move the members themselves.
        C3DObject* parent = object->GetParent();
        if (!object->IsGroup() && parent != nullptr && parent->GetChildren() != nullptr &&
            parent->GetChildren()->Find(object) != nullptr && !UndoManager::IsUndoing() &&
            !UndoManager::IsRedoing()) {
            // Keeps the group alive after the parent has let go of it, until the step is closed.
            object->AddRef();
            BeginUndoStepById(kDissolveStepId);
            if (CTrackballToolbar* trackball = GetTrackballToolbar())
                trackball->SetSelectedObject(nullptr);
            // The members are copied out first, since moving them changes the list being walked.
            std::vector<C3DObject*> members;
            const C3DObjectList* list = object->GetChildren();
            for (KTPosition pos = list != nullptr ? list->GetHeadPosition() : nullptr; pos != nullptr;)
                if (auto* member = static_cast<C3DObject*>(list->GetNext(pos)))
                    members.push_back(member);
            {
                // Each member goes just before the group, that is after the one placed before it.
                C3DObject::ReparentBatch batch(object->GetScene());
                // With a parent holding A, the group and B, and members m1 and m2, the position
                // starts at A. Then m1 goes after A and m2 after m1, so removing the group leaves
                // A, m1, m2, B. A null position means that the group came first, and m1 is moved
                // to the front.
                KTPosition previous = NodeBefore(parent, object);
                for (C3DObject* member : members) {
                    member->AddRef();
                    KTPosition placed = member->ReparentKeepingAnimation(parent, previous, false, false);
                    if (placed != nullptr && previous == nullptr)
                        placed = member->MoveAfterSibling(parent);
                    if (placed != nullptr)
                        previous = placed;
                    member->Release();
                }
            }
            // In the modeler the emptied group stays where it is.
            if (GetMode() != kModeModeler) {
                parent->RemoveChild(object, 1);
                KTUndoSuppressor suppress;
                // The removed group is flagged as selected again, without a record. When undo puts
                // it back, OnChange sees the flag on the inserted object and makes it the
                // selection.
                object->Select(0);
            }
            UndoManager::EndStep();
            object->Release();
        }
        result = 1;
    }
    // Callers that select something else straight away pass 0 and refresh the bars themselves.
    if (refresh) {
        if (CEditPropertyBar* edit = GetEditPropertyBar())
            edit->SelectObject(nullptr, 0);
        if (CTrackballToolbar* trackball = GetTrackballToolbar())
            trackball->SetSelectedObject(nullptr);
        UpdateTimeLine();
    }
    return result;
}

// Returns 0 when nothing was changed: for a null object, for a temporary group toggled as a whole,
// and for a camera or light that cannot join. Relink mode turns the toggle into an ordinary pick.
int CAppDoc::ToggleInSelection(C3DObject* object) {
    if (object == nullptr)
        return 0;
    if (m_flags & kFlagRelinkPick)
        return SelectObject(object, 1, 1);
    C3DObject* selection = m_selected;
    // Only the selection itself and its direct children count as inside; deeper descendants do
    // not.
    const bool inSelection =
        selection != nullptr && (object == selection || object->GetParent() == selection);
    if (inSelection) {
        // 2. Taken out of the selection.
        if (!IsReal(selection)) {
            if (object == selection)
                return 0;
            // The member moves out to just before the group. The group is then centred again, as
            // its middle has shifted.
            C3DObject* parent = selection->GetParent();
            BeginUndoStepById(kToggleStepId);
            object->AddRef();
            if (parent != nullptr)
                ReparentBefore(object, parent, selection);
            object->Deselect(0);
            // Both marks are cleared, since the object leaves without passing through
            // ClearSelection.
            object->ClearObjectFlagBits(kRealSelectionMark | kGroupSelectionMark);
            object->Release();
            selection->CenterAtOrigin();
            selection->UpdateBounds();
            UndoManager::EndStep();
        }
        // A real selection is dropped whole, even if one of its children was toggled. A temporary
        // group goes only when its last member has left, so a group with one member remains a
        // group.
        if (IsReal(selection) || selection->GetChildCount() == 0)
            ClearSelection(1);
    } else if (object->IsSelected()) {
        SelectObject(object, 1, 1);
    } else if (selection != nullptr) {
        // 3. Added to the selection.
        if (IsCameraOrLight(object) || IsCameraOrLight(selection)) {
            platform::Beep();
            return 0;
        }
        // A temporary group holds siblings. An object under another parent therefore replaces the
        // selection instead of joining it.
        if (object->GetParent() != selection->GetParent()) {
            SelectObject(object, 1, 1);
        } else {
            // With A selected, toggling B wraps A in a group and moves B into it; toggling C then
            // finds a temporary group and just adds to it. A permanent group is wrapped as one
            // member, so its own contents stay as they are.
            BeginUndoStepById(kToggleStepId);
            if (IsReal(selection) || selection->IsGroup())
                WrapSelectionInGroup();
            // Read again, because wrapping makes the new group the selection.
            C3DObject* group = m_selected;
            object->ReparentKeepingAnimation(group, nullptr, false, false);
            group->UpdateBounds();
            group->CenterAtOrigin();
            UndoManager::EndStep();
        }
    } else {
        // 4. Nothing selected: any object is selected normally.
        SelectObject(object, 1, 1);
    }
    // The name carries the member count, so it is renewed after each change: 2 after B in the case
    // above, 3 after C.
    if (m_selected != nullptr && !IsReal(m_selected)) {
        KTUndoSuppressor suppress;
        NameGroup(m_selected);
    }
    RefreshSelectionBars(1, 0, 1);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The document's reaction to changes of its scene and mode record

void CAppDoc::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    const bool undoing = UndoManager::IsUndoing() || UndoManager::IsRedoing();
    switch (changeCode) {
    case 90:
        // Undo or redo has taken the modeler's object out of the tree. It is forgotten so that a
        // later switch does not put it into the mode record.
        if (undoing && sender != nullptr && sender == m_modelerObject &&
            m_modelerObject->GetParent() == nullptr)
            m_modelerObject = nullptr;
        break;
    case C3DObject::changeChildren: {
        if (data == nullptr)
            break;
        const auto* change = static_cast<const C3DObject::C3DChildChange*>(data);
        C3DObject* object = change->object;
        const int list = change->listChange;
        // Codes 704 to 706 count as removals, 700 to 703 and 707 as insertions. Other codes only
        // refresh the hierarchy.
        const bool removal = list >= 704 && list <= 706;
        // The list announces inserts after and before a node too.
        const bool insertion = (list >= 700 && list <= 703) || list == 707;
        // Covers removals by ordinary commands; those made by undo and redo are handled below,
        // together with the editors.
        if (object != nullptr && object == m_selected && removal && !undoing)
            ClearSelection(1);
        if (undoing && object != nullptr) {
            const int mode = GetMode();
            CBezierPathEditorView* editor = nullptr;
            if (mode == kModeExtrusionEditor)
                editor = FindObjectEditorView();
            else if (mode == kModeLatheEditor)
                editor = FindPathEditorView();
            // An object that comes back still flagged as selected was the selection when it was
            // removed. Its flag is taken off without a record so that SelectObject can select it
            // from a clean state, and the open editor then follows.
            if (insertion && object->IsSelected() && object != m_selected) {
                {
                    KTUndoSuppressor suppress;
                    object->Deselect(0);
                }
                SelectObject(object, 1, 1);
                if (editor != nullptr)
                    editor->SetEditedObject(object);
                if (mode == kModeModeler)
                    if (KTAppModelerView* modeler = FindModelerView();
                        modeler != nullptr && modeler->GetEditedRoot() == nullptr)
                        modeler->Attach(m_scene, object);
            } else if (removal && (object == m_selected || m_selected == nullptr ||
                                   m_selected->IsSelfOrDescendantOf(object))) {
                // Reached when the removed object was or contained the selection, or when nothing
                // is selected. In the last case this call does nothing, but the editor is still
                // emptied.
                ClearSelection(1);
                if (editor != nullptr)
                    editor->SetEditedObject(nullptr);
                if (mode == kModeModeler)
                    if (KTAppModelerView* modeler = FindModelerView();
                        modeler != nullptr && modeler->GetEditedRoot() == object)
                        modeler->Attach(m_scene, nullptr);
            }
        }
        RefreshHierarchy();
        break;
    }
    case CSceneObject::changeSystemLights:
        // The changed light is compared with the selection by address alone.
        if (data != nullptr && data == m_selected)
            ClearSelection(1);
        break;
    case KTOperatingMode::changeMode:
        // A normal switch changes the mode record too, but undoing is false then, so it does not
        // start a second switch from here.
        if (undoing && sender == m_mode && data != nullptr) {
            const auto* change = static_cast<const KTOperatingMode::ModeChange*>(data);
            auto* object = dynamic_cast<C3DObject*>(change->object);
            // The main frame handles the switch for the document it is showing. A document in the
            // background switches directly.
            if (m_mainFrame != nullptr && m_mainFrame->GetActiveDocument() == this)
                m_mainFrame->SetEditorMode(change->mode, object);
            else
                SwitchToMode(change->mode, object);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Commands that build from the selection

void CAppDoc::OnSelectAll(wxCommandEvent&) {
    if (m_scene == nullptr)
        return;
    // 1. The dissolve of an earlier temporary group belongs to this step: one command, one step.
    BeginUndoStepById(kSelectAllStepId);
    // Dissolving first puts the earlier group's members back among the scene's children, so that
    // the loop below collects them one by one.
    ClearSelection(0);
    auto* group = new C3DObject;
    group->EnableUndo();
    group->AddRef();
    m_selected = group;
    TakeAnimateFlag(group, IsAnimateMode());
    {
        KTUndoForceRecord force;
        // Cameras and lights stay outside the group, in line with ToggleInSelection, which refuses
        // them too. The children are listed first because moving them changes the scene's list.
        std::vector<C3DObject*> moved;
        const C3DObjectList* children = m_scene->GetChildren();
        for (KTPosition pos = children != nullptr ? children->GetHeadPosition() : nullptr; pos != nullptr;)
            if (auto* child = static_cast<C3DObject*>(children->GetNext(pos));
                child != nullptr && !IsCameraOrLight(child))
                moved.push_back(child);
        for (C3DObject* child : moved) {
            // Holds the child while it belongs to neither the scene nor the group.
            child->AddRef();
            m_scene->RemoveChild(child, 1);
            group->AddChild(child);
            child->Release();
        }
        {
            // Name and selection state are not recorded; the moves around them are.
            KTUndoSuppressor suppress;
            NameGroup(group);
            group->Select(0);
            group->SetObjectFlagBits(kGroupSelectionMark);
        }
        m_scene->AddChild(group);
    }
    // Centred inside the step, so that undo gives the members their placement back.
    group->CenterAtOrigin();
    group->UpdateBounds();
    UndoManager::EndStep();
    group->Release();
    TakeAnimateFlag(group, IsAnimateMode());
    RefreshSelectionBars(1, 1, 1);
    RedrawAllViews();
}

void CAppDoc::OnBoolean(wxCommandEvent&) {
    C3DObject* selected = m_selected;
    // The same conditions as for an operand picked in SelectObject, plus a parent that can take
    // the boolean.
    if (selected == nullptr || selected->AsMesh() == nullptr || selected->IsClone() ||
        selected->GetParent() == nullptr)
        return;
    if (dynamic_cast<CPlaneObject*>(selected) != nullptr &&
        Ask(kPlaneOperandId, platform::kMessageYesNo | platform::kMessageIconQuestion) !=
            platform::kAnswerYes)
        return;
    BeginUndoStepById(kBooleanStepId);
    auto* boolean = new CBooleanObject;
    boolean->EnableUndo();
    boolean->AddRef();
    boolean->SetOptionWord(32);
    // The boolean is inserted while the selected object still holds its place in the list.
    // AddOperand takes that object over only afterwards, so the boolean ends up where it stood.
    AddObjectToSceneBefore(boolean, selected->GetParent(), selected);
    ClearSelection(0);
    boolean->AddOperand(selected);
    boolean->CenterAtOrigin();
    SelectObject(boolean, 1, 1);
    AfterObjectInserted(boolean);
    UndoManager::EndStep();
    boolean->Release();
    RedrawAllViews();
}

void CAppDoc::OnCombineOutlines(wxCommandEvent&) {
    if (!SelectionHasOnlyOutlineChildren())
        return;
    C3DObject* group = m_selected;
    C3DObject* parent = group->GetParent();
    // The casts to CBezierObject here and below rest on SelectionHasOnlyOutlineChildren having
    // accepted the group.
    auto* first = static_cast<CBezierObject*>(group->GetChildAt(0));
    if (parent == nullptr || first == nullptr)
        return;
    const CVector origin = first->GetWorldOrigin();
    BeginUndoStepById(kCombineStepId);
    first->AddRef();
    // 2. The copies are shifted in x and y only; appending them is recorded.
    std::vector<C3DObject*> others;
    for (int i = 1; i < group->GetChildCount(); ++i)
        others.push_back(group->GetChildAt(i));
    for (C3DObject* other : others) {
        auto* outline = static_cast<CBezierObject*>(other)->GetOutline();
        if (outline == nullptr)
            continue;
        // The offset carries each outline to where it already appears in relation to the first.
        // With the first at (10, 0, 5) and another at (25, 4, 9), the difference is (15, 4, 4),
        // and its paths move by (15, 4, 0).
        CVector offset = other->GetWorldOrigin() - origin;
        offset.z = 0.0;
        std::vector<KTPath*> copies;
        {
            KTUndoSuppressor suppress;
            CExtrusionOutline shifted;
            for (KTPosition pos = outline->GetHeadPosition(); pos != nullptr;) {
                KTPath* path = outline->GetPath(pos);
                // Advances before the null test; otherwise an empty entry would keep the loop in
                // place.
                outline->GetNext(pos);
                if (path == nullptr)
                    continue;
                auto* copy = static_cast<KTPath*>(path->Clone());
                copy->EnableUndo();
                shifted.AddTail(copy);
                copies.push_back(copy);
            }
            shifted.TranslatePaths(offset);
            // The copies get a reference of their own before the temporary outline is emptied.
            // They have to outlive it until the first object has taken them.
            for (KTPath* copy : copies)
                copy->AddRef();
            while (!shifted.IsEmpty())
                shifted.RemoveAt(shifted.GetHeadPosition());
        }
        for (KTPath* copy : copies) {
            first->AddPath(copy);
            copy->Release();
        }
    }
    // 3. The other members leave the group; the first takes the group's place in the scene.
    for (C3DObject* other : others)
        group->RemoveChild(other, 1);
    first->Regenerate();
    // Centring is done at time 0 and the current time is set again afterwards, so the result does
    // not depend on the frame the user happens to be on.
    first->SetTime(0.0);
    first->CenterAtOrigin();
    first->SetTime(m_time);
    ReparentBefore(first, parent, group);
    // With its group flag off, the emptied group can be removed like a temporary one when
    // SelectObject clears the old selection.
    group->SetIsGroup(false);
    SelectObject(first, 1, 1);
    UndoManager::EndStep();
    first->Release();
    if (m_scene != nullptr)
        m_scene->UpdateBounds();
    RefreshSelectionBars(1, 1, 1);
}

void CAppDoc::OnSplitOutlines(wxCommandEvent&) {
    C3DObject* selected = m_selected;
    C3DObject* parent = selected != nullptr ? selected->GetParent() : nullptr;
    if (parent == nullptr)
        return;
    if (auto* lathe = dynamic_cast<CBezierLatheObject*>(selected)) {
        auto* group = new C3DObject;
        group->EnableUndo();
        group->AddRef();
        TakeAnimateFlag(group, IsAnimateMode());
        {
            // The parts are built without a record; what undo has to reverse is the exchange of
            // the lathe for the group.
            KTUndoSuppressor suppress;
            lathe->SplitSubPaths(group);
        }
        ClearSelection(0);
        AddObjectToScene(group, nullptr, nullptr);
        // The lathe is held because its description and name are read after the parent has let go
        // of it.
        lathe->AddRef();
        BeginUndoStepById(kSplitStepId);
        InsertBefore(parent, group, lathe);
        parent->RemoveChild(lathe, 1);
        group->EnsureDefaultName(true);
        // The group takes the lathe's description and name once the parts have theirs.
        group->SetDescription(lathe->GetDescription());
        group->SetName(lathe->GetName());
        UndoManager::EndStep();
        SelectObject(group, 1, 1);
        lathe->Rebuild();
        lathe->Release();
        group->Release();
    } else if (auto* bezier = dynamic_cast<CBezierObject*>(selected)) {
        CExtrusionOutline* outline = bezier->GetOutline();
        // A single path leaves nothing to split.
        if (outline == nullptr || outline->GetCount() < 2)
            return;
        BeginUndoStepById(kSplitStepId);
        // The first path stays in the old object and each further one becomes an object of its
        // own, placed before the one made last. With paths P0, P1 and P2 the order is P2, P1 and
        // then the old object with P0.
        C3DObject* before = bezier;
        KTPosition pos = outline->GetHeadPosition();
        outline->GetNext(pos);
        while (pos != nullptr) {
            // The position is kept and the walk moved on before the removal, because the removed
            // node can no longer lead to the next. The extra reference carries the path over to
            // its new owner.
            const KTPosition at = pos;
            KTPath* path = outline->GetPath(pos);
            outline->GetNext(pos);
            if (path == nullptr)
                continue;
            path->AddRef();
            outline->RemoveAt(at);
            auto* part = new CBezierObject;
            part->EnableUndo();
            part->AddRef();
            {
                KTUndoSuppressor suppress;
                part->SetBevelDepth(bezier->GetBevelDepth());
                part->SetBevelStyle(bezier->GetBevelStyle());
                part->SetSize(bezier->GetSize());
                part->CopySurfaceMaterials(*bezier);
                part->AddPath(path);
            }
            path->Release();
            AddObjectToSceneBefore(part, parent, before);
            // Each part takes the whole transform of the object it came from, so its path stays
            // where it was.
            part->SetTransform(*bezier->GetTransform());
            part->OnTransformChanged();
            before = part;
            part->Release();
        }
        // Paths were taken straight out of the outline, so it is marked as changed before the
        // remaining object is rebuilt.
        outline->SetOutlineModified();
        bezier->Regenerate();
        UndoManager::EndStep();
    } else {
        return;
    }
    if (m_scene != nullptr)
        m_scene->UpdateBounds();
    RefreshSelectionBars(1, 1, 1);
}

void CAppDoc::OnTextToExtrusion(wxCommandEvent&) {
    auto* text = dynamic_cast<CStringObject*>(m_selected);
    C3DObject* parent = text != nullptr ? text->GetParent() : nullptr;
    if (parent == nullptr)
        return;
    // This outline belongs to the method and is deleted at the end, whether or not an extrusion
    // comes of it.
    CExtrusionOutline* paths = text->CreateOutlinePaths();
    if (paths == nullptr)
        return;
    auto* extrusion = new CBezierObject;
    extrusion->EnableUndo();
    extrusion->AddRef();
    {
        KTUndoSuppressor suppress;
        extrusion->CopyParameters(*text);
        extrusion->SetOutline(*paths);
        extrusion->FitOutline();
    }
    // Text that yields no content changes nothing: the selection stays, no step is opened and the
    // new object is simply released.
    if (extrusion->GetObjectFlags() & C3DObject::kHasContent) {
        ClearSelection(0);
        text->AddRef();
        BeginUndoStepById(kTextToExtrusionStepId);
        {
            // The new object takes the text's placement with its animation, then the text gives it up.
            KTUndoSuppressor suppress;
            extrusion->SetTransform(*text->GetTransform());
            extrusion->CopySurfaceMaterials(*text);
        }
        // Runs outside the suppressor, so the text's loss of its animation belongs to the step and
        // undo can restore it.
        text->ClearAnimation(false);
        AddObjectToSceneBefore(extrusion, parent, text);
        parent->RemoveChild(text, 1);
        UndoManager::EndStep();
        extrusion->OnTransformChanged();
        extrusion->UpdateBounds();
        SelectObject(extrusion, 1, 1);
        text->Release();
    }
    extrusion->Release();
    delete paths;
}

void CAppDoc::OnTextToCharacters(wxCommandEvent&) {
    auto* text = dynamic_cast<CStringObject*>(m_selected);
    C3DObject* parent = text != nullptr ? text->GetParent() : nullptr;
    if (parent == nullptr)
        return;
    auto* group = new C3DObject;
    group->EnableUndo();
    group->AddRef();
    TakeAnimateFlag(group, IsAnimateMode());
    {
        KTUndoSuppressor suppress;
        // Breaking up and the first naming happen before the group enters the scene and are not
        // recorded.
        text->BreakApart(*group);
    }
    ClearSelection(0);
    {
        KTUndoSuppressor suppress;
        group->EnsureDefaultName(false);
        group->Regenerate();
        // Brings the new characters to the document's current time before they are shown.
        group->SetTime(m_time);
    }
    text->AddRef();
    BeginUndoStepById(kTextToCharactersStepId);
    // The group goes in front of the text before the text is removed, because the text marks the
    // place in the list.
    InsertBefore(parent, group, text);
    parent->RemoveChild(text, 1);
    group->EnsureDefaultName(true);
    // The group takes the text's description and name once the characters have theirs.
    group->SetDescription(text->GetDescription());
    group->SetName(text->GetName());
    UndoManager::EndStep();
    SelectObject(group, 1, 1);
    text->Release();
    group->Release();
    SetModified(true, true);
}

// Serves three commands. One clears the scene, one the selection with its children, and a command
// with any other id clears the selected object alone.
void CAppDoc::OnRemoveAnimation(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == cmd::kRemoveSceneAnimation) {
        if (m_scene == nullptr)
            return;
        BeginUndoStepById(kRemoveSceneAnimationStepId);
        m_scene->ClearAnimation(true);
        // The cameras the views look through are cleared separately, in addition to the scene's
        // own objects.
        for (int i = 0; i < 4; ++i)
            if (C3DObject* camera = GetViewCamera(i))
                camera->ClearAnimation(true);
        UndoManager::EndStep();
    } else {
        if (m_selected == nullptr)
            return;
        const bool withChildren = id == cmd::kRemoveTreeAnimation;
        BeginUndoStepById(withChildren ? kRemoveTreeAnimationStepId : kRemoveSelectionAnimationStepId);
        m_selected->ClearAnimation(withChildren);
        UndoManager::EndStep();
    }
    SetModified(true, true);
    UpdateTimeLine();
    RefreshLightingAndTrackball();
    // The time itself has not changed, so without the force argument SetTime would return at once
    // and the objects would keep their animated state.
    SetTime(m_time, true);
    RedrawAllViews();
}

// ---------------------------------------------------------------------------------------------
// Time

void CAppDoc::SetTime(double seconds, bool force) {
    // Setting the same time again does nothing unless forced, which callers need when the objects
    // have changed but the time has not.
    if (seconds == m_time && !force)
        return;
    m_time = seconds;
    if (m_scene != nullptr)
        m_scene->SetTime(seconds);
    for (int i = 0; i < 4; ++i)
        if (CAppView* view = GetView(i)) {
            // Each view's standard cameras are set as well as the one in use, so that changing the
            // camera later shows the right moment.
            view->SetStandardCamerasTime(seconds);
            if (C3DObject* camera = view->GetCamera())
                camera->SetTime(seconds);
        }
    // During playback the bars are left alone and only the views are redrawn for each new time.
    // EndPlaybackRefresh catches up on the bars afterwards.
    if ((m_flags & kFlagPlaying) == 0) {
        RefreshLightingAndTrackball();
        if (CEditPropertyBar* edit = GetEditPropertyBar())
            edit->Refresh();
    }
    RedrawAllViews();
}

void CAppDoc::EndPlaybackRefresh() {
    // The flag goes first, so that later calls of SetTime refresh the bars again.
    m_flags &= ~kFlagPlaying;
    RefreshLightingAndTrackball();
    if (CEditPropertyBar* edit = GetEditPropertyBar())
        edit->Refresh();
}

// ---------------------------------------------------------------------------------------------
// Zoom

void CAppDoc::OnZoomCommand(wxCommandEvent& event) {
    static constexpr struct {
        int id;
        double factor;
    } kFactors[] = {{cmd::kZoom25, 0.25}, {cmd::kZoom50, 0.5},  {cmd::kZoom75, 0.75},
                    {cmd::kZoom100, 1.0}, {cmd::kZoom150, 1.5}, {cmd::kZoom200, 2.0}};
    if (event.GetId() == cmd::kZoomFit) {
        CAppView* view0 = GetView(0);
        // Fitting passes the first view's present factor along with the fit switch, or 1.0 if that
        // view does not exist.
        SetViewsZoom(1, view0 != nullptr ? view0->GetZoomX() : 1.0);
        return;
    }
    // The table turns a command id into a factor; an id that is not in it leaves the zoom alone.
    for (const auto& entry : kFactors)
        if (entry.id == event.GetId())
            SetViewsZoom(0, entry.factor);
}

void CAppDoc::OnZoomDialog(wxCommandEvent&) {
    CAppView* view0 = GetView(0);
    if (view0 == nullptr)
        return;
    // The dialog opens with the first view's values, but the answer goes to the views together.
    CZoomViewPort dialog(view0->GetZoomX(), view0->GetFit(), m_mainFrame);
    // The dialog works in percent and the views in factors, so 150 becomes 1.5. Cancelling changes
    // nothing.
    if (dialog.ShowModal() == wxID_OK)
        SetViewsZoom(dialog.fitToWindow, dialog.percent / 100.0);
}
