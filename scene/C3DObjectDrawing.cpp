// C3DObject: drawing and picking in the OpenGL views.
//
// The attribute masks pushed here are capability values OR-ed with GL_ENABLE_BIT (0x2B50 is
// GL_LIGHTING | GL_ENABLE_BIT, 0x2B71 GL_DEPTH_TEST | GL_ENABLE_BIT, 0x2B24 GL_LINE_STIPPLE |
// GL_ENABLE_BIT); as bit masks they save a few attribute groups besides the enables, which is harmless.

#include "scene/C3DObject.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "render/CDrawingParameters.h"
#include "render/KTGLLabelFont.h"
#include "render/KTGLPickNames.h"
#include "render/KTGLUTShapes.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"

using c3dobject::EachChild;
using c3dobject::MatrixFacts;
using c3dobject::ModelViewStackIsFull;
using c3dobject::SelectedUnderUnselectedParent;

namespace {

constexpr GLbitfield kLightingEnableMask = 0x2B50;
constexpr GLbitfield kDepthEnableMask = 0x2B71;
constexpr GLbitfield kStippleEnableMask = 0x2B24;
// Smallest divisor allowed for a scale component. A component of 0 would make the glyph factor
// infinite; with the guard a size of 1 gives 100000 instead.
constexpr double kScaleGuard = 0.00001;

// Null comes back both when there are no parameters and when the view's camera is not a
// CCameraObject, so callers handle "no camera" in one place.
CCameraObject* CameraOf(const CDrawingParameters* parameters) {
    return parameters ? dynamic_cast<CCameraObject*>(parameters->GetCamera()) : nullptr;
}

// Puts four entries on the selection name stack: the object's name, 0, the kind, 0. Each use has
// to be matched by PopNames(4), or names of later objects would sit at the wrong depth.
void PushGlyphNames(const CDrawingParameters* parameters, const C3DObject* object, uint32_t kind) {
    glPushName(KTGLPickNameOf(parameters, object));
    glPushName(0);
    glPushName(kind);
    glPushName(0);
}

void PopNames(int count) {
    for (int i = 0; i < count; ++i)
        glPopName();
}

// The current colour is blue afterwards, because Z is drawn last. Callers that draw more set their
// own colour.
void AxisLines(double from, double to) {
    glBegin(GL_LINES);
    glColor3d(1, 0, 0);
    glVertex3d(from, 0, 0);
    glVertex3d(to, 0, 0);
    glColor3d(0, 1, 0);
    glVertex3d(0, from, 0);
    glVertex3d(0, to, 0);
    glColor3d(0, 0, 1);
    glVertex3d(0, 0, from);
    glVertex3d(0, 0, to);
    glEnd();
}

void WireSphere(double radius) {
    // gluNewQuadric gives null when memory runs out. The sphere is then left out and the rest of
    // the glyph is still drawn.
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric)
        return;
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluQuadricDrawStyle(quadric, GLU_LINE);
    gluSphere(quadric, radius, 8, 8);
    gluDeleteQuadric(quadric);
}

// The sign is dropped so that a mirrored object does not turn its glyph inside out: -2 gives 2,
// and 0 gives 0.00001.
double Guarded(double component) {
    const double a = std::fabs(component);
    return a < kScaleGuard ? kScaleGuard : a;
}

// The world scale of the object, own matrix included.
CVector WorldScale(const C3DObject& object) {
    CQuaternion rotation;
    CVector translation, scale(1, 1, 1), shear;
    // After a failed decomposition the contents of scale are not used: the object counts as
    // unscaled.
    if (!object.GetWorldMatrix(true).Decompose(rotation, translation, scale, shear))
        scale = CVector(1, 1, 1);
    return scale;
}

// The glyph size of DrawAxesGlyph and GetGlyphScale, before the division by the world scale. A view
// scale of 0 leaves the glyph at its modelled size.
double GlyphSize(const C3DObject& object, const CDrawingParameters* parameters) {
    const CCameraObject* camera = CameraOf(parameters);
    const bool fromViewScale = parameters && (parameters->drawFlags & kDrawViewScaleGlyphs);
    // Without a camera, or when the view scale is asked for, the size is half the view scale: 4
    // gives 2. Past this block a camera exists, and so parameters is not null.
    if (!camera || fromViewScale) {
        if (!parameters || parameters->viewScale == 0.0)
            return 1.0;
        return std::fabs(parameters->viewScale) * 0.5;
    }
    // An orthographic view has no depth effect, so the size follows the projection's scale alone:
    // 0.1 gives 3.5.
    if (parameters->projection.IsOrthographic())
        return parameters->projection.orthoScale * 35.0;
    const double lens = camera->GetFocalLength();
    if (lens == 0.0)
        return 1.0;
    // The size grows with the pivot's depth and shrinks with a longer lens, which keeps the glyph
    // about equally large on screen. A depth of 30 with a focal length of 50 gives 30 * 50 / 750 =
    // 2.
    return std::fabs(object.GetPivotInCameraSpace(camera).z) * 50.0 / (lens * 15.0);
}

} // namespace

// Asked before a push, because glPushMatrix on a full stack changes nothing but sets an error. The
// matching glPopMatrix would then remove the matrix of an object further up the tree.
bool c3dobject::ModelViewStackIsFull() {
    GLint depth = 0, maximum = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maximum);
    return depth >= maximum;
}

// Reads the model-view matrix as it stands, so the object's own matrix has to be multiplied on
// first. The two-sided setting stays until another MatrixFacts sets it; Restore deals with
// GL_NORMALIZE alone.
c3dobject::MatrixFacts::MatrixFacts() {
    CMatrix m;
    glGetDoublev(GL_MODELVIEW_MATRIX, m.Data());
    bool mirrored = false;
    m.GetScaleFlags(mirrored, m_scaled);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, mirrored ? GL_FALSE : GL_TRUE);
    if (m_scaled) {
        // The old state is remembered because a scaled parent may have turned GL_NORMALIZE on
        // already. Restore must then leave it on for the parent's remaining children.
        m_wasOn = glIsEnabled(GL_NORMALIZE) == GL_TRUE;
        glEnable(GL_NORMALIZE);
    }
}

void c3dobject::MatrixFacts::Restore() {
    if (m_scaled && !m_wasOn)
        glDisable(GL_NORMALIZE);
    // Makes a second Restore do nothing, so an explicit call may be followed by the one in the
    // destructor.
    m_scaled = false;
}

// True for the top of a selected branch. When the parent is selected too, the mark belongs to the
// parent, and an object without a parent does not qualify.
bool c3dobject::SelectedUnderUnselectedParent(const C3DObject& object) {
    const C3DObject* parent = object.GetParent();
    return object.IsSelected() && parent && !parent->IsSelected();
}

bool c3dobject::DrawUnderMatrix(C3DObject& object, CDrawingParameters* parameters) {
    MatrixFacts facts;
    // A copy is taken because drawing the children changes parameters->drawFlags. The axes tests
    // below use the flags this object was called with.
    const uint32_t flags = parameters->drawFlags;
    // With kDrawSelectedOnly an unselected object leaves out its whole subtree, selected children
    // included. Its axes glyph below can still be drawn.
    if (!((flags & kDrawSelectedOnly) && !object.IsSelected())) {
        bool ok = true;
        if (flags & kDrawContent)
            ok = object.DrawSelf(parameters, 0);
        if (ok && (flags & kDrawChildren))
            ok = object.DrawChildren(parameters);
        if (!ok)
            return false;
    }
    // In path mode the marker is drawn whatever the axes flags say. Otherwise kDrawAllAxes draws
    // the glyph for each object reached, and kDrawSelectedAxes for the top of a selected branch.
    if (object.GetTransform()->IsPathMode())
        object.PickAxesGlyph(parameters);
    else if ((flags & kDrawAllAxes) || ((flags & kDrawSelectedAxes) && SelectedUnderUnselectedParent(object)))
        object.DrawAxesGlyph(parameters);
    return true;
}

// Without a camera the world position is returned. When the camera's matrix has no inverse the
// result is the zero vector, which callers read as depth 0.
CVector C3DObject::GetPivotInCameraSpace(const C3DObject* camera) const {
    if (!camera)
        return GetWorldPivot();
    CMatrix view = camera->GetWorldMatrix(true);
    if (!view.Invert())
        return CVector();
    return view.TransformPoint(GetWorldPivot());
}

CVector C3DObject::GetOriginInCameraSpace(const C3DObject* camera) const {
    if (!camera)
        return GetWorldOrigin();
    CMatrix view = camera->GetWorldMatrix(true);
    if (!view.Invert())
        return CVector();
    return view.TransformPoint(GetWorldOrigin());
}

bool C3DObject::Draw(CDrawingParameters* parameters) {
    // Tested before the push, so that the push and the pop below stay paired. A full stack counts
    // as a failed drawing and stops the walk.
    if (!parameters || ModelViewStackIsFull())
        return false;
    glPushMatrix();
    glMultMatrixd(transform->matrix.Data());
    const bool drawn = c3dobject::DrawUnderMatrix(*this, parameters);
    glPopMatrix();
    if (!drawn)
        return false;

    // The motion path, in the parent's frame.
    const bool marked = IsMarked();
    CBezierTranslationKeyFrameList* path = transform->pathKeys;
    // A marked and selected object does not get the plain line here. Its path is drawn with
    // handles further down, unless kDrawNoPathHandles is set.
    if ((parameters->drawFlags & kDrawMotionPaths) && !(marked && IsSelected()) && path)
        path->DrawPathLine(parameters);
    // A result handed back through the caller's parameters: once a marked object has been drawn,
    // the flag stays set for the rest of the walk.
    if (marked)
        parameters->drawFlags |= kDrawMarkedSeen;
    if (!(parameters->drawFlags & kDrawNoPathHandles) && marked && IsSelected() && path)
        path->DrawPathWithHandles(this, parameters);
    return true;
}

bool C3DObject::DrawChildren(CDrawingParameters* parameters) {
    if (GetChildCount() == 0)
        return true;
    // Set in the shared parameters, so children draw their content even if this object was asked
    // for its children alone. The flag is not taken back afterwards.
    parameters->drawFlags |= kDrawContent;
    const bool marked = IsMarked();
    bool ok = true;
    // EachChild cannot be left early, so after the first failure the remaining children are passed
    // over by testing ok.
    EachChild(children, [&](C3DObject* child) {
        if (!ok)
            return;
        // A selected child of a marked parent is first evaluated at the parent's time and then
        // drawn.
        if (marked && child->IsSelected())
            child->SetTime(GetTime());
        ok = child->Draw(parameters);
    });
    return ok;
}

bool C3DObject::DrawSelf(CDrawingParameters* parameters, uint32_t) {
    const uint32_t flags = parameters->drawFlags;
    // Hidden counts as success: the content is skipped, and DrawUnderMatrix goes on to the
    // children.
    if (IsHidden() && !(flags & kDrawHidden))
        return true;
    // Texturing is switched off so that the box lines show their plain colour, and is put back
    // just when it was on before.
    const bool textured = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    if (textured)
        glDisable(GL_TEXTURE_2D);
    if (!(flags & (kDrawNoSelectionBoxes | kDrawViewScaleGlyphs | kDrawPicking)) &&
        SelectedUnderUnselectedParent(*this))
        DrawSelectionBox(parameters);
    if (textured)
        glEnable(GL_TEXTURE_2D);
    return true;
}

void C3DObject::DrawSelectionBox(CDrawingParameters*) {
    // The box is drawn in the inverse of this colour. Mid grey stands in when no scene supplies a
    // background.
    float reference[3] = {0.5f, 0.5f, 0.5f};
    if (auto* scene = dynamic_cast<CSceneObject*>(GetScene())) {
        const CColor background = scene->GetBackgroundColor();
        reference[0] = background.m_red;
        reference[1] = background.m_green;
        reference[2] = background.m_blue;
        // The inverse of a near mid grey is almost the same grey: 0.52 gives 0.48, and the box
        // would vanish. With 0.75 as reference the lines become 0.25.
        if (std::fabs(reference[0] - 0.5f) <= 0.05f && std::fabs(reference[1] - 0.5f) <= 0.05f &&
            std::fabs(reference[2] - 0.5f) <= 0.05f)
            reference[0] = reference[1] = reference[2] = 0.75f;
    }
    glPushAttrib(kLightingEnableMask);
    // This mask contains GL_LINE_BIT, so the pop restores the stipple pattern as well as the
    // enable.
    glPushAttrib(kStippleEnableMask);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0xAAAA);
    glColor4f(1.0f - reference[0], 1.0f - reference[1], 1.0f - reference[2], 1.0f);
    const CVector lo = GetLocalBoundsMin(), hi = GetLocalBoundsMax();
    // Two loops outline the faces at the low and the high x, and four lines along x join them: 4 +
    // 4 + 4 makes the 12 edges.
    glBegin(GL_LINE_LOOP);
    glVertex3d(lo.x, lo.y, lo.z);
    glVertex3d(lo.x, hi.y, lo.z);
    glVertex3d(lo.x, hi.y, hi.z);
    glVertex3d(lo.x, lo.y, hi.z);
    glEnd();
    glBegin(GL_LINE_LOOP);
    glVertex3d(hi.x, hi.y, hi.z);
    glVertex3d(hi.x, lo.y, hi.z);
    glVertex3d(hi.x, lo.y, lo.z);
    glVertex3d(hi.x, hi.y, lo.z);
    glEnd();
    glBegin(GL_LINES);
    for (const double y : {lo.y, hi.y})
        for (const double z : {lo.z, hi.z}) {
            glVertex3d(lo.x, y, z);
            glVertex3d(hi.x, y, z);
        }
    glEnd();
    glPopAttrib();
    glPopAttrib();
}

bool C3DObject::DrawAxesGlyph(CDrawingParameters* parameters) {
    const uint32_t flags = parameters->drawFlags;
    if (IsHidden() && !(flags & kDrawHidden))
        return true;
    PushGlyphNames(parameters, this, 5);
    glPushMatrix();
    glColor3d(1, 0, 0);
    glPushAttrib(kLightingEnableMask);
    glDisable(GL_LIGHTING);
    glPushAttrib(kDepthEnableMask);
    // The glyph has to show through the geometry around it, so it is drawn without the depth test.
    glDisable(GL_DEPTH_TEST);
    GLfloat lineWidth = 1.0f;
    // Neither of the two masks pushed above contains GL_LINE_BIT. The line width is therefore
    // saved here and put back by hand at the end.
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    if (!transform->IsPathMode())
        glTranslated(-transform->position.x, -transform->position.y, -transform->position.z);

    const double size = GlyphSize(*this, parameters);
    const CVector s = WorldScale(*this);
    // Dividing by the world scale cancels the scale already on the model-view matrix. A size of 2
    // on an object scaled by 4 gives a factor of 0.5.
    const CVector factor(size / Guarded(s.x), size / Guarded(s.y), size / Guarded(s.z));

    const C3DObject* up = parent;
    // The connection to the parent is drawn when all axes are shown and the parent is a visible
    // object other than the scene. The top bit of extraDrawFlags narrows this to parents under
    // modeler edit.
    if (up && !c3dobject::IsSceneObject(up) && (flags & kDrawAllAxes) &&
        (!up->IsHidden() || (flags & kDrawHidden)) &&
        (!(parameters->extraDrawFlags & 0x80000000u) || (up->GetObjectFlags() & kUnderModelerEdit))) {
        CMatrix toLocal = GetWorldMatrix(true);
        if (toLocal.Invert()) {
            CVector p = toLocal.TransformPoint(up->GetWorldPivot());
            // Outside path mode the drawing origin was shifted by -position above, so a local
            // point needs position added to land in the same place.
            if (!transform->IsPathMode())
                p = p + transform->position;
            // 0.075 is the radius of the sphere drawn below. The four lines start at the pivot and
            // end one such radius to each side of the parent's pivot.
            const double dx = 0.075 * factor.x, dy = 0.075 * factor.y;
            glLineWidth(1.0f);
            glColor4d(0.75, 0, 0.75, 1);
            glBegin(GL_LINES);
            for (const auto& end : {CVector(p.x - dx, p.y, p.z), CVector(p.x + dx, p.y, p.z),
                                    CVector(p.x, p.y - dy, p.z), CVector(p.x, p.y + dy, p.z)}) {
                glVertex3d(0, 0, 0);
                glVertex3d(end.x, end.y, end.z);
            }
            glEnd();
        }
    }

    // Comes after the parent's lines, whose end points are in unscaled local units and have the
    // factor worked into dx and dy already.
    glScaled(factor.x, factor.y, factor.z);
    glLineWidth(2.0f);
    AxisLines(-0.15, 0.15);
    glLineWidth(1.0f);
    glColor3d(0, 0, 1);
    WireSphere(0.075);
    if (CameraOf(parameters) && SelectedUnderUnselectedParent(*this))
        DrawAxisLabelsAndHandles((flags & kDrawViewScaleGlyphs) != 0);

    glLineWidth(lineWidth);
    glPopAttrib();
    glPopAttrib();
    glPopMatrix();
    PopNames(4);
    return true;
}

void C3DObject::DrawAxisLabelsAndHandles(bool noStipple) {
    // The program's GL text font (12 pixels, bold, default face) for the views' labels.
    KTGLLabelFont::Shared().Prepare(KTGLLabelFont::kDefaultSize, KTString(), 1);
    if (!noStipple) {
        glPushAttrib(kStippleEnableMask);
        glLineStipple(1, 0xAAAA);
        glEnable(GL_LINE_STIPPLE);
    }
    glLineWidth(1.0f);
    const struct {
        const char* letter;
        double x, y, z;
    } labels[] = {{"X", 1.3, 0, 0}, {"Y", 0, 1.3, 0}, {"Z", 0, 0, 1.3}};
    for (int i = 0; i < 3; ++i) {
        glColor3d(i == 0, i == 1, i == 2);
        // glRasterPos takes over the colour current at that moment for the bitmap text, so glColor
        // has to be called before it.
        glRasterPos3d(labels[i].x, labels[i].y, labels[i].z);
        ktglut::BitmapText(labels[i].letter);
    }
    // Z, then X (turned about Y), then Y (turned about X), each along local +Z.
    const struct {
        double angle, ax, ay, az, r, g, b;
    } handles[] = {{0, 0, 0, 1, 0, 0, 1}, {90, 0, 1, 0, 1, 0, 0}, {-90, 1, 0, 0, 0, 1, 0}};
    for (const auto& h : handles) {
        glPushMatrix();
        // The 90 degree turn about Y carries +Z onto +X, and the -90 degree turn about X carries
        // it onto +Y. One piece of code thus draws all three handles.
        if (h.angle != 0)
            glRotated(h.angle, h.ax, h.ay, h.az);
        glColor3d(h.r, h.g, h.b);
        glBegin(GL_LINES);
        glVertex3d(0, 0, 0);
        glVertex3d(0, 0, 1.1);
        glEnd();
        glTranslated(0, 0, 1.1);
        ktglut::SolidSphere(0.06, 9, 6);
        glPopMatrix();
    }
    const CBezierTranslationKeyFrameList* path = transform->pathKeys;
    if (IsMarked() && path && path->IsFollowPath()) {
        // Clamped so that an axis number outside 0 to 2 still places the octahedron at the end of
        // one of the three handles.
        const int axis = std::clamp(path->GetUpAxis(), 0, 2);
        glPushMatrix();
        glTranslated(axis == 0 ? 1.1 : 0, axis == 1 ? 1.1 : 0, axis == 2 ? 1.1 : 0);
        glScaled(0.1, 0.1, 0.1);
        glColor3d(1, 1, 0);
        ktglut::WireOctahedron();
        glPopMatrix();
    }
    // Has to test the same condition as the push at the top, or the attribute stack would go out
    // of balance.
    if (!noStipple)
        glPopAttrib();
}

bool C3DObject::PickAxesGlyph(CDrawingParameters* parameters) {
    if (IsHidden() && !(parameters->drawFlags & kDrawHidden))
        return true;
    PushGlyphNames(parameters, this, 5);
    glPushMatrix();
    if (!transform->IsPathMode())
        glTranslated(-transform->position.x, -transform->position.y, -transform->position.z);
    double d = 0.0;
    bool scaled = true;
    if (const CCameraObject* camera = CameraOf(parameters)) {
        // The size is a twentieth of the pivot's depth and the lens plays no part: a depth of 40
        // gives 2.
        d = std::fabs(GetPivotInCameraSpace(camera).z) / 20.0;
    } else {
        d = std::fabs(parameters->viewScale) * 0.5;
        scaled = parameters->viewScale != 0.0;
    }
    if (scaled) {
        const CVector& s = transform->scale;
        auto guard = [](double c) { return c > kScaleGuard ? c : kScaleGuard; };
        glScaled(d / guard(s.x), d / guard(s.y), d / guard(s.z));
    }
    glPushAttrib(kLightingEnableMask);
    glDisable(GL_LIGHTING);
    glPushAttrib(kDepthEnableMask);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(2.0f);
    AxisLines(-0.25, 0.25);
    glLineWidth(1.0f);
    glColor3d(1, 0, 0);
    WireSphere(0.1);
    glPopAttrib();
    glPopAttrib();
    glPopMatrix();
    PopNames(4);
    return true;
}

CVector C3DObject::GetGlyphScale(const CDrawingParameters* parameters) const {
    const bool fromViewScale = parameters && (parameters->drawFlags & kDrawViewScaleGlyphs);
    if (!CameraOf(parameters) && !fromViewScale)
        return CVector(1, 1, 1);
    double size = 1.0;
    // The view scale is used whole here, where GlyphSize halves it: 4 gives 4, not 2.
    if (fromViewScale)
        size = parameters->viewScale != 0.0 ? std::fabs(parameters->viewScale) : 1.0;
    else
        size = GlyphSize(*this, parameters);
    const CVector s = WorldScale(*this);
    return CVector(size / Guarded(s.x), size / Guarded(s.y), size / Guarded(s.z));
}

bool C3DObject::DrawSecondPass(CDrawingParameters* parameters) {
    const uint32_t flags = parameters->drawFlags;
    // While picking, a hidden object is left out with its whole subtree, and the walk carries on
    // as if it had been drawn.
    if (IsHidden() && (flags & kDrawPicking))
        return true;
    if (ModelViewStackIsFull())
        return false;
    glPushMatrix();
    glMultMatrixd(transform->matrix.Data());
    MatrixFacts facts;
    if (((flags & kDrawContent) && !CanDraw(parameters, 0)) ||
        ((flags & kDrawChildren) && !DrawChildrenSecondPass(parameters))) {
        // GL_NORMALIZE goes back before the matrix is popped. The destructor's own Restore then
        // finds nothing left to do.
        facts.Restore();
        glPopMatrix();
        return false;
    }
    if (objectFlags & kUnderModelerEdit) {
        const bool pathMode = transform->IsPathMode();
        // Compares pointers: is this object the camera the view looks through? In path mode that
        // camera gets the marker instead of the axes glyph.
        const bool isViewCamera = parameters->GetCamera() == this;
        if (!pathMode || !isViewCamera) {
            if (((flags & kDrawAllAxes) && !pathMode) ||
                ((flags & kDrawSelectedAxes) && SelectedUnderUnselectedParent(*this)))
                DrawAxesGlyph(parameters);
        } else {
            PickAxesGlyph(parameters);
        }
    }
    facts.Restore();
    glPopMatrix();
    return true;
}

// Works like DrawChildren, with the same flag set and the same stop at the first failure, but it
// does not touch the children's time.
bool C3DObject::DrawChildrenSecondPass(CDrawingParameters* parameters) {
    if (GetChildCount() == 0)
        return true;
    parameters->drawFlags |= kDrawContent;
    bool ok = true;
    EachChild(children, [&](C3DObject* child) {
        if (ok)
            ok = child->DrawSecondPass(parameters);
    });
    return ok;
}

// This version refuses nothing, so through it the content test in DrawSecondPass does not fail.
bool C3DObject::CanDraw(CDrawingParameters*, uint32_t) {
    return true;
}
