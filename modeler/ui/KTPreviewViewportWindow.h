#pragma once
// KTPreviewViewportWindow: the GL window of a primitive page's preview. It paints its controller's
// private scene and hands it the mouse: left drags orbit (roll around the outside), right drags dolly;
// losing the focus or the capture ends the navigation.

#include "modeler/KTPreviewViewportController.h"
#include "modeler/ui/KTModelerGLCanvas.h"

class wxFocusEvent;
class wxMouseEvent;
class wxMouseCaptureLostEvent;
class wxPaintEvent;
class wxSizeEvent;

class KTPreviewViewportWindow : public KTModelerGLCanvas {
public:
    KTPreviewViewportWindow(wxWindow* parent, int id, const wxPoint& position, const wxSize& size);
    ~KTPreviewViewportWindow() override;

    void SetMesh(C3DObject* mesh) { m_controller.SetMesh(mesh); }
    void RefreshPreview() { m_controller.RefreshPreview(); }
    KTPreviewViewportController& GetController() { return m_controller; }

private:
    static void Repaint(void* window);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnButtonUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void Press(wxMouseEvent& event, int buttons);

    KTPreviewViewportController m_controller;
};
