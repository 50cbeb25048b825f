#pragma once
// The framework's scene model: objects, materials, lights and grouping nodes owned by a scene, with
// their coded properties, the repairs run when an object is attached and the scene's clean-ups.

#include "import/framework/CAMERATRANSFORM.h"
#include "import/framework/MatrixRoutines.h"
#include "import/framework/MemPool.h"
#include "import/framework/TCollection.h"
#include "import/framework/TFileType.h"
#include "import/framework/e3_interfaces.h"

#include <cstdint>

class CAMERA3D;
class TSCENE3D;
class E3_COLLECTION;

// Sends a notice to every plug-in and callback.
int32_t NotifyPlugins(int32_t event, intptr_t argument, intptr_t value);

// Owns its nodes: FreeItem deletes them.
class TOBJ3DCollection : public TCollection {
public:
    TOBJ3DCollection() : TCollection(10, 10) {}
    ~TOBJ3DCollection() override { FreeAll(); }
    void FreeItem(void* item) override;
};

// The data every node shares; one copy per concrete class.
struct NODEDATA3D {
    char* name = nullptr;
    int32_t reserved0 = 0;
    // 0x1 hidden, 0x2 has children, 0x4 left out of ForEachObject, 0x8 and 0x10 node options.
    uint32_t flags = 0x18;
    int32_t reserved = 0;
    int16_t nodeType = 0;
    uint8_t attached = 0;
    int32_t link = 0;
    // Free for the client; the material clean-ups use it as a scratch mark.
    intptr_t userData = 0;
    int32_t link2 = 0;
    char* label = nullptr;
    TSCENE3D* scene = nullptr;
    e3_NODE* parent = nullptr;
    TRANSFORM3D transform;
};

// The generic and node slots over NODEDATA3D.
template <class Interface> class TNODE3D : public Interface {
public:
    ~TNODE3D() override;
    int32_t SetName(const char* text) noexcept override;
    const char* GetName() noexcept override { return node.name; }
    int32_t SetProperty(int32_t code, intptr_t value) noexcept override;
    int32_t GetProperty(int32_t code, void* out) noexcept override;
    void Update(int32_t) noexcept override {}
    int32_t GetDisplayName(char* buffer, int32_t length) noexcept override;
    e3_GENERIC* Clone() noexcept override { return nullptr; }

    NODEDATA3D node;

protected:
    // Announces a change of an attached node with notice 256.
    void AnnounceChange(uint32_t bits);
};

template <class Interface> class TSPATIAL3D : public TNODE3D<Interface> {
public:
    // 100 visible, 101 and 102 the node options; others to the generic codes.
    int32_t SetProperty(int32_t code, intptr_t value) noexcept override;
    int32_t GetProperty(int32_t code, void* out) noexcept override;
    int32_t SetMatrix(const double values[16]) noexcept override;
    int32_t GetMatrix(double values[16]) noexcept override;
    void TransformPoints(const VECTOR3D* in, VECTOR3D* out, int32_t count) noexcept override;
    int32_t ApplyMatrix(const MATRIX3D* m) noexcept override;
    int32_t GetBounds(BOX3D* box, int32_t withChildren) noexcept override;
    int32_t GetBoundsInOwnFrame(BOX3D* box, int32_t withChildren) noexcept override;
    int32_t GetBoundsInFrame(BOX3D* box, const MATRIX3D* m, int32_t withChildren) noexcept override;
};

// Property codes of nodes.
constexpr int32_t kPropLabel = 1;
constexpr int32_t kPropVisible = 100;

class TOBJ3D final : public TSPATIAL3D<e3_OBJECT> {
public:
    TOBJ3D();
    // The copy made by Clone: polygon index arrays stay shared (they live in the scene pool).
    TOBJ3D(const TOBJ3D& source);
    ~TOBJ3D() override;
    TOBJ3D& operator=(const TOBJ3D&) = delete;

    void Release() noexcept override;
    int32_t SetProperty(int32_t code, intptr_t value) noexcept override;
    int32_t GetProperty(int32_t code, void* out) noexcept override;
    void Update(int32_t flags) noexcept override;
    e3_GENERIC* Clone() noexcept override;

    int32_t SetVertexCount(uint32_t n, int32_t keep) noexcept override;
    int32_t SetTexVertexCount(uint32_t n, int32_t keep) noexcept override;
    int32_t SetFaceCount(uint32_t n, int32_t keep) noexcept override;
    int32_t SetPolygonCount(uint32_t n, int32_t keep) noexcept override;
    FACEDATA3D* GetFace(uint32_t i) noexcept override;
    POLYDATA3D* GetPolygon(uint32_t i) noexcept override;
    void* Allocate(int32_t bytes) noexcept override;
    void FlipAll() noexcept override;
    int32_t ComputeBounds() noexcept override;
    int32_t WeldVertices(float tx, float ty, float tz) noexcept override;
    void MakeDoubleSided() noexcept override;
    void FlipFace(uint32_t i) noexcept override;
    void FlipPolygon(uint32_t i) noexcept override;
    int32_t DropUnreferencedVertices() noexcept override;
    int32_t DropUnreferencedTexVertices() noexcept override;
    int32_t GetFaceNormal(uint32_t i, int32_t corner, VECTOR3D* out) noexcept override;
    int32_t GetPolygonNormal(uint32_t i, int32_t corner, VECTOR3D* out) noexcept override;
    int32_t Prepare(int32_t) noexcept override { return 1; }
    int32_t GetFaceColor(uint32_t i, int32_t corner, VECTOR3D* out) noexcept override;
    int32_t GetPolygonColor(uint32_t i, int32_t corner, VECTOR3D* out) noexcept override;
    int32_t GetFaceShade(uint32_t i, int32_t corner, VECTOR3D* out) noexcept override;
    int32_t GetPolygonShade(uint32_t i, int32_t corner, VECTOR3D* out) noexcept override;
    void UseVertexIndicesAsTexIndices() noexcept override;
    int32_t BuildTexVertices(const MATRIX3D*) noexcept override { return 0; }
    void Notify(int32_t changed) noexcept override;
    e3_COLLECTION* GetMaterials(int32_t filter) noexcept override;

    // Face normals, the corner groups of the smoothing angle and the lit colours of vertices and
    // corners; flags 0x1 rebuilds the corner groups.
    void Shade(int32_t flags);

    // Removes faces and polygons with indices beyond the vertices (or no corners), zeroes texture
    // indices beyond the texture vertices and gives every face and polygon a material.
    void ValidateGeometry();
    // Coordinates beyond 1e38 (texture 1e10), or not a number, become 0; such a matrix the identity.
    void SanitizeNumbers();
    void PrepareRender();
    // Opaque faces and polygons first, transparent ones last.
    void SortTransparent();
    // The number of faces and polygons using the material, or with count 0 whether any does.
    int32_t CountMaterialUse(const e3_MATERIAL* material, int32_t count) const;

    uint32_t vertexCount = 0;
    uint32_t texVertexCount = 0;
    uint32_t faceCount = 0;
    uint32_t polygonCount = 0;
    VECTOR3D* vertices = nullptr;
    VECTOR2D* texVertices = nullptr;
    BOX3D bounds{};
    MATRIX3D objectViewMatrix;
    VECTOR3D cornerPoints[8]{};
    SHADE3D* vertexShades = nullptr;
    SHADE3D* cornerShades = nullptr;
    uint32_t cornerShadeCount = 0;
    // Records in vertexShades.
    uint32_t vertexShadeCount = 0;
    FACE3D* faces = nullptr;
    POLY3D* polygons = nullptr;
    void* keyList = nullptr;
    float screenBox[4]{};
    int16_t clipCode = 0;
    MemPool* pool = nullptr;
    int32_t firstTransparentFace = -1;
    int32_t firstTransparentPolygon = -1;
    uint8_t hasTransparent = 0;
    uint32_t objectFlags = 0x8000;
    float smoothing = 0.0f;
    float smoothingCosine = 0.0f;
    int32_t smoothingOn = 0;
    int32_t renderMode = 0;
};

constexpr int32_t kMapCount = 10;

struct MAP3D {
    int32_t kind = 0;
    // u and v scale, u and v offset, unset, amount.
    float values[6] = {1, 1, 0, 0, 0, 1};
    char* fileName = nullptr;
    // u = a x + b y + c, v = d x + e y + f, filled by Update from the first four values.
    float transform[6] = {1, 0, 0, 0, 1, 0};
};

class MATERIAL3D final : public TNODE3D<e3_MATERIAL> {
public:
    explicit MATERIAL3D(TSCENE3D* scene);
    ~MATERIAL3D() override;
    MATERIAL3D(const MATERIAL3D&) = delete;
    MATERIAL3D& operator=(const MATERIAL3D&) = delete;

    void Release() noexcept override;
    int32_t CanRelease() noexcept override;
    int32_t SetProperty(int32_t code, intptr_t value) noexcept override;
    int32_t GetProperty(int32_t code, void* out) noexcept override;
    void Update(int32_t flags) noexcept override;
    e3_GENERIC* Clone() noexcept override;
    int32_t ProjectTexCoords(const VECTOR3D*, int32_t, VECTOR2D*) noexcept override { return 0; }
    void MapTexCoords(const VECTOR2D* in, VECTOR2D* out, const int32_t* indices, int32_t count,
                      int32_t map) noexcept override;
    void MapTexCoord(const VECTOR2D* uv, VECTOR2D* out, int32_t map) noexcept override;

    // The values of a new material of the scene (the default palette and settings without one).
    void SetDefaults();
    // The generic part, maps (with copies of their file names), colours and settable values.
    void CopyFrom(const MATERIAL3D& other);
    // Same colours, values and maps (file names compared without case).
    bool Equals(const MATERIAL3D& other) const;
    bool UsesMap() const;

    MATERIAL3D* backup = nullptr;
    uint32_t materialFlags = 0;
    char* mapFolder = nullptr;
    MAP3D maps[kMapCount];
    VECTOR3D ambient, diffuse, specular, emissive, ambientTerm;
    // Render record.
    VECTOR3D renderColor, renderSpecular;
    COLORREF3D renderRef = 0;
    float exponent = 2.0f;
    float shininess = 0.0f;
    float specularLevel = 0.0f;
    float param222 = 0.1f;
    float param213 = 0.0f;
    int32_t param209 = 2;
    float opacity = 1.0f;
    float param211 = 0.5585054f;
    float param211b = 0.21f;
    float param211c = 0.8f;
    int32_t alpha = 255;
    uint8_t transparent = 0;
    int32_t param227[3] = {0, 0, 0};
    float param228[4] = {0, 0, 0, 1.0f};
};

constexpr int32_t kLightSpot = 1;
constexpr int32_t kLightDirectional = 2;

class LIGHT3D final : public TSPATIAL3D<e3_LIGHT> {
public:
    explicit LIGHT3D(TSCENE3D* scene);
    void Release() noexcept override;
    int32_t SetProperty(int32_t code, intptr_t value) noexcept override;
    int32_t GetProperty(int32_t code, void* out) noexcept override;
    void Update(int32_t flags) noexcept override;

    int32_t lightType = 0;
    // 1 linear between rangeStart and rangeEnd, else quadratic.
    int32_t attenuationMode = 0;
    VECTOR3D position;
    VECTOR3D direction{0, 0, -1};
    VECTOR3D worldPosition;
    VECTOR3D worldDirection{0, 0, -1};
    VECTOR3D color{1, 1, 1};
    float intensity = 1.0f;
    float rangeStart = 0, rangeEnd = 0;
    // Full cone angles in radians.
    float falloff = 0, hotspot = 0;
    VECTOR3D attenuation;
    e3_NODE* target = nullptr;
    VECTOR3D baseColor;
    // Cosines of the half falloff and hotspot angles and their difference.
    float cosFalloff = 0, cosHotspot = 0, cosDifference = 0;
    uint8_t active = 0;
};

class DUMMY3D final : public TSPATIAL3D<e3_DUMMY> {
public:
    explicit DUMMY3D(TSCENE3D* scene);
    void Release() noexcept override;
};

struct IMAGEFILE3D {
    IMAGEFILE3D* next;
    char* name;
    char* path;
    int32_t useCount;
    int32_t value;
};

// The client's scene callback: events 100 being deleted, 17 node removed, 3 and 2 after a load.
// The key frame's command protocol runs through it as well: (scene, code, node, value, float pointer).
using E3_SCENENOTIFY = int32_t (*)(TSCENE3D* scene, int32_t event, intptr_t node, intptr_t value, float* p);

// Scene flag bits.
constexpr uint32_t kSceneDefaultMaterials = 0x4;
constexpr uint32_t kSceneFloatShades = 0x40;
constexpr uint32_t kSceneBoundsDone = 0x80;
constexpr uint32_t kSceneViewerReady = 0x1000;
constexpr uint32_t kSceneBoundsAuto = 0x2000;
constexpr uint32_t kSceneChanged = 0x4000;
constexpr uint32_t kSceneNoCreationNotices = 0x80000000u;
// Option bits.
constexpr uint32_t kOptionBoxes = 0x4;
constexpr uint32_t kOptionBoxes2 = 0x8;
constexpr uint32_t kOptionBackFaces = 0x40;
constexpr uint32_t kOptionTransparent = 0x2000;
constexpr uint32_t kOptionTextured = 0x20000;
constexpr uint32_t kOptionMapFiles = 0x800000;
constexpr uint32_t kOptionImporting = 0x8000000;
constexpr uint32_t kOptionLocked = 0x10000000;

class TSCENE3D final : public e3_SCENE {
public:
    TSCENE3D();
    ~TSCENE3D();
    TSCENE3D(const TSCENE3D&) = delete;
    TSCENE3D& operator=(const TSCENE3D&) = delete;

    e3_OBJECT* CreateObject() noexcept override;
    e3_MATERIAL* CreateMaterial() noexcept override;
    e3_LIGHT* CreateLight() noexcept override;
    // A camera with its defaults, not framed; creation notice with the camera.
    e3_CAMERA* CreateCamera() noexcept override;
    e3_DUMMY* CreateDummy() noexcept override;
    e3_CAMERA* GetCurrentCamera() noexcept override { return currentCamera; }
    void* Allocate(int32_t bytes) noexcept override;
    int32_t SetProperty(int32_t code, intptr_t value) noexcept override;
    int32_t GetProperty(int32_t code, void* out) noexcept override;
    int32_t Reserved9() noexcept override { return 0; }
    int32_t DropUnreferencedMaterials() noexcept override;
    int32_t MergeDuplicateMaterials() noexcept override;
    int32_t AddImageFile(const char* name, const char* path, int32_t value) noexcept override;
    int32_t GetBounds(BOX3D* box, int32_t includeHidden) noexcept override;
    int32_t FitMatrix(MATRIX3D* m, float size, int32_t flags) noexcept override;
    e3_COLLECTION* GetUsedMaterials() noexcept override;
    // The scene's key frame, made when missing and asked for.
    void* GetKeyFrame(int32_t create) noexcept override;
    // The nearest object under the screen point: its faces, filled polygons and line items, or the
    // sides of its box in the box display modes.
    intptr_t PickObject(PICKREQUEST3D* request) noexcept override;
    // Reads a file into this scene (MergeFile); answers the first new object or the group made.
    intptr_t ImportFile(const char* path, int32_t flags, int32_t typeId) noexcept override;
    int32_t EnumerateNodes(e3_NODE* parent, int32_t filter, E3_NODECALLBACK callback,
                           void* user) noexcept override;
    int32_t SetSelectedNode(e3_NODE* node) noexcept override;
    e3_NODE* GetSelectedNode() noexcept override { return selectedNode; }
    int32_t SetPaletteColor(int32_t index, COLORREF3D color) noexcept override;
    int32_t GetPaletteColor(int32_t index) noexcept override;
    int32_t Reserved24() noexcept override { return 0; }
    int32_t NavigateCamera(int32_t operation, float a, float b) noexcept override;
    int32_t ZoomExtents(const ZOOMEXTENTS3D* options) noexcept override;
    int32_t ProjectSegment(VECTOR3D* a, VECTOR3D* b) noexcept override;
    int32_t ProjectPolygon(VECTOR3D* points, int32_t count) noexcept override;
    int32_t FinishLoad() noexcept override;
    int32_t ScreenToWorld(const VECTOR3D* point, VECTOR3D* out) noexcept override;
    const MATRIX3D* GetViewTransform() noexcept override;
    void Lock() noexcept override { ++lockCount; }
    void Unlock() noexcept override;

    void ApplySettings();
    // A new camera of this scene in cameras and nodes, framing the scene when asked; null when memory
    // runs out.
    CAMERA3D* CreateCameraNode(bool frame);
    void AttachObject(TOBJ3D* object);
    // Notice 257, the notify callback with event 17, children lose their parent, out of nodes.
    void RemoveNode(e3_NODE* node);
    // Operation 2 FlipAll, 3 WeldVertices at bounds size / 2000, 4 MakeDoubleSided; null for all.
    void ForEachObject(int32_t operation, TOBJ3D* object);
    void ShowDefaultMaterials(bool on);
    // Flags 0x8 keeps the scene's own materials (from index 1, 0 with 0x10) and objects apart, 0x10
    // makes a fresh default material, 0x20 skips the post-load processing, 0x1 and 0x2 group the new
    // objects below the result. Null when no object came in.
    TOBJ3D* MergeFile(TStream* stream, int32_t flags, int32_t typeId);
    // Sends the creation notice unless sceneFlags bit 31 is set.
    void AnnounceCreation(intptr_t value);
    bool IsLocked() const { return lockCount > 0; }
    // Default lights after a load: scheme 0 (or lights already there) only updates the lights.
    void ApplyLightingScheme(int32_t scheme);

    // The viewer's data before picking and projection: the bounds when the scene changed, the view
    // size and shade-record form once, and the view of the current camera (made, framed, when there is
    // none). Null when no camera can be had.
    CAMERA3D* PrepareViewer();
    // The object's object-to-view matrix, the view points and outcodes of its vertices, their screen
    // positions in the vertex records, its screen box and clip code.
    void ProjectObject(TOBJ3D& object);
    // Options bit 0x20000: materials and shading follow.
    void SetTexturedDisplay(bool on);
    // Display modes 0-7 as the settings' display mode sets them; 0 for another mode.
    int32_t SetDisplayMode(int32_t mode);

    E3_COLLECTION* objectsView = nullptr;
    E3_COLLECTION* lightsView = nullptr;
    E3_COLLECTION* camerasView = nullptr;
    E3_COLLECTION* nodesView = nullptr;
    E3_COLLECTION* materialsView = nullptr;
    E3_SCENENOTIFY notify = nullptr;
    // While deferAnnouncements is non-zero, nodes' change bits collect in deferredChanges.
    int32_t deferAnnouncements = 0;
    uint32_t deferredChanges = 0;
    int32_t counter = 0;
    int32_t counter2 = 0;
    int32_t lockCount = 0;
    CAMERATRANSFORM* cameraTransform = nullptr;
    uint32_t sceneFlags = 0;
    SETTINGS3D* settings = nullptr;
    PALETTE3D* palette = nullptr;
    MATERIAL3D* defaultMaterial = nullptr;
    MemPool* pool = nullptr;
    int32_t typeId = 0;
    char* description = nullptr;
    // What the reader left aside (property 30), for the user.
    char* importNotes = nullptr;
    char* fileTitle = nullptr;
    char* secondFile = nullptr;
    char* sourceName = nullptr;
    int32_t viewPlane = 0;
    float viewAngles[3] = {0, 0, 0};
    uint32_t options = 0;
    TFileType* fileType = nullptr;
    struct {
        uint32_t vertices, faces, polygons, lineItems;
    } statistics{};
    int32_t afterStatistics = -1;
    VECTOR3D ambientLight{0.2f, 0.2f, 0.2f};
    VECTOR3D ambientLight2{0.2f, 0.2f, 0.2f};
    double scale = 1.0;
    // The scene's bounds: taken when a load finishes or the viewer sees a changed scene, or the box a
    // zoom to the extents keeps.
    BOX3D savedBounds{};
    // The view size in pixels (properties 22 and 23).
    float viewSize[2] = {400.0f, 400.0f};
    // What the view was last set up from; a difference sets it up again.
    struct {
        MATRIX3D view;
        float fieldOfView = 0;
        int32_t fitMode = -1;
        int32_t width = 0, height = 0;
        const void* camera = nullptr;
        bool valid = false;
    } viewState;
    // View points of one object's vertices while it is projected.
    VECTOR3D* viewPoints = nullptr;
    uint32_t viewPointCount = 0;
    TOBJ3DCollection* lights = nullptr;
    TOBJ3DCollection* defaultLights = nullptr;
    TOBJ3DCollection* objects = nullptr;
    TOBJ3DCollection* materials = nullptr;
    TOBJ3DCollection* cameras = nullptr;
    TCollection* extraList = nullptr;
    TOBJ3DCollection* nodes = nullptr;
    IMAGEFILE3D* imageFiles = nullptr;
    e3_CAMERA* currentCamera = nullptr;
    // The working camera of the viewer, which zooming to the extents copies the current camera into;
    // made by the scene outside its lists when first needed.
    e3_CAMERA* viewCamera = nullptr;
    e3_NODE* selectedNode = nullptr;
    class TKeyFrame* keyFrame = nullptr;
    // Set whenever an object is given objectFlags bit 0x400; a change of the scene clears the bit on
    // every object.
    uint8_t objectMarks = 0;
    // The folder of the file being merged, with a closing separator, while ImportFile runs.
    char* importFolder = nullptr;
};

// The factor a light gives a point with unit normal n (0 when it adds nothing).
float LightFactor(const LIGHT3D& light, const VECTOR3D& point, const VECTOR3D& normal);
// The material's ambient term plus every active light's contribution, clamped to 0..1.
VECTOR3D ShadeVertex(const VECTOR3D& point, const VECTOR3D& normal, const MATERIAL3D& material,
                     const TCollection* lights, const TCollection* moreLights = nullptr);

// The node's matrix times its parents' up the chain.
MATRIX3D WorldMatrixOf(NODEDATA3D& data);

// The distinct materials of an object's faces and polygons into list (filter as GetMaterials).
void CollectMaterials(TOBJ3D& object, int32_t filter, TCollection& list, e3_MATERIAL*& last);
// The node data of any node class; null for another kind of item.
NODEDATA3D* NodeDataOf(e3_GENERIC* node);

// A view that owns the list; null (the list deleted) when it is empty.
e3_COLLECTION* MaterialsView(TCollection* list);

inline MATERIAL3D* AsMaterial(e3_MATERIAL* m) {
    return static_cast<MATERIAL3D*>(m);
}
