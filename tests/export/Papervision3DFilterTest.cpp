// The Papervision3D export: the COLLADA document checked by xmllint against the COLLADA 1.4.1 schema
// (its XML-namespace import mapped to a local copy by a catalogue) and loaded by assimp, whose faces,
// meshes, materials, lights, nodes and vertex positions are compared with the scene; the project files;
// names and numbers made safe; failures and cancels that leave nothing behind.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/CExportData.h"
#include "export/KTPapervision3DFilter.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "geometry/CSphereObject.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "materials/patterns/CImagePattern.h"
#include "movie/KTExportData.h"
#include "scene/CAnimationParameters.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CSpotLightObject.h"

namespace fs = std::filesystem;

namespace {

// An absolute path to an installed schema. If it is missing, xmllint fails and Validates answers
// false, so the tests fail instead of being skipped.
const char* const kSchema = "/usr/lib/opencollada/collada_schema_1_4_1.xsd";

// Empties the folder of any earlier run. This matters because PrepareProject refuses a project
// folder left over without its document, and takes one with its document as an export to be
// replaced.
fs::path FreshFolder(const char* name) {
    const fs::path folder = fs::path(KALVO_BINARY_DIR) / "test-output" / "papervision" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// A file that cannot be opened gives an empty string and no error, so a search for text that must
// be absent proves something only when the document is known to exist.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Only a result of 0 has a meaning here, that the command succeeded. Callers put paths in single
// quotes, so a path must not contain one.
int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

bool WellFormed(const fs::path& path) {
    return Run("xmllint --noout --nonet '" + path.string() + "'") == 0;
}

// The variable is set for this one command. With --nonet nothing is fetched, so the catalogue has
// to supply the schema's import. False can mean an invalid document as well as a tool or schema
// that is not there.
bool Validates(const fs::path& path) {
    const std::string catalogue = std::string(KALVO_TEST_DATA_DIR) + "/collada/catalog.xml";
    return Run("XML_CATALOG_FILES='" + catalogue + "' xmllint --noout --nonet --schema " + kSchema + " '" +
               path.string() + "'") == 0;
}

// Takes one reference on a new object, which the caller must give back with Release. The template
// returns the object's own type, so a test can go on with calls such as SetSegments without a
// cast.
template <class T> T* Named(T* object, const char* name) {
    object->EnableUndo();
    object->AddRef();
    object->SetName(name);
    object->SetDescription(name);
    object->ClearAnimateMode();
    return object;
}

CMaterial* NewMaterial(const char* name, bool textured) {
    auto* material = Named(new CMaterial, name);
    // A copy is changed and handed back through SetFinishAtTime; editing it alone would leave the
    // material as it was.
    CFinish finish = material->finish;
    finish.colorMap.baseColor = CColor(0.8f, 0.2f, 0.1f);
    if (textured) {
        auto* pattern = new CImagePattern;
        // A small real bitmap, so that the export has a picture to write as the texture file.
        EXPECT_TRUE(pattern->image.bitmap.Create(8, 8, 24));
        finish.colorMap.SetPattern(pattern);
    }
    material->SetFinishAtTime(finish, nullptr);
    material->SetTime(0.0);
    return material;
}

// The summary of assimp's reading of a document (its XML dump).
struct AssimpScene {
    int meshes = 0;
    int faces = 0;
    int materials = 0;
    int lights = 0;
    int nodes = 0;
    // Coordinates in thousandths as whole numbers, so that sets compare exactly in spite of
    // rounding in the text: 0.7071 becomes 707. A set also drops the repeats that arise when a
    // vertex is written once for each face.
    std::set<std::array<long, 3>> positions;
    // Each node's translation (the last column of its matrix), by name.
    std::map<std::string, std::array<long, 3>> nodeTranslations;
};

// A missing attribute gives an empty string. libxml hands out its own copy of the value, which is
// freed once the text has been taken over.
std::string Attr(xmlNodePtr node, const char* name) {
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    if (value)
        xmlFree(value);
    return text;
}

// Visits node, the siblings after it and all that lies below them, in document order. A null node
// ends at once, so childless elements need no test. The pointers found belong to the document and
// end with it.
void Collect(xmlNodePtr node, const char* name, std::vector<xmlNodePtr>& out) {
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == name)
            out.push_back(n);
        Collect(n->children, name, out);
    }
}

// Counts from "assimp info", vertex positions from assimp's XML dump of the scene.
bool ReadWithAssimp(const fs::path& document, AssimpScene& scene) {
    const fs::path info = document.string() + ".info";
    // Calls the shell directly, because Run throws away the output that is needed here.
    if (std::system(("assimp info '" + document.string() + "' > '" + info.string() + "' 2>/dev/null").c_str()) != 0)
        return false;
    std::istringstream lines(ReadFile(info));
    // Ties each label of the listing to the field it fills. A label that never appears leaves its
    // field at 0.
    std::map<std::string, int*> fields = {{"Nodes:", &scene.nodes},         {"Meshes:", &scene.meshes},
                                          {"Materials:", &scene.materials}, {"Lights:", &scene.lights},
                                          {"Faces:", &scene.faces}};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        int value = 0;
        // A line counts only when its first word is a known label and a whole number follows; all
        // others are passed over.
        if (words >> key && fields.count(key) && words >> value)
            *fields[key] = value;
    }
    const fs::path dump = document.string() + ".assxml";
    if (Run("assimp export '" + document.string() + "' '" + dump.string() + "' -fassxml") != 0)
        return false;
    // The position lists can be very long text nodes, and XML_PARSE_HUGE lifts the parser's limit
    // on them.
    xmlDocPtr doc = xmlReadFile(dump.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc)
        return false;
    std::vector<xmlNodePtr> positionLists;
    Collect(xmlDocGetRootElement(doc), "Positions", positionLists);
    for (xmlNodePtr p : positionLists) {
        xmlChar* text = xmlNodeGetContent(p);
        std::istringstream in(reinterpret_cast<const char*>(text));
        // The stream holds its own copy of the text, so the libxml buffer can go at once.
        xmlFree(text);
        double x, y, z;
        while (in >> x >> y >> z)
            scene.positions.insert({std::lround(x * 1e3), std::lround(y * 1e3), std::lround(z * 1e3)});
    }
    std::vector<xmlNodePtr> nodes;
    Collect(xmlDocGetRootElement(doc), "Node", nodes);
    for (xmlNodePtr node : nodes) {
        std::vector<xmlNodePtr> matrices;
        Collect(node->children, "Matrix4", matrices);
        // Collect also looks into child nodes. For a node without a matrix of its own the first
        // hit would be a child's, so the parent is compared before the matrix is used.
        if (matrices.empty() || matrices[0]->parent != node)
            continue;
        xmlChar* text = xmlNodeGetContent(matrices[0]);
        std::istringstream in(reinterpret_cast<const char*>(text));
        xmlFree(text);
        std::array<double, 16> m{};
        for (double& v : m)
            in >> v;
        // The sixteen numbers come row by row, so indices 3, 7 and 11 form the last column.
        scene.nodeTranslations[Attr(node, "name")] = {std::lround(m[3] * 1e3), std::lround(m[7] * 1e3),
                                                      std::lround(m[11] * 1e3)};
    }
    // Frees all the nodes collected above; the scene keeps only numbers and copied names.
    xmlFreeDoc(doc);
    return true;
}

// Builds a small scene with a cube, a sphere, three materials and two lights anew for each test,
// and a filter that points into it. The filter and scene are set up through plain pointers, so the
// fixture has to keep them alive until the export is done.
class PapervisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Named(new CSceneObject, "My Scene");
        camera = scene->AddNewCamera(true, false);
        // Quotes, a double dash and markup characters test both the escaping of text and the
        // making of identifiers.
        cube = Named(new CCubeObject, "Cube \"one\" -- <&>");
        cube->Regenerate();
        scene->AddChild(cube);
        // Begins with a digit, which an XML id may not do, so the export has to put something in
        // front.
        sphere = Named(new CSphereObject, "1 sphere");
        // Segments and rings are set before Regenerate, which builds the mesh from them.
        sphere->SetSegments(10);
        sphere->SetRings(6);
        sphere->Regenerate();
        sphere->MovePosition(CVector(3, 1, -2));
        // Three different coordinates with both signs, so that a swapped axis or a lost minus sign
        // shows in the document.
        sphere->SetPosition(CVector(2, 4, -3));
        scene->AddChild(sphere);
        plain = NewMaterial("Mat", false);
        // Has the same name as the plain material on purpose, so that the export must tell the two
        // apart.
        picture = NewMaterial("Mat", true);
        unused = NewMaterial("Unused", false);
        cube->ApplyMaterialToAll(plain, false);
        sphere->ApplyMaterialToAll(picture, false);
        // In the scene's list but on no object, so it must stay out of the document and still be
        // in the list afterwards.
        scene->AddMaterial(unused);
        light = scene->AddNewLight(false, true, false);
        spot = scene->AddNewLight(true, true, false);
        filter.m_scene = scene;
        filter.m_camera = camera;
        filter.m_animationParameters = &parameters;
    }
    void TearDown() override {
        // Gives back the references taken in Named. The camera and the lights were made by the
        // scene and no reference was taken on them, so they are not released here.
        for (CMaterial* m : {plain, picture, unused})
            m->Release();
        cube->Release();
        sphere->Release();
        scene->Release();
    }

    // Prepares the project for the file in a fresh folder and exports.
    bool ExportTo(const char* folderName, const char* file, fs::path& document, void* user = nullptr) {
        folder = FreshFolder(folderName);
        settings.m_outputFolder = folder.c_str();
        settings.m_outputFileName = file;
        if (!filter.PrepareProject(data, settings, 640, 480))
            return false;
        document = fs::path(data.m_folder.GetString()) / data.m_fileName.GetString();
        return filter.Export(&data, user, nullptr);
    }

    CSceneObject* scene = nullptr;
    CCameraObject* camera = nullptr;
    CCubeObject* cube = nullptr;
    CSphereObject* sphere = nullptr;
    CMaterial* plain = nullptr;
    CMaterial* picture = nullptr;
    CMaterial* unused = nullptr;
    CLightObject* light = nullptr;
    CLightObject* spot = nullptr;
    CAnimationParameters parameters;
    KTPapervision3DFilter filter;
    KTExportData data;
    CExportData settings;
    fs::path folder;
};

} // namespace

TEST_F(PapervisionTest, DocumentValidatesAndAssimpSeesTheScene) {
    fs::path document;
    ASSERT_TRUE(ExportTo("scene", "Scene.dae", document)) << filter.GetErrorText(true).GetString();
    // The project gets a folder of its own, named after the file without its extension.
    ASSERT_EQ(document, folder / "Scene" / "Scene.dae");
    ASSERT_TRUE(WellFormed(document));
    EXPECT_TRUE(Validates(document));
    EXPECT_TRUE(fs::exists(folder / "Scene" / "KTMain.as"));

    AssimpScene read;
    ASSERT_TRUE(ReadWithAssimp(document, read));
    int triangles = 0, pairs = 0, objects = 0;
    std::set<std::array<long, 3>> positions;
    CMeshObject* meshes[] = {cube, sphere};
    for (CMeshObject* mesh : meshes) {
        triangles += mesh->GetTriangleCount();
        for (int i = 0; i < mesh->GetSurfaceCount(); ++i) {
            bool has = false;
            for (int t = 0; t < mesh->GetTriangleCount(); ++t)
                has = has || mesh->GetTriangle(t).surface == i;
            // The export is expected to give one mesh for each surface that has triangles and a
            // material, so a surface without either does not count.
            pairs += has && mesh->GetSurfaceMaterial(i) ? 1 : 0;
        }
        // Vertices are compared in the object's own coordinates; where the objects stand is
        // checked separately through the node translations.
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            // Y up becomes Z up: (x, y, z) is written as (x, -z, y).
            const CSVector& p = mesh->GetVertices()[v].position;
            positions.insert({std::lround(p.x * 1e3), std::lround(-p.z * 1e3), std::lround(p.y * 1e3)});
        }
    }
    for (int i = 0; i < scene->GetChildCount(); ++i)
        objects += scene->GetChildAt(i)->IsHidden() ? 0 : 1;
    // Y up becomes Z up for places too.
    const auto zUp = [](const CVector& p) {
        return std::array<long, 3>{std::lround(p.x * 1e3), std::lround(-p.z * 1e3), std::lround(p.y * 1e3)};
    };
    // The system lights that are on, each where it lights from.
    std::set<std::array<long, 3>> systemLights;
    // The lights' places are worked out here in the order bounds, viewer update, world position,
    // so that they can be compared with what the export wrote.
    scene->UpdateBounds();
    // The list ends at the first null, and hidden or switched-off lights are passed over because
    // the export leaves them out.
    for (int i = 0; scene->GetSystemLight(i); ++i) {
        auto* system = static_cast<CLightObject*>(scene->GetSystemLight(i));
        if (system->IsHidden() || !system->IsOn())
            continue;
        system->UpdateForViewer(nullptr);
        systemLights.insert(zUp(system->GetWorldPosition()));
    }
    // Makes sure that the later comparison is not one between two empty sets.
    ASSERT_GE(systemLights.size(), 1u);
    EXPECT_EQ(read.faces, triangles);
    EXPECT_EQ(read.meshes, pairs);
    EXPECT_EQ(read.materials, 2) << "the two used materials";
    EXPECT_EQ(read.lights, 2 + int(systemLights.size()));
    // The visible children, the system lights, and one more for the root.
    EXPECT_EQ(read.nodes, objects + int(systemLights.size()) + 1);
    EXPECT_EQ(read.positions, positions);
    // The system lights' nodes are known by the start of their names. Collecting places in a set
    // makes their order irrelevant.
    std::set<std::array<long, 3>> placed;
    for (const auto& [name, at] : read.nodeTranslations)
        if (name.rfind("TrackBall", 0) == 0)
            placed.insert(at);
    EXPECT_EQ(placed, systemLights);
    // A missing name would give a place of all zeros here, which is not where the sphere stands,
    // so the check fails in that case too.
    EXPECT_EQ(read.nodeTranslations["_1_sphere"], zUp(sphere->GetWorldOrigin()));

    // The scene is as it was: no material purged, no name changed.
    EXPECT_TRUE(scene->GetMaterialList()->GetList().Find(unused));
    EXPECT_STREQ(cube->GetName().GetString(), "Cube \"one\" -- <&>");
    // The identifiers made for the export must not remain on the scene's objects.
    EXPECT_TRUE(cube->GetIdentifierName().IsEmpty());
    // Ids are identifiers and unique; the two materials named alike stay apart.
    const std::string text = ReadFile(document);
    EXPECT_NE(text.find("<material id=\"Mat\" name=\"Mat\">"), std::string::npos);
    // The cube comes first, so its plain material keeps "Mat" and the sphere's textured one gets
    // the suffix. The picture file takes its name from that id.
    EXPECT_NE(text.find("<material id=\"Mat_2\" name=\"Mat_2\">"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("<node id=\"_1_sphere\""), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("Unused"), std::string::npos);
    // The texture image was written beside the document.
    EXPECT_TRUE(fs::exists(folder / "Scene" / "Mat_2.jpg"));
}

TEST_F(PapervisionTest, ASingleObjectHasNoLightsAndItsNodesStartAtIt) {
    folder = FreshFolder("single");
    settings.m_outputFolder = folder.c_str();
    settings.m_outputFileName = "One.dae";
    ASSERT_TRUE(filter.PrepareProject(data, settings, 320, 240));
    // The third argument limits the export to the cube. ExportTo passes null there, so this test
    // goes through the steps itself.
    ASSERT_TRUE(filter.Export(&data, nullptr, cube));
    const fs::path document = folder / "One" / "One.dae";
    EXPECT_TRUE(Validates(document));
    const std::string text = ReadFile(document);
    EXPECT_EQ(text.find("library_lights"), std::string::npos);
    // Searched without the leading underscore, so both the id and any other spelling of it would
    // be found.
    EXPECT_EQ(text.find("1_sphere"), std::string::npos);
    // Quotes, spaces, dashes and markup characters of the name are reduced to an identifier.
    EXPECT_NE(text.find("<node id=\"Cube_one\""), std::string::npos);
}

TEST_F(PapervisionTest, NonFiniteNumbersAreWrittenAsZero) {
    // The scale goes into the node's transform, so the bad values would reach the document's
    // numbers.
    cube->GetTransform()->scale = CVector(NAN, 1.0, INFINITY);
    fs::path document;
    ASSERT_TRUE(ExportTo("finite", "Finite.dae", document));
    EXPECT_TRUE(Validates(document));
    const std::string text = ReadFile(document);
    // A letter on either side rules a match out, so a word such as "info" passes while " nan " or
    // ">-inf<" is caught.
    EXPECT_FALSE(std::regex_search(text, std::regex("[^A-Za-z](nan|inf)[^A-Za-z]", std::regex::icase)));
}

TEST_F(PapervisionTest, FailuresLeaveNoProjectAndSayWhy) {
    // An existing project folder is not written into.
    folder = FreshFolder("taken");
    // The folder exists but holds no document, which is what makes it a foreign folder and not an
    // earlier export to replace.
    fs::create_directories(folder / "Taken");
    settings.m_outputFolder = folder.c_str();
    settings.m_outputFileName = "Taken.dae";
    EXPECT_FALSE(filter.PrepareProject(data, settings, 640, 480));
    EXPECT_NE(std::string(filter.GetErrorText(true).GetString()).find((folder / "Taken").string()), std::string::npos);

    // An output that cannot be opened: nothing of the project stays.
    KTPapervision3DFilter second;
    // A filter of its own, so that no error text of the refusal above can satisfy the checks
    // below.
    second.m_scene = scene;
    second.m_animationParameters = &parameters;
    const fs::path work = FreshFolder("unopenable");
    CExportData chosen;
    chosen.m_outputFolder = work.c_str();
    chosen.m_outputFileName = "Scene.dae";
    KTExportData target;
    ASSERT_TRUE(second.PrepareProject(target, chosen, 640, 480));
    ASSERT_TRUE(fs::exists(work / "Scene"));
    // Changed after preparation, so the project folder exists already while the document's folder
    // does not, and opening the file fails in the middle of the export.
    target.m_folder = (work / "Scene" / "missing" / "deeper").c_str();
    EXPECT_FALSE(second.Export(&target, nullptr, nullptr));
    EXPECT_NE(std::string(second.GetErrorText(true).GetString()).find("Unable to open file"), std::string::npos);
    // The folder made by PrepareProject is removed, although m_folder no longer names it.
    EXPECT_FALSE(fs::exists(work / "Scene"));

    // Refusals before anything is written.
    KTPapervision3DFilter empty;
    // No scene is set, and this is noticed before the target is used.
    EXPECT_FALSE(empty.Export(&target, nullptr, nullptr));
    EXPECT_STREQ(empty.GetErrorText(true).GetString(), "No scene object found\n");
}

TEST_F(PapervisionTest, ACancelledBakeFailsTheExportAndRemovesTheProject) {
    filter.m_options = KTPapervision3DFilter::kBakeTextures;
    filter.SetExportOptions(0, 16, 1);
    int calls = 0;
    // The lambda captures nothing, as a plain function pointer requires, so the counter travels
    // through user. A result other than 0 asks for the cancel.
    filter.m_progressCallback = [](void* user, int percent) {
        int& n = *static_cast<int*>(user);
        // Let the preparation through, then cancel during the first bake.
        return (++n > 1 && percent >= 0) ? 1 : 0;
    };
    fs::path document;
    EXPECT_FALSE(ExportTo("cancel", "Cancelled.dae", document, &calls));
    // Shows that the callback was reached again after the first call, so the failure comes from
    // the cancel and not from an earlier refusal.
    EXPECT_GT(calls, 1);
    EXPECT_NE(std::string(filter.GetErrorText(true).GetString()).find("cancelled"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "Cancelled"));
}

TEST_F(PapervisionTest, BakedTexturesGiveEverySurfaceItsOwnMaterial) {
    filter.m_options = KTPapervision3DFilter::kBakeTextures;
    filter.SetExportOptions(0, 16, 1);
    fs::path document;
    ASSERT_TRUE(ExportTo("baked", "Baked.dae", document)) << filter.GetErrorText(true).GetString();
    EXPECT_TRUE(Validates(document));
    const std::string text = ReadFile(document);
    // Baked materials are bound by surface and not by the names of the scene's materials, and each
    // needs texture coordinates of its own.
    EXPECT_NE(text.find("symbol=\"SurfaceMaterial00\""), std::string::npos);
    EXPECT_NE(text.find("-UVs-Array"), std::string::npos);
    AssimpScene read;
    ASSERT_TRUE(ReadWithAssimp(document, read));
    // Baking changes materials and coordinates but must neither lose nor add triangles.
    EXPECT_EQ(read.faces, cube->GetTriangleCount() + sphere->GetTriangleCount());
}

TEST_F(PapervisionTest, ExportingAgainOverTheChosenDocumentReplacesTheEarlierFiles) {
    fs::path document;
    ASSERT_TRUE(ExportTo("again", "Again.dae", document)) << filter.GetErrorText(true).GetString();
    const fs::path project = folder / "Again";
    // Lists only the names directly in the project folder, which is enough to notice a leftover
    // temporary or a missing file.
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(project))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> files = listing();
    // The later steps replace and compare these two files, so they have to exist now.
    ASSERT_TRUE(files.count("KTMain.as") && files.count("Mat_2.jpg")) << files.size();

    // The chosen document is there now: the project folder is the chosen folder, and every file of the
    // earlier export is replaced by the new one's.
    camera->SetPathPosition(CVector(0, 7, 31));
    KTExportData again;
    ASSERT_TRUE(filter.PrepareProject(again, settings, 640, 480)) << filter.GetErrorText(true).GetString();
    EXPECT_EQ(fs::path(again.m_folder.GetString()), project);
    ASSERT_TRUE(filter.Export(&again, nullptr, nullptr)) << filter.GetErrorText(true).GetString();
    EXPECT_TRUE(Validates(document));
    const CVector eye = camera->GetWorldOrigin();
    char line[64];
    // The script holds z with its sign turned, and %g has to match the export's own number format
    // for the line to be found.
    std::snprintf(line, sizeof line, "mCamera.z = %g;", -eye.z);
    EXPECT_NE(ReadFile(project / "KTMain.as").find(line), std::string::npos) << line;
    EXPECT_EQ(listing(), files) << "no temporary stays behind";

    // A file of the earlier export that cannot be replaced (here a folder) fails the export, which then
    // leaves every earlier file as it was.
    const std::string before = ReadFile(document);
    const std::string image = ReadFile(project / "Mat_2.jpg");
    fs::remove(project / "KTMain.as");
    // A folder in the place of the script cannot be replaced by a file, so the failure comes after
    // the export has other files to put in place.
    fs::create_directory(project / "KTMain.as");
    // The new name would change the document, so equal text below proves that the earlier document
    // was kept or put back.
    cube->SetName("Renamed");
    KTExportData blocked;
    ASSERT_TRUE(filter.PrepareProject(blocked, settings, 640, 480));
    EXPECT_FALSE(filter.Export(&blocked, nullptr, nullptr));
    EXPECT_NE(std::string(filter.GetErrorText(true).GetString()).find((project / "KTMain.as").string()),
              std::string::npos)
        << filter.GetErrorText(true).GetString();
    EXPECT_EQ(ReadFile(document), before);
    EXPECT_EQ(ReadFile(project / "Mat_2.jpg"), image);
    // KTMain.as is still in the list, now as the folder, so an equal listing means that nothing
    // was added or lost.
    EXPECT_EQ(listing(), files);
}

// Needs a scene without objects, so it does without the fixture. The new scene takes one reference
// and gives it back at the end.
TEST(Papervision3DText, ErrorAndWarningTexts) {
    KTPapervision3DFilter filter;
    CSceneObject* scene = new CSceneObject;
    scene->EnableUndo();
    scene->AddRef();
    filter.m_scene = scene;
    KTExportData data;
    // A scene without geometry is refused with a warning.
    EXPECT_FALSE(filter.Export(&data, nullptr, nullptr));
    // The reason appears as a warning text here, whereas the missing scene in the test above is
    // reported as an error.
    EXPECT_STREQ(filter.GetWarningText(false).GetString(), "No valid objects exist in the scene to export\n");
    scene->Release();
}
