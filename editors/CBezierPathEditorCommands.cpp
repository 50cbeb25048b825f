// CBezierPathEditorView: the commands of the editing menu and the tool bars, playback of the path's
// shape on timer 101, the time line's notifications and the status pane of the mouse position.

#include "editors/CBezierPathEditorView.h"

#include "app/AppClipboard.h"
#include "app/CAppDoc.h"
#include "editors/BezierEditorCommandIds.h"
#include "editors/CAnimationTimeLine.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CBackgroundImageDialog.h"
#include "foundation/KTArchive.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "pages/KTControls.h"
#include "platform/MessageBox.h"
#include "scene/C3DObject.h"
#include "scene/CAnimationParameters.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <memory>

namespace {

// Ids handed to BeginUndoStepById, one for each kind of undo step this code opens itself.
constexpr unsigned kCloseSubpathStepId = 6104;
constexpr unsigned kTangentStepId = 6105;
constexpr unsigned kPasteStepId = 6106;
constexpr unsigned kDeleteAllStepId = 6107;
constexpr unsigned kUndoTextId = 2500;
constexpr unsigned kRedoTextId = 2501;
// Bits of the flags in CAnimationParameters, tested separately: playback can loop, run in reverse,
// do both or do neither.
constexpr uint32_t kLoopFlag = 0x2;
constexpr uint32_t kReverseFlag = 0x4;

// The commands every path editor answers.
constexpr int kEditorCommands[] = {
    cmd::kSelectMode,     cmd::kAddPointsMode,  cmd::kZoomMode,      cmd::kNewSubpath,
    cmd::kPastePath,      cmd::kSelectAllPoints, cmd::kDeletePoints, cmd::kDeleteAllPoints,
    cmd::kClosePath,      cmd::kTangentSmooth,  cmd::kTangentCorner, cmd::kTangentHandles,
    cmd::kEditorUndo,     cmd::kEditorRedo,     cmd::kAnimateToggle, cmd::kBackgroundImage,
    cmd::kEditorHandled,  cmd::kPlayStart,      cmd::kPlayStop,      cmd::kGoToStart,
    cmd::kGoToEnd,        cmd::kNextFrame,      cmd::kPreviousFrame, cmd::kCopyPath,
    cmd::kPastePathInPlace, cmd::kShapeCircle,  cmd::kShapeRoundedRect, cmd::kShapeStar,
    cmd::kShapeCross,     cmd::kShapeArrow,     cmd::kShapePolygon,  cmd::kStatusSize,
};

// Builds the menu text for Undo or Redo by formatting the description of the step into the loaded
// string. Without a stack or a description, the pattern is filled with an empty text, so the item
// still gets a label.
KTString UndoRedoText(bool redo) {
    const unsigned id = redo ? kRedoTextId : kUndoTextId;
    KTString pattern;
    pattern.LoadString(id);
    const KTUndoRecordList* stack = redo ? UndoManager::GetRedoStack() : UndoManager::GetUndoStack();
    const KTString* description = stack != nullptr ? GetUndoStepDescription(stack) : nullptr;
    KTString text;
    text.Format(pattern.GetString(), description != nullptr ? description->GetString() : "");
    return text;
}

} // namespace

// Disposes of an object that may have no owner. Taking a reference and giving it back lets an
// unreferenced object fall to zero, while one that somebody else still holds keeps its other
// references. Undo recording is suppressed meanwhile, so the disposal does not become part of a
// step. Null is accepted.
void FreeUnowned(KTUndoObject* object) {
    if (object == nullptr)
        return;
    KTUndoSuppressor suppress;
    object->AddRef();
    object->Release();
}

// Gives FreeUnowned a signature that fits the deleter of the unique_ptr in PastePath.
void FreePath(CBezierPath* path) {
    FreeUnowned(path);
}

// Connects every id of kEditorCommands to the two command handlers, creates the playback timer
// without starting it and listens for the time line's notifications. A new command has to be added
// to the table as well as to the switches, or its event never arrives through these bindings.
void CBezierPathEditorView::BindEditorCommands() {
    for (int id : kEditorCommands) {
        // The handler is called through the virtual method, so a derived view such as
        // CBezierObjectEditorView receives the command first and can pass on what it does not
        // treat itself.
        Bind(
            wxEVT_MENU, [this](wxCommandEvent& event) { OnEditorCommand(event.GetId()); }, id);
        Bind(wxEVT_UPDATE_UI, &CBezierPathEditorView::OnUpdateEditorCommand, this, id);
    }
    m_playbackTimer = new wxTimer(this, kPlaybackTimerId);
    if (m_window != nullptr)
        m_window->Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& event) {
            // Notifications with another id are skipped, which lets wxWidgets go on looking for a
            // handler for them.
            if (event.GetId() == cmd::kTimeLine)
                OnTimeLineNotify(event.GetInt());
            else
                event.Skip();
        });
}

// Maps a command to the tangent mode stored in a point. The names cross over here: the corner
// command yields noHandles, while the handles command, like any other id, yields the mode called
// corner.
int CBezierPathEditorView::TangentModeOfCommand(int id) {
    return id == cmd::kTangentSmooth   ? CBezierControlPoint::smooth
           : id == cmd::kTangentCorner ? CBezierControlPoint::noHandles
                                       : CBezierControlPoint::corner;
}

// Maps the same commands to the kind given to newly added points. This numbering (0 smooth, 1
// handles, 2 corner) belongs to m_newPointKind and must not be mixed with the tangent modes of
// TangentModeOfCommand.
int CBezierPathEditorView::NewPointKindOfCommand(int id) {
    return id == cmd::kTangentSmooth ? 0 : id == cmd::kTangentCorner ? 2 : 1;
}

// Also answers before BindEditorCommands has created the timer, when the pointer is null.
bool CBezierPathEditorView::IsPlaybackTimerRunning() const {
    return m_playbackTimer != nullptr && m_playbackTimer->IsRunning();
}

// ---------------------------------------------------------------------------------------------
// Commands

void CBezierPathEditorView::OnEditorCommand(int id) {
    // May be null. The animation toggle tests it below, while undo, playback and time stepping
    // fetch the document again and test it themselves.
    CAppDoc* doc = GetAppDoc();
    switch (id) {
    case cmd::kSelectMode:
        m_editMode = kSelectMode;
        UpdateCursor();
        Redraw();
        break;
    case cmd::kAddPointsMode:
        m_editMode = kAddMode;
        UpdateCursor();
        Redraw();
        break;
    case cmd::kZoomMode:
        m_editMode = kZoomMode;
        UpdateCursor();
        Redraw();
        break;
    case cmd::kNewSubpath:
        // Only a request: no point is touched here. The update handler withdraws it again as soon
        // as the last sub-path has fewer than two points.
        m_newSubpathPending = 1;
        break;
    case cmd::kPastePath:
        PastePath(true);
        break;
    case cmd::kSelectAllPoints:
        // Outside select mode the command beeps and leaves the selection as it was.
        if (m_editMode != kSelectMode) {
            platform::Beep();
            break;
        }
        if (m_path != nullptr)
            m_path->SelectAll();
        UpdateCurrentPoint();
        Redraw();
        break;
    case cmd::kDeletePoints:
        DeleteSelectedPoints();
        Redraw();
        break;
    case cmd::kDeleteAllPoints:
        // A path with fewer than two points is left alone, the same limit by which the update
        // handler enables the command.
        if (m_path != nullptr && m_path->GetPointCount() >= 2) {
            BeginUndoStepById(kDeleteAllStepId, this);
            m_path->RemoveAllPoints();
            UndoManager::EndStep();
            // The removed points may include the current one, so the pointer is dropped before the
            // properties are refreshed. The transform box goes too, since no points remain for it
            // to enclose.
            m_currentPoint = nullptr;
            m_state &= ~(kBoxAllowed | kBoxShown);
            RefreshPointProperties();
            UpdateTimeLineKeys();
        }
        Redraw();
        break;
    case cmd::kClosePath: {
        if (m_path == nullptr)
            break;
        CBezierControlPointList* points = m_path->GetPoints();
        KTPosition pos = m_path->GetLastSelectedPosition();
        if (pos == nullptr)
            break;
        // The last point of the sub-path of the last selected point.
        KTPosition last = pos;
        // Steps past the selected point itself. If the loop tested it too, a selected point that
        // starts its sub-path would end the search at once.
        points->GetNext(pos);
        while (pos != nullptr) {
            // GetNextPoint moves pos on, so the position of the point being tested is kept first.
            // With seven points, sub-paths starting at 0 and 4 and point 1 selected last, the loop
            // accepts 2 and 3, stops at 4 and leaves last at 3, the point that gets the closing
            // flag.
            KTPosition at = pos;
            if (points->GetNextPoint(pos)->StartsSubPath())
                break;
            last = at;
        }
        BeginUndoStepById(kCloseSubpathStepId, this);
        points->GetPoint(last)->SetClosesSubPath(true);
        UndoManager::EndStep();
        // The length is brought up to date once the closing flag has changed.
        m_path->UpdateLength();
        Redraw();
        break;
    }
    case cmd::kTangentSmooth:
    case cmd::kTangentCorner:
    case cmd::kTangentHandles:
        SetTangentModeOfSelection(id);
        break;
    case cmd::kEditorUndo:
    case cmd::kEditorRedo:
        UndoRedo(id == cmd::kEditorRedo);
        break;
    case cmd::kAnimateToggle:
        if (doc == nullptr)
            break;
    {
        // The document's own handler switches its animation mode.
        wxCommandEvent toggle(wxEVT_MENU, cmd::kAnimateToggle);
        // The document must switch first: the path then copies whatever mode IsAnimateMode
        // reports, so the two stay in step.
        doc->ProcessEventLocally(toggle);
    }
        if (m_path != nullptr) {
            // The path merely follows the document's mode, so the change is not recorded for undo.
            KTUndoSuppressor suppress;
            if (doc->IsAnimateMode())
                m_path->SetAnimateMode();
            else
                m_path->ClearAnimateMode();
        }
        break;
    case cmd::kBackgroundImage:
        ShowBackgroundImageDialog();
        break;
    case cmd::kPlayStart:
        StartPlayback();
        break;
    case cmd::kPlayStop:
        StopPlayback();
        break;
    case cmd::kGoToStart:
    case cmd::kGoToEnd:
    case cmd::kNextFrame:
    case cmd::kPreviousFrame:
        StepTime(id);
        break;
    // Copying, pasting in place and the shape commands are bound through the table but do nothing
    // in this class; a derived view's override can answer them.
    default:
        break;
    }
}

// Sets the enabled, checked and text state of the commands from the current state of the editor.
// It is not purely a query: the case for a new sub-path can also clear a pending request.
void CBezierPathEditorView::OnUpdateEditorCommand(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    CAppDoc* doc = GetAppDoc();
    const bool withObject = m_editedObject != nullptr;
    switch (id) {
    case cmd::kSelectMode:
        // Selecting needs an edited object, whereas the add and zoom modes are offered without
        // one.
        event.Enable(withObject);
        event.Check(m_editMode == kSelectMode);
        break;
    case cmd::kAddPointsMode:
        event.Enable(true);
        event.Check(m_editMode == kAddMode);
        break;
    case cmd::kZoomMode:
        event.Enable(true);
        event.Check(m_editMode == kZoomMode);
        break;
    case cmd::kNewSubpath: {
        // The last sub-path has at least two points.
        int inLast = 0;
        if (m_path != nullptr)
            for (KTPosition pos = m_path->GetPoints()->GetHeadPosition(); pos;) {
                CBezierControlPoint* point = m_path->GetPoints()->GetNextPoint(pos);
                // Counts the points since the last start flag. For flags start, none, none, start,
                // none the count runs 1, 2, 3, 1, 2, so the command is enabled; directly after a
                // lone starting point it is not.
                inLast = point->StartsSubPath() ? 1 : inLast + 1;
            }
        const bool enabled = withObject && inLast >= 2;
        // Withdraws a request that can no longer be honoured, so that it does not take effect
        // later on a different path.
        if (!enabled)
            m_newSubpathPending = 0;
        event.Enable(enabled);
        break;
    }
    case cmd::kPastePath:
    case cmd::kPastePathInPlace: {
        bool offered = false;
        wxClipboard* clipboard = wxTheClipboard;
        // The clipboard is a shared resource: it is opened only for the format query and closed at
        // once. If it is already open or cannot be opened, pasting is simply not offered this
        // time.
        if (clipboard != nullptr && !clipboard->IsOpened() && clipboard->Open()) {
            offered = clipboard->IsSupported(GetClipboardFormat(kFormatPath));
            clipboard->Close();
        }
        event.Enable(offered);
        break;
    }
    case cmd::kSelectAllPoints:
        event.Enable(withObject && m_path != nullptr && m_path->GetPointCount() > 0);
        break;
    case cmd::kDeletePoints:
        event.Enable(withObject && GetFirstSelectedPoint() != nullptr);
        break;
    case cmd::kDeleteAllPoints:
        event.Enable(withObject && m_path != nullptr && m_path->GetPointCount() > 1);
        break;
    case cmd::kClosePath: {
        // Set first so that the early exit without an object also leaves the item unchecked.
        event.Check(false);
        if (!withObject) {
            event.Enable(false);
            break;
        }
        // All selected points in one sub-path that is open and has more than two points.
        bool enabled = false, closed = false;
        int subpath = -1, current = -1, selectedIn = -1;
        bool several = false;
        std::vector<int> counts;
        std::vector<bool> closes;
        if (m_path != nullptr)
            for (KTPosition pos = m_path->GetPoints()->GetHeadPosition(); pos;) {
                CBezierControlPoint* point = m_path->GetPoints()->GetNextPoint(pos);
                // The test for a negative index opens an entry for the very first point even if it
                // lacks the start flag. Without that, counts.back() would be called on an empty
                // vector.
                if (point->StartsSubPath() || current < 0) {
                    ++current;
                    counts.push_back(0);
                    closes.push_back(false);
                }
                ++counts.back();
                if (point->ClosesSubPath())
                    closes.back() = true;
                if (point->IsSelected()) {
                    // A selection that spans two sub-paths names no single one to close. With
                    // sub-paths of 4 and 3 points, selecting points 1 and 2 gives sub-path 0,
                    // which is enabled while open; adding point 5 to the selection disables the
                    // command.
                    if (selectedIn >= 0 && selectedIn != current)
                        several = true;
                    selectedIn = current;
                }
            }
        subpath = several ? -1 : selectedIn;
        if (subpath >= 0) {
            closed = closes[size_t(subpath)];
            enabled = !closed && counts[size_t(subpath)] > 2;
        }
        event.Enable(enabled);
        event.Check(closed);
        break;
    }
    case cmd::kTangentSmooth:
    case cmd::kTangentCorner:
    case cmd::kTangentHandles:
        // In select mode the check mark means that at least one point is selected and all selected
        // points share this mode. In add mode it shows the kind the next points will get. In other
        // modes the event is left untouched.
        if (m_editMode == kSelectMode) {
            const int mode = TangentModeOfCommand(id);
            bool any = false, all = true;
            if (m_path != nullptr)
                for (KTPosition pos = m_path->GetPoints()->GetHeadPosition(); pos;) {
                    CBezierControlPoint* point = m_path->GetPoints()->GetNextPoint(pos);
                    if (!point->IsSelected())
                        continue;
                    any = true;
                    all = all && point->GetTangentMode() == mode;
                }
            event.Enable(any);
            event.Check(any && all);
        } else if (m_editMode == kAddMode) {
            event.Enable(true);
            event.Check(m_newPointKind == NewPointKindOfCommand(id));
        }
        break;
    case cmd::kEditorUndo:
    case cmd::kEditorRedo: {
        const bool redo = id == cmd::kEditorRedo;
        event.Enable(doc != nullptr && (redo ? UndoManager::CanRedo() : UndoManager::CanUndo()));
        const auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
        // The full text with the step's description is meant for menus. An event sent by a control
        // inside a window, such as a button, does not get its label replaced.
        if (window == nullptr || window->IsTopLevel())
            event.SetText(wxString::FromUTF8(UndoRedoText(redo).GetString()));
        break;
    }
    case cmd::kEditorHandled:
        event.Enable(true);
        break;
    case cmd::kPlayStart:
        // Playing needs an animation length of at least 1 and a document that is not already
        // playing, so starting and stopping are never both enabled.
        event.Enable(doc != nullptr && doc->GetAnimationParameters().GetLength() >= 1.0 && !doc->IsPlaying());
        break;
    case cmd::kPlayStop:
        event.Enable(doc != nullptr && doc->IsPlaying());
        break;
    case cmd::kGoToStart:
    case cmd::kGoToEnd:
    case cmd::kNextFrame:
    case cmd::kPreviousFrame:
        event.Enable(CanStepTime(id));
        break;
    case cmd::kStatusSize:
        event.Enable(true);
        // While the box is being rotated, the pane shows the angle instead of the mouse position.
        if (m_state & kBoxRotate)
            event.SetText(wxString::Format(wxString::FromUTF8("%.1f°"), m_rotationAngle));
        else
            event.SetText(wxString::Format(" X: %.3f   Y: %.3f", m_mousePosition.x, m_mousePosition.y));
        break;
    default:
        // Unknown ids are passed on so that another handler can set their state.
        event.Skip();
        break;
    }
}

// In add mode this only chooses the kind of the points to come and records nothing. In select mode
// it changes the selected points of the current path as one undo step.
void CBezierPathEditorView::SetTangentModeOfSelection(int id) {
    if (m_editMode == kAddMode) {
        m_newPointKind = NewPointKindOfCommand(id);
        return;
    }
    if (m_editMode != kSelectMode || m_path == nullptr)
        return;
    const int mode = TangentModeOfCommand(id);
    BeginUndoStepById(kTangentStepId, this);
    for (KTPosition pos = m_path->GetPoints()->GetHeadPosition(); pos;) {
        CBezierControlPoint* point = m_path->GetPoints()->GetNextPoint(pos);
        if (!point->IsSelected())
            continue;
        // Must be read before SetTangentMode overwrites the mode. Only a point that goes from no
        // handles to smooth has its handles clamped; a point that already had handles keeps them
        // as they are.
        const bool hadNoHandles = point->GetTangentMode() == CBezierControlPoint::noHandles;
        point->SetTangentMode(mode);
        if (id == cmd::kTangentSmooth && hadNoHandles)
            ClampHandles(point);
    }
    UndoManager::EndStep();
    m_path->UpdateLength();
    Redraw();
    RefreshPointProperties();
}

// Runs one step of undo or redo and then brings the editor's own state back in line, because the
// step may have changed or removed points that the view still refers to.
void CBezierPathEditorView::UndoRedo(bool redo) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    if (redo ? UndoManager::CanRedo() : UndoManager::CanUndo()) {
        if (redo)
            UndoManager::Redo();
        else
            UndoManager::Undo();
    }
    // Only in the extrusion and lathe editor modes are the current point and the time line's keys
    // looked up again.
    const int mode = doc->GetMode();
    if (mode == CAppDoc::kModeExtrusionEditor || mode == CAppDoc::kModeLatheEditor) {
        UpdateCurrentPoint();
        UpdateTimeLineKeys();
        RefreshTimeLine();
    }
    // The box may no longer fit the restored points, so it is hidden, and box mode, which makes no
    // sense without it, falls back to select mode.
    m_state &= ~kBoxShown;
    if (m_editMode == kBoxMode)
        m_editMode = kSelectMode;
    Redraw();
}

// Replaces the whole current path with the one on the clipboard, centred on the origin; the
// argument is ignored in this class. Copies are prepared first, and the edited path is touched
// only once they are complete.
void CBezierPathEditorView::PastePath(bool) {
    wxBusyCursor busy;
    // The whole block is read into a path of its own first: a bad block pastes nothing.
    std::unique_ptr<CBezierPath, void (*)(CBezierPath*)> pasted(ReadPathFromClipboard(), &FreePath);
    if (pasted == nullptr || pasted->GetPointCount() == 0)
        return;
    CBezierControlPointList* points = pasted->GetPoints();
    std::vector<CBezierControlPoint*> copies;
    {
        // The copies belong to no path yet, so preparing them is not recorded. EnableUndo is set
        // on each one so that later edits can be.
        KTUndoSuppressor suppress;
        int index = 0;
        const int count = points->GetCount();
        for (KTPosition pos = points->GetHeadPosition(); pos; ++index) {
            CBezierControlPoint* copy = points->GetNextPoint(pos)->CreateCopy();
            // The flags are set anew, which joins all pasted points into one closed sub-path: of
            // four points, 0 starts it and 3 closes it. A single point starts a sub-path but does
            // not close it.
            copy->SetStartsSubPath(index == 0);
            copy->SetClosesSubPath(count > 1 && index == count - 1);
            copy->EnableUndo();
            copies.push_back(copy);
        }
    }
    // Centred on the origin: the middle of the bounds of all segments.
    CVector minimum, maximum;
    pasted->GetBounds(minimum, maximum);
    // Moves the middle of the bounds to the origin. For x from 2 to 6 and y from -1 to 5 the shift
    // is (-4, -2); z stays unchanged.
    const CVector shift(-(minimum.x + maximum.x) / 2.0, -(minimum.y + maximum.y) / 2.0, 0.0);
    {
        KTUndoSuppressor suppress;
        for (CBezierControlPoint* copy : copies)
            copy->SetPosition(copy->GetPosition() + shift);
    }
    const bool created = m_editedObject == nullptr;
    if (created) {
        // With no edited object, one is created first. CreateDefaultObject is expected to leave
        // its undo step open, so that creating and pasting are undone together.
        if (!CreateDefaultObject() || m_path == nullptr) {
            // On failure a step that is still open must be closed here, or later changes would end
            // up in it.
            if (created && UndoManager::GetNestingDepth() > 0)
                UndoManager::EndStep();
            KTUndoSuppressor suppress;
            // The copies were never handed to a path, so they are freed one by one; the path read
            // from the clipboard is freed by its unique_ptr.
            for (CBezierControlPoint* copy : copies)
                FreeUnowned(copy);
            return;
        }
    } else {
        BeginUndoStepById(kPasteStepId, this);
    }
    if (m_path != nullptr) {
        // Removing the old points and adding the new ones lie in the same step, so one undo brings
        // the former path back.
        m_path->RemoveAllPoints();
        for (CBezierControlPoint* copy : copies)
            m_path->AddControlPoint(copy);
        m_path->UpdateLength();
    }
    // Closes either the step begun above for an existing object or the one left open by
    // CreateDefaultObject.
    UndoManager::EndStep();
    // The former current point was removed along with the old path, so the pointer must not
    // survive the paste.
    m_currentPoint = nullptr;
    m_state &= ~(kBoxAllowed | kBoxShown);
    RefreshPointProperties();
    PaintNow();
    UpdateTimeLineKeys();
}

void CBezierPathEditorView::ShowBackgroundImageDialog() {
    if (m_window == nullptr)
        return;
    CBackgroundImageDialog dialog(this, wxGetTopLevelParent(m_window), false);
    // A dialog that failed to load is not run.
    if (dialog.IsLoaded())
        dialog.DoModal();
    Redraw();
}

// Takes a snapshot of the background settings of the view and, if there is one, of the edited
// object. RestoreBackground is its counterpart and puts the same fields back.
CBezierPathEditorView::BackgroundState CBezierPathEditorView::SaveBackground() const {
    BackgroundState state;
    state.fileName = m_backgroundFileName;
    state.image = m_backgroundImage;
    if (m_editedObject != nullptr) {
        state.hasObject = true;
        state.objectFileName = m_editedObject->GetEditorImageName();
        state.objectHasImage = m_editedObject->HasBackgroundImage();
        // The object's image is fetched only when it has one; objectHasImage tells the restore
        // whether this field means anything.
        if (state.objectHasImage)
            state.objectImage = m_editedObject->GetBackgroundImage();
    }
    state.offset = GetBackgroundOffset();
    state.scale = GetBackgroundScale();
    state.opacity = GetBackgroundOpacity();
    return state;
}

void CBezierPathEditorView::RestoreBackground(const BackgroundState& state) {
    m_backgroundFileName = state.fileName;
    m_backgroundImage = state.image;
    // Raised on every restore, whether or not the image differs from the one before.
    ++m_backgroundGeneration;
    // The object's part is restored only if there was an object at the time of the snapshot and
    // there is one now. Only presence is compared, so the edited object should not be exchanged
    // between the two calls.
    if (state.hasObject && m_editedObject != nullptr) {
        m_editedObject->SetEditorImageName(state.objectFileName);
        // Cleared first, so that an object that had no image when saved ends up without one.
        m_editedObject->ClearBackgroundImage();
        if (state.objectHasImage)
            m_editedObject->SetBackgroundImage(state.objectImage);
    }
    SetBackgroundOffset(state.offset.x, state.offset.y);
    SetBackgroundScale(state.scale.x, state.scale.y);
    SetBackgroundOpacity(state.opacity);
}

// ---------------------------------------------------------------------------------------------
// Playback and the time line

void CBezierPathEditorView::ShowTimeLineFrame(double frame) {
    // Without a document, animation tool bar or time line the call does nothing, so playback and
    // stepping work without the bar.
    if (CAppDoc* doc = GetAppDoc())
        if (CAnimationToolbar* bar = doc->GetAnimationToolbar())
            if (CAnimationTimeLine* timeLine = bar->GetTimeLine())
                timeLine->SetCurrentFrame(frame);
}

// Starts from the document's time and lets the timer drive OnPlaybackTimer. The frame count is
// taken once here and used by every tick, while the loop and reverse flags are read again at each
// tick.
void CBezierPathEditorView::StartPlayback() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    const CAnimationParameters& parameters = doc->GetAnimationParameters();
    m_playbackFrame = doc->GetTime();
    m_frameCount = parameters.GetFrameCount();
    const bool loop = (parameters.flags & kLoopFlag) != 0;
    if (parameters.flags & kReverseFlag) {
        // Starting on the final frame without looping would end at the first tick, so playback
        // jumps to the opposite end. With 100 frames, reverse play from 0 starts at 99 and forward
        // play from 99 starts at 0. With looping the tick wraps by itself.
        if (m_playbackFrame == 0.0 && !loop)
            m_playbackFrame = m_frameCount - 1.0;
    } else if (m_playbackFrame == m_frameCount - 1.0 && !loop) {
        m_playbackFrame = 0.0;
    }
    PaintNow();
    // Must be set for the ticks to have any effect, since OnPlaybackTimer returns while the
    // document is not playing.
    doc->SetPlaying(true);
    ShowTimeLineFrame(m_playbackFrame);
    // A frame rate outside 1 ... 99 is clamped here, where it is divided.
    const int rate = int(std::clamp<uint32_t>(parameters.framesPerSecond, 1u, 99u));
    // Whole milliseconds for each frame: 30 frames a second give 33, and a rate of 0, clamped to
    // 1, gives 1000.
    m_playbackPeriod = 1000 / rate;
    if (m_playbackTimer != nullptr)
        m_playbackTimer->Start(m_playbackPeriod);
    // Asks for an immediate update of the controls, so that the start and stop buttons change
    // state without waiting for idle time.
    if (wxWindow* top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr)
        if (top->IsShown())
            top->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    PaintNow();
}

// Serves both the stop command and the natural end of playback. The timer is halted before the
// document leaves its playing state; the time reached is not changed here.
void CBezierPathEditorView::StopPlayback() {
    if (m_playbackTimer != nullptr)
        m_playbackTimer->Stop();
    if (CAppDoc* doc = GetAppDoc()) {
        doc->SetPlaying(false);
        doc->EndPlaybackRefresh();
    }
}

void CBezierPathEditorView::OnPlaybackTimer() {
    CAppDoc* doc = GetAppDoc();
    // Ignores a tick that arrives when the document is gone or no longer playing.
    if (doc == nullptr || !doc->IsPlaying())
        return;
    const CAnimationParameters& parameters = doc->GetAnimationParameters();
    const bool loop = (parameters.flags & kLoopFlag) != 0;
    if (parameters.flags & kReverseFlag) {
        m_playbackFrame -= 1.0;
        // Past frame 0 in reverse, playback either stops or wraps to the last frame, 99 of 100.
        // The stop returns before SetTime, so the document stays on the last frame shown.
        if (m_playbackFrame < 0.0) {
            if (!loop) {
                StopPlayback();
                return;
            }
            m_playbackFrame = m_frameCount - 1.0;
        }
    } else {
        m_playbackFrame += 1.0;
        // Frames run from 0 to the count minus 1: with 100 frames the step from 99 to 100 either
        // stops or wraps to 0.
        if (m_playbackFrame > m_frameCount - 1.0) {
            if (!loop) {
                StopPlayback();
                return;
            }
            m_playbackFrame = 0.0;
        }
    }
    doc->SetTime(m_playbackFrame);
    ShowTimeLineFrame(m_playbackFrame);
}

// Tells whether a time command has room to move; OnUpdateEditorCommand enables the four commands
// by it. Nothing can be stepped during playback.
bool CBezierPathEditorView::CanStepTime(int id) const {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr || doc->IsPlaying())
        return false;
    const bool reversed = (doc->GetAnimationParameters().flags & kReverseFlag) != 0;
    const double t = doc->GetTime();
    const double length = doc->GetAnimationParameters().GetLength();
    // Reverse play swaps the two directions. For the next frame in reverse the comparison is false
    // != true, hence toward the start, and t must be above 0, which agrees with StepTime
    // subtracting 1.
    const bool towardStart = (id == cmd::kGoToStart || id == cmd::kPreviousFrame) != reversed;
    return towardStart ? t > 0.0 : t < length;
}

// Moves the document and the time line to the target of the command. In reverse, start and end
// trade places and the next frame lies at a lower time: from 10 it goes to 9.
void CBezierPathEditorView::StepTime(int id) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    const bool reversed = (doc->GetAnimationParameters().flags & kReverseFlag) != 0;
    const double length = doc->GetAnimationParameters().GetLength();
    const double t = doc->GetTime();
    double target = t;
    switch (id) {
    case cmd::kGoToStart:
        target = reversed ? length : 0.0;
        break;
    case cmd::kGoToEnd:
        target = reversed ? 0.0 : length;
        break;
    case cmd::kNextFrame:
        target = reversed ? t - 1.0 : t + 1.0;
        break;
    // Covers the previous frame, the one remaining command that OnEditorCommand sends here.
    default:
        target = reversed ? t + 1.0 : t - 1.0;
        break;
    }
    doc->SetTime(target);
    ShowTimeLineFrame(target);
}

void CBezierPathEditorView::OnTimeLineNotify(int code) {
    CAppDoc* doc = GetAppDoc();
    // The end of an edit in the time line leaves the current time alone, so a redraw is enough,
    // and only if there is something to show. HasPath is virtual, and the extrusion editor answers
    // it by its outline.
    if (code == CAnimationTimeLine::kEditFinished) {
        if (HasPath())
            Redraw();
        return;
    }
    if (code != CAnimationTimeLine::kMarkerDragged && code != CAnimationTimeLine::kFrameSet)
        return;
    CAnimationToolbar* bar = doc != nullptr ? doc->GetAnimationToolbar() : nullptr;
    CAnimationTimeLine* timeLine = bar != nullptr ? bar->GetTimeLine() : nullptr;
    double t = 0.0;
    if (timeLine != nullptr) {
        t = timeLine->GetCurrentFrame();
        // The document takes over the time line's frame, so that both show the same time.
        doc->SetTime(t);
    }
    if (m_path != nullptr) {
        // Moving along the animation only changes which state of the path is shown, so it must not
        // create undo records.
        KTUndoSuppressor suppress;
        m_path->SetTime(t);
    }
    // While the marker is dragged the view paints at once, so the shape keeps up with it; setting
    // a frame goes through the ordinary redraw.
    if (code == CAnimationTimeLine::kMarkerDragged)
        PaintNow();
    else
        Redraw();
}
