#pragma once
// KTModelerToolExtrude: extrudes the selected faces or surface groups of the edit mesh by dragging.
// The press over the selection extrudes once, the drag moves the new faces (along their normals or
// on the free axes), and a release with almost no movement takes the extrusion back. Every other
// event goes to the fallback tool, the selector.

#include <cstdint>

#include "foundation/CVector.h"
#include "modeler/KTModelerTool.h"

class KTModelerToolExtrude : public KTModelerTool {
    KT_DECLARE_DYNAMIC(KTModelerToolExtrude)
public:
    // The pointer's travel in pixels that the up vector spans.
    static constexpr int kUpPixels = 100;

    KTModelerToolExtrude(KTModeler* modeler, KTModelerTool* fallback);

    void Activate() override;
    bool IsDragging() const override { return m_extruding != 0; }
    int GetCursorId() const override;
    void Reset() override;
    void OnMouseMove(KTModelerViewportController* viewport, int x, int y, int buttons,
                     int modifiers) override;
    void OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                      int modifiers) override;
    void OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    void OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    // Extrudes the selection once more (the settings page's typed extrusion).
    void ApplySettings() override;
    void DrawOverlay(KTModelerViewportController* viewport) override;
    // The pivot at the centre of the selected vertices, shown as the modeler's pivot point.
    void ResetPivot();

    KTModelerTool* m_fallback;
    uint8_t m_hovering = 0;
    uint8_t m_extruding = 0;
    uint8_t m_extrusionKind = 0;
    CSVector m_pivot;
    CSVector m_previousPoint;
    CSVector m_upVector;
    int32_t m_extrudedPair[2] = {-1, -1};
    CVector m_pressProjection;
};
