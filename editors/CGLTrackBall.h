#pragma once
// CGLTrackBall: a GL window that is a virtual-sphere trackball. It draws a shaded sphere in the button
// face colour, maps mouse positions onto that sphere and turns each drag into an angle in degrees
// (snapped to the angle step) and a unit axis in its own view space (x right, y up, z toward the
// viewer). The base turns nothing: the subclasses apply the steps. A drag is free or held to one axis,
// by Shift and Ctrl or by the constraint mode the hosting bar sets.

#include "editors/CGLWindow.h"
#include "foundation/CVector.h"

#include <wx/cursor.h>

class CSceneObject;

class CGLTrackBall : public CGLWindow {
public:
    // Drag and constraint modes.
    static constexpr int kFree = 1;
    static constexpr int kAboutX = 2;
    static constexpr int kAboutY = 3;
    static constexpr int kAboutZ = 4;
    // Key flags of the mouse handlers.
    static constexpr int kKeyShift = 0x4;
    static constexpr int kKeyControl = 0x8;
    // Cursor resources of the drag modes.
    static constexpr int kCursorFree = 164;
    static constexpr int kCursorAboutX = 163;
    static constexpr int kCursorAboutY = 162;
    static constexpr int kCursorAboutZ = 159;

    CGLTrackBall(long style, const wxRect& rect, wxWindow* parent, int id);
    ~CGLTrackBall() override;

    // The sphere's radius in model units; recomputes the viewing distance and the pixel radius.
    void SetRadius(float radius);
    float GetRadius() const { return m_radius; }
    // The eye offset z that fits the sphere to the height (the width when taller than wide).
    void ComputeViewDistance();
    // The radius projected to pixels; the tight depth range it loads stays for painting.
    void ComputePixelRadius();
    // The sphere point under a client position for the current drag mode.
    CSVector MapToSphere(int x, int y) const;
    // The rotation from the anchor to the point under the mouse: true when a step was produced (angle
    // and axis set); with advance, a produced step moves the anchor to the current point.
    bool ComputeRotation(int keys, int x, int y, bool advance);
    // The shaded sphere under the current GL matrices.
    void DrawSphere();
    // Deletes the GL textures the scene's materials made in this window's context.
    void ReleaseSceneTextures(CSceneObject* scene);

    virtual int GetConstraintMode() const { return m_constraintMode; }
    virtual bool IsConstraintMode2() const { return m_constraintMode == kAboutX; }
    virtual bool IsConstraintMode3() const { return m_constraintMode == kAboutY; }
    virtual bool IsConstraintMode4() const { return m_constraintMode == kAboutZ; }

    void SetConstraintMode(int mode) { m_constraintMode = mode; }
    void SetAngleStep(float degrees) { m_angleStep = degrees; }
    float GetAngleStep() const { return m_angleStep; }
    bool IsDragging() const { return m_dragging != 0; }
    int GetDragMode() const { return m_dragMode; }
    float GetAngle() const { return m_angle; }
    const CSVector& GetAxis() const { return m_axis; }
    const CSVector& GetAnchor() const { return m_anchor; }
    const CSVector& GetCurrentPoint() const { return m_current; }
    float GetPixelRadius() const { return m_pixelRadius; }
    const CSVector& GetEyeOffset() const { return m_eyeOffset; }
    wxPoint GetCentre() const { return m_centre; }
    // The cursor resource shown now (0: the arrow).
    int GetCursorId() const { return m_cursorId; }

    // The button face colour the sphere and the background are drawn in (0 … 1 each).
    static void ButtonFaceColour(float rgba[4]);
    // The key flags of a mouse event.
    static int KeyFlags(const wxMouseEvent& event);

protected:
    // The mouse handling: a subclass runs the base's first (on button-up the base ends the drag first).
    virtual void HandleButtonDown(int x, int y, int keys);
    virtual void HandleMouseMove(int x, int y, int keys);
    virtual void HandleButtonUp(int x, int y, int keys);
    // The picture, with the context current (the sphere alone here).
    virtual void Render();
    // Repaints now.
    void RedrawNow();
    // Clears colour (the button face) and depth and loads the eye offset as the modelview matrix.
    void ClearToEye();
    // The button face material of the sphere, front and back.
    static void SetSphereMaterial();
    // A step of a drag turned something: the rotated flag, notification 1025 from the id, a repaint.
    void StepApplied(int id);
    // Sends KT_EVT_NOTIFY (id, code, this window) to the parent at once.
    void NotifyParent(int id, int code);

    void SetupGLState() override;
    void OnSizeChanged(int cx, int cy) override;

    int m_dragging = 0;
    int m_dragMode = kFree;
    int m_constraintMode = kFree;
    float m_angle = 0.0f;
    float m_angleStep = 0.0f;
    CSVector m_eyeOffset;
    float m_radius = 10.0f;
    CSVector m_axis;
    CSVector m_current;
    CSVector m_anchor;
    float m_pixelRadius = 0.0f;
    int m_rotated = 0;
    wxPoint m_centre;
    int m_cursorId = 0;

private:
    // The drag mode for the constraint mode or the keys.
    int ChooseDragMode(int keys) const;
    void ShowCursor(int cursorId);
    // The lights and the perspective of the size, with the context current.
    void SetupTrackballState(int cx, int cy);
    void ComputePixelRadiusCurrent();
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    wxPoint m_lastMouse;
};
