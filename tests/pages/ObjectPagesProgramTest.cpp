// In the started program: a cube made with the edit tool bar's button, moved on the position page,
// renamed on the object page and turned with the rotation page's spin; the document, a view's pixels,
// undo through the menu and File Save / Open give each value back.

#include "app/CEditToolbar.h"
#include "app/CAppEditView.h"
#include "app/CAppView.h"
#include "pages/C3DObjectSettingsPage.h"
#include "pages/CPositionSettingsPage.h"
#include "pages/CRotationSettingsPage.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/pages/ObjectPagesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace pagetest;
using guitest::PumpUntilIdle;

namespace {

class ObjectPagesProgramTest : public ObjectPageTest {
protected:
    void TearDown() override {
        if (reopened != nullptr && app->GetDocManager()->GetDocuments().Member(reopened)) {
            reopened->Modify(false);
            app->GetDocManager()->CloseDocument(reopened, true);
        }
        ObjectPageTest::TearDown();
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    // The view of the document in which the two world points lie farthest apart, with their windows
    // points.
    CAppView* ViewSeeing(const CVector& a, const CVector& b, CVector& pa, CVector& pb) {
        CAppView* best = nullptr;
        double spread = 0.0;
        for (int i = 0; i < 4; ++i) {
            CAppView* view = Document()->GetView(i);
            if (view == nullptr || view->GetCamera() == nullptr || !view->GetCanvas()->IsShownOnScreen())
                continue;
            const CVector qa = viewtest::ProjectInView(view, a);
            const CVector qb = viewtest::ProjectInView(view, b);
            const wxSize size = view->GetCanvas()->GetClientSize();
            auto inside = [&](const CVector& q) {
                return q.x >= 4 && q.y >= 4 && q.x < size.x - 4 && q.y < size.y - 4 && q.z > 0;
            };
            if (inside(qa) && inside(qb) && std::fabs(qa.x - qb.x) > spread) {
                spread = std::fabs(qa.x - qb.x);
                best = view;
                pa = qa;
                pb = qb;
            }
        }
        return best;
    }

    // File Save As to the path, with the prompt scripted.
    void SaveAs(const std::string& file) {
        path = file;
        guitest::PromptScript prompts;
        prompts.AnswerFile({path});
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kFileSaveAs));
        PumpUntilIdle();
        ASSERT_TRUE(std::filesystem::exists(path));
    }
    // File Open of the saved path: the object of that name in the opened document, else null.
    C3DObject* OpenAndFind(const std::string& name) {
        {
            guitest::PromptScript prompts;
            prompts.AnswerFile({path});
            EXPECT_TRUE(guitest::SendCommand(frame, cmd::kFileOpen));
        }
        PumpUntilIdle();
        reopened = frame->GetCurrentDocument();
        if (reopened == nullptr || reopened == Document())
            return nullptr;
        for (int i = 0; i < reopened->GetScene()->GetChildCount(); ++i)
            if (reopened->GetScene()->GetChildAt(i)->GetName() == name.c_str())
                return reopened->GetScene()->GetChildAt(i);
        return nullptr;
    }
    // A cube made with the edit tool bar's button, in the page document.
    C3DObject* MakeCube() {
        CSceneObject* scene = Document()->GetScene();
        const int children = scene->GetChildCount();
        frame->Raise();
        guitest::WaitUntilShown(frame);
        guitest::Click(frame->GetEditToolbar()->GetButton(9213), wxPoint(16, 16));
        PumpUntilIdle();
        return scene->GetChildCount() == children + 1 ? Document()->GetSelectedObject() : nullptr;
    }

    CAppDoc* reopened = nullptr;
    std::string path;
};

TEST_F(ObjectPagesProgramTest, ACubeMovedRenamedAndTurnedThroughThePages) {
    CSceneObject* scene = Document()->GetScene();
    C3DObject* cube = MakeCube();
    ASSERT_NE(cube, nullptr) << "the button made a cube in the page document";
    const CVector start = cube->GetWorldOrigin();
    const std::string startName = cube->GetName().GetString();
    const double startAngle = cube->GetRotationAngles().y;

    auto* object = Add<C3DObjectSettingsPage>(cube);
    auto* position = Add<CPositionSettingsPage>(cube);
    auto* rotation = Add<CRotationSettingsPage>(cube);
    for (C3DObjectPropertyPage* page : {static_cast<C3DObjectPropertyPage*>(position),
                                        static_cast<C3DObjectPropertyPage*>(rotation)}) {
        cube->RemoveChangeListener(page);
        Listen(cube->GetTransform(), page);
    }
    HostFrame()->Raise();
    guitest::WaitUntilShown(HostFrame());

    Bar()->SetActivePage(Bar()->GetPageIndex(position));
    PumpUntilIdle();
    EXPECT_EQ(Commit(position, 1769, "2.5"), 1);
    Bar()->SetActivePage(Bar()->GetPageIndex(object));
    PumpUntilIdle();
    EXPECT_EQ(Commit(object, C3DObjectSettingsPage::kNameEdit, "Crate"), 1);
    Bar()->SetActivePage(Bar()->GetPageIndex(rotation));
    PumpUntilIdle();
    const int before = UndoStepCount();
    DragSpin(rotation->FindWindow(1895), -22, 10);
    EXPECT_EQ(UndoStepCount() - before, 1);
    // The drag left the focus in the angle's edit: leaving it rotates by 0 in a step of its own.
    Park();
    EXPECT_EQ(UndoStepCount() - before, 2);

    EXPECT_DOUBLE_EQ(cube->GetWorldOrigin().x, 2.5);
    EXPECT_EQ(std::string(cube->GetName().GetString()), "Crate");
    EXPECT_NEAR(cube->GetRotationAngles().y - startAngle, 20.0, 1e-6);

    // A view shows the cube at its new column, and the old place empty.
    frame->Raise();
    guitest::WaitUntilShown(frame);
    // Each view frames the scene's objects, as its menu does: with a ball on the far side of the old
    // place, the old place lies in the frame.
    {
        KTUndoSuppressor suppress;
        CountingSphere* ball = AddSphere(scene, 0.3);
        ball->SetPathPosition(CVector(start.x - 3.0, start.y, start.z));
        ball->SetTime(0.0);
        scene->UpdateBounds();
    }
    for (int i = 0; i < 4; ++i)
        if (auto* each = dynamic_cast<CAppEditView*>(Document()->GetView(i)))
            each->OnViewCommand(10818);
    PumpUntilIdle();
    for (int i = 0; i < 4; ++i)
        if (CAppView* each = Document()->GetView(i))
            each->Redraw();
    PumpUntilIdle();
    CVector now;
    CVector then;
    CAppView* view = ViewSeeing(cube->GetWorldOrigin(), start, now, then);
    ASSERT_NE(view, nullptr);
    ASSERT_GT(std::fabs(now.x - then.x), 20.0);
    const wxImage picture = guitest::ScreenShot(guitest::ClientScreenRect(view->GetCanvas()));
    guitest::SavePicture(picture, "pages-cube-moved.png");
    ASSERT_TRUE(picture.IsOk());
    const viewtest::Rgb background = viewtest::PixelAt(picture, 2, picture.GetHeight() - 2);
    auto differs = [&](const CVector& p) {
        const viewtest::Rgb c = viewtest::PixelAt(picture, int(p.x), int(p.y));
        return std::abs(c.r - background.r) + std::abs(c.g - background.g) + std::abs(c.b - background.b) > 30;
    };
    EXPECT_TRUE(differs(now)) << "the cube at " << now.x << ", " << now.y;
    // Beside the axes that cross at the old place.
    EXPECT_FALSE(differs(CVector(then.x + 3, then.y + 3, then.z))) << "the old place at " << then.x << ", " << then.y;

    // Saved and opened again: the values come back.
    SaveAs((guitest::HomeFolder() / "crate.q3d").string());

    // Undone through the menu, step by step.
    Undo();
    EXPECT_NEAR(cube->GetRotationAngles().y - startAngle, 20.0, 1e-6);
    Undo();
    EXPECT_NEAR(cube->GetRotationAngles().y, startAngle, 1e-6);
    Undo();
    EXPECT_EQ(std::string(cube->GetName().GetString()), startName);
    Undo();
    EXPECT_NEAR(cube->GetWorldOrigin().x, start.x, 1e-9);

    C3DObject* crate = OpenAndFind("Crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_NEAR(crate->GetWorldOrigin().x, 2.5, 1e-6);
    EXPECT_NEAR(crate->GetRotationAngles().y - startAngle, 20.0, 1e-4);
}

TEST_F(ObjectPagesProgramTest, ANameOfTenThousandCharactersIsKeptWholeThroughSaveAndOpen) {
    C3DObject* cube = MakeCube();
    ASSERT_NE(cube, nullptr);
    auto* object = Add<C3DObjectSettingsPage>(cube);
    HostFrame()->Raise();
    guitest::WaitUntilShown(HostFrame());
    const std::string name(10000, 'n');
    Paste(object, C3DObjectSettingsPage::kNameEdit, name);
    ASSERT_EQ(std::string(cube->GetName().GetString()), name);
    SaveAs((guitest::HomeFolder() / "long-name.q3d").string());
    C3DObject* found = OpenAndFind(name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(std::string(found->GetDescription().GetString()), name);
}

} // namespace
