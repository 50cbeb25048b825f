// The cursors of the scene views, drawn here: 32 x 32 pixels, black lines with a white rim on a clear
// ground, the hot spot at the centre.
#include "app/CAppView.h"

#include <wx/cursor.h>
#include <wx/image.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

// Cursor coordinates run from 0 to 31, with y growing downwards. The centre at 16 is both the hot
// spot and the middle of the circles, so glyphs are laid out around it.
constexpr int kSize = 32;
constexpr int kCentre = 16;

// Collects line segments and paints nothing until Finish, because the white rim of every segment
// must be down before the first black pixel is.
class CursorImage {
public:
    CursorImage() : m_image(kSize, kSize) {
        // InitAlpha gives the image an alpha channel that starts opaque, so the loop sets each
        // pixel to clear. The colour below is black from the start, which is why Stroke looks at
        // alpha as well as red.
        m_image.InitAlpha();
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                m_image.SetAlpha(x, y, 0);
    }
    void Line(double x0, double y0, double x1, double y1) { m_lines.push_back({x0, y0, x1, y1}); }
    // Approximates the circle by 48 chords around the centre. With radius 10 a chord is about 1.3
    // pixels long, so the corners don't show.
    void Circle(double radius) {
        const int steps = 48;
        for (int i = 0; i < steps; ++i) {
            const double a0 = 2 * M_PI * i / steps, a1 = 2 * M_PI * (i + 1) / steps;
            Line(kCentre + radius * std::cos(a0), kCentre + radius * std::sin(a0),
                 kCentre + radius * std::cos(a1), kCentre + radius * std::sin(a1));
        }
    }
    void Box(double x0, double y0, double x1, double y1) {
        Line(x0, y0, x1, y0);
        Line(x1, y0, x1, y1);
        Line(x1, y1, x0, y1);
        Line(x0, y1, x0, y0);
    }
    // The rim first, then the lines over it.
    wxImage Finish() {
        // The pass number is also the rim width handed to Stroke. Doing all lines at 1 and then
        // all at 0 keeps the rim of a later line from cutting through an earlier line where they
        // cross.
        for (const int pass : {1, 0})
            for (const auto& l : m_lines)
                Stroke(l[0], l[1], l[2], l[3], pass);
        // wxCursor takes its hot spot from these two image options when it is built from a
        // wxImage.
        m_image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, kCentre);
        m_image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, kCentre);
        return m_image;
    }

private:
    // Stamps a square at points along the line: rim 1 gives a white 3 x 3 block, rim 0 a single
    // black pixel.
    void Stroke(double x0, double y0, double x1, double y1, int rim) {
        // About two samples per pixel along the longer axis leave no gaps. A line from (16, 4) to
        // (16, 28) spans 24, which gives 49 steps. The added 1 keeps the divisor above zero for a
        // line of no length.
        const int steps = int(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) * 2)) + 1;
        for (int i = 0; i <= steps; ++i) {
            const int x = int(std::lround(x0 + (x1 - x0) * i / steps));
            const int y = int(std::lround(y0 + (y1 - y0) * i / steps));
            for (int dy = -rim; dy <= rim; ++dy)
                for (int dx = -rim; dx <= rim; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (px < 0 || py < 0 || px >= kSize || py >= kSize)
                        continue;
                    const unsigned char c = rim ? 255 : 0;
                    // The rim never overwrites a black line pixel. Alpha has to be tested too,
                    // since a clear pixel also has red 0.
                    if (rim && m_image.GetAlpha(px, py) == 255 && m_image.GetRed(px, py) == 0)
                        continue;
                    m_image.SetRGB(px, py, c, c, c);
                    m_image.SetAlpha(px, py, 255);
                }
        }
    }

    wxImage m_image;
    std::vector<std::array<double, 4>> m_lines;
};

void Arrow(CursorImage& image, double x0, double y0, double x1, double y1) {
    image.Line(x0, y0, x1, y1);
    const double a = std::atan2(y1 - y0, x1 - x0);
    // The two barbs are 5 long and turned 0.75 radians to either side of the shaft. For a tip at
    // (16, 3) pointing up they end near (12.6, 6.7) and (19.4, 6.7).
    for (const double side : {2.5, -2.5})
        image.Line(x1, y1, x1 - 5 * std::cos(a + side * 0.3), y1 - 5 * std::sin(a + side * 0.3));
}

// The camera glyph: a body and a lens.
void Camera(CursorImage& image) {
    image.Box(9, 12, 20, 20);
    image.Line(20, 14, 24, 12);
    image.Line(24, 12, 24, 20);
    image.Line(24, 20, 20, 18);
}

wxImage Draw(int id) {
    CursorImage image;
    switch (id) {
    case 267: // left button on the viewed camera: orbit
        Camera(image);
        Arrow(image, 16, 8, 6, 8);
        break;
    case 268: // right button on the viewed camera: dolly
        Camera(image);
        Arrow(image, 16, 25, 16, 30);
        Arrow(image, 16, 7, 16, 2);
        break;
    case 270: // right button on an object
        image.Box(10, 10, 22, 22);
        Arrow(image, 16, 16, 28, 28);
        break;
    case 469: // the render region
        image.Line(16, 4, 16, 28);
        image.Line(4, 16, 28, 16);
        image.Box(19, 19, 28, 28);
        break;
    case 665: // move
        Arrow(image, 16, 16, 16, 3);
        Arrow(image, 16, 16, 16, 29);
        Arrow(image, 16, 16, 3, 16);
        Arrow(image, 16, 16, 29, 16);
        break;
    case 666: // rotate about a ring
        image.Circle(10);
        // The circle of radius 10 has its rightmost point at x = 26, so this short arrow lies
        // along the ring.
        Arrow(image, 26, 12, 26, 17);
        break;
    case 667: // scale
        Arrow(image, 16, 16, 4, 4);
        Arrow(image, 16, 16, 28, 28);
        image.Box(12, 12, 20, 20);
        break;
    case 668: // camera mode
        Camera(image);
        image.Circle(14);
        break;
    default:
        break;
    }
    return image.Finish();
}

} // namespace

// The returned reference stays good for later calls, because adding to a std::map doesn't move the
// entries already in it. The map has no lock of its own.
const wxCursor& ViewCursor(int id) {
    static std::map<int, wxCursor> cursors;
    // Keep this list equal to the cases in Draw. An id missing here gets the standard cursor even
    // if Draw knows it, and one listed here without a case gets an entirely clear cursor.
    static constexpr int kIds[] = {267, 268, 270, 469, 665, 666, 667, 668};
    if (std::find(std::begin(kIds), std::end(kIds), id) == std::end(kIds))
        return *wxSTANDARD_CURSOR;
    auto found = cursors.find(id);
    if (found == cursors.end())
        found = cursors.emplace(id, wxCursor(Draw(id))).first;
    return found->second;
}

// The image a cursor is made from, for tests.
wxImage ViewCursorImage(int id) {
    // Not filtered by the id list, so an unknown id yields a clear image with the hot spot set.
    return Draw(id);
}
