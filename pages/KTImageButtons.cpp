/*
 * Draws and drives buttons whose face is a picture: one blends an image with hover and pressed
 * highlights, others copy bitmaps chosen by state, and one fits an image into its client area.
 * Mouse handlers and setters change the check, hover or pressed state and invalidate; DrawItem
 * then combines that state with the item state it is given and paints the result. The low byte of
 * the style passed to Create is the mode, which decides whether a press changes a check state or
 * acts as a plain push. Pictures are loaded before SizeToContent, which does nothing without one.
 */
#include "pages/KTImageButtons.h"

#include "app/CKalvo3DApp.h"
#include "pages/KTControlDrawing.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <algorithm>
#include <string>

// Modes 2 to 6 and 9 keep a check state; 7 and 8 lie in the gap and do not. In the other modes the
// check value is neither set nor drawn.
bool IsCheckMode(int mode) {
    return (mode >= 2 && mode <= 6) || mode == 9;
}

// Gives the check state after a press. Without toggling the result is 1 whatever it was before;
// with toggling 0 becomes 1, 1 becomes 0, and 2, the disabled look, stays 2.
int PressedCheckState(int check, bool toggles) {
    if (!toggles)
        return 1;
    return check == 0 ? 1 : check == 1 ? 0 : check;
}

namespace {

// The check modes outside this pair stay at 1 when pressed again, so only OnSetCheck or a new
// Create brings them back to 0.
bool IsToggleMode(int mode) {
    return mode == 2 || mode == 3;
}

} // namespace

// ---- KTTransparentButton ----

KTTransparentButton::KTTransparentButton(wxWindow* parent, int id) : KTOwnerDrawnControl(parent, id) {
    m_textColour = COLORREFFromColour(SysColour(wxSYS_COLOUR_WINDOWTEXT));
    BindInput();
}

// The window outlives this object, so a capture from an unfinished press is given back here, while
// the window is still bound.
KTTransparentButton::~KTTransparentButton() {
    ReleaseCapture();
}

void KTTransparentButton::BindInput() {
    Bind(wxEVT_ENTER_WINDOW, &KTTransparentButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &KTTransparentButton::OnLeave, this);
    Bind(wxEVT_MOTION, &KTTransparentButton::OnMotion, this);
    Bind(wxEVT_LEFT_DOWN, &KTTransparentButton::OnLeftDown, this);
    // The second press of a quick pair arrives as a double-click instead of a button-down, so
    // without this binding every other fast click would be lost.
    Bind(wxEVT_LEFT_DCLICK, &KTTransparentButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &KTTransparentButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &KTTransparentButton::OnCaptureLost, this);
    // Capture passing to another window, or to none, is treated like a lost capture, so the press
    // cannot stay open.
    Bind(wxEVT_MOUSE_CAPTURE_CHANGED, [this](wxMouseCaptureChangedEvent& event) {
        if (event.GetCapturedWindow() != GetWindow()) {
            wxMouseCaptureLostEvent lost;
            OnCaptureLost(lost);
        }
    });
}

// The window comes first, then the input, then the picture. False can therefore also mean that the
// window exists and takes input but its image did not load.
bool KTTransparentButton::Create(const wxString& caption, long style, const wxRect& rect, wxWindow* parent,
                                 int id, unsigned pngId, uint32_t highlight) {
    // The bits above the low byte do not affect the mode: a style of 0x10003 gives mode 3.
    m_mode = int(style & 0xFF);
    m_check = 0;
    m_centredText = false;
    m_textColour = COLORREFFromColour(SysColour(wxSYS_COLOUR_WINDOWTEXT));
    if (!CreateWindow(caption, rect, parent, id))
        return false;
    BindInput();
    if (!KTLoadPngResource(pngId, "PNG", m_image))
        return false;
    // The tinted picture is shown under the pointer, and also while pressed when LoadPressedImage
    // has supplied none.
    m_tinted = m_image;
    m_tinted.Tint(false, false, true);
    // Both highlights are built to the size of the image, so the image has to be loaded before
    // them.
    const wxSize size(m_image.GetWidth(), m_image.GetHeight());
    KTBuildHighlightImage(highlight, m_hoverHighlight, 64, size);
    KTBuildHighlightImage(highlight, m_pressedHighlight, 208, size);
    return true;
}

bool KTTransparentButton::LoadPressedImage(unsigned pngId) {
    return KTLoadPngResource(pngId, "PNG", m_pressedImage);
}

// With a menu set, a press outside the check modes opens the menu instead of starting a click.
void KTTransparentButton::SetMenu(const wxMenu* source) {
    m_menu = CopyMenu(source);
}

// Mode 1 with a living window redirects the press notice there. In check modes it replaces the
// notice to the owner; in the other modes it is the only press notice there is.
void KTTransparentButton::SetNotify(wxWindow* window, int mode) {
    m_notifyWindow = window;
    m_notifyMode = mode;
}

// The result is 1 even when the state is ignored or unchanged. State 2 also drops the hover, in
// line with the mouse handlers, which do not start one in that state.
int KTTransparentButton::OnSetCheck(int state) {
    if (!IsCheckMode(m_mode))
        return 1;
    if (state != m_check) {
        m_check = state;
        if (state == 2)
            m_hover = false;
        Invalidate(true);
    }
    return 1;
}

void KTTransparentButton::SetBorder(bool border) {
    m_border = border;
    Invalidate(false);
}

void KTTransparentButton::SetCentredText(bool centred) {
    m_centredText = centred;
    Invalidate(false);
}

void KTTransparentButton::SetTextColour(uint32_t colour) {
    m_textColour = colour;
    Invalidate(false);
}

void KTTransparentButton::SetHover(bool hover) {
    // Motion events come in a stream; only a real change may cause a repaint.
    if (hover == m_hover)
        return;
    m_hover = hover;
    Invalidate(false);
}

void KTTransparentButton::OnEnter(wxMouseEvent& event) {
    event.Skip();
    wxWindow* window = GetWindow();
    if (window != nullptr && window->IsEnabled() && m_check != 2)
        SetHover(true);
}

void KTTransparentButton::OnLeave(wxMouseEvent& event) {
    event.Skip();
    wxWindow* window = GetWindow();
    // A grab's own crossing events leave the pointer where it is.
    if (window != nullptr && !wxRect(window->GetClientSize()).Contains(event.GetPosition()))
        SetHover(false);
}

void KTTransparentButton::OnMotion(wxMouseEvent& event) {
    wxWindow* window = GetWindow();
    if (window == nullptr)
        return;
    const bool inside = wxRect(window->GetClientSize()).Contains(event.GetPosition());
    // While hovering or disabled only leaving matters. It clears m_held, so a button released
    // outside, or after coming back in, sends no click.
    if (m_hover || !window->IsEnabled()) {
        if (!inside) {
            // Leaving ends the press as well.
            ReleaseCapture();
            DefaultCaptureLost();
            m_held = false;
            SetHover(false);
        }
    } else if (inside && m_check != 2) {
        SetHover(true);
    }
    // This is only the pressed look. Dragging in with the button already down can set it, but
    // m_held stays false and the release sends no click.
    m_pressed = m_hover && event.LeftIsDown();
    DefaultMotion(event.GetPosition());
}

// Sends the same event as Notify, with this control's id and window, but straight to the window
// given to SetNotify. If that window is gone the notice is dropped.
void KTTransparentButton::SendNotifyWindow(int code) {
    wxWindow* window = m_notifyWindow.get();
    if (window == nullptr)
        return;
    wxCommandEvent notice(KT_EVT_NOTIFY, GetControlId());
    notice.SetInt(code);
    notice.SetEventObject(GetWindow());
    window->GetEventHandler()->SafelyProcessEvent(notice);
}

// A check mode changes its state on the press and sends KTN_CHECKTOGGLED; the click itself follows
// on release. A plain button only starts the press here, or opens its menu.
void KTTransparentButton::OnLeftDown(wxMouseEvent&) {
    wxWindow* window = GetWindow();
    if (window == nullptr)
        return;
    const bool notifyAll = m_notifyMode == 1 && m_notifyWindow.get() != nullptr;
    if (IsCheckMode(m_mode)) {
        // The state changes before the notice goes out, so a receiver that asks for it reads the
        // new value.
        m_check = PressedCheckState(m_check, IsToggleMode(m_mode));
        Capture();
        m_held = true;
        m_pressed = m_hover;
        if (notifyAll)
            SendNotifyWindow(KTN_CHECKTOGGLED);
        else
            Notify(KTN_CHECKTOGGLED);
        Invalidate(true);
        return;
    }
    if (notifyAll)
        SendNotifyWindow(KTN_CHECKTOGGLED);
    // Returning before m_held is set means the release that follows the menu is not taken as a
    // click.
    if (m_menu != nullptr) {
        ShowMenuBeside(window, m_menu.get());
        return;
    }
    m_held = true;
    m_pressed = m_hover;
    DefaultLeftDown();
}

// Only a press that is still held counts. The owner then gets the click first and KTN_CLICKDONE
// after it.
void KTTransparentButton::OnLeftUp(wxMouseEvent&) {
    m_pressed = false;
    ReleaseCapture();
    if (!m_held)
        return;
    m_held = false;
    // The button's own press ends with the capture: the click is the one sent here.
    DefaultCaptureLost();
    // The hover look ends with the click; the next motion inside the window turns it on again.
    if (m_hover) {
        m_hover = false;
        Invalidate(true);
    }
    SendClicked();
    Notify(KTN_CLICKDONE);
}

// Ends the press without a click, because OnLeftUp needs m_held. The hover and a check state
// already changed by the press stay.
void KTTransparentButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_pressed = false;
    m_held = false;
    DefaultCaptureLost();
}

// The picture is composed in a buffer: face and frame, highlight, image, then caption. m_busy
// turns away a nested call, so each exit after it is set must clear it again.
void KTTransparentButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState) {
    if (m_busy)
        return;
    m_busy = true;
    wxWindow* window = GetWindow();
    const wxString caption = window->GetLabel();
    unsigned state = itemState;
    if (IsCheckMode(m_mode)) {
        if (m_check == 1)
            state |= KT_ODS_SELECTED;
        // Check state 2 looks disabled even if the window is enabled. Hover is cleared before it
        // is read below, so no highlight or tint can appear.
        if (m_check == 2) {
            state |= KT_ODS_DISABLED;
            m_hover = false;
        }
    }
    if (m_pressed)
        state |= KT_ODS_SELECTED;
    const bool hot = m_hover;
    const bool selected = (state & KT_ODS_SELECTED) != 0;
    const bool disabled = (state & KT_ODS_DISABLED) != 0;

    // A bitmap cannot have a zero side, so an empty area still gets one pixel.
    wxBitmap buffer(std::max(1, rect.width), std::max(1, rect.height), 24);
    wxMemoryDC memory(buffer);
    if (!memory.IsOk()) {
        m_busy = false;
        return;
    }
    memory.SetPen(*wxTRANSPARENT_PEN);
    memory.SetBrush(wxBrush(SysColour(wxSYS_COLOUR_BTNFACE)));
    memory.DrawRectangle(rect);
    if (m_border)
        Draw3DButtonFrame(window, memory, true, true);
    // The bitmap must leave the context before its pixels are read as an image.
    memory.SelectObject(wxNullBitmap);

    wxImage image = buffer.ConvertToImage();
    const KTMemoryDIB* highlight = nullptr;
    if (hot && !disabled)
        highlight = &m_hoverHighlight;
    // Pressed wins over hover, and unlike hover it is also shown on a disabled button.
    if (selected)
        highlight = &m_pressedHighlight;
    if (highlight != nullptr && highlight->IsValid())
        KTAlphaBlend(image, rect.x, rect.y, *highlight, disabled ? 0x60 : 0xFF);
    // Each enabled or pressed look blends a faint copy two pixels down and right, then the picture
    // itself. The picture sits at offset -1 when up and 0 when down, so a press moves it by one
    // pixel; the caption below shifts the same way.
    if (selected) {
        const KTMemoryDIB& shown = m_pressedImage.IsValid() ? m_pressedImage : m_tinted;
        KTAlphaBlend(image, rect.x + 2, rect.y + 2, shown, 0x10);
        KTAlphaBlend(image, rect.x, rect.y, shown, disabled ? 0x60 : 0xFF);
    } else if (!disabled) {
        const KTMemoryDIB& shown = hot ? m_tinted : m_image;
        KTAlphaBlend(image, rect.x + 2, rect.y + 2, shown, 0x30);
        KTAlphaBlend(image, rect.x - 1, rect.y - 1, shown, 0xFF);
    } else {
        KTAlphaBlend(image, rect.x - 1, rect.y - 1, m_image, 0x60);
        m_hover = false;
    }
    buffer = wxBitmap(image);
    memory.SelectObject(buffer);
    if (!caption.empty() && window->GetFont().IsOk()) {
        memory.SetFont(window->GetFont());
        const wxSize text = memory.GetTextExtent(caption);
        const int imageWidth = m_image.IsValid() ? m_image.GetWidth() : 0;
        // Centring is within the image, not the whole button. With an image 100 wide and text 40
        // wide, x is 30; uncentred text starts at 102, right of the image. Text wider than the
        // image gives a negative x.
        int x = m_centredText ? (imageWidth - text.x) / 2 : imageWidth + 2;
        if (selected)
            x += 1;
        int y = (rect.height - text.y) / 2;
        if (!selected)
            y -= 1;
        memory.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        // Disabled text looks engraved: a light copy one pixel down and right, then the grey text
        // over it, so the order matters.
        if (disabled) {
            memory.SetTextForeground(SysColour(wxSYS_COLOUR_BTNHIGHLIGHT));
            memory.DrawText(caption, x + 1, y + 1);
            memory.SetTextForeground(SysColour(wxSYS_COLOUR_GRAYTEXT));
        } else {
            memory.SetTextForeground(ColourFromCOLORREF(m_textColour));
        }
        memory.DrawText(caption, x, y);
    }
    memory.SelectObject(wxNullBitmap);
    dc.DrawBitmap(buffer, rect.x, rect.y, false);
    m_busy = false;
}

// ---- Bitmap buttons ----

KTBitmapButtonBase::~KTBitmapButtonBase() {
    // A button destroyed while held down must not leave its repeat or its capture running.
    StopRepeat();
    ReleaseCapture();
}

void KTBitmapButtonBase::BindInput() {
    Bind(wxEVT_LEFT_DOWN, &KTBitmapButtonBase::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &KTBitmapButtonBase::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &KTBitmapButtonBase::OnLeftUp, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { DefaultMotion(event.GetPosition()); });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { DefaultCaptureLost(); });
}

bool KTBitmapButtonBase::Create(const wxString& caption, long style, const wxRect& rect, wxWindow* parent,
                                int id) {
    m_mode = int(style & 0xFF);
    m_check = 0;
    return CreateWindow(caption, rect, parent, id);
}

int KTBitmapButtonBase::OnSetCheck(int state) {
    if (IsCheckMode(m_mode) && state != m_check) {
        m_check = state;
        Invalidate(true);
    }
    return 1;
}

// Only adds bits: check 1 draws as selected and check 2 as disabled, while whatever the item state
// already holds is kept.
unsigned KTBitmapButtonBase::CheckedState(unsigned state) const {
    if (IsCheckMode(m_mode)) {
        if (m_check == 1)
            state |= KT_ODS_SELECTED;
        if (m_check == 2)
            state |= KT_ODS_DISABLED;
    }
    return state;
}

// Check modes send their click on the press, after the state has changed. An auto-repeat button
// announces KTN_AUTOREPEATSTART before the repeat starts, so the receiver can prepare for it.
void KTBitmapButtonBase::OnLeftDown(wxMouseEvent&) {
    if (IsCheckMode(m_mode)) {
        m_check = PressedCheckState(m_check, IsToggleMode(m_mode));
        SendClicked();
        Invalidate(true);
        return;
    }
    if (m_autoRepeat != 0) {
        Notify(KTN_AUTOREPEATSTART);
        DefaultLeftDown();
        StartRepeat();
        return;
    }
    DefaultLeftDown();
}

// A check mode has already clicked on the press, so its release does nothing.
void KTBitmapButtonBase::OnLeftUp(wxMouseEvent&) {
    if (m_mode != 0)
        return;
    if (m_autoRepeat != 0) {
        Notify(KTN_AUTOREPEATEND);
        // The clicks were sent while held: the release adds none.
        StopRepeat();
        ReleaseCapture();
        DefaultCaptureLost();
        return;
    }
    DefaultLeftUp();
}

namespace {

// The target is overwritten even on failure; a caller that wants to keep its old bitmap loads into
// a local one.
bool LoadNamed(wxBitmap& bitmap, const char* name) {
    bitmap = name != nullptr ? KTLoadSysColorBitmap(name) : wxBitmap();
    return bitmap.IsOk();
}

void SizeWindowTo(wxWindow* window, const wxBitmap& bitmap) {
    if (window != nullptr && bitmap.IsOk())
        window->SetClientSize(bitmap.GetWidth(), bitmap.GetHeight());
}

// Copies the bitmap into the area through a memory context; the program ends when none can be had.
void CopyBitmap(wxDC& dc, const wxBitmap& bitmap, int x, int y, int width, int height) {
    wxMemoryDC memory;
    memory.SelectObjectAsSource(bitmap);
    if (!memory.IsOk())
        ShowFatalError(kMemoryDCErrorText);
    // The picture is clipped, not scaled: a 32 by 32 bitmap in a 40 by 20 area shows its top 32 by
    // 20 pixels.
    dc.Blit(x, y, std::min(width, bitmap.GetWidth()), std::min(height, bitmap.GetHeight()), &memory, 0, 0);
    memory.SelectObject(wxNullBitmap);
}

} // namespace

// A null name skips that picture. A missing normal or disabled picture stops the loading at once,
// leaving the later ones empty; a missing selected or focused one only makes the result false.
bool KTBetterBitmapButton::LoadBitmaps(const char* normal, const char* selected, const char* focused,
                                       const char* disabled) {
    m_normal = m_selected = m_focused = m_disabled = wxBitmap();
    if (!LoadNamed(m_normal, normal))
        return false;
    if (disabled != nullptr && !LoadNamed(m_disabled, disabled))
        return false;
    bool all = true;
    if (selected != nullptr && !LoadNamed(m_selected, selected))
        all = false;
    if (focused != nullptr && !LoadNamed(m_focused, focused))
        all = false;
    return all;
}

bool KTBetterBitmapButton::AutoLoad() {
    const wxString base = GetWindow() != nullptr ? GetWindow()->GetLabel() : wxString();
    if (base.empty())
        return false;
    const std::string name = base.utf8_string();
    // The result is ignored on purpose of the check below: the button works with the normal
    // picture alone. A caption of Open looks for OpenU, OpenD, OpenF and OpenX.
    LoadBitmaps((name + "U").c_str(), (name + "D").c_str(), (name + "F").c_str(), (name + "X").c_str());
    if (!m_normal.IsOk())
        return false;
    SizeToContent();
    return true;
}

void KTBetterBitmapButton::SizeToContent() {
    SizeWindowTo(GetWindow(), m_normal);
}

void KTBetterBitmapButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SysColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(rect);
    if (!m_normal.IsOk())
        return;
    // The normal picture is the fallback. In check modes a disabled item comes before the check
    // state; otherwise selected comes before focus and focus before disabled. A state whose
    // picture was not loaded falls through to the next test.
    const wxBitmap* shown = &m_normal;
    if (IsCheckMode(GetMode())) {
        if ((itemState & KT_ODS_DISABLED) != 0 && m_disabled.IsOk())
            shown = &m_disabled;
        else if (GetCheck() == 1 && m_selected.IsOk())
            shown = &m_selected;
        else if (GetCheck() == 2 && m_disabled.IsOk())
            shown = &m_disabled;
    } else if ((itemState & KT_ODS_SELECTED) != 0 && m_selected.IsOk()) {
        shown = &m_selected;
    } else if ((itemState & KT_ODS_FOCUS) != 0 && m_focused.IsOk()) {
        shown = &m_focused;
    } else if ((itemState & KT_ODS_DISABLED) != 0 && m_disabled.IsOk()) {
        shown = &m_disabled;
    }
    CopyBitmap(dc, *shown, rect.x, rect.y, rect.width, rect.height);
}

// Both pictures are tried even if one is missing, but true needs both. AutoLoad therefore looks at
// the normal picture itself when it decides whether to size the window.
bool KTPictureBitmapButton::LoadBitmaps(const char* base) {
    m_normal = m_disabled = wxBitmap();
    if (base == nullptr)
        return false;
    const std::string name(base);
    const wxImage normal = LoadNamedImageResource((name + "U").c_str(), "BITMAP");
    const wxImage disabled = LoadNamedImageResource((name + "X").c_str(), "BITMAP");
    if (normal.IsOk())
        m_normal = wxBitmap(normal);
    if (disabled.IsOk())
        m_disabled = wxBitmap(disabled);
    return m_normal.IsOk() && m_disabled.IsOk();
}

bool KTPictureBitmapButton::AutoLoad() {
    const wxString base = GetWindow() != nullptr ? GetWindow()->GetLabel() : wxString();
    if (base.empty())
        return false;
    const bool loaded = LoadBitmaps(base.utf8_string().c_str());
    if (m_normal.IsOk())
        SizeToContent();
    return loaded;
}

void KTPictureBitmapButton::SizeToContent() {
    SizeWindowTo(GetWindow(), m_normal);
}

void KTPictureBitmapButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState) {
    const unsigned state = CheckedState(itemState);
    const bool selected = (state & KT_ODS_SELECTED) != 0;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SysColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(rect);
    // There is no fallback to the normal picture: without a disabled one, that state shows only
    // the face and the frame.
    const wxBitmap& shown = (state & KT_ODS_DISABLED) != 0 ? m_disabled : m_normal;
    if (shown.IsOk()) {
        // A pressed picture moves one pixel down and right, and its area shrinks by the same
        // amount to stay inside the item: a width of 40 becomes 39.
        const int d = selected ? 1 : 0;
        CopyBitmap(dc, shown, rect.x + d, rect.y + d, rect.width - d, rect.height - d);
    }
    Draw3DButtonFrame(GetWindow(), dc, !selected, true);
}

void KTStaticBitmapButton::BindInput() {
    BindDefaultButtonInput();
}

bool KTStaticBitmapButton::Create(const wxString& caption, long, const wxRect& rect, wxWindow* parent,
                                  int id) {
    return CreateWindow(caption, rect, parent, id);
}

// Loads into a local bitmap first, so a failed load keeps the picture shown so far.
bool KTStaticBitmapButton::LoadBitmap(const char* name, bool) {
    wxBitmap loaded;
    if (!LoadNamed(loaded, name))
        return false;
    m_bitmap = loaded;
    Invalidate(false);
    return true;
}

// The caption is the whole resource name here; no state letter is added.
bool KTStaticBitmapButton::AutoLoad(bool mapSystemColours) {
    const wxString name = GetWindow() != nullptr ? GetWindow()->GetLabel() : wxString();
    if (name.empty() || !LoadBitmap(name.utf8_string().c_str(), mapSystemColours))
        return false;
    SizeToContent();
    return true;
}

void KTStaticBitmapButton::SizeToContent() {
    SizeWindowTo(GetWindow(), m_bitmap);
}

void KTStaticBitmapButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned) {
    if (m_bitmap.IsOk())
        CopyBitmap(dc, m_bitmap, rect.x, rect.y, rect.width, rect.height);
}

// ---- KTImageDisplayButton ----

KTImageDisplayButton::KTImageDisplayButton(wxWindow* parent, int id) : KTOwnerDrawnControl(parent, id) {
    // SetImage computes its layout from this rectangle, so it is taken at once and not only on the
    // first size event.
    TakeClientRect();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // A resize updates the area only. The scaled copy and its position stay as they were until
        // SetImage is called again.
        TakeClientRect();
    });
    BindDefaultButtonInput();
}

void KTImageDisplayButton::TakeClientRect() {
    if (GetWindow() == nullptr)
        return;
    m_client = wxRect(GetWindow()->GetClientSize());
    // Two pixels are kept free on each side, so a client area of 204 by 104 has the aspect 200 /
    // 100 = 2. The height test keeps the divisor above zero.
    m_areaAspect = m_client.height > 4 ? double(m_client.width - 4) / double(m_client.height - 4) : 1.0;
}

// Fits the image inside the margins with its proportions kept. An unusable image is refused before
// anything changes, so the previous one stays on show.
bool KTImageDisplayButton::SetImage(const KTMemoryDIB* image) {
    if (image == nullptr || !image->IsValid() || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return false;
    m_bitsPerPixel = image->GetBitsPerPixel();
    m_scaled.reset();
    const int width = m_client.width, height = m_client.height;
    m_imageAspect = double(image->GetWidth()) / double(image->GetHeight());
    // An image narrower than the area fills the height, otherwise the width. In a 204 by 104
    // client area a square image is drawn 100 by 100 at left 52, top 2; an 800 by 200 one is drawn
    // 200 by 50 at left 2, top 27.
    if (m_imageAspect < m_areaAspect) {
        m_drawnHeight = height - 4;
        m_drawnWidth = int(m_imageAspect * m_drawnHeight);
        m_top = 2;
        m_left = (width - m_drawnWidth) / 2;
    } else {
        m_drawnWidth = width - 4;
        m_drawnHeight = int(m_drawnWidth / m_imageAspect);
        m_left = 2;
        m_top = (height - m_drawnHeight) / 2;
    }
    // Extreme shapes round down to nothing: a 1000 by 1 image in a width of 200 gives a height of
    // 0, which is raised to 1.
    m_drawnWidth = std::max(1, m_drawnWidth);
    m_drawnHeight = std::max(1, m_drawnHeight);
    m_scaled.reset(image->CreateScaledCopy(m_drawnWidth, m_drawnHeight));
    Redraw();
    return true;
}

// Paints the whole client area and ignores the given rectangle. Before the first SetImage it shows
// just the face colour, and the border goes on last so that the picture cannot cover it.
void KTImageDisplayButton::DrawItem(wxDC& dc, const wxRect&, unsigned) {
    if (GetParentWindow() == nullptr)
        return;
    wxImage area(std::max(1, m_client.width), std::max(1, m_client.height));
    const wxColour face = SysColour(wxSYS_COLOUR_BTNFACE);
    area.SetRGB(wxRect(area.GetSize()), face.Red(), face.Green(), face.Blue());
    if (m_scaled != nullptr)
        KTCopyImage(area, m_left, m_top, *m_scaled);
    dc.DrawBitmap(wxBitmap(area), m_client.x, m_client.y, false);
    Draw3DWindowBorder(GetWindow(), dc, true);
}
