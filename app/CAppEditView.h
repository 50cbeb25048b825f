#pragma once
// CAppEditView: the scene view that edits. Mouse drags move, rotate and scale objects and pan, orbit,
// roll and dolly the viewed camera (CAppEditViewMouse.cpp); the arrow commands nudge the selection;
// objects and gallery items are dropped on it (CAppEditViewDrop.cpp); a camera-name button and three
// corner buttons sit over its top corners, and its context menu chooses the camera and the display
// options (CAppEditView.cpp).

#include <memory>
#include <vector>

#include "app/AppClipboard.h"
#include "app/CAppDropWindow.h"
#include "app/CAppView.h"

class KTTextButton;
class KTTransparentButton;
class wxCommandEvent;
class wxWindow;

class CAppEditView : public CAppView, public CAppDropHandler {
    wxDECLARE_DYNAMIC_CLASS(CAppEditView);

public:
    // Edit flags.
    static constexpr uint32_t kEditChanged = 0x1;
    static constexpr uint32_t kEditNudgeOpen = 0x4;
    static constexpr uint32_t kEditPanButton = 0x100;
    static constexpr uint32_t kEditOrbitButton = 0x200;
    static constexpr uint32_t kEditDollyButton = 0x400;
    // Controls over the view's corners.
    static constexpr int kCameraButtonId = 9190;
    static constexpr int kPanButtonId = 881;
    static constexpr int kOrbitButtonId = 882;
    static constexpr int kDollyButtonId = 880;

    CAppEditView();
    ~CAppEditView() override;

    bool OnCreate(wxDocument* document, long flags) override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;
    void NotifySceneChanged() override;
    uint32_t GetDrawingFlags() const override;
    void EnableView(bool enable) override;
    void OnRenderStarted() override;
    void OnRenderFinished() override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

    // The commands of the view's own menu: 200 + i shows standard camera i, 207 + i scene camera i; the
    // display modes and options, the framing commands.
    virtual void OnViewCommand(int id);
    void SelectStandardCamera(int i) { OnViewCommand(200 + i); }
    // Makes the camera the viewed camera; nothing but the corner buttons when it is shown already.
    virtual void SwitchCamera(CCameraObject* camera);
    // The camera-name button's text (the camera's description, marked when the view is active) and its
    // face (green in orthographic projection).
    virtual void UpdateCameraButton();
    // The menu of the camera-name button, chosen from as a pop-up; runs the chosen command.
    void ShowCameraMenu();

    // The mouse.
    void OnLeftDown(wxMouseEvent& event) override;
    void OnLeftUp(wxMouseEvent& event) override;
    void OnRightDown(wxMouseEvent& event) override;
    void OnRightUp(wxMouseEvent& event) override;
    void OnMouseMove(wxMouseEvent& event) override;
    // The arrow keys nudge the selection (commands 10821 to 10824) while they are held.
    void OnKeyDown(wxKeyEvent& event) override;
    void OnKeyUp(wxKeyEvent& event) override;

    // The unit vector of the trackball sphere under a window point (z 0 outside the sphere).
    CVector TrackballPoint(int x, int y) const;
    // The world distance between a point and the point at its depth under a window point.
    double WindowDistance(C3DObject* object, const CVector& point, const CVector& windowPoint) const;
    // Moves the current object by a step in the camera's frame, inside one undo step that lasts until
    // the arrow key is released.
    void NudgeSelection(const CVector& step);
    // The document changed the selection: a nudge step starts afresh.
    void ResetNudge() { m_editFlags &= ~(kEditChanged | kEditNudgeOpen); }
    // The document inserted an object: the drag's reference point is forgotten.
    void ClearDragReference() { m_lastPoint = CVector(); }

    // Drag and drop on the canvas: objects, materials, environments, lighting sets and model sets. Key
    // state: wxMOD_SHIFT and wxMOD_CONTROL; nothing is taken while a view of the document renders.
    wxDragResult OnDragEnter(wxDataObject* data, int keyState, const wxPoint& point) override;
    void OnDragLeave() override;
    wxDragResult OnDragOver(wxDataObject* data, int keyState, const wxPoint& point) override;
    // True when the dragged object was pasted; the gallery drops answer false (the source sees no effect).
    bool OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) override;
    // Shows the object's box outline over the window's picture in XOR, so that a second call takes it off
    // again; only in the active view, for an object that is neither a camera nor a light. True when drawn.
    bool DrawDropBox(C3DObject* object);
    C3DObject* GetOutlinedObject() const { return m_outlined; }
    C3DObject* GetDropHighlight() const { return m_dropHighlight; }
    CAppDropTarget* GetDropTarget() const { return m_dropTarget; }

    uint32_t GetEditFlags() const { return m_editFlags; }
    double GetSensitivity() const { return m_sensitivity; }
    KTTextButton* GetCameraButton() const { return m_cameraButton.get(); }
    KTTransparentButton* GetCornerButton(int id) const;
    // The corner buttons' press (as their notification 0x471 does).
    void PressCornerButton(int id);
    // Places the four controls over the view's corners and shows those that apply.
    void PlaceControls();
    // Hides the four controls until they are placed again.
    void HideControls();

protected:
    // Drag steps of a mouse move; each true when it changed the scene.
    bool MoveObject(C3DObject* object, int x, int y, bool pivot);
    bool MoveCameraPivot(int x, int y);
    bool RotateAboutRing(C3DObject* object, int x, int y);
    bool PanCamera(int x, int y);
    bool OrbitCamera(int x, int y);
    bool DollyCamera(int x, int y);
    bool MoveInDepth(C3DObject* object, int y, bool pivot);
    bool ScaleObject(C3DObject* object, int x, int y);
    // After a drag step changed the object: the redraw rule and the time line.
    void AfterDragStep(C3DObject* object, bool refreshTimeLine);
    // The drag flags of a press: the camera's drawing flags under the mask, plus the added flags.
    uint32_t PressDragFlags(uint32_t mask) const;
    void OpenDragStep(unsigned stringId);
    void CloseDragStep();
    void EndMoveDrag(C3DObject* object, bool scaled);
    void SelectClicked();
    void RefreshTimeLine();
    void ShowCornerButtons();
    void EnableControls(bool enable);
    void StopListeningToCamera();

    // The formats the view takes, in the order it tests them.
    virtual std::vector<AppClipboardFormat> DropFormats() const;
    // The first of them the data offer (kFormatCount for none).
    AppClipboardFormat OfferedFormat(wxDataObject* data, bool dropped) const;
    void RegisterDropTarget();
    void DrawOverlays() override;
    void EraseDropHighlight();
    // Refused while a view of the document renders; else the keys taken from the key state.
    bool BeginDragStep(int keyState);
    bool DropMaterial(wxDataObject* data, wxDragResult effect, const wxPoint& point);
    bool DropEnvironment(wxDataObject* data);
    bool DropLightingSet(wxDataObject* data);
    bool DropModelSet(wxDataObject* data);

    void OnNudge(wxCommandEvent& event);
    void OnNotify(wxCommandEvent& event);
    void OnMenuRange(wxCommandEvent& event);
    void OnUpdateMenuRange(wxUpdateUIEvent& event);
    void OnViewMenuCommand(wxCommandEvent& event);
    void OnUpdateViewCommand(wxUpdateUIEvent& event);
    void OnFrameSceneCommand(wxCommandEvent& event);
    void OnUpdateFrameScene(wxUpdateUIEvent& event);

    std::unique_ptr<KTTextButton> m_cameraButton;
    std::unique_ptr<KTTransparentButton> m_panButton;
    std::unique_ptr<KTTransparentButton> m_orbitButton;
    std::unique_ptr<KTTransparentButton> m_dollyButton;
    KTTransparentButton* m_pressedButton = nullptr;
    uint32_t m_editFlags = 0;
    CVector m_lastPoint;
    CVector m_direction;
    double m_sensitivity = 0.002;
    CVector m_startScale;
    CVector m_scaleCentre;
    double m_startDistance = 0.01;
    CVector m_nudgeStart;
    CVector m_nudgePoint;
    // A drag opened an undo step that its release closes.
    bool m_dragStepOpen = false;
    // The camera the view listens to.
    CCameraObject* m_listenedCamera = nullptr;
    // Owned by the canvas.
    CAppDropTarget* m_dropTarget = nullptr;
    // The object whose box outline the picture shows.
    C3DObject* m_outlined = nullptr;

    wxDECLARE_EVENT_TABLE();
};
