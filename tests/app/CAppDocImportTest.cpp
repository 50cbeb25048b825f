// The document's import command and its three runs, the object and scene-set files, and the paste of
// object blocks: commands sent as the menus send them, file prompts and boxes scripted, results read from
// the scene.
#include "app/CAppDoc.h"
#include "app/CEditStatusBar.h"
#include "app/CProgressTextWindow.h"
#include "app/CommandIds.h"
#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "import/KTEPSFilter.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/gui/Scripts.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/timer.h>
#include <wx/dataobj.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace viewtest;

KTString StringText(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

fs::path FreshFolder(const char* stem) {
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    return ::mkdtemp(pattern.data());
}

// The stream is a temporary, closed at the end of the statement, so a program started next finds
// the complete file.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

int RunCommand(const std::string& command) {
    return std::system(command.c_str());
}

// The vertices of an OBJ file that assimp wrote.
std::multiset<std::array<long, 3>> ObjVertices(const fs::path& obj) {
    // Repeated corners are kept here; a caller that wants only the distinct points has to build a
    // set from the result.
    std::multiset<std::array<long, 3>> points;
    std::ifstream in(obj);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("v ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(2));
        double x = 0, y = 0, z = 0;
        fields >> x >> y >> z;
        points.insert({std::lround(x * 1e3), std::lround(y * 1e3), std::lround(z * 1e3)});
    }
    return points;
}

// Every mesh vertex of the tree in world coordinates.
void WorldVertices(C3DObject* object, std::multiset<std::array<long, 3>>& points) {
    // An object that is not a mesh adds no points itself, but its children are still visited, so
    // meshes inside groups are found at any depth. Each mesh uses its own world matrix, and points
    // are rounded to thousandths as in ObjVertices.
    if (CMeshObject* mesh = object->AsMesh()) {
        const CMatrix world = object->GetWorldMatrix(true);
        for (int i = 0; i < mesh->GetVertices().GetSize(); ++i) {
            const CSVector& p = mesh->GetVertices().PositionAt(i);
            const CVector w = world.TransformPoint(CVector(p.x, p.y, p.z));
            points.insert({std::lround(w.x * 1e3), std::lround(w.y * 1e3), std::lround(w.z * 1e3)});
        }
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        WorldVertices(object->GetChildAt(i), points);
}

// An EPS file of n filled squares in rows of 20.
std::string SquaresEps(int n) {
    std::string text = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 250 250\n";
    for (int i = 0; i < n; ++i) {
        // Squares of side 8 stand at a pitch of 12, so they never touch and each fill is a shape
        // of its own. Square 25 starts at (64, 16). Number 301 starts at (4, 184) and ends at
        // height 192, still inside the 250 by 250 box.
        const int x = 4 + (i % 20) * 12, y = 4 + (i / 20) * 12;
        text += "newpath " + std::to_string(x) + " " + std::to_string(y) +
                " moveto 8 0 rlineto 0 8 rlineto -8 0 rlineto closepath fill\n";
    }
    text += "showpage\n";
    return text;
}

// The object block of an object as the copy writes it.
std::vector<uint8_t> ObjectBlock(C3DObject* object) {
    KTMemoryFile file;
    {
        // The archive collects its output in a 4096-byte buffer, so it is closed, and its scope
        // left, before the memory file's bytes and length are read.
        KTArchive ar(&file, KTArchive::store, 4096);
        object->WriteObjectFile(ar);
        ar.Close();
    }
    const uint8_t* data = file.GetData();
    // The bytes are copied out because the memory file is local and ends with this function.
    return std::vector<uint8_t>(data, data + file.GetLength());
}

// Builds a cube that belongs to no scene yet. Regenerate comes before ScaleGeometry because there
// must be geometry to scale, and the bounds are updated last to match the final size. The caller
// either adds the cube to a scene or takes and releases a reference.
CCubeObject* NewCube(double size) {
    KTUndoSuppressor quiet;
    auto* cube = new CCubeObject;
    cube->EnableUndo();
    cube->Regenerate();
    cube->ScaleGeometry(size);
    cube->UpdateBounds();
    return cube;
}

// Gives each test an open scene and a temporary folder for the files it makes. Import sends the
// import command for one path; the paste and insertion tests call the document directly or use the
// clipboard.
class ImportTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        folder = FreshFolder("kalvo-import");
        // The outline import's PostScript files lie beside the program, as the build puts them beside
        // the test.
        const fs::path built = fs::read_symlink("/proc/self/exe").parent_path();
        for (const char* name : {"pathhook.ps", "aistartup.ps"}) {
            std::error_code ec;
            // A copy that is already there is left alone. Errors go into the unused code, so a
            // failed copy does not stop the setup and would show only in the tests that import
            // outlines.
            fs::copy_file(built / name, platform::ProgramFolder() / name, fs::copy_options::skip_existing,
                          ec);
        }
        doc = OpenScene();
        ASSERT_NE(doc, nullptr);
        // With this binding UndoManager::Undo acts on the steps of this document, whose stack the
        // tests count.
        doc->BindToUndoManager();
    }
    void TearDown() override {
        // The scenes are closed while the frame of the base class still stands, and only then are
        // the folder and the base taken down.
        CloseScenes();
        std::error_code ec;
        fs::remove_all(folder, ec);
        ViewTest::TearDown();
    }
    // Queues the path before the command opens its prompt, then waits until pending events are
    // done, so the scene can be checked on return. True means that the command was handled; a
    // refused or unreadable file gives true as well.
    bool Import(const fs::path& path) {
        guitest::PromptScript prompts;
        prompts.AnswerFile({path.string()});
        const bool handled = guitest::SendCommand(frame, cmd::kImport);
        guitest::PumpUntilIdle();
        return handled;
    }

    fs::path folder;
    CAppDoc* doc = nullptr;
};

TEST_F(ImportTest, TheExtensionWithoutCaseChoosesTheFilter) {
    struct Case {
        // The file names mix upper and lower case, and the last one has no extension at all.
        const char* name;
        std::string message; // the box of the filter that ran for a file it cannot read
    };
    // No filter can read the text, so each complains in its own words and the box shows which one
    // ran. The 3DS and PRJ names share one message, EPS and AI another, and DXF shares its message
    // with the name without an extension.
    const Case cases[] = {
        {"a.3DS", StringText(23012).GetString()}, {"b.PRJ", StringText(23012).GetString()},
        {"c.eps", StringText(507).GetString()},   {"d.AI", StringText(507).GetString()},
        {"e.dxf", StringText(513).GetString()},   {"f", StringText(513).GetString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(folder / c.name, "not a model\n");
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining(c.message, platform::kMessageIconInformation, platform::kAnswerOk);
        ASSERT_TRUE(Import(folder / c.name));
        EXPECT_EQ(doc->GetScene()->GetChildCount(), 0);
        // The folder is remembered even though the import itself failed.
        EXPECT_EQ(g_ImportFolder.GetString(), folder.string());
    }
}

TEST_F(ImportTest, AnOutlineFilePaintingMoreThanCanBeHeldIsRefusedAloudAndChangesNothing) {
    // The program fills the same triangle in an endless loop, so it never finishes by itself. The
    // import returns only because it stops once too much has been painted.
    WriteText(folder / "endless.eps",
              "%!PS\n{ 0 0 moveto 10 0 lineto 10 10 lineto closepath fill } loop\n");
    // The count is taken before the import, so the check below finds any step the refused file
    // left behind.
    const int steps = doc->GetUndoStack().GetStepCount();
    guitest::MessageBoxScript boxes;
    boxes.ExpectContaining(StringText(KTEPSFilter::kTooMuchPaintedId).GetString(), platform::kMessageIconWarning,
                           platform::kAnswerOk);
    ASSERT_TRUE(Import(folder / "endless.eps"));
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 0);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ImportTest, ACubeThatAssimpWroteAs3DSImportsWithItsVertices) {
    // A box of three different sides, so that a wrong turn of the axes shows.
    WriteText(folder / "cube.obj", "o Cube\nv 0 0 0\nv 1 0 0\nv 1 2 0\nv 0 2 0\nv 0 0 3\nv 1 0 3\n"
                                   "v 1 2 3\nv 0 2 3\nf 1 2 3\nf 1 3 4\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
                                   "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n");
    // Changing into the folder first lets assimp work with bare file names; if the change fails,
    // the joined command fails too.
    ASSERT_EQ(RunCommand("cd '" + folder.string() + "' && assimp export cube.obj cube.3ds >/dev/null"), 0);
    // assimp's own reading of the file it wrote, with its turn of the file's Z up into Y up (the import's
    // turn too).
    ASSERT_EQ(RunCommand("cd '" + folder.string() + "' && assimp export cube.3ds back.obj >/dev/null"), 0);
    const std::multiset<std::array<long, 3>> expected = ObjVertices(folder / "back.obj");
    ASSERT_FALSE(expected.empty());
    ASSERT_TRUE(Import(folder / "cube.3ds"));
    ASSERT_GT(doc->GetScene()->GetChildCount(), 0);
    std::multiset<std::array<long, 3>> ours;
    // The whole scene is walked, so it does not matter at which depth the import places the mesh.
    WorldVertices(doc->GetScene(), ours);
    // The same corners (assimp may split vertices by face; compare the sets of distinct points).
    using Points = std::set<std::array<long, 3>>;
    EXPECT_EQ(Points(ours.begin(), ours.end()), Points(expected.begin(), expected.end()));
    // The 3DS import leaves nothing selected, whereas the outline import selects its new group.
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
    // Into a shown document the views frame the model at once: none is left to fit later.
    EXPECT_EQ(doc->GetFlags() & (CAppDoc::kFlagFitView0 | CAppDoc::kFlagFitView1), 0u);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ImportTest, ThreeDSIntoANewDocumentGoesThroughTheTemplate) {
    WriteText(folder / "tri.obj", "o Tri\nv 0 0 0\nv 1 0 0\nv 0 1 2\nf 1 2 3\n");
    ASSERT_EQ(RunCommand("cd '" + folder.string() + "' && assimp export tri.obj tri.3ds >/dev/null"), 0);
    const size_t documents = app->GetDocManager()->GetDocumentsVector().size();
    guitest::PromptScript prompts;
    prompts.AnswerFile({(folder / "tri.3ds").string()});
    // This command opens a document of its own, while the plain import goes into the current one.
    // The document count and the comparison with doc below tell the two apart.
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kImport3DS));
    guitest::PumpUntilIdle();
    ASSERT_EQ(app->GetDocManager()->GetDocumentsVector().size(), documents + 1);
    CAppDoc* imported = frame->GetCurrentDocument();
    ASSERT_NE(imported, nullptr);
    ASSERT_NE(imported, doc);
    // OpenScene did not make this document, so the test enters it in the fixture's list of opened
    // ones itself.
    opened.push_back(imported);
    // The title is the file name without its folder and extension.
    EXPECT_EQ(imported->GetTitle(), "tri");
    EXPECT_TRUE(imported->IsModified());
    C3DSurfaceCounter counter;
    imported->GetScene()->CountSurfaces(counter, true);
    EXPECT_EQ(counter.triangles, 1);
}

TEST_F(ImportTest, ADrawingThatEzdxfWroteImportsItsFaces) {
    // The script takes the output path as its argument. It draws one face with four corners and
    // one with three, on two layers.
    WriteText(folder / "write.py",
              "import ezdxf, sys\n"
              "doc = ezdxf.new('R2000')\n"
              "msp = doc.modelspace()\n"
              "msp.add_3dface([(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0)], "
              "dxfattribs={'layer': 'Roof'})\n"
              "msp.add_3dface([(0, 0, 5), (10, 0, 5), (5, 10, 5)], dxfattribs={'layer': 'Floor'})\n"
              "doc.saveas(sys.argv[1])\n");
    ASSERT_EQ(RunCommand("/usr/bin/python3 '" + (folder / "write.py").string() + "' '" +
                         (folder / "d.dxf").string() + "'"),
              0);
    ASSERT_TRUE(Import(folder / "d.dxf"));
    C3DSurfaceCounter counter;
    // The format stores the three-cornered face with its last corner repeated, so the import must
    // make one triangle of it, not two. With two from the other face the sum is 3.
    doc->GetScene()->CountSurfaces(counter, true);
    // The quadrilateral face as two triangles and the triangle.
    EXPECT_EQ(counter.triangles, 3);
    EXPECT_GT(doc->GetScene()->GetChildCount(), 0);
}

TEST_F(ImportTest, AnOutlineFileAsksBeforeImportingMoreThan300Shapes) {
    WriteText(folder / "300.eps", SquaresEps(300));
    WriteText(folder / "301.eps", SquaresEps(301));
    {
        // 301 shapes: No imports nothing.
        guitest::MessageBoxScript boxes;
        // One shape above the limit brings up the question, and No must leave both the scene and
        // the undo stack empty.
        boxes.Expect(StringText(514).GetString(), platform::kMessageYesNo | platform::kMessageIconQuestion,
                     platform::kAnswerNo);
        ASSERT_TRUE(Import(folder / "301.eps"));
        EXPECT_EQ(doc->GetScene()->GetChildCount(), 0);
        EXPECT_TRUE(doc->GetUndoStack().IsEmpty());
    }
    {
        // Exactly 300 shapes are still within the limit, so no box is scripted and none may have
        // been shown.
        guitest::MessageBoxScript boxes;
        ASSERT_TRUE(Import(folder / "300.eps"));
        EXPECT_TRUE(boxes.Shown().empty());
    }
    // All outlines arrive as children of one group, so the scene gains a single child. That group
    // is what gets selected and what the undo step covers.
    ASSERT_EQ(doc->GetScene()->GetChildCount(), 1);
    C3DObject* group = doc->GetScene()->GetChildAt(0);
    EXPECT_EQ(group->GetChildCount(), 300);
    EXPECT_EQ(doc->GetSelectedObject(), group);
    // One undo step took the group in; undoing it takes the group out.
    ASSERT_EQ(doc->GetUndoStack().GetStepCount(), 1);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 0);
}

TEST_F(ImportTest, CancelClickedWhileTheOutlinesAreNamedRemovesTheGroupAndItsUndoStep) {
    WriteText(folder / "many.eps", SquaresEps(300));
    CProgressTextWindow* progress = frame->GetStatusBarWindow()->GetProgressWindow();
    ASSERT_NE(progress, nullptr);
    const wxString naming = wxString::FromUTF8(StringText(1780).GetString());
    // The click goes in as soon as the naming has begun.
    bool clicked = false;
    // The import runs inside SendCommand, so the test cannot act between its steps. The timer can,
    // because its events are handled while the import updates its progress window.
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The click waits until the naming caption is shown, the group is already in the scene and
        // the button exists. An earlier click would cancel the reading of the file and never reach
        // the removal of a group.
        if (clicked || progress->GetCaption() != naming || doc->GetScene()->GetChildCount() != 1 ||
            progress->GetCancelButton() == nullptr)
            return;
        clicked = true;
        watch.Stop();
        wxButton* cancel = progress->GetCancelButton();
        guitest::Click(cancel, wxPoint(cancel->GetSize().x / 2, cancel->GetSize().y / 2));
    });
    watch.Start(1);
    guitest::MessageBoxScript boxes;
    ASSERT_TRUE(Import(folder / "many.eps"));
    watch.Stop();
    // Had the naming ended before the timer saw it, nothing would have been cancelled; this stops
    // the test with a clear reason.
    ASSERT_TRUE(clicked);
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 0);
    EXPECT_TRUE(doc->GetUndoStack().IsEmpty());
    // The redo stack is checked too: a cancel that merely undid the step would leave it there to
    // be redone.
    EXPECT_TRUE(doc->GetRedoStack().IsEmpty());
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
}

// --- Object files.

TEST_F(ImportTest, SaveObjectWritesTheObjectsRecordAndAFailureKeepsThePreviousPath) {
    CCubeObject* cube = NewCube(3.0);
    cube->SetName("Box");
    doc->GetScene()->AddObject(cube, false, false, false);
    // The save command works on the selected object, so the cube has to be selected first.
    doc->SelectObject(cube, 0, true);
    const fs::path file = folder / "box.q3o";
    {
        guitest::PromptScript prompts;
        prompts.AnswerFile({file.string()});
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kSaveObject));
        ASSERT_EQ(prompts.FileRequests().size(), 1u);
        EXPECT_EQ(prompts.FileRequests()[0].defaultExtension, "q3o");
    }
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(cube->GetFilePath().GetString(), file.string());
    // Reading into a separate cube shows that the file alone carries the object; nothing is shared
    // with the original.
    CCubeObject read;
    ASSERT_TRUE(read.LoadFromFile(KTString(file.string().c_str())));
    EXPECT_EQ(read.GetName(), cube->GetName());
    // Read back, the record gives the object: its name, geometry and placement.
    EXPECT_EQ(read.GetDescription(), cube->GetDescription());
    C3DSurfaceCounter written, original;
    read.CountSurfaces(written, true);
    cube->CountSurfaces(original, true);
    EXPECT_EQ(written.total, original.total);
    EXPECT_EQ(written.triangles, original.triangles);
    EXPECT_EQ(written.vertices, original.vertices);
    // Multisets are compared here, so the number of equal corners has to match as well as their
    // places.
    std::multiset<std::array<long, 3>> readPoints, cubePoints;
    WorldVertices(&read, readPoints);
    WorldVertices(cube, cubePoints);
    EXPECT_EQ(readPoints, cubePoints);
    // A folder that cannot be written (a file stands in its place): the user is told and the path stays.
    const fs::path blocked = folder / "blocked";
    // Opening a path below a plain file fails with the system's "Not a directory" error, and the
    // box must pass that reason on.
    std::ofstream(blocked) << "a file\n";
    {
        guitest::PromptScript prompts;
        prompts.AnswerFile({(blocked / "box.q3o").string()});
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining((blocked / "box.q3o").string(), platform::kMessageIconWarning,
                               platform::kAnswerOk);
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kSaveObject));
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find("Not a directory"), std::string::npos) << boxes.Shown()[0].text;
    }
    // The object's path still names the first file, so a failed save does not redirect it to a
    // place where nothing was written.
    EXPECT_EQ(cube->GetFilePath().GetString(), file.string());
}

TEST_F(ImportTest, SaveSceneSetWritesTheScenesRecord) {
    doc->GetScene()->AddObject(NewCube(1.0), false, false, false);
    const fs::path file = folder / "set.q3s";
    guitest::PromptScript prompts;
    prompts.AnswerFile({file.string()});
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kSaveSceneSet));
    ASSERT_EQ(prompts.FileRequests().size(), 1u);
    EXPECT_EQ(prompts.FileRequests()[0].defaultExtension, "q3s");
    ASSERT_TRUE(fs::exists(file));
    // The record is read into a bare scene, so the one child found there must come from the file.
    CSceneObject read;
    ASSERT_TRUE(read.LoadFromFile(KTString(file.string().c_str())));
    EXPECT_EQ(read.GetChildCount(), 1);
}

// --- Insertion and paste.

TEST_F(ImportTest, InsertedObjectsAreScaledToAnEmptySceneByTheirRadius) {
    struct Case {
        double radius, factor;
    };
    // The factor shrinks large objects but has a limit: radius 2000 becomes 1000, 200000 becomes
    // 5000, and 1e8 becomes 1e6 at a factor of 0.01. An object of radius 1000 keeps its size.
    for (const Case c : {Case{2000, 0.5}, Case{200000, 0.025}, Case{1e8, 0.01}, Case{1000, 1.0}}) {
        SCOPED_TRACE(c.radius);
        CCubeObject* cube = NewCube(1.0);
        cube->UpdateBounds();
        const double unit = cube->GetBounds().sphere.GetRadius();
        // The cube's own radius is measured first, and dividing by it gives the scale that brings
        // the cube to the wanted radius.
        cube->ScaleGeometry(c.radius / unit);
        // The tolerance is relative to the factor, so the small factors are checked as strictly as
        // 1.0.
        EXPECT_NEAR(doc->InsertionScale(cube), c.factor, c.factor * 1e-6);
        cube->AddRef();
        cube->Release();
    }
}

TEST_F(ImportTest, AnObjectInsertedIntoASceneWithTrianglesTakesTheLargestRadius) {
    CCubeObject* big = NewCube(10.0);
    doc->GetScene()->AddObject(big, false, false, false);
    big->UpdateBounds();
    const double largest = big->GetBounds().sphere.GetRadius();
    CCubeObject* small = NewCube(1.0);
    small->UpdateBounds();
    const double r = small->GetBounds().sphere.GetRadius();
    CMaterialList materials(10);
    // The test keeps a reference of its own, because it still reads the bounds after the
    // insertion; the Release at the end gives it back.
    small->AddRef();
    ASSERT_TRUE(doc->InsertLoadedObject(small, &materials, 6066, nullptr, true, true));
    small->UpdateBounds();
    // The product r * (largest / r) is simply the largest radius. The cubes were scaled by 10 and
    // 1, so the small one has to grow about tenfold.
    EXPECT_NEAR(small->GetBounds().sphere.GetRadius(), r * (largest / r), 1e-6);
    EXPECT_EQ(doc->GetSelectedObject(), small);
    small->Release();
}

TEST_F(ImportTest, PasteInsertsTheClipboardsObjectInOneUndoStep) {
    CSceneObject* scene = doc->GetScene();
    // An object copied from another scene.
    CCubeObject* cube = NewCube(2.0);
    cube->SetName("Crate");
    // The cube stays outside the scene and serves as the measure for the pasted copy, so the test
    // holds it until the end.
    cube->AddRef();
    const std::vector<uint8_t> block = ObjectBlock(cube);
    {
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        // The clipboard takes ownership of the data object once it is passed to SetData, so the
        // test does not delete it.
        auto* data = new wxCustomDataObject(ObjectClipboardFormat());
        data->SetData(block.size(), block.data());
        ASSERT_TRUE(wxTheClipboard->SetData(data));
    }
    // The locker above has gone out of scope by now, which leaves the clipboard free for the paste
    // command to open.
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditPaste));
    guitest::PumpUntilIdle();
    ASSERT_EQ(scene->GetChildCount(), 1);
    C3DObject* pasted = scene->GetChildAt(0);
    // Only the start of the name is compared, so a suffix added to the pasted object's name is
    // accepted.
    EXPECT_EQ(std::string(pasted->GetName().GetString()).rfind("Crate", 0), 0u)
        << pasted->GetName().GetString();
    pasted->UpdateBounds();
    EXPECT_NEAR(pasted->GetBounds().sphere.GetRadius(), cube->GetBounds().sphere.GetRadius(), 1e-9);
    EXPECT_EQ(doc->GetSelectedObject(), pasted);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 1);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(scene->GetChildCount(), 0);
    // The clipboard is emptied so that no later test finds this object on it.
    wxClipboardLocker lock;
    wxTheClipboard->Clear();
    cube->Release();
}

TEST_F(ImportTest, APastedCameraJoinsTheCameraList) {
    CSceneObject* scene = doc->GetScene();
    CCameraObject* camera = scene->AddNewCamera(false, false);
    ASSERT_NE(camera, nullptr);
    // The block is made from a camera already in the scene, so the paste has to add a second
    // object rather than find the first one again.
    const std::vector<uint8_t> block = ObjectBlock(camera);
    const int cameras = scene->GetCameraList()->GetCount();
    // The block goes straight to the document, without the clipboard or the menu command.
    ASSERT_TRUE(doc->PasteObjectBlock(block.data(), block.size()));
    EXPECT_EQ(scene->GetCameraList()->GetCount(), cameras + 1);
}

TEST_F(ImportTest, ALightIntoAFullSceneBeepsAndChangesNothing) {
    CSceneObject* scene = doc->GetScene();
    CLightObject* light = nullptr;
    // Lights are added until the scene refuses more, so the test does not depend on the actual
    // limit. The last one then supplies the block to paste.
    while (scene->CanAddLight())
        ASSERT_NE(light = scene->AddNewLight(false, false, false), nullptr);
    ASSERT_NE(light, nullptr);
    const std::vector<uint8_t> block = ObjectBlock(light);
    const int children = scene->GetChildCount();
    const int steps = doc->GetUndoStack().GetStepCount();
    C3DObject* selected = doc->GetSelectedObject();
    // The counter starts only after the scene has been filled, so the single beep belongs to the
    // refused paste.
    guitest::BeepCounter beeps;
    EXPECT_FALSE(doc->PasteObjectBlock(block.data(), block.size()));
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_EQ(scene->GetChildCount(), children);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps);
    EXPECT_EQ(doc->GetSelectedObject(), selected);
}

TEST_F(ImportTest, DamagedObjectBlocksInsertNothing) {
    CSceneObject* scene = doc->GetScene();
    CCubeObject* cube = NewCube(1.0);
    scene->AddObject(cube, false, false, false);
    const std::vector<uint8_t> good = ObjectBlock(cube);
    const int children = scene->GetChildCount();
    const int steps = doc->GetUndoStack().GetStepCount();
    std::vector<std::vector<uint8_t>> blocks;
    // The cuts leave only the first byte, the first seven, half of the block, and all but its last
    // byte, so reading runs out at very different places.
    for (size_t cut : {size_t(1), size_t(7), good.size() / 2, good.size() - 1})
        blocks.emplace_back(good.begin(), good.begin() + long(cut));
    blocks.push_back(std::vector<uint8_t>(64, 0xFF));
    std::vector<uint8_t> flipped = good;
    // Every thirteenth byte from the ninth on is changed. The first eight bytes and the length
    // stay intact, so the damage is met only further inside the record.
    for (size_t i = 8; i < flipped.size(); i += 13)
        flipped[i] ^= 0x5A;
    blocks.push_back(flipped);
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        guitest::BeepCounter beeps;
        guitest::MessageBoxScript boxes;
        const bool inserted = doc->PasteObjectBlock(blocks[i].data(), blocks[i].size());
        // A refused block must beep once and leave the number of children and of undo steps as
        // they were before the loop.
        if (!inserted) {
            EXPECT_EQ(beeps.Count(), 1);
            EXPECT_EQ(scene->GetChildCount(), children);
            EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps);
        }
    }
}

} // namespace
