#pragma once
// Small meshes for the mesh object's tests: a cube, a closed prism (cylinder) and a UV sphere, built
// straight into a CMeshObject's arrays with one surface.

#include <cmath>
#include <vector>

#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"

namespace meshtest {

struct Tri {
    int a, b, c;
};

inline void AddSurfaces(CMeshObject& mesh, int count) {
    CSurfaceMaterialArray* surfaces = mesh.GetSurfaces();
    for (int i = 0; i < count; ++i) {
        auto* surface = new CSurfaceMaterial;
        surface->EnableUndo();
        surfaces->SetAtGrow(surfaces->GetSize(), surface);
    }
}

// Fills the arrays (corners counter-clockwise seen from outside) with surface 0 and smoothing groups 1.
inline void Fill(CMeshObject& mesh, const std::vector<CSVector>& points, const std::vector<Tri>& tris,
                 int surfaces = 1) {
    if (mesh.GetSurfaceCount() < surfaces)
        AddSurfaces(mesh, surfaces - mesh.GetSurfaceCount());
    for (const CSVector& p : points)
        mesh.AddVertex(p);
    for (const Tri& t : tris) {
        const int i = mesh.AddTriangle();
        KTMeshTriangle& tri = mesh.GetTriangle(i);
        tri.vertices[0] = uint16_t(t.a);
        tri.vertices[1] = uint16_t(t.b);
        tri.vertices[2] = uint16_t(t.c);
    }
}

// The unit cube [0, 1]^3, two triangles per face; face f's triangles are 2f and 2f + 1.
inline void MakeCube(CMeshObject& mesh) {
    std::vector<CSVector> p;
    for (int i = 0; i < 8; ++i)
        p.push_back(CSVector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
    // Quads (a, b, c, d) counter-clockwise from outside, split along a-c.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<Tri> t;
    for (const auto& q : quads) {
        t.push_back({q[0], q[1], q[2]});
        t.push_back({q[2], q[3], q[0]});
    }
    Fill(mesh, p, t);
}

// A closed prism of n sides around the y axis (radius 1, y from 0 to 1) with capped ends.
inline void MakeCylinder(CMeshObject& mesh, int n) {
    std::vector<CSVector> p;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        p.push_back(CSVector(float(std::cos(a)), 0.0f, float(-std::sin(a))));
        p.push_back(CSVector(float(std::cos(a)), 1.0f, float(-std::sin(a))));
    }
    const int bottom = int(p.size());
    p.push_back(CSVector(0, 0, 0));
    const int top = int(p.size());
    p.push_back(CSVector(0, 1, 0));
    std::vector<Tri> t;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const int b0 = 2 * i, t0 = 2 * i + 1, b1 = 2 * j, t1 = 2 * j + 1;
        t.push_back({b0, b1, t1});
        t.push_back({t1, t0, b0});
        t.push_back({bottom, b1, b0});
        t.push_back({top, t0, t1});
    }
    Fill(mesh, p, t);
}

// A UV sphere of radius 1: rings of `segments` vertices between two poles.
inline void MakeSphere(CMeshObject& mesh, int segments, int rings) {
    std::vector<CSVector> p;
    p.push_back(CSVector(0, 1, 0));
    for (int r = 1; r < rings; ++r) {
        const double phi = M_PI * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double theta = 2.0 * M_PI * s / segments;
            p.push_back(CSVector(float(std::sin(phi) * std::cos(theta)), float(std::cos(phi)),
                                 float(-std::sin(phi) * std::sin(theta))));
        }
    }
    const int south = int(p.size());
    p.push_back(CSVector(0, -1, 0));
    auto at = [segments](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    std::vector<Tri> t;
    for (int s = 0; s < segments; ++s) {
        t.push_back({0, at(1, s), at(1, s + 1)});
        for (int r = 1; r + 1 < rings; ++r) {
            t.push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            t.push_back({at(r + 1, s + 1), at(r, s + 1), at(r, s)});
        }
        t.push_back({south, at(rings - 1, s + 1), at(rings - 1, s)});
    }
    Fill(mesh, p, t);
}

// An open grid of n x m unit squares in the plane z = 0 facing +z: vertex (i, j) is j (n + 1) + i at
// (i, j, 0); square (i, j) is the triangles 2 (j n + i) (corners (i, j), (i + 1, j), (i + 1, j + 1))
// and the one after it (corners (i + 1, j + 1), (i, j + 1), (i, j)).
inline void MakeGrid(CMeshObject& mesh, int n, int m) {
    std::vector<CSVector> p;
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i)
            p.push_back(CSVector(float(i), float(j), 0.0f));
    std::vector<Tri> t;
    auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) {
            t.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            t.push_back({at(i + 1, j + 1), at(i, j + 1), at(i, j)});
        }
    Fill(mesh, p, t);
}

// A capped cylinder of k sides around the y axis (radius 1, y from 0 to 1) with h rings of vertices
// (h - 1 bands of side quads) and a centre vertex on each cap: vertex r k + s is side s of ring r, then
// the bottom and the top centre.
// With seam >= 0 every ring closes on a second copy of its first vertex, moved by seam along x: the
// side is then open along that column until the copies are merged.
inline void MakeCappedCylinder(CMeshObject& mesh, int k, int h, float seam = -1.0f) {
    const int columns = seam >= 0.0f ? k + 1 : k;
    std::vector<CSVector> p;
    for (int r = 0; r < h; ++r)
        for (int s = 0; s < columns; ++s) {
            const double a = 2.0 * M_PI * s / k;
            p.push_back(CSVector(float(std::cos(a)) + (s == k ? seam : 0.0f), float(double(r) / (h - 1)),
                                 float(-std::sin(a))));
        }
    const int bottom = int(p.size());
    p.push_back(CSVector(0, 0, 0));
    const int top = int(p.size());
    p.push_back(CSVector(0, 1, 0));
    std::vector<Tri> t;
    auto at = [k, columns](int r, int s) { return r * columns + (columns > k ? s : s % k); };
    for (int r = 0; r + 1 < h; ++r)
        for (int s = 0; s < k; ++s) {
            t.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1)});
            t.push_back({at(r + 1, s + 1), at(r + 1, s), at(r, s)});
        }
    for (int s = 0; s < k; ++s) {
        t.push_back({bottom, at(0, s + 1), at(0, s)});
        t.push_back({top, at(h - 1, s), at(h - 1, s + 1)});
    }
    Fill(mesh, p, t);
}

inline CSVector FaceNormalOf(const CMeshObject& mesh, int triangle) {
    const CSVector* n;
    mesh.GetFaceNormal(triangle, n);
    return *n;
}

inline CSVector CornerNormal(const CMeshObject& mesh, int triangle, int corner) {
    const uint32_t index = mesh.GetTriangle(triangle).cornerNormals[corner];
    return mesh.GetNormals()[int(index)];
}

} // namespace meshtest
