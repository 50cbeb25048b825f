// The triangle test on eight AVX lanes against the four-lane test on each half: every lane's accept bit
// and the bits of its t, u and v, on triangles whose hits fall exactly on their edges and corners (where a
// comparison's sense decides), on random triangles, on degenerate and edge-on ones, and with the least
// distance on an exact hit; then the leaves of up to eight triangles the hierarchy builds for that test.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "foundation/KTMachine.h"
#include "render/KTRayTraceScene.h"
#include "render/KTTraceRay.h"
#include "render/KTTriangleLanes.h"
#include "render/KTWideHierarchy.h"

namespace {

struct Triangle {
    CSVector a, b, c;
};

// Rows of eight lanes as the walk holds them: [corner][axis][lane].
struct Lanes {
    alignas(32) float vertex[3][3][8];
};

struct Answer {
    int mask;
    float t[8], u[8], v[8];
};

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

Answer FourAndFour(const Lanes& l, const CSVector& o, const CSVector& d, float minimum) {
    Answer out{};
    for (int half = 0; half < 2; ++half) {
        __m128 corner[3], edge1[3], edge2[3];
        for (int a = 0; a < 3; ++a) {
            corner[a] = _mm_loadu_ps(l.vertex[0][a] + 4 * half);
            edge1[a] = _mm_sub_ps(_mm_loadu_ps(l.vertex[1][a] + 4 * half), corner[a]);
            edge2[a] = _mm_sub_ps(_mm_loadu_ps(l.vertex[2][a] + 4 * half), corner[a]);
        }
        out.mask |= kt::HitTriangleLanes(corner, edge1, edge2, o, d, minimum, out.t + 4 * half,
                                         out.u + 4 * half, out.v + 4 * half)
                    << (4 * half);
    }
    return out;
}

[[gnu::target("avx")]] Answer Eight(const Lanes& l, const CSVector& o, const CSVector& d, float minimum) {
    Answer out{};
    __m256 corner[3], edge1[3], edge2[3];
    for (int a = 0; a < 3; ++a) {
        corner[a] = _mm256_load_ps(l.vertex[0][a]);
        edge1[a] = _mm256_sub_ps(_mm256_load_ps(l.vertex[1][a]), corner[a]);
        edge2[a] = _mm256_sub_ps(_mm256_load_ps(l.vertex[2][a]), corner[a]);
    }
    out.mask = kt::HitTriangleLanes8(corner, edge1, edge2, o, d, minimum, out.t, out.u, out.v);
    return out;
}

TEST(WideTriangleLanesTest, EightLanesGiveTheFourLaneBits) {
    if (!kt::MachineHasAvx())
        GTEST_SKIP() << "no AVX";
    std::vector<Triangle> pool;
    // First, 18 unit right triangles on a grid in z = 0, either winding: a ray down the z axis through a grid point
    // meets their edges and corners with u, v or u + v exactly 0 or 1.
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y) {
            const CSVector p(float(x), float(y), 0.0f);
            pool.push_back({p, p + CSVector(1, 0, 0), p + CSVector(0, 1, 0)});
            pool.push_back({p, p + CSVector(0, 1, 0), p + CSVector(1, 0, 0)});
        }
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-2.0f, 2.0f);
    for (int i = 0; i < 24; ++i)
        pool.push_back({CSVector(spread(random), spread(random), spread(random)),
                        CSVector(spread(random), spread(random), spread(random)),
                        CSVector(spread(random), spread(random), spread(random))});
    // An empty lane (three equal corners), a triangle edge-on to the z axis and one of about 1e-10 det.
    pool.push_back({CSVector(0, 0, 0), CSVector(0, 0, 0), CSVector(0, 0, 0)});
    pool.push_back({CSVector(0, 0, -1), CSVector(1, 0, 1), CSVector(0, 0, 1)});
    pool.push_back({CSVector(0, 0, 0), CSVector(1e-5f, 0, 0), CSVector(0, 1e-5f, 0)});

    std::vector<std::pair<CSVector, CSVector>> rays;
    for (int x = -4; x <= 8; ++x)
        for (int y = -4; y <= 8; ++y)
            rays.push_back({CSVector(0.25f * float(x), 0.25f * float(y), 1.0f), CSVector(0, 0, -1)});
    for (int i = 0; i < 400; ++i)
        rays.push_back({CSVector(spread(random), spread(random), 3.0f),
                        CSVector(0.3f * spread(random), 0.3f * spread(random), -1.0f)});

    int accepted = 0, rejected = 0;
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    for (const float minimum : {1e-5f, 1.0f, 0.0f}) {
        for (size_t r = 0; r < rays.size(); ++r) {
            const CSVector o = rays[r].first, d = rays[r].second;
            for (int group = 0; group < 4; ++group) {
                Lanes lanes;
                for (int k = 0; k < 8; ++k) {
                    const Triangle& t = pool[group == 0 ? (r + size_t(k)) % 18 : pick(random)];
                    const CSVector* corner[3] = {&t.a, &t.b, &t.c};
                    for (int c = 0; c < 3; ++c)
                        for (int a = 0; a < 3; ++a)
                            lanes.vertex[c][a][k] = (&corner[c]->x)[a];
                }
                const Answer four = FourAndFour(lanes, o, d, minimum);
                const Answer eight = Eight(lanes, o, d, minimum);
                ASSERT_EQ(eight.mask, four.mask);
                for (int k = 0; k < 8; ++k) {
                    ASSERT_EQ(Bits(eight.t[k]), Bits(four.t[k])) << "lane " << k;
                    ASSERT_EQ(Bits(eight.u[k]), Bits(four.u[k])) << "lane " << k;
                    ASSERT_EQ(Bits(eight.v[k]), Bits(four.v[k])) << "lane " << k;
                }
                const int n = __builtin_popcount(unsigned(four.mask));
                accepted += n;
                rejected += 8 - n;
            }
        }
    }
    EXPECT_GT(accepted, 2000);
    EXPECT_GT(rejected, 2000);
}

// Five to eight triangles make one leaf of two blocks, lanes numbered on from the first block into the
// second; the nearest answer and its lane are the same with AVX and without, with the top triangle of
// each lane's stack left out too.
TEST(WideTriangleLanesTest, LeavesOfUpToEightTrianglesInTwoBlocks) {
    for (int count = 1; count <= 9; ++count) {
        std::vector<KTWideHierarchy::Input> inputs;
        const auto polygons = std::make_unique<KTScenePolygon[]>(size_t(count));
        for (int i = 0; i < count; ++i) {
            // Side by side, each over its own unit square; odd ones a level below the even one before them.
            const float x = float(i / 2 * 2), z = (i % 2) ? -1.0f : 0.0f;
            KTWideHierarchy::Input in;
            in.vertex[0] = CSVector(x, 0, z);
            in.vertex[1] = CSVector(x + 1.0f, 0, z);
            in.vertex[2] = CSVector(x, 1.0f, z);
            in.polygon = &polygons[size_t(i)];
            in.tag = uint32_t(i + 1);
            inputs.push_back(in);
        }
        KTWideHierarchy wide;
        ASSERT_TRUE(wide.Build(inputs));
        if (count <= 8) {
            EXPECT_EQ(wide.GetNodeCount(), 0) << count;
            EXPECT_EQ(wide.GetLeafCount(), count > 4 ? 2 : 1) << count;
        } else {
            EXPECT_EQ(wide.GetNodeCount(), 1);
        }
        for (int i = 0; i < count; i += 2) {
            KTTraceRay ray;
            ray.origin = CSVector(float(i) + 0.25f, 0.25f, 1.0f);
            ray.direction = CSVector(0, 0, -1);
            KTWideHierarchy::Nearest nearest[2][2];
            for (const bool avx : {false, true}) {
                wide.SetWideVectors(avx);
                ASSERT_TRUE(wide.FindNearest(ray, 1e-5f, nullptr, nearest[avx][0]));
                ASSERT_TRUE(wide.FindNearest(ray, 1e-5f, &polygons[size_t(i)], nearest[avx][1]));
            }
            for (const bool avx : {false, true}) {
                ASSERT_TRUE(nearest[avx][0].found);
                EXPECT_EQ(wide.GetTag(nearest[avx][0].lane), uint32_t(i + 1));
                EXPECT_EQ(wide.GetPolygon(nearest[avx][0].lane), &polygons[size_t(i)]);
                EXPECT_EQ(nearest[avx][0].t, 1.0f);
                ASSERT_EQ(nearest[avx][1].found, i + 1 < count) << count << " " << i;
                if (i + 1 < count) {
                    EXPECT_EQ(wide.GetPolygon(nearest[avx][1].lane), &polygons[size_t(i + 1)]);
                    EXPECT_EQ(nearest[avx][1].t, 2.0f);
                }
                EXPECT_EQ(nearest[avx][0].lane, nearest[0][0].lane);
            }
        }
    }
}

} // namespace
