#pragma once
// CSceneObject: the root of a scene's object tree. Besides being a group like any C3DObject it holds what
// belongs to the whole scene: the user cameras and lights (children, listed), the view cameras and
// system lights (the scene is their parent but they are not children), the scene's materials, the
// sources that clones show, the environment, the background and ambient colours and the ray tracer's
// limits. Time, animate mode, marks, key scaling and undo reach the objects outside the child tree
// through the scene's overrides.
//
// Threads: the scene belongs to the user-interface thread; render workers only read it.

#include <cstdint>

#include "foundation/KTString.h"
#include "movie/CColor.h"
#include "scene/C3DObject.h"

class C3DObjectList;
class CCameraObject;
class CEnvironment;
class KTTraceRay;
class CFinish;
class CLightObject;
class CRay;
class CTraceState;
class CMaterial;
class CMaterialList;
class CUniqueID;
class KTModeler;
class KTUndoMapStringToUndoObject;
class KTXAML3DExportData;

// The hooks through which the scene reaches the modeler editing it (installed by the modeler, whose
// folder the engine does not include): its current tool's index, the selection mode it picks in and
// its overlay drawn after the second pass.
struct KTSceneModelerHooks {
    int (*currentToolIndex)(const KTModeler* modeler) = nullptr;
    int (*pickMode)(const KTModeler* modeler) = nullptr;
    void (*drawOverlay)(KTModeler* modeler, const CDrawingParameters& parameters) = nullptr;
};

class CSceneObjectNameIndex;

class CSceneObject : public C3DObject {
    KT_DECLARE_SERIAL(CSceneObject)
public:
    static constexpr uint32_t kArchiveVersion = 6;

    // String resources.
    static constexpr uint32_t kDefaultNameId = 21520;
    static constexpr uint32_t kDefaultCameraNameId = 21521;
    static constexpr uint32_t kPointLightNameId = 21510;
    static constexpr uint32_t kSpotLightNameId = 21511;
    static constexpr uint32_t kNumberedObjectNameId = 21248;
    static constexpr uint32_t kDefaultEnvironmentNameId = 21223;
    static constexpr uint32_t kDefaultSurfaceNameId = 21240;
    static constexpr uint32_t kAddObjectStepId = 21801;

    // Scene flags.
    static constexpr uint32_t kBackgroundChanged = 0x1;
    static constexpr uint32_t kEnvironmentBackground = 0x2;
    static constexpr uint32_t kLightsInBounds = 0x4;
    static constexpr uint32_t kCheckerBackdrop = 0x10000000;
    static constexpr uint32_t kMissingMaterialPreviews = 0x20000000;

    // Change codes.
    enum SceneChangeCode : int {
        changeEnvironment = 3100,
        changeBackgroundColor = 3101,
        changeAmbientColor = 3102,
        changeSystemLights = 3103,
    };

    static constexpr double kDefaultTraceThreshold = 1.0 / 255.0;
    static constexpr int32_t kDefaultLightLimit = 16;
    static constexpr int32_t kDefaultTraceDepth = 10;

    // A new scene: two system lights, the default environment, one surface without material, animate
    // mode off and nothing marked.
    CSceneObject();
    // The object part with its children, the settings, clones of the system lights and view cameras.
    CSceneObject(const CSceneObject& other);
    // The object part with its children; the system lights and view cameras only when asked (else the
    // settings alone).
    CSceneObject(const C3DObject& other, bool withLightsAndCameras);
    // The named and object parts (no children), the settings, the system lights and view cameras.
    CSceneObject& operator=(const CSceneObject& other);
    ~CSceneObject() override;

    // --- Overrides of the object's interface.
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    void ClearAnimateMode() override;
    void ClearMarked() override;
    // A scene without system lights and view cameras.
    CAnimatedObject* Clone() const override;
    void ClearAnimation(bool withChildren) override;
    double GetAnimationEndTime() const override;
    bool HasAnimation() const override;
    void ScaleKeyTimes(double factor) override;
    void SetAnimateMode() override;
    void SetMarked() override;
    void SetTime(double t) override;
    void UpdateChangeState(double t, uint32_t word = 0) override;
    // The object's bounds; when they could be found, the system lights are placed around them.
    int UpdateBounds() override;
    // The children's bounds without cameras, and without lights unless scene flag 0x4 is set; then every
    // view camera's own bounds. True even without children.
    bool UnionChildrenSpheres() override;
    uint32_t GetDefaultNameId() const override;
    KTString MakeUniqueName(const KTString& base) override;
    int RemoveChild(C3DObject* child, int fromLists) override;

    // --- OpenGL drawing. Draw sets the GL lights up (unless flag 0x10000000 or 0x20000000), draws the
    // tree and then a view camera that is not a child; DrawSelf draws the background and the grid in the
    // first pass; CanDraw clears to the view's background in the second drawing of the modeler's
    // passes; DrawSecondPass adds the world axes (flag 0x100000). The scene has no axes glyph.
    bool Draw(CDrawingParameters* parameters) override;
    bool DrawSelf(CDrawingParameters* parameters, uint32_t pickName) override;
    bool CanDraw(CDrawingParameters* parameters, uint32_t option) override;
    bool DrawSecondPass(CDrawingParameters* parameters) override;
    bool DrawAxesGlyph(CDrawingParameters* parameters) override;
    // GL lights from GL_LIGHT0 up for the switched-on system lights, then lights; the rest disabled.
    int SetupGLLights(CDrawingParameters* parameters);
    // The system lights' glyphs at the distance along their axes (the lighting trackball); 1.
    int DrawSystemLightGlyphs(CDrawingParameters* parameters, double distance);
    // The background colour, or the checkerboard of thumbnails (scene flag 0x10000000).
    int DrawBackground(CDrawingParameters* parameters);
    void ClearViewBackground(CDrawingParameters* parameters);
    int DrawCheckerBackdrop(CDrawingParameters* parameters);
    // The reference grid on the planes the camera's standard view shows, with the axis lines.
    int DrawGrid(CDrawingParameters* parameters);
    // The world-axes gizmo: letters and handles, picked under (the scene, 0, 6) and 1 to 4.
    bool DrawWorldAxes(CDrawingParameters* parameters);
    void DrawAxisLabels(CDrawingParameters* parameters, double k, double size);
    void DrawAxisHandles(CDrawingParameters* parameters, double k, double size);
    CMaterialList* GetSceneMaterialList() override;

    // --- XAML 3D output. WriteXamlScene writes the whole document (container, camera, lights, objects,
    // resources and storyboard) to the settings' output as seen by the camera of the drawing parameters
    // (or the given camera); false with the settings' error text set when it refuses (a frame rate not
    // above 0) or a part failed. Nothing of the scene is changed.
    bool WriteXamlScene(KTXAML3DExportData& settings, CDrawingParameters* parameters);
    bool WriteXamlScene(KTXAML3DExportData& settings, CCameraObject* camera);
    void PrepareXamlNames(KTXAML3DExportData& settings, const char* basePath, CCameraObject* camera);
    void WriteXamlPaths(KTXAML3DExportData& settings, const char* prefix, const char* path,
                        bool withBase = true) override;
    void WriteXamlStoryboard(KTXAML3DExportData& settings, const char* indent, int container, CCameraObject* camera);
    void WriteXamlTriggers(KTXAML3DExportData& settings, const char* indent, int container, CCameraObject* camera,
                           bool inlineForm);
    // The near and far distances that keep the scene's bounding sphere in view over the animation; 1.
    int GetDepthRangeOverAnimation(KTObjectBounds& bounds, CCameraObject* camera, double& nearOut, double& farOut);
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // --- Adding objects, cameras and lights.
    // A child added in one undo step, then registered; 0 when the child is refused.
    int AddObject(C3DObject* object, bool center, bool name, bool keepRecording);
    // Prepares an object that has just entered the tree: materials, name, rebuild, centring, modes, time.
    void RegisterAddedObject(C3DObject* object, bool center, bool name, bool keepRecording);
    CCameraObject* AddNewCamera(bool relabel, bool keepRecording);
    // Null at the light limit.
    CLightObject* AddNewLight(bool spot, bool relabel, bool keepRecording);
    CLightObject* CreateSystemLight(bool spot);
    CCameraObject* CreateViewCamera(const KTString& name);
    // Copies of the list's lights become the system lights; the light limit is not consulted.
    void ReplaceSystemLights(const C3DObjectList* objects);
    bool CanAddLight() const;
    void AddToCameraList(C3DObject* object);
    void AddToLightList(C3DObject* object);
    void AddToSystemLightList(C3DObject* object);
    void RemoveAllViewCameras();
    void RemoveAllSystemLights();

    // Every system light forgets its occluder and is placed around the scene.
    void PlaceSystemLights();
    // Hands every system light and light the viewer's inverse world transform (none without a viewer)
    // for its placement; drawing, rendering and tracing call it first.
    void SetupLightsForViewer(const C3DObject* viewer);
    // The colour a scene ray tracer's ray sees when it hits nothing: the background, black and clear for
    // a transmitted ray without the environment background, the environment along reflected rays.
    void ShadeMissedTraceRay(void* context, KTTraceRay& ray) const;

    // --- Double-precision ray tracing in world space, on the trace state's current ray.
    // Traces the current ray: the children are intersected (unless the hit is known) and the hit or the
    // miss is shaded; nothing beyond the maximum depth or below the trace threshold.
    void TraceRay(CTraceState* stack);
    // The colour of a ray that hit nothing (as ShadeMissedTraceRay).
    void ShadeMissedRay(CTraceState* stack, CRay& ray) const;
    // The hit object completes the hit record and shades it.
    void ShadeRayHit(CTraceState* stack);
    // The light loop at the current hit: every switched-on system light, then every light.
    void TraceLights(const CFinish& finish, CTraceState* stack, double weight);
    void AddLightContribution(CLightObject* light, CRay& lightRay, CRay& hitRay, int number,
                              const CVector& view, const CFinish& finish, CTraceState* stack, double weight);
    // The current (light) ray's colour filtered through every occluder up to the light, nearest first;
    // true when the light is blocked. The blocker is remembered in the trace state (per thread).
    bool TestShadow(CLightObject* light, CTraceState* stack);
    bool IsShadowed(CTraceState* stack);
    void TestShadowWithBias(CLightObject* light, CTraceState* stack);
    void ContinueShadowRay(CTraceState* stack, bool toggleMedium);
    // Secondary rays from the current hit; their colours are added to the current ray.
    void TraceReflection(const CColor& factor, CTraceState* stack, double weightFactor);
    void TraceRefraction(const CFinish& finish, CTraceState* stack);
    // The hierarchy over the children without object flag 0x800000.
    void BuildBoundsTree() override;
    // Every child intersects the current ray (through the hierarchy when built); true on a hit.
    bool IntersectSceneChildren(CTraceState* stack);

    // --- Finding.
    C3DObject* FindCamera(const char* name) const;
    C3DObject* FindLight(const char* name, bool byExportName) const;
    // One index over the view cameras, then the cameras.
    C3DObject* GetCameraByIndex(int index) const;
    C3DObject* GetCamera(int index) const;
    C3DObject* GetLight(int index) const;
    C3DObject* GetViewCamera(int index) const;
    C3DObject* GetSystemLight(int index) const;
    // Only materials that the tree uses.
    CMaterial* FindMaterialByName(const char* name, bool byIdentifier) const;
    CMaterial* FindMaterialById(const CUniqueID& id, bool mustBeUsed) const;
    double GetLargestObjectRadius() const;

    // --- Materials.
    void AddMaterial(CMaterial* material);
    // Drops the materials that nothing but the list holds.
    void PurgeUnusedMaterials();
    bool AnyMaterialUsesImage() const;
    void ReleaseMaterialTextures();
    void ReleaseMaterialTexturesOfContext(class KTGLRenderingContext* context);
    // Only while the flag of missing previews is set; percent = 100 * done / count.
    void RenderMissingMaterialPreviews(void* target, void (*progress)(void* target, int percent));

    // --- Clone sources.
    // The key under which the source is kept (registered on first use).
    KTString RegisterCloneSource(C3DObject* source);
    void PurgeUnusedCloneSources();

    // --- Colours, environment and background state.
    void SetBackgroundColor(const CColor& color);
    void SetAmbientColor(const CColor& color);
    void SetEnvironment(CEnvironment* environment);
    CColor GetBackgroundColor() const { return backgroundColor; }
    CColor GetAmbientColor() const { return ambientColor; }
    CEnvironment* GetEnvironment() const { return environment; }
    void BeginPreviewBackground();
    void EndPreviewBackground();

    // --- Names.
    bool IsNameAvailable(const char* name);
    KTString MakeUniqueName(const KTString& base, const C3DObject* exclude);
    // The same name, the objects' names read from an index of this scene (which learns what it finds).
    KTString MakeUniqueName(const KTString& base, const C3DObject* exclude, CSceneObjectNameIndex& index);
    bool IsMaterialNameAvailable(const char* name) const;
    KTString MakeUniqueMaterialName(const KTString& base, const CMaterial* exclude) const;
    bool MakeMaterialNamesUnique();

    // --- Export names.
    // Every material, in list order ("Mat" and digits for an empty name).
    void MakeMaterialExportNames(int limit, const KTString& forbidden);
    // Every system light: "TrackBall", numbered when taken.
    void NameSystemLightsForExport(int limit, const KTString& forbidden);
    void ClearSystemLightExportNames();
    // The base when no object, light (or, for materials, material in use) has it as export name; else
    // the base numbered from its trailing digits, then random names, then "Object101" counted on.
    KTString MakeUniqueExportName(const KTString& base, int limit, const KTString& forbidden,
                                  bool forMaterials);
    bool IsExportNameTaken(const KTString& name, bool forMaterials);

    // --- Members.
    C3DObjectList* GetCameraList() const { return cameras; }
    C3DObjectList* GetLightList() const { return lights; }
    C3DObjectList* GetViewCameraList() const { return viewCameras; }
    C3DObjectList* GetSystemLightList() const { return systemLights; }
    CMaterialList* GetMaterialList() const { return materials; }
    KTUndoMapStringToUndoObject* GetCloneSources() const { return cloneSources; }
    double GetTraceThreshold() const { return traceThreshold; }
    int32_t GetMinimumTreeSize() const { return minimumTreeSize; }
    int32_t GetTreeChildCount() const { return treeChildCount; }
    int32_t GetDeepestTraceDepth() const { return deepestTraceDepth; }
    void SetDeepestTraceDepth(int32_t depth) { deepestTraceDepth = depth; }
    int32_t GetExcludedChildCount() const { return excludedChildCount; }
    int32_t GetLightLimit() const { return lightLimit; }
    int32_t GetMaximumTraceDepth() const { return maximumTraceDepth; }
    void SetMaximumTraceDepth(int32_t depth) { maximumTraceDepth = depth; }
    uint32_t GetSceneFlags() const { return sceneFlags; }
    void SetSceneFlagBits(uint32_t bits) { sceneFlags |= bits; }
    void ClearSceneFlagBits(uint32_t bits) { sceneFlags &= ~bits; }
    KTModeler* GetActiveModeler() const { return activeModeler; }
    void SetActiveModeler(KTModeler* modeler) { activeModeler = modeler; }
    static void SetModelerHooks(const KTSceneModelerHooks& hooks);

private:
    void InitSceneLists();
    void CopySceneSettings(const CSceneObject& other);
    void CopyLightsAndViewCameras(const CSceneObject& other);
    void CopyChildrenAndMaterials(const C3DObject& other);
    void CreateDefaultSystemLights();
    void ApplySceneRecord(KTUndoData* record);
    void ReleaseEnvironment();

    // Archive readers (one per stored version) and their steps.
    void StoreRecord(KTArchive& ar);
    void LoadVersion1Or2(KTArchive& ar, uint32_t version);
    void LoadVersion3(KTArchive& ar);
    void LoadVersion4To6(KTArchive& ar, uint32_t version);
    void LoadObjectPart(KTArchive& ar);
    void LoadMaterials(KTArchive& ar);
    void LoadEnvironment(KTArchive& ar);
    void LoadViewCameras(KTArchive& ar);
    void LoadSystemLights(KTArchive& ar);
    void UpgradeViewCameras();
    void UpgradeSystemLights();

    double traceThreshold = kDefaultTraceThreshold;
    CColor backgroundColor;
    int32_t minimumTreeSize = 0;
    int32_t treeChildCount = 0;
    CEnvironment* environment = nullptr;
    CColor ambientColor;
    int32_t deepestTraceDepth = 0;
    int32_t excludedChildCount = 0;
    int32_t lightLimit = kDefaultLightLimit;
    int32_t maximumTraceDepth = kDefaultTraceDepth;
    uint32_t sceneFlags = 0;
    C3DObjectList* cameras = nullptr;
    C3DObjectList* lights = nullptr;
    C3DObjectList* viewCameras = nullptr;
    C3DObjectList* systemLights = nullptr;
    CMaterialList* materials = nullptr;
    KTModeler* activeModeler = nullptr;
    KTUndoMapStringToUndoObject* cloneSources = nullptr;
};

KTObject* CreateSceneObject();
