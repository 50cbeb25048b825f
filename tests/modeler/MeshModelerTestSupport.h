#pragma once
// Meshes under a modeler for the selection, pick and drawing tests: the unit cube, an open grid and a
// capped cylinder built in the test, edited by a modeler that records what it is told.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTModeler.h"
#include "tests/geometry/MeshTestSupport.h"

namespace modelertest {

// A modeler that remembers the view codes, the errors and how often the turn-edge command ran.
class RecordingModeler : public KTModeler {
public:
    RecordingModeler() {
        SetViewCallback(&RecordCode, &codes);
        SetErrorCallback(&RecordError, &errors);
    }
    void TurnSelectedEdge() override {
        ++turns;
        if (realTurns)
            KTModeler::TurnSelectedEdge();
    }

    std::vector<int> codes;
    std::vector<std::pair<int, int>> errors;
    int turns = 0;
    // Whether the turn-edge command runs as well.
    bool realTurns = false;

private:
    static int RecordCode(int code, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(code);
        return 1;
    }
    static int RecordError(int kind, int code, void* user) {
        static_cast<std::vector<std::pair<int, int>>*>(user)->push_back({kind, code});
        return 1;
    }
};

enum class Shape { cube, grid, cylinder };

inline const char* NameOf(Shape shape) {
    return shape == Shape::cube ? "cube" : shape == Shape::grid ? "grid" : "cylinder";
}

// A held mesh of the shape with its edge map and normals, edited by the modeler.
class ModelerMesh {
public:
    explicit ModelerMesh(Shape shape, KTModeler* modeler = nullptr) {
        mesh = new CMeshObject;
        mesh->EnableUndo();
        mesh->AddRef();
        KTUndoSuppressor quiet;
        if (shape == Shape::cube)
            meshtest::MakeCube(*mesh);
        else if (shape == Shape::grid)
            meshtest::MakeGrid(*mesh, 4, 3);
        else
            meshtest::MakeCappedCylinder(*mesh, 6, 3);
        mesh->FinishGeometry();
        mesh->RebuildDrawList();
        mesh->SetModeler(modeler);
    }
    ~ModelerMesh() {
        mesh->SetModeler(nullptr);
        mesh->Release();
    }
    ModelerMesh(const ModelerMesh&) = delete;
    ModelerMesh& operator=(const ModelerMesh&) = delete;
    CMeshObject* operator->() const { return mesh; }
    CMeshObject& operator*() const { return *mesh; }

    CMeshObject* mesh = nullptr;
};

inline std::vector<uint32_t> EdgeKeys(const CMeshObject& mesh) {
    std::vector<uint32_t> keys;
    for (void* pos = mesh.GetEdgeMap().GetStartPosition(); pos;) {
        uint32_t key;
        KTModelerEdge* edge;
        mesh.GetEdgeMap().GetNextAssoc(pos, key, edge);
        keys.push_back(key);
    }
    return keys;
}

inline KTModelerEdge& EdgeOf(CMeshObject& mesh, uint32_t key) {
    KTModelerEdge* edge = nullptr;
    mesh.GetEdgeMap().Lookup(key, edge);
    return *edge;
}

inline uint32_t Key(int a, int b) {
    return KTMeshTriangle::EdgeKey(uint16_t(a), uint16_t(b));
}

// The elements of a kind carrying all of the bits.
inline std::set<int> VerticesWith(const CMeshObject& mesh, uint16_t bits) {
    std::set<int> found;
    for (int i = 0; i < mesh.GetVertexCount(); ++i)
        if ((mesh.GetVertices()[i].flags & bits) == bits)
            found.insert(i);
    return found;
}
inline std::set<int> FacesWith(const CMeshObject& mesh, uint16_t bits) {
    std::set<int> found;
    for (int i = 0; i < mesh.GetTriangleCount(); ++i)
        if ((mesh.GetTriangle(i).modelerFlags & bits) == bits)
            found.insert(i);
    return found;
}
inline std::set<uint32_t> EdgesWith(CMeshObject& mesh, uint16_t bits) {
    std::set<uint32_t> found;
    for (uint32_t key : EdgeKeys(mesh))
        if ((EdgeOf(mesh, key).flags & bits) == bits)
            found.insert(key);
    return found;
}

} // namespace modelertest
