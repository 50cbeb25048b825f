// The conversion of a loaded movie into the host's timeline: layers for the depths used, a key-frame
// span per placement of a shape, and a host shape per style group.

#include "importer_plugin/KLVTPlugInInterface.h"

#include "movie/KTFillStyle.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"

#include <algorithm>

namespace {

// Passing this test is what lets callers cast the tag to KTRenderPlaceObject, so both codes must
// stay tied to that type. A null tag answers false, which spares the callers a check of their own.
bool IsPlace(const KTRenderControlTag* tag) {
    return tag && (tag->GetCode() == 4 || tag->GetCode() == KTRenderControlTag::kPlaceObject);
}

// The counterpart of IsPlace for casts to KTRenderRemoveObject; null answers false here too.
bool IsRemove(const KTRenderControlTag* tag) {
    return tag && (tag->GetCode() == 5 || tag->GetCode() == KTRenderControlTag::kRemoveObject);
}

// Depths count from 1 while the layer table counts from 0, so depth 1 uses slot 0 and depth
// kLayerCount the last one. Depth 0 and anything above the limit must be turned away before the
// table is indexed with depth - 1.
bool HasSlot(int32_t depth) {
    return depth >= 1 && depth <= KLVTPlugInInterface::kLayerCount;
}

// The number alone is not enough for a cast: ConvertDefinition still confirms the class with
// dynamic_cast.
bool IsShapeType(int16_t type) {
    return type == 2 || type == 22 || type == 32;
}

MFIColor HostColor(const KTColorRGBA& c) {
    MFIColor color;
    color.red = c.red, color.green = c.green, color.blue = c.blue, color.alpha = c.alpha;
    return color;
}

// The six values are copied as they are, without scaling; m_b goes to skew0 and m_c to skew1.
// ConvertShape overwrites the two translations afterwards, gradients keep them.
MFIMatrix HostMatrix(const KTFixedMatrix& m) {
    MFIMatrix matrix;
    matrix.scaleX = m.m_a, matrix.skew0 = m.m_b, matrix.skew1 = m.m_c, matrix.scaleY = m.m_d;
    matrix.translateX = m.m_tx, matrix.translateY = m.m_ty;
    return matrix;
}

// Keeps the low 32 bits, so a result outside the int32_t range wraps round instead of overflowing
// in signed arithmetic: 2147483648 becomes -2147483648.
int32_t Wrap(int64_t v) {
    return int32_t(uint32_t(uint64_t(v)));
}

} // namespace

// Runs in a fixed order: mark the depths in use, create their layers, then fill the frames. The
// result starts as kImported and is only overwritten on failure or cancel, so m_result tells the
// two kinds of false apart.
bool KLVTPlugInInterface::ConvertMovie(KTRenderer& movie) {
    m_result = kImported;
    m_handled.clear();
    if (!m_layerTable || !m_dialogModule || !m_frameModule || !m_layerModule || !m_shapeModule) {
        m_result = kFailed;
        return false;
    }
    // Must come before the layers are created, as it clears the slots and sets both the used flags
    // and m_frameCount that the later steps depend on.
    MarkUsedLayers(movie);
    for (int i = 0; i < m_layerCount; ++i)
        if (!CreateLayer(m_layerTable[i]))
            return false;
    uint32_t value = 0;
    m_layerModule->GetCurrentLayer(&value, m_timeline);
    return ConvertFrames(movie);
}

// Resets both layer tables, then scans every frame of the root timeline for placements. Only the
// root is scanned, so depths used inside nested sprites claim no layer. Without a root the frame
// count is 0 and the later frame loops do nothing.
void KLVTPlugInInterface::MarkUsedLayers(KTRenderer& movie) {
    for (KLVTLayerSlot* table :
         {const_cast<KLVTLayerSlot*>(LayerTable(9)), const_cast<KLVTLayerSlot*>(LayerTable(10))})
        for (int i = 0; i < kLayerCount; ++i) {
            // Handles and span ends left from an earlier conversion would otherwise be taken for
            // layers and frames of this one.
            table[i].layer = nullptr;
            table[i].used = false;
            table[i].spanEnd = 0;
        }
    const KTRenderSpriteDef* root = movie.GetRootTimeline();
    m_frameCount = root ? root->GetFrameCount() : 0;
    for (int32_t f = 0; f < m_frameCount; ++f) {
        const KTRenderFrame* frame = root->GetFrame(f);
        for (int t = 0; frame && t < frame->GetTagCount(); ++t) {
            const KTRenderControlTag* tag = frame->GetTag(t);
            if (!IsPlace(tag))
                continue;
            const int32_t depth = static_cast<const KTRenderPlaceObject*>(tag)->m_depth;
            if (HasSlot(depth))
                m_layerTable[depth - 1].used = true;
        }
    }
}

// An unused slot counts as success and keeps its null layer. The calls are chained, so the first
// one to fail stops the rest and sets kFailed.
bool KLVTPlugInInterface::CreateLayer(KLVTLayerSlot& slot) {
    if (!slot.used)
        return true;
    MFILayerProperties properties;
    if (m_layerModule->CreateLayer(&slot.layer, m_timeline, 1) != kMFISuccess ||
        m_layerModule->SetLayerName(slot.layer, slot.name) != kMFISuccess ||
        m_layerModule->SetLayerProperties(slot.layer, &properties) != kMFISuccess) {
        m_result = kFailed;
        return false;
    }
    return true;
}

// Walks the frames in order, which MakeSpan needs because it measures gaps from the end of the
// previous span on the layer. A null frame is passed over but still advances the progress.
bool KLVTPlugInInterface::ConvertFrames(KTRenderer& movie) {
    m_dialogModule->BeginProgress(0, int32_t(uint16_t(m_frameCount)), 0);
    KTRenderSpriteDef* root = movie.GetRootTimeline();
    for (int32_t i = 0; i < m_frameCount; ++i) {
        if (KTRenderFrame* frame = root->GetFrame(i))
            ConvertFrame(i, *frame, movie);
        m_dialogModule->SetProgress(i + 1);
        uint8_t cancelled = 0;
        // Cancelling is polled once per frame, after that frame's work, so frames already
        // converted stay in the timeline.
        if (m_dialogModule->PollCancel(&cancelled) != kMFISuccess) {
            m_result = kFailed;
            return false;
        }
        if (cancelled) {
            m_result = kCancelled;
            return false;
        }
    }
    return true;
}

// Each placement is handled by itself: its definition is looked up by character id, its span is
// measured ahead through the movie, and the two go to ConvertDefinition. Ids missing from the
// dictionary are skipped.
bool KLVTPlugInInterface::ConvertFrame(int32_t index, KTRenderFrame& frame, KTRenderer& movie) {
    for (int t = 0; t < frame.GetTagCount(); ++t) {
        const KTRenderControlTag* tag = frame.GetTag(t);
        if (!IsPlace(tag))
            continue;
        const auto& place = *static_cast<const KTRenderPlaceObject*>(tag);
        // Depths without a layer are passed over.
        if (!HasSlot(place.m_depth))
            continue;
        KTRenderDefinition* definition = movie.GetDictionary().Lookup(place.m_characterId);
        if (!definition)
            continue;
        const int32_t end = FindSpanEnd(index, movie, place);
        if (!ConvertDefinition(movie, *definition, place, index, end))
            return false;
    }
    return true;
}

// Returns the frame just past the placement's last one. Placed in frame 3 and removed in frame 7,
// it yields 7, so frames 3 to 6 are covered; never removed in a movie of 10 frames, it yields 10.
int32_t KLVTPlugInInterface::FindSpanEnd(int32_t start, KTRenderer& movie, const KTRenderPlaceObject& place) {
    const KTRenderSpriteDef* root = movie.GetRootTimeline();
    // Removals count only once the character has been seen placed. A frame may clear a depth and
    // then place on it again, and that earlier removal must not end the new span.
    bool found = false;
    for (int32_t f = start; f < m_frameCount; ++f) {
        const KTRenderFrame* frame = root->GetFrame(f);
        for (int t = 0; frame && t < frame->GetTagCount(); ++t) {
            const KTRenderControlTag* tag = frame->GetTag(t);
            if (IsPlace(tag)) {
                if (static_cast<const KTRenderPlaceObject*>(tag)->m_characterId == place.m_characterId)
                    found = true;
            } else if (found && IsRemove(tag) &&
                       static_cast<const KTRenderRemoveObject*>(tag)->m_depth == place.m_depth) {
                return f;
            }
        }
    }
    return found ? m_frameCount : start;
}

// Only definitions that cannot be converted enter m_handled. Shapes stay out of it, so a shape
// placed several times is converted anew for each placement, with its own span and matrix.
bool KLVTPlugInInterface::ConvertDefinition(KTRenderer& movie, KTRenderDefinition& definition,
                                            const KTRenderPlaceObject& place, int32_t start, int32_t end) {
    if (m_handled.count(&definition))
        return true;
    if (IsShapeType(definition.m_type))
        if (auto* shape = dynamic_cast<KTRenderShapeDef*>(&definition))
            return ConvertShape(movie, *shape, place, start, end);
    // Sprites and other definitions are not converted; the frame's other placements still are.
    m_handled.insert(&definition);
    return true;
}

// Gives back in frame the host frame that starts at start and holds the span. Frames are numbered
// from 0 and end is exclusive.
bool KLVTPlugInInterface::MakeSpan(KLVTLayerSlot& slot, int32_t start, int32_t end, MFIFrame& frame) {
    // A placement removed within its own frame has end equal to start but still needs one frame to
    // exist in. Otherwise start 3 and end 7 give 4 frames.
    const int32_t count = end == start ? 1 : end - start;
    // True when frames lie empty between the last span on this layer and this one: with spanEnd 4
    // and start 7, the new key frame at 4 gets 3 frames.
    const bool gap = slot.spanEnd < start;
    uint16_t layerFrames = 0;
    m_frameModule->GetFrameCount(&layerFrames, slot.layer);
    MFIFrame existing = nullptr;
    if (start < layerFrames && m_frameModule->GetFrame(&existing, slot.layer, start) == kMFISuccess) {
        // The layer already has frames there: split it at both ends of the span.
        MFIFrame scratch = nullptr;
        if (gap && m_frameModule->MakeKeyFrame(&scratch, slot.layer, start, 0) != kMFISuccess)
            return false;
        if (m_frameModule->MakeKeyFrame(&scratch, slot.layer, end, 0) != kMFISuccess)
            return false;
        // Fetched again because the handle read before the split may not describe the frame that
        // now begins at start.
        return m_frameModule->GetFrame(&frame, slot.layer, start) == kMFISuccess;
    }
    // An empty key frame fills the gap since the last span.
    if (gap && m_frameModule->MakeKeyFrame(&frame, slot.layer, int32_t(uint16_t(slot.spanEnd)),
                                           int32_t(uint16_t(start - slot.spanEnd))) != kMFISuccess)
        return false;
    return m_frameModule->MakeKeyFrame(&frame, slot.layer, start, count) == kMFISuccess;
}

// Makes the span first, then sorts styles and edges by style group and builds one host shape per
// group in that one frame. The slot index relies on the caller having checked the depth with
// HasSlot.
bool KLVTPlugInInterface::ConvertShape(KTRenderer& movie, KTRenderShapeDef& shape,
                                       const KTRenderPlaceObject& place, int32_t start, int32_t end) {
    int64_t ox = 0, oy = 0;
    if (m_centre) {
        const KTIntRect& rect = movie.GetMovieRect();
        // Half the movie's width and height, taken off the placement so that the movie's centre
        // lands on the host's origin. A rectangle from 0 to 11000 gives 5500. The subtraction is
        // done in 64 bits to avoid overflow.
        ox = (int64_t(rect.xmax) - rect.xmin) / 2;
        oy = (int64_t(rect.ymax) - rect.ymin) / 2;
    }
    KLVTLayerSlot& slot = m_layerTable[place.m_depth - 1];
    MFIFrame frame = nullptr;
    if (!MakeSpan(slot, start, end, frame)) {
        m_result = kFailed;
        return false;
    }
    // Stored only after the span was made, since the next placement on this layer measures its gap
    // from here.
    slot.spanEnd = end;

    // The shape's styles and edges by style group; an edge names its styles by their positions in the
    // shape's arrays, each style belonging to one group.
    const int groups = int(shape.m_styleGroup) + 1;
    std::vector<std::vector<const KTFillStyle*>> groupFills(static_cast<size_t>(groups));
    std::vector<std::vector<const KTLineStyle*>> groupLines(static_cast<size_t>(groups));
    // Maps a position in the shape's style array to the position within its group's list. Styles
    // in groups 0, 1, 0 get ranks 0, 0, 1; -1 marks a null style or one whose group is out of
    // range.
    std::vector<int32_t> fillRank(size_t(shape.m_fillStyles.GetSize()), -1);
    std::vector<int32_t> lineRank(size_t(shape.m_lineStyles.GetSize()), -1);
    for (int i = 0; i < shape.m_fillStyles.GetSize(); ++i)
        if (const KTFillStyle* style = shape.m_fillStyles.GetStyle(i); style && style->m_group < groups) {
            fillRank[size_t(i)] = int32_t(groupFills[style->m_group].size());
            groupFills[style->m_group].push_back(style);
        }
    for (int i = 0; i < shape.m_lineStyles.GetSize(); ++i)
        if (const KTLineStyle* style = shape.m_lineStyles.GetStyle(i); style && style->m_group < groups) {
            lineRank[size_t(i)] = int32_t(groupLines[style->m_group].size());
            groupLines[style->m_group].push_back(style);
        }
    std::vector<std::vector<const KTRenderEdge*>> groupEdges(static_cast<size_t>(groups));
    for (const KTRenderEdgeList::Node* n = shape.m_edges.GetHead(); n; n = n->m_next)
        if (uint16_t(n->m_edge.m_styleGroup) < groups)
            groupEdges[uint16_t(n->m_edge.m_styleGroup)].push_back(&n->m_edge);

    const int pointCount = shape.m_points.GetCount();
    const KTIntPoint* points = shape.m_points.GetData();
    MFIFill* emptyFill = m_shapeModule->CreateFill();
    MFIStroke* emptyStroke = m_shapeModule->CreateStroke();
    MFIMatrix matrix = HostMatrix(place.m_matrix);
    matrix.translateX = Wrap(int64_t(place.m_matrix.m_tx) - ox);
    matrix.translateY = Wrap(int64_t(place.m_matrix.m_ty) - oy);

    for (int g = 0; g < groups; ++g) {
        std::vector<MFIFill*> fills = MakeFills(groupFills[size_t(g)]);
        std::vector<MFIStroke*> strokes = MakeStrokes(groupLines[size_t(g)]);
        // Turns an edge's style position into this group's host fill. The group check matters
        // because ranks repeat between groups: without it, a style of another group would pick an
        // unrelated fill or run past the list.
        auto fillOf = [&](int32_t position) {
            if (position < 0 || position >= int32_t(fillRank.size()) ||
                shape.m_fillStyles.GetStyle(position)->m_group != g)
                return emptyFill;
            MFIFill* fill = fills[size_t(fillRank[size_t(position)])];
            return fill ? fill : emptyFill;
        };
        auto strokeOf = [&](int32_t position) {
            if (position < 0 || position >= int32_t(lineRank.size()) ||
                shape.m_lineStyles.GetStyle(position)->m_group != g)
                return emptyStroke;
            MFIStroke* stroke = strokes[size_t(lineRank[size_t(position)])];
            return stroke ? stroke : emptyStroke;
        };
        MFIPathBuilder* builder = m_shapeModule->CreatePathBuilder();
        if (builder) {
            for (const KTRenderEdge* e : groupEdges[size_t(g)]) {
                // Edges naming a point outside the array are dropped. A negative control index
                // passes, because it marks a straight edge.
                if (e->m_start >= uint32_t(pointCount) || e->m_end >= uint32_t(pointCount) ||
                    e->m_control >= pointCount)
                    continue;
                MFIPoint a, b, c;
                a.x = points[e->m_start].x, a.y = points[e->m_start].y;
                b.x = points[e->m_end].x, b.y = points[e->m_end].y;
                const bool straight = e->m_control < 0;
                if (!straight)
                    c.x = points[e->m_control].x, c.y = points[e->m_control].y;
                // Both fill sides are passed, each resolved separately, so an edge may border two
                // different fills. For a straight edge c keeps its default value.
                builder->AddEdge(&a, &b, &c, straight, strokeOf(e->m_lineStyle), fillOf(e->m_fillStyle0),
                                 fillOf(e->m_fillStyle1));
            }
        }
        MFIShape hostShape = nullptr;
        m_shapeModule->CreateShape(&hostShape, frame, 0, builder);
        if (hostShape)
            m_shapeModule->SetShapeMatrix(hostShape, &matrix);
        // Comes after CreateShape, since the builder was handed these same fill and stroke
        // pointers.
        ReleaseFills(fills);
        ReleaseStrokes(strokes);
        m_shapeModule->ReleasePathBuilder(builder);
    }
    if (emptyStroke)
        m_shapeModule->ReleaseStroke(emptyStroke);
    if (emptyFill)
        m_shapeModule->ReleaseFill(emptyFill);
    return true;
}

// The result runs parallel to the input, because ranks index it. An unsupported style therefore
// leaves a null entry rather than being skipped, and fillOf replaces it with the empty fill.
std::vector<MFIFill*> KLVTPlugInInterface::MakeFills(const std::vector<const KTFillStyle*>& styles) {
    std::vector<MFIFill*> fills;
    fills.reserve(styles.size());
    for (const KTFillStyle* style : styles) {
        if (style->IsGradient())
            fills.push_back(MakeGradientFill(*static_cast<const KTFillStyleGradient*>(style)));
        else if (style->IsSolid())
            fills.push_back(MakeSolidFill(*static_cast<const KTFillStyleColor*>(style)));
        else
            fills.push_back(nullptr);
    }
    return fills;
}

MFIFill* KLVTPlugInInterface::MakeSolidFill(const KTFillStyleColor& style) {
    MFIFill* fill = m_shapeModule->CreateFill();
    if (fill) {
        const MFIColor color = HostColor(style.m_color);
        fill->SetSolidColor(&color);
    }
    return fill;
}

MFIFill* KLVTPlugInInterface::MakeGradientFill(const KTFillStyleGradient& style) {
    MFIFill* fill = m_shapeModule->CreateFill();
    if (!fill)
        return nullptr;
    MFIGradientPoints points;
    // Extra colour stops beyond the fixed size of the host arrays are dropped, keeping the first
    // ones.
    points.count = uint8_t(std::min<int>(style.m_count, MFIGradientPoints::kMaxPoints));
    for (int i = 0; i < points.count; ++i) {
        points.ratios[i] = style.m_ratios[i];
        points.colors[i] = HostColor(style.m_colors[i]);
    }
    const MFIMatrix matrix = HostMatrix(style.m_matrix);
    // Any type other than kLinear becomes a radial gradient.
    if (style.m_type == KTFillStyleGradient::kLinear)
        fill->SetLinearGradient(&points, &matrix);
    else
        fill->SetRadialGradient(&points, &matrix);
    return fill;
}

std::vector<MFIStroke*> KLVTPlugInInterface::MakeStrokes(const std::vector<const KTLineStyle*>& styles) {
    std::vector<MFIStroke*> strokes;
    strokes.reserve(styles.size());
    for (const KTLineStyle* style : styles) {
        MFIStroke* stroke = m_shapeModule->CreateStroke();
        if (stroke) {
            const MFIColor color = HostColor(style->m_color);
            stroke->SetColor(&color);
            stroke->SetWidth(style->m_width);
        }
        // Pushed even when creation failed, so that later strokes keep their ranks; strokeOf
        // handles the null.
        strokes.push_back(stroke);
    }
    return strokes;
}

// Skips the null entries left by MakeFills and empties the list, so no released pointer remains in
// it.
void KLVTPlugInInterface::ReleaseFills(std::vector<MFIFill*>& fills) {
    for (MFIFill* fill : fills)
        if (fill)
            m_shapeModule->ReleaseFill(fill);
    fills.clear();
}

void KLVTPlugInInterface::ReleaseStrokes(std::vector<MFIStroke*>& strokes) {
    for (MFIStroke* stroke : strokes)
        if (stroke)
            m_shapeModule->ReleaseStroke(stroke);
    strokes.clear();
}
