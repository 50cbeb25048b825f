// New objects, lights, clones and arrays of a scene document, made through the commands as the menus send
// them and read back from the document and its scene.

#include "app/CommandIds.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CFontData.h"
#include "geometry/CStringObject.h"
#include "platform/MessageBox.h"
#include "scene/CLightObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/KTCloneObject.h"
#include "tests/app/AppObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using objecttest::Bytes;
using objecttest::ObjectTest;

// Every pass works on the scene the passes before it left behind: the object is made, undone,
// redone, undone for good and then made once more. The child count read at the top therefore grows
// by one per pass, from 0 for the cube to 1 for the sphere, so all commands but the first are also
// tried in a scene that holds other objects.
TEST_F(ObjectTest, CreationCommandsMakeTheirClassSelectedInOneUndoStep) {
    struct Case {
        int id;
        const char* className;
        // False switches off the check of the box centre, which the lathe row needs because its
        // object is not expected around the origin.
        bool centred;
    };
    const Case cases[] = {
        {cmd::kNewCube, "CCubeObject", true},
        {cmd::kNewSphere, "CSphereObject", true},
        {cmd::kNewGeoSphere, "CGeoSphereObject", true},
        {cmd::kNewCone, "CConeObject", true},
        {cmd::kNewCylinder, "CConeObject", true},
        {cmd::kNewTorus, "CTorusObject", true},
        {cmd::kNewPyramid, "CPyramidObject", true},
        {cmd::kNewPlane, "CPlaneObject", true},
        {cmd::kNewPolyhedron, "CPolyhedronObject", true},
        {cmd::kNewText, "CStringObject", true},
        {cmd::kNewLathe, "CBezierLatheObject", false},
    };
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.id);
        const Bytes before = SceneBytes(doc);
        const int count = doc->GetScene()->GetChildCount();
        ASSERT_TRUE(Send(c.id));
        ASSERT_EQ(doc->GetScene()->GetChildCount(), count + 1);
        // The new object is expected at the end of the child list, so the count taken before the
        // command is also its index.
        C3DObject* made = doc->GetScene()->GetChildAt(count);
        EXPECT_STREQ(made->GetRuntimeClass()->m_className, c.className);
        EXPECT_EQ(doc->GetSelectedObject(), made);
        EXPECT_TRUE(made->IsSelected());
        // The cone and cylinder commands make the same class, so the class name cannot tell them
        // apart and only this flag shows that the right command ran.
        if (c.id == cmd::kNewCylinder)
            EXPECT_TRUE(static_cast<CConeObject*>(made)->IsCylinder());
        if (c.centred) {
            const CVector centre = made->GetBoundingBox().GetCenter();
            // The tolerance follows the size of the object: a box of 1 by 1 by 1 has a diagonal of
            // about 1.732, so its centre may lie about 0.017 off the origin on each axis.
            const double tolerance = 0.01 * made->GetBoundingBox().GetSize().Length();
            EXPECT_NEAR(centre.x, 0.0, tolerance);
            EXPECT_NEAR(centre.y, 0.0, tolerance);
            EXPECT_NEAR(centre.z, 0.0, tolerance);
        }
        // One step: undone, the object is gone; redone, it is back; undone for good, the scene is stored
        // as it was.
        ASSERT_TRUE(Undo());
        EXPECT_EQ(doc->GetScene()->GetChildCount(), count);
        ASSERT_TRUE(Redo());
        EXPECT_EQ(doc->GetScene()->GetChildCount(), count + 1);
        // Redo has to bring back the very same object, not an equal one, so the undone object must
        // stay alive while it is out of the scene.
        EXPECT_EQ(doc->GetScene()->GetChildAt(count), made);
        ASSERT_TRUE(UndoForGood());
        EXPECT_EQ(objecttest::FirstDifference(SceneBytes(doc), before), -1);
        // Made again after the comparison, the object stays in the scene for the next pass.
        ASSERT_TRUE(Send(c.id));
    }
}

// The camera matrix is read three times: before any object, after the first and after the second.
// The first insertion has to change it and turn the flag from 1 to 0; the second has to leave it
// as the first one set it.
TEST_F(ObjectTest, OnlyTheFirstObjectOfAnEmptySceneResetsTheViews) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetFirstInsertionFlag(), 1);
    C3DObject* camera = doc->GetViewCamera(1);
    ASSERT_NE(camera, nullptr);
    // The matrix is held by value, so it keeps the old placement when the command moves the
    // camera.
    const CMatrix start = camera->GetWorldMatrix(true);
    ASSERT_TRUE(Send(cmd::kNewCube));
    EXPECT_EQ(doc->GetFirstInsertionFlag(), 0);
    const CMatrix framed = camera->GetWorldMatrix(true);
    EXPECT_TRUE(framed.IsNotEqual(start));
    ASSERT_TRUE(Send(cmd::kNewSphere));
    EXPECT_TRUE(camera->GetWorldMatrix(true).IsEqual(framed));
}

// The preferences are written before each command, because the text object takes its values from
// them when it is made. Changing only the font name between the two commands shows that the second
// object looks the name up anew.
TEST_F(ObjectTest, TextTakesThePreferencesAndNeedsAFont) {
    CUserPreferences& prefs = app->GetPreferences();
    CFontDataList* fonts = app->GetFontList();
    ASSERT_NE(fonts, nullptr);
    ASSERT_FALSE(fonts->IsEmpty());
    // The second font of the list, by name, when there is one.
    KTPosition pos = fonts->GetHeadPosition();
    CFontData* wanted = fonts->GetFont(pos);
    // GetNext moves the position on and leaves it null when the list holds one font. The first
    // font then stays the wanted one, and the later check cannot tell a match by name from the
    // fallback to the first font.
    fonts->GetNext(pos);
    if (pos != nullptr)
        wanted = fonts->GetFont(pos);
    prefs.textFontName = wanted->GetName();
    prefs.bevelStyle = 2;
    prefs.bevelDepth = 0.03f;
    prefs.extrusionDepth = 0.4f;
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(guitest::QueryCommand(frame, cmd::kNewText).enabled);
    ASSERT_TRUE(Send(cmd::kNewText));
    auto* text = dynamic_cast<CStringObject*>(doc->GetSelectedObject());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetFont(), wanted);
    EXPECT_EQ(text->GetBevelStyle(), 2u);
    EXPECT_FLOAT_EQ(text->GetBevelDepth(), 0.03f);
    // The extrusion depth is read back as the depth of the object along z. The preference is a
    // float, and 0.4f differs from 0.4 by about 6e-9, so an exact comparison of doubles would
    // fail.
    EXPECT_NEAR(text->GetSize().z, 0.4, 1e-6);

    // An unknown name takes the first font; an empty list disables the command.
    prefs.textFontName = "No Such Font Here";
    ASSERT_TRUE(Send(cmd::kNewText));
    text = dynamic_cast<CStringObject*>(doc->GetSelectedObject());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetFont(), fonts->GetFont(fonts->GetHeadPosition()));
    CFontDataList empty;
    // The program now points to a list that lives in this test only. The pointer has to be put
    // back before the list goes out of scope, and the check in between is an EXPECT, not an
    // ASSERT, so a failure there still reaches the line that restores it.
    app->m_pFontList = &empty;
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kNewText).enabled);
    app->m_pFontList = fonts;
}

TEST_F(ObjectTest, ARefusedInsertionIsReportedAndLeavesTheSceneAlone) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Send(cmd::kNewCube));
    // An object the scene holds already cannot be inserted again.
    C3DObject* cube = doc->GetSelectedObject();
    // The count of references shows whether a refused insertion took a reference it did not give
    // back, or gave one up that it never took.
    const int references = cube->GetRefCount();
    const int count = doc->GetScene()->GetChildCount();
    // The answer is set up before the call, since the message box comes up inside InsertNewObject
    // and would have nobody to answer it.
    guitest::MessageBoxScript boxes;
    boxes.ExpectContaining("could not be added", platform::kMessageOk | platform::kMessageIconWarning,
                           platform::kAnswerOk);
    EXPECT_FALSE(doc->InsertNewObject(cube, true));
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(doc->GetScene()->GetChildCount(), count);
    EXPECT_EQ(cube->GetRefCount(), references);
}

TEST_F(ObjectTest, LightsOnTheAxisAndAboveTheCentre) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    struct Case {
        int id;
        bool spot;
        bool onAxis;
    };
    const Case cases[] = {{cmd::kAxisPointLight, false, true},
                          {cmd::kAxisSpotLight, true, true},
                          {cmd::kAbovePointLight, false, false},
                          {cmd::kAboveSpotLight, true, false}};
    // The empty scene has to come first, as the lights and the cube stay in the document. In the
    // second round the light of the first round is therefore still there and counts in the
    // bounding sphere.
    for (bool empty : {true, false}) {
        if (!empty) {
            KTUndoSuppressor suppress;
            auto* cube = new CCubeObject;
            cube->EnableUndo();
            doc->GetScene()->AddChild(cube);
            cube->SetPathPosition(CVector(1, 2, 3));
            cube->SetTime(0.0);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "command " << c.id << (empty ? " in an empty scene" : ""));
            // The sphere of what the scene holds now, lights included.
            doc->GetScene()->UpdateBounds();
            // The sphere is read before the command, because the new light becomes part of the
            // scene and may change the sphere it was placed by. The bounds are brought up to date
            // first, or they might still describe the scene before the last light.
            const CBoundingSphere sphere = doc->GetScene()->GetBoundingSphere();
            const CVector centre = sphere.GetCenter();
            const double radius = sphere.GetRadius();
            if (empty && c.id == cmd::kAxisPointLight)
                ASSERT_LT(radius, 0.00001);
            ASSERT_TRUE(Send(c.id));
            auto* light = dynamic_cast<CLightObject*>(doc->GetSelectedObject());
            ASSERT_NE(light, nullptr);
            EXPECT_EQ(dynamic_cast<CSpotLightObject*>(light) != nullptr, c.spot);
            // A light goes one radius above the centre along z; with centre z 1 and radius 3 it
            // stands at z 4. In an empty scene the radius is about 0 and would put the light right
            // at the centre, so the axis commands use 5 instead.
            const double lift = c.onAxis && std::fabs(radius) < 0.00001 ? 5.0 : radius;
            const CVector path = light->GetPathPosition();
            EXPECT_NEAR(path.x, centre.x, 1e-6);
            EXPECT_NEAR(path.y, centre.y, 1e-6);
            EXPECT_NEAR(path.z, centre.z + lift, 1e-5);
            if (c.onAxis) {
                const CVector position = light->GetPosition();
                EXPECT_NEAR(position.x, centre.x, 1e-6);
                EXPECT_NEAR(position.z, centre.z, 1e-6);
            }
            // Only the axis point light is tried here, since after it the scene is no longer
            // empty.
            if (empty)
                break;
        }
    }
    // At the light limit nothing is added or selected and the program beeps.
    while (doc->GetScene()->CanAddLight())
        ASSERT_TRUE(Send(cmd::kAxisPointLight));
    C3DObject* selected = doc->GetSelectedObject();
    const int count = doc->GetScene()->GetChildCount();
    for (int id : {cmd::kAxisPointLight, cmd::kAboveSpotLight, cmd::kAddLight, cmd::kAddSpotLight}) {
        guitest::BeepCounter beeps;
        // The command counts as handled even when it adds nothing, so the refusal shows only in
        // the beep, the child count and the selection. The counter is made anew for each command,
        // so each one has to beep by itself.
        ASSERT_TRUE(Send(id));
        EXPECT_EQ(beeps.Count(), 1);
        EXPECT_EQ(doc->GetScene()->GetChildCount(), count);
        EXPECT_EQ(doc->GetSelectedObject(), selected);
    }
}

// These lights go into a list of their own and not among the children of the scene, which is why
// the count is taken from that list and the child index has to be -1. A spot light passes the cast
// to the plain light class as well, so the second cast is what tells the two commands apart.
TEST_F(ObjectTest, SystemLightsAreOneStepEach) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    C3DObjectList* system = doc->GetScene()->GetSystemLightList();
    for (int id : {cmd::kAddLight, cmd::kAddSpotLight}) {
        const int count = system->GetCount();
        ASSERT_TRUE(Send(id));
        ASSERT_EQ(system->GetCount(), count + 1);
        auto* light = dynamic_cast<CLightObject*>(doc->GetSelectedObject());
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(dynamic_cast<CSpotLightObject*>(light) != nullptr, id == cmd::kAddSpotLight);
        EXPECT_EQ(doc->GetScene()->IndexOfChild(light), -1);
    }
}

TEST_F(ObjectTest, ClonesOfPlainObjectsAndOfClones) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Send(cmd::kNewCube));
    C3DObject* cube = doc->GetSelectedObject();
    // The clone takes the cube's place in the scene and leaves the cube without a parent. The test
    // reads the cube to its end, so it holds a reference of its own until the last line.
    cube->AddRef();
    {
        KTUndoSuppressor suppress;
        cube->SetPathPosition(CVector(1, 0, 0));
    }
    // A plain object: one clone in its place, showing it.
    auto* clone = dynamic_cast<KTCloneObject*>(doc->DuplicateAsClone(nullptr, true));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetSource(false), cube);
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 1);
    EXPECT_EQ(doc->GetScene()->GetChildAt(0), clone);
    EXPECT_EQ(doc->GetSelectedObject(), clone);
    EXPECT_EQ(cube->GetParent(), nullptr);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(doc->GetScene()->GetChildAt(0), cube);
    ASSERT_TRUE(Redo());
    clone = dynamic_cast<KTCloneObject*>(doc->GetScene()->GetChildAt(0));
    ASSERT_NE(clone, nullptr);
    // DuplicateAsClone works on the selection, so the clone fetched from the tree after the redo
    // is selected explicitly before the next call.
    SelectNow(doc, clone);
    // A clone: one more clone of the same source; the selected one stays.
    {
        KTUndoSuppressor suppress;
        clone->SetPathPosition(CVector(4, 5, 6));
    }
    // A copy by value, since the pointer would show whatever the second cloning does to the
    // source.
    const CTransform sourceBefore = *cube->GetTransform();
    auto* second = dynamic_cast<KTCloneObject*>(doc->DuplicateAsClone(nullptr, true));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 2);
    EXPECT_EQ(second->GetSource(false), cube);
    EXPECT_NE(second->GetName(), clone->GetName());
    // Undo gives the source its transform back.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 1);
    EXPECT_EQ(cube->GetTransform()->pathPosition, sourceBefore.pathPosition);
    cube->Release();
}

// The counts say how many places follow the first one on each axis, so an axis with count 2 has
// three places. Case (2, 0, 0) with spacing 3 gives 3 clones at x 0, 3 and 6; case (1, 1, 1) gives
// 2 * 2 * 2 = 8.
TEST_F(ObjectTest, ArraysOfClonesOnTheirGrid) {
    struct Case {
        int x, y, z;
        double sx, sy, sz;
    };
    for (const Case& c : {Case{2, 0, 0, 3, 0, 0}, Case{1, 1, 1, 2, 3, 4}}) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        CAppDoc* doc = OpenScene();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(Send(cmd::kNewCube));
        auto* settings = new KTCloneArraySettings{c.x, c.y, c.z, c.sx, c.sy, c.sz};
        auto* clone = dynamic_cast<KTCloneObject*>(doc->DuplicateAsClone(settings, true));
        ASSERT_NE(clone, nullptr);
        {
            KTUndoSuppressor suppress;
            // Moved off the origin, the clone has a placement that the group must take over. The
            // grid is then measured from the clone, which becomes the group's first child.
            clone->SetPathPosition(CVector(7, 8, 9));
            clone->SetTime(0.0);
        }
        const CMatrix placement = clone->GetWorldMatrix(true);
        const Bytes before = SceneBytes(doc);
        ASSERT_TRUE(doc->BuildArray());
        C3DObject* group = doc->GetSelectedObject();
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->IsGroup());
        EXPECT_EQ(group->GetParent(), doc->GetScene());
        ASSERT_EQ(group->GetChildCount(), (c.x + 1) * (c.y + 1) * (c.z + 1));
        EXPECT_EQ(group->GetChildAt(0), clone);
        EXPECT_TRUE(group->GetWorldMatrix(true).IsEqual(placement));
        // Every grid place once, in the group's frame.
        std::vector<CVector> expected, found;
        // The x index runs slowest and z fastest, and the comparison goes by index, so the order
        // of the children is checked too. Spacing (2, 3, 4) gives (0, 0, 0), (0, 0, 4), (0, 3, 0),
        // (0, 3, 4), then the same four at x 2.
        for (int i = 0; i <= c.x; ++i)
            for (int j = 0; j <= c.y; ++j)
                for (int k = 0; k <= c.z; ++k)
                    expected.emplace_back(i * c.sx, j * c.sy, k * c.sz);
        for (int n = 0; n < group->GetChildCount(); ++n)
            found.push_back(group->GetChildAt(n)->GetPathPosition() - clone->GetPathPosition());
        // Equal sizes are a condition for the loop below, which indexes both lists with the same
        // number.
        ASSERT_EQ(found.size(), expected.size());
        for (size_t n = 0; n < expected.size(); ++n) {
            EXPECT_NEAR(found[n].x, expected[n].x, 1e-9) << n;
            EXPECT_NEAR(found[n].y, expected[n].y, 1e-9) << n;
            EXPECT_NEAR(found[n].z, expected[n].z, 1e-9) << n;
        }
        KTCloneArraySettings* kept = clone->GetArraySettings();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->countX + kept->countY + kept->countZ, 0);
        ASSERT_TRUE(UndoForGood());
        const Bytes after = SceneBytes(doc);
        const long at = objecttest::FirstDifference(after, before);
        // On a difference the message shows the byte of each side at that offset, with -1 for a
        // side that ends before it, so neither array is read past its end.
        EXPECT_EQ(at, -1) << (at >= 0 && size_t(at) < after.size() ? int(after[at]) : -1) << " for "
                          << (at >= 0 && size_t(at) < before.size() ? int(before[at]) : -1) << " of "
                          << before.size();
        CloseScenes();
    }
}

TEST_F(ObjectTest, ArraysBeyondTheLimitsAreRefused) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Send(cmd::kNewCube));
    auto* clone =
        dynamic_cast<KTCloneObject*>(doc->DuplicateAsClone(new KTCloneArraySettings{1, 0, 0, 1, 1, 1}, true));
    ASSERT_NE(clone, nullptr);
    struct Case {
        int x, y, z;
    };
    // The cases fail for different reasons. (1000, 99, 0) has no count above 1000 but asks for
    // 1001 * 100 * 1 = 100100 clones, (100, 100, 10) for 101 * 101 * 11 = 112211, and (-1, 1, 0)
    // has counts that add up to 0 like a clone without an array.
    for (const Case& c : {Case{1001, 0, 0}, Case{-1, 1, 0}, Case{100, 100, 10}, Case{1000, 99, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        KTCloneArraySettings* settings = clone->GetArraySettings();
        settings->countX = c.x;
        settings->countY = c.y;
        settings->countZ = c.z;
        // The settings are changed in place through the clone's own pointer, so the bytes are
        // taken after that; a difference can then come only from BuildArray.
        const Bytes before = SceneBytes(doc);
        guitest::BeepCounter beeps;
        EXPECT_FALSE(doc->BuildArray());
        EXPECT_EQ(beeps.Count(), 1);
        EXPECT_EQ(SceneBytes(doc), before);
        // The clone has to stay selected for the next case too, since BuildArray takes no argument
        // and works on the selection.
        EXPECT_EQ(doc->GetSelectedObject(), clone);
    }
}

} // namespace
