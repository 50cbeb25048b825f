/*
 * Decodes drawing objects from a bit stream, with one class for each supported kind of object.
 * NewNode picks the class, Read fills the fields, and only then do Build and Dump have values to
 * work on. The graphical classes share TNODE_F's Read and supply just their own ReadFields, while
 * the block header, layer and image definition classes replace Read as a whole. Reading goes
 * through one moving bit position, so fields must be consumed in stored order, even those that are
 * not kept. Links to other objects stay as handles in the references array.
 */
#pragma once
// The nodes of the DWG reader: one short-lived node per object, chosen by the object's type, reads the
// type's fields from the object's bits, builds the matching drawing-model record and is deleted.
// Every real value is kept as a 32-bit float (the linetype scale alone as a double); texts are heap
// copies the node owns.

#include "import/plugins/autocad/DwgReader.h"

#include <cstdint>

class TNODE {
public:
    using HANDLE = TBITREADER::HANDLE;
    static constexpr int32_t kInlineReferences = 6;

    // The object header the reader read before the node was made.
    struct HEADER {
        int32_t dataLength = 0;
        int32_t type = 0;
        HANDLE handle;
    };

    TNODE(const HEADER& header, TBITREADER* bits);
    // Virtual because NewNode returns a TNODE pointer: deleting through it must run the derived
    // destructor, which has the node's own texts and arrays to deal with.
    virtual ~TNODE();
    // A memberwise copy would leave references pointing into the other node's inline array and
    // give two nodes the same text pointers, so copying is ruled out.
    TNODE(const TNODE&) = delete;
    TNODE& operator=(const TNODE&) = delete;

    virtual int32_t Read();
    // count -1: sizes are read until a size of 0.
    virtual int32_t SkipExtendedData(int32_t count);
    virtual int32_t SkipGraphics();
    virtual char* GetText(char* buffer);
    virtual void Dump(TDWGLOG* log);
    // The result is untyped because each class builds a different record; the caller has to know
    // from the object's type what it points to. Classes without an override, such as TNODE_BLOCK
    // and the vertex nodes, get this base version.
    virtual void* Build(TDWG& reader, DWGMAPENTRY* entry);

    // The start of the table objects' Read.
    int32_t ReadTableCommon();
    // The end of every Read: handles until the data ends or one is invalid.
    int32_t ReadReferences();

    HANDLE inlineReferences[kInlineReferences];
    // Points into the node itself at first, so it may be freed only once it no longer equals
    // inlineReferences.
    HANDLE* references = inlineReferences;
    int32_t referenceCount = 0;
    HANDLE handle;
    int32_t dataLength = 0;
    int32_t type = 0;
    uint8_t hasGraphics = 0;
    TBITREADER* bits = nullptr;
    // RL size of the object in bits and its reactor count (tables and entities).
    int32_t objectSize = 0;
    int32_t reactorCount = 0;

protected:
    // Writes the node's name, handle and references to the log.
    void DumpHeader(TDWGLOG* log, const char* name);
    // A BS-counted text that must fit in the bits left; false on a read error.
    bool ReadText(char*& out);

private:
    // Slots available behind references, which must be compared with referenceCount before a
    // handle is stored. It starts at 6 to match the inline array: with six handles held, index 6
    // is already past its end.
    int32_t m_referenceCapacity = kInlineReferences;
};

// Base of the graphical entities: the common entity data.
class TNODE_F : public TNODE {
public:
    using TNODE::TNODE;
    // The subclasses here leave this override alone and hook in through ReadFields, which runs
    // after the common data and before the closing handles. A ReadFields that consumes too few or
    // too many bits therefore spoils the references as well.
    int32_t Read() override;
    void Dump(TDWGLOG* log) override;
    int32_t ReadEntityCommon();

    uint32_t entityMode = 0;
    uint8_t byLayerLinetype = 0;
    uint8_t noLinks = 0;
    int32_t color = 0;
    double linetypeScale = 0.0;
    uint16_t invisibility = 0;

protected:
    // Fields after the common part; the bit reader's error is checked afterwards.
    virtual int32_t ReadFields() { return 1; }
};

class TNODE_TEXT : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    ~TNODE_TEXT() override;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    // The two points have only x and y; elevation is the single z for both.
    float elevation = 0, insertion[2] = {}, alignment[2] = {}, extrusion[3] = {}, thickness = 0, oblique = 0,
          rotation = 0, height = 0, widthFactor = 0;
    // Null until the text is read, so the destructor can also run on a node whose Read stopped
    // early.
    char* text = nullptr;
    int32_t generation = 0, horizontalAlignment = 0, verticalAlignment = 0;

protected:
    int32_t ReadFields() override;
};

class TNODE_BLOCK : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    ~TNODE_BLOCK() override;
    void Dump(TDWGLOG* log) override;
    char* name = nullptr;

protected:
    int32_t ReadFields() override;
};

// Adds no fields, so the inherited ReadFields, which consumes nothing and returns 1, is enough.
class TNODE_ENDBLK : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
};

class TNODE_INSERT : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    float insertion[3] = {}, scale[3] = {}, rotation = 0, extrusion[3] = {};
    uint8_t hasAttributes = 0;
    // One by one stands for a single placement, so an insert without array data needs no special
    // case. With 3 columns and 2 rows there are 6 placements.
    int32_t columns = 1, rows = 1;
    float columnSpacing = 0, rowSpacing = 0;

protected:
    int32_t ReadFields() override;
};

class TNODE_VERTEX2D : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    uint32_t flags = 0;
    // The bulge is the tangent of a quarter of the arc's included angle: 0 is a straight segment
    // and 1 a half circle, since tan(180/4 degrees) = 1.
    float point[3] = {}, startWidth = 0, endWidth = 0, bulge = 0, tangent = 0;

protected:
    int32_t ReadFields() override;
};

class TNODE_VERTEX3D : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    uint32_t flags = 0;
    float point[3] = {};

protected:
    int32_t ReadFields() override;
};

class TNODE_TRIANGLE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    // Four entries in spite of the class name, and signed, so code that walks them must not assume
    // three corners or convert them to unsigned.
    int32_t index[4] = {};

protected:
    int32_t ReadFields() override;
};

// Holds only what applies to the whole polyline. Unlike TNODE_LWPLINE it has no point array,
// because the vertices are objects of their own.
class TNODE_2DPOLYLINE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    uint32_t flags = 0, curveType = 0;
    float startWidth = 0, endWidth = 0, thickness = 0, elevation = 0, extrusion[3] = {};

protected:
    int32_t ReadFields() override;
};

class TNODE_3DPOLYLINE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    uint32_t flags = 0, flags2 = 0;

protected:
    int32_t ReadFields() override;
};

class TNODE_ARC : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    float centre[3] = {}, radius = 0, thickness = 0, extrusion[3] = {}, startAngle = 0, endAngle = 0;

protected:
    int32_t ReadFields() override;
};

class TNODE_CIRCLE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    float centre[3] = {}, radius = 0, thickness = 0, extrusion[3] = {};

protected:
    int32_t ReadFields() override;
};

class TNODE_LINE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    float start[3] = {}, end[3] = {}, thickness = 0, extrusion[3] = {};

protected:
    int32_t ReadFields() override;
};

class TNODE_3DFACE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    float corners[4][3] = {};
    // A bit mask with one bit per edge, 1, 2, 4 and 8 in corner order: 5 hides the first and third
    // edges.
    uint32_t invisibleEdges = 0;

protected:
    int32_t ReadFields() override;
};

class TNODE_PFACE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    uint32_t vertexCount = 0, faceCount = 0;

protected:
    int32_t ReadFields() override;
};

// The polygon mesh.
class TNODE_POLYLINE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    // The mesh is a grid of mCount by nCount vertices, so counts of 4 and 3 mean 12 vertices.
    uint32_t flags = 0, curveType = 0, mCount = 0, nCount = 0, mDensity = 0, nDensity = 0;

protected:
    int32_t ReadFields() override;
};

class TNODE_SOLID : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    // The format stores the corners of a solid crosswise: the outline runs through 0, 1, 3, 2, and
    // joining them as 0, 1, 2, 3 gives a bow tie. All four share the one elevation.
    float thickness = 0, elevation = 0, corners[4][2] = {}, extrusion[3] = {};

protected:
    int32_t ReadFields() override;
};

class TNODE_ELLIPSE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    // The major axis is a vector from the centre to the end of the axis, not a point, and ratio
    // scales it to the minor one: (10, 0, 0) with 0.5 gives half axes of 10 and 5. The start and
    // end are ellipse parameters, which differ from true angles unless the ratio is 1.
    float centre[3] = {}, majorAxis[3] = {}, extrusion[3] = {}, ratio = 0, startParam = 0, endParam = 0;

protected:
    int32_t ReadFields() override;
};

class TNODE_MTEXT : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    ~TNODE_MTEXT() override;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    // Rotation is held as a direction, not an angle: an xAxis of (0, 1, 0) is text turned by 90
    // degrees.
    float insertion[3] = {}, extrusion[3] = {}, xAxis[3] = {}, referenceWidth = 0, height = 0;
    int32_t attachment = 0, direction = 0;
    float extentsHeight = 0, extentsWidth = 0;
    char* text = nullptr;

protected:
    int32_t ReadFields() override;
};

class TNODE_MLINE : public TNODE_F {
public:
    // Has no initialisers, unlike the node's own fields, so elements of a plain new[] array are
    // undefined until each one is filled.
    struct VERTEX {
        float position[3], direction[3], miter[3];
    };
    using TNODE_F::TNODE_F;
    ~TNODE_MLINE() override;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    float scale = 0;
    uint32_t justification = 0;
    float basePoint[3] = {}, extrusion[3] = {};
    uint32_t openClosed = 0, linesInStyle = 0, vertexCount = 0;
    VERTEX* vertices = nullptr;

protected:
    int32_t ReadFields() override;
};

// Not an entity, so there is no ReadFields step: its Read has to call ReadTableCommon first and
// ReadReferences last itself. It owns two texts, name and xrefPath.
class TNODE_BLOCKHEADER : public TNODE {
public:
    using TNODE::TNODE;
    ~TNODE_BLOCKHEADER() override;
    int32_t Read() override;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    char* name = nullptr;
    uint8_t flag64 = 0;
    uint32_t xrefIndex = 0;
    uint8_t xrefDependent = 0, anonymous = 0, hasAttributes = 0, isXref = 0, xrefOverlaid = 0;
    float basePoint[3] = {};
    char* xrefPath = nullptr;
};

class TNODE_LAYER : public TNODE {
public:
    using TNODE::TNODE;
    ~TNODE_LAYER() override;
    int32_t Read() override;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    char* name = nullptr;
    uint8_t flag64 = 0;
    uint32_t xrefIndex = 0;
    uint8_t xrefDependent = 0, frozen = 0, off = 0, frozenInNew = 0, locked = 0;
    int32_t color = 0;
};

class TNODE_LWPLINE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    ~TNODE_LWPLINE() override;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    uint32_t flags = 0;
    // The normal starts at +Z, where the extrusions of the other nodes start at zero, so a
    // polyline that stores no normal still has a valid plane.
    float constantWidth = 0, elevation = 0, thickness = 0, normal[3] = {0, 0, 1};
    // The three counts are separate, so bulges must be indexed against bulgeCount, not pointCount.
    // No array goes with widthCount: the node keeps only the constant width, but the stored widths
    // still take up bits that must be passed over.
    uint32_t pointCount = 0, bulgeCount = 0, widthCount = 0;
    // pointCount x (x, y), bulgeCount bulges.
    float* points = nullptr;
    // Null when there are none. In points, vertex i is at 2 * i and 2 * i + 1, so 3 points take 6
    // floats.
    float* bulges = nullptr;

protected:
    int32_t ReadFields() override;
};

class TNODE_IMAGE : public TNODE_F {
public:
    using TNODE_F::TNODE_F;
    ~TNODE_IMAGE() override;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    uint32_t classVersion = 0;
    // u and v span one pixel, not the whole image, and size is in pixels: a u of (0.01, 0, 0) with
    // a size of 800 makes the image 8 units wide.
    float insertion[3] = {}, u[3] = {}, v[3] = {}, size[2] = {};
    uint32_t displayFlags = 0, clipping = 0, brightness = 0, contrast = 0, fade = 0, clipBoundaryType = 0;
    uint32_t clipCount = 0;
    // clipCount x (x, y).
    float* clip = nullptr;

protected:
    int32_t ReadFields() override;
};

// Holds the file path and pixel data apart from the placement, which is in TNODE_IMAGE, so several
// images can refer to one definition by handle.
class TNODE_IMAGEDEF : public TNODE {
public:
    using TNODE::TNODE;
    ~TNODE_IMAGEDEF() override;
    int32_t Read() override;
    void Dump(TDWGLOG* log) override;
    void* Build(TDWG& reader, DWGMAPENTRY* entry) override;
    uint32_t classVersion = 0;
    float imageSize[2] = {};
    char* filePath = nullptr;
    uint8_t loaded = 0;
    uint32_t resolutionUnits = 0;
    float pixelSize[2] = {};
};

// The node of an object type (with its class for types from 500), or null for a type that has none.
TNODE* NewNode(const TNODE::HEADER& header, TBITREADER* bits, const ACADCLASS* objectClass);
