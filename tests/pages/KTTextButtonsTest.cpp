// The text buttons: the caption centred from its measured size, the arrow mode's raised and sunken
// looks, the embossed caption of check state 2, and the check modes' presses.

#include "pages/KTControlDrawing.h"
#include "pages/KTTextButtons.h"
#include "tests/pages/PagesTestSupport.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>

#include <climits>

namespace {

using namespace guitest;
using namespace pagestest;

constexpr int kButton = 2301;

Rgb Sys(wxSystemColour index) {
    const wxColour c = SysColour(index);
    return {c.Red(), c.Green(), c.Blue()};
}

// The box of the pixels that differ from the colour, within the area.
wxRect BoxOfOthers(const wxImage& image, const wxRect& area, const Rgb& colour, int tolerance = 8) {
    // GetBottom and GetRight are the last row and column inside the area, hence the + 1 with a
    // strict comparison.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = area.y; y < area.GetBottom() + 1; ++y)
        for (int x = area.x; x < area.GetRight() + 1; ++x)
            if (!Near(PixelAt(image, x, y), colour, tolerance)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // An untouched right edge gives an empty rectangle. Built from two points, a wxRect includes
    // both: columns 3 and 5 make a width of 3.
    return right < 0 ? wxRect() : wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

// The panel counts the button events that reach it, so the tests see clicks as a real parent does,
// and can tell whether one came on the press or on the release.
class TextButtonTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++m_clicks; });
    }
    wxRect Caption(KTTextButton& button, bool selected) {
        // The caption is measured on the button's own window, since its box depends on the size of
        // the text there.
        wxClientDC dc(button.GetWindow());
        return button.CaptionRect(dc, selected);
    }
    int m_clicks = 0;
};

TEST_F(TextButtonTest, CaptionLiesInTheBoxCentredFromTheMeasuredText) {
    KTTextButton button;
    ASSERT_TRUE(button.Create("Caption", 0, wxRect(10, 10, 110, 26), m_panel, kButton));
    // A COLORREF keeps red in its low byte, so this is red E0, green A0, blue 40, not the order in
    // which it reads.
    const uint32_t face = 0x40A0E0;
    button.SetFaceColor(face);
    EXPECT_EQ(button.GetFaceColor(), face);
    const wxImage shot = ScreenShot(button.GetWindow());
    SavePicture(shot, "pages/text_button.png");
    const wxRect box = Caption(button, false);
    // The halving drops a remainder: a caption 51 wide begins at (110 - 51) / 2 = 29.
    EXPECT_EQ(box.x, (110 - box.width) / 2);
    EXPECT_EQ(box.y, (26 - box.height) / 2);
    const wxColour faceColour = ColourFromCOLORREF(face);
    const Rgb faceRgb{faceColour.Red(), faceColour.Green(), faceColour.Blue()};
    EXPECT_TRUE(Near(PixelAt(shot, 4, 13), faceRgb, 0)) << "the face has the face colour";
    // The searched area leaves out 3 pixels on each side, 110 - 6 = 104 by 26 - 6 = 20, so the
    // border isn't taken for caption ink.
    const wxRect ink = BoxOfOthers(shot, wxRect(3, 3, 104, 20), faceRgb);
    ASSERT_FALSE(ink.IsEmpty());
    EXPECT_TRUE(box.Contains(ink)) << "caption ink " << ink.x << "," << ink.y << " " << ink.width << "x"
                                   << ink.height << " outside " << box.x << "," << box.y << " " << box.width
                                   << "x" << box.height;
}

TEST_F(TextButtonTest, ArrowModeTogglesSunkenAndShiftsItsArrowByOnePixel) {
    KTTextButton button;
    ASSERT_TRUE(button.Create("Menu", 8, wxRect(10, 10, 120, 26), m_panel, kButton));
    const int arrowLeft = 120 - KTTextButton::kArrowWidth;
    const Rgb face = Sys(wxSYS_COLOUR_BTNFACE);
    wxRect triangles[2];
    // Each pass takes its picture first and clicks at the end, so pass 0 sees the raised button
    // and pass 1 the sunken one.
    for (int press = 0; press < 2; ++press) {
        const int d = press == 0 ? 0 : 1;
        const wxImage shot = ScreenShot(button.GetWindow());
        SavePicture(shot,
                    press == 0 ? "pages/text_button_arrow_raised.png" : "pages/text_button_arrow_sunken.png");
        // A dark and a light line divide the caption from the arrow, and both move with the
        // pressed look by d.
        EXPECT_TRUE(Near(PixelAt(shot, arrowLeft + d, 13), Sys(wxSYS_COLOUR_BTNSHADOW), 0)) << d;
        EXPECT_TRUE(Near(PixelAt(shot, arrowLeft + d + 1, 13), Sys(wxSYS_COLOUR_3DLIGHT), 0)) << d;
        // The area begins at arrowLeft + 3 because the shifted light line reaches arrowLeft + 2
        // and would otherwise widen the box.
        triangles[press] = BoxOfOthers(shot, wxRect(arrowLeft + 3, 3, 15, 20), face);
        EXPECT_TRUE(
            Near(PixelAt(shot, triangles[press].x + triangles[press].width / 2, triangles[press].y + 2),
                 Rgb{0, 0, 0}, 0))
            << "a black triangle";
        RestPointer();
        // The press lands on the caption part, and it toggles the button all the same.
        Click(button.GetWindow(), wxPoint(30, 13));
        // The second click takes the check away again.
        EXPECT_EQ(button.GetCheck(), press == 0 ? 1 : 0);
    }
    // The equal sizes matter as much as the shift: the arrow moves as a whole and isn't clipped or
    // redrawn smaller.
    EXPECT_EQ(triangles[1].GetPosition(), triangles[0].GetPosition() + wxPoint(1, 1));
    EXPECT_EQ(triangles[1].GetSize(), triangles[0].GetSize());
    EXPECT_EQ(m_clicks, 2) << "a click on each press";
}

TEST_F(TextButtonTest, CheckStateTwoDrawsTheCaptionEmbossed) {
    KTTextButton button;
    ASSERT_TRUE(button.Create("Emboss", 2, wxRect(10, 10, 110, 26), m_panel, kButton));
    // State 2 is set by the program here, and the 1 returned means the button took it.
    EXPECT_EQ(button.OnSetCheck(2), 1);
    const wxImage shot = ScreenShot(button.GetWindow());
    SavePicture(shot, "pages/text_button_embossed.png");
    const wxRect box = Caption(button, false);
    // The darkest ink is the grey text, and the highlight copy shows one pixel down and right.
    int darkest = 255 * 3;
    Rgb dark;
    bool highlight = false;
    const Rgb light = Sys(wxSYS_COLOUR_BTNHIGHLIGHT);
    // The search goes one row and one column past the caption's box, because the highlight copy is
    // displaced by that much.
    for (int y = box.y; y <= box.GetBottom() + 1; ++y)
        for (int x = box.x; x <= box.GetRight() + 1; ++x) {
            const Rgb c = PixelAt(shot, x, y);
            if (c.r + c.g + c.b < darkest) {
                darkest = c.r + c.g + c.b;
                dark = c;
            }
            highlight = highlight || Near(c, light, 2);
        }
    // The wide tolerance allows for smoothed letters that don't reach the full grey. The next
    // check keeps it from passing black text.
    EXPECT_TRUE(Near(dark, Sys(wxSYS_COLOUR_GRAYTEXT), 40)) << Describe(dark);
    EXPECT_FALSE(Near(dark, Sys(wxSYS_COLOUR_WINDOWTEXT), 10)) << "not the normal text colour";
    EXPECT_TRUE(highlight);
}

TEST_F(TextButtonTest, RadioModeStaysPressedAndClicksOnEveryPressOnly) {
    KTCheckTextButton button;
    ASSERT_TRUE(button.Create("X", 0, wxRect(10, 10, 40, 22), m_panel, kButton));
    button.SetMode(4);
    // The second round matters most: a pressed radio button is pressed again, and must stay
    // checked while still sending a click.
    for (int press = 1; press <= 2; ++press) {
        RestPointer();
        MoveMouse(button.GetWindow(), wxPoint(20, 11));
        // Press and release are sent apart, so the count can be read between them.
        MouseDown();
        EXPECT_EQ(m_clicks, press);
        MouseUp();
        EXPECT_EQ(m_clicks, press) << "nothing on the release";
        EXPECT_EQ(button.GetCheck(), 1);
    }
}

} // namespace
