#include "render/KTRayTraceScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <typeinfo>

#include "foundation/KTException.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTMeshTriangle.h"
#include "materials/CMaterial.h"
#include "render/KTAreaSplit.h"
#include "render/KTSceneRayTracer.h"
#include "render/KTTraceRay.h"
#include "scene/C3DObject.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "scene/KTCloneObject.h"

namespace {

inline CSVector Sub(const CSVector& a, const CSVector& b) {
    return CSVector(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline CSVector Cross(const CSVector& a, const CSVector& b) {
    return CSVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float Dot(const CSVector& a, const CSVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline CSVector Normalized(const CSVector& a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 0.0f ? CSVector(a.x / l, a.y / l, a.z / l) : a;
}

// A plain mesh has no exact surface; every class derived from the mesh (the primitives) may have one.
bool MayBeAnalytic(const C3DObject* object) {
    return object && object->GetTransform() && typeid(*object) != typeid(CMeshObject);
}

// Warms the colour maps' cached answers so that render threads only read them.
void PrimeMaterial(CMaterial* material) {
    if (!material)
        return;
    material->IsOpaque();
    if (material->colorMapA)
        material->colorMapA->IsPlain();
    if (material->colorMapB)
        material->colorMapB->IsPlain();
}

} // namespace

// --- KTScenePolygon

bool KTScenePolygon::Resolve(const std::vector<CSVector>& positions, const std::vector<CSVector>& normals) {
    if (vertexIndex[0] == vertexIndex[1] || vertexIndex[1] == vertexIndex[2] ||
        vertexIndex[0] == vertexIndex[2])
        return false;
    for (int i = 0; i < 3; ++i) {
        if (vertexIndex[i] >= positions.size())
            return false;
        vertex[i] = &positions[vertexIndex[i]];
    }
    planeNormal = Normalized(Cross(Sub(*vertex[1], *vertex[0]), Sub(*vertex[2], *vertex[0])));
    for (int i = 0; i < 3; ++i)
        normal[i] = smooth && normalIndex[i] < normals.size() ? &normals[normalIndex[i]] : &planeNormal;
    return true;
}

void KTScenePolygon::GetBounds(float minimum[3], float size[3]) const {
    for (int a = 0; a < 3; ++a) {
        const float p0 = (&vertex[0]->x)[a], p1 = (&vertex[1]->x)[a], p2 = (&vertex[2]->x)[a];
        const float lo = std::min({p0, p1, p2}), hi = std::max({p0, p1, p2});
        minimum[a] = lo;
        size[a] = hi - lo;
    }
}

bool KTScenePolygon::Hit(const KTTraceRay& ray, float& t, float& u, float& v) const {
    const CSVector e1 = Sub(*vertex[1], *vertex[0]);
    const CSVector e2 = Sub(*vertex[2], *vertex[0]);
    const CSVector p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    if (det > -1e-10f && det < 1e-10f)
        return false;
    const CSVector s = Sub(ray.origin, *vertex[0]);
    u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const CSVector q = Cross(s, e1);
    v = Dot(ray.direction, q) / det;
    if (v < -0.00001f || u + v > 1.00001f)
        return false;
    t = Dot(e2, q) / det;
    return t > scene->GetMinimumHitDistance() && t < ray.distance;
}

bool KTScenePolygon::IntersectNearest(KTTraceRay& ray) {
    if (this == ray.hitPolygon || this == ray.originPolygon)
        return false;
    float t, u, v;
    if (!Hit(ray, t, u, v))
        return false;
    ray.hitPoint = CSVector(ray.origin.x + t * ray.direction.x, ray.origin.y + t * ray.direction.y,
                            ray.origin.z + t * ray.direction.z);
    ray.distance = t;
    ray.hitPolygon = this;
    ray.hitObject = object;
    ray.u = u;
    ray.v = v;
    ray.w = 1.0f - u - v;
    return true;
}

bool KTScenePolygon::IntersectShadow(KTTraceRay& ray) {
    if (!object || (object->GetObjectFlags() & C3DObject::kCastsNoShadow))
        return false;
    // An opaque hit ends the search; of the others the nearest is kept, so that the occluders are
    // filtered front to back.
    const bool blocks = material && material->IsOpaque();
    if (analytic) {
        if (ray.analyticObject == object && ray.analyticInstance == instance)
            return false;
        const CSVector kept = ray.hitPoint;
        // The ray names the polygon under test while the object answers.
        KTScenePolygon* const hitBefore = ray.hitPolygon;
        ray.hitPolygon = this;
        const int answer = object->IntersectAnalytic(ray, *transform, 1);
        ray.hitPolygon = hitBefore;
        if (answer == 0)
            return false;
        if (answer > 0) {
            ray.analyticObject = object;
            ray.analyticInstance = instance;
            const float dx = ray.hitPoint.x - ray.origin.x, dy = ray.hitPoint.y - ray.origin.y,
                        dz = ray.hitPoint.z - ray.origin.z;
            const float t = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (!blocks && !(t < ray.shadowDistance)) {
                ray.hitPoint = kept;
                return false;
            }
            ray.shadowDistance = t;
            ray.hitObject = object;
            ray.hitPolygon = this;
            return true;
        }
    }
    if (this == ray.originPolygon)
        return false;
    float t, u, v;
    if (!Hit(ray, t, u, v))
        return false;
    if (!blocks && !(t < ray.shadowDistance))
        return false;
    ray.shadowDistance = t;
    ray.hitPoint = CSVector(ray.origin.x + t * ray.direction.x, ray.origin.y + t * ray.direction.y,
                            ray.origin.z + t * ray.direction.z);
    ray.hitPolygon = this;
    ray.hitObject = object;
    ray.u = u;
    ray.v = v;
    ray.w = 1.0f - u - v;
    return true;
}

void KTScenePolygon::ComputeHitNormal(KTTraceRay& ray) const {
    // The weights of the three corners: w for corner 0, u for corner 1, v for corner 2.
    const float a = ray.w, b = ray.u, c = ray.v;
    if (!smooth) {
        ray.normal = planeNormal;
    } else {
        const CSVector& n0 = *normal[0];
        const CSVector& n1 = *normal[1];
        const CSVector& n2 = *normal[2];
        const CSVector n(a * n0.x + b * n1.x + c * n2.x, a * n0.y + b * n1.y + c * n2.y,
                         a * n0.z + b * n1.z + c * n2.z);
        const CSVector unit = Normalized(n);
        ray.normal = Dot(unit, unit) > 0.0f ? unit : planeNormal;
    }
    if (textured) {
        ray.flags |= KTTraceRay::kTextureCoordinate;
        ray.texture[0] = a * uv[0][0] + b * uv[1][0] + c * uv[2][0];
        ray.texture[1] = a * uv[0][1] + b * uv[1][1] + c * uv[2][1];
    } else {
        ray.flags &= ~KTTraceRay::kTextureCoordinate;
    }
}

void KTScenePolygon::Shade(KTSceneRayTracer& tracer, int mode) {
    KTTraceRay* ray = tracer.GetTopRay();
    if (!ray)
        return;
    if (!((ray->flags & KTTraceRay::kLightRay) && material))
        ray->color = CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    ray->filterColor = CColor(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    ray->surfaceFactor = 1.0f;
    if (transform) {
        const CVector p(ray->hitPoint.x, ray->hitPoint.y, ray->hitPoint.z);
        const CVector local = transform->inverseMatrix.TransformPoint(p);
        ray->localHitPoint = CSVector(float(local.x), float(local.y), float(local.z));
    } else {
        ray->localHitPoint = ray->hitPoint;
    }
    ray->shadingNormal = ray->normal;
    if (material)
        material->Shade(tracer, mode);
}

// --- KTTraceNode

const KTTraceNode* KTTraceNode::GetChild(int i) const {
    return owner->GetAt(int(firstChild) + i);
}

bool KTTraceNode::EntryDistance(const KTTraceRay& ray, float& entry) const {
    constexpr float eps = 1e-10f;
    float t0 = -2e10f, t1 = 2e10f;
    const float* o = &ray.slabOrigin.x;
    const float* r = &ray.reciprocal.x;
    const int32_t nz[3] = {ray.nonZero.x, ray.nonZero.y, ray.nonZero.z};
    const int32_t pos[3] = {ray.positive.x, ray.positive.y, ray.positive.z};
    for (int a = 0; a < 3; ++a) {
        const float m = minimum[a], s = size[a];
        if (!nz[a]) {
            if (o[a] < m || o[a] > m + s)
                return false;
            continue;
        }
        const float lo = (m - o[a]) * r[a];
        const float hi = lo + s * r[a];
        const float enter = pos[a] ? lo : hi;
        const float exit = pos[a] ? hi : lo;
        if (exit < t1)
            t1 = exit;
        if (t1 < eps)
            return false;
        if (enter > t0)
            t0 = enter;
        if (t1 < t0)
            return false;
    }
    entry = t0;
    return !(ray.distance < t0);
}

bool KTTraceNode::TestBox(const KTTraceRay& ray) const {
    float entry;
    return EntryDistance(ray, entry);
}

bool KTTraceNode::IntersectNearest(KTTraceRay& ray) const {
    if (!TestBox(ray))
        return false;
    return IntersectNearestInside(ray);
}

// The children nearest first by the distance at which the ray enters their boxes; a child the ray
// enters beyond its nearest hit so far is not opened.
bool KTTraceNode::IntersectNearestInside(KTTraceRay& ray) const {
    if (childCount == 0)
        return polygon && polygon->IntersectNearest(ray);
    constexpr int kSorted = 32;
    if (childCount > kSorted) {
        bool hit = false;
        for (int i = 0; i < childCount; ++i)
            if (GetChild(i)->IntersectNearest(ray))
                hit = true;
        return hit;
    }
    float entries[kSorted];
    const KTTraceNode* children[kSorted];
    int n = 0;
    for (int i = 0; i < childCount; ++i) {
        const KTTraceNode* child = GetChild(i);
        float entry;
        if (!child->EntryDistance(ray, entry))
            continue;
        int k = n++;
        for (; k > 0 && entries[k - 1] > entry; --k) {
            entries[k] = entries[k - 1];
            children[k] = children[k - 1];
        }
        entries[k] = entry;
        children[k] = child;
    }
    bool hit = false;
    for (int k = 0; k < n; ++k) {
        if (ray.distance < entries[k])
            break;
        if (children[k]->IntersectNearestInside(ray))
            hit = true;
    }
    return hit;
}

bool KTTraceNode::IntersectShadow(KTTraceRay& ray) const {
    if (!TestBox(ray))
        return false;
    if (childCount == 0) {
        if (!polygon || !polygon->IntersectShadow(ray))
            return false;
        return polygon->material && polygon->material->IsOpaque();
    }
    for (int i = 0; i < childCount; ++i)
        if (GetChild(i)->IntersectShadow(ray))
            return true;
    return false;
}

bool KTTraceNode::IntersectAny(KTTraceRay& ray) const {
    if (!TestBox(ray))
        return false;
    if (childCount == 0)
        return polygon && polygon->IntersectNearest(ray);
    for (int i = 0; i < childCount; ++i)
        if (GetChild(i)->IntersectAny(ray))
            return true;
    return false;
}

void KTTraceNode::SetChildren(uint16_t count, uint32_t first) {
    childCount = count;
    firstChild = first;
    polygon = nullptr;
    ComputeBounds();
}

void KTTraceNode::ComputeBounds() {
    if (!owner || childCount == 0)
        return;
    float lo[3] = {2e10f, 2e10f, 2e10f}, hi[3] = {-2e10f, -2e10f, -2e10f};
    for (int i = 0; i < childCount; ++i) {
        const KTTraceNode* c = GetChild(i);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c->minimum[a]);
            hi[a] = std::max(hi[a], c->minimum[a] + c->size[a]);
        }
    }
    for (int a = 0; a < 3; ++a) {
        minimum[a] = lo[a];
        size[a] = hi[a] - lo[a];
    }
}

// --- KTTraceNodeArray

void KTTraceNodeArray::SetSize(int n, int growBy) {
    if (growBy != -1)
        m_growBy = growBy;
    if (n <= 0) {
        m_nodes.clear();
        m_table.clear();
        m_inUse = 0;
        return;
    }
    const int old = GetSize();
    if (n > old) {
        const int target = old == 0 ? n : std::max(n, old + std::max(m_growBy, 0));
        m_nodes.reserve(size_t(target));
        m_table.reserve(size_t(target));
        for (int i = old; i < target; ++i) {
            m_nodes.push_back(std::make_unique<KTTraceNode>());
            m_nodes.back()->owner = this;
            m_table.push_back(m_nodes.back().get());
        }
    }
    m_inUse = std::min(m_inUse, GetSize());
}

KTTraceNode* KTTraceNodeArray::TakeFreeNode() {
    if (m_inUse >= GetSize())
        SetSize(std::max(GetSize() * 3 / 2, m_inUse + 1));
    KTTraceNode* node = m_table[size_t(m_inUse++)];
    node->polygon = nullptr;
    return node;
}

KTTraceNode* KTTraceNodeArray::BuildTree() {
    return BuildAreaTree<KTTraceNode>(
        m_inUse, [this](int first, int end, bool& complete) { return Split(first, end, complete); },
        [this] { return m_inUse; });
}

int KTTraceNodeArray::ChooseAxis(int first, int end) const {
    float lo[3] = {2e10f, 2e10f, 2e10f}, hi[3] = {-2e10f, -2e10f, -2e10f};
    for (int i = first; i < end; ++i) {
        const KTTraceNode* n = m_table[size_t(i)];
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], n->minimum[a]);
            hi[a] = std::max(hi[a], n->minimum[a] + n->size[a]);
        }
    }
    const float lx = hi[0] - lo[0], ly = hi[1] - lo[1], lz = hi[2] - lo[2];
    return (lz > lx && lz > ly) ? 2 : (ly > lx ? 1 : 0);
}

namespace {
struct FloatExtent {
    float lo[3] = {2e10f, 2e10f, 2e10f};
    float hi[3] = {-2e10f, -2e10f, -2e10f};
    void Add(const KTTraceNode& n) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], n.minimum[a]);
            hi[a] = std::max(hi[a], n.minimum[a] + n.size[a]);
        }
    }
    float HalfArea() const {
        const float x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
        return x * y + x * z + y * z;
    }
};
} // namespace

void KTTraceNodeArray::SweepAreas(int first, int n) {
    m_left.resize(size_t(n));
    m_right.resize(size_t(n));
    FloatExtent sweep;
    for (int k = 0; k < n; ++k) {
        sweep.Add(*m_table[size_t(first + k)]);
        m_left[size_t(k)] = sweep.HalfArea();
    }
    sweep = FloatExtent();
    for (int k = n - 1; k >= 0; --k) {
        sweep.Add(*m_table[size_t(first + k)]);
        m_right[size_t(k)] = sweep.HalfArea();
    }
}

KTTraceNode* KTTraceNodeArray::Split(int first, int end, bool& complete) {
    const int n = end - first;
    if (n <= 0) {
        complete = true;
        return nullptr;
    }
    const int axis = ChooseAxis(first, end);
    m_order.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        KTTraceNode* node = m_table[size_t(first + i)];
        const float c = node->minimum[axis] + node->size[axis] / 2.0f;
        m_order[size_t(i)] = {std::isnan(c) ? 0.0f : c, node};
    }
    std::sort(m_order.begin(), m_order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (int i = 0; i < n; ++i)
        m_table[size_t(first + i)] = m_order[size_t(i)].second;
    SweepAreas(first, n);
    int split = FindCheapestAreaSplit(m_left, m_right, n);
    // A node holds at most 65,535 children: a larger range that found no split is halved.
    if (split < 0 && n > 0xFFFF)
        split = n / 2 - 1;
    if (n > 4 && split >= 0) {
        bool ignored = false;
        Split(first, first + split + 1, ignored);
        Split(first + split + 1, end, ignored);
        complete = false;
        return nullptr;
    }
    KTTraceNode* node = TakeFreeNode();
    node->SetChildren(uint16_t(n), uint32_t(first));
    complete = true;
    return node;
}

// --- KTRayTraceScene

KTRayTraceScene::KTRayTraceScene(CSceneObject* scene, C3DObject* reference)
    : m_reference(reference), m_scene(scene) {
    Build();
}

KTRayTraceScene::~KTRayTraceScene() {
    ClearTree();
}

void KTRayTraceScene::Build() {
    if (!m_scene)
        return;
    m_scene->SetupLightsForViewer(m_reference);
    AddObjectTree(m_scene, nullptr);
    FinishPolygons();
}

void KTRayTraceScene::AddObjectTree(C3DObject* object, const CTransform* transform) {
    if (!object)
        return;
    const uint32_t flags = object->GetObjectFlags();
    bool hiddenShown = false;
    if (auto* camera = dynamic_cast<CCameraObject*>(m_reference))
        hiddenShown = (camera->GetViewOptions() & 0x8000) != 0;
    const bool takesPart = (flags & C3DObject::kUserObject) && (!(flags & C3DObject::kHidden) || hiddenShown);
    if (takesPart) {
        if (object->IsClone()) {
            CTransform world;
            if (!transform) {
                object->GetWorldTransform(world, true, nullptr);
                AddClone(object, world);
            } else if (object->AsMesh()) {
                world.matrix = object->GetTransform()->matrix * transform->matrix;
                world.inverseMatrix = transform->inverseMatrix * object->GetTransform()->inverseMatrix;
                AddClone(object, world);
            }
        } else if (object->AsMesh()) {
            CTransform world;
            object->GetWorldTransform(world, true, m_reference);
            AddMesh(object, world, 0);
        }
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        AddObjectTree(object->GetChildAt(i), transform);
}

void KTRayTraceScene::AddClone(C3DObject* clone, const CTransform& transform) {
    CTransform b;
    b.SetMatricesIdentity();
    if (m_reference)
        m_reference->GetWorldTransform(b, true, nullptr);
    const auto relativeTo = [&b](const CTransform& t) {
        CTransform r;
        r.matrix = t.matrix * b.inverseMatrix;
        r.inverseMatrix = b.matrix * t.inverseMatrix;
        return r;
    };
    if (clone->AsMesh())
        AddMesh(clone, relativeTo(transform), 0);
    auto* cloneObject = dynamic_cast<KTCloneObject*>(clone);
    const KTCloneArraySettings* array = cloneObject ? cloneObject->GetArraySettings() : nullptr;
    if (!array)
        return;
    int32_t instance = 0;
    for (int i = 0; i <= array->countX; ++i)
        for (int j = 0; j <= array->countY; ++j)
            for (int k = 0; k <= array->countZ; ++k) {
                if (i == 0 && j == 0 && k == 0)
                    continue;
                // The spacing of the last index that is not 0.
                const double spacing = k ? array->spacingZ : (j ? array->spacingY : array->spacingX);
                if (spacing == 0.0)
                    continue;
                CTransform offset;
                offset.SetMatricesIdentity();
                offset.SetMatrixTranslation(
                    CVector(i * array->spacingX, j * array->spacingY, k * array->spacingZ));
                CTransform placed;
                placed.matrix = offset.matrix * transform.matrix;
                placed.inverseMatrix = transform.inverseMatrix * offset.inverseMatrix;
                if (clone->AsMesh())
                    AddMesh(clone, relativeTo(placed), ++instance);
                else
                    for (int c = 0; c < clone->GetChildCount(); ++c)
                        AddObjectTree(clone->GetChildAt(c), &placed);
            }
}

int KTRayTraceScene::AddVertices(const CSVector* points, int n) {
    const int first = int(m_positions.size());
    try {
        m_positions.insert(m_positions.end(), points, points + n);
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    }
    return first;
}

int KTRayTraceScene::AddNormals(const CSVector* vectors, int n) {
    const int first = int(m_normals.size());
    try {
        m_normals.insert(m_normals.end(), vectors, vectors + n);
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    }
    return first;
}

int KTRayTraceScene::AllocatePolygons(int n) {
    const int first = int(m_polygons.size());
    if (n <= 0)
        return first;
    try {
        if (m_polygons.capacity() < m_polygons.size() + size_t(n))
            m_polygons.reserve(m_polygons.size() + size_t(n) + kGrowBy);
        m_blocks.push_back(std::make_unique<KTScenePolygon[]>(size_t(n)));
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    }
    KTScenePolygon* block = m_blocks.back().get();
    for (int i = 0; i < n; ++i)
        m_polygons.push_back(block + i);
    return first;
}

void KTRayTraceScene::AddMesh(C3DObject* object, const CTransform& transform, int32_t instance) {
    CMeshObject* mesh = object->AsMesh();
    if (!mesh)
        return;
    const int m = mesh->GetVertexCount();
    const int t = mesh->GetTriangleCount();
    if (m == 0)
        return;
    m_transforms.push_back(std::make_unique<CTransform>());
    CTransform* placed = m_transforms.back().get();
    placed->matrix = transform.matrix;
    placed->inverseMatrix = transform.inverseMatrix;

    std::vector<CSVector> points(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        const CSVector& p = mesh->GetVertices().PositionAt(i);
        const CVector q = transform.matrix.TransformPoint(CVector(p.x, p.y, p.z));
        points[size_t(i)] = CSVector(float(q.x), float(q.y), float(q.z));
    }
    const int positionBase = AddVertices(points.data(), m);

    const CSVectorArray& source = mesh->GetNormals();
    const int nn = source.GetSize();
    std::vector<CSVector> normals(static_cast<size_t>(nn));
    for (int i = 0; i < nn; ++i) {
        const CSVector& n = source[i];
        const CVector q = transform.inverseMatrix.TransformVectorTransposed(CVector(n.x, n.y, n.z));
        normals[size_t(i)] = Normalized(CSVector(float(q.x), float(q.y), float(q.z)));
    }
    const int normalBase = nn > 0 ? AddNormals(normals.data(), nn) : int(m_normals.size());

    const bool mapsTexture = (mesh->GetMeshFlags() & CMeshObject::kTextured) != 0;
    const bool analytic = MayBeAnalytic(object);
    const int first = AllocatePolygons(t);
    for (int i = 0; i < t; ++i) {
        const KTMeshTriangle& tri = mesh->GetTriangle(i);
        KTScenePolygon* p = m_polygons[size_t(first + i)];
        p->material = object->GetSurfaceMaterial(tri.surface);
        if (!p->material && object != mesh)
            p->material = mesh->GetSurfaceMaterial(tri.surface);
        PrimeMaterial(p->material);
        p->triangle = &tri;
        p->object = object;
        p->instance = instance;
        p->transform = placed;
        p->scene = this;
        p->analytic = analytic;
        p->smooth = (tri.shadingFlags & KTMeshTriangle::kSmoothed) != 0;
        // A corner beyond the mesh's own vertices would take another mesh's: the triangle is left out.
        if (tri.vertices[0] >= m || tri.vertices[1] >= m || tri.vertices[2] >= m) {
            if (m_rejectedTriangles++ == 0) {
                char text[256];
                std::snprintf(text, sizeof text,
                              "Triangle %d of \"%s\" names vertex %d of %d vertices; the triangle is left out.", i,
                              object->GetName().GetString(), int(std::max({tri.vertices[0], tri.vertices[1], tri.vertices[2]})),
                              m);
                m_rejectionMessage = text;
            }
            p->vertexIndex[0] = p->vertexIndex[1] = p->vertexIndex[2] = UINT32_MAX;
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            p->vertexIndex[c] = uint32_t(positionBase) + tri.vertices[c];
            p->normalIndex[c] = tri.cornerNormals[c] < uint32_t(nn)
                                    ? uint32_t(normalBase) + tri.cornerNormals[c]
                                    : UINT32_MAX;
        }
        p->textured = mapsTexture && (tri.shadingFlags & KTMeshTriangle::kOwnTextureCoordinates);
        if (p->textured) {
            CSVector2D a, b, c;
            tri.ComputeTextureCoordinates(a, b, c);
            p->uv[0][0] = a.x, p->uv[0][1] = a.y;
            p->uv[1][0] = b.x, p->uv[1][1] = b.y;
            p->uv[2][0] = c.x, p->uv[2][1] = c.y;
        }
    }
}

void KTRayTraceScene::FinishPolygons() {
    ClearTree();
    const int count = int(m_polygons.size());
    if (count == 0)
        return;
    m_nodes.SetSize(2 * count, kGrowBy);
    int leaves = 0;
    for (KTScenePolygon* p : m_polygons) {
        if (!p->Resolve(m_positions, m_normals))
            continue;
        KTTraceNode* node = m_nodes.GetAt(leaves++);
        node->childCount = 0;
        node->firstChild = 0;
        node->polygon = p;
        p->GetBounds(node->minimum, node->size);
    }
    m_nodes.SetNodesInUse(leaves);
    m_root = m_nodes.BuildTree();
    m_byTriangle.reserve(size_t(count));
    for (KTScenePolygon* p : m_polygons) {
        m_byTriangle.emplace(p->triangle, p);
        m_byObject.emplace(std::make_pair(static_cast<const void*>(p->triangle),
                                          static_cast<const void*>(p->object)),
                           p);
    }
    if (m_root) {
        const double d =
            std::sqrt(double(m_root->size[0]) * m_root->size[0] + double(m_root->size[1]) * m_root->size[1] +
                      double(m_root->size[2]) * m_root->size[2]);
        if (d / 10000.0 > 1.0)
            m_minimumHitDistance = std::max(m_minimumHitDistance, float(d * 1e-10));
    }
}

KTScenePolygon* KTRayTraceScene::FindPolygon(const KTMeshTriangle* triangle) const {
    const auto found = m_byTriangle.find(triangle);
    return found != m_byTriangle.end() ? found->second : nullptr;
}

KTScenePolygon* KTRayTraceScene::FindPolygon(const KTMeshTriangle* triangle, const C3DObject* object) const {
    const auto found = m_byObject.find({triangle, object});
    return found != m_byObject.end() ? found->second : nullptr;
}

void KTRayTraceScene::ClearTree() {
    m_nodes.SetSize(0);
    m_root = nullptr;
    m_byTriangle.clear();
    m_byObject.clear();
}
