// The camera in the OpenGL views: drawing and picking the scene through it, the GL state of its two
// drawing entries, its glyph seen from other views and the frame of its field of view in its own.

#include "scene/CCameraObject.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "foundation/KTIntPoint.h"
#include "render/CDrawingParameters.h"
#include "render/CGLDrawingDIB.h"
#include "render/KTGLPickNames.h"
#include "render/KTGLRenderingContext.h"

namespace {

// Draws and picks the scene as the camera sees it, and draws the camera itself as a small glyph
// with a frame for its field of view. DrawSceneThroughCamera and DrawScene go through DrawPasses,
// which makes this the viewing camera, applies its inverse world matrix and runs a state setup and
// a drawing pass twice, the second time with kDrawSecondPass. The two pick functions wrap those
// drawings in GL selection mode under a narrowed projection and return the hit count. The drawing
// parameters carry the flags, the viewing camera and the glyph scale from step to step.
constexpr uint32_t kCameraGlyphName = 17;
constexpr double kDegrees = M_PI / 180.0;

// The limit of 16 ends the loop even where glGetError keeps reporting an error, as it can without
// a current context.
void ClearErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// The body of both glyphs: a box of lines behind a lens square, cyan or red when selected.
void DrawCameraBody(bool selected) {
    glColor3d(selected ? 1 : 0, selected ? 0 : 1, selected ? 0 : 1);
    for (const double z : {0.2, 0.6}) {
        glBegin(GL_LINE_LOOP);
        glVertex3d(-0.2, -0.2, z);
        glVertex3d(0.2, -0.2, z);
        glVertex3d(0.2, 0.2, z);
        glVertex3d(-0.2, 0.2, z);
        glEnd();
    }
    glBegin(GL_LINES);
    for (const double x : {-0.2, 0.2})
        for (const double y : {-0.2, 0.2}) {
            glVertex3d(x, y, 0.2);
            glVertex3d(x, y, 0.6);
        }
    glEnd();
    glBegin(GL_LINE_LOOP);
    glVertex3d(-0.15, -0.15, 0);
    glVertex3d(0.15, -0.15, 0);
    glVertex3d(0.15, 0.15, 0);
    glVertex3d(-0.15, 0.15, 0);
    glEnd();
    glBegin(GL_LINES);
    for (const double x : {-0.15, 0.15})
        for (const double y : {-0.15, 0.15}) {
            glVertex3d(x, y, 0);
            glVertex3d(0, 0, 0.2);
        }
    glEnd();
}

// Pushes four names, so PopCameraNames has to pop four. A pickName of 0 means the caller has none,
// and the name is then looked up from the parameters and the camera. GL ignores these calls
// outside selection mode, so plain drawing runs through them too.
void PushCameraNames(const CDrawingParameters* parameters, const C3DObject* camera, uint32_t pickName) {
    glPushName(pickName != 0 ? pickName : KTGLPickNameOf(parameters, camera));
    glPushName(0);
    glPushName(kCameraGlyphName);
    glPushName(0);
}

void PopCameraNames() {
    for (int i = 0; i < 4; ++i)
        glPopName();
}

// The rectangle of the half sizes at z = -d, with lines from its corners to the origin when asked.
void DrawFrame(double halfWidth, double halfHeight, double d, bool toOrigin) {
    glBegin(GL_LINES);
    glVertex3d(0, 0, 0);
    glVertex3d(0, 0, -d);
    glEnd();
    glBegin(GL_LINE_LOOP);
    glVertex3d(-halfWidth, -halfHeight, -d);
    glVertex3d(halfWidth, -halfHeight, -d);
    glVertex3d(halfWidth, halfHeight, -d);
    glVertex3d(-halfWidth, halfHeight, -d);
    glEnd();
    if (toOrigin) {
        glBegin(GL_LINES);
        for (const double x : {-halfWidth, halfWidth})
            for (const double y : {-halfHeight, halfHeight}) {
                glVertex3d(0, 0, 0);
                glVertex3d(x, y, -d);
            }
        glEnd();
    }
}

// The disk lies in the plane z = 0 around the origin, so callers first translate to the frame's
// distance. An inner radius below 0 is raised to 0, which gives a full disk.
void DrawRing(double inner, double outer) {
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric)
        return;
    glColor3d(0.6, 0.6, 0.6);
    gluDisk(quadric, std::max(inner, 0.0), outer, 32, 1);
    gluDeleteQuadric(quadric);
}

// The context a pick runs in: the parameters' own, else their drawing bitmap's, else the current one.
KTGLRenderingContext* PickContext(const CDrawingParameters* parameters) {
    if (parameters->glContext)
        return parameters->glContext;
    if (parameters->glTarget)
        return &parameters->glTarget->GetContext();
    return KTGLRenderingContext::GetCurrent();
}

} // namespace

// Climbs to the topmost ancestor. The result is null when the camera has no parent, and callers
// then treat the scene as empty.
C3DObject* CCameraObject::GetDrawnScene() const {
    C3DObject* top = GetParent();
    while (top && top->GetParent())
        top = top->GetParent();
    return top;
}

bool CCameraObject::SetupGLState(CDrawingParameters* parameters) {
    const uint32_t flags = parameters->drawFlags;
    if (flags & kDrawSecondPass) {
        // The second pass is tested against the depths the first one wrote but writes none itself,
        // so blended surfaces do not hide one another in the depth buffer.
        glDepthMask(GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return true;
    }
    if (!GetParent())
        return true;
    glEnable(GL_DEPTH_TEST);
    if (flags & kDrawWireframe) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    } else {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
    }
    glShadeModel((flags & kDrawFlat) ? GL_FLAT : GL_SMOOTH);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    if (flags & kDrawNoCulling)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // glClear obeys the depth mask, and an earlier second pass has left it off. Without this line
    // the clear below would change nothing.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_STENCIL_TEST);
    return true;
}

// Returns 1 on every path; the wrapper in DrawScene turns that into the bool DrawPasses expects.
int CCameraObject::SetupDrawState(CDrawingParameters* parameters) {
    const uint32_t flags = parameters->drawFlags;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (flags & kDrawSecondPass) {
        glDisable(GL_LINE_SMOOTH);
        glDepthMask(GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        return 1;
    }
    if (!GetDrawnScene())
        return 1;
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    // The mask has to be on before the clear, which would otherwise skip the depth buffer. Only
    // the first pass clears, so its depths are still there for the second.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_STENCIL_TEST);
    // With none of these three flags the view is drawn flat and without a depth test, so later
    // lines cover earlier ones whatever their distance.
    if (flags & (kDrawTextured | kDrawFilled | kDrawFlat)) {
        glShadeModel(GL_SMOOTH);
        glEnable(GL_DEPTH_TEST);
    } else {
        glShadeModel(GL_FLAT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
    }
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    if (flags & kDrawNoCulling) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
    return 1;
}

// Both entries: the view's model-view matrix times the camera's inverse world matrix, then the two passes
// (the second with flag 0x10000000). False when the stack overflows or a pass fails; the matrix is popped
// in every case.
template <class Setup, class Pass>
bool CCameraObject::DrawPasses(CDrawingParameters* parameters, Setup setup, Pass pass) {
    parameters->SetCamera(this);
    // Errors left by earlier GL calls are dropped first, so that an overflow read after the push
    // belongs to this push.
    ClearErrors();
    glPushMatrix();
    // A push that overflows leaves the stack unchanged, so this return must not pop.
    if (glGetError() == GL_STACK_OVERFLOW)
        return false;
    CMatrix view = GetWorldMatrix(true);
    // A world matrix that cannot be inverted is left out, and the passes then run under the
    // caller's matrix alone.
    if (view.Invert())
        glMultMatrixd(view.Data());
    bool ok = true;
    // The flag is set or cleared explicitly for both passes, so a kDrawSecondPass already in the
    // caller's flags cannot turn the first pass into a second one.
    for (const bool second : {false, true}) {
        if (second)
            parameters->drawFlags |= kDrawSecondPass;
        else
            parameters->drawFlags &= ~kDrawSecondPass;
        if (!setup(parameters) || !pass(parameters)) {
            ok = false;
            break;
        }
    }
    // Reached after a failed pass as well, so the parameters never go back to the caller with the
    // pass flag still on.
    parameters->drawFlags &= ~kDrawSecondPass;
    glPopMatrix();
    if (ok)
        glFlush();
    return ok;
}

bool CCameraObject::DrawSceneThroughCamera(CDrawingParameters* parameters) {
    if (!parameters)
        return false;
    C3DObject* scene = GetDrawnScene();
    bool glyphScaleSet = false;
    return DrawPasses(
        parameters, [this](CDrawingParameters* p) { return SetupGLState(p); },
        [&](CDrawingParameters* p) {
            if (!scene)
                return true;
            // Measured in the first pass and kept for the second, so both use the same scale. A
            // length under 0.00001 becomes 1.0, which keeps glyphs from shrinking to nothing.
            if (!glyphScaleSet) {
                const double length = scene->GetGlyphScale(p).Length();
                p->glyphScale = length < 0.00001 ? 1.0 : length;
                glyphScaleSet = true;
            }
            // A pick with both flags calls the camera's own DrawSecondPass and leaves the rest of
            // the scene out of the hits.
            if ((p->drawFlags & kDrawNoPathHandles) && (p->drawFlags & kDrawPicking))
                return DrawSecondPass(p);
            return scene->DrawSecondPass(p);
        });
}

int CCameraObject::DrawScene(CDrawingParameters* parameters) {
    if (!parameters)
        return 0;
    // A raster view shows the ray-traced picture in the parameters' target bitmap.
    if (parameters->drawFlags & kDrawRaster)
        return RenderRaster(parameters);
    C3DObject* scene = GetDrawnScene();
    return DrawPasses(
               parameters, [this](CDrawingParameters* p) { return SetupDrawState(p) != 0; },
               [&](CDrawingParameters* p) {
                   // No scene, or no kDrawChildren, counts as success: the pass has then only set
                   // up the GL state, and DrawScene still returns 1.
                   return !scene || !(p->drawFlags & kDrawChildren) || scene->Draw(p);
               })
               ? 1
               : 0;
}

int CCameraObject::PickSceneAt(CDrawingParameters* parameters, int x, int y, uint32_t* buffer, int size) {
    KTGLRenderingContext* context = parameters ? PickContext(parameters) : nullptr;
    // Nothing has been made current when this returns early, so there is no Release to match. Past
    // this point the context is current until the Release at the end.
    if (!context || !buffer || size <= 0 || !context->MakeCurrent())
        return 0;
    context->GetPickNames().Clear();
    // GL wants the selection buffer before it enters GL_SELECT, and the name stack can only be
    // initialised once that mode is on.
    glSelectBuffer(size, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const KTProjection& p = parameters->projection;
    GLint viewport[4] = {0, 0, GLint(p.outputWidth), GLint(p.outputHeight)};
    const double box = (parameters->drawFlags & kDrawSinglePixelPick) ? 1.0 : 5.0;
    // Window rows count from the top and GL's from the bottom, so y is flipped: with an output
    // height of 600, y = 100 becomes 500. The box is 5 pixels wide and high unless a single pixel
    // was asked for, which makes thin lines easier to hit.
    gluPickMatrix(x, p.outputHeight - y, box, box, viewport);
    context->ApplyDrawingParameters(parameters);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    DrawScene(parameters);
    // Leaving selection mode yields the number of hit records, or -1 when they did not fit into
    // the buffer. Callers get that value unchanged.
    const int hits = glRenderMode(GL_RENDER);
    context->Release();
    return hits;
}

// Differs from PickSceneAt in taking a rectangle, measuring against the viewport size instead of
// the output size, and drawing through DrawSceneThroughCamera.
int CCameraObject::PickScene(const KTPickRequest& request) {
    CDrawingParameters* parameters = request.parameters;
    KTGLRenderingContext* context = parameters ? PickContext(parameters) : nullptr;
    if (!context || !request.buffer || request.bufferSize <= 0 || !context->MakeCurrent())
        return 0;
    context->GetPickNames().Clear();
    glSelectBuffer(request.bufferSize, request.buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    KTIntRect r;
    r.SetNormalized(request.rect.xmin, request.rect.ymin, request.rect.xmax, request.rect.ymax);
    const int rectWidth = r.xmax - r.xmin, rectHeight = r.ymax - r.ymin;
    const int width = std::max(rectWidth, request.minimumSize);
    const int height = std::max(rectHeight, request.minimumSize);
    const KTProjection& p = parameters->projection;
    // An x range of 100 to 140 with a minimum size of 4 gives a width of 40 and a centre of 120. A
    // range without extent, such as 100 to 100, stays centred on 100 and gets the minimum size
    // around it.
    const double cx = rectWidth > 0 ? r.xmin + width / 2.0 : r.xmin;
    // The same for rows, flipped to GL's upward axis: rows 100 to 120 in a viewport 480 high give
    // 480 - 110 = 370.
    const double cy = rectHeight > 0 ? p.viewportHeight - (r.ymin + height / 2.0) : p.viewportHeight - r.ymin;
    GLint viewport[4] = {0, 0, GLint(p.viewportWidth), GLint(p.viewportHeight)};
    // gluPickMatrix needs a positive size, so a click with a minimum size of 0 still gets one
    // pixel.
    gluPickMatrix(cx, cy, std::max(width, 1), std::max(height, 1), viewport);
    context->ApplyDrawingParameters(parameters);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    DrawSceneThroughCamera(parameters);
    const int hits = glRenderMode(GL_RENDER);
    context->Release();
    return hits;
}

bool CCameraObject::DrawSelf(CDrawingParameters* parameters, uint32_t pickName) {
    const uint32_t flags = parameters->drawFlags;
    // The glyph belongs to the second pass only. A skipped camera still returns true, because
    // false would read as a failed drawing.
    if ((IsHidden() && !(flags & kDrawHidden)) || !(flags & kDrawSecondPass))
        return true;
    UpdateBounds();
    // The viewer is null when the view's camera is not a CCameraObject, and the glyph scale then
    // falls back to viewScale.
    const auto* viewer = dynamic_cast<const CCameraObject*>(parameters->GetCamera());
    const bool isViewer = viewer == this;
    // Saves the enable switches and the current colour, so the changes to lighting, depth test and
    // colour below end at the glPopAttrib.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glPushMatrix();
    PushCameraNames(parameters, this, pickName);
    double s = 0.0;
    if (flags & kDrawViewScaleGlyphs)
        s = GetBoundingSphere().radius;
    else if (viewer)
        s = std::fabs(GetOriginInCameraSpace(viewer).z) / 20.0;
    else if (parameters->viewScale != 0.0)
        s = std::fabs(parameters->viewScale) * 0.5;
    // Scaling by 0 would flatten the glyph to a point, so it is drawn at model size instead.
    if (s != 0.0)
        glScaled(s, s, s);
    DrawCameraBody(IsSelected());
    PopCameraNames();
    glPopMatrix();

    const CTransform* t = GetTransform();
    const bool pathMode = t->IsPathMode();
    const bool orthographic = parameters->projection.IsOrthographic();
    const double d =
        (pathMode || !orthographic) ? (t->pathPosition - t->position).Length() : GetTargetDistance();
    const double aspect = parameters->projection.aspect > 0.0 ? parameters->projection.aspect : 1.0;
    // The angle is in degrees and spans the width; the height follows from the aspect. The factor
    // 0.99 puts the frame just inside the field of view: for 90 degrees and d = 10 the half width
    // is about 9.84 instead of 10.
    const double halfWidth = std::tan(0.99 * GetViewAngle() * kDegrees / 2) * d;
    // The frame stays out of picking, so a hit on the camera can only come from its body. In other
    // views the frame keeps the body's cyan or red, which is still the current colour.
    if (!(flags & kDrawPicking)) {
        if (isViewer)
            glColor3d(1, 1, 0);
        DrawFrame(halfWidth, halfWidth / aspect, d, pathMode && (!isViewer || !orthographic));
    }
    glTranslated(0, 0, -d);
    if (pathMode && !(flags & kDrawPicking) && (GetCameraFlags() & kFrustumRing) && isViewer) {
        // The ring touches the shorter sides. For 90 degrees, d = 10 and an aspect of 2 the radius
        // is 10 / 2 = 5, and the band runs from 4.98 to 5.
        double ring = std::tan(GetViewAngle() * kDegrees / 2) * d;
        if (aspect > 1.0)
            ring /= aspect;
        DrawRing(ring - 0.002 * d, ring);
    }
    glPopAttrib();
    return true;
}

// Draws the camera's glyph in its own view, and returns true whether or not it has drawn
// something.
bool CCameraObject::CanDraw(CDrawingParameters* parameters, uint32_t) {
    const uint32_t flags = parameters->drawFlags;
    // While picking, it goes on only with kDrawNoPathHandles, the same pair of flags that makes
    // DrawSceneThroughCamera draw the camera alone.
    if (parameters->GetCamera() != this || (IsHidden() && !(flags & kDrawHidden)) ||
        !(flags & kDrawSecondPass) || ((flags & kDrawPicking) && !(flags & kDrawNoPathHandles)))
        return true;
    UpdateBounds();
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    // The body at the eye, scaled as seen from this camera; the frame at model size.
    glPushMatrix();
    const double s = std::fabs(GetOriginInCameraSpace(this).z) / 20.0;
    const CVector& scale = GetTransform()->scale;
    auto guard = [](double c) { return std::max(std::fabs(c), 0.00001); };
    // Dividing by the object's own scale cancels it: s = 2 and a scale of 4 give 0.5, which the
    // object's matrix brings back to 2. The guard keeps a scale of 0 from dividing by zero.
    glScaled(s / guard(scale.x), s / guard(scale.y), s / guard(scale.z));
    PushCameraNames(parameters, this, 0);
    DrawCameraBody(IsSelected());
    PopCameraNames();
    glPopMatrix();
    if (GetTransform()->IsPathMode() && !(flags & kDrawPicking)) {
        const CTransform* t = GetTransform();
        const double d = (t->pathPosition - t->position).Length();
        const double aspect = parameters->projection.aspect > 0.0 ? parameters->projection.aspect : 1.0;
        // One degree more than the view angle puts this frame just outside the field: for 90
        // degrees and d = 10 the half width is about 10.18.
        const double r = std::tan((GetViewAngle() + 1.0) * kDegrees / 2);
        DrawFrame(r * d, r * d / aspect, d, true);
        glTranslated(0, 0, -d);
        if (GetCameraFlags() & kFrustumRing) {
            const double ring = std::min(r * d, r * d / aspect);
            DrawRing(ring - 0.002 * d, ring);
        }
    }
    glPopAttrib();
    return true;
}
