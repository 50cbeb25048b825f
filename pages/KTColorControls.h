#pragma once
// The colour controls. KTColorButton is a swatch of its colour (COLORREF) that opens the colour
// dialog on a double-click when its dialog flag is set. KTColorBlender is a gradient bar editing the
// colour keys of a colour map: a click selects the key within 0.02 or adds one in the gradient's colour
// there, a drag beyond the margin moves the selected key, a double-click edits a colour in the
// colour dialog, and Delete removes the selected key. It notifies KTN_COLORKEYCHANGED whenever its
// selection was set or refreshed.

#include "pages/KTOwnerDrawnControl.h"

#include <cstdint>

class CColor;
class CColorMap;
class wxKeyEvent;

inline constexpr int KTN_COLORKEYCHANGED = 1094;

// The colour dialog in its full form: colour in and out (COLORREF), the 16 custom colours passed in
// and read back (null: none kept). false when cancelled.
bool KTChooseColour(wxWindow* parent, uint32_t& colour, uint32_t* customColours);

class KTColorButton : public KTOwnerDrawnControl {
public:
    // customColours (16 COLORREF) serves every colour button from now on.
    KTColorButton(wxWindow* parent, int id, uint32_t* customColours, int dialogFlag);

    void SetColor(uint32_t colour) { m_colour = colour; }
    uint32_t GetColor() const { return m_colour; }
    void SetDialogFlag(int flag) { m_dialogFlag = flag; }

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;

private:
    void OnDoubleClick(wxMouseEvent& event);

    uint32_t m_colour = 0;
    int m_dialogFlag = 0;
};

class KTColorBlender : public KTOwnerDrawnControl {
public:
    static constexpr int kMargin = 4;
    static constexpr int kMarkerHeight = 9;

    // customColours serves every blender's plain-colour dialog from now on.
    KTColorBlender(wxWindow* parent, int id, uint32_t* customColours, int tabFlag);

    void SetColorMap(CColorMap* map);
    CColorMap* GetColorMap() const { return m_map; }
    void RefreshSelection();
    void UpdateSelection();
    void MoveSelectedKey(float position);
    // COLORREF; the selected key's, or the map's when none is selected.
    void SetSelectedColor(uint32_t colour);

    CColorMap* GetSelectedKey() const { return m_selected; }
    float GetSelectedPosition() const { return m_selectedPosition; }
    uint32_t GetSelectedColor() const { return m_selectedColour; }
    unsigned AddedDialogCode() const override { return m_tabFlag != 0 ? KT_DLGC_WANTTAB : 0; }

    // Geometry: the gradient (inset by the margin, above the marker strip) and a key's marker x.
    wxRect GradientRect() const { return m_gradient; }
    int MarkerX(float position) const;
    float PositionAt(int x) const;

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;

private:
    bool IsGradient() const;
    bool HasKeys() const;
    // The gradient's colour at a position: the surrounding keys blended, or the base colour.
    CColor ColourAt(float position) const;
    void DrawKeyMarker(float position, bool selected, wxDC& dc);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);

    int m_width = 0;
    int m_height = 0;
    bool m_dragStarted = false;
    float m_selectedPosition = 0.0f;
    uint32_t m_selectedColour = 0;
    bool m_pressed = false;
    int m_tabFlag = 0;
    wxPoint m_press;
    wxRect m_gradient;
    wxRect m_markerStrip;
    CColorMap* m_map = nullptr;
    CColorMap* m_selected = nullptr;
};
