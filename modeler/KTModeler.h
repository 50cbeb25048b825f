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
class CMaterialList;
class CMeshObject;
class CSceneObject;
class KTEvent;
class KTGLPickNames;
class KTModelerState;
class KTModelerTextureMapper;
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

    // --- Generated meshes (the primitive tools' drag).
    // 0 when the mesh fits (alone, or in mesh-edit mode with the mesh it would join), 1 too many
    // triangles, 2 too many vertices, 4 nothing is edited.
    int CheckMeshCapacity(CMeshObject* mesh);
    // Puts the new mesh into the scene inside one open, silent undo step; null (and the mesh deleted)
    // without an edited root.
    CMeshObject* InsertGeneratedMesh(CMeshObject* mesh);
    // The end of the drag: the mesh joins the edit mesh (mesh-edit mode) or becomes a new object.
    bool CommitGeneratedMesh(CMeshObject* mesh, const KTString& baseName, uint32_t stepId);
    bool CanAttachHit();

    // --- Mesh and object commands; each mesh command is one undo step holding a snapshot of the edit
    // mesh. Without an edit mesh (or outside its mode, or without a current tool where it needs one) a
    // command does nothing; the bool ones answer whether they changed anything.
    bool DeleteSelection();
    void HideSelected();
    void HideAll();
    void UnhideAll();
    void SelectAll();
    void InvertSelection();
    // Mesh-edit mode: the edit mesh's selection cleared; object mode: no selected object.
    void DeselectAll();
    bool MoveSelection(const CVector& offset, bool alongNormals, bool smoothNormals, bool recordUndo);
    bool RotateSelection(const CVector& angles, const CVector& centre);
    bool ScaleSelection(const CVector& factors, const CVector& centre);
    bool Extrude(int kind, int& a, int& b);
    bool AlignGroupsToActive(int x, int y, int z);
    bool CenterSelection(int x, int y, int z);
    bool SplitMarkedEdges();
    bool DetachSelection();
    bool AttachHit();
    bool RemoveDegenerateFaces();
    bool SplitSelectedEdges();
    bool MirrorDuplicateAtSide(int axis, int side);
    void TurnSelectedEdge() override;
    bool FlattenSelection(int axis);
    bool FlipSelectedFaces();
    bool MergeIntoNewGroup();
    bool NewGroupFromSelection(bool keep);
    bool MirrorDuplicate(int axis);
    bool Flip(int axis);
    bool Duplicate(int direction);
    bool ProjectTexture(int kind);
    bool ResetTextureMapping(int flags);
    bool ResetGroups();
    bool CollapseToPoint();
    bool SnapToGrid();
    bool WeldNearby();
    bool Smooth(float amount);
    bool Subdivide(int kind);
    bool Inflate(bool outwards);
    void ToggleMeshEditMode() { SetMeshEditMode(!meshEditMode); }
    void ToggleTextureEditMode() { SetTextureEditMode(!textureEditMode); }
    void ToggleEdgeTurnMode() { SetEdgeTurnMode(!edgeTurnMode); }
    // A dropped model (with the materials it came with, or null) added below the edited root.
    void AddObject(C3DObject* object, CMaterialList* materials);
    // The scale of a dropped object: r0 over its radius when the scene held triangles, else from the
    // scene's radius after the drop.
    static double DropScale(bool sceneHadTriangles, double sceneRadiusBefore, double objectRadius,
                            double sceneRadiusAfter);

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
    KTModelerTextureMapper* GetTextureMapper() const { return textureMapper; }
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
    // The editor of texture coordinates; owned.
    KTModelerTextureMapper* textureMapper = nullptr;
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
    // The mesh a generated mesh joins in mesh-edit mode: the edit mesh, else the root's own mesh.
    CMeshObject* AppendTarget() const;
    // Opens and closes the command's step with the edit mesh's snapshot; false without an edit mesh.
    bool BeginMeshCommand(uint32_t stepId);
    // After a move, rotation or scaling: the morph targets and the normals follow.
    void FinishTransformCommand();
    void RecomputeIfFull();
    // The object-mode duplicate and mirrored duplicate.
    bool AddCopyOfSelected(C3DObject* copy, uint32_t stepId, bool addBeforeNaming);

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
