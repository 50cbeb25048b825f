// Edits of the running program as a user makes them: imports of files that independent tools wrote,
// Frame Scene, Delete, Select All, Paste and insertions, each one named undo step that marks the
// document, with the views showing the result; the relink pick and the extrusion editor's new outline.
#include "tests/app/EditCommandTestSupport.h"
#include "tests/app/NewUserSupport.h"

#include "app/CAppEditView.h"
#include "app/CEditToolbar.h"
#include "app/CMainFrame.h"
#include "editors/CBezierObjectEditorView.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBezierPath.h"
#include "tests/import/DwgTestWriter.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using newuser::FramingFault;
using newuser::StepNames;

// A drawing of release 14 with one 3D face in model space, laid out byte by byte.
std::string DwgWithAFace() {
    using namespace dwgtest;
    constexpr uint32_t kLayer0 = 0x10, kModel = 0x1F, kPaper = 0x20;
    DwgFile f;
    f.Add(kModel, obj::BlockHeader(kModel, "*MODEL_SPACE"));
    f.Add(kPaper, obj::BlockHeader(kPaper, "*PAPER_SPACE"));
    f.Add(kLayer0, obj::Layer(kLayer0, "0", 7));
    const obj::Pt corners[4] = {{-0.8, -0.8, -0.8}, {0.8, -0.8, 0}, {0.8, 0.8, 0.8}, {-0.8, 0.8, 0}};
    f.Add(0x2A, obj::Face(0x2A, corners, kLayer0));
    return f.Build().bytes;
}

class DocumentEditsTest : public edittest::EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        if (HasFatalFailure())
            return;
        folder = newuser::FreshFolder("kalvo-edits");
        newuser::CopyOutlineScripts();
        doc->BindToUndoManager();
    }
    void TearDown() override {
        EditTest::TearDown();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void Import(const fs::path& path, int command = cmd::kImport) {
        guitest::PromptScript prompts;
        prompts.AnswerFile({path.string()});
        EXPECT_TRUE(Send(command));
        guitest::PumpUntilIdle();
    }
    // Every scene view shown on the screen frames the model.
    void ExpectFramedInEveryView(CAppDoc* document, const std::string& name) {
        DrawViews(document);
        int shown = 0;
        for (int i = 0; i < 4; ++i) {
            CAppView* view = document->GetView(i);
            if (view == nullptr || !view->GetCanvas()->IsShownOnScreen() ||
                view->GetCanvas()->GetClientSize().GetWidth() < 50)
                continue;
            ++shown;
            SCOPED_TRACE("view " + std::to_string(i));
            EXPECT_EQ(FramingFault(document, view, name + "-" + std::to_string(i)), "");
        }
        EXPECT_GE(shown, 2);
    }

    fs::path folder;
};

TEST_F(DocumentEditsTest, EachImportIsOneNamedStepThatMarksTheDocumentAndFramesEveryView) {
    ASSERT_TRUE(newuser::Write3DS(folder, "box", 1));
    ASSERT_TRUE(newuser::WriteDxfFace(folder / "face.dxf"));
    std::ofstream(folder / "face.dwg", std::ios::binary) << DwgWithAFace();
    std::ofstream(folder / "square.eps") << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                                            "newpath 10 10 moveto 80 0 rlineto 0 80 rlineto -80 0 rlineto "
                                            "closepath fill\nshowpage\n";
    struct Case {
        const char* file;
        unsigned step;
    };
    const Case cases[] = {{"box.3ds", 181}, {"face.dxf", 6141}, {"face.dwg", 6141}, {"square.eps", 6140}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = Loaded(c.step).GetString();
        // Into an empty document: the first insertion frames every view.
        CAppDoc* empty = OpenScene(4);
        ASSERT_NE(empty, nullptr);
        Import(folder / c.file);
        EXPECT_GT(empty->GetScene()->GetChildCount(), 0);
        EXPECT_TRUE(empty->IsModified());
        EXPECT_EQ(StepNames(empty), std::vector<std::string>({name}));
        EXPECT_EQ(empty->GetFirstInsertionFlag(), 0);
        ExpectFramedInEveryView(empty, std::string("import-") + c.file);
        // Into a document that holds a cube, selected with Select All: one more step (the selection's
        // group dissolves in it), and undo takes the import back whole.
        CAppDoc* full = OpenScene(4);
        ASSERT_NE(full, nullptr);
        ASSERT_TRUE(Send(cmd::kNewCube));
        ASSERT_TRUE(Send(cmd::kSelectAll));
        full->Modify(false);
        const std::vector<std::string> before = StepNames(full);
        Import(folder / c.file);
        EXPECT_TRUE(full->IsModified());
        std::vector<std::string> expected = before;
        expected.insert(expected.begin(), name);
        EXPECT_EQ(StepNames(full), expected);
        ASSERT_TRUE(Send(cmd::kEditUndo));
        EXPECT_EQ(full->GetScene()->GetChildCount(), 1);
        CloseScenes();
    }
}

TEST_F(DocumentEditsTest, NewFromImportFramesEveryViewAndRecordsNothingAnywhere) {
    // Two objects: the filter groups them.
    ASSERT_TRUE(newuser::Write3DS(folder, "pair", 2));
    ASSERT_TRUE(Send(cmd::kNewCube));
    const std::vector<std::string> steps = StepNames(doc);
    // New documents in the layout of four views.
    app->GetPreferences().viewportLayout = 6;
    Import(folder / "pair.3ds", cmd::kImport3DS);
    CAppDoc* made = frame->GetCurrentDocument();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, doc);
    opened.push_back(made);
    EXPECT_TRUE(made->IsModified());
    EXPECT_GT(made->GetScene()->GetChildCount(), 0);
    EXPECT_TRUE(StepNames(made).empty());
    // The document that was active keeps its own steps.
    EXPECT_EQ(StepNames(doc), steps);
    ASSERT_EQ(made->GetViewLayout(), 4);
    ExpectFramedInEveryView(made, "new-from-import");
}

// An EPS or Illustrator file makes a new document named after it that holds its outlines.
TEST_F(DocumentEditsTest, NewFromImportOfOutlinesMakesADocumentOfThem) {
    std::ofstream(folder / "flag.eps") << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                                          "newpath 10 10 moveto 80 0 rlineto 0 80 rlineto -80 0 rlineto "
                                          "closepath fill\nshowpage\n";
    app->GetPreferences().viewportLayout = 6;
    guitest::MessageBoxScript boxes;
    Import(folder / "flag.eps", cmd::kImportEPS);
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown().front().text;
    CAppDoc* made = frame->GetCurrentDocument();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, doc);
    opened.push_back(made);
    EXPECT_EQ(made->GetTitle(), "flag");
    EXPECT_TRUE(made->IsModified());
    EXPECT_GT(made->GetScene()->GetChildCount(), 0);
    EXPECT_TRUE(made->GetFilename().empty());
    ExpectFramedInEveryView(made, "new-from-outlines");
}

TEST_F(DocumentEditsTest, FrameSceneFramesTheActiveViewInOneStep) {
    ASSERT_TRUE(Send(cmd::kNewCube));
    CAppView* view = doc->GetView(0);
    ASSERT_TRUE(guitest::FocusWindow(view->GetCanvas()));
    app->GetDocManager()->ActivateView(view, true);
    auto* camera = dynamic_cast<CCameraObject*>(view->GetCamera());
    ASSERT_NE(camera, nullptr);
    {
        KTUndoSuppressor quiet;
        camera->SetPathPosition(camera->GetPathPosition() + CVector(40, 30, 200));
    }
    DrawViews(doc);
    EXPECT_NE(FramingFault(doc, view, "frame-scene-before"), "");
    const guitest::CommandState state = Query(cmd::kFrameScene);
    EXPECT_TRUE(state.handled);
    EXPECT_TRUE(state.enabled);
    ASSERT_TRUE(Send(cmd::kFrameScene));
    DrawViews(doc);
    EXPECT_EQ(FramingFault(doc, view, "frame-scene-after"), "");
    EXPECT_EQ(StepNames(doc).front(), Loaded(6001).GetString());
    ASSERT_TRUE(Send(cmd::kEditUndo));
    DrawViews(doc);
    EXPECT_NE(FramingFault(doc, view, "frame-scene-undone"), "");
}

TEST_F(DocumentEditsTest, AStandardCameraFramesTheSceneTheFirstTimeItIsShown) {
    ASSERT_TRUE(Send(cmd::kNewCube));
    auto* view = dynamic_cast<CAppEditView*>(doc->GetView(1));
    ASSERT_NE(view, nullptr);
    // The top view, chosen in the view's camera menu: framed on the first showing.
    auto* top = dynamic_cast<CCameraObject*>(view->GetStandardCamera(5));
    ASSERT_NE(top, nullptr);
    const CVector standard = top->GetPathPosition();
    view->OnViewCommand(cmd::kViewStandardCamera + 5);
    ASSERT_EQ(view->GetCamera(), top);
    DrawViews(doc);
    EXPECT_EQ(FramingFault(doc, view, "top-first"), "");
    // Brought to the cube it frames, from its standard distance.
    EXPECT_GT((top->GetPathPosition() - standard).Length(), 1.0);
    // Moved away, shown again after another camera: it keeps its placement.
    {
        KTUndoSuppressor quiet;
        top->SetPathPosition(top->GetPathPosition() + CVector(30, 200, 40));
    }
    view->OnViewCommand(cmd::kViewStandardCamera + 3);
    view->OnViewCommand(cmd::kViewStandardCamera + 5);
    DrawViews(doc);
    EXPECT_NE(FramingFault(doc, view, "top-again"), "");
}

TEST_F(DocumentEditsTest, DeleteFromTheMenuAndTheKeyRemovesTheSelectionInOneStep) {
    EXPECT_FALSE(Query(cmd::kEditClear).enabled);
    ASSERT_TRUE(Send(cmd::kNewCube));
    ASSERT_TRUE(Send(cmd::kNewSphere));
    ASSERT_NE(doc->GetSelectedObject(), nullptr);
    const guitest::CommandState state = Query(cmd::kEditClear);
    EXPECT_TRUE(state.handled);
    EXPECT_TRUE(state.enabled);
    ASSERT_TRUE(Send(cmd::kEditClear));
    EXPECT_EQ(scene->GetChildCount(), 1);
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    EXPECT_EQ(StepNames(doc).front(), Loaded(6021).GetString());
    EXPECT_FALSE(Query(cmd::kEditClear).enabled);
    ASSERT_TRUE(Send(cmd::kEditUndo));
    EXPECT_EQ(scene->GetChildCount(), 2);

    // The Delete key, with the scene views' accelerators in place.
    frame->SetEditorMode(5, nullptr);
    frame->SetEditorMode(0, nullptr);
    guitest::PumpUntilIdle();
    doc->SelectObject(scene->GetChildAt(0), 1, 1);
    ASSERT_TRUE(guitest::FocusWindow(doc->GetView(0)->GetCanvas()));
    const size_t steps = StepNames(doc).size();
    guitest::PressKey(WXK_DELETE);
    guitest::PumpUntilIdle();
    EXPECT_EQ(scene->GetChildCount(), 1);
    EXPECT_EQ(StepNames(doc).size(), steps + 1);
    EXPECT_EQ(StepNames(doc).front(), Loaded(6021).GetString());
}

TEST_F(DocumentEditsTest, SelectAllPasteAndInsertionAreOneStepEach) {
    ASSERT_TRUE(Send(cmd::kNewCube));
    ASSERT_TRUE(Send(cmd::kNewSphere));
    size_t steps = StepNames(doc).size();
    // Select All moves the objects into a group: a step of its own.
    ASSERT_TRUE(Send(cmd::kSelectAll));
    EXPECT_EQ(StepNames(doc).size(), ++steps);
    EXPECT_EQ(StepNames(doc).front(), Loaded(6131).GetString());
    // Select All again (the group dissolves and forms anew) is still one step.
    ASSERT_TRUE(Send(cmd::kSelectAll));
    EXPECT_EQ(StepNames(doc).size(), ++steps);
    EXPECT_EQ(StepNames(doc).front(), Loaded(6131).GetString());
    ASSERT_EQ(scene->GetChildCount(), 1);
    C3DObject* group = scene->GetChildAt(0);

    ASSERT_TRUE(Send(cmd::kEditCopy));
    ASSERT_TRUE(Send(cmd::kEditPaste));
    EXPECT_EQ(StepNames(doc).size(), ++steps);
    EXPECT_EQ(StepNames(doc).front(), Loaded(6066).GetString());
    EXPECT_EQ(scene->GetChildCount(), 3); // the two objects and the pasted copy
    // One undo takes the paste back and brings the selection's group back.
    ASSERT_TRUE(Send(cmd::kEditUndo));
    ASSERT_EQ(scene->GetChildCount(), 1);
    EXPECT_EQ(scene->GetChildAt(0), group);
    EXPECT_EQ(group->GetChildCount(), 2);

    // An insertion while everything is selected.
    ASSERT_TRUE(Send(cmd::kSelectAll));
    steps = StepNames(doc).size();
    ASSERT_TRUE(Send(cmd::kNewTorus));
    EXPECT_EQ(StepNames(doc).size(), steps + 1);
    EXPECT_EQ(StepNames(doc).front(), Loaded(21801).GetString());
    EXPECT_EQ(scene->GetChildCount(), 3);
    ASSERT_TRUE(Send(cmd::kEditUndo));
    EXPECT_EQ(scene->GetChildCount(), 1);
    EXPECT_EQ(scene->GetChildAt(0)->GetChildCount(), 2);
}

TEST_F(DocumentEditsTest, TheUndoAndRedoButtonsShowTheirImagesAlone) {
    ASSERT_TRUE(Send(cmd::kNewCube));
    ASSERT_TRUE(Send(cmd::kNewSphere));
    ASSERT_TRUE(Send(cmd::kEditUndo));
    CEditToolbar* bar = frame->GetEditToolbar();
    ASSERT_NE(bar, nullptr);
    frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    guitest::PumpUntilIdle();
    for (int command : {cmd::kEditUndo, cmd::kEditRedo}) {
        SCOPED_TRACE(command);
        wxWindow* button = bar->GetButton(command == cmd::kEditUndo ? 57643 : 57644);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsEnabled());
        // No item text beside the image.
        EXPECT_EQ(button->GetLabel(), "");
    }
    guitest::SavePicture(guitest::ScreenShot(bar), "newuser/edit-toolbar-undo-redo.png");
    // The menu's item keeps its text.
    EXPECT_TRUE(Query(cmd::kEditUndo).hasText);
}

TEST_F(DocumentEditsTest, APickOfEmptySpaceEndsTheRelinkPickMode) {
    ASSERT_TRUE(Send(cmd::kNewCube));
    doc->SetFlagBits(CAppDoc::kFlagRelinkPick);
    // A click on empty space picks no object.
    EXPECT_EQ(doc->SelectObject(nullptr, 1, 1), 1);
    EXPECT_EQ(doc->GetFlags() & CAppDoc::kFlagRelinkPick, 0u);
}

TEST_F(DocumentEditsTest, LeavingTheExtrusionEditorAddsItsNewOutlineToTheSceneAndSelectsIt) {
    frame->SetEditorMode(1, nullptr);
    guitest::PumpUntilIdle();
    CBezierObjectEditorView* editor = doc->FindObjectEditorView();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->GetEditedObject(), nullptr);
    // The outline the user drew in the empty editor.
    auto* outline = new CBezierObject;
    {
        KTUndoSuppressor quiet;
        outline->EnableUndo();
        auto* path = new CBezierPath;
        path->EnableUndo();
        for (const CVector& p : {CVector(0, 0, 0), CVector(0, 1, 0), CVector(1, 1, 0), CVector(1, 0, 0)}) {
            auto* point = new CBezierControlPoint;
            point->EnableUndo();
            point->SetPosition(p);
            point->SetTangentMode(CBezierControlPoint::noHandles);
            path->AppendPoint(point);
        }
        path->SetClosed(true);
        path->UpdateLength();
        outline->AddPath(path);
        outline->Regenerate();
    }
    outline->AddRef();
    ASSERT_NE(outline->GetObjectFlags() & C3DObject::kHasContent, 0u);
    editor->SetEditedObject(outline);
    frame->SetEditorMode(0, nullptr);
    guitest::PumpUntilIdle();
    EXPECT_EQ(outline->GetParent(), scene);
    EXPECT_EQ(doc->GetSelectedObject(), outline);
    EXPECT_EQ(editor->GetEditedObject(), nullptr);
    ExpectFramedInEveryView(doc, "extrusion-editor-outline");
    outline->Release();
}

} // namespace
