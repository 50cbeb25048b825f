#pragma once
// KTEPSWriter: a one-page Encapsulated PostScript document in one of two dialects: plain EPS with its
// own abbreviation procedure set, or the Illustrator-compatible form whose prolog (written for this
// program) defines Illustrator's path and colour operators. The document is built in memory with
// CR LF line ends; the caller writes it out. Point arrays are (x, y) pairs in document points with one
// segment type each: 0 move, 1 line, 2 cubic (this point and the next are the controls, the one after
// the end).

#include <cstdint>
#include <string>
#include <vector>

struct KTEPSGradient {
    int kind = 1;                  // 1 linear, 2 radial
    float coords[6] = {};          // linear: x0 y0 x1 y1; radial: x0 y0 r0 x1 y1 r1
    std::vector<uint32_t> colours; // 0xRRGGBB, spread evenly along the axis
};

// An image in the document: rows of red, green, blue bytes from image row 0, drawn through the matrix
// (a b c d e f) that takes image coordinates (texel units, row 0 at v = 0) to document points.
struct KTEPSImage {
    int width = 0, height = 0;
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    std::vector<uint8_t> rgb;
};

class KTEPSWriter {
public:
    // Writes the header, prolog and setup; box in caller units (resolution per inch).
    KTEPSWriter(int resolution, bool illustrator, const int box[4]);

    void SetFillColor(int red, int green, int blue);
    void SetFillGradient(const KTEPSGradient& gradient);
    void FillPath(int count, const float* points, const uint8_t* types);
    void SetStrokeColor(int red, int green, int blue);
    void StrokePath(int count, const float* points, const uint8_t* types);
    void SetLineWidth(double width);
    void SetLineJoin(int join);
    void SetLineCap(int cap);
    void SetMiterLimit(double limit);
    // The image clipped to the path (even-odd).
    void FillPathWithImage(int count, const float* points, const uint8_t* types, const KTEPSImage& image);
    // Clips what follows, up to EndClip, to the path (even-odd); clips nest.
    void BeginClip(int count, const float* points, const uint8_t* types);
    void EndClip();
    // The trailer and "%%EOF"; the page is begun first when nothing was drawn.
    void Close();

    const std::string& GetText() const { return m_text; }

    // "%.3f" without trailing zeros and point.
    static std::string Number(double v);

private:
    void Line(const char* text);
    void Token(const std::string& text);
    void Num(double v) { Token(Number(v)); }
    void EndLine() { m_text += "\r\n"; }
    void BeginPage();
    void SetColor(int r, int g, int b, bool stroke);
    // forFill: Illustrator's fill grouping of subpaths ("1 XR", "F" between them).
    void WritePath(int count, const float* points, const uint8_t* types, int subpaths, bool forFill = true);
    void Save();
    void Restore();
    void WriteGradient(const KTEPSGradient& g);

    std::string m_text;
    bool m_illustrator;
    int m_resolution;
    int m_page = 0;
    bool m_pagePending = true;
    bool m_closed = false;
    int m_current[3] = {-1, -1, -1};       // plain EPS: the one colour state
    int m_currentStroke[3] = {-1, -1, -1}; // Illustrator: the stroke colour state (fills use m_current)
    int m_stroke[3] = {0, 0, 0};
    int m_fill[3] = {0, 0, 0};
    bool m_gradientPending = false;
    KTEPSGradient m_gradient;
};
