#pragma once
// CRotationKeyFrame: a key frame holding a rotation quaternion (multiplier, S, V).

#include <cstdint>

#include "foundation/CQuaternion.h"
#include "scene/KTKeyFrame.h"

class CRotationKeyFrame : public KTKeyFrame {
    KT_DECLARE_SERIAL(CRotationKeyFrame)
public:
    static constexpr int changeRotation = 3000;

    CRotationKeyFrame() = default;
    explicit CRotationKeyFrame(const CQuaternion& rotation) : m_rotation(rotation) {}
    CRotationKeyFrame(const CRotationKeyFrame& other);
    CRotationKeyFrame& operator=(const CRotationKeyFrame& other);

    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    KTKeyFrame* Clone() const override;
    // S 1, V (0, 0, 0), reserved word 0; multiplier, times, flags and easing stay.
    void Reset() override;
    void Serialize(KTArchive& ar) override;

    CQuaternion GetRotation() const { return m_rotation; }
    const CQuaternion& Rotation() const { return m_rotation; }
    // Records the previous S and V (3000), copies multiplier, S and V.
    void SetValue(const CQuaternion& rotation);
    int32_t GetReserved() const { return m_reserved; }
    void SetReserved(int32_t word) { m_reserved = word; }

private:
    void ApplyRotationRecord(KTUndoData* record);

    CQuaternion m_rotation;
    int32_t m_reserved = 0; // kept with the key, not interpreted
};
