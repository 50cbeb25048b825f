#pragma once
// Off-screen GL drawings for the render tests: a drawing bitmap with a perspective view of a known field
// of view, pixels read from the bitmap by window position, and pictures saved under the build folder.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "movie/KTMemoryDIB.h"
#include "render/CDrawingParameters.h"
#include "render/CGLDrawingDIB.h"
#include "tests/support/PicturePath.h"

namespace gltest {

struct Rgb {
    int c[3] = {0, 0, 0};
    int& operator[](size_t i) { return c[i]; }
    int operator[](size_t i) const { return c[i]; }
    bool operator==(const Rgb& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
}

// A perspective view of the field of view (degrees, vertical) filled in as the camera does it.
inline void SetPerspective(CDrawingParameters& parameters, int width, int height, double fovDegrees,
                           double nearPlane, double farPlane) {
    KTProjection& p = parameters.projection;
    p.flags = 0;
    p.viewportWidth = p.outputWidth = width;
    p.viewportHeight = p.outputHeight = height;
    p.aspect = double(width) / height;
    p.nearPlane = nearPlane;
    p.farPlane = farPlane;
    p.frustumHeight = 2 * std::tan(fovDegrees * M_PI / 360.0) * nearPlane;
    p.frustumWidth = p.frustumHeight * p.aspect;
    p.frustumLeft = -p.frustumWidth / 2;
    p.frustumTop = p.frustumHeight / 2;
}

// Window position (pixels from the top left, continuous) of an eye-space point of that view.
inline std::array<double, 2> WindowOf(const KTProjection& p, double x, double y, double z) {
    const double xn = x * p.nearPlane / -z, yn = y * p.nearPlane / -z;
    const double nx = 2 * (xn - p.frustumLeft) / p.frustumWidth - 1;
    const double ny = 2 * (yn - (p.frustumTop - p.frustumHeight)) / p.frustumHeight - 1;
    return {(nx + 1) / 2 * p.outputWidth, p.outputHeight - (ny + 1) / 2 * p.outputHeight};
}

class OffscreenDrawing {
public:
    OffscreenDrawing(int width, int height, double fov = 60.0) : m_width(width), m_height(height) {
        m_ok = m_dib.Create(width, height, 24, 1);
        SetPerspective(m_parameters, width, height, fov, 1.0, 100.0);
    }
    bool IsReady() const { return m_ok; }
    CGLDrawingDIB& Dib() { return m_dib; }
    CDrawingParameters& Parameters() { return m_parameters; }

    // Sets the view up, clears to the colour and leaves the context current for drawing.
    void Begin(float r, float g, float b) {
        m_dib.SetupProjection(&m_parameters);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void End() { m_dib.Release(); }

    // The pixel whose centre is at column x, row y from the top.
    Rgb Pixel(int x, int y) const {
        const uint8_t* bits = m_dib.GetBits();
        const uint8_t* p = bits + size_t(m_dib.GetStride()) * size_t(m_height - 1 - y) + size_t(3 * x);
        return Rgb{{p[2], p[1], p[0]}};
    }

    // The bitmap as a PNG under pictures/render/ of the build's bin folder.
    void Save(const std::string& name) const {
        std::unique_ptr<KTMemoryDIB> copy(m_dib.ToMemoryDIB(m_width, m_height));
        ASSERT_TRUE(copy);
        EXPECT_TRUE(KTMemoryDIB::WriteImageFile(*copy, kalvotest::PicturePath("render/" + name + ".png").c_str(), "png",
                                                true, 90));
    }

    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width;
    int m_height;
    bool m_ok = false;
    CGLDrawingDIB m_dib;
    CDrawingParameters m_parameters;
};

inline bool Near(const Rgb& a, const Rgb& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

} // namespace gltest
