// The preview thumbnail window: stepping and animating an object's preview frames, the timer's
// interval, the fitted picture on the screen, clicks with the focus, the stop message, drags, the
// tool tip, wheel turns and the references it holds.

#include "pages/CPreviewWindow.h"

#include "app/AppClipboard.h"
#include "movie/KTMemoryDIB.h"
#include "pages/KTControlDrawing.h"
#include "scene/C3DObject.h"
#include "scene/CAnimationParameters.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/gui/StopActivityCounter.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using pagestest::Rgb;

// An object whose preview frames are plain colours of given sizes; it records the frames asked for.
class FrameStrip : public C3DObject {
public:
    struct Frame {
        int width, height;
        Rgb colour;
    };
    // The initializer moves the parameter frames into the member of the same name. A non-null
    // deleted must point at a flag that outlives the object, since the destructor writes to it.
    explicit FrameStrip(std::vector<Frame> frames, uint32_t handle = 0, bool* deleted = nullptr)
        : frames(std::move(frames)), handle(handle), m_deleted(deleted) {}
    ~FrameStrip() override {
        if (m_deleted != nullptr)
            *m_deleted = true;
    }
    uint32_t GetPreviewHandle() override { return handle; }
    uint32_t GetPreviewFrameCount() override { return uint32_t(frames.size()); }
    KTMemoryDIB* GetCurrentPreviewImage(uint32_t n) override {
        // Recorded before the empty check, so a request to a strip without frames counts too, and
        // the tests can prove that nothing was asked.
        requests.push_back(n);
        if (frames.empty())
            return nullptr;
        // A number past the end gives the last frame: with 3 frames, 7 gives frame 2. The size
        // minus one is why the empty case has to return first.
        const Frame& frame = frames[std::min<size_t>(n, frames.size() - 1)];
        auto* image = new KTMemoryDIB;
        image->Create(frame.width, frame.height, 24);
        for (int row = 0; row < frame.height; ++row) {
            uint8_t* line = image->GetScanLine(row);
            for (int column = 0; column < frame.width; ++column) {
                line[3 * column] = uint8_t(frame.colour.b);
                line[3 * column + 1] = uint8_t(frame.colour.g);
                line[3 * column + 2] = uint8_t(frame.colour.r);
            }
        }
        // Each call makes a new image and keeps no pointer to it, so the caller has to take it
        // over.
        return image;
    }

    std::vector<Frame> frames;
    uint32_t handle;
    std::vector<uint32_t> requests;

private:
    bool* m_deleted;
};

// Red tells the frames apart, in steps of 40 wrapped into a byte: frame 3 has 120, frame 7 has 280
// - 256 = 24.
std::vector<FrameStrip::Frame> Frames(int count, int width = 16, int height = 16) {
    std::vector<FrameStrip::Frame> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back({width, height, {40 * i % 256, 200, 90}});
    return frames;
}

// The program's frame rate, which objects without a movie give as their preview rate, for a while.
class ProgramFrameRate {
public:
    // The old rate is read before the body sets the new one. The destructor puts it back even when
    // an ASSERT leaves the test early, so the rate does not leak into later tests.
    explicit ProgramFrameRate(uint32_t rate) : m_kept(GetAnimationFrameRate()) {
        SetAnimationFrameRate(rate);
    }
    ~ProgramFrameRate() { SetAnimationFrameRate(m_kept); }

private:
    uint32_t m_kept;
};

// Each test gets a window with a client area of 60 by 60 and shows it strips, which the fixture
// owns if they come from Strip. Tick plays the timer's periods, so an animation can be followed
// frame by frame without waiting.
class PreviewWindowTest : public pagestest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_window = Make(new CPreviewWindow);
    }
    template <class Window> Window* Make(Window* window, wxPoint at = wxPoint(20, 20)) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return the window. The client size is set separately, since a border would take its
        // share of the rectangle, and the pixel checks count on exactly 60 by 60.
        EXPECT_TRUE(window->Create(nullptr, 0, wxRect(at, wxSize(60, 60)), m_panel, 9050));
        window->SetClientSize(60, 60);
        guitest::PumpUntilIdle();
        return window;
    }
    // An object that outlives the windows of the test.
    FrameStrip& Strip(std::vector<FrameStrip::Frame> frames, uint32_t handle = 0) {
        m_strips.push_back(std::make_unique<FrameStrip>(std::move(frames), handle));
        return *m_strips.back();
    }
    // One step of timer 100, as its period ending would bring it.
    void Tick(CPreviewWindow* window) {
        // wxTimerEvent wants a non-const timer while the getter gives a const one. ProcessEvent
        // runs the handler before it returns, so the new frame can be checked at once.
        wxTimerEvent tick(const_cast<wxTimer&>(window->GetAnimationTimer()));
        window->GetEventHandler()->ProcessEvent(tick);
    }
    void ClickWindow(CPreviewWindow* window, wxPoint at = wxPoint(30, 30)) {
        guitest::Click(window, at);
        guitest::PumpUntilIdle();
        RestPointer();
    }

    // Held by pointer so that a reference from Strip stays valid when the vector grows.
    std::vector<std::unique_ptr<FrameStrip>> m_strips;
    CPreviewWindow* m_window = nullptr;
};

TEST_F(PreviewWindowTest, SteppingWrapsForwardStopsAtZeroBackAndNeedsTwoFrames) {
    FrameStrip& strip = Strip(Frames(3));
    m_window->SetObject(&strip, false);
    EXPECT_EQ(m_window->GetFrameCount(), 3u);
    EXPECT_EQ(strip.GetPreviewStill(), 1u);
    // With three frames, forward runs 1, 2, 0, while back from 0 stays on 0 and does not wrap to
    // 2.
    const struct {
        bool next;
        int frame;
    } steps[] = {{true, 1}, {true, 2}, {true, 0}, {false, 0}, {false, 0}, {true, 1}, {false, 0}};
    for (const auto& step : steps) {
        const size_t asked = strip.requests.size();
        step.next ? m_window->ShowNextFrame() : m_window->ShowPreviousFrame();
        EXPECT_EQ(m_window->GetCurrentFrame(), step.frame);
        // Every step repaints its frame, also one that stays on frame 0.
        ASSERT_EQ(strip.requests.size(), asked + 1);
        EXPECT_EQ(strip.requests.back(), uint32_t(step.frame));
    }

    FrameStrip& one = Strip(Frames(1));
    FrameStrip& none = Strip({});
    for (FrameStrip* object : {&one, &none}) {
        m_window->SetObject(object, false);
        // Counted after SetObject, which may ask for a frame itself, so that only the calls below
        // are measured.
        const size_t asked = object->requests.size();
        m_window->ShowNextFrame();
        m_window->ShowPreviousFrame();
        m_window->StartAnimation();
        EXPECT_EQ(m_window->GetCurrentFrame(), 0);
        EXPECT_EQ(object->requests.size(), asked);
        EXPECT_FALSE(m_window->IsAnimating());
        EXPECT_FALSE(m_window->GetAnimationTimer().IsRunning());
    }
    m_window->SetObject(nullptr, false);
    m_window->ShowNextFrame();
    EXPECT_EQ(m_window->GetCurrentFrame(), 0);
    EXPECT_EQ(m_window->GetObject(), nullptr);
}

TEST_F(PreviewWindowTest, AnimationStepsOnTheTimerAndSteppingReturnsToTheStartFrameFirst) {
    ProgramFrameRate rate(25);
    // The handle is 1 and the window opens on that frame, so one step forward lands on 2.
    FrameStrip& strip = Strip(Frames(5), 1);
    m_window->SetObject(&strip, false);
    m_window->ShowNextFrame();
    ASSERT_EQ(m_window->GetCurrentFrame(), 2);

    m_window->StartAnimation();
    EXPECT_TRUE(m_window->IsAnimating());
    EXPECT_TRUE(m_window->GetAnimationTimer().IsRunning());
    EXPECT_EQ(m_window->GetAnimationTimer().GetId(), CPreviewWindow::kTimerId);
    EXPECT_EQ(m_window->GetAnimationTimer().GetInterval(), 40);
    // The start frame is the object's own current frame.
    EXPECT_EQ(m_window->GetStartFrame(), 1);
    // The ticks go on from the shown frame 2, not from the start frame 1, and wrap after 4. The
    // object's still flag reads 0 while the animation runs.
    for (int frame : {3, 4, 0, 1}) {
        Tick(m_window);
        EXPECT_EQ(m_window->GetCurrentFrame(), frame);
        EXPECT_EQ(strip.GetPreviewStill(), 0u);
    }
    m_window->ShowNextFrame();
    EXPECT_FALSE(m_window->IsAnimating());
    EXPECT_FALSE(m_window->GetAnimationTimer().IsRunning());
    EXPECT_EQ(strip.GetPreviewStill(), 1u);
    EXPECT_EQ(m_window->GetCurrentFrame(), 2);

    m_window->StartAnimation();
    Tick(m_window);
    // The tick took the frame from 2 to 3. Stepping back returns to the start frame 1 and then
    // moves to 0; counting from the shown frame would have given 2.
    m_window->ShowPreviousFrame();
    EXPECT_FALSE(m_window->IsAnimating());
    EXPECT_EQ(m_window->GetCurrentFrame(), 0);
}

TEST_F(PreviewWindowTest, TheIntervalComesFromTheRateOrTheFrameCountAndIsNeverBelowOneMillisecond) {
    // A rate gives 1000 / rate, so 7 gives 142. Without a rate the frame count gives 2000 /
    // frames, so 3 gives 666. A quotient of 0, as from 1000 / 5000, is raised to 1; the interval
    // is 0 only when both inputs are.
    const struct {
        uint32_t rate, frames;
        int interval;
    } rules[] = {{25, 8, 40},  {0, 8, 250},         {0, 3, 666},    {7, 2, 142}, {0, 0, 0},
                 {5000, 8, 1}, {0xFFFFFFFFu, 8, 1}, {0, 100000, 1}, {1, 0, 1000}};
    for (const auto& rule : rules)
        EXPECT_EQ(CPreviewWindow::AnimationInterval(rule.rate, rule.frames), rule.interval)
            << "rate " << rule.rate << ", " << rule.frames << " frames";

    FrameStrip& strip = Strip(Frames(8));
    m_window->SetObject(&strip, false);
    for (uint32_t hostile : {5000u, 0xFFFFFFFFu}) {
        ProgramFrameRate rate(hostile);
        m_window->StartAnimation();
        EXPECT_EQ(m_window->GetAnimationTimer().GetInterval(), 1) << "rate " << hostile;
        m_window->StopAnimation();
    }
}

TEST_F(PreviewWindowTest, ResetShowsFrameZeroWithACountOfZeroSoNothingSteps) {
    ProgramFrameRate rate(25);
    FrameStrip& strip = Strip(Frames(4), 2);
    // 7 is neither the rest value 1 nor the running value 0, so a write of either by the window
    // would show.
    strip.SetPreviewStill(7);
    m_window->SetObject(&strip, true);
    // The count of 0, in spite of four frames, is what blocks stepping and animation below. The
    // shown frame is 0 although the handle is 2.
    EXPECT_EQ(m_window->GetFrameCount(), 0u);
    EXPECT_EQ(m_window->GetCurrentFrame(), 0);
    ASSERT_FALSE(strip.requests.empty());
    EXPECT_EQ(strip.requests.back(), 0u);
    EXPECT_EQ(strip.GetPreviewStill(), 7u);
    m_window->ShowNextFrame();
    m_window->StartAnimation();
    EXPECT_EQ(m_window->GetCurrentFrame(), 0);
    EXPECT_FALSE(m_window->IsAnimating());

    // At a time: truncated toward zero, kept on the object's frames, the still flag untouched.
    const struct {
        // NaN has no defined conversion to an integer, so it has to be caught before the time is
        // truncated; the row expects frame 0.
        double time;
        int frame;
    } times[] = {{2.7, 2}, {0.9, 0}, {-3.5, 0}, {99.0, 3}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& t : times) {
        m_window->SetObjectAtTime(&strip, t.time, false);
        EXPECT_EQ(m_window->GetCurrentFrame(), t.frame) << "time " << t.time;
        EXPECT_EQ(m_window->GetFrameCount(), 4u);
    }
    EXPECT_EQ(strip.GetPreviewStill(), 7u);
    m_window->SetObjectAtTime(&strip, 3.0, true);
    EXPECT_EQ(m_window->GetFrameCount(), 0u);
    EXPECT_EQ(m_window->GetCurrentFrame(), 0);
}

TEST_F(PreviewWindowTest, TheFrameIsFittedAndCentredOnTheButtonFace) {
    const Rgb face{SysColour(wxSYS_COLOUR_BTNFACE).Red(), SysColour(wxSYS_COLOUR_BTNFACE).Green(),
                   SysColour(wxSYS_COLOUR_BTNFACE).Blue()};
    const Rgb red{200, 30, 40};
    // The frame is scaled to fit and centred: 100 by 50 shrinks by 0.6 to 60 by 30 and starts at
    // (60 - 30) / 2 = 15. The 6 by 600 frame would be 0.6 wide, yet keeps one pixel column, at (60
    // - 1) / 2 = 29.
    const struct {
        int width, height;
        wxRect covered;
        const char* picture;
    } cases[] = {
        {100, 50, wxRect(0, 15, 60, 30), "preview/wide_frame.png"},
        {50, 100, wxRect(15, 0, 30, 60), "preview/tall_frame.png"},
        {60, 60, wxRect(0, 0, 60, 60), "preview/square_frame.png"},
        {6, 600, wxRect(29, 0, 1, 60), "preview/thin_frame.png"},
    };
    for (const auto& c : cases) {
        FrameStrip& strip = Strip({{c.width, c.height, red}});
        m_window->SetObject(&strip, false);
        const wxImage shot = guitest::ScreenShot(m_window);
        guitest::SavePicture(shot, c.picture);
        ASSERT_EQ(shot.GetWidth(), 60);
        ASSERT_EQ(shot.GetHeight(), 60);
        int wrong = 0;
        // The theme rounds the sunken edge over the client area's corners.
        const auto corner = [](int x, int y) { return (x < 4 || x > 55) && (y < 4 || y > 55); };
        // The count comes last in the condition, so each wrong pixel raises it, but just the first
        // three are reported.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                if (!corner(x, y) &&
                    !pagestest::Near(pagestest::PixelAt(shot, x, y), c.covered.Contains(x, y) ? red : face,
                                     2) &&
                    ++wrong < 4)
                    ADD_FAILURE() << "(" << x << ", " << y << ") is "
                                  << pagestest::Describe(pagestest::PixelAt(shot, x, y));
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " frame";
        // After the last case this leaves the window empty, which the shot below the loop depends
        // on.
        m_window->SetObject(nullptr, false);
    }
    const wxImage empty = guitest::ScreenShot(m_window);
    guitest::SavePicture(empty, "preview/no_object.png");
    EXPECT_TRUE(pagestest::Near(pagestest::PixelAt(empty, 30, 30), face, 2));
}

TEST_F(PreviewWindowTest, ClicksAlternateTheAnimationAndEachAsksTheMainWindowToStop) {
    // The stop message is meant for the application's main window, so the test's frame has to be
    // the top window while the counter listens. The end of the test takes that back.
    wxTheApp->SetTopWindow(m_frame);
    auto* counter = new guitest::StopActivityCounter(m_panel);
    counter->SetSize(300, 200, 40, 40);
    ProgramFrameRate rate(25);
    FrameStrip& strip = Strip(Frames(4));
    m_window->SetObject(&strip, false);

    // Without the flag a click only sends the stop message.
    ClickWindow(m_window);
    EXPECT_FALSE(m_window->IsAnimating());
    EXPECT_EQ(counter->count, 1);

    m_window->SetAnimateWhileFocused(true);
    for (bool animating : {true, false, true, false}) {
        ClickWindow(m_window);
        EXPECT_EQ(m_window->IsAnimating(), animating);
        EXPECT_EQ(m_window->GetAnimationTimer().IsRunning(), animating);
    }
    EXPECT_EQ(counter->count, 5);

    // The focus alone starts and stops it too.
    ASSERT_TRUE(guitest::FocusWindow(m_window));
    EXPECT_TRUE(m_window->IsAnimating());
    wxWindow* other = new wxPanel(m_panel, wxID_ANY, wxPoint(300, 260), wxSize(40, 40));
    ASSERT_TRUE(guitest::FocusWindow(other));
    EXPECT_FALSE(m_window->IsAnimating());
    // Losing the focus also returns to the start frame, which is 0 for a strip with handle 0.
    EXPECT_EQ(m_window->GetCurrentFrame(), 0);
    wxTheApp->SetTopWindow(nullptr);
}

// Overrides BeginDrag to note where a drag would begin, so no real drag starts that could hold up
// the test.
class DragCell : public CPreviewWindow {
public:
    void BeginDrag(int x, int y) override { starts.push_back(wxPoint(x, y)); }
    std::vector<wxPoint> starts;
};

TEST_F(PreviewWindowTest, AClickStartsADragOnlyWithADragFormat) {
    auto* cell = Make(new DragCell, wxPoint(120, 20));
    FrameStrip& strip = Strip(Frames(2));
    cell->SetObject(&strip, false);
    ClickWindow(cell, wxPoint(10, 20));
    EXPECT_TRUE(cell->starts.empty());
    cell->SetDragFormat(GetClipboardFormat(kFormatAnimationSet));
    EXPECT_EQ(cell->GetDragFormat(), GetClipboardFormat(kFormatAnimationSet));
    ClickWindow(cell, wxPoint(10, 20));
    ASSERT_EQ(cell->starts.size(), 1u);
    EXPECT_EQ(cell->starts[0], wxPoint(10, 20));
}

TEST_F(PreviewWindowTest, TheToolTipIsTheObjectsDescription) {
    FrameStrip& strip = Strip(Frames(2));
    strip.SetDescription("Red marble");
    m_window->SetObject(&strip, false);
    ASSERT_NE(m_window->GetToolTip(), nullptr);
    EXPECT_EQ(m_window->GetToolTip()->GetTip(), "Red marble");

    // A description changed while the object is shown is the tip when the pointer comes.
    strip.SetDescription("Polished \xC3\xA9"
                         "b\xC3\xA8ne");
    guitest::MoveMouse(m_window, wxPoint(30, 30));
    guitest::PumpUntilIdle();
    ASSERT_NE(m_window->GetToolTip(), nullptr);
    // The literal is split after the A9 escape because b is a hex digit and would be read as part
    // of it.
    EXPECT_EQ(m_window->GetToolTip()->GetTip(), wxString::FromUTF8("Polished \xC3\xA9"
                                                                   "b\xC3\xA8ne"));
    RestPointer();

    strip.SetDescription(std::string(100, 'x').c_str());
    m_window->SetObject(&strip, false);
    EXPECT_EQ(m_window->GetToolTipText(), wxString(79, 'x'));
    m_window->SetObject(nullptr, false);
    EXPECT_EQ(m_window->GetToolTip(), nullptr);
    EXPECT_TRUE(m_window->GetToolTipText().empty());
}

TEST_F(PreviewWindowTest, WheelTurnsGoToTheParentAtTheSameScreenPoint) {
    std::vector<wxMouseEvent> turns;
    m_panel->Bind(wxEVT_MOUSEWHEEL, [&](wxMouseEvent& event) { turns.push_back(event); });
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetPosition(wxPoint(5, 7));
    // wxMouseEvent has no setter for the rotation, so its public members are set directly; -120
    // with a delta of 120 is one notch.
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.SetEventObject(m_window);
    m_window->GetEventHandler()->ProcessEvent(wheel);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].GetEventObject(), m_panel);
    EXPECT_EQ(turns[0].GetWheelRotation(), -120);
    // The point is carried over the screen: (5, 7) in the window becomes the same spot counted
    // from the panel's corner.
    EXPECT_EQ(turns[0].GetPosition(), m_panel->ScreenToClient(m_window->ClientToScreen(wxPoint(5, 7))));
}

TEST_F(PreviewWindowTest, TheWindowHoldsOneReferenceAndLeavesTheObjectAtRestWhenItGoes) {
    bool deleted = false;
    // Not made by Strip, since the window's release deletes this one and a unique_ptr would delete
    // it again.
    auto* managed = new FrameStrip(Frames(2), 0, &deleted);
    managed->EnableUndo();
    m_window->SetObject(managed, false);
    EXPECT_EQ(managed->GetRefCount(), 1);
    EXPECT_EQ(m_window->GetObject(), managed);
    // Setting the same object again must not let the count fall to 0 on the way, or the object
    // would be deleted while it is being set.
    m_window->SetObject(managed, true);
    EXPECT_EQ(managed->GetRefCount(), 1);
    m_window->SetObject(nullptr, false);
    EXPECT_TRUE(deleted);

    ProgramFrameRate rate(25);
    FrameStrip& strip = Strip(Frames(3), 1);
    m_window->SetObject(&strip, false);
    m_window->StartAnimation();
    Tick(m_window);
    ASSERT_EQ(strip.GetPreviewStill(), 0u);
    // The window goes in the middle of an animation, so its end has to put the still flag back to
    // 1 and release its reference. The strip belongs to the fixture and can still be read at a
    // count of 0.
    m_window->Destroy();
    m_window = nullptr;
    guitest::PumpUntilIdle();
    EXPECT_EQ(strip.GetPreviewStill(), 1u);
    EXPECT_EQ(strip.GetRefCount(), 0);

    // A new object stops the animation of the one before.
    auto* window = Make(new CPreviewWindow);
    FrameStrip& first = Strip(Frames(3), 1);
    FrameStrip& second = Strip(Frames(3));
    window->SetObject(&first, false);
    window->StartAnimation();
    Tick(window);
    // The switch comes while the first strip is running with its flag at 0, so SetObject has to
    // stop the timer and put that strip at rest before letting it go.
    window->SetObject(&second, false);
    EXPECT_FALSE(window->IsAnimating());
    EXPECT_FALSE(window->GetAnimationTimer().IsRunning());
    EXPECT_EQ(first.GetPreviewStill(), 1u);
    EXPECT_EQ(first.GetRefCount(), 0);
    window->Destroy();
}

} // namespace
