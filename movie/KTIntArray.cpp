/*
 * Keeps 32-bit integers in one heap block that SetSize alone allocates and enlarges, apart from
 * FreeExtra, which trims it. Adding, inserting, copying and loading go through SetSize first and
 * then fill the new elements. Growth moves the block, so pointers from GetData and references from
 * operator[] do not outlive it.
 */
#include "movie/KTIntArray.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

#include <algorithm>
#include <cstring>

KTIntArray::~KTIntArray() {
    delete[] m_data;
}

void KTIntArray::SetSize(int newSize, int growBy) {
    if (growBy != -1)
        m_growBy = growBy;
    // Size 0 or less frees the block, while shrinking to a positive size keeps it and its
    // capacity.
    if (newSize <= 0) {
        delete[] m_data;
        m_data = nullptr;
        m_size = m_capacity = 0;
        return;
    }
    if (m_data == nullptr) {
        m_data = new int32_t[size_t(newSize)];
        m_capacity = newSize;
    } else if (newSize > m_capacity) {
        int64_t grow = m_growBy;
        if (grow == 0)
            grow = std::clamp(m_size / 8, 4, 1024);
        // Growth adds at least the grow-by amount: a full array of 100 asked for 101 gets 164 with
        // the default 64, or 112 with grow-by 0. The sum is 64-bit so that it cannot overflow
        // before the limit is applied.
        int64_t capacity = std::max<int64_t>(int64_t(m_capacity) + grow, newSize);
        capacity = std::min<int64_t>(capacity, INT32_MAX);
        // The new block is allocated before the old one is freed, so a failed allocation leaves
        // the elements intact.
        int32_t* data = new int32_t[size_t(capacity)];
        std::memcpy(data, m_data, size_t(m_size) * sizeof(int32_t));
        delete[] m_data;
        m_data = data;
        m_capacity = int32_t(capacity);
    }
    m_size = newSize;
}

// An index past the end leaves the elements between the old end and index uninitialised.
void KTIntArray::SetAtGrow(int index, int32_t value) {
    if (index >= m_size)
        SetSize(index + 1);
    m_data[index] = value;
}

int KTIntArray::Add(int32_t value) {
    int old = m_size;
    SetAtGrow(old, value);
    return old;
}

int KTIntArray::Append(const KTIntArray& other) {
    int old = m_size;
    if (other.m_size == 0)
        return old;
    // other may be this array: its elements are read after the growth, from the same block.
    int count = other.m_size;
    SetSize(old + count);
    std::memmove(m_data + old, other.m_data, size_t(count) * sizeof(int32_t));
    return old;
}

void KTIntArray::Copy(const KTIntArray& other) {
    if (this == &other)
        return;
    // The grow-by setting is not copied; copying an empty array frees this one's block.
    SetSize(other.m_size);
    if (other.m_size > 0)
        std::memcpy(m_data, other.m_data, size_t(other.m_size) * sizeof(int32_t));
}

void KTIntArray::InsertAt(int index, int32_t value, int count) {
    if (count <= 0)
        return;
    // Inserting beyond the end leaves a gap of uninitialised elements before index.
    if (index >= m_size) {
        SetSize(index + count);
    } else {
        int old = m_size;
        SetSize(old + count);
        std::memmove(m_data + index + count, m_data + index, size_t(old - index) * sizeof(int32_t));
    }
    std::fill(m_data + index, m_data + index + count, value);
}

void KTIntArray::InsertAt(int index, const KTIntArray& other) {
    if (other.m_size == 0)
        return;
    if (&other == this) {
        // Opening the gap would shift the very elements still to be read, so inserting an array
        // into itself works from a copy.
        KTIntArray copy(other);
        InsertAt(index, copy);
        return;
    }
    // This opens the gap with a placeholder value that the copy below overwrites.
    InsertAt(index, other.m_data[0], other.m_size);
    std::memcpy(m_data + index, other.m_data, size_t(other.m_size) * sizeof(int32_t));
}

// index + count must not exceed the size, as the count is subtracted unchecked. The capacity stays
// until FreeExtra or a size of 0.
void KTIntArray::RemoveAt(int index, int count) {
    int tail = m_size - (index + count);
    if (tail > 0)
        std::memmove(m_data + index, m_data + index + count, size_t(tail) * sizeof(int32_t));
    m_size -= count;
}

void KTIntArray::FreeExtra() {
    if (m_size == m_capacity)
        return;
    if (m_size == 0) {
        SetSize(0);
        return;
    }
    int32_t* data = new int32_t[size_t(m_size)];
    std::memcpy(data, m_data, size_t(m_size) * sizeof(int32_t));
    delete[] m_data;
    m_data = data;
    m_capacity = m_size;
}

void KTIntArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(m_size));
        for (int i = 0; i < m_size; ++i)
            ar.WriteDWord(uint32_t(m_data[i]));
        return;
    }
    uint32_t count = ar.ReadCount();
    // Sizes are signed 32-bit, so a larger count cannot be represented.
    if (count > uint32_t(INT32_MAX))
        ThrowArchiveException(KTArchiveException::badIndex);
    // Grown by doubling as the values arrive, so a count larger than the data allocates no more than
    // twice what the data fills.
    SetSize(0);
    if (count == 0)
        return;
    SetSize(int(std::min<uint32_t>(count, 4096)));
    for (uint32_t i = 0; i < count; ++i) {
        // For a count of 10000 the size goes 4096, 8192, 10000; the minimum makes it end at
        // exactly count.
        if (int(i) == m_size)
            SetSize(int(std::min<uint64_t>(count, uint64_t(m_size) * 2)));
        m_data[i] = int32_t(ar.ReadDWord());
    }
}
