// Off-screen contexts: EGL pbuffers on Mesa's surfaceless platform (or the first EGL device), so no
// display server is needed.

#include "render/KTGLBackend.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

namespace {

// Tries three sources in turn and returns the first display that also initialises; a failure in
// one just moves on to the next. EGL_NO_DISPLAY means that none worked.
EGLDisplay OpenDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Querying without a display returns the client extensions, which are known before anything is
    // opened. The result is null where EGL doesn't support such a query, and hasExtension then
    // answers false.
    const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto hasExtension = [extensions](const char* name) {
        return extensions && std::strstr(extensions, name) != nullptr;
    };
    EGLint major = 0, minor = 0;
    // A non-null function pointer alone doesn't prove support, since eglGetProcAddress may return
    // one for a function that isn't available. The extension string is therefore checked too.
    if (getPlatformDisplay && hasExtension("EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor))
            return display;
    }
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (getPlatformDisplay && queryDevices && hasExtension("EGL_EXT_platform_device")) {
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        // Asks for a single device, so count is at most 1 and later devices are not tried.
        if (queryDevices(1, &device, &count) && count > 0) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
            if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor))
                return display;
        }
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor))
        return display;
    return EGL_NO_DISPLAY;
}

// One display for the process, initialised once and kept.
EGLDisplay SharedDisplay() {
    // call_once lets backends on several threads share one initialisation. A failure is kept as
    // well: later calls return EGL_NO_DISPLAY without trying again.
    static std::once_flag once;
    static EGLDisplay display = EGL_NO_DISPLAY;
    std::call_once(once, [] { display = OpenDisplay(); });
    return display;
}

EGLint Attribute(EGLDisplay display, EGLConfig config, EGLint name) {
    // Starts at 0 so that a failed query reads as "none" in the checks of Formats.
    EGLint value = 0;
    eglGetConfigAttrib(display, config, name, &value);
    return value;
}

// A pbuffer and its context on the shared display. Formats has to run first, because it fills
// m_configs, and both SystemChoice and CreateContext work with 1-based positions in that list.
// MakeCurrent succeeds only after CreateContext has. If no display could be opened, Formats is
// empty and the other steps report failure.
class EGLBackend : public KTGLRenderingContext::Backend {
public:
    EGLBackend(int width, int height) : m_display(SharedDisplay()), m_width(width), m_height(height) {}
    ~EGLBackend() override {
        if (m_display == EGL_NO_DISPLAY)
            return;
        // EGL puts off destroying a context or surface while it is current, so it is released
        // first. The display stays open because other backends may be using it.
        if (IsCurrent())
            ReleaseCurrent();
        if (m_surface != EGL_NO_SURFACE)
            eglDestroySurface(m_display, m_surface);
        if (m_context != EGL_NO_CONTEXT)
            eglDestroyContext(m_display, m_context);
    }

    std::vector<KTPixelFormat> Formats() override {
        std::vector<KTPixelFormat> formats;
        m_configs.clear();
        EGLint count = 0;
        // The first call only asks for the number of configurations, the second fetches them. The
        // list is then cut to the number actually delivered.
        if (m_display == EGL_NO_DISPLAY || !eglGetConfigs(m_display, nullptr, 0, &count) || count <= 0)
            return formats;
        m_configs.resize(size_t(count));
        eglGetConfigs(m_display, m_configs.data(), count, &count);
        m_configs.resize(size_t(count));
        // Each configuration gets an entry, even one that can't draw to a pbuffer. Skipping any
        // here without also removing it from m_configs would shift the indices.
        for (EGLConfig config : m_configs) {
            KTPixelFormat f;
            const EGLint surfaces = Attribute(m_display, config, EGL_SURFACE_TYPE);
            if (surfaces & EGL_PBUFFER_BIT)
                f.flags |= KT_PFD_DRAW_TO_BITMAP;
            // EGL has no double-buffer attribute for a configuration; window surfaces normally
            // draw to a back buffer, so both flags are set together.
            if (surfaces & EGL_WINDOW_BIT)
                f.flags |= KT_PFD_DRAW_TO_WINDOW | KT_PFD_DOUBLEBUFFER;
            if (Attribute(m_display, config, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT)
                f.flags |= KT_PFD_SUPPORT_OPENGL;
            if (Attribute(m_display, config, EGL_CONFIG_CAVEAT) == EGL_SLOW_CONFIG)
                f.flags |= KT_PFD_GENERIC_FORMAT;
            // Alpha is left out, so a configuration with 8 bits in each of four channels counts as
            // 24.
            f.colorBits = Attribute(m_display, config, EGL_RED_SIZE) +
                          Attribute(m_display, config, EGL_GREEN_SIZE) +
                          Attribute(m_display, config, EGL_BLUE_SIZE);
            f.depthBits = Attribute(m_display, config, EGL_DEPTH_SIZE);
            f.rgba = Attribute(m_display, config, EGL_COLOR_BUFFER_TYPE) == EGL_RGB_BUFFER;
            f.mainPlane = Attribute(m_display, config, EGL_LEVEL) == 0;
            formats.push_back(f);
        }
        return formats;
    }

    int SystemChoice(const KTPixelFormat& request) override {
        if (m_display == EGL_NO_DISPLAY)
            return 0;
        // The least number of bits per channel: 24 or more colour bits ask for 8, 16 ask for 5,
        // and 8 ask for 1. EGL treats these sizes as minimums, so the choice may be deeper.
        const EGLint channel = request.colorBits >= 24 ? 8 : request.colorBits >= 15 ? 5 : 1;
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE,     channel,         EGL_GREEN_SIZE,      channel,
                                     EGL_BLUE_SIZE,    channel,         EGL_DEPTH_SIZE,      16,
                                     EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(m_display, attributes, &config, 1, &count) || count < 1)
            return 0;
        // Translates the handle back into its position in the list from Formats. Before Formats
        // has run the list is empty and the answer is 0.
        for (size_t i = 0; i < m_configs.size(); ++i)
            if (m_configs[i] == config)
                return int(i) + 1;
        return 0;
    }

    bool CreateContext(int formatIndex) override {
        if (m_display == EGL_NO_DISPLAY || formatIndex < 1 || size_t(formatIndex) > m_configs.size())
            return false;
        EGLConfig config = m_configs[size_t(formatIndex) - 1];
        // The current API is set per thread and starts out as OpenGL ES, so without this call
        // eglCreateContext would make an ES context.
        if (!eglBindAPI(EGL_OPENGL_API))
            return false;
        const EGLint size[] = {EGL_WIDTH, m_width, EGL_HEIGHT, m_height, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(m_display, config, size);
        if (surface == EGL_NO_SURFACE)
            return false;
        EGLContext context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, nullptr);
        if (context == EGL_NO_CONTEXT) {
            // The members are set only once both objects exist, so a failed call leaves nothing
            // behind and the backend unchanged.
            eglDestroySurface(m_display, surface);
            return false;
        }
        m_surface = surface;
        m_context = context;
        return true;
    }

    bool MakeCurrent() override {
        if (m_context == EGL_NO_CONTEXT)
            return false;
        eglBindAPI(EGL_OPENGL_API);
        return eglMakeCurrent(m_display, m_surface, m_surface, m_context) == EGL_TRUE;
    }
    bool IsCurrent() const override {
        if (m_context == EGL_NO_CONTEXT)
            return false;
        // eglGetCurrentContext answers for the API bound on this thread, so desktop GL has to be
        // bound before asking, even in a const query.
        eglBindAPI(EGL_OPENGL_API);
        return eglGetCurrentContext() == m_context;
    }
    bool ReleaseCurrent() override {
        // Releases whatever context is current for the bound API, not just this one. That is why
        // the destructor asks IsCurrent first, which also binds the right API.
        return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    }
    // A pbuffer has no back buffer to present, so there is nothing to do and the call counts as a
    // success.
    bool Swap() override { return true; }

private:
    EGLDisplay m_display;
    int m_width;
    int m_height;
    std::vector<EGLConfig> m_configs;
    EGLSurface m_surface = EGL_NO_SURFACE;
    EGLContext m_context = EGL_NO_CONTEXT;
};

} // namespace

// Construction succeeds even without a usable display; callers notice it from an empty format list
// or a failed CreateContext.
std::unique_ptr<KTGLRenderingContext::Backend> KTMakeEGLBackend(int width, int height) {
    return std::make_unique<EGLBackend>(width, height);
}
