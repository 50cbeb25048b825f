#pragma once
// KTRayTraceScene: a scene flattened for the ray tracer. Every visible mesh (and every array instance of
// a clone) contributes its vertex positions and normals, carried into the frame of the reference object
// (a camera; world space without one), and one KTScenePolygon per triangle; a single-precision
// surface-area hierarchy (KTTraceNode in a KTTraceNodeArray) over the polygons answers the ray queries.
//
// Threads: built on one thread, then only read by every tracer of the render.

#include <cstdint>
#include <memory>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/CVector.h"
#include "foundation/KTString.h"

class C3DObject;
class CMaterial;
class CSceneObject;
class CTransform;
class KTRayTraceScene;
class KTTraceNodeArray;
class KTTraceRay;
class KTSceneRayTracer;
struct KTMeshTriangle;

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

    // The slab test with the ray's prepared data; false also when the ray's hit is nearer than the entry.
    bool TestBox(const KTTraceRay& ray) const;
    // The same, with the distance at which the ray enters the box.
    bool EntryDistance(const KTTraceRay& ray, float& entry) const;
    // Nearest first: the children in the order the ray enters them, none beyond the nearest hit.
    bool IntersectNearest(KTTraceRay& ray) const;
    bool IntersectNearestInside(KTTraceRay& ray) const;
    // True at the first opaque hit; other hits are recorded in the ray and the search goes on.
    bool IntersectShadow(KTTraceRay& ray) const;
    bool IntersectAny(KTTraceRay& ray) const;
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
    KTTraceNode* BuildTree();
    int GetSize() const { return int(m_nodes.size()); }
    int GetNodesInUse() const { return m_inUse; }
    void SetNodesInUse(int n) { m_inUse = n; }
    KTTraceNode* GetNode(int i) { return m_nodes[size_t(i)].get(); }
    KTTraceNode* GetAt(int i) const { return m_table[size_t(i)]; }
    // The axis along which the union of the range's boxes is longest (x on ties, z only when longest).
    int ChooseAxis(int first, int end) const;

private:
    KTTraceNode* Split(int first, int end, bool& complete);
    KTTraceNode* TakeFreeNode();
    void SweepAreas(int first, int n);

    // Nodes live in their own allocations so that growth never moves them.
    std::vector<std::unique_ptr<KTTraceNode>> m_nodes;
    std::vector<KTTraceNode*> m_table;
    int m_inUse = 0;
    int m_growBy = 0;
    std::vector<std::pair<float, KTTraceNode*>> m_order;
    std::vector<float> m_left, m_right;
};

class KTRayTraceScene {
public:
    static constexpr int kGrowBy = 256;
    static constexpr float kMinimumHitDistance = 0.00001f;

    // Flattens the scene as seen from the reference object (null: world space).
    KTRayTraceScene(CSceneObject* scene, C3DObject* reference);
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

    KTTraceNode* GetRoot() const { return m_root; }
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
    KTTraceNode* m_root = nullptr;
    KTTraceNodeArray m_nodes;
    C3DObject* m_reference = nullptr;
    std::vector<CSVector> m_positions;
    std::vector<CSVector> m_normals;
    CSceneObject* m_scene = nullptr;
    std::vector<KTScenePolygon*> m_polygons;
    std::vector<std::unique_ptr<KTScenePolygon[]>> m_blocks;
    std::vector<std::unique_ptr<CTransform>> m_transforms;
    // The first polygon of each triangle, and of each triangle and object.
    struct PairHash {
        size_t operator()(const std::pair<const void*, const void*>& p) const {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    std::unordered_map<const KTMeshTriangle*, KTScenePolygon*> m_byTriangle;
    std::unordered_map<std::pair<const void*, const void*>, KTScenePolygon*, PairHash> m_byObject;
    float m_minimumHitDistance = kMinimumHitDistance;
    int m_rejectedTriangles = 0;
    KTString m_rejectionMessage;
};
