// The program-wide screen back buffer of the editor views.

#include "editors/ScreenBackBuffer.h"

#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/gdicmn.h>

#include <memory>

namespace {

struct BackBuffer {
    wxSize screen;
    std::unique_ptr<wxBitmap> bitmap;
    // Declared last and so destroyed first, before the bitmap selected into it.
    std::unique_ptr<wxMemoryDC> dc;
};

BackBuffer g_buffer;
wxSize g_testScreen;

// Deselects the bitmap before destroying it, and leaves the recorded screen size to the callers.
void Free() {
    if (g_buffer.dc != nullptr)
        g_buffer.dc->SelectObject(wxNullBitmap);
    g_buffer.dc.reset();
    g_buffer.bitmap.reset();
}

} // namespace

wxSize GetScreenSize() {
    // Both sides must be positive for the override to count, so 0 x 0 returns to the real display.
    if (g_testScreen.x > 0 && g_testScreen.y > 0)
        return g_testScreen;
    return wxDisplay(0u).GetGeometry().GetSize();
}

void SetScreenSizeForTesting(const wxSize& size) {
    g_testScreen = size;
}

bool UpdateScreenBackBuffer() {
    const wxSize screen = GetScreenSize();
    if (screen == g_buffer.screen && g_buffer.dc != nullptr && g_buffer.bitmap != nullptr)
        return true;
    // Recorded even if the steps below fail; the reuse test above also needs both pointers, so the
    // next call tries again.
    g_buffer.screen = screen;
    Free();
    CKalvo3DApp* app = GetKalvoApp();
    if (app == nullptr || app->GetMainFrame() == nullptr || screen.x <= 0 || screen.y <= 0)
        return false;
    g_buffer.bitmap = std::make_unique<wxBitmap>(screen.x, screen.y, 24);
    g_buffer.dc = std::make_unique<wxMemoryDC>();
    g_buffer.dc->SelectObject(*g_buffer.bitmap);
    if (!g_buffer.dc->IsOk()) {
        Free();
        return false;
    }
    return true;
}

bool ReleaseScreenBackBuffer() {
    Free();
    // Forgets the size too, unlike Free alone.
    g_buffer.screen = wxSize();
    return true;
}

wxMemoryDC* GetScreenBackBuffer() {
    return g_buffer.dc.get();
}

wxSize GetScreenBackBufferSize() {
    // Tests the context because a failed update leaves a recorded size without a buffer.
    return g_buffer.dc != nullptr ? g_buffer.screen : wxSize();
}
