#pragma once
// Bezier shape keys: each CBezierKeyFrame holds a full copy of a bezier path's control points as they
// are at the key's time; the CBezierKeyFrameList blends them into the path's own points.

#include <cstdint>

#include "geometry/CBezierControlPointList.h"
#include "scene/CKeyFrameList.h"
#include "scene/KTKeyFrame.h"

class CBezierKeyFrame : public KTKeyFrame {
    KT_DECLARE_SERIAL(CBezierKeyFrame)
public:
    CBezierKeyFrame();
    CBezierKeyFrame(const CBezierKeyFrame& other);
    CBezierKeyFrame& operator=(const CBezierKeyFrame& other);
    // Removes the shape's points and releases the shape, recording nothing.
    ~CBezierKeyFrame() override;

    KTKeyFrame* Clone() const override;
    // Version 1, the key record, the shape (count, then each point), the reserved word.
    void Serialize(KTArchive& ar) override;

    CBezierControlPointList* GetShape() const { return m_shape; }
    int32_t GetReserved() const { return m_reserved; }
    void SetReserved(int32_t word) { m_reserved = word; }

private:
    CBezierControlPointList* m_shape;
    int32_t m_reserved = 0;
};

class CBezierKeyFrameList : public CKeyFrameList {
public:
    explicit CBezierKeyFrameList(int blockSize = 10) : CKeyFrameList(blockSize) {}
    CBezierKeyFrameList(const CBezierKeyFrameList& other) = default;
    CBezierKeyFrameList& operator=(const CBezierKeyFrameList& other) = default;
    ~CBezierKeyFrameList() override;

    // value points to a CBezierControlPointList, which takes the shape at t (as far as the shorter
    // lists go); true when any number moved by more than 1e-5.
    bool Evaluate(double t, void* value) override;
    bool Evaluate(double t, CBezierControlPointList* points) {
        return Evaluate(t, static_cast<void*>(points));
    }
    // A clone of the key before t, without easing, at t, holding the shape at t; not inserted.
    KTKeyFrame* NewKeyAt(double t) override;
    const KTRuntimeClass* GetKeyClass() const override;

    CBezierKeyFrame* GetBezierKey(int index) const { return static_cast<CBezierKeyFrame*>(GetKey(index)); }
};
