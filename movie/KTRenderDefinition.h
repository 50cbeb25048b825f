#pragma once
// The character definitions of the vector movie, kept in its dictionary under character ids: shapes,
// sprites (nested timelines; the root timeline is one) and bitmaps.

#include "foundation/KTIntRect.h"
#include "foundation/KTMapDWordToPtr.h"
#include "foundation/KTPtrArray.h"
#include "movie/KTFillStyle.h"
#include "movie/KTIntArray.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTPointArray.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTShortString.h"

#include <cstdint>
#include <vector>

class KTColorTransform;
class KTFixedMatrix;
class KTRenderControlTag;
class KTRenderDisplayEntry;
class KTRenderFrame;
class KTRenderer;

class KTRenderDefinition {
public:
    // The definition types: the SWF tag numbers of DefineShape, DefineBits and DefineSprite.
    static constexpr int16_t kShape = 2;
    static constexpr int16_t kBitmap = 6;
    static constexpr int16_t kSprite = 39;
    // Flag bit 0: already written by the running export.
    static constexpr uint16_t kWritten = 1;

    KTRenderDefinition() = default;
    explicit KTRenderDefinition(int32_t id) : m_id(id) {}
    KTRenderDefinition(const KTRenderDefinition&) = delete;
    KTRenderDefinition& operator=(const KTRenderDefinition&) = delete;
    virtual ~KTRenderDefinition() = default;

    // Draws the definition through the movie's rasteriser; the base draws nothing.
    virtual bool Render(KTRenderer& movie, const KTFixedMatrix& matrix, const KTColorTransform* cx,
                        int32_t depth, int32_t clipLayer);
    // The frame an instance shows after stepping to frame; the base answers frame.
    virtual int32_t SelectFrame(KTRenderer& movie, KTRenderDisplayEntry& entry, int32_t frame);

    KTIntRect m_bounds = KTIntRect::Unset(); // twips
    int32_t m_id = -1;
    KTShortString m_name;
    int16_t m_type = -1;
    uint16_t m_flags = 0;
};

class KTRenderBitmapDef : public KTRenderDefinition {
public:
    explicit KTRenderBitmapDef(int32_t id) : KTRenderDefinition(id) { m_type = kBitmap; }
    KTMemoryDIB m_bitmap;
};

class KTRenderSpriteDef : public KTRenderDefinition {
public:
    KTRenderSpriteDef() { m_type = kSprite; }
    KTRenderSpriteDef(int32_t id, int32_t frameCount);
    ~KTRenderSpriteDef() override;

    // Deletes all frames and makes n empty ones; current frame 0.
    void SetFrameCount(int32_t n);
    // Deletes all frames; current frame -1.
    void RemoveAllFrames();
    int32_t GetFrameCount() const { return m_frames.GetSize(); }
    KTRenderFrame* GetFrame(int32_t index) const;
    KTRenderFrame* GetCurrentFrame() const { return GetFrame(m_currentFrame); }
    int32_t GetCurrentFrameIndex() const { return m_currentFrame; }
    void SetCurrentFrameIndex(int32_t index) { m_currentFrame = index; }
    void AdvanceFrame() { ++m_currentFrame; }
    void SetFrameLabel(const char* text);
    void AddControlTag(const KTRenderControlTag& tag, bool atHead);

    // -1 without frames; else frame (0 past the last frame) becomes current and its tags are applied
    // with entry as the parent.
    int32_t SelectFrame(KTRenderer& movie, KTRenderDisplayEntry& entry, int32_t frame) override;

    int32_t m_currentFrame = -1;
    KTPtrArray m_frames; // owned KTRenderFrame*
};

class KTRenderShapeDef : public KTRenderDefinition {
public:
    KTRenderShapeDef(int32_t id, const KTIntRect& bounds);
    ~KTRenderShapeDef() override;

    // Adds a clone (a gradient gets its ramp) under the caller's index; a style added after an edge
    // starts a new style group.
    void AddFillStyle(int32_t index, const KTFillStyle& style);
    void AddLineStyle(int32_t index, const KTLineStyle& style);
    // raw: position index - 1; otherwise the position mapped from the caller's index (-1 when none).
    // Side 0 selects fill style 0, any other side fill style 1.
    void SelectFillStyle(int32_t side, int32_t index, bool raw);
    void SelectLineStyle(int32_t index, bool raw);
    int32_t AddPoint(const KTIntPoint& p) { return m_points.Add(p); }
    // Stamps the edge with the current selections and group.
    void AddStyledEdge(const KTRenderEdge& e);
    // Keeps the edge's own style indices; only the group is stamped.
    void AddEdge(const KTRenderEdge& e);
    // The style at 1-based position n, null outside.
    KTFillStyle* GetFillStyle(int32_t n) const;
    KTLineStyle* GetLineStyle(int32_t n) const;
    // Copies of the group's edges with the caller's style indices again.
    void CollectGroupEdges(KTRenderEdgeList& out, uint16_t group) const;
    void CollectGroupFillStyles(KTPtrArray& out, uint16_t group) const;
    void CollectGroupLineStyles(KTPtrArray& out, uint16_t group) const;
    void ComputeEdgeAngles() { ::ComputeEdgeAngles(m_points, m_edges); }
    // Once the shape is complete: gives back what its point array and index maps hold beyond their
    // counts (adding more later grows them again).
    void FreeExtra();

    bool Render(KTRenderer& movie, const KTFixedMatrix& matrix, const KTColorTransform* cx, int32_t depth,
                int32_t clipLayer) override;

    KTPointArray m_points; // scaled twips
    KTRenderEdgeList m_edges{64};
    KTFillStyleArray m_fillStyles;
    KTLineStyleArray m_lineStyles;
    KTIntArray m_fillIndexMap; // caller's index -> position
    KTIntArray m_lineIndexMap;
    KTIntArray m_fillPositionMap; // position -> caller's index
    KTIntArray m_linePositionMap;
    int32_t m_fill0 = -1;
    int32_t m_fill1 = -1;
    int32_t m_line = -1;
    uint16_t m_styleGroup = 0;
    bool m_groupPending = false;

private:
    void StartStyle();
};

// Definitions by character id. The dictionary owns them; one that is replaced under its id is kept
// (display entries may still show it) and deleted with the rest.
class KTRenderDictionary {
public:
    KTRenderDictionary() : m_map(10) {}
    KTRenderDictionary(const KTRenderDictionary&) = delete;
    KTRenderDictionary& operator=(const KTRenderDictionary&) = delete;
    virtual ~KTRenderDictionary() { RemoveAll(); }

    void SetAt(int32_t id, KTRenderDefinition* def);
    KTRenderDefinition* Lookup(int32_t id) const;
    void RemoveAll();
    void ClearWrittenFlags();
    KTPosition GetStartPosition() const { return m_map.GetStartPosition(); }
    // The next (id, definition) pair in hash order.
    KTRenderDefinition* GetNextDefinition(KTPosition& position, int32_t& id) const;
    int GetCount() const { return m_map.GetCount(); }
    // Whether a lookup found nothing since the flag was last cleared: a definition added later under
    // that id changes what a replay of earlier frames shows.
    bool HadMissingLookup() const { return m_missingLookup; }
    // Whether a definition is stored under id (not counted as a lookup).
    bool Contains(int32_t id) const;
    void ClearMissingLookup() { m_missingLookup = false; }

private:
    KTMapDWordToPtr m_map;
    mutable bool m_missingLookup = false;
    std::vector<KTRenderDefinition*> m_replaced;
};
