// CStringObject: construction, the layout of the characters into one mesh, the outline paths of the
// text, and the archive record.

#include "geometry/CStringObject.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierPath.h"
#include "geometry/CCharacterObject.h"
#include "geometry/CExtrusionOutline.h"
#include "platform/TextConvert.h"
#include "scene/CNamedObjectList.h"

// Walks the text with a pen, makes a character object for each character and merges their meshes
// into the object's own. Regenerate and BuildGeometry lead to Layout, which gets placed characters
// from LayOutCharacters, projects texture coordinates on them, appends them and releases them.
// BreakApart starts from the same LayOutCharacters but turns each character into a separate text
// object. CreateOutlinePaths repeats the pen walk on glyph outlines, so a change to spacing,
// alignment or line breaks has to be made in both walks. Once IsConverted() holds, building,
// scaling and archiving go to CMeshObject and the text is left out of it.
KT_IMPLEMENT_SERIAL(CStringObject, CTextObject, KT_VERSIONABLE_SCHEMA | CStringObject::kArchiveVersion)

namespace {

// Zero counts as positive, so a size of 0 does not wipe out the spacing multiplied by this sign.
double SignOrOne(double v) {
    return v < 0.0 ? -1.0 : 1.0;
}

bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r';
}

// The text of one character starting at i (a surrogate pair stays whole); i moves to its last unit.
KTString CharacterAt(const std::u16string& text, size_t& i) {
    // U+1F600 is stored as D83D DE00: both units go into one string and i ends on DE00, so the
    // caller's ++i steps past the pair. A high surrogate without a low one after it is converted
    // alone.
    std::u16string unit(1, text[i]);
    if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
        unit += text[++i];
    return KTString(platform::Utf16ToUtf8(unit).c_str());
}

} // namespace

CStringObject::CStringObject() {
    KTUndoSuppressor suppress;
    InitTextSurfaces(kSurfaceNameIds, kMaterialNameId);
    KTString text;
    text.LoadString(kDefaultTextId);
    SetText(text);
    KTString fontName;
    fontName.LoadString(kDefaultFontNameId);
    CFontDataList& fonts = *GetGlobalFontList();
    // The default font may be missing from the list; the first entry then stands in, and an empty
    // list leaves the font null.
    KTPosition pos = fonts.FindByName(fontName.GetString(), false);
    if (!pos)
        pos = fonts.GetHeadPosition();
    SetFont(pos ? fonts.GetFont(pos) : nullptr);
    SetObjectFlagBits(kUserObject | kHasContent);
}

// The dropped-character count is not taken over; it describes a layout run, so it starts at 0
// here.
CStringObject::CStringObject(const CStringObject& other)
    : CTextObject(other), m_textureExtent(other.m_textureExtent), m_textureOffset(other.m_textureOffset) {}

CStringObject& CStringObject::operator=(const CStringObject& other) {
    if (this == &other)
        return *this;
    CTextObject::operator=(other);
    m_textureExtent = other.m_textureExtent;
    m_textureOffset = other.m_textureOffset;
    return *this;
}

CStringObject::~CStringObject() = default;

CAnimatedObject* CStringObject::Clone() const {
    return KTNewManagedCopy(*this);
}

uint32_t CStringObject::GetDefaultNameId() const {
    return kDefaultNameId;
}

int CStringObject::ScaleGeometry(double factor) {
    if (IsConverted())
        return CMeshObject::ScaleGeometry(factor);
    return CTextObject::ScaleGeometry(factor);
}

// --- Layout

int CStringObject::Regenerate() {
    if (IsConverted())
        return CMeshObject::BuildGeometry();
    // Does nothing while the mesh is up to date, whereas BuildGeometry lays out on each call. Code
    // that changes a layout input without a setter must mark the geometry dirty itself.
    if (IsGeometryDirty())
        Layout();
    return 1;
}

int CStringObject::BuildGeometry() {
    if (IsConverted())
        return CMeshObject::BuildGeometry();
    Layout();
    return 1;
}

namespace {

// The box of a character's mesh in its parent's frame; false without geometry.
bool CharacterBox(const CCharacterObject& c, CVector& lo, CVector& hi) {
    if (c.GetTriangleCount() == 0)
        return false;
    CSVector a, b;
    c.GetVertexBounds(a, b);
    const CMatrix& m = c.GetTransform()->matrix;
    lo.Set(1e300, 1e300, 1e300);
    hi.Set(-1e300, -1e300, -1e300);
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner pick the low or high side per axis: corner 5 (binary 101) takes b.x,
        // a.y and b.z.
        const CVector p =
            m.TransformPoint(CVector(corner & 1 ? b.x : a.x, corner & 2 ? b.y : a.y, corner & 4 ? b.z : a.z));
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    return true;
}

// Joins the boxes of the characters that have triangles. When none has, it returns false and
// leaves lo and hi unset, so callers must test the result first.
bool BlockBox(const std::vector<CCharacterObject*>& characters, CVector& lo, CVector& hi) {
    bool any = false;
    for (const CCharacterObject* c : characters) {
        CVector a, b;
        if (!CharacterBox(*c, a, b))
            continue;
        if (!any) {
            lo = a, hi = b;
            any = true;
            continue;
        }
        lo.Set(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
        hi.Set(std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z));
    }
    return any;
}

} // namespace

// Returns the characters in text order with line breaks left out; blank ones stay in the list
// without triangles. Each carries one reference that the caller must release. The vertical shift
// goes to blockOffset when that is not null.
std::vector<CCharacterObject*> CStringObject::LayOutCharacters(double* blockOffset) {
    const CVector size = GetSize();
    const double sx = SignOrOne(size.x), sy = SignOrOne(size.y);
    // Spacing takes the sign of the size. With size.y = -2 and a line spacing of 0.5, ls is -0.5,
    // and a line break moves the pen by -(-2 - 0.5) = +2.5.
    const double cs = sx * GetCharacterSpacing();
    const double ls = sy * GetLineSpacing();
    CVector pen(0.0, 0.0, 0.0);

    std::vector<CCharacterObject*> characters;
    size_t lineStart = 0;
    const auto alignLine = [&]() {
        // The pen's x is the line width, including the spacing after the last character. Advances
        // of 3 and 3 with a spacing of 1 give 8, so a centred line moves by -4 and a right-aligned
        // one by -8.
        const double w = pen.x;
        const double dx = GetAlignment() == alignLeft ? 0.0 : GetAlignment() == alignCentre ? -w / 2 : -w;
        if (dx != 0.0)
            for (size_t k = lineStart; k < characters.size(); ++k)
                characters[k]->OffsetPathPosition(CVector(dx, 0.0, 0.0));
        // The next line begins at the first character not yet made, so characters already aligned
        // are not shifted again.
        lineStart = characters.size();
    };

    const std::u16string text = platform::NarrowToUtf16(GetText().GetString());
    const bool reporting = HasProgressCallbacks();
    if (reporting) {
        KTString status;
        if (!status.LoadString(kBuildingTextId))
            status = "Building text...";
        ReportProgress(0);
        ReportStatus(status.GetString());
    }
    // The share of the units processed so far (a skipped line feed included).
    const auto report = [&](size_t processed) {
        // The division is reached just from inside the loop, where the text has at least one unit.
        // Three units of eight give 37.5, reported as 37.
        if (reporting)
            ReportProgress(int(100.0 / double(text.size()) * double(processed)));
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsLineBreak(text[i])) {
            // Alignment reads pen.x as the line width, so it must run before the pen returns to 0.
            alignLine();
            pen.y -= size.y + ls;
            pen.x = 0.0;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            report(i + 1);
            continue;
        }
        auto* character = new CCharacterObject;
        character->EnableUndo();
        // This is the reference handed to the caller along with the list.
        character->AddRef();
        character->CopySurfaceMaterials(*this);
        character->CopyTextSettings(*this);
        // CopyTextSettings brings font, spacing and alignment, and the single character is set
        // after it. Both must be in place before Regenerate builds the mesh that is then centred
        // and moved to the pen.
        character->SetText(CharacterAt(text, i));
        character->Regenerate();
        character->CenterAtOrigin();
        character->OffsetPathPosition(pen);
        pen.x += character->GetAdvance() + cs;
        characters.push_back(character);
        report(i + 1);
    }
    // The last line has no break after it to trigger its alignment.
    alignLine();

    // Centre the block vertically.
    double dy = 0.0;
    CVector lo, hi;
    if (BlockBox(characters, lo, hi)) {
        // A block from y = -3 to 1 gets dy = 1 and then spans -2 to 2. A text without triangles
        // keeps dy = 0.
        dy = -(lo.y + hi.y) / 2;
        for (CCharacterObject* c : characters)
            c->OffsetPathPosition(CVector(0.0, dy, 0.0));
    }
    if (blockOffset)
        *blockOffset = dy;
    return characters;
}

void CStringObject::Layout() {
    KTUndoSuppressor suppress;
    // The characters are appended to the mesh below, so the old geometry has to go first or it
    // would stay alongside the new.
    ResetGeometry();
    // The flag is remembered before it is cleared, so that after the layout it returns just on an
    // object that had it.
    const bool animate = (GetFlags() & kAnimateMode) != 0;
    ClearFlagBits(kAnimateMode);
    m_droppedCharacters = 0;
    std::vector<CCharacterObject*> characters = LayOutCharacters(nullptr);
    if (animate)
        SetFlagBits(kAnimateMode);

    // Texture coordinates over the whole block (or the stored extent).
    const bool ownExtent =
        m_textureExtent.x != 0.0f || m_textureExtent.y != 0.0f || m_textureExtent.z != 0.0f;
    CVector lo, hi;
    // The projection has to come before the meshes are appended, because it works on the separate
    // characters.
    if (BlockBox(characters, lo, hi)) {
        for (CCharacterObject* c : characters) {
            if (c->GetTriangleCount() == 0)
                continue;
            CSVector extent = ownExtent
                                  ? m_textureExtent
                                  : CSVector(float(hi.x - lo.x), float(hi.y - lo.y), float(hi.z - lo.z));
            CSVector base(0.5f, 1.0f, 0.0f);
            // Without a stored extent, each character is offset by its own x position, so the
            // texture runs on across the block instead of starting again at each character. Pieces
            // made by BreakApart carry a stored extent and offset and use those.
            CSVector offset =
                ownExtent ? m_textureOffset : CSVector(float(c->GetPathPosition().x), 0.0f, 0.0f);
            c->ProjectPlanar(false, extent, base, offset);
        }
    }

    for (CCharacterObject* c : characters) {
        // A nonzero result means the mesh was not taken. The loop goes on, so a smaller character
        // further on may still fit.
        if (c->GetTriangleCount() > 0 && AppendMeshGeometry(*c) != 0)
            ++m_droppedCharacters;
    }
    SetMeshFlagBits(kNormalsValid);
    UpdateTrianglePlanes();
    // Gives back the references from LayOutCharacters; the meshes have been appended by now.
    for (CCharacterObject* c : characters)
        c->Release();
    RebuildDrawList();
    SetModelerFlagBits(kAllChanged);
    // The valid bit is cleared so that UpdateBounds measures the new mesh. The dirty mark goes
    // after that, and the notification comes last, when listeners can read a finished object.
    ClearMeshFlagBits(kBoundsValid);
    UpdateBounds();
    ClearGeometryDirty();
    NotifyChange(changeModelerFinished);
}

void CStringObject::BreakApart(C3DObject& group) {
    KTUndoSuppressor suppress;
    const bool animate = (GetFlags() & kAnimateMode) != 0;
    ClearFlagBits(kAnimateMode);
    std::vector<CCharacterObject*> characters = LayOutCharacters(nullptr);
    CVector lo, hi;
    // Measured before the characters are shifted below, so the extent equals the one Layout would
    // use for the whole text. A text without triangles gives zeros, which Layout reads as no
    // stored extent.
    const CSVector extent = BlockBox(characters, lo, hi)
                                ? CSVector(float(hi.x - lo.x), float(hi.y - lo.y), float(hi.z - lo.z))
                                : CSVector(0.0f, 0.0f, 0.0f);
    // A text of one character centres that character on its own; each character is moved by the
    // opposite of that centring, so that such a text lands where the character stands.
    for (CCharacterObject* c : characters) {
        if (c->GetTriangleCount() == 0)
            continue;
        CSVector a, b;
        c->GetVertexBounds(a, b);
        // Vertex bounds from y = 0 to 2 move the character up by 1.
        c->OffsetPathPosition(CVector(0.0, (double(a.y) + b.y) / 2, 0.0));
    }
    MoveChildrenTo(*this, group);
    // The pieces take the characters' transforms, which are relative to this object, so the group
    // needs this object's own transform for them to land in the same place.
    group.SetTransform(*GetTransform());
    for (CCharacterObject* c : characters) {
        auto* piece = new CStringObject;
        piece->EnableUndo();
        piece->AddRef();
        piece->CopyTextSettings(*c);
        // The copied alignment would move a one-character line by half or all of its width; left
        // alignment leaves it where the transform puts it.
        piece->SetAlignment(alignLeft);
        piece->SetText(c->GetText());
        piece->SetName(c->GetText());
        piece->CopySurfaceMaterials(*this);
        piece->SetTransform(*c->GetTransform());
        piece->m_textureExtent = extent;
        piece->m_textureOffset = CSVector(float(piece->GetPathPosition().x), 0.0f, 0.0f);
        // Assigning the texture fields does not mark the geometry, and Regenerate skips a clean
        // object.
        piece->MarkGeometryDirty();
        piece->Regenerate();
        piece->CenterAtOrigin();
        group.AddChild(piece);
        // Drops the reference taken above, now that the piece belongs to the group.
        piece->Release();
    }
    group.SetIsGroup(true);
    if (animate) {
        SetFlagBits(kAnimateMode);
        group.SetAnimateMode();
    }
    group.UpdateBounds();
    // Released last, because the loop above reads each character's text, settings and transform.
    for (CCharacterObject* c : characters)
        c->Release();
}

CExtrusionOutline* CStringObject::CreateOutlinePaths() {
    KTUndoSuppressor suppress;
    auto* result = new CExtrusionOutline;
    result->EnableUndo();
    const std::u16string text = platform::NarrowToUtf16(GetText().GetString());
    if (text.empty())
        return result;
    // One character object serves the whole text and just gets a new text each time; its mesh is
    // not built here.
    CCharacterObject character;
    character.CopyTextSettings(*this);
    const CVector size = GetSize();
    const double sx = SignOrOne(size.x), sy = SignOrOne(size.y);
    const double cs = sx * GetCharacterSpacing();
    const double ls = sy * GetLineSpacing();
    CVector pen(0.0, 0.0, 0.0);
    // Borrowed pointers to the paths of the current line, kept for the alignment; the paths
    // themselves go into result.
    std::vector<KTPath*> line;
    const auto alignLine = [&]() {
        const double w = pen.x;
        const double dx = GetAlignment() == alignLeft ? 0.0 : GetAlignment() == alignCentre ? -w / 2 : -w;
        if (dx != 0.0)
            for (KTPath* path : line)
                path->Translate(CVector(dx, 0.0, 0.0));
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsLineBreak(text[i])) {
            alignLine();
            pen.y -= size.y + ls;
            pen.x = 0.0;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            continue;
        }
        character.SetText(CharacterAt(text, i));
        double advance = 0.0;
        // Without an outline the advance stays 0, but the character spacing is still added. The
        // outline is freed at the end of each pass, which is why its contours are turned into new
        // bezier paths first.
        if (std::unique_ptr<CTTOutline> outline{character.BuildGlyphOutline()}) {
            character.ComputeAdvance();
            advance = character.GetAdvance();
            for (KTPosition pos = outline->GetHeadPosition(); pos;) {
                KTPath* contour = outline->GetPath(pos);
                outline->GetNext(pos);
                if (CBezierPath* path = contour->CreateBezierPath()) {
                    path->Translate(pen);
                    result->AddTail(path);
                    line.push_back(path);
                }
            }
        }
        pen.x += advance + cs;
    }
    alignLine();
    if (!result->IsEmpty()) {
        CVector minimum, maximum;
        result->GetBounds(minimum, maximum, true);
        // The shift equals -(minimum.y + maximum.y) / 2: for -1 to 3 it is 2 - 3 = -1, and the
        // paths then span -2 to 2.
        result->TranslatePaths(CVector(0.0, (maximum.y - minimum.y) / 2 - maximum.y, 0.0));
    }
    return result;
}

bool MoveChildrenTo(C3DObject& object, C3DObject& target) {
    // The children are listed first because removing one changes the indices of the rest.
    std::vector<C3DObject*> children;
    for (int i = 0; i < object.GetChildCount(); ++i)
        children.push_back(object.GetChildAt(i));
    for (C3DObject* child : children) {
        // Keeps the child alive between leaving one parent and joining the other.
        child->AddRef();
        object.RemoveChild(child, 0);
        target.AddChild(child);
        child->Release();
    }
    return !children.empty();
}

// --- Archive

void CStringObject::Serialize(KTArchive& ar) {
    if (IsConverted()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        CTextObject::Serialize(ar);
        m_textureExtent.Serialize(ar);
        m_textureOffset.Serialize(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    // The version decides which fields follow, so an unknown one is refused before anything else
    // is read.
    if (version < 1 || version > kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CTextObject::Serialize(ar);
    if (version == 1) {
        // Older documents stored the characters as children.
        std::vector<C3DObject*> characters;
        for (int i = 0; i < GetChildCount(); ++i)
            if (C3DObject* child = GetChildAt(i); child && child->IsKindOf(&CCharacterObject::s_runtimeClass))
                characters.push_back(child);
        KTUndoSuppressor suppress;
        // Layout makes the characters anew from the text, so the stored ones are taken out. They
        // were collected beforehand because removal shifts the child indices.
        for (C3DObject* child : characters)
            RemoveChild(child, 0);
    }
    // Records of versions 1 and 2 hold no texture extent or offset, and reading them here would
    // run past the record's end.
    if (version == 3) {
        m_textureExtent.Serialize(ar);
        m_textureOffset.Serialize(ar);
    }
    ClearMeshFlagBits(kBoundsValid);
    // The mesh is rebuilt rather than read, so this must follow the text, font and texture fields
    // it depends on.
    Layout();
}
