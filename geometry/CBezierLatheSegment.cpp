// CBezierLatheSegment and its array: filling from a profile segment, bounds, products and records.

#include "geometry/CBezierLatheSegment.h"

#include <algorithm>
#include <climits>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/PolynomialSolver.h"
#include "geometry/CBezierPathSegment.h"

// Turns one segment of a profile curve into cubic coefficients in x and y, derives bounds and
// coefficient products from them, and keeps such records in a growable list that can be archived.
// Filling a record sets the coefficients first and derives the rest last, so code that changes a
// coefficient directly has to run both updates again. Loading takes the bounds from the archive
// but recomputes the products. The list ignores a negative index when it sets, inserts or removes.
KT_IMPLEMENT_SERIAL(CBezierLatheSegment, KTObject,
                    KT_VERSIONABLE_SCHEMA | CBezierLatheSegment::kArchiveVersion)
KT_IMPLEMENT_SERIAL(CBezierLatheSegmentArray, KTObject,
                    KT_VERSIONABLE_SCHEMA | CBezierLatheSegmentArray::kArchiveVersion)

namespace {

// The range of a cubic coordinate over [0, 1]: the ends and every stationary point inside.
void CubicRange(double a, double b, double c, double d, double& low, double& high) {
    const auto at = [&](double t) { return ((a * t + b) * t + c) * t + d; };
    low = std::min(at(0.0), at(1.0));
    high = std::max(at(0.0), at(1.0));
    double roots[2];
    // The derivative 3a t^2 + 2b t + c is zero where the coordinate turns. For a = 1, b = -3, c =
    // 2, d = 0 both ends give 0, but the root near 0.423 gives about 0.385, so the range is 0 to
    // 0.385; the other root, near 1.577, lies outside the segment and is skipped.
    const int n = SolveQuadratic(3.0 * a, 2.0 * b, c, roots);
    for (int i = 0; i < n; ++i) {
        if (roots[i] >= 0.0 && roots[i] <= 1.0) {
            const double v = at(roots[i]);
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
}

} // namespace

void CBezierLatheSegment::SetFromPathSegment(const CBezierPathSegment& segment) {
    const CVector s = segment.GetStartPoint();
    const CVector e = segment.GetEndPoint();
    // Cleared first, so a record that is filled again keeps no straight or gap bit from its former
    // segment.
    flags = 0;
    SetGap(segment.IsGap());
    if (segment.IsStraight()) {
        SetStraight(true);
        // A line needs no square or cubic term: from (1, 2) to (4, 6), c is (3, 4) and d is (1,
        // 2), so t = 0 gives the start and t = 1 the end. The z of the points is dropped.
        a = b = CVector2D();
        c = CVector2D(e.x - s.x, e.y - s.y);
        d = CVector2D(s.x, s.y);
    } else {
        // The matrix row is the power of t and the column the coordinate, so row 3 fills the cubic
        // term and row 0 the constant.
        const CMatrix m = segment.GetCoefficients();
        a = CVector2D(m.m[3][0], m.m[3][1]);
        b = CVector2D(m.m[2][0], m.m[2][1]);
        c = CVector2D(m.m[1][0], m.m[1][1]);
        d = CVector2D(m.m[0][0], m.m[0][1]);
    }
    UpdateBounds();
    UpdateProducts();
}

void CBezierLatheSegment::UpdateBounds() {
    CubicRange(a.x, b.x, c.x, d.x, minX, maxX);
    CubicRange(a.y, b.y, c.y, d.y, minY, maxY);
}

void CBezierLatheSegment::UpdateProducts() {
    // The order must match the Product enumeration, since readers index the array by it. The
    // enumeration ends at dxdx and has no entry for the square of d.y.
    const double values[kProductCount] = {a.x * a.x, a.y * a.y, a.x * b.x, a.y * b.y, a.x * c.x,
                                          a.y * c.y, a.x * d.x, a.y * d.y, b.x * b.x, b.y * b.y,
                                          b.x * c.x, b.y * c.y, b.x * d.x, b.y * d.y, c.x * c.x,
                                          c.y * c.y, c.x * d.x, c.y * d.y, d.x * d.x};
    std::copy(values, values + kProductCount, products);
}

void CBezierLatheSegment::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        a.Serialize(ar);
        b.Serialize(ar);
        c.Serialize(ar);
        d.Serialize(ar);
        // The load below reads these fields in the same order; changing one side alone would mix
        // up the bounds.
        ar << flags << maxY << minY << maxX << minX;
        return;
    }
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    a.Serialize(ar);
    b.Serialize(ar);
    c.Serialize(ar);
    d.Serialize(ar);
    ar >> flags >> maxY >> minY >> maxX >> minX;
    UpdateProducts();
}

// --- The array

void CBezierLatheSegmentArray::SetSize(int count) {
    if (count <= 0) {
        // Swapping with an empty temporary gives the memory back, which clearing the vector would
        // not guarantee.
        std::vector<CBezierLatheSegment>().swap(m_records);
        return;
    }
    m_records.resize(size_t(count));
}

void CBezierLatheSegmentArray::SetAtGrow(int index, const CBezierLatheSegment& record) {
    if (index < 0)
        return;
    // With 3 records and index 5 the list grows to 6, and records 3 and 4 stay zero.
    if (index >= GetSize())
        SetSize(index + 1);
    m_records[size_t(index)] = record;
}

int CBezierLatheSegmentArray::Add(const CBezierLatheSegment& record) {
    m_records.push_back(record);
    return GetSize() - 1;
}

void CBezierLatheSegmentArray::InsertAt(int index, const CBezierLatheSegment& record, int count) {
    if (index < 0 || count <= 0)
        return;
    if (index > GetSize())
        SetSize(index);
    m_records.insert(m_records.begin() + index, size_t(count), record);
}

void CBezierLatheSegmentArray::InsertAt(int index, const CBezierLatheSegmentArray& other) {
    if (index < 0 || other.m_records.empty())
        return;
    if (index > GetSize())
        SetSize(index);
    // The other list may be this one, and a vector must not insert a range of its own elements, so
    // the records are copied first.
    const std::vector<CBezierLatheSegment> copy = other.m_records;
    m_records.insert(m_records.begin() + index, copy.begin(), copy.end());
}

void CBezierLatheSegmentArray::RemoveAt(int index, int count) {
    if (index < 0 || count <= 0 || index >= GetSize())
        return;
    // The end is cut to the size: with 5 records, index 3 and count 10, records 3 and 4 go.
    const int end = std::min(GetSize(), index + count);
    m_records.erase(m_records.begin() + index, m_records.begin() + end);
}

void CBezierLatheSegmentArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        ar.WriteDWord(uint32_t(m_records.size()));
        for (CBezierLatheSegment& record : m_records)
            record.Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    const uint32_t count = ar.ReadDWord();
    // GetSize returns an int, so a count beyond INT_MAX could not be represented.
    if (count > uint32_t(INT_MAX))
        ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
    // Records are added as they are read, so a count the data does not hold allocates nothing large.
    std::vector<CBezierLatheSegment> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        CBezierLatheSegment record;
        record.Serialize(ar);
        loaded.push_back(record);
    }
    // The records are replaced only after all have been read, so an exception on the way leaves
    // the old list as it was.
    m_records.swap(loaded);
}
