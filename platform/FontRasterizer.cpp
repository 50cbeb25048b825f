/*
 * Finds a font file through fontconfig, loads it into a FreeType instance of its own and copies
 * rendered glyphs into tightly packed bitmaps. Open closes the previous face first and stores the
 * new one only after every step has worked, so a failed Open leaves the object closed. RenderGlyph
 * reuses the face's single glyph slot, so calls on one object must not overlap even though the
 * method is const.
 */
#include "platform/FontRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace platform {

// Either pointer may be null when Open stops halfway. The face is released before the library that
// owns it.
struct FontRasterizer::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

FontRasterizer::FontRasterizer() = default;
FontRasterizer::~FontRasterizer() = default;

std::string FontRasterizer::FindFontFile(const std::string& family, bool bold) {
    if (!FcInit())
        return {};
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return {};
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(family.empty() ? "monospace" : family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    if (match) {
        FcChar8* file = nullptr;
        // The path belongs to the matched pattern and is copied before that is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

bool FontRasterizer::Open(const std::string& family, int pixelHeight, bool bold) {
    Close();
    if (pixelHeight <= 0)
        return false;
    std::string path = FindFontFile(family, bold);
    if (path.empty())
        return false;
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0)
        return false;
    if (FT_New_Face(face->library, path.c_str(), 0, &face->face) != 0)
        return false;
    // A width of 0 tells FreeType to use the height for both directions.
    if (FT_Set_Pixel_Sizes(face->face, 0, FT_UInt(pixelHeight)) != 0)
        return false;
    m_face = std::move(face);
    m_path = std::move(path);
    return true;
}

void FontRasterizer::Close() {
    m_face.reset();
    m_path.clear();
}

bool FontRasterizer::IsOpen() const {
    return m_face && m_face->face;
}

bool FontRasterizer::RenderGlyph(char32_t codePoint, GlyphBitmap& out) const {
    out = GlyphBitmap();
    if (!IsOpen())
        return false;
    FT_Face face = m_face->face;
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(codePoint));
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0)
        return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        return false;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    out.width = int(bitmap.width);
    out.rows = int(bitmap.rows);
    // Rows are packed to whole bytes, so 9 pixels take 2 bytes, whatever padding FreeType's own
    // rows have.
    out.pitch = (out.width + 7) / 8;
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    // The advance is in 1/64 pixel: 640 means 10 pixels.
    out.advanceX = double(face->glyph->advance.x) / 64.0;
    out.bits.assign(size_t(out.pitch) * size_t(out.rows), 0);
    // A glyph without rows, such as a space, succeeds in any pixel mode because nothing is copied.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && out.rows > 0)
        return false;
    for (int row = 0; row < out.rows; ++row) {
        const int sourcePitch = bitmap.pitch;
        // A negative pitch means the bottom row is stored first. With 3 rows and a pitch of -2,
        // output row 0 is read from offset (3 - 1 - 0) * 2 = 4.
        const unsigned char* source = sourcePitch >= 0
                                          ? bitmap.buffer + ptrdiff_t(row) * sourcePitch
                                          : bitmap.buffer + ptrdiff_t(out.rows - 1 - row) * -sourcePitch;
        std::memcpy(out.bits.data() + size_t(row) * size_t(out.pitch), source, size_t(out.pitch));
    }
    return true;
}

} // namespace platform
