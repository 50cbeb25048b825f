#pragma once
// C3DObject: the base of every object of a scene (the scene root, lights, cameras, clones and all
// geometry); a plain C3DObject is a group. The object is a node of a tree: it points to its parent, owns
// the list of its children (in drawing order), owns its animated placement (a CTransform) and its surface
// bindings, keeps its bounds in its own and in its parent's frame, records its own changes for undo and
// tells its listeners about them. It listens to its own child list.

#include <cstdint>

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/CVector.h"
#include "foundation/KTChangeObject.h"
#include "foundation/KTString.h"
#include "movie/KTMemoryDIB.h"
#include "render/CBoundingBoxTree.h"
#include "render/KTObjectBounds.h"
#include "scene/CPreviewObject.h"
#include "scene/CTransform.h"

class C3DObjectList;
class CBezierTranslationKeyFrame;
class CDrawingParameters;
class CKeyFrameList;
class CKeyFrameListArray;
class CMaterial;
class CMaterialList;
class CMeshObject;
class KTModeler;
struct KTHitStruct;
class CRotationKeyFrame;
class CSceneObject;
class CSceneObjectNameIndex;
class CSurfaceMaterial;
class CSurfaceMaterialArray;
class CTraceState;
class CVectorKeyFrame;
class KTTextureBaker;
struct KTTextureBakeSettings;
class KTTraceRay;
class KTXAML3DExportData;

// The statistics CountSurfaces adds up: surfaces (total), and the triangles, edges and vertices of meshes.
struct C3DSurfaceCounter {
    int total = 0;
    int triangles = 0;
    int edges = 0;
    int vertices = 0;
};

class C3DObject : public CPreviewObject, public KTChangeListener {
    KT_DECLARE_SERIAL(C3DObject)
public:
    static constexpr uint32_t kArchiveVersion = 7;

    // Object flags (objectFlags).
    static constexpr uint32_t kSelected = 0x1;
    static constexpr uint32_t kGroup = 0x100;
    static constexpr uint32_t kUserObject = 0x200;
    static constexpr uint32_t kHasContent = 0x400;
    static constexpr uint32_t kHidden = 0x800;
    static constexpr uint32_t kCompositeMember = 0x1000;
    static constexpr uint32_t kLocked = 0x10000;
    static constexpr uint32_t kSceneRoot = 0x20000;
    static constexpr uint32_t kPivotMovesInside = 0x80000;
    static constexpr uint32_t kOriginMovesAlone = 0x100000;
    static constexpr uint32_t kCastsNoShadow = 0x200000;
    static constexpr uint32_t kFlipNormals = 0x400000;
    static constexpr uint32_t kNotInBoundsTree = 0x800000;
    static constexpr uint32_t kRendererMark = 0x1000000;
    static constexpr uint32_t kUnderModelerEdit = 0x8000000;

    // Undo and change codes of the object's setters.
    enum ChangeCode : int {
        changeSelection = 1001,
        changeParent = 1002,
        changeGroup = 1003,
        changeHidden = 1004,
        changeLocked = 1005,
        changeCompositeMember = 1006,
        changeRefractionIndex = 1007,
        // Sent to listeners when the child list changes; the data is a C3DChildChange.
        changeChildren = 1000,
    };
    // String resource of a plain object's default name.
    static constexpr uint32_t kDefaultNameId = 21516;

    // The data of a changeChildren notification.
    struct C3DChildChange {
        C3DObject* object;
        int listChange;
    };

    C3DObject();
    // The other object's values (CopyObjectValues); no children, same parent pointer, in no list.
    C3DObject(const C3DObject& other);
    C3DObject& operator=(const C3DObject& other);
    ~C3DObject() override;

    // --- The virtual interface, in table order.
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    void ClearAnimateMode() override;
    void ClearMarked() override;
    CAnimatedObject* Clone() const override;
    void ClearAnimation(bool withChildren) override;
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    double GetAnimationEndTime() const override;
    bool HasAnimation() const override;
    bool IsChangeBeginning() const override;
    bool IsChangeEnding() const override;
    bool IsUnchanged() const override;
    bool IsChanged() const override;
    void ScaleKeyTimes(double factor) override;
    void SetAnimateMode() override;
    void SetMarked() override;
    // Evaluates the transform, the surfaces and the children at t (negative: 0).
    void SetTime(double t) override;
    // A class-tagged object file: the object (with its subtree), then the scene's materials.
    bool SaveToFile(const KTString& path) override;

    virtual KTPosition AddChild(C3DObject* child);
    // Inserted after the node (at the tail for null or the tail).
    virtual KTPosition InsertChild(C3DObject* child, KTPosition node);
    virtual int CopyTransformAnimation(const CTransform& source, int withRotation, double factor);
    // Meshes and clones bake their surfaces into textures (null settings: the defaults), then the
    // children; true, false at the first child that fails.
    virtual bool BakeTextures(const KTTextureBakeSettings* settings);
    // Meshes and clones append a material per surface showing its baked texture to the list, then the
    // children do.
    virtual bool ApplyBakedMaterials(CMaterialList* materials);
    virtual void BuildBoundsTree();
    virtual int AppendGeometryTo(CMeshObject* mesh);
    virtual int AccumulateWorldBounds(KTObjectBounds& bounds, int option, bool withLights, bool withCameras,
                                      const C3DObject* excluded);
    virtual int UpdateBounds();
    virtual bool IntersectRay(CTraceState* hits, CTransform* transform);
    virtual bool IntersectRayInRenderSpace(CTraceState* hits);
    virtual bool IntersectRayChildren(CTraceState* hits, CTransform* transform);
    virtual bool IntersectRayChildrenInRenderSpace(CTraceState* hits);
    virtual int ComputeHitSurface(CTraceState* hits, CTransform* transform);
    virtual int ComputeHitSurfaceInRenderSpace(CTraceState* hits);
    // -1: no exact shape.
    virtual int IntersectAnalyticShape(CRay* ray, CTransform* transform);
    // The tracer's shading of the current hit of the trace state with the hit's material (or the material
    // of surface 0); nothing without one.
    virtual int ShadeHit(CTraceState* hits, int option);
    // The exact surface of an analytic primitive for the scene ray tracer, with the placement of its mesh
    // in the ray's frame: -1 without an exact surface, 0 for no hit, above 0 for a hit. Mode 0 (shading
    // the nearest hit) refines the ray's hit point, distance and normal; mode 1 (shadow rays) stores the
    // hit point of any hit before the ray's distance.
    virtual int IntersectAnalytic(KTTraceRay& ray, const CTransform& transform, int mode);
    virtual int ChildrenMeshOperation(CMeshObject* mesh);
    virtual int Rebuild();
    virtual int Regenerate();
    virtual void EmptyHook();
    virtual void FreeBoundsTree();
    virtual int RemoveAllChildren(bool record);
    virtual void UpdateChangeState(double t, uint32_t word = 0);
    virtual C3DObject* Duplicate();
    virtual C3DObject* FindChild(const char* name, bool byExportName);
    virtual uint32_t GetDefaultNameId() const;
    virtual CBoundingBoxTree* GetBoundsTree() const;
    virtual CMeshObject* AsMesh();
    virtual void CountSurfaces(C3DSurfaceCounter& counter, bool withChildren) const;
    virtual CVector GetPosition() const;
    virtual CVector GetPathPosition() const;
    virtual void FlipNormals();
    virtual int IsCamera() const;
    virtual int IsClone() const;
    virtual int IsLight() const;
    virtual int IsMesh() const;
    virtual bool HasMorphAnimation() const;
    virtual int ContainsPoint(const CVector& point) const;
    virtual KTString MakeUniqueName(const KTString& base);
    virtual bool EnsureDefaultName(bool withChildren);
    virtual int TransformKeys(const CMatrix& m);
    virtual int UpdateRenderTransform(const C3DObject* reference);
    // A modeler pick of the hit: set or clear the bits (0x1 highlight, 0x2 selection) on the element
    // the hit names, commit on the last hit of a pick. Does nothing here; 0.
    virtual int ModelerPick(const KTHitStruct& hit, bool set, bool commit, uint32_t bits);
    virtual int RemoveChild(C3DObject* child, int option);
    virtual void ResetTransform();
    virtual void ResolveCloneSources(C3DObject* scene);
    virtual int RotateAboutAxis(double degrees, const CVector& axis);
    virtual int SetEulerRotation(const CVector& degrees);
    virtual int PreMultiplyRotation(const CQuaternion& rotation);
    virtual int RotateAboutWorldAxis(double degrees, const CVector& axis);
    virtual int RotateAboutLocalAxis(double degrees, const CVector& axis);
    virtual int SetQuaternionAndRotate(const CQuaternion& rotation, double degrees, const CVector& axis);
    virtual int WriteObjectFile(KTArchive& ar);
    virtual int MultiplyScale(const CVector& factors);
    virtual int ScaleGeometry(double factor);
    virtual int SetPosition(const CVector& point);
    virtual int MovePosition(const CVector& point);
    virtual int SetRotation(const CQuaternion& rotation);
    virtual int SetScale(const CVector& scale);
    virtual int SetFourthVector(const CVector& shear);
    virtual int SetPathPosition(const CVector& point);
    virtual int GetFaceSurfaceIndex(int face) const;
    virtual void OnTransformChanged();
    virtual int OffsetPathPosition(const CVector& offset);
    virtual void ConvertKeyTimeMode(int value);
    virtual KTString GetXamlPath() const;
    virtual KTString GetXamlName() const;
    virtual int GetXamlIndex() const;
    virtual void SetXamlPath(const KTString& text);
    virtual void SetXamlName(const KTString& text);
    virtual void SetXamlIndex(int index);
    virtual int GetChildrenBounds(KTObjectBounds& bounds, int option, bool withLights, bool withCameras,
                                  const C3DObject* excluded);
    virtual bool UnionChildrenSpheres();

    // --- XAML output. Cameras and hidden objects are skipped by every walk; the other children are
    // numbered in list order. PrepareXamlNames gives the subtree its paths, names and indexes;
    // WriteXamlModelGroup writes the Model3DGroup of an object with children; WriteXamlPaths writes
    // the transform resources of the subtree (withBase false: only what a subclass adds to them);
    // WriteXamlChildAnimationPaths writes the storyboard animations; CollectXamlChildren ends the
    // export's pass over the subtree.
    virtual void CollectXamlChildren(KTXAML3DExportData& record);
    virtual void PrepareXamlNames(KTXAML3DExportData& record, const char* path);
    virtual void WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix);
    virtual void WriteXamlPaths(KTXAML3DExportData& record, const char* prefix, const char* path,
                                bool withBase = true);
    virtual void WriteXamlChildAnimationPaths(KTXAML3DExportData& record, const char* prefix, const char* path);
    // Whether the XAML walks skip the object (a camera or hidden).
    static bool IsXamlSkipped(const C3DObject* object);
    // The path of the k-th written child below a path.
    static KTString XamlChildPath(const char* path, int k);
    // The opening line of the object's Model3DGroup and, in the inline transform modes, its transform.
    void WriteXamlGroupStart(KTXAML3DExportData& record, const char* prefix);
    // WriteXamlModelGroup of every written child, one tab deeper than the prefix.
    void WriteXamlChildGroups(KTXAML3DExportData& record, const char* prefix);

    // --- OpenGL drawing and picking into the current context. Each answers true when it drew or had
    // nothing to draw, false when it failed (a full model-view stack); every push is popped on all
    // paths. Picking draws the same calls in selection mode under names of the context's pick table.
    // The object's transform, its content (flag 0x1000), its children (0x400), its glyphs and, in its
    // parent's frame, its motion path.
    virtual bool Draw(CDrawingParameters* parameters);
    virtual bool DrawChildren(CDrawingParameters* parameters);
    // The object's own content under the pick name (0: the object's own name); a group draws its
    // selection box.
    virtual bool DrawSelf(CDrawingParameters* parameters, uint32_t pickName);
    virtual bool DrawAxesGlyph(CDrawingParameters* parameters);
    // The small marker of path mode.
    virtual bool PickAxesGlyph(CDrawingParameters* parameters);
    // The pass that draws the modeler's glyphs over the finished image.
    virtual bool DrawSecondPass(CDrawingParameters* parameters);
    virtual bool DrawChildrenSecondPass(CDrawingParameters* parameters);
    virtual bool CanDraw(CDrawingParameters* parameters, uint32_t option);
    // The dotted box of the local bounds, in the complement of the reference colour.
    void DrawSelectionBox(CDrawingParameters* parameters);
    // Axis letters and handle balls of a selected object's glyph.
    void DrawAxisLabelsAndHandles(bool noStipple);
    // The size of glyphs of this object for the view, divided by the object's world scale.
    CVector GetGlyphScale(const CDrawingParameters* parameters) const;
    // The pivot and the origin in the space of a camera (which looks down its -Z axis).
    CVector GetPivotInCameraSpace(const C3DObject* camera) const;
    CVector GetOriginInCameraSpace(const C3DObject* camera) const;

    // KTChangeListener: changes of the own child list.
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // --- Tree.
    // Records code 1002 (the old parent) and stores the pointer; the lists are not touched.
    void SetParent(C3DObject* object);
    C3DObject* GetParent() const { return parent; }
    C3DObjectList* GetChildren() const { return children; }
    int GetChildCount() const;

    // Progress of long operations (building text, turning lathes): a percentage and a status text, each
    // handed to its function with the context. Unset by default; either function may be left unset.
    using ProgressFunction = void (*)(void* context, int percent);
    using StatusFunction = void (*)(void* context, const char* text);
    void SetProgressCallbacks(void* context, ProgressFunction progress, StatusFunction status) {
        progressContext = context;
        progressFunction = progress;
        statusFunction = status;
    }
    bool HasProgressCallbacks() const { return progressFunction != nullptr || statusFunction != nullptr; }
    void ReportProgress(int percent) const {
        if (progressFunction)
            progressFunction(progressContext, percent);
    }
    void ReportStatus(const char* text) const {
        if (statusFunction)
            statusFunction(progressContext, text);
    }
    C3DObject* GetChildAt(int index) const;
    // The parent removes the child; its transform is then folded into the child's (at time 0).
    static int DetachKeepingPlacement(C3DObject* parent, C3DObject* child);
    // After a sibling, or to the head of the list when the sibling is the parent.
    KTPosition MoveAfterSibling(C3DObject* sibling);
    // Under another parent (after node, or at the tail), rewriting the placement so that the object
    // stays where it is in the world at each sample time: every key end time of its transform with
    // useKeyTimes, else time 0. The light form only switches the parent pointer.
    KTPosition ReparentKeepingAnimation(C3DObject* newParent, KTPosition node, bool lightForm,
                                        bool useKeyTimes);
    // While one lives, the objects of its scene moved with ReparentKeepingAnimation(newParent, node,
    // false, false) share one switch of the scene into animate mode and one evaluation at time 0 (at
    // the first such move) and one return to the first moved object's time and the scene's mode (at
    // the end), in place of those of every move: the same placements, for a cost of what each object
    // holds. Nothing else may change the scene's time or mode meanwhile. One at a time (an inner one
    // does nothing); not shared between threads.
    class ReparentBatch {
    public:
        explicit ReparentBatch(C3DObject* scene);
        ~ReparentBatch();
        ReparentBatch(const ReparentBatch&) = delete;
        ReparentBatch& operator=(const ReparentBatch&) = delete;

    private:
        friend class C3DObject;
        C3DObject* m_scene;
        bool m_owner = false;
        bool m_started = false;
        bool m_wasAnimating = false;
        double m_remembered = 0.0;
    };
    int AdoptChildrenKeepingPlacement(C3DObject* other, KTPosition node);
    // Keeps the first node of each child and removes the others (recorded).
    void RemoveRepeatedChildren();

    // --- Parent-chain queries.
    // The scene root at the top of the parent chain; null outside a scene and for the scene itself.
    C3DObject* GetScene() const;
    // True when the object is this one or an ancestor of this one.
    bool IsSelfOrDescendantOf(const C3DObject* object) const;
    bool IsSelectedOrAncestorSelected() const;
    C3DObject* GetOutermostGroup();
    C3DObject* GetTopSelectedAncestor();
    unsigned GetTreeDepth() const;
    int IndexOfChild(const C3DObject* object) const;
    bool ContainsGeometry(bool selectedOnly) const;
    // Whether the object may take child as a child: not itself, nor one of its ancestors.
    bool CanAdopt(const C3DObject* child) const;
    // The parent's world bounding-sphere centre minus the object's own (minus the own centre when the
    // parent has no extent); zero without a parent.
    CSVector GetCenterOffsetToParent() const;
    // ContainsGeometry of the object's scene; false outside a scene.
    bool SceneContainsGeometry(bool visibleOnly) const;

    // --- Copies.
    void CopyObjectValues(const C3DObject& other);

    // --- Flags (undo codes 1001, 1003-1007).
    uint32_t GetObjectFlags() const { return objectFlags; }
    bool IsSelected() const { return (objectFlags & kSelected) != 0; }
    bool IsGroup() const { return (objectFlags & kGroup) != 0; }
    bool IsHidden() const { return (objectFlags & kHidden) != 0; }
    bool IsLocked() const { return (objectFlags & kLocked) != 0; }
    bool IsCompositeMember() const { return (objectFlags & kCompositeMember) != 0; }
    void Select(int option);
    void Deselect(int option);
    void SetIsGroup(bool on);
    void SetHidden(bool on);
    void SetLocked(bool on);
    void SetCompositeMember(bool on);
    void SetRefractionIndex(double value);
    double GetRefractionIndex() const { return refractionIndex; }
    // Clears 0x1000000 in the object and its descendants; nothing recorded.
    void ClearMarkRecursive();
    // The flag bits a subclass's constructor or a reader sets; nothing recorded.
    void SetObjectFlagBits(uint32_t bits) { objectFlags |= bits; }
    void ClearObjectFlagBits(uint32_t bits) { objectFlags &= ~bits; }

    // --- The hierarchy bar's words: its item number and the item's state bits; not interpreted here.
    uint32_t GetTreeItem() const { return treeItem; }
    void SetTreeItem(uint32_t item) { treeItem = item; }
    uint32_t GetTreeState() const { return treeState; }
    void SetTreeState(uint32_t state) { treeState = state; }

    // --- Placement.
    CTransform* GetTransform() const { return transform; }
    int SetRotationQuaternion(const CQuaternion& rotation);
    int SetRoll(double angle);
    void StoreTransformDefaults();
    void SetTransform(const CTransform& other);
    int SetTransformFrom(const CTransform& other);
    void SelectPathKeys(uint32_t packed);
    void InsertPositionKey(CVectorKeyFrame* key);
    void InsertRotationKey(CRotationKeyFrame* key);
    void InsertScaleKey(CVectorKeyFrame* key);
    void InsertPathKey(CBezierTranslationKeyFrame* key);
    CVector GetScale() const { return transform->scale; }
    CVector GetFourthVector() const { return transform->shear; }
    CMatrix GetRotationMatrix() const { return transform->GetRotationMatrix(); }
    // CAnimatedObject::SetTime on the object and its subtree, without evaluation.
    void StoreTime(double t);
    int CopyTransformAnimationToChildren(const CTransform& source, int withRotation, double factor);

    // --- World queries. W is the object's own matrix times those of its ancestors.
    void GetWorldTransform(CTransform& out, bool includeSelf, const C3DObject* reference) const;
    CMatrix GetWorldMatrix(bool includeSelf) const;
    CVector GetWorldOrigin() const;
    CVector GetWorldPivot() const;
    CVector GetWorldPathPoint() const;
    CVector LocalToWorld(const CVector& point) const;
    CQuaternion GetWorldRotation() const;
    CVector RotateToWorld(const CVector& v) const;
    CQuaternion GetRotationQuaternion() const { return transform->rotation; }
    CVector RotateByOwnRotation(const CVector& v) const;
    double GetWorldBoundingRadius() const;
    CVector GetRotationAngles() const;
    CVector GetWorldRotationAngles() const;

    // --- World edits.
    void SetWorldPivot(const CVector& point);
    void SetWorldOrigin(const CVector& point);
    void SetWorldPathPoint(const CVector& point);
    void SnapPivotToWorldAxes(const CVector& mask);
    int CenterAtOrigin();
    int AlignOrientationTo(const CTransform& target, const C3DObject* reference);
    int AlignOrientationToObject(const C3DObject* object, const C3DObject* reference);
    void ScaleAlongWorldAxes(const CVector& factors);
    void Mirror(int axis);
    C3DObject* MirrorCopy(int axis);
    C3DObject* DuplicateOffset(int axis);

    // The eight corners of the local bounds' box in image coordinates (x, y in pixels, z in 0 … 1) of the
    // camera's picture, in the order (minX, minY, minZ), (minX, maxY, minZ), (minX, maxY, maxZ),
    // (minX, minY, maxZ), (maxX, maxY, maxZ), (maxX, minY, maxZ), (maxX, minY, minZ), (maxX, maxY, minZ);
    // 0 without settings, camera or corners, or for a film size below 0.00001.
    int ProjectLocalBoundsCorners(const struct KTCameraSettings* settings, const C3DObject* camera,
                                  CVector corners[8]) const;
    // --- Bounds.
    const KTObjectBounds& GetBounds() const { return bounds; }
    KTObjectBounds& GetBounds() { return bounds; }
    KTObjectBounds GetLocalBounds() const { return localBounds; }
    KTObjectBounds& GetLocalBoundsRecord() { return localBounds; }
    CBoundingBox GetBoundingBox() const { return bounds.box; }
    CBoundingSphere GetBoundingSphere() const { return bounds.sphere; }
    CVector GetBoundsMaxCorner() const { return bounds.box.GetMax(); }
    CVector GetLocalBoundsMin() const { return localBounds.box.GetMin(); }
    CVector GetLocalBoundsMax() const { return localBounds.box.GetMax(); }
    CBoundingBoxTreeArray& GetBoundsTreeNodes() { return boundsTreeNodes; }
    // When legacyClipFlag is set, ContainsPoint; else true.
    bool PassesLegacyClip(const CVector& point) const;

    // --- Surfaces and their materials.
    CSurfaceMaterialArray* GetSurfaces() const { return surfaces; }
    int GetSurfaceCount() const;
    // Null for an index outside the array.
    CSurfaceMaterial* GetSurface(int index) const;
    // The surface's effective material; null for a bad index.
    CMaterial* GetSurfaceMaterial(int index) const;
    // A new surface bound to the material under the scene's rules; its index.
    int AddSurface(const KTString& name, CMaterial* material);
    // Binds a material to one surface. copyInto changes the material already bound instead; newIdentity
    // gives a copy a new identity. Inside a scene the scene's list keeps the materials in use. 0 for a
    // bad index or a null binding or material.
    virtual int SetSurfaceMaterial(int index, CMaterial* material, bool copyInto, bool newIdentity);
    virtual int ApplyMaterialToAll(CMaterial* material, bool copyInto);
    // A material dropped from a gallery, bound to the given surface (surface 0 when the drop names none,
    // a negative index) in one undo step; what SetSurfaceMaterial returns.
    int ApplyDroppedMaterial(CMaterial* material, int surface);
    static constexpr uint32_t kDropMaterialStepId = 6014;
    // Each surface bound directly to the other object's effective material of the same index.
    void CopySurfaceMaterials(const C3DObject& other);
    // The surfaces (and those of the subtree) bound to the list's materials of the same identity.
    virtual void RelinkMaterialsById(CMaterialList* materials, bool newIdentity);
    // After loading or pasting: the subtree's surfaces bound to the scene's materials of their identity,
    // or to copies added to the scene.
    virtual void RelinkMaterialsToScene();
    // After importing: the subtree's materials taken into the scene's list.
    void MergeMaterialsIntoScene();
    // Each surface keeps its material's identity again.
    void SyncSurfaceMaterialIds(bool withChildren);
    // The surfaces whose material holds the finish keys are evaluated again.
    virtual void ReevaluateMaterial(const CKeyFrameList* finishKeys);
    // -1 for a null material or when no surface uses it.
    int FindSurfaceByMaterial(const CMaterial* material) const;
    bool SurfacesUseMaterial(const CMaterial* material, bool withChildren) const;
    bool AnySurfaceUsesImage(bool withChildren) const;
    // The subtree's surfaces whose material has the material's description, plus 1 for the description
    // of the default material.
    int CountMaterialUses(const CMaterial* material) const;

    // --- Object files.
    // An object reference of any class, then the material list into materials. When the list cannot be
    // read, the object goes back to the archive (which frees it) and materials is left as it was.
    static KTObject* ReadObjectFileBody(KTArchive& ar, CMaterialList* materials);
    // The scene's material list, written into object files; null for every object but a scene.
    virtual CMaterialList* GetSceneMaterialList();
    // Set by the modeler: whether a modeler state read from an old record was marked as saved (a state
    // that was not is dropped). Without it every state is kept.
    static void SetModelerStateCheck(bool (*isSaved)(const KTObject*));
    // Whether a state read from an old record is kept (always without the modeler's check).
    static bool KeepsLoadedModelerState(const KTObject* state);
    // Set by the modeler: the copy of a modeler state that a copy of its object takes. Without it a
    // copy starts without a state.
    static void SetModelerStateCopy(KTObject* (*copy)(const KTObject*));
    // A copy of the state through the modeler's hook; null for null or without the hook.
    static KTObject* CopyModelerState(const KTObject* state);

    // --- Export names (the identifier names).
    // The object and its subtree (all of the scene's descendants for null) get short names without the
    // forbidden characters, unique across the scene; earlier names of those objects are dropped first.
    void MakeExportNames(int limit, const KTString& forbidden, C3DObject* object);
    void ClearExportNames(C3DObject* object);

    // --- Cameras and lights of a scene.
    // Offers every camera and light of the subtree (this object first, depth first) to the scene's lists;
    // the flags are set when one is met.
    void RegisterCamerasAndLights(CSceneObject* scene, bool& cameraFound, bool& lightFound);

    // --- Modeler hooks. BeginModelerEdit marks the subtree as edited and answers whether any object
    // of it had a non-zero modeler counter (every counter is left at 0); EndModelerEdit clears both.
    // The selection hooks pass the call to the children; geometry answers them with its elements.
    virtual bool BeginModelerEdit(KTModeler* modeler);
    virtual void EndModelerEdit();
    virtual void ModelerMarkSelection();
    virtual void ModelerRefresh();
    // The OR of the children's answers; false without children.
    virtual bool ModelerCollectSelectionChanges();
    virtual void ModelerSetSelectedMark(bool on);
    uint32_t GetModelerCounter() const { return modelerCounter; }
    void SetModelerCounter(uint32_t value) { modelerCounter = value; }

    // --- Other members.
    C3DObject* GetArchivedReference() const { return archivedReference; }
    void SetArchivedReference(C3DObject* object) { archivedReference = object; }
    uint32_t GetArchivedWord() const { return archivedWord; }
    double GetShadingExponent() const { return shadingExponent; }
    uint32_t GetLegacyClipFlag() const { return legacyClipFlag; }
    double GetRefractionFactor() const { return refractionFactor; }
    double GetAttenuationRange() const { return attenuationRange; }
    double GetAttenuationExponent() const { return attenuationExponent; }
    // The light-filtering values that only version-1 records store (no undo): the filter factor (used
    // when positive; it also scales refracted light) and the caustics exponent (used when not 0).
    void SetRefractionFactor(double factor) { refractionFactor = factor; }
    void SetShadingExponent(double exponent) { shadingExponent = exponent; }
    KTObject* GetModelerState() const { return modelerState; }
    // Takes ownership (the previous state is deleted).
    void SetModelerState(KTObject* state);
    uint32_t GetUserData() const { return userData; }
    void SetUserData(uint32_t data) { userData = data; }
    // Written by the preview windows: 1 shows the object's current frame, 0 while a window steps it.
    uint32_t GetPreviewStill() const { return previewStill; }
    void SetPreviewStill(uint32_t still) { previewStill = still; }
    void* GetUserCallback1() const { return userCallback1; }
    void* GetUserCallback2() const { return userCallback2; }
    void SetUserCallbacks(void* first, void* second) {
        userCallback1 = first;
        userCallback2 = second;
    }

    // Background image of the outline editors.
    void SetBackgroundImage(const KTMemoryDIB& image);
    void ClearBackgroundImage();
    KTString GetEditorImageName() const { return backgroundImagePath; }
    void SetEditorImageName(const KTString& path) { backgroundImagePath = path; }
    bool HasBackgroundImage() const { return hasBackgroundImage != 0; }
    const KTMemoryDIB& GetBackgroundImage() const { return backgroundImage; }
    CVector2D GetBackgroundImageOffset() const { return backgroundImageOffset; }
    void SetBackgroundImageOffset(const CVector2D& v) { backgroundImageOffset = v; }
    CVector2D GetBackgroundImageScale() const { return backgroundImageScale; }
    void SetBackgroundImageScale(const CVector2D& v) { backgroundImageScale = v; }
    double GetBackgroundImageLevel() const { return backgroundImageLevel; }
    void SetBackgroundImageLevel(double level) { backgroundImageLevel = level; }

    // Filled by UpdateRenderTransform: the placement relative to the rendering reference.
    CTransform renderTransform;

protected:
    // The object shows another's surfaces or moves with another's transform (clones): the own array or
    // transform is released and the given one held by a reference. A null array gives a new own one.
    void ReplaceSurfaceArray(CSurfaceMaterialArray* shared);
    void ReplaceTransform(CTransform* shared);
    // The hierarchy's root (set by a BuildBoundsTree of its own).
    void SetBoundsTreeRoot(CBoundingBoxTree* root) { boundsTree = root; }

    // Reads the record of a version (the preview-object part first).
    void SerializeLoad(KTArchive& ar, uint32_t version);
    void SerializeStore(KTArchive& ar);
    // Reads the child list, typed and checked, into the own list.
    void LoadChildren(KTArchive& ar);
    // Reads a list of objects (a count, then object references) into the list, each pointed here.
    // Refused (bad index): an object read before that is this one, one whose record is being read
    // (an ancestor), or one with another parent; the same object named again is dropped.
    void LoadObjectList(KTArchive& ar, C3DObjectList& list);
    void LoadSurfaces(KTArchive& ar);
    // Evaluates the scene (or, outside one, this object) at t.
    void EvaluateTreeAt(double t);
    // Bounds of a glyph box (lights, cameras): the children's spheres, then the box as the local bounds,
    // carried through the transform into the bounds. Returns 1.
    int SetGlyphBounds(const CVector& min, const CVector& max);
    // Nothing with geometry only (option non-zero); else the children's bounds and the glyph box, carried
    // through the transform, are added. Returns 1 when something was added.
    int AccumulateGlyphBounds(KTObjectBounds& out, int option, bool withLights, bool withCameras,
                              const C3DObject* excluded, const CVector& min, const CVector& max);

private:
    static ReparentBatch* s_reparentBatch;
    // EnsureDefaultName(true) of an object of the scene, the names read from an index of it.
    bool EnsureDefaultNames(CSceneObject* scene, CSceneObjectNameIndex& index);
    void Init();
    // Detaches the child from another parent and points it here; false when it cannot be adopted.
    bool PrepareAdoption(C3DObject* child);
    void ApplyObjectRecord(KTUndoData* record);
    bool RecordFlagChange(int code, bool on);
    template <class F> void ForEachChild(F f) const;

    CBoundingBoxTree* boundsTree = nullptr;
    CBoundingBoxTreeArray boundsTreeNodes;
    C3DObject* archivedReference = nullptr;
    KTObjectBounds bounds;
    double shadingExponent = 0.0;
    uint32_t legacyClipFlag = 0;
    KTObjectBounds localBounds;
    uint32_t objectFlags = 0;
    C3DObject* parent = nullptr;
    double refractionFactor = 1.0;
    double attenuationRange = 0.0;
    double attenuationExponent = 0.0;
    double refractionIndex = 1.035;
    CSurfaceMaterialArray* surfaces = nullptr;
    CTransform* transform = nullptr;
    C3DObjectList* children = nullptr;
    // While RemoveAllChildren empties the list: how often each element is still in it.
    struct RemainingChildren;
    RemainingChildren* remainingChildren = nullptr;
    uint32_t reserved1 = 0;
    uint32_t archivedWord = 0;
    KTObject* modelerState = nullptr;
    uint32_t modelerCounter = 0;
    uint32_t userData = 0;
    void* userCallback1 = nullptr;
    void* userCallback2 = nullptr;
    uint32_t reserved2 = 0;
    KTString xamlPath;
    KTString xamlName;
    int32_t xamlIndex = -1;
    CVector2D backgroundImageOffset;
    CVector2D backgroundImageScale{1.0, 1.0};
    KTString backgroundImagePath;
    uint32_t hasBackgroundImage = 0;
    KTMemoryDIB backgroundImage;
    double backgroundImageLevel = 0.5;
    // Not archived, not interpreted.
    uint32_t previewStill = 0;
    uint32_t treeItem = 0;
    uint32_t treeState = 0;
    void* progressContext = nullptr;
    ProgressFunction progressFunction = nullptr;
    StatusFunction statusFunction = nullptr;
};
