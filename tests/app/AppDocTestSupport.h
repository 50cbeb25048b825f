#pragma once
// The document tests' fixture: the program started in this process (its main frame, preferences and
// galleries), and documents made and destroyed by the test.

#include <gtest/gtest.h>

#include <memory>

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "foundation/UndoManager.h"
#include "tests/support/gui/GuiTest.h"

namespace doctest {

// The program is started by the first test of a suite that needs it and shut down after the suite, so
// that tests of other suites in the same process see no main frame of it.
class StartedProgram : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        if (!s_startedHere)
            return;
        s_startedHere = false;
        CKalvo3DApp* started = GetKalvoApp();
        if (started == nullptr)
            return;
        if (CMainFrame* mainFrame = started->GetMainFrame())
            mainFrame->Destroy();
        guitest::PumpUntilIdle();
        started->ExitInstance();
    }
    void SetUp() override {
        app = GetKalvoApp();
        ASSERT_NE(app, nullptr);
        if (app->GetMainFrame() == nullptr) {
            ASSERT_TRUE(app->InitInstance());
            s_startedHere = true;
            guitest::WaitUntilShown(app->GetMainFrame());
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
};

} // namespace doctest
