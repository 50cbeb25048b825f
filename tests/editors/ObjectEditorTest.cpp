// The extrusion editor in the started program: the shapes, whole-path selection, deleting, closing a
// drawn path, group mode's fitting, tangent changes, clicks, undo keys and leaving the editor.
#include "tests/editors/ObjectEditorTestSupport.h"

#include "editors/CBezierToolbar.h"
#include "editors/CPointPropertiesDialog.h"
#include "pages/KTControls.h"
#include "scene/CSceneObject.h"

#include <wx/choice.h>

#include <cmath>

namespace {

using objecteditortest::ObjectEditorTest;
using objecteditortest::Square;
// Runs the extrusion editor in the started program and compares its points, command states and
// undo steps with values worked out here. The shape builders are tested on bare paths, without an
// editor. The fixture's tests call OpenObjectEditor first, because it sets the view that PathAt
// and PathCount read and empties the undo stack. They then act through commands, mouse and keys,
// or select points directly, and read the result back from the outline. Events sent to the window
// are pumped until idle before the result is read.
constexpr int kSmooth = CBezierControlPoint::smooth;
constexpr int kNoHandles = CBezierControlPoint::noHandles;

// One expected point: its position, then two handle directions. ExpectShape compares inX and inY
// with the out handle and outX and outY with the in handle, so the names run opposite to those of
// the control point.
struct Expected {
    double x, y, inX, inY, outX, outY;
};

// Compares a closed path with its table point by point, so the starting point and the direction of
// travel count as well as the outline. The failed ASSERT on the count leaves only this function,
// before an index could run past either list, and the caller still goes on to free the path.
void ExpectShape(CBezierPath* path, const std::vector<Expected>& points, int mode, double length) {
    ASSERT_EQ(path->GetPointCount(), int(points.size()));
    EXPECT_TRUE(path->IsClosed());
    for (size_t i = 0; i < points.size(); ++i) {
        // Points are numbered from 1 in failure messages, so "point 1" is points[0].
        SCOPED_TRACE("point " + std::to_string(i + 1));
        const CBezierControlPoint* p = CBezierPath::PointAtIndex(path->GetPoints(), int(i));
        // The table's rounded decimals need this tolerance: 0.2133883476 is about 5e-11 away from
        // 0.125 + 0.125 / sqrt(2).
        EXPECT_NEAR(p->GetPosition().x, points[i].x, 1e-9);
        EXPECT_NEAR(p->GetPosition().y, points[i].y, 1e-9);
        EXPECT_EQ(p->GetPosition().z, 0.0);
        EXPECT_EQ(p->GetTangentMode(), mode);
        EXPECT_TRUE(p->IsSelected());
        EXPECT_NEAR(p->GetInLength(), length, 1e-12);
        EXPECT_NEAR(p->GetOutLength(), length, 1e-12);
        // The table's first direction is the handle that begins the point's segment (the out handle here).
        EXPECT_NEAR(p->GetOutDirection().x, points[i].inX, 1e-6);
        // Directions get a wider tolerance than positions because d is given as 0.707107, about
        // 2e-7 above 1 / sqrt(2).
        EXPECT_NEAR(p->GetOutDirection().y, points[i].inY, 1e-6);
        EXPECT_NEAR(p->GetInDirection().x, points[i].outX, 1e-6);
        EXPECT_NEAR(p->GetInDirection().y, points[i].outY, 1e-6);
    }
}

// Fills in the handles of shapes made of plain corners. Such points have handles of length 0, but
// their directions are still compared: out (0, 1) and in (0, -1) at each point.
std::vector<Expected> Corners(const std::vector<std::pair<double, double>>& positions) {
    std::vector<Expected> points;
    for (const auto& [x, y] : positions)
        points.push_back({x, y, 0, 1, 0, -1});
    return points;
}

// Uses no fixture, since the builders are called directly on a path that belongs to no outline or
// view.
TEST(ObjectEditorShapes, EachBuilderGivesItsPositionsTangentModesAndHandles) {
    // s is the coordinate of a 45 degree point on a circle of radius 0.25, 0.25 / sqrt(2). b is
    // the same for a corner arc of radius 0.125 centred at 0.125, so 0.125 + 0.0883883476.
    const double s = 0.1767766953, b = 0.2133883476, d = 0.707107, c = 1.0 / 12.0;
    struct Case {
        const char* name;
        void (*make)(CBezierPath*);
        std::vector<Expected> points;
        int mode;
        double length;
    };
    // Each list is in the builder's own order. The circle, for example, starts at the left,
    // (-0.25, 0), and goes over the top to the right, clockwise with y upwards. All five shapes
    // reach from -0.25 to 0.25 on both axes.
    const std::vector<Case> cases = {
        {"circle",
         &CBezierObjectEditorView::MakeCircleShape,
         {{-0.25, 0, 0, 1, 0, -1},
          {-s, s, d, d, -d, -d},
          {0, 0.25, 1, 0, -1, 0},
          {s, s, d, -d, -d, d},
          {0.25, 0, 0, -1, 0, 1},
          {s, -s, -d, -d, d, d},
          {0, -0.25, -1, 0, 1, 0},
          {-s, -s, -d, d, d, -d}},
         kSmooth,
         0.06903559375},
        {"rounded rectangle",
         &CBezierObjectEditorView::MakeRoundedRectShape,
         {{-0.25, 0.125, 0, 1, 0, -1},
          {-b, b, d, d, -d, -d},
          {-0.125, 0.25, 1, 0, -1, 0},
          {0.125, 0.25, 1, 0, -1, 0},
          {b, b, d, -d, -d, d},
          {0.25, 0.125, 0, -1, 0, 1},
          {0.25, -0.125, 0, -1, 0, 1},
          {b, -b, -d, -d, d, d},
          {0.125, -0.25, -1, 0, 1, 0},
          {-0.125, -0.25, -1, 0, 1, 0},
          {-b, -b, -d, d, d, -d},
          {-0.25, -0.125, 0, 1, 0, -1}},
         kSmooth,
         0.03519403725},
        {"star",
         &CBezierObjectEditorView::MakeStarShape,
         Corners({{0, 0.25},
                  {0.0595, 0.0595},
                  {0.25, 0.0595},
                  {0.095, -0.0595},
                  {0.155, -0.25},
                  {0, -0.1315},
                  {-0.155, -0.25},
                  {-0.095, -0.0595},
                  {-0.25, 0.0595},
                  {-0.0595, 0.0595}}),
         kNoHandles,
         0.0},
        {"cross",
         &CBezierObjectEditorView::MakeCrossShape,
         Corners({{c, 0.25},
                  {c, c},
                  {0.25, c},
                  {0.25, -c},
                  {c, -c},
                  {c, -0.25},
                  {-c, -0.25},
                  {-c, -c},
                  {-0.25, -c},
                  {-0.25, c},
                  {-c, c},
                  {-c, 0.25}}),
         kNoHandles,
         0.0},
        {"arrow",
         &CBezierObjectEditorView::MakeArrowShape,
         Corners({{0.25, 0}, {0, 0.25}, {0, 0.125}, {-0.25, 0.125}, {-0.25, -0.125}, {0, -0.125}, {0, -0.25}}),
         kNoHandles,
         0.0},
    };
    for (const Case& shape : cases) {
        SCOPED_TRACE(shape.name);
        CBezierPath* path = nullptr;
        {
            // The suppressor's scope ends before the builder is called, so it covers only the
            // creation of the path.
            KTUndoSuppressor suppress;
            path = new CBezierPath;
        }
        shape.make(path);
        ExpectShape(path, shape.points, shape.mode, shape.length);
        // No outline takes this path over, so the test frees it itself, once for each shape.
        FreePath(path);
    }
}

// The polygon command takes its number of sides from the bar at the moment it is sent, so a later
// choice in the box changes the next polygon and not the one already added.
TEST_F(ObjectEditorTest, ThePolygonFollowsTheSidesBoxOfTheBezierBar) {
    ASSERT_NE(OpenObjectEditor(), nullptr);
    CBezierToolbar* bar = frame->GetBezierToolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetNumberOfSides(), 3);
    // At the start: a triangle, its first point at the top.
    ASSERT_TRUE(Send(cmd::kShapePolygon));
    // The editor was opened without an object, so PathCount was 0 until now and the shape command
    // itself had to provide the outline that holds the path.
    ASSERT_EQ(PathCount(), 1);
    EXPECT_EQ(PathAt(0)->GetPointCount(), 3);
    EXPECT_NEAR(Point(PathAt(0), 0)->GetPosition().y, 0.25, 1e-12);
    // The fourth entry: six sides, the angle decreasing from the top.
    auto* box = dynamic_cast<wxChoice*>(bar->GetSidesBox()->GetWindow());
    ASSERT_NE(box, nullptr);
    box->SetSelection(3);
    // SetSelection changes the box without sending an event, so the choice event is built and sent
    // by hand. It carries the same index, 3, as the box, whichever of the two a handler reads.
    wxCommandEvent choose(wxEVT_CHOICE, box->GetId());
    choose.SetEventObject(box);
    choose.SetInt(3);
    box->ProcessWindowEvent(choose);
    EXPECT_EQ(bar->GetNumberOfSides(), 6);
    ASSERT_TRUE(Send(cmd::kShapePolygon));
    ASSERT_EQ(PathCount(), 2);
    // A new path goes to the end of the outline: the triangle keeps index 0 and the hexagon gets
    // 1.
    CBezierPath* hexagon = PathAt(1);
    ASSERT_EQ(hexagon->GetPointCount(), 6);
    for (int i = 0; i < 6; ++i) {
        // Point 0 is at 90 degrees, (0, 0.25), point 1 at 30 degrees, about (0.2165, 0.125), and
        // point 5 at -210 degrees, so the points run clockwise.
        const double a = (90.0 - i * 60.0) * M_PI / 180.0;
        EXPECT_NEAR(Point(hexagon, i)->GetPosition().x, 0.25 * std::cos(a), 1e-12) << i;
        EXPECT_NEAR(Point(hexagon, i)->GetPosition().y, 0.25 * std::sin(a), 1e-12) << i;
        EXPECT_EQ(Point(hexagon, i)->GetTangentMode(), kNoHandles);
    }
    // The added path is selected whole, with the box around it.
    EXPECT_TRUE(Query(cmd::kCopyPath).enabled);
    EXPECT_TRUE(Query(cmd::kToggleTransformBox).checked);
}

// Copying a path and the transform box need a selection of exactly one whole path. One further
// point in another path is enough to disable both commands, although the first path stays fully
// selected.
TEST_F(ObjectEditorTest, WholePathSelectionEnablesCopyAndTheBoxAndAPointOfAnotherPathDisablesBoth) {
    ASSERT_NE(OpenObjectEditor(objecteditortest::MakeBezierObject({Square(-0.15, 0, 0.1), Square(0.15, 0, 0.1)})),
              nullptr);
    ASSERT_EQ(PathCount(), 2);
    // A double-click on the first square's bottom edge selects it whole.
    const CVector a = Point(PathAt(0), 0)->GetPosition(), b = Point(PathAt(0), 1)->GetPosition();
    // Square lists the bottom left corner first and the bottom right second, so both have the same
    // y and the middle of their x values lies on the edge, away from the corner markers. The
    // positions are read from the points, so the click does not depend on what fitting did to the
    // outline.
    guitest::DoubleClick(Window(), ToWindow((a.x + b.x) / 2, a.y));
    guitest::PumpUntilIdle();
    EXPECT_EQ(PathAt(0)->CountSelected(), 4);
    EXPECT_TRUE(Query(cmd::kCopyPath).enabled);
    EXPECT_TRUE(Query(cmd::kToggleTransformBox).enabled);
    // Shift and a click on a corner of the other square.
    ASSERT_TRUE(Send(cmd::kToggleTransformBox)); // hide the box: the click goes to the point
    // The window needs the keyboard focus before Shift goes down, or the key would go elsewhere.
    guitest::FocusWindow(Window());
    guitest::KeyDown(WXK_SHIFT);
    guitest::Click(Window(), ToWindow(Point(PathAt(1), 2)->GetPosition()));
    // Shift is released before anything is checked, so a failed expectation cannot leave it
    // pressed for the tests that follow.
    guitest::KeyUp(WXK_SHIFT);
    guitest::PumpUntilIdle();
    EXPECT_TRUE(Point(PathAt(1), 2)->IsSelected());
    EXPECT_EQ(PathAt(0)->CountSelected(), 4);
    EXPECT_FALSE(Query(cmd::kCopyPath).enabled);
    EXPECT_FALSE(Query(cmd::kToggleTransformBox).enabled);
}

// Deleting three of a square's four points leaves one. Outside add mode the closed path then goes
// as well, in the same undo step; in add mode the single point stays.
TEST_F(ObjectEditorTest, DeletingToOnePointRemovesAClosedPathInTheSameStepButNotInAddMode) {
    ASSERT_NE(OpenObjectEditor(objecteditortest::MakeBezierObject({Square(-0.15, 0, 0.1), Square(0.15, 0, 0.1)})),
              nullptr);
    for (int i = 0; i < 3; ++i)
        Point(PathAt(0), i)->SetSelected(true);
    // Read after the points are selected, so the difference below counts only what the delete
    // command records.
    const int steps = UndoDepth();
    ASSERT_TRUE(Send(cmd::kDeletePoints));
    EXPECT_EQ(PathCount(), 1);
    EXPECT_EQ(UndoDepth(), steps + 1);
    // One undo has to bring back both the removed path and its deleted points, hence the check for
    // four points and not just for two paths.
    ASSERT_TRUE(Send(cmd::kEditorUndo));
    ASSERT_EQ(PathCount(), 2);
    EXPECT_EQ(PathAt(0)->GetPointCount(), 4);

    // The mode is changed before the points are selected, so whatever the command does to a
    // selection cannot affect the deletion. The paths are looked up by index again, because the
    // undo may have replaced them.
    ASSERT_TRUE(Send(cmd::kAddPointsMode));
    for (int i = 0; i < 3; ++i)
        Point(PathAt(0), i)->SetSelected(true);
    ASSERT_TRUE(Send(cmd::kDeletePoints));
    ASSERT_EQ(PathCount(), 2);
    EXPECT_EQ(PathAt(0)->GetPointCount(), 1);
}

// A deletion also clears away other closed paths that consist of just two points without handles,
// even when none of their own points was selected.
TEST_F(ObjectEditorTest, AClosedPathOfTwoCornersIsRemovedByTheNextDeletionAndOneWithASmoothPointStays) {
    CBezierPath* corners = objecteditortest::MakePath({{-0.2, 0.2, kNoHandles}, {0.2, 0.2, kNoHandles}});
    // The handles from MakePath point along x, on the line through both points, so this path
    // encloses no more area than the other. What sets it apart is the smooth point with its
    // handles of length 0.02.
    CBezierPath* smooth = objecteditortest::MakePath({{-0.2, -0.2, kSmooth}, {0.2, -0.2, kNoHandles}});
    ASSERT_NE(OpenObjectEditor(objecteditortest::MakeBezierObject({Square(0, 0, 0.1), corners, smooth})), nullptr);
    ASSERT_EQ(PathCount(), 3);
    // The only selected point belongs to the square, which keeps three points and therefore stays.
    Point(PathAt(0), 0)->SetSelected(true);
    ASSERT_TRUE(Send(cmd::kDeletePoints));
    ASSERT_EQ(PathCount(), 2);
    EXPECT_EQ(PathAt(0)->GetPointCount(), 3);
    // Compares addresses, which shows that the path left over is the smooth one. The pointer to
    // the removed path is not used after the deletion.
    EXPECT_EQ(PathAt(1), smooth);
}

// Clicks in add mode extend one drawn path until it is closed. With two points the close command
// is handled but changes nothing; with three it closes the path and the view lets go of it.
TEST_F(ObjectEditorTest, ClosingADrawnPathNeedsThreePointsAndEndsTheDrawing) {
    ASSERT_NE(OpenObjectEditor(), nullptr);
    ASSERT_EQ(view->GetEditMode(), CBezierPathEditorView::kAddMode);
    guitest::Click(Window(), ToWindow(-0.2, -0.1));
    guitest::Click(Window(), ToWindow(0.2, -0.1));
    guitest::PumpUntilIdle();
    ASSERT_EQ(PathCount(), 1);
    CBezierPath* drawn = view->GetDrawnPath();
    ASSERT_EQ(drawn, PathAt(0));
    ASSERT_EQ(drawn->GetPointCount(), 2);
    ASSERT_TRUE(Send(cmd::kClosePath));
    EXPECT_FALSE(drawn->IsClosed());
    EXPECT_EQ(view->GetDrawnPath(), drawn);

    // The refused close left the path as the drawn one, so this click adds a third point to it and
    // does not start a second path.
    guitest::Click(Window(), ToWindow(0.0, 0.2));
    guitest::PumpUntilIdle();
    ASSERT_EQ(drawn->GetPointCount(), 3);
    EXPECT_TRUE(Query(cmd::kClosePath).enabled);
    ASSERT_TRUE(Send(cmd::kClosePath));
    EXPECT_TRUE(drawn->IsClosed());
    EXPECT_EQ(view->GetDrawnPath(), nullptr);
    EXPECT_FALSE(Query(cmd::kClosePath).enabled);
    // The first click made the object and the path in one step with the point.
    int steps = UndoDepth();
    // OpenObjectEditor emptied the stack, so the depth counts from zero: three clicks and two
    // close commands come to three steps altogether.
    EXPECT_EQ(steps, 3);
}

// The children's outlines are scaled together so that the longer side of their common bounds
// becomes 1: 4 by 2 gives the scale 1/4. RestoreOutlines has to bring back the positions the
// points had before the editor was opened.
TEST_F(ObjectEditorTest, AGroupIsFittedIntoOneUnitAndRestoredExactly) {
    CBezierObject* left = objecteditortest::MakeBezierObject({Square(-1.0, 0.0, 1.0)});
    CBezierObject* right = objecteditortest::MakeBezierObject({Square(1.0, 0.0, 1.0)});
    C3DObject* group = nullptr;
    {
        KTUndoSuppressor suppress;
        group = new C3DObject;
        group->EnableUndo();
        group->AddChild(left);
        group->AddChild(right);
    }
    // The children's outlines span 4 by 2.
    std::vector<CVector> before;
    // The later loop must visit children, paths and points in this same order, since k pairs each
    // point with its entry here.
    for (CBezierObject* child : {left, right})
        for (KTPosition pos = child->GetOutline()->GetHeadPosition(); pos;) {
            auto* path = static_cast<CBezierPath*>(child->GetOutline()->GetNext(pos));
            for (int i = 0; i < path->GetPointCount(); ++i)
                before.push_back(Point(path, i)->GetPosition());
        }
    ASSERT_NE(OpenObjectEditor(group), nullptr);
    EXPECT_TRUE(view->GetStateFlags() & CBezierObjectEditorView::kGroupMode);
    // No outline is being edited until one is picked, so PathAt and PathCount would find nothing.
    // The test goes through the children's own outlines instead, and adding points is disabled.
    EXPECT_EQ(view->GetOutline(), nullptr);
    EXPECT_FALSE(Query(cmd::kAddPointsMode).enabled);
    EXPECT_DOUBLE_EQ(view->GetGroupScale(), 0.25);
    // The left square's first corner is its bottom left one, at x = -1 - 1 = -2, and -2 * 0.25 =
    // -0.5.
    EXPECT_NEAR(Point(static_cast<CBezierPath*>(left->GetOutline()->GetHead()), 0)->GetPosition().x, -0.5, 1e-12);
    view->RestoreOutlines();
    size_t k = 0;
    for (CBezierObject* child : {left, right})
        for (KTPosition pos = child->GetOutline()->GetHeadPosition(); pos;) {
            auto* path = static_cast<CBezierPath*>(child->GetOutline()->GetNext(pos));
            for (int i = 0; i < path->GetPointCount(); ++i, ++k) {
                EXPECT_NEAR(Point(path, i)->GetPosition().x, before[k].x, 1e-12);
                EXPECT_NEAR(Point(path, i)->GetPosition().y, before[k].y, 1e-12);
            }
        }
    // Returns the outlines to the fitted state in which the open editor had them.
    view->FitOutlines();
}

TEST_F(ObjectEditorTest, InGroupModeADoubleClickPicksAnOutlineDrawnBlackAndTheOthersLightGrey) {
    C3DObject* group = nullptr;
    CBezierObject* left = objecteditortest::MakeBezierObject({Square(-1.0, 0.0, 1.0)});
    // This square reaches from x = 1 to 2 and the left one from -2 to 0, so the common bounds are
    // centred on the origin and fitting is a plain division by 4, without a shift.
    CBezierObject* right = objecteditortest::MakeBezierObject({Square(1.5, 0.0, 0.5)});
    {
        KTUndoSuppressor suppress;
        group = new C3DObject;
        group->EnableUndo();
        group->AddChild(left);
        group->AddChild(right);
    }
    ASSERT_NE(OpenObjectEditor(group), nullptr);
    ASSERT_EQ(view->GetOutline(), nullptr);
    // The fitted outlines, by the test's own projection: bounds x -2 ... 2, y -1 ... 1, scale 1/4.
    const auto fitted = [](double x, double y) { return CVector(x / 4.0, y / 4.0, 0.0); };
    // A double-click on the left square's bottom edge makes its outline the edited one.
    guitest::DoubleClick(Window(), ToWindow(fitted(-1.0, -1.0)));
    guitest::PumpUntilIdle();
    ASSERT_EQ(view->GetOutline(), left->GetOutline());
    EXPECT_TRUE(Query(cmd::kAddPointsMode).enabled);
    const wxImage picture = Picture("../object/group-mode");
    // Uses window coordinates as pixel coordinates in the picture, which holds as long as the
    // picture shows the whole window at its own size.
    const auto colourAt = [&](const CVector& p) {
        const wxPoint at = ToWindow(p);
        return wxColour(picture.GetRed(at.x, at.y), picture.GetGreen(at.x, at.y), picture.GetBlue(at.x, at.y));
    };
    // Edges away from markers and grid lines: the left square's top, the right square's right side.
    EXPECT_EQ(colourAt(fitted(-0.7, 1.0)), wxColour(0, 0, 0));
    // (2.0, 0.3) is fitted to (0.5, 0.075), on the right side between its corners at y = -0.125
    // and 0.125.
    EXPECT_EQ(colourAt(fitted(2.0, 0.3)), wxColour(192, 192, 192));
}

// The command changes the selected points of all paths within one step, so a single undo must
// return both points to their former mode.
TEST_F(ObjectEditorTest, ATangentChangeOverTwoPathsIsOneUndoStep) {
    ASSERT_NE(OpenObjectEditor(objecteditortest::MakeBezierObject({Square(-0.15, 0, 0.1), Square(0.15, 0, 0.1)})),
              nullptr);
    Point(PathAt(0), 0)->SetSelected(true);
    Point(PathAt(1), 1)->SetSelected(true);
    const int steps = UndoDepth();
    ASSERT_TRUE(Send(cmd::kTangentHandles));
    EXPECT_EQ(UndoDepth(), steps + 1);
    // The command named for handles sets the mode called corner. The mode without handles belongs
    // to kTangentCorner, as the table of command states further down shows.
    EXPECT_EQ(Point(PathAt(0), 0)->GetTangentMode(), CBezierControlPoint::corner);
    EXPECT_EQ(Point(PathAt(1), 1)->GetTangentMode(), CBezierControlPoint::corner);
    EXPECT_TRUE(Query(cmd::kTangentHandles).checked);
    ASSERT_TRUE(Send(cmd::kEditorUndo));
    EXPECT_EQ(Point(PathAt(0), 0)->GetTangentMode(), kNoHandles);
    EXPECT_EQ(Point(PathAt(1), 1)->GetTangentMode(), kNoHandles);
}

// Without Shift, a click on a point replaces the whole selection, across paths too, and the point
// window has to follow with both the point and its path.
TEST_F(ObjectEditorTest, APlainClickOnAPointOfTheSecondPathMovesTheSelectionAndThePointWindow) {
    ASSERT_NE(OpenObjectEditor(objecteditortest::MakeBezierObject({Square(-0.15, 0, 0.1), Square(0.15, 0, 0.1)})),
              nullptr);
    for (int i = 0; i < 4; ++i)
        Point(PathAt(0), i)->SetSelected(true);
    // The command toggles the window, so it is sent only when the window is hidden; sending it
    // regardless could close one that is already open.
    if (!(view->GetStateFlags() & CBezierPathEditorView::kPointPropertiesShown))
        ASSERT_TRUE(Send(cmd::kTogglePointProperties));
    ASSERT_TRUE(view->GetStateFlags() & CBezierPathEditorView::kPointPropertiesShown);
    CBezierControlPoint* target = Point(PathAt(1), 3);
    guitest::Click(Window(), ToWindow(target->GetPosition()));
    guitest::PumpUntilIdle();
    EXPECT_EQ(PathAt(0)->CountSelected(), 0);
    EXPECT_TRUE(target->IsSelected());
    EXPECT_EQ(view->GetCurrentPoint(), target);
    ASSERT_NE(view->GetPointPropertiesWindow(), nullptr);
    EXPECT_EQ(view->GetPointPropertiesWindow()->GetPoint(), target);
    EXPECT_EQ(view->GetPointPropertiesWindow()->GetPath(), PathAt(1));
}

// The keys are pressed in the editor's window instead of sending the command, so the path from key
// to command is tested as well.
TEST_F(ObjectEditorTest, CtrlZAndCtrlYReachTheEditorsUndoAndRedoAndHideTheBox) {
    ASSERT_NE(OpenObjectEditor(), nullptr);
    ASSERT_TRUE(Send(cmd::kShapeStar));
    ASSERT_EQ(PathCount(), 1);
    // The box must be shown first, otherwise its absence after the undo would prove nothing.
    ASSERT_TRUE(view->GetStateFlags() & CBezierPathEditorView::kBoxShown);
    const guitest::CommandState undo = Query(cmd::kEditorUndo);
    EXPECT_TRUE(undo.enabled);
    EXPECT_TRUE(undo.text.Contains("Undo")) << undo.text;
    guitest::FocusWindow(Window());
    guitest::PressKey('Z', wxMOD_CONTROL);
    guitest::PumpUntilIdle();
    EXPECT_FALSE(view->GetStateFlags() & CBezierPathEditorView::kBoxShown);
    // The star was the first change since the stack was emptied, so undoing it leaves no path at
    // all.
    EXPECT_EQ(PathCount(), 0);
    guitest::PressKey('Y', wxMOD_CONTROL);
    guitest::PumpUntilIdle();
    EXPECT_EQ(PathCount(), 1);
}

TEST_F(ObjectEditorTest, LeavingTheEditorRebuildsTheObjectFromTheOutlineAndUndoReturnsIt) {
    CBezierObject* object = objecteditortest::MakeBezierObject({Square(0, 0, 0.25)});
    ASSERT_NE(OpenObjectEditor(object), nullptr);
    ASSERT_TRUE(Send(cmd::kShapeCircle));
    ASSERT_EQ(PathCount(), 2);
    frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
    guitest::PumpUntilIdle();
    // The object's own outline is read from here on, because PathCount goes through the view of
    // the editor that has just been left.
    EXPECT_EQ(object->GetOutline()->GetCount(), 2);
    // Leaving the editor may record steps on top of the one for the circle, so the loop undoes up
    // to four and stops as soon as the outline is back to one path or nothing is left to undo.
    for (int i = 0; i < 4 && object->GetOutline()->GetCount() != 1 && UndoManager::CanUndo(); ++i)
        ASSERT_TRUE(Undo());
    EXPECT_EQ(object->GetOutline()->GetCount(), 1);
}

// The update handlers' states over a table of editor states.
TEST_F(ObjectEditorTest, TheUpdateHandlersFollowTheEditorsState) {
    // One editor state: a label for failures, the actions that bring it about, and the commands to
    // query in it.
    struct Row {
        const char* state;
        std::function<void()> setUp;
        std::vector<std::tuple<int, bool, bool>> expected; // id, enabled, checked
    };
    const auto twoSquares = [this] {
        OpenObjectEditor(objecteditortest::MakeBezierObject({Square(-0.15, 0, 0.1), Square(0.15, 0, 0.1)}));
    };
    const std::vector<Row> rows = {
        {"no object",
         [this] { OpenObjectEditor(); },
         {{cmd::kSelectMode, false, false},
          {cmd::kAddPointsMode, true, true},
          {cmd::kSelectAllPoints, false, false},
          {cmd::kDeletePoints, false, false},
          {cmd::kCopyPath, false, false},
          {cmd::kClosePath, false, false},
          {cmd::kShapeCircle, true, false},
          {cmd::kPlayStop, false, false}}},
        {"a selection over two paths",
         [&] {
             // One point in each path can be deleted or given another tangent, but is not a whole
             // path, so copying and the box are off. kTangentCorner is checked because Square
             // makes its points without handles.
             twoSquares();
             Point(PathAt(0), 0)->SetSelected(true);
             Point(PathAt(1), 0)->SetSelected(true);
         },
         {{cmd::kSelectMode, true, true},
          {cmd::kSelectAllPoints, true, false},
          {cmd::kDeletePoints, true, false},
          {cmd::kTangentCorner, true, true},
          {cmd::kTangentSmooth, true, false},
          {cmd::kCopyPath, false, false},
          {cmd::kToggleTransformBox, false, false}}},
        {"transform box shown",
         [&] {
             // A shape that has just been added is selected whole with its box shown, which gives
             // this state without a click.
             twoSquares();
             Send(cmd::kShapeArrow);
         },
         {{cmd::kCopyPath, true, false}, {cmd::kToggleTransformBox, true, true}, {cmd::kEditorUndo, true, false}}},
        {"playing",
         [&] {
             // Playback is still running when the row's commands are queried; the loop stops it
             // afterwards.
             twoSquares();
             doc->GetAnimationParameters().length = 10;
             Send(cmd::kPlayStart);
         },
         {{cmd::kPlayStart, false, false},
          {cmd::kPlayStop, true, false},
          {cmd::kGoToStart, false, false},
          {cmd::kNextFrame, false, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        row.setUp();
        ASSERT_NE(view, nullptr);
        for (const auto& [id, enabled, checked] : row.expected) {
            const guitest::CommandState state = Query(id);
            EXPECT_EQ(state.enabled, enabled) << id;
            EXPECT_EQ(state.checked, checked) << id;
        }
        // Playback is stopped and the editor left before the next row opens its own scene, so no
        // state carries over from row to row.
        if (doc->IsPlaying())
            Send(cmd::kPlayStop);
        frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
        guitest::PumpUntilIdle();
    }
}

} // namespace
