// CPyramidObject: parameters, undo, the archive record and the mesh builder.

#include "geometry/CPyramidObject.h"

#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTPrimitiveSupport.h"
#include "scene/CTransform.h"

KT_IMPLEMENT_SERIAL(CPyramidObject, CMeshObject, KT_VERSIONABLE_SCHEMA | CPyramidObject::kRecordVersion)

CPyramidObject::CPyramidObject() {
    KTUndoSuppressor suppress;
    KTPrimitive::InitPrimitive(*this);
}

CPyramidObject::CPyramidObject(const CPyramidObject& other) : CMeshObject(other), box(other.box) {}

CPyramidObject& CPyramidObject::operator=(const CPyramidObject& other) {
    if (this == &other)
        return *this;
    CMeshObject::operator=(other);
    box = other.box;
    return *this;
}

CPyramidObject::~CPyramidObject() = default;

// --- Parameters

void CPyramidObject::SetWidth(double value) {
    box.SetSize(*this, changeWidth, KTBoxParameters::fieldWidth, value);
}
void CPyramidObject::SetHeight(double value) {
    box.SetSize(*this, changeWidth, KTBoxParameters::fieldHeight, value);
}
void CPyramidObject::SetDepth(double value) {
    box.SetSize(*this, changeWidth, KTBoxParameters::fieldDepth, value);
}
void CPyramidObject::SetWidthSegments(int count) {
    box.SetCount(*this, changeWidth, KTBoxParameters::fieldWidthSegments, count);
}
void CPyramidObject::SetHeightSegments(int count) {
    box.SetCount(*this, changeWidth, KTBoxParameters::fieldHeightSegments, count);
}
void CPyramidObject::SetDepthSegments(int count) {
    box.SetCount(*this, changeWidth, KTBoxParameters::fieldDepthSegments, count);
}

// --- Undo

void CPyramidObject::FreeUndoRecord(KTUndoData* record) {
    if (KTBoxParameters::IsOwnCode(record->GetChangeCode(), changeWidth))
        return;
    CMeshObject::FreeUndoRecord(record);
}

void CPyramidObject::ApplyUndo(KTUndoData* record) {
    if (!box.ApplyRecord(*this, changeWidth, record))
        CMeshObject::ApplyUndo(record);
}

void CPyramidObject::ApplyRedo(KTUndoData* record) {
    if (!box.ApplyRecord(*this, changeWidth, record))
        CMeshObject::ApplyRedo(record);
}

CAnimatedObject* CPyramidObject::Clone() const {
    KTUndoSuppressor suppress;
    auto* clone = new CPyramidObject(*this);
    clone->EnableUndo();
    return clone;
}

// --- Queries

uint32_t CPyramidObject::GetDefaultNameId() const {
    if (AnswersAsPlainMesh())
        return CMeshObject::GetDefaultNameId();
    return kPyramidNameId;
}

int CPyramidObject::ContainsPoint(const CVector& world) const {
    if (AnswersAsPlainMesh())
        return CMeshObject::ContainsPoint(world);
    return box.Contains(GetTransform()->inverseMatrix.TransformPoint(world)) ? 1 : 0;
}

int CPyramidObject::ScaleGeometry(double factor) {
    if (!AnswersAsPlainMesh())
        box.Scale(factor);
    return CMeshObject::ScaleGeometry(factor);
}

int CPyramidObject::FinishGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::FinishGeometry();
    SetMeshFlagBits(kNormalsValid);
    return 1;
}

// --- Building

int CPyramidObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    box.Clamp();
    if (box.IsFlat()) {
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }
    const float W = float(box.width), H = float(box.height), D = float(box.depth);

    ResetGeometry();
    AddVertex(CSVector(0.0f, H / 2, 0.0f));
    AddVertex(CSVector(-W / 2, -H / 2, -D / 2));
    AddVertex(CSVector(-W / 2, -H / 2, D / 2));
    AddVertex(CSVector(W / 2, -H / 2, D / 2));
    AddVertex(CSVector(W / 2, -H / 2, -D / 2));
    auto P = [&](int i) { return meshobject::ToDouble(vertices[i].position); };
    // Side k: (B_k - A) x (B_k+1 - A); the base: (B3 - B0) x (B1 - B0); normalised in double.
    auto AddNormal = [&](const CVector& a, const CVector& b) {
        CVector n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > 0.0)
            n = n * (1.0 / length);
        normals.Add(meshobject::ToFloat(n));
    };
    for (int k = 0; k < 4; ++k)
        AddNormal(P(1 + k) - P(0), P(1 + (k + 1) % 4) - P(0));
    AddNormal(P(4) - P(1), P(2) - P(1));

    struct Face {
        int v[3];
        int normal;
        uint32_t groups;
        uint16_t flags;
        float u[3], v2[3];
    };
    const Face faces[6] = {
        {{0, 1, 2}, 0, 0x1, 0x0010, {0.5f, 0.0f, 0.99f}, {0.99f, 0.0f, 0.0f}},
        {{0, 2, 3}, 1, 0x2, 0x0010, {0.5f, 0.0f, 0.99f}, {0.99f, 0.0f, 0.0f}},
        {{0, 3, 4}, 2, 0x4, 0x0010, {0.5f, 0.0f, 0.99f}, {0.99f, 0.0f, 0.0f}},
        {{0, 4, 1}, 3, 0x8, 0x0010, {0.5f, 0.0f, 0.99f}, {0.99f, 0.0f, 0.0f}},
        {{3, 2, 1}, 4, 0x10, 0xC010, {0.99f, 0.0f, 0.0f}, {0.99f, 0.99f, 0.0f}},
        {{3, 1, 4}, 4, 0x10, 0x4010, {0.99f, 0.0f, 0.99f}, {0.99f, 0.0f, 0.0f}},
    };
    for (const Face& f : faces) {
        const int t = KTPrimitive::AddFlatTriangle(*this, KTPrimitive::MakeTriangle(f.flags, f.groups),
                                                   f.v[0], f.v[1], f.v[2], f.normal);
        KTPrimitive::SetCornerUV(triangles[t], f.u[0], f.u[1], f.u[2], f.v2[0], f.v2[1], f.v2[2]);
    }

    KTPrimitive::FinishBuild(*this);
    return 1;
}

// --- Archive

void CPyramidObject::Serialize(KTArchive& ar) {
    if (AnswersAsPlainMesh()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDWord(kRecordVersion);
        CMeshObject::Serialize(ar);
        box.Serialize(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != kRecordVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CMeshObject::Serialize(ar);
    box.Serialize(ar);
    Regenerate();
}
