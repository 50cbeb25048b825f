/*
 * Converts font description records between structs and fixed little-endian byte layouts. The Read
 * and Write methods walk the buffer with a Reader or Writer cursor, so the order of the calls is
 * the layout, and both methods of a record must list its fields in the same order. A record that
 * contains another lets it handle the first part, then starts a new cursor behind that part's
 * kSize. Name fields go through helpers that keep a zero in the last byte.
 */
#include "platform/FontRecords.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// A cursor over the caller's bytes. It moves on by the size of what it reads and does not know
// where the buffer ends, so the buffer must hold the record's whole kSize.
class Reader {
public:
    explicit Reader(const uint8_t* bytes) : m_p(bytes) {}
    int32_t Int() { return int32_t(UInt()); }
    uint32_t UInt() {
        // Each byte is widened before the shift, since it would otherwise promote to int, where a
        // set top bit shifted by 24 does not fit. Bytes 90 01 00 00 give 0x90 + 0x100 = 400 on a
        // host of either byte order.
        const uint32_t v =
            uint32_t(m_p[0]) | uint32_t(m_p[1]) << 8 | uint32_t(m_p[2]) << 16 | uint32_t(m_p[3]) << 24;
        m_p += 4;
        return v;
    }
    uint8_t Byte() { return *m_p++; }
    void Name(char* field, size_t size) {
        std::memcpy(field, m_p, size);
        field[size - 1] = 0;
        m_p += size;
    }
    void Bytes(uint8_t* out, size_t size) {
        std::memcpy(out, m_p, size);
        m_p += size;
    }

private:
    const uint8_t* m_p;
};

class Writer {
public:
    explicit Writer(uint8_t* bytes) : m_p(bytes) {}
    void Int(int32_t v) { UInt(uint32_t(v)); }
    void UInt(uint32_t v) {
        m_p[0] = uint8_t(v);
        m_p[1] = uint8_t(v >> 8);
        m_p[2] = uint8_t(v >> 16);
        m_p[3] = uint8_t(v >> 24);
        m_p += 4;
    }
    void Byte(uint8_t v) { *m_p++ = v; }
    void Bytes(const void* in, size_t size) {
        std::memcpy(m_p, in, size);
        m_p += size;
    }
    // The field as held, its last byte always zero.
    void Name(const char* field, size_t size) {
        std::memcpy(m_p, field, size - 1);
        m_p[size - 1] = 0;
        m_p += size;
    }

private:
    uint8_t* m_p;
};

} // namespace

// size must be at least 1, as size - 1 would wrap for 0. With size 4 and "ab" followed by a
// three-byte character, n starts at 3 on a continuation byte and steps back to 2, so the field
// holds "ab" and two zeros.
void StoreNameField(char* field, size_t size, std::string_view text) {
    std::memset(field, 0, size);
    size_t n = std::min(text.size(), size - 1);
    if (n < text.size()) {
        // Step back over continuation bytes so that no character is cut in two.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, text.data(), n);
}

// The scan is bounded by size, so a field without a zero yields all its bytes instead of being
// read past its end.
std::string ReadNameField(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n] != 0)
        ++n;
    return std::string(field, n);
}

// Five integers, eight single bytes and the name: 20 + 8 + 32 = 60 bytes.
void LogFontRecord::Read(const uint8_t* bytes) {
    Reader r(bytes);
    height = r.Int();
    width = r.Int();
    escapement = r.Int();
    orientation = r.Int();
    weight = r.Int();
    italic = r.Byte();
    underline = r.Byte();
    strikeOut = r.Byte();
    charSet = r.Byte();
    outPrecision = r.Byte();
    clipPrecision = r.Byte();
    quality = r.Byte();
    pitchAndFamily = r.Byte();
    r.Name(faceName, kFaceNameSize);
}

void LogFontRecord::Write(uint8_t* bytes) const {
    Writer w(bytes);
    w.Int(height);
    w.Int(width);
    w.Int(escapement);
    w.Int(orientation);
    w.Int(weight);
    w.Byte(italic);
    w.Byte(underline);
    w.Byte(strikeOut);
    w.Byte(charSet);
    w.Byte(outPrecision);
    w.Byte(clipPrecision);
    w.Byte(quality);
    w.Byte(pitchAndFamily);
    w.Name(faceName, kFaceNameSize);
}

void EnumLogFontRecord::Read(const uint8_t* bytes) {
    logFont.Read(bytes);
    Reader r(bytes + LogFontRecord::kSize);
    r.Name(fullName, kFullNameSize);
    r.Name(style, kStyleSize);
}

void EnumLogFontRecord::Write(uint8_t* bytes) const {
    logFont.Write(bytes);
    Writer w(bytes + LogFontRecord::kSize);
    w.Name(fullName, kFullNameSize);
    w.Name(style, kStyleSize);
}

void TextMetricRecord::Read(const uint8_t* bytes) {
    Reader r(bytes);
    height = r.Int();
    ascent = r.Int();
    descent = r.Int();
    internalLeading = r.Int();
    externalLeading = r.Int();
    aveCharWidth = r.Int();
    maxCharWidth = r.Int();
    weight = r.Int();
    overhang = r.Int();
    digitizedAspectX = r.Int();
    digitizedAspectY = r.Int();
    firstChar = r.Byte();
    lastChar = r.Byte();
    defaultChar = r.Byte();
    breakChar = r.Byte();
    italic = r.Byte();
    underlined = r.Byte();
    struckOut = r.Byte();
    pitchAndFamily = r.Byte();
    charSet = r.Byte();
    // Eleven integers and nine single bytes end at 53; these three bring the record to 56 and are
    // carried so that reading and writing it back changes nothing.
    r.Bytes(padding, sizeof padding);
}

void TextMetricRecord::Write(uint8_t* bytes) const {
    Writer w(bytes);
    w.Int(height);
    w.Int(ascent);
    w.Int(descent);
    w.Int(internalLeading);
    w.Int(externalLeading);
    w.Int(aveCharWidth);
    w.Int(maxCharWidth);
    w.Int(weight);
    w.Int(overhang);
    w.Int(digitizedAspectX);
    w.Int(digitizedAspectY);
    w.Byte(firstChar);
    w.Byte(lastChar);
    w.Byte(defaultChar);
    w.Byte(breakChar);
    w.Byte(italic);
    w.Byte(underlined);
    w.Byte(struckOut);
    w.Byte(pitchAndFamily);
    w.Byte(charSet);
    w.Bytes(padding, sizeof padding);
}

void NewTextMetricRecord::Read(const uint8_t* bytes) {
    metrics.Read(bytes);
    Reader r(bytes + TextMetricRecord::kSize);
    flags = r.UInt();
    sizeEM = r.UInt();
    cellHeight = r.UInt();
    avgWidth = r.UInt();
}

void NewTextMetricRecord::Write(uint8_t* bytes) const {
    metrics.Write(bytes);
    Writer w(bytes + TextMetricRecord::kSize);
    w.UInt(flags);
    w.UInt(sizeEM);
    w.UInt(cellHeight);
    w.UInt(avgWidth);
}

} // namespace platform
