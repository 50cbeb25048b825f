#pragma once
// The two kinds of GL context behind KTGLRenderingContext: GLX on a window, EGL on a pbuffer.

#include "render/KTGLRenderingContext.h"

#include <memory>
#include <vector>

struct KTGLRenderingContext::Backend {
    virtual ~Backend() = default;
    // The formats of the target, in the order the indices count (1-based).
    virtual std::vector<KTPixelFormat> Formats() = 0;
    // The index the system proposes for the request; 0 for none.
    virtual int SystemChoice(const KTPixelFormat& request) = 0;
    virtual bool CreateContext(int formatIndex) = 0;
    virtual bool MakeCurrent() = 0;
    virtual bool IsCurrent() const = 0;
    virtual bool ReleaseCurrent() = 0;
    virtual bool Swap() = 0;
};

std::unique_ptr<KTGLRenderingContext::Backend> KTMakeGLXBackend(KTGLWindow* window);
std::unique_ptr<KTGLRenderingContext::Backend> KTMakeEGLBackend(int width, int height);
