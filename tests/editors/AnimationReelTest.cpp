// The animation reel in a plain parent window: layout of the strip, labels, selection by mouse with
// Shift and Ctrl, the multi-select byte and the input lock, and where thumbnails are drawn.

#include "app/CPreviewFrame.h"
#include "editors/CAnimationReel.h"
#include "pages/KTControls.h"
#include "tests/support/ResourceEnvironment.h"
#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>

#include <vector>

namespace {

// Drives a CAnimationReel in a bare frame and panel with simulated clicks and keys, then checks
// its layout, selection, notifications and drawn pixels. UseFrames hands the reel the test's own
// frame array and multi-select byte by address, so a test reads results straight from the frames'
// flags and changes the byte without another call. What the reel sends comes back through the
// panel's handler, which stores selection codes and counts total reports. A test has to call
// UseFrames before it clicks or selects, and clears codes between steps so that each check covers
// one action.
class AnimationReelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::ResourceEnvironment().SetUp(); }

    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Reel", wxPoint(40, 40), wxSize(520, 260));
        m_panel = new wxPanel(m_frame, wxID_ANY);
        // Bound before the reel exists, so a notification sent while it is being created is
        // recorded too. The event's id tells a selection code from a totals report, and only the
        // former carries its value in GetInt.
        m_panel->Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& event) {
            if (event.GetId() == CAnimationReel::kReelId)
                codes.push_back(event.GetInt());
            else if (event.GetId() == CAnimationReel::kTotalsCommand)
                ++totals;
        });
        m_frame->Show();
        guitest::WaitUntilShown(m_frame);
        m_panel->SetSize(m_frame->GetClientSize());
        // The reel gets m_panel as parent and is not deleted here: destroying the frame in
        // TearDown takes the panel and its child windows along.
        reel = new CAnimationReel;
        ASSERT_TRUE(reel->CreateReel(0x50000000, wxRect(4, 4, 100, 100), m_panel, CAnimationReel::kReelId));
        // The pixel positions in the tests rest on this client width of 400.
        reel->SetClientSize(400, reel->GetPreferredHeight());
        guitest::PumpUntilIdle();
    }
    void TearDown() override {
        m_frame->Destroy();
        guitest::PumpUntilIdle();
    }

    void UseFrames(int count) {
        // The assignment releases the old array while the reel may still point to it, so SetFrames
        // has to follow before events are pumped.
        frames = std::vector<CPreviewFrame>(size_t(count));
        reel->SetFrames(count, frames.data(), &multiSelect);
        guitest::PumpUntilIdle();
    }
    // Indices come out in ascending order, so they can be compared with a sorted list whatever the
    // order of the clicks.
    std::vector<int> Selected() const {
        std::vector<int> indices;
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].flags & CPreviewFrame::kSelected)
                indices.push_back(int(i));
        return indices;
    }
    // Gives -1 when no frame is current. A second current frame fails the test, and the last one
    // found is returned.
    int Current() const {
        int current = -1;
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].flags & CPreviewFrame::kCurrent) {
                EXPECT_EQ(current, -1) << "two current frames";
                current = int(i);
            }
        return current;
    }
    // A click in the middle of the frame's cell, with modifier keys held.
    void ClickFrame(int index, int modifiers = 0) {
        wxRect cell;
        ASSERT_TRUE(reel->GetFrameRect(index, cell));
        // Only x comes from the cell. A y of 60 lies within the cell height of 124, below the
        // label row.
        ClickAt(wxPoint(cell.x + cell.width / 2, 60), modifiers);
    }
    // The modifiers are pressed before the click and let go after it; a key left down would change
    // the meaning of the next click.
    void ClickAt(const wxPoint& point, int modifiers = 0) {
        if (modifiers & wxMOD_SHIFT)
            guitest::KeyDown(WXK_SHIFT);
        if (modifiers & wxMOD_CONTROL)
            guitest::KeyDown(WXK_CONTROL);
        guitest::Click(reel, point);
        if (modifiers & wxMOD_CONTROL)
            guitest::KeyUp(WXK_CONTROL);
        if (modifiers & wxMOD_SHIFT)
            guitest::KeyUp(WXK_SHIFT);
        guitest::PumpUntilIdle();
    }

    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
    CAnimationReel* reel = nullptr;
    std::vector<CPreviewFrame> frames;
    uint8_t multiSelect = 0;
    // In these tests 1055 arrives when a click makes one frame current, 1056 when it adds or
    // extends, and 1057 when Ctrl removes a frame.
    std::vector<int> codes;
    int totals = 0;
};

TEST_F(AnimationReelTest, CellsThatFitAreCentredWithTheScrollBarDisabled) {
    EXPECT_EQ(reel->GetCellWidth(), 108);
    EXPECT_EQ(reel->GetCellHeight(), 124);
    UseFrames(2);
    EXPECT_EQ(reel->GetStripWidth(), 216);
    // Two cells of 108 make 216, which leaves (400 - 216) / 2 = 92 on each side. The margin is
    // held as a negative scroll position, so a cell's x is index * 108 + 92: 92 and 200.
    EXPECT_EQ(reel->GetScrollPosition(), -92);
    EXPECT_FALSE(reel->GetScrollBar()->IsEnabled());
    wxRect cell;
    ASSERT_TRUE(reel->GetFrameRect(0, cell));
    EXPECT_EQ(cell.x, 92);
    ASSERT_TRUE(reel->GetFrameRect(1, cell));
    EXPECT_EQ(cell.x, 200);
    EXPECT_FALSE(reel->GetFrameRect(2, cell));
    // Floor division: a point left of the first cell or right of the last is no frame.
    EXPECT_EQ(reel->FrameAtPoint(91, 10), -1);
    EXPECT_EQ(reel->FrameAtPoint(40, 10), -1);
    // The strip covers x 92 to 92 + 216 - 1 = 307. For x 91 the quotient (91 - 92) / 108 would
    // truncate to 0 and wrongly hit frame 0.
    EXPECT_EQ(reel->FrameAtPoint(92, 10), 0);
    EXPECT_EQ(reel->FrameAtPoint(307, 10), 1);
    EXPECT_EQ(reel->FrameAtPoint(308, 10), -1);
    // A click in the empty margin neither selects nor sends anything.
    ClickAt(wxPoint(50, 60));
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(codes.empty());

    // A strip wider than the window scrolls, and showing a far frame scrolls it into view.
    UseFrames(20);
    // 20 cells are 2160 wide, more than 400, so the position starts at 0 and not at a negative
    // margin.
    EXPECT_EQ(reel->GetScrollPosition(), 0);
    EXPECT_TRUE(reel->GetScrollBar()->IsEnabled());
    reel->EnsureVisible(19);
    ASSERT_TRUE(reel->GetFrameRect(19, cell));
    // Both edges have to be inside the client area. Scrolled fully right the position is 2160 -
    // 400 = 1760, which puts frame 19 at 2052 - 1760 = 292 and its right edge at 399.
    EXPECT_GE(cell.x, 0);
    EXPECT_LE(cell.GetRight(), 399);
}

TEST_F(AnimationReelTest, LabelsShowTheSizeAsAPercentageOfTheReference) {
    // 199 of 200 is 99.5 percent and shows as 99, so the fraction is dropped. A negative size or a
    // reference of 0, which cannot be divided by, leaves out the percentage, while a size of 0
    // still counts as a value.
    const struct {
        int size, reference;
        const char* label;
    } cases[] = {
        {199, 200, "Frame 3 (99%)"}, {200, 200, "Frame 3 (100%)"}, {-1, 200, "Frame 3"},
        {50, 0, "Frame 3"},          {0, 200, "Frame 3 (0%)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAnimationReel::FrameLabel(3, c.size, c.reference), c.label) << c.size << "/" << c.reference;
}

TEST_F(AnimationReelTest, TotalsAreSummedWideAndReported) {
    UseFrames(3);
    // Each value fits a signed 32-bit integer, but two sizes already pass its limit of 2147483647,
    // so the sums need 64 bits.
    for (CPreviewFrame& frame : frames) {
        frame.size = 2000000000;
        frame.reference = 1500000000;
    }
    // Discards reports from the setup, so that the count of 1 belongs to ComputeTotals alone.
    totals = 0;
    reel->ComputeTotals();
    EXPECT_EQ(reel->GetSizeTotal(), 6000000000LL);
    EXPECT_EQ(reel->GetReferenceTotal(), 4500000000LL);
    EXPECT_EQ(totals, 1);
    EXPECT_TRUE(reel->SetFrameSize(1, 5));
    // Index 3 is one past the last of three frames and is refused.
    EXPECT_FALSE(reel->SetFrameSize(3, 5));
    EXPECT_TRUE(reel->ResetFrames());
    EXPECT_EQ(reel->GetSizeTotal(), 0);
    for (const CPreviewFrame& frame : frames)
        EXPECT_EQ(frame.flags & CPreviewFrame::kStale, CPreviewFrame::kStale);
}

TEST_F(AnimationReelTest, SelectEveryAndTheNavigators) {
    UseFrames(10);
    // Starts at 2 and steps by 3: 2, 5, 8, and 11 would be past the ten frames.
    ASSERT_TRUE(reel->SelectEvery(2, 3));
    EXPECT_EQ(Selected(), (std::vector<int>{2, 5, 8}));
    EXPECT_EQ(reel->CountSelectedFrames(), 3);
    EXPECT_EQ(reel->FirstSelectedFrame(), 2);
    EXPECT_EQ(reel->NextSelectedFrame(2), 5);
    EXPECT_EQ(reel->NextSelectedFrame(8), -1);
    // -1 is not a way to begin: a walk starts with FirstSelectedFrame and passes each result on
    // until -1 comes back.
    EXPECT_EQ(reel->NextSelectedFrame(-1), -1);
    EXPECT_EQ(reel->PreviousSelectedFrame(5), 2);
    EXPECT_EQ(reel->PreviousSelectedFrame(2), -1);
    EXPECT_EQ(reel->PreviousSelectedFrame(0), -1);
    // 10 is out of range and gives -1, although frame 8 before it is selected.
    EXPECT_EQ(reel->PreviousSelectedFrame(10), -1);
    // A step of 0 would never advance, so it is refused. Selecting by call, unlike by click, sends
    // no code.
    EXPECT_FALSE(reel->SelectEvery(0, 0));
    EXPECT_TRUE(codes.empty());
}

TEST_F(AnimationReelTest, ClicksSelectExtendAddAndRemove) {
    UseFrames(3);
    ClickFrame(1);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(codes, (std::vector<int>{1055}));

    // Ctrl on the only selected frame: nothing, and nothing sent.
    codes.clear();
    ClickFrame(1, wxMOD_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_TRUE(codes.empty());

    // Ctrl adds; among three selected, Ctrl removes and the next selected (else the previous) is current.
    ClickFrame(0, wxMOD_CONTROL);
    ClickFrame(2, wxMOD_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(codes, (std::vector<int>{1056, 1056}));
    codes.clear();
    ClickFrame(1, wxMOD_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Current(), 2);
    // The last clicked index follows the new current frame, not the cell under the mouse, which
    // was 1.
    EXPECT_EQ(reel->GetLastClicked(), 2);
    EXPECT_EQ(codes, (std::vector<int>{1057}));
    codes.clear();
    // No selected frame follows 2, so the previous one, 0, becomes current.
    ClickFrame(2, wxMOD_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(codes, (std::vector<int>{1057}));
}

TEST_F(AnimationReelTest, ShiftClicksExtendFromTheAnchor) {
    UseFrames(3);
    // Without an anchor a Shift-click selects like a plain click.
    ASSERT_EQ(reel->GetRangeAnchor(), -1);
    ClickFrame(1, wxMOD_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(codes, (std::vector<int>{1055}));
    EXPECT_EQ(reel->GetRangeAnchor(), 1);
    codes.clear();
    // Extending leaves the anchor at 1. Had it moved to 2, the next Shift-click on 0 would select
    // all three frames.
    ClickFrame(2, wxMOD_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(codes, (std::vector<int>{1056}));
    // Back past the anchor: the range is rebuilt from it.
    codes.clear();
    ClickFrame(0, wxMOD_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(codes, (std::vector<int>{1056}));
}

TEST_F(AnimationReelTest, MultiSelectByteAndInputLock) {
    UseFrames(4);
    reel->SelectEvery(0, 2);
    // With false the other selected frame, 2, stays selected; the call only makes 0 current.
    reel->SelectFrame(0, false);
    ASSERT_EQ(Current(), 0);
    // With the byte set, clicks on the unselected frames 1 and 3 do nothing. Ctrl on the selected
    // frame 2 makes it current without removing it.
    multiSelect = 1;
    codes.clear();
    ClickFrame(1);
    ClickFrame(3, wxMOD_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Current(), 0);
    ClickFrame(2, wxMOD_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(codes, (std::vector<int>{1055}));

    // The byte is cleared first, so that the lock alone explains the ignored click; the same click
    // works once the lock is off.
    multiSelect = 0;
    reel->SetInputLock(true);
    codes.clear();
    ClickFrame(1);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(codes.empty());
    reel->SetInputLock(false);
    ClickFrame(1);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
}

TEST_F(AnimationReelTest, ThumbnailsAreScaledOnceAndDrawnCentredInTheirBox) {
    UseFrames(3);
    const struct {
        int width, height, thumbWidth, thumbHeight;
    } cases[] = {{60, 30, 98, 49}, {20, 80, 24, 98}, {200, 200, 98, 98}};
    // The longer side is scaled to 98, up or down: 60 by 30 becomes 98 by 49, and 20 by 80 becomes
    // 24 by 98, as 24.5 loses its half. Each image dies at the end of its pass, so drawing later
    // relies on the thumbnail held by the frame.
    for (int i = 0; i < 3; ++i) {
        KTMemoryDIB image;
        ASSERT_TRUE(image.Create(cases[i].width, cases[i].height, 32));
        ASSERT_TRUE(image.Fill(0xFFFF00FF)); // opaque magenta
        ASSERT_TRUE(reel->SetFrameImage(i, &image, 200, 100, false));
        EXPECT_EQ(frames[size_t(i)].GetWidth(), cases[i].thumbWidth);
        EXPECT_EQ(frames[size_t(i)].GetHeight(), cases[i].thumbHeight);
    }
    reel->SelectFrame(1, true);
    reel->Redraw();
    guitest::PumpUntilIdle();
    const wxImage shot = guitest::ScreenShot(reel);
    guitest::SavePicture(shot, "editors/animation-reel-thumbnails.png");
    for (int i = 0; i < 3; ++i) {
        wxRect cell;
        ASSERT_TRUE(reel->GetFrameRect(i, cell));
        // The magenta pixels' bounds inside the cell.
        int left = 1000, top = 1000, right = -1, bottom = -1;
        for (int y = 0; y < reel->GetCellHeight(); ++y)
            for (int x = 0; x < cell.width; ++x) {
                const int sx = cell.x + x;
                // Keeps the pixel reads inside the screenshot.
                if (sx < 0 || sx >= shot.GetWidth())
                    continue;
                if (shot.GetRed(sx, y) == 255 && shot.GetGreen(sx, y) == 0 && shot.GetBlue(sx, y) == 255) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        // The box is 98 square and starts at (5, 21) in the cell. The 24 wide thumbnail begins at
        // 5 + 74 / 2 = 42, and the 49 high one at 21 + 49 / 2 = 45 in whole numbers.
        EXPECT_EQ(left, 5 + (98 - cases[i].thumbWidth) / 2) << i;
        EXPECT_EQ(top, 21 + (98 - cases[i].thumbHeight) / 2) << i;
        EXPECT_EQ(right - left + 1, cases[i].thumbWidth) << i;
        EXPECT_EQ(bottom - top + 1, cases[i].thumbHeight) << i;
    }
    // An empty image leaves the thumbnail empty.
    KTMemoryDIB empty;
    ASSERT_TRUE(reel->SetFrameImage(0, &empty, 0, -1, false));
    EXPECT_FALSE(frames[0].IsValid());
    EXPECT_FALSE(reel->SetFrameImage(5, &empty, 0, 0, false));
}

} // namespace
