/*
 * Draws captioned buttons and decides, from the mode, what a mouse press does. Check and radio
 * modes change m_check and send the click on the press itself, so their release is ignored. Mode 0
 * either repeats while held, opens the menu or leaves press and release to the default handlers.
 * DrawItem turns m_check into the same selected and disabled bits that the item state carries, so
 * one drawing path serves all modes.
 */
#include "pages/KTTextButtons.h"

#include "pages/KTControlDrawing.h"
#include "pages/KTImageButtons.h"

#include <wx/dc.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/window.h>

KTTextButton::KTTextButton() {
    BindInput();
}

KTTextButton::KTTextButton(int id) : KTOwnerDrawnControl(id) {
    BindInput();
}

KTTextButton::KTTextButton(wxWindow* parent, int id) : KTOwnerDrawnControl(parent, id) {
    BindInput();
}

KTTextButton::~KTTextButton() {
    StopRepeat();
    ReleaseCapture();
}

void KTTextButton::BindInput() {
    // Both faces start equal, so until a colour is set a pressed button differs by its frame and
    // the shifted caption.
    m_faceColour = m_pressedFaceColour = COLORREFFromColour(SysColour(wxSYS_COLOUR_BTNFACE));
    Bind(wxEVT_LEFT_DOWN, &KTTextButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &KTTextButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &KTTextButton::OnLeftUp, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { DefaultMotion(event.GetPosition()); });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { DefaultCaptureLost(); });
}

bool KTTextButton::Create(const wxString& caption, long style, const wxRect& rect, wxWindow* parent, int id) {
    // Just the low byte is the mode: style 0x10008 gives mode 8. Mode and check are set before the
    // window exists, so its first paint already uses them.
    m_mode = int(style & 0xFF);
    m_check = 0;
    return CreateWindow(caption, rect, parent, id);
}

void KTTextButton::SetMenu(const wxMenu* source) {
    m_menu = CopyMenu(source);
}

namespace {

// Mode 8 counts as a check mode here, so its press takes the check path in OnLeftDown, ahead of
// any menu.
bool TextCheckMode(int mode) {
    return IsCheckMode(mode) || mode == 8;
}

} // namespace

// Sends no click, unlike a press. The result is 1 even when the mode ignores the call or the state
// is unchanged.
int KTTextButton::OnSetCheck(int state) {
    if (TextCheckMode(m_mode) && state != m_check) {
        m_check = state;
        Invalidate(true);
    }
    return 1;
}

// Leaves the pressed face as it was; that colour has its own setter.
void KTTextButton::SetFaceColor(uint32_t colour) {
    m_faceColour = colour;
    Invalidate(true);
}

// The order of the tests matters: a check mode wins over auto-repeat, and auto-repeat wins over a
// menu.
void KTTextButton::OnLeftDown(wxMouseEvent&) {
    if (TextCheckMode(m_mode)) {
        // The flag is true for the check modes 2, 3 and 8 and false for the radio modes. The new
        // state is stored before SendClicked, so a click handler reads it through GetCheck.
        m_check = PressedCheckState(m_check, m_mode == 2 || m_mode == 3 || m_mode == 8);
        Invalidate(true);
        SendClicked();
        return;
    }
    if (m_autoRepeat != 0) {
        DefaultLeftDown();
        StartRepeat();
        return;
    }
    if (m_menu != nullptr) {
        ShowMenuBeside(GetWindow(), m_menu.get());
        return;
    }
    DefaultLeftDown();
}

void KTTextButton::OnLeftUp(wxMouseEvent&) {
    if (m_mode != 0)
        return;
    if (m_autoRepeat != 0) {
        // The clicks were sent while held: the release adds none.
        StopRepeat();
        ReleaseCapture();
        DefaultCaptureLost();
        return;
    }
    DefaultLeftUp();
}

// Centres the caption in the client area, less the arrow strip in mode 8. A 100 by 24 client with
// 40 by 14 text gives (30, 5), or (20, 5) in mode 8; selected adds 1 to both. A caption wider than
// the area gets a negative x and is cut on both sides.
wxRect KTTextButton::CaptionRect(wxDC& dc, bool selected) const {
    const wxWindow* window = GetWindow();
    const wxSize client = window != nullptr ? window->GetClientSize() : wxSize();
    dc.SetFont(window != nullptr ? window->GetFont() : wxNullFont);
    const wxSize text = dc.GetTextExtent(window != nullptr ? window->GetLabel() : wxString());
    const int right = m_mode == 8 ? client.x - kArrowWidth : client.x;
    int x = (right - text.x) / 2;
    int y = (client.y - text.y) / 2;
    if (selected) {
        ++x;
        ++y;
    }
    return wxRect(wxPoint(x, y), text);
}

void KTTextButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState) {
    unsigned state = itemState;
    if (TextCheckMode(m_mode)) {
        if (m_check == 1)
            state |= KT_ODS_SELECTED;
        if (m_check == 2)
            state |= KT_ODS_DISABLED;
    }
    const bool selected = (state & KT_ODS_SELECTED) != 0;
    const bool disabled = (state & KT_ODS_DISABLED) != 0;
    wxWindow* window = GetWindow();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ColourFromCOLORREF(selected ? m_pressedFaceColour : m_faceColour)));
    dc.DrawRectangle(rect);

    const wxString caption = window->GetLabel();
    // This call also selects the window's font into the dc, so it must come before the DrawText
    // calls below.
    const wxRect text = CaptionRect(dc, selected);
    const wxRect textArea(rect.x, rect.y, m_mode == 8 ? rect.width - kArrowWidth : rect.width, rect.height);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (disabled) {
        // A light copy one pixel down and right, then the grey text over it, gives the engraved
        // look; the order must stay.
        dc.SetTextForeground(SysColour(wxSYS_COLOUR_BTNHIGHLIGHT));
        dc.DrawText(caption, text.x + 1, text.y + 1);
        dc.SetTextForeground(SysColour(wxSYS_COLOUR_GRAYTEXT));
        dc.DrawText(caption, text.x, text.y);
    } else if (selected && m_pressedTextColour != uint32_t(-1)) {
        dc.SetTextForeground(ColourFromCOLORREF(m_pressedTextColour));
        dc.DrawText(caption, text.x, text.y);
    } else {
        dc.SetTextForeground(SysColour(wxSYS_COLOUR_WINDOWTEXT));
        if (m_mode == 8) {
            // Keeps a long caption off the arrow strip. The clip ends with this block, before the
            // arrow is drawn.
            wxDCClipper clip(dc, textArea);
            dc.DrawText(caption, text.x, text.y);
        } else {
            dc.DrawText(caption, text.x, text.y);
        }
    }

    if (m_mode == 8) {
        const int d = selected ? 1 : 0;
        const int arrowLeft = rect.x + rect.width - kArrowWidth;
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(SysColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawRectangle(arrowLeft + d, rect.y, 1, rect.height);
        dc.SetBrush(wxBrush(SysColour(wxSYS_COLOUR_3DLIGHT)));
        dc.DrawRectangle(arrowLeft + d + 1, rect.y, 1, rect.height);
        // For a rect at 0, 0 of 100 by 24, the strip starts at 80 with its two divider lines at 80
        // and 81. The arrow spans 84 to 96, so u = 3 and the unshifted triangle is (84, 9), (90,
        // 15), (96, 9).
        const int shrunkLeft = arrowLeft + 4;
        const int shrunkRight = rect.x + rect.width - 4;
        const int shrunkWidth = shrunkRight - shrunkLeft;
        const int c = rect.height / 2;
        const int u = shrunkWidth / 4;
        const wxPoint triangle[] = {{shrunkLeft + d, c - u + d},
                                    {shrunkLeft + shrunkWidth / 2 + d, c + u + d},
                                    {shrunkRight + d, c - u + d}};
        // Smoothing would blur so small a triangle. It is restored afterwards because the context
        // belongs to the dc; a dc without a graphics context returns null.
        if (wxGraphicsContext* context = dc.GetGraphicsContext())
            context->SetAntialiasMode(wxANTIALIAS_NONE);
        dc.SetPen(wxPen(SysColour(wxSYS_COLOUR_3DLIGHT)));
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawPolygon(3, triangle);
        if (wxGraphicsContext* context = dc.GetGraphicsContext())
            context->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    }
    // Drawn last, since the face fill covers the whole rect.
    Draw3DButtonFrame(window, dc, !selected, true);
}
