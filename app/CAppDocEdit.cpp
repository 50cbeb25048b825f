// The document's edit and view commands, the update handlers of the commands that share their menus,
// and the scene operations those commands and the views share.
#include "app/CAppDoc.h"

#include "app/AppClipboard.h"
#include "app/AppMessages.h"
#include "app/CAppEditView.h"
#include "app/CAppView.h"
#include "app/CChildFrame.h"
#include "app/CEditPropertyBar.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CTrackballToolbar.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierObject.h"
#include "geometry/CExtrusionOutline.h"
#include "geometry/CFontData.h"
#include "geometry/CMeshObject.h"
#include "geometry/CStringObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "foundation/KTException.h"

#include <wx/window.h>

#include <cstring>

namespace {

// Undo step names.
constexpr unsigned kAddObjectStep = 6019;
constexpr unsigned kDeleteStep = 6021;
constexpr unsigned kGroupFlagStep = 6024;
constexpr unsigned kResetTransformStep = 6026;
constexpr unsigned kWorldOriginStep = 6028;
constexpr unsigned kCenterStep = 6029;
// Item texts.
constexpr unsigned kAnimateOffText = 230;
constexpr unsigned kAnimateOnText = 231;
constexpr unsigned kUndoText = 2500;
constexpr unsigned kRedoText = 2501;
// Object flags the commands set and clear beside the selection bit.
constexpr uint32_t kObjectFlag2 = 0x2;
constexpr uint32_t kObjectFlag4 = 0x4;
// Light flag of a light that takes children.
constexpr uint32_t kLightTakesChildren = 0x4;
// Transform flag of an animated placement.
constexpr uint32_t kTransformAnimates = CAnimatedObject::kAnimateMode;

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// The text with its one %s replaced by the argument.
KTString FormatText(unsigned id, const char* argument) {
    // A pattern without %s is returned as it stands and never reaches Format, so the argument is
    // simply dropped.
    const KTString pattern = Text(id);
    KTString text;
    if (pattern.Find("%s") >= 0)
        text.Format(pattern.GetString(), argument);
    else
        text = pattern;
    return text;
}

// Compares the exact class name, so an object of a derived class fails here although IsKindOf
// would accept it. Null gives false, which lets callers pass the selection unchecked and cast
// after a true result.
bool IsOfClass(const C3DObject* object, const char* name) {
    return object != nullptr && std::strcmp(object->GetRuntimeClass()->m_className, name) == 0;
}

// False for a missing object and for an object without a transform, so callers need no checks of
// their own.
bool TransformAnimates(const C3DObject* object) {
    return object != nullptr && object->GetTransform() != nullptr &&
           (object->GetTransform()->GetFlags() & kTransformAnimates) != 0;
}

// Item texts go to menus (and to whoever asks on the frame's route), not onto the tool bar's image
// buttons, which would draw them beside their images.
void SetItemText(wxUpdateUIEvent& event, const KTString& text) {
    const auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (window == nullptr || window->IsTopLevel())
        event.SetText(wxString::FromUTF8(text.GetString()));
}

// Turns a command id into a layout number from 1 to 7: the id at index 2 of kViewLayouts gives 3.
// Zero means that the id is no layout command, so callers can test the result directly as a
// condition.
int LayoutOfCommand(int id) {
    for (int i = 0; i < 7; ++i)
        if (cmd::kViewLayouts[i] == id)
            return i + 1;
    return 0;
}

// Runs a view command as the view's own menu would.
void RunViewCommand(CAppView* view, int id) {
    // The cast yields null for a null view as well as for a view of another class, so callers may
    // pass the result of GetView unchecked.
    if (auto* edit = dynamic_cast<CAppEditView*>(view))
        edit->OnViewCommand(id);
}

// Ids bound to both the command handler and the update handler. An id that has no case in
// OnEditCommand and no place in kViewLayouts does nothing when chosen, as with kFilePrint, whose
// item the update handler keeps disabled.
constexpr int kCommands[] = {
    cmd::kEditUndo,
    cmd::kEditRedo,
    cmd::kEditCopy,
    cmd::kEditCut,
    cmd::kDeleteSelection,
    cmd::kEditClear,
    cmd::kDeleteDirectionalLight,
    cmd::kSetGroupFlag,
    cmd::kClearGroupFlag,
    cmd::kMoveToWorldOrigin,
    cmd::kCenterOnBounds,
    cmd::kResetTransform,
    cmd::kResetRotation,
    cmd::kNewFramedCamera,
    cmd::kNewCamera,
    cmd::kAnimateToggle,
    cmd::kMarkToggle,
    cmd::kClearUndoHistory,
    10956,
    10954,
    10957,
    10958,
    10973,
    10974,
    10975,
    cmd::kResetViews,
    cmd::kRegionRender,
    cmd::kFilePrint,
};

// Ids for which this table binds the enabled state alone. Adding a case for one of them to
// OnEditCommand has no effect until the id moves to kCommands.
constexpr int kUpdateOnly[] = {
    cmd::kEditPaste,
    cmd::kSelectAll,
    cmd::kBoolean,
    cmd::kRemoveSceneAnimation,
    cmd::kRemoveSelectionAnimation,
    cmd::kRemoveTreeAnimation,
    cmd::kSaveObject,
    cmd::kSaveSceneSet,
    cmd::kCombineOutlines,
    cmd::kSplitOutlines,
    9228,
    9229,
    9230,
    9231,
    cmd::kTextToExtrusion,
    cmd::kTextToCharacters,
    cmd::kNewText,
    10951,
    10993,
    11015,
    cmd::kCopySceneAsXaml,
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Command tables

void CAppDoc::BindEditCommands() {
    // The formats come first because the handlers bound below ask the clipboard for the object
    // format and put blocks on it.
    RegisterDocumentClipboardFormats();
    for (int id : kCommands) {
        Bind(wxEVT_MENU, &CAppDoc::OnEditCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CAppDoc::OnUpdateEditCommand, this, id);
    }
    for (int id : kUpdateOnly)
        Bind(wxEVT_UPDATE_UI, &CAppDoc::OnUpdateEditCommand, this, id);
}

// No path calls Skip, so wxWidgets takes a bound id as handled here and looks no further, even
// when it falls through to the default case.
void CAppDoc::OnEditCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (const int layout = LayoutOfCommand(id)) {
        SetViewLayoutCommand(layout);
        return;
    }
    switch (id) {
    case cmd::kEditUndo:
        UndoOrRedo(false);
        break;
    case cmd::kEditRedo:
        UndoOrRedo(true);
        break;
    case cmd::kEditCopy:
        OnEditCopy();
        break;
    case cmd::kEditCut:
        // The selection goes only once its copy is on the clipboard.
        if (OnEditCopy())
            DeleteSelection(true, true);
        break;
    case cmd::kDeleteSelection:
    case cmd::kEditClear:
        DeleteSelection(true, true);
        break;
    case cmd::kDeleteDirectionalLight:
        // Tested here as well as in the update handler, so a command that arrives while its item
        // is out of date cannot delete some other kind of object.
        if (IsSelectedDirectionalLight())
            DeleteSelection(true, true);
        break;
    case cmd::kSetGroupFlag:
    case cmd::kClearGroupFlag:
        if (m_selected == nullptr)
            break;
        BeginUndoStepById(kGroupFlagStep, this);
        // One case serves both commands: the id supplies the value, true for kSetGroupFlag and
        // false for kClearGroupFlag.
        m_selected->SetIsGroup(id == cmd::kSetGroupFlag);
        UndoManager::EndStep();
        RefreshSelectionBars(0, 1, 1);
        SetModified(true, false);
        break;
    case cmd::kMoveToWorldOrigin:
    case cmd::kCenterOnBounds:
    case cmd::kResetTransform:
    case cmd::kResetRotation:
        EditSelectionPlacement(id);
        break;
    case cmd::kNewFramedCamera:
        NewCamera(true);
        break;
    case cmd::kNewCamera:
        NewCamera(false);
        break;
    case cmd::kAnimateToggle:
        ToggleAnimateMode();
        break;
    case cmd::kMarkToggle:
        ToggleMarkMode();
        break;
    case cmd::kClearUndoHistory:
        ClearUndoHistory();
        break;
    case cmd::kResetViews:
        OnResetViews();
        break;
    case cmd::kRegionRender:
        // During a rendering the same command acts as a stop and leaves the flag alone; the flag
        // flips only when nothing is being rendered.
        if (IsRendering())
            CancelRendering();
        else
            m_flags ^= kFlagRegionRender;
        break;
    default:
        break;
    }
}

// wxWidgets sends these events again and again, in idle time and when menus open, so the cases
// should stay cheap and leave the document unchanged.
void CAppDoc::OnUpdateEditCommand(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    C3DObject* s = m_selected;
    if (const int layout = LayoutOfCommand(id)) {
        event.Enable(true);
        event.Check(m_viewLayout == layout);
        return;
    }
    switch (id) {
    case cmd::kEditUndo:
    case cmd::kEditRedo: {
        const bool redo = id == cmd::kEditRedo;
        KTUndoRecordList& stack = redo ? m_redo : m_undo;
        const unsigned textId = redo ? kRedoText : kUndoText;
        // Starts from the text with an empty argument, which is what a disabled item shows, and
        // also an enabled one whose step has no description. The enabling condition matches the
        // test at the start of UndoOrRedo.
        KTString text = FormatText(textId, "");
        const bool enabled = !stack.IsEmpty() && !IsRendering();
        if (enabled)
            if (const KTString* description = GetUndoStepDescription(&stack))
                text = FormatText(textId, description->GetString());
        SetItemText(event, text);
        event.Enable(enabled);
        break;
    }
    case cmd::kEditCopy:
    case cmd::kEditCut:
    case cmd::kDeleteSelection:
    case cmd::kEditClear:
    case cmd::kResetTransform:
    case cmd::kResetRotation:
    case cmd::kSaveObject:
    case 10951:
    case 10993:
    case 11015:
        event.Enable(s != nullptr);
        break;
    case cmd::kDeleteDirectionalLight:
        event.Enable(IsSelectedDirectionalLight());
        break;
    case cmd::kSetGroupFlag:
        // One child is not enough and two are. Clearing asks for the flag alone, so a group that
        // has since lost its children can still be turned back.
        event.Enable(s != nullptr && s->GetChildCount() > 1 && !s->IsGroup());
        break;
    case cmd::kClearGroupFlag:
        event.Enable(s != nullptr && s->IsGroup());
        break;
    case cmd::kMoveToWorldOrigin:
    case cmd::kCenterOnBounds:
        event.Enable(s != nullptr && !TransformAnimates(s));
        break;
    case cmd::kClearUndoHistory:
        event.Enable(!m_undo.IsEmpty() || !m_redo.IsEmpty());
        break;
    case cmd::kAnimateToggle: {
        const bool on = IsAnimateMode();
        event.Enable(true);
        event.Check(on);
        SetItemText(event, Text(on ? kAnimateOnText : kAnimateOffText));
        break;
    }
    case cmd::kMarkToggle:
        // Marking is offered in animate mode only, while the check mark comes from the scene and
        // can stay set when the item is disabled.
        event.Enable(IsAnimateMode());
        event.Check(m_scene != nullptr && m_scene->IsMarked());
        break;
    case cmd::kNewFramedCamera:
    case cmd::kNewCamera:
    case cmd::kResetViews:
    case cmd::kSaveSceneSet:
    case cmd::kCopySceneAsXaml:
        event.Enable(true);
        break;
    case cmd::kRegionRender:
        // While rendering, the check mark tells what is being rendered and not what the flag says.
        // A whole view rendering disables the item, so it cannot be stopped from here; a region
        // rendering leaves it enabled and checked, because choosing it cancels.
        if (IsRendering()) {
            const bool whole = m_renderingView != nullptr &&
                               (m_renderingView->GetViewFlags() & CAppView::kWholeViewRender) != 0;
            event.Enable(!whole);
            event.Check(!whole);
        } else {
            event.Enable(true);
            event.Check((m_flags & kFlagRegionRender) != 0);
        }
        break;
    case cmd::kFilePrint:
        event.Enable(false);
        break;
    case cmd::kEditPaste:
        event.Enable(IsObjectFormatOnClipboard());
        break;
    case cmd::kSelectAll:
        event.Enable(m_scene != nullptr && m_scene->GetChildCount() > 0);
        break;
    case cmd::kBoolean:
        event.Enable(s != nullptr && s->IsKindOf(KT_RUNTIME_CLASS(CMeshObject)));
        break;
    case cmd::kRemoveSceneAnimation:
        event.Enable(m_scene != nullptr && m_scene->HasAnimation());
        break;
    case cmd::kRemoveSelectionAnimation:
    case cmd::kRemoveTreeAnimation:
        event.Enable(s != nullptr && s->HasAnimation());
        break;
    case cmd::kCombineOutlines:
        event.Enable(SelectionHasOnlyOutlineChildren());
        break;
    // An outline count of 1 leaves nothing to split, so a CBezierObject needs at least 2. A lathe
    // object, or one derived from it, is accepted without looking at its outlines.
    case cmd::kSplitOutlines: {
        bool enable = false;
        if (IsOfClass(s, "CBezierObject")) {
            const CExtrusionOutline* outline = static_cast<CBezierObject*>(s)->GetOutline();
            enable = outline != nullptr && outline->GetCount() > 1;
        } else if (s != nullptr && s->IsKindOf(KT_RUNTIME_CLASS(CBezierLatheObject))) {
            enable = true;
        }
        event.Enable(enable);
        break;
    }
    case 9228:
    case 9229:
    case 9230:
    case 9231:
        event.Enable(m_scene != nullptr && m_scene->CanAddLight());
        break;
    // Extrusion takes exactly a CStringObject, while the split into characters below also accepts
    // classes derived from it.
    case cmd::kTextToExtrusion:
        event.Enable(IsOfClass(s, "CStringObject"));
        break;
    case cmd::kTextToCharacters:
        event.Enable(s != nullptr && s->IsKindOf(KT_RUNTIME_CLASS(CStringObject)));
        break;
    case cmd::kNewText: {
        // A missing application object or font list counts as having no fonts, and the item is
        // then disabled.
        CKalvo3DApp* app = GetKalvoApp();
        CFontDataList* fonts = app != nullptr ? app->GetFontList() : nullptr;
        event.Enable(fonts != nullptr && !fonts->IsEmpty());
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

void CAppDoc::UndoOrRedo(bool redo) {
    // The chosen stack serves only for the emptiness test; UndoManager carries out the step
    // itself. The test is repeated here so that a call that does not come from an enabled item is
    // harmless on an empty stack or during a rendering.
    KTUndoRecordList& stack = redo ? m_redo : m_undo;
    if (stack.IsEmpty() || IsRendering())
        return;
    // Windows stop what they do with the scene before it changes under them.
    SendStopActivityToDescendants(m_mainFrame, 1, 1);
    if (redo)
        UndoManager::Redo();
    else
        UndoManager::Undo();
    // The step may have moved, added or removed objects, so the bounds are brought up to date
    // before the bars and views show the scene again.
    if (m_scene != nullptr)
        m_scene->UpdateBounds();
    RefreshSelectionBars(0, 1, 1);
    RedrawAllViews();
    SetModified(true, true);
}

void CAppDoc::ClearUndoHistory() {
    // Both stacks are emptied before the purge: as long as a step could bring an object back, the
    // materials and clone sources of that object would still be needed.
    m_redo.RemoveAll();
    m_undo.RemoveAll();
    if (m_scene != nullptr) {
        m_scene->PurgeUnusedMaterials();
        m_scene->PurgeUnusedCloneSources();
    }
}

// ---------------------------------------------------------------------------------------------
// Placement, cameras, modes and layouts

void CAppDoc::EditSelectionPlacement(int id) {
    // Without a selection the commands differ: kCenterOnBounds returns at once, whereas
    // kMoveToWorldOrigin and the two resets still refresh the views or bars but do not mark the
    // document modified.
    C3DObject* s = m_selected;
    switch (id) {
    case cmd::kMoveToWorldOrigin:
    case cmd::kCenterOnBounds:
        if (s != nullptr) {
            BeginUndoStepById(id == cmd::kMoveToWorldOrigin ? kWorldOriginStep : kCenterStep, this);
            if (id == cmd::kMoveToWorldOrigin)
                s->SetWorldOrigin(CVector(0, 0, 0));
            else
                s->CenterAtOrigin();
            UndoManager::EndStep();
            if (m_scene != nullptr)
                m_scene->UpdateBounds();
            // An edit that is not marked would be lost without a question at closing.
            SetModified(true, true);
        } else if (id == cmd::kCenterOnBounds) {
            return;
        }
        RedrawAllViews();
        if (CEditPropertyBar* edit = GetEditPropertyBar())
            edit->Refresh();
        if (CTrackballToolbar* trackball = GetTrackballToolbar())
            trackball->UpdateTrackball();
        break;
    case cmd::kResetTransform:
    case cmd::kResetRotation:
        // Without a selection the step stays empty and is dropped.
        BeginUndoStepById(kResetTransformStep, this);
        if (s != nullptr) {
            // The full reset goes through the object. The rotation reset works on the transform
            // directly and is skipped when the object has none.
            if (id == cmd::kResetTransform)
                s->ResetTransform();
            else if (s->GetTransform() != nullptr)
                s->GetTransform()->ResetRotation();
            if (m_scene != nullptr)
                m_scene->UpdateBounds();
        }
        UndoManager::EndStep();
        if (s != nullptr)
            SetModified(true, true);
        RefreshAfterTransformEdit();
        break;
    default:
        break;
    }
}

void CAppDoc::NewCamera(bool framed) {
    if (m_scene == nullptr)
        return;
    CCameraObject* camera = m_scene->AddNewCamera(framed, true);
    if (camera == nullptr)
        return;
    // CanLinkObjects accepts a camera as a target only with kFreeCamera, so this flag is also what
    // lets an unframed camera take linked objects.
    if (!framed)
        camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kFreeCamera);
    const CBoundingSphere& sphere = m_scene->GetBounds().sphere;
    camera->MoveToFit(CVector(double(sphere.center.x), double(sphere.center.y), double(sphere.center.z)),
                      double(sphere.radius), framed, true);
    if (framed)
        camera->SetRoll(0);
    else
        camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kFrontBackView);
    SetModified(true, true);
    // With the first insertion still pending, the new camera counts as that insertion and the
    // views are framed again. The flag is cleared after OnResetViews because that method reads it.
    if (m_firstInsertion) {
        OnResetViews();
        m_firstInsertion = 0;
    } else {
        RedrawAllViews();
    }
}

void CAppDoc::ToggleAnimateMode() {
    if (m_scene == nullptr)
        return;
    if (IsAnimateMode()) {
        // Leaving the mode redraws all views, while entering it relies on the repaint of the frame
        // of view 0 at the end.
        m_scene->ClearAnimateMode();
        RedrawAllViews();
    } else {
        m_scene->SetAnimateMode();
    }
    if (CAnimationToolbar* animation = GetAnimationToolbar())
        animation->RefreshTimeLine();
    if (CEditPropertyBar* edit = GetEditPropertyBar())
        edit->OnAnimateToggle();
    if (CAppView* view = GetView(0))
        if (wxWindow* frame = view->GetFrame()) {
            // Refresh only marks the window as needing paint; Update paints it at once, so the new
            // mode shows before the command returns.
            frame->Refresh();
            frame->Update();
        }
}

void CAppDoc::ToggleMarkMode() {
    if (m_scene == nullptr)
        return;
    CEditPropertyBar* edit = GetEditPropertyBar();
    // The bar shows or hides the animation path page itself: for the current object its selection
    // below only refreshes.
    if (m_scene->IsMarked()) {
        m_scene->ClearMarked();
        if (edit != nullptr)
            edit->HideAnimationPathPage();
    } else {
        m_scene->SetMarked();
        // The page needs an object to show, so without a selection the scene is marked but the
        // page stays hidden.
        if (edit != nullptr && m_selected != nullptr)
            edit->ShowAnimationPathPage();
    }
    if (edit != nullptr)
        edit->SelectObject(m_selected, 1);
    RedrawAllViews();
}

void CAppDoc::SetViewLayoutCommand(int layout) {
    if (m_viewLayout == layout)
        return;
    // Both fields are set before LayoutChildFrame, which gets no arguments and has to find the new
    // layout in the document. The value -1 means that no view is maximized, so choosing another
    // layout also ends a maximized state.
    m_viewLayout = layout;
    m_maximizedView = -1;
    LayoutChildFrame();
    SetModified(true, false);
    m_flags |= kFlagLayoutChanged;
}

void CAppDoc::ToggleMaximizedView(CAppView* view) {
    // Stays -1 for a null view and for a view that is not one of the four of this document.
    int index = -1;
    for (int i = 0; i < 4; ++i)
        if (view != nullptr && GetView(i) == view)
            index = i;
    // With nothing maximized, a call for view 2 stores 2. The next call stores -1 whichever view
    // it comes from, so a second view cannot be maximized directly from the first.
    if (m_maximizedView < 0) {
        if (index < 0)
            return;
        m_maximizedView = index;
    } else {
        m_maximizedView = -1;
    }
    if (auto* frame = view != nullptr ? dynamic_cast<CChildFrame*>(view->GetFrame()) : nullptr) {
        // m_maximizedView already holds its new value here, so the frame lays out the new state.
        // Activating the view afterwards makes the toggled view the current one for the document
        // manager.
        frame->LayoutViews();
        if (wxDocManager* manager = GetDocumentManager())
            manager->ActivateView(view, true);
    }
    SetModified(true, false);
    m_flags |= kFlagLayoutChanged;
}

void CAppDoc::OnResetViews() {
    // Framing records no key frames.
    const bool animating = IsAnimateMode();
    if (animating && m_scene != nullptr)
        m_scene->ClearAnimateMode();
    if (CAppView* view = GetView(0))
        view->FrameScene(0, 1);
    // View 0 is framed with mode 1 in either case, while views 1 to 3 get mode 2 as long as
    // m_firstInsertion is set. Callers therefore clear that flag after this call and not before
    // it.
    for (int i = 1; i < 4; ++i)
        if (CAppView* view = GetView(i))
            view->FrameScene(0, m_firstInsertion ? 2 : 1);
    // Uses the answer saved at the start, since the mode was switched off in between and asking
    // again would not tell what it was.
    if (animating && m_scene != nullptr)
        m_scene->SetAnimateMode();
    SetModified(true, true);
}

// ---------------------------------------------------------------------------------------------
// Operations on the selection

KTPosition CAppDoc::AddObjectToScene(C3DObject* object, C3DObject* parent, KTPosition node) {
    if (object == nullptr)
        return nullptr;
    // A running rendering is stopped before the tree changes under it. EnableUndo comes before the
    // step so that the object already takes part in undo when it is inserted.
    CancelRendering();
    object->EnableUndo();
    KTPosition placed = nullptr;
    if (parent != nullptr) {
        BeginUndoStepById(kAddObjectStep);
        // The node is that of the sibling the object goes behind; without a node it is appended.
        // With no parent at all the object is only prepared, and the result is null.
        placed = node != nullptr ? parent->InsertChild(object, node) : parent->AddChild(object);
        UndoManager::EndStep();
    }
    // Called after the step has ended, so the step holds the insertion alone.
    PrepareAddedObject(object);
    return placed;
}

KTPosition CAppDoc::AddObjectToSceneBefore(C3DObject* object, C3DObject* parent, C3DObject* before) {
    // Insertion works behind a node, so the place before a child is expressed through its
    // predecessor. With children A, B, C and before set to C, the object goes behind B and the
    // result is A, B, object, C. With before set to A there is no predecessor, and the path at the
    // end of the method is taken.
    C3DObjectList* list = parent != nullptr && before != nullptr ? parent->GetChildren() : nullptr;
    KTPosition at = list != nullptr ? list->Find(before) : nullptr;
    // When the sibling is missing or is not a child of the parent, the object is appended. A null
    // object also goes this way and comes back as null.
    if (object == nullptr || at == nullptr)
        return AddObjectToScene(object, parent, nullptr);
    KTPosition previous = at;
    // GetPrev moves the position one node back, so afterwards it is null exactly when the sibling
    // was the head.
    list->GetPrev(previous);
    if (previous != nullptr)
        return AddObjectToScene(object, parent, previous);
    // Before the first child: appended, then moved to the head of the list, in one step.
    CancelRendering();
    object->EnableUndo();
    KTPosition placed = nullptr;
    BeginUndoStepById(kAddObjectStep);
    // The parent itself, passed in place of a sibling, stands for the head of the list;
    // WrapSelectionInGroup relies on the same convention.
    if (parent->AddChild(object) != nullptr)
        placed = object->MoveAfterSibling(parent);
    UndoManager::EndStep();
    PrepareAddedObject(object);
    return placed;
}

void CAppDoc::PrepareAddedObject(C3DObject* object) {
    {
        // Holds to the end of the block, so naming, regenerating and centring leave no undo
        // records of their own beside the insertion.
        KTUndoSuppressor suppress;
        object->EnsureDefaultName(false);
        object->Regenerate();
        if (IsAnimateMode())
            object->SetAnimateMode();
        else
            object->ClearAnimateMode();
        // The object is centred as it stands at time 0, then set to the time of the document so
        // that it agrees with the rest of the scene. The animate mode is taken over from the
        // document before either time is set.
        object->SetTime(0);
        object->CenterAtOrigin();
        object->SetTime(m_time);
        if (m_scene != nullptr)
            m_scene->UpdateBounds();
        ClearViewDragReferences();
        if (CAppView* view = GetView(0))
            if (auto* frame = dynamic_cast<CChildFrame*>(view->GetFrame()))
                if (CAppView* active = frame->GetActiveAppView(); active != nullptr && active->GetCanvas())
                    active->GetCanvas()->SetFocus();
        SetModified(true, true);
    }
}

void CAppDoc::AfterObjectInserted(C3DObject* object) {
    if (object == nullptr)
        return;
    if (m_scene != nullptr)
        m_scene->UpdateBounds();
    // Remembered in a local because the member is cleared below, while the repaint loop still has
    // to know whether this was the first insertion.
    const bool first = m_firstInsertion != 0;
    if (first) {
        OnResetViews();
        if (CTrackballToolbar* trackball = GetTrackballToolbar())
            trackball->UpdateTrackball();
        m_firstInsertion = 0;
    }
    ClearViewDragReferences();
    // The condition on first is part of the loop test, so later insertions skip the loop entirely.
    for (int i = 0; i < 2 && first; ++i)
        if (CAppView* view = GetView(i); view != nullptr && view->GetCanvas() != nullptr)
            view->GetCanvas()->Refresh(false);
    if (CAppView* view = GetView(0))
        if (auto* frame = dynamic_cast<CChildFrame*>(view->GetFrame()))
            if (CAppView* active = frame->GetActiveAppView(); active != nullptr && active->GetCanvas())
                active->GetCanvas()->SetFocus();
    SetModified(true, true);
}

void CAppDoc::DeleteSelection(bool withUndo, bool withRefresh) {
    C3DObject* object = m_selected;
    if (object == nullptr)
        return;
    // The object may leave the tree for good: it lives to the end of this call.
    object->AddRef();
    // Deselecting and clearing the flag come before the step opens, so the step covers the removal
    // and not the loss of the selection.
    if (withUndo) {
        object->Deselect(1);
        object->ClearObjectFlagBits(kObjectFlag2);
        BeginUndoStepById(kDeleteStep);
    }
    // A view that looks through the camera goes back to a standard camera while the object is
    // still in the tree. The suppressor keeps that switch out of the deletion step.
    if (object->IsCamera()) {
        KTUndoSuppressor suppress;
        for (int i = 0; i < 4; ++i)
            if (CAppView* view = GetView(i); view != nullptr && view->GetCamera() == object) {
                RunViewCommand(view, cmd::kViewStandardCamera);
                break;
            }
    }
    if (C3DObject* parent = object->GetParent())
        parent->RemoveChild(object, 1);
    if (m_scene != nullptr)
        m_scene->UpdateBounds();
    if (withUndo)
        UndoManager::EndStep();
    // Cleared before the reference is given back, so the selection cannot point at an object that
    // Release destroys. The object must not be used after Release.
    m_selected = nullptr;
    SetModified(true, true);
    object->Release();
    // A caller that passes false does its own refreshing, and also forgoes the check below that
    // prepares an emptied scene for its next first insertion.
    if (!withRefresh)
        return;
    RefreshSelectionBars(1, 1, 1);
    if (CAppView* view = GetView(1); view != nullptr && view->GetCanvas() != nullptr)
        view->GetCanvas()->SetFocus();
    // The surfaces of what the scene holds (the root's own surface binding shows nothing).
    C3DSurfaceCounter counter;
    if (m_scene != nullptr)
        for (int i = 0; i < m_scene->GetChildCount(); ++i)
            m_scene->GetChildAt(i)->CountSurfaces(counter, true);
    // A total of 0 means that what is left, if anything, has no surfaces. The views are then
    // framed anew and m_firstInsertion is set, so the next inserted object makes
    // AfterObjectInserted frame the views around it.
    if (counter.total != 0) {
        RedrawAllViews();
    } else {
        for (int i = 0; i < 4; ++i)
            RunViewCommand(GetView(i), cmd::kViewFrameFiltered);
        m_firstInsertion = 1;
    }
}

// Opens no undo step of its own; a caller that wants the wrapping undone as a whole has to hold
// one open around the call.
void CAppDoc::WrapSelectionInGroup() {
    C3DObject* object = m_selected;
    C3DObject* parent = object != nullptr ? object->GetParent() : nullptr;
    if (parent == nullptr || parent->GetChildren() == nullptr)
        return;
    // The node before the object, so that the group takes the object's place.
    KTPosition before = nullptr;
    // With siblings A, B, C and B selected, the walk ends with the node of A: the group goes
    // behind A, and once B has moved into it the list reads A, group, C. With A selected, before
    // stays null. GetNext advances the position as it returns the object, hence the copy in here.
    for (KTPosition pos = parent->GetChildren()->GetHeadPosition(); pos;) {
        const KTPosition here = pos;
        if (parent->GetChildren()->GetNext(pos) == object)
            break;
        before = here;
    }
    auto* group = new C3DObject;
    group->EnableUndo();
    // The new group takes over the mode of the document, as PrepareAddedObject does for added
    // objects.
    if (IsAnimateMode())
        group->SetAnimateMode();
    else
        group->ClearAnimateMode();
    if (before != nullptr)
        parent->InsertChild(group, before);
    else
        parent->AddChild(group);
    // A group put at the tail moves to the head, where the object was first.
    if (before == nullptr)
        group->MoveAfterSibling(parent);
    // The group becomes the selection once it stands in its place: the scene's insertion notices
    // would otherwise take it for a temporary group being emptied.
    m_selected = group;
    object->ReparentKeepingAnimation(group, nullptr, false, true);
    object->ClearObjectFlagBits(kObjectFlag2);
    object->Deselect(1);
    // A user object keeps this flag inside the group, any other object loses it, and the group
    // itself receives it below.
    if ((object->GetObjectFlags() & C3DObject::kUserObject) == 0)
        object->ClearObjectFlagBits(kObjectFlag4);
    group->Select(1);
    group->SetObjectFlagBits(kObjectFlag4);
}

// Returns 1 when the object is a light and is now selected, and 0 with nothing changed for null or
// any other object.
int CAppDoc::SelectLight(C3DObject* object) {
    if (object == nullptr || !object->IsLight())
        return 0;
    if (m_selected != nullptr && m_selected != object)
        m_selected->Deselect(1);
    m_selected = object;
    object->Select(1);
    auto* light = dynamic_cast<CLightObject*>(object);
    // For a directional light the last part of the bar refresh and the hierarchy selection are
    // both left out.
    if (light != nullptr && light->IsDirectional()) {
        RefreshSelectionBars(1, 1, 0);
    } else {
        RefreshSelectionBars(1, 1, 1);
        SyncHierarchySelection();
    }
    return 1;
}

bool CAppDoc::SelectionHasOnlyOutlineChildren() const {
    // An object without children is refused here, since the loop below would find nothing wrong
    // with it and answer true.
    if (m_selected == nullptr || m_selected->GetChildCount() < 1)
        return false;
    for (int i = 0; i < m_selected->GetChildCount(); ++i)
        if (!IsOfClass(m_selected->GetChildAt(i), "CBezierObject"))
            return false;
    return true;
}

bool CAppDoc::IsSelectedDirectionalLight() const {
    // The cast gives null both for no selection and for a selection that is not a light, so both
    // answer false.
    auto* light = dynamic_cast<CLightObject*>(m_selected);
    return light != nullptr && light->IsDirectional();
}

// Lights and cameras cannot be linked to anything, but may be targets under conditions. A mesh
// linked to a camera with kFreeCamera is accepted, a mesh linked to a camera without it is
// refused, and a camera linked to a mesh is refused. A target of another kind sets no condition
// here.
bool CAppDoc::CanLinkObjects(C3DObject* object, C3DObject* target) const {
    if (object != nullptr && object->IsLight())
        return false;
    if (target != nullptr && target->IsLight()) {
        auto* light = dynamic_cast<CLightObject*>(target);
        // The light must meet all three conditions at once: it takes children, it is a user
        // object, and its placement is not animated.
        const bool takesChildren = light != nullptr && (light->GetLightFlags() & kLightTakesChildren) != 0 &&
                                   (target->GetObjectFlags() & C3DObject::kUserObject) != 0 &&
                                   !TransformAnimates(target);
        if (!takesChildren)
            return false;
    }
    if (object != nullptr && object->IsCamera())
        return false;
    if (target != nullptr && target->IsCamera()) {
        auto* camera = dynamic_cast<CCameraObject*>(target);
        if (camera == nullptr || (camera->GetCameraFlags() & CCameraObject::kFreeCamera) == 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Copy and Save As

bool CAppDoc::OnEditCopy() {
    // The result matters to the cut command, which deletes the selection only after true.
    if (m_selected == nullptr)
        return false;
    std::vector<uint8_t> block;
    // The block is complete before the clipboard is touched, so a failure while building it leaves
    // the earlier clipboard contents in place.
    try {
        block = BuildObjectBlock(m_selected, m_scene != nullptr ? m_scene->GetMaterialList() : nullptr);
    } catch (KTException* e) {
        // Without the memory for the block the copy gives up silently.
        e->Delete();
        return false;
    }
    return PutBlockOnClipboard(kFormatObject, block);
}

void CAppDoc::OnFileSaveAsCommand() {
    // The output name follows the new title; without a new name the user's stays.
    const KTString kept = m_exportData.m_outputFileName;
    m_exportData.m_outputFileName = KTString();
    // SaveAs answers false when the user cancels the dialog or the file is not written; the kept
    // name then goes back and the export settings are as before.
    if (!SaveAs()) {
        m_exportData.m_outputFileName = kept;
        return;
    }
    GetExportData();
}

// Views 0 and 1 forget the reference point of their last drag.
void CAppDoc::ClearViewDragReferences() {
    // A missing view, or one that is not an edit view, fails the cast and is passed over.
    for (int i = 0; i < 2; ++i)
        if (auto* edit = dynamic_cast<CAppEditView*>(GetView(i)))
            edit->ClearDragReference();
}
