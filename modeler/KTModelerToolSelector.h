#pragma once
// The modeler's selection tool and its two minimal tools. The selector picks elements of the edit mesh
// or whole objects by a click or a rubber band, highlights the element under the pointer and keeps the
// hits of the last pick; the vertex and face tools build nothing.

#include <cstdint>
#include <vector>

#include "foundation/KTIntPoint.h"
#include "modeler/KTModelerTool.h"
#include "scene/KTHitStruct.h"

class KTModelerToolSelector : public KTModelerTool {
    KT_DECLARE_DYNAMIC(KTModelerToolSelector)
public:
    // Words of the selection buffer handed to the viewport.
    static constexpr int kPickBufferWords = 0x6FFF2;

    explicit KTModelerToolSelector(KTModeler* modeler);

    void Activate() override;
    // 11 with Ctrl held, 10 while tracking a press, else 0.
    int GetCursorId() const override;
    void OnButtonDown(KTModelerViewportController* viewport, int x, int y, int buttons,
                      int modifiers) override;
    void OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    void OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    // Hover highlighting of the element under the pointer.
    void OnMouseMove(KTModelerViewportController* viewport, int x, int y, int buttons,
                     int modifiers) override;
    // The rubber band as a dotted white loop.
    void DrawOverlay(KTModelerViewportController* viewport) override;

    // Picks the pick rectangle in the viewport; with apply the hits go to their objects (stage 1 the
    // hover highlight, 2 the selection). Whether anything was hit.
    bool PickAt(KTModelerViewportController* viewport, bool apply, int stage);
    // Reads count records of the pick buffer into the hits (records of four names only; with all every
    // one, else the chain of ever nearer ones) and applies them.
    void ProcessHits(int count, bool apply, bool all, int stage);
    // The hover pick of the modeler's hit test: the hits of the point, nothing applied.
    bool HoverPickAt(KTModelerViewportController* viewport, int x, int y, int pickSize);

    KTHitStruct* GetNearestHit();
    KTHitStructArray& GetHits() { return m_hits; }
    // The selection buffer the viewport fills.
    uint32_t* GetPickBuffer() { return m_pickBuffer.data(); }
    // The pick's capacity in words (the whole buffer unless a test lowers it).
    void SetPickCapacity(int words);
    bool IsTracking() const { return m_tracking != 0; }
    bool HasBand() const { return m_band != 0; }
    const KTIntRect& GetPickRect() const { return m_pickRect; }

    KTHitStructArray m_hits;
    uint8_t m_tracking = 0;
    uint8_t m_missed = 0;
    uint8_t m_band = 0;
    uint8_t m_replace = 1;
    KTIntRect m_pickRect;
    KTModelerViewportController* m_hoverViewport = nullptr;
    int32_t m_hoverX = 0xFFFF;
    int32_t m_hoverY = 0xFFFF;
    int32_t m_nearest = -1;

private:
    void UpdateBand();
    // Pick size by selection mode: 7 pixels for vertices, 4 for edges and object handles, else 1.
    int PickSize() const;

    std::vector<uint32_t> m_pickBuffer;
    int m_pickCapacity = kPickBufferWords;
    // The table the objects of the last pick drew their names from.
    KTModelerViewportController* m_pickViewport = nullptr;
};

class KTModelerToolVertex : public KTModelerTool {
    KT_DECLARE_DYNAMIC(KTModelerToolVertex)
public:
    explicit KTModelerToolVertex(KTModeler* modeler) : KTModelerTool(modeler) {}
    void Activate() override;
    void OnDrag(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    void OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
};

class KTModelerToolFace : public KTModelerToolMeshGenerator {
    KT_DECLARE_DYNAMIC(KTModelerToolFace)
public:
    explicit KTModelerToolFace(KTModeler* modeler) : KTModelerToolMeshGenerator(modeler, 0) {}
    void Activate() override;
    void OnDrag(KTModelerViewportController*, int, int, int, int) override {}
    void OnMouseMove(KTModelerViewportController*, int, int, int, int) override {}
    void OnButtonUp(KTModelerViewportController* viewport, int x, int y, int buttons, int modifiers) override;
    bool GenerateMesh(KTModelerViewportController*) override { return true; }
    void DrawOverlay(KTModelerViewportController*) override {}
};
