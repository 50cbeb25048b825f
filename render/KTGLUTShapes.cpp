/*
 * Draws simple solids, a wire octahedron and bitmap text, through GLUT when it can be initialised.
 * Every drawing function calls Ensure first, which runs Initialise once and reports the result
 * kept in g_ready. When that is false, the shapes fall back to GLU quadrics or hand-made vertices,
 * and the text functions return without drawing. A GL context must be current for the drawing
 * itself.
 */
#include "render/KTGLUTShapes.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

namespace ktglut {

namespace {

bool g_ready = false;
std::once_flag g_once;

void Initialise() {
    // glutInit ends the process when it cannot open its display: try the display first.
    const char* name = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none.
    if (!name || !*name)
        return;
    Display* display = XOpenDisplay(name);
    if (!display)
        return;
    // The probe stays connected until GLUT has its own connection: a server whose last client leaves
    // resets, and a connection made during the reset fails.
    if (glutGet(GLUT_INIT_STATE) != 1) {
        int argc = 1;
        char program[] = "Kalvo3D";
        char* argv[] = {program, nullptr};
        glutInit(&argc, argv);
    }
    XCloseDisplay(display);
    g_ready = glutGet(GLUT_INIT_STATE) == 1;
}

// Lends a quadric to f for the length of the call, so f must not keep the pointer. Nothing is
// drawn if GLU cannot allocate one.
template <class F> void WithQuadric(F f) {
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric)
        return;
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    f(quadric);
    gluDeleteQuadric(quadric);
}

} // namespace

bool Ensure() {
    // The outcome is final: a display that appears after a failed first try is not picked up.
    std::call_once(g_once, Initialise);
    return g_ready;
}

void BitmapText(const char* text) {
    if (!text || !Ensure())
        return;
    // The cast keeps bytes above 127 from becoming negative character codes.
    for (const char* c = text; *c; ++c)
        glutBitmapCharacter(GLUT_BITMAP_TIMES_ROMAN_10, static_cast<unsigned char>(*c));
}

void HelveticaText(const char* text) {
    if (!text || !Ensure())
        return;
    for (const char* c = text; *c; ++c)
        glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, static_cast<unsigned char>(*c));
}

void SolidSphere(double radius, int slices, int stacks) {
    if (Ensure()) {
        glutSolidSphere(radius, slices, stacks);
        return;
    }
    WithQuadric([&](GLUquadric* q) { gluSphere(q, radius, slices, stacks); });
}

void SolidCone(double base, double height, int slices, int stacks) {
    if (Ensure()) {
        glutSolidCone(base, height, slices, stacks);
        return;
    }
    WithQuadric([&](GLUquadric* q) {
        gluCylinder(q, base, 0.0, height, slices, stacks);
        // The base disk lies at z = 0 and by default faces +z, into the cone. Reversing the
        // orientation turns it outward, so back-face culling does not remove it.
        gluQuadricOrientation(q, GLU_INSIDE);
        gluDisk(q, 0.0, base, slices, 1);
    });
}

void SolidCube(double edge) {
    if (Ensure()) {
        glutSolidCube(edge);
        return;
    }
    const double h = edge / 2;
    // Each face lists its corners counter-clockwise seen from outside, matching the normal in the
    // same row; changing the order would get the face culled.
    static const int faces[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {7, 6, 5, 4},
                                    {4, 5, 1, 0}, {5, 6, 2, 1}, {7, 4, 0, 3}};
    static const double normals[6][3] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    double v[8][3];
    for (int i = 0; i < 8; ++i) {
        // Corners 0 to 3 have x = -h. For an edge of 2, corner 0 is (-1, -1, -1) and corner 6 is
        // (1, 1, 1).
        v[i][0] = (i == 0 || i == 1 || i == 2 || i == 3) ? -h : h;
        v[i][1] = (i == 0 || i == 1 || i == 4 || i == 5) ? -h : h;
        v[i][2] = (i == 0 || i == 3 || i == 4 || i == 7) ? -h : h;
    }
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glNormal3dv(normals[f]);
        for (int k = 0; k < 4; ++k)
            glVertex3dv(v[faces[f][k]]);
    }
    glEnd();
}

void WireOctahedron() {
    if (Ensure()) {
        glutWireOctahedron();
        return;
    }
    // Opposite corners are stored in pairs, 0-1, 2-3 and 4-5, and the loop below relies on it: 15
    // pairs less these 3 leave the 12 edges.
    static const double v[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    glBegin(GL_LINES);
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            if (b != a + 1 || a % 2 == 1) { // every pair but the opposite corners
                glVertex3dv(v[a]);
                glVertex3dv(v[b]);
            }
    glEnd();
}

} // namespace ktglut
