/*
 * Keeps one screen-sized bitmap selected into a memory device context for shared painting.
 * Updating reuses it while the screen size is unchanged and otherwise frees and rebuilds it, so a
 * pointer from GetScreenBackBuffer must not be kept across an update or release.
 */
#include "editors/EditorBackBuffer.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/window.h>

#include <memory>

namespace {

struct BackBuffer {
    wxSize screen;
    std::unique_ptr<wxBitmap> bitmap;
    // Declared after the bitmap, so it is destroyed before the bitmap it draws on.
    std::unique_ptr<wxMemoryDC> dc;
};

BackBuffer& Buffer() {
    static BackBuffer buffer;
    return buffer;
}

} // namespace

bool UpdateScreenBackBuffer() {
    BackBuffer& buffer = Buffer();
    const wxSize screen = wxDisplay(0u).GetGeometry().GetSize();
    if (screen == buffer.screen && buffer.dc != nullptr && buffer.bitmap != nullptr)
        return true;
    buffer.screen = screen;
    // Leaves the recorded size alone; after a failure the null pointers make the next call try
    // again.
    ReleaseScreenBackBuffer();
    wxWindow* mainWindow = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    if (mainWindow == nullptr || screen.x <= 0 || screen.y <= 0)
        return false;
    buffer.bitmap = std::make_unique<wxBitmap>(screen.x, screen.y, 24);
    buffer.dc = std::make_unique<wxMemoryDC>(*buffer.bitmap);
    if (!buffer.dc->IsOk()) {
        ReleaseScreenBackBuffer();
        return false;
    }
    return true;
}

bool ReleaseScreenBackBuffer() {
    BackBuffer& buffer = Buffer();
    // The bitmap has to be deselected before it is destroyed.
    if (buffer.dc != nullptr)
        buffer.dc->SelectObject(wxNullBitmap);
    buffer.dc.reset();
    buffer.bitmap.reset();
    return true;
}

wxMemoryDC* GetScreenBackBuffer() {
    return Buffer().dc.get();
}
