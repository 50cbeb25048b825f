/*
 * Encodes tags by appending bits and bytes at one shared write position in a growing buffer.
 * BeginExport resets the image, writes the header and opens the file; the frame and place methods
 * add tags, and EndExport adds the end tag, fills in the file length and saves or aborts. A value
 * too wide for its field does not stop the writers: it sets a flag that lasts until the next
 * reset, makes the tag methods return false and keeps the image from being written. MeasureFrame
 * runs the same encoders without a file and resets the same buffer, so it must not run during an
 * export.
 */
#include "export/KTRenderSWFFilter.h"

#include "movie/KTColorRGBA.h"
#include "movie/KTColorTransform.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr size_t kGrowStep = 0x10000;
constexpr size_t kMargin = 1024;

} // namespace

KTRenderSWFFilter::KTRenderSWFFilter() = default;

// Makes room past the write position and may move the buffer, so a data pointer must be taken
// after this call. New bytes are zero, which WriteBits depends on. Growth is at least 64 KiB at a
// time, to keep small writes from reallocating often.
void KTRenderSWFFilter::Reserve(size_t bytes) {
    const size_t need = m_position + bytes + kMargin;
    if (need > m_buffer.size())
        m_buffer.resize(std::max(need, m_buffer.size() + kGrowStep), 0);
}

void KTRenderSWFFilter::ResetBuffer() {
    m_buffer.assign(kGrowStep, 0);
    // Bytes 0 to 7 are left for the signature, version and file length, so content starts at byte
    // 8.
    m_position = 8;
    m_bitPosition = 0;
    m_overflow = false;
    m_fillBits = m_lineBits = m_fillCount = m_lineCount = 0;
    m_currentFill0 = m_currentFill1 = m_currentLine = 0;
    m_penX = m_penY = 0;
}

// Only the first failure sets the error text, so later ones cannot hide the cause. Callers go on
// writing and test the flag when their tag is done.
void KTRenderSWFFilter::Overflow(uint32_t stringId, long long value) {
    if (!m_overflow)
        Fail(stringId, value);
    m_overflow = true;
}

// Returns the limit when n is too large, so the width itself still fits its count field (31 is the
// most that 5 bits hold) and writing can go on in an image already marked as failed.
int KTRenderSWFFilter::CheckedBits(int n, int maxBits, long long value) {
    if (n <= maxBits)
        return n;
    Overflow(kSWFFieldTooWide, value);
    return maxBits;
}

// Writes the low n bits, highest first; negative values go out in two's complement. Bits are only
// ever set, never cleared, so the bytes ahead must be zero. Writing 5 in 3 bits at bit position 6
// puts 1 and 0 at the end of this byte and 1 at the top of the next.
void KTRenderSWFFilter::WriteBits(int64_t value, int n) {
    Reserve(size_t(n) / 8 + 2);
    uint8_t* data = m_buffer.data();
    for (int i = n - 1; i >= 0; --i) {
        if ((value >> i) & 1)
            data[m_position] |= uint8_t(0x80 >> m_bitPosition);
        if (++m_bitPosition == 8) {
            m_bitPosition = 0;
            ++m_position;
        }
    }
}

// Skips the unused bits of a partly filled byte, which stay zero. The byte writers call this
// first, so a bit field needs no padding of its own.
void KTRenderSWFFilter::Align() {
    if (m_bitPosition > 0) {
        ++m_position;
        m_bitPosition = 0;
    }
}

void KTRenderSWFFilter::WriteU8(uint32_t v) {
    Align();
    Reserve(1);
    m_buffer[m_position++] = uint8_t(v);
}

void KTRenderSWFFilter::WriteU16(uint32_t v) {
    Align();
    Reserve(2);
    m_buffer[m_position++] = uint8_t(v);
    m_buffer[m_position++] = uint8_t(v >> 8);
}

void KTRenderSWFFilter::WriteU32(uint32_t v) {
    Align();
    Reserve(4);
    for (int i = 0; i < 4; ++i)
        m_buffer[m_position++] = uint8_t(v >> (8 * i));
}

void KTRenderSWFFilter::WriteBytes(const uint8_t* bytes, size_t count) {
    Align();
    Reserve(count);
    // An empty block may come with a null pointer, which memcpy must not be given.
    if (count > 0)
        std::memcpy(m_buffer.data() + m_position, bytes, count);
    m_position += count;
}

void KTRenderSWFFilter::WriteRect(const KTIntRect& r) {
    const int n = std::max(
        {SignedBitCount(r.xmin), SignedBitCount(r.xmax), SignedBitCount(r.ymin), SignedBitCount(r.ymax)});
    const int bits = CheckedBits(n, 31, r.xmin);
    WriteBits(bits, 5);
    WriteBits(r.xmin, bits);
    WriteBits(r.xmax, bits);
    WriteBits(r.ymin, bits);
    WriteBits(r.ymax, bits);
}

// Scale and skew are always written, so that every value keeps its meaning.
void KTRenderSWFFilter::WriteMatrix(const KTFixedMatrix& m) {
    Align();
    int n = CheckedBits(std::max(SignedBitCount(m.m_a), SignedBitCount(m.m_d)), 31, m.m_a);
    WriteBits(1, 1);
    WriteBits(n, 5);
    WriteBits(m.m_a, n);
    WriteBits(m.m_d, n);
    n = CheckedBits(std::max(SignedBitCount(m.m_b), SignedBitCount(m.m_c)), 31, m.m_b);
    WriteBits(1, 1);
    WriteBits(n, 5);
    WriteBits(m.m_b, n);
    WriteBits(m.m_c, n);
    // The translation pair has no presence bit, unlike the two pairs before it. The pairs have
    // separate widths, so a large offset does not widen the scale values.
    n = CheckedBits(std::max(SignedBitCount(m.m_tx), SignedBitCount(m.m_ty)), 31, m.m_tx);
    WriteBits(n, 5);
    WriteBits(m.m_tx, n);
    WriteBits(m.m_ty, n);
}

// Takes red from the top byte and drops alpha: 0x336699FF is written as 33 66 99.
void KTRenderSWFFilter::WriteRGB(uint32_t colorRGBA) {
    WriteU8(colorRGBA >> 24);
    WriteU8(colorRGBA >> 16);
    WriteU8(colorRGBA >> 8);
}

void KTRenderSWFFilter::WriteRGBA(const KTColorRGBA& c) {
    WriteU8(c.red);
    WriteU8(c.green);
    WriteU8(c.blue);
    WriteU8(c.alpha);
}

void KTRenderSWFFilter::WriteColorTransform(const KTColorTransform& cx) {
    Align();
    const int32_t multiply[4] = {cx.m_redMultiply, cx.m_greenMultiply, cx.m_blueMultiply, cx.m_alphaMultiply};
    const int32_t add[4] = {cx.m_redAdd, cx.m_greenAdd, cx.m_blueAdd, cx.m_alphaAdd};
    // A term group is left out when it changes nothing: 0 for the add terms, 256 for the multiply
    // terms. If both are left out, n stays 0 and the transform takes six zero bits.
    const bool hasAdd = std::any_of(add, add + 4, [](int32_t v) { return v != 0; });
    const bool hasMultiply = std::any_of(multiply, multiply + 4, [](int32_t v) { return v != 256; });
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (hasMultiply)
            n = std::max(n, SignedBitCount(multiply[i]));
        if (hasAdd)
            n = std::max(n, SignedBitCount(add[i]));
    }
    n = CheckedBits(n, 15, hasMultiply ? multiply[0] : add[0]);
    WriteBits(hasAdd, 1);
    WriteBits(hasMultiply, 1);
    WriteBits(n, 4);
    if (hasMultiply)
        for (int32_t v : multiply)
            WriteBits(v, n);
    if (hasAdd)
        for (int32_t v : add)
            WriteBits(v, n);
}

// Null is written like an empty string, as the terminating zero alone.
void KTRenderSWFFilter::WriteString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    WriteBytes(reinterpret_cast<const uint8_t*>(text ? text : ""), length);
    WriteU8(0);
}

// Leaves the low six bits of the tag word zero for EndTag to fill with the length. There is one
// start position, so a tag must be ended before the next begins.
void KTRenderSWFFilter::BeginTag(uint16_t code) {
    Align();
    m_tagStart = m_position;
    WriteU16(uint32_t(code) << 6);
}

void KTRenderSWFFilter::EndTag() {
    Align();
    const size_t length = m_position - m_tagStart - 2;
    // The short form holds lengths up to 62, as 63 marks the long form. A background colour tag is
    // 9 << 6 = 0x0240 with 3 body bytes, so its word becomes 0x0243.
    if (length < 63) {
        m_buffer[m_tagStart] |= uint8_t(length);
        return;
    }
    if (length > UINT32_MAX) {
        Overflow(kSWFFileTooLarge, (long long)length);
        return;
    }
    m_buffer[m_tagStart] |= 0x3F;
    // In the long form the body moves up four bytes to let a 32-bit length in behind the tag word.
    // The ranges overlap, hence memmove, and the body pointer is taken after Reserve because that
    // can move the buffer.
    Reserve(4);
    uint8_t* body = m_buffer.data() + m_tagStart + 2;
    std::memmove(body + 4, body, length);
    for (int i = 0; i < 4; ++i)
        body[i] = uint8_t(length >> (8 * i));
    m_position += 4;
}

uint16_t KTRenderSWFFilter::CharacterId(int32_t id) {
    // Ids are shifted by 3 in the file, so -3 to 65532 fit. The sum is 64-bit so that the largest
    // ids cannot wrap before the check.
    const int64_t written = int64_t(id) + 3;
    if (written < 0 || written > 0xFFFF)
        Overflow(kSWFCharacterId, id);
    return uint16_t(written);
}

void KTRenderSWFFilter::SetScale(double scale) {
    const double s = scale * 65536.0;
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined.
    // A scale of 0.5 gives 32768.
    m_scale = s >= double(INT32_MAX) ? INT32_MAX : s <= 0 ? 0 : int32_t(s);
    m_scaleMatrix.SetScale(m_scale, m_scale);
}

KTFixedMatrix KTRenderSWFFilter::PlacementMatrix(const KTFixedMatrix& m) const {
    // The reciprocal in 16.16: a scale of 2.0 is 131072 and gives 32768, or 0.5. Zero is kept from
    // the division and gives 0; scales of 1 or 2 units exceed 32 bits and are clamped below.
    const int64_t r = m_scale != 0 ? (int64_t(1) << 32) / m_scale : 0;
    KTFixedMatrix inverse;
    inverse.SetScale(int32_t(std::min<int64_t>(r, INT32_MAX)), int32_t(std::min<int64_t>(r, INT32_MAX)));
    KTFixedMatrix out = m;
    out.Concat(inverse);
    return out;
}

bool KTRenderSWFFilter::BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) {
    if (!movie)
        return Fail(kExportNoMovie);
    m_movie = movie;
    SetScale(movie->GetScale());
    // Definitions marked as written by an earlier run would otherwise be missing from this image.
    movie->GetDictionary().ClearWrittenFlags();
    if (frameCount < 0 || frameCount > 0xFFFF)
        return Fail(kSWFFrameCount, (long long)frameCount);
    const int32_t rate = movie->GetFrameRate();
    if (rate < 0 || rate > 255)
        return Fail(kSWFFrameRate, (long long)rate);
    m_frameCount = uint16_t(frameCount);
    BeginMovie();
    ResetBuffer();
    const bool klvt = (m_options & kOptionKLVT) != 0;
    const uint8_t header[4] = {uint8_t(klvt ? 'T' : 'F'), uint8_t(klvt ? 'V' : 'W'),
                               uint8_t(klvt ? 'L' : 'S'), uint8_t(klvt ? 10 : m_swfVersion)};
    std::memcpy(m_buffer.data(), header, 4);
    WriteRect(movie->GetMovieRect());
    // The rate is 8.8 fixed point, so 12 frames per second is stored as 3072.
    WriteU16(uint32_t(rate) * 256);
    WriteU16(m_frameCount);
    BeginTag(kTagSetBackgroundColor);
    WriteRGB(movie->GetBackgroundColor());
    EndTag();
    if (m_overflow)
        return false;
    // The file is opened last, so a movie that fails the checks above leaves the target untouched.
    if (!OpenOutputFile(path))
        return false;
    m_outputPath = path;
    return true;
}

bool KTRenderSWFFilter::EndFrame() {
    BeginTag(kTagShowFrame);
    EndTag();
    return !m_overflow;
}

bool KTRenderSWFFilter::EndMovie() {
    BeginTag(kTagEnd);
    EndTag();
    return !m_overflow;
}

bool KTRenderSWFFilter::PlaceObject(const KTRenderPlaceObject& tag) {
    // Clip actions are never written, so their flag is not either.
    const uint32_t flags = tag.m_flags & 0x7F;
    // Reports a value outside 16 bits but still writes its low half, so the tag keeps its layout.
    auto u16 = [this](int64_t v, uint32_t stringId) {
        if (v < 0 || v > 0xFFFF)
            Overflow(stringId, (long long)v);
        WriteU16(uint32_t(v));
    };
    BeginTag(kTagPlaceObject2);
    WriteU8(flags);
    u16(tag.m_depth, kSWFDepth);
    // A reader finds the optional fields by the flags alone, so each must be written exactly when
    // its bit is set, and in this order.
    if (flags & KTRenderPlaceObject::kHasCharacter)
        WriteU16(CharacterId(tag.m_characterId));
    if (flags & KTRenderPlaceObject::kHasMatrix)
        WriteMatrix(PlacementMatrix(tag.m_matrix));
    if (flags & KTRenderPlaceObject::kHasColorTransform)
        WriteColorTransform(tag.m_colorTransform);
    if (flags & KTRenderPlaceObject::kHasRatio)
        u16(tag.m_ratio, kSWFFieldValue);
    if (flags & KTRenderPlaceObject::kHasName)
        WriteString(tag.m_name);
    // With depth 3, a clip depth of 7 is written as 6, and a clip depth of 3 stays 3 instead of
    // becoming 2.
    if (flags & KTRenderPlaceObject::kHasClipDepth) {
        // Players mask the depths up to and including the written clip depth, the movie those below
        // its own. A mask that covers nothing keeps its own depth, so that it still masks.
        u16(std::max<int64_t>(int64_t(tag.m_clipDepth) - 1, tag.m_depth), kSWFDepth);
    }
    EndTag();
    return !m_overflow;
}

bool KTRenderSWFFilter::RemoveObject(const KTRenderRemoveObject& tag) {
    BeginTag(kTagRemoveObject2);
    if (tag.m_depth < 0 || tag.m_depth > 0xFFFF)
        Overflow(kSWFDepth, tag.m_depth);
    WriteU16(uint32_t(tag.m_depth));
    EndTag();
    return !m_overflow;
}

size_t KTRenderSWFFilter::WriteFileBytes(FILE* stream, const uint8_t* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, stream);
}

bool KTRenderSWFFilter::EndExport() {
    if (!m_outputFile.IsOpen()) {
        m_buffer = std::vector<uint8_t>();
        return false;
    }
    // The end tag must come before the size is taken, as the stored length counts it. Its result
    // is not needed because the overflow flag is tested next.
    EndMovie();
    const size_t size = GetSize();
    bool ok = !m_overflow && !IsAbandoned();
    if (ok && size > UINT32_MAX) {
        Overflow(kSWFFileTooLarge, (long long)size);
        ok = false;
    }
    if (ok) {
        for (int i = 0; i < 4; ++i)
            m_buffer[4 + size_t(i)] = uint8_t(size >> (8 * i));
        // Cleared so that a short write does not report an older error; EIO stands in when the
        // stream sets none.
        errno = 0;
        if (WriteFileBytes(m_outputFile.GetStream(), m_buffer.data(), size) != size) {
            const int error = errno ? errno : EIO;
            ok = Fail(kExportCannotWrite, m_outputFile.GetFileName().GetString(), std::strerror(error));
        }
    }
    if (ok)
        ok = CloseOutputFile();
    else
        m_outputFile.Abort();
    // Assigning a new vector gives the memory back, which clear() would not.
    m_buffer = std::vector<uint8_t>();
    // The page needs the stored path, so it comes before the path is emptied. Its outcome does not
    // change the export's result.
    if (ok && !(m_options & kOptionKLVT))
        WriteHTMLPage(m_outputPath);
    m_outputPath.Empty();
    m_movie = nullptr;
    return ok;
}

int KTRenderSWFFilter::MeasureFrame(KTRenderer* movie, int32_t frame, bool useMovieScale) {
    if (!movie || !movie->GetRootTimeline())
        return 0;
    m_movie = movie;
    SetScale(useMovieScale ? movie->GetScale() : 1.0);
    movie->GetDictionary().ClearWrittenFlags();
    ResetBuffer();
    KTRenderSpriteDef* root = movie->GetRootTimeline();
    if (frame < 0 || frame >= root->GetFrameCount()) {
        m_buffer = std::vector<uint8_t>();
        return 0;
    }
    const bool ok = ExportFrameTags(root->GetFrame(frame));
    // Includes the 8 header bytes. A frame that fails to export gives -1, while a missing movie,
    // timeline or frame gives 0.
    const size_t size = m_position;
    m_buffer = std::vector<uint8_t>();
    if (!ok)
        return -1;
    return int(std::min<size_t>(size, INT_MAX));
}
