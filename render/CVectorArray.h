#pragma once
// CVectorArray: growable array of double-precision points with an optional 1000-bucket hash that
// finds a stored point equal to a new one within 0.00002 per coordinate, so that shared vertices get
// one index. The hash knows only the points added through FindOrAdd; use either the indexed
// operations or FindOrAdd on one array.

#include "foundation/CVector.h"
#include "foundation/KTObject.h"
#include "render/KTVertexHash.h"

#include <cstdint>

class CVectorArray : public KTObject {
    KT_DECLARE_SERIAL(CVectorArray)
public:
    static constexpr int kHashBuckets = KTVertexHash::kBuckets;
    static constexpr double kTolerance = 0.00002;

    CVectorArray() = default;
    CVectorArray(const CVectorArray& other) : KTObject() { *this = other; }
    CVectorArray& operator=(const CVectorArray& other);
    ~CVectorArray() override;

    // Stored: version 1, the count, then each point as a CVector record. The hash is not stored.
    void Serialize(KTArchive& ar) override;

    int GetSize() const { return m_count; }
    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowBy() const { return m_growBy; }
    bool HasHash() const { return m_hash.IsBuilt(); }
    CVector* GetData() { return m_points; }
    const CVector* GetData() const { return m_points; }
    const CVector& GetAt(int i) const { return m_points[i]; }
    CVector& operator[](int i) { return m_points[i]; }
    const CVector& operator[](int i) const { return m_points[i]; }

    // growBy -1 keeps the stored step. n = 0 frees the points and the hash; new points are not set.
    void SetSize(int n, int growBy = -1);
    // Grows to i + 1 points when i is at or past the end, then stores the point.
    void SetAt(int i, const CVector& point);
    int Add(const CVector& point) {
        int index = m_count;
        SetAt(index, point);
        return index;
    }
    // n copies of point from i on; the points from i move up by n (or the array grows to i + n).
    void InsertAt(int i, const CVector& point, int n = 1);
    void InsertArray(int i, const CVectorArray& other);
    void RemoveAt(int i, int n = 1);
    void RemoveAll() { SetSize(0); }
    void FreeExtra();

    // False when the table cannot be allocated.
    bool CreateHash();
    void FreeHash() { m_hash.Free(); }
    // Points stored through the hash were changed in place: finds walk the hash's chains from here on.
    void PointsChanged() { m_hash.PointsChanged(); }
    // The index of a stored point within the tolerance (through the hash), else the point is appended.
    int FindOrAdd(const CVector& point);
    // The bucket of a point: coordinates scaled, truncated to 64 bits, low words combined.
    static uint32_t HashBucket(const CVector& point);

private:
    CVector* m_points = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_growBy = 64;
    KTVertexHash m_hash;
};
