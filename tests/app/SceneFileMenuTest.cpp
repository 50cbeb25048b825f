// Scene files through the File menu of the running program: Save As, Save, Open and Close sent as the
// menus send them, with the file prompts and boxes scripted; documents in their pages with their views,
// whose states the files carry.

#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "app/SceneFileRecords.h"
#include "foundation/UndoManager.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CAnimationParameters.h"
#include "scene/CCameraObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/app/SceneFileTestSupport.h"
#include "tests/support/FileFaults.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace viewtest;
using namespace scenefiletest;
namespace fs = std::filesystem;

// Drives the scene file commands inside the test process, on the frame, application and document
// list that ViewTest provides. The helpers send a menu command, script its prompt and pump events
// until the result shows. Documents that are still open are kept in opened, so whatever closes one
// must also take it out of that list.
class SceneFileMenuTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // A fatal failure in the base's SetUp returns only from that function, so it has to be
        // asked for here before anything is built on the base.
        if (HasFatalFailure())
            return;
        m_folder = MakeTemporaryFolder("kalvo-scenefile-menu");
        // The frame rate and the time unit belong to the process and not to a document, and
        // opening a scene file changes the rate. They are noted here and put back in TearDown.
        m_rate = GetAnimationFrameRate();
        m_seconds = IsAnimationTimeInSeconds();
    }
    void TearDown() override {
        // The base goes first, so whatever it does to the documents happens before the settings
        // are restored and while the folder still exists.
        ViewTest::TearDown();
        SetAnimationFrameRate(m_rate);
        SetAnimationTimeInSeconds(m_seconds);
        std::error_code ec;
        // The owner's rights are added back because a folder without them could not be emptied.
        // The error_code forms report a failure without throwing, so the cleanup can't break off
        // the test run.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_folder, ec);
    }
    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }
    size_t DocumentCount() const { return app->GetDocManager()->GetDocuments().GetCount(); }

    // File Open with the prompt answering the path: the document it opened, else null.
    CAppDoc* OpenThroughMenu(const std::string& path) {
        // Success is judged by the number of documents: exactly one more than before. A refused
        // file leaves the count as it was and gives null.
        const size_t before = DocumentCount();
        {
            // The script lives only for this block, so its answer can't serve a later prompt.
            // Exactly one prompt must have been shown.
            guitest::PromptScript prompts;
            prompts.AnswerFile({path});
            EXPECT_TRUE(guitest::SendCommand(frame, cmd::kFileOpen));
            EXPECT_EQ(prompts.FileRequests().size(), 1u);
        }
        guitest::PumpUntilIdle();
        if (DocumentCount() != before + 1)
            return nullptr;
        CAppDoc* doc = frame->GetCurrentDocument();
        // Listed so that the fixture knows the document; CloseThroughMenu removes it again.
        if (doc != nullptr)
            opened.push_back(doc);
        return doc;
    }
    // File Close of the current document; waits until it is gone.
    bool CloseThroughMenu(CAppDoc* doc) {
        EXPECT_TRUE(guitest::SendCommand(frame, cmd::kFileClose));
        // Member only compares the pointer with the list's entries and doesn't follow it, so it
        // can be asked after the document was destroyed. From here on the caller must not use doc.
        const bool gone = guitest::WaitFor([&] { return !app->GetDocManager()->GetDocuments().Member(doc); },
                                           "the document to close");
        // Taken out even when the wait failed, so the pointer is not used again through this list.
        std::erase(opened, doc);
        guitest::PumpUntilIdle();
        return gone;
    }
    // A document whose views differ from a new one's: a zoom, a standard camera and a layout.
    CAppDoc* MakeEditedScene() {
        // Layout 3 is what the reopened document is later expected to show.
        CAppDoc* doc = OpenScene(3);
        if (doc == nullptr)
            return nullptr;
        // The spheres' materials join the scene's material list, as for objects the user adds.
        for (const Sphere& s : Spheres())
            doc->GetScene()->RegisterAddedObject(AddSphere(doc->GetScene(), s), false, true, false);
        CAppView* view = doc->GetView(1);
        view->SetViewedCamera(dynamic_cast<CCameraObject*>(view->GetStandardCamera(5)));
        // The first argument comes back from GetFit and the second from GetZoomX. Views 1 and 2
        // get different zooms, 2.5 and 0.5, so states that were swapped between views would be
        // noticed.
        view->SetZoom(0, 2.5);
        doc->GetView(2)->SetZoom(0, 0.5);
        // After a file is opened the tests look for 25 in GetAnimationFrameRate, which shows that
        // the rate travelled with the file.
        doc->GetAnimationParameters().framesPerSecond = 25;
        guitest::PumpUntilIdle();
        return doc;
    }

    fs::path m_folder;
    // TearDown runs even when SetUp returned early, and it then sets the rate and the unit from
    // these initial values.
    uint32_t m_rate = 10;
    bool m_seconds = false;
};

// Cameras are compared by their description because a reopened document has camera objects of its
// own. A missing view or camera gives an empty string.
std::string DescriptionOf(CAppView* view) {
    C3DObject* camera = view != nullptr ? view->GetCamera() : nullptr;
    return camera != nullptr ? std::string(camera->GetDescription().GetString()) : std::string();
}

TEST_F(SceneFileMenuTest, SaveAsOpenAndSaveThroughTheMenusKeepTheViewsAndTheBytes) {
    CAppDoc* doc = MakeEditedScene();
    ASSERT_NE(doc, nullptr);
    const std::string first = PathOf("garden.q3d");
    {
        guitest::PromptScript prompts;
        prompts.AnswerFile({first});
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kFileSaveAs));
        ASSERT_EQ(prompts.FileRequests().size(), 1u);
    }
    ASSERT_TRUE(fs::exists(first));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetFilename().utf8_string(), first);
    EXPECT_EQ(doc->GetTitle(), "garden.q3d");
    // Read now, because the document and its views are gone after the close.
    const std::string zoomedCamera = DescriptionOf(doc->GetView(1));
    ASSERT_TRUE(CloseThroughMenu(doc));

    CAppDoc* reopened = OpenThroughMenu(first);
    // A new document (the closed one's memory may be reused, so its address says nothing).
    ASSERT_NE(reopened, nullptr);
    // The changed flag and the modified state are separate: an opened document carries the flag
    // and still has nothing to save.
    EXPECT_TRUE(reopened->GetFlags() & CAppDoc::kFlagChanged);
    EXPECT_FALSE(reopened->IsModified());
    EXPECT_EQ(reopened->GetMode(), 0);
    EXPECT_EQ(reopened->GetViewLayout(), 3);
    EXPECT_EQ(GetAnimationFrameRate(), 25u);
    // The undo manager points at one document's stacks at a time, and opening must have moved it
    // to the new document.
    EXPECT_EQ(UndoManager::GetUndoStack(), &reopened->GetUndoStack());
    // The views have the states they were saved with.
    EXPECT_DOUBLE_EQ(reopened->GetView(1)->GetZoomX(), 2.5);
    EXPECT_EQ(reopened->GetView(1)->GetFit(), 0);
    EXPECT_DOUBLE_EQ(reopened->GetView(2)->GetZoomX(), 0.5);
    EXPECT_EQ(DescriptionOf(reopened->GetView(1)), zoomedCamera);
    // Guards the check before it: if all views fell back to one camera, equal names would prove
    // little.
    EXPECT_NE(DescriptionOf(reopened->GetView(1)), DescriptionOf(reopened->GetView(0)));

    // Save writes the same file again, without a prompt.
    const std::string saved = kalvotest::FileBytes(first);
    {
        guitest::PromptScript prompts;
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kFileSave));
        EXPECT_TRUE(prompts.FileRequests().empty());
    }
    EXPECT_EQ(FirstDifference(kalvotest::FileBytes(first), saved), -1);
    EXPECT_FALSE(reopened->IsModified());
}

TEST_F(SceneFileMenuTest, EveryViewLayoutAndAMaximisedViewOpenAndSaveAgainToTheSameBytes) {
    for (int layout = 1; layout <= 8; ++layout) {
        SCOPED_TRACE(layout);
        // The last pass: layout 4 with view 2 shown alone.
        const bool maximised = layout == 8;
        // Passes 1 to 7 use their number as the layout. Pass 8 is no layout of its own: it opens
        // layout 4 and then maximises view 2.
        CAppDoc* doc = OpenScene(maximised ? 4 : layout);
        ASSERT_NE(doc, nullptr);
        doc->GetScene()->RegisterAddedObject(AddSphere(doc->GetScene(), Spheres()[1]), false, true, false);
        // View 0's own zoom: in the four-view layout the others take view 0's.
        doc->GetView(0)->SetZoom(0, 1.5);
        if (maximised)
            doc->ToggleMaximizedView(2);
        guitest::PumpUntilIdle();
        const std::string first = PathOf("layout" + std::to_string(layout) + ".q3d");
        // The second save goes to another name, so that both files exist for the comparison.
        const std::string again = PathOf("again" + std::to_string(layout) + ".q3d");
        ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(first)));
        CAppDoc* reopened = scenes->OpenDocumentFile(wxString::FromUTF8(first), true);
        ASSERT_NE(reopened, nullptr);
        opened.push_back(reopened);
        guitest::PumpUntilIdle();
        EXPECT_EQ(reopened->GetViewLayout(), maximised ? 4 : layout);
        // -1 stands for no maximised view, which the first seven passes expect.
        EXPECT_EQ(reopened->GetMaximizedView(), maximised ? 2 : -1);
        EXPECT_DOUBLE_EQ(reopened->GetView(0)->GetZoomX(), 1.5);
        EXPECT_EQ(reopened->GetView(0)->GetFit(), 0);
        ASSERT_TRUE(reopened->OnSaveDocument(wxString::FromUTF8(again)));
        EXPECT_EQ(FirstDifference(kalvotest::FileBytes(again), kalvotest::FileBytes(first)), -1);
        // Closes the documents of this pass, so the next layout starts without them.
        CloseScenes();
    }
}

TEST_F(SceneFileMenuTest, AFileCutInItsViewRecordsIsRefusedWithTheDamageMessage) {
    CAppDoc* doc = MakeEditedScene();
    ASSERT_NE(doc, nullptr);
    const std::string path = PathOf("whole.q3d");
    ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(path)));
    const std::string whole = kalvotest::FileBytes(path);
    const size_t size = whole.size();
    KTString damaged;
    damaged.LoadString(500);
    // Each value is the number of bytes kept: size - 1 loses only the last byte, size - 1000 the
    // last thousand. The view records stand at the end of the file, so the cuts fall there.
    for (size_t cut : {size - 1, size - 9, size - 200, size - 1000}) {
        SCOPED_TRACE(cut);
        const std::string cutPath = PathOf("cut.q3d");
        // The stream is a temporary that closes at the end of the statement, so the cut file is
        // complete on disk before it is opened.
        std::ofstream(cutPath, std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(cut));
        const size_t before = DocumentCount();
        // A script for each pass, as each cut must bring its own message, with the path filled
        // into the text of string 500.
        guitest::MessageBoxScript boxes;
        KTString text;
        text.Format(damaged.GetString(), cutPath.c_str());
        boxes.Expect(text.GetString(), platform::kMessageOk | platform::kMessageIconWarning,
                     platform::kAnswerOk);
        EXPECT_EQ(scenes->OpenDocumentFile(wxString::FromUTF8(cutPath), true), nullptr);
        guitest::PumpUntilIdle();
        EXPECT_EQ(DocumentCount(), before);
        // The refused file must leave the document that was being edited as the current one.
        EXPECT_EQ(frame->GetCurrentDocument(), doc);
    }
}

TEST_F(SceneFileMenuTest, AnUntitledDocumentIsAskedForANameCutFromItsTitle) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    doc->SetTitle("Garden;Party");
    guitest::PromptScript prompts;
    prompts.CancelFile();
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kFileSave));
    ASSERT_EQ(prompts.FileRequests().size(), 1u);
    // The proposed name is the title up to the semicolon with the extension added: "Garden;Party"
    // becomes "Garden.q3d".
    EXPECT_EQ(prompts.FileRequests()[0].fileName, "Garden.q3d");
    // Cancelling the prompt must not give the document a path, or the next Save would write
    // without asking.
    EXPECT_TRUE(doc->GetFilename().empty());
}

TEST_F(SceneFileMenuTest, AVersionSevenFileOpenedWhileTheModelerIsShownOpensInTheSceneViews) {
    CAppDoc* source = MakeEditedScene();
    ASSERT_NE(source, nullptr);
    const std::string path = PathOf("seven.q3d");
    ASSERT_TRUE(source->OnSaveDocument(wxString::FromUTF8(path)));
    // The version 7 layout is that of version 8.
    std::string bytes = kalvotest::FileBytes(path);
    ASSERT_GT(bytes.size(), 8u);
    // Byte 4 is the first one after the four bytes of the magic and holds the version number. Only
    // this byte changes.
    bytes[4] = 7;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));

    CAppDoc* modeled = OpenScene();
    ASSERT_NE(modeled, nullptr);
    C3DObject* sphere = AddSphere(modeled->GetScene(), Spheres()[0]);
    {
        // Covers only the switch into the modeler; the block ends before the file is opened.
        KTUndoSuppressor suppress;
        modeled->SwitchToModeler(sphere);
    }
    guitest::PumpUntilIdle();
    ASSERT_EQ(modeled->GetMode(), CAppDoc::kModeModeler);

    guitest::MessageBoxScript boxes;
    // A version 7 file opens with this notice, while the tests that reopen a file just as it was
    // saved expect no box.
    boxes.ExpectContaining("may have been renamed", platform::kMessageOk | platform::kMessageIconInformation,
                           platform::kAnswerOk);
    CAppDoc* doc = OpenThroughMenu(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->GetFlags() & CAppDoc::kFlagChanged);
    EXPECT_FALSE(doc->IsModified());
    // The document's own mode and the frame's editor mode are kept apart, so both are checked to
    // have left the modeler.
    EXPECT_EQ(doc->GetMode(), 0);
    EXPECT_EQ(frame->GetEditorMode(), 0);
    EXPECT_EQ(GetAnimationFrameRate(), 25u);
    EXPECT_DOUBLE_EQ(doc->GetView(1)->GetZoomX(), 2.5);
}

TEST_F(SceneFileMenuTest, OldLayoutsGiveTheViewsTheCamerasTheyNamedAndViewZerosZoom) {
    for (uint32_t version : {2u, 3u, 4u}) {
        SCOPED_TRACE(version);
        OldLayout layout;
        layout.version = version;
        // Views 0 and 1 are written with different zooms, 2.0 and 3.0. All four views are expected
        // to show 2.0, so the 3.0 of view 1 is seen to be dropped.
        layout.viewFit[0] = 0;
        layout.viewFit[1] = 0;
        layout.viewZoom[0] = 2.0;
        layout.viewZoom[1] = 3.0;
        layout.oldViewCameras = true;
        const std::string path = PathOf("old" + std::to_string(version) + ".q3d");
        WriteBytes(path, layout.Build());
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining("may have been renamed",
                               platform::kMessageOk | platform::kMessageIconInformation, platform::kAnswerOk);
        CAppDoc* doc = OpenThroughMenu(path);
        ASSERT_NE(doc, nullptr);
        // The two names differ, so views that were given the same camera, or each other's, would
        // fail here.
        EXPECT_EQ(DescriptionOf(doc->GetView(0)), "Front");
        EXPECT_EQ(DescriptionOf(doc->GetView(1)), "Top");
        for (int i = 0; i < 4; ++i) {
            EXPECT_NE(doc->GetView(i)->GetCamera(), nullptr) << i;
            EXPECT_EQ(doc->GetView(i)->GetFit(), 0) << i;
            EXPECT_DOUBLE_EQ(doc->GetView(i)->GetZoomX(), 2.0) << i;
        }
        // The old cameras now belong to the views.
        EXPECT_EQ(doc->GetScene()->GetViewCameraList()->GetCount(), 0);
        EXPECT_FALSE(doc->IsModified());
    }
}

TEST_F(SceneFileMenuTest, ClosingADocumentInTheModelerLeavesTheModelerAndClearsTheSelection) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    C3DObject* sphere = AddSphere(doc->GetScene(), Spheres()[0]);
    // The sphere is asked for its selection after its document has closed, so the hold has to last
    // until the end of the test.
    c3dobject::Hold hold(sphere);
    {
        KTUndoSuppressor suppress;
        // The object's own selected state and the document's selected object are set separately,
        // and the close has to clear the first of them.
        sphere->Select(0);
        doc->SetSelectedObject(sphere);
        doc->SwitchToModeler(sphere);
    }
    guitest::PumpUntilIdle();
    ASSERT_EQ(doc->GetMode(), CAppDoc::kModeModeler);
    ASSERT_TRUE(CloseThroughMenu(doc));
    EXPECT_FALSE(sphere->IsSelected());
    EXPECT_EQ(frame->GetEditorMode(), 0);
    // This was the only document, so no current document and no bound undo stack may remain.
    EXPECT_EQ(frame->GetCurrentDocument(), nullptr);
    EXPECT_EQ(UndoManager::GetUndoStack(), nullptr);
}

TEST_F(SceneFileMenuTest, ClosingADocumentLeavesTheOtherDocumentsStacksBound) {
    CAppDoc* first = OpenScene();
    CAppDoc* second = OpenScene();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(frame->GetCurrentDocument(), second);
    ASSERT_EQ(UndoManager::GetUndoStack(), &second->GetUndoStack());
    // The document that is not current goes: the current one stays bound.
    first->Modify(false);
    // Closed through the document manager and not with the menu command, which would close the
    // current document. The second argument forces the close.
    ASSERT_TRUE(app->GetDocManager()->CloseDocument(first, true));
    // CloseThroughMenu was not used here, so the list is corrected by hand.
    std::erase(opened, first);
    guitest::PumpUntilIdle();
    EXPECT_EQ(UndoManager::GetUndoStack(), &second->GetUndoStack());
    EXPECT_EQ(UndoManager::GetRedoStack(), &second->GetRedoStack());
    // The current one goes: nothing is bound.
    ASSERT_TRUE(CloseThroughMenu(second));
    EXPECT_EQ(UndoManager::GetUndoStack(), nullptr);
}

TEST_F(SceneFileMenuTest, ClosingCancelsARunningRenderOfAView) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    for (const Sphere& s : Spheres())
        AddSphere(doc->GetScene(), s);
    DrawViews(doc);
    // Replaced by a handler that does nothing for the time of the test, so that no beep sounds;
    // the previous one is put back at the end.
    platform::BeepHandler previous = platform::SetBeepHandler([] {});
    wxCommandEvent render(wxEVT_MENU, cmd::kRenderView);
    // The event is handed to view 0 itself and is not passed on to its parents, so the render
    // starts in that view whatever has the focus.
    doc->GetView(0)->ProcessEventLocally(render);
    // Without a render under way the close below would prove nothing.
    ASSERT_TRUE(doc->GetView(0)->IsRenderRunning());
    EXPECT_TRUE(CloseThroughMenu(doc));
    platform::SetBeepHandler(previous);
}

TEST_F(SceneFileMenuTest, AMissingOrUnreadableFileIsReportedAndTheActiveDocumentStaysBound) {
    CAppDoc* active = OpenScene();
    ASSERT_NE(active, nullptr);
    const std::string unreadable = PathOf("locked.q3d");
    WriteSceneFile(unreadable);
    fs::permissions(unreadable, fs::perms::none);
    // Where the permissions do not hold (as root) the file is readable: that case is left out.
    FILE* probe = std::fopen(unreadable.c_str(), "rb");
    // Decided by trying to open the file and not by asking for the user, so it holds wherever the
    // permissions have no effect.
    const bool canReadAnyway = probe != nullptr;
    if (probe != nullptr)
        std::fclose(probe);
    for (const std::string& path : {PathOf("missing.q3d"), unreadable}) {
        // The missing file is still checked in that case.
        if (path == unreadable && canReadAnyway)
            continue;
        SCOPED_TRACE(path);
        const size_t before = DocumentCount();
        guitest::MessageBoxScript boxes;
        KTString failed;
        // String 0xF101 is the message for a file that can't be opened, with a place for the path.
        // The box may hold more text around it.
        failed.LoadString(0xF101);
        KTString text;
        text.Format(failed.GetString(), path.c_str());
        boxes.ExpectContaining(text.GetString(), platform::kMessageOk | platform::kMessageIconWarning,
                               platform::kAnswerOk);
        EXPECT_EQ(OpenThroughMenu(path), nullptr);
        EXPECT_EQ(DocumentCount(), before);
        EXPECT_EQ(frame->GetCurrentDocument(), active);
        // The failed open must not leave the undo manager on the stacks of the document that was
        // given up.
        EXPECT_EQ(UndoManager::GetUndoStack(), &active->GetUndoStack());
    }
}

// A file that cannot be opened is named with the reason in the message, and no page is made for it:
// none shows behind the message, none is left after it.
TEST_F(SceneFileMenuTest, AFileThatFailsToOpenIsNamedWithItsReasonAndGetsNoPage) {
    CAppDoc* active = MakeEditedScene();
    ASSERT_NE(active, nullptr);
    const std::string saved = PathOf("whole.q3d");
    ASSERT_TRUE(active->OnSaveDocument(wxString::FromUTF8(saved)));
    const std::string whole = kalvotest::FileBytes(saved);
    // The cases below cut this content in half and change its byte 4, so it must not be trivially
    // short.
    ASSERT_GT(whole.size(), 100u);
    // Random bytes whose first four are neither the magic nor a version.
    std::string noise(4096, '\0');
    // A fixed seed gives the same bytes in every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the top byte of each state is used because the low bits
    // of such a generator repeat quickly.
    uint32_t seed = 12345;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    // 'Z' is 0x5A. As the highest byte of a four-byte number stored low byte first it makes the
    // value at least 0x5A000000, far above any version number.
    noise[3] = 'Z';
    // The magic, then version 9.
    std::string newer = whole;
    newer[4] = 9;
    // Three ways to fail, each with the string that must be shown: unknown content 501, a file
    // that ends too early 500, a version that is too new 505.
    const struct {
        const char* name;
        std::string bytes;
        unsigned message;
    } cases[] = {{"noise.q3d", noise, 501},
                 {"cut.q3d", whole.substr(0, whole.size() / 2), 500},
                 {"newer.q3d", newer, 505}};
    wxAuiNotebook* area = frame->GetDocumentArea();
    ASSERT_NE(area, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = PathOf(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(c.bytes.data(), std::streamsize(c.bytes.size()));
        const size_t pages = area->GetPageCount();
        struct Shown {
            std::string text;
            unsigned style;
            size_t pages;
        };
        std::vector<Shown> shown;
        // A handler of its own takes the place of the message script because the page count has to
        // be read while the message is up. Afterwards a page made too early could already be gone.
        platform::MessageBoxHandler previous =
            platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned style) {
                shown.push_back({text, style, area->GetPageCount()});
                return int(platform::kAnswerOk);
            });
        CAppDoc* doc = OpenThroughMenu(path);
        // Put back before the checks, since a failing ASSERT leaves the test at once and the
        // handler refers to local variables.
        platform::SetMessageBoxHandler(previous);
        EXPECT_EQ(doc, nullptr);
        KTString format, expected;
        format.LoadString(c.message);
        expected.Format(format.GetString(), path.c_str());
        // Has to stop the test on a mismatch, because the lines below read the first entry.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, expected.GetString());
        EXPECT_EQ(shown[0].style, unsigned(platform::kMessageOk | platform::kMessageIconWarning));
        EXPECT_EQ(shown[0].pages, pages) << "a page showed behind the message";
        EXPECT_EQ(area->GetPageCount(), pages);
        EXPECT_EQ(frame->GetCurrentDocument(), active);
        EXPECT_EQ(UndoManager::GetUndoStack(), &active->GetUndoStack());
    }
    // A good file still opens in a page of its own, named for the file.
    const size_t pages = area->GetPageCount();
    CAppDoc* doc = OpenThroughMenu(saved);
    ASSERT_NE(doc, nullptr);
    // Shows that the unchanged page counts above come from the refusal and not from a notebook
    // that never gains a page.
    EXPECT_EQ(area->GetPageCount(), pages + 1);
    EXPECT_EQ(area->GetPageText(size_t(area->GetSelection())), "whole.q3d");
}

// Every file prompt of the document's commands has a title: the import's own, and the class library's
// Open and Save As for the others.
TEST_F(SceneFileMenuTest, TheFilePromptsOfTheDocumentsCommandsHaveTheirTitles) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    // For each command the string number of its prompt's title and whether a question about baking
    // comes before the prompt. The commands that write a file share 0xF001, and only the import
    // has a string of its own.
    const struct {
        int command;
        bool bakeQuestion;
        unsigned title;
    } cases[] = {{cmd::kImport, false, 164},
                 {cmd::kExport3DSScene, true, 0xF001},
                 {cmd::kExportSpinScene, false, 0xF001},
                 {cmd::kExportPapervisionScene, true, 0xF001},
                 {cmd::kSaveSceneSet, false, 0xF001},
                 {cmd::kFileOpen, false, 0xF000},
                 {cmd::kFileSaveAs, false, 0xF001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        KTString title, bake;
        title.LoadString(c.title);
        bake.LoadString(6150);
        // A string that failed to load would be empty and would match a prompt without a title, so
        // that is ruled out first.
        ASSERT_FALSE(title.IsEmpty());
        guitest::MessageBoxScript boxes;
        if (c.bakeQuestion)
            boxes.Expect(bake.GetString(), platform::kMessageYesNo | platform::kMessageIconQuestion,
                         platform::kAnswerNo);
        guitest::PromptScript prompts;
        // Every prompt is cancelled, so the title is seen without a file being read or written and
        // the same document serves all the commands.
        prompts.CancelFile();
        ASSERT_TRUE(guitest::SendCommand(frame, c.command));
        guitest::PumpUntilIdle();
        ASSERT_EQ(prompts.FileRequests().size(), 1u);
        EXPECT_EQ(prompts.FileRequests()[0].title, title.GetString());
    }
}

} // namespace
