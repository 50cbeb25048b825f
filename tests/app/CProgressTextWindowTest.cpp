// The progress display: the window's layout and painting, its Cancel button, texts and positions sent
// from other threads, and the document's progress protocol through the main frame's status bar.

#include "app/CEditStatusBar.h"
#include "app/CProgressTextWindow.h"
#include "app/AppResources.h"
#include "platform/Event.h"
#include "platform/ResourceModule.h"
#include "tests/app/AppDocTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using doctest::StartedProgram;
using namespace std::chrono_literals;

// The window's strings come from the resource library.
class ProgressTextWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp and googletest then skips the test body, so no window is
    // created without its strings. The library has to be registered before the first window is
    // made.
    void SetUp() override {
        std::string error;
        platform::ResourceModule* library = platform::ResourceLibrary(&error);
        ASSERT_NE(library, nullptr) << error;
        SetAppInstance(library);
    }
};

// A shown frame holding one progress window at (0, 0).
class WindowHost {
public:
    // EXPECT is used because googletest's ASSERT macros return from the function, which a
    // constructor does not allow. The frame is 900 wide so that the window, which grows with its
    // texts, has room beyond its initial 300.
    explicit WindowHost(int height) {
        m_frame = new wxFrame(nullptr, wxID_ANY, "progress", wxPoint(60, 60), wxSize(900, 120));
        m_panel = new wxPanel(m_frame);
        m_window = new CProgressTextWindow;
        EXPECT_TRUE(m_window->Create(m_panel, wxID_ANY, wxPoint(0, 0), wxSize(300, height)));
        m_window->SetRange(0, 100);
        m_frame->Show();
        guitest::WaitUntilShown(m_frame);
        guitest::PumpUntilIdle();
    }
    // Destroying the frame takes the panel and the progress window with it, so neither is deleted
    // here. wxWidgets defers the deletion of a top-level window to idle time; pumping lets it
    // happen before the next host opens its own frame.
    ~WindowHost() {
        m_frame->Destroy();
        guitest::PumpUntilIdle();
    }
    CProgressTextWindow* Window() const { return m_window; }

private:
    wxFrame* m_frame;
    wxPanel* m_panel;
    CProgressTextWindow* m_window;
};

// Measures with the window's own font, so the expected layout follows whatever font the machine
// supplies instead of fixed pixel counts.
int TextWidth(CProgressTextWindow* window, const wxString& text) {
    if (text.empty())
        return 0;
    wxClientDC dc(window);
    dc.SetFont(window->GetTextFont());
    return dc.GetTextExtent(text).GetWidth();
}

// From height 14 up, the bar stays 14 high and its top is half the spare height plus one: 20 gives
// (20 - 14) / 2 + 1 = 4, and 30 gives 9. Below that the bar shrinks to the client height and
// starts at 0, as the case of 10 shows.
TEST_F(ProgressTextWindowTest, BarAndButtonFollowTheClientHeight) {
    struct Case {
        int height;
        int barTop;
        int barHeight;
    };
    for (const Case& c : {Case{10, 0, 10}, Case{14, 1, 14}, Case{20, 4, 14}, Case{30, 9, 14}}) {
        SCOPED_TRACE(testing::Message() << "height " << c.height);
        WindowHost host(c.height);
        CProgressTextWindow* window = host.Window();
        // Null targets still show the button; there is just nothing for a click to write to.
        window->SetCancelTarget(nullptr, nullptr);
        guitest::PumpUntilIdle();
        // The expected rectangles are computed from the client height, so a border that took some
        // of it would make the checks below meaningless.
        ASSERT_EQ(window->GetClientSize().GetHeight(), c.height);
        const wxRect bar = window->GetBar()->GetRect();
        EXPECT_EQ(bar.y, c.barTop);
        EXPECT_EQ(bar.height, c.barHeight);
        EXPECT_EQ(bar.width, 200);
        EXPECT_EQ(window->GetCancelButton()->GetRect(), wxRect(0, 0, 100, c.height));
        EXPECT_EQ(window->GetCancelButton()->GetId(), 2);
        EXPECT_EQ(window->GetBar()->GetId(), 99);
    }
}

// The cases run on one window, so each also checks that the layout left by the previous one is
// fully replaced, shrinking as well as growing.
TEST_F(ProgressTextWindowTest, TextsSizeTheWindowAndPlaceTheBar) {
    WindowHost host(24);
    CProgressTextWindow* window = host.Window();
    EXPECT_FALSE(window->GetCancelButton()->IsShown()); // created hidden
    struct Case {
        bool button;
        const char* caption;
        const char* detail;
    };
    for (const Case& c : {Case{false, "Reading the scene", ""}, Case{false, "Writing", "frame 12 of 40"},
                          Case{true, "Rendering", ""}, Case{true, "Rendering frames", "3 left"}}) {
        SCOPED_TRACE(testing::Message()
                     << c.caption << " / " << c.detail << (c.button ? " with Cancel" : ""));
        if (c.button)
            window->SetCancelTarget(nullptr, nullptr);
        else
            window->ClearCancelTarget();
        // The detail goes in first and the caption last, so the width checked below is right only
        // if setting the caption also counts the detail already there.
        window->SetDetailText(c.detail);
        window->SetCaption(c.caption);
        const int caption = TextWidth(window, c.caption);
        const int detail = TextWidth(window, c.detail);
        // The 200-pixel bar is included in the constants. Without the button, 8 pixels precede the
        // bar besides the caption and 6 follow it besides the detail: 8 + 200 + 6 = 214. With the
        // button, 113 + 200 + 6 = 319.
        EXPECT_EQ(window->GetSize().GetWidth(), caption + detail + (c.button ? 319 : 214));
        EXPECT_EQ(window->GetBar()->GetPosition().x, caption + (c.button ? 113 : 8));
    }
    // Either text can be changed alone.
    window->SetCaption("Other");
    // "3 left" is what the last case above set, so reordering the cases changes this expectation.
    EXPECT_EQ(window->GetDetailText(), "3 left");
    // A null text is accepted and empties the detail.
    window->SetDetailText(nullptr);
    EXPECT_EQ(window->GetCaption(), "Other");
    EXPECT_EQ(window->GetDetailText(), "");
}

// The first column at or after from (and before to) whose pixels in the middle third of the rows (the
// letters' stems) differ from the background.
int FirstInk(const wxImage& image, int from, int to, const wxColour& background) {
    // At a height of 24 the scan covers rows 8 to 16 inclusive. Columns form the outer loop, so
    // the first hit is the leftmost one.
    const int top = image.GetHeight() / 3, bottom = image.GetHeight() * 2 / 3;
    for (int x = std::max(from, 0); x < std::min(to, image.GetWidth()); ++x)
        for (int y = top; y <= bottom; ++y) {
            // The three channel differences are added up, so a faint smoothed edge does not count
            // as ink: 40 in each channel gives 120 and is passed over, 41 in each gives 123 and is
            // taken.
            const int d = std::abs(image.GetRed(x, y) - background.Red()) +
                          std::abs(image.GetGreen(x, y) - background.Green()) +
                          std::abs(image.GetBlue(x, y) - background.Blue());
            if (d > 120)
                return x;
        }
    // No column qualified. The paint test relies on -1 to show that an area is blank.
    return -1;
}

// The window's picture once drawing has settled: two shots in a row alike.
wxImage SettledShot(wxWindow* window) {
    // Waits at most 40 rounds of 50 ms, about two seconds, and then returns the latest shot even
    // if the picture is still changing.
    wxImage last = guitest::ScreenShot(window);
    for (int i = 0; i < 40; ++i) {
        guitest::PumpFor(std::chrono::milliseconds(50));
        wxImage next = guitest::ScreenShot(window);
        // The sizes are compared first so that the byte comparison, at three bytes per pixel,
        // cannot run past the end of the older image.
        if (next.GetSize() == last.GetSize() &&
            std::equal(next.GetData(), next.GetData() + 3 * next.GetWidth() * next.GetHeight(),
                       last.GetData()))
            return next;
        last = next;
    }
    return last;
}

// An H has an upright stem at its left edge that crosses the scanned rows, so the first ink found
// lies close to where the text was placed.
TEST_F(ProgressTextWindowTest, PaintsTheCaptionAndTheDetailWhereTheRulesPutThem) {
    WindowHost host(24);
    CProgressTextWindow* window = host.Window();
    for (bool button : {false, true}) {
        SCOPED_TRACE(button ? "with Cancel" : "without Cancel");
        if (button)
            window->SetCancelTarget(nullptr, nullptr);
        else
            window->ClearCancelTarget();
        // The second pass inherits "HHHH" as the detail from the first, so it has to be emptied
        // before the area after the bar is checked for blankness.
        window->SetDetailText("");
        window->SetCaption("HHHH");
        guitest::PumpUntilIdle();
        wxImage shot = SettledShot(window);
        guitest::SavePicture(shot, button ? "progress_caption_cancel.png" : "progress_caption.png");
        const wxRect bar = window->GetBar()->GetRect();
        // The button's shadow may reach a few pixels beyond its rectangle.
        const int textStart = button ? 105 : 0;
        // Makes sure the bar lies clear of the start of the search, so that the column sampled for
        // the background does not fall to the left of the text.
        ASSERT_GT(bar.x, textStart + 2);
        // The background between the caption and the bar.
        const int gapX = bar.x - 2, middle = shot.GetHeight() / 2;
        const wxColour background(shot.GetRed(gapX, middle), shot.GetGreen(gapX, middle),
                                  shot.GetBlue(gapX, middle));
        const int ink = FirstInk(shot, textStart, bar.x, background);
        // The caption starts 4 pixels in without the button and at 107 with it, which is 7 pixels
        // past the button's 100.
        const int expected = button ? 107 : 4;
        EXPECT_GE(ink, expected);
        EXPECT_LE(ink, expected + 2); // the glyph's own side bearing
        // Nothing after the bar while the detail is empty.
        EXPECT_EQ(FirstInk(shot, bar.GetRight() + 2, shot.GetWidth(), background), -1);

        window->SetDetailText("HHHH");
        guitest::PumpUntilIdle();
        shot = SettledShot(window);
        guitest::SavePicture(shot, button ? "progress_detail_cancel.png" : "progress_detail.png");
        // The rectangle is read again after the new text, so the search starts from the bar's
        // current place and not from the one used for the caption.
        const wxRect moved = window->GetBar()->GetRect();
        const int detailInk = FirstInk(shot, moved.GetRight() + 2, shot.GetWidth(), background);
        // GetRight is the bar's last column, so adding 1 gives the first column after it, and the
        // detail starts 4 pixels further on. The upper limit again allows 2 pixels for the side
        // bearing.
        EXPECT_GE(detailInk, moved.GetRight() + 1 + 4);
        EXPECT_LE(detailInk, moved.GetRight() + 1 + 4 + 2);
    }
}

TEST_F(ProgressTextWindowTest, BindingCancelResetsTheTargetAndCancelSetsIt) {
    WindowHost host(24);
    CProgressTextWindow* window = host.Window();
    // The window keeps the addresses of these two locals, which go out of scope before the host
    // does. The flag starts at 1 so that the reset to 0 on binding can be seen.
    int flag = 1;
    platform::Event event(true, true);
    window->SetCancelTarget(&flag, &event);
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(event.IsSet());
    EXPECT_TRUE(window->GetCancelButton()->IsShown());
    // The click is handed straight to the button and handled before the call returns, so the
    // results can be checked at once without pumping or moving the mouse.
    wxCommandEvent click(wxEVT_BUTTON, CProgressTextWindow::kCancelId);
    click.SetEventObject(window->GetCancelButton());
    window->GetCancelButton()->ProcessWindowEvent(click);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(event.IsSet());
    // Unbound, Cancel touches nothing.
    window->ClearCancelTarget();
    EXPECT_FALSE(window->GetCancelButton()->IsShown());
    // Both are cleared by hand first, so that any write through the old binding would show up
    // after the click.
    flag = 0;
    event.Reset();
    window->GetCancelButton()->ProcessWindowEvent(click);
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(event.IsSet());
}

TEST_F(ProgressTextWindowTest, AWorkerPostingTextsAndPositionsEndsWithItsLastValuesShown) {
    WindowHost host(24);
    CProgressTextWindow* window = host.Window();
    // The main thread is blocked in join while this runs, so a post that waited for the interface
    // would hang the test. The strings also end with each iteration, so a post has to keep its own
    // copy of the text.
    std::thread worker([window] {
        for (int i = 0; i <= 100; ++i) {
            const std::string text = "step " + std::to_string(i);
            window->PostCaption(text.c_str());
            window->PostDetailText(("of " + std::to_string(i)).c_str());
            window->PostPosition(i);
        }
    });
    worker.join();
    guitest::WaitFor(
        [&] {
            return window->GetCaption() == "step 100" && window->GetDetailText() == "of 100" &&
                   window->GetBar()->GetValue() == 100;
        },
        "the worker's last caption, detail and position");
}

TEST_F(ProgressTextWindowTest, PostsNotYetShownCoalesceSoABusyWorkerCannotFloodTheInterface) {
    WindowHost host(24);
    CProgressTextWindow* window = host.Window();
    int delivered = 0;
    // wxWidgets runs this handler ahead of the window's own. Without Skip the event would stop
    // here and the texts and the bar would not change. The counter needs no lock because the
    // handler runs on the main thread.
    window->Bind(wxEVT_THREAD, [&](wxThreadEvent& event) {
        ++delivered;
        event.Skip();
    });
    std::thread worker([window] {
        for (int i = 0; i <= 1000; ++i) {
            window->PostCaption(("step " + std::to_string(i)).c_str());
            window->PostDetailText(("of " + std::to_string(i)).c_str());
            // The remainder keeps the position within the range 0 to 100 that the host set.
            window->PostPosition(i % 101);
        }
    });
    worker.join();
    guitest::PumpUntilIdle();
    // One message per kind, each showing the last value posted.
    EXPECT_EQ(delivered, 3);
    EXPECT_EQ(window->GetCaption(), "step 1000");
    EXPECT_EQ(window->GetDetailText(), "of 1000");
    // 101 goes into 1000 nine times, making 909, so the bar ends at 91.
    EXPECT_EQ(window->GetBar()->GetValue(), 1000 % 101);
    // Once shown, a later post is delivered again.
    window->PostCaption("again");
    guitest::PumpUntilIdle();
    // A fourth delivery shows that handling a message also ends its pending state; otherwise later
    // posts would be swallowed.
    EXPECT_EQ(delivered, 4);
    EXPECT_EQ(window->GetCaption(), "again");
}

class DocumentProgressTest : public StartedProgram {
protected:
    // The cast is unchecked, so it relies on the frame's progress window really being of this
    // type.
    CProgressTextWindow* Window() const {
        return static_cast<CProgressTextWindow*>(frame->GetProgressWindow());
    }
};

TEST_F(DocumentProgressTest, TheProtocolDrivesTheStatusBarsWindow) {
    CAppDoc* doc = NewDocument();
    CProgressTextWindow* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetParent(), static_cast<wxWindow*>(frame->GetStatusBarWindow()));
    EXPECT_FALSE(doc->IsProgressVisible());

    // Hidden: the position callback neither moves the bar nor asks.
    window->SetPosition(7);
    EXPECT_EQ(DocProgressCallback(doc, 50), 0);
    EXPECT_EQ(window->GetBar()->GetValue(), 7);
    EXPECT_EQ(DocProgressCallback(nullptr, 50), 0);

    // Starting both at 5 tells the two cases apart: the bound flag is reset to 0, while the one
    // passed to the second show stays untouched.
    int first = 5, second = 5;
    ASSERT_EQ(doc->ShowProgress(1, &first, doc->GetCancelEvent()), 1);
    EXPECT_TRUE(doc->IsProgressVisible());
    EXPECT_EQ(first, 0);
    // A second show keeps the first binding.
    doc->ShowProgress(1, &second, nullptr);
    EXPECT_EQ(window->GetCancelFlag(), &first);
    EXPECT_EQ(window->GetCancelEvent(), doc->GetCancelEvent());
    EXPECT_EQ(second, 5);

    doc->SetProgressRange(0, 100);
    EXPECT_EQ(DocProgressCallback(doc, 40), 0);
    EXPECT_EQ(window->GetBar()->GetValue(), 40);
    EXPECT_EQ(DocProgressTextCallback(doc, "Left"), 0);
    EXPECT_EQ(DocProgressSubTextCallback(doc, "Right"), 0);
    EXPECT_EQ(window->GetCaption(), "Left");
    EXPECT_EQ(window->GetDetailText(), "Right");
    doc->SetProgressText("Only the left");
    EXPECT_EQ(window->GetDetailText(), "Right");
    // The text is looked up by resource id, so the expectation uses the same lookup and does not
    // depend on the wording.
    doc->SetProgressTextById(21242);
    EXPECT_EQ(window->GetCaption(), LoadStringText(21242));

    // Cancel: every callback reports it until the next show with Cancel.
    doc->GetCancelEvent()->Set();
    EXPECT_TRUE(doc->IsCancelled());
    EXPECT_EQ(DocCancelCallback(doc), 1);
    EXPECT_EQ(DocProgressCallback(doc, 60), 1);
    ASSERT_EQ(doc->HideProgress(), 1);
    EXPECT_FALSE(doc->IsProgressVisible());
    // Showing without Cancel leaves the cancelled state alone. Only the show at the end, which
    // passes the Cancel argument and the event, clears it.
    doc->ShowProgress(0, nullptr, nullptr);
    EXPECT_FALSE(window->GetCancelButton()->IsShown());
    EXPECT_TRUE(doc->IsCancelled());
    doc->HideProgress();
    doc->ShowProgress(1, nullptr, doc->GetCancelEvent());
    EXPECT_FALSE(doc->IsCancelled());
    EXPECT_EQ(DocCancelCallback(doc), 0);
    doc->HideProgress();
    EXPECT_EQ(DocCancelCallback(nullptr), 0);
}

TEST_F(DocumentProgressTest, CancelClickedWhileALoopRunsEndsTheLoopAndTheWorkerSeesIt) {
    CAppDoc* doc = NewDocument();
    CProgressTextWindow* window = Window();
    frame->Raise();
    // The simulated mouse acts on whatever is on screen at that point, so the frame has to be
    // raised and visible first.
    guitest::WaitUntilShown(frame);
    doc->ShowProgress(1, nullptr, doc->GetCancelEvent());
    doc->SetProgressRange(0, 100);
    doc->SetProgressText("Working");
    guitest::PumpUntilIdle();

    std::atomic<bool> workerSaw{false};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        // The deadline keeps the join below from waiting forever if the cancel never arrives.
        const auto end = std::chrono::steady_clock::now() + guitest::kWaitBound;
        // The flag is read before the stop request, so a worker that was not scheduled while the
        // main loop saw the cancel still sees it on its next turn.
        while (std::chrono::steady_clock::now() < end) {
            if (doc->IsCancelled()) {
                workerSaw = true;
                return;
            }
            if (stop)
                return;
            std::this_thread::sleep_for(1ms);
        }
    });

    // The middle of the button, as the layout places it.
    const wxSize client = window->GetClientSize();
    // The button spans 0 to 100 across, hence x = 50. The simulator takes screen coordinates, so
    // the point is converted.
    const wxPoint target = window->ClientToScreen(wxPoint(50, client.GetHeight() / 2));
    wxUIActionSimulator simulator;
    simulator.MouseMove(target);
    simulator.MouseClick();

    int position = 0;
    bool stopped = false;
    const auto end = std::chrono::steady_clock::now() + guitest::kWaitBound;
    while (std::chrono::steady_clock::now() < end) {
        // This loop does not pump events itself, so the click can reach the button only while the
        // callback handles pending input. The remainder keeps positions between 0 and 99.
        if (DocProgressCallback(doc, position++ % 100) != 0) {
            stopped = true;
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    stop = true;
    // The worker uses locals of this test by reference, so it must finish before the results are
    // read and the test returns.
    worker.join();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(workerSaw);
    doc->HideProgress();
}

TEST_F(DocumentProgressTest, CallbacksFromAWorkerPostTheirValues) {
    CAppDoc* doc = NewDocument();
    CProgressTextWindow* window = Window();
    doc->ShowProgress(1, nullptr, doc->GetCancelEvent());
    doc->SetProgressRange(0, 100);
    std::atomic<int> cancelledAnswers{0};
    std::thread worker([&] {
        for (int i = 0; i <= 80; ++i) {
            DocProgressTextCallback(doc, ("part " + std::to_string(i)).c_str());
            DocProgressSubTextCallback(doc, "worker");
            // Adds up 81 answers, so a single cancelled reply from any round would make the total
            // differ from 0.
            cancelledAnswers += DocProgressCallback(doc, i);
        }
    });
    worker.join();
    // The values were posted, not set, and the main thread has been blocked in join, so they
    // appear only once this wait pumps events.
    guitest::WaitFor([&] { return window->GetCaption() == "part 80" && window->GetBar()->GetValue() == 80; },
                     "the worker's last values");
    EXPECT_EQ(window->GetDetailText(), "worker");
    EXPECT_EQ(cancelledAnswers, 0);
    doc->HideProgress();
}

} // namespace
