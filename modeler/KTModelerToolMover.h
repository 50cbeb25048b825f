#pragma once
// The modeler's transform tools: the mover, the rotator and the scaler. Each transforms by dragging
// what is under the pointer of the current selection: the selected vertices of the edit mesh in
// mesh-edit mode, the selected object in object mode, or the texture mapping of the selected faces in
// texture edit mode. Everything else (a press beside the selection, Ctrl) goes to the fallback tool,
// the selector, so that one tool both selects and transforms.

#include <cstdint>

#include "foundation/CVector.h"
#include "modeler/KTModelerTool.h"

// What the three tools share: the fallback, the hover state and the drag flags.
class KTModelerToolTransform : public KTModelerTool {
    KT_DECLARE_DYNAMIC(KTModelerToolTransform)
public:
    KTModelerToolTransform(KTModeler* modeler, KTModelerTool* fallback, int cursorId);

    bool IsDragging() const override { return m_dragging != 0; }
    // The tool's cursor while dragging or hovering without Ctrl, else the fallback's.
    int GetCursorId() const override;
    void OnMouseMove(KTModelerViewportController* viewport, int x, int y, int buttons,
                     int modifiers) override;

    KTModelerTool* m_fallback;
    uint8_t m_hovering = 0;
    uint8_t m_dragging = 0;
    uint8_t m_objectDrag = 0;

protected:
    // Whether the press goes to the fallback (not hovering, or Ctrl held).
    bool PassPress(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers);
    // Whether the event is part of this tool's drag (the viewport's button held and dragging).
    bool InDrag(KTModelerViewportController* viewport) const;
    // The end of a drag: the object step closed, or the mesh's normals, bounds and morph targets
    // brought up to date; the flags cleared and the views redrawn.
    void FinishDrag();
    // The window position of a world point (x, y, depth).
    static CVector Project(KTModelerViewportController* viewport, const CSVector& point);
    // The world point under (x, y) at the depth.
    static CSVector Unproject(KTModelerViewportController* viewport, int x, int y, double depth);

    int m_cursor;
};

class KTModelerToolMover : public KTModelerToolTransform {
    KT_DECLARE_DYNAMIC(KTModelerToolMover)
public:
    KTModelerToolMover(KTModeler* modeler, KTModelerTool* fallback);

    void Activate() override;
    void OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                      int modifiers) override;
    void OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    void OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    void ApplySettings() override;
    void DrawOverlay(KTModelerViewportController* viewport) override;

    uint8_t m_handleDrag = 0;
    CVector m_pressProjection;
    double m_textureScale = 1.0;
    // The point in space of the previous drag event.
    CSVector m_previousPoint;
    int32_t m_lastX = 0;
    int32_t m_lastY = 0;
};

// The rotator and the scaler turn or scale about a pivot: the selection's centre, the world origin or
// the user's point.
class KTModelerToolPivoted : public KTModelerToolTransform {
    KT_DECLARE_DYNAMIC(KTModelerToolPivoted)
public:
    enum PivotMode : int32_t { kPivotSelection = 0, kPivotOrigin = 1, kPivotUser = 2 };

    KTModelerToolPivoted(KTModeler* modeler, KTModelerTool* fallback, int cursorId, uint32_t stepId);

    void Activate() override;
    void Reset() override;
    // The centre of the next drag by the pivot mode; it becomes the modeler's pivot point.
    virtual void RecomputePivot(bool redraw);

    int32_t m_pivotMode = kPivotSelection;
    CSVector m_centre;
    CVector m_pressProjection;
    CSVector m_userPoint;
    CSVector m_previousPoint;
    int32_t m_lastX = 0;
    int32_t m_lastY = 0;

protected:
    // The shared start of a drag: a mesh snapshot step, or an object step left open.
    bool BeginDrag(KTModelerViewportController* viewport, int x, int y);
    // Whether the tool takes the selection centre with the origin and user modes too.
    virtual bool CentreFollowsSelection() const { return m_pivotMode == kPivotSelection; }

    uint32_t m_stepId;
};

class KTModelerToolRotator : public KTModelerToolPivoted {
    KT_DECLARE_DYNAMIC(KTModelerToolRotator)
public:
    KTModelerToolRotator(KTModeler* modeler, KTModelerTool* fallback);

    void OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                      int modifiers) override;
    void OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    void OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    void ApplySettings() override;
    void DrawOverlay(KTModelerViewportController* viewport) override;
    void RecomputePivot(bool redraw) override;

protected:
    bool CentreFollowsSelection() const override;
};

class KTModelerToolScaler : public KTModelerToolPivoted {
    KT_DECLARE_DYNAMIC(KTModelerToolScaler)
public:
    KTModelerToolScaler(KTModeler* modeler, KTModelerTool* fallback);

    void OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                      int modifiers) override;
    void OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    void OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    void ApplySettings() override;
    void DrawOverlay(KTModelerViewportController* viewport) override;

    CSVector m_runningFactor{1.0f, 1.0f, 1.0f};
};

// A cyan solid sphere of radius 0.05 x the pivot marker's scale at a world point (the press point of a
// drag), lighting and depth test restored.
void DrawPressMarker(KTModelerViewportController* viewport, const CSVector& point);
