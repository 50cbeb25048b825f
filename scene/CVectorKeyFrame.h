#pragma once
// Vector and translation keys: a key frame holding a CVector. A translation key's value is a position:
// absolute for the first key of its list, an offset from the first key's value for every later key.

#include <cstdint>

#include "foundation/CVector.h"
#include "scene/KTKeyFrame.h"

class CVectorKeyFrame : public KTKeyFrame {
    KT_DECLARE_SERIAL(CVectorKeyFrame)
public:
    static constexpr int changeValue = 3800;

    CVectorKeyFrame() = default;
    explicit CVectorKeyFrame(const CVector& value) : m_value(value) {}
    CVectorKeyFrame(const CVectorKeyFrame& other);
    CVectorKeyFrame& operator=(const CVectorKeyFrame& other);

    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    KTKeyFrame* Clone() const override;
    void Serialize(KTArchive& ar) override;

    const CVector& GetValue() const { return m_value; }
    void SetValue(const CVector& value);
    int32_t GetReserved() const { return m_reserved; }
    void SetReserved(int32_t word) { m_reserved = word; }

protected:
    void ApplyVectorRecord(KTUndoData* record);

private:
    CVector m_value;
    int32_t m_reserved = 0; // kept with the key, not interpreted
};

class CTranslationKeyFrame : public CVectorKeyFrame {
    KT_DECLARE_SERIAL(CTranslationKeyFrame)
public:
    CTranslationKeyFrame() = default;
    explicit CTranslationKeyFrame(const CVector& value) : CVectorKeyFrame(value) {}
    CTranslationKeyFrame(const CTranslationKeyFrame& other) = default;
    CTranslationKeyFrame& operator=(const CTranslationKeyFrame& other);

    KTKeyFrame* Clone() const override;
    void Serialize(KTArchive& ar) override;

    int32_t GetReserved2() const { return m_reserved2; }
    void SetReserved2(int32_t word) { m_reserved2 = word; }

private:
    int32_t m_reserved2 = 0; // kept with the key, not interpreted
};
