#pragma once
// KTRasterizer: scan converter of the vector movie. Shape edges with fill and line styles are turned
// into an anti-aliased 32-bit frame with s × s supersampling per pixel; the same machinery answers which
// depth is drawn at a point.
//
// Threads: a rasteriser and the styles registered with it belong to one thread; several rasterisers may
// draw at once. They share only the lookup tables, built once before any drawing and read-only after.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "movie/KTFixedMatrix.h"

class KTColorTransform;
class KTMemoryDIB;
struct KTRasterCurveLanes;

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

    // What the scan reads at every crossing comes first.
    // Normal style: the representative style of the clip mask it is drawn through (null: unclipped).
    // Second mask style: its partner.
    KTRasterFillStyle* m_clipLink = nullptr;
    KTRasterFillStyle* m_previous = nullptr; // links in the active style set
    KTRasterFillStyle* m_next = nullptr;
    int32_t m_key = 0; // depth × 65536 + style-group part; higher keys lie above lower ones
    int32_t m_type = kClip;
    int32_t m_insideCount = 0;
    // Set by the scan of each frame: the style's place among the frame's keys, and the frame it is for.
    int32_t m_rank = 0;
    uint32_t m_premultiplied = 0; // m_color as a premultiplied packed pixel, for the frame scanned
    bool m_perPixel = false;
    bool m_transparent = false;
    uint8_t m_spread = 0; // gradients: 0 pad, 1 reflect, 2 repeat
    uint32_t m_scanStamp = 0;
    // First style of a clip mask drawn inside another mask's content: that mask's representative style.
    // A style clipped by this mask shows only where every mask of the chain is inside.
    KTRasterFillStyle* m_outerClip = nullptr;
    KTFixedMatrix m_matrix;
    const KTColorTransform* m_colorTransform = nullptr; // applied to bitmap pixels
    uint32_t m_color = 0;                               // solid colour word 0xRRGGBBAA
    const uint32_t* m_ramp = nullptr;                   // gradient ramp (256 colour words)
    const KTMemoryDIB* m_bitmap = nullptr;              // bitmap fill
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
    bool m_joint = false; // a line across a stroke where two of its pieces meet
    // Stored edges: another stored edge of the same style crosses every sub-row this one crosses in the same
    // sample column, in the other direction, so that their windings cancel there (the lines across a
    // stroke's joint).
    bool m_cancelled = false;
    int32_t m_bucket = -1;  // the sub-row whose bucket holds it (-1: none)
    KTRasterEdge* m_nextInBucket = nullptr;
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
    // Empties the list; the node blocks stay for reuse, handed out again in block order.
    void RemoveAll();
    // The first record from the given node (the one after it with skipFrom; the head without a node)
    // that starts or ends exactly at (x, y); failing that, when a node was given, the first such record
    // within one unit in both coordinates; else null.
    Node* FindEdgeAt(int32_t x, int32_t y, Node* from, bool skipFrom) const;

    Node* GetHead() const { return m_head; }
    Node* GetTail() const { return m_tail; }
    int GetCount() const { return m_count; }

private:
    static constexpr size_t kBlockSize = 256;
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    Node* m_free = nullptr; // nodes removed one by one, reused first
    int m_count = 0;
    // The blocks' nodes are handed out in order (no free list to follow): the first m_used are taken.
    size_t m_used = 0;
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
    // Whether the active curves are stepped four at a time in AVX2 lanes (the same positions as one by
    // one); on by default where the processor has AVX2, and never where it has not. Not while scanning.
    void SetVectorCurves(bool on);
    bool GetVectorCurves() const { return m_vectorCurves; }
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
    // A growing array of plain records, whose appends stay in line in the crossing loop.
    template <class T> class Records {
    public:
        T* data() { return m_data.get(); }
        const T* data() const { return m_data.get(); }
        T* begin() { return m_data.get(); }
        T* end() { return m_data.get() + m_size; }
        size_t size() const { return m_size; }
        T& operator[](size_t i) { return m_data[i]; }
        const T& operator[](size_t i) const { return m_data[i]; }
        void clear() { m_size = 0; }
        void reserve(size_t n) {
            if (n > m_capacity)
                Grow(n);
        }
        void resize(size_t n) {
            reserve(n);
            for (size_t i = m_size; i < n; ++i)
                m_data[i] = T{};
            m_size = n;
        }
        void push_back(const T& v) {
            if (m_size == m_capacity)
                Grow(m_size + 1);
            m_data[m_size++] = v;
        }

    private:
        __attribute__((noinline)) void Grow(size_t n) {
            const size_t capacity = std::max({n, 2 * m_capacity, size_t(64)});
            std::unique_ptr<T[]> data(new T[capacity]);
            std::copy(m_data.get(), m_data.get() + m_size, data.get());
            m_data = std::move(data);
            m_capacity = capacity;
        }
        std::unique_ptr<T[]> m_data;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

private:
    // Answers the edge stored, or null (a curve split in two, or an edge dropped).
    KTRasterEdge* AddFillEdge(KTRasterEdge edge);
    void AddCurvePieces(const KTRasterEdge& edge, int64_t sx, int64_t sy, int64_t cx, int64_t cy, int64_t ex,
                        int64_t ey);
    void Stroke(const KTRasterEdge& edge, int32_t width, const KTRasterLineStyle* line);
    void AddStrokeCurve(const KTRasterLineStyle* line, int64_t sx, int64_t sy, int64_t cx, int64_t cy,
                        int64_t ex, int64_t ey);
    KTRasterEdge* AddStrokeLine(const KTRasterLineStyle* line, int64_t sx, int64_t sy, int64_t ex, int64_t ey);

public:
    // An edge crossing the sub-rows being scanned, with its stepping state (64-bit so that far-away
    // geometry cannot overflow). Only the edges between their first and last sub-row have one, so the
    // state stepped at every sub-row stays small.
    // What the stepping writes at an ending edge's place in m_activeX (no edge's position: those are clamped).
    static constexpr int64_t kEndedX = INT64_MIN;
    struct alignas(64) ActiveEdge {
        // What lines need, on one cache line.
        // 16.16 at the current sub-row; curves stepped in lanes keep only their first one here (the scan
        // reads the positions in m_activeX).
        int64_t m_currentX;
        int64_t m_fineX;    // lines: 32.32; curves: 16.24 position of the last step
        int64_t m_xStep;
        KTRasterFillStyle* m_fillA;
        KTRasterFillStyle* m_fillB;
        int32_t m_endY;
        bool m_curved;
        int8_t m_direction;
        uint8_t m_rule;
        // One fill (A), solid and not clipped: the crossing loop's short path (0: not; 2: a line across a
        // stroke's joint, whose style the next edge may switch back within the same sample column).
        uint8_t m_single;
        // Curves (16.24): the end the last step lands on.
        int32_t m_endX;
        // The edge's place in m_active and m_activeX when the crossings of a sub-row were collected, where
        // the stepping writes its next position (kEndedX when it ends).
        uint32_t m_slot;
        // Where that place is written: m_slot, or the lane's entry for a curve stepped in lanes.
        uint32_t* m_slotAt;
        // Curves: the step before, the steps left.
        int64_t m_fineY, m_prevX, m_prevY;
        int64_t m_yStep, m_xStepChange, m_yStepChange;
        int32_t m_stepsLeft;
        ActiveEdge* m_nextFree;
    };

    // A curve's position at the sub-row being stepped, base + num / den (rounded toward zero) in 16.24, the
    // quotient left for a loop of its own so that the divisions of many curves overlap.
    struct PendingX {
        int64_t m_base;
        double m_num, m_den;
        ActiveEdge* m_edge;
    };

private:
    ActiveEdge* NewActiveEdge();
    void ClearActive();

    bool SameColumns(const KTRasterEdge& a, const KTRasterEdge& b) const;
    void StepActive(int64_t y);
    void StartBucket(int row, int64_t y);
    void CopyBuckets();
    void CollectCrossings(int subRow);
    void ToggleStyle(KTRasterFillStyle* style);
    void WindStyle(KTRasterFillStyle* style, int direction);
    bool VisibleChange(const KTRasterFillStyle* style) const;
    bool ShiftSolid(KTRasterFillStyle* style, bool on, bool closed, uint64_t& top);
    void AddColumnChange(int64_t x, uint64_t colour);
    void EmitCrossing(int64_t x, Records<Crossing>& out);
    int BuildStack(KTRasterFillStyle** topFirst);
    bool AdoptStack(KTRasterFillStyle* const* topFirst, int count);
    int ShiftStack(KTRasterFillStyle* style, bool on);
    void Recomposite();
    bool Restack(int shifted);
    void NoteSwitch(KTRasterFillStyle* style, bool on);
    void RenderRow(int pixelRow);
    template <int S> void AccumulateRow(int px0, int px1);
    void FinishRow(int pixelRow, int px0, int px1);
    void ResetScan();
    void RankStyles();

    // The styles switched on at the scan position: one bucket per distinct key of the frame's styles (its
    // rank), holding its styles in the order they were switched on, and a bit per rank (with a bit per
    // word of those) that finds the next bucket down without walking the styles in between.
    class ActiveStyles {
    public:
        // Ranks for a frame; unique: no two of its styles share a rank, so that a bucket holds one style
        // and needs no links.
        void Reset(int ranks, bool unique);
        void Insert(KTRasterFillStyle* style);
        void Remove(KTRasterFillStyle* style);
        // Insert or Remove; for frames of unique ranks without a branch on which.
        void Switch(KTRasterFillStyle* style, bool on);
        // Switches every style off (inside count 0).
        void Clear();
        // The highest rank below rank holding a style (any, or an opaque one that paints), or -1.
        int Below(int rank) const { return Highest(m_bits, m_words, rank); }
        int OpaqueBelow(int rank) const { return Highest(m_opaqueBits, m_opaqueWords, rank); }
        KTRasterFillStyle* Head(int rank) const { return m_head[size_t(rank)]; }
        int Ranks() const { return int(m_head.size()); }

    private:
        static int Highest(const std::vector<uint64_t>& bits, std::vector<uint64_t>& words, int rank);
        static void Mark(std::vector<uint64_t>& bits, std::vector<uint64_t>& words, size_t rank, bool on);
        static void SetMark(std::vector<uint64_t>& bits, std::vector<uint64_t>& words, size_t rank, bool on);

        std::vector<KTRasterFillStyle*> m_head, m_tail;
        bool m_unique = false;
        std::vector<uint64_t> m_bits;
        mutable std::vector<uint64_t> m_words; // marks may outlive their words (see SetMark)
        // Per rank the number of its styles that are opaque and paint (not clip masks), and their bits.
        std::vector<int32_t> m_opaque;
        std::vector<uint64_t> m_opaqueBits;
        mutable std::vector<uint64_t> m_opaqueWords;
    };

    // The stack in effect to the right of the last crossing collected, as the crossing tests see it,
    // bottom layer first, with the composites of its lower layers: m_below[i + 1] is layers i..0 laid over
    // each other, formed for the m_valid lowest layers (up to the lowest per-pixel layer).
    struct Visible {
        KTRasterFillStyle* m_styles[kMaxStack + 1] = {};
        int32_t m_ranks[kMaxStack + 2] = {};    // one more, so that they are read in threes of four
        uint64_t m_lanes[kMaxStack + 1] = {};   // each layer's colour in 16-bit lanes (raster::Lanes)
        // The composites, in lanes: m_below[i + 1] is layers i..0 laid over each other; m_below[0] is
        // nothing (0), so that the composite below any layer is read without a test.
        uint64_t m_below[kMaxStack + 2] = {};
        int m_count = 0;
        int m_valid = 0;
        int m_perPixel = 0; // layers sampled per pixel

        void Put(int i, KTRasterFillStyle* f);
        void Move(int to, int from);
    };
    int m_s = 4;
    int m_width = 0;
    int m_height = 0;
    int32_t m_clipX0 = 0, m_clipY0 = 0, m_clipX1 = 0, m_clipY1 = 0; // sub-pixels, inclusive
    bool m_thinLines = true;

    std::vector<KTRasterEdge*> m_buckets; // one per sub-row, s × height + 1
    // While a frame is scanned, copies of the buckets' edges side by side, bucket after bucket in their
    // bucket's order; bucket i holds m_bucketEdges[m_bucketStart[i] .. m_bucketStart[i + 1]).
    std::vector<KTRasterEdge> m_bucketEdges;
    std::vector<uint32_t> m_bucketStart;
    std::vector<uint32_t> m_bucketFill;
    bool m_bucketsCopied = false;
    KTRasterEdgeList m_edges;
    // The line stored last across the end of a stroke piece that another piece continues, for the line
    // across that piece's start to cancel; null when there is none.
    KTRasterEdge* m_openJoint = nullptr;
    std::vector<ActiveEdge*> m_active; // sorted by x
    // The same edges in the order they started, curves and lines apart, so that each is stepped without a
    // branch on its kind.
    std::vector<ActiveEdge*> m_activeCurves, m_activeLines;
    // With m_vectorCurves, the curves' stepping state side by side in place of m_activeCurves.
    bool m_vectorCurves = false;
    std::unique_ptr<KTRasterCurveLanes> m_curveLanes;
    std::vector<PendingX> m_pendingX;   // per curve stepped
    std::vector<int64_t> m_activeX;     // their positions (m_currentX), side by side
    std::vector<ActiveEdge*> m_started; // edges of the bucket being started
    using SortKey = std::pair<int64_t, ActiveEdge*>;
    std::vector<SortKey> m_sortKeys; // the active edges by x, when they are sorted afresh
    ActiveEdge* m_freeActive = nullptr;
    std::vector<std::unique_ptr<ActiveEdge[]>> m_activeBlocks;
    ActiveStyles m_activeStyles;
    std::vector<KTRasterFillStyle*> m_frameStyles; // the styles the frame's edges switch
    Visible m_built;                               // the stack built last on this sub-row
    uint32_t m_last = 0;                           // the stack of the last crossing (0: empty)
    bool m_switched = false;                       // the crossing switched a style on or off
    int m_switches = 0;                            // how many styles it switched, and the last one
    KTRasterFillStyle* m_switchedStyle = nullptr;
    bool m_switchedOn = false;
    // No style of the frame is sampled per pixel and no two share a key: every pixel row is summed per
    // sample column, where the crossings of one column show only the stack after the last of them, and that
    // stack depends only on the styles switched on (not on the order they were switched on in).
    bool m_columnsOnly = false;
    // While a frame of m_columnsOnly is scanned, each crossing adds the change of its sub-row's colour to
    // its sample column's entry in m_sums itself (columns before m_directFrom to that one, none from
    // m_directTo on), in place of the row's stacks and crossings; m_rowColour is the sub-row's colour
    // so far, in lanes.
    bool m_direct = false;
    int64_t m_crossingFrom = 0, m_crossingTo = 0; // where crossings are placed at most, 16.16 (ResetScan)
    int m_directFrom = 0, m_directTo = 0;
    int64_t m_columnFrom = 0, m_columnTo = 0; // a crossing's column: placed, and from m_directFrom on
    uint64_t m_rowColour = 0;
    // The most edges active on a sub-row of the pixel row being scanned: few against the row's width, and
    // AccumulateRow looks for runs of pixels without a change.
    size_t m_rowEdges = 0;

    Records<Stack> m_stacks;                       // stacks of the current pixel row
    std::vector<KTRasterFillStyle*> m_stackStyles; // styles of its per-pixel stacks
    std::vector<Records<Crossing>> m_crossings;    // per sub-row of the current pixel row
    std::vector<uint32_t> m_span;                  // one pixel row, bytes blue, green, red, alpha
    std::vector<uint64_t> m_sums; // per sample column of a pixel row, the change of its colour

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
