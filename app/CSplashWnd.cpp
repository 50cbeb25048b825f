/*
 * Shows at most one splash window, tracked by a static pointer, with an image decoded from a PNG
 * resource. Showing is off until EnableSplashScreen(true) is called, and a further show request
 * does nothing while a splash is registered. Create loads and premultiplies the image and fits the
 * window to it; OnPaint blends it over the background colour. HideSplashScreen unregisters the
 * window and destroys it.
 */
#include "app/CSplashWnd.h"

#include "app/AppResources.h"

#include <wx/dcbuffer.h>
#include <wx/app.h>
#include <wx/image.h>

#include <algorithm>

bool CSplashWnd::s_enabled = false;
CSplashWnd* CSplashWnd::s_splash = nullptr;

CSplashWnd::CSplashWnd() : m_timer(this, kTimerId) {}

CSplashWnd::~CSplashWnd() {
    // Destroy can delete the window later, when a new splash may already be registered; the
    // comparison keeps the old destructor from clearing the new pointer.
    if (s_splash == this)
        s_splash = nullptr;
}

void CSplashWnd::EnableSplashScreen(bool enable) {
    s_enabled = enable;
}

void CSplashWnd::ShowSplashScreen(wxWindow* parent) {
    if (!s_enabled || s_splash != nullptr)
        return;
    auto* splash = new CSplashWnd;
    s_splash = splash;
    if (!splash->Create(parent)) {
        s_splash = nullptr;
        delete splash;
        return;
    }
    // Paints immediately, without waiting for the event loop to get to it.
    splash->Update();
}

void CSplashWnd::HideSplashScreen() {
    if (s_splash == nullptr)
        return;
    CSplashWnd* splash = s_splash;
    // Unregistering first turns a repeated call into a no-op.
    s_splash = nullptr;
    splash->m_timer.Stop();
    splash->Hide();
    splash->Destroy();
    if (wxWindow* top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr)
        top->Update();
}

bool CSplashWnd::Create(wxWindow* parent) {
    const void* data = nullptr;
    size_t size = 0;
    // A missing or unreadable image isn't a failure: the image stays invalid, the requested size
    // is 0 by 0 and OnPaint draws nothing.
    if (FindPngResource(kImageId, data, size) && data != nullptr && size != 0) {
        int severity = 0;
        KTString reason, description;
        if (m_image.ReadImageBlob(data, size, severity, reason, description))
            m_image.PremultiplyAlpha();
        else
            m_image.FreeImage();
    }
    const wxSize imageSize(m_image.IsValid() ? m_image.GetWidth() : 0,
                           m_image.IsValid() ? m_image.GetHeight() : 0);
    const long style =
        wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW | (parent ? wxFRAME_FLOAT_ON_PARENT : 0);
    if (!wxFrame::Create(parent, wxID_ANY, wxString(), wxDefaultPosition, imageSize, style))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinClientSize(imageSize);
    SetMaxClientSize(imageSize);
    SetClientSize(imageSize);
    Bind(wxEVT_PAINT, &CSplashWnd::OnPaint, this);
    Bind(wxEVT_TIMER, &CSplashWnd::OnTimer, this, kTimerId);
    m_timer.Start(kTimerPeriod);
    Show();
    SetClientSize(imageSize);
    CentreOnScreen();
    return true;
}

void CSplashWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The loop below reads four bytes per pixel, so other depths are not drawn.
    if (!m_image.IsValid() || m_image.GetBitsPerPixel() != 32)
        return;
    // The premultiplied image over the window's background.
    const int width = m_image.GetWidth(), height = m_image.GetHeight();
    const wxColour back = GetBackgroundColour();
    const bool alpha = m_image.HasAlpha();
    wxImage picture(width, height, false);
    unsigned char* out = picture.GetData();
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = m_image.GetScanLine(y);
        for (int x = 0; x < width; ++x, out += 3) {
            const uint8_t* p = row + size_t(x) * 4; // B, G, R, A
            const int a = alpha ? p[3] : 255;
            // The source colour is already multiplied by alpha, so only the background is
            // weighted; adding 127 rounds the division to nearest. With red 100, alpha 128 and
            // background 240, the background adds 120 and the result is 220. Source bytes run blue
            // to red, wxImage wants red first.
            out[0] = uint8_t(std::min(255, p[2] + (back.Red() * (255 - a) + 127) / 255));
            out[1] = uint8_t(std::min(255, p[1] + (back.Green() * (255 - a) + 127) / 255));
            out[2] = uint8_t(std::min(255, p[0] + (back.Blue() * (255 - a) + 127) / 255));
        }
    }
    dc.DrawBitmap(wxBitmap(picture), 0, 0, false);
}

void CSplashWnd::OnTimer(wxTimerEvent&) {}
