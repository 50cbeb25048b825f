// CBezierObjectEditorView: loading objects and outlines, fitting, adding and deleting points, hit tests,
// the selection and the drawing of the outlines.

#include "editors/CBezierObjectEditorView.h"

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "app/CUserPreferences.h"
#include "editors/BezierEditorCommandIds.h"
#include "editors/CAnimationTimeLine.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CPointPropertiesDialog.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierObject.h"
#include "geometry/CExtrusionOutline.h"
#include "scene/CKeyFrameList.h"
#include "scene/CSceneObject.h"

#include <wx/window.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr unsigned kUnnamedOutlineId = 131;
constexpr unsigned kNoOutlineId = 132;
constexpr unsigned kAddPointStepId = 6100;
constexpr unsigned kMovePointsStepId = 6101;
constexpr unsigned kDeletePointsStepId = 6102;
constexpr unsigned kMoveHandleStepId = 6103;
constexpr unsigned kNewObjectStepId = 6144;

// Null in gives null out, as does an object of another class, so callers use the result both as
// the test and as the pointer. The runtime class check is what makes the static cast valid.
CBezierObject* AsBezierObject(C3DObject* object) {
    return object != nullptr && object->IsKindOf(KT_RUNTIME_CLASS(CBezierObject))
               ? static_cast<CBezierObject*>(object)
               : nullptr;
}

// Tells whether both handles of a point would stay inside the editing square after a move. The
// offset is in thousandths of a model unit, and the square is tested in the same thousandths: dx =
// 10 moves a handle by 0.01, and a handle ending at 0.3 is tested as 300.
bool HandlesInside(const CBezierControlPoint* point, int dx, int dy) {
    const CVector d(dx / 1000.0, dy / 1000.0, 0.0);
    return CBezierPathEditorView::IsInsideEditingSquare((point->GetInHandle() + d) * 1000.0) &&
           CBezierPathEditorView::IsInsideEditingSquare((point->GetOutHandle() + d) * 1000.0);
}

} // namespace

CBezierObjectEditorView::CBezierObjectEditorView() {
    // The base constructor has already set up the state. This view draws no lathe axis, and the
    // box stays forbidden until a whole path is selected.
    m_state &= ~(kDrawLatheAxis | kBoxAllowed);
}

CBezierObjectEditorView::~CBezierObjectEditorView() = default;

// Visits the outline of the edited object itself, then those of its direct children; deeper levels
// are not searched. The visitor has no way to stop the walk, unlike the one given to ForEachPath,
// which ends it by returning false.
template <class F> void CBezierObjectEditorView::ForEachOutline(F visit) const {
    C3DObject* object = m_editedObject;
    if (object == nullptr)
        return;
    if (CBezierObject* bezier = AsBezierObject(object)) {
        if (bezier->GetOutline() != nullptr)
            visit(bezier, bezier->GetOutline());
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        if (CBezierObject* child = AsBezierObject(object->GetChildAt(i)))
            if (child->GetOutline() != nullptr)
                visit(child, child->GetOutline());
}

// Builds the name from the path's place and the outline's title, such as "Path 3 (Logo)", and uses
// it as the description too. The title must therefore be set before paths are named. Renaming
// stays out of the undo history.
void CBezierObjectEditorView::NamePath(CBezierPath* path, int position) const {
    KTString name;
    name.Format("Path %u (%s)", unsigned(position), m_title.GetString());
    KTUndoSuppressor suppress;
    path->SetDescription(name);
    path->SetName(name);
}

// Makes a new path fit for the active outline before it is added: undo enabled, named by position,
// in the document's animate mode and at the time line's current frame. Otherwise it could stand at
// another time than the paths beside it.
void CBezierObjectEditorView::PrepareNewPath(CBezierPath* path, int position) {
    path->EnableUndo();
    NamePath(path, position);
    CAppDoc* doc = GetAppDoc();
    KTUndoSuppressor suppress;
    if (doc != nullptr && doc->IsAnimateMode())
        path->SetAnimateMode();
    else
        path->ClearAnimateMode();
    if (doc != nullptr)
        if (CAnimationToolbar* bar = doc->GetAnimationToolbar())
            if (CAnimationTimeLine* timeLine = bar->GetTimeLine())
                path->SetTime(timeLine->GetCurrentFrame());
}

// ---------------------------------------------------------------------------------------------
// The point-properties window and the time line

void CBezierObjectEditorView::ReshowPointProperties() {
    // Shows the window again without taking the focus from the editor, then gives it the current
    // point and path, which may have changed meanwhile. Nothing happens unless the state says it
    // should be visible.
    if (!(m_state & kPointPropertiesShown) || m_pointProperties == nullptr)
        return;
    m_pointProperties->ShowWithoutActivating();
    m_pointProperties->SetPoint(m_currentPoint, m_transformPath);
}

// Hands the time line one key list for each path, in path order. Call it whenever paths come or
// go, otherwise the time line goes on showing the lists of the former set. With no paths it gets
// an empty array.
void CBezierObjectEditorView::UpdateTimeLineKeys() {
    CAppDoc* doc = GetAppDoc();
    CAnimationToolbar* bar = doc != nullptr ? doc->GetAnimationToolbar() : nullptr;
    CAnimationTimeLine* timeLine = bar != nullptr ? bar->GetTimeLine() : nullptr;
    if (timeLine == nullptr)
        return;
    CKeyFrameListArray lists;
    int index = 0;
    ForEachPath([&](CBezierPath* path) {
        lists.SetAtGrow(index++, reinterpret_cast<KTObject*>(path->GetKeys()));
        return true;
    });
    timeLine->SetKeyFrameLists(&lists, m_title, nullptr);
}

double CBezierObjectEditorView::GetPathAnimationEndTime() const {
    // The path that runs longest decides; without paths, or when none has a later end, the result
    // is 0.
    double end = 0.0;
    ForEachPath([&](CBezierPath* path) {
        end = std::max(end, path->GetAnimationEndTime());
        return true;
    });
    return end;
}

void CBezierObjectEditorView::ScalePathKeyTimes(double factor) {
    // One factor for all paths, so that their keys keep their timing relative to each other.
    ForEachPath([&](CBezierPath* path) {
        path->ScaleKeyTimes(factor);
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Loading

void CBezierObjectEditorView::ClearEditedPath() {
    // Forgets the outline and the pointers into it and empties the time line; nothing is freed, as
    // the outline belongs to its object. Selected points are not deselected here, so SetOutline
    // does that first, while the outline can still be walked.
    m_state &= ~(kBoxAllowed | kBoxShown);
    m_outline = nullptr;
    m_drawnPath = nullptr;
    m_hitPath = nullptr;
    m_transformPath = nullptr;
    m_insertTarget = nullptr;
    Redraw();
    m_title.LoadString(kNoOutlineId);
    if (CAppDoc* doc = GetAppDoc())
        if (CAnimationToolbar* bar = doc->GetAnimationToolbar())
            if (CAnimationTimeLine* timeLine = bar->GetTimeLine()) {
                CKeyFrameListArray empty;
                timeLine->SetKeyFrameLists(&empty, m_title, nullptr);
            }
}

// Replaces the object being edited, holding one reference to it for as long as it stays. The new
// object is fitted to the editor first and its outline loaded afterwards. Setting the same object
// again does nothing, so it is not fitted twice; null empties the editor.
void CBezierObjectEditorView::SetEditedObject(C3DObject* object) {
    if (object != nullptr && object == m_editedObject)
        return;
    KTUndoSuppressor suppress;
    if (object != nullptr) {
        if (m_editedObject != nullptr) {
            m_editedObject->Release();
            m_editedObject = nullptr;
        } else {
            // Runs only when the editor had no object before: a background set up in the empty
            // editor then goes to the first object.
            CopyBackgroundToObject(object);
        }
        m_editedObject = object;
        object->AddRef();
        FitOutlines();
        if (CBezierObject* bezier = AsBezierObject(object)) {
            m_state &= ~kGroupMode;
            const KTString name = object->GetDescription();
            SetOutline(bezier->GetOutline(), &name);
        } else {
            // Any other kind of object is treated as a group: its children's outlines can be seen,
            // but none is active until one is picked by a double click.
            m_state |= kGroupMode;
            SetOutline(nullptr, nullptr);
        }
        LoadObjectBackground(object);
        Redraw();
        return;
    }
    if (m_editedObject != nullptr) {
        m_editedObject->Release();
        m_editedObject = nullptr;
    }
    m_state &= ~kGroupMode;
    SetOutline(nullptr, nullptr);
    // Must follow SetOutline, which switches to select mode when given no outline. An empty editor
    // is meant to be ready for the first point.
    m_editMode = kAddMode;
    ResetBackground();
    Redraw();
}

void CBezierObjectEditorView::SetOutline(CExtrusionOutline* outline, const KTString* name) {
    // Only a repeated real outline is skipped. A repeated null goes through and resets the editor
    // once more.
    if (m_outline != nullptr && outline == m_outline)
        return;
    // Has to run before ClearEditedPath, which drops the outline through which the selected points
    // are reached.
    if (m_outline != nullptr)
        DeselectAll();
    ClearEditedPath();
    m_outline = outline;
    // The title is set after ClearEditedPath, which loads a text of its own into it, and before
    // the paths are named from it. The name passed in must therefore not be m_title itself.
    if (name != nullptr)
        m_title = *name;
    else
        m_title.LoadString(kUnnamedOutlineId);
    if (outline != nullptr) {
        int position = 0;
        bool anyPoint = false;
        ForEachPath([&](CBezierPath* path) {
            NamePath(path, ++position);
            anyPoint = anyPoint || path->GetPointCount() > 0;
            return true;
        });
        UpdateTimeLineKeys();
        RefreshTimeLine();
        UpdateCurrentPoint();
        // An outline that already has points opens for selecting, one without any opens for
        // drawing.
        if (anyPoint)
            OnEditorCommand(cmd::kSelectMode);
        else
            m_editMode = kAddMode;
    } else {
        OnEditorCommand(cmd::kSelectMode);
        RefreshTimeLine();
    }
    Redraw();
}

// Brings the outlines to the editor's size and RestoreOutlines takes them back. A single object
// does its own fit; a group gets one common centre and scale, so that its children keep their
// places relative to each other.
void CBezierObjectEditorView::FitOutlines() {
    if (m_editedObject == nullptr)
        return;
    KTUndoSuppressor suppress;
    if (CBezierObject* bezier = AsBezierObject(m_editedObject)) {
        if (bezier->GetOutline() != nullptr)
            bezier->ApplyOutlineFit();
        return;
    }
    // The box starts inside out so that the first outline sets it and the following ones widen it.
    // If no outline is found the extent comes out negative and the scale falls back to 1.
    CVector minimum(2e10, 2e10, 0.0), maximum(-2e10, -2e10, 0.0);
    ForEachOutline([&](CBezierObject*, CExtrusionOutline* outline) { outline->GetBounds(minimum, maximum, false); });
    m_groupCentre = CVector((minimum.x + maximum.x) / 2.0, (minimum.y + maximum.y) / 2.0, 0.0);
    const double extent = std::max(maximum.x - minimum.x, maximum.y - minimum.y);
    // A group reaching from (0, 0) to (4, 2) has its centre at (2, 1) and extent 4, so the scale
    // is 0.25 and x then runs from -0.5 to 0.5.
    m_groupScale = extent > 0.0 ? 1.0 / extent : 1.0;
    // Only shrinking is allowed. An extent of 0.5 would ask for a factor of 2 and gets 1, so a
    // small group is centred but not enlarged; a factor below 1e-10 is ignored as well.
    if (m_groupScale > 1.0 || m_groupScale < 1e-10)
        m_groupScale = 1.0;
    ForEachOutline([&](CBezierObject*, CExtrusionOutline* outline) {
        outline->TranslatePaths(CVector(-m_groupCentre.x, -m_groupCentre.y, -m_groupCentre.z));
        outline->Scale(m_groupScale);
    });
}

// Undoes FitOutlines and hides the box. It must run while the fitted object is still the edited
// one, because the next fit of a group overwrites the centre and scale it relies on.
void CBezierObjectEditorView::RestoreOutlines() {
    m_state &= ~kBoxShown;
    if (m_editedObject == nullptr)
        return;
    KTUndoSuppressor suppress;
    if (CBezierObject* bezier = AsBezierObject(m_editedObject)) {
        if (bezier->GetOutline() != nullptr)
            bezier->RemoveOutlineFit();
        return;
    }
    ForEachOutline([&](CBezierObject* child, CExtrusionOutline* outline) {
        // The reverse of the fit in reverse order: scale first, then move. With centre (2, 1) and
        // scale 0.25, the point (4, 2) was stored as (0.5, 0.25); it becomes (2, 1) again and then
        // (4, 2).
        outline->Scale(1.0 / m_groupScale);
        outline->TranslatePaths(m_groupCentre);
        // Pruning and rebuilding wait until the outline has its real coordinates back, since the
        // object is built from them.
        child->PruneOutlineAndMarkDirty();
        child->Rebuild();
    });
}

// Creates an object with the user's preferred bevel and depth, inserts it into the document and
// starts editing it. True means an undo step is open that the caller must end; false, when there
// is no document or scene, means none was opened.
bool CBezierObjectEditorView::CreateDefaultObject() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr || doc->GetScene() == nullptr)
        return false;
    auto* object = new CBezierObject;
    {
        KTUndoSuppressor suppress;
        const CUserPreferences& prefs = GetKalvoApp()->GetPreferences();
        object->SetBevelDepth(prefs.bevelDepth);
        object->SetBevelStyle(uint32_t(prefs.bevelStyle));
        object->SetSize(CVector(1.0, 1.0, prefs.extrusionDepth));
        object->SetObjectFlagBits(C3DObject::kHasContent);
    }
    // Left open: the caller ends it once the first point or path is in.
    BeginUndoStepById(kNewObjectStepId, this);
    // Both values are read before the insertion, which makes the scene non-empty and could
    // otherwise hide that this was its first object.
    const bool fitBefore = doc->GetFirstInsertionFlag() != 0;
    const bool emptyScene = doc->GetScene()->GetChildCount() == 0;
    doc->InsertNewObject(object, false);
    if (fitBefore || emptyScene)
        doc->SetFirstInsertionFlag(1);
    SetEditedObject(object);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Adding and deleting points

bool CBezierObjectEditorView::AddControlPoint(CBezierControlPoint* point) {
    // Takes one of three routes: into the path under the pointer, onto the end of the path being
    // drawn, or into a new path that becomes the drawn one. The result tells whether the point
    // itself ended up in a path, and only then is it selected.
    bool added = false;
    const auto afterAdd = [&](CBezierPath* path) {
        if (point->GetTangentMode() != CBezierControlPoint::noHandles) {
            ClampHandles(point);
            // When the path has just reached two points, the first one has its handles clamped
            // too; later additions clamp only the new point.
            if (path->GetPointCount() == 2)
                ClampHandles(path->GetPoints()->GetPoint(path->GetPoints()->GetHeadPosition()));
        }
        if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr)
            m_pointProperties->SetPoint(point, path);
    };
    // A hit test can leave the hit path pointing into another outline of the group. Inserting is
    // allowed only if the path belongs to the active outline.
    bool ownTarget = false;
    ForEachPath([&](CBezierPath* path) {
        ownTarget = ownTarget || path == m_hitPath;
        return !ownTarget;
    });
    if ((m_state & kOverInsertTarget) && ownTarget && m_insertTarget != nullptr) {
        BeginUndoStepById(kAddPointStepId, this);
        const int inserted = m_hitPath->InsertPoint(point, m_insertTarget, 1.0 / m_scale);
        UndoManager::EndStep();
        // A nonzero result alone does not prove that the point was taken, so the path is searched
        // for it as well.
        if (inserted != 0 && CBezierPath::IndexOfPoint(m_hitPath->GetPoints(), point) >= 0) {
            added = true;
            m_transformPath = m_hitPath;
            afterAdd(m_hitPath);
        } else if (m_hitPath == m_drawnPath) {
            // The path closed itself on its first point instead.
            m_drawnPath = nullptr;
        }
    } else if (m_drawnPath != nullptr) {
        BeginUndoStepById(kAddPointStepId, this);
        // Each appended point is an undo step of its own, so a drawing can be taken back point by
        // point.
        added = m_drawnPath->AppendPoint(point) != 0;
        UndoManager::EndStep();
        if (added) {
            m_transformPath = m_drawnPath;
            afterAdd(m_drawnPath);
        }
    } else if (m_outline != nullptr) {
        ForEachPath([](CBezierPath* path) {
            path->DeselectAll();
            return true;
        });
        auto* path = new CBezierPath;
        PrepareNewPath(path, m_outline->GetCount() + 1);
        // Makes the new path the drawn one, so that the following points are appended to it by the
        // branch above.
        m_drawnPath = path;
        // The step covers both the new path and its first point, so one undo removes them together
        // and leaves no empty path behind.
        BeginUndoStepById(kAddPointStepId, this);
        m_outline->AddTail(path);
        m_outline->SetOutlineModified();
        m_transformPath = path;
        added = path->AppendPoint(point) != 0;
        UndoManager::EndStep();
        if (added)
            afterAdd(path);
    }
    if (added)
        point->SetSelected(true);
    // Done even when the point was not added, since a path may still have been closed or created
    // on the way.
    UpdateTimeLineKeys();
    RefreshTimeLine();
    return added;
}

void CBezierObjectEditorView::DeleteSelectedPoints() {
    // The box is put away before anything is deleted, because it belongs to a whole path that may
    // be about to lose its points.
    m_state &= ~kBoxAllowed;
    m_transformPath = nullptr;
    if (m_state & kBoxShown)
        OnEditorCommand(cmd::kSelectMode);
    m_state &= ~kBoxShown;
    if (m_outline != nullptr) {
        BeginUndoStepById(kDeletePointsStepId, this);
        ForEachPath([](CBezierPath* path) {
            if (path->GetFirstSelectedPosition() != nullptr)
                path->DeleteSelectedPoints();
            return true;
        });
        // Paths that have become invalid are removed, but not in add mode, where a path with too
        // few points may simply be unfinished. The removal lies inside the step, so undo brings
        // back the points and their path together.
        if (m_editMode != kAddMode)
            CExtrusionOutline::RemoveInvalidPaths(*m_outline);
        UndoManager::EndStep();
        // A path being drawn that left the outline is no longer drawn.
        if (m_drawnPath != nullptr && !HoldsPath(m_drawnPath))
            m_drawnPath = nullptr;
        if (m_hitPath != nullptr && !HoldsPath(m_hitPath))
            m_hitPath = nullptr;
    }
    // The current point may have been among those deleted, so the pointer must not be kept.
    m_currentPoint = nullptr;
    if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr &&
        !(m_outline != nullptr && m_outline->IsEmpty()))
        m_pointProperties->SetPoint(nullptr, nullptr);
    UpdateTimeLineKeys();
    RefreshTimeLine();
}

bool CBezierObjectEditorView::HoldsPath(const CBezierPath* wanted) const {
    // Compares addresses without looking into the wanted path, so it may be asked about one that
    // has already left the outline.
    bool found = false;
    ForEachPath([&](CBezierPath* path) {
        found = path == wanted;
        return !found;
    });
    return found;
}

// ---------------------------------------------------------------------------------------------
// Hit tests

bool CBezierObjectEditorView::HitTestOutline(CExtrusionOutline* outline) {
    // Divided by the zoom so that the reach stays the same on the screen: 0.004 model units at
    // scale 1, 0.002 at scale 2.
    const double reach = 0.004 / m_scale;
    for (KTPosition pos = outline->GetHeadPosition(); pos;) {
        auto* path = dynamic_cast<CBezierPath*>(outline->GetNext(pos));
        if (path == nullptr || path->GetPointCount() == 0)
            continue;
        CBezierControlPointList* points = path->GetPoints();
        // The first point is tried before the segments. A click on it must report the head
        // position, since that is how a path being drawn can be closed on its own start.
        const CVector first = points->GetPoint(points->GetHeadPosition())->GetPosition();
        if (std::fabs(m_mousePosition.x - first.x) <= reach && std::fabs(m_mousePosition.y - first.y) <= reach) {
            m_insertTarget = points->GetHeadPosition();
            m_hitPath = path;
            return true;
        }
        // The segment search only where the box of the points and handles (which holds every segment),
        // widened by the reach, holds the pointer.
        CVector lo(2e10, 2e10, 0), hi(-2e10, -2e10, 0);
        // The handles must be counted in: a Bezier segment can bulge beyond its end points but
        // never leaves the hull of its points and handles.
        for (KTPosition at = points->GetHeadPosition(); at;) {
            const CBezierControlPoint* point = points->GetNextPoint(at);
            for (const CVector& v : {point->GetPosition(), point->GetInHandle(), point->GetOutHandle()}) {
                lo.x = std::min(lo.x, v.x), lo.y = std::min(lo.y, v.y);
                hi.x = std::max(hi.x, v.x), hi.y = std::max(hi.y, v.y);
            }
        }
        // At any positive scale the second value is the larger, 0.005 at scale 2. A wider margin
        // costs only an unneeded search, while a narrower one could skip a segment within reach.
        const double tolerance = std::max(reach, 0.01 / m_scale);
        if (m_mousePosition.x < lo.x - tolerance || m_mousePosition.x > hi.x + tolerance ||
            m_mousePosition.y < lo.y - tolerance || m_mousePosition.y > hi.y + tolerance)
            continue;
        if (KTPosition at = path->FindSegmentAt(m_mousePosition.x, m_mousePosition.y, 1.0 / m_scale)) {
            // The first path in outline order that is hit wins; later ones are not compared for
            // distance.
            m_insertTarget = at;
            m_hitPath = path;
            return true;
        }
    }
    return false;
}

// The active outline is tried first, so it wins where outlines overlap. A hit in another outline
// of the group is remembered with its owner's name, for a double click to switch to. After a miss
// the insert target keeps its old value and means nothing.
bool CBezierObjectEditorView::HitTestInsertTarget() {
    if (m_outline != nullptr && HitTestOutline(m_outline))
        return true;
    bool picked = false;
    ForEachOutline([&](CBezierObject* owner, CExtrusionOutline* outline) {
        // The walk over the outlines cannot be cut short, so once one is picked the remaining
        // visits return at once. The active outline is skipped because it has just been tested.
        if (picked || outline == m_outline || !HitTestOutline(outline))
            return;
        m_pickedOutline = outline;
        m_pickedName = owner->GetDescription();
        picked = true;
    });
    if (picked)
        return true;
    m_pickedOutline = nullptr;
    m_hitPath = nullptr;
    return false;
}

int CBezierObjectEditorView::HitTestPointOrHandle(int x, int y) {
    // Only reports what lies under the pointer, without changing the selection. A point's handles
    // count only while it is selected and has any, and they come before the point itself, which
    // would otherwise cover a short handle.
    int kind = kHitNothing;
    ForEachPath([&](CBezierPath* path) {
        for (KTPosition pos = path->GetPoints()->GetHeadPosition(); pos;) {
            CBezierControlPoint* point = path->GetPoints()->GetNextPoint(pos);
            if (point->IsSelected() && point->GetTangentMode() != CBezierControlPoint::noHandles) {
                if (HitsPosition(point->GetInHandle(), x, y))
                    kind = kHitInHandle;
                else if (HitsPosition(point->GetOutHandle(), x, y))
                    kind = kHitOutHandle;
            }
            if (kind == kHitNothing && HitsPosition(point->GetPosition(), x, y))
                kind = kHitPoint;
            if (kind != kHitNothing)
                return false;
        }
        return true;
    });
    return kind;
}

// ---------------------------------------------------------------------------------------------
// Selection

void CBezierObjectEditorView::DeselectAll() {
    // Besides the points this drops the current point, the transform path and the permission for
    // the box. Callers that want to keep a transform path have to set it afterwards. Whether the
    // box is shown is left for them to change.
    ForEachPath([](CBezierPath* path) {
        path->DeselectAll();
        return true;
    });
    m_state &= ~kBoxAllowed;
    m_currentPoint = nullptr;
    m_transformPath = nullptr;
    if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr)
        m_pointProperties->SetPoint(nullptr, nullptr);
}

// The first in path order, then in point order; null when nothing is selected.
CBezierControlPoint* CBezierObjectEditorView::GetFirstSelectedPoint() const {
    CBezierControlPoint* first = nullptr;
    ForEachPath([&](CBezierPath* path) {
        if (KTPosition pos = path->GetFirstSelectedPosition())
            first = path->GetPoints()->GetPoint(pos);
        return first == nullptr;
    });
    return first;
}

bool CBezierObjectEditorView::AnyPointSelected() {
    // Asking also clears the last hit kind, so this is not a plain query.
    m_hitKind = kHitNothing;
    return GetFirstSelectedPoint() != nullptr;
}

bool CBezierObjectEditorView::HoldsPoint(const CBezierControlPoint* point) const {
    // IndexOfPoint gives a negative result for a point that is not in the list, so the first path
    // with 0 or more ends the walk.
    bool found = false;
    ForEachPath([&](CBezierPath* path) {
        found = CBezierPath::IndexOfPoint(path->GetPoints(), point) >= 0;
        return !found;
    });
    return found;
}

void CBezierObjectEditorView::ResetScrollOrigin(int width, int height) {
    // Puts the model's origin in the middle of the window. The halves are whole numbers: a width
    // of 801 scrolls by -400.
    m_scrollX = -(width / 2);
    m_scrollY = -(height / 2);
}

bool CBezierObjectEditorView::CheckWholeSubpathSelected() {
    // Looks for a selection that is one whole path and nothing else. All 4 of 4 points in one path
    // qualify; 2 of 4 do not, nor do 4 of 4 together with a single point in another path. An empty
    // path has 0 of 0 selected and is kept out by the test for more than 0.
    CBezierPath* candidate = nullptr;
    bool rejected = false;
    bool selectionSeen = false;
    ForEachPath([&](CBezierPath* path) {
        const int selected = path->CountSelected();
        if (selected > 0) {
            if (selectionSeen) {
                rejected = true;
                return false;
            }
            selectionSeen = true;
        }
        if (selected == path->GetPointCount() && selected > 0) {
            if (candidate != nullptr) {
                rejected = true;
                return false;
            }
            candidate = path;
        }
        return true;
    });
    // A selection that is no longer one whole path allows neither the box nor a copy.
    if (rejected || candidate == nullptr) {
        m_state &= ~kBoxAllowed;
        return false;
    }
    // Set only on success; a failed check leaves the former transform path in place.
    m_transformPath = candidate;
    EnableTransformBox();
    return true;
}

void CBezierObjectEditorView::SelectWholePath(bool shift) {
    // Selects the path found by the last hit test and toggles the box on it. Without a hit path it
    // only clears the current point and the transform path.
    m_currentPoint = nullptr;
    m_transformPath = nullptr;
    if (m_hitPath != nullptr) {
        // With shift the selection in other paths is kept. The transform path has to be set after
        // this call, which clears it.
        if (!shift)
            DeselectAll();
        m_hitPath->SelectAll();
        m_transformPath = m_hitPath;
        CBezierControlPointList* points = m_hitPath->GetPoints();
        m_currentPoint = points->IsEmpty() ? nullptr : points->GetPoint(points->GetHeadPosition());
        m_state |= kBoxAllowed;
        // A true toggle: called while the box is shown, it hides the box again.
        ToggleTransformBox();
    }
    if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr)
        m_pointProperties->SetPoint(m_currentPoint, m_transformPath);
}

void CBezierObjectEditorView::UpdateCurrentPoint() {
    // A path with exactly one selected point supplies the current point; if a later path has
    // selected points too, it is taken back and the walk ends, as no single point stands for the
    // selection.
    m_currentPoint = nullptr;
    CBezierPath* currentPath = nullptr;
    ForEachPath([&](CBezierPath* path) {
        const int selected = path->CountSelected();
        if (selected == 0)
            return true;
        if (m_currentPoint != nullptr) {
            m_currentPoint = nullptr;
            currentPath = nullptr;
            return false;
        }
        if (selected == 1) {
            m_currentPoint = path->GetPoints()->GetPoint(path->GetFirstSelectedPosition());
            currentPath = path;
        }
        return true;
    });
    // While an outline is active, finding no current point leaves the transform path alone, so a
    // path selected as a whole stays the target of the box and of copying.
    if (currentPath != nullptr || m_outline == nullptr)
        m_transformPath = currentPath;
    if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr)
        m_pointProperties->SetPoint(m_currentPoint, m_transformPath);
}

// In select mode, a double click on another outline of the group makes it the active one, on a
// path of the active outline it selects the whole path, and on empty ground it leaves the outline.
void CBezierObjectEditorView::OnEditDoubleClick(bool shift) {
    if (m_editMode != kSelectMode)
        return;
    if (HitTestInsertTarget()) {
        if (m_pickedOutline != nullptr && m_pickedOutline != m_outline) {
            // Name and outline are copied out of the members first, so that nothing SetOutline
            // does to the view can change them halfway.
            const KTString name = m_pickedName;
            CExtrusionOutline* picked = m_pickedOutline;
            m_pickedOutline = nullptr;
            SetOutline(picked, &name);
        } else {
            SelectWholePath(shift);
        }
    } else if (m_editedObject != nullptr) {
        // The object stays loaded; only its outline is given up, under the object's own name.
        const KTString name = m_editedObject->GetDescription();
        SetOutline(nullptr, &name);
    } else {
        SetOutline(nullptr, nullptr);
    }
    Redraw();
}

int CBezierObjectEditorView::ClickSelect(int x, int y) {
    // Finds what was clicked and changes the selection to suit. Handles of selected points are
    // searched in all paths before any point is, so a handle lying over another point can still be
    // gripped.
    m_hitKind = kHitNothing;
    m_transformPath = nullptr;
    if (m_outline == nullptr)
        return kHitNothing;
    const auto show = [this]() {
        if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr)
            m_pointProperties->SetPoint(m_currentPoint, m_transformPath);
    };
    int kind = kHitNothing;
    // Handles of selected points first.
    ForEachPath([&](CBezierPath* path) {
        for (KTPosition pos = path->GetPoints()->GetHeadPosition(); pos;) {
            CBezierControlPoint* point = path->GetPoints()->GetNextPoint(pos);
            if (!point->IsSelected() || point->GetTangentMode() == CBezierControlPoint::noHandles)
                continue;
            kind = HitsPosition(point->GetInHandle(), x, y)    ? kHitInHandle
                   : HitsPosition(point->GetOutHandle(), x, y) ? kHitOutHandle
                                                               : kHitNothing;
            if (kind != kHitNothing) {
                m_currentPoint = point;
                m_transformPath = path;
                return false;
            }
        }
        return true;
    });
    if (kind != kHitNothing) {
        // Asks for an undo step with the first move that follows. That move clears the flag, so
        // the rest of the drag records nothing more and one undo takes it all back.
        m_state |= kUndoPending;
        show();
        m_hitKind = kind;
        return kind;
    }
    CBezierControlPoint* hit = nullptr;
    CBezierPath* hitPath = nullptr;
    ForEachPath([&](CBezierPath* path) {
        for (KTPosition pos = path->GetPoints()->GetHeadPosition(); pos;) {
            CBezierControlPoint* point = path->GetPoints()->GetNextPoint(pos);
            if (HitsPosition(point->GetPosition(), x, y)) {
                hit = point;
                hitPath = path;
                return false;
            }
        }
        return true;
    });
    if (hit != nullptr) {
        m_hitKind = kHitPoint;
        m_currentPoint = hit;
        m_transformPath = hitPath;
        m_state |= kUndoPending;
        // Shift only adds. The added point may have completed its path, so the box permission is
        // worked out again.
        if (m_shiftHeld) {
            hit->SetSelected(true);
            show();
            CheckWholeSubpathSelected();
            return kHitPoint;
        }
        if (m_ctrlHeld) {
            hit->SetSelected(false);
            m_currentPoint = nullptr;
            m_transformPath = nullptr;
            show();
            // A result of its own, so that the caller can tell a point taken out of the selection
            // from one that was hit and is still selected.
            m_hitKind = kHitRemoved;
            return kHitRemoved;
        }
        // Clicking a point that is already selected keeps the others selected, so that several
        // points can be dragged together.
        if (hit->IsSelected()) {
            show();
            return kHitPoint;
        }
        ForEachPath([](CBezierPath* path) {
            path->DeselectAll();
            return true;
        });
        m_state &= ~kBoxAllowed;
        hit->SetSelected(true);
        show();
        return kHitPoint;
    }
    // A click on empty ground clears the selection. With shift or Ctrl it stays, so that a rubber
    // band started there can add to it or take from it.
    if (!m_shiftHeld && !m_ctrlHeld) {
        ForEachPath([](CBezierPath* path) {
            path->DeselectAll();
            return true;
        });
        m_currentPoint = nullptr;
        show();
    }
    return kHitNothing;
}

bool CBezierObjectEditorView::RubberBandSelect(const KTIntRect& rect) {
    KTIntRect band;
    // The band may have been dragged in any direction, so its corners are put in order after the
    // conversion.
    band.SetNormalized(WindowToModel(rect.xmin, rect.ymin), WindowToModel(rect.xmax, rect.ymax));
    m_hitKind = kHitNothing;
    m_currentPoint = nullptr;
    bool changed = false;
    int newlySelected = 0;
    CBezierControlPoint* candidate = nullptr;
    // Ctrl alone takes the points in the band out of the selection; shift, with or without Ctrl,
    // adds them. Either key leaves points outside the band as they are, while without a key those
    // are deselected.
    const bool deselecting = m_ctrlHeld && !m_shiftHeld;
    const bool keepOutside = m_shiftHeld || m_ctrlHeld;
    ForEachPath([&](CBezierPath* path) {
        for (KTPosition pos = path->GetPoints()->GetHeadPosition(); pos;) {
            CBezierControlPoint* point = path->GetPoints()->GetNextPoint(pos);
            const bool inside = band.PtInRect(ToModel(point->GetPosition()));
            if (inside && !deselecting) {
                if (!point->IsSelected()) {
                    point->SetSelected(true);
                    changed = true;
                    // Only points that were not selected before are counted. A band that adds
                    // exactly one makes it the current point, even if others were selected
                    // already; with two or more there is none.
                    if (++newlySelected == 1) {
                        candidate = point;
                        m_transformPath = path;
                    }
                }
            } else if (inside) {
                if (point->IsSelected()) {
                    point->SetSelected(false);
                    changed = true;
                }
            } else if (!keepOutside && point->IsSelected()) {
                point->SetSelected(false);
                changed = true;
                m_transformPath = nullptr;
            }
        }
        return true;
    });
    // Taken away first and given back by the check if the new selection is one whole path.
    m_state &= ~kBoxAllowed;
    CheckWholeSubpathSelected();
    m_currentPoint = newlySelected == 1 ? candidate : nullptr;
    if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr)
        m_pointProperties->SetPoint(m_currentPoint, m_transformPath);
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Moves

bool CBezierObjectEditorView::DragInHandle(int dx, int dy) {
    return DragHandle(dx, dy, true);
}

bool CBezierObjectEditorView::DragOutHandle(int dx, int dy) {
    return DragHandle(dx, dy, false);
}

bool CBezierObjectEditorView::DragHandle(int dx, int dy, bool in) {
    CBezierControlPoint* point = m_currentPoint;
    CBezierPath* path = m_transformPath;
    if (point == nullptr || path == nullptr)
        return false;
    const CVector d(dx / 1000.0, dy / 1000.0, 0.0);
    const CVector moved = (in ? point->GetInHandle() : point->GetOutHandle()) + d;
    // The opposite handle is tested as if it moved the same way backwards: with dx = 10 the
    // dragged handle goes 0.01 to the right and the other 0.01 to the left. The drag is refused if
    // either would leave the editing square.
    const CVector mirrored = (in ? point->GetOutHandle() : point->GetInHandle()) - d;
    if (!IsInsideEditingSquare(moved * 1000.0) || !IsInsideEditingSquare(mirrored * 1000.0))
        return false;
    CheckAutoScroll(moved * 1000.0);
    // Only the first move after the click opens a step; later moves of the same drag leave the
    // history alone.
    const bool record = (m_state & kUndoPending) != 0;
    if (record)
        BeginUndoStepById(kMoveHandleStepId, this);
    if (in)
        path->DragPointInHandle(point, moved);
    else
        path->DragPointOutHandle(point, moved);
    if (record) {
        UndoManager::EndStep();
        m_state &= ~kUndoPending;
    }
    return true;
}

// Moves the points without testing any limits, so the caller should have asked
// CanMoveSelectedPoints with the same offset before.
void CBezierObjectEditorView::MoveSelectedPoints(int dx, int dy) {
    const bool record = (m_state & kUndoPending) != 0;
    if (record)
        BeginUndoStepById(kMovePointsStepId, this);
    ForEachPath([&](CBezierPath* path) {
        for (KTPosition pos = path->GetFirstSelectedPosition(); pos; pos = path->GetNextSelectedPosition(pos))
            path->MovePointBy(pos, dx / 1000.0, dy / 1000.0);
        return true;
    });
    if (record) {
        UndoManager::EndStep();
        m_state &= ~kUndoPending;
    }
}

// Moves all points of the hit path, selected or not. Here the caller decides through openStep
// whether this move gets an undo step, rather than the pending flag.
void CBezierObjectEditorView::MoveSubpathAtSegment(int dx, int dy, bool openStep) {
    if (m_hitPath == nullptr)
        return;
    if (openStep)
        BeginUndoStepById(kMovePointsStepId, this);
    for (KTPosition pos = m_hitPath->GetPoints()->GetHeadPosition(); pos;) {
        // GetNext advances the position, so the one to be moved is saved first.
        KTPosition at = pos;
        m_hitPath->GetPoints()->GetNext(pos);
        m_hitPath->MovePointBy(at, dx / 1000.0, dy / 1000.0);
    }
    if (openStep)
        UndoManager::EndStep();
}

bool CBezierObjectEditorView::CanMoveAllPoints(int dx, int dy) {
    // All or nothing: one handle that would leave the square forbids the move, since moving only
    // some of the points would distort the path.
    if (m_hitPath == nullptr)
        return false;
    for (KTPosition pos = m_hitPath->GetPoints()->GetHeadPosition(); pos;)
        if (!HandlesInside(m_hitPath->GetPoints()->GetNextPoint(pos), dx, dy))
            return false;
    return true;
}

bool CBezierObjectEditorView::CanMoveSelectedPoints(int dx, int dy) {
    // Without an outline or a selected point there is nothing to move, and the answer is no.
    if (m_outline == nullptr || GetFirstSelectedPoint() == nullptr)
        return false;
    bool inside = true;
    ForEachPath([&](CBezierPath* path) {
        for (KTPosition pos = path->GetFirstSelectedPosition(); pos && inside;
             pos = path->GetNextSelectedPosition(pos)) {
            CBezierControlPoint* point = path->GetPoints()->GetPoint(pos);
            inside = HandlesInside(point, dx, dy);
            // Scrolling follows the current point alone; reacting to each selected point could
            // pull the view in different directions.
            if (inside && point == m_currentPoint)
                CheckAutoScroll((point->GetPosition() + CVector(dx / 1000.0, dy / 1000.0, 0.0)) * 1000.0);
        }
        return inside;
    });
    return inside;
}

// ---------------------------------------------------------------------------------------------
// The transform box

void CBezierObjectEditorView::ToggleTransformBox() {
    // Switching on needs a transform path and enters box mode; switching off returns to select
    // mode. With neither a box nor a path only the repaint happens.
    if (m_state & kBoxShown) {
        m_state &= ~kBoxShown;
        m_editMode = kSelectMode;
    } else if (m_transformPath != nullptr) {
        m_state |= kBoxShown;
        m_editMode = kBoxMode;
        m_transformHitCode = 0;
        GetTransformBounds(m_box, false);
        // Both sets of four values start out equal, so the box begins without any change relative
        // to its starting state.
        std::copy(m_box, m_box + 4, m_boxAtPress);
        // The box concerns the whole path, so the window gets the path without a point.
        if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr)
            m_pointProperties->SetPoint(nullptr, m_transformPath);
    }
    PaintNow();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CBezierObjectEditorView::DrawPaths(wxDC& dc) {
    ForEachOutline([&](CBezierObject*, CExtrusionOutline* outline) {
        // All outlines of the object are drawn, so a group stays visible as a whole; the flag lets
        // DrawPath tell the outline being edited from the others. Entries that are not Bezier
        // paths are passed over.
        const bool active = outline == m_outline;
        for (KTPosition pos = outline->GetHeadPosition(); pos;)
            if (auto* path = dynamic_cast<CBezierPath*>(outline->GetNext(pos)))
                DrawPath(dc, path, active);
    });
}
