/*
 * Maps points through the inverse matrix of the held transform in single or double precision, and
 * stores, copies and clones that transform.
 */
#include "materials/patterns/CTransformModulator.h"

KT_IMPLEMENT_SERIAL(CTransformModulator, CModulator, KT_VERSIONABLE_SCHEMA | 1)

CTransformModulator& CTransformModulator::AssignFrom(const CTransformModulator& other) {
    if (this != &other)
        transform = other.transform;
    return *this;
}

void CTransformModulator::Serialize(KTArchive& ar) {
    // The header has to come first in both directions, as the transform's record follows it.
    SerializeHeader(ar);
    transform.Serialize(ar);
}

CModulator* CTransformModulator::Clone() const {
    return new CTransformModulator(*this);
}

CSVector& CTransformModulator::TransformF(CSVector& out, const CSVector& in) const {
    out = transform.inverseMatrix.TransformSPoint(in);
    return out;
}

CVector& CTransformModulator::Transform(CVector& out, const CVector& in) const {
    out = transform.inverseMatrix.TransformPoint(in);
    return out;
}
