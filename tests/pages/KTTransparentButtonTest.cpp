// The transparent tool-bar button: its press and release notifications in each mode, its menu,
// hover without a grab, and its looks compared with source-over blending computed here.

#include "pages/KTControlDrawing.h"
#include "pages/KTImageButtons.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace guitest;
using namespace pagestest;

// The number under which the test image is registered and by which the buttons ask for it; the two
// uses must agree.
constexpr unsigned kPng = 30100;
constexpr int kButton = 2001;
constexpr int kSize = 16;

// The test image: colours across, alpha from clear at the top-left to opaque at the bottom-right.
wxImage TestImage() {
    wxImage image(kSize, kSize);
    image.InitAlpha();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            image.SetRGB(x, y, (unsigned char)(x * 16), (unsigned char)(y * 16), 128);
            // Alpha grows by 9 for each step right or down. It is 252 at x + y = 28 and would be
            // 261 at 29, hence the limit.
            image.SetAlpha(x, y, (unsigned char)(std::min(255, (x + y) * 9)));
        }
    return image;
}

void RegisterImage() {
    // The static's initializer runs once in the process, so later tests find the image registered
    // and don't add it again.
    static bool done = [] {
        TestResources::Get().Add("PNG", std::to_string(kPng), PngBytes(TestImage()));
        return true;
    }();
    (void)done;
}

// A premultiplied pixel of the test image, tinted towards blue when asked.
struct Source {
    double r, g, b, a;
};
Source ImagePixel(int x, int y, bool tinted) {
    static const wxImage image = TestImage();
    const double a = image.GetAlpha(x, y);
    // Premultiplied means that the colours are already scaled by alpha: 128 at alpha 144 is stored
    // as about 72.3.
    Source s{image.GetRed(x, y) * a / 255, image.GetGreen(x, y) * a / 255, image.GetBlue(x, y) * a / 255, a};
    // A clear pixel is left out, or the added 128 would colour it blue. For the pixel at (8, 8),
    // red and green become 72 and blue 36 + 128 = 164.
    if (tinted && a > 0) {
        const double average = std::floor((s.r + s.g) / 2);
        s = {average, average, std::floor(s.b / 2) + 128, a};
    }
    return s;
}

// Source-over with a constant alpha, as the platform's blending computes it.
void Over(double dst[3], const Source& s, int constant) {
    // The constant scales the colour and the alpha alike: with 0x60 an opaque pixel gets alpha 96
    // and leaves about 62% of what lies below. The limit at 255 is needed because a tinted blue
    // can be larger than its alpha.
    const double k = constant / 255.0;
    const double sa = s.a * k;
    const double c[3] = {s.r * k, s.g * k, s.b * k};
    for (int i = 0; i < 3; ++i)
        dst[i] = std::min(255.0, c[i] + dst[i] * (1 - sa / 255));
}

enum class Look { Normal, Faded, Hover };

// The expected colour at client pixel (x, y) of a button without caption or border.
Rgb Expected(int x, int y, Look look) {
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    double dst[3] = {double(face.Red()), double(face.Green()), double(face.Blue())};
    const auto inside = [](int ix, int iy) { return ix >= 0 && iy >= 0 && ix < kSize && iy < kSize; };
    const bool tinted = look == Look::Hover;
    // White at about a quarter of full strength, already premultiplied. It goes on before the
    // image, so it shows only through the image's clear parts.
    if (look == Look::Hover && x < kSize && y < kSize)
        Over(dst, Source{63, 63, 63, 64}, 0xFF); // the hover highlight's white fill
    if (look == Look::Faded) {
        // The button draws the image one pixel up and left, so client pixel (4, 4) shows image
        // pixel (5, 5). The faded look is this single copy at 0x60, with no shadow.
        if (inside(x + 1, y + 1))
            Over(dst, ImagePixel(x + 1, y + 1, false), 0x60);
    } else {
        // A faint copy two pixels right and down acts as a shadow. It is blended first because the
        // full image lies over it.
        if (inside(x - 2, y - 2))
            Over(dst, ImagePixel(x - 2, y - 2, tinted), 0x30);
        if (inside(x + 1, y + 1))
            Over(dst, ImagePixel(x + 1, y + 1, tinted), 0xFF);
    }
    return {int(dst[0]), int(dst[1]), int(dst[2])};
}

// Compares the inner part of the button (clear of the highlight's outline and corners).
void ExpectLook(wxWindow* window, Look look, const std::string& name) {
    const wxImage shot = ScreenShot(window);
    SavePicture(shot, "pages/transparent_button_" + name + ".png");
    int mismatches = 0;
    // Columns 4 to 19 go past the image, which ends at 14, and past the shadow, which ends at 17,
    // so bare face is compared too. In the hover look the comparison stops at column 11.
    for (int y = 4; y < kSize - 4; ++y)
        for (int x = 4; x < kSize + 4; ++x) {
            if (look == Look::Hover && x >= kSize - 4)
                continue;
            const Rgb got = PixelAt(shot, x, y);
            const Rgb want = Expected(x, y, look);
            // The difference of 3 absorbs rounding in the blending. Each mismatch is counted, but
            // only the first five are written out.
            if (!Near(got, want, 3) && mismatches++ < 5)
                ADD_FAILURE() << name << " at (" << x << ", " << y << "): " << Describe(got) << " instead of "
                              << Describe(want);
        }
    EXPECT_EQ(mismatches, 0) << name;
}

// The panel writes both kinds of event into one list, so a test can check their order as well as
// their number. The codes are kept as they come, and the plain button event stands as 0.
class TransparentButtonTest : public FrameTest {
protected:
    void SetUp() override {
        RegisterImage();
        FrameTest::SetUp();
        m_panel->Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& e) {
            if (e.GetId() == kButton)
                m_record.push_back(e.GetInt());
        });
        m_panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            if (e.GetId() == kButton)
                m_record.push_back(0);
        });
    }
    KTTransparentButton& Make(long style, const wxString& caption = wxString()) {
        // A second call destroys the button before it, so a reference from an earlier Make must
        // not be used after that.
        m_button = std::make_unique<KTTransparentButton>();
        EXPECT_TRUE(
            m_button->Create(caption, style, wxRect(20, 20, 40, 24), m_panel, kButton, kPng, uint32_t(-1)));
        // Waits until the new window has been laid out and painted, before a test moves the
        // pointer or takes a picture.
        PumpUntilIdle();
        return *m_button;
    }
    wxPoint Middle() const { return wxPoint(20, 12); }

    std::unique_ptr<KTTransparentButton> m_button;
    std::vector<int> m_record; // notification codes, 0 for wxEVT_BUTTON
};

TEST_F(TransparentButtonTest, CheckModeTogglesOnThePressAndClicksOnTheRelease) {
    KTTransparentButton& button = Make(3);
    // The check goes on, off and on again, each time starting with the pointer away and an empty
    // record.
    for (int expected : {1, 0, 1}) {
        RestPointer();
        m_record.clear();
        MoveMouse(button.GetWindow(), Middle());
        EXPECT_TRUE(button.IsHovered());
        EXPECT_FALSE(button.GetWindow()->HasCapture()) << "hovering takes no grab";
        MouseDown();
        // The check has changed already while the mouse button is down. The release adds only the
        // click and the closing notification, in that order.
        EXPECT_EQ(button.GetCheck(), expected);
        EXPECT_EQ(m_record, std::vector<int>{KTN_CHECKTOGGLED});
        EXPECT_TRUE(button.GetWindow()->HasCapture()) << "held: the mouse is captured";
        MouseUp();
        EXPECT_EQ(m_record, (std::vector<int>{KTN_CHECKTOGGLED, 0, KTN_CLICKDONE}));
        EXPECT_FALSE(button.GetWindow()->HasCapture());
    }
    // A radio mode only checks.
    KTTransparentButton& radio = Make(4);
    // Two clicks leave the check at 1, where a toggling mode would be back at 0. Only the program
    // can clear it, through OnSetCheck.
    RestPointer();
    Click(radio.GetWindow(), Middle());
    RestPointer();
    Click(radio.GetWindow(), Middle());
    EXPECT_EQ(radio.GetCheck(), 1);
    EXPECT_EQ(radio.OnSetCheck(0), 1);
    EXPECT_EQ(radio.GetCheck(), 0);
}

TEST_F(TransparentButtonTest, PushButtonClicksOnReleaseAndNotifiesItsWindowOnEveryPressInNotifyMode) {
    KTTransparentButton& button = Make(0);
    RestPointer();
    MoveMouse(button.GetWindow(), Middle());
    MouseDown();
    EXPECT_TRUE(m_record.empty()) << "a push button says nothing on the press";
    MouseUp();
    EXPECT_EQ(m_record, (std::vector<int>{0, KTN_CLICKDONE}));
    // The call returns 1 although the state stays 0, so the result doesn't tell whether the check
    // was taken.
    EXPECT_EQ(button.OnSetCheck(1), 1);
    EXPECT_EQ(button.GetCheck(), 0) << "push buttons ignore a check";

    wxWindow* notifyWindow = m_frame;
    std::vector<int> notified;
    notifyWindow->Bind(KT_EVT_NOTIFY, [&](wxCommandEvent& e) {
        // The sender is matched by its window, and a wrong id is recorded as -1 so that it fails
        // the comparison instead of being skipped.
        if (e.GetEventObject() == button.GetWindow())
            notified.push_back(e.GetId() == kButton ? e.GetInt() : -1);
    });
    button.SetNotify(notifyWindow, 1);
    for (int press = 1; press <= 2; ++press) {
        RestPointer();
        m_record.clear();
        notified.clear();
        MoveMouse(button.GetWindow(), Middle());
        MouseDown();
        // The frame sees it once; the panel between them does not pass it on.
        EXPECT_EQ(notified, std::vector<int>{KTN_CHECKTOGGLED}) << press;
        MouseUp();
        // The panel's own record lacks the press notification, which went to the window given to
        // SetNotify.
        EXPECT_EQ(m_record, (std::vector<int>{0, KTN_CLICKDONE})) << press;
    }
}

TEST_F(TransparentButtonTest, PushButtonWithAMenuShowsItOnThePressAndSendsNothing) {
    KTTransparentButton& button = Make(0);
    wxMenu source;
    source.Append(2101, "First");
    source.AppendSeparator();
    source.Append(2102, "Second")->Enable(false);
    button.SetMenu(&source);
    ASSERT_NE(button.GetMenu(), nullptr);
    // The separator counts as an item, so two commands make three. The disabled state of the
    // second one has to arrive as well.
    EXPECT_EQ(button.GetMenu()->GetMenuItemCount(), 3u);
    EXPECT_FALSE(button.GetMenu()->IsEnabled(2102));

    int opened = 0;
    wxPoint openedAt;
    // Bound before the press, because a menu runs a loop of its own and control may not come back
    // here until it is closed.
    m_panel->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        if (e.GetMenu() != button.GetMenu())
            return;
        ++opened;
        openedAt = wxGetMousePosition();
        // Closed as a user would, from inside the menu's own loop.
        m_panel->CallAfter([] {
            // Posted, so the key is sent after the open event has been handled and the menu can
            // receive it.
            wxUIActionSimulator simulator;
            simulator.Char(WXK_ESCAPE);
        });
    });
    RestPointer();
    MoveMouse(button.GetWindow(), Middle());
    MouseDown();
    MouseUp();
    PumpUntilIdle();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(m_record.empty()) << "the menu press sends no notification";
    // A null menu takes the old one away and leaves a plain push button.
    button.SetMenu(nullptr);
    EXPECT_EQ(button.GetMenu(), nullptr);
}

TEST_F(TransparentButtonTest, LooksAreTheImageBlendedOverTheFace) {
    KTTransparentButton& button = Make(2);
    // The pointer has to be away from the button, or the first picture would show the hover look.
    RestPointer();
    ExpectLook(button.GetWindow(), Look::Normal, "normal");
    button.OnSetCheck(2);
    ExpectLook(button.GetWindow(), Look::Faded, "indeterminate");
    // The check is cleared before the hover picture, since state 2 has the faded look.
    button.OnSetCheck(0);
    MoveMouse(button.GetWindow(), Middle());
    ASSERT_TRUE(button.IsHovered());
    ExpectLook(button.GetWindow(), Look::Hover, "hover");
    RestPointer();
    EXPECT_FALSE(button.IsHovered()) << "leaving ends the hover look";
}

TEST_F(TransparentButtonTest, DisabledButtonNeverShowsTheHoverLook) {
    KTTransparentButton& button = Make(0);
    button.GetWindow()->Disable();
    RestPointer();
    MoveMouse(button.GetWindow(), Middle());
    // A second position inside the button makes sure that it gets real motion, not just the entry
    // of the pointer.
    MoveMouse(button.GetWindow(), Middle() + wxPoint(3, 1));
    EXPECT_FALSE(button.IsHovered());
    // Disabled and indeterminate share one look, so the same expectation serves for both.
    ExpectLook(button.GetWindow(), Look::Faded, "disabled");
}

TEST_F(TransparentButtonTest, MissingImageFailsCreateButLeavesTheWindow) {
    KTTransparentButton button;
    // Nothing is registered under this number, so Create reports failure although the window has
    // been made by then.
    EXPECT_FALSE(button.Create("Text", 0, wxRect(0, 0, 40, 20), m_panel, kButton + 1, 30199, uint32_t(-1)));
    ASSERT_NE(button.GetWindow(), nullptr);
    EXPECT_FALSE(button.GetImage().IsValid());
    SavePicture(ScreenShot(button.GetWindow()), "pages/transparent_button_no_image.png");
}

TEST(LightFont, IsTheDefaultGuiFontAtLightWeightUntilPointedElsewhere) {
    wxFont font = KTGetLightFont();
    // 300 is the numeric value of a light weight in wxWidgets.
    EXPECT_EQ(font.GetNumericWeight(), 300);
    EXPECT_EQ(font.GetFaceName(), wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName());
    const wxFont other(wxFontInfo(13).Family(wxFONTFAMILY_TELETYPE));
    // The lambda keeps its own copy of the font. What it returns is handed out as it is, without
    // being made light.
    KTSetLightFontSource([other] { return other; });
    EXPECT_EQ(KTGetLightFont(), other);
    // The source is shared by the whole process, so it is set back here; otherwise later tests
    // would draw and measure with the teletype font.
    KTSetLightFontSource(nullptr);
    EXPECT_EQ(KTGetLightFont().GetNumericWeight(), 300);
}

} // namespace
