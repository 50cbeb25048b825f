#pragma once
// KTGLRenderingContext: one OpenGL context on one drawing target — a window of a view (GLX) or an
// off-screen buffer (an EGL pbuffer, needing no display). It chooses a pixel format by its own scoring,
// sets the initial GL state, is made current around each drawing and turns a view's projection into
// the GL viewport and projection matrix. Each context keeps the names of the textures made in it.
// GL, GLX and EGL headers stay in the .cpp files.

#include "render/KTGLPickNames.h"
#include "render/KTGLTextureNames.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDrawingParameters;

// Display lists a context keeps for a program-wide resource (the label font's glyphs).
struct KTGLDisplayLists {
    int32_t base = -1;       // first list; -1 when none
    uint32_t generation = 0; // which version of the resource the lists hold
};

// The window side of a context, implemented by the views: the X display and window drawn on and the
// window's size in pixels.
class KTGLWindow {
public:
    virtual ~KTGLWindow() = default;
    virtual void* GetXDisplay() const = 0;        // the Display*
    virtual unsigned long GetXWindow() const = 0; // the Window
    virtual int GetPixelWidth() const = 0;
    virtual int GetPixelHeight() const = 0;
};

// Pixel-format flags of a request and of a format.
enum KTPixelFormatFlag : uint32_t {
    KT_PFD_DOUBLEBUFFER = 0x1,
    KT_PFD_DRAW_TO_WINDOW = 0x4,
    KT_PFD_DRAW_TO_BITMAP = 0x8,
    KT_PFD_SUPPORT_GDI = 0x10,
    KT_PFD_SUPPORT_OPENGL = 0x20,
    KT_PFD_GENERIC_FORMAT = 0x40,
    KT_PFD_SWAP_EXCHANGE = 0x200,
    KT_PFD_SWAP_COPY = 0x400,
    KT_PFD_GENERIC_ACCELERATED = 0x1000,
};

// A pixel format as a request or as a format of the target.
struct KTPixelFormat {
    uint32_t flags = 0;
    int colorBits = 0; // red + green + blue bits
    int depthBits = 0;
    bool rgba = true;
    bool mainPlane = true;
};

// The best format (1-based) of the target's formats for the request, by the scoring of the contexts;
// systemChoice (1-based, 0 for none) is what the system proposed and is kept when nothing scores.
int KTChoosePixelFormat(const KTPixelFormat& request, const std::vector<KTPixelFormat>& formats,
                        int systemChoice);

class KTGLRenderingContext {
public:
    // Flags of windows with and without hardware acceleration, and of off-screen drawing.
    static constexpr uint32_t kWindowFlags = 0x425;
    static constexpr uint32_t kGenericWindowFlags = 0x465;
    static constexpr uint32_t kBitmapFlags = 0x28;

    KTGLRenderingContext();
    virtual ~KTGLRenderingContext();
    KTGLRenderingContext(const KTGLRenderingContext&) = delete;
    KTGLRenderingContext& operator=(const KTGLRenderingContext&) = delete;

    // The target, set before Create: a window, or an off-screen buffer of the size.
    void SetWindow(KTGLWindow* window);
    void SetOffscreenSize(int width, int height);
    bool HasTarget() const { return m_window != nullptr || m_offscreenWidth > 0; }
    KTGLWindow* GetWindow() const { return m_window; }

    // Chooses the pixel format and creates the context (0 flags: the generic window flags). Flags with
    // KT_PFD_DRAW_TO_BITMAP draw off screen. False without a target or when no context could be made.
    virtual bool Create(uint32_t flags, int32_t requestedColorBits);
    bool IsCreated() const;

    // Makes this the current context (and records it as such). False without a target.
    bool MakeCurrent();
    // Releases it; false without a target or when this context is not current on the thread.
    bool Release();
    static KTGLRenderingContext* GetCurrent();
    // Whether this context is the one current on the calling thread.
    bool IsCurrentOnThread() const;
    // Shows the back buffer of a window; nothing off screen.
    bool SwapBuffers();

    // Viewport and projection of the parameters' projection onto the current GL matrix.
    void ApplyDrawingParameters(const CDrawingParameters* parameters);
    // Makes current, loads both matrices, applies the parameters; leaves the context current.
    void SetupProjection(const CDrawingParameters* parameters);

    // Releases the context, deletes it and forgets the target. True.
    bool Destroy();

    KTGLTextureNames& GetTextureNames() { return m_textures; }
    KTGLPickNames& GetPickNames() { return m_pickNames; }

    int32_t colorBits = 0;
    KTPixelFormat pixelFormat;
    int32_t pixelFormatIndex = 0;
    int32_t maxWidth = 2048;
    int32_t maxHeight = 2048;
    // The label font's lists in this context.
    KTGLDisplayLists labelLists;

    struct Backend;

private:

    std::unique_ptr<Backend> m_backend;
    KTGLWindow* m_window = nullptr;
    int m_offscreenWidth = 0;
    int m_offscreenHeight = 0;
    KTGLTextureNames m_textures;
    KTGLPickNames m_pickNames;
};
