// The former export/KTVideoEncoder.cpp, KTVideoEncoderBlocks.cpp and KTVideoEncoderMotion.cpp in
// namespace reference (see ReferenceVideoEncoder.h).

#include "tests/export/ReferenceVideoEncoder.h"

#include "export/H263Tables.h"
#include "export/KTBitWriter.h"
#include "foundation/KTFile.h"
#include "movie/KTMemoryDIB.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace reference {

namespace part0 {

constexpr int kTagVideo = 9;
constexpr int kCodecSorensonH263 = 2;
constexpr int kWriterBuffer = 4096;

// Adding 15 and clearing the low four bits gives the next multiple of 16: 90 becomes 96, and 96
// stays 96.
int RoundUp16(int n) {
    return (n + 15) & ~15;
}

} // namespace part0
using namespace part0;

// The table carries a border of one row above and one column on each side, so PredictVector can
// read the left, above and above-right neighbours of any macroblock without bounds checks. A table
// of 8 x 6 macroblocks holds 7 * 10 = 70 records.
void KTVideoEncoder::VectorTable::Make(int columns, int rows) {
    m_columns = columns;
    m_rows = rows;
    m_records.assign(size_t(rows + 1) * size_t(columns + 2), MotionVector{});
    // The row above the picture is marked with kNoVector, which PredictVector recognises and
    // replaces by the left neighbour. The side columns keep their default vectors and take part in
    // the median as they are.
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

// Chroma has half the resolution each way. The callers pass coded sizes, which are multiples of
// 16, so the halves are exact.
void KTVideoEncoder::Planes::Allocate(int width, int height) {
    y.assign(size_t(width) * size_t(height), 0);
    cb.assign(size_t(width / 2) * size_t(height / 2), 0);
    cr.assign(size_t(width / 2) * size_t(height / 2), 0);
}

// Fills the table of the 8-point inverse cosine transform: entry [u][x] is the weight of frequency
// u at sample x. The scale is sqrt(1/8), about 0.354, for u = 0 and 0.5 otherwise, the same
// scaling that Forward8 uses, so the two transforms undo each other up to rounding.
KTVideoEncoder::KTVideoEncoder(int frameRate, int hasAudio, int hasVideo)
    : m_frameRate(frameRate), m_frameRateValue(frameRate), m_hasAudio(hasAudio), m_hasVideo(hasVideo) {
    const double pi = std::acos(-1.0);
    for (int u = 0; u < 8; ++u) {
        const double s = u == 0 ? std::sqrt(1.0 / 8.0) : 0.5;
        for (int x = 0; x < 8; ++x)
            m_inverseTable[u][x] = s * std::cos(pi / 8.0 * u * (x + 0.5));
    }
}

// An exception leaving a destructor would end the program, so one from Close is caught and deleted
// here.
KTVideoEncoder::~KTVideoEncoder() {
    try {
        Close();
    } catch (KTException* e) {
        // Close reports write errors to callers that close explicitly.
        e->Delete();
    }
}

// Keeps the quantiser within 1 to 31, the range of the five-bit field in the picture header: 0
// becomes 1 and 40 becomes 31. Clearing the target bit rate switches rate control off, so the
// value then holds for every row.
void KTVideoEncoder::SetQuantiser(int q) {
    m_quantiser = q <= 0 ? 1 : q >= 32 ? 31 : q;
    m_targetBitRate = 0;
}

// The error text is emptied first, so whatever it holds afterwards belongs to this attempt. The
// picture header has 16 bits for each dimension, and a positive frame rate keeps the timestamp
// division valid.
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

// Writes the file header and derives the coded sizes that the conversion and coding methods depend
// on, so it has to succeed before frames or planes are given. A 120 x 90 video is coded as 128 x
// 96, which is 8 x 6 macroblocks with chroma rows of 64 samples. A file passed in by the caller is
// not taken over: only m_file owns one.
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
    m_meanQuantiser = 0;
    m_previousBits = 0;
    m_codedHeight = RoundUp16(m_height);
    m_codedWidth = RoundUp16(m_width);
    m_chromaWidth = m_codedWidth / 2;
    m_mbColumns = m_codedWidth / 16;
    m_mbRows = m_codedHeight / 16;
    return true;
}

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
    // Ownership moves to m_file before the header is written, so Close and the destructor can find
    // the file if writing throws.
    m_file = std::move(file);
    return Begin(m_file.get());
}

// Drops the pictures and closes the output. Calling it again does nothing further, which the
// destructor relies on after an explicit close.
bool KTVideoEncoder::Close() {
    m_current.Free();
    m_currentReconstruction.Free();
    m_previousReconstruction.Free();
    m_picture.reset();
    m_pictureFile.reset();
    // The members are emptied into locals before any closing starts, so if a close throws, the
    // encoder is already detached and a later Close will not try the same objects again. The
    // writer is closed before the file it writes through.
    std::unique_ptr<KTBitWriter> writer = std::move(m_fileWriter);
    std::unique_ptr<KTFile> file = std::move(m_file);
    m_output = nullptr;
    if (writer)
        writer->Close();
    if (file)
        file->Close();
    return true;
}

// Returns null until a frame has been converted or planes have been set, and again after Close.
// The plane has the coded size, including the padding.
const uint8_t* KTVideoEncoder::GetPlane(int plane) const {
    const auto& p = m_current.Plane(plane);
    return p.empty() ? nullptr : p.data();
}

// This is the last coded picture as rebuilt from its quantised levels, not the source picture; the
// next inter frame is predicted from it.
const uint8_t* KTVideoEncoder::GetReconstruction(int plane) const {
    const auto& p = m_currentReconstruction.Plane(plane);
    return p.empty() ? nullptr : p.data();
}

// Turns the bitmap into luma and half-resolution chroma planes of the coded size. All checks come
// before the planes are touched. Columns and rows beyond the bitmap, up to the multiple of 16, are
// filled with white.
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
    // Rows are taken in pairs because each chroma row covers two luma rows; the coded height is a
    // multiple of 16, so no row is left over.
    for (int row = 0; row < h; row += 2) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int r = row; r < row + 2; ++r) {
            // A null source row marks the padding below the bitmap; its pixels keep the white
            // defaults set in the loop.
            const uint8_t* src = r < m_height ? bitmap.GetScanLine(r) : nullptr;
            uint8_t* dst = m_current.y.data() + size_t(r) * size_t(w);
            for (int x = 0; x < w; ++x) {
                int b = 255, g = 255, red = 255;
                if (src != nullptr && x < m_width) {
                    const uint8_t* p = src + x * step;
                    b = p[0], g = p[1], red = p[2];
                }
                // Weights in 16.16 fixed point, with 16 added as the black level and 32768 for
                // rounding. Black gives 16, and white gives (56284 * 255 + 1048576 + 32768) >> 16
                // = 235.
                dst[x] = uint8_t((16829 * red + 33039 * g + 6416 * b + (16 << 16) + 32768) >> 16);
                int* s = &sums[size_t(x / 2) * 3];
                s[0] += b, s[1] += g, s[2] += red;
            }
        }
        uint8_t* cb = m_current.cb.data() + size_t(row / 2) * size_t(m_chromaWidth);
        uint8_t* cr = m_current.cr.data() + size_t(row / 2) * size_t(m_chromaWidth);
        for (int x = 0; x < m_chromaWidth; ++x) {
            const int b = sums[size_t(x) * 3], g = sums[size_t(x) * 3 + 1], red = sums[size_t(x) * 3 + 2];
            // The sums cover four pixels, so the shift is 18 rather than 16: two more bits divide
            // by four. For the same reason the offset is 512, four times 128, and 1 << 17 is half
            // a unit for rounding. The weights add up to zero, so grey or white gives exactly 128.
            const int u = (-9714 * red - 19070 * g + 28784 * b + (512 << 16) + (1 << 17)) >> 18;
            const int v = (28784 * red - 24103 * g - 4681 * b + (512 << 16) + (1 << 17)) >> 18;
            cb[x] = uint8_t(u < 0 ? 0 : u > 255 ? 255 : u);
            cr[x] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return true;
}

// Takes ready-made planes in place of ConvertFrame. They must have the coded size, not the
// video's, with no gaps between rows: width * height bytes for luma and a quarter of that for each
// chroma plane. The sizes must already have been set by Begin.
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
    // The old planes are set aside and swapped back if the conversion fails, so a rejected bitmap
    // leaves the encoder as it was, with the frame number unchanged.
    Planes previousPlanes;
    std::swap(previousPlanes, m_current);
    if (!ConvertFrame(*bitmap)) {
        std::swap(previousPlanes, m_current);
        return false;
    }
    EncodeCurrentFrame();
    return true;
}

// Codes m_current as a key or inter frame and advances the frame number. With an interval of 12,
// frames 0, 12, 24 and so on are key frames; with zero or less every frame is, and that test comes
// first so that the remainder is never taken by zero.
void KTVideoEncoder::EncodeCurrentFrame() {
    // The picture rebuilt for the last frame becomes the reference, before the coder below
    // allocates a fresh current one.
    if (m_frameNumber > 0)
        std::swap(m_previousReconstruction, m_currentReconstruction);
    double bits;
    if (m_keyFrameInterval <= 0 || m_frameNumber % m_keyFrameInterval == 0 ||
        m_previousReconstruction.Empty()) {
        m_pictureType = 0;
        bits = EncodeKeyFrame();
    } else {
        m_pictureType = 1;
        bits = EncodeInterFrame();
    }
    // The size of this frame steers the next one through InitialiseRateControl.
    if (m_targetBitRate != 0)
        m_previousBits = bits;
    // The number advances only after the frame is written, because the tag timestamp and the
    // picture header both use it.
    ++m_frameNumber;
    // The reference has done its work, so one rebuilt picture is kept between frames instead of
    // two.
    m_previousReconstruction.Free();
}

// The FLV header is the signature, version 1, a flag byte, the header length of 9 and a zero for
// the size of the tag before the first. In the flag byte audio counts 4 and video 1, so a file
// with both has 5.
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

// Writes the 11 bytes that precede the data of a tag: type, data size, time in milliseconds and
// stream number. The time is computed from the frame number each time, so rounding does not build
// up: frame 30 at 12 frames per second is at 2500.
void KTVideoEncoder::WriteTagHeader(int type, uint32_t dataSize) {
    KTBitWriter& w = *m_fileWriter;
    uint32_t timestamp = 0;
    if (m_frameNumber > 0)
        timestamp = uint32_t(double(m_frameNumber) / m_frameRateValue * 1000.0);
    w.WriteByte(type);
    w.WriteWord24(dataSize);
    w.WriteWord24(timestamp & 0xFFFFFF);
    // The extended timestamp byte carries the high bits of long movies (zero below 4.6 hours).
    w.WriteByte(int(timestamp >> 24));
    // The stream number of an FLV tag is always zero.
    w.WriteWord24(0);
}

// The frame type takes the upper four bits and the codec the lower four: 0x12 for a key frame and
// 0x22 for an inter frame.
void KTVideoEncoder::WriteVideoTagHeader(KTBitWriter& writer) const {
    writer.WriteBits((m_pictureType == 0 ? 1 : 2) << 4 | kCodecSorensonH263, 8);
}

// The start code is sixteen zeros and a one. The quantiser written here is the one the decoder
// starts the picture with, so m_quantiser has to be final before this is called.
void KTVideoEncoder::WritePictureHeader(KTBitWriter& writer) const {
    writer.WriteBits(1, 17);
    writer.WriteBits(m_version, 5);
    writer.WriteBits(m_frameNumber <= 255 ? m_frameNumber : 0, 8);
    writer.WriteBits(m_sizeCode, 3);
    writer.WriteBits(m_width, 16);
    writer.WriteBits(m_height, 16);
    writer.WriteBits(m_pictureType, 2);
    writer.WriteBits(0, 1);
    writer.WriteBits(m_quantiser, 5);
    writer.WriteBits(0, 1);
}

// The picture is first written to memory because the tag header, which comes before it in the
// file, has to state its length.
void KTVideoEncoder::BeginPicture() {
    m_pictureFile = std::make_unique<KTMemoryFile>(1024);
    m_picture = std::make_unique<KTBitWriter>(m_pictureFile.get(), 0, 1, kWriterBuffer);
}

// Moves the finished picture from memory into the file as one tag, then discards the memory file.
// The filler zero byte counts in the tag's data size but not in the returned length, which is in
// bytes.
uint32_t KTVideoEncoder::WriteTag(bool filler) {
    // Bits still held by the writer must reach the memory file before its length is read.
    m_picture->Flush();
    auto* memory = static_cast<KTMemoryFile*>(m_pictureFile.get());
    const uint32_t length = uint32_t(memory->GetLength());
    const uint32_t dataSize = length + (filler ? 1 : 0);
    WriteTagHeader(kTagVideo, dataSize);
    m_fileWriter->WriteBytes(memory->GetData(), length);
    if (filler)
        m_fileWriter->WriteByte(0);
    // Each tag is followed by its full size, data plus the 11 header bytes: a picture of 500 bytes
    // with the filler has data size 501 and is followed by 512.
    m_fileWriter->WriteWord32(dataSize + 11);
    m_picture->Close();
    m_picture.reset();
    m_pictureFile.reset();
    m_fileWriter->ByteAlign();
    return length;
}

namespace part1 {

// Returns the number of bits written, so that callers can add up the size for rate control.
int Put(KTBitWriter* writer, const H263Code& code) {
    writer->WriteBits(int(code.code), code.bits);
    return code.bits;
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

bool IsIntra(int type) {
    return type == KTVideoEncoder::kIntra || type == KTVideoEncoder::kIntraQ;
}

// Record offsets of the six blocks in coding order, and their row length.
struct BlockPlace {
    int offset, stride;
};
// The order is the one in which blocks are written and in which the coded block pattern assigns
// its bits: four luma quadrants, then Cb, then Cr. In rows of 16, the lower quadrants start at 8 *
// 16 = 128 and 136.
constexpr BlockPlace kBlocks[6] = {
    {0, 16}, {8, 16}, {128, 16}, {136, 16}, {KTVideoEncoder::kCbOffset, 8}, {KTVideoEncoder::kCrOffset, 8},
};

// The one-dimensional forward transform of H.263 Annex A, 1/2 C(u) sum f(x) cos((2x+1)u pi/16), in
// single precision by the even-odd butterfly.
void Forward8(const float* in, int inStep, float* out, int outStep) {
    // Each constant hk is half the cosine of k * pi / 16. Adding and subtracting mirrored samples
    // first lets the even outputs use only the sums and the odd ones only the differences. Eight
    // samples of 100 give out[0] = 0.3535534 * 800, about 282.8, and zero or nearly zero
    // elsewhere.
    constexpr float h1 = 0.4903926f, h2 = 0.4619398f, h3 = 0.4157348f, h4 = 0.3535534f, h5 = 0.2777851f,
                    h6 = 0.1913417f, h7 = 0.0975452f;
    const float s07 = in[0] + in[7 * inStep], d07 = in[0] - in[7 * inStep];
    const float s16 = in[inStep] + in[6 * inStep], d16 = in[inStep] - in[6 * inStep];
    const float s25 = in[2 * inStep] + in[5 * inStep], d25 = in[2 * inStep] - in[5 * inStep];
    const float s34 = in[3 * inStep] + in[4 * inStep], d34 = in[3 * inStep] - in[4 * inStep];
    const float e0 = s07 + s34, e3 = s07 - s34, e1 = s16 + s25, e2 = s16 - s25;
    out[0] = h4 * (e0 + e1);
    out[4 * outStep] = h4 * (e0 - e1);
    out[2 * outStep] = h2 * e3 + h6 * e2;
    out[6 * outStep] = h6 * e3 - h2 * e2;
    out[outStep] = h1 * d07 + h3 * d16 + h5 * d25 + h7 * d34;
    out[3 * outStep] = h3 * d07 - h7 * d16 - h1 * d25 - h5 * d34;
    out[5 * outStep] = h5 * d07 - h1 * d16 + h7 * d25 + h3 * d34;
    out[7 * outStep] = h7 * d07 - h5 * d16 + h3 * d25 - h1 * d34;
}

} // namespace part1
using namespace part1;

// Copies 16 x 16 samples without bounds checks; x and y must be the corner of a macroblock inside
// the coded picture.
void KTVideoEncoder::FetchLuma(int x, int y, Macroblock& mb) const {
    const uint8_t* src = m_current.y.data() + size_t(y) * size_t(m_codedWidth) + size_t(x);
    for (int j = 0; j < 16; ++j, src += m_codedWidth)
        for (int i = 0; i < 16; ++i)
            mb.v[kLumaOffset + j * 16 + i] = src[i];
}

// Takes the position in luma samples, as FetchLuma does, and halves it for the chroma planes.
void KTVideoEncoder::FetchChroma(int x, int y, Macroblock& mb) const {
    const size_t start = size_t(y / 2) * size_t(m_chromaWidth) + size_t(x / 2);
    const uint8_t* cr = m_current.cr.data() + start;
    const uint8_t* cb = m_current.cb.data() + start;
    for (int j = 0; j < 8; ++j, cr += m_chromaWidth, cb += m_chromaWidth)
        for (int i = 0; i < 8; ++i) {
            mb.v[kCrOffset + j * 8 + i] = cr[i];
            mb.v[kCbOffset + j * 8 + i] = cb[i];
        }
}

// Transforms the rows, then the columns, and stores the result in zigzag order, low frequencies
// first, which is the order the run-length coding needs. A flat block of value v gives a first
// coefficient of about 8 * v, hence the division by 8 in Quantise.
void KTVideoEncoder::ForwardTransform(const int* block, int stride, int* scanned) {
    float in[64], rows[64], out[64];
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
            in[j * 8 + i] = float(block[j * stride + i]);
    for (int j = 0; j < 8; ++j)
        Forward8(in + j * 8, 1, rows + j * 8, 1);
    for (int i = 0; i < 8; ++i)
        Forward8(rows + i, 8, out + i, 8);
    for (int k = 0; k < 64; ++k)
        scanned[k] = int(out[H263::kZigzag[k]]); // truncation toward zero
}

// Undoes the zigzag order, then transforms rows and columns in double precision and rounds to the
// nearest integer. The limits reach down to -256 because a block may hold differences from a
// prediction; cutting to 0..255 is left to ClipMacroblock.
void KTVideoEncoder::InverseTransform(const int* scanned, int* block, int stride) const {
    double coefficients[64], rows[64];
    for (int k = 0; k < 64; ++k)
        coefficients[H263::kZigzag[k]] = scanned[k];
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int u = 0; u < 8; ++u)
                s += m_inverseTable[u][x] * coefficients[v * 8 + u];
            rows[v * 8 + x] = s;
        }
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y) {
            double s = 0;
            for (int v = 0; v < 8; ++v)
                s += m_inverseTable[v][y] * rows[v * 8 + x];
            block[y * stride + x] = Clamp(int(std::floor(s + 0.5)), -256, 255);
        }
}

// Replaces coefficients by levels in place. With quantiser 10, an intra coefficient of 43 gives 43
// / 20 = 2, while an inter one gives (43 - 5) / 20 = 1: inter blocks have a wider zone around
// zero, which drops small prediction errors.
void KTVideoEncoder::Quantise(int* c, int qp, int type) {
    int start = 0;
    if (IsIntra(type)) {
        // The first intra coefficient is the block's average brightness. It has a fixed step of 8,
        // whatever the quantiser, and stays within 1 to 254 so that the codes 0 and 255 do not
        // arise from the value itself.
        c[0] = Clamp(c[0] / 8, 1, 254);
        start = 1;
    }
    for (int k = start; k < 64; ++k) {
        const int a = std::abs(c[k]);
        int level;
        if (IsIntra(type)) {
            level = a / (2 * qp);
        } else {
            const int n = a - qp / 2;
            level = n < 0 ? 0 : n / (2 * qp);
        }
        level = level > kLevelLimit ? kLevelLimit : level;
        c[k] = c[k] < 0 ? -level : level;
    }
}

// Rebuilds coefficients as a decoder does, so that encoder and decoder predict from the same
// picture. Level 2 becomes 10 * 5 - 1 = 49 with quantiser 10 and 5 * 5 = 25 with quantiser 5. Zero
// levels stay zero.
void KTVideoEncoder::Dequantise(int* c, int qp, int type) {
    const int dc = c[0];
    for (int k = 0; k < 64; ++k) {
        const int q = c[k];
        if (q == 0)
            continue;
        int r = qp * (2 * std::abs(q) + 1);
        if (qp % 2 == 0)
            r -= 1;
        // Decoders keep reconstructed coefficients within 12 bits.
        r = r > 2047 ? 2047 : r;
        c[k] = q < 0 ? (-r < -2048 ? -2048 : -r) : r;
    }
    // The loop has also scaled the first coefficient, which in intra blocks uses the fixed step of
    // 8, so it is set again from the saved level.
    if (IsIntra(type))
        c[0] = dc * 8;
}

void KTVideoEncoder::TransformMacroblock(const Macroblock& mb, int qp, int type, Coefficients& out) const {
    for (int b = 0; b < 6; ++b) {
        ForwardTransform(mb.v + kBlocks[b].offset, kBlocks[b].stride, out.c[b]);
        Quantise(out.c[b], qp, type);
    }
}

// Overwrites the samples in mb with what the levels decode to. It works on a copy of the levels,
// because the inter coder still has to write the originals afterwards.
void KTVideoEncoder::ReconstructMacroblock(const Coefficients& coefficients, Macroblock& mb, int qp,
                                           int type) const {
    for (int b = 0; b < 6; ++b) {
        int levels[64];
        for (int k = 0; k < 64; ++k)
            levels[k] = coefficients.c[b][k];
        Dequantise(levels, qp, type);
        InverseTransform(levels, mb.v + kBlocks[b].offset, kBlocks[b].stride);
    }
}

// Has to run after the prediction is added and before storing: a sum of 260 would otherwise wrap
// to 4 when cut to a byte.
void KTVideoEncoder::ClipMacroblock(Macroblock& mb) {
    for (int& v : mb.v)
        v = Clamp(v, 0, 255);
}

// Writes the macroblock at its place in the rebuilt picture, which the next inter frame uses as
// its reference. The values must already lie within 0 to 255.
void KTVideoEncoder::StoreReconstruction(int column, int row, const Macroblock& mb) {
    uint8_t* y =
        m_currentReconstruction.y.data() + size_t(16 * row) * size_t(m_codedWidth) + size_t(16 * column);
    for (int j = 0; j < 16; ++j, y += m_codedWidth)
        for (int i = 0; i < 16; ++i)
            y[i] = uint8_t(mb.v[kLumaOffset + j * 16 + i]);
    const size_t start = size_t(8 * row) * size_t(m_chromaWidth) + size_t(8 * column);
    uint8_t* cr = m_currentReconstruction.cr.data() + start;
    uint8_t* cb = m_currentReconstruction.cb.data() + start;
    for (int j = 0; j < 8; ++j, cr += m_chromaWidth, cb += m_chromaWidth)
        for (int i = 0; i < 8; ++i) {
            cr[i] = uint8_t(mb.v[kCrOffset + j * 8 + i]);
            cb[i] = uint8_t(mb.v[kCbOffset + j * 8 + i]);
        }
}

// Sets one bit for each block with something to code, from 0x20 for the first luma block down to 1
// for Cr. Levels in the first and last blocks alone give 0x21. The first intra coefficient is
// always written separately, so it does not count.
int KTVideoEncoder::FindCodedBlockPattern(const Coefficients& coefficients, int type) {
    const int start = IsIntra(type) ? 1 : 0;
    int pattern = 0;
    for (int b = 0; b < 6; ++b)
        for (int k = start; k < 64; ++k)
            if (coefficients.c[b][k] != 0) {
                pattern |= 0x20 >> b;
                break;
            }
    return pattern;
}

// Returns the number of bits written. In inter pictures a leading bit tells whether the macroblock
// is skipped, and nothing follows it if so; key pictures do not have that bit.
int KTVideoEncoder::WriteMacroblockHeader(KTBitWriter* writer, int type, int cod, int pattern,
                                          int dquant) const {
    if (writer == nullptr)
        return 0;
    int bits = 0;
    const bool inter = m_pictureType != 0;
    if (inter) {
        writer->WriteBits(cod, 1);
        ++bits;
        if (cod != 0)
            return bits;
    }
    // The low two bits, for chroma, are coded together with the type, and the upper four, for
    // luma, on their own. Pattern 0x21 splits into 1 and 8. Inter macroblocks look up the inverted
    // luma bits, here 7.
    const int cbpc = pattern & 3;
    bits += Put(writer, inter ? H263::InterMCBPC(type, cbpc) : H263::IntraMCBPC(type, cbpc));
    const int luma = pattern >> 2;
    bits += Put(writer, H263::CBPY(IsIntra(type) ? luma : luma ^ 15));
    if (type == kInterQ || type == kIntraQ) {
        // The middle entry is a placeholder: the two types that carry a quantiser change are
        // chosen only when the change is not zero.
        static constexpr int kDquant[5] = {1, 0, 0, 2, 3}; // -2, -1, (0), +1, +2
        writer->WriteBits(kDquant[Clamp(dquant, -2, 2) + 2], 2);
        bits += 2;
    }
    return bits;
}

// An event is a run of zeros followed by one level, with a flag on the last event of the block. A
// table entry of zero bits means the combination has no short code, and the event is then spelled
// out after the escape code.
int KTVideoEncoder::WriteEvent(KTBitWriter* writer, int last, int run, int value) {
    const int level = std::abs(value);
    const H263Code& code = H263::TCOEF(last, run, level);
    if (code.bits > 0) {
        writer->WriteBits(int(code.code), code.bits);
        writer->WriteBits(value < 0 ? 1 : 0, 1);
        return code.bits + 1;
    }
    writer->WriteBits(int(H263::kEscape.code), H263::kEscape.bits);
    // A seven-bit signed field holds magnitudes up to 63 in both directions, so 64 and more take
    // the 11-bit form.
    const bool wide = level >= 64;
    writer->WriteBits(wide ? 1 : 0, 1);
    writer->WriteBits(last, 1);
    writer->WriteBits(run, 6);
    writer->WriteBits(value, wide ? 11 : 7);
    // Escape code of 7 bits, width flag 1, last flag 1 and run 6 make 15, plus 7 or 11 bits of
    // level.
    return wide ? 26 : 22;
}

// Writes the levels of the six blocks as events and returns the bits used. An inter block whose
// pattern bit is clear is left out. An intra block always has its first coefficient, and with no
// other levels it simply produces no events.
int KTVideoEncoder::WriteBlocks(KTBitWriter* writer, const Coefficients& coefficients, int type,
                                int pattern) const {
    if (writer == nullptr)
        return 0;
    const bool intra = IsIntra(type);
    int bits = 0;
    for (int b = 0; b < 6; ++b) {
        if (!intra && (pattern & (0x20 >> b)) == 0)
            continue;
        const int* c = coefficients.c[b];
        int start = 0;
        if (intra) {
            // The byte 128 is not allowed in this field, as it could help to imitate a start code;
            // H.263 writes 255 for that value.
            writer->WriteBits(c[0] == 128 ? 255 : c[0], 8);
            bits += 8;
            start = 1;
        }
        // An event is held back until the next non-zero level turns up, because only then is it
        // known not to be the last. Levels 5, 0, 0, -1 and then zeros give run 0 with 5, and run 2
        // with -1 flagged as last.
        int run = 0, pendingRun = 0, pendingValue = 0;
        bool pending = false;
        for (int k = start; k < 64; ++k) {
            if (c[k] == 0) {
                ++run;
                continue;
            }
            if (pending)
                bits += WriteEvent(writer, 0, pendingRun, pendingValue);
            pending = true;
            pendingRun = run;
            pendingValue = c[k];
            run = 0;
        }
        if (pending)
            bits += WriteEvent(writer, 1, pendingRun, pendingValue);
    }
    return bits;
}

// Codes every macroblock on its own, without reference to another picture, and with one quantiser
// throughout. Each is rebuilt from its levels straight away, in the same buffer, for the next
// frame to predict from.
double KTVideoEncoder::EncodeKeyFrame() {
    BeginPicture();
    m_currentReconstruction.Allocate(m_codedWidth, m_codedHeight);
    WriteVideoTagHeader(*m_picture);
    WritePictureHeader(*m_picture);
    const int qp = m_quantiser;
    double sum = 0;
    Macroblock mb;
    Coefficients coefficients;
    for (int row = 0; row < m_mbRows; ++row)
        for (int column = 0; column < m_mbColumns; ++column) {
            FetchLuma(16 * column, 16 * row, mb);
            FetchChroma(16 * column, 16 * row, mb);
            TransformMacroblock(mb, qp, kIntra, coefficients);
            const int pattern = FindCodedBlockPattern(coefficients, kIntra);
            sum += WriteMacroblockHeader(m_picture.get(), kIntra, 0, pattern, 0);
            sum += WriteBlocks(m_picture.get(), coefficients, kIntra, pattern);
            ReconstructMacroblock(coefficients, mb, qp, kIntra);
            ClipMacroblock(mb);
            StoreReconstruction(column, row, mb);
        }
    // Serves as the base from which UpdateQuantiser works in the following inter frame.
    m_meanQuantiser = qp;
    const uint32_t length = WriteTag(false);
    return double(length) + sum + 11;
}

// Doubles the picture each way so that half-pixel positions can be read directly: sample (i, j)
// goes to (2i, 2j), with averages between. With 10 and 13 above 20 and 22, the values are 10, 12,
// 15 and 16. The last row and column are repeated where there is no neighbour.
std::vector<uint8_t> KTVideoEncoder::InterpolateImage(const uint8_t* p, int w, int h) {
    const size_t ow = size_t(2 * w);
    std::vector<uint8_t> o(ow * size_t(2 * h));
    for (int j = 0; j < h; ++j) {
        const uint8_t* row = p + size_t(j) * size_t(w);
        const uint8_t* next = j < h - 1 ? row + w : row;
        uint8_t* even = o.data() + size_t(2 * j) * ow;
        uint8_t* odd = even + ow;
        for (int i = 0; i < w; ++i) {
            const int a = row[i], c = next[i];
            const int b = i < w - 1 ? row[i + 1] : a;
            const int d = i < w - 1 ? next[i + 1] : c;
            even[2 * i] = uint8_t(a);
            even[2 * i + 1] = uint8_t((a + b + 1) >> 1);
            odd[2 * i] = uint8_t((a + c + 1) >> 1);
            odd[2 * i + 1] = uint8_t((a + b + c + d + 2) >> 2);
        }
    }
    return o;
}

// Finds the whole-pixel offset with the smallest sum of absolute differences (SAD) and leaves it
// in the record. Staying put gets a bonus of 100: if its sum is 900, it counts as 800, and another
// position must come in below 800. The returned value is that reduced sum.
int KTVideoEncoder::SearchMacroblock(int x, int y, const uint8_t* reference, MotionVector& record) const {
    const int w = m_codedWidth;
    const uint8_t* current = m_current.y.data() + size_t(y) * size_t(w) + size_t(x);
    const int range = m_searchRange;
    // The window is cut so that the whole 16 x 16 block stays inside the coded picture.
    const int x0 = std::max(x - range, 0), x1 = std::min(x + range, m_codedWidth - 16);
    const int y0 = std::max(y - range, 0), y1 = std::min(y + range, m_codedHeight - 16);
    // SAD of the block at (px, py), abandoned once a row ends above limit.
    auto sad = [&](int px, int py, int limit) {
        const uint8_t* ref = reference + size_t(py) * size_t(w) + size_t(px);
        const uint8_t* cur = current;
        int sum = 0;
        for (int j = 0; j < 16; ++j, ref += w, cur += w) {
            for (int i = 0; i < 16; ++i)
                sum += std::abs(int(cur[i]) - int(ref[i]));
            if (sum > limit)
                return sum;
        }
        return sum;
    };
    const int e0 = sad(x, y, 1 << 30) - 100;
    int best = e0, bestX = 0, bestY = 0;
    // Walks square rings outwards, each from its upper left corner along four sides of 2 * l
    // steps, so ring 1 has 8 positions. As only a strictly smaller sum replaces the best, equal
    // matches go to the ring nearer the centre, which usually means a shorter vector.
    for (int l = 1; l <= range; ++l) {
        int px = x - l, py = y - l;
        static constexpr int kSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (const auto& step : kSteps)
            for (int s = 0; s < 2 * l; ++s) {
                if (px >= x0 && px <= x1 && py >= y0 && py <= y1) {
                    const int e = sad(px, py, best);
                    if (e < best) {
                        best = e;
                        bestX = px - x;
                        bestY = py - y;
                    }
                }
                px += step[0];
                py += step[1];
            }
    }
    record.x = bestX;
    record.y = bestY;
    record.halfX = record.halfY = 0;
    record.error = best;
    return e0;
}

// Compares the spread of the block around its own mean with the error of the best match. Intra
// wins only if it is better by more than 500: with an error of 3000, a spread of 2400 gives intra
// and 2600 gives inter. An error of 500 or less always gives inter.
int KTVideoEncoder::ChooseMode(int x, int y, int error) const {
    const uint8_t* cur = m_current.y.data() + size_t(y) * size_t(m_codedWidth) + size_t(x);
    int sum = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            sum += cur[j * m_codedWidth + i];
    const int mean = sum / 256;
    int a = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            a += std::abs(cur[j * m_codedWidth + i] - mean);
    return a < error - 500 ? kIntra : kInter;
}

// Tries the whole-pixel match and its eight half-pixel neighbours in the doubled picture, stepping
// two samples at a time. The centre comes first and keeps ties. The stored error is then a plain
// sum, without the bonus SearchMacroblock gave to staying put.
void KTVideoEncoder::RefineHalfPel(int x, int y, MotionVector& record, const uint8_t* o) const {
    static constexpr int kCandidates[9][2] = {{0, 0}, {-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                              {1, 0}, {-1, 1},  {0, 1},  {1, 1}};
    const int bx = x + record.x, by = y + record.y;
    const size_t ow = size_t(2 * m_codedWidth);
    const uint8_t* cur = m_current.y.data() + size_t(y) * size_t(m_codedWidth) + size_t(x);
    int best = 1 << 30, bestHx = 0, bestHy = 0;
    for (const auto& cand : kCandidates) {
        int hx = cand[0], hy = cand[1];
        // At a picture border, a half step outwards is dropped, so the vector keeps pointing
        // inside the picture.
        if ((hx < 0 && bx <= 0) || (hx > 0 && bx >= m_codedWidth - 16))
            hx = 0;
        if ((hy < 0 && by <= 0) || (hy > 0 && by >= m_codedHeight - 16))
            hy = 0;
        const uint8_t* ref = o + size_t(2 * by + hy) * ow + size_t(2 * bx + hx);
        int e = 0;
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i)
                e += std::abs(int(ref[size_t(2 * j) * ow + size_t(2 * i)]) - int(cur[j * m_codedWidth + i]));
        if (e < best) {
            best = e;
            bestHx = hx;
            bestHy = hy;
        }
    }
    record.halfX = bestHx;
    record.halfY = bestHy;
    record.error = best;
}

// Fills the table with a type and vector for each macroblock before any of them is coded. The
// reference is the rebuilt previous picture, the same one a decoder has.
void KTVideoEncoder::EstimateMotion(const uint8_t* reference, const uint8_t* interpolated,
                                    VectorTable& table) {
    for (int row = 0; row < m_mbRows; ++row)
        for (int column = 0; column < m_mbColumns; ++column) {
            const int x = 16 * column, y = 16 * row;
            MotionVector& record = table.At(column, row);
            const int e0 = SearchMacroblock(x, y, reference, record);
            record.type = ChooseMode(x, y, record.error);
            if (record.type == kInter) {
                RefineHalfPel(x, y, record, interpolated);
                // The reduced sum for no movement is compared with the refined one: 1000 counts as
                // 900 and so beats a refined match of 920. A zero vector is cheap to code and can
                // let the macroblock be skipped altogether.
                if (e0 < record.error)
                    record.x = record.y = record.halfX = record.halfY = 0;
            } else {
                // Intra macroblocks carry no vector but still serve as neighbours in
                // PredictVector, where they have to count as zero.
                record.x = record.y = record.halfX = record.halfY = 0;
            }
        }
}

// Predicts each component as the median of the left, above and above-right vectors, in half
// pixels: 2, 6 and -4 give 2. Both components of the border row are set together, so testing x is
// enough. In the top row the left vector stands in for the other two, and so becomes the result.
void KTVideoEncoder::PredictVector(const VectorTable& table, int column, int row, int& px, int& py) {
    const MotionVector& left = table.At(column - 1, row);
    const MotionVector& above = table.At(column, row - 1);
    const MotionVector& aboveRight = table.At(column + 1, row - 1);
    int c1[2] = {left.HalfPelX(), left.HalfPelY()};
    int c2[2] = {above.HalfPelX(), above.HalfPelY()};
    int c3[2] = {aboveRight.HalfPelX(), aboveRight.HalfPelY()};
    if (c2[0] == kNoVectorHalfPel) {
        c2[0] = c3[0] = c1[0];
        c2[1] = c3[1] = c1[1];
    }
    auto median = [](int a, int b, int c) { return a + b + c - std::max({a, b, c}) - std::min({a, b, c}); };
    px = median(c1[0], c2[0], c3[0]);
    py = median(c1[1], c2[1], c3[1]);
}

// Codes the difference between the vector and its prediction, as neighbouring macroblocks tend to
// move alike. The neighbours must hold the same vectors the decoder has at this point.
int KTVideoEncoder::WriteVector(KTBitWriter* writer, const VectorTable& table, int column, int row) {
    if (writer == nullptr)
        return 0;
    int px, py;
    PredictVector(table, column, row, px, py);
    const MotionVector& mv = table.At(column, row);
    int bits = 0;
    for (int d : {mv.HalfPelX() - px, mv.HalfPelY() - py}) {
        // Differences wrap by 64 into -32..31, so 40 is sent as -24. The decoder resolves this,
        // because only one of the two candidates gives a vector in the permitted range.
        if (d < -32)
            d += 64;
        else if (d > 31)
            d -= 64;
        const H263Code& code = H263::MVDMagnitude(std::abs(d));
        writer->WriteBits(int(code.code), code.bits);
        bits += code.bits;
        // Zero has no sign, so no sign bit follows its code.
        if (d != 0) {
            writer->WriteBits(d < 0 ? 1 : 0, 1);
            ++bits;
        }
    }
    return bits;
}

// Builds the macroblock the vector points to. Luma comes from the doubled picture, where half
// pixels are already worked out; chroma is averaged here from the previous rebuilt planes.
void KTVideoEncoder::PredictMacroblock(int x, int y, const MotionVector& mv, const uint8_t* o,
                                       Macroblock& prediction) const {
    const size_t ow = size_t(2 * m_codedWidth);
    const uint8_t* ref = o + size_t(2 * (y + mv.y) + mv.halfY) * ow + size_t(2 * (x + mv.x) + mv.halfX);
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            prediction.v[kLumaOffset + j * 16 + i] = ref[size_t(2 * j) * ow + size_t(2 * i)];

    // Halves the luma vector for the chroma planes, still in half-pixel units, and moves quarter
    // positions to the nearest half: 4 gives 2, 3 gives 1, 5 gives 3 and -3 gives -1.
    auto chroma = [](int d) { return d % 4 == 0 ? d / 2 : (d >> 1) | 1; };
    const int dx = chroma(mv.HalfPelX()), dy = chroma(mv.HalfPelY());
    // The shift rounds down, so the remaining half step is always to the right or down: -1 becomes
    // one whole sample back plus a half step forward.
    const int ix = x / 2 + (dx >> 1), iy = y / 2 + (dy >> 1);
    const int hx = dx & 1, hy = dy & 1;
    const int cw = m_chromaWidth, ch = m_codedHeight / 2;
    const uint8_t* planes[2] = {m_previousReconstruction.cr.data(), m_previousReconstruction.cb.data()};
    const int offsets[2] = {kCrOffset, kCbOffset};
    for (int p = 0; p < 2; ++p) {
        const uint8_t* plane = planes[p];
        // Positions outside the plane repeat its border samples, which covers the extra column and
        // row that averaging reads.
        auto at = [&](int cx, int cy) {
            return int(plane[size_t(Clamp(cy, 0, ch - 1)) * size_t(cw) + size_t(Clamp(cx, 0, cw - 1))]);
        };
        for (int n = 0; n < 8; ++n)
            for (int m = 0; m < 8; ++m) {
                const int cx = ix + m, cy = iy + n;
                int v;
                if (hx && hy)
                    v = (at(cx, cy) + at(cx + 1, cy) + at(cx, cy + 1) + at(cx + 1, cy + 1) + 2) >> 2;
                else if (hx)
                    v = (at(cx, cy) + at(cx + 1, cy) + 1) >> 1;
                else if (hy)
                    v = (at(cx, cy) + at(cx, cy + 1) + 1) >> 1;
                else
                    v = at(cx, cy);
                prediction.v[offsets[p] + n * 8 + m] = v;
            }
    }
}

// Compares the last frame with its share of the bit rate. At 10000 bits per frame, a last frame of
// 12000 gives 2000 / 20000 = 0.1, which raises the quantiser by a tenth. Zero previous bits mean
// there is nothing to compare with yet.
void KTVideoEncoder::InitialiseRateControl() {
    m_targetBitsPerFrame = double(m_targetBitRate) / m_frameRateValue;
    m_globalAdjustment =
        m_previousBits == 0 ? 0 : (m_previousBits - m_targetBitsPerFrame) / (2 * m_targetBitsPerFrame);
}

// Corrects the mean quantiser of the last frame by the global adjustment and by how far this frame
// is ahead of an even spread of its bits. At 120000 bits per second, 2000 bits too many add 0.2;
// with an adjustment of 0.1 and a mean of 10, the result is 13. It divides by the target rate, so
// it is called only with rate control on.
int KTVideoEncoder::UpdateQuantiser(int macroblocks, double bits) const {
    const double projection = m_targetBitsPerFrame / double(m_mbColumns * m_mbRows) * macroblocks;
    const double local = 12.0 * (bits - projection) / double(m_targetBitRate);
    const int q = int((1.0 + m_globalAdjustment + local) * m_meanQuantiser + 0.5);
    return Clamp(q, 1, 31);
}

// Codes the frame as differences from the previous rebuilt picture. Each macroblock is predicted,
// its residual transformed and quantised, then rebuilt and written, while the running bit count
// feeds the quantiser choice at the start of each row.
double KTVideoEncoder::EncodeInterFrame() {
    BeginPicture();
    m_currentReconstruction.Allocate(m_codedWidth, m_codedHeight);
    const std::vector<uint8_t> interpolated =
        InterpolateImage(m_previousReconstruction.y.data(), m_codedWidth, m_codedHeight);
    VectorTable table;
    table.Make(m_mbColumns, m_mbRows);
    EstimateMotion(m_previousReconstruction.y.data(), interpolated.data(), table);
    const bool rateControl = m_targetBitRate != 0;
    if (rateControl)
        InitialiseRateControl();
    WriteVideoTagHeader(*m_picture);

    double bits = 0, quantiserSum = 0;
    int processed = 0, qpPrevious = m_quantiser;
    Macroblock mb, prediction;
    Coefficients coefficients;
    for (int row = 0; row < m_mbRows; ++row) {
        const int qpNew = rateControl ? UpdateQuantiser(processed, bits) : m_quantiser;
        // The picture header is held back to this point because it contains the first row's
        // quantiser. Starting from that value, the first row needs no quantiser changes.
        if (row == 0) {
            m_quantiser = qpNew;
            WritePictureHeader(*m_picture);
            qpPrevious = qpNew;
        }
        for (int column = 0; column < m_mbColumns; ++column) {
            const int x = 16 * column, y = 16 * row;
            MotionVector& mv = table.At(column, row);
            int type = mv.type;
            // The syntax allows a change of at most 2 per macroblock, so a larger one is spread
            // out: from 8 to 13 the quantiser goes through 10 and 12.
            int dquant = Clamp(qpNew - qpPrevious, -2, 2);
            int qp = qpPrevious + dquant;
            if (dquant != 0)
                type = type == kInter ? kInterQ : kIntraQ;
            const bool predicted = type == kInter || type == kInterQ;
            if (predicted) {
                PredictMacroblock(x, y, mv, interpolated.data(), prediction);
                for (int k = 0; k < 384; ++k)
                    mb.v[k] = 0;
                FetchLuma(x, y, mb);
                FetchChroma(x, y, mb);
                // What gets coded is the difference from the prediction, so the values may be
                // negative.
                for (int k = 0; k < 384; ++k)
                    mb.v[k] -= prediction.v[k];
            } else {
                FetchLuma(x, y, mb);
                FetchChroma(x, y, mb);
            }
            TransformMacroblock(mb, qp, type, coefficients);
            const int pattern = FindCodedBlockPattern(coefficients, type);
            // With no levels left, the residual is zero and the rebuilt macroblock is the
            // prediction itself, so the inverse transform can be spared.
            if (pattern != 0 || !predicted) {
                ReconstructMacroblock(coefficients, mb, qp, type);
            } else {
                for (int& v : mb.v)
                    v = 0;
            }
            // The prediction is added before clipping, the order a decoder follows; clipping the
            // residual first would lose its negative part.
            if (predicted)
                for (int k = 0; k < 384; ++k)
                    mb.v[k] += prediction.v[k];
            ClipMacroblock(mb);
            StoreReconstruction(column, row, mb);

            // A skipped macroblock costs a single bit and tells the decoder to copy the same place
            // from the previous picture. That is right only for a zero vector without levels.
            if (predicted && pattern == 0 && mv.IsZero()) {
                // A skipped macroblock cannot carry a quantiser change, so the change is withdrawn
                // and the next macroblock starts again from the old value.
                if (type == kInterQ) {
                    type = kInter;
                    qp = qpPrevious;
                    dquant = 0;
                }
                bits += WriteMacroblockHeader(m_picture.get(), kInter, 1, 0, 0);
            } else {
                bits += WriteMacroblockHeader(m_picture.get(), type, 0, pattern, dquant);
                // The vector goes between the header and the blocks, and only for predicted
                // macroblocks.
                if (predicted)
                    bits += WriteVector(m_picture.get(), table, column, row);
                if (pattern != 0 || !predicted)
                    bits += WriteBlocks(m_picture.get(), coefficients, type, pattern);
                // Updated only for macroblocks actually sent, so it stays equal to the quantiser
                // the decoder holds.
                qpPrevious = qp;
            }
            quantiserSum += qp;
            ++processed;
        }
    }
    WriteTag(true);
    // Replaced only at the end, because UpdateQuantiser uses the previous frame's mean throughout
    // this one.
    m_meanQuantiser = quantiserSum / double(m_mbColumns * m_mbRows);
    return bits;
}

} // namespace reference
