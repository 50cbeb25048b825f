// The motion path's drawing into the current GL context, in the frame of the object's parent.

#include "scene/CBezierTranslationKeyFrame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "foundation/UndoManager.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"
#include "render/KTGLUTShapes.h"
#include "scene/C3DObject.h"
#include "scene/CCameraObject.h"

namespace {

// A vector without length yields CVector() instead of a division by zero, so a handle with no
// direction lands on its key point.
CVector Normalised(const CVector& v) {
    const double length = v.Length();
    return length > 0.0 ? v * (1.0 / length) : CVector();
}

// The strip through every segment, 31 points each.
void PathStrip(const CBezierTranslationKeyFrameList& list) {
    glBegin(GL_LINE_STRIP);
    // All segments share one strip, so the key between two segments is sampled twice, as the end
    // of one and the start of the next. Four keys give 3 x 31 = 93 vertices; fewer than two give
    // none.
    for (int k = 0; k + 1 < list.GetKeyCount(); ++k) {
        const CBezierTranslationKeyFrame* a = list.GetPathKey(k);
        const CBezierTranslationKeyFrame* b = list.GetPathKey(k + 1);
        for (int i = 0; i <= 30; ++i) {
            const CVector p = list.PointBetween(a, b, i / 30.0);
            glVertex3d(p.x, p.y, p.z);
        }
    }
    glEnd();
}

} // namespace

bool CBezierTranslationKeyFrameList::DrawPathLine(CDrawingParameters*) const {
    if (GetKeyCount() <= 1)
        return true;
    KTUndoSuppressor suppress;
    // Saves the enables, colour and line state changed below, so glPopAttrib can hand the caller's
    // values back.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(2.0f);
    glColor3d(1, 0, 1);
    PathStrip(*this);
    glLineWidth(1.0f);
    glPopAttrib();
    return true;
}

// Keeps a handle at roughly the same size on screen: the factor grows with the distance from the
// camera and shrinks as the focal length grows. At focal length 50 the divisor is 750, so a point
// 15 units away gets 15 x 50 / 750 = 1. Without a camera, or at focal length 0, the factor is 1.
double CBezierTranslationKeyFrameList::GetHandleScale(const C3DObject*, const CDrawingParameters* parameters,
                                                      const CTransform& transform,
                                                      const CVector& point) const {
    const auto* camera = parameters ? dynamic_cast<const CCameraObject*>(parameters->GetCamera()) : nullptr;
    if (!camera)
        return 1.0;
    const CVector c = camera->GetWorldOrigin();
    const CVector w = transform.matrix.TransformPoint(point);
    const double k = 15.0 * camera->GetFocalLength();
    if (k == 0.0)
        return 1.0;
    // Distance here is the largest difference along one axis, not the straight-line length:
    // offsets of 3, 4 and 12 count as 12.
    const double largest = std::max({std::fabs(c.x - w.x), std::fabs(c.y - w.y), std::fabs(c.z - w.z)});
    return largest * 50.0 / k;
}

bool CBezierTranslationKeyFrameList::DrawPathWithHandles(C3DObject* object,
                                                         CDrawingParameters* parameters) const {
    if (GetKeyCount() <= 1 || !object || !parameters)
        return true;
    if (!(parameters->drawFlags & kDrawMarkedSeen) || (parameters->drawFlags & kDrawViewScaleGlyphs))
        return true;
    const C3DObject* parent = object->GetParent();
    if (object->IsSelected() && parent && parent->IsSelected())
        return true;
    KTUndoSuppressor suppress;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    // Without the depth test the path and its handles stay visible through geometry in front of
    // them, and later shapes cover earlier ones.
    glDisable(GL_DEPTH_TEST);
    glLineWidth(2.0f);
    glColor3d(0, 0, 0);
    PathStrip(*this);
    glLineWidth(1.0f);

    // Key points are in the parent's frame.
    CTransform world;
    object->GetWorldTransform(world, false, nullptr);
    // These three names stay on the stack for the whole loop, and cubeAt adds a fourth that tells
    // the cubes apart. The three pops after the loop must match them.
    glPushName(KTGLPickNameOf(parameters, object));
    glPushName(0);
    glPushName(14);
    auto cubeAt = [&](const CVector& at, uint32_t name, double edge) {
        glPushMatrix();
        glPushName(name);
        // Translation comes before scaling, so the factor changes the cube's size but not its
        // place.
        glTranslated(at.x, at.y, at.z);
        const double s = GetHandleScale(object, parameters, world, at);
        glScaled(s, s, s);
        ktglut::SolidCube(edge);
        glPopName();
        glPopMatrix();
    };
    for (int i = 0; i < GetKeyCount(); ++i) {
        const CBezierTranslationKeyFrame* key = GetPathKey(i);
        const CVector p = GetKeyAbsolutePosition(key);
        // The key index fills the upper 16 bits and the part the lower ones: 0 the point, 1 the
        // out handle, 2 the in handle. The out handle of key 3 is 196609.
        const uint32_t base = uint32_t(i) * 65536u;
        const bool selected = key == m_selectedKey;
        const CBezierControlPoint& point = key->GetControlPoint();
        // A key in tangent mode 1 gets only its point cube, without handles or lines.
        if (point.GetTangentMode() != 1) {
            const CVector out = p + Normalised(point.GetOutDirection()) * point.GetOutLength();
            const CVector in = p + Normalised(point.GetInDirection()) * point.GetInLength();
            glLineWidth(2.0f);
            glLineStipple(1, 0x3333);
            glEnable(GL_LINE_STIPPLE);
            glColor3d(0, 0, 1);
            glBegin(GL_LINES);
            glVertex3d(p.x, p.y, p.z);
            glVertex3d(out.x, out.y, out.z);
            glVertex3d(p.x, p.y, p.z);
            glVertex3d(in.x, in.y, in.z);
            glEnd();
            glDisable(GL_LINE_STIPPLE);
            glLineWidth(1.0f);
            const bool outChosen = selected && m_selectedPart == partOutHandle;
            const bool inChosen = selected && m_selectedPart == partInHandle;
            glColor3d(outChosen ? 1 : 0, outChosen ? 0 : 1, 0);
            cubeAt(out, base + 1, outChosen ? 0.14 : 0.1);
            glColor3d(inChosen ? 1 : 0, inChosen ? 0 : 1, 0);
            cubeAt(in, base + 2, inChosen ? 0.13 : 0.1);
        }
        const bool boxChosen = selected && m_selectedPart == partPoint;
        if (boxChosen)
            glColor3d(1, 0, 0);
        else
            glColor3d(0, 0, 1);
        // The point is drawn after its handles, so it stays on top where they overlap.
        cubeAt(p, base, boxChosen ? 0.14 : 0.12);
    }
    glPopName();
    glPopName();
    glPopName();
    glPopAttrib();
    return true;
}
