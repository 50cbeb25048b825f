#include "geometry/CMeshTriangleArray.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "geometry/KTMeshArrayRecord.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_map>

KT_IMPLEMENT_SERIAL(CMeshTriangleArray, KTObject, KT_VERSIONABLE_SCHEMA | 1)

namespace {

// A triangle duplicates a kept one when each of its vertices occurs among the kept one's and the
// surfaces agree.
bool SameCorners(const KTMeshTriangle& a, const KTMeshTriangle& b) {
    for (uint16_t vertex : a.vertices) {
        if (vertex != b.vertices[0] && vertex != b.vertices[1] && vertex != b.vertices[2])
            return false;
    }
    return a.surface == b.surface;
}

uint64_t SortedKey(const KTMeshTriangle& t) {
    std::array<uint16_t, 3> c = {t.vertices[0], t.vertices[1], t.vertices[2]};
    std::sort(c.begin(), c.end());
    // The distinct vertices and the surface: a triangle without a repeated vertex shares it with
    // every kept triangle it duplicates.
    uint16_t distinct[3] = {c[0], c[1], c[2]};
    int n = 1;
    for (int i = 1; i < 3; ++i) {
        if (c[i] != distinct[n - 1])
            distinct[n++] = c[i];
    }
    for (int i = n; i < 3; ++i)
        distinct[i] = distinct[n - 1];
    return (uint64_t(distinct[0]) << 48) | (uint64_t(distinct[1]) << 32) | (uint64_t(distinct[2]) << 16) |
           t.surface;
}

bool IsDegenerate(const KTMeshTriangle& t) {
    return t.vertices[0] == t.vertices[1] || t.vertices[1] == t.vertices[2] || t.vertices[0] == t.vertices[2];
}

} // namespace

void CMeshTriangleArray::RemoveDuplicates() {
    if (m_count == 0)
        return;
    // Triangles with the same distinct-vertex set and surface are the only candidates; a hash of
    // that key keeps the pass linear instead of comparing every pair.
    const int oldCount = m_count;
    KTMeshTriangle* kept =
        static_cast<KTMeshTriangle*>(std::malloc(size_t(oldCount) * sizeof(KTMeshTriangle)));
    if (!kept)
        throw std::bad_alloc();
    std::unordered_multimap<uint64_t, int> seen;
    seen.reserve(size_t(oldCount));
    int n = 0;
    for (int i = 0; i < oldCount; ++i) {
        const KTMeshTriangle& t = m_data[i];
        uint64_t key = SortedKey(t);
        bool duplicate = false;
        if (IsDegenerate(t)) {
            // A repeated vertex can match a kept triangle with more distinct vertices.
            for (int k = 0; k < n && !duplicate; ++k)
                duplicate = SameCorners(t, kept[k]);
        } else {
            auto range = seen.equal_range(key);
            for (auto it = range.first; it != range.second && !duplicate; ++it)
                duplicate = SameCorners(t, kept[it->second]);
        }
        if (duplicate)
            continue;
        kept[n] = t;
        seen.emplace(key, n);
        ++n;
    }
    std::free(m_data);
    m_data = kept;
    m_capacity = oldCount;
    m_count = n;
}

void CMeshTriangleArray::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDWord(uint32_t(m_count));
        for (int i = 0; i < m_count; ++i)
            m_data[i].Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    CMeshTriangleArray loaded;
    ReadMeshArrayElements(ar, loaded, [&](KTMeshTriangle& t) { t.Serialize(ar); });
    TakeBlock(loaded);
}
