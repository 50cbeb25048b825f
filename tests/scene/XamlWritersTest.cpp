// The XAML 3D writers of the scene: documents read back with libxml2 and checked with xmllint, the
// meshes' triangles rebuilt from TriangleIndices and Positions, key times of transform, camera and
// material animations, names and escaping, lights, clone arrays and the refusals.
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
#include <sstream>
#include <string>
#include <vector>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "TransformTestSupport.h"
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

using namespace scenetest;
using namespace transformtest;
namespace fs = std::filesystem;

namespace {

using R = KTXAML3DExportData;
const char* const kXamlNamespace = "http://schemas.microsoft.com/winfx/2006/xaml";

fs::path OutputFolder() {
    const fs::path folder = fs::path(KALVO_BINARY_DIR) / "test-output" / "xaml";
    fs::create_directories(folder);
    return folder;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the writer into a file of the output folder and returns the file's path.
template <class F> fs::path WriteFile(KTXAML3DExportData& data, const char* name, F write) {
    EXPECT_TRUE(data.OpenOutput(OutputFolder().c_str(), name, "xaml", true));
    write(data);
    data.CloseOutput();
    return OutputFolder() / (std::string(name) + ".xaml");
}

bool WellFormed(const fs::path& path) {
    const std::string command = "xmllint --noout --nonet '" + path.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

struct Document {
    explicit Document(const fs::path& path) : doc(xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET)) {}
    ~Document() {
        if (doc)
            xmlFreeDoc(doc);
    }
    xmlDocPtr doc;
};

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

std::string Attribute(xmlNodePtr node, const char* name, const char* ns = nullptr) {
    xmlChar* value = ns ? xmlGetNsProp(node, BAD_CAST name, BAD_CAST ns) : xmlGetNoNsProp(node, BAD_CAST name);
    if (!value)
        return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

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

Corner Rounded(double x, double y, double z) {
    return {std::lround(x * 1e4), std::lround(y * 1e4), std::lround(z * 1e4)};
}

// The triangle turned so that its smallest corner comes first (the winding is kept).
Triangle Canonical(Triangle t) {
    while (!(t[0] <= t[1] && t[0] <= t[2]))
        std::rotate(t.begin(), t.begin() + 1, t.end());
    return t;
}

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
    const std::regex key(std::string("<") + element + " KeyTime=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

class XamlSceneTest : public TransformTestBase {
protected:
    void SetUp() override {
        TransformTestBase::SetUp();
        scene->ClearAnimateMode();
        camera = scene->AddNewCamera(true, false);
        ASSERT_NE(camera, nullptr);
    }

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
    CSphereObject* AddSphere(const char* name) {
        auto* sphere = new CSphereObject;
        sphere->SetSegments(12);
        sphere->SetRings(8);
        return AddMesh(sphere, name);
    }

    fs::path Write(const char* name, int kind = 0, int container = 0, int window = 0) {
        KTXAML3DExportData data;
        data.m_documentKind = kind;
        data.m_containerKind = container;
        data.m_windowFlag = window;
        data.m_frameRate = 10.0;
        data.m_frameCount = 30.0;
        return WriteFile(data, name, [&](KTXAML3DExportData& d) { EXPECT_TRUE(scene->WriteXamlScene(d, camera)); });
    }

    WithResources resources;
    Held<CSceneObject> scene;
    CCameraObject* camera = nullptr;
};

} // namespace

TEST(XamlText, TimesNamesAndComments) {
    const struct {
        double seconds;
        const char* text;
    } times[] = {{0, "0:0:0"}, {75.5, "0:1:15.5"}, {90, "0:1:30"}, {3725.5, "1:2:5.5"}, {NAN, "0:0:0"},
                 {INFINITY, "0:0:0"}, {-3, "0:0:0"}};
    for (const auto& t : times)
        EXPECT_STREQ(R::TimeText(t.seconds).GetString(), t.text) << t.seconds;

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

    for (const char* hostile : {"a--b", "---", "x-", "<!-- \"q\" -->"}) {
        const std::string text = R::CommentText(hostile);
        EXPECT_EQ(text.find("--"), std::string::npos) << hostile;
        EXPECT_NE(text.back(), '-') << hostile;
        EXPECT_EQ(text.find('<'), std::string::npos) << hostile;
    }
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
            ASSERT_EQ(indices.size(), 3 * expected.size());
            ASSERT_EQ(positions.size(), normals.size());
            // Unique corners: fewer than three per triangle on a closed smooth surface.
            EXPECT_LT(positions.size() / 3, indices.size());
            std::vector<Triangle> rebuilt;
            for (size_t t = 0; t < indices.size(); t += 3) {
                Triangle tri;
                for (size_t k = 0; k < 3; ++k) {
                    const size_t c = size_t(indices[t + k]);
                    ASSERT_LT(3 * c + 2, positions.size());
                    tri[k] = Rounded(positions[3 * c], positions[3 * c + 1], positions[3 * c + 2]);
                }
                rebuilt.push_back(Canonical(tri));
            }
            std::sort(rebuilt.begin(), rebuilt.end());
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
        reference = reference.substr(17, reference.size() - 18);
        EXPECT_TRUE(geometries.count(reference)) << reference;
    }
}

TEST_F(XamlSceneTest, TexturedSurfaceWritesOneMinusV) {
    CCubeObject* cube = AddCube("Boxed");
    Held<CMaterial> textured{NewMaterial("Picture")};
    CFinish finish = textured->finish;
    ASSERT_TRUE(finish.texture.Create(4, 4, 24));
    textured->SetFinishAtTime(finish, nullptr);
    textured->SetTime(0.0);
    ASSERT_TRUE(textured->UsesImage());
    ASSERT_EQ(cube->ApplyMaterialToAll(textured.get(), false), 1);

    const fs::path path = Write("textured");
    ASSERT_TRUE(WellFormed(path));
    Document doc(path);
    int checked = 0;
    for (xmlNodePtr g : Elements(doc, "MeshGeometry3D")) {
        const std::string key = Attribute(g, "Key", kXamlNamespace);
        int surface = -1;
        for (int i = 0; i < cube->GetSurfaceCount(); ++i)
            if (key == cube->GetXamlSurfaceName(i).GetString())
                surface = i;
        ASSERT_GE(surface, 0);
        const std::vector<double> indices = Numbers(Attribute(g, "TriangleIndices"));
        const std::vector<double> uvs = Numbers(Attribute(g, "TextureCoordinates"));
        ASSERT_FALSE(uvs.empty());
        size_t t = 0;
        for (int j = 0; j < cube->GetTriangleCount(); ++j) {
            const KTMeshTriangle& tri = cube->GetTriangle(j);
            if (tri.surface != surface)
                continue;
            CSVector2D uv[3];
            if (cube->GetMeshFlags() & CMeshObject::kTextured)
                tri.ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
            else
                cube->ProjectBySurfaceMaterial(j, uv);
            for (size_t k = 0; k < 3; ++k) {
                const size_t c = size_t(indices[3 * t + k]);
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
    ASSERT_EQ(source.rfind("./", 0), 0u);
    EXPECT_TRUE(fs::exists(OutputFolder() / source.substr(2)));
}

TEST_F(XamlSceneTest, HostileNamesAreEscapedInEveryDocumentForm) {
    AddCube("q\"<&>--]]>\xC3\xA9 'x'-");
    CLightObject* light = scene->AddNewLight(false, true, false);
    ASSERT_NE(light, nullptr);
    light->SetName("light -- \"1\"");
    scene->GetMaterialList();
    int n = 0;
    for (int kind = 0; kind < 3; ++kind) {
        for (int container = 0; container < 3; ++container) {
            for (int window : {0, 2}) {
                const std::string name = "hostile-" + std::to_string(n++);
                const fs::path path = Write(name.c_str(), kind, container, window);
                EXPECT_TRUE(WellFormed(path)) << name << " kind " << kind << " container " << container;
                const std::string text = ReadFile(path);
                EXPECT_EQ(text.find("]]>"), std::string::npos) << name;
                EXPECT_EQ(text.find("\xC3\xA9"), std::string::npos) << name;
                EXPECT_NE(text.find("&#xE9;"), std::string::npos) << name;
                Document doc(path);
                for (const char* element : {"Model3DGroup", "GeometryModel3D", "PerspectiveCamera"}) {
                    for (xmlNodePtr node : Elements(doc, element)) {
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
    EXPECT_EQ(ReadFile(Write("static")).find("Storyboard"), std::string::npos);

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
    hidden->SetHidden(true);
    CCubeObject* shown = AddCube("Shown");
    const fs::path path = Write("hidden");
    ASSERT_TRUE(WellFormed(path));
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find("Hidden"), std::string::npos);
    // Ambient light 0, the written system lights, then the first shown object.
    int lights = 0;
    for (int i = 0; scene->GetSystemLight(i); ++i) {
        const auto* light = static_cast<const CLightObject*>(scene->GetSystemLight(i));
        if (!light->IsHidden() && light->IsOn())
            ++lights;
    }
    const std::string expected = "(Viewport3D.Children)[0].(ModelVisual3D.Content).(Model3DGroup.Children)[" +
                                 std::to_string(lights + 1) + "]";
    EXPECT_EQ(shown->GetXamlPath().GetString(), expected);
}

TEST_F(XamlSceneTest, ZeroFrameRateIsRefusedWithAText) {
    AddCube("Cube");
    KTXAML3DExportData data;
    data.m_frameRate = 0.0;
    const fs::path path = WriteFile(data, "zero-rate", [&](KTXAML3DExportData& d) {
        EXPECT_FALSE(scene->WriteXamlScene(d, camera));
    });
    EXPECT_FALSE(data.m_errorText.IsEmpty());
    EXPECT_EQ(ReadFile(path).find("Viewport3D"), std::string::npos);
}

TEST_F(XamlSceneTest, ArrayCloneIsWrittenAsCopiesAndTheTreeStaysAsItWas) {
    CCubeObject* cube = AddCube("Source");
    C3DObject* made = KTCloneObject::MakeClone(cube, scene.get());
    ASSERT_NE(made, nullptr);
    auto* clone = static_cast<KTCloneObject*>(made);
    clone->SetName("Arrayed");
    scene->AddChild(clone);
    ASSERT_TRUE(clone->SetArrayCountX(2));
    clone->SetArraySpacingX(3.0);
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
    CLightObject* point = scene->AddNewLight(false, true, false);
    CLightObject* spot = scene->AddNewLight(true, true, false);
    CLightObject* off = scene->AddNewLight(false, true, false);
    ASSERT_TRUE(point && spot && off);
    off->SetName("Dark");
    off->SetLightFlags(off->GetLightFlags() & ~CLightObject::kOn);
    static_cast<CSpotLightObject*>(spot)->SetConeAngle(20.0);
    const fs::path path = Write("lights");
    ASSERT_TRUE(WellFormed(path));
    Document doc(path);
    const std::vector<xmlNodePtr> points = Elements(doc, "PointLight");
    const std::vector<xmlNodePtr> spots = Elements(doc, "SpotLight");
    ASSERT_FALSE(points.empty());
    ASSERT_EQ(spots.size(), 1u);
    for (xmlNodePtr p : points) {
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
    camera->SetPathPosition(CVector(0, 0, 25));
    AddKey<CTranslationKeyFrame>(*sphere->GetTransform()->positionKeys, 4, 4, CVector(0, 0, 8));
    KTObjectBounds bounds;
    double nearest = 0, farthest = 0;
    EXPECT_EQ(scene->GetDepthRangeOverAnimation(bounds, camera, nearest, farthest), 1);
    for (double t : {0.0, 2.0, 4.0}) {
        scene->SetTime(t);
        scene->UpdateBounds();
        const CBoundingSphere s = scene->GetBoundingSphere();
        const double d = (s.GetCenter() - camera->GetWorldOrigin()).Length();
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
    ASSERT_EQ(times.size(), 3u * 4u);
    EXPECT_EQ(std::vector<std::string>(times.begin(), times.begin() + 4),
              (std::vector<std::string>{"0:0:0", "0:0:1", "0:0:2", "0:0:3"}));
    EXPECT_NE(text.find("<DoubleAnimationUsingKeyFrames BeginTime=\"0:0:0\" Duration=\"0:0:3\""), std::string::npos);

    data.m_loop = 1;
    text = ReadFile(WriteFile(data, "loop", [&](KTXAML3DExportData& d) { t.WriteXamlAnimations(d, "", "P", "Target"); }));
    EXPECT_NE(text.find("<DoubleAnimationUsingKeyFrames RepeatBehavior=\"Forever\" BeginTime="), std::string::npos);
    data.m_loop = 0;

    // Two rotations 180 degrees apart get a key half way between them.
    CTransform turn;
    turn.EnableUndo();
    AddKey<CRotationKeyFrame>(*turn.rotationKeys, 10, 10, Turn(180, 0, 1, 0));
    text = ReadFile(WriteFile(data, "turn", [&](KTXAML3DExportData& d) { turn.WriteXamlAnimations(d, "", "P", "T"); }));
    EXPECT_EQ(KeyTimes(text, "LinearRotation3DKeyFrame"),
              (std::vector<std::string>{"0:0:0", "0:0:0.5", "0:0:1", "0:0:3"}));
}

TEST_F(XamlSceneTest, CameraSamplesEveryFrameAndTheEnd) {
    camera->SetPathPosition(CVector(0, 0, 10));
    AddKey<CTranslationKeyFrame>(*camera->GetTransform()->positionKeys, 2.5, 2.5, CVector(1, 0, 0));
    KTXAML3DExportData data;
    data.m_frameRate = 1.0;
    data.m_frameCount = 5.0;
    camera->PrepareXamlNames(data, "");
    const std::string text = ReadFile(WriteFile(data, "camera", [&](KTXAML3DExportData& d) {
        camera->WriteXamlModelGroup(d, "");
        camera->WriteXamlChildAnimationPaths(d, "", "");
    }));
    EXPECT_NE(text.find("<PerspectiveCamera x:Name=\""), std::string::npos);
    EXPECT_NE(text.find("UpDirection=\"0,1,0\""), std::string::npos) << "path mode keeps the up direction";
    EXPECT_EQ(KeyTimes(text, "LinearPoint3DKeyFrame"),
              (std::vector<std::string>{"0:0:0", "0:0:1", "0:0:2", "0:0:2.5", "0:0:5"}));
}
