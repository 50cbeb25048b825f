// The scene's viewer: the view of its current camera, picking, camera navigation, zooming to the
// extents, projection of segments and polygons to the screen and back, and the display switches.

#include "import/framework/CAMERA3D.h"
#include "import/framework/CAMERATRANSFORM.h"
#include "import/framework/MatrixRoutines.h"
#include "import/framework/TSCENE3D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The list hands out untyped pointers that stand for e3_GENERIC, so the cast must pass through
// that type before going down to TOBJ3D; a direct cast would skip any base-class adjustment.
TOBJ3D* ObjectAt(TCollection* list, int32_t i) {
    return static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(list->At(i)));
}

bool Finite(float v) {
    return std::isfinite(v);
}

bool Finite(const VECTOR3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The point the camera looks at: its target node's origin when it has one.
VECTOR3D TargetOf(CAMERA3D& camera) {
    VECTOR3D t;
    camera.GetTarget(&t, 1);
    // With a target node, the point read above is replaced by that node's origin taken through its
    // transform.
    if (camera.targetNode) {
        const VECTOR3D origin{0, 0, 0};
        camera.targetNode->TransformPoints(&origin, &t, 1);
    }
    return t;
}

// The box grown by the factor about its centre, axis by axis.
BOX3D Widened(const BOX3D& box, float factor) {
    BOX3D out;
    // The coordinates are walked as arrays from x, which relies on x, y and z lying next to each
    // other. A side from 0 to 10 with factor 1.1 has centre 5 and half size 5.5, and becomes -0.5
    // to 10.5.
    const float* lo = &box.minPoint.x;
    const float* hi = &box.maxPoint.x;
    float* olo = &out.minPoint.x;
    float* ohi = &out.maxPoint.x;
    for (int k = 0; k < 3; ++k) {
        const float c = (lo[k] + hi[k]) / 2, half = (hi[k] - lo[k]) / 2 * factor;
        olo[k] = c - half;
        ohi[k] = c + half;
    }
    return out;
}

MATRIX3D Rotation(const VECTOR3D& point, const VECTOR3D& axis, float angle) {
    AXISROTATION3D r;
    r.point = point;
    r.axis = axis;
    r.angle = angle;
    MATRIX3D m;
    AxisRotationMatrix(r, m);
    return m;
}

// The camera's right and screen-up directions in the world, and its unit viewing direction; false
// when the camera looks nowhere.
bool ViewAxes(CAMERA3D& camera, VECTOR3D& forward, VECTOR3D& right, VECTOR3D& up) {
    VECTOR3D eye, u;
    camera.GetPosition(&eye, 1);
    camera.GetUpPoint(&u, 1);
    forward.Subtract(TargetOf(camera), eye);
    const float length = forward.Length();
    // Written as a negation so that a NaN length is refused along with zero.
    if (!(length > 0.0f))
        return false;
    forward.DivideBy(length);
    VECTOR3D upward;
    // The camera stores its up as a point, so the eye is subtracted to get a direction. If that
    // direction is parallel to the view, the cross product vanishes and the function fails below.
    upward.Subtract(u, eye);
    right.Cross(forward, upward);
    if (!(right.Length() > 0.0f))
        return false;
    right.Normalize();
    // Built from two perpendicular unit vectors, this is already of unit length and square to the
    // view, even when the camera's own up point is tilted.
    up.Cross(right, forward);
    return true;
}

using Point = std::array<double, 3>;

// The pick's point and the raster mapping in pixels.
struct Picker {
    const CAMERATRANSFORM* t;
    double px, py;
    double scale, cx, cy;
    double nearZ;
    // The best hit so far.
    double bestZ = 1e38;
    Point bestView{};
    bool hit = false;

    // Divides by the view depth, so callers clip against the near plane before they project.
    Point Screen(const Point& v) const { return {v[0] * scale / v[2] + cx, v[1] * scale / v[2] + cy, v[2]}; }
    // The view direction through a pixel, with z 1.
    Point Ray(double x, double y) const { return {(x - cx) / scale, (y - cy) / scale, 1.0}; }

    // Keeps the hit at view depth z on the ray through (x, y) when it is the nearest.
    bool Offer(double z, double x, double y) {
        // The comparison is strict, so the first of two equally deep hits stays, and a NaN depth
        // is refused.
        if (!(z < bestZ))
            return false;
        bestZ = z;
        // The ray has z 1, so scaling it by z gives the view-space point at exactly that depth.
        const Point r = Ray(x, y);
        bestView = {r[0] * z, r[1] * z, z};
        hit = true;
        return true;
    }
};

Point ToPoint(const VECTOR3D& v) {
    return {v.x, v.y, v.z};
}

double Dot(const Point& a, const Point& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Newell's normal of a polygon.
Point Normal(const std::vector<Point>& p) {
    // Summing over all edges gives a usable normal even when some corners lie on one line. It is
    // not normalised; the users below need only its sign or a ratio in which the length cancels.
    Point n{0, 0, 0};
    for (size_t i = 0; i < p.size(); ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % p.size()];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return n;
}

// The part of the polygon in front of the near plane.
void ClipNear(const std::vector<Point>& in, double nearZ, std::vector<Point>& out) {
    // The output is cleared first, so it must not be the same vector as the input.
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        const Point& a = in[i];
        const Point& b = in[(i + 1) % in.size()];
        const double da = a[2] - nearZ, db = b[2] - nearZ;
        if (da >= 0)
            out.push_back(a);
        // The edge crosses the plane: o is the end behind it and n the end in front. With the
        // plane at 1 and depths 0 and 3, dout is -1 and din is 2, so s is 1/3. The new point takes
        // nearZ itself as its depth, so no rounding can leave it behind the plane.
        if ((da < 0) != (db < 0)) {
            const Point& o = da < 0 ? a : b;
            const Point& n = da < 0 ? b : a;
            const double dout = da < 0 ? da : db, din = da < 0 ? db : da;
            const double s = -dout / (din - dout);
            out.push_back({o[0] + (n[0] - o[0]) * s, o[1] + (n[1] - o[1]) * s, nearZ});
        }
    }
}

// Whether the view-space polygon covers the pick point (either winding), as a hit at its depth there.
bool PolygonHit(Picker& pick, const std::vector<Point>& polygon, std::vector<Point>& work, bool cull) {
    if (polygon.size() < 3)
        return false;
    const Point n = Normal(polygon);
    // Front faces turn their normal towards the eye at the origin.
    if (cull && !(Dot(n, polygon[0]) < 0))
        return false;
    ClipNear(polygon, pick.nearZ, work);
    if (work.size() < 3)
        return false;
    // Counts the edges crossed to one side of the pick point; an odd number means inside, which
    // also holds for concave outlines. Edges level on the screen fail the test on y, so the
    // division by the y difference never meets zero.
    bool inside = false;
    Point prev = pick.Screen(work.back());
    for (const Point& v : work) {
        const Point s = pick.Screen(v);
        if ((s[1] > pick.py) != (prev[1] > pick.py)) {
            const double x = prev[0] + (pick.py - prev[1]) * (s[0] - prev[0]) / (s[1] - prev[1]);
            if (pick.px < x)
                inside = !inside;
        }
        prev = s;
    }
    if (!inside)
        return false;
    const Point r = pick.Ray(pick.px, pick.py);
    // The hit is where the ray meets the polygon's plane: z = (n · corner) / (n · ray). A plane
    // seen edge-on makes the divisor nearly zero and gives no hit. For a polygon facing the eye at
    // depth 5, the quotient is 5 for each pixel.
    const double along = Dot(n, r);
    if (!(std::fabs(along) > 1e-30))
        return false;
    double z = Dot(n, work[0]) / along;
    if (!(z > 0) || !std::isfinite(z))
        return false;
    // Rounding, or a polygon that is not quite flat, can put the result just before the near
    // plane, so it is held at that depth.
    z = std::max(z, pick.nearZ);
    return pick.Offer(z, pick.px, pick.py);
}

// A line segment counts within 2 pixels across its length and 3 pixels beyond its ends.
bool SegmentHit(Picker& pick, Point a, Point b) {
    const double da = a[2] - pick.nearZ, db = b[2] - pick.nearZ;
    if (da < 0 && db < 0)
        return false;
    if ((da < 0) != (db < 0)) {
        // The end behind the plane is moved onto it. Both ends came in by value, so the caller's
        // points do not change.
        Point& o = da < 0 ? a : b;
        const Point& n = da < 0 ? b : a;
        const double dout = da < 0 ? da : db, din = da < 0 ? db : da;
        const double s = -dout / (din - dout);
        o = {o[0] + (n[0] - o[0]) * s, o[1] + (n[1] - o[1]) * s, pick.nearZ};
    }
    const Point sa = pick.Screen(a), sb = pick.Screen(b);
    const double dx = sb[0] - sa[0], dy = sb[1] - sa[1];
    const double length = std::sqrt(dx * dx + dy * dy);
    const double qx = pick.px - sa[0], qy = pick.py - sa[1];
    double s = 0.0;
    if (length > 1e-9) {
        // u is the distance along the segment and w the distance across it, both in pixels. For a
        // segment from (0, 0) to (10, 0) and a pick at (12, 1), u is 12 and |w| is 1: accepted,
        // with s held at 1, the far end.
        const double u = (qx * dx + qy * dy) / length;
        const double w = (qx * dy - qy * dx) / length;
        if (std::fabs(w) > 2.0 || u < -3.0 || u > length + 3.0)
            return false;
        s = std::clamp(u / length, 0.0, 1.0);
    } else if (qx * qx + qy * qy > 4.0) {
        // The segment has shrunk to a point on the screen, so only the distance to that point
        // counts; 4.0 is 2 pixels squared.
        return false;
    }
    // 1 / z is linear on the screen.
    const double inverse = 1.0 / a[2] + s * (1.0 / b[2] - 1.0 / a[2]);
    // With end depths 2 and 6 and s = 0.5, the inverse is 1/3 and the depth 3, not the plain
    // average 4.
    const double z = 1.0 / inverse;
    // Offers the nearest place on the segment instead of the picked pixel, so the reported point
    // lies on the line.
    return pick.Offer(z, sa[0] + s * dx, sa[1] + s * dy);
}

} // namespace

// ---- view data

CAMERA3D* TSCENE3D::PrepareViewer() {
    // Refreshes in stages: scene bounds, camera, output settings, then the view mapping. Each
    // earlier stage that does work clears a flag that makes a later one run, so the order matters.
    if ((sceneFlags & kSceneChanged) || !(sceneFlags & kSceneBoundsDone)) {
        GetBounds(&savedBounds, 1);
        cameraTransform->sceneBounds = Widened(savedBounds, 1.1f);
        sceneFlags = (sceneFlags | kSceneBoundsDone) & ~kSceneChanged;
        viewState.valid = false;
    }
    // The cast also gives null when there is no current camera, and one is then created. Dropping
    // the ready flag makes the next block update the new camera and read the output settings
    // again.
    auto* camera = dynamic_cast<CAMERA3D*>(currentCamera);
    if (!camera) {
        camera = CreateCameraNode(true);
        if (!camera)
            return nullptr;
        camera->node.attached = 1;
        AnnounceCreation(reinterpret_cast<intptr_t>(static_cast<e3_GENERIC*>(camera)));
        currentCamera = camera;
        sceneFlags &= ~kSceneViewerReady;
    }
    CAMERATRANSFORM& t = *cameraTransform;
    // The view size and the depth format are read only here, so a change to either takes effect
    // once kSceneViewerReady has been cleared.
    if (!(sceneFlags & kSceneViewerReady)) {
        camera->Update(0);
        t.width = int32_t(viewSize[0]);
        t.height = int32_t(viewSize[1]);
        const bool floats = sceneFlags & kSceneFloatShades;
        t.floatOutput = floats ? 1 : 0;
        t.depthSpan = floats ? 0.8 : 268435456.0;
        t.depthBase = floats ? 0.0 : -134217728.0;
        sceneFlags |= kSceneViewerReady;
        viewState.valid = false;
    }
    MATRIX3D view;
    camera->GetViewMatrix(&view);
    // The mapping is rebuilt when any value it was last built from differs; the matrices must
    // match exactly, as the tolerance is 0. The scene bounds are not compared, so whoever changes
    // them must clear viewState.valid.
    if (!viewState.valid || viewState.camera != camera || viewState.fieldOfView != camera->fieldOfView ||
        viewState.fitMode != camera->fitMode || viewState.width != t.width || viewState.height != t.height ||
        !MatrixEquals(view, viewState.view, 0.0)) {
        t.SetupView(*camera, *this);
        viewState.view = view;
        viewState.fieldOfView = camera->fieldOfView;
        viewState.fitMode = camera->fitMode;
        viewState.width = t.width;
        viewState.height = t.height;
        viewState.camera = camera;
        viewState.valid = true;
    }
    return camera;
}

void TSCENE3D::ProjectObject(TOBJ3D& o) {
    const CAMERATRANSFORM& t = *cameraTransform;
    // Joins the object's world matrix with the scene's world-to-view matrix, so each vertex needs
    // only one transform.
    MatrixMultiply(WorldMatrixOf(o.node), t.projectionMatrix, o.objectViewMatrix);
    const uint32_t n = o.vertices ? o.vertexCount : 0;
    // The point buffer is shared by all objects and only grows. It holds the points of the object
    // projected last, so callers must read it before projecting another one. If the allocation
    // fails, the size is reset to 0 to match the null pointer.
    if (n > viewPointCount) {
        delete[] viewPoints;
        viewPoints = new (std::nothrow) VECTOR3D[n];
        viewPointCount = viewPoints ? n : 0;
    }
    if (!n || !viewPoints) {
        // 0x4000 marks an object with nothing to show, and PickObject skips on it.
        o.clipCode = 0x4000;
        return;
    }
    ::TransformPoints(o.objectViewMatrix, o.vertices, viewPoints, int32_t(n));
    const uint32_t shades = o.vertexShades ? std::min(n, o.vertexShadeCount) : 0;
    // all gathers the planes that some vertex is outside of, common those that every vertex is
    // outside of. A bit left in common means the whole object lies beyond one plane.
    uint8_t all = 0, common = 0xFF;
    float box[4] = {1e38f, 1e38f, -1e38f, -1e38f};
    for (uint32_t i = 0; i < n; ++i) {
        const VECTOR3D& v = viewPoints[i];
        const uint8_t code = t.Outcode(v);
        all |= code;
        common &= code;
        // Points before the near plane have no useful screen position and would spoil the box, so
        // they are left out here and handled after the loops.
        if (!(code & CAMERATRANSFORM::kNear)) {
            const VECTOR3D s = t.ViewToScreen(v);
            box[0] = std::min(box[0], s.x);
            box[1] = std::min(box[1], s.y);
            box[2] = std::max(box[2], s.x);
            box[3] = std::max(box[3], s.y);
        }
        if (i < shades) {
            SHADE3D& r = o.vertexShades[i];
            // The two lowest state bits survive from before; the rest is replaced by the new clip
            // code.
            r.state = uint8_t((r.state & 0x3) | code);
            std::memcpy(r.screen.real, &v, sizeof v);
            // Points behind the near plane keep their view position.
            if (!(code & CAMERATRANSFORM::kNear))
                cameraTransform->ProjectRecords(&r, 1);
        }
    }
    // Corner records copy the position and clip bits of their parent. This runs after the vertex
    // loop so that parents among the vertex records already hold the values for this view.
    for (uint32_t k = 0; o.cornerShades && k < o.cornerShadeCount; ++k) {
        SHADE3D& r = o.cornerShades[k];
        if (r.parent) {
            r.screen = r.parent->screen;
            r.state = uint8_t((r.state & 0x3) | (r.parent->state & 0xFC));
        }
    }
    // Points behind the eye throw the object across the whole view.
    if ((all & CAMERATRANSFORM::kNear) && !(common & CAMERATRANSFORM::kNear)) {
        box[0] = std::min(box[0], 0.0f);
        box[1] = std::min(box[1], 0.0f);
        box[2] = std::max(box[2], float(t.width));
        box[3] = std::max(box[3], float(t.height));
    }
    std::memcpy(o.screenBox, box, sizeof box);
    // 0 means wholly inside and 0x4000 wholly outside one plane. Otherwise the planes crossed are
    // kept with 0x8000 set: one vertex with code 0x04 among others with 0 gives 0x8004.
    o.clipCode = int16_t(uint16_t(!all ? 0 : common ? 0x4000 : (all | 0x8000)));
}

// ---- slots

const MATRIX3D* TSCENE3D::GetViewTransform() noexcept {
    return PrepareViewer() ? &cameraTransform->projectionMatrix : nullptr;
}

int32_t TSCENE3D::ScreenToWorld(const VECTOR3D* point, VECTOR3D* out) noexcept {
    if (!point || !out || !Finite(*point) || !PrepareViewer())
        return 0;
    // The result is checked before it is stored, so out keeps its old value when the function
    // returns 0.
    const VECTOR3D world = cameraTransform->RasterToWorld(point->x, point->y, point->z);
    if (!Finite(world))
        return 0;
    *out = world;
    return 1;
}

int32_t TSCENE3D::ProjectSegment(VECTOR3D* a, VECTOR3D* b) noexcept {
    if (!a || !b || !Finite(*a) || !Finite(*b) || !PrepareViewer())
        return 0;
    CAMERATRANSFORM& t = *cameraTransform;
    // Temporary records carry the view-space ends into the clipper, which works on them in place.
    // The caller's points are overwritten only after the clip succeeds.
    SHADE3D ra{}, rb{};
    const VECTOR3D va = t.WorldToView(*a), vb = t.WorldToView(*b);
    std::memcpy(ra.screen.real, &va, sizeof va);
    std::memcpy(rb.screen.real, &vb, sizeof vb);
    if (!t.ClipSegment(&ra, &rb))
        return 0;
    VECTOR3D ca, cb;
    std::memcpy(&ca, ra.screen.real, sizeof ca);
    std::memcpy(&cb, rb.screen.real, sizeof cb);
    *a = t.ViewToScreen(ca);
    *b = t.ViewToScreen(cb);
    return 1;
}

int32_t TSCENE3D::ProjectPolygon(VECTOR3D* points, int32_t count) noexcept {
    if (!points || count < 3 || !PrepareViewer())
        return 0;
    // All points are checked before any work, so a bad one leaves the array unchanged.
    for (int32_t i = 0; i < count; ++i)
        if (!Finite(points[i]))
            return 0;
    CAMERATRANSFORM& t = *cameraTransform;
    // The vectors can throw when memory runs out, and an exception leaving a noexcept function
    // would end the program.
    try {
        std::vector<SHADE3D> records(static_cast<size_t>(count));
        // Clipping can add corners, and up to five extra are accepted. They are written back to
        // points, so the caller's array needs room for count + 5 entries: a triangle may return as
        // 8 points.
        std::vector<SHADE3D> output(size_t(count) + 5);
        std::vector<SHADE3D*> pointers(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            SHADE3D& r = records[size_t(i)];
            r = SHADE3D{};
            const VECTOR3D v = t.WorldToView(points[i]);
            std::memcpy(r.screen.real, &v, sizeof v);
            r.state = t.Outcode(v);
            pointers[size_t(i)] = &r;
        }
        int32_t n = count;
        if (!t.ClipPolygon(pointers.data(), &n, output.data()) || n < 3 || n > count + 5)
            return 0;
        for (int32_t i = 0; i < n; ++i) {
            VECTOR3D v;
            std::memcpy(&v, output[size_t(i)].screen.real, sizeof v);
            points[i] = t.ViewToScreen(v);
        }
        return n;
    } catch (...) {
        return 0;
    }
}

intptr_t TSCENE3D::PickObject(PICKREQUEST3D* request) noexcept {
    if (!request)
        return 0;
    // The results are cleared before anything is tested, so a pick that fails or hits nothing
    // leaves -1, -1 and null.
    request->face = -1;
    request->polygon = -1;
    request->node = nullptr;
    if (!(request->flags & 0x1) || !Finite(request->x) || !Finite(request->y) || !PrepareViewer())
        return 0;
    const CAMERATRANSFORM& t = *cameraTransform;
    // Without float output the raster mapping is in 1/256 pixel. Dividing it out lets the tests
    // below work in whole pixels, the unit of the request's x and y.
    const double unit = t.floatOutput ? 1.0 : 256.0;
    Picker pick;
    pick.t = &t;
    pick.px = request->x;
    pick.py = request->y;
    pick.scale = t.projectionScale / unit;
    pick.cx = t.centreX / unit;
    pick.cy = t.centreY / unit;
    pick.nearZ = t.nearPlane;
    if (!(pick.scale != 0.0))
        return 0;
    TOBJ3D* best = nullptr;
    int32_t bestFace = -1, bestPolygon = -1;
    const bool boxes = options & (kOptionBoxes | kOptionBoxes2);
    const bool allFaces = options & kOptionBackFaces;
    try {
        std::vector<Point> polygon, work;
        for (int32_t i = 0; i < objects->count; ++i) {
            TOBJ3D* o = ObjectAt(objects, i);
            if ((o->node.flags & 0x1) || !o->vertexCount || !o->vertices || !o->node.attached)
                continue;
            // Must run for each object right before its tests, because it fills the shared
            // viewPoints, the screen box and the clip code that they read.
            ProjectObject(*o);
            if (o->clipCode == 0x4000 || !viewPoints)
                continue;
            // Line items reach 3 pixels beyond their box.
            float margin = 1.0f;
            for (uint32_t p = 0; p < o->polygonCount && margin < 3.0f; ++p)
                if (o->polygons[p].data.polyFlags & 0x1)
                    margin = 3.0f;
            const float* box = o->screenBox;
            // A cheap test on the screen box spares most objects the work on single faces.
            if (pick.px < box[0] - margin || pick.px > box[2] + margin || pick.py < box[1] - margin ||
                pick.py > box[3] + margin)
                continue;
            if (boxes) {
                // Each row walks round one side of the box: neighbouring corner numbers differ in
                // one bit, and one bit is the same in all four. The table depends on the order in
                // which Corners fills its array.
                static const int kSides[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                                 {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
                VECTOR3D corners[8], view[8];
                o->bounds.Corners(corners);
                ::TransformPoints(o->objectViewMatrix, corners, view, 8);
                for (const auto& side : kSides) {
                    polygon.assign({ToPoint(view[side[0]]), ToPoint(view[side[1]]), ToPoint(view[side[2]]),
                                    ToPoint(view[side[3]])});
                    // Opposite sides are listed with the same turn, so one of them faces inward.
                    // Culling would lose sides for that reason and stays off.
                    if (PolygonHit(pick, polygon, work, false)) {
                        best = o;
                        bestFace = bestPolygon = -1;
                    }
                }
                continue;
            }
            const uint32_t n = o->vertexCount;
            for (uint32_t f = 0; f < o->faceCount; ++f) {
                const FACEDATA3D& face = o->faces[f].data;
                if (face.index[0] >= n || face.index[1] >= n || face.index[2] >= n)
                    continue;
                polygon.assign({ToPoint(viewPoints[face.index[0]]), ToPoint(viewPoints[face.index[1]]),
                                ToPoint(viewPoints[face.index[2]])});
                // Back faces are culled unless the display option or the face's 0x8 bit asks for
                // both sides. A true result already means nearer than all hits so far, so the
                // bests can be replaced without comparing.
                if (PolygonHit(pick, polygon, work, !allFaces && !(face.faceFlags & 0x8))) {
                    best = o;
                    bestFace = int32_t(f);
                    bestPolygon = -1;
                }
            }
            // Tested after the faces, and only a strictly smaller depth replaces a hit, so a face
            // wins over an item lying at the same depth.
            for (uint32_t p = 0; p < o->polygonCount; ++p) {
                const POLYDATA3D& item = o->polygons[p].data;
                if (!item.index || item.count <= 0)
                    continue;
                polygon.clear();
                bool valid = true;
                for (int16_t k = 0; k < item.count && valid; ++k) {
                    // One index out of range drops the whole item, since leaving out a corner
                    // would change its outline.
                    valid = item.index[k] < n;
                    if (valid)
                        polygon.push_back(ToPoint(viewPoints[item.index[k]]));
                }
                if (!valid)
                    continue;
                bool hit = false;
                if (item.polyFlags & 0x1) {
                    // The call stands to the left of || so that it runs for each segment; the
                    // other way round, testing would stop at the first hit and could miss a nearer
                    // one. The chain is open: no segment joins the last point to the first.
                    for (size_t k = 0; k + 1 < polygon.size(); ++k)
                        hit = SegmentHit(pick, polygon[k], polygon[k + 1]) || hit;
                } else {
                    hit = PolygonHit(pick, polygon, work, !allFaces && !(item.polyFlags & 0x8));
                }
                if (hit) {
                    best = o;
                    bestFace = -1;
                    bestPolygon = int32_t(p);
                }
            }
        }
    } catch (...) {
        return 0;
    }
    if (!best)
        return 0;
    request->node = best;
    request->face = bestFace;
    request->polygon = bestPolygon;
    // Depth and world point are filled only on request, with 0x100. The depth uses the 1/z form of
    // the view mapping, not the plain view distance.
    if (request->flags & 0x100) {
        request->depth = float(t.depthScale / pick.bestZ + t.depthOffset);
        const VECTOR3D view{float(pick.bestView[0]), float(pick.bestView[1]), float(pick.bestView[2])};
        cameraTransform->ViewToWorld(&view, &request->point);
    }
    // The returned number is the address of the e3_NODE base, so it must be turned back into that
    // type and no other.
    return reinterpret_cast<intptr_t>(static_cast<e3_NODE*>(best));
}

int32_t TSCENE3D::NavigateCamera(int32_t operation, float a, float b) noexcept {
    // Operations 1, 2, 5, 6 and 8 pass this test but have no case below, so they return 1 without
    // moving the camera.
    if (operation < 1 || operation > 13 || operation == 11 || !Finite(a) || !Finite(b))
        return 0;
    auto* camera = dynamic_cast<CAMERA3D*>(currentCamera);
    if (!camera)
        return 0;
    VECTOR3D eye, forward, right, up;
    camera->GetPosition(&eye, 1);
    const VECTOR3D aim = TargetOf(*camera);
    VECTOR3D toTarget;
    toTarget.Subtract(aim, eye);
    MATRIX3D m;
    switch (operation) {
    case 3:
        if (!(toTarget.Length() > 0.0f))
            return 0;
        // Rolls the camera about its line of sight; the eye and the target both lie on the axis
        // and stay where they are.
        m = Rotation(eye, toTarget, a);
        break;
    case 4: {
        const float length = toTarget.Length();
        if (!(length > 0.0f))
            return 0;
        VECTOR3D step;
        // Moves by a world units toward the target, or away when a is negative: at distance 20
        // with a = 5 the vector is scaled by 0.25. The target distance must not be zero, as it is
        // the divisor.
        step.Scale(toTarget, a / length);
        MatrixSetTranslation(m, step);
        break;
    }
    case 7:
        // Turns about a line through the eye parallel to the world z axis, whatever way the camera
        // is tilted.
        m = Rotation(eye, VECTOR3D{0, 0, 1}, -a);
        break;
    case 9:
        // Here a is a factor and not a step: 0.5 halves the field of view. No matrix is involved,
        // so the function returns directly.
        return camera->SetFieldOfView(camera->GetFieldOfView() * a);
    case 10: {
        if (!ViewAxes(*camera, forward, right, up))
            return 0;
        const float size = std::max(std::max(viewSize[0], viewSize[1]), 1.0f);
        // The scale from pixels to world units grows with the target distance: at distance 100 in
        // an 800 by 600 view it is 0.125, so a drag of 8 pixels moves 1 unit. The size is held at
        // 1 or more to avoid dividing by zero in an empty view.
        const float k = toTarget.Length() / size;
        // Screen y grows downward.
        VECTOR3D step{(right.x * a - up.x * b) * k, (right.y * a - up.y * b) * k,
                      (right.z * a - up.z * b) * k};
        MatrixSetTranslation(m, step);
        break;
    }
    case 12: {
        const float length = std::sqrt(a * a + b * b);
        // No drag is a success with nothing to do, and it must leave here because the axis built
        // below would be zero.
        if (!(length > 0.0f))
            return 1;
        if (!ViewAxes(*camera, forward, right, up))
            return 0;
        // The drag turned a quarter in the view plane: (a, b) on the screen is a right - b up.
        const VECTOR3D axis{up.x * a + right.x * b, up.y * a + right.y * b, up.z * a + right.z * b};
        // The axis passes through the target, so the camera circles it at a fixed distance. A drag
        // of 200 pixels gives an angle of 1.
        m = Rotation(aim, axis, length / 200.0f);
        break;
    }
    case 13: {
        // The axis follows the view plane: x for planes 1 and 2, y for 4 and 5, and z for all
        // other values.
        VECTOR3D axis{0, 0, 1};
        if (viewPlane == 1 || viewPlane == 2)
            axis.Set(1, 0, 0);
        else if (viewPlane == 4 || viewPlane == 5)
            axis.Set(0, 1, 0);
        m = Rotation(aim, axis, -a / 200.0f);
        break;
    }
    default:
        return 1;
    }
    camera->ApplyMatrix(&m);
    return 1;
}

int32_t TSCENE3D::ZoomExtents(const ZOOMEXTENTS3D* request) noexcept {
    auto* camera = dynamic_cast<CAMERA3D*>(currentCamera);
    if (!camera)
        camera = PrepareViewer();
    if (!camera)
        return 0;
    if (!request) {
        // The matrix is written directly, so its cached inverse must be marked stale; otherwise
        // later code could use the inverse of the old one.
        MatrixIdentity(camera->node.transform.matrix);
        camera->node.transform.inverseStale = 1;
        ResetCamera(*camera);
        camera->Update(4);
        return 1;
    }
    const uint32_t flags = request->flags;
    auto* parent = request->parent ? static_cast<e3_GENERIC*>(request->parent) : nullptr;
    // The parent must be one of this scene's nodes, which also keeps a pointer from elsewhere from
    // being followed.
    if (parent && nodes->IndexOf(parent) < 0)
        return 0;
    // Whether the node is the parent, its child, or with 0x10 a descendant.
    auto counts = [&](e3_GENERIC* item, NODEDATA3D& d) {
        // Nodes with flag bit 0x1 clear need request flag 0x1, and nodes with it set need 0x2.
        // With neither flag no node counts and the call returns 0.
        if (!(d.flags & 0x1) ? !(flags & 0x1) : !(flags & 0x2))
            return false;
        if (!parent || item == parent)
            return true;
        e3_NODE* p = d.parent;
        // The step limit ends the walk even if the parent links formed a loop, as no real chain is
        // longer than the node list.
        for (int32_t step = 0; p && step <= nodes->count; ++step) {
            if (static_cast<e3_GENERIC*>(p) == parent)
                return true;
            if (!(flags & 0x10))
                return false;
            NODEDATA3D* pd = NodeDataOf(p);
            p = pd ? pd->parent : nullptr;
        }
        return false;
    };
    BOX3D box;
    bool any = false;
    auto extend = [&](const VECTOR3D& p) {
        // The first point sets both corners, so the box does not stretch to some starting value
        // such as the origin.
        if (!any) {
            box.minPoint = box.maxPoint = p;
            any = true;
        } else {
            box.ExtendByPoint(p);
        }
    };
    for (int32_t i = 0; i < nodes->count; ++i) {
        auto* item = static_cast<e3_GENERIC*>(nodes->At(i));
        NODEDATA3D* d = NodeDataOf(item);
        if (!d || !counts(item, *d))
            continue;
        const VECTOR3D origin{0, 0, 0};
        switch (d->nodeType) {
        case kE3Object: {
            BOX3D b;
            if (static_cast<TOBJ3D*>(item)->GetBounds(&b, 0)) {
                extend(b.minPoint);
                extend(b.maxPoint);
            }
            break;
        }
        case kE3Light: {
            auto* l = static_cast<LIGHT3D*>(item);
            // Lights count only with 0x4, and directional ones are left out because their position
            // says nothing about the extent of the scene.
            if ((flags & 0x4) && l->lightType != kLightDirectional)
                extend(l->worldPosition);
            break;
        }
        case kE3Camera: {
            auto* c = static_cast<CAMERA3D*>(item);
            VECTOR3D p;
            // The camera being placed and the view camera do not count, or the box would depend on
            // where the viewer stood before.
            if ((flags & 0x4) && c != camera && c != viewCamera && c->GetPosition(&p, 1))
                extend(p);
            break;
        }
        case kE3Dummy:
            if (flags & 0x4) {
                VECTOR3D p;
                ::TransformPoints(WorldMatrixOf(*d), &origin, &p, 1);
                extend(p);
            }
            break;
        default:
            break;
        }
    }
    // Nothing found or a box that is not finite ends the call before the current camera has been
    // changed.
    if (!any || !Finite(box.minPoint) || !Finite(box.maxPoint))
        return 0;

    // The frame must be saved before the camera is moved, since the last branch below takes its
    // orientation from it.
    const CAMERAFRAME3D previous = GetCameraFrame(*camera);
    MatrixIdentity(camera->node.transform.matrix);
    camera->node.transform.inverseStale = 1;
    VECTOR3D centre{(box.minPoint.x + box.maxPoint.x) / 2, (box.minPoint.y + box.maxPoint.y) / 2,
                    (box.minPoint.z + box.maxPoint.z) / 2};
    VECTOR3D diagonal;
    diagonal.Subtract(box.maxPoint, box.minPoint);
    // The distance handed over follows the size of the box: sides of 3, 4 and 12 have a diagonal
    // of 13, which gives 24.7.
    PlaceCamera(*camera, centre, diagonal.Length() * 1.9f);
    // Bits 8 to 10 hold the preset: 0x300 gives 3, the row {90, 90, 0}. The values 0 and 7 match
    // no row and keep the previous orientation. Flag 0x8 takes precedence over a preset.
    const uint32_t preset = (flags >> 8) & 0x7;
    if (flags & 0x8) {
        OrientByViewAngles(*this, *camera);
    } else if (preset >= 1 && preset <= 6) {
        static const float kAngles[6][3] = {{0, 0, 0},    {180, 0, 0}, {90, 90, 0},
                                            {90, 270, 0}, {270, 0, 0}, {90, 0, 0}};
        float saved[3];
        // The orientation helper works from the scene's own viewAngles, so the preset is put there
        // for the call and the user's angles are restored afterwards.
        std::memcpy(saved, viewAngles, sizeof saved);
        for (int k = 0; k < 3; ++k)
            viewAngles[k] = float(kAngles[preset - 1][k] * kDegree);
        OrientByViewAngles(*this, *camera);
        std::memcpy(viewAngles, saved, sizeof saved);
    } else {
        // Still looking at the box: the eye moves round the new target.
        ApplyCameraFrame(*camera, previous, true);
    }
    camera->Update(4);
    // With 0x20 the box also becomes the scene's bounds, with the same 1.1 margin as in
    // PrepareViewer. The view must be marked invalid by hand, because the comparison there does
    // not look at the bounds.
    if (flags & 0x20) {
        savedBounds = box;
        cameraTransform->sceneBounds = Widened(box, 1.1f);
        sceneFlags &= ~kSceneBoundsAuto;
        viewState.valid = false;
    }
    // Unless 0x40 is set, the result is also kept in the view camera, which is created on first
    // need. If that allocation fails, the cast gives null and the copy is skipped, but the call
    // still succeeds.
    if (!(flags & 0x40)) {
        if (!viewCamera)
            viewCamera = new (std::nothrow) CAMERA3D(this);
        if (auto* view = dynamic_cast<CAMERA3D*>(viewCamera))
            view->CopyFrom(*camera);
    }
    return 1;
}

// ---- display switches

void TSCENE3D::SetTexturedDisplay(bool on) {
    // Leaving early when nothing changes spares an update of all materials and objects.
    if (bool(options & kOptionTextured) == on)
        return;
    options = on ? (options | kOptionTextured) : (options & ~kOptionTextured);
    // Materials first: the shading takes their render colours.
    for (int32_t i = 0; i < materials->count; ++i)
        static_cast<MATERIAL3D*>(static_cast<e3_GENERIC*>(materials->At(i)))->Update(0);
    for (int32_t i = 0; i < objects->count; ++i)
        ObjectAt(objects, i)->Update(0x20);
}

int32_t TSCENE3D::SetDisplayMode(int32_t mode) {
    static const uint32_t kModes[] = {0x4, 0x8, 0x80, 0x10, 0x20, 0x1020, 0x8020, 0x9020};
    if (mode < 0 || mode > 7)
        return 0;
    // The mask clears each bit that appears in the table, so no trace of the old mode mixes with
    // the new one: mode 5 leaves just 0x1020 of them. A bit added to the table must be added to
    // the mask as well.
    options = (options & ~(0x4u | 0x8u | 0x10u | 0x20u | 0x80u | 0x1000u | 0x8000u)) | kModes[mode];
    // The facing flags and cached display data of the previous pass go.
    for (int32_t i = 0; i < objects->count; ++i) {
        TOBJ3D* o = ObjectAt(objects, i);
        for (uint32_t f = 0; f < o->faceCount; ++f)
            o->faces[f].data.faceFlags &= ~0x80;
        for (uint32_t p = 0; p < o->polygonCount; ++p)
            o->polygons[p].data.polyFlags &= ~0x80;
        o->Update(0x10);
    }
    return 1;
}
