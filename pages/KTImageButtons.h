#pragma once
// Buttons drawn from images: KTTransparentButton (a PNG with alpha blended over the button face, with
// hover, pressed, checked and disabled looks, as push, check, radio or menu button),
// KTBetterBitmapButton (up to four bitmaps), KTPictureBitmapButton (two bitmaps in a 3D frame),
// KTStaticBitmapButton (one bitmap) and KTImageDisplayButton (a memory image scaled to fit).
// Button modes are the low byte of the style given to Create: 0 push, 2 and 3 check, 4, 5, 6 and 9
// radio (a press selects); others behave as push buttons.

#include "movie/KTMemoryDIB.h"
#include "pages/KTOwnerDrawnControl.h"

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <cstdint>
#include <memory>

class wxMenu;

// Notification codes of the image buttons (besides wxEVT_BUTTON).
inline constexpr int KTN_AUTOREPEATSTART = 1039;
inline constexpr int KTN_AUTOREPEATEND = 1040;
inline constexpr int KTN_CHECKTOGGLED = 1137;
inline constexpr int KTN_CLICKDONE = 1138;

// Whether a button mode checks on a press.
bool IsCheckMode(int mode);
// The check state after a press: toggled between 0 and 1 (2 stays) when toggling, else 1.
int PressedCheckState(int check, bool toggles);

class KTTransparentButton : public KTOwnerDrawnControl {
public:
    KTTransparentButton() = default;
    KTTransparentButton(wxWindow* parent, int id);
    ~KTTransparentButton() override;

    // Makes the button window; loads PNG resource pngId as its image, with a blue-tinted copy and
    // hover and pressed highlights in the highlight colour (COLORREF, -1 white). false when the window
    // or the image fails (the window then stays and draws its face and caption).
    bool Create(const wxString& caption, long style, const wxRect& rect, wxWindow* parent, int id,
                unsigned pngId, uint32_t highlight);
    // A second PNG shown while pressed instead of the tinted image.
    bool LoadPressedImage(unsigned pngId);
    // The popup menu becomes a copy of the source's items; a null or empty source leaves none.
    void SetMenu(const wxMenu* source);
    wxMenu* GetMenu() const { return m_menu.get(); }
    // Mode 1: every press sends KTN_CHECKTOGGLED with the id to the window, whatever the button mode;
    // mode 0: presses notify the owner only in the check modes.
    void SetNotify(wxWindow* window, int mode);

    // The check state (0, 1, or 2 drawn disabled). Setting reacts in the check modes only; returns 1.
    int OnSetCheck(int state);
    int GetCheck() const { return m_check; }
    int GetMode() const { return m_mode; }
    void SetBorder(bool border);
    void SetCentredText(bool centred);
    // COLORREF.
    void SetTextColour(uint32_t colour);

    bool IsHovered() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    const KTMemoryDIB& GetImage() const { return m_image; }

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;

private:
    void BindInput();
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void SetHover(bool hover);
    void SendNotifyWindow(int code);

    KTMemoryDIB m_image;
    KTMemoryDIB m_pressedImage;
    int m_mode = 0;
    int m_check = 0;
    bool m_busy = false;
    bool m_border = false;
    KTMemoryDIB m_tinted;
    KTMemoryDIB m_hoverHighlight;
    bool m_hover = false;
    bool m_pressed = false;
    KTMemoryDIB m_pressedHighlight;
    bool m_centredText = false;
    uint32_t m_textColour = 0;
    std::unique_ptr<wxMenu> m_menu;
    wxWeakRef<wxWindow> m_notifyWindow;
    int m_notifyMode = 0;
    bool m_held = false; // the left button went down on the button
};

// Shared by the bitmap buttons: the mode, the check state, auto-repeat and the press rules.
class KTBitmapButtonBase : public KTOwnerDrawnControl {
public:
    KTBitmapButtonBase() { BindInput(); }
    explicit KTBitmapButtonBase(int id) : KTOwnerDrawnControl(id) { BindInput(); }
    KTBitmapButtonBase(wxWindow* parent, int id) : KTOwnerDrawnControl(parent, id) { BindInput(); }
    ~KTBitmapButtonBase() override;

    // Makes the window; the mode is the style's low byte.
    virtual bool Create(const wxString& caption, long style, const wxRect& rect, wxWindow* parent, int id);
    int GetMode() const { return m_mode; }
    // Set by the owner (pages set the radio mode on bound items).
    void SetMode(int mode) { m_mode = mode; }
    // The check state; setting reacts in the check modes only; returns 1.
    int OnSetCheck(int state);
    int GetCheck() const { return m_check; }
    // A push button that repeats its click while held.
    void SetAutoRepeat(int autoRepeat) { m_autoRepeat = autoRepeat; }
    int GetAutoRepeat() const { return m_autoRepeat; }

protected:
    // The state of the draw request with the check state added in the check modes.
    unsigned CheckedState(unsigned state) const;

private:
    void BindInput();
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    int m_mode = 0;
    int m_check = 0;
    int m_autoRepeat = 0;
};

class KTBetterBitmapButton : public KTBitmapButtonBase {
public:
    using KTBitmapButtonBase::KTBitmapButtonBase;

    // Bitmap resources by name (the last three may be null), with the standard colours mapped.
    // false when the normal or a named disabled bitmap is missing, or (the rest loaded) when a named
    // selected or focused one is.
    bool LoadBitmaps(const char* normal, const char* selected = nullptr, const char* focused = nullptr,
                     const char* disabled = nullptr);
    // The caption as base name: base + "U", "D", "F" and "X"; sized to the normal bitmap.
    bool AutoLoad();
    void SizeToContent();

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;

private:
    wxBitmap m_normal, m_selected, m_focused, m_disabled;
};

class KTPictureBitmapButton : public KTBitmapButtonBase {
public:
    using KTBitmapButtonBase::KTBitmapButtonBase;

    // base + "U" (normal) and base + "X" (disabled) as stored; true when both loaded.
    bool LoadBitmaps(const char* base);
    bool AutoLoad();
    void SizeToContent();

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;

private:
    wxBitmap m_normal, m_disabled;
};

class KTStaticBitmapButton : public KTOwnerDrawnControl {
public:
    KTStaticBitmapButton() { BindInput(); }
    explicit KTStaticBitmapButton(int id) : KTOwnerDrawnControl(id) { BindInput(); }
    KTStaticBitmapButton(wxWindow* parent, int id) : KTOwnerDrawnControl(parent, id) { BindInput(); }

    virtual bool Create(const wxString& caption, long style, const wxRect& rect, wxWindow* parent, int id);
    // Both values of the flag load alike.
    bool LoadBitmap(const char* name, bool mapSystemColours = true);
    // The caption names the bitmap; sized to it.
    bool AutoLoad(bool mapSystemColours = true);
    void SizeToContent();

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;

private:
    void BindInput();
    wxBitmap m_bitmap;
};

class KTImageDisplayButton : public KTOwnerDrawnControl {
public:
    KTImageDisplayButton(wxWindow* parent, int id);

    // Fits the image into the area less 4 pixels, keeping its aspect, and repaints; false (nothing
    // changes) for a null or invalid image.
    bool SetImage(const KTMemoryDIB* image);
    // Where the scaled image stands.
    wxRect GetImageRect() const { return wxRect(m_left, m_top, m_drawnWidth, m_drawnHeight); }

protected:
    void DrawItem(wxDC& dc, const wxRect& rect, unsigned state) override;

private:
    void TakeClientRect();

    int m_bitsPerPixel = 0;
    std::unique_ptr<KTMemoryDIB> m_scaled;
    int m_drawnWidth = 0;
    int m_drawnHeight = 0;
    wxRect m_client;
    double m_imageAspect = 1.0;
    double m_areaAspect = 1.0;
    int m_left = 0;
    int m_top = 0;
};
