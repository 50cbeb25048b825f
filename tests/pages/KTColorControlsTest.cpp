// The colour button (swatch, border, colour dialog) and the colour blender driven with the mouse
// and keys.

#include "app/CKalvo3DApp.h"
#include "materials/patterns/CMapObject.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "pages/KTColorControls.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/gui/ColourDialog.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/colordlg.h>

#include <cmath>

namespace {

using namespace guitest;
using namespace pagestest;

constexpr int kControl = 2401;

Rgb Sys(wxSystemColour index) {
    const wxColour c = SysColour(index);
    return {c.Red(), c.Green(), c.Blue()};
}

class ColourTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_panel->Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& e) { m_codes.push_back(e.GetInt()); });
    }
    wxWindow* Item(const wxSize& size) {
        // The panel owns the window as its parent. The controls look the window up by kControl, so
        // Item() has to run before one is constructed.
        return new KTOwnerDrawnWindow(m_panel, kControl, wxString(), wxPoint(30, 30), size);
    }
    std::vector<int> m_codes;
};

TEST_F(ColourTest, ButtonShowsItsColourInsideTheSunkenBorder) {
    wxWindow* window = Item(wxSize(40, 20));
    KTColorButton button(m_panel, kControl, g_CustomColors, 0);
    // The value is packed blue, green, red from the top byte: 0x2040C0 is red 0xC0, green 0x40,
    // blue 0x20.
    button.SetColor(0x2040C0);
    button.Redraw();
    const wxImage shot = ScreenShot(window);
    SavePicture(shot, "pages/colour_button.png");
    // The border takes two pixels on each side, so (2, 2) and (37, 17) are the outermost pixels of
    // the swatch in a 40 by 20 window.
    for (const wxPoint& p : {wxPoint(2, 2), wxPoint(20, 10), wxPoint(37, 17)})
        EXPECT_TRUE(Near(PixelAt(shot, p.x, p.y), Rgb{0xC0, 0x40, 0x20}, 0)) << p.x << "," << p.y;
    // Outer line: shadow left and top, highlight right and bottom; inner line: dark shadow, light.
    EXPECT_TRUE(Near(PixelAt(shot, 0, 10), Sys(wxSYS_COLOUR_BTNSHADOW), 0));
    EXPECT_TRUE(Near(PixelAt(shot, 20, 0), Sys(wxSYS_COLOUR_BTNSHADOW), 0));
    EXPECT_TRUE(Near(PixelAt(shot, 39, 10), Sys(wxSYS_COLOUR_BTNHIGHLIGHT), 0));
    EXPECT_TRUE(Near(PixelAt(shot, 20, 19), Sys(wxSYS_COLOUR_BTNHIGHLIGHT), 0));
    EXPECT_TRUE(Near(PixelAt(shot, 1, 10), Sys(wxSYS_COLOUR_3DDKSHADOW), 0));
    EXPECT_TRUE(Near(PixelAt(shot, 20, 1), Sys(wxSYS_COLOUR_3DDKSHADOW), 0));
    EXPECT_TRUE(Near(PixelAt(shot, 38, 10), Sys(wxSYS_COLOUR_3DLIGHT), 0));
    EXPECT_TRUE(Near(PixelAt(shot, 20, 18), Sys(wxSYS_COLOUR_3DLIGHT), 0));
}

TEST_F(ColourTest, DoubleClickOpensTheDialogOnlyWithTheFlagAndAlwaysReportsTheDoubleClick) {
    wxWindow* window = Item(wxSize(40, 20));
    KTColorButton button(m_panel, kControl, g_CustomColors, 1);
    button.SetColor(0x000080);
    {
        ModalDialogScript dialogs;
        // The answer is queued before the double-click because a modal dialog runs its own event
        // loop and would otherwise wait with nothing to close it.
        dialogs.Expect(
            [](wxDialog& dialog) {
                EXPECT_NE(dynamic_cast<wxColourDialog*>(&dialog), nullptr);
                // GTK's channels run from 0 to 1, so dividing by 255 gives exact bytes; 0x11,
                // 0x22, 0x33 come back packed as 0x332211.
                ChooseInColourDialog(dialog, GdkRGBA{0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 1.0});
            },
            wxID_OK);
        RestPointer();
        DoubleClick(window, wxPoint(20, 10));
        PumpUntilIdle();
        EXPECT_EQ(dialogs.Shown().size(), 1u);
    }
    EXPECT_EQ(button.GetColor(), 0x332211u) << "OK stores the chosen colour";
    // m_codes is not cleared between the three parts, so the expected counts run 1, 2, 3.
    EXPECT_EQ(std::count(m_codes.begin(), m_codes.end(), KT_BN_DOUBLECLICKED), 1);
    {
        ModalDialogScript dialogs;
        dialogs.Expect([](wxDialog&) {}, wxID_CANCEL);
        RestPointer();
        DoubleClick(window, wxPoint(20, 10));
        PumpUntilIdle();
    }
    EXPECT_EQ(button.GetColor(), 0x332211u) << "Cancel keeps it";
    EXPECT_EQ(std::count(m_codes.begin(), m_codes.end(), KT_BN_DOUBLECLICKED), 2);
    button.SetDialogFlag(0);
    {
        ModalDialogScript dialogs;
        RestPointer();
        DoubleClick(window, wxPoint(20, 10));
        PumpUntilIdle();
        EXPECT_TRUE(dialogs.Shown().empty()) << "no dialog without the flag";
    }
    EXPECT_EQ(std::count(m_codes.begin(), m_codes.end(), KT_BN_DOUBLECLICKED), 3);
}

// A blender 208 × 40: the gradient spans x 4 ... 203 (200 pixels), the markers the bottom 13 rows.
class BlenderTest : public ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        m_window = Item(wxSize(208, 40));
        m_blender = std::make_unique<KTColorBlender>(m_panel, kControl, g_CustomColors, 1);
        m_map.baseColor = CColor(0.2f, 0.4f, 0.6f);
        // The pattern separates this map from the plain one in the last test, which is not in key
        // mode and takes no keys from clicks.
        m_map.SetPattern(new CCheckerPattern);
    }
    CColorMap* AddKey(float position, const CColor& colour) {
        auto* key = new CColorMap;
        key->baseColor = colour;
        // The position is set before InsertSorted(), which orders the keys by it. The map keeps
        // this very object, so the returned pointer can be compared with GetSelectedKey().
        key->SetPosition(position);
        m_map.InsertSorted(key);
        return key;
    }
    // 200 pixels make 199 steps. 0.25 gives 4 + 49.75, rounded to 54, and Position(54) is 50 / 199
    // = 0.2513. A value that went through a click is therefore compared with Position(XAt(p)), not
    // with p.
    int XAt(float position) const { return int(std::lround(4 + position * 199)); }
    float Position(int x) const { return float(x - 4) / 199.0f; }
    void ClickAt(int x) {
        RestPointer();
        // y 10 lies in the gradient, above the marker rows 27 to 39.
        Click(m_window, wxPoint(x, 10));
    }
    std::vector<float> Positions() const {
        std::vector<float> positions;
        // GetNext() returns the current stop and moves the position on to the following one, so
        // the loop header has no step.
        for (KTPosition at = m_map.GetStops().GetHeadPosition(); at != nullptr;)
            positions.push_back(static_cast<CBlendObject*>(m_map.GetStops().GetNext(at))->GetPosition());
        return positions;
    }

    wxWindow* m_window = nullptr;
    std::unique_ptr<KTColorBlender> m_blender;
    CColorMap m_map;
};

TEST_F(BlenderTest, ClickSelectsTheFirstKeyWithinReachOrAddsOneInTheGradientsColour) {
    CColorMap* first = AddKey(0.50f, CColor(1, 0, 0));
    AddKey(0.52f, CColor(0, 1, 0));
    m_blender->SetColorMap(&m_map);
    EXPECT_EQ(m_codes.back(), KTN_COLORKEYCHANGED);
    m_blender->RefreshSelection();
    // x is 105, which is position 0.5075: 0.0075 from one key and 0.0125 from the other.
    ClickAt(XAt(0.51f));
    EXPECT_EQ(m_blender->GetSelectedKey(), first) << "both within 0.02: the first in list order";
    EXPECT_EQ(m_map.GetStopCount(), 2);
    EXPECT_EQ(m_blender->GetSelectedColor(), 0x0000FFu);

    // Outside the keys' span, a new key in the nearest key's colour.
    ClickAt(XAt(0.9f));
    ASSERT_EQ(m_map.GetStopCount(), 3);
    EXPECT_EQ(m_blender->GetSelectedColor(), 0x00FF00u);
    EXPECT_NEAR(m_blender->GetSelectedPosition(), Position(XAt(0.9f)), 1e-6);
    // Between keys, the colours blended by where the point lies.
    m_map.DeleteStops();
    AddKey(0.0f, CColor(0, 0, 0));
    AddKey(1.0f, CColor(1, 1, 1));
    // The stops were changed directly in the map, so the blender is handed the map again before
    // the next click.
    m_blender->SetColorMap(&m_map);
    ClickAt(XAt(0.25f));
    // A black-to-white gradient has the grey p at position p. The clicked pixel's own position,
    // 0.2513, is used because no pixel lies exactly at 0.25.
    const float p = Position(XAt(0.25f));
    const uint32_t grey = CColor(p, p, p).GetCOLORREF();
    EXPECT_EQ(m_blender->GetSelectedColor(), grey);

    // An empty gradient: the base colour.
    m_map.DeleteStops();
    m_blender->SetColorMap(&m_map);
    EXPECT_EQ(m_blender->GetSelectedKey(), nullptr);
    ClickAt(XAt(0.4f));
    ASSERT_EQ(m_map.GetStopCount(), 1);
    EXPECT_EQ(m_blender->GetSelectedColor(), m_map.baseColor.GetCOLORREF());
}

TEST_F(BlenderTest, DragMovesTheKeyOnlyPastTheMarginAndStopsAtTheEnds) {
    CColorMap* key = AddKey(0.5f, CColor(1, 0, 0));
    m_blender->SetColorMap(&m_map);
    // 103.5 rounds to 104, whose own position is 0.5025. The exact 0.5 checked below thus also
    // shows that pressing beside a key does not pull it to the pointer.
    const int x = XAt(0.5f);
    RestPointer();
    MoveMouse(m_window, wxPoint(x, 10));
    MouseDown();
    ASSERT_EQ(m_blender->GetSelectedKey(), key);
    MoveMouse(m_window, wxPoint(x + 4, 10));
    EXPECT_EQ(key->GetPosition(), 0.5f) << "four pixels move nothing";
    MoveMouse(m_window, wxPoint(x + 5, 10));
    EXPECT_FLOAT_EQ(key->GetPosition(), Position(x + 5)) << "the fifth moves it to the pointer";
    // Outside the window the motions come through the button's grab, some time after the pointer moved.
    MoveMouse(m_window, wxPoint(-30, 10));
    EXPECT_TRUE(WaitFor([&] { return key->GetPosition() == 0.0f; }, "the key at the start"));
    MoveMouse(m_window, wxPoint(260, 10));
    EXPECT_TRUE(WaitFor([&] { return key->GetPosition() == 1.0f; }, "the key at the end"));
    MouseUp();
    MoveMouse(m_window, wxPoint(x, 10));
    EXPECT_EQ(key->GetPosition(), 1.0f) << "released: moving does nothing";
}

TEST_F(BlenderTest, DeleteSelectsTheNeighbourTheWayTheListGives) {
    AddKey(0.2f, CColor(1, 0, 0));
    AddKey(0.5f, CColor(0, 1, 0));
    AddKey(0.8f, CColor(0, 0, 1));
    m_blender->SetColorMap(&m_map);
    ClickAt(XAt(0.2f));
    ASSERT_TRUE(FocusWindow(m_window));
    PressKey(WXK_DELETE);
    EXPECT_EQ(Positions(), (std::vector<float>{0.5f, 0.8f}));
    ASSERT_NE(m_blender->GetSelectedKey(), nullptr);
    // Deleting the first key does not select its right neighbour at 0.5 but jumps to the end of
    // the list; deleting the middle one selects its predecessor.
    EXPECT_EQ(m_blender->GetSelectedPosition(), 0.8f) << "the first deleted: the last is selected";
    AddKey(0.2f, CColor(1, 0, 0));
    ClickAt(XAt(0.5f));
    ASSERT_TRUE(FocusWindow(m_window));
    PressKey(WXK_DELETE);
    EXPECT_EQ(Positions(), (std::vector<float>{0.2f, 0.8f}));
    EXPECT_EQ(m_blender->GetSelectedPosition(), 0.2f) << "the middle deleted: the one before it";
    m_map.DeleteStops();
    AddKey(0.6f, CColor(1, 1, 0));
    m_blender->SetColorMap(&m_map);
    // No click comes first: SetColorMap() has already selected the single key, so Delete has
    // something to act on.
    ASSERT_TRUE(FocusWindow(m_window));
    PressKey(WXK_DELETE);
    EXPECT_EQ(m_map.GetStopCount(), 0);
    EXPECT_EQ(m_blender->GetSelectedKey(), nullptr);
    const wxImage shot = ScreenShot(m_window);
    SavePicture(shot, "pages/blender_no_keys.png");
    const wxColour base = ColourFromCOLORREF(m_map.baseColor.GetCOLORREF());
    for (int x = 8; x < 200; x += 16)
        EXPECT_TRUE(Near(PixelAt(shot, x, 12), Rgb{base.Red(), base.Green(), base.Blue()}, 0)) << x;
}

TEST_F(BlenderTest, TransparentKeysShowTwoBandsAndMarkersStandAtTheirPositions) {
    // The fifth value is the transparency T. Two equal keys keep the colour constant between 0.25
    // and 0.75, so x 100 can be sampled without regard to blending.
    AddKey(0.25f, CColor(1, 0, 0, 0, 0.5f));
    AddKey(0.75f, CColor(1, 0, 0, 0, 0.5f));
    m_blender->SetColorMap(&m_map);
    const wxImage shot = ScreenShot(m_window);
    SavePicture(shot, "pages/blender_bands.png");
    // Over black: (1 - T) c 255 = 127 for red; over white: that + T 255.
    EXPECT_TRUE(Near(PixelAt(shot, 100, 3), Rgb{127, 0, 0}, 0)) << Describe(PixelAt(shot, 100, 3));
    EXPECT_TRUE(Near(PixelAt(shot, 100, 14), Rgb{255, 127, 127}, 0)) << Describe(PixelAt(shot, 100, 14));
    // Markers at margin + width × position: the selected (first) one black, the other light grey.
    const int b = 39;
    // The markers use the width 200, not the 199 steps of XAt(): 4 + 200 × 0.25 = 54 and 4 + 200 ×
    // 0.75 = 154, where XAt(0.75) would give 153. The sampled row is 35, four above the bottom
    // one.
    EXPECT_TRUE(Near(PixelAt(shot, 4 + 50, b - 4), Rgb{0, 0, 0}, 0)) << Describe(PixelAt(shot, 54, b - 4));
    EXPECT_TRUE(Near(PixelAt(shot, 4 + 150, b - 4), Rgb{0xC0, 0xC0, 0xC0}, 0));
}

TEST_F(BlenderTest, PlainMapShowsItsBaseColourAndClicksAddNoKey) {
    CColorMap plain;
    plain.baseColor = CColor(0.9f, 0.1f, 0.1f);
    EXPECT_FALSE(plain.IsKeyMode());
    m_blender->SetColorMap(&plain);
    ClickAt(XAt(0.5f));
    EXPECT_EQ(plain.GetStopCount(), 0);
    const wxImage shot = ScreenShot(m_window);
    const wxColour base = ColourFromCOLORREF(plain.baseColor.GetCOLORREF());
    EXPECT_TRUE(Near(PixelAt(shot, 100, 12), Rgb{base.Red(), base.Green(), base.Blue()}, 0));
    EXPECT_EQ(m_blender->GetSelectedColor(), plain.baseColor.GetCOLORREF());
    m_blender->SetSelectedColor(0x102030);
    EXPECT_EQ(plain.baseColor.GetCOLORREF(), 0x102030u) << "no key: the map's own colour changes";
    // With no key selected this call has nothing to move and just has to return.
    m_blender->MoveSelectedKey(0.5f);
    // The code is masked because just this bit is under test; other bits may be set.
    EXPECT_EQ(GetDialogCode(m_window) & KT_DLGC_WANTTAB, KT_DLGC_WANTTAB);
}

} // namespace
