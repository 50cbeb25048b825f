// Playback in the animation views with a clock this test drives: frame and seconds modes, both
// directions, loop, the enabling of the transport commands and the stop before an undo; bevel sets
// dropped on extrusions.
#include "app/CAppAnimationView.h"

#include "tests/app/AppViewTestSupport.h"

#include "app/AppClipboard.h"
#include "app/AppMessages.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "geometry/CExtrusionObject.h"
#include "tests/support/gui/Scripts.h"

#include <wx/dataobj.h>

#include <cmath>
#include <vector>

namespace {

using namespace viewtest;

class PlaybackTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        AddSphere(doc->GetScene(), Spheres()[0]);
        view = dynamic_cast<CAppAnimationView*>(doc->GetView(0));
        ASSERT_NE(view, nullptr);
        previousClock = CAppAnimationView::SetTickClock([this] { return now; });
        savedRate = app->GetPreferences().frameRate;
    }
    void TearDown() override {
        if (view != nullptr && doc != nullptr && doc->IsPlaying())
            view->Stop();
        CAppAnimationView::SetTickClock(previousClock);
        if (app != nullptr)
            app->GetPreferences().frameRate = savedRate;
        ViewTest::TearDown();
    }
    void Animation(double length, uint32_t flags, uint32_t rate = 10) {
        CAnimationParameters& a = doc->GetAnimationParameters();
        a.length = length;
        a.flags = flags;
        a.framesPerSecond = rate;
    }
    // The times the steps give until playback stops (at most limit steps).
    std::vector<double> PlayedTimes(int limit) {
        std::vector<double> times;
        for (int i = 0; i < limit && doc->IsPlaying(); ++i) {
            view->PlaybackStep();
            times.push_back(doc->GetTime());
        }
        return times;
    }

    CAppDoc* doc = nullptr;
    CAppAnimationView* view = nullptr;
    double now = 1000.0;
    CAppAnimationView::TickClock previousClock;
    int savedRate = 0;
};

constexpr uint32_t kLoop = 0x2;
constexpr uint32_t kReverse = 0x4;
constexpr uint32_t kSeconds = CAnimationParameters::kTimeInSeconds;

TEST_F(PlaybackTest, TenFramesForwardFromTheLastRestartAtZeroAndStopAfterTheLast) {
    Animation(10, 0);
    ASSERT_EQ(doc->GetAnimationParameters().GetFrameCount(), 11.0);
    // The frame count of a non-looping scene is its length + 1: frames 0 to 10.
    doc->SetTime(10.0);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kPlayStart));
    ASSERT_TRUE(doc->IsPlaying());
    EXPECT_TRUE(view->IsTimerRunning());
    EXPECT_EQ(doc->GetTime(), 0.0);
    EXPECT_EQ(view->PlayInterval(), 100);
    EXPECT_TRUE(guitest::QueryCommand(frame, cmd::kPlayStop).enabled);
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kPlayStart).enabled);
    const std::vector<double> times = PlayedTimes(20);
    ASSERT_EQ(times.size(), 11u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(times[size_t(i)], i + 1.0);
    EXPECT_FALSE(doc->IsPlaying());
    EXPECT_FALSE(view->IsTimerRunning());
}

TEST_F(PlaybackTest, ReverseWithLoopGoesFromZeroToTheLastFrame) {
    Animation(10, kLoop | kReverse);
    const double end = doc->GetAnimationParameters().GetFrameCount();
    doc->SetTime(1.0);
    view->Play();
    ASSERT_TRUE(doc->IsPlaying());
    EXPECT_EQ(PlayedTimes(3), (std::vector<double>{0.0, end - 1.0, end - 2.0}));
    EXPECT_TRUE(doc->IsPlaying());
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kPlayStop));
    EXPECT_FALSE(doc->IsPlaying());
}

TEST_F(PlaybackTest, SecondsWithLoopPlayTheElapsedTimeModuloTheLength) {
    app->GetPreferences().frameRate = 25;
    Animation(2.0, kLoop | kSeconds);
    doc->SetTime(0.0);
    view->Play();
    ASSERT_TRUE(doc->IsPlaying());
    EXPECT_EQ(view->PlayInterval(), 40);
    for (const double elapsed : {0.37, 1.99, 2.5, 7.25}) {
        now = 1000.0 + elapsed * 1000.0;
        view->PlaybackStep();
        EXPECT_NEAR(doc->GetTime(), std::fmod(elapsed, 2.0), 1e-9) << elapsed;
    }
    // Without loop the end stops playback there.
    view->Stop();
    Animation(2.0, kSeconds);
    doc->SetTime(0.0);
    now = 0.0;
    view->Play();
    now = 2500.0;
    view->PlaybackStep();
    EXPECT_EQ(doc->GetTime(), 2.0);
    EXPECT_FALSE(doc->IsPlaying());
}

TEST_F(PlaybackTest, PlayStaysDisabledForAnEmptyLengthOrANullRate) {
    struct Case {
        double length;
        uint32_t flags;
        uint32_t rate;
        int preferenceRate;
        bool enabled;
    };
    for (const Case c : {Case{10, 0, 10, 10, true}, Case{0.000001, 0, 10, 10, false}, Case{10, 0, 0, 10, false},
                         Case{5, kSeconds, 10, 0, false}, Case{5, kSeconds, 0, 30, true}}) {
        SCOPED_TRACE(c.length);
        Animation(c.length, c.flags, c.rate);
        app->GetPreferences().frameRate = c.preferenceRate;
        EXPECT_EQ(guitest::QueryCommand(frame, cmd::kPlayStart).enabled, c.enabled);
        guitest::SendCommand(frame, cmd::kPlayStart);
        EXPECT_EQ(doc->IsPlaying(), c.enabled);
        if (doc->IsPlaying())
            view->Stop();
    }
}

TEST_F(PlaybackTest, StepsFollowThePlayDirectionAndUndoStopsPlaybackFirst) {
    Animation(10, 0);
    doc->SetTime(4.0);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kNextFrame));
    EXPECT_EQ(doc->GetTime(), 5.0);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kPreviousFrame));
    EXPECT_EQ(doc->GetTime(), 4.0);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kGoToEnd));
    EXPECT_EQ(doc->GetTime(), 10.0);
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kGoToEnd).enabled);
    Animation(10, kReverse);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kNextFrame));
    EXPECT_EQ(doc->GetTime(), 9.0);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kGoToStart));
    EXPECT_EQ(doc->GetTime(), 10.0);
    // Loop toggles the flag and its check.
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kLoopMode).checked);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kLoopMode));
    EXPECT_TRUE(guitest::QueryCommand(frame, cmd::kLoopMode).checked);
    // An undo stops a running playback before it undoes.
    doc->SetTime(0.0);
    view->Play();
    ASSERT_TRUE(doc->IsPlaying());
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kLoopMode).enabled);
    C3DObject* sphere = doc->GetScene()->GetChildAt(0);
    const CVector before = sphere->GetPathPosition();
    BeginUndoStepById(6033);
    sphere->SetPathPosition(before + CVector(1, 0, 0));
    UndoManager::EndStep();
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    EXPECT_EQ(sphere->GetPathPosition(), before);
    EXPECT_FALSE(doc->IsPlaying());
    EXPECT_FALSE(view->IsTimerRunning());
}

// Bevel sets dropped from the gallery on the animation view land on extrusions.
class AnimationDropTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterGalleryClipboardFormats();
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        view = dynamic_cast<CAppAnimationView*>(doc->GetView(0));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kNewText));
        text = dynamic_cast<CExtrusionObject*>(doc->GetSelectedObject());
        ASSERT_NE(text, nullptr);
        doc->SelectObject(nullptr, 1, 0);
        DrawViews(doc);
        const CVector lo = text->GetBoundingBox().GetMin(), hi = text->GetBoundingBox().GetMax();
        const CVector c = ProjectInView(view, (lo + hi) * 0.5);
        int surface = -1;
        for (int dx : {0, 3, -3, 6, -6})
            if (view->PickForDrop(int(c.x) + dx, int(c.y), surface) == text) {
                onText = wxPoint(int(c.x) + dx, int(c.y));
                break;
            }
        ASSERT_NE(onText, wxDefaultPosition);
    }
    void Drop(uint32_t index, const wxPoint& at) {
        wxCustomDataObject data(GetClipboardFormat(kFormatBevelSet));
        const std::vector<uint8_t> block = BuildBevelBlock("Bevel", index);
        data.SetData(block.size(), block.data());
        view->OnDragEnter(&data, 0, at);
        const wxDragResult effect = view->OnDragOver(&data, 0, at);
        EXPECT_FALSE(view->OnDrop(&data, effect, at));
    }

    CAppDoc* doc = nullptr;
    CAppAnimationView* view = nullptr;
    CExtrusionObject* text = nullptr;
    wxPoint onText = wxDefaultPosition;
};

TEST_F(AnimationDropTest, ABevelSetChangesTheExtrusionsStyleInOneStep) {
    const uint32_t before = text->GetBevelStyle();
    const uint32_t other = before == 3 ? 2 : 3;
    wxCustomDataObject data(GetClipboardFormat(kFormatBevelSet));
    const std::vector<uint8_t> block = BuildBevelBlock("Bevel", other);
    data.SetData(block.size(), block.data());
    EXPECT_EQ(view->OnDragOver(&data, 0, onText), wxDragCopy);
    EXPECT_EQ(view->OnDragOver(&data, 0, wxPoint(4, 4)), wxDragNone);
    view->OnDragLeave();
    const int steps = doc->GetUndoStack().GetStepCount();
    Drop(other, onText);
    EXPECT_EQ(text->GetBevelStyle(), other);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps + 1);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    EXPECT_EQ(text->GetBevelStyle(), before);
}

TEST_F(AnimationDropTest, BadBevelBlocksAndLockedTargetsChangeNothing) {
    const uint32_t before = text->GetBevelStyle();
    const uint32_t other = before == 3 ? 2 : 3;
    const int steps = doc->GetUndoStack().GetStepCount();
    // An index outside the styles, no bevel, and empty space.
    Drop(9, onText);
    Drop(0xFFFFFFFF, onText);
    Drop(other, wxPoint(4, 4));
    {
        wxCustomDataObject data(GetClipboardFormat(kFormatBevelSet));
        const std::vector<uint8_t> block = BuildBevelBlock("Bevel", other);
        data.SetData(block.size() - 3, block.data());
        EXPECT_FALSE(view->OnDrop(&data, wxDragCopy, onText));
    }
    EXPECT_EQ(text->GetBevelStyle(), before);
    text->SetObjectFlagBits(C3DObject::kLocked);
    guitest::BeepCounter beeps;
    Drop(other, onText);
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_EQ(text->GetBevelStyle(), before);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps);
    text->ClearObjectFlagBits(C3DObject::kLocked);
}

} // namespace
