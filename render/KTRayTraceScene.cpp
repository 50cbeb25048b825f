#include "render/KTRayTraceScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <new>
#include <system_error>
#include <typeinfo>

#include <emmintrin.h>

#include "foundation/KTException.h"
#include "geometry/CConeObject.h"
#include "geometry/CMeshObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/KTMeshTriangle.h"
#include "materials/CMaterial.h"
#include "render/KTAreaSplit.h"
#include "render/KTSceneRayTracer.h"
#include "render/KTTraceRay.h"
#include "render/KTTriangleLanes.h"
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
    if (!(l > 0.0f))
        return a;
    // The three divisions at once, each lane rounded as its own division.
    alignas(16) float q[4];
    _mm_store_ps(q, _mm_div_ps(_mm_setr_ps(a.x, a.y, a.z, 1.0f), _mm_set1_ps(l)));
    return CSVector(q[0], q[1], q[2]);
}

// Records a nearest hit at t with barycentric weights u, v.
inline void RecordHit(KTTraceRay& ray, KTScenePolygon* polygon, float t, float u, float v) {
    ray.hitPoint = CSVector(ray.origin.x + t * ray.direction.x, ray.origin.y + t * ray.direction.y,
                            ray.origin.z + t * ray.direction.z);
    ray.distance = t;
    ray.hitPolygon = polygon;
    ray.hitObject = polygon->object;
    ray.u = u;
    ray.v = v;
    ray.w = 1.0f - u - v;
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
    RecordHit(ray, this, t, u, v);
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
        // The exact test would find nothing (answer 0): the segment misses the shape's ball. (A miss the
        // ray keeps for this shape answers without it.)
        if (exactBounds && ray.exactMissObject != object && exactBounds->Excludes(ray))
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

// --- KTExactShapeBounds

bool KTExactShapeBounds::Excludes(const KTTraceRay& ray) const {
    // The segment's nearest point to the centre, without a division: w from the origin to the centre,
    // the segment's points origin + t d for t in [0, limit].
    const double wx = centre[0] - ray.origin.x, wy = centre[1] - ray.origin.y, wz = centre[2] - ray.origin.z;
    const double dx = ray.direction.x, dy = ray.direction.y, dz = ray.direction.z;
    const double limit = ray.distance;
    const double a = dx * dx + dy * dy + dz * dz, b = wx * dx + wy * dy + wz * dz;
    const double ww = wx * wx + wy * wy + wz * wz;
    if (!(limit >= 0.0 && std::isfinite(ww + a + limit)))
        return false;
    const double grow = margin + scale * (limit * (std::fabs(dx) + std::fabs(dy) + std::fabs(dz)) +
                                          std::fabs(wx) + std::fabs(wy) + std::fabs(wz));
    const double r = radius + grow, r2 = r * r;
    if (b <= 0.0)
        return ww > r2;
    if (b >= limit * a) {
        const double ex = wx - limit * dx, ey = wy - limit * dy, ez = wz - limit * dz;
        return ex * ex + ey * ey + ez * ez > r2;
    }
    return ww * a - b * b > r2 * a;
}

namespace {

// The Frobenius norm of a matrix's linear part (at least its largest stretch).
double LinearNorm(const CMatrix& m) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            sum += m.m[i][j] * m.m[i][j];
    return std::sqrt(sum);
}

// At least the largest stretch of a matrix's linear part: the root of Gershgorin's bound on the largest
// eigenvalue of its product with its transpose (exact for a turn with an even scale).
double LargestStretch(const CMatrix& m) {
    double largest = 0.0;
    for (int i = 0; i < 3; ++i) {
        double row = 0.0;
        for (int j = 0; j < 3; ++j)
            row += std::fabs(m.m[i][0] * m.m[j][0] + m.m[i][1] * m.m[j][1] + m.m[i][2] * m.m[j][2]);
        largest = std::max(largest, row);
    }
    return std::sqrt(largest) * (1.0 + 1e-9);
}

} // namespace

bool KTRayTraceScene::MakeExactShapeBounds(const C3DObject* object, const CTransform& placement,
                                           KTExactShapeBounds& bounds) {
    if (!object)
        return false;
    // A ball in the shape's own frame around the surface its FindExactHit solves for; rounding is the
    // growth's part below (relative: per unit of the ball's size, of the segment's length and of its
    // start's distance; a cone's side roots lose more with a steep side, hence its share by k2).
    CVector middle;
    double reach, relative;
    if (typeid(*object) == typeid(CSphereObject)) {
        const auto* sphere = static_cast<const CSphereObject*>(object);
        if (!sphere->HasExactShape())
            return false;
        middle = sphere->GetCentre();
        reach = std::fabs(sphere->GetRadius());
        relative = 1e-3;
    } else if (typeid(*object) == typeid(CConeObject) || typeid(*object) == typeid(CCylinderObject)) {
        const auto* cone = static_cast<const CConeObject*>(object);
        if (!cone->HasExactShape())
            return false;
        const double height = cone->GetHeight(), top = cone->GetTopRadius(), bottom = cone->GetBottomRadius();
        const bool cylinder = std::fabs(top - bottom) < 1e-10 || cone->IsCylinder();
        const double At = cylinder ? 0.0 : cone->GetApexToTop(), Ab = cylinder ? height : cone->GetApexToBottom();
        const double rt = cylinder ? bottom : top, rb = bottom;
        const double centre = (At + Ab) / 2.0;
        // Side: heights -Ab..-At about the apex, radius |rb / Ab| times the height; caps at ±height / 2
        // with radii rt and rb.
        double k2 = 0.0, side = std::max(std::fabs(rt), std::fabs(rb));
        if (!cylinder) {
            if (!(std::fabs(Ab) > 1e-10))
                return false;
            k2 = rb * rb / (Ab * Ab);
            side = std::max(side, std::sqrt(k2) * std::max(std::fabs(Ab), std::fabs(At)));
        }
        const double ys[4] = {centre - Ab, centre - At, height / 2.0, -height / 2.0};
        const double lo = *std::min_element(ys, ys + 4), hi = *std::max_element(ys, ys + 4);
        middle = CVector(0.0, (lo + hi) / 2.0, 0.0);
        reach = std::sqrt(side * side + (hi - lo) * (hi - lo) / 4.0);
        relative = 4e-3 * (1.0 + k2);
    } else {
        return false;
    }
    if (!(reach < 1e15 && std::fabs(middle.x) + std::fabs(middle.y) + std::fabs(middle.z) < 1e15))
        return false;
    // The scene-frame point of a local hit: the forward matrix, checked to undo the inverse the test uses.
    const CMatrix& forward = placement.matrix;
    const CMatrix& inverse = placement.inverseMatrix;
    const double stretch = LinearNorm(forward) * LinearNorm(inverse);
    if (!(stretch < 1e6))
        return false;
    const double extent = reach + std::fabs(middle.x) + std::fabs(middle.y) + std::fabs(middle.z);
    for (int corner = 0; corner < 8; ++corner) {
        const CVector p = middle + CVector(corner & 1 ? reach : -reach, corner & 2 ? reach : -reach,
                                           corner & 4 ? reach : -reach);
        const CVector back = inverse.TransformPoint(forward.TransformPoint(p));
        if (!(std::fabs(back.x - p.x) + std::fabs(back.y - p.y) + std::fabs(back.z - p.z) <= 1e-9 * (extent + 1.0)))
            return false;
    }
    const CVector at = forward.TransformPoint(middle);
    bounds.centre[0] = at.x, bounds.centre[1] = at.y, bounds.centre[2] = at.z;
    bounds.radius = reach * LargestStretch(forward);
    bounds.scale = relative * stretch;
    bounds.margin = bounds.scale * bounds.radius +
                    1e-9 * stretch * (std::fabs(at.x) + std::fabs(at.y) + std::fabs(at.z)) + 1e-300;
    return std::isfinite(bounds.radius) && std::isfinite(bounds.margin);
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
        m_blocks.clear();
        m_all.clear();
        m_table.clear();
        m_inUse = 0;
        return;
    }
    const int old = GetSize();
    if (n > old) {
        const int target = old == 0 ? n : std::max(n, old + std::max(m_growBy, 0));
        m_all.reserve(size_t(target));
        m_table.reserve(size_t(target));
        m_blocks.push_back(std::make_unique<KTTraceNode[]>(size_t(target - old)));
        KTTraceNode* block = m_blocks.back().get();
        for (int i = 0; i < target - old; ++i) {
            block[i].owner = this;
            m_all.push_back(block + i);
            m_table.push_back(block + i);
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

KTTraceNode* KTTraceNodeArray::BuildTree(bool halves) {
    return BuildAreaTree<KTTraceNode>(
        m_inUse,
        [this, halves](int first, int end, bool& complete) {
            // Only the first pass (over the leaves) is split in halves: the later ones are small.
            return Split(first, end, complete, halves && first == 0);
        },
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

void KTTraceNodeArray::SweepAreas(int first, int n, Scratch& scratch) const {
    scratch.left.resize(size_t(n));
    scratch.right.resize(size_t(n));
    FloatExtent sweep;
    for (int k = 0; k < n; ++k) {
        sweep.Add(*m_table[size_t(first + k)]);
        scratch.left[size_t(k)] = sweep.HalfArea();
    }
    sweep = FloatExtent();
    for (int k = n - 1; k >= 0; --k) {
        sweep.Add(*m_table[size_t(first + k)]);
        scratch.right[size_t(k)] = sweep.HalfArea();
    }
}

namespace {

// From this many leaves the two halves of the first split are split on two threads.
constexpr int kHalvesFrom = 2048;

} // namespace

int KTTraceNodeArray::SortAndSplit(int first, int end, Scratch& scratch) {
    const int n = end - first;
    const int axis = ChooseAxis(first, end);
    auto& order = scratch.order;
    order.resize(size_t(n));
    scratch.saved.assign(m_table.begin() + first, m_table.begin() + end);
    bool increasing = true;
    for (int i = 0; i < n; ++i) {
        const KTTraceNode* node = scratch.saved[size_t(i)];
        const float c = node->minimum[axis] + node->size[axis] / 2.0f;
        order[size_t(i)] = {std::isnan(c) ? 0.0f : c, uint32_t(i)};
        increasing = increasing && (i == 0 || order[size_t(i) - 1].first < order[size_t(i)].first);
    }
    // Centres strictly increasing have one sorted order, the one they are in; else the sort decides
    // the order of equal centres (by its comparisons alone, whatever it moves).
    if (!increasing) {
        std::sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (int i = 0; i < n; ++i)
            m_table[size_t(first + i)] = scratch.saved[order[size_t(i)].second];
    }
    SweepAreas(first, n, scratch);
    int split = FindCheapestAreaSplit(scratch.left, scratch.right, n);
    // A node holds at most 65,535 children: a larger range that found no split is halved.
    if (split < 0 && n > 0xFFFF)
        split = n / 2 - 1;
    return n > 4 ? split : -1;
}

void KTTraceNodeArray::SplitRuns(int first, int end, Scratch& scratch, std::vector<Made>& made) {
    if (end <= first)
        return;
    const int split = SortAndSplit(first, end, scratch);
    if (split >= 0) {
        SplitRuns(first, first + split + 1, scratch, made);
        SplitRuns(first + split + 1, end, scratch, made);
        return;
    }
    made.push_back({uint16_t(end - first), uint32_t(first)});
}

KTTraceNode* KTTraceNodeArray::Split(int first, int end, bool& complete, bool halves) {
    complete = true;
    if (end <= first)
        return nullptr;
    m_made.clear();
    std::vector<Made> right;
    const int split = halves && end - first >= kHalvesFrom ? SortAndSplit(first, end, m_scratch) : -2;
    if (split >= 0) {
        // The halves write their own parts of the table and read only their own leaves; the nodes are
        // made below, left half first, as one thread would.
        const int middle = first + split + 1;
        Scratch scratch;
        std::exception_ptr failed, failedHere;
        std::thread other;
        try {
            other = std::thread([&, middle] {
                try {
                    SplitRuns(middle, end, scratch, right);
                } catch (...) {
                    failed = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
        }
        try {
            SplitRuns(first, middle, m_scratch, m_made);
        } catch (...) {
            failedHere = std::current_exception();
        }
        if (other.joinable())
            other.join();
        else if (!failedHere)
            SplitRuns(middle, end, m_scratch, right);
        // Out of memory on either thread is thrown here, once both are done.
        if (failedHere)
            std::rethrow_exception(failedHere);
        if (failed)
            std::rethrow_exception(failed);
    } else if (split == -1) {
        m_made.push_back({uint16_t(end - first), uint32_t(first)});
    } else {
        SplitRuns(first, end, m_scratch, m_made);
    }
    m_made.insert(m_made.end(), right.begin(), right.end());
    KTTraceNode* node = nullptr;
    for (const Made& m : m_made) {
        node = TakeFreeNode();
        node->SetChildren(m.count, m.first);
    }
    complete = m_made.size() == 1;
    return complete ? node : nullptr;
}

// --- KTRayTraceScene

KTRayTraceScene::KTRayTraceScene(CSceneObject* scene, C3DObject* reference, bool wideBeside)
    : m_wideBeside(wideBeside), m_reference(reference), m_scene(scene) {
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

    // Placed straight into the scene's arrays.
    const CSVectorArray& source = mesh->GetNormals();
    const int nn = source.GetSize();
    const int positionBase = int(m_positions.size());
    const int normalBase = int(m_normals.size());
    try {
        m_positions.resize(size_t(positionBase) + size_t(m));
        m_normals.resize(size_t(normalBase) + size_t(nn));
    } catch (const std::bad_alloc&) {
        ThrowMemoryException();
    }
    CSVector* points = m_positions.data() + positionBase;
    for (int i = 0; i < m; ++i) {
        const CSVector& p = mesh->GetVertices().PositionAt(i);
        const CVector q = transform.matrix.TransformPoint(CVector(p.x, p.y, p.z));
        points[i] = CSVector(float(q.x), float(q.y), float(q.z));
    }
    CSVector* normals = m_normals.data() + normalBase;
    for (int i = 0; i < nn; ++i) {
        const CSVector& n = source[i];
        const CVector q = transform.inverseMatrix.TransformVectorTransposed(CVector(n.x, n.y, n.z));
        normals[i] = Normalized(CSVector(float(q.x), float(q.y), float(q.z)));
    }

    const bool mapsTexture = (mesh->GetMeshFlags() & CMeshObject::kTextured) != 0;
    const bool analytic = MayBeAnalytic(object);
    // The shape's ball, for the polygons the shape covers (the others are tested as triangles).
    const KTExactShapeBounds* bounds = nullptr;
    if (analytic && object == mesh) {
        auto made = std::make_unique<KTExactShapeBounds>();
        if (MakeExactShapeBounds(object, *placed, *made)) {
            m_exactBounds.push_back(std::move(made));
            bounds = m_exactBounds.back().get();
        }
    }
    const int first = AllocatePolygons(t);
    // Priming a material twice changes nothing: once for each run of polygons of one material.
    const CMaterial* primed = nullptr;
    for (int i = 0; i < t; ++i) {
        const KTMeshTriangle& tri = mesh->GetTriangle(i);
        KTScenePolygon* p = m_polygons[size_t(first + i)];
        p->material = object->GetSurfaceMaterial(tri.surface);
        if (!p->material && object != mesh)
            p->material = mesh->GetSurfaceMaterial(tri.surface);
        if (p->material != primed) {
            PrimeMaterial(p->material);
            primed = p->material;
        }
        p->triangle = &tri;
        p->object = object;
        p->instance = instance;
        p->transform = placed;
        p->scene = this;
        p->analytic = analytic;
        p->exactBounds = bounds && mesh->ExactShapeCovers(tri) ? bounds : nullptr;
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

namespace {

// From this many polygons a wide hierarchy asked for beside is built on a thread of its own.
constexpr int kWideBesideFrom = 512;

} // namespace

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
    m_root = m_nodes.BuildTree(m_wideBeside);
    PackTree();
    if (m_wideBeside && count >= kWideBesideFrom) {
        // It reads the tree and the polygons, which nothing writes until ClearTree has waited for it.
        try {
            m_wideBuilder = std::thread([this] {
                try {
                    BuildWideHierarchy();
                } catch (...) {
                    // Without it the packed walk answers every ray.
                    m_wideReady = false;
                }
            });
        } catch (const std::system_error&) {
            BuildWideHierarchy();
        }
    } else {
        BuildWideHierarchy();
    }
    if (m_root) {
        const double d =
            std::sqrt(double(m_root->size[0]) * m_root->size[0] + double(m_root->size[1]) * m_root->size[1] +
                      double(m_root->size[2]) * m_root->size[2]);
        if (d / 10000.0 > 1.0)
            m_minimumHitDistance = std::max(m_minimumHitDistance, float(d * 1e-10));
    }
}

void KTRayTraceScene::MakeLookups() const {
    if (m_lookupsMade.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> hold(m_lookupLock);
    if (m_lookupsMade.load(std::memory_order_relaxed))
        return;
    m_byTriangle.reserve(m_polygons.size());
    for (KTScenePolygon* p : m_polygons) {
        m_byTriangle.emplace(p->triangle, p);
        m_byObject.emplace(std::make_pair(static_cast<const void*>(p->triangle),
                                          static_cast<const void*>(p->object)),
                           p);
    }
    m_lookupsMade.store(true, std::memory_order_release);
}

KTScenePolygon* KTRayTraceScene::FindPolygon(const KTMeshTriangle* triangle) const {
    MakeLookups();
    const auto found = m_byTriangle.find(triangle);
    return found != m_byTriangle.end() ? found->second : nullptr;
}

KTScenePolygon* KTRayTraceScene::FindPolygon(const KTMeshTriangle* triangle, const C3DObject* object) const {
    MakeLookups();
    const auto found = m_byObject.find({triangle, object});
    return found != m_byObject.end() ? found->second : nullptr;
}

void KTRayTraceScene::WaitForWideHierarchy() {
    if (m_wideBuilder.joinable())
        m_wideBuilder.join();
}

void KTRayTraceScene::ClearTree() {
    WaitForWideHierarchy();
    m_nodes.SetSize(0);
    m_root = nullptr;
    m_groups.clear();
    m_triangles.clear();
    m_leafBlocks.clear();
    m_wide.Clear();
    m_pathBoxes.clear();
    m_wideReady = false;
    m_byTriangle.clear();
    m_byObject.clear();
    m_lookupsMade = false;
}

// --- The packed hierarchy and its walks

// The wide hierarchy over the packed hierarchy's leaves, with what ReachesLeaf needs to know of the
// packed one's boxes. Left unused when a box is not finite or lies below an ancestor's lower face.
void KTRayTraceScene::BuildWideHierarchy() {
    m_wide.Clear();
    m_wideReady = false;
    if (m_groups.empty() || !m_root)
        return;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Frame {
        const KTTraceNode* node;
        // The lowest upper face and the highest lower face of the ancestors, and the parent's number.
        double lowestUpper[3], highestLower[3];
        uint32_t parent;
    };
    std::vector<Frame> stack;
    stack.push_back(
        {m_root, {kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}, kNoParent});
    m_pathBoxes.clear();
    m_pathBoxes.reserve(2 * m_polygons.size() + 1);
    std::vector<KTWideHierarchy::Input> inputs;
    inputs.reserve(m_polygons.size());
    double shrink[3] = {}, scale[3] = {};
    while (!stack.empty()) {
        const Frame frame = stack.back();
        stack.pop_back();
        const KTTraceNode* node = frame.node;
        double upper[3];
        for (int a = 0; a < 3; ++a) {
            upper[a] = double(node->minimum[a]) + double(node->size[a]);
            if (!std::isfinite(upper[a]) || !std::isfinite(node->minimum[a]) ||
                frame.highestLower[a] > node->minimum[a])
                return;
            scale[a] = std::max({scale[a], std::fabs(double(node->minimum[a])), std::fabs(upper[a])});
        }
        const uint32_t number = uint32_t(m_pathBoxes.size());
        m_pathBoxes.push_back({{node->minimum[0], node->minimum[1], node->minimum[2]},
                               {node->size[0], node->size[1], node->size[2]},
                               frame.parent});
        if (node->childCount == 0) {
            const KTScenePolygon* p = node->polygon;
            if (!p)
                continue;
            for (int a = 0; a < 3; ++a)
                shrink[a] = std::max(shrink[a], upper[a] - frame.lowestUpper[a]);
            // The wide hierarchy's box of the triangle is this box (both from the corners).
            inputs.push_back(
                {{*p->vertex[0], *p->vertex[1], *p->vertex[2]}, node->polygon, p->object, number});
            continue;
        }
        Frame child;
        child.parent = number;
        for (int a = 0; a < 3; ++a) {
            child.lowestUpper[a] = std::min(frame.lowestUpper[a], upper[a]);
            child.highestLower[a] = std::max(frame.highestLower[a], double(node->minimum[a]));
        }
        for (int i = node->childCount - 1; i >= 0; --i) {
            child.node = node->GetChild(i);
            stack.push_back(child);
        }
    }
    for (int a = 0; a < 3; ++a) {
        // The double sums of a face and a size may round too.
        m_shrink[a] = shrink[a] + std::ldexp(scale[a], -50);
        m_boxScale[a] = scale[a] * (1.0 + 1e-6);
    }
    // Set last: tracers read what it guards only once it is set.
    m_wideReady.store(m_wide.Build(inputs), std::memory_order_release);
}

void KTRayTraceScene::PackTree() {
    m_groups.clear();
    m_triangles.clear();
    m_leafBlocks.clear();
    if (!m_root)
        return;
    // A build always ends in an inner node, even over a single polygon.
    if (m_root->childCount == 0)
        return;
    m_groups.reserve(size_t(m_nodes.GetNodesInUse()) / 2 + 2);
    m_triangles.reserve(m_polygons.size());
    // Each leaf block holds a polygon of its own: no block grows and moves while packing.
    m_leafBlocks.reserve(m_polygons.size());
    // Group 0 holds the root alone.
    KTPackedTraceGroup root{};
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 4; ++k) {
            root.minimum[a][k] = m_root->minimum[a];
            root.size[a][k] = m_root->size[a];
        }
    for (int k = 0; k < 4; ++k)
        root.child[k] = KTPackedTraceGroup::kEmpty;
    root.leafBlock = KTPackedTraceGroup::kEmpty;
    m_groups.push_back(root);
    const uint32_t child = PackChildren(m_root);
    m_groups[0].child[0] = child;
    m_groups[0].count[0] = m_root->childCount;
}

// The packed form of a node as a parent's group records it: a leaf's triangle, or the first of the
// groups its children are packed into (children before their own children, depth first).
uint32_t KTRayTraceScene::PackChildren(const KTTraceNode* node) {
    if (node->childCount == 0) {
        const KTScenePolygon* p = node->polygon;
        if (!p)
            return KTPackedTraceGroup::kEmpty;
        m_triangles.push_back({*p->vertex[0], Sub(*p->vertex[1], *p->vertex[0]),
                               Sub(*p->vertex[2], *p->vertex[0]), node->polygon});
        return KTPackedTraceGroup::kLeaf | uint32_t(m_triangles.size() - 1);
    }
    const int n = node->childCount;
    const uint32_t first = uint32_t(m_groups.size());
    const int groups = (n + 3) / 4;
    for (int g = 0; g < groups; ++g) {
        KTPackedTraceGroup group{};
        group.leafBlock = KTPackedTraceGroup::kEmpty;
        for (int k = 0; k < 4; ++k) {
            group.child[k] = KTPackedTraceGroup::kEmpty;
            // Lanes without a child get an empty box far away: their answers are masked off anyway.
            for (int a = 0; a < 3; ++a) {
                group.minimum[a][k] = 1e30f;
                group.size[a][k] = 0.0f;
            }
        }
        m_groups.push_back(group);
    }
    for (int i = 0; i < n; ++i) {
        const KTTraceNode* c = node->GetChild(i);
        for (int a = 0; a < 3; ++a) {
            m_groups[first + uint32_t(i / 4)].minimum[a][i % 4] = c->minimum[a];
            m_groups[first + uint32_t(i / 4)].size[a][i % 4] = c->size[a];
        }
    }
    for (int i = 0; i < n; ++i) {
        const KTTraceNode* c = node->GetChild(i);
        const uint32_t packed = PackChildren(c);
        m_groups[first + uint32_t(i / 4)].child[i % 4] = packed;
        m_groups[first + uint32_t(i / 4)].count[i % 4] = c->childCount;
    }
    bool leaves = n <= 4;
    for (int i = 0; i < n && leaves; ++i)
        leaves = node->GetChild(i)->childCount == 0 && node->GetChild(i)->polygon;
    if (leaves) {
        KTPackedLeafBlock block{};
        for (int i = 0; i < n; ++i) {
            const KTPackedTriangle& t = m_triangles[m_groups[first].child[i] & ~KTPackedTraceGroup::kLeaf];
            const CSVector* from[3] = {&t.corner, &t.edge1, &t.edge2};
            float(*to[3])[4] = {block.corner, block.edge1, block.edge2};
            for (int v = 0; v < 3; ++v) {
                to[v][0][i] = from[v]->x;
                to[v][1][i] = from[v]->y;
                to[v][2][i] = from[v]->z;
            }
            block.polygon[i] = t.polygon;
        }
        m_groups[first].leafBlock = uint32_t(m_leafBlocks.size());
        m_leafBlocks.push_back(block);
    }
    return first;
}

// The ray's slab-test data, read once per query, in every lane.
struct KTRayTraceScene::SlabRay {
    explicit SlabRay(const KTTraceRay& ray)
        : o{ray.slabOrigin.x, ray.slabOrigin.y, ray.slabOrigin.z}, r{ray.reciprocal.x, ray.reciprocal.y,
                                                                     ray.reciprocal.z},
          nonZero{ray.nonZero.x != 0, ray.nonZero.y != 0, ray.nonZero.z != 0}, positive{ray.positive.x != 0,
                                                                                        ray.positive.y != 0,
                                                                                        ray.positive.z != 0} {
        for (int a = 0; a < 3; ++a) {
            o4[a] = _mm_set1_ps(o[a]);
            r4[a] = _mm_set1_ps(r[a]);
        }
    }
    float o[3], r[3];
    bool nonZero[3], positive[3];
    __m128 o4[3], r4[3];
};

namespace {

using SlabRay = KTRayTraceScene::SlabRay;

// The slab test of one lane: the distance at which the ray enters the box; false when it misses the
// box, leaves it behind its start, or enters it beyond distance.
inline bool EnterBox(const KTPackedTraceGroup& g, int k, const SlabRay& ray, float distance, float& entry) {
    constexpr float eps = 1e-10f;
    float t0 = -2e10f, t1 = 2e10f;
    for (int a = 0; a < 3; ++a) {
        const float m = g.minimum[a][k], s = g.size[a][k];
        if (!ray.nonZero[a]) {
            if (ray.o[a] < m || ray.o[a] > m + s)
                return false;
            continue;
        }
        const float lo = (m - ray.o[a]) * ray.r[a];
        const float hi = lo + s * ray.r[a];
        const float enter = ray.positive[a] ? lo : hi;
        const float exit = ray.positive[a] ? hi : lo;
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
    return !(distance < t0);
}

// The same test on the four lanes at once, with the same operations on each: a mask of the lanes that
// pass, their entry distances in entries. The running bounds only shrink, so checking them after the
// last axis answers as checking after each axis does.
inline int EnterBoxes(const KTPackedTraceGroup& g, const SlabRay& ray, float distance, float entries[4]) {
    __m128 t0 = _mm_set1_ps(-2e10f), t1 = _mm_set1_ps(2e10f);
    __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (int a = 0; a < 3; ++a) {
        const __m128 m = _mm_load_ps(g.minimum[a]), s = _mm_load_ps(g.size[a]);
        if (!ray.nonZero[a]) {
            inside = _mm_and_ps(
                inside, _mm_and_ps(_mm_cmpnlt_ps(ray.o4[a], m), _mm_cmpngt_ps(ray.o4[a], _mm_add_ps(m, s))));
            continue;
        }
        const __m128 lo = _mm_mul_ps(_mm_sub_ps(m, ray.o4[a]), ray.r4[a]);
        const __m128 hi = _mm_add_ps(lo, _mm_mul_ps(s, ray.r4[a]));
        const __m128 enter = ray.positive[a] ? lo : hi;
        const __m128 exit = ray.positive[a] ? hi : lo;
        // min_ps(x, y) is x < y ? x : y, max_ps(x, y) is x > y ? x : y: the scalar test's updates.
        t1 = _mm_min_ps(exit, t1);
        t0 = _mm_max_ps(enter, t0);
    }
    inside = _mm_and_ps(inside, _mm_cmpnlt_ps(t1, _mm_set1_ps(1e-10f)));
    inside = _mm_and_ps(inside, _mm_cmpnlt_ps(t1, t0));
    inside = _mm_and_ps(inside, _mm_cmpnlt_ps(_mm_set1_ps(distance), t0));
    _mm_storeu_ps(entries, t0);
    return _mm_movemask_ps(inside);
}

inline int HitTriangles(const KTPackedLeafBlock& b, const KTTraceRay& ray, float minimum, float t[4],
                        float u[4], float v[4]) {
    return kt::HitTriangleLanes(b, ray.origin, ray.direction, minimum, t, u, v);
}

// The polygon hit test on a packed triangle (the same operations as KTScenePolygon's).
inline bool HitTriangle(const KTPackedTriangle& tri, const KTTraceRay& ray, float minimum, float& t, float& u,
                        float& v) {
    const CSVector p = Cross(ray.direction, tri.edge2);
    const float det = Dot(tri.edge1, p);
    if (det > -1e-10f && det < 1e-10f)
        return false;
    const CSVector s = Sub(ray.origin, tri.corner);
    u = Dot(s, p) / det;
    if (u < 0.0f || u > 1.0f)
        return false;
    const CSVector q = Cross(s, tri.edge1);
    v = Dot(ray.direction, q) / det;
    if (v < -0.00001f || u + v > 1.00001f)
        return false;
    t = Dot(tri.edge2, q) / det;
    return t > minimum && t < ray.distance;
}

} // namespace

bool KTRayTraceScene::EntersRoot(const KTTraceRay& ray) const {
    float entry;
    return !m_groups.empty() && EnterBox(m_groups[0], 0, SlabRay(ray), ray.distance, entry);
}

bool KTRayTraceScene::IntersectNearest(KTTraceRay& ray, bool* wide) const {
    if (wide)
        *wide = false;
    // A hit polygon given beforehand is left out only until the packed walk's first hit: that walk runs.
    if (m_wideReady.load(std::memory_order_acquire) && (!ray.hitPolygon || ray.hitPolygon == ray.originPolygon)) {
        KTWideHierarchy::Nearest nearest;
        if (m_wide.FindNearest(ray, m_minimumHitDistance, ray.originPolygon, nearest)) {
            // No triangle accepts the ray: nor does any the packed walk tests.
            if (!nearest.found) {
                if (wide)
                    *wide = true;
                return false;
            }
            // The packed walk tests this triangle, and every triangle it tests is at least as far.
            bool reached = !nearest.tie && ReachesLeaf(ray, nearest.lane, nearest.t);
            // The path's boxes tested once: every one entered at or before the hit (its latest entry not
            // past it) answers as the test of each entry against the hit.
            float latest = 0.0f;
            const bool path =
                !reached && !nearest.tie && ReachesLeafByPath(ray, nearest.lane, nearest.t, &latest);
            if (path && !(nearest.t < latest))
                reached = true;
            // A box on the path entered just past the hit (a flat box, its entry rounded beyond the
            // triangle's distance): reached all the same when the ray's distance is past every entry on the
            // path and no other triangle is accepted up to the latest one. The packed walk's distance then
            // stays past them until it tests the triangle.
            if (!reached && path && !(ray.distance < latest)) {
                const float distance = ray.distance;
                ray.distance = std::nextafter(latest, std::numeric_limits<float>::infinity());
                KTWideHierarchy::Nearest beyond;
                const bool walked = m_wide.FindNearest(ray, nearest.t, ray.originPolygon, beyond);
                ray.distance = distance;
                reached = walked && !beyond.found;
            }
            if (reached) {
                // As RecordHit, with the object the hierarchy keeps beside the polygon.
                const float t = nearest.t;
                ray.hitPoint =
                    CSVector(ray.origin.x + t * ray.direction.x, ray.origin.y + t * ray.direction.y,
                             ray.origin.z + t * ray.direction.z);
                ray.distance = t;
                ray.hitPolygon = m_wide.GetPolygon(nearest.lane);
                ray.hitObject = m_wide.GetObject(nearest.lane);
                ray.u = nearest.u;
                ray.v = nearest.v;
                ray.w = 1.0f - nearest.u - nearest.v;
                if (wide)
                    *wide = true;
                return true;
            }
        }
    }
    return EntersRoot(ray) && WalkNearest(m_groups[0].child[0], m_groups[0].count[0], ray);
}

// The slab test of every box on the path, bounded from the leaf box's own: an ancestor's lower faces are
// at or below the leaf's (minima of minima), its upper faces at most m_shrink below, so on each axis its
// entry is at most the leaf's plus the rounding of both tests and the shrink, and its exit at least the
// leaf's less that. The leaf's test runs with the packed walk's own float operations.
bool KTRayTraceScene::ReachesLeaf(const KTTraceRay& ray, uint32_t lane, float t) const {
    LeafBox box;
    m_wide.GetBounds(lane, box.minimum, box.size);
    const float o[3] = {ray.slabOrigin.x, ray.slabOrigin.y, ray.slabOrigin.z};
    const float r[3] = {ray.reciprocal.x, ray.reciprocal.y, ray.reciprocal.z};
    const bool nonZero[3] = {ray.nonZero.x != 0, ray.nonZero.y != 0, ray.nonZero.z != 0};
    const bool positive[3] = {ray.positive.x != 0, ray.positive.y != 0, ray.positive.z != 0};
    constexpr double kUnit = 1.0 / 16777216.0;
    double t0 = -2e10, t1 = 2e10;
    for (int a = 0; a < 3; ++a) {
        const float m = box.minimum[a], s = box.size[a];
        if (!std::isfinite(o[a]) || !std::isfinite(r[a]))
            return false;
        if (!nonZero[a]) {
            const double upper = double(m) + double(s) - m_shrink[a] - 4.0 * kUnit * m_boxScale[a];
            if (o[a] < m || double(o[a]) > upper)
                return false;
            continue;
        }
        const float lo = (m - o[a]) * r[a];
        const float hi = lo + s * r[a];
        const float enter = positive[a] ? lo : hi;
        const float leave = positive[a] ? hi : lo;
        const double margin = std::fabs(double(r[a])) *
                              (m_shrink[a] + kUnit * (16.0 * m_boxScale[a] + 8.0 * std::fabs(double(o[a])))) *
                              (1.0 + 1e-6);
        t0 = std::max(t0, double(enter) + margin);
        t1 = std::min(t1, double(leave) - margin);
        // The bounds only shrink: once crossed (a flat box's axis), they stay so.
        if (!(t1 >= t0))
            return false;
    }
    return t1 >= double(1e-10f) && t1 >= t0 && t0 <= double(t);
}

// The packed walk's slab test (EnterBox) on each box from the leaf up to the root, against t. A box's
// three axes go in three lanes with EnterBox's float operations; its running bounds only shrink, so
// checking them after the last axis answers as checking after each axis does.
bool KTRayTraceScene::ReachesLeafByPath(const KTTraceRay& ray, uint32_t lane, float t, float* latest) const {
    const __m128 o = _mm_setr_ps(ray.slabOrigin.x, ray.slabOrigin.y, ray.slabOrigin.z, 0.0f);
    const __m128 r = _mm_setr_ps(ray.reciprocal.x, ray.reciprocal.y, ray.reciprocal.z, 0.0f);
    const auto laneMask = [](bool x, bool y, bool z) {
        return _mm_castsi128_ps(_mm_setr_epi32(x ? -1 : 0, y ? -1 : 0, z ? -1 : 0, 0));
    };
    const __m128 slab = laneMask(ray.nonZero.x != 0, ray.nonZero.y != 0, ray.nonZero.z != 0);
    const __m128 flat = laneMask(ray.nonZero.x == 0, ray.nonZero.y == 0, ray.nonZero.z == 0);
    const __m128 positive = laneMask(ray.positive.x != 0, ray.positive.y != 0, ray.positive.z != 0);
    const __m128 axes = laneMask(true, true, true);
    const __m128 far = _mm_set1_ps(2e10f), near = _mm_set1_ps(-2e10f);
    const __m128 tv = _mm_set_ss(t), eps = _mm_set_ss(1e-10f);
    __m128 entries = near;
    const PathBox* boxes = m_pathBoxes.data();
    for (uint32_t at = m_wide.GetTag(lane); at != kNoParent; at = boxes[at].parent) {
        const PathBox& box = boxes[at];
        // Lanes 0-2 are the axes. Lane 3 holds a size and the parent's number, cleared (as a float the
        // number is subnormal, and arithmetic on it is slow).
        const __m128 m = _mm_loadu_ps(box.minimum), s = _mm_and_ps(_mm_loadu_ps(box.size), axes);
        // An axis the ray runs along: its origin inside the slab.
        const __m128 out = _mm_or_ps(_mm_cmplt_ps(o, m), _mm_cmpgt_ps(o, _mm_add_ps(m, s)));
        const __m128 lo = _mm_mul_ps(_mm_sub_ps(m, o), r);
        const __m128 hi = _mm_add_ps(lo, _mm_mul_ps(s, r));
        const __m128 enter = _mm_or_ps(_mm_and_ps(positive, lo), _mm_andnot_ps(positive, hi));
        const __m128 exit = _mm_or_ps(_mm_and_ps(positive, hi), _mm_andnot_ps(positive, lo));
        // Flat axes leave the bounds as they are: 2e10 into the minimum, -2e10 into the maximum.
        const __m128 exits = _mm_or_ps(_mm_and_ps(slab, exit), _mm_andnot_ps(slab, far));
        const __m128 enters = _mm_or_ps(_mm_and_ps(slab, enter), _mm_andnot_ps(slab, near));
        // In axis order, min_ss(x, y) = x < y ? x : y and max_ss(x, y) = x > y ? x : y, as EnterBox.
        __m128 t1 = _mm_min_ss(exits, far);
        t1 = _mm_min_ss(_mm_shuffle_ps(exits, exits, 0x55), t1);
        t1 = _mm_min_ss(_mm_movehl_ps(exits, exits), t1);
        __m128 t0 = _mm_max_ss(enters, near);
        t0 = _mm_max_ss(_mm_shuffle_ps(enters, enters, 0x55), t0);
        t0 = _mm_max_ss(_mm_movehl_ps(enters, enters), t0);
        const __m128 fails = _mm_or_ps(_mm_cmplt_ss(t1, eps), _mm_cmplt_ss(t1, t0));
        if ((_mm_movemask_ps(_mm_and_ps(out, flat)) & 7) | (_mm_movemask_ps(fails) & 1))
            return false;
        if (latest)
            entries = _mm_max_ss(t0, entries);
        else if (_mm_movemask_ps(_mm_cmplt_ss(tv, t0)) & 1)
            return false;
    }
    if (latest)
        *latest = _mm_cvtss_f32(entries);
    return true;
}

// Children wait on a stack, nearest on top, each with the distance at which the ray enters it; a node
// with more children than one sorting takes opens them in child order, each through its own box test.
bool KTRayTraceScene::WalkNearest(uint32_t startGroup, uint32_t startCount, KTTraceRay& ray) const {
    constexpr int kSorted = 32;
    constexpr int kStack = 1024;
    struct Item {
        float entry;
        uint32_t child, count;
    };
    Item stack[kStack];
    int top = 0;
    const SlabRay slabs(ray);
    const float minimum = m_minimumHitDistance;
    bool hit = false;
    Item current{0.0f, startGroup, startCount};
    for (;;) {
        if (current.child & KTPackedTraceGroup::kLeaf) {
            const KTPackedTriangle& tri = m_triangles[current.child & ~KTPackedTraceGroup::kLeaf];
            KTScenePolygon* polygon = tri.polygon;
            float t, u, v;
            if (HitTriangle(tri, ray, minimum, t, u, v) && polygon != ray.hitPolygon &&
                polygon != ray.originPolygon) {
                RecordHit(ray, polygon, t, u, v);
                hit = true;
            }
        } else if (current.count > uint32_t(kSorted)) {
            for (uint32_t i = 0; i < current.count; ++i) {
                const KTPackedTraceGroup& g = m_groups[current.child + i / 4];
                const uint32_t c = g.child[i % 4];
                float e;
                if (c == KTPackedTraceGroup::kEmpty || !EnterBox(g, int(i % 4), slabs, ray.distance, e))
                    continue;
                if (c & KTPackedTraceGroup::kLeaf) {
                    KTScenePolygon* polygon = m_triangles[c & ~KTPackedTraceGroup::kLeaf].polygon;
                    hit = polygon->IntersectNearest(ray) || hit;
                } else if (WalkNearest(c, g.count[i % 4], ray)) {
                    hit = true;
                }
            }
        } else if (m_groups[current.child].leafBlock != KTPackedTraceGroup::kEmpty) {
            // Leaves only: their triangles tested together, the hits taken in the order of the boxes.
            const KTPackedTraceGroup& g = m_groups[current.child];
            float entries[4], t[4], u[4], v[4];
            int mask = EnterBoxes(g, slabs, ray.distance, entries) & ((1 << current.count) - 1);
            if (mask) {
                const KTPackedLeafBlock& block = m_leafBlocks[g.leafBlock];
                const int hits = HitTriangles(block, ray, minimum, t, u, v);
                int order[4], n = 0;
                for (; mask; mask &= mask - 1) {
                    const int k = __builtin_ctz(unsigned(mask));
                    int at = n++;
                    for (; at > 0 && entries[order[at - 1]] > entries[k]; --at)
                        order[at] = order[at - 1];
                    order[at] = k;
                }
                for (int j = 0; j < n; ++j) {
                    const int k = order[j];
                    if (ray.distance < entries[k])
                        break;
                    KTScenePolygon* polygon = block.polygon[k];
                    if (!((hits >> k) & 1) || !(t[k] < ray.distance) || polygon == ray.hitPolygon ||
                        polygon == ray.originPolygon)
                        continue;
                    RecordHit(ray, polygon, t[k], u[k], v[k]);
                    hit = true;
                }
            }
        } else {
            // Insertion by entry distance, equal entries in child order.
            Item sorted[kSorted];
            int n = 0;
            const uint32_t groups = (current.count + 3) / 4;
            for (uint32_t gi = 0; gi < groups; ++gi) {
                const KTPackedTraceGroup& g = m_groups[current.child + gi];
                float entries[4];
                int mask = EnterBoxes(g, slabs, ray.distance, entries);
                for (; mask; mask &= mask - 1) {
                    const int k = __builtin_ctz(unsigned(mask));
                    const uint32_t c = g.child[k];
                    if (c == KTPackedTraceGroup::kEmpty)
                        continue;
                    const float e = entries[k];
                    int at = n++;
                    for (; at > 0 && sorted[at - 1].entry > e; --at)
                        sorted[at] = sorted[at - 1];
                    sorted[at] = {e, c, g.count[k]};
                }
            }
            if (top + n <= kStack) {
                for (int k = n - 1; k >= 0; --k)
                    stack[top++] = sorted[k];
            } else {
                // More than the stack holds: each child's subtree with a stack of its own.
                for (int k = 0; k < n && !(ray.distance < sorted[k].entry); ++k) {
                    if (sorted[k].child & KTPackedTraceGroup::kLeaf)
                        hit = m_triangles[sorted[k].child & ~KTPackedTraceGroup::kLeaf]
                                  .polygon->IntersectNearest(ray) ||
                              hit;
                    else if (WalkNearest(sorted[k].child, sorted[k].count, ray))
                        hit = true;
                }
            }
        }
        // The next child the ray enters before its nearest hit so far.
        for (;;) {
            if (top == 0)
                return hit;
            const Item& next = stack[--top];
            if (!(ray.distance < next.entry)) {
                current = next;
                break;
            }
        }
    }
}

bool KTRayTraceScene::IntersectShadow(KTTraceRay& ray) const {
    if (m_groups.empty())
        return false;
    const SlabRay slabs(ray);
    float entry;
    return EnterBox(m_groups[0], 0, slabs, ray.distance, entry) &&
           WalkShadow(m_groups[0].child[0], m_groups[0].count[0], ray, slabs);
}

// Depth first in child order, each child through its box test when its turn comes. A group's four boxes
// are tested together when the walk reaches the group: the polygons' shadow tests leave the ray's
// distance as it was, so the answers are those each box's own test would give at its turn (a lane whose
// turn comes after the distance changed is tested again on its own).
bool KTRayTraceScene::WalkShadow(uint32_t startGroup, uint32_t startCount, KTTraceRay& ray,
                                 const SlabRay& slabs) const {
    constexpr int kStack = 1024;
    // Runs of children still to visit: the node's first group, its child count and the next child; the
    // lanes of the next child's group that let the ray through, and the distance they were tested at.
    // The run under visit is kept apart from the stack, which holds the runs it interrupted.
    struct Run {
        uint32_t group, count, next;
        int mask;
        float distance;
    };
    Run stack[kStack];
    int top = 0;
    const KTPackedTraceGroup* const groups = m_groups.data();
    const KTPackedTriangle* const triangles = m_triangles.data();
    uint32_t group = startGroup, count = startCount, next = 0;
    int mask = 0;
    float tested = 0.0f;
    for (;;) {
        uint32_t i = next;
        if (i >= count) {
            if (top == 0)
                return false;
            const Run& run = stack[--top];
            group = run.group;
            count = run.count;
            next = run.next;
            mask = run.mask;
            tested = run.distance;
            continue;
        }
        int k = int(i % 4);
        const KTPackedTraceGroup& g = groups[group + i / 4];
        if (k == 0) {
            float entries[4];
            mask = EnterBoxes(g, slabs, ray.distance, entries);
            tested = ray.distance;
        }
        uint32_t c;
        if (tested == ray.distance) {
            // The lanes the group's test turned away are passed over at once: at their turn the distance
            // would be this one still.
            const int rest = mask >> k;
            if (rest == 0) {
                next = (i | 3u) + 1;
                continue;
            }
            const int skip = __builtin_ctz(unsigned(rest));
            i += uint32_t(skip);
            k += skip;
            if (i >= count) {
                next = count;
                continue;
            }
            next = i + 1;
            c = g.child[k];
            if (c == KTPackedTraceGroup::kEmpty)
                continue;
        } else {
            next = i + 1;
            c = g.child[k];
            if (c == KTPackedTraceGroup::kEmpty)
                continue;
            float entry;
            if (!EnterBox(g, k, slabs, ray.distance, entry))
                continue;
        }
        if (c & KTPackedTraceGroup::kLeaf) {
            KTScenePolygon* polygon = triangles[c & ~KTPackedTraceGroup::kLeaf].polygon;
            if (polygon->IntersectShadow(ray) && polygon->material && polygon->material->IsOpaque())
                return true;
        } else if (top < kStack) {
            stack[top++] = {group, count, next, mask, tested};
            group = c;
            count = g.count[k];
            next = 0;
            mask = 0;
            tested = 0.0f;
        } else if (WalkShadow(c, g.count[k], ray, slabs)) {
            return true;
        }
    }
}
