// The scene exports as the document's menu offers them: the XAML items in File > Export Scene, run from
// the frame's menu bar, and the FreeSpin3D export, which asks before it replaces the files it writes.

#include "app/CAppDoc.h"
#include "app/CommandIds.h"
#include "geometry/CCubeObject.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/menu.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace viewtest;
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The ids of the items of a submenu of a top menu, by the submenu's label.
std::vector<int> SubmenuIds(wxMenuBar* bar, const char* top, const char* submenu) {
    std::vector<int> ids;
    const int index = bar != nullptr ? bar->FindMenu(top) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        return ids;
    for (wxMenuItem* item : bar->GetMenu(size_t(index))->GetMenuItems())
        if (item->IsSubMenu() && item->GetItemLabelText() == submenu)
            for (wxMenuItem* inner : item->GetSubMenu()->GetMenuItems())
                if (!inner->IsSeparator())
                    ids.push_back(inner->GetId());
    return ids;
}

class ExportMenusTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string pattern = "/tmp/kalvo-export-menus-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        doc = OpenScene();
        ASSERT_NE(doc, nullptr);
        doc->BindToUndoManager();
        doc->GetScene()->AddObject(new CCubeObject, false, false, false);
    }
    void TearDown() override {
        CloseScenes();
        std::error_code ec;
        fs::remove_all(folder, ec);
        ViewTest::TearDown();
    }
    // The FreeSpin3D export of the scene to the chosen path.
    void ExportSpin(const fs::path& chosen) {
        guitest::PromptScript prompts;
        prompts.AnswerFile({chosen.string()});
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kExportSpinScene));
        guitest::PumpUntilIdle();
    }

    fs::path folder;
    CAppDoc* doc = nullptr;
};

TEST_F(ExportMenusTest, ExportSceneOffersTheXamlExportsAndCopySceneAsXamlRunsFromTheMenu) {
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar, doc->GetDefaultMenu());
    EXPECT_EQ(SubmenuIds(bar, "File", "Export Scene"),
              (std::vector<int>{cmd::kExport3DSScene, cmd::kExport3DSSelection, cmd::kExportSpinScene,
                                cmd::kExportSpinSelection, cmd::kExportXaml, cmd::kCopySceneAsXaml}));
    for (int id : {cmd::kExportXaml, cmd::kCopySceneAsXaml})
        EXPECT_TRUE(guitest::QueryCommand(frame, id).enabled) << id;
    // The item's own id on the menus' route: the scene lands on the clipboard as XAML.
    wxMenuItem* copy = bar->FindItem(cmd::kCopySceneAsXaml);
    ASSERT_NE(copy, nullptr);
    {
        wxClipboardLocker lock;
        wxTheClipboard->Clear();
    }
    ASSERT_TRUE(guitest::SendCommand(frame, copy->GetId()));
    guitest::PumpUntilIdle();
    wxClipboardLocker lock;
    ASSERT_TRUE(!!lock);
    wxTextDataObject data;
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    EXPECT_NE(data.GetText().Find("Viewport3D"), wxNOT_FOUND);
    wxTheClipboard->Clear();
}

// Asked for scene1.rvl, the export writes scene1.3ds and RvParameters.xml beside it, never the chosen
// file. Files of those names that exist are replaced only after a Yes.
TEST_F(ExportMenusTest, FreeSpin3DAsksBeforeReplacingTheFilesItWrites) {
    const fs::path chosen = folder / "scene1.rvl";
    const fs::path geometry = folder / "scene1.3ds";
    const fs::path parameters = folder / "RvParameters.xml";
    std::ofstream(geometry) << "an earlier 3DS export";
    {
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining(geometry.string(), platform::kMessageYesNo | platform::kMessageIconWarning,
                               platform::kAnswerNo);
        ExportSpin(chosen);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text.find(parameters.string()), std::string::npos)
            << "only the files that exist are named";
    }
    EXPECT_EQ(ReadText(geometry), "an earlier 3DS export");
    EXPECT_FALSE(fs::exists(parameters));
    // Both exist now: both are named, and Yes replaces them.
    std::ofstream(parameters) << "earlier parameters";
    {
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining(parameters.string(), platform::kMessageYesNo | platform::kMessageIconWarning,
                               platform::kAnswerYes);
        ExportSpin(chosen);
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find(geometry.string()), std::string::npos);
    }
    EXPECT_NE(ReadText(geometry), "an earlier 3DS export");
    const std::string written = ReadText(parameters);
    EXPECT_NE(written.find("<FileName V=\"" + geometry.string() + "\" />"), std::string::npos) << written;
    // The camera's sixteen numbers as the template writes them: each " %g", joined by ",".
    EXPECT_NE(written.find("<Camera V=\" "), std::string::npos) << written;
    EXPECT_FALSE(fs::exists(chosen));
}

} // namespace
