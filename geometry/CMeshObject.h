#pragma once
// CMeshObject: the scene object that holds a triangle mesh and the base of every solid geometry object.
// It adds to C3DObject the vertex, normal and triangle arrays, the smoothing settings, the vector-render
// styles, the edge map, the morph groups, the draw list of the OpenGL views and the state the polygon
// modeler keeps on the mesh it edits. Derived objects refill the arrays in BuildGeometry and finish
// them through FinishGeometry (edge map, normals), UpdateTrianglePlanes and RebuildDrawList.
//
// Threads: building, editing and drawing run on the user-interface thread; render workers only read.

#include <cstdint>
#include <vector>

#include "foundation/KTArray.h"
#include "geometry/CMeshTriangleArray.h"
#include "geometry/CMeshVertexArray.h"
#include "geometry/CSVectorArray.h"
#include "geometry/KTMeshVertexNormalArray.h"
#include "geometry/KTModelerEdgeMap.h"
#include "movie/KTVectorStyles.h"
#include "render/KTTrianglePicker.h"
#include "scene/C3DObject.h"

class CColor;
class CDrawingParameters;
class KTMeshMorphGroup;
class KTMeshMorphGroupList;
class KTModeler;
class KTMeshModelerLink;
class KTTraceRay;
struct KTExactHit;
struct KTExactRay;
struct KTExactTexture;

// The hook through which the mesh reaches the modeler editing it (installed by the modeler, whose
// folder the engine does not include): the modeler's link.
struct KTMeshModelerHooks {
    KTMeshModelerLink* (*link)(KTModeler* modeler) = nullptr;
};

// One corner of the draw list: position, normal and texture coordinate.
struct KTMeshDrawVertex {
    CSVector position;
    CSVector normal;
    float u = 0.0f;
    float v = 0.0f;
};

class CMeshObject : public C3DObject {
    KT_DECLARE_SERIAL(CMeshObject)
public:
    static constexpr uint32_t kArchiveVersion = 9;
    // A mesh holds at most this many vertices and triangles (indices are 16-bit, 0xFFFF is none).
    static constexpr int kMaxElements = 65534;
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr float kEmptyMinimum = 2e10f;

    // Mesh flags.
    static constexpr uint32_t kBoundsValid = 0x4;
    static constexpr uint32_t kNormalsValid = 0x8;
    static constexpr uint32_t kSmoothingGroupsV1 = 0x40;
    static constexpr uint32_t kTextured = 0x80;
    static constexpr uint32_t kSmoothingOnV1 = 0x100;
    static constexpr uint32_t kDrawingFlag = 0x200;
    static constexpr uint32_t kStoresGeometry = 0x10000000;
    static constexpr uint32_t kOwnsGeometry = 0x20000000;

    // Modeler flag word.
    static constexpr uint32_t kVerticesChanged = 0x10000000;
    static constexpr uint32_t kEdgesChanged = 0x20000000;
    static constexpr uint32_t kFacesChanged = 0x40000000;
    static constexpr uint32_t kGeometryChanged = 0x80000000;
    static constexpr uint32_t kAllChanged = 0xF0000000;
    static constexpr uint32_t kGeneratingMesh = 0x1000000;
    // Object-level marks of mode 6.
    static constexpr uint32_t kObjectHighlighted = 0x1;
    static constexpr uint32_t kObjectSelectedInModeler = 0x2;
    static constexpr uint32_t kObjectPending = 0x10;

    // Smoothing modes.
    enum SmoothingMode : int { smoothNone = 0, smoothGroups = 1, smoothAngle = 2 };

    // Undo and change codes.
    enum MeshChangeCode : int {
        changeSmoothingMode = 2400,
        changeSmoothingAngle = 2401,
        changeTextured = 2402,
        changeSnapshot = 2403,
        changeConverted = 2404,
        changeMorphed = 2405,
        changeModelerFinished = 2406,
        // The whole vector styles assigned (SetVectorStyles).
        changeVectorStyles = 2407,
    };
    // String resources.
    static constexpr uint32_t kDefaultNameId = 21515;
    // Codes of the modeler view's notifications the mesh sends.
    static constexpr int kNotifyGeometryChanged = 3;
    static constexpr int kNotifyMorphGroupsDropped = 4;
    static constexpr int kNotifyEdgeLists = 0;
    static constexpr int kNotifyFaceLists = 1;
    static constexpr int kNotifyVertexLists = 2;
    static constexpr int kNotifyDrawList = 6;
    static constexpr int kNotifyObjectRotated = 10;

    CMeshObject();
    // Copies the other mesh's settings and, when it owns its geometry, the geometry (CopyMeshSettings);
    // the morph groups are not copied.
    CMeshObject(const CMeshObject& other);
    CMeshObject& operator=(const CMeshObject& other);
    ~CMeshObject() override;

    // --- C3DObject operations the mesh overrides.
    // (GetRuntimeClass: the instance's class word when set, else CMeshObject's record.)
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    // Always a CMeshObject, whatever this object's class.
    CAnimatedObject* Clone() const override;
    void SetTime(double t) override;
    // The object's animation cut to first keys, then every morph group's, each group evaluated again.
    void ClearAnimation(bool withChildren) override;
    int AccumulateWorldBounds(KTObjectBounds& bounds, int option, bool withLights, bool withCameras,
                              const C3DObject* excluded) override;
    int UpdateBounds() override;
    // With the bake switch on, the mesh makes its own baker (freeing the previous one it made) and runs
    // it; then the children bake. False when a bake was cancelled (the walk stops there).
    bool BakeTextures(const KTTextureBakeSettings* settings) override;
    // A clone of each surface's material, named from the mesh and the surface index, showing the baked
    // image of that surface (when there is a baker), goes to the list; then the children's.
    bool ApplyBakedMaterials(CMaterialList* materials) override;

    // --- XAML output: a Model3DGroup with one GeometryModel3D per surface, MeshGeometry3D resources
    // from the unique corners of each surface, and the morph animations of positions and normals. The
    // per-surface data lives from PrepareXamlNames to the matching CollectXamlChildren.
    void CollectXamlChildren(KTXAML3DExportData& record) override;
    void PrepareXamlNames(KTXAML3DExportData& record, const char* path) override;
    void WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix) override;
    void WriteXamlPaths(KTXAML3DExportData& record, const char* prefix, const char* path, bool withBase = true) override;
    void WriteXamlChildAnimationPaths(KTXAML3DExportData& record, const char* prefix, const char* path) override;
    virtual void WriteXamlMorphAnimations(KTXAML3DExportData& record, const char* prefix, const char* path);
    // The group of WriteXamlModelGroup under the names, transform and children of the owner (a clone
    // shows the mesh as itself).
    void WriteXamlMeshGroup(KTXAML3DExportData& record, const char* prefix, C3DObject* owner);
    // The mesh's parts of the passes: the per-surface data (counted), and the surfaces' material and
    // morph animations.
    void AcquireXamlSurfaceData(KTXAML3DExportData& record);
    void ReleaseXamlSurfaceData();
    void WriteXamlSurfaceAnimations(KTXAML3DExportData& record, const char* prefix, const char* path,
                                    const C3DObject* owner);
    // The material a surface is written with: with baked textures the baked copy made for the owner (a
    // clone shows the mesh as itself) when there is one, else the surface's own.
    CMaterial* GetXamlSurfaceMaterial(KTXAML3DExportData& record, int surfaceIndex, const C3DObject* owner);
    // The unique corners of a surface and three corner indices per triangle; the triangle count (0 and
    // nothing built unless the normals are valid). Texture points come from the mesh's baker when it has
    // one, else from the surface's mapping when its material shows an image; v is written as 1 - v.
    int BuildXamlSurfaceData(int surfaceIndex, CSurfaceMaterial* surface, KTMeshVertexNormalArray& corners,
                             std::vector<uint32_t>& indices);
    void WriteXamlMeshGeometry(KTXAML3DExportData& record, const char* prefix, int surfaceIndex,
                               CSurfaceMaterial* surface, const char* key);
    void WriteXamlPositionsKey(KTXAML3DExportData& record, const char* prefix, int surfaceIndex, double seconds);
    void WriteXamlNormalsKey(KTXAML3DExportData& record, const char* prefix, int surfaceIndex, double seconds);
    // "%sGR%u" of the XAML name and the XAML index + surface + 1.
    KTString GetXamlSurfaceName(int surfaceIndex) const;
    // Appends this mesh placed by its world transform, then its children, to the target; 0, 1 or 2.
    int AppendGeometryTo(CMeshObject* mesh) override;
    int Regenerate() override;
    C3DObject* Duplicate() override;
    uint32_t GetDefaultNameId() const override;
    CMeshObject* AsMesh() override;
    void CountSurfaces(C3DSurfaceCounter& counter, bool withChildren) const override;
    int IsMesh() const override;
    int ContainsPoint(const CVector& point) const override;
    int TransformKeys(const CMatrix& m) override;
    int RemoveChild(C3DObject* child, int option) override;
    int ScaleGeometry(double factor) override;
    int GetFaceSurfaceIndex(int face) const override;
    // The C3DObject behaviour, then the draw list again when the materials project the coordinates.
    void RelinkMaterialsToScene() override;
    // The C3DObject behaviour extended by the morph groups' weight animations.
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    double GetAnimationEndTime() const override;
    bool HasAnimation() const override;
    void ScaleKeyTimes(double factor) override;
    bool HasMorphAnimation() const override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;
    // The mesh in the views: filled (drawing flags 0x1, 0x2, 0x4) and wire frame (0x8) under the pick
    // name (0: the mesh's own) and name 0, stippled and tinted when hidden or locked objects are
    // marked (0x800000); then the selection box. A hidden mesh draws only under flag 0x8000.
    bool DrawSelf(CDrawingParameters* parameters, uint32_t pickName) override;
    // In the modeler (object flag 0x8000000): the mesh with the modeler's overlays, or in pick drawing
    // its elements under the names (object, mode, kind, index). The name is the pick name of the
    // object drawing the mesh (a clone), 0 for the mesh itself. Always 1.
    bool CanDraw(CDrawingParameters* parameters, uint32_t name) override;
    // Not drawn for a mesh selected at object level in component editing, unless the second drawing
    // flag word has bit 0x4.
    bool DrawChildrenSecondPass(CDrawingParameters* parameters) override;

    // --- The modeler's edit. Begin takes the modeler (all lists stale, each morph group's selected
    // target into its vertices); End drops it and cleans the geometry up (a plain mesh loses bad
    // triangles, loose vertices, unused normals and empty surfaces) and notifies 2406.
    bool BeginModelerEdit(KTModeler* modeler) override;
    void EndModelerEdit() override;
    // A pick result routed by the selection mode to the selection operations; see ModelerPick in the
    // selection file. A hit naming no element of the mesh changes nothing.
    int ModelerPick(const KTHitStruct& hit, bool set, bool commit, uint32_t bits) override;
    // Highlights remembered as pending marks (0x1 becomes 0x10), then the children.
    void ModelerMarkSelection() override;
    // ClearSelection; in mode 6 the object-level selection goes and the modeler hears that none is
    // selected.
    void ModelerRefresh() override;
    // Whether any highlight differs from its pending mark; the marks are cleared.
    bool ModelerCollectSelectionChanges() override;
    // Every highlighted element of the mode gets the selection bit set (on) or cleared.
    void ModelerSetSelectedMark(bool on) override;

    // --- Operations CMeshObject adds.
    // The local bounds from the vertices, always rescanned (the cache is left alone); 1.
    virtual int ComputeOwnBounds();
    // Edge map (when missing), all normals and, outside the modeler, the draw list; 1.
    virtual int FinishGeometry();
    // FinishGeometry's edge map and normals without the draw list, for a builder that has the draw list
    // made later (a mesh about to be added to a scene, which rebuilds it).
    void FinishNormals();
    // Drawing in the OpenGL views through vertex arrays over the draw list, one glDrawElements per
    // surface. The first pass draws the opaque surfaces and notes in the parameters whether a
    // transparent one was met; the second pass (flag 0x10000000) draws only the transparent ones. Pick
    // drawing (flag 0x80000000) draws triangle t under the names 2, t. Both answer 1.
    virtual int DrawWireframe(CDrawingParameters* parameters);
    virtual int DrawFilled(CDrawingParameters* parameters);
    // The material of the surface for this pass (false: the surface is not drawn in it); -1 gives the
    // modeler's overlay material (outline, highlight or plain colours).
    bool ApplySurfaceMaterialGL(CDrawingParameters* parameters, int surface, bool selected, bool highlight,
                                bool outline, uint32_t passFlags);
    // A new plain mesh carrying a copy of this geometry (the undo snapshot).
    virtual CMeshObject* ConvertToPlainMesh();
    // Lit corner colours for the vector renderer, three per triangle in triangle order, from the lights
    // of the camera's scene (the eye at the camera), with the mesh placed by the world transform.
    // Corners whose surface has no material are left as they are; nothing without a camera. Sets mesh
    // flag 0x200 when a colour is translucent. 1.
    virtual int ShadeCornerColors(CDrawingParameters* context, CColor* colors, const CTransform& world);
    // One pattern colour per triangle, at its centroid (black without a material); 1.
    int ShadeFaceColors(CColor* colors) const;

    // --- Ray tracing (the scene model's tracer; read-only on the mesh, so worker threads may share it).
    // The hierarchy over the triangles (leaf data: index + 1) and the children.
    void BuildBoundsTree() override;
    // The hit triangle of the current ray, again.
    bool IntersectRay(CTraceState* hits, CTransform* transform) override;
    // The mesh (its triangles through the hierarchy when built, and its children) against the current
    // ray; a hit is recorded in the current ray. The transform places the mesh in the ray's space.
    // Final: the hierarchy walk tests the mesh's own triangles as this does, without calling it.
    bool IntersectRayChildren(CTraceState* hits, CTransform* transform) final;
    // Shading normal, local point and normal, texture coordinates of the current hit on this mesh; 1.
    int ComputeHitSurface(CTraceState* hits, CTransform* transform) override;
    // The local ray against triangle t; a hit nearer than the record's is recorded in it.
    int IntersectTriangle(CRay& record, const CRay& local, int triangle);

    // --- Exact shapes: a primitive with a closed-form surface finds its nearest hit in FindExactHit, and
    // both tracers ask the shape rather than the triangles it covers (a lathe's caps stay triangles).
    // A plain mesh, and a primitive once converted, has none.
    virtual bool HasExactShape() const { return false; }
    // Whether the scene model's tracer takes the shape for the covered triangles, which then stay out of
    // the hierarchy; as HasExactShape unless the shape decides otherwise.
    virtual bool TracesExactShape() const { return HasExactShape(); }
    virtual bool ExactShapeCovers(const KTMeshTriangle& triangle) const;
    // The nearest hit of the local ray whose world-ray parameter lies below the limit.
    virtual bool FindExactHit(const KTExactRay& ray, double limit, KTExactHit& hit) const;
    // The texture coordinates the mesh's own mapping gives at a hit of FindExactHit (before any texture
    // transform of the triangles); false when the shape has none.
    virtual bool ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const;
    // The scene ray tracer (single precision): -1 without an exact shape or for a polygon hit on a
    // triangle the shape does not cover; else 0 or 1. Mode 1 (shadows) looks for a hit before the ray's
    // distance and sets only the hit point; mode 0 takes the shape anywhere in the scene (the refinement
    // of a polygon hit) and sets distance, hit point and normal, and on a textured mesh the texture
    // coordinates of the shape's mapping.
    int IntersectAnalytic(KTTraceRay& ray, const CTransform& transform, int mode) override;
    // The scene model's tracer (double precision): -1 without an exact shape; else a hit nearer than the
    // ray's distance is recorded with its local point and normal and its world normal, and on a textured
    // mesh the texture coordinates of the shape's mapping.
    int IntersectAnalyticShape(CRay* ray, CTransform* transform) override;
    void GetTriangleBox(int triangle, CBoundingBox& box) const;
    // The computed texture coordinates of corners 0, 1, 2 (the first two swapped for a flipped triangle
    // when followFlip is set).
    void GetCornerTextureCoordinates(int triangle, float u[3], float v[3], bool followFlip) const;
    // Ensures the normals, then every triangle's plane data; 1.
    virtual int UpdateTrianglePlanes();
    // The builder hook: derived objects refill the arrays, then call this base; 0.
    virtual int BuildGeometry();
    // Makes a derived object an editable plain mesh; false when it already is one.
    // Appends this mesh, placed relative to the ancestor, and its children to the target; 0, 1 or 2.
    virtual int AppendToAncestorMesh(CMeshObject* target, C3DObject* ancestor);
    virtual bool ConvertToMesh(bool record);
    virtual void CopyGeometryFrom(const CMeshObject& other);

    // --- Settings and copies.
    void CopyMeshSettings(const CMeshObject& source);
    uint32_t GetMeshFlags() const { return meshFlags; }
    void SetMeshFlagBits(uint32_t bits) { meshFlags |= bits; }
    void ClearMeshFlagBits(uint32_t bits) { meshFlags &= ~bits; }
    bool IsTextured() const { return (meshFlags & kTextured) != 0; }
    // True for an object of a derived class that was not converted to a plain mesh.
    bool IsDerivedMesh() const;

    // --- Arrays.
    CMeshVertexArray& GetVertices() { return vertices; }
    const CMeshVertexArray& GetVertices() const { return vertices; }
    CSVectorArray& GetNormals() { return normals; }
    const CSVectorArray& GetNormals() const { return normals; }
    CMeshTriangleArray& GetTriangles() { return triangles; }
    const CMeshTriangleArray& GetTriangles() const { return triangles; }
    int GetVertexCount() const { return vertices.GetSize(); }
    int GetTriangleCount() const { return triangles.GetSize(); }
    KTMeshTriangle& GetTriangle(int i) { return triangles[i]; }
    const KTMeshTriangle& GetTriangle(int i) const { return triangles[i]; }
    KTModelerEdgeMap& GetEdgeMap() { return edgeMap; }
    const KTModelerEdgeMap& GetEdgeMap() const { return edgeMap; }
    KTVectorStyles& GetVectorStyles() { return vectorStyles; }
    const KTVectorStyles& GetVectorStyles() const { return vectorStyles; }
    // The styles replaced as one undoable change: the previous styles are recorded whole, then the
    // change is notified. Nothing when they are equal.
    void SetVectorStyles(const KTVectorStyles& styles);
    const KTArray<KTMeshDrawVertex>& GetDrawList() const { return drawList; }
    KTMeshMorphGroupList* GetMorphGroups() const { return morphGroups; }
    int GetActiveMorphGroupIndex() const { return activeMorphGroup; }

    // --- Building.
    // Init, modeler flags 0x7200, groups 1, surface 0; the triangle's index.
    int AddTriangle();
    void SetTriangleSurface(int surface, int triangle);
    // A vertex with flags 0 at the position; its index.
    int AddVertex(const CSVector& position);
    // Refills the draw list and every surface's index list; the number of triangles.
    int RebuildDrawList();
    // The nearest triangle that the segment from..to (the mesh's own frame) crosses in the draw list,
    // its parameter along the segment in at; -1 when none. Ties go to the lowest triangle.
    int PickTriangle(const CSVector& from, const CSVector& to, float& at);
    // In a GL selection pass, the triangle under the centre of the box × box pick window (0 when none).
    int PickTriangleInWindow(int box);
    // Counts to 0 and fresh lookup tables on the vertex and normal arrays.
    void ResetGeometry();
    void DropLookupTables();
    // Empties the arrays and surfaces and the modeler's index lists.
    void ClearGeometry();

    // --- Bounds and queries (boxes in the mesh's frame; empty corners keep the sentinels).
    int GetVertexBounds(CSVector& min, CSVector& max) const;
    int GetSelectedVertexBounds(CSVector& min, CSVector& max) const;
    int GetWorldVertexBounds(CSVector& min, CSVector& max) const;
    int GetSelectedWorldVertexBounds(CSVector& min, CSVector& max) const;
    void GetSurfaceBounds(int surface, CSVector& min, CSVector& max) const;
    void GetSurfaceCentroid(int surface, CSVector& centroid) const;
    // Corner indices past the vertex count become 0; 0 without triangles, else 1.
    int ClampVertexIndices();
    // 1 too many triangles together, 2 too many vertices, else 0.
    int CanAppendMesh(const CMeshObject& other) const;
    void GetFaceNormal(int triangle, const CSVector*& normal) const;
    // Corners 0, 1, 2; 0 and 1 swapped on a flipped triangle.
    void GetCornerPositions(int triangle, const CSVector*& p0, const CSVector*& p1,
                            const CSVector*& p2) const;
    void GetCornerNormals(int triangle, const CSVector*& n0, const CSVector*& n1, const CSVector*& n2) const;
    CSVector GetCachedMin() const { return boundsMin; }
    CSVector GetCachedMax() const { return boundsMax; }

    // --- Normals and smoothing.
    float GetSmoothingAngle() const { return smoothingAngle; }
    int GetSmoothingMode() const { return smoothingMode; }
    void SetSmoothingAngle(float angle, bool recompute);
    void SetSmoothingMode(int mode, bool recompute);
    void InvalidateNormals();
    void ComputeFaceNormal(int triangle);
    int AddFaceNormal(int triangle);
    void RecomputeAllNormals();
    void SmoothTriangle(int triangle);
    void SmoothCorner(int triangle, int corner);
    void UpdateDirtyNormals(bool smooth);
    void CompactNormals();

    // --- Texture coordinates.
    // Mesh flag 0x80: the triangles carry their own coordinates (recorded under 2402).
    void SetTextured(bool on);
    // The coordinates the material of the triangle's surface gives its corners; (0, 0) without one.
    void ProjectBySurfaceMaterial(int triangle, CSVector2D uv[3]) const;
    // Write u, v into every (or every selected) triangle and switch the mesh to its own coordinates.
    // With selectedOnly the parameters are taken from the box of the selected vertices; nothing happens
    // without a selected face. A zero size component gives the offset alone on that axis.
    void ProjectPlanar(bool selectedOnly, CSVector& size, CSVector& offset, CSVector& centre);
    void ProjectBox(bool selectedOnly, CSVector& size, CSVector& offset, CSVector& centre);
    void ProjectCylindrical(bool selectedOnly, CSVector& size, CSVector& offset, CSVector& centre);
    void ProjectSpherical(bool selectedOnly, CSVector& size, CSVector& offset, CSVector& centre);

    // --- Clean-up.
    // Triangles whose surface index is not below the surface count go, then unused vertices.
    void RemoveTrianglesWithBadSurface();
    // Triangles with two equal vertex indices go, then unused vertices; the edge map is rebuilt.
    void RemoveDegenerateTriangles();
    // Unused vertices go; the triangles and morph groups are renumbered.
    void PurgeLooseVertices();
    void DeleteTriangle(int triangle);
    // Exchanges corners 0 and 2 (vertex and u, v) of every, or every selected, triangle.
    void FlipTriangles(bool selectedOnly);

    // --- Morph groups (changes of their positions are recorded as geometry snapshots while a modeler
    // edits the mesh).
    void ListenToMorphGroups();
    // The group at the active index; null when there is none.
    KTMeshMorphGroup* GetActiveMorphGroup() const;
    // A group of the selected vertices with the current positions as its base target; its index, or -1
    // (and nothing changes) without a selected vertex.
    int AddMorphGroup();
    void RemoveActiveMorphGroup();
    void RemoveSelectedMorphTarget();
    void SetActiveMorphGroupIndex(int index);
    void SetActiveMorphTarget(int number);
    // While a modeler edits the mesh: the active group's vertices take its selected target's positions;
    // 1 when a target was applied, else 0.
    int ApplyActiveMorphTarget();
    // -1 without an active group, 0 for a target out of range, 100 for the base target, else the
    // target's current weight.
    int GetActiveTargetWeight() const;
    // The active target's weight at the current time (0 to 100), then the mesh is evaluated again; true
    // when a key was made, false without an active group.
    bool SetActiveTargetWeight(int percent);
    // A target holding the current positions of the active group's vertices, named by the text or by
    // the default name; its index, or -1 without an active group.
    int AddMorphTarget(const char* name);
    // 0 when there is nothing to rename, else 1.
    int RenameActiveMorphGroup(const KTString& text);
    int RenameActiveMorphTarget(const KTString& text);
    // Every group's active target takes the current positions (with withFlags also flags and weights).
    void StoreMorphTargetPositions(bool withFlags);
    // The active group's vertices become the selection: for a group of the weighted vertex mode (1)
    // they take the base target's weights and flags, and the modeler goes to that mode; otherwise the
    // bits are set (or cleared) on them and the selection is converted to the group's mode.
    void SelectMorphGroupVertices(bool select, uint16_t bits);
    // The vertices take the groups' blended positions (averaged where several groups move one vertex);
    // normals and planes follow. Nothing without groups.
    void ApplyMorphTargets();

    // --- Edges.
    // Rebuilds the edge map from the triangles, marking the edges the triangles' edge markers name.
    void BuildEdgeMap();
    int GetMarkedEdgeCount() const { return markedEdges; }

    // --- Appending and placing (0 done, 1 too many triangles, 2 too many vertices).
    int AppendMesh(const CMeshObject& source, bool offsetSurfaces, bool transformBySource, bool prefixNames,
                   bool keepSelection);
    int AppendMeshGeometry(const CMeshObject& source);
    // Surfaces linked to the other's; the surface count before.
    int CopySurfacesFrom(const CMeshObject& other);
    void TransformGeometry(const CTransform& transform, bool updateBounds);
    static int ToggleOneTwo(int value);
    // Clears the bits on every vertex, edge, face and surface; the kinds where something changed are
    // marked changed.
    void ClearFlagBits(uint16_t bits);

    // --- Modeler selection (modes: 0, 1 vertices, 2 edges, 3 faces, 4 surfaces, 5 faces, 6 object).
    // Hidden elements stay as they are; an element changes when set bits were all clear or cleared bits
    // any set, and marks its kind changed. Clearing a face's selection clears its surface's too.
    void SetVertexFlag(int vertex, bool set, uint16_t bits);
    void SetEdgeFlag(uint32_t key, bool set, uint16_t bits);
    void SetFaceFlag(int triangle, bool set, uint16_t bits);
    // A surface whose mark differs: every triangle of it, then the surface (only the selection bit).
    void SetSurfaceFlag(int surface, bool set, uint16_t bits);
    // Mode 6: the object-level word and every triangle; the modeler hears the newly selected object
    // (the given one, or this mesh) or none, unless modeler flag 0x1000000 is set.
    void SetObjectSelection(bool set, uint16_t bits, C3DObject* object);
    // Bit 0x8 without any check.
    void SetVertexVisited(int vertex, bool set);
    void SetFaceVisited(int triangle, bool set);
    // Faces (modes 3, 5) or their surfaces (mode 4) whose smoothing groups share a bit with the groups
    // (0: whose groups are 0).
    void SelectBySmoothingGroup(uint32_t groups, bool set, uint16_t bits);
    // Everything of the current mode selected, after ClearSelection; Invert toggles the selection bit
    // through the setters.
    void SelectAll();
    void InvertSelection();
    // Selected faces (with their vertices and edges), vertices and edges become hidden.
    void HideSelected();
    void UnhideAll();
    // Surface s (every surface for -1) hidden or shown with its vertices and edges; hiding deselects it.
    void HideSurface(int surface, bool hide);
    void ClearVertexSelection();
    // Each recounts when its changed bit is set: selected, highlighted (not selected) and locked
    // elements; the vertex count also the selection centroid (local and world), the face count both
    // smoothing-group ORs.
    void CountVertexSelection();
    void CountEdgeSelection();
    void CountFaceSelection();
    // Normal-dirty bits 0x7200 on every triangle of an edge with a selected vertex and no hidden one.
    void MarkNormalsAroundSelection();
    // Whether a selected face has an edge on the border or beside an unselected face (face-list upkeep).
    bool SelectionTouchesBorder() const { return selectionBorder != 0; }
    // The marked vertices of marked triangles become the selection; the last one, or -1.
    int SelectMarkedVertices(bool set, uint16_t bits);
    // Rings spread from the start over the triangles up to the modeler's ring count, then the falloff
    // weights in the vertices' weight words; 1.
    int ComputeSoftSelectionWeights(int start, uint16_t bits);
    // Surfaces without triangles go, the triangles' surface indices follow; the view hears code 3.
    void PurgeEmptySurfaces();

    // --- Modeler transforms of the selected vertices (weighted by the soft selection in mode 1); each
    // stores the selection centroid and sets the modeler's redraw flag.
    // Capacity: marked edges to split and room for one more triangle; the border edges of the selected
    // faces as 2 triangles and 1 vertex each (plus one vertex), reporting the count that does not fit.
    bool CanSplitMarkedEdges() const;
    bool CanExtrudeSelectedFaces(int& trianglesNeeded, int& verticesNeeded) const;
    // The triangles a tessellation of the selected faces by the amount makes.
    int SubdivisionTriangleCount(float amount) const;
    // The world step taken into the mesh's frame; along normals the distance is the world x step seen
    // in the mesh's frame, with its sign.
    void MoveSelected(const CVector& delta, bool alongNormals, bool vertexNormals);
    // Each selected vertex once: along the face normal of its first triangle, or along the corner
    // normal of its first corner (weighted when the modeler's option says so).
    void MoveAlongFaceNormals(float distance);
    void MoveAlongVertexNormals(float distance);
    // Euler angles (degrees) about a world centre in component editing, else the object turns.
    void RotateSelectedEuler(const CVector& angles, const CVector& centre);
    // Degrees about a world axis through a world point; a weighted vertex turns by its share.
    void RotateSelectedAboutAxis(double degrees, const CVector& point, const CVector& axis);
    // Factors in local axes, or world factors turned into a scale and shear of the mesh's frame.
    void ScaleSelected(const CVector& factors, const CVector& centre, bool localAxes);
    // The coordinate negated on the selection and on every morph target; selected faces flipped.
    void MirrorSelected(int axis);
    // To the active vertex, else to the average of the selection (nothing without one).
    void AlignSelected(int axis);
    void CollapseSelected();
    // Every coordinate floored onto the modeler's grid.
    void SnapSelectedToGrid();
    // Triangles of an area below the bounds' diagonal x 0.000005 (at most 0.00001) go.
    void RemoveTinyTriangles();
    // --- Modeler commands on the selection (faces: modeler flag 0x2; vertices and edges: 0x2). Each
    // answers whether it changed the mesh; a command refused for lack of room sends the modeler
    // (command, reason: 1 triangles, 2 vertices, 8 nothing to do) and changes nothing.
    // Side walls (two triangles per border edge, on a new surface) between the selected faces and
    // copies of their border vertices, which the faces then use; out the first duplicated vertex and
    // its copy (-1 when none).
    bool ExtrudeSelection(bool copyGroups, int& firstSource, int& firstNew);
    // The selected faces on a new surface, with their own copies of their vertices when detached.
    bool MakeSurfaceFromSelection(bool detach);
    // Every selected face split into four at its edge midpoints (Loop's edge and vertex rules in the
    // smooth form); thin triangles close the gaps to unselected neighbours.
    bool SubdivideSelection();
    bool SmoothSubdivideSelection(bool moveBorder);
    // One to three passes of subdivision and spherizing by the amount (0 to 1).
    bool TessellateSelection(float amount);
    // The selected vertices pushed towards the sphere around their box, except on the kept axes.
    bool SpherizeSelection(float amount, bool keepX, bool keepY, bool keepZ);
    // The one selected edge of two triangles turned to join their other corners.
    bool FlipSelectedEdge();
    // The selected (or marked) edges split at their midpoints.
    bool SplitSelectedEdges();
    bool SplitFlaggedEdges();
    bool DeleteSelectedFaces();
    // Selected vertices within 0.001 on every axis become one; degenerate triangles go.
    bool MergeCoincidentVertices();
    // Selected vertices within the modeler's weld distance move to their average and are merged.
    bool WeldSelectedVertices();
    // A copy of the selected faces mirrored through the plane of the axis (0 x, 1 y, 2 z) at 0, or at
    // the selection box's minimum or maximum on that axis.
    bool MirrorCopySelection(int axis);
    bool MirrorCopyAtSelectionBox(int axis, bool atMinimum);
    // A copy of the selected faces moved by the copy's extent along the axis (0 x, 1 or -1 y, 2 z; 3 in
    // place).
    bool OffsetCopySelection(int axis);
    // The selection's average moved onto the target on the first usable axis (all three: to 0).
    bool AlignSelection(const CSVector& axes, float tx, float ty, float tz);
    // Every other selected surface aligned to the active surface's centroid.
    bool AlignSelectedSurfaces(const CSVector& axes);
    bool ZeroSelectedCoordinates(bool x, bool y, bool z);
    // Selected faces turned over where their normal points against the direction: 1 +z, 2 -z, 3 -x,
    // 4 +x, 5 +y, 6 -y.
    bool OrientSelectedFaces(int direction);
    bool SetSelectionSmoothingGroups(uint32_t bits, bool set);
    bool ClearSmoothingGroups(bool selectionOnly);
    bool MergeAllSurfaces();
    // This (new) mesh takes, in world coordinates, the faces selected in the source.
    bool ExtractSelectionFrom(const CMeshObject& source);

    // --- Topology and texture operations under the commands.
    // Every selected face split into three at its centroid.
    bool SplitSelectedFacesAtCentroid();
    // The Loop edge point of an edge: the midpoint on the border, else 3/8 of each end and 1/4 of the
    // average opposite corner of its selected triangles.
    CSVector LoopEdgePoint(const KTModelerEdge& edge) const;
    // One marked face split into four (the edge vertices cached in the edge entries); the last
    // triangle made, or -1.
    int SubdivideTriangle(int triangle, bool flat);
    // The edge split at its midpoint in every triangle on it.
    bool SplitEdge(uint32_t key);
    // Copies of the selected faces on new surfaces (the map takes one entry per surface), selected in
    // their place.
    bool DuplicateSelectedFaces(std::vector<uint16_t>& surfaceMap);
    // Corners 1 and 3 of every selected face exchanged.
    void ReverseSelectedFaces();
    // The texture transforms of the selected faces, written into the draw list.
    void ResetSelectedTextureTransform(unsigned parts);
    void OffsetSelectedTexture(const CSVector2D& delta);
    void RotateSelectedTexture(float angle, const CSVector& axis);
    void ScaleSelectedTexture(const CSVector& factors);
    void RefreshTriangleDrawTexture(int triangle);

    // Highlight and selection cleared everywhere, counters 0, no active vertex.
    void ClearSelection();
    void ClearEdgeSelection();
    void ClearFaceSelection();
    void ClearSurfaceSelection();
    // Edges, faces or surfaces whose vertices are all selected become selected; the selection of the
    // kind being left is cleared. To mode 1 the selection is cleared instead.
    void ConvertSelection(int from, int to);
    uint16_t GetActiveVertex() const { return activeVertex; }

    // --- Texture baker.
    // A baker given here stays its giver's (the bake switch goes to 0); null goes back to the mesh's own.
    void SetTextureBaker(KTTextureBaker* baker);
    KTTextureBaker* GetTextureBaker() const { return textureBaker; }
    bool OwnsTextureBaker() const { return ownsTextureBaker != 0; }
    // Called by code that deleted the mesh's baker: the pointer is dropped.
    void ForgetTextureBaker(KTTextureBaker* baker);

    // --- Undo snapshots (recorded only while a modeler edits the mesh).
    bool RecordSnapshotUndo(const char* stepName);
    bool SaveUndoSnapshot(uint32_t stringId);

    // --- Modeler state.
    KTModeler* GetModeler() const { return modeler; }
    void SetModeler(KTModeler* m) { modeler = m; }
    // Through the installed hooks; 0 (and nothing done) without a modeler.
    int GetModelerSelectionMode() const;
    void SetModelerSelectionMode(int mode);
    int NotifyModelerView(int code);
    // The modeler's link; null without a modeler.
    KTMeshModelerLink* GetModelerLink() const;
    // The stale face, edge and vertex lists rebuilt (views hear 1, 0 and 2).
    void RefreshModelerLists();
    // The draw list from the geometry when it changed (view code 6), the vertex lists when their
    // elements changed (code 2); ClearIndexLists empties all ten index lists.
    void UpdateModelerDrawList();
    void UpdateVertexLists();
    void ClearIndexLists();
    // The modeler's index lists: faces as draw-list indices, edges as vertex pairs, vertices.
    enum IndexList : int {
        selectedFaceList = 0,
        highlightedFaceList = 1,
        selectedEdgeList = 2,
        highlightedEdgeList = 3,
        otherEdgeList = 4,
        selectedVertexList = 5,
        highlightedVertexList = 6,
    };
    const KTArray<uint32_t>& GetIndexList(int list) const { return indexLists[list]; }
    int GetActiveSurface() const { return activeSurface; }
    void SetActiveVertex(uint16_t vertex) { activeVertex = vertex; }
    int GetHighlightedVertexCount() const { return highlightedVertices; }
    int GetLockedVertexCount() const { return lockedVertices; }
    int GetSelectedEdgeCount() const { return selectedEdges; }
    int GetHighlightedEdgeCount() const { return highlightedEdges; }
    int GetLockedEdgeCount() const { return lockedEdges; }
    int GetHighlightedFaceCount() const { return highlightedFaces; }
    int GetLockedFaceCount() const { return lockedFaces; }
    uint32_t GetAllSmoothingGroups() const { return allSmoothingGroups; }
    uint32_t GetSelectedSmoothingGroups() const { return selectedSmoothingGroups; }
    const CSVector& GetSelectionCentre() const { return selectionCentre; }
    const CSVector& GetSelectionWorldCentre() const { return selectionWorldCentre; }
    static void SetModelerHooks(const KTMeshModelerHooks& hooks);
    uint32_t GetModelerFlags() const { return modelerFlags; }
    void SetModelerFlagBits(uint32_t bits) { modelerFlags |= bits; }
    void ClearModelerFlagBits(uint32_t bits) { modelerFlags &= ~bits; }
    int GetSelectedVertexCount() const { return selectedVertices; }
    int GetSelectedFaceCount() const { return selectedFaces; }
    void SetSelectionCounts(int vertexCount, int faceCount, int edgeCount) {
        selectedVertices = vertexCount;
        selectedFaces = faceCount;
        selectedEdges = edgeCount;
    }
    void ResetModelerState();
    void CopyModelerState(const CMeshObject& other);

protected:
    // The runtime class a load compares with (a converted object answers CMeshObject).
    bool AnswersAsPlainMesh() const { return GetRuntimeClass() == &s_runtimeClass; }
    // A derived object converted to a plain mesh (its override word names CMeshObject).
    bool IsConvertedToMesh() const { return GetRuntimeClassWord() == &s_runtimeClass; }

    CSVector boundsMin;
    CSVector boundsMax;
    uint32_t meshFlags = 0;
    CSVectorArray normals;
    float smoothingAngle = 30.0f;
    int32_t smoothingMode = smoothGroups;
    CMeshTriangleArray triangles;
    KTVectorStyles vectorStyles;
    CMeshVertexArray vertices;
    int32_t xamlReferences = 0;
    void* xamlSurfaceData = nullptr;
    KTModelerEdgeMap edgeMap{256};
    KTMeshMorphGroupList* morphGroups = nullptr;
    int32_t activeMorphGroup = -1;

    // The modeler edit block.
    KTModeler* modeler = nullptr;
    uint32_t allSmoothingGroups = 0;
    uint32_t pickDepth = 0xFFFFFFFF;
    uint16_t pickVertex = kNone;
    uint8_t selectionBorder = 0;
    int32_t copySurfaceCounter = 1;
    int32_t extrudeSurfaceCounter = 1;
    int32_t activeSurface = -1;
    uint16_t activeVertex = kNone;
    uint32_t modelerFlags = kAllChanged;
    int32_t selectionSurfaceCounter = 1;
    int32_t selectedVertices = 0, highlightedVertices = 0, lockedVertices = 0;
    int32_t selectedEdges = 0, highlightedEdges = 0, lockedEdges = 0;
    int32_t selectedFaces = 0, highlightedFaces = 0, lockedFaces = 0;
    int32_t surfaceCounter = 0;
    int32_t markedEdges = 0;
    CSVector selectionCentre;
    CSVector selectionWorldCentre;
    uint32_t selectedSmoothingGroups = 0;

    KTArray<KTMeshDrawVertex> drawList;
    // The draw list's triangles for picks, built when first asked and dropped when a corner is rewritten.
    KTTrianglePicker pickTriangles;
    // The modeler's face, edge and vertex draw lists.
    KTArray<uint32_t> indexLists[10];

    uint8_t ownsTextureBaker = 1;
    KTTextureBaker* textureBaker = nullptr;

private:
    // Each triangle's three edge records (edge h from corner h to h + 1) for the first `count`
    // triangles, as BuildEdgeMap made them; the others are looked up in the map.
    struct EdgesOfTriangles {
        const KTModelerEdge* const* edges = nullptr;
        int count = 0;
    };
    void BuildEdgeMap(std::vector<const KTModelerEdge*>* edgesOfTriangles);
    void RecomputeAllNormals(const EdgesOfTriangles& edges);
    void SmoothTriangle(int triangle, const EdgesOfTriangles& edges);
    void SmoothCorner(int start, int startCorner, const EdgesOfTriangles& edges);
    void InitMembers();
    void SerializeStore(KTArchive& ar);
    void SerializeLoad(KTArchive& ar, uint32_t version);
    // The part of the load after the three arrays were read (versions 5, 8 and 9).
    void FinishLoadedGeometry();
    void ScanVertexBounds(CSVector& min, CSVector& max) const;
    // Loaded corner indices brought into range (and the stored normal indices of old records).
    void MendLoadedIndices(bool withNormals);
    // Frees a baker the mesh made itself.
    void ReleaseTextureBaker();
    bool BeginProjection(bool selectedOnly, CSVector& size, CSVector& offset, CSVector& centre);
    void Project(bool selectedOnly, const CSVector& size, const CSVector& offset, const CSVector& centre,
                 int kind);
    // Puts a snapshot record's geometry back (recording the present state first).
    void ApplySnapshot(KTUndoData* record);
    void StoreSelectionCentroid();
    void SetModelerRedraw();
    // Where align and collapse move the selection: the active vertex, else the average.
    bool SelectionTarget(CSVector& target) const;
    // The average of the selected vertices; false without one.
    bool SelectedAverage(CVector& average) const;
    // The modeler told of a refused command; its redraw and changed flags.
    void ReportModelerError(int command, int reason);
    void SetModelerModified();
    bool FullRecomputeOption() const;
    // Room for a subdivision of the selected faces: the triangles and vertices it adds.
    void CountSubdivision(int& addedTriangles, int& addedVertices) const;
    bool SubdivideMarked(bool flat, int command);
    bool SplitEdgesWith(uint16_t bit, int command);
    bool MirrorCopy(int axis, int placement, bool atMinimum);
    int SelectedTriangleCount() const;
    // The selected vertices moved by a vector of the mesh's frame.
    void MoveSelectedLocal(const CVector& step);
    void SelectSurfaceVertices(int surface);
    void WriteDrawTexture(int triangle);
    // The three draw-list records of triangle j from its corners.
    void WriteDrawCorners(int j);
    // The modeler's face and edge lists.
    void RebuildFaceLists();
    void RebuildEdgeLists();
    // Drawing in the modeler: the surfaces with the overlays (or ghosted), and the pick names.
    void DrawEdited(CDrawingParameters* parameters, uint32_t name);
    void DrawPickNames(CDrawingParameters* parameters, uint32_t name);

public:
    // The building blocks of the modeler drawing and its pick drawing (each returns true).
    void DrawModelerSurfaces(CDrawingParameters* parameters, bool outlineOnly);
    void DrawModelerEdges(CDrawingParameters* parameters);
    void DrawModelerPoints(CDrawingParameters* parameters);
    bool PickVertices(CDrawingParameters* parameters);
    bool PickEdges(CDrawingParameters* parameters);
    bool PickFaces(CDrawingParameters* parameters, bool pushName);
};
