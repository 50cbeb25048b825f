// The switches between the document's editor modes: the scene views, the extrusion and lathe editors,
// the modeler and the preview. Each switch is one undo step (none into or out of the preview and the
// web assistant pane) that records the mode change, so that undo switches back.

#include "app/CAppDoc.h"
#include "app/CAppPreviewView.h"
#include "app/CAppView.h"
#include "app/CChildFrame.h"
#include "app/CHierarchyToolbar.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CBezierObjectEditorView.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierObject.h"
#include "modeler/KTOperatingMode.h"
#include "modeler/ui/KTAppModelerView.h"
#include "modeler/ui/KTModelerPropertyBar.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"

#include <wx/window.h>

namespace {

// Moves the document from one editor mode to another while keeping views, selection and undo
// history in step. The public switches end in SwitchToMode, which opens an undo step where one is
// wanted, lets the mode being left write its work back, enters the new mode, stores the mode in
// m_mode and shows the matching views. The Leave and Enter methods work on m_selected, and the
// modeler's pair also passes m_modelerObject and m_madePermanent from one call to the other. The
// step ids are looked up by mode, and the preview needs no entry because it opens no step.
constexpr unsigned kModeStepIds[4] = {6070, 6071, 6072, 6073};

// The object itself, or the first object of its clone chain that is not a clone.
C3DObject* ThroughSource(C3DObject* object) {
    // A null object fails the cast and comes back as null; a clone that yields no source comes
    // back as itself.
    if (auto* clone = dynamic_cast<KTCloneObject*>(object))
        if (C3DObject* source = clone->GetSource(true))
            return source;
    return object;
}

void ShowCanvas(CAppView* view, bool show) {
    if (view != nullptr && view->GetCanvas() != nullptr)
        view->GetCanvas()->Show(show);
}

} // namespace

// Gives null for the scene views, which are four and have no single view to return. ShowModeViews
// relies on that to hide the editor views one and all when the scene views come back.
CAppView* CAppDoc::ModeView(int mode) const {
    switch (mode) {
    case kModeExtrusionEditor:
        return FindObjectEditorView();
    case kModeLatheEditor:
        return FindPathEditorView();
    case kModeModeler:
        return FindModelerView();
    case kModePreview:
        return FindPreviewView();
    default:
        return nullptr;
    }
}

// Notes the active scene view so that ShowModeViews can activate it again later. When an editor
// view is active nothing matches and the earlier note stays: going from scene view 2 to the lathe
// editor and on to the modeler still leads back to view 2.
void CAppDoc::HideSceneViews() {
    CAppView* view0 = GetView(0);
    auto* frame = view0 != nullptr ? dynamic_cast<CChildFrame*>(view0->GetFrame()) : nullptr;
    CAppView* active = frame != nullptr ? frame->GetActiveAppView() : nullptr;
    for (int i = 0; i < 4; ++i) {
        CAppView* view = GetView(i);
        if (view != nullptr && view == active)
            m_activeSceneView = view;
        ShowCanvas(view, false);
    }
}

void CAppDoc::ShowModeViews(int mode) {
    // Every editor view but the mode's is hidden.
    CAppView* shown = ModeView(mode);
    for (int m = kModeExtrusionEditor; m <= kModePreview; ++m)
        if (CAppView* view = ModeView(m); view != nullptr && view != shown)
            ShowCanvas(view, false);
    if (mode == kModeSceneViews) {
        for (int i = 0; i < 4; ++i)
            if (CAppView* view = GetView(i)) {
                // An image rendered before the switch would show the scene without the changes
                // made in the editor.
                view->DiscardRenderedImage();
                ShowCanvas(view, true);
                // If no scene view was noted, the first one that exists takes the role.
                if (m_activeSceneView == nullptr)
                    m_activeSceneView = view;
            }
        shown = m_activeSceneView != nullptr ? m_activeSceneView : GetView(0);
    } else {
        ShowCanvas(shown, true);
    }
    // Activation comes after the hiding and showing, so that it goes to a view whose canvas is
    // already visible.
    if (shown != nullptr)
        shown->Activate(true);
    LayoutChildFrame();
}

// ---------------------------------------------------------------------------------------------
// Entering and leaving the editors

void CAppDoc::EnterExtrusionEditor() {
    CBezierObjectEditorView* editor = FindObjectEditorView();
    if (editor != nullptr)
        editor->ReshowPointProperties();
    // A selected clone is edited through its source. The selection must be final by now, which is
    // why SwitchToMode applies the given object before it calls this.
    C3DObject* object = ThroughSource(m_selected);
    // A selection that is no extrusion itself is still accepted when it holds nothing but outline
    // objects; the editor then gets the whole group.
    if (object != nullptr &&
        (dynamic_cast<CBezierObject*>(object) != nullptr || SelectionHasOnlyOutlineChildren())) {
        if (editor != nullptr)
            editor->SetEditedObject(object);
        return;
    }
    // Nothing here can be edited as an outline, so the editor starts empty and the selection is
    // dropped to match it.
    ClearSelection(1);
    if (editor != nullptr)
        editor->SetEditedObject(nullptr);
}

void CAppDoc::LeaveExtrusionEditor() {
    CBezierObjectEditorView* editor = FindObjectEditorView();
    if (editor == nullptr)
        return;
    editor->HidePointProperties();
    // The edited object is fetched once, up front, because it may differ from the selection: it
    // can be a clone's source or an object that is not yet in the scene.
    C3DObject* object = editor->GetEditedObject();
    if (object != nullptr) {
        editor->FinishEditing();
        if (auto* bezier = dynamic_cast<CBezierObject*>(object)) {
            // Only a single extrusion is written back here; a group of outlines skips this block.
            // Within a recorded switch this belongs to the switch's step, which SwitchToMode has
            // already opened.
            BeginUndoStepById(kModeStepIds[kModeExtrusionEditor]);
            if (const CExtrusionOutline* outline = editor->GetEditorOutline()) {
                bezier->SetOutline(*outline);
                bezier->ApplyOutlineFit();
            }
            if (bezier->GetObjectFlags() & C3DObject::kHasContent) {
                // An outline the editor holds apart from the scene (not the selection, nor a clone's
                // source) joins the scene and becomes the selection.
                if (object != m_selected && object->GetParent() == nullptr &&
                    ThroughSource(m_selected) != object && m_scene != nullptr &&
                    m_scene->AddObject(object, false, true, false) != 0) {
                    m_scene->UpdateBounds();
                    SelectObject(object, 1, 1);
                }
                // The selection is rebuilt rather than the edited object, since it may be a clone
                // that has to follow its changed source.
                if (m_selected != nullptr) {
                    m_selected->Rebuild();
                    RefreshEditBar();
                }
            }
            UndoManager::EndStep();
        }
        if (m_selected != nullptr)
            AfterObjectInserted(m_selected);
    }
    // The editor lets go of the object last, because its outline is read above.
    editor->SetEditedObject(nullptr);
}

void CAppDoc::EnterLatheEditor() {
    CBezierPathEditorView* editor = FindPathEditorView();
    if (editor != nullptr)
        editor->ReshowPointProperties();
    C3DObject* object = ThroughSource(m_selected);
    if (dynamic_cast<CBezierLatheObject*>(object) != nullptr) {
        if (editor != nullptr)
            editor->SetEditedObject(object);
        return;
    }
    ClearSelection(1);
    if (editor != nullptr)
        editor->SetEditedObject(nullptr);
}

void CAppDoc::LeaveLatheEditor() {
    CBezierPathEditorView* editor = FindPathEditorView();
    if (editor == nullptr)
        return;
    editor->HidePointProperties();
    auto* lathe = dynamic_cast<CBezierLatheObject*>(editor->GetEditedObject());
    if (lathe == nullptr) {
        editor->SetEditedObject(nullptr);
        return;
    }
    BeginUndoStepById(kModeStepIds[kModeLatheEditor]);
    // Unlike the extrusion case, no outline is copied back from the editor; the lathe itself is
    // told to refresh its profile.
    lathe->RefreshProfile();
    if ((lathe->GetObjectFlags() & C3DObject::kHasContent) && m_selected != nullptr) {
        m_selected->Rebuild();
        if (m_scene != nullptr)
            m_scene->UpdateBounds();
        OnSceneEdited();
        RefreshEditBar();
    }
    UndoManager::EndStep();
    if (m_selected != nullptr)
        AfterObjectInserted(m_selected);
    editor->SetEditedObject(nullptr);
}

void CAppDoc::EnterModeler() {
    if (m_selected != nullptr) {
        // Looks through clones, so that a clone of a camera or a light is turned away like the
        // camera or light itself.
        C3DObject* shown = ThroughSource(m_selected);
        if (shown->IsCamera() || shown->IsLight())
            ClearSelection(1);
    }
    if (m_selected != nullptr) {
        // ClearSelection dissolves a temporary group into its members. Flagging it as a real group
        // keeps it whole while the modeler works on it, and m_madePermanent tells LeaveModeler to
        // take the flag off again.
        if (IsTemporaryGroup(m_selected)) {
            m_selected->SetIsGroup(true);
            m_madePermanent = 1;
        }
        KTUndoSuppressor suppress;
        m_selected->Deselect(0);
        m_selected->Select(0);
    }
    // Kept apart from the selection because SwitchToMode needs the object when the modeler is
    // left, and the selection may have changed by then.
    m_modelerObject = m_selected;
    if (KTAppModelerView* modeler = FindModelerView())
        modeler->Attach(m_scene, m_selected);
    if (KTModelerPropertyBar* bar = GetModelerPropertyBar())
        bar->RefillPages();
}

void CAppDoc::LeaveModeler() {
    if (CHierarchyToolbar* hierarchy = GetHierarchyToolbar())
        hierarchy->SetRoot(this, m_scene);
    KTAppModelerView* modeler = FindModelerView();
    C3DObject* edited = modeler != nullptr ? modeler->GetEditedRoot() : nullptr;
    // An edited root that no longer belongs to this scene is not selected again; only the cleanup
    // at the end runs for it.
    if (edited != nullptr && (edited == m_scene || edited->GetScene() == m_scene)) {
        // The old selection is cleared while the group flag is still on; with the flag off,
        // ClearSelection could dissolve the group that was just edited.
        if (m_selected != nullptr)
            ClearSelection(1);
        edited->RelinkMaterialsToScene();
        SelectObject(edited, 1, 1);
        if (m_madePermanent)
            edited->SetIsGroup(false);
        if (m_scene != nullptr)
            m_scene->UpdateBounds();
        OnSceneEdited();
        RefreshEditBar();
        if (modeler->WasChanged())
            SetModified(true, true);
        RefreshHierarchy();
        if (m_selected != nullptr)
            AfterObjectInserted(m_selected);
    }
    m_madePermanent = 0;
    // The modeler stays attached to the scene but holds no object. This and the two resets around
    // it run even when nothing was edited, so that the next visit starts afresh.
    if (modeler != nullptr)
        modeler->Attach(m_scene, nullptr);
    m_modelerObject = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The switches

wxMenuBar* CAppDoc::SwitchToMode(int mode, C3DObject* object) {
    // A document without a mode record cannot switch, and a mode outside the range is refused
    // before it can index the step table.
    if (m_mode == nullptr || mode < kModeSceneViews || mode > kModeWebAssistant)
        return nullptr;
    if (mode == kModeWebAssistant) {
        EnterWebAssistantMode();
        return nullptr;
    }
    const int previous = GetMode();
    if (mode != kModeSceneViews)
        for (int i = 0; i < 4; ++i)
            if (CAppView* view = GetView(i); view != nullptr && view->IsRenderRunning())
                view->CancelRender();
    // While this flag is set, SelectObject does not refill the modeler's property bar or swap a
    // pick for the modeler's edited root. That matters on the way out, when GetMode still reports
    // the modeler.
    m_flags |= kFlagModeSwitch;
    // Taken before the old mode is left, because leaving can change the selection and LeaveModeler
    // sets m_modelerObject to null. The object goes into the mode record together with the mode.
    C3DObject* kept = m_selected;
    if (mode <= kModeLatheEditor && previous == kModeModeler)
        kept = m_modelerObject;
    // A switch made by undo or redo replays a recorded step and must not open a new one.
    const bool undoing = UndoManager::IsUndoing() || UndoManager::IsRedoing();
    const bool step =
        mode != kModePreview && !undoing && previous != kModePreview && previous != kModeWebAssistant;
    if (step)
        BeginUndoStepById(kModeStepIds[mode]);
    // 4. The switches to the scene views, the modeler and the preview take the time line's time first.
    if (mode == kModeSceneViews || mode == kModeModeler || mode == kModePreview)
        if (CAnimationToolbar* animation = GetAnimationToolbar())
            if (CAnimationTimeLine* timeLine = animation->GetTimeLine())
                SetTime(timeLine->GetCurrentFrame(), true);
    bool left = false;
    // Switching to the current mode neither leaves nor enters it; for the two outline editors the
    // point properties are merely shown again. The flag ends up false when the scene views or the
    // preview are left, as they have nothing to hand over.
    if (previous != mode) {
        left = true;
        if (previous == kModeLatheEditor)
            LeaveLatheEditor();
        else if (previous == kModeExtrusionEditor)
            LeaveExtrusionEditor();
        else if (previous == kModeModeler)
            LeaveModeler();
        else
            left = false;
    }
    const auto selectGiven = [&] {
        // A null object means that the current selection is kept.
        if (object != nullptr) {
            KTUndoSuppressor suppress;
            SelectObject(object, 1, 1);
        }
    };
    const auto enter = [&] {
        if (mode != previous) {
            if (mode == kModeExtrusionEditor)
                EnterExtrusionEditor();
            else if (mode == kModeLatheEditor)
                EnterLatheEditor();
            else if (mode == kModeModeler)
                EnterModeler();
        } else if (mode == kModeExtrusionEditor || mode == kModeLatheEditor) {
            if (auto* editor = dynamic_cast<CBezierPathEditorView*>(ModeView(mode)))
                editor->ReshowPointProperties();
        }
    };
    // Closes the step opened above, so each case has to run it after the changes that belong to
    // the step.
    const auto record = [&] {
        m_mode->SetMode(mode, kept);
        if (step)
            UndoManager::EndStep();
    };
    const auto handOver = [&] {
        if (left) {
            UpdateTimeLine();
            if (CAnimationToolbar* animation = GetAnimationToolbar())
                animation->RefreshTimeLine();
        }
    };
    switch (mode) {
    case kModeExtrusionEditor:
    case kModeLatheEditor:
        HideSceneViews();
        ShowModeViews(mode);
        selectGiven();
        enter();
        record();
        break;
    case kModeModeler:
        HideSceneViews();
        // The modeler is attached to its object before its view is shown, and framing waits until
        // both are done.
        selectGiven();
        enter();
        record();
        ShowModeViews(mode);
        if (KTAppModelerView* modeler = FindModelerView())
            modeler->FrameEditedObject();
        handOver();
        break;
    case kModeSceneViews:
        selectGiven();
        record();
        ShowModeViews(mode);
        handOver();
        break;
    case kModePreview:
        // The preview takes no object: it leaves the selection alone and ignores the argument.
        record();
        HideSceneViews();
        ShowModeViews(mode);
        handOver();
        break;
    default:
        break;
    }
    m_flags &= ~kFlagModeSwitch;
    return GetDefaultMenu();
}

wxMenuBar* CAppDoc::SwitchToSceneViews(C3DObject* object) {
    return SwitchToMode(kModeSceneViews, object);
}

wxMenuBar* CAppDoc::SwitchToExtrusionEditor(C3DObject* object) {
    return SwitchToMode(kModeExtrusionEditor, object);
}

wxMenuBar* CAppDoc::SwitchToLatheEditor(C3DObject* object) {
    return SwitchToMode(kModeLatheEditor, object);
}

wxMenuBar* CAppDoc::SwitchToModeler(C3DObject* object) {
    return SwitchToMode(kModeModeler, object);
}

wxMenuBar* CAppDoc::SwitchToPreview() {
    return SwitchToMode(kModePreview, nullptr);
}
