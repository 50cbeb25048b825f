#pragma once
// The shape outline tracer of the vector text writers (SVG, XAML, PostScript): a shape's edge records
// become closed fill loops, one path per fill style, and open stroke chains, one path per run of edges
// with the same line style.

#include <cstdint>
#include <vector>

class KTFillStyle;
class KTLineStyle;
class KTRenderShapeDef;

// A traced outline: points in pixels (twips / 20) with one kind each.
struct KTOutline {
    enum Kind : uint8_t {
        kMoveTo = 0,
        kLineTo = 1,
        kCurve = 2, // the control point, then the end point, both of this kind
    };
    std::vector<float> x, y;
    std::vector<uint8_t> kinds;

    int GetCount() const { return int(kinds.size()); }
    void Add(float px, float py, uint8_t kind) { x.push_back(px), y.push_back(py), kinds.push_back(kind); }
    void Clear() { x.clear(), y.clear(), kinds.clear(); }
};

// Where the tracer's paths go.
class KTOutlineSink {
public:
    virtual ~KTOutlineSink() = default;
    // One fill style's loops, all in one path.
    virtual void FillPath(const KTOutline& outline, const KTFillStyle& style) = 0;
    virtual void StrokePath(const KTOutline& outline, const KTLineStyle& style) = 0;
};

// Traces each fill style once, in order of first appearance; the edges' direction and used bits are
// working fields and change. A style whose loops hold 2 points or fewer writes nothing.
void TraceFills(KTRenderShapeDef& shape, KTOutlineSink& sink);
void TraceStrokes(KTRenderShapeDef& shape, KTOutlineSink& sink);
