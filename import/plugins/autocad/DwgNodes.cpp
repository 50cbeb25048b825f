/*
 * Turns bit-coded DWG objects into records of the drawing model, with one node class per kind of
 * object. NewNode picks the class, Read decodes the fields through the shared bit reader, and
 * Build fills a record made by the TDWG reader. The stream has no field markers, so one value read
 * too few or out of order shifts everything behind it. A node owns the texts and arrays it read
 * and frees them in its destructor, so a record must not keep pointers to them. Polylines and
 * meshes are spread over several objects: their Build moves the reader's current entry on through
 * the vertices that follow.
 */
#include "import/plugins/autocad/DwgNodes.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Minimum bits of the codes, for counts checked against the bits left.
constexpr int64_t kBitsBD = 2;
// A raw double has no short form and takes all 64 bits, whereas a BD may consist of nothing but
// its 2-bit prefix.
constexpr int64_t kBitsRD = 64;

// Does nothing without a log, so the Dump methods need no test of their own. A line longer than
// 511 characters is cut by vsnprintf, which matters for long texts from the drawing.
void Write(TDWGLOG* log, const char* format, ...) {
    if (!log)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log->WriteLine(line);
}

ACADPT3 Point(const float p[3]) {
    return {p[0], p[1], p[2]};
}

// Reads the objects after the reader's current entry up to the SEQEND, handing each node to the
// visitor; every node is deleted after use. Without a SEQEND before the map ends, current goes back
// to where it was, so that the walk reads on after the sequence's header, and the answer is false.
template <class Visit> bool ReadSequence(TDWG& reader, Visit visit) {
    DWGMAPENTRY* start = reader.current;
    for (DWGMAPENTRY* e = reader.AdvanceCurrent(); e; e = reader.AdvanceCurrent()) {
        bool failed = false;
        TNODE* node = reader.ReadNode(e, failed);
        // NewNode has no class for type 6, the SEQEND, so the end is recognised by the type in the
        // map entry and not by the node. An entry whose read failed does not count as the end.
        if (!failed && e->type == 6) {
            delete node;
            return true;
        }
        // An object that gave no node is passed over and does not end the sequence.
        if (node) {
            visit(*node);
            delete node;
        }
    }
    reader.current = start;
    return false;
}

// Three vertex types share the layout of TNODE_VERTEX3D, so the cast to that class holds for 11,
// 12 and 13. They must stay in step with the cases in NewNode.
bool IsVertex3D(int32_t type) {
    return type >= 11 && type <= 13;
}

} // namespace

// ---- TNODE

TNODE::TNODE(const HEADER& header, TBITREADER* reader)
    : handle(header.handle), dataLength(header.dataLength), type(header.type), bits(reader) {}

// The handles start in an array inside the node; only an array that ReadReferences allocated may
// be deleted.
TNODE::~TNODE() {
    if (references != inlineReferences)
        delete[] references;
}

// A node class without fields of its own to decode counts as read.
int32_t TNODE::Read() {
    return 1;
}

// Steps over blocks of extended data. A negative count means to go on until a block of size 0;
// otherwise at most count blocks are skipped. Returns 0 when the data is broken, which makes the
// calling Read fail.
int32_t TNODE::SkipExtendedData(int32_t count) {
    for (int32_t i = 0; count < 0 || i < count; ++i) {
        uint32_t size = bits->BS();
        // The size is a 16-bit value, so with the top bit set it would be negative as a signed
        // number; such a block is refused.
        if (bits->Error() != 0 || (size & 0x8000))
            return 0;
        if (size == 0)
            return 1;
        // The application handle is not part of the size: a block of size 12 is a handle followed
        // by 12 * 8 = 96 bits to skip.
        HANDLE application;
        bits->H(application);
        if (bits->Error() != 0 || !bits->Skip(int64_t(size) * 8))
            return 0;
    }
    return bits->Error() == 0 ? 1 : 0;
}

// The preview graphics are a flag bit and, when it is set, a byte count with that many bytes.
// Their content is not used, but the fields behind them can only be found by stepping over it.
int32_t TNODE::SkipGraphics() {
    hasGraphics = uint8_t(bits->B());
    if (hasGraphics) {
        uint32_t bytes = bits->RL();
        bits->Skip(int64_t(bytes) * 8);
    }
    return 1;
}

// The answer for a node without text: an empty string in the caller's buffer, or null when no
// buffer was given.
char* TNODE::GetText(char* buffer) {
    if (buffer)
        buffer[0] = 0;
    return buffer;
}

void TNODE::Dump(TDWGLOG*) {}

// Null means that the node makes no record by itself. Vertices and face objects rely on this,
// since the Build of the polyline or mesh before them collects their values.
void* TNODE::Build(TDWG&, DWGMAPENTRY*) {
    return nullptr;
}

// The start shared by block headers, layers and image definitions. Unlike entities they have no
// graphics, colour or visibility fields, so this must not be swapped with ReadEntityCommon.
int32_t TNODE::ReadTableCommon() {
    if (!SkipExtendedData(-1))
        return 0;
    objectSize = int32_t(bits->RL());
    reactorCount = int32_t(bits->BL());
    return bits->Error() == 0 ? 1 : 0;
}

// Collects handles until no further one can be read, so it has to come last in a Read. The callers
// test the error state before it, because running out of handles is the normal end here.
int32_t TNODE::ReadReferences() {
    HANDLE h;
    while (bits->H(h)) {
        if (referenceCount == m_referenceCapacity) {
            // Grows geometrically: a long run of handles costs linear time.
            int32_t capacity = m_referenceCapacity + (m_referenceCapacity < 10 ? 10 : m_referenceCapacity);
            auto* grown = new (std::nothrow) HANDLE[size_t(capacity)];
            // Without memory the handles gathered so far are kept and the rest is dropped; the
            // node stays usable.
            if (!grown)
                break;
            std::memcpy(static_cast<void*>(grown), references, sizeof(HANDLE) * size_t(referenceCount));
            // The first growth leaves the inline array, which is part of the node and must not be
            // deleted; later ones replace a heap array. Capacities from 10 on double: 10, 20, 40.
            if (references != inlineReferences)
                delete[] references;
            references = grown;
            m_referenceCapacity = capacity;
        }
        references[referenceCount++] = h;
    }
    return referenceCount;
}

// Writes the line common to the node kinds, then one line per reference. The references are known
// only after Read, so a dump before it shows none.
void TNODE::DumpHeader(TDWGLOG* log, const char* name) {
    Write(log, "%s handle %X type %d length %d references %d", name, unsigned(handle.value), int(type),
          int(dataLength), int(referenceCount));
    for (int32_t i = 0; i < referenceCount; ++i)
        Write(log, "  reference %d code %d value %X", int(i), int(references[i].Code()),
              unsigned(references[i].value));
}

// Replaces the text in out, which must be null or a heap array owned by the node. The new pointer
// is stored even when the read failed, so that the destructor still frees it.
bool TNODE::ReadText(char*& out) {
    delete[] out;
    out = bits->TV();
    return bits->Error() == 0;
}

// ---- TNODE_F

int32_t TNODE_F::ReadEntityCommon() {
    // Decodes the header that entities share, in stored order, and leaves the bit reader at the
    // first field of the concrete entity. The error state is tested once at the end, so a failure
    // in between still refuses the object.
    if (!SkipExtendedData(-1))
        return 0;
    SkipGraphics();
    objectSize = int32_t(bits->RL());
    entityMode = bits->BB();
    reactorCount = int32_t(bits->BL());
    byLayerLinetype = uint8_t(bits->B());
    noLinks = uint8_t(bits->B());
    // The 16 bits are taken as signed: 65535 becomes -1 and 256, by layer, stays 256.
    color = int16_t(uint16_t(bits->BS()));
    linetypeScale = bits->BD();
    invisibility = uint16_t(bits->BS());
    return bits->Error() == 0 ? 1 : 0;
}

// The fixed frame for entities: common header, then the fields of the derived class, then the
// handles. A derived class supplies only ReadFields.
int32_t TNODE_F::Read() {
    if (!ReadEntityCommon())
        return 0;
    // Many ReadFields return 1 without looking at the error state; this test catches their failed
    // reads, so it must not be dropped.
    if (!ReadFields() || bits->Error() != 0)
        return 0;
    ReadReferences();
    return 1;
}

void TNODE_F::Dump(TDWGLOG* log) {
    DumpHeader(log, "ENTITY");
    Write(log, "  mode %u colour %d linetype scale %g invisibility %u", unsigned(entityMode), int(color),
          linetypeScale, unsigned(invisibility));
}

// ---- entities

int32_t TNODE_TEXT::ReadFields() {
    // Text points are stored as 2D pairs with one elevation read ahead of them; Build puts the
    // three values together.
    elevation = float(bits->BD());
    bits->RD2(insertion);
    bits->RD2(alignment);
    bits->BD3(extrusion);
    thickness = float(bits->BD());
    oblique = float(bits->BD());
    rotation = float(bits->BD());
    height = float(bits->BD());
    widthFactor = float(bits->BD());
    if (!ReadText(text))
        return 0;
    generation = int32_t(bits->BS());
    horizontalAlignment = int32_t(bits->BS());
    verticalAlignment = int32_t(bits->BS());
    return 1;
}

TNODE_TEXT::~TNODE_TEXT() {
    delete[] text;
}

void TNODE_TEXT::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    // A node whose text was not read holds null, which %s must not receive.
    Write(log, "  TEXT [%s] at %g %g %g height %g rotation %g", text ? text : "", insertion[0], insertion[1],
          elevation, height, rotation);
}

void* TNODE_TEXT::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadText);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    ACADTEXT& d = e->text;
    // Insertion and alignment point lie in the same plane, so both take the one elevation as z.
    d.insertion = {insertion[0], insertion[1], elevation};
    d.alignment = {alignment[0], alignment[1], elevation};
    d.extrusion = Point(extrusion);
    d.thickness = thickness;
    d.oblique = oblique;
    d.rotation = rotation;
    d.height = height;
    d.widthFactor = widthFactor;
    // The node deletes its own text later, so the record gets a copy made by the reader.
    d.text = reader.CopyString(text);
    d.generation = generation;
    d.horizontalAlignment = horizontalAlignment;
    d.verticalAlignment = verticalAlignment;
    return e;
}

int32_t TNODE_BLOCK::ReadFields() {
    return ReadText(name) ? 1 : 0;
}

TNODE_BLOCK::~TNODE_BLOCK() {
    delete[] name;
}

void TNODE_BLOCK::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  BLOCK [%s]", name ? name : "");
}

void TNODE_ENDBLK::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  ENDBLK");
}

int32_t TNODE_INSERT::ReadFields() {
    bits->BD3(insertion);
    bits->BD3(scale);
    rotation = float(bits->BD());
    bits->BD3(extrusion);
    hasAttributes = uint8_t(bits->B());
    // Types 7 and 8 share this class. The array fields exist in the stream only for type 8;
    // reading them for a plain insert would eat into its handles.
    if (type == 8) {
        columns = int32_t(bits->BS());
        rows = int32_t(bits->BS());
        columnSpacing = float(bits->BD());
        rowSpacing = float(bits->BD());
    }
    return 1;
}

void TNODE_INSERT::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  %s at %g %g %g scale %g %g %g rotation %g columns %d rows %d",
          type == 8 ? "MINSERT" : "INSERT", insertion[0], insertion[1], insertion[2], scale[0], scale[1],
          scale[2], rotation, int(columns), int(rows));
}

// Fills the placement only. Which block is inserted is not known from the fields read here, so the
// record leaves this method without its block set.
void* TNODE_INSERT::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADINSERT* insert = reader.NewInsert();
    if (!insert)
        return nullptr;
    insert->handle = handle.value;
    insert->position = Point(insertion);
    insert->scale = Point(scale);
    insert->extrusion = Point(extrusion);
    insert->rotation = rotation;
    insert->color = color;
    insert->invisible = invisibility != 0 ? 1 : 0;
    // A plain insert keeps the columns, rows and spacings that NewInsert gave it.
    if (type == 8) {
        insert->columns = columns;
        insert->rows = rows;
        insert->columnSpacing = columnSpacing;
        insert->rowSpacing = rowSpacing;
    }
    return insert;
}

int32_t TNODE_VERTEX2D::ReadFields() {
    flags = bits->RC();
    bits->BD3(point);
    startWidth = float(bits->BD());
    // A negative start width stands for both widths, and no end width is stored: -0.5 gives 0.5
    // and 0.5. Reading a second value in that case would take the bulge for the width.
    if (startWidth < 0.0f) {
        startWidth = -startWidth;
        endWidth = startWidth;
    } else {
        endWidth = float(bits->BD());
    }
    bulge = float(bits->BD());
    tangent = float(bits->BD());
    return 1;
}

void TNODE_VERTEX2D::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  VERTEX2D flags %u at %g %g %g widths %g %g bulge %g tangent %g", unsigned(flags), point[0],
          point[1], point[2], startWidth, endWidth, bulge, tangent);
}

int32_t TNODE_VERTEX3D::ReadFields() {
    flags = bits->RC();
    bits->BD3(point);
    return 1;
}

void TNODE_VERTEX3D::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  VERTEX3D flags %u at %g %g %g", unsigned(flags), point[0], point[1], point[2]);
}

int32_t TNODE_TRIANGLE::ReadFields() {
    // Indices are signed 16-bit values: 65533 becomes -3. The sign has to survive, because
    // NewPfaceItem records which indices were given positive.
    for (int32_t& i : index)
        i = int16_t(uint16_t(bits->BS()));
    return 1;
}

void TNODE_TRIANGLE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  FACE %d %d %d %d", int(index[0]), int(index[1]), int(index[2]), int(index[3]));
}

int32_t TNODE_2DPOLYLINE::ReadFields() {
    flags = bits->BS();
    curveType = bits->BS();
    startWidth = float(bits->BD());
    endWidth = float(bits->BD());
    thickness = float(bits->BD());
    elevation = float(bits->BD());
    bits->BD3(extrusion);
    return 1;
}

void TNODE_2DPOLYLINE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  POLYLINE2D flags %u curve %u widths %g %g thickness %g elevation %g", unsigned(flags),
          unsigned(curveType), startWidth, endWidth, thickness, elevation);
}

// Gathers the vertices up to the SEQEND before it makes the entity, so a broken sequence leaves no
// half-filled entity behind. Vertices already made then stay unused in the model's memory.
void* TNODE_2DPOLYLINE::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADVERTEX *head = nullptr, *tail = nullptr;
    int32_t count = 0;
    bool complete = ReadSequence(reader, [&](TNODE& node) {
        // A 2D vertex brings the bulge of the segment that starts at it. The 3D vertex types have
        // none and are accepted with their position alone.
        if (node.type == 10) {
            auto& v = static_cast<TNODE_VERTEX2D&>(node);
            if (ACADVERTEX* made = reader.NewVertex(&head, &tail, v.point[0], v.point[1], v.point[2])) {
                made->bulge = v.bulge;
                ++count;
            }
        } else if (IsVertex3D(node.type)) {
            auto& v = static_cast<TNODE_VERTEX3D&>(node);
            if (reader.NewVertex(&head, &tail, v.point[0], v.point[1], v.point[2]))
                ++count;
        }
    });
    // One vertex is enough here, while the 3D polyline asks for two.
    if (!complete || count < 1)
        return nullptr;
    ACADENTITY* e = reader.NewEntity(kAcadPolyline);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    e->invisible = invisibility != 0 ? 1 : 0;
    ACADPOLYLINE& d = e->polyline;
    d.vertices = head;
    d.vertexCount = count;
    // Marks the points as lying in the plane given by extrusion and elevation; the 3D variant does
    // not set this.
    d.planar = 1;
    d.closed = (flags & 1) ? 1 : 0;
    d.extrusion = Point(extrusion);
    d.elevation = elevation;
    d.thickness = thickness;
    d.curveType = int32_t(curveType);
    return e;
}

int32_t TNODE_3DPOLYLINE::ReadFields() {
    flags = bits->RC();
    flags2 = bits->RC();
    return 1;
}

void TNODE_3DPOLYLINE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  POLYLINE3D flags %u %u", unsigned(flags), unsigned(flags2));
}

// Works like the 2D variant but takes only 3D vertex types; other objects in the sequence are
// ignored.
void* TNODE_3DPOLYLINE::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADVERTEX *head = nullptr, *tail = nullptr;
    int32_t count = 0;
    bool complete = ReadSequence(reader, [&](TNODE& node) {
        if (!IsVertex3D(node.type))
            return;
        auto& v = static_cast<TNODE_VERTEX3D&>(node);
        if (reader.NewVertex(&head, &tail, v.point[0], v.point[1], v.point[2]))
            ++count;
    });
    // Fewer than two vertices make no segment, so no entity is made.
    if (!complete || count < 2)
        return nullptr;
    ACADENTITY* e = reader.NewEntity(kAcadPolyline);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    ACADPOLYLINE& d = e->polyline;
    d.vertices = head;
    d.vertexCount = count;
    d.closed = (flags2 & 2) ? 1 : 0;
    return e;
}

int32_t TNODE_ARC::ReadFields() {
    bits->BD3(centre);
    radius = float(bits->BD());
    thickness = float(bits->BD());
    bits->BD3(extrusion);
    startAngle = float(bits->BD());
    endAngle = float(bits->BD());
    return 1;
}

void TNODE_ARC::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  ARC at %g %g %g radius %g angles %g %g", centre[0], centre[1], centre[2], radius,
          startAngle, endAngle);
}

void* TNODE_ARC::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadArc);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    // The values are matched to the members of ACADARC by position. Several neighbours are floats,
    // so a changed member order there would swap them without a compiler error.
    e->arc = {Point(centre), radius, thickness, Point(extrusion), startAngle, endAngle};
    return e;
}

int32_t TNODE_CIRCLE::ReadFields() {
    bits->BD3(centre);
    radius = float(bits->BD());
    thickness = float(bits->BD());
    bits->BD3(extrusion);
    return 1;
}

void TNODE_CIRCLE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  CIRCLE at %g %g %g radius %g", centre[0], centre[1], centre[2], radius);
}

void* TNODE_CIRCLE::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadCircle);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    e->circle = {Point(centre), radius, thickness, Point(extrusion)};
    return e;
}

int32_t TNODE_LINE::ReadFields() {
    bits->BD3(start);
    bits->BD3(end);
    thickness = float(bits->BD());
    bits->BD3(extrusion);
    return 1;
}

void TNODE_LINE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  LINE %g %g %g to %g %g %g thickness %g", start[0], start[1], start[2], end[0], end[1],
          end[2], thickness);
}

// Takes the end points over as stored; the extrusion goes along with the thickness and is not
// applied to them here.
void* TNODE_LINE::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadLine);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    e->line = {Point(start), Point(end), Point(extrusion), thickness};
    return e;
}

int32_t TNODE_3DFACE::ReadFields() {
    // Four corners are stored even for a triangular face, so the loop has no count to check.
    for (auto& corner : corners)
        bits->BD3(corner);
    invisibleEdges = bits->BS();
    return 1;
}

void TNODE_3DFACE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  3DFACE %g %g %g / %g %g %g / %g %g %g / %g %g %g", corners[0][0], corners[0][1],
          corners[0][2], corners[1][0], corners[1][1], corners[1][2], corners[2][0], corners[2][1],
          corners[2][2], corners[3][0], corners[3][1], corners[3][2]);
}

void* TNODE_3DFACE::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadFace);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    for (int i = 0; i < 4; ++i)
        e->face.corners[i] = Point(corners[i]);
    e->face.invisibleEdges = int32_t(invisibleEdges);
    return e;
}

int32_t TNODE_PFACE::ReadFields() {
    vertexCount = bits->BS();
    faceCount = bits->BS();
    return 1;
}

void TNODE_PFACE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  PFACE vertices %u faces %u", unsigned(vertexCount), unsigned(faceCount));
}

// Collects the positions and the faces of the mesh from the objects that follow. Both lists grow
// in stream order, which the face indices depend on.
void* TNODE_PFACE::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADVERTEX *vertices = nullptr, *vertexTail = nullptr;
    ACADPFACEITEM *faces = nullptr, *faceTail = nullptr;
    uint32_t verticesFound = 0, faceObjects = 0;
    int32_t items = 0;
    bool complete = ReadSequence(reader, [&](TNODE& node) {
        if (IsVertex3D(node.type)) {
            auto& v = static_cast<TNODE_VERTEX3D&>(node);
            if (reader.NewVertex(&vertices, &vertexTail, v.point[0], v.point[1], v.point[2]))
                ++verticesFound;
        } else if (node.type == 14) {
            // One face object gives one or two triangles, so objects and items are counted apart.
            // For 6 quads faceObjects is 6 and items is 12.
            auto& f = static_cast<TNODE_TRIANGLE&>(node);
            ++faceObjects;
            if (reader.NewPfaceItem(&faces, &faceTail, f.index[0], f.index[1], f.index[2]))
                ++items;
            // A fourth index other than 0 makes the face a quad, which is split along the diagonal
            // from the third to the first corner: 1, 2, 3, 4 becomes 1, 2, 3 and 3, 4, 1.
            if (f.index[3] != 0 && reader.NewPfaceItem(&faces, &faceTail, f.index[2], f.index[3], f.index[0]))
                ++items;
        }
    });
    // A count of 0 in the header is taken as not stated, and the number found is accepted. A
    // stated count must match exactly, since missing vertices would leave face indices pointing at
    // nothing.
    const uint32_t wantedVertices = vertexCount ? vertexCount : verticesFound;
    const uint32_t wantedFaces = faceCount ? faceCount : faceObjects;
    if (!complete || wantedVertices != verticesFound || wantedFaces != faceObjects)
        return nullptr;
    ACADENTITY* e = reader.NewEntity(kAcadPolyface);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    e->polyface = {vertices, int32_t(verticesFound), faces, items};
    return e;
}

int32_t TNODE_POLYLINE::ReadFields() {
    flags = bits->BS();
    curveType = bits->BS();
    mCount = bits->BS();
    nCount = bits->BS();
    mDensity = bits->BS();
    nDensity = bits->BS();
    return 1;
}

void TNODE_POLYLINE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  MESH flags %u curve %u M %u N %u", unsigned(flags), unsigned(curveType), unsigned(mCount),
          unsigned(nCount));
}

// Builds a grid mesh. The record has no face list: the grid follows from M, N and the order of the
// vertices, so the order of the sequence must be kept.
void* TNODE_POLYLINE::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADVERTEX *head = nullptr, *tail = nullptr;
    int64_t count = 0;
    bool complete = ReadSequence(reader, [&](TNODE& node) {
        if (!IsVertex3D(node.type))
            return;
        auto& v = static_cast<TNODE_VERTEX3D&>(node);
        if (reader.NewVertex(&head, &tail, v.point[0], v.point[1], v.point[2]))
            ++count;
    });
    // The grid must be complete: M 3 and N 4 need 12 vertices. With 11 the neighbours of a point
    // could no longer be found by counting, so the mesh is refused.
    if (!complete || count != int64_t(mCount) * nCount)
        return nullptr;
    ACADENTITY* e = reader.NewEntity(kAcadMesh);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    ACADMESH& d = e->mesh;
    d.vertices = head;
    d.nCount = int32_t(nCount);
    d.mCount = int32_t(mCount);
    d.flags = int32_t(flags);
    d.curveType = int32_t(curveType);
    d.vertexCount = int32_t(count);
    return e;
}

int32_t TNODE_SOLID::ReadFields() {
    thickness = float(bits->BD());
    elevation = float(bits->BD());
    // The corners are 2D pairs; the elevation read before them is their common z.
    for (auto& corner : corners)
        bits->RD2(corner);
    bits->BD3(extrusion);
    return 1;
}

void TNODE_SOLID::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  SOLID elevation %g thickness %g", elevation, thickness);
}

void* TNODE_SOLID::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadSolid);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    ACADSOLID& d = e->solid;
    d.thickness = thickness;
    d.elevation = elevation;
    // Corners are copied in stored order and not rearranged into an outline here.
    for (int i = 0; i < 4; ++i)
        d.corners[i] = {corners[i][0], corners[i][1], elevation};
    d.extrusion = Point(extrusion);
    return e;
}

int32_t TNODE_ELLIPSE::ReadFields() {
    bits->BD3(centre);
    bits->BD3(majorAxis);
    bits->BD3(extrusion);
    ratio = float(bits->BD());
    startParam = float(bits->BD());
    endParam = float(bits->BD());
    return 1;
}

void TNODE_ELLIPSE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  ELLIPSE at %g %g %g axis %g %g %g ratio %g parameters %g %g", centre[0], centre[1],
          centre[2], majorAxis[0], majorAxis[1], majorAxis[2], ratio, startParam, endParam);
}

void* TNODE_ELLIPSE::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadEllipse);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    // Matched to the members of ACADELLIPSE by position: three points, then the ratio and the two
    // parameters, all floats that could be mixed up unnoticed.
    e->ellipse = {Point(centre), Point(majorAxis), Point(extrusion), ratio, startParam, endParam};
    return e;
}

int32_t TNODE_MTEXT::ReadFields() {
    bits->BD3(insertion);
    bits->BD3(extrusion);
    bits->BD3(xAxis);
    referenceWidth = float(bits->BD());
    height = float(bits->BD());
    attachment = int32_t(bits->BS());
    direction = int32_t(bits->BS());
    // The extents are not passed on by Build, but they stand before the text and must be read to
    // reach it.
    extentsHeight = float(bits->BD());
    extentsWidth = float(bits->BD());
    return ReadText(text) ? 1 : 0;
}

TNODE_MTEXT::~TNODE_MTEXT() {
    delete[] text;
}

void TNODE_MTEXT::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  MTEXT [%s] at %g %g %g height %g", text ? text : "", insertion[0], insertion[1],
          insertion[2], height);
}

void* TNODE_MTEXT::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadMtext);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    ACADMTEXT& d = e->mtext;
    d.insertion = Point(insertion);
    d.extrusion = Point(extrusion);
    d.xAxis = Point(xAxis);
    d.referenceWidth = referenceWidth;
    d.height = height;
    d.attachment = attachment;
    d.direction = direction;
    d.text = reader.CopyString(text);
    return e;
}

int32_t TNODE_MLINE::ReadFields() {
    scale = float(bits->BD());
    justification = bits->RC();
    bits->BD3(basePoint);
    bits->BD3(extrusion);
    openClosed = bits->BS();
    linesInStyle = bits->RC();
    vertexCount = bits->BS();
    if (bits->Error() != 0)
        return 0;
    // Each vertex holds nine BD and, per line in style, two BS counts at least.
    const int64_t perVertex = 9 * kBitsBD + int64_t(linesInStyle) * 4;
    // The count comes from the file, so it is checked before memory is taken for it. With 2 lines
    // a vertex needs at least 18 + 8 = 26 bits, so 100 vertices with fewer than 2600 bits left are
    // refused.
    if (int64_t(vertexCount) * perVertex > bits->BitsLeft())
        return 0;
    if (vertexCount == 0)
        return 1;
    vertices = new (std::nothrow) VERTEX[vertexCount];
    if (!vertices)
        return 0;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        bits->BD3(vertices[i].position);
        bits->BD3(vertices[i].direction);
        bits->BD3(vertices[i].miter);
        // Each line in the style has two lists, each with its own count. Their values are read and
        // dropped, as the record has no field for them, but the next vertex starts behind them.
        for (uint32_t line = 0; line < linesInStyle * 2; ++line) {
            uint32_t parameters = bits->BS();
            // Each list is checked against the bits left as well, so a huge count ends the read at
            // once instead of looping.
            if (bits->Error() != 0 || int64_t(parameters) * kBitsBD > bits->BitsLeft())
                return 0;
            for (uint32_t p = 0; p < parameters && bits->Error() == 0; ++p)
                bits->BD();
        }
        if (bits->Error() != 0)
            return 0;
    }
    return 1;
}

TNODE_MLINE::~TNODE_MLINE() {
    delete[] vertices;
}

void TNODE_MLINE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  MLINE scale %g vertices %u lines %u", scale, unsigned(vertexCount), unsigned(linesInStyle));
}

// Copies the vertices into the model's memory as a linked list, since the node's array goes away
// with the node.
void* TNODE_MLINE::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadMline);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    ACADMLINE& d = e->mline;
    d.scale = scale;
    d.justification = int32_t(justification);
    d.basePoint = Point(basePoint);
    d.extrusion = Point(extrusion);
    d.flags = int32_t(openClosed);
    d.linesInStyle = int32_t(linesInStyle);
    ACADMLVERTEX* tail = nullptr;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        auto* v = static_cast<ACADMLVERTEX*>(reader.memory->AllocZeroed(int32_t(sizeof(ACADMLVERTEX))));
        // When memory runs out, the list ends early. The count is raised per linked vertex, so it
        // still agrees with the list.
        if (!v)
            break;
        v->position = Point(vertices[i].position);
        v->direction = Point(vertices[i].direction);
        v->miter = Point(vertices[i].miter);
        // AllocZeroed leaves next null, so the last vertex ends the list without further work.
        if (tail)
            tail->next = v;
        else
            d.vertices = v;
        tail = v;
        ++d.vertexCount;
    }
    return e;
}

// ---- tables

int32_t TNODE_BLOCKHEADER::Read() {
    // Layers and block headers derive their Read from the same pattern as entities, but call the
    // table start themselves and read the handles last.
    if (!ReadTableCommon() || !ReadText(name))
        return 0;
    flag64 = uint8_t(bits->B());
    xrefIndex = bits->BS();
    xrefDependent = uint8_t(bits->B());
    anonymous = uint8_t(bits->B());
    hasAttributes = uint8_t(bits->B());
    isXref = uint8_t(bits->B());
    xrefOverlaid = uint8_t(bits->B());
    bits->BD3(basePoint);
    // The path is the last field before the handles; ReadText tests the error state, which covers
    // the flags and the base point read before it too.
    if (!ReadText(xrefPath))
        return 0;
    ReadReferences();
    return 1;
}

TNODE_BLOCKHEADER::~TNODE_BLOCKHEADER() {
    delete[] name;
    delete[] xrefPath;
}

void TNODE_BLOCKHEADER::Dump(TDWGLOG* log) {
    DumpHeader(log, "BLOCK_HEADER");
    Write(log, "  [%s] base %g %g %g xref [%s]", name ? name : "", basePoint[0], basePoint[1], basePoint[2],
          xrefPath ? xrefPath : "");
}

void* TNODE_BLOCKHEADER::Build(TDWG& reader, DWGMAPENTRY* entry) {
    ACADBLOCK* block = reader.NewBlock(name);
    if (!block)
        return nullptr;
    block->handle = handle.value;
    block->basePoint = Point(basePoint);
    block->xrefPath = reader.CopyString(xrefPath);
    // The map entry stays with the block, so that the block can later be traced back to its object
    // in the file.
    block->header = entry;
    return block;
}

int32_t TNODE_LAYER::Read() {
    if (!ReadTableCommon() || !ReadText(name))
        return 0;
    flag64 = uint8_t(bits->B());
    xrefIndex = bits->BS();
    xrefDependent = uint8_t(bits->B());
    frozen = uint8_t(bits->B());
    off = uint8_t(bits->B());
    frozenInNew = uint8_t(bits->B());
    locked = uint8_t(bits->B());
    // Signed like an entity's colour: 65529 becomes -7, and a negative colour means that the layer
    // is off.
    color = int16_t(uint16_t(bits->BS()));
    if (bits->Error() != 0)
        return 0;
    ReadReferences();
    return 1;
}

TNODE_LAYER::~TNODE_LAYER() {
    delete[] name;
}

void TNODE_LAYER::Dump(TDWGLOG* log) {
    DumpHeader(log, "LAYER");
    Write(log, "  [%s] colour %d frozen %u off %u locked %u", name ? name : "", int(color), unsigned(frozen),
          unsigned(off), unsigned(locked));
}

void* TNODE_LAYER::Build(TDWG& reader, DWGMAPENTRY* entry) {
    ACADLAYER* layer = reader.NewLayer();
    if (!layer)
        return nullptr;
    layer->handle = handle.value;
    // The layer outlives the node, so it needs its own copy of the name.
    layer->name = reader.CopyString(name);
    layer->frozen = frozen;
    layer->frozenInNew = frozenInNew;
    layer->locked = locked;
    layer->color = color;
    // The file stores off and the record stores on, so the flag is turned round. The sign of the
    // colour is passed on unchanged beside it.
    layer->on = off ? 0 : 1;
    layer->mapEntry = entry;
    return layer;
}

// ---- classes

int32_t TNODE_LWPLINE::ReadFields() {
    // The flags tell which optional fields are present, and these come in the order of the tests
    // below, not in the order of the bits. An absent field takes no bits and keeps its initial
    // value.
    flags = bits->BS();
    if (flags & 4)
        constantWidth = float(bits->BD());
    if (flags & 8)
        elevation = float(bits->BD());
    if (flags & 2)
        thickness = float(bits->BD());
    if (flags & 1)
        bits->BD3(normal);
    pointCount = bits->BL();
    if (flags & 16)
        bulgeCount = bits->BL();
    if (flags & 32)
        widthCount = bits->BL();
    if (bits->Error() != 0)
        return 0;
    // Every count must fit in the bits left before anything is made of it.
    const int64_t needed =
        int64_t(pointCount) * 2 * kBitsRD + int64_t(bulgeCount) * kBitsBD + int64_t(widthCount) * 2 * kBitsBD;
    // Points take 128 bits each, bulges at least 2 and width pairs at least 4. For 4 points with 4
    // bulges that is 512 + 8 = 520 bits. The 64-bit sum keeps large counts from wrapping.
    if (needed > bits->BitsLeft())
        return 0;
    if (pointCount > 0) {
        points = new (std::nothrow) float[size_t(pointCount) * 2];
        if (!points)
            return 0;
        for (uint32_t i = 0; i < pointCount; ++i)
            bits->RD2(points + 2 * size_t(i));
    }
    if (bulgeCount > 0) {
        bulges = new (std::nothrow) float[bulgeCount];
        if (!bulges)
            return 0;
        for (uint32_t i = 0; i < bulgeCount && bits->Error() == 0; ++i)
            bulges[i] = float(bits->BD());
    }
    // The widths are not kept, but they stand before the handles, so they must be read for
    // ReadReferences to start at the right bit.
    for (uint32_t i = 0; i < widthCount && bits->Error() == 0; ++i) {
        bits->BD();
        bits->BD();
    }
    return 1;
}

TNODE_LWPLINE::~TNODE_LWPLINE() {
    delete[] points;
    delete[] bulges;
}

void TNODE_LWPLINE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  LWPOLYLINE flags %u points %u bulges %u widths %u", unsigned(flags), unsigned(pointCount),
          unsigned(bulgeCount), unsigned(widthCount));
}

void* TNODE_LWPLINE::Build(TDWG& reader, DWGMAPENTRY*) {
    // Fewer than two points make no segment; this also keeps the loop below away from a points
    // array that was never allocated.
    if (pointCount < 2)
        return nullptr;
    ACADENTITY* e = reader.NewEntity(kAcadLwPolyline);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    ACADLWPOLYLINE& d = e->lwpolyline;
    d.flags = int32_t(flags);
    d.extrusion = Point(normal);
    d.elevation = elevation;
    d.thickness = thickness;
    ACADPOINT2* tail = nullptr;
    for (uint32_t i = 0; i < pointCount; ++i) {
        ACADPOINT2* p = reader.NewPoint2(&d.points, &tail, points[2 * i], points[2 * i + 1]);
        if (!p)
            break;
        // There may be fewer bulges than points. With 4 points and 2 bulges the last two points
        // get 0, a straight segment.
        p->bulge = i < bulgeCount ? bulges[i] : 0.0f;
        ++d.count;
    }
    return e;
}

int32_t TNODE_IMAGE::ReadFields() {
    classVersion = bits->BL();
    bits->BD3(insertion);
    bits->BD3(u);
    bits->BD3(v);
    bits->RD2(size);
    displayFlags = bits->BS();
    clipping = bits->B();
    brightness = bits->RC();
    contrast = bits->RC();
    fade = bits->RC();
    clipBoundaryType = bits->BS();
    // Boundary type 1 is a rectangle given by two corners, and no count is stored for it. Other
    // types store the number of points first.
    clipCount = clipBoundaryType == 1 ? 2 : bits->BL();
    // A point is two raw doubles, 128 bits, so 10 points need 1280 bits to be left before the
    // array is allocated.
    if (bits->Error() != 0 || int64_t(clipCount) * 2 * kBitsRD > bits->BitsLeft())
        return 0;
    if (clipCount > 0) {
        clip = new (std::nothrow) float[size_t(clipCount) * 2];
        if (!clip)
            return 0;
        for (uint32_t i = 0; i < clipCount; ++i)
            bits->RD2(clip + 2 * size_t(i));
    }
    return 1;
}

TNODE_IMAGE::~TNODE_IMAGE() {
    delete[] clip;
}

void TNODE_IMAGE::Dump(TDWGLOG* log) {
    TNODE_F::Dump(log);
    Write(log, "  IMAGE at %g %g %g size %g %g clip vertices %u", insertion[0], insertion[1], insertion[2],
          size[0], size[1], unsigned(clipCount));
}

void* TNODE_IMAGE::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadImage);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    e->color = color;
    ACADIMAGE& d = e->image;
    d.classVersion = int32_t(classVersion);
    d.insertion = Point(insertion);
    d.u = Point(u);
    d.v = Point(v);
    d.size[0] = size[0];
    d.size[1] = size[1];
    d.displayFlags = int32_t(displayFlags);
    d.clipping = int32_t(clipping);
    d.brightness = uint8_t(brightness);
    d.contrast = uint8_t(contrast);
    d.fade = uint8_t(fade);
    d.clipBoundaryType = int32_t(clipBoundaryType);
    // Two points are also stored as a rectangle: x and y of the first, then x and y of the second.
    // The list below receives them in either case.
    if (clipCount == 2)
        for (int i = 0; i < 4; ++i)
            d.clipRect[i] = clip[i];
    ACADPOINT2* tail = nullptr;
    for (uint32_t i = 0; i < clipCount; ++i) {
        if (!reader.NewPoint2(&d.clipVertices, &tail, clip[2 * i], clip[2 * i + 1]))
            break;
        // Raised only after a point was linked, so count and list agree when memory runs out.
        ++d.clipVertexCount;
    }
    return e;
}

int32_t TNODE_IMAGEDEF::Read() {
    // An image definition is an object and not an entity, so it starts like a table record and
    // ReadFields plays no part.
    if (!ReadTableCommon())
        return 0;
    classVersion = bits->BL();
    bits->RD2(imageSize);
    if (!ReadText(filePath))
        return 0;
    loaded = uint8_t(bits->B());
    resolutionUnits = bits->RC();
    bits->RD2(pixelSize);
    if (bits->Error() != 0)
        return 0;
    ReadReferences();
    return 1;
}

TNODE_IMAGEDEF::~TNODE_IMAGEDEF() {
    delete[] filePath;
}

void TNODE_IMAGEDEF::Dump(TDWGLOG* log) {
    DumpHeader(log, "IMAGEDEF");
    Write(log, "  [%s] size %g %g", filePath ? filePath : "", imageSize[0], imageSize[1]);
}

// Uses an entity record as its carrier although it is not drawn. It has no colour to pass on,
// because its object stores none.
void* TNODE_IMAGEDEF::Build(TDWG& reader, DWGMAPENTRY*) {
    ACADENTITY* e = reader.NewEntity(kAcadImageDef);
    if (!e)
        return nullptr;
    e->handle = handle.value;
    ACADIMAGEDEF& d = e->imageDef;
    d.classVersion = int32_t(classVersion);
    d.size[0] = imageSize[0];
    d.size[1] = imageSize[1];
    d.filePath = reader.CopyString(filePath);
    d.loaded = loaded;
    d.resolutionUnits = int32_t(resolutionUnits);
    d.pixelSize[0] = pixelSize[0];
    d.pixelSize[1] = pixelSize[1];
    return e;
}

// ---- the node of a type

TNODE* NewNode(const TNODE::HEADER& header, TBITREADER* bits, const ACADCLASS* objectClass) {
    // Only constructs the node; Read must follow before Build or Dump has anything to work with.
    // The caller owns the result. Null means either a type without a class here or no memory left.
    switch (header.type) {
    case 1:
        return new (std::nothrow) TNODE_TEXT(header, bits);
    case 4:
        return new (std::nothrow) TNODE_BLOCK(header, bits);
    case 5:
        return new (std::nothrow) TNODE_ENDBLK(header, bits);
    // The node keeps the type number, by which it later tells the two kinds apart.
    case 7:
    case 8:
        return new (std::nothrow) TNODE_INSERT(header, bits);
    case 10:
        return new (std::nothrow) TNODE_VERTEX2D(header, bits);
    case 11:
    case 12:
    case 13:
        return new (std::nothrow) TNODE_VERTEX3D(header, bits);
    case 14:
        return new (std::nothrow) TNODE_TRIANGLE(header, bits);
    case 15:
        return new (std::nothrow) TNODE_2DPOLYLINE(header, bits);
    case 16:
        return new (std::nothrow) TNODE_3DPOLYLINE(header, bits);
    case 17:
        return new (std::nothrow) TNODE_ARC(header, bits);
    case 18:
        return new (std::nothrow) TNODE_CIRCLE(header, bits);
    case 19:
        return new (std::nothrow) TNODE_LINE(header, bits);
    case 28:
        return new (std::nothrow) TNODE_3DFACE(header, bits);
    case 29:
        return new (std::nothrow) TNODE_PFACE(header, bits);
    case 30:
        return new (std::nothrow) TNODE_POLYLINE(header, bits);
    case 31:
        return new (std::nothrow) TNODE_SOLID(header, bits);
    case 35:
        return new (std::nothrow) TNODE_ELLIPSE(header, bits);
    case 44:
        return new (std::nothrow) TNODE_MTEXT(header, bits);
    case 47:
        return new (std::nothrow) TNODE_MLINE(header, bits);
    case 49:
        return new (std::nothrow) TNODE_BLOCKHEADER(header, bits);
    case 51:
        return new (std::nothrow) TNODE_LAYER(header, bits);
    default:
        break;
    }
    // Fixed type numbers end below 500. From there on a number has a meaning only through the
    // drawing's class list, so without a class entry the object cannot be identified.
    if (header.type < 500 || !objectClass)
        return nullptr;
    // The record name decides, not the number, since the same class may have another number in
    // another drawing. EqualNoCase is false for a null name, so an entry without one falls through
    // to null.
    if (EqualNoCase(objectClass->recordName, "LWPOLYLINE"))
        return new (std::nothrow) TNODE_LWPLINE(header, bits);
    if (EqualNoCase(objectClass->recordName, "IMAGE"))
        return new (std::nothrow) TNODE_IMAGE(header, bits);
    if (EqualNoCase(objectClass->recordName, "IMAGEDEF"))
        return new (std::nothrow) TNODE_IMAGEDEF(header, bits);
    return nullptr;
}
