// The bitmap buttons: auto-repeat while held, the image display's fitting, and colour mapping of
// bitmap resources; the unscaled bitmap copies.

#include "pages/KTControlDrawing.h"
#include "pages/KTImageButtons.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "tests/pages/PagesTestSupport.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

namespace {

using namespace guitest;
using namespace pagestest;

constexpr int kButton = 2201;

wxImage Solid(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    return image;
}

void RegisterBitmaps() {
    // The lambda runs once per process, on the first SetUp(), however many tests follow. The
    // buttons are created with the text "Repeat", and AutoLoad() has to find the bitmap stored as
    // "RepeatU".
    static bool done = [] {
        TestResources::Get().Add("BITMAP", "RepeatU", PngBytes(Solid(24, 20, 40, 90, 160)));
        return true;
    }();
    (void)done;
}

class BitmapButtonTest : public FrameTest {
protected:
    void SetUp() override {
        RegisterBitmaps();
        FrameTest::SetUp();
        // Both handlers feed one vector, so a test can check how clicks and notifications follow
        // each other. A wxEVT_BUTTON from another id is stored as -1, which Clicks() leaves out.
        m_panel->Bind(wxEVT_BUTTON,
                      [this](wxCommandEvent& e) { m_record.push_back(e.GetId() == kButton ? 0 : -1); });
        m_panel->Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& e) { m_record.push_back(e.GetInt()); });
    }
    int Clicks() const { return int(std::count(m_record.begin(), m_record.end(), 0)); }
    std::vector<int> m_record; // notification codes, 0 for wxEVT_BUTTON
};

TEST_F(BitmapButtonTest, AutoRepeatClicksOnThePressAndWhileHeldButNotAfterTheRelease) {
    KTBetterBitmapButton button;
    ASSERT_TRUE(button.Create("Repeat", 0, wxRect(10, 10, 40, 30), m_panel, kButton));
    EXPECT_TRUE(button.AutoLoad());
    EXPECT_EQ(button.GetWindow()->GetClientSize(), wxSize(24, 20)) << "sized to the normal bitmap";
    button.SetAutoRepeat(1);
    RestPointer();
    MoveMouse(button.GetWindow(), wxPoint(10, 10));
    MouseDown();
    // The whole record is compared before any release, so the first click has to come from the
    // press itself, after the start notification.
    EXPECT_EQ(m_record, (std::vector<int>{KTN_AUTOREPEATSTART, 0}));
    EXPECT_EQ(button.GetRepeatInterval(), KTOwnerDrawnControl::kFirstRepeatMs);
    WaitFor([&] { return Clicks() >= 2; }, "the first repeated click");
    // The interval follows the phase of the press: the first delay until one repeat has fired,
    // then the steady interval, and 0 once released.
    EXPECT_EQ(button.GetRepeatInterval(), KTOwnerDrawnControl::kRepeatMs);
    WaitFor([&] { return Clicks() >= 4; }, "more clicks while held");
    MouseUp();
    EXPECT_EQ(m_record.back(), KTN_AUTOREPEATEND);
    EXPECT_EQ(button.GetRepeatInterval(), 0);
    const int clicks = Clicks();
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Clicks(), clicks) << "no click after the release";
}

TEST_F(BitmapButtonTest, CheckModesToggleOnThePressAndSwallowTheRelease) {
    KTBetterBitmapButton button;
    // The 3 makes the button toggle, where the repeat test passes 0. The first click gives 1, the
    // second 0.
    ASSERT_TRUE(button.Create("Repeat", 3, wxRect(10, 10, 40, 30), m_panel, kButton));
    button.AutoLoad();
    for (int expected : {1, 0}) {
        RestPointer();
        Click(button.GetWindow(), wxPoint(5, 5));
        EXPECT_EQ(button.GetCheck(), expected);
    }
    EXPECT_EQ(Clicks(), 2) << "one click per press, none on the release";
}

TEST_F(BitmapButtonTest, ImageDisplayFitsTheImageCentredAndKeepsItForANullImage) {
    auto* window = new KTOwnerDrawnWindow(m_panel, kButton, wxString(), wxPoint(20, 20), wxSize(104, 104));
    // The display finds its window through the panel and the id, so the window has to exist first.
    // The panel, as its parent, deletes it.
    KTImageDisplayButton display(m_panel, kButton);
    PumpUntilIdle();
    KTMemoryDIB image;
    ASSERT_TRUE(image.Create(1000, 10, 32));
    // From the top byte down the word is alpha, red, green, blue: opaque (200, 30, 40), the colour
    // looked for in the screenshot.
    image.Fill(0xFFu << 24 | 200u << 16 | 30u << 8 | 40u);
    ASSERT_TRUE(display.SetImage(&image));
    // The 104-pixel window leaves 100 by 100 inside a 2-pixel edge. 1000 by 10 shrinks tenfold to
    // 100 by 1, and centring gives y = 2 + (100 - 1) / 2 = 51 in whole numbers.
    EXPECT_EQ(display.GetImageRect(), wxRect(2, 51, 100, 1));
    EXPECT_FALSE(display.SetImage(nullptr));
    KTMemoryDIB empty;
    EXPECT_FALSE(display.SetImage(&empty));
    EXPECT_EQ(display.GetImageRect(), wxRect(2, 51, 100, 1)) << "the previous image stays";
    const wxImage shot = ScreenShot(window);
    SavePicture(shot, "pages/image_display.png");
    const Rgb face = {SysColour(wxSYS_COLOUR_BTNFACE).Red(), SysColour(wxSYS_COLOUR_BTNFACE).Green(),
                      SysColour(wxSYS_COLOUR_BTNFACE).Blue()};
    for (int x = 2; x < 102; ++x) {
        EXPECT_TRUE(Near(PixelAt(shot, x, 51), Rgb{200, 30, 40}, 2)) << x << Describe(PixelAt(shot, x, 51));
        EXPECT_TRUE(Near(PixelAt(shot, x, 50), face, 0)) << x;
        EXPECT_TRUE(Near(PixelAt(shot, x, 52), face, 0)) << x;
    }
}

// The PNG bytes' bit depth and colour type.
std::pair<int, int> PngFormat(const std::vector<unsigned char>& png) {
    // A PNG starts with 8 signature bytes, then the header chunk's length, type, width and height
    // at 4 bytes each: 8 + 16 = 24 is the depth, and the colour type follows. at() throws on a
    // shorter buffer instead of reading past it.
    return {png.at(24), png.at(25)};
}

TEST(SysColorBitmaps, PaletteImagesShowTheButtonColoursAndDeeperOnesKeepTheirs) {
    wxImage picture(8, 2);
    const unsigned char standard[4][3] = {
        {0, 0, 0}, {0x80, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xFF, 0xFF, 0xFF}};
    for (int i = 0; i < 4; ++i)
        picture.SetRGB(wxRect(i * 2, 0, 2, 2), standard[i][0], standard[i][1], standard[i][2]);
    // This covers x 0 and 1 of the lower row. The upper row keeps the four standard colours, so
    // those are read at y 0 and this one at y 1.
    picture.SetRGB(wxRect(0, 1, 2, 1), 200, 20, 20); // a colour of its own
    std::vector<unsigned char> deep = PngBytes(picture);
    ASSERT_EQ(PngFormat(deep), std::make_pair(8, 2)) << "a 24-bit image";
    wxImage palette = picture;
    palette.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_PALETTE);
    palette.SetOption(wxIMAGE_OPTION_PNG_BITDEPTH, 4);
    std::vector<unsigned char> shallow = PngBytes(palette);
    // If the encoder ignored the palette option, the mapping checks below would run on the wrong
    // kind of image.
    ASSERT_EQ(PngFormat(shallow).second, 3) << "a palette image";
    ASSERT_LE(PngFormat(shallow).first, 8);
    TestResources::Get().Add("BITMAP", "Deep", deep);
    TestResources::Get().Add("BITMAP", "Shallow", shallow);

    const wxImage kept = KTLoadSysColorBitmap("Deep").ConvertToImage();
    const wxImage mapped = KTLoadSysColorBitmap("Shallow").ConvertToImage();
    ASSERT_TRUE(kept.IsOk());
    ASSERT_TRUE(mapped.IsOk());
    // Paired by index with standard: black becomes the button text colour, 0x80 grey the shadow,
    // 0xC0 grey the face and white the highlight.
    const wxSystemColour system[4] = {wxSYS_COLOUR_BTNTEXT, wxSYS_COLOUR_BTNSHADOW, wxSYS_COLOUR_BTNFACE,
                                      wxSYS_COLOUR_BTNHIGHLIGHT};
    for (int i = 0; i < 4; ++i) {
        const Rgb original{standard[i][0], standard[i][1], standard[i][2]};
        EXPECT_TRUE(Near(PixelAt(kept, i * 2, 0), original, 0)) << i;
        const wxColour colour = SysColour(system[i]);
        EXPECT_TRUE(Near(PixelAt(mapped, i * 2, 0), Rgb{colour.Red(), colour.Green(), colour.Blue()}, 0))
            << i << Describe(PixelAt(mapped, i * 2, 0));
    }
    EXPECT_TRUE(Near(PixelAt(mapped, 0, 1), Rgb{200, 20, 20}, 0)) << "other colours stay";
    EXPECT_FALSE(KTLoadSysColorBitmap("Missing").IsOk());
}

TEST(BitmapCopies, CopyOnlyTheBitmapsOwnPartUnscaled) {
    const wxBitmap bitmap(Solid(10, 6, 250, 10, 10));
    const auto canvas = [] {
        wxBitmap target(wxImage(Solid(30, 20, 0, 0, 255)));
        return target;
    };
    // The box of the bitmap's red pixels in the target.
    const auto bounds = [](const wxBitmap& target) {
        const wxImage image = target.ConvertToImage();
        // The box starts inside out, so the first red pixel sets all four sides, and right is
        // still -1 if there is none. Both corners are inclusive: columns 3 to 12 give a width of
        // 10.
        int left = image.GetWidth(), top = image.GetHeight(), right = -1, bottom = -1;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) == 250) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        return right < 0 ? wxRect() : wxRect(wxPoint(left, top), wxPoint(right, bottom));
    };
    struct Case {
        const char* what;
        std::function<void(wxDC*)> draw;
        wxRect expected;
    };
    // Right and bottom are exclusive: 3, 4, 7, 6 leaves room for 4 by 2. A size of -1 takes the
    // whole bitmap. From source point (4, 1), a 20 by 20 request is cut to the 6 by 5 pixels that
    // are left.
    const Case cases[] = {
        {"larger rectangle", [&](wxDC* dc) { DrawBitmapInRect(dc, 3, 4, 28, 19, bitmap); },
         wxRect(3, 4, 10, 6)},
        {"smaller rectangle", [&](wxDC* dc) { DrawBitmapInRect(dc, 3, 4, 7, 6, bitmap); },
         wxRect(3, 4, 4, 2)},
        {"whole bitmap", [&](wxDC* dc) { DrawBitmap(dc, 5, 2, bitmap, -1, -1); }, wxRect(5, 2, 10, 6)},
        {"from a source point", [&](wxDC* dc) { DrawBitmap(dc, 0, 0, bitmap, 20, 20, 4, 1); },
         wxRect(0, 0, 6, 5)},
    };
    for (const Case& c : cases) {
        wxBitmap target = canvas();
        {
            // The inner block ends the DC before the target is read, because a bitmap should not
            // be converted while it is still selected into a memory DC.
            wxMemoryDC dc(target);
            c.draw(&dc);
        }
        EXPECT_EQ(bounds(target), c.expected) << c.what;
        // Outside the bitmap's part the target is untouched.
        const wxImage image = target.ConvertToImage();
        int untouched = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                untouched += image.GetBlue(x, y) == 255 && image.GetRed(x, y) == 0;
        // The count catches stray drawing that the box of red pixels would miss: a 10 by 6 case
        // must leave 600 - 60 = 540 pixels.
        EXPECT_EQ(untouched, 30 * 20 - c.expected.width * c.expected.height) << c.what;
    }
    // There is no assertion here: the call with a null DC just has to return.
    DrawBitmap(nullptr, 0, 0, bitmap);
}

} // namespace
