#pragma once
// Flattened outline records: KTPathVertex (a point with the normals of its two edges, the corner
// normal between them and the miter factor), the growable KTPathVertexArray of a whole outline, and
// the index containers of triangulated faces (KTIndexArray, KTFacePrimitive, KTFacePrimitiveArray).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/CVector.h"

class KTPathVertex {
public:
    static constexpr uint32_t kSmooth = 0x1;
    static constexpr uint32_t kGlyphMark = 0x2;
    static constexpr uint32_t kSplitCorner = 0x4;
    // Normal kinds; any other value picks the corner normal.
    static constexpr int kIncoming = 1, kCorner = 2, kOutgoing = 3;

    KTPathVertex() = default;

    const CVector& GetPosition() const { return m_position; }
    void SetPosition(const CVector& p) { m_position = p; }
    const CVector& GetNormal(int kind) const;
    void SetNormal(const CVector& normal, int kind);
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    double GetMiterFactor() const { return m_miterFactor; }
    bool IsSmooth() const { return (m_flags & kSmooth) != 0; }
    bool IsSplitCorner() const { return (m_flags & kSplitCorner) != 0; }
    void SetSplitCorner() { m_flags |= kSplitCorner; }
    void ClearSplitCorner() { m_flags &= ~kSplitCorner; }

    // Corner normal, miter factor and split flag from the two edge normals.
    void ComputeCorner();
    // The bevel offset of the point for a distance; side 1 is the incoming edge, any other the outgoing.
    CVector GetOffset(double distance, int side) const;
    CVector GetOffsetVersin45(double distance, int side) const { return GetOffset(distance, side) * 0.2929; }
    CVector GetOffsetSin45(double distance, int side) const { return GetOffset(distance, side) * 0.7071; }
    CVector GetShadingNormal(int side) const;
    // The shading normal averaged with (0, 0, -1) for blend 1, itself for 2, (0, 0, 1) for 3.
    CVector GetBlendedNormal(int blend, int side) const;
    // The same blend of a given shading normal.
    static CVector BlendNormal(const CVector& shading, int blend);

private:
    const CVector& EdgeNormal(int side) const { return side == 1 ? m_incoming : m_outgoing; }

    double m_miterFactor = 0.0;
    uint32_t m_flags = 0;
    CVector m_outgoing;
    CVector m_corner;
    CVector m_position;
    CVector m_incoming;
};

// A growable array of plain values: storing past the end grows by the given step.
template <class T, int kStep> class KTPlainGrowArray {
public:
    void SetSize(int count, int growBy = -1) {
        if (growBy != -1)
            m_growBy = growBy;
        if (count <= 0) {
            std::vector<T>().swap(m_items);
            m_capacity = 0;
            return;
        }
        if (m_capacity == 0) {
            m_capacity = count;
        } else if (m_capacity < count) {
            m_capacity = m_capacity + m_growBy > count ? m_capacity + m_growBy : count;
        }
        // The stated capacity grows by the step; the storage underneath grows geometrically, so that
        // appending one record at a time stays linear.
        if (m_items.capacity() < size_t(m_capacity))
            m_items.reserve(std::max(size_t(m_capacity), 2 * m_items.capacity()));
        m_items.resize(size_t(count));
    }
    void SetAtGrow(int index, const T& value) {
        if (index >= GetSize())
            SetSize(index + 1, kStep);
        m_items[size_t(index)] = value;
    }
    int Add(const T& value) {
        const int index = GetSize();
        SetAtGrow(index, value);
        return index;
    }
    void SetAt(int index, const T& value) { m_items[size_t(index)] = value; }
    T GetAt(int index) const { return m_items[size_t(index)]; }
    T& ElementAt(int index) { return m_items[size_t(index)]; }
    const T& ElementAt(int index) const { return m_items[size_t(index)]; }
    int GetSize() const { return int(m_items.size()); }
    int GetUpperBound() const { return GetSize() - 1; }
    int GetCapacity() const { return m_capacity; }
    void RemoveAll() { SetSize(0); }
    void InsertAt(int index, const T& value, int n = 1) {
        if (n <= 0)
            return;
        if (index >= GetSize()) {
            SetSize(index + n);
            for (int i = index; i < index + n; ++i)
                m_items[size_t(i)] = value;
            return;
        }
        SetSize(GetSize() + n);
        std::move_backward(m_items.begin() + index, m_items.end() - n, m_items.end());
        for (int i = index; i < index + n; ++i)
            m_items[size_t(i)] = value;
    }
    void InsertAt(int index, const KTPlainGrowArray& other) {
        if (&other == this) {
            KTPlainGrowArray copy = other;
            InsertAt(index, copy);
            return;
        }
        for (int i = 0; i < other.GetSize(); ++i)
            InsertAt(index + i, other.m_items[size_t(i)]);
    }
    void RemoveAt(int index, int n = 1) {
        if (n <= 0 || index < 0 || index >= GetSize())
            return;
        n = std::min(n, GetSize() - index);
        m_items.erase(m_items.begin() + index, m_items.begin() + index + n);
    }
    void FreeExtra() {
        m_items.shrink_to_fit();
        m_capacity = std::min(m_capacity, GetSize());
    }
    void Copy(const KTPlainGrowArray& other) {
        if (&other == this)
            return;
        RemoveAll();
        if (other.GetSize() > 0) {
            SetSize(other.GetSize());
            m_items = other.m_items;
        }
    }

protected:
    std::vector<T> m_items;
    int m_capacity = 0;
    int m_growBy = 0;
};

class KTPathVertexArray : public KTPlainGrowArray<KTPathVertex, 32> {
public:
    // 16 bytes of header and 112 per record of capacity.
    int64_t GetMemorySize() const { return 16 + int64_t(m_capacity) * 112; }
};

class KTIndexArray : public KTPlainGrowArray<uint16_t, 8> {
public:
    int64_t GetMemorySize() const { return 16 + int64_t(m_capacity) * 2; }
    // Reverses the order; the capacity becomes the count.
    void Reverse();
};

struct KTFacePrimitive {
    static constexpr uint32_t kReversed = 0x2;
    enum Kind : int32_t { none = 0, triangles = 4, strip = 5, fan = 6 };

    KTIndexArray m_indices;
    uint32_t m_flags = 0;
    int32_t m_kind = none;
};

class KTFacePrimitiveArray : public KTPlainGrowArray<KTFacePrimitive, 16> {
public:
    KTFacePrimitiveArray() { m_growBy = 16; }
    void SetAtGrow(int index, const KTFacePrimitive& value) {
        if (index >= GetSize())
            SetSize(index + 1);
        m_items[size_t(index)] = value;
    }
    int Add(const KTFacePrimitive& value) {
        const int index = GetSize();
        SetAtGrow(index, value);
        return index;
    }
    int64_t GetMemorySize() const;
};
