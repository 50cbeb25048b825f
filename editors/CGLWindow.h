#pragma once
// CGLWindow: a child GL canvas that owns its rendering context and keeps a perspective projection
// fitted to its client area. The context is made once the canvas has its X window and goes with the
// window. Every GL call of a handler is bracketed by BeginGL and EndGL. The window is made with the
// object (a GL canvas has no two-step creation); IsCreated tells whether that worked.

#include <wx/glcanvas.h>

#include "render/KTGLRenderingContext.h"

class CGLWindow : public wxGLCanvas, public KTGLWindow {
public:
    static constexpr float kFieldOfView = 40.0f;
    static constexpr double kNearPlane = 0.1;
    static constexpr double kFarPlane = 10000.0;

    // The window (clipping its children) with the style, rectangle, parent and id.
    CGLWindow(long style, const wxRect& rect, wxWindow* parent, int id);
    ~CGLWindow() override;

    bool IsCreated() const { return GetHandle() != nullptr; }

    // KTGLWindow.
    void* GetXDisplay() const override;
    unsigned long GetXWindow() const override;
    int GetPixelWidth() const override;
    int GetPixelHeight() const override;

    KTGLRenderingContext& GetContext() { return m_context; }
    double GetAspect() const { return m_aspect; }
    float GetFieldOfView() const { return m_fieldOfView; }
    double GetClientWidth() const { return m_clientWidth; }
    double GetClientHeight() const { return m_clientHeight; }
    const int* GetViewport() const { return m_viewport; }
    // The contexts of GL windows alive in the process.
    static int GetLiveContextCount();

protected:
    // Makes the context (once the X window exists) current; a context made just now first receives
    // the window's GL state (SetupGLState). False when there is no context.
    bool BeginGL();
    void EndGL();
    // The window's GL state for its current size, with the context current: viewport and projection.
    virtual void SetupGLState();
    // Before a context made for a window realized anew goes: forget what others keep of it.
    virtual void OnContextGoing() {}
    // A size of the client area; sizes with a zero side keep the previous projection.
    virtual void OnSizeChanged(int cx, int cy);
    // Stores the size, viewport and aspect.
    void StoreSize(int cx, int cy);
    // Stores the size, viewport and aspect and loads the perspective and viewport (context current).
    void ApplyPerspective(int cx, int cy);

    double m_aspect = 0.0;
    float m_fieldOfView = kFieldOfView;
    double m_clientHeight = 0.0;
    int m_viewport[4] = {0, 0, 0, 0};
    double m_clientWidth = 0.0;
    KTGLRenderingContext m_context;

private:
    bool EnsureContext();
    void DestroyContext();
    void OnSize(wxSizeEvent& event);
    void OnDestroy(wxWindowDestroyEvent& event);

    bool m_stateApplied = false;
    unsigned long m_contextWindow = 0; // the X window the context draws to
};
