// The modeler's commands on a cube and a grid with a selection made here: each is one undo step with
// its name, does what the mesh operation run directly does (stored records compared), and undo gives
// the record before back byte for byte; nothing happens without an edit mesh or a current tool where
// one is needed. Then the object-level edits: attach, delete, detach, the scale of a dropped object,
// the failure paths of subdividing and splitting, and the morph targets after the transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "foundation/KTArchive.h"
#include "geometry/CCharacterObject.h"
#include "geometry/KTMeshMorphGroup.h"
#include "modeler/KTModelerToolSelector.h"
#include "render/KTGLPickNames.h"
#include "scene/CAnimationSet.h"
#include "scene/CCameraObject.h"
#include "scene/CTransform.h"
#include "tests/modeler/ModelerToolTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ResourceEnvironment.h"

using namespace modelertest;

namespace {

// Writes the mesh through its own Serialize and returns the bytes, so two states count as equal
// only if everything the archive stores is the same. A difference that Serialize does not store
// goes unnoticed by the tests that compare records.
kalvotest::Bytes Record(CMeshObject& mesh) {
    return kalvotest::Store([&](KTArchive& ar) { mesh.Serialize(ar); });
}

// Reads a step name by its string id. The result of the load is not looked at here, so a caller
// that compares names also has to check that the text is not empty.
std::string StringOf(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text.GetString();
}

// The fixture lets one test run many commands in turn: Prepare builds the starting state, the
// command runs, and Restart clears the scene and the undo lists so that the next Prepare begins
// from the same point.
class ModelerCommandsTest : public ToolTest {
protected:
    // The step names are read as string resources, so the resource environment has to be ready
    // before a command or StringOf asks for one.
    void SetUp() override {
        ToolTest::SetUp();
        testsupport::ResourceEnvironment().SetUp();
    }
    // The shape in mesh-edit mode with faces selected in face mode (half of the cube, a block of the
    // grid) and one edge marked.
    void Prepare(Shape shape) {
        AttachMesh(shape);
        modeler.SetSelectionMode(3, true);
        mesh->ClearSelection();
        // The cube has 12 triangles and 6 are taken; of the grid, the first 8. Part of the mesh
        // stays unselected, so a command that wrongly worked on the whole mesh would give another
        // record.
        const int count = shape == Shape::cube ? 6 : 8;
        for (int t = 0; t < count; ++t)
            mesh->SetFaceFlag(t, true, 0x2);
        // The flags were set straight on the triangles, so the lists and then the vertex and face
        // counts are brought up to date by hand before a command reads them.
        mesh->RefreshModelerLists();
        mesh->CountVertexSelection();
        mesh->CountFaceSelection();
    }
    // Undoes Prepare. The undo and redo lists are emptied last, so that anything recorded while
    // the edit ends or the mesh leaves the scene is dropped with the rest, and m_step starts again
    // from 0 for the next row.
    void Restart() {
        if (modeler.GetEditedRoot())
            modeler.EndEdit();
        // The mesh may be null, or may have left the scene already, so its parent is checked
        // before it is removed.
        if (mesh && mesh->GetParent())
            scene->RemoveChild(mesh, 0);
        m_undo.RemoveAll();
        m_redo.RemoveAll();
        m_step = 0;
    }
};

// One command in two forms that must leave the same stored record: through the modeler, and as the
// bare mesh calls it should amount to. The step id is the string resource that names its undo
// step.
struct Row {
    const char* name;
    uint32_t stepId;
    // Set for the commands that must do nothing while the modeler's currentTool is null; the
    // others are not tried without a tool.
    bool needsTool;
    // Whether the command has an object-mode form of its own.
    bool objectForm;
    // Runs the command as the modeler offers it. The turn edge row calls it as
    // KTModeler::TurnSelectedEdge, which goes to that class's own code even where the test's
    // modeler overrides the method.
    std::function<void(KTModeler&)> command;
    // States the whole expected effect on the mesh, not just the main call, which is why many rows
    // end by recomputing the normals. The modeler is passed for the settings a command reads from
    // it, as inflate does.
    std::function<void(CMeshObject&, KTModeler&)> direct;
};

// The command's check for selected faces.
void CountFaces(CMeshObject& m) {
    // The projection and reset mapping rows run this before their mesh call. The faces are flagged
    // as changed first and counted afterwards, in the order the command's record is expected to
    // reflect.
    m.SetModelerFlagBits(CMeshObject::kFacesChanged);
    m.CountFaceSelection();
}

// The closing steps shared by the move, rotate and scale rows. The new positions go to the morph
// target, then normals are marked around the selection before the marked ones are updated, and the
// bounds are taken last from the final positions.
void TransformFinish(CMeshObject& m) {
    m.StoreMorphTargetPositions(false);
    m.MarkNormalsAroundSelection();
    m.UpdateDirtyNormals(true);
    m.UpdateBounds();
}

// Builds the table anew for each caller. Step ids need not be unique: the three mirroring rows
// share 21639, and the four projections and the mapping reset share 21649, so a failing row is
// told apart by its name and not by its step.
std::vector<Row> Rows() {
    const CVector c(0.5, 0.5, 0.5);
    // The extrude row copies these two into its lambda, which is mutable so that the call may
    // write to its own copies. Captured by reference they would dangle as soon as Rows returns.
    int a = 0, b = 0;
    return {
        {"delete", 21630, false, true, [](KTModeler& m) { m.DeleteSelection(); },
         [](CMeshObject& m, KTModeler&) { m.DeleteSelectedFaces(); }},
        {"move", 21623, false, false,
         [](KTModeler& m) { m.MoveSelection(CVector(0.25, -0.5, 1), false, true, true); },
         [](CMeshObject& m, KTModeler&) {
             // The first three arguments are passed on as the command got them; its fourth has no
             // counterpart in the mesh call.
             m.MoveSelected(CVector(0.25, -0.5, 1), false, true);
             TransformFinish(m);
         }},
        {"rotate", 21622, false, false, [c](KTModeler& m) { m.RotateSelection(CVector(10, 20, 30), c); },
         [c](CMeshObject& m, KTModeler&) {
             m.RotateSelectedEuler(CVector(10, 20, 30), c);
             TransformFinish(m);
         }},
        {"scale", 21621, false, false, [c](KTModeler& m) { m.ScaleSelection(CVector(2, 0.5, 1.5), c); },
         [c](CMeshObject& m, KTModeler&) {
             m.ScaleSelected(CVector(2, 0.5, 1.5), c, false);
             TransformFinish(m);
         }},
        {"extrude", 21624, false, false,
         [](KTModeler& m) {
             int x, y;
             m.Extrude(0, x, y);
         },
         [a, b](CMeshObject& m, KTModeler&) mutable { m.ExtrudeSelection(false, a, b); }},
        {"align groups", 21629, false, false, [](KTModeler& m) { m.AlignGroupsToActive(1, 0, 0); },
         [](CMeshObject& m, KTModeler&) { m.AlignSelectedSurfaces(CSVector(1, 0, 0)); }},
        {"center", 21643, false, true, [](KTModeler& m) { m.CenterSelection(1, 1, 1); },
         [](CMeshObject& m, KTModeler&) { m.AlignSelection(CSVector(1, 1, 1), 0, 0, 0); }},
        {"split marked", 21653, false, false, [](KTModeler& m) { m.SplitMarkedEdges(); },
         [](CMeshObject& m, KTModeler&) { m.SplitFlaggedEdges(); }},
        {"remove degenerate", 21652, false, false, [](KTModeler& m) { m.RemoveDegenerateFaces(); },
         [](CMeshObject& m, KTModeler&) {
             m.RemoveDegenerateTriangles();
             m.RecomputeAllNormals();
         }},
        {"split selected", 21631, false, false, [](KTModeler& m) { m.SplitSelectedEdges(); },
         [](CMeshObject& m, KTModeler&) { m.SplitSelectedEdges(); }},
        {"mirror at side", 21639, true, false, [](KTModeler& m) { m.MirrorDuplicateAtSide(0, 1); },
         [](CMeshObject& m, KTModeler&) {
             // The command's second argument, 1, is matched by false here.
             m.MirrorCopyAtSelectionBox(0, false);
             m.RecomputeAllNormals();
         }},
        {"flatten", 21634, true, false, [](KTModeler& m) { m.FlattenSelection(1); },
         [](CMeshObject& m, KTModeler&) { m.AlignSelected(1); }},
        {"flip faces", 21635, false, false, [](KTModeler& m) { m.FlipSelectedFaces(); },
         [](CMeshObject& m, KTModeler&) {
             m.ReverseSelectedFaces();
             m.RecomputeAllNormals();
         }},
        {"merge into group", 21636, false, false, [](KTModeler& m) { m.MergeIntoNewGroup(); },
         [](CMeshObject& m, KTModeler&) {
             // Everything is selected and the lists refreshed before the surface is made, so the
             // new group takes in the whole mesh and not just the faces from Prepare. The bits
             // cleared at the end, 3, include the selection bit 0x2.
             m.SelectAll();
             m.RefreshModelerLists();
             m.MakeSurfaceFromSelection(false);
             m.ClearFlagBits(3);
         }},
        {"new group kept", 21637, false, false, [](KTModeler& m) { m.NewGroupFromSelection(true); },
         [](CMeshObject& m, KTModeler&) { m.MakeSurfaceFromSelection(true); }},
        {"new group", 21638, false, false, [](KTModeler& m) { m.NewGroupFromSelection(false); },
         [](CMeshObject& m, KTModeler&) { m.MakeSurfaceFromSelection(false); }},
        {"mirror copy", 21639, true, true, [](KTModeler& m) { m.MirrorDuplicate(2); },
         [](CMeshObject& m, KTModeler&) {
             m.MirrorCopySelection(2);
             m.RecomputeAllNormals();
         }},
        {"flip", 21639, false, true, [](KTModeler& m) { m.Flip(0); },
         [](CMeshObject& m, KTModeler&) { m.MirrorSelected(0); }},
        {"duplicate", 21632, true, true, [](KTModeler& m) { m.Duplicate(1); },
         [](CMeshObject& m, KTModeler&) { m.OffsetCopySelection(1); }},
        {"project box", 21649, false, false, [](KTModeler& m) { m.ProjectTexture(1); },
         [](CMeshObject& m, KTModeler&) {
             // The command is given only the kind of projection (1 box, 2 cylinder, 3 planar, 4
             // sphere). The scale of 0.5 by 0.5 and the two default vectors are therefore spelled
             // out here and have to agree with what the modeler supplies by itself.
             CountFaces(m);
             CSVector s(0.5f, 0.5f, 0), o, c;
             m.ProjectBox(true, s, o, c);
         }},
        {"project cylinder", 21649, false, false, [](KTModeler& m) { m.ProjectTexture(2); },
         [](CMeshObject& m, KTModeler&) {
             CountFaces(m);
             CSVector s(0.5f, 0.5f, 0), o, c;
             m.ProjectCylindrical(true, s, o, c);
         }},
        {"project planar", 21649, false, false, [](KTModeler& m) { m.ProjectTexture(3); },
         [](CMeshObject& m, KTModeler&) {
             CountFaces(m);
             CSVector s(0.5f, 0.5f, 0), o, c;
             m.ProjectPlanar(true, s, o, c);
         }},
        {"project sphere", 21649, false, false, [](KTModeler& m) { m.ProjectTexture(4); },
         [](CMeshObject& m, KTModeler&) {
             CountFaces(m);
             CSVector s(0.5f, 0.5f, 0), o, c;
             m.ProjectSpherical(true, s, o, c);
         }},
        {"reset mapping", 21649, false, false, [](KTModeler& m) { m.ResetTextureMapping(7); },
         [](CMeshObject& m, KTModeler&) {
             CountFaces(m);
             m.ResetSelectedTextureTransform(7);
         }},
        {"reset groups", 21645, false, false, [](KTModeler& m) { m.ResetGroups(); },
         [](CMeshObject& m, KTModeler&) { m.MergeAllSurfaces(); }},
        {"collapse", 21646, false, false, [](KTModeler& m) { m.CollapseToPoint(); },
         [](CMeshObject& m, KTModeler&) {
             // The order matters: the selected vertices must first lie on one point before merging
             // coincident vertices can join them.
             m.CollapseSelected();
             m.MergeCoincidentVertices();
         }},
        {"snap", 21647, false, false, [](KTModeler& m) { m.SnapToGrid(); },
         [](CMeshObject& m, KTModeler&) { m.SnapSelectedToGrid(); }},
        {"weld", 21640, false, false, [](KTModeler& m) { m.WeldNearby(); },
         [](CMeshObject& m, KTModeler&) { m.WeldSelectedVertices(); }},
        {"smooth", 21641, false, false, [](KTModeler& m) { m.Smooth(0.5f); },
         [](CMeshObject& m, KTModeler&) {
             m.TessellateSelection(0.5f);
             m.RecomputeAllNormals();
         }},
        {"subdivide", 21642, true, false, [](KTModeler& m) { m.Subdivide(1); },
         [](CMeshObject& m, KTModeler&) {
             m.SubdivideSelection();
             m.RecomputeAllNormals();
         }},
        {"inflate", 21644, true, false, [](KTModeler& m) { m.Inflate(true); },
         [](CMeshObject& m, KTModeler& modeler) {
             // The step is read from the modeler when the row runs, so the expected result follows
             // the modeler's current setting instead of a number fixed in the table.
             m.SpherizeSelection(modeler.inflateStep, false, false, false);
         }},
        {"turn edge", 21633, false, false, [](KTModeler& m) { m.KTModeler::TurnSelectedEdge(); },
         [](CMeshObject& m, KTModeler&) { m.FlipSelectedEdge(); }},
    };
}

// The commands that change the mesh with the selection made here.
const std::set<std::string> kChanging = {
    "delete",      "move",    "rotate",    "scale",       "extrude",        "flip faces",
    "mirror copy", "flip",    "duplicate", "project box", "project sphere", "smooth",
    "subdivide",   "inflate", "collapse",  "new group",   "mirror at side", "merge into group"};

// Runs each row twice on each shape: once as a command, checking its step, its name and its undo,
// and once as the bare mesh operation on a newly prepared mesh. The two resulting records must be
// equal.
TEST_F(ModelerCommandsTest, EachCommandIsOneNamedStepDoingTheMeshOperationAndUndoGivesTheRecordBack) {
    for (Shape shape : {Shape::cube, Shape::grid}) {
        for (const Row& row : Rows()) {
            SCOPED_TRACE(std::string(NameOf(shape)) + ": " + row.name);
            Prepare(shape);
            const kalvotest::Bytes before = Record(*mesh);
            row.command(modeler);
            const kalvotest::Bytes after = Record(*mesh);
            // Without this check a command and its direct form that both did nothing would agree
            // and pass. Rows missing from kChanging, such as weld and snap, are not required to
            // alter the mesh with this selection.
            if (kChanging.count(row.name))
                EXPECT_FALSE(after == before);
            // Exactly one step is expected even from a command that left the mesh as it was.
            ASSERT_EQ(m_step, 1);
            ASSERT_NE(GetUndoStepDescription(&m_undo), nullptr);
            EXPECT_EQ(GetUndoStepDescription(&m_undo)->GetString(), StringOf(row.stepId));
            // If the string could not be loaded, both names might be empty and still compare
            // equal, so an empty name fails here.
            EXPECT_FALSE(StringOf(row.stepId).empty());
            modeler.Undo();
            EXPECT_TRUE(Record(*mesh) == before);
            Restart();
            // The mesh operation itself on a mesh prepared the same way.
            Prepare(shape);
            // The second preparation must give the same starting record as the first. Otherwise
            // the comparison of results below would mix a difference in the command with a
            // difference in the start.
            EXPECT_TRUE(Record(*mesh) == before);
            row.direct(*mesh, modeler);
            EXPECT_TRUE(Record(*mesh) == after);
            Restart();
        }
    }
}

// Two separate conditions are tried on each row where they apply: no current tool, and object mode
// with no edit mesh. In both the record and the step count must stay as they were.
TEST_F(ModelerCommandsTest, CommandsDoNothingWithoutAnEditMeshOrTheToolTheyNeed) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        Prepare(Shape::cube);
        const kalvotest::Bytes before = Record(*mesh);
        if (row.needsTool) {
            // The tool is kept and put back right after the command, before anything is checked,
            // so that the object mode part and Restart find the modeler as Prepare left it.
            KTModelerTool* tool = modeler.currentTool;
            modeler.currentTool = nullptr;
            row.command(modeler);
            modeler.currentTool = tool;
            EXPECT_TRUE(Record(*mesh) == before);
            EXPECT_EQ(m_step, 0);
        }
        // Commands with an object form do real work in object mode, so only the others are
        // expected to stay idle there.
        if (!row.objectForm) {
            modeler.SetMeshEditMode(false);
            ASSERT_EQ(modeler.editMesh, nullptr);
            // Leaving mesh-edit mode may itself change what is stored. A new record is taken after
            // the switch, so that only a change made by the command can fail the comparison.
            const kalvotest::Bytes objectMode = Record(*mesh);
            row.command(modeler);
            EXPECT_TRUE(Record(*mesh) == objectMode);
            EXPECT_EQ(m_step, 0);
        }
        Restart();
    }
}

TEST_F(ModelerCommandsTest, AFailedSubdivisionTakesItsStepBackAndAFailedSplitKeepsIt) {
    // Nothing selected: neither has anything to work on.
    AttachMesh(Shape::cube);
    modeler.SetSelectionMode(3, true);
    mesh->ClearSelection();
    mesh->RefreshModelerLists();
    const kalvotest::Bytes before = Record(*mesh);
    EXPECT_FALSE(modeler.Subdivide(1));
    // A null description means that no step remains on the undo list. It has to be checked before
    // the split runs, because the split's step stays on the list although it also returns false.
    EXPECT_EQ(GetUndoStepDescription(&m_undo), nullptr);
    EXPECT_TRUE(Record(*mesh) == before);
    EXPECT_FALSE(modeler.SplitSelectedEdges());
    ASSERT_NE(GetUndoStepDescription(&m_undo), nullptr);
    EXPECT_EQ(GetUndoStepDescription(&m_undo)->GetString(), StringOf(21631));
    EXPECT_TRUE(Record(*mesh) == before);
}

TEST_F(ModelerCommandsTest, AfterMovingRotatingOrScalingTheMorphTargetsHoldTheNewPositions) {
    // Command 0 moves, 1 rotates and 2 scales. Each pass prepares a new cube with its own morph
    // group and target, so no pass sees positions left by the one before.
    for (int command = 0; command < 3; ++command) {
        SCOPED_TRACE(command);
        Prepare(Shape::cube);
        ASSERT_GE(mesh->AddMorphGroup(), 0);
        KTMeshMorphGroup* group = mesh->GetActiveMorphGroup();
        ASSERT_NE(group, nullptr);
        ASSERT_GE(mesh->AddMorphTarget("moved"), 0);
        const CVector c(0.5, 0.5, 0.5);
        if (command == 0)
            modeler.MoveSelection(CVector(0.3, 0.2, 0.1), false, false, true);
        else if (command == 1)
            modeler.RotateSelection(CVector(0, 0, 45), c);
        else
            modeler.ScaleSelection(CVector(1.5, 1.5, 1.5), c);
        KTMeshMorphTarget* target = group->GetCurrentTarget();
        ASSERT_NE(target, nullptr);
        // Entry i of the map is the mesh vertex that position i of the target belongs to, so the
        // target is compared through the map and not index by index with the mesh.
        const KTIntArray& map = group->GetVertexMap();
        ASSERT_GT(map.GetSize(), 0);
        bool moved = false;
        for (int i = 0; i < map.GetSize(); ++i) {
            const CSVector& p = mesh->GetVertices()[map[i]].position;
            EXPECT_EQ(target->m_positions[i].position, p) << i;
            // A cube vertex starts at the bits of its index: vertex 5, binary 101, at (1, 0, 1).
            // At least one mapped vertex must have left its corner; otherwise target and mesh
            // would agree simply because nothing moved.
            moved = moved ||
                    !(p == CSVector(float(map[i] & 1), float((map[i] >> 1) & 1), float((map[i] >> 2) & 1)));
        }
        EXPECT_TRUE(moved);
        Restart();
    }
}

// --- Object-level edits

class ObjectCommandsTest : public ModelerCommandsTest {
protected:
    // A group root holding two cube meshes, edited in object mode.
    void AttachGroup() {
        root = new C3DObject;
        root->EnableUndo();
        root->SetIsGroup(true);
        first = NewMesh(Shape::cube);
        second = NewMesh(Shape::cube);
        {
            // Placing the second cube is part of the setup and stays out of the undo record. Its
            // vertices now run from 3 to 4 in x, a range the attach test relies on.
            KTUndoSuppressor quiet;
            second->SetPosition(CVector(3, 0, 0));
        }
        root->AddChild(first);
        root->AddChild(second);
        scene->AddChild(root);
        modeler.Attach(scene.get(), root);
        ASSERT_FALSE(modeler.meshEditMode);
        // Errors reported while attaching are dropped, so the tests can compare the whole list
        // with just what their own commands report.
        modeler.errors.clear();
    }
    // The hit of the modeler's pick names the object.
    void HitOn(C3DObject* object) {
        // Stands in for a real pick. The name table is emptied first and then gives the object a
        // name, the hit carries that name, and the hit list is cut down to this single entry,
        // which m_nearest then selects as index 0.
        names.Clear();
        KTHitStruct hit;
        hit.object = names.NameOf(object);
        hit.kind = 4;
        modeler.SetPickNames(&names);
        modeler.GetHitList().SetSize(0, 64);
        modeler.GetHitList().Add(hit);
        modeler.GetSelector()->m_nearest = 0;
    }
    // The names belong to this class and are destroyed before the members of its base classes, so
    // the modeler must let go of its pointer to them first.
    void TearDown() override {
        modeler.SetPickNames(nullptr);
        ModelerCommandsTest::TearDown();
    }

    C3DObject* root = nullptr;
    CMeshObject* first = nullptr;
    CMeshObject* second = nullptr;
    KTGLPickNames names;
};

TEST_F(ObjectCommandsTest, AttachingAMeshToItselfOrToItsParentIsRefused) {
    AttachGroup();
    auto* child = NewMesh(Shape::cube);
    first->AddChild(child);
    // The child selected, its parent hit; then the mesh onto itself.
    modeler.SetSelectedObject(child, false);
    modeler.selectionMode = 6;
    HitOn(first);
    const kalvotest::Bytes a = Record(*first), b = Record(*child);
    EXPECT_FALSE(modeler.AttachHit());
    modeler.SetSelectedObject(first, false);
    HitOn(first);
    EXPECT_FALSE(modeler.AttachHit());
    // Both refusals report the same pair, 11 with 6. A mesh that would grow too large is reported
    // as 11 with 1 instead.
    EXPECT_EQ(modeler.errors, (std::vector<std::pair<int, int>>{{11, 6}, {11, 6}}));
    EXPECT_TRUE(Record(*first) == a);
    EXPECT_TRUE(Record(*child) == b);
    EXPECT_EQ(m_step, 0);
}

TEST_F(ObjectCommandsTest, AttachingTwoMeshesTooLargeTogetherIsRefused) {
    AttachGroup();
    // Each grid has 200 x 100 squares of two triangles, 40,000 in all. Either one fits in a mesh,
    // but the 80,000 of both together do not.
    for (CMeshObject* m : {first, second}) {
        KTUndoSuppressor quiet;
        m->ClearGeometry();
        meshtest::MakeGrid(*m, 200, 100);
        m->FinishGeometry();
        m->RebuildDrawList();
    }
    ASSERT_EQ(first->GetTriangleCount(), 40000);
    modeler.SetSelectedObject(first, false);
    modeler.selectionMode = 6;
    HitOn(second);
    // The hit counts as attachable here although the two are too large together; the refusal for
    // size comes only from AttachHit, so a yes from this call does not promise success.
    EXPECT_TRUE(modeler.CanAttachHit());
    const kalvotest::Bytes a = Record(*first), b = Record(*second);
    EXPECT_FALSE(modeler.AttachHit());
    EXPECT_EQ(modeler.errors, (std::vector<std::pair<int, int>>{{11, 1}}));
    EXPECT_TRUE(Record(*first) == a);
    EXPECT_TRUE(Record(*second) == b);
}

TEST_F(ObjectCommandsTest, AttachingJoinsTheHitMeshInWorldPlaceInOneStep) {
    AttachGroup();
    modeler.SetSelectedObject(first, false);
    modeler.selectionMode = 6;
    HitOn(second);
    const int triangles = first->GetTriangleCount();
    EXPECT_TRUE(modeler.AttachHit());
    EXPECT_TRUE(modeler.errors.empty());
    EXPECT_EQ(first->GetTriangleCount(), 2 * triangles);
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_EQ(m_step, 1);
    CSVector min, max;
    first->GetWorldVertexBounds(min, max);
    // The joined cube was placed 3 along x, so its far side lies at 3 + 1 = 4. Joining the local
    // coordinates without the placement would give 1.
    EXPECT_NEAR(max.x, 4.0f, 1e-5);
    modeler.Undo();
    // One undo reverses both halves of the step: the triangles leave the first mesh and the second
    // object returns to the root.
    EXPECT_EQ(first->GetTriangleCount(), triangles);
    EXPECT_EQ(second->GetParent(), root);
}

TEST_F(ObjectCommandsTest, TheRootAndTextCharactersCannotBeDeleted) {
    AttachGroup();
    modeler.SetSelectedObject(root, false);
    EXPECT_FALSE(modeler.DeleteSelection());
    // The refusal for the root is the pair 10 with 5; a text character is refused with 10 and 7.
    EXPECT_EQ(modeler.errors, (std::vector<std::pair<int, int>>{{10, 5}}));
    EXPECT_EQ(root->GetParent(), scene.get());
    // An object that is not the root goes in one step, and undo brings it back.
    modeler.SetSelectedObject(second, false);
    EXPECT_TRUE(modeler.DeleteSelection());
    EXPECT_EQ(root->GetChildCount(), 1);
    // The deleted object must not stay selected, or later commands would work on something outside
    // the tree.
    EXPECT_EQ(modeler.GetSelectedObject(), nullptr);
    EXPECT_EQ(m_step, 1);
    modeler.Undo();
    EXPECT_EQ(root->GetChildCount(), 2);
}

TEST_F(ObjectCommandsTest, ATextCharacterCannotBeDeleted) {
    AttachGroup();
    auto* character = new CCharacterObject;
    character->EnableUndo();
    root->AddChild(character);
    modeler.SetSelectedObject(character, false);
    EXPECT_FALSE(modeler.DeleteSelection());
    EXPECT_EQ(modeler.errors, (std::vector<std::pair<int, int>>{{10, 7}}));
    EXPECT_EQ(character->GetParent(), root);
    EXPECT_EQ(m_step, 0);
}

TEST_F(ModelerCommandsTest, MeshCapacityCountsTheMeshWithTheOneItWouldJoin) {
    // Nothing edited and nothing to edit: 4.
    auto* lone = NewMesh(Shape::cube);
    // The test holds its own reference for as long as it uses the mesh and gives it back at the
    // end.
    lone->AddRef();
    EXPECT_EQ(modeler.CheckMeshCapacity(lone), 4);
    // Makes a bare mesh with the wanted counts; only the numbers matter, so the triangles are left
    // without vertices of their own. The undo suppressor keeps tens of thousands of additions from
    // being recorded. The caller takes the reference.
    auto counted = [](int triangles, int vertices) {
        auto* m = new CMeshObject;
        m->EnableUndo();
        KTUndoSuppressor quiet;
        for (int i = 0; i < vertices; ++i)
            m->AddVertex(CSVector(float(i), 0, 0));
        for (int t = 0; t < triangles; ++t)
            m->AddTriangle();
        return m;
    };
    AttachMesh(Shape::cube); // 12 triangles, 8 vertices
    // In mesh-edit mode the edited cube's 12 triangles and 8 vertices are added: 65,522 + 12 =
    // 65,534 fits, while 65,523 + 12 = 65,535 gives 1. For vertices 65,526 + 8 fits and 65,527 + 8
    // gives 2. In object mode the mesh counts alone, so 65,534 fits and 65,535 does not.
    struct Case {
        int triangles, vertices;
        bool meshEdit;
        int expected;
    } cases[] = {{65522, 10, true, 0},  {65523, 10, true, 1},  {10, 65526, true, 0}, {10, 65527, true, 2},
                 {65534, 10, false, 0}, {65535, 10, false, 1}, {10, 65535, false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.triangles << " " << c.vertices << " " << c.meshEdit);
        // The mode is switched only when the next case needs the other one, with the cube selected
        // first so that the switch has an object to work on.
        if (bool(modeler.meshEditMode) != c.meshEdit) {
            modeler.SetSelectedObject(mesh, false);
            modeler.SetMeshEditMode(c.meshEdit);
        }
        ASSERT_EQ(bool(modeler.meshEditMode), c.meshEdit);
        CMeshObject* m = counted(c.triangles, c.vertices);
        m->AddRef();
        EXPECT_EQ(modeler.CheckMeshCapacity(m), c.expected);
        m->Release();
    }
    lone->Release();
}

TEST_F(ObjectCommandsTest, ADetachedSelectionIsANewMeshInWorldPlace) {
    // The source is moved and scaled, its faces 0-3 selected.
    AttachMesh(Shape::cube);
    {
        KTUndoSuppressor quiet;
        mesh->SetPosition(CVector(1, 2, 3));
        mesh->SetScale(CVector(2, 2, 2));
    }
    modeler.SetSelectionMode(3, true);
    mesh->ClearSelection();
    for (int t = 0; t < 4; ++t)
        mesh->SetFaceFlag(t, true, 0x2);
    mesh->RefreshModelerLists();
    // World positions are gathered before the detach and by triangle corner rather than by vertex
    // index, because the new mesh need not number its vertices as the source does.
    std::vector<CVector> expected;
    const CMatrix world = mesh->GetWorldMatrix(true);
    for (int t = 0; t < 4; ++t)
        for (uint16_t v : mesh->GetTriangle(t).vertices)
            expected.push_back(world.TransformPoint(ToDouble(mesh->GetVertices()[v].position)));
    const int triangles = mesh->GetTriangleCount();
    const int children = mesh->GetChildCount();
    EXPECT_TRUE(modeler.DetachSelection());
    EXPECT_EQ(mesh->GetTriangleCount(), triangles - 4);
    ASSERT_EQ(mesh->GetChildCount(), children + 1);
    // The new mesh is expected as the last child, so the old child count is its index.
    auto* detached = static_cast<CMeshObject*>(mesh->GetChildAt(children));
    ASSERT_EQ(detached->GetTriangleCount(), 4);
    const CMatrix placed = detached->GetWorldMatrix(true);
    // Walks the corners in the order they were gathered: corner 1 of triangle 2 is entry 2 * 3 + 1
    // = 7. This also requires that the detached triangles keep their order.
    int k = 0;
    for (int t = 0; t < 4; ++t)
        for (uint16_t v : detached->GetTriangle(t).vertices) {
            const CVector p = placed.TransformPoint(ToDouble(detached->GetVertices()[v].position));
            ExpectNear(p, expected[size_t(k++)], 1e-5);
        }
    EXPECT_EQ(m_step, 1);
    modeler.Undo();
    EXPECT_EQ(mesh->GetTriangleCount(), triangles);
    EXPECT_EQ(mesh->GetChildCount(), children);
}

TEST(ModelerDropScale, ADroppedObjectIsScaledByTheSceneItJoins) {
    // These are drops into a scene without triangles. Radii of 200,000 and 20,000,000 both come
    // down to 5,000 (200,000 * 0.025), 100,000,000 is scaled by 0.01, and 800 and 1,000 keep their
    // size.
    struct Case {
        double radius, expected;
    } cases[] = {{200000, 0.025}, {20000000, 0.00025}, {100000000, 0.01}, {800, 1.0}, {1000, 1.0}};
    // The tolerance is relative to the expected scale, since the values run from 0.00025 to 1 and
    // one absolute tolerance would be too loose for the smallest.
    for (const Case& c : cases)
        EXPECT_NEAR(KTModeler::DropScale(false, 0, c.radius, c.radius), c.expected, c.expected * 1e-9)
            << c.radius;
    // Into a scene with triangles: the scene's radius over the object's.
    EXPECT_NEAR(KTModeler::DropScale(true, 6.0, 2.0, 100.0), 3.0, 1e-12);
}

TEST_F(ObjectCommandsTest, ADroppedObjectJoinsTheRootScaledInOneStep) {
    AttachGroup();
    auto* dropped = NewMesh(Shape::cube);
    // Holds the object through the test, so that it can still be examined after AddObject whatever
    // becomes of the other references.
    dropped->AddRef();
    const int children = root->GetChildCount();
    modeler.codes.clear();
    modeler.AddObject(dropped, nullptr);
    EXPECT_EQ(dropped->GetParent(), root);
    EXPECT_EQ(root->GetChildCount(), children + 1);
    EXPECT_EQ(modeler.GetSelectedObject(), dropped);
    EXPECT_EQ(m_step, 1);
    // The codes were cleared just before the drop, so this notice must come from adding the
    // object.
    EXPECT_NE(std::find(modeler.codes.begin(), modeler.codes.end(), KTModeler::kNotifyContent),
              modeler.codes.end());
    dropped->Release();
}

TEST_F(ObjectCommandsTest, AModelSetDroppedOnAViewportJoinsTheRoot) {
    AttachGroup();
    scenetest::Held<CSceneObject> source;
    CMeshObject* model = NewMesh(Shape::cube);
    source->AddChild(model);
    scenetest::Held<CCameraObject> camera;
    scenetest::Held<KTModelSet> set;
    set->SetModel(model, camera.get());
    const int children = root->GetChildCount();
    KTEvent drop(KTEvent::kDrop, 100, 80);
    drop.dropKind = KTEvent::kDropModelSet;
    drop.dropObject = set.get();
    // The viewport returns false although the drop is carried out, so success is read from the new
    // child of the root and not from the return value.
    EXPECT_FALSE(View(kFront)->Drop(drop));
    ASSERT_EQ(root->GetChildCount(), children + 1);
    C3DObject* added = root->GetChildAt(children);
    // The root receives a different object from the one put in the set. The count below shows that
    // it still carries the cube's 12 triangles.
    EXPECT_NE(added, model);
    EXPECT_EQ(modeler.GetSelectedObject(), added);
    C3DSurfaceCounter counter;
    added->CountSurfaces(counter, true);
    EXPECT_EQ(counter.triangles, 12);
    EXPECT_EQ(m_step, 1);
    // After the drop the set no longer holds its model.
    EXPECT_EQ(set->GetModel(), nullptr);
    modeler.Undo();
    EXPECT_EQ(root->GetChildCount(), children);
}

TEST_F(ModelerCommandsTest, AnEdgePickedInEdgeTurnModeIsTurnedInOneStep) {
    AttachMesh(Shape::grid);
    modeler.realTurns = true;
    modeler.preHighlight = 0;
    modeler.SetSelectionMode(2, false);
    modeler.SetEdgeTurnMode(true);
    // The edges are compared as sets of keys, so a new order of triangles or edges does not count
    // as a change.
    const std::vector<uint32_t> keys = EdgeKeys(*mesh);
    const std::set<uint32_t> before(keys.begin(), keys.end());
    const auto p = At(View(kFront), CVector(0.5, 0.5, 0));
    Drag(View(kFront), {p});
    EXPECT_EQ(modeler.turns, 1);
    const std::vector<uint32_t> now = EdgeKeys(*mesh);
    const std::set<uint32_t> after(now.begin(), now.end());
    std::vector<uint32_t> gone, added;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    // Turning the shared edge of two triangles replaces one diagonal of their quad with the other:
    // exactly one key disappears and one appears. Any other count would mean that more than that
    // edge had changed.
    EXPECT_EQ(gone.size(), 1u);
    EXPECT_EQ(added.size(), 1u);
    ASSERT_NE(GetUndoStepDescription(&m_undo), nullptr);
    EXPECT_EQ(GetUndoStepDescription(&m_undo)->GetString(), StringOf(21633));
}

TEST_F(ObjectCommandsTest, HidingRecordsNoCommandStepOfItsOwn) {
    // Object mode: the selected object, then the root and back.
    AttachGroup();
    modeler.SetSelectedObject(second, false);
    modeler.codes.clear();
    modeler.HideSelected();
    EXPECT_TRUE(second->IsHidden());
    modeler.HideAll();
    EXPECT_TRUE(root->IsHidden());
    modeler.UnhideAll();
    EXPECT_FALSE(root->IsHidden());
    // One notice each for hiding the selected object, hiding the root and showing it again.
    EXPECT_EQ(std::count(modeler.codes.begin(), modeler.codes.end(), int(KTModeler::kNotifyHidden)), 3);
    modeler.DeselectAll();
    EXPECT_EQ(modeler.GetSelectedObject(), nullptr);
}

TEST_F(ModelerCommandsTest, InMeshEditModeHideAllHidesEveryFaceAndUnhideAllShowsThem) {
    Prepare(Shape::grid);
    modeler.HideAll();
    // Bit 0x4 marks a hidden face and 0x2 a selected one.
    EXPECT_EQ(FacesWith(*mesh, 0x4).size(), size_t(mesh->GetTriangleCount()));
    modeler.UnhideAll();
    EXPECT_TRUE(FacesWith(*mesh, 0x4).empty());
    // The steps are checked here, before the selection calls, so this covers only hiding and
    // showing.
    EXPECT_EQ(m_step, 0);
    modeler.SelectAll();
    EXPECT_EQ(FacesWith(*mesh, 0x2).size(), size_t(mesh->GetTriangleCount()));
    // With every face selected, inverting must leave none. Everything is then selected again so
    // that DeselectAll has something to clear.
    modeler.InvertSelection();
    EXPECT_TRUE(FacesWith(*mesh, 0x2).empty());
    modeler.SelectAll();
    modeler.DeselectAll();
    EXPECT_TRUE(FacesWith(*mesh, 0x2).empty());
}

} // namespace
