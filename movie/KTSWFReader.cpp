/*
 * Turns a Shockwave Flash movie, from a file or from memory, into calls on a KTRenderer's build
 * interface. ReadFile and ReadMemory hand the bytes to Read, which checks the header, inflates a
 * compressed body, sets up the movie and starts ReadTags; that loop gives each tag to the handler
 * that knows its code and recurses for sprites. The reading helpers share one cursor (m_position,
 * the leftover bits in m_bitBuffer, and m_limit, which ReadTags narrows to the current tag).
 * Errors travel as a thrown Failure, which ReadTags turns into a skipped tag or Read into m_error.
 * Finish then closes what is still open and clears the reading state.
 */
#include "movie/KTSWFReader.h"

#include "movie/JPEGGlue.h"
#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Pen arithmetic on values from the file wraps instead of overflowing.
int32_t Add(int32_t a, int32_t b) {
    // Unsigned sums are taken modulo 2^32, whereas signed overflow would be undefined: 2147483647
    // + 1 becomes -2147483648.
    return int32_t(uint32_t(a) + uint32_t(b));
}

} // namespace

// This decoder lives as long as the reader, because the tables loaded into it by a JPEG tables tag
// serve the code 6 bitmaps that come later.
KTSWFReader::KTSWFReader() {
    m_jpeg = new KTJPEGDecoder();
    // When creation fails the object stays allocated, so its users test the created flag and not
    // the pointer.
    if (!JPEGCreateDecoder(*m_jpeg))
        JPEGDestroyDecoder(*m_jpeg);
}

KTSWFReader::~KTSWFReader() {
    JPEGDestroyDecoder(*m_jpeg);
    delete m_jpeg;
}

// Arguments are evaluated before the trace is tested, so a call such as Print("...", Word()) moves
// the cursor whether or not a trace is open.
void KTSWFReader::Print(const char* format, ...) {
    if (!m_trace)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(m_trace, format, args);
    va_end(args);
}

// Leaves by throwing, so a caller must release what it holds (such as a zlib stream) beforehand or
// through a destructor. The wholeFile flag is not touched here; ReadShape builds its own Failure
// when it needs that flag set.
void KTSWFReader::Fail(const char* format, ...) {
    Failure f;
    va_list args;
    va_start(args, format);
    f.message.FormatV(format, args);
    va_end(args);
    throw f;
}

// Reading.

void KTSWFReader::Need(uint32_t bytes) {
    // The position is compared first so that the subtraction cannot wrap, and the sum m_position +
    // bytes is avoided because a 32-bit length from the file could wrap it. With position 100 and
    // limit 102, a request for 4 bytes finds 2 and fails.
    if (m_position > m_limit || m_limit - m_position < bytes) {
        // The limit equals the file length while the header or a root tag's own header is read,
        // and also inside a tag that runs to the very end of the file; in those cases the message
        // speaks of the file.
        if (m_limit == m_fileLength)
            Fail("the file ends at offset 0x%x in the middle of a value", m_position);
        Fail("the tag at offset 0x%x ends before its data does", m_tagStart);
    }
}

uint8_t KTSWFReader::Byte() {
    Align();
    Need(1);
    return m_data[m_position++];
}

uint16_t KTSWFReader::Word() {
    Align();
    Need(2);
    // The low byte comes first: 34 12 gives 0x1234.
    const uint16_t v = uint16_t(m_data[m_position] | m_data[m_position + 1] << 8);
    m_position += 2;
    return v;
}

uint32_t KTSWFReader::DWord() {
    Align();
    Need(4);
    const uint8_t* p = m_data + m_position;
    m_position += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Takes bits from the top of each byte downwards and keeps the unused ones for the next call. From
// the byte 0xB0 (10110000), Bits(3) gives 5 and a following Bits(2) gives 2. A width of zero reads
// nothing and gives 0.
uint32_t KTSWFReader::Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        if (m_bitCount == 0) {
            Need(1);
            m_bitBuffer = m_data[m_position++];
            m_bitCount = 8;
        }
        // m_position already stands after the byte being consumed, so code that asks how many
        // whole bytes remain need not count the partly used one.
        --m_bitCount;
        v = v << 1 | ((m_bitBuffer >> m_bitCount) & 1);
    }
    return v;
}

int32_t KTSWFReader::SignedBits(int n) {
    if (n <= 0)
        return 0;
    uint32_t v = Bits(n);
    // Copies the sign bit into the higher bits. For n = 5 and v = 30 (11110), bit 4 is set, OR
    // with 0xFFFFFFE0 gives 0xFFFFFFFE, and the result is -2. A full 32-bit value needs no
    // extension, and shifting by 32 would be undefined.
    if (n < 32 && (v & (1u << (n - 1))))
        v |= ~0u << n;
    return int32_t(v);
}

KTString KTSWFReader::String() {
    Align();
    const uint32_t start = m_position;
    while (true) {
        // Checking byte by byte makes a string without its terminating zero fail at the limit
        // instead of running into the next tag.
        Need(1);
        if (m_data[m_position++] == 0)
            break;
    }
    // The terminator is consumed but not counted: a two-letter string starting at 10 leaves the
    // position at 13, and 13 - 1 - 10 is 2.
    return KTString(reinterpret_cast<const char*>(m_data + start), int(m_position - 1 - start));
}

// The sides are stored x first, then y, in one common width, and must be read in that order. A
// width of 0 gives a rectangle of zeros.
KTIntRect KTSWFReader::Rect() {
    Align();
    const int n = int(Bits(5));
    KTIntRect r;
    r.xmin = SignedBits(n);
    r.xmax = SignedBits(n);
    r.ymin = SignedBits(n);
    r.ymax = SignedBits(n);
    return r;
}

// Scale and skew are optional pairs, each with a flag and a width of its own; a missing pair
// leaves what the KTFixedMatrix constructor set. The translation has no flag, but a width of 0
// makes it zero.
KTFixedMatrix KTSWFReader::Matrix() {
    Align();
    KTFixedMatrix m;
    if (Bits(1)) {
        const int n = int(Bits(5));
        m.m_a = SignedBits(n);
        m.m_d = SignedBits(n);
    }
    if (Bits(1)) {
        const int n = int(Bits(5));
        m.m_b = SignedBits(n);
        m.m_c = SignedBits(n);
    }
    const int n = int(Bits(5));
    m.m_tx = SignedBits(n);
    m.m_ty = SignedBits(n);
    return m;
}

KTColorTransform KTSWFReader::ColorTransform(bool alpha) {
    Align();
    KTColorTransform cx;
    // The add flag comes before the multiply flag, yet the multiply values come before the add
    // values, so the two blocks below cannot be swapped.
    const bool add = Bits(1) != 0;
    const bool multiply = Bits(1) != 0;
    // Four bits give a width of at most 15, so the signed values fit in int16_t.
    const int n = int(Bits(4));
    if (multiply) {
        cx.m_redMultiply = int16_t(SignedBits(n));
        cx.m_greenMultiply = int16_t(SignedBits(n));
        cx.m_blueMultiply = int16_t(SignedBits(n));
        if (alpha)
            cx.m_alphaMultiply = int16_t(SignedBits(n));
    }
    if (add) {
        cx.m_redAdd = int16_t(SignedBits(n));
        cx.m_greenAdd = int16_t(SignedBits(n));
        cx.m_blueAdd = int16_t(SignedBits(n));
        if (alpha)
            cx.m_alphaAdd = int16_t(SignedBits(n));
    }
    // Must follow the last change to the fields, since the flag describes their values.
    cx.UpdateIdentityFlag();
    return cx;
}

uint32_t KTSWFReader::Color(bool alpha) {
    // The three reads are separate declarators and so happen in file order; as operands of one
    // expression their order would be unspecified. FF 80 00 without alpha gives 0xFF8000FF.
    const uint32_t r = Byte(), g = Byte(), b = Byte();
    const uint32_t a = alpha ? Byte() : 0xFF;
    return r << 24 | g << 16 | b << 8 | a;
}

// Reading a whole file.

int KTSWFReader::ReadFile(const char* path, KTRenderer* movie) {
    m_error.Empty();
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        Print("ERROR: Can't open file %s\n", path ? path : "");
        m_error.Format("Can't open file %s", path ? path : "");
        return 0;
    }
    uint8_t header[8];
    if (std::fread(header, 1, 8, file) != 8) {
        std::fclose(file);
        Print("ERROR: Can't read the header of file %s\n", path);
        m_error.Format("Can't read the header of file %s", path);
        return 0;
    }
    // No more than the header's length asks for (compressed data may be slightly longer than its
    // result); nothing for a file that is no movie.
    const uint64_t length = uint64_t(header[4]) | uint64_t(header[5]) << 8 | uint64_t(header[6]) << 16 |
                            uint64_t(header[7]) << 24;
    const bool known = (header[1] == 'W' && header[2] == 'S' && (header[0] == 'F' || header[0] == 'C')) ||
                       (header[0] == 'T' && header[1] == 'V' && header[2] == 'L');
    // For a header length of 10000 a compressed file may supply up to 10000 + 100 + 1024 = 11124
    // bytes, any other kind 9992. With 0 nothing more is read, and Read then reports why the
    // header is refused.
    uint64_t wanted = !known || length < 8 || length > kMaxFileLength ? 0
                      : header[0] == 'C'                              ? length + length / 100 + 1024
                                                                      : length - 8;
    std::vector<uint8_t> rest;
    uint8_t chunk[65536];
    size_t got;
    // The vector grows with what the file really delivers, so a short file with a large length in
    // its header does not cause a large allocation here.
    while (wanted > 0 &&
           (got = std::fread(chunk, 1, size_t(std::min<uint64_t>(sizeof chunk, wanted)), file)) > 0) {
        rest.insert(rest.end(), chunk, chunk + got);
        wanted -= got;
    }
    std::fclose(file);
    // Header and body are joined into one block so that Read can use it in place; the block
    // outlives the call, and Finish drops the pointer to it.
    std::vector<uint8_t> whole(header, header + 8);
    whole.insert(whole.end(), rest.begin(), rest.end());
    m_movie = movie;
    return Read(whole.data(), whole.data() + 8, whole.size() - 8, header[0] == 'C', true);
}

// Unlike ReadFile this leaves the movie's view rectangle alone (setView is false), so the limit on
// view pixels is not applied either. The bytes must stay valid until the call returns.
int KTSWFReader::ReadMemory(const uint8_t* bytes, size_t size, KTRenderer* movie) {
    m_error.Empty();
    m_movie = movie;
    if (!bytes || size < 8) {
        Print("ERROR: Can't read the header of the movie in memory\n");
        m_error = "Can't read the header of the movie in memory";
        return 0;
    }
    return Read(bytes, bytes + 8, size - 8, bytes[0] == 'C', false);
}

// Fills m_buffer from offset 8, leaving room for the header that Read copies in front. Offsets in
// the inflated data therefore agree with those of an uncompressed movie, where tags are also
// counted from the header's first byte.
void KTSWFReader::Inflate(const uint8_t* in, size_t inSize, uint32_t capacity) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        Fail("the compressed data cannot be inflated");
    // One buffer of the length the header gives (bounded by kMaxFileLength), filled in place.
    m_buffer.assign(size_t(capacity) + 8, 0);
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(inSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : inSize);
    z.next_out = m_buffer.data() + 8;
    z.avail_out = capacity;
    int status = Z_OK;
    // Ends when the output is full, the stream ends or zlib reports an error. Data beyond the
    // length in the header is left uninflated.
    while (status == Z_OK && z.avail_out > 0) {
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    const size_t got = capacity - z.avail_out;
    // Released before the checks below, because Fail throws and would otherwise leak zlib's state.
    inflateEnd(&z);
    // Input that stops too early shows up here: once it is used up, the next call makes no
    // progress and returns Z_BUF_ERROR with the output unfilled. The check after this one catches
    // a stream that ended properly but was shorter than the header promised.
    if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && got == capacity))
        Fail("the compressed data is corrupt (zlib error %d)", status);
    if (got < capacity)
        Fail("the compressed data holds %zu bytes, fewer than the %u the header gives", got, capacity);
}

// Common path of both entry points. Expects m_movie to be set and at least 8 bytes at header;
// whether it succeeds or fails in a Failure, it goes through Finish, which clears m_movie again.
int KTSWFReader::Read(const uint8_t* header, const uint8_t* body, size_t bodySize, bool compressed,
                      bool setView) {
    int result = 0;
    m_skippedTags = 0;
    m_skipNote.Empty();
    try {
        Print("----- Reading the file header -----\n");
        if (header[1] != 'W' || header[2] != 'S' || (header[0] != 'F' && header[0] != 'C')) {
            if (!(header[0] == 'T' && header[1] == 'V' && header[2] == 'L'))
                Fail("Illegal Header - not a Shockwave Flash File");
        }
        Print("%s\n", header[0] == 'F' ? "FWS" : header[0] == 'C' ? "CWS" : "TVL");
        m_version = header[3];
        m_fileLength = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                       uint32_t(header[7]) << 24;
        Print("File version \t%u\n", unsigned(m_version));
        Print("File size \t%u\n", m_fileLength);
        // Comes before the subtractions of 8 below, which would wrap for a smaller length.
        if (m_fileLength < 21)
            Fail("file size is too short");
        if (m_fileLength > kMaxFileLength)
            Fail("the movie is %u bytes long; movies of more than %u bytes are not read", m_fileLength,
                 kMaxFileLength);
        if (compressed) {
            Inflate(body, bodySize, m_fileLength - 8);
            // The first 8 bytes of the buffer were left as zeros by Inflate; with the header in
            // place m_data is one movie image indexed from its start.
            std::memcpy(m_buffer.data(), header, 8);
            m_data = m_buffer.data();
        } else {
            // Extra bytes after the stated length are tolerated, since m_limit later stops at
            // m_fileLength.
            if (bodySize < size_t(m_fileLength) - 8)
                Fail("the file holds %zu bytes, fewer than the %u its header gives", bodySize + 8,
                     m_fileLength);
            // Both callers pass header + 8, so their data is read in place and not copied; the
            // buffer is filled only for a body stored elsewhere.
            if (body != header + 8) {
                m_buffer.assign(header, header + 8);
                m_buffer.insert(m_buffer.end(), body, body + (m_fileLength - 8));
                m_data = m_buffer.data();
            } else {
                m_data = header;
            }
        }
        m_position = 8;
        m_limit = m_fileLength;
        m_bitCount = 0;
        const KTIntRect rect = Rect();
        Print("Movie width \t%u\n", unsigned((int64_t(rect.xmax) - rect.xmin) / 20));
        Print("Movie height \t%u\n", unsigned((int64_t(rect.ymax) - rect.ymin) / 20));
        // The frame rate is an 8.8 fixed-point number with its fraction byte first. The fraction
        // is dropped: 80 0C means 12.5 and is taken as 12.
        Byte();
        const uint32_t rate = Byte();
        Print("Frame rate \t%u\n", rate);
        const uint32_t count = Word();
        Print("Frame count \t%u\n", count);
        const int32_t frames = FrameCountFor(count, m_fileLength, "the movie");

        // Twenty twips make a pixel, so a width of 11000 twips gives a view of 550. The division
        // truncates toward zero.
        const KTIntRect view(rect.xmin / 20, rect.ymin / 20, rect.xmax / 20, rect.ymax / 20);
        const int64_t viewWidth = int64_t(view.xmax) - view.xmin, viewHeight = int64_t(view.ymax) - view.ymin;
        // Checked before the first setter, so that a frame too large to show is refused with the
        // movie's settings still as they were.
        if (setView && (viewWidth < 0 || viewHeight < 0 || viewWidth * viewHeight > KTRenderer::kMaxViewPixels))
            Fail("the frame of %lld x %lld pixels is too large to show (a view holds at most %lld pixels)",
                 (long long)viewWidth, (long long)viewHeight, (long long)KTRenderer::kMaxViewPixels);

        m_movie->SetMovieRect(rect);
        m_movie->SetFrameSize(rect);
        if (setView && !m_movie->SetViewRect(view))
            Fail("the view of the movie's frame cannot be made");
        m_movie->SetFrameCount(frames);
        m_movie->SetFrameRate(int32_t(rate));
        m_firstTag = m_position;
        Print("\n----- Reading movie details -----\n");
        if (m_trace)
            std::fflush(m_trace);
        m_spriteDepth = 0;
        m_openSprites = 0;
        ReadTags(false, 0, m_fileLength);
        Print("\n***** Finished Dumping SWF File Information *****\n");
        result = 1;
    } catch (const Failure& f) {
        m_error = f.message;
        Print("ERROR: %s\n", f.message.GetString());
        result = 0;
    }
    // Runs after success and after a caught Failure alike. m_error, m_skippedTags and m_skipNote
    // are left standing for the caller to read.
    Finish(m_movie);
    return result;
}

// Frees the data, clears the state and leaves the movie building its root timeline.
void KTSWFReader::Finish(KTRenderer* movie) {
    if (movie) {
        // An End call made in another build state does nothing, so these can be made without
        // knowing where the reading stopped.
        movie->EndShape();
        movie->EndBitmap();
        movie->EndSprite();
    }
    m_buffer.clear();
    // clear alone keeps the capacity; this asks the vector to give the memory of a large movie
    // back.
    m_buffer.shrink_to_fit();
    m_data = nullptr;
    m_position = m_fileLength = m_firstTag = m_limit = 0;
    m_tagStart = m_tagEnd = m_tagLength = 0;
    m_bitCount = 0;
    m_bitBuffer = 0;
    m_fillBits = m_lineBits = 0;
    m_spriteDepth = 0;
    m_openSprites = 0;
    m_movie = nullptr;
}

// Limits the frame count claimed by the file to what the remaining data could hold. A ShowFrame
// tag takes at least 2 bytes, so from position 21 to end 1021 there is room for 500 frames, and a
// claim of 60000 is cut to 500 before the movie creates them.
int32_t KTSWFReader::FrameCountFor(uint32_t count, uint32_t end, const char* what) {
    const uint32_t most = m_position < end ? (end - m_position) / 2 : 0;
    if (count > most) {
        Print("NOTE: %s claims %u frames; its data holds at most %u\n", what, count, most);
        return int32_t(most);
    }
    return int32_t(count);
}

// Tags.

void KTSWFReader::ReadTags(bool sprite, int depth, uint32_t end) {
    const int indentLength = depth < kMaxSpriteNesting ? depth : kMaxSpriteNesting;
    char indent[kMaxSpriteNesting + 1];
    std::memset(indent, '\t', size_t(indentLength));
    indent[indentLength] = 0;
    // m_indent is shared with the handlers, and a nested list overwrites it. The local copy lets
    // this level put its own indentation back.
    std::memcpy(m_indent, indent, sizeof indent);

    if (sprite) {
        const uint16_t id = Word();
        const uint16_t count = Word();
        m_movie->BeginSprite(id, FrameCountFor(count, end, "a sprite"));
        // Counts sprites begun but not ended, so that the error path knows how many to close.
        ++m_openSprites;
        Print("%stagDefineSprite \ttagid %-5u \tframe count %-5u\n", indent, unsigned(id), unsigned(count));
    } else {
        Print("\n%s<----- dumping frame %d file offset 0x%04x ----->\n", indent, 0, m_position);
        m_position = m_firstTag;
    }
    int frame = 0;
    while (true) {
        std::memcpy(m_indent, indent, sizeof indent);
        if (m_position >= end)
            return; // no End tag: the data ends the list
        // The previous tag narrowed the limit to its own end; it is widened to the list here so
        // that the next tag header can be read.
        m_limit = end;
        m_tagStart = m_position;
        const uint16_t raw = Word();
        // The upper 10 bits are the code and the lower 6 the length: 0x0243 is code 9 with 3
        // bytes. A length of 63 says that the real one follows in 32 bits.
        const uint16_t code = raw >> 6;
        uint32_t length = raw & 0x3F;
        if (length == 63) {
            length = DWord();
            Print("\nGetTag: long tag: raw-code: %04x len: 0x%08x\n", unsigned(raw), length);
        }
        // The reads above kept m_position within end, so the subtraction cannot wrap, and a length
        // that passes cannot make m_tagEnd wrap. This check and the header reads lie outside the
        // try below: in the root list their failure ends the read, while in a sprite's list the
        // enclosing ReadTags catches it and skips the rest of that sprite.
        if (length > end - m_position)
            Fail("tag 0x%02x at offset 0x%x is %u bytes long but its %s ends %u bytes after its header", code,
                 m_tagStart, length, sprite ? "sprite" : "file", end - m_position);
        m_tagLength = length;
        m_tagEnd = m_position + length;
        // From here a handler that reads past its tag fails in Need instead of taking bytes of the
        // next one.
        m_limit = m_tagEnd;
        Print("%sTag: 0x%02x: 0x%02x len: 0x%02x: ", indent, m_tagStart, unsigned(code), length);
        // A tag that does not parse is skipped within its length: what it began is ended and reading
        // goes on with the next tag. Only a broken tag header or length ends the read.
        const uint32_t tagStart = m_tagStart, tagEnd = m_tagEnd;
        // The sprites open before this tag. Only those begun by the tag itself are closed if it
        // fails, so a broken shape inside a sprite does not end the sprite.
        const int openSprites = m_openSprites;
        try {
            if (code == 0) {
                Print("%stagEnd\n", indent);
                m_position = m_tagEnd;
                return;
            }
            // The handlers are tried in turn until one knows the code and returns true. One that
            // returns false has read nothing, so the cursor still stands at the tag's data for the
            // next.
            if (!ReadFrameTag(code, frame) && !ReadDefinitionTag(code) && !ReadBitmapTag(code) &&
                !ReadSpriteTag(code, depth, tagEnd) && !ReadMovieTag(code))
                Print("%s   ***************   Unknown Tag   ****************\n", indent);
        } catch (const Failure& f) {
            // Set for a shape beyond the drawing limit; rethrown through every nested list until
            // Read catches it, so the whole movie fails.
            if (f.wholeFile)
                throw;
            m_movie->EndShape();
            m_movie->EndBitmap();
            // With one sprite open before the tag and three now, two are ended. What had been
            // added to them by then is not taken back.
            while (m_openSprites > openSprites) {
                m_movie->EndSprite();
                --m_openSprites;
            }
            ++m_skippedTags;
            // Holds the latest note only, while m_skippedTags counts them all.
            m_skipNote.Format("tag 0x%02x at offset 0x%x skipped: %s", unsigned(code), tagStart,
                              f.message.GetString());
            Print("\n%sNOTE: %s\n", indent, m_skipNote.GetString());
        }
        std::memcpy(m_indent, indent, sizeof indent);
        // A nested ReadTags has moved these members on to its own tags, so they are set back from
        // the locals.
        m_tagStart = tagStart;
        m_tagEnd = tagEnd;
        // Sets the position by the tag's length and not by what the handler consumed, so handlers
        // may leave data unread. Clearing the bit count keeps their leftover bits out of the next
        // tag.
        m_position = tagEnd;
        m_bitCount = 0;
    }
}

// Frame and display-list tags: frames, labels, placing and removing objects.
bool KTSWFReader::ReadFrameTag(uint16_t code, int& frame) {
    switch (code) {
    case 1:
        Print("%stagShowFrame\n", m_indent);
        Print("\n%s<----- dumping frame %d file offset 0x%04x ----->\n", m_indent, frame + 1, m_tagEnd);
        m_movie->NextFrame();
        ++frame;
        return true;
    case 4:
        ReadPlaceObject();
        return true;
    case 26:
        ReadPlaceObject2();
        return true;
    case 5: {
        // The id must be read to reach the depth, but removal goes by depth alone.
        const uint16_t id = Word();
        const uint16_t d = Word();
        Print("%stagRemoveObject \ttagid %-5u depth %-5u\n", m_indent, unsigned(id), unsigned(d));
        m_movie->AddControlTag(KTRenderRemoveObject(d), false);
        return true;
    }
    case 28: {
        const uint16_t d = Word();
        Print("%stagRemoveObject2 depth %-5u\n", m_indent, unsigned(d));
        m_movie->AddControlTag(KTRenderRemoveObject(d), false);
        return true;
    }
    case 43: {
        const KTString label = String();
        m_movie->SetFrameLabel(label);
        Print("%stagFrameLabel label \"%s\"\n", m_indent, label.GetString());
        return true;
    }
    default:
        return false;
    }
}

// Shape and other character definitions.
bool KTSWFReader::ReadDefinitionTag(uint16_t code) {
    switch (code) {
    // Codes 2 and 22 differ only in the trace here; code 32 stores colours with alpha, which
    // changes the size of every colour read in the shape.
    case 2:
        ReadShape(false);
        return true;
    case 22:
        Print("%stagDefineShape2 -> ", m_indent);
        ReadShape(false);
        return true;
    case 32:
        Print("%stagDefineShape3: -> ", m_indent);
        ReadShape(true);
        return true;
    case 3:
        Print("%stagFreeCharacter \ttagid %-5u\n", m_indent, unsigned(Word()));
        return true;
    // Only the tag's name is traced; its contents are passed over when ReadTags moves to the tag's
    // end.
    case 37:
        Print("%stagDefineEditText\n", m_indent);
        return true;
    case 38:
        Print("%stagDefineMouseTarget\n", m_indent);
        return true;
    case 40: {
        const uint16_t id = Word();
        const KTString name = String();
        m_movie->SetCharacterName(name, id);
        Print("%stagNameCharacter \ttagid %-5u label '%s'\n", m_indent, unsigned(id), name.GetString());
        return true;
    }
    default:
        return false;
    }
}

// Bitmap definitions and the shared JPEG tables.
bool KTSWFReader::ReadBitmapTag(uint16_t code) {
    switch (code) {
    case 6:
    case 21:
    case 35:
        ReadBits(code);
        return true;
    case 8:
        ReadJPEGTables();
        return true;
    case 20:
    case 36:
        // No bitmap definition is made for these tags, just a trace line. The length test keeps a
        // tag without room for an id from failing merely to print it.
        Print("%stagDefineBitsLossless tagid %-5u\n", m_indent, m_tagLength >= 2 ? unsigned(Word()) : 0u);
        return true;
    default:
        return false;
    }
}

// A sprite: its own list of tags up to the sprite tag's end.
bool KTSWFReader::ReadSpriteTag(uint16_t code, int depth, uint32_t tagEnd) {
    if (code != 39)
        return false;
    // Bounds the recursion between this method and ReadTags. The root list is depth 0, so sprites
    // may stand at depths 1 to kMaxSpriteNesting.
    if (depth + 1 > kMaxSpriteNesting)
        Fail("sprites nest deeper than %d levels at offset 0x%x", kMaxSpriteNesting, m_tagStart);
    ReadTags(true, depth + 1, tagEnd);
    // Pairs with the BeginSprite in ReadTags. When the nested list throws, these two lines are not
    // reached, and the catch block in ReadTags does the same work from m_openSprites.
    m_movie->EndSprite();
    --m_openSprites;
    return true;
}

// Tags about the whole movie.
bool KTSWFReader::ReadMovieTag(uint16_t code) {
    switch (code) {
    case 9: {
        const uint32_t r = Byte(), g = Byte(), b = Byte();
        // The tag stores no alpha, so the colour is made opaque: FF FF FF gives 0xFFFFFFFF.
        const uint32_t color = r << 24 | g << 16 | b << 8 | 0xFF;
        m_movie->SetBackgroundColor(color);
        Print("%stagSetBackgroundColor \tRGB_HEX %06x\n", m_indent, color);
        return true;
    }
    case 24:
        Print("%stagProtect\n", m_indent);
        return true;
    case 56:
        Print("%stagParseExportAssets\n", m_indent);
        return true;
    case 57:
        Print("%stagParseImportAssets\n", m_indent);
        return true;
    case 58:
        Print("%stagParseEnableDebugger\n", m_indent);
        return true;
    case 1023:
        Print("%stagParseDefineBitsPtr\n", m_indent);
        return true;
    default:
        return false;
    }
}

void KTSWFReader::DumpMatrix(const KTFixedMatrix& m) {
    // Scale and skew are 16.16 fixed point, so 98304 prints as 1.500; the translation is in twips
    // and prints in pixels.
    Print("%s\t[%5.3f   %5.3f]\n", m_indent, m.m_a / 65536.0, m.m_b / 65536.0);
    Print("%s\t[%5.3f   %5.3f]\n", m_indent, m.m_c / 65536.0, m.m_d / 65536.0);
    Print("%s\t[%5.3f   %5.3f]\n", m_indent, m.m_tx / 20.0, m.m_ty / 20.0);
}

void KTSWFReader::DumpColorTransform(const KTColorTransform& cx) {
    Print("%sCXFORM:\n", m_indent);
    Print("%sAlpha:  mul:%04u  add:%04u\n", m_indent, unsigned(cx.m_alphaMultiply), unsigned(cx.m_alphaAdd));
    Print("%sRed:    mul:%04u  add:%04u\n", m_indent, unsigned(cx.m_redMultiply), unsigned(cx.m_redAdd));
    Print("%sGreen:  mul:%04u  add:%04u\n", m_indent, unsigned(cx.m_greenMultiply), unsigned(cx.m_greenAdd));
    Print("%sBlue:   mul:%04u  add:%04u\n", m_indent, unsigned(cx.m_blueMultiply), unsigned(cx.m_blueAdd));
}

// Shapes.

void KTSWFReader::ReadStyles(bool alpha) {
    uint32_t count = Byte();
    // 255 is an escape: the real count follows in 16 bits.
    if (count == 0xFF)
        count = Word();
    Print("\tNumber of fill styles \t%u\n", count);
    // Every fill style takes at least four bytes.
    if (count > (m_limit - m_position) / 4)
        Fail("shape at offset 0x%x gives %u fill styles, more than its tag can hold", m_tagStart, count);
    for (uint32_t i = 1; i <= count; ++i) {
        const uint8_t type = Byte();
        // Bit 0x10 marks a gradient and 0x40 a bitmap; other types are read as a solid colour.
        if (type & 0x10) {
            KTFillStyleGradient g;
            g.m_type = type;
            g.m_matrix = Matrix();
            // Newer files keep the spread mode (bits 6-7) and the interpolation mode (bits 4-5) in the
            // count byte; the reserved values draw as pad and as plain RGB.
            const uint8_t modes = Byte();
            // The byte 0x42 holds 2 colours, interpolation 0 and spread 1.
            const uint32_t points = modes & 0x0F;
            const uint8_t spread = uint8_t(modes >> 6), interpolation = uint8_t((modes >> 4) & 3);
            g.m_spread = spread <= KTFillStyleGradient::kRepeat ? spread : uint8_t(KTFillStyleGradient::kPad);
            g.m_interpolation = interpolation == KTFillStyleGradient::kInterpolateLinearRGB
                                    ? KTFillStyleGradient::kInterpolateLinearRGB
                                    : KTFillStyleGradient::kInterpolateRGB;
            Print("%s\tGradient Fill with %u colors\n", m_indent, points);
            if (points > uint32_t(KTFillStyleGradient::kMaxPoints))
                Fail("gradient at offset 0x%x has %u colours; a gradient holds at most %d", m_tagStart,
                     points, KTFillStyleGradient::kMaxPoints);
            for (uint32_t k = 0; k < points; ++k) {
                const uint8_t ratio = Byte();
                const uint32_t color = Color(alpha);
                Print("%s\tcolor:%d: at:%d  RGBA:%08x\n", m_indent, int(k), int(ratio), color);
                g.AddPoint(ratio, KTColorRGBA(color));
            }
            Print("%s\tGradient Matrix:\n", m_indent);
            DumpMatrix(g.m_matrix);
            // Must come after the last AddPoint, since a gradient's transparency depends on the
            // colours in it.
            g.UpdateTransparency();
            m_movie->AddShapeFillStyle(int32_t(i), g);
        } else if (type & 0x40) {
            KTFillStyleBitmap b;
            b.m_fillType = type;
            const uint16_t id = Word();
            Print("%s\tBitmap Fill: %04x\n", m_indent, unsigned(id));
            b.m_matrix = Matrix();
            Print("%s\tBitmap Matrix:\n", m_indent);
            DumpMatrix(b.m_matrix);
            // The bitmap has to be in the dictionary already, that is, defined earlier in the
            // file. Otherwise, or when the id belongs to another kind of definition, the fill
            // carries only the id. When found, the fill points at the definition's own bitmap and
            // holds no copy.
            KTRenderDefinition* def = m_movie->GetDictionary().Lookup(id);
            if (def && def->m_type == KTRenderDefinition::kBitmap)
                b.m_bitmap = &static_cast<KTRenderBitmapDef*>(def)->m_bitmap;
            b.m_bitmapId = id;
            b.UpdateTransparency();
            m_movie->AddShapeFillStyle(int32_t(i), b);
        } else {
            const uint32_t color = Color(alpha);
            Print("%s\tSolid Color Fill RGB_HEX %08x\n", m_indent, color);
            KTFillStyleColor c(color);
            c.UpdateTransparency();
            m_movie->AddShapeFillStyle(int32_t(i), c);
        }
    }
    count = Byte();
    if (count == 0xFF)
        count = Word();
    Print("\tNumber of line styles \t%u\n", count);
    // Two bytes of width plus three of colour, or four with alpha. Testing the count against the
    // bytes left refuses an impossible list before the loop starts.
    const uint32_t lineBytes = alpha ? 6 : 5;
    if (count > (m_limit - m_position) / lineBytes)
        Fail("shape at offset 0x%x gives %u line styles, more than its tag can hold", m_tagStart, count);
    for (uint32_t i = 1; i <= count; ++i) {
        const uint16_t width = Word();
        const uint32_t color = Color(alpha);
        KTLineStyle line(color, width);
        line.UpdateTransparency();
        m_movie->AddShapeLineStyle(int32_t(i), line);
        Print("\tLine style %-5u width %g color RGB_HEX %06x\n", i, width / 20.0, color);
    }
}

// Streams a shape into the movie: bounds, styles, then edge and style change records until an
// empty one. If a read fails after BeginShape, the catch block in ReadTags ends the shape.
void KTSWFReader::ReadShape(bool alpha) {
    const uint16_t id = Word();
    Print("%stagDefineShape \ttagid %-5u\n", m_indent, unsigned(id));
    const KTIntRect bounds = Rect();
    Print("\tBounding Rectangle : ");
    Print("\t%s(%g, %g)[%g x %g]\n", m_indent, bounds.xmin / 20.0, bounds.ymin / 20.0,
          (double(bounds.xmax) - bounds.xmin) / 20.0, (double(bounds.ymax) - bounds.ymin) / 20.0);
    m_movie->BeginShape(id, bounds);
    ReadStyles(alpha);
    Align();
    // The widths in bits of the style indices in later records; they stay in force until a record
    // brings new styles.
    m_fillBits = int(Bits(4));
    m_lineBits = int(Bits(4));
    KTIntPoint pen(0, 0);
    // The rows the shape's edges cross in all, which is what drawing it costs.
    uint64_t height = 0;
    auto cross = [&](int64_t y0, int64_t y1, int64_t y2) {
        // A quadratic curve stays within the range of its three points, so their span bounds the
        // rows it crosses: y values 100, 400 and 200 add 300, and a horizontal line adds 0. The
        // sum is 64 bits wide, and int64_t arguments keep the difference from overflowing.
        height += uint64_t(std::max({y0, y1, y2}) - std::min({y0, y1, y2}));
        if (height > kMaxShapeEdgeHeight) {
            m_movie->EndShape();
            Failure f;
            f.message.Format(
                "shape %u at offset 0x%x has edges crossing more than %llu twips of rows in all; "
                "a movie this complex is not drawn",
                unsigned(id), m_tagStart, static_cast<unsigned long long>(kMaxShapeEdgeHeight));
            // Makes ReadTags pass the failure on instead of skipping the shape, so Read returns 0.
            f.wholeFile = true;
            throw f;
        }
    };
    // Each round takes at least one bit, so a shape without an end record runs into the tag's
    // limit and fails in Need rather than looping on.
    while (true) {
        if (Bits(1)) {
            const bool straight = Bits(1) != 0;
            // Stored less 2, so the width of the deltas runs from 2 to 17 bits.
            const int n = int(Bits(4)) + 2;
            KTRenderEdge e;
            if (straight) {
                int32_t dx = 0, dy = 0;
                // A first bit of 1 means that both deltas follow. Otherwise a second bit chooses a
                // vertical line (1) or a horizontal one (0), and the missing delta stays 0.
                if (Bits(1)) {
                    dx = SignedBits(n);
                    dy = SignedBits(n);
                } else if (Bits(1)) {
                    dy = SignedBits(n);
                } else {
                    dx = SignedBits(n);
                }
                const KTIntPoint end(Add(pen.x, dx), Add(pen.y, dy));
                cross(pen.y, end.y, end.y);
                Print("\t%s: (%g,%g).\n",
                      dx && dy ? "lineto"
                      : dy     ? "vlineto"
                               : "hlineto",
                      end.x / 20.0, end.y / 20.0);
                // Edges refer to points by the index that AddShapePoint returns, not by
                // coordinates.
                e.m_start = uint32_t(m_movie->AddShapePoint(pen));
                e.m_end = uint32_t(m_movie->AddShapePoint(end));
                m_movie->AddShapeStyledEdge(e);
                pen = end;
            } else {
                // The control point is relative to the pen, and the anchor to the control point.
                // From (0, 0), deltas (100, 0) and (0, 100) give a control point of (100, 0) and
                // an anchor of (100, 100).
                const int32_t cdx = SignedBits(n), cdy = SignedBits(n);
                const int32_t adx = SignedBits(n), ady = SignedBits(n);
                const KTIntPoint control(Add(pen.x, cdx), Add(pen.y, cdy));
                const KTIntPoint anchor(Add(control.x, adx), Add(control.y, ady));
                cross(pen.y, control.y, anchor.y);
                Print("\tcurveto: (%g,%g)", control.x / 20.0, control.y / 20.0);
                Print("(%g,%g).\n", anchor.x / 20.0, anchor.y / 20.0);
                e.m_start = uint32_t(m_movie->AddShapePoint(pen));
                e.m_end = uint32_t(m_movie->AddShapePoint(anchor));
                e.m_control = m_movie->AddShapePoint(control);
                m_movie->AddShapeStyledEdge(e);
                pen = anchor;
            }
            continue;
        }
        // The flags say which fields follow, and those come in the order of the tests below, from
        // bit 0x01 up to 0x10. No flag at all ends the shape.
        const uint32_t flags = Bits(5);
        if (flags == 0) {
            Print("\tEnd of shape.\n\n");
            break;
        }
        if (flags & 0x01) {
            const int n = int(Bits(5));
            // A move gives the new position from the shape's origin, not from the pen, so nothing
            // is added to the old value.
            pen.x = SignedBits(n);
            pen.y = SignedBits(n);
            Print("\n\tmoveto: (%g,%g)\n", pen.x / 20.0, pen.y / 20.0);
        }
        if (flags & 0x02) {
            const int32_t v = int32_t(Bits(m_fillBits));
            m_movie->SelectShapeFillStyle(0, v, false);
            Print("\tFillStyle0: %d (%d bits)\n", v, m_fillBits);
        }
        if (flags & 0x04) {
            const int32_t v = int32_t(Bits(m_fillBits));
            m_movie->SelectShapeFillStyle(1, v, false);
            Print("\tFillStyle1: %d (%d bits)\n", v, m_fillBits);
        }
        if (flags & 0x08) {
            const int32_t v = int32_t(Bits(m_lineBits));
            m_movie->SelectShapeLineStyle(v, false);
            Print("\tLineStyle: %d\n", v);
        }
        if (flags & 0x10) {
            Print("\tFound more Style info\n");
            // New styles come last in the record, so the selections above were read with the old
            // widths; the widths read here apply from the next record on.
            ReadStyles(alpha);
            Align();
            m_fillBits = int(Bits(4));
            m_lineBits = int(Bits(4));
        }
    }
    m_movie->EndShape();
}

// Placements.

void KTSWFReader::ReadPlaceObject() {
    const uint16_t id = Word();
    const uint16_t depth = Word();
    Print("%stagPlaceObject \ttagid %-5u depth %-5u\n", m_indent, unsigned(id), unsigned(depth));
    const KTFixedMatrix m = Matrix();
    DumpMatrix(m);
    KTRenderPlaceObject tag(id, depth, m);
    KTColorTransform cx;
    // The matrix may end inside a byte; its unused bits must not be taken for the start of the
    // colour transform.
    Align();
    // No flag announces the colour transform in this older tag; it is present if bytes remain.
    if (m_position < m_tagEnd) {
        cx = ColorTransform(false);
        DumpColorTransform(cx);
    }
    tag.SetColorTransform(cx);
    m_movie->AddControlTag(tag, false);
}

// A flag byte says which fields follow, and they are read in the order of its bits. The tag
// reaches the timeline in the last line only, so a failure halfway through places nothing.
void KTSWFReader::ReadPlaceObject2() {
    const uint8_t flags = Byte();
    const uint16_t depth = Word();
    Print("%stagPlaceObject2 \tflags %-5u depth %-5u ", m_indent, unsigned(flags), unsigned(depth));
    // Starts with the depth alone; a field without its flag is not set on the tag, so the movie
    // can tell it from a given value.
    KTRenderPlaceObject tag(depth);
    if (flags & 0x01) {
        Print("move ");
        tag.SetMove();
    }
    if (flags & 0x02) {
        const uint16_t id = Word();
        Print("tag %-5u\n", unsigned(id));
        tag.SetCharacter(id);
    } else {
        Print("\n");
    }
    if (flags & 0x04) {
        const KTFixedMatrix m = Matrix();
        DumpMatrix(m);
        tag.SetMatrix(m);
    }
    if (flags & 0x08) {
        const KTColorTransform cx = ColorTransform(true);
        DumpColorTransform(cx);
        tag.SetColorTransform(cx);
    }
    if (flags & 0x10) {
        const uint16_t ratio = Word();
        Print("      ");
        Print("ratio %u\n", unsigned(ratio));
        tag.SetRatio(ratio);
    }
    if (flags & 0x20) {
        const KTString name = String();
        Print("      ");
        Print("instance name %s\n", name.GetString());
        tag.SetName(name);
    }
    if (flags & 0x40) {
        // A clip depth of 5 is passed on as 6. The addition is done in 32 bits, so 65535 becomes
        // 65536 instead of wrapping to 0.
        const uint16_t clip = Word();
        Print("      ");
        Print("clipDepth %i\n", int(clip));
        // A file's mask covers the depths up to and including its clip depth; the movie's masks stop
        // below theirs.
        tag.SetClipDepth(int32_t(clip) + 1);
    }
    if (flags & 0x80) {
        // The event handlers are traced and stepped over, and nothing of them goes into the movie.
        // The two words in front of the list are read only to pass them; an event of 0 ends it.
        Word();
        Word();
        while (true) {
            const uint16_t event = Word();
            if (event == 0)
                break;
            Print("      ");
            // Only a single event bit matches a case; a record that combines several, such as 3,
            // is traced as unknown, and its data is skipped all the same.
            switch (event) {
            case 1:
                Print("%sonClipEvent load\n", m_indent);
                break;
            case 2:
                Print("%sonClipEvent enterFrame\n", m_indent);
                break;
            case 4:
                Print("%sonClipEvent unload\n", m_indent);
                break;
            case 8:
                Print("%sonClipEvent mouseMove\n", m_indent);
                break;
            case 16:
                Print("%sonClipEvent mouseDown\n", m_indent);
                break;
            case 32:
                Print("%sonClipEvent mouseUp\n", m_indent);
                break;
            case 64:
                Print("%sonClipEvent keyDown\n", m_indent);
                break;
            case 128:
                Print("%sonClipEvent keyUp\n", m_indent);
                break;
            case 256:
                Print("%sonClipEvent data\n", m_indent);
                break;
            default:
                Print("%sUnknown clip event: %i\n", m_indent, int(event));
                break;
            }
            const uint32_t length = DWord();
            // Checked before the jump, so the position cannot leave the tag or wrap on a huge
            // length.
            Need(length);
            m_position += length;
        }
    }
    m_movie->AddControlTag(tag, false);
}

// Bitmaps.

void KTSWFReader::ReadJPEGTables() {
    Print("%stagJPEGTables\n", m_indent);
    if (!m_jpeg->created)
        Fail("the JPEG decoder could not be made");
    // The tables stay in m_jpeg, so this tag has to come before the code 6 bitmaps that rely on
    // them. The cursor is not moved; ReadTags goes on at the tag's end.
    const int code = JPEGReadTables(*m_jpeg, m_data + m_position, m_tagEnd - m_position);
    if (code != 0)
        Fail("the JPEG tables at offset 0x%x are corrupt (decoder message %d)", m_tagStart, code);
}

// Decodes size bytes at the cursor into bitmap, or throws with a message for the decoder's result.
// The cursor stays where it is, so a caller that has more to read must step over the data itself.
void KTSWFReader::DecodeJPEG(KTJPEGDecoder& decoder, uint32_t size, KTMemoryDIB* bitmap, uint32_t id) {
    if (!decoder.created)
        Fail("the JPEG decoder could not be made");
    // The size may come straight from the file (code 35), so it is checked here before the decoder
    // is given the range.
    Need(size);
    const int result = JPEGDecodeImage(decoder, m_data + m_position, size, kMaxBitmapPixels, bitmap);
    switch (result) {
    case kJPEGDecoded:
        return;
    case kJPEGNoImage:
        // Fail throws, so the cases do not run on into one another.
        Fail("bitmap %u holds JPEG tables but no image", id);
    case kJPEGTooLarge:
        Fail("bitmap %u claims a JPEG image larger than its data can hold", id);
    case kJPEGNoMemory:
        Fail("bitmap %u is too large to be made", id);
    case kJPEGTruncated:
        Fail("the JPEG data of bitmap %u ends before its image does", id);
    default:
        Fail("the JPEG data of bitmap %u is corrupt (decoder message %d)", id, result);
    }
}

void KTSWFReader::ReadBits(uint16_t code) {
    const uint16_t id = Word();
    if (code == 6) {
        Print("%stagDefineBits \ttagid %-5u\n", m_indent, unsigned(id));
        KTMemoryDIB* bitmap = m_movie->BeginBitmap(id);
        // Uses the shared decoder because data of this tag leaves its tables to the JPEG tables
        // tag. A failure skips EndBitmap here, and ReadTags calls it instead.
        DecodeJPEG(*m_jpeg, m_tagEnd - m_position, bitmap, id);
        m_movie->EndBitmap();
        return;
    }
    uint32_t jpegSize = m_tagEnd - m_position;
    // Code 35 has an alpha plane after the image, so it gives the image's size first; for code 21
    // the image fills the rest of the tag.
    if (code == 35)
        jpegSize = DWord();
    Print(code == 21 ? "%stagDefineBitsJPEG2 \ttagid %-5u\n" : "%stagDefineBitsJPEG3 \ttagid %-5u\n",
          m_indent, unsigned(id));
    KTMemoryDIB* bitmap = m_movie->BeginBitmap(id);
    // These images bring their own tables, and a separate decoder keeps them from replacing those
    // held in m_jpeg.
    auto fresh = std::make_unique<KTJPEGDecoder>();
    struct Destroy {
        KTJPEGDecoder& d;
        // Runs on a throw from DecodeJPEG as well. destroy is declared after fresh, so the decoder
        // is shut down before its memory is freed.
        ~Destroy() { JPEGDestroyDecoder(d); }
    } destroy{*fresh};
    JPEGCreateDecoder(*fresh);
    DecodeJPEG(*fresh, jpegSize, bitmap, id);
    // DecodeJPEG has already verified that this many bytes lie within the tag. The cursor now
    // stands at the alpha data.
    m_position += jpegSize;
    if (code == 35) {
        // The alpha plane: one zlib stream, a byte per pixel in block order.
        const int64_t pixels = int64_t(bitmap->GetWidth()) * bitmap->GetHeight();
        uint8_t* bits = bitmap->GetBits();
        z_stream z{};
        if (inflateInit(&z) == Z_OK) {
            z.next_in = const_cast<Bytef*>(m_data + m_position);
            z.avail_in = m_tagEnd - m_position;
            uint8_t chunk[2048];
            int64_t k = 0;
            int status = Z_OK;
            // Stops at the end of the stream, at an error or when each pixel has its alpha;
            // surplus bytes are ignored. A short or corrupt plane does not fail the tag: k counts
            // the pixels that got an alpha, and the rest keep what the decoder left.
            while (status == Z_OK && k < pixels) {
                z.next_out = chunk;
                z.avail_out = sizeof chunk;
                status = inflate(&z, Z_NO_FLUSH);
                const int64_t got = int64_t(sizeof chunk - z.avail_out);
                for (int64_t i = 0; i < got && k < pixels; ++i, ++k)
                    bits[k * 4 + 3] = chunk[i];
                if (got == 0 && status == Z_OK)
                    break;
            }
            inflateEnd(&z);
            // The file's colour is premultiplied by the alpha; bitmaps hold straight colour.
            for (int64_t i = 0; i < k; ++i) {
                uint8_t* p = bits + i * 4;
                // Dividing by the alpha with rounding restores the colour: 64 at alpha 128 gives
                // (16320 + 64) / 128 = 128. A colour above its alpha would pass 255 and is
                // clamped, an alpha of 0 gives black without a division, and an alpha of 255 needs
                // no change.
                const unsigned a = p[3];
                if (a == 255)
                    continue;
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = a == 0 ? 0 : uint8_t(std::min(255u, (p[ch] * 255u + a / 2) / a));
            }
        }
        bitmap->SetFormatFlags(bitmap->GetFormatFlags() | KTMemoryDIB::kFormatAlpha);
    }
    m_movie->EndBitmap();
}
