/*
 * Runs an interactive modeling session on one object of a scene. Attach or BeginEdit takes the
 * object and parks its animate mode and time; EndEdit stores the modeler options in it and puts
 * both back. Selection mode, mesh edit mode, current tool and constraint axes depend on each
 * other, so their setters call one another and the order inside them matters. Mesh, scene and
 * object classes reach the modeler through hook functions that the constructor installs.
 * Repainting has two steps: views are marked by InvalidateViews, then painted by FlushViewRedraws.
 */
#include "modeler/KTModeler.h"

#include <GL/gl.h>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModelerState.h"
#include "modeler/KTModelerToolExtrude.h"
#include "modeler/KTModelerToolGenerators.h"
#include "modeler/KTModelerToolMover.h"
#include "modeler/KTModelerToolSelector.h"
#include "modeler/KTModelerTextureMapper.h"
#include "modeler/KTModelerViewportController.h"
#include "render/KTGLPickNames.h"
#include "render/KTGLUTShapes.h"
#include "scene/C3DObject.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"

namespace {

KTMeshModelerLink* LinkOf(KTModeler* modeler) {
    return modeler;
}

int CurrentToolIndexOf(const KTModeler* modeler) {
    return modeler->GetCurrentToolIndex();
}

int PickModeOf(const KTModeler* modeler) {
    return modeler->selectionMode;
}

void DrawOverlayOf(KTModeler* modeler, const CDrawingParameters& parameters) {
    modeler->DrawToolOverlay(parameters);
}

// A copy of an object takes a copy of its modeler state.
KTObject* CopyStateOf(const KTObject* state) {
    // The kind test has to come before the static_cast below. A null state or an object of another
    // class gives null, so the copied object simply starts without modeler state.
    if (!state || !state->IsKindOf(KT_RUNTIME_CLASS(KTModelerState)))
        return nullptr;
    return new KTModelerState(*static_cast<const KTModelerState*>(state));
}

// The hooks belong to the classes, not to one modeler. The functions receive the modeler as an
// argument, so installing them again for a further modeler changes nothing.
void InstallHooks() {
    KTMeshModelerHooks hooks;
    hooks.link = &LinkOf;
    CMeshObject::SetModelerHooks(hooks);
    KTSceneModelerHooks sceneHooks;
    sceneHooks.currentToolIndex = &CurrentToolIndexOf;
    // The scene reads the selection mode through this hook while picking, which is why
    // PickWithMode can change the mode for one pick just by writing the field.
    sceneHooks.pickMode = &PickModeOf;
    sceneHooks.drawOverlay = &DrawOverlayOf;
    CSceneObject::SetModelerHooks(sceneHooks);
    C3DObject::SetModelerStateCopy(&CopyStateOf);
}

// Compares the exact runtime class, so an object of a class derived from CMeshObject is not a
// plain mesh. Null gives false.
bool IsPlainMesh(const C3DObject* object) {
    return object && object->GetRuntimeClass() == KT_RUNTIME_CLASS(CMeshObject);
}

} // namespace

// --- Life cycle

KTModeler::KTModeler() {
    InstallHooks();
    Initialize();
    ReturnToSelector(true, true);
    UpdateCursor(0);
}

// Lets go of the outside objects first, while the modeler is still whole: the selected object,
// then the scene, each losing its listener entry before its reference. The modeler's own parts go
// last.
KTModeler::~KTModeler() {
    StopListening(selectedObject);
    selectedObject = nullptr;
    if (scene) {
        scene->RemoveChangeListener(this);
        // Another modeler may have become the scene's active one in the meantime; its entry must
        // stay.
        if (scene->GetActiveModeler() == this)
            scene->SetActiveModeler(nullptr);
        scene->Release();
        scene = nullptr;
    }
    // DeleteParts leaves the texture mapper alone because Initialize calls it too and keeps an
    // existing mapper, so the mapper is deleted here.
    DeleteParts();
    delete textureMapper;
    textureMapper = nullptr;
}

void KTModeler::DeleteParts() {
    // Only the first 16 entries own a tool. The next 16 repeat the same pointers (see the end of
    // the tool setup in Initialize), so deleting those as well would free each tool twice.
    for (int i = 0; i < 16; ++i)
        delete tools[i];
    // The whole array is nulled, repeats included, so that no lookup by index can find a deleted
    // tool.
    for (KTModelerTool*& tool : tools)
        tool = nullptr;
    currentTool = nullptr;
    for (KTModelerViewportController*& viewport : viewports) {
        delete viewport;
        viewport = nullptr;
    }
    activeViewport = nullptr;
    dragViewport = nullptr;
}

// Brings every field to its starting value and builds the tools and viewports anew. It deletes the
// old parts first, so it can run on a modeler that already has some. It drops the scene and object
// pointers without releasing them, so references must be given up beforehand.
void KTModeler::Initialize() {
    DeleteParts();
    scene = nullptr;
    modifierFlags = 0;
    editMesh = nullptr;
    // Must be set before ResetOptions, which copies it into nudgeStep.
    defaultNudgeStep = 10;
    if (!textureMapper)
        textureMapper = new KTModelerTextureMapper(this);
    ResetOptions();
    savedTime = 0.0;
    generating = 0;
    implicitBegin = 0;
    textureEditMode = 0;
    falloffSelection = 0;
    edgeTurnMode = 0;
    meshEditMode = 1;
    selectedObject = nullptr;
    previousSelectedObject = nullptr;
    previousEditMesh = nullptr;
    editedRoot = nullptr;
    lastEditedRoot = nullptr;
    savedModifiedFlag = 0;
    preferencesState = nullptr;
    pivotPoint = CSVector();
    pointerPosition = CSVector();
    gridSize = 1.0f;
    selectionMode = rememberedMode = previousSelectionMode = 4;
    pickAllOverride = 0;
    activeViewportIndex = 0;
    // Created in the order selector, mover, rotator, scaler, extrude, vertex, face, then the generators.
    auto* selector = new KTModelerToolSelector(this);
    // The selector comes first because the mover, rotator, scaler and extrude tools take a pointer
    // to it.
    tools[kSelector] = selector;
    tools[kMover] = new KTModelerToolMover(this, selector);
    tools[kRotator] = new KTModelerToolRotator(this, selector);
    tools[kScaler] = new KTModelerToolScaler(this, selector);
    tools[kExtrude] = new KTModelerToolExtrude(this, selector);
    tools[kVertexTool] = new KTModelerToolVertex(this);
    tools[kFaceTool] = new KTModelerToolFace(this);
    tools[kSphere] = new KTModelerToolSphere(this);
    tools[kGeoSphere] = new KTModelerToolGeoSphere(this);
    tools[kCube] = new KTModelerToolBox(this, 0);
    tools[kCylinder] = new KTModelerToolCylinder(this);
    tools[kPlane] = new KTModelerToolBox(this, 1);
    tools[kCone] = new KTModelerToolCone(this);
    tools[kPyramid] = new KTModelerToolPyramid(this);
    tools[kTorus] = new KTModelerToolTorus(this);
    tools[kPolyhedron] = new KTModelerToolPolyhedron(this);
    // Entry 16 + i is the same tool as entry i: tools[17] equals tools[1], for instance.
    // SelectTool accepts only the first half.
    for (int i = 0; i < 16; ++i)
        tools[16 + i] = tools[i];
    currentTool = selector;
    currentToolIndex = kSelector;
    axisToolMode = 0;
    cursorId = 0;
    viewCallback = nullptr;
    viewUserData = nullptr;
    errorCallback = nullptr;
    errorUserData = nullptr;
    confirmCallback = nullptr;
    confirmUserData = nullptr;
    objectProvider = nullptr;
    providerUserData = nullptr;
    cursorCallback = nullptr;
    cursorUserData = nullptr;
    viewOptionHook = nullptr;
    const int kinds[kViewports] = {3, 1, 5, 0};
    for (int i = 0; i < kViewports; ++i)
        viewports[i] = new KTModelerViewportController(this, kinds[i]);
    // The viewports must exist by now, since SetActiveViewport looks the controller up in the
    // array. The last one starts as the active one, with index 3.
    SetActiveViewport(viewports[3]);
}

// Sets the options to their defaults. It writes meshEditMode directly and binds no edit mesh;
// Attach settles the real mode afterwards through SetMeshEditMode.
void KTModeler::ResetOptions() {
    falloffStrength = 0.5f;
    inflateStep = 0.25f;
    meshEditMode = 1;
    textureEditMode = 0;
    fullRecompute = 0;
    selectThrough = 0;
    preHighlight = 1;
    nudgeStep = defaultNudgeStep;
    updateAllViewports = 0;
    weldTolerance = 2;
    falloffRings = 3;
    falloffWeighting = 1;
    // With toggle false this clears the axes, and it invalidates the views if one was set. During
    // Initialize the viewports do not exist yet, which is why InvalidateViews tests each pointer.
    SetConstraintAxes(0, 0, 0, false);
    moveAlongNormals = 0;
    uniformScale = 0;
    smoothNormalsForMoves = 1;
    viewportLayout = 3;
}

// Needs a non-null editedRoot. The animate flag and time are read before they are cleared, because
// RestoreRoot has no other source for them. Despite its name, savedModifiedFlag holds the animate
// mode.
void KTModeler::PrepareRoot() {
    savedModifiedFlag = editedRoot->IsAnimateMode() ? 1 : 0;
    savedTime = editedRoot->GetTime();
    editedRoot->ClearAnimateMode();
    editedRoot->SetTime(0.0);
    editedRoot->Deselect(0);
    editedRoot->BeginModelerEdit(this);
}

// Undoes the animate mode and time changes of PrepareRoot. The object is then as it was outside
// the modeler, for example back at time 2.5 after being edited at time 0.
void KTModeler::RestoreRoot() {
    if (savedModifiedFlag)
        editedRoot->SetAnimateMode();
    else
        editedRoot->ClearAnimateMode();
    editedRoot->SetTime(savedTime);
}

// Moves the session to another scene and object; either may be null. The old root and scene are
// given up first, then the new ones are taken, the cameras join the new scene, and the options
// come from the object's own state or else from the preferences. Last, it decides whether mesh
// editing starts at once.
void KTModeler::Attach(CSceneObject* newScene, C3DObject* object) {
    if (editedRoot) {
        editedRoot->EndModelerEdit();
        RestoreRoot();
        editedRoot = nullptr;
    }
    if (scene) {
        scene->RemoveChangeListener(this);
        scene->SetActiveModeler(nullptr);
        scene->Release();
        scene = nullptr;
    }
    if (newScene) {
        scene = newScene;
        scene->AddRef();
        scene->AddChangeListener(this);
        scene->SetActiveModeler(this);
    }
    editedRoot = object;
    editMesh = nullptr;
    rootHasNoTriangles = 0;
    // Triangles are counted only for an exact CMeshObject. For an object of another class
    // rootHasNoTriangles stays 0.
    if (IsPlainMesh(object)) {
        C3DSurfaceCounter counter;
        object->CountSurfaces(counter, true);
        rootHasNoTriangles = counter.triangles == 0 ? 1 : 0;
    }
    if (editedRoot)
        PrepareRoot();
    for (KTModelerViewportController* viewport : viewports)
        viewport->AttachCamerasToScene();
    KTObject* stored = editedRoot ? editedRoot->GetModelerState() : nullptr;
    auto* state = stored && stored->IsKindOf(KT_RUNTIME_CLASS(KTModelerState))
                      ? static_cast<KTModelerState*>(stored)
                      : nullptr;
    // The object's own state is restored without framing the views. The preferences may be null or
    // invalid, in which case RestoreState falls back to the defaults.
    if (state)
        RestoreState(state, false);
    else
        RestoreState(preferencesState, true);
    SetSelectedObject(editedRoot, true);
    const bool meshSelected = selectedObject && IsPlainMesh(selectedObject) &&
                              static_cast<CMeshObject*>(selectedObject)->GetVertexCount() > 0;
    // A plain mesh with vertices starts in mesh editing, and so does one with no triangles, even
    // with 0 vertices, so an empty mesh can be built up. An object of another class, such as a
    // derived shape, has rootHasNoTriangles 0 and meshSelected false and starts as a whole object.
    if (!selectedObject || (!rootHasNoTriangles && !meshSelected)) {
        SetMeshEditMode(false);
    } else {
        SetMeshEditMode(true);
        // SetMeshEditMode(true) can fail, for instance when SetEditMesh returns false, so the
        // result is checked before vertex-level state is assumed.
        if (meshEditMode && editMesh)
            SetSelectionMode(4, true);
        else
            SetMeshEditMode(false);
    }
    // Cleared last, so that setting up the session does not count as a change.
    modified = 0;
}

// Starts a session on demand with an object from the provider. If a root is already attached it is
// returned unchanged; without a provider the result is null.
C3DObject* KTModeler::BeginEdit() {
    if (editedRoot || !objectProvider)
        return editedRoot;
    // Set before SetMeshEditMode runs below, which would otherwise return to the selector and take
    // away the tool that is current.
    implicitBegin = 1;
    editedRoot = objectProvider(providerUserData);
    // Comes before the first change to the object, so that preparing, selecting and entering mesh
    // editing are not recorded for undo.
    UndoManager::SuppressRecording(true);
    if (editedRoot)
        PrepareRoot();
    SetSelectedObject(editedRoot, false);
    SetMeshEditMode(true);
    if (editedRoot) {
        auto* state = new KTModelerState;
        editedRoot->SetModelerState(state);
        // Saved after SetMeshEditMode, so the stored meshEditMode is the one the session really
        // started with.
        SaveState(*state);
    }
    return editedRoot;
}

// Closes the session and returns the edited object, or null if there was none.
C3DObject* KTModeler::EndEdit() {
    for (KTModelerViewportController* viewport : viewports)
        viewport->DetachCamerasFromScene();
    C3DObject* root = editedRoot;
    if (root) {
        KTObject* stored = root->GetModelerState();
        auto* state = stored && stored->IsKindOf(KT_RUNTIME_CLASS(KTModelerState))
                          ? static_cast<KTModelerState*>(stored)
                          : nullptr;
        if (!state) {
            state = new KTModelerState;
            root->SetModelerState(state);
        }
        // The options must be saved before the mesh and selection are dropped: SetSelectedObject
        // turns mesh editing off, and the state would then always record it as off.
        SaveState(*state);
    }
    // Dropped while meshEditMode may still be on, because SetEditMesh recomputes the old mesh's
    // normals only in that mode.
    if (editMesh)
        SetEditMesh(nullptr);
    if (selectedObject)
        SetSelectedObject(nullptr, true);
    if (root) {
        root->EndModelerEdit();
        RestoreRoot();
        lastEditedRoot = root;
        editedRoot = nullptr;
        for (KTModelerViewportController* viewport : viewports) {
            viewport->ResetCamera();
            viewport->DetachCamerasFromScene();
        }
    }
    if (scene) {
        scene->RemoveChangeListener(this);
        scene->SetActiveModeler(nullptr);
        scene->Release();
        scene = nullptr;
    }
    return root;
}

// Writes the options into the object and returns it to its own animate mode and time, but keeps
// the session open. ResumeAfterStore is the other half and must follow before editing goes on.
C3DObject* KTModeler::StoreStateInObject() {
    if (!editedRoot)
        return nullptr;
    KTObject* stored = editedRoot->GetModelerState();
    auto* state = stored && stored->IsKindOf(KT_RUNTIME_CLASS(KTModelerState))
                      ? static_cast<KTModelerState*>(stored)
                      : nullptr;
    if (!state) {
        state = new KTModelerState;
        editedRoot->SetModelerState(state);
    }
    SaveState(*state);
    RestoreRoot();
    return editedRoot;
}

// Reads the animate mode and time again rather than trusting the old values, since either may have
// changed since StoreStateInObject. Held modifiers are forgotten too, because their key releases
// may have gone elsewhere.
void KTModeler::ResumeAfterStore() {
    if (editedRoot) {
        savedModifiedFlag = editedRoot->IsAnimateMode() ? 1 : 0;
        savedTime = editedRoot->GetTime();
        editedRoot->ClearAnimateMode();
        editedRoot->SetTime(0.0);
    }
    modifierFlags = 0;
    modified = 0;
    UpdateCursor(0);
    Redraw();
}

bool KTModeler::SaveStateToPreferences() {
    if (!preferencesState)
        return false;
    SaveState(*preferencesState);
    return true;
}

// Relies on an invalidated state failing IsValid, so that RestoreState takes its defaults branch.
// With no preferences the null pointer leads to the same branch.
void KTModeler::ResetState() {
    if (preferencesState)
        preferencesState->Invalidate();
    RestoreState(preferencesState, true);
}

void KTModeler::SaveState(KTModelerState& state) {
    state.activeViewport = activeViewportIndex;
    state.fullRecompute = fullRecompute;
    state.constraintAxes = constraintAxes;
    state.selectThrough = selectThrough;
    state.meshEditMode = meshEditMode;
    state.preHighlight = preHighlight;
    state.moveAlongNormals = moveAlongNormals;
    state.smoothNormalsForMoves = smoothNormalsForMoves;
    state.nudgeStep = nudgeStep;
    state.updateAllViewports = updateAllViewports;
    state.uniformScale = uniformScale;
    state.weldTolerance = weldTolerance;
    state.falloffStrength = falloffStrength;
    state.falloffRings = falloffRings;
    state.falloffWeighting = falloffWeighting;
    state.inflateStep = inflateStep;
    state.viewportLayout = viewportLayout;
    for (int i = 0; i < kViewports; ++i)
        viewports[i]->SaveViewportState(state.viewports[i]);
    // Marked valid only once all the fields are filled in.
    state.valid = 1;
}

// Returns true if the state was used, false if the defaults were. Texture editing is not part of
// the state and ends either way. meshEditMode is only copied here, without binding a mesh.
bool KTModeler::RestoreState(const KTModelerState* state, bool frame) {
    if (state && state->IsValid()) {
        textureEditMode = 0;
        fullRecompute = state->fullRecompute;
        SetConstraintAxes(state->constraintAxes.x, state->constraintAxes.y, state->constraintAxes.z, false);
        selectThrough = state->selectThrough;
        meshEditMode = state->meshEditMode;
        preHighlight = state->preHighlight;
        moveAlongNormals = state->moveAlongNormals;
        smoothNormalsForMoves = state->smoothNormalsForMoves;
        nudgeStep = state->nudgeStep;
        updateAllViewports = state->updateAllViewports;
        uniformScale = state->uniformScale;
        weldTolerance = state->weldTolerance;
        falloffStrength = state->falloffStrength;
        falloffRings = state->falloffRings;
        falloffWeighting = state->falloffWeighting;
        inflateStep = state->inflateStep;
        viewportLayout = state->viewportLayout;
        // A stored index outside 0 to kViewports - 1 is ignored and the active viewport stays as
        // it is.
        if (state->activeViewport >= 0 && state->activeViewport < kViewports)
            SetActiveViewport(viewports[state->activeViewport]);
        for (int i = 0; i < kViewports; ++i)
            viewports[i]->RestoreViewportState(&state->viewports[i], frame);
        FlushViewRedraws();
        return true;
    }
    ResetOptions();
    // The same camera kinds, in the same order, as in Initialize; keep the two lists equal.
    const int kinds[kViewports] = {3, 1, 5, 0};
    for (int i = 0; i < kViewports; ++i) {
        viewports[i]->SelectCamera(kinds[i], false);
        viewports[i]->RestoreViewportState(nullptr, true);
    }
    FlushViewRedraws();
    return false;
}

// --- Input

void KTModeler::OnKeyDown(const KTEvent& event) {
    if (generating)
        return;
    switch (event.keyCode) {
    case KTEvent::kKeyAlt:
        if (modifierFlags != kAlt) {
            modifierFlags |= kAlt;
            UpdateCursor(7);
        }
        break;
    case KTEvent::kKeyCtrl:
        if (modifierFlags != (kCtrl | kShift) && modifierFlags != kAlt) {
            const bool shiftAlone = modifierFlags == kShift;
            modifierFlags |= kCtrl;
            // Shift followed by Ctrl completes the pair, which has cursor 6. Otherwise 0 lets
            // UpdateCursor choose.
            UpdateCursor(shiftAlone ? 6 : 0);
        }
        break;
    case KTEvent::kKeyShift:
        if (modifierFlags != (kCtrl | kShift) && modifierFlags != kAlt) {
            modifierFlags |= kShift;
            if (modifierFlags == (kCtrl | kShift))
                UpdateCursor(6);
        }
        break;
    default:
        break;
    }
}

void KTModeler::OnKeyUp(const KTEvent& event) {
    switch (event.keyCode) {
    case KTEvent::kKeyAlt:
        modifierFlags &= ~kAlt;
        UpdateCursor(0);
        if (activeViewport)
            activeViewport->HandleEvent(event);
        break;
    case KTEvent::kKeyCtrl:
    case KTEvent::kKeyShift:
        if (modifierFlags != kAlt) {
            modifierFlags &= event.keyCode == KTEvent::kKeyCtrl ? ~kCtrl : ~kShift;
            UpdateCursor(0);
        }
        break;
    default:
        break;
    }
}

// Returns the controller's index, or kViewports if it is not one of this modeler's viewports; the
// active viewport is then unchanged. Null never matches.
int KTModeler::SetActiveViewport(KTModelerViewportController* controller) {
    for (int i = 0; i < kViewports; ++i)
        if (viewports[i] && viewports[i] == controller) {
            activeViewport = controller;
            activeViewportIndex = i;
            return i;
        }
    return kViewports;
}

KTModelerToolSelector* KTModeler::GetSelector() const {
    return static_cast<KTModelerToolSelector*>(tools[kNamedSelector]);
}

bool KTModeler::HitTestAt(KTModelerViewportController* viewport, int x, int y) {
    KTModelerToolSelector* selector = GetSelector();
    if (!selector || !viewport)
        return false;
    // The pick size depends on the selection mode: 8 in modes 0 and 1, 6 in mode 2 and 4 in the
    // others.
    const int size = selectionMode == 0 || selectionMode == 1 ? 8 : selectionMode == 2 ? 6 : 4;
    // The scene draws no pick names while the extrude tool is current; its own hover test needs them.
    const int toolIndex = currentToolIndex;
    // The scene asks for this index through CurrentToolIndexOf. It is put back right after the
    // pick, so the tool itself never changes.
    if (toolIndex == kExtrude)
        currentToolIndex = -1;
    const bool hit = selector->HoverPickAt(viewport, x, y, size);
    currentToolIndex = toolIndex;
    return hit;
}

// Makes one pick at a single point in another mode. The mode is written directly instead of
// through SetSelectionMode, which would convert the mesh selection, notify the view and redraw.
// Mode, override and pick rectangle are all restored, hit or not.
bool KTModeler::PickWithMode(KTModelerViewportController* viewport, int x, int y, int mode, bool apply,
                             int extra) {
    KTModelerToolSelector* selector = GetSelector();
    if (!selector || !viewport)
        return false;
    const int savedMode = selectionMode;
    const uint8_t savedOverride = pickAllOverride;
    const KTIntRect savedRect = selector->m_pickRect;
    selectionMode = mode;
    pickAllOverride = 1;
    selector->m_pickRect = KTIntRect(x, y, x, y);
    // The extra word is the pick's stage: 1 the hover highlight, 2 the selection.
    const bool hit = selector->PickAt(viewport, apply, extra);
    selector->m_pickRect = savedRect;
    selectionMode = savedMode;
    pickAllOverride = savedOverride;
    return hit;
}

// Works only while exactly Ctrl and Shift are held. The first hit of kind 6 decides: index 1, 2 or
// 3 toggles x, y or z, any other index clears all axes. With x set, hitting index 2 gives x and y;
// hitting it again leaves x.
bool KTModeler::PickConstraintAxis(KTModelerViewportController* viewport, int x, int y) {
    if (modifierFlags != (kCtrl | kShift))
        return false;
    if (!PickWithMode(viewport, x, y, 8, false, 0))
        return false;
    KTHitStructArray& hits = GetHitList();
    for (int i = 0; i < hits.GetSize(); ++i) {
        const KTHitStruct& hit = hits[i];
        if (hit.kind != 6)
            continue;
        switch (hit.index) {
        case 1:
            SetConstraintAxes(1, 0, 0, true);
            break;
        case 2:
            SetConstraintAxes(0, 1, 0, true);
            break;
        case 3:
            SetConstraintAxes(0, 0, 1, true);
            break;
        default:
            SetConstraintAxes(0, 0, 0, false);
            break;
        }
        return true;
    }
    return false;
}

KTHitStruct* KTModeler::GetCurrentHit() {
    KTModelerToolSelector* selector = GetSelector();
    return selector ? selector->GetNearestHit() : nullptr;
}

// Dereferences the selector without a test, so it must exist. PickConstraintAxis gets here only
// after PickWithMode returned true, which already requires one.
KTHitStructArray& KTModeler::GetHitList() {
    return GetSelector()->GetHits();
}

// Gives 0 both without a hook and when the hook returns null.
uint8_t KTModeler::GetViewOption() const {
    if (!viewOptionHook)
        return 0;
    const uint8_t* value = viewOptionHook(0);
    return value ? *value : 0;
}

void KTModeler::DrawToolOverlay(KTModelerViewportController* viewport) {
    if (currentTool)
        currentTool->DrawOverlay(viewport);
}

void KTModeler::DrawToolOverlay(const CDrawingParameters& parameters) {
    // The viewport is found by the address of its parameters. A copy with equal values matches
    // nothing and no overlay is drawn.
    for (KTModelerViewportController* viewport : viewports)
        if (viewport && &viewport->GetDrawingParameters() == &parameters) {
            DrawToolOverlay(viewport);
            return;
        }
}

void KTModeler::DrawPivotMarker(KTModelerViewportController* viewport) {
    if (!currentTool || !viewport || !viewport->GetCamera())
        return;
    const CDrawingParameters& parameters = viewport->GetDrawingParameters();
    // Scales the marker with the view so that it keeps a steady size on screen. With a target
    // distance of 30, s is 10 and the sphere's radius 1; in an orthographic view the radius is 2.5
    // times orthoScale.
    const double s = viewport->IsOrthographic() ? 25.0 * parameters.projection.orthoScale
                                                : viewport->GetCamera()->GetTargetDistance() / 3.0;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT);
    // Without the depth test the marker shows even when the pivot lies inside the object.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(pivotPoint.x, pivotPoint.y, pivotPoint.z);
    ktglut::SolidSphere(0.1 * s, 9, 6);
    glPopMatrix();
    glPopAttrib();
}

// The uniform option counts only while no axis is constrained; a single constrained axis overrides
// it.
bool KTModeler::IsUniformScale() const {
    if (constraintAxes.x != 0.0 || constraintAxes.y != 0.0 || constraintAxes.z != 0.0)
        return false;
    return uniformScale != 0;
}

// An id of 0 means "choose": Ctrl with Shift gives 6, Alt alone gives 7, and otherwise the current
// tool decides. The flags are compared exactly, so Ctrl alone keeps the tool's cursor. The
// callback runs only when the id changes.
void KTModeler::UpdateCursor(int id) {
    if (id == 0) {
        if (modifierFlags == (kCtrl | kShift))
            id = 6;
        else if (modifierFlags == kAlt)
            id = 7;
        else if (currentTool)
            id = currentTool->GetCursorId();
    }
    if (id != cursorId) {
        cursorId = id;
        if (cursorCallback)
            cursorCallback(id, cursorUserData);
    }
}

void KTModeler::GetConstraintAxes(CVector& vector, bool& x, bool& y, bool& z) const {
    x = constraintAxes.x != 0.0;
    y = constraintAxes.y != 0.0;
    z = constraintAxes.z != 0.0;
    // No constraint means free movement, so all three axes are reported: stored (0, 0, 0) gives
    // (1, 1, 1), while (0, 1, 0) stays as it is.
    if (!x && !y && !z)
        x = y = z = true;
    vector = CVector(x ? 1.0 : 0.0, y ? 1.0 : 0.0, z ? 1.0 : 0.0);
}

// --- Tools and modes

bool KTModeler::IsToolCurrent(int index) const {
    return currentTool && tools[index] && currentTool == tools[index];
}

void KTModeler::SetCurrentTool(KTModelerTool* tool) {
    // Tested before currentTool changes: the views are marked for repainting when one of these
    // three tools is being left.
    if (IsToolCurrent(kRotator) || IsToolCurrent(kScaler) || IsToolCurrent(kExtrude))
        InvalidateViews();
    currentTool = tool;
    UpdateCursor(0);
    if (!tool)
        EnsureBasicTool();
    NotifyView(kNotifyTool);
}

// Turns a tool on, or turns it off and falls back to the selector. An index outside 0 to 15, or
// one without a tool, is ignored.
void KTModeler::SelectTool(int index, bool activate) {
    if (index < 0 || index >= 16 || !tools[index])
        return;
    if (index >= kMover && index <= kScaler)
        lastTransformToolIndex = index;
    // Needed when turning a tool off: SetCurrentTool(nullptr) calls EnsureBasicTool, which
    // activates the selector only if the index is not a basic one. With the mover's index left in
    // place, nothing would be activated and currentTool would stay null.
    currentToolIndex = -1;
    if (activate) {
        tools[index]->Activate();
        currentToolIndex = index;
    } else {
        SetCurrentTool(nullptr);
    }
}

// Tools are started in mode 4 or 6 only; from any other mode it goes to 4 first.
void KTModeler::StartTool(int index) {
    if (selectionMode != 4 && selectionMode != 6)
        SetSelectionMode(4, false);
    SelectTool(index, true);
}

void KTModeler::EnsureBasicTool() {
    if (!(currentToolIndex >= 0 && currentToolIndex <= 3) && currentToolIndex != kExtrude)
        SelectTool(kSelector, true);
}

// Makes the selector current again. With reapplyMode the remembered selection mode comes back;
// otherwise the present mode is kept and nothing happens if the selector is already current.
void KTModeler::ReturnToSelector(bool reapplyMode, bool redraw) {
    // A tool chosen with an axis leaves its constraint behind, so the redraw branch below, which
    // clears the axes, is forced.
    if (axisToolMode) {
        axisToolMode = 0;
        redraw = true;
    }
    if (reapplyMode) {
        ReapplySelectionMode();
        SelectTool(kSelector, true);
    } else if (currentToolIndex != 0) {
        SetSelectionMode(selectionMode, true);
        SelectTool(kSelector, true);
    }
    if (redraw) {
        SetConstraintAxes(0, 0, 0, false);
        Redraw();
    }
}

namespace {

// Exact comparison works because SetConstraintAxes stores only 0.0 or 1.0.
bool SameAxes(const CVector& axes, int x, int y, int z) {
    return axes.x == (x ? 1.0 : 0.0) && axes.y == (y ? 1.0 : 0.0) && axes.z == (z ? 1.0 : 0.0);
}

} // namespace

// Works as a switch. ChooseMover(true, 1, 0, 0, true) starts the mover along x; the same call
// again returns to the selector and clears the axis. Other axes restart the mover with those.
// Moving along normals (free false) is refused in mode 4.
void KTModeler::ChooseMover(bool free, int x, int y, int z, bool redraw) {
    if (!currentTool || !tools[kMover] || (selectionMode == 4 && !free))
        return;
    if (IsToolCurrent(kMover) && SameAxes(constraintAxes, x, y, z)) {
        SelectTool(kMover, false);
        if (x || y || z) {
            SetConstraintAxes(0, 0, 0, false);
            axisToolMode = 0;
        }
        return;
    }
    SetConstraintAxes(x, y, z, false);
    SelectTool(kMover, true);
    axisToolMode = redraw ? 1 : 0;
    moveAlongNormals = free ? 0 : 1;
}

void KTModeler::ChooseExtrude(bool free, int x, int y, int z, bool redraw) {
    if (!currentTool || !tools[kExtrude] || (selectionMode != 3 && selectionMode != 4))
        return;
    // Unlike the mover, the extrude tool also compares the normals option, so going from free to
    // along-normals with the same axes restarts the tool instead of turning it off.
    if (IsToolCurrent(kExtrude) && SameAxes(constraintAxes, x, y, z) && moveAlongNormals == (free ? 0 : 1)) {
        SelectTool(kExtrude, false);
        if (x || y || z) {
            SetConstraintAxes(0, 0, 0, false);
            axisToolMode = 0;
        }
        return;
    }
    SetConstraintAxes(x, y, z, false);
    SelectTool(kExtrude, true);
    axisToolMode = redraw ? 1 : 0;
    moveAlongNormals = free ? 0 : 1;
}

void KTModeler::ChooseRotator(int x, int y, int z, bool redraw) {
    if (!currentTool || !tools[kRotator])
        return;
    if (IsToolCurrent(kRotator) && SameAxes(constraintAxes, x, y, z)) {
        SelectTool(kRotator, false);
        if (x || y || z) {
            SetConstraintAxes(0, 0, 0, false);
            axisToolMode = 0;
        }
        return;
    }
    SetConstraintAxes(x, y, z, false);
    SelectTool(kRotator, true);
    axisToolMode = redraw ? 1 : 0;
}

void KTModeler::ChooseScaler(bool uniform, int x, int y, int z, bool redraw) {
    if (!currentTool || !tools[kScaler])
        return;
    if (IsToolCurrent(kScaler) && SameAxes(constraintAxes, x, y, z)) {
        SelectTool(kScaler, false);
        if (x || y || z) {
            SetConstraintAxes(0, 0, 0, false);
            axisToolMode = 0;
        }
        return;
    }
    SetConstraintAxes(x, y, z, false);
    SelectTool(kScaler, true);
    axisToolMode = redraw ? 1 : 0;
    // Takes effect only when x, y and z are all 0, see IsUniformScale.
    uniformScale = uniform ? 1 : 0;
}

// Returns false if nothing was done. Asking for the present mode with the selector current does
// nothing unless force is set. If mesh editing is off and the mode is not yet 6, it becomes 6
// whatever was asked.
bool KTModeler::SetSelectionMode(int mode, bool force) {
    if (!currentTool)
        return false;
    if (!meshEditMode && selectionMode != 6)
        mode = 6;
    else if (mode == selectionMode && IsToolCurrent(kSelector) && !force)
        return false;
    previousSelectionMode = selectionMode;
    selectionMode = mode;
    edgeTurnMode = 0;
    if (editMesh) {
        // Extruding works only in modes 3 and 4, the same rule as in ChooseExtrude, so any other
        // mode ends that tool.
        if (mode != 3 && mode != 4 && IsToolCurrent(kExtrude))
            SelectTool(kExtrude, false);
        // Mode 1 starts with an empty selection. Other modes carry the old selection over by
        // converting it, which a forced repeat of the same mode skips.
        if (mode == 1)
            editMesh->ClearSelection();
        else if (mode != previousSelectionMode)
            editMesh->ConvertSelection(previousSelectionMode, mode);
    }
    Redraw();
    NotifyView(kNotifySelectionMode);
    return true;
}

void KTModeler::ReapplySelectionMode() {
    SetSelectionMode(rememberedMode, true);
}

void KTModeler::SetMeshEditMode(bool on) {
    const uint8_t was = meshEditMode;
    if (on) {
        bool entered = false;
        if (selectedObject && selectedObject->IsMesh()) {
            // Set before SetEditMesh, which offers to convert a derived mesh only in mesh edit
            // mode, and before SetSelectionMode, which would otherwise turn mode 4 into 6.
            meshEditMode = 1;
            if (SetEditMesh(selectedObject->AsMesh())) {
                entered = true;
                NotifyView(kNotifyContent);
                SetSelectionMode(4, true);
            }
        }
        // Reached when nothing is selected, the object is no mesh or the conversion was declined;
        // the object is then handled as a whole.
        if (!entered) {
            meshEditMode = 0;
            SetEditMesh(nullptr);
        }
    } else {
        // Done while the flag is still on: once it is 0, SetEditMesh no longer recomputes the
        // normals of the mesh it drops.
        if (editMesh && meshEditMode)
            editMesh->RecomputeAllNormals();
        meshEditMode = 0;
        SetEditMesh(nullptr);
    }
    textureEditMode = 0;
    if (!meshEditMode && selectionMode != 6)
        SetSelectionMode(6, true);
    // A real change of mode drops the current tool, except when BeginEdit has set implicitBegin.
    if (was != meshEditMode && !IsToolCurrent(kSelector) && !implicitBegin) {
        ReturnToSelector(false, true);
        NotifyView(kNotifyTool);
    }
    if (was && !meshEditMode)
        NotifyView(kNotifyMeshEditLeft);
    Redraw();
}

void KTModeler::SetTextureEditMode(bool on) {
    if (!meshEditMode) {
        textureEditMode = 0;
        Redraw();
        return;
    }
    if (on && !textureEditMode && selectionMode != 3 && selectionMode != 4) {
        SetSelectionMode(4, true);
        Redraw();
        return;
    }
    textureEditMode = on ? 1 : 0;
    if (editMesh)
        editMesh->SetModelerFlagBits(CMeshObject::kAllChanged);
    if (!IsToolCurrent(kSelector)) {
        ReturnToSelector(false, true);
        NotifyView(kNotifyTool);
    }
    Redraw();
}

void KTModeler::SetEdgeTurnMode(bool on) {
    if (!meshEditMode)
        return;
    edgeTurnMode = on ? 1 : 0;
    // Turning edges starts with nothing selected. SetSelectionMode switches edge turning off
    // again.
    if (on)
        DeselectAll();
}

// Toggling flips the axes whose argument is not 0 and leaves the others: (1, 0, 1) toggled with
// (1, 1, 0) becomes (0, 1, 1). Without toggle the arguments replace the axes, reduced to 0 or 1,
// and the views are marked only if something changed.
void KTModeler::SetConstraintAxes(double x, double y, double z, bool toggle) {
    if (toggle) {
        if (x != 0.0)
            constraintAxes.x = constraintAxes.x != 0.0 ? 0.0 : 1.0;
        if (y != 0.0)
            constraintAxes.y = constraintAxes.y != 0.0 ? 0.0 : 1.0;
        if (z != 0.0)
            constraintAxes.z = constraintAxes.z != 0.0 ? 0.0 : 1.0;
        InvalidateViews();
        return;
    }
    const CVector next(x != 0.0 ? 1.0 : 0.0, y != 0.0 ? 1.0 : 0.0, z != 0.0 ? 1.0 : 0.0);
    const bool changed =
        next.x != constraintAxes.x || next.y != constraintAxes.y || next.z != constraintAxes.z;
    constraintAxes = next;
    if (changed)
        InvalidateViews();
}

void KTModeler::SetFullRecompute(bool on) {
    fullRecompute = on ? 1 : 0;
    modified = 1;
    if (on && editMesh) {
        editMesh->RecomputeAllNormals();
        Redraw();
    }
}

void KTModeler::SetUpdateAllViews(bool on) {
    updateAllViewports = on ? 1 : 0;
    modified = 1;
    if (on)
        Redraw();
}

void KTModeler::ToggleSelectThrough() {
    selectThrough = selectThrough ? 0 : 1;
    modified = 1;
    Redraw();
}

void KTModeler::TogglePreHighlight() {
    preHighlight = preHighlight ? 0 : 1;
    modified = 1;
    Redraw();
}

// Takes a reference along with the listener entry, so the object cannot disappear while selected.
// Each call needs its StopListening.
void KTModeler::Listen(C3DObject* object) {
    if (!object)
        return;
    object->AddRef();
    object->AddChangeListener(this);
}

void KTModeler::StopListening(C3DObject* object) {
    if (!object)
        return;
    // The listener goes first, because Release may destroy the object.
    object->RemoveChangeListener(this);
    object->Release();
}

void KTModeler::SetSelectedObject(C3DObject* object, bool notify) {
    // Passing the selected object, or the mesh it already stands for, changes nothing and sends no
    // notice.
    if (object == selectedObject || (object && selectedObject && object == selectedObject->AsMesh()))
        return;
    if (C3DObject* old = selectedObject) {
        old->Deselect(1);
        if (CMeshObject* mesh = old->IsMesh() ? old->AsMesh() : nullptr) {
            mesh->ClearModelerFlagBits(CMeshObject::kObjectSelectedInModeler);
            mesh->ClearSelection();
        }
        // Cleared before the reference is dropped, so that no code run by Release finds the old
        // object here.
        selectedObject = nullptr;
        StopListening(old);
    }
    selectedObject = object;
    if (object) {
        object->Select(1);
        Listen(object);
        if (CMeshObject* mesh = object->IsMesh() ? object->AsMesh() : nullptr)
            for (int t = 0; t < mesh->GetTriangleCount(); ++t)
                mesh->SetFaceFlag(t, true, CMeshObject::kObjectSelectedInModeler);
    }
    // Mesh editing belongs to the former object, so it ends with the change of selection; the
    // caller turns it on again if wanted.
    if (meshEditMode)
        SetMeshEditMode(false);
    else if (!IsToolCurrent(kSelector))
        SetSelectionMode(6, false);
    if (notify)
        NotifyView(kNotifySelectedObject);
}

// Makes a mesh the one under edit, or none when null. False means the user declined the conversion
// of a derived mesh; the former edit mesh then stays bound.
bool KTModeler::SetEditMesh(CMeshObject* mesh) {
    if (mesh == editMesh)
        return true;
    if (meshEditMode && mesh && mesh->IsDerivedMesh()) {
        if (!ConfirmMeshConversion())
            return false;
        // The conversion is an undo step of its own. OnChange follows when it is undone or redone.
        BeginUndoStepById(kConvertStepId, this);
        mesh->ConvertToMesh(true);
        UndoManager::EndStep();
        NotifyView(kNotifyContent);
    }
    if (CMeshObject* old = editMesh) {
        old->ClearObjectFlagBits(C3DObject::kUnderModelerEdit);
        old->Deselect(0);
        old->ClearSelection();
        old->ClearModelerFlagBits(CMeshObject::kObjectSelectedInModeler);
        if (meshEditMode)
            old->RecomputeAllNormals();
    }
    editMesh = mesh;
    if (mesh) {
        mesh->SetObjectFlagBits(C3DObject::kUnderModelerEdit);
        mesh->BuildEdgeMap();
        mesh->RecomputeAllNormals();
        mesh->Select(0);
        mesh->SetModelerFlagBits(CMeshObject::kObjectSelectedInModeler);
        if (meshEditMode && !IsToolCurrent(kSelector))
            SetSelectionMode(4, false);
    }
    return true;
}

// Keeps mesh editing in step with undo. Undoing a conversion makes the object a derived shape
// again, so mesh editing has to end; redoing it starts mesh editing again. Conversions outside
// undo and redo need nothing here.
void KTModeler::OnChange(KTChangeObject* sender, int code, void*) {
    if (code != CMeshObject::changeConverted || !sender || sender != selectedObject)
        return;
    if (UndoManager::IsUndoing() && meshEditMode)
        SetMeshEditMode(false);
    else if (UndoManager::IsRedoing() && !meshEditMode)
        SetMeshEditMode(true);
}

void KTModeler::Undo() {
    KTUndoRecordList* list = UndoManager::GetUndoStack();
    // An empty list ends the call. With no list at all, the tool reset and refresh below still
    // run.
    if (list && list->IsEmpty())
        return;
    if (list)
        UndoManager::Undo();
    if (currentTool)
        currentTool->Reset();
    NotifyView(kNotifyContent);
    if (textureMapper)
        textureMapper->FitUVWindow(true);
    // Paints the result. FlushViewRedraws does nothing while an undo is running, so it has to be
    // called after UndoManager::Undo has returned.
    Redraw();
}

void KTModeler::Redo() {
    KTUndoRecordList* list = UndoManager::GetRedoStack();
    if (list && list->IsEmpty())
        return;
    if (list)
        UndoManager::Redo();
    if (currentTool)
        currentTool->Reset();
    NotifyView(kNotifyContent);
    if (textureMapper)
        textureMapper->FitUVWindow(true);
    Redraw();
}

// --- Refresh and callbacks

void KTModeler::InvalidateViews() {
    for (KTModelerViewportController* viewport : viewports)
        if (viewport)
            viewport->Invalidate();
    if (textureMapper) {
        textureMapper->FitUVWindow(false);
        textureMapper->Invalidate();
    }
}

void KTModeler::InvalidateDragViewport() {
    if (dragViewport)
        dragViewport->Invalidate();
}

// Called for each drag step: repaints only the dragged viewport unless the user asked for all of
// them to follow.
void KTModeler::InvalidateDuringDrag() {
    if (updateAllViewports)
        InvalidateViews();
    else
        InvalidateDragViewport();
}

// Paints the views marked earlier. During undo and redo it returns at once, so the many changes of
// one step do not each repaint; the marks stay for the redraw that ends Undo or Redo.
void KTModeler::FlushViewRedraws() {
    if (UndoManager::IsUndoing() || UndoManager::IsRedoing())
        return;
    for (KTModelerViewportController* viewport : viewports)
        if (viewport)
            viewport->RedrawIfPending();
    if (textureMapper)
        textureMapper->RedrawIfPending();
}

void KTModeler::Redraw() {
    InvalidateViews();
    FlushViewRedraws();
}

void KTModeler::ResetViewports() {
    for (KTModelerViewportController* viewport : viewports)
        viewport->ResetCamera();
}

// Without a callback the answer is 0, the same as in ReportError.
int KTModeler::NotifyView(int code) {
    return viewCallback ? viewCallback(code, viewUserData) : 0;
}

int KTModeler::ReportError(int kind, int code) {
    return errorCallback ? errorCallback(kind, code, errorUserData) : 0;
}

bool KTModeler::ConfirmMeshConversion() {
    // With no callback to ask, the conversion goes ahead.
    return confirmCallback ? confirmCallback(confirmUserData) : true;
}

void KTModeler::SetViewCallback(ViewCallback callback, void* user) {
    viewCallback = callback;
    viewUserData = user;
}

void KTModeler::SetErrorCallback(ErrorCallback callback, void* user) {
    errorCallback = callback;
    errorUserData = user;
}

void KTModeler::SetConfirmCallback(ConfirmCallback callback, void* user) {
    confirmCallback = callback;
    confirmUserData = user;
}

void KTModeler::SetObjectProvider(ObjectProvider provider, void* user) {
    objectProvider = provider;
    providerUserData = user;
}

void KTModeler::SetCursorCallback(CursorCallback callback, void* user) {
    cursorCallback = callback;
    cursorUserData = user;
}

// Gives null when no pick name table is set.
C3DObject* KTModeler::ResolvePickName(uint32_t name) const {
    return pickNames ? static_cast<C3DObject*>(pickNames->ObjectOf(name)) : nullptr;
}
