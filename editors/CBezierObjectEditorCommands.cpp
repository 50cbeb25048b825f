// CBezierObjectEditorView: its commands and their updates, the six shapes, copy and paste of paths.

#include "editors/CBezierObjectEditorView.h"

#include "app/AppClipboard.h"
#include "app/CAppDoc.h"
#include "app/CMainFrame.h"
#include "editors/BezierEditorCommandIds.h"
#include "editors/CAnimationTimeLine.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CBezierToolbar.h"
#include "editors/CPointPropertiesDialog.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CExtrusionOutline.h"
#include "platform/MessageBox.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr unsigned kTangentStepId = 6105;
constexpr unsigned kAddPathStepId = 6106;
// Sine and cosine of 45 degrees to six places, so a diagonal such as (kD, kD) has length 1 to
// within a millionth.
constexpr double kD = 0.707107;

struct ShapePoint {
    double x, y;
    double inX, inY, outX, outY;
};

// Appends the points (selected, z 0, the mode and handle lengths), then closes the path. The tables
// give each point's handle that begins its segment first and the one that ends the segment before it
// second; here a segment begins at its first point's out handle.
void FillShape(CBezierPath* path, const std::vector<ShapePoint>& points, int mode, double length) {
    // Held for the whole fill, so building a shape adds nothing to the undo history; the step that
    // records the shape is the one AddShapePath opens around the insertion.
    KTUndoSuppressor suppress;
    for (const ShapePoint& p : points) {
        auto* point = new CBezierControlPoint;
        point->SetPosition(CVector(p.x, p.y, 0.0));
        point->SetTangentMode(mode);
        // The swap in numbers: the circle's first point (-0.25, 0) has the first pair (0, 1),
        // which becomes its out direction and points up towards the next point (-s, s); the second
        // pair (0, -1) points back to the last point (-s, -s).
        point->SetOutDirection(CVector(p.inX, p.inY, 0.0));
        point->SetInDirection(CVector(p.outX, p.outY, 0.0));
        point->SetInLength(length);
        point->SetOutLength(length);
        point->SetSelected(true);
        point->EnableUndo();
        path->AddControlPoint(point);
    }
    // Closed after the last point is in, so that the final segment runs from it back to the first;
    // the length is updated last, when the points and the closed flag are final.
    path->SetClosed(true);
    path->UpdateLength();
}

// Corner points without handles, the template's directions.
void FillCorners(CBezierPath* path, const std::vector<std::pair<double, double>>& positions) {
    // All corners get the same directions, out (0, 1) and in (0, -1); the handle length is 0 and
    // the mode has no handles, so a table of plain positions is enough.
    std::vector<ShapePoint> points;
    for (const auto& [x, y] : positions)
        points.push_back({x, y, 0.0, 1.0, 0.0, -1.0});
    FillShape(path, points, CBezierControlPoint::noHandles, 0.0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shapes

void CBezierObjectEditorView::MakeCircleShape(CBezierPath* path) {
    // Eight points 45 degrees apart on a circle of radius 0.25, clockwise from the left with y up.
    // The diagonal ones lie at s = 0.25 * 0.7071, about 0.1768, on both axes.
    const double s = 0.25 * std::sin(std::numbers::pi / 4.0);
    FillShape(path,
              {
                  {-0.25, 0.0, 0, 1, 0, -1},
                  {-s, s, kD, kD, -kD, -kD},
                  {0.0, 0.25, 1, 0, -1, 0},
                  {s, s, kD, -kD, -kD, kD},
                  {0.25, 0.0, 0, -1, 0, 1},
                  {s, -s, -kD, -kD, kD, kD},
                  {0.0, -0.25, -1, 0, 1, 0},
                  {-s, -s, -kD, kD, kD, -kD},
              },
              CBezierControlPoint::smooth, 0.06903559375);
}

// Three points for each corner, clockwise from the left edge. The straight sides need no points of
// their own: at (-0.125, 0.25) and (0.125, 0.25) the facing handles both lie along y = 0.25, so
// the segment between them stays straight.
void CBezierObjectEditorView::MakeRoundedRectShape(CBezierPath* path) {
    // The middle of a corner arc of radius 0.125 around (0.125, 0.125): 0.125 + 0.0884, about
    // 0.2134. Changing the corner radius means changing this value, the table and the handle
    // length together.
    const double b = 0.125 + 0.125 * std::sin(std::numbers::pi / 4.0);
    FillShape(path,
              {
                  {-0.25, 0.125, 0, 1, 0, -1},
                  {-b, b, kD, kD, -kD, -kD},
                  {-0.125, 0.25, 1, 0, -1, 0},
                  {0.125, 0.25, 1, 0, -1, 0},
                  {b, b, kD, -kD, -kD, kD},
                  {0.25, 0.125, 0, -1, 0, 1},
                  {0.25, -0.125, 0, -1, 0, 1},
                  {b, -b, -kD, -kD, kD, kD},
                  {0.125, -0.25, -1, 0, 1, 0},
                  {-0.125, -0.25, -1, 0, 1, 0},
                  {-b, -b, -kD, kD, kD, -kD},
                  {-0.25, -0.125, 0, 1, 0, -1},
              },
              CBezierControlPoint::smooth, 0.03519403725);
}

// Tips and notches alternate, clockwise from the upper tip. The table is symmetric about x = 0, so
// a change to one point needs the same change to its partner with the opposite x.
void CBezierObjectEditorView::MakeStarShape(CBezierPath* path) {
    FillCorners(path, {{0, 0.25},
                       {0.0595, 0.0595},
                       {0.25, 0.0595},
                       {0.095, -0.0595},
                       {0.155, -0.25},
                       {0, -0.1315},
                       {-0.155, -0.25},
                       {-0.095, -0.0595},
                       {-0.25, 0.0595},
                       {-0.0595, 0.0595}});
}

// With c = 1/12 each arm is 2c = 1/6 wide, one third of the shape's full extent of 0.5.
void CBezierObjectEditorView::MakeCrossShape(CBezierPath* path) {
    const double c = 1.0 / 12.0;
    FillCorners(path, {{c, 0.25},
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
                       {-c, 0.25}});
}

// Points towards positive x and starts at the tip. Its corners run counterclockwise, the other way
// round from the other shapes here.
void CBezierObjectEditorView::MakeArrowShape(CBezierPath* path) {
    FillCorners(path, {{0.25, 0},
                       {0, 0.25},
                       {0, 0.125},
                       {-0.25, 0.125},
                       {-0.25, -0.125},
                       {0, -0.125},
                       {0, -0.25}});
}

// The corners lie on a circle of radius 0.25 and run clockwise from the top. Four sides give 90,
// 0, -90 and -180 degrees, a square standing on its corner. The 360.0 keeps the division in
// floating point, so seven sides step by 51.43 degrees rather than a truncated 51.
void CBezierObjectEditorView::MakePolygonShape(CBezierPath* path, int sides) {
    std::vector<std::pair<double, double>> positions;
    for (int i = 0; i < sides; ++i) {
        const double a = (90.0 - i * 360.0 / sides) * std::numbers::pi / 180.0;
        positions.emplace_back(0.25 * std::cos(a), 0.25 * std::sin(a));
    }
    FillCorners(path, positions);
}

// Reads the number of sides from the tool bar of the main frame. A triangle is the fallback when
// there is no application object, no main frame or no bar.
int CBezierObjectEditorView::PolygonSides() const {
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    CBezierToolbar* bar = frame != nullptr ? frame->GetBezierToolbar() : nullptr;
    return bar != nullptr ? bar->GetNumberOfSides() : 3;
}

void CBezierObjectEditorView::RunShapeCommand(int id) {
    // Run first because it ends a drawing in progress: a path being drawn may be closed and
    // dropped there, and the edit mode becomes select, before the new shape arrives.
    OnEditorCommand(cmd::kSelectMode);
    CBezierPath* path = nullptr;
    {
        KTUndoSuppressor suppress;
        path = new CBezierPath;
    }
    switch (id) {
    case cmd::kShapeCircle:
        MakeCircleShape(path);
        break;
    case cmd::kShapeRoundedRect:
        MakeRoundedRectShape(path);
        break;
    case cmd::kShapeStar:
        MakeStarShape(path);
        break;
    case cmd::kShapeCross:
        MakeCrossShape(path);
        break;
    case cmd::kShapeArrow:
        MakeArrowShape(path);
        break;
    // Reached for the polygon command, the one shape id OnEditorCommand passes on that has no case
    // of its own here.
    default:
        MakePolygonShape(path, PolygonSides());
        break;
    }
    // Hands the path over: AddShapePath either puts it into the outline or frees it, so it must
    // not be freed here.
    AddShapePath(path);
}

void CBezierObjectEditorView::AddShapePath(CBezierPath* path) {
    // CreateDefaultObject returns with its undo step still open. The flag remembers this, so that
    // the matching EndStep at the bottom closes it and a single undo takes back both the new
    // object and its first path.
    const bool created = m_editedObject == nullptr && CreateDefaultObject();
    DeselectAll();
    // Still null for a group in which no outline has been picked; there is then nowhere to put the
    // path and it is freed.
    if (m_outline != nullptr) {
        // The name counts from 1: in an outline that already holds two paths the new one becomes
        // number 3. This has to be read before AddTail raises the count.
        PrepareNewPath(path, m_outline->GetCount() + 1);
        BeginUndoStepById(kAddPathStepId, this);
        m_outline->AddTail(path);
        m_outline->SetOutlineModified();
        UndoManager::EndStep();
        UpdateTimeLineKeys();
        RefreshTimeLine();
        // SelectWholePath works on the hit path, so this must be set before the call. The call
        // also toggles the box, which is why a box still marked as shown would be switched off
        // instead of on.
        m_hitPath = path;
        // The new path gets the box, whether or not the last one had it.
        m_state &= ~kBoxShown;
        SelectWholePath(false);
        Redraw();
    } else {
        FreePath(path);
    }
    if (created)
        UndoManager::EndStep();
}

// ---------------------------------------------------------------------------------------------
// The clipboard

void CBezierObjectEditorView::CopyPath() {
    // The box is allowed only while the selection is one whole path, so a partial selection or one
    // spread over several paths copies nothing.
    if (!(m_state & kBoxAllowed) || m_transformPath == nullptr)
        return;
    // Starts the staircase of centred pastes anew for each copied path.
    m_pasteOffset = CVector(0.0, 0.0, 0.0);
    PutBlockOnClipboard(kFormatPath, BuildPathBlock(m_transformPath));
}

void CBezierObjectEditorView::PastePath(bool centred) {
    wxBusyCursor busy;
    CBezierPath* path = ReadPathFromClipboard();
    if (path == nullptr)
        return;
    // A path without points has no bounds to centre and nothing to select, so it is dropped before
    // the selection is touched.
    if (path->GetPointCount() == 0) {
        FreePath(path);
        return;
    }
    DeselectAll();
    {
        KTUndoSuppressor suppress;
        // Every contour is a path of its own here: no sub-path words.
        for (KTPosition pos = path->GetPoints()->GetHeadPosition(); pos;) {
            CBezierControlPoint* point = path->GetPoints()->GetNextPoint(pos);
            point->SetStartsSubPath(false);
            point->SetClosesSubPath(false);
        }
        // Pasting in place skips this block: the path keeps its copied coordinates and the running
        // offset stays as it was.
        if (centred) {
            CVector minimum, maximum;
            path->GetBounds(minimum, maximum);
            path->Translate(CVector(-(minimum.x + maximum.x) / 2.0, -(minimum.y + maximum.y) / 2.0, 0.0));
            // The step is a twentieth of the larger side. A path 0.4 wide and 0.2 high gives 0.02,
            // so repeated pastes put its centre at (0.02, 0.02), then (0.04, 0.04), and so on
            // until the next copy.
            const float s = float(0.05 * std::max(std::fabs(maximum.x - minimum.x), std::fabs(maximum.y - minimum.y)));
            // The offset stays in the editor's plane.
            m_pasteOffset = m_pasteOffset + CVector(s, s, 0.0);
            path->Translate(m_pasteOffset);
        }
        path->UpdateLength();
    }
    AddShapePath(path);
    PaintNow();
    RefreshTimeLine();
}

// ---------------------------------------------------------------------------------------------
// Commands

void CBezierObjectEditorView::SetTangentModeOfOutline(int id) {
    // While adding, the command chooses the kind of the points still to come and leaves existing
    // ones alone.
    if (m_editMode == kAddMode) {
        m_newPointKind = NewPointKindOfCommand(id);
        return;
    }
    if (m_editMode != kSelectMode || m_outline == nullptr)
        return;
    const int mode = TangentModeOfCommand(id);
    // One step for the whole selection, however many paths it spans.
    BeginUndoStepById(kTangentStepId, this);
    ForEachPath([&](CBezierPath* path) {
        for (KTPosition pos = path->GetFirstSelectedPosition(); pos; pos = path->GetNextSelectedPosition(pos)) {
            CBezierControlPoint* point = path->GetPoints()->GetPoint(pos);
            // Must be read before the mode is set. A point that just went from no handles to
            // smooth has its handles clamped; one that already had handles keeps theirs as
            // SetTangentMode leaves them.
            const bool hadNoHandles = point->GetTangentMode() == CBezierControlPoint::noHandles;
            point->SetTangentMode(mode);
            if (id == cmd::kTangentSmooth && hadNoHandles)
                ClampHandles(point);
        }
        path->UpdateLength();
        return true;
    });
    UndoManager::EndStep();
    Redraw();
    if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr)
        m_pointProperties->Refresh();
}

// Carries out the commands this view treats differently and passes the rest to the base. Undo,
// redo and the animate toggle go to the base first, because the work done here afterwards depends
// on the state it leaves behind.
void CBezierObjectEditorView::OnEditorCommand(int id) {
    switch (id) {
    case cmd::kClosePath:
        // A toggle that needs at least three points. Reopening keeps the path as the one being
        // drawn, so further points go on extending it; closing lets go of it, so the next point
        // added elsewhere starts a new path.
        if (m_drawnPath != nullptr && m_drawnPath->GetPointCount() > 2) {
            if (m_drawnPath->IsClosed()) {
                m_drawnPath->SetClosed(false);
            } else {
                m_drawnPath->SetClosed(true);
                m_drawnPath->UpdateLength();
                m_drawnPath = nullptr;
            }
            Redraw();
        }
        break;
    case cmd::kTangentSmooth:
    case cmd::kTangentCorner:
    case cmd::kTangentHandles:
        SetTangentModeOfOutline(id);
        break;
    case cmd::kSelectAllPoints:
        if (m_editMode != kSelectMode) {
            platform::Beep();
            break;
        }
        ForEachPath([](CBezierPath* path) {
            path->SelectAll();
            return true;
        });
        // Selecting everything allows the transform box when just one path has points. With two
        // such paths the check fails and the box stays off.
        CheckWholeSubpathSelected();
        UpdateCurrentPoint();
        Redraw();
        break;
    case cmd::kSelectMode:
        // For this kind of point, leaving add mode finishes the drawing: three or more points are
        // closed into a loop, fewer stay open, and in both cases the path stops being the drawn
        // one.
        if (m_drawnPath != nullptr && m_editMode == kAddMode && m_newPointKind == 2) {
            if (m_drawnPath->GetPointCount() > 2 && !m_drawnPath->IsClosed()) {
                m_drawnPath->SetClosed(true);
                m_drawnPath->UpdateLength();
            }
            m_drawnPath = nullptr;
            Redraw();
        }
        m_editMode = kSelectMode;
        UpdateCursor();
        break;
    case cmd::kAnimateToggle:
        CBezierPathEditorView::OnEditorCommand(id);
        ForEachPath([&](CBezierPath* path) {
            KTUndoSuppressor suppress;
            // Queried after the base has handled the toggle, so the paths take the mode the
            // document has now.
            CAppDoc* doc = GetAppDoc();
            if (doc != nullptr && doc->IsAnimateMode())
                path->SetAnimateMode();
            else
                path->ClearAnimateMode();
            return true;
        });
        break;
    case cmd::kShapeCircle:
    case cmd::kShapeRoundedRect:
    case cmd::kShapeStar:
    case cmd::kShapeCross:
    case cmd::kShapeArrow:
    case cmd::kShapePolygon:
        RunShapeCommand(id);
        break;
    case cmd::kCopyPath:
        CopyPath();
        break;
    case cmd::kPastePath:
    case cmd::kPastePathInPlace:
        PastePath(id == cmd::kPastePath);
        break;
    // Caught here so that it does not reach the base; OnUpdateEditorCommand keeps the command
    // disabled.
    case cmd::kDeleteAllPoints:
        break;
    case cmd::kEditorUndo:
    case cmd::kEditorRedo:
        CBezierPathEditorView::OnEditorCommand(id);
        // Undo or redo may have taken a path out of the outline or emptied it. HoldsPath must come
        // first: it only compares addresses, so the point count is read from a path known to be
        // still there.
        if (m_drawnPath != nullptr && (!HoldsPath(m_drawnPath) || m_drawnPath->GetPointCount() == 0))
            m_drawnPath = nullptr;
        if (m_hitPath != nullptr && !HoldsPath(m_hitPath))
            m_hitPath = nullptr;
        if (m_transformPath != nullptr && !HoldsPath(m_transformPath))
            m_transformPath = nullptr;
        break;
    default:
        CBezierPathEditorView::OnEditorCommand(id);
        break;
    }
}

void CBezierObjectEditorView::OnUpdateEditorCommand(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    switch (id) {
    case cmd::kClosePath:
        if (m_drawnPath == nullptr) {
            event.Enable(false);
            event.Check(false);
            break;
        }
        // Deleting points can leave a closed path with fewer than three. It is reopened here,
        // outside the undo history, while the button's state is being worked out.
        if (m_drawnPath->GetPointCount() < 3 && m_drawnPath->IsClosed()) {
            KTUndoSuppressor suppress;
            m_drawnPath->SetClosed(false);
            Redraw();
            event.Enable(false);
            event.Check(false);
            break;
        }
        event.Enable(true);
        event.Check(m_drawnPath->IsClosed());
        break;
    case cmd::kTangentSmooth:
    case cmd::kTangentCorner:
    case cmd::kTangentHandles:
        if (m_editMode == kSelectMode) {
            const int mode = TangentModeOfCommand(id);
            // The flag for all starts true and would stay so without a selection, hence the check
            // mark needs both. One smooth and one corner point give an enabled but unchecked
            // button.
            bool any = false, all = true;
            ForEachPath([&](CBezierPath* path) {
                for (KTPosition pos = path->GetFirstSelectedPosition(); pos;
                     pos = path->GetNextSelectedPosition(pos)) {
                    any = true;
                    all = all && path->GetPoints()->GetPoint(pos)->GetTangentMode() == mode;
                }
                return true;
            });
            event.Enable(any);
            event.Check(any && all);
        } else if (m_editMode == kAddMode) {
            if (id != cmd::kTangentSmooth)
                event.Enable(true);
            event.Check(m_newPointKind == NewPointKindOfCommand(id));
        }
        break;
    case cmd::kSelectAllPoints: {
        bool any = false;
        ForEachPath([&](CBezierPath* path) {
            // The walk stops at the first path that has a point, since one is enough to enable the
            // command.
            any = path->GetPointCount() > 0;
            return !any;
        });
        event.Enable(any);
        break;
    }
    case cmd::kShapeCircle:
    case cmd::kShapeRoundedRect:
    case cmd::kShapeStar:
    case cmd::kShapeCross:
    case cmd::kShapeArrow:
    case cmd::kShapePolygon:
        event.Enable(true);
        break;
    case cmd::kCopyPath:
        event.Enable((m_state & kBoxAllowed) != 0);
        break;
    case cmd::kToggleTransformBox:
        event.Enable((m_state & kBoxAllowed) != 0);
        event.Check((m_state & kBoxShown) != 0);
        break;
    case cmd::kAddPointsMode:
        // Refused when an object is loaded but none of its outlines is active, as in a group
        // before one is picked, because a new point would have no outline to go to.
        event.Enable(m_editedObject == nullptr || m_outline != nullptr);
        event.Check(m_editMode == kAddMode);
        break;
    case cmd::kDeleteAllPoints:
        event.Enable(false);
        break;
    default:
        CBezierPathEditorView::OnUpdateEditorCommand(event);
        break;
    }
}

// Keeps the paths in step with the time line. A finished key edit only needs a redraw; a dragged
// marker or a newly set frame moves the document and all paths of the active outline to that time.
void CBezierObjectEditorView::OnTimeLineNotify(int code) {
    if (code == CAnimationTimeLine::kEditFinished) {
        Redraw();
        return;
    }
    if (code != CAnimationTimeLine::kMarkerDragged && code != CAnimationTimeLine::kFrameSet)
        return;
    if (m_outline == nullptr)
        return;
    CAppDoc* doc = GetAppDoc();
    CAnimationToolbar* bar = doc != nullptr ? doc->GetAnimationToolbar() : nullptr;
    CAnimationTimeLine* timeLine = bar != nullptr ? bar->GetTimeLine() : nullptr;
    // Without a time line the paths are set to time 0 and the document's time is left alone.
    double t = 0.0;
    if (timeLine != nullptr) {
        t = timeLine->GetCurrentFrame();
        doc->SetTime(t);
    }
    ForEachPath([&](CBezierPath* path) {
        // Moving through time changes the paths' shapes but is no edit, so it must not fill the
        // undo history.
        KTUndoSuppressor suppress;
        path->SetTime(t);
        return true;
    });
    // Painting at once lets the outlines follow the marker during the drag; a single jump can wait
    // for the ordinary redraw.
    if (code == CAnimationTimeLine::kMarkerDragged)
        PaintNow();
    else
        Redraw();
}
