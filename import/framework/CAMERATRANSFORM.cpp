/*
 * Sets up a perspective view from a camera and a scene, and takes points from world to view space,
 * through clipping, to raster coordinates and back. SetupView comes first: it reads the output
 * size, depth range and output format and fills in the matrices, planes and scales that the other
 * methods use. For polygons, points are put into records in view space with an outcode, clipped
 * while still in view space, and only then divided by depth by ProjectRecords. A record keeps its
 * view position and its raster position in the same storage, so each step replaces the result of
 * the one before.
 */
#include "import/framework/CAMERATRANSFORM.h"

#include "import/framework/CAMERA3D.h"
#include "import/framework/MatrixRoutines.h"
#include "import/framework/TSCENE3D.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

VECTOR3D Through(const MATRIX3D& m, const VECTOR3D& p) {
    VECTOR3D out;
    TransformPoints(m, &p, &out, 1);
    return out;
}

// The view-space box of a world box's eight corners.
struct ViewBox {
    VECTOR3D lo{}, hi{};
    bool set = false;
    // A box counts when some part of it lies in front of the eye, which is at z = 0 in view space.
    bool Usable() const { return set && hi.z > 0.0f; }
};

// The box of the eight turned corners can be larger than what the world box holds, so the near and
// far planes err on the wide side. No division by depth takes place, so corners behind the eye do
// no harm.
ViewBox BoxInView(const MATRIX3D& projection, const BOX3D& world) {
    VECTOR3D corners[8];
    world.Corners(corners);
    ViewBox box;
    for (const VECTOR3D& c : corners) {
        VECTOR3D v = Through(projection, c);
        if (!box.set) {
            box.lo = box.hi = v;
            box.set = true;
        } else {
            box.lo.Set(std::min(box.lo.x, v.x), std::min(box.lo.y, v.y), std::min(box.lo.z, v.z));
            box.hi.Set(std::max(box.hi.x, v.x), std::max(box.hi.y, v.y), std::max(box.hi.z, v.z));
        }
    }
    return box;
}

// An unusable box changes nothing; a usable one replaces an unusable union or widens a usable one.
void Merge(ViewBox& into, const ViewBox& box, bool& any) {
    // The first box is taken even when it lies behind the eye; any only says that a box was seen.
    // A later usable box then replaces it.
    if (!any) {
        into = box;
        any = true;
        return;
    }
    if (!box.Usable())
        return;
    if (!into.Usable()) {
        into = box;
        return;
    }
    into.lo.Set(std::min(into.lo.x, box.lo.x), std::min(into.lo.y, box.lo.y), std::min(into.lo.z, box.lo.z));
    into.hi.Set(std::max(into.hi.x, box.hi.x), std::max(into.hi.y, box.hi.y), std::max(into.hi.z, box.hi.z));
}

BOX3D Cube(const VECTOR3D& c, float half) {
    BOX3D b;
    b.SetFromCentre(c.x, c.y, c.z, half, half, half);
    return b;
}

uint32_t Channel(float v) {
    // Meant for 0 to 1: 0.5 gives 127 and 1.0 gives 255. The range test also turns a value that is
    // not a number into 0 and avoids a conversion that is undefined.
    float scaled = v * 255.0f;
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;
    return uint32_t(int32_t(scaled)) & 0xFF;
}

// Before projection, the three floats that later take the raster position hold the view-space
// position.
VECTOR3D& Position(SHADE3D& r) {
    return *reinterpret_cast<VECTOR3D*>(r.screen.real);
}

const VECTOR3D& Position(const SHADE3D& r) {
    return *reinterpret_cast<const VECTOR3D*>(r.screen.real);
}

} // namespace

// Position lays a VECTOR3D over three floats of a record, which holds only while the type has no
// padding or further members.
static_assert(sizeof(VECTOR3D) == 3 * sizeof(float), "three floats");

// The result is complete before it is stored, so in and out may be the same point.
void CAMERATRANSFORM::ViewToWorld(const VECTOR3D* in, VECTOR3D* out) {
    if (in && out)
        *out = Through(inverseProjection, *in);
}

VECTOR3D CAMERATRANSFORM::WorldToView(const VECTOR3D& p) const {
    return Through(projectionMatrix, p);
}

// A set bit means outside that plane; a point exactly on a plane counts as inside. There is no bit
// for the far plane. The order of bits must match that of sidePlanes.
uint8_t CAMERATRANSFORM::Outcode(const VECTOR3D& p) const {
    uint8_t code = 0;
    if (p.z < nearPlane)
        code |= kNear;
    static const uint8_t bits[4] = {kLeft, kRight, kTop, kBottom};
    for (int i = 0; i < 4; ++i)
        if (VECTOR3D::Dot(p, sidePlanes[i]) < 0.0f)
            code |= bits[i];
    return code;
}

void CAMERATRANSFORM::SetupView(CAMERA3D& camera, TSCENE3D& scene) {
    camera.GetViewMatrix(&viewMatrix);
    const float half = camera.GetFieldOfView() * 0.5f;
    tanHalfAngle = std::tan(half);
    projectionMatrix = viewMatrix;
    // Negating both columns flips x and y of each transformed point, so that a point higher in the
    // view gets a smaller raster y. Flipping two axes is a half turn about z and does not mirror
    // the image.
    for (auto& row : projectionMatrix.m) {
        row[0] = -row[0];
        row[1] = -row[1];
    }

    // The view-space extent of the objects' boxes, and of the lights and other cameras when asked.
    ViewBox extent;
    bool any = false;
    for (int32_t i = 0; i < scene.objects->count; ++i) {
        auto* o = static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(scene.objects->At(i)));
        BOX3D world;
        // Detached objects, objects with flag 1 and those without bounds have no say in the depth
        // range.
        if (o->node.attached && !(o->node.flags & 0x1) && o->GetBounds(&world, 0))
            Merge(extent, BoxInView(projectionMatrix, world), any);
    }
    // Lights and cameras only widen a range that objects have begun. Their boxes are sized from s,
    // the longest side of the saved bounds.
    if (any && scene.settings && scene.settings->includeLightsAndCameras) {
        const BOX3D& saved = scene.savedBounds;
        VECTOR3D size;
        size.Subtract(saved.maxPoint, saved.minPoint);
        const float s = std::max(size.x, std::max(size.y, size.z));
        for (int32_t i = 0; i < scene.cameras->count; ++i) {
            auto* c = static_cast<CAMERA3D*>(static_cast<e3_GENERIC*>(scene.cameras->At(i)));
            // A cube around this camera's own eye would pull the nearest depth behind the eye.
            if (c == &camera)
                continue;
            VECTOR3D eye;
            c->GetPosition(&eye, 1);
            Merge(extent, BoxInView(projectionMatrix, Cube(eye, s / 8)), any);
        }
        for (int32_t i = 0; i < scene.lights->count; ++i) {
            auto* l = static_cast<LIGHT3D*>(static_cast<e3_GENERIC*>(scene.lights->At(i)));
            VECTOR3D centre = l->worldPosition;
            float halfSide = s / 12;
            if (l->lightType == 0) {
                halfSide = s / 24;
            } else if (l->lightType == kLightDirectional) {
                // A directional light is placed by its direction from the middle of the scene, not
                // by its own position: with s = 120 and a distance factor of 1 it stands 72 away
                // for a direction of unit length.
                VECTOR3D middle{(saved.minPoint.x + saved.maxPoint.x) / 2,
                                (saved.minPoint.y + saved.maxPoint.y) / 2,
                                (saved.minPoint.z + saved.maxPoint.z) / 2};
                VECTOR3D offset;
                offset.Scale(l->direction, 0.6f * s * scene.settings->lightDistanceFactor);
                centre.Add(middle, offset);
                halfSide = s / 4;
            } else if (l->lightType > 3) {
                halfSide = s / 5;
            }
            Merge(extent, BoxInView(projectionMatrix, Cube(centre, halfSide)), any);
        }
    }
    // With no box at all both ends are equal, which leads to the single-depth case further down.
    float zmin = tanHalfAngle, zmax = tanHalfAngle;
    if (any) {
        zmin = extent.lo.z;
        zmax = extent.hi.z;
        const float m = std::max(extent.hi.x - extent.lo.x, extent.hi.y - extent.lo.y);
        // A flat scene seen face on would leave almost no depth range, so it is widened to at
        // least a tenth of its larger width: with m = 100, depths 50 to 52 become 45 to 57.
        if (zmax - zmin < m / 10) {
            zmin -= m / 20;
            zmax += m / 20;
        }
    }
    farPlane = zmax;
    // The near plane is never closer than a fiftieth of the far one, which keeps it in front of
    // the eye when the scene reaches behind it: depths -5 to 100 give a near plane of 2, depths 10
    // to 100 one of 10.
    nearPlane = zmax / 50 > zmin ? zmax / 50 : zmin;
    depthRange = farPlane - nearPlane;
    // Everything lies behind the eye; these values keep the reciprocals below finite.
    if (!(farPlane > 0.0f)) {
        farPlane = 1.0f;
        nearPlane = 0.001f;
    }

    const double w = width / 2.0, h = height / 2.0;
    bool heightGoverns = false;
    double governing = w;
    // Chooses the half-side that the view angle spans: mode 0 the smaller, 1 the larger, 3 the
    // height, any other the width. At 640 by 480, mode 0 gives 240 and mode 1 gives 320.
    switch (camera.GetFitMode()) {
    case 0:
        heightGoverns = w >= h;
        break;
    case 1:
        heightGoverns = w <= h;
        break;
    case 3:
        heightGoverns = true;
        break;
    default:
        break;
    }
    governing = heightGoverns ? h : w;
    const int32_t mode = camera.GetFitMode();
    // Puts a point at the edge of the view angle exactly one governing half-side from the centre:
    // with 240 and a 90-degree view the scale is 240, and a point with x = z lands 240 away.
    if (mode >= 0 && mode <= 3)
        projectionScale = governing / tanHalfAngle;

    // Depth linear in 1 / z; a view whose near and far planes meet maps every depth to depthBase.
    const double divisor = 1.0 / farPlane - 1.0 / nearPlane;
    // The near plane maps to depthBase and the far plane to depthBase + depthSpan. With planes at
    // 1 and 2, span 1 and base 0, the scale is -2 and the offset 2, so z = 1 gives 0 and z = 2
    // gives 1.
    depthScale = divisor != 0.0 ? depthSpan / divisor : 0.0;
    depthOffset = float(depthBase - depthScale / nearPlane);
    // Fixed-point output carries x and y in 1/256 of a pixel; the centre is scaled to match below,
    // while depth is not.
    if (!floatOutput)
        projectionScale *= 256.0;
    centreX = float(width * 0.5);
    centreY = float(height * 0.5);

    const double other = heightGoverns ? w : h;
    // Half the angle across the other side. The scale is worked out afresh because projectionScale
    // may already be in 1/256 pixels.
    const double b = std::atan(other / (governing / tanHalfAngle));
    const float ca = std::cos(half), sa = std::sin(half);
    const float cb = float(std::cos(b)), sb = float(std::sin(b));
    // The side planes pass through the eye with unit normals pointing inwards, so a dot product of
    // 0 or more means inside. For the first, x * cos + z * sin >= 0 is the same as x / z >= -tan
    // for points in front of the eye.
    if (heightGoverns) {
        sidePlanes[0].Set(cb, 0, sb);
        sidePlanes[1].Set(-cb, 0, sb);
        sidePlanes[2].Set(0, ca, sa);
        sidePlanes[3].Set(0, -ca, sa);
    } else {
        sidePlanes[0].Set(ca, 0, sa);
        sidePlanes[1].Set(-ca, 0, sa);
        sidePlanes[2].Set(0, cb, sb);
        sidePlanes[3].Set(0, -cb, sb);
    }
    nearNormal.Set(0, 0, 1);
    if (!floatOutput) {
        centreX *= 256.0f;
        centreY *= 256.0f;
    }
    // Must come after the matrices are final; ViewToWorld and RasterToWorld rely on the inverse
    // projection.
    InvertAffine(viewMatrix, inverseView);
    InvertAffine(projectionMatrix, inverseProjection);
}

// Needs a view-space point in front of the eye, as it divides by z; clipping against the near
// plane ensures that.
void CAMERATRANSFORM::MapToRaster(const VECTOR3D& v, SHADE3D& record) const {
    const double x = v.x * projectionScale / v.z + centreX;
    const double y = v.y * projectionScale / v.z + centreY;
    const double z = depthScale / v.z + depthOffset;
    if (floatOutput) {
        record.screen.real[0] = float(x);
        record.screen.real[1] = float(y);
        record.screen.real[2] = float(z);
    } else {
        // Values outside the 32-bit range, and those that are not numbers, become 0, since
        // converting them would be undefined.
        const auto fixed = [](double value) -> int32_t {
            return value > -2147483648.0 && value < 2147483648.0 ? int32_t(value) : 0;
        };
        record.screen.fixed[0] = fixed(x);
        record.screen.fixed[1] = fixed(y);
        record.screen.fixed[2] = fixed(z);
    }
}

void CAMERATRANSFORM::ProjectPoints(const VECTOR3D* points, SHADE3D* records, int32_t count) {
    // Nothing is clipped or tested here, so the points must already lie in front of the eye.
    for (int32_t i = 0; points && records && i < count; ++i)
        MapToRaster(Through(projectionMatrix, points[i]), records[i]);
}

void CAMERATRANSFORM::ProjectRecords(SHADE3D* records, int32_t count) {
    for (int32_t i = 0; records && i < count; ++i) {
        // Copied first because the mapping writes over the same storage. A record may pass through
        // here only once: a second time its raster position would be taken for a view position.
        const VECTOR3D v = Position(records[i]);
        MapToRaster(v, records[i]);
    }
}

VECTOR3D CAMERATRANSFORM::ViewToScreen(const VECTOR3D& v) const {
    // The answer is in whole pixel units for both output formats, so the 1/256 scale is divided
    // out again.
    const double unit = floatOutput ? 1.0 : 256.0;
    VECTOR3D out;
    out.Set(float((v.x * projectionScale / v.z + centreX) / unit),
            float((v.y * projectionScale / v.z + centreY) / unit), float(depthScale / v.z + depthOffset));
    return out;
}

VECTOR3D CAMERATRANSFORM::RasterToWorld(float x, float y, float depth) const {
    // x and y come in pixels and are brought to the units of centreX and projectionScale.
    double rx = x, ry = y;
    if (!floatOutput) {
        rx *= 256.0;
        ry *= 256.0;
    }
    VECTOR3D v;
    // A view whose near and far planes meet has one depth: the near plane's.
    const double z = depthScale != 0.0 ? depthScale / (double(depth) - depthOffset) : double(nearPlane);
    v.Set(float((rx - centreX) / projectionScale * z), float((ry - centreY) / projectionScale * z), float(z));
    return Through(inverseProjection, v);
}

void CAMERATRANSFORM::ProjectObjectPoints(const TOBJ3D& object, const VECTOR3D* points, SHADE3D* records,
                                          int32_t count) const {
    // The projection scale is worked into a copy of the object's matrix once, so each point needs
    // only the division. z keeps its scale of 1 because the depth mapping expects true view depth.
    // The object's view matrix must be up to date for this view.
    MATRIX3D m = object.objectViewMatrix;
    const VECTOR3D scale{float(projectionScale), float(projectionScale), 1.0f};
    MatrixScale(m, scale);
    for (int32_t i = 0; points && records && i < count; ++i) {
        const VECTOR3D v = Through(m, points[i]);
        const double x = v.x / v.z + centreX, y = v.y / v.z + centreY, z = depthScale / v.z + depthOffset;
        if (floatOutput) {
            records[i].screen.real[0] = float(x);
            records[i].screen.real[1] = float(y);
            records[i].screen.real[2] = float(z);
        } else {
            const auto fixed = [](double value) -> int32_t {
                return value > -2147483648.0 && value < 2147483648.0 ? int32_t(value) : 0;
            };
            records[i].screen.fixed[0] = fixed(x);
            records[i].screen.fixed[1] = fixed(y);
            records[i].screen.fixed[2] = fixed(z);
        }
    }
}

int32_t CAMERATRANSFORM::ClassifyPoints(const MATRIX3D& m, const VECTOR3D* points, int32_t count) const {
    if (count <= 0 || !points)
        return 0;
    MATRIX3D combined;
    // Row vectors: m takes the points to world space first, then the projection matrix to view
    // space.
    MatrixMultiply(m, projectionMatrix, combined);
    uint8_t all = 0, common = 0xFF;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t code = Outcode(Through(combined, points[i]));
        all |= code;
        common &= code;
    }
    if (!all)
        return 0;
    // Answers 0 when all points are inside, 0x4000 when they all lie outside one same plane and
    // nothing can be visible, otherwise 0x8000 with the bits of the planes crossed. Points outside
    // different planes belong to the last case, since the shape between them may still cross the
    // view.
    return common ? 0x4000 : int32_t(all) | 0x8000;
}

int32_t CAMERATRANSFORM::ClassifyRecords(const MATRIX3D& m, const VECTOR3D* points, SHADE3D* records,
                                         int32_t count) const {
    if (count <= 0 || !points || !records)
        return 0;
    uint8_t all = 0, common = 0xFF;
    for (int32_t i = 0; i < count; ++i) {
        // Unlike in ClassifyPoints, m must lead all the way to view space; the projection matrix
        // is not applied here.
        const VECTOR3D v = Through(m, points[i]);
        const uint8_t code = Outcode(v);
        Position(records[i]) = v;
        // The two low bits of state are not clip bits and are kept.
        records[i].state = uint8_t((records[i].state & 0x3) | code);
        all |= code;
        common &= code;
    }
    if (!all)
        return 0;
    return common ? 0x4000 : int32_t(all) | 0x8000;
}

uint8_t CAMERATRANSFORM::TransformToRecords(const VECTOR3D* points, SHADE3D* records, int32_t count) const {
    if (count <= 0 || !points || !records)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        const VECTOR3D v = Through(projectionMatrix, points[i]);
        Position(records[i]) = v;
        records[i].state = uint8_t((records[i].state & 0x3) | Outcode(v));
    }
    // Only the last point's state is returned, its two low bits included; for one point that is
    // its full classification.
    return records[count - 1].state;
}

// Planes 0 to 3 are the side planes and 4 is the near plane, the same numbering as the bits in
// Clip. The result is positive inside.
float CAMERATRANSFORM::Distance(int plane, const VECTOR3D& p) const {
    return plane < 4 ? VECTOR3D::Dot(p, sidePlanes[plane]) : p.z - nearPlane;
}

// Clips in view space by moving the end that lies outside; the answer is 0 when nothing is left.
// Only positions change, not colour or state, and an end may already have been moved when the
// answer is 0.
int32_t CAMERATRANSFORM::ClipSegment(SHADE3D* a, SHADE3D* b) {
    if (!a || !b)
        return 0;
    static const int order[5] = {2, 3, 0, 1, 4};
    for (int plane : order) {
        VECTOR3D& pa = Position(*a);
        VECTOR3D& pb = Position(*b);
        // Measured anew for each plane, because an earlier plane may have moved an end.
        const float da = Distance(plane, pa), db = Distance(plane, pb);
        if (da >= 0 && db >= 0)
            continue;
        if (da < 0 && db < 0)
            return 0;
        VECTOR3D& o = da < 0 ? pa : pb;
        const VECTOR3D& n = da < 0 ? pb : pa;
        const float dout = da < 0 ? da : db, din = da < 0 ? db : da;
        // Also stops distances that are not numbers before they reach the division.
        if (!(din - dout > 0))
            return 0;
        // The fraction of the way from the outside end to the inside one: distances -1 and 3 give
        // 0.25.
        const float t = -dout / (din - dout);
        o.Set(o.x + (n.x - o.x) * t, o.y + (n.y - o.y) * t, o.z + (n.z - o.z) * t);
    }
    return 1;
}

int32_t CAMERATRANSFORM::ClipPolygon(SHADE3D** vertices, int32_t* count, SHADE3D* output) {
    return Clip(vertices, count, output, nullptr);
}

// uv runs in step with the vertices and is overwritten with the clipped values, so like output it
// needs room for count + 5 entries.
int32_t CAMERATRANSFORM::ClipTexturedPolygon(SHADE3D** vertices, int32_t* count, SHADE3D* output,
                                             VECTOR2D* uv) {
    return Clip(vertices, count, output, uv);
}

// Cuts the polygon by one plane after another in view space. The records must carry positions and
// outcodes from a classifying step. Answers 1 with the result in output and its size in count, or
// 0 when nothing remains.
int32_t CAMERATRANSFORM::Clip(SHADE3D** vertices, int32_t* count, SHADE3D* output, VECTOR2D* uv) {
    if (!vertices || !count || !output || *count <= 0)
        return 0;
    const int32_t n = *count;
    // Starts without the two low bits, so that common holds clip bits only.
    uint8_t all = 0, common = 0xFC;
    for (int32_t i = 0; i < n; ++i) {
        output[i] = *vertices[i];
        // The colour is unpacked into the copy's normal, where its channels can be interpolated as
        // floats; the caller's own vertices keep their normals.
        output[i].normal.ColorFromRef(output[i].color);
        all |= output[i].state;
        common &= output[i].state;
    }
    // No clip bit is set: the copies are the answer, and count and uv stand as they are.
    if (all < 4)
        return 1;
    if (common)
        return 0;

    // Work records: a fixed buffer for small polygons, the heap for large ones. A plane step makes at
    // most twice the records it is given.
    struct Work {
        SHADE3D record;
        VECTOR2D uv;
    };
    Work fixedA[16], fixedB[16];
    std::vector<Work> heapA, heapB;
    Work* from = fixedA;
    Work* to = fixedB;
    size_t capacity = 16;
    // Enlarges both buffers and keeps only what from holds. It may therefore run only between
    // plane steps, when the contents of to are no longer needed.
    auto ensure = [&](size_t needed) {
        if (needed <= capacity)
            return;
        std::vector<Work> grown(from, from + capacity);
        grown.resize(needed);
        heapA = std::move(grown);
        heapB.resize(needed);
        from = heapA.data();
        to = heapB.data();
        capacity = needed;
    };
    ensure(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        from[i].record = output[i];
        from[i].uv = uv ? uv[i] : VECTOR2D{};
    }
    int32_t m = n;
    static const uint8_t bits[5] = {kLeft, kRight, kTop, kBottom, kNear};
    for (int plane = 0; plane < 5; ++plane) {
        const uint8_t bit = bits[plane];
        // A plane that no original vertex lies outside can be skipped, as points made on edges
        // between inside vertices stay inside.
        if (!(all & bit))
            continue;
        ensure(2 * size_t(m));
        int32_t k = 0;
        for (int32_t i = 0; i < m; ++i) {
            // Each edge gives its start point if that is inside, and a new point if the edge
            // crosses the plane. A triangle with one corner outside keeps two corners and gains
            // two crossings, which makes four vertices.
            const Work& a = from[i];
            const Work& b = from[(i + 1) % m];
            if (!(a.record.state & bit))
                to[k++] = a;
            if ((a.record.state & bit) != (b.record.state & bit)) {
                // Always interpolated from the outside end to the inside one, so two polygons that
                // share an edge get the same crossing point although they walk it in opposite
                // directions.
                const Work& o = (a.record.state & bit) ? a : b;
                const Work& in = (a.record.state & bit) ? b : a;
                const float dout = Distance(plane, Position(o.record)),
                            din = Distance(plane, Position(in.record));
                if (!(din - dout > 0))
                    return 0;
                const float t = -dout / (din - dout);
                Work w = o;
                const VECTOR3D& po = Position(o.record);
                const VECTOR3D& pn = Position(in.record);
                Position(w.record).Set(po.x + (pn.x - po.x) * t, po.y + (pn.y - po.y) * t,
                                       po.z + (pn.z - po.z) * t);
                const VECTOR3D& co = o.record.normal;
                const VECTOR3D& cn = in.record.normal;
                w.record.normal.Set(co.x + (cn.x - co.x) * t, co.y + (cn.y - co.y) * t,
                                    co.z + (cn.z - co.z) * t);
                // Linear interpolation is right here because the division by depth has not
                // happened yet.
                w.uv.u = o.uv.u + (in.uv.u - o.uv.u) * t;
                w.uv.v = o.uv.v + (in.uv.v - o.uv.v) * t;
                // The later planes test this state, so it must describe the new position. The two
                // low bits come out as 0 for new vertices.
                w.record.state = Outcode(Position(w.record));
                to[k++] = w;
            }
        }
        if (k < 3)
            return 0;
        std::swap(from, to);
        // The vectors change places with the pointers, so that from goes on pointing into heapA.
        if (!heapA.empty())
            std::swap(heapA, heapB);
        m = k;
    }
    // The caller's output holds count + 5 records.
    if (m > n + 5)
        return 0;
    // A convex polygon gains at most one vertex for each of the five planes, so it fits the limit
    // just tested. The colours are packed back with the first channel in the lowest byte; the
    // normals of the output still hold the unpacked colour.
    for (int32_t i = 0; i < m; ++i) {
        output[i] = from[i].record;
        const VECTOR3D& c = output[i].normal;
        output[i].color = Channel(c.x) | (Channel(c.y) << 8) | (Channel(c.z) << 16);
        if (uv)
            uv[i] = from[i].uv;
    }
    *count = m;
    return 1;
}
