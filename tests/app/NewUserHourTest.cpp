// One new user's hour with the started program: three primitives, a 3DS model that assimp wrote and a
// DXF drawing that ezdxf wrote, saved, closed, opened again, an object deleted with the Delete key and
// the deletion undone, saved under a new name, and the program left. After each step the document (its
// objects, its modified flag, its undo steps) and the screen (the model whole and framed in every view)
// are read, and no wx assertion may fire.
#include "app/CAppDoc.h"
#include "app/CAppView.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "tests/app/AppSessionSupport.h"
#include "tests/app/NewUserSupport.h"
#include "tests/support/gui/Scripts.h"

#include <wx/app.h>
#include <wx/debug.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using newuser::FramingFault;
using newuser::StepNames;

std::vector<std::string> g_assertions;

void RecordAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                     const wxString& message) {
    g_assertions.push_back(
        (file + ":" + wxString::Format("%d", line) + " " + function + " " + condition + " " + message)
            .utf8_string());
}

std::string Loaded(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text.GetString();
}

class NewUserHour : public ::testing::Test {
protected:
    void SetUp() override {
        g_assertions.clear();
        m_previousHandler = wxSetAssertHandler(&RecordAssertion);
        folder = newuser::FreshFolder("kalvo-hour");
        session.KeepStartDocuments();
        ASSERT_TRUE(session.Start());
        frame = session.App().GetMainFrame();
        ASSERT_NE(frame, nullptr);
        newuser::CopyOutlineScripts();
    }
    void TearDown() override {
        session.Stop();
        wxSetAssertHandler(m_previousHandler);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    CAppDoc* Current() const { return frame->GetCurrentDocument(); }
    bool Send(int id) {
        const bool handled = guitest::SendCommand(frame, id);
        guitest::PumpUntilIdle();
        return handled;
    }
    bool SendWithFile(int id, const fs::path& path) {
        guitest::PromptScript prompts;
        prompts.AnswerFile({path.string()});
        const bool handled = Send(id);
        EXPECT_EQ(prompts.FileRequests().size(), 1u);
        return handled;
    }
    // The document as the step left it: its objects, modified flag and newest undo step; the model whole
    // and framed in each view on the screen.
    void Check(const std::string& step, int objects, bool modified, const std::string& newestStep) {
        SCOPED_TRACE(step);
        CAppDoc* doc = Current();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetScene()->GetChildCount(), objects);
        EXPECT_EQ(doc->IsModified(), modified);
        const std::vector<std::string> steps = StepNames(doc);
        if (newestStep.empty())
            EXPECT_TRUE(steps.empty());
        else
            EXPECT_EQ(steps.empty() ? std::string() : steps.front(), newestStep);
        for (int i = 0; i < 4; ++i)
            if (CAppView* view = doc->GetView(i))
                view->Redraw();
        guitest::PumpUntilIdle();
        int shown = 0;
        for (int i = 0; i < 4; ++i) {
            CAppView* view = doc->GetView(i);
            if (view == nullptr || !view->GetCanvas()->IsShownOnScreen() ||
                view->GetCanvas()->GetClientSize().GetWidth() < 50)
                continue;
            ++shown;
            if (objects > 0)
                EXPECT_EQ(FramingFault(doc, view, "hour-" + step + "-" + std::to_string(i)), "")
                    << "view " << i;
        }
        EXPECT_GE(shown, 2);
        EXPECT_TRUE(g_assertions.empty()) << g_assertions.front();
    }

    apptest::AppSession session;
    CMainFrame* frame = nullptr;
    fs::path folder;
    wxAssertHandler_t m_previousHandler = nullptr;
};

TEST_F(NewUserHour, StartBuildImportSaveReopenDeleteUndoSaveAsAndExit) {
    guitest::MessageBoxScript noBoxes; // any box on the way fails the test
    const std::string addObject = Loaded(21801);
    // Start: the document "unnamed1", empty.
    ASSERT_NE(Current(), nullptr);
    Check("start", 0, false, "");

    // Three primitives, as the edit tool bar's buttons send them.
    ASSERT_TRUE(Send(cmd::kNewCube));
    Check("cube", 1, true, addObject);
    ASSERT_TRUE(Send(cmd::kNewSphere));
    Check("sphere", 2, true, addObject);
    ASSERT_TRUE(Send(cmd::kNewGeoSphere));
    Check("geosphere", 3, true, addObject);
    EXPECT_EQ(StepNames(Current()).size(), 3u);

    // A 3DS model written by assimp, and a DXF drawing with a 3D face written by ezdxf, each beside the
    // cube within the views' first framing.
    ASSERT_TRUE(newuser::Write3DS(folder, "box", 1, 0.55));
    ASSERT_TRUE(SendWithFile(cmd::kImport, folder / "box.3ds"));
    Check("import-3ds", 4, true, Loaded(181));
    ASSERT_TRUE(newuser::WriteDxfFace(folder / "face.dxf", -0.65));
    ASSERT_TRUE(SendWithFile(cmd::kImport, folder / "face.dxf"));
    Check("import-dxf", 5, true, Loaded(6141));
    EXPECT_EQ(StepNames(Current()).size(), 5u);

    // Save: the prompt names the file of the unnamed document.
    const fs::path first = folder / "hour.q3d";
    ASSERT_TRUE(SendWithFile(cmd::kFileSave, first));
    ASSERT_TRUE(fs::exists(first));
    Check("saved", 5, false, Loaded(6141));

    // Close: saved, so no question.
    CAppDoc* closing = Current();
    ASSERT_TRUE(Send(cmd::kFileClose));
    EXPECT_FALSE(session.App().GetDocManager()->GetDocuments().Member(closing));
    EXPECT_EQ(Current(), nullptr);

    // Open it again: the same objects, unmodified, no undo steps.
    ASSERT_TRUE(SendWithFile(cmd::kFileOpen, first));
    ASSERT_NE(Current(), nullptr);
    Check("reopened", 5, false, "");

    // Delete one object with the Delete key, in a scene view that has the focus.
    CAppDoc* doc = Current();
    // The scene views' mode entered again, so that the frame has its menu and keys.
    frame->SetEditorMode(5, nullptr);
    frame->SetEditorMode(0, nullptr);
    guitest::PumpUntilIdle();
    C3DObject* sphere = doc->GetScene()->GetChildAt(1);
    doc->SelectObject(sphere, 1, 1);
    ASSERT_TRUE(guitest::FocusWindow(doc->GetView(0)->GetCanvas()));
    guitest::PressKey(WXK_DELETE);
    guitest::PumpUntilIdle();
    Check("deleted", 4, true, Loaded(6021));
    for (int i = 0; i < doc->GetScene()->GetChildCount(); ++i)
        EXPECT_NE(doc->GetScene()->GetChildAt(i), sphere);

    // Undo brings it back.
    ASSERT_TRUE(Send(cmd::kEditUndo));
    Check("undone", 5, true, "");
    EXPECT_EQ(doc->GetScene()->GetChildAt(1), sphere);

    // Save As under a new name.
    const fs::path second = folder / "hour-2.q3d";
    ASSERT_TRUE(SendWithFile(cmd::kFileSaveAs, second));
    ASSERT_TRUE(fs::exists(second));
    EXPECT_EQ(doc->GetTitle(), "hour-2.q3d");
    Check("saved-as", 5, false, "");

    // Exit: nothing to ask.
    ASSERT_TRUE(Send(cmd::kAppExit));
    guitest::WaitFor([&] { return session.App().GetMainFrame() == nullptr; }, "the main window to close");
    EXPECT_TRUE(g_assertions.empty()) << g_assertions.front();
    EXPECT_TRUE(noBoxes.Shown().empty());
}

} // namespace
