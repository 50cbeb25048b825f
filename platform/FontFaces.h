#pragma once
// Installed outline fonts of the platform layer: fontconfig lists the scalable outline faces and finds
// the closest face for a logical font record; FreeType opens a face and hands out its glyphs in font
// units as native outline records — polygon headers, each followed by line and quadratic-spline
// records in 16.16 fixed point. Faces with cubic outlines are converted: every cubic arc becomes a
// run of quadratic arcs that stay within a quarter of a font unit of it. Use from one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FontRecords.h"

namespace platform {

// Where a face lives: its file and its index in the file (faces of a collection, named instances).
struct FontFaceLocation {
    std::string file;
    int index = 0;
    bool operator==(const FontFaceLocation& other) const = default;
};

// One installed face as the enumeration reports it: its description records in the stored layout and
// where it lies.
struct InstalledFontFace {
    EnumLogFontRecord description;
    NewTextMetricRecord metrics;
    FontFaceLocation location;
    // FreeType gives an outline for the capital A (as FontFace::GetGlyphOutline would).
    bool capitalAOutline = false;
};

// Every scalable outline face that fontconfig knows and FreeType opens, in fontconfig's order.
std::vector<InstalledFontFace> EnumerateFontFaces();

// The installed faces in fontconfig's order of closeness to the logical font (face name, weight,
// italic); empty when fontconfig knows none.
std::vector<FontFaceLocation> RankFontFaces(const LogFontRecord& font);

// The native outline layout.
struct NativeOutline {
    static constexpr uint32_t kPolygonType = 24;
    static constexpr uint16_t kLine = 1, kQSpline = 2, kCSpline = 3;
    static constexpr uint32_t kHeaderSize = 16;     // byte count, type, start point
    static constexpr uint32_t kCurveHeaderSize = 4; // type, point count
    static constexpr uint32_t kPointSize = 8;       // x, y as 16.16 fixed point
};

// The metrics of one glyph, in font units.
struct GlyphOutlineMetrics {
    uint32_t blackBoxX = 0;
    uint32_t blackBoxY = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t cellIncX = 0;
    int32_t cellIncY = 0;
};

class FontFace {
public:
    // The face at the location; a few recently used faces stay open. Null when FreeType cannot open it.
    static std::shared_ptr<FontFace> Open(const FontFaceLocation& location);
    // Closes the faces kept open.
    static void CloseCachedFaces();

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    int GetUnitsPerEm() const;
    const FontFaceLocation& GetLocation() const { return m_location; }
    // The outline of the code point's glyph (the face's missing-glyph shape for a code point it lacks)
    // and its metrics. A blank glyph gives an empty buffer. False when the glyph cannot be loaded as an
    // outline.
    bool GetGlyphOutline(char32_t codePoint, std::vector<uint8_t>& buffer,
                         GlyphOutlineMetrics& metrics) const;
    // Whether the face's character map has a glyph for the code point.
    bool MapsCodePoint(char32_t codePoint) const;

private:
    struct Impl;
    FontFace(std::unique_ptr<Impl> impl, FontFaceLocation location);

    std::unique_ptr<Impl> m_impl;
    FontFaceLocation m_location;
};

} // namespace platform
