#pragma once
// KTModelerViewportView: the window of one of the modeler's four viewports. It turns mouse and key
// events into KTEvents for its viewport controller, hosts the caption button (the viewport menu) and
// the pan, orbit and zoom buttons, keeps the Shift constraint of a tool drag (drawn as two lines
// through its origin) and paints the controller's drawing.

#include <cstdint>
#include <vector>

#include <wx/dnd.h>

#include "modeler/ui/KTModelerGLCanvas.h"

class KTAppModelerView;
class KTModelSet;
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

    // Drag and drop of materials and model sets, as the window's drop target calls them. The data is
    // the target's own object (filled only at the drop) or one holding a block already.
    wxDragResult OnDragEnter(wxDataObject* data, int keyState, const wxPoint& point);
    void OnDragLeave();
    wxDragResult OnDragOver(wxDataObject* data, int keyState, const wxPoint& point);
    // The controller's answer (false, the drop changing the mesh or not).
    bool OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point);
    // The model set read from the drag data at drag enter, or null.
    KTModelSet* GetDraggedModelSet() const { return m_draggedSet; }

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
    // The drop kind the data offers (KTEvent::DropKind), and its block once it holds one.
    int OfferedDropKind(wxDataObject* data, bool dropped) const;
    bool GetOfferedBlock(wxDataObject* data, int kind, std::vector<uint8_t>& block) const;
    // The model set the block names, null for a bad block or a stale token.
    static KTModelSet* ReadModelSet(const std::vector<uint8_t>& block);
    wxDragResult DragStep(int kind, wxDataObject* data, const wxPoint& point);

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
    wxDropTarget* m_dropTarget = nullptr; // owned by the window
    KTModelSet* m_draggedSet = nullptr;
    // The drag's data named a model set that could not be read yet (the toolkit hands the data over
    // only at the drop).
    bool m_setPending = false;
};
