#pragma once
// KTRayTraceScene: a scene flattened for the ray tracer. Every visible mesh (and every array instance of
// a clone) contributes its vertex positions and normals, carried into the frame of the reference object
// (a camera; world space without one), and one KTScenePolygon per triangle; a single-precision
// surface-area hierarchy (KTTraceNode in a KTTraceNodeArray) over the polygons is built, then packed
// into groups of four child boxes (KTPackedTraceGroup) and triangles (KTPackedTriangle). Its walks define
// the answers. A second, wider hierarchy with leaves of several triangles (KTWideHierarchy) finds the
// nearest hit faster; its answer is taken where it is provably the packed walk's, else that walk runs.
//
// Threads: built on the constructing thread, then only read by every tracer of the render. Asked to, a
// large scene's wide hierarchy is built on a thread of its own after the constructor returns: until it is
// ready (an atomic flag, set after everything it writes) every nearest hit comes from the packed walk,
// which gives the same answers; ClearTree and the destructor wait for it. The same request splits a large
// scene's packed build in two halves on two threads inside the constructor. The lookups of FindPolygon
// are made by its first call, under a lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/CVector.h"
#include "foundation/KTString.h"
#include "render/KTWideHierarchy.h"

class C3DObject;
class CMaterial;
class CSceneObject;
class CTransform;
class KTRayTraceScene;
class KTTraceNodeArray;
class KTTraceRay;
class KTSceneRayTracer;
struct KTMeshTriangle;

// A ball in the scene's frame around every hit a primitive's exact shadow test can report (its nominal
// shape in its own frame, placed, grown for the rounding of the local ray and of its roots). A light
// segment that misses the ball finds no exact hit, so the test is left out.
struct KTExactShapeBounds {
    double centre[3] = {};
    double radius = 0.0;
    // The growth: fixed, and per unit of the segment's length and of its start's distance from the centre.
    double margin = 0.0;
    double scale = 0.0;
    // True when the segment from the ray's origin to its distance provably misses the shape.
    bool Excludes(const KTTraceRay& ray) const;
};

class KTScenePolygon {
public:
    KTScenePolygon() = default;
    KTScenePolygon(const KTScenePolygon&) = delete;
    KTScenePolygon& operator=(const KTScenePolygon&) = delete;
    virtual ~KTScenePolygon() = default;

    // False for two equal vertex indices; else the references become pointers and the plane normal is
    // computed. A flat triangle's normals all point at the plane normal.
    bool Resolve(const std::vector<CSVector>& positions, const std::vector<CSVector>& normals);
    void GetBounds(float minimum[3], float size[3]) const;
    // Nearest-hit test: shortens the ray's hit distance and records the hit.
    bool IntersectNearest(KTTraceRay& ray);
    // Any hit before the ray's distance (the light): recorded, the distance unchanged.
    bool IntersectShadow(KTTraceRay& ray);
    // Normal and texture coordinate of the ray's current hit, blended by its barycentric weights.
    void ComputeHitNormal(KTTraceRay& ray) const;
    // The material's shading of the ray's current hit (mode 0: its surface shading).
    void Shade(KTSceneRayTracer& tracer, int mode);
    // The exact primitive behind the polygon, when it has one.
    bool IsAnalytic() const { return analytic; }

    const CSVector& GetPlaneNormal() const { return planeNormal; }

    CSVector planeNormal;
    CMaterial* material = nullptr;
    C3DObject* object = nullptr;
    int32_t instance = 0;
    // The placement of the mesh in the scene's frame; owned by the ray-trace scene.
    const CTransform* transform = nullptr;
    const KTMeshTriangle* triangle = nullptr;
    // Indices while building, then pointers into the scene's arrays.
    uint32_t vertexIndex[3] = {};
    uint32_t normalIndex[3] = {};
    const CSVector* vertex[3] = {};
    const CSVector* normal[3] = {};
    // Corner texture coordinates when the triangle carries them and the object maps them.
    float uv[3][2] = {};
    bool smooth = false;
    bool textured = false;
    bool analytic = false;
    const KTRayTraceScene* scene = nullptr;
    // For a polygon whose exact shape has bounds (a sphere's, a cone's): the shape's ball.
    const KTExactShapeBounds* exactBounds = nullptr;

private:
    bool Hit(const KTTraceRay& ray, float& t, float& u, float& v) const;
};

struct KTTraceNode {
    KTTraceNodeArray* owner = nullptr;
    uint16_t childCount = 0;
    float size[3] = {};
    float minimum[3] = {};
    uint32_t firstChild = 0;
    KTScenePolygon* polygon = nullptr;

    void SetChildren(uint16_t count, uint32_t first);
    void ComputeBounds();
    const KTTraceNode* GetChild(int i) const;
};

class KTTraceNodeArray {
public:
    KTTraceNodeArray() = default;
    KTTraceNodeArray(const KTTraceNodeArray&) = delete;
    KTTraceNodeArray& operator=(const KTTraceNodeArray&) = delete;

    void SetSize(int n, int growBy = -1);
    // With halves, a large first pass splits the two halves of its first split on two threads (the same
    // tree).
    KTTraceNode* BuildTree(bool halves = false);
    int GetSize() const { return int(m_all.size()); }
    int GetNodesInUse() const { return m_inUse; }
    void SetNodesInUse(int n) { m_inUse = n; }
    KTTraceNode* GetNode(int i) { return m_all[size_t(i)]; }
    KTTraceNode* GetAt(int i) const { return m_table[size_t(i)]; }
    // The axis along which the union of the range's boxes is longest (x on ties, z only when longest).
    int ChooseAxis(int first, int end) const;

private:
    // A build's working arrays; one set per thread splitting.
    struct Scratch {
        std::vector<std::pair<float, uint32_t>> order;
        std::vector<KTTraceNode*> saved;
        std::vector<float> left, right;
    };
    // A node to make: its child count and the table position of its first child.
    struct Made {
        uint16_t count;
        uint32_t first;
    };
    KTTraceNode* Split(int first, int end, bool& complete, bool halves);
    // Sorts the run along its axis and finds its cheapest split (-1: none), halving a run too large for
    // one node.
    int SortAndSplit(int first, int end, Scratch& scratch);
    // The nodes the run splits into, depth first; only the run's part of the table is written.
    void SplitRuns(int first, int end, Scratch& scratch, std::vector<Made>& made);
    KTTraceNode* TakeFreeNode();
    void SweepAreas(int first, int n, Scratch& scratch) const;

    // Nodes live in blocks, one for each growth, so that growth never moves them; m_all lists them.
    std::vector<std::unique_ptr<KTTraceNode[]>> m_blocks;
    std::vector<KTTraceNode*> m_all;
    std::vector<KTTraceNode*> m_table;
    int m_inUse = 0;
    int m_growBy = 0;
    Scratch m_scratch;
    std::vector<Made> m_made;
};

// Four children of a packed node side by side: their boxes one SIMD lane each, and what each child is
// (kLeaf plus a triangle index; the first group of an inner node, whose child count is in count;
// kEmpty for no child). A node with more than four children spans consecutive groups.
struct alignas(16) KTPackedTraceGroup {
    static constexpr uint32_t kLeaf = 0x80000000u;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    float minimum[3][4];
    float size[3][4];
    uint32_t child[4];
    uint32_t count[4];
    // For a node of at most four children that are all leaves with triangles: its KTPackedLeafBlock;
    // else kEmpty.
    uint32_t leafBlock;
};

// The triangles of such a node side by side, in the lanes of their boxes.
struct alignas(16) KTPackedLeafBlock {
    float corner[3][4], edge1[3][4], edge2[3][4];
    KTScenePolygon* polygon[4];
};

// A leaf's triangle: its first corner and the edges to the other two, as the hit test uses them.
struct KTPackedTriangle {
    CSVector corner, edge1, edge2;
    KTScenePolygon* polygon;
};

class KTRayTraceScene {
public:
    static constexpr int kGrowBy = 256;
    static constexpr float kMinimumHitDistance = 0.00001f;

    // Flattens the scene as seen from the reference object (null: world space); with wideBeside, a large
    // scene's wide hierarchy is finished on a thread of its own while the caller goes on.
    KTRayTraceScene(CSceneObject* scene, C3DObject* reference, bool wideBeside = false);
    KTRayTraceScene(const KTRayTraceScene&) = delete;
    KTRayTraceScene& operator=(const KTRayTraceScene&) = delete;
    ~KTRayTraceScene();

    void Build();
    void AddObjectTree(C3DObject* object, const CTransform* transform);
    void AddClone(C3DObject* clone, const CTransform& transform);
    void AddMesh(C3DObject* object, const CTransform& transform, int32_t instance);
    int AddVertices(const CSVector* points, int n);
    int AddNormals(const CSVector* vectors, int n);
    // n new polygons; the table position of the first.
    int AllocatePolygons(int n);
    void FinishPolygons();
    KTScenePolygon* FindPolygon(const KTMeshTriangle* triangle) const;
    // The first polygon made from the triangle for that object (clones share their source's triangles).
    KTScenePolygon* FindPolygon(const KTMeshTriangle* triangle, const C3DObject* object) const;
    void ClearTree();
    // The bounds of a sphere's or a cone's (a cylinder's) exact shape placed by placement; false for
    // any other object, for a primitive without an exact shape and for a placement whose two matrices
    // are not each other's inverse.
    static bool MakeExactShapeBounds(const C3DObject* object, const CTransform& placement,
                                     KTExactShapeBounds& bounds);

    KTTraceNode* GetRoot() const { return m_root; }
    // Nearest hit: the nodes' children are opened in the order the ray enters their boxes (ties in
    // child order), none the ray enters beyond its nearest hit so far; the hit is recorded in the ray
    // and shortens its distance. False when nothing is hit. The wide hierarchy answers when its nearest
    // triangle is the only one at that distance and the packed walk provably reaches it (wide, when
    // given, tells which); otherwise the packed walk runs.
    bool IntersectNearest(KTTraceRay& ray, bool* wide = nullptr) const;
    // Shadow search in child order: true at the first opaque blocker; other hits are recorded in the
    // ray (the nearest transparent one kept) and the search goes on.
    bool IntersectShadow(KTTraceRay& ray) const;
    // A ray's slab-test data, read once per walk (defined with the walks).
    struct SlabRay;
    const std::vector<KTPackedTraceGroup>& GetPackedGroups() const { return m_groups; }
    // The wide hierarchy; empty when the scene can't use it. Built beside, only after WaitForWideHierarchy.
    const KTWideHierarchy& GetWideHierarchy() const { return m_wide; }
    // Whether the wide walk uses AVX where the machine has it (KTWideHierarchy::SetWideVectors); set
    // before tracing starts.
    void SetWideVectors(bool on) {
        WaitForWideHierarchy();
        m_wide.SetWideVectors(on);
    }
    void WaitForWideHierarchy();
    C3DObject* GetReferenceObject() const { return m_reference; }
    CSceneObject* GetScene() const { return m_scene; }
    int GetPolygonCount() const { return int(m_polygons.size()); }
    KTScenePolygon* GetPolygon(int i) const { return m_polygons[size_t(i)]; }
    // Hits nearer than this are the ray's own start surface: 0.00001, raised for a large scene.
    float GetMinimumHitDistance() const { return m_minimumHitDistance; }
    const std::vector<CSVector>& GetPositions() const { return m_positions; }
    // Triangles left out because a corner names a vertex the mesh does not have, and the message of the
    // first of them.
    int GetRejectedTriangleCount() const { return m_rejectedTriangles; }
    const KTString& GetRejectionMessage() const { return m_rejectionMessage; }

private:
    void PackTree();
    uint32_t PackChildren(const KTTraceNode* node);
    bool EntersRoot(const KTTraceRay& ray) const;
    // The subtree of an inner node (first group, child count) whose box the ray enters.
    bool WalkNearest(uint32_t group, uint32_t count, KTTraceRay& ray) const;
    bool WalkShadow(uint32_t group, uint32_t count, KTTraceRay& ray, const SlabRay& slabs) const;
    void BuildWideHierarchy();
    // Every box on the packed hierarchy's path to the wide hierarchy's triangle lets the ray through with
    // an entry no later than t (so the packed walk tests the triangle whatever it found before).
    bool ReachesLeaf(const KTTraceRay& ray, uint32_t lane, float t) const;
    // The same, box by box along the path with the packed walk's own test (for a triangle near its box's
    // faces, a flat box for one). Given latest, the entries are not held against t: the greatest of them
    // goes into latest.
    bool ReachesLeafByPath(const KTTraceRay& ray, uint32_t lane, float t, float* latest = nullptr) const;

    KTTraceNode* m_root = nullptr;
    KTTraceNodeArray m_nodes;
    // The root's box and child, as a group of one; then the groups of the inner nodes.
    std::vector<KTPackedTraceGroup> m_groups;
    std::vector<KTPackedTriangle> m_triangles;
    std::vector<KTPackedLeafBlock> m_leafBlocks;
    // The wide hierarchy over the packed hierarchy's leaf triangles, the most by which an ancestor's upper
    // face lies below its leaf's (rounding of the sizes) and the largest coordinate magnitude of a box,
    // per axis.
    struct LeafBox {
        float minimum[3], size[3];
    };
    KTWideHierarchy m_wide;
    // Every box of the packed hierarchy with its parent's number (kNoParent at the root), numbered as
    // BuildWideHierarchy meets them; the wide hierarchy tags each triangle with its leaf's number.
    struct PathBox {
        float minimum[3], size[3];
        uint32_t parent;
    };
    static constexpr uint32_t kNoParent = 0xFFFFFFFFu;
    std::vector<PathBox> m_pathBoxes;
    double m_shrink[3] = {};
    double m_boxScale[3] = {};
    std::atomic<bool> m_wideReady{false};
    bool m_wideBeside = false;
    std::thread m_wideBuilder;
    C3DObject* m_reference = nullptr;
    std::vector<CSVector> m_positions;
    std::vector<CSVector> m_normals;
    CSceneObject* m_scene = nullptr;
    std::vector<KTScenePolygon*> m_polygons;
    std::vector<std::unique_ptr<KTScenePolygon[]>> m_blocks;
    std::vector<std::unique_ptr<CTransform>> m_transforms;
    std::vector<std::unique_ptr<KTExactShapeBounds>> m_exactBounds;
    // The first polygon of each triangle, and of each triangle and object.
    struct PairHash {
        size_t operator()(const std::pair<const void*, const void*>& p) const {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    // Made by the first lookup (the render's tracers never ask), under m_lookupLock.
    void MakeLookups() const;
    mutable std::unordered_map<const KTMeshTriangle*, KTScenePolygon*> m_byTriangle;
    mutable std::unordered_map<std::pair<const void*, const void*>, KTScenePolygon*, PairHash> m_byObject;
    mutable std::mutex m_lookupLock;
    mutable std::atomic<bool> m_lookupsMade{false};
    float m_minimumHitDistance = kMinimumHitDistance;
    int m_rejectedTriangles = 0;
    KTString m_rejectionMessage;
};
