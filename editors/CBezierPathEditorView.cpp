// CBezierPathEditorView: the window, the edited object and path, adding points and the selection.

#include "editors/CBezierPathEditorView.h"

#include "app/CAppDoc.h"
#include "app/CommandIds.h"
#include "editors/CAnimationTimeLine.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CPointPropertiesDialog.h"
#include "editors/ScreenBackBuffer.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierLatheObject.h"
#include "scene/C3DObject.h"
#include "scene/CKeyFrameList.h"
#include "scene/CSceneObject.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <cmath>

namespace {

// The first two ids name texts: ClearEditedPath loads the first as the title, and SetEditedPath
// uses the second as a format for the edited object's description. The other three label the undo
// steps this view opens through BeginUndoStepById.
constexpr unsigned kUntitledId = 133;
constexpr unsigned kPathNameId = 584;
constexpr unsigned kAddPointStepId = 6100;
constexpr unsigned kDeletePointsStepId = 6102;
constexpr unsigned kNewLatheStepId = 6143;

} // namespace

// The in-class initialisers give the starting state: add mode, scale 1, no path. The window and
// the auto-scroll timer do not exist until OnCreate runs, so methods that can be called earlier
// test m_window first.
CBezierPathEditorView::CBezierPathEditorView() = default;

CBezierPathEditorView::~CBezierPathEditorView() {
    // The timers go first, because a tick that arrived later would reach a view that is already
    // partly torn down.
    if (m_autoScrollTimer != nullptr) {
        m_autoScrollTimer->Stop();
        delete m_autoScrollTimer;
        m_autoScrollTimer = nullptr;
    }
    if (m_playbackTimer != nullptr) {
        m_playbackTimer->Stop();
        delete m_playbackTimer;
        m_playbackTimer = nullptr;
    }
    // m_editedObject is the one pointer here that holds a counted reference. Path, current point
    // and transform path are borrowed from it, so they are only set to null. The suppressor keeps
    // the release out of the undo history.
    if (m_editedObject != nullptr) {
        KTUndoSuppressor suppress;
        m_editedObject->Release();
        m_editedObject = nullptr;
    }
    m_path = nullptr;
    m_currentPoint = nullptr;
    m_transformPath = nullptr;
    if (m_window != nullptr) {
        // The member is cleared and the destroy handler unbound before Destroy, so nothing that
        // runs during the window's destruction calls back into this view or finds a stale
        // m_window.
        wxWindow* window = m_window;
        m_window = nullptr;
        window->Unbind(wxEVT_DESTROY, &CBezierPathEditorView::OnWindowDestroyed, this);
        // Focus moves to the top-level parent first, so that keyboard input is not left with a
        // window about to disappear.
        if (window->HasFocus())
            if (wxWindow* top = wxGetTopLevelParent(window))
                top->SetFocus();
        window->Destroy();
    }
}

bool CBezierPathEditorView::OnCreate(wxDocument* document, long) {
    if (document != nullptr && GetDocument() != document)
        SetDocument(document);
    // Without a frame there is no parent for the window, and the method fails before anything has
    // been created or bound.
    wxWindow* parent = GetFrame();
    if (parent == nullptr)
        return false;
    m_window =
        new wxWindow(parent, m_windowId, wxDefaultPosition, wxDefaultSize,
                     wxBORDER_SUNKEN | wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
    // The paint background style and the empty erase handler below together stop the background
    // from being cleared before each paint, which would flicker. In return the paint handler has
    // to cover the whole client area.
    m_window->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_window->Bind(wxEVT_PAINT, &CBezierPathEditorView::OnPaintEvent, this);
    m_window->Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    m_window->Bind(wxEVT_SIZE, &CBezierPathEditorView::OnSizeEvent, this);
    m_window->Bind(wxEVT_LEFT_DOWN, &CBezierPathEditorView::OnLeftDownEvent, this);
    m_window->Bind(wxEVT_LEFT_UP, &CBezierPathEditorView::OnLeftUpEvent, this);
    m_window->Bind(wxEVT_LEFT_DCLICK, &CBezierPathEditorView::OnLeftDoubleClickEvent, this);
    m_window->Bind(wxEVT_MOTION, &CBezierPathEditorView::OnMotionEvent, this);
    m_window->Bind(wxEVT_KEY_DOWN, &CBezierPathEditorView::OnKeyDownEvent, this);
    m_window->Bind(wxEVT_KEY_UP, &CBezierPathEditorView::OnKeyUpEvent, this);
    m_window->Bind(wxEVT_CONTEXT_MENU, &CBezierPathEditorView::OnContextMenuEvent, this);
    m_window->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBezierPathEditorView::OnCaptureLost, this);
    m_window->Bind(wxEVT_DESTROY, &CBezierPathEditorView::OnWindowDestroyed, this);
    m_window->Bind(wxEVT_SCROLLWIN_LINEUP, &CBezierPathEditorView::OnScrollEvent, this);
    m_window->Bind(wxEVT_SCROLLWIN_LINEDOWN, &CBezierPathEditorView::OnScrollEvent, this);
    m_window->Bind(wxEVT_SCROLLWIN_PAGEUP, &CBezierPathEditorView::OnScrollEvent, this);
    m_window->Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CBezierPathEditorView::OnScrollEvent, this);
    m_window->Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CBezierPathEditorView::OnScrollEvent, this);
    m_window->Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CBezierPathEditorView::OnScrollEvent, this);
    // Commands of the context menu reach the view.
    m_window->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        // The view gets the first chance at a menu command. One it does not handle is skipped, so
        // that normal event propagation goes on from the window.
        if (!ProcessEvent(event))
            event.Skip();
    });
    // The view is the timer's owner, so ticks arrive at the view and not at the window. The Bind
    // below gives no id, so OnTimerEvent receives the ticks of any timer the view owns.
    m_autoScrollTimer = new wxTimer(this, kAutoScrollTimerId);
    Bind(wxEVT_TIMER, &CBezierPathEditorView::OnTimerEvent, this);
    BindCommands();
    UpdateScrollBars();
    return true;
}

void CBezierPathEditorView::OnWindowDestroyed(wxWindowDestroyEvent& event) {
    event.Skip();
    // Destroy events are command events and can also travel up from child windows, so the source
    // is compared. The properties window was created with this window as its parent and goes with
    // it, which is why its pointer is dropped too.
    if (event.GetEventObject() == m_window) {
        m_window = nullptr;
        m_pointProperties = nullptr;
    }
}

void CBezierPathEditorView::OnUpdate(wxView*, wxObject*) {
    if (m_window != nullptr && m_window->IsShown())
        m_window->Refresh(false);
}

void CBezierPathEditorView::Redraw() {
    if (m_window != nullptr)
        m_window->Refresh(false);
}

// Refresh alone only marks the window for a later paint; Update makes that paint happen before
// this method returns.
void CBezierPathEditorView::PaintNow() {
    if (m_window != nullptr) {
        m_window->Refresh(false);
        m_window->Update();
    }
}

void CBezierPathEditorView::EnableView(bool enable) {
    if (m_window != nullptr)
        m_window->Enable(enable);
}

// ---------------------------------------------------------------------------------------------
// Coordinates

wxPoint CBezierPathEditorView::ModelToWindow(double x, double y) const {
    // Takes path units: times 1000, times the scale, minus the scroll offset, with y negated
    // because window y grows downward. At scale 2 and scroll (-80, -300), the point (0.1, 0.05)
    // gives x = 200 + 80 = 280 and y = -100 + 300 = 200.
    return wxPoint(int(x * 1000.0 * m_scale - m_scrollX), int(-y * 1000.0 * m_scale - m_scrollY));
}

KTIntPoint CBezierPathEditorView::WindowToModel(int px, int py) const {
    // Undoes ModelToWindow but yields whole model units, not path units. With the same scale 2 and
    // scroll (-80, -300), pixel (280, 200) gives (200 / 2, 100 / 2) = (100, 50), which is the path
    // point (0.1, 0.05). Fractions are cut toward zero.
    return KTIntPoint(int32_t(double(px + m_scrollX) / m_scale), int32_t(-double(py + m_scrollY) / m_scale));
}

bool CBezierPathEditorView::IsInsideEditingSquare(int x, int y) {
    return x >= -kSquare && x <= kSquare && y >= -kSquare && y <= kSquare;
}

bool CBezierPathEditorView::IsInsideEditingSquare(const CVector& p) {
    // The limit is the same 5000 as in the integer overload, so the vector must already be in
    // model units. A control point's position is in path units and has to be multiplied by 1000
    // first. The edges count as inside.
    return p.x >= -kSquare && p.x <= kSquare && p.y >= -kSquare && p.y <= kSquare;
}

KTIntPoint CBezierPathEditorView::ToModel(const CVector& p) {
    return KTIntPoint(int32_t(p.x * 1000.0), int32_t(p.y * 1000.0));
}

bool CBezierPathEditorView::HitsPosition(const CVector& position, int x, int y) const {
    // Dividing by the scale keeps the reach at 3 pixels whatever the zoom. At scale 2 it is 1.5
    // model units, so a point at 0.1 (100 model units) is hit by x from 98 to 101, after
    // truncation and with both ends included.
    const double reach = 3.0 / m_scale;
    const double px = position.x * 1000.0, py = position.y * 1000.0;
    return int(px - reach) <= x && x <= int(px + reach) && int(py - reach) <= y && y <= int(py + reach);
}

// ---------------------------------------------------------------------------------------------
// The point-properties window

void CBezierPathEditorView::RefreshPointProperties() {
    // The current point may be null, which tells the window there is nothing to show. The
    // transform path stands in when there is no edited path.
    if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr)
        m_pointProperties->SetPoint(m_currentPoint, m_path != nullptr ? m_path : m_transformPath);
}

void CBezierPathEditorView::ReshowPointProperties() {
    if (!(m_state & kPointPropertiesShown) || m_pointProperties == nullptr)
        return;
    m_pointProperties->ShowWithoutActivating();
    RefreshPointProperties();
}

// Hides the window but leaves kPointPropertiesShown set. The flag records that the user wants the
// window, not that it is visible, so ReshowPointProperties can bring it back later. The window
// also lets go of its point and path.
void CBezierPathEditorView::HidePointProperties() {
    if (!(m_state & kPointPropertiesShown) || m_pointProperties == nullptr)
        return;
    m_pointProperties->Hide();
    m_pointProperties->SetPoint(nullptr, nullptr);
}

void CBezierPathEditorView::TogglePointProperties() {
    if (m_window == nullptr)
        return;
    if (m_pointProperties == nullptr) {
        m_pointProperties = new CPointPropertiesDialog(this, m_window);
        // A window that failed to load is destroyed and the pointer reset, so the next toggle
        // tries again from the start.
        if (!m_pointProperties->IsLoaded()) {
            m_pointProperties->Destroy();
            m_pointProperties = nullptr;
            return;
        }
    }
    // Both tests are needed: after HidePointProperties the flag is still set while the window is
    // hidden, and a toggle must then show it instead of switching it off.
    if ((m_state & kPointPropertiesShown) && m_pointProperties->IsShown()) {
        m_state &= ~kPointPropertiesShown;
        m_pointProperties->Hide();
        return;
    }
    m_state |= kPointPropertiesShown;
    m_pointProperties->PlaceAtTopRight();
    m_pointProperties->ShowWithoutActivating();
    RefreshPointProperties();
}

void CBezierPathEditorView::OnPointPropertiesClosed() {
    // Clearing the flag keeps ReshowPointProperties from reopening a window the user has closed.
    m_state &= ~kPointPropertiesShown;
}

// ---------------------------------------------------------------------------------------------
// The edited object and path

void CBezierPathEditorView::ClearEditedPath() {
    m_state &= ~kBoxShown;
    m_path = nullptr;
    m_currentPoint = nullptr;
    m_transformPath = nullptr;
    m_insertTarget = nullptr;
    if ((m_state & kPointPropertiesShown) && m_pointProperties != nullptr)
        m_pointProperties->SetPoint(nullptr, nullptr);
    m_title.LoadString(kUntitledId);
    if (CAppDoc* doc = GetAppDoc())
        if (CAnimationToolbar* bar = doc->GetAnimationToolbar())
            if (CAnimationTimeLine* timeLine = bar->GetTimeLine()) {
                // The empty array replaces the key list that UpdateTimeLineKeys handed over for
                // the former path.
                CKeyFrameListArray empty;
                timeLine->SetKeyFrameLists(&empty, m_title, nullptr);
            }
    Redraw();
}

double CBezierPathEditorView::GetPathAnimationEndTime() const {
    return m_path != nullptr ? m_path->GetAnimationEndTime() : 0.0;
}

void CBezierPathEditorView::ScalePathKeyTimes(double factor) {
    if (m_path != nullptr)
        m_path->ScaleKeyTimes(factor);
}

void CBezierPathEditorView::SetEditedObject(C3DObject* object) {
    KTUndoSuppressor suppress;
    if (object != nullptr) {
        // Setting the same object again must not add a second reference. For a different one, the
        // new object is referenced before the old is released, in case the old one held the last
        // reference to it.
        if (m_editedObject != object) {
            object->AddRef();
            if (m_editedObject != nullptr)
                m_editedObject->Release();
            m_editedObject = object;
        }
        // This has to come before LoadObjectBackground. An object without an image name first
        // takes over the view's current image settings, and the load then reads them back from the
        // object like any others.
        CopyBackgroundToObject(object);
        // Only a lathe has a profile to edit. Any other object passes a null path, which leaves
        // the view without a path and with the untitled title, though the object is still held.
        auto* lathe = dynamic_cast<CBezierLatheObject*>(object);
        SetEditedPath(lathe != nullptr ? lathe->GetProfile() : nullptr, object->GetDescription());
        LoadObjectBackground(object);
        Redraw();
        return;
    }
    // 2.1
    if (m_editedObject != nullptr) {
        m_editedObject->Release();
        m_editedObject = nullptr;
    }
    SetEditedPath(nullptr, KTString());
    // SetEditedPath returns early for a null path without choosing a mode, so add mode is set
    // here.
    m_editMode = kAddMode;
    ResetBackground();
}

void CBezierPathEditorView::CopyBackgroundToObject(C3DObject* object) {
    if (!object->GetEditorImageName().IsEmpty())
        return;
    object->SetEditorImageName(m_backgroundFileName);
    object->SetBackgroundImageOffset(m_backgroundOffset);
    object->SetBackgroundImageScale(m_backgroundScale);
    object->SetBackgroundImageLevel(m_backgroundOpacity);
}

void CBezierPathEditorView::LoadObjectBackground(C3DObject* object) {
    const KTString name = object->GetEditorImageName();
    // The named file is tried first. If it cannot be loaded, the image stored in the object is
    // used, while the file name is kept.
    if (!LoadBackgroundImage(name) && object->HasBackgroundImage()) {
        m_backgroundImage = object->GetBackgroundImage();
        // The generation is part of what the cached tracing bitmap was drawn for, so raising it
        // marks that bitmap as out of date.
        ++m_backgroundGeneration;
        m_backgroundFileName = name;
    }
    const CVector2D offset = object->GetBackgroundImageOffset(), scale = object->GetBackgroundImageScale();
    SetBackgroundOffset(offset.x, offset.y);
    SetBackgroundScale(scale.x, scale.y);
    SetBackgroundOpacity(object->GetBackgroundImageLevel());
}

void CBezierPathEditorView::ResetBackground() {
    m_backgroundImage.FreeImage();
    ++m_backgroundGeneration;
    m_backgroundFileName = KTString();
    m_backgroundOffset = CVector2D(0.0, 0.0);
    m_backgroundScale = CVector2D(1.0, 1.0);
    m_backgroundOpacity = 0.5;
}

// Clearing comes first, so a null path simply leaves the cleared state. The path is borrowed: no
// reference is taken, and whoever passes it must keep it alive while it is being edited.
void CBezierPathEditorView::SetEditedPath(CBezierPath* path, const KTString& description) {
    ClearEditedPath();
    if (path == nullptr)
        return;
    m_title = description;
    m_path = path;
    // A path without length, such as an empty one, opens ready for adding points; one that already
    // has a shape opens for selecting.
    m_editMode = path->GetLength() != 0.0 ? kSelectMode : kAddMode;
    m_currentPoint = GetFirstSelectedPoint();
    RefreshPointProperties();
    KTString name;
    name.FormatById(kPathNameId, m_title.GetString());
    {
        // Naming the path and matching its animation mode and time to the document are part of
        // opening it, not edits, so they leave no undo records.
        KTUndoSuppressor suppress;
        path->SetDescription(name);
        path->SetName(name);
        CAppDoc* doc = GetAppDoc();
        if (doc != nullptr && doc->IsAnimateMode())
            path->SetAnimateMode();
        else
            path->ClearAnimateMode();
        // The bar's current time is the document's.
        if (doc != nullptr && doc->GetAnimationToolbar() != nullptr)
            path->SetTime(doc->GetTime());
    }
    UpdateTimeLineKeys();
    RefreshTimeLine();
    // GetFirstSelectedPoint above gives a point even when several are selected. This call keeps a
    // current point only if exactly one is.
    UpdateCurrentPoint();
    Redraw();
}

void CBezierPathEditorView::UpdateTimeLineKeys() {
    CAppDoc* doc = GetAppDoc();
    CAnimationToolbar* bar = doc != nullptr ? doc->GetAnimationToolbar() : nullptr;
    CAnimationTimeLine* timeLine = bar != nullptr ? bar->GetTimeLine() : nullptr;
    if (m_path == nullptr || timeLine == nullptr)
        return;
    CKeyFrameListArray lists;
    // The array's only entry is the path's own key list. The pointer is reinterpreted to fit the
    // array's element type, so whoever reads it must cast it back to the same list type.
    lists.SetAtGrow(0, reinterpret_cast<KTObject*>(m_path->GetKeys()));
    timeLine->SetKeyFrameLists(&lists, m_title, nullptr);
}

void CBezierPathEditorView::RefreshTimeLine() {
    if (CAppDoc* doc = GetAppDoc())
        if (CAnimationToolbar* bar = doc->GetAnimationToolbar())
            bar->RefreshTimeLine();
}

// ---------------------------------------------------------------------------------------------
// Adding and deleting points

bool CBezierPathEditorView::AddControlPoint(CBezierControlPoint* point) {
    // Returns true only if the point became part of the path; otherwise it still belongs to the
    // caller, as AddNewPoint shows. The undo step is opened and ended in both cases.
    if (m_path == nullptr || point == nullptr)
        return false;
    BeginUndoStepById(kAddPointStepId, this);
    bool added = false;
    // With this flag set, m_insertTarget must come from a HitTestInsertTarget that returned true.
    // It may be null even then.
    if (m_state & kOverInsertTarget) {
        // 2. An insert that closed a sub-path or the path adds nothing.
        if (m_path->InsertPoint(point, m_insertTarget, 1.0 / m_scale) == 0)
            m_newSubpathPending = 1;
        else
            added = CBezierPath::IndexOfPoint(m_path->GetPoints(), point) >= 0;
    } else {
        CBezierControlPointList* points = m_path->GetPoints();
        // An empty path, or one whose last point closes its sub-path, has nothing to continue, so
        // the appended point must start a new sub-path. The pending flag, which a closing insert
        // also sets, serves one append and is then cleared.
        if (points->GetCount() == 0 || points->GetPoint(points->GetTailPosition())->ClosesSubPath())
            m_newSubpathPending = 1;
        point->SetStartsSubPath(m_newSubpathPending != 0);
        m_newSubpathPending = 0;
        added = m_path->AppendPoint(point) != 0;
    }
    UndoManager::EndStep();
    if (added && point->GetTangentMode() != CBezierControlPoint::noHandles) {
        ClampHandles(point);
        if (m_path->GetPointCount() == 2)
            ClampHandles(m_path->GetPoints()->GetPoint(m_path->GetPoints()->GetHeadPosition()));
    }
    UpdateTimeLineKeys();
    RefreshTimeLine();
    return added;
}

namespace {

// A new control point at a model position, made while recording is suppressed, then recording.
CBezierControlPoint* NewControlPoint(int x, int y, int tangentMode) {
    CBezierControlPoint* point = nullptr;
    {
        KTUndoSuppressor suppress;
        point = new CBezierControlPoint;
        // Model units become path units: 1250 is stored as 1.25. The editor is flat, so z is 0.
        point->SetPosition(CVector(x / 1000.0, y / 1000.0, 0.0));
        point->SetTangentMode(tangentMode);
    }
    point->EnableUndo();
    return point;
}

// Frees a point that did not become part of the path (records of the step may still hold it).
void DiscardPoint(CBezierControlPoint* point) {
    KTUndoSuppressor suppress;
    // A point that was never added has no reference, so this pair takes the count from 0 to 1 and
    // back, and the release frees it. If an undo record holds the point, it survives until that
    // record lets go.
    point->AddRef();
    point->Release();
}

} // namespace

bool CBezierPathEditorView::AddCornerPoint(int x, int y) {
    return AddNewPoint(x, y, CBezierControlPoint::noHandles);
}

bool CBezierPathEditorView::AddNewPoint(int x, int y, int tangentMode) {
    CBezierControlPoint* point = NewControlPoint(x, y, tangentMode);
    m_currentPoint = point;
    const bool added = AddControlPoint(point);
    if (!added) {
        // The current point is reset before the point is discarded, so the member never refers to
        // freed memory.
        m_currentPoint = nullptr;
        DiscardPoint(point);
    }
    return added;
}

bool CBezierPathEditorView::HitTestInsertTarget() {
    if (m_path == nullptr || m_path->GetPointCount() == 0)
        return false;
    CBezierControlPointList* points = m_path->GetPoints();
    // Searching from the tail finds the start of the last sub-path, the place where a click can
    // close it. The loop ends at the first start it meets, whether or not the mouse is near.
    for (KTPosition pos = points->GetTailPosition(); pos;) {
        KTPosition at = pos;
        CBezierControlPoint* point = points->GetPrevPoint(pos);
        if (!point->StartsSubPath())
            continue;
        const CVector p = point->GetPosition();
        // The mouse position is in path units here, so 0.004 is 4 model units and the reach is 4
        // pixels at any zoom. At scale 2 it is 0.002, again 4 pixels.
        const double reach = 0.004 / m_scale;
        if (std::fabs(m_mousePosition.x - p.x) <= reach && std::fabs(m_mousePosition.y - p.y) <= reach) {
            KTPosition before = at;
            // GetPrev steps the position back by one, so the target is the point before the start.
            // If the start is the head of the list, the target is null although the result is
            // true; callers must go by the return value.
            points->GetPrev(before);
            m_insertTarget = before;
            return true;
        }
        break;
    }
    m_insertTarget = m_path->FindSegmentAt(m_mousePosition.x, m_mousePosition.y, 1.0 / m_scale);
    return m_insertTarget != nullptr;
}

// Accepts exactly one sub-path selected whole, with at least two points and nothing selected
// outside it. With sub-paths A B C and D E, selecting D and E passes, D alone fails at E, and B, D
// and E fail at B. Success allows the transform box on the path; failure withdraws it.
bool CBezierPathEditorView::CheckWholeSubpathSelected() {
    bool accepted = m_path != nullptr;
    bool candidate = false, candidateEnded = false;
    int selected = 0;
    if (accepted) {
        for (KTPosition pos = m_path->GetPoints()->GetHeadPosition(); pos && accepted;) {
            CBezierControlPoint* point = m_path->GetPoints()->GetNextPoint(pos);
            const bool starts = point->StartsSubPath();
            if (point->IsSelected()) {
                ++selected;
                if (starts) {
                    // A second selected start rejects.
                    if (candidate)
                        accepted = false;
                    candidate = true;
                } else if (!candidate || candidateEnded) {
                    // Selected before any start, or after the candidate was followed by another start.
                    accepted = false;
                }
            } else if (starts) {
                if (candidate)
                    candidateEnded = true;
            } else if (candidate && !candidateEnded) {
                // The candidate is not wholly selected.
                accepted = false;
            }
        }
    }
    if (accepted && candidate && selected >= 2) {
        m_transformPath = m_path;
        EnableTransformBox();
        return true;
    }
    m_state &= ~kBoxAllowed;
    return false;
}

bool CBezierPathEditorView::CreateDefaultObject() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr || doc->GetScene() == nullptr)
        return false;
    auto* lathe = new CBezierLatheObject;
    // Left open: the caller ends it.
    BeginUndoStepById(kNewLatheStepId, this);
    // Both facts are read before the insertion, since the new object changes the child count. If
    // either held, the first-insertion flag is set again afterwards.
    const bool fitBefore = doc->GetFirstInsertionFlag() != 0;
    const bool emptyScene = doc->GetScene()->GetChildCount() == 0;
    doc->InsertNewObject(lathe, false);
    if (fitBefore || emptyScene)
        doc->SetFirstInsertionFlag(1);
    SetEditedObject(lathe);
    return true;
}

void CBezierPathEditorView::DeleteSelectedPoints() {
    m_state &= ~kBoxAllowed;
    if (m_state & kBoxShown)
        m_editMode = kSelectMode;
    if (m_path == nullptr)
        return;
    const int before = m_path->GetPointCount();
    BeginUndoStepById(kDeletePointsStepId, this);
    m_path->DeleteSelectedPoints();
    UndoManager::EndStep();
    // A changed count means points were removed, possibly the current one, so the pointer is
    // dropped and the properties window told. If nothing was deleted, the current point stays.
    if (m_path->GetPointCount() != before) {
        m_currentPoint = nullptr;
        RefreshPointProperties();
    }
    UpdateTimeLineKeys();
}

// ---------------------------------------------------------------------------------------------
// Selection

CBezierControlPoint* CBezierPathEditorView::GetFirstSelectedPoint() const {
    if (m_path == nullptr)
        return nullptr;
    KTPosition pos = m_path->GetFirstSelectedPosition();
    return pos != nullptr ? m_path->GetPoints()->GetPoint(pos) : nullptr;
}

bool CBezierPathEditorView::AnyPointSelected() {
    // Despite being a query, this also forgets what the last press hit.
    m_hitKind = kHitNothing;
    return GetFirstSelectedPoint() != nullptr;
}

void CBezierPathEditorView::ResetScrollOrigin(int width, int height) {
    // Puts the model origin a tenth of the width from the left edge and halfway down. For 800 by
    // 600 the scroll is (-80, -300), and ModelToWindow(0, 0) gives pixel (80, 300). Nothing is
    // repainted here.
    m_scrollX = -(width / 10);
    m_scrollY = -(height / 2);
}

void CBezierPathEditorView::OnEditDoubleClick(bool shift) {
    // The hit test uses m_mousePosition, so that must be up to date before this is called.
    if (m_editMode == kSelectMode && HitTestInsertTarget()) {
        SelectWholePath(shift);
        Redraw();
    }
}

void CBezierPathEditorView::UpdateCurrentPoint() {
    m_currentPoint = nullptr;
    if (m_path != nullptr && m_path->CountSelected() == 1)
        m_currentPoint = GetFirstSelectedPoint();
    RefreshPointProperties();
}

void CBezierPathEditorView::SelectWholePath(bool) {
    m_currentPoint = nullptr;
    if (m_path == nullptr)
        return;
    m_path->SelectAll();
    m_currentPoint = GetFirstSelectedPoint();
    // The box is set up directly and not through CheckWholeSubpathSelected, which would refuse a
    // path with more than one sub-path.
    m_transformPath = m_path;
    EnableTransformBox();
    // The call is a toggle, so it is made only while the box is hidden; otherwise selecting all
    // twice would hide it again.
    if (!(m_state & kBoxShown))
        ToggleTransformBox();
    RefreshPointProperties();
}

// Reports a hit without changing any state. Points are tried in path order, each selected point's
// handles before its own position; handles of unselected points are ignored.
int CBezierPathEditorView::HitTestPointOrHandle(int x, int y) {
    if (m_path == nullptr)
        return kHitNothing;
    for (KTPosition pos = m_path->GetPoints()->GetHeadPosition(); pos;) {
        CBezierControlPoint* point = m_path->GetPoints()->GetNextPoint(pos);
        if (point->IsSelected() && point->GetTangentMode() != CBezierControlPoint::noHandles) {
            if (HitsPosition(point->GetInHandle(), x, y))
                return kHitInHandle;
            if (HitsPosition(point->GetOutHandle(), x, y))
                return kHitOutHandle;
        }
        if (HitsPosition(point->GetPosition(), x, y))
            return kHitPoint;
    }
    return kHitNothing;
}

int CBezierPathEditorView::ClickSelect(int x, int y) {
    m_hitKind = kHitNothing;
    if (m_path == nullptr)
        return kHitNothing;
    CBezierControlPointList* points = m_path->GetPoints();
    // Handles of all selected points are tried before any position, so a handle lying on top of a
    // point can still be grabbed.
    for (KTPosition pos = points->GetHeadPosition(); pos;) {
        CBezierControlPoint* point = points->GetNextPoint(pos);
        if (!point->IsSelected() || point->GetTangentMode() == CBezierControlPoint::noHandles)
            continue;
        int kind = kHitNothing;
        if (HitsPosition(point->GetInHandle(), x, y))
            kind = kHitInHandle;
        else if (HitsPosition(point->GetOutHandle(), x, y))
            kind = kHitOutHandle;
        if (kind != kHitNothing) {
            m_currentPoint = point;
            RefreshPointProperties();
            m_state |= kUndoPending;
            m_hitKind = kind;
            return kind;
        }
    }
    for (KTPosition pos = points->GetHeadPosition(); pos;) {
        CBezierControlPoint* point = points->GetNextPoint(pos);
        if (!HitsPosition(point->GetPosition(), x, y))
            continue;
        m_hitKind = kHitPoint;
        m_currentPoint = point;
        RefreshPointProperties();
        m_state |= kUndoPending;
        // Shift is tested before Ctrl, so with both held the point is added, not removed.
        if (m_shiftHeld) {
            point->SetSelected(true);
            CheckWholeSubpathSelected();
            return kHitPoint;
        }
        if (m_ctrlHeld) {
            m_currentPoint = nullptr;
            RefreshPointProperties();
            point->SetSelected(false);
            m_hitKind = kHitRemoved;
            return kHitRemoved;
        }
        // A plain press on a point that is already selected keeps the others selected, so that the
        // whole group can be moved.
        if (point->IsSelected())
            return kHitPoint;
        m_path->DeselectAll();
        point->SetSelected(true);
        RefreshPointProperties();
        return kHitPoint;
    }
    // With Shift or Ctrl held, a miss keeps the selection, so a slip while building it up loses
    // nothing. Without them, a press on empty space clears it.
    if (m_shiftHeld || m_ctrlHeld)
        return kHitNothing;
    m_path->DeselectAll();
    m_currentPoint = nullptr;
    RefreshPointProperties();
    return kHitNothing;
}

bool CBezierPathEditorView::RubberBandSelect(const KTIntRect& rect) {
    if (m_path == nullptr)
        return false;
    KTIntRect band;
    // Normalising has to follow the conversion: y changes sign, so the rectangle's upper window
    // edge becomes the larger model y.
    band.SetNormalized(WindowToModel(rect.xmin, rect.ymin), WindowToModel(rect.xmax, rect.ymax));
    m_hitKind = kHitNothing;
    m_currentPoint = nullptr;
    bool changed = false;
    int counted = 0;
    // Ctrl alone removes the points inside the band. Shift, with or without Ctrl, adds them. With
    // neither key the band replaces the selection, so points outside it are deselected.
    const bool deselecting = m_ctrlHeld && !m_shiftHeld;
    const bool keepOutside = m_shiftHeld || m_ctrlHeld;
    for (KTPosition pos = m_path->GetPoints()->GetHeadPosition(); pos;) {
        CBezierControlPoint* point = m_path->GetPoints()->GetNextPoint(pos);
        const bool inside = band.PtInRect(ToModel(point->GetPosition()));
        if (inside && !deselecting) {
            ++counted;
            if (!point->IsSelected()) {
                point->SetSelected(true);
                changed = true;
                if (m_currentPoint == nullptr)
                    m_currentPoint = point;
            }
        } else if (inside) {
            if (point->IsSelected()) {
                point->SetSelected(false);
                changed = true;
            }
        } else if (!keepOutside && point->IsSelected()) {
            point->SetSelected(false);
            changed = true;
        }
    }
    // The count includes points inside the band that were already selected. A band over three
    // points that newly selects just one still leaves no current point.
    if (counted != 1)
        m_currentPoint = nullptr;
    RefreshPointProperties();
    CheckWholeSubpathSelected();
    // True only if some point's selection actually changed; a band that confirms the existing
    // selection gives false.
    return changed;
}
