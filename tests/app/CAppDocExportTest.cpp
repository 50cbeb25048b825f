// The document's 3DS and FreeSpin3D exports: the commands sent as the menus send them, the save prompt
// scripted, the written geometry read back by assimp and the parameter file against its template.
#include "app/CAppDoc.h"
#include "app/CAppView.h"
#include "app/CommandIds.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "render/KTProjection.h"
#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace viewtest;

// The six X characters are overwritten in place by mkdtemp, so the pattern has to be a writable
// string. The stem "kalvo-export" gives a new folder such as /tmp/kalvo-export- plus six
// characters, which keeps parallel runs apart.
fs::path FreshFolder(const char* stem) {
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    return ::mkdtemp(pattern.data());
}

// Binary mode keeps the bytes as they stand, including the CR LF pairs the parameter file uses. A
// file that cannot be opened gives an empty string, so the tests assert that it exists before they
// read it.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The result is the raw status from the shell, not a plain exit code, so the tests compare it only
// with 0, which means success.
int RunCommand(const std::string& command) {
    return std::system(command.c_str());
}

// A mesh of n separate triangles, each a small right triangle at its own place.
CMeshObject* Triangles(int n, double offset) {
    KTUndoSuppressor quiet;
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    for (int i = 0; i < n; ++i) {
        // The triangles lie in rows of 100 at a pitch of 0.01: i = 250 gives x = offset + 0.5 and
        // y = 0.02. Their legs are 0.005 long, so neighbours neither touch nor share a corner.
        const double x = offset + (i % 100) * 0.01, y = (i / 100) * 0.01;
        const int a = mesh->AddVertex(CSVector(x, y, 0));
        const int b = mesh->AddVertex(CSVector(x + 0.005, y, 0));
        const int c = mesh->AddVertex(CSVector(x, y + 0.005, 0.003));
        // Each triangle refers to the three vertices just added for it, by the indices AddVertex
        // returned, so n triangles come with 3n vertices.
        KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
        t.vertices[0] = a;
        t.vertices[1] = b;
        t.vertices[2] = c;
    }
    mesh->UpdateBounds();
    return mesh;
}

// Every vertex as assimp reads the file, through an OBJ it writes.
std::set<std::array<long, 3>> AssimpVertices(const fs::path& file) {
    const fs::path obj = file.parent_path() / "assimp-read.obj";
    std::set<std::array<long, 3>> points;
    // A failed conversion returns the empty set here, before an OBJ left by an earlier call in the
    // same folder could be read in its place.
    if (RunCommand("assimp export '" + file.string() + "' '" + obj.string() + "' >/dev/null") != 0)
        return points;
    std::ifstream in(obj);
    std::string line;
    while (std::getline(in, line)) {
        // The blank after the v matters: it lets positions through and skips the "vn" and "vt"
        // lines of normals and texture coordinates.
        if (line.rfind("v ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(2));
        double x = 0, y = 0, z = 0;
        fields >> x >> y >> z;
        // Coordinates are compared in whole thousandths, so 1.005 becomes 1005 and the rounding of
        // floats and decimal text drops out. The set also merges corners that assimp writes more
        // than once.
        points.insert({std::lround(x * 1e3), std::lround(y * 1e3), std::lround(z * 1e3)});
    }
    return points;
}

// The leading blank is part of the expected text, and %g gives up to six significant digits
// without trailing zeros: 0.5 becomes " 0.5" and 1 becomes " 1".
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, " %g", value);
    return text;
}

// The parameter file as the template gives it.
std::string ExpectedParameters(int frameX, int frameY, const std::string& fileName, const CMatrix& m,
                               int perspective) {
    std::string camera;
    // The sixteen values go row by row, with a comma before each one but the first. An identity
    // matrix therefore starts " 1, 0, 0, 0, 0, 1", where the blanks come from Number.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            camera += (camera.empty() ? "" : ",") + Number(m.m[row][column]);
    char text[4096];
    // Lines end in CR LF, but the text closes with one extra bare LF. The file name goes in as it
    // is given, so the caller must pass it already escaped for XML.
    std::snprintf(
        text, sizeof text,
        "<Rvl_XML>\r\n  <FramesData>\r\n\r\n    <AngleX V=\"360\" />\r\n    <AngleY V=\"180\" />\r\n"
        "    <FrameX V=\"%d\" />\r\n    <FrameY V=\"%d\" />\r\n\r\n    <RotationCenterIndex V=\"-1\" "
        "/>\r\n\r\n    <FileName V=\"%s\" />\r\n\r\n    <Camera V=\"%s\" />\r\n\r\n    <Perspective "
        "V=\"%d\" />\r\n\r\n  </FramesData>\r\n</Rvl_XML>\r\n\n",
        frameX, frameY, fileName.c_str(), camera.c_str(), perspective);
    return text;
}

std::string BakeQuestion() {
    KTString text;
    // The question is loaded by its id, so the scripted box follows the string table and needs no
    // copy of the wording here.
    text.LoadString(6150);
    return text.GetString();
}

// Gives each test an open scene, bound to the undo manager, and a temporary folder of its own.
// Export plays one export command with the save prompt already answered; tests that need to look
// at the prompt afterwards script it themselves.
class ExportTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before a scene is opened on a frame that may not exist.
        if (HasFatalFailure())
            return;
        folder = FreshFolder("kalvo-export");
        doc = OpenScene();
        ASSERT_NE(doc, nullptr);
        doc->BindToUndoManager();
    }
    void TearDown() override {
        // The scenes close before the base class takes down what they run in. The folder is
        // removed with an error code, so a failed removal does not throw out of the teardown.
        CloseScenes();
        std::error_code ec;
        fs::remove_all(folder, ec);
        ViewTest::TearDown();
    }
    // The answer is queued before the command is sent, because the prompt opens while the command
    // runs. The result says only that the command was handled: an export that ends in an error box
    // also returns true, so callers must check the files.
    bool Export(int command, const fs::path& path) {
        guitest::PromptScript prompts;
        prompts.AnswerFile({path.string()});
        const bool handled = guitest::SendCommand(frame, command);
        guitest::PumpUntilIdle();
        return handled;
    }

    fs::path folder;
    CAppDoc* doc = nullptr;
};

TEST_F(ExportTest, The3DSFileReadsBackInAssimpWithTheScenesVertices) {
    CMeshObject* mesh = Triangles(5, 1.0);
    doc->GetScene()->AddObject(mesh, false, false, false);
    std::set<std::array<long, 3>> expected;
    // The matrix is taken after the mesh has joined the scene, so the expected points are in world
    // space. With an identity matrix the first triangle would give (1000, 0, 0), (1005, 0, 0) and
    // (1000, 5, 3).
    const CMatrix world = mesh->GetWorldMatrix(true);
    for (int i = 0; i < mesh->GetVertices().GetSize(); ++i) {
        const CSVector& p = mesh->GetVertices().PositionAt(i);
        const CVector w = world.TransformPoint(CVector(p.x, p.y, p.z));
        // assimp turns the file's Z up back into the scene's Y up.
        expected.insert({std::lround(w.x * 1e3), std::lround(w.y * 1e3), std::lround(w.z * 1e3)});
    }
    const fs::path file = folder / "scene.3ds";
    guitest::MessageBoxScript boxes;
    // Answering No lets the export go on without the bake dialog, which the Yes answer would open.
    boxes.Expect(BakeQuestion(), platform::kMessageYesNo | platform::kMessageIconQuestion,
                 platform::kAnswerNo);
    ASSERT_TRUE(Export(cmd::kExport3DSScene, file));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(AssimpVertices(file), expected);
    // What is remembered for the next prompt is the folder of the chosen file, not its full path.
    EXPECT_EQ(g_ExportFolder.GetString(), folder.string());
}

TEST_F(ExportTest, SelectionCommandsWithoutASelectionOnlySaySo) {
    for (int command :
         {cmd::kExport3DSSelection, cmd::kExportSpinSelection, cmd::kExportPapervisionSelection}) {
        SCOPED_TRACE(command);
        guitest::MessageBoxScript boxes;
        boxes.Expect("Please select an object first.", platform::kMessageIconWarning, platform::kAnswerOk);
        // No file answer is queued. The script is here to record requests, and its empty list
        // shows that the warning ends the command before a save prompt opens.
        guitest::PromptScript prompts;
        ASSERT_TRUE(guitest::SendCommand(frame, command));
        EXPECT_TRUE(prompts.FileRequests().empty());
    }
}

TEST_F(ExportTest, AnUnwritable3DSPathShowsTheErrorBox) {
    doc->GetScene()->AddObject(Triangles(2, 0.0), false, false, false);
    // The folder "missing" is never created, so the file cannot be either. The bake question still
    // comes first, which is why two boxes are scripted in this order.
    const fs::path file = folder / "missing" / "scene.3ds";
    guitest::MessageBoxScript boxes;
    boxes.Expect(BakeQuestion(), platform::kMessageYesNo | platform::kMessageIconQuestion,
                 platform::kAnswerNo);
    // Only the start of the message is fixed; whatever follows the blank line is left open.
    boxes.ExpectContaining("Unable to create 3DS file: " + file.string() + "\n\n",
                           platform::kMessageIconError, platform::kAnswerOk);
    ASSERT_TRUE(Export(cmd::kExport3DSScene, file));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ExportTest, TheSpinParameterFileFollowsTheTemplateByTriangleCount) {
    struct Case {
        int triangles, frameX, frameY;
    };
    // The counts sit on both sides of each limit: 3999 still gets 72 by 37 while 4000 gets 36 by
    // 19, and the next changes come at exactly 6000 and 8000.
    const Case cases[] = {{3999, 72, 37}, {4000, 36, 19}, {5999, 36, 19},
                          {6000, 24, 13}, {7999, 24, 13}, {8000, 18, 9}};
    C3DObject* camera = doc->GetViewCamera(0);
    ASSERT_NE(camera, nullptr);
    const CMatrix& m = camera->GetTransform()->matrix;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.triangles);
        CMeshObject* mesh = Triangles(c.triangles, 0.0);
        // The name carries the characters that XML reserves, and the expected text has them as
        // entities. Only the text is built here, so no such file is written.
        const std::string geometry = "/tmp/a&b\"<c>.3ds";
        const int perspective = doc->GetView(0)->GetProjection().IsOrthographic() ? 0 : 1;
        EXPECT_EQ(doc->SpinParameterText(geometry, mesh),
                  ExpectedParameters(c.frameX, c.frameY, "/tmp/a&amp;b&quot;&lt;c&gt;.3ds", m, perspective));
        // This mesh never joins a scene that would hold it, so the test takes a reference and
        // gives it back at once to let the mesh go.
        mesh->AddRef();
        mesh->Release();
    }
}

TEST_F(ExportTest, TheSpinExportWritesGeometryBesideTheParameterFile) {
    doc->GetScene()->AddObject(Triangles(3, 0.0), false, false, false);
    // A chosen name with an extension has it replaced; one without gets the 3DS extension appended.
    for (const auto& [name, geometryName] : {std::pair<const char*, const char*>{"spin.rvl", "spin.3ds"},
                                             std::pair<const char*, const char*>{"spin", "spin3ds"}}) {
        SCOPED_TRACE(name);
        // No box is scripted: unlike the 3DS export, this command is expected to run without the
        // bake question.
        guitest::MessageBoxScript boxes;
        ASSERT_TRUE(Export(cmd::kExportSpinScene, folder / name));
        const fs::path geometry = folder / geometryName;
        const fs::path parameters = folder / "RvParameters.xml";
        ASSERT_TRUE(fs::exists(geometry));
        ASSERT_TRUE(fs::exists(parameters));
        // Null stands for the whole scene here, where the template test passes a single mesh to be
        // counted.
        EXPECT_EQ(ReadText(parameters), doc->SpinParameterText(geometry.string(), nullptr));
        EXPECT_EQ(RunCommand("xmllint --noout --nonet '" + parameters.string() + "'"), 0);
        EXPECT_FALSE(AssimpVertices(geometry).empty());
        // The chosen file itself is not written.
        if (std::string(name) == "spin.rvl") {
            EXPECT_FALSE(fs::exists(folder / name));
        }
        // Both passes write the same RvParameters.xml, so the files are removed to keep the second
        // pass from succeeding on what the first one left.
        fs::remove(geometry);
        fs::remove(parameters);
    }
}

TEST_F(ExportTest, AParameterFileThatCannotBeCreatedRemovesTheGeometry) {
    doc->GetScene()->AddObject(Triangles(3, 0.0), false, false, false);
    // A folder where the parameter file's name is taken by a folder.
    fs::create_directories(folder / "RvParameters.xml");
    KTString text;
    text.LoadString(3089);
    guitest::MessageBoxScript boxes;
    boxes.Expect(text.GetString(), platform::kMessageIconError, platform::kAnswerOk);
    ASSERT_TRUE(Export(cmd::kExportSpinScene, folder / "spin.rvl"));
    // The command counts as handled even though it failed, so the absence of the geometry file is
    // what proves the clean-up.
    EXPECT_FALSE(fs::exists(folder / "spin.3ds"));
}

TEST_F(ExportTest, CopySceneAsXamlPutsWellFormedXamlOnTheClipboard) {
    CMeshObject* mesh = Triangles(4, 0.0);
    // The ampersand and the angle brackets would make the XAML malformed if the name were written
    // unescaped, and xmllint would then fail below.
    mesh->SetName("Blade & <Edge>");
    doc->GetScene()->AddObject(mesh, false, false, false);
    guitest::MessageBoxScript boxes;
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kCopySceneAsXaml));
    guitest::PumpUntilIdle();
    std::string text;
    {
        // The locker holds the clipboard open until the end of this block. It has to be closed
        // again before the second locker further down opens it.
        wxClipboardLocker lock;
        ASSERT_TRUE(!!lock);
        wxTextDataObject data;
        ASSERT_TRUE(wxTheClipboard->GetData(data));
        text = data.GetText().utf8_string();
    }
    ASSERT_FALSE(text.empty());
    const fs::path file = folder / "clipboard.xaml";
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before xmllint reads it.
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(RunCommand("xmllint --noout --nonet '" + file.string() + "'"), 0) << text.substr(0, 400);
    EXPECT_NE(text.find("Viewport3D"), std::string::npos);
    wxClipboardLocker lock;
    wxTheClipboard->Clear();
}

TEST_F(ExportTest, ThePapervision3DProjectIsNamedAfterTheChosenFile) {
    auto* cube = new CCubeObject;
    cube->EnableUndo();
    cube->Regenerate();
    cube->SetName("Crate");
    doc->GetScene()->AddObject(cube, false, false, false);
    guitest::MessageBoxScript boxes;
    boxes.Expect(BakeQuestion(), platform::kMessageYesNo | platform::kMessageIconQuestion,
                 platform::kAnswerNo);
    // The prompt is scripted here and not through Export, because its recorded request is examined
    // after the command.
    guitest::PromptScript prompts;
    prompts.AnswerFile({(folder / "Orbit.dae").string()});
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kExportPapervisionScene));
    guitest::PumpUntilIdle();
    ASSERT_EQ(prompts.FileRequests().size(), 1u);
    EXPECT_EQ(prompts.FileRequests()[0].defaultExtension, "dae");
    // The chosen name gives both the folder and the document: Orbit.dae becomes Orbit/Orbit.dae
    // below the chosen folder.
    const fs::path document = folder / "Orbit" / "Orbit.dae";
    ASSERT_TRUE(fs::exists(document));
    EXPECT_EQ(RunCommand("xmllint --noout --nonet '" + document.string() + "'"), 0);
    EXPECT_NE(ReadText(document).find("Crate"), std::string::npos);
    // The document's export settings follow the chosen folder and name.
    EXPECT_EQ(std::string(doc->GetExportData().m_outputFolder.GetString()), folder.string());
    EXPECT_EQ(std::string(doc->GetExportData().m_outputFileName.GetString()), "Orbit.dae");
}

TEST_F(ExportTest, YesToBakingThenCancelInTheBakeDialogExportsNothing) {
    doc->GetScene()->AddObject(Triangles(2, 0.0), false, false, false);
    for (int command : {cmd::kExport3DSScene, cmd::kExportPapervisionScene}) {
        SCOPED_TRACE(command);
        guitest::MessageBoxScript boxes;
        boxes.Expect(BakeQuestion(), platform::kMessageYesNo | platform::kMessageIconQuestion,
                     platform::kAnswerYes);
        guitest::ModalDialogScript dialogs;
        int size = 0;
        // The callback runs while the dialog is open, and Cancel then closes it. A failed
        // assertion inside leaves only the callback; size then stays 0 and the check after the
        // command fails too.
        dialogs.Expect(
            [&](wxDialog& dialog) {
                auto* sizes = dynamic_cast<wxChoice*>(dialog.FindWindow(2306));
                ASSERT_NE(sizes, nullptr);
                size = sizes->GetSelection();
            },
            wxID_CANCEL);
        guitest::PromptScript prompts;
        ASSERT_TRUE(guitest::SendCommand(frame, command));
        EXPECT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(size, 1); // 512 × 512 at first
        EXPECT_TRUE(prompts.FileRequests().empty());
    }
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ExportTest, XamlFilesAndProjectsAreWellFormedAndNamedAfterTheScene) {
    CMeshObject* mesh = Triangles(3, 0.0);
    mesh->SetName("Wing");
    doc->GetScene()->AddObject(mesh, false, false, false);
    for (int target : {1, 2}) {
        SCOPED_TRACE(target);
        guitest::MessageBoxScript boxes;
        boxes.Expect(BakeQuestion(), platform::kMessageYesNo | platform::kMessageIconQuestion,
                     platform::kAnswerNo);
        guitest::ModalDialogScript dialogs;
        dialogs.Expect(
            [&](wxDialog& dialog) {
                // Target 1 is a single XAML file and target 2 a whole project; each has its own
                // radio button in the dialog.
                wxWindow* radio = dialog.FindWindow(target == 1 ? 2117 : 2118);
                ASSERT_NE(radio, nullptr);
                guitest::Click(radio, wxPoint(radio->GetSize().x / 2, radio->GetSize().y / 2));
                wxWindow* ok = dialog.FindWindow(wxID_OK);
                guitest::Click(ok, wxPoint(ok->GetSize().x / 2, ok->GetSize().y / 2));
            },
            wxID_CANCEL);
        // The names contain blanks on purpose of the paths below: the shell commands have to quote
        // them, and the project's folder and solution repeat the blank.
        const fs::path chosen = folder / (target == 1 ? "My Wing-1.xaml" : "Wing Project.csproj");
        guitest::PromptScript prompts;
        prompts.AnswerFile({chosen.string()});
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kExportXaml));
        guitest::PumpUntilIdle();
        ASSERT_EQ(prompts.FileRequests().size(), 1u);
        EXPECT_EQ(prompts.FileRequests()[0].defaultExtension, target == 1 ? "xaml" : "csproj");
        // A single file is written where it was chosen. A project goes into a new folder named
        // after the chosen file without its extension, so Wing Project.csproj leads to Wing
        // Project/Window1.xaml.
        const fs::path xaml = target == 1 ? chosen : folder / "Wing Project" / "Window1.xaml";
        ASSERT_TRUE(fs::exists(xaml));
        EXPECT_EQ(RunCommand("xmllint --noout --nonet '" + xaml.string() + "'"), 0);
        EXPECT_NE(ReadText(xaml).find("Wing"), std::string::npos);
        if (target == 2) {
            for (const fs::path& file :
                 {folder / "Wing Project" / "Wing Project.sln", folder / "Wing Project" / "App.xaml"})
                EXPECT_TRUE(fs::exists(file)) << file;
            // Only the files directly in the project folder are visited, and the solution file is
            // passed over because it is not XML.
            for (const auto& entry : fs::directory_iterator(folder / "Wing Project"))
                if (entry.path().extension() == ".csproj" || entry.path().extension() == ".xaml")
                    EXPECT_EQ(RunCommand("xmllint --noout --nonet '" + entry.path().string() + "'"), 0)
                        << entry.path();
        }
    }
}

TEST_F(ExportTest, TheXamlPromptDropsTheOtherTargetsExtension) {
    CExportData settings;
    settings.m_outputFolder = "/tmp/out";
    settings.m_outputFileName = "Scene.csproj";
    // The project extension is dropped when a XAML file is wanted, but kept when the target is a
    // project. The comparison ignores case, as Scene.XAML shows, and an extension of neither
    // target, such as .txt, stays.
    EXPECT_EQ(CAppDoc::InitialXamlName(settings, 1), "/tmp/out/Scene");
    EXPECT_EQ(CAppDoc::InitialXamlName(settings, 2), "/tmp/out/Scene.csproj");
    settings.m_outputFileName = "Scene.XAML";
    EXPECT_EQ(CAppDoc::InitialXamlName(settings, 2), "/tmp/out/Scene");
    EXPECT_EQ(CAppDoc::InitialXamlName(settings, 1), "/tmp/out/Scene.XAML");
    settings.m_outputFileName = "Scene.txt";
    EXPECT_EQ(CAppDoc::InitialXamlName(settings, 1), "/tmp/out/Scene.txt");
}

} // namespace
