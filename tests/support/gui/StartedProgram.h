#pragma once
// The program started in this process for a suite of GUI tests: its main frame, preferences and galleries,
// and documents made and destroyed by the test. Any GUI test executable can use it once its application
// is the program's (CreateApplication returns NewProgramApplication()).

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "foundation/UndoManager.h"
#include "platform/ProgramFolder.h"
#include "platform/ResourceModule.h"
#include "tests/support/gui/GuiTest.h"

#include <wx/docview.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace guitest {

// The program's application object, for CreateApplication.
wxApp* NewProgramApplication();

// The program is started by the first test of a suite that needs it and shut down after the suite, so
// that tests of other suites in the same process see no main frame of it.
class StartedProgram : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        if (!s_startedHere)
            return;
        s_startedHere = false;
        if (CKalvo3DApp* started = GetKalvoApp()) {
            // The documents close before their frame goes, as at the program's exit: their views
            // still reach the frame's bars as they close.
            if (wxDocManager* manager = started->GetDocManager()) {
                for (wxDocument* document : manager->GetDocumentsVector())
                    document->Modify(false);
                manager->CloseDocuments(true);
            }
            if (CMainFrame* mainFrame = started->GetMainFrame())
                mainFrame->Destroy();
            guitest::PumpUntilIdle();
            started->ExitInstance();
        }
        platform::SetProgramFolder(s_buildFolder);
        std::error_code ec;
        std::filesystem::remove_all(s_root, ec);
    }
    void SetUp() override {
        app = GetKalvoApp();
        ASSERT_NE(app, nullptr);
        if (app->GetMainFrame() == nullptr) {
            // The program runs from a folder of its own, so that its gallery folders are made there.
            char pattern[] = "/tmp/kalvo-document-XXXXXX";
            s_root = ::mkdtemp(pattern);
            s_buildFolder = platform::ProgramFolder();
            std::filesystem::create_directories(s_root / "bin");
            std::filesystem::copy_file(s_buildFolder / platform::kResourceLibraryName,
                                       s_root / "bin" / platform::kResourceLibraryName);
            platform::SetProgramFolder(s_root / "bin");
            s_startedHere = true;
            ASSERT_TRUE(app->InitInstance());
            guitest::WaitUntilShown(app->GetMainFrame());
            // The tests make their own documents: the one the start opened is closed.
            if (wxDocManager* manager = app->GetDocManager()) {
                for (wxDocument* document : manager->GetDocumentsVector())
                    document->Modify(false);
                manager->CloseDocuments(true);
            }
            guitest::PumpUntilIdle();
        }
        frame = app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        saved = app->GetPreferences();
    }
    void TearDown() override {
        documents.clear();
        UndoManager::Reset();
        if (app != nullptr)
            app->GetPreferences() = saved;
        guitest::PumpUntilIdle();
    }
    // A document of the test's, destroyed with it.
    CAppDoc* NewDocument() {
        documents.push_back(std::make_unique<CAppDoc>());
        return documents.back().get();
    }

    CKalvo3DApp* app = nullptr;
    CMainFrame* frame = nullptr;
    CUserPreferences saved;
    std::vector<std::unique_ptr<CAppDoc>> documents;
    static inline bool s_startedHere = false;
    static inline std::filesystem::path s_root;
    static inline std::filesystem::path s_buildFolder;
};

} // namespace guitest
