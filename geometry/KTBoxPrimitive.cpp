// KTBoxPrimitive: the parameters, undo, inside test and archive record of the box and the pyramid.

#include "geometry/KTBoxPrimitive.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/KTPrimitiveSupport.h"
#include "scene/CTransform.h"

KTBoxPrimitive::KTBoxPrimitive(int firstChangeCode) : firstCode(firstChangeCode) {
    // Keeps the setup in InitPrimitive out of the undo history; it stays in scope until the
    // constructor ends.
    KTUndoSuppressor suppress;
    KTPrimitive::InitPrimitive(*this);
}

KTBoxPrimitive::KTBoxPrimitive(const KTBoxPrimitive& other)
    : CMeshObject(other), box(other.box), firstCode(other.firstCode) {}

KTBoxPrimitive& KTBoxPrimitive::operator=(const KTBoxPrimitive& other) {
    if (this == &other)
        return *this;
    CMeshObject::operator=(other);
    // firstCode is left out: it is the target's own code range, and undo records already made
    // under it must still match in ApplyRecord.
    box = other.box;
    return *this;
}

KTBoxPrimitive::~KTBoxPrimitive() = default;

// --- Parameters

void KTBoxPrimitive::SetWidth(double value) {
    box.SetSize(*this, firstCode, KTBoxParameters::fieldWidth, value);
}
void KTBoxPrimitive::SetHeight(double value) {
    box.SetSize(*this, firstCode, KTBoxParameters::fieldHeight, value);
}
void KTBoxPrimitive::SetDepth(double value) {
    box.SetSize(*this, firstCode, KTBoxParameters::fieldDepth, value);
}
void KTBoxPrimitive::SetWidthSegments(int count) {
    box.SetCount(*this, firstCode, KTBoxParameters::fieldWidthSegments, count);
}
void KTBoxPrimitive::SetHeightSegments(int count) {
    box.SetCount(*this, firstCode, KTBoxParameters::fieldHeightSegments, count);
}
void KTBoxPrimitive::SetDepthSegments(int count) {
    box.SetCount(*this, firstCode, KTBoxParameters::fieldDepthSegments, count);
}

// --- Undo

void KTBoxPrimitive::FreeUndoRecord(KTUndoData* record) {
    // Records under the six own codes hold a plain double or count, so they have nothing more to
    // free; the base handles the rest.
    if (KTBoxParameters::IsOwnCode(record->GetChangeCode(), firstCode))
        return;
    CMeshObject::FreeUndoRecord(record);
}

// ApplyRecord returns false without changing anything when the code is outside the six, which
// leaves the record to the base.
void KTBoxPrimitive::ApplyUndo(KTUndoData* record) {
    if (!box.ApplyRecord(*this, firstCode, record))
        CMeshObject::ApplyUndo(record);
}

void KTBoxPrimitive::ApplyRedo(KTUndoData* record) {
    if (!box.ApplyRecord(*this, firstCode, record))
        CMeshObject::ApplyRedo(record);
}

// --- Queries

int KTBoxPrimitive::ContainsPoint(const CVector& world) const {
    if (AnswersAsPlainMesh())
        return CMeshObject::ContainsPoint(world);
    // The box is centred on the local origin; with width 2, a local x of 1 still counts as inside.
    return box.Contains(GetTransform()->inverseMatrix.TransformPoint(world)) ? 1 : 0;
}

int KTBoxPrimitive::ScaleGeometry(double factor) {
    // The sizes follow the factor so that a later Regenerate builds at the new scale.
    if (!AnswersAsPlainMesh())
        box.Scale(factor);
    return CMeshObject::ScaleGeometry(factor);
}

int KTBoxPrimitive::FinishGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::FinishGeometry();
    SetMeshFlagBits(kNormalsValid);
    return 1;
}

// --- Archive

void KTBoxPrimitive::Serialize(KTArchive& ar) {
    // This form has no version word of its own, so a load must take the same branch as the store
    // did.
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
    // Runs last, since the rebuild needs the sizes and counts just read.
    Regenerate();
}
