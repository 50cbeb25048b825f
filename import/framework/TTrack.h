#pragma once
// Animation keys and their tracks: position, rotation, scale, morph and parameter keys kept in time
// order, found around a time (repeating the track when asked) and applied to a pair of matrices, to an
// object's vertices or to a node's property.

#include "import/framework/TCollection.h"
#include "import/framework/e3_interfaces.h"

#include <cstdint>

class TOBJ3D;

class TPosKey final : public e3_POSITIONKEY {
public:
    int32_t SetValue(const VECTOR3D* v) noexcept override;
    int32_t GetValue(VECTOR3D* out) noexcept override;

    VECTOR3D value{};
};

class TScaleKey final : public e3_SCALEKEY {
public:
    int32_t SetValue(const VECTOR3D* v) noexcept override;
    int32_t GetValue(VECTOR3D* out) noexcept override;

    VECTOR3D value{};
};

class TRotKey final : public e3_ROTATIONKEY {
public:
    int32_t SetAxisAngle(float x, float y, float z, float angle) noexcept override;
    int32_t GetAxisAngle(AXISANGLE3D* out) noexcept override;
    // Normalised; a zero quaternion stays zero. The axis-angle is left as it was.
    int32_t SetQuaternion(const QUAT3D* q) noexcept override;
    int32_t GetQuaternion(QUAT3D* out) noexcept override;
    int32_t SetEuler(const VECTOR3D* angles) noexcept override;
    int32_t SetEulerOrdered(const VECTOR3D* angles, int32_t order) noexcept override;
    int32_t GetEuler(VECTOR3D* angles, int32_t* order) noexcept override;
    int32_t GetRotationMode() noexcept override { return rotationMode; }

    int32_t rotationMode = 0;
    QUAT3D quaternion{0, 0, 1, 0};
    AXISANGLE3D axisAngle{};
    VECTOR3D euler{};
    int32_t eulerOrder = 0;
};

class TMorphKey final : public e3_MORPHKEY {
public:
    ~TMorphKey() override;
    int32_t SetFromObject(e3_OBJECT* object, int32_t copy) noexcept override;
    e3_OBJECT* GetSourceObject() noexcept override { return sourceObject; }
    int32_t SetVertices(const VECTOR3D* vertices, int32_t count) noexcept override;
    // The key's own copy, else its source object's vertices; null without either.
    const VECTOR3D* Vertices(uint32_t& count) const;

    e3_OBJECT* sourceObject = nullptr;
    VECTOR3D* vertices = nullptr;
    uint32_t vertexCount = 0;
};

class TParamKey final : public e3_PARAMKEY {
public:
    int32_t SetVector(const VECTOR3D* v) noexcept override;
    int32_t GetVector(VECTOR3D* out) noexcept override;
    int32_t SetInteger(int32_t value) noexcept override;
    int32_t GetInteger() noexcept override { return integer; }
    int32_t SetFloat(float value) noexcept override;
    float GetFloat() noexcept override { return valueKind == 2 ? vector.x : 0.0f; }

    int32_t valueKind = 0;
    VECTOR3D vector{};
    int32_t integer = 0;
};

class TTrack final : public TSortedCollection {
public:
    enum Kind : int32_t { kPosition = 0, kRotation = 1, kScale = 2, kMorph = 3, kParameter = 4 };
    // Flags: 0x01 repeat before the first key, 0x10 after the last; on a position track 0x08, 0x10
    // and 0x20 also zero x, y and z.
    static constexpr uint32_t kRepeatBefore = 0x01;
    static constexpr uint32_t kRepeatAfter = 0x10;

    explicit TTrack(int32_t kind);
    ~TTrack() override;

    // By time.
    int32_t IndexOf(void* key) override;
    void FreeItem(void* key) override;
    int Compare(void* entry, void* key) override;

    // The key at exactly that time, or a new one of the track's kind inserted there; null when memory
    // runs out.
    e3_KEY* GetKey(float t);
    // 0 for an empty track; 1 with k0 alone (an exact key, or the first or last one outside the keys);
    // 2 with k0, k1 and the fraction f between them.
    int32_t FindKeys(float t, e3_KEY*& k0, e3_KEY*& k1, float& f);
    // Applies the value at t: position, rotation and scale to m and p (each m := m x X, either may be
    // null), morphs to morphTarget's vertices, parameters to paramTarget's property. 1 when something
    // was applied or changed.
    int32_t Evaluate(float t, MATRIX3D* m, MATRIX3D* p);

    e3_KEY* KeyAt(int32_t i) const { return static_cast<e3_KEY*>(At(i)); }

    uint8_t searching = 0;
    // The key node or parameter node that owns the track.
    void* ownerNode = nullptr;
    void* ownerParam = nullptr;
    uint32_t trackFlags = 0;
    int32_t trackKind = 0;
    // What morph and parameter tracks act on, set by their owner.
    TOBJ3D* morphTarget = nullptr;
    e3_GENERIC* paramTarget = nullptr;
    int32_t paramCode = 0;
    float paramTolerance = 0.0f;
};
