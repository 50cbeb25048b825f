#pragma once
// The rasteriser's scan as it was before its scan phase was reworked: kept in the tests as the reference
// that the present rasteriser must match pixel for pixel. A copy of the former movie/KTRasterizer.h and
// movie/KTRasterPixels.h in namespace reference (the raster styles and edges of the reference are its
// own types).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/KTIntRect.h"
#include "movie/KTColorTransform.h"
#include "movie/KTFixedMatrix.h"
#include "movie/KTMemoryDIB.h"

namespace reference {
// KTRasterizer: scan converter of the vector movie. Shape edges with fill and line styles are turned
// into an anti-aliased 32-bit frame with s × s supersampling per pixel; the same machinery answers which
// depth is drawn at a point.
//
// Threads: a rasteriser and the styles registered with it belong to one thread; several rasterisers may
// draw at once. They share only the lookup tables, built once before any drawing and read-only after.




// The lookup tables of the painters, built once at program start. Building again while they exist does
// nothing; freeing them twice is harmless.
void BuildRasterTables();
void FreeRasterTables();
// Entry i = ⌊√i⌋ for i = 0..65535; null before BuildRasterTables.
const uint8_t* GetRasterSqrtTable();
// 64 entries of four bilinear weights (self, right, below, diagonal) summing to 8, entry = i × 8 + j for
// the top three fraction bits i of x and j of y; null before BuildRasterTables.
const int32_t* GetRasterBilinearTable();

// One fill style prepared for one drawing of one shape.
class KTRasterFillStyle {
public:
    enum : int32_t {
        kClip = 0, // the two styles of a clip mask
        kSolid = 1,
        kLinearGradient = 0x10,
        kRadialGradient = 0x12,
        kBitmapTiled = 0x40,
        kBitmapClipped = 0x41,
    };

    KTRasterFillStyle() = default;
    KTRasterFillStyle(const KTRasterFillStyle&) = default;
    KTRasterFillStyle& operator=(const KTRasterFillStyle&) = default;
    virtual ~KTRasterFillStyle() = default;

    // Solid colour word 0xRRGGBBAA; transparent when its alpha is below 255.
    void SetSolid(int32_t key, uint32_t color);
    // Linear (0x10) or radial (0x12) gradient through a 256-entry ramp of colour words; the matrix maps
    // pixel positions × 256 to gradient space in 16.16 (±64.0 spans the ramp).
    // Past the ramp's ends spread pads with the end colours (0), mirrors the ramp (1) or repeats it (2).
    void SetGradient(int32_t key, int32_t type, const KTFixedMatrix& matrix, const uint32_t* ramp,
                     bool transparent, uint8_t spread = 0);
    // Bitmap fill, type 0x40..0x43 (0x40 tiled and smoothed, 0x41 clipped and smoothed, 0x42 tiled, 0x43
    // clipped); the matrix maps pixel positions in 16.16 to bitmap positions in 16.16. The bitmap is not
    // owned.
    void SetBitmap(int32_t key, int32_t type, const KTFixedMatrix& matrix, const KTMemoryDIB* bitmap,
                   bool transparent, const KTColorTransform* colorTransform = nullptr);
    // First style of a clip mask (paints nothing; its inside count says whether a point lies inside).
    void SetClipMask(int32_t key);
    // Second style of a clip mask: the one its edges carry, deferring to its partner.
    void SetClipMaskPartner(KTRasterFillStyle* partner);

    bool IsBitmap() const { return m_type >= kBitmapTiled && m_type <= 0x43; }
    bool IsGradient() const { return m_type == kLinearGradient || m_type == kRadialGradient; }

    // Normal style: the representative style of the clip mask it is drawn through (null: unclipped).
    // Second mask style: its partner.
    KTRasterFillStyle* m_clipLink = nullptr;
    // First style of a clip mask drawn inside another mask's content: that mask's representative style.
    // A style clipped by this mask shows only where every mask of the chain is inside.
    KTRasterFillStyle* m_outerClip = nullptr;
    bool m_perPixel = false;
    int32_t m_key = 0; // depth × 65536 + style-group part; higher keys lie above lower ones
    int32_t m_type = kClip;
    KTFixedMatrix m_matrix;
    int32_t m_insideCount = 0;
    const KTColorTransform* m_colorTransform = nullptr; // applied to bitmap pixels
    uint32_t m_color = 0;                               // solid colour word 0xRRGGBBAA
    const uint32_t* m_ramp = nullptr;                   // gradient ramp (256 colour words)
    const KTMemoryDIB* m_bitmap = nullptr;              // bitmap fill
    bool m_transparent = false;
    uint8_t m_spread = 0;                    // gradients: 0 pad, 1 reflect, 2 repeat
    KTRasterFillStyle* m_previous = nullptr; // links in the active style set
    KTRasterFillStyle* m_next = nullptr;
};

class KTRasterLineStyle : public KTRasterFillStyle {
public:
    int32_t m_width = 0; // sub-pixels
};

// One edge as the rasteriser keeps it. Positions are 16.16 sub-pixels.
struct KTRasterEdge {
    KTRasterEdge() = default;
    static KTRasterEdge Line(KTRasterFillStyle* fillA, KTRasterFillStyle* fillB, int32_t x0, int32_t y0,
                             int32_t x1, int32_t y1);
    static KTRasterEdge Curve(KTRasterFillStyle* fillA, KTRasterFillStyle* fillB, int32_t x0, int32_t y0,
                              int32_t cx, int32_t cy, int32_t x1, int32_t y1);

    int32_t m_stepsLeft = 0;
    KTRasterFillStyle* m_fillA = nullptr;
    KTRasterFillStyle* m_fillB = nullptr;
    int32_t m_startX = 0, m_startY = 0;
    int32_t m_controlX = 0, m_controlY = 0;
    int32_t m_endX = 0, m_endY = 0;
    bool m_curved = false;
    bool m_startJoined = false; // this end continues another piece of the same edge: no round cap
    bool m_endJoined = false;
    int8_t m_direction = 1; // +1 kept as given, -1 reversed so that y grows
    uint8_t m_rule = 0;     // 0 undecided, 1 and 2 even-odd, 3 non-zero winding
    KTRasterEdge* m_nextInBucket = nullptr;

    // Scan state (64-bit so that far-away geometry cannot overflow).
    int64_t m_currentX = 0; // 16.16 at the current sub-row
    int64_t m_fineX = 0;    // lines: 32.32; curves: 16.24 position of the last step
    int64_t m_fineY = 0;
    int64_t m_prevX = 0, m_prevY = 0; // curves: the step before (16.24)
    int64_t m_xStep = 0, m_yStep = 0, m_xStepChange = 0, m_yStepChange = 0;
};

// Doubly linked list of raster edge records with pooled nodes. The rasteriser keeps its edges in one;
// writers also use it to chain edges by their end points.
class KTRasterEdgeList {
public:
    struct Node {
        Node* m_next;
        Node* m_previous;
        KTRasterEdge m_edge;
    };

    KTRasterEdgeList() = default;
    KTRasterEdgeList(const KTRasterEdgeList&) = delete;
    KTRasterEdgeList& operator=(const KTRasterEdgeList&) = delete;
    ~KTRasterEdgeList() = default;

    Node* AddTail(const KTRasterEdge& edge);
    void RemoveEdge(Node* node);
    // Empties the list; the node blocks stay for reuse.
    void RemoveAll();
    // The first record from the given node (the one after it with skipFrom; the head without a node)
    // that starts or ends exactly at (x, y); failing that, when a node was given, the first such record
    // within one unit in both coordinates; else null.
    Node* FindEdgeAt(int32_t x, int32_t y, Node* from, bool skipFrom) const;

    Node* GetHead() const { return m_head; }
    Node* GetTail() const { return m_tail; }
    int GetCount() const { return m_count; }

private:
    static constexpr int kBlockSize = 256;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    Node* m_free = nullptr;
    int m_count = 0;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
};

class KTRasterizer {
public:
    KTRasterizer();
    KTRasterizer(const KTRasterizer&) = delete;
    KTRasterizer& operator=(const KTRasterizer&) = delete;
    ~KTRasterizer();

    void SetSupersampling(int s);
    int GetSupersampling() const { return m_s; }
    // Views hold no more pixels than this (a 64 MiB bitmap, 4096 × 4096).
    static constexpr int64_t kMaxViewPixels = int64_t(1) << 24;
    // Resizes the edge table, the output bitmap and the span buffer; answers whether anything changed.
    // A view of more than kMaxViewPixels pixels is refused and changes nothing. The output bitmap holds
    // premultiplied colour (KTMemoryDIB::kFormatPremultiplied).
    bool SetViewSize(int width, int height);
    int GetViewWidth() const { return m_width; }
    int GetViewHeight() const { return m_height; }
    // Clip rectangle in sub-pixels, widened to whole pixels and limited to the view.
    void SetClip(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void SetThinLines(bool on) { m_thinLines = on; }
    // The clip rectangle in sub-pixels (inclusive).
    KTIntRect GetClip() const { return KTIntRect(m_clipX0, m_clipY0, m_clipX1, m_clipY1); }

    // Forgets the styles, edges and ramp blocks of the previous frame.
    void StartFrame();
    // Keeps an array of styles until the next StartFrame.
    void RegisterFillStyles(int32_t key, std::unique_ptr<KTRasterFillStyle[]> styles, int count);
    void RegisterLineStyles(int32_t key, std::unique_ptr<KTRasterLineStyle[]> styles, int count);
    // The first fill style array registered under key (a clip layer's mask), or null.
    KTRasterFillStyle* FindFillStyles(int32_t key, int* count = nullptr) const;
    // A block of 256 colour words for a transformed ramp, valid until the next StartFrame.
    uint32_t* NewRampBlock();

    // Adds one shape edge: culls it against the clip, splits curves, adds the fill edge and strokes it
    // with the line style. Answers false when the edge was dropped or is a horizontal edge without
    // stroke.
    bool AddEdge(const KTRasterEdge& edge, const KTRasterLineStyle* line, bool split = false);

    // Scans the clip rectangle into the output bitmap; pixels outside it keep their values.
    void FinishFrame();
    // Scans only the clip's first sub-row and answers the depth (key >> 16) of the topmost style drawn
    // at the clip's top-left sample, or -1 when nothing is drawn there.
    int TopDepthAt();

    KTMemoryDIB* GetBitmap() const { return m_bitmap.get(); }
    KTRasterEdgeList& GetEdgeList() { return m_edges; }

    static constexpr int kMaxStack = 10;
    // The styles visible between two crossings of one sub-row, top first. Only stacks with per-pixel
    // styles keep their styles (in the row's style pool); all-solid ones keep their composite colour.
    struct Stack {
        uint32_t m_color = 0; // composite of an all-solid stack, bytes blue, green, red, alpha
        uint8_t m_count = 0;
        bool m_perPixel = false;
        uint32_t m_first = 0; // per-pixel stacks: the first style in the pool
        KTRasterFillStyle* m_top = nullptr;
        KTRasterFillStyle* m_bottom = nullptr;
    };
    struct Crossing {
        int32_t m_x;      // 16.16
        uint32_t m_stack; // index into the row's stack pool
    };

private:
    void AddFillEdge(KTRasterEdge edge);
    void AddCurvePieces(const KTRasterEdge& edge, int64_t sx, int64_t sy, int64_t cx, int64_t cy, int64_t ex,
                        int64_t ey);
    void Stroke(const KTRasterEdge& edge, int32_t width, const KTRasterLineStyle* line);
    void AddStrokeCurve(const KTRasterLineStyle* line, int64_t sx, int64_t sy, int64_t cx, int64_t cy,
                        int64_t ex, int64_t ey);
    void AddStrokeLine(const KTRasterLineStyle* line, int64_t sx, int64_t sy, int64_t ex, int64_t ey);

    void StepActive(int64_t y);
    void StartBucket(int row, int64_t y);
    void CollectCrossings(int subRow);
    void InsertActiveStyle(KTRasterFillStyle* style);
    void RemoveActiveStyle(KTRasterFillStyle* style);
    void ClearActiveStyles();
    void ToggleStyle(KTRasterFillStyle* style);
    void WindStyle(KTRasterFillStyle* style, int direction);
    uint32_t BuildStack();
    void RenderRow(int pixelRow);
    void ResetScan();

    int m_s = 4;
    int m_width = 0;
    int m_height = 0;
    int32_t m_clipX0 = 0, m_clipY0 = 0, m_clipX1 = 0, m_clipY1 = 0; // sub-pixels, inclusive
    bool m_thinLines = true;

    std::vector<KTRasterEdge*> m_buckets; // one per sub-row, s × height + 1
    KTRasterEdgeList m_edges;
    std::vector<KTRasterEdge*> m_active;
    KTRasterFillStyle* m_activeStyles = nullptr; // sorted by descending key

    std::vector<Stack> m_stacks;                    // stacks of the current pixel row
    std::vector<KTRasterFillStyle*> m_stackStyles;  // styles of its per-pixel stacks
    std::vector<std::vector<Crossing>> m_crossings; // per sub-row of the current pixel row
    std::vector<uint32_t> m_span;                   // one pixel row, bytes blue, green, red, alpha

    struct FillRegistration {
        int32_t m_key;
        std::unique_ptr<KTRasterFillStyle[]> m_styles;
        int m_count;
    };
    struct LineRegistration {
        int32_t m_key;
        std::unique_ptr<KTRasterLineStyle[]> m_styles;
        int m_count;
    };
    std::vector<FillRegistration> m_fillStyles;
    std::vector<LineRegistration> m_lineStyles;
    std::vector<std::unique_ptr<uint32_t[]>> m_rampBlocks;
    size_t m_rampBlocksUsed = 0;

    std::unique_ptr<KTMemoryDIB> m_bitmap;
};
// The rasteriser's pixel helpers shared by its files: packed pixels, the stack composite and stack
// comparison. Inside the rasteriser pixels are packed as A << 24 | R << 16 | G << 8 | B, which lies in
// memory as blue, green, red, alpha: the byte order of the bitmap. Samples, composites and the output
// bitmap hold premultiplied colour (every channel already multiplied by the alpha), so that averaging
// the samples of a pixel and laying layers over each other are both exact; colour words, ramps and
// bitmap fills are straight and are premultiplied as they are sampled.



namespace raster {

using StylePool = std::vector<KTRasterFillStyle*>;

inline uint32_t PixelFromColorWord(uint32_t rgba) {
    return (rgba >> 8) | (rgba << 24);
}

inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return a << 24 | r << 16 | g << 8 | b;
}

// The packed pixel with its colour multiplied by its alpha (rounded).
inline uint32_t Premultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 255)
        return p;
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return Pack(mul((p >> 16) & 0xFF), mul((p >> 8) & 0xFF), mul(p & 0xFF), a);
}

// A colour word 0xRRGGBBAA as a premultiplied packed pixel.
inline uint32_t PremultipliedFromColorWord(uint32_t rgba) {
    return Premultiply(PixelFromColorWord(rgba));
}

// Premultiplied "top over below": every channel top + below × (255 − top alpha) / 255, rounded; a pixel
// covered by an opaque layer anywhere below stays opaque.
inline uint32_t Over(uint32_t top, uint32_t below) {
    const uint32_t na = 255 - (top >> 24);
    if (na == 0 || below == 0)
        return top;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = ((top >> shift) & 0xFF) + (((below >> shift) & 0xFF) * na + 127) / 255;
        out |= std::min<uint32_t>(c, 255) << shift;
    }
    return out;
}

// Whether two stacks show the same thing: same styles in the same order, or the same composite.
bool SameStack(const KTRasterizer::Stack& a, const KTRasterizer::Stack& b, const StylePool& pool);

} // namespace raster

} // namespace reference
