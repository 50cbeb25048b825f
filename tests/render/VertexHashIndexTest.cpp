// The vertex arrays' finds through the hash's cell index against the former walk of the 1000
// chains, kept here as the reference: same indices for near points on both sides of cell and
// bucket boundaries, after shrinks, writes, insertions, removals and coordinates changed in place.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "foundation/KTCheckedConvert.h"
#include "geometry/CMeshVertexArray.h"
#include "geometry/CSVectorArray.h"
#include "render/CClipVectorArray.h"
#include "render/CVectorArray.h"

namespace {

// The former chains: indices pushed at the head of the bucket of the point as added; a find walks
// the chain from the newest entry and stops at the first one the caller's test accepts.
class ChainReference {
public:
    static uint32_t Bucket(double x, double y, double z) {
        auto low = [](double v) { return uint32_t(uint64_t(KTTruncate<int64_t>(v))); };
        return (low(x * 326.0) ^ low(y * 694.7) ^ low(z * 1423.6)) % 1000u;
    }
    void Push(double x, double y, double z, int index) { m_chains[Bucket(x, y, z)].push_back(index); }
    // test(index) gives 1 for a match, 0 to go on, -1 to stop the walk.
    int Walk(double x, double y, double z, const std::function<int(int)>& test) const {
        const std::vector<int>& chain = m_chains[Bucket(x, y, z)];
        for (size_t i = chain.size(); i-- > 0;) {
            const int r = test(chain[i]);
            if (r > 0)
                return chain[i];
            if (r < 0)
                break;
        }
        return -1;
    }

private:
    std::vector<std::vector<int>> m_chains = std::vector<std::vector<int>>(1000);
};

struct P3 {
    double x, y, z;
};

// Points that repeat, come back within and just beyond the tolerance in one or all coordinates, and
// sit on both sides of the truncation steps that make the cells and buckets; spread so that chains
// hold about n / 1000 entries.
class PointSource {
public:
    PointSource(uint32_t seed, int n, double tolerance, bool flat, double centre)
        : m_rng(seed), m_span(0.05 * std::sqrt(double(n))), m_centre(centre), m_tolerance(tolerance),
          m_flat(flat) {}
    P3 Next() {
        std::uniform_int_distribution<int> pick(0, 9);
        P3 p;
        const int kind = m_made.empty() ? 0 : pick(m_rng);
        if (kind <= 1) {
            p = {Coord(), Coord(), Coord()};
        } else if (kind == 2) {
            // On a truncation step of one axis, a hair either side.
            const double k[3] = {326.0, 694.7, 1423.6};
            const int axis = int(m_rng() % (m_flat ? 2u : 3u));
            p = m_made[m_rng() % m_made.size()];
            double* c[3] = {&p.x, &p.y, &p.z};
            const double step = std::round(*c[axis] * k[axis]) / k[axis];
            *c[axis] = step + Offset();
        } else {
            p = m_made[m_rng() % m_made.size()];
            const int axis = int(m_rng() % 4u);
            double* c[3] = {&p.x, &p.y, &p.z};
            if (axis == 3 || (m_flat && axis == 2)) {
                p.x += Offset();
                p.y += Offset();
                p.z += Offset();
            } else {
                *c[axis] += Offset();
            }
        }
        if (m_flat)
            p.z = 0.0;
        m_made.push_back(p);
        return p;
    }

private:
    double Coord() { return m_centre + std::uniform_real_distribution<double>(-m_span, m_span)(m_rng); }
    double Offset() {
        const double f[] = {0.0, 0.0, 0.3, -0.5, 0.999, -0.999, 1.0, 1.001, -1.001, 2.0, 3.99, -4.2};
        return m_tolerance * f[m_rng() % (sizeof f / sizeof f[0])];
    }
    std::mt19937 m_rng;
    double m_span, m_centre, m_tolerance;
    bool m_flat;
    std::vector<P3> m_made;
};

// Drives an array and the reference side by side. find(p) is the array's FindOrAdd; test(index, p)
// is the former walk's test of one entry; the events change the array between finds.
struct Harness {
    std::function<int(const P3&)> find;
    std::function<int(int, const P3&)> test;
    std::function<int()> size;
    // Moves element i near point p in place and tells the array.
    std::function<void(int, const P3&)> changeInPlace;
    std::function<void(int)> shrinkTo;
    std::function<void(int, const P3&)> write;
    std::function<void(int)> removeAt;
    std::function<void(int, const P3&)> insertAt;
    // The point as the array stores it.
    std::function<P3(const P3&)> stored = [](const P3& p) { return p; };
};

// Runs n finds; events (when on) come every few hundred finds. Returns the number of finds that
// found an existing element, so the caller can see that the runs matched points.
int RunAgainstReference(Harness& h, int n, double tolerance, bool flat, bool events, uint32_t seed,
                        double centre) {
    ChainReference reference;
    PointSource source(seed, n, tolerance, flat, centre);
    std::mt19937 rng(seed * 7 + 1);
    int hits = 0;
    for (int i = 0; i < n; ++i) {
        const P3 p = h.stored(source.Next());
        int expected = reference.Walk(p.x, p.y, p.z, [&](int index) { return h.test(index, p); });
        const bool added = expected < 0;
        if (added)
            expected = h.size();
        const int got = h.find(p);
        EXPECT_EQ(got, expected) << "find " << i << " of " << n;
        if (got != expected)
            return hits;
        if (added)
            reference.Push(p.x, p.y, p.z, expected);
        else
            ++hits;
        if (!events || h.size() < 10 || rng() % 300 != 0)
            continue;
        const int count = h.size();
        const int at = int(rng() % uint32_t(count));
        switch (rng() % 5) {
        case 0:
            if (h.changeInPlace)
                h.changeInPlace(at, source.Next());
            break;
        case 1:
            if (h.shrinkTo)
                h.shrinkTo(count - 1 - int(rng() % 8u));
            break;
        case 2:
            if (h.write)
                h.write(at, source.Next());
            break;
        case 3:
            if (h.removeAt)
                h.removeAt(at);
            break;
        default:
            if (h.insertAt)
                h.insertAt(at, source.Next());
            break;
        }
    }
    return hits;
}

const int kSizes[] = {300, 3000, 30000};

template <class Make> void ForEveryCase(double tolerance, bool flat, Make make) {
    uint32_t seed = 11;
    // Near the origin, and far enough out that single precision steps are coarser than the tolerance.
    for (double centre : {0.0, 2500.0}) {
        for (bool events : {false, true}) {
            for (int n : kSizes) {
                SCOPED_TRACE(testing::Message()
                             << "n " << n << (events ? " with changes" : "") << " around " << centre);
                Harness h;
                auto keep = make(h);
                const int hits = RunAgainstReference(h, n, tolerance, flat, events, seed++, centre);
                EXPECT_GT(hits, n / 40);
            }
        }
    }
}

bool NearFloat(double a, double b) {
    return float(std::fabs(a - b)) < float(0.00002);
}

TEST(VertexHashIndex, CVectorArrayFindsWhatTheChainsFind) {
    ForEveryCase(CVectorArray::kTolerance, false, [](Harness& h) {
        auto a = std::make_shared<CVectorArray>();
        a->CreateHash();
        h.find = [a](const P3& p) { return a->FindOrAdd(CVector(p.x, p.y, p.z)); };
        h.test = [a](int i, const P3& p) {
            const CVector& s = (*a)[i];
            return NearFloat(s.x, p.x) && NearFloat(s.y, p.y) && NearFloat(s.z, p.z) ? 1 : 0;
        };
        h.size = [a] { return a->GetSize(); };
        h.changeInPlace = [a](int i, const P3& p) {
            (*a)[i] = CVector(p.x, p.y, p.z);
            a->PointsChanged();
        };
        h.write = [a](int i, const P3& p) { a->SetAt(i, CVector(p.x, p.y, p.z)); };
        h.removeAt = [a](int i) { a->RemoveAt(i); };
        h.insertAt = [a](int i, const P3& p) { a->InsertAt(i, CVector(p.x, p.y, p.z)); };
        return a;
    });
}

KTProjectedVertex Vertex(const P3& p) {
    KTProjectedVertex v;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.w = 1.0;
    return v;
}

void ClipArrayCase(double tolerance) {
    ForEveryCase(tolerance, false, [tolerance](Harness& h) {
        auto a = std::make_shared<CClipVectorArray>();
        a->SetTolerance(tolerance);
        a->BuildHash();
        h.find = [a](const P3& p) { return a->FindOrAdd(Vertex(p)); };
        h.test = [a, tolerance](int i, const P3& p) {
            if (i >= a->GetSize())
                return 0;
            if (i < 0)
                return -1;
            const KTProjectedVertex& s = (*a)[i];
            return std::fabs(s.x - p.x) < tolerance && std::fabs(s.y - p.y) < tolerance &&
                           std::fabs(s.z - p.z) < tolerance
                       ? 1
                       : 0;
        };
        h.size = [a] { return a->GetSize(); };
        h.changeInPlace = [a](int i, const P3& p) {
            (*a)[i].x = p.x;
            (*a)[i].y = p.y;
            (*a)[i].z = p.z;
            a->PointsChanged();
        };
        h.shrinkTo = [a](int n) { a->SetSize(n); };
        h.write = [a](int i, const P3& p) { a->SetAt(i, Vertex(p)); };
        h.removeAt = [a](int i) { a->RemoveAt(i); };
        h.insertAt = [a](int i, const P3& p) { a->InsertAt(i, Vertex(p)); };
        return a;
    });
}

TEST(VertexHashIndex, ClipArrayFindsWhatTheChainsFind) {
    ClipArrayCase(CClipVectorArray::kDefaultTolerance);
    ClipArrayCase(0.0001); // the vector engine's tolerance
    ClipArrayCase(0.01);   // boxes of many cells: the chains are walked
}

void FlatArrayCase(bool exact) {
    ForEveryCase(CVector2DArray::kTolerance, true, [exact](Harness& h) {
        auto a = std::make_shared<CVector2DArray>();
        a->BuildHash();
        h.find = [a, exact](const P3& p) {
            return exact ? a->FindOrAddExact(CVector2D(p.x, p.y)) : a->FindOrAdd(CVector2D(p.x, p.y));
        };
        h.test = [a, exact](int i, const P3& p) {
            if (i >= a->GetSize())
                return 0;
            if (i < 0)
                return -1;
            const CVector2D& s = (*a)[i];
            if (exact)
                return s.x == p.x && s.y == p.y ? 1 : 0;
            return float(std::fabs(s.x - p.x)) < CVector2DArray::kTolerance &&
                           float(std::fabs(s.y - p.y)) < CVector2DArray::kTolerance
                       ? 1
                       : 0;
        };
        h.size = [a] { return a->GetSize(); };
        h.changeInPlace = [a](int i, const P3& p) {
            (*a)[i] = CVector2D(p.x, p.y);
            a->PointsChanged();
        };
        h.shrinkTo = [a](int n) { a->SetSize(n); };
        h.write = [a](int i, const P3& p) { a->ElementAt(i, CVector2D(p.x, p.y)); };
        h.removeAt = [a](int i) { a->RemoveAt(i); };
        h.insertAt = [a](int i, const P3& p) { a->InsertAt(i, CVector2D(p.x, p.y)); };
        return a;
    });
}

TEST(VertexHashIndex, FlatPointArrayFindsWhatTheChainsFind) {
    FlatArrayCase(false);
    FlatArrayCase(true);
}

CSVector Single(const P3& p) {
    return CSVector(float(p.x), float(p.y), float(p.z));
}

bool NearSingle(const CSVector& a, const CSVector& b) {
    const float t = KTPositionLookup::kTolerance;
    return std::fabs(a.x - b.x) < t && std::fabs(a.y - b.y) < t && std::fabs(a.z - b.z) < t;
}

// The mesh arrays hash positions in single precision; the reference walks the same values.
template <class Array> void MeshArrayCase(std::function<CSVector&(Array&, int)> at) {
    ForEveryCase(KTPositionLookup::kTolerance, false, [at](Harness& h) {
        auto a = std::make_shared<Array>();
        a->CreateLookupTable();
        h.stored = [](const P3& p) {
            // Through memory: the optimiser may drop a float round trip held in registers.
            volatile float x = float(p.x), y = float(p.y), z = float(p.z);
            return P3{x, y, z};
        };
        h.find = [a](const P3& p) { return a->FindOrAdd(Single(p)); };
        h.test = [a, at](int i, const P3& p) { return i >= 0 && NearSingle(at(*a, i), Single(p)) ? 1 : 0; };
        h.size = [a] { return a->GetSize(); };
        h.shrinkTo = [a](int n) { a->SetSize(n); };
        h.write = [a](int i, const P3& p) { a->SetAtGrow(i, Single(p)); };
        h.removeAt = [a](int i) { a->RemoveAt(i); };
        return a;
    });
}

TEST(VertexHashIndex, MeshArraysFindWhatTheChainsFind) {
    MeshArrayCase<CMeshVertexArray>([](CMeshVertexArray& a, int i) -> CSVector& { return a.PositionAt(i); });
    MeshArrayCase<CSVectorArray>([](CSVectorArray& a, int i) -> CSVector& { return a[i]; });
}

TEST(VertexHashIndex, PointsOutsideTheCellRangeAreFoundAsTheChainsFindThem) {
    // Huge, infinite and NaN coordinates bucket as 0; the finds fall back to the chains.
    CClipVectorArray a;
    a.BuildHash();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const P3 points[] = {{1e300, 0, 0}, {1e300, 0, 0}, {inf, 1, 1},  {inf, 1, 1}, {nan, 0, 0},
                         {nan, 0, 0},   {3e16, 0, 0},  {3e16, 0, 0}, {0, 0, 0},   {-1e20, 5, 5}};
    const int expected[] = {0, 0, 1, 2, 3, 4, 5, 5, 6, 7};
    for (size_t i = 0; i < std::size(points); ++i)
        EXPECT_EQ(a.FindOrAdd(Vertex(points[i])), expected[i]) << i;
}

} // namespace
