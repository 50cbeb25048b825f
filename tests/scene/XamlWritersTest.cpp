// The XAML 3D writers of the scene: documents read back with libxml2 and checked with xmllint, the
// meshes' triangles rebuilt from TriangleIndices and Positions, key times of transform, camera and
// material animations, names and escaping, lights, clone arrays, baked textures read back through
// their written coordinates, and the refusals.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "TransformTestSupport.h"
#include "export/CExportData.h"
#include "export/CExternalFilter.h"
#include "export/KTXAML3DExportData.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "geometry/CSphereObject.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrameList.h"
#include "scene/CSceneObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/CTransform.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/KTCloneObject.h"
#include "tests/render/RayTraceTestSupport.h"

using namespace scenetest;
using namespace transformtest;
namespace fs = std::filesystem;

namespace {

using R = KTXAML3DExportData;
// The namespace of x:Key and x:Name. Attribute needs it to tell these from attributes of the same
// local name without a prefix.
const char* const kXamlNamespace = "http://schemas.microsoft.com/winfx/2006/xaml";

// Creating a folder that already exists is no error, so each test can call this without caring
// which one runs first.
fs::path OutputFolder() {
    const fs::path folder = fs::path(KALVO_BINARY_DIR) / "test-output" / "xaml";
    fs::create_directories(folder);
    return folder;
}

// Binary mode keeps the bytes as they were written, which the searches for raw UTF-8 sequences
// need. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the writer into a file of the output folder and returns the file's path.
template <class F> fs::path WriteFile(KTXAML3DExportData& data, const char* name, F write) {
    // The output has to be closed before the caller reads the file, or buffered text could be
    // absent from it. The export data is taken by reference so that a test can look at its error
    // text and resource list afterwards. Whether the write itself succeeds is left to the callback
    // to check, since some tests expect a refusal.
    EXPECT_TRUE(data.OpenOutput(OutputFolder().c_str(), name, "xaml", true));
    write(data);
    data.CloseOutput();
    return OutputFolder() / (std::string(name) + ".xaml");
}

// Needs xmllint on the search path; without it the shell returns a nonzero status and the result
// is false. The quotes keep a build path with spaces in one argument.
bool WellFormed(const fs::path& path) {
    const std::string command = "xmllint --noout --nonet '" + path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Owns the parsed tree. Node pointers returned by Elements point into it and are valid only as
// long as the Document lives. If parsing fails, doc is null and Elements returns an empty list.
struct Document {
    explicit Document(const fs::path& path) : doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET)) {}
    ~Document() {
        if (doc)
            xmlFreeDoc(doc);
    }
    xmlDocPtr doc;
};

// Walks the node, its later siblings and their descendants in document order, so a parent comes
// before its children. To search only below an element, pass its children. The name compared is
// the local one, without a namespace prefix.
void Collect(xmlNodePtr node, const char* name, std::vector<xmlNodePtr>& out) {
    for (xmlNodePtr n = node; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == name)
            out.push_back(n);
        Collect(n->children, name, out);
    }
}

std::vector<xmlNodePtr> Elements(const Document& d, const char* name) {
    std::vector<xmlNodePtr> out;
    if (d.doc)
        Collect(xmlDocGetRootElement(d.doc), name, out);
    return out;
}

// A missing attribute gives the same empty string as an empty one. Without a namespace the lookup
// ignores prefixed attributes, so "Name" does not find x:Name.
std::string Attribute(xmlNodePtr node, const char* name, const char* ns = nullptr) {
    xmlChar* value = ns ? xmlGetNsProp(node, BAD_CAST name, BAD_CAST ns) : xmlGetNoNsProp(node, BAD_CAST name);
    if (!value)
        return {};
    std::string text(reinterpret_cast<const char*>(value));
    // libxml2 hands out a copy that the caller must free, hence the text is moved into a
    // std::string first.
    xmlFree(value);
    return text;
}

// Commas and spaces both separate, so "0,0,0 1,0,0" gives six numbers. Reading stops at the first
// piece that is not a number.
std::vector<double> Numbers(const std::string& text) {
    std::vector<double> out;
    std::string s = text;
    std::replace(s.begin(), s.end(), ',', ' ');
    std::istringstream in(s);
    double v;
    while (in >> v)
        out.push_back(v);
    return out;
}

using Corner = std::array<long, 3>;
using Triangle = std::array<Corner, 3>;

// Snapping to a grid of 1e-4 makes corners exactly comparable and sortable, although one side went
// through decimal text: 0.12344 becomes 1234 on both sides.
Corner Rounded(double x, double y, double z) {
    return {std::lround(x * 1e4), std::lround(y * 1e4), std::lround(z * 1e4)};
}

// The triangle turned so that its smallest corner comes first (the winding is kept).
Triangle Canonical(Triangle t) {
    // Rotating instead of sorting keeps the orientation: (c, a, b) becomes (a, b, c), but the
    // flipped (a, c, b) stays different and fails a comparison. With <= the loop also ends when
    // corners coincide.
    while (!(t[0] <= t[1] && t[0] <= t[2]))
        std::rotate(t.begin(), t.begin() + 1, t.end());
    return t;
}

// The mesh's own triangles of one surface, sorted, so that a comparison does not depend on the
// order in which they are stored. Empty when no triangle uses the surface.
std::vector<Triangle> SurfaceTriangles(const CMeshObject& mesh, int surface) {
    std::vector<Triangle> out;
    for (int j = 0; j < mesh.GetTriangleCount(); ++j) {
        const KTMeshTriangle& t = mesh.GetTriangle(j);
        if (t.surface != surface)
            continue;
        Triangle tri;
        for (int k = 0; k < 3; ++k) {
            const CSVector& p = mesh.GetVertices()[t.vertices[k]].position;
            tri[size_t(k)] = Rounded(p.x, p.y, p.z);
        }
        out.push_back(Canonical(tri));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Key times (in seconds) of the LinearDoubleKeyFrame lines of a text.
std::vector<std::string> KeyTimes(const std::string& text, const char* element) {
    std::vector<std::string> out;
    // KeyTime has to be the first attribute after the element name for a match. The times are
    // returned as written, in file order, and an element with several animations gives their lists
    // one after another. The expression is a named local because the iterators refer to it
    // throughout the loop.
    const std::regex key(std::string("<") + element + " KeyTime=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// A scene with one camera, to which the tests add objects before writing it. Mesh pointers handed
// out by the Add functions are for further setup; the tests do not release them.
class XamlSceneTest : public TransformTestBase {
protected:
    void SetUp() override {
        TransformTestBase::SetUp();
        scene->ClearAnimateMode();
        camera = scene->AddNewCamera(true, false);
        ASSERT_NE(camera, nullptr);
    }

    // The mesh is regenerated before it joins the scene, so its surfaces and triangles can be read
    // as soon as this returns. Settings that shape the mesh therefore belong before the call, as
    // in AddSphere.
    template <class T> T* AddMesh(T* mesh, const char* name) {
        mesh->EnableUndo();
        mesh->SetName(name);
        mesh->SetDescription(name);
        mesh->ClearAnimateMode();
        mesh->Regenerate();
        scene->AddChild(mesh);
        return mesh;
    }

    CCubeObject* AddCube(const char* name) { return AddMesh(new CCubeObject, name); }
    // A 4 x 4 image as the material's texture.
    static bool GiveImage(CMaterial* material) {
        // The image is created in a copy of the finish and reaches the material only through
        // SetFinishAtTime. If it cannot be created, the material keeps its old finish and the
        // caller's assertion fails.
        CFinish finish = material->finish;
        if (!finish.texture.Create(4, 4, 24))
            return false;
        material->SetFinishAtTime(finish, nullptr);
        material->SetTime(0.0);
        return true;
    }
    CSphereObject* AddSphere(const char* name) {
        auto* sphere = new CSphereObject;
        // Coarse on purpose for the triangle comparison, and set before AddMesh, which builds the
        // mesh from these values.
        sphere->SetSegments(12);
        sphere->SetRings(8);
        return AddMesh(sphere, name);
    }

    // Ten frames a second and thirty frames make an animation of three seconds. The scene is
    // expected to be written without error, so tests of a refusal call WriteFile themselves.
    fs::path Write(const char* name, int kind = 0, int container = 0, int window = 0) {
        KTXAML3DExportData data;
        data.m_documentKind = kind;
        data.m_containerKind = container;
        data.m_windowFlag = window;
        data.m_frameRate = 10.0;
        data.m_frameCount = 30.0;
        return WriteFile(data, name, [&](KTXAML3DExportData& d) { EXPECT_TRUE(scene->WriteXamlScene(d, camera)); });
    }

    // Declared before the scene, so it is set up earlier and outlives it: members are destroyed in
    // reverse order.
    WithResources resources;
    Held<CSceneObject> scene;
    CCameraObject* camera = nullptr;
};

} // namespace

TEST(XamlText, TimesNamesAndComments) {
    // Hours, minutes and seconds are written without leading zeros: 3725.5 is 1 * 3600 + 2 * 60 +
    // 5.5 and gives "1:2:5.5". NaN, infinity and negative times fall back to zero, so no
    // unreadable time reaches a document.
    const struct {
        double seconds;
        const char* text;
    } times[] = {{0, "0:0:0"}, {75.5, "0:1:15.5"}, {90, "0:1:30"}, {3725.5, "1:2:5.5"}, {NAN, "0:0:0"},
                 {INFINITY, "0:0:0"}, {-3, "0:0:0"}};
    for (const auto& t : times)
        EXPECT_STREQ(R::TimeText(t.seconds).GetString(), t.text) << t.seconds;

    // Each byte outside letters, digits and underscore becomes an underscore, so the two UTF-8
    // bytes of an accented letter give two. A leading digit gets an underscore in front. Tag and
    // index follow the base, which leaves a usable name even for an empty one.
    const struct {
        const char* base;
        const char* tag;
        uint32_t index;
        const char* name;
    } names[] = {{"1 red-glass!", "MR", 3, "_1_red_glass_MR3"},
                 {"a\"b--c]]>", "OR", 1, "a_b__c___OR1"},
                 {"\xC3\xA9t\xC3\xA9", "GR", 2, "__t__GR2"},
                 {"", "TR", 0, "TR0"}};
    for (const auto& n : names)
        EXPECT_STREQ(R::MakeName(n.base, n.tag, n.index).GetString(), n.name) << n.base;

    // XML forbids a double hyphen inside a comment and a hyphen right before its end.
    for (const char* hostile : {"a--b", "---", "x-", "<!-- \"q\" -->"}) {
        const std::string text = R::CommentText(hostile);
        EXPECT_EQ(text.find("--"), std::string::npos) << hostile;
        EXPECT_NE(text.back(), '-') << hostile;
        EXPECT_EQ(text.find('<'), std::string::npos) << hostile;
    }
    // The accented letter becomes a numeric reference, which keeps the output in ASCII. For
    // colours, values above one are cut to 255, NaN gives 0, and 0.5 * 255 = 127.5 is rounded up
    // to 128.
    EXPECT_EQ(R::Escape("\"a\" & <b> \xC3\xA9"), "&quot;a&quot; &amp; &lt;b&gt; &#xE9;");
    EXPECT_EQ(R::ColorByte(NAN), 0);
    EXPECT_EQ(R::ColorByte(2.0), 255);
    EXPECT_EQ(R::ColorByte(0.5), 128);
}

TEST_F(XamlSceneTest, CubeAndSphereTrianglesComeBackFromIndicesAndPositions) {
    CCubeObject* cube = AddCube("Cube");
    CSphereObject* sphere = AddSphere("Sphere");
    const fs::path path = Write("cube-sphere");
    ASSERT_TRUE(WellFormed(path));
    Document doc(path);
    ASSERT_NE(doc.doc, nullptr);

    std::map<std::string, xmlNodePtr> geometries;
    for (xmlNodePtr g : Elements(doc, "MeshGeometry3D"))
        geometries[Attribute(g, "Key", kXamlNamespace)] = g;
    // Counts the surfaces compared, because loops that skip everything would otherwise pass.
    int checked = 0;
    for (CMeshObject* mesh : {static_cast<CMeshObject*>(cube), static_cast<CMeshObject*>(sphere)}) {
        for (int i = 0; i < mesh->GetSurfaceCount(); ++i) {
            const std::vector<Triangle> expected = SurfaceTriangles(*mesh, i);
            if (expected.empty())
                continue;
            const auto found = geometries.find(mesh->GetXamlSurfaceName(i).GetString());
            ASSERT_NE(found, geometries.end()) << mesh->GetName().GetString() << " surface " << i;
            const std::vector<double> indices = Numbers(Attribute(found->second, "TriangleIndices"));
            const std::vector<double> positions = Numbers(Attribute(found->second, "Positions"));
            const std::vector<double> normals = Numbers(Attribute(found->second, "Normals"));
            // Three indices per triangle, so no triangle was dropped or doubled on the way out.
            ASSERT_EQ(indices.size(), 3 * expected.size());
            ASSERT_EQ(positions.size(), normals.size());
            // Unique corners: fewer than three per triangle on a closed smooth surface.
            EXPECT_LT(positions.size() / 3, indices.size());
            std::vector<Triangle> rebuilt;
            for (size_t t = 0; t < indices.size(); t += 3) {
                Triangle tri;
                for (size_t k = 0; k < 3; ++k) {
                    const size_t c = size_t(indices[t + k]);
                    // Guards the reads below: corner c occupies the positions 3c to 3c + 2.
                    ASSERT_LT(3 * c + 2, positions.size());
                    tri[k] = Rounded(positions[3 * c], positions[3 * c + 1], positions[3 * c + 2]);
                }
                rebuilt.push_back(Canonical(tri));
            }
            std::sort(rebuilt.begin(), rebuilt.end());
            // Both lists are canonical and sorted, so equality means the same triangles with the
            // same winding, whatever order the writer chose.
            EXPECT_EQ(rebuilt, expected) << mesh->GetName().GetString() << " surface " << i;
            EXPECT_TRUE(Attribute(found->second, "TextureCoordinates").empty()) << "untextured surface";
            ++checked;
        }
    }
    EXPECT_GE(checked, 2);
    // Every GeometryModel3D refers to a geometry that is there.
    for (xmlNodePtr model : Elements(doc, "GeometryModel3D")) {
        std::string reference = Attribute(model, "Geometry");
        ASSERT_EQ(reference.rfind("{DynamicResource ", 0), 0u);
        // The prefix has 17 characters, and one more goes for the closing brace: "{DynamicResource
        // A}" has 19 characters and leaves "A".
        reference = reference.substr(17, reference.size() - 18);
        EXPECT_TRUE(geometries.count(reference)) << reference;
    }
}

TEST_F(XamlSceneTest, TexturedSurfaceWritesOneMinusV) {
    CCubeObject* cube = AddCube("Boxed");
    Held<CMaterial> textured{NewMaterial("Picture")};
    ASSERT_TRUE(GiveImage(textured.get()));
    // Without an image in use, the check for texture coordinates below would say nothing about the
    // flip.
    ASSERT_TRUE(textured->UsesImage());
    ASSERT_EQ(cube->ApplyMaterialToAll(textured.get(), false), 1);

    const fs::path path = Write("textured");
    ASSERT_TRUE(WellFormed(path));
    Document doc(path);
    int checked = 0;
    for (xmlNodePtr g : Elements(doc, "MeshGeometry3D")) {
        const std::string key = Attribute(g, "Key", kXamlNamespace);
        // Finds the surface from the written key. The cube is the one mesh added here, so a
        // geometry that matches none of its surfaces is an error.
        int surface = -1;
        for (int i = 0; i < cube->GetSurfaceCount(); ++i)
            if (key == cube->GetXamlSurfaceName(i).GetString())
                surface = i;
        ASSERT_GE(surface, 0);
        const std::vector<double> indices = Numbers(Attribute(g, "TriangleIndices"));
        const std::vector<double> uvs = Numbers(Attribute(g, "TextureCoordinates"));
        ASSERT_FALSE(uvs.empty());
        // Counts the triangles of this surface only, whereas j runs over the whole mesh. The
        // surface's second triangle has its indices at 3 to 5 wherever it stands in the mesh. The
        // comparison relies on the writer keeping the mesh order within a surface.
        size_t t = 0;
        for (int j = 0; j < cube->GetTriangleCount(); ++j) {
            const KTMeshTriangle& tri = cube->GetTriangle(j);
            if (tri.surface != surface)
                continue;
            CSVector2D uv[3];
            // A mesh flagged as textured carries coordinates in its triangles; otherwise they come
            // from projecting the triangle by its surface's material.
            if (cube->GetMeshFlags() & CMeshObject::kTextured)
                tri.ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
            else
                cube->ProjectBySurfaceMaterial(j, uv);
            for (size_t k = 0; k < 3; ++k) {
                const size_t c = size_t(indices[3 * t + k]);
                // XAML measures v downwards from the top of the picture, so a mesh value of 0.25
                // is expected as 0.75; u stays as it is. The tolerance allows for the digits lost
                // in the text.
                EXPECT_NEAR(uvs[2 * c], uv[k].x, 1e-4);
                EXPECT_NEAR(uvs[2 * c + 1], 1.0 - uv[k].y, 1e-4);
            }
            ++t;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
    // The material's image brush names its file, which was written.
    const std::vector<xmlNodePtr> brushes = Elements(doc, "ImageBrush");
    ASSERT_FALSE(brushes.empty());
    const std::string source = Attribute(brushes[0], "ImageSource");
    // The source is relative to the document, so the two characters of "./" are dropped before the
    // file is looked up in the output folder.
    ASSERT_EQ(source.rfind("./", 0), 0u);
    EXPECT_TRUE(fs::exists(OutputFolder() / source.substr(2)));
}

TEST_F(XamlSceneTest, InlineImagesAreProjectResourcesOnce) {
    CCubeObject* cube = AddCube("Boxed");
    Held<CMaterial> textured{NewMaterial("Picture")};
    ASSERT_TRUE(GiveImage(textured.get()));
    ASSERT_EQ(cube->ApplyMaterialToAll(textured.get(), false), 1);
    // Inline materials: every surface writes the material twice (front and back).
    KTXAML3DExportData data;
    // Set up by hand instead of through Write, because the image mode differs and the resource
    // list is read from the data afterwards.
    data.m_documentKind = 1;
    data.m_imageMode = 2;
    data.m_frameRate = 10.0;
    const fs::path path = WriteFile(data, "resources", [&](KTXAML3DExportData& d) {
        EXPECT_TRUE(scene->WriteXamlScene(d, camera));
    });
    ASSERT_TRUE(WellFormed(path));
    Document doc(path);
    const std::vector<xmlNodePtr> brushes = Elements(doc, "ImageBrush");
    // At least two brushes share the picture, otherwise a list with one entry would not prove that
    // repeats are left out.
    ASSERT_GE(brushes.size(), 2u);
    const std::string source = Attribute(brushes[0], "ImageSource");
    ASSERT_EQ(source.rfind("pack://application:,,,/", 0), 0u) << source;
    // The pack prefix is 23 characters long; what follows is the bare file name.
    const std::string file = source.substr(23);
    // Comparing the whole string, and not searching in it, is what shows that the image is listed
    // exactly once.
    EXPECT_EQ(data.m_resourceItems, "    <Resource Include=\"" + file + "\"/>\n");
}

TEST_F(XamlSceneTest, HostileNamesAreEscapedInEveryDocumentForm) {
    // One name combines what could break the markup: quotes, angle brackets, an ampersand, the
    // ends of a comment and of a CDATA section, a letter outside ASCII and a trailing hyphen.
    AddCube("q\"<&>--]]>\xC3\xA9 'x'-");
    CLightObject* light = scene->AddNewLight(false, true, false);
    ASSERT_NE(light, nullptr);
    light->SetName("light -- \"1\"");
    scene->GetMaterialList();
    int n = 0;
    // Three kinds, three containers and two window settings make 18 documents. Each has a file of
    // its own, so a failed one can be looked at later.
    for (int kind = 0; kind < 3; ++kind) {
        for (int container = 0; container < 3; ++container) {
            for (int window : {0, 2}) {
                const std::string name = "hostile-" + std::to_string(n++);
                const fs::path path = Write(name.c_str(), kind, container, window);
                EXPECT_TRUE(WellFormed(path)) << name << " kind " << kind << " container " << container;
                const std::string text = ReadFile(path);
                EXPECT_EQ(text.find("]]>"), std::string::npos) << name;
                EXPECT_EQ(text.find("\xC3\xA9"), std::string::npos) << name;
                // The reference must be present, since the two searches above would also pass if
                // the name were simply left out.
                EXPECT_NE(text.find("&#xE9;"), std::string::npos) << name;
                Document doc(path);
                for (const char* element : {"Model3DGroup", "GeometryModel3D", "PerspectiveCamera"}) {
                    for (xmlNodePtr node : Elements(doc, element)) {
                        // An x:Name has to be an identifier. The expression wants at least one
                        // character, so an element without a name fails too.
                        const std::string id = Attribute(node, "Name", kXamlNamespace);
                        EXPECT_TRUE(std::regex_match(id, std::regex("[A-Za-z_][A-Za-z0-9_]*"))) << id;
                    }
                }
            }
        }
    }
}

TEST_F(XamlSceneTest, AStaticSceneHasNoStoryboardAndAnAnimatedOneHasItsTriggers) {
    CCubeObject* cube = AddCube("Mover");
    // Written before the key is added, as the same scene is animated from the next step on.
    EXPECT_EQ(ReadFile(Write("static")).find("Storyboard"), std::string::npos);

    // Start and end are both frame 10, one second into the animation at the rate Write sets.
    AddKey<CTranslationKeyFrame>(*cube->GetTransform()->positionKeys, 10, 10, CVector(1, 2, 3));
    ASSERT_TRUE(cube->GetTransform()->HasAnimation());
    for (int kind = 0; kind < 3; ++kind) {
        const fs::path path = Write(("animated-" + std::to_string(kind)).c_str(), kind);
        ASSERT_TRUE(WellFormed(path)) << kind;
        Document doc(path);
        EXPECT_EQ(Elements(doc, "Storyboard").size(), 1u) << kind;
        EXPECT_EQ(Elements(doc, "EventTrigger").size(), 1u) << kind;
        // Every animation aims at an element of the document.
        std::map<std::string, int> names;
        for (const char* element : {"Model3DGroup", "GeometryModel3D", "PerspectiveCamera"})
            for (xmlNodePtr node : Elements(doc, element))
                names[Attribute(node, "Name", kXamlNamespace)]++;
        for (const char* element : {"DoubleAnimationUsingKeyFrames", "Rotation3DAnimationUsingKeyFrames"})
            for (xmlNodePtr node : Elements(doc, element))
                EXPECT_EQ(names[Attribute(node, "Storyboard.TargetName")], 1) << Attribute(node, "Storyboard.TargetName");
    }
}

TEST_F(XamlSceneTest, HiddenObjectsAndCamerasWriteNothingAndTakeNoIndex) {
    CCubeObject* hidden = AddCube("Hidden");
    // Hidden before the first write, and added before the shown cube, so an index wrongly taken by
    // it would push the shown one along.
    hidden->SetHidden(true);
    CCubeObject* shown = AddCube("Shown");
    const fs::path path = Write("hidden");
    ASSERT_TRUE(WellFormed(path));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
    // Ambient light 0, the written system lights, then the first shown object.
    int lights = 0;
    // The list of system lights ends at the first null. Those hidden or switched off are not
    // written and must not be counted, because the expected index depends on them.
    for (int i = 0; scene->GetSystemLight(i); ++i) {
        const auto* light = static_cast<const CLightObject*>(scene->GetSystemLight(i));
        if (!light->IsHidden() && light->IsOn())
            ++lights;
    }
    // With two written lights the cube stands at index 3: ambient light at 0, the lights at 1 and
    // 2. The hidden cube or the camera taking a place would make it 4.
    const std::string expected = "(Viewport3D.Children)[0].(ModelVisual3D.Content).(Model3DGroup.Children)[" +
                                 std::to_string(lights + 1) + "]";
    EXPECT_EQ(shown->GetXamlPath().GetString(), expected);
}

TEST_F(XamlSceneTest, ZeroFrameRateIsRefusedWithAText) {
    AddCube("Cube");
    KTXAML3DExportData data;
    // Key times are frames divided by the rate, which has no meaning at zero.
    data.m_frameRate = 0.0;
    const fs::path path = WriteFile(data, "zero-rate", [&](KTXAML3DExportData& d) {
        EXPECT_FALSE(scene->WriteXamlScene(d, camera));
    });
    EXPECT_FALSE(data.m_errorText.IsEmpty());
    // The refusal has to come before the viewport is begun, so that no half of a scene is left in
    // the file.
    EXPECT_EQ(ReadFile(path).find("Viewport3D"), std::string::npos);
}

TEST_F(XamlSceneTest, ArrayCloneIsWrittenAsCopiesAndTheTreeStaysAsItWas) {
    CCubeObject* cube = AddCube("Source");
    C3DObject* made = KTCloneObject::MakeClone(cube, scene.get());
    ASSERT_NE(made, nullptr);
    auto* clone = static_cast<KTCloneObject*>(made);
    clone->SetName("Arrayed");
    scene->AddChild(clone);
    // The count is that of the additional copies along x, so the clone itself comes on top of the
    // two.
    ASSERT_TRUE(clone->SetArrayCountX(2));
    clone->SetArraySpacingX(3.0);
    // Taken after the clone joined the scene, to show that the copies made for the write are gone
    // again.
    const int children = scene->GetChildCount();

    const fs::path path = Write("array");
    ASSERT_TRUE(WellFormed(path));
    Document doc(path);
    // The source, the clone and its two array copies each show the cube's geometry.
    std::map<std::string, int> groups;
    for (xmlNodePtr model : Elements(doc, "GeometryModel3D"))
        groups[Attribute(model->parent, "Name", kXamlNamespace)]++;
    EXPECT_EQ(groups.size(), 4u);
    EXPECT_EQ(scene->GetChildCount(), children);
    EXPECT_EQ(clone->GetArrayGroup(), nullptr);
}

TEST_F(XamlSceneTest, LightsAreWrittenInTheirGroups) {
    // The first argument decides whether a spot light is made, which the cast to CSpotLightObject
    // below relies on.
    CLightObject* point = scene->AddNewLight(false, true, false);
    CLightObject* spot = scene->AddNewLight(true, true, false);
    CLightObject* off = scene->AddNewLight(false, true, false);
    ASSERT_TRUE(point && spot && off);
    off->SetName("Dark");
    // Clears one flag and leaves the light's others alone, so being off is the sole reason for it
    // to be missing from the document.
    off->SetLightFlags(off->GetLightFlags() & ~CLightObject::kOn);
    static_cast<CSpotLightObject*>(spot)->SetConeAngle(20.0);
    const fs::path path = Write("lights");
    ASSERT_TRUE(WellFormed(path));
    Document doc(path);
    const std::vector<xmlNodePtr> points = Elements(doc, "PointLight");
    const std::vector<xmlNodePtr> spots = Elements(doc, "SpotLight");
    // The number of point lights is left open, but each one found is checked. Exactly one spot
    // light was added, so that count is fixed.
    ASSERT_FALSE(points.empty());
    ASSERT_EQ(spots.size(), 1u);
    for (xmlNodePtr p : points) {
        // The light sits at the origin of its group, and the spot light looks along -z there;
        // place and aim are the business of the group's transform. A position written here as well
        // would be applied twice.
        EXPECT_EQ(Attribute(p, "Position"), "0,0,0");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->parent->name)), "Model3DGroup");
    }
    EXPECT_EQ(Attribute(spots[0], "Direction"), "0,0,-1");
    EXPECT_NEAR(std::stod(Attribute(spots[0], "InnerConeAngle")), 20.0, 1e-3);
    EXPECT_EQ(ReadFile(path).find("Dark"), std::string::npos);
}

TEST_F(XamlSceneTest, DepthRangeHoldsTheSceneOverTheAnimation) {
    CSphereObject* sphere = AddSphere("Ball");
    sphere->SetRadius(5.0);
    sphere->Regenerate();
    // With the ball at the origin the distance is 25. At frame 4 it has come to z = 8, leaving 17,
    // so for the ball alone the range must reach from 12 or nearer to 30 or farther.
    camera->SetPathPosition(CVector(0, 0, 25));
    AddKey<CTranslationKeyFrame>(*sphere->GetTransform()->positionKeys, 4, 4, CVector(0, 0, 8));
    KTObjectBounds bounds;
    double nearest = 0, farthest = 0;
    EXPECT_EQ(scene->GetDepthRangeOverAnimation(bounds, camera, nearest, farthest), 1);
    for (double t : {0.0, 2.0, 4.0}) {
        // The bounds belong to the current time and have to be updated after each change of it,
        // before the sphere is read.
        scene->SetTime(t);
        scene->UpdateBounds();
        const CBoundingSphere s = scene->GetBoundingSphere();
        const double d = (s.GetCenter() - camera->GetWorldOrigin()).Length();
        // The lower limit of 0.1 covers a camera inside or close to the sphere, where distance
        // minus radius would be zero or negative and useless as a near plane.
        EXPECT_LE(nearest, std::max(0.1, d - s.GetRadius())) << t;
        EXPECT_GE(farthest, d + s.GetRadius()) << t;
    }
    EXPECT_GT(nearest, 0.0);
}

TEST_F(XamlSceneTest, TransformKeyTimesAndLoop) {
    CTransform t;
    t.EnableUndo();
    KTXAML3DExportData data;
    data.m_frameRate = 10.0;
    data.m_frameCount = 30.0;
    // Names are prepared before the animations are written, since these refer to the transform's
    // parts by name.
    t.PrepareXamlName(data, "P");
    // Only the initial keys: nothing at all.
    std::string text = ReadFile(WriteFile(data, "still", [&](KTXAML3DExportData& d) {
        t.WriteXamlAnimations(d, "", "P", "Target");
    }));
    EXPECT_EQ(text.find("KeyFrame"), std::string::npos);

    // A position key held from frame 10 to 20: keys at 1 s and 2 s with one value, then the end at 3 s.
    AddKey<CTranslationKeyFrame>(*t.positionKeys, 10, 20, CVector(1, 0, 0));
    text = ReadFile(WriteFile(data, "held", [&](KTXAML3DExportData& d) { t.WriteXamlAnimations(d, "", "P", "Target"); }));
    const std::vector<std::string> times = KeyTimes(text, "LinearDoubleKeyFrame");
    // A position is animated as three separate values, each with the same four keys. The first
    // four times are thus one complete animation, which the next check compares.
    ASSERT_EQ(times.size(), 3u * 4u);
    EXPECT_EQ(std::vector<std::string>(times.begin(), times.begin() + 4),
              (std::vector<std::string>{"0:0:0", "0:0:1", "0:0:2", "0:0:3"}));
    // The duration is 30 frames at 10 a second, and not the time of the last key at 2 s.
    EXPECT_NE(text.find("<DoubleAnimationUsingKeyFrames BeginTime=\"0:0:0\" Duration=\"0:0:3\""), std::string::npos);

    data.m_loop = 1;
    text = ReadFile(WriteFile(data, "loop", [&](KTXAML3DExportData& d) { t.WriteXamlAnimations(d, "", "P", "Target"); }));
    // The attribute comes before BeginTime, so the text searched for above would not match a
    // looping animation.
    EXPECT_NE(text.find("<DoubleAnimationUsingKeyFrames RepeatBehavior=\"Forever\" BeginTime="), std::string::npos);
    data.m_loop = 0;

    // Two rotations 180 degrees apart get a key half way between them.
    CTransform turn;
    turn.EnableUndo();
    // At 180 degrees both ways round are equally short, so the direction between two keys is not
    // determined. The extra key at 0.5 s, half of frame 10 at 10 frames a second, fixes it. The
    // last value is then held to the end at 3 s.
    AddKey<CRotationKeyFrame>(*turn.rotationKeys, 10, 10, Turn(180, 0, 1, 0));
    text = ReadFile(WriteFile(data, "turn", [&](KTXAML3DExportData& d) { turn.WriteXamlAnimations(d, "", "P", "T"); }));
    EXPECT_EQ(KeyTimes(text, "LinearRotation3DKeyFrame"),
              (std::vector<std::string>{"0:0:0", "0:0:0.5", "0:0:1", "0:0:3"}));
}

TEST_F(XamlSceneTest, CameraSamplesEveryFrameAndTheEnd) {
    camera->SetPathPosition(CVector(0, 0, 10));
    AddKey<CTranslationKeyFrame>(*camera->GetTransform()->positionKeys, 2.5, 2.5, CVector(1, 0, 0));
    KTXAML3DExportData data;
    // One frame a second makes frame numbers and seconds the same in the expected times.
    data.m_frameRate = 1.0;
    data.m_frameCount = 5.0;
    // The model group defines the camera's name and the animation paths use it, so it has to be
    // prepared before either is written.
    camera->PrepareXamlNames(data, "");
    const std::string text = ReadFile(WriteFile(data, "camera", [&](KTXAML3DExportData& d) {
        camera->WriteXamlModelGroup(d, "");
        camera->WriteXamlChildAnimationPaths(d, "", "");
    }));
    EXPECT_NE(text.find("<PerspectiveCamera x:Name=\""), std::string::npos);
    EXPECT_NE(text.find("UpDirection=\"0,1,0\""), std::string::npos) << "path mode keeps the up direction";
    // Whole frames are sampled up to the last key, then the key's own time 2.5, and then the end.
    // Frames 3 and 4 are missing because nothing moves after the key.
    EXPECT_EQ(KeyTimes(text, "LinearPoint3DKeyFrame"),
              (std::vector<std::string>{"0:0:0", "0:0:1", "0:0:2", "0:0:2.5", "0:0:5"}));
}

namespace {

// A floor at y = 0 over [-2, 2]² of two triangles whose own texture coordinates are (x + 2) / 4 and
// (z + 2) / 4, with one surface of the material; put in the scene unless it is a clone source.
raytest::FlatMesh* NewFloor(const char* name, CMaterial* material) {
    auto* floor = new raytest::FlatMesh;
    // The order a, b, c gives edges (0, 0, 4) and (4, 0, 4), whose cross product points to +y. The
    // second triangle turns the same way, so the floor has one normal throughout.
    const int a = floor->Vertex({-2, 0, -2}), b = floor->Vertex({-2, 0, 2}), c = floor->Vertex({2, 0, 2}),
              d = floor->Vertex({2, 0, -2});
    floor->Tri(a, b, c);
    floor->Tri(c, d, a);
    for (int i = 0; i < 2; ++i) {
        KTMeshTriangle& t = floor->GetTriangle(i);
        t.shadingFlags |= KTMeshTriangle::kOwnTextureCoordinates;
        for (int k = 0; k < 3; ++k) {
            const CSVector& p = floor->GetVertices().PositionAt(t.vertices[k]);
            // The corner at (-2, -2) gets (0, 0) and the one at (2, 2) gets (1, 1). Each surface
            // point therefore has a texel of its own, and both triangles agree along their shared
            // diagonal.
            t.u[k] = (p.x + 2) / 4;
            t.v[k] = (p.z + 2) / 4;
        }
    }
    floor->SetTextured(true);
    floor->EnableUndo();
    floor->SetObjectFlagBits(C3DObject::kUserObject);
    floor->SetName(name);
    floor->SetDescription(name);
    // The surface and its material are added before the normals are recomputed. Reference counting
    // starts with the caller, who adds the floor to the scene or keeps a reference.
    floor->AddSurface("s", material);
    floor->RecomputeAllNormals();
    return floor;
}

// Ambient plus Lambert diffuse of the floor's material under the light (the floor faces +y).
raytest::V3 FloorShade(raytest::V3 point, raytest::V3 light) {
    // Colour, ambient 0.1 and diffuse 0.7 repeat the values of the material in XamlBakeTest::SetUp
    // and must change together with them.
    const raytest::V3 colour{0.8, 0.5, 0.25};
    const raytest::V3 l = raytest::Unit(light - point);
    // The floor's normal is (0, 1, 0), so the cosine is just the y of the unit vector to the
    // light. Straight below the light, red is 0.8 * (0.1 + 0.7) = 0.64. Distance plays no part,
    // and neither does shadow.
    return colour * 0.1 + colour * (0.7 * std::fabs(l.y));
}

// An empty result means that the attribute holds no resource reference, which the bake test takes
// as content written inline.
std::string ReferenceKey(const std::string& reference) {
    if (reference.rfind("{DynamicResource ", 0) != 0)
        return {};
    return reference.substr(17, reference.size() - 18);
}

xmlNodePtr FirstElement(xmlNodePtr node, const char* name) {
    std::vector<xmlNodePtr> found;
    Collect(node, name, found);
    return found.empty() ? nullptr : found.front();
}

// A floor, and two clones of another floor (its source kept out of the tree, as clone sources are)
// at other places under a point light, in a scene of ambient white.
class XamlBakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = raytest::MakeScene(CColor(0, 0, 0), CColor(1, 1, 1));
        material = raytest::MakeMaterial(CColor(0.8f, 0.5f, 0.25f), 0.1f, 0.7f, 0.0f, 10, 0.0f, 20);
        ground = NewFloor("1 ground \"--\"", material);
        scene->AddChild(ground);
        source = NewFloor("Source", material);
        // The source is no child of the scene, so the fixture holds a reference of its own and
        // gives it back in TearDown.
        source->AddRef();
        const KTString key = scene->RegisterCloneSource(source);
        for (int i = 0; i < 2; ++i) {
            auto* clone = static_cast<KTCloneObject*>(KTCloneObject::MakeClone(source, scene));
            ASSERT_NE(clone, nullptr);
            clone->SetObjectFlagBits(C3DObject::kUserObject);
            clone->SetSourceKey(key);
            scene->AddChild(clone);
            // Switched off before the position is set, so that each clone stands at its own place
            // and not at that of its source.
            clone->UseSourceTransform(false);
            // Two clones of one name still get keys and files of their own.
            clone->SetName("Copy");
            clone->SetPosition(i == 0 ? CVector(6, 0, 0) : CVector(0, 0, 6));
            clones[i] = clone;
        }
        raytest::AddPointLight(scene, light, CColor(1, 1, 1));
        // Where each object's local origin lies in the world. The objects are only moved, never
        // turned or scaled, so adding this offset is the whole transform.
        offsets = {{ground, {0, 0, 0}}, {clones[0], {6, 0, 0}}, {clones[1], {0, 0, 6}}};
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the resources are still there while the
        // objects go.
        scene->Release();
        source->Release();
        material->Release();
    }

    WithResources resources;
    CSceneObject* scene = nullptr;
    CMaterial* material = nullptr;
    raytest::FlatMesh* ground = nullptr;
    raytest::FlatMesh* source = nullptr;
    KTCloneObject* clones[2] = {};
    raytest::V3 light{0.7, 3.0, 0.4};
    std::vector<std::pair<C3DObject*, raytest::V3>> offsets;
};

} // namespace

TEST_F(XamlBakeTest, BakedTexturesShowTheShadingOfEachPlaceAtTheWrittenCoordinates) {
    const int size = 48;
    // One additional copy, 3 further than the clone's own 6 along x. It shows that objects made
    // just for the write are baked at their own place too.
    ASSERT_TRUE(clones[0]->SetArrayCountX(1));
    clones[0]->SetArraySpacingX(3.0);
    const int children = scene->GetChildCount();
    const int materialsBefore = scene->GetMaterialList()->GetList().GetCount();
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE("document kind " + std::to_string(kind));
        KTXAML3DExportData data;
        data.m_documentKind = kind;
        data.m_frameRate = 10.0;
        data.m_bakeTextures = 1;
        data.m_bakerByte = 1;
        data.m_textureSize = size;
        data.m_bakerMode = 1;
        // All three kinds write to one folder, and the prefix keeps a later kind from overwriting
        // the pictures of an earlier one.
        data.m_imagePrefix = ("kind" + std::to_string(kind) + "-").c_str();
        const fs::path path = WriteFile(data, ("baked-" + std::to_string(kind)).c_str(), [&](KTXAML3DExportData& d) {
            // A bare nullptr would leave the type open; the cast says which camera argument is
            // meant to be null.
            EXPECT_TRUE(scene->WriteXamlScene(d, static_cast<CCameraObject*>(nullptr))) << d.m_errorText.GetString();
        });
        ASSERT_TRUE(WellFormed(path));
        Document doc(path);
        ASSERT_NE(doc.doc, nullptr);

        std::map<std::string, xmlNodePtr> geometries, materials;
        for (xmlNodePtr g : Elements(doc, "MeshGeometry3D"))
            geometries[Attribute(g, "Key", kXamlNamespace)] = g;
        for (xmlNodePtr m : Elements(doc, "MaterialGroup"))
            materials[Attribute(m, "Key", kXamlNamespace)] = m;
        std::set<std::string> groups, images;
        for (xmlNodePtr model : Elements(doc, "GeometryModel3D")) {
            const std::string group = Attribute(model->parent, "Name", kXamlNamespace);
            // NaN marks a group that matches no known object, so an unexpected one fails below
            // instead of being checked at a wrong place.
            raytest::V3 offset{NAN, NAN, NAN};
            for (const auto& [object, at] : offsets)
                if (group == object->GetXamlName().GetString())
                    offset = at;
            // The first clone's array copy, made for the write, stands 3 further along x.
            if (group.find("_x_1OR") != std::string::npos)
                offset = {9, 0, 0};
            ASSERT_FALSE(std::isnan(offset.x)) << group;
            groups.insert(group);
            // Geometry and material by key or inline, as the document kind writes them.
            const std::string geometryKey = ReferenceKey(Attribute(model, "Geometry"));
            // An unknown key gives a null node from the map, which the assertions below report.
            xmlNodePtr geometry = geometryKey.empty() ? FirstElement(model->children, "MeshGeometry3D")
                                                      : geometries[geometryKey];
            const std::string materialKey = ReferenceKey(Attribute(model, "Material"));
            if (kind == 0) {
                EXPECT_TRUE(std::regex_match(materialKey, std::regex("[A-Za-z_][A-Za-z0-9_]*"))) << materialKey;
            }
            // The search starts at the model's children when the material is inline, and at the
            // keyed material group otherwise.
            xmlNodePtr brush = FirstElement(materialKey.empty() ? model->children : materials[materialKey], "ImageBrush");
            ASSERT_NE(geometry, nullptr) << group;
            ASSERT_NE(brush, nullptr) << group << " shows no baked image";
            const std::string source = Attribute(brush, "ImageSource");
            ASSERT_EQ(source.rfind("./", 0), 0u) << source;
            // A set, so two objects sharing a picture would lower the count checked at the end.
            images.insert(source);
            KTMemoryDIB image;
            int severity = 0;
            KTString reason, description;
            const fs::path file = OutputFolder() / source.substr(2);
            ASSERT_TRUE(image.ReadImageFileWithAlpha(file.c_str(), severity, reason, description)) << file;
            ASSERT_EQ(image.GetWidth(), size);
            ASSERT_EQ(image.GetHeight(), size);

            const std::vector<double> indices = Numbers(Attribute(geometry, "TriangleIndices"));
            const std::vector<double> uvs = Numbers(Attribute(geometry, "TextureCoordinates"));
            const std::vector<double> positions = Numbers(Attribute(geometry, "Positions"));
            ASSERT_EQ(indices.size(), 6u);
            // One coordinate pair for each position, so the same index serves both lists.
            ASSERT_EQ(uvs.size() / 2, positions.size() / 3);
            // Each picture pixel (column c, row r from the top) shows the surface point at the written
            // coordinates (c, r) / (size - 1); inside a written triangle that point is known.
            int checked = 0;
            for (int r = 0; r < size; ++r)
                for (int c = 0; c < size; ++c) {
                    // Dividing by size - 1 puts the first pixel at 0 and the last, 47, at exactly
                    // 1. Rows count from the top, as the written v does, so no flip is needed
                    // here.
                    const double u = double(c) / (size - 1), v = double(r) / (size - 1);
                    for (size_t t = 0; t < indices.size(); t += 3) {
                        const size_t i0 = size_t(indices[t]), i1 = size_t(indices[t + 1]), i2 = size_t(indices[t + 2]);
                        ASSERT_LT(std::max({i0, i1, i2}), uvs.size() / 2);
                        // Expresses the pixel as corner 0 plus s times the first edge plus w times
                        // the second, solved by Cramer's rule. For corners (0, 0), (1, 0), (0, 1)
                        // and the point (0.25, 0.5), det is 1, s is 0.25 and w is 0.5.
                        const double ax = uvs[2 * i1] - uvs[2 * i0], ay = uvs[2 * i1 + 1] - uvs[2 * i0 + 1];
                        const double bx = uvs[2 * i2] - uvs[2 * i0], by = uvs[2 * i2 + 1] - uvs[2 * i0 + 1];
                        const double det = ax * by - bx * ay;
                        // A triangle without area in the texture would make the division below
                        // meaningless.
                        ASSERT_GT(std::fabs(det), 1e-6);
                        const double rx = u - uvs[2 * i0], ry = v - uvs[2 * i0 + 1];
                        const double s = (rx * by - bx * ry) / det, w = (ax * ry - rx * ay) / det;
                        // Points a texel or more inside the outline (the baker rounds corners to texels).
                        const double margin = 1.5 / (size - 1) / 0.95;
                        if (s < margin || w < margin || s + w > 1 - margin)
                            continue;
                        const auto at = [&](size_t k, int axis) { return positions[3 * k + size_t(axis)]; };
                        // The weights found in the texture are applied to the positions, which
                        // gives the surface point that this pixel stands for.
                        const raytest::V3 local{at(i0, 0) + s * (at(i1, 0) - at(i0, 0)) + w * (at(i2, 0) - at(i0, 0)),
                                                at(i0, 1) + s * (at(i1, 1) - at(i0, 1)) + w * (at(i2, 1) - at(i0, 1)),
                                                at(i0, 2) + s * (at(i1, 2) - at(i0, 2)) + w * (at(i2, 2) - at(i0, 2))};
                        // The light is given in world coordinates, so the offset must be added
                        // first. Each object lies differently to the light, and a picture baked
                        // for another place would show the wrong shading.
                        const raytest::V3 expected = FloorShade(local + offset, light);
                        // The top byte is alpha: inside a triangle the picture has to be opaque.
                        ASSERT_EQ(image.GetPixel(r, c) >> 24, 255u) << group << " " << r << "," << c;
                        double rgb[3];
                        raytest::PixelChannels(image, r, c, rgb);
                        // Allows three steps of an 8-bit channel, for rounding and for the texel
                        // grid.
                        ASSERT_NEAR(rgb[0], expected.x, 3.0 / 255) << group << " " << r << "," << c;
                        ASSERT_NEAR(rgb[1], expected.y, 3.0 / 255) << group << " " << r << "," << c;
                        ASSERT_NEAR(rgb[2], expected.z, 3.0 / 255) << group << " " << r << "," << c;
                        ++checked;
                    }
                }
            // More than 1152 of the 2304 pixels must have been compared, so the margin cannot
            // hollow out the test.
            EXPECT_GT(checked, size * size / 2) << group;
        }
        // The ground, each clone and the array copy: a group, a baked image and a key of their own.
        EXPECT_EQ(groups.size(), 4u);
        EXPECT_EQ(images.size(), 4u);
        // Materials are checked as keyed resources for this kind alone; the others may write them
        // inline, where the key is empty.
        if (kind == 0) {
            EXPECT_EQ(materials.size(), 4u);
        }
    }
    // The write changes nothing of the scene: no baker is left, the objects keep their export names,
    // and the material list is as it was.
    EXPECT_EQ(ground->GetTextureBaker(), nullptr);
    EXPECT_EQ(source->GetTextureBaker(), nullptr);
    for (KTCloneObject* clone : clones) {
        EXPECT_EQ(clone->GetTextureBaker(), nullptr);
        EXPECT_TRUE(clone->GetIdentifierName().IsEmpty());
    }
    EXPECT_TRUE(ground->GetIdentifierName().IsEmpty());
    EXPECT_STREQ(ground->GetName().GetString(), "1 ground \"--\"");
    EXPECT_EQ(scene->GetMaterialList()->GetList().GetCount(), materialsBefore);
    EXPECT_EQ(scene->GetChildCount(), children);
    EXPECT_EQ(clones[0]->GetArrayGroup(), nullptr);
}

TEST_F(XamlBakeTest, ACancelledBakeFailsTheExportAndLeavesNoProject) {
    const fs::path work = OutputFolder() / "cancelled-bake";
    // Removes what an earlier run left, so the checks on the project folder speak about this run.
    fs::remove_all(work);
    fs::create_directories(work);
    CExportData settings;
    settings.m_outputFolder = work.c_str();
    settings.m_outputFileName = "Baked.xaml";
    KTXAML3DExportData data;
    data.m_frameRate = 10.0;
    data.m_bakeTextures = 1;
    data.m_textureSize = 32;
    ASSERT_TRUE(data.WriteProject(settings)) << data.m_errorText.GetString();
    ASSERT_TRUE(fs::exists(work / "Baked"));
    // The document is opened in the project's folder under the name and extension that
    // WriteProject put into the data, so that call has to come first.
    ASSERT_TRUE(data.OpenOutput((work / "Baked").c_str(), data.m_fileName, data.m_extension, true));

    // The progress callback answers "cancel" from its first report on.
    CExternalFilter filter;
    int reports = 0;
    filter.m_userData = &reports;
    // A lambda without captures can serve as a plain function pointer, hence the counter travels
    // through m_userData. It is raised before the comparison, so the answer is 1 from the first
    // call.
    filter.m_progressCallback = [](void* user, int) { return ++*static_cast<int*>(user) > 0 ? 1 : 0; };
    CExternalFilter::SetCurrentFilter(&filter);
    const bool written = scene->WriteXamlScene(data, static_cast<CCameraObject*>(nullptr));
    // The filter is a local object installed globally, so it is taken out before any assertion and
    // before it goes out of scope.
    CExternalFilter::SetCurrentFilter(nullptr);
    EXPECT_FALSE(written);
    EXPECT_GT(reports, 0);
    // The caller learns the reason from the text, as the return value alone would not tell a
    // cancellation from another failure.
    EXPECT_NE(std::string(data.m_errorText.GetString()).find("cancelled"), std::string::npos);
    // The first cancelled bake ends the walk, and no baker stays behind.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(ground->GetTextureBaker(), nullptr);
    for (KTCloneObject* clone : clones)
        EXPECT_EQ(clone->GetTextureBaker(), nullptr);
    // The open document lies in the project folder, so it is given up first and the folder removed
    // after it.
    data.DiscardOutput();
    data.DiscardProject();
    EXPECT_FALSE(fs::exists(work / "Baked"));
}
