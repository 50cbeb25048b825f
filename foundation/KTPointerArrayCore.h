#pragma once
// The growable pointer array shared by KTPtrArray and KTObArray: one block of element slots that
// grows by the grow-by step (or an automatic step), never shrinks except through FreeExtra or a
// size of 0, and never owns what its elements point to. Indexes are not checked.

#include "foundation/KTCheck.h"
#include "foundation/KTObject.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

// Capacity of an array block that must hold newSize elements when it holds maxSize slots now:
// maxSize + step, or newSize when that is larger. The step is growBy, or when growBy is 0 the current
// size / 8 clamped to 4 ... 1024.
inline int KTArrayNewCapacity(int size, int maxSize, int growBy, int newSize) {
    int step = growBy;
    if (step == 0) {
        step = size / 8;
        if (step < 4)
            step = 4;
        else if (step > 1024)
            step = 1024;
    }
    int64_t capacity = int64_t(maxSize) + step;
    if (capacity < newSize)
        capacity = newSize;
    return capacity > INT_MAX ? INT_MAX : int(capacity);
}

template <class T> class KTPointerArrayCore : public KTObject {
    static_assert(std::is_pointer_v<T>, "elements are pointers, copied bitwise");

public:
    using ElementType = T;

    explicit KTPointerArrayCore(int growBy) : m_growBy(growBy) {}
    KTPointerArrayCore(const KTPointerArrayCore&) = delete;
    KTPointerArrayCore& operator=(const KTPointerArrayCore&) = delete;
    ~KTPointerArrayCore() override { std::free(m_data); }

    int GetSize() const { return m_size; }
    int GetCount() const { return m_size; }
    int GetUpperBound() const { return m_size - 1; }
    bool IsEmpty() const { return m_size == 0; }
    // Number of slots in the block.
    int GetMaxSize() const { return m_maxSize; }
    int GetGrowBy() const { return m_growBy; }

    T GetAt(int index) const { return m_data[index]; }
    T& ElementAt(int index) { return m_data[index]; }
    T operator[](int index) const { return m_data[index]; }
    T& operator[](int index) { return m_data[index]; }
    const T* GetData() const { return m_data; }
    T* GetData() { return m_data; }

    // growBy -1 keeps the current step. Size 0 frees the block; slots added are null.
    void SetSize(int newSize, int growBy = -1) {
        KT_CHECK(newSize >= 0);
        if (growBy != -1)
            m_growBy = growBy;
        if (newSize <= 0) {
            std::free(m_data);
            m_data = nullptr;
            m_size = m_maxSize = 0;
        } else if (!m_data) {
            m_data = static_cast<T*>(std::calloc(size_t(newSize), sizeof(T)));
            if (!m_data)
                throw std::bad_alloc();
            m_size = m_maxSize = newSize;
        } else if (newSize <= m_maxSize) {
            if (newSize > m_size)
                ClearSlots(m_size, newSize - m_size);
            m_size = newSize;
        } else {
            int capacity = KTArrayNewCapacity(m_size, m_maxSize, m_growBy, newSize);
            void* block = std::realloc(m_data, size_t(capacity) * sizeof(T));
            if (!block)
                throw std::bad_alloc();
            m_data = static_cast<T*>(block);
            ClearSlots(m_size, newSize - m_size);
            m_maxSize = capacity;
            m_size = newSize;
        }
    }

    void RemoveAll() { SetSize(0); }

    // The index must be below the size.
    void SetAt(int index, T element) {
        KT_CHECK(index >= 0 && index < m_size);
        m_data[index] = element;
    }

    // Grows to index + 1 first when the index is at or past the end (the gap is null).
    void SetAtGrow(int index, T element) {
        KT_CHECK(index >= 0);
        if (index >= m_size)
            SetSize(index + 1);
        m_data[index] = element;
    }

    // Appends one element; returns its index.
    int Add(T element) {
        int index = m_size;
        SetAtGrow(index, element);
        return index;
    }

    // Opens count slots at the index (past the end: the gap is null) and fills them with element.
    void InsertAt(int index, T element, int count = 1) {
        KT_CHECK(index >= 0 && count > 0);
        OpenSlots(index, count);
        for (int i = 0; i < count; ++i)
            m_data[index + i] = element;
    }

    // Inserts all elements of other at the index, in their order.
    void InsertAt(int index, const KTPointerArrayCore& other) {
        KT_CHECK(index >= 0);
        if (other.m_size <= 0)
            return;
        if (&other == this) {
            std::vector<T> copy(m_data, m_data + m_size);
            OpenSlots(index, int(copy.size()));
            std::memcpy(m_data + index, copy.data(), copy.size() * sizeof(T));
            return;
        }
        OpenSlots(index, other.m_size);
        std::memcpy(m_data + index, other.m_data, size_t(other.m_size) * sizeof(T));
    }

    // Moves the tail down over count elements from the index; the block keeps its capacity.
    void RemoveAt(int index, int count = 1) {
        KT_CHECK(index >= 0 && count >= 0 && index + count <= m_size);
        int tail = m_size - (index + count);
        if (tail > 0)
            std::memmove(m_data + index, m_data + index + count, size_t(tail) * sizeof(T));
        m_size -= count;
    }

    // Appends the other array's elements; returns the index of the first one (the old size).
    int Append(const KTPointerArrayCore& other) {
        int oldSize = m_size;
        int otherSize = other.m_size;
        SetSize(oldSize + otherSize);
        if (otherSize > 0)
            std::memmove(m_data + oldSize, other.m_data, size_t(otherSize) * sizeof(T));
        return oldSize;
    }

    // Makes this array the same size as other with the same elements.
    void Copy(const KTPointerArrayCore& other) {
        if (&other == this)
            return;
        SetSize(other.m_size);
        if (other.m_size > 0)
            std::memcpy(m_data, other.m_data, size_t(other.m_size) * sizeof(T));
    }

    // Shrinks the block to exactly the size (frees it when the array is empty).
    void FreeExtra() {
        if (m_size == m_maxSize)
            return;
        if (m_size == 0) {
            std::free(m_data);
            m_data = nullptr;
            m_maxSize = 0;
            return;
        }
        void* block = std::realloc(m_data, size_t(m_size) * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        m_data = static_cast<T*>(block);
        m_maxSize = m_size;
    }

protected:
    void ClearSlots(int from, int count) {
        if (count > 0)
            std::memset(static_cast<void*>(m_data + from), 0, size_t(count) * sizeof(T));
    }

    // Makes room for count slots at the index; the opened slots are null.
    void OpenSlots(int index, int count) {
        int oldSize = m_size;
        if (index >= oldSize) {
            SetSize(index + count);
            return;
        }
        SetSize(oldSize + count);
        std::memmove(m_data + index + count, m_data + index, size_t(oldSize - index) * sizeof(T));
        ClearSlots(index, count);
    }

    T* m_data = nullptr;
    int m_size = 0;
    int m_maxSize = 0;
    int m_growBy;
};
