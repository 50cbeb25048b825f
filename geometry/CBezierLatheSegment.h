#pragma once
// CBezierLatheSegment: one segment of a lathe's profile in power form, x(t) = a.x t^3 + b.x t^2 + c.x t
// + d.x and y(t) alike for t in [0, 1], with the exact bounds of the curve and the coefficient products
// the lathe's ray and inside tests use. CBezierLatheSegmentArray keeps the records of a profile in order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/CVector.h"
#include "foundation/KTObject.h"

class CBezierPathSegment;

class CBezierLatheSegment : public KTObject {
    KT_DECLARE_SERIAL(CBezierLatheSegment)
public:
    static constexpr uint32_t kArchiveVersion = 1;
    // Flags.
    static constexpr int32_t kStraight = 0x1;
    static constexpr int32_t kGap = 0x2;
    // The products, in their stored order.
    enum Product : int {
        axax,
        ayay,
        axbx,
        ayby,
        axcx,
        aycy,
        axdx,
        aydy,
        bxbx,
        byby,
        bxcx,
        bycy,
        bxdx,
        bydy,
        cxcx,
        cycy,
        cxdx,
        cydy,
        dxdx,
        kProductCount
    };

    CBezierLatheSegment() = default;
    CBezierLatheSegment(const CBezierLatheSegment&) = default;
    CBezierLatheSegment& operator=(const CBezierLatheSegment&) = default;
    ~CBezierLatheSegment() override = default;

    // Version 1: the four coefficient vectors, the flags and the bounds; loading recomputes the products.
    void Serialize(KTArchive& ar) override;

    // The coefficients, flags, bounds and products of a profile segment.
    void SetFromPathSegment(const CBezierPathSegment& segment);
    void UpdateBounds();
    void UpdateProducts();

    bool IsStraight() const { return (flags & kStraight) != 0; }
    bool IsGap() const { return (flags & kGap) != 0; }
    void SetStraight(bool on) { flags = on ? (flags | kStraight) : (flags & ~kStraight); }
    void SetGap(bool on) { flags = on ? (flags | kGap) : (flags & ~kGap); }

    double X(double t) const { return ((a.x * t + b.x) * t + c.x) * t + d.x; }
    double Y(double t) const { return ((a.y * t + b.y) * t + c.y) * t + d.y; }
    double DX(double t) const { return (3.0 * a.x * t + 2.0 * b.x) * t + c.x; }
    double DY(double t) const { return (3.0 * a.y * t + 2.0 * b.y) * t + c.y; }

    CVector2D a, b, c, d;
    int32_t flags = 0;
    double maxY = 0.0, minY = 0.0, maxX = 0.0, minX = 0.0;
    double products[kProductCount] = {};
};

class CBezierLatheSegmentArray : public KTObject {
    KT_DECLARE_SERIAL(CBezierLatheSegmentArray)
public:
    static constexpr uint32_t kArchiveVersion = 1;

    CBezierLatheSegmentArray() = default;
    CBezierLatheSegmentArray(const CBezierLatheSegmentArray&) = default;
    CBezierLatheSegmentArray& operator=(const CBezierLatheSegmentArray&) = default;
    ~CBezierLatheSegmentArray() override = default;

    // Version 1: the count, then each record's own record.
    void Serialize(KTArchive& ar) override;

    int GetSize() const { return int(m_records.size()); }
    // New records are zero; size 0 frees the block.
    void SetSize(int count);
    void SetAtGrow(int index, const CBezierLatheSegment& record);
    int Add(const CBezierLatheSegment& record);
    void InsertAt(int index, const CBezierLatheSegment& record, int count = 1);
    void InsertAt(int index, const CBezierLatheSegmentArray& other);
    void RemoveAt(int index, int count = 1);
    void Reserve(int count) { m_records.reserve(size_t(std::max(count, 0))); }
    void FreeExtra() { m_records.shrink_to_fit(); }
    void Copy(const CBezierLatheSegmentArray& other) { m_records = other.m_records; }
    void RemoveAll() { SetSize(0); }
    CBezierLatheSegment& ElementAt(int i) { return m_records[size_t(i)]; }
    const CBezierLatheSegment& ElementAt(int i) const { return m_records[size_t(i)]; }
    CBezierLatheSegment* GetData() { return m_records.data(); }

private:
    std::vector<CBezierLatheSegment> m_records;
};
