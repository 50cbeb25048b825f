// The batch test dialog driven inside its modal loop: runs over a folder tree the test makes, the log in
// the dialog and in its file, the exported 3DS files read by assimp, Stop, and the stored settings.
#include "app/CTestHarnessDialog.h"

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "geometry/CCubeObject.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace viewtest;

// A final newline adds no empty line: "a\nb\n" gives two entries. The line counts compared further
// down depend on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A file that cannot be opened gives an empty list, so a missing log shows up as a mismatch in the
// caller's comparison.
std::vector<std::string> FileLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Lines(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Gives null both when no control has the id and when the control is of another type; callers use
// the result without checking.
template <class T> T* Control(wxDialog& dialog, int id) {
    return dynamic_cast<T*>(dialog.FindWindow(id));
}

// Aims at the centre of the control, so its size has to be settled before the click.
void ClickControl(wxWindow* window) {
    guitest::Click(window, wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
}

class HarnessTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before its results are used.
        if (HasFatalFailure())
            return;
        // mkdtemp writes the unique name over the X characters, so it needs a writable buffer and
        // not a literal.
        std::string pattern = "/tmp/kalvo-harness-XXXXXX";
        root = ::mkdtemp(pattern.data());
        input = root / "in";
        output = root / "out";
        // Creates the input folder along with its subfolder. The subfolder shows that the search
        // descends and how exported names reflect the path.
        fs::create_directories(input / "sub");
        fs::create_directories(output);
        // Two scene documents, each with a cube, an unreadable one and a 3DS file of assimp's.
        for (const fs::path& file : {input / "sub" / "x.q3d", input / "y.q3d"}) {
            CAppDoc* doc = OpenScene();
            ASSERT_NE(doc, nullptr);
            auto* cube = new CCubeObject;
            cube->EnableUndo();
            cube->Regenerate();
            doc->GetScene()->AddObject(cube, false, false, false);
            ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(file.string())));
        }
        // The saved scenes are closed so that the runs open the files from disk themselves.
        CloseScenes();
        std::ofstream(input / "bad.q3d") << "not a scene\n";
        // A one-triangle OBJ file is the source for the 3DS input. It stays in the root, outside
        // the searched folder, and the assimp command-line tool, which has to be installed,
        // converts it into the input folder.
        std::ofstream(root / "t.obj") << "o T\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        ASSERT_EQ(std::system(("cd '" + root.string() + "' && assimp export t.obj '" +
                               (input / "t.3ds").string() + "' >/dev/null")
                                  .c_str()),
                  0);
    }
    void TearDown() override {
        CloseScenes();
        // Documents the runs opened.
        if (wxDocManager* manager = app != nullptr ? app->GetDocManager() : nullptr) {
            // Marking the documents unmodified keeps wxWidgets from asking whether to save them,
            // which would block the test on a dialog.
            for (wxDocument* document : manager->GetDocumentsVector())
                document->Modify(false);
            manager->CloseDocuments(true);
        }
        // Windows of the closed documents are deleted at idle time, so this comes before the base
        // class takes down the rest.
        guitest::PumpUntilIdle();
        std::error_code ec;
        // The overload with an error code does not throw, so a leftover folder cannot keep the
        // base TearDown from running.
        fs::remove_all(root, ec);
        ViewTest::TearDown();
    }
    // Runs the dialog with the steps inside its modal loop.
    void RunDialog(const std::function<void(wxDialog&)>& steps) {
        // The script has to be in place before DoModal, which does not return until the dialog
        // closes. A failed ASSERT here leaves only this helper and not the calling test.
        guitest::ModalDialogScript script;
        script.Expect(steps, wxID_OK);
        CTestHarnessDialog dialog(frame);
        ASSERT_TRUE(dialog.IsLoaded());
        dialog.DoModal();
    }
    // Type is the radio button's offset from the first one: 0 searches for .q3d files, 1 for .3ds
    // files and 2 for both.
    void SetUpRun(wxDialog& dialog, int type, bool output3DS, bool reload) {
        Control<wxTextCtrl>(dialog, CTestHarnessDialog::kInputFolderId)->ChangeValue(input.string());
        Control<wxTextCtrl>(dialog, CTestHarnessDialog::kOutputFolderId)->ChangeValue(output.string());
        // From here on this name hides the member path of the same name, which is why the output
        // folder is filled in above.
        auto* output = Control<wxCheckBox>(dialog, CTestHarnessDialog::kOutput3DSId);
        output->SetValue(output3DS);
        auto* reloading = Control<wxCheckBox>(dialog, CTestHarnessDialog::kReload3DSId);
        // Setting a wxWidgets check box from code sends no click event, so the dialog's own
        // handler does not run and the dependent box has to be enabled by hand.
        reloading->Enable(output3DS);
        reloading->SetValue(reload);
        ClickControl(Control<wxRadioButton>(dialog, CTestHarnessDialog::kFirstTypeId + type));
    }
    std::string In(const char* name) const { return (input / name).string(); }
    std::string Out(const char* name) const { return (output / name).string(); }

    fs::path root, input, output;
};

TEST_F(HarnessTest, EachFileChoiceLogsItsRunInOrder) {
    // Files are expected in path order: bad, sub/x, y. An unreadable file logs an error and the
    // run goes on. Exported names turn the folder separator into an underscore, so sub/x.q3d
    // becomes sub_x.3ds.
    const std::vector<std::string> native = {
        "Opening File 1 of 3: " + In("bad.q3d"),
        "Error opening file: " + In("bad.q3d"),
        "Opening File 2 of 3: " + In("sub/x.q3d"),
        "Exporting 3DS file: " + Out("sub_x.3ds"),
        "Reloading exported 3DS file: " + Out("sub_x.3ds"),
        "Opening File 3 of 3: " + In("y.q3d"),
        "Exporting 3DS file: " + Out("y.3ds"),
        "Reloading exported 3DS file: " + Out("y.3ds"),
    };
    struct Case {
        int type;
        std::vector<std::string> lines;
    };
    std::vector<std::string> both = {"Searching Input Folder for .q3d files... Done",
                                     "Searching Input Folder for .3ds files... Done"};
    // Each line is taken by value because the total is rewritten in place: "Opening File 1 of 3:"
    // becomes "Opening File 1 of 4:". The 6 is the length of " of 3:".
    for (std::string line : native) {
        // The numbering counts the 3DS file too.
        const size_t of = line.find(" of 3:");
        if (of != std::string::npos)
            line.replace(of, 6, " of 4:");
        both.push_back(line);
    }
    // The last literal is wrapped in std::string because all elements of the braced list must have
    // one type for the loop to compile.
    for (const std::string& line :
         {"Opening File 4 of 4: " + In("t.3ds"), "Exporting 3DS file: " + Out("t.3ds"),
          "Reloading exported 3DS file: " + Out("t.3ds"), std::string("Test completed successfully")})
        both.push_back(line);
    std::vector<std::string> nativeOnly = {"Searching Input Folder for .q3d files... Done"};
    nativeOnly.insert(nativeOnly.end(), native.begin(), native.end());
    nativeOnly.push_back("Test completed successfully");
    const std::vector<Case> cases = {
        {0, nativeOnly},
        {1,
         {"Searching Input Folder for .3ds files... Done", "Opening File 1 of 1: " + In("t.3ds"),
          "Exporting 3DS file: " + Out("t.3ds"), "Reloading exported 3DS file: " + Out("t.3ds"),
          "Test completed successfully"}},
        {2, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        guitest::MessageBoxScript boxes;
        // The unreadable file is a .q3d, so a run over .3ds files alone opens nothing that would
        // bring up the warning.
        if (c.type != 1)
            boxes.ExpectContaining("could not be opened", platform::kMessageIconWarning, platform::kAnswerOk);
        std::string shown;
        RunDialog([&](wxDialog& dialog) {
            SetUpRun(dialog, c.type, true, true);
            ClickControl(Control<wxButton>(dialog, CTestHarnessDialog::kStartId));
            // The text is copied out while the dialog still exists. Reading it right after the
            // click works because the whole run takes place before the click returns.
            shown = Control<wxTextCtrl>(dialog, CTestHarnessDialog::kLogId)->GetValue().utf8_string();
        });
        EXPECT_EQ(Lines(shown), c.lines);
        // The file holds one line more than the dialog for each search: 10 + 1 for type 0, 5 + 1
        // for type 1, and 14 + 2 for type 2, which searches twice.
        EXPECT_EQ(FileLines(CTestHarnessDialog::LogFilePath()).size(),
                  c.lines.size() + (c.type == 2 ? 2 : 1));
    }
    // The exported files as assimp reads them.
    for (const char* name : {"sub_x.3ds", "y.3ds", "t.3ds"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(output / name));
        // The exit status of assimp tells whether it could read the file; its output is discarded.
        EXPECT_EQ(std::system(("assimp info '" + Out(name) + "' >/dev/null 2>&1").c_str()), 0);
    }
}

TEST_F(HarnessTest, StopDuringTheWalkEndsTheRunAndASecondRunReplacesTheLog) {
    guitest::MessageBoxScript boxes;
    RunDialog([&](wxDialog& dialog) {
        SetUpRun(dialog, 0, false, false);
        auto* log = Control<wxTextCtrl>(dialog, CTestHarnessDialog::kLogId);
        auto* stop = Control<wxButton>(dialog, CTestHarnessDialog::kStopId);
        bool clicked = false;
        wxTimer watch;
        // The Start click does not return until the run ends, so Stop has to be pressed from a
        // timer that fires while the run processes events. A non-empty log is the sign that the
        // search has begun.
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (clicked || log->GetValue().empty())
                return;
            // The mark is set and the timer stopped before the click, since handling the click may
            // process events and bring the timer back in here.
            clicked = true;
            watch.Stop();
            ClickControl(stop);
        });
        watch.Start(1);
        ClickControl(Control<wxButton>(dialog, CTestHarnessDialog::kStartId));
        watch.Stop();
        EXPECT_TRUE(clicked);
        // The search line lacks its "Done" because the stop arrived during the walk. No file was
        // opened, so no warning box is scripted.
        EXPECT_EQ(Lines(log->GetValue().utf8_string()),
                  (std::vector<std::string>{"Searching Input Folder for .q3d files...", "Stopping test...",
                                            "Test stopped"}));
        // A second run: only its lines stay in the file.
        Control<wxTextCtrl>(dialog, CTestHarnessDialog::kInputFolderId)
            ->ChangeValue((root / "empty").string());
        // The folder only has to exist by the time Start is clicked. Being empty, it ends the run
        // at the file list.
        fs::create_directories(root / "empty");
        ClickControl(Control<wxButton>(dialog, CTestHarnessDialog::kStartId));
    });
    EXPECT_EQ(FileLines(CTestHarnessDialog::LogFilePath()),
              (std::vector<std::string>{"Searching Input Folder for .q3d files...",
                                        "Unable to prepare input file list"}));
}

TEST_F(HarnessTest, TheSettingsComeBackAndTheOutputBoxRulesItsControls) {
    RunDialog([&](wxDialog& dialog) {
        SetUpRun(dialog, 2, true, true);
        auto* output = Control<wxCheckBox>(dialog, CTestHarnessDialog::kOutput3DSId);
        auto* reload = Control<wxCheckBox>(dialog, CTestHarnessDialog::kReload3DSId);
        // Turning the output off must also uncheck the reload box, not just disable it.
        ClickControl(output);
        EXPECT_FALSE(output->GetValue());
        EXPECT_FALSE(reload->GetValue());
        EXPECT_FALSE(reload->IsEnabled());
        EXPECT_FALSE(dialog.FindWindow(CTestHarnessDialog::kOutputFolderId)->IsEnabled());
        EXPECT_FALSE(dialog.FindWindow(CTestHarnessDialog::kBrowseOutputId)->IsEnabled());
        ClickControl(output);
        EXPECT_TRUE(reload->IsEnabled());
        // Turning the output on again enables the reload box but does not restore its check, so it
        // is clicked here to have a checked state to store.
        ClickControl(reload);
        ClickControl(Control<wxButton>(dialog, CTestHarnessDialog::kCloseId));
    });
    // This is a new dialog object, so the values it shows must come from the stored settings and
    // not from the controls of the first one.
    RunDialog([&](wxDialog& dialog) {
        EXPECT_EQ(Control<wxTextCtrl>(dialog, CTestHarnessDialog::kInputFolderId)->GetValue().utf8_string(),
                  input.string());
        EXPECT_EQ(Control<wxTextCtrl>(dialog, CTestHarnessDialog::kOutputFolderId)->GetValue().utf8_string(),
                  output.string());
        EXPECT_TRUE(Control<wxCheckBox>(dialog, CTestHarnessDialog::kOutput3DSId)->GetValue());
        EXPECT_TRUE(Control<wxCheckBox>(dialog, CTestHarnessDialog::kReload3DSId)->GetValue());
        EXPECT_TRUE(Control<wxRadioButton>(dialog, CTestHarnessDialog::kFirstTypeId + 2)->GetValue());
    });
}

TEST_F(HarnessTest, BrowsingAsksForAFolderAndACancelEmptiesTheEdit) {
    RunDialog([&](wxDialog& dialog) {
        {
            // The block ends this script before the second one below is installed.
            guitest::PromptScript prompts;
            prompts.AnswerFolder(input.string());
            ClickControl(dialog.FindWindow(CTestHarnessDialog::kBrowseInputId));
            // The size is asserted first because the next line indexes the first request.
            ASSERT_EQ(prompts.FolderRequests().size(), 1u);
            EXPECT_EQ(prompts.FolderRequests()[0].title, "Select a Folder");
        }
        EXPECT_EQ(Control<wxTextCtrl>(dialog, CTestHarnessDialog::kInputFolderId)->GetValue().utf8_string(),
                  input.string());
        guitest::PromptScript prompts;
        prompts.CancelFolder();
        guitest::MessageBoxScript boxes;
        // The box appears while the click is being handled, so its answer has to be scripted
        // beforehand. The edit still holds the folder chosen above, so finding it empty shows that
        // the cancel cleared it.
        boxes.Expect("Invalid folder selected", platform::kMessageOk, platform::kAnswerOk);
        ClickControl(dialog.FindWindow(CTestHarnessDialog::kBrowseInputId));
        EXPECT_TRUE(Control<wxTextCtrl>(dialog, CTestHarnessDialog::kInputFolderId)->GetValue().empty());
    });
}

} // namespace
