#pragma once
// CAnimationReel: the film strip of the preview tool bar. One row of equal cells, one per preview frame,
// each with the frame's thumbnail, its number and (when known) its size as a percentage, on a
// background that shows whether the frame is selected or current. A horizontal scroll bar along the
// bottom scrolls the strip; cells that all fit are centred. The frames belong to the preview view; the
// reel only points into its array, reads the images and sizes and writes the selection bits.
//
// Notifications go to the parent as KT_EVT_NOTIFY from the reel's id: 1055 after a single selection or
// a move of the current mark, 1056 after a Shift range or a Ctrl addition, 1057 after a Ctrl removal;
// and KT_EVT_NOTIFY with id 1136 (code 0) whenever the totals were computed.

#include <cstdint>

#include "app/CommandIds.h"

#include <wx/bitmap.h>
#include <wx/window.h>

class CPreviewFrame;
class KTMemoryDIB;
class wxScrollBar;
class wxScrollEvent;

class CAnimationReel : public wxWindow {
public:
    static constexpr int kReelId = cmd::kAnimationReel;
    static constexpr int kScrollBarId = cmd::kReelScrollBar;
    static constexpr int kTotalsCommand = cmd::kReelTotals;
    static constexpr int kSelectedCode = 1055;
    static constexpr int kExtendedCode = 1056;
    static constexpr int kRemovedCode = 1057;
    // Top-left corner of the thumbnail box in a cell, and its size.
    static constexpr int kImageX = 5;
    static constexpr int kImageY = 21;
    static constexpr int kMaxThumbnail = 98;

    CAnimationReel();
    ~CAnimationReel() override;

    // The window (style 0x50000000: a visible child), with a sunken client edge.
    bool CreateReel(unsigned long style, const wxRect& rect, wxWindow* parent, int id);
    // Cell height plus the scroll bar's height.
    int GetPreferredHeight() const;

    // The owner's frame array (count records) and its multi-select byte (may be null).
    bool SetFrames(int count, CPreviewFrame* frames, uint8_t* multiSelect);
    bool SetFramesAndTotals(int count, CPreviewFrame* frames, uint8_t* multiSelect);
    // Every frame emptied, deselected and marked stale with sizes 0.
    bool ResetFrames();
    // The image scaled once into the 98 x 98 box keeping its aspect; select makes it the selection.
    bool SetFrameImage(int index, const KTMemoryDIB* image, int reference, int size, bool select);
    bool SetFrameSize(int index, int size);
    // Sums the frames' sizes and references and tells the parent (1136).
    void ComputeTotals();
    int64_t GetSizeTotal() const { return m_sizeTotal; }
    int64_t GetReferenceTotal() const { return m_referenceTotal; }

    bool SelectEvery(int start, int interval);
    int CountSelectedFrames() const;
    int FirstSelectedFrame() const;
    int NextSelectedFrame(int index) const;
    int PreviousSelectedFrame(int index) const;

    // The frame's cell in client coordinates; false for a bad index.
    bool GetFrameRect(int index, wxRect& rect) const;
    // The frame whose cell holds x; -1 left of the first cell, right of the last or without frames.
    int FrameAtPoint(int x, int y) const;
    void EnsureVisible(int index);
    void Redraw();

    bool SelectFrame(int index, bool force);
    bool ExtendSelection(int index);
    bool AddToSelection(int index);
    bool RemoveFromSelection(int index);

    // While set, clicks are ignored (the preview view sets it while it generates or exports).
    void SetInputLock(bool locked) { m_inputLock = locked ? 1 : 0; }
    bool GetInputLock() const { return m_inputLock != 0; }

    int GetScrollPosition() const { return m_scrollPos; }
    int GetStripWidth() const { return m_stripWidth; }
    int GetCellWidth() const { return m_cellWidth; }
    int GetCellHeight() const { return m_cellHeight; }
    int GetLastClicked() const { return m_lastClicked; }
    int GetRangeAnchor() const { return m_rangeAnchor; }
    int GetFrameCount() const { return m_count; }
    wxScrollBar* GetScrollBar() const { return m_scrollBar; }

    // The label of a frame: its number alone, or with the size as a percentage of the reference.
    static wxString FrameLabel(int number, int size, int reference);

private:
    void UpdateScrollBar();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnScroll(wxScrollEvent& event);
    void Notify(int code);
    void InvalidateFrame(int index, bool erase = true);
    bool IsMultiSelect() const { return m_multiSelect != nullptr && *m_multiSelect != 0; }
    bool ValidIndex(int index) const { return m_frames != nullptr && index >= 0 && index < m_count; }
    // Gives the current bit to index alone (index -1: to none); changed cells invalidated.
    void MoveCurrentMark(int index);

    wxRect m_client;
    wxBitmap m_cell;
    int m_scrollPos = 0;
    int m_stripWidth = 0;
    wxBitmap m_normalCell;
    wxBitmap m_currentCell;
    wxBitmap m_selectedCell;
    wxScrollBar* m_scrollBar = nullptr;
    CPreviewFrame* m_frames = nullptr;
    int m_lastClicked = -1;
    uint8_t m_inputLock = 0;
    int m_rangeAnchor = -1;
    uint8_t* m_multiSelect = nullptr;
    int m_count = 0;
    double m_aspectLimit = 1.0;
    int m_maxWidth = kMaxThumbnail;
    int m_maxHeight = kMaxThumbnail;
    int m_cellHeight = 124;
    int m_cellWidth = 108;
    int64_t m_sizeTotal = 0;
    int64_t m_referenceTotal = 0;
};
