// CMeshObject: what the renderers take from a mesh — lit corner colours and face colours for the vector
// engine, and the hierarchy, ray tests and hit surfaces for the scene model's ray tracer. Tracing only
// reads the mesh; hits are written into the callers' ray records.

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/CMeshObject.h"
#include "geometry/KTExactShape.h"
#include "materials/CMaterial.h"
#include "render/CBoundingBoxTree.h"
#include "render/CDrawingParameters.h"
#include "render/CTraceState.h"
#include "render/KTRayTraceScene.h"
#include "render/KTTraceRay.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CRay.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

namespace {

// Works in two frames: a world ray is carried into the mesh's frame, tested there against
// triangles or an exact shape, and a nearer hit is written back to the world record.
// IntersectRayChildren finds the hit through the bounds tree, and ComputeHitSurface later turns
// the stored triangle pointer and hit point into normal and texture coordinates. Since hits refer
// to triangles by address, the triangle array must not move between the two. The colour methods at
// the end shade corners or faces without tracing through the mesh. Mesh vectors are widened to
// CVector for this arithmetic.
CVector ToVector(const CSVector& v) {
    return CVector(v.x, v.y, v.z);
}

// Any axis other than 0 or 1 reads z, so callers clamp the axis first.
double Axis(const CVector& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

double DotOf(const CSVector& a, const CVector& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

int CountOf(C3DObjectList* list) {
    return list ? list->GetCount() : 0;
}

// The local copy of the current ray in the mesh's frame: normalised direction, its former length as
// the scale, and the best distance in local units when asked.
CRay* PushLocalCopy(CTraceState* hits, const CRay& current, const CTransform& transform, bool scaleDistance) {
    // A ray returned from here stays pushed, and the caller must pop it. On null nothing is left
    // on the stack.
    CRay* local = hits->PushLocalRay();
    if (!local)
        return nullptr;
    local->CopyTraceState(current);
    local->origin = transform.inverseMatrix.TransformPoint(current.origin);
    local->direction = transform.inverseMatrix.TransformVector(current.direction);
    const double s = local->direction.Length();
    // Written as a negation so that a length that is not a number is refused along with zero.
    if (!(s > 0.0)) {
        hits->PopLocalRay();
        return nullptr;
    }
    local->direction *= 1.0 / s;
    // Dividing a local distance by scale gives the world distance. In a mesh enlarged twofold a
    // unit direction shrinks to 0.5, and a hit 5 local units away is 5 / 0.5 = 10 units away in
    // the world.
    local->scale = s;
    if (scaleDistance)
        local->distance *= s;
    return local;
}

// A leaf of the mesh's own hierarchy, as IntersectRayChildren takes it.
bool TestOwnTriangle(C3DObject* mesh, CRay& record, const CRay& local, uint32_t leafData) {
    // Leaf data is the triangle index plus one, as BuildBoundsTree stores it.
    return static_cast<CMeshObject*>(mesh)->IntersectTriangle(record, local, int(leafData) - 1) != 0;
}

// The triangle's record, fetched ahead of its test.
void TouchOwnTriangle(const C3DObject* object, uint32_t leafData) {
    const auto* mesh = static_cast<const CMeshObject*>(object);
    // Leaf data of 0 gives -1 and is skipped. The prefetch is just a hint and changes no result.
    const int i = int(leafData) - 1;
    if (i >= 0 && i < mesh->GetTriangleCount())
        __builtin_prefetch(&mesh->GetTriangle(i));
}

} // namespace

// --- Hierarchy and ray tests

void CMeshObject::BuildBoundsTree() {
    // Builds one tree over the mesh's own triangles and its children. The leaves fill the front of
    // the node array, triangles first, and the tree is then built over them.
    if (GetBoundsTree())
        FreeBoundsTree();
    // The triangles an exact shape covers are traced through the shape.
    const bool exact = TracesExactShape();
    // This same test must decide both the count and the filling loop, or the leaves would not
    // match the space reserved.
    auto traced = [&](int i) { return !exact || !ExactShapeCovers(triangles[i]); };
    int n = 0;
    for (int i = 0; i < triangles.GetSize(); ++i)
        n += traced(i) ? 1 : 0;
    const int k = GetChildCount();
    // With nothing to trace the mesh stays without a tree, as the old one is already freed.
    if (n + k == 0)
        return;
    CBoundingBoxTreeArray& nodes = GetBoundsTreeNodes();
    // A binary tree over n + k leaves has n + k - 1 inner nodes, so twice the leaves is enough: 5
    // leaves need 9 of 10 entries. The array is enlarged here but not shrunk.
    if (nodes.GetSize() < 2 * (n + k))
        nodes.SetSize(2 * (n + k));
    int j = 0;
    for (int i = 0; i < triangles.GetSize(); ++i) {
        if (!traced(i))
            continue;
        CBoundingBoxTree* leaf = nodes.GetAt(j++);
        leaf->SetLeaf(this);
        leaf->marker = 0;
        // The index is shifted by one because IntersectRayChildren takes 0 to mean that the leaf
        // is no triangle; triangle 0 is stored as 1.
        leaf->leafData = uint32_t(i) + 1;
        GetTriangleBox(i, leaf->box);
    }
    c3dobject::EachChild(GetChildren(), [&](C3DObject* child) {
        // The child builds its own tree before its box is read for this one.
        child->BuildBoundsTree();
        CBoundingBoxTree* leaf = nodes.GetAt(j++);
        leaf->SetLeaf(child);
        leaf->marker = 0;
        leaf->box = child->GetBoundingBox();
    });
    nodes.SetNodesInUse(j);
    CBoundingBoxTree* root = nodes.BuildTree();
    nodes.Pack(root);
    SetBoundsTreeRoot(root);
}

void CMeshObject::GetTriangleBox(int triangle, CBoundingBox& box) const {
    const CSVector *p0, *p1, *p2;
    GetCornerPositions(triangle, p0, p1, p2);
    // A triangle lying square to an axis gets a box with no thickness along it.
    const CVector a(std::min({p0->x, p1->x, p2->x}), std::min({p0->y, p1->y, p2->y}),
                    std::min({p0->z, p1->z, p2->z}));
    const CVector b(std::max({p0->x, p1->x, p2->x}), std::max({p0->y, p1->y, p2->y}),
                    std::max({p0->z, p1->z, p2->z}));
    box.SetFromMinMax(a, b);
}

// Tests one triangle in the mesh's frame and writes the hit to the world record if it is nearer
// than the one there. The local direction must be normalised and its scale non-zero, as
// PushLocalCopy leaves them. On a miss the record is unchanged.
int CMeshObject::IntersectTriangle(CRay& record, const CRay& local, int triangle) {
    if (triangle < 0 || triangle >= triangles.GetSize())
        return 0;
    const KTMeshTriangle& t = triangles[triangle];
    const CSVector* n = nullptr;
    GetFaceNormal(triangle, n);
    const double c = DotOf(*n, local.direction);
    // The ray runs almost parallel to the plane, and the division below would blow up.
    if (std::fabs(c) < 1e-10)
        return 0;
    // tau is the distance in mesh units, e the same in world units. With normal (0, 0, 1),
    // constant -5 and a ray from the origin along z, tau is 5, and a scale of 0.5 makes e 10.
    const double tau = -(DotOf(*n, local.origin) + double(t.planeConstant)) / c;
    const double e = tau / local.scale;
    // The lower bound drops hits practically at the ray's origin. Measuring against the record
    // lets earlier hits rule out farther triangles before the costlier edge tests.
    if (tau < 1e-6 || tau > 1e7 || e > record.distance)
        return 0;
    const CVector P = local.origin + local.direction * tau;
    // The inside test drops axis m and works in the other two: y and z for 0, x and z for 1, x and
    // y for 2. An axis out of range counts as z.
    const int m = t.dominantAxis >= 0 && t.dominantAxis <= 2 ? t.dominantAxis : 2;
    const int a = m == 0 ? 1 : 0;
    const int b = m == 2 ? 1 : 2;
    const CSVector *q0, *q1, *q2;
    GetCornerPositions(triangle, q0, q1, q2);
    const CVector q[3] = {ToVector(*q0), ToVector(*q1), ToVector(*q2)};
    const double pa = Axis(P, a), pb = Axis(P, b);
    for (int i = 0; i < 3; ++i) {
        const CVector& A = q[i];
        const CVector& B = q[(i + 1) % 3];
        const double ba = Axis(B, a), bb = Axis(B, b);
        // Rejects a point to the right of edge AB, so the corners must run counter-clockwise in
        // the (a, b) plane. For A (0, 0) and B (4, 0), point (1, 1) compares -4 > 0 and stays,
        // while (1, -1) compares 4 > 0 and is out. Equality passes, so points on an edge count as
        // inside.
        if ((ba - Axis(A, a)) * (bb - pb) > (bb - Axis(A, b)) * (ba - pa))
            return 0;
    }
    // An equal distance does not replace the hit, so of two coinciding triangles the first one
    // tested wins.
    if (!(e < record.distance))
        return 0;
    const CVector W = record.origin + record.direction * e;
    // The clip test takes the world point. It comes before the record is written, so a clipped hit
    // doesn't hide a triangle farther along the ray.
    if (GetLegacyClipFlag() && !ContainsPoint(W))
        return 0;
    record.vectorA = P;
    record.hitPoint = W;
    record.distance = e;
    record.hitObject = this;
    // The address identifies the triangle; IntersectRay and ComputeHitSurface get its index back
    // by subtracting the start of the array.
    record.hitItem = const_cast<KTMeshTriangle*>(&t);
    record.hitMaterial = GetSurfaceMaterial(t.surface);
    return 1;
}

// Serves two kinds of call. If the ray's hit context names a triangle leaf of this mesh, just that
// triangle is tested with the ray already in this frame. Otherwise the whole mesh is searched:
// exact shape, own triangles and children. Returns whether something nearer was hit.
bool CMeshObject::IntersectRayChildren(CTraceState* hits, CTransform* transform) {
    if (!hits || !transform)
        return false;
    if (IsHidden() && !(hits->flags & CTraceState::kTraceHidden))
        return false;
    CRay* current = hits->GetCurrentRay();
    if (!current)
        return false;
    // A leaf of this mesh's own hierarchy: the walk has already taken the ray into this frame.
    const CRayHitContext& leaf = current->hitContext;
    if (leaf.object == this && leaf.leafData != 0 && leaf.ray)
        return IntersectTriangle(*current, *leaf.ray, int(leaf.leafData) - 1) != 0;
    const bool exact = TracesExactShape();
    // The shape goes first, so that a distance it shortens is carried into the local copy made
    // next.
    bool hit = exact && IntersectAnalyticShape(current, transform) > 0;
    CRay* local = PushLocalCopy(hits, *current, *transform, true);
    if (!local)
        return hit;
    if (CBoundingBoxTree* tree = GetBoundsTree()) {
        CBoundingBoxTree::Items own;
        own.object = this;
        own.test = &TestOwnTriangle;
        own.touch = &TouchOwnTriangle;
        // The call stands before the || so that an earlier hit can't skip it; a nearer one may
        // still be found. The fallback loops below keep the same order.
        hit = tree->IntersectRay(hits, *local, own) || hit;
    } else {
        // Without a tree the triangles and children are tried one by one, and the distance in the
        // current ray keeps the nearest hit.
        for (int i = 0; i < triangles.GetSize(); ++i)
            if (!exact || !ExactShapeCovers(triangles[i]))
                hit = IntersectTriangle(*current, *local, i) != 0 || hit;
        c3dobject::EachChild(GetChildren(),
                             [&](C3DObject* child) { hit = child->IntersectRayChildrenInRenderSpace(hits) || hit; });
    }
    hits->PopLocalRay();
    return hit;
}

// Tests again just the triangle that hitItem already names. The ray's distance must lie beyond
// that triangle, since an equal distance is no hit.
bool CMeshObject::IntersectRay(CTraceState* hits, CTransform* transform) {
    if (!hits || !transform)
        return false;
    CRay* current = hits->GetCurrentRay();
    if (!current || triangles.GetSize() == 0)
        return false;
    const KTMeshTriangle* first = &triangles[0];
    const auto* hit = static_cast<const KTMeshTriangle*>(current->hitItem);
    // A pointer outside this mesh's array belongs to something else, so the ray is not ours to
    // test.
    if (!hit || hit < first || hit >= first + triangles.GetSize())
        return false;
    // The distance needs no scaling, as IntersectTriangle compares with the world record and not
    // with the local copy.
    CRay* local = PushLocalCopy(hits, *current, *transform, false);
    if (!local)
        return false;
    const int result = IntersectTriangle(*current, *local, int(hit - first));
    hits->PopLocalRay();
    return result != 0;
}

// Fills in normal and texture coordinates for the hit stored in the ray. Returns 0 when the hit is
// neither on one of this mesh's triangles nor already filled by its exact shape.
int CMeshObject::ComputeHitSurface(CTraceState* hits, CTransform* transform) {
    CRay* ray = hits ? hits->GetCurrentRay() : nullptr;
    // The exact shape filled the surface when it found the hit.
    if (ray && ray->hitObject == this && !ray->hitItem && HasExactShape())
        return 1;
    if (!ray || !transform || triangles.GetSize() == 0)
        return 0;
    const KTMeshTriangle* first = &triangles[0];
    const auto* hit = static_cast<const KTMeshTriangle*>(ray->hitItem);
    if (!hit || hit < first || hit >= first + triangles.GetSize())
        return 0;
    const int index = int(hit - first);
    const KTMeshTriangle& t = *hit;
    const bool smoothed = (t.shadingFlags & KTMeshTriangle::kSmoothed) != 0;
    const bool textured = (t.shadingFlags & KTMeshTriangle::kOwnTextureCoordinates) && IsTextured();
    const CVector X = transform->inverseMatrix.TransformPoint(ray->hitPoint);
    double alpha = 0.0, beta = 0.0;
    if (smoothed || (t.shadingFlags & KTMeshTriangle::kOwnTextureCoordinates)) {
        const CSVector *p0, *p1, *p2;
        GetCornerPositions(index, p0, p1, p2);
        const CVector q0 = ToVector(*p0), q1 = ToVector(*p1), q2 = ToVector(*p2);
        const CVector r = X - q0;
        // beta runs from 0 at corner 0 to 1 on the opposite edge, and alpha along that edge from
        // corner 1 to corner 2. For corners (0, 0), (4, 0), (0, 4) and point (1, 1), beta is 0.5,
        // the line from corner 0 through the point meets the edge at (2, 2), and alpha is (2 - 4)
        // / -4 = 0.5.
        beta = DotOf(t.interpolation, r);
        const int k = t.edgeAxis >= 0 && t.edgeAxis <= 2 ? t.edgeAxis : 0;
        const double span = Axis(q2, k) - Axis(q1, k);
        // At corner 0 the division by beta has no meaning, and without extent along the chosen
        // axis alpha has none. Both cases take corner 0's values.
        if (beta < 1e-10 || span == 0.0) {
            alpha = beta = 0.0;
        } else {
            alpha = ((Axis(r, k) / beta + Axis(q0, k)) - Axis(q1, k)) / span;
        }
    }
    CVector N;
    if (smoothed) {
        const CSVector *n0, *n1, *n2;
        GetCornerNormals(index, n0, n1, n2);
        const CVector m0 = ToVector(*n0), m1 = ToVector(*n1), m2 = ToVector(*n2);
        // First blends along the edge, then towards it from corner 0. With alpha and beta both 0.5
        // the weights are 0.5, 0.25 and 0.25.
        N = beta < 1e-10 ? m0 : m0 + ((m2 - m1) * alpha + (m1 - m0)) * beta;
    } else {
        const CSVector* n = nullptr;
        GetFaceNormal(index, n);
        N = ToVector(*n);
    }
    if (textured) {
        ray->flags |= CRay::kTextureCoordinates;
        float u[3], v[3];
        GetCornerTextureCoordinates(index, u, v, true);
        if (beta < 1e-10) {
            ray->vectorC = CVector(u[0], v[0], 0.0);
        } else {
            const double u12 = u[1] + alpha * (u[2] - u[1]), v12 = v[1] + alpha * (v[2] - v[1]);
            ray->vectorC = CVector(u[0] + beta * (u12 - u[0]), v[0] + beta * (v12 - v[0]), 0.0);
        }
    } else {
        // Cleared so that a ray used before doesn't keep announcing texture coordinates from
        // another hit.
        ray->flags &= ~CRay::kTextureCoordinates;
    }
    ray->vectorA = X;
    ray->vectorB = N;
    // Normals go to the world through the transposed inverse, which keeps them square to the
    // surface under uneven scaling. It changes their length, hence the normalising. vectorA and
    // vectorB stay in the mesh's frame.
    CVector world = transform->inverseMatrix.TransformVectorTransposed(N);
    world.Normalize();
    ray->normal = world;
    return 1;
}

// --- Exact shapes

bool CMeshObject::ExactShapeCovers(const KTMeshTriangle&) const {
    // With this answer no triangle goes into the tree of a mesh traced by its exact shape, so the
    // hits have to come from FindExactHit.
    return true;
}

bool CMeshObject::FindExactHit(const KTExactRay&, double, KTExactHit&) const {
    return false;
}

// Without coordinates the hit is still stored, just with no texture passed along.
bool CMeshObject::ExactTextureCoordinates(const KTExactHit&, KTExactTexture&) const {
    return false;
}

// Returns -1 when the exact shape has no say and the polygon stands, 0 for a miss, and otherwise
// what StoreExactHit returns.
int CMeshObject::IntersectAnalytic(KTTraceRay& ray, const CTransform& transform, int mode) {
    if (!HasExactShape())
        return -1;
    const KTScenePolygon* polygon = ray.hitPolygon;
    if (polygon && polygon->object == this && polygon->triangle && !ExactShapeCovers(*polygon->triangle))
        return -1;
    // A shadow ray looks for hits before the light; the refinement of a polygon hit takes the exact
    // surface anywhere in the scene.
    const double limit = mode == 1 ? double(ray.distance) : double(KTTraceRay::kLeftScene);
    // The shadow walk meets several of a shape's polygons with one ray: a miss is a miss again.
    const auto same = [](const CSVector& a, const CSVector& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // The floats are compared bit by bit, so 0.0 and -0.0 differ and the shape is merely solved
    // again. The transform is compared by address, so its matrix must not change while the ray
    // keeps this record.
    if (ray.exactMissObject == this && ray.exactMissTransform == &transform &&
        std::memcmp(&ray.exactMissLimit, &limit, sizeof limit) == 0 && same(ray.exactMissOrigin, ray.origin) &&
        same(ray.exactMissDirection, ray.direction))
        return 0;
    const auto missed = [&] {
        ray.exactMissObject = this;
        ray.exactMissTransform = &transform;
        ray.exactMissOrigin = ray.origin;
        ray.exactMissDirection = ray.direction;
        ray.exactMissLimit = limit;
        return 0;
    };
    KTExactRay local;
    if (!MakeExactRay(transform.inverseMatrix, ray.origin, ray.direction, local))
        return missed();
    KTExactHit hit;
    if (!FindExactHit(local, limit, hit))
        return missed();
    KTExactTexture texture;
    const bool textured = mode == 0 && IsTextured() && ExactTextureCoordinates(hit, texture);
    return StoreExactHit(ray, transform.inverseMatrix, hit, mode, textured ? &texture : nullptr);
}

// Returns -1 without an exact shape or arguments and 0 for a miss, so callers test for a result
// above 0. Hits are looked for up to the ray's present distance.
int CMeshObject::IntersectAnalyticShape(CRay* ray, CTransform* transform) {
    if (!ray || !transform || !HasExactShape())
        return -1;
    KTExactRay local;
    if (!MakeExactRay(transform->inverseMatrix, ray->origin, ray->direction, local))
        return 0;
    KTExactHit hit;
    if (!FindExactHit(local, ray->distance, hit))
        return 0;
    KTExactTexture texture;
    // Light rays too: a translucent shape filters the light by its colour at the hit.
    const bool textured = IsTextured() && ExactTextureCoordinates(hit, texture);
    // The whole shape takes the material of surface 0, or none if the mesh has no surfaces.
    return StoreExactHit(*ray, transform->inverseMatrix, hit, this,
                         GetSurfaceCount() > 0 ? GetSurfaceMaterial(0) : nullptr, textured ? &texture : nullptr);
}

void CMeshObject::GetCornerTextureCoordinates(int triangle, float u[3], float v[3], bool followFlip) const {
    const KTMeshTriangle& t = triangles[triangle];
    CSVector2D uv[3];
    t.ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
    for (int c = 0; c < 3; ++c) {
        u[c] = uv[c].x;
        v[c] = uv[c].y;
    }
    // A flipped triangle has corners 0 and 1 exchanged: u of (0, 1, 0.5) is returned as (1, 0,
    // 0.5).
    if (followFlip && (t.shadingFlags & KTMeshTriangle::kFlipped)) {
        std::swap(u[0], u[1]);
        std::swap(v[0], v[1]);
    }
}

// --- Colours for the vector engine

int CMeshObject::ShadeCornerColors(CDrawingParameters* context, CColor* colors, const CTransform& world) {
    // Lights each triangle corner as seen from the camera, using one ray record that is refilled
    // per corner. The array needs three colours per triangle, and corner c of triangle ti goes to
    // 3 * ti + c. Corners without a material or with an index out of range keep what the caller
    // put there.
    auto* camera = context ? dynamic_cast<C3DObject*>(context->GetCamera()) : nullptr;
    if (!camera || !colors)
        return 1;
    const CVector eye = camera->GetWorldMatrix(true).TransformPoint(CVector());
    auto* scene = dynamic_cast<CSceneObject*>(camera->GetScene());
    const int vertexCount = vertices.GetSize();
    const int normalCount = normals.GetSize();
    // World positions and normals are worked out once up front, because neighbouring triangles
    // share them.
    std::vector<CVector> points(static_cast<size_t>(vertexCount));
    std::vector<CVector> worldNormals(static_cast<size_t>(normalCount));
    for (int i = 0; i < vertexCount; ++i)
        points[size_t(i)] = world.matrix.TransformPoint(ToVector(vertices[i].position));
    for (int i = 0; i < normalCount; ++i) {
        CVector n = world.inverseMatrix.TransformVectorTransposed(ToVector(normals[i]));
        n.Normalize();
        worldNormals[size_t(i)] = n;
    }
    CTraceState state(10, 10, scene);
    state.flags |= CTraceState::kEnvironmentOnly;
    CRay* ray = state.PushRay();
    if (!ray)
        return 1;
    if (scene)
        ray->SetLightCount(CountOf(scene->GetSystemLightList()) + CountOf(scene->GetLightList()));
    ray->origin = eye;
    ray->hitObject = this;
    // Starts cleared and is set again below as soon as one corner turns out translucent.
    meshFlags &= ~kDrawingFlag;
    for (int ti = 0; ti < triangles.GetSize(); ++ti) {
        const KTMeshTriangle& t = triangles[ti];
        CMaterial* material = GetSurfaceMaterial(t.surface);
        if (!material)
            continue;
        for (int c = 0; c < 3; ++c) {
            const int vi = t.vertices[c];
            const uint32_t ni = t.cornerNormals[c];
            if (vi >= vertexCount || ni >= uint32_t(normalCount))
                continue;
            ray->normal = worldNormals[ni];
            ray->hitPoint = points[size_t(vi)];
            ray->direction = ray->hitPoint - eye;
            // The length is the distance to the eye and must be read before the direction is
            // normalised.
            ray->distance = ray->direction.Length();
            ray->direction.Normalize();
            ray->vectorB = ToVector(normals[int(ni)]);
            ray->vectorA = ToVector(vertices[vi].position);
            material->PrepareTraceHit(*ray);
            // Derived again from vectorB, so that a change PrepareTraceHit makes to the local
            // normal reaches the lighting.
            ray->normal = world.inverseMatrix.TransformVectorTransposed(ray->vectorB);
            ray->normal.Normalize();
            // The ray is reused, so both colours are reset or one corner's light would carry over
            // to the next.
            ray->color = CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
            ray->filterColor = CColor(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
            material->ShadePlainFinish(&state);
            CColor& out = colors[3 * size_t(ti) + size_t(c)];
            out = ray->color;
            // The lit colour is as translucent as the surface.
            out.m_transparency = ray->thirdColor.m_transparency;
            if (out.m_transparency != 0.0f) {
                // The extra channel carries the corner's opacity.
                out.m_extra = 1.0f - out.m_transparency;
                meshFlags |= kDrawingFlag;
            }
        }
    }
    state.PopRay();
    return 1;
}

// Asks the material for one colour per triangle at its centroid in mesh coordinates, without
// lights or camera. Faces without a material come out with all channels zero.
int CMeshObject::ShadeFaceColors(CColor* colors) const {
    if (!colors)
        return 1;
    for (int ti = 0; ti < triangles.GetSize(); ++ti) {
        CColor& out = colors[ti];
        out = CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        CMaterial* material = GetSurfaceMaterial(triangles[ti].surface);
        if (!material)
            continue;
        const CSVector *p0, *p1, *p2;
        GetCornerPositions(ti, p0, p1, p2);
        const CVector centroid = (ToVector(*p0) + ToVector(*p1) + ToVector(*p2)) * (1.0 / 3.0);
        CRay ray;
        // GetColorAt needs somewhere to put this, but the value is not used here.
        bool opaque = true;
        material->GetColorAt(&ray, centroid, out, opaque);
    }
    return 1;
}
