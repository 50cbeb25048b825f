// The lathe editor as a new user meets it: the lathe tab clicked in a new document, a profile drawn by
// clicks, reshaped, nudged and zoomed, every step undone back to the picture before it, and the scene
// views showing the lathe of the profile. And the screen back buffer over the program's life.

#include "app/CModeTabs.h"
#include "editors/ScreenBackBuffer.h"
#include "tests/app/AppSessionSupport.h"
#include "tests/editors/LatheEditorTestSupport.h"

namespace {

using lathetest::LatheEditorTest;

// Pixel for pixel, but for the strips along the right and bottom edges where the toolkit's overlay
// scroll bars fade in and out over the picture.
bool SamePicture(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    constexpr int kScrollBarStrip = 10;
    for (int y = 0; y < a.GetHeight() - kScrollBarStrip; ++y)
        for (int x = 0; x < a.GetWidth() - kScrollBarStrip; ++x)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                return false;
    return true;
}

class LatheEndToEnd : public LatheEditorTest {};

TEST_F(LatheEndToEnd, AProfileDrawnReshapedAndNudgedUndoesStepByStepAndBecomesTheLathe) {
    doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    // The lathe tab, clicked.
    CModeTabs* tabs = frame->GetModeTabs();
    ASSERT_NE(tabs, nullptr);
    const wxRect tab = tabs->GetTabRect(CAppDoc::kModeLatheEditor);
    guitest::Click(tabs, wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2));
    guitest::PumpUntilIdle();
    ASSERT_EQ(doc->GetMode(), CAppDoc::kModeLatheEditor);
    editor = dynamic_cast<CBezierPathEditorView*>(doc->GetView(5));
    ASSERT_NE(editor, nullptr);
    guitest::WaitUntilShown(Window());
    // The point window is put away, so that the pictures show the profile alone.
    if (editor->GetStateFlags() & CBezierPathEditorView::kPointPropertiesShown) {
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kTogglePointProperties));
    }
    guitest::PumpUntilIdle();
    const int firstStep = UndoManager::GetUndoStack()->GetStepCount();
    // The picture before each step, with no selection showing (undo keeps no selection).
    std::vector<wxImage> before;
    const auto remember = [&](const std::string& name) {
        if (Path() != nullptr)
            Path()->DeselectAll();
        before.push_back(Picture("end-to-end-before-" + name));
    };
    const CVector clicks[] = {{0.05, 0.25, 0}, {0.30, 0.20, 0}, {0.35, -0.10, 0}, {0.08, -0.25, 0}};
    for (size_t i = 0; i < 4; ++i) {
        remember("point-" + std::to_string(i));
        guitest::PumpFor(std::chrono::milliseconds(450));
        guitest::Click(Window(), ToWindow(clicks[i]));
        // The first click made the lathe and its first point in one step.
        ASSERT_EQ(UndoManager::GetUndoStack()->GetStepCount(), firstStep + int(i) + 1);
    }
    ASSERT_NE(Path(), nullptr);
    ASSERT_EQ(Path()->GetPointCount(), 4);
    lathe = dynamic_cast<CBezierLatheObject*>(editor->GetEditedObject());
    ASSERT_NE(lathe, nullptr);
    // Reshaped: the second point dragged in select mode.
    editor->SetEditMode(CBezierPathEditorView::kSelectMode);
    remember("drag");
    guitest::PumpFor(std::chrono::milliseconds(450));
    Drag(ToWindow(Position(1)), ToWindow(Position(1)) + wxPoint(60, -30));
    // Nudged: the third point three thousandths to the left.
    remember("nudge");
    guitest::PumpFor(std::chrono::milliseconds(450));
    guitest::Click(Window(), ToWindow(Position(2)));
    for (int i = 0; i < 3; ++i)
        guitest::PressKey(WXK_LEFT);
    EXPECT_EQ(UndoManager::GetUndoStack()->GetStepCount(), firstStep + 8);
    // Zoomed in and back: no step, the same view.
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditorZoomIn));
    Picture("end-to-end-zoomed");
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditorZoomOut));
    EXPECT_EQ(editor->GetZoom(), 100.0);
    // Undone step by step: the nudges, the drag, then the points.
    const size_t stepsBack[] = {3, 1, 1, 1, 1, 1};
    for (size_t k = 0; k < 6; ++k) {
        for (size_t n = 0; n < stepsBack[k]; ++n)
            ASSERT_TRUE(Undo());
        if (Path() != nullptr)
            Path()->DeselectAll();
        const size_t index = before.size() - 1 - k;
        const wxImage now = Picture("end-to-end-undone-" + std::to_string(index));
        EXPECT_TRUE(SamePicture(now, before[index])) << "after undoing step " << index;
    }
    // Redone, then back to the scene views: the lathe is built from its profile.
    while (UndoManager::CanRedo())
        ASSERT_TRUE(Redo());
    ASSERT_NE(editor->GetEditedObject(), nullptr);
    lathe = dynamic_cast<CBezierLatheObject*>(editor->GetEditedObject());
    double maxX = 0.0;
    for (int i = 0; i < lathe->GetProfile()->GetPointCount(); ++i)
        maxX =
            std::max(maxX, CBezierPath::PointAtIndex(lathe->GetProfile()->GetPoints(), i)->GetPosition().x);
    frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
    guitest::PumpUntilIdle();
    EXPECT_EQ(lathe->GetProfile()->GetPointCount(), 4);
    EXPECT_NEAR(lathe->GetProfileMaxX(), maxX, 1e-6);
    DrawViews(doc);
    ViewPicture(doc->GetView(0), "lathe-end-to-end-scene");
}

TEST(LatheBackBuffer, IsMadeOnceTheFrameExistsAndGoneWhenItCloses) {
    apptest::AppSession session;
    EXPECT_EQ(GetScreenBackBuffer(), nullptr);
    ASSERT_TRUE(session.Start());
    ASSERT_NE(GetScreenBackBuffer(), nullptr);
    EXPECT_EQ(GetScreenBackBufferSize(), GetScreenSize());
    session.CloseDocuments();
    session.App().GetMainFrame()->Destroy();
    guitest::PumpUntilIdle();
    EXPECT_EQ(GetScreenBackBuffer(), nullptr);
    // Without a main window none is made.
    EXPECT_FALSE(UpdateScreenBackBuffer());
    EXPECT_EQ(GetScreenBackBuffer(), nullptr);
}

} // namespace
