// The cells in the started program: two material cells on a panel of the main frame hold the gallery's
// first two materials; a double-click edits the first, and a drag with the pointer, run by the
// program's own drag handler, drops it on the second.

#include "galleries/CEditMaterial.h"
#include "galleries/CMaterialPreviewWindow.h"

#include "app/PlatformHandlers.h"
#include "materials/CMaterialCategoryList.h"
#include "scene/CMaterialList.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "pages/KTControls.h"
#include "tests/galleries/GalleriesTestSupport.h"
#include "tests/support/gui/Scripts.h"
#include "tests/support/gui/StartedProgram.h"

#include <gtest/gtest.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstring>

namespace {

using namespace galleriestest;

class GalleriesProgramTest : public guitest::StartedProgram {};

// The first n materials of the library, category by category.
std::vector<CMaterial*> FirstMaterials(size_t n) {
    std::vector<CMaterial*> found;
    CMaterialCategoryList& library = GetMaterialLibrary();
    for (KTPosition c = library.GetHeadPosition(); c != nullptr && found.size() < n;) {
        auto* category = dynamic_cast<CMaterialList*>(library.GetObjectAt(c));
        library.GetNext(c);
        if (category == nullptr)
            continue;
        CNamedObjectList& entries = category->GetList();
        for (KTPosition i = entries.GetHeadPosition(); i != nullptr && found.size() < n;) {
            if (auto* material = dynamic_cast<CMaterial*>(entries.GetObjectAt(i)))
                found.push_back(material);
            entries.GetNext(i);
        }
    }
    return found;
}

TEST_F(GalleriesProgramTest, ACellEditsItsMaterialAndAPointerDragDropsItOnAnother) {
    // A fresh installation's gallery holds one material: a second goes into its category.
    if (FirstMaterials(2).size() < 2) {
        ASSERT_EQ(FirstMaterials(1).size(), 1u);
        CMaterialList* category = GetMaterialLibrary().FindCategoryOfMaterial(FirstMaterials(1)[0]);
        ASSERT_NE(category, nullptr);
        CMaterial* second = NewMaterial("Zinc");
        category->GetList().InsertSorted(second);
        second->Release();
    }
    const std::vector<CMaterial*> materials = FirstMaterials(2);
    ASSERT_EQ(materials.size(), 2u) << "the gallery's materials";
    auto* panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(220, 110));
    panel->Raise();
    std::vector<int> codes;
    panel->Bind(KT_EVT_NOTIFY, [&](wxCommandEvent& event) { codes.push_back(event.GetInt()); });
    CMaterialPreviewWindow* cells[2];
    for (int i = 0; i < 2; ++i) {
        cells[i] = new CMaterialPreviewWindow;
        ASSERT_TRUE(cells[i]->Create(nullptr, 0, wxRect(10 + 100 * i, 10, 90, 90), panel, 9300 + i));
        cells[i]->SetDragFormat(GetClipboardFormat(kFormatMaterial));
        cells[i]->SetMaterial(materials[size_t(i)], nullptr);
    }
    cells[0]->SetEditable();
    cells[1]->AcceptDrops();
    guitest::WaitFor([&] { return cells[1]->IsShownOnScreen(); }, "the cells on the screen");
    guitest::PumpUntilIdle();

    // The double-click: its first press starts a drag that ends at once (the second is the double-click).
    std::unique_ptr<KTMemoryDIB> preview;
    {
        guitest::DragScript drags;
        drags.Expect(platform::kDragNone);
        guitest::ModalDialogScript dialogs;
        dialogs.Expect(
            [&](wxDialog& d) {
                Choose(d, CEditMaterial::kColorListId, 4);
                Press(d, wxID_OK);
                if (const KTMemoryDIB* shown = static_cast<CEditMaterial&>(d).GetPreviewImage())
                    preview = std::make_unique<KTMemoryDIB>(*shown);
            },
            wxID_CANCEL);
        guitest::MoveMouse(cells[0], wxPoint(45, 45));
        guitest::PumpFor(std::chrono::milliseconds(600));
        guitest::DoubleClick(cells[0], wxPoint(45, 45));
        guitest::PumpUntilIdle();
        ASSERT_EQ(dialogs.Shown().size(), 1u);
    }
    CFinishKeyFrame* key = materials[0]->keyA;
    ASSERT_NE(key, nullptr);
    EXPECT_NE(dynamic_cast<CCheckerPattern*>(key->finish.colorMap.GetPattern()), nullptr);
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(key->preview.GetImageSize(), preview->GetImageSize());
    EXPECT_EQ(std::memcmp(key->preview.GetBits(), preview->GetBits(), preview->GetImageSize()), 0)
        << "the thumbnail is the new preview";
    EXPECT_EQ(codes, std::vector<int>{1064});
    guitest::SavePicture(guitest::ScreenShot(panel), "galleries/program-cells-edited.png");

    // The drag with the pointer, through the program's own drag handler.
    InstallPlatformHandlers();
    guitest::PumpFor(std::chrono::milliseconds(600));
    const wxPoint target = cells[1]->ClientToScreen(wxPoint(45, 45));
    wxTimer steps;
    int step = 0;
    steps.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxUIActionSimulator simulator;
        if (step < 10)
            simulator.MouseMove(target + wxPoint((step - 9) * 8, 0));
        else if (step == 10)
            simulator.MouseUp();
        else
            steps.Stop();
        ++step;
    });
    // The pointer moves once the press has started the drag.
    cells[0]->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
        if (!steps.IsRunning() && step == 0)
            steps.Start(60);
        event.Skip();
    });
    {
        const guitest::UncheckedAllocations leaksOfTheDragSource;
        guitest::MoveMouse(cells[0], wxPoint(45, 45));
        guitest::MouseDown();
        guitest::WaitFor([&] { return step > 11; }, "the end of the pointer's drag");
    }
    steps.Stop();
    guitest::PumpUntilIdle();
    guitest::InstallScriptHandlers();
    ASSERT_NE(cells[1]->GetMaterial(), nullptr);
    EXPECT_STREQ(cells[1]->GetMaterial()->GetDescription().GetString(),
                 materials[0]->GetDescription().GetString());
    EXPECT_EQ(codes, (std::vector<int>{1064, 1065}));
    guitest::SavePicture(guitest::ScreenShot(panel), "galleries/program-cells-dropped.png");
    panel->Destroy();
}

} // namespace
