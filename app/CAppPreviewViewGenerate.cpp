// The preview-and-export view's generation: the frames of the movie rendered on a worker, through the
// vector engine or the ray tracer, each shown at once in the view and on the reel.
#include "app/CAppPreviewView.h"

#include "app/CAppDoc.h"
#include "app/CommandIds.h"
#include "pages/CPreviewAnimationToolbar.h"
#include "editors/CAnimationReel.h"
#include "export/CExportData.h"
#include "export/KTRenderExportFilter.h"
#include "foundation/KTCheck.h"
#include "foundation/KTString.h"
#include "movie/KTRenderer.h"
#include "pages/CPreviewPropertyBar.h"
#include "platform/Event.h"
#include "render/CDrawingParameters.h"
#include "render/KTPolmoRenderDriver.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"

#include <wx/event.h>
#include <wx/evtloop.h>
#include <wx/thread.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Renders the frames in m_frameList on a worker and shows each one as it is finished.
// StartGeneration applies changed settings, builds the list and starts the thread; the worker
// takes the vector or the raster path, puts the picture into m_image and queues the window, reel
// and record updates with HandFrameOver. The engines report through the progress callbacks, whose
// return value carries the cancel flag back. A run is closed either by its completion event, which
// leads to OnPreviewDone, or by WaitForWorker. The waiting, joining and completion code serves the
// export too.
wxDECLARE_EVENT(KT_EVT_WORKER_DONE, wxCommandEvent);

namespace {

// Looks the view up at each call instead of keeping a pointer, so a callback that arrives when the
// document has no preview view finds null and returns 0.
CAppPreviewView* ViewOf(void* document) {
    auto* doc = static_cast<CAppDoc*>(document);
    return doc != nullptr ? doc->FindPreviewView() : nullptr;
}

// A time span in milliseconds as days, then two-digit hours, minutes and seconds.
std::string FormatSpan(int64_t milliseconds) {
    // A negative span counts as 0. For example, 93784000 ms are 93784 s, which come out as
    // 1:02:03:04.
    const int64_t seconds = std::max<int64_t>(milliseconds, 0) / 1000;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld:%02lld", static_cast<long long>(seconds / 86400),
                  static_cast<long long>(seconds / 3600 % 24), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

// Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1.7 gives 255.
uint8_t Channel(float value) {
    return uint8_t(std::min(std::max(value, 0.0f), 1.0f) * 255.0f + 0.5f);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The progress callbacks

int ProgressPositionCallback(void* document, int position) {
    CAppPreviewView* view = ViewOf(document);
    if (view == nullptr)
        return 0;
    // A negative position leaves the bar where it is, but the caller still gets the cancel flag.
    if (position >= 0)
        static_cast<CAppDoc*>(document)->SetProgressPos(position);
    return view->GetCancelFlag();
}

int ProgressTextCallback(void* document, const char* text) {
    CAppPreviewView* view = ViewOf(document);
    if (view == nullptr)
        return 0;
    static_cast<CAppDoc*>(document)->SetProgressText(text);
    return view->GetCancelFlag();
}

int ProgressDetailCallback(void* document, const char* text) {
    CAppPreviewView* view = ViewOf(document);
    if (view == nullptr)
        return 0;
    static_cast<CAppDoc*>(document)->SetProgressSubText(text);
    return view->GetCancelFlag();
}

int ViewRedrawCallback(void* document) {
    // The redraw is queued for the interface thread because the caller may be a worker, which must
    // not touch windows.
    if (CAppPreviewView* view = ViewOf(document))
        view->GetHandover().PostOnce(0, [view] { view->Redraw(); });
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Starting

void CAppPreviewView::StartGeneration(int command) {
    KT_CHECK(wxThread::IsMain());
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr || IsBusy() || IsPlaying() || !m_frames)
        return;
    const bool current = command == cmd::kPreviewCurrentFrame;
    // Changed settings are applied for every command. In KLVT mode a run over several frames
    // applies them even when unchanged, while rendering just the current frame does not.
    if (HasChangedSettings() || (!current && m_klvtMode))
        ApplySettings();
    if (CPreviewPropertyBar* bar = doc->GetPreviewPropertyBar())
        bar->DetachExportData();
    // The flag and the event are the two cancel signals: the flag is polled between frames and
    // rows, the event is handed to the ray tracer. Both are cleared, or a cancel of the last run
    // would end this one at once.
    m_cancelFlag = 0;
    m_renderEvent->Reset();
    doc->ShowProgress(1, nullptr, m_renderEvent.get());
    doc->SetProgressRange(0, 100);
    doc->SetProgressPos(0);
    EnableInterface(false);
    // An empty list is no special case: the worker starts, finds nothing to loop over and posts
    // its completion, which unlocks the interface again.
    if (command == CPreviewAnimationToolbar::kPreviewId)
        BuildStaleFrameList();
    else if (command == CPreviewAnimationToolbar::kPreviewSelectedId)
        BuildSelectedStaleFrameList();
    else
        BuildCurrentFrameList();
    // Remembered for the end of the run: only a whole-movie run that was cut short makes the
    // worker or WaitForWorker mark all frames of a KLVT movie stale.
    m_wholeMovieRun = command == CPreviewAnimationToolbar::kPreviewId ? 1 : 0;
    StartPreviewThread();
}

void CAppPreviewView::StartPreviewThread() {
    KT_CHECK(wxThread::IsMain());
    CAppDoc* doc = GetAppDoc();
    // Set before the thread exists, since the worker itself clears it at the end; setting it later
    // could leave the view busy after a short run.
    m_busy = 1;
    if (CAnimationReel* reel = GetReel())
        reel->SetInputLock(true);
    // Only raster runs register as the document's rendering view. OnPreviewDone or WaitForWorker
    // takes the registration back.
    const CExportData* settings = Settings();
    if (doc != nullptr && settings != nullptr && settings->m_rasterOutput != 0)
        doc->SetRenderingView(this);
    m_referenceFrames.clear();
    m_rasterTexts.clear();
    // Joining comes first: the lists just cleared and the run number below are used by the worker,
    // and a joinable std::thread must not be assigned to.
    JoinWorker();
    ++m_runId;
    m_completionPending = true;
    // WaitForWorker closes the hand-over when it stops a run, so each start has to open it again.
    m_handover.Open();
    m_workerEnded = false;
    try {
        m_pWorker = std::thread(&CAppPreviewView::PreviewThreadProc, this);
    } catch (...) {
        // No worker: the run ends at once.
        m_busy = 0;
        m_workerEnded = true;
        // The usual completion path is used even without a thread, so OnPreviewDone hides the
        // progress window and enables the interface.
        PostCompletion(kPreviewDoneEvent);
    }
}

int CAppPreviewView::PreviewThreadProc(CAppPreviewView* view) {
    // Any value of m_rasterOutput other than 0 selects the ray tracer; missing settings lead to
    // the vector path, which then renders nothing.
    const CExportData* settings = view->Settings();
    if (settings != nullptr && settings->m_rasterOutput != 0)
        view->GenerateRasterFrames();
    else
        view->GenerateVectorFrames();
    return 1;
}

void CAppPreviewView::JoinWorker() {
    // A worker that posted its completion only has its last steps left.
    if (m_pWorker.joinable())
        m_pWorker.join();
}

// Must be called on the interface thread, because it runs the event loop and closes the run
// itself. With cancel false the worker is not told to stop, but a prompt it waits for is still
// released.
void CAppPreviewView::WaitForWorker(bool cancel) {
    if (!m_pWorker.joinable())
        return;
    if (!m_workerEnded.load()) {
        wxBusyCursor wait;
        if (cancel) {
            m_cancelFlag = 1;
            if (m_renderEvent)
                m_renderEvent->Set();
        }
        // A worker waiting for the interface (a prompt) is let go.
        m_handover.Close();
        // A plain join here could deadlock, with the worker waiting for this thread to carry out a
        // step. The loop therefore keeps handling events, except user input, so that no command
        // can start in between, and looks at the worker again every 100 ms.
        while (!m_workerEnded.load()) {
            if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
                loop->YieldFor(wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
            if (m_workerEnded.load())
                break;
            wxMilliSleep(100);
        }
    }
    m_pWorker.join();
    if (!m_completionPending)
        return;
    // The completion will not be handled: the interface is given back here.
    m_completionPending = false;
    // The completion event still queued belongs to a run that is over.
    ++m_runId;
    m_busy = 0;
    // The same rule as at the end of GenerateVectorFrames, applied here as well because this path
    // ends the run without relying on the worker's queued step.
    if (m_wholeMovieRun && m_klvtMode && !AllRendered())
        MarkAllStale();
    EnableInterface(true);
    if (CAppDoc* doc = GetAppDoc()) {
        doc->HideProgress();
        // Only this view's own registration is removed; another view may be the one rendering.
        if (doc->GetRenderingView() == this)
            doc->SetRenderingView(nullptr);
    }
    if (CAnimationReel* reel = GetReel())
        reel->SetInputLock(false);
}

// The worker has to be gone before the base class does its part, since both work on the same
// cancel and render state.
void CAppPreviewView::CancelRender() {
    WaitForWorker(true);
    CAppView::CancelRender();
}

void CAppPreviewView::PostCompletion(int id) {
    auto* event = new wxCommandEvent(KT_EVT_WORKER_DONE, id);
    // The event carries the number of its run, so OnWorkerDone can tell a late one apart. Reading
    // m_runId on the worker is fine because it changes only before a thread starts or after it is
    // joined.
    event->SetInt(m_runId);
    wxQueueEvent(this, event);
}

// ---------------------------------------------------------------------------------------------
// The frames' hand-over

void CAppPreviewView::HandFrameOver(int frame, int reference, int size, bool withImage) {
    // The picture is copied because the worker goes on to the next frame and overwrites m_image
    // before the queued step runs. Shared ownership keeps the copy alive until then; without an
    // image the pointer stays null.
    std::shared_ptr<KTMemoryDIB> thumbnail;
    if (withImage) {
        std::lock_guard<std::mutex> guard(m_imageLock);
        thumbnail = std::make_shared<KTMemoryDIB>(m_image);
    }
    m_handover.Post([this, frame, reference, size, thumbnail] {
        if (m_window != nullptr) {
            m_window->Refresh(false);
            m_window->Update();
        }
        // The step runs later than it was asked for, so the frame is checked against the records
        // as they are now.
        if (!m_frames || frame < 0 || frame >= m_frameCount)
            return;
        // The reel is given the size and reference values together with the thumbnail; they are
        // written straight into the record only when there is no reel.
        if (CAnimationReel* reel = GetReel()) {
            reel->SetFrameImage(frame, thumbnail.get(), reference, size, true);
        } else {
            m_frames[frame].size = size;
            m_frames[frame].reference = reference;
        }
        // The stale bit goes only once the frame has been handed over, so a frame that failed or
        // was cancelled stays stale and is picked up by the next run.
        m_frames[frame].flags &= ~CPreviewFrame::kStale;
    });
}

// ---------------------------------------------------------------------------------------------
// The vector path

void CAppPreviewView::GenerateVectorFrames() {
    CAppDoc* doc = GetAppDoc();
    // Focus is a window matter, so the worker queues it as its first step.
    m_handover.Post([this] {
        if (m_window != nullptr)
            m_window->SetFocus();
    });
    try {
        CExportData* settings = Settings();
        CDrawingParameters parameters;
        if (m_projectionMode) {
            parameters.projection.flags |= KTProjection::kOrthographic;
            parameters.projection.nearPlane = -10000.0;
        } else {
            parameters.projection.flags &= ~KTProjection::kOrthographic;
        }
        // SetupProjection fills in the projection from the camera and the output size, and the
        // driver copies it below, so the order matters. If it returns 0, or the document, settings
        // or camera is missing, no frame is rendered, but the run still ends normally.
        if (doc != nullptr && settings != nullptr && m_camera != nullptr &&
            m_camera->SetupProjection(&parameters, m_outputSize[0], m_outputSize[1], true) != 0) {
            KTPolmoRenderDriver driver;
            driver.scene = doc->GetScene();
            driver.camera = m_camera;
            driver.SetProjection(parameters.projection);
            driver.renderer = m_movie.get();
            const uint32_t styleFlags = settings->m_defaultStyles.GetFlags();
            // When both bits are set, 0x100000 gives way. The change goes into the settings record
            // itself and not just into the driver's copy taken below.
            if ((styleFlags & 0x400000u) && (styleFlags & 0x100000u))
                settings->m_defaultStyles.SetFlags(styleFlags & ~0x100000u);
            driver.defaultStyles = settings->m_defaultStyles;
            const int32_t type = settings->m_vectorExportType;
            // The range tests depend on the numeric order of the type constants: a type inserted
            // between them would change which engine bits get through. video covers the whole
            // range, flat only its lower part plus SVG and XAML.
            const bool video = type >= CExportData::kTypeAVI && type <= CExportData::kTypeXAML;
            const bool flat = (type >= CExportData::kTypeAVI && type <= CExportData::kTypeKLVT) ||
                              type == CExportData::kTypeSVG || type == CExportData::kTypeXAML;
            // Bits 12 and 11 follow their settings for every type; bit 15 also needs video, bits
            // 14 and 13 also need flat. A setting that does not fit the export type is ignored
            // without being changed.
            uint32_t flags = 0x1000000;
            if (settings->m_engineFlagBit12)
                flags |= 0x1000;
            if (settings->m_engineFlagBit15 && video)
                flags |= 0x8000;
            if (settings->m_engineFlagBit14 && flat)
                flags |= 0x4000;
            if (settings->m_engineFlagBit13 && flat)
                flags |= 0x2000;
            if (settings->m_engineFlagBit11)
                flags |= 0x800;
            driver.renderFlags = flags;
            // Only a KLVT export keeps static layers, and only with its option on.
            driver.keepStaticLayers = type == CExportData::kTypeKLVT && settings->m_klvtOption != 0;
            // Levels up to 1 give 0. Above that the value rises quickly and then flattens out
            // below 10: level 2 gives about 0.76, level 50 gives 10 - e^0.4, about 8.51, and level
            // 100 gives 10 - e^-1.5, about 9.78.
            driver.curveTolerance = settings->m_detailLevel <= 1
                                        ? 0.0
                                        : 10.0 - std::exp(2.3 - 3.8 * settings->m_detailLevel / 100.0);
            // An automatic step count is passed on as 0.
            driver.minimumSampling = settings->m_stepCountAuto ? 0.0 : double(settings->m_stepCount);
            driver.engineOptions = uint32_t(settings->m_engineValueC);
            driver.creaseAngle = settings->m_engineValueD;
            driver.shadowColor = settings->m_engineColor;
            // The setting is a percentage and the driver takes a fraction: 40 becomes 0.4.
            driver.shadowOpacity = settings->m_enginePercent / 100.0;
            driver.highlightLevels = uint32_t(settings->m_engineValueA);
            driver.reflectionDepth = uint32_t(settings->m_engineValueB);
            driver.document = doc;
            driver.userData = doc;
            driver.progress = ProgressPositionCallback;
            driver.frameStatus = ProgressTextCallback;
            driver.engineStatus = ProgressDetailCallback;
            const int count = m_frameListCount;
            for (int i = 0; i < count; ++i) {
                const int frame = m_frameList[size_t(i)];
                // Each frame is compared with the one rendered before it. The first has none, so
                // it takes the second of the list, and a lone frame takes -1. The list 4, 7, 9
                // gives the references 7, 4, 7.
                const int previous = i > 0 ? m_frameList[size_t(i - 1)] : count > 1 ? m_frameList[1] : -1;
                m_referenceFrames.push_back(previous);
                // The cancel flag is looked at after rendering as well, so a frame during which
                // the user cancelled is not shown and keeps its stale bit.
                if (!driver.Render(frame, previous, i + 1, count, doc) || GetCancelFlag() != 0)
                    break;
                int size = 0, reference = 0;
                // The frame is measured twice, with the last argument true for size and false for
                // reference. Without a preview filter both stay 0.
                if (m_previewFilter) {
                    size = m_previewFilter->MeasureFrame(m_movie.get(), frame, true);
                    reference = m_previewFilter->MeasureFrame(m_movie.get(), frame, false);
                }
                m_currentFrame = frame;
                // The order matters: the movie draws the frame, TakeMovieImage brings the picture
                // into m_image, and HandFrameOver copies it from there for the reel.
                m_movie->RenderFrame(frame, true);
                TakeMovieImage();
                HandFrameOver(frame, reference, size, true);
            }
        }
    } catch (...) {
        // The run ends as after a cancel.
    }
    // The frames of a KLVT movie depend on each other: a whole-movie run cut short leaves all stale.
    m_handover.Post([this] {
        if (m_wholeMovieRun && m_klvtMode && !AllRendered())
            MarkAllStale();
    });
    PostCompletion(kPreviewDoneEvent);
    m_busy = 0;
    // Stays last, because WaitForWorker stops looping as soon as it sees this and joins the
    // thread.
    m_workerEnded = true;
}

// ---------------------------------------------------------------------------------------------
// The raster path

void CAppPreviewView::GenerateRasterFrames() {
    CAppDoc* doc = GetAppDoc();
    m_handover.Post([this] {
        if (m_window != nullptr)
            m_window->SetFocus();
    });
    try {
        KTMemoryDIB placed;
        const int count = m_frameListCount;
        for (int i = 0; i < count; ++i) {
            const int frame = m_frameList[size_t(i)];
            KTString text;
            // Frames count from 0 but are shown from 1: frame 4 as the second of three is reported
            // with the numbers 5, 2 and 3.
            text.Format(LoadText(kRasterFrameTextId).GetString(), frame + 1, i + 1, count);
            m_rasterTexts.push_back(text.GetString());
            ProgressTextCallback(doc, text.GetString());
            // Rendering straight into m_image lets the window show the rows as they arrive.
            // RenderRasterFrame takes m_imageLock itself, so it must not be held here.
            const int result = RenderRasterFrame(double(frame), m_image);
            if (result == 0 || GetCancelFlag() != 0)
                break;
            m_currentFrame = frame;
            if (m_movie) {
                {
                    // The lock is held only for the copy; placing the bitmap into the movie can
                    // take its time without blocking whoever needs m_image.
                    std::lock_guard<std::mutex> guard(m_imageLock);
                    placed = m_image;
                }
                m_movie->PlaceBitmap(placed, frame, false);
                // The picture shown in the end is the movie's own rendering of the placed bitmap,
                // which replaces the ray tracer's picture in m_image.
                m_movie->RenderFrame(frame, true);
                TakeMovieImage();
                // Raster frames are not measured, so size and reference are handed over as 0.
                HandFrameOver(frame, 0, 0, true);
            }
        }
    } catch (...) {
        // The run ends as after a cancel.
    }
    m_busy = 0;
    PostCompletion(kPreviewDoneEvent);
    m_workerEnded = true;
}

// Returns 0 when a bitmap cannot be created or the ray tracer returns 0, and the caller then ends
// the run. Missing inputs or an empty output size return 1 and leave the output untouched.
int CAppPreviewView::RenderRasterFrame(double time, KTMemoryDIB& output) {
    CAppDoc* doc = GetAppDoc();
    const CExportData* settings = Settings();
    CSceneObject* scene = doc != nullptr ? doc->GetScene() : nullptr;
    const int width = m_outputSize[0], height = m_outputSize[1];
    if (scene == nullptr || settings == nullptr || m_camera == nullptr || width <= 0 || height <= 0)
        return 1;
    KTMemoryDIB target;
    if (!target.Create(width, height, 32))
        return 0;
    const CColor background = scene->GetBackgroundColor();
    // Packs alpha, red, green and blue from the top byte down. Alpha is the opposite of
    // transparency, so an opaque pure red gives 0xFFFF0000.
    const uint32_t fill = uint32_t(Channel(1.0f - background.m_transparency)) << 24 |
                          uint32_t(Channel(background.m_red)) << 16 | uint32_t(Channel(background.m_green)) << 8 |
                          uint32_t(Channel(background.m_blue));
    auto rendered = std::make_unique<KTMemoryDIB>();
    if (!rendered->Create(width, height, 32))
        return 0;
    rendered->Fill(fill);
    target = *rendered;
    {
        std::lock_guard<std::mutex> guard(m_imageLock);
        // Besides showing an empty picture at once, this gives m_image the size and the 32-bit
        // depth that RasterLineCallback demands before it copies a row.
        output = *rendered;
    }
    // Kept as a member during the render because the row callback does nothing without it; the raw
    // pointer below depends on it too.
    m_renderedImage = std::move(rendered);
    CDrawingParameters& parameters = *m_renderParameters;
    parameters.compositeBitmap = m_renderedImage.get();
    const uint32_t cameraFlags = m_camera->GetCameraFlags();
    if (settings->m_rasterSampleLevel != 0) {
        m_camera->SetCameraFlags(cameraFlags | CCameraObject::kAdaptiveAntialias);
        // The level is shifted by one: setting 1 gives the camera 2, while setting 0 turns
        // adaptive antialiasing off.
        m_camera->antialiasLevel = settings->m_rasterSampleLevel + 1;
    } else {
        m_camera->SetCameraFlags(cameraFlags & ~CCameraObject::kAdaptiveAntialias);
    }
    scene->SetTime(time);
    int result = 1;
    if (m_window != nullptr) {
        const uint32_t flags = m_dragFlags != 0 ? m_dragFlags : GetDrawingFlags();
        // Flags of a drag in progress take precedence. The low byte is replaced by 0x80 and the
        // rest kept: 0x1234 becomes 0x1280.
        parameters.drawFlags = (flags & ~0xFFu) | 0x80u;
        parameters.renderFlags &= ~0x2u;
        if (doc->GetFlags() & CAppDoc::kFlagRenderOption)
            parameters.renderFlags |= 0x40000000u;
        else
            parameters.renderFlags &= ~0x40000000u;
        KTProjection& projection = parameters.projection;
        projection.viewportWidth = projection.outputWidth = width;
        projection.viewportHeight = projection.outputHeight = height;
        projection.outputOffsetX = projection.outputOffsetY = 0.0;
        if (m_projectionMode) {
            projection.flags |= KTProjection::kOrthographic;
            projection.nearPlane = -10000.0;
        } else {
            projection.flags &= ~KTProjection::kOrthographic;
        }
        std::fill(std::begin(parameters.renderRegion), std::end(parameters.renderRegion), 0);
        parameters.SetCamera(m_camera);
        parameters.targetBitmap = &target;
        if (m_camera->SetupProjection(&parameters, width, height, true) != 0) {
            // The row callback is static and finds its view through this field, so it is set
            // before the render starts.
            parameters.ownerView = this;
            // Progress is counted in pixels: 640 by 480 makes 307200.
            parameters.ResetRenderProgress(width * height);
            m_lastProgress = 0;
            m_camera->rowCallback = &CAppPreviewView::RasterLineCallback;
            parameters.cancelEvent = m_renderEvent.get();
            result = m_camera->RenderRaster(&parameters);
            // The camera and the parameters outlive this call, so the callback, the cancel event
            // and the view are detached once the render returns.
            m_camera->rowCallback = nullptr;
            parameters.cancelEvent = nullptr;
            parameters.ownerView = nullptr;
            // Only a completed render replaces the whole picture; after a failure m_image keeps
            // the background and the rows copied so far.
            if (result != 0) {
                std::lock_guard<std::mutex> guard(m_imageLock);
                output = target;
            }
        }
    }
    m_camera->SetCameraFlags(m_camera->GetCameraFlags() & ~CCameraObject::kAdaptiveAntialias);
    // target is a local and m_renderedImage is about to be freed, so the parameters must not keep
    // pointing at them.
    parameters.targetBitmap = nullptr;
    parameters.compositeBitmap = nullptr;
    m_renderedImage.reset();
    return result;
}

int CAppPreviewView::RasterLineCallback(CDrawingParameters* parameters, int progress, int firstColumn,
                                        int lastColumn, int row, int) {
    auto* view = parameters != nullptr ? static_cast<CAppPreviewView*>(parameters->ownerView) : nullptr;
    if (view == nullptr || !view->m_renderedImage)
        return 0;
    CAppDoc* doc = view->GetAppDoc();
    // Read on every call, so a cancel is reported even while the progress value stays the same.
    int result = view->GetCancelFlag();
    // Rows come far more often than the progress changes; formatting the times only on a change
    // keeps the texts from slowing the render.
    if (progress != view->m_lastProgress) {
        result = ProgressPositionCallback(doc, progress);
        if (progress >= 0 && doc != nullptr) {
            KTString text;
            text.Format(LoadText(kRasterTimesTextId).GetString(),
                        FormatSpan(parameters->renderProgress.elapsedTime).c_str(),
                        FormatSpan(parameters->renderProgress.remainingTime).c_str());
            doc->SetProgressSubText(text.GetString());
        }
        view->m_lastProgress = progress;
    }
    if (progress >= 0 && parameters->targetBitmap != nullptr) {
        const KTMemoryDIB& from = *parameters->targetBitmap;
        {
            std::lock_guard<std::mutex> guard(view->m_imageLock);
            KTMemoryDIB& to = view->m_image;
            // The row is copied only if both pictures have the same size and 32 bits per pixel,
            // since the copy below counts 4 bytes per pixel.
            if (row >= 0 && row < from.GetHeight() && to.GetWidth() == from.GetWidth() &&
                to.GetHeight() == from.GetHeight() && to.GetBitsPerPixel() == 32 && from.GetBitsPerPixel() == 32) {
                // Both ends are included and cut to the picture: columns 10 to 19 copy 40 bytes
                // from byte 40 on. An empty range copies nothing.
                const int first = std::max(firstColumn, 0), last = std::min(lastColumn, from.GetWidth() - 1);
                if (first <= last)
                    std::memcpy(to.GetScanLine(row) + size_t(first) * 4, from.GetScanLine(row) + size_t(first) * 4,
                                size_t(last - first + 1) * 4);
            }
        }
        // Queued outside the lock, so the worker does not hold the picture while the window is
        // repainted.
        view->m_handover.PostOnce(1, [view] {
            if (view->m_window != nullptr) {
                view->m_window->Refresh(false);
                view->m_window->Update();
            }
        });
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Completion

void CAppPreviewView::EndRun() {
    m_busy = 0;
    if (CAnimationReel* reel = GetReel())
        reel->SetInputLock(false);
    EndRender();
    if (m_window != nullptr) {
        m_window->Refresh(false);
        m_window->Update();
    }
    // The worker posts its completion before its very last steps, so it may still be running here;
    // the wait is short.
    JoinWorker();
}

void CAppPreviewView::OnWorkerDone(wxCommandEvent& event) {
    // Drops the event of a run that WaitForWorker has already closed: if run 3 was stopped there,
    // m_runId is 4 when its event arrives, and handling it would disturb the next run.
    if (event.GetInt() != m_runId)
        return;
    if (event.GetId() == kPreviewDoneEvent)
        OnPreviewDone();
    else
        OnExportDone();
}

int CAppPreviewView::OnPreviewDone() {
    KT_CHECK(wxThread::IsMain());
    m_completionPending = false;
    CAppDoc* doc = GetAppDoc();
    if (doc != nullptr)
        if (CPreviewPropertyBar* bar = doc->GetPreviewPropertyBar())
            bar->AttachExportData(Settings(), doc->GetScene());
    if (doc != nullptr)
        doc->HideProgress();
    // The worker left this at the last frame it rendered. It is cleared before the first frame of
    // the run's list is selected; with an empty list nothing is selected here.
    m_currentFrame = -1;
    if (!m_frameList.empty() && m_frameListCount > 0)
        SelectFrame(m_frameList[0], true);
    EnableInterface(true);
    // In KLVT mode one selected frame that is still stale is enough to mark the whole movie stale,
    // as its frames depend on each other.
    if (m_klvtMode)
        for (int i = 0; m_frames && i < m_frameCount; ++i)
            if ((m_frames[i].flags & CPreviewFrame::kSelected) && IsStale(i)) {
                MarkAllStale();
                break;
            }
    if (doc != nullptr && doc->GetRenderingView() == this)
        doc->SetRenderingView(nullptr);
    EndRun();
    return 1;
}
