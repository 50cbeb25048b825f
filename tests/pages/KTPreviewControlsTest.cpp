// The easing preview's curve, the picture and font lists with the font display window, and the
// information text window.

#include "pages/CInformationTextWindow.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "pages/KTPreviewControls.h"
#include "scene/CNamedObject.h"
#include "tests/pages/PagesTestSupport.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/vlbox.h>

#include <climits>
#include <cmath>

namespace {

using namespace guitest;
using namespace pagestest;

// The native control and the wrapper under test are both given this id. A wrapper receives just
// the panel and the id, so the two must agree.
constexpr int kControl = 2501;

Rgb Sys(wxSystemColour index) {
    const wxColour c = SysColour(index);
    return {c.Red(), c.Green(), c.Blue()};
}

// The curve's points as the formula gives them: u along, v = 0.5 ± 0.5 (distance from the centre)^(p + 1).
std::vector<wxPoint> FormulaPoints(double easeIn, double easeOut, int w, int h) {
    // Each half of the curve has its own exponent, and the upper one comes first. With both eases
    // 1 on 120 x 80, g = 5 gives u = 0.75 and v = 0.5 + 0.5 x 0.25 = 0.625, so the point is (90,
    // 80 - 50) = (90, 30).
    std::vector<wxPoint> points;
    for (int g = 1; g <= 10; ++g) {
        const double u = g / 20.0 + 0.5;
        const double v = 0.5 + 0.5 * std::pow(2 * u - 1, easeOut + 1);
        points.emplace_back(int(u * w), h - int(v * h));
    }
    // The lower half mirrors the upper about the centre: j = 15 gives u = 0.25 and v = 0.375, the
    // point (30, 50). Taking v from h turns the curve upright, because y grows downwards in a
    // window.
    for (int j = 11; j <= 20; ++j) {
        const double u = j / 20.0 - 0.5;
        const double v = 0.5 - 0.5 * std::pow(1 - 2 * u, easeIn + 1);
        points.emplace_back(int(u * w), h - int(v * h));
    }
    return points;
}

bool IsDark(const Rgb& c) {
    // The limit is loose so that smoothed edge pixels of the black curve count as well.
    return c.r < 90 && c.g < 90 && c.b < 90;
}

bool IsRed(const Rgb& c) {
    return c.r > 200 && c.g < 60 && c.b < 60;
}

// Whether some pixel within one of the point is dark (the curve is 2 pixels wide).
bool CurveNear(const wxImage& shot, const wxPoint& p) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // The last formula point has u = 1 and so x = w, one past the image; the clamp reads
            // column w - 1 instead.
            const int x = std::clamp(p.x + dx, 0, shot.GetWidth() - 1);
            const int y = std::clamp(p.y + dy, 0, shot.GetHeight() - 1);
            const Rgb c = PixelAt(shot, x, y);
            // Red counts too, because the dots cover the curve at its ends and in the middle.
            if (IsDark(c) || IsRed(c))
                return true;
        }
    return false;
}

class PreviewTest : public FrameTest {};

TEST_F(PreviewTest, EasingCurvePassesThePointsOfItsFormula) {
    const int w = 120, h = 80;
    auto* window = new KTOwnerDrawnWindow(m_panel, kControl, wxString(), wxPoint(20, 20), wxSize(w, h));
    // The wrapper is made after the window, which it has to find under the panel by its id.
    KTEasingPreviewButton preview(m_panel, kControl);
    PumpUntilIdle();
    // Both 0: the diagonal, red dots at the corners and the centre.
    wxImage shot = ScreenShot(window);
    SavePicture(shot, "pages/easing_straight.png");
    // With both eases 0 the exponent is 1 and the curve a straight line: x = 10 is expected at y =
    // 80 - 6 = 74.
    for (int x = 10; x < w - 10; x += 7)
        EXPECT_TRUE(CurveNear(shot, wxPoint(x, h - x * h / w))) << x;
    EXPECT_TRUE(IsRed(PixelAt(shot, 1, h - 2)));
    EXPECT_TRUE(IsRed(PixelAt(shot, w / 2, h / 2)));
    EXPECT_TRUE(IsRed(PixelAt(shot, w - 2, 1)));
    // This point lies far below the diagonal, so neither the line nor a dot can reach it.
    EXPECT_TRUE(Near(PixelAt(shot, w - 10, h - 10), Rgb{255, 255, 255}, 0)) << "a white ground";

    // The last pair has different values for the two halves and would show them exchanged. An ease
    // of -0.5 gives the exponent 0.5, which makes the curve steepest at the centre.
    for (const auto& [in, out] : {std::pair{1.0, 1.0}, std::pair{-0.5, -0.5}, std::pair{1.0, -0.5}}) {
        preview.SetEaseIn(in);
        preview.SetEaseOut(out);
        EXPECT_EQ(preview.GetEaseIn(), in);
        shot = ScreenShot(window);
        SavePicture(shot, "pages/easing_" + std::to_string(in) + "_" + std::to_string(out) + ".png");
        for (const wxPoint& p : FormulaPoints(in, out, w, h))
            EXPECT_TRUE(CurveNear(shot, p)) << in << "/" << out << " at " << p.x << "," << p.y;
    }
    // At -2 the centre's power is infinite: every point stays a finite place within the area.
    for (const wxPoint& p : KTEasingPreviewButton::CurvePoints(-2, -2, wxSize(w, h))) {
        // The exponent is -1 here, so the plain formula leaves the area even beside the centre: at
        // u = 0.55 the base is 0.1, its power 10, and v comes to 5.5. The points must therefore be
        // limited, and the edges w and h themselves are allowed.
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, w);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, h);
    }
    preview.SetEaseIn(-2);
    preview.SetEaseOut(-2);
    SavePicture(ScreenShot(window), "pages/easing_minus_two.png");
}

TEST_F(PreviewTest, CornerStyleItemsShowTheirPictureThenTheirName) {
    auto* combo = new KTOwnerDrawnCombo;
    ASSERT_TRUE(combo->Create(m_panel, kControl, wxPoint(20, 20), wxSize(160, -1)));
    KTCornerStylesComboBox styles(m_panel, kControl);
    wxImage red(12, 10);
    red.SetRGB(wxRect(0, 0, 12, 10), 250, 30, 30);
    // The combo is given the address of this record as the item's data, so the record has to live
    // as long as items are drawn from it.
    KTCornerStyleItem record{wxBitmap(red), "Round"};
    combo->Append("Round", &record);
    for (int flags : {0, int(wxODCB_PAINTING_SELECTED)}) {
        wxBitmap canvas(120, 20);
        {
            wxMemoryDC dc(canvas);
            // Blue is neither the picture's colour nor an expected ground, so a part of the item
            // left unpainted would show.
            dc.SetBackground(*wxBLUE_BRUSH);
            dc.Clear();
            styles.DrawItem(dc, wxRect(0, 0, 120, 20), 0, flags);
        }
        // The bitmap is read after the block has ended, because it must no longer be selected into
        // the memory DC.
        const wxImage image = canvas.ConvertToImage();
        SavePicture(image,
                    flags == 0 ? "pages/corner_style_item.png" : "pages/corner_style_item_selected.png");
        const Rgb ground = Sys(flags != 0 ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW);
        // Column 2 is the last one before the picture, so it shows the bare ground, whose colour
        // follows the selected flag.
        EXPECT_TRUE(Near(PixelAt(image, 2, 10), ground, 0)) << flags;
        EXPECT_TRUE(Near(PixelAt(image, 3, 3), Rgb{250, 30, 30}, 0)) << "the picture at (left + 3, top + 3)";
        // A 12 x 10 picture at (3, 3) covers columns 3 to 14 and rows 3 to 12. This is its last
        // pixel, and the next check is just outside.
        EXPECT_TRUE(Near(PixelAt(image, 14, 12), Rgb{250, 30, 30}, 0));
        EXPECT_FALSE(Near(PixelAt(image, 15, 13), Rgb{250, 30, 30}, 0));
        // The name stands to the right of the picture, from x = 12 + 8.
        int inkLeft = INT_MAX;
        for (int y = 1; y < 19; ++y)
            for (int x = 16; x < 119; ++x)
                if (!Near(PixelAt(image, x, y), ground, 30))
                    inkLeft = std::min(inkLeft, x);
        // The first ink may stand a few pixels past 20, since a letter needn't begin at the very
        // edge of its text box.
        EXPECT_GE(inkLeft, 20);
        EXPECT_LT(inkLeft, 26);
    }
}

TEST_F(PreviewTest, FontListDrivesItsDisplayWindowOnlyFromTheOpenList) {
    auto* combo = new KTOwnerDrawnCombo;
    ASSERT_TRUE(combo->Create(m_panel, kControl, wxPoint(20, 20), wxSize(200, -1)));
    CFontDisplayWindow display;
    ASSERT_TRUE(
        display.CreatePopup(m_panel, wxRect(m_panel->ClientToScreen(wxPoint(20, 80)), wxSize(240, 56))));
    // A line break of two characters becomes one space, which keeps the sample on a single line.
    display.SetSampleText("Ab\r\nc");
    EXPECT_EQ(display.GetSampleText(), "Ab c");
    // An empty sample isn't stored as such; the default text takes its place.
    display.SetSampleText("");
    EXPECT_EQ(display.GetSampleText(), "Sample");
    KTFontComboBox fonts(m_panel, kControl, &display);
    CNamedObject sans, serif, mono;
    sans.SetName("DejaVu Sans");
    serif.SetName("DejaVu Serif");
    mono.SetName("DejaVu Sans Mono");
    // The order of this loop gives the indexes used below: 0 sans, 1 serif, 2 mono. The items
    // point at the local objects, which must outlive the drawing.
    for (CNamedObject* font : {&sans, &serif, &mono})
        combo->Append(wxString::FromUTF8(font->GetName().GetString()), font);
    combo->SetSelection(0);
    PumpUntilIdle();
    SavePicture(ScreenShot(combo), "pages/font_list_closed.png");
    EXPECT_EQ(display.GetShownCount(), 0) << "the selection field drives nothing";

    combo->Popup();
    PumpUntilIdle();
    // The selected item is highlighted when the list opens, so its font arrives without a pointer
    // move.
    WaitFor([&] { return display.GetShownCount() > 0; }, "the highlighted font to reach the display");
    EXPECT_EQ(display.GetFaceName(), "DejaVu Sans");
    auto* list = dynamic_cast<wxVListBox*>(combo->GetPopupControl()->GetControl());
    ASSERT_NE(list, nullptr);
    list->SetSelection(2);
    // Refresh and Update paint the list at once, so the newly highlighted item has been drawn
    // before the face is read.
    combo->GetPopupControl()->GetControl()->Refresh();
    combo->GetPopupControl()->GetControl()->Update();
    PumpUntilIdle();
    EXPECT_EQ(display.GetFaceName(), "DejaVu Sans Mono");
    combo->Dismiss();
    PumpUntilIdle();

    display.Show();
    display.SetSampleText("Wg");
    PumpUntilIdle();
    const wxImage shot = ScreenShot(&display);
    SavePicture(shot, "pages/font_display.png");
    const Rgb ground = Sys(wxSYS_COLOUR_INFOBK);
    // The box starts inside out, so a right edge still at -1 means that no pixel differed from the
    // ground.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    for (int y = 0; y < shot.GetHeight(); ++y)
        for (int x = 0; x < shot.GetWidth(); ++x)
            if (!Near(PixelAt(shot, x, y), ground, 40)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "a sample is drawn";
    // For ink centred exactly, left + right is the width less 1, as with columns 80 to 159 of 240.
    // A deviation of 8 in the sum is 4 pixels off the centre.
    EXPECT_NEAR(left + right, shot.GetWidth() - 1, 8) << "centred across";
    EXPECT_GT(bottom - top, 20) << "at height 48";
    display.Hide();

    // Without a display window the items just draw.
    fonts.SetDisplayWindow(nullptr);
    wxBitmap canvas(200, 20);
    {
        wxMemoryDC dc(canvas);
        fonts.DrawItem(dc, wxRect(0, 0, 200, 20), 1, wxODCB_PAINTING_SELECTED);
    }
    EXPECT_GT(fonts.MeasureItem(0), 2);
    // The two names differ and still compare equal, so the comparison doesn't sort the items by
    // name.
    EXPECT_EQ(fonts.CompareItem(0, 1), 0);
}

TEST_F(PreviewTest, InformationWindowSizesToItsTextAndShowsWhereAsked) {
    CInformationTextWindow info;
    info.SetText("before");
    EXPECT_EQ(info.GetText(), "before") << "only stored before the window exists";
    ASSERT_TRUE(info.Create(0, wxRect(0, 0, 10, 10), m_panel));
    EXPECT_EQ(info.GetOwnerWindow(), m_panel);
    // Creating the window replaces the text stored earlier, so a caller has to set its text after
    // Create.
    EXPECT_EQ(info.GetText(), "Empty");
    info.SetText("Frame 12 - 30");
    wxBitmap measure(1, 1);
    // The bitmap only gives the DC something to measure on. The font must be the window's own, or
    // the sizes can't agree.
    wxMemoryDC dc(measure);
    dc.SetFont(KTGetLightFont());
    const wxSize text = dc.GetTextExtent("Frame 12 - 30");
    // The six extra pixels in each direction are the margin around the text.
    EXPECT_EQ(info.GetSize(), text + wxSize(6, 6));

    // A fixed width of 40 makes the positions below plain: centred on x = 100, the left edge is at
    // 100 - 20 = 80.
    info.SetSize(40, info.GetSize().y);
    info.ShowCentredAbove(100, 50);
    PumpUntilIdle();
    // Only x is centred; y = 50 is the top edge of the window.
    EXPECT_EQ(m_panel->ScreenToClient(info.GetScreenPosition()), wxPoint(80, 50));
    info.ShowCentredOn(100, 50);
    PumpUntilIdle();
    // Here the point is the middle in both directions, so half the height comes off y as well.
    // Both calls take points of the owner, while ShowAt takes screen points.
    EXPECT_EQ(m_panel->ScreenToClient(info.GetScreenPosition()), wxPoint(80, 50 - info.GetSize().y / 2));
    info.ShowAt(300, 200);
    PumpUntilIdle();
    EXPECT_EQ(info.GetScreenPosition(), wxPoint(300, 200)) << "a screen point for the top-left corner";

    info.SetText("Shown");
    info.ShowAtOwnerPoint(10, 10);
    WaitUntilShown(&info);
    const wxImage shot = ScreenShot(&info);
    SavePicture(shot, "pages/information_window.png");
    // This pixel lies in the margin beside and below the text, so it shows the ground alone.
    EXPECT_TRUE(Near(PixelAt(shot, shot.GetWidth() - 3, shot.GetHeight() - 3), Sys(wxSYS_COLOUR_INFOBK), 0))
        << Describe(PixelAt(shot, shot.GetWidth() - 3, shot.GetHeight() - 3));
    // The ink farthest from the ground is the text colour.
    const Rgb ground = Sys(wxSYS_COLOUR_INFOBK);
    // Starting below 0 lets the first pixel set the ink, so it has a value even in a blank
    // picture.
    int farthest = -1;
    Rgb ink;
    for (int y = 0; y < shot.GetHeight(); ++y)
        for (int x = 0; x < shot.GetWidth(); ++x) {
            const Rgb c = PixelAt(shot, x, y);
            const int distance =
                std::abs(c.r - ground.r) + std::abs(c.g - ground.g) + std::abs(c.b - ground.b);
            if (distance > farthest) {
                farthest = distance;
                ink = c;
            }
        }
    // Thin text never covers a whole pixel: its strongest ink lies well on the way to the text colour.
    const Rgb textColour = Sys(wxSYS_COLOUR_INFOTEXT);
    const int full = std::abs(textColour.r - ground.r) + std::abs(textColour.g - ground.g) +
                     std::abs(textColour.b - ground.b);
    // The strongest ink has to be more than halfway from the ground to the text colour, with the
    // distance summed over the three channels.
    EXPECT_GT(farthest * 2, full) << Describe(ink) << " towards " << Describe(textColour);
    // Distance alone would accept ink of another hue. So the ink may also be no farther from the
    // text colour than the ground itself is.
    EXPECT_LE(std::abs(textColour.r - ink.r) + std::abs(textColour.g - ink.g) + std::abs(textColour.b - ink.b),
              full)
        << Describe(ink);
    info.Hide();
}

} // namespace
