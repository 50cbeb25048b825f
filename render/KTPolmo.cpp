/*
 * Owns the tables of a polygon renderer and hands out the indices by which they refer to one
 * another: vertices, normals, materials, styles, lights, polygons and cell stacks. Callers fill
 * the tables through the Add methods, then attach vertices, styles and materials to polygons by
 * index. Region numbers and stack keys are later resolved back to polygons and styles, and the
 * last two methods use region numbers to judge the edges between neighbours. Most methods that
 * allocate run inside Guard, which records memory failures in a shared flag. Reset empties
 * everything and must be followed by a fresh fill, as old indices and pointers no longer hold.
 */
#include "render/KTPolmo.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>

#include "foundation/KTException.h"
#include "render/KTPolmoTracer.h"
#include "render/KTPolygon.h"

// Runs f with the memory flag cleared and sets the flag if memory runs out. A bad_alloc is turned
// into the framework's memory exception, while one already of that kind is passed on as it is.
// Other exceptions go through with the flag still false. ThrowMemoryException must not return,
// since no value follows it.
template <class F> auto KTPolmo::Guard(F&& f) -> decltype(f()) {
    s_memoryError = false;
    try {
        return f();
    } catch (const std::bad_alloc&) {
        s_memoryError = true;
        ThrowMemoryException();
    } catch (KTMemoryException*) {
        s_memoryError = true;
        throw;
    }
}

// A block holds at least one polygon; with a size of 0 TakePooledPolygon would take from an empty
// list.
KTPolmo::KTPolmo(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 1) {
    m_vertices.SetTolerance(kVertexTolerance);
    m_extraIdStyles.InitHashTable(10);
    flags &= ~kRedrawStatic;
}

KTPolmo::~KTPolmo() {
    ReleaseAll();
}

void KTPolmo::ReleaseAll() {
    m_vertices.FreeHash();
    m_vertices.SetSize(0);
    m_points.SetSize(0);
    m_normals.SetSize(0);
    m_cameraVertices.SetSize(0);
    // m_polygons and m_freePolygons only point into the blocks, which own the polygons, so all
    // three are emptied together.
    m_polygons.clear();
    m_polygons.shrink_to_fit();
    m_freePolygons.clear();
    m_polygonBlocks.clear();
    m_polygonsAllocated = 0;
    m_styles.RemoveAll();
    m_extraIdStyles.RemoveAll();
    // The map holds untyped pointers, so each stack is cast back and deleted here before the map
    // forgets it.
    for (KTPosition pos = m_stackMap.GetStartPosition(); pos;) {
        uint32_t key;
        void* stack;
        m_stackMap.GetNextAssoc(pos, key, stack);
        delete static_cast<KTCellStack*>(stack);
    }
    m_stackMap.RemoveAll();
    m_stackIndex.clear();
    m_materials.SetSize(0);
    for (KTScanEdgeTable* t : {&m_staticEdges, &m_movingEdges, &m_translucentEdges})
        t->SetSize(0);
    for (KTPolygonRowTable* t : {&m_staticRows, &m_movingRows, &m_translucentRows})
        t->SetSize(0);
    for (KTEdgeSegmentList* list : {&m_movingOutlines, &m_staticOutlines, &m_translucentOutlines})
        list->RemoveAll();
    for (KTLineStyleArray* styles : {&m_movingOutlineStyles, &m_staticOutlineStyles,
                                     &m_translucentOutlineStyles, &m_highlightLineStyles})
        styles->DeleteAll();
    for (KTPolmoLayer* layer :
         {&m_movingFills, &m_movingPens, &m_staticFills, &m_staticPens, &m_translucentFills,
          &m_translucentPens, &m_shadows, &m_highlights, &m_reflections})
        layer->Release();
    m_pendingReflectionFills.DeleteAll();
    m_rayTree.SetSize(0);
    m_rayRoot = nullptr;
    m_ray.Reset();
    m_spentTracer.reset();
}

void KTPolmo::Reset() {
    ReleaseAll();
    // Fresh, empty tables for the arrays found into.
    m_vertices.BuildHash();
    m_points.BuildHash();
    m_normals.CreateHash();
    m_usedStyles.SetFlags(defaultStyles.GetFlags());
    // The depth range starts inverted, with its maximum below its minimum, and so reads as empty.
    m_depthMax = -1.7976931348623157e308;
    m_depthMin = 1.7976931348623157e308;
    m_depthTolerance = 0.0;
    m_firstStackKey = m_nextStackKey = 1;
    // While this is 0, StylesOfRegion looks up every value from 0 upwards in the extra-id map and
    // none among the polygons.
    m_firstExtraId = 0;
    m_extraIdCount = 0;
    m_bandCount = 1;
    m_cancelled = false;
    m_penRows = 0;
    m_samplingFactor = 0;
    m_lightCount = 0;
    for (PolmoLight& light : m_lights)
        light = PolmoLight();
    flags &= ~(kRedrawStatic | kHasTranslucent);
    // Asks the C library to return the heap memory just freed to the system.
    malloc_trim(0);
}

void KTPolmo::SetDefaultStyles(const KTVectorStyles& s) {
    defaultStyles = s;
    // The used flags start again from the defaults, so what earlier AddStyles calls gathered is
    // lost; set the defaults before adding styles.
    m_usedStyles.ClearFlags();
    m_usedStyles.AccumulateFlags(defaultStyles);
}

int KTPolmo::AddLight(KTColorRGBA colour, const CVector& position, bool castsShadows, bool makesHighlights) {
    s_memoryError = false;
    // A full light table is reported as -1 and nothing is stored.
    if (m_lightCount > kMaxLights - 1)
        return -1;
    PolmoLight& light = m_lights[m_lightCount];
    light.colour = colour;
    light.position = position;
    const double r = colour.red, g = colour.green, b = colour.blue;
    // Brightness is the length of the colour vector: red 3, green 4, blue 0 gives 5.
    light.brightness = float(std::sqrt(r * r + g * g + b * b));
    light.castsShadows = castsShadows;
    light.makesHighlights = makesHighlights;
    return m_lightCount++;
}

int KTPolmo::AddStyles(const KTVectorStyles& s) {
    return Guard([&] {
        // The result is a slot for GetStyles: -2 stands for the default styles, -1 for styles with
        // neither fill nor edges, and 0 or more for an entry in m_styles.
        if (KTVectorStylesEqual(s, defaultStyles) || (s.TestBit7() && s.TestBit15())) {
            m_usedStyles.AccumulateFlags(defaultStyles);
            return -2;
        }
        if (!s.HasFill() && !s.HasEdges())
            return -1;
        KTVectorStyles merged;
        merged.Merge(s, defaultStyles);
        const int index = m_styles.Add(merged);
        m_usedStyles.AccumulateFlags(merged);
        return index;
    });
}

// Appends without looking for equal vertices, so point i is always at first + i, which
// FindOrAddVertex doesn't promise. With n of 0 or less nothing is added and the current size is
// returned.
int KTPolmo::AppendVertices(int n, const std::function<CVector(int)>& point) {
    return Guard([&] {
        const int first = m_vertices.GetSize();
        if (n <= 0)
            return first;
        // Sized once: growing by the array's step per point would copy the block again and again.
        m_vertices.SetSize(first + n);
        for (int i = 0; i < n; ++i) {
            KTProjectedVertex v;
            v.SetPoint(point(i));
            m_vertices.SetAt(first + i, v);
        }
        return first;
    });
}

int KTPolmo::AddVertices(const CVector* points, int n) {
    return AppendVertices(n, [&](int i) { return points[i]; });
}

int KTPolmo::AddVertices(const float* xyz, int n) {
    // The coordinates are packed in threes: point 2 is read from elements 6, 7 and 8.
    return AppendVertices(n, [&](int i) { return CVector(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]); });
}

int KTPolmo::AddNormals(const CVector* normals, int count) {
    return Guard([&] {
        const int first = m_normals.GetSize();
        if (count <= 0)
            return first;
        // A run of normals is kept whole, duplicates included, so that callers can count on from
        // first; AddNormal searches for an equal one instead.
        m_normals.SetSize(first + count);
        for (int i = 0; i < count; ++i)
            m_normals[first + i] = normals[i];
        return first;
    });
}

int KTPolmo::AddNormal(const CVector& normal) {
    return Guard([&] { return m_normals.FindOrAdd(normal); });
}

namespace {
// The outline points grow with the frame's boundaries: a grow-by of half the count keeps the copies
// of the block linear in the count.
void GrowPoints(CVector2DArray& points) {
    // The count stays the same and only the step changes: 100 points give a step of 64, 1000
    // points a step of 500.
    if (points.GetSize() == points.GetCapacity())
        points.SetSize(points.GetSize(), std::max(64, points.GetSize() / 2));
}
} // namespace

int KTPolmo::AddPoint2D(const CVector2D& d) {
    return Guard([&] {
        GrowPoints(m_points);
        return m_points.FindOrAdd(d);
    });
}

int KTPolmo::AddPoint2DExact(const CVector2D& d) {
    return Guard([&] {
        GrowPoints(m_points);
        return m_points.FindOrAddExact(d);
    });
}

int KTPolmo::FindOrAddVertex(const KTProjectedVertex& v) {
    return Guard([&] { return m_vertices.FindOrAdd(v); });
}

int KTPolmo::FindOrAddVertex(const CVector& r) {
    return Guard([&] {
        KTProjectedVertex v;
        v.SetPoint(r);
        return m_vertices.FindOrAdd(v);
    });
}

int KTPolmo::AddMaterials(const MaterialRecord* records, int n) {
    return Guard([&] {
        const int first = m_materials.GetSize();
        if (n <= 0)
            return first;
        m_materials.SetSize(first + n);
        for (int i = 0; i < n; ++i)
            m_materials[first + i] = records[i];
        return first;
    });
}

MaterialRecord* KTPolmo::GetMaterialRecord(int index) {
    // The pointer leads into the array itself, so it should not be kept across a later
    // AddMaterials.
    return index >= 0 && index < m_materials.GetSize() ? &m_materials[index] : nullptr;
}

void KTPolmo::AppendPolygons(KTPolygon* const* polygons, int n) {
    // With 1000 pointers in a full vector and a block size of 64, adding one reserves max(1065,
    // 2000) = 2000.
    const size_t count = m_polygons.size();
    // Geometric growth: a block-size step at a time would copy the pointers once per block.
    if (count + size_t(n) > m_polygons.capacity())
        m_polygons.reserve(std::max(count + size_t(n) + size_t(m_blockSize), 2 * m_polygons.capacity()));
    // Room is already reserved, so push_back can't fail halfway. Each polygon's m_index is its
    // position in m_polygons; region numbers are one higher.
    for (int i = 0; i < n; ++i) {
        polygons[i]->m_index = int32_t(m_polygons.size());
        m_polygons.push_back(polygons[i]);
    }
}

KTPolygon** KTPolmo::AddPolygons(int n) {
    return Guard([&]() -> KTPolygon** {
        if (n <= 0)
            return nullptr;
        std::unique_ptr<KTPolygon[]> block(new KTPolygon[size_t(n)]);
        std::vector<KTPolygon*> made(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            block[size_t(i)].m_engine = this;
            made[size_t(i)] = &block[size_t(i)];
        }
        const size_t first = m_polygons.size();
        // Moving the block hands over ownership without moving the polygons, so the pointers in
        // made stay good.
        m_polygonBlocks.push_back(std::move(block));
        m_polygonsAllocated += n;
        AppendPolygons(made.data(), n);
        // The result points into the pointer table, which a later append may reallocate; the
        // polygons themselves stay put. It is formed after the append for the same reason.
        return m_polygons.data() + first;
    });
}

KTPolygon* KTPolmo::TakePooledPolygon() {
    if (m_freePolygons.empty()) {
        std::unique_ptr<KTPolygon[]> block(new KTPolygon[size_t(m_blockSize)]);
        m_freePolygons.reserve(size_t(m_blockSize));
        // Filled backwards because polygons are taken from the end: a block of 4 is pushed as 3,
        // 2, 1, 0 and handed out as 0, 1, 2, 3.
        for (int i = m_blockSize - 1; i >= 0; --i) {
            block[size_t(i)].m_engine = this;
            m_freePolygons.push_back(&block[size_t(i)]);
        }
        m_polygonBlocks.push_back(std::move(block));
        // This counts polygons still waiting in the free list too, so it can exceed the size of
        // m_polygons.
        m_polygonsAllocated += m_blockSize;
    }
    KTPolygon* p = m_freePolygons.back();
    m_freePolygons.pop_back();
    return p;
}

KTPolygon* KTPolmo::NewPolygon() {
    return Guard([&] {
        KTPolygon* p = TakePooledPolygon();
        AppendPolygons(&p, 1);
        return p;
    });
}

// An index out of range gives null, which the setters below turn into a result of false.
KTPolygon* KTPolmo::GetPolygon(int i) const {
    return i >= 0 && size_t(i) < m_polygons.size() ? m_polygons[size_t(i)] : nullptr;
}

bool KTPolmo::SetPolygonMaterial(int polygon, int material) {
    KTPolygon* p = GetPolygon(polygon);
    if (!p)
        return false;
    p->m_material = material;
    return true;
}

bool KTPolmo::SetPolygonStyles(int polygon, int slot) {
    KTPolygon* p = GetPolygon(polygon);
    if (!p)
        return false;
    p->SetStyles(slot);
    return true;
}

bool KTPolmo::AddPolygonVertex(int polygon, int vertex, int normal, uint32_t colour) {
    KTPolygon* p = GetPolygon(polygon);
    if (!p)
        return false;
    p->AddVertex(vertex, normal, colour);
    return true;
}

bool KTPolmo::SetPolygonFlag(int polygon, uint32_t flag) {
    KTPolygon* p = GetPolygon(polygon);
    if (!p)
        return false;
    // Flags are added to those already set; none is cleared.
    p->m_flags |= flag;
    return true;
}

const KTVectorStyles* KTPolmo::GetStyles(int slot) const {
    if (slot == -2)
        return &defaultStyles;
    if (slot >= 0 && slot < m_styles.GetSize())
        return &m_styles[slot];
    return nullptr;
}

void KTPolmo::SetExtraIdStyles(uint32_t id, const KTVectorStyles* styles) {
    // Only the pointer is stored, and ReleaseAll doesn't delete it, so the styles must outlive
    // their use here. The const is cast away for the untyped map and put back by StylesOfRegion.
    Guard([&] { m_extraIdStyles.SetAt(id, const_cast<KTVectorStyles*>(styles)); });
}

const KTVectorStyles* KTPolmo::StylesOfRegion(int value, KTPolygon** polygon) const {
    if (polygon)
        *polygon = nullptr;
    if (value == -1)
        return nullptr;
    if (value == -2)
        return &defaultStyles;
    // Below m_firstExtraId a region number is a polygon index plus one, so 5 means polygon 4, and
    // 0 finds none. From m_firstExtraId upwards it is a key of the extra-id map.
    if (value < m_firstExtraId) {
        KTPolygon* p = GetPolygon(value - 1);
        if (!p)
            return nullptr;
        if (polygon)
            *polygon = p;
        return p->GetRootStyles();
    }
    void* styles = nullptr;
    m_extraIdStyles.Lookup(uint32_t(value), styles);
    return static_cast<const KTVectorStyles*>(styles);
}

const KTCellStack* KTPolmo::GetStack(int key) const {
    void* stack = nullptr;
    m_stackMap.Lookup(uint32_t(key), stack);
    return static_cast<const KTCellStack*>(stack);
}

int KTPolmo::StoreStack(const KTCellStack& stack) {
    return Guard([&] {
        const int key = m_nextStackKey;
        // The copy is released only once the map holds it, so a failing SetAt frees it. The key
        // advances last, so a failed store uses none up.
        auto copy = std::make_unique<KTCellStack>(stack);
        m_stackMap.SetAt(uint32_t(key), copy.get());
        copy.release();
        ++m_nextStackKey;
        return key;
    });
}

const KTVectorStyles* KTPolmo::StylesOfStack(int key, KTPolygon** polygon, const KTCellStack** stack) const {
    // Both outputs are cleared first and set only on success, so a null result never comes with a
    // stale polygon or stack.
    if (polygon)
        *polygon = nullptr;
    if (stack)
        *stack = nullptr;
    const KTCellStack* s = GetStack(key);
    // The first entry alone decides the styles; an empty stack or an opaque seed there has none.
    if (!s || s->GetCount() <= 0 || s->GetEntry(0).IsOpaqueSeed())
        return nullptr;
    KTPolygon* p = GetPolygon(s->GetEntry(0).polygon - 1);
    if (!p)
        return nullptr;
    if (polygon)
        *polygon = p;
    if (stack)
        *stack = s;
    return p->GetRootStyles();
}

// Says whether the edge between two regions counts as straight. Outside scanning it doesn't; with
// a curve tolerance of 0 it does. Otherwise one side is enough, if it is a polygon or an extra id
// whose styles have bit 13 set.
bool KTPolmo::StraightRule(int left, int right) const {
    if (!scanning)
        return false;
    if (curveTolerance == 0.0)
        return true;
    const int count = GetPolygonCount();
    for (int v : {left, right}) {
        if (v >= 1 && v <= count)
            return true;
    }
    for (int v : {left, right}) {
        if (v < m_firstExtraId)
            continue;
        void* styles = nullptr;
        if (m_extraIdStyles.Lookup(uint32_t(v), styles) && styles &&
            static_cast<const KTVectorStyles*>(styles)->TestBit13())
            return true;
    }
    return false;
}

// Marks the edge as an outline unless both sides count as the same surface. Region 0 on either
// side, or a polygon beside an extra id, always gives an outline. The flag is only ever added
// here, so a record that already has it keeps it.
void KTPolmo::OutlineRule(KTEdgeSegment& r) const {
    const int a = r.leftRegion, b = r.rightRegion, n = GetPolygonCount();
    bool same = false;
    if (a != 0 && b != 0) {
        if (a >= 1 && a <= n && b >= 1 && b <= n) {
            same = GetPolygon(a - 1)->Differs(*GetPolygon(b - 1)) == 0;
        } else if (a > n && b > n) {
            // Extra ids match only when they share the same styles object; ids without styles
            // don't match, and so get an outline.
            const KTVectorStyles* sa = StylesOfRegion(a);
            const KTVectorStyles* sb = StylesOfRegion(b);
            if (sa && sa == sb) {
                const uint32_t fill = sa->GetFillBits();
                const int bands = std::max(m_bandCount, 1);
                // For fills 4 and 8 the ids must also fall in the same group of bands. With a
                // first id of 101 and 4 bands, 102 and 104 are both in group 0, but 106 is in
                // group 1 and gets an outline against them.
                same =
                    (fill != 4 && fill != 8) || (a - m_firstExtraId) / bands == (b - m_firstExtraId) / bands;
            }
        }
    }
    if (!same)
        r.flags |= KTEdgeSegment::kOutline;
}
