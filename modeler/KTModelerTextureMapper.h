#pragma once
// KTModelerTextureMapper: the modeler's editor of texture coordinates. It shows the UV layout of the
// faces of one surface group (the group every selected face of the edit mesh shares) over the group's
// texture, and picks, drags and nudges UV corners. Per-corner state lives in the edit mesh's
// triangles: work[] holds the corner weights (0 none, 65535 fully selected; ring numbers during a
// falloff selection) and work2[] the corner flags (0x2 selected).
//
// Window and UV space: the drawing area is inset by 2 pixels on every side, v grows upwards:
//   x = (u - min u) / range u * (W - 4) + 2,  y = (H - 4) - (H - 4) * (v - min v) / range v + 2.
// A window 4 pixels wide or high (or less) has no drawing area and takes no press, drag or nudge.

#include <cstdint>

#include "foundation/CVector.h"
#include "render/KTGLRenderingContext.h"

class CMeshObject;
class KTEvent;
class KTModeler;

class KTModelerTextureMapper {
public:
    static constexpr uint32_t kRedrawPending = 0x10000000;
    static constexpr uint16_t kCornerSelected = 0x2;
    static constexpr uint16_t kFullWeight = 65535;
    // Pixels: a corner is hit strictly within this distance on both axes.
    static constexpr float kHitDistance = 3.0f;
    // Pixels the pointer travels before a press becomes a drag.
    static constexpr float kDragThreshold = 1.5f;

    using RedrawCallback = void (*)(void* user);

    explicit KTModelerTextureMapper(KTModeler* modeler);
    ~KTModelerTextureMapper();
    KTModelerTextureMapper(const KTModelerTextureMapper&) = delete;
    KTModelerTextureMapper& operator=(const KTModelerTextureMapper&) = delete;

    // Kinds 6, 7, 8, 10 and 11; others are ignored. Always true.
    bool HandleEvent(const KTEvent& event);
    // The surface group of every selected face of the edit mesh; -1 without one, or with faces in two.
    int GetActiveGroup() const;
    void FitUVWindow(bool force);
    void ClearUVSelection();
    bool RedrawIfPending();
    void Resize(int width, int height);
    // The context on the window set with GetContext().SetWindow (or off screen).
    bool CreateContext(uint32_t pixelFormatFlags, int colorBits);
    // The content, with the context current.
    void Draw();
    void SelectWithFalloff(float u, float v, uint16_t bits);
    void SetCornersAtUV(float u, float v, uint16_t weight, uint16_t bits);

    // The mapping between UV and window points (the drawing area of the window).
    CSVector2D UVToWindow(float u, float v) const;
    CSVector2D WindowToUV(float x, float y) const;
    // Whether the window has room to map pointer positions.
    bool HasDrawingArea() const { return width > 4 && height > 4; }

    void Invalidate() { flags |= kRedrawPending; }
    bool IsRedrawPending() const { return (flags & kRedrawPending) != 0; }
    void SetRedrawCallback(RedrawCallback callback, void* user) {
        redrawCallback = callback;
        redrawUser = user;
    }
    KTGLRenderingContext& GetContext() { return context; }
    KTModeler* GetModeler() const { return modeler; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    bool IsRubberBand() const { return rubberBand != 0; }
    bool IsNudging() const { return nudging != 0; }

    uint8_t capture = 0;
    uint8_t nudging = 0;
    uint8_t rubberBand = 0;
    // Min u, min v, max u, max v, range u, range v.
    float uvWindow[6] = {0, 0, 0, 0, 1, 1};

private:
    struct Freeze {
        uint8_t on = 0;
        float origin = 0.0f;
        float range = 0.0f;
    };

    CMeshObject* EditMesh() const;
    bool HasSelectedFaces() const;
    void ButtonDown(const KTEvent& e);
    void PointerMove(const KTEvent& e);
    void ButtonUp(const KTEvent& e);
    void KeyDown(const KTEvent& e);
    void KeyUp();
    // Every UV-selected corner of the group moves by the offset times its weight.
    void MoveSelectedCorners(int group, const CSVector2D& offset);
    // One undo step named "Move" holding a snapshot of the edit mesh.
    void RecordMoveStep();
    void RedrawViews();
    // The pointer's u (or v) with the edge freeze applied; n the pointer's fraction of the area.
    float FrozenCoordinate(float value, float n, float min, float max, float range, Freeze& freeze) const;

    KTModeler* modeler;
    KTGLRenderingContext context;
    int32_t width = 0;
    int32_t height = 0;
    RedrawCallback redrawCallback = nullptr;
    void* redrawUser = nullptr;
    uint32_t flags = 0;
    CSVector2D dragStart;
    CSVector2D dragPoint;
    uint8_t dragRecorded = 0;
    uint8_t falloffPick = 0;
    Freeze uFreeze;
    Freeze vFreeze;
};
