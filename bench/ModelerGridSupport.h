#pragma once
// A flat grid mesh for the modeler's benchmarks: n x m squares (2nm triangles) on one surface, its draw
// list built.

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"

namespace benchsupport {

inline CMeshObject* NewModelerGrid(int n, int m) {
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    KTUndoSuppressor quiet;
    auto* surface = new CSurfaceMaterial;
    surface->EnableUndo();
    mesh->GetSurfaces()->SetAtGrow(0, surface);
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i)
            mesh->AddVertex(CSVector(float(i), float(j), 0.0f));
    auto corner = [n](int i, int j) { return uint16_t(j * (n + 1) + i); };
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) {
            const uint16_t q[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
            for (int h = 0; h < 2; ++h) {
                KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
                t.vertices[0] = q[0];
                t.vertices[1] = q[1 + h];
                t.vertices[2] = q[2 + h];
            }
        }
    mesh->FinishGeometry();
    mesh->RebuildDrawList();
    return mesh;
}

} // namespace benchsupport
