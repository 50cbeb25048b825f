#pragma once
// CCharacterObject: one extruded character of a text — the extrusion of the glyph outline of its
// text's first character — with the horizontal advance to the next character.

#include <cstdint>

#include "geometry/CTTPath.h"
#include "geometry/CTextObject.h"

class CCharacterObject : public CTextObject {
    KT_DECLARE_SERIAL(CCharacterObject)
public:
    static constexpr uint32_t kArchiveVersion = 1;
    static constexpr uint32_t kDefaultNameId = 21506;
    // Surface names and the library material they are bound to.
    static constexpr uint32_t kSurfaceNameIds[3] = {21224, 21225, 21226};
    static constexpr uint32_t kMaterialNameId = 21222;
    // The warning shown when a character has no outline: text (code, font description) and caption.
    static constexpr uint32_t kNoOutlineTextId = 21231;
    static constexpr uint32_t kNoOutlineCaptionId = 21232;

    CCharacterObject();
    // The text object part, the advance and the reserved integer; the text starts empty.
    CCharacterObject(const CCharacterObject& other);
    CCharacterObject& operator=(const CCharacterObject& other);
    ~CCharacterObject() override;

    void Serialize(KTArchive& ar) override;
    CAnimatedObject* Clone() const override;
    int Regenerate() override;
    uint32_t GetDefaultNameId() const override;
    int ScaleGeometry(double factor) override;
    // A character shows no axes of its own (it lives inside a text); draws nothing.
    bool DrawAxesGlyph(CDrawingParameters* parameters) override;
    // The extrusion of the first character's glyph outline; 0 (the mesh untouched) when there is none.
    int BuildGeometry() override;

    // A new outline of the first character in ems, or null: no font, no face, or no outline (a warning
    // is shown then). Stores the glyph's cell advance.
    CTTOutline* BuildGlyphOutline();
    // The advance from the cell advance, the size and the bevel.
    void ComputeAdvance();

    float GetAdvance() const { return m_advance; }
    int32_t GetCellAdvance() const { return m_cellAdvance; }
    int32_t GetReserved() const { return m_reserved; }
    // The em size of the face the last outline came from (0 before any).
    int GetEmSize() const { return m_emSize; }

private:
    float m_advance = 0.0f;
    int32_t m_reserved = 0;
    int32_t m_cellAdvance = 0;
    int32_t m_emSize = 0;
};
