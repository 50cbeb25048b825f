#pragma once
// KTEPSWriter: a one-page Encapsulated PostScript document in one of two dialects: plain EPS with its
// own abbreviation procedure set, or the Illustrator-compatible form whose prolog (written for this
// program) defines Illustrator's path and colour operators. The document is built in memory with
// CR LF line ends; the caller writes it out (or Save does). Point arrays are (x, y) pairs in document
// points with one segment type each: 0 move, 1 line, 2 cubic (this point and the next are the controls,
// the one after the end).
//
// The separation form writes four documents at once, the cyan, magenta, yellow and black plates: the
// same paths in each, every colour as that plate's grey level (white where the plate has no ink).

#include <cstddef>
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
    static constexpr int kPlateCount = 4; // cyan, magenta, yellow, black

    // Writes the header, prolog and setup; box in caller units (resolution per inch).
    KTEPSWriter(int resolution, bool illustrator, const int box[4], bool separations = false);

    // Drawing layer: colours and gradients are written when a path needs them.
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

    // Output layer: each operation is written at once.
    // The colour of fills and strokes from here on, each component 0-255.
    void EPSSetCMYKColor(int cyan, int magenta, int yellow, int black);
    // Dash lengths (none, a negative one or only zeros: solid lines) and the phase.
    void EPSSetDash(int count, const double* lengths, double phase);
    // The font by name, through the font matrix a b c d e f.
    void EPSSetFont(const char* name, const double matrix[6]);
    // The path alone; subpaths counts the moves (Illustrator groups a compound fill by it).
    void EPSWritePath(int count, const float* points, const uint8_t* types, int subpaths);
    // Illustrator's compound path bracket, closed by EPSFill of two or more subpaths.
    void EPSBeginCompound();
    // Fills the written path: rule 1 non-zero winding, otherwise even-odd.
    void EPSFill(int rule, int subpaths);
    void EPSStroke();
    // Intersects the clip with the written path (rule 1 non-zero winding, otherwise even-odd) and
    // clears the path.
    void EPSClip(int rule);
    // The clip back to the whole page.
    void EPSInitClip();
    // The named glyph of the current font at (x, y).
    void EPSGlyphShow(double x, double y, const char* glyph);
    // Text from (x, y) in the current font. widthShow (cx, cy, character code): the offset added after
    // every such character; aShow (ax, ay): the offset added after every character. Either may be null.
    void EPSShowText(double x, double y, const char* text, const double* widthShow = nullptr,
                     const double* aShow = nullptr);
    // The text as comment lines ("%" added where a line lacks it).
    void EPSWriteComment(const char* text);
    // Images of width × height samples whose unit square goes to the parallelogram with corners
    // (x0, y0) (row 0, column 0), (x1, y1) (along the first row) and (x2, y2) (along the first column),
    // given as corners[6] = {x0, y0, x1, y1, x2, y2}. Data follows through EPSWriteImageData, row 0
    // first: a mask (1 bit a sample, rows padded to whole bytes; set bits paint the current colour), a
    // monochrome image (1 bit, 0 black, 1 white) or a colour image (cyan, magenta, yellow, black bytes
    // a sample). EPSEndImage closes it; missing data is padded with zero bytes, surplus data dropped.
    void EPSBeginMaskImage(const double corners[6], int width, int height);
    void EPSBeginMonoImage(const double corners[6], int width, int height);
    void EPSBeginColorImage(const double corners[6], int width, int height);
    void EPSWriteImageData(const uint8_t* bytes, size_t count);
    void EPSEndImage();

    // The document (the plate's in the separation form).
    const std::string& GetText(int plate = 0) const { return m_plates[size_t(plate)]; }
    bool IsSeparated() const { return m_plates.size() == kPlateCount; }
    // Writes the document to path, or the four plates to path with "C", "M", "Y" and "K" appended, each
    // through a temporary renamed into place when all were written. False (and no file replaced) on
    // failure, with the system's error number in error.
    bool Save(const std::string& path, int* error = nullptr) const;
    static std::string PlatePath(const std::string& path, int plate);

    // "%.3f" without trailing zeros and point.
    static std::string Number(double v);
    // A PostScript string literal (with its leading space): "(", the text with every byte outside the
    // plain printable range as a backslash and three octal digits, ")".
    static std::string StringLiteral(const char* text);

private:
    enum ColorUse { kFill = 1, kStroke = 2, kBoth = 3 };

    void Raw(const std::string& text);
    void Line(const char* text);
    void Token(const std::string& text);
    void Num(double v) { Token(Number(v)); }
    void EndLine() { Raw("\r\n"); }
    // Name objects: "/name" when the name is plain, otherwise the string converted to a name.
    void NameToken(const char* name);
    void BeginPage();
    void SetColor(int r, int g, int b, bool stroke);
    // The plate's grey for the inks (cyan, magenta, yellow, black; 0-1) of one colour.
    void PlateGrey(int plate, const double inks[4], ColorUse use);
    // forFill: Illustrator's fill grouping of subpaths ("1 XR", "F" between them).
    void WritePath(int count, const float* points, const uint8_t* types, int subpaths, bool forFill = true);
    void SaveState();
    void RestoreState();
    void WriteGradient(const KTEPSGradient& g);
    void BeginImage(int kind, const double corners[6], int width, int height);
    void HexByte(size_t plate, uint8_t byte);
    void EndHexLines();

    std::vector<std::string> m_plates;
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
    // The open image: kind (0 mask, 1 monochrome, 2 colour; -1 none), the bytes it still takes, the
    // position within a colour sample, and the hex digits on the current line.
    int m_imageKind = -1;
    size_t m_imageBytesLeft = 0;
    size_t m_imageByte = 0;
    size_t m_hexDigits = 0;
    uint8_t m_sample[4] = {};
};
