#pragma once
// The element block behind the engine's value arrays (material records, projected vertices, flat
// points): count, capacity and grow-by with the growth, insertion and removal rules those arrays
// share. Elements are copied one at a time. The capacity is the one those rules give; the block
// behind it grows at least twofold, so that adding elements one at a time copies each a bounded
// number of times.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

template <class T> class KTValueBlock {
public:
    KTValueBlock() = default;
    KTValueBlock(const KTValueBlock&) = delete;
    KTValueBlock& operator=(const KTValueBlock&) = delete;

    int GetSize() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowBy() const { return m_growBy; }
    T* GetData() { return m_data.get(); }
    const T* GetData() const { return m_data.get(); }
    T& operator[](int i) { return m_data[size_t(i)]; }
    const T& operator[](int i) const { return m_data[size_t(i)]; }

    // newCount 0 (or less) frees the block. Without a block exactly newCount elements are allocated;
    // when the capacity is too small the new capacity is capacity + grow-by, or newCount when larger.
    // Elements gained inside the old capacity keep what they held. A growBy other than -1 replaces
    // the grow-by.
    void SetSize(int newCount, int growBy = -1) {
        if (growBy != -1)
            m_growBy = growBy;
        if (newCount <= 0) {
            m_data.reset();
            m_count = m_capacity = m_allocated = 0;
            return;
        }
        if (!m_data) {
            m_data = Allocate(newCount);
            m_capacity = m_allocated = newCount;
        } else if (newCount > m_capacity) {
            const int64_t grown = int64_t(m_capacity) + std::max(m_growBy, 0);
            const int capacity = int(std::min<int64_t>(std::max<int64_t>(grown, newCount), INT32_MAX));
            if (capacity > m_allocated) {
                const int64_t doubled = 2 * int64_t(m_allocated);
                int allocated = int(std::min<int64_t>(std::max<int64_t>(doubled, capacity), INT32_MAX));
                std::unique_ptr<T[]> block;
                try {
                    block = Allocate(allocated);
                } catch (const std::bad_alloc&) {
                    // Without room to spare, the capacity alone.
                    allocated = capacity;
                    block = Allocate(allocated);
                }
                for (int i = 0; i < m_count; ++i)
                    block[size_t(i)] = m_data[size_t(i)];
                m_data = std::move(block);
                m_allocated = allocated;
            } else {
                // What a block of the new capacity would hold past the count.
                for (int i = m_count; i < capacity; ++i)
                    m_data[size_t(i)] = T();
            }
            m_capacity = capacity;
        }
        m_count = newCount;
    }
    // The block shrinks to exactly the count (freed when the count is 0).
    void FreeExtra() {
        if (m_allocated == m_count)
            return;
        if (m_count == 0) {
            m_data.reset();
            m_capacity = m_allocated = 0;
            return;
        }
        std::unique_ptr<T[]> block = Allocate(m_count);
        for (int i = 0; i < m_count; ++i)
            block[size_t(i)] = m_data[size_t(i)];
        m_data = std::move(block);
        m_capacity = m_allocated = m_count;
    }
    // Grows to index + 1 when needed and stores e.
    void SetAtGrow(int index, const T& e) {
        if (index >= m_count)
            SetSize(index + 1);
        m_data[size_t(index)] = e;
    }
    // Below the count the elements from index move up by n (last first), else the array grows to
    // index + n; then n copies of e are written from index on.
    void InsertAt(int index, const T& e, int n) {
        if (n <= 0 || index < 0)
            return;
        const T copy = e; // e may live in the block
        if (index < m_count) {
            const int old = m_count;
            SetSize(m_count + n);
            for (int i = old - 1; i >= index; --i)
                m_data[size_t(i + n)] = m_data[size_t(i)];
        } else {
            SetSize(index + n);
        }
        for (int i = 0; i < n; ++i)
            m_data[size_t(index + i)] = copy;
    }
    // Inserts the other block's elements at index, in order.
    void InsertAt(int index, const KTValueBlock& other) {
        if (other.m_count == 0 || index < 0)
            return;
        if (&other == this) {
            KTValueBlock copy;
            copy.CopyFrom(other);
            InsertAt(index, copy);
            return;
        }
        InsertAt(index, other.m_data[0], other.m_count);
        for (int i = 0; i < other.m_count; ++i)
            m_data[size_t(index + i)] = other.m_data[size_t(i)];
    }
    // The elements behind the run move down by n; the capacity stays.
    void RemoveAt(int index, int n) {
        if (index < 0 || n <= 0 || index >= m_count)
            return;
        n = std::min(n, m_count - index);
        for (int i = index + n; i < m_count; ++i)
            m_data[size_t(i - n)] = m_data[size_t(i)];
        m_count -= n;
    }
    void CopyFrom(const KTValueBlock& other) {
        if (&other == this)
            return;
        SetSize(0);
        SetSize(other.m_count);
        for (int i = 0; i < other.m_count; ++i)
            m_data[size_t(i)] = other.m_data[size_t(i)];
    }

private:
    static std::unique_ptr<T[]> Allocate(int n) { return std::unique_ptr<T[]>(new T[size_t(n)]()); }

    std::unique_ptr<T[]> m_data;
    int m_count = 0;
    int m_capacity = 0;
    // Elements in the block, at least the capacity.
    int m_allocated = 0;
    int m_growBy = 64;
};
