/*
 * Implements a colour swatch and a gradient bar, which both pick colours through KTChooseColour.
 * The bar edits its colour map in place: mouse and key handlers select, add, move or delete keys
 * and invalidate the window, and DrawItem reads the map back through ColourAt. It keeps a pointer
 * to the selected key and a cached copy of its position and colour, which UpdateSelection refills
 * before it notifies. The map and its keys are reached by raw pointers, so after keys are removed
 * elsewhere the selection has to be set anew.
 */
#include "pages/KTColorControls.h"

#include "materials/patterns/CMapObject.h"
#include "movie/CColor.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "platform/MessageBox.h"

#include <wx/colordlg.h>
#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>

namespace {

// One pointer serves all controls of a class, and the control constructed last decides it, even
// with null. The 16 entries must live as long as a control may open the dialog.
uint32_t* g_buttonCustomColours = nullptr;
uint32_t* g_blenderCustomColours = nullptr;
// The custom colours of the dialog a gradient key's double-click opens.
uint32_t g_ownCustomColours[16] = {};

// A share of the gradient's length, to either side of a key: on a gradient 201 pixels wide it is 4
// pixels.
constexpr float kKeyReach = 0.02f;

} // namespace

// Writes colour on OK only, so a caller's value survives a cancel.
bool KTChooseColour(wxWindow* parent, uint32_t& colour, uint32_t* customColours) {
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(ColourFromCOLORREF(colour));
    if (customColours != nullptr)
        for (int i = 0; i < 16; ++i)
            data.SetCustomColour(i, ColourFromCOLORREF(customColours[i]));
    // The dialog works on its own copy of data, so results are read from the dialog and not from
    // data.
    wxColourDialog dialog(parent, &data);
    const bool ok = dialog.ShowModal() == wxID_OK;
    const wxColourData& result = dialog.GetColourData();
    // Custom colours are taken back after a cancel too. A slot the dialog leaves without a valid
    // colour keeps its old entry.
    if (customColours != nullptr)
        for (int i = 0; i < 16; ++i)
            if (result.GetCustomColour(i).IsOk())
                customColours[i] = COLORREFFromColour(result.GetCustomColour(i));
    if (ok)
        colour = COLORREFFromColour(result.GetColour());
    return ok;
}

// ---- KTColorButton ----

KTColorButton::KTColorButton(wxWindow* parent, int id, uint32_t* customColours, int dialogFlag)
    : KTOwnerDrawnControl(parent, id), m_dialogFlag(dialogFlag) {
    g_buttonCustomColours = customColours;
    BindDefaultButtonInput(false);
    Bind(wxEVT_LEFT_DCLICK, &KTColorButton::OnDoubleClick, this);
}

// The new colour is stored before DefaultDoubleClick runs, so whatever that call sets off finds it
// in GetColor. The default handling follows even when the dialog is switched off or cancelled.
void KTColorButton::OnDoubleClick(wxMouseEvent&) {
    if (m_dialogFlag != 0) {
        uint32_t colour = m_colour;
        if (KTChooseColour(GetWindow(), colour, g_buttonCustomColours)) {
            m_colour = colour;
            Redraw();
        }
    }
    DefaultDoubleClick();
}

void KTColorButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned) {
    if (GetParentWindow() == nullptr)
        return;
    // Without a pen the fill has no outline of its own. The border goes on afterwards, as the fill
    // would cover it.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ColourFromCOLORREF(m_colour)));
    dc.DrawRectangle(rect);
    Draw3DWindowBorder(GetWindow(), dc, true);
}

// ---- KTColorBlender ----

KTColorBlender::KTColorBlender(wxWindow* parent, int id, uint32_t* customColours, int tabFlag)
    : KTOwnerDrawnControl(parent, id), m_tabFlag(tabFlag) {
    g_blenderCustomColours = customColours;
    if (wxWindow* window = GetWindow()) {
        const wxSize size = window->GetClientSize();
        m_width = size.x;
        m_height = size.y;
        if (auto* owned = dynamic_cast<KTOwnerDrawnWindow*>(window))
            owned->SetTakesFocus(true);
    }
    // Windows rectangles: right and bottom exclusive.
    m_gradient = wxRect(kMargin, 0, m_width - 2 * kMargin, m_height - 13);
    // The geometry is worked out once from the size at construction and not updated later. A
    // window of 209 by 40 gives a gradient 201 wide and 27 high starting at x 4, with the strip in
    // the 13 rows from y 27.
    m_markerStrip = wxRect(0, m_height - 13, m_width, 13);
    Bind(wxEVT_LEFT_DOWN, &KTColorBlender::OnLeftDown, this);
    Bind(wxEVT_MOTION, &KTColorBlender::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &KTColorBlender::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &KTColorBlender::OnDoubleClick, this);
    Bind(wxEVT_KEY_DOWN, &KTColorBlender::OnKeyDown, this);
    // No button release arrives once the capture is lost. Without this reset, later motion would
    // go on moving the key.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_pressed = m_dragStarted = false;
        DefaultCaptureLost();
    });
}

int KTColorBlender::MarkerX(float position) const {
    return kMargin + int(float(m_gradient.width) * position);
}

// With a gradient 201 wide, x 104 gives 100 / 200 = 0.5 and the last column, x 204, gives 1. The
// result is not clamped: a point in the left margin is negative, so code that stores a position
// clamps it.
float KTColorBlender::PositionAt(int x) const {
    return float(x - kMargin) / float(m_gradient.width - 1);
}

bool KTColorBlender::IsGradient() const {
    return m_map != nullptr && m_map->IsKeyMode();
}

// Separate from IsGradient, since a map may hold keys while it is not in key mode; drawing asks
// for both.
bool KTColorBlender::HasKeys() const {
    return m_map != nullptr && m_map->GetStopCount() > 0;
}

// The map is borrowed and must stay alive until another one, or null, is set. The first key in the
// list becomes the selection.
void KTColorBlender::SetColorMap(CColorMap* map) {
    m_map = map;
    m_selected = nullptr;
    if (HasKeys())
        m_selected = static_cast<CColorMap*>(m_map->GetStops().GetHead());
    UpdateSelection();
    Invalidate(false);
}

// Selects a key in key mode only. Otherwise nothing is selected, and SetSelectedColor then works
// on the map's own colour.
void KTColorBlender::RefreshSelection() {
    m_selected = nullptr;
    if (IsGradient() && HasKeys())
        m_selected = static_cast<CColorMap*>(m_map->GetStops().GetHead());
    UpdateSelection();
    Invalidate(false);
}

// Copies the selection into the cached position and colour, then notifies, in that order so that a
// listener reads current values. With no key selected the position is 0 and the colour is the
// map's, or 0 without a map. The notification goes out even if nothing changed.
void KTColorBlender::UpdateSelection() {
    if (m_selected != nullptr) {
        m_selectedPosition = m_selected->GetPosition();
        m_selectedColour = m_selected->GetColor().GetCOLORREF();
    } else {
        m_selectedPosition = 0.0f;
        m_selectedColour = m_map != nullptr ? m_map->GetColor().GetCOLORREF() : 0;
    }
    Notify(KTN_COLORKEYCHANGED);
}

// Clamps to 0 ... 1, so a drag past either end parks the key there. It sends no notification and
// leaves the key's place in the list alone; DrawItem sorts the list at the next paint.
void KTColorBlender::MoveSelectedKey(float position) {
    if (m_selected == nullptr) {
        platform::Beep();
        return;
    }
    m_selectedPosition = std::clamp(position, 0.0f, 1.0f);
    m_selected->SetPosition(m_selectedPosition);
    Invalidate(true);
}

// Changes the key or map and the cached colour together, without a notification.
void KTColorBlender::SetSelectedColor(uint32_t colour) {
    CColorMap* target = m_selected != nullptr ? m_selected : m_map;
    if (target == nullptr)
        return;
    target->baseColor.SetCOLORREF(colour);
    m_selectedColour = colour;
    Invalidate(true);
}

CColor KTColorBlender::ColourAt(float position) const {
    if (!HasKeys())
        return m_map != nullptr ? m_map->GetColor() : CColor();
    CBlendObject* next = nullptr;
    CBlendObject* previous = nullptr;
    m_map->GetStops().FindBracket(position, next, previous);
    const auto* after = static_cast<const CColorMap*>(next);
    const auto* before = static_cast<const CColorMap*>(previous);
    // A position without a key on both sides takes the map's base colour.
    if (after == nullptr || before == nullptr)
        return m_map->GetColor();
    // Two keys at one position would make the divisor below zero.
    if (after == before || after->GetPosition() == before->GetPosition())
        return after->GetColor();
    // Keys at 0.2 and 0.6 and a position of 0.3 give t = 0.25, so a red of 0 before and 1 after
    // mixes to 0.25.
    const float t = (position - before->GetPosition()) / (after->GetPosition() - before->GetPosition());
    const CColor& a = before->GetColor();
    const CColor& b = after->GetColor();
    const auto mix = [t](float x, float y) { return x + (y - x) * t; };
    return CColor(mix(a.m_red, b.m_red), mix(a.m_green, b.m_green), mix(a.m_blue, b.m_blue),
                  mix(a.m_extra, b.m_extra), mix(a.m_transparency, b.m_transparency));
}

void KTColorBlender::OnLeftDown(wxMouseEvent& event) {
    if (wxWindow* window = GetWindow(); window != nullptr && window->AcceptsFocus())
        window->SetFocus();
    if (!IsGradient()) {
        DefaultLeftDown();
        return;
    }
    m_dragStarted = false;
    m_press = event.GetPosition();
    const float position = PositionAt(event.GetX());
    CColorMap* found = nullptr;
    // The first key in list order within reach wins, not the nearest: with keys at 0.50 and 0.51,
    // in that order, a click at 0.51 selects the one at 0.50.
    for (KTPosition at = m_map->GetStops().GetHeadPosition(); at != nullptr;) {
        auto* key = static_cast<CColorMap*>(m_map->GetStops().GetNext(at));
        if (std::fabs(key->GetPosition() - position) <= kKeyReach) {
            found = key;
            break;
        }
    }
    if (found != nullptr) {
        m_selected = found;
        UpdateSelection();
    } else {
        auto* key = new CColorMap;
        // The colour is taken before the key is inserted, while the neighbours still determine it.
        // The new key therefore leaves the gradient looking the same at that point.
        key->baseColor = ColourAt(position);
        key->SetPosition(std::clamp(position, 0.0f, 1.0f));
        m_map->InsertSorted(key);
        m_selected = key;
        UpdateSelection();
        MoveSelectedKey(position);
    }
    // Set in key mode only, so motion over a plain colour never tries to drag.
    m_pressed = true;
    DefaultLeftDown();
}

void KTColorBlender::OnMotion(wxMouseEvent& event) {
    if (m_pressed) {
        // After a press at x 100, x 104 is still a click and x 105 starts the drag, so a slightly
        // unsteady click does not shift the key. Once started, the drag follows the mouse even
        // back near the press.
        if (!m_dragStarted && std::abs(event.GetX() - m_press.x) > kMargin)
            m_dragStarted = true;
        if (m_dragStarted)
            MoveSelectedKey(PositionAt(event.GetX()));
    }
    DefaultMotion(event.GetPosition());
}

void KTColorBlender::OnLeftUp(wxMouseEvent&) {
    m_pressed = false;
    m_dragStarted = false;
    DefaultLeftUp();
}

void KTColorBlender::OnDoubleClick(wxMouseEvent& event) {
    // Dropping the selection first makes SetSelectedColor write to the map itself.
    if (m_map != nullptr && !IsGradient()) {
        m_selected = nullptr;
        UpdateSelection();
        uint32_t colour = m_selectedColour;
        if (KTChooseColour(GetWindow(), colour, g_blenderCustomColours))
            SetSelectedColor(colour);
    } else if (IsGradient() && HasKeys()) {
        // Looks for a key under the mouse with the same reach and list order as OnLeftDown. This
        // dialog uses its own set of custom colours, apart from the plain-colour one.
        const float position = PositionAt(event.GetX());
        for (KTPosition at = m_map->GetStops().GetHeadPosition(); at != nullptr;) {
            auto* key = static_cast<CColorMap*>(m_map->GetStops().GetNext(at));
            if (std::fabs(key->GetPosition() - position) <= kKeyReach) {
                m_selected = key;
                UpdateSelection();
                uint32_t colour = m_selectedColour;
                if (KTChooseColour(GetWindow(), colour, g_ownCustomColours))
                    SetSelectedColor(colour);
                break;
            }
        }
    }
    DefaultDoubleClick();
}

void KTColorBlender::OnKeyDown(wxKeyEvent& event) {
    // Skipped at once, so the key press is passed on whether or not a key is deleted.
    event.Skip();
    if (event.GetKeyCode() != WXK_DELETE || !HasKeys() || m_selected == nullptr)
        return;
    CBlendObjectList& keys = m_map->GetStops();
    KTPosition at = keys.Find(m_selected);
    if (at == nullptr)
        return;
    // The successor is chosen before DeleteStop, while the list position still holds. It is the
    // key before the deleted one, or the last when the first goes: of A, B, C, deleting B selects
    // A and deleting A selects C. Deleting the only key leaves no selection.
    CColorMap* next = nullptr;
    if (keys.GetCount() > 1) {
        KTPosition before = at;
        keys.GetPrev(before);
        next = static_cast<CColorMap*>(before != nullptr ? keys.GetAt(before) : keys.GetTail());
    }
    m_map->DeleteStop(m_selected);
    m_selected = next;
    UpdateSelection();
    Invalidate(false);
}

void KTColorBlender::DrawKeyMarker(float position, bool selected, wxDC& dc) {
    // b is the bottom row. In a window 40 high it is 39 and the tip lies at y 26, one row above
    // the marker strip, touching the gradient's frame.
    const int b = m_height - 1;
    const int x = MarkerX(position);
    const wxPoint pentagon[] = {{x - 4, b}, {x - 4, b - 9}, {x, b - 13}, {x + 4, b - 9}, {x + 4, b}};
    dc.SetPen(wxPen(ColourFromCOLORREF(0xC0C0C0)));
    dc.SetBrush(selected ? *wxBLACK_BRUSH : wxBrush(ColourFromCOLORREF(0xC0C0C0)));
    dc.DrawPolygon(5, pentagon);
    dc.SetPen(*wxWHITE_PEN);
    // DrawLine leaves out its end point, so some strokes aim one pixel further than the corner
    // they should reach.
    dc.DrawLine(x - 4, b, x - 4, b - 9);
    dc.DrawLine(x - 4, b - 9, x + 1, b - 14);
    dc.SetPen(wxPen(ColourFromCOLORREF(0x808080)));
    dc.DrawLine(x + 1, b - 12, x + 4, b - 9);
    dc.DrawLine(x + 4, b - 9, x + 4, b);
    dc.DrawLine(x + 4, b, x - 5, b);
}

namespace {

// A column or area in the colour: over black and, for a transparent colour, its middle over white.
void FillColour(wxDC& dc, const CColor& colour, const wxRect& area, int controlHeight) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    const float t = colour.m_transparency;
    // A transparency this small is drawn as opaque, in a single fill.
    if (t <= 0.001f) {
        dc.SetBrush(wxBrush(ColourFromCOLORREF(colour.GetCOLORREF())));
        dc.DrawRectangle(area);
        return;
    }
    // At t = 0.5 a component of 1 gives 127 over black and 255 over white; a component of 0 gives
    // 0 and 127.
    const auto dark = [t](float c) { return (unsigned char)(std::clamp(int((1 - t) * c * 255), 0, 255)); };
    const auto light = [t](float c) {
        return (unsigned char)(std::clamp(int((1 - t) * c * 255 + t * 255), 0, 255));
    };
    dc.SetBrush(wxBrush(wxColour(dark(colour.m_red), dark(colour.m_green), dark(colour.m_blue))));
    dc.DrawRectangle(area);
    // The quarter is taken from the whole control, not from the area: with a control of 40 and an
    // area of 27 the middle starts 10 rows down and is 27 - 20 + 1 = 8 rows high.
    const int quarter = controlHeight / 4;
    const wxRect middle(area.x, area.y + quarter, area.width, area.height - 2 * quarter + 1);
    if (middle.height > 0) {
        dc.SetBrush(wxBrush(wxColour(light(colour.m_red), light(colour.m_green), light(colour.m_blue))));
        dc.DrawRectangle(middle);
    }
}

} // namespace

void KTColorBlender::DrawItem(wxDC& dc, const wxRect&, unsigned) {
    if (GetParentWindow() == nullptr)
        return;
    if (wxGraphicsContext* context = dc.GetGraphicsContext())
        context->SetAntialiasMode(wxANTIALIAS_NONE);
    {
        // Keeps the fill out of the two outer pixels, where the two-line border goes.
        wxDCClipper clip(dc, wxRect(m_gradient).Deflate(2));
        if (IsGradient() && HasKeys()) {
            // A drag can carry a key past its neighbour without reordering the list, so order is
            // restored before ColourAt looks for the surrounding keys.
            m_map->GetStops().SortByPosition();
            for (int i = 0; i < m_gradient.width; ++i)
                FillColour(dc, ColourAt(float(i) / float(m_gradient.width)),
                           wxRect(m_gradient.x + i, m_gradient.y, 1, m_gradient.height), m_height);
        } else if (m_map != nullptr) {
            FillColour(dc, m_map->GetColor(), m_gradient, m_height);
        }
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SysColour(wxSYS_COLOUR_BTNFACE)));
    // Wipes the old markers. The strip is widened because a marker at either end reaches 4 pixels
    // to each side of its centre.
    dc.DrawRectangle(wxRect(m_markerStrip).Inflate(kMargin + 1, 0));
    Draw3DBorder(m_gradient, dc, true);
    // Markers come last since their tips overlap the border just drawn.
    if (IsGradient() && HasKeys())
        for (KTPosition at = m_map->GetStops().GetHeadPosition(); at != nullptr;) {
            auto* key = static_cast<CColorMap*>(m_map->GetStops().GetNext(at));
            DrawKeyMarker(key->GetPosition(), key == m_selected, dc);
        }
}
