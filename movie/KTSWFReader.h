#pragma once
// KTSWFReader: reads a movie file — uncompressed SWF ("FWS"), zlib-compressed SWF ("CWS") or the
// program's KLVT file ("TVL") — into a KTRenderer: definitions, frames of place and remove tags,
// background colour, rectangles, frame count and rate. While reading it writes a trace of every header
// field and tag. Every read is checked against the end of its tag and of the file. A tag that does not
// parse is skipped within its length and reading goes on; a broken tag header or a length past the end
// of the file ends the read with a message (GetError) and the result 0.

#include "foundation/KTIntRect.h"
#include "foundation/KTString.h"
#include "movie/KTColorTransform.h"
#include "movie/KTFixedMatrix.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class KTMemoryDIB;
class KTRenderer;
struct KTJPEGDecoder;

class KTSWFReader {
public:
    // DefineSprite tags nest no deeper than this.
    static constexpr int kMaxSpriteNesting = 32;
    // Longest movie read, in bytes, uncompressed (for "CWS" the inflated length the header gives).
    static constexpr uint32_t kMaxFileLength = 128 * 1024 * 1024;
    // Largest decoded bitmap, in pixels.
    static constexpr int64_t kMaxBitmapPixels = 64 * 1024 * 1024;
    // Most rows, in twips, that the edges of one shape may cross in all (each edge counts its height):
    // drawing a shape costs its edges times the rows they cross, and a file whose shape passes this
    // (6.7 million pixel rows at full size: 16,000 edges across the whole height of a 400-pixel frame, or
    // 50,000 between random points of it) is refused.
    static constexpr uint64_t kMaxShapeEdgeHeight = uint64_t(1) << 27;

    KTSWFReader();
    KTSWFReader(const KTSWFReader&) = delete;
    KTSWFReader& operator=(const KTSWFReader&) = delete;
    ~KTSWFReader();

    // 1 on success, 0 on failure.
    int ReadFile(const char* path, KTRenderer* movie);
    // The same for a file image in memory (the view rectangle is not set).
    int ReadMemory(const uint8_t* bytes, size_t size, KTRenderer* movie);

    // Where the trace goes (standard output at construction; null for none).
    void SetTrace(FILE* trace) { m_trace = trace; }
    // What made the last read fail; empty after a success.
    const KTString& GetError() const { return m_error; }
    // Tags of the last read that did not parse and were skipped, and what the last of them lacked.
    int GetSkippedTagCount() const { return m_skippedTags; }
    const KTString& GetSkipNote() const { return m_skipNote; }

private:
    struct Failure {
        KTString message;
        bool wholeFile = false; // the file is refused, not only the tag skipped
    };

    int Read(const uint8_t* header, const uint8_t* body, size_t bodySize, bool compressed, bool setView);
    void Inflate(const uint8_t* in, size_t inSize, uint32_t capacity);
    [[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Finish(KTRenderer* movie);

    // Reading, each checked against the limit.
    void Need(uint32_t bytes);
    uint8_t Byte();
    uint16_t Word();
    uint32_t DWord();
    uint32_t Bits(int n);
    int32_t SignedBits(int n);
    void Align() { m_bitCount = 0; }
    KTString String();
    KTIntRect Rect();
    KTFixedMatrix Matrix();
    KTColorTransform ColorTransform(bool alpha);
    uint32_t Color(bool alpha);

    void ReadTags(bool sprite, int depth, uint32_t end);
    // One function per tag family; each answers whether the code is one of its family.
    bool ReadFrameTag(uint16_t code, int& frame);
    bool ReadDefinitionTag(uint16_t code);
    bool ReadBitmapTag(uint16_t code);
    bool ReadSpriteTag(uint16_t code, int depth, uint32_t tagEnd);
    bool ReadMovieTag(uint16_t code);
    void ReadShape(bool alpha);
    void ReadStyles(bool alpha);
    void ReadPlaceObject();
    void ReadPlaceObject2();
    void ReadBits(uint16_t code);
    void ReadJPEGTables();
    void DumpMatrix(const KTFixedMatrix& m);
    void DumpColorTransform(const KTColorTransform& cx);
    // Decodes size bytes at the position into the bitmap with the decoder; fails on corrupt data.
    void DecodeJPEG(KTJPEGDecoder& decoder, uint32_t size, KTMemoryDIB* bitmap, uint32_t id);
    // At most remaining / 2 frames fit into remaining bytes (each frame ends with a 2-byte tag).
    int32_t FrameCountFor(uint32_t count, uint32_t end, const char* what);

    const uint8_t* m_data = nullptr;
    std::vector<uint8_t> m_buffer; // the image of a compressed file
    uint32_t m_position = 0;
    uint32_t m_fileLength = 0;
    uint32_t m_firstTag = 0;
    uint16_t m_version = 0;
    int m_bitCount = 0;
    uint32_t m_bitBuffer = 0;
    uint32_t m_tagStart = 0;
    uint32_t m_tagEnd = 0;
    uint32_t m_tagLength = 0;
    uint32_t m_limit = 0; // reads stop here: the tag's end or the file's
    int m_fillBits = 0;
    int m_lineBits = 0;
    int m_spriteDepth = 0;
    int m_openSprites = 0; // sprites begun and not yet ended
    int m_skippedTags = 0;
    KTString m_skipNote;
    char m_indent[kMaxSpriteNesting + 1] = {};
    KTJPEGDecoder* m_jpeg = nullptr; // shared by JPEGTables and DefineBits
    KTRenderer* m_movie = nullptr;
    FILE* m_trace = stdout;
    KTString m_error;
};
