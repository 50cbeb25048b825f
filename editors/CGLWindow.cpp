#include "editors/CGLWindow.h"

#include "app/CAppViewCanvas.h"
#include "app/CKalvo3DApp.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <wx/utils.h>

namespace {

int g_liveContexts = 0;

} // namespace

CGLWindow::CGLWindow(long style, const wxRect& rect, wxWindow* parent, int id)
    : wxGLCanvas(parent, CAppViewCanvas::Attributes(), id, rect.GetPosition(), rect.GetSize(),
                 style | wxCLIP_CHILDREN) {
    // The GL clear covers the whole client area: nothing is erased before a paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_SIZE, &CGLWindow::OnSize, this);
}

CGLWindow::~CGLWindow() {
    DestroyContext();
}

void CGLWindow::DestroyContext() {
    if (m_context.IsCreated())
        --g_liveContexts;
    m_context.Destroy();
    m_contextWindow = 0;
}

int CGLWindow::GetLiveContextCount() {
    return g_liveContexts;
}

void* CGLWindow::GetXDisplay() const {
    return wxGetX11Display();
}

unsigned long CGLWindow::GetXWindow() const {
    return wxGLCanvas::GetXWindow();
}

int CGLWindow::GetPixelWidth() const {
    return GetClientSize().x;
}

int CGLWindow::GetPixelHeight() const {
    return GetClientSize().y;
}

bool CGLWindow::EnsureContext() {
    const unsigned long window = GetHandle() != nullptr ? wxGLCanvas::GetXWindow() : 0;
    if (m_context.IsCreated()) {
        if (window == m_contextWindow)
            return true;
        // A floated or docked pane's window is realized anew: the context goes with the old X window.
        OnContextGoing();
        DestroyContext();
    }
    if (window == 0)
        return false;
    CKalvo3DApp* app = GetKalvoApp();
    const bool accelerated = app != nullptr && app->GetPreferences().hardwareAcceleration != 0;
    m_context.SetWindow(this);
    if (!m_context.Create(accelerated ? KTGLRenderingContext::kWindowFlags
                                      : KTGLRenderingContext::kGenericWindowFlags,
                          32))
        return false;
    ++g_liveContexts;
    m_contextWindow = window;
    m_stateApplied = false;
    return true;
}

bool CGLWindow::BeginGL() {
    if (!EnsureContext() || !m_context.MakeCurrent())
        return false;
    if (!m_stateApplied) {
        m_stateApplied = true;
        SetupGLState();
    }
    return true;
}

void CGLWindow::EndGL() {
    m_context.Release();
}

void CGLWindow::OnSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    OnSizeChanged(size.x, size.y);
}

void CGLWindow::StoreSize(int cx, int cy) {
    m_clientWidth = cx;
    m_clientHeight = cy;
    m_viewport[0] = m_viewport[1] = 0;
    m_viewport[2] = cx;
    m_viewport[3] = cy;
    m_aspect = double(cx) / double(cy);
}

void CGLWindow::ApplyPerspective(int cx, int cy) {
    StoreSize(cx, cy);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(m_fieldOfView, m_aspect, kNearPlane, kFarPlane);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, cx, cy);
}

void CGLWindow::SetupGLState() {
    if (m_clientWidth > 0 && m_clientHeight > 0)
        ApplyPerspective(int(m_clientWidth), int(m_clientHeight));
}

void CGLWindow::OnSizeChanged(int cx, int cy) {
    // A side of 0 would make the aspect meaningless: the previous projection stays.
    if (cx <= 0 || cy <= 0)
        return;
    if (!BeginGL()) {
        // Without a context yet the size is kept for the state the context receives when it is made.
        StoreSize(cx, cy);
        return;
    }
    ApplyPerspective(cx, cy);
    EndGL();
}
