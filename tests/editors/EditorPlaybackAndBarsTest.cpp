// Playback of a path's shape driven by timer 101's events (counted, never timed), the frame steps, the
// status pane, and the two bezier tool bars: their layout, their dynamic size and a shape button.
#include "tests/editors/ObjectEditorTestSupport.h"

#include "editors/CBezierLatheToolbar.h"
#include "editors/CBezierToolbar.h"
#include "pages/KTControls.h"
#include "scene/CAnimationParameters.h"
#include "scene/CKeyFrameList.h"

#include <wx/timer.h>

namespace {

using objecteditortest::ObjectEditorTest;
using objecteditortest::Square;

// Steps the editor's playback by calling its timer handler directly, and checks the two bezier
// tool bars in a running editor window. Playback tests change the document's animation flags
// through Flags, send play and step commands, and read the time back from the document. The bar
// tests size the bars and compare button positions with fixed tables. Every test opens an object
// editor first, since the view and the bars are reached through it.
class PlaybackTest : public ObjectEditorTest {
protected:
    // A square in a document of four frames' length at 10 frames per second, without loop.
    void OpenAnimatedSquare() {
        CBezierObject* object = objecteditortest::MakeBezierObject({Square(0, 0, 0.1)});
        ASSERT_NE(OpenObjectEditor(object), nullptr);
        CAnimationParameters& parameters = doc->GetAnimationParameters();
        parameters.length = 4;
        parameters.framesPerSecond = 10;
        // Zero means forward and without loop. Below, 0x2 turns looping on and 0x4 reverses the
        // direction.
        parameters.flags = 0;
    }
    // A reference into the document, so an assignment takes effect there at once.
    uint32_t& Flags() { return doc->GetAnimationParameters().flags; }
};

TEST_F(PlaybackTest, PlayStopAndTheFrameStepsGiveTheDocumentsTimes) {
    OpenAnimatedSquare();
    const double count = doc->GetAnimationParameters().GetFrameCount();
    // The checks below use count - 2, which must not fall below 0.
    ASSERT_GE(count, 2.0);
    // From the last frame without looping, play starts again at 0.
    doc->SetTime(count - 1.0);
    ASSERT_TRUE(Send(cmd::kPlayStart));
    EXPECT_TRUE(doc->IsPlaying());
    EXPECT_EQ(view->GetPlaybackFrame(), 0.0);
    EXPECT_TRUE(view->IsPlaybackTimerRunning());
    // 1000 milliseconds divided by 10 frames per second.
    EXPECT_EQ(view->GetPlaybackPeriod(), 100);
    // Each call advances one frame, so two calls lead from 0 to 2.
    view->OnPlaybackTimer();
    view->OnPlaybackTimer();
    EXPECT_EQ(doc->GetTime(), 2.0);
    // Past the last frame without looping playback stops.
    for (int i = 0; i < 10 && doc->IsPlaying(); ++i)
        view->OnPlaybackTimer();
    // The loop gives up after ten steps, so playback that never ended would fail here and not hang
    // the test. Stopping leaves the time on the last frame.
    EXPECT_FALSE(doc->IsPlaying());
    EXPECT_FALSE(view->IsPlaybackTimerRunning());
    EXPECT_EQ(doc->GetTime(), count - 1.0);

    // Reversed from 0: the last frame, then backwards.
    Flags() |= 0x4;
    doc->SetTime(0.0);
    ASSERT_TRUE(Send(cmd::kPlayStart));
    EXPECT_EQ(view->GetPlaybackFrame(), count - 1.0);
    view->OnPlaybackTimer();
    EXPECT_EQ(doc->GetTime(), count - 2.0);
    EXPECT_TRUE(Query(cmd::kPlayStop).enabled);
    ASSERT_TRUE(Send(cmd::kPlayStop));
    EXPECT_FALSE(doc->IsPlaying());
    // Reversed, start goes to the end and next goes back.
    ASSERT_TRUE(Send(cmd::kGoToStart));
    // The commands go to the full length, whereas reversed playback above began at count - 1.
    EXPECT_EQ(doc->GetTime(), doc->GetAnimationParameters().GetLength());
    ASSERT_TRUE(Send(cmd::kNextFrame));
    EXPECT_EQ(doc->GetTime(), doc->GetAnimationParameters().GetLength() - 1.0);
    // Clears the reverse bit alone, so the commands have their usual direction again.
    Flags() &= ~0x4u;
    ASSERT_TRUE(Send(cmd::kGoToStart));
    EXPECT_EQ(doc->GetTime(), 0.0);
    // At time 0 there is nothing earlier, so both commands are disabled; at the end the same holds
    // for going to the end.
    EXPECT_FALSE(Query(cmd::kGoToStart).enabled);
    EXPECT_FALSE(Query(cmd::kPreviousFrame).enabled);
    ASSERT_TRUE(Send(cmd::kNextFrame));
    EXPECT_EQ(doc->GetTime(), 1.0);
    ASSERT_TRUE(Send(cmd::kGoToEnd));
    EXPECT_EQ(doc->GetTime(), 4.0);
    EXPECT_FALSE(Query(cmd::kGoToEnd).enabled);
    ASSERT_TRUE(Send(cmd::kPreviousFrame));
    EXPECT_EQ(doc->GetTime(), 3.0);

    // With looping the end wraps to 0.
    Flags() |= 0x2;
    doc->SetTime(count - 1.0);
    ASSERT_TRUE(Send(cmd::kPlayStart));
    // With looping, play begins on the last frame itself, unlike the first case, where it went
    // back to 0.
    EXPECT_EQ(view->GetPlaybackFrame(), count - 1.0);
    view->OnPlaybackTimer();
    EXPECT_EQ(doc->GetTime(), 0.0);
    EXPECT_TRUE(doc->IsPlaying());
    ASSERT_TRUE(Send(cmd::kPlayStop));
}

TEST_F(PlaybackTest, AFrameRateOfZeroDoesNotDivideByZero) {
    OpenAnimatedSquare();
    doc->GetAnimationParameters().framesPerSecond = 0;
    doc->SetTime(0.0);
    ASSERT_TRUE(Send(cmd::kPlayStart));
    // A rate of 0 gives the same period as one frame per second would.
    EXPECT_EQ(view->GetPlaybackPeriod(), 1000);
    ASSERT_TRUE(Send(cmd::kPlayStop));
}

TEST_F(PlaybackTest, TheStatusPaneShowsTheMousePosition) {
    OpenAnimatedSquare();
    guitest::MoveMouse(Window(), ToWindow(0.125, -0.25));
    guitest::PumpUntilIdle();
    const guitest::CommandState pane = Query(cmd::kStatusSize);
    // Only the start of the x value is compared, so any further digits of 0.125 do not matter.
    EXPECT_TRUE(pane.text.StartsWith(" X: 0.12")) << pane.text;
    EXPECT_TRUE(pane.text.Contains("   Y: -0.25")) << pane.text;
}

using BarTest = ObjectEditorTest;

TEST_F(BarTest, TheButtonsAndTheSidesBoxSitAtTheirPositionsAfterASize) {
    ASSERT_NE(OpenObjectEditor(), nullptr);
    CBezierToolbar* bar = frame->GetBezierToolbar();
    CBezierLatheToolbar* lathe = frame->GetLatheToolbar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(lathe, nullptr);
    // Pairs of command id and x position. Buttons are 32 wide, so a step of 32 puts two side by
    // side and a step of 40 leaves a gap of 8.
    const std::vector<std::pair<int, int>> bezier = {
        {57603, 4},  {9076, 44},  {9018, 76},  {9078, 108}, {8925, 140}, {9080, 180}, {9079, 212},
        {9081, 244}, {9077, 284}, {9245, 324}, {9246, 356}, {9247, 388}, {9248, 420}, {9249, 452},
        {9250, 492}, {11010, 628}, {9036, 668}, {10940, 700},
    };
    const std::vector<std::pair<int, int>> latheButtons = {
        {57603, 4},  {9076, 44},  {9018, 76},  {9078, 108}, {8925, 148},  {9080, 188}, {9079, 220},
        {9081, 252}, {9077, 284}, {888, 316},  {11010, 356}, {9036, 396}, {10940, 428},
    };
    for (auto [b, table] : {std::pair<CBezierBarBase*, const std::vector<std::pair<int, int>>*>{bar, &bezier},
                            {lathe, &latheButtons}}) {
        b->SetSize(800, 40);
        // Setting a size the bar already has need not cause a size event, so one is sent to make
        // sure the layout runs.
        b->SendSizeEvent();
        guitest::PumpUntilIdle();
        for (const auto& [command, x] : *table) {
            wxWindow* button = b->GetButton(command);
            ASSERT_NE(button, nullptr) << command;
            EXPECT_EQ(button->GetPosition(), wxPoint(x, 5)) << command;
            EXPECT_EQ(button->GetSize(), wxSize(32, 32)) << command;
        }
    }
    wxWindow* box = bar->GetSidesBox()->GetWindow();
    // The box is 80 wide and ends at 612, within the space between the buttons at 492 and 628.
    EXPECT_EQ(box->GetPosition(), wxPoint(532, 11));
    EXPECT_EQ(box->GetSize().x, 80);
    // The second argument picks the direction: horizontal gives the long side as width, vertical
    // as height, with a thickness of 40 either way.
    EXPECT_EQ(bar->CalcFixedLayout(false, true), wxSize(0x7FFF, 40));
    EXPECT_EQ(bar->CalcFixedLayout(false, false), wxSize(40, 0x7FFF));
}

TEST_F(BarTest, ASizeBeforeTheReadyFlagMovesNothing) {
    ASSERT_NE(OpenObjectEditor(), nullptr);
    // A bar whose creation has not finished: the base's part only.
    struct Unready : CBezierToolbar {
        bool Start(wxWindow* parent) { return CreateBar(parent, 0, 8, 59999); }
    };
    auto* bar = new Unready;
    ASSERT_TRUE(bar->Start(frame));
    wxWindow* button = bar->GetButton(9245);
    ASSERT_NE(button, nullptr);
    // Taken after creation and compared after the size calls that lay out a finished bar in the
    // test above.
    const wxPoint before = button->GetPosition();
    bar->SetSize(800, 40);
    bar->SendSizeEvent();
    guitest::PumpUntilIdle();
    EXPECT_EQ(button->GetPosition(), before);
    bar->Destroy();
    guitest::PumpUntilIdle();
}

TEST_F(BarTest, TheDynamicLayoutCountsColumnsOfTheDockedLength) {
    ASSERT_NE(OpenObjectEditor(), nullptr);
    CBezierToolbar* bar = frame->GetBezierToolbar();
    struct Case {
        int length, height;
    };
    // The heights fit 18 buttons of 32 with 8 to spare: (200 - 8) / 32 gives 6 columns and 3 rows,
    // 3 * 32 + 8 = 104; (100 - 8) / 32 gives 2 columns and 9 rows, 9 * 32 + 8 = 296.
    for (const Case c : {Case{200, 104}, Case{100, 296}}) {
        // The docked length has to be set first, as the layout works from it; the new height is
        // then stored back in place of 40.
        bar->SetDockedSize(true, wxSize(c.length, 40));
        EXPECT_EQ(bar->CalcDynamicLayout(0, CAppControlBar::kLayoutHorzDock), wxSize(c.length, c.height));
        EXPECT_EQ(bar->GetDockedSize(true).y, c.height);
    }
    // A commit and a given length go to the base.
    EXPECT_EQ(bar->CalcDynamicLayout(0, CAppControlBar::kLayoutHorzDock | CAppControlBar::kLayoutCommit),
              bar->CAppControlBar::CalcDynamicLayout(0, CAppControlBar::kLayoutHorzDock | CAppControlBar::kLayoutCommit));
}

TEST_F(BarTest, AClickOnAShapeButtonBuildsTheShape) {
    ASSERT_NE(OpenObjectEditor(), nullptr);
    wxWindow* button = frame->GetBezierToolbar()->GetButton(cmd::kShapeStar);
    ASSERT_NE(button, nullptr);
    // The click goes to a place on the screen, so the button has to be visible first.
    ASSERT_TRUE(guitest::WaitUntilShown(button));
    // The centre of a button of 32 by 32.
    guitest::Click(button, wxPoint(16, 16));
    guitest::PumpUntilIdle();
    // An ASSERT, because PathAt(0) needs a path to exist.
    ASSERT_EQ(PathCount(), 1);
    EXPECT_EQ(PathAt(0)->GetPointCount(), 10);
}

} // namespace
