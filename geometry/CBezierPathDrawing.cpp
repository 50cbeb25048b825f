// The bezier path's drawing into the current GL context.

#include "geometry/CBezierPath.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

// Each segment is cut into twenty equal steps of e, and each step becomes one cone between
// neighbouring curve points. Points are taken relative to the path's start and then scaled, so the
// path begins at the current GL origin.
int CBezierPath::Draw(bool reverse, bool uniform, const CVector& scale) {
    if (GetSegmentCount() < 1)
        return 1;
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric)
        return 1;
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    // The ramp's emission colours stay inside: what is drawn next keeps the material it had.
    glPushAttrib(GL_LIGHTING_BIT);
    const CVector origin = uniform ? GetUniformPointAtFraction(0.0) : GetPointAtFraction(0.0);
    const double total = GetLength();
    auto scaled = [&scale](const CVector& v) { return CVector(v.x * scale.x, v.y * scale.y, v.z * scale.z); };
    const double radius = 0.01 * scale.x;
    double before = 0.0; // the shares of the previous segments
    ForEachSegment([&](const CBezierPathSegment& segment) {
        auto pointAt = [&](double e) {
            return uniform ? segment.GetPointAtFraction(e) : segment.GetPoint(e);
        };
        // A path without length gives its segments no share of the colour ramp.
        const double share = total > 0.0 ? segment.GetLength() / total : 0.0;
        CVector q = scaled(pointAt(0.0) - origin);
        double e = 0.05;
        // Adding 0.05 repeatedly can end a rounding error above 1, so the bound sits just over 1
        // to keep the last chord.
        for (int step = 0; step < 20 && e <= 1.0000000000000002; ++step, e += 0.05) {
            // c is the position along the whole path: with 0.5 before this segment and a share of
            // 0.25, e = 0.4 gives 0.6, hence red 0.6 and green 0.4.
            const double c = before + share * e;
            const GLfloat colour[4] = {GLfloat(reverse ? 1.0 - c : c), GLfloat(reverse ? c : 1.0 - c), 0.0f,
                                       1.0f};
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, colour);
            const CVector h = scaled(pointAt(e) - origin);
            const CVector d = h - q;
            const double length = d.Length();
            // Coinciding points have no direction, and dividing by their zero length would spoil
            // the matrix.
            if (length > 0.0) {
                const CVector u = d * (1.0 / length);
                glPushMatrix();
                glTranslated(h.x, h.y, h.z);
                const double axisLength = std::sqrt(u.y * u.y + u.x * u.x);
                if (axisLength > 0.0)
                    glRotated(std::acos(std::clamp(u.z, -1.0, 1.0)) * 180.0 / M_PI, u.y / axisLength,
                              -u.x / axisLength, 0.0);
                else if (u.z < 0.0)
                    glRotated(180.0, 1.0, 0.0, 0.0);
                // gluCylinder builds from z = 0 upward, so the first radius lies at h. For u = (1,
                // 0, 0) the rotation turns z to -x, and the body runs from h back to q.
                gluCylinder(quadric, reverse ? radius : 0.0, reverse ? 0.0 : radius, length, 8, 1);
                glPopMatrix();
            }
            q = h;
        }
        before += share;
        return true;
    });
    glPopAttrib();
    gluDeleteQuadric(quadric);
    return 1;
}
