#pragma once
// KTKLVTReader: the importer plug-in's reader of KLVT files (signature "TVL"), the program's
// intermediate vector file. It tests a file's header, and loads a whole file into an in-memory vector
// movie: the movie rectangle, frame rate and frame count, shapes with solid and gradient fills, place
// and remove tags frame by frame, sprites and the background colour. Every other tag is skipped.
//
// Every read stops at the end of its tag and of the data: a read past them gives zeros, and a tag that
// runs out ends there; the next tag starts at its recorded end. A tag reaching past the data ends the
// tag list. A timeline gets no more frames than its tags can hold ShowFrame tags (two bytes each), and
// a sprite inside a sprite, like a definition inside a sprite, is skipped.

#include "foundation/KTIntRect.h"
#include "movie/KTColorTransform.h"
#include "movie/KTFixedMatrix.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KTRenderer;
class MFIUtilsModule;

class KTKLVTReader {
public:
    // A file shorter than this is no KLVT file.
    static constexpr uint32_t kMinLength = 21;
    // Longest file loaded, in bytes.
    static constexpr uint32_t kMaxLength = 128 * 1024 * 1024;
    static constexpr size_t kHeaderSize = 8;

    // Where the header test reports files it cannot open or read (null: nowhere); set when the
    // plug-in binds its modules.
    static MFIUtilsModule* s_messageModule;

    KTKLVTReader() = default;
    KTKLVTReader(const KTKLVTReader&) = delete;
    KTKLVTReader& operator=(const KTKLVTReader&) = delete;
    ~KTKLVTReader() = default;

    // Whether the file starts with the KLVT signature; keeps the version byte.
    bool CheckHeader(const char* path);
    // Loads the whole file into movie, a freshly constructed one; false, leaving the movie untouched,
    // when it cannot be read or is no KLVT file. The version stays readable afterwards.
    bool LoadFile(const char* path, KTRenderer* movie);
    // The same from a file image in memory.
    bool LoadMemory(const uint8_t* bytes, size_t size, KTRenderer* movie);

    uint16_t GetVersion() const { return m_version; }

    // Bit-level reading of the loaded data; public for the tests.
    uint8_t GetByte();
    uint16_t GetWord();
    uint32_t GetDWord();
    uint32_t GetBits(int n);
    int32_t GetSignedBits(int n);
    void AlignBits() { m_bitCount = 0, m_bitBuffer = 0; }
    KTIntRect GetRect();
    KTFixedMatrix GetMatrix();
    KTColorTransform GetColorTransform();
    uint32_t GetColor(bool alpha);
    // Reads up to and including a 0 byte.
    void GetText(std::vector<char>& text);

private:
    // Checks the 8 header bytes; the total length when it is a KLVT header whose length is usable for
    // a file of available bytes, else 0.
    uint32_t CheckLoadHeader(const uint8_t* header, uint64_t available);
    bool Parse(KTRenderer* movie);
    void Clear();

    // The tags from the position up to end (the data's end, or a sprite tag's).
    void ReadTags(uint32_t end);
    void ReadSprite();
    void ReadPlaceObject();
    void ReadPlaceObject2();
    void ReadRemoveObject(bool withCharacter);
    void ReadSetBackgroundColor();
    void ReadDefineShape(bool alpha);
    void ReadShapeStyles(bool alpha);
    // One shape record; false after the end record or when the tag ran out.
    bool ReadShapeRecord(bool alpha, int32_t& penX, int32_t& penY);
    // A timeline's frame count, limited by the bytes left before end.
    int32_t FrameCountFor(uint16_t count, uint32_t end) const;
    bool Exhausted() const { return m_exhausted; }

    std::vector<uint8_t> m_buffer; // the file, when read from a file
    const uint8_t* m_data = nullptr;
    uint32_t m_position = 0;
    uint32_t m_length = 0;
    uint32_t m_tagsStart = 0;
    uint16_t m_version = 0;
    uint32_t m_bitCount = 0;
    uint32_t m_bitBuffer = 0;
    uint32_t m_tagStart = 0;
    uint32_t m_tagEnd = 0;
    uint32_t m_tagLength = 0;
    uint32_t m_limit = 0;     // reads stop here
    bool m_exhausted = false; // a read met the limit
    uint32_t m_fillIndexBits = 0;
    uint32_t m_lineIndexBits = 0;
    bool m_inSprite = false;
    bool m_cutShort = false; // a tag list ended in a tag reaching past its container
    KTRenderer* m_movie = nullptr;
};
