#pragma once
// KTArray: a growable array of plain values, stored by value in one block, copied bitwise and archived
// as one raw block (a count, then the elements' bytes, little-endian). It has no class record of its own.

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTObject.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <class TYPE, class ARG_TYPE = TYPE> class KTArray : public KTObject {
    static_assert(std::is_trivially_copyable_v<TYPE>, "KTArray copies its elements bitwise");
    static_assert(std::endian::native == std::endian::little, "the raw archive form is little-endian");

public:
    KTArray() = default;
    KTArray(const KTArray&) = delete;
    KTArray& operator=(const KTArray&) = delete;
    ~KTArray() override { std::free(m_pData); }

    int GetSize() const { return m_nSize; }
    int GetUpperBound() const { return m_nSize - 1; }
    int GetMaxSize() const { return m_nMaxSize; }

    // Resizes; new elements are zero-filled, then default-constructed. growBy -1 keeps the step.
    void SetSize(int newSize, int growBy = -1);
    void RemoveAll() { SetSize(0); }

    TYPE GetAt(int index) const { return m_pData[index]; }
    void SetAt(int index, ARG_TYPE value) { m_pData[index] = value; }
    TYPE& ElementAt(int index) { return m_pData[index]; }
    const TYPE& ElementAt(int index) const { return m_pData[index]; }
    TYPE* GetData() { return m_pData; }
    const TYPE* GetData() const { return m_pData; }
    TYPE& operator[](int index) { return m_pData[index]; }
    const TYPE& operator[](int index) const { return m_pData[index]; }

    void SetAtGrow(int index, ARG_TYPE value) {
        if (index >= m_nSize)
            SetSize(index + 1);
        m_pData[index] = value;
    }
    int Add(ARG_TYPE value) {
        int index = m_nSize;
        SetAtGrow(index, value);
        return index;
    }
    // Moves the following elements down; the block keeps its capacity.
    void RemoveAt(int index, int count = 1) {
        int after = m_nSize - (index + count);
        if (after > 0)
            std::memmove(m_pData + index, m_pData + index + count, size_t(after) * sizeof(TYPE));
        m_nSize -= count;
    }

    void Serialize(KTArchive& ar) override;

protected:
    static void Construct(TYPE* first, int count) {
        std::memset(static_cast<void*>(first), 0, size_t(count) * sizeof(TYPE));
        for (int i = 0; i < count; ++i)
            ::new (static_cast<void*>(first + i)) TYPE;
    }
    static TYPE* Allocate(int count) {
        void* block = std::malloc(size_t(count) * sizeof(TYPE));
        if (!block)
            throw std::bad_alloc();
        return static_cast<TYPE*>(block);
    }

    TYPE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 64;
};

template <class TYPE, class ARG_TYPE> void KTArray<TYPE, ARG_TYPE>::SetSize(int newSize, int growBy) {
    if (growBy != -1)
        m_nGrowBy = growBy;
    if (newSize <= 0) {
        std::free(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
        return;
    }
    if (!m_pData) {
        // The first block holds at least one step.
        int capacity = std::max(newSize, m_nGrowBy);
        m_pData = Allocate(capacity);
        Construct(m_pData, newSize);
        m_nSize = newSize;
        m_nMaxSize = capacity;
        return;
    }
    if (newSize <= m_nMaxSize) {
        if (newSize > m_nSize)
            Construct(m_pData + m_nSize, newSize - m_nSize);
        m_nSize = newSize;
        return;
    }
    int step = m_nGrowBy;
    if (step == 0)
        step = std::clamp(m_nSize / 8, 4, 1024);
    int capacity = m_nMaxSize > INT_MAX - step ? newSize : std::max(newSize, m_nMaxSize + step);
    TYPE* block = Allocate(capacity);
    std::memcpy(static_cast<void*>(block), m_pData, size_t(m_nSize) * sizeof(TYPE));
    Construct(block + m_nSize, newSize - m_nSize);
    std::free(m_pData);
    m_pData = block;
    m_nSize = newSize;
    m_nMaxSize = capacity;
}

template <class TYPE, class ARG_TYPE> void KTArray<TYPE, ARG_TYPE>::Serialize(KTArchive& ar) {
    // Raw blocks go through the archive in pieces that fit its 32-bit byte counts.
    constexpr size_t kMaxPiece = size_t(1) << 30;
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(m_nSize));
        const char* bytes = reinterpret_cast<const char*>(m_pData);
        for (size_t left = size_t(m_nSize) * sizeof(TYPE); left;) {
            size_t piece = std::min(left, kMaxPiece);
            ar.Write(bytes, uint32_t(piece));
            bytes += piece;
            left -= piece;
        }
        return;
    }
    const uint32_t count = ar.ReadCount();
    if (count > uint32_t(INT_MAX))
        ThrowArchiveException(KTArchiveException::endOfFile);
    // The array grows with the data that really arrives (doubling from 64 KB), so a hostile count
    // never allocates much more than the input holds; a stream that ends early raises cause 3.
    const int firstPiece = int(std::max<size_t>(1, (size_t(1) << 16) / sizeof(TYPE)));
    int done = 0;
    if (count == 0)
        SetSize(0);
    while (done < int(count)) {
        int step = std::min(int(count) - done, std::max(firstPiece, done));
        SetSize(done + step);
        char* bytes = reinterpret_cast<char*>(m_pData + done);
        for (size_t left = size_t(step) * sizeof(TYPE); left;) {
            size_t piece = std::min(left, kMaxPiece);
            if (ar.Read(bytes, uint32_t(piece)) != piece)
                ThrowArchiveException(KTArchiveException::endOfFile);
            bytes += piece;
            left -= piece;
        }
        done += step;
    }
}
