// The trackball and lighting tool bars' GL contexts in a start and close of the program: made for their
// windows once shown, gone with them when the main frame closes, which deletes none of them itself.

#include "editors/CGLWindow.h"
#include "editors/CLightingBall.h"
#include "editors/CLightingToolbar.h"
#include "editors/CObjectTrackball.h"
#include "editors/CTrackballToolbar.h"
#include "tests/app/AppSessionSupport.h"

#include <gtest/gtest.h>

TEST(TrackballClosing, TheBallsContextsGoWithTheirWindowsWhenTheMainFrameCloses) {
    const int before = CGLWindow::GetLiveContextCount();
    {
        apptest::AppSession session;
        ASSERT_TRUE(session.Start());
        CMainFrame* frame = session.App().GetMainFrame();
        ASSERT_NE(frame, nullptr);
        CObjectTrackball* trackball = frame->GetTrackballToolbar()->GetTrackball();
        CLightingBall* ball = frame->GetLightingToolbar()->GetBall();
        ASSERT_NE(trackball, nullptr);
        ASSERT_NE(ball, nullptr);
        guitest::WaitUntilShown(trackball);
        guitest::WaitUntilShown(ball);
        guitest::WaitFor([&] { return trackball->GetContext().IsCreated() && ball->GetContext().IsCreated(); },
                         "both contexts made");
        EXPECT_EQ(CGLWindow::GetLiveContextCount(), before + 2);
        session.Stop();
    }
    EXPECT_EQ(CGLWindow::GetLiveContextCount(), before);
}

TEST(TrackballClosing, AFloatedAndDockedAgainBarGetsAContextForItsNewWindow) {
    const int before = CGLWindow::GetLiveContextCount();
    apptest::AppSession session;
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    ASSERT_NE(frame, nullptr);
    CTrackballToolbar* bar = frame->GetTrackballToolbar();
    CObjectTrackball* trackball = bar->GetTrackball();
    ASSERT_NE(trackball, nullptr);
    guitest::WaitUntilShown(trackball);
    guitest::WaitFor([&] { return trackball->GetContext().IsCreated(); }, "the trackball's context made");
    // Floating and docking realize the bar's windows anew: drawing must not reach the old X window.
    for (bool floating : {true, false}) {
        wxAuiPaneInfo& pane = frame->GetDockManager().GetPane(bar);
        ASSERT_TRUE(pane.IsOk());
        if (floating)
            pane.Float().FloatingPosition(300, 260);
        else
            pane.Dock();
        frame->GetDockManager().Update();
        guitest::PumpUntilIdle();
        bar->RefreshDisplay();
        guitest::PumpUntilIdle();
        guitest::WaitFor([&] { return trackball->GetContext().IsCreated(); }, "a context for the new window");
        EXPECT_EQ(CGLWindow::GetLiveContextCount(), before + 2) << (floating ? "floated" : "docked");
    }
    session.Stop();
}
