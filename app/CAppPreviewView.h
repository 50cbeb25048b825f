#pragma once
// CAppPreviewView: the preview-and-export view. It shows one picture, the current frame of its own
// vector movie, in a plain scrolled window of its own; generates that movie frame by frame on a worker
// (through the vector engine, or the ray tracer whose frames are placed into the movie as bitmaps),
// keeps one record per frame of the animation (thumbnail, stale and selection bits, estimated sizes)
// that the preview tool bar's reel shows, plays the movie on timer 100 and exports it through the
// filter of the export type from a second kind of worker.
//
// Threads: the interface thread, except the workers (PreviewThreadProc, ExportThreadProc,
// ExportFramesThreadProc). A worker writes the movie, m_image (under m_imageLock) and the current
// frame; every window step, the records' bits and the reel go through the hand-over and run on the
// interface thread in the order the worker asked for them. While busy, every command that touches the
// movie or the records is disabled.

#include "app/CAppView.h"
#include "app/KTPreviewHandover.h"
#include "app/CPreviewFrame.h"
#include "foundation/KTString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/weakref.h>

class CAnimationReel;
class CExportData;
class CPreviewAnimationToolbar;
class KTRenderExportFilter;
class KTRenderer;
class wxCommandEvent;
class wxTimer;
class wxTimerEvent;
class wxUpdateUIEvent;

// The workers' progress callbacks: the document as user data. Each returns the cancel flag of the
// document's preview view (0 without one) and never pumps messages.
int ProgressPositionCallback(void* document, int position);
int ProgressTextCallback(void* document, const char* text);
int ProgressDetailCallback(void* document, const char* text);
int ViewRedrawCallback(void* document);

class CAppPreviewView : public CAppView {
public:
    // The workers' completion events.
    static constexpr int kPreviewDoneEvent = 0x465;
    static constexpr int kExportDoneEvent = 0x46B;
    static constexpr int kPlaybackTimerId = 100;
    // View flag: playing.
    static constexpr uint32_t kPlaying = 0x1;
    // Strings: the select-every text and the two multi-selection texts; the export's progress text;
    // a raster frame's progress text and its times; the compressors' setup failures.
    static constexpr unsigned kSelectEveryTextId = 1767;
    static constexpr unsigned kMultiSelectOffTextId = 1768;
    static constexpr unsigned kMultiSelectOnTextId = 1769;
    static constexpr unsigned kExportingTextId = 1772;
    static constexpr unsigned kStatusTextId = 1774;
    static constexpr unsigned kKlvtStatusTextId = 1777;
    static constexpr unsigned kRasterFrameTextId = 4200;
    static constexpr unsigned kRasterTimesTextId = 582;
    static constexpr unsigned kAviSetupTextId = 10224;
    static constexpr unsigned kQtSetupTextId = 3086;
    static constexpr unsigned kFirstBitmapFormatId = 450;

    CAppPreviewView();
    ~CAppPreviewView() override;

    // --- Overrides.
    bool OnCreate(wxDocument* document, long flags) override;
    bool OnClose(bool deleteWindow) override;
    wxWindow* GetCanvas() const override;
    void OnDraw(wxDC* dc) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;
    void OnInitialUpdate() override;
    void GetViewSize(int& width, int& height) const override;
    void UpdateScrollSizes() override;
    void Redraw() override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;
    // A generation or export running is cancelled and waited for, the interface loop running meanwhile.
    void CancelRender() override;

    // --- Frames and navigation.
    int NextFrame(int index, bool wrap) const;
    int PreviousFrame(int index) const;
    int FirstFrame() const;
    int LastFrame() const;
    void SelectFrame(int index, bool tellReel);
    void SelectEvery();
    // The text of the select-every command for a step.
    static std::string SelectEveryText(int step);
    void MarkAllStale();
    bool AllRendered() const;
    void FreeFrameImages();
    bool AllocateFrames(int count);
    void ResetMovie();
    bool UpdateOutputSize();
    void ApplySettings();
    void UpdateKlvtMode();
    void SyncWithDocument();
    void OnExportTypeChanged();
    void RecomputeFrameSizes();
    void SetOutputPath(bool raster);

    // --- Frame lists for the workers; each returns the count.
    int BuildStaleFrameList();
    int BuildSelectedStaleFrameList();
    int BuildSelectedFrameList();
    int BuildCurrentFrameList();

    // --- Generation.
    // The start of commands 9093, 9217 and 9180.
    void StartGeneration(int command);
    void StartPreviewThread();
    static int PreviewThreadProc(CAppPreviewView* view);
    void GenerateVectorFrames();
    void GenerateRasterFrames();
    int RenderRasterFrame(double time, KTMemoryDIB& output);
    static int RasterLineCallback(CDrawingParameters* parameters, int progress, int firstColumn, int lastColumn,
                                  int row, int endRow);
    int OnPreviewDone();

    // --- Export.
    static int ExportThreadProc(CAppPreviewView* view);
    static int ExportFramesThreadProc(CAppPreviewView* view);
    int OnExportDone();
    // The filter of an export type, without options (the setup texts of AVI and QuickTime set).
    static std::unique_ptr<KTRenderExportFilter> MakeFilter(int32_t type);
    // The filter of the settings' type set up for an export of the whole movie or of a frame list.
    std::unique_ptr<KTRenderExportFilter> CreateExportFilter(const CExportData& settings, bool wholeMovie);

    // --- Playback.
    void OnPlay();
    void OnStop();
    void PlaybackStep();

    // --- State, for the bars, the callbacks and tests.
    // The cancel flag, set also by the progress window's Cancel.
    int32_t GetCancelFlag() const;
    bool IsBusy() const { return m_busy.load() != 0; }
    bool IsPlaying() const { return (m_previewFlags & kPlaying) != 0; }
    int GetFrameCount() const { return m_frameCount; }
    int GetCurrentFrame() const { return m_currentFrame.load(); }
    CPreviewFrame* GetFrames() const { return m_frames.get(); }
    const std::vector<int32_t>& GetFrameList() const { return m_frameList; }
    int GetFrameListCount() const { return m_frameListCount; }
    KTRenderer* GetMovie() const { return m_movie.get(); }
    KTRenderExportFilter* GetPreviewFilter() const { return m_previewFilter.get(); }
    bool IsKlvtMode() const { return m_klvtMode != 0; }
    bool IsMultiSelect() const { return m_multiSelect != 0; }
    void GetOutputSize(int& width, int& height) const;
    // A copy of the picture shown.
    KTMemoryDIB CopyImage() const;
    bool IsWholeMovieRun() const { return m_wholeMovieRun != 0; }
    // The worker's reference frames, in the order it rendered them (for tests).
    const std::vector<int32_t>& GetReferenceFrames() const { return m_referenceFrames; }
    // The progress texts a raster run reported, in order (for tests).
    const std::vector<std::string>& GetRasterTexts() const { return m_rasterTexts; }
    CAnimationReel* GetReel() const;
    KTPreviewHandover& GetHandover() { return m_handover; }

private:
    // Waits for the running worker while the interface loop runs; with cancel, sets the cancel flag.
    void WaitForWorker(bool cancel);
    void JoinWorker();
    // The interface's side of a run's end: busy cleared, the reel unlocked, the window repainted.
    void EndRun();
    // A string resource's text.
    static KTString LoadText(unsigned id);
    // The worker's last message: the completion event of its run.
    void PostCompletion(int id);
    // The common start of both exports.
    void StartExport(int (*proc)(CAppPreviewView*));
    int ExportRun(bool wholeMovie);
    // The settings record of the document (null without one).
    CExportData* Settings() const;
    // The effective export type and the vector type.
    int32_t ExportType() const;
    bool HasChangedSettings() const;
    int SelectedCount() const;
    bool IsStale(int index) const;
    void EnableInterface(bool enable);
    // The page the views sit in lays them out again.
    void RecalcParentLayout();
    // The movie's rendered picture into m_image.
    void TakeMovieImage();
    // After a frame was rendered on the worker: the window, the reel and the record, on the interface
    // thread.
    void HandFrameOver(int frame, int reference, int size, bool withImage);
    void InvalidateWindow(bool erase);
    void OnWindowPaint();
    void OnWindowDestroyed();

    // Command handlers.
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnReelNotification(wxCommandEvent& event);
    void OnTimeLineNotification(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnWorkerDone(wxCommandEvent& event);
    void OnOutputPath(wxCommandEvent& event);

    friend class CPreviewViewWindow;

    wxWindow* m_window = nullptr;
    std::thread m_pWorker;
    std::atomic<int32_t> m_currentFrame{-1};
    int32_t m_outputSize[2] = {0, 0};
    std::unique_ptr<CPreviewFrame[]> m_frames;
    std::atomic<int32_t> m_busy{0};
    int32_t m_wholeMovieRun = 0;
    std::vector<int32_t> m_frameList;
    int32_t m_frameListCount = 0;
    uint32_t m_previewFlags = 0;
    int32_t m_frameCount = 0;
    KTMemoryDIB m_image;
    mutable std::mutex m_imageLock;
    uint8_t m_multiSelect = 0;
    uint8_t m_klvtMode = 0;
    std::unique_ptr<KTRenderer> m_movie;
    // The main frame's tool bar: it may go first, with the frame, so the reference forgets it then.
    wxWeakRef<CPreviewAnimationToolbar> m_toolbar;
    std::unique_ptr<KTRenderExportFilter> m_previewFilter;
    uint8_t m_projectionMode = 0;
    int32_t m_lastProgress = 0;
    std::unique_ptr<wxTimer> m_timer;
    KTPreviewHandover m_handover;
    // Set by a worker as its last step.
    std::atomic<bool> m_workerEnded{true};
    std::vector<int32_t> m_referenceFrames;
    std::vector<std::string> m_rasterTexts;
    // A worker was started whose completion has not been handled yet.
    bool m_completionPending = false;
    // Counts the runs; a completion event names its run.
    int m_runId = 0;
};
