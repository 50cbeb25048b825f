// The wide hierarchy's leaves hold their polygons as offsets from one base address and the object their
// lanes share; polygons too far apart for the offsets, and lanes of different objects, come from the
// hierarchy's tables. Every lane must answer its own triangle's polygon and object, and the walk must
// leave the excluded polygon out, in each of those layouts.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "render/KTRayTraceScene.h"
#include "render/KTTraceRay.h"
#include "render/KTWideHierarchy.h"

namespace {

struct Layout {
    const char* name;
    // Bytes between consecutive polygons' addresses (0: one real array).
    uintptr_t spread;
    // Objects alternate from triangle to triangle.
    bool mixedObjects;
};

class WideLeafLayoutTest : public ::testing::TestWithParam<Layout> {};

// Two layers of 60 small triangles in a row, z = 0 above z = -1; the hierarchy never reads through the
// polygon and object pointers, so beyond-the-array addresses stand for polygons far apart.
TEST_P(WideLeafLayoutTest, EveryLaneAnswersItsOwnPolygonAndObject) {
    const Layout layout = GetParam();
    constexpr int kRow = 60;
    auto polygons = std::make_unique<KTScenePolygon[]>(2 * kRow);
    const auto PolygonOf = [&](int i) {
        if (layout.spread == 0)
            return &polygons[size_t(i)];
        return reinterpret_cast<KTScenePolygon*>(uintptr_t(0x100000000000) + uintptr_t(i) * layout.spread);
    };
    const auto ObjectOf = [&](int i) {
        return reinterpret_cast<C3DObject*>(uintptr_t(0x7000000000) + 64 * uintptr_t(layout.mixedObjects ? i % 3 : 0));
    };
    std::vector<KTWideHierarchy::Input> inputs;
    for (int i = 0; i < 2 * kRow; ++i) {
        const float x = float(i % kRow), z = i < kRow ? 0.0f : -1.0f;
        KTWideHierarchy::Input in;
        in.vertex[0] = CSVector(x, 0.0f, z);
        in.vertex[1] = CSVector(x + 0.5f, 0.0f, z);
        in.vertex[2] = CSVector(x, 0.5f, z);
        in.polygon = PolygonOf(i);
        in.object = ObjectOf(i);
        in.tag = uint32_t(i + 1);
        inputs.push_back(in);
    }
    KTWideHierarchy wide;
    ASSERT_TRUE(wide.Build(inputs));
    int lanes = 0;
    for (uint32_t lane = 0; lane < uint32_t(wide.GetLeafCount()) * 4; ++lane) {
        const uint32_t tag = wide.GetTag(lane);
        if (tag == 0)
            continue;
        ++lanes;
        ASSERT_EQ(wide.GetPolygon(lane), inputs[tag - 1].polygon) << "lane " << lane;
        ASSERT_EQ(wide.GetObject(lane), inputs[tag - 1].object) << "lane " << lane;
    }
    EXPECT_EQ(lanes, 2 * kRow);
    for (const bool avx : {false, true}) {
        wide.SetWideVectors(avx);
        for (int i = 0; i < kRow; ++i) {
            KTTraceRay ray;
            ray.origin = CSVector(float(i) + 0.125f, 0.125f, 1.0f);
            ray.direction = CSVector(0.0f, 0.0f, -1.0f);
            KTWideHierarchy::Nearest nearest;
            ASSERT_TRUE(wide.FindNearest(ray, 1e-5f, nullptr, nearest));
            ASSERT_TRUE(nearest.found);
            EXPECT_FALSE(nearest.tie);
            EXPECT_EQ(wide.GetPolygon(nearest.lane), PolygonOf(i));
            EXPECT_EQ(wide.GetObject(nearest.lane), ObjectOf(i));
            EXPECT_EQ(nearest.t, 1.0f);
            // The top triangle left out: the one below it.
            ASSERT_TRUE(wide.FindNearest(ray, 1e-5f, PolygonOf(i), nearest));
            ASSERT_TRUE(nearest.found);
            EXPECT_EQ(wide.GetPolygon(nearest.lane), PolygonOf(kRow + i));
            EXPECT_EQ(wide.GetObject(nearest.lane), ObjectOf(kRow + i));
            EXPECT_EQ(nearest.t, 2.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, WideLeafLayoutTest,
                         ::testing::Values(Layout{"OneArray", 0, false}, Layout{"OneArrayMixedObjects", 0, true},
                                           Layout{"FarApart", uintptr_t(1) << 30, false},
                                           Layout{"FarApartMixedObjects", uintptr_t(1) << 30, true}),
                         [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });

} // namespace
