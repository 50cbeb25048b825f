// Window contexts: GLX on the X window of a view. The formats offered are the frame-buffer
// configurations whose visual is the window's own.

#include "render/KTGLBackend.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

namespace {

// An Xlib error handler gets no user data, so the count has to live in a global. Returning from
// the handler replaces Xlib's default reaction, which ends the process.
int g_xErrors = 0;
int CountXError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

// A GLX context on a window that belongs to someone else. Formats has to run before SystemChoice
// and CreateContext, since both use 1-based positions in m_configs. The window must be non-null,
// as the constructor reads it at once; neither the window nor the X connection is closed here.
class GLXBackend : public KTGLRenderingContext::Backend {
public:
    explicit GLXBackend(KTGLWindow* window)
        : m_display(static_cast<Display*>(window->GetXDisplay())), m_window(Window(window->GetXWindow())) {}
    ~GLXBackend() override {
        if (m_context) {
            // Releasing first matters because GLX delays destroying a context that is still
            // current. Another context that is current on this thread is left alone.
            if (IsCurrent())
                ReleaseCurrent();
            glXDestroyContext(m_display, m_context);
        }
        if (m_configList)
            XFree(m_configList);
    }

    std::vector<KTPixelFormat> Formats() override {
        std::vector<KTPixelFormat> formats;
        m_configs.clear();
        if (!m_display || !m_window)
            return formats;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, m_window, &attributes))
            return formats;
        // A window's visual is fixed when it is created, and a context has to be compatible with
        // it to be made current there. Configurations with other visuals are therefore dropped
        // below.
        const VisualID visual = XVisualIDFromVisual(attributes.visual);
        const int screen = XScreenNumberOfScreen(attributes.screen);
        int count = 0;
        // A repeated call replaces the previous list. m_configs was emptied above, so it holds no
        // handles from the old one.
        if (m_configList)
            XFree(m_configList);
        // On failure this returns null and leaves count at 0, so the loop doesn't run and the
        // result is empty.
        m_configList = glXGetFBConfigs(m_display, screen, &count);
        for (int i = 0; i < count; ++i) {
            GLXFBConfig config = m_configList[i];
            int value = 0;
            glXGetFBConfigAttrib(m_display, config, GLX_VISUAL_ID, &value);
            // Configurations without an X visual report 0 here and are skipped as well.
            if (VisualID(value) != visual)
                continue;
            KTPixelFormat f;
            f.flags = KT_PFD_SUPPORT_OPENGL;
            glXGetFBConfigAttrib(m_display, config, GLX_DRAWABLE_TYPE, &value);
            if (value & GLX_WINDOW_BIT)
                f.flags |= KT_PFD_DRAW_TO_WINDOW;
            if (value & GLX_PIXMAP_BIT)
                f.flags |= KT_PFD_DRAW_TO_BITMAP;
            glXGetFBConfigAttrib(m_display, config, GLX_DOUBLEBUFFER, &value);
            if (value)
                f.flags |= KT_PFD_DOUBLEBUFFER;
            glXGetFBConfigAttrib(m_display, config, GLX_CONFIG_CAVEAT, &value);
            if (value == GLX_SLOW_CONFIG)
                f.flags |= KT_PFD_GENERIC_FORMAT;
            int red = 0, green = 0, blue = 0;
            glXGetFBConfigAttrib(m_display, config, GLX_RED_SIZE, &red);
            glXGetFBConfigAttrib(m_display, config, GLX_GREEN_SIZE, &green);
            glXGetFBConfigAttrib(m_display, config, GLX_BLUE_SIZE, &blue);
            f.colorBits = red + green + blue;
            glXGetFBConfigAttrib(m_display, config, GLX_DEPTH_SIZE, &f.depthBits);
            glXGetFBConfigAttrib(m_display, config, GLX_RENDER_TYPE, &value);
            f.rgba = (value & GLX_RGBA_BIT) != 0;
            glXGetFBConfigAttrib(m_display, config, GLX_LEVEL, &value);
            f.mainPlane = value == 0;
            // Both lists grow together, and only for matching visuals, so position i in one
            // describes position i in the other. An index counts accepted formats, not entries of
            // m_configList.
            m_configs.push_back(config);
            formats.push_back(f);
        }
        return formats;
    }

    int SystemChoice(const KTPixelFormat& request) override {
        if (m_configs.empty())
            return 0;
        // Minimum bits per channel: a request for 24 colour bits asks for 8 each, one for 16
        // accepts any channel with at least 1.
        const int channel = request.colorBits >= 24 ? 8 : 1;
        const int attributes[] = {GLX_DRAWABLE_TYPE,
                                  GLX_WINDOW_BIT,
                                  GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT,
                                  GLX_DOUBLEBUFFER,
                                  (request.flags & KT_PFD_DOUBLEBUFFER) ? True : False,
                                  GLX_RED_SIZE,
                                  channel,
                                  GLX_GREEN_SIZE,
                                  channel,
                                  GLX_BLUE_SIZE,
                                  channel,
                                  GLX_DEPTH_SIZE,
                                  16,
                                  None};
        int count = 0;
        GLXFBConfig* chosen = glXChooseFBConfig(m_display, DefaultScreen(m_display), attributes, &count);
        int index = 0;
        // GLX returns its matches best first, but they may have other visuals than the window. The
        // first one also found in m_configs wins: if the matches are A, B and m_configs holds C,
        // B, the answer is 2. The outer loop stops as soon as index is set.
        for (int c = 0; c < count && index == 0; ++c)
            for (size_t i = 0; i < m_configs.size(); ++i)
                if (m_configs[i] == chosen[c]) {
                    index = int(i) + 1;
                    break;
                }
        if (chosen)
            XFree(chosen);
        return index;
    }

    bool CreateContext(int formatIndex) override {
        if (formatIndex < 1 || size_t(formatIndex) > m_configs.size())
            return false;
        // X errors arrive later than the requests that caused them. This sync delivers older ones
        // to the previous handler, so they don't count against the new context.
        XSync(m_display, False);
        g_xErrors = 0;
        auto previous = XSetErrorHandler(CountXError);
        GLXContext context =
            glXCreateNewContext(m_display, m_configs[size_t(formatIndex) - 1], GLX_RGBA_TYPE, nullptr, True);
        // Waits for the server's answer while the counting handler is still installed. Without it
        // an error could reach the restored handler, which by default ends the program.
        XSync(m_display, False);
        XSetErrorHandler(previous);
        if (!context)
            return false;
        // GLX can hand back a context although the server refused the request, so a non-null
        // result alone isn't enough. The handler serves the whole process, so an X error from
        // another thread in this span also fails the call.
        if (g_xErrors != 0) {
            glXDestroyContext(m_display, context);
            return false;
        }
        m_context = context;
        return true;
    }

    bool MakeCurrent() override { return m_context && glXMakeCurrent(m_display, m_window, m_context); }
    bool IsCurrent() const override { return m_context && glXGetCurrentContext() == m_context; }
    // Clears whatever context is current on the calling thread, so check IsCurrent first, as the
    // destructor does.
    bool ReleaseCurrent() override { return glXMakeCurrent(m_display, None, nullptr); }
    bool Swap() override {
        if (!m_context)
            return false;
        // GLX ignores the swap for a window without a back buffer, so true means only that the
        // request was made.
        glXSwapBuffers(m_display, m_window);
        return true;
    }

private:
    Display* m_display;
    Window m_window;
    // The array from glXGetFBConfigs, owned here and released with XFree. m_configs holds the
    // handles from it that match the window's visual.
    GLXFBConfig* m_configList = nullptr;
    std::vector<GLXFBConfig> m_configs;
    GLXContext m_context = nullptr;
};

} // namespace

std::unique_ptr<KTGLRenderingContext::Backend> KTMakeGLXBackend(KTGLWindow* window) {
    return std::make_unique<GLXBackend>(window);
}
