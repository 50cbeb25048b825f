#pragma once
// KTMeshArray: the growable block shared by the mesh's vertex, normal and triangle arrays. Elements are
// plain records moved bytewise; new slots are zero-filled and then default-constructed. A growth takes
// the larger of capacity + grow-by and the count asked for, and the first block holds exactly the
// count. KTPositionLookup is the 1000-chain position hash that shares coincident points.

#include "foundation/CVector.h"
#include "render/KTVertexHash.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// Maps a position to the index of the element holding it, within 0.00002 per coordinate (differences
// in single precision), through the 1000-chain vertex hash. It knows only the positions added through
// FindOrAdd; the array holding the elements reports its own writes, moves and shrinks to it.
class KTPositionLookup {
public:
    static constexpr int kBuckets = KTVertexHash::kBuckets;
    static constexpr float kTolerance = 0.00002f;

    KTPositionLookup() = default;
    KTPositionLookup(const KTPositionLookup&) = delete;
    KTPositionLookup& operator=(const KTPositionLookup&) = delete;

    bool Exists() const { return m_hash.IsBuilt(); }
    // Frees an existing table first; false when the buckets cannot be allocated.
    bool Create() { return m_hash.Build(); }
    void Free() { m_hash.Free(); }
    static uint32_t Bucket(const CSVector& p) { return KTVertexHash::Bucket(p.x, p.y, p.z); }
    // The index of a known position near p (the newest of its chain), or -1. positionOf(i) gives
    // element i's position.
    template <class PositionOf> int Find(const CSVector& p, PositionOf positionOf) const {
        return m_hash.Find(p.x, p.y, p.z, double(kTolerance),
                           [&](int32_t i) { return Near(positionOf(i), p); });
    }
    void Add(const CSVector& p, int index) { m_hash.Push(p.x, p.y, p.z, index); }
    // Elements from first on were written, moved or dropped.
    void ElementsChanged(int64_t first) {
        if (m_hash.IsBuilt())
            m_hash.ElementsChanged(first);
    }
    // Positions were changed in place: finds walk the chains until the table is created again.
    void PositionsChanged() { m_hash.PointsChanged(); }

private:
    static bool Near(const CSVector& a, const CSVector& b) {
        return std::fabs(a.x - b.x) < kTolerance && std::fabs(a.y - b.y) < kTolerance &&
               std::fabs(a.z - b.z) < kTolerance;
    }
    KTVertexHash m_hash;
};

template <class T> class KTMeshArray {
    static_assert(std::is_trivially_copyable_v<T>, "mesh arrays move their elements bytewise");

public:
    explicit KTMeshArray(int growBy) : m_growBy(growBy) {}
    KTMeshArray(const KTMeshArray&) = delete;
    KTMeshArray& operator=(const KTMeshArray&) = delete;
    ~KTMeshArray() { std::free(m_data); }

    int GetSize() const { return m_count; }
    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowBy() const { return m_growBy; }
    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }
    T* GetAt(int i) { return m_data + i; }
    const T* GetAt(int i) const { return m_data + i; }
    T& operator[](int i) { return m_data[i]; }
    const T& operator[](int i) const { return m_data[i]; }

    // growBy -1 keeps the step. Count 0 frees the block.
    void SetSizeBlock(int count, int growBy = -1) {
        if (growBy != -1)
            m_growBy = growBy;
        if (count < m_count)
            Changed(count);
        if (count <= 0) {
            std::free(m_data);
            m_data = nullptr;
            m_count = m_capacity = 0;
            return;
        }
        if (count <= m_capacity) {
            if (count > m_count)
                Construct(m_data + m_count, count - m_count);
            m_count = count;
            return;
        }
        int capacity = count;
        if (m_data)
            capacity =
                int(std::min<int64_t>(INT_MAX, std::max<int64_t>(count, int64_t(m_capacity) + m_growBy)));
        Reallocate(capacity);
        Construct(m_data + m_count, count - m_count);
        m_count = count;
    }

    void SetAtGrowBlock(int index, const T& element) {
        Changed(index);
        if (index >= m_count)
            SetSizeBlock(index + 1);
        m_data[index] = element;
    }
    int AddBlock(const T& element) {
        int index = m_count;
        SetAtGrowBlock(index, element);
        return index;
    }
    // n copies of element at index; the tail moves up (or the array grows to index + n).
    void InsertAt(int index, const T& element, int n = 1) {
        if (n <= 0 || index < 0)
            return;
        Changed(index);
        if (index >= m_count) {
            SetSizeBlock(index + n);
        } else {
            int old = m_count;
            SetSizeBlock(m_count + n);
            std::memmove(static_cast<void*>(m_data + index + n), m_data + index,
                         size_t(old - index) * sizeof(T));
        }
        for (int i = 0; i < n; ++i)
            m_data[index + i] = element;
    }
    void InsertArrayAt(int index, const KTMeshArray& other) {
        if (other.m_count == 0 || index < 0)
            return;
        if (&other == this) {
            // Copy first: the insertion moves the source.
            T* copy = static_cast<T*>(std::malloc(size_t(m_count) * sizeof(T)));
            if (!copy)
                throw std::bad_alloc();
            int n = m_count;
            std::memcpy(static_cast<void*>(copy), m_data, size_t(n) * sizeof(T));
            InsertRaw(index, copy, n);
            std::free(copy);
            return;
        }
        InsertRaw(index, other.m_data, other.m_count);
    }
    void AppendBlock(const KTMeshArray& other) {
        if (&other == this || other.m_count == 0)
            return;
        int old = m_count;
        SetSizeBlock(m_count + other.m_count);
        std::memcpy(static_cast<void*>(m_data + old), other.m_data, size_t(other.m_count) * sizeof(T));
    }
    void CopyBlock(const KTMeshArray& other) {
        if (&other == this)
            return;
        Changed(0);
        if (other.m_count == 0) {
            m_count = 0;
            return;
        }
        if (other.m_count != m_capacity) {
            std::free(m_data);
            m_data = nullptr;
            m_count = m_capacity = 0;
            Reallocate(other.m_count);
        }
        std::memcpy(static_cast<void*>(m_data), other.m_data, size_t(other.m_count) * sizeof(T));
        m_count = other.m_count;
    }
    // Moves the tail down over n elements; the capacity stays.
    void RemoveAt(int index, int n = 1) {
        if (index < 0 || n <= 0 || index >= m_count)
            return;
        n = std::min(n, m_count - index);
        Changed(index);
        std::memmove(static_cast<void*>(m_data + index), m_data + index + n,
                     size_t(m_count - index - n) * sizeof(T));
        m_count -= n;
    }
    void FreeExtra() {
        if (m_count == m_capacity)
            return;
        if (m_count == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
            return;
        }
        Reallocate(m_count);
    }
    // Makes room for exactly n + grow-by elements when that is at least the capacity.
    void Reserve(int n) {
        int64_t want = int64_t(n) + m_growBy;
        if (want >= m_capacity && want > 0 && want <= INT_MAX && want != m_capacity)
            Reallocate(int(std::max<int64_t>(want, m_count)));
    }
    // Takes the other block's elements and leaves it empty (a load commits its temporary this way).
    void TakeBlock(KTMeshArray& other) {
        Changed(0);
        other.Changed(0);
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        std::swap(m_capacity, other.m_capacity);
    }

protected:
    static void Construct(T* first, int n) {
        std::memset(static_cast<void*>(first), 0, size_t(n) * sizeof(T));
        for (int i = 0; i < n; ++i)
            ::new (static_cast<void*>(first + i)) T;
    }
    // realloc grows large blocks in place where it can, which keeps the small fixed growth steps
    // from copying the whole block each time.
    void Reallocate(int capacity) {
        T* block = static_cast<T*>(std::realloc(m_data, size_t(capacity) * sizeof(T)));
        if (!block)
            throw std::bad_alloc();
        m_data = block;
        m_capacity = capacity;
        m_count = std::min(m_count, capacity);
    }
    void InsertRaw(int index, const T* source, int n) {
        Changed(index);
        int old = m_count;
        if (index >= old) {
            SetSizeBlock(index + n);
        } else {
            SetSizeBlock(old + n);
            std::memmove(static_cast<void*>(m_data + index + n), m_data + index,
                         size_t(old - index) * sizeof(T));
        }
        std::memcpy(static_cast<void*>(m_data + index), source, size_t(n) * sizeof(T));
    }

    // Elements from first on were written, moved or dropped: a watching lookup table hears of it.
    void Changed(int64_t first) {
        if (m_watcher)
            m_watcher->ElementsChanged(first);
    }
    // Set by arrays that keep a position lookup over their elements.
    void WatchWith(KTPositionLookup* lookup) { m_watcher = lookup; }

    T* m_data = nullptr;
    KTPositionLookup* m_watcher = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_growBy;
};

