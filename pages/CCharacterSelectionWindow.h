#pragma once
// CCharacterSelectionWindow: every character of a font in a grid of cells, scrolled by rows, from which
// one is picked with the mouse. It is a borderless tool window over its owner's frame (it takes the
// keyboard focus, so that Escape and the loss of focus close it) and tells its owner window through
// KT_EVT_NOTIFY with its id: code 0 when a character was picked (GetSelected), then KTN_CHARSELCLOSE;
// Escape and the loss of focus send KTN_CHARSELCLOSE alone. The owner may destroy the window from
// those notifications: Destroy defers the deletion until the window's handler has returned.
//
// The characters are the codes from the first to the last of 32 ... 255 that the face maps, taken as
// Unicode code points.

#include <wx/frame.h>
#include <wx/weakref.h>

class CFontData;
class wxScrollBar;
class wxScrollEvent;

inline constexpr int KTN_CHARSELCLOSE = 1074;

// The font's face (its weight and slant) at the pixel height; invalid without a font.
wxFont KTFontOfHeight(const CFontData* font, int pixelHeight);

class CCharacterSelectionWindow : public wxFrame {
public:
    static constexpr int kSelectedCode = 0;
    // Scroll requests, as a vertical scroll bar makes them.
    enum ScrollRequest { kLineUp, kLineDown, kPageUp, kPageDown, kThumbTrack, kOther };

    CCharacterSelectionWindow();
    ~CCharacterSelectionWindow() override;

    // Made at the screen rectangle over owner's frame, shown and given the focus; the notifications go
    // to owner with the id. The style is ignored (the window always has a thin border).
    bool Create(long style, const wxRect& screenRect, wxWindow* owner, int id);
    // The characters of the font in cells (null: an empty face-coloured window); the scroll range
    // starts again at the first row.
    void SetFont(const CFontData* font);

    // A scroll request; true when the first shown row changed.
    bool Scroll(ScrollRequest request, int trackPosition = 0);
    // The character code of the cell at the point of the grid (no range test).
    int CodeAt(const wxPoint& point) const;
    // A button release on the grid at the point: a code of the font is selected and told.
    void ReleaseAt(const wxPoint& point);

    wxWindow* GetGrid() const { return m_grid; }
    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }
    int GetCellHeight() const { return m_cellHeight; }
    int GetCellWidth() const { return m_cellWidth; }
    int GetFirstShown() const { return m_firstShown; }
    int GetFirstCharacter() const { return m_firstChar; }
    int GetLastCharacter() const { return m_lastChar; }
    int GetCharacterCount() const { return m_characterCount; }
    int GetTotalRows() const { return m_totalRows; }
    int GetScrollMinimum() const { return m_scrollMin; }
    int GetScrollMaximum() const { return m_scrollMax; }
    int GetScrollPosition() const { return m_scrollPos; }
    int GetSelected() const { return m_selected; }
    const CFontData* GetCharacterFont() const { return m_font; }

private:
    void PlaceChildren();
    void UpdateScrollBar();
    void SendToOwner(int code);
    void OnGridSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnScroll(wxScrollEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    wxWindow* m_grid = nullptr;
    wxScrollBar* m_scrollBar = nullptr;
    wxWeakRef<wxWindow> m_owner;
    int m_id = 0;
    const CFontData* m_font = nullptr;
    wxFont m_displayFont;
    int m_fontHeight = 0;
    int m_characterCount = 256;
    int m_firstChar = 0;
    int m_lastChar = 255;
    int m_rows = 2;
    int m_columns = 0;
    int m_cellHeight = 0;
    int m_cellWidth = 0;
    int m_cellsPerPage = 0;
    int m_firstShown = 0;
    int m_scrollMax = 0;
    int m_scrollMin = 0;
    int m_selected = 0;
    int m_scrollPos = 0;
    int m_totalRows = 0;
    // Set once a close was told, so that the loss of focus that follows tells nothing more.
    bool m_closing = false;
};
