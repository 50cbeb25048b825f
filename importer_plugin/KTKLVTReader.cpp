/*
 * Parses a KLVT file, from disk or memory, and replays its contents as calls on a KTRenderer. The
 * load functions check the header and set m_data and m_length, then Parse reads the movie fields
 * and ReadTags sends each known tag to its own reader. The field getters at the end share one
 * cursor made of m_position, the bit buffer and m_limit. Reading past m_limit yields zeros and
 * sets m_exhausted, so tag readers can fetch several fields and test once before they touch the
 * movie.
 */
#include "importer_plugin/KTKLVTReader.h"

#include "foundation/KTString.h"
#include "importer_plugin/MFIPlugInInterface.h"
#include "movie/KTFillStyle.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>

MFIUtilsModule* KTKLVTReader::s_messageModule = nullptr;

namespace {

constexpr uint8_t kSignature[3] = {'T', 'V', 'L'};

// Tag codes read.
enum : uint16_t {
    // The code is the upper ten bits of a tag's first word. Codes not listed here are skipped by
    // their length.
    kTagEnd = 0,
    kTagShowFrame = 1,
    kTagDefineShape = 2,
    kTagPlaceObject = 4,
    kTagRemoveObject = 5,
    kTagSetBackgroundColor = 9,
    kTagDefineShape2 = 22,
    kTagPlaceObject2 = 26,
    kTagRemoveObject2 = 28,
    kTagDefineShape3 = 32,
    kTagDefineSprite = 39,
};

void Report(const KTString& text) {
    if (KTKLVTReader::s_messageModule)
        KTKLVTReader::s_messageModule->Trace(text.GetString());
}

// Sums of pen positions wrap instead of overflowing.
int32_t Add(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++, while unsigned addition wraps: 0x7FFFFFFF + 1 becomes
    // the lowest int32_t.
    return int32_t(uint32_t(a) + uint32_t(b));
}

} // namespace

// ---- header --------------------------------------------------------------------------------------------

bool KTKLVTReader::CheckHeader(const char* path) {
    if (!path)
        return false;
    // A short read at the end of a file need not set errno, so an older value would otherwise show
    // up in the message.
    errno = 0;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        KTString text;
        text.Format("ERROR: Can't open file %s (%d)\n", path, errno);
        Report(text);
        return false;
    }
    uint8_t header[kHeaderSize];
    const size_t got = std::fread(header, 1, kHeaderSize, file);
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    if (got < kHeaderSize) {
        KTString text;
        text.Format("ERROR: Can't read the header of file %s (%d) (%d)\n", path, int(got), error);
        Report(text);
        return false;
    }
    // A wrong signature fails without a report from here; m_version is set only after a match.
    if (std::memcmp(header, kSignature, 3) != 0)
        return false;
    m_version = header[3];
    return true;
}

// Returns the length the header declares, or 0 to refuse the file. The length counts the header
// itself, and bytes beyond it are ignored.
uint32_t KTKLVTReader::CheckLoadHeader(const uint8_t* header, uint64_t available) {
    if (std::memcmp(header, kSignature, 3) != 0)
        return 0;
    m_version = header[3];
    // Lowest byte first: 10 02 00 00 (hex) gives 0x210, or 528 bytes. LoadFile subtracts
    // kHeaderSize from the result, so kMinLength must not be below that size.
    const uint32_t length = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                            uint32_t(header[7]) << 24;
    if (length < kMinLength || length > kMaxLength || length > available)
        return 0;
    return length;
}

// ---- loading -------------------------------------------------------------------------------------------

bool KTKLVTReader::LoadFile(const char* path, KTRenderer* movie) {
    Clear();
    if (!path || !movie)
        return false;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    uint8_t header[kHeaderSize];
    struct stat info {};
    uint32_t length = 0;
    // Only a regular file has a size that can bound the declared length, and that bound is applied
    // before the buffer is allocated.
    if (std::fread(header, 1, kHeaderSize, file) == kHeaderSize && ::fstat(::fileno(file), &info) == 0 &&
        S_ISREG(info.st_mode))
        length = CheckLoadHeader(header, uint64_t(info.st_size));
    bool read = false;
    if (length > 0) {
        try {
            m_buffer.resize(length);
            // The header is kept at the front so that buffer positions equal file offsets; Parse
            // starts at kHeaderSize in both load paths.
            std::memcpy(m_buffer.data(), header, kHeaderSize);
            read = std::fread(m_buffer.data() + kHeaderSize, 1, length - kHeaderSize, file) ==
                   length - kHeaderSize;
        } catch (const std::bad_alloc&) {
            read = false;
        }
    }
    std::fclose(file);
    if (!read) {
        Clear();
        return false;
    }
    m_data = m_buffer.data();
    m_length = length;
    return Parse(movie);
}

bool KTKLVTReader::LoadMemory(const uint8_t* bytes, size_t size, KTRenderer* movie) {
    Clear();
    if (!bytes || !movie || size < kHeaderSize)
        return false;
    const uint32_t length = CheckLoadHeader(bytes, size);
    if (length == 0)
        return false;
    // The bytes are borrowed, not copied: they must stay valid until this call returns, when Parse
    // has cleared the pointer.
    m_data = bytes;
    m_length = length;
    return Parse(movie);
}

void KTKLVTReader::Clear() {
    // Swapping with an empty vector gives the memory back, which clear() need not do. m_version is
    // left out of this reset on purpose of its callers: ImportFile asks for it after Parse has
    // already cleared the reader.
    std::vector<uint8_t>().swap(m_buffer);
    m_data = nullptr;
    m_position = m_length = m_tagsStart = 0;
    m_tagStart = m_tagEnd = m_tagLength = m_limit = 0;
    m_exhausted = false;
    m_inSprite = false;
    m_cutShort = false;
    AlignBits();
    m_movie = nullptr;
}

bool KTKLVTReader::Parse(KTRenderer* movie) {
    m_movie = movie;
    m_position = kHeaderSize;
    m_limit = m_length;
    const KTIntRect rect = GetRect();
    const uint16_t rate = GetWord();
    const uint16_t frames = GetWord();
    movie->SetMovieRect(rect);
    movie->SetFrameSize(rect);
    m_tagsStart = m_position;
    movie->SetFrameCount(FrameCountFor(frames, m_length));
    // 8.8 fixed point: only the whole frames per second.
    movie->SetFrameRate(rate >> 8);
    m_position = m_tagsStart;
    ReadTags(m_length);
    // A cut-short tag list is refused rather than taken as an empty or partial movie.
    const bool whole = !m_cutShort;
    Clear();
    return whole;
}

int32_t KTKLVTReader::FrameCountFor(uint16_t count, uint32_t end) const {
    const uint32_t left = end > m_position ? end - m_position : 0;
    // A frame needs a show-frame tag of at least two bytes, so the remaining bytes cap the
    // declared count: 65535 frames with 100 bytes left becomes 50.
    return int32_t(std::min<uint32_t>(count, left / 2));
}

// ---- tags ----------------------------------------------------------------------------------------------

void KTKLVTReader::ReadTags(uint32_t end) {
    // Reads tags up to an end tag or the container's end, whichever comes first. It serves the
    // movie's list and, called again through ReadSprite, a sprite's list.
    while (m_position < end) {
        AlignBits();
        // The previous tag narrowed the limit to its own body, so it is widened again to read the
        // next header. Clearing the flag confines an overrun to the tag in which it happened.
        m_limit = end;
        m_exhausted = false;
        m_tagStart = m_position;
        const uint16_t word = GetWord();
        // The low six bits are the length, with 0x3F announcing a 32-bit length after the word.
        // For example 0x0085 is code 2 with 5 bytes of body.
        uint32_t length = word & 0x3F;
        if (length == 0x3F)
            length = GetDWord();
        // Computed in 64 bits, because a length near 4 GiB would wrap in 32 bits and pass the test
        // against end.
        const uint64_t tagEnd = uint64_t(m_position) + length;
        // A tag header or body reaching past its container: the file is cut short, or its tags overlap.
        if (m_exhausted || tagEnd > end) {
            m_cutShort = true;
            break;
        }
        const uint16_t code = word >> 6;
        m_tagLength = length;
        m_tagEnd = uint32_t(tagEnd);
        m_limit = m_tagEnd;
        switch (code) {
        case kTagShowFrame:
            m_movie->NextFrame();
            break;
        case kTagPlaceObject:
            ReadPlaceObject();
            break;
        case kTagPlaceObject2:
            ReadPlaceObject2();
            break;
        case kTagRemoveObject:
            ReadRemoveObject(true);
            break;
        case kTagRemoveObject2:
            ReadRemoveObject(false);
            break;
        case kTagSetBackgroundColor:
            ReadSetBackgroundColor();
            break;
        case kTagDefineShape:
        case kTagDefineShape2:
            ReadDefineShape(false);
            break;
        case kTagDefineShape3:
            ReadDefineShape(true);
            break;
        case kTagDefineSprite:
            ReadSprite();
            break;
        default:
            break;
        }
        // Moves to the declared end whatever the tag's reader consumed, so unknown tags, unread
        // fields and overruns cannot shift the next tag.
        m_position = uint32_t(tagEnd);
        AlignBits();
        if (code == kTagEnd)
            break;
    }
    m_limit = end;
}

void KTKLVTReader::ReadSprite() {
    // A sprite inside a sprite is skipped.
    if (m_inSprite)
        return;
    const uint16_t id = GetWord();
    const uint16_t frames = GetWord();
    // Tested before BeginSprite, so that each sprite begun is also ended.
    if (m_exhausted)
        return;
    // The nested ReadTags overwrites m_tagEnd. The outer loop is unaffected because it continues
    // from its own local tagEnd.
    const uint32_t end = m_tagEnd;
    m_movie->BeginSprite(id, FrameCountFor(frames, end));
    m_inSprite = true;
    // If the sprite's list is cut short, m_cutShort stays set and Parse refuses the whole movie,
    // even though the outer list is read on.
    ReadTags(end);
    m_inSprite = false;
    m_movie->EndSprite();
}

void KTKLVTReader::ReadPlaceObject() {
    const uint16_t id = GetWord();
    const uint16_t depth = GetWord();
    const KTFixedMatrix matrix = GetMatrix();
    if (m_exhausted)
        return;
    m_movie->AddControlTag(KTRenderPlaceObject(id, depth, matrix), false);
}

void KTKLVTReader::ReadPlaceObject2() {
    // Each flag announces an optional field, and the fields must be read in this order because
    // nothing else marks where one starts. Flags 0x06, for example, mean a character id followed
    // by a matrix.
    const uint8_t flags = GetByte();
    const uint16_t depth = GetWord();
    KTRenderPlaceObject tag(depth);
    if (flags & 0x01)
        tag.SetMove();
    if (flags & 0x02)
        tag.SetCharacter(GetWord());
    if (flags & 0x04)
        tag.SetMatrix(GetMatrix());
    if (flags & 0x08)
        tag.SetColorTransform(GetColorTransform());
    if (flags & 0x10)
        tag.SetRatio(GetWord());
    // The clip depth comes before the name.
    if (flags & 0x40)
        tag.SetClipDepth(GetWord());
    if (flags & 0x20) {
        std::vector<char> name;
        GetText(name);
        tag.SetName(name.data());
    }
    if (m_exhausted)
        return;
    m_movie->AddControlTag(tag, false);
}

void KTKLVTReader::ReadRemoveObject(bool withCharacter) {
    // This form stores a character id before the depth. It is read only to step over it, as the
    // removal goes by depth alone.
    if (withCharacter)
        GetWord();
    const uint16_t depth = GetWord();
    if (m_exhausted)
        return;
    m_movie->AddControlTag(KTRenderRemoveObject(depth), false);
}

void KTKLVTReader::ReadSetBackgroundColor() {
    const uint32_t color = GetColor(false);
    if (!m_exhausted)
        m_movie->SetBackgroundColor(color);
}

// ---- shapes --------------------------------------------------------------------------------------------

void KTKLVTReader::ReadDefineShape(bool alpha) {
    // Definitions belong to the movie's own tag list: the movie makes the root timeline current again
    // when a shape ends, which would move the sprite's later tags.
    if (m_inSprite)
        return;
    const uint16_t id = GetWord();
    const KTIntRect bounds = GetRect();
    if (m_exhausted)
        return;
    // From here on there is no early return: a shape that runs out of data is still ended, keeping
    // the edges read so far.
    m_movie->BeginShape(id, bounds);
    ReadShapeStyles(alpha);
    AlignBits();
    // The widths in bits, 0 to 15, of the style indices in the records that follow. With a width
    // of 0 an index reads as 0 without using any bits.
    m_fillIndexBits = GetBits(4);
    m_lineIndexBits = GetBits(4);
    int32_t penX = 0, penY = 0;
    while (ReadShapeRecord(alpha, penX, penY)) {
    }
    m_movie->EndShape();
}

void KTKLVTReader::ReadShapeStyles(bool alpha) {
    uint32_t fills = GetByte();
    // 0xFF is an escape for a 16-bit count. Numbering starts at 1, so index 0 matches no style in
    // the list.
    if (fills == 0xFF)
        fills = GetWord();
    for (uint32_t number = 1; number <= fills && !m_exhausted; ++number) {
        const uint8_t type = GetByte();
        // The gradient bit is tested before the bitmap bit, and a type with neither is a solid
        // colour: 0x12 is a gradient, 0x41 a bitmap, 0x00 solid.
        if (type & 0x10) {
            KTFillStyleGradient gradient;
            gradient.m_type = type;
            gradient.m_matrix = GetMatrix();
            // The count byte's low four bits give the points; bits 4-7 hold the spread and interpolation
            // modes, which the host's gradient fills have no place for. The movie's gradient holds eight
            // points: the rest are read and dropped.
            const uint8_t points = GetByte() & 0x0F;
            for (uint32_t k = 0; k < points && !m_exhausted; ++k) {
                const uint8_t ratio = GetByte();
                const uint32_t color = GetColor(alpha);
                gradient.AddPoint(ratio, KTColorRGBA(color));
            }
            // A gradient with missing points is dropped whole instead of being added with invented
            // zeros.
            if (m_exhausted)
                break;
            gradient.UpdateTransparency();
            m_movie->AddShapeFillStyle(int32_t(number), gradient);
        } else if (type & 0x40) {
            // Bitmap fills: no style for this number.
            GetWord();
            // The matrix is read only to move past it; otherwise the next style would start in the
            // middle of this one.
            GetMatrix();
        } else {
            KTFillStyleColor solid(GetColor(alpha));
            if (m_exhausted)
                break;
            solid.UpdateTransparency();
            m_movie->AddShapeFillStyle(int32_t(number), solid);
        }
    }
    uint32_t lines = GetByte();
    if (lines == 0xFF)
        lines = GetWord();
    for (uint32_t number = 1; number <= lines && !m_exhausted; ++number) {
        const uint16_t width = GetWord();
        KTLineStyle line(GetColor(alpha), width);
        if (m_exhausted)
            break;
        line.UpdateTransparency();
        m_movie->AddShapeLineStyle(int32_t(number), line);
    }
}

// Reads one record and returns true while more may follow. A first bit of 0 means a change of pen
// or styles, 1 means an edge; a change with no flags ends the shape.
bool KTKLVTReader::ReadShapeRecord(bool alpha, int32_t& penX, int32_t& penY) {
    if (m_exhausted)
        return false;
    if (GetBits(1) == 0) {
        const uint32_t flags = GetBits(5);
        if (flags == 0 || m_exhausted)
            return false;
        if (flags & 0x01) {
            const int n = int(GetBits(5));
            // A move sets an absolute position, unlike the edges below, whose deltas add to the
            // pen.
            penX = GetSignedBits(n);
            penY = GetSignedBits(n);
        }
        if (flags & 0x02)
            m_movie->SelectShapeFillStyle(0, int32_t(GetBits(int(m_fillIndexBits))), false);
        if (flags & 0x04)
            m_movie->SelectShapeFillStyle(1, int32_t(GetBits(int(m_fillIndexBits))), false);
        if (flags & 0x08)
            m_movie->SelectShapeLineStyle(int32_t(GetBits(int(m_lineIndexBits))), false);
        if (flags & 0x10) {
            // The selections above still used the old index widths. The new lists bring their own,
            // which apply from the next record on.
            ReadShapeStyles(alpha);
            AlignBits();
            m_fillIndexBits = GetBits(4);
            m_lineIndexBits = GetBits(4);
        }
        return !m_exhausted;
    }
    const bool straight = GetBits(1) != 0;
    // The stored four bits are two less than the width, so deltas take 2 to 17 bits.
    const int n = int(GetBits(4)) + 2;
    KTIntPoint end(penX, penY), control;
    bool curved = false;
    if (straight) {
        // A set bit means both deltas follow. Otherwise one more bit picks a vertical (1) or
        // horizontal (0) line, which stores a single delta.
        if (GetBits(1)) {
            const int32_t dx = GetSignedBits(n);
            const int32_t dy = GetSignedBits(n);
            end = KTIntPoint(Add(penX, dx), Add(penY, dy));
        } else if (GetBits(1)) {
            end.y = Add(penY, GetSignedBits(n));
        } else {
            end.x = Add(penX, GetSignedBits(n));
        }
    } else {
        const int32_t cdx = GetSignedBits(n);
        const int32_t cdy = GetSignedBits(n);
        const int32_t adx = GetSignedBits(n);
        const int32_t ady = GetSignedBits(n);
        // The deltas chain: the control point is relative to the pen and the end is relative to
        // the control point. From (100,100), deltas (20,0) and (0,20) give control (120,100) and
        // end (120,120).
        control = KTIntPoint(Add(penX, cdx), Add(penY, cdy));
        end = KTIntPoint(Add(control.x, adx), Add(control.y, ady));
        curved = true;
    }
    // Checked before anything is added, since the zeros from an overrun would otherwise form a
    // false edge.
    if (m_exhausted)
        return false;
    KTRenderEdge edge;
    edge.m_start = uint32_t(m_movie->AddShapePoint(KTIntPoint(penX, penY)));
    edge.m_end = uint32_t(m_movie->AddShapePoint(end));
    // -1 marks a straight edge; otherwise this is the index of the control point.
    edge.m_control = curved ? m_movie->AddShapePoint(control) : -1;
    m_movie->AddShapeStyledEdge(edge);
    penX = end.x;
    penY = end.y;
    return true;
}

// ---- fields --------------------------------------------------------------------------------------------

uint8_t KTKLVTReader::GetByte() {
    // Byte fields start on a byte boundary, so leftover bits of the current byte are discarded
    // first.
    AlignBits();
    if (m_position >= m_limit) {
        m_exhausted = true;
        return 0;
    }
    return m_data[m_position++];
}

uint16_t KTKLVTReader::GetWord() {
    // The low byte needs its own statement: the operands of | have no fixed order of evaluation,
    // so two reads in one expression could swap.
    const uint16_t low = GetByte();
    return uint16_t(low | GetByte() << 8);
}

uint32_t KTKLVTReader::GetDWord() {
    const uint32_t low = GetWord();
    return low | uint32_t(GetWord()) << 16;
}

// Takes bits from the highest of each byte down, across bytes where needed. With the byte 0xB4, a
// read of 3 bits gives 5 and the next 5 bits give 20. Running out part-way returns 0, not the bits
// gathered so far.
uint32_t KTKLVTReader::GetBits(int n) {
    uint32_t value = 0;
    while (n > 0) {
        if (m_bitCount == 0) {
            if (m_position >= m_limit) {
                m_exhausted = true;
                return 0;
            }
            m_bitBuffer = m_data[m_position++];
            m_bitCount = 8;
        }
        const int take = std::min(n, int(m_bitCount));
        const uint32_t bits = (m_bitBuffer >> (m_bitCount - uint32_t(take))) & ((1u << take) - 1);
        value = (value << take) | bits;
        m_bitCount -= uint32_t(take);
        n -= take;
    }
    return value;
}

int32_t KTKLVTReader::GetSignedBits(int n) {
    uint32_t value = GetBits(n);
    // Copies the top bit of the field upwards: the five bits 11101 read as 29 and become -3.
    // Widths 0 and 32 are kept out because the shifts would be undefined for them.
    if (n > 0 && n < 32 && (value >> (n - 1)) & 1)
        value |= ~0u << n;
    return int32_t(value);
}

KTIntRect KTKLVTReader::GetRect() {
    AlignBits();
    const int n = int(GetBits(5));
    const int32_t xmin = GetSignedBits(n);
    const int32_t xmax = GetSignedBits(n);
    const int32_t ymin = GetSignedBits(n);
    const int32_t ymax = GetSignedBits(n);
    // The file stores both x values before both y values, while the constructor takes the two
    // minimums first.
    return KTIntRect(xmin, ymin, xmax, ymax);
}

KTFixedMatrix KTKLVTReader::GetMatrix() {
    AlignBits();
    KTFixedMatrix m;
    // The a/d and b/c pairs are optional, each behind its own bit, and keep the KTFixedMatrix
    // defaults when absent. The translation has no such bit; a width of 0 makes it zero.
    if (GetBits(1)) {
        const int n = int(GetBits(5));
        m.m_a = GetSignedBits(n);
        m.m_d = GetSignedBits(n);
    }
    if (GetBits(1)) {
        const int n = int(GetBits(5));
        m.m_b = GetSignedBits(n);
        m.m_c = GetSignedBits(n);
    }
    const int n = int(GetBits(5));
    m.m_tx = GetSignedBits(n);
    m.m_ty = GetSignedBits(n);
    return m;
}

KTColorTransform KTKLVTReader::GetColorTransform() {
    AlignBits();
    KTColorTransform cx;
    // The add flag comes first, yet the multiply terms precede the add terms in the data, so both
    // flags must be read before either group.
    const bool add = GetBits(1) != 0;
    const bool multiply = GetBits(1) != 0;
    const int n = int(GetBits(4));
    if (multiply) {
        cx.m_redMultiply = GetSignedBits(n);
        cx.m_greenMultiply = GetSignedBits(n);
        cx.m_blueMultiply = GetSignedBits(n);
        cx.m_alphaMultiply = GetSignedBits(n);
    }
    if (add) {
        cx.m_redAdd = GetSignedBits(n);
        cx.m_greenAdd = GetSignedBits(n);
        cx.m_blueAdd = GetSignedBits(n);
        cx.m_alphaAdd = GetSignedBits(n);
    }
    return cx;
}

uint32_t KTKLVTReader::GetColor(bool alpha) {
    const uint32_t red = GetByte();
    const uint32_t green = GetByte();
    const uint32_t blue = GetByte();
    const uint32_t a = alpha ? GetByte() : 255;
    // Packed with red in the top byte and alpha in the lowest: an opaque 255, 128, 0 gives
    // 0xFF8000FF.
    return red << 24 | green << 16 | blue << 8 | a;
}

void KTKLVTReader::GetText(std::vector<char>& text) {
    text.clear();
    while (true) {
        const char c = char(GetByte());
        if (m_exhausted || c == 0)
            break;
        text.push_back(c);
    }
    // Added even when the text is empty or cut off, so data() is a terminated string for the
    // caller.
    text.push_back(0);
}
