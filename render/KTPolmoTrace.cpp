// The engine's trace pass: region ids for polygons and groups, scan conversion of the three polygon
// groups row by row, the shadow, highlight and reflection values of every sample, the tracing of all
// these rows into outline records, and the hand-over into the output layers.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/KTException.h"
#include "foundation/KTString.h"
#include "movie/KTFillStyle.h"
#include "render/KTPolmo.h"
#include "render/KTPolmoTracer.h"
#include "render/KTPolygon.h"
#include "render/KTTraceBands.h"
#include "render/KTTraceRuns.h"

namespace {

// A missing callback counts as "carry on"; a nonzero answer from the callback is the caller's
// request to stop.
bool Report(KTPolmo& e, int percent) {
    return e.progress && e.progress(e.userData, percent) != 0;
}

// The text is loaded only when a status callback is set, and true means the same as in Report: the
// caller wants to stop.
bool Status(KTPolmo& e, uint32_t id) {
    if (!e.status)
        return false;
    KTString text;
    text.LoadString(id);
    return e.status(e.userData, text.GetString()) != 0;
}

// Folds the entry count and then each region, in order, into 64 bits. Two different stacks can
// still share a value, so Trace confirms each candidate with SameRegions before it reuses a key.
uint64_t RegionHash(const KTCellStack& s) {
    uint64_t h = 1469598103934665603ull ^ uint64_t(s.GetCount());
    for (int i = 0; i < s.GetCount(); ++i)
        h = (h ^ uint32_t(s.GetEntry(i).region)) * 1099511628211ull;
    return h;
}

// A zero vector comes back unchanged, which avoids a division by zero when, for example, a light
// sits exactly on the sample.
CVector Normalized(const CVector& v) {
    const double l = v.Length();
    return l > 0 ? v * (1.0 / l) : v;
}

} // namespace

// ---------------------------------------------------------------- set-up

void KTPolmo::ScaleVertices(double factor) {
    // Only x and y change; z keeps its value. TracePass calls this twice, with the sampling factor
    // and then with its reciprocal, so the two calls must stay paired.
    for (int i = 0; i < m_vertices.GetSize(); ++i) {
        m_vertices[i].x *= factor;
        m_vertices[i].y *= factor;
    }
    // The coordinates were written in place through the index operator, so the array has to be
    // told about the change afterwards.
    m_vertices.PointsChanged();
}

void KTPolmo::ScalePoints(double factor) {
    for (int i = 0; i < m_points.GetSize(); ++i) {
        m_points[i].x *= factor;
        m_points[i].y *= factor;
    }
    m_points.PointsChanged();
}

// Sorts the polygons into row and edge tables with one bucket per sample row. The vertices must
// already be at sample scale, which is why TracePass calls ScaleVertices first. With no polygons
// the tables keep their former size, and Trace returns early on the same condition.
void KTPolmo::BucketPolygons() {
    if (m_polygons.empty())
        return;
    // Rows count sample rows, not pixels: a view 100 high with a sampling factor of 4 gives 400
    // buckets. Trace compares its own row count with the size of these tables before it starts.
    const int rows = (m_viewRect.ymax - m_viewRect.ymin) * m_samplingFactor;
    for (KTPolygonRowTable* t : {&m_staticRows, &m_movingRows, &m_translucentRows}) {
        // Going through size zero drops the buckets of the frame before, so that none of them is
        // carried over into this one.
        t->SetSize(0);
        t->SetSize(rows);
        t->m_rowScale = 1.0;
    }
    for (KTScanEdgeTable* t : {&m_staticEdges, &m_movingEdges, &m_translucentEdges}) {
        t->SetSize(0);
        t->SetSize(rows);
        t->m_rowScale = 1.0;
    }
    s_edgeTolerance = s_pointTolerance = 0.01;
    for (KTPolygon* p : m_polygons) {
        // Polygons with no flat area and skipped ones enter no table, so they are never scanned.
        // The span estimate in Trace leaves out the same polygons and has to be kept in step with
        // this test.
        if (p->m_flatArea == 0.0 || (p->m_flags & KTPolygon::kSkip))
            continue;
        // The order of the tests matters: a translucent polygon goes to the translucent tables
        // even if it also has a root mark.
        if (p->m_flags & KTPolygon::kTranslucent)
            p->PrepareScan(m_translucentRows, m_translucentEdges);
        else if (p->GetRootMark())
            p->PrepareScan(m_movingRows, m_movingEdges);
        else
            p->PrepareScan(m_staticRows, m_staticEdges);
    }
    // The limit is a cosine, so a larger crease angle gives a smaller limit: 60 degrees gives 0.5.
    // Without the flag it is 1.0, the cosine of a zero angle. Classification waits until all
    // polygons are bucketed, because only then are the edge tables complete.
    const double limit = (flags & kCreaseEdges) ? std::cos(creaseAngle * 3.141592653589793 / 180.0) : 1.0;
    for (KTScanEdgeTable* t : {&m_staticEdges, &m_movingEdges, &m_translucentEdges})
        t->ClassifyOutlines(limit);
}

// Lays out one number range without overlaps: extra ids start after the polygon count, and stack
// keys start after the extra ids. With 10 polygons, 4 bands and two groups, the groups take 11 to
// 14 and 15 to 18, and stack keys begin at 19.
void KTPolmo::AssignRegionIds() {
    const bool banded = (m_usedStyles.GetFlags() & 0xC) != 0;
    m_bandCount = 1;
    if (banded) {
        if (m_usedStyles.TestBit2())
            m_bandCount = 2;
        // Tested second, so four bands win when both bits are set.
        if (m_usedStyles.TestBit3())
            m_bandCount = 4;
    }
    m_firstExtraId = GetPolygonCount() + 1;
    m_extraIdCount = 0;
    int next = m_firstExtraId;
    const int count = GetPolygonCount();
    for (int i = 0; i < count; ++i) {
        KTPolygon* p = m_polygons[size_t(i)];
        // A false result means that no group was started from this polygon, so the id in next is
        // still free for a later one.
        if (!p->AssignGroup(next))
            continue;
        const KTVectorStyles* styles = p->GetStyles();
        if (styles && (styles->GetFlags() & 0xC)) {
            // The group's colour bands: thresholds over the squared colour magnitudes of its polygons.
            int n = styles->TestBit2() ? 2 : 4;
            // The limits start inverted, so the first member sets both. If no member qualifies
            // they stay inverted and the width below turns out negative; that ends in a single
            // band which is assigned to nobody.
            int32_t lo = INT32_MAX, hi = -INT32_MAX;
            std::vector<KTPolygon*> members;
            for (int j = i; j < count; ++j) {
                KTPolygon* q = m_polygons[size_t(j)];
                if (q->m_groupId != next || (q->m_flags & KTPolygon::kSkip))
                    continue;
                int32_t a, b;
                q->GetMagnitudeRange(a, b);
                lo = std::min(lo, a);
                hi = std::max(hi, b);
                members.push_back(q);
            }
            // The subtraction is done in double because the difference of two 32-bit limits can
            // exceed the range of int32_t.
            const double x = (double(hi) - double(lo)) / n;
            // A narrow range is not split. With 4 bands, magnitudes from 0 to 8000 give a width of
            // 2000 and thresholds 2000, 4000, 6000 and 8000, while 0 to 1600 gives a width of 400
            // and so one band with threshold 1600.
            if (x < 512)
                n = 1;
            int32_t thresholds[4];
            for (int k = 1; k <= n; ++k)
                thresholds[k - 1] = int32_t(lo + x * k);
            // The last threshold is set to the exact maximum, so that truncation cannot leave the
            // largest magnitude above it. It also corrects the single-band case, where the loop
            // used the width of the undivided count.
            thresholds[n - 1] = hi;
            const bool perVertex = !styles->TestBit0();
            for (KTPolygon* q : members)
                q->AssignLevels(n, thresholds, perVertex);
        }
        // Each group takes m_bandCount ids even if it uses fewer levels, and all of them get the
        // group's styles. The fixed stride keeps next and m_extraIdCount in step.
        for (int j = 0; j < m_bandCount; ++j)
            SetExtraIdStyles(uint32_t(next + j), p->GetStyles());
        m_extraIdCount += m_bandCount;
        next += m_bandCount;
    }
    // Resetting the next key here restarts the numbering of stacks for this pass, just above the
    // last extra id.
    m_firstStackKey = m_nextStackKey = m_firstExtraId + m_extraIdCount;
}

// Gives the translucent polygons of a group one common colour. The first loop adds up ring
// vertices per group and the second writes the mean, so no sum ever includes a colour already
// replaced. The mean is taken per ring vertex: a triangle of red 100 and one of red 200 give 900 /
// 6 = 150.
void KTPolmo::AverageBandColours() {
    if (m_extraIdCount == 0)
        return;
    std::vector<std::array<int64_t, 5>> sums(size_t(m_extraIdCount), {0, 0, 0, 0, 0});
    auto eligible = [&](const KTPolygon* p) {
        const KTVectorStyles* s = p->GetStyles();
        // The range test on the group id also keeps the index into sums within bounds. Both loops
        // use this same test, so a polygon is recoloured only if it was counted.
        return (p->m_flags & KTPolygon::kTranslucent) && s && !s->TestBit0() &&
               p->m_groupId >= m_firstExtraId && p->m_groupId < m_firstExtraId + m_extraIdCount;
    };
    for (const KTPolygon* p : m_polygons) {
        if (!eligible(p))
            continue;
        auto& a = sums[size_t(p->m_groupId - m_firstExtraId)];
        for (int k = 0; k < p->m_ring.GetCount(); ++k) {
            const KTColorRGBA c(p->m_ring.m_colours[k]);
            a[0] += c.red;
            a[1] += c.green;
            a[2] += c.blue;
            a[3] += c.alpha;
            a[4] += 1;
        }
    }
    for (KTPolygon* p : m_polygons) {
        if (!eligible(p))
            continue;
        const auto& a = sums[size_t(p->m_groupId - m_firstExtraId)];
        // A group whose rings hold no vertices has no mean; going on would divide by zero.
        if (a[4] == 0)
            continue;
        const KTColorRGBA mean(uint8_t(a[0] / a[4]), uint8_t(a[1] / a[4]), uint8_t(a[2] / a[4]),
                               uint8_t(a[3] / a[4]));
        p->SetVertexColours(mean.GetWord());
    }
}

// ---------------------------------------------------------------- effect values

CVector KTPolmo::SamplePoint(int column, int row, uint32_t depth) const {
    // Turns a sample position and stored depth back into a point in the space before projection.
    // Rows run downwards while y runs upwards: with a height of 100 and a step of 0.25, row 0
    // gives y = 1, row 200 gives 0 and row 400 gives -1. Columns run from -1 at the left to 1 at
    // the right.
    const double w = m_viewRect.xmax - m_viewRect.xmin, h = m_viewRect.ymax - m_viewRect.ymin;
    const double yn = (h - row * m_sampleStep) * 2 / h - 1;
    const double xn = column * m_sampleStep * 2 / w - 1;
    const double zn = (depth * m_depthUnit + m_depthMin) * 2 - 1;
    CVector p(xn, yn, zn);
    // The inverse transform has to be the projective one, because the division by depth must be
    // undone as well.
    m_inverseProjection.TransformPointProjective(p);
    return p;
}

uint32_t KTPolmo::ShadowMask(const KTPolygon* polygon, const CVector& point, const CVector& normal,
                             KTPolmoRay& ray) const {
    // Bit i of the result stands for light i, so a mask has room for 32 lights. The ray is scratch
    // space owned by the caller, and whatever it held before the call is lost.
    if (!(flags & kShadows))
        return 0;
    uint32_t mask = 0;
    for (int i = 0; i < m_lightCount; ++i) {
        const PolmoLight& light = m_lights[i];
        if (!light.castsShadows)
            continue;
        CVector L = light.position - point;
        const double d = L.Length();
        // A light exactly on the sample leaves L at zero; its dot product is then 0 and the test
        // below counts the sample as shadowed.
        if (d > 0)
            L *= 1.0 / d;
        // Sides turned away from the light, or nearly edge-on to it, are shadowed without casting
        // a ray. For a unit normal, 0.1 corresponds to an angle of about 84 degrees.
        if (normal.Dot(L) < 0.1) {
            mask |= 1u << i;
            continue;
        }
        // Without a ray tree only the facing test above can set bits.
        if (!m_rayRoot)
            continue;
        ray.Reset();
        ray.origin = point;
        ray.direction = L;
        // The search starts with the light's distance as its nearest hit, since geometry beyond
        // the light cannot shade the sample. The sample's own polygon is excluded so that it does
        // not block itself.
        ray.nearest = d;
        ray.excluded = polygon;
        // Has to follow the assignments of origin and direction, from which the slab values are
        // derived.
        ray.PrepareSlabs();
        if (m_rayRoot->FindAny(ray))
            mask |= 1u << i;
    }
    return mask;
}

uint32_t KTPolmo::HighlightValue(const KTPolygon* polygon, const CVector& point, const CVector& normal,
                                 uint32_t shadowMask) const {
    // The result packs the highlight level into the top byte and the material into the lower 24
    // bits. Zero means no highlight, and since a returned level is at least 1, material 0 still
    // gives a nonzero value.
    const float shininess = polygon->GetShininess();
    const int material = polygon->GetRoot()->m_material;
    if (shininess <= 0.00001f || material < 0)
        return 0;
    KTColorRGBA h;
    polygon->GetHighlightColour(h);
    // Highlights close to black are dropped: channels of 20, 20 and 20 add up to 60 and give no
    // value.
    if (int(h.red) + h.green + h.blue <= 64)
        return 0;
    // The viewer sits at the origin, so the point must be in the space that SamplePoint returns,
    // not in view coordinates.
    const CVector V = Normalized(-point);
    double s = 0;
    for (int i = 0; i < m_lightCount; ++i) {
        const PolmoLight& light = m_lights[i];
        if (!light.makesHighlights)
            continue;
        // The mask must come from ShadowMask for the same sample, because its bits use the same
        // light numbering.
        if ((flags & kShadows) && (shadowMask & (1u << i)))
            continue;
        const CVector H = Normalized(V + Normalized(light.position - point));
        // H lies halfway between the directions to the viewer and to the light. Negative dot
        // products are raised to 0 so that a fractional exponent never meets a negative base.
        const double m = std::pow(std::max(normal.Dot(H), 0.0), shininess / 2.0) * light.brightness / 441.673;
        // The logarithm is natural but the power is of ten: a full value of 1 adds 10, and one at
        // the 0.37 cut-off adds about 1. Several lights add up before the sum is truncated and
        // capped below.
        if (m >= 0.37)
            s += std::pow(10.0, std::log(std::min(m, 1.0)) + 1);
    }
    const int level = std::min(highlightLevels, int(s));
    if (level <= 0)
        return 0;
    return (uint32_t(material) & 0xFFFFFF) | uint32_t(level) << 24;
}

uint32_t KTPolmo::ReflectionKey(const KTPolygon* polygon, const CVector& point, const CVector& direction,
                                const CVector& normal, int depth, KTPolmoRay& ray) const {
    // Returns the reflected colour as a word with red in the top byte and opacity in the lowest,
    // or 0 for no reflection. Follows one mirrored ray, mixes in deeper reflections, dims the
    // colour by shadows at the hit and finally filters it through this material's reflection
    // colour.
    const MaterialRecord* own = polygon->GetMaterialRecord();
    if (!own || int(own->reflection.red) + own->reflection.green + own->reflection.blue == 0 || !m_rayRoot)
        return 0;
    const KTColorRGBA refl = own->reflection;
    const CVector V = Normalized(direction);
    // Mirrors the view direction about the normal, which must have unit length: V = (0, 0, -1)
    // with normal (0, 0, 1) gives R = (0, 0, 1).
    const CVector R = V - normal * (2 * normal.Dot(V));
    ray.Reset();
    ray.origin = point;
    ray.direction = R;
    ray.nearest = 1e17;
    ray.excluded = polygon;
    ray.PrepareSlabs();
    if (!m_rayRoot->FindNearest(ray) || !ray.hitPolygon)
        return 0;
    // The hit polygon and point are copied out now, because the recursive call and ShadowMask
    // below both reset the same ray.
    const KTPolygon* q = ray.hitPolygon;
    const CVector hit = ray.hitPoint;
    const MaterialRecord* qm = q->GetMaterialRecord();
    if (!qm)
        return 0;
    KTColorRGBA c = qm->diffuse;
    CVector n2;
    q->InterpolateNormal(hit, n2);
    // The normal is turned so that its z is not negative, whichever way the hit polygon was wound.
    // The recursion and the shadow test both use this turned normal.
    if (n2.z < 0)
        n2 = -n2;
    // The depth rises by one per call, so reflectionDepth bounds the recursion even between facing
    // mirrors.
    if (depth < reflectionDepth) {
        const uint32_t k = ReflectionKey(q, hit, hit - point, n2, depth + 1, ray);
        if (k != 0) {
            const KTColorRGBA kc(k);
            const int a = kc.alpha;
            auto mix = [a](int key, int colour) {
                // Blends by the deeper key's opacity: with a = 127, a key channel of 200 over a
                // colour of 100 gives 38200 / 255 = 149. The alpha of c is left alone and later
                // scales the opacity.
                return uint8_t(std::min((a * key + (255 - a) * colour) / 255, 255));
            };
            c.red = mix(kc.red, c.red);
            c.green = mix(kc.green, c.green);
            c.blue = mix(kc.blue, c.blue);
        }
    }
    double lit = 1;
    double total = 0;
    for (int i = 0; i < m_lightCount; ++i)
        total += m_lights[i].castsShadows ? m_lights[i].brightness : 0.0;
    bool anyCaster = false;
    for (int i = 0; i < m_lightCount; ++i)
        anyCaster = anyCaster || m_lights[i].castsShadows;
    if (anyCaster) {
        // If shadows are switched off the mask is 0, nothing counts as blocked and the hit point
        // stays fully lit.
        const uint32_t mask = ShadowMask(q, hit, n2, ray);
        double blocked = 0;
        for (int i = 0; i < m_lightCount; ++i) {
            if (m_lights[i].castsShadows && (mask & (1u << i)))
                blocked += m_lights[i].brightness;
        }
        // Takes away the blocked share of the casting lights and adds the ambient level. With
        // lights of 100 and 300, the stronger one blocked and an ambient level of 0.2, this gives
        // 1 - 0.75 + 0.2 = 0.45. A total brightness of zero would divide by zero, so it counts as
        // fully lit.
        lit = total > 0 ? std::min(1.0, 1 - blocked / total + ambientLevel) : 1.0;
    }
    const uint32_t red = uint32_t(c.red * lit * refl.red / 255);
    const uint32_t green = uint32_t(c.green * lit * refl.green / 255);
    const uint32_t blue = uint32_t(c.blue * lit * refl.blue / 255);
    const double strength = std::sqrt(double(refl.red) * refl.red + double(refl.green) * refl.green +
                                      double(refl.blue) * refl.blue);
    // The length of a white reflection colour is about 441.67, so opacity tops out at 127, about
    // half of full. A grey of 128 over an opaque diffuse colour gives 63.
    const uint32_t opacity = uint32_t(strength / 441.67 * 127 * c.alpha / 255);
    return std::min(red, 255u) << 24 | std::min(green, 255u) << 16 | std::min(blue, 255u) << 8 |
           std::min(opacity, 255u);
}

// ---------------------------------------------------------------- outlines of objects

void KTPolmo::AddObjectOutlines() {
    // Pairs each edge table with its own outline list and style array, so that the style numbers
    // stored in a record refer to the array of the same group.
    struct Group {
        KTScanEdgeTable* edges;
        KTEdgeSegmentList* outlines;
        KTLineStyleArray* styles;
    } groups[] = {{&m_staticEdges, &m_staticOutlines, &m_staticOutlineStyles},
                  {&m_movingEdges, &m_movingOutlines, &m_movingOutlineStyles},
                  {&m_translucentEdges, &m_translucentOutlines, &m_translucentOutlineStyles}};
    for (const Group& g : groups) {
        for (int b = 0; b < g.edges->GetSize(); ++b) {
            KTScanEdgeList& bucket = g.edges->GetBucket(b);
            for (KTPosition pos = bucket.GetHeadPosition(); pos;) {
                KTScanEdge& e = bucket.GetNext(pos);
                int polygon = -1;
                const KTVectorStyles* s = e.GetWinningStyles(polygon);
                // With bit 13 set every edge of the style is drawn; without it only those for
                // which IsOutline holds.
                if (!s || !s->HasEdges() || !s->TestBit20() || !(s->TestBit13() || e.IsOutline()))
                    continue;
                if (!e.m_top || !e.m_bottom || !s->GetLineStyle())
                    continue;
                KTEdgeSegment r;
                // The vertices are still at sample scale here, as the traced points are, because
                // TracePass scales both back only after Trace has returned.
                r.startPoint = AddPoint2D(CVector2D(e.m_top->x, e.m_top->y));
                r.endPoint = AddPoint2D(CVector2D(e.m_bottom->x, e.m_bottom->y));
                r.controlPoint = -1;
                r.leftFill = r.rightFill = 0;
                r.leftRegion = r.rightRegion = 0;
                // Style numbers in the record are one higher than the index in the style array.
                r.spare = g.styles->FindOrAddPointer(s->GetLineStyle()) + 1;
                r.direction = 0;
                r.flags = 3;
                g.outlines->AddTail(r);
            }
        }
    }
}

// ---------------------------------------------------------------- the pass

void KTPolmo::TracePass() {
    m_cancelled = false;
    if (Report(*this, 30) || Status(*this, 25005)) {
        m_cancelled = true;
        return;
    }
    // From here until the second call one unit is one sample cell, which the row tables and the
    // tracer rely on. A cancelled Trace returns normally, so the vertices are scaled back in that
    // case too.
    ScaleVertices(m_samplingFactor);
    BucketPolygons();
    AssignRegionIds();
    // Must come after the region ids: it sums by group id, and the band thresholds have to be
    // taken from the vertex colours before they are averaged.
    AverageBandColours();
    Trace();
    ScaleVertices(1.0 / m_samplingFactor);
    MapTracedPoints();
}

// Traced points lie on the corners of sample cells and the span writers stop at the last cell of a row,
// so outlines where the view clips the geometry end on the view's sides. Points are scaled to view
// coordinates and kept inside the view.
void KTPolmo::MapTracedPoints() {
    const double f = m_samplingFactor > 0 ? double(m_samplingFactor) : 1.0;
    // A limit below zero is raised to 0, because std::clamp requires its lower bound not to exceed
    // the upper one.
    const double right = std::max(0, m_viewRect.xmax - m_viewRect.xmin);
    const double bottom = std::max(0, m_viewRect.ymax - m_viewRect.ymin);
    for (int i = 0; i < m_points.GetSize(); ++i) {
        // With a factor of 4 and a view 100 wide, a traced x of 402 becomes 100.5 and is then held
        // at 100.
        m_points[i].x = std::clamp(m_points[i].x / f, 0.0, right);
        m_points[i].y = std::clamp(m_points[i].y / f, 0.0, bottom);
    }
    m_points.PointsChanged();
}

void KTPolmo::Trace() {
    if (m_polygons.empty())
        return;
    const int factor = m_samplingFactor;
    const int columns = (m_viewRect.xmax - m_viewRect.xmin) * factor;
    const int rows = (m_viewRect.ymax - m_viewRect.ymin) * factor;
    // The tables must have been bucketed for this very view and sampling factor, as their rows are
    // indexed directly below.
    if (rows != m_staticRows.GetSize() || rows != m_movingRows.GetSize() ||
        rows != m_translucentRows.GetSize())
        return;
    if (status) {
        KTString text;
        text.FormatById(25003,
                        m_staticEdges.GetCount() + m_movingEdges.GetCount() + m_translucentEdges.GetCount(),
                        GetPolygonCount());
        if (status(userData, text.GetString()) != 0) {
            m_cancelled = true;
            return;
        }
    }
    s_memoryError = false;
    auto tracer = std::make_unique<KTPolmoTracer>();
    KTTraceLayer* main = nullptr;
    KTTraceLayer* second = nullptr;
    KTTraceLayer* stacked = nullptr;
    KTTraceLayer* shadowLayer = nullptr;
    KTTraceLayer* highlightLayer = nullptr;
    KTTraceLayer* reflectionLayer = nullptr;
    // Passing null lists to TransferLayer gives up a layer without keeping its records. Each
    // pointer is then cleared, so a second call does nothing.
    auto destroyLayers = [&] {
        for (KTTraceLayer** l : {&main, &second, &stacked, &shadowLayer, &highlightLayer, &reflectionLayer}) {
            if (*l)
                tracer->TransferLayer(nullptr, nullptr, *l);
            *l = nullptr;
        }
    };
    try {
        tracer->m_engine = this;
        // Two extra cells give the row an empty border on each side: samples lie in cells 1 to
        // columns. The two words after the cells, at columns + 2 and columns + 3, hold the first
        // and last written column of a region row.
        tracer->SetSize(columns + 2, 3, rows);
        tracer->SetSliverWidth(factor);
        KTPolmoTracer::SetFitParameters(curveTolerance, factor);
        const int flushRounds = tracer->SetPenRows(m_penRows);
        tracer->m_rowIndex = -1;
        // Pen rows trail the traced row by the pen lag, so with a lag of 2 the pen index starts at
        // -3. The flush rounds after the main loop work off the rows that are still behind.
        tracer->m_penRowIndex = -(tracer->m_penLag + 1);
        const bool styled = m_usedStyles.HasFill() || m_usedStyles.HasEdges();
        main = tracer->CreateLayer(KTTraceLayer::kStyled);
        if (styled && m_movingEdges.GetCount() > 0)
            second = tracer->CreateLayer(KTTraceLayer::kStyled);
        if (styled && m_translucentEdges.GetCount() > 0)
            stacked = tracer->CreateLayer(KTTraceLayer::kStacked);
        if (flags & kShadows)
            shadowLayer = tracer->CreateLayer(0);
        if (flags & kHighlights)
            highlightLayer = tracer->CreateLayer(0);
        if (flags & kReflections)
            reflectionLayer = tracer->CreateLayer(0);
        const bool hasEdges = m_usedStyles.HasEdges();
        const bool redraw = (flags & kRedrawStatic) != 0;
        KTPolygonList activeTranslucent(3);
        int lastReported = 30;

        // The static and moving polygons' rows and the effect values are worked out in bands ahead of
        // the tracer; each row is merged into the window in order.
        KTTraceBandSetup setup;
        setup.columns = columns;
        setup.rows = rows;
        setup.banded = (m_usedStyles.GetFlags() & 0xC) != 0;
        setup.moving = second != nullptr;
        setup.effects[KTTraceBands::kShadow] = shadowLayer != nullptr;
        setup.effects[KTTraceBands::kHighlight] = highlightLayer != nullptr;
        setup.effects[KTTraceBands::kReflection] = reflectionLayer != nullptr;
        setup.reuseShadows = !m_usedStyles.TestBit4() && !m_usedStyles.TestBit6();
        setup.reuseHighlights = !defaultStyles.TestBit4() && !defaultStyles.TestBit6();
        setup.step = std::max(factor / 2, 1);
        setup.threads = traceThreads;
        // A static layer alone is traced from run rows where its spans are long: the runs cost about as
        // much per span of a row as the cells per 16 cells.
        setup.runs = !setup.banded && !second && !stacked && !shadowLayer && !highlightLayer &&
                     !reflectionLayer && s_runRows != kCellRows;
        if (setup.runs && s_runRows != kAlwaysRunRows) {
            int64_t spanRows = 0;
            // Counts the rows each polygon covers, clipped at the last row; rows 10 to 12 count as
            // 3. A polygon starting below the view would come out negative and is held at 0.
            for (const KTPolygon* p : m_polygons)
                if (p->m_flatArea != 0.0 && !(p->m_flags & KTPolygon::kSkip))
                    spanRows += std::max(0, std::min(int(p->m_lastRow), rows - 1) - int(p->m_firstRow) + 1);
            // Run rows are chosen when there are at least 16 cells for each span row: 1000 by 1000
            // samples allow up to 62500 span rows. The product is 64-bit so that large sampled
            // views do not overflow.
            setup.runs = int64_t(rows) * columns >= 16 * spanRows;
        }
        KTTraceBands bands(*this, setup, traceStore);
        tracer->SetRunRows(setup.runs);
        // The window's recycled owner and depth rows go to the band rows, which clear them.
        tracer->m_deferOwnerClear = true;

        // The scanned cells of one layer into the window's newest rows (which are clear but for what
        // the sliver filter may have left in the region row outside its range).
        auto mergeScan = [&](KTTraceRow& row, int k) {
            KTPolygon** owners = tracer->NewestOwnerRow();
            uint32_t* depths = tracer->NewestDepthRow();
            int32_t* region = tracer->NewestRegionRow();
            const int32_t* from = row.regions[k].data();
            const int w = columns + 2;
            // In run mode the whole row is swapped in as runs, so none of the cell and range
            // handling below applies.
            if (k == 0 && tracer->HasRunRows()) {
                tracer->SwapNewestRunRow(row.runs);
                return;
            }
            // The stored range is clamped to the cells of the row, since the copies below index
            // with it directly.
            const int lo = std::max(from[w], 0), hi = std::min(from[w + 1], w - 1);
            if (k == 0) {
                // The band's owner and depth cells (clear outside their range) become the window's
                // newest rows; the band row takes the recycled ones, cleared before its next scan.
                tracer->NewestOwnerRange() = row.ranges[0];
                // The band's range was handed over one line earlier, because this assignment
                // replaces it with the range of the recycled rows.
                row.ranges[0] = tracer->SwapNewestOwnerRows(row.owners[0], row.depths[0]);
                kttrace::MergeWritten(region, from, lo, hi, KTTraceRow::kUnwritten);
                region[w] = from[w];
                region[w + 1] = from[w + 1];
                return;
            }
            // The second layer is copied cell by cell, and cells that the band left unwritten keep
            // what the window already has.
            for (int c = lo; c <= hi; ++c) {
                if (from[c] == KTTraceRow::kUnwritten)
                    continue;
                region[c] = from[c];
                owners[c] = row.owners[1][size_t(c)];
                depths[c] = row.depths[1][size_t(c)];
            }
            tracer->NewestOwnerRange() = row.ranges[1];
            region[w] = from[w];
            region[w + 1] = from[w + 1];
        };
        auto mergeEffect = [&](const KTTraceRow& row, int k) {
            int32_t* out = tracer->NewestRegionRow();
            const int32_t* from = row.effects[k].data();
            const int w = columns + 2;
            // A last column smaller than the first marks an empty row. Nothing is copied then, but
            // the range words are still passed on so that the window sees the row as empty.
            if (from[w + 1] >= from[w])
                std::copy(from + std::max(from[w], 0), from + std::min(from[w + 1], w - 1) + 1,
                          out + std::max(from[w], 0));
            out[w] = from[w];
            out[w + 1] = from[w + 1];
        };

        // The window traces the row before the one just scanned: one pass past the last row traces the
        // boundary under it, where the geometry reaches the bottom of the view.
        for (int i = 0; i <= rows + 1; ++i) {
            // Past the last row there is no band row; the layers are still traced so that the rows
            // left in the window are completed.
            KTTraceRow* row = i < rows ? &bands.Row(i) : nullptr;
            scanning = true;
            tracer->SelectLayer(main);
            if (row)
                mergeScan(*row, 0);
            else
                tracer->ClearNewestOwnerRows(1, 0);
            // Without the redraw flag the static row is still merged, but the main layer records
            // no boundaries or pens.
            if (redraw) {
                tracer->RemoveSlivers();
                tracer->TraceRows(hasEdges, false);
                tracer->RemovePenSlivers();
                tracer->TracePenRows();
            }
            if (second) {
                tracer->SelectLayer(second);
                if (row)
                    mergeScan(*row, 1);
                tracer->RemoveSlivers();
                tracer->TraceRows(hasEdges, true);
                tracer->RemovePenSlivers();
                tracer->TracePenRows();
            }
            if (stacked) {
                tracer->SelectLayer(stacked);
                if (i < rows) {
                    // Polygons join the list at the row where they are bucketed and stay in it
                    // across iterations, so the rows must be visited in ascending order.
                    activeTranslucent.AddTail(m_translucentRows.GetRow(i));
                    KTCellStack* stacks = tracer->NewestStackRow();
                    int32_t* region = tracer->NewestRegionRow();
                    activeTranslucent.ScanStackRow(i, stacks + 1, tracer->NewestOwnerRow() + 1, region + 1,
                                                   tracer->NewestDepthRow() + 1, columns);
                    // Stack keys: equal stacks share one key.
                    int prevKey = 0;
                    const KTCellStack* prevStack = nullptr;
                    int lo = columns + 1, hi = 0;
                    for (int c = 1; c <= columns; ++c) {
                        const KTCellStack& s = stacks[c];
                        int key = 0;
                        if (s.GetCount() > 0) {
                            // Neighbouring cells mostly need no lookup: an equal stack to the left
                            // passes on its key without hashing.
                            if (prevKey && prevStack && prevStack->SameRegions(s)) {
                                key = prevKey;
                            } else {
                                const uint64_t h = RegionHash(s);
                                // The index lives across rows, so a stack seen in an earlier row
                                // gets its old key back and the region continues as one. All
                                // entries with this hash are tried, because different stacks can
                                // collide.
                                auto [b, e] = m_stackIndex.equal_range(h);
                                for (; b != e; ++b) {
                                    const KTCellStack* known = GetStack(b->second);
                                    if (known && known->SameRegions(s)) {
                                        key = b->second;
                                        break;
                                    }
                                }
                                if (!key) {
                                    key = StoreStack(s);
                                    m_stackIndex.emplace(h, key);
                                }
                            }
                            lo = std::min(lo, c);
                            hi = std::max(hi, c);
                        }
                        region[c] = key;
                        prevKey = key;
                        // Points into the current stack row, not to a copy. An empty cell clears
                        // it, so the next filled cell goes through the index again.
                        prevStack = key ? &s : nullptr;
                    }
                    if (hi >= lo) {
                        // The range words are widened rather than overwritten, so a range already
                        // noted in the row is kept.
                        int32_t* words = region + columns + 2;
                        words[0] = std::min(words[0], lo);
                        words[1] = std::max(words[1], hi);
                    }
                }
                tracer->RemoveStackSlivers();
                tracer->TraceRows(false, false);
                tracer->RemovePenSlivers();
                tracer->TracePenRows();
            }
            scanning = false;
            // The effect layers' rows, worked out with the band.
            const struct {
                KTTraceLayer* layer;
                int k;
            } effectLayers[] = {{shadowLayer, KTTraceBands::kShadow},
                                {highlightLayer, KTTraceBands::kHighlight},
                                {reflectionLayer, KTTraceBands::kReflection}};
            for (const auto& e : effectLayers) {
                if (!e.layer)
                    continue;
                tracer->SelectLayer(e.layer);
                if (row)
                    mergeEffect(*row, e.k);
                tracer->RemoveLayerSlivers();
                tracer->TraceRows(false, false);
            }
            // Runs from 30 at the first pass to 80 at the last one, and is reported only after a
            // rise of at least 3 points.
            const int p = int(int64_t(i) * 50 / (rows + 1)) + 30;
            if (p > lastReported + 2) {
                lastReported = p;
                if (Report(*this, p)) {
                    m_cancelled = true;
                    break;
                }
            }
            tracer->NextRow();
        }
        tracer->m_deferOwnerClear = false;
        tracer->ClearNewestOwnerRows(1, 0);
        // The bands are finished before either path below goes on to empty the tables and normals
        // that belong to the engine.
        bands.Finish();
        if (m_cancelled) {
            for (KTPolygonRowTable* t : {&m_staticRows, &m_movingRows, &m_translucentRows})
                t->SetSize(0);
            m_normals.SetSize(0);
            m_normals.CreateHash();
            tracer->FreePools();
            destroyLayers();
            return;
        }
        // The pen rows still trail behind the scan, so the window is moved on without new rows
        // until they are all traced.
        for (int k = 0; k < flushRounds; ++k) {
            for (KTTraceLayer* l : {redraw ? main : nullptr, second, stacked}) {
                if (!l)
                    continue;
                tracer->SelectLayer(l);
                tracer->RemovePenSlivers();
                tracer->TracePenRows();
            }
            tracer->NextRow();
        }
        // Has to happen inside Trace, while the edges still point at vertices in sample scale.
        if (m_usedStyles.TestBit20())
            AddObjectOutlines();
        // The row tables stay until the engine is reset or goes (the next frame's bucketing makes its
        // own): freed now, their pages would be trimmed and faulted in again every frame.
        m_normals.SetSize(0);
        m_normals.CreateHash();
        m_rayTree.SetSize(0);
        // The root points into the tree just emptied. ShadowMask and ReflectionKey both test it
        // for null before casting.
        m_rayRoot = nullptr;
        auto transfer = [&](KTTraceLayer*& l, KTEdgeSegmentList* boundaries, KTEdgeSegmentList* pens) {
            if (l)
                tracer->TransferLayer(boundaries, pens, l);
            // Clearing the pointer keeps the memory handler from releasing a layer that has
            // already been handed over.
            l = nullptr;
        };
        transfer(main, &m_staticFills.segments, &m_staticPens.segments);
        transfer(second, &m_movingFills.segments, &m_movingPens.segments);
        transfer(stacked, &m_translucentFills.segments, &m_translucentPens.segments);
        transfer(shadowLayer, &m_shadows.segments, nullptr);
        transfer(highlightLayer, &m_highlights.segments, nullptr);
        transfer(reflectionLayer, &m_reflections.segments, nullptr);
        if (progress)
            progress(userData, 90);
        // The tracer's rows and pools go with the engine (see m_spentTracer).
        m_spentTracer = std::move(tracer);
        if (Status(*this, 25006))
            return;
        if (flags & kReflections)
            MakeReflectionFills();
        // The maps are built from the finished segment lists, so they must follow the transfers,
        // and the curve fitting below needs both.
        for (KTPolmoLayer* l : {&m_staticFills, &m_staticPens, &m_movingFills, &m_movingPens})
            l->map.Build(l->segments);
        if (m_usedStyles.HasFill()) {
            m_translucentFills.map.Build(m_translucentFills.segments);
            m_translucentPens.map.Build(m_translucentPens.segments);
        }
        if (flags & kReflections)
            m_reflections.map.Build(m_reflections.segments);
        if (flags & kShadows)
            m_shadows.map.Build(m_shadows.segments);
        if (flags & kHighlights)
            m_highlights.map.Build(m_highlights.segments);
        // Curves along the boundaries, then the straight records that cross curves are bent.
        if ((m_options & 0x100) && curveTolerance > 0) {
            // Bit 4 only keeps the static and moving fill boundaries from being fitted; pens and
            // the other layers are still fitted.
            if (!m_usedStyles.TestBit4()) {
                FitLayerCurves(m_staticFills.segments, m_staticFills.map);
                FitLayerCurves(m_movingFills.segments, m_movingFills.map);
            }
            for (KTPolmoLayer* l : {&m_staticPens, &m_movingPens})
                if (!l->map.IsEmpty())
                    FitLayerCurves(l->segments, l->map);
            if (m_usedStyles.HasFill())
                FitLayerCurves(m_translucentFills.segments, m_translucentFills.map);
            if (!m_translucentPens.map.IsEmpty())
                FitLayerCurves(m_translucentPens.segments, m_translucentPens.map);
            if (flags & kReflections)
                FitLayerCurves(m_reflections.segments, m_reflections.map);
            if (flags & kShadows)
                FitLayerCurves(m_shadows.segments, m_shadows.map);
            if (flags & kHighlights)
                FitLayerCurves(m_highlights.segments, m_highlights.map);
        }
        // Runs after the fitting because fitted curves may cross records that were clear of them
        // while straight, and it does so even when the fitting was skipped.
        if (m_usedStyles.TestBits0To3Or5OrNoFill()) {
            RepairCrossings(m_staticFills.segments);
            RepairCrossings(m_movingFills.segments);
        }
        if (m_usedStyles.HasFill())
            RepairCrossings(m_translucentFills.segments);
        if (flags & kReflections)
            RepairCrossings(m_reflections.segments);
        if (flags & kShadows)
            RepairCrossings(m_shadows.segments);
        if (flags & kHighlights)
            RepairCrossings(m_highlights.segments);
    } catch (const KTMemoryException&) {
        // Null once the tracer has been moved to m_spentTracer; by then all layers have been
        // transferred and their pointers cleared.
        if (tracer) {
            tracer->FreePools();
            destroyLayers();
        }
        ReleaseAll();
        s_memoryError = true;
        throw;
    }
}

// ---------------------------------------------------------------- Render

bool KTPolmo::Render(bool transformVertices) {
    // False is returned only when one of the first two callbacks asks to stop. A stop during the
    // trace pass shows in m_cancelled while the result is still true.
    m_cancelled = false;
    if (Report(*this, 15))
        return false;
    // These edits change the engine's own flags, so the cleared bits stay cleared after Render
    // returns.
    if (defaultStyles.TestBit4())
        flags &= ~kHighlights;
    if (!defaultStyles.HasFill())
        flags &= ~0xF000u;
    if (defaultStyles.TestBit20())
        flags &= ~kOutlinesInFills;
    if (Status(*this, 25004))
        return false;
    s_memoryError = false;
    try {
        // The order is fixed: projection comes before clipping, and the sampling is prepared
        // before the trace pass, which scales the vertices by the sampling factor. With
        // transformVertices false the vertices are used as they stand.
        PrepareGeometry();
        if (transformVertices)
            ProjectVertices();
        ClipAndMap();
        PrepareSampling();
        MeasurePens();
        if (GetPolygonCount() > 0)
            TracePass();
    } catch (const KTMemoryException&) {
        s_memoryError = true;
        throw;
    }
    return true;
}
