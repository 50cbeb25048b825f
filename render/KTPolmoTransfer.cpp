// Appending the engine's traced frame to the vector movie: one shape per output layer that holds
// anything, placed on the depth of its slot, with the remove tags that take the previous frame's
// shapes away.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "foundation/KTIntPoint.h"
#include "movie/KTFillStyle.h"
#include "movie/KTFixedMatrix.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"
#include "render/KTPolmo.h"

namespace {

// There are 20 twips to a pixel, and the cast drops the fraction toward zero instead of rounding:
// 1.99 pixels is 39.8 and gives 39, while -0.04 is -0.8 and gives 0.
int32_t Twips(double pixels) {
    return int32_t(pixels * 20);
}

// A line width in hundredths as the movie draws it, in twips (1 for width 0).
int32_t LineTwips(uint16_t hundredths) {
    // Width 100 is 1.0 * 0.72 * 20 = 14.4 and rounds to 14. The largest input, 65535, gives 9437,
    // so the uint16_t cast in AddStyles cannot overflow.
    return hundredths == 0 ? 1 : int32_t(hundredths / 100.0 * 0.72 * 20 + 0.5);
}

// The spare field of a record holds its line style slot counted from 1, with 0 for no line, so one
// positive value is enough to answer yes.
bool HasLine(const KTEdgeSegmentList& list) {
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        if (list.GetNext(pos).spare > 0)
            return true;
    }
    return false;
}

// Emits shapes of one frame into the movie.
class ShapeWriter {
public:
    // Both objects are held by reference and must outlive the writer. Points are read from the
    // engine at each call, so its point array has to stay as it is while shapes are emitted.
    ShapeWriter(KTPolmo& engine, KTRenderer& movie) : m_engine(engine), m_movie(movie) {}

    // The points of the records as twips, with the extent grown by the widest line of the styles.
    KTIntRect Bounds(const KTEdgeSegmentList* a, const KTEdgeSegmentList* b,
                     std::initializer_list<const KTLineStyleArray*> lines) const {
        // Tells "no point yet" apart from a real box at the origin. Without it the zero start
        // values would stretch every box to include (0, 0).
        bool any = false;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const CVector2DArray& pts = m_engine.GetPoints();
        auto add = [&](int32_t index) {
            // A record without a control point carries a negative index, which is passed in like
            // the others and dropped here. Indices past the end of the array are dropped too.
            if (index < 0 || index >= pts.GetSize())
                return;
            const int32_t x = Twips(pts[index].x), y = Twips(pts[index].y);
            if (!any) {
                x0 = x1 = x, y0 = y1 = y, any = true;
                return;
            }
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        };
        for (const KTEdgeSegmentList* list : {a, b}) {
            if (!list)
                continue;
            for (KTPosition pos = list->GetHeadPosition(); pos;) {
                const KTEdgeSegment& r = list->GetNext(pos);
                add(r.startPoint);
                add(r.endPoint);
                add(r.controlPoint);
            }
        }
        // With no usable point the result is the plain zero box, without the line margin.
        // LineShape has to allow for this when it joins boxes.
        if (!any)
            return KTIntRect(0, 0, 0, 0);
        // The outline reaches half its width beyond the points: grow by the widest line drawn.
        int32_t grow = int32_t(m_engine.defaultStyles.GetLineWidth() * 0.72 * 20);
        for (const KTLineStyleArray* l : lines) {
            if (!l)
                continue;
            for (int i = 0; i < l->GetSize(); ++i) {
                if (const KTLineStyle* s = l->GetStyle(i))
                    grow = std::max(grow, LineTwips(s->m_width));
            }
        }
        return KTIntRect(x0 - grow, y0 - grow, x1 + grow, y1 + grow);
    }

    // Styles are numbered from 0 again in each call, whereas edges count line styles through the
    // whole shape. A caller that adds a second group must therefore offset its edges by the number
    // of line styles added before.
    void AddStyles(const KTFillStyleArray* fills, const KTLineStyleArray* lines) {
        if (fills) {
            // The index is passed along with the style, so a null entry leaves a gap and the later
            // styles keep the slots that the records refer to.
            for (int i = 0; i < fills->GetSize(); ++i) {
                if (const KTFillStyle* f = fills->GetStyle(i))
                    m_movie.AddShapeFillStyle(i, *f);
            }
        }
        m_movie.SelectShapeLineStyle(0, true);
        if (lines) {
            for (int i = 0; i < lines->GetSize(); ++i) {
                if (const KTLineStyle* l = lines->GetStyle(i))
                    m_movie.AddShapeLineStyle(
                        i, KTLineStyle(l->GetColor().GetWord(), uint16_t(LineTwips(l->m_width))));
            }
        }
    }

    // Adds the points the selected records use, once each, and emits one edge per record.
    template <class Select, class Styles>
    void Edges(const KTEdgeSegmentList& list, Select select, Styles styles) {
        // Maps an engine point index to its position in the points of this call. Records 7-9 and
        // 9-4 store points 7, 9, 4 as 0, 1, 2, and the edges become 0-1 and 1-2, each shifted by
        // the value AddShapePoints returns.
        std::unordered_map<int32_t, uint32_t> index;
        std::vector<KTIntPoint> points;
        const CVector2DArray& pts = m_engine.GetPoints();
        auto use = [&](int32_t p) {
            auto [it, fresh] = index.emplace(p, uint32_t(points.size()));
            if (fresh) {
                // An index outside the array still gets an entry, made from a default vector, so
                // that the positions in the map and in the point list stay in step.
                const CVector2D d = p >= 0 && p < pts.GetSize() ? pts[p] : CVector2D();
                points.emplace_back(Twips(d.x), Twips(d.y));
            }
            return it->second;
        };
        // Edges can be written only after the points are added and the first index is known, hence
        // two passes. The pointers refer to the list's own records, so the list must not change in
        // between.
        std::vector<const KTEdgeSegment*> chosen;
        for (KTPosition pos = list.GetHeadPosition(); pos;) {
            const KTEdgeSegment& r = list.GetNext(pos);
            if (!select(r))
                continue;
            chosen.push_back(&r);
            use(r.startPoint);
            use(r.endPoint);
            if (r.controlPoint >= 0)
                use(r.controlPoint);
        }
        // With nothing selected, neither points nor edges reach the movie.
        if (chosen.empty())
            return;
        const int32_t first = m_movie.AddShapePoints(points.data(), int32_t(points.size()));
        for (const KTEdgeSegment* r : chosen) {
            KTRenderEdge e;
            e.m_start = uint32_t(first) + index[r->startPoint];
            e.m_end = uint32_t(first) + index[r->endPoint];
            // -1 marks an edge without a control point. The test matches the one in the first
            // pass, so the lookup always finds an entry already made.
            e.m_control = r->controlPoint >= 0 ? int32_t(first + index[r->controlPoint]) : -1;
            styles(*r, e);
            m_movie.AddShapeEdge(e);
        }
    }

    // Records count slots from 1 with 0 for none, and edges count from 0 with -1 for none:
    // leftFill 3 and rightFill 0 become 2 and -1. A record that has only a line is still selected
    // when lines is false and then carries no style.
    void RegionEdges(const KTEdgeSegmentList& list, bool lines) {
        Edges(
            list, [](const KTEdgeSegment& r) { return r.leftFill > 0 || r.rightFill > 0 || r.spare > 0; },
            [lines](const KTEdgeSegment& r, KTRenderEdge& e) {
                e.m_fillStyle0 = r.leftFill - 1;
                e.m_fillStyle1 = r.rightFill - 1;
                e.m_lineStyle = lines && r.spare > 0 ? r.spare - 1 : -1;
            });
    }

    // The offset is the number of line styles already added to the shape: slot 2 after 5 earlier
    // styles becomes 2 + 5 - 1 = 6.
    void LineEdges(const KTEdgeSegmentList& list, int offset) {
        Edges(
            list, [](const KTEdgeSegment& r) { return r.spare > 0; },
            [offset](const KTEdgeSegment& r, KTRenderEdge& e) {
                e.m_fillStyle0 = e.m_fillStyle1 = -1;
                e.m_lineStyle = r.spare + offset - 1;
            });
    }

    // Lines made per stack level: the styles of each level, highest first, as a style group of its
    // own. The number of styles added.
    int LevelLineEdges(const KTEdgeSegmentList& list, const KTLineStyleArray& lines) {
        // Counts the styles over all levels so far and so gives each level its base. If level 1
        // uses slots 4 and 2, they become styles 0 and 1; slot 2 used again on level 0 is added a
        // second time as style 2, and the result is 3.
        int added = 0;
        // The second owner counter is taken as the highest level. Records with a greater leftDepth
        // would not be emitted by this loop.
        for (int level = list.m_ownerCounters[1]; level >= 0; --level) {
            std::vector<int32_t> used; // the layer's line slots of this level in order of first use
            for (KTPosition pos = list.GetHeadPosition(); pos;) {
                const KTEdgeSegment& r = list.GetNext(pos);
                if (r.spare > 0 && int(r.leftDepth) == level &&
                    std::find(used.begin(), used.end(), r.spare) == used.end())
                    used.push_back(r.spare);
            }
            if (used.empty())
                continue;
            KTLineStyleArray temporary;
            for (int32_t slot : used)
                temporary.Add(lines.GetStyle(slot - 1));
            AddStyles(nullptr, &temporary);
            const int base = added;
            Edges(
                list, [level](const KTEdgeSegment& r) { return r.spare > 0 && int(r.leftDepth) == level; },
                [&](const KTEdgeSegment& r, KTRenderEdge& e) {
                    e.m_fillStyle0 = e.m_fillStyle1 = -1;
                    // The position in used is the style's place within its group, because
                    // temporary was filled in the same order. The base moves it past the groups of
                    // the higher levels.
                    e.m_lineStyle =
                        int32_t(std::find(used.begin(), used.end(), r.spare) - used.begin()) + base;
                });
            added += int(used.size());
            temporary.RemoveAll(); // the styles stay the layer's
        }
        return added;
    }

    // Writes the regions of a layer and, when outlinesInFill is set, its lines and outlines into
    // the same shape. Returning false means that BeginShape was not reached, so the caller may
    // give the id to another slot.
    bool FillShape(int32_t id, KTPolmoLayer& layer, KTEdgeSegmentList* outlines,
                   KTLineStyleArray* outlineStyles, bool outlinesInFill) {
        if (layer.segments.IsEmpty())
            return false;
        m_movie.BeginShape(id, Bounds(&layer.segments, outlinesInFill ? outlines : nullptr,
                                      {outlinesInFill ? &layer.lineStyles : nullptr,
                                       outlinesInFill ? outlineStyles : nullptr}));
        // A nonzero first owner counter selects lines by level. The regions then go out without
        // lines and LevelLineEdges adds the line edges afterwards; otherwise one edge carries both
        // fill and line.
        const bool levels = layer.segments.m_ownerCounters[0] != 0;
        int n = 0;
        if (!outlinesInFill || !levels) {
            AddStyles(&layer.fillStyles, outlinesInFill ? &layer.lineStyles : nullptr);
            RegionEdges(layer.segments, outlinesInFill);
            if (!outlinesInFill) {
                m_movie.EndShape();
                return true;
            }
            // Taken from the array size, null entries included, since AddStyles keeps their slots.
            // The outline styles are numbered from here on.
            n = layer.lineStyles.GetSize();
        } else {
            AddStyles(&layer.fillStyles, nullptr);
            RegionEdges(layer.segments, false);
            n = LevelLineEdges(layer.segments, layer.lineStyles);
        }
        if (outlines && outlineStyles) {
            AddStyles(nullptr, outlineStyles);
            LineEdges(*outlines, n);
        }
        m_movie.EndShape();
        return true;
    }

    // Serves two kinds of call: a layer with its outlines, whose lines form the shape, or pens
    // alone, which are regions and are emitted with fill styles. False again means that nothing
    // was begun.
    bool LineShape(int32_t id, KTPolmoLayer* layer, KTEdgeSegmentList* outlines,
                   KTLineStyleArray* outlineStyles, KTPolmoLayer* pens) {
        const bool lines = (layer && HasLine(layer->segments)) || (outlines && HasLine(*outlines));
        const bool penEdges = pens && !pens->segments.IsEmpty();
        if (!lines && !penEdges)
            return false;
        KTIntRect bounds = Bounds(layer ? &layer->segments : nullptr, outlines,
                                  {layer ? &layer->lineStyles : nullptr, outlineStyles});
        if (penEdges) {
            const KTIntRect p = Bounds(&pens->segments, nullptr, {});
            // With neither layer nor outlines the first box is the zero box, so the pen box
            // replaces it. Joining the two could pull the origin into the bounds.
            if (layer || outlines) {
                KTIntRect u;
                u.Union(bounds, p);
                bounds = u;
            } else {
                bounds = p;
            }
        }
        m_movie.BeginShape(id, bounds);
        // Outlines are written only along with a layer, because their style offset n comes from
        // the layer's line styles.
        if (layer) {
            int n;
            if (layer->segments.m_ownerCounters[0] != 0) {
                n = LevelLineEdges(layer->segments, layer->lineStyles);
            } else {
                AddStyles(nullptr, &layer->lineStyles);
                LineEdges(layer->segments, 0);
                n = layer->lineStyles.GetSize();
            }
            if (outlines && outlineStyles) {
                AddStyles(nullptr, outlineStyles);
                LineEdges(*outlines, n);
            }
        }
        if (penEdges) {
            AddStyles(&pens->fillStyles, nullptr);
            RegionEdges(pens->segments, false);
        }
        m_movie.EndShape();
        return true;
    }

private:
    KTPolmo& m_engine;
    KTRenderer& m_movie;
};

} // namespace

bool KTPolmo::TransferResults(KTRenderer* movie, int frame) {
    // A nonzero answer from the status callback cancels the transfer before any style is resolved
    // or any tag is written.
    if (status && status(userData, "Rendering Results...") != 0)
        return false;
    const bool fills = m_usedStyles.HasFill();
    const bool edges = m_usedStyles.HasEdges();
    const bool pens = m_usedStyles.TestBit14() != 0;
    // Pens need the fill styles as well, since LineShape emits them as filled regions.
    if (fills || pens)
        ResolveFillStyles();
    if (edges)
        ResolveLineStyles();
    // Without a movie the call still succeeds, and the styles are resolved by then.
    if (!movie)
        return true;
    movie->RenderFrame(frame, false);
    const bool redraw = (flags & kRedrawStatic) != 0;
    // At most one of these two flags is set: lines go either into shapes of their own or into the
    // fill shapes. Without edges both are false.
    const bool separateLines = edges && !(flags & kOutlinesInFills);
    const bool outlinesInFill = edges && (flags & kOutlinesInFills);
    ShapeWriter writer(*this, *movie);
    // Indexed by slot, which is also the depth, so entry 0 stays unused.
    bool used[13] = {};
    int32_t ids[13] = {};
    for (int slot = 1; slot <= 12; ++slot) {
        bool condition = false;
        switch (slot) {
        case 1:
            condition = fills && redraw;
            break;
        case 2:
            condition = redraw && separateLines;
            break;
        case 3:
            condition = pens && redraw;
            break;
        case 4:
        case 5:
        case 6:
        case 7:
        case 10:
            condition = fills;
            break;
        case 8:
        case 11:
            condition = separateLines;
            break;
        // Slots 9 and 12 hold pens and are always tried; LineShape turns them down when their list
        // is empty.
        default:
            condition = true;
            break;
        }
        if (!condition)
            continue;
        // Slots 1 to 3 stay on display from frame to frame and are cleared only when they are
        // about to be redrawn. The tag is written before the shape is tried, so the depth is
        // cleared even if the layer is now empty.
        if (slot <= 3)
            movie->AddControlTag(KTRenderRemoveObject(slot), true);
        // Ids are taken only by the slots that emit a shape.
        const int32_t id = movie->m_nextCharacterId;
        m_currentCharacterId = id;
        bool emitted = false;
        switch (slot) {
        case 1:
            emitted = writer.FillShape(id, m_staticFills, &m_staticOutlines, &m_staticOutlineStyles,
                                       outlinesInFill);
            break;
        case 2:
            emitted =
                writer.LineShape(id, &m_staticFills, &m_staticOutlines, &m_staticOutlineStyles, nullptr);
            break;
        case 3:
            emitted = writer.LineShape(id, nullptr, nullptr, nullptr, &m_staticPens);
            break;
        case 4:
            emitted = writer.FillShape(id, m_movingFills, &m_movingOutlines, &m_movingOutlineStyles,
                                       outlinesInFill);
            break;
        case 5:
            emitted = writer.FillShape(id, m_shadows, nullptr, nullptr, false);
            break;
        case 6:
            emitted = writer.FillShape(id, m_highlights, nullptr, nullptr, false);
            break;
        case 7:
            emitted = writer.FillShape(id, m_reflections, nullptr, nullptr, false);
            break;
        case 8:
            emitted =
                writer.LineShape(id, &m_movingFills, &m_movingOutlines, &m_movingOutlineStyles, nullptr);
            break;
        case 9:
            emitted = writer.LineShape(id, nullptr, nullptr, nullptr, &m_movingPens);
            break;
        case 10:
            emitted = writer.FillShape(id, m_translucentFills, &m_translucentOutlines,
                                       &m_translucentOutlineStyles, outlinesInFill);
            break;
        case 11:
            emitted = writer.LineShape(id, &m_translucentFills, &m_translucentOutlines,
                                       &m_translucentOutlineStyles, nullptr);
            break;
        case 12:
            emitted = writer.LineShape(id, nullptr, nullptr, nullptr, &m_translucentPens);
            break;
        }
        // The counter moves on only after a shape was written, which keeps ids free of gaps: if
        // the next id is 40 and only slots 4 and 9 emit, they get 40 and 41, and 42 is next.
        if (emitted) {
            used[slot] = true;
            ids[slot] = id;
            ++movie->m_nextCharacterId;
        }
    }
    m_currentCharacterId = movie->m_nextCharacterId;
    // Placing starts once all shapes are written, and goes in order of depth.
    for (int slot = 1; slot <= 12; ++slot) {
        if (used[slot])
            movie->AddControlTag(KTRenderPlaceObject(ids[slot], slot, KTFixedMatrix()), false);
    }
    movie->NextFrame();
    // These tags follow NextFrame, so the shapes of slots 4 to 12 last for the frame just closed
    // and their depths are free for the next transfer. Slots 1 to 3 are left out so that they
    // remain until the next redraw.
    for (int slot = 4; slot <= 12; ++slot) {
        if (used[slot])
            movie->AddControlTag(KTRenderRemoveObject(slot), true);
    }
    movie->RenderFrame(frame, true);
    return true;
}
