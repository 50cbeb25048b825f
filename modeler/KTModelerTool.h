#pragma once
// KTModelerTool: a tool of the polygon modeler, owned by the modeler's tool table and made current by
// it. The viewport controllers hand it the events of their viewport; it edits through the modeler and
// the mesh and draws an overlay after the scene. KTModelerToolMeshGenerator is the base of the tools
// that drag a box in the view plane and fit a freshly generated mesh to it.

#include <cstdint>

#include "foundation/CVector.h"
#include "foundation/KTObject.h"
#include "foundation/KTString.h"

class CMeshObject;
class KTEvent;
class KTModeler;
class KTModelerViewportController;

class KTModelerTool : public KTObject {
    KT_DECLARE_DYNAMIC(KTModelerTool)
public:
    explicit KTModelerTool(KTModeler* modeler);
    ~KTModelerTool() override;

    // Tools are not stored.
    void Serialize(KTArchive&) override {}
    // Makes the tool current and resets its own state.
    virtual void Activate() = 0;
    virtual bool IsDragging() const { return false; }
    // The cursor the view shows (0 the normal one).
    virtual int GetCursorId() const { return 0; }
    // After undo and redo: drag state dropped.
    virtual void Reset() {}
    virtual void OnKeyDown(KTModelerViewportController* viewport, const KTEvent& event);
    virtual void OnKeyUp(KTModelerViewportController* viewport, const KTEvent& event);
    // Records the press point, in the window and in space at depth 0.
    virtual void OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                              int modifiers);
    // Record the current point.
    virtual void OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers);
    virtual void OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers);
    virtual void OnMouseMove(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers);
    // The tool's settings page changed a value.
    virtual void ApplySettings() {}
    virtual void DrawOverlay(KTModelerViewportController* viewport);

    KTModeler* GetModeler() const { return m_modeler; }

    int32_t m_pressX = 0;
    int32_t m_pressY = 0;
    int32_t m_currentX = 0;
    int32_t m_currentY = 0;
    CSVector m_pressPoint;
    CSVector m_currentPoint;

protected:
    // A white dotted closed loop through the corners, in window coordinates with y from the bottom;
    // lighting, depth test and matrices restored.
    static void DrawDottedLoop(KTModelerViewportController* viewport, double x0, double y0, double x1,
                               double y1);
    // The hover of a tool that works on the selection: off it the fallback tool takes the motion and the
    // normal cursor shows; onto it the selection is pre-highlighted once and the tool's cursor shows.
    void TrackSelectionHover(bool overSelection, uint8_t& hovering, KTModelerTool* fallback, int cursor,
                             KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers);

    KTModeler* m_modeler;
};

class KTModelerToolMeshGenerator : public KTModelerTool {
    KT_DECLARE_DYNAMIC(KTModelerToolMeshGenerator)
public:
    KTModelerToolMeshGenerator(KTModeler* modeler, uint32_t stepId);

    void Activate() override;
    // Ctrl pressed or released during a drag makes the shape uniform or free again.
    void OnKeyDown(KTModelerViewportController* viewport, const KTEvent& event) override;
    void OnKeyUp(KTModelerViewportController* viewport, const KTEvent& event) override;
    void OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                      int modifiers) override;
    void OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    void OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    // The dragged rectangle as a dotted white loop while a shape is dragged.
    void DrawOverlay(KTModelerViewportController* viewport) override;
    // Builds the primitive for the drag (false: the drag is rejected).
    virtual bool GenerateMesh(KTModelerViewportController* viewport) = 0;
    // Moves and scales the generated mesh onto the dragged box (the depth axis sized by the depth
    // weights); uniform with Ctrl or in a perspective drag.
    virtual void FitShape(KTModelerViewportController* viewport);
    // The sizes FitShape gives the mesh for the current box, weights and flags.
    CSVector FitSizes() const;

    uint8_t m_accepted = 0;
    uint8_t m_perspectiveDrag = 0;
    uint8_t m_generated = 0;
    CSVector m_depthWeights;
    CVector m_pressProjection;
    CSVector m_appliedCentre;
    CSVector m_appliedSize{1.0f, 1.0f, 1.0f};
    CSVector m_boxMin;
    CSVector m_boxMax;
    CSVector m_targetCentre;
    CSVector m_planeMask;
    uint8_t m_uniform = 0;
    KTString m_baseName;
    uint32_t m_stepId = 0;
    CMeshObject* m_generatedMesh = nullptr;
    int32_t m_nameCounter = 1;

protected:
    // Names a freshly built primitive ("%s %d" of its default name and the counter), checks that it
    // fits and hands it to the modeler, which puts it into the scene for the drag; 0 when it is the
    // generated mesh, else the reason it was refused (the mesh is gone then).
    int InsertMesh(CMeshObject* mesh, uint32_t stepId);
    // The common end of GenerateMesh: the primitive regenerated, turned to the view (the plane first
    // a quarter turn about x), inserted, and given its depth weights; false when it was refused.
    bool FinishPrimitive(KTModelerViewportController* viewport, CMeshObject* mesh, bool turnToView,
                         bool quarterTurn, uint32_t stepId, const CSVector& depthWeights);
};
