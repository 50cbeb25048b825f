#pragma once
// CAnimationTimeLine: the time line of the animation tool bar. One row per key-frame list of the current
// object against a frame ruler, with the list labels at the left and the object's name above them. Keys
// are bars from their start to their end frame; the spans between keys show the interpolation. The
// ruler carries ticks, frame numbers, the animation's length, the current-frame marker and the end
// marker; a stretch handle follows the last key. Keys are dragged, stretched, copied and deleted with
// the mouse and a context menu while the document's animation mode is on.
//
// Notifications go to the parent as KT_EVT_NOTIFY from id 9005: 0x415 while the current-frame marker
// is dragged, 0x416 when the current frame was set (only with animation parameters bound), 0x417 when
// an edit through the time line has finished.

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "foundation/KTChangeObject.h"
#include "foundation/KTString.h"
#include "scene/CKeyFrameList.h"

class C3DObject;
class CAnimationParameters;
class CAppDoc;
class CInformationTextWindow;
class KTIntegerKeyStrokeEdit;
class KTKeyFrame;
class KTSpinButtonControl;
class KTTransparentButton;
class wxDC;
class wxScrollBar;
class wxScrollEvent;
class wxScrollWinEvent;
class wxSpinEvent;
class wxStaticText;

// A rectangle as edges: left and top inside, right and bottom just outside.
struct TimeLineRect {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    TimeLineRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    TimeLineRect Union(const TimeLineRect& other) const;
    wxRect ToWx() const { return wxRect(left, top, right - left, bottom - top); }
    bool operator==(const TimeLineRect&) const = default;
};

// What the hit test found under a point: a key, or the gap cell between keys of a row.
struct CTimeLineHit {
    KTKeyFrame* key = nullptr;
    CKeyFrameList* list = nullptr;
    int isFirstKey = 0;
    TimeLineRect rect;
    int row = 0;
    double maxTime = 0.0;
    double minTime = 0.0;
    KTKeyFrame* nextKey = nullptr;
    KTKeyFrame* previousKey = nullptr;
    int onRightEdge = 0;
    int onLeftEdge = 0;
    double frame = 0.0;

    void Clear() { *this = CTimeLineHit(); }
};

// A glyph of the time line: a key edge from a bitmap, the current-frame marker or the end marker.
class CAnimationTimeSlider {
public:
    virtual ~CAnimationTimeSlider() = default;
    bool LoadBitmap(int id);
    void DrawGlyph(wxDC& dc, int x, int y);
    void DrawMarker(wxDC& dc, const TimeLineRect& r);
    void DrawEndMarker(wxDC& dc, const TimeLineRect& r);
    bool HitTest(int x, int y) const { return !rect.IsEmpty() && rect.Contains(x, y); }
    const TimeLineRect& GetRect() const { return rect; }
    int width = 0;
    int height = 0;
    int centerX = 0;
    std::unique_ptr<wxBitmap> bitmap;
    TimeLineRect rect;
};

class CAnimationTimeLine : public wxWindow, public KTChangeListener {
public:
    static constexpr int kControlId = 9005;
    static constexpr int kMarkerDragged = 0x415;
    static constexpr int kFrameSet = 0x416;
    static constexpr int kEditFinished = 0x417;
    static constexpr int kRowHeight = 15;
    static constexpr int kControlRowHeight = 28;
    static constexpr int kAutoScrollTimer = 100;
    static constexpr int kStepNameId = 6069;

    // State bits.
    static constexpr uint32_t kDragKey = 0x1;
    static constexpr uint32_t kDragRightEdge = 0x2;
    static constexpr uint32_t kDragLeftEdge = 0x4;
    static constexpr uint32_t kDragMarker = 0x8;
    static constexpr uint32_t kDragSplitter = 0x10;
    static constexpr uint32_t kDragEndMarker = 0x20;
    static constexpr uint32_t kDragStretch = 0x40;
    static constexpr uint32_t kDrags = 0x7F;
    static constexpr uint32_t kKeyChanged = 0x1000;
    static constexpr uint32_t kAutoScrolling = 0x2000;
    static constexpr uint32_t kFrameChanged = 0x4000;
    static constexpr uint32_t kSplitterMoved = 0x8000;
    static constexpr uint32_t kNoParameters = 0x10000;
    static constexpr uint32_t kFillingFps = 0x20000;
    static constexpr uint32_t kAnimationStretched = 0x40000;
    static constexpr uint32_t kKeysStretched = 0x80000;

    // The strip's width stays within 32 bits: keys beyond the largest range are clipped.
    static constexpr double kMaxRange = 200000000.0;

    CAnimationTimeLine();
    ~CAnimationTimeLine() override;
    using wxWindow::Create;
    using wxWindow::HitTest;

    // The window with its information window, scroll bars and the controls of the row below them
    // (the buttons become children of buttonParent, the bar).
    bool Create(wxWindow* parent, const wxRect& rect, int id, wxWindow* buttonParent);

    void SetDocument(CAppDoc* document);
    CAppDoc* GetDocument() const { return m_document; }
    void SetAnimationParameters(CAnimationParameters* params, double time);
    void RefreshAnimationParameters();
    void ApplyAnimationParameters();
    // Shows the key frames of the lists with their name; object may be null.
    void SetKeyFrameLists(CKeyFrameListArray* lists, const KTString& name, C3DObject* object);
    // Recomputes the length and rows (and repaints at once with repaint).
    void Rebuild(bool repaint = true);
    double RecalcLength();
    int ExtendRange(double t, bool force);
    void RebuildRows(bool repaint);
    // The label above the list labels (the object's name).
    void SetLabelText(const KTString& text);
    const KTString& GetLabelText() const { return m_labelText; }
    bool SetCurrentFrame(double frame);
    double GetCurrentFrame() const { return m_currentFrame; }
    // Fills the frame-rate controls from the parameters.
    void UpdateFpsControls();

    void OnChange(KTChangeObject* sender, int code, void* data) override;

    // Geometry.
    bool GetKeyRect(KTKeyFrame* key, CKeyFrameList* list, int row, TimeLineRect& rect) const;
    double FrameAtX(int x) const;
    int HitTest(int x, int y, bool includeFirst, CTimeLineHit& hit) const;
    const TimeLineRect& GetRulerRect() const { return m_rulerRect; }
    const TimeLineRect& GetRowsRect() const { return m_rowsRect; }
    const TimeLineRect& GetMarkerBandRect() const { return m_markerBandRect; }
    const TimeLineRect& GetSplitterRect() const { return m_splitterRect; }
    const TimeLineRect& GetDrawRect() const { return m_drawRect; }
    const TimeLineRect& GetHighlightRect() const { return m_highlightRect; }
    const std::vector<TimeLineRect>& GetRowRects() const { return m_rowRects; }
    const CAnimationTimeSlider& GetCurrentMarker() const { return m_currentMarker; }
    const CAnimationTimeSlider& GetEndMarker() const { return m_endMarker; }
    const CAnimationTimeSlider& GetStretchHandle() const { return m_stretchHandle; }
    const CAnimationTimeSlider& GetStartGlyph() const { return m_startGlyph; }
    const CAnimationTimeSlider& GetEndGlyph() const { return m_endGlyph; }
    int GetStripWidth() const { return m_stripWidth; }
    double GetRange() const { return m_range; }
    double GetKeysEnd() const { return m_keysEnd; }
    int GetRowsHeight() const { return m_rowsHeight; }
    int GetHScrollPos() const { return m_hScrollPos; }
    int GetVScrollPos() const { return m_vScrollPos; }
    void SetHScrollPos(int position);
    int GetLabelWidth() const { return m_labelWidth; }
    uint32_t GetStateFlags() const { return m_flags; }
    double GetPixelsPerFrame() const { return m_pixelsPerFrame; }
    const CKeyFrameListArray& GetLists() const { return m_lists; }
    C3DObject* GetObject() const { return m_object; }
    CInformationTextWindow* GetInfoWindow() const { return m_infoWindow; }
    wxScrollBar* GetHScrollBar() const { return m_hScroll; }
    wxScrollBar* GetVScrollBar() const { return m_vScroll; }
    wxWindow* GetFpsBox() const;
    wxWindow* GetFpsSpin() const;
    wxStaticText* GetFpsLabel() const { return m_fpsLabel; }
    wxWindow* GetNoObjectText() const;
    const CTimeLineHit& GetLastHit() const { return m_lastHit; }
    const CTimeLineHit& GetContextHit() const { return m_contextHit; }
    const CTimeLineHit& GetCopyHit() const { return m_copyHit; }
    // The popup of the last context menu while it is open (null otherwise).
    wxMenu* GetOpenMenu() const { return m_openMenu; }
    // Whether key editing is possible: a document bound and its animation mode on.
    bool IsEditingEnabled() const;
    // One step of the auto-scroll timer (what the timer runs).
    void AutoScrollStep();
    bool IsAutoScrolling() const { return m_autoScroll.IsRunning(); }
    int GetAutoScrollStep() const { return m_autoScrollStep; }

    // The context menu's commands and their update handlers, as the menu runs them.
    void OnKeyCommand(wxCommandEvent& event);
    void OnUpdateKeyCommand(wxUpdateUIEvent& event);
    // Runs the context menu's logic at a client point as the right button would, without tracking a
    // menu: the hit records are filled; returns the popup the menu would show (owned by the caller).
    std::unique_ptr<wxMenu> PrepareContextMenu(const wxPoint& point);
    // What ends a menu: the highlight cell goes.
    void EndContextMenu();

    // Painting into a device context of the client's size (the back buffer's).
    void PaintAll(wxDC& dc);
    // One step of a stretch-handle drag by dx pixels: every shown list scaled so that the last key ends
    // at the frame under the moved handle; true when it scaled.
    bool StretchKeys(int dx);

private:
    // Layout.
    void OnSize(wxSizeEvent& event);
    void LayoutWindow(int width, int height);
    void UpdateHorizontalLayout();
    void UpdateHorizontalScrollBar();
    void UpdateVerticalScrollBar();
    int ScrollBarSize() const;
    void CreateControls(wxWindow* buttonParent);
    void PlaceControls(int height);

    // Painting.
    void OnPaint(wxPaintEvent& event);
    void PaintRuler(wxDC& dc, bool enabled);
    void PaintLabelHeader(wxDC& dc, bool enabled);
    void PaintRows(wxDC& dc, bool enabled);
    void PaintRowLabels(wxDC& dc, bool enabled);
    void DrawSplitter(wxDC& dc);
    void InvalidateDrawRect();
    void InvalidateAll(bool erase = false);

    // Binding.
    void DetachLists();
    int RowOfList(const CKeyFrameList* list) const;
    void Reevaluate(CKeyFrameList* list);
    void Notify(int code);

    // Input.
    void OnLeftDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnScrollBar(wxScrollEvent& event);
    void OnFpsText(wxCommandEvent& event);
    void OnFpsSpin(wxSpinEvent& event);
    void OnFpsKillFocus(wxFocusEvent& event);
    void OnFpsEnter(wxCommandEvent& event);
    void SetDragRecord(const CTimeLineHit& hit);
    bool CheckAutoScroll(int x, int left, int right);
    void StopAutoScroll();
    bool MoveKey(int dx);
    bool DragKeyEdge(int dx, bool atEnd);
    void FinishNewKey(CKeyFrameList* target, bool made);
    bool DragCurrentFrame(int dx);
    bool StretchAnimation(int dx);
    bool MoveSplitter(int dx);
    void BeginSplitterDrag();
    void EndSplitterDrag();
    void InvertSplitter();
    bool KeyDragStep(int dx);
    void ShowInfoText(int id, double a, double b);
    void ApplyCursor(int id);
    // The frame-rate box's text put back to the parameters' rate.
    void ShowParametersRate();
    void StoreFrameRate(int rate);

    wxCursor m_cursor;
    int m_cursorId = 0;
    TimeLineRect m_rowsRect;
    std::vector<TimeLineRect> m_rowRects;
    wxPoint m_contextPoint;
    KTString m_labelText;
    TimeLineRect m_splitterStartRect;
    TimeLineRect m_splitterRect{144, 0, 150, 0};
    TimeLineRect m_rulerRect;
    TimeLineRect m_markerBandRect;
    wxPoint m_pressPoint;
    TimeLineRect m_drawRect;
    TimeLineRect m_highlightRect;
    wxStaticText* m_noObjectText = nullptr;
    wxScrollBar* m_hScroll = nullptr;
    wxScrollBar* m_vScroll = nullptr;
    wxStaticText* m_fpsLabel = nullptr;
    std::unique_ptr<KTIntegerKeyStrokeEdit> m_fpsBox;
    std::unique_ptr<KTSpinButtonControl> m_fpsSpin;
    std::vector<std::unique_ptr<KTTransparentButton>> m_buttons;
    wxWindow* m_buttonParent = nullptr;
    CKeyFrameListArray m_lists;
    CAnimationParameters* m_params = nullptr;
    CAppDoc* m_document = nullptr;
    int m_autoScrollStep = 0;
    double m_currentFrame = 0.0;
    CAnimationTimeSlider m_currentMarker;
    int m_vScrollPos = 0;
    int m_rowsHeight = 0;
    CAnimationTimeSlider m_startGlyph, m_endGlyph, m_startGlyphPale, m_endGlyphPale;
    uint32_t m_flags = kNoParameters;
    CInformationTextWindow* m_infoWindow = nullptr;
    const double m_labelSpacing = 100.0;
    const double m_pixelsPerFrame = 10.0;
    const double m_framesPerLabel = 10.0;
    C3DObject* m_object = nullptr;
    int m_reversed = 0;
    CTimeLineHit m_dragHit, m_contextHit, m_copyHit, m_lastHit;
    int m_labelWidth = 150;
    int m_hScrollPos = 0;
    int m_stripWidth = 0;
    double m_range = 200.0;
    double m_keysEnd = 0.0;
    CAnimationTimeSlider m_endMarker, m_stretchHandle;
    wxTimer m_autoScroll;
    wxMenu* m_openMenu = nullptr;
};
