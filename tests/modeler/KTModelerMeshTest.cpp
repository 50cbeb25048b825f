// The modeler seen from the mesh it edits: a morph group's vertices made the selection in the group's
// selection mode (weighted groups restore their weights), and the view notifications the mesh sends.
#include "modeler/KTModeler.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTMeshMorphGroup.h"
#include "materials/CSurfaceMaterial.h"
#include "tests/geometry/MeshTestSupport.h"

using namespace meshtest;

namespace {

int RecordCode(int code, void* user) {
    static_cast<std::vector<int>*>(user)->push_back(code);
    return 1;
}

class ModelerMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        mesh = new CMeshObject;
        mesh->EnableUndo();
        mesh->AddRef();
        KTUndoSuppressor quiet;
        // The unit cube; the bottom face (z = 0: vertices 0-3, triangles 0 and 1) on surface 1.
        MakeCube(*mesh);
        AddSurfaces(*mesh, 1);
        mesh->SetTriangleSurface(1, 0);
        mesh->SetTriangleSurface(1, 1);
        mesh->FinishGeometry();
        modeler.SetViewCallback(&RecordCode, &codes);
        mesh->SetModeler(&modeler);
    }
    void TearDown() override {
        mesh->SetModeler(nullptr);
        mesh->Release();
    }

    // A group of the bottom face's vertices made while the modeler is in the mode.
    void MakeBottomGroup(int mode) {
        modeler.selectionMode = mode;
        for (int v : {0, 1, 2, 3})
            mesh->GetVertices()[v].flags |= CMeshVertexArray::kSelected;
        ASSERT_EQ(mesh->AddMorphGroup(), 0);
        ASSERT_EQ(mesh->GetActiveMorphGroup()->m_groupFlag, mode);
        // Something else selected and the modeler elsewhere before the group is selected again.
        mesh->ClearSelection();
        mesh->SetFaceFlag(5, true, 0x2);
        mesh->SetVertexFlag(7, true, 0x2);
        modeler.selectionMode = 6;
    }

    int SelectedVertices() const {
        int n = 0;
        for (int i = 0; i < mesh->GetVertexCount(); ++i)
            n += (mesh->GetVertices()[i].flags & 0x2) != 0;
        return n;
    }
    std::vector<int> SelectedFaces() const {
        std::vector<int> faces;
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            if (mesh->GetTriangle(i).modelerFlags & 0x2)
                faces.push_back(i);
        return faces;
    }
    int SelectedEdges() const {
        int n = 0;
        for (void* pos = mesh->GetEdgeMap().GetStartPosition(); pos;) {
            uint32_t key;
            KTModelerEdge* edge;
            mesh->GetEdgeMap().GetNextAssoc(pos, key, edge);
            n += (edge->flags & 0x2) != 0;
        }
        return n;
    }

    CMeshObject* mesh = nullptr;
    KTModeler modeler;
    std::vector<int> codes;
};

} // namespace

TEST_F(ModelerMeshTest, AGroupsVerticesBecomeTheSelectionInTheGroupsMode) {
    struct Case {
        int mode;
        int edges;
        std::vector<int> faces;
        bool bottomSurface;
    } cases[] = {
        // Vertices only; the edges of the square (four sides and the diagonal); its two triangles;
        // the surface that holds exactly those triangles.
        {0, 0, {}, false},
        {2, 5, {}, false},
        {3, 0, {0, 1}, false},
        {4, 0, {0, 1}, true},
    };
    for (const Case& c : cases) {
        // A fresh mesh for each case; the fixture releases the last one.
        TearDown();
        SetUp();
        MakeBottomGroup(c.mode);
        mesh->SelectMorphGroupVertices(true, 0x2);
        EXPECT_EQ(modeler.selectionMode, c.mode);
        EXPECT_EQ(SelectedVertices(), 4) << c.mode;
        EXPECT_EQ(mesh->GetVertices()[7].flags & 0x2, 0) << c.mode;
        EXPECT_EQ(SelectedEdges(), c.edges) << c.mode;
        EXPECT_EQ(SelectedFaces(), c.faces) << c.mode;
        EXPECT_EQ(mesh->GetSurface(1)->IsModelerSelected(), c.bottomSurface) << c.mode;
        EXPECT_FALSE(mesh->GetSurface(0)->IsModelerSelected()) << c.mode;
    }
}

TEST_F(ModelerMeshTest, HiddenVerticesStayOutAndClearingDeselects) {
    MakeBottomGroup(0);
    mesh->GetVertices()[2].flags |= 0x4;
    mesh->SelectMorphGroupVertices(true, 0x2);
    EXPECT_EQ(SelectedVertices(), 3);
    EXPECT_EQ(mesh->GetVertices()[2].flags & 0x2, 0);
    mesh->SelectMorphGroupVertices(false, 0x2);
    EXPECT_EQ(SelectedVertices(), 0);
}

TEST_F(ModelerMeshTest, AWeightedGroupGetsBackTheWeightsOfItsBaseTarget) {
    modeler.selectionMode = 1;
    // The group of the selected vertices 0-2; in list order the first weight above 65533 makes the
    // active vertex.
    const uint16_t weights[3] = {100, 65534, 65535};
    for (int v = 0; v < 3; ++v) {
        mesh->GetVertices()[v].weight = weights[v];
        mesh->GetVertices()[v].flags = 0x2 | 0x100;
    }
    ASSERT_EQ(mesh->AddMorphGroup(), 0);
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        mesh->GetVertices()[v].weight = 7;
        mesh->GetVertices()[v].flags = 0x2;
    }
    modeler.selectionMode = 3;
    mesh->SelectMorphGroupVertices(true, 0x2);
    EXPECT_EQ(modeler.selectionMode, 1);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(mesh->GetVertices()[v].weight, weights[v]) << v;
        EXPECT_EQ(mesh->GetVertices()[v].flags, 0x2 | 0x100) << v;
    }
    // Vertices outside the group lose their selection and keep their weights.
    EXPECT_EQ(mesh->GetVertices()[5].flags & 0x3, 0);
    EXPECT_EQ(mesh->GetVertices()[5].weight, 7);
    EXPECT_EQ(mesh->GetActiveVertex(), 1);
}

TEST_F(ModelerMeshTest, WithoutAnActiveGroupNothingChanges) {
    mesh->SetVertexFlag(3, true, 0x2);
    mesh->SelectMorphGroupVertices(true, 0x2);
    EXPECT_EQ(SelectedVertices(), 1);
    EXPECT_EQ(modeler.selectionMode, KTModeler::kDefaultSelectionMode);
}

TEST_F(ModelerMeshTest, TheMeshTellsTheViewOfAppendedGeometryAndDroppedGroups) {
    CMeshObject other;
    {
        KTUndoSuppressor quiet;
        MakeCube(other);
    }
    ASSERT_EQ(mesh->AppendMesh(other, true, false, false, true), 0);
    EXPECT_TRUE(codes.empty());
    ASSERT_EQ(mesh->AppendMesh(other, true, false, false, false), 0);
    EXPECT_EQ(codes, std::vector<int>{CMeshObject::kNotifyGeometryChanged});

    // A group over a vertex that no triangle uses any more is dropped when loose vertices go.
    codes.clear();
    for (int v : {8, 9})
        mesh->GetVertices()[v].flags |= CMeshVertexArray::kSelected;
    ASSERT_EQ(mesh->AddMorphGroup(), 0);
    mesh->PurgeLooseVertices();
    EXPECT_TRUE(codes.empty());
    for (int i = mesh->GetTriangleCount() - 1; i >= 12; --i)
        mesh->DeleteTriangle(i);
    mesh->PurgeLooseVertices();
    EXPECT_EQ(mesh->GetMorphGroups()->GetCount(), 0);
    EXPECT_EQ(codes, std::vector<int>{CMeshObject::kNotifyMorphGroupsDropped});

    // Without a modeler nothing is sent.
    codes.clear();
    mesh->SetModeler(nullptr);
    ASSERT_EQ(mesh->AppendMesh(other, true, false, false, false), 0);
    EXPECT_TRUE(codes.empty());
}
