#pragma once
// Glyph contours: KTGlyphPoint (an on-curve point or the off-curve control point of quadratic arcs,
// in ems), CTTPath (one closed contour of a glyph outline, flattened into path vertices by the step
// count stored in its control points, or turned into an editable bezier path) and CTTOutline (the
// contours of one glyph, built from a native outline buffer of polygon headers and line and
// quadratic-spline records).

#include <cstdint>
#include <vector>

#include "geometry/CExtrusionOutline.h"
#include "geometry/KTPath.h"

struct KTGlyphPoint {
    enum Type : int16_t { offCurve = 1, onCurve = 2 };

    // Straight steps each quadratic arc through an off-curve point is flattened into; 0 on-curve.
    uint8_t steps = 0;
    int16_t type = onCurve;
    float x = 0.0f;
    float y = 0.0f;

    void Set(int16_t pointType, float px, float py) {
        type = pointType;
        x = px;
        y = py;
        steps = 0;
    }
    bool IsOnCurve() const { return type == onCurve; }
};

class CTTPath : public KTPath {
    KT_DECLARE_SERIAL(CTTPath)
public:
    static constexpr uint32_t kArchiveVersion = 1;
    // Points closer than this to the last emitted vertex are not emitted again.
    static constexpr double kMergeDistance = 0.002;

    CTTPath() = default;
    CTTPath(const CTTPath& other);
    CTTPath& operator=(const CTTPath& other);
    ~CTTPath() override;

    // Version 1, the path record, the point count (16-bit), then each point's record (version 1, x, y).
    // Points read back are on-curve.
    void Serialize(KTArchive& ar) override;
    // A new managed bezier path of the same shape: each quadratic arc becomes the cubic segment with
    // handles 2/3 of the way to its control point.
    CBezierPath* CreateBezierPath() override;
    // Flattens the contour into the array (curve samples carry the glyph mark, vertices next to one
    // are smooth); the detail argument is not read. 0 when fewer than 2 vertices were appended.
    int AppendVertices(KTPathVertexArray& vertices, int detail) override;

    uint16_t GetPointCount() const { return uint16_t(m_points.size()); }
    // Frees the old points and allocates that many default ones.
    void SetPointCount(uint16_t count);
    KTGlyphPoint& PointAt(int i) { return m_points[size_t(i)]; }
    const KTGlyphPoint& PointAt(int i) const { return m_points[size_t(i)]; }

private:
    std::vector<KTGlyphPoint> m_points;
};

class CTTOutline : public CExtrusionOutline {
public:
    static constexpr uint32_t kValid = 0x1;

    CTTOutline() = default;
    ~CTTOutline() override;

    // Fills the outline from a native glyph outline buffer of size bytes, in units of scale per em;
    // steps is stored in every off-curve point. An empty buffer gives an empty, valid outline (a blank
    // glyph). A buffer whose records do not fit their sizes leaves the outline empty and not valid: 0.
    int Build(const uint8_t* buffer, uint32_t size, float scale, uint8_t steps);

    // The valid flag is bit 0 of the outline's flags word.
    bool IsValid() const { return (GetModifiedFlags() & kValid) != 0; }
};
