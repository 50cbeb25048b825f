// One long job at a time: while an import shows its progress, its progress callback dispatches every
// event, and the window takes only what the progress window offers. A reader plug-in of the test's
// holds the import inside its read (dispatching events through the document's progress callback as a
// long read does) while the test, as a user, starts a second import, closes the document and the
// program, clicks a mode tab, presses an accelerator and drops a file: each is refused with a beep, and
// the import then ends into its own document.

#include "app/AppIpc.h"
#include "app/CAppDoc.h"
#include "app/CMainFrame.h"
#include "app/CModeTabs.h"
#include "app/CommandIds.h"
#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"
#include "import/framework/TSCENE3D.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/app/SceneFileTestSupport.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"

#include <wx/app.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What the user does while the read holds; the read ends once it returns.
std::function<void()> g_whileReading;
CAppDoc* g_document = nullptr;
bool g_reading = false;
int g_reads = 0;
bool g_released = false;

// Holds the read until the test's actions are done, dispatching events as a long read's progress does;
// then makes one triangle. A read that starts while another one holds builds nothing.
int32_t HoldingReader(e3_STREAM*, e3_SCENE* scene, intptr_t, int32_t command) {
    if (command != 1)
        return 0;
    ++g_reads;
    if (g_reading)
        return 0;
    g_reading = true;
    g_released = false;
    wxTheApp->CallAfter([] {
        if (g_whileReading)
            g_whileReading();
        g_released = true;
    });
    const auto until = std::chrono::steady_clock::now() + guitest::kWaitBound;
    for (int position = 0; !g_released && std::chrono::steady_clock::now() < until; ++position) {
        DocProgressCallback(g_document, position % 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    e3_OBJECT* object = scene->CreateObject();
    object->SetName("Held");
    object->SetVertexCount(3, 0);
    auto* vertices = static_cast<TOBJ3D*>(object)->vertices;
    vertices[1].x = 1;
    vertices[2].y = 1;
    object->SetFaceCount(1, 0);
    FACEDATA3D* face = object->GetFace(0);
    face->index[0] = 0;
    face->index[1] = 1;
    face->index[2] = 2;
    g_reading = false;
    return 0;
}

intptr_t HoldingPlugIn(int32_t command, intptr_t argument, intptr_t) {
    if (command == kE3Version)
        return kFrameworkVersion;
    if (command == kE3Register) {
        auto* api = reinterpret_cast<e3_API*>(argument);
        E3_REGISTRATION record;
        record.extension = "khold";
        record.description = "Held test model";
        record.typeId = 0;
        record.flags = 0x9;
        record.reader = HoldingReader;
        api->RegisterFileType(&record);
    }
    return 0;
}

class LongJobLock : public viewtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        char pattern[] = "/tmp/kalvo-held-XXXXXX";
        folder = ::mkdtemp(pattern);
        held = folder / "model.khold";
        std::ofstream(held, std::ios::binary) << "held model";
        handed = folder / "handed.q3d";
        scenefiletest::WriteSceneFile(handed.string());
        AddStartupPlugIn(HoldingPlugIn, "Held test reader");
        g_reads = 0;
        g_whileReading = nullptr;
    }
    void TearDown() override {
        RemoveStartupPlugIn(HoldingPlugIn);
        g_whileReading = nullptr;
        g_document = nullptr;
        std::error_code ec;
        fs::remove_all(folder, ec);
        ViewTest::TearDown();
    }

    fs::path folder, held, handed;
};

TEST_F(LongJobLock, WhileAnImportHoldsEveryOtherCommandIsRefusedWithABeepAndTheImportEndsIntoItsDocument) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    g_document = doc;
    wxDocManager* manager = app->GetDocManager();
    const size_t documentsBefore = manager->GetDocumentsVector().size();
    CModeTabs* tabs = frame->GetModeTabs();
    ASSERT_NE(tabs, nullptr);
    const int modeBefore = frame->GetEditorMode();

    guitest::PromptScript prompts;
    // The file of the first import, and of the one after the job.
    prompts.AnswerFile({held.string()});
    prompts.AnswerFile({held.string()});
    guitest::BeepCounter beeps;
    struct Refused {
        std::string action;
        int beeps;
    };
    std::vector<Refused> refused;
    bool locked = false;
    bool progressShown = false;
    g_whileReading = [&] {
        locked = CMainFrame::IsInputLocked();
        progressShown = frame->IsProgressVisible();
        const auto act = [&](const std::string& action, const std::function<void()>& step) {
            const int before = beeps.Count();
            step();
            guitest::PumpUntilIdle();
            refused.push_back({action, beeps.Count() - before});
        };
        act("second import", [&] { guitest::SendCommand(frame, cmd::kImport); });
        act("close the document", [&] { guitest::SendCommand(frame, cmd::kFileClose); });
        act("close the program", [&] { EXPECT_FALSE(frame->Close()); });
        act("mode tab", [&] {
            const wxRect tab = tabs->GetTabRect(1);
            guitest::Click(tabs, wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2));
        });
        act("new document key", [&] {
            guitest::FocusWindow(doc->GetView(0)->GetCanvas());
            guitest::PressKey('N', wxMOD_CONTROL);
        });
        act("dropped file", [&] {
            // The event owns its list.
            auto* files = new wxString[1]{wxString::FromUTF8(held.string())};
            wxDropFilesEvent drop(wxEVT_DROP_FILES, 1, files);
            drop.SetEventObject(frame);
            frame->ProcessWindowEvent(drop);
        });
        // Another start's open command is taken and waits for the job.
        ASSERT_NE(frame->GetDdeServer(), nullptr);
        std::vector<bool> acknowledged;
        EXPECT_TRUE(appipc::SendCommands(frame->GetDdeServer()->GetSocketPath(),
                                         {appipc::OpenCommand(handed.string())}, &acknowledged));
        EXPECT_EQ(acknowledged, std::vector<bool>({true}));
        guitest::PumpFor(std::chrono::milliseconds(400));
        // The document is still there, whole, while the import holds, and nothing else opened.
        EXPECT_TRUE(manager->GetDocuments().Member(doc));
        EXPECT_EQ(manager->GetDocumentsVector().size(), documentsBefore);
    };
    guitest::SendCommand(frame, cmd::kImport);
    guitest::PumpUntilIdle();

    EXPECT_TRUE(locked);
    EXPECT_TRUE(progressShown);
    ASSERT_EQ(refused.size(), 6u);
    for (const Refused& entry : refused)
        EXPECT_EQ(entry.beeps, 1) << entry.action;
    // Only the first import asked for its file and read; nothing else happened meanwhile.
    EXPECT_EQ(prompts.FileRequests().size(), 1u);
    EXPECT_EQ(g_reads, 1);
    EXPECT_EQ(frame->GetEditorMode(), modeBefore);
    ASSERT_TRUE(manager->GetDocuments().Member(doc));
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 1);
    // The waiting open command is carried out once the job is over.
    EXPECT_TRUE(guitest::WaitFor([&] { return manager->GetDocumentsVector().size() == documentsBefore + 1; },
                                 "the handed scene opening after the job"));
    for (wxDocument* document : manager->GetDocumentsVector())
        if (document != doc && document->GetFilename().utf8_string() == handed.string()) {
            document->Modify(false);
            manager->CloseDocument(document, true);
        }
    guitest::PumpUntilIdle();
    // The job over, the window takes commands again: the next import asks for its file and reads it.
    EXPECT_FALSE(CMainFrame::IsInputLocked());
    EXPECT_FALSE(frame->IsProgressVisible());
    const int beepsAfter = beeps.Count();
    g_whileReading = nullptr;
    guitest::SendCommand(frame, cmd::kImport);
    guitest::PumpUntilIdle();
    EXPECT_EQ(prompts.FileRequests().size(), 2u);
    EXPECT_EQ(g_reads, 2);
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 2);
    EXPECT_EQ(beeps.Count(), beepsAfter);
}

} // namespace
