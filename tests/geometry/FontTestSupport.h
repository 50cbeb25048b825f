#pragma once
// Helpers of the font and text tests: the installed list filled once, entries by name, glyph
// outlines of an entry, the signed area of flattened contours, and FreeType's own figures (rasterised
// coverage and advances) for a face, computed independently of the font layer.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/CFontData.h"
#include "geometry/CTTPath.h"
#include "geometry/KTPathVertex.h"

namespace fonttest {

// The global list, filled whenever it is empty.
CFontDataList& InstalledFonts();
// The entry with that full name; null when it is not installed.
CFontData* FontNamed(const char* fullName);

// The glyph outline of the code point in the entry's face, in ems, with the given steps; false when
// the face gives none.
bool BuildOutline(const CFontData& font, char32_t code, uint8_t steps, CTTOutline& outline,
                  int32_t* advance = nullptr);

// One flattened contour and its signed area (y up: counter-clockwise positive).
struct Contour {
    KTPathVertexArray vertices;
    double area = 0.0;
};
std::vector<Contour> Flatten(CTTOutline& outline);
double SignedArea(const KTPathVertexArray& vertices, int first = 0, int count = -1);

// FreeType's anti-aliased coverage of the glyph rendered unhinted at one pixel per font unit, as a
// fraction of the em square; negative when FreeType cannot render it.
double FreeTypeCoverage(const std::string& file, int index, char32_t code);
// FreeType's unscaled advance of the glyph in font units and the face's em size.
int32_t FreeTypeAdvance(const std::string& file, int index, char32_t code);
int FreeTypeUnitsPerEm(const std::string& file, int index);

} // namespace fonttest
