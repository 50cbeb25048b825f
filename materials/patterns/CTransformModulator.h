#pragma once
// CTransformModulator: places a pattern on a surface. Points are multiplied (as row vectors) by the
// inverse matrix of its transform, so a transform that moves, turns or enlarges moves, turns or
// enlarges the pattern.

#include "materials/patterns/CModulator.h"
#include "scene/CTransform.h"

class CTransformModulator : public CModulator {
    KT_DECLARE_SERIAL(CTransformModulator)
    CTransformModulator() = default;
    explicit CTransformModulator(const CTransform& t) : transform(t) {}
    CTransformModulator(const CTransformModulator& other) : CModulator(other), transform(other.transform) {}
    CTransformModulator& AssignFrom(const CTransformModulator& other);

    // Version 1, the modulator record, then the transform's own record.
    void Serialize(KTArchive& ar) override;
    CModulator* Clone() const override;
    CSVector& TransformF(CSVector& out, const CSVector& in) const override;
    CVector& Transform(CVector& out, const CVector& in) const override;

    CTransform& GetTransform() { return transform; }
    const CTransform& GetTransform() const { return transform; }

    CTransform transform;
};
