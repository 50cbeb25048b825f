// The lights in the OpenGL views: their GL lights and their glyphs (the point light's spiked ball, the
// spot light's lamp and shade).

#include "scene/CLightObject.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"
#include "scene/CCameraObject.h"
#include "scene/CSpotLightObject.h"

namespace {

// Shows lights in OpenGL in two ways: as GL light sources that illuminate the scene, and as glyphs
// that can be seen and picked. Solid and overlay glyphs share the quadric helpers and one layout
// of four pick names, pushed and popped as a unit. The overlay glyphs appear in the second pass
// only, without lighting or depth test. In path mode they leave the model-view matrix moved to the
// target, so the caller must save and restore that matrix around them.
constexpr uint32_t kLightGlyphName = 18;

// A pickName of 0 falls back to the name found for the light itself. Each call needs one
// PopLightNames, which must pop exactly as many names as are pushed here.
void PushLightNames(const CDrawingParameters* parameters, const C3DObject* light, uint32_t pickName) {
    glPushName(pickName != 0 ? pickName : KTGLPickNameOf(parameters, light));
    glPushName(0);
    glPushName(kLightGlyphName);
    glPushName(0);
}

void PopLightNames() {
    for (int i = 0; i < 4; ++i)
        glPopName();
}

// The overlay glyph keeps its size on screen: |z| / divisor of the light's origin in the drawing
// camera's space, else half the view scale; nothing when flag 0x20000000 asks for model sizes.
void ApplyOverlayScale(const C3DObject& light, const CDrawingParameters* parameters, double divisor) {
    if (parameters->drawFlags & kDrawViewScaleGlyphs)
        return;
    // With a drawing camera, an origin at z = -30 and divisor 15 give a scale of 2, while divisor
    // 20 gives 1.5. Without one, a view scale of 4 also gives 2, and a view scale of 0 leaves the
    // matrix alone.
    double s = 0.0;
    if (const auto* camera = dynamic_cast<const CCameraObject*>(parameters->GetCamera()))
        s = std::fabs(light.GetOriginInCameraSpace(camera).z) / divisor;
    else if (parameters->viewScale != 0.0)
        s = std::fabs(parameters->viewScale) * 0.5;
    else
        return;
    glScaled(s, s, s);
}

void SetColours(GLenum what, float r, float g, float b, float alpha) {
    CColor c;
    c.SetRGBAlpha(r, g, b, alpha);
    const float v[4] = {c.m_red, c.m_green, c.m_blue, c.GetAlpha()};
    glMaterialfv(GL_FRONT_AND_BACK, what, v);
}

// 4 rings of 8 cones, turning 45 degrees about y after each cone and about x after each ring.
void DrawSpikes(GLUquadric* quadric) {
    glPushMatrix();
    for (int ring = 0; ring < 4; ++ring) {
        for (int cone = 0; cone < 8; ++cone) {
            gluCylinder(quadric, 0.01, 0.0, 0.2, 8, 1);
            glRotated(45.0, 0, 1, 0);
        }
        // Eight turns of 45 degrees make 360, so each ring ends at its starting heading and the
        // rings tilt by 0, 45, 90 and 135 degrees.
        glRotated(45.0, 1, 0, 0);
    }
    glPopMatrix();
}

// Returns null when GLU cannot allocate; callers then skip the shapes but still restore matrix and
// names. The caller owns the quadric and must delete it.
GLUquadric* NewQuadric(GLenum style) {
    GLUquadric* quadric = gluNewQuadric();
    if (quadric) {
        gluQuadricOrientation(quadric, GLU_OUTSIDE);
        gluQuadricNormals(quadric, GLU_SMOOTH);
        gluQuadricDrawStyle(quadric, style);
    }
    return quadric;
}

// Eye-to-target distance of a path-mode light.
double TargetDistance(const CTransform& t) {
    return (t.pathPosition - t.position).Length();
}

// The spot light's lamp and shade as quadrics of 16 slices and 1 stack; colours are left to the caller
// through the two callbacks (before the lamp, before the shade and before its closing disk).
template <class Lamp, class Shade, class Cap>
void DrawLampAndShade(GLUquadric* quadric, Lamp lamp, Shade shade, Cap cap) {
    lamp();
    glPushMatrix();
    glTranslated(0, 0, 0.8);
    gluDisk(quadric, 0.0, 0.1, 16, 1);
    glPopMatrix();
    glPushMatrix();
    glTranslated(0, 0, 0.3);
    gluCylinder(quadric, 0.1, 0.1, 0.5, 16, 1);
    glPopMatrix();
    glPushMatrix();
    glTranslated(0, 0, 0.25);
    gluCylinder(quadric, 0.15, 0.1, 0.05, 16, 1);
    glPopMatrix();
    shade();
    gluCylinder(quadric, 0.18, 0.15, 0.25, 16, 1);
    cap();
    // The disk closes the shade at z = 0 and must face -z, away from the lamp, so its normal is
    // flipped. The orientation stays with the quadric and is put back for later shapes.
    gluQuadricOrientation(quadric, GLU_INSIDE);
    gluDisk(quadric, 0.0, 0.18, 16, 1);
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
}

} // namespace

int CLightObject::SetupGLLight(uint32_t lightId) {
    const GLenum light = GLenum(lightId);
    glEnable(light);
    const float diffuse[4] = {color.m_red, color.m_green, color.m_blue, color.m_extra};
    const float none[4] = {0, 0, 0, 0};
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, IsSpecular() ? diffuse : none);
    // With w = 0 GL reads x, y, z as the direction toward a light at infinity, with w = 1 as a
    // point. A directional light therefore shines from where worldPosition lies as seen from the
    // world origin; worldDirection is not used.
    const float position[4] = {float(worldPosition.x), float(worldPosition.y), float(worldPosition.z),
                               IsDirectional() ? 0.0f : 1.0f};
    glLightfv(light, GL_POSITION, position);
    // A cut-off of 180 degrees makes the light shine all round. It is set each time because GL
    // lights keep their state, and this one may have served a spot light before.
    glLightf(light, GL_SPOT_CUTOFF, 180.0f);
    glLightf(light, GL_SPOT_EXPONENT, 0.0f);
    return 1;
}

int CLightObject::DrawLightGlyph(CDrawingParameters* parameters) {
    const uint32_t flags = parameters->drawFlags;
    const bool solidLights = (flags & kDrawLightGlyphsSolid) != 0;
    const bool selected = IsSelected();
    const bool directional = IsDirectional();
    glPushMatrix();
    PushLightNames(parameters, this, 0);
    const bool wire = (lightFlags & kSceneLight) || (selected && directional && !solidLights);
    GLUquadric* quadric = NewQuadric(wire ? GLU_LINE : GLU_FILL);
    const bool normalize = !wire && directional && solidLights;
    if (normalize)
        glEnable(GL_NORMALIZE);
    // The glyph is coloured by materials, which have no effect while lighting is off. The old
    // state is remembered so that only a change made here is undone.
    const bool lightingWasOn = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (!lightingWasOn)
        glEnable(GL_LIGHTING);
    if (quadric) {
        if (IsOn()) {
            const bool warm = selected && directional && !solidLights;
            const float r = warm ? 0.9f : 0.6f, g = warm ? 0.3f : 0.6f;
            SetColours(GL_EMISSION, r, g, 0, 0.7f);
            SetColours(GL_AMBIENT_AND_DIFFUSE, r, g, 0, 0.7f);
        } else {
            SetColours(GL_EMISSION, 0, 0, 0, 0.7f);
            SetColours(GL_AMBIENT_AND_DIFFUSE, 0.3f, 0.3f, 0, 0.7f);
        }
        DrawSpikes(quadric);
        SetColours(GL_EMISSION, 1, 1, 1, 1);
        SetColours(GL_DIFFUSE, 1, 1, 1, 1);
        gluSphere(quadric, 0.075, 16, 16);

        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (IsOn()) {
            float r = 0.9f, g = 0.9f, alpha = 0.85f;
            // A point light that is on gets a 0.9 yellow halo at alpha 0.85. A directional one
            // gets a dimmer yellow at 0.7, or red at 0.5 when it is selected and solid glyphs are
            // not asked for.
            if (directional && (!selected || solidLights)) {
                r = g = 0.6f;
                alpha = 0.7f;
            } else if (directional) {
                r = 0.6f;
                g = 0.0f;
                alpha = 0.5f;
            }
            SetColours(GL_EMISSION, r, g, 0, alpha);
            SetColours(GL_AMBIENT_AND_DIFFUSE, r, g, 0, alpha);
        } else {
            SetColours(GL_EMISSION, 0, 0, 0, 0.6f);
            // GL takes the alpha of a lit vertex from the diffuse material, so this halo blends at
            // 0.3, not at the 0.6 sent with the emission.
            SetColours(GL_AMBIENT_AND_DIFFUSE, 0.3f, 0.3f, 0, 0.3f);
        }
        gluSphere(quadric, 0.2, 16, 16);
        glDisable(GL_BLEND);
        // Later materials set no emission of their own.
        SetColours(GL_EMISSION, 0, 0, 0, 1);
        gluDeleteQuadric(quadric);
    }
    if (!lightingWasOn)
        glDisable(GL_LIGHTING);
    glPopMatrix();
    if (normalize)
        glDisable(GL_NORMALIZE);
    PopLightNames();
    return 1;
}

int CLightObject::DrawGlyphOffset(CDrawingParameters* parameters, double offset) {
    glPushMatrix();
    glTranslated(0, 0, offset);
    DrawLightGlyph(parameters);
    glPopMatrix();
    return 1;
}

// Returns true also when it draws nothing. The glyph uses a scaled matrix that is popped before
// the path line is drawn, so the line keeps its true length, and it carries none of the glyph's
// pick names.
bool CLightObject::DrawSelf(CDrawingParameters* parameters, uint32_t pickName) {
    const uint32_t flags = parameters->drawFlags;
    if ((IsHidden() && !(flags & kDrawHidden)) || !(flags & kDrawSecondPass))
        return true;
    glPushMatrix();
    PushLightNames(parameters, this, pickName);
    const double t = TargetDistance(*GetTransform());
    ApplyOverlayScale(*this, parameters, 15.0);
    // Saves the enables and the current colour. The matrix is not part of these attributes, so the
    // move to the target outlasts glPopAttrib.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    const bool on = IsOn(), selected = IsSelected();
    if (GLUquadric* quadric = NewQuadric(GLU_LINE)) {
        glColor3d(on ? 0.8 : 0.4, selected ? 0.0 : (on ? 0.8 : 0.3), 0);
        DrawSpikes(quadric);
        glColor3d(on ? 1.0 : 0.5, selected ? 0.0 : (on ? 1.0 : 0.3), 0);
        gluSphere(quadric, 0.075, 8, 8);
        gluDeleteQuadric(quadric);
    }
    PopLightNames();
    glPopMatrix();
    if (GetTransform()->IsPathMode()) {
        // Picking leaves out only the line. The translation still runs, so the target's glyph is
        // hit where it is seen: a path position of (0, 0, 5) and a position of (0, 0, 1) put it at
        // z = -4.
        if (!(flags & kDrawPicking)) {
            glBegin(GL_LINES);
            glVertex3d(0, 0, 0);
            glVertex3d(0, 0, -t);
            glEnd();
        }
        // The target's glyph follows at the target.
        glTranslated(0, 0, -t);
    }
    glPopAttrib();
    return true;
}

int CSpotLightObject::SetupGLLight(uint32_t lightId) {
    const GLenum light = GLenum(lightId);
    glEnable(light);
    const CColor c = GetColor();
    const float diffuse[4] = {c.m_red, c.m_green, c.m_blue, c.m_extra};
    const float none[4] = {0, 0, 0, 0};
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, IsSpecular() ? diffuse : none);
    const CVector p = GetWorldPosition(), d = GetWorldDirection();
    const float position[4] = {float(p.x), float(p.y), float(p.z), 1.0f};
    const float direction[4] = {float(d.x), float(d.y), float(d.z), 0.0f};
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    // GL takes cut-offs of 0 to 90 degrees (or 180).
    glLightf(light, GL_SPOT_CUTOFF, float(std::clamp(GetConeAngle() * 180.0 / M_PI, 0.0, 90.0)));
    // GL rejects exponents outside 0 to 128 and keeps the old value, so 200 is sent as 128.
    glLightf(light, GL_SPOT_EXPONENT, float(std::clamp(GetSpotExponent(), 0.0, 128.0)));
    return 1;
}

// Lighting is not switched on here as it is for the point light's glyph; the caller must have it
// on for the material colours to show.
int CSpotLightObject::DrawLightGlyph(CDrawingParameters* parameters) {
    const uint32_t flags = parameters->drawFlags;
    const bool solidLights = (flags & kDrawLightGlyphsSolid) != 0;
    const bool directional = IsDirectional();
    const bool wire = IsSelected() && directional && !solidLights;
    glPushMatrix();
    PushLightNames(parameters, this, 0);
    const bool normalize = directional && solidLights;
    if (normalize)
        glEnable(GL_NORMALIZE);
    if (GLUquadric* quadric = NewQuadric(wire ? GLU_LINE : GLU_FILL)) {
        const bool on = IsOn();
        // A glyph that is off has no emission and a third of the diffuse colour: 0.9 becomes 0.3.
        auto glow = [on](float r, float g) {
            SetColours(GL_EMISSION, on ? r : 0, on ? g : 0, 0, 1);
            SetColours(GL_DIFFUSE, on ? r : r / 3, on ? g : g / 3, 0, 1);
        };
        // The beam: a cone from the lamp's mouth at z = 0 widening to z = -0.5, with its base.
        glPushMatrix();
        glTranslated(0, 0, -0.5);
        glow(0.9f, 0.9f);
        gluCylinder(quadric, 0.2, 0.0, 0.5, 16, 1);
        gluQuadricOrientation(quadric, GLU_INSIDE);
        gluDisk(quadric, 0.0, 0.2, 16, 1);
        gluQuadricOrientation(quadric, GLU_OUTSIDE);
        glPopMatrix();
        // The lamp's ambient, specular and shininess values stay in force for the shade and its
        // disk, since glow changes only emission and diffuse.
        DrawLampAndShade(
            quadric,
            [] {
                SetColours(GL_EMISSION, 0, 0, 0, 1);
                SetColours(GL_AMBIENT, 0, 0, 0, 1);
                SetColours(GL_DIFFUSE, 0.6f, 0.6f, 0.6f, 1);
                SetColours(GL_SPECULAR, 0.9f, 0.9f, 0.9f, 1);
                glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 128.0f);
            },
            [&] { glow(0.9f, 0.0f); }, [&] { glow(0.9f, 0.9f); });
        SetColours(GL_EMISSION, 0, 0, 0, 1);
        gluDeleteQuadric(quadric);
    }
    glPopMatrix();
    if (normalize)
        glDisable(GL_NORMALIZE);
    PopLightNames();
    return 1;
}

bool CSpotLightObject::DrawSelf(CDrawingParameters* parameters, uint32_t pickName) {
    const uint32_t flags = parameters->drawFlags;
    if ((IsHidden() && !(flags & kDrawHidden)) || !(flags & kDrawSecondPass))
        return true;
    glPushMatrix();
    PushLightNames(parameters, this, pickName);
    const double d = TargetDistance(*GetTransform());
    ApplyOverlayScale(*this, parameters, 20.0);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    const bool on = IsOn(), selected = IsSelected();
    if (GLUquadric* quadric = NewQuadric(GLU_LINE)) {
        const double lamp = on ? 0.6 : 0.3, shade = on ? 0.9 : 0.3;
        DrawLampAndShade(
            quadric, [&] { glColor3d(lamp, selected ? 0 : lamp, selected ? 0 : lamp); },
            [&] { glColor3d(shade, 0, 0); }, [] {});
        gluDeleteQuadric(quadric);
    }
    PopLightNames();
    glPopMatrix();
    if (GetTransform()->IsPathMode()) {
        // r is the radius of the circle drawn at the target: a cone angle of pi / 2 and d = 4 give
        // 4.
        const double r = std::tan(GetConeAngle() / 2) * d;
        if (!(flags & kDrawPicking)) {
            glColor3d(on ? 0.9 : 0.3, on ? 0.9 : 0.3, 0);
            glBegin(GL_LINES);
            for (const auto& end : {CVector(0, 0, -d), CVector(r, 0, -d), CVector(-r, 0, -d),
                                    CVector(0, r, -d), CVector(0, -r, -d)}) {
                glVertex3d(0, 0, 0);
                glVertex3d(end.x, end.y, end.z);
            }
            glEnd();
        }
        glTranslated(0, 0, -d);
        if (!(flags & kDrawPicking)) {
            // The circle is drawn after the move to the target, hence z = 0. GL_LINE_LOOP joins
            // the last of the 16 points to the first.
            glBegin(GL_LINE_LOOP);
            for (int i = 0; i < 16; ++i)
                glVertex3d(r * std::cos(2 * M_PI * i / 16), r * std::sin(2 * M_PI * i / 16), 0);
            glEnd();
        }
    }
    glPopAttrib();
    return true;
}
