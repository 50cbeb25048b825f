#pragma once
// KTModeler: the polygon modeler's editing engine. It edits one object of a scene at a time (the edited
// root): whole objects below it (object mode) or the vertices, edges, faces and surface groups of one
// mesh (mesh-edit mode). It owns the tool table and the four viewport controllers, keeps the editing
// options that are stored as a KTModelerState, routes the modifier keys, switches tools and modes and
// asks its views to redraw. It has no window: the view installs callbacks through which it talks back.
// The mesh under edit reads its options and selection mode through KTMeshModelerLink and sends it view
// notifications (codes 0-4, 6 and 10) and error reports.

#include <cstdint>

#include "foundation/CVector.h"
#include "foundation/KTChangeObject.h"
#include "geometry/KTMeshModelerLink.h"
#include "scene/KTHitStruct.h"

class C3DObject;
class CDrawingParameters;
class CMeshObject;
class CSceneObject;
class KTEvent;
class KTGLPickNames;
class KTModelerState;
class KTModelerTool;
class KTModelerToolSelector;
class KTModelerViewportController;

class KTModeler : public KTMeshModelerLink, public KTChangeListener {
public:
    // The view's notification callback: (code, user data).
    using ViewCallback = int (*)(int code, void* user);
    // The error callback: (kind, code, user data).
    using ErrorCallback = int (*)(int kind, int code, void* user);
    // Asked before a parametric primitive becomes a plain mesh.
    using ConfirmCallback = bool (*)(void* user);
    // Supplies the object to edit when editing starts without one.
    using ObjectProvider = C3DObject* (*)(void* user);
    // The view's cursor update: (cursor id, user data).
    using CursorCallback = void (*)(int cursorId, void* user);
    // The view's option byte for the index (0: the navigation-button preference); null when none.
    using ViewOptionHook = uint8_t* (*)(int index);

    static constexpr int32_t kDefaultSelectionMode = 4;
    static constexpr int kViewports = 4;
    static constexpr int kTools = 32;
    // Tool table indices.
    enum ToolIndex : int {
        kSelector = 0,
        kMover = 1,
        kRotator = 2,
        kScaler = 3,
        kVertexTool = 4,
        kFaceTool = 5,
        kSphere = 6,
        kGeoSphere = 7,
        kCube = 8,
        kCylinder = 9,
        kExtrude = 10,
        kPlane = 11,
        kCone = 12,
        kPyramid = 13,
        kTorus = 14,
        kPolyhedron = 15,
        // The same tools under fixed names.
        kNamedSelector = 16,
    };
    // View notification codes.
    enum NotifyCode : int {
        kNotifyMaterialDropped = 3,
        kNotifySelectedObject = 4,
        kNotifySelectionMode = 5,
        kNotifyHidden = 7,
        kNotifyObjectMoved = 8,
        kNotifyObjectScaled = 9,
        kNotifyObjectRotated = 10,
        kNotifyContent = 11,
        kNotifyTool = 12,
        kNotifyMeshEditLeft = 13,
    };
    // Modifier flags.
    static constexpr int32_t kCtrl = 1;
    static constexpr int32_t kShift = 2;
    static constexpr int32_t kAlt = 4;
    // Undo step names.
    static constexpr uint32_t kConvertStepId = 21654;

    KTModeler();
    KTModeler(const KTModeler&) = delete;
    KTModeler& operator=(const KTModeler&) = delete;
    ~KTModeler() override;

    // --- Life cycle and attachment.
    void Initialize();
    void ResetOptions();
    void Attach(CSceneObject* scene, C3DObject* object);
    C3DObject* BeginEdit();
    C3DObject* EndEdit();
    // Before the document saves: the state into the root, whose modified bit and time come back.
    C3DObject* StoreStateInObject();
    // After the document saved (or failed to): editing goes on.
    void ResumeAfterStore();
    bool SaveStateToPreferences();
    void ResetState();
    void SaveState(KTModelerState& state);
    bool RestoreState(const KTModelerState* state, bool frame);
    C3DObject* GetEditedRoot() const { return editedRoot; }
    C3DObject* GetLastEditedRoot() const { return lastEditedRoot; }
    bool WasChanged() const { return modified != 0; }

    // --- Input.
    void OnKeyDown(const KTEvent& event);
    void OnKeyUp(const KTEvent& event);
    // The index 0-3 of the controller, 4 when it is not one of the four.
    int SetActiveViewport(KTModelerViewportController* controller);
    bool HitTestAt(KTModelerViewportController* viewport, int x, int y);
    bool PickWithMode(KTModelerViewportController* viewport, int x, int y, int mode, bool apply, int extra);
    bool PickConstraintAxis(KTModelerViewportController* viewport, int x, int y);
    KTHitStruct* GetCurrentHit();
    KTHitStructArray& GetHitList();
    uint8_t GetViewOption() const;
    // The current tool's overlay in the viewport; from the scene's drawing, in the viewport whose drawing
    // parameters these are (none: nothing).
    virtual void DrawToolOverlay(KTModelerViewportController* viewport);
    void DrawToolOverlay(const CDrawingParameters& parameters);
    void DrawPivotMarker(KTModelerViewportController* viewport);
    bool IsUniformScale() const;
    void UpdateCursor(int id);
    void GetConstraintAxes(CVector& vector, bool& x, bool& y, bool& z) const;

    // --- Tools and modes.
    void SetCurrentTool(KTModelerTool* tool);
    void SelectTool(int index, bool activate);
    void StartTool(int index);
    void EnsureBasicTool();
    void ReturnToSelector(bool reapplyMode, bool redraw);
    void ChooseMover(bool free, int x, int y, int z, bool redraw);
    void ChooseExtrude(bool free, int x, int y, int z, bool redraw);
    void ChooseRotator(int x, int y, int z, bool redraw);
    void ChooseScaler(bool uniform, int x, int y, int z, bool redraw);
    bool SetSelectionMode(int mode, bool force) override;
    void ReapplySelectionMode();
    void SetMeshEditMode(bool on);
    void SetTextureEditMode(bool on);
    void SetEdgeTurnMode(bool on);
    void SetConstraintAxes(double x, double y, double z, bool toggle);
    void SetFullRecompute(bool on);
    void SetUpdateAllViews(bool on);
    void ToggleSelectThrough();
    void TogglePreHighlight();
    void SetSelectedObject(C3DObject* object, bool notify) override;
    bool SetEditMesh(CMeshObject* mesh);
    void OnChange(KTChangeObject* sender, int code, void* data) override;
    void Undo();
    void Redo();
    // Clears the edit mesh's selection (the edge-turn mode's start).
    void DeselectAll();
    // The end of a generator's drag; the insertion of generated meshes comes with the commands.
    bool CommitGeneratedMesh(CMeshObject* mesh, const KTString& baseName, uint32_t stepId);

    // --- Refresh and callbacks.
    void InvalidateViews();
    void InvalidateDragViewport();
    void InvalidateDuringDrag();
    void FlushViewRedraws();
    void Redraw();
    void ResetViewports();
    int NotifyView(int code) override;
    int ReportError(int kind, int code) override;
    bool ConfirmMeshConversion();
    void SetViewCallback(ViewCallback callback, void* user);
    void SetErrorCallback(ErrorCallback callback, void* user);
    void SetConfirmCallback(ConfirmCallback callback, void* user);
    void SetObjectProvider(ObjectProvider provider, void* user);
    void SetCursorCallback(CursorCallback callback, void* user);
    void SetViewOptionHook(ViewOptionHook hook) { viewOptionHook = hook; }
    void SetPreferencesState(KTModelerState* state) { preferencesState = state; }

    // The turn-edge command comes with the commands.
    void TurnSelectedEdge() override {}
    // Through the table of the last pick drawing; null without one.
    C3DObject* ResolvePickName(uint32_t name) const override;
    void SetPickNames(const KTGLPickNames* names) { pickNames = names; }

    int32_t GetSelectionMode() const { return selectionMode; }
    C3DObject* GetSelectedObject() const { return selectedObject; }
    CSceneObject* GetScene() const { return scene; }
    KTModelerTool* GetCurrentTool() const { return currentTool; }
    int GetCurrentToolIndex() const { return currentToolIndex; }
    KTModelerTool* GetTool(int index) const { return index >= 0 && index < kTools ? tools[index] : nullptr; }
    KTModelerToolSelector* GetSelector() const;
    KTModelerViewportController* GetViewport(int index) const {
        return index >= 0 && index < kViewports ? viewports[index] : nullptr;
    }

    // Members the view, the tools and the controllers read (the mesh's are in the link).
    KTModelerViewportController* activeViewport = nullptr;
    int32_t activeViewportIndex = 0;
    CVector constraintAxes;
    uint8_t implicitBegin = 0;
    C3DObject* selectedObject = nullptr;
    C3DObject* previousSelectedObject = nullptr;
    KTModelerViewportController* dragViewport = nullptr;
    int32_t cursorId = 0;
    KTModelerState* preferencesState = nullptr;
    uint8_t pickAllOverride = 0;
    uint8_t generating = 0;
    int32_t modifierFlags = 0;
    uint8_t selectThrough = 0;
    CMeshObject* previousEditMesh = nullptr;
    int32_t savedModifiedFlag = 0;
    double savedTime = 0.0;
    C3DObject* editedRoot = nullptr;
    C3DObject* lastEditedRoot = nullptr;
    uint8_t preHighlight = 1;
    uint8_t moveAlongNormals = 0;
    uint8_t smoothNormalsForMoves = 1;
    int32_t nudgeStep = 10;
    int32_t defaultNudgeStep = 10;
    CSVector pivotPoint;
    uint8_t updateAllViewports = 0;
    uint8_t uniformScale = 0;
    CSceneObject* scene = nullptr;
    int32_t rememberedMode = 4;
    int32_t previousSelectionMode = 4;
    float inflateStep = 0.25f;
    uint8_t axisToolMode = 0;
    uint8_t falloffSelection = 0;
    KTModelerTool* currentTool = nullptr;
    int32_t currentToolIndex = -1;
    int32_t lastTransformToolIndex = 1;
    KTModelerTool* tools[kTools] = {};
    ViewOptionHook viewOptionHook = nullptr;
    CSVector pointerPosition;
    int32_t viewportLayout = 3;
    KTModelerViewportController* viewports[kViewports] = {};
    // The root was a mesh without triangles when it was attached.
    uint8_t rootHasNoTriangles = 0;

private:
    void PrepareRoot();
    void RestoreRoot();
    // Listening to the selected object (and holding a reference while listening).
    void Listen(C3DObject* object);
    void StopListening(C3DObject* object);
    void DeleteParts();
    bool IsToolCurrent(int index) const;

    ViewCallback viewCallback = nullptr;
    void* viewUserData = nullptr;
    ErrorCallback errorCallback = nullptr;
    void* errorUserData = nullptr;
    ConfirmCallback confirmCallback = nullptr;
    void* confirmUserData = nullptr;
    ObjectProvider objectProvider = nullptr;
    void* providerUserData = nullptr;
    CursorCallback cursorCallback = nullptr;
    void* cursorUserData = nullptr;
    const KTGLPickNames* pickNames = nullptr;
};
