// One frame of camera-space triangles through gl2ps into SVG, for the vector engine's benchmark to
// compare with. Run as its own process so that the benchmark can stop a sort that does not finish.
//
//   kalvo_gl2ps_frame TRIANGLES-FILE WIDTH HEIGHT bsp|simple LEFT WIDTH TOP HEIGHT NEAR FAR
//
// The file holds a 32-bit count, then per triangle nine floats of corners and three of colour (0..1).
// Prints the milliseconds of the frame (gl2ps's page from start to end, SVG written to memory), the
// number of primitives in the SVG and its size in bytes.

#include <GL/gl.h>
#include <gl2ps.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/CDrawingParameters.h"
#include "render/CGLDrawingDIB.h"

namespace {

size_t CountOf(const char* text, size_t size, const char* what) {
    size_t n = 0;
    const size_t k = std::strlen(what);
    for (const char* p = text; (p = static_cast<const char*>(memmem(p, size - size_t(p - text), what, k)));
         p += k)
        ++n;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 11) {
        std::fprintf(stderr, "usage: %s triangles width height bsp|simple left width top height near far\n",
                     argv[0]);
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    uint32_t count = 0;
    if (!in || std::fread(&count, 4, 1, in) != 1 || count > 10000000u) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<float> data(size_t(count) * 12);
    if (std::fread(data.data(), sizeof(float), data.size(), in) != data.size()) {
        std::fprintf(stderr, "%s is truncated\n", argv[1]);
        return 2;
    }
    std::fclose(in);
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const GLint sort = std::strcmp(argv[4], "bsp") == 0 ? GL2PS_BSP_SORT : GL2PS_SIMPLE_SORT;
    const double left = std::atof(argv[5]), frustumWidth = std::atof(argv[6]), top = std::atof(argv[7]),
                 frustumHeight = std::atof(argv[8]), nearPlane = std::atof(argv[9]), farPlane = std::atof(argv[10]);

    // Feedback mode draws nothing into the surface: a small one carries the large viewport.
    CGLDrawingDIB dib;
    if (!dib.Create(64, 64, 24, 1) || !dib.MakeCurrent()) {
        std::fprintf(stderr, "no off-screen GL context\n");
        return 3;
    }
    char* svg = nullptr;
    size_t svgSize = 0;
    FILE* out = open_memstream(&svg, &svgSize);
    // The engine's mapping: the view onto (width - 1) x (height - 1).
    GLint viewport[4] = {0, 1, width - 1, height - 1};
    const auto start = std::chrono::steady_clock::now();
    const GLint buffer = GLint(count) * 32 + 4096;
    gl2psBeginPage("frame", "kalvo_bench", viewport, GL2PS_SVG, sort,
                   GL2PS_OCCLUSION_CULL | GL2PS_NO_BLENDING | GL2PS_SILENT,
                   GL_RGBA, 0, nullptr, 0, 0, 0, buffer, out, "frame.svg");
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(left, left + frustumWidth, top - frustumHeight, top, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_FLAT);
    glBegin(GL_TRIANGLES);
    for (uint32_t t = 0; t < count; ++t) {
        const float* p = &data[size_t(t) * 12];
        glColor3f(p[9], p[10], p[11]);
        for (int c = 0; c < 3; ++c)
            glVertex3f(p[3 * c], p[3 * c + 1], p[3 * c + 2]);
    }
    glEnd();
    const GLint result = gl2psEndPage();
    std::fflush(out);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (result != GL2PS_SUCCESS) {
        std::fprintf(stderr, "gl2ps failed: %d\n", int(result));
        return 4;
    }
    const size_t primitives = CountOf(svg, svgSize, "<polygon") + CountOf(svg, svgSize, "<path") +
                              CountOf(svg, svgSize, "<line");
    std::printf("%.3f %zu %zu\n", ms, primitives, svgSize);
    std::fclose(out);
    std::free(svg);
    dib.Release();
    return 0;
}
