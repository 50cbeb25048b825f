/*
 * Keeps a movie's definitions and plays its frames through one display list and one rasteriser.
 * Definitions are built one at a time: a Begin call enters a new one in the dictionary and makes
 * it m_building, the Add calls act on it if m_buildState matches, and the End call returns to the
 * root timeline. Rendering a frame steps the display list forward from the nearest usable state,
 * then draws it if asked. Edits therefore have to drop the remembered replay state and the
 * checkpoints they make stale, which is the job of the Touch calls.
 */
#include "movie/KTRenderer.h"

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderEdge.h"

#include <memory>

// The dictionary is attached before Reset, because Reset already places the root and the
// background in the display list.
KTRenderer::KTRenderer() {
    m_displayList.SetDictionary(&m_dictionary);
    Reset();
    m_rasterizer.SetSupersampling(4);
    m_nextCharacterId = 1;
}

// Display entries point at definitions, so the list is emptied before the dictionary. Reset keeps
// the same order.
KTRenderer::~KTRenderer() {
    m_displayList.RemoveAll();
    m_dictionary.RemoveAll();
}

// Starts an empty movie but keeps its frame count, movie rectangle and background colour. The
// count is read first, while the old root is still in the dictionary.
void KTRenderer::Reset() {
    const int32_t frames = m_root ? m_root->GetFrameCount() : 0;
    m_displayList.RemoveAll();
    m_dictionary.RemoveAll();
    m_root = new KTRenderSpriteDef(kRootId, frames);
    m_dictionary.SetAt(kRootId, m_root);
    m_building = m_root;
    m_buildState = kBuildTimeline;

    // The background's whole outline is one vertical edge on its left side; no edge is added on
    // the right to close it.
    const KTIntRect bounds(-kBackgroundExtent, -kBackgroundExtent, kBackgroundExtent, kBackgroundExtent);
    m_background = new KTRenderShapeDef(kBackgroundId, bounds);
    m_background->AddFillStyle(0, KTFillStyleColor(m_backgroundColor));
    KTRenderEdge edge;
    edge.m_start = uint32_t(m_background->AddPoint(KTIntPoint(-kBackgroundExtent, -kBackgroundExtent)));
    edge.m_end = uint32_t(m_background->AddPoint(KTIntPoint(-kBackgroundExtent, kBackgroundExtent)));
    m_background->AddEdge(edge);
    m_dictionary.SetAt(kBackgroundId, m_background);

    ResetDisplayList();
    m_scale = 1.0;
    m_displayList.m_changed = m_movieRect;
    m_nextCharacterId = 1;
    Touch();
}

void KTRenderer::ResetDisplayList() {
    m_displayList.RemoveAll();
    KTRenderPlaceObject root(kRootId, -1, KTFixedMatrix());
    m_displayList.Place(root, *this, nullptr);
    KTRenderPlaceObject background(kBackgroundId, kBackgroundDepth, KTFixedMatrix());
    m_displayList.Place(background, *this, nullptr);
}

// Without a view or a movie rectangle the supersampled view becomes empty and m_viewMatrix keeps
// its last value. Otherwise the movie is fitted to the view in sub-pixels: at supersampling 4, a
// 550 × 400 view gives a target of 2200 × 1600.
void KTRenderer::UpdateViewMatrix() {
    m_supersampledView = KTIntRect();
    const bool noView =
        m_viewPixels.xmax - m_viewPixels.xmin == 0 && m_viewPixels.ymax - m_viewPixels.ymin == 0;
    const bool noMovie = m_movieRect.xmax - m_movieRect.xmin == 0 && m_movieRect.ymax - m_movieRect.ymin == 0;
    if (noView || noMovie)
        return;
    const int s = m_rasterizer.GetSupersampling();
    m_supersampledView =
        KTIntRect(m_viewPixels.xmin * s, m_viewPixels.ymin * s, m_viewPixels.xmax * s, m_viewPixels.ymax * s);
    m_viewMatrix.FitRect(m_movieRect, m_supersampledView);
}

// A refused rectangle leaves the old view untouched. The sides are taken in 64 bits so that the
// subtraction cannot wrap, and a view of zero area is accepted.
bool KTRenderer::SetViewRect(const KTIntRect& pixels) {
    const int64_t w = int64_t(pixels.xmax) - pixels.xmin, h = int64_t(pixels.ymax) - pixels.ymin;
    if (w < 0 || h < 0 || w * h > kMaxViewPixels)
        return false;
    m_viewPixels = pixels;
    // The same rectangle in twips, 20 to a pixel.
    m_viewRect = KTIntRect(pixels.xmin * 20, pixels.ymin * 20, pixels.xmax * 20, pixels.ymax * 20);
    m_rasterizer.SetViewSize(int(w), int(h));
    RedrawView();
    return true;
}

void KTRenderer::SetMovieRect(const KTIntRect& twips) {
    m_movieRect = twips;
    m_displayList.m_changed = twips;
    UpdateViewMatrix();
    Touch();
}

// Scales below 1 are raised to 1, so the factor shapes are drawn with is at least 65536 in 16.16.
void KTRenderer::SetScale(double scale) {
    m_scale = scale < 1.0 ? 1.0 : scale;
    Touch();
}

// The colour is also stored in the renderer because Reset builds a new background from it.
void KTRenderer::SetBackgroundColor(uint32_t color) {
    m_backgroundColor = color;
    if (m_background) {
        if (KTFillStyle* fill = m_background->GetFillStyle(1))
            if (fill->IsSolid())
                static_cast<KTFillStyleColor*>(fill)->m_color = KTColorRGBA(color);
    }
}

void KTRenderer::SetFrameCount(int32_t n) {
    if (m_root)
        m_root->SetFrameCount(n);
    Touch();
}

int32_t KTRenderer::GetFrameCount() const {
    return m_root ? m_root->GetFrameCount() : 0;
}

int32_t KTRenderer::GetCurrentFrame() const {
    return m_root ? m_root->GetCurrentFrameIndex() : -1;
}

// m_building has only the base type, so m_buildState is what makes the downcast valid; the two
// must change together. With no shape open this gives null, and the shape calls then report false
// or -1 and change nothing.
KTRenderShapeDef* KTRenderer::OpenShape() const {
    return m_buildState == kBuildShape ? static_cast<KTRenderShapeDef*>(m_building) : nullptr;
}

// The root and a sprite share one build state, so this returns whichever is being filled. It is
// null while a shape or a bitmap is open.
KTRenderSpriteDef* KTRenderer::OpenTimeline() const {
    return m_buildState == kBuildTimeline ? static_cast<KTRenderSpriteDef*>(m_building) : nullptr;
}

// TouchForDefinition has to run before SetAt: afterwards the id would be found in the dictionary
// even when it is new. Begin calls do not nest; a definition still open is simply no longer the
// current one.
bool KTRenderer::BeginShape(int32_t id, const KTIntRect& bounds) {
    TouchForDefinition(id);
    auto* shape = new KTRenderShapeDef(id, bounds);
    m_dictionary.SetAt(id, shape);
    m_building = shape;
    m_buildState = kBuildShape;
    return true;
}

bool KTRenderer::AddShapeFillStyle(int32_t index, const KTFillStyle& style) {
    KTRenderShapeDef* shape = OpenShape();
    if (!shape)
        return false;
    shape->AddFillStyle(index, style);
    return true;
}

bool KTRenderer::AddShapeLineStyle(int32_t index, const KTLineStyle& style) {
    KTRenderShapeDef* shape = OpenShape();
    if (!shape)
        return false;
    shape->AddLineStyle(index, style);
    return true;
}

bool KTRenderer::SelectShapeFillStyle(int32_t side, int32_t index, bool raw) {
    KTRenderShapeDef* shape = OpenShape();
    if (!shape)
        return false;
    shape->SelectFillStyle(side, index, raw);
    return true;
}

bool KTRenderer::SelectShapeLineStyle(int32_t index, bool raw) {
    KTRenderShapeDef* shape = OpenShape();
    if (!shape)
        return false;
    shape->SelectLineStyle(index, raw);
    return true;
}

int32_t KTRenderer::AddShapePoint(const KTIntPoint& p) {
    KTRenderShapeDef* shape = OpenShape();
    return shape ? shape->AddPoint(p) : -1;
}

// The points are appended in order, so point i of the array gets index first + i. A count of zero
// returns the index the next point would get.
int32_t KTRenderer::AddShapePoints(const KTIntPoint* p, int32_t count) {
    KTRenderShapeDef* shape = OpenShape();
    if (!shape)
        return -1;
    const int32_t first = shape->m_points.GetCount();
    for (int32_t i = 0; i < count; ++i)
        shape->AddPoint(p[i]);
    return first;
}

bool KTRenderer::AddShapeStyledEdge(const KTRenderEdge& e) {
    KTRenderShapeDef* shape = OpenShape();
    if (!shape)
        return false;
    shape->AddStyledEdge(e);
    return true;
}

bool KTRenderer::AddShapeEdge(const KTRenderEdge& e) {
    KTRenderShapeDef* shape = OpenShape();
    if (!shape)
        return false;
    shape->AddEdge(e);
    return true;
}

bool KTRenderer::EndShape() {
    if (m_buildState != kBuildShape)
        return false;
    static_cast<KTRenderShapeDef*>(m_building)->FreeExtra();
    m_building = m_root;
    m_buildState = kBuildTimeline;
    return true;
}

// The returned bitmap lives inside the definition, so it can still be used after EndBitmap, as
// PlaceBitmap does, but not after the definition is gone.
KTMemoryDIB* KTRenderer::BeginBitmap(int32_t id) {
    TouchForDefinition(id);
    auto* bitmap = new KTRenderBitmapDef(id);
    m_dictionary.SetAt(id, bitmap);
    m_building = bitmap;
    m_buildState = kBuildBitmap;
    return &bitmap->m_bitmap;
}

bool KTRenderer::EndBitmap() {
    if (m_buildState != kBuildBitmap)
        return false;
    m_building = m_root;
    m_buildState = kBuildTimeline;
    return true;
}

bool KTRenderer::BeginSprite(int32_t id, int32_t frameCount) {
    TouchForDefinition(id);
    auto* sprite = new KTRenderSpriteDef(id, frameCount);
    m_dictionary.SetAt(id, sprite);
    m_building = sprite;
    m_buildState = kBuildTimeline;
    return true;
}

// The root is in the timeline state too, so this also returns 1 when no sprite was begun. It
// returns 0 only while a shape or a bitmap is open.
int KTRenderer::EndSprite() {
    if (m_buildState != kBuildTimeline)
        return 0;
    m_building = m_root;
    return 1;
}

bool KTRenderer::AddControlTag(const KTRenderControlTag& tag, bool atHead) {
    KTRenderSpriteDef* timeline = OpenTimeline();
    if (!timeline)
        return false;
    // A tag on the root goes to its current build frame, so earlier frames stay valid. A sprite
    // may be on show in any frame of the root, so no such limit is known for it.
    if (timeline == m_root)
        TouchFrom(m_root->GetCurrentFrameIndex());
    else
        Touch();
    timeline->AddControlTag(tag, atHead);
    return true;
}

bool KTRenderer::SetFrameLabel(const char* text) {
    KTRenderSpriteDef* timeline = OpenTimeline();
    if (!timeline)
        return false;
    timeline->SetFrameLabel(text);
    return true;
}

bool KTRenderer::NextFrame() {
    KTRenderSpriteDef* timeline = OpenTimeline();
    if (!timeline)
        return false;
    timeline->AdvanceFrame();
    // Moving the root timeline's build frame changes no frame's content.
    if (timeline != m_root)
        Touch();
    return true;
}

bool KTRenderer::SetCharacterName(const char* text, int32_t id) {
    KTRenderDefinition* def = m_dictionary.Lookup(id);
    if (!def)
        return false;
    def->m_name = text;
    return true;
}

// Drops the state that frame k and later ones depend on. With k = 10, a replay at 12 and
// checkpoints at 7 and 15, the replay and checkpoint 15 go and 7 stays. Checkpoints are in
// ascending order, so taking them off the back is enough. A k outside the movie falls back to
// Touch.
void KTRenderer::TouchFrom(int32_t k) {
    if (k < 0 || k >= GetFrameCount()) {
        Touch();
        return;
    }
    if (m_replayFrame >= k)
        m_replayFrame = -1;
    while (!m_checkpoints.empty() && m_checkpoints.back().frame >= k)
        m_checkpoints.pop_back();
}

// A new id that nothing has looked up in vain cannot alter frames already replayed, so the saved
// state is kept. A replaced id, or an earlier failed lookup, can.
void KTRenderer::TouchForDefinition(int32_t id) {
    if (m_dictionary.HadMissingLookup() || m_dictionary.Contains(id))
        Touch();
}

// Saves the state after the given frame. Frames at or before the last checkpoint are skipped,
// which keeps the list ascending without duplicates; TouchFrom and the search in RenderFrame rely
// on that. The current frame of each sprite is saved beside the display list, the root's included,
// since it is in the dictionary.
void KTRenderer::SaveCheckpoint(int32_t frame) {
    if (!m_checkpoints.empty() && m_checkpoints.back().frame >= frame)
        return;
    Checkpoint c;
    c.frame = frame;
    c.changed = m_displayList.m_changed;
    m_displayList.Save(c.entries, c.parents);
    for (KTPosition pos = m_dictionary.GetStartPosition(); pos;) {
        int32_t id;
        KTRenderDefinition* def = m_dictionary.GetNextDefinition(pos, id);
        if (def && def->m_type == KTRenderDefinition::kSprite) {
            auto* sprite = static_cast<KTRenderSpriteDef*>(def);
            c.spriteFrames.emplace_back(sprite, sprite->GetCurrentFrameIndex());
        }
    }
    // Definitions replaced under their id may still be shown.
    for (const KTRenderDisplayEntry& e : c.entries)
        if (e.m_definition && e.m_definition->m_type == KTRenderDefinition::kSprite) {
            // A sprite that is both in the dictionary and on display is recorded twice with the
            // same frame, so restoring it twice gives the same result.
            auto* sprite = static_cast<KTRenderSpriteDef*>(e.m_definition);
            c.spriteFrames.emplace_back(sprite, sprite->GetCurrentFrameIndex());
        }
    m_checkpoints.push_back(std::move(c));
}

void KTRenderer::RestoreCheckpoint(size_t index) {
    const Checkpoint& c = m_checkpoints[index];
    m_displayList.Restore(c.entries, c.parents);
    // Set after Restore, so that the saved rectangle replaces whatever Restore left there.
    m_displayList.m_changed = c.changed;
    for (const auto& [sprite, frame] : c.spriteFrames)
        sprite->SetCurrentFrameIndex(frame);
}

// Returns the drawn area in view pixels, or an empty rectangle when draw is false. Example with
// the list at frame 20 and checkpoints at 15 and 31: frame 25 steps on from 20, frame 18 restores
// 15 and steps from there, and frame 33 restores 31.
KTIntRect KTRenderer::RenderFrame(int32_t n, bool draw) {
    // The display list after frame k equals a replay from the first frame through k, so frame n is
    // reached by stepping on from the latest state at or before it: the present one, a checkpoint, or
    // an empty list. The changed rectangle is carried as the replay would have collected it.
    int32_t from = -1; // the frame the display list holds when stepping starts
    int checkpoint = -1;
    for (size_t i = 0; i < m_checkpoints.size() && m_checkpoints[i].frame <= n; ++i)
        checkpoint = int(i);
    // The present state cannot step back, so it serves only for its own frame or later ones. On a
    // tie with a checkpoint it wins, which saves a restore.
    if (m_replayFrame >= 0 && n >= m_replayFrame &&
        (checkpoint < 0 || m_checkpoints[size_t(checkpoint)].frame <= m_replayFrame)) {
        from = m_replayFrame;
        // RedrawView overwrites the changed rectangle, so the one remembered from the replay is
        // put back.
        m_displayList.m_changed = m_replayChanged;
    } else if (checkpoint >= 0) {
        from = m_checkpoints[size_t(checkpoint)].frame;
        RestoreCheckpoint(size_t(checkpoint));
    } else {
        // from stays -1 here, so stepping begins with frame 0.
        m_displayList.m_changed = m_movieRect;
        ResetDisplayList();
    }
    m_rasterizer.StartFrame();
    // Steps to frame n - 1 (with checkpoints on the way), then to n.
    for (int32_t f = from + 1; f < n; ++f) {
        m_displayList.Step(*this);
        // Taken after the step, so the checkpoint includes frame f. An interval of 16 would give
        // frames 15, 31, 47 and so on.
        if (f % kCheckpointInterval == kCheckpointInterval - 1)
            SaveCheckpoint(f);
    }
    KTIntRect r;
    if (draw) {
        UpdateViewMatrix();
        // When the list already holds frame n there is nothing to step, and the frame is only
        // drawn again.
        if (from < n)
            m_displayList.Advance(*this);
        // Recorded before Draw, so that nothing drawing does to the changed rectangle is carried
        // into later frames.
        m_replayFrame = n;
        m_replayChanged = m_displayList.m_changed;
        r = m_displayList.Draw(*this);
        m_rasterizer.FinishFrame();
    } else {
        if (from < n)
            m_displayList.Step(*this);
        m_replayFrame = n;
        m_replayChanged = m_displayList.m_changed;
        r = KTIntRect();
    }
    const int s = m_rasterizer.GetSupersampling();
    return KTIntRect(r.xmin / s, r.ymin / s, r.xmax / s, r.ymax / s);
}

// Draws the display list as it stands, without stepping. m_replayFrame and m_replayChanged are
// left alone, so the next RenderFrame can still continue from the same frame.
KTIntRect KTRenderer::RedrawView() {
    m_rasterizer.StartFrame();
    UpdateViewMatrix();
    KTFixedMatrix inverse = m_viewMatrix;
    inverse.Invert();
    m_displayList.m_changed = inverse.TransformRect(m_viewRect);
    const KTIntRect r = m_displayList.Draw(*this);
    m_rasterizer.FinishFrame();
    const int s = m_rasterizer.GetSupersampling();
    return KTIntRect(r.xmin / s, r.ymin / s, r.xmax / s, r.ymax / s);
}

// Shows an image for one frame of the root timeline, as a bitmap-filled rectangle, and draws frame
// n. It works on a copy, so cropping leaves the caller's image alone; x and y receive the crop
// offset and stay 0 without cropping. A failed crop returns before the movie is changed.
bool KTRenderer::PlaceBitmap(const KTMemoryDIB& image, int32_t n, bool crop) {
    KTMemoryDIB copy(image);
    int32_t x = 0, y = 0;
    if (!crop) {
        copy.UpdateAlphaFlag();
    } else if (!copy.CropToContent(x, y)) {
        return false;
    }
    RenderFrame(n, false);
    if (!copy.IsValid())
        return false;

    const int32_t bitmapId = m_nextCharacterId++;
    KTMemoryDIB* pixels = BeginBitmap(bitmapId);
    pixels->CopyFrom(copy);
    // Only the alpha bit is taken from the copy; the other format flags stay as CopyFrom left
    // them. The fill's transparency below is read from this bit.
    const uint32_t flags = pixels->GetFormatFlags() & ~KTMemoryDIB::kFormatAlpha;
    pixels->SetFormatFlags(copy.HasAlpha() ? flags | KTMemoryDIB::kFormatAlpha : flags);
    EndBitmap();

    const int32_t shapeId = m_nextCharacterId++;
    const int32_t w = pixels->GetWidth(), h = pixels->GetHeight();
    // Twips, with a margin of one twip on each side. A 100 × 50 image at (10, 5) gets 199, 99,
    // 2201, 1101.
    const KTIntRect bounds(20 * x - 1, 20 * y - 1, 20 * (w + x) + 1, 20 * (h + y) + 1);
    BeginShape(shapeId, bounds);
    // In the fill's matrix 0x140000 is 20.0 in 16.16, so one bitmap pixel covers 20 twips, one
    // view pixel's worth.
    KTFillStyleBitmap fill;
    fill.m_fillType = KTFillStyleBitmap::kClipped;
    fill.m_bitmap = pixels;
    fill.m_bitmapId = bitmapId;
    // The image's first row at the shape's top edge: one pixel higher would lose that row and repeat
    // the last one below it.
    fill.m_matrix = KTFixedMatrix(0x140000, 0, 0, 0x140000, bounds.xmin, bounds.ymin);
    fill.m_transparent = pixels->HasAlpha();
    AddShapeFillStyle(0, fill);
    // Only side 1 is filled; -1 selects no fill for the other side and no line, so the rectangle
    // has no outline.
    SelectShapeFillStyle(1, 0, false);
    SelectShapeFillStyle(0, -1, false);
    SelectShapeLineStyle(-1, false);
    const KTIntPoint corners[4] = {KTIntPoint(bounds.xmin, bounds.ymin), KTIntPoint(bounds.xmax, bounds.ymin),
                                   KTIntPoint(bounds.xmax, bounds.ymax),
                                   KTIntPoint(bounds.xmin, bounds.ymax)};
    const int32_t first = AddShapePoints(corners, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(first + i);
        // The modulo joins the last corner to the first: 0–1, 1–2, 2–3, 3–0.
        e.m_end = uint32_t(first + (i + 1) % 4);
        AddShapeStyledEdge(e);
    }
    EndShape();

    // EndShape made the root current again, so this tag and the removal go to the root even if a
    // sprite was open when the call began.
    AddControlTag(KTRenderPlaceObject(shapeId, 1, KTFixedMatrix()), false);
    NextFrame();
    // Put at the head of the next frame, so that the removal runs before the tags already there
    // and an object they place at depth 1 is not taken away.
    AddControlTag(KTRenderRemoveObject(1), true);
    RenderFrame(n, true);
    return true;
}
