#pragma once
// KTIntArray: growable array of signed 32-bit integers (style and index maps of shapes, index lists).
// Indices are not checked: callers keep them inside the array.

#include "foundation/KTObject.h"

#include <cstdint>

class KTIntArray : public KTObject {
public:
    KTIntArray() = default;
    KTIntArray(const KTIntArray& other) : KTObject() { Copy(other); }
    KTIntArray& operator=(const KTIntArray& other) {
        Copy(other);
        return *this;
    }
    ~KTIntArray() override;

    // Stored: the element count (the archive's count encoding), then each element as 32 bits.
    void Serialize(KTArchive& ar) override;

    int GetSize() const { return m_size; }
    int GetCount() const { return m_size; }
    int GetCapacity() const { return m_capacity; }
    int GetUpperBound() const { return m_size - 1; }
    bool IsEmpty() const { return m_size == 0; }
    int32_t* GetData() { return m_data; }
    const int32_t* GetData() const { return m_data; }
    int32_t GetAt(int index) const { return m_data[index]; }
    int32_t& operator[](int index) { return m_data[index]; }
    int32_t operator[](int index) const { return m_data[index]; }

    // A grow-by other than -1 is stored first; 0 means growth by size / 8 (4..1024). New elements are not
    // initialised; size 0 frees the block.
    void SetSize(int newSize, int growBy = -1);
    void SetAt(int index, int32_t value) { m_data[index] = value; }
    void SetAtGrow(int index, int32_t value);
    // Appends value; answers the old size.
    int Add(int32_t value);
    // Appends other's elements; answers the old size.
    int Append(const KTIntArray& other);
    void Copy(const KTIntArray& other);
    // count copies of value at index (the array grows to index + count when index is at or past the end).
    void InsertAt(int index, int32_t value, int count = 1);
    void InsertAt(int index, const KTIntArray& other);
    void RemoveAt(int index, int count = 1);
    void RemoveAll() { SetSize(0); }
    // Capacity down to the size.
    void FreeExtra();

private:
    int32_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_capacity = 0;
    int32_t m_growBy = 64;
};
