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
