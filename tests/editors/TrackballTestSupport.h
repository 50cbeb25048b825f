#pragma once
// The trackballs' tests: the virtual sphere computed here from the window's size (the eye distance, the
// pixel radius projected through a perspective of the test's own, the sphere points, angles and axes in
// the trackball's single precision), mouse drags played through the harness, and the notifications
// the trackballs send.

#include "foundation/CMatrix.h"
#include "foundation/CVector.h"
#include "pages/KTControls.h"
#include "tests/support/gui/GuiTest.h"

#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace trackballtest {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFieldOfView = 40.0;

// The eye distance that fits a sphere of the radius to the window's height (its width when taller).
inline double EyeZ(int width, int height, double radius) {
    const double aspect = double(width) / height;
    double s = std::sin(kFieldOfView * kPi / 360.0);
    if (aspect < 1.0)
        s *= aspect;
    return -radius / s;
}

// The window x of a point in eye space through gluPerspective(40, aspect, near, far) and the viewport.
inline double ProjectX(double x, double z, int width, int height) {
    const double f = 1.0 / std::tan(kFieldOfView * kPi / 360.0);
    const double aspect = double(width) / height;
    return (f / aspect * x / -z + 1.0) * 0.5 * width;
}
inline double ProjectY(double y, double z, int height) {
    const double f = 1.0 / std::tan(kFieldOfView * kPi / 360.0);
    return (f * y / -z + 1.0) * 0.5 * height;
}

// The pixel radius: (r, 0, 0) and (0, 0, 0) projected from the eye distance.
inline double PixelRadius(int width, int height, double radius) {
    const double z = EyeZ(width, height, radius);
    return ProjectX(radius, z, width, height) - ProjectX(0.0, z, width, height);
}

// The sphere point of a client position in a drag mode (1 free, 2 about x, 3 about y, 4 about z).
inline CSVector SpherePoint(int mode, int x, int y, const wxPoint& centre, float radius, float pixelRadius) {
    const float k = radius / pixelRadius;
    const float dx = float(x - centre.x) * k, dy = float(centre.y - y) * k;
    CSVector v(mode == 2 ? 0.0f : dx, mode == 3 ? 0.0f : dy, 0.0f);
    const float d = radius * radius - v.x * v.x - v.y * v.y;
    if (mode != 4 && d > 0.0f) {
        v.z = std::sqrt(d);
        return v;
    }
    v.Normalize();
    return v * radius;
}

struct Step {
    bool produced = false;
    float angle = 0.0f;
    CSVector axis;
};

// The step from anchor a to point b: acos of the unit vectors' dot, cut to whole steps; the axis a x b.
inline Step StepBetween(CSVector a, CSVector b, float step) {
    a.Normalize();
    b.Normalize();
    const double dot = std::clamp(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z, -1.0, 1.0);
    double angle = std::acos(dot) * 180.0 / kPi;
    Step result;
    if (!(angle > step))
        return result;
    if (step != 0.0f)
        angle = step * std::trunc(angle / step);
    a.Cross(b, result.axis);
    result.produced = result.axis.Normalize();
    result.angle = float(angle);
    return result;
}

inline bool NearMatrix(const CMatrix& a, const CMatrix& b, double tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tolerance))
                return false;
    return true;
}

// The trackball notifications a window receives (id, code), in order; the window's own handling goes on.
class NotificationLog {
public:
    explicit NotificationLog(wxWindow* window) : m_window(window) {
        m_window->Bind(KT_EVT_NOTIFY, &NotificationLog::OnNotify, this);
    }
    ~NotificationLog() { m_window->Unbind(KT_EVT_NOTIFY, &NotificationLog::OnNotify, this); }
    int Count(int id, int code) const {
        return int(std::count_if(m_entries.begin(), m_entries.end(),
                                 [&](const auto& e) { return e.first == id && e.second == code; }));
    }
    void Clear() { m_entries.clear(); }
    const std::vector<std::pair<int, int>>& Entries() const { return m_entries; }

private:
    void OnNotify(wxCommandEvent& event) {
        m_entries.emplace_back(event.GetId(), event.GetInt());
        event.Skip();
    }
    wxWindow* m_window;
    std::vector<std::pair<int, int>> m_entries;
};

// A drag: the button pressed at the first point (keys held from before the press), moved through the
// others, let go at the last.
inline void Drag(wxWindow* window, const std::vector<wxPoint>& path, int keys = 0) {
    if (keys & wxMOD_SHIFT)
        guitest::KeyDown(WXK_SHIFT);
    if (keys & wxMOD_CONTROL)
        guitest::KeyDown(WXK_CONTROL);
    guitest::MoveMouse(window, path.front());
    guitest::MouseDown();
    for (size_t i = 1; i < path.size(); ++i)
        guitest::MoveMouse(window, path[i]);
    guitest::MouseUp();
    if (keys & wxMOD_CONTROL)
        guitest::KeyUp(WXK_CONTROL);
    if (keys & wxMOD_SHIFT)
        guitest::KeyUp(WXK_SHIFT);
    guitest::PumpUntilIdle();
}

} // namespace trackballtest
