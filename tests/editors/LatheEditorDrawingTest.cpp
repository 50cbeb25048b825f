// What the lathe editor draws, read from the screen and compared with the picture computed here: the
// segments' polylines, the markers, the handles, the grid, the axes and the transform box at several
// zooms and after scrolling.

#include "geometry/CBezierPathSegment.h"
#include "tests/editors/LatheEditorTestSupport.h"

#include <algorithm>
#include <cmath>

namespace {

using lathetest::LatheEditorTest;
using lathetest::TwoSubpaths;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255},
    kLatheGreen{0, 128, 0}, kGrey{128, 128, 128};

Rgb At(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

bool Inside(const wxImage& image, const wxPoint& p, int margin = 0) {
    return p.x >= margin && p.y >= margin && p.x < image.GetWidth() - margin &&
           p.y < image.GetHeight() - margin;
}

// Some pixel within reach of the point has the colour.
bool NearColour(const wxImage& image, const wxPoint& p, const Rgb& colour, int reach = 1) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const wxPoint q(p.x + dx, p.y + dy);
            if (Inside(image, q) && At(image, q.x, q.y) == colour)
                return true;
        }
    return false;
}

class LatheDrawing : public LatheEditorTest {
protected:
    // The polyline the editor draws for the segment from a to b.
    std::vector<wxPoint> Polyline(CBezierControlPoint* a, CBezierControlPoint* b) const {
        std::vector<wxPoint> line;
        if (a->GetTangentMode() == CBezierControlPoint::noHandles &&
            b->GetTangentMode() == CBezierControlPoint::noHandles)
            return {ToWindow(a->GetPosition()), ToWindow(b->GetPosition())};
        CBezierPathSegment segment;
        segment.SetEndPoints(a, b);
        const int n = std::max(20, int(segment.GetLength() * 50.0 * editor->GetScale()));
        for (int i = 0; i <= n; ++i)
            line.push_back(ToWindow(segment.GetPoint(double(i) / n)));
        return line;
    }
    // Every visible sample along the polyline, away from the markers, lies on a pixel of the colour.
    void ExpectPolyline(const wxImage& image, const std::vector<wxPoint>& line, const Rgb& colour) {
        int checked = 0;
        for (size_t i = 0; i + 1 < line.size(); ++i)
            for (double t : {0.25, 0.5, 0.75}) {
                const wxPoint p(int(line[i].x + (line[i + 1].x - line[i].x) * t),
                                int(line[i].y + (line[i + 1].y - line[i].y) * t));
                const auto nearEnd = [&](const wxPoint& e) {
                    return std::abs(p.x - e.x) < 6 && std::abs(p.y - e.y) < 6;
                };
                if (!Inside(image, p, 2) || nearEnd(line.front()) || nearEnd(line.back()))
                    continue;
                ++checked;
                EXPECT_TRUE(NearColour(image, p, colour)) << "at " << p.x << ", " << p.y;
            }
        EXPECT_GT(checked, 0);
    }
    // The segments of the two sub-paths: 0-1, 1-2, 3-4, 4-5 and the closing 5-3.
    void ExpectSegments(const wxImage& image) {
        const int pairs[5][2] = {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {5, 3}};
        int seen = 0;
        for (const auto& pair : pairs) {
            SCOPED_TRACE(testing::Message() << "segment " << pair[0] << "-" << pair[1]);
            const std::vector<wxPoint> line = Polyline(PointAt(pair[0]), PointAt(pair[1]));
            if (std::any_of(line.begin(), line.end(),
                            [&](const wxPoint& p) { return Inside(image, p, 8); })) {
                ExpectPolyline(image, line, kBlack);
                ++seen;
            }
        }
        EXPECT_GT(seen, 0);
    }
    // Grid lines: spacing g pixels, at the window columns the scroll origin gives.
    // Rows below the point window, between two grid rows.
    void ExpectGridColumns(const wxImage& image, int g) {
        const int firstRow = ((-editor->GetViewScrollY()) % g + g) % g;
        int row = firstRow + g / 2 - 1;
        while (row + g < image.GetHeight() - 8)
            row += g;
        if (row + 4 >= image.GetHeight())
            row = image.GetHeight() - 6;
        const int first = ((-editor->GetViewScrollX()) % g + g) % g;
        for (int x = first; x < image.GetWidth(); x += g) {
            const int index = (x + editor->GetViewScrollX()) / g;
            if (index % 20 == 0)
                continue;
            // A minor line: grey on every other pixel.
            bool grey = false;
            for (int y = row; y < row + 4; ++y)
                grey = grey || At(image, x, y) == kGrey;
            EXPECT_TRUE(grey) << "grid column " << x;
            if (g > 4 && x + g / 2 < image.GetWidth()) {
                EXPECT_EQ(At(image, x + g / 2, row), kWhite) << "between columns at " << x + g / 2;
            }
        }
    }
};

TEST_F(LatheDrawing, TheProfileIsDrawnWhereTheViewMapsItAtEveryZoom) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    // The smooth point is current with its handles, its segment 2 pixels wide.
    guitest::Click(Window(), ToWindow(Position(0)));
    struct Case {
        const char* name;
        double percent;
        int gridSpacing;
    } cases[] = {{"100", 100.0, 50}, {"12-5", 12.5, 6}, {"800", 800.0, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->SetZoomPercent(c.percent);
        if (c.percent == 800.0)
            editor->CenterOn(440, -80);
        guitest::PumpUntilIdle();
        const wxImage image = Picture(std::string("profile-") + c.name);
        ExpectSegments(image);
        // The current point is filled red; a point without handles shows no circle (mode 1 draws one too).
        const wxPoint current = ToWindow(Position(0));
        if (Inside(image, current, 4)) {
            EXPECT_TRUE(NearColour(image, current, kRed, 2));
            // Its handles: white squares outlined black, joined by the blue dotted line.
            for (const CVector& handle : {PointAt(0)->GetInHandle(), PointAt(0)->GetOutHandle()}) {
                const wxPoint h = ToWindow(handle);
                if (!Inside(image, h, 5) || c.percent < 50.0)
                    continue;
                EXPECT_EQ(At(image, h.x, h.y), kWhite);
                EXPECT_TRUE(NearColour(image, wxPoint(h.x - 3, h.y), kBlack));
                bool blue = false;
                for (double t = 0.3; t <= 0.7; t += 0.05)
                    blue = blue || NearColour(image,
                                              wxPoint(int(h.x + (current.x - h.x) * t),
                                                      int(h.y + (current.y - h.y) * t)),
                                              kBlue);
                EXPECT_TRUE(blue);
            }
        }
        // The x axis in red on model y 0, the lathe axis dark green on model x 0 with its solid sides.
        const int axisRow = -editor->GetViewScrollY(), axisColumn = -editor->GetViewScrollX();
        if (axisRow > 2 && axisRow < image.GetHeight() - 2) {
            EXPECT_TRUE(NearColour(image, wxPoint(image.GetWidth() - 20, axisRow), kRed));
        }
        if (axisColumn > 2 && axisColumn < image.GetWidth() - 2)
            for (int y = ((-editor->GetViewScrollY()) % c.gridSpacing + c.gridSpacing) % c.gridSpacing + 2;
                 y < image.GetHeight(); y += c.gridSpacing * 7) {
                EXPECT_EQ(At(image, axisColumn - 1, y), kLatheGreen);
                EXPECT_EQ(At(image, axisColumn + 1, y), kLatheGreen);
            }
        ExpectGridColumns(image, c.gridSpacing);
    }
}

TEST_F(LatheDrawing, ScrollingMovesThePictureWithTheScrollOrigin) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    const int before = editor->GetViewScrollX();
    for (int i = 0; i < 2; ++i) {
        wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEDOWN, 0, wxHORIZONTAL);
        line.SetEventObject(Window());
        Window()->GetEventHandler()->ProcessEvent(line);
        wxScrollWinEvent page(wxEVT_SCROLLWIN_LINEUP, 0, wxVERTICAL);
        page.SetEventObject(Window());
        Window()->GetEventHandler()->ProcessEvent(page);
    }
    guitest::PumpUntilIdle();
    EXPECT_EQ(editor->GetViewScrollX(), before + 2 * std::max(Window()->GetClientSize().x / 10, 1));
    EXPECT_TRUE(editor->HasViewMoved());
    const wxImage image = Picture("profile-scrolled");
    ExpectSegments(image);
    ExpectGridColumns(image, 50);
    // The editing square's border, 3 pixels of red centred where the view maps model x -5000: the
    // window's left edge once scrolled to the end.
    editor->CenterOn(-5000, 0);
    guitest::PumpUntilIdle();
    const wxImage border = Picture("border");
    ASSERT_EQ(editor->GetViewScrollX(), -5000);
    EXPECT_EQ(At(border, 0, 40), kRed);
    EXPECT_EQ(At(border, 1, 40), kRed);
    EXPECT_NE(At(border, 3, 40), kRed);
}

TEST_F(LatheDrawing, TheTransformBoxFramesTheSelectedSubpath) {
    ASSERT_NE(OpenEditor(TwoSubpaths()), nullptr);
    for (int i = 3; i < 6; ++i)
        PointAt(i)->SetSelected(true);
    ASSERT_TRUE(editor->CheckWholeSubpathSelected());
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kToggleTransformBox));
    guitest::PumpUntilIdle();
    ASSERT_TRUE(editor->GetStateFlags() & CBezierPathEditorView::kBoxShown);
    const wxImage image = Picture("transform-box");
    const double* box = editor->GetBox();
    const wxPoint topLeft = ToWindow(box[0], box[3]), bottomRight = ToWindow(box[2], box[1]);
    // The red rectangle on its corners' mapped positions, with white handle squares.
    EXPECT_TRUE(NearColour(image, wxPoint((topLeft.x + bottomRight.x) / 2 + 10, topLeft.y), kRed, 0));
    EXPECT_TRUE(NearColour(image, wxPoint(topLeft.x, (topLeft.y + bottomRight.y) / 2 + 10), kRed, 0));
    for (const wxPoint& corner : {topLeft, bottomRight, wxPoint(topLeft.x, bottomRight.y)}) {
        EXPECT_EQ(At(image, corner.x, corner.y), kWhite);
        EXPECT_EQ(At(image, corner.x - 3, corner.y), kRed);
    }
    // With the box shown, the selected points show no handle lines.
    EXPECT_FALSE(NearColour(image, ToWindow(Position(4)), kBlue, 4));
}

} // namespace
