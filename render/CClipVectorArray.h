#pragma once
// The vector engine's shared vertex arrays: CClipVectorArray of projected vertices and
// CVector2DArray of flat points. FindOrAdd hands back the index of a stored element that matches
// within the tolerance (the most recently added one of its hash chain), else appends.

#include "foundation/CVector.h"
#include "foundation/KTObject.h"
#include "foundation/KTProjectedVertex.h"
#include "render/KTValueBlock.h"
#include "render/KTVertexHash.h"

class KTArchive;

class CClipVectorArray : public KTObject {
    KT_DECLARE_SERIAL(CClipVectorArray)
public:
    static constexpr double kDefaultTolerance = double(0.00002f);

    CClipVectorArray() = default;
    CClipVectorArray(const CClipVectorArray&) = delete;
    ~CClipVectorArray() override = default;
    // Copies the elements (index words unchanged); the hash is not copied.
    CClipVectorArray& operator=(const CClipVectorArray& other);

    int GetSize() const { return m_block.GetSize(); }
    int GetCount() const { return m_block.GetSize(); }
    int GetCapacity() const { return m_block.GetCapacity(); }
    KTProjectedVertex* GetData() { return m_block.GetData(); }
    KTProjectedVertex& ElementAt(int i) { return m_block[i]; }
    const KTProjectedVertex& ElementAt(int i) const { return m_block[i]; }
    KTProjectedVertex& operator[](int i) { return m_block[i]; }
    const KTProjectedVertex& operator[](int i) const { return m_block[i]; }
    bool IsValidIndex(int64_t i) const { return i >= 0 && i < GetSize(); }
    double GetTolerance() const { return m_tolerance; }
    void SetTolerance(double tolerance) { m_tolerance = tolerance; }
    bool HasHash() const { return m_hash.IsBuilt(); }

    // 0 frees the block and the hash.
    void SetSize(int newCount, int growBy = -1);
    void FreeExtra() { m_block.FreeExtra(); }
    void RemoveAll() { SetSize(0); }
    // Stores e at index (growing) and writes index into its index word.
    void SetAt(int index, const KTProjectedVertex& e);
    int Add(const KTProjectedVertex& e);
    // Writes n copies of e from index on, moving later elements up; each copy's index word is its position.
    void InsertAt(int index, const KTProjectedVertex& e, int n = 1);
    void InsertAt(int index, const CClipVectorArray& other);
    // The hash keeps its entries.
    void RemoveAt(int index, int n = 1) {
        m_hash.ElementsChanged(index);
        m_block.RemoveAt(index, n);
    }

    bool BuildHash() { return m_hash.Build(); }
    void FreeHash() { m_hash.Free(); }
    // Coordinates of elements found into were changed in place: finds walk the hash's chains from here on.
    void PointsChanged() { m_hash.PointsChanged(); }
    // x, y and z each strictly within the tolerance (w, flags and index are not compared).
    int FindOrAdd(const KTProjectedVertex& e);

    // Version 1, count, then every vertex record. The hash is never stored.
    void Serialize(KTArchive& ar) override;

private:
    KTValueBlock<KTProjectedVertex> m_block;
    double m_tolerance = kDefaultTolerance;
    KTVertexHash m_hash;
};

class CVector2DArray : public KTObject {
    KT_DECLARE_SERIAL(CVector2DArray)
public:
    static constexpr float kTolerance = 0.00002f;

    CVector2DArray() = default;
    CVector2DArray(const CVector2DArray&) = delete;
    ~CVector2DArray() override = default;
    CVector2DArray& operator=(const CVector2DArray& other);

    int GetSize() const { return m_block.GetSize(); }
    int GetCount() const { return m_block.GetSize(); }
    int GetCapacity() const { return m_block.GetCapacity(); }
    CVector2D* GetData() { return m_block.GetData(); }
    const CVector2D& ElementAt(int i) const { return m_block[i]; }
    // Copies into an existing element without growing.
    void ElementAt(int i, const CVector2D& p) {
        m_hash.ElementsChanged(i);
        m_block[i] = p;
    }
    CVector2D& operator[](int i) { return m_block[i]; }
    const CVector2D& operator[](int i) const { return m_block[i]; }
    bool IsValidIndex(int64_t i) const { return i >= 0 && i < GetSize(); }
    bool HasHash() const { return m_hash.IsBuilt(); }

    // New elements are (0, 0); 0 frees the block and the hash.
    void SetSize(int newCount, int growBy = -1);
    void FreeExtra() { m_block.FreeExtra(); }
    void RemoveAll() { SetSize(0); }
    void SetAt(int index, const CVector2D& p);
    int Add(const CVector2D& p);
    void InsertAt(int index, const CVector2D& p, int n = 1) {
        m_hash.ElementsChanged(index);
        m_block.InsertAt(index, p, n);
    }
    void InsertAt(int index, const CVector2DArray& other) {
        m_hash.ElementsChanged(index);
        m_block.InsertAt(index, other.m_block);
    }
    void RemoveAt(int index, int n = 1) {
        m_hash.ElementsChanged(index);
        m_block.RemoveAt(index, n);
    }

    bool BuildHash() { return m_hash.Build(); }
    void FreeHash() { m_hash.Free(); }
    // Points found into were changed in place: finds walk the hash's chains from here on.
    void PointsChanged() { m_hash.PointsChanged(); }
    // Differences rounded to single precision, each strictly below 0.00002.
    int FindOrAdd(const CVector2D& p);
    // x and y exactly equal.
    int FindOrAddExact(const CVector2D& p);

    void Serialize(KTArchive& ar) override;

private:
    template <class Match> int FindOrAddWith(const CVector2D& p, Match match);

    KTValueBlock<CVector2D> m_block;
    KTVertexHash m_hash;
};

KTArchive& operator>>(KTArchive& ar, CClipVectorArray*& array);
KTArchive& operator>>(KTArchive& ar, CVector2DArray*& array);
