#pragma once
// CTextObject: the extruded object of a text — the extrusion parameters plus the text settings (the
// font, the text, character and line spacing, alignment) with their undoable setters and archive
// record. It is the common base of the scene's text object (CStringObject) and of the one-character
// objects it lays out (CCharacterObject).
//
// A font record read from a document is matched to an installed entry (the entry of the same name,
// else fontconfig's closest installed face); the object says how it was matched, and keeps the record
// it read so that saving writes it back unchanged while the font stays the matched one.

#include <cstdint>
#include <memory>

#include "foundation/KTString.h"
#include "geometry/CExtrusionObject.h"
#include "geometry/CFontData.h"

class CTextObject : public CExtrusionObject {
    KT_DECLARE_SERIAL(CTextObject)
public:
    static constexpr uint32_t kArchiveVersion = 3;

    enum TextChangeCode : int {
        changeFont = 3500,
        changeCharacterSpacing = 3501,
        changeLineSpacing = 3502,
        changeAlignment = 3503,
        changeText = 3504,
    };
    enum Alignment : int32_t { alignLeft = 0, alignCentre = 1, alignRight = 2 };
    static constexpr uint32_t kTextFlagDefault = 0x1;

    CTextObject();
    // The extrusion part and the text settings; the text itself is not copied.
    CTextObject(const CTextObject& other);
    CTextObject& operator=(const CTextObject& other);
    ~CTextObject() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    int ScaleGeometry(double factor) override;

    // Undoable setters: an equal value does nothing; otherwise the geometry is marked for rebuilding,
    // the old value recorded, the value stored and the change notified.
    void SetFont(CFontData* font);
    void SetCharacterSpacing(float spacing);
    void SetLineSpacing(float spacing);
    void SetAlignment(int32_t alignment);
    void SetText(const KTString& text);

    CFontData* GetFont() const { return m_font; }
    float GetCharacterSpacing() const { return m_characterSpacing; }
    float GetLineSpacing() const { return m_lineSpacing; }
    int32_t GetAlignment() const { return m_alignment; }
    KTString GetText() const { return m_text; }
    uint32_t GetTextFlags() const { return m_textFlags; }

    // True when the text holds only carriage returns, line feeds and blanks (an empty text is blank).
    bool IsBlankText() const;
    // The other's extrusion parameters and size and its text settings (font, spacings, alignment, text
    // flags), not its text; nothing is recorded.
    void CopyTextSettings(const CTextObject& other);

    // How the font record read with the object found its entry (exact when the object was not read or
    // its face is installed); the record itself, kept for saving (null when none was read).
    FontMatch GetFontMatch() const { return m_fontMatch; }
    const CFontData* GetStoredFont() const { return m_storedFont.get(); }

protected:
    // Three surfaces named by the string resources, each bound to the library material named by the
    // material string resource; under the undo suppressor.
    void InitTextSurfaces(const uint32_t nameIds[3], uint32_t materialNameId);
    bool IsConverted() const { return GetRuntimeClassWord() == &CMeshObject::s_runtimeClass; }
    // The first character of the text as a code point (0 for an empty text).
    char32_t GetFirstCodePoint() const;

private:
    void CopyTextFields(const CTextObject& other);
    void ReadFontRecord(KTArchive& ar);
    void ApplyTextRecord(KTUndoData* record);

    CFontData* m_font = nullptr;
    float m_characterSpacing = 0.0f;
    float m_lineSpacing = 0.0f;
    int32_t m_alignment = alignCentre;
    KTString m_text;
    uint32_t m_textFlags = 0;
    // The record read with the object and the entry it was matched to.
    std::unique_ptr<CFontData> m_storedFont;
    CFontData* m_matchedFont = nullptr;
    FontMatch m_fontMatch = FontMatch::exact;
};
