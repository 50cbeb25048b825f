// The modeler property bar in the started program with the modeler open on a cube: the listed and the
// active pages after each change of tool and mode, attaching twice, the notification codes, the morph
// page left alone by refills, and the pages disabled after the modeler is detached.
#include "modeler/ui/KTModelerPropertyBar.h"

#include <algorithm>
#include <string>
#include <vector>

#include "modeler/ui/KTModelerMeshPages.h"
#include "modeler/ui/KTModelerPrimitivePages.h"
#include "modeler/ui/KTModelerToolPages.h"
#include "modeler/KTModelerToolGenerators.h"
#include "pages/KTControls.h"
#include "tests/modeler/ui/ModelerBarTestSupport.h"

namespace {

using Bar = KTModelerPropertyBar;

class ModelerPropertyBarTest : public modelerbar::ModelerBarTest {
protected:
    // The listed pages by their numbers.
    std::vector<int> Listed() const {
        std::vector<int> pages;
        for (CPropertyListPage* listed : bar->GetVisiblePages())
            for (int i = 0; i < Bar::kPageCount; ++i)
                if (bar->GetPage(i) == listed)
                    pages.push_back(i);
        return pages;
    }
    int Active() const {
        for (int i = 0; i < Bar::kPageCount; ++i)
            if (bar->GetPage(i) == bar->GetActivePage())
                return i;
        return -1;
    }
    void Select(int tool) {
        Modeler().SelectTool(tool, true);
        guitest::PumpUntilIdle();
    }
};

// The mesh pages, and the edited cube's own mesh page (it is the modeler's selected object).
const std::vector<int> kMeshPages = {Bar::kGeneral,        Bar::kSelection, Bar::kSurfaceGroup,
                                     Bar::kSmoothingGroup, Bar::kMorph,     Bar::kMeshObject};

std::vector<int> With(std::vector<int> pages, std::initializer_list<int> more) {
    pages.insert(pages.end(), more);
    return pages;
}

TEST_F(ModelerPropertyBarTest, TheCurrentToolListsItsPageAndActivatesAsTheTableSays) {
    struct Case {
        int tool;
        std::vector<int> listed;
        int active; // -1: whatever was active stays
    };
    const Case cases[] = {
        {KTModeler::kSphere, With(kMeshPages, {Bar::kSphere}), Bar::kSphere},
        {KTModeler::kSelector, kMeshPages, Bar::kSelection},
        {KTModeler::kTorus, With(kMeshPages, {Bar::kTorus}), Bar::kTorus},
        {KTModeler::kFaceTool, kMeshPages, Bar::kGeneral},
        {KTModeler::kPlane, With(kMeshPages, {Bar::kPlane}), Bar::kPlane},
        {KTModeler::kCube, With(kMeshPages, {Bar::kBox}), Bar::kBox},
        {KTModeler::kMover, With(kMeshPages, {Bar::kMove}), Bar::kMove},
        {KTModeler::kRotator, With(kMeshPages, {Bar::kRotate}), Bar::kRotate},
        {KTModeler::kScaler, With(kMeshPages, {Bar::kScale}), Bar::kScale},
        {KTModeler::kExtrude, With(kMeshPages, {Bar::kExtrude}), Bar::kExtrude},
        {KTModeler::kPolyhedron, With(kMeshPages, {Bar::kPolyhedron}), Bar::kPolyhedron},
    };
    for (const Case& c : cases) {
        Select(c.tool);
        EXPECT_EQ(Listed(), c.listed) << "tool " << c.tool;
        EXPECT_EQ(Active(), c.active) << "tool " << c.tool;
    }
    // The page of the same tool again stays where it is.
    Select(KTModeler::kPolyhedron);
    EXPECT_EQ(Listed(), With(kMeshPages, {Bar::kPolyhedron}));
}

TEST_F(ModelerPropertyBarTest, TextureEditModeListsNoMovePageAndObjectModeListsThePositionPage) {
    Select(KTModeler::kMover);
    ASSERT_EQ(Active(), Bar::kMove);
    guitest::SendCommand(frame, 10765); // texture edit mode
    guitest::PumpUntilIdle();
    ASSERT_TRUE(Modeler().textureEditMode);
    Select(KTModeler::kSphere);
    Select(KTModeler::kMover);
    EXPECT_EQ(Listed(), kMeshPages);
    EXPECT_EQ(Active(), Bar::kGeneral);
    guitest::SendCommand(frame, 10765);
    guitest::PumpUntilIdle();

    // Object mode: the mover lists the position page, the box tool hides the tool pages only.
    guitest::SendCommand(frame, 10550);
    guitest::PumpUntilIdle();
    ASSERT_FALSE(Modeler().meshEditMode);
    Modeler().SetSelectedObject(cube, true);
    guitest::PumpUntilIdle();
    Select(KTModeler::kMover);
    const std::vector<int> listed = Listed();
    EXPECT_NE(std::find(listed.begin(), listed.end(), int(Bar::kPosition)), listed.end());
    Select(KTModeler::kCube);
    const std::vector<int> after = Listed();
    EXPECT_NE(std::find(after.begin(), after.end(), int(Bar::kPosition)), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), int(Bar::kBox)), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), int(Bar::kMove)), after.end());
}

TEST_F(ModelerPropertyBarTest, AttachingTheSameModelerTwiceKeepsTheCurrentPage) {
    Select(KTModeler::kSphere);
    bar->SetActivePage(bar->GetPageIndex(bar->GetPage(Bar::kMorph)));
    EXPECT_EQ(bar->SetModeler(&Modeler()), 1);
    EXPECT_EQ(Active(), Bar::kMorph);
    EXPECT_EQ(Listed(), With(kMeshPages, {Bar::kSphere}));
}

TEST_F(ModelerPropertyBarTest, NotificationCodesRefreshWhatTheyNameAndCodesAbove13Nothing) {
    auto* general = ShowPage<KTModelerGeneralSettings>(Bar::kGeneral);
    // Code 6 refreshes the general page's counts.
    general->FindWindow(KTModelerGeneralSettings::kCountIds[0])->SetLabel("stale");
    bar->OnModelerNotify(14);
    bar->OnModelerNotify(100);
    bar->OnModelerNotify(-1);
    EXPECT_EQ(general->FindWindow(KTModelerGeneralSettings::kCountIds[0])->GetLabel(), "stale");
    bar->OnModelerNotify(6);
    EXPECT_EQ(general->FindWindow(KTModelerGeneralSettings::kCountIds[0])->GetLabel(),
              wxString::Format("%d", Mesh()->GetVertexCount()));
    // Code 12 follows the tool, code 4 and 11 refresh the mesh pages.
    Modeler().currentTool = Modeler().GetTool(KTModeler::kGeoSphere);
    bar->OnModelerNotify(12);
    EXPECT_EQ(Active(), Bar::kGeoSphere);
    for (int code = 0; code <= 13; ++code)
        bar->OnModelerNotify(code); // every listed code runs on the attached modeler
    EXPECT_EQ(bar->GetAttachedModeler(), &Modeler());
}

TEST_F(ModelerPropertyBarTest, TheMorphPageIsLeftAloneByRefillsClearsAndDetaching) {
    auto* morph = ShowPage<KTModelerMorphSettings>(Bar::kMorph);
    Edit(morph, KTModelerMorphSettings::kGroupNameId)->ChangeValue("typed");
    bar->RefillPages();
    bar->ClearMeshPages();
    EXPECT_EQ(Text(morph, KTModelerMorphSettings::kGroupNameId), "typed");
    bar->DetachModeler();
    EXPECT_EQ(Text(morph, KTModelerMorphSettings::kGroupNameId), "typed");
    bar->SetDocument(doc);
    bar->SetModeler(&Modeler());
    bar->RefreshAll(false);
    EXPECT_EQ(Text(morph, KTModelerMorphSettings::kGroupNameId), "");
}

TEST_F(ModelerPropertyBarTest, AfterDetachEveryPageIsDisabledAndNoHandlerWrites) {
    Select(KTModeler::kCube);
    auto* box = ShowPage<KTModelerBoxSettings>(Bar::kBox);
    auto* general = ShowPage<KTModelerGeneralSettings>(Bar::kGeneral);
    auto* tool = static_cast<KTModelerToolBox*>(Modeler().GetTool(KTModeler::kCube));
    const int before = tool->m_widthSegments;
    bar->Detach();
    guitest::PumpUntilIdle();
    EXPECT_EQ(bar->GetAttachedModeler(), nullptr);
    EXPECT_EQ(KTModelerPropertyPage::GetModeler(), nullptr);
    for (wxWindow* page : {static_cast<wxWindow*>(box), static_cast<wxWindow*>(general)})
        for (wxWindow* child : page->GetChildren())
            if (wxDynamicCast(child, wxTextCtrl) != nullptr)
                EXPECT_FALSE(child->IsEnabled()) << child->GetId();
    // A commit sent as the edit would send it writes nothing.
    Edit(box, 1732)->Enable();
    Edit(box, 1732)->ChangeValue("7");
    wxCommandEvent commit(KT_EVT_NOTIFY, 1732);
    commit.SetInt(KT_EN_KILLFOCUS);
    box->ProcessWindowEvent(commit);
    EXPECT_EQ(tool->m_widthSegments, before);
    bar->SetDocument(doc);
    bar->SetModeler(&Modeler());
}

} // namespace

// Every page takes the size of the first page shown: each page's controls lie inside that size, so none is
// cut off at the bottom (the mesh page's array buttons, the morph page's target buttons).
TEST_F(ModelerPropertyBarTest, EveryPageShownHoldsAllItsControls) {
    for (int i = 0; i < Bar::kPageCount; ++i) {
        SCOPED_TRACE(i);
        CPropertyListPage* page = bar->GetPage(i);
        if (bar->GetPageIndex(page) < 0) {
            bar->ShowPage(page);
            bar->UpdatePageList();
        }
        ASSERT_TRUE(bar->SetActivePage(bar->GetPageIndex(page)));
        guitest::PumpUntilIdle();
        const wxSize size = page->GetClientSize();
        for (wxWindow* child : page->GetChildren()) {
            if (!child->IsShown())
                continue;
            EXPECT_LE(child->GetRect().GetBottom(), size.y) << "control " << child->GetId() << " cut off";
        }
    }
}
