// The scene root in the OpenGL views: the GL lights from the scene's lights, the view background (a
// colour, the view's grey or blue, or the thumbnails' checkerboard), the reference grid with its axis
// lines, the world-axes gizmo and the system lights' glyphs of the lighting trackball.

#include "scene/CSceneObject.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"
#include "render/KTGLUTShapes.h"
#include "scene/CNamedObjectList.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"

namespace {

// Shared by all scenes in the process. A hook stays null until SetModelerHooks installs it, so
// DrawSecondPass tests a hook, and the scene's active modeler, before calling it.
KTSceneModelerHooks g_modelerHooks;

// Tool indices of the modeler the picking pass tests: the cube generator and the extrude tool.
constexpr int kCubeTool = 8;
constexpr int kExtrudeTool = 10;
// The modeler's pick mode of the axis handles.
constexpr int kAxisHandlePick = 8;

// Null without parameters or when their camera is not a CCameraObject. Callers must have a
// fallback for a view without a viewer.
CCameraObject* ViewerOf(const CDrawingParameters* parameters) {
    return parameters ? dynamic_cast<CCameraObject*>(parameters->GetCamera()) : nullptr;
}

// Accepts a null list and skips members that are not lights. GetNext moves pos on before f runs;
// nothing else advances the loop.
template <class F> void EachLight(const C3DObjectList* list, F f) {
    if (!list)
        return;
    for (KTPosition pos = list->GetHeadPosition(); pos;)
        if (auto* light = dynamic_cast<CLightObject*>(list->GetNext(pos)))
            f(light);
}

} // namespace

bool CSceneObject::Draw(CDrawingParameters* parameters) {
    if (!parameters)
        return false;
    const uint32_t flags = parameters->drawFlags;
    CCameraObject* viewer = ViewerOf(parameters);
    // Lights are placed for the viewer before their GL state is written, since SetupGLLights works
    // from the lights as they then stand. The second pass skips both steps.
    if (!(flags & kDrawSecondPass)) {
        SetupLightsForViewer(viewer);
        if (!(flags & kDrawViewScaleGlyphs))
            SetupGLLights(parameters);
    }
    // The scene counts as selected while the base class draws a selected-only pass. Its own state
    // is read beforehand, so a scene that was already selected keeps the flag afterwards.
    const bool wasSelected = IsSelected();
    if (flags & kDrawSelectedOnly)
        SetObjectFlagBits(kSelected);
    const bool ok = C3DObject::Draw(parameters);
    if ((flags & kDrawSelectedOnly) && !wasSelected)
        ClearObjectFlagBits(kSelected);
    // A view camera is not a child, so the tree walk above does not reach it. A user camera is a
    // child and would be drawn twice without this test. The qualified call bypasses the camera's
    // own Draw override, and its result does not affect ok.
    if (viewer && !(viewer->GetCameraFlags() & CCameraObject::kUserCamera))
        viewer->C3DObject::Draw(parameters);
    return ok;
}

// GL light slots are handed out in list order, system lights first, so these win when GL offers
// fewer slots than there are lights. With 8 slots, two system lights and three user lights
// switched on, GL_LIGHT0 to GL_LIGHT4 are set up and 5 to 7 disabled.
int CSceneObject::SetupGLLights(CDrawingParameters*) {
    GLint count = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &count);
    glEnable(GL_LIGHTING);
    const float ambient[4] = {ambientColor.m_red, ambientColor.m_green, ambientColor.m_blue,
                              ambientColor.m_extra};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    GLint next = 0;
    for (const C3DObjectList* list : {systemLights, lights})
        EachLight(list, [&](CLightObject* light) {
            // The slot number advances only for a light that is on, so a switched-off light leaves
            // no gap. Lights beyond the GL limit are silently left out.
            if (next < count && light->IsOn())
                light->SetupGLLight(uint32_t(GL_LIGHT0 + next++));
        });
    // GL keeps lights enabled from one drawing to the next; without this loop a light that was
    // removed or switched off would go on shining.
    for (; next < count; ++next)
        glDisable(GLenum(GL_LIGHT0 + next));
    return 1;
}

bool CSceneObject::DrawSelf(CDrawingParameters* parameters, uint32_t) {
    if (parameters->drawFlags & kDrawSecondPass)
        return true;
    // The background clears the colour buffer, so the grid has to follow it.
    DrawBackground(parameters);
    if (parameters->drawFlags & kDrawGrid)
        DrawGrid(parameters);
    return true;
}

// Answers true in either pass, but is no pure query: in the first pass it wipes the colour buffer.
// The grid is drawn after that clear because it would be lost otherwise.
bool CSceneObject::CanDraw(CDrawingParameters* parameters, uint32_t) {
    const uint32_t flags = parameters->drawFlags;
    if (!(flags & kDrawSecondPass)) {
        ClearViewBackground(parameters);
        if ((flags & kDrawGrid) && !(flags & kDrawPicking))
            DrawGrid(parameters);
    }
    return true;
}

// Copies the whole set, so a default-constructed KTSceneModelerHooks uninstalls the three hooks
// together.
void CSceneObject::SetModelerHooks(const KTSceneModelerHooks& hooks) {
    g_modelerHooks = hooks;
}

bool CSceneObject::DrawSecondPass(CDrawingParameters* parameters) {
    const uint32_t flags = parameters->drawFlags;
    const bool picking = (flags & kDrawPicking) != 0;
    // Without a modeler or hook the index is -1, which matches neither tool tested below.
    const int tool = activeModeler && g_modelerHooks.currentToolIndex
                         ? g_modelerHooks.currentToolIndex(activeModeler)
                         : -1;
    if (picking && tool == kExtrudeTool)
        return true;
    // While the cube tool picks in the first pass, only the gizmo can be hit; returning here keeps
    // the base class from adding its own hits.
    if (picking && !(flags & kDrawSecondPass) && tool == kCubeTool) {
        if (flags & kDrawWorldAxes)
            DrawWorldAxes(parameters);
        return true;
    }
    const bool ok = C3DObject::DrawSecondPass(parameters);
    // The overlay comes after the axes and so lies over them. Neither is drawn when the base class
    // reports failure.
    if (ok && !(flags & kDrawSecondPass)) {
        // The modeler picks the gizmo's axis handles in a pick of its own mode.
        const bool axisPick = picking && activeModeler && g_modelerHooks.pickMode &&
                              g_modelerHooks.pickMode(activeModeler) == kAxisHandlePick;
        if ((flags & kDrawWorldAxes) && (!picking || axisPick))
            DrawWorldAxes(parameters);
        if (activeModeler && g_modelerHooks.drawOverlay)
            g_modelerHooks.drawOverlay(activeModeler, *parameters);
    }
    CCameraObject* viewer = ViewerOf(parameters);
    if (viewer && viewer->GetTransform()->IsPathMode())
        viewer->C3DObject::DrawSecondPass(parameters);
    return ok;
}

bool CSceneObject::DrawAxesGlyph(CDrawingParameters*) {
    return true;
}

int CSceneObject::DrawSystemLightGlyphs(CDrawingParameters* parameters, double distance) {
    const bool selectedOnly = (parameters->drawFlags & kDrawSelectedOnly) != 0;
    EachLight(systemLights, [&](CLightObject* light) {
        if (selectedOnly && !light->IsSelected())
            return;
        glPushMatrix();
        // Multiplies onto the current matrix, so the caller must have the view transform loaded.
        // The push and pop keep one light's placement from carrying over to the next.
        glMultMatrixd(light->GetWorldMatrix(true).Data());
        light->DrawGlyphOffset(parameters, distance);
        glPopMatrix();
    });
    return 1;
}

int CSceneObject::DrawBackground(CDrawingParameters* parameters) {
    if (sceneFlags & kCheckerBackdrop)
        return DrawCheckerBackdrop(parameters);
    glClearColor(backgroundColor.m_red, backgroundColor.m_green, backgroundColor.m_blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Only the plain colour acknowledges the change; the checkerboard path returns earlier and
    // leaves the flag set.
    sceneFlags &= ~kBackgroundChanged;
    return 1;
}

void CSceneObject::ClearViewBackground(CDrawingParameters* parameters) {
    if (parameters->projection.IsOrthographic())
        glClearColor(0.55f, 0.55f, 0.55f, 1.0f);
    else
        glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

int CSceneObject::DrawCheckerBackdrop(CDrawingParameters* parameters) {
    if (parameters->drawFlags & kDrawPicking)
        return 1;
    // The colour-buffer group includes the clear colour. With the depth test off the squares also
    // write no depth, so whatever is drawn later covers them.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.55f, 0.55f, 0.55f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    glLoadIdentity();
    // A plane inside the view volume and the extent of the volume there.
    const KTProjection& p = parameters->projection;
    double z = 0.0, left = 0.0, bottom = 0.0, width = 0.0, height = 0.0;
    if (p.IsOrthographic()) {
        // Halfway between the clipping planes: near 1 and far 9 give z = -5. The extent is the
        // output size in pixels times the world units per pixel.
        z = -(p.nearPlane + p.farPlane) / 2;
        width = p.orthoScale * p.outputWidth;
        height = p.orthoScale * p.outputHeight;
        left = -width / 2;
        bottom = -height / 2;
    } else {
        // The frustum widens in proportion to distance, so the near-plane window is scaled by the
        // same factor as the depth. Near 2 and width 4 give z = -3 and width 6. The far plane must
        // lie beyond 1.5 times the near distance, or the squares are clipped away.
        const double k = 1.5;
        z = -p.nearPlane * k;
        width = p.frustumWidth * k;
        height = p.frustumHeight * k;
        left = p.frustumLeft * k;
        bottom = (p.frustumTop - p.frustumHeight) * k;
    }
    const double w = width / 7, h = height / 7;
    glColor4d(0.6, 0.6, 0.6, 1);
    glNormal3d(0, 0, 1);
    glBegin(GL_QUADS);
    for (int row = 0; row < 7; ++row)
        for (int i = 0; i < 4; ++i) {
            // Odd rows shift by one column to make the pattern. Even rows fill columns 0, 2, 4 and
            // 6; odd rows 1, 3, 5 and 7, the last lying just past the right edge, where it is
            // clipped.
            const int column = 2 * i + (row % 2);
            const double x0 = left + column * w, y0 = bottom + row * h;
            glVertex3d(x0, y0, z);
            glVertex3d(x0 + w, y0, z);
            glVertex3d(x0 + w, y0 + h, z);
            glVertex3d(x0, y0 + h, z);
        }
    glEnd();
    glPopMatrix();
    glPopAttrib();
    return 1;
}

int CSceneObject::DrawGrid(CDrawingParameters* parameters) {
    if (parameters->drawFlags & kDrawPicking)
        return 1;
    UpdateBounds();
    const CBoundingSphere sphere = GetBoundingSphere();
    double size = sphere.GetRadius();
    CVector c = sphere.GetCenter();
    // An empty or invalid sphere gets a grid of size 5 about the origin. A radius below 1 is
    // raised to 1 and its centre dropped. Hence size is at least 1 and the logarithm below gets a
    // value of at least 2.
    if (size < 0.00001 || !sphere.IsValid()) {
        size = 5.0;
        c = CVector();
    } else if (size < 1.0) {
        size = 1.0;
        c = CVector();
    }
    // The half extent e is a power of ten that reaches past the scene, and the spacing s divides
    // it into 10 * h steps. An empty scene has f = 10, h = 1, e = 10, s = 1; radius 30 at the
    // origin has f = 60, h = 2, e = 100, s = 5.
    const double f = c.Length() + 2 * size;
    // At least one decade, so that the step is defined.
    const double h = std::max(1.0, std::ceil(std::log10(f)));
    const double e = std::max(10.0, std::pow(10.0, h));
    const double s = e / (10 * h);

    GLint shadeModel = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    const bool lightingWasOn = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    glDisable(GL_LIGHTING);
    glShadeModel(GL_FLAT);

    CCameraObject* viewer = ViewerOf(parameters);
    double ox = 0, oy = 0, oz = 0;
    if (viewer && parameters->projection.IsOrthographic()) {
        CMatrix view = viewer->GetWorldMatrix(true);
        if (view.Invert()) {
            // The step from world point (1, 1, 1) to the origin, in the camera's axes. An offset
            // stays 0 unless the matching component nearly vanishes: d = (0, -1, -1) gives ox =
            // -999. A matrix that cannot be inverted leaves the three offsets at 0.
            const CVector d = view.TransformPoint(CVector()) - view.TransformPoint(CVector(1, 1, 1));
            auto sign = [](double v) { return v < 0 ? -1.0 : 1.0; };
            if (d.Length() > 0.00001) {
                if (std::fabs(d.x) < 0.00001)
                    ox = -999 * sign(d.y * d.z);
                if (std::fabs(d.y) < 0.00001)
                    oy = -999 * sign(d.x * d.z);
                if (std::fabs(d.z) < 0.00001)
                    oz = 999 * sign(d.x * d.y);
            }
        }
    }
    // Without a viewer the three planes are all drawn; otherwise the camera's view flags choose
    // them, and a camera with none of these flags gets neither lines nor axes.
    const uint32_t views =
        viewer
            ? viewer->GetCameraFlags()
            : (CCameraObject::kFrontBackView | CCameraObject::kLeftRightView | CCameraObject::kTopBottomView);
    const bool top = views & CCameraObject::kTopBottomView, front = views & CCameraObject::kFrontBackView,
               side = views & CCameraObject::kLeftRightView;
    // Rounded, not truncated: for e = 1000 and h = 3 the spacing is a repeating fraction, and a
    // quotient just under 60 would lose the last line.
    const int steps = int(std::lround(2 * e / s));
    auto lines = [&](auto vertex) {
        glColor3d(0.8, 0.8, 0.8);
        glBegin(GL_LINES);
        for (int i = 0; i <= steps; ++i) {
            const double v = -e + i * s;
            // The middle line is left to the coloured axes below. The tolerance is needed because
            // -e + i * s may miss zero by a rounding error.
            if (std::fabs(v) < 1e-10)
                continue;
            vertex(v);
        }
        glEnd();
    };
    if (top)
        lines([&](double v) {
            glVertex3d(v, oy, -e);
            glVertex3d(v, oy, e);
            glVertex3d(-e, oy, v);
            glVertex3d(e, oy, v);
        });
    if (front)
        lines([&](double v) {
            glVertex3d(-e, v, oz);
            glVertex3d(e, v, oz);
            glVertex3d(v, -e, oz);
            glVertex3d(v, e, oz);
        });
    if (side)
        lines([&](double v) {
            glVertex3d(ox, -e, v);
            glVertex3d(ox, e, v);
            glVertex3d(ox, v, -e);
            glVertex3d(ox, v, e);
        });
    glBegin(GL_LINES);
    // An axis is drawn when a visible plane contains it: red X lies in the top and front planes,
    // green Y in front and side, blue Z in side and top.
    if (top || front) {
        glColor3d(1, 0, 0);
        glVertex3d(-e, oy, oz);
        glVertex3d(e, oy, oz);
    }
    if (front || side) {
        glColor3d(0, 1, 0);
        glVertex3d(ox, -e, oz);
        glVertex3d(ox, e, oz);
    }
    if (side || top) {
        glColor3d(0, 0, 1);
        glVertex3d(ox, oy, -e);
        glVertex3d(ox, oy, e);
    }
    glEnd();

    glLineStipple(1, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
    if (lightingWasOn)
        glEnable(GL_LIGHTING);
    glShadeModel(GLenum(shadeModel));
    return 1;
}

bool CSceneObject::DrawWorldAxes(CDrawingParameters* parameters) {
    const bool picking = (parameters->drawFlags & kDrawPicking) != 0;
    double size = 1.0;
    if (parameters->projection.IsOrthographic()) {
        // Keeps the gizmo's apparent size steady under zoom. In an orthographic view size spans 35
        // pixels; in perspective it grows with the viewer's distance, so 10 units away gives 4.
        // Without a viewer it stays 1.
        size = 35.0 * parameters->projection.orthoScale;
    } else if (CCameraObject* viewer = ViewerOf(parameters)) {
        size = (viewer->GetWorldOrigin() - GetWorldOrigin()).Length() / 2.5;
    }
    // Three names go on the stack here and three must come off below. A handle adds a fourth,
    // which tells handles apart; labels add none.
    if (picking) {
        glPushName(KTGLPickNameOf(parameters, this));
        glPushName(0);
        glPushName(6);
    }
    // Saves what the two helpers change as well, such as line width and colour, so they need not
    // restore it. With the depth test off the gizmo shows through objects in front of it.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT | GL_LINE_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    DrawAxisLabels(parameters, 1.1, size);
    DrawAxisHandles(parameters, 1.1, size);
    glPopAttrib();
    if (picking) {
        glPopName();
        glPopName();
        glPopName();
    }
    return true;
}

void CSceneObject::DrawAxisLabels(CDrawingParameters* parameters, double k, double size) {
    // Puts the letters beyond the handle ends: for k = 1.1 and size 1 the shaft ends at 1.1 and a
    // cone tip at 1.3, while X and Y stand at 1.43.
    const double p = k * size * 1.3;
    const CVector& axis = parameters->constraintVector;
    const double components[3] = {axis.x, axis.y, axis.z};
    const double at[3][3] = {{p, 0, 0}, {0, p, 0}, {0, 0, 1.05 * p}};
    const char* letters[3] = {"X", "Y", "Z"};
    glLineWidth(1.0f);
    for (int i = 0; i < 3; ++i) {
        // An axis in the current constraint turns white: (1, 0, 1) whitens X and Z and leaves Y
        // green. The colour must be set before glRasterPos3d, which captures it for the bitmap.
        if (components[i] == 0.0)
            glColor4d(i == 0, i == 1, i == 2, 1);
        else
            glColor4d(1, 1, 1, 1);
        glRasterPos3d(at[i][0], at[i][1], at[i][2]);
        ktglut::BitmapText(letters[i]);
    }
}

void CSceneObject::DrawAxisHandles(CDrawingParameters* parameters, double k, double size) {
    const bool picking = (parameters->drawFlags & kDrawPicking) != 0;
    const CVector& axis = parameters->constraintVector;
    const double components[3] = {axis.x, axis.y, axis.z};
    glDisable(GL_DEPTH_TEST);
    for (int i = 0; i < 3; ++i) {
        if (picking)
            glPushName(GLuint(i + 1));
        glPushMatrix();
        // The handle is modelled along +Z; these rotations turn +Z onto +X and +Y, and the Z
        // handle needs none.
        if (i == 0)
            glRotated(90, 0, 1, 0);
        else if (i == 1)
            glRotated(-90, 1, 0, 0);
        if (components[i] == 0.0)
            glColor4d(i == 0, i == 1, i == 2, 1);
        else
            glColor4d(1, 1, 1, 1);
        glLineWidth(2.0f);
        glBegin(GL_LINES);
        glVertex3d(0, 0, 0);
        glVertex3d(0, 0, k * size);
        glEnd();
        glTranslated(0, 0, k * size);
        // The shape repeats the colour's message: a cone marks a constrained axis, a sphere a free
        // one.
        if (components[i] != 0.0)
            ktglut::SolidCone(0.1 * size, 0.2 * size, 9, 6);
        else
            ktglut::SolidSphere(0.1 * size, 9, 6);
        glPopMatrix();
        if (picking)
            glPopName();
    }
    // The centre cube is picked as 4, after 1 to 3 for the axes. Drawn last without a depth test,
    // it covers the point where the shafts meet.
    if (picking)
        glPushName(4);
    glColor4d(1, 1, 1, 1);
    ktglut::SolidCube(0.15 * size);
    if (picking)
        glPopName();
}
