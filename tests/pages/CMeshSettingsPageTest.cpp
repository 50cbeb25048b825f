// The mesh page: smoothing controls only for a plain mesh, the angle clamped and enabled in angle
// mode, the normals after an angle edit as the triangle planes and the angle give them, the flags and
// the index of refraction with their steps, and a plain object's empty array settings.

#include "pages/CMeshSettingsPage.h"

#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "tests/pages/PrimitivePagesTestSupport.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include <cmath>

using namespace objectpagetest;

namespace {

// A folded strip: two triangles meeting at 60 degrees along the x axis.
CMeshObject* FoldedStrip() {
    auto* mesh = new CMeshObject;
    KTUndoSuppressor quiet;
    mesh->EnableUndo();
    const CSVector points[] = {CSVector(0, 0, 0), CSVector(1, 0, 0), CSVector(0.5f, 1, 0),
                               CSVector(0.5f, -0.5f, 0.8660254f)};
    for (const CSVector& p : points) {
        const int v = mesh->GetVertices().GetSize();
        mesh->GetVertices().SetSize(v + 1);
        mesh->GetVertices()[v].position = p;
    }
    const int tris[2][3] = {{0, 1, 2}, {1, 0, 3}};
    for (const auto& t : tris) {
        const int i = mesh->AddTriangle();
        for (int c = 0; c < 3; ++c)
            mesh->GetTriangle(i).vertices[c] = uint16_t(t[c]);
    }
    mesh->FinishGeometry();
    return mesh;
}

CSVector Plane(const CMeshObject& mesh, int t) {
    const KTMeshTriangle& tri = mesh.GetTriangle(t);
    const CSVector a = mesh.GetVertices()[tri.vertices[0]].position;
    const CSVector b = mesh.GetVertices()[tri.vertices[1]].position;
    const CSVector c = mesh.GetVertices()[tri.vertices[2]].position;
    const CSVector u(b.x - a.x, b.y - a.y, b.z - a.z), w(c.x - a.x, c.y - a.y, c.z - a.z);
    CSVector n(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
    const float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return CSVector(n.x / l, n.y / l, n.z / l);
}

using MeshPageTest = ObjectPageTest;

TEST_F(MeshPageTest, SmoothingIsForPlainMeshesAndTheAngleIsClampedAndEnabledInAngleMode) {
    auto* cube = AddObject(new CCubeObject);
    auto* page = ShowPage<CMeshSettingsPage>(cube);
    EXPECT_FALSE(Item(2085)->IsShown());
    EXPECT_FALSE(Item(1639)->IsShown());
    EXPECT_EQ(Text(2292), "0");
    EXPECT_EQ(Text(2298), "0.00");
    EXPECT_FALSE(Item(2252)->IsEnabled());
    KTString caption;
    caption.LoadString(8928);
    EXPECT_EQ(Item(2250)->GetLabel().ToStdString(), caption.GetString());

    auto* mesh = AddObject(FoldedStrip());
    CMeshSettingsPage::SetObject(mesh);
    mesh->AddChangeListener(page);
    page->UpdateControls();
    EXPECT_TRUE(Item(2085)->IsShown());
    EXPECT_TRUE(Item(1639)->IsShown());
    EXPECT_FALSE(Item(1639)->IsEnabled()) << "mode 1";

    // Angle mode through its radio: one step, the angle enabled.
    RaiseHost();
    int steps = UndoStepCount();
    guitest::Click(Item(1638), wxPoint(6, Item(1638)->GetSize().y / 2));
    PumpUntilIdle();
    EXPECT_EQ(mesh->GetSmoothingMode(), CMeshObject::smoothAngle);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), "Change Smoothing");
    EXPECT_TRUE(Item(1639)->IsEnabled());

    // 120 gives 90.0; the shared corners then take the average of the two planes when they differ by
    // no more than the angle, else each its own plane's normal.
    Type(1639, "120");
    EXPECT_EQ(Text(1639), "90.0");
    EXPECT_EQ(SpinPos(1640), 900);
    EXPECT_FLOAT_EQ(mesh->GetSmoothingAngle(), 90.0f);
    const CSVector p0 = Plane(*mesh, 0), p1 = Plane(*mesh, 1);
    const float cosine = p0.x * p1.x + p0.y * p1.y + p0.z * p1.z;
    const bool smooth = cosine >= std::cos(90.0f * 3.14159265f / 180.0f);
    for (int t = 0; t < 2; ++t)
        for (int c = 0; c < 2; ++c) {
            const CSVector n = mesh->GetNormals()[mesh->GetTriangle(t).cornerNormals[c]];
            CSVector expected = t == 0 ? p0 : p1;
            if (smooth) {
                CSVector sum(p0.x + p1.x, p0.y + p1.y, p0.z + p1.z);
                const float l = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
                expected = CSVector(sum.x / l, sum.y / l, sum.z / l);
            }
            if (mesh->GetTriangle(t).vertices[c] > 1)
                expected = t == 0 ? p0 : p1; // the tips belong to one triangle
            EXPECT_NEAR(n.x, expected.x, 1e-4f) << t << c;
            EXPECT_NEAR(n.y, expected.y, 1e-4f) << t << c;
            EXPECT_NEAR(n.z, expected.z, 1e-4f) << t << c;
        }
    Undo();
    EXPECT_FLOAT_EQ(mesh->GetSmoothingAngle(), 30.0f);
    EXPECT_EQ(Text(1639), "30.0");
    ExpectUnreadableTextChangesNothing(1639, [mesh] { return Values({mesh->GetSmoothingAngle()}); });

    // Flags, one step each.
    steps = UndoStepCount();
    guitest::Click(Item(1644), wxPoint(6, Item(1644)->GetSize().y / 2));
    PumpUntilIdle();
    EXPECT_TRUE(mesh->IsHidden());
    EXPECT_EQ(NewestStep(), "Hide Object");
    EXPECT_EQ(UndoStepCount(), steps + 1);
    Undo();
    EXPECT_FALSE(mesh->IsHidden());
    EXPECT_FALSE(dynamic_cast<wxCheckBox*>(Item(1644))->GetValue());
    CMeshSettingsPage::SetObject(nullptr);
    mesh->RemoveChangeListener(page);
}

TEST_F(MeshPageTest, TheRefractionSpinMovesByAThousandthWithinItsRange) {
    auto* mesh = AddObject(FoldedStrip());
    ShowPage<CMeshSettingsPage>(mesh);
    EXPECT_EQ(Text(1873), "1.035");
    const int steps = UndoStepCount();
    DragSpinBy(1874, 20);
    EXPECT_NEAR(mesh->GetRefractionIndex(), 1.055, 1e-6);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    Type(1873, "1.49");
    EXPECT_NEAR(mesh->GetRefractionIndex(), 1.49, 1e-6);
    EXPECT_EQ(NewestStep(), "Change Refraction");
    DragSpinBy(1874, 30);
    EXPECT_NEAR(mesh->GetRefractionIndex(), 1.5, 1e-6) << "the spin's range ends at 1.500";
}

} // namespace
