// The edit property bar in the started program: the page set each kind of object shows, the page that
// stays active across selections, clones edited half on the clone and half on the source, a field that
// commits when the selection goes, edits made elsewhere shown in the pages, and the mark toggle.

#include "app/CEditPropertyBar.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBooleanObject.h"
#include "geometry/CCharacterObject.h"
#include "geometry/CCompositeObject.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CGeoSphereObject.h"
#include "geometry/CMeshObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CPolyhedronObject.h"
#include "geometry/CPyramidObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CStringObject.h"
#include "geometry/CTorusObject.h"
#include "pages/C3DObjectSettingsPage.h"
#include "pages/CPropertyListPage.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/KTCloneObject.h"
#include "tests/app/AppObjectTestSupport.h"

#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using objecttest::ObjectTest;
using B = CEditPropertyBar;

// Drives the property bar of the running main frame: a test opens a scene, adds objects, changes
// the document's selection, then reads back the selector's lines, the active page or the edited
// object. SetUp borrows the bar from the frame, so the fixture never deletes it. Page sets are
// checked by comparing Listed with Expected, two lists of captions, so order counts as much as
// content. Edits go through Activate and then TypeInto, which use real focus and keys and pump the
// event queue until the result has arrived.
class EditBarTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function; without this check a
        // failed start would go on to use the frame.
        if (HasFatalFailure())
            return;
        bar = frame->GetEditPropertyBar();
        ASSERT_NE(bar, nullptr);
    }
    // The selector's lines.
    std::vector<std::string> Listed() const {
        std::vector<std::string> lines;
        for (unsigned i = 0; i < bar->GetPageSelector()->GetCount(); ++i)
            lines.push_back(bar->GetPageSelector()->GetString(i).utf8_string());
        return lines;
    }
    // The captions of the permanent pages followed by those of the slots.
    std::vector<std::string> Expected(const std::vector<int>& slots) const {
        // The three permanent pages come first, so an empty slot list gives three lines and
        // With(kCube) gives ten. The slots follow in the order given.
        std::vector<std::string> lines;
        for (int slot : {B::kView, B::kCamera, B::kEnvironment})
            lines.push_back(bar->GetPage(slot)->GetCaption().GetString());
        for (int slot : slots)
            lines.push_back(bar->GetPage(slot)->GetCaption().GetString());
        return lines;
    }
    std::string ActiveCaption() const {
        CPropertyListPage* page = bar->GetActivePage();
        return page != nullptr ? page->GetCaption().GetString() : std::string("(none)");
    }
    // SetActivePage takes an index in the bar, not a slot number, so the slot is turned into its
    // page and the page into its index. Callers first select an object whose set holds the page.
    // The assertion ends only this helper, not the calling test.
    void Activate(int slot) {
        ASSERT_TRUE(bar->SetActivePage(bar->GetPageIndex(bar->GetPage(slot))));
        guitest::PumpUntilIdle();
    }
    wxTextCtrl* Field(int slot, int id) const {
        return dynamic_cast<wxTextCtrl*>(bar->GetPage(slot)->FindWindow(id));
    }
    // The old text is selected first so that typing replaces it. With leave true, Tab moves the
    // focus out and the value is committed; with false the field keeps the focus and the new text.
    void TypeInto(int slot, int id, const char* text, bool leave) {
        wxTextCtrl* field = Field(slot, id);
        ASSERT_NE(field, nullptr) << id;
        guitest::FocusWindow(field);
        field->SelectAll();
        guitest::PumpUntilIdle();
        guitest::TypeText(text);
        if (leave)
            guitest::PressKey(WXK_TAB);
        guitest::PumpUntilIdle();
    }
    CEditPropertyBar* bar = nullptr;
};

// These six pages close each set built by With, in this order. Sets with several pages in front,
// such as the string's, or with another order, such as the mesh's, are spelled out.
constexpr std::initializer_list<int> kTail = {B::kMaterial, B::kMesh, B::kMeshVector, B::kPosition, B::kScale,
                                              B::kRotation};
std::vector<int> With(int page) {
    std::vector<int> set{page};
    set.insert(set.end(), kTail);
    return set;
}

// An object of a class of its own: no page set.
class CFreeObject : public C3DObject {
public:
    // The table expects four pages for a plain C3DObject and none for this subclass, so deriving
    // from a known class does not bring its page set along.
    KT_DECLARE_DYNCREATE(CFreeObject)
};
KT_IMPLEMENT_DYNCREATE(CFreeObject, C3DObject)

TEST_F(EditBarTest, EachKindShowsThePermanentPagesAndItsSetInOrder) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    CSceneObject* scene = doc->GetScene();
    // A row stores how to make its object, and make runs only when the loop reaches it. Each
    // object thus joins the scene just before it is selected.
    struct Case {
        const char* what;
        std::function<C3DObject*()> make;
        std::vector<int> set;
    };
    // The suppressor ends when the lambda returns, so a row that changes its object afterwards, as
    // the marked ones do, needs one of its own.
    auto add = [scene](auto* object) {
        KTUndoSuppressor suppress;
        object->EnableUndo();
        scene->AddChild(object);
        object->SetTime(0.0);
        return object;
    };
    // The flag is set or cleared explicitly and the other bits are kept, so a row does not depend
    // on how a new light starts.
    auto light = [&](bool sceneLight, bool spot) -> C3DObject* {
        CLightObject* made = spot ? new CSpotLightObject : new CLightObject;
        const uint32_t flags = made->GetLightFlags();
        made->SetLightFlags(sceneLight ? flags | CLightObject::kSceneLight : flags & ~CLightObject::kSceneLight);
        return add(made);
    };
    const std::vector<Case> cases = {
        {"a string", [&] { return add(new CStringObject); },
         {B::kText, B::kBevel, B::kSizing, B::kMaterial, B::kMesh, B::kMeshVector, B::kPosition, B::kScale,
          B::kRotation}},
        {"a light with flag 4", [&] { return light(true, false); }, {B::kLight, B::kLightPosition}},
        {"a sphere after a light", [&] { return add(new CSphereObject); }, With(B::kSphere)},
        {"a light without flag 4", [&] { return light(false, false); }, {B::kLight}},
        {"a spot light with flag 4", [&] { return light(true, true); }, {B::kSpotLight, B::kLightPosition}},
        {"a spot light without flag 4", [&] { return light(false, true); }, {B::kSpotLight}},
        {"a geosphere", [&] { return add(new CGeoSphereObject); }, With(B::kGeoSphere)},
        {"a torus", [&] { return add(new CTorusObject); }, With(B::kTorus)},
        {"a polyhedron", [&] { return add(new CPolyhedronObject); }, With(B::kPolyhedron)},
        {"a pyramid", [&] { return add(new CPyramidObject); }, With(B::kPyramid)},
        {"a cube", [&] { return add(new CCubeObject); }, With(B::kCube)},
        {"a plane", [&] { return add(new CPlaneObject); }, With(B::kPlane)},
        {"a cone", [&] { return add(new CConeObject); }, With(B::kCone)},
        {"a cone with the cylinder flag", [&] {
             // Same class as the row before; only the flag differs, so the page depends on the
             // object's state and not on its class alone.
             auto* cone = new CConeObject;
             cone->SetCylinder(true);
             return add(cone);
         },
         With(B::kCylinder)},
        {"a boolean", [&] { return add(new CBooleanObject); }, With(B::kBoolean)},
        {"a lathe", [&] { return add(new CBezierLatheObject); }, With(B::kLathe)},
        {"an extrusion", [&] { return add(new CBezierObject); },
         {B::kBevel, B::kExtrusionSizing, B::kMaterial, B::kMesh, B::kMeshVector, B::kPosition, B::kScale,
          B::kRotation}},
        {"a mesh", [&] { return add(new CMeshObject); },
         {B::kMesh, B::kMeshVector, B::kMeshMorph, B::kMaterial, B::kPosition, B::kScale, B::kRotation}},
        {"a camera", [&] { return add(new CCameraObject); }, {B::kCameraPosition}},
        {"a plain object", [&] { return add(new C3DObject); }, {B::kObject, B::kPosition, B::kScale, B::kRotation}},
        {"a character", [&] { return add(new CCharacterObject); }, {}},
        {"a composite", [&] { return add(new CCompositeObject); }, {}},
        {"an object of another class", [&] { return add(new CFreeObject); }, {}},
        {"a marked sphere", [&] {
             auto* sphere = add(new CSphereObject);
             KTUndoSuppressor suppress;
             sphere->SetMarked();
             return sphere;
         },
         [] {
             auto set = With(B::kSphere);
             set.push_back(B::kAnimationPath);
             return set;
         }()},
        {"a marked object of another class", [&] {
             // Unmarked, this class adds no page, so the single one expected here comes from the
             // mark.
             auto* free = add(new CFreeObject);
             KTUndoSuppressor suppress;
             free->SetMarked();
             return free;
         },
         {B::kAnimationPath}},
    };
    // Earlier objects stay in the scene and the selection passes straight from one to the next, so
    // a page left behind from the previous set fails the comparison too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C3DObject* object = c.make();
        SelectNow(doc, object);
        guitest::PumpUntilIdle();
        EXPECT_EQ(bar->GetCurrentObject(), object);
        EXPECT_EQ(Listed(), Expected(c.set));
    }
    SelectNow(doc, nullptr);
    EXPECT_EQ(Listed(), Expected({}));
    EXPECT_EQ(bar->GetCurrentObject(), nullptr);
}

TEST_F(EditBarTest, AClonesSetIsItsSourcesAndItsFieldsEditTheRightObject) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    auto* cube = AddObject<CCubeObject>(doc->GetScene(), CVector(0, 0, 0));
    SelectNow(doc, cube);
    auto* clone = dynamic_cast<KTCloneObject*>(doc->DuplicateAsClone(nullptr, true));
    ASSERT_NE(clone, nullptr);
    SelectNow(doc, clone);
    guitest::PumpUntilIdle();
    // The current object is the clone itself although the pages are those of its source; the two
    // edits below rest on this difference.
    EXPECT_EQ(bar->GetCurrentObject(), clone);
    EXPECT_EQ(Listed(), Expected(With(B::kCube)));

    Activate(B::kCube);
    TypeInto(B::kCube, 1724, "2.5", true);
    EXPECT_DOUBLE_EQ(cube->GetBox().width, 2.5);

    const CVector cubeAt = cube->GetPathPosition();
    Activate(B::kPosition);
    TypeInto(B::kPosition, 1769, "7", true);
    // Row 3, column 0 holds the x translation. Subtracting the parent's leaves the offset from it:
    // a parent at 2 and a clone at 9 would give the 7 typed. The tolerance allows for rounding.
    EXPECT_NEAR(clone->GetWorldMatrix(true).m[3][0] - clone->GetParent()->GetWorldMatrix(true).m[3][0], 7.0, 1e-6)
        << "the clone moved";
    EXPECT_EQ(cube->GetPathPosition().x, cubeAt.x) << "the source stays";
}

TEST_F(EditBarTest, TheActivePageFollowsIntoTheNextSetWhenItIsThere) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    auto* sphere = AddObject<CSphereObject>(doc->GetScene(), CVector(0, 0, 0));
    auto* cube = AddObject<CCubeObject>(doc->GetScene(), CVector(2, 0, 0));
    const std::string material = bar->GetPage(B::kMaterial)->GetCaption().GetString();
    const std::string cubePage = bar->GetPage(B::kCube)->GetCaption().GetString();

    SelectNow(doc, sphere);
    Activate(B::kMaterial);
    SelectNow(doc, cube);
    EXPECT_EQ(ActiveCaption(), material);

    SelectNow(doc, sphere);
    Activate(B::kSphere);
    // The sphere page is not in the cube's set, so the bar takes the first page after the
    // permanent ones, here the cube page.
    SelectNow(doc, cube);
    EXPECT_EQ(ActiveCaption(), cubePage);

    // The current object again: its pages are refreshed and the active page stays.
    Activate(B::kScale);
    const auto listed = Listed();
    // The answer is 1 for the object already shown and 0 for a different one, as the sphere below
    // shows.
    EXPECT_EQ(bar->SelectObject(cube, 1), 1);
    EXPECT_EQ(ActiveCaption(), bar->GetPage(B::kScale)->GetCaption().GetString());
    EXPECT_EQ(Listed(), listed);
    EXPECT_EQ(bar->SelectObject(sphere, 1), 0);
}

TEST_F(EditBarTest, AFieldThatHoldsTheFocusCommitsWhenTheSelectionGoes) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    auto* sphere = AddObject<CSphereObject>(doc->GetScene(), CVector(0, 0, 0));
    SelectNow(doc, sphere);
    Activate(B::kSphere);
    // No Tab follows the text, so the field still has the focus when the selection is cleared and
    // must write its value to the sphere it was showing.
    TypeInto(B::kSphere, 1572, "1.75", false);
    SelectNow(doc, nullptr);
    guitest::PumpUntilIdle();
    EXPECT_DOUBLE_EQ(sphere->GetRadius(), 1.75);
}

TEST_F(EditBarTest, ARenameAndAMoveMadeElsewhereShowInTheBoundPages) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    auto* object = AddObject<C3DObject>(doc->GetScene(), CVector(0, 0, 0));
    SelectNow(doc, object);
    // Visiting both pages leaves the object page in the background and the position page active,
    // so the refresh is checked for either state.
    Activate(B::kObject);
    Activate(B::kPosition);
    {
        UndoManager::BeginStep("elsewhere");
        object->SetName(KTString("Renamed"));
        object->SetPathPosition(CVector(3, 0, 0));
        object->SetTime(0.0);
        UndoManager::EndStep();
    }
    guitest::PumpUntilIdle();
    EXPECT_EQ(Field(B::kObject, C3DObjectSettingsPage::kNameEdit)->GetValue().utf8_string(), "Renamed");
    // Compared as a number, so the count of decimals in the field does not matter.
    EXPECT_EQ(std::stod(Field(B::kPosition, 1769)->GetValue().utf8_string()), 3.0);
}

TEST_F(EditBarTest, TheMarkToggleShowsAndHidesTheAnimationPathPage) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    auto* sphere = AddObject<CSphereObject>(doc->GetScene(), CVector(0, 0, 0));
    SelectNow(doc, sphere);
    std::vector<int> marked = With(B::kSphere);
    marked.push_back(B::kAnimationPath);
    ASSERT_TRUE(Send(cmd::kMarkToggle));
    guitest::PumpUntilIdle();
    EXPECT_EQ(Listed(), Expected(marked));
    EXPECT_EQ(ActiveCaption(), bar->GetPage(B::kAnimationPath)->GetCaption().GetString());
    ASSERT_TRUE(Send(cmd::kMarkToggle));
    guitest::PumpUntilIdle();
    EXPECT_EQ(Listed(), Expected(With(B::kSphere)));
    // Removing the mark takes away the active page. The bar then goes to the camera page, not to
    // the first page of the object's set as after a change of object.
    EXPECT_EQ(ActiveCaption(), bar->GetPage(B::kCamera)->GetCaption().GetString());
}

TEST_F(EditBarTest, DisablingTheBarReachesTheCreatedPagesControls) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    auto* sphere = AddObject<CSphereObject>(doc->GetScene(), CVector(0, 0, 0));
    SelectNow(doc, sphere);
    Activate(B::kSphere);
    bar->Enable(false);
    // IsThisEnabled reads the control's own flag. IsEnabled would answer false merely because a
    // parent is disabled, and could not show that the bar passed the state on.
    EXPECT_FALSE(Field(B::kSphere, 1572)->IsThisEnabled());
    bar->Enable(true);
    EXPECT_TRUE(Field(B::kSphere, 1572)->IsThisEnabled());
}

TEST_F(EditBarTest, PictureOfTheBarForASphere) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    auto* sphere = AddObject<CSphereObject>(doc->GetScene(), CVector(0, 0, 0));
    SelectNow(doc, sphere);
    Activate(B::kSphere);
    guitest::PumpUntilIdle();
    const wxImage picture = guitest::ScreenShot(bar);
    ASSERT_TRUE(picture.IsOk());
    // No stored image is compared; the picture is left for a person to look at.
    guitest::SavePicture(picture, "app/edit-bar-sphere.png");
}

} // namespace
