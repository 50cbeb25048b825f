#pragma once
// CGalleryPaletteWindow: what the gallery tool bar's palettes share: a grid of square cells with a
// vertical scroll bar (id 100) at the right edge, cells made when first needed with ids 200 + i and
// never removed (the surplus hidden), scrolling by the scroll-bar codes, the empty-palette text and,
// for palettes whose cells carry them, the name labels under the cells. The mouse wheel does not scroll.

#include "app/CAppDropWindow.h"

#include <wx/dataobj.h>

#include <vector>

#include "foundation/KTString.h"

class wxDC;
class wxMenu;
class wxScrollBar;

class CGalleryPaletteWindow : public CAppDropWindow {
public:
    static constexpr int kScrollBarId = 100;
    static constexpr int kFirstCellId = 200;
    static constexpr int kCellSize = 64;
    static constexpr int kColumnPitch = 70;
    // The scroll bar's codes.
    enum ScrollCode { kLineUp, kLineDown, kPageUp, kPageDown, kThumbPosition, kThumbTrack, kTop, kBottom };

    // rowPitch: 70, or 88 where the cells carry labels.
    explicit CGalleryPaletteWindow(int rowPitch);
    ~CGalleryPaletteWindow() override;

    // The palette with its scroll bar; windowName may be null.
    bool Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent, int id);

    // Also what the palette's drop target takes.
    void SetDragFormat(const wxDataFormat& format);
    const wxDataFormat& GetDragFormat() const { return m_dragFormat; }

    // Places the first item-count cells, hides the rest, and shows the top of the grid.
    void LayoutCells();
    void UpdateScrollBar();
    // One scroll-bar code; thumb: the thumb's position for kThumbTrack.
    void OnVScroll(int code, int thumb = 0);

    int GetItemCount() const { return m_itemCount; }
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetRowPitch() const { return m_rowPitch; }
    int GetContentHeight() const { return m_contentHeight; }
    int GetScrollPosition() const { return m_scrollPosition; }
    int GetCellCount() const { return int(m_cells.size()); }
    wxWindow* GetCell(int index) const;
    wxScrollBar* GetScrollBar() const { return m_scrollBar; }
    // Where the first row starts: (row pitch - cell size) / 2.
    int GetFirstRow() const { return (m_rowPitch - kCellSize) / 2; }
    // The index of the used cell under a client point; -1 for none.
    int HitTestCell(const wxPoint& point) const;
    // The tip of the used cell under a client point; empty for none.
    wxString GetToolTipAt(const wxPoint& point) const;
    virtual wxString GetEmptyText() const = 0;
    // The label under a used cell; empty: none is drawn.
    virtual wxString GetCellLabel(int) const { return wxString(); }
    // The box a label's text is drawn in and its frame, for a cell rectangle and the text's size.
    static void LabelGeometry(const wxRect& cell, const wxSize& text, wxRect& box, wxRect& frame);

    // The right-button menu's commands: the sub-menu of menu 1014 (-1: none) and a chosen command.
    virtual int GetMenuIndex() const { return -1; }
    virtual void RunMenuCommand(int) {}
    // Sub-menu index of menu 1014, detached (the caller owns it); null when missing.
    static wxMenu* LoadPaletteMenu(int index);

protected:
    // Cells 0 .. count - 1 exist afterwards; made by MakeCell.
    void EnsureCells(int count);
    virtual wxWindow* MakeCell(int index) = 0;
    // Gives a made cell the palette's drag format.
    virtual void CopyDragFormat(wxWindow* cell) = 0;
    void SetItemCount(int count) { m_itemCount = count; }
    void PaintLabels(wxDC& dc);
    // Posts a command to the main window.
    static void PostToMainWindow(int command);

private:
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnScroll(wxScrollEvent& event);

    wxDataFormat m_dragFormat;
    int m_itemCount = 0;
    int m_columns = 0;
    int m_rowPitch;
    int m_rows = 0;
    int m_contentHeight = 0;
    int m_scrollPosition = 0;
    std::vector<wxWindow*> m_cells; // children of the palette
    wxScrollBar* m_scrollBar = nullptr;
};
