// The packed hierarchy's area build against the former build kept in ReferenceAreaBuild.h: every node
// and leaf (child count, first child, box bits, leaf polygon) the same, for scenes of many equal centres
// (a tessellated sphere, floors of equal squares) and random soups, built on one thread and with the
// halves of the first split on two.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <unordered_map>

#include "RayTraceTestSupport.h"
#include "ReferenceAreaBuild.h"

using namespace raytest;

namespace {

void Soup(CSceneObject* scene, int count, uint32_t seed, double spread) {
    auto* soup = new FlatMesh;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(-10, 10), near(-spread, spread);
    for (int i = 0; i < count; ++i) {
        const V3 c{at(random), at(random), at(random)};
        const int a = soup->Vertex(c + V3{near(random), near(random), near(random)});
        const int b = soup->Vertex(c + V3{near(random), near(random), near(random)});
        const int d = soup->Vertex(c + V3{near(random), near(random), near(random)});
        soup->Tri(a, b, d);
    }
    Place(scene, soup, {});
}

void Floor(CSceneObject* scene, int half) {
    auto* floor = new FlatMesh;
    AddChecker(*floor, -1.0, -half, half, -half, half);
    Place(scene, floor, {});
}

void Sphere(CSceneObject* scene, int rings, int segments) {
    Place(scene, new ExactSphere({0.5, 0.25, -0.5}, 1.5, rings, segments), {});
}

// The tree of the scene against the former build over the same polygons' boxes.
void ExpectSameTree(CSceneObject* scene, bool halves) {
    KTRayTraceScene trace(scene, nullptr, halves);
    std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>> boxes;
    std::unordered_map<const KTScenePolygon*, int> item;
    for (int i = 0; i < trace.GetPolygonCount(); ++i) {
        std::pair<std::array<float, 3>, std::array<float, 3>> box;
        trace.GetPolygon(i)->GetBounds(box.first.data(), box.second.data());
        item[trace.GetPolygon(i)] = int(boxes.size());
        boxes.push_back(box);
    }
    reference::AreaBuild former;
    const reference::AreaNode* expected = former.Build(boxes);
    const KTTraceNode* root = trace.GetRoot();
    ASSERT_EQ(root != nullptr, expected != nullptr);
    if (!root)
        return;
    std::vector<std::pair<const KTTraceNode*, const reference::AreaNode*>> stack{{root, expected}};
    int nodes = 0;
    while (!stack.empty()) {
        const auto [n, r] = stack.back();
        stack.pop_back();
        ++nodes;
        ASSERT_EQ(int(n->childCount), r->childCount) << nodes;
        for (int a = 0; a < 3; ++a) {
            ASSERT_EQ(Bits(n->minimum[a]), Bits(r->minimum[a])) << nodes;
            ASSERT_EQ(Bits(n->size[a]), Bits(r->size[a])) << nodes;
        }
        if (n->childCount == 0) {
            ASSERT_EQ(item.at(n->polygon), r->item) << nodes;
            continue;
        }
        ASSERT_EQ(int(n->firstChild), r->firstChild) << nodes;
        for (int i = 0; i < n->childCount; ++i)
            stack.push_back({n->GetChild(i), former.Child(r, i)});
    }
    EXPECT_GE(nodes, trace.GetPolygonCount());
}

class AreaBuildIdentityTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { scene = MakeScene(CColor(), CColor()); }
    void TearDown() override { scene->Release(); }
    CSceneObject* scene = nullptr;
};

TEST_P(AreaBuildIdentityTest, RandomSoupsOfSeveralSizes) {
    for (const auto& [count, spread] : {std::pair{3, 1.0}, std::pair{5, 1.0}, std::pair{300, 1.0},
                                        std::pair{2047, 0.5}, std::pair{2048, 0.5}, std::pair{6000, 1.0},
                                        std::pair{20000, 0.2}}) {
        SCOPED_TRACE(count);
        CSceneObject* own = MakeScene(CColor(), CColor());
        Soup(own, count, uint32_t(count), spread);
        ExpectSameTree(own, GetParam());
        own->Release();
    }
}

TEST_P(AreaBuildIdentityTest, EqualCentresOfASphereAndFloors) {
    for (const auto& [rings, segments, floor] :
         {std::array{8, 16, 2}, std::array{32, 64, 1}, std::array{32, 64, 30}, std::array{64, 128, 10}}) {
        SCOPED_TRACE(testing::Message() << rings << " " << segments << " " << floor);
        CSceneObject* own = MakeScene(CColor(), CColor());
        Sphere(own, rings, segments);
        Floor(own, floor);
        ExpectSameTree(own, GetParam());
        own->Release();
    }
}

// Two meshes of the same triangles on top of each other: every centre comes twice.
TEST_P(AreaBuildIdentityTest, EveryCentreTwice) {
    Floor(scene, 24);
    Floor(scene, 24);
    Sphere(scene, 16, 32);
    ExpectSameTree(scene, GetParam());
}

INSTANTIATE_TEST_SUITE_P(OneThreadAndHalves, AreaBuildIdentityTest, ::testing::Bool());

} // namespace
