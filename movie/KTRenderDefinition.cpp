/*
 * Builds and keeps the shapes and sprites of a movie and steps sprite timelines. A shape is filled
 * in order: styles are added, then selected, then edges are stamped with the selection and the
 * current style group; the collecting methods later hand back one group with the caller's own
 * style numbers. A sprite has one current frame, which both frame building and playback use. The
 * dictionary owns definitions by id and deletes replaced ones only in RemoveAll.
 */
#include "movie/KTRenderDefinition.h"

#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderer.h"

bool KTRenderDefinition::Render(KTRenderer&, const KTFixedMatrix&, const KTColorTransform*, int32_t,
                                int32_t) {
    return true;
}

int32_t KTRenderDefinition::SelectFrame(KTRenderer&, KTRenderDisplayEntry&, int32_t frame) {
    return frame;
}

// Sprites.

KTRenderSpriteDef::KTRenderSpriteDef(int32_t id, int32_t frameCount) : KTRenderDefinition(id) {
    m_type = kSprite;
    SetFrameCount(frameCount);
}

KTRenderSpriteDef::~KTRenderSpriteDef() {
    RemoveAllFrames();
}

void KTRenderSpriteDef::SetFrameCount(int32_t n) {
    RemoveAllFrames();
    if (n > 0) {
        m_frames.SetSize(n);
        for (int32_t i = 0; i < n; ++i)
            m_frames[i] = new KTRenderFrame();
    }
    // RemoveAllFrames left -1 here. With n of 0 or less the index is 0 yet no frame exists, so
    // GetCurrentFrame answers null.
    m_currentFrame = 0;
}

void KTRenderSpriteDef::RemoveAllFrames() {
    for (int32_t i = 0; i < m_frames.GetSize(); ++i)
        delete static_cast<KTRenderFrame*>(m_frames[i]);
    m_frames.SetSize(0);
    m_currentFrame = -1;
}

KTRenderFrame* KTRenderSpriteDef::GetFrame(int32_t index) const {
    if (index < 0 || index >= m_frames.GetSize())
        return nullptr;
    return static_cast<KTRenderFrame*>(m_frames[index]);
}

void KTRenderSpriteDef::SetFrameLabel(const char* text) {
    if (KTRenderFrame* frame = GetCurrentFrame())
        frame->m_label = text;
}

void KTRenderSpriteDef::AddControlTag(const KTRenderControlTag& tag, bool atHead) {
    // With the current index outside the frames, as after AdvanceFrame passes the last one, the
    // tag is silently dropped.
    if (KTRenderFrame* frame = GetCurrentFrame())
        frame->AddTag(tag, atHead);
}

int32_t KTRenderSpriteDef::SelectFrame(KTRenderer& movie, KTRenderDisplayEntry& entry, int32_t frame) {
    if (m_frames.GetSize() == 0)
        return -1;
    // With 3 frames, 2 stays 2 while 3 and -1 both become 0. The index lives in the definition, so
    // display entries showing the same sprite share it, and a later AddControlTag writes to this
    // frame.
    m_currentFrame = (frame > m_frames.GetSize() - 1 || frame < 0) ? 0 : frame;
    // The root timeline's own entry is no parent: what it places sits at the tags' depths.
    KTRenderDisplayEntry* parent =
        (entry.m_parent == nullptr && m_id == KTRenderer::kRootId) ? nullptr : &entry;
    GetFrame(m_currentFrame)->Apply(movie, parent);
    return m_currentFrame;
}

// Shapes.

KTRenderShapeDef::KTRenderShapeDef(int32_t id, const KTIntRect& bounds) : KTRenderDefinition(id) {
    m_type = kShape;
    m_bounds = bounds;
    // Slot 0 starts as -1, so the caller's index 0 selects no style until one is added under it.
    for (KTIntArray* map : {&m_fillIndexMap, &m_lineIndexMap, &m_fillPositionMap, &m_linePositionMap})
        map->SetAtGrow(0, -1);
}

KTRenderShapeDef::~KTRenderShapeDef() {
    m_fillStyles.DeleteAll();
    m_lineStyles.DeleteAll();
}

void KTRenderShapeDef::FreeExtra() {
    m_points.FreeExtra();
    for (KTIntArray* map : {&m_fillIndexMap, &m_lineIndexMap, &m_fillPositionMap, &m_linePositionMap})
        map->FreeExtra();
}

void KTRenderShapeDef::StartStyle() {
    // The group advances only on the first style after an edge: fill, edge, line, fill, edge gives
    // groups 0, 0, 1, 1, 1.
    if (m_groupPending) {
        ++m_styleGroup;
        m_groupPending = false;
    }
}

namespace {

// map[at] := value, growing the map with -1 entries.
void MapSet(KTIntArray& map, int32_t at, int32_t value) {
    if (at < 0)
        return;
    // Fills the gap first: setting slot 4 of a one-entry map adds -1 at 1, 2 and 3, so unused
    // indices read as no style.
    while (map.GetSize() < at)
        map.Add(-1);
    map.SetAtGrow(at, value);
}

int32_t MapGet(const KTIntArray& map, int32_t at) {
    return at >= 0 && at < map.GetSize() ? map[at] : -1;
}

} // namespace

void KTRenderShapeDef::AddFillStyle(int32_t index, const KTFillStyle& style) {
    KTFillStyle* clone = style.Clone();
    StartStyle();
    clone->m_group = m_styleGroup;
    const int32_t position = m_fillStyles.Add(clone);
    if (clone->IsGradient())
        static_cast<KTFillStyleGradient*>(clone)->BuildRamp();
    // Reusing an index points it at the newest position, but the reverse map keeps the old one:
    // index 1 added at positions 0 and 3 maps to 3, while 0 and 3 both map back to 1. Edges
    // stamped earlier thus keep their style.
    MapSet(m_fillIndexMap, index, position);
    MapSet(m_fillPositionMap, position, index);
}

void KTRenderShapeDef::AddLineStyle(int32_t index, const KTLineStyle& style) {
    auto* copy = new KTLineStyle(style);
    StartStyle();
    copy->m_group = m_styleGroup;
    const int32_t position = m_lineStyles.Add(copy);
    MapSet(m_lineIndexMap, index, position);
    MapSet(m_linePositionMap, position, index);
}

void KTRenderShapeDef::SelectFillStyle(int32_t side, int32_t index, bool raw) {
    // Raw 3 gives position 2, and raw 0 gives -1, no style.
    const int32_t value = raw ? index - 1 : MapGet(m_fillIndexMap, index);
    (side == 0 ? m_fill0 : m_fill1) = value;
}

void KTRenderShapeDef::SelectLineStyle(int32_t index, bool raw) {
    m_line = raw ? index - 1 : MapGet(m_lineIndexMap, index);
}

void KTRenderShapeDef::AddStyledEdge(const KTRenderEdge& e) {
    KTRenderEdge copy(e);
    copy.m_fillStyle0 = m_fill0;
    copy.m_fillStyle1 = m_fill1;
    copy.m_lineStyle = m_line;
    copy.m_styleGroup = int16_t(m_styleGroup);
    m_groupPending = true;
    m_edges.AddTail(copy);
}

void KTRenderShapeDef::AddEdge(const KTRenderEdge& e) {
    KTRenderEdge copy(e);
    copy.m_styleGroup = int16_t(m_styleGroup);
    m_groupPending = true;
    m_edges.AddTail(copy);
}

KTFillStyle* KTRenderShapeDef::GetFillStyle(int32_t n) const {
    return m_fillStyles.GetStyle(n - 1);
}

KTLineStyle* KTRenderShapeDef::GetLineStyle(int32_t n) const {
    return m_lineStyles.GetStyle(n - 1);
}

void KTRenderShapeDef::CollectGroupEdges(KTRenderEdgeList& out, uint16_t group) const {
    for (const KTRenderEdgeList::Node* n = m_edges.GetHead(); n; n = n->m_next) {
        // The edge stores the group as a signed 16-bit value; the cast undoes that, so group
        // 40000, stored as -25536, still matches.
        if (uint16_t(n->m_edge.m_styleGroup) != group)
            continue;
        KTRenderEdge copy(n->m_edge);
        // Positions turn back into the caller's indices in the copy only; a negative one means no
        // style and is left alone.
        if (copy.m_fillStyle0 >= 0)
            copy.m_fillStyle0 = MapGet(m_fillPositionMap, copy.m_fillStyle0);
        if (copy.m_fillStyle1 >= 0)
            copy.m_fillStyle1 = MapGet(m_fillPositionMap, copy.m_fillStyle1);
        if (copy.m_lineStyle >= 0)
            copy.m_lineStyle = MapGet(m_linePositionMap, copy.m_lineStyle);
        out.AddTail(copy);
    }
}

void KTRenderShapeDef::CollectGroupFillStyles(KTPtrArray& out, uint16_t group) const {
    for (int i = 0; i < m_fillStyles.GetSize(); ++i) {
        KTFillStyle* style = m_fillStyles.GetStyle(i);
        // The shape still owns the style: out receives the bare pointer after whatever it already
        // holds.
        if (style && style->m_group == group)
            out.SetAtGrow(out.GetSize(), style);
    }
}

void KTRenderShapeDef::CollectGroupLineStyles(KTPtrArray& out, uint16_t group) const {
    for (int i = 0; i < m_lineStyles.GetSize(); ++i) {
        KTLineStyle* style = m_lineStyles.GetStyle(i);
        if (style && style->m_group == group)
            out.SetAtGrow(out.GetSize(), style);
    }
}

// Dictionary.

void KTRenderDictionary::SetAt(int32_t id, KTRenderDefinition* def) {
    void* old = nullptr;
    // The old definition is parked, not deleted. Storing the same pointer again must not park it,
    // or RemoveAll would delete it twice.
    if (m_map.Lookup(uint32_t(id), old) && old && old != def)
        m_replaced.push_back(static_cast<KTRenderDefinition*>(old));
    m_map[uint32_t(id)] = def;
}

KTRenderDefinition* KTRenderDictionary::Lookup(int32_t id) const {
    void* value = nullptr;
    if (!m_map.Lookup(uint32_t(id), value) || !value)
        m_missingLookup = true;
    return static_cast<KTRenderDefinition*>(value);
}

bool KTRenderDictionary::Contains(int32_t id) const {
    void* value = nullptr;
    return m_map.Lookup(uint32_t(id), value) && value;
}

void KTRenderDictionary::RemoveAll() {
    for (KTPosition pos = m_map.GetStartPosition(); pos;) {
        uint32_t key;
        void* value;
        m_map.GetNextAssoc(pos, key, value);
        delete static_cast<KTRenderDefinition*>(value);
    }
    m_map.RemoveAll();
    // The loop above walks the map alone, so parked definitions need their own pass.
    for (KTRenderDefinition* def : m_replaced)
        delete def;
    m_replaced.clear();
}

void KTRenderDictionary::ClearWrittenFlags() {
    for (KTPosition pos = m_map.GetStartPosition(); pos;) {
        uint32_t key;
        void* value;
        m_map.GetNextAssoc(pos, key, value);
        if (value)
            static_cast<KTRenderDefinition*>(value)->m_flags &= uint16_t(~KTRenderDefinition::kWritten);
    }
}

KTRenderDefinition* KTRenderDictionary::GetNextDefinition(KTPosition& position, int32_t& id) const {
    uint32_t key;
    void* value;
    // Moves position on, so callers loop from GetStartPosition until it is null. The cast below
    // brings a negative id back: -1 is keyed as 0xFFFFFFFF.
    m_map.GetNextAssoc(position, key, value);
    id = int32_t(key);
    return static_cast<KTRenderDefinition*>(value);
}
