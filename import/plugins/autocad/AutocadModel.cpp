/*
 * Builds the records of an AutoCAD drawing in memory and converts them to scene objects, one per
 * layer that received geometry. The New... methods hand out zeroed records from a shared pool,
 * linked into blocks, inserts and layers. ConvertByLayer then walks model space and, through
 * ExpandInserts, the blocks inserted in it, carrying down a matrix, a material and a layer.
 * AddGeometry turns each entity into vertices, edges and faces in the MESHCOLLECTOR of its layer,
 * and FillObject copies a finished collector into an object. SetAutocadServices has to run before
 * a TAUTOCAD is constructed, because the pool and the collections come from those services.
 */
#include "import/plugins/autocad/AutocadModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Shared by the collectors and the matrix code, which use it without a test of their own;
// ConvertByLayer checks it once before calling them.
e3_API* g_services = nullptr;

constexpr float kTwoPi = 6.2831855f;

bool Finite(const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}
// Records made of floats only.
template <class T> bool AllFinite(const T& record) {
    // Copying the bytes into a float array lets one loop check records of different types without
    // reading them through a pointer of the wrong type.
    constexpr size_t kBytes = sizeof(T);
    constexpr size_t kCount = kBytes / sizeof(float);
    // This checks the size only: a record with an int32_t member would still compile and have that
    // integer judged as a float.
    static_assert(sizeof(T) == kCount * sizeof(float));
    float values[kCount];
    std::memcpy(values, &record, sizeof(T));
    return Finite(values, kCount);
}
// A zero vector counts as default too, so a record without a usable direction stays in world axes
// instead of producing a degenerate matrix.
bool IsDefaultExtrusion(const ACADPT3& e) {
    return (e.x == 0.0f && e.y == 0.0f && (e.z == 1.0f || e.z == 0.0f));
}

// Points are row vectors: the axes are rows 0 to 2 and the translation is row 3. With identity
// axes and a row 3 of (5, 0, 0), the point (1, 2, 3) becomes (6, 2, 3). The sums run in double and
// are rounded to float once, at the end.
ACADPT3 Transform(const MATRIX3D& m, const ACADPT3& p) {
    double x = p.x, y = p.y, z = p.z;
    return {float(x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0]),
            float(x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1]),
            float(x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2])};
}

// Segments of an arc or ellipse sweep; 0 for a sweep that is not a number.
int32_t SegmentCount(float start, float& end) {
    // The raised end goes back through the reference, and callers must compute their sweep from
    // it. Start 6 and end 1 give end 7.283 and a sweep of 1.283, hence 6 segments. Only one turn
    // is added.
    if (start > end)
        end += kTwoPi;
    float sweep = end - start;
    float scaled = std::fabs(sweep * 32.0f / kTwoPi);
    // Infinite sweeps end here as well. The test has to precede the conversion to an integer,
    // which is undefined for such values.
    if (!std::isfinite(scaled))
        return 0;
    // The density is 32 segments per turn, cut to a whole number and held between 3 and 64: a
    // sweep of 1 radian scales to 5.09 and gives 5. Comparing with 64 as a float first keeps huge
    // values out of the conversion.
    int32_t count = scaled > 64.0f ? 64 : int32_t(scaled);
    return count < 3 ? 3 : count;
}

// The points of a polyline chain in its own plane, each bulged segment as its arc; the closing
// segment's arc points follow when closed.
struct ChainPoint {
    // The bulge belongs to the segment from this point to the next one and is the tangent of a
    // quarter of the arc's angle; 0 means a straight segment and a negative value a clockwise arc.
    float x, y, z, bulge;
};
// Appends only the points strictly between p and q, since ExpandChain pushes the chain's own
// points itself.
void AppendArc(std::vector<ACADPT3>& out, const ChainPoint& p, const ChainPoint& q) {
    if (p.bulge == 0.0f)
        return;
    double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    double length = std::sqrt(dx * dx + dy * dy);
    // Coincident points have no chord to build a centre from, and the division by length below
    // would fail. Written this way the test also catches a length that is not a number.
    if (!(length > 0.0))
        return;
    double b = p.bulge;
    // The centre lies on the chord's perpendicular bisector, at a signed offset from its middle.
    // For (0,0) to (2,0) with bulge 1 the angle is pi, the offset 0, the centre (1,0) and the
    // radius 1; the start angle is pi, so halfway round the arc passes through (1,-1).
    double angle = 4.0 * std::atan(b);
    double offset = length / 2.0 * (1.0 - b * b) / (2.0 * b);
    double cx = (double(p.x) + q.x) / 2.0 - dy / length * offset;
    double cy = (double(p.y) + q.y) / 2.0 + dx / length * offset;
    double radius = std::sqrt((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy));
    double a0 = std::atan2(p.y - cy, p.x - cx);
    // Only the size of the angle matters for the count, and with start 0 SegmentCount has no turn
    // to add. The signed angle is used below for the direction.
    float start = 0.0f, end = float(std::fabs(angle));
    int32_t count = SegmentCount(start, end);
    for (int32_t i = 1; i < count; ++i) {
        double t = double(i) / count;
        // Height is interpolated along with the angle, so ends at different z give a rising arc.
        double a = a0 + angle * t;
        out.push_back({float(cx + radius * std::cos(a)), float(cy + radius * std::sin(a)),
                       float(p.z + (double(q.z) - p.z) * t)});
    }
}
// Points of the chain; closingArc tells whether the closing segment's arc points were appended.
std::vector<ACADPT3> ExpandChain(const std::vector<ChainPoint>& chain, bool closed) {
    // The first point is not repeated at the end of a closed chain; AddChain draws the closing
    // segment from the last point back to the first. The last point's bulge is therefore used only
    // when closed is set.
    std::vector<ACADPT3> out;
    out.reserve(chain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
        out.push_back({chain[i].x, chain[i].y, chain[i].z});
        if (i + 1 < chain.size())
            AppendArc(out, chain[i], chain[i + 1]);
    }
    if (closed && chain.size() > 1)
        AppendArc(out, chain.back(), chain.front());
    return out;
}

} // namespace

e3_API* AutocadServices() {
    return g_services;
}
// Stores the pointer and nothing more. A TAUTOCAD constructed earlier does not pick up its pool,
// layers and blocks from a later call.
void SetAutocadServices(e3_API* services) {
    g_services = services;
}

// Folds only the letters A to Z, so the result does not depend on the locale. A null name matches
// nothing, not even another null.
bool EqualNoCase(const char* a, const char* b) {
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    // The loop stops at the end of the shorter text, so equality needs both to be at their
    // terminator: "WALL" against "WALLS" compares 0 with 'S' and fails.
    return *a == *b;
}

// Indexed by colour number 0 to 255; ColorMaterial reads each entry as red, green and blue from
// the high to the low byte.
const uint32_t kAcadPalette[256] = {
#include "import/plugins/autocad/AutocadPalette.inc"
};

// ---- collector

MESHCOLLECTOR::~MESHCOLLECTOR() {
    if (vertices)
        vertices->Release();
    if (texVertices)
        texVertices->Release();
    // Edges and faces are allocated from this pool, so they go with it and need no walk along the
    // lists.
    if (items)
        items->Release();
}

// Returns the vertex index, or -1 on failure. Callers may pass -1 straight on, because AddEdge and
// AddFace drop negative indices.
int32_t MESHCOLLECTOR::AddVertex(const ACADPT3& p) {
    if (!vertices) {
        vertices = g_services->CreateArray3D();
        if (!vertices)
            return -1;
    }
    // AddBlockEntities sets the matrix for each entity and leaves it null for an identity, which
    // saves the multiplication.
    ACADPT3 q = matrix ? Transform(*matrix, p) : p;
    VECTOR3D v;
    v.Set(q.x, q.y, q.z);
    int32_t index = -1;
    if (!vertices->AddPoint(&v, &index))
        return -1;
    // Taking the maximum instead of counting calls stays right when AddPoint answers with the
    // index of a point it already holds.
    vertexCount = std::max(vertexCount, index + 1);
    return index;
}

// Texture points have their own numbering, separate from the vertices, and the matrix does not
// apply to them.
int32_t MESHCOLLECTOR::AddTexVertex(float u, float v) {
    if (!texVertices) {
        texVertices = g_services->CreateArray2D();
        if (!texVertices)
            return -1;
    }
    VECTOR2D t;
    t.u = u;
    t.v = v;
    int32_t index = -1;
    if (!texVertices->AddPoint(&t, &index))
        return -1;
    return index;
}

// Drops edges of no length and edges with an end that AddVertex could not store.
void MESHCOLLECTOR::AddEdge(int32_t a, int32_t b) {
    if (a == b || a < 0 || b < 0)
        return;
    // The pool is created by the first edge or face, whichever comes first, so an empty layer
    // costs none.
    if (!items && !(items = g_services->CreateMemory(0xFFFF)))
        return;
    auto* e = static_cast<Edge*>(items->AllocZeroed(int32_t(sizeof(Edge))));
    if (!e)
        return;
    e->a = a;
    e->b = b;
    e->material = material;
    // Appending at the tail keeps drawing order, and the zeroed record already ends the list with
    // a null next.
    if (edgesTail)
        edgesTail->next = e;
    else
        edges = e;
    edgesTail = e;
    ++edgeCount;
}

// Rejects failed vertices but not repeated corners; callers that can meet repeats, such as
// AddPolygon, filter them first. Of the flags, FillObject looks only at 0x40, which marks a face
// with texture indices.
void MESHCOLLECTOR::AddFace(int32_t a, int32_t b, int32_t c, uint8_t flags) {
    if (a < 0 || b < 0 || c < 0)
        return;
    if (!items && !(items = g_services->CreateMemory(0xFFFF)))
        return;
    auto* f = static_cast<Face*>(items->AllocZeroed(int32_t(sizeof(Face))));
    if (!f)
        return;
    f->a = a;
    f->b = b;
    f->c = c;
    f->flags = flags;
    f->material = material;
    if (facesTail)
        facesTail->next = f;
    else
        faces = f;
    facesTail = f;
    ++faceCount;
}

void MESHCOLLECTOR::AddTexturedFace(const int32_t v[3], const int32_t t[3], e3_MATERIAL* m) {
    // A missing texture point drops the whole face instead of leaving it without texture.
    if (t[0] < 0 || t[1] < 0 || t[2] < 0)
        return;
    AddFace(v[0], v[1], v[2], 0x40);
    // AddFace returns nothing, so the tail is checked for the mark and the first corner before the
    // texture indices are written to it.
    if (facesTail && facesTail->flags == 0x40 && facesTail->a == v[0]) {
        facesTail->ta = t[0];
        facesTail->tb = t[1];
        facesTail->tc = t[2];
        // Overrides the entity colour that AddFace took from the collector.
        if (m)
            facesTail->material = m;
    }
}

void MESHCOLLECTOR::AddSegment(const ACADPT3& p, const ACADPT3& q) {
    int32_t a = AddVertex(p);
    int32_t b = AddVertex(q);
    AddEdge(a, b);
}

// Takes up to four corners and needs three distinct ones. Corners that come back as vertices 5, 6,
// 7, 7 leave one triangle; 5, 6, 6, 5 leave nothing.
void MESHCOLLECTOR::AddPolygon(const ACADPT3* points, int32_t count) {
    int32_t kept[4];
    int32_t n = 0;
    for (int32_t i = 0; i < count && i < 4; ++i) {
        int32_t index = AddVertex(points[i]);
        // One failed vertex gives up the polygon, since leaving the corner out would change its
        // shape.
        if (index < 0)
            return;
        bool seen = false;
        // Repeats are found by index, so they are recognised only where AddPoint returned the same
        // index for both corners.
        for (int32_t j = 0; j < n; ++j)
            seen = seen || kept[j] == index;
        if (!seen)
            kept[n++] = index;
    }
    if (n < 3)
        return;
    AddFace(kept[0], kept[1], kept[2], 0);
    // The second triangle starts at the third corner and returns to the first, so both share that
    // diagonal and turn the same way round.
    if (n == 4)
        AddFace(kept[2], kept[3], kept[0], 0);
}

void MESHCOLLECTOR::FillObject(e3_OBJECT* object) {
    // Without faces or edges the object stays untouched, even if vertices were collected.
    if (!object || !vertices || vertices->GetCount() == 0 || (faceCount == 0 && edgeCount == 0))
        return;
    const uint32_t vertexTotal = uint32_t(vertices->GetCount());
    VECTOR3D* target = nullptr;
    // The order of the three tests matters: the count is set before the address of the array is
    // asked for.
    if (!object->SetVertexCount(vertexTotal, 0) || !object->GetProperty(kObjectVertexArray, &target) ||
        !target)
        return;
    // The vectors are filled as one run of floats starting at the first x.
    vertices->CopyPoints(&target->x);
    if (texVertices && texVertices->GetCount() > 0) {
        VECTOR2D* texTarget = nullptr;
        if (object->SetTexVertexCount(uint32_t(texVertices->GetCount()), 0) &&
            object->GetProperty(kObjectTexVertexArray, &texTarget) && texTarget)
            texVertices->CopyPoints(&texTarget->u);
    }
    // faceCount grows only when a face is linked, so it matches the length of the list and i stays
    // in step with it.
    if (faceCount > 0 && object->SetFaceCount(uint32_t(faceCount), 0)) {
        uint32_t i = 0;
        for (Face* f = faces; f; f = f->next, ++i) {
            FACEDATA3D* data = object->GetFace(i);
            if (!data)
                break;
            data->index[0] = uint32_t(f->a);
            data->index[1] = uint32_t(f->b);
            data->index[2] = uint32_t(f->c);
            data->material = f->material;
            // ta, tb and tc hold texture indices only in faces built by AddTexturedFace; elsewhere
            // they are still zero and would point at texture point 0.
            if (f->flags & 0x40) {
                data->texIndex[0] = uint32_t(f->ta);
                data->texIndex[1] = uint32_t(f->tb);
                data->texIndex[2] = uint32_t(f->tc);
            }
            data->faceFlags = 7;
        }
    }
    if (edgeCount > 0 && object->SetPolygonCount(uint32_t(edgeCount), 0)) {
        uint32_t i = 0;
        for (Edge* e = edges; e; e = e->next, ++i) {
            POLYDATA3D* data = object->GetPolygon(i);
            // The index pair comes from the object, not from the collector's pool, because the
            // object keeps the pointer while the collector is deleted at the end of
            // ConvertByLayer.
            auto* index = static_cast<uint32_t*>(object->Allocate(int32_t(2 * sizeof(uint32_t))));
            if (!data || !index)
                break;
            index[0] = uint32_t(e->a);
            index[1] = uint32_t(e->b);
            data->index = index;
            data->texIndex = nullptr;
            // Each edge becomes an open polygon of two points.
            data->count = 2;
            data->material = e->material;
            data->polyFlags = 1;
        }
    }
}

// ---- model

TAUTOCAD::TAUTOCAD(e3_STREAM* s, e3_SCENE* sc) : stream(s), scene(sc) {
    // The trailing parentheses clear the table, and a null entry means the material is not created
    // yet. A failed allocation leaves a null table, which ColorMaterial checks.
    colorMaterials = new (std::nothrow) e3_MATERIAL*[256]();
    if (g_services) {
        memory = g_services->CreateMemory(0xFFFF);
        layers = g_services->CreateCollection();
        blocks = g_services->CreateCollection();
    }
}

TAUTOCAD::~TAUTOCAD() {
    // ConvertByLayer deletes its collectors and clears this list, so only collectors it did not
    // get to are found here.
    for (MESHCOLLECTOR* c : m_collectors)
        delete c;
    if (blocks)
        blocks->Release();
    if (layers)
        layers->Release();
    if (classes) {
        // Class records are the exception to the pool: NewClass makes them with new, and their
        // three strings must come from new[], not from CopyString.
        for (int32_t i = 0; i < classes->GetCount(); ++i) {
            auto* c = static_cast<ACADCLASS*>(classes->At(i));
            delete[] c->applicationName;
            delete[] c->className;
            delete[] c->recordName;
            delete c;
        }
        classes->Release();
    }
    delete[] colorMaterials;
    // Released last, because the layer, block, insert and entity records behind the collections
    // above live in this pool.
    if (memory)
        memory->Release();
}

// A leading '#' is stripped and makes the result 0; other texts, and null, give 1. "#Layer [A]not
// found" is stored without the mark. Past kMaxReports messages are only counted.
int32_t TAUTOCAD::Report(const char* text) {
    if (!text)
        return 1;
    if (reports.size() < kMaxReports)
        reports.emplace_back(text[0] == '#' ? text + 1 : text);
    else
        ++droppedReports;
    return text[0] == '#' ? 0 : 1;
}

// The format must contain exactly one %s and come from the program, not from the drawing. Results
// longer than 699 characters are cut.
int32_t TAUTOCAD::ReportFormatted(const char* format, const char* value) {
    char text[700];
    std::snprintf(text, sizeof text, format, value ? value : "");
    return Report(text);
}

// The copy belongs to the pool and must not be deleted by the caller.
char* TAUTOCAD::CopyString(const char* text) {
    return memory ? memory->DuplicateText(text) : nullptr;
}

ACADENTITY* TAUTOCAD::NewEntity(int32_t kind) {
    if (!memory)
        return nullptr;
    auto* e = static_cast<ACADENTITY*>(memory->AllocZeroed(int32_t(sizeof(ACADENTITY))));
    if (!e)
        return nullptr;
    e->kind = kind;
    // 256 makes ResolveMaterial take the colour of the record's layer.
    e->color = 256;
    switch (kind) {
    case kAcadPolyline:
        e->polyline.extrusion = {0, 0, 1};
        break;
    case kAcadLine:
        e->line.extrusion = {0, 0, 1};
        break;
    case kAcadLwPolyline:
        e->lwpolyline.extrusion = {0, 0, 1};
        break;
    case kAcadCircle:
        e->circle.extrusion = {0, 0, 1};
        break;
    case kAcadSolid:
        e->solid.extrusion = {0, 0, 1};
        break;
    case kAcadArc:
        e->arc.extrusion = {0, 0, 1};
        break;
    case kAcadEllipse:
        // AddGeometry crosses the extrusion with the major axis to get the minor one, so zeros
        // here would flatten the ellipse to a line. Ratio 1 and a full turn stand for values that
        // are not set later.
        e->ellipse.extrusion = {0, 0, 1};
        e->ellipse.ratio = 1.0f;
        e->ellipse.endParam = kTwoPi;
        break;
    case kAcadMline:
        e->mline.extrusion = {0, 0, 1};
        break;
    case kAcadText:
        e->text.extrusion = {0, 0, 1};
        e->text.widthFactor = 1.0f;
        break;
    case kAcadMtext:
        e->mtext.extrusion = {0, 0, 1};
        e->mtext.referenceWidth = 1.0f;
        e->mtext.xAxis = {1, 0, 0};
        break;
    default:
        break;
    }
    // While chainNew is set, new entities are also strung together through next, the same field
    // that AddEntity uses for the block's list.
    if (chainNew) {
        if (chainTail)
            chainTail->next = e;
        else
            chainHead = e;
        chainTail = e;
    }
    return e;
}

ACADLAYER* TAUTOCAD::NewLayer() {
    if (!memory || !layers)
        return nullptr;
    auto* layer = static_cast<ACADLAYER*>(memory->AllocZeroed(int32_t(sizeof(ACADLAYER))));
    if (!layer)
        return nullptr;
    layer->on = 1;
    layers->Insert(layer);
    return layer;
}

ACADBLOCK* TAUTOCAD::NewBlock(const char* name) {
    if (!memory || !blocks)
        return nullptr;
    auto* block = static_cast<ACADBLOCK*>(memory->AllocZeroed(int32_t(sizeof(ACADBLOCK))));
    if (!block)
        return nullptr;
    block->name = CopyString(name);
    blocks->Insert(block);
    return block;
}

ACADINSERT* TAUTOCAD::NewInsert() {
    if (!memory)
        return nullptr;
    auto* insert = static_cast<ACADINSERT*>(memory->AllocZeroed(int32_t(sizeof(ACADINSERT))));
    if (!insert)
        return nullptr;
    // One column and one row make ExpandInserts place a single copy; the zeros of a fresh record
    // would place none, and a zero scale would collapse it to a point.
    insert->scale = {1, 1, 1};
    insert->columns = 1;
    insert->rows = 1;
    insert->color = 256;
    // Inserts are put at the front, so the list runs from the newest to the oldest.
    insert->nextInsert = inserts;
    inserts = insert;
    return insert;
}

void TAUTOCAD::AddEntity(ACADBLOCK* block, ACADENTITY* record) {
    if (!block || !record)
        return;
    record->owner = block;
    // Cuts the record off from a chain it may be part of, so code walking the chain built by
    // NewEntity has to read next before calling this.
    record->next = nullptr;
    if (block->entitiesTail)
        block->entitiesTail->next = record;
    else
        block->entities = record;
    block->entitiesTail = record;
    ++block->entityCount;
}

ACADLAYER* TAUTOCAD::FindLayer(const char* name) {
    if (!name || !*name || !layers)
        return nullptr;
    // The first match in collection order wins when two layers differ only in case.
    for (int32_t i = 0; i < layers->GetCount(); ++i) {
        auto* layer = static_cast<ACADLAYER*>(layers->At(i));
        if (EqualNoCase(layer->name, name))
            return layer;
    }
    // The '#' keeps Report's result at 0. An absent or empty name returned earlier without a
    // message.
    ReportFormatted("#Layer [%s]not found", name);
    return nullptr;
}

// Unlike FindLayer, a name that is not found leaves no report.
ACADBLOCK* TAUTOCAD::FindBlock(const char* name) {
    if (!name || !*name || !blocks)
        return nullptr;
    for (int32_t i = 0; i < blocks->GetCount(); ++i) {
        auto* block = static_cast<ACADBLOCK*>(blocks->At(i));
        if (EqualNoCase(block->name, name))
            return block;
    }
    return nullptr;
}

// The caller holds head and tail, and both must start as null. The bulge stays 0 until the caller
// sets it.
ACADVERTEX* TAUTOCAD::NewVertex(ACADVERTEX** list, ACADVERTEX** tail, float x, float y, float z) {
    if (!memory)
        return nullptr;
    auto* v = static_cast<ACADVERTEX*>(memory->AllocZeroed(int32_t(sizeof(ACADVERTEX))));
    if (!v)
        return nullptr;
    v->x = x;
    v->y = y;
    v->z = z;
    if (*tail)
        (*tail)->next = v;
    else
        *list = v;
    *tail = v;
    return v;
}

ACADPOINT2* TAUTOCAD::NewPoint2(ACADPOINT2** list, ACADPOINT2** tail, float x, float y) {
    if (!memory)
        return nullptr;
    auto* p = static_cast<ACADPOINT2*>(memory->AllocZeroed(int32_t(sizeof(ACADPOINT2))));
    if (!p)
        return nullptr;
    p->x = x;
    p->y = y;
    if (*tail)
        (*tail)->next = p;
    else
        *list = p;
    *tail = p;
    return p;
}

// Takes vertex numbers counted from 1, whose sign says whether the edge starting there is visible.
// 1, -2, 3 become indices 0, 1, 2 with edge flags 1 + 4 = 5.
ACADPFACEITEM* TAUTOCAD::NewPfaceItem(ACADPFACEITEM** list, ACADPFACEITEM** tail, int32_t a, int32_t b,
                                      int32_t c) {
    // Zero names no vertex and would wrap to a huge index when 1 is subtracted.
    if (!memory || a == 0 || b == 0 || c == 0)
        return nullptr;
    // Absolute values without overflow of the most negative integer.
    auto absolute = [](int32_t v) { return v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v); };
    uint32_t ua = absolute(a), ub = absolute(b), uc = absolute(c);
    // Compared without their signs, because 2 and -2 name the same vertex and the triangle would
    // have no area.
    if (ua == ub || ub == uc || ua == uc)
        return nullptr;
    auto* item = static_cast<ACADPFACEITEM*>(memory->AllocZeroed(int32_t(sizeof(ACADPFACEITEM))));
    if (!item)
        return nullptr;
    // Even the most negative input fits: its absolute value less 1 is the largest int32_t. Whether
    // the vertex exists is tested later, in AddGeometry.
    item->index[0] = int32_t(ua - 1);
    item->index[1] = int32_t(ub - 1);
    item->index[2] = int32_t(uc - 1);
    item->edgeFlags = uint8_t((a > 0 ? 1 : 0) | (b > 0 ? 2 : 0) | (c > 0 ? 4 : 0));
    if (*tail)
        (*tail)->next = item;
    else
        *list = item;
    *tail = item;
    return item;
}

ACADGROUP* TAUTOCAD::NewGroup(ACADBLOCK* block) {
    if (!memory || !scene)
        return nullptr;
    void* bytes = memory->AllocZeroed(int32_t(sizeof(ACADGROUP)));
    if (!bytes)
        return nullptr;
    // Constructed in place in pool memory. The pool is released without running this type's
    // destructor, and the pointer must not be deleted.
    auto* group = new (bytes) ACADGROUP();
    group->block = block;
    // The group is returned even when the object could not be created, so callers have to test
    // group->object.
    group->object = scene->CreateObject();
    if (group->object && block && block->name)
        group->object->SetName(block->name);
    return group;
}

// The collection is created with the first class, which is why the destructor tests it for null.
ACADCLASS* TAUTOCAD::NewClass() {
    if (!classes && g_services)
        classes = g_services->CreateCollection();
    if (!classes)
        return nullptr;
    auto* c = new (std::nothrow) ACADCLASS();
    if (c)
        classes->Insert(c);
    return c;
}

// ---- conversion

e3_MATERIAL* TAUTOCAD::ColorMaterial(int32_t index) {
    // Materials are created on first use and kept per colour number, so entities of one colour
    // share one. Null means a number outside 0 to 255 or a failed creation, which the next call
    // tries again.
    if (index < 0 || index > 255 || !colorMaterials || !scene)
        return nullptr;
    if (!colorMaterials[index]) {
        e3_MATERIAL* m = scene->CreateMaterial();
        if (!m)
            return nullptr;
        char name[32];
        std::snprintf(name, sizeof name, "ACAD #%d Color", int(index));
        m->SetName(name);
        uint32_t rgb = kAcadPalette[index];
        // The channels are scaled to 0 to 1: 0xFF8000 becomes 1.0, 0.502 and 0.
        float diffuse[3] = {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                            float(rgb & 0xFF) / 255.0f};
        m->SetProperty(201, reinterpret_cast<intptr_t>(diffuse));
        colorMaterials[index] = m;
    }
    return colorMaterials[index];
}

// Colours 1 to 255 are the record's own, 256 takes that of its layer, and other values take the
// inherited material. The layer argument is that of the enclosing insert, null in model space, and
// replaces colour 7: a record with 256 on a layer of colour 7, inserted on a layer of colour 3,
// gets colour 3.
e3_MATERIAL* TAUTOCAD::ResolveMaterial(const ACADHEADER* record, e3_MATERIAL* inherited, ACADLAYER* layer) {
    int32_t c = record->color;
    int32_t index;
    if (c >= 1 && c <= 255) {
        index = (c == 7 && layer) ? layer->color : c;
    } else if (c == 256) {
        if (!record->layer)
            return inherited;
        index = record->layer->color;
        if (index == 7 && layer)
            index = layer->color;
    } else {
        return inherited;
    }
    // A layer colour outside the palette is not corrected here; ColorMaterial answers it with
    // null.
    return ColorMaterial(index);
}

// Builds the axes of an entity's own plane from its extrusion alone, by AutoCAD's arbitrary axis
// rule. Extrusion (0, 0, -1) gives x axis (-1, 0, 0) and y axis (0, 1, 0), so the plane point (1,
// 2, 0) lands at (-1, 2, 0).
void TAUTOCAD::OcsMatrix(const ACADPT3& extrusion, MATRIX3D& out) {
    out = MATRIX3D();
    if (IsDefaultExtrusion(extrusion))
        return;
    VECTOR3D n, w, ax, ay;
    n.Set(extrusion.x, extrusion.y, extrusion.z);
    // Near the world z axis a cross product with z would be almost zero, so y takes its place. The
    // 1/64 limit is part of the rule; another value would turn some entities within their plane.
    if (std::fabs(n.x) < 1.0f / 64.0f && std::fabs(n.y) < 1.0f / 64.0f)
        w.Set(0, 1, 0);
    else
        w.Set(0, 0, 1);
    ax.Cross(w, n);
    ax.Normalize();
    ay.Cross(n, ax);
    ay.Normalize();
    // The axes become rows to suit Transform. n is copied as given, so the matrix is a pure
    // rotation only for an extrusion of length 1.
    const VECTOR3D* rows[3] = {&ax, &ay, &n};
    for (int i = 0; i < 3; ++i) {
        out.m[i][0] = rows[i]->x;
        out.m[i][1] = rows[i]->y;
        out.m[i][2] = rows[i]->z;
    }
}

// The steps apply in the order written: base point to the origin, scale, rotation, position,
// extrusion, parent. With base (1,0,0), scale 2, a quarter turn and position (10,0,0), the point
// (2,0,0) goes through (1,0,0), (2,0,0) and (0,2,0) to (10,2,0).
void TAUTOCAD::InsertMatrix(const ACADPT3& basePoint, const ACADPT3& position, const ACADPT3& scale,
                            float rotation, const ACADPT3& extrusion, const MATRIX3D& parent, MATRIX3D& out) {
    MATRIX3D m;
    g_services->MatrixIdentity(&m);
    VECTOR3D v;
    v.Set(-basePoint.x, -basePoint.y, -basePoint.z);
    g_services->MatrixTranslate(&m, &v);
    v.Set(scale.x, scale.y, scale.z);
    g_services->MatrixScale(&m, &v);
    if (rotation != 0.0f) {
        MATRIX3D r;
        double c = std::cos(double(rotation)), s = std::sin(double(rotation));
        // Rotation is in radians. In this row layout a positive angle turns x towards y.
        r.m[0][0] = c;
        r.m[0][1] = s;
        r.m[1][0] = -s;
        r.m[1][1] = c;
        g_services->MatrixPostMultiply(&m, &r);
    }
    v.Set(position.x, position.y, position.z);
    g_services->MatrixTranslate(&m, &v);
    // The position is given in the insert's own plane, so the extrusion comes after the
    // translation and turns it too.
    if (!IsDefaultExtrusion(extrusion)) {
        MATRIX3D ocs;
        OcsMatrix(extrusion, ocs);
        g_services->MatrixPostMultiply(&m, &ocs);
    }
    g_services->MatrixMultiply(&m, &parent, &out);
}

// Looks only at the blocks open on the current path, so a block inserted many times side by side
// is fine and only one that contains itself is caught.
bool TAUTOCAD::Expanding(const ACADBLOCK* block) const {
    for (const ACADBLOCK* b : m_expanding)
        if (b == block)
            return true;
    return false;
}

bool TAUTOCAD::Full() {
    // Both limits are needed: items bound the geometry, while copies bound nested or arrayed
    // inserts of blocks that add little or none.
    if (m_items < kMaxItems && m_copies < kMaxCopies)
        return false;
    if (!m_fullReported) {
        // Full is asked in several loops, so the flag keeps the message to one. The figures in the
        // text are separate from the constants and have to be changed with them.
        m_fullReported = true;
        Report("Drawing too large: refused past 4000000 faces, edges and points or 1000000 block copies");
    }
    return true;
}

void TAUTOCAD::CountUnconverted(const char* kind) {
    // A bounded number of kinds: a hostile file cannot grow the table without end.
    constexpr size_t kMaxKinds = 64;
    std::string name = kind ? kind : "";
    name.erase(0, name.find_first_not_of(" \t"));
    // If no other character is left, find_last_not_of returns npos and adding 1 wraps to 0, so the
    // whole name is erased and becomes "?" below.
    name.erase(name.find_last_not_of(" \t\r") + 1);
    name = name.empty() ? std::string("?") : name.substr(0, 32);
    // Kinds already in the table keep their own count after it is full; only new ones go to "...",
    // so it holds at most 65 entries.
    auto found = unconverted.find(name);
    if (found != unconverted.end())
        ++found->second;
    else if (unconverted.size() < kMaxKinds)
        unconverted.emplace(name, 1);
    else
        ++unconverted["..."];
}

std::string TAUTOCAD::UnconvertedSummary() const {
    std::vector<std::pair<std::string, int32_t>> kinds(unconverted.begin(), unconverted.end());
    // The most frequent kind comes first, as in "12 HATCH, 3 LEADER"; equal counts keep the order
    // of the table.
    std::stable_sort(kinds.begin(), kinds.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text;
    for (const auto& [name, count] : kinds) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(count) + " " + name;
    }
    return text;
}

void TAUTOCAD::ConvertByLayer() {
    if (!g_services || !layers || !blocks || !scene)
        return;
    if (!unconverted.empty())
        scene->SetProperty(kImportNotesProperty, reinterpret_cast<intptr_t>(UnconvertedSummary().c_str()));
    for (int32_t i = 0; i < layers->GetCount(); ++i) {
        auto* layer = static_cast<ACADLAYER*>(layers->At(i));
        if (!layer->collector) {
            layer->collector = new (std::nothrow) MESHCOLLECTOR();
            // m_collectors owns the collector and the layer only borrows it.
            if (layer->collector)
                m_collectors.push_back(layer->collector);
        }
    }
    // Inserts by the block they stand in, in list order.
    m_insertsByBlock.clear();
    // Inserts lacking an owner or a block are left out here, which lets ExpandInserts use
    // insert->block without a test.
    for (ACADINSERT* insert = inserts; insert; insert = insert->nextInsert)
        if (insert->ownerBlock && insert->block)
            m_insertsByBlock[insert->ownerBlock].push_back(insert);
    ACADBLOCK* model = modelSpace;
    MATRIX3D identity;
    AddBlockEntities(model, nullptr, nullptr, identity);
    if (model) {
        // Model space goes on the path as well, so a block that inserts model space again is
        // recognised as a loop.
        m_expanding.push_back(model);
        ExpandInserts(model, nullptr, nullptr, identity);
        m_expanding.pop_back();
    }
    // Objects are made only after the whole walk, because entities from different blocks can land
    // on the same layer. The layer added for entities without one is in this list too.
    for (int32_t i = 0; i < layers->GetCount() && !Refused(); ++i) {
        auto* layer = static_cast<ACADLAYER*>(layers->At(i));
        MESHCOLLECTOR* c = layer->collector;
        if (!c || c->ItemCount() == 0)
            continue;
        e3_OBJECT* object = scene->CreateObject();
        if (!object)
            break;
        c->FillObject(object);
        object->SetName(layer->name ? layer->name : "");
        object->SetProperty(223, 1);
    }
    // The layers outlive the collectors, so their pointers are cleared before the collectors are
    // deleted.
    for (int32_t i = 0; i < layers->GetCount(); ++i)
        static_cast<ACADLAYER*>(layers->At(i))->collector = nullptr;
    for (MESHCOLLECTOR* c : m_collectors)
        delete c;
    m_collectors.clear();
}

// Material, layer and matrix come from the insert being expanded; for model space they are null,
// null and the identity. A frozen insert layer hides the whole block.
void TAUTOCAD::AddBlockEntities(ACADBLOCK* block, e3_MATERIAL* material, ACADLAYER* layer,
                                const MATRIX3D& matrix) {
    if (!block || (layer && layer->frozen))
        return;
    bool identity = g_services->MatrixIsIdentity(&matrix, 1e-6) != 0;
    for (ACADENTITY* e = block->entities; e; e = e->next) {
        // Tested between entities, so the last one accepted may carry the total past the limit.
        if (Full())
            return;
        if (e->layer && e->layer->frozen)
            continue;
        // The entity's own layer goes first, then the insert's, then a shared "No Layer" created
        // on demand.
        ACADLAYER* target = e->layer ? e->layer : layer;
        if (!target) {
            if (!noLayer) {
                // NewLayer also adds it to layers, which is how ConvertByLayer finds its collector
                // afterwards.
                noLayer = NewLayer();
                if (!noLayer)
                    return;
                noLayer->name = CopyString("No Layer");
            }
            target = noLayer;
        }
        if (!target->collector) {
            target->collector = new (std::nothrow) MESHCOLLECTOR();
            if (!target->collector)
                return;
            m_collectors.push_back(target->collector);
        }
        MESHCOLLECTOR& c = *target->collector;
        c.material = ResolveMaterial(e, material, layer);
        // A copy is kept because the matrix passed in is a local of ExpandInserts, while the
        // collector lives on until the end of the conversion.
        c.matrixStore = matrix;
        c.matrix = identity ? nullptr : &c.matrixStore;
        if (e->color < 0)
            e->color = e->color == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                                       : -e->color;
        // The difference in the count is what this entity really added, and it feeds the limit in
        // Full.
        int64_t before = c.GeometryCount();
        AddGeometry(c, *e);
        m_items += c.GeometryCount() - before;
    }
}

// Recurses through nested inserts. Its cost is bounded by the check for loops, the nesting limit
// and Full.
void TAUTOCAD::ExpandInserts(ACADBLOCK* block, e3_MATERIAL* material, ACADLAYER* layer,
                             const MATRIX3D& matrix) {
    auto found = m_insertsByBlock.find(block);
    if (found == m_insertsByBlock.end())
        return;
    for (ACADINSERT* insert : found->second) {
        if (Full())
            return;
        if (insert->layer && insert->layer->frozen)
            continue;
        ACADBLOCK* inserted = insert->block;
        if (Expanding(inserted)) {
            ReportFormatted("Block [%s] inserts itself: insert skipped", inserted->name);
            continue;
        }
        // m_expanding includes model space, so that takes up one of the kMaxNesting levels.
        if (int32_t(m_expanding.size()) >= kMaxNesting) {
            ReportFormatted("Blocks nested too deeply: [%s] not expanded", inserted->name);
            continue;
        }
        // One bad number here would spread through the matrix to every vertex of the block and of
        // the blocks nested in it.
        if (!AllFinite(insert->position) || !AllFinite(insert->scale) || !AllFinite(insert->extrusion) ||
            !std::isfinite(insert->rotation) || !std::isfinite(insert->columnSpacing) ||
            !std::isfinite(insert->rowSpacing))
            continue;
        // The outermost insert that has a layer decides: once a layer is set, nested inserts do
        // not replace it.
        ACADLAYER* insertLayer = layer ? layer : insert->layer;
        e3_MATERIAL* insertMaterial = ResolveMaterial(insert, material, insertLayer);
        // The path entry covers the whole grid of copies. The skips above come before the push, so
        // push and pop stay paired.
        m_expanding.push_back(inserted);
        // A column or row count of zero or less places nothing.
        for (int32_t col = 0; col < insert->columns && !Full(); ++col) {
            for (int32_t row = 0; row < insert->rows && !Full(); ++row) {
                ++m_copies;
                // InsertMatrix subtracts the base point, so subtracting the spacing here moves the
                // copy forwards: base x 0, column 2 and spacing 5 give base x -10, a shift of +10
                // in block units, ahead of scale and rotation.
                ACADPT3 base = {inserted->basePoint.x - float(col) * insert->columnSpacing,
                                inserted->basePoint.y - float(row) * insert->rowSpacing,
                                inserted->basePoint.z};
                MATRIX3D m;
                InsertMatrix(base, insert->position, insert->scale, insert->rotation, insert->extrusion,
                             matrix, m);
                AddBlockEntities(inserted, insertMaterial, insertLayer, m);
                ExpandInserts(inserted, insertMaterial, insertLayer, m);
            }
        }
        m_expanding.pop_back();
    }
}

namespace {

// Run before the first vertex is added, so a chain with a bad number leaves nothing half built in
// the collector. An empty chain passes.
bool ChainFinite(const ACADVERTEX* v) {
    for (; v; v = v->next)
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z) || !std::isfinite(v->bulge))
            return false;
    return true;
}
bool ChainFinite(const ACADPOINT2* p) {
    for (; p; p = p->next)
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->bulge))
            return false;
    return true;
}

// A chain of points as edges, or with thickness as side faces between bottom and top points.
void AddChain(MESHCOLLECTOR& c, const std::vector<ACADPT3>& points, const MATRIX3D* ocs, float thickness,
              bool closeEdges, bool closeFaces) {
    // Points arrive in the plane of the entity and are placed last, so thickness added to z runs
    // along the extrusion.
    auto place = [&](ACADPT3 p) { return ocs ? Transform(*ocs, p) : p; };
    const size_t n = points.size();
    if (thickness == 0.0f) {
        int32_t first = -1, previous = -1;
        for (size_t i = 0; i < n; ++i) {
            int32_t index = c.AddVertex(place(points[i]));
            if (i == 0)
                first = index;
            else
                c.AddEdge(previous, index);
            previous = index;
        }
        // For a chain of a single vertex both ends are equal and AddEdge drops the edge.
        if (closeEdges)
            c.AddEdge(previous, first);
        return;
    }
    std::vector<int32_t> bottom(n), top(n);
    for (size_t i = 0; i < n; ++i) {
        ACADPT3 p = points[i];
        bottom[i] = c.AddVertex(place(p));
        p.z += thickness;
        top[i] = c.AddVertex(place(p));
    }
    // A wall between points i and k is two triangles sharing the diagonal from bottom i to top k.
    auto side = [&](size_t i, size_t k) {
        c.AddFace(bottom[i], bottom[k], top[k], 0);
        c.AddFace(top[k], top[i], bottom[i], 0);
    };
    for (size_t i = 0; i + 1 < n; ++i)
        side(i, i + 1);
    // Needs at least one point, or n - 1 would wrap; the callers return for chains shorter than
    // two. Closing has its own flag because a closed chain of two points would get the same wall
    // twice.
    if (closeFaces)
        side(n - 1, 0);
}

} // namespace

// The cases test their numbers before the first vertex goes in, so a rejected entity adds nothing.
// Vertices pass through the entity's plane matrix here and through the insert's matrix in
// AddVertex.
void TAUTOCAD::AddGeometry(MESHCOLLECTOR& c, ACADENTITY& e) {
    MATRIX3D ocs;
    switch (e.kind) {
    case kAcadPolyface: {
        ACADPOLYFACE& d = e.polyface;
        if (!d.vertices || !d.faces || !ChainFinite(d.vertices))
            return;
        std::vector<int32_t> indices;
        // One entry per vertex, including -1 for a failed one, keeps positions in line with the
        // face indices.
        for (ACADVERTEX* v = d.vertices; v; v = v->next)
            indices.push_back(c.AddVertex({v->x, v->y, v->z}));
        for (ACADPFACEITEM* f = d.faces; f; f = f->next) {
            // Turning a negative index into size_t makes it huge, so a single comparison covers
            // both ends of the range.
            size_t a = size_t(f->index[0]), b = size_t(f->index[1]), cc = size_t(f->index[2]);
            if (a >= indices.size() || b >= indices.size() || cc >= indices.size())
                continue;
            c.AddFace(indices[a], indices[b], indices[cc], f->edgeFlags);
        }
        return;
    }
    case kAcadPolyline: {
        ACADPOLYLINE& d = e.polyline;
        if (d.vertexCount < 2 || !ChainFinite(d.vertices) || !AllFinite(d.extrusion) ||
            !std::isfinite(d.elevation) || !std::isfinite(d.thickness))
            return;
        std::vector<ChainPoint> chain;
        for (ACADVERTEX* v = d.vertices; v; v = v->next)
            chain.push_back({v->x, v->y, v->z + d.elevation, v->bulge});
        // vertexCount is a stored number, so the length of the list is tested as well.
        if (chain.size() < 2)
            return;
        bool closed = d.closed != 0;
        // Arc points of the closing segment are wanted only if that segment is drawn. Without
        // thickness two points suffice, as two bulged segments can enclose an area; walls need
        // more than two.
        std::vector<ACADPT3> points = ExpandChain(chain, closed && (d.thickness == 0.0f || chain.size() > 2));
        // Only planar polylines are stored in their own plane; the others hold world points.
        bool transform = d.planar && !IsDefaultExtrusion(d.extrusion);
        if (transform)
            OcsMatrix(d.extrusion, ocs);
        AddChain(c, points, transform ? &ocs : nullptr, d.thickness, closed, closed && chain.size() > 2);
        return;
    }
    case kAcadLine: {
        ACADLINE& d = e.line;
        if (!AllFinite(d))
            return;
        if (d.thickness == 0.0f) {
            c.AddSegment(d.start, d.end);
            return;
        }
        // Line ends are world points, so they are taken into the extrusion's system, raised along
        // its z and brought back. A line from (0,0,0) to (4,0,0) with thickness 3 and extrusion z
        // gets the upper corners (4,0,3) and (0,0,3).
        OcsMatrix(d.extrusion, ocs);
        MATRIX3D inverse = ocs;
        g_services->MatrixInvert(&inverse);
        ACADPT3 s = Transform(inverse, d.start), t = Transform(inverse, d.end);
        s.z += d.thickness;
        t.z += d.thickness;
        // The raised end comes before the raised start so that the corners run round the quad
        // instead of crossing.
        ACADPT3 corners[4] = {d.start, d.end, Transform(ocs, t), Transform(ocs, s)};
        c.AddPolygon(corners, 4);
        return;
    }
    case kAcadFace:
        // A face that repeats a corner to make a triangle is reduced by AddPolygon.
        if (AllFinite(e.face.corners))
            c.AddPolygon(e.face.corners, 4);
        return;
    case kAcadMesh: {
        ACADMESH& d = e.mesh;
        // 64-bit values keep the product of the two counts from overflowing.
        const int64_t rows = d.mCount, columns = d.nCount;
        if (rows < 1 || columns < 1 || rows * columns != d.vertexCount || !ChainFinite(d.vertices))
            return;
        std::vector<int32_t> indices;
        indices.reserve(size_t(d.vertexCount));
        for (ACADVERTEX* v = d.vertices; v; v = v->next)
            indices.push_back(c.AddVertex({v->x, v->y, v->z}));
        // The lookup below goes up to rows * columns - 1, so the list must really be that long,
        // whatever vertexCount says.
        if (int64_t(indices.size()) != rows * columns)
            return;
        // Bit 32 closes the mesh across its columns and bit 1 across its rows, each adding one
        // band of quads that wraps to the start through the remainders in at. 4 rows by 3 columns
        // give 3 * 2 quads when open and 4 * 2 with bit 1.
        const int64_t quadColumns = (d.flags & 32) ? columns : columns - 1;
        const int64_t quadRows = (d.flags & 1) ? rows : rows - 1;
        auto at = [&](int64_t r, int64_t j) { return indices[size_t((r % rows) * columns + (j % columns))]; };
        for (int64_t r = 0; r < quadRows; ++r)
            for (int64_t j = 0; j < quadColumns; ++j) {
                c.AddFace(at(r + 1, j + 1), at(r + 1, j), at(r, j), 0);
                c.AddFace(at(r, j), at(r, j + 1), at(r + 1, j + 1), 0);
            }
        return;
    }
    case kAcadLwPolyline: {
        ACADLWPOLYLINE& d = e.lwpolyline;
        if (d.count < 2 || !ChainFinite(d.points) || !AllFinite(d.extrusion) || !std::isfinite(d.elevation) ||
            !std::isfinite(d.thickness))
            return;
        // Elevation counts only when bit 8 is set, just as the extrusion counts only with bit 1.
        float z = (d.flags & 8) ? d.elevation : 0.0f;
        std::vector<ChainPoint> chain;
        for (ACADPOINT2* p = d.points; p; p = p->next)
            chain.push_back({p->x, p->y, z, p->bulge});
        if (chain.size() < 2)
            return;
        // One test serves edges and walls here, so a closed flag on two points is ignored in both.
        bool closed = (d.flags & 0x200) != 0 && chain.size() > 2;
        std::vector<ACADPT3> points = ExpandChain(chain, closed);
        if (d.flags & 1)
            OcsMatrix(d.extrusion, ocs);
        AddChain(c, points, (d.flags & 1) ? &ocs : nullptr, d.thickness, closed, closed);
        return;
    }
    case kAcadCircle: {
        ACADCIRCLE& d = e.circle;
        if (!AllFinite(d))
            return;
        OcsMatrix(d.extrusion, ocs);
        auto point = [&](int32_t i, float dz) {
            float angle = float(i) * (kTwoPi / 32.0f);
            return Transform(ocs, {d.centre.x + d.radius * std::cos(angle),
                                   d.centre.y + d.radius * std::sin(angle), d.centre.z + dz});
        };
        if (d.thickness == 0.0f) {
            int32_t previous = c.AddVertex(point(0, 0));
            // Step 32 is a full turn, so the last edge ends at the starting point, up to float
            // rounding.
            for (int32_t i = 1; i <= 32; ++i) {
                int32_t index = c.AddVertex(point(i, 0));
                c.AddEdge(previous, index);
                previous = index;
            }
            return;
        }
        // With thickness the circle becomes a closed cylinder of 128 triangles: 64 for the side
        // and 32 for each cap.
        int32_t bottom[32], top[32];
        for (int32_t i = 0; i < 32; ++i)
            bottom[i] = c.AddVertex(point(i, 0));
        for (int32_t i = 0; i < 32; ++i)
            top[i] = c.AddVertex(point(i, d.thickness));
        int32_t bottomCentre = c.AddVertex(Transform(ocs, d.centre));
        int32_t topCentre = c.AddVertex(Transform(ocs, {d.centre.x, d.centre.y, d.centre.z + d.thickness}));
        for (int32_t i = 0; i < 32; ++i) {
            int32_t k = (i + 1) % 32;
            c.AddFace(bottom[i], bottom[k], top[i], 0);
            c.AddFace(bottom[k], top[k], top[i], 0);
            // The bottom cap runs the opposite way round to the top one, so with a positive
            // thickness both face outwards.
            c.AddFace(bottomCentre, bottom[k], bottom[i], 0);
            c.AddFace(top[i], top[k], topCentre, 0);
        }
        return;
    }
    case kAcadSolid: {
        ACADSOLID& d = e.solid;
        if (!AllFinite(d))
            return;
        OcsMatrix(d.extrusion, ocs);
        ACADPT3 p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = Transform(ocs, d.corners[i]);
        ACADPT3 first[3] = {p[0], p[1], p[2]};
        c.AddPolygon(first, 3);
        // A fourth corner equal to the third means a triangle.
        if (d.corners[3].x != d.corners[2].x || d.corners[3].y != d.corners[2].y ||
            d.corners[3].z != d.corners[2].z) {
            // Solid corners are stored in zigzag order, so the fourth lies opposite the first.
            // Corners (0,0), (1,0), (0,1), (1,1) give a square split between the second and third;
            // taking them in sequence would give a bow tie.
            ACADPT3 second[3] = {p[1], p[3], p[2]};
            c.AddPolygon(second, 3);
        }
        return;
    }
    case kAcadArc: {
        ACADARC& d = e.arc;
        if (!AllFinite(d))
            return;
        // A copy, because SegmentCount may raise it by a turn and the entity can be converted
        // again for another copy of its block.
        float end = d.endAngle;
        int32_t count = SegmentCount(d.startAngle, end);
        if (count == 0)
            return;
        float sweep = end - d.startAngle;
        OcsMatrix(d.extrusion, ocs);
        int32_t previous = -1;
        // Both ends are included: count segments need count + 1 points.
        for (int32_t i = 0; i <= count; ++i) {
            float angle = d.startAngle + float(i) * sweep / float(count);
            int32_t index =
                c.AddVertex(Transform(ocs, {d.centre.x + d.radius * std::cos(angle),
                                            d.centre.y + d.radius * std::sin(angle), d.centre.z}));
            if (i > 0)
                c.AddEdge(previous, index);
            previous = index;
        }
        return;
    }
    case kAcadImage: {
        ACADIMAGE& d = e.image;
        ACADENTITY* def = d.imageDef;
        // Images clipped by a polygon, with more than two clip vertices, are left out, since the
        // code below draws the full rectangle.
        if (!def || def->kind != kAcadImageDef || d.clipVertexCount > 2 || !AllFinite(d.insertion) ||
            !AllFinite(d.u) || !AllFinite(d.v) || !std::isfinite(d.size[0]) || !std::isfinite(d.size[1]))
            return;
        // The material is kept on the definition, so images that refer to the same one share it.
        if (!def->imageDef.material) {
            e3_MATERIAL* m = scene->CreateMaterial();
            if (!m)
                return;
            m->SetProperty(204, reinterpret_cast<intptr_t>(def->imageDef.filePath));
            m->SetName("IMAGEDEF picture");
            float white[3] = {1.0f, 1.0f, 1.0f};
            m->SetProperty(215, reinterpret_cast<intptr_t>(white));
            def->imageDef.material = m;
        }
        // u and v span one pixel and size is the number of pixels: u (0.01, 0, 0) with a width of
        // 200 gives an edge 2 units long.
        ACADPT3 u = {d.u.x * d.size[0], d.u.y * d.size[0], d.u.z * d.size[0]};
        ACADPT3 v = {d.v.x * d.size[1], d.v.y * d.size[1], d.v.z * d.size[1]};
        const ACADPT3& p = d.insertion;
        ACADPT3 pv = {p.x + v.x, p.y + v.y, p.z + v.z};
        ACADPT3 pvu = {pv.x + u.x, pv.y + u.y, pv.z + u.z};
        ACADPT3 pu = {p.x + u.x, p.y + u.y, p.z + u.z};
        int32_t vi[4] = {c.AddVertex(p), c.AddVertex(pv), c.AddVertex(pvu), c.AddVertex(pu)};
        // The insertion corner gets texture v = 1 and the corners along the image's v axis get 0,
        // so texture v runs against that axis.
        int32_t ti[4] = {c.AddTexVertex(0, 1), c.AddTexVertex(0, 0), c.AddTexVertex(1, 0),
                         c.AddTexVertex(1, 1)};
        int32_t f1[3] = {vi[0], vi[1], vi[2]}, t1[3] = {ti[0], ti[1], ti[2]};
        int32_t f2[3] = {vi[2], vi[3], vi[0]}, t2[3] = {ti[2], ti[3], ti[0]};
        c.AddTexturedFace(f1, t1, def->imageDef.material);
        c.AddTexturedFace(f2, t2, def->imageDef.material);
        return;
    }
    case kAcadEllipse: {
        ACADELLIPSE& d = e.ellipse;
        if (!AllFinite(d))
            return;
        float end = d.endParam;
        int32_t count = SegmentCount(d.startParam, end);
        if (count == 0)
            return;
        float sweep = end - d.startParam;
        OcsMatrix(d.extrusion, ocs);
        // Centre and axes are world values; they are worked on in the extrusion's system and each
        // point is brought back by ocs.
        MATRIX3D inverse = ocs;
        g_services->MatrixInvert(&inverse);
        VECTOR3D n, major, minor;
        n.Set(d.extrusion.x, d.extrusion.y, d.extrusion.z);
        major.Set(d.majorAxis.x, d.majorAxis.y, d.majorAxis.z);
        // The minor axis stands at right angles to the major one in the plane, with its length set
        // by the ratio. Major (4,0,0), ratio 0.5 and extrusion z give (0,2,0), so parameter 0 lies
        // 4 along x from the centre and a quarter turn 2 along y.
        minor.Cross(n, major);
        minor.ScaleBy(d.ratio);
        g_services->TransformVectors(&inverse, &major, &major, 1);
        g_services->TransformVectors(&inverse, &minor, &minor, 1);
        // The lengths have to be read before Normalize makes both vectors unit length.
        float a = major.Length(), b = minor.Length();
        major.Normalize();
        minor.Normalize();
        // The centre is a world point: taken into the extrusion's system with the axes.
        ACADPT3 centre = Transform(inverse, d.centre);
        int32_t previous = -1;
        for (int32_t i = 0; i <= count; ++i) {
            float t = d.startParam + float(i) * sweep / float(count);
            float ct = std::cos(t) * a, st = std::sin(t) * b;
            ACADPT3 p = {centre.x + ct * major.x + st * minor.x, centre.y + ct * major.y + st * minor.y,
                         centre.z + ct * major.z + st * minor.z};
            int32_t index = c.AddVertex(Transform(ocs, p));
            if (i > 0)
                c.AddEdge(previous, index);
            previous = index;
        }
        return;
    }
    case kAcadMline: {
        ACADMLINE& d = e.mline;
        if (!AllFinite(d.extrusion))
            return;
        for (ACADMLVERTEX* v = d.vertices; v; v = v->next)
            if (!AllFinite(v->position))
                return;
        // Multiline vertices are world points already: the extrusion only orients the lines' offsets.
        int32_t previous = -1;
        for (ACADMLVERTEX* v = d.vertices; v; v = v->next) {
            v->transformed = v->position;
            int32_t index = c.AddVertex(v->transformed);
            // A vertex that could not be stored leaves a gap: the edges on both sides of it are
            // dropped.
            if (previous >= 0)
                c.AddEdge(previous, index);
            previous = index;
        }
        return;
    }
    // Kinds without a case, such as text, multiline text and image definitions, add no geometry.
    default:
        return;
    }
}
