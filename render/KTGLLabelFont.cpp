/*
 * Draws label text by compiling each glyph of one shared font into a GL display list and calling
 * the lists by byte value. Prepare must run with the target context current before DrawText can
 * show anything there; it opens the font if needed and passes the context's list record to
 * BuildLists. A generation number ties each record to the font it was built from, so reopening the
 * font in one context makes another rebuild at its next Prepare.
 */
#include "render/KTGLLabelFont.h"

#include "platform/TextConvert.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

KTGLLabelFont& KTGLLabelFont::Shared() {
    static KTGLLabelFont font;
    return font;
}

// Without a current context the fallback record is returned, so callers need no null check.
KTGLDisplayLists& KTGLLabelFont::ListsOfCurrent() const {
    KTGLRenderingContext* context = KTGLRenderingContext::GetCurrent();
    return context ? context->labelLists : m_noContextLists;
}

int32_t KTGLLabelFont::GetListBase() const {
    return ListsOfCurrent().base;
}

bool KTGLLabelFont::Prepare(int32_t pixelSize, const KTString& face, uint32_t fontOption) {
    size = pixelSize;
    if (!face.IsEmpty())
        faceName = face;
    option = fontOption;
    KTGLDisplayLists& lists = ListsOfCurrent();
    // A new size or face alone does not reopen an open font; RequestRebuild must come first.
    if (m_font.IsOpen() && !rebuild && lists.base >= 0 && lists.generation == m_generation)
        return true;
    if (!m_font.IsOpen() || rebuild) {
        const char* family = faceName.IsEmpty() ? kDefaultFace : faceName.GetString();
        if (!m_font.Open(family, size, true)) {
            Free();
            return false;
        }
        ++m_generation;
        rebuild = false;
    }
    if (lists.base < 0) {
        const GLuint base = glGenLists(256);
        if (base == 0) {
            Free();
            return false;
        }
        lists.base = int32_t(base);
        ++m_instanceCount;
    }
    return BuildLists(lists);
}

bool KTGLLabelFont::BuildLists(KTGLDisplayLists& lists) {
    // GL reads the unpack settings while glBitmap is compiled and does not store them in the list,
    // so they are set before the loop and the caller's are restored after it.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    platform::GlyphBitmap glyph;
    std::vector<GLubyte> rows;
    for (int c = 0; c < 256; ++c) {
        glNewList(GLuint(lists.base + c), GL_COMPILE);
        const char byte = char(c);
        const std::u16string unit = platform::Cp1252ToUtf16(std::string_view(&byte, 1));
        // Control codes and unmapped bytes keep an empty list, which draws nothing and does not
        // move the raster position.
        if (c >= 0x20 && !unit.empty() && m_font.RenderGlyph(char32_t(unit[0]), glyph)) {
            // GL bitmaps run from the bottom row up.
            rows.assign(glyph.bits.size(), 0);
            for (int r = 0; r < glyph.rows; ++r)
                std::copy_n(glyph.bits.begin() + ptrdiff_t(r) * glyph.pitch, glyph.pitch,
                            rows.begin() + ptrdiff_t(glyph.rows - 1 - r) * glyph.pitch);
            // With 10 rows and a top of 8 the vertical origin is 2, so two rows hang below the
            // raster position.
            glBitmap(GLsizei(glyph.width), GLsizei(glyph.rows), GLfloat(-glyph.left),
                     GLfloat(glyph.rows - glyph.top), GLfloat(std::lround(glyph.advanceX)), 0.0f,
                     rows.empty() ? nullptr : rows.data());
        }
        glEndList();
    }
    glPopClientAttrib();
    lists.generation = m_generation;
    return true;
}

void KTGLLabelFont::DrawText(const KTString& text, const KTString& replacement) const {
    const KTString& shown = replacement.IsEmpty() ? text : replacement;
    const int32_t base = GetListBase();
    if (base < 0 || shown.IsEmpty())
        return;
    glPushAttrib(GL_LIST_BIT);
    // GL adds the base to each byte: with base 100, 'A' (65) calls list 165.
    glListBase(GLuint(base));
    glCallLists(shown.GetLength(), GL_UNSIGNED_BYTE, shown.GetString());
    glPopAttrib();
}

void KTGLLabelFont::Free() {
    if (m_instanceCount > 0)
        --m_instanceCount;
    KTGLDisplayLists& lists = ListsOfCurrent();
    if (m_instanceCount == 0 && lists.base >= 0) {
        glDeleteLists(GLuint(lists.base), 256);
        lists = KTGLDisplayLists();
    }
    m_font.Close();
}
