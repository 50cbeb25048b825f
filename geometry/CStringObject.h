#pragma once
// CStringObject: the text object of a scene. Its mesh is rebuilt from the text by laying out one
// temporary character object per character, line by line (advances, character and line spacing,
// alignment, vertical centring), and appending their meshes into its own. It also turns its text into
// bezier outlines laid out the same way.

#include <cstdint>
#include <vector>

#include "foundation/CVector.h"
#include "geometry/CTextObject.h"

class CCharacterObject;
class CExtrusionOutline;

class CStringObject : public CTextObject {
    KT_DECLARE_SERIAL(CStringObject)
public:
    static constexpr uint32_t kArchiveVersion = 3;
    static constexpr uint32_t kDefaultNameId = 21503;
    static constexpr uint32_t kSurfaceNameIds[3] = {21227, 21228, 21229};
    static constexpr uint32_t kMaterialNameId = 21222;
    static constexpr uint32_t kDefaultTextId = 21270;
    static constexpr uint32_t kDefaultFontNameId = 21271;
    // The status text reported while the text is built.
    static constexpr uint32_t kBuildingTextId = 21244;

    CStringObject();
    CStringObject(const CStringObject& other);
    CStringObject& operator=(const CStringObject& other);
    ~CStringObject() override;

    void Serialize(KTArchive& ar) override;
    CAnimatedObject* Clone() const override;
    // Rebuilds the mesh when the geometry is marked for rebuilding; 1.
    int Regenerate() override;
    int BuildGeometry() override;
    uint32_t GetDefaultNameId() const override;
    int ScaleGeometry(double factor) override;

    // A new outline of bezier paths of the whole text (in ems, the pen in model units), laid out as
    // the characters are, centred vertically; empty for an empty text. The caller owns it.
    CExtrusionOutline* CreateOutlinePaths();

    // Fills an empty group with one text object per character, each regenerating to where its
    // character stands in the whole text, its texture coordinates continuing the whole text's; the
    // group takes this object's children and transform.
    void BreakApart(C3DObject& group);

    const CSVector& GetTextureExtent() const { return m_textureExtent; }
    const CSVector& GetTextureOffset() const { return m_textureOffset; }
    void SetTextureExtent(const CSVector& extent) { m_textureExtent = extent; }
    void SetTextureOffset(const CSVector& offset) { m_textureOffset = offset; }

    // Characters the last regeneration left out because the mesh was full (0 when all fitted).
    int GetDroppedCharacterCount() const { return m_droppedCharacters; }

private:
    // Steps of a regeneration up to the vertical centring: the characters made, regenerated, placed on
    // their pen positions, aligned and centred as a block (each held once by the caller).
    std::vector<CCharacterObject*> LayOutCharacters(double* blockOffset);
    void Layout();

    CSVector m_textureExtent{0.0f, 0.0f, 0.0f};
    CSVector m_textureOffset{0.0f, 0.0f, 0.0f};
    int m_droppedCharacters = 0;
};

// Moves every child of the object to the target; whether there was any.
bool MoveChildrenTo(C3DObject& object, C3DObject& target);
