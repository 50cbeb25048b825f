#pragma once
// KTModelerTextureMapperView: the window of the modeler's texture mapper. It turns mouse and key events
// into KTEvents for the mapper and paints it.

#include <cstdint>

#include "modeler/ui/KTModelerGLCanvas.h"

class KTAppModelerView;
class KTModelerTextureMapper;

class KTModelerTextureMapperView : public KTModelerGLCanvas {
public:
    KTModelerTextureMapperView(KTAppModelerView* view, KTModelerTextureMapper* mapper, wxWindow* parent,
                               int id);
    ~KTModelerTextureMapperView() override;

    KTModelerTextureMapper* GetMapper() const { return m_mapper; }
    // The arrow nudges: a key-down with the arrow bit and the keys held.
    void Nudge(int arrowBit);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSizeEvent(wxSizeEvent& event);
    void OnButtonDown(wxMouseEvent& event);
    void OnButtonUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKey(wxKeyEvent& event);
    void EndPress(int button, const wxPoint& at);

    KTAppModelerView* m_view;
    KTModelerTextureMapper* m_mapper;
    // 1 left held, 2 right held.
    uint32_t m_buttons = 0;
};
