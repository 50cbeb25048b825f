#pragma once
// CLightingBall: the ball of the lighting tool bar. It shows the scene's system lights as glyphs on a
// sphere, as the active view's camera sees them; a click on a glyph selects that light, a drag turns
// the selected light about the ball's centre, one undo step a drag.

#include "editors/CGLTrackBall.h"
#include "render/CDrawingParameters.h"

#include <array>
#include <cstdint>

class C3DObject;
class CSceneObject;

class CLightingBall : public CGLTrackBall {
public:
    static constexpr int kControlId = 9797;
    static constexpr int kTrackballId = 9794;
    static constexpr int kStepApplied = 1025;
    static constexpr int kDragEnded = 1026;
    static constexpr int kSelectionChanged = 1034;
    static constexpr unsigned kUndoStepNameId = 6044;
    static constexpr float kBallRadius = 2.05f;
    // The glyphs sit this far inside the radius.
    static constexpr double kGlyphInset = 0.05;
    static constexpr uint32_t kIdleFlags = 0x1002;
    static constexpr uint32_t kDragFlags = 0x5002;
    static constexpr size_t kPickBufferSize = 100;
    // Hit records are read from this many words of the pick buffer.
    static constexpr size_t kPickWords = 93;

    CLightingBall(long style, const wxRect& rect, wxWindow* parent);
    ~CLightingBall() override;

    void SetViewer(C3DObject* viewer);
    void Clear();
    void SetSelectedLight(C3DObject* light);
    void Redraw();

    C3DObject* GetViewer() const { return m_viewer; }
    CSceneObject* GetScene() const { return m_scene; }
    C3DObject* GetSelectedLight() const { return m_selectedLight; }
    C3DObject* GetPickedLight() const { return m_pickedLight; }
    uint32_t GetDrawingFlags() const { return m_drawFlags; }

    // The light under a client position, as the last button-down found it; selects it.
    void PickLight(int x, int y);
    // The hits of a pick (a negative count: the buffer overflowed) into the picked light.
    void ProcessPickHits(const uint32_t* buffer, int hitCount);
    void SelectPickedLight();

    // The picture with the context current (the benchmarks draw it off screen too).
    void Render() override;

protected:
    void HandleButtonDown(int x, int y, int keys) override;
    void HandleMouseMove(int x, int y, int keys) override;
    void HandleButtonUp(int x, int y, int keys) override;

private:
    void DrawBallSphere();
    void DrawGlyphs(CDrawingParameters& parameters);

    uint32_t m_drawFlags = kIdleFlags;
    CDrawingParameters m_parameters;
    uint32_t m_dragFlags = kDragFlags;
    C3DObject* m_pickedLight = nullptr;
    uint32_t m_idleFlags = kIdleFlags;
    CSceneObject* m_scene = nullptr;
    C3DObject* m_selectedLight = nullptr;
    int m_selectionChanged = 0;
    C3DObject* m_viewer = nullptr;
    std::array<uint32_t, kPickBufferSize> m_pickBuffer{};
    int m_hitCount = 0;
    // The press opened an undo step that its release ends.
    bool m_stepOpen = false;
};
