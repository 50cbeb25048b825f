// Building the mesh of an extruded outline: a disc of n points with 10 round holes of n/20 points each
// (n = 250, 1000, 4000 outline points in all), chamfered at both ends, without and with the quality
// refinement of the caps (minimum angle 20 degrees). BM_ExtrusionBuild runs the builder alone;
// BM_BezierObjectBuild the bezier object's whole rebuild from drawn paths of corner points.

#include <benchmark/benchmark.h>

#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBezierPath.h"
#include "geometry/CMeshTriangleArray.h"
#include "geometry/CMeshVertexArray.h"
#include "geometry/CSVectorArray.h"
#include "geometry/KTExtrusionBuilder.h"
#include "geometry/KTPath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class RingPath : public KTPath {
public:
    RingPath(double cx, double cy, double r, int n) : m_cx(cx), m_cy(cy), m_r(r), m_n(n) {}
    int AppendVertices(KTPathVertexArray& vertices, int) override {
        for (int i = 0; i < m_n; ++i) {
            const double a = -2 * M_PI * i / m_n;
            KTPathVertex v;
            v.SetPosition(CVector(m_cx + m_r * std::cos(a), m_cy + m_r * std::sin(a), 0));
            v.SetFlags(KTPathVertex::kSmooth);
            vertices.Add(v);
        }
        return 1;
    }

private:
    double m_cx, m_cy, m_r;
    int m_n;
};

// n points spaced evenly along the sides of a square (corners included), clockwise.
class SquarePath : public KTPath {
public:
    SquarePath(double cx, double cy, double half, int n) : m_cx(cx), m_cy(cy), m_half(half), m_n(n) {}
    int AppendVertices(KTPathVertexArray& vertices, int) override {
        const int side = std::max(1, m_n / 4);
        const double corners[5][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < side; ++i) {
                const double t = double(i) / side;
                KTPathVertex v;
                v.SetPosition(
                    CVector(m_cx + m_half * (corners[c][0] + t * (corners[c + 1][0] - corners[c][0])),
                            m_cy + m_half * (corners[c][1] + t * (corners[c + 1][1] - corners[c][1])), 0));
                vertices.Add(v);
            }
        }
        return 1;
    }

private:
    double m_cx, m_cy, m_half;
    int m_n;
};

class BenchBuilder : public KTExtrusionBuilder {
public:
    CMeshVertexArray vertices;
    CSVectorArray normals;
    CMeshTriangleArray triangles;
    void SetQuality(int q) { m_meshQuality = q; }
    void Build(KTPathList& outline) {
        FlattenOutline(outline);
        ClassifyContours();
        ComputeCornerNormals();
        m_vertices.FreeExtra();
        SeparateCoincidentPoints();
        BuildMeshFromContours(false);
        ClearBuildStorage();
    }

protected:
    CMeshVertexArray& MeshVertices() override { return vertices; }
    CSVectorArray& MeshNormals() override { return normals; }
    CMeshTriangleArray& MeshTriangles() override { return triangles; }
};

// An outline of n/2 points with 10 holes of n/20 points (n = range(0)), built at quality range(1) in
// each iteration.
template <typename Path>
void BuildOutlineWithHoles(benchmark::State& state, BenchBuilder& builder, double holeRadius) {
    const int n = int(state.range(0));
    KTPathList outline(10);
    {
        KTUndoSuppressor suppress;
        const auto add = [&](KTPath* p) {
            p->EnableUndo();
            outline.AddTail(p);
        };
        add(new Path(0, 0, 1, n / 2));
        for (int h = 0; h < 10; ++h) {
            const double a = 2 * M_PI * h / 10;
            add(new Path(0.6 * std::cos(a), 0.6 * std::sin(a), holeRadius, n / 20));
        }
    }
    builder.SetQuality(int(state.range(1)));
    for (auto _ : state) {
        builder.Build(outline);
        benchmark::DoNotOptimize(builder.triangles.GetSize());
    }
    state.counters["triangles"] = builder.triangles.GetSize();
}

void BM_ExtrusionBuild(benchmark::State& state) {
    BenchBuilder builder;
    BuildOutlineWithHoles<RingPath>(state, builder, 0.12);
}

BENCHMARK(BM_ExtrusionBuild)
    ->ArgsProduct({{250, 1000, 4000}, {0, 20}})
    ->ArgNames({"points", "quality"})
    ->Unit(benchmark::kMillisecond);

// The same with straight sides: a square of n/2 points with 10 square holes of n/20 points, whose
// refined caps put points on the outline that the walls and bevels pass through.
void BM_ExtrusionBuildSquares(benchmark::State& state) {
    BenchBuilder builder;
    BuildOutlineWithHoles<SquarePath>(state, builder, 0.1);
    state.counters["vertices"] = builder.vertices.GetSize();
}

BENCHMARK(BM_ExtrusionBuildSquares)
    ->ArgsProduct({{250, 1000, 4000}, {0, 20}})
    ->ArgNames({"points", "quality"})
    ->Unit(benchmark::kMillisecond);

// A drawn ring of n corner points, clockwise.
CBezierPath* CornerRing(double cx, double cy, double r, int n) {
    auto* path = new CBezierPath;
    path->EnableUndo();
    for (int i = 0; i < n; ++i) {
        const double a = -2 * M_PI * i / n;
        auto* point = new CBezierControlPoint;
        point->EnableUndo();
        point->SetTangentMode(CBezierControlPoint::noHandles);
        point->SetPosition(CVector(cx + r * std::cos(a), cy + r * std::sin(a), 0));
        path->AddControlPoint(point);
    }
    path->SetClosed(true);
    path->UpdateLength();
    return path;
}

void BM_BezierObjectBuild(benchmark::State& state) {
    const int n = int(state.range(0));
    KTUndoSuppressor suppress;
    auto* object = new CBezierObject;
    object->AddRef();
    object->AddPath(CornerRing(0, 0, 1, n / 2));
    for (int h = 0; h < 10; ++h) {
        const double a = 2 * M_PI * h / 10;
        object->AddPath(CornerRing(0.6 * std::cos(a), 0.6 * std::sin(a), 0.12, n / 20));
    }
    object->PruneOutline();
    object->SetMeshQuality(int32_t(state.range(1)));
    for (auto _ : state) {
        object->BuildGeometry();
        benchmark::DoNotOptimize(object->GetTriangleCount());
    }
    state.counters["triangles"] = object->GetTriangleCount();
    object->Release();
}

BENCHMARK(BM_BezierObjectBuild)
    ->ArgsProduct({{250, 1000, 4000}, {0, 20}})
    ->ArgNames({"points", "quality"})
    ->Unit(benchmark::kMillisecond);

} // namespace
