// The primitive pages (cone, cylinder, sphere, geosphere, torus, cube, plane, pyramid) driven through
// their edits and spins: each row's correction, the values the primitive takes, one undo step named by
// the page's string, the mesh against the primitive's closed form, and undo through the menu's command.

#include "pages/CConeSettingsPage.h"
#include "pages/CCubeSettingsPage.h"
#include "pages/CCylinderSettingsPage.h"
#include "pages/CGeoSphereSettingsPage.h"
#include "pages/CPlaneSettingsPage.h"
#include "pages/CPyramidSettingsPage.h"
#include "pages/CSphereSettingsPage.h"
#include "pages/CTorusSettingsPage.h"

#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CGeoSphereObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CPyramidObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CTorusObject.h"
#include "tests/pages/PrimitivePagesTestSupport.h"

#include <wx/checkbox.h>

#include <cmath>

using namespace objectpagetest;

namespace {

using PrimitivePageTest = ObjectPageTest;

// The closed forms of the primitives' meshes.
int ConeTriangles(const CConeObject& cone) {
    // The cylinder tests call this as well. At the start values of 16 sides, 4 height segments and
    // a top radius of 0, the side counts 16 * 7 = 112 triangles and the one cap 16, so 128 in all.
    const int s = cone.GetSides(), h = cone.GetHeightSegments();
    // A flat cone has no mesh.
    if (cone.GetHeight() == 0.0)
        return 0;
    // At an apex the topmost band has one triangle per side instead of two, which takes s away
    // from 2 * h * s, and there is no top cap to count.
    const bool apex = cone.GetTopRadius() == 0.0;
    const int side = apex ? s * (2 * h - 1) : 2 * h * s;
    // A cap counts one triangle per side. With both radii at 0.5, 16 sides and 4 height segments
    // the total is 128 + 32 = 160.
    const int caps = cone.IsCapped() ? (apex ? s : 2 * s) : 0;
    return side + caps;
}
// The rings at the two poles have one triangle per segment and the others two, so a whole ring's
// worth drops out: 16 segments and 16 rings give 2 * 16 * 15 = 480.
int SphereTriangles(const CSphereObject& sphere) {
    return 2 * sphere.GetSegments() * (sphere.GetRings() - 1);
}
// Starts from the 20 faces of an icosahedron, and a level splits each triangle into four, hence
// two bits of shift per level: 80 triangles at level 1 and 20 << 8 = 5120 at level 4.
int GeoSphereTriangles(const CGeoSphereObject& sphere) {
    return 20 << (2 * sphere.GetSubdivisionLevel());
}
// The grid closes on itself in both directions, so there are no poles or caps to subtract: 32 by
// 16 segments give 1024 triangles.
int TorusTriangles(const CTorusObject& torus) {
    return 2 * torus.GetRingSegments() * torus.GetTubeSegments();
}
// Two triangles per grid cell on two opposite faces make the factor 4, so one segment each way
// gives 12. A size of exactly 0 means no mesh, while a negative size still counts as a full box.
int BoxTriangles(const KTBoxParameters& box) {
    if (box.width == 0.0 || box.height == 0.0 || box.depth == 0.0)
        return 0;
    const int w = box.widthSegments, h = box.heightSegments, d = box.depthSegments;
    return 4 * (w * h + h * d + w * d);
}

// The order of the values here is the order in the rows' expected strings: height, top radius,
// bottom radius, height segments, sides, capped. An untouched cone reads "1 0 0.5 4 16 1".
// Changing the order means changing the rows of both the cone and the cylinder test.
std::string Describe(const CConeObject* cone) {
    return Values({cone->GetHeight(), cone->GetTopRadius(), cone->GetBottomRadius(),
                   double(cone->GetHeightSegments()), double(cone->GetSides()), double(cone->IsCapped())});
}

TEST_F(PrimitivePageTest, ConeRowsCorrectCoupleAndUndo) {
    auto* cone = AddObject(new CConeObject);
    ShowPage<CConeSettingsPage>(cone);
    EXPECT_EQ(Text(1575), "0.000");
    EXPECT_EQ(Text(1578), "0.500");
    auto describe = [cone] { return Describe(cone); };
    auto mesh = [cone] { EXPECT_EQ(cone->GetTriangleCount(), ConeTriangles(*cone)); };
    // A row holds its label, the edit's id, the text typed, the text shown afterwards, the spin's
    // id and position, the values as describe prints them, and the undo steps added. Expected
    // values start from the defaults in each row, not from the row before. Spins over lengths
    // count hundredths, so 0.8 stands at 80, and a height of 0 leaves its spin at 10 while the
    // edit keeps "0". A correction that lands on the value already there, such as -1 to a top
    // radius of 0, adds no step.
    ExpectEdits(
        {
            {"a height of -1 becomes 0.1", 1584, "-1", "0.100", 1585, 10, "0.1 0 0.5 4 16 1", 1},
            {"a height of 0 stays 0", 1584, "0", "0", 1585, 10, "0 0 0.5 4 16 1", 1},
            {"the height it has", 1584, "1", "1", 1585, 100, "1 0 0.5 4 16 1", 0},
            {"a top radius above the bottom one raises it", 1575, "0.8", "0.8", 1576, 80, "1 0.8 0.8 4 16 1",
             1},
            {"a negative top radius becomes 0", 1575, "-1", "0.000", 1576, 0, "1 0 0.5 4 16 1", 0},
            {"a bottom radius below the top one", 1578, "0.25", "0.25", 1579, 25, "1 0 0.25 4 16 1", 1},
            {"65 height segments become 64", 1799, "65", "64", 1800, 64, "1 0 0.5 64 16 1", 1},
            {"0 height segments become 1", 1799, "0", "1", 1800, 1, "1 0 0.5 1 16 1", 1},
            {"3.7 sides apply 3", 1802, "3.7", "3.7", 1803, 3, "1 0 0.5 4 3 1", 1},
            {"2 sides become 3", 1802, "2", "3", 1803, 3, "1 0 0.5 4 3 1", 1},
        },
        "Change Cone", describe, mesh);
    // The bottom edit follows the top one in the same step.
    const int steps = UndoStepCount();
    // The top radius may not exceed the bottom one, so 0.8 over a bottom radius of 0.5 raises the
    // bottom to 0.8. Both changes must share one undo step, or a single undo would leave the pair
    // half restored.
    Type(1575, "0.8");
    EXPECT_EQ(Text(1578), "0.800");
    EXPECT_EQ(SpinPos(1579), 80);
    EXPECT_EQ(UndoStepCount(), steps + 1);
    // And the top one follows the bottom one.
    Type(1578, "0.3");
    EXPECT_EQ(Text(1575), "0.300");
    EXPECT_EQ(describe(), "1 0.3 0.3 4 16 1");
    mesh();
    // The capped box: one step, the mesh without caps.
    Undo();
    // The two typed edits made two steps, so two undos return the cone to its defaults and the
    // count to steps, which the check for steps + 1 after the click builds on.
    Undo();
    wxWindow* box = Item(1581);
    RaiseHost();
    // The click lands 8 pixels in from the left edge and halfway down, on the check mark's side of
    // the control.
    guitest::Click(box, wxPoint(8, box->GetClientSize().y / 2));
    PumpUntilIdle();
    EXPECT_FALSE(cone->IsCapped());
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), "Change Cone");
    // The top radius is back at 0, so without its cap the cone must count the 112 side triangles
    // alone.
    mesh();
    Undo();
    EXPECT_TRUE(cone->IsCapped());
    EXPECT_TRUE(dynamic_cast<wxCheckBox*>(box)->GetValue());
}

TEST_F(PrimitivePageTest, TheCylinderPageKeepsBothRadiiEqualAndItsFirstFillingRebuildsWithoutAStep) {
    // A cylinder that still carries the cone's radii.
    auto* cylinder = AddObject(new CCylinderObject);
    // These two checks secure the starting point: a new cylinder has a top radius of 0 and a mesh
    // to match, so the page has something to put right.
    ASSERT_EQ(cylinder->GetTopRadius(), 0.0);
    ASSERT_EQ(cylinder->GetTriangleCount(), ConeTriangles(*cylinder));
    const int steps = UndoStepCount();
    // Clears the modified state that adding the object may have left, so that the check after the
    // filling speaks for the page alone.
    Unmodify();
    ShowPage<CCylinderSettingsPage>(cylinder);
    EXPECT_EQ(cylinder->GetTopRadius(), 0.5);
    EXPECT_EQ(cylinder->GetBottomRadius(), 0.5);
    // Rebuilt: the mesh is the cylinder's, not the cone's it was.
    EXPECT_EQ(cylinder->GetTriangleCount(), ConeTriangles(*cylinder));
    // The formula reads the radii as they are now. It expects 160 triangles for equal radii, where
    // a mesh left over from the apex form would still have 128.
    CSVector low, high;
    cylinder->GetVertexBounds(low, high);
    EXPECT_NEAR(high.x, 0.5, 1e-5);
    EXPECT_EQ(UndoStepCount(), steps);
    EXPECT_FALSE(Modified());
    EXPECT_EQ(Text(1743), "0.500");
    auto describe = [cylinder] { return Describe(cylinder); };
    auto mesh = [cylinder] { EXPECT_EQ(cylinder->GetTriangleCount(), ConeTriangles(*cylinder)); };
    // One edit drives both radii here, so the second and third values in a row stay equal. The
    // smallest radius is 0.01, unlike the cone's top radius, which may be 0; a typed 0 therefore
    // shows "0.010" with the spin at 1.
    ExpectEdits(
        {
            {"a height of -1 becomes 0.1", 1746, "-1", "0.100", 1747, 10, "0.1 0.5 0.5 4 16 1", 1},
            {"a height of 0 stays 0", 1746, "0", "0", 1747, 10, "0 0.5 0.5 4 16 1", 1},
            {"a radius sets both", 1743, "0.75", "0.75", 1744, 75, "1 0.75 0.75 4 16 1", 1},
            {"a radius of 0 becomes 0.01", 1743, "0", "0.010", 1744, 1, "1 0.01 0.01 4 16 1", 1},
            {"65 sides become 64", 1808, "65", "64", 1809, 64, "1 0.5 0.5 4 64 1", 1},
            {"3.7 sides apply 3", 1808, "3.7", "3.7", 1809, 3, "1 0.5 0.5 4 3 1", 1},
            {"70 height segments become 64", 1805, "70", "64", 1806, 64, "1 0.5 0.5 64 16 1", 1},
        },
        "Change Cylinder", describe, mesh);
}

// A sphere that runs a hook while an undo applies to it.
class UndoHookSphere : public CSphereObject {
public:
    // The base class goes first, so the hook sees the sphere with its radius already restored
    // while the undo as a whole is still running.
    void ApplyUndo(KTUndoData* record) override {
        CSphereObject::ApplyUndo(record);
        if (hook)
            hook();
    }
    // Empty means the sphere behaves like its base class. The test sets it just before the undo
    // and empties it right after.
    std::function<void()> hook;
};

// Filling the page changes a cylinder whose radii differ. If that happens in the middle of an undo
// and were recorded, the change would land among the redo records, so the test walks them looking
// for the cylinder.
TEST_F(PrimitivePageTest, ACylinderFilledDuringAnUndoLeavesTheRedoDataAlone) {
    auto* sphere = AddObject(new UndoHookSphere);
    auto* cylinder = AddObject(new CCylinderObject);
    // The page starts without an object, which leaves the cylinder's top radius at 0 until the
    // hook fills the page. The cast gives the null pointer the type that ShowPage passes on.
    auto* page = ShowPage<CCylinderSettingsPage>(static_cast<CConeObject*>(nullptr));
    BindPage(page, nullptr);
    UndoManager::BeginStep("elsewhere");
    sphere->SetRadius(2.0);
    UndoManager::EndStep();
    // Counted after the sphere's own step has closed, so the undo must bring it to exactly one
    // less.
    const int steps = UndoStepCount();
    // The bar refills its pages while the undo applies.
    sphere->hook = [page, cylinder] {
        // The object has to be set before the controls are updated, because it is the update that
        // reads it and evens out the radii.
        CCylinderSettingsPage::SetObject(cylinder);
        page->UpdateControls();
    };
    Undo();
    sphere->hook = nullptr;
    EXPECT_EQ(sphere->GetRadius(), 0.5);
    EXPECT_EQ(cylinder->GetTopRadius(), 0.5);
    EXPECT_EQ(cylinder->GetTriangleCount(), ConeTriangles(*cylinder));
    EXPECT_EQ(UndoStepCount(), steps - 1);
    const KTUndoRecordList* redo = UndoManager::GetRedoStack();
    ASSERT_NE(redo, nullptr);
    // GetNextRecord moves pos on, and the loop ends when no position is left. The pointers are
    // compared as plain addresses, whatever their static types.
    for (KTPosition pos = redo->GetHeadPosition(); pos;) {
        const KTUndoData* record = redo->GetNextRecord(pos);
        EXPECT_NE(static_cast<const void*>(record->GetTarget()), static_cast<const void*>(cylinder));
    }
    // The redo gives the sphere its radius back and nothing else.
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditRedo));
    PumpUntilIdle();
    EXPECT_EQ(sphere->GetRadius(), 2.0);
    EXPECT_EQ(cylinder->GetTopRadius(), 0.5);
    // SetObject is a static function, so the object it was given belongs to the page class and not
    // to this page; it is cleared before the test ends.
    CCylinderSettingsPage::ClearObject();
}

TEST_F(PrimitivePageTest, SphereAndGeoSphereRows) {
    auto* sphere = AddObject(new CSphereObject);
    ShowPage<CSphereSettingsPage>(sphere);
    auto describe = [sphere] {
        return Values({sphere->GetRadius(), double(sphere->GetSegments()), double(sphere->GetRings())});
    };
    // A radius of 150 is kept although the spin stops at 10000, which stands for 100. Counts are
    // cut to whole numbers before the comparison with the current value, so 16.5 becomes 16 and
    // adds no step. Unlike the cone's sides, where "3.7" stays in the edit, the cut number is
    // shown.
    ExpectEdits(
        {
            {"a radius of -1 becomes 0.1", 1572, "-1", "0.100", 1573, 10, "0.1 16 16", 1},
            {"a radius past the spin", 1572, "150", "150", 1573, 10000, "150 16 16", 1},
            {"16.5 segments truncate to the 16 it has", 1790, "16.5", "16", 1791, 16, "0.5 16 16", 0},
            {"32 segments", 1790, "32", "32", 1791, 32, "0.5 32 16", 1},
            {"2 segments become 3", 1790, "2", "3", 1791, 3, "0.5 3 16", 1},
            {"65 rings become 64", 1787, "65", "64", 1788, 64, "0.5 16 64", 1},
            {"8.9 rings apply 8", 1787, "8.9", "8", 1788, 8, "0.5 16 8", 1},
        },
        "Change Sphere", describe,
        [sphere] { EXPECT_EQ(sphere->GetTriangleCount(), SphereTriangles(*sphere)); });
    ExpectUnreadableTextChangesNothing(1572, describe);
}

// Levels run from 1 to 4. The sphere starts at level 1, so a typed 0 is corrected back to the
// current value and adds no step, while 7 becomes 4 and adds one.
TEST_F(PrimitivePageTest, GeoSphereLevelsAreClampedAndItsClearingShowsZero) {
    auto* sphere = AddObject(new CGeoSphereObject);
    auto* page = ShowPage<CGeoSphereSettingsPage>(sphere);
    auto describe = [sphere] { return Values({sphere->GetRadius(), double(sphere->GetSubdivisionLevel())}); };
    ExpectEdits(
        {
            {"level 0 becomes 1", 2052, "0", "1", 2053, 1, "0.5 1", 0},
            {"level 3", 2052, "3", "3", 2053, 3, "0.5 3", 1},
            {"level 7 becomes 4", 2052, "7", "4", 2053, 4, "0.5 4", 1},
            {"a radius of 0 becomes 0.1", 1572, "0", "0.100", 1573, 10, "0.1 1", 1},
        },
        "Change GeoSphere", describe,
        [sphere] { EXPECT_EQ(sphere->GetTriangleCount(), GeoSphereTriangles(*sphere)); });
    // The object is cleared first and the page then bound to nothing, after which the edits read a
    // plain "0" instead of a three-decimal length.
    CGeoSphereSettingsPage::ClearObject();
    BindPage(page, nullptr);
    EXPECT_EQ(Text(1572), "0");
    EXPECT_EQ(Text(2052), "0");
    EXPECT_FALSE(Edit(1572)->IsEnabled());
}

// The torus stores a ring and a tube radius, but the page edits the outer radius, ring + tube, and
// the inner one, ring - tube. The stored 0.4 and 0.1 therefore show as 0.500 and 0.300.
TEST_F(PrimitivePageTest, TorusRadiiStayApartAndThePageShowsThemAsStored) {
    auto* torus = AddObject(new CTorusObject);
    ShowPage<CTorusSettingsPage>(torus);
    EXPECT_EQ(Text(1592), "0.500");
    EXPECT_EQ(Text(1589), "0.300");
    auto describe = [torus] {
        return Values({torus->GetRingRadius(), torus->GetTubeRadius(), double(torus->GetRingSegments()),
                       double(torus->GetTubeSegments())});
    };
    // The edited radius is held 0.01 away from the other, and the pair is then converted back. An
    // outer radius of 0.2 with the inner at 0.3 becomes 0.31, stored as (0.31 + 0.3) / 2 = 0.305
    // and (0.31 - 0.3) / 2 = 0.005.
    ExpectEdits(
        {
            {"an outer radius inside the inner one", 1592, "0.2", "0.310", 1593, 31, "0.305 0.005 32 16", 1},
            {"an inner radius outside the outer one", 1589, "0.6", "0.490", 1590, 49, "0.495 0.005 32 16", 1},
            // The page hears its own change: the edit shows the stored radii with three decimals.
            {"an outer radius, shown as stored", 1592, "0.55", "0.550", 1593, 55, "0.425 0.125 32 16", 1},
            {"a negative inner radius becomes 0.01", 1589, "-1", "0.010", 1590, 10, "0.255 0.245 32 16", 1},
            {"2 ring segments become 3", 1796, "2", "3", 1797, 3, "0.4 0.1 3 16", 1},
            {"99 tube segments become 64", 1793, "99", "64", 1794, 64, "0.4 0.1 32 64", 1},
        },
        "Change Torus", describe, [torus] { EXPECT_EQ(torus->GetTriangleCount(), TorusTriangles(*torus)); });
    ExpectUnreadableTextChangesNothing(1592, describe);
    // Dragging the outer spin down stops 0.01 outside the inner radius.
    DragSpinBy(1593, -40);
    EXPECT_EQ(Text(1592), "0.310");
    // The drag asks for position 10, an outer radius of 0.1. The inner radius must still be 0.3
    // and the outer must have stopped at 0.31; the tolerance covers the rounding of the sums.
    EXPECT_NEAR(torus->GetRingRadius() - torus->GetTubeRadius(), 0.3, 1e-6);
    EXPECT_NEAR(torus->GetRingRadius() + torus->GetTubeRadius(), 0.31, 1e-6);
}

TEST_F(PrimitivePageTest, APressIsOneStepAPressWithoutChangeNoneAndStaleNotifiersAreDropped) {
    auto* sphere = AddObject(new CSphereObject);
    auto* page = ShowPage<CSphereSettingsPage>(sphere);
    const int steps = UndoStepCount();
    // Ten positions are 0.1 of radius. However many changes the drag sends on the way, the whole
    // press must end up as one step.
    DragSpinBy(1573, 10);
    EXPECT_NEAR(sphere->GetRadius(), 0.6, 1e-6);
    EXPECT_EQ(Text(1572), "0.600");
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), "Change Sphere");
    EXPECT_EQ(sphere->GetTriangleCount(), SphereTriangles(*sphere));
    Undo();
    EXPECT_EQ(sphere->GetRadius(), 0.5);
    EXPECT_EQ(Text(1572), "0.500");
    EXPECT_EQ(SpinPos(1573), 50);
    // At the top of its range the upper arrow moves nothing.
    Type(1790, "64");
    // Typing 64 made a step of its own, so the count is taken again before the click that must add
    // nothing.
    const int atTop = UndoStepCount();
    ClickSpin(1791, +1);
    EXPECT_EQ(UndoStepCount(), atTop);
    // Another sphere that still holds the page's listener loses it and changes no control.
    auto* other = AddObject(new CSphereObject);
    other->AddChangeListener(page);
    {
        // Keeps this change out of the undo data; the braces end the suppression before the
        // checks.
        KTUndoSuppressor suppress;
        other->SetRadius(3.0);
    }
    EXPECT_EQ(Text(1572), "0.500");
    // False means there was nothing left to remove: the page took its listener off when it heard
    // from a sphere it does not show.
    EXPECT_FALSE(other->RemoveChangeListener(page));
}

TEST_F(PrimitivePageTest, CubePlaneAndPyramidSizesApplyAsTypedAndCountsAreClamped) {
    auto* cube = AddObject(new CCubeObject);
    ShowPage<CCubeSettingsPage>(cube);
    auto box = [](const KTBoxParameters& b) {
        return Values({b.width, b.height, b.depth, double(b.widthSegments), double(b.heightSegments),
                       double(b.depthSegments)});
    };
    // Sizes are taken as typed, even zero or negative, with the spin resting at 0, while segment
    // counts are held between 1 and 64. A width of -2 still has 12 triangles, and a depth of 0 has
    // none.
    ExpectEdits(
        {
            {"a width of -2 applies as -2", 1724, "-2", "-2", 1725, 0, "-2 1 1 1 1 1", 1},
            {"a depth of 0", 1730, "0", "0", 1731, 0, "1 1 0 1 1 1", 1},
            {"3 height segments", 1734, "3", "3", 1735, 3, "1 1 1 1 3 1", 1},
            {"70 depth segments become 64", 1736, "70", "64", 1737, 64, "1 1 1 1 1 64", 1},
            {"0 width segments become 1", 1732, "0", "1", 1733, 1, "1 1 1 1 1 1", 0},
        },
        "Change Cube", [cube, box] { return box(cube->GetBox()); },
        [cube] { EXPECT_EQ(cube->GetTriangleCount(), BoxTriangles(cube->GetBox())); });
    ExpectUnreadableTextChangesNothing(1724, [cube, box] { return box(cube->GetBox()); });
}

TEST_F(PrimitivePageTest, PlaneAndPyramidRows) {
    auto* plane = AddObject(new CPlaneObject);
    ShowPage<CPlaneSettingsPage>(plane);
    ExpectEdits(
        {
            {"70 width segments become 64", 1812, "70", "64", 1813, 64, "1 1 64 1", 1},
            {"5 height segments", 1814, "5", "5", 1815, 5, "1 1 1 5", 1},
            {"a width of -3", 1750, "-3", "-3", 1751, 0, "-3 1 1 1", 1},
            {"a height of 2.5", 1753, "2.5", "2.5", 1754, 250, "1 2.5 1 1", 1},
        },
        "Change Plane",
        [plane] {
            return Values({plane->GetWidth(), plane->GetHeight(), double(plane->GetWidthSegments()),
                           double(plane->GetHeightSegments())});
        },
        [plane] {
            // The plane has one face with two triangles per cell, so 64 by 1 segments give 128,
            // and a width of -3 changes nothing in the count.
            EXPECT_EQ(plane->GetTriangleCount(), 2 * plane->GetWidthSegments() * plane->GetHeightSegments());
        });
}

TEST_F(PrimitivePageTest, PyramidSizes) {
    auto* pyramid = AddObject(new CPyramidObject);
    ShowPage<CPyramidSettingsPage>(pyramid);
    // The spin ids do not follow the edits' order: the height edit 1738 goes with spin 1741 and
    // the depth edit 1739 with 1740. No mesh check is passed for this page.
    ExpectEdits(
        {
            {"width", 1734, "2", "2", 1735, 200, "2 1 1", 1},
            {"a height of -1 applies as typed", 1738, "-1", "-1", 1741, 0, "1 -1 1", 1},
            {"depth", 1739, "0.25", "0.25", 1740, 25, "1 1 0.25", 1},
        },
        "Change Pyramid", [pyramid] {
            return Values({pyramid->GetBox().width, pyramid->GetBox().height, pyramid->GetBox().depth});
        });
}

} // namespace

namespace {

// Each page over an object of known values, on the screen.
using PagePicturesTest = ObjectPageTest;

// The pairs give an edit's id and the text it must show. Lengths appear with three decimals and
// counts as whole numbers.
TEST_F(PagePicturesTest, Cone) {
    ShowPage<CConeSettingsPage>(AddObject(new CConeObject));
    CheckPicture("cone", {{1584, "1.000"}, {1575, "0.000"}, {1578, "0.500"}, {1799, "4"}, {1802, "16"}});
}

TEST_F(PagePicturesTest, Sphere) {
    ShowPage<CSphereSettingsPage>(AddObject(new CSphereObject));
    CheckPicture("sphere", {{1572, "0.500"}, {1790, "16"}, {1787, "16"}});
}

TEST_F(PagePicturesTest, GeoSphere) {
    ShowPage<CGeoSphereSettingsPage>(AddObject(new CGeoSphereObject));
    CheckPicture("geosphere", {{1572, "0.500"}, {2052, "1"}});
}

// The radius reads 0.500 because filling the page has already raised the new cylinder's top radius
// from 0 to the bottom one.
TEST_F(PagePicturesTest, Cylinder) {
    ShowPage<CCylinderSettingsPage>(AddObject(new CCylinderObject));
    CheckPicture("cylinder", {{1746, "1.000"}, {1743, "0.500"}, {1805, "4"}, {1808, "16"}});
}

TEST_F(PagePicturesTest, Torus) {
    ShowPage<CTorusSettingsPage>(AddObject(new CTorusObject));
    CheckPicture("torus", {{1592, "0.500"}, {1589, "0.300"}, {1796, "32"}, {1793, "16"}});
}

TEST_F(PagePicturesTest, Cube) {
    ShowPage<CCubeSettingsPage>(AddObject(new CCubeObject));
    CheckPicture("cube",
                 {{1724, "1.000"}, {1727, "1.000"}, {1730, "1.000"}, {1732, "1"}, {1734, "1"}, {1736, "1"}});
}

TEST_F(PagePicturesTest, Plane) {
    ShowPage<CPlaneSettingsPage>(AddObject(new CPlaneObject));
    CheckPicture("plane", {{1750, "1.000"}, {1753, "1.000"}, {1812, "1"}, {1814, "1"}});
}

// The id 1734 is the width here but the height segments on the cube page, so an id has a meaning
// only together with its page.
TEST_F(PagePicturesTest, Pyramid) {
    ShowPage<CPyramidSettingsPage>(AddObject(new CPyramidObject));
    CheckPicture("pyramid", {{1734, "1.000"}, {1738, "1.000"}, {1739, "1.000"}});
}

} // namespace
