// The document's insertion, grouping and light-selection services that the object, selection and
// conversion commands build on.

#include "app/CAppDoc.h"
#include "app/CAppView.h"
#include "app/CChildFrame.h"
#include "editors/CTrackballToolbar.h"
#include "foundation/UndoManager.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"

#include <wx/window.h>

namespace {

// Id handed to BeginUndoStepById when an object is put under a parent.
constexpr unsigned kInsertStepId = 6019;

// The frame's active view takes the focus.
void FocusActiveView(CAppDoc& doc) {
    // Every link from view 0 to its frame to the active view may be null, and a canvas that is not
    // on screen is passed over, so the focus then stays where it was.
    CAppView* view0 = doc.GetView(0);
    auto* frame = view0 != nullptr ? dynamic_cast<CChildFrame*>(view0->GetFrame()) : nullptr;
    CAppView* active = frame != nullptr ? frame->GetActiveAppView() : nullptr;
    if (active != nullptr && active->GetCanvas() != nullptr && active->GetCanvas()->IsShownOnScreen())
        active->GetCanvas()->SetFocus();
}

} // namespace

// Returns the object's position in the parent's child list, or null when the object is null, no
// parent is given or the insertion fails. Without a parent the object is still named, regenerated
// and set to the document's time, but no undo step is opened.
void* CAppDoc::AddObjectToScene(C3DObject* object, C3DObject* parent, C3DObject* before) {
    if (object == nullptr)
        return nullptr;
    // 1.
    CancelRendering();
    object->EnableUndo();
    // 2.
    KTPosition placed = nullptr;
    if (parent != nullptr) {
        BeginUndoStepById(kInsertStepId);
        C3DObjectList* list = parent->GetChildren();
        // A sibling that is not in this parent's list gives null here, which leads to a plain
        // append.
        KTPosition at = before != nullptr && list != nullptr ? list->Find(before) : nullptr;
        if (at != nullptr) {
            // GetPrev moves its argument back one node. In a list A, B, C with B as the sibling,
            // previous becomes A and the object goes in after A; with A as the sibling it becomes
            // null and the head case below applies.
            KTPosition previous = at;
            list->GetPrev(previous);
            if (previous != nullptr) {
                placed = parent->InsertChild(object, previous);
            } else if (parent->AddChild(object) != nullptr) {
                // The first child: to the head of the list.
                placed = object->MoveAfterSibling(parent);
            }
        } else {
            placed = parent->AddChild(object);
        }
        UndoManager::EndStep();
    }
    // 3.
    {
        // The undo step is already closed, so the naming, mode and time changes below must not be
        // recorded by themselves; the suppressor lasts to the end of this block.
        KTUndoSuppressor suppress;
        object->EnsureDefaultName(false);
        object->Regenerate();
        if (IsAnimateMode())
            object->SetAnimateMode();
        else
            object->ClearAnimateMode();
        // The object is centred in its state at time 0 and only then moved to the document's
        // current time.
        object->SetTime(0.0);
        object->CenterAtOrigin();
        object->SetTime(m_time);
        // 4.
        if (m_scene != nullptr)
            m_scene->UpdateBounds();
        FocusActiveView(*this);
        SetModified(true, true);
    }
    return placed;
}

void CAppDoc::AfterObjectInserted(C3DObject* object) {
    if (object == nullptr)
        return;
    if (m_scene != nullptr)
        m_scene->UpdateBounds();
    // The flag is copied first and cleared only after OnResetViews, because that method reads
    // m_firstInsertion to choose how views 1 to 3 are framed.
    const bool first = m_firstInsertion != 0;
    if (first) {
        OnResetViews();
        if (CTrackballToolbar* trackball = GetTrackballToolbar())
            trackball->UpdateTrackball();
        m_firstInsertion = 0;
    }
    if (first)
        for (int i = 0; i < 2; ++i)
            if (CAppView* view = GetView(i); view != nullptr && view->GetCanvas() != nullptr)
                view->GetCanvas()->Refresh(false);
    FocusActiveView(*this);
    SetModified(true, true);
}

void CAppDoc::OnResetViews() {
    // 1. Framing records no key frames.
    const bool animate = IsAnimateMode();
    // Animate mode is switched off on the scene while the views are framed and put back from the
    // saved value afterwards.
    if (animate && m_scene != nullptr)
        m_scene->ClearAnimateMode();
    // 2.
    if (CAppView* view = GetView(0))
        view->FrameScene(0, 1);
    for (int i = 1; i < 4; ++i)
        if (CAppView* view = GetView(i))
            view->FrameScene(0, m_firstInsertion != 0 ? 2 : 1);
    // 3.
    if (animate && m_scene != nullptr)
        m_scene->SetAnimateMode();
    SetModified(true, true);
}

void CAppDoc::WrapSelectionInGroup() {
    // The old selection is kept in a local, since m_selected is changed to the group before the
    // object is moved into it.
    C3DObject* selected = m_selected;
    C3DObject* parent = selected != nullptr ? selected->GetParent() : nullptr;
    if (parent == nullptr || parent->GetChildren() == nullptr)
        return;
    // 1.
    KTPosition at = parent->GetChildren()->Find(selected);
    if (at == nullptr)
        return;
    auto* group = new C3DObject;
    group->EnableUndo();
    if (IsAnimateMode())
        group->SetAnimateMode();
    else
        group->ClearAnimateMode();
    // 2. Before the selection's node.
    KTPosition previous = at;
    // Same placing as in AddObjectToScene. For children A, S, B with S selected, the group goes in
    // after A, and moving S into it leaves A, group, B.
    parent->GetChildren()->GetPrev(previous);
    if (previous != nullptr) {
        parent->InsertChild(group, previous);
    } else if (parent->AddChild(group) != nullptr) {
        group->MoveAfterSibling(parent);
    }
    // The group becomes the selection once it stands in its place.
    m_selected = group;
    // 3.
    selected->ReparentKeepingAnimation(group, nullptr, false, true);
    // 4.
    selected->ClearObjectFlagBits(kRealSelectionMark);
    selected->Deselect(1);
    // An object with the kUserObject flag keeps its group mark when it is deselected.
    if ((selected->GetObjectFlags() & C3DObject::kUserObject) == 0)
        selected->ClearObjectFlagBits(kGroupSelectionMark);
    // 5.
    group->Select(1);
    group->SetObjectFlagBits(kGroupSelectionMark);
}

// Returns 1 when the object is a light and is now the selection, 0 when it is null or not a light,
// in which case the old selection stays.
int CAppDoc::SelectLight(C3DObject* object) {
    if (object == nullptr || !object->IsLight())
        return 0;
    if (m_selected != nullptr && m_selected != object)
        m_selected->Deselect(0);
    m_selected = object;
    object->Select(0);
    auto* light = dynamic_cast<CLightObject*>(object);
    // Bit 0 of the light flags picks the branch: such a light skips the hierarchy sync and passes
    // 0 as the last bar argument.
    const bool directional = light != nullptr && (light->GetLightFlags() & 1) != 0;
    if (directional) {
        RefreshSelectionBars(1, 1, 0);
    } else {
        RefreshSelectionBars(1, 1, 1);
        SyncHierarchySelection();
    }
    return 1;
}

bool CAppDoc::SelectionHasOnlyOutlineChildren() const {
    // An object without children gives false, as the loop alone would accept it.
    if (m_selected == nullptr || m_selected->GetChildCount() == 0)
        return false;
    // The class name is compared as text, so a child whose runtime class has another name fails
    // the test, even if it derives from CBezierObject.
    for (int i = 0; i < m_selected->GetChildCount(); ++i) {
        C3DObject* child = m_selected->GetChildAt(i);
        if (child == nullptr || KTString(child->GetRuntimeClass()->m_className) != "CBezierObject")
            return false;
    }
    return true;
}
