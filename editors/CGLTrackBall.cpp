/*
 * Draws a lit sphere in an OpenGL window and measures mouse drags on it as a rotation axis and
 * angle. A change of size or radius leads through ComputeViewDistance to ComputePixelRadius, whose
 * result lets MapToSphere turn mouse pixels into points on the sphere. A button press stores such
 * a point as the anchor, and ComputeRotation measures the turn from there to a later position.
 * StepApplied then informs the parent and repaints. GL calls need a current context, so drawing is
 * enclosed in BeginGL and EndGL.
 */
#include "editors/CGLTrackBall.h"

#include "pages/KTControlDrawing.h"
#include "pages/KTControls.h"
#include "scene/CSceneObject.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Loads each cursor on first use and keeps it. The returned reference stays valid because std::map
// does not move its elements when others are added. Id 0 means the standard arrow.
const wxCursor& CursorOf(int id) {
    static std::map<int, wxCursor> cursors;
    auto found = cursors.find(id);
    if (found == cursors.end())
        found = cursors.emplace(id, id != 0 ? LoadCursorResource(id) : wxCursor(wxCURSOR_ARROW)).first;
    return found->second;
}

int CursorOfMode(int mode) {
    switch (mode) {
    case CGLTrackBall::kAboutX:
        return CGLTrackBall::kCursorAboutX;
    case CGLTrackBall::kAboutY:
        return CGLTrackBall::kCursorAboutY;
    case CGLTrackBall::kAboutZ:
        return CGLTrackBall::kCursorAboutZ;
    default:
        return CGLTrackBall::kCursorFree;
    }
}

void SetLight(GLenum light, const float ambient[4], float positionX, float spotX) {
    const float diffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    const float specular[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    // The final 0 makes this a direction instead of a place: the light shines from infinitely far
    // away, and moving the modelview matrix does not shift it.
    const float position[4] = {positionX, 1000.0f, 1000.0f, 0.0f};
    const float direction[3] = {spotX, -10.0f, -10.0f};
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, specular);
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    glLightf(light, GL_SPOT_CUTOFF, 15.0f);
    glLightf(light, GL_SPOT_EXPONENT, 128.0f);
}

} // namespace

CGLTrackBall::CGLTrackBall(long style, const wxRect& rect, wxWindow* parent, int id)
    : CGLWindow(style, rect, parent, id) {
    Bind(wxEVT_PAINT, &CGLTrackBall::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CGLTrackBall::OnMouse, this);
    // A quick second press is a press of its own.
    Bind(wxEVT_LEFT_DCLICK, &CGLTrackBall::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CGLTrackBall::OnMouse, this);
    Bind(wxEVT_MOTION, &CGLTrackBall::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CGLTrackBall::OnCaptureLost, this);
    const wxSize size = GetClientSize();
    CGLTrackBall::OnSizeChanged(size.x, size.y);
    // Comes after the size call because ComputeViewDistance yields no distance while the width or
    // height is 0.
    SetRadius(10.0f);
}

CGLTrackBall::~CGLTrackBall() = default;

// Both the background and the sphere's material use this colour, so only the shading sets the ball
// off from its surroundings.
void CGLTrackBall::ButtonFaceColour(float rgba[4]) {
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    rgba[0] = face.Red() / 255.0f;
    rgba[1] = face.Green() / 255.0f;
    rgba[2] = face.Blue() / 255.0f;
    rgba[3] = 1.0f;
}

int CGLTrackBall::KeyFlags(const wxMouseEvent& event) {
    return (event.ShiftDown() ? kKeyShift : 0) | (event.ControlDown() ? kKeyControl : 0);
}

// ---------------------------------------------------------------------------------------------
// Size, viewing distance and pixel radius

void CGLTrackBall::SetupTrackballState(int cx, int cy) {
    // Needs a current context; SetupGLState and OnSizeChanged are the callers here.
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    const float ambient0[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const float ambient1[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    SetLight(GL_LIGHT0, ambient0, 1000.0f, -10.0f);
    SetLight(GL_LIGHT1, ambient1, -1000.0f, 10.0f);
    ApplyPerspective(cx, cy);
    m_centre = wxPoint(cx / 2, cy / 2);
    // The viewing distance, then the pixel radius with the context current.
    m_eyeOffset.z = 0.0f;
    ComputeViewDistance();
}

void CGLTrackBall::SetupGLState() {
    if (m_clientWidth > 0 && m_clientHeight > 0)
        SetupTrackballState(int(m_clientWidth), int(m_clientHeight));
}

void CGLTrackBall::OnSizeChanged(int cx, int cy) {
    // An empty size is ignored and the last usable one stays in force.
    if (cx <= 0 || cy <= 0)
        return;
    if (!BeginGL()) {
        // No context yet: the size waits for it; the viewing distance is known already.
        StoreSize(cx, cy);
        m_centre = wxPoint(cx / 2, cy / 2);
        ComputeViewDistance();
        return;
    }
    SetupTrackballState(cx, cy);
    EndGL();
}

void CGLTrackBall::SetRadius(float radius) {
    m_radius = radius;
    ComputeViewDistance();
}

// Moves the eye back until the sphere just touches the edges of the field of view, at radius /
// sin(half the angle). For a field of 30 degrees and radius 10 that is 10 / 0.2588, so z is about
// -38.6.
void CGLTrackBall::ComputeViewDistance() {
    m_eyeOffset.z = 0.0f;
    if (m_clientWidth == 0.0 || m_clientHeight == 0.0)
        return;
    double s = std::sin(m_fieldOfView * M_PI * 0.5 / 180.0);
    // In a window narrower than it is high, the width is the limit. An aspect of 0.5 halves the
    // sine and so doubles the distance, to about 77.3 in the example above.
    if (m_aspect < 1.0)
        s = m_aspect * s;
    m_eyeOffset.z = float(-(m_radius / s));
    ComputePixelRadius();
}

void CGLTrackBall::ComputePixelRadius() {
    // SetupTrackballState gets here with the context already current; the calculation then runs
    // inside that session instead of opening and ending a second one.
    if (m_context.IsCurrentOnThread()) {
        ComputePixelRadiusCurrent();
        return;
    }
    if (!BeginGL())
        return;
    ComputePixelRadiusCurrent();
    EndGL();
}

// Projects the sphere's centre and a point one radius to its right; the difference of their window
// x values is the radius in pixels. It replaces the projection matrix and leaves the modelview
// matrix selected.
void CGLTrackBall::ComputePixelRadiusCurrent() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(m_eyeOffset.x, m_eyeOffset.y, m_eyeOffset.z);
    double modelview[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The clipping planes enclose the sphere tightly: at distance 38.6 and radius 10 they lie at
    // about 28.6 and 48.6.
    const double nearPlane = -double(m_eyeOffset.z) - m_radius - 0.0001;
    gluPerspective(m_fieldOfView, m_aspect, nearPlane, nearPlane + m_radius * 2.00001);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
    // If either projection fails, the previous pixel radius is kept.
    if (gluProject(0, 0, 0, modelview, projection, m_viewport, &x0, &y0, &z0) == GL_TRUE &&
        gluProject(m_radius, 0, 0, modelview, projection, m_viewport, &x1, &y1, &z1) == GL_TRUE)
        m_pixelRadius = float(x1 - x0);
}

// ---------------------------------------------------------------------------------------------
// The sphere mathematics

CSVector CGLTrackBall::MapToSphere(int x, int y) const {
    // The result depends on m_dragMode, so callers set the mode first. In free mode with radius 10
    // and a pixel radius of 50, a mouse 30 pixels right of the centre gives x = 6 and z = sqrt(100
    // - 36) = 8.
    CSVector v;
    const float r = m_radius;
    // Without a pixel radius every position maps onto the sphere's front point.
    const float k = m_pixelRadius > 0.0f ? r / m_pixelRadius : 0.0f;
    const float dx = float(x - m_centre.x) * k;
    // Window y grows downward and the sphere's y upward, so the difference is reversed.
    const float dy = float(m_centre.y - y) * k;
    float d = 0.0f;
    switch (m_dragMode) {
    case kFree:
        v.Set(dx, dy, 0.0f);
        d = r * r - v.x * v.x - v.y * v.y;
        break;
    // Dropping dx keeps each point in the plane x = 0, so the cross product of two such points can
    // only lie along the x axis. The y case works the same way.
    case kAboutX:
        v.Set(0.0f, dy, 0.0f);
        d = r * r - v.y * v.y;
        break;
    case kAboutY:
        v.Set(dx, 0.0f, 0.0f);
        d = r * r - v.x * v.x;
        break;
    // The point is pushed out to the rim at z = 0, so that only its direction from the centre
    // counts and the turn is about z.
    case kAboutZ:
        v.Set(dx, dy, 0.0f);
        v.Normalize();
        return v * r;
    default:
        return m_current;
    }
    if (d > 0.0f) {
        v.z = std::sqrt(d);
    } else {
        // The mouse is on or beyond the sphere's outline, so the nearest point on the rim is used.
        v.Normalize();
        v = v * r;
    }
    return v;
}

// Returns true when a turn larger than m_angleStep was found. On false m_angle, m_axis and the
// anchor are unchanged, but m_current has already moved to the new position.
bool CGLTrackBall::ComputeRotation(int, int x, int y, bool advance) {
    m_current = MapToSphere(x, y);
    CSVector a = m_anchor, b = m_current;
    a.Normalize();
    b.Normalize();
    // Rounding can lift the dot product of two unit vectors past 1.
    const double dot = std::clamp(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z, -1.0, 1.0);
    double angle = std::acos(dot) * 180.0 / M_PI;
    // Written as a negation so that an angle that is not a number is rejected too. A turn of
    // exactly one step does not count yet.
    if (!(std::fabs(angle) > m_angleStep))
        return false;
    if (m_angleStep != 0.0f)
        angle = m_angleStep * std::trunc(angle / m_angleStep);
    CSVector axis;
    a.Cross(b, axis);
    // Opposite points (or a zero point) give no axis to turn about.
    if (!axis.Normalize())
        return false;
    m_angle = float(angle);
    m_axis = axis;
    // With advance the next turn is measured from this position; without it, angles keep being
    // measured from the old anchor.
    if (advance)
        m_anchor = m_current;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Mouse

int CGLTrackBall::ChooseDragMode(int keys) const {
    // A fixed constraint overrides the keys.
    const int constraint = GetConstraintMode();
    if (constraint != kFree)
        return constraint;
    const bool shift = (keys & kKeyShift) != 0, control = (keys & kKeyControl) != 0;
    // Both keys together must be tested before each one alone, or shift would win.
    if (shift && control)
        return kAboutZ;
    if (shift)
        return kAboutX;
    if (control)
        return kAboutY;
    return kFree;
}

void CGLTrackBall::ShowCursor(int cursorId) {
    if (cursorId == m_cursorId)
        return;
    m_cursorId = cursorId;
    SetCursor(CursorOf(cursorId));
}

void CGLTrackBall::HandleButtonDown(int x, int y, int keys) {
    // The mode has to be set before MapToSphere, which reads it to place the anchor.
    m_dragMode = ChooseDragMode(keys);
    ShowCursor(CursorOfMode(m_dragMode));
    m_anchor = MapToSphere(x, y);
    m_dragging = 1;
    // HandleButtonUp releases the capture just once, so it must not be taken twice.
    if (!HasCapture())
        CaptureMouse();
}

// Keeps the cursor and drag mode in step with the keys; the rotation itself is not computed here.
void CGLTrackBall::HandleMouseMove(int x, int y, int keys) {
    if (!m_dragging) {
        ShowCursor(0);
        return;
    }
    const int mode = ChooseDragMode(keys);
    ShowCursor(CursorOfMode(mode));
    if (mode != m_dragMode) {
        // A new key state restarts the measurement where the mouse is.
        m_dragMode = mode;
        m_anchor = MapToSphere(x, y);
    }
}

void CGLTrackBall::HandleButtonUp(int, int, int) {
    m_dragMode = 0;
    ShowCursor(0);
    m_dragging = 0;
    // After a lost capture there is nothing left to release, and wx does not allow ReleaseMouse
    // without a capture.
    if (HasCapture())
        ReleaseMouse();
}

void CGLTrackBall::OnMouse(wxMouseEvent& event) {
    event.Skip();
    // Remembered for OnCaptureLost, whose event carries no position.
    m_lastMouse = event.GetPosition();
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK)
        HandleButtonDown(event.GetX(), event.GetY(), KeyFlags(event));
    else if (type == wxEVT_LEFT_UP) {
        // An up without its down on this window ends nothing.
        if (m_dragging)
            HandleButtonUp(event.GetX(), event.GetY(), KeyFlags(event));
    } else
        HandleMouseMove(event.GetX(), event.GetY(), KeyFlags(event));
}

// wx expects a window that captures the mouse to handle this event.
void CGLTrackBall::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // A lost capture ends the drag as a release where the mouse was last.
    if (m_dragging)
        HandleButtonUp(m_lastMouse.x, m_lastMouse.y, 0);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CGLTrackBall::SetSphereMaterial() {
    float face[4];
    ButtonFaceColour(face);
    const float specular[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, face);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 128.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
}

void CGLTrackBall::DrawSphere() {
    glEnable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    // With colour material on, the current glColor would replace the ambient and diffuse values
    // set next.
    glDisable(GL_COLOR_MATERIAL);
    SetSphereMaterial();
    // The sphere leaves no trace in the depth buffer, so it cannot hide anything drawn after it.
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    // gluNewQuadric returns null when memory is short; the frame then shows just the background.
    if (GLUquadric* quadric = gluNewQuadric()) {
        gluQuadricNormals(quadric, GLU_SMOOTH);
        gluQuadricOrientation(quadric, GLU_OUTSIDE);
        gluQuadricDrawStyle(quadric, GLU_FILL);
        glShadeModel(GL_SMOOTH);
        glPushMatrix();
        gluSphere(quadric, m_radius, 32, 32);
        glPopMatrix();
        gluDeleteQuadric(quadric);
    }
    // Must be restored, because glClear obeys the mask and could not clear the depth buffer for
    // the next frame.
    glDepthMask(GL_TRUE);
}

void CGLTrackBall::ClearToEye() {
    float face[4];
    ButtonFaceColour(face);
    glClearColor(face[0], face[1], face[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Leaves the modelview matrix at the eye position, which DrawSphere relies on.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(m_eyeOffset.x, m_eyeOffset.y, m_eyeOffset.z);
}

void CGLTrackBall::Render() {
    glEnable(GL_DEPTH_TEST);
    ClearToEye();
    DrawSphere();
}

void CGLTrackBall::OnPaint(wxPaintEvent&) {
    // The paint DC is needed even if GL is unavailable: on Windows it validates the area, and
    // without it paint events would keep coming.
    wxPaintDC dc(this);
    if (!BeginGL())
        return;
    Render();
    m_context.SwapBuffers();
    EndGL();
}

void CGLTrackBall::StepApplied(int id) {
    m_rotated = 1;
    // The parent handles the notice before the call returns, so the repaint below shows whatever
    // its handler changed.
    NotifyParent(id, 1025);
    RedrawNow();
}

void CGLTrackBall::RedrawNow() {
    // Refresh only queues a paint. The code below draws at once, so a drag does not wait for that
    // event; if the window is hidden or has no context, the queued paint remains.
    Refresh(true);
    if (!IsShownOnScreen() || !BeginGL())
        return;
    Render();
    m_context.SwapBuffers();
    EndGL();
}

void CGLTrackBall::ReleaseSceneTextures(CSceneObject* scene) {
    if (scene != nullptr)
        scene->ReleaseMaterialTexturesOfContext(&m_context);
}

void CGLTrackBall::NotifyParent(int id, int code) {
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    wxCommandEvent notice(KT_EVT_NOTIFY, id);
    notice.SetInt(code);
    notice.SetEventObject(this);
    // ProcessEvent runs the parent's handler synchronously; it finds the code in GetInt and this
    // window in GetEventObject.
    parent->GetEventHandler()->ProcessEvent(notice);
}
