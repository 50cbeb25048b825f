#pragma once
// KTModelerGLCanvas: the GL window of the modeler's viewports and texture mapper (RGBA, double
// buffered, 24-bit depth) as the window of a KTGLRenderingContext. The context is made once the
// canvas has its X window, with the accelerated or the generic pixel format flags.

#include <wx/glcanvas.h>

#include "render/KTGLRenderingContext.h"

class KTModelerGLCanvas : public wxGLCanvas, public KTGLWindow {
public:
    KTModelerGLCanvas(wxWindow* parent, int id, const wxPoint& position, const wxSize& size);

    // The context on this window; true when it exists.
    bool EnsureContext(KTGLRenderingContext& context);
    // 0x425 with hardware acceleration set in the preferences, else 0x465.
    static uint32_t PixelFormatFlags();

    void* GetXDisplay() const override;
    unsigned long GetXWindow() const override;
    int GetPixelWidth() const override { return GetClientSize().x; }
    int GetPixelHeight() const override { return GetClientSize().y; }
};
