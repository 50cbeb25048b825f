// CTorusObject: parameters, undo, the archive record and the mesh builder.

#include "geometry/CTorusObject.h"

#include <cmath>

#include "foundation/CQuaternion.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/KTPrimitiveSupport.h"
#include "scene/CTransform.h"

// Keeps a ring's radii and segment counts and turns them into a triangle mesh on demand. Setters
// record the old value, store a clamped new one and notify; undo and redo go back through the same
// setters and then regenerate. Loading fills the fields from the archive, clamps them and
// regenerates, so the mesh is derived data and the parameters are the source. Once the object
// answers as a plain mesh, the queries, scaling, building and archiving here hand over to
// CMeshObject and leave the ring parameters out of it.
KT_IMPLEMENT_SERIAL(CTorusObject, CMeshObject, KT_VERSIONABLE_SCHEMA | CTorusObject::kRecordVersion)

namespace {
constexpr double kTiny = 1e-10;
constexpr double kPi = 3.14159265358979323846;
} // namespace

CTorusObject::CTorusObject() {
    // Undo is suppressed while the primitive is set up, so that construction leaves no records
    // behind. The radii and counts already hold their defaults from the class definition.
    KTUndoSuppressor suppress;
    KTPrimitive::InitPrimitive(*this);
}

CTorusObject::CTorusObject(const CTorusObject& other) : CMeshObject(other) {
    CopyTorusFields(other);
}

CTorusObject& CTorusObject::operator=(const CTorusObject& other) {
    if (this == &other)
        return *this;
    CMeshObject::operator=(other);
    CopyTorusFields(other);
    return *this;
}

CTorusObject::~CTorusObject() = default;

void CTorusObject::CopyTorusFields(const CTorusObject& other) {
    ringRadius = other.ringRadius;
    ringSegments = other.ringSegments;
    tubeRadius = other.tubeRadius;
    tubeSegments = other.tubeSegments;
    solverOption = other.solverOption;
}

// --- Parameters

void CTorusObject::ClampParameters() {
    ringRadius = KTPrimitive::ClampDouble(ringRadius, 0.0, kMaxRadius, 0.4);
    tubeRadius = KTPrimitive::ClampDouble(tubeRadius, 0.0, kMaxRadius, 0.1);
    ringSegments = KTPrimitive::ClampInt(ringSegments, kMinSegments, kMaxSegments);
    tubeSegments = KTPrimitive::ClampInt(tubeSegments, kMinSegments, kMaxSegments);
}

// Both radii go into one record, taken before either field changes, so a single undo step restores
// the pair. The order in the record, ring then tube, is the order ApplyTorusRecord reads back.
void CTorusObject::SetRadii(double ring, double tube) {
    const double old[2] = {ringRadius, tubeRadius};
    RecordDoubles(old, 2, changeRadii, nullptr, true);
    ringRadius = KTPrimitive::ClampDouble(ring, 0.0, kMaxRadius, ringRadius);
    tubeRadius = KTPrimitive::ClampDouble(tube, 0.0, kMaxRadius, tubeRadius);
    NotifyChange(changeRadii);
}

void CTorusObject::SetRingSegments(int count) {
    RecordUInt(uint32_t(ringSegments), changeRingSegments, nullptr, true);
    ringSegments = KTPrimitive::ClampInt(count, kMinSegments, kMaxSegments);
    NotifyChange(changeRingSegments);
}

void CTorusObject::SetTubeSegments(int count) {
    RecordUInt(uint32_t(tubeSegments), changeTubeSegments, nullptr, true);
    tubeSegments = KTPrimitive::ClampInt(count, kMinSegments, kMaxSegments);
    NotifyChange(changeTubeSegments);
}

// --- Undo

void CTorusObject::FreeUndoRecord(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // Relies on the three change codes being consecutive (3601 to 3603). These records hold plain
    // numbers, so there is nothing to release; a new code outside this range would fall through to
    // the base class.
    if (code >= changeRadii && code <= changeTubeSegments)
        return;
    CMeshObject::FreeUndoRecord(record);
}

// Returns false for a code that is not the torus's own, which is how ApplyUndo and ApplyRedo know
// to pass the record to the base class. Both directions share this code because a record simply
// holds the values to put back.
bool CTorusObject::ApplyTorusRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeRadii:
        SetRadii(record->GetDouble(0), record->GetDouble(1));
        break;
    case changeRingSegments:
        SetRingSegments(int(record->GetUInt()));
        break;
    case changeTubeSegments:
        SetTubeSegments(int(record->GetUInt()));
        break;
    default:
        return false;
    }
    Regenerate();
    return true;
}

void CTorusObject::ApplyUndo(KTUndoData* record) {
    if (!ApplyTorusRecord(record))
        CMeshObject::ApplyUndo(record);
}

void CTorusObject::ApplyRedo(KTUndoData* record) {
    if (!ApplyTorusRecord(record))
        CMeshObject::ApplyRedo(record);
}

CAnimatedObject* CTorusObject::Clone() const {
    KTUndoSuppressor suppress;
    auto* clone = new CTorusObject(*this);
    clone->EnableUndo();
    return clone;
}

// --- Queries

uint32_t CTorusObject::GetDefaultNameId() const {
    if (AnswersAsPlainMesh())
        return CMeshObject::GetDefaultNameId();
    return kTorusNameId;
}

int CTorusObject::ContainsPoint(const CVector& world) const {
    if (AnswersAsPlainMesh())
        return CMeshObject::ContainsPoint(world);
    // The test runs in the local frame, where the ring lies around z. f is the distance from the
    // axis less the ring radius, so f and z are the offsets from the tube's centre circle. With
    // radii 0.4 and 0.1, (0.45, 0, 0) gives 0.0025 against 0.01 and is inside; the origin gives
    // 0.16 and is outside, in the hole.
    const CVector p = GetTransform()->inverseMatrix.TransformPoint(world);
    const double f = std::sqrt(p.x * p.x + p.y * p.y) - ringRadius;
    bool inside = tubeRadius * tubeRadius >= f * f + p.z * p.z;
    // Flipped normals turn the solid inside out, so the answer is inverted.
    if (GetObjectFlags() & kFlipNormals)
        inside = !inside;
    return inside ? 1 : 0;
}

int CTorusObject::ScaleGeometry(double factor) {
    if (!AnswersAsPlainMesh()) {
        ringRadius *= factor;
        tubeRadius *= factor;
    }
    return CMeshObject::ScaleGeometry(factor);
}

int CTorusObject::FinishGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::FinishGeometry();
    // The builder has already stored exact normals, so they are only marked valid here.
    SetMeshFlagBits(kNormalsValid);
    return 1;
}

// --- Building

int CTorusObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    ClampParameters();
    SetSmoothingMode(smoothGroups, true);
    const int N = ringSegments, T = tubeSegments;
    // At the largest counts N * T is 65536 and twice that 131072, so the products cannot overflow
    // an int. A ring radius of zero is still built; only a vanishing tube is refused.
    if (tubeRadius < kTiny || N * T > kMaxElements || 2 * N * T > kMaxElements) {
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }
    const double R = ringRadius, r = tubeRadius;
    // Texture steps divide 0.99, not 1, over the segments, so coordinates run from 0 to 0.99
    // across the whole turn.
    const float au = 0.99f / float(N), av = 0.99f / float(T);

    ResetGeometry();
    // Sized once (a vertex normal per vertex, at most one face normal per triangle): growing the
    // arrays a block at a time copies them again and again.
    vertices.Reserve(N * T);
    normals.Reserve(3 * N * T);
    triangles.Reserve(2 * N * T);
    // Ring i is the tube circle around (0, R, 0) in the y-z plane turned about z by phi_i; vertex and
    // normal arrays in step.
    for (int i = 0; i < N; ++i) {
        const double phi = i * 2.0 * kPi / N;
        const double c = std::cos(phi), s = std::sin(phi);
        for (int j = 0; j < T; ++j) {
            const double alpha = j * 2.0 * kPi / T;
            const double sa = std::sin(alpha), ca = std::cos(alpha);
            // alpha starts at the top of the tube and turns outwards: at 0 the vertex is at
            // distance R and height r, at a quarter turn at distance R + r and height 0. The
            // normal below is the same direction without the radii, already of unit length.
            const double rho = R + r * sa;
            AddVertex(CSVector(float(-rho * s), float(rho * c), float(r * ca)));
            normals.Add(CSVector(float(-sa * s), float(sa * c), float(ca)));
        }
    }
    // Wraps both indices so that the last ring and the last tube segment reuse the first vertices.
    // With 32 by 16 segments, V(32, 16) is 0 and V(31, 15) is 511.
    auto V = [&](int i, int j) { return (i % N) * T + (j % T); };
    const KTMeshTriangle tri = KTPrimitive::MakeTriangle(0xC011, 1);
    for (int i = 0; i < N; ++i) {
        // Coordinates are stored per triangle corner and use the unwrapped i + 1 and j + 1. The
        // closing quad therefore ends at u = 0 and v = 0.99 although its vertices are shared with
        // the start.
        const float u0 = 0.99f - float(i) * au, u1 = 0.99f - float(i + 1) * au;
        for (int j = 0; j < T; ++j) {
            const int A = V(i, j), B = V(i + 1, j), C = V(i, j + 1), D = V(i + 1, j + 1);
            const float v0 = float(j) * av, v1 = float(j + 1) * av;
            // The vertex indices are passed again as normal indices, which holds only while both
            // arrays are filled in step. Both triangles of the quad wind the same way, facing out
            // of the tube.
            int t = KTPrimitive::AddTriangle(*this, tri, B, A, C, B, A, C);
            KTPrimitive::SetCornerUV(triangles[t], u1, u0, u0, v0, v0, v1);
            t = KTPrimitive::AddTriangle(*this, tri, C, D, B, C, D, B);
            KTPrimitive::SetCornerUV(triangles[t], u0, u1, u1, v1, v1, v0);
        }
    }

    KTPrimitive::FinishBuild(*this);
    return 1;
}

// --- Archive

void CTorusObject::Serialize(KTArchive& ar) {
    // A converted object writes and reads the base record alone, with no torus version in front.
    if (AnswersAsPlainMesh()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDWord(kRecordVersion);
        CMeshObject::Serialize(ar);
        ar << ringRadius << ringSegments << tubeRadius << tubeSegments << solverOption;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version < 1 || version > kRecordVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CMeshObject::Serialize(ar);
    // Runs after the base record has been read, because it alters the transform, and before the
    // mesh is regenerated.
    if (version == 1)
        ConvertVersion1();
    ar >> ringRadius >> ringSegments >> tubeRadius >> tubeSegments >> solverOption;
    // Archived values are not trusted to be in range; the counts size the arrays and divide the
    // full turn in the builder.
    ClampParameters();
    Regenerate();
}

void CTorusObject::ConvertVersion1() {
    GetTransform()->SetRotation(CQuaternion());
    // A quarter turn about x lays the local z axis along y, where version 1 had the ring's axis;
    // the y and z scale keys change places to match.
    RotateAboutAxis(-90.0, CVector(1.0, 0.0, 0.0));
    KTPrimitive::SwapScaleKeysYZ(*GetTransform());
}
