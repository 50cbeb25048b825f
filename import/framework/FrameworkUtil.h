#pragma once
// Scalar, plane, affine-part and text routines of the import framework. Texts are zero-terminated
// narrow texts; heap texts are made with new[] and freed with FreeText. Paths split at "\" and "/".

#include "import/framework/e3_types.h"

#include <cstddef>
#include <cstdint>

// Angle of the point (x, y) from the x axis, in [-pi/2, 3pi/2); 0 for (0, 0).
double Angle2D(double x, double y);
// Natural logarithm for x > 0, else 1e-30.
double SafeLog(double x);
double LogBase(double a, double b);
// 2 x 2^(10 s)
double ExponentFromShininess(double s);
// log2(e / 2) / 10, 0 for e < 1e-10.
double ShininessFromExponent(double e);

// The plane A x + B y + C z + D = 0 through three points, (A, B, C) of unit length. A degenerate
// triangle answers 0 with A = B = C = D = 1.
int PlaneFromPoints(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, double plane[4]);
// The same unit normal and a fourth value 0 (1 for a degenerate triangle); answers 1 or 0 as above.
int PlaneNormalFromPoints(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, double normal[4]);
int PlaneNormalFromPoints(const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& c, VECTOR3D& normal);

// A new heap copy; null for a null or empty text or when memory runs out.
char* CopyText(const char* text);
void FreeText(char* text);
// Copies the part before the last separator into out (at most size - 1 characters, always ended) and
// answers 1; with no separator past the first character out is empty and the answer 0.
int DirectoryPart(const char* path, char* out, size_t size);
// Appends "/" unless the path is empty or ends with "/" or "\"; never writes past size bytes.
void AppendBackslash(char* path, size_t size);
// Cuts the text at its last dot and answers the text after it; null without a dot or for an empty text.
char* SplitExtension(char* path);
// The first character that is neither a blank nor a tab.
const char* SkipSpaces(const char* text);
// Bounded copy: at most size - 1 characters, always ended (nothing for size 0).
void CopyTextInto(char* out, size_t size, const char* text);
// Equal ignoring ASCII case.
bool EqualIgnoringCase(const char* a, const char* b);
