/*
 * Writes a movie as an FLV file of Sorenson H.263 pictures. After Open, each AddFrame converts a
 * bitmap to padded luma and half-size chroma planes, codes it as a key or inter picture and moves
 * the frame number on; Close flushes and releases everything. A picture is gathered in memory
 * first, because its tag header states its size. The coded sizes set by Begin govern the planes,
 * and the frame number drives both the timestamps and the choice of key frames. Planes can draw on
 * one arena, whose block passes from encoder to encoder within the process.
 */
#include "export/KTVideoEncoder.h"

#include "export/KTBitWriter.h"
#include "foundation/KTFile.h"
#include "foundation/KTMachine.h"
#include "movie/KTMemoryDIB.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr int kTagVideo = 9;
constexpr int kCodecSorensonH263 = 2;
constexpr int kWriterBuffer = 4096;

int RoundUp16(int n) {
    return (n + 15) & ~15;
}

} // namespace

// The table has a border: one row above and one column on each side, so columns -1 to columns and
// rows -1 to rows - 1 are addressable. For 35 by 25 macroblocks that is 26 * 37 = 962 records. The
// border counts as intra; the top row also carries kNoVector, while the side columns below it keep
// the default vector.
void KTVideoEncoder::VectorTable::Make(int columns, int rows) {
    m_columns = columns;
    m_rows = rows;
    m_records.assign(size_t(rows + 1) * size_t(columns + 2), MotionVector{});
    for (int c = -1; c <= columns; ++c) {
        MotionVector& top = At(c, -1);
        top.x = top.y = kNoVector;
        top.type = kIntra;
    }
    for (int r = 0; r < rows; ++r) {
        At(-1, r).type = kIntra;
        At(columns, r).type = kIntra;
    }
}

void KTVideoEncoder::Planes::Allocate(int width, int height) {
    // Every sample is written before it is read: planes of the right size are kept as they are.
    y.resize(size_t(width) * size_t(height));
    // Chroma has half the resolution each way, a quarter of the samples: 560 by 400 luma goes with
    // 280 by 200 in each chroma plane. Both sizes must be even.
    cb.resize(size_t(width / 2) * size_t(height / 2));
    cr.resize(size_t(width / 2) * size_t(height / 2));
}

KTVideoEncoder::KTVideoEncoder(int frameRate, int hasAudio, int hasVideo)
    : m_frameRate(frameRate), m_frameRateValue(frameRate), m_hasAudio(hasAudio), m_hasVideo(hasVideo) {
    m_wideVectors = MachineHasWideVectors();
    m_wideSums = MachineHasWideSums();
    const double pi = std::acos(-1.0);
    for (int u = 0; u < 8; ++u) {
        // The basis of the 8-point inverse cosine transform. The smaller factor for u = 0 makes
        // the rows orthonormal, so no further scaling is needed after both passes.
        const double s = u == 0 ? std::sqrt(1.0 / 8.0) : 0.5;
        for (int x = 0; x < 8; ++x)
            m_inverseTable[u][x] = s * std::cos(pi / 8.0 * u * (x + 0.5));
    }
}

bool KTVideoEncoder::MachineHasWideVectors() {
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return kt::MachineHasAvx();
#else
    return false;
#endif
}

// An exception leaving a destructor would end the process, so a write error on this path is
// dropped. Call Close directly to learn of it.
KTVideoEncoder::~KTVideoEncoder() {
    try {
        Close();
    } catch (KTException* e) {
        // Close reports write errors to callers that close explicitly.
        e->Delete();
    }
}

void KTVideoEncoder::SetQuantiser(int q) {
    // The picture header has five bits for the quantiser, and the range kept is 1 to 31. Choosing
    // a fixed quantiser also switches off the target bit rate.
    m_quantiser = q <= 0 ? 1 : q >= 32 ? 31 : q;
    m_targetBitRate = 0;
}

bool KTVideoEncoder::CheckSettings() {
    m_errorText.Empty();
    if (m_width <= 0 || m_height <= 0 || m_width > kMaxSize || m_height > kMaxSize) {
        Fail("The video frame size cannot be coded (1 to 65535 pixels each way).");
        return false;
    }
    if (m_frameRate <= 0) {
        Fail("The frame rate of the movie must be at least one frame per second.");
        return false;
    }
    return true;
}

// Starts a file on an open KTFile and resets the state of the previous one. The file header goes
// out at once, so the audio and video flags must be set before.
bool KTVideoEncoder::Begin(KTFile* file) {
    if (!CheckSettings())
        return false;
    if (file == nullptr) {
        Fail("The video file could not be created.");
        return false;
    }
    m_output = file;
    m_fileWriter = std::make_unique<KTBitWriter>(m_output, KTBitWriter::kModeLeaveFile, 1, kWriterBuffer);
    m_fileWriter->Flush();
    WriteFileHeader();
    m_frameNumber = 0; // a reopened encoder starts its new file with a key frame at time 0
    m_meanQuantiser = 0;
    m_previousBits = 0;
    // Pictures are coded in whole 16 by 16 macroblocks: 550 by 400 is coded as 560 by 400, which
    // is 35 columns and 25 rows.
    m_codedHeight = RoundUp16(m_height);
    m_codedWidth = RoundUp16(m_width);
    m_chromaWidth = m_codedWidth / 2;
    m_mbColumns = m_codedWidth / 16;
    m_mbRows = m_codedHeight / 16;
    // The arena holds the current planes, the two reconstructions and the three half-pel planes.
    m_current.Free();
    m_currentReconstruction.Free();
    m_previousReconstruction.Free();
    m_interpolated = Samples();
    const size_t plane = size_t(m_codedWidth) * size_t(m_codedHeight);
    // Three sets of planes at one and a half luma planes each, plus three full planes, come to 7.5
    // luma planes. The extra 16 * 64 bytes cover the rounding to 64 that Take does for each
    // allocation.
    if (m_planeArena)
        m_arena.Reserve(3 * (plane + plane / 2) + 3 * plane + 16 * 64);
    else
        m_arena.Release();
    // Planes may be bound to the arena only after Reserve. The old ones are freed above first,
    // because both Reserve and Release give up the block they would lie in.
    m_current = Planes(&m_arena);
    m_currentReconstruction = Planes(&m_arena);
    m_previousReconstruction = Planes(&m_arena);
    m_interpolated = Samples(ArenaAllocator<uint8_t>(&m_arena));
    return true;
}

namespace {

// The block of the latest arena given back, kept for the next encoder of the process: its pages are
// already mapped, so a movie after the first faults in and clears none.
struct SpareBlock {
    std::mutex lock;
    uint8_t* block = nullptr;
    size_t size = 0;
};

SpareBlock& Spare() {
    // Never destroyed: an encoder may close while the process exits.
    static SpareBlock& spare = *new SpareBlock;
    return spare;
}

} // namespace

// Replaces the arena's block. If no memory can be had the arena stays empty and Take returns null,
// so callers must not count on a block.
void KTVideoEncoder::SampleArena::Reserve(size_t bytes) {
    Release();
    // Whole huge pages (2 MB), aligned to them.
    constexpr size_t kHugePage = size_t(2) << 20;
    // Rounding up also meets the demand of aligned_alloc for a size that is a multiple of the
    // alignment. A need of 1,681,024 bytes takes one page of 2,097,152.
    const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    {
        // The spare block when it is large enough and not far larger than needed.
        SpareBlock& spare = Spare();
        std::lock_guard<std::mutex> hold(spare.lock);
        // The upper limit keeps a small movie from holding on to the block of a much larger one.
        if (spare.block != nullptr && spare.size >= size && spare.size <= 2 * size) {
            m_block = spare.block;
            m_size = spare.size;
            m_used = 0;
            spare.block = nullptr;
            spare.size = 0;
            return;
        }
    }
    void* block = std::aligned_alloc(kHugePage, size);
    if (block == nullptr)
        return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(block, size, MADV_HUGEPAGE); // a hint: without it the block is ordinary pages
#endif
    m_block = static_cast<uint8_t*>(block);
    m_size = size;
    m_used = 0;
}

// Whatever was taken from the block must be out of use by now, since the next encoder may be given
// the same memory.
void KTVideoEncoder::SampleArena::Release() {
    if (m_block != nullptr) {
        // Kept as the spare in place of a smaller one (or none).
        SpareBlock& spare = Spare();
        std::lock_guard<std::mutex> hold(spare.lock);
        // After the swap m_block holds the former, smaller spare or null, and that is what gets
        // freed below. With a 2 MB spare and a 4 MB block, the 4 MB are kept.
        if (spare.size <= m_size) {
            std::swap(spare.block, m_block);
            std::swap(spare.size, m_size);
        }
    }
    std::free(m_block);
    m_block = nullptr;
    m_size = m_used = 0;
}

void* KTVideoEncoder::SampleArena::Take(size_t bytes) {
    // Each piece starts on a 64-byte boundary: with 100 bytes used the next starts at 128. Pieces
    // are not given back singly; m_used starts over only with Reserve or Release.
    const size_t at = (m_used + 63) & ~size_t(63);
    // Testing the start first keeps the subtraction from wrapping below zero.
    if (m_block == nullptr || at > m_size || bytes > m_size - at)
        return nullptr;
    m_used = at + bytes;
    return m_block + at;
}

// The file stays the caller's: m_file is not set, so Close finishes the writer but does not close
// the file.
bool KTVideoEncoder::Open(KTFile* file) {
    return Begin(file);
}

bool KTVideoEncoder::Open(const char* path) {
    // Settings are checked before anything is created.
    if (!CheckSettings())
        return false;
    auto file = std::make_unique<KTFile>();
    KTFileException error;
    if (path == nullptr ||
        !file->Open(path, KTFile::modeWrite | KTFile::modeCreate | KTFile::typeBinary, &error)) {
        Fail("The video file could not be created.");
        return false;
    }
    // Here the encoder owns the file, and Close closes it.
    m_file = std::move(file);
    return Begin(m_file.get());
}

bool KTVideoEncoder::Close() {
    // The planes go before the arena, as their samples may lie in its block.
    m_current.Free();
    m_currentReconstruction.Free();
    m_previousReconstruction.Free();
    m_interpolated = Samples();
    m_arena.Release();
    m_blockSums = {};
    m_searchAnswers = {};
    m_picture = {};
    // Moved into locals first, so the members are already empty if a write throws, and a second
    // Close finds nothing to do. The writer closes before the file because it may still hold
    // buffered bytes.
    std::unique_ptr<KTBitWriter> writer = std::move(m_fileWriter);
    std::unique_ptr<KTFile> file = std::move(m_file);
    m_output = nullptr;
    if (writer)
        writer->Close();
    if (file)
        file->Close();
    return true;
}

const uint8_t* KTVideoEncoder::GetPlane(int plane) const {
    const auto& p = m_current.Plane(plane);
    return p.empty() ? nullptr : p.data();
}

const uint8_t* KTVideoEncoder::GetReconstruction(int plane) const {
    const auto& p = m_currentReconstruction.Plane(plane);
    return p.empty() ? nullptr : p.data();
}

// Fills m_current from the bitmap. The checks come before the first write, so a refused bitmap
// leaves the planes of the last frame intact.
bool KTVideoEncoder::ConvertFrame(const KTMemoryDIB& bitmap) {
    const int bpp = bitmap.GetBitsPerPixel();
    if (!bitmap.IsValid() || (bpp != 24 && bpp != 32)) {
        Fail("The frame could not be converted for the video: it is not a 24 or 32-bit image.");
        return false;
    }
    if (bitmap.GetWidth() != m_width || bitmap.GetHeight() != m_height) {
        Fail("The frame could not be converted for the video: its size differs from the video's.");
        return false;
    }
    const int step = bpp / 8;
    const int w = m_codedWidth, h = m_codedHeight;
    m_current.Allocate(w, h);
    // Rows of sums of blue, green and red over each 2 x 2 block for the chroma planes.
    std::vector<int> sums(size_t(m_chromaWidth) * 3);
    for (int row = 0; row < h; row += 2) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int r = row; r < row + 2; ++r) {
            const uint8_t* src = r < m_height ? bitmap.GetScanLine(r) : nullptr;
            uint8_t* dst = m_current.y.data() + size_t(r) * size_t(w);
            for (int x = 0; x < w; ++x) {
                // Samples outside the bitmap, the padding up to the coded size, count as white.
                int b = 255, g = 255, red = 255;
                if (src != nullptr && x < m_width) {
                    const uint8_t* p = src + x * step;
                    b = p[0], g = p[1], red = p[2];
                }
                // Fixed point with 16 fraction bits, rounded. Black gives 16 and white 235, so
                // luma needs no clamping.
                dst[x] = uint8_t((16829 * red + 33039 * g + 6416 * b + (16 << 16) + 32768) >> 16);
                int* s = &sums[size_t(x / 2) * 3];
                s[0] += b, s[1] += g, s[2] += red;
            }
        }
        uint8_t* cb = m_current.cb.data() + size_t(row / 2) * size_t(m_chromaWidth);
        uint8_t* cr = m_current.cr.data() + size_t(row / 2) * size_t(m_chromaWidth);
        for (int x = 0; x < m_chromaWidth; ++x) {
            const int b = sums[size_t(x) * 3], g = sums[size_t(x) * 3 + 1], red = sums[size_t(x) * 3 + 2];
            // The sums cover four pixels, so the shift is 16 + 2 and the offset 512 << 16 comes
            // out as 128. Grey has weights that cancel and gives 128; a pure blue block gives 240.
            const int u = (-9714 * red - 19070 * g + 28784 * b + (512 << 16) + (1 << 17)) >> 18;
            const int v = (28784 * red - 24103 * g - 4681 * b + (512 << 16) + (1 << 17)) >> 18;
            cb[x] = uint8_t(u < 0 ? 0 : u > 255 ? 255 : u);
            cr[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return true;
}

// The sources must have the coded sizes, not the movie's, with rows packed without gaps; Begin has
// to come first.
void KTVideoEncoder::SetPlanes(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
    m_current.Allocate(m_codedWidth, m_codedHeight);
    std::memcpy(m_current.y.data(), y, m_current.y.size());
    std::memcpy(m_current.cb.data(), cb, m_current.cb.size());
    std::memcpy(m_current.cr.data(), cr, m_current.cr.size());
}

bool KTVideoEncoder::AddFrame(const KTMemoryDIB* bitmap) {
    if (bitmap == nullptr) {
        Fail("There is no frame image to add to the video.");
        return false;
    }
    if (!m_fileWriter) {
        Fail("The video file is not open.");
        return false;
    }
    // ConvertFrame checks the bitmap before it writes a sample: the planes are kept for the frame.
    if (!ConvertFrame(*bitmap))
        return false;
    EncodeCurrentFrame();
    return true;
}

void KTVideoEncoder::EncodeCurrentFrame() {
    // The reconstruction of the last frame becomes the reference, and the older buffer is free to
    // be overwritten.
    if (m_frameNumber > 0)
        std::swap(m_previousReconstruction, m_currentReconstruction);
    double bits;
    // With an interval of 12, frames 0, 12 and 24 are key frames. An interval of 0 or less makes
    // each frame one, and so does a missing reference.
    if (m_keyFrameInterval <= 0 || m_frameNumber % m_keyFrameInterval == 0 ||
        m_previousReconstruction.Empty()) {
        m_pictureType = 0;
        bits = EncodeKeyFrame();
    } else {
        m_pictureType = 1;
        bits = EncodeInterFrame();
    }
    if (m_targetBitRate != 0)
        m_previousBits = bits;
    // Moved on only after the picture is coded, since the tag and picture headers use the number
    // of the current frame.
    ++m_frameNumber;
    // The reference's planes stay allocated: the next frame's reconstruction reuses them.
}

// The flags byte is written bit by bit: video alone gives 0x01, audio and video 0x05. The last
// word is the size of the tag before the first, which is zero.
void KTVideoEncoder::WriteFileHeader() {
    KTBitWriter& w = *m_fileWriter;
    w.WriteBytes("FLV", 3);
    w.WriteByte(1);
    w.WriteBits(0, 5);
    w.WriteBits(m_hasAudio ? 1 : 0, 1);
    w.WriteBits(0, 1);
    w.WriteBits(m_hasVideo ? 1 : 0, 1);
    w.WriteWord32(9);
    w.WriteWord32(0);
}

void KTVideoEncoder::WriteTagHeader(int type, uint32_t dataSize) {
    KTBitWriter& w = *m_fileWriter;
    uint32_t timestamp = 0;
    // Computed from the frame number rather than added up, so rounding does not build up: frame 10
    // at 12 frames per second is at 833 ms.
    if (m_frameNumber > 0)
        timestamp = uint32_t(double(m_frameNumber) / m_frameRateValue * 1000.0);
    w.WriteByte(type);
    w.WriteWord24(dataSize);
    w.WriteWord24(timestamp & 0xFFFFFF);
    // The extended timestamp byte carries the high bits of long movies (zero below 4.6 hours).
    w.WriteByte(int(timestamp >> 24));
    w.WriteWord24(0);
}

void KTVideoEncoder::WriteVideoTagHeader(KTBitWriter& writer) const {
    PutVideoTagHeader(writer);
}

template <class Bits> void KTVideoEncoder::PutVideoTagHeader(Bits& writer) const {
    // Frame type in the high four bits, codec in the low four: 0x12 for a key frame, 0x22 for an
    // inter frame.
    writer.WriteBits((m_pictureType == 0 ? 1 : 2) << 4 | kCodecSorensonH263, 8);
}

void KTVideoEncoder::WritePictureHeader(KTBitWriter& writer) const {
    PutPictureHeader(writer);
}

template <class Bits> void KTVideoEncoder::PutPictureHeader(Bits& writer) const {
    writer.WriteBits(1, 17);
    writer.WriteBits(m_version, 5);
    writer.WriteBits(m_frameNumber <= 255 ? m_frameNumber : 0, 8);
    writer.WriteBits(m_sizeCode, 3);
    // The movie's own size, not the coded one, so that a decoder crops the padding.
    writer.WriteBits(m_width, 16);
    writer.WriteBits(m_height, 16);
    writer.WriteBits(m_pictureType, 2);
    writer.WriteBits(0, 1);
    writer.WriteBits(m_quantiser, 5);
    writer.WriteBits(0, 1);
}

// The template bodies are in this source file, so these instances let other source files link to
// them.
template void KTVideoEncoder::PutVideoTagHeader(PictureBits&) const;
template void KTVideoEncoder::PutPictureHeader(PictureBits&) const;

// The pointer leads into the picture's own buffer, so it must be used before the next write or
// Clear.
const uint8_t* KTVideoEncoder::PictureBits::Finish(size_t& length) {
    // The whole bytes of the pending bits, then the partial one completed with zero bits.
    if (m_size + 8 > m_bytes.size())
        m_bytes.resize(m_size + 8);
    while (m_count >= 8) {
        m_count -= 8;
        m_bytes[m_size++] = uint8_t(m_pending >> m_count);
    }
    // Eleven pending bits give one whole byte above; the last three move up by five, leaving zeros
    // below them.
    if (m_count > 0) {
        m_bytes[m_size++] = uint8_t(m_pending << (8 - m_count));
        m_count = 0;
    }
    length = m_size;
    return m_bytes.data();
}

void KTVideoEncoder::BeginPicture() {
    m_picture.Clear();
}

// Writes the gathered picture as one tag and empties it for the next. The result is the picture's
// length without the filler byte.
uint32_t KTVideoEncoder::WriteTag(bool filler) {
    size_t bytes = 0;
    const uint8_t* data = m_picture.Finish(bytes);
    const uint32_t length = uint32_t(bytes);
    const uint32_t dataSize = length + (filler ? 1 : 0);
    WriteTagHeader(kTagVideo, dataSize);
    m_fileWriter->WriteBytes(data, length);
    if (filler)
        m_fileWriter->WriteByte(0);
    // The trailing size counts the 11-byte tag header too: 500 bytes with a filler give a data
    // size of 501 and 512 here.
    m_fileWriter->WriteWord32(dataSize + 11);
    m_picture.Clear();
    m_fileWriter->ByteAlign();
    return length;
}
