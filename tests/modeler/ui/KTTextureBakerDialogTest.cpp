// The texture baker dialog made from its template (modeless, with the same controls and handlers as
// the modal form): the sizes of list 2306, the level and alpha from the controls, the defaults that
// Cancel leaves, and a baker built from the settings baking images of that size and depth.
#include "modeler/ui/KTTextureBakerDialog.h"

#include <gtest/gtest.h>

#include <memory>

#include <wx/checkbox.h>
#include <wx/choice.h>

#include "geometry/CCubeObject.h"
#include "movie/KTMemoryDIB.h"
#include "render/CDrawingParameters.h"
#include "render/KTTextureBaker.h"
#include "scene/CSceneObject.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/StartedProgram.h"

namespace {

class TextureBakerDialogTest : public guitest::StartedProgram {
protected:
    // A shown modeless dialog, its controls set, ended by the button.
    KTTextureBakerDialog::Settings Run(int sizeIndex, int level, bool alpha, int button) {
        auto* dialog = new KTTextureBakerDialog;
        EXPECT_TRUE(dialog->Create(frame));
        auto* sizes = dynamic_cast<wxChoice*>(dialog->FindWindow(KTTextureBakerDialog::kSizeListId));
        auto* levels = dynamic_cast<wxChoice*>(dialog->FindWindow(KTTextureBakerDialog::kLevelListId));
        auto* check = dynamic_cast<wxCheckBox*>(dialog->FindWindow(KTTextureBakerDialog::kAlphaId));
        EXPECT_TRUE(sizes && levels && check);
        KTTextureBakerDialog::Settings settings;
        if (sizes && levels && check) {
            // As the dialog opens: 512, level 3, no alpha.
            EXPECT_EQ(sizes->GetSelection(), 1);
            EXPECT_EQ(levels->GetSelection(), 3);
            EXPECT_FALSE(check->GetValue());
            sizes->SetSelection(sizeIndex);
            levels->SetSelection(level);
            check->SetValue(alpha);
            wxCommandEvent press(wxEVT_BUTTON, button);
            dialog->FindWindow(button)->GetEventHandler()->ProcessEvent(press);
            EXPECT_FALSE(dialog->IsShown());
            settings = dialog->GetSettings();
        }
        dialog->Destroy();
        guitest::PumpUntilIdle();
        return settings;
    }
};

TEST_F(TextureBakerDialogTest, OkReadsTheSizeLevelAndAlphaAndCancelLeavesTheDefaults) {
    struct Case {
        int index, level;
        bool alpha;
        int size;
    } cases[] = {{0, 0, true, 256}, {1, 2, false, 512}, {2, 4, true, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const auto s = Run(c.index, c.level, c.alpha, wxID_OK);
        EXPECT_EQ(s.size, c.size);
        EXPECT_EQ(s.level, c.level);
        EXPECT_EQ(s.alpha, c.alpha ? 1 : 0);
        EXPECT_EQ(s.bake, 0);
    }
    const auto cancelled = Run(2, 0, true, wxID_CANCEL);
    EXPECT_EQ(cancelled.size, 512);
    EXPECT_EQ(cancelled.level, 3);
    EXPECT_EQ(cancelled.alpha, 0);
}

TEST_F(TextureBakerDialogTest, ABakerBuiltFromTheSettingsBakesImagesOfThatSizeAndDepth) {
    for (bool alpha : {true, false}) {
        const auto s = Run(0, 1, alpha, wxID_OK);
        auto* scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        auto* cube = new CCubeObject;
        cube->EnableUndo();
        cube->Regenerate();
        scene->AddChild(cube);
        {
            KTTextureBaker baker(new CDrawingParameters, cube, scene, s.size, s.size, 0, s.alpha != 0);
            baker.SetWorkerCount(2);
            ASSERT_GT(baker.Bake(), 0);
            KTMemoryDIB* image = baker.GetBitmap(0);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->GetWidth(), 256);
            EXPECT_EQ(image->GetHeight(), 256);
            EXPECT_EQ(image->GetBitsPerPixel(), alpha ? 32 : 24);
        }
        scene->Release();
    }
}

} // namespace
