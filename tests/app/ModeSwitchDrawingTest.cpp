// How often the scene views draw around a mode switch: the views laid out again on the way draw once each
// when the window is idle, with the picture they showed before.

#include "app/CMainFrame.h"
#include "tests/app/AppObjectTestSupport.h"

#include <wx/image.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using objecttest::ObjectTest;

// The views of the document that are on the screen with a window of some size.
std::vector<CAppView*> ShownViews(CAppDoc* doc) {
    std::vector<CAppView*> shown;
    for (int i = 0; i < 4; ++i)
        if (CAppView* view = doc->GetView(i))
            if (view->GetCanvas()->IsShownOnScreen() && view->GetCanvas()->GetClientSize().x > 8 &&
                view->GetCanvas()->GetClientSize().y > 8)
                shown.push_back(view);
    return shown;
}

std::vector<int> PaintCounts(const std::vector<CAppView*>& views) {
    std::vector<int> counts;
    for (CAppView* view : views)
        counts.push_back(view->GetPaintCount());
    return counts;
}

// Pumps until every view has painted since the counts were taken, then a while longer for late paints.
void WaitForPaints(const std::vector<CAppView*>& views, const std::vector<int>& before) {
    guitest::WaitFor(
        [&] {
            for (size_t i = 0; i < views.size(); ++i)
                if (views[i]->GetPaintCount() == before[i])
                    return false;
            return true;
        },
        "every view painted");
    guitest::PumpFor(std::chrono::milliseconds(300));
}

bool SamePicture(const wxImage& a, const wxImage& b) {
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
}

class ModeSwitchDrawing : public ObjectTest {
protected:
    // With the views' corner controls, which the views show again when the scene's views come back.
    CAppDoc* SceneOfSpheres() {
        CAppDoc* doc = OpenScene(4, true);
        if (doc == nullptr)
            return nullptr;
        for (const viewtest::Sphere& s : viewtest::Spheres())
            viewtest::AddSphere(doc->GetScene(), s);
        Send(cmd::kResetViews);
        DrawViews(doc);
        return doc;
    }
};

TEST_F(ModeSwitchDrawing, EachSceneViewDrawsOnceWhenTheScenesViewsComeBack) {
    CAppDoc* doc = SceneOfSpheres();
    ASSERT_NE(doc, nullptr);
    const std::vector<CAppView*> views = ShownViews(doc);
    ASSERT_FALSE(views.empty());
    std::vector<wxImage> before;
    for (size_t i = 0; i < views.size(); ++i)
        before.push_back(ViewPicture(views[i], "mode-switch-before-" + std::to_string(i)));

    // Into an editor and back, into the web assistant pane and back.
    for (int mode : {CAppDoc::kModeExtrusionEditor, CAppDoc::kModeWebAssistant}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        frame->SetEditorMode(mode, nullptr);
        guitest::PumpUntilIdle();
        ASSERT_EQ(frame->GetEditorMode(), mode);
        const std::vector<int> counts = PaintCounts(views);
        frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
        WaitForPaints(views, counts);
        ASSERT_EQ(doc->GetMode(), CAppDoc::kModeSceneViews);
        for (size_t i = 0; i < views.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "view " << i);
            // Once, and at most one more for a late expose of the toolkit; every layout pass drew before.
            EXPECT_GE(views[i]->GetPaintCount() - counts[i], 1);
            EXPECT_LE(views[i]->GetPaintCount() - counts[i], 2);
            const wxImage after =
                ViewPicture(views[i], "mode-switch-after-" + std::to_string(mode) + "-" + std::to_string(i));
            EXPECT_TRUE(SamePicture(before[i], after));
        }
    }
}

TEST_F(ModeSwitchDrawing, ViewsAskedToDrawWhileHeldDrawOnceWhenReleased) {
    CAppDoc* doc = SceneOfSpheres();
    ASSERT_NE(doc, nullptr);
    const std::vector<CAppView*> views = ShownViews(doc);
    ASSERT_FALSE(views.empty());
    const wxImage before = ViewPicture(views[0], "held-before");
    const std::vector<int> counts = PaintCounts(views);

    CAppView::HoldDrawing();
    CAppView::HoldDrawing();
    EXPECT_TRUE(CAppView::IsDrawingHeld());
    for (int i = 0; i < 3; ++i) {
        views[0]->Redraw();
        doc->RedrawAllViews();
    }
    guitest::PumpUntilIdle();
    // Released once of twice: still held.
    CAppView::ReleaseDrawing();
    guitest::PumpUntilIdle();
    EXPECT_TRUE(CAppView::IsDrawingHeld());
    EXPECT_EQ(PaintCounts(views), counts);

    CAppView::ReleaseDrawing();
    EXPECT_FALSE(CAppView::IsDrawingHeld());
    WaitForPaints(views, counts);
    for (size_t i = 0; i < views.size(); ++i)
        EXPECT_EQ(views[i]->GetPaintCount() - counts[i], 1) << "view " << i;
    EXPECT_TRUE(SamePicture(before, ViewPicture(views[0], "held-after")));
    // Not held, a redraw draws at once.
    const int painted = views[0]->GetPaintCount();
    views[0]->Redraw();
    EXPECT_EQ(views[0]->GetPaintCount(), painted + 1);
}

} // namespace
