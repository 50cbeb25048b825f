// CGeoSphereObject: the subdivided icosahedron, its level with undo and its archive record.

#include "geometry/CGeoSphereObject.h"

#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTPrimitiveSupport.h"

// Builds a sphere mesh by splitting the twenty faces of an icosahedron and pushing each new point
// out to the unit sphere. BuildGeometry empties the mesh, then sends each face through Subdivide,
// whose finished triangles get their corners from EmitCorner; the radius enters only there.
// SetSubdivisionLevel changes the number without rebuilding, so undo and redo call Regenerate
// after it. While the object answers as a plain mesh, naming, building and archiving go to
// CMeshObject.
KT_IMPLEMENT_SERIAL(CGeoSphereObject, CSphereObject, KT_VERSIONABLE_SCHEMA | CGeoSphereObject::kRecordVersion)

namespace {
constexpr double kTiny = 1e-10;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPiF = 3.14159265f;
using meshobject::Add;
using meshobject::Normalised;
using meshobject::Scale;

// The squares of the two add up to 1, so the twelve corners already lie on the unit sphere and
// serve as normals too.
constexpr float kX = 0.525731f;
constexpr float kZ = 0.850651f;
const CSVector kIcosahedron[12] = {{-kX, 0, kZ}, {kX, 0, kZ},  {-kX, 0, -kZ}, {kX, 0, -kZ},
                                   {0, kZ, kX},  {0, kZ, -kX}, {0, -kZ, kX},  {0, -kZ, -kX},
                                   {kZ, kX, 0},  {-kZ, kX, 0}, {kZ, -kX, 0},  {-kZ, -kX, 0}};
// Rows index kIcosahedron. The first, 0 4 1, runs left, top, right when seen from +z, which is
// clockwise; Subdivide swaps the last two corners when it emits.
const int kFaces[20][3] = {{0, 4, 1}, {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
                           {5, 3, 8}, {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
                           {0, 1, 6}, {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

// atan2(z, x) brought into [0, 2 pi).
float Angle(const CSVector& p) {
    float a = std::atan2(p.z, p.x);
    if (a < 0.0f)
        a += kTwoPi;
    return a;
}
} // namespace

CGeoSphereObject::CGeoSphereObject() = default;

CGeoSphereObject::CGeoSphereObject(const CGeoSphereObject& other) : CSphereObject(other) {
    level = other.level;
}

CGeoSphereObject& CGeoSphereObject::operator=(const CGeoSphereObject& other) {
    if (this == &other)
        return *this;
    CSphereObject::operator=(other);
    level = other.level;
    return *this;
}

CGeoSphereObject::~CGeoSphereObject() = default;

void CGeoSphereObject::SetSubdivisionLevel(int value) {
    // Has to come before the assignment, as it records the level that is about to be replaced.
    RecordUInt(uint32_t(level), changeSubdivisionLevel, nullptr, true);
    level = KTPrimitive::ClampInt(value, kMinLevel, kMaxLevel);
    NotifyChange(changeSubdivisionLevel);
}

void CGeoSphereObject::FreeUndoRecord(KTUndoData* record) {
    // A level record holds a plain number, so there is nothing to free and the base class is not
    // asked.
    if (record->GetChangeCode() == changeSubdivisionLevel)
        return;
    CSphereObject::FreeUndoRecord(record);
}

bool CGeoSphereObject::ApplyGeoRecord(KTUndoData* record) {
    if (record->GetChangeCode() != changeSubdivisionLevel)
        return false;
    SetSubdivisionLevel(int(record->GetUInt()));
    Regenerate();
    return true;
}

void CGeoSphereObject::ApplyUndo(KTUndoData* record) {
    if (!ApplyGeoRecord(record))
        CSphereObject::ApplyUndo(record);
}

void CGeoSphereObject::ApplyRedo(KTUndoData* record) {
    if (!ApplyGeoRecord(record))
        CSphereObject::ApplyRedo(record);
}

CAnimatedObject* CGeoSphereObject::Clone() const {
    KTUndoSuppressor suppress;
    auto* clone = new CGeoSphereObject(*this);
    clone->EnableUndo();
    return clone;
}

uint32_t CGeoSphereObject::GetDefaultNameId() const {
    if (AnswersAsPlainMesh())
        return CMeshObject::GetDefaultNameId();
    return kGeoSphereNameId;
}

// --- Building

void CGeoSphereObject::EmitCorner(KTMeshTriangle& t, int corner, const CSVector& p, float centroidAngle) {
    // Equal points share one vertex. Neighbouring faces get the same midpoint on a common edge,
    // because a + b and b + a give the same sum; level 1 thus ends with 42 vertices, not 240.
    t.vertices[corner] = uint16_t(vertices.FindOrAdd(Scale(p, float(radius))));
    t.cornerNormals[corner] = uint32_t(normals.FindOrAdd(p));
    t.v[corner] = (p.y + 1.0f) / 2.0f;
    // Longitude 0 is both u = 1 and u = 0. The triangle's centroid picks the side: at centroid
    // angle 0.3 the corner gets u = 1, at 6.0 it gets u = 0. Otherwise a triangle at the seam
    // would stretch across the whole texture.
    float phi = Angle(p);
    if (std::fabs(phi) < 0.00001f)
        phi = centroidAngle < kPiF ? 0.0f : kTwoPi;
    t.u[corner] = (kTwoPi - phi) / kTwoPi;
}

void CGeoSphereObject::Subdivide(const CSVector& a, const CSVector& b, const CSVector& c, int depth) {
    if (depth > 0) {
        const CSVector ab = Normalised(Add(a, b));
        const CSVector bc = Normalised(Add(b, c));
        const CSVector ca = Normalised(Add(c, a));
        Subdivide(a, ab, ca, depth - 1);
        Subdivide(b, bc, ab, depth - 1);
        Subdivide(c, ca, bc, depth - 1);
        Subdivide(ab, bc, ca, depth - 1);
        return;
    }
    // Corners a, c, b: counter-clockwise seen from outside.
    KTMeshTriangle t = KTPrimitive::MakeTriangle(0x11, 1);
    // The sum is not divided by 3, since its length does not change the angle.
    const CSVector centroid = Add(Add(a, b), c);
    const float centroidAngle = Angle(centroid);
    EmitCorner(t, 0, a, centroidAngle);
    EmitCorner(t, 1, c, centroidAngle);
    EmitCorner(t, 2, b, centroidAngle);
    // The triangle must be in the array first: AddFaceNormal is given its index.
    const int index = triangles.Add(t);
    triangles[index].faceNormal = uint32_t(AddFaceNormal(index));
}

int CGeoSphereObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    ClampSphereParameters();
    level = KTPrimitive::ClampInt(level, kMinLevel, kMaxLevel);
    if (radius < kTiny) {
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }
    ResetGeometry();
    SetSmoothingMode(smoothGroups, true);
    for (const auto& face : kFaces)
        Subdivide(kIcosahedron[face[0]], kIcosahedron[face[1]], kIcosahedron[face[2]], level);
    KTPrimitive::FinishBuild(*this);
    return 1;
}

// --- Archive

void CGeoSphereObject::Serialize(KTArchive& ar) {
    if (AnswersAsPlainMesh()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDWord(kRecordVersion);
        ar << level;
        CSphereObject::Serialize(ar);
        return;
    }
    // The first word tells the layouts apart: 2 is followed by the level and then a complete
    // sphere record.
    const uint32_t version = ar.ReadDWord();
    if (version == 1) {
        // The sphere's record alone: the word read was its version.
        level = 1;
        SerializeSphereFields(ar);
        Regenerate();
        return;
    }
    if (version != kRecordVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    ar >> level;
    // A stored 12 becomes 5 here, so the level is in range before the next build.
    level = KTPrimitive::ClampInt(level, kMinLevel, kMaxLevel);
    CSphereObject::Serialize(ar);
}
