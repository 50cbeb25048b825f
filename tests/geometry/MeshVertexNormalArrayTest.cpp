// The render corners of a mesh and their array: record bytes laid out here, the archive errors of a
// wrong version or a count past the data, the array operations, and the hash index that merges
// corners whose texture coordinates differ only by rounding.
#include "geometry/KTMeshVertexNormalArray.h"

#include <gtest/gtest.h>

#include "tests/support/ArchiveBytes.h"

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

using namespace kalvotest;

namespace {

// Takes the vertex first and the normal second, whereas the stored record has the normal first and
// the vertex last.
KTMeshVertexNormal Corner(int vertex, int normal, float u, float v) {
    return KTMeshVertexNormal(vertex, normal, u, v);
}

} // namespace

TEST(MeshVertexNormal, DefaultsAndRecordBytes) {
    const KTMeshVertexNormal empty;
    EXPECT_EQ(empty.normalIndex, -1);
    EXPECT_EQ(empty.vertexIndex, -1);
    EXPECT_EQ(empty.u, 0.0f);
    EXPECT_EQ(empty.v, 0.0f);

    KTMeshVertexNormal corner = Corner(7, 3, 0.25f, 0.75f);
    const Bytes stored = Store([&](KTArchive& ar) { corner.Serialize(ar); });
    // The record is a version of 1, the normal index, u, v and the vertex index. The four values
    // all differ, so two fields swapped in writing would show.
    EXPECT_EQ(stored, ByteWriter().U32(1).I32(3).F32(0.25f).F32(0.75f).I32(7).bytes());

    KTMeshVertexNormal loaded;
    EXPECT_EQ(Load(stored, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    EXPECT_EQ(loaded.vertexIndex, 7);
    EXPECT_EQ(loaded.normalIndex, 3);
    EXPECT_EQ(loaded.u, 0.25f);
    EXPECT_EQ(loaded.v, 0.75f);
}

TEST(MeshVertexNormal, ArrayRecordBytesAndRoundTrip) {
    KTMeshVertexNormalArray array;
    array.Add(Corner(0, 1, 0.5f, 0.5f));
    array.Add(Corner(2, -1, 1.0f, 0.0f));
    const Bytes stored = Store([&](KTArchive& ar) { array.Serialize(ar); });
    // The array writes its own version and the count, then the corners, each with a version of its
    // own: 8 + 2 * 20 = 48 bytes.
    const Bytes expected = ByteWriter()
                               .U32(1)
                               .U32(2)
                               .U32(1)
                               .I32(1)
                               .F32(0.5f)
                               .F32(0.5f)
                               .I32(0)
                               .U32(1)
                               .I32(-1)
                               .F32(1.0f)
                               .F32(0.0f)
                               .I32(2)
                               .bytes();
    EXPECT_EQ(stored, expected);

    KTMeshVertexNormalArray loaded;
    // A corner held before loading must be replaced, not kept in front: the size afterwards is 2,
    // not 3.
    loaded.Add(Corner(9, 9, 9, 9));
    EXPECT_EQ(Load(stored, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded[1].vertexIndex, 2);
    EXPECT_EQ(loaded[1].normalIndex, -1);
    EXPECT_FALSE(loaded.HasHashIndex());
}

TEST(MeshVertexNormal, BadRecordsRaiseArchiveErrors) {
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    } cases[] = {
        {"corner of version 2", ByteWriter().U32(1).U32(1).U32(2).I32(0).F32(0).F32(0).I32(0).bytes(),
         KTArchiveException::badSchema},
        {"array of version 0", ByteWriter().U32(0).U32(0).bytes(), KTArchiveException::badSchema},
        {"count past the data",
         ByteWriter().U32(1).U32(0x7FFFFFFF).U32(1).I32(0).F32(0).F32(0).I32(0).bytes(),
         KTArchiveException::endOfFile},
        {"corner cut short", ByteWriter().U32(1).U32(1).U32(1).I32(0).bytes(), KTArchiveException::endOfFile},
    };
    // Load returns the cause of the archive exception, or 0 when there was none. The huge count is
    // followed by a single corner, so reading has to end with endOfFile.
    for (const Case& c : cases) {
        KTMeshVertexNormalArray array;
        EXPECT_EQ(Load(c.bytes, [&](KTArchive& ar) { array.Serialize(ar); }), c.cause) << c.what;
    }
}

TEST(MeshVertexNormal, FindOrAddMergesCornersWithinTheTolerance) {
    KTMeshVertexNormalArray array;
    const int first = array.FindOrAdd(Corner(5, 2, 0.5f, 0.5f));
    EXPECT_TRUE(array.HasHashIndex());
    EXPECT_EQ(array.FindOrAdd(Corner(5, 2, 0.50001f, 0.5f)), first);
    EXPECT_EQ(array.FindOrAdd(Corner(5, 2, 0.5f, 0.49999f)), first);
    // Compared with the stored u of 0.5, not with the 0.50001 that was merged into it: merging
    // leaves the kept corner as it was. A difference of 0.00001 merges and 0.00003 does not.
    const int apart = array.FindOrAdd(Corner(5, 2, 0.50003f, 0.5f));
    EXPECT_NE(apart, first);
    // Another normal or vertex is another corner, even in the same bucket.
    EXPECT_EQ(KTMeshVertexNormalArray::Bucket(5, 2), KTMeshVertexNormalArray::Bucket(1005, 2));
    // Vertices 5 and 1005 with normal 2 both fall in bucket 77: 131077 and 132077 modulo 1000. A
    // lookup therefore has to compare the indices themselves.
    const int otherVertex = array.FindOrAdd(Corner(1005, 2, 0.5f, 0.5f));
    const int otherNormal = array.FindOrAdd(Corner(5, 3, 0.5f, 0.5f));
    EXPECT_EQ(array.GetSize(), 4);
    EXPECT_NE(otherVertex, first);
    EXPECT_NE(otherNormal, otherVertex);
    // The bucket takes the low 16 bits of each index.
    EXPECT_EQ(KTMeshVertexNormalArray::Bucket(0x10005, -1), ((0xFFFFu << 16) | 5u) % 1000u);

    // Without the index (dropped by an edit) the held corners are still found.
    array.DeleteHashIndex();
    EXPECT_FALSE(array.HasHashIndex());
    EXPECT_EQ(array.FindOrAdd(Corner(5, 2, 0.5f, 0.5f)), first);
    array.Add(Corner(1, 1, 0, 0));
    // Add appended this corner without a lookup, at index 4 behind the four already held, and the
    // next lookup must find it there.
    EXPECT_EQ(array.FindOrAdd(Corner(1, 1, 0, 0)), 4);
}

TEST(MeshVertexNormal, ArrayOperationsFollowTheArrayTemplate) {
    KTMeshVertexNormalArray array;
    EXPECT_EQ(array.GetGrowBy(), 64);
    array.Reserve(10);
    // Room for the 10 asked for plus the grow step of 64.
    EXPECT_GE(array.GetCapacity(), 74);
    EXPECT_EQ(array.GetSize(), 0);
    for (int i = 0; i < 5; ++i)
        array.Add(Corner(i, i, 0, 0));
    array.InsertAt(1, Corner(100, 0, 0, 0), 2);
    array.RemoveAt(0);
    // Vertices were 0 to 4; the insertion gives 0, 100, 100, 1, 2, 3, 4, and removing the first
    // leaves six.
    ASSERT_EQ(array.GetSize(), 6);
    EXPECT_EQ(array[0].vertexIndex, 100);
    EXPECT_EQ(array[2].vertexIndex, 1);
    array.SetAtGrow(8, Corner(8, 8, 0, 0));
    EXPECT_EQ(array.GetSize(), 9);
    // Setting element 8 of a six-element array fills 6 and 7 with default corners, whose vertex
    // index is -1.
    EXPECT_EQ(array[7].vertexIndex, -1);
    KTMeshVertexNormalArray other;
    other = array;
    EXPECT_EQ(other.GetSize(), 9);
    other.InsertAt(0, array);
    EXPECT_EQ(other.GetSize(), 18);
    array.FreeExtra();
    EXPECT_EQ(array.GetCapacity(), 9);
    // Called to build the hash index, so that emptying the array can be seen to drop it.
    array.FindOrAdd(Corner(0, 0, 0, 0));
    array.SetSize(0);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_FALSE(array.HasHashIndex());
}

namespace {

// The former index: 1000 chains keyed by Bucket, newest first, walked until the first corner of the
// same vertex and normal whose u and v lie within the tolerance.
class BucketReference {
public:
    int FindOrAdd(const KTMeshVertexNormal& c) {
        std::vector<int>& chain = m_chains[KTMeshVertexNormalArray::Bucket(c.vertexIndex, c.normalIndex)];
        // The newest match must win, since matches can overlap: corners at u = 0 and 1.5
        // tolerances are kept apart, yet one at 0.75 lies within both. Testing k before the
        // decrement keeps the unsigned counter from wrapping on an empty chain.
        for (size_t k = chain.size(); k-- > 0;) {
            const KTMeshVertexNormal& e = m_elements[size_t(chain[k])];
            if (e.vertexIndex == c.vertexIndex && e.normalIndex == c.normalIndex &&
                std::fabs(e.u - c.u) <= KTMeshVertexNormalArray::kTolerance &&
                std::fabs(e.v - c.v) <= KTMeshVertexNormalArray::kTolerance)
                return chain[k];
        }
        m_elements.push_back(c);
        chain.push_back(int(m_elements.size() - 1));
        return int(m_elements.size() - 1);
    }
    // Appends without looking for a match, as the array's Add does, but enters the chain so that
    // later lookups can find the corner.
    void Add(const KTMeshVertexNormal& c) {
        m_elements.push_back(c);
        m_chains[KTMeshVertexNormalArray::Bucket(c.vertexIndex, c.normalIndex)].push_back(
            int(m_elements.size() - 1));
    }

private:
    std::vector<KTMeshVertexNormal> m_elements;
    std::vector<std::vector<int>> m_chains = std::vector<std::vector<int>>(1000);
};

} // namespace

TEST(MeshVertexNormal, FindOrAddAnswersAsTheBucketWalk) {
    // Corners of a mesh's surface: pairs that share buckets (indices 1000 and 65536 apart, negative
    // normals), repeated with u and v moved by none, part of, about and beyond the tolerance, and
    // corners added without the index in between, which the index then takes in.
    const float t = KTMeshVertexNormalArray::kTolerance;
    // Zero stands twice to make exact repeats more frequent. At plus or minus t rounding decides
    // the match, and both sides must decide alike. Moved corners go back into the pool, so the
    // shifts can add up.
    const float offsets[] = {0.0f, 0.0f, 0.3f * t, -0.6f * t, t, -t, 1.01f * t, 2.0f * t, -3.0f * t};
    for (int n : {500, 5000, 50000}) {
        SCOPED_TRACE(n);
        std::mt19937 rng{uint32_t(n)};
        KTMeshVertexNormalArray array;
        BucketReference reference;
        std::vector<KTMeshVertexNormal> made;
        int shared = 0;
        for (int i = 0; i < n; ++i) {
            KTMeshVertexNormal c;
            if (made.empty() || rng() % 3 == 0) {
                const int spread = 1 + n / 4;
                // Adding 65536 to a vertex leaves its low 16 bits alone, and adding 1000 to a
                // non-negative normal adds a multiple of 1000 to the key, so both keep the bucket.
                // Steps of 1/64 in u and v lie far beyond the tolerance.
                c = Corner(int(rng() % uint32_t(spread)) + (rng() % 4 == 0 ? 65536 : 0),
                           int(rng() % uint32_t(spread)) - 2 + (rng() % 4 == 0 ? 1000 : 0),
                           float(rng() % 64) / 64.0f, float(rng() % 64) / 64.0f);
            } else {
                c = made[rng() % made.size()];
                c.u += offsets[rng() % std::size(offsets)];
                c.v += offsets[rng() % std::size(offsets)];
            }
            made.push_back(c);
            // Reached at i = 500, 1497, 2494 and so on: five times in the run of 5000, not at all
            // in the run of 500.
            if (i % 997 == 500) {
                array.Add(c);
                reference.Add(c);
                continue;
            }
            const int expected = reference.FindOrAdd(c);
            const int got = array.FindOrAdd(c);
            // Stops at the first difference, because the two element lists may no longer line up
            // after it.
            ASSERT_EQ(got, expected) << "corner " << i;
            // A new corner is the last element and is not counted. A match with the last element
            // is missed too, so the count is a lower bound on the merges.
            shared += expected < array.GetSize() - 1;
        }
        EXPECT_GT(shared, n / 4);
    }
}
