// CConeObject: parameters, undo, the archive record and the mesh builder.

#include "geometry/CConeObject.h"

#include <cmath>

#include "foundation/CQuaternion.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTPrimitiveSupport.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CTransform.h"

KT_IMPLEMENT_SERIAL(CConeObject, CMeshObject, KT_VERSIONABLE_SCHEMA | CConeObject::kRecordVersion)

namespace {
constexpr double kTiny = 1e-10;
constexpr double kPi = 3.14159265358979323846;
using meshobject::Add;
using meshobject::Normalised;
} // namespace

CConeObject::CConeObject() {
    KTUndoSuppressor suppress;
    KTPrimitive::InitPrimitive(*this);
}

CConeObject::CConeObject(const CConeObject& other) : CMeshObject(other) {
    KTUndoSuppressor suppress;
    CopyConeFields(other);
}

CConeObject& CConeObject::operator=(const CConeObject& other) {
    if (this == &other)
        return *this;
    CMeshObject::operator=(other);
    CopyConeFields(other);
    return *this;
}

CConeObject::~CConeObject() = default;

void CConeObject::CopyConeFields(const CConeObject& other) {
    heightSegments = other.heightSegments;
    options = other.options;
    height = other.height;
    apexToTop = other.apexToTop;
    apexToBottom = other.apexToBottom;
    sides = other.sides;
    topRadius = other.topRadius;
    bottomRadius = other.bottomRadius;
}

CCylinderObject::CCylinderObject() = default;
CCylinderObject::~CCylinderObject() = default;

// --- Parameters

void CConeObject::ClampParameters() {
    // The counts are bounded because BuildGeometry divides by both of them.
    sides = KTPrimitive::ClampInt(sides, kMinSides, kMaxSides);
    heightSegments = KTPrimitive::ClampInt(heightSegments, kMinSegments, kMaxSegments);
    // The height is clamped ahead of apexToBottom, whose call passes the clamped height as its
    // last argument.
    height = KTPrimitive::ClampDouble(height, 0.0, 1e12, 1.0);
    topRadius = KTPrimitive::ClampDouble(topRadius, 0.0, 1e12, 0.0);
    bottomRadius = KTPrimitive::ClampDouble(bottomRadius, 0.0, 1e12, 0.5);
    apexToTop = KTPrimitive::ClampDouble(apexToTop, -1e30, 1e30, 0.0);
    apexToBottom = KTPrimitive::ClampDouble(apexToBottom, -1e30, 1e30, height);
}

void CConeObject::SetHeight(double value) {
    // The old value is recorded before the change. The setter only stores and notifies; the mesh
    // changes when Regenerate or BuildGeometry runs.
    RecordDouble(height, changeHeight, nullptr, true);
    height = KTPrimitive::ClampDouble(value, 0.0, 1e12, height);
    NotifyChange(changeHeight);
}

void CConeObject::SetRadii(double top, double bottom) {
    const double old[2] = {topRadius, bottomRadius};
    RecordDoubles(old, 2, changeRadii, nullptr, true);
    topRadius = KTPrimitive::ClampDouble(top, 0.0, 1e12, topRadius);
    bottomRadius = KTPrimitive::ClampDouble(bottom, 0.0, 1e12, bottomRadius);
    NotifyChange(changeRadii);
}

void CConeObject::SetCapped(bool capped) {
    // Unlike the numeric setters, this records the new state, and ApplyConeRecord negates it to
    // get back to the previous one. SetCylinder works the same way, so setter and negation must
    // change together.
    RecordBool(capped, changeCapped, nullptr, true);
    options = capped ? (options | kCapped) : (options & ~kCapped);
    NotifyChange(changeCapped);
}

void CConeObject::SetCylinder(bool cylinder) {
    RecordBool(cylinder, changeCylinder, nullptr, true);
    options = cylinder ? (options | kCylinder) : (options & ~kCylinder);
    NotifyChange(changeCylinder);
}

void CConeObject::SetHeightSegments(int segments) {
    RecordUInt(uint32_t(heightSegments), changeHeightSegments, nullptr, true);
    heightSegments = KTPrimitive::ClampInt(segments, kMinSegments, kMaxSegments);
    NotifyChange(changeHeightSegments);
}

void CConeObject::SetSides(int count) {
    RecordUInt(uint32_t(sides), changeSides, nullptr, true);
    sides = KTPrimitive::ClampInt(count, kMinSides, kMaxSides);
    NotifyChange(changeSides);
}

// Derives the distances from the apex, where the extended sides meet, to the top and bottom rings.
// With height 1 and radii 0.25 and 0.5, apexToTop is 1 * 0.25 / 0.25 = 1 and apexToBottom is 2. A
// cylinder has no apex, so it uses 0 and the height, and the bottom radius replaces the top one.
bool CConeObject::UpdateApexDistances() {
    if (std::fabs(topRadius - bottomRadius) < kTiny || (options & kCylinder)) {
        if (height < kTiny)
            return false;
        topRadius = bottomRadius;
        apexToTop = 0.0;
        apexToBottom = height;
        UpdateBounds();
        return true;
    }
    // The larger radius always ends up at the bottom, so radii of 0.5 and 0.25 become 0.25 and
    // 0.5. This keeps the divisor below positive.
    if (topRadius > bottomRadius)
        std::swap(topRadius, bottomRadius);
    if (height < kTiny)
        return false;
    apexToTop = height * topRadius / (bottomRadius - topRadius);
    apexToBottom = height + apexToTop;
    UpdateBounds();
    return true;
}

// --- Undo

void CConeObject::FreeUndoRecord(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // The test relies on the cone's change codes being consecutive, from changeHeight to
    // changeSides; a new code outside that range would go on to C3DObject.
    if ((code >= changeHeight && code <= changeSides) ||
        (code >= changeSmoothingMode && code <= changeTextured))
        return;
    C3DObject::FreeUndoRecord(record);
}

// Serves undo and redo alike. Going through the setters records the value being replaced, so each
// application leaves a record of its own. A false result hands the record to CMeshObject.
bool CConeObject::ApplyConeRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeHeight:
        SetHeight(record->GetDouble());
        break;
    case changeRadii:
        SetRadii(record->GetDouble(0), record->GetDouble(1));
        break;
    case changeCapped:
        SetCapped(!record->GetBool());
        break;
    case changeCylinder:
        SetCylinder(!record->GetBool());
        break;
    case changeHeightSegments:
        SetHeightSegments(int(record->GetUInt()));
        break;
    case changeSides:
        SetSides(int(record->GetUInt()));
        break;
    default:
        return false;
    }
    // The setters do not rebuild, so the mesh is brought up to date here.
    Regenerate();
    return true;
}

void CConeObject::ApplyUndo(KTUndoData* record) {
    if (!ApplyConeRecord(record))
        CMeshObject::ApplyUndo(record);
}

void CConeObject::ApplyRedo(KTUndoData* record) {
    if (!ApplyConeRecord(record))
        CMeshObject::ApplyRedo(record);
}

CAnimatedObject* CConeObject::Clone() const {
    // Undo is suppressed while the copy is made and switched on for the clone afterwards.
    KTUndoSuppressor suppress;
    auto* clone = new CConeObject(*this);
    clone->EnableUndo();
    return clone;
}

// --- Queries

uint32_t CConeObject::GetDefaultNameId() const {
    if (AnswersAsPlainMesh())
        return CMeshObject::GetDefaultNameId();
    return (options & kCylinder) ? kCylinderNameId : kConeNameId;
}

int CConeObject::ContainsPoint(const CVector& world) const {
    if (AnswersAsPlainMesh())
        return CMeshObject::ContainsPoint(world);
    const CVector p = GetTransform()->inverseMatrix.TransformPoint(world);
    // The sign of the tolerance decides the surface: on a capped cone, points on the boundary
    // count as outside, on an open one as inside.
    const double e = (options & kCapped) ? -kTiny : kTiny;
    const bool cylinder = std::fabs(topRadius - bottomRadius) < kTiny || (options & kCylinder);
    const double half = height / 2.0;
    double rho = topRadius;
    // Half the sum of the apex distances is the height of the apex above the centred origin. For
    // distances 1 and 2 and a bottom radius of 0.5, the radius is 0.5 * (1.5 + 0.5) / 2 = 0.5 at y
    // = -0.5 and 0.25 at y = 0.5.
    if (!cylinder)
        rho = apexToBottom > kTiny ? bottomRadius * ((apexToTop + apexToBottom) / 2.0 - p.y) / apexToBottom
                                   : 0.0;
    const bool outside = p.y < -half - e || p.y > half + e || p.x * p.x + p.z * p.z > rho * rho + e;
    bool inside = !outside;
    if (GetObjectFlags() & kFlipNormals)
        inside = !inside;
    return inside ? 1 : 0;
}

int CConeObject::ScaleGeometry(double factor) {
    if (!AnswersAsPlainMesh()) {
        // All five lengths take the same factor, so the apex distances still fit the radii without
        // being recomputed.
        height *= factor;
        apexToTop *= factor;
        apexToBottom *= factor;
        topRadius *= factor;
        bottomRadius *= factor;
    }
    return CMeshObject::ScaleGeometry(factor);
}

int CConeObject::FinishGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::FinishGeometry();
    // BuildGeometry supplies the normals itself, so they only need marking as valid.
    SetMeshFlagBits(kNormalsValid);
    return 1;
}

// --- Building

int CConeObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    // Clamping comes first, because UpdateApexDistances divides by the radii's difference. That
    // call may in turn swap or equalise the radii, so the shape tests must follow it.
    ClampParameters();
    SetSmoothingMode(smoothGroups, true);
    UpdateApexDistances();
    const bool cylinder = std::fabs(topRadius - bottomRadius) < kTiny || (options & kCylinder);
    const bool capped = (options & kCapped) != 0;
    const int n = sides;
    const int m = heightSegments;
    const double h = height;
    if (h < kTiny || bottomRadius < kTiny || !std::isfinite(apexToTop) || !std::isfinite(apexToBottom)) {
        // Nothing sound to build: a flat or needle cone.
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }
    // The radii are ordered by now, so a vanishing top radius is the only way to get a point.
    const bool pointed = topRadius < kTiny && !cylinder;
    // A pointed cone has one apex vertex in place of the top ring and cap centre. With 16 sides, 4
    // segments and a cap, it has 1 + 64 + 1 = 66 vertices and 16 + 96 + 16 = 128 triangles; a
    // truncated one has 82 and 160.
    const int vertexCount = pointed ? 1 + n * m + (capped ? 1 : 0) : n * (m + 1) + (capped ? 2 : 0);
    const int triangleCount =
        pointed ? n + 2 * n * (m - 1) + (capped ? n : 0) : 2 * n * m + (capped ? 2 * n : 0);
    if (vertexCount > kMaxElements || triangleCount > kMaxElements) {
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }
    const float au = 0.99f / float(n);
    const float av = 0.99f / float(m);

    ResetGeometry();
    // One normal per side column, added first so that column i has normal index i. The y part
    // tilts it square to the slope: for radii 0 and 0.5 and height 1, (1, 0.5) is perpendicular to
    // the side's direction (0.5, -1).
    for (int i = 0; i < n; ++i) {
        const double a = i * 2.0 * kPi / n;
        normals.Add(Normalised(
            CSVector(float(std::cos(a)), float((bottomRadius - topRadius) / h), float(std::sin(a)))));
    }

    // Vertices.
    if (pointed || capped)
        AddVertex(CSVector(0.0f, float(-apexToTop), 0.0f));
    for (int k = 0; k <= m; ++k) {
        const double y = -apexToTop - k * h / m;
        // The apex is at y = 0 during the build, so the radius grows in proportion to the depth
        // below it.
        const double rho = cylinder ? topRadius : -(y / apexToBottom) * bottomRadius;
        // Drops the ring that shrinks to the apex, already added as a single vertex.
        if (rho < kTiny)
            continue;
        for (int i = 0; i < n; ++i) {
            const double a = i * 2.0 * kPi / n;
            AddVertex(CSVector(float(rho * std::cos(a)), float(y), float(rho * std::sin(a))));
        }
    }
    if (capped)
        AddVertex(CSVector(0.0f, float(-apexToBottom), 0.0f));

    // V maps ring k and column i to a vertex index, wrapping the column so that the last side
    // meets the first. Ring 0 of a pointed cone does not exist, so its base of 1 - n makes V(1, 0)
    // = 1, just after the apex. Only rings from 1 on may be asked for there.
    const int base = pointed ? 1 - n : (capped ? 1 : 0);
    auto V = [&](int k, int i) { return base + k * n + (i % n); };

    // Triangles.
    int firstBand = 0;
    if (pointed) {
        // The apex has no single normal. Each fan triangle therefore gets the average of its two
        // side normals, stored from index n on, which leaves the column normals at their indices.
        for (int i = 0; i < n; ++i)
            normals.Add(Normalised(Add(normals[i], normals[(i + 1) % n])));
        const KTMeshTriangle fan = KTPrimitive::MakeTriangle(0x11, 1);
        for (int i = 0; i < n; ++i) {
            const int t =
                KTPrimitive::AddTriangle(*this, fan, 0, V(1, i + 1), V(1, i), n + i, (i + 1) % n, i);
            KTMeshTriangle& tri = triangles[t];
            // The apex corner takes the u halfway between the two ring corners, so the texture
            // narrows evenly in each triangle.
            tri.u[0] = 0.99f - (float(i) + 0.5f) * au;
            tri.u[1] = 0.99f - float(i + 1) * au;
            tri.u[2] = 0.99f - float(i) * au;
            tri.v[0] = 0.99f;
            tri.v[1] = tri.v[2] = 0.99f - av;
        }
        // The fan already covers the first segment, and the quads start below it.
        firstBand = 1;
    } else if (capped) {
        // The cap normal follows the column normals or reuses an equal one, so indices 0 to n - 1
        // stay as they are.
        const int top = normals.FindOrAdd(CSVector(0.0f, 1.0f, 0.0f));
        const KTMeshTriangle fan = KTPrimitive::MakeTriangle(0x11, 2);
        for (int i = 0; i < n; ++i) {
            const int t = KTPrimitive::AddTriangle(*this, fan, 0, V(0, i + 1), V(0, i), top, top, top);
            KTMeshTriangle& tri = triangles[t];
            tri.u[0] = 0.99f - (float(i) + 0.5f) * au;
            tri.u[1] = 0.99f - float(i + 1) * au;
            tri.u[2] = 0.99f - float(i) * au;
            tri.v[0] = tri.v[1] = tri.v[2] = 0.99f;
        }
    }
    const KTMeshTriangle band = KTPrimitive::MakeTriangle(0xC011, 1);
    // Each quad joins ring k to ring k + 1 and gives both rings the same column normals. With 4
    // segments v falls by 0.2475 per band, from 0.99 at the top to 0 at the bottom.
    for (int k = firstBand; k < m; ++k) {
        const float vUp = 0.99f - float(k) * av;
        const float vLo = 0.99f - float(k + 1) * av;
        for (int i = 0; i < n; ++i) {
            const int s0 = i, s1 = (i + 1) % n;
            KTPrimitive::AddBandQuad(*this, band,
                                     {V(k, i), V(k, i + 1), V(k + 1, i), V(k + 1, i + 1), s0, s1, s0, s1,
                                      0.99f - float(i) * au, 0.99f - float(i + 1) * au, vUp, vLo});
        }
    }
    if (capped) {
        const int bottom = normals.FindOrAdd(CSVector(0.0f, -1.0f, 0.0f));
        // The bottom centre was the last vertex added, and nothing may add another before this
        // point.
        const int centre = vertices.GetSize() - 1;
        const KTMeshTriangle cap = KTPrimitive::MakeTriangle(0x10, 2);
        // The corners run the opposite way round to the top cap's, so that both caps face
        // outwards.
        for (int i = 0; i < n; ++i) {
            const int t =
                KTPrimitive::AddTriangle(*this, cap, V(m, i + 1), centre, V(m, i), bottom, bottom, bottom);
            KTMeshTriangle& tri = triangles[t];
            tri.u[0] = 0.99f - float(i + 1) * au;
            tri.u[1] = 0.99f - (float(i) + 0.5f) * au;
            tri.u[2] = 0.99f - float(i) * au;
            tri.v[0] = tri.v[1] = tri.v[2] = 0.0f;
        }
    }

    // Centre on the origin.
    const float shift = float((apexToTop + apexToBottom) / 2.0);
    for (int i = 0; i < vertices.GetSize(); ++i)
        vertices[i].position.y += shift;
    // The loop wrote the positions directly, so the vertex list has to be told.
    vertices.PositionsChanged();

    KTPrimitive::FinishBuild(*this);
    return 1;
}

// --- Archive

void CConeObject::Serialize(KTArchive& ar) {
    if (AnswersAsPlainMesh()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        // The version precedes the mesh record, and the fields follow in a fixed order that the
        // loading branch repeats.
        ar.WriteDWord(kRecordVersion);
        CMeshObject::Serialize(ar);
        ar << heightSegments << options << height << apexToTop << apexToBottom << sides << topRadius
           << bottomRadius;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version < 1 || version > kRecordVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CMeshObject::Serialize(ar);
    ar >> heightSegments >> options >> height >> apexToTop >> apexToBottom >> sides >> topRadius >>
        bottomRadius;
    // Values from the record are brought into range before the conversions and the builder use
    // them.
    ClampParameters();
    if (version == 1)
        ConvertVersion1();
    // The conversions are cumulative: a version 1 record goes through both, a version 2 record
    // through this one alone.
    if (version <= 2)
        ConvertVersion2();
    Regenerate();
}

void CConeObject::ConvertVersion1() {
    CTransform* t = GetTransform();
    // The world origin is read before the rotation and keys change, and put back at the end, so
    // the object stays where it was.
    const CVector origin = GetWorldOrigin();
    t->SetRotation(CQuaternion());
    if (t->rotationKeys)
        t->rotationKeys->PreMultiplyAll(CQuaternion(-1.5707963267948966, CVector(1.0, 0.0, 0.0)));
    // The height axis moves from z to y, and the scale keys of the two axes change places with it.
    KTPrimitive::SwapScaleKeysYZ(*t);
    SetTime(0.0);
    SetWorldOrigin(origin);
}

void CConeObject::ConvertVersion2() {
    SetTime(0.0);
    // The offset below depends on the apex distances, so they are brought in line with the radii
    // and height first.
    UpdateApexDistances();
    CVector p = GetTransform()->position;
    // Undoes the centring shift of BuildGeometry, so that the mesh keeps its place: with distances
    // 0 and 1 the mesh is shifted up by 0.5 and the position goes down by 0.5.
    p.y -= (apexToTop + apexToBottom) / 2.0;
    SetPosition(p);
}
