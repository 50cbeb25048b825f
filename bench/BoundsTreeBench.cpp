// The bounding-volume hierarchy over 10^3 to 10^5 boxes in the unit cube: building it (surface-area
// splits, level by level) and walking it nearest-first with rays that stop at the first box they hit.
// The boxes shrink as 1/sqrt(n), so that a ray travels about as far before its hit at every size and
// a walk's cost shows the depth of the tree. One leaf object stands for every box: the node's leaf
// data word tells it which box it is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "render/CBoundingBoxTree.h"
#include "render/CTraceState.h"
#include "scene/C3DObject.h"
#include "scene/CRay.h"

namespace {

class BoxLeaf : public C3DObject {
public:
    explicit BoxLeaf(const std::vector<CBoundingBox>& boxes) : m_boxes(boxes) {}
    bool IntersectRayChildren(CTraceState* hits, CTransform*) override {
        const CRayHitContext& hit = hits->GetCurrentRay()->hitContext;
        CRay* ray = hit.ray;
        double entry = 0.0;
        if (!m_boxes[hit.leafData].IntersectRay(*ray, entry) || entry <= 0.0 || entry >= ray->distance)
            return false;
        ray->distance = entry;
        return true;
    }

private:
    const std::vector<CBoundingBox>& m_boxes;
};

std::vector<CBoundingBox> RandomBoxes(int n) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> where(0.0, 1.0);
    const double side = 5.0 / std::sqrt(double(n));
    std::vector<CBoundingBox> boxes(static_cast<size_t>(n));
    for (CBoundingBox& box : boxes) {
        const CVector lo(where(random), where(random), where(random));
        box.SetFromMinMax(lo, lo + CVector(side, side * where(random), side));
    }
    return boxes;
}

CBoundingBoxTree* Build(CBoundingBoxTreeArray& nodes, const std::vector<CBoundingBox>& boxes,
                        C3DObject* leafObject) {
    const int n = int(boxes.size());
    nodes.SetSize(2 * n);
    for (int i = 0; i < n; ++i) {
        CBoundingBoxTree* leaf = nodes.GetAt(i);
        leaf->SetLeaf(leafObject);
        leaf->box = boxes[size_t(i)];
        leaf->leafData = uint32_t(i);
    }
    nodes.SetNodesInUse(n);
    return nodes.BuildTree();
}

void BM_BoundsTreeBuild(benchmark::State& state) {
    const std::vector<CBoundingBox> boxes = RandomBoxes(int(state.range(0)));
    for (auto _ : state) {
        CBoundingBoxTreeArray nodes;
        benchmark::DoNotOptimize(Build(nodes, boxes, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoundsTreeBuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BoundsTreeRayQuery(benchmark::State& state) {
    const std::vector<CBoundingBox> boxes = RandomBoxes(int(state.range(0)));
    BoxLeaf leafObject(boxes);
    CBoundingBoxTreeArray nodes;
    CBoundingBoxTree* root = Build(nodes, boxes, &leafObject);
    CTraceState context(1, 1, nullptr);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> where(0.0, 1.0);
    constexpr int kRays = 1024;
    std::vector<CVector> origins, directions;
    for (int i = 0; i < kRays; ++i) {
        origins.emplace_back(where(random), where(random), -1.0);
        CVector d(0.2 * (where(random) - 0.5), 0.2 * (where(random) - 0.5), 1.0);
        d.Normalize();
        directions.push_back(d);
    }
    CRay& ray = *context.PushRay();
    int i = 0, hits = 0;
    for (auto _ : state) {
        ray.Reset();
        ray.origin = origins[size_t(i)];
        ray.direction = directions[size_t(i)];
        i = (i + 1) % kRays;
        hits += root->IntersectRay(&context, ray);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BoundsTreeRayQuery)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
