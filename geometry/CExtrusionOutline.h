#pragma once
// CExtrusionOutline: the closed paths in the xy plane that an extruded object is made from (the drawn
// bezier paths of a bezier object, the glyph contours of a text character), with its modified flag,
// bounds, scaling and translation. Archived as the path list it is.

#include <cstdint>

#include "foundation/CVector.h"
#include "geometry/KTPath.h"

class CExtrusionOutline : public KTPathList {
public:
    static constexpr uint32_t kModified = 0x1;

    CExtrusionOutline() : KTPathList(10) {}
    ~CExtrusionOutline() override;

    // With reset the box starts inverted at +-2e10; every path then widens it in x and y.
    virtual void GetBounds(CVector& minimum, CVector& maximum, bool reset);
    virtual void Scale(double factor);
    void TranslatePaths(const CVector& offset);
    // Removes (recorded) every path of the list that is not a valid closed outline.
    static void RemoveInvalidPaths(KTPathList& list);

    uint32_t GetModifiedFlags() const { return m_modified; }
    void SetModifiedFlags(uint32_t flags) { m_modified = flags; }
    bool IsOutlineModified() const { return (m_modified & kModified) != 0; }
    void SetOutlineModified() { m_modified |= kModified; }
    void ClearOutlineModified() { m_modified &= ~kModified; }

private:
    uint32_t m_modified = 0;
};
