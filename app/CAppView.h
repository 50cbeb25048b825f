#pragma once
// CAppView: the base of every scene view of a document. Only what the document reaches is here; the
// scene views complete it.

#include <wx/docview.h>

class C3DObject;

class CAppView : public wxView {
    wxDECLARE_DYNAMIC_CLASS(CAppView);

public:
    CAppView() = default;
    ~CAppView() override = default;

    void OnDraw(wxDC*) override {}

    // The view's camera; null while it has none.
    virtual C3DObject* GetCamera() const { return nullptr; }
    // One of the view's standard cameras (0 to 6); null while it has none.
    virtual C3DObject* GetStandardCamera(int) const { return nullptr; }
    // True while an in-view raster render runs.
    virtual bool IsRenderRunning() const { return false; }
    virtual void CancelRender() {}
    // Tracked key presses and releases (virtual-key code, key data).
    virtual void OnTrackedKeyDown(int, long) {}
    virtual void OnTrackedKeyUp(int, long) {}
    virtual void SetZoom(int, double) {}
    virtual void EnableView(bool) {}
    virtual void FrameScene(int, int) {}
};
