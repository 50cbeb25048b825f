#pragma once
// KTCloneObject: a scene object that shows another object, its source, at its own place without copying
// the source's geometry or materials. The source lives outside the visible tree, in the scene's
// clone-source map under a key; the clone shares its surfaces, forwards animation questions to it, tests
// rays against it at its own place, and keeps its own children in step with the source's: each child of
// the source is shown by a clone child. A clone can repeat its source on a grid along its own axes (the
// array duplicates): a count and a spacing per axis.
//
// A source is refused when showing it would lead back to the clone (the clone itself, an ancestor, or
// anything whose subtree or sources reach the clone); the walks through sources stop on a cycle too.
//
// Threads: the ray operations may run on several workers at once; they keep their placements in storage
// of their own call.

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/KTString.h"
#include "scene/C3DObject.h"

class CSceneObject;
class CSceneObjectNameIndex;
class KTTextureBaker;

// Counts of copies beyond the clone along each axis and the distance between neighbouring copies, in the
// clone's frame.
struct KTCloneArraySettings {
    int32_t countX = 0;
    int32_t countY = 0;
    int32_t countZ = 0;
    double spacingX = 0.0;
    double spacingY = 0.0;
    double spacingZ = 0.0;
};

class KTCloneObject : public C3DObject {
    KT_DECLARE_SERIAL(KTCloneObject)
public:
    static constexpr uint32_t kArchiveVersion = 2;

    // Undo and change codes of the array settings.
    enum CloneChangeCode : int {
        changeArrayCountX = 4400,
        changeArrayCountY = 4401,
        changeArrayCountZ = 4402,
        changeArraySpacingX = 4403,
        changeArraySpacingY = 4404,
        changeArraySpacingZ = 4405,
    };

    // Each count is kept within 0 to kMaxArrayCount (the editing page's range); a grid of more than
    // kMaxArrayPlacements places, the clone's own included, is refused.
    static constexpr int32_t kMaxArrayCount = 1000;
    static constexpr int64_t kMaxArrayPlacements = 100000;
    // String resource: why an array was refused.
    static constexpr uint32_t kArrayTooLargeId = 21570;

    // Where an array place lies: the axis whose loop visits it.
    enum ArrayPlace : int { placeX = 0, placeY = 1, placeZ = 2 };

    KTCloneObject();
    // The object part, then bound to the other's source with its key and transform sharing; the array
    // settings, the array group and the baker are not copied.
    KTCloneObject(const KTCloneObject& other);
    KTCloneObject& operator=(const KTCloneObject& other);
    ~KTCloneObject() override;

    // --- Overrides of the object's interface.
    void Serialize(KTArchive& ar) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    void ClearAnimateMode() override;
    void ClearMarked() override;
    CAnimatedObject* Clone() const override;
    // The object's lists, then those of the morph groups of the mesh the clone shows.
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    double GetAnimationEndTime() const override;
    bool HasAnimation() const override;
    bool IsAnimateMode() const override;
    bool IsMarked() const override;
    bool IsChangeBeginning() const override;
    bool IsChangeEnding() const override;
    bool IsUnchanged() const override;
    bool IsChanged() const override;
    void SetAnimateMode() override;
    void SetMarked() override;
    void SetTime(double t) override;
    void BuildBoundsTree() override;
    int AccumulateWorldBounds(KTObjectBounds& bounds, int option, bool withLights, bool withCameras,
                              const C3DObject* excluded) override;
    // The children's spheres and the innermost source's local bounds widened by the array, carried
    // through the clone's transform.
    int UpdateBounds() override;
    // The source's operation at the clone's place, then at each array place with a spacing.
    bool IntersectRay(CTraceState* hits, CTransform* transform) override;
    bool IntersectRayChildren(CTraceState* hits, CTransform* transform) override;
    int ComputeHitSurface(CTraceState* hits, CTransform* transform) override;
    int RemoveAllChildren(bool record) override;
    void UpdateChangeState(double t, uint32_t word = 0) override;
    CBoundingBoxTree* GetBoundsTree() const override;
    // The object's part, then the source's (the answers ORed when beginning).
    bool BeginModelerEdit(KTModeler* modeler) override;
    void EndModelerEdit() override;
    // Picks and the selection hooks go to the source only (no answer without one).
    int ModelerPick(const KTHitStruct& hit, bool set, bool commit, uint32_t bits) override;
    void ModelerMarkSelection() override;
    void ModelerRefresh() override;
    bool ModelerCollectSelectionChanges() override;
    void ModelerSetSelectedMark(bool on) override;
    // The source's mesh, after the source took the clone's names.
    CMeshObject* AsMesh() override;
    void CountSurfaces(C3DSurfaceCounter& counter, bool withChildren) const override;
    int IsClone() const override;
    int IsMesh() const override;
    void ResolveCloneSources(C3DObject* scene) override;
    void RelinkMaterialsToScene() override;
    int GetFaceSurfaceIndex(int face) const override;
    // Drawing: the source's content at the clone's place and at every array place with a spacing.
    bool Draw(CDrawingParameters* parameters) override;
    bool DrawChildren(CDrawingParameters* parameters) override;
    bool DrawSelf(CDrawingParameters* parameters, uint32_t pickName) override;
    bool DrawSecondPass(CDrawingParameters* parameters) override;
    bool CanDraw(CDrawingParameters* parameters, uint32_t option) override;
    // XAML: the clone's own transform and children, and its source's mesh shown under the clone's
    // names. A hidden clone writes nothing.
    void CollectXamlChildren(KTXAML3DExportData& record) override;
    void PrepareXamlNames(KTXAML3DExportData& record, const char* path) override;
    void WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix) override;
    void WriteXamlPaths(KTXAML3DExportData& record, const char* prefix, const char* path,
                        bool withBase = true) override;
    void WriteXamlChildAnimationPaths(KTXAML3DExportData& record, const char* prefix, const char* path) override;
    virtual bool DrawClone(CDrawingParameters* parameters);
    virtual bool DrawCloneSecondPass(CDrawingParameters* parameters);
    // Keeps the clone's children and the source's children in step.
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // --- Source binding.
    // False (and nothing bound) when showing the object would lead back to the clone. Null unbinds.
    virtual bool SetSource(C3DObject* object, CSceneObject* scene);
    // The direct source; with follow, the first object of the chain that is not a clone.
    C3DObject* GetSource(bool follow) const;
    KTString GetSourceKey() const { return sourceKey; }
    void SetSourceKey(const KTString& key) { sourceKey = key; }
    int SharesSourceTransform() const { return sharesSourceTransform; }
    void UseSourceTransform(bool share);
    void CopyTransformToSource();
    void CopyTransformFromSource();
    // Whether showing from would lead to target: from is target, or target is in from's subtree or in
    // that of a source reached from there.
    static bool Reaches(const C3DObject* from, const C3DObject* target);

    // A clone of the object (lights and cameras become copies, composites composite clones), with
    // clones of its children. With a scene the source is registered among its clone sources and its
    // key kept by the clone, so that the clone finds its source again after the scene is loaded; the
    // clones of the children find theirs by position.
    static C3DObject* MakeClone(C3DObject* object, CSceneObject* scene);
    // Registers the source of every clone under root (root included) that would not find it again
    // after loading: bound, without a key and not found by position in a cloned parent.
    static void RegisterUnkeyedSources(C3DObject* root, CSceneObject* scene);
    // Scene-unique names for the object and its subtree, based on the sources' descriptions.
    static void MakeNamesUnique(C3DObject* object, CSceneObject* scene);
    // Depth first from root: the first clone whose direct source is the object.
    static KTCloneObject* FindCloneOf(C3DObject* root, const C3DObject* source);

    // --- Array duplicates. The settings belong to the innermost clone of a chain.
    KTCloneArraySettings* GetArraySettings() const;
    // Takes ownership (null: no array).
    void SetArraySettings(KTCloneArraySettings* settings);
    // Each count is brought into 0 to kMaxArrayCount; false (nothing changed) when the grid would hold
    // more than kMaxArrayPlacements places.
    bool SetArrayCountX(int count);
    bool SetArrayCountY(int count);
    bool SetArrayCountZ(int count);
    void SetArraySpacingX(double spacing);
    void SetArraySpacingY(double spacing);
    void SetArraySpacingZ(double spacing);
    // The number of places of a grid, the clone's own included.
    static int64_t CountArrayPlaces(const KTCloneArraySettings& settings);
    // The explanation shown when an array is refused.
    static KTString GetArrayTooLargeText();
    // Every place but (0, 0, 0) once, x loop outside, z inside, with the axis whose loop visits it.
    static void ForEachArrayPlace(const KTCloneArraySettings& settings,
                                  const std::function<void(ArrayPlace, int, int, int)>& visit);
    // A group holding one real clone per array place (kept until DeleteArrayGroup); null without copies.
    C3DObject* BuildArrayGroup(CSceneObject* scene);
    C3DObject* GetArrayGroup() const { return arrayGroup; }
    void DeleteArrayGroup();
    int GetArrayFlag() const { return arrayFlag; }

    // --- Texture baking.
    // A visible clone bakes the source's mesh at its own place with a baker of its own (replacing the
    // previous one), which the source's mesh is given to draw from; then the children bake. False when
    // a bake was cancelled (the walk stops there).
    bool BakeTextures(const KTTextureBakeSettings* settings) override;
    // A clone of each surface's material named from the clone and the surface index, showing the baked
    // image of that surface, goes to the list; then the children's.
    bool ApplyBakedMaterials(CMaterialList* materials) override;
    KTTextureBaker* GetTextureBaker() const { return textureBaker; }
    // Deletes the clone's baker; a source mesh that draws from it forgets it.
    void DeleteTextureBaker();

private:
    // The names given through an index of the scene's names, built once for the whole subtree.
    static void MakeNamesUnique(C3DObject* object, CSceneObject* scene, CSceneObjectNameIndex& index);
    // MakeClone without the registration: for clones inside a clone, which find their source by
    // position, and for the array copies.
    static C3DObject* MakeCloneTree(C3DObject* object, CSceneObject* scene);
    // Whether loading finds the source by position: the parent is a clone and its source's child at
    // this clone's index is the source.
    bool FindsSourceByPosition() const;
    bool SetArrayCount(int axis, int count, int code);
    void SetArraySpacing(int axis, double spacing, int code);
    bool ApplyCloneRecord(KTUndoData* record);
    // Refused: an array whose counts or place count are out of range.
    static void CheckLoadedArray(KTCloneArraySettings& settings, KTArchive& ar);
    // The source's ray operation at every array place with a spacing; true at the first hit.
    template <class Op> bool AtArrayPlaces(CTransform* transform, Op op) const;
    template <class DrawOne> bool DrawArrayCopies(CDrawingParameters* parameters, DrawOne drawOne);
    // Under the clone's matrix (pushed, and popped once whatever failed): drawOne at the clone's place,
    // then at every array place.
    template <class DrawOne> bool DrawAtPlaces(CDrawingParameters* parameters, DrawOne drawOne);
    void MirrorSourceChange(C3DObject* child, int listChange);
    void MirrorOwnChange(C3DObject* child, int listChange);
    CSceneObject* GetOwnScene() const;

    C3DObject* source = nullptr;
    KTString sourceKey;
    int32_t sharesSourceTransform = 0;
    std::unique_ptr<KTCloneArraySettings> arraySettings;
    int32_t arrayFlag = 0;
    C3DObject* arrayGroup = nullptr;
    // Child changes are not mirrored while above 0.
    int muted = 0;
    // The baker of the last bake; owned.
    KTTextureBaker* textureBaker = nullptr;
};
