// Bounding boxes and spheres, object bounds, their records, and the bounding-volume hierarchy checked
// against a brute-force scan of its leaves.
#include "render/KTObjectBounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "foundation/KTArchive.h"
#include "render/CBoundingBoxTree.h"
#include "render/CTraceState.h"
#include "scene/C3DObject.h"
#include "scene/CRay.h"
#include "scene/CTransform.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;

namespace {

// Origin and direction are set before PrepareBoxTest, so what it prepares belongs to the final
// ray. The direction is not normalized here, so an entry distance counts in lengths of the
// direction as given.
void MakeRay(CRay& ray, const CVector& origin, const CVector& direction) {
    ray.origin = origin;
    ray.direction = direction;
    ray.PrepareBoxTest();
}

CBoundingBox Box(const CVector& lo, const CVector& hi) {
    CBoundingBox box;
    box.SetFromMinMax(lo, hi);
    return box;
}

CBoundingSphere Sphere(const CVector& c, double r) {
    CBoundingSphere s;
    s.SetCenter(c);
    s.SetRadius(r);
    return s;
}

// Compares each coordinate within eps. The default leaves room for rounding in values that the
// boxes and spheres keep as floats.
void ExpectNear(const CVector& a, const CVector& b, double eps = 1e-4) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(BoundingBoxTest, ExtendingTheEmptyBoxGivesTheOtherBoxExactly) {
    CBoundingBox empty;
    EXPECT_EQ(empty.GetMax().x, -2e10f);
    const CBoundingBox other = Box({0.1, -3.7, 2.25}, {1.3, 5.5, 9.125});
    empty.ExtendByBox(other);
    // Compared exactly on purpose. Values such as 0.1 and -3.7 have no exact float form, so a size
    // worked out again from minimum and maximum could differ in its last bit.
    EXPECT_EQ(empty.minimum.x, other.minimum.x);
    EXPECT_EQ(empty.minimum.y, other.minimum.y);
    EXPECT_EQ(empty.minimum.z, other.minimum.z);
    EXPECT_EQ(empty.size.x, other.size.x);
    EXPECT_EQ(empty.size.y, other.size.y);
    EXPECT_EQ(empty.size.z, other.size.z);

    CBoundingBox grown = Box({0, 0, 0}, {1, 1, 1});
    grown.ExtendByCorners({-1, 0.5, 0.5}, {0.5, 3, 0.75});
    // Only the sides that the new corners pass may move: x goes down to -1 and y up to 3, while z
    // stays at 0 to 1 because 0.5 and 0.75 lie inside.
    ExpectNear(grown.GetMin(), {-1, 0, 0});
    ExpectNear(grown.GetMax(), {1, 3, 1});
}

TEST(BoundingBoxTest, SlabTest) {
    const CBoundingBox box = Box({0, 0, 0}, {2, 2, 2});
    struct Case {
        const char* what;
        CVector origin, direction;
        bool hit;
        double entry;
    };
    // Entry counts in multiples of the direction: the diagonal ray enters at 1, not at the square
    // root of 3. A ray that starts inside is a hit with a negative entry, -1 here. With no moving
    // axis nothing raises the entry from its starting -2e10. An exit at exactly 0 is a miss: from
    // x = 2 going up, the ray covers the box from -2 to 0.
    const Case cases[] = {
        {"along x from outside", {-3, 1, 1}, {1, 0, 0}, true, 3.0},
        {"against x from outside", {5, 1, 1}, {-1, 0, 0}, true, 3.0},
        {"diagonal", {-1, -1, -1}, {1, 1, 1}, true, 1.0},
        {"parallel, outside the y slab", {-3, 2.5, 1}, {1, 0, 0}, false, 0},
        {"parallel, outside the z slab", {-3, 1, -0.5}, {1, 0, 0}, false, 0},
        {"all parallel inside", {1, 1, 1}, {0, 0, 0}, true, -2e10},
        {"box behind the ray", {3, 1, 1}, {1, 0, 0}, false, 0},
        {"exit exactly at the origin", {2, 1, 1}, {1, 0, 0}, false, 0},
        {"from inside", {1, 1, 1}, {0, 1, 0}, true, -1.0},
        {"passes beside", {-3, 3, 1}, {1, 0.1, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRay ray;
        MakeRay(ray, c.origin, c.direction);
        double entry = 0;
        ASSERT_EQ(box.IntersectRay(ray, entry), c.hit);
        // The entry is compared for hits only; a miss promises nothing about it.
        if (c.hit) {
            EXPECT_NEAR(entry, c.entry, 1e-9);
        }
    }
}

TEST(BoundingBoxTest, TransformCarriesTheCornersAndClamps) {
    CTransform t;
    t.SetEulerRotation(0, 0, 90);
    t.SetPathPosition({10, 0, 0});
    CBoundingBox box = Box({0, 0, 0}, {1, 2, 3});
    box.TransformBy(t);
    // A quarter turn about z takes (x, y) to (-y, x). The y range 0 to 2 becomes x from -2 to 0,
    // then 8 to 10 after the move, and the x range 0 to 1 becomes y.
    ExpectNear(box.GetMin(), {8, 0, 0});
    ExpectNear(box.GetMax(), {10, 1, 3});
    // The way back gives the first box again only because the turn is a right angle. At a slanted
    // angle each step would put a new upright box around the turned one, and the box would grow.
    box.TransformByInverse(t);
    ExpectNear(box.GetMin(), {0, 0, 0});
    ExpectNear(box.GetMax(), {1, 2, 3});

    CTransform huge;
    huge.SetScale({1e12, 1, 1});
    CBoundingBox wide = Box({-1, 0, 0}, {1, 1, 1});
    wide.TransformBy(huge);
    // The scaled corners would lie at -1e12 and 1e12 but are held at 1e10 either way. The
    // tolerance is wide because neighbouring floats near 1e10 are 1024 apart.
    EXPECT_NEAR(wide.GetMin().x, -1e10, 1e4);
    EXPECT_NEAR(wide.GetMax().x, 1e10, 1e4);
}

TEST(BoundingSphereTest, Union) {
    // The same centre: the larger diameter.
    CBoundingSphere a = Sphere({1, 2, 3}, 1.0);
    a.Union(Sphere({1, 2, 3}, 4.0));
    ExpectNear(a.GetCenter(), {1, 2, 3});
    EXPECT_FLOAT_EQ(a.radius, 4.0f);

    // A sphere holding the other is unchanged, either way round.
    CBoundingSphere big = Sphere({0, 0, 0}, 10.0);
    // The small sphere reaches 1.41 + 2 = 3.41 from the big one's centre, well within 10.
    big.Union(Sphere({1, 1, 0}, 2.0));
    ExpectNear(big.GetCenter(), {0, 0, 0});
    EXPECT_FLOAT_EQ(big.radius, 10.0f);
    CBoundingSphere small = Sphere({1, 1, 0}, 2.0);
    small.Union(Sphere({0, 0, 0}, 10.0));
    ExpectNear(small.GetCenter(), {0, 0, 0});
    EXPECT_NEAR(small.radius, 10.0, 1e-5);

    // Apart: the smallest sphere touching both.
    CBoundingSphere left = Sphere({-5, 0, 0}, 1.0);
    // Along x the two spheres cover -6 to -4 and 2 to 8. Together that is -6 to 8, so the centre
    // is 1 and the radius 7. UnionCopy returns this and leaves its own sphere alone.
    const CBoundingSphere both = left.UnionCopy(Sphere({5, 0, 0}, 3.0));
    ExpectNear(left.GetCenter(), {-5, 0, 0});
    ExpectNear(both.GetCenter(), {1, 0, 0});
    EXPECT_FLOAT_EQ(both.radius, 7.0f);

    // An invalid sphere becomes the other.
    CBoundingSphere none;
    // A sphere made by default is invalid, so its centre must not pull the result towards itself.
    none.Union(Sphere({3, 3, 3}, 0.5));
    EXPECT_TRUE(none.IsValid());
    ExpectNear(none.GetCenter(), {3, 3, 3});
}

TEST(BoundingSphereTest, FromCorners) {
    CBoundingSphere s;
    s.SetFromMinMax({0, 0, 0}, {2, 2, 1});
    EXPECT_TRUE(s.IsValid());
    ExpectNear(s.GetCenter(), {1, 1, 0.5});
    // The radius is half the diagonal: the square root of 4 + 4 + 1 is 3, and half of it 1.5.
    EXPECT_FLOAT_EQ(s.radius, 1.5f);
    // Corners this close together count as a point: the sphere gets radius zero and is not valid.
    s.SetFromMinMax({1, 1, 1}, {1.000005, 1, 1});
    EXPECT_FALSE(s.IsValid());
    EXPECT_EQ(s.radius, 0.0f);
}

TEST(ObjectBoundsTest, ExtendByUnitesTheSpheres) {
    KTObjectBounds bounds;
    // A box without height or depth is still valid bounds, since its diagonal is not zero. Its
    // sphere has centre 1 and radius 1 and covers 0 to 2 on x; with the added sphere's 4 to 6 the
    // union covers 0 to 6, so centre and radius are both 3.
    bounds.SetFromMinMax({0, 0, 0}, {2, 0, 0});
    const CBoundingSphere first = bounds.sphere;
    bounds.ExtendBy({4, 0, 0}, {6, 0, 0}, Sphere({5, 0, 0}, 1.0));
    EXPECT_TRUE(bounds.IsValid());
    ExpectNear(bounds.box.GetMin(), {0, 0, 0});
    ExpectNear(bounds.box.GetMax(), {6, 0, 0});
    // United, not replaced: the result holds the first sphere as well.
    ExpectNear(bounds.sphere.GetCenter(), {3, 0, 0});
    EXPECT_FLOAT_EQ(bounds.sphere.radius, 3.0f);
    EXPECT_GE(bounds.sphere.radius + 1e-6,
              (first.GetCenter() - bounds.sphere.GetCenter()).Length() + first.radius);
    // Extending also puts the pivot sphere on the centre of the united sphere.
    ExpectNear(bounds.pivotSphere.GetCenter(), bounds.sphere.GetCenter());

    KTObjectBounds empty;
    empty.SetEmpty();
    // Good corners are not enough: with an invalid sphere added to empty bounds, the result stays
    // invalid.
    empty.ExtendBy({0, 0, 0}, {1, 1, 1}, CBoundingSphere());
    EXPECT_FALSE(empty.IsValid());
}

TEST(ObjectBoundsTest, ApplyTransform) {
    CTransform t;
    t.SetScale({2, 1, 1});
    t.SetEulerRotation(0, 0, 90);
    t.SetPathPosition({0, 0, 5});
    t.SetPosition({-1, 0, 0}); // pivot at local (1, 0, 0)
    KTObjectBounds bounds;
    bounds.SetFromMinMax({0, 0, 0}, {2, 2, 2});
    bounds.ApplyTransform(t);

    // The box around the eight transformed corners.
    CVector lo(1e30, 1e30, 1e30), hi(-1e30, -1e30, -1e30);
    // The three low bits of i pick the far side on x, y and z, so i = 5 gives the corner (2, 0,
    // 2).
    for (int i = 0; i < 8; ++i) {
        const CVector p = t.matrix.TransformPoint(CVector((i & 1) ? 2 : 0, (i & 2) ? 2 : 0, (i & 4) ? 2 : 0));
        CVector::ExtendBounds(p, lo, hi);
    }
    ExpectNear(bounds.box.GetMin(), lo);
    ExpectNear(bounds.box.GetMax(), hi);
    // Sphere: the centre carried, the radius from the scaled extent.
    ExpectNear(bounds.sphere.GetCenter(), t.matrix.TransformPoint({1, 1, 1}));
    // The scale turns the box size (2, 2, 2) into (4, 2, 2), and half its diagonal is about 2.449.
    // The turn has no part in this, so the radius does not grow with the upright box around the
    // turned corners.
    EXPECT_NEAR(bounds.sphere.radius, std::sqrt(16.0 + 4 + 4) / 2, 1e-5);
    // Pivot sphere: centred on the transformed pivot, reaching the far side of the box.
    const CVector pivot = t.matrix.TransformPoint({1, 0, 0});
    ExpectNear(bounds.pivotSphere.GetCenter(), pivot);
    // The radius is the way from the pivot to the sphere's centre plus the sphere's own radius.
    // Here the centre is (0, 1, 1) from the pivot, so that is 1.414 + 2.449, about 3.864.
    EXPECT_NEAR(bounds.pivotSphere.radius,
                (bounds.sphere.GetCenter() - pivot).Length() + std::sqrt(16.0 + 4 + 4) / 2, 1e-4);

    KTObjectBounds invalid;
    // Empty bounds pass through unchanged. Were their corners transformed like real ones, the
    // maximum checked below would no longer be the mark of an empty box.
    invalid.ApplyTransform(t);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_FALSE(invalid.sphere.IsValid());
    EXPECT_EQ(invalid.box.GetMax().x, -2e10f);
}

TEST(ObjectBoundsTest, CornersInOrder) {
    KTObjectBounds bounds;
    bounds.SetFromMinMax({0, 1, 2}, {10, 11, 12});
    CVector c[8];
    bounds.GetBoxCorners(c);
    // The four corners at the low x come first, then the same four at the high x. Each four go
    // round the face: y rises, z rises, y falls. Code that joins corners by index depends on this
    // order.
    const CVector want[8] = {{0, 1, 2},  {0, 11, 2},  {0, 11, 12},  {0, 1, 12},
                             {10, 1, 2}, {10, 11, 2}, {10, 11, 12}, {10, 1, 12}};
    for (int i = 0; i < 8; ++i)
        ExpectNear(c[i], want[i]);
}

TEST(ObjectBoundsTest, RecordLayoutAndRoundTrip) {
    KTObjectBounds bounds;
    bounds.SetFromMinMax({1, 2, 3}, {4, 6, 8});
    const Bytes bytes = Store([&](KTArchive& ar) { bounds.Serialize(ar); });
    // version; box: version, element version, size, minimum; two spheres; flags.
    ByteWriter want;
    want.U32(1);
    want.U32(1).U32(1).U32(1).F32(3).F32(4).F32(5).U32(1).F32(1).F32(2).F32(3);
    // The sphere and the pivot sphere are written alike, as no transform has moved them apart. The
    // centre is the middle of the box, (2.5, 4, 5.5).
    for (int i = 0; i < 2; ++i)
        want.U32(1).U32(1).U32(1).F32(2.5f).F32(4).F32(5.5f).U32(1).F32(bounds.sphere.radius);
    want.U32(1);
    EXPECT_EQ(bytes, want.bytes());

    KTObjectBounds back;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_TRUE(back.IsValid());
    ExpectNear(back.box.GetMax(), {4, 6, 8});
    EXPECT_EQ(back.sphere.radius, bounds.sphere.radius);

    // Another version anywhere in the record is a bad schema; a record cut short ends the file.
    for (size_t at : {size_t(0), size_t(4), size_t(8), size_t(12), size_t(44), size_t(48)}) {
        // Each round spoils one word of a fresh copy, so only that word can be the cause. Offset 0
        // is the record's own version, 4 to 12 the words that open the box, and 44 and 48 the
        // first two words of the first sphere: the box takes 40 bytes after the first 4.
        Bytes bad = bytes;
        PutWord(bad, at, 2);
        KTObjectBounds b;
        EXPECT_EQ(Load(bad, [&](KTArchive& ar) { b.Serialize(ar); }), KTArchiveException::badSchema) << at;
    }
    // Thirty bytes end in the middle of the word at offset 28, between the size and the minimum of
    // the box.
    Bytes cut(bytes.begin(), bytes.begin() + 30);
    KTObjectBounds b;
    EXPECT_EQ(Load(cut, [&](KTArchive& ar) { b.Serialize(ar); }), KTArchiveException::endOfFile);
}

// --- The hierarchy

// A leaf of the test's own: a box or a sphere that the ray meets exactly.
class Solid : public C3DObject {
public:
    Solid(const CVector& lo, const CVector& hi) : m_sphere(false), m_lo(lo), m_hi(hi) {
        // The bounds must hold the whole shape, because the hierarchy uses them to decide whether
        // to ask the leaf at all.
        GetBounds().SetFromMinMax(lo, hi);
    }
    Solid(const CVector& c, double r) : m_sphere(true), m_c(c), m_r(r) {
        GetBounds().SetFromMinMax(c - CVector(r, r, r), c + CVector(r, r, r));
    }

    // The distance at which the ray enters; false when it misses.
    bool Hit(const CRay& ray, double& t) const {
        // Solves for the nearer crossing with a sphere. The squared length of the direction is
        // left out of the equation, so the direction must have length 1. A ray that starts inside
        // has its nearer crossing behind it and counts as a miss. Note that t may be written even
        // then, so use it only when the result is true.
        if (m_sphere) {
            const CVector oc = ray.origin - m_c;
            const double b = oc.Dot(ray.direction), c = oc.Dot(oc) - m_r * m_r;
            const double disc = b * b - c;
            if (disc < 0)
                return false;
            t = -b - std::sqrt(disc);
            return t > 0;
        }
        double t0 = -1e300, t1 = 1e300;
        const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
        const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
        const double lo[3] = {m_lo.x, m_lo.y, m_lo.z}, hi[3] = {m_hi.x, m_hi.y, m_hi.z};
        for (int i = 0; i < 3; ++i) {
            // A ray parallel to this pair of faces never crosses them: it either stays between
            // them, and the axis sets no limit, or misses. Dividing by the zero would give
            // infinities, or no number at all for an origin on a face.
            if (d[i] == 0) {
                if (o[i] < lo[i] || o[i] > hi[i])
                    return false;
                continue;
            }
            double a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
        }
        // t0 is the last entry over the axes and t1 the first exit, so the ray is inside all three
        // pairs of faces only from t0 to t1. An entry at or before the origin is a miss, to match
        // the sphere.
        if (t1 < t0 || t0 <= 0)
            return false;
        t = t0;
        return true;
    }

    // Stands in for an object's own intersection test. It reads the ray from the trace state, and
    // the walk must have put this leaf into the hit context before the call. A hit counts only if
    // it is nearer than the ray's distance so far; it then shortens the ray, which lets the walk
    // pass over boxes further away.
    bool IntersectRayChildren(CTraceState* hits, CTransform*) override {
        ++tested;
        CRay* ray = hits->GetCurrentRay()->hitContext.ray;
        EXPECT_EQ(hits->GetCurrentRay()->hitContext.object, this);
        double t = 0;
        if (!Hit(*ray, t) || t >= ray->distance)
            return false;
        ray->distance = t;
        ray->hitObject = this;
        return true;
    }

    // Counts calls from the walk, misses included. Hit called directly does not change it.
    int tested = 0;

private:
    bool m_sphere;
    CVector m_lo, m_hi, m_c;
    double m_r = 0;
};

struct Leaves {
    // Owns the objects that the nodes point to. It is declared before the nodes, so it is
    // destroyed after them.
    std::vector<std::unique_ptr<Solid>> solids;
    CBoundingBoxTreeArray nodes;
    CBoundingBoxTree* root = nullptr;

    // Leaves take the first nodes, and their number must be set before BuildTree, which works on
    // the nodes in use. Capacity should be at least twice the number of leaves if the array is not
    // to grow during the build. Packing comes last, since it copies the finished tree.
    void Build(int capacity, bool packed = false) {
        nodes.SetSize(capacity);
        for (size_t i = 0; i < solids.size(); ++i)
            nodes.GetAt(int(i))->SetLeaf(solids[i].get());
        nodes.SetNodesInUse(int(solids.size()));
        root = nodes.BuildTree();
        if (packed)
            nodes.Pack(root);
    }
};

TEST(BoundingBoxTreeTest, FiveCubesInARowShareOneNode) {
    Leaves leaves;
    for (int i = 0; i < 5; ++i)
        leaves.solids.push_back(std::make_unique<Solid>(CVector(i, 0, 0), CVector(i + 1, 1, 1)));
    leaves.Build(10);
    ASSERT_NE(leaves.root, nullptr);
    // Touching cubes in a row stay together under one node: the build does not split just because
    // there are more than four.
    EXPECT_EQ(leaves.root->childCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(leaves.root->GetChild(i)->IsLeaf());
    ExpectNear(leaves.root->box.GetMax(), {5, 1, 1});
}

TEST(BoundingBoxTreeTest, EightCubesSplitAfterTheFourth) {
    Leaves leaves;
    // Given out of order: the build sorts them along x.
    for (int i : {7, 2, 5, 0, 3, 6, 1, 4})
        leaves.solids.push_back(std::make_unique<Solid>(CVector(i, 0, 0), CVector(i + 1, 1, 1)));
    leaves.Build(16);
    ASSERT_NE(leaves.root, nullptr);
    ASSERT_EQ(leaves.root->childCount, 2);
    for (int half = 0; half < 2; ++half) {
        CBoundingBoxTree* node = leaves.root->GetChild(half);
        ASSERT_EQ(node->childCount, 4);
        for (int i = 0; i < 4; ++i) {
            Solid* solid = static_cast<Solid*>(node->GetChild(i)->GetLeafObject());
            // Integer division sorts the cubes by half: x from 0 to 3 gives 0 and 4 to 7 gives 1.
            // This checks which cubes are in each half, not their order within it.
            EXPECT_EQ(int(solid->GetBoundingBox().minimum.x) / 4, half);
        }
    }
}

TEST(BoundingBoxTreeTest, SmallRangesAndEmpty) {
    for (int n = 1; n <= 4; ++n) {
        Leaves leaves;
        for (int i = 0; i < n; ++i)
            leaves.solids.push_back(
                std::make_unique<Solid>(CVector(10 * i, 0, 0), CVector(10 * i + 1, 1, 1)));
        leaves.Build(2 * n);
        ASSERT_NE(leaves.root, nullptr);
        // Even a single leaf gets a parent, so the root is a node with one child and not the leaf
        // itself.
        EXPECT_EQ(leaves.root->childCount, n);
    }
    CBoundingBoxTreeArray none;
    // With no nodes in use there is no tree, and callers get null.
    EXPECT_EQ(none.BuildTree(), nullptr);
}

// Random boxes and spheres; every ray's nearest hit through the hierarchy, walked over the nodes and
// over the packed copy, equals the scan of all leaves. The second capacity leaves the array too small,
// so the build grows it while it sorts.
TEST(BoundingBoxTreeTest, QueriesEqualABruteForceScan) {
    for (auto [capacityFactor, packed] : {std::pair{2, false}, std::pair{1, false}, std::pair{2, true}}) {
        SCOPED_TRACE(capacityFactor);
        SCOPED_TRACE(packed);
        // The seed is fixed so that a failure can be repeated. Both runs with factor 2 use seed
        // 1236 and so the same scene, once over the nodes and once over the packed copy.
        std::mt19937 random(1234 + capacityFactor);
        std::uniform_real_distribution<double> where(-50, 50), size(0.2, 6);
        Leaves leaves;
        for (int i = 0; i < 400; ++i) {
            const CVector p(where(random), where(random), where(random));
            if (i % 2)
                leaves.solids.push_back(std::make_unique<Solid>(p, size(random) / 2));
            else
                leaves.solids.push_back(
                    std::make_unique<Solid>(p, p + CVector(size(random), size(random), size(random))));
        }
        leaves.Build(int(leaves.solids.size()) * capacityFactor, packed);
        ASSERT_NE(leaves.root, nullptr);
        ASSERT_EQ(leaves.nodes.IsPacked(leaves.root), packed);

        CTraceState state(8, 8, nullptr);
        int hits = 0, leafTests = 0;
        for (int r = 0; r < 500; ++r) {
            CRay* ray = state.PushRay();
            // Origins spread over -150 to 150 on each axis, three times as wide as the corners and
            // centres of the solids, so rays come from outside the cluster as well as from within.
            ray->origin = CVector(where(random), where(random), where(random)) * 3.0;
            CVector target(where(random), where(random), where(random));
            ray->direction = target - ray->origin;
            if (r % 10 == 0)
                ray->direction = CVector(0, 0, r % 20 ? 1 : -1); // axis-parallel rays
            // Needed for the sphere test in Solid::Hit, which takes the direction to have length
            // 1. It also makes the distances true lengths.
            ray->direction.Normalize();

            // The scan starts from the no-hit distance and keeps the nearest leaf. It calls Hit
            // directly and leaves the ray untouched, so the walk below starts without a limit.
            double best = CRay::kNoHit;
            Solid* nearest = nullptr;
            for (auto& solid : leaves.solids) {
                double t = 0;
                if (solid->Hit(*ray, t) && t < best) {
                    best = t;
                    nearest = solid.get();
                }
            }
            for (auto& solid : leaves.solids)
                solid->tested = 0;
            const bool hit = leaves.root->IntersectRay(&state, *ray);
            EXPECT_EQ(hit, nearest != nullptr) << r;
            EXPECT_EQ(ray->hitObject, nearest) << r;
            if (nearest) {
                EXPECT_DOUBLE_EQ(ray->distance, best) << r;
                ++hits;
            }
            for (auto& solid : leaves.solids)
                leafTests += solid->tested;
            // The walk puts each leaf into the hit context and must clear it again at the end, or
            // the next user of this ray would see a stale object.
            EXPECT_EQ(state.GetCurrentRay()->hitContext.object, nullptr);
            state.PopRay();
        }
        // Guards the comparison itself: if nearly every ray missed, the checks above would pass
        // while proving little.
        EXPECT_GT(hits, 100);
        // Nearest-first: far fewer leaf tests than a scan.
        EXPECT_LT(leafTests, 500 * 400 / 10);
    }
}

TEST(BoundingBoxTreeTest, MarkedNodesAreQueuedWithoutABoxTest) {
    Leaves leaves;
    leaves.solids.push_back(std::make_unique<Solid>(CVector(0, 0, 0), CVector(1, 1, 1)));
    leaves.Build(2);
    // A ray that misses the box: the root is skipped unless marked.
    CTraceState state(1, 1, nullptr);
    CRay* ray = state.PushRay();
    // The ray runs along x at y = 5, well above the box, which ends at y = 1.
    ray->origin = {-5, 5, 0.5};
    ray->direction = {1, 0, 0};
    EXPECT_FALSE(leaves.root->IntersectRay(&state, *ray));
    EXPECT_EQ(leaves.solids[0]->tested, 0);
    // Both nodes need the mark. With the root alone marked, the walk would get as far as the
    // leaf's node and drop it by its own box test.
    leaves.root->marker = 1;
    leaves.nodes.GetAt(0)->marker = 1;
    // Still no hit: the mark skips only the box test, and the leaf's exact test finds the miss.
    // The count shows that the leaf was asked.
    EXPECT_FALSE(leaves.root->IntersectRay(&state, *ray));
    EXPECT_EQ(leaves.solids[0]->tested, 1);
    // The packed copy carries the marks.
    leaves.nodes.Pack(leaves.root);
    ASSERT_TRUE(leaves.nodes.IsPacked(leaves.root));
    EXPECT_FALSE(leaves.root->IntersectRay(&state, *ray));
    EXPECT_EQ(leaves.solids[0]->tested, 2);
}

// The packed copy belongs to the tree it was made from: a walk from another node, a new build and any
// resize leave the walk to the nodes themselves.
TEST(BoundingBoxTreeTest, PackedCopyIsDroppedByRebuildsAndResizes) {
    Leaves leaves;
    for (int i : {3, 0, 2, 1, 4, 6, 5, 7})
        leaves.solids.push_back(std::make_unique<Solid>(CVector(i, 0, 0), CVector(i + 1, 1, 1)));
    leaves.Build(16, true);
    ASSERT_TRUE(leaves.nodes.IsPacked(leaves.root));
    EXPECT_FALSE(leaves.nodes.IsPacked(leaves.root->GetChild(0)));
    EXPECT_FALSE(leaves.nodes.IsPacked(nullptr));
    // A subtree walks its own nodes: only the half it holds is reached.
    CTraceState state(1, 1, nullptr);
    CRay* ray = state.PushRay();
    ray->origin = {-5, 0.5, 0.5};
    ray->direction = {1, 0, 0};
    CBoundingBoxTree* far = leaves.root->GetChild(1);
    EXPECT_TRUE(far->IntersectRay(&state, *ray));
    // The second half holds the cubes from x = 4 to 8, and the ray starts at -5, so it enters
    // after 9. The whole tree begins at x = 0 and gives 5.
    EXPECT_DOUBLE_EQ(ray->distance, 9.0);
    // Clears the 9 left by the first walk, which would otherwise limit the second.
    ray->distance = CRay::kNoHit;
    EXPECT_TRUE(leaves.root->IntersectRay(&state, *ray));
    EXPECT_DOUBLE_EQ(ray->distance, 5.0);

    // Sets the count back to the leaves alone before building again, as the first build also put
    // inner nodes into the array.
    leaves.nodes.SetNodesInUse(int(leaves.solids.size()));
    CBoundingBoxTree* root = leaves.nodes.BuildTree();
    EXPECT_FALSE(leaves.nodes.IsPacked(root));
    leaves.nodes.Pack(root);
    ASSERT_TRUE(leaves.nodes.IsPacked(root));
    // The size does not change, yet the packed copy must go: any call of SetSize drops it.
    leaves.nodes.SetSize(leaves.nodes.GetSize());
    EXPECT_FALSE(leaves.nodes.IsPacked(root));
}

} // namespace

// Leaves whose boxes all lie on one another never pay for a split; more of them than a node can count
// are still all reached.
TEST(BoundingBoxTreeTest, MoreCoincidentLeavesThanANodeCountsAreAllReached) {
    Solid cube(CVector(0, 0, 0), CVector(1, 1, 1));
    // This is 65543, more than sixteen bits can hold. A count cut to sixteen bits would read 7,
    // and all the other leaves would be lost without any error.
    const int n = 0x10000 + 7;
    CBoundingBoxTreeArray nodes;
    nodes.SetSize(2 * n);
    // All nodes share one object, so their boxes are exactly equal and no split can separate them.
    // The test therefore counts leaf nodes, not objects.
    for (int i = 0; i < n; ++i)
        nodes.GetAt(i)->SetLeaf(&cube);
    nodes.SetNodesInUse(n);
    CBoundingBoxTree* root = nodes.BuildTree();
    ASSERT_NE(root, nullptr);
    // Walks the tree with a stack of its own and without any ray, so neither box tests nor
    // distances can hide a leaf.
    std::vector<CBoundingBoxTree*> stack{root};
    int reached = 0;
    while (!stack.empty()) {
        CBoundingBoxTree* node = stack.back();
        stack.pop_back();
        if (node->IsLeaf()) {
            ++reached;
            continue;
        }
        for (int i = 0; i < node->childCount; ++i)
            stack.push_back(node->GetChild(i));
    }
    // An exact count: a lower one means lost leaves, a higher one leaves reached twice.
    EXPECT_EQ(reached, n);
}
