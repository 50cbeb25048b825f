#pragma once
// KTVideoEncoder: turns rasterised movie frames into an FLV file whose one stream is Sorenson H.263
// video (codec id 2). Frames are converted to planar YCbCr 4:2:0, coded as intra pictures every
// key-frame interval and as predicted pictures in between, each picture becoming one video tag.
// The container and the frame pipeline are in KTVideoEncoder.cpp, the macroblock coding in
// KTVideoEncoderBlocks.cpp and the motion search, inter pictures and quantiser control in
// KTVideoEncoderMotion.cpp.

#include "foundation/KTString.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class KTBitWriter;
class KTFile;
class KTMemoryDIB;

class KTVideoEncoder {
public:
    // Macroblock types.
    static constexpr int kInter = 0;
    static constexpr int kInterQ = 1;
    static constexpr int kIntra = 3;
    static constexpr int kIntraQ = 4;
    // Coded block pattern bits.
    static constexpr int kY1 = 0x20, kY2 = 0x10, kY3 = 0x08, kY4 = 0x04, kCb = 0x02, kCr = 0x01;
    static constexpr int kLevelLimit = 1023; // bitstream version 1
    // A vector-table value that marks the row above the picture.
    static constexpr int kNoVector = 999;
    // Width and height fields of the picture header are 16 bits.
    static constexpr int kMaxSize = 0xFFFF;

    // Macroblock record: luma 16 x 16 row by row, then Cr 8 x 8, then Cb 8 x 8.
    static constexpr int kLumaOffset = 0, kCrOffset = 256, kCbOffset = 320;
    struct Macroblock {
        int v[384];
    };
    // Coefficient record: Y1, Y2, Y3, Y4, Cb, Cr, each 64 coefficients in zigzag scan order.
    struct Coefficients {
        int c[6][64];
    };
    struct MotionVector {
        int x = 0, y = 0;         // integer part in luma pixels
        int halfX = 0, halfY = 0; // -1, 0 or 1
        int error = 0;
        int type = kInter;
        int HalfPelX() const { return 2 * x + halfX; }
        int HalfPelY() const { return 2 * y + halfY; }
        bool IsZero() const { return x == 0 && y == 0 && halfX == 0 && halfY == 0; }
    };
    // One record per macroblock plus a border: the row above the picture (no vector) and a column
    // left of the first and right of the last macroblock column (zero vectors). Sized for the picture.
    class VectorTable {
    public:
        void Make(int columns, int rows);
        MotionVector& At(int column, int row) { return m_records[Index(column, row)]; }
        const MotionVector& At(int column, int row) const { return m_records[Index(column, row)]; }
        int Columns() const { return m_columns; }
        int Rows() const { return m_rows; }

    private:
        size_t Index(int column, int row) const {
            return size_t(row + 1) * size_t(m_columns + 2) + size_t(column + 1);
        }
        int m_columns = 0, m_rows = 0;
        std::vector<MotionVector> m_records;
    };

    KTVideoEncoder(int frameRate, int hasAudio, int hasVideo);
    KTVideoEncoder(const KTVideoEncoder&) = delete;
    KTVideoEncoder& operator=(const KTVideoEncoder&) = delete;
    ~KTVideoEncoder();

    // Settings, before Open.
    void SetQuantiser(int q); // clamped to 1..31; clears the target bit rate
    void SetKeyFrameInterval(int n) { m_keyFrameInterval = n; }
    void SetBitRate(int kilobits) { m_targetBitRate = kilobits * 1000; }
    void SetWidth(int width) { m_width = width; }
    void SetHeight(int height) { m_height = height; }
    void SetSearchRange(int range) { m_searchRange = range < 0 ? 0 : range > 15 ? 15 : range; }
    // Whether the forward and inverse transforms use AVX, and the motion search's sums of absolute
    // differences, the block sums and the half-pel phases AVX2: on by default where the machine has each,
    // never where it does not. The results are the same either way.
    void SetWideVectors(bool on) {
        m_wideVectors = on && MachineHasWideVectors();
        m_wideSums = on && MachineHasWideSums();
    }
    bool GetWideVectors() const { return m_wideVectors; }
    bool GetWideSums() const { return m_wideSums; }
    static bool MachineHasWideVectors();
    static bool MachineHasWideSums();
    // Whether Open keeps the planes in one block of huge pages (on by default) or on the heap.
    void SetPlaneArena(bool on) { m_planeArena = on; }

    // Creates the file and writes the FLV file header. false (with an error text) when the size or the
    // frame rate cannot be coded or the file cannot be created; no file is left then.
    bool Open(const char* path);
    // The same over a file opened by the caller, which stays the caller's: Close flushes into it.
    bool Open(KTFile* file);
    // Codes one frame (24 or 32 bits, the width and height set before Open) and appends its video tag.
    // false (with an error text) for a missing or unsuitable bitmap; nothing is written then.
    bool AddFrame(const KTMemoryDIB* bitmap);
    // Frees the planes and closes the file. The file's write error passes on as its exception.
    bool Close();

    const KTString& GetErrorText() const { return m_errorText; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetCodedWidth() const { return m_codedWidth; }
    int GetCodedHeight() const { return m_codedHeight; }
    int GetMacroblockColumns() const { return m_mbColumns; }
    int GetMacroblockRows() const { return m_mbRows; }
    int GetFrameNumber() const { return m_frameNumber; }
    int GetQuantiser() const { return m_quantiser; }
    int GetTargetBitRate() const { return m_targetBitRate; }
    int GetKeyFrameInterval() const { return m_keyFrameInterval; }
    int GetPictureType() const { return m_pictureType; }
    double GetMeanQuantiser() const { return m_meanQuantiser; }
    double GetPreviousBits() const { return m_previousBits; }
    // Plane 0 Y, 1 Cb, 2 Cr of the frame last coded: its samples and its decoded image.
    const uint8_t* GetPlane(int plane) const;
    const uint8_t* GetReconstruction(int plane) const;
    int GetPlaneWidth(int plane) const { return plane == 0 ? m_codedWidth : m_chromaWidth; }
    int GetPlaneHeight(int plane) const { return plane == 0 ? m_codedHeight : m_codedHeight / 2; }

    // Colour conversion of the frame into the current planes (BT.601 studio range, 2 x 2 chroma
    // averages; the padding up to the coded size is white). The picture's top row (GetScanLine 0)
    // becomes the first row of every plane.
    bool ConvertFrame(const KTMemoryDIB& bitmap);
    // Sets the current planes directly (coded width x height of Y, then Cb and Cr).
    void SetPlanes(const uint8_t* y, const uint8_t* cb, const uint8_t* cr);
    // Codes the current planes as the next frame and appends its tag.
    void EncodeCurrentFrame();

    // Container.
    void WriteFileHeader();
    void WriteTagHeader(int type, uint32_t dataSize);
    void WriteVideoTagHeader(KTBitWriter& writer) const;
    void WritePictureHeader(KTBitWriter& writer) const;

    // Macroblock coding.
    void FetchLuma(int x, int y, Macroblock& mb) const;
    void FetchChroma(int x, int y, Macroblock& mb) const;
    // Answers the coded block pattern (FindCodedBlockPattern's). Without zeroes, the inter blocks outside
    // the pattern keep what out held.
    int TransformMacroblock(const Macroblock& mb, int qp, int type, Coefficients& out,
                            bool zeroes = true) const;
    // The same for an inter macroblock whose blocks in below (pattern bits) pass the first level's test
    // (ResidualBelowThreshold) and the others do not: those in below are neither read nor written.
    int TransformInterMacroblock(const Macroblock& mb, int qp, int type, Coefficients& out, int below) const;
    void ReconstructMacroblock(const Coefficients& coefficients, Macroblock& mb, int qp, int type) const;
    // The same for the pattern TransformMacroblock gave.
    void ReconstructMacroblock(const Coefficients& coefficients, Macroblock& mb, int qp, int type,
                               int pattern) const;
    static void ClipMacroblock(Macroblock& mb);
    void StoreReconstruction(int column, int row, const Macroblock& mb);
    static int FindCodedBlockPattern(const Coefficients& coefficients, int type);
    int WriteMacroblockHeader(KTBitWriter* writer, int type, int cod, int pattern, int dquant) const;
    int WriteBlocks(KTBitWriter* writer, const Coefficients& coefficients, int type, int pattern) const;
    static int WriteEvent(KTBitWriter* writer, int last, int run, int level);
    double EncodeKeyFrame();

    // Block tools.
    static void ForwardTransform(const int* block, int stride, int* scanned);
    void InverseTransform(const int* scanned, int* block, int stride) const;
    static void Quantise(int* scanned, int qp, int type);
    // ForwardTransform and Quantise in one, with the same results (SSE2 where the machine has it), for
    // blocks of samples or residuals (values within -4095..4095). Answers whether a level is non-zero (the
    // intra DC level aside). Without zeroes, an inter block without levels leaves scanned as it was.
    static bool ForwardQuantise(const int* block, int stride, int qp, int type, int* scanned,
                                bool zeroes = true);
    // The same with AVX or without (wide on a machine without AVX: without).
    static bool ForwardQuantise(const int* block, int stride, int qp, int type, int* scanned, bool zeroes,
                                bool wide);
    // Levels within -kLevelLimit..kLevelLimit (the intra DC level 1..254).
    static void Dequantise(int* scanned, int qp, int type);
    // Whether ForwardQuantise gives the inter residual cur - pred of 8 x 8 samples no level by its first
    // test (the sum of magnitudes and the sum of squares against the first level's threshold).
    static bool ResidualBelowThreshold(const uint8_t* cur, size_t curStride, const uint8_t* pred,
                                       size_t predStride, int qp);
    // The same for the four 8 x 8 blocks of a 16 x 16 residual: the coded block pattern's bits (kY1 .. kY4)
    // of the blocks that pass.
    static int LumaResidualBelowThresholdBlocks(const uint8_t* cur, size_t curStride, const uint8_t* pred,
                                                size_t predStride, int qp);
    // ForwardQuantise without the inter blocks' first test, for blocks that do not pass it (and intra
    // blocks): the same levels and answer.
    static bool TransformQuantise(const int* block, int stride, int qp, int type, int* scanned, bool zeroes,
                                  bool wide);

    // Inter pictures.
    double EncodeInterFrame();
    // The half-pel plane of twice the width and height, samples interleaved by phase.
    static std::vector<uint8_t> InterpolateImage(const uint8_t* plane, int width, int height);
    // The same into out, reusing its storage.
    static void InterpolateImage(const uint8_t* plane, int width, int height, std::vector<uint8_t>& out);
    // The half-pel reference split by phase: plane 0 the whole-pixel samples, 1 those half a pixel to
    // the right, 2 half a pixel down, 3 both (InterpolateImage's samples at odd x, odd y or both), each
    // with the plane's size and rows.
    struct HalfPelPlanes {
        const uint8_t* plane[4] = {};
        // The plane and the whole-pixel offset of the half-pel step (h: -1, 0 or 1 each way).
        const uint8_t* At(int hx, int hy, int& dx, int& dy) const {
            dx = hx < 0 ? -1 : 0;
            dy = hy < 0 ? -1 : 0;
            return plane[(hy != 0 ? 2 : 0) + (hx != 0 ? 1 : 0)];
        }
    };
    // Planes 1, 2 and 3 of the plane, one after the other into out (reusing its storage).
    // wide: with AVX2 where the machine has it (the same samples).
    static void InterpolatePhases(const uint8_t* plane, int width, int height, std::vector<uint8_t>& out,
                                  bool wide = true);
    // The same for the rows firstRow up to endRow of each phase plane, into out of three planes' size.
    static void InterpolatePhases(const uint8_t* plane, int width, int height, uint8_t* out, int firstRow,
                                  int endRow, bool wide = true);
    // The search, mode choice and half-pel refinement of every macroblock, row by row.
    void EstimateMotion(const uint8_t* reference, const HalfPelPlanes& halfPel, VectorTable& table);
    // EstimateMotion's steps: the seeds' storage, then each row of macroblocks in turn, once the block
    // sums (m_blockSums) hold the plane's rows up to MotionRowsNeeded and the half-pel planes the rows
    // up to 32 below the macroblocks' top.
    void BeginMotion();
    int MotionRowsNeeded(int row) const;
    void EstimateMotionRow(int row, const uint8_t* reference, const HalfPelPlanes& halfPel,
                           VectorTable& table);
    // Sums of the 8 x 8 blocks at every position of a plane: with the current block's quarter sums they
    // bound the sum of absolute differences from below, so that the search skips positions that
    // cannot beat its best. Made in one pass down the plane, which may stop and go on (Advance); rows
    // of sums are kept in a ring of the latest kRingRows (all rows when they fit), which holds what the
    // search of a row of macroblocks reads once the plane's rows up to 31 below its top are in.
    struct BlockSums {
        // Room past the last row for the search's reads of whole groups.
        static constexpr size_t kSlack = 64;
        static constexpr int kRingRows = 64, kAcrossRows = 16;
        int columns = 0;
        int ringRows = 1;                   // a power of two
        bool wideLanes = true;              // the passes with AVX2 where the machine has it (same sums)
        std::vector<uint16_t> sums;         // a sum of 64 samples fits in 16 bits
        std::vector<uint16_t> across;       // the latest rows' sums of 8 neighbours
        std::vector<uint16_t> wide;         // sums of the 16 x 16 blocks, laid out as sums
        std::vector<uint16_t> pairs, fours; // a row's sums of 2 and 4 neighbours
        // The least and the largest 16 x 16 sum of each tile of 8 x 8 positions (the tiles' corners at
        // multiples of 8), over the positions where a whole 16 x 16 block lies inside the plane.
        static constexpr int kTile = 8;
        int tileColumns = 0, tileRows = 0;
        std::vector<uint16_t> tileLow, tileHigh;
        // The whole plane (Begin and Advance to its height). Reuses the storage of the sums made before.
        void Make(const uint8_t* plane, int width, int height);
        // Starts the pass over the plane (kept by the caller until the pass ends).
        void Begin(const uint8_t* plane, int width, int height);
        // Takes in the plane's rows up to end (exclusive): the 8 x 8 sums of the rows 7 above them, the
        // 16 x 16 sums of the rows 15 above them and the tiles they complete.
        void Advance(int end);
        const uint16_t* Row(int y) const {
            return sums.data() + size_t(y & (ringRows - 1)) * size_t(columns);
        }
        const uint16_t* WideRow(int y) const {
            return wide.data() + size_t(y & (ringRows - 1)) * size_t(columns);
        }
        int32_t At(int x, int y) const { return Row(y)[x]; }

    private:
        const uint8_t* m_plane = nullptr;
        int m_width = 0, m_height = 0, m_next = 0;
    };
    // The spiral search of the macroblock at (x, y) over the reference plane (sums: its block sums, or
    // null): the best whole-pixel vector and its error in record; answers the zero vector's error.
    // With sums, the seedCount vectors in seeds (e.g. the neighbours' answers) are measured first; they
    // make the search faster and change no answer.
    int SearchMacroblock(int x, int y, const uint8_t* reference, MotionVector& record,
                         const BlockSums* sums = nullptr, const int (*seeds)[2] = nullptr,
                         int seedCount = 0) const;
    // Sum of absolute differences of two 16 x 16 blocks with rows `stride` apart (SSE2 where the
    // machine has it; wide: AVX2 where it has that). Once a partial sum passes limit the rest may be left
    // out: the answer is then some value above limit. PlainBlockSad is the path without SIMD.
    static int BlockSad(const uint8_t* cur, const uint8_t* ref, size_t stride, int limit, bool wide = false);
    static int PlainBlockSad(const uint8_t* cur, const uint8_t* ref, size_t stride, int limit);
    // centre: the sum of absolute differences at the whole-pixel vector when known, else negative.
    void RefineHalfPel(int x, int y, MotionVector& record, const HalfPelPlanes& halfPel,
                       int centre = -1) const;
    int ChooseMode(int x, int y, int error) const;
    static void PredictVector(const VectorTable& table, int column, int row, int& px, int& py);
    static int WriteVector(KTBitWriter* writer, const VectorTable& table, int column, int row);
    // The prediction as samples: luma as a place in a half-pel plane (rows the coded width apart), Cr
    // and Cb as 8 x 8 samples.
    const uint8_t* PredictLuma(int x, int y, const MotionVector& mv, const HalfPelPlanes& halfPel) const;
    void PredictChroma(int x, int y, const MotionVector& mv, uint8_t* cr, uint8_t* cb) const;
    void InitialiseRateControl();
    int UpdateQuantiser(int macroblocks, double bits) const;

    // The row above the picture in the motion-vector table, as half pixels.
    static constexpr int kNoVectorHalfPel = 2 * kNoVector;

private:
    // One block for the planes of an open file, in huge pages where the system gives them, so that the
    // first frames fault in a page or two instead of one for every 4 KB of planes. Taken from front to
    // back and given back all at once (Release, when no plane holds any of it).
    class SampleArena {
    public:
        SampleArena() = default;
        SampleArena(const SampleArena&) = delete;
        SampleArena& operator=(const SampleArena&) = delete;
        ~SampleArena() { Release(); }
        void Reserve(size_t bytes);
        void Release();
        // null when the rest of the block is too small.
        void* Take(size_t bytes);
        bool Holds(const void* p) const {
            const uint8_t* q = static_cast<const uint8_t*>(p);
            return m_block != nullptr && q >= m_block && q < m_block + m_size;
        }

    private:
        uint8_t* m_block = nullptr;
        size_t m_size = 0, m_used = 0;
    };
    // From the arena while it has room, else from the heap.
    template <class T> struct ArenaAllocator {
        using value_type = T;
        using propagate_on_container_copy_assignment = std::true_type;
        using propagate_on_container_move_assignment = std::true_type;
        using propagate_on_container_swap = std::true_type;
        SampleArena* arena = nullptr;
        ArenaAllocator() = default;
        explicit ArenaAllocator(SampleArena* a) : arena(a) {}
        template <class U> ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}
        T* allocate(size_t n) {
            if (arena != nullptr)
                if (void* p = arena->Take(n * sizeof(T)))
                    return static_cast<T*>(p);
            return std::allocator<T>().allocate(n);
        }
        // Samples are left unset: every one is written before it is read.
        template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
        template <class U, class... Args> void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
        void deallocate(T* p, size_t n) {
            if (arena == nullptr || !arena->Holds(p))
                std::allocator<T>().deallocate(p, n);
        }
        friend bool operator==(const ArenaAllocator& a, const ArenaAllocator& b) {
            return a.arena == b.arena;
        }
        friend bool operator!=(const ArenaAllocator& a, const ArenaAllocator& b) {
            return a.arena != b.arena;
        }
    };
    using Samples = std::vector<uint8_t, ArenaAllocator<uint8_t>>;
    struct Planes {
        Samples y, cb, cr;
        Planes() = default;
        explicit Planes(SampleArena* arena)
            : y(ArenaAllocator<uint8_t>(arena)), cb(ArenaAllocator<uint8_t>(arena)),
              cr(ArenaAllocator<uint8_t>(arena)) {}
        void Allocate(int width, int height);
        bool Empty() const { return y.empty(); }
        void Free() { *this = Planes(); }
        Samples& Plane(int i) { return i == 0 ? y : i == 1 ? cb : cr; }
        const Samples& Plane(int i) const { return i == 0 ? y : i == 1 ? cb : cr; }
    };

public:
    // The bits of a picture, packed most significant first into bytes as KTBitWriter packs them (the
    // last byte completed with zero bits), through a 64-bit accumulator.
    class PictureBits {
    public:
        void Clear() {
            m_size = 0;
            m_pending = 0;
            m_count = 0;
        }
        // The low n (1..31) bits of value.
        void WriteBits(int value, int n) {
            m_pending = m_pending << n | (uint32_t(value) & ((1u << n) - 1));
            m_count += n;
            if (m_count >= 32) {
                m_count -= 32;
                const uint32_t word = uint32_t(m_pending >> m_count);
                if (m_size + 4 > m_bytes.size())
                    m_bytes.resize(std::max<size_t>(2 * m_bytes.size(), 4096));
                uint8_t* at = m_bytes.data() + m_size;
                at[0] = uint8_t(word >> 24), at[1] = uint8_t(word >> 16), at[2] = uint8_t(word >> 8);
                at[3] = uint8_t(word);
                m_size += 4;
            }
        }
        // Completes the last byte; answers the bytes (valid until the next write).
        const uint8_t* Finish(size_t& length);

    private:
        std::vector<uint8_t> m_bytes;
        size_t m_size = 0;
        uint64_t m_pending = 0; // the low m_count bits are not yet in m_bytes
        int m_count = 0;
    };
    // The layer writers over KTBitWriter or PictureBits.
    template <class Bits>
    int PutMacroblockHeader(Bits& writer, int type, int cod, int pattern, int dquant) const;
    template <class Bits>
    int PutBlocks(Bits& writer, const Coefficients& coefficients, int type, int pattern) const;
    template <class Bits> static int PutEvent(Bits& writer, int last, int run, int level);
    template <class Bits> static int PutVector(Bits& writer, const VectorTable& table, int column, int row);
    template <class Bits> void PutVideoTagHeader(Bits& writer) const;
    template <class Bits> void PutPictureHeader(Bits& writer) const;

private:
    // SearchMacroblock's body, with the SSE2 and with the AVX2 sums of absolute differences.
    int SearchNarrow(int x, int y, const uint8_t* reference, MotionVector& record, const BlockSums* sums,
                     const int (*seeds)[2], int seedCount) const;
    int SearchWide(int x, int y, const uint8_t* reference, MotionVector& record, const BlockSums* sums,
                   const int (*seeds)[2], int seedCount) const;
    // Starts the picture's bits; WriteTag sends the coded picture with its tag header.
    void BeginPicture();
    uint32_t WriteTag(bool filler);
    void Fail(const char* text) { m_errorText = text; }

    bool CheckSettings();
    bool Begin(KTFile* file);

    std::unique_ptr<KTFile> m_file; // when the encoder opened it
    KTFile* m_output = nullptr;
    std::unique_ptr<KTBitWriter> m_fileWriter;
    PictureBits m_picture;
    int m_frameRate = 0;
    double m_frameRateValue = 0;
    int m_hasAudio = 0;
    int m_hasVideo = 1;
    int m_width = 0, m_height = 0;
    int m_codedWidth = 0, m_codedHeight = 0;
    int m_chromaWidth = 0;
    int m_mbColumns = 0, m_mbRows = 0;
    int m_keyFrameInterval = 5;
    int m_targetBitRate = 0;
    int m_quantiser = 1;
    int m_version = 1;
    int m_sizeCode = 1;
    int m_pictureType = 0;
    int m_frameNumber = 0;
    int m_searchRange = 15;
    bool m_wideVectors = false;
    bool m_wideSums = false;
    bool m_planeArena = true;
    SampleArena m_arena; // before the planes: they give their storage back first
    Planes m_current;
    Planes m_currentReconstruction;
    Planes m_previousReconstruction;
    // Per-frame scratch of the inter pictures, kept for the next frame.
    Samples m_interpolated;
    BlockSums m_blockSums;
    std::vector<std::array<int, 2>> m_searchAnswers; // per macroblock, the latest whole-pixel answer
    double m_inverseTable[8][8];
    double m_meanQuantiser = 0;
    double m_previousBits = 0;
    double m_targetBitsPerFrame = 0;
    double m_globalAdjustment = 0;
    KTString m_errorText;
};
