#pragma once
// CBezierObjectEditorView: the extrusion editor's view. It edits the outline of a bezier object, a list
// of closed paths extruded together, with every path operation of the lathe editor widened to all the
// paths; adds six ready-made shapes and copy and paste of whole paths; and in group mode (an object
// that is not a bezier object) shows the outlines of its child bezier objects fitted into one square,
// the one to edit picked with a double-click.

#include "editors/CBezierPathEditorView.h"
#include "geometry/CExtrusionOutline.h"

class CBezierObjectEditorView : public CBezierPathEditorView {
public:
    // Group mode: the edited object is not a bezier object.
    static constexpr uint32_t kGroupMode = 0x10000;

    CBezierObjectEditorView();
    ~CBezierObjectEditorView() override;

    // The outline the editor holds for its edited object; null when it holds none.
    virtual const CExtrusionOutline* GetEditorOutline() const { return m_outline; }
    // Scales the edited outlines back to where they were before loading, then the document reads them.
    void FinishEditing() override { RestoreOutlines(); }

    // --- Overrides of the path editor.
    void ReshowPointProperties() override;
    void ClearEditedPath() override;
    double GetPathAnimationEndTime() const override;
    void ScalePathKeyTimes(double factor) override;
    void SetEditedObject(C3DObject* object) override;
    bool AddControlPoint(CBezierControlPoint* point) override;
    bool HitTestInsertTarget() override;
    bool CheckWholeSubpathSelected() override;
    bool CreateDefaultObject() override;
    void DeleteSelectedPoints() override;
    CBezierControlPoint* GetFirstSelectedPoint() const override;
    bool HasPath() const override { return m_outline != nullptr; }
    bool AnyPointSelected() override;
    void ResetScrollOrigin(int width, int height) override;
    void OnEditDoubleClick(bool shift) override;
    void UpdateTimeLineKeys() override;
    void UpdateCurrentPoint() override;
    void SelectWholePath(bool shift) override;
    int ClickSelect(int x, int y) override;
    bool RubberBandSelect(const KTIntRect& rect) override;
    bool DragInHandle(int dx, int dy) override;
    bool DragOutHandle(int dx, int dy) override;
    void MoveSelectedPoints(int dx, int dy) override;
    void MoveSubpathAtSegment(int dx, int dy, bool openStep) override;
    bool CanMoveAllPoints(int dx, int dy) override;
    bool CanMoveSelectedPoints(int dx, int dy) override;
    int HitTestPointOrHandle(int x, int y) override;
    void ToggleTransformBox() override;
    void DrawPaths(wxDC& dc) override;
    bool HoldsPoint(const CBezierControlPoint* point) const override;
    void OnEditorCommand(int id) override;
    void OnUpdateEditorCommand(wxUpdateUIEvent& event) override;
    void OnTimeLineNotify(int code) override;
    void PastePath(bool centred) override;

    // --- Own operations.
    // Makes the outline (or none) the edited one, its paths named after the name (string 131 without).
    void SetOutline(CExtrusionOutline* outline, const KTString* name);
    // Scale the edited object's outlines into the editing square and back, recording nothing.
    void FitOutlines();
    void RestoreOutlines();
    void DeselectAll();
    // Adds a finished path (ours from now on) to the outline as one step; deleted in group mode.
    void AddShapePath(CBezierPath* path);
    // Copies the current path to the clipboard.
    void CopyPath();
    // Fill an empty path with a shape, every point selected, the path closed.
    static void MakeCircleShape(CBezierPath* path);
    static void MakeRoundedRectShape(CBezierPath* path);
    static void MakeStarShape(CBezierPath* path);
    static void MakeCrossShape(CBezierPath* path);
    static void MakeArrowShape(CBezierPath* path);
    static void MakePolygonShape(CBezierPath* path, int sides);

    // --- State, for the tool bars and the tests.
    CExtrusionOutline* GetOutline() const { return m_outline; }
    CBezierPath* GetDrawnPath() const { return m_drawnPath; }
    CBezierPath* GetHitPath() const { return m_hitPath; }
    CExtrusionOutline* GetPickedOutline() const { return m_pickedOutline; }
    const CVector& GetGroupCentre() const { return m_groupCentre; }
    double GetGroupScale() const { return m_groupScale; }
    const CVector& GetPasteOffset() const { return m_pasteOffset; }

private:
    // The paths of the loaded outline, in order.
    template <class F> void ForEachPath(F visit) const;
    // The outlines of the edited object and its direct child bezier objects.
    template <class F> void ForEachOutline(F visit) const;
    // The hit test of one outline at the mouse position: sets the insert target and the hit path.
    bool HitTestOutline(CExtrusionOutline* outline);
    // A new path of the outline: undo enabled, named by its position, the animation mode and time.
    void PrepareNewPath(CBezierPath* path, int position);
    void NamePath(CBezierPath* path, int position) const;
    void RunShapeCommand(int id);
    bool HoldsPath(const CBezierPath* path) const;
    bool DragHandle(int dx, int dy, bool in);
    // Tangent modes of every selected point of every path, one step.
    void SetTangentModeOfOutline(int id);
    // The sides the bezier tool bar's box chose (3 without the bar).
    int PolygonSides() const;

    CBezierPath* m_drawnPath = nullptr;
    CBezierPath* m_hitPath = nullptr;
    CExtrusionOutline* m_pickedOutline = nullptr;
    KTString m_pickedName;
    CExtrusionOutline* m_outline = nullptr;
    CVector m_groupCentre;
    double m_groupScale = 1.0;
};

template <class F> void CBezierObjectEditorView::ForEachPath(F visit) const {
    if (m_outline == nullptr)
        return;
    for (KTPosition pos = m_outline->GetHeadPosition(); pos;)
        if (auto* path = dynamic_cast<CBezierPath*>(m_outline->GetNext(pos)))
            if (!visit(path))
                return;
}
