// The primitive and bevel pages in the started program, on its edit property bar and bound as that bar
// binds them: a sphere inserted with the edit tool bar's button, its segments typed and its radius
// dragged, a text given a bevel style from the list; the document's objects, the sphere's mesh and a
// view's pixels, the steps undone through the menu one by one, and the values back from a saved file.

#include "pages/CBevelSettingsPage.h"
#include "pages/CSphereSettingsPage.h"

#include "app/CAppDocTemplate.h"
#include "app/CAppView.h"
#include "app/CEditPropertyBar.h"
#include "app/CEditToolbar.h"
#include "geometry/CSphereObject.h"
#include "geometry/CStringObject.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "tests/pages/PrimitivePagesTestSupport.h"
#include "tests/support/gui/Scripts.h"
#include "tests/support/gui/StartedProgram.h"

#include <wx/combo.h>

#include <cstdlib>
#include <filesystem>

using namespace objectpagetest;

namespace {

class PrimitivePagesProgramTest : public guitest::StartedProgram {
protected:
    void SetUp() override {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        doc = dynamic_cast<CAppDoc*>(app->GetSceneTemplate()->OpenDocumentFile(wxString(), true));
        ASSERT_NE(doc, nullptr);
        PumpUntilIdle();
        bar = frame->GetEditPropertyBar();
        ASSERT_NE(bar, nullptr);
        // The test's own pages are shown on the bar and own the pages' edited objects.
        guitest::DetachEditBar(frame);
        // Made once the program runs, as the bar makes its pages: the bevel pictures come from its
        // resource library.
        sphere = std::make_unique<CSphereSettingsPage>();
        bevel = std::make_unique<CBevelSettingsPage>();
        frame->Raise();
        guitest::WaitUntilShown(frame);
        ASSERT_TRUE(
            guitest::WaitFor([&] { return bar->IsShownOnScreen(); }, "the edit property bar is shown"));
    }
    void TearDown() override {
        Unbind();
        for (auto* page :
             {static_cast<CPropertyListPage*>(sphere.get()), static_cast<CPropertyListPage*>(bevel.get())})
            if (page != nullptr)
                bar->HidePage(page);
        sphere.reset();
        bevel.reset();
        if (wxDocManager* manager = app->GetDocManager())
            for (wxDocument* document : manager->GetDocumentsVector()) {
                document->Modify(false);
                manager->CloseDocument(document, true);
            }
        PumpUntilIdle();
        guitest::AttachEditBar(frame);
        StartedProgram::TearDown();
    }
    // The page shown on the bar over the object, as the bar binds its pages.
    template <class Page, class Object> void Show(Page* page, Object* object) {
        Unbind();
        Page::SetObject(object);
        object->AddChangeListener(page);
        bound = object;
        listener = page;
        if (bar->GetPageIndex(page) < 0)
            bar->AddPage(page);
        bar->UpdatePageList();
        bar->SetActivePage(bar->GetPageIndex(page));
        page->EnsureCreated();
        page->UpdateControls();
        PumpUntilIdle();
        ASSERT_TRUE(guitest::WaitFor([&] { return page->IsShownOnScreen(); }, "the page is shown"));
    }
    void Unbind() {
        if (bound != nullptr)
            bound->RemoveChangeListener(listener);
        bound = nullptr;
        CSphereSettingsPage::ClearObject();
        CBevelSettingsPage::ClearObject();
    }
    void Menu(int id) {
        ASSERT_TRUE(guitest::SendCommand(frame, id));
        PumpUntilIdle();
    }
    // The most pixels of the sphere in any row of the first view: its shaded pixels are bluish and
    // differ from the background (the colour of the view's corner); the lines over it (axes, selection
    // box, grid) are not bluish.
    int SilhouetteWidth(const char* name) {
        auto* view = dynamic_cast<CAppView*>(doc->GetFirstView());
        wxWindow* canvas = view != nullptr ? view->GetCanvas() : nullptr;
        if (canvas == nullptr)
            return -1;
        canvas->Refresh();
        canvas->Update();
        PumpUntilIdle();
        guitest::PumpFor(std::chrono::milliseconds(200));
        const wxImage shot = guitest::ScreenShot(canvas);
        guitest::SavePicture(shot, name);
        // The background at the lower left corner (the view's buttons cover the upper corners).
        const int by = shot.GetHeight() - 3;
        const int r0 = shot.GetRed(2, by), g0 = shot.GetGreen(2, by), b0 = shot.GetBlue(2, by);
        int widest = 0;
        for (int y = 0; y < shot.GetHeight(); ++y) {
            int count = 0;
            for (int x = 0; x < shot.GetWidth(); ++x) {
                const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
                const bool bluish = b > 40 && b >= r && b >= g;
                if (bluish && std::abs(r - r0) + std::abs(g - g0) + std::abs(b - b0) > 30)
                    ++count;
            }
            widest = std::max(widest, count);
        }
        return widest;
    }

    CAppDoc* doc = nullptr;
    CEditPropertyBar* bar = nullptr;
    std::unique_ptr<CSphereSettingsPage> sphere;
    std::unique_ptr<CBevelSettingsPage> bevel;
    C3DObject* bound = nullptr;
    KTChangeListener* listener = nullptr;
};

TEST_F(PrimitivePagesProgramTest, ASphereAndATextEditedOnTheirPagesAreUndoneAndSavedAsEdited) {
    // The sphere from the edit tool bar's button.
    wxWindow* button = frame->GetEditToolbar()->GetButton(cmd::kNewSphere);
    ASSERT_NE(button, nullptr);
    guitest::Click(button, wxPoint(16, 16));
    PumpUntilIdle();
    auto* ball = dynamic_cast<CSphereObject*>(doc->GetSelectedObject());
    ASSERT_NE(ball, nullptr);
    const int baseSteps = doc->GetUndoStack().GetStepCount();
    const int widthBefore = SilhouetteWidth("program-sphere-before.png");
    Show(sphere.get(), ball);

    auto* segments = dynamic_cast<wxTextCtrl*>(sphere->FindWindow(1790));
    ASSERT_TRUE(guitest::FocusWindow(segments));
    segments->SelectAll();
    guitest::TypeText("32");
    guitest::PressKey(WXK_TAB);
    PumpUntilIdle();
    EXPECT_EQ(ball->GetSegments(), 32);
    EXPECT_EQ(ball->GetTriangleCount(), 2 * 32 * (ball->GetRings() - 1));
    // The radius spin dragged up by ten positions.
    wxWindow* spin = sphere->FindWindow(1573);
    const wxPoint seam(spin->GetClientSize().x / 2, spin->GetClientSize().y / 2);
    guitest::MoveMouse(spin, seam);
    guitest::MouseDown();
    for (int i = 1; i <= 12; ++i)
        guitest::MoveMouse(spin, wxPoint(seam.x, seam.y - i));
    guitest::MouseUp();
    PumpUntilIdle();
    EXPECT_NEAR(ball->GetRadius(), 0.6, 1e-6);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), baseSteps + 2);
    const int widthAfter = SilhouetteWidth("program-sphere-after.png");
    // Seen from the same camera, the silhouette grows with the radius.
    ASSERT_GT(widthBefore, 10);
    EXPECT_NEAR(double(widthAfter) / widthBefore, 0.6 / 0.5, 0.08);

    // A text, given the outer round bevel from the list.
    Menu(cmd::kNewText);
    auto* text = dynamic_cast<CStringObject*>(doc->GetSelectedObject());
    ASSERT_NE(text, nullptr);
    // The new text's style comes from the preferences.
    const uint32_t styleBefore = text->GetBevelStyle();
    ASSERT_NE(styleBefore, 2u);
    Show(bevel.get(), static_cast<CExtrusionObject*>(text));
    auto* combo = dynamic_cast<KTOwnerDrawnCombo*>(bevel->FindWindow(1383));
    combo->Popup();
    wxWindow* list = combo->GetPopupControl()->GetControl();
    ASSERT_TRUE(guitest::WaitFor([&] { return list->IsShownOnScreen(); }, "the style list open"));
    guitest::PumpFor(std::chrono::milliseconds(100));
    const int itemHeight = bevel->GetStyleItem(0).picture.GetHeight() + 6;
    guitest::Click(list, wxPoint(40, 2 * itemHeight + itemHeight / 2));
    PumpUntilIdle();
    EXPECT_EQ(text->GetBevelStyle(), 2u);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), baseSteps + 4);

    // Saved and opened again: the same values.
    const std::filesystem::path file = guitest::HomeFolder() / "pages-edited.k3d";
    {
        guitest::PromptScript prompts;
        prompts.AnswerFile({file.string()});
        Menu(cmd::kFileSaveAs);
    }
    ASSERT_TRUE(std::filesystem::exists(file));

    // Undone through the menu, one step at a time.
    Menu(cmd::kEditUndo);
    EXPECT_EQ(text->GetBevelStyle(), styleBefore);
    EXPECT_EQ(combo->GetSelection(), int(styleBefore));
    Unbind();
    Menu(cmd::kEditUndo);
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 1);
    Show(sphere.get(), ball);
    Menu(cmd::kEditUndo);
    EXPECT_EQ(ball->GetRadius(), 0.5);
    EXPECT_EQ(dynamic_cast<wxTextCtrl*>(sphere->FindWindow(1572))->GetValue(), "0.500");
    Menu(cmd::kEditUndo);
    EXPECT_EQ(ball->GetSegments(), 16);
    EXPECT_EQ(ball->GetTriangleCount(), 2 * 16 * (ball->GetRings() - 1));
    Unbind();

    {
        guitest::PromptScript prompts;
        prompts.AnswerFile({file.string()});
        Menu(cmd::kFileOpen);
    }
    CAppDoc* opened = frame->GetActiveDocument();
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, doc);
    CSphereObject* savedSphere = nullptr;
    CStringObject* savedText = nullptr;
    for (int i = 0; i < opened->GetScene()->GetChildCount(); ++i) {
        C3DObject* child = opened->GetScene()->GetChildAt(i);
        if (auto* s = dynamic_cast<CSphereObject*>(child))
            savedSphere = s;
        if (auto* t = dynamic_cast<CStringObject*>(child))
            savedText = t;
    }
    ASSERT_NE(savedSphere, nullptr);
    ASSERT_NE(savedText, nullptr);
    EXPECT_EQ(savedSphere->GetSegments(), 32);
    EXPECT_NEAR(savedSphere->GetRadius(), 0.6, 1e-6);
    EXPECT_EQ(savedText->GetBevelStyle(), 2u);
}

} // namespace
