/*
 * Plays the document's animation in a view, takes drops of animation and bevel sets, and saves
 * sets from the scene into the galleries. Play marks the document as playing and starts a timer;
 * each tick runs PlaybackStep, which works out a position and passes it to SetSliderTime, the way
 * the step and jump commands also set the time. Stop ends the timer and puts m_dragFlags, the
 * drawing flags of a playback or drag, back to m_restFlags. Drops change objects inside an undo
 * step, while sets are captured for saving with undo recording suppressed.
 */
#include "app/CAppAnimationView.h"

#include "app/AppMessages.h"
#include "app/CAppDoc.h"
#include "app/CAppViewCanvas.h"
#include "app/CEditPropertyBar.h"
#include "app/CGalleryToolbar.h"
#include "app/DropBlockReading.h"
#include "app/CKalvo3DApp.h"
#include "app/CommandIds.h"
#include "editors/CAnimationTimeLine.h"
#include "editors/CAnimationToolbar.h"
#include "editors/CTrackballToolbar.h"
#include "foundation/UndoManager.h"
#include "galleries/CBevelPaletteWindow.h"
#include "galleries/CSaveAnimationDialog.h"
#include "geometry/CExtrusionObject.h"
#include "platform/MessageBox.h"
#include "scene/KTCloneObject.h"
#include "pages/KTControls.h"
#include "render/CDrawingParameters.h"
#include "scene/CCameraObject.h"
#include "scene/CAnimationSet.h"
#include "scene/CAnimationSetList.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(CAppEditView, CAppView);
wxIMPLEMENT_DYNAMIC_CLASS(CAppAnimationView, CAppEditView);

namespace {

constexpr int kSaveAnimationSet = 9020;
constexpr int kSaveLightingSet = 10486;
constexpr int kSaveModelSet = 10805;
constexpr unsigned kAnimationStep = 6013;
constexpr unsigned kSaveAnimationTitle = 4120, kSaveLightingTitle = 4121, kSaveModelTitle = 4122;
constexpr unsigned kAnimationExtension = 4104, kLightingExtension = 4106, kModelExtension = 4107;
// Animation flags: loop and reverse play.
constexpr uint32_t kLoop = 0x2;
constexpr uint32_t kReverse = 0x4;
// CanPlay refuses shorter animations, which includes the length 0 that Length gives without a
// document.
constexpr double kShortestLength = 0.00001;

double SteadyMilliseconds() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is changed. Counting microseconds keeps
    // the fraction: 1234567 of them give 1234.567 ms.
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

// One clock shared by all views; while it is empty, TickCount falls back to the steady clock.
CAppAnimationView::TickClock g_clock;

// The update-UI pass that idle time would run, at once, over the window and its descendants.
void UpdateWindowTree(wxWindow* window) {
    if (window == nullptr)
        return;
    // This flag does not ask for recursion, so the loop below has to visit the children.
    window->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
    for (wxWindow* child : window->GetChildren())
        UpdateWindowTree(child);
}

} // namespace

CAppAnimationView::TickClock CAppAnimationView::SetTickClock(TickClock clock) {
    // Returns the previous clock so the caller can put it back later; passing an empty one
    // restores the steady clock.
    return std::exchange(g_clock, std::move(clock));
}

double CAppAnimationView::TickCount() {
    return g_clock ? g_clock() : SteadyMilliseconds();
}

CAppAnimationView::CAppAnimationView() : m_timer(std::make_unique<wxTimer>(this, kPlayTimerId)) {
    // An id added here also needs a case in both OnCommand and OnUpdateCommand, whose default
    // branches do nothing.
    for (int id : {cmd::kPlayStart, cmd::kPlayStop, cmd::kGoToStart, cmd::kGoToEnd, cmd::kNextFrame,
                   cmd::kPreviousFrame, cmd::kLoopMode, kSaveAnimationSet, kSaveLightingSet, kSaveModelSet}) {
        Bind(wxEVT_MENU, &CAppAnimationView::OnCommand, this, id);
        Bind(wxEVT_UPDATE_UI, &CAppAnimationView::OnUpdateCommand, this, id);
    }
    Bind(wxEVT_TIMER, &CAppAnimationView::OnTimer, this, kPlayTimerId);
    Bind(KT_EVT_NOTIFY, &CAppAnimationView::OnSliderNotify, this, CAnimationTimeLine::kControlId);
}

bool CAppAnimationView::OnCreate(wxDocument* document, long flags) {
    if (!CAppEditView::OnCreate(document, flags))
        return false;
    // The document's undo and redo ask the windows to stop first.
    if (m_canvas != nullptr)
        m_canvas->Bind(EVT_STOP_ACTIVITY, &CAppAnimationView::OnStopActivity, this);
    return true;
}

CAppAnimationView::~CAppAnimationView() {
    // The timer's events go to this view, so it must be silent before the view's parts are
    // destroyed.
    m_timer->Stop();
}

uint32_t CAppAnimationView::GetDrawingFlags() const {
    return CAppView::GetDrawingFlags();
}

void CAppAnimationView::OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) {
    CAppDoc* doc = GetAppDoc();
    // Tests the flag before the base handler runs, so it sees the state from before the change. A
    // view without the active flag leaves a running playback alone.
    if (!activate && (m_viewFlags & kActiveView) && doc != nullptr && doc->IsPlaying())
        Stop();
    CAppEditView::OnActivateView(activate, activeView, deactiveView);
}

// ---------------------------------------------------------------------------------------------
// Time

double CAppAnimationView::Length() const {
    CAppDoc* doc = GetAppDoc();
    return doc != nullptr ? doc->GetAnimationParameters().length : 0.0;
}

bool CAppAnimationView::IsReverse() const {
    CAppDoc* doc = GetAppDoc();
    return doc != nullptr && (doc->GetAnimationParameters().flags & kReverse) != 0;
}

// One step: a frame, or one tick of the playback rate in seconds mode.
double CAppAnimationView::StepSize() const {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr || !doc->GetAnimationParameters().IsTimeInSeconds())
        return 1.0;
    const int rate = GetKalvoApp() != nullptr ? GetKalvoApp()->GetPreferences().frameRate : 0;
    // A rate of 25 gives steps of 0.04 s. Without a usable rate the step is 0, and the frame
    // commands then leave the time where it is.
    return rate > 0 ? 1.0 / rate : 0.0;
}

int CAppAnimationView::PlayInterval() const {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return 0;
    const CAnimationParameters& animation = doc->GetAnimationParameters();
    // Seconds mode ticks at the rate from the preferences, frame mode at the animation's own.
    const int rate = animation.IsTimeInSeconds()
                         ? (GetKalvoApp() != nullptr ? GetKalvoApp()->GetPreferences().frameRate : 0)
                         : int(animation.framesPerSecond);
    // Whole milliseconds: 30 per second gives 33. A rate above 1000 rounds down to 0, which
    // CanPlay treats as not playable, like a missing rate.
    return rate > 0 ? 1000 / rate : 0;
}

bool CAppAnimationView::CanPlay() const {
    CAppDoc* doc = GetAppDoc();
    return doc != nullptr && !doc->IsPlaying() && Length() >= kShortestLength && PlayInterval() > 0;
}

bool CAppAnimationView::IsTimerRunning() const {
    return m_timer->IsRunning();
}

void CAppAnimationView::SetSliderTime(double t) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    CAnimationToolbar* animation = doc->GetAnimationToolbar();
    CAnimationTimeLine* line = animation != nullptr ? animation->GetTimeLine() : nullptr;
    if (line != nullptr) {
        line->SetCurrentFrame(t);
        // Reads the time back, so the document gets the value the slider actually holds and the
        // two stay in step.
        t = line->GetCurrentFrame();
    } else if (!(t >= 0.0)) {
        // The negated comparison also catches NaN, which a plain test for below zero would let
        // through.
        t = 0.0;
    }
    // An unchanged time is not set again, which spares the document the work of a time change.
    if (doc->GetTime() != t)
        doc->SetTime(t);
}

// ---------------------------------------------------------------------------------------------
// Playback

void CAppAnimationView::Play() {
    CAppDoc* doc = GetAppDoc();
    // CanPlay also checks the document for null, so it can be used freely below. It refuses while
    // a playback is running, so a second start cannot disturb the first.
    if (!CanPlay() || m_camera == nullptr)
        return;
    const CAnimationParameters& animation = doc->GetAnimationParameters();
    m_drawing->playbackFactor = 1.0;
    // Fixed bits plus those of the camera's view options that the mask lets through; Stop replaces
    // them with the resting flags.
    m_dragFlags = 0x1400 | (m_camera->GetViewOptions() & (0xFF | 0x8000 | 0x40000));
    m_playPosition = doc->GetTime();
    m_playEnd = animation.GetFrameCount();
    // Frame mode without a loop starts over when it stands on its last frame. With 100 frames,
    // forward play at 99 begins at 0 and reverse play at 0 begins at 99. Seconds mode needs no
    // such step, as its position comes from the clock.
    if (!animation.IsTimeInSeconds() && !(animation.flags & kLoop)) {
        if (IsReverse() && m_playPosition == 0.0)
            m_playPosition = m_playEnd - 1.0;
        else if (!IsReverse() && m_playPosition == m_playEnd - 1.0)
            m_playPosition = 0.0;
    }
    // Repaints at once with the new flags and before the start tick is taken, so the time this
    // takes does not count as playing time.
    if (m_canvas != nullptr) {
        m_canvas->Refresh(true);
        m_canvas->Update();
    }
    // Set before the slider moves: OnSliderNotify resets m_dragFlags on a kFrameSet notification
    // unless the document is playing.
    doc->SetPlaying(true);
    SetSliderTime(m_playPosition);
    // Seconds mode measures elapsed time from here, so this comes after the first position has
    // been set and just before the timer starts.
    m_playStart = TickCount();
    m_timer->Start(PlayInterval());
    // The bars show the playing state at once.
    if (wxWindow* main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr; main != nullptr && main->IsShown())
        UpdateWindowTree(main);
}

void CAppAnimationView::PlaybackStep() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr || !doc->IsPlaying())
        return;
    const CAnimationParameters& animation = doc->GetAnimationParameters();
    const bool loop = (animation.flags & kLoop) != 0;
    const bool reverse = IsReverse();
    bool stop = false;
    if (animation.IsTimeInSeconds()) {
        // Seconds mode follows the clock, so late ticks skip ahead instead of slowing the motion:
        // 2500 ms after the start is 2.5 s. Frame mode below moves one frame per tick, however
        // long the tick took.
        double t = (TickCount() - m_playStart) / 1000.0;
        // Wraps the elapsed time: with an end of 4 s, 9.5 s becomes 1.5 s. The test for a positive
        // end keeps fmod from dividing by zero and giving NaN.
        if (loop && m_playEnd > 0.0)
            t = std::fmod(t, m_playEnd);
        if (!reverse) {
            m_playPosition = t;
            // The last tick usually overshoots, for example 4.03 s with an end of 4 s, so the
            // position is pulled back to the end before stopping.
            if (m_playPosition > m_playEnd && !loop) {
                m_playPosition = m_playEnd;
                stop = true;
            }
        } else {
            // Counts down from the end: with an end of 4 s, 1.5 s after the start shows 2.5 s.
            m_playPosition = m_playEnd - t;
            if (m_playPosition < 0.0 && !loop) {
                m_playPosition = 0.0;
                stop = true;
            }
        }
    } else if (!reverse) {
        m_playPosition += 1.0;
        // Frames run from 0 to the count less one. With 100 frames, the step from 99 gives 100,
        // which a loop turns into 0 and which otherwise ends the playback.
        if (m_playPosition > m_playEnd - 1.0) {
            if (loop)
                m_playPosition = 0.0;
            else
                stop = true;
        }
    } else {
        m_playPosition -= 1.0;
        // The mirror case: the step down from 0 gives -1, which a loop turns into the last frame.
        if (m_playPosition < 0.0) {
            if (loop)
                m_playPosition = m_playEnd - 1.0;
            else
                stop = true;
        }
    }
    // Sent before Stop, so that the redraw there shows the final position with the resting flags.
    SetSliderTime(m_playPosition);
    if (stop)
        Stop();
}

void CAppAnimationView::Stop() {
    // The timer goes first so no further tick is scheduled, and the flags are restored before the
    // refresh and the redraw, which then no longer use the playback's drawing flags.
    m_timer->Stop();
    m_dragFlags = m_restFlags;
    m_drawing->playbackFactor = 1.0;
    if (CAppDoc* doc = GetAppDoc())
        doc->EndPlaybackRefresh();
    Redraw();
}

void CAppAnimationView::OnTimer(wxTimerEvent&) {
    PlaybackStep();
}

void CAppAnimationView::OnStopActivity(wxCommandEvent& event) {
    CAppDoc* doc = GetAppDoc();
    // The playing state belongs to the document, the timer to the view, so just the view that
    // drives the playback stops it. Skip below lets other handlers of the canvas see the event
    // too.
    if (doc != nullptr && doc->IsPlaying() && m_timer->IsRunning())
        Stop();
    event.Skip();
}

// ---------------------------------------------------------------------------------------------
// Commands

void CAppAnimationView::OnCommand(wxCommandEvent& event) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    const bool reverse = IsReverse();
    const double length = Length();
    switch (event.GetId()) {
    case cmd::kPlayStart:
        Play();
        break;
    case cmd::kPlayStop:
        if (doc->IsPlaying())
            Stop();
        break;
    case cmd::kGoToStart:
        // The start is where playback begins, so reverse play swaps the two ends: with a length of
        // 100 this goes to 100 and kGoToEnd to 0.
        SetSliderTime(reverse ? length : 0.0);
        break;
    case cmd::kGoToEnd:
        SetSliderTime(reverse ? 0.0 : length);
        break;
    case cmd::kNextFrame:
        // Next means next in playing direction: in reverse, frame 40 steps to 39.
        SetSliderTime(doc->GetTime() + (reverse ? -StepSize() : StepSize()));
        break;
    case cmd::kPreviousFrame:
        SetSliderTime(doc->GetTime() + (reverse ? StepSize() : -StepSize()));
        break;
    case kSaveAnimationSet:
        SaveAnimationSet();
        break;
    case kSaveLightingSet:
        SaveLightingSet();
        break;
    case kSaveModelSet:
        SaveModelSet();
        break;
    case cmd::kLoopMode:
        // The loop mode is stored in the document's own parameters, so flipping the bit also marks
        // the document as modified.
        doc->GetAnimationParameters().flags ^= kLoop;
        doc->SetModified(true, false);
        doc->SetFlagBits(CAppDoc::kFlagLayoutChanged);
        doc->SetChanged();
        break;
    default:
        break;
    }
}

void CAppAnimationView::OnUpdateCommand(wxUpdateUIEvent& event) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr) {
        event.Enable(false);
        return;
    }
    const bool playing = doc->IsPlaying();
    const bool reverse = IsReverse();
    const double t = doc->GetTime(), length = Length();
    // Follows the swapped ends of OnCommand: in reverse, time 0 is the end, so going on is
    // disabled and going back is enabled. The inequalities also cover times that lie outside the
    // animation.
    const bool atStart = reverse ? t >= length : t <= 0.0;
    const bool atEnd = reverse ? t <= 0.0 : t >= length;
    C3DObject* current = doc->GetSelectedObject();
    switch (event.GetId()) {
    case cmd::kPlayStart:
        event.Enable(CanPlay());
        break;
    case cmd::kPlayStop:
        event.Enable(playing);
        break;
    case cmd::kGoToStart:
    case cmd::kPreviousFrame:
        event.Enable(!playing && !atStart);
        break;
    case cmd::kGoToEnd:
    case cmd::kNextFrame:
        event.Enable(!playing && !atEnd);
        break;
    case cmd::kLoopMode:
        event.Enable(!playing);
        event.Check((doc->GetAnimationParameters().flags & kLoop) != 0);
        break;
    case kSaveAnimationSet:
        event.Enable(!playing && current != nullptr && current->GetTransform()->HasAnimation());
        break;
    case kSaveLightingSet:
        // Repeats the conditions SaveLightingSet checks itself, so the item is not offered when
        // the command would do nothing. The null tests must precede IsEmpty.
        event.Enable(!playing && doc->GetScene() != nullptr && doc->GetScene()->GetLightList() != nullptr &&
                     !doc->GetScene()->GetLightList()->IsEmpty());
        break;
    case kSaveModelSet:
        event.Enable(!playing && current != nullptr);
        break;
    default:
        break;
    }
}

void CAppAnimationView::OnSliderNotify(wxCommandEvent& event) {
    CAppDoc* doc = GetAppDoc();
    CAnimationToolbar* animation = doc != nullptr ? doc->GetAnimationToolbar() : nullptr;
    CAnimationTimeLine* line = animation != nullptr ? animation->GetTimeLine() : nullptr;
    // Without a document or camera there is nothing to update here, so the notification passes on
    // to other handlers.
    if (doc == nullptr || m_camera == nullptr) {
        event.Skip();
        return;
    }
    switch (event.GetInt()) {
    case CAnimationTimeLine::kMarkerDragged:
        // While the marker is dragged, the view draws with a subset of the camera's options plus
        // the added flags; the two cases below bring the resting flags back.
        m_dragFlags = (m_camera->GetViewOptions() & (0x100 | 0x2000 | 0x10000 | 0x40000)) | m_addedDrawingFlags;
        // Goes straight to the document, not through SetSliderTime, because the slider already
        // holds the new time.
        if (line != nullptr)
            doc->SetTime(line->GetCurrentFrame());
        // The document's flag decides whether the whole scene is told of the change or just this
        // view is redrawn.
        if (doc->GetFlags() & CAppDoc::kFlagDragRedrawsAll)
            NotifySceneChanged();
        else
            Redraw();
        break;
    case CAnimationTimeLine::kFrameSet:
        // During playback the flags set by Play must outlast the slider's own notifications.
        if (!doc->IsPlaying())
            m_dragFlags = m_restFlags;
        event.Skip();
        break;
    case CAnimationTimeLine::kEditFinished: {
        doc->SetModified(true, true);
        m_dragFlags = m_restFlags;
        // Moving the camera to the document's time and refreshing the views is a consequence of
        // the edit, so it is kept out of the undo record. The matching call below must be reached,
        // so do not return in between.
        UndoManager::SuppressRecording(true);
        m_camera->SetTime(doc->GetTime());
        doc->UpdateAllViews();
        if (CTrackballToolbar* trackball = doc->GetTrackballToolbar())
            trackball->UpdateTrackball();
        UndoManager::SuppressRecording(false);
        break;
    }
    default:
        event.Skip();
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Drops of bevel sets

namespace {

constexpr unsigned kBevelStep = 6016;
constexpr uint32_t kNoBevel = 0xFFFFFFFF;

} // namespace

std::vector<AppClipboardFormat> CAppAnimationView::DropFormats() const {
    std::vector<AppClipboardFormat> formats = CAppEditView::DropFormats();
    formats.push_back(kFormatAnimationSet);
    formats.push_back(kFormatBevelSet);
    return formats;
}

namespace {
// The formats this view handles on its own; a lighting set is only accepted everywhere, its drop is the
// edit view's.
bool IsOwnFormat(AppClipboardFormat format) {
    return format == kFormatBevelSet || format == kFormatAnimationSet || format == kFormatLightingSet;
}
} // namespace

// Gives the extrusion whose bevel would change, or null. For a clone that is its source, while hit
// receives the clone itself, the object under the pointer that gets highlighted.
CExtrusionObject* CAppAnimationView::BevelTarget(const wxPoint& point, C3DObject** hit) {
    int surface = -1;
    C3DObject* object = PickForDrop(point.x, point.y, surface);
    if (hit != nullptr)
        *hit = object;
    if (object != nullptr && object->IsClone())
        object = static_cast<KTCloneObject*>(object)->GetSource(true);
    return dynamic_cast<CExtrusionObject*>(object);
}

wxDragResult CAppAnimationView::OnDragEnter(wxDataObject* data, int keyState, const wxPoint& point) {
    const AppClipboardFormat format = OfferedFormat(data, false);
    if (!IsOwnFormat(format))
        return CAppEditView::OnDragEnter(data, keyState, point);
    if (!BeginDragStep(keyState))
        return wxDragNone;
    // Clears a box that may be left from an earlier drag before this one starts.
    EraseDropHighlight();
    if (format == kFormatLightingSet)
        return wxDragCopy;
    int surface = -1;
    // On entering, any object under the pointer will do, even for a bevel set; OnDragOver then
    // applies the stricter test for an extrusion.
    return PickForDrop(point.x, point.y, surface) != nullptr ? wxDragCopy : wxDragNone;
}

wxDragResult CAppAnimationView::OnDragOver(wxDataObject* data, int keyState, const wxPoint& point) {
    const AppClipboardFormat format = OfferedFormat(data, false);
    if (!IsOwnFormat(format))
        return CAppEditView::OnDragOver(data, keyState, point);
    if (!BeginDragStep(keyState))
        return wxDragNone;
    // A lighting set concerns no single object, so no object is boxed.
    if (format == kFormatLightingSet) {
        EraseDropHighlight();
        return wxDragCopy;
    }
    C3DObject* accepted = nullptr;
    if (format == kFormatBevelSet) {
        C3DObject* hit = nullptr;
        // Keeps the object under the pointer, not the extrusion behind it, so that the box appears
        // where the user points.
        accepted = BevelTarget(point, &hit) != nullptr ? hit : nullptr;
    } else {
        int surface = -1;
        accepted = PickForDrop(point.x, point.y, surface);
    }
    // The old box goes before a new one is drawn, since a single pointer remembers which object is
    // boxed.
    if (m_dropHighlight != nullptr && m_dropHighlight != accepted)
        EraseDropHighlight();
    // The selected object is accepted but gets no box, and an object already boxed is not drawn
    // again on each mouse move. If drawing fails the pointer stays null, so the next move tries
    // again.
    if (accepted != nullptr && accepted != GetAppDoc()->GetSelectedObject() && accepted != m_dropHighlight)
        m_dropHighlight = DrawDropBox(accepted) ? accepted : nullptr;
    return accepted != nullptr ? wxDragCopy : wxDragNone;
}

bool CAppAnimationView::OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) {
    const AppClipboardFormat format = OfferedFormat(data, true);
    // Unlike in the drag handlers, a lighting set is not singled out here and goes to the edit
    // view.
    if (format != kFormatBevelSet && format != kFormatAnimationSet)
        return CAppEditView::OnDrop(data, effect, point);
    CAppDoc* doc = GetAppDoc();
    bool dropped = false;
    if (doc != nullptr && doc->GetScene() != nullptr && !doc->IsRendering()) {
        if (format == kFormatBevelSet)
            DropBevelSet(data, point);
        else
            dropped = DropAnimationSet(data, point);
    }
    // Runs after a refused drop as well, so neither the box nor the key state carries over into
    // the next drag.
    EraseDropHighlight();
    m_keys = 0;
    return dropped;
}

bool CAppAnimationView::DropAnimationSet(wxDataObject* data, const wxPoint& point) {
    uint32_t option = 0;
    auto* set = static_cast<CTransformAnimationSet*>(
        ReadDroppedSet(data, kFormatAnimationSet, KT_RUNTIME_CLASS(CTransformAnimationSet), &option));
    if (set == nullptr || m_camera == nullptr)
        return false;
    int surface = -1;
    C3DObject* target = PickForDrop(point.x, point.y, surface);
    if (target == nullptr)
        return false;
    // Checked before the undo step opens, so a locked object leaves no empty step behind.
    if (target->IsLocked()) {
        platform::Beep();
        return false;
    }
    // The bounds must be current, because the animation is requested for the diameter of the
    // object's sphere: a radius of 3 asks for 6.
    target->UpdateBounds();
    std::unique_ptr<CTransform> local(set->GetAnimation(2.0 * target->GetBounds().sphere.GetRadius()));
    std::unique_ptr<CTransform> placed;
    {
        // Placing evaluates the transform at the start: a copy of the camera's, so the camera stays as it is.
        KTUndoSuppressor suppress;
        CTransform camera(*m_camera->GetTransform());
        placed.reset(camera.MakeRelativeCopy(*local, 1.0));
    }
    // A single rotation key holds one fixed orientation and no turning, so rotation is asked for
    // from two keys up.
    const int withRotation = placed->rotationKeys->GetKeyCount() > 1 ? 1 : 0;
    CAppDoc* doc = GetAppDoc();
    // The suppressor's scope has ended by now; inside it the copying below would not be recorded.
    BeginUndoStepById(kAnimationStep);
    // Option 1 puts the motion on the object itself, any other value on its children. The variable
    // starts at 0, so the children are the default.
    if (option == 1)
        target->CopyTransformAnimation(*placed, withRotation, 1.0);
    else
        target->CopyTransformAnimationToChildren(*placed, withRotation, 1.0);
    UndoManager::EndStep();
    // Rewinds after the step is closed, which keeps the time change out of it, and before the
    // scene's bounds are updated.
    SetSliderTime(0.0);
    doc->GetScene()->UpdateBounds();
    if (CAnimationToolbar* animation = doc->GetAnimationToolbar())
        animation->RefreshTimeLine();
    doc->SetModified(true, true);
    doc->RedrawAllViews();
    return true;
}

// A bevel index outside the styles, or a block that cannot be read, changes nothing.
bool CAppAnimationView::DropBevelSet(wxDataObject* data, const wxPoint& point) {
    std::vector<uint8_t> block;
    KTString name;
    uint32_t index = kNoBevel, word = 0;
    // The order matters: the block is fetched, then read, and only then is the index tested. An
    // index the reader left unset is still kNoBevel, and as the type is unsigned, a negative
    // number in the block fails the range test as well.
    if (!GetOfferedBlock(data, kFormatBevelSet, block) ||
        !ReadDroppedBlock([&] { ReadBevelBlock(block.data(), block.size(), name, index, word); }) ||
        index == kNoBevel || index >= uint32_t(CBevelPaletteWindow::kStyleCount))
        return false;
    CExtrusionObject* target = BevelTarget(point);
    if (target == nullptr)
        return false;
    if (target->IsLocked()) {
        platform::Beep();
        return false;
    }
    // Dropping the style the object already has would otherwise record a step that changes
    // nothing.
    if (target->GetBevelStyle() == index)
        return false;
    wxBusyCursor wait;
    CAppDoc* doc = GetAppDoc();
    BeginUndoStepById(kBevelStep);
    target->SetBevelStyle(index);
    // Rebuilds the object from the new style inside the same step; the scene's bounds below depend
    // on the result.
    target->Rebuild();
    UndoManager::EndStep();
    doc->GetScene()->UpdateBounds();
    doc->OnSceneEdited();
    if (CEditPropertyBar* bar = doc->GetEditPropertyBar())
        bar->Refresh();
    doc->SetModified(true, true);
    doc->RedrawAllViews();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Saving into the galleries

bool CAppAnimationView::SaveToGallery(CAnimationSet* set, CAnimationSetCategoryList& library, unsigned titleId,
                                      const KTString& folder, unsigned extensionId,
                                      void (CGalleryToolbar::*refresh)()) {
    // Shared by the three save commands, which differ in their library, folder, string ids and the
    // gallery refresh passed as a member pointer. The refresh runs after the dialog was confirmed,
    // and the caller keeps its own reference to the set throughout.
    KTString title, extension;
    title.LoadString(titleId);
    extension.LoadString(extensionId);
    CAppDoc* doc = GetAppDoc();
    CSaveAnimationDialog dialog(set, library, title, folder, extension, doc->GetMainFrame());
    if (dialog.DoModal() != wxID_OK)
        return false;
    if (CGalleryToolbar* gallery = doc->GetGalleryToolbar())
        (gallery->*refresh)();
    return true;
}

// The current object's motion, recorded relative to the viewed camera; without a current object the
// scene's first object's, and the set says so.
void CAppAnimationView::SaveAnimationSet() {
    CAppDoc* doc = GetAppDoc();
    CSceneObject* scene = doc != nullptr ? doc->GetScene() : nullptr;
    if (scene == nullptr || m_camera == nullptr || doc->IsPlaying())
        return;
    C3DObject* object = doc->GetSelectedObject();
    const bool current = object != nullptr;
    if (!current)
        object = scene->GetChildCount() > 0 ? scene->GetChildAt(0) : nullptr;
    if (object == nullptr)
        return;
    auto* set = new CTransformAnimationSet;
    // Holds the set while the dialog is open. The Release at the end gives this reference back, so
    // the set lives on if another owner has taken one by then.
    set->AddRef();
    {
        // Capturing the motion is not an edit, so nothing of it may reach the undo record. The
        // scope ends before the dialog opens.
        KTUndoSuppressor suppress;
        set->SetReference(*m_camera->GetTransform());
        set->SetAnimationFromObject(object);
        if (!current)
            set->setFlags |= CTransformAnimationSet::kReferenceFromObject;
    }
    SaveToGallery(set, AnimationGallery(), kSaveAnimationTitle, g_AnimationsFolder, kAnimationExtension,
                  &CGalleryToolbar::RefreshAnimationTabs);
    set->Release();
}

void CAppAnimationView::SaveLightingSet() {
    CAppDoc* doc = GetAppDoc();
    CSceneObject* scene = doc != nullptr ? doc->GetScene() : nullptr;
    if (scene == nullptr || doc->IsPlaying() || scene->GetLightList() == nullptr || scene->GetLightList()->IsEmpty())
        return;
    // Declared outside the block so that the set outlives the suppressor, which covers just the
    // copying of the lights.
    CLightingSet* set = nullptr;
    {
        KTUndoSuppressor suppress;
        set = new CLightingSet(*scene->GetLightList());
    }
    set->AddRef();
    SaveToGallery(set, LightingSetGallery(), kSaveLightingTitle, g_LightingFolder, kLightingExtension,
                  &CGalleryToolbar::RefreshLightingTabs);
    set->Release();
}

// The current object with the camera of the document's first view.
void CAppAnimationView::SaveModelSet() {
    CAppDoc* doc = GetAppDoc();
    C3DObject* object = doc != nullptr ? doc->GetSelectedObject() : nullptr;
    if (object == nullptr || doc->IsPlaying())
        return;
    auto* set = new KTModelSet;
    set->AddRef();
    {
        wxBusyCursor wait;
        KTUndoSuppressor suppress;
        // The cast gives null when the first view's camera is of another type, and that null is
        // passed on.
        set->SetModel(object, dynamic_cast<CCameraObject*>(doc->GetViewCamera(0)));
    }
    // The hook runs after a confirmed save and before Release, while this reference still keeps
    // the set alive.
    if (SaveToGallery(set, ModelSetGallery(), kSaveModelTitle, g_ModelsFolder, kModelExtension,
                      &CGalleryToolbar::RefreshModelTabs))
        set->NamedHook();
    set->Release();
}
