#include <gtest/gtest.h>

#include <cstring>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CSurfaceMaterial.h"
#include "render/KTTextureBaker.h"
#include "tests/geometry/MeshTestSupport.h"

using namespace meshtest;

namespace {

// A geometry object that rebuilds itself: a triangle from its parameters.
class CTestSheet : public CMeshObject {
    KT_DECLARE_DYNAMIC(CTestSheet)
public:
    int BuildGeometry() override {
        ResetGeometry();
        if (GetSurfaceCount() == 0)
            AddSurfaces(*this, 1);
        for (const CSVector& p : {CSVector(0, 0, 0), CSVector(1, 0, 0), CSVector(0, 1, 0), CSVector(0, 1, 0)})
            AddVertex(p);
        const int t = AddTriangle();
        GetTriangle(t).vertices[0] = 0;
        GetTriangle(t).vertices[1] = 1;
        GetTriangle(t).vertices[2] = 2;
        // A degenerate sliver that conversion removes, with the vertex only it uses.
        const int d = AddTriangle();
        GetTriangle(d).vertices[0] = 2;
        GetTriangle(d).vertices[1] = 3;
        GetTriangle(d).vertices[2] = 2;
        DropLookupTables();
        FinishGeometry();
        return CMeshObject::BuildGeometry();
    }
};
KT_IMPLEMENT_DYNAMIC(CTestSheet, CMeshObject)

class MeshConvertTest : public ::testing::Test {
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

template <class T> T* Managed() {
    auto* object = new T;
    object->EnableUndo();
    object->AddRef();
    return object;
}

} // namespace

TEST(MeshEdit, AppendMeshOffsetsIndicesAndChecksCapacity) {
    CMeshObject target, source, empty;
    MakeCube(target);
    target.FinishGeometry();
    Fill(source, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}, 3);
    source.SetDescription(KTString("Src"));
    // Triangle 0 on surface 0, triangle 1 on surface 2; the source's surface 1 is missing.
    source.GetTriangle(1).surface = 2;
    source.GetSurfaces()->SetAt(1, nullptr);
    source.FinishGeometry();
    EXPECT_EQ(target.AppendMesh(empty, true, false, true, false), 0);
    EXPECT_EQ(target.GetTriangleCount(), 12);
    const int normalsBefore = target.GetNormals().GetSize();
    KTUndoSuppressor quiet;
    ASSERT_EQ(target.AppendMesh(source, true, false, true, false), 0);
    EXPECT_EQ(target.GetTriangleCount(), 14);
    EXPECT_EQ(target.GetVertexCount(), 12);
    // Two surfaces were added (for source surfaces 0 and 2); each triangle lands on its own.
    ASSERT_EQ(target.GetSurfaceCount(), 3);
    EXPECT_EQ(target.GetTriangle(12).surface, 1);
    EXPECT_EQ(target.GetTriangle(13).surface, 2);
    EXPECT_EQ(target.GetTriangle(13).vertices[1], 8 + 3);
    EXPECT_EQ(target.GetTriangle(12).faceNormal, source.GetTriangle(0).faceNormal + uint32_t(normalsBefore));
    EXPECT_TRUE(target.GetTriangle(13).modelerFlags & KTMeshTriangle::kSelected);
    EXPECT_FALSE(target.GetTriangle(0).modelerFlags & KTMeshTriangle::kSelected);
    EXPECT_TRUE(target.GetObjectFlags() & C3DObject::kHasContent);
    EXPECT_FLOAT_EQ(float(target.GetLocalBoundsMax().x), 1.0f);

    // 65534 triangles fit, one more does not; the vertex limit is checked second.
    struct Case {
        int have, add, answer;
    } cases[] = {{40000, 25534, 0}, {40000, 25535, 1}, {65534, 0, 0}};
    for (const Case& c : cases) {
        CMeshObject a, b;
        a.GetTriangles().SetSize(c.have);
        b.GetTriangles().SetSize(c.add);
        EXPECT_EQ(a.CanAppendMesh(b), c.answer);
    }
    CMeshObject many, big;
    many.GetTriangles().SetSize(1);
    many.GetVertices().SetSize(40000);
    big.GetTriangles().SetSize(1);
    big.GetVertices().SetSize(30000);
    EXPECT_EQ(many.CanAppendMesh(big), 2);
    EXPECT_EQ(many.AppendMesh(big, false, false, false, false), 2);
    EXPECT_EQ(many.GetVertexCount(), 40000);
}

TEST(MeshEdit, CopiesCloneAndGeometry) {
    CMeshObject source;
    MakeCube(source);
    {
        KTUndoSuppressor quiet;
        source.SetSmoothingMode(CMeshObject::smoothAngle, true);
    }
    CMeshObject copy;
    copy.CopyGeometryFrom(source);
    EXPECT_EQ(copy.GetTriangleCount(), 12);
    EXPECT_EQ(copy.GetSurfaceCount(), 1);
    EXPECT_EQ(copy.GetSmoothingMode(), CMeshObject::smoothGroups); // not copied
    // A mesh that does not own its geometry copies only its settings; one that does, its triangles.
    CMeshObject settings(source);
    EXPECT_EQ(settings.GetTriangleCount(), 0);
    EXPECT_EQ(settings.GetSmoothingMode(), CMeshObject::smoothAngle);
    source.SetMeshFlagBits(CMeshObject::kOwnsGeometry);
    CMeshObject owned(source);
    EXPECT_EQ(owned.GetTriangleCount(), 12);
    EXPECT_FALSE(owned.GetMeshFlags() & CMeshObject::kOwnsGeometry);

    CTestSheet sheet;
    sheet.Regenerate();
    auto* clone = static_cast<CMeshObject*>(sheet.Clone());
    EXPECT_EQ(clone->GetRuntimeClass(), &CMeshObject::s_runtimeClass);
    clone->AddRef();
    clone->Release();

    // A duplicate of a derived object is a plain mesh with its current geometry, owning flag clear.
    auto* dup = static_cast<CMeshObject*>(sheet.Duplicate());
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup->GetRuntimeClass()->m_className, "CMeshObject");
    EXPECT_EQ(dup->GetTriangleCount(), 2);
    EXPECT_FALSE(dup->GetMeshFlags() & CMeshObject::kOwnsGeometry);
    dup->AddRef();
    dup->Release();
}

TEST_F(MeshConvertTest, ConvertToMeshAndItsUndo) {
    CTestSheet* sheet = Managed<CTestSheet>();
    sheet->Regenerate();
    {
        KTUndoSuppressor quiet;
        sheet->SetTextured(false);
    }
    CMeshObject* plain = Managed<CMeshObject>();
    EXPECT_FALSE(plain->ConvertToMesh(true));
    EXPECT_EQ(m_undo.GetRecordCount(), 0);

    UndoManager::BeginStep("convert");
    EXPECT_TRUE(sheet->ConvertToMesh(true));
    UndoManager::EndStep();
    EXPECT_EQ(sheet->GetRuntimeClass(), &CMeshObject::s_runtimeClass);
    EXPECT_FALSE(sheet->IsDerivedMesh());
    EXPECT_TRUE(sheet->IsTextured());
    EXPECT_EQ(sheet->GetSmoothingMode(), 1);
    // The sliver and its vertex went.
    EXPECT_EQ(sheet->GetTriangleCount(), 1);
    EXPECT_EQ(sheet->GetVertexCount(), 3);
    EXPECT_TRUE(sheet->GetMeshFlags() & CMeshObject::kOwnsGeometry);
    UndoManager::Undo();
    EXPECT_EQ(sheet->GetRuntimeClass(), &CTestSheet::s_runtimeClass);
    EXPECT_TRUE(sheet->IsDerivedMesh());
    UndoManager::Redo();
    EXPECT_EQ(sheet->GetRuntimeClass(), &CMeshObject::s_runtimeClass);
    m_undo.RemoveAll();
    m_redo.RemoveAll();
    sheet->Release();
    plain->Release();
}

TEST(MeshEdit, ScaleMirrorAndTransform) {
    CMeshObject mesh;
    MakeCube(mesh);
    mesh.FinishGeometry();
    mesh.UpdateBounds();
    KTUndoSuppressor quiet;
    mesh.ScaleGeometry(2.0);
    EXPECT_FALSE(mesh.GetMeshFlags() & CMeshObject::kBoundsValid);
    mesh.UpdateBounds();
    EXPECT_FLOAT_EQ(mesh.GetCachedMax().x, 2.0f);
    EXPECT_FLOAT_EQ(mesh.GetTriangle(1).planeConstant, 0.0f);
    EXPECT_FLOAT_EQ(mesh.GetTriangle(3).planeConstant, -2.0f); // face z = 2, normal +z

    // Mirroring x keeps the faces pointing outwards: the corners turn with the reflection.
    CMatrix mirror;
    mirror.SetScale(CVector(-1, 1, 1));
    const uint16_t before = mesh.GetTriangle(0).vertices[0];
    mesh.TransformKeys(mirror);
    EXPECT_EQ(mesh.GetTriangle(0).vertices[2], before);
    for (int t = 0; t < 12; ++t) {
        const CSVector n = FaceNormalOf(mesh, t);
        const CSVector *p0, *p1, *p2;
        mesh.GetCornerPositions(t, p0, p1, p2);
        // The face centre lies on the outward side of the cube's centre (-1, 1, 1).
        const float cx = (p0->x + p1->x + p2->x) / 3 + 1, cy = (p0->y + p1->y + p2->y) / 3 - 1,
                    cz = (p0->z + p1->z + p2->z) / 3 - 1;
        EXPECT_GT(n.x * cx + n.y * cy + n.z * cz, 0.0f) << t;
    }
    EXPECT_EQ(mesh.GetRuntimeClass(), &CMeshObject::s_runtimeClass);

    CTransform move;
    move.SetPosition(CVector(10, 0, 0));
    move.UpdateMatrix();
    mesh.TransformGeometry(move, true);
    EXPECT_FLOAT_EQ(mesh.GetCachedMin().x, 8.0f);
}

TEST(MeshEdit, CleanUpOperations) {
    CMeshObject mesh;
    // A degenerate triangle (1, 1, 2), a triangle on a missing surface and a vertex nobody uses.
    Fill(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {1, 1, 0}, {2, 2, 2}},
         {{0, 1, 2}, {1, 1, 2}, {1, 4, 2}, {0, 3, 5}});
    mesh.GetTriangle(3).surface = 4;
    mesh.RemoveTrianglesWithBadSurface();
    EXPECT_EQ(mesh.GetTriangleCount(), 3);
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    mesh.RemoveDegenerateTriangles();
    ASSERT_EQ(mesh.GetTriangleCount(), 2);
    EXPECT_EQ(mesh.GetTriangle(1).vertices[1], 3);
    EXPECT_FLOAT_EQ(mesh.GetVertices().PositionAt(3).x, 1.0f);
    EXPECT_EQ(mesh.GetEdgeMap().GetCount(), 5);
    // Flipping the selected triangle only.
    mesh.GetTriangle(1).modelerFlags |= KTMeshTriangle::kSelected;
    mesh.GetTriangle(1).u[0] = 0.25f;
    mesh.FlipTriangles(true);
    EXPECT_EQ(mesh.GetTriangle(0).vertices[0], 0);
    EXPECT_EQ(mesh.GetTriangle(1).vertices[0], 2);
    EXPECT_EQ(mesh.GetTriangle(1).u[2], 0.25f);
}

TEST(MeshEdit, TextureBakerOwnership) {
    KTTextureBakeSettings settings;
    settings.size = 8;
    settings.level = 0;
    // A baker handed over by another object; deleting it twice or through the mesh would crash.
    KTTextureBaker given(nullptr, nullptr, nullptr, 8, 8, 0, false);
    {
        CMeshObject mesh;
        mesh.BakeTextures(&settings);
        KTTextureBaker* first = mesh.GetTextureBaker();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(mesh.OwnsTextureBaker());
        EXPECT_EQ(first->GetWidth(), 8);
        // The second bake replaces (and frees) the first baker the mesh made.
        mesh.BakeTextures(&settings);
        EXPECT_NE(mesh.GetTextureBaker(), nullptr);
        // A baker handed over stays its giver's and is used as it is.
        mesh.SetTextureBaker(&given);
        EXPECT_FALSE(mesh.OwnsTextureBaker());
        mesh.BakeTextures(&settings);
        EXPECT_EQ(mesh.GetTextureBaker(), &given);
    }
    {
        CMeshObject mesh;
        mesh.BakeTextures(nullptr);
        KTTextureBaker* made = mesh.GetTextureBaker();
        ASSERT_NE(made, nullptr);
        // The default settings: 512 texels, dilation 3, no alpha.
        EXPECT_EQ(made->GetWidth(), 512);
        EXPECT_EQ(made->GetDilation(), 3);
        EXPECT_FALSE(made->HasAlpha());
        // A writer that takes the baker tells the mesh, which then frees nothing.
        mesh.ForgetTextureBaker(made);
        delete made;
        EXPECT_EQ(mesh.GetTextureBaker(), nullptr);
        EXPECT_TRUE(mesh.OwnsTextureBaker());
    }
    {
        // A hidden mesh bakes nothing.
        CMeshObject mesh;
        mesh.SetObjectFlagBits(C3DObject::kHidden);
        EXPECT_TRUE(mesh.BakeTextures(&settings));
        EXPECT_EQ(mesh.GetTextureBaker(), nullptr);
    }
}
