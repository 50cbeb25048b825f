/*
 * Supplies font tests with two independent views of the same glyph. One goes through the font
 * layer: an entry from the installed list opens its face, the glyph buffer becomes an outline, and
 * the outline is flattened into contours with signed areas. The other opens the font file directly
 * with FreeType and measures coverage, advance and em size. Each FreeType call opens and closes
 * its own library and face, so those figures share no state with the font layer.
 */
#include "FontTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace fonttest {

CFontDataList& InstalledFonts() {
    if (GetGlobalFontList()->IsEmpty())
        LoadInstalledFonts();
    return *GetGlobalFontList();
}

CFontData* FontNamed(const char* fullName) {
    CFontDataList& list = InstalledFonts();
    KTPosition pos = list.FindByName(fullName, false);
    return pos ? list.GetFont(pos) : nullptr;
}

bool BuildOutline(const CFontData& font, char32_t code, uint8_t steps, CTTOutline& outline,
                  int32_t* advance) {
    auto face = font.OpenFace();
    if (!face)
        return false;
    std::vector<uint8_t> buffer;
    platform::GlyphOutlineMetrics metrics;
    if (!face->GetGlyphOutline(code, buffer, metrics))
        return false;
    // Set before the outline is built, so the caller has the advance even if Build fails. It stays
    // untouched when the face gives no outline.
    if (advance)
        *advance = metrics.cellIncX;
    // Passing the face's units per em as the scale is what brings the outline into ems.
    return outline.Build(buffer.data(), uint32_t(buffer.size()), float(face->GetUnitsPerEm()), steps) == 1;
}

// Shoelace sum; a negative count means all vertices from first on, and the modulo joins the last
// vertex to the first. The clockwise square (0,0) (0,1) (1,1) (1,0) sums to 0 - 1 - 1 + 0 = -2,
// giving -1.
double SignedArea(const KTPathVertexArray& vertices, int first, int count) {
    if (count < 0)
        count = vertices.GetSize() - first;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const CVector& a = vertices.ElementAt(first + i).GetPosition();
        const CVector& b = vertices.ElementAt(first + (i + 1) % count).GetPosition();
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

std::vector<Contour> Flatten(CTTOutline& outline) {
    std::vector<Contour> contours;
    for (KTPosition pos = outline.GetHeadPosition(); pos;) {
        KTPath* path = outline.GetPath(pos);
        outline.GetNext(pos);
        Contour c;
        path->AppendVertices(c.vertices, 0);
        c.area = SignedArea(c.vertices);
        contours.push_back(std::move(c));
    }
    return contours;
}

namespace {

// Owns both FreeType handles. A failure in either step leaves face null, which is what callers
// test.
struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Face(const std::string& file, int index) {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        if (FT_New_Face(library, file.c_str(), index, &face) != 0)
            face = nullptr;
    }
    ~Face() {
        // The face goes first, because closing the library destroys the faces it still holds.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

} // namespace

double FreeTypeCoverage(const std::string& file, int index, char32_t code) {
    Face f(file, index);
    if (!f.face)
        return -1.0;
    const int em = f.face->units_per_EM;
    // At 72 dpi one point is one pixel, so a size of em points gives one pixel per font unit. The
    // size is in 1/64 points, hence the factor 64.
    if (FT_Set_Char_Size(f.face, 0, FT_F26Dot6(em) * 64, 72, 72) != 0)
        return -1.0;
    if (FT_Load_Char(f.face, FT_ULong(code), FT_LOAD_NO_HINTING | FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) !=
        0)
        return -1.0;
    const FT_Bitmap& bitmap = f.face->glyph->bitmap;
    // The sum below reads one byte per pixel, which holds for this mode.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return -1.0;
    double sum = 0.0;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        // Rows are pitch bytes apart, which may differ from the width.
        const unsigned char* line = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column)
            sum += line[column];
    }
    const double scale = double(bitmap.num_grays - 1);
    // With 256 grays a full pixel counts 255 / 255 = 1. At 1000 units per em, 250000 full pixels
    // give 250000 / 1000000 = 0.25.
    return sum / scale / (double(em) * em);
}

int32_t FreeTypeAdvance(const std::string& file, int index, char32_t code) {
    Face f(file, index);
    // FT_LOAD_NO_SCALE keeps the advance in font units instead of 1/64 pixels.
    if (!f.face || FT_Load_Char(f.face, FT_ULong(code), FT_LOAD_NO_SCALE) != 0)
        return -1;
    return int32_t(f.face->glyph->advance.x);
}

int FreeTypeUnitsPerEm(const std::string& file, int index) {
    Face f(file, index);
    return f.face ? int(f.face->units_per_EM) : 0;
}

} // namespace fonttest
