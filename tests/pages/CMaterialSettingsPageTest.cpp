// The material page: the surface list and its index rules, the swatch showing a copy of the selected
// surface's material, a dropped material applied in one step without a question, and an edit confirmed
// in the swatch asking first when the object animates.

#include "pages/CMaterialSettingsPage.h"

#include "app/AppClipboard.h"
#include "galleries/CMaterialPreviewWindow.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "platform/MessageBox.h"
#include "tests/galleries/GalleriesTestSupport.h"
#include "tests/pages/PrimitivePagesTestSupport.h"

#include <wx/dataobj.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

using namespace objectpagetest;

namespace {

using galleriestest::NewMaterial;

class MaterialPageTest : public ObjectPageTest {
protected:
    wxListBox* List() const { return dynamic_cast<wxListBox*>(Item(101)); }
    CMaterialPreviewWindow* Swatch(CMaterialSettingsPage* page) const { return page->GetSwatch(); }
    // The material's block dropped on the swatch, as a drag from the gallery ends.
    bool Drop(CMaterialSettingsPage* page, CMaterial* material) {
        const std::vector<uint8_t> block = BuildMaterialBlock(material, 0);
        wxCustomDataObject data(GetClipboardFormat(kFormatMaterial));
        data.SetData(block.size(), block.data());
        const bool dropped = page->GetSwatch()->OnDrop(&data, wxDragCopy, wxPoint(5, 5));
        PumpUntilIdle();
        return dropped;
    }
};

TEST_F(MaterialPageTest, SurfacesAndIndexRulesAndTheSwatchShowsACopyOfTheMaterial) {
    auto* cube = AddObject(new CCubeObject);
    auto* page = ShowPage<CMaterialSettingsPage>(cube);
    ASSERT_GT(cube->GetSurfaceCount(), 0);
    EXPECT_EQ(int(List()->GetCount()), cube->GetSurfaceCount());
    EXPECT_EQ(page->GetSelectedSurface(), 0);
    CMaterialPreviewWindow* swatch = Swatch(page);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->GetId(), 114);
    EXPECT_TRUE(swatch->IsEditable());
    EXPECT_TRUE(swatch->AcceptsDrops());
    EXPECT_FALSE(swatch->GetFlags() & CPreviewWindow::kAnimateWhileFocused);
    ASSERT_NE(swatch->GetMaterial(), nullptr);
    EXPECT_NE(swatch->GetMaterial(), cube->GetSurfaceMaterial(0)) << "a copy";
    EXPECT_STREQ(swatch->GetMaterial()->GetName().GetString(),
                 cube->GetSurfaceMaterial(0)->GetName().GetString());
    guitest::SavePicture(guitest::ScreenShot(page), "page-material.png");

    // An index past the next object's surfaces restarts at the first; none without surfaces.
    if (cube->GetSurfaceCount() > 1) {
        List()->SetSelection(1);
        wxCommandEvent choose(wxEVT_LISTBOX, 101);
        choose.SetInt(1);
        List()->GetEventHandler()->ProcessEvent(choose);
        EXPECT_EQ(page->GetSelectedSurface(), 1);
    }
    auto* bare = AddObject(new CMeshObject);
    CMaterialSettingsPage::SetObject(bare);
    page->UpdateControls();
    EXPECT_EQ(List()->GetCount(), 0u);
    EXPECT_EQ(page->GetSelectedSurface(), -1);
    EXPECT_EQ(swatch->GetObject(), nullptr);
    CMaterialSettingsPage::SetObject(cube);
    page->UpdateControls();
    EXPECT_EQ(page->GetSelectedSurface(), 0);
}

TEST_F(MaterialPageTest, ADropAppliesWithoutAQuestionAndAnEditAsksWhenTheObjectAnimates) {
    auto* cube = AddObject(new CCubeObject);
    {
        KTUndoSuppressor quiet;
        cube->ClearAnimateMode();
    }
    auto* page = ShowPage<CMaterialSettingsPage>(cube);
    CMaterial* chalk = NewMaterial("Chalk");
    const CUniqueID chalkId = chalk->GetUniqueID();
    int steps = UndoStepCount();
    {
        guitest::MessageBoxScript boxes;
        ASSERT_TRUE(Drop(page, chalk));
        EXPECT_TRUE(boxes.Shown().empty());
    }
    EXPECT_EQ(UndoStepCount(), steps + 1);
    EXPECT_EQ(NewestStep(), "Change Material");
    ASSERT_NE(cube->GetSurfaceMaterial(0), nullptr);
    EXPECT_STREQ(cube->GetSurfaceMaterial(0)->GetName().GetString(), "Chalk");
    EXPECT_FALSE(cube->GetSurfaceMaterial(0)->GetUniqueID() == chalkId) << "a new identity";
    Undo();
    EXPECT_STRNE(cube->GetSurfaceMaterial(0)->GetName().GetString(), "Chalk");

    // An edit confirmed in the swatch: no question for an object that does not animate.
    steps = UndoStepCount();
    {
        guitest::MessageBoxScript boxes;
        Swatch(page)->Notify(CMaterialPreviewWindow::kEditedCode);
        PumpUntilIdle();
        EXPECT_TRUE(boxes.Shown().empty());
    }
    EXPECT_EQ(UndoStepCount(), steps + 1);
    // With the object animating: question 3081, answered No.
    {
        KTUndoSuppressor quiet;
        cube->SetAnimateMode();
    }
    KTString question;
    question.LoadString(CMaterialSettingsPage::kAnimatedQuestionId);
    steps = UndoStepCount();
    {
        guitest::MessageBoxScript boxes;
        boxes.Expect(question.GetString(), platform::kMessageYesNo | platform::kMessageIconQuestion,
                     platform::kAnswerNo);
        Swatch(page)->Notify(CMaterialPreviewWindow::kEditedCode);
        PumpUntilIdle();
        EXPECT_EQ(boxes.Shown().size(), 1u);
    }
    EXPECT_EQ(UndoStepCount(), steps + 1);
    chalk->Release();
}

} // namespace
