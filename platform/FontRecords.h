#pragma once
// The stored font description records: the logical font (60 bytes), the enumerated font with its full
// name and style (156 bytes) and the text metrics (56 bytes, 72 with the outline-font fields), each
// read from and written to its little-endian byte layout field by field. Every name field is kept
// terminated: a stored name that fills its field loses its last byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Copies text into a name field of the given size, cut at a UTF-8 character boundary so that it
// stays terminated; the rest of the field is zeroed.
void StoreNameField(char* field, size_t size, std::string_view text);
// The text of a name field up to its first zero byte (or its last byte).
std::string ReadNameField(const char* field, size_t size);

struct LogFontRecord {
    static constexpr size_t kSize = 60;
    static constexpr size_t kFaceNameSize = 32;
    // Output precision of an outline (stroke) font.
    static constexpr uint8_t kOutStrokePrecision = 3;
    static constexpr uint8_t kClipStrokePrecision = 2;
    static constexpr uint8_t kDraftQuality = 1;
    static constexpr uint8_t kFixedPitch = 1, kVariablePitch = 2;
    static constexpr int32_t kWeightNormal = 400, kWeightBold = 700;

    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    char faceName[kFaceNameSize] = {};

    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
    std::string GetFaceName() const { return ReadNameField(faceName, kFaceNameSize); }
    void SetFaceName(std::string_view name) { StoreNameField(faceName, kFaceNameSize, name); }
};

struct EnumLogFontRecord {
    static constexpr size_t kFullNameSize = 64;
    static constexpr size_t kStyleSize = 32;
    static constexpr size_t kSize = LogFontRecord::kSize + kFullNameSize + kStyleSize;

    LogFontRecord logFont;
    char fullName[kFullNameSize] = {};
    char style[kStyleSize] = {};

    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
    std::string GetFullName() const { return ReadNameField(fullName, kFullNameSize); }
    void SetFullName(std::string_view name) { StoreNameField(fullName, kFullNameSize, name); }
    std::string GetStyle() const { return ReadNameField(style, kStyleSize); }
    void SetStyle(std::string_view name) { StoreNameField(style, kStyleSize, name); }
};

struct TextMetricRecord {
    static constexpr size_t kSize = 56;
    // Pitch-and-family bits of the metrics.
    static constexpr uint8_t kVariablePitchBit = 0x1, kVector = 0x2, kTrueType = 0x4;

    int32_t height = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;
    int32_t externalLeading = 0;
    int32_t aveCharWidth = 0;
    int32_t maxCharWidth = 0;
    int32_t weight = 0;
    int32_t overhang = 0;
    int32_t digitizedAspectX = 0;
    int32_t digitizedAspectY = 0;
    uint8_t firstChar = 0;
    uint8_t lastChar = 0;
    uint8_t defaultChar = 0;
    uint8_t breakChar = 0;
    uint8_t italic = 0;
    uint8_t underlined = 0;
    uint8_t struckOut = 0;
    uint8_t pitchAndFamily = 0;
    uint8_t charSet = 0;
    // The record's three trailing alignment bytes, kept as read.
    uint8_t padding[3] = {};

    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

struct NewTextMetricRecord {
    static constexpr size_t kSize = TextMetricRecord::kSize + 16;
    static constexpr uint32_t kItalic = 0x1, kBold = 0x20, kRegular = 0x40;
    static constexpr uint32_t kPostScriptOutlines = 0x20000, kTrueTypeOutlines = 0x40000;

    TextMetricRecord metrics;
    uint32_t flags = 0;
    uint32_t sizeEM = 0;
    uint32_t cellHeight = 0;
    uint32_t avgWidth = 0;

    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

} // namespace platform
