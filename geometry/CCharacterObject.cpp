// CCharacterObject: the glyph outline of one character, its advance, its extrusion and its record.

#include "geometry/CCharacterObject.h"

#include <memory>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "platform/MessageBox.h"

// Serialize also writes kArchiveVersion at the head of the record and accepts no other number, so
// raising it makes older records fail to load.
KT_IMPLEMENT_SERIAL(CCharacterObject, CTextObject, KT_VERSIONABLE_SCHEMA | CCharacterObject::kArchiveVersion)

CCharacterObject::CCharacterObject() {
    KTUndoSuppressor suppress;
    InitTextSurfaces(kSurfaceNameIds, kMaterialNameId);
    SetObjectFlagBits(kUserObject);
}

// The cell advance and em size are not taken over: they start at 0 in the copy, and the copied
// advance stands until the next BuildGeometry fills all three.
CCharacterObject::CCharacterObject(const CCharacterObject& other) : CTextObject(other) {
    KTUndoSuppressor suppress;
    m_advance = other.m_advance;
    m_reserved = other.m_reserved;
}

CCharacterObject& CCharacterObject::operator=(const CCharacterObject& other) {
    if (this == &other)
        return *this;
    CTextObject::operator=(other);
    m_advance = other.m_advance;
    m_reserved = other.m_reserved;
    return *this;
}

CCharacterObject::~CCharacterObject() = default;

CAnimatedObject* CCharacterObject::Clone() const {
    return KTNewManagedCopy(*this);
}

uint32_t CCharacterObject::GetDefaultNameId() const {
    return kDefaultNameId;
}

bool CCharacterObject::DrawAxesGlyph(CDrawingParameters*) {
    return true;
}

int CCharacterObject::ScaleGeometry(double factor) {
    if (IsConverted())
        return CMeshObject::ScaleGeometry(factor);
    // The advance is a length like the outline's, so it scales along with the geometry. A
    // converted character leaves it alone.
    m_advance = float(m_advance * factor);
    return CTextObject::ScaleGeometry(factor);
}

// --- Outline and advance

CTTOutline* CCharacterObject::BuildGlyphOutline() {
    CFontData* font = GetFont();
    if (!font)
        return nullptr;
    std::shared_ptr<platform::FontFace> face = font->OpenFace();
    if (!face)
        return nullptr;
    const char32_t code = GetFirstCodePoint();
    std::vector<uint8_t> buffer;
    platform::GlyphOutlineMetrics metrics;
    // A failure returns before the em size and cell advance are written, so both keep the values
    // of the last outline that was found.
    if (!face->GetGlyphOutline(code, buffer, metrics)) {
        KTString text, caption;
        text.FormatById(kNoOutlineTextId, int(code), font->GetDescription().GetString());
        caption.LoadString(kNoOutlineCaptionId);
        platform::ShowMessageBox(text.GetString(), caption.GetString(), platform::kMessageIconWarning);
        return nullptr;
    }
    // The outline comes in font units of the face itself, whatever em size the record states.
    m_emSize = face->GetUnitsPerEm();
    m_cellAdvance = metrics.cellIncX;
    KTUndoSuppressor suppress;
    auto outline = std::make_unique<CTTOutline>();
    if (!outline->Build(buffer.data(), uint32_t(buffer.size()), float(m_emSize), uint8_t(GetCurveQuality())))
        return nullptr;
    // Ownership passes to the caller; BuildGeometry puts the pointer straight into a unique_ptr.
    return outline.release();
}

void CCharacterObject::ComputeAdvance() {
    const KTBevelProfile profile = ComputeBevelProfile();
    const double sizeX = profile.widthScale;
    m_advance = m_emSize > 0 ? float(double(m_cellAdvance) * sizeX / double(m_emSize)) : 0.0f;
    if (!IsBevelNone()) {
        double k;
        if (profile.flags & KTBevelProfile::kScaledOffsets)
            k = 2.0 * sizeX;
        else if (sizeX == 0.0)
            k = 2.0;
        else
            k = sizeX > 0.0 ? 2.0 : -2.0;
        // The factor is 2 for the two sides of the glyph. Under a negative width it is negative
        // too, so the bevel lengthens the advance in the direction it already runs.
        m_advance = float(m_advance + profile.bevelWidth * k);
    }
}

// --- Building

int CCharacterObject::BuildGeometry() {
    if (IsConverted())
        return CMeshObject::BuildGeometry();
    std::unique_ptr<CTTOutline> outline(BuildGlyphOutline());
    if (!outline)
        return 0;
    ComputeAdvance();
    BuildFromOutline(*outline);
    RebuildDrawList();
    // Serialize tests kStoresGeometry after loading: with the flag clear, the mesh is built again
    // from the text.
    ClearMeshFlagBits(kStoresGeometry | kOwnsGeometry);
    outline.reset();
    NotifyChange(changeModelerFinished);
    return 1;
}

int CCharacterObject::Regenerate() {
    if (IsConverted())
        return CMeshObject::Regenerate();
    if (!BuildGeometry())
        return 0;
    // The old bounds are marked stale before UpdateBounds runs on the new mesh.
    ClearMeshFlagBits(kBoundsValid);
    UpdateBounds();
    RebuildDrawList();
    SetModelerFlagBits(kAllChanged);
    return 1;
}

// --- Archive

void CCharacterObject::Serialize(KTArchive& ar) {
    // A converted character writes the mesh record alone, without the leading version number.
    if (IsConverted()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        CTextObject::Serialize(ar);
        ar.WriteFloat(m_advance);
        ar.WriteDWord(uint32_t(m_reserved));
        return;
    }
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CTextObject::Serialize(ar);
    m_advance = ar.ReadFloat();
    m_reserved = int32_t(ar.ReadDWord());
    // The result is not checked: if no outline can be made, the advance just read stays, because
    // ComputeAdvance is not reached.
    if (!(GetMeshFlags() & kStoresGeometry))
        BuildGeometry();
    ClearMeshFlagBits(kBoundsValid);
    SetModelerFlagBits(kAllChanged);
}
