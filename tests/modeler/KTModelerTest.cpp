// The modeler's editing engine without a window: its members after construction and after a reset of
// its options, the modifier keys with the cursors they announce, the selection modes and what they do
// to the edit mesh's selection, mesh-edit mode, tools, undo and redo with their view notifications,
// attaching objects of a scene built here and ending the edit (the saved state travels with the object,
// the cameras come back as they were left), the conversion of a primitive, and the state around a save.
#include "modeler/KTModeler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModelerState.h"
#include "modeler/KTModelerToolExtrude.h"
#include "modeler/KTModelerToolGenerators.h"
#include "modeler/KTModelerToolMover.h"
#include "modeler/KTModelerToolSelector.h"
#include "modeler/KTModelerViewportController.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "tests/geometry/MeshTestSupport.h"
#include "tests/modeler/MeshModelerTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace modelertest;
using namespace scenetest;

namespace {

// The selection bit, used in the same place in vertex flags and in face flags, so one constant
// serves for setting and for reading back both.
constexpr uint16_t kSelected = 0x2;

// The user pointer must be a vector of int that is still alive whenever the modeler announces a
// cursor; the ids are kept in the order they arrive.
void RecordCursor(int id, void* user) {
    static_cast<std::vector<int>*>(user)->push_back(id);
}

// Calls Serialize directly, so the bytes hold just what the object itself writes. Two states with
// equal bytes are taken as equal without comparing them field by field.
kalvotest::Bytes BytesOf(KTObject& object) {
    return kalvotest::Store([&](KTArchive& ar) { object.Serialize(ar); });
}

// A plain mesh (the unit cube) with undo, held by the test.
CMeshObject* NewCubeMesh() {
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    // The guard lasts until the return, so building the cube is not recorded and a test starts
    // with no undo step of its own making.
    KTUndoSuppressor quiet;
    meshtest::MakeCube(*mesh);
    mesh->FinishGeometry();
    mesh->RebuildDrawList();
    return mesh;
}

// Shared setup on top of the undo fixture: a scene, a modeler that records the codes it sends to
// the view, and viewports of a known size. Tests that need the untouched initial state build their
// own RecordingModeler instead.
class ModelerTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        // The 200 by 150 size is what the framing check in the attach test measures its window
        // coordinates against.
        for (int i = 0; i < KTModeler::kViewports; ++i)
            modeler.GetViewport(i)->Resize(200, 150);
        // Drops whatever construction and resizing sent, so a test's list begins with its own
        // first operation.
        modeler.codes.clear();
    }
    // Many tests finish with an object still attached. The edit has to end here, while the scene,
    // the object and the undo fixture all still exist, and only then may the base class take its
    // part down.
    void TearDown() override {
        if (modeler.GetEditedRoot())
            modeler.EndEdit();
        UndoTest::TearDown();
    }
    // The scene holding a plain cube mesh, attached.
    CMeshObject* AttachCube() {
        // The mesh is held by the scene after AddChild, so the returned pointer is for looking at
        // and changing it, not for deleting. The codes sent by Attach are cleared as well.
        CMeshObject* mesh = NewCubeMesh();
        scene->AddChild(mesh);
        modeler.Attach(scene.get(), mesh);
        modeler.codes.clear();
        return mesh;
    }

    // Declared before the modeler, so it is destroyed after it; members go in reverse order.
    Held<CSceneObject> scene;
    RecordingModeler modeler;
};

TEST_F(ModelerTest, ConstructionGivesTheInitialisedMembersToolsAndViewports) {
    RecordingModeler m;
    // One table of doubles covers flags, integers and floats. Integers need the explicit cast
    // because braces refuse a narrowing conversion of a variable, and exact comparison is fine
    // since 0.5, 0.25 and the whole numbers have exact binary forms.
    struct Row {
        const char* name;
        double value, expected;
    } rows[] = {
        {"active viewport index", double(m.activeViewportIndex), 3},
        {"full recompute", double(m.fullRecompute), 0},
        {"constraint x", m.constraintAxes.x, 0},
        {"constraint y", m.constraintAxes.y, 0},
        {"constraint z", m.constraintAxes.z, 0},
        {"implicit begin", double(m.implicitBegin), 0},
        {"cursor id", double(m.cursorId), 0},
        {"pick-all override", double(m.pickAllOverride), 0},
        {"generating", double(m.generating), 0},
        {"grid size", double(m.gridSize), 1.0},
        {"modifier flags", double(m.modifierFlags), 0},
        {"select through", double(m.selectThrough), 0},
        {"mesh-edit mode", double(m.meshEditMode), 1},
        {"saved modified flag", double(m.savedModifiedFlag), 0},
        {"saved time", m.savedTime, 0},
        {"modified", double(m.modified), 0},
        {"pre-highlight", double(m.preHighlight), 1},
        {"move along normals", double(m.moveAlongNormals), 0},
        {"smooth normals for moves", double(m.smoothNormalsForMoves), 1},
        {"nudge step", double(m.nudgeStep), 10},
        {"default nudge step", double(m.defaultNudgeStep), 10},
        {"pivot x", double(m.pivotPoint.x), 0},
        {"pointer x", double(m.pointerPosition.x), 0},
        {"update all viewports", double(m.updateAllViewports), 0},
        {"uniform scale", double(m.uniformScale), 0},
        {"selection mode", double(m.selectionMode), 4},
        {"remembered mode", double(m.rememberedMode), 4},
        {"previous mode", double(m.previousSelectionMode), 4},
        {"weld tolerance", double(m.weldTolerance), 2},
        {"falloff strength", double(m.falloffStrength), 0.5},
        {"falloff rings", double(m.falloffRings), 3},
        {"falloff weighting", double(m.falloffWeighting), 1},
        {"inflate step", double(m.inflateStep), 0.25},
        {"axis-tool mode", double(m.axisToolMode), 0},
        {"texture edit mode", double(m.textureEditMode), 0},
        {"falloff selection", double(m.falloffSelection), 0},
        {"edge turn mode", double(m.edgeTurnMode), 0},
        {"current tool index", double(m.currentToolIndex), 0},
        {"viewport layout", double(m.viewportLayout), 3},
        {"area pick", double(m.areaPick), 0},
        {"ghost others", double(m.ghostOthers), 0},
        {"face-list swap", double(m.faceListSwap), 0},
        {"edge loop", double(m.edgeLoop), 0},
        {"normals use weights", double(m.normalsUseWeights), 0},
    };
    // The row's name goes into the message, as otherwise a failure would show two bare numbers.
    for (const Row& row : rows)
        EXPECT_EQ(row.value, row.expected) << row.name;
    EXPECT_EQ(m.GetScene(), nullptr);
    EXPECT_EQ(m.editMesh, nullptr);
    EXPECT_EQ(m.GetSelectedObject(), nullptr);
    EXPECT_EQ(m.GetEditedRoot(), nullptr);
    EXPECT_EQ(m.preferencesState, nullptr);

    // The tool table by index, and the named entries are the same objects.
    const KTRuntimeClass* classes[16] = {KT_RUNTIME_CLASS(KTModelerToolSelector), KT_RUNTIME_CLASS(KTModelerToolMover),
                                         KT_RUNTIME_CLASS(KTModelerToolRotator), KT_RUNTIME_CLASS(KTModelerToolScaler),
                                         KT_RUNTIME_CLASS(KTModelerToolVertex), KT_RUNTIME_CLASS(KTModelerToolFace),
                                         KT_RUNTIME_CLASS(KTModelerToolSphere), KT_RUNTIME_CLASS(KTModelerToolGeoSphere),
                                         KT_RUNTIME_CLASS(KTModelerToolBox), KT_RUNTIME_CLASS(KTModelerToolCylinder),
                                         KT_RUNTIME_CLASS(KTModelerToolExtrude), KT_RUNTIME_CLASS(KTModelerToolBox),
                                         KT_RUNTIME_CLASS(KTModelerToolCone), KT_RUNTIME_CLASS(KTModelerToolPyramid),
                                         KT_RUNTIME_CLASS(KTModelerToolTorus), KT_RUNTIME_CLASS(KTModelerToolPolyhedron)};
    for (int i = 0; i < 16; ++i) {
        if (classes[i])
            EXPECT_EQ(m.GetTool(i)->GetRuntimeClass(), classes[i]) << i;
        else
            EXPECT_EQ(m.GetTool(i), nullptr) << i;
    }
    // The mover, the rotator and the scaler all share the selector, tool 0, as their fallback, and
    // it is the same object, not one of their own.
    for (int i : {1, 2, 3})
        EXPECT_EQ(static_cast<KTModelerToolTransform*>(m.GetTool(i))->m_fallback, m.GetTool(0)) << i;
    EXPECT_EQ(static_cast<KTModelerToolBox*>(m.GetTool(KTModeler::kCube))->m_plane, 0);
    EXPECT_EQ(static_cast<KTModelerToolBox*>(m.GetTool(KTModeler::kPlane))->m_plane, 1);
    // Indices 16 to 31 reach the same sixteen objects again, so 20 gives tool 4.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.GetTool(16 + i), m.GetTool(i)) << i;
    EXPECT_EQ(m.GetCurrentTool(), m.GetTool(0));

    // View kinds by viewport index: viewport 0 starts with kind 3 and viewport 3, the active one,
    // with kind 0.
    const int kinds[4] = {3, 1, 5, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.GetViewport(i)->GetViewKind(), kinds[i]);
    EXPECT_EQ(m.activeViewport, m.GetViewport(3));
    // The result is the index of the viewport found. Null matches none of the four, and the answer
    // is then 4, one past the last index.
    EXPECT_EQ(m.SetActiveViewport(nullptr), 4);
    EXPECT_EQ(m.SetActiveViewport(m.GetViewport(1)), 1);
    EXPECT_EQ(m.activeViewportIndex, 1);
}

TEST_F(ModelerTest, ResetOptionsPutsTheOptionsBack) {
    // Each option is moved off its default first; a value that already stood at the default would
    // pass even if the reset skipped it.
    modeler.falloffStrength = 0.9f;
    modeler.inflateStep = 2.0f;
    modeler.meshEditMode = 0;
    modeler.textureEditMode = 1;
    modeler.fullRecompute = 1;
    modeler.selectThrough = 1;
    modeler.preHighlight = 0;
    // This one is itself not reset. ResetOptions copies it into the nudge step, so 3 becomes 25
    // and not the 10 a new modeler has.
    modeler.defaultNudgeStep = 25;
    modeler.nudgeStep = 3;
    modeler.updateAllViewports = 1;
    modeler.weldTolerance = 9;
    modeler.falloffRings = 7;
    modeler.falloffWeighting = 0;
    // Only x and z are switched on, which is why the table below has no row for y.
    modeler.SetConstraintAxes(1, 0, 1, false);
    modeler.moveAlongNormals = 1;
    modeler.uniformScale = 1;
    modeler.smoothNormalsForMoves = 0;
    modeler.viewportLayout = 6;
    modeler.ResetOptions();
    struct Row {
        const char* name;
        double value, expected;
    } rows[] = {
        {"falloff strength", modeler.falloffStrength, 0.5},
        {"inflate step", modeler.inflateStep, 0.25},
        {"mesh-edit mode", double(modeler.meshEditMode), 1},
        {"texture edit", double(modeler.textureEditMode), 0},
        {"full recompute", double(modeler.fullRecompute), 0},
        {"select through", double(modeler.selectThrough), 0},
        {"pre-highlight", double(modeler.preHighlight), 1},
        {"nudge step (the default)", double(modeler.nudgeStep), 25},
        {"update all", double(modeler.updateAllViewports), 0},
        {"weld", double(modeler.weldTolerance), 2},
        {"rings", double(modeler.falloffRings), 3},
        {"weighting", double(modeler.falloffWeighting), 1},
        {"constraint x", modeler.constraintAxes.x, 0},
        {"constraint z", modeler.constraintAxes.z, 0},
        {"along normals", double(modeler.moveAlongNormals), 0},
        {"uniform", double(modeler.uniformScale), 0},
        {"smooth normals", double(modeler.smoothNormalsForMoves), 1},
        {"layout", double(modeler.viewportLayout), 3},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.value, row.expected) << row.name;
}

TEST_F(ModelerTest, ModifierKeysSetFlagsAndAnnounceCursors) {
    // One key press or release, with the event kind and the key code.
    struct Step {
        int kind, key;
    };
    const int down = KTEvent::kKeyDown, up = KTEvent::kKeyUp;
    const int ctrl = KTEvent::kKeyCtrl, shift = KTEvent::kKeyShift, alt = KTEvent::kKeyAlt;
    // The flags are the sum of Ctrl 1, Shift 2 and Alt 4. A cursor is listed only when it changes:
    // Ctrl, Shift, then Shift released runs through flags 1, 3, 1 and cursors 11, 6, 11. Shift
    // alone changes the flags without a cursor. Alt joins keys already held, giving 7, but while
    // Alt is down alone, pressing Ctrl or Shift leaves the flags at 4.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int flags;
        std::vector<int> cursors;
    } cases[] = {
        // The selector's own cursor with Ctrl held is 11.
        {"ctrl", {{down, ctrl}}, 1, {11}},
        {"ctrl twice announces once", {{down, ctrl}, {down, ctrl}}, 1, {11}},
        {"ctrl then release", {{down, ctrl}, {up, ctrl}}, 0, {11, 0}},
        {"shift alone", {{down, shift}}, 2, {}},
        {"shift then ctrl", {{down, shift}, {down, ctrl}}, 3, {6}},
        {"ctrl then shift", {{down, ctrl}, {down, shift}}, 3, {11, 6}},
        {"ctrl+shift then release shift", {{down, ctrl}, {down, shift}, {up, shift}}, 1, {11, 6, 11}},
        {"alt", {{down, alt}}, 4, {7}},
        {"ctrl under alt alone", {{down, alt}, {down, ctrl}}, 4, {7}},
        {"shift under alt alone", {{down, alt}, {down, shift}}, 4, {7}},
        {"release ctrl under alt alone", {{down, alt}, {up, ctrl}}, 4, {7}},
        {"release shift under alt alone", {{down, alt}, {up, shift}}, 4, {7}},
        {"alt released", {{down, alt}, {up, alt}}, 0, {7, 0}},
        {"alt twice", {{down, alt}, {down, alt}}, 4, {7}},
        {"alt over ctrl+shift", {{down, ctrl}, {down, shift}, {down, alt}}, 7, {11, 6, 7}},
        {"ctrl under ctrl+shift", {{down, shift}, {down, ctrl}, {down, ctrl}}, 3, {6}},
        {"other keys", {{down, 65}, {up, 65}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new modeler for each case, so held keys and the last announced cursor do not carry
        // over from the case before.
        RecordingModeler m;
        std::vector<int> cursors;
        m.SetCursorCallback(&RecordCursor, &cursors);
        for (const Step& s : c.steps) {
            KTEvent e(s.kind, 0, 0);
            // The key travels in its own field; the constructor is given just the kind and two
            // zeros.
            e.keyCode = s.key;
            if (s.kind == down)
                m.OnKeyDown(e);
            else
                m.OnKeyUp(e);
        }
        EXPECT_EQ(m.modifierFlags, c.flags);
        EXPECT_EQ(cursors, c.cursors);
    }
    // While a primitive is being generated key presses do nothing.
    RecordingModeler m;
    // Set by hand in place of a running generator tool; the Ctrl press that gave flag 1 above must
    // now leave 0.
    m.generating = 1;
    KTEvent e(down, 0, 0);
    e.keyCode = ctrl;
    m.OnKeyDown(e);
    EXPECT_EQ(m.modifierFlags, 0);
}

TEST_F(ModelerTest, SelectionModeOutsideMeshEditAndRepeatedModes) {
    // Outside mesh-edit mode the asked mode is not simply taken: from 5 or 3 the result is 6, and
    // asking for 4 while in 6 gives 4. Repeating mode 3 there still counts as a change. In
    // mesh-edit mode a repeated mode is refused with no code sent, unless force is set, and then
    // code 5 goes out although the mode stays 4.
    struct Case {
        int meshEdit, current, asked;
        bool force;
        bool result;
        int mode;
        std::vector<int> codes;
    } cases[] = {
        {0, 5, 4, false, true, 6, {5}}, {0, 6, 4, false, true, 4, {5}}, {0, 3, 3, false, true, 6, {5}},
        {1, 4, 4, false, false, 4, {}}, {1, 4, 4, true, true, 4, {5}},  {1, 4, 2, false, true, 2, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.meshEdit << " " << c.current << " -> " << c.asked);
        RecordingModeler m;
        m.meshEditMode = uint8_t(c.meshEdit);
        m.selectionMode = c.current;
        m.codes.clear();
        EXPECT_EQ(m.SetSelectionMode(c.asked, c.force), c.result);
        EXPECT_EQ(m.selectionMode, c.mode);
        EXPECT_EQ(m.codes, c.codes);
        // A successful call remembers the mode it left, even a forced repeat, where old and new
        // are both 4.
        if (c.result)
            EXPECT_EQ(m.previousSelectionMode, c.current);
    }
}

TEST_F(ModelerTest, SelectionModeConvertsTheEditMeshSelection) {
    // Modes 0, 1 and 3 are vertices, soft vertices and faces. Going to faces selects a triangle
    // once all its corners are selected: vertices 0, 2, 3 give triangle 0 alone, and triangle 1
    // needs vertex 1 too. The extra vertex 4 stays selected but completes no triangle. Going from
    // faces to vertices drops the face flags and keeps the corners.
    struct Case {
        const char* name;
        int from, to;
        std::set<int> vertices, faces;
        std::set<int> expectVertices, expectFaces;
    } cases[] = {
        // Face 0 of the cube is triangles 0, 1 over vertices 0, 1, 2, 3.
        {"faces to soft vertices clears", 3, 1, {0, 1, 2, 3}, {0, 1}, {}, {}},
        {"faces to vertices keeps the vertices", 3, 0, {0, 1, 2, 3}, {0, 1}, {0, 1, 2, 3}, {}},
        {"vertices to faces", 0, 3, {0, 1, 2, 3, 4}, {}, {0, 1, 2, 3, 4}, {0, 1}},
        {"three of a face's four vertices", 0, 3, {0, 2, 3}, {}, {0, 2, 3}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingModeler m;
        ModelerMesh mesh(Shape::cube, &m);
        // The mesh is put in directly, without Attach, so only the conversion done by
        // SetSelectionMode is at work.
        m.editMesh = mesh.mesh;
        m.selectionMode = c.from;
        for (int v : c.vertices)
            mesh->SetVertexFlag(v, true, kSelected);
        for (int f : c.faces)
            mesh->SetFaceFlag(f, true, kSelected);
        EXPECT_TRUE(m.SetSelectionMode(c.to, false));
        EXPECT_EQ(VerticesWith(*mesh, kSelected), c.expectVertices);
        EXPECT_EQ(FacesWith(*mesh, kSelected), c.expectFaces);
        // The mesh is declared after the modeler and so destroyed before it; the pointer is
        // cleared so that the modeler does not keep the address of a dead mesh.
        m.editMesh = nullptr;
    }
}

TEST_F(ModelerTest, EachOperationNotifiesTheViewInOrder) {
    CMeshObject* mesh = AttachCube();
    ASSERT_TRUE(modeler.meshEditMode);
    ASSERT_EQ(modeler.editMesh, mesh);
    // The cases run in this order on one modeler, and each starts from the state the one before
    // left: the selector can be returned to because the vertex tool was chosen, and redo has a
    // step because undo ran just before. Moving or removing a row changes what later rows do.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<int> codes;
    } cases[] = {
        {"selection mode", [&] { modeler.SetSelectionMode(3, false); }, {5}},
        {"vertex tool", [&] { modeler.SelectTool(4, true); }, {12}},
        {"back to the selector", [&] { modeler.ReturnToSelector(false, true); }, {5, 12}},
        {"leaving mesh-edit mode", [&] { modeler.SetMeshEditMode(false); }, {5, 13}},
        {"entering it again", [&] { modeler.SetMeshEditMode(true); }, {11, 5}},
        {"undo", [&] { modeler.Undo(); }, {11}},
        {"redo", [&] { modeler.Redo(); }, {11}},
        {"deselecting in object mode",
         [&] {
             modeler.SetMeshEditMode(false);
             // Leaving mesh-edit mode sends codes of its own; they are dropped so that only the 4
             // from the deselection is compared.
             modeler.codes.clear();
             modeler.SetSelectedObject(nullptr, true);
         },
         {4}},
        {"selecting in object mode", [&] { modeler.SetSelectedObject(mesh, true); }, {4}},
    };
    // Recorded before the loop so that the undo and redo rows have a step to work on. With an
    // empty list they would send nothing.
    UndoManager::BeginStep("edit");
    mesh->SetVertexFlag(0, true, kSelected);
    mesh->SaveUndoSnapshot(0);
    UndoManager::EndStep();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modeler.codes.clear();
        c.run();
        EXPECT_EQ(modeler.codes, c.codes);
    }
}

int CountRedraw(void* user) {
    return ++*static_cast<int*>(user);
}

TEST_F(ModelerTest, UndoWithAnEmptyListDoesNothingAndWithoutListsStillRefreshes) {
    int redraws = 0;
    // The lambda captures nothing, so it can serve as a plain function pointer, and it discards
    // the count that CountRedraw returns.
    modeler.GetViewport(0)->SetRedrawCallback([](void* user) { CountRedraw(user); }, &redraws);
    modeler.codes.clear();
    modeler.Undo();
    EXPECT_TRUE(modeler.codes.empty());
    EXPECT_EQ(redraws, 0);
    modeler.Redo();
    EXPECT_TRUE(modeler.codes.empty());
    // Takes the undo lists away altogether, which differs from having empty ones: with no list to
    // consult, Undo and Redo still send code 11 and redraw once each.
    UndoManager::Reset();
    modeler.Undo();
    EXPECT_EQ(modeler.codes, std::vector<int>{11});
    EXPECT_EQ(redraws, 1);
    modeler.Redo();
    EXPECT_EQ(modeler.codes, (std::vector<int>{11, 11}));
    EXPECT_EQ(redraws, 2);
}

// Everything of a camera the viewport state keeps.
struct CameraRecord {
    CMatrix matrix;
    uint32_t flags, options;
    double distance;
};

// The entries run viewport by viewport and, within one, by view kind. Entry n therefore belongs to
// viewport n / kViewKinds and kind n % kViewKinds, which is how to read the camera number in a
// failure message.
std::vector<CameraRecord> CamerasOf(KTModeler& m) {
    std::vector<CameraRecord> all;
    for (int i = 0; i < KTModeler::kViewports; ++i)
        for (int k = 0; k < KTModelerViewportController::kViewKinds; ++k) {
            CCameraObject* c = m.GetViewport(i)->GetCamera(k);
            all.push_back({c->GetTransform()->matrix, c->GetCameraFlags(), c->GetViewOptions(),
                           c->GetTargetDistance()});
        }
    return all;
}

TEST_F(ModelerTest, AttachAndEndEditKeepTheRootAndItsStoredState) {
    CMeshObject* mesh = NewCubeMesh();
    scene->AddChild(mesh);
    // Animate mode and a time of 3 are set before attaching, so the test can see Attach switch
    // them off and EndEdit bring them back.
    mesh->SetAnimateMode();
    mesh->SetTime(3.0);
    // Set beforehand to show that Attach clears it.
    modeler.modified = 1;
    modeler.Attach(scene.get(), mesh);
    EXPECT_EQ(modeler.GetEditedRoot(), mesh);
    EXPECT_EQ(scene->GetActiveModeler(), &modeler);
    EXPECT_FALSE(mesh->IsAnimateMode());
    EXPECT_EQ(mesh->GetTime(), 0.0);
    EXPECT_TRUE(mesh->GetObjectFlags() & C3DObject::kUnderModelerEdit);
    EXPECT_EQ(modeler.editMesh, mesh);
    EXPECT_EQ(modeler.meshEditMode, 1);
    EXPECT_EQ(modeler.selectionMode, 4);
    EXPECT_EQ(modeler.modified, 0);
    for (int i = 0; i < KTModeler::kViewports; ++i)
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(modeler.GetViewport(i)->GetCamera(k)->GetParent(), scene.get());
    // Without a stored state the root is framed: its corners project into each viewport.
    for (int i = 0; i < KTModeler::kViewports; ++i)
        for (const CVector corner : {CVector(0, 0, 0), CVector(1, 1, 1), CVector(1, 0, 1)}) {
            // Only lies inside the window if the camera was moved to fit the cube; the limits are
            // the size given in SetUp, edges included.
            const CVector w = modeler.GetViewport(i)->WorldToWindow(corner);
            EXPECT_GE(w.x, 0.0) << i;
            EXPECT_LE(w.x, 200.0) << i;
            EXPECT_GE(w.y, 0.0) << i;
            EXPECT_LE(w.y, 150.0) << i;
        }

    // The user changes views and cameras.
    KTModelerViewportController* v0 = modeler.GetViewport(0);
    v0->SelectCamera(5, false);
    v0->GetCamera()->SetPathPosition(CVector(0.5, 30, -0.25));
    v0->SetDisplayMode(2, false);
    v0->ToggleGridPlane(0x100, false);
    modeler.GetViewport(3)->GetCamera()->SetPathPosition(CVector(-7, 4, 9));
    modeler.GetViewport(3)->GetCamera()->SetTargetDistance(12.5);
    modeler.nudgeStep = 40;
    modeler.SetActiveViewport(modeler.GetViewport(2));
    // Taken after the last camera change and before EndEdit, which removes the cameras from the
    // scene.
    const std::vector<CameraRecord> left = CamerasOf(modeler);

    EXPECT_EQ(modeler.EndEdit(), mesh);
    EXPECT_EQ(modeler.GetEditedRoot(), nullptr);
    EXPECT_EQ(modeler.GetLastEditedRoot(), mesh);
    EXPECT_EQ(scene->GetActiveModeler(), nullptr);
    EXPECT_TRUE(mesh->IsAnimateMode());
    EXPECT_EQ(mesh->GetTime(), 3.0);
    EXPECT_FALSE(mesh->GetObjectFlags() & C3DObject::kUnderModelerEdit);
    EXPECT_EQ(modeler.GetViewport(0)->GetCamera(0)->GetParent(), nullptr);
    // EndEdit has written the view setup into the mesh itself, so it can be found again through
    // the object and not only through this modeler.
    auto* state = dynamic_cast<KTModelerState*>(mesh->GetModelerState());
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->IsValid());
    EXPECT_EQ(state->nudgeStep, 40);
    EXPECT_EQ(state->activeViewport, 2);
    const kalvotest::Bytes stored = BytesOf(*state);

    // Moved away from the stored 40, so that the 40 seen after attaching must come from the
    // object's state and not be left over in the modeler.
    modeler.nudgeStep = 10;
    modeler.Attach(scene.get(), mesh);
    EXPECT_EQ(modeler.nudgeStep, 40);
    EXPECT_EQ(modeler.activeViewportIndex, 2);
    EXPECT_EQ(modeler.GetViewport(0)->GetViewKind(), 5);
    EXPECT_EQ(modeler.GetViewport(0)->GetDisplayMode(), 2);
    const std::vector<CameraRecord> back = CamerasOf(modeler);
    // Stops the test here on a mismatch, as the loop indexes both lists with the same counter.
    ASSERT_EQ(back.size(), left.size());
    for (size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "camera " << i);
        EXPECT_TRUE(back[i].matrix.IsEqual(left[i].matrix));
        EXPECT_EQ(back[i].flags, left[i].flags);
        EXPECT_EQ(back[i].options, left[i].options);
        EXPECT_EQ(back[i].distance, left[i].distance);
    }
    // Saving straight after restoring must give the same bytes, so a round trip neither loses nor
    // alters anything that the state stores.
    KTModelerState again;
    modeler.SaveState(again);
    EXPECT_EQ(BytesOf(again), stored);
}

TEST_F(ModelerTest, WithoutAStoredStateThePreferencesStateApplies) {
    KTModelerState preferences;
    {
        // This modeler is gone before the state is used, so the preferences have to hold the
        // values themselves.
        RecordingModeler other;
        other.nudgeStep = 33;
        other.weldTolerance = 5;
        other.SaveState(preferences);
    }
    // Must come before attaching, since Attach is where the state is applied. The mesh has none of
    // its own, so this one is used, and the mesh still has none afterwards.
    modeler.SetPreferencesState(&preferences);
    CMeshObject* mesh = AttachCube();
    EXPECT_EQ(modeler.nudgeStep, 33);
    EXPECT_EQ(modeler.weldTolerance, 5);
    EXPECT_EQ(mesh->GetModelerState(), nullptr);
    modeler.nudgeStep = 20;
    EXPECT_TRUE(modeler.SaveStateToPreferences());
    EXPECT_EQ(preferences.nudgeStep, 20);
    // Invalidates the preferences too, and the nudge step goes from 20 back to 10, neither the 33
    // nor the 20 they held.
    modeler.ResetState();
    EXPECT_FALSE(preferences.IsValid());
    EXPECT_EQ(modeler.nudgeStep, 10);
    // The preferences are a local variable and are destroyed before TearDown ends the edit, so the
    // modeler must let go of them here. With none set, saving reports false.
    modeler.SetPreferencesState(nullptr);
    EXPECT_FALSE(modeler.SaveStateToPreferences());
}

// Counts how often the question was asked and refuses; the user pointer is the int counter. Accept
// differs only in its answer.
bool Decline(void* asked) {
    ++*static_cast<int*>(asked);
    return false;
}

bool Accept(void* asked) {
    ++*static_cast<int*>(asked);
    return true;
}

TEST_F(ModelerTest, APrimitiveIsConvertedInOneUndoStepOnlyWhenTheUserAgrees) {
    WithResources resources;
    auto* cube = new CCubeObject;
    cube->EnableUndo();
    scene->AddChild(cube);
    modeler.Attach(scene.get(), cube);
    // A primitive is edited as an object until the user enters mesh-edit mode.
    EXPECT_EQ(modeler.meshEditMode, 0);
    EXPECT_EQ(modeler.selectionMode, 6);
    EXPECT_EQ(modeler.GetSelectedObject(), cube);

    // One counter serves both callbacks, so it reads 1 after the refusal and 2 after the
    // agreement.
    int asked = 0;
    modeler.SetConfirmCallback(&Decline, &asked);
    // A refusal must leave the step count as it was, and an accepted conversion must add exactly
    // one.
    const int steps = m_step;
    modeler.SetMeshEditMode(true);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(cube->IsDerivedMesh());
    EXPECT_EQ(modeler.meshEditMode, 0);
    EXPECT_EQ(modeler.editMesh, nullptr);
    EXPECT_EQ(modeler.selectionMode, 6);
    EXPECT_EQ(m_step, steps);

    modeler.SetConfirmCallback(&Accept, &asked);
    modeler.SetMeshEditMode(true);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(cube->IsDerivedMesh());
    EXPECT_EQ(modeler.meshEditMode, 1);
    EXPECT_EQ(modeler.editMesh, cube);
    EXPECT_EQ(m_step, steps + 1);
    KTString name;
    name.LoadString(KTModeler::kConvertStepId);
    // A null description would be dereferenced on the next line, so the test ends here instead.
    ASSERT_NE(GetUndoStepDescription(&m_undo), nullptr);
    EXPECT_STREQ(GetUndoStepDescription(&m_undo)->GetString(), name.GetString());

    // Undo turns the mesh back into a primitive, and the modeler has to follow it out of mesh-edit
    // mode into object selection, mode 6.
    modeler.Undo();
    EXPECT_TRUE(cube->IsDerivedMesh());
    EXPECT_EQ(modeler.meshEditMode, 0);
    EXPECT_EQ(modeler.selectionMode, 6);
}

TEST_F(ModelerTest, TheStateIsStoredAroundSavingTheObject) {
    CMeshObject* mesh = NewCubeMesh();
    scene->AddChild(mesh);
    mesh->SetAnimateMode();
    mesh->SetTime(2.0);
    modeler.Attach(scene.get(), mesh);
    modeler.nudgeStep = 70;
    // Held keys and the modified flag are given values so that ResumeAfterStore can be seen to
    // clear them.
    modeler.modifierFlags = 3;
    modeler.modified = 1;
    // Like EndEdit, this puts the object's animate mode and time back and stores the state, but
    // the object stays attached.
    EXPECT_EQ(modeler.StoreStateInObject(), mesh);
    EXPECT_TRUE(mesh->IsAnimateMode());
    EXPECT_EQ(mesh->GetTime(), 2.0);
    EXPECT_EQ(modeler.GetEditedRoot(), mesh);
    // Has to be written between StoreStateInObject and ResumeAfterStore: only then does the object
    // carry its own mode and time 2, and not the edit's time 0.
    const kalvotest::Bytes record = kalvotest::Store([&](KTArchive& ar) { ar.WriteObject(mesh); });
    modeler.ResumeAfterStore();
    EXPECT_FALSE(mesh->IsAnimateMode());
    EXPECT_EQ(mesh->GetTime(), 0.0);
    EXPECT_EQ(modeler.modifierFlags, 0);
    EXPECT_EQ(modeler.modified, 0);
    EXPECT_FALSE(modeler.WasChanged());

    KTObject* read = nullptr;
    ASSERT_EQ(kalvotest::Load(record, [&](KTArchive& ar) { read = ar.ReadObject(nullptr); }), 0);
    auto* copy = dynamic_cast<C3DObject*>(read);
    ASSERT_NE(copy, nullptr);
    copy->EnableUndo();
    // The test's own reference keeps the copy alive through attaching and ending the edit; the
    // Release at the end balances it.
    copy->AddRef();
    auto* state = dynamic_cast<KTModelerState*>(copy->GetModelerState());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->nudgeStep, 70);
    EXPECT_EQ(BytesOf(*state), BytesOf(*mesh->GetModelerState()));
    // The read object is edited with its own stored state.
    modeler.nudgeStep = 10;
    scene->AddChild(copy);
    // Attached while the first mesh is still being edited, so this also covers changing from one
    // object to another without calling EndEdit first.
    modeler.Attach(scene.get(), copy);
    EXPECT_EQ(modeler.nudgeStep, 70);
    modeler.EndEdit();
    copy->Release();
}

TEST_F(ModelerTest, ACopyOfAnObjectHasItsOwnModelerState) {
    Held<C3DObject> object;
    auto* state = new KTModelerState;
    {
        RecordingModeler m;
        m.nudgeStep = 55;
        m.SaveState(*state);
    }
    object->SetModelerState(state);
    // The clone is held by no scene and no reference, so the unique_ptr deletes it directly.
    std::unique_ptr<C3DObject> copy(static_cast<C3DObject*>(object->Clone()));
    auto* copied = dynamic_cast<KTModelerState*>(copy->GetModelerState());
    ASSERT_NE(copied, nullptr);
    // A different address with the same bytes: the state is copied along with the object, not
    // shared, so editing the copy cannot change the original's views.
    EXPECT_NE(copied, state);
    EXPECT_EQ(BytesOf(*copied), BytesOf(*state));
    Held<C3DObject> plain;
    std::unique_ptr<C3DObject> plainCopy(static_cast<C3DObject*>(plain->Clone()));
    EXPECT_EQ(plainCopy->GetModelerState(), nullptr);
}

TEST_F(ModelerTest, BeginEditTakesTheProvidersObject) {
    CMeshObject* mesh = NewCubeMesh();
    scene->AddChild(mesh);
    // Gives the modeler its scene but nothing to edit; with no provider set, BeginEdit then finds
    // no object and returns null.
    modeler.Attach(scene.get(), nullptr);
    EXPECT_EQ(modeler.BeginEdit(), nullptr);
    // Static because the provider is a lambda without captures, which can still use a variable of
    // static storage.
    static CMeshObject* provided = nullptr;
    provided = mesh;
    modeler.SetObjectProvider([](void*) -> C3DObject* { return provided; }, nullptr);
    // Read just before the call, so the check does not depend on the count the fixture starts
    // with.
    const unsigned suppression = UndoManager::GetSuppressionCount();
    EXPECT_EQ(modeler.BeginEdit(), mesh);
    EXPECT_EQ(modeler.implicitBegin, 1);
    EXPECT_EQ(UndoManager::GetSuppressionCount(), suppression + 1);
    EXPECT_EQ(modeler.editMesh, mesh);
    // BeginEdit leaves a valid state in the object at once, whereas Attach alone gave the mesh
    // none in the preferences test.
    ASSERT_NE(dynamic_cast<KTModelerState*>(mesh->GetModelerState()), nullptr);
    EXPECT_TRUE(static_cast<KTModelerState*>(mesh->GetModelerState())->IsValid());
    // Takes back the one level of suppression that BeginEdit added, so that it does not last
    // beyond this test.
    UndoManager::SuppressRecording(false);
}

} // namespace
