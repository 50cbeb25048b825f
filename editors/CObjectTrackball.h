#pragma once
// CObjectTrackball: the trackball of the trackball tool bar. It turns the document's selected object as
// the active view's camera sees it, or that camera itself when nothing is selected, one undo step a
// drag, and draws the object inside its sphere about its pivot. An object in roll mode turns about the
// viewing axis only and is shown as a dial.

#include "editors/CGLTrackBall.h"
#include "render/CDrawingParameters.h"

class C3DObject;

class CObjectTrackball : public CGLTrackBall {
public:
    static constexpr int kControlId = 9794;
    // Notification codes: a step was applied (also at the press), a drag that turned something ended.
    static constexpr int kStepApplied = 1025;
    static constexpr int kDragEnded = 1026;
    static constexpr unsigned kUndoStepNameId = 6049;
    static constexpr uint32_t kFlagsValue = 0x1000;

    CObjectTrackball(long style, const wxRect& rect, wxWindow* parent);
    ~CObjectTrackball() override;

    void SetObjects(C3DObject* viewer, C3DObject* object);
    void Clear();
    // The radius from the object, into the drawing parameters' reference size; repaints.
    void UpdateFromSelection();

    C3DObject* GetViewer() const { return m_viewer; }
    C3DObject* GetObject() const { return m_object; }
    uint32_t GetDrawingFlags() const { return m_drawFlags; }
    // The object turns: it exists, is not locked, and is not the viewer unless that is a scene camera.
    bool IsTurningAllowed() const;
    // The object's transform keeps only a roll angle.
    bool IsRollMode() const;

    int GetConstraintMode() const override;
    bool IsConstraintMode2() const override;
    bool IsConstraintMode3() const override;
    bool IsConstraintMode4() const override;

    // The picture with the context current (the benchmarks draw it off screen too).
    void Render() override;

protected:
    void HandleButtonDown(int x, int y, int keys) override;
    void HandleMouseMove(int x, int y, int keys) override;
    void HandleButtonUp(int x, int y, int keys) override;
    void OnContextGoing() override;

private:
    void DrawDial();
    void DrawOtherObject();
    void DrawViewer();

    C3DObject* m_viewer = nullptr;
    uint32_t m_drawFlags = kFlagsValue | kDrawChildren;
    C3DObject* m_object = nullptr;
    CDrawingParameters m_parameters;
    uint32_t m_dragFlags = kFlagsValue;
    uint32_t m_idleFlags = kFlagsValue;
    // The press opened an undo step that its release ends.
    bool m_stepOpen = false;
};
