/*
 * Sets up an OpenGL context on a window or an off-screen buffer and maps view projections onto it.
 * A target must be set before Create, which lets KTChoosePixelFormat score the backend's formats,
 * makes the context, loads its initial state and leaves it released. A drawing then goes through
 * SetupProjection, which makes the context current, and ends with SwapBuffers for a window and
 * Release. The file-wide g_current records the context for code that is not handed one, while the
 * backend knows what is really current.
 */
#include "render/KTGLRenderingContext.h"

#include "render/CDrawingParameters.h"
#include "render/KTGLBackend.h"

#include <GL/gl.h>

namespace {

// The context made current last; used from the interface thread only.
KTGLRenderingContext* g_current = nullptr;

} // namespace

int KTChoosePixelFormat(const KTPixelFormat& request, const std::vector<KTPixelFormat>& formats,
                        int systemChoice) {
    const bool hardware = (request.flags & (KT_PFD_GENERIC_FORMAT | KT_PFD_GENERIC_ACCELERATED)) == 0;
    const uint32_t required =
        request.flags & (KT_PFD_GENERIC_FORMAT | KT_PFD_DRAW_TO_WINDOW | KT_PFD_DRAW_TO_BITMAP |
                         KT_PFD_DOUBLEBUFFER | KT_PFD_SUPPORT_GDI);
    int best = 0;
    int bestScore = 0;
    for (int i = 1; i <= int(formats.size()); ++i) {
        const KTPixelFormat& f = formats[size_t(i) - 1];
        // Each required flag of the request must be present in the format; the flags scored below
        // are only preferences.
        if (!f.rgba || f.colorBits < 24 || !f.mainPlane || (required & ~f.flags) != 0)
            continue;
        // Depth dominates the score: 32 bits give 1024, 24 give 512, 16 give 0 and no depth buffer
        // gives -1024.
        int score = (4 - (32 - f.depthBits) / 4) * 256;
        for (uint32_t bit : {uint32_t(KT_PFD_GENERIC_ACCELERATED), uint32_t(KT_PFD_SWAP_COPY),
                             uint32_t(KT_PFD_SWAP_EXCHANGE)})
            if ((request.flags & bit) && (f.flags & bit))
                score += 256;
        if (hardware && (f.flags & (KT_PFD_GENERIC_ACCELERATED | KT_PFD_GENERIC_FORMAT)) == 0)
            score += 512;
        if (!(request.flags & KT_PFD_GENERIC_FORMAT) && (f.flags & KT_PFD_GENERIC_FORMAT))
            score -= 512;
        // The extra point lets the system's choice win a tie, and lets a format scoring 0 be taken
        // while there is no best yet. Other ties keep the earlier format.
        if ((i == systemChoice && score == bestScore) || best == 0)
            score += 1;
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return bestScore > 0 ? best : systemChoice;
}

KTGLRenderingContext::KTGLRenderingContext() = default;

KTGLRenderingContext::~KTGLRenderingContext() {
    if (m_backend && m_backend->IsCurrent())
        m_backend->ReleaseCurrent();
    // Otherwise GetCurrent would go on returning a destroyed object.
    if (g_current == this)
        g_current = nullptr;
    m_backend.reset();
    m_window = nullptr;
    m_offscreenWidth = m_offscreenHeight = 0;
}

void KTGLRenderingContext::SetWindow(KTGLWindow* window) {
    m_window = window;
    m_offscreenWidth = m_offscreenHeight = 0;
}

void KTGLRenderingContext::SetOffscreenSize(int width, int height) {
    m_window = nullptr;
    m_offscreenWidth = width > 0 ? width : 0;
    // Both sizes must be positive or both end up 0: for 640 by 0 the width is cleared too.
    // HasTarget relies on this, as it tests the width alone.
    m_offscreenHeight = width > 0 && height > 0 ? height : 0;
    if (m_offscreenHeight == 0)
        m_offscreenWidth = 0;
}

bool KTGLRenderingContext::IsCreated() const {
    return m_backend != nullptr;
}

bool KTGLRenderingContext::Create(uint32_t flags, int32_t requestedColorBits) {
    if (!HasTarget())
        return false;
    colorBits = requestedColorBits;
    // These default flags lack KT_PFD_DRAW_TO_BITMAP, so an off-screen target needs explicit flags
    // such as kBitmapFlags.
    if (flags == 0)
        flags = kGenericWindowFlags;
    if (m_backend) {
        if (m_backend->IsCurrent())
            m_backend->ReleaseCurrent();
        // Texture names and display lists belonged to the old context, so they are forgotten here,
        // not deleted through GL.
        m_backend.reset();
        m_textures.Forget();
        labelLists = KTGLDisplayLists();
    }
    std::unique_ptr<Backend> backend;
    if (m_window && (flags & KT_PFD_DRAW_TO_WINDOW))
        backend = KTMakeGLXBackend(m_window);
    else if (m_offscreenWidth > 0 && (flags & KT_PFD_DRAW_TO_BITMAP))
        backend = KTMakeEGLBackend(m_offscreenWidth, m_offscreenHeight);
    else
        return false;

    KTPixelFormat request;
    request.flags = flags;
    request.colorBits = colorBits & 0xFF;
    request.depthBits = 32;
    const std::vector<KTPixelFormat> formats = backend->Formats();
    const int systemChoice = backend->SystemChoice(request);
    pixelFormatIndex = KTChoosePixelFormat(request, formats, systemChoice);
    // Reached only when nothing scored and the system proposed nothing; the size test keeps index
    // 17 within the formats.
    if (pixelFormatIndex == 0 && (colorBits & 0xFF) == 8 && formats.size() >= 17)
        pixelFormatIndex = 17;
    bool created = pixelFormatIndex > 0 && backend->CreateContext(pixelFormatIndex);
    // If the scored format cannot give a context, the system's proposal gets one try, unless it
    // was the one that failed.
    if (!created && systemChoice > 0 && systemChoice != pixelFormatIndex) {
        pixelFormatIndex = systemChoice;
        created = backend->CreateContext(pixelFormatIndex);
    }
    if (!created)
        return false;
    pixelFormat = formats[size_t(pixelFormatIndex) - 1];
    m_backend = std::move(backend);

    if (!MakeCurrent())
        return false;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // A checker of cells two pixels wide and one high.
    GLubyte stipple[128];
    for (int row = 0; row < 32; ++row)
        for (int i = 0; i < 4; ++i)
            stipple[row * 4 + i] = (row & 1) ? 0x33 : 0xCC;
    // This only loads the pattern; GL_POLYGON_STIPPLE is not enabled here.
    glPolygonStipple(stipple);
    Release();
    return true;
}

bool KTGLRenderingContext::MakeCurrent() {
    // Recorded before the checks, so GetCurrent names this context even when false is returned;
    // IsCurrentOnThread asks the backend instead.
    g_current = this;
    if (!HasTarget() || !m_backend)
        return false;
    return m_backend->MakeCurrent();
}

bool KTGLRenderingContext::IsCurrentOnThread() const {
    return m_backend && m_backend->IsCurrent();
}

bool KTGLRenderingContext::Release() {
    g_current = nullptr;
    if (!HasTarget() || !IsCurrentOnThread())
        return false;
    // Drops a pending GL error while the context is still current, since glGetError needs one.
    glGetError();
    return m_backend->ReleaseCurrent();
}

KTGLRenderingContext* KTGLRenderingContext::GetCurrent() {
    return g_current;
}

bool KTGLRenderingContext::SwapBuffers() {
    return m_backend && m_window && m_backend->Swap();
}

void KTGLRenderingContext::ApplyDrawingParameters(const CDrawingParameters* parameters) {
    if (!parameters || !HasTarget())
        return;
    const KTProjection& p = parameters->projection;
    const double w = p.outputWidth, h = p.outputHeight;
    if (p.IsOrthographic()) {
        const double s = p.orthoScale;
        glViewport(0, 0, GLsizei(w), GLsizei(h));
        // With w = 100 and s = 2 the sides are -100 and 98: the right and top edges lie one pixel
        // step short of symmetric.
        glOrtho(-s * w / 2, s * (w / 2 - 1), -s * h / 2, s * (h / 2 - 1), p.nearPlane, p.farPlane);
        return;
    }
    // Avoids dividing by zero; the viewport and matrix stay as they were.
    if (p.viewportWidth == 0.0 || p.viewportHeight == 0.0)
        return;
    const double d = p.frustumWidth * w / p.viewportWidth;
    const double f = p.frustumHeight * h / p.viewportHeight;
    // Cuts the output's part out of the whole view's frustum, with offsets measured from its
    // centre. For a frustum 2 wide, a viewport of 200, an output of 100 and an offset of 50, d is
    // 1 and left is 0, which is the right half. A positive Y offset moves the part down.
    const double left = p.frustumWidth * p.outputOffsetX / p.viewportWidth - d / 2;
    const double top = f / 2 - p.frustumHeight * p.outputOffsetY / p.viewportHeight;
    glFrustum(left, left + d, top - f, top, p.nearPlane, p.farPlane);
    glViewport(0, 0, GLsizei(w), GLsizei(h));
}

void KTGLRenderingContext::SetupProjection(const CDrawingParameters* parameters) {
    if (!HasTarget())
        return;
    MakeCurrent();
    glMatrixMode(GL_PROJECTION);
    // glOrtho and glFrustum multiply the current matrix, so it must be the identity first.
    glLoadIdentity();
    ApplyDrawingParameters(parameters);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool KTGLRenderingContext::Destroy() {
    if (m_backend && m_backend->IsCurrent()) {
        // Textures can be deleted only while the context is current, so this comes before Release;
        // otherwise Forget below just drops the names.
        m_textures.ReleaseAll();
    }
    Release();
    m_backend.reset();
    m_textures.Forget();
    m_pickNames.Clear();
    labelLists = KTGLDisplayLists();
    m_window = nullptr;
    m_offscreenWidth = m_offscreenHeight = 0;
    return true;
}
