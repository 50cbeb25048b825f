#pragma once
// Vector and translation key lists. The vector list blends linearly with easing; the translation list
// runs a tension/continuity/bias spline through the positions, optionally at constant speed. Neither has
// a class record of its own: both are stored as CKeyFrameList records by their owners.

#include "foundation/CVector.h"
#include "scene/CKeyFrameList.h"

class CVectorKeyFrame;

class CVectorKeyFrameList : public CKeyFrameList {
public:
    explicit CVectorKeyFrameList(int blockSize = 10) : CKeyFrameList(blockSize) {}
    CVectorKeyFrameList(const CVectorKeyFrameList& other) = default;
    CVectorKeyFrameList& operator=(const CVectorKeyFrameList& other) = default;
    ~CVectorKeyFrameList() override;

    // value points to a CVector.
    bool Evaluate(double t, void* value) override;
    const KTRuntimeClass* GetKeyClass() const override;
    // Writes the value at t only when the list has keys; true when it moved by more than 1e-5.
    bool Evaluate(double t, CVector& value) { return Evaluate(t, static_cast<void*>(&value)); }
    void OffsetValues(const CVector& d);
    void MultiplyValues(double factor);

    CVectorKeyFrame* GetVectorKey(int index) const;
};

class CTranslationKeyFrameList : public CVectorKeyFrameList {
public:
    explicit CTranslationKeyFrameList(int blockSize = 10) : CVectorKeyFrameList(blockSize) {}
    CTranslationKeyFrameList(const CTranslationKeyFrameList& other) = default;
    CTranslationKeyFrameList& operator=(const CTranslationKeyFrameList& other) = default;
    ~CTranslationKeyFrameList() override;

    using CVectorKeyFrameList::Evaluate;
    bool Evaluate(double t, void* value) override;
    // Nothing for t <= 0; a key made from the first key starts at (0, 0, 0), where the first key is.
    KTKeyFrame* CreateKeyAt(KTKeyFrame* keyTemplate, double t) override;
};
