#pragma once
// KTPointArray: the growable array of integer points a shape keeps its vertices in.

#include <cstdint>

#include "foundation/KTIntPoint.h"
#include "foundation/KTObject.h"

class KTPointArray : public KTObject {
    KT_DECLARE_SERIAL(KTPointArray)
public:
    KTPointArray() = default;
    KTPointArray(const KTPointArray& other);
    KTPointArray& operator=(const KTPointArray& other);
    ~KTPointArray() override;

    // n points; growing allocates max(n, capacity + max(growBy, capacity / 2)) and copies; 0 frees the
    // storage. A negative growBy keeps the present value.
    void SetSize(int n, int growBy = -1);
    void SetAtGrow(int index, const KTIntPoint& point);
    int Add(const KTIntPoint& point);
    void RemoveAll() { SetSize(0); }
    // Gives back the capacity beyond the count.
    void FreeExtra();
    int GetCapacity() const { return m_capacity; }

    int GetCount() const { return m_count; }
    int GetSize() const { return m_count; }
    KTIntPoint* GetData() { return m_data; }
    const KTIntPoint* GetData() const { return m_data; }
    KTIntPoint& operator[](int index) { return m_data[index]; }
    const KTIntPoint& operator[](int index) const { return m_data[index]; }
    // A copy of the point, or (0, 0) for an index outside the array.
    KTIntPoint GetAt(int index) const;
    bool IsValidIndex(int64_t index) const { return index >= 0 && index < m_count; }

    // Version 1: count, then x and y of every point.
    void Serialize(KTArchive& ar) override;

private:
    KTIntPoint* m_data = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_growBy = 256;
};
