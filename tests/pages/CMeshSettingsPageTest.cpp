// The mesh page: smoothing controls only for a plain mesh, the angle clamped and enabled in angle
// mode, the normals after an angle edit as the triangle planes and the angle give them, the flags and
// the index of refraction with their steps, renaming, and a plain object's empty array settings.

#include "pages/CMeshSettingsPage.h"

#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "platform/MessageBox.h"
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
    // Everything up to the return is unrecorded, so a test starts counting steps with the finished
    // mesh.
    KTUndoSuppressor quiet;
    mesh->EnableUndo();
    const CSVector points[] = {CSVector(0, 0, 0), CSVector(1, 0, 0), CSVector(0.5f, 1, 0),
                               CSVector(0.5f, -0.5f, 0.8660254f)};
    for (const CSVector& p : points) {
        // The old size is the index of the new vertex once the array has grown by one.
        const int v = mesh->GetVertices().GetSize();
        mesh->GetVertices().SetSize(v + 1);
        mesh->GetVertices()[v].position = p;
    }
    // The second triangle runs along the shared edge from 1 to 0, against the first, so both
    // planes face the same side of the strip. With the same direction the angle between them would
    // come out as 120 degrees instead of 60.
    const int tris[2][3] = {{0, 1, 2}, {1, 0, 3}};
    for (const auto& t : tris) {
        const int i = mesh->AddTriangle();
        for (int c = 0; c < 3; ++c)
            mesh->GetTriangle(i).vertices[c] = uint16_t(t[c]);
    }
    // Called once all vertices and triangles are in place, since the mesh is handed out as
    // finished right after it.
    mesh->FinishGeometry();
    return mesh;
}

// The unit normal from the corner order, as the cross product of the edges from the first corner
// to the second and to the third. For triangle 0 of the strip it is (0, 0, 1), for triangle 1
// about (0, 0.866, 0.5). The triangle must have an area, because the length is divided by.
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
    // ShowPage bound the page to the cube, so the change to the mesh is made by hand: the static
    // object, the listener, then the controls. The end of the test takes the first two back.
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
    // The angle spin counts in tenths of a degree, so 90.0 stands at 900.
    EXPECT_EQ(SpinPos(1640), 900);
    EXPECT_FLOAT_EQ(mesh->GetSmoothingAngle(), 90.0f);
    const CSVector p0 = Plane(*mesh, 0), p1 = Plane(*mesh, 1);
    const float cosine = p0.x * p1.x + p0.y * p1.y + p0.z * p1.z;
    // A cosine falls as its angle grows, so planes within the limit have the greater cosine. Here
    // 0.5 for 60 degrees is compared with about 0 for 90, and the corners are expected to be
    // smooth. The initial limit of 30 degrees, about 0.866, would have kept them apart.
    const bool smooth = cosine >= std::cos(90.0f * 3.14159265f / 180.0f);
    // The first two corners of both triangles are vertices 0 and 1, the ends of the fold, which is
    // where smoothing shows.
    for (int t = 0; t < 2; ++t)
        for (int c = 0; c < 2; ++c) {
            const CSVector n = mesh->GetNormals()[mesh->GetTriangle(t).cornerNormals[c]];
            CSVector expected = t == 0 ? p0 : p1;
            if (smooth) {
                // The two unit normals add up to about (0, 0.866, 1.5), and dividing by the length
                // of about 1.732 gives (0, 0.5, 0.866), halfway between the planes.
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
    // This takes back the angle alone. Angle mode was an earlier step of its own and stays on, so
    // the edit can be typed into for the check that follows.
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
    // The static object and the listener were set by hand, so they are also removed by hand before
    // the fixture takes the page and the mesh down.
    CMeshSettingsPage::SetObject(nullptr);
    mesh->RemoveChangeListener(page);
}

TEST_F(MeshPageTest, TheRefractionSpinMovesByAThousandthWithinItsRange) {
    auto* mesh = AddObject(FoldedStrip());
    ShowPage<CMeshSettingsPage>(mesh);
    EXPECT_EQ(Text(1873), "1.035");
    const int steps = UndoStepCount();
    // A spin position is worth 0.001, so 20 positions lead from 1.035 to 1.055, and the whole drag
    // is one step.
    DragSpinBy(1874, 20);
    EXPECT_NEAR(mesh->GetRefractionIndex(), 1.055, 1e-6);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    Type(1873, "1.49");
    EXPECT_NEAR(mesh->GetRefractionIndex(), 1.49, 1e-6);
    EXPECT_EQ(NewestStep(), "Change Refraction");
    // Thirty positions above 1.49 would be 1.52, so the spin stops at its upper end instead.
    DragSpinBy(1874, 30);
    EXPECT_NEAR(mesh->GetRefractionIndex(), 1.5, 1e-6) << "the spin's range ends at 1.500";
}

TEST_F(MeshPageTest, RenamingFollowsTheGeneralRulesAndAPlainMeshHasNoArray) {
    // This mesh exists only to own the name that the second row tries to take.
    auto* other = AddObject(FoldedStrip());
    auto* mesh = AddObject(FoldedStrip());
    {
        KTUndoSuppressor quiet;
        other->SetName("Other");
        mesh->SetName("Strip");
        // The description starts out the same as the name, and the check after the rows shows that
        // a rename changes both.
        mesh->SetDescription("Strip");
    }
    ShowPage<CMeshSettingsPage>(mesh);
    EXPECT_EQ(Text(1816), "Strip");
    // The name the mesh keeps and the text the edit shows are separate columns because they can
    // differ: after an empty entry the mesh is still Strip while the edit stays empty.
    struct Row {
        const char* what;
        const char* typed;
        int steps;
        const char* name;
        const char* shown;
        bool box;
    };
    // The rows share one mesh and nothing is reset between them. The accepted name has to come
    // last, because the first three rows expect to find Strip.
    const Row rows[] = {
        {"an empty name changes nothing", "", 0, "Strip", "", false},
        {"another object's name is refused", "Other", 0, "Strip", "Strip", true},
        {"the same name makes no step", "Strip", 0, "Strip", "Strip", false},
        {"a free name", "Fold", 1, "Fold", "Fold", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int before = UndoStepCount();
        // A new script for each row keeps the boxes apart, and the count at the end of the row
        // also catches a box that no row asked for.
        guitest::MessageBoxScript boxes;
        if (row.box)
            boxes.Expect(
                "This name is already used in the scene. Please choose another name.",
                platform::kMessageIconInformation, platform::kAnswerOk);
        if (*row.typed == 0) {
            // An empty name takes its own way: the edit is focused, cleared and then left, as
            // there is no text to paste.
            ASSERT_TRUE(guitest::FocusWindow(Edit(1816)));
            Edit(1816)->Clear();
            LeaveEdit();
        } else {
            Paste(1816, row.typed);
        }
        EXPECT_EQ(UndoStepCount() - before, row.steps);
        EXPECT_STREQ(mesh->GetName().GetString(), row.name);
        EXPECT_EQ(Text(1816), row.shown);
        EXPECT_EQ(boxes.Shown().size(), row.box ? 1u : 0u);
    }
    EXPECT_EQ(NewestStep(), "Rename");
    EXPECT_STREQ(mesh->GetDescription().GetString(), "Fold");
    // The three rows before made no steps, so a single undo leads from Fold back to Strip, and the
    // edit has to show it.
    Undo();
    EXPECT_STREQ(mesh->GetName().GetString(), "Strip");
    EXPECT_EQ(Text(1816), "Strip");

    // A plain mesh: counts 0 and spacings 0.00, build disabled, the make button's own caption; its
    // count edits take typing and change nothing.
    const std::pair<int, const char*> zeros[] = {{2292, "0"},    {2293, "0"},    {2294, "0"},
                                                 {2298, "0.00"}, {2300, "0.00"}, {2302, "0.00"}};
    for (const auto& [id, shown] : zeros)
        EXPECT_EQ(Text(id), shown) << id;
    EXPECT_FALSE(Item(2252)->IsEnabled());
    EXPECT_EQ(Item(2250)->GetLabel(), "Make Array");
    // Read before the typing and compared only after the spin drag, so it covers both: the edit
    // and its spin move to 3, yet nothing is recorded for the mesh.
    const int steps = UndoStepCount();
    Type(2292, "3");
    EXPECT_EQ(Text(2292), "3");
    EXPECT_EQ(SpinPos(2295), 3);
    DragSpinBy(2299, 5);
    EXPECT_EQ(UndoStepCount(), steps);
    guitest::BeepCounter beeps;
    TypeInto(Edit(2293), "x");
    EXPECT_EQ(beeps.Count(), 1) << "letters are refused";
}

} // namespace
