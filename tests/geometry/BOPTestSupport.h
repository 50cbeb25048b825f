#pragma once
// Closed test meshes as plain points and triangles (counter-clockwise seen from outside), and the
// boolean operation driven through two polygon sets the way the boolean object drives them.

#include "geometry/KTBOPPolygonSet.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

struct TestMesh {
    std::vector<CVector> points;
    std::vector<KTBOPInputTriangle> triangles;

    void Add(int32_t a, int32_t b, int32_t c) {
        KTBOPInputTriangle t{};
        t.vertices[0] = a;
        t.vertices[1] = b;
        t.vertices[2] = c;
        t.uv[1] = CSVector2D(1, 0);
        t.uv[2] = CSVector2D(0, 1);
        triangles.push_back(t);
    }
};

inline TestMesh Box(CVector lo, CVector hi) {
    TestMesh m;
    for (int i = 0; i < 8; ++i) {
        m.points.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    }
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        m.Add(q[0], q[1], q[2]);
        m.Add(q[0], q[2], q[3]);
    }
    return m;
}

// A latitude-longitude sphere of 2 * segments * (rings - 1) triangles.
inline TestMesh Sphere(CVector c, double r, int segments, int rings) {
    TestMesh m;
    m.points.push_back({c.x, c.y, c.z - r});
    for (int i = 1; i < rings; ++i) {
        const double phi = -M_PI / 2 + M_PI * i / rings;
        for (int j = 0; j < segments; ++j) {
            const double theta = 2 * M_PI * j / segments;
            m.points.push_back({c.x + r * std::cos(phi) * std::cos(theta),
                                c.y + r * std::cos(phi) * std::sin(theta), c.z + r * std::sin(phi)});
        }
    }
    m.points.push_back({c.x, c.y, c.z + r});
    const int top = static_cast<int>(m.points.size()) - 1;
    auto ring = [&](int i, int j) { return 1 + (i - 1) * segments + (j % segments); };
    for (int j = 0; j < segments; ++j) {
        m.Add(0, ring(1, j + 1), ring(1, j));
        m.Add(top, ring(rings - 1, j), ring(rings - 1, j + 1));
        for (int i = 1; i + 1 < rings; ++i) {
            m.Add(ring(i, j), ring(i, j + 1), ring(i + 1, j + 1));
            m.Add(ring(i, j), ring(i + 1, j + 1), ring(i + 1, j));
        }
    }
    return m;
}

// A cylinder along z with fan caps.
inline TestMesh Cylinder(CVector c, double r, double z0, double z1, int segments) {
    TestMesh m;
    m.points.push_back({c.x, c.y, z0});
    m.points.push_back({c.x, c.y, z1});
    for (int j = 0; j < segments; ++j) {
        const double theta = 2 * M_PI * j / segments;
        m.points.push_back({c.x + r * std::cos(theta), c.y + r * std::sin(theta), z0});
        m.points.push_back({c.x + r * std::cos(theta), c.y + r * std::sin(theta), z1});
    }
    for (int j = 0; j < segments; ++j) {
        const int b0 = 2 + 2 * j, t0 = b0 + 1, b1 = 2 + 2 * ((j + 1) % segments), t1 = b1 + 1;
        m.Add(0, b1, b0);
        m.Add(1, t0, t1);
        m.Add(b0, b1, t1);
        m.Add(b0, t1, t0);
    }
    return m;
}

// A prism along z over a counter-clockwise outline (x, y pairs), its caps fans from outline point
// fan (from which the whole outline must be seen).
inline TestMesh Prism(const std::vector<std::pair<double, double>>& outline, int fan, double z0, double z1) {
    TestMesh m;
    const int n = static_cast<int>(outline.size());
    for (const auto& [x, y] : outline) {
        m.points.push_back({x, y, z0});
        m.points.push_back({x, y, z1});
    }
    for (int k = 1; k + 1 < n; ++k) {
        const int a = (fan + k) % n, b = (fan + k + 1) % n;
        m.Add(2 * fan + 1, 2 * a + 1, 2 * b + 1);
        m.Add(2 * fan, 2 * b, 2 * a);
    }
    for (int i = 0; i < n; ++i) {
        const int b0 = 2 * i, t0 = b0 + 1, b1 = 2 * ((i + 1) % n), t1 = b1 + 1;
        m.Add(b0, b1, t1);
        m.Add(b0, t1, t0);
    }
    return m;
}

// A closed slab over [x0, x0 + 1] x [y0, y0 + 1] from z = 0 to 1 whose top and bottom are n x n grids
// of squares (two triangles each) and whose sides are strips of n squares.
inline TestMesh GridSlab(int n, double x0, double y0) {
    TestMesh m;
    auto point = [&](int i, int j, int k) {
        m.points.push_back({x0 + double(i) / n, y0 + double(j) / n, double(k)});
        return static_cast<int32_t>(m.points.size()) - 1;
    };
    std::vector<int32_t> grid[2];
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j <= n; ++j) {
            for (int i = 0; i <= n; ++i) {
                grid[k].push_back(point(i, j, k));
            }
        }
    }
    auto at = [&](int k, int i, int j) { return grid[k][static_cast<size_t>(j * (n + 1) + i)]; };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            m.Add(at(1, i, j), at(1, i + 1, j), at(1, i + 1, j + 1));
            m.Add(at(1, i, j), at(1, i + 1, j + 1), at(1, i, j + 1));
            m.Add(at(0, i, j), at(0, i + 1, j + 1), at(0, i + 1, j));
            m.Add(at(0, i, j), at(0, i, j + 1), at(0, i + 1, j + 1));
        }
    }
    // The border counter-clockwise seen from above; each side square runs bottom, bottom, top.
    std::vector<std::pair<int, int>> border;
    for (int i = 0; i < n; ++i) border.push_back({i, 0});
    for (int j = 0; j < n; ++j) border.push_back({n, j});
    for (int i = n; i > 0; --i) border.push_back({i, n});
    for (int j = n; j > 0; --j) border.push_back({0, j});
    for (size_t s = 0; s < border.size(); ++s) {
        const auto [i0, j0] = border[s];
        const auto [i1, j1] = border[(s + 1) % border.size()];
        m.Add(at(0, i0, j0), at(0, i1, j1), at(1, i1, j1));
        m.Add(at(0, i0, j0), at(1, i1, j1), at(1, i0, j0));
    }
    return m;
}

// operation: 0 intersection, 1 union, 2 first minus second, 3 second minus first. b may be null.
inline void RunBoolean(int32_t operation, const TestMesh* a, const TestMesh* b, KTBOPOutput& out) {
    if (b != nullptr && operation == 3) {
        std::swap(a, b);
    }
    const bool reverseA = operation == 1;
    const bool reverseB = operation != 0;
    KTBOPPolygonSet* sa = new KTBOPPolygonSet;
    KTBOPPolygonSet* sb = new KTBOPPolygonSet;
    sa->AddTriangles(a->points.data(), static_cast<int32_t>(a->points.size()), a->triangles.data(),
                     static_cast<int32_t>(a->triangles.size()), reverseA);
    if (b != nullptr) {
        sb->AddTriangles(b->points.data(), static_cast<int32_t>(b->points.size()), b->triangles.data(),
                         static_cast<int32_t>(b->triangles.size()), reverseB);
    } else {
        sb->AddTriangles(nullptr, 0, nullptr, 0, reverseB);
    }
    sa->ClassifyPolygonsOf(*sb, operation, false, false);
    sb->ClassifyPolygonsOf(*sa, operation, operation == 2 && b == nullptr, true);
    sa->Merge(*sb);
    sa->EmitTriangles(out, operation == 1);
    delete sb;
    delete sa;
}

inline double Volume(const KTBOPOutput& out) {
    double v = 0;
    for (const auto& t : out.triangles) {
        const CVector& a = out.positions[t.vertices[0]];
        const CVector& b = out.positions[t.vertices[1]];
        const CVector& c = out.positions[t.vertices[2]];
        v += (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) /
             6;
    }
    return v;
}

// The number of directed edges that have no opposite edge: 0 for a closed, consistently oriented
// surface.
inline int OpenEdges(const KTBOPOutput& out) {
    std::map<std::pair<int32_t, int32_t>, int> count;
    for (const auto& t : out.triangles) {
        for (int k = 0; k < 3; ++k) {
            const int32_t a = t.vertices[k];
            const int32_t b = t.vertices[(k + 1) % 3];
            if (a != b) {
                ++count[{a, b}];
            }
        }
    }
    int open = 0;
    for (const auto& [edge, n] : count) {
        auto it = count.find({edge.second, edge.first});
        open += std::abs(n - (it == count.end() ? 0 : it->second));
    }
    return open;
}
