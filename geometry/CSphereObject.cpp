// CSphereObject: parameters, undo, the archive record and the mesh builder.

#include "geometry/CSphereObject.h"

#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTPrimitiveSupport.h"
#include "scene/CTransform.h"

// Builds a latitude-longitude sphere from a radius and two counts, and carries those parameters
// through undo, copying, scaling and the archive. Undo and redo go back through the setters and
// then regenerate the mesh; a load clamps what it read and regenerates too. BuildGeometry clamps
// again, so it does not depend on where the values came from. Once the object answers as a plain
// mesh, the queries, the build and the record fall to CMeshObject.
KT_IMPLEMENT_SERIAL(CSphereObject, CMeshObject, KT_VERSIONABLE_SCHEMA | CSphereObject::kRecordVersion)

namespace {
constexpr double kTiny = 1e-10;
constexpr double kPi = 3.14159265358979323846;
using meshobject::Normalised;

// Replaces each NaN or infinite coordinate by 0 and keeps the others: (NaN, 2, inf) becomes (0, 2,
// 0).
CVector FiniteVector(const CVector& v) {
    return CVector(std::isfinite(v.x) ? v.x : 0.0, std::isfinite(v.y) ? v.y : 0.0,
                   std::isfinite(v.z) ? v.z : 0.0);
}
} // namespace

CSphereObject::CSphereObject() {
    KTUndoSuppressor suppress;
    KTPrimitive::InitPrimitive(*this);
}

CSphereObject::CSphereObject(const CSphereObject& other) : CMeshObject(other) {
    KTUndoSuppressor suppress;
    CopySphereFields(other);
}

CSphereObject& CSphereObject::operator=(const CSphereObject& other) {
    if (this == &other)
        return *this;
    CMeshObject::operator=(other);
    CopySphereFields(other);
    return *this;
}

CSphereObject::~CSphereObject() = default;

// Both the copy constructor and the assignment rely on this list. A field left out would keep its
// default in a copy and its old value in an assignment.
void CSphereObject::CopySphereFields(const CSphereObject& other) {
    centre = other.centre;
    worldCentre = other.worldCentre;
    segments = other.segments;
    rings = other.rings;
    radius = other.radius;
    reserved = other.reserved;
}

// --- Parameters

void CSphereObject::ClampSphereParameters() {
    segments = KTPrimitive::ClampInt(segments, kMinSegments, kMaxSegments);
    rings = KTPrimitive::ClampInt(rings, kMinRings, kMaxRings);
    radius = KTPrimitive::ClampDouble(radius, 0.0, kMaxRadius, 0.5);
    centre = FiniteVector(centre);
    worldCentre = FiniteVector(worldCentre);
}

// The old radius must be recorded before the field is overwritten, or undo would have nothing to
// return to. The setter does not rebuild the mesh itself.
void CSphereObject::SetRadius(double value) {
    RecordDouble(radius, changeRadius, nullptr, true);
    radius = KTPrimitive::ClampDouble(value, 0.0, kMaxRadius, radius);
    NotifyChange(changeRadius);
}

void CSphereObject::SetSegments(int count) {
    RecordUInt(uint32_t(segments), changeSegments, nullptr, true);
    segments = KTPrimitive::ClampInt(count, kMinSegments, kMaxSegments);
    NotifyChange(changeSegments);
}

void CSphereObject::SetRings(int count) {
    RecordUInt(uint32_t(rings), changeRings, nullptr, true);
    rings = KTPrimitive::ClampInt(count, kMinRings, kMaxRings);
    NotifyChange(changeRings);
}

// --- Undo

void CSphereObject::FreeUndoRecord(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // These records hold a plain number, so there is nothing to release. The range test relies on
    // the three codes being consecutive.
    if (code >= changeRadius && code <= changeRings)
        return;
    CMeshObject::FreeUndoRecord(record);
}

// Serves undo and redo alike: the setter passes the value being replaced to the recorder before
// storing the record's value. False means the code is not the sphere's and the caller must hand
// the record to CMeshObject.
bool CSphereObject::ApplySphereRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeRadius:
        SetRadius(record->GetDouble());
        break;
    case changeSegments:
        SetSegments(int(record->GetUInt()));
        break;
    case changeRings:
        SetRings(int(record->GetUInt()));
        break;
    default:
        return false;
    }
    Regenerate();
    return true;
}

void CSphereObject::ApplyUndo(KTUndoData* record) {
    if (!ApplySphereRecord(record))
        CMeshObject::ApplyUndo(record);
}

void CSphereObject::ApplyRedo(KTUndoData* record) {
    if (!ApplySphereRecord(record))
        CMeshObject::ApplyRedo(record);
}

CAnimatedObject* CSphereObject::Clone() const {
    KTUndoSuppressor suppress;
    auto* clone = new CSphereObject(*this);
    clone->EnableUndo();
    return clone;
}

// --- Queries

uint32_t CSphereObject::GetDefaultNameId() const {
    if (AnswersAsPlainMesh())
        return CMeshObject::GetDefaultNameId();
    return kSphereNameId;
}

int CSphereObject::ContainsPoint(const CVector& world) const {
    if (AnswersAsPlainMesh())
        return CMeshObject::ContainsPoint(world);
    // The point is taken into local space, where the radius applies without the object's
    // transform. Squared lengths save a root: with radius 0.5, a point 0.3 from the centre gives
    // 0.09 < 0.25 and is inside.
    const CVector p = GetTransform()->inverseMatrix.TransformPoint(world) - centre;
    const double d2 = p.x * p.x + p.y * p.y + p.z * p.z;
    const double r2 = radius * radius;
    // Flipped normals turn the solid inside out, so the outside counts as contained. A point
    // exactly on the surface gives 0 in both cases.
    if (GetObjectFlags() & kFlipNormals)
        return r2 < d2 ? 1 : 0;
    return r2 > d2 ? 1 : 0;
}

int CSphereObject::ScaleGeometry(double factor) {
    if (!AnswersAsPlainMesh()) {
        radius *= factor;
        centre = centre * factor;
        worldCentre = worldCentre * factor;
    }
    return CMeshObject::ScaleGeometry(factor);
}

void CSphereObject::OnTransformChanged() {
    C3DObject::OnTransformChanged();
    // Keeps the cached world centre in step with the matrix.
    worldCentre = GetTransform()->matrix.TransformPoint(centre);
}

int CSphereObject::FinishGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::FinishGeometry();
    // The build has already stored a normal for each vertex, so they are only marked valid here.
    SetMeshFlagBits(kNormalsValid);
    return 1;
}

// --- Building

int CSphereObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    ClampSphereParameters();
    SetSmoothingMode(smoothGroups, true);
    const int S = segments;
    const int R = rings;
    const double r = radius;
    // Two poles plus R - 1 rings of S vertices. With 16 segments and 16 rings that is 242 vertices
    // and 480 triangles: 32 in the two fans and 448 in the 14 bands.
    const int vertexCount = 2 + S * (R - 1);
    const int triangleCount = 2 * S * (R - 1);
    if (r < kTiny || vertexCount > kMaxElements || triangleCount > kMaxElements) {
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }
    const float au = 0.99f / float(S);
    const float av = 0.99f / float(R);

    ResetGeometry();
    // Vertices and normals in step: vertex i has normal i.
    AddVertex(CSVector(0.0f, float(r), 0.0f));
    normals.Add(CSVector(0.0f, 1.0f, 0.0f));
    for (int j = 1; j < R; ++j) {
        // Latitude falls from the north pole in steps of pi / R: with R = 16, ring 4 lies at 45
        // degrees, where y and rho are both 0.7071 r.
        const double phi = kPi / 2.0 - j * kPi / R;
        const double y = r * std::sin(phi);
        const double rho = r * std::cos(phi);
        for (int i = 0; i < S; ++i) {
            const double a = i * 2.0 * kPi / S;
            const CSVector p(float(rho * std::cos(a)), float(y), float(rho * std::sin(a)));
            AddVertex(p);
            // The sphere is built around the origin, so the scaled position is itself the normal.
            normals.Add(Normalised(p));
        }
    }
    const int south = AddVertex(CSVector(0.0f, float(-r), 0.0f));
    normals.Add(CSVector(0.0f, -1.0f, 0.0f));
    // Ring j counts from 1, after the north pole at index 0. The modulo joins the last segment to
    // the first: with S = 16, V(1, 16) is 1 again and V(2, 0) is 17.
    auto V = [&](int j, int i) { return 1 + (j - 1) * S + (i % S); };

    const KTMeshTriangle fan = KTPrimitive::MakeTriangle(0x11, 1);
    for (int i = 0; i < S; ++i) {
        const int a = V(1, i + 1), b = V(1, i);
        const int t = KTPrimitive::AddTriangle(*this, fan, a, b, 0, a, b, 0);
        // Texture coordinates belong to corners, so i + 1 is not wrapped here: the last segment
        // ends at u = 0 while sharing the vertex that has u = 0.99 in the first. The pole takes
        // the middle of its segment.
        KTPrimitive::SetCornerUV(triangles[t], 0.99f - float(i + 1) * au, 0.99f - float(i) * au,
                                 0.99f - (float(i) + 0.5f) * au, 0.99f - av, 0.99f - av, 0.99f);
    }
    const KTMeshTriangle band = KTPrimitive::MakeTriangle(0xC011, 1);
    // With two rings this loop does not run, and both fans share the single ring of vertices.
    for (int j = 1; j <= R - 2; ++j) {
        const float vUp = 0.99f - float(j) * av;
        const float vLo = 0.99f - float(j + 1) * av;
        for (int i = 0; i < S; ++i) {
            const int ul = V(j, i), ur = V(j, i + 1), ll = V(j + 1, i), lr = V(j + 1, i + 1);
            KTPrimitive::AddBandQuad(
                *this, band,
                {ul, ur, ll, lr, ul, ur, ll, lr, 0.99f - float(i) * au, 0.99f - float(i + 1) * au, vUp, vLo});
        }
    }
    for (int i = 0; i < S; ++i) {
        const int a = V(R - 1, i), b = V(R - 1, i + 1);
        // The corner order is reversed against the north fan, so that these triangles also face
        // outwards.
        const int t = KTPrimitive::AddTriangle(*this, fan, south, a, b, south, a, b);
        KTPrimitive::SetCornerUV(triangles[t], 0.99f - (float(i) + 0.5f) * au, 0.99f - float(i) * au,
                                 0.99f - float(i + 1) * au, 0.0f, av, av);
    }

    KTPrimitive::FinishBuild(*this);
    return 1;
}

// --- Archive

void CSphereObject::SerializeSphereFields(KTArchive& ar) {
    CMeshObject::Serialize(ar);
    centre.Serialize(ar);
    worldCentre.Serialize(ar);
    if (ar.IsStoring()) {
        ar << segments << rings << radius << reserved;
        return;
    }
    // The order must match the storing line above, since the values carry no tags.
    ar >> segments >> rings >> radius >> reserved;
    ClampSphereParameters();
}

void CSphereObject::Serialize(KTArchive& ar) {
    if (AnswersAsPlainMesh()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDWord(kRecordVersion);
        SerializeSphereFields(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != kRecordVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    SerializeSphereFields(ar);
    // Comes last, when all parameters have been read and clamped.
    Regenerate();
}
