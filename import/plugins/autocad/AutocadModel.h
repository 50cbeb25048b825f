#pragma once
// The AutoCAD drawing model shared by the DXF, binary DXF and DWG readers: layers, blocks, inserts and
// entity records carved from one framework memory block, and its conversion into one framework mesh
// object per layer.

#include "import/framework/e3_interfaces.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// The framework services the plug-in received at registration.
e3_API* AutocadServices();
void SetAutocadServices(e3_API* services);
// Equal texts ignoring ASCII case; false when either is null.
bool EqualNoCase(const char* a, const char* b);

struct ACADPT3 {
    float x, y, z;
};

struct ACADLAYER;
struct ACADBLOCK;
struct ACADENTITY;
struct MESHCOLLECTOR;

// Vertices keep the bulge of the segment that starts at them (0 for a straight segment).
struct ACADVERTEX {
    float x, y, z;
    float bulge;
    ACADVERTEX* next;
};

struct ACADPOINT2 {
    float x, y;
    float bulge;
    ACADPOINT2* next;
};

struct ACADPFACEITEM {
    int32_t index[3];
    // Bits 0, 1, 2: the first, second, third index was given positive.
    uint8_t edgeFlags;
    ACADPFACEITEM* next;
};

struct ACADMLVERTEX {
    ACADPT3 position;
    ACADPT3 direction;
    ACADPT3 miter;
    ACADMLVERTEX* next;
    ACADPT3 transformed;
};

struct ACADLAYER {
    void** refs;
    int32_t refCount;
    uint32_t handle;
    char* name;
    // Negative: the layer is off.
    int32_t color;
    uint8_t frozen;
    uint8_t frozenInNew;
    uint8_t locked;
    uint8_t on;
    void* mapEntry;
    MESHCOLLECTOR* collector;
};

struct ACADBLOCK {
    void** refs;
    int32_t refCount;
    uint32_t handle;
    ACADPT3 basePoint;
    char* name;
    char* xrefPath;
    ACADENTITY* entities;
    ACADENTITY* entitiesTail;
    int32_t entityCount;
    MESHCOLLECTOR* collector;
    void* header;
    char* layerName;
    char* description;
};

// The common header of inserts and entities.
struct ACADHEADER {
    void** refs;
    int32_t refCount;
    uint32_t handle;
    int32_t kind;
    ACADBLOCK* owner;
    ACADLAYER* layer;
    ACADENTITY* next;
    // 1..255 a colour, 256 by layer, 0 by block.
    int32_t color;
    uint8_t invisible;
};

struct ACADINSERT : ACADHEADER {
    ACADPT3 position;
    ACADPT3 scale;
    ACADPT3 extrusion;
    float rotation;
    int32_t columns;
    int32_t rows;
    float columnSpacing;
    float rowSpacing;
    ACADBLOCK* ownerBlock;
    ACADBLOCK* block;
    ACADINSERT* nextInsert;
    char* blockName;
};

enum : int32_t {
    kAcadPolyface = 1,
    kAcadPolyline = 2,
    kAcadLine = 3,
    kAcadFace = 4,
    kAcadMesh = 5,
    kAcadLwPolyline = 6,
    kAcadCircle = 7,
    kAcadSolid = 8,
    kAcadArc = 9,
    kAcadImage = 10,
    kAcadImageDef = 11,
    kAcadEllipse = 12,
    kAcadMline = 13,
    kAcadText = 14,
    kAcadMtext = 15,
};

struct ACADPOLYFACE {
    ACADVERTEX* vertices;
    int32_t vertexCount;
    ACADPFACEITEM* faces;
    int32_t faceCount;
};
struct ACADPOLYLINE {
    ACADVERTEX* vertices;
    int32_t vertexCount;
    uint8_t closed;
    // 2D polyline: elevation and extrusion apply.
    uint8_t planar;
    ACADPT3 extrusion;
    float elevation;
    float thickness;
    int32_t curveType;
};
struct ACADLINE {
    ACADPT3 start, end, extrusion;
    float thickness;
};
struct ACADFACE {
    ACADPT3 corners[4];
    int32_t invisibleEdges;
};
struct ACADMESH {
    ACADVERTEX* vertices;
    int32_t nCount;
    int32_t mCount;
    // Bit 1 closed in M, bit 32 closed in N.
    int32_t flags;
    int32_t curveType;
    int32_t vertexCount;
};
struct ACADLWPOLYLINE {
    ACADPOINT2* points;
    int32_t count;
    // 0x200 closed, 8 elevation given, 1 extrusion given.
    int32_t flags;
    ACADPT3 extrusion;
    float elevation;
    float thickness;
};
struct ACADCIRCLE {
    ACADPT3 centre;
    float radius;
    float thickness;
    ACADPT3 extrusion;
};
struct ACADSOLID {
    float thickness;
    float elevation;
    ACADPT3 corners[4];
    ACADPT3 extrusion;
};
struct ACADARC {
    ACADPT3 centre;
    float radius;
    float thickness;
    ACADPT3 extrusion;
    float startAngle;
    float endAngle;
};
struct ACADIMAGE {
    int32_t classVersion;
    ACADPT3 insertion, u, v;
    float size[2];
    int32_t displayFlags;
    int32_t clipping;
    uint8_t brightness, contrast, fade;
    int32_t clipBoundaryType;
    float clipRect[4];
    int32_t clipVertexCount;
    ACADPOINT2* clipVertices;
    ACADENTITY* imageDef;
    uint32_t imageDefHandle;
};
struct ACADIMAGEDEF {
    int32_t classVersion;
    float size[2];
    char* filePath;
    uint8_t loaded;
    int32_t resolutionUnits;
    float pixelSize[2];
    e3_MATERIAL* material;
};
struct ACADELLIPSE {
    ACADPT3 centre, majorAxis, extrusion;
    float ratio;
    float startParam;
    float endParam;
};
struct ACADMLINE {
    float scale;
    int32_t justification;
    ACADPT3 basePoint, extrusion;
    int32_t flags;
    int32_t linesInStyle;
    int32_t vertexCount;
    ACADMLVERTEX* vertices;
};
struct ACADTEXT {
    ACADPT3 insertion, alignment, extrusion;
    float thickness, oblique, rotation, height, widthFactor;
    char* text;
    int32_t generation, horizontalAlignment, verticalAlignment;
    char* style;
};
struct ACADMTEXT {
    ACADPT3 insertion;
    int32_t direction;
    float height, referenceWidth;
    int32_t attachment;
    ACADPT3 extrusion, xAxis;
    float extra[3];
    int32_t lineSpacingStyle;
    char* text;
    char* style;
};

struct ACADENTITY : ACADHEADER {
    union {
        ACADPOLYFACE polyface;
        ACADPOLYLINE polyline;
        ACADLINE line;
        ACADFACE face;
        ACADMESH mesh;
        ACADLWPOLYLINE lwpolyline;
        ACADCIRCLE circle;
        ACADSOLID solid;
        ACADARC arc;
        ACADIMAGE image;
        ACADIMAGEDEF imageDef;
        ACADELLIPSE ellipse;
        ACADMLINE mline;
        ACADTEXT text;
        ACADMTEXT mtext;
    };
};

struct ACADCLASS {
    int16_t number;
    int16_t version;
    char* applicationName;
    char* className;
    char* recordName;
    uint8_t wasZombie;
    // 498 an entity class, 499 an object class.
    int16_t itemClassId;
};

// The DWG model-space group: its framework object, block and transform.
struct ACADGROUP {
    e3_OBJECT* object;
    ACADBLOCK* block;
    MATRIX3D matrix;
};

class _b_TAUTOCAD {
public:
    virtual ~_b_TAUTOCAD() = default;
    // 0 the base, 1 DWG, 2 DXF, 3 binary DXF.
    virtual int32_t GetKind() { return 0; }
};

class TAUTOCAD : public _b_TAUTOCAD {
public:
    // The geometry one import may make: faces, edges and points together, counted while blocks are
    // expanded. Past it the conversion is refused whole.
    static constexpr int64_t kMaxItems = 4000000;
    // ... and the block copies expanded (empty blocks add no items).
    static constexpr int64_t kMaxCopies = 1000000;
    // Inserts nested deeper than this are not expanded.
    static constexpr int32_t kMaxNesting = 64;
    // Reports kept; later ones are only counted.
    static constexpr size_t kMaxReports = 1000;

    TAUTOCAD(e3_STREAM* stream, e3_SCENE* scene);
    // True once the conversion went past its budget and made nothing.
    bool Refused() const { return m_fullReported; }
    ~TAUTOCAD() override;
    TAUTOCAD(const TAUTOCAD&) = delete;
    TAUTOCAD& operator=(const TAUTOCAD&) = delete;

    // Keeps the formatted text; 0 for a text that begins with '#', else 1.
    virtual int32_t Report(const char* text);
    int32_t ReportFormatted(const char* format, const char* value);

    ACADENTITY* NewEntity(int32_t kind);
    ACADLAYER* NewLayer();
    ACADBLOCK* NewBlock(const char* name);
    ACADINSERT* NewInsert();
    void AddEntity(ACADBLOCK* block, ACADENTITY* record);
    ACADLAYER* FindLayer(const char* name);
    ACADBLOCK* FindBlock(const char* name);
    ACADVERTEX* NewVertex(ACADVERTEX** list, ACADVERTEX** tail, float x, float y, float z);
    ACADPOINT2* NewPoint2(ACADPOINT2** list, ACADPOINT2** tail, float x, float y);
    ACADPFACEITEM* NewPfaceItem(ACADPFACEITEM** list, ACADPFACEITEM** tail, int32_t a, int32_t b, int32_t c);
    ACADGROUP* NewGroup(ACADBLOCK* block);
    ACADCLASS* NewClass();
    char* CopyString(const char* text);

    // The conversion into one object per layer.
    void ConvertByLayer();
    // An entity of a kind the conversion does not turn into geometry (text, dimensions, hatches …).
    void CountUnconverted(const char* kind);
    // "3 TEXT, 2 DIMENSION": the uncounted kinds, most first; empty when none.
    std::string UnconvertedSummary() const;
    void AddBlockEntities(ACADBLOCK* block, e3_MATERIAL* material, ACADLAYER* layer, const MATRIX3D& matrix);
    void ExpandInserts(ACADBLOCK* block, e3_MATERIAL* material, ACADLAYER* layer, const MATRIX3D& matrix);
    e3_MATERIAL* ColorMaterial(int32_t index);
    e3_MATERIAL* ResolveMaterial(const ACADHEADER* record, e3_MATERIAL* inherited, ACADLAYER* layer);
    static void OcsMatrix(const ACADPT3& extrusion, MATRIX3D& out);
    void InsertMatrix(const ACADPT3& basePoint, const ACADPT3& position, const ACADPT3& scale, float rotation,
                      const ACADPT3& extrusion, const MATRIX3D& parent, MATRIX3D& out);
    void AddGeometry(MESHCOLLECTOR& c, ACADENTITY& e);

    e3_MEM* memory = nullptr;
    e3_COLLECTION* layers = nullptr;
    e3_COLLECTION* blocks = nullptr;
    ACADINSERT* inserts = nullptr;
    uint8_t chainNew = 0;
    ACADENTITY* chainHead = nullptr;
    ACADENTITY* chainTail = nullptr;
    ACADLAYER* noLayer = nullptr;
    int32_t skippedSolids = 0;
    std::map<std::string, int32_t> unconverted;
    int32_t release = 0;
    e3_STREAM* stream = nullptr;
    e3_SCENE* scene = nullptr;
    e3_COLLECTION* classes = nullptr;
    e3_MATERIAL** colorMaterials = nullptr;
    ACADBLOCK* modelSpace = nullptr;
    ACADBLOCK* paperSpace = nullptr;
    ACADGROUP* modelGroup = nullptr;

    // Formatted diagnostics in order, at most kMaxReports; droppedReports counts the rest.
    std::vector<std::string> reports;
    int32_t droppedReports = 0;

private:
    bool Expanding(const ACADBLOCK* block) const;
    bool Full();

    std::vector<const ACADBLOCK*> m_expanding;
    std::vector<MESHCOLLECTOR*> m_collectors;
    std::unordered_map<const ACADBLOCK*, std::vector<ACADINSERT*>> m_insertsByBlock;
    int64_t m_items = 0;
    int64_t m_copies = 0;
    bool m_fullReported = false;
};

// The AutoCAD colour palette: 0x00RRGGBB per colour index.
extern const uint32_t kAcadPalette[256];

// The collector of one layer's geometry during conversion.
struct MESHCOLLECTOR {
    struct Face {
        int32_t a, b, c;
        uint8_t flags;
        e3_MATERIAL* material;
        Face* next;
        int32_t ta, tb, tc;
    };
    struct Edge {
        int32_t a, b;
        e3_MATERIAL* material;
        Edge* next;
    };

    e3_ARRAY3D* vertices = nullptr;
    e3_ARRAY2D* texVertices = nullptr;
    e3_MEM* items = nullptr;
    Face* faces = nullptr;
    Face* facesTail = nullptr;
    int32_t faceCount = 0;
    Edge* edges = nullptr;
    Edge* edgesTail = nullptr;
    int32_t edgeCount = 0;
    int32_t vertexCount = 0;
    const MATRIX3D* matrix = nullptr;
    e3_MATERIAL* material = nullptr;
    MATRIX3D matrixStore;

    ~MESHCOLLECTOR();
    // -1 when memory ran out.
    int32_t AddVertex(const ACADPT3& p);
    int32_t AddTexVertex(float u, float v);
    void AddEdge(int32_t a, int32_t b);
    void AddFace(int32_t a, int32_t b, int32_t c, uint8_t flags);
    void AddTexturedFace(const int32_t v[3], const int32_t t[3], e3_MATERIAL* m);
    void AddSegment(const ACADPT3& p, const ACADPT3& q);
    void AddPolygon(const ACADPT3* points, int32_t count);
    void FillObject(e3_OBJECT* object);
    int64_t ItemCount() const { return int64_t(faceCount) + edgeCount; }
    int64_t GeometryCount() const { return ItemCount() + vertexCount; }
};
