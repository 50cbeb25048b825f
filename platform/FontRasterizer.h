#pragma once
// Fonts of the platform layer: a face found by family name and weight through fontconfig, opened with
// FreeType at a pixel height, giving one-bit glyph bitmaps and advances for text drawn as bitmaps.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One glyph as a one-bit bitmap: rows from the top, each row `pitch` bytes, most significant bit first.
struct GlyphBitmap {
    int width = 0;
    int rows = 0;
    int pitch = 0;
    int left = 0;          // pixels from the pen position to the bitmap's left edge
    int top = 0;           // pixels from the baseline up to the bitmap's top row
    double advanceX = 0.0; // pen advance in pixels
    std::vector<uint8_t> bits;

    bool IsSet(int column, int row) const {
        return column >= 0 && row >= 0 && column < width && row < rows &&
               (bits[size_t(row) * size_t(pitch) + size_t(column >> 3)] & (0x80 >> (column & 7))) != 0;
    }
};

class FontRasterizer {
public:
    FontRasterizer();
    ~FontRasterizer();
    FontRasterizer(const FontRasterizer&) = delete;
    FontRasterizer& operator=(const FontRasterizer&) = delete;

    // The file of the face fontconfig matches best for the family and weight; empty when none.
    static std::string FindFontFile(const std::string& family, bool bold);

    // Opens the best match at the pixel height (above 0). False when no face could be opened.
    bool Open(const std::string& family, int pixelHeight, bool bold);
    void Close();
    bool IsOpen() const;
    const std::string& GetFilePath() const { return m_path; }

    // The glyph of the code point, rendered without anti-aliasing. A code point the face lacks gives
    // its missing-glyph shape. False when no face is open or FreeType fails.
    bool RenderGlyph(char32_t codePoint, GlyphBitmap& out) const;

private:
    struct Face;
    std::unique_ptr<Face> m_face;
    std::string m_path;
};

} // namespace platform
