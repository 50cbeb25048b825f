/*
 * Provides a GL canvas that creates a rendering context on demand, choosing its flags from the
 * preferences.
 */
#include "modeler/ui/KTModelerGLCanvas.h"

#include <wx/utils.h>

#include "app/CAppViewCanvas.h"
#include "app/CKalvo3DApp.h"

KTModelerGLCanvas::KTModelerGLCanvas(wxWindow* parent, int id, const wxPoint& position, const wxSize& size)
    : wxGLCanvas(parent, CAppViewCanvas::Attributes(), id, position, size,
                 wxBORDER_SUNKEN | wxWANTS_CHARS | wxCLIP_CHILDREN | wxCLIP_SIBLINGS) {
    // The paint handler draws the whole surface, so no background is erased first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

uint32_t KTModelerGLCanvas::PixelFormatFlags() {
    CKalvo3DApp* app = GetKalvoApp();
    const bool accelerated = app != nullptr && app->GetPreferences().hardwareAcceleration != 0;
    return accelerated ? KTGLRenderingContext::kWindowFlags : KTGLRenderingContext::kGenericWindowFlags;
}

bool KTModelerGLCanvas::EnsureContext(KTGLRenderingContext& context) {
    if (context.IsCreated())
        return true;
    // Without an X window nothing is created, and a later call can try again.
    if (GetXWindow() == 0)
        return false;
    context.SetWindow(this);
    return context.Create(PixelFormatFlags(), 32);
}

void* KTModelerGLCanvas::GetXDisplay() const {
    return wxGetX11Display();
}

unsigned long KTModelerGLCanvas::GetXWindow() const {
    // The qualified call reaches the base class; unqualified it would recurse.
    return wxGLCanvas::GetXWindow();
}
