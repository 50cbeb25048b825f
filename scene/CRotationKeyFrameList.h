#pragma once
// CRotationKeyFrameList: rotation keys, blended spherically between two keys (constant-speed keys) or
// along a spline through the logarithms of the relative rotations between neighbouring keys. Stored as
// a CKeyFrameList record by its owner.

#include "foundation/CQuaternion.h"
#include "scene/CKeyFrameList.h"

class CRotationKeyFrame;

class CRotationKeyFrameList : public CKeyFrameList {
public:
    explicit CRotationKeyFrameList(int blockSize = 10) : CKeyFrameList(blockSize) {}
    CRotationKeyFrameList(const CRotationKeyFrameList& other) = default;
    CRotationKeyFrameList& operator=(const CRotationKeyFrameList& other) = default;
    ~CRotationKeyFrameList() override;

    // value points to a CQuaternion.
    bool Evaluate(double t, void* value) override;
    const KTRuntimeClass* GetKeyClass() const override;
    // Writes the rotation at t only when the list has keys; true when S or a component of V moved by
    // more than 1e-5.
    bool Evaluate(double t, CQuaternion& value) { return Evaluate(t, static_cast<void*>(&value)); }
    // Each key's S as a plain animated number (not eased).
    bool EvaluateScalar(double t, double& value);
    // Every key: SetValue(key rotation x q).
    void PreMultiplyAll(const CQuaternion& q);

    CRotationKeyFrame* GetRotationKey(int index) const;
};
