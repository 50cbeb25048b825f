/*
 * Every operation forwards to a single KTValueBlock, the array's only state, so bounds, growth and
 * storage follow that block's rules and this class adds just value-style copying and two ways to
 * read a record, by reference or by copy.
 */
#pragma once
// The vector engine's per-surface material record (diffuse, reflection and highlight colour and
// shininess) and the growable array polygons find their records in by material index.

#include "movie/KTColorRGBA.h"
#include "render/KTValueBlock.h"

struct MaterialRecord {
    KTColorRGBA diffuse;
    KTColorRGBA reflection;
    KTColorRGBA highlight;
    // A record made without values starts with a shininess of 64, not zero.
    float shininess = 64.0f;
};

class MaterialRecordArray {
public:
    // Has to be declared, since the copy constructor below suppresses the implicit default one.
    MaterialRecordArray() = default;
    MaterialRecordArray(const MaterialRecordArray& other) { m_block.CopyFrom(other.m_block); }
    MaterialRecordArray& operator=(const MaterialRecordArray& other) {
        m_block.CopyFrom(other.m_block);
        return *this;
    }

    int GetSize() const { return m_block.GetSize(); }
    int GetCapacity() const { return m_block.GetCapacity(); }
    MaterialRecord* GetData() { return m_block.GetData(); }
    MaterialRecord& operator[](int i) { return m_block[i]; }
    const MaterialRecord& operator[](int i) const { return m_block[i]; }

    void SetSize(int n, int growBy = -1) { m_block.SetSize(n, growBy); }
    void FreeExtra() { m_block.FreeExtra(); }
    // Assigns the record to the caller's own, so later changes to the array don't reach it, unlike
    // the reference operator[] returns.
    void GetAt(MaterialRecord& out, int i) const { out = m_block[i]; }
    void SetAtGrow(int i, const MaterialRecord& r) { m_block.SetAtGrow(i, r); }
    void InsertAt(int i, const MaterialRecord& r, int n = 1) { m_block.InsertAt(i, r, n); }
    void InsertAt(int i, const MaterialRecordArray& other) { m_block.InsertAt(i, other.m_block); }
    void RemoveAt(int i, int n = 1) { m_block.RemoveAt(i, n); }

private:
    KTValueBlock<MaterialRecord> m_block;
};
