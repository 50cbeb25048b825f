// CPlaneObject: parameters, undo, the archive record and the mesh builder.

#include "geometry/CPlaneObject.h"

#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/KTPrimitiveSupport.h"
#include "scene/CTransform.h"

KT_IMPLEMENT_SERIAL(CPlaneObject, CMeshObject, KT_VERSIONABLE_SCHEMA | CPlaneObject::kRecordVersion)

namespace {
// Serves both as the smallest width or height that is built and as the tolerance of the point
// test.
constexpr double kTiny = 1e-10;
}

CPlaneObject::CPlaneObject() {
    KTUndoSuppressor suppress;
    KTPrimitive::InitPrimitive(*this);
}

CPlaneObject::CPlaneObject(const CPlaneObject& other) : CMeshObject(other) {
    CopyPlaneFields(other);
}

CPlaneObject& CPlaneObject::operator=(const CPlaneObject& other) {
    if (this == &other)
        return *this;
    CMeshObject::operator=(other);
    CopyPlaneFields(other);
    return *this;
}

CPlaneObject::~CPlaneObject() = default;

// The copy constructor and the assignment share this list, so a field added to the class must be
// added here or copies will lose it.
void CPlaneObject::CopyPlaneFields(const CPlaneObject& other) {
    offset = other.offset;
    worldNormal = other.worldNormal;
    localNormal = other.localNormal;
    reserved = other.reserved;
    height = other.height;
    heightSegments = other.heightSegments;
    width = other.width;
    widthSegments = other.widthSegments;
}

// --- Parameters

void CPlaneObject::ClampParameters() {
    // Building and loading both pass through these limits, because ScaleGeometry, FlipNormals and
    // the archive write the fields without going through the setters.
    offset = KTPrimitive::ClampDouble(offset, -kMaxSize, kMaxSize, 0.0);
    height = KTPrimitive::ClampDouble(height, -kMaxSize, kMaxSize, 1.0);
    width = KTPrimitive::ClampDouble(width, -kMaxSize, kMaxSize, 1.0);
    heightSegments = KTPrimitive::ClampInt(heightSegments, kMinSegments, kMaxSegments);
    widthSegments = KTPrimitive::ClampInt(widthSegments, kMinSegments, kMaxSegments);
}

void CPlaneObject::SetWidth(double value) {
    // The old width is recorded before it is overwritten. Undo and redo come back through this
    // setter, so the value they replace is recorded in the same way. The setter does not call
    // Regenerate itself; ApplyPlaneRecord does that after it.
    RecordDouble(width, changeWidth, nullptr, true);
    width = KTPrimitive::ClampDouble(value, -kMaxSize, kMaxSize, width);
    NotifyChange(changeWidth);
}

void CPlaneObject::SetHeight(double value) {
    RecordDouble(height, changeHeight, nullptr, true);
    height = KTPrimitive::ClampDouble(value, -kMaxSize, kMaxSize, height);
    NotifyChange(changeHeight);
}

void CPlaneObject::SetWidthSegments(int count) {
    // The count is stored unsigned and cast back by ApplyPlaneRecord; limits of 1 to 128 make that
    // lossless.
    RecordUInt(uint32_t(widthSegments), changeWidthSegments, nullptr, true);
    widthSegments = KTPrimitive::ClampInt(count, kMinSegments, kMaxSegments);
    NotifyChange(changeWidthSegments);
}

void CPlaneObject::SetHeightSegments(int count) {
    RecordUInt(uint32_t(heightSegments), changeHeightSegments, nullptr, true);
    heightSegments = KTPrimitive::ClampInt(count, kMinSegments, kMaxSegments);
    NotifyChange(changeHeightSegments);
}

void CPlaneObject::UpdateWorldNormal() {
    // A normal goes through the transposed inverse to stay perpendicular under uneven scaling.
    // With x scaled by 2, normal (1, 1, 0) becomes (0.5, 1, 0), still perpendicular to the plane
    // direction (1, -1, 0), which becomes (2, -1, 0).
    CVector n = GetTransform()->inverseMatrix.TransformVectorTransposed(localNormal);
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero, overflowing or NaN length would spoil the division, so such a normal is replaced by
    // a default vector.
    if (length > 0.0 && std::isfinite(length))
        n = n * (1.0 / length);
    else
        n = CVector();
    worldNormal = n;
}

void CPlaneObject::SetPlaneNormal(const CVector& normal) {
    localNormal = normal;
    UpdateWorldNormal();
}

// --- Undo

void CPlaneObject::FreeUndoRecord(KTUndoData* record) {
    // These four records hold plain numbers, so there is nothing to release. The codes must match
    // those in ApplyPlaneRecord; the rest go to the base class.
    switch (record->GetChangeCode()) {
    case changeWidth:
    case changeHeight:
    case changeWidthSegments:
    case changeHeightSegments:
        return;
    default:
        CMeshObject::FreeUndoRecord(record);
    }
}

// Undo and redo share this, since either way the record holds the value to set. False means the
// code is not one of the plane's and the caller must hand the record to CMeshObject.
bool CPlaneObject::ApplyPlaneRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeWidth:
        SetWidth(record->GetDouble());
        break;
    case changeHeight:
        SetHeight(record->GetDouble());
        break;
    case changeWidthSegments:
        SetWidthSegments(int(record->GetUInt()));
        break;
    case changeHeightSegments:
        SetHeightSegments(int(record->GetUInt()));
        break;
    default:
        return false;
    }
    Regenerate();
    return true;
}

void CPlaneObject::ApplyUndo(KTUndoData* record) {
    if (!ApplyPlaneRecord(record))
        CMeshObject::ApplyUndo(record);
}

void CPlaneObject::ApplyRedo(KTUndoData* record) {
    if (!ApplyPlaneRecord(record))
        CMeshObject::ApplyRedo(record);
}

CAnimatedObject* CPlaneObject::Clone() const {
    // Suppression covers the copying, so making the clone leaves no undo steps; the clone then
    // gets undo enabled for its own later edits.
    KTUndoSuppressor suppress;
    auto* clone = new CPlaneObject(*this);
    clone->EnableUndo();
    return clone;
}

// --- Queries

uint32_t CPlaneObject::GetDefaultNameId() const {
    if (AnswersAsPlainMesh())
        return CMeshObject::GetDefaultNameId();
    return kPlaneNameId;
}

void CPlaneObject::FlipNormals() {
    if (AnswersAsPlainMesh()) {
        CMeshObject::FlipNormals();
        return;
    }
    // Negating the normal and the offset together swaps the sides in ContainsPoint. With normal
    // (0, 1, 0) and offset -2, the point y = 1 gives -1 and is inside; after the flip it gives 1
    // and is outside.
    localNormal = -localNormal;
    worldNormal = -worldNormal;
    offset = -offset;
    height = -height;
    width = -width;
}

int CPlaneObject::ContainsPoint(const CVector& world) const {
    if (AnswersAsPlainMesh())
        return CMeshObject::ContainsPoint(world);
    // The normal and offset are in local space, so the world point is brought there before the two
    // are combined.
    const CVector p = GetTransform()->inverseMatrix.TransformPoint(world);
    const double side = localNormal.x * p.x + localNormal.y * p.y + localNormal.z * p.z + offset;
    return side < kTiny ? 1 : 0;
}

int CPlaneObject::ScaleGeometry(double factor) {
    // The sizes follow the scaled mesh, otherwise the next rebuild would return to the old
    // dimensions.
    if (!AnswersAsPlainMesh()) {
        height *= factor;
        width *= factor;
    }
    return CMeshObject::ScaleGeometry(factor);
}

void CPlaneObject::OnTransformChanged() {
    C3DObject::OnTransformChanged();
    // The world normal is derived from the transform's inverse matrix and goes stale whenever that
    // changes.
    UpdateWorldNormal();
}

int CPlaneObject::FinishGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::FinishGeometry();
    // The builder supplies the normal itself, so the base class's finishing step is skipped and
    // the normals are just marked valid.
    SetMeshFlagBits(kNormalsValid);
    return 1;
}

// --- Building

int CPlaneObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    ClampParameters();
    const int m = widthSegments, n = heightSegments;
    if (std::fabs(width) < kTiny || std::fabs(height) < kTiny || (m + 1) * (n + 1) > kMaxElements ||
        2 * m * n > kMaxElements) {
        // A zero size gives a line and infinite texture scales.
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }
    const float w = float(width), h = float(height);
    const float dx = w / float(m), dz = h / float(n);
    const float su = 1.0f / w, sv = 1.0f / h;

    ResetGeometry();
    // The one normal gets index 0, which is the last argument of each AddFlatTriangle call below;
    // it has to be added after ResetGeometry.
    normals.Add(CSVector(0.0f, 1.0f, 0.0f));
    // Vertices are laid down row by row, which P relies on. With 2 width segments a row has 3
    // vertices, so row 1, column 0 is index 3; a width of 2 puts the columns at x = -1, 0 and 1.
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= m; ++c)
            AddVertex(CSVector(-w / 2 + float(c) * dx, 0.0f, -h / 2 + float(r) * dz));
    auto P = [&](int r, int c) { return r * (m + 1) + c; };
    const KTMeshTriangle t = KTPrimitive::MakeTriangle(0xC010, 2);
    auto Add = [&](int v0, int v1, int v2) {
        const int index = KTPrimitive::AddFlatTriangle(*this, t, v0, v1, v2, 0);
        KTMeshTriangle& added = triangles[index];
        const int corners[3] = {v0, v1, v2};
        for (int k = 0; k < 3; ++k) {
            const CSVector& p = vertices[corners[k]].position;
            // u runs from 0 at x = -w/2 to 1 at x = w/2, while v runs the other way along z, from
            // 1 at -h/2 to 0 at h/2.
            added.u[k] = (p.x + w / 2) * su;
            added.v[k] = (h / 2 - p.z) * sv;
        }
    };
    for (int r = 0; r < n; ++r) {
        for (int i = 0; i < m; ++i) {
            const int A = P(r, i), B = P(r, i + 1), C = P(r + 1, i), D = P(r + 1, i + 1);
            // Both halves of the quad share the diagonal A-D and wind so that, with positive
            // sizes, they face +y like the stored normal. A single quad has A, B, C, D = 0, 1, 2,
            // 3 and gives triangles 0-2-3 and 3-1-0.
            Add(A, C, D);
            Add(D, B, A);
        }
    }

    KTPrimitive::FinishBuild(*this);
    return 1;
}

// --- Archive

void CPlaneObject::Serialize(KTArchive& ar) {
    if (AnswersAsPlainMesh()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDWord(kRecordVersion);
        CMeshObject::Serialize(ar);
        ar << offset << height << heightSegments << width << widthSegments << reserved;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != kRecordVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CMeshObject::Serialize(ar);
    ar >> offset >> height >> heightSegments >> width >> widthSegments >> reserved;
    // Counts and sizes from the archive are limited before Regenerate uses them.
    ClampParameters();
    Regenerate();
}
