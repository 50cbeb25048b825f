// The XAML export settings dialog, run modally and answered by the harness: it shows the settings copy,
// OK stores the typed name, the root element and the two choices, an empty name is refused, the note
// about morph animation shows only for a scene that has it, and the preview entry grows the dialog.

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CommandIds.h"
#include "app/KTExportXAMLSettings.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/geometry/MeshTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace viewtest;
namespace fs = std::filesystem;
using guitest::PumpUntilIdle;

// Gives null both when no control has the id and when the control is of another type than the one
// asked for.
template <class T = wxWindow> T* Item(wxDialog& dialog, int id) {
    return dynamic_cast<T*>(dialog.FindWindow(id));
}

// The index of the checked radio of a group; -1 when none is.
int Checked(wxDialog& dialog, const int (&ids)[3]) {
    for (int i = 0; i < 3; ++i)
        if (auto* radio = Item<wxRadioButton>(dialog, ids[i]); radio != nullptr && radio->GetValue())
            return i;
    return -1;
}

// Picks an entry by keyboard, as a user would. Home goes to the first entry, so the result does
// not depend on the earlier selection; index 2 is then Home, Down, Down. A failed assertion leaves
// only this helper, not the calling test.
void Choose(wxWindow* list, int index) {
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(guitest::FocusWindow(list));
    guitest::PressKey(WXK_HOME);
    for (int i = 0; i < index; ++i)
        guitest::PressKey(WXK_DOWN);
    PumpUntilIdle();
}

// Clicks near the left edge at half height, at the button's mark, because the control can be much
// wider than its mark and label.
void ClickRadio(wxWindow* radio) {
    ASSERT_NE(radio, nullptr);
    guitest::Click(radio, wxPoint(8, radio->GetClientSize().y / 2));
    PumpUntilIdle();
}

// Selecting everything first makes the typed text replace the old name. An empty text has nothing
// to type, so Delete removes the selection instead.
void TypeName(wxDialog& dialog, const char* text) {
    auto* name = Item<wxTextCtrl>(dialog, KTExportXAMLSettings::kNameId);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(guitest::FocusWindow(name));
    name->SelectAll();
    if (*text == '\0')
        guitest::PressKey(WXK_DELETE);
    else
        guitest::TypeText(text);
    PumpUntilIdle();
}

void ClickButton(wxDialog& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_NE(button, nullptr);
    const wxSize size = button->GetClientSize();
    guitest::Click(button, wxPoint(size.x / 2, size.y / 2));
    PumpUntilIdle();
}

class XamlSettingsDialog : public ViewTest {
protected:
    // Runs the dialog on the settings with the steps; the answer it ended with.
    int Run(const CExportData& settings, bool morph, guitest::ModalDialogScript::Steps steps,
            int answer = wxID_CANCEL) {
        // The dialog is kept in the fixture so that a test can read its settings and heights after
        // it has ended; the next run replaces it.
        dialog = std::make_unique<KTExportXAMLSettings>(frame, settings, morph);
        EXPECT_TRUE(dialog->IsLoaded());
        guitest::ModalDialogScript script;
        // The steps are queued before the modal call, which blocks until the dialog ends. The
        // answer is a fallback that ends a dialog the steps have left open.
        script.Expect(std::move(steps), answer);
        const int result = dialog->ShowModal();
        PumpUntilIdle();
        return result;
    }
    std::unique_ptr<KTExportXAMLSettings> dialog;
};

TEST_F(XamlSettingsDialog, TheControlsShowTheCopy) {
    struct Case {
        const char* name;
        int listIndex, choiceA, choiceB;
        int shownA, shownB;
    };
    // The odd case holds a choice of 7, outside the three radio buttons, and expects the last one,
    // index 2, to be checked.
    for (const Case c : {Case{"Scene", 0, 0, 0, 0, 0}, Case{"Room", 1, 1, 1, 1, 1}, Case{"Hall", 2, 2, 2, 2, 2},
                         Case{"Odd", 1, 7, 1, 2, 1}}) {
        CExportData settings;
        settings.m_xamlText = c.name;
        settings.m_xamlListIndex = c.listIndex;
        settings.m_xamlChoiceA = c.choiceA;
        settings.m_xamlChoiceB = c.choiceB;
        Run(settings, false, [&](wxDialog& d) {
            EXPECT_EQ(Item<wxTextCtrl>(d, KTExportXAMLSettings::kNameId)->GetValue(), c.name);
            EXPECT_EQ(Item<wxChoice>(d, KTExportXAMLSettings::kRootId)->GetSelection(), c.listIndex);
            EXPECT_EQ(Checked(d, KTExportXAMLSettings::kChoiceAIds), c.shownA) << c.name;
            EXPECT_EQ(Checked(d, KTExportXAMLSettings::kTargetIds), c.shownB) << c.name;
            // The preview list starts at its first entry whatever the settings hold, and the
            // preview button is disabled with it.
            EXPECT_EQ(Item<wxChoice>(d, KTExportXAMLSettings::kPreviewListId)->GetSelection(), 0);
            EXPECT_FALSE(d.FindWindow(KTExportXAMLSettings::kPreviewButtonId)->IsEnabled());
        });
        EXPECT_EQ(dialog->GetPreviewControl(), dialog->FindWindow(KTExportXAMLSettings::kPreviewId));
    }
}

TEST_F(XamlSettingsDialog, OkStoresTheNameTheRootAndBothChoicesAndTheRecordKeepsThem) {
    struct Case {
        const char* typed;
        int listIndex, choiceA, choiceB;
        bool withReturn; // ended with Return in the name instead of the OK button
    };
    // The settings start with choices 0 and 1. The first case changes both, the second moves both
    // to 2, and the third chooses the values already set, so storing is checked with and without a
    // change.
    for (const Case c : {Case{"Lobby", 2, 1, 0, false}, Case{"A b", 0, 2, 2, false}, Case{"x", 1, 0, 1, true}}) {
        CExportData settings;
        settings.m_xamlChoiceA = 0;
        settings.m_xamlChoiceB = 1;
        const int result = Run(
            settings, false,
            [&](wxDialog& d) {
                TypeName(d, c.typed);
                Choose(d.FindWindow(KTExportXAMLSettings::kRootId), c.listIndex);
                ClickRadio(d.FindWindow(KTExportXAMLSettings::kChoiceAIds[c.choiceA]));
                ClickRadio(d.FindWindow(KTExportXAMLSettings::kTargetIds[c.choiceB]));
                if (!c.withReturn) {
                    ClickButton(d, wxID_OK);
                    // The click has already ended the dialog, so the keyboard steps below must not
                    // run.
                    return;
                }
                // The radio clicks moved the focus away, and Return is meant to be pressed in the
                // name field.
                ASSERT_TRUE(guitest::FocusWindow(d.FindWindow(KTExportXAMLSettings::kNameId)));
                guitest::PressKey(WXK_RETURN);
                PumpUntilIdle();
            },
            wxID_CANCEL);
        // The script would have answered Cancel, so OK proves that the button or the Return key
        // closed the dialog.
        ASSERT_EQ(result, wxID_OK) << c.typed;
        const CExportData& stored = dialog->GetSettings();
        EXPECT_STREQ(stored.m_xamlText, c.typed);
        EXPECT_EQ(stored.m_xamlListIndex, c.listIndex);
        EXPECT_EQ(stored.m_xamlChoiceA, c.choiceA);
        EXPECT_EQ(stored.m_xamlChoiceB, c.choiceB);
        // Storing goes through the same Serialize as loading, which needs an object that may be
        // changed, while the dialog hands out a constant one.
        CExportData copy = stored;
        const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { copy.Serialize(ar); });
        // A fresh record is filled from the bytes, so a field left out of Serialize would show its
        // default here.
        CExportData loaded;
        ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
        EXPECT_STREQ(loaded.m_xamlText, c.typed);
        EXPECT_EQ(loaded.m_xamlListIndex, c.listIndex);
        EXPECT_EQ(loaded.m_xamlChoiceA, c.choiceA);
        EXPECT_EQ(loaded.m_xamlChoiceB, c.choiceB);
    }
}

TEST_F(XamlSettingsDialog, AnEmptyNameIsRefusedAndTheDialogStaysOpen) {
    CExportData settings;
    settings.m_xamlText = "Scene";
    settings.m_xamlListIndex = 1;
    guitest::MessageBoxScript boxes;
    // The warning is expected before the dialog runs, since it appears in the middle of the steps.
    boxes.Expect(LoadStringText(3089).utf8_string(), platform::kMessageOk | platform::kMessageIconWarning,
                 platform::kAnswerOk);
    bool stillOpen = false;
    const int result = Run(settings, false, [&](wxDialog& d) {
        TypeName(d, "");
        // The root is changed as well, so the checks at the end show that a refused OK stores
        // nothing, not even the valid fields.
        Choose(d.FindWindow(KTExportXAMLSettings::kRootId), 2);
        ClickButton(d, wxID_OK);
        // This has to be read inside the steps, because the script cancels the dialog as soon as
        // they return.
        stillOpen = d.IsModal() && d.IsShown();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_STREQ(dialog->GetSettings().m_xamlText, "Scene");
    EXPECT_EQ(dialog->GetSettings().m_xamlListIndex, 1);
}

TEST_F(XamlSettingsDialog, WithoutMorphAnimationTheNoteIsHiddenAndThePreviewEntryGrowsTheDialog) {
    for (const bool morph : {false, true}) {
        Run(CExportData(), morph, [&](wxDialog& d) {
            wxWindow* note = d.FindWindow(KTExportXAMLSettings::kMorphNoteId);
            wxWindow* preview = d.FindWindow(KTExportXAMLSettings::kPreviewId);
            wxWindow* button = d.FindWindow(KTExportXAMLSettings::kPreviewButtonId);
            ASSERT_NE(note, nullptr);
            ASSERT_NE(preview, nullptr);
            // The full height includes the preview area, though the dialog opens without it. The
            // member already points at the running dialog, because it is set before the modal
            // call.
            const int full = dialog->GetFullHeight();
            const int shrunk = d.GetClientSize().y;
            EXPECT_EQ(note->IsShown(), morph);
            EXPECT_EQ(shrunk, full - KTExportXAMLSettings::kPreviewHeight) << morph;
            // The shrunk dialog ends where the preview area begins: below the note, or where the note
            // would begin.
            EXPECT_EQ(preview->GetPosition().y, shrunk) << morph;
            if (morph) {
                EXPECT_LE(note->GetRect().GetBottom(), shrunk);
            }
            // Kept to show that opening and closing the preview changes the height alone.
            const int width = d.GetSize().x;
            // Entry 2 opens the preview area and enables its button; entry 1 below closes it and
            // disables the button again, which is also the state at the start.
            Choose(d.FindWindow(KTExportXAMLSettings::kPreviewListId), 2);
            EXPECT_EQ(d.GetClientSize().y, full);
            EXPECT_TRUE(button->IsEnabled());
            Choose(d.FindWindow(KTExportXAMLSettings::kPreviewListId), 1);
            EXPECT_EQ(d.GetClientSize().y, full - KTExportXAMLSettings::kPreviewHeight);
            EXPECT_FALSE(button->IsEnabled());
            EXPECT_EQ(d.GetSize().x, width);
            // The options button does nothing.
            ClickButton(d, KTExportXAMLSettings::kOptionsButtonId);
            EXPECT_TRUE(d.IsModal());
        });
    }
    // Without morph animation the dialog is shorter by the note.
    Run(CExportData(), true, [](wxDialog&) {});
    // Read before the next run, which replaces the dialog.
    const int withNote = dialog->GetFullHeight();
    Run(CExportData(), false, [](wxDialog&) {});
    EXPECT_LT(dialog->GetFullHeight(), withNote);
}

TEST_F(XamlSettingsDialog, TheNoteIsWhiteOnDarkRed) {
    Run(CExportData(), true, [&](wxDialog& d) {
        wxWindow* note = d.FindWindow(KTExportXAMLSettings::kMorphNoteId);
        ASSERT_NE(note, nullptr);
        // The note must have been painted before its pixels are read.
        PumpUntilIdle();
        const wxImage dialogShot = guitest::ScreenShot(&d);
        guitest::SavePicture(dialogShot, "app/xaml_settings_morph.png");
        const wxImage shot = guitest::ScreenShot(note);
        int red = 0, white = 0;
        for (int y = 0; y < shot.GetHeight(); ++y)
            for (int x = 0; x < shot.GetWidth(); ++x) {
                const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
                // Each comparison adds 1 or 0. The background must match exactly, while white
                // allows anything above 240 so that softened letter edges count too.
                red += r == 192 && g == 0 && b == 0;
                white += r > 240 && g > 240 && b > 240;
            }
        const int pixels = shot.GetWidth() * shot.GetHeight();
        // The background has to cover more than half of the note, and the letters must be there
        // without filling it.
        EXPECT_GT(red, pixels / 2);
        EXPECT_GT(white, 20);
        EXPECT_LT(white, pixels / 2);
    });
}

// Through the document's XAML export command: the bake question, the dialog, the path; the project's
// window carries the typed name.
class XamlExportCommand : public ViewTest {
protected:
    // Gives each test its own temporary folder for the exported project and one open scene to
    // export.
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        // The X characters are replaced in place, so the pattern must be a string that can be
        // written to.
        std::string pattern = "/tmp/kalvo-xaml-dialog-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        doc = OpenScene();
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        // The scenes are closed while the program still runs, before the base tear-down stops it.
        CloseScenes();
        std::error_code ec;
        fs::remove_all(folder, ec);
        ViewTest::TearDown();
    }
    // A mesh whose morph target is weighted at time 10: the scene has morph animation.
    void AddMorphingMesh() {
        auto* mesh = new CMeshObject;
        meshtest::Fill(*mesh, {CSVector(0, 0, 0), CSVector(1, 0, 0), CSVector(1, 1, 0)}, {{0, 1, 2}});
        mesh->FinishGeometry();
        // The vertices are marked as selected before the morph group is made from the mesh.
        for (int i = 0; i < mesh->GetVertexCount(); ++i)
            mesh->GetVertices()[i].flags |= CMeshVertexArray::kSelected;
        ASSERT_EQ(mesh->AddMorphGroup(), 0);
        // The vertex is raised to a height of 2 between the two calls, so the target is added
        // while the shape differs from the one the group was made with.
        mesh->GetVertices()[1].position.z = 2.0f;
        ASSERT_EQ(mesh->AddMorphTarget(nullptr), 1);
        // The weight of 100 is set at time 10, and the mesh then goes back to time 0, so the morph
        // lies in the animation and not only in the current pose.
        mesh->SetTime(10.0);
        mesh->SetActiveTargetWeight(100);
        mesh->SetTime(0.0);
        doc->GetScene()->AddObject(mesh, false, false, false);
        // Checked here so that a mesh that does not morph fails in the set-up and not later as a
        // missing note.
        ASSERT_TRUE(doc->GetScene()->HasMorphAnimation());
    }
    // Runs the command: no baking, the steps in the dialog, then the path when the dialog ends with OK.
    void RunCommand(guitest::ModalDialogScript::Steps steps, const fs::path& chosen) {
        // All three scripts are in place before the command is sent, because it asks its questions
        // one after another: baking, settings, then the file.
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining("", platform::kMessageYesNo | platform::kMessageIconQuestion, platform::kAnswerNo);
        guitest::ModalDialogScript script;
        script.Expect(std::move(steps), wxID_CANCEL);
        guitest::PromptScript prompts;
        prompts.AnswerFile({chosen.string()});
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kExportXaml));
        PumpUntilIdle();
    }

    fs::path folder;
    CAppDoc* doc = nullptr;
};

TEST_F(XamlExportCommand, TheCommandShowsTheMorphNoteForAMorphingScene) {
    AddMorphingMesh();
    bool noteShown = false;
    // The scripts are set up here rather than through the helper because the dialog is cancelled,
    // so no path is asked for.
    guitest::MessageBoxScript boxes;
    boxes.ExpectContaining("", platform::kMessageYesNo | platform::kMessageIconQuestion, platform::kAnswerNo);
    guitest::ModalDialogScript script;
    script.Expect(
        [&](wxDialog& d) {
            wxWindow* note = d.FindWindow(KTExportXAMLSettings::kMorphNoteId);
            // The state is carried out in a flag and checked after the command. The flag starts as
            // false, so the test also fails when the dialog never opened.
            noteShown = note != nullptr && note->IsShownOnScreen();
        },
        wxID_CANCEL);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kExportXaml));
    PumpUntilIdle();
    EXPECT_TRUE(noteShown);
}

TEST_F(XamlExportCommand, ALongNameIsKeptWholeAndEscapedInTheProjectsWindow) {
    std::string name;
    // The piece has 7 characters, all but two of them special in XML. 14286 pieces give 100002
    // characters, and the resize below cuts the last two.
    while (name.size() < 100000)
        name += "<a&\"b'>";
    name.resize(100000);
    RunCommand(
        [&](wxDialog& d) {
            // The name is set directly, since typing 100000 characters key by key would take far
            // too long.
            Item<wxTextCtrl>(d, KTExportXAMLSettings::kNameId)->SetValue(wxString::FromUTF8(name));
            ClickRadio(d.FindWindow(KTExportXAMLSettings::kTargetIds[2]));
            ClickButton(d, wxID_OK);
        },
        folder / "Long.csproj");
    const std::string stored = doc->GetExportData().m_xamlText.GetString();
    // The sizes are compared first, and the texts then only as true or false, so a failure does
    // not print 100000 characters.
    EXPECT_EQ(stored.size(), name.size());

    EXPECT_TRUE(stored == name);
    // The window's XAML: well formed, its title the whole name.
    fs::path window;
    // The export can write several XAML files in nested folders; the one with a Window element is
    // the one whose title is checked.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".xaml") {
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.find("<Window") != std::string::npos)
                window = entry.path();
        }
    ASSERT_FALSE(window.empty());
    const std::string out = (folder / "title.txt").string();
    // The first call checks that the file is well formed, and only then does the second read the
    // title. It gives the value with the escapes resolved, so the result can be compared with the
    // raw name.
    const std::string command = "xmllint --noout '" + window.string() + "' && xmllint --xpath 'string(/*/@Title)' '" +
                                window.string() + "' > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::string title((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!title.empty() && title.back() == '\n') // xmllint ends its answer with a line break
        title.pop_back();
    EXPECT_EQ(title.size(), name.size());
    EXPECT_TRUE(title == name);
}

} // namespace
