// A drawing that holds entities the import leaves aside, imported through the started program's
// File ▸ Import: its faces arrive and the status bar says what was left, kind by kind.
#include "app/CAppDoc.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppSessionSupport.h"
#include "tests/app/NewUserSupport.h"
#include "tests/support/gui/Scripts.h"

#include <wx/statusbr.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ImportLeftAside, TheStatusBarCountsTheEntitiesTheDrawingImportLeftAside) {
    const fs::path folder = newuser::FreshFolder("kalvo-left-aside");
    const fs::path drawing = folder / "notes.dxf";
    // The path stands in single quotes so that the shell keeps it as one argument even with blanks
    // in it.
    const std::string command = std::string("/usr/bin/python3 ") + KALVO_SOURCE_DIR +
                                "/tests/import/dxf_leftovers.py '" + drawing.string() + "' >/dev/null";
    // A script that fails, for instance because its Python module is missing, ends the test here
    // rather than as a puzzling import failure.
    ASSERT_EQ(std::system(command.c_str()), 0) << "ezdxf (python3-ezdxf) could not write the drawing";
    apptest::AppSession session;
    session.KeepStartDocuments();
    ASSERT_TRUE(session.Start());
    CMainFrame* frame = session.App().GetMainFrame();
    ASSERT_NE(frame, nullptr);
    guitest::PromptScript prompts;
    // The answer must be queued before the command is sent, because the command opens the file
    // prompt itself.
    prompts.AnswerFile({drawing.string()});
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kImport));
    guitest::PumpUntilIdle();
    CAppDoc* doc = frame->GetCurrentDocument();
    ASSERT_NE(doc, nullptr);
    // The entities left aside add nothing to the scene, so its only child comes from the faces.
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 1);
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    const std::string shown = frame->GetStatusBar()->GetStatusText(0).utf8_string();
    EXPECT_EQ(shown.rfind("Entities not converted: ", 0), 0u) << shown;
    // The kinds may come in any order, since each is searched for on its own. POINT is listed
    // without a number, so only its presence is checked.
    for (const char* kind : {"3 TEXT", "2 MTEXT", "1 DIMENSION", "1 HATCH", "1 SPLINE", "1 LEADER", "POINT"})
        EXPECT_NE(shown.find(kind), std::string::npos) << kind << " in " << shown;
    session.Stop();
    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace
