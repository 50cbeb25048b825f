// Resolving the region values of the engine's output layers into fill and line styles.

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "movie/KTFillStyle.h"
#include "render/KTGradientList.h"
#include "render/KTPolmo.h"
#include "render/KTPolygon.h"

namespace {

// The index of a fill equal to the new one in the array, which takes the new one only when it holds
// no equal fill (else the new one is deleted).
int Share(KTFillStyleArray& array, KTFillStyle* fill) {
    const int i = array.FindOrAdd(fill);
    if (array.GetStyle(i) != fill)
        delete fill;
    return i;
}

// Works on a copy, so the caller keeps its line; the copy is deleted when the array already holds
// an equal one.
int ShareLine(KTLineStyleArray& array, const KTLineStyle& line) {
    auto* copy = new KTLineStyle(line);
    const int i = array.FindOrAddEqual(copy);
    if (array.GetStyle(i) != copy)
        delete copy;
    return i;
}

// The caller owns the new fill and normally passes it to Share.
KTFillStyle* Solid(uint32_t colour) {
    return new KTFillStyleColor(colour);
}

// For each side still at -1: the maker's fill for its region value (cached per value), shared in the
// layer's array; 0 where the value is not valid or the maker gives none.
template <class Valid, class Make>
void AssignFills(KTEdgeSegmentList& list, KTFillStyleArray& fills, Valid valid, Make make) {
    // Keeps the finished slot, 0 included, so the maker runs once per region value and not once
    // per segment.
    std::unordered_map<int32_t, int32_t> slots;
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        KTEdgeSegment& r = list.GetNext(pos);
        for (auto [slot, value] :
             {std::pair{&r.leftFill, r.leftRegion}, std::pair{&r.rightFill, r.rightRegion}}) {
            if (*slot != -1)
                continue;
            auto it = slots.find(value);
            if (it != slots.end()) {
                *slot = it->second;
                continue;
            }
            int32_t s = 0;
            if (valid(value)) {
                if (KTFillStyle* f = make(value))
                    s = Share(fills, f) + 1;
            }
            slots.emplace(value, s);
            *slot = s;
        }
    }
}

// A strict comparison: with a tolerance of 0 even equal depths do not count as close.
bool Within(double a, double b, double tolerance) {
    return std::fabs(a - b) < tolerance;
}

} // namespace

// ---------------------------------------------------------------- fill makers

KTFillStyle* KTPolmo::ShadowFill(uint32_t mask) const {
    double all = 0, blocked = 0;
    for (int i = 0; i < m_lightCount; ++i) {
        all += m_lights[i].brightness;
        // The mask has 32 bits, so a light from index 32 on adds to the total but cannot be marked
        // as blocked.
        if (i < 32 && (mask & (1u << i)))
            blocked += m_lights[i].brightness;
    }
    // Without any light brightness the ratio is undefined: such a shadow is drawn clear.
    double c = 0;
    if (all > 0) {
        const double a = ambientLevel;
        // Comes down to (1 - a) * blocked / all, so ambient light thins the shadow. With a = 0.5
        // and one of two equal lights blocked, c is 0.25, and at full shadowOpacity alpha is 63.
        c = std::clamp(1 - a - (1 - a) * (1 - blocked / all), 0.0, 1.0);
    }
    KTColorRGBA colour = shadowColor;
    colour.alpha = uint8_t(std::clamp(int(c * 255 * shadowOpacity), 0, 255));
    return Solid(colour.GetWord());
}

KTFillStyle* KTPolmo::HighlightFill(uint32_t value) const {
    // The value packs the level into the top 8 bits and the material index into the lower 24.
    const int level = int(value >> 24);
    // Opacity climbs with the level: with four levels, level 1 gives 0.37 (alpha 94) and level 4
    // gives 0.8425 (alpha 214). The maximum with 1 avoids a division by zero.
    const double c = std::clamp((level - 1) / double(std::max(highlightLevels, 1)) * 0.63 + 0.37, 0.0, 1.0);
    const int material = int(value & 0xFFFFFF);
    // An index beyond the materials gives no fill, which AssignFills records as slot 0.
    if (material >= m_materials.GetSize())
        return nullptr;
    const MaterialRecord& m = m_materials[material];
    KTColorRGBA colour(uint8_t(std::min(int(m.highlight.red) + m.diffuse.red, 255)),
                       uint8_t(std::min(int(m.highlight.green) + m.diffuse.green, 255)),
                       uint8_t(std::min(int(m.highlight.blue) + m.diffuse.blue, 255)), uint8_t(int(c * 255)));
    return Solid(colour.GetWord());
}

KTFillStyle* KTPolmo::StackFill(int key) const {
    const KTCellStack* s = GetStack(key);
    // A stack that is missing, empty or headed by an opaque seed has no translucent colour to
    // show.
    if (!s || s->GetCount() == 0 || s->GetEntry(0).IsOpaqueSeed())
        return nullptr;
    return Solid(s->Composite());
}

KTFillStyle* KTPolmo::BandFlatFill(int id) const {
    for (const KTPolygon* p : m_polygons) {
        // The first polygon of the group decides; its first corner colour stands for the whole
        // band.
        if (p->m_groupId == id)
            return Solid(p->m_ring.GetCount() > 0 ? p->m_ring.m_colours[0] : 0);
    }
    return nullptr;
}

KTFillStyle* KTPolmo::BandMeanFill(int id) const {
    const KTVectorStyles* styles = StylesOfRegion(id);
    if (!styles)
        return nullptr;
    // A group covers a run of region values that starts at its m_groupId, four of them or two with
    // bit 2 set. For a group at 1000 with four levels, the values 1000 to 1003 belong to it.
    const int n = styles->TestBit2() ? 2 : 4;
    float acc[4] = {0, 0, 0, 0};
    int count = 0;
    for (const KTPolygon* p : m_polygons) {
        const int d = id - p->m_groupId;
        if (p->m_groupId >= 0 && d >= 0 && d < n)
            count += p->AccumulateLevelColour(id, acc);
    }
    // With nothing accumulated the sums stay 0 and the fill is fully transparent black; dividing
    // would give NaN.
    if (count >= 1) {
        for (float& a : acc)
            a /= float(count);
    }
    auto byte = [](float v) { return uint8_t(std::clamp(int(v), 0, 255)); };
    return Solid(KTColorRGBA(byte(acc[0]), byte(acc[1]), byte(acc[2]), byte(acc[3])).GetWord());
}

KTFillStyle* KTPolmo::BandGradientFill(int id) const {
    const KTVectorStyles* styles = StylesOfRegion(id);
    if (!styles)
        return nullptr;
    struct Entry {
        uint32_t colour;
        double x, y;
    };
    KTGradientList list(1000);
    std::vector<Entry> entries;
    double sums[4] = {0, 0, 0, 0};
    for (const KTPolygon* p : m_polygons) {
        if (p->m_groupId != id || !(p->m_flags & KTPolygon::kVisible))
            continue;
        for (int k = 0; k < p->m_ring.GetCount(); ++k) {
            const uint32_t colour = p->m_ring.m_colours[k];
            const KTColorRGBA c(colour);
            const double sq = double(c.red) * c.red + double(c.green) * c.green + double(c.blue) * c.blue +
                              double(c.alpha) * c.alpha;
            auto* stop = new KTGradientStop;
            // Holds the corner's index in entries, which leads back to its position and colour
            // once the list has been sorted.
            stop->ringPosition = int32_t(entries.size());
            stop->magnitude = sq < 0.00001 ? 0.0f : float(std::sqrt(sq));
            stop->colour = colour;
            list.InsertSorted(stop);
            const KTProjectedVertex& v = p->GetVertex(k);
            entries.push_back({colour, v.x, v.y});
            sums[0] += c.red, sums[1] += c.green, sums[2] += c.blue, sums[3] += c.alpha;
        }
    }
    if (entries.empty())
        return nullptr;
    const double n = double(entries.size());
    // With bit 1 set the band gets the plain mean of its corner colours, and the gradient is not
    // built.
    if (styles->TestBit1())
        return Solid(KTColorRGBA(uint8_t(sums[0] / n), uint8_t(sums[1] / n), uint8_t(sums[2] / n),
                                 uint8_t(sums[3] / n))
                         .GetWord());
    std::vector<const KTGradientStop*> ordered;
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        ordered.push_back(static_cast<const KTGradientStop*>(list.GetNext(pos)));
    // The list runs in ascending magnitude, so its last stop is the brightest corner and the one
    // at half the length is the median.
    const Entry& brightest = entries[size_t(ordered.back()->ringPosition)];
    const Entry& middle = entries[size_t(ordered[ordered.size() / 2]->ringPosition)];
    size_t far = 0;
    // Starts below zero so that the first entry is taken even at distance 0.
    double farDist = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        const double d = std::hypot(entries[i].x - brightest.x, entries[i].y - brightest.y);
        if (d > farDist) {
            farDist = d;
            far = i;
        }
    }
    const Entry& farthest = entries[far];
    auto* g = new KTFillStyleGradient;
    g->m_type = KTFillStyleGradient::kRadial;
    g->AddPoint(0, KTColorRGBA(brightest.colour));
    const KTColorRGBA m(middle.colour), f(farthest.colour);
    // The outer colour is two parts median and one part farthest corner: red values of 90 and 30
    // give 70.
    g->AddPoint(255, KTColorRGBA(uint8_t((2 * m.red + f.red) / 3), uint8_t((2 * m.green + f.green) / 3),
                                 uint8_t((2 * m.blue + f.blue) / 3), uint8_t((2 * m.alpha + f.alpha) / 3)));
    // The gradient has to reach from the brightest corner to the farthest. A distance of 100
    // pixels gives 4000 / 32768, stored as 8000 in fixed point where 65536 is one. The translation
    // uses the same factor of 20, so centre and radius share a unit.
    const double scale = 2 * farDist * 20 / 32768;
    KTFixedMatrix s;
    s.SetScale(int32_t(scale * 65536), int32_t(scale * 65536));
    KTFixedMatrix t;
    t.SetTranslation(int32_t(brightest.x * 20), int32_t(brightest.y * 20));
    // Scale first, then move; in the other order the centre would be scaled as well.
    s.Concat(t);
    g->m_matrix = s;
    g->m_startX = int32_t(brightest.x * 100);
    g->m_startY = int32_t(brightest.y * 100);
    g->m_endX = int32_t(farthest.x * 100);
    g->m_endY = int32_t(farthest.y * 100);
    return g;
}

// ---------------------------------------------------------------- fills

void KTPolmo::MakeReflectionFills() {
    // At this stage the region values are colours. They become solid fills in the pending list,
    // and the regions are rewritten to point at those fills.
    KTEdgeSegmentList& list = m_reflections.segments;
    AssignFills(
        list, m_pendingReflectionFills, [](int32_t v) { return v != 0; },
        [](int32_t v) { return Solid(uint32_t(v)); });
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        KTEdgeSegment& r = list.GetNext(pos);
        // Pending index 2 has slot 3 and becomes region 1003; 0 remains no reflection.
        // ResolveFillStyles subtracts the 1000 again, so the two must agree.
        r.leftRegion = r.leftRegion != 0 ? r.leftFill + 1000 : 0;
        r.rightRegion = r.rightRegion != 0 ? r.rightFill + 1000 : 0;
        // Back to -1, the mark for a side whose final fill is still open.
        r.leftFill = r.rightFill = -1;
    }
}

void KTPolmo::ResolveFillStyles() {
    const bool fills = m_usedStyles.HasFill();
    const bool pens = m_usedStyles.TestBit14() != 0;
    if (!fills && !pens)
        return;
    const int count = GetPolygonCount();
    if (fills) {
        for (KTPolmoLayer* layer : {&m_staticFills, &m_movingFills}) {
            // One map per layer, because a slot is an index into that layer's own fill array.
            std::unordered_map<int32_t, int32_t> bandSlots;
            for (KTPosition pos = layer->segments.GetHeadPosition(); pos;) {
                KTEdgeSegment& r = layer->segments.GetNext(pos);
                for (auto [slot, v] :
                     {std::pair{&r.leftFill, r.leftRegion}, std::pair{&r.rightFill, r.rightRegion}}) {
                    if (*slot != -1)
                        continue;
                    if (v < 1) {
                        *slot = 0;
                    } else if (v <= count) {
                        // Values from 1 to count name a polygon by its index plus one; larger
                        // values name a band. The polygon remembers its fill index, so its fill is
                        // made once however many segments border it.
                        KTPolygon* p = m_polygons[size_t(v - 1)];
                        if (p->GetFillIndex() < 0) {
                            if (KTFillStyle* f = p->CreateFillStyle())
                                p->SetFillIndex(Share(layer->fillStyles, f));
                        }
                        *slot = p->GetFillIndex() >= 0 ? p->GetFillIndex() + 1 : 0;
                    } else {
                        auto it = bandSlots.find(v);
                        if (it != bandSlots.end()) {
                            *slot = it->second;
                            continue;
                        }
                        const KTVectorStyles* s = StylesOfRegion(v);
                        KTFillStyle* f = nullptr;
                        // A region without styles counts as fill bits 0 and, like other values not
                        // listed here, gets slot 0.
                        switch (s ? s->GetFillBits() : 0) {
                        case 1:
                            f = BandFlatFill(v);
                            break;
                        case 2:
                        case 32:
                            f = BandGradientFill(v);
                            break;
                        case 4:
                        case 8:
                            f = BandMeanFill(v);
                            break;
                        default:
                            break;
                        }
                        *slot = f ? Share(layer->fillStyles, f) + 1 : 0;
                        bandSlots.emplace(v, *slot);
                    }
                }
            }
        }
        // In this layer a region value is the key of a cell stack, and its fill is the stack's
        // composite colour.
        AssignFills(
            m_translucentFills.segments, m_translucentFills.fillStyles, [](int32_t v) { return v > 0; },
            [this](int32_t v) { return StackFill(v); });
    }
    if (pens) {
        // Pen layers carry the colour itself as the region value, so any non-zero word is valid,
        // including one that is negative as a signed number.
        for (KTPolmoLayer* layer : {&m_staticPens, &m_movingPens, &m_translucentPens})
            AssignFills(
                layer->segments, layer->fillStyles, [](int32_t v) { return v != 0; },
                [](int32_t v) { return Solid(uint32_t(v)); });
    }
    if (flags & kReflections) {
        KTEdgeSegmentList& list = m_reflections.segments;
        std::unordered_map<int32_t, int32_t> final;
        for (KTPosition pos = list.GetHeadPosition(); pos;) {
            KTEdgeSegment& r = list.GetNext(pos);
            for (auto [slot, v] :
                 {std::pair{&r.leftFill, r.leftRegion}, std::pair{&r.rightFill, r.rightRegion}}) {
                // Undoes the shift made by MakeReflectionFills: region 1003 gives k = 3, the
                // pending fill at index 2. Results outside the pending list give no fill.
                const int32_t k = v != 0 ? v - 1000 : 0;
                if (k <= 0 || k > m_pendingReflectionFills.GetSize()) {
                    *slot = 0;
                    continue;
                }
                auto it = final.find(k);
                if (it == final.end()) {
                    KTFillStyle* f = m_pendingReflectionFills.GetStyle(k - 1);
                    // The layer may already hold an equal fill. It then keeps that one, and the
                    // pending fill is left for the deletion below.
                    const int i = f ? m_reflections.fillStyles.FindOrAdd(f) : -1;
                    it = final.emplace(k, i + 1).first;
                }
                *slot = it->second;
            }
        }
        // Pending fills that did not become the layer's own are deleted.
        for (int i = 0; i < m_pendingReflectionFills.GetSize(); ++i) {
            KTFillStyle* f = m_pendingReflectionFills.GetStyle(i);
            bool kept = false;
            for (int j = 0; j < m_reflections.fillStyles.GetSize() && !kept; ++j)
                kept = m_reflections.fillStyles.GetStyle(j) == f;
            if (!kept)
                delete f;
        }
        // By now the former entries either belong to the layer or are deleted, so the list must
        // not keep pointing at them.
        m_pendingReflectionFills.RemoveAll();
    }
    // Shadow masks and highlight values are bit patterns: any non-zero value is one.
    if (flags & kShadows)
        AssignFills(
            m_shadows.segments, m_shadows.fillStyles, [](int32_t v) { return v != 0; },
            [this](int32_t v) { return ShadowFill(uint32_t(v)); });
    if (flags & kHighlights)
        AssignFills(
            m_highlights.segments, m_highlights.fillStyles, [](int32_t v) { return v != 0; },
            [this](int32_t v) { return HighlightFill(uint32_t(v)); });
}

// ---------------------------------------------------------------- lines

const KTVectorStyles* KTPolmo::ChooseEdgeStyles(const KTVectorStyles* a, uint32_t depthA,
                                                const KTVectorStyles* b, uint32_t depthB) const {
    if (a && b) {
        if (a == b)
            return a;
        // Quantised depths are scaled back to the unit of m_depthTolerance before they are
        // compared; the smaller one is nearer.
        const double da = m_depthUnit * depthA, db = m_depthUnit * depthB;
        const KTVectorStyles* nearer = da < db ? a : b;
        const KTVectorStyles* farther = nearer == a ? b : a;
        // Clearly separated surfaces are settled by depth alone. With a tolerance of 0.01, depths
        // 0.5 and 0.6 take the nearer styles, while 0.5 and 0.505 go on to the priorities.
        if (!Within(da, db, m_depthTolerance))
            return nearer;
        const KTVectorStyles* chosen;
        if (nearer->GetPriority() != farther->GetPriority())
            chosen = nearer->GetPriority() > farther->GetPriority() ? nearer : farther;
        else
            chosen = farther->HasEdges() && !nearer->HasEdges() ? farther : nearer;
        // Between two different styles at about the same depth a line appears only if the chosen
        // one has bit 22 set.
        return chosen->TestBit22() ? chosen : nullptr;
    }
    const KTVectorStyles* only = a ? a : b;
    return only && only->HasEdges() ? only : nullptr;
}

void KTPolmo::ResolveLineStyles() {
    if (!m_usedStyles.HasEdges())
        return;
    const int count = GetPolygonCount();
    // Reads region values as the fill pass does: above count a band, from 1 to count a polygon,
    // otherwise no surface and no styles.
    auto sideStyles = [&](int32_t v) -> const KTVectorStyles* {
        if (v > count)
            return StylesOfRegion(v);
        if (v >= 1)
            return m_polygons[size_t(v - 1)]->GetRootStyles();
        return nullptr;
    };
    auto drawsLine = [](const KTVectorStyles* s) {
        // Bit 14 marks the styles for which ResolveFillStyles fills the pen layers, so they get no
        // line here.
        return s && s->HasEdges() && !s->TestBit14() && !s->TestBit20() && s->GetLineStyle();
    };
    for (KTPolmoLayer* layer : {&m_staticFills, &m_movingFills}) {
        for (KTPosition pos = layer->segments.GetHeadPosition(); pos;) {
            KTEdgeSegment& r = layer->segments.GetNext(pos);
            const KTVectorStyles* s = ChooseEdgeStyles(sideStyles(r.leftRegion), r.leftDepth,
                                                       sideStyles(r.rightRegion), r.rightDepth);
            // The line's index plus one, with 0 for no line, as with the fill slots.
            r.spare =
                drawsLine(s) && r.IsOutline() ? ShareLine(layer->lineStyles, *s->GetLineStyle()) + 1 : 0;
        }
    }
    // Translucent lines: the styles of the surfaces the stack entries select.
    KTEdgeSegmentList& list = m_translucentFills.segments;
    int highest = 0;
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        KTEdgeSegment& r = list.GetNext(pos);
        // Set first, so that leaving the loop early at any point below means no line.
        r.spare = 0;
        // Each byte of stackEntries holds an entry number in its low 7 bits and a side mark in its
        // top bit. 0x0182 reads as left entry 2, marked, and right entry 1.
        const int el = r.stackEntries & 0x7F, er = (r.stackEntries >> 8) & 0x7F;
        auto stackOf = [&](int32_t key, int entry) -> const KTCellStack* {
            const KTCellStack* s = key > 0 ? GetStack(key) : nullptr;
            // A key of 0 or an entry beyond the stack's end counts as no stack on that side.
            return s && entry < s->GetCount() ? s : nullptr;
        };
        const KTCellStack* ls = stackOf(r.leftRegion, el);
        const KTCellStack* rs = stackOf(r.rightRegion, er);
        auto polygonOf = [&](const KTCellStack* s, int entry) -> const KTPolygon* {
            // Stack entries store the polygon's number counted from 1.
            return GetPolygon(s->GetEntry(entry).polygon - 1);
        };
        bool marked = false;
        const KTVectorStyles* styles = nullptr;
        const KTCellStack* levelStack = nullptr;
        int level = 0;
        const KTVectorStyles* leftStyles = nullptr;
        const KTVectorStyles* rightStyles = nullptr;
        if (ls && rs) {
            // Two cells that both start with an opaque seed have no translucent border between
            // them.
            if (ls->GetEntry(0).IsOpaqueSeed() && rs->GetEntry(0).IsOpaqueSeed())
                continue;
            const KTPolygon* pl = polygonOf(ls, el);
            const KTPolygon* pr = polygonOf(rs, er);
            leftStyles = pl ? pl->GetRootStyles() : nullptr;
            rightStyles = pr ? pr->GetRootStyles() : nullptr;
            // The marked side supplies the line's styles and its level, that is, how many entries
            // of its stack lie in front of it. The left mark is tested first.
            if (r.stackEntries & 0x80) {
                styles = leftStyles, levelStack = ls, level = el;
            } else if (r.stackEntries & 0x8000) {
                styles = rightStyles, levelStack = rs, level = er;
            }
            // With stacks on both sides a line needs two differing polygons; where just one side
            // has a stack, the border counts by itself.
            marked = pl && pr && pl->Differs(*pr);
        } else if (ls || rs) {
            const KTCellStack* s = ls ? ls : rs;
            if (s->GetEntry(0).IsOpaqueSeed())
                continue;
            marked = true;
            // At the outer border of a stack its front surface supplies the line, so the level
            // stays 0 and nothing covers it.
            const KTPolygon* p = polygonOf(s, 0);
            styles = p ? p->GetRootStyles() : nullptr;
            levelStack = s;
        }
        // The same rule as in ChooseEdgeStyles for close depths, except that the side mark tells
        // which surface is nearer. It must run before the depths are overwritten with the level
        // below.
        if (leftStyles && rightStyles && leftStyles != rightStyles &&
            Within(m_depthUnit * r.leftDepth, m_depthUnit * r.rightDepth, m_depthTolerance)) {
            const KTVectorStyles* nearer = (r.stackEntries & 0x80) ? leftStyles : rightStyles;
            const KTVectorStyles* farther = nearer == leftStyles ? rightStyles : leftStyles;
            const KTVectorStyles* chosen;
            if (nearer->GetPriority() != farther->GetPriority())
                chosen = nearer->GetPriority() > farther->GetPriority() ? nearer : farther;
            else
                chosen = farther->HasEdges() && !nearer->HasEdges() ? farther : nearer;
            styles = chosen->TestBit22() ? chosen : nullptr;
        }
        if (!drawsLine(styles) || !marked)
            continue;
        // Without bit 21 a line is dropped when a surface in front of it has the same styles, so
        // it does not show through its own kind.
        if (!styles->TestBit21() && level > 0 && levelStack) {
            bool hidden = false;
            for (int i = 0; i < level && !hidden; ++i) {
                const KTPolygon* p = polygonOf(levelStack, i);
                hidden = p && p->GetRootStyles() == styles;
            }
            if (hidden)
                continue;
        }
        // A copy, because the colour may be changed for this segment while the styles' line serves
        // others too.
        KTLineStyle line(*styles->GetLineStyle());
        if (level > 0 && levelStack) {
            KTCellStack front;
            // Collects the entries in front of the line, 0 and 1 for level 2, and lays their
            // colours over the line's, so that it looks as if seen through them.
            for (int i = 0; i < level; ++i)
                front.Insert(levelStack->GetEntry(i), i);
            line.m_color = KTColorRGBA(front.CompositeOver(line.GetColor().GetWord()));
            r.flags |= 0x100;
            // From here on both depth fields hold the level instead of a depth, with flag 0x100
            // marking a level above 0.
            r.leftDepth = r.rightDepth = uint32_t(level);
            highest = std::max(highest, level);
            list.m_ownerCounters[0] = 1;
        } else {
            r.flags &= ~0x100u;
            r.leftDepth = r.rightDepth = 0;
        }
        // Shared only after tinting, so lines that end up equal use one style while different
        // tints stay apart.
        r.spare = ShareLine(m_translucentFills.lineStyles, line) + 1;
    }
    // Stores the highest level that received a line, 0 when no line lies behind another surface.
    list.m_ownerCounters[1] = highest;
}
