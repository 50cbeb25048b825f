// CTextObject: the text settings, their undo, and the archive record with its font record.

#include "geometry/CTextObject.h"

#include <cstring>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "materials/CMaterialCategoryList.h"
#include "materials/CSurfaceMaterial.h"
#include "platform/TextConvert.h"
#include "scene/C3DObjectSurfaces.h"

// Holds the settings a text mesh is built from and carries them through copying, undo and the
// archive. The setters share one order: leave if nothing changes, mark the geometry dirty, record
// the old value, assign, notify. Undo and redo run through those same setters and then regenerate.
// For the archive, the font record that was read is kept beside the installed font matched to it,
// so that saving again can write the original face.
KT_IMPLEMENT_SERIAL(CTextObject, CExtrusionObject, KT_VERSIONABLE_SCHEMA | CTextObject::kArchiveVersion)

CTextObject::CTextObject() {
    // A new object has no mesh yet, so the first Regenerate must not take it for up to date.
    MarkGeometryDirty();
    m_textFlags |= kTextFlagDefault;
}

CTextObject::CTextObject(const CTextObject& other) : CExtrusionObject(other) {
    CopyTextFields(other);
}

CTextObject& CTextObject::operator=(const CTextObject& other) {
    if (this == &other)
        return *this;
    CExtrusionObject::operator=(other);
    CopyTextFields(other);
    return *this;
}

CTextObject::~CTextObject() = default;

void CTextObject::InitTextSurfaces(const uint32_t nameIds[3], uint32_t materialNameId) {
    KTUndoSuppressor suppress;
    KTString materialName;
    materialName.LoadString(materialNameId);
    // The material is looked up by its name from the resources, and the three surfaces share the
    // one found.
    CMaterial* material = GetMaterialLibrary().FindMaterial(materialName.GetString());
    for (int i = 0; i < 3; ++i) {
        KTString name;
        name.LoadString(nameIds[i]);
        auto* surface = new CSurfaceMaterial(name, material);
        surface->EnableUndo();
        GetSurfaces()->SetAtGrow(i, surface);
    }
}

void CTextObject::CopyTextFields(const CTextObject& other) {
    m_font = other.m_font;
    m_characterSpacing = other.m_characterSpacing;
    m_lineSpacing = other.m_lineSpacing;
    m_alignment = other.m_alignment;
    m_textFlags = other.m_textFlags;
    // A copy keeps the record it would save, so that it saves the face the original would.
    m_storedFont.reset(other.m_storedFont ? new CFontData(*other.m_storedFont) : nullptr);
    // Travels with the stored record, because Serialize compares it with m_font to decide whether
    // that record still applies.
    m_matchedFont = other.m_matchedFont;
    m_fontMatch = other.m_fontMatch;
}

// The text itself is not among the fields CopyTextFields copies; LayOutCharacters and BreakApart
// set it afterwards.
void CTextObject::CopyTextSettings(const CTextObject& other) {
    if (this == &other)
        return;
    CopyParameters(other);
    CopyTextFields(other);
    // The fields are assigned without their setters, so the dirty mark has to be set here.
    MarkGeometryDirty();
}

// An empty text counts as blank, while a tab does not.
bool CTextObject::IsBlankText() const {
    for (const char* p = m_text.GetString(); *p; ++p)
        if (*p != '\r' && *p != '\n' && *p != ' ')
            return false;
    return true;
}

char32_t CTextObject::GetFirstCodePoint() const {
    const std::u16string wide = platform::NarrowToUtf16(m_text.GetString());
    if (wide.empty())
        return 0;
    const char16_t a = wide[0];
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is returned
    // as it stands, and an empty text gives 0.
    if (a >= 0xD800 && a < 0xDC00 && wide.size() > 1 && wide[1] >= 0xDC00 && wide[1] < 0xE000)
        return 0x10000 + ((char32_t(a) - 0xD800) << 10) + (char32_t(wide[1]) - 0xDC00);
    return a;
}

// --- Setters

void CTextObject::SetFont(CFontData* font) {
    // The same entry again leaves no undo record, no rebuild and no notification.
    if (font == m_font)
        return;
    MarkGeometryDirty();
    // Must come before the assignment, since it records the value about to be replaced.
    RecordPointer(m_font, changeFont, nullptr, true);
    m_font = font;
    NotifyChange(changeFont);
}

void CTextObject::SetCharacterSpacing(float spacing) {
    if (spacing == m_characterSpacing)
        return;
    MarkGeometryDirty();
    RecordFloat(m_characterSpacing, changeCharacterSpacing, nullptr, true);
    m_characterSpacing = spacing;
    NotifyChange(changeCharacterSpacing);
}

void CTextObject::SetLineSpacing(float spacing) {
    if (spacing == m_lineSpacing)
        return;
    MarkGeometryDirty();
    RecordFloat(m_lineSpacing, changeLineSpacing, nullptr, true);
    m_lineSpacing = spacing;
    NotifyChange(changeLineSpacing);
}

void CTextObject::SetAlignment(int32_t alignment) {
    if (alignment == m_alignment)
        return;
    MarkGeometryDirty();
    RecordUInt(uint32_t(m_alignment), changeAlignment, nullptr, true);
    m_alignment = alignment;
    NotifyChange(changeAlignment);
}

void CTextObject::SetText(const KTString& text) {
    // Compares the characters, so an equal text in another string object is no change.
    if (std::strcmp(text.GetString(), m_text.GetString()) == 0)
        return;
    MarkGeometryDirty();
    RecordString(m_text.GetString(), changeText, nullptr, true);
    m_text = text;
    NotifyChange(changeText);
}

// --- Undo

void CTextObject::FreeUndoRecord(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // These records hold a number or a pointer to a font entry that the record does not own, so
    // they end here. A text record goes on to the base class.
    if (code >= changeFont && code <= changeAlignment)
        return;
    CExtrusionObject::FreeUndoRecord(record);
}

void CTextObject::ApplyTextRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeFont:
        // Going through the setter marks the geometry dirty, which the Regenerate at the end
        // relies on.
        SetFont(static_cast<CFontData*>(record->GetPointer()));
        break;
    case changeCharacterSpacing:
        SetCharacterSpacing(record->GetFloat());
        break;
    case changeLineSpacing:
        SetLineSpacing(record->GetFloat());
        break;
    case changeAlignment:
        SetAlignment(int32_t(record->GetUInt()));
        break;
    // Stands for changeText: ApplyUndo and ApplyRedo pass on just the codes from changeFont to
    // changeText.
    default:
        SetText(KTString(record->GetString()));
        break;
    }
    Regenerate();
}

void CTextObject::ApplyUndo(KTUndoData* record) {
    const int code = record->GetChangeCode();
    if (code >= changeFont && code <= changeText) {
        ApplyTextRecord(record);
        return;
    }
    CExtrusionObject::ApplyUndo(record);
}

void CTextObject::ApplyRedo(KTUndoData* record) {
    const int code = record->GetChangeCode();
    if (code >= changeFont && code <= changeText) {
        ApplyTextRecord(record);
        return;
    }
    CExtrusionObject::ApplyRedo(record);
}

int CTextObject::ScaleGeometry(double factor) {
    // The spacings are lengths, so they grow with the glyphs: a factor of 2 turns 0.5 into 1. They
    // are assigned directly, without an undo record of their own.
    m_characterSpacing = float(m_characterSpacing * factor);
    m_lineSpacing = float(m_lineSpacing * factor);
    return CExtrusionObject::ScaleGeometry(factor);
}

// --- Archive

void CTextObject::ReadFontRecord(KTArchive& ar) {
    auto record = std::make_unique<CFontData>();
    {
        KTUndoSuppressor suppress;
        record->Serialize(ar);
    }
    FontMatch how = FontMatch::none;
    // Looks for an installed font that fits the record, and how tells which kind of match it was.
    // The record is kept whatever the result, so a missing or substituted font does not lose the
    // saved face.
    m_font = FindInstalledFont(*record, &how);
    m_matchedFont = m_font;
    m_fontMatch = how;
    m_storedFont = std::move(record);
}

void CTextObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        // Cleared before the base record is written, so the mesh is not stored with it; loading
        // rebuilds it from the text.
        ClearMeshFlagBits(kStoresGeometry);
        CExtrusionObject::Serialize(ar);
        // The record read with the object while its font is still the one matched for it; else the
        // entry's own record.
        if (m_storedFont && (m_font == m_matchedFont || !m_font)) {
            // Also taken when m_font is null, which keeps the name of a font that is not installed
            // here.
            m_storedFont->Serialize(ar);
        } else if (m_font) {
            m_font->Serialize(ar);
        } else {
            // The reader expects a font record at this place, so a default one is written when
            // there is no font.
            CFontData empty;
            empty.Serialize(ar);
        }
        ar.WriteDWord(m_textFlags);
        ar.WriteFloat(m_characterSpacing);
        ar.WriteFloat(m_lineSpacing);
        ar.WriteDWord(uint32_t(m_alignment));
        ar.WriteString(m_text);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version < 1 || version > kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CExtrusionObject::Serialize(ar);
    // Version 1 keeps the curve quality between the base record and the font record, so it has to
    // be read here for the rest to line up.
    if (version == 1)
        m_curveQuality = int32_t(ar.ReadDWord());
    ReadFontRecord(ar);
    m_textFlags = ar.ReadDWord();
    m_characterSpacing = ar.ReadFloat();
    m_lineSpacing = ar.ReadFloat();
    m_alignment = int32_t(ar.ReadDWord());
    if (version == 3)
        ar.ReadString(m_text);
    else
        m_text = GetDescription();
    // The fields were filled without their setters, so the mesh has to be marked as outdated.
    MarkGeometryDirty();
}
