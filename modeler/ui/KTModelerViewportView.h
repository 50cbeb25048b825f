#pragma once
// KTModelerViewportView: the window of one of the modeler's four viewports. It turns mouse and key
// events into KTEvents for its viewport controller, hosts the caption button (the viewport menu) and
// the pan, orbit and zoom buttons, keeps the Shift constraint of a tool drag (drawn as two lines
// through its origin) and paints the controller's drawing.

#include <cstdint>

#include "modeler/ui/KTModelerGLCanvas.h"

class KTAppModelerView;
class KTModelerViewportController;
class KTTextButton;
class KTTransparentButton;
class wxMenu;

class KTModelerViewportView : public KTModelerGLCanvas {
public:
    static constexpr int kCaptionButtonId = 10798;
    static constexpr int kZoomButtonId = 880;
    static constexpr int kPanButtonId = 881;
    static constexpr int kOrbitButtonId = 882;
    static constexpr int kMenuId = 1012;
    // Window flags.
    static constexpr uint32_t kLeftHeld = 0x1;
    static constexpr uint32_t kShiftConstraint = 0x2;
    static constexpr uint32_t kPanDrag = 0x100;
    static constexpr uint32_t kOrbitDrag = 0x200;
    static constexpr uint32_t kZoomDrag = 0x400;
    static constexpr uint32_t kNavigationDrag = kPanDrag | kOrbitDrag | kZoomDrag;
    static constexpr uint32_t kPreferenceWasSet = 0x800;
    // The constraint lines' colour.
    static constexpr unsigned char kConstraintRgb[3] = {255, 224, 224};

    KTModelerViewportView(KTAppModelerView* view, KTModelerViewportController* controller, wxWindow* parent,
                          int id);
    ~KTModelerViewportView() override;

    KTModelerViewportController* GetController() const { return m_controller; }
    // The caption text and which navigation buttons show.
    void RefreshCaption();
    // The right-click menu of the controller (submenu 1, 2 or 3 of the viewport menu).
    void ShowContextMenu(int x, int y, bool nothingHit);
    // The viewport menu (submenu 0) with its update rules, at the caption button.
    void ShowViewportMenu();
    // An arrow nudge: a key-down with only the arrow bit, to the controller.
    void Nudge(int arrowBit);
    uint32_t GetWindowFlags() const { return m_flags; }
    wxPoint GetConstraintOrigin() const { return m_origin; }
    KTTextButton* GetCaptionButton() const { return m_caption; }
    KTTransparentButton* GetNavigationButton(int id) const;
    // The viewport menu's commands and update rules.
    bool RunViewportCommand(int id);
    void UpdateViewportCommand(wxUpdateUIEvent& event);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSizeEvent(wxSizeEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnNavigationButton(wxCommandEvent& event);
    void OnCaptionButton(wxCommandEvent& event);
    // A navigation button's drag begins (pan, orbit or zoom).
    void StartNavigation(int id);
    void Press(int button, const wxPoint& at, const wxMouseEvent* mouse);
    void ReleaseLeft(const wxPoint& at, const wxMouseEvent* mouse);
    void DrawConstraint();
    void Repaint();
    // Runs the update handlers of the menu's items on this window.
    void UpdateMenu(wxMenu& menu);

    KTAppModelerView* m_view;
    KTModelerViewportController* m_controller;
    KTGLRenderingContext* m_context;
    KTTextButton* m_caption = nullptr;
    KTTransparentButton* m_pan = nullptr;
    KTTransparentButton* m_orbit = nullptr;
    KTTransparentButton* m_zoom = nullptr;
    KTTransparentButton* m_pressed = nullptr;
    uint32_t m_flags = 0;
    wxPoint m_origin;
};
