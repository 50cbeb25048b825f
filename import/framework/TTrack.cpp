/*
 * Stores animation keys in time order and turns a time into a transform, a morphed vertex set or a
 * property value. GetKey looks a time up and makes a key there if none exists, while Evaluate asks
 * FindKeys for the one or two keys around a time, blends them and applies the result by track
 * kind. Both lookups share the searching flag, which tells Compare that it is handed a bare float
 * instead of a key, so it must be set just around Search and cleared afterwards. Keys are cast by
 * trackKind without a check, so a track must hold keys of its own kind only.
 */
#include "import/framework/TTrack.h"

#include "import/framework/MatrixRoutines.h"
#include "import/framework/TSCENE3D.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

// ---- keys

int32_t TPosKey::SetValue(const VECTOR3D* v) noexcept {
    if (v)
        value = *v;
    return 1;
}

int32_t TPosKey::GetValue(VECTOR3D* out) noexcept {
    if (out)
        *out = value;
    return 1;
}

int32_t TScaleKey::SetValue(const VECTOR3D* v) noexcept {
    if (v)
        value = *v;
    return 1;
}

int32_t TScaleKey::GetValue(VECTOR3D* out) noexcept {
    if (out)
        *out = value;
    return 1;
}

// Fills the quaternion along with the axis and angle, so GetQuaternion and the quaternion branch
// of Evaluate can use a key that was set this way. The euler fields are left as they were.
int32_t TRotKey::SetAxisAngle(float x, float y, float z, float angle) noexcept {
    axisAngle.axis.Set(x, y, z);
    axisAngle.angle = angle;
    rotationMode = 0;
    AxisAngleToQuaternion(quaternion, axisAngle);
    return 1;
}

int32_t TRotKey::GetAxisAngle(AXISANGLE3D* out) noexcept {
    if (out)
        *out = axisAngle;
    return 1;
}

int32_t TRotKey::SetQuaternion(const QUAT3D* q) noexcept {
    if (!q)
        return 0;
    rotationMode = 1;
    quaternion = *q;
    // The length is taken in double so that squaring large or tiny floats neither overflows nor
    // vanishes. For example (0, 0, 3, 4) has length 5 and is stored as (0, 0, 0.6, 0.8).
    const double n =
        std::sqrt(double(q->x) * q->x + double(q->y) * q->y + double(q->z) * q->z + double(q->w) * q->w);
    if (n > 0.0) {
        quaternion.x = float(q->x / n);
        quaternion.y = float(q->y / n);
        quaternion.z = float(q->z / n);
        quaternion.w = float(q->w / n);
    }
    return 1;
}

int32_t TRotKey::GetQuaternion(QUAT3D* out) noexcept {
    if (out)
        *out = quaternion;
    return 1;
}

int32_t TRotKey::SetEuler(const VECTOR3D* angles) noexcept {
    // 36 is binary 10 01 00, read by Evaluate two bits at a time from the low end: 0, 1, 2, which
    // means x, then y, then z.
    return SetEulerOrdered(angles, 36);
}

int32_t TRotKey::SetEulerOrdered(const VECTOR3D* angles, int32_t order) noexcept {
    if (!angles)
        return 0;
    // Only the euler fields and the mode change here; quaternion and axisAngle keep their earlier
    // values.
    rotationMode = 2;
    euler = *angles;
    eulerOrder = order;
    return 1;
}

int32_t TRotKey::GetEuler(VECTOR3D* angles, int32_t* order) noexcept {
    if (rotationMode == 2) {
        if (angles)
            *angles = euler;
        if (order)
            *order = eulerOrder;
    }
    return 0;
}

TMorphKey::~TMorphKey() {
    delete[] vertices;
}

// Drops the key's own copy first, then remembers the object in each case, even when 0 is returned.
// Without a copy, Vertices reads the object's live vertices, so later edits to the object show in
// the morph and the object must outlive its use by the key.
int32_t TMorphKey::SetFromObject(e3_OBJECT* object, int32_t copy) noexcept {
    delete[] vertices;
    vertices = nullptr;
    vertexCount = 0;
    sourceObject = object;
    auto* o = static_cast<TOBJ3D*>(object);
    if (!copy || !o || !o->vertices || !o->vertexCount)
        return 0;
    vertices = new (std::nothrow) VECTOR3D[o->vertexCount];
    if (!vertices)
        return 0;
    std::memcpy(static_cast<void*>(vertices), o->vertices, sizeof(VECTOR3D) * o->vertexCount);
    vertexCount = o->vertexCount;
    return 1;
}

// Replaces both the old copy and any link to a source object. With a null array or a count of zero
// or less the key ends up empty, and Vertices then returns null with a count of 0.
int32_t TMorphKey::SetVertices(const VECTOR3D* from, int32_t count) noexcept {
    delete[] vertices;
    vertices = nullptr;
    vertexCount = 0;
    sourceObject = nullptr;
    if (count <= 0 || !from)
        return 0;
    vertices = new (std::nothrow) VECTOR3D[size_t(count)];
    if (!vertices)
        return 0;
    std::memcpy(static_cast<void*>(vertices), from, sizeof(VECTOR3D) * size_t(count));
    vertexCount = uint32_t(count);
    return 1;
}

const VECTOR3D* TMorphKey::Vertices(uint32_t& count) const {
    if (vertices) {
        count = vertexCount;
        return vertices;
    }
    auto* o = static_cast<TOBJ3D*>(sourceObject);
    count = o ? o->vertexCount : 0;
    return o ? o->vertices : nullptr;
}

// A null v still turns the key into a vector key, with whatever vector held before.
int32_t TParamKey::SetVector(const VECTOR3D* v) noexcept {
    if (v)
        vector = *v;
    valueKind = 0;
    return 1;
}

int32_t TParamKey::GetVector(VECTOR3D* out) noexcept {
    if (!out)
        return 0;
    // Integer and float keys give a zero vector and a 0 result, so a float kept in vector.x does
    // not leak out as a vector.
    if (valueKind != 0) {
        out->SetAll(0.0f);
        return 0;
    }
    *out = vector;
    return 1;
}

int32_t TParamKey::SetInteger(int32_t value) noexcept {
    integer = value;
    valueKind = 1;
    return 1;
}

int32_t TParamKey::SetFloat(float value) noexcept {
    // The float shares storage with the vector's x; valueKind 2 is what tells them apart.
    vector.x = value;
    valueKind = 2;
    return 1;
}

// ---- the track

TTrack::TTrack(int32_t kind) : TSortedCollection(10, 10), trackKind(kind) {}

TTrack::~TTrack() {
    // The keys must go while the object is still a TTrack: once the base destructor runs, virtual
    // calls no longer reach this class's FreeItem.
    FreeAll();
}

int32_t TTrack::IndexOf(void* key) {
    // Here the argument is a key and not a float, so the flag has to be off before the base class
    // compares.
    searching = 0;
    return key ? TSortedCollection::IndexOf(key) : -1;
}

void TTrack::FreeItem(void* key) {
    delete static_cast<e3_KEY*>(key);
}

// The entry is a key in the list; the other argument is a float pointer while searching is set and
// a key otherwise. With the flag wrong, the memory would be read as the wrong type.
int TTrack::Compare(void* entry, void* key) {
    const float a = static_cast<e3_KEY*>(entry)->time;
    const float b = searching ? *static_cast<float*>(key) : static_cast<e3_KEY*>(key)->time;
    return a < b ? -1 : (a > b ? 1 : 0);
}

e3_KEY* TTrack::GetKey(float t) {
    int32_t index = 0;
    searching = 1;
    // On a miss, index is the place where the new key keeps the list in order, which is why it can
    // go straight to AtInsert.
    const bool found = Search(&t, index);
    searching = 0;
    if (found)
        return KeyAt(index);
    e3_KEY* key = nullptr;
    switch (trackKind) {
    case kPosition:
        key = new (std::nothrow) TPosKey;
        break;
    case kRotation:
        key = new (std::nothrow) TRotKey;
        break;
    case kScale:
        key = new (std::nothrow) TScaleKey;
        break;
    case kMorph:
        key = new (std::nothrow) TMorphKey;
        break;
    case kParameter:
        key = new (std::nothrow) TParamKey;
        break;
    default:
        return nullptr;
    }
    if (!key)
        return nullptr;
    // The time is set before the insertion so that the list never holds a key with the wrong time.
    // If the insertion fails the key is still owned here and must be deleted.
    key->time = t;
    if (!AtInsert(index, key)) {
        delete key;
        return nullptr;
    }
    return key;
}

int32_t TTrack::FindKeys(float t, e3_KEY*& k0, e3_KEY*& k1, float& f) {
    // The outputs are preset, so each result with a single key leaves k1 null and f at 1.
    k0 = k1 = nullptr;
    f = 1.0f;
    if (count <= 0)
        return 0;
    const float first = KeyAt(0)->time, last = KeyAt(count - 1)->time;
    const float span = last - first;
    // Moves t by whole spans into the range of the keys. With keys from 10 to 20, t = -3 gives
    // trunc(2.3) = 2 spans and becomes 17, and t = 47 gives trunc(3.7) = 3 spans and also becomes
    // 17. A track with one key has span 0 and is kept out, since the division needs a positive
    // span.
    if ((trackFlags & (kRepeatBefore | kRepeatAfter)) && span > 0.0f) {
        if (t < first && (trackFlags & kRepeatBefore))
            t = t + span * std::trunc((first - t) / span + 1.0f);
        else if (t > last && (trackFlags & kRepeatAfter))
            t = t - span * std::trunc((t - first) / span);
    }
    int32_t index = 0;
    searching = 1;
    const bool found = Search(&t, index);
    searching = 0;
    if (found) {
        k0 = KeyAt(index);
        return 1;
    }
    if (index <= 0) {
        k0 = KeyAt(0);
        return 1;
    }
    if (index >= count) {
        k0 = KeyAt(count - 1);
        return 1;
    }
    k0 = KeyAt(index - 1);
    k1 = KeyAt(index);
    // The search found no exact match and t lies inside the list, so the two times differ and the
    // divisor is not zero. Times 10 and 20 with t = 15 give 0.5.
    f = (t - k0->time) / (k1->time - k0->time);
    return 2;
}

namespace {

VECTOR3D Blend(const VECTOR3D& a, const VECTOR3D& b, float f) {
    return VECTOR3D{a.x * (1 - f) + b.x * f, a.y * (1 - f) + b.y * f, a.z * (1 - f) + b.z * f};
}

void ApplyBoth(MATRIX3D* m, MATRIX3D* p, const MATRIX3D& x) {
    if (m)
        MatrixPostMultiply(*m, x);
    if (p)
        MatrixPostMultiply(*p, x);
}

// Turns about an axis through the origin. The axis is negated, which reverses the sense of the
// turn compared with the key's own axis and angle.
void ApplyAxisRotation(MATRIX3D* m, MATRIX3D* p, const AXISANGLE3D& key, float angle) {
    AXISROTATION3D rotation;
    rotation.point.Set(0, 0, 0);
    key.axis.Negated(rotation.axis);
    rotation.angle = angle;
    MATRIX3D x;
    AxisRotationMatrix(rotation, x);
    ApplyBoth(m, p, x);
}

} // namespace

int32_t TTrack::Evaluate(float t, MATRIX3D* m, MATRIX3D* p) {
    e3_KEY *k0 = nullptr, *k1 = nullptr;
    float f = 1.0f;
    const int32_t found = FindKeys(t, k0, k1, f);
    if (!found)
        return 0;
    const bool two = found == 2;
    switch (trackKind) {
    case kPosition: {
        const VECTOR3D& a = static_cast<TPosKey*>(k0)->value;
        VECTOR3D v = two ? Blend(a, static_cast<TPosKey*>(k1)->value, f) : a;
        // The masked axes are zeroed before the sum, so the matrix keeps its own translation on
        // them.
        if (trackFlags & 0x08)
            v.x = 0;
        if (trackFlags & 0x10)
            v.y = 0;
        if (trackFlags & 0x20)
            v.z = 0;
        for (MATRIX3D* x : {m, p})
            if (x) {
                // The offset is added to the translation row, so the rotation and scale already in
                // the matrix do not affect it.
                x->m[3][0] += v.x;
                x->m[3][1] += v.y;
                x->m[3][2] += v.z;
            }
        return 1;
    }
    case kScale: {
        const VECTOR3D& a = static_cast<TScaleKey*>(k0)->value;
        const VECTOR3D v = two ? Blend(a, static_cast<TScaleKey*>(k1)->value, f) : a;
        MATRIX3D x;
        MatrixScale(x, v);
        ApplyBoth(m, p, x);
        return 1;
    }
    case kRotation: {
        auto* first = static_cast<TRotKey*>(KeyAt(0));
        auto* a = static_cast<TRotKey*>(k0);
        auto* b = static_cast<TRotKey*>(k1);
        // The first key's mode decides how the whole track is read, whatever mode the later keys
        // have.
        if (first->rotationMode == 0) {
            // Axis-angle keys are relative turns that add up, so those from the first up to k0 are
            // applied in full and the next one by its fraction. With angles 30, 40 and 20 and a
            // time halfway between the last two, the turns are 30, 40 and 10.
            for (int32_t i = 0; i < count; ++i) {
                auto* k = static_cast<TRotKey*>(KeyAt(i));
                if (k->axisAngle.angle != 0.0f)
                    ApplyAxisRotation(m, p, k->axisAngle, k->axisAngle.angle);
                if (k == a)
                    break;
            }
            if (two && b->axisAngle.angle != 0.0f)
                ApplyAxisRotation(m, p, b->axisAngle, b->axisAngle.angle * f);
        } else if (first->rotationMode == 1) {
            QUAT3D q = a->quaternion;
            if (two)
                QuaternionSlerp(q, a->quaternion, b->quaternion, f, 0);
            MATRIX3D x;
            MatrixFromQuaternion(x, q);
            ApplyBoth(m, p, x);
        } else if (first->rotationMode == 2) {
            const VECTOR3D e = two ? Blend(a->euler, b->euler, f) : a->euler;
            const int32_t order = a->eulerOrder;
            for (int shift = 0; shift < 6; shift += 2) {
                MATRIX3D x;
                // Each pair of bits picks one axis, lowest pair first; the value 3 picks none and
                // is skipped.
                switch ((order >> shift) & 3) {
                case 0:
                    MatrixRotationX(x, e.x);
                    break;
                case 1:
                    MatrixRotationY(x, e.y);
                    break;
                case 2:
                    MatrixRotationZ(x, e.z);
                    break;
                default:
                    continue;
                }
                ApplyBoth(m, p, x);
            }
        }
        return 1;
    }
    case kMorph: {
        TOBJ3D* o = morphTarget;
        if (!o || !o->vertices || !o->vertexCount)
            return 0;
        uint32_t n0 = 0, n1 = 0;
        const VECTOR3D* v0 = static_cast<TMorphKey*>(k0)->Vertices(n0);
        const VECTOR3D* v1 = two ? static_cast<TMorphKey*>(k1)->Vertices(n1) : nullptr;
        // The vertex counts must match the target's exactly. The test comes before any write, so a
        // mismatch leaves the target untouched.
        if (!v0 || n0 != o->vertexCount || (two && (!v1 || n1 != o->vertexCount)))
            return 0;
        bool changed = false;
        for (uint32_t i = 0; i < o->vertexCount; ++i) {
            const VECTOR3D v = two ? Blend(v0[i], v1[i], f) : v0[i];
            if (o->vertices[i].Differs(v.x, v.y, v.z)) {
                o->vertices[i] = v;
                changed = true;
            }
        }
        // The object is updated only when a vertex really moved, so holding still on one key costs
        // no refresh.
        if (changed)
            o->Update(9);
        return changed ? 1 : 0;
    }
    case kParameter: {
        e3_GENERIC* target = paramTarget;
        if (!target)
            return 0;
        auto* a = static_cast<TParamKey*>(k0);
        auto* b = static_cast<TParamKey*>(k1);
        // The earlier key's kind decides the branch, and the later key is read as the same kind.
        if (a->valueKind == 1) {
            // The blend is cut toward zero: from 3 to 8 at f = 0.5 it is 5.5, so 5 is set.
            const int32_t n = two ? int32_t(std::trunc(a->integer * (1 - f) + b->integer * f)) : a->integer;
            if (target->GetProperty(paramCode, nullptr) != n) {
                target->SetProperty(paramCode, intptr_t(n));
                return 1;
            }
            return 0;
        }
        if (a->valueKind == 2) {
            float x = two ? a->vector.x * (1 - f) + b->vector.x * f : a->vector.x;
            float current = 0;
            // Floats travel through the property calls by address. The value is written only when
            // it can be read back and differs by more than the tolerance.
            if (target->GetProperty(paramCode, &current) && std::fabs(x - current) > paramTolerance) {
                target->SetProperty(paramCode, reinterpret_cast<intptr_t>(&x));
                return 1;
            }
            return 0;
        }
        VECTOR3D v = two ? Blend(a->vector, b->vector, f) : a->vector;
        float current[3] = {};
        if (target->GetProperty(paramCode, current)) {
            // The largest difference over the three components is measured against the tolerance,
            // so one component moving is enough to write the whole vector.
            const float d = std::fmax(std::fabs(v.x - current[0]),
                                      std::fmax(std::fabs(v.y - current[1]), std::fabs(v.z - current[2])));
            if (d > paramTolerance) {
                target->SetProperty(paramCode, reinterpret_cast<intptr_t>(&v));
                return 1;
            }
        }
        return 0;
    }
    default:
        return 0;
    }
}
