#pragma once
// The label font: the glyphs of one bold font as 256 GL bitmap display lists (characters 0 to 255 of
// Windows-1252), for text drawn at the raster position in GL. One program-wide object. Each context
// gets its own lists the first time the font is prepared while it is current.

#include "foundation/KTString.h"
#include "platform/FontRasterizer.h"
#include "render/KTGLRenderingContext.h"

#include <cstdint>

class KTGLLabelFont {
public:
    static constexpr int kDefaultSize = 12;
    static constexpr const char* kDefaultFace = "Courier New";

    // The program's label font.
    static KTGLLabelFont& Shared();

    // Stores the size, the face name when not empty and the option; opens the font and builds the lists
    // in the current context unless both are there already. False (everything freed) when no font
    // could be opened.
    bool Prepare(int32_t pixelSize, const KTString& face, uint32_t fontOption);
    // Draws the text at the current raster position; a non-empty second text is drawn instead. Text is
    // drawn as it stands, never used as a format.
    void DrawText(const KTString& text, const KTString& replacement = KTString()) const;
    // One fewer user; the last one deletes the lists of the current context. Releases the font.
    void Free();

    // The list base in the current context; -1 when it has none.
    int32_t GetListBase() const;
    // Asks the next Prepare to open the font and build the lists again.
    void RequestRebuild() { rebuild = true; }
    const platform::FontRasterizer& GetRasterizer() const { return m_font; }

    int32_t size = kDefaultSize;
    KTString faceName;
    uint32_t option = 1;
    bool rebuild = false;

private:
    KTGLLabelFont() = default;
    KTGLDisplayLists& ListsOfCurrent() const;
    bool BuildLists(KTGLDisplayLists& lists);

    platform::FontRasterizer m_font;
    uint32_t m_generation = 0; // counts the fonts opened
    int32_t m_instanceCount = 0;
    mutable KTGLDisplayLists m_noContextLists;
};
