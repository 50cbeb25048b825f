#pragma once
// Checks of the generated primitive meshes: CGAL's view of the triangles as a polygon mesh (closed,
// outward oriented, volume, area), computed in PrimitiveCgal.cpp so that only one file includes CGAL.

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "tests/support/ArchiveBytes.h"

namespace primitivetest {

struct Solid {
    bool built = false;  // every triangle became a face of the polygon mesh
    bool closed = false; // no border edges
    bool outward = false;
    double volume = 0.0;
    double area = 0.0;
};

Solid Measure(const CMeshObject& mesh);

inline CSVector Position(const CMeshObject& mesh, int vertex) {
    return mesh.GetVertices()[vertex].position;
}

class UndoFixture : public ::testing::Test {
protected:
    void SetUp() override { UndoManager::Install(&m_undo, &m_redo, &m_step); }
    void TearDown() override {
        m_undo.RemoveAll();
        m_redo.RemoveAll();
        UndoManager::Reset();
    }
    KTUndoRecordList m_undo{256};
    KTUndoRecordList m_redo{256};
    int32_t m_step = 0;
};

// The mesh record inside the record a default object of class T writes: between the leading version
// word(s) (lead bytes) and the fieldBytes of the class's own fields at the end.
template <class T> kalvotest::Bytes MeshRecordOf(size_t lead, size_t fieldBytes) {
    T source;
    const kalvotest::Bytes full = kalvotest::Store([&](KTArchive& ar) { source.Serialize(ar); });
    return kalvotest::Bytes(full.begin() + long(lead), full.end() - long(fieldBytes));
}

template <class T> T* Managed() {
    auto* object = new T;
    object->EnableUndo();
    object->AddRef();
    return object;
}

} // namespace primitivetest
