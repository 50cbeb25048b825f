/*
 * Keeps growable arrays of projected vertices and flat points that can also act as a pool of
 * distinct positions. Plain edits go to the value block and first tell the hash the lowest index
 * they touch, so its bookkeeping stays in step with the elements. The find-or-add calls build the
 * hash on first use, look for a matching stored element, and append and register a new one when
 * none fits. Both arrays are saved and loaded by one shared routine, which leaves the hash out.
 */
#include "render/CClipVectorArray.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

KT_IMPLEMENT_SERIAL(CClipVectorArray, KTObject, KT_VERSIONABLE_SCHEMA | 1)
KT_IMPLEMENT_SERIAL(CVector2DArray, KTObject, KT_VERSIONABLE_SCHEMA | 1)

namespace {

// Version 1, the count, then every record; loading reads the records into a vector that grows as they
// arrive (so a hostile count cannot reserve more than the data holds) and replaces the elements only
// when all were read.
template <class E, class Array> void SerializeRecords(KTArchive& ar, Array& array, KTValueBlock<E>& block) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDWord(uint32_t(block.GetSize()));
        for (int i = 0; i < block.GetSize(); ++i)
            block[i].Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName.GetString());
    const uint32_t count = ar.ReadDWord();
    // Sizes and indexes are int here, so a count above 2147483647 could not be addressed.
    if (count > uint32_t(INT32_MAX))
        ThrowArchiveException(KTArchiveException::endOfFile, ar.m_strFileName.GetString());
    std::vector<E> records;
    records.reserve(std::min<uint32_t>(count, 4096));
    for (uint32_t i = 0; i < count; ++i) {
        E e;
        e.Serialize(ar);
        records.push_back(e);
    }
    // Emptying first also frees the hash. Going straight to the new size would keep the old chains
    // whenever the array did not shrink, and they would then refer to replaced elements.
    array.SetSize(0);
    array.SetSize(int(records.size()));
    for (int i = 0; i < block.GetSize(); ++i)
        block[i] = records[size_t(i)];
}

} // namespace

// ---- CClipVectorArray

CClipVectorArray& CClipVectorArray::operator=(const CClipVectorArray& other) {
    // SetSize(0) would destroy the source of a self-assignment, hence the test. The tolerance is
    // not copied: this array keeps its own.
    if (&other != this) {
        SetSize(0);
        m_block.CopyFrom(other.m_block);
    }
    return *this;
}

void CClipVectorArray::SetSize(int newCount, int growBy) {
    // Growth leaves the existing indexes as they were, so only a shrink is reported. Its entries
    // may stay in the chains, which is why FindOrAdd checks each index against the size.
    if (newCount < GetSize())
        m_hash.ElementsChanged(newCount);
    m_block.SetSize(newCount, growBy);
    if (newCount <= 0)
        FreeHash();
}

void CClipVectorArray::SetAt(int index, const KTProjectedVertex& e) {
    if (index < 0)
        return;
    m_hash.ElementsChanged(index);
    m_block.SetAtGrow(index, e);
    m_block[index].tag = index;
}

int CClipVectorArray::Add(const KTProjectedVertex& e) {
    const int index = GetSize();
    SetAt(index, e);
    return index;
}

void CClipVectorArray::InsertAt(int index, const KTProjectedVertex& e, int n) {
    if (index < 0 || n <= 0)
        return;
    m_hash.ElementsChanged(index);
    m_block.InsertAt(index, e, n);
    // Only the inserted run is numbered: with index 3 and n 2, tags 3 and 4 are written, and the
    // elements moved above them are not renumbered here.
    for (int i = index; i < index + n; ++i)
        m_block[i].tag = i;
}

void CClipVectorArray::InsertAt(int index, const CClipVectorArray& other) {
    if (index < 0 || other.GetSize() == 0)
        return;
    const int n = other.GetSize();
    m_hash.ElementsChanged(index);
    m_block.InsertAt(index, other.m_block);
    for (int i = index; i < index + n; ++i)
        m_block[i].tag = i;
}

// Build receives no elements and only this method pushes entries, so a vertex placed by Add alone
// is not registered for later finds. With the default tolerance, a vertex 0.00001 away on each
// axis returns the stored index, while one 0.00003 away on a single axis is appended.
int CClipVectorArray::FindOrAdd(const KTProjectedVertex& given) {
    const KTProjectedVertex e = given; // the vertex may lie in this array, whose growth frees it
    if (!m_hash.IsBuilt()) {
        if (!BuildHash())
            throw std::bad_alloc();
        // A table made by a find has no known start to the caller's own edits: it walks the chains.
        m_hash.PointsChanged();
    }
    const int found = m_hash.Find(e.x, e.y, e.z, m_tolerance, [&](int32_t i) {
        // Entries left behind by a shrink are skipped.
        if (i >= GetSize())
            return false;
        // The present coordinates are compared, not those the entry was pushed with, so an entry
        // whose element was since overwritten matches only if the new value fits.
        const KTProjectedVertex& s = m_block[i];
        return std::fabs(s.x - e.x) < m_tolerance && std::fabs(s.y - e.y) < m_tolerance &&
               std::fabs(s.z - e.z) < m_tolerance;
    });
    if (found >= 0)
        return found;
    // Add returns the old size as the index, and the entry is pushed under it only once the
    // element exists.
    const int index = Add(e);
    m_hash.Push(e.x, e.y, e.z, index);
    return index;
}

void CClipVectorArray::Serialize(KTArchive& ar) {
    SerializeRecords<KTProjectedVertex>(ar, *this, m_block);
}

KTArchive& operator>>(KTArchive& ar, CClipVectorArray*& array) {
    array = ar.ReadObjectOf<CClipVectorArray>();
    return ar;
}

// ---- CVector2DArray

CVector2DArray& CVector2DArray::operator=(const CVector2DArray& other) {
    if (&other != this) {
        SetSize(0);
        m_block.CopyFrom(other.m_block);
    }
    return *this;
}

void CVector2DArray::SetSize(int newCount, int growBy) {
    const int old = GetSize();
    if (newCount < old)
        m_hash.ElementsChanged(newCount);
    m_block.SetSize(newCount, growBy);
    if (newCount <= 0) {
        FreeHash();
        return;
    }
    // With size 2, SetAt(5, p) comes through here with newCount 6: elements 2 to 5 become (0, 0),
    // then SetAt stores p in element 5.
    for (int i = old; i < newCount; ++i)
        m_block[i] = CVector2D();
}

void CVector2DArray::SetAt(int index, const CVector2D& p) {
    if (index < 0)
        return;
    m_hash.ElementsChanged(index);
    if (index >= GetSize())
        SetSize(index + 1);
    m_block[index] = p;
}

int CVector2DArray::Add(const CVector2D& p) {
    const int index = GetSize();
    SetAt(index, p);
    return index;
}

template <class Match> int CVector2DArray::FindOrAddWith(const CVector2D& given, Match match) {
    const CVector2D p = given; // the point may lie in this array, whose growth frees it
    if (!m_hash.IsBuilt()) {
        if (!BuildHash())
            throw std::bad_alloc();
        // A table made by a find has no known start to the caller's own edits: it walks the chains.
        m_hash.PointsChanged();
    }
    // Flat points use z 0.0 both here and in Push, so a lookup and its entry agree on the
    // position. The tolerance only steers the search; match has the final say, which lets the
    // exact variant refuse a near neighbour.
    const int found = m_hash.Find(p.x, p.y, 0.0, double(kTolerance), [&](int32_t i) {
        return i < GetSize() && match(m_block[i], p);
    });
    if (found >= 0)
        return found;
    const int index = Add(p);
    m_hash.Push(p.x, p.y, 0.0, index);
    return index;
}

int CVector2DArray::FindOrAdd(const CVector2D& p) {
    return FindOrAddWith(p, [](const CVector2D& s, const CVector2D& q) {
        // The difference is rounded before the comparison, so one a hair below the limit can round
        // up to it and be refused.
        return float(std::fabs(s.x - q.x)) < kTolerance && float(std::fabs(s.y - q.y)) < kTolerance;
    });
}

int CVector2DArray::FindOrAddExact(const CVector2D& p) {
    return FindOrAddWith(p, [](const CVector2D& s, const CVector2D& q) { return s.x == q.x && s.y == q.y; });
}

void CVector2DArray::Serialize(KTArchive& ar) {
    SerializeRecords<CVector2D>(ar, *this, m_block);
}

KTArchive& operator>>(KTArchive& ar, CVector2DArray*& array) {
    // The caller's pointer is overwritten; an object it referred to before is not released here.
    array = ar.ReadObjectOf<CVector2DArray>();
    return ar;
}
