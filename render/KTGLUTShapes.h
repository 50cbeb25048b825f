#pragma once
// The GLUT shapes and bitmap text the drawing routines use. GLUT needs glutInit and an X display: the
// first use initialises it when a display can be opened. Without one the shapes are drawn through GLU
// (or our own faces) with the same sizes, and the text is left out.

namespace ktglut {

// True when GLUT is initialised (initialising it now when a display can be opened).
bool Ensure();
// Text at the current raster position in the 10-point Times Roman bitmap font.
void BitmapText(const char* text);
// The same in the 12-point Helvetica bitmap font.
void HelveticaText(const char* text);
void SolidSphere(double radius, int slices, int stacks);
void SolidCone(double base, double height, int slices, int stacks);
void SolidCube(double edge);
void WireOctahedron();

} // namespace ktglut
