// Editing on the real time line with the mouse: key drags by whole frames within their limits,
// stretching the keys and the animation, the splitter, the current-frame marker and its notifications,
// auto-scroll, and the context menu's commands, each one undo step.

#include "app/AppResources.h"
#include "editors/CKeyFrameProperties.h"
#include "tests/editors/TimeLineTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/slider.h>

#include <chrono>

namespace {

using timelinetest::Span;
using timelinetest::TimeLineTest;

// The size check is fatal, so a list of the wrong length ends this helper before the loop could
// index past the shorter vector. The caller's test still runs on after that failure.
void ExpectTimes(const std::vector<Span>& actual, const std::vector<Span>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i].start, expected[i].start) << "key " << i;
        EXPECT_DOUBLE_EQ(actual[i].end, expected[i].end) << "key " << i;
    }
}

// Fixture for the mouse and menu tests: two rows of keys, with row 0 holding a first key, a middle
// key with gaps on both sides and a last key. The tests compare the list of received codes whole,
// so it has to be empty when a gesture starts.
class TimeLineEditing : public TimeLineTest {
protected:
    void SetUp() override {
        TimeLineTest::SetUp();
        // A fatal failure in the base set-up returns from that function alone, so it has to be
        // asked for here before the time line is used.
        if (HasFatalFailure())
            return;
        AnimateMode(true);
        ShowLists({{{0, 2}, {10, 14}, {30, 33}}, {{0, 0}, {20, 25}}});
        // Drops whatever the mode change and the new lists reported, so that a test sees the codes
        // of its own gestures.
        codes.clear();
    }
    // One drag is one undo step; undoing it restores the times exactly.
    void ExpectOneUndoableStep(int stepsBefore, const std::vector<std::vector<Span>>& before) {
        // The count and the name are read before the undo below. The undo leaves the keys as they
        // were in the given times, which lets callers loop over cases with the same starting keys.
        EXPECT_EQ(UndoSteps(), stepsBefore + 1);
        EXPECT_EQ(NewestStepName(), LoadStringText(CAnimationTimeLine::kStepNameId).ToStdString());
        ASSERT_TRUE(Undo());
        guitest::PumpUntilIdle();
        // Row i of the given times is compared with row i of the time line; rows beyond those
        // passed in are not looked at.
        for (size_t row = 0; row < before.size(); ++row)
            ExpectTimes(Times(int(row)), before[row]);
    }
};

TEST_F(TimeLineEditing, BodyDragsMoveKeysByWholeFramesFromTheirNewMiddle) {
    const int steps = UndoSteps();
    const auto before = std::vector<std::vector<Span>>{Times(0), Times(1)};
    wxPoint at = KeyMiddle(0, 1);
    guitest::MoveMouse(timeLine, at);
    guitest::MouseDown();
    // A frame is 10 pixels wide, and a move counts from the key's present middle, cut to whole
    // frames. The pointer's total offsets are 9, 14, 19, 20 and 6: 9 is too little, 14 gives one
    // frame, 19 is 9 past the new middle, 20 is a full frame past it, and 6 is 14 back from the
    // middle now at 20, so one frame back.
    const std::vector<std::pair<int, double>> moves = {{9, 10}, {5, 11}, {5, 11}, {1, 12}, {-14, 11}};
    for (const auto& [dx, start] : moves) {
        at.x += dx;
        guitest::MoveMouse(timeLine, at);
        EXPECT_DOUBLE_EQ(Key(0, 1)->GetStartTime(), start) << "after a move of " << dx;
        // A body drag keeps the key's length, here 14 - 10 = 4 frames, whatever the start does.
        EXPECT_DOUBLE_EQ(Key(0, 1)->GetEndTime() - Key(0, 1)->GetStartTime(), 4.0);
    }
    // The release adds no code of its own: three of the five moves changed the key, and three
    // codes are expected in all.
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    // One notification per changed step and nothing else.
    EXPECT_EQ(codes, (std::vector<int>(3, CAnimationTimeLine::kEditFinished)));
    ExpectOneUndoableStep(steps, before);
}

TEST_F(TimeLineEditing, KeysStopAtTheirNeighboursAndEdgesAtTheirOtherEdge) {
    struct Case {
        const char* what;
        int grip; // 0 body, 1 left edge, 2 right edge
        int dx;
        Span expected;
    };
    // The neighbours end at 2 and start at 30, and a frame stays free beside each, so the limits
    // are 3 and 29. The body keeps its 4 frames: 3 to 7 or 25 to 29. An edge dragged past the
    // other edge stops on it, which leaves a key of no length, 10 to 10 or 14 to 14.
    const Case cases[] = {
        {"body far left", 0, -200, {3, 7}},   {"body far right", 0, 300, {25, 29}},
        {"end far left", 2, -200, {10, 10}},  {"end far right", 2, 300, {10, 29}},
        {"start far left", 1, -200, {3, 14}}, {"start far right", 1, 300, {14, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh lists for each case; the step count is taken after this call so that only the drag
        // is counted.
        ShowLists({{{0, 2}, {10, 14}, {30, 33}}});
        const int steps = UndoSteps();
        const auto before = std::vector<std::vector<Span>>{Times(0)};
        const wxPoint from = c.grip == 0 ? KeyMiddle(0, 1) : c.grip == 1 ? KeyLeftEdge(0, 1) : KeyRightEdge(0, 1);
        // In steps of 20 pixels, so that the pointer stays inside the strip.
        std::vector<int> moves(size_t(std::abs(c.dx) / 20), c.dx > 0 ? 20 : -20);
        Drag(from, moves);
        ExpectTimes({Times(0)[1]}, {c.expected});
        ExpectOneUndoableStep(steps, before);
    }
    // The last key may move up to 200 frames past the animation's length.
    CTimeLineHit hit;
    // The undo in the last case put the middle key back at 10 to 14, so the lowest time for the
    // last key is 14 + 1 = 15.
    const wxPoint last = KeyMiddle(0, 2);
    ASSERT_TRUE(timeLine->HitTest(last.x, last.y, true, hit));
    EXPECT_EQ(hit.key, Key(0, 2));
    EXPECT_DOUBLE_EQ(hit.maxTime, doc->GetAnimationParameters().length + 200);
    EXPECT_DOUBLE_EQ(hit.minTime, 15);
}

TEST_F(TimeLineEditing, AFirstKeyMovesOnlyByItsEnd) {
    const auto before = Times(0);
    // Neither the body nor the left edge of the first key can be dragged, and the refused drags
    // send no code either.
    Drag(KeyMiddle(0, 0), {10, 10});
    ExpectTimes(Times(0), before);
    Drag(KeyLeftEdge(0, 0), {10, 10});
    ExpectTimes(Times(0), before);
    EXPECT_TRUE(codes.empty());
    // Five moves of 20 pixels ask for 10 frames, which would take the end from 2 to 12; the next
    // key at 10 stops it at 9.
    Drag(KeyRightEdge(0, 0), {20, 20, 20, 20, 20});
    EXPECT_DOUBLE_EQ(Key(0, 0)->GetStartTime(), 0);
    EXPECT_DOUBLE_EQ(Key(0, 0)->GetEndTime(), 9); // one frame before the next key
}

TEST_F(TimeLineEditing, TheStretchHandleScalesEveryShownList) {
    ShowLists({{{0, 0}, {20, 50}}, {{0, 0}, {10, 30}}});
    // The end of the keys is the latest end over the shown lists: 50 from row 0, not 30 from row
    // 1.
    ASSERT_DOUBLE_EQ(timeLine->GetKeysEnd(), 50);
    const auto before = std::vector<std::vector<Span>>{Times(0), Times(1)};
    // Taken before the refused drag, so the final check also proves that the refusal recorded no
    // step.
    const int steps = UndoSteps();
    // Refused: a target below frame 2.
    const TimeLineRect handle = timeLine->GetStretchHandle().GetRect();
    ASSERT_FALSE(handle.IsEmpty());
    const wxPoint grip(timeLine->GetStretchHandle().centerX, handle.top + 5);
    Drag(grip, {FrameX(1.5) - grip.x});
    ExpectTimes(Times(0), before[0]);
    EXPECT_EQ(UndoSteps(), steps + 0);

    // To frame 101: factor 101 / 51, t -> (t + 1) 101 / 51 - 1; scrolled so that frame 101 is in view.
    timeLine->SetHScrollPos(400);
    timeLine->Update();
    guitest::PumpUntilIdle();
    // The drop point has to lie inside the ruler, or the drag would not be a plain move to frame
    // 101.
    ASSERT_LT(FrameX(101) + 5, timeLine->GetRulerRect().right);
    // The handle moves with the scroll position, so its centre is read again; the grip from before
    // the scroll no longer fits.
    const wxPoint scrolled(timeLine->GetStretchHandle().centerX, handle.top + 5);
    codes.clear();
    Drag(scrolled, {FrameX(101) + 5 - scrolled.x});
    // Times scale as t + 1, so the end at 50 goes to 51 * 101 / 51 - 1 = 100 and the start at 20
    // to about 40.59. Stretched keys need not fall on whole frames, and even a key at 0 moves, to
    // about 0.98.
    const double f = 101.0 / 51.0;
    for (int row = 0; row < 2; ++row)
        for (size_t k = 0; k < before[size_t(row)].size(); ++k) {
            EXPECT_NEAR(Times(row)[k].start, (before[size_t(row)][k].start + 1) * f - 1, 1e-9);
            EXPECT_NEAR(Times(row)[k].end, (before[size_t(row)][k].end + 1) * f - 1, 1e-9);
        }
    EXPECT_NEAR(Times(0)[1].end, 100, 1e-9);
    EXPECT_EQ(Count(CAnimationTimeLine::kEditFinished), 2); // the step and the release
    ExpectOneUndoableStep(steps, before);
}

TEST_F(TimeLineEditing, TheEndMarkerScalesTheDocumentsAnimation) {
    ShowLists({{{0, 0}, {20, 50}}});
    // The marker stands at the animation's length, so the factor below depends on this being 50.
    ASSERT_DOUBLE_EQ(doc->GetAnimationParameters().length, 50);
    timeLine->SetHScrollPos(400);
    ASSERT_LT(FrameX(101) + 5, timeLine->GetRulerRect().right);
    timeLine->Refresh();
    timeLine->Update();
    guitest::PumpUntilIdle();
    timeLine->Update();
    // Read after the scroll and the redraw, because the grip has to match where the marker stands
    // in the scrolled view.
    const TimeLineRect marker = timeLine->GetEndMarker().GetRect();
    ASSERT_FALSE(marker.IsEmpty());
    const auto before = std::vector<std::vector<Span>>{Times(0)};
    const int steps = UndoSteps();
    const wxPoint grip(timeLine->GetEndMarker().centerX, 12);
    Drag(grip, {FrameX(101) + 5 - grip.x});
    const double f = 101.0 / 51.0;
    EXPECT_NEAR(Times(0)[1].end, (50 + 1) * f - 1, 1e-9);
    // The length follows the same rule as the keys: (50 + 1) * 101 / 51 - 1 = 100.
    EXPECT_NEAR(doc->GetAnimationParameters().length, 100, 1e-9);
    ExpectOneUndoableStep(steps, before);
}

TEST_F(TimeLineEditing, TheSplitterKeepsClearOfBothSides) {
    const TimeLineRect splitter = timeLine->GetSplitterRect();
    const wxPoint grip(splitter.left + 3, 60);
    const int width = timeLine->GetClientSize().x;
    // Refused: closer than 50 pixels to the left or 100 to the right.
    Drag(grip, {50 - splitter.left - 1});
    EXPECT_EQ(timeLine->GetLabelWidth(), 150);
    // This would leave 99 pixels to the right of the splitter, one fewer than the limit.
    Drag(grip, {width - 100 - splitter.right + 1});
    EXPECT_EQ(timeLine->GetLabelWidth(), 150);
    // Exactly 50 is accepted. The label width reaches to the splitter's right side, 6 pixels
    // further, and the ruler starts there.
    Drag(grip, {50 - splitter.left});
    EXPECT_EQ(timeLine->GetLabelWidth(), 56);
    EXPECT_EQ(timeLine->GetRulerRect().left, 56);
    EXPECT_TRUE(codes.empty());
}

TEST_F(TimeLineEditing, TheRulerAndTheMarkerNotifyExactlyAsTheySay) {
    // A click on the ruler at frame 37.
    const wxPoint ruler(FrameX(37) + 5, 10);
    guitest::MoveMouse(timeLine, ruler);
    guitest::MouseDown();
    EXPECT_DOUBLE_EQ(timeLine->GetCurrentFrame(), 37);
    // The press itself sets the frame and notifies; the release below must not add a second code.
    EXPECT_EQ(codes, (std::vector<int>{CAnimationTimeLine::kFrameSet}));
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    EXPECT_EQ(codes, (std::vector<int>{CAnimationTimeLine::kFrameSet}));

    // A drag of the marker: one 0x415 per changed frame, one 0x417 at the release.
    codes.clear();
    const wxPoint marker(timeLine->GetCurrentMarker().centerX, 10);
    // From frame 37 the moves add up to 10, 20, 23 and 33 pixels, giving frames 38, 39, 39 and 40.
    // The third move changes no frame and so sends nothing.
    Drag(marker, {10, 10, 3, 10});
    EXPECT_DOUBLE_EQ(timeLine->GetCurrentFrame(), 40);
    EXPECT_EQ(codes, (std::vector<int>{0x415, 0x415, 0x415, 0x417}));

    // A press on the marker and a release without a move: nothing.
    codes.clear();
    Drag(wxPoint(timeLine->GetCurrentMarker().centerX, 10), {});
    EXPECT_TRUE(codes.empty());
}

TEST_F(TimeLineEditing, APointerLeftOfTheStripScrollsAndMovesTheKeyOnEachTimerEvent) {
    ShowLists({{{0, 0}, {70, 75}}});
    timeLine->SetHScrollPos(300);
    guitest::PumpUntilIdle();
    ASSERT_EQ(timeLine->GetHScrollPos(), 300);
    const int steps = UndoSteps();
    guitest::MoveMouse(timeLine, KeyMiddle(0, 1));
    guitest::MouseDown();
    // The pointer is 30 pixels outside the strip, and that distance becomes the scroll step. The
    // key is moved by the timer events, not by this move, so the sum below starts at 70.
    guitest::MoveMouse(timeLine, wxPoint(timeLine->GetRowsRect().left - 30, KeyMiddle(0, 1).y));
    EXPECT_TRUE(timeLine->IsAutoScrolling());
    EXPECT_EQ(timeLine->GetAutoScrollStep(), -30);
    guitest::WaitFor([&] { return timeLine->GetHScrollPos() <= 210; }, "three timer events");
    // Each event scrolled 30 pixels and moved the key 3 frames.
    const int events = (300 - timeLine->GetHScrollPos()) / 30;
    EXPECT_EQ(timeLine->GetHScrollPos(), 300 - 30 * events);
    EXPECT_DOUBLE_EQ(Key(0, 1)->GetStartTime(), 70 - 3 * events);
    guitest::MouseUp();
    guitest::PumpUntilIdle();
    EXPECT_FALSE(timeLine->IsAutoScrolling());
    const double stopped = Key(0, 1)->GetStartTime();
    // Time for further timer events to arrive, to show that the release ended the scrolling and
    // the key stays put.
    guitest::PumpFor(std::chrono::milliseconds(300));
    EXPECT_DOUBLE_EQ(Key(0, 1)->GetStartTime(), stopped);
    // However many timer events moved the key, press to release is a single step.
    EXPECT_EQ(UndoSteps(), steps + 1);
}

TEST_F(TimeLineEditing, TheContextMenuEnablesItsCommandsByWhatIsUnderIt) {
    timeLine->SetCurrentFrame(5);
    // The order matches the flags in the table below. As the next test uses them: delete all keys,
    // copy to the current frame, delete a key, the spline flag, the properties, copy, paste and
    // insert.
    const int ids[] = {9139, 9140, 9141, 9142, 9192, 9240, 9241, 10982};
    // key, first key, gap in the copied key's list, gap in another list; copied key: row 0 key 1.
    const struct {
        const char* what;
        int row;
        double frame;
        bool enabled[8];
    } cases[] = {
        {"a key", 0, 12, {true, true, true, true, true, true, false, false}},
        {"a first key", 0, 1, {true, true, false, true, true, true, false, false}},
        {"a gap in the copied key's list", 0, 20, {true, false, false, false, false, false, true, true}},
        {"a gap in another list", 1, 15, {true, false, false, false, false, false, false, true}},
    };
    // Copy the key first.
    ASSERT_NE(timeLine->PrepareContextMenu(wxPoint(FrameX(12) + 5, KeyMiddle(0, 1).y)), nullptr);
    // The command acts on the key found by the preparation just before it. Without a copied key
    // the paste column could not be checked.
    ASSERT_TRUE(guitest::SendCommand(timeLine, 9240));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows are 15 pixels high, and 7 more reaches the middle of the row.
        const int y = timeLine->GetRowsRect().top + 15 * c.row + 7;
        auto menu = timeLine->PrepareContextMenu(wxPoint(FrameX(c.frame) + 5, y));
        ASSERT_NE(menu, nullptr);
        for (size_t i = 0; i < 8; ++i) {
            // A command that is not available stays in the menu, disabled, so both its presence
            // and its state are checked.
            EXPECT_NE(menu->FindItem(ids[i]), nullptr) << ids[i];
            EXPECT_EQ(guitest::QueryCommand(timeLine, ids[i]).enabled, c.enabled[i]) << ids[i];
        }
        // Paste into a gap highlights the gap's cell while the menu is open.
        if (c.enabled[6]) {
            EXPECT_EQ(timeLine->GetHighlightRect(), timeLine->GetLastHit().rect);
            EXPECT_FALSE(timeLine->GetHighlightRect().IsEmpty());
            // The highlight has to be painted before the screen is read back, or the colours would
            // be those of the earlier picture.
            timeLine->Update();
            const wxImage shot = guitest::ScreenShot(timeLine);
            guitest::SavePicture(shot, "editors/time-line-paste-highlight.png");
            const TimeLineRect cell = timeLine->GetHighlightRect();
            const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
            EXPECT_EQ(shot.GetRed(cell.left + 2, cell.top + 5), shadow.Red());
            EXPECT_EQ(shot.GetGreen(cell.left + 2, cell.top + 5), shadow.Green());
        }
        // Closing the menu takes the highlight away, also for the cases that never set one.
        timeLine->EndContextMenu();
        EXPECT_TRUE(timeLine->GetHighlightRect().IsEmpty());
    }
    EXPECT_TRUE(guitest::QueryCommand(timeLine, 9142).handled);
}

TEST_F(TimeLineEditing, EachContextCommandIsOneUndoableStepThatTellsTheView) {
    const int keyY = KeyMiddle(0, 1).y;
    const int row1 = timeLine->GetRowsRect().top + 15 + 7;
    struct Case {
        const char* what;
        int id;
        wxPoint at;
        std::vector<Span> row0, row1;
    };
    timeLine->SetCurrentFrame(5);
    ASSERT_NE(timeLine->PrepareContextMenu(wxPoint(FrameX(12), keyY)), nullptr);
    ASSERT_TRUE(guitest::SendCommand(timeLine, 9240));
    // A pasted or copied key arrives with no length, 20 to 20 or 5 to 5, though its source lasts 4
    // frames. Deleting all keys keeps the first key of each list and clears row 1 too, although
    // the click was in row 0.
    const Case cases[] = {
        {"paste into a gap", 9241, {FrameX(20) + 5, keyY}, {{0, 2}, {10, 14}, {20, 20}, {30, 33}}, {{0, 0}, {20, 25}}},
        {"copy to the current frame", 9140, {FrameX(12), keyY}, {{0, 2}, {5, 5}, {10, 14}, {30, 33}}, {{0, 0}, {20, 25}}},
        {"delete a key", 9141, {FrameX(12), keyY}, {{0, 2}, {30, 33}}, {{0, 0}, {20, 25}}},
        {"delete all keys", 9139, {FrameX(12), keyY}, {{0, 2}}, {{0, 0}}},
    };
    // One snapshot serves all cases, since each ends by undoing its own step.
    const auto before = std::vector<std::vector<Span>>{Times(0), Times(1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codes.clear();
        const int steps = UndoSteps();
        ASSERT_NE(timeLine->PrepareContextMenu(c.at), nullptr);
        ASSERT_TRUE(guitest::QueryCommand(timeLine, c.id).enabled);
        ASSERT_TRUE(guitest::SendCommand(timeLine, c.id));
        guitest::PumpUntilIdle();
        ExpectTimes(Times(0), c.row0);
        ExpectTimes(Times(1), c.row1);
        // Compared before the undo, so the list holds just what the command sent.
        EXPECT_EQ(codes, (std::vector<int>{CAnimationTimeLine::kEditFinished}));
        ExpectOneUndoableStep(steps, before);
    }
    // A gap of a list that makes no keys of its own: Insert is offered but creates nothing, records no
    // step and tells no one.
    codes.clear();
    int steps = UndoSteps();
    ASSERT_NE(timeLine->PrepareContextMenu(wxPoint(FrameX(15) + 5, row1)), nullptr);
    ASSERT_TRUE(guitest::QueryCommand(timeLine, 10982).enabled);
    ASSERT_TRUE(guitest::SendCommand(timeLine, 10982));
    ExpectTimes(Times(1), before[1]);
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_TRUE(codes.empty());

    // The spline flag toggles, in one step, with its check mark.
    ASSERT_NE(timeLine->PrepareContextMenu(wxPoint(FrameX(12), keyY)), nullptr);
    const bool checked = guitest::QueryCommand(timeLine, 9142).checked;
    // Counted again here, so that the toggle is measured by itself.
    steps = UndoSteps();
    ASSERT_TRUE(guitest::SendCommand(timeLine, 9142));
    EXPECT_NE(guitest::QueryCommand(timeLine, 9142).checked, checked);
    EXPECT_EQ(UndoSteps(), steps + 1);

    // The properties dialog: OK tells the view.
    codes.clear();
    {
        // The script must be in place before the command is sent: the dialog is modal, and the
        // command does not return until something closes it.
        guitest::ModalDialogScript script;
        script.Expect(
            [](wxDialog& dialog) {
                if (auto* slider = dynamic_cast<wxSlider*>(dialog.FindWindow(CKeyFrameProperties::kEaseInSlider)))
                    slider->SetValue(70);
                // Sent to the dialog as a button event, so it closes by its own OK handling.
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                dialog.ProcessWindowEvent(ok);
            },
            wxID_OK);
        // The menu was last prepared over the middle key of row 0, so that is the key the dialog
        // edits; the slider's 70 comes back as an ease-in of 0.7.
        ASSERT_TRUE(guitest::SendCommand(timeLine, 9192));
    }
    EXPECT_DOUBLE_EQ(Key(0, 1)->GetEaseIn(), 0.7);
    EXPECT_EQ(codes, (std::vector<int>{CAnimationTimeLine::kEditFinished}));
}

} // namespace
