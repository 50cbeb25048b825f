// The 3DS import: files laid out by hand for the edge cases of the conversion (key tracks, local
// matrices, texture retries, dummy names, scaling), hostile files that are refused with the scene left
// unchanged, and entries that are dropped while the rest of the file is read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "import/C3DSFilter.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "materials/patterns/CImagePattern.h"
#include "movie/KTMemoryDIB.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationParameters.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/CExtentObject.h"
#include "scene/CKeyFrameList.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CSceneObject.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"
#include "tests/import/C3DSFilterTestFiles.h"
#include "tests/support/ResourceEnvironment.h"

namespace fs = std::filesystem;
using namespace threedstest;

namespace {

// The variable exists for its initialiser, which registers the environment before main runs the
// tests. Googletest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::ResourceEnvironment);

// The call is qualified to reach the shared two-argument helper; the fixed first part keeps these
// folders apart from the export tests' folders.
fs::path FreshFolder(const std::string& name) {
    return threedstest::FreshFolder("3ds-import", name);
}

// Binary mode keeps the bytes as they are; a text stream may change newline bytes on some
// platforms and so damage chunk lengths.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The pixels are left as Create made them, because the tests ask only whether the image is found.
// A failing ASSERT leaves this helper but not the test that called it.
void WritePng(const fs::path& path) {
    KTMemoryDIB image;
    ASSERT_TRUE(image.Create(4, 4, 24));
    ASSERT_TRUE(KTMemoryDIB::WriteImageFile(image, path.c_str(), "PNG", false, 100));
}

// Gives each test an empty scene and a filter bound to it, and records every message box. Tests
// that loop over cases call TearDown and SetUp themselves to get a new scene. SetUp does not reset
// boxes, answer, the parameters, the extent or the filter object, so a case that depends on one of
// these must set it again.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        // The handler captures this fixture, so TearDown must put the previous one back before the
        // fixture goes away. Questions get the current answer, other boxes OK, and both kinds are
        // recorded.
        previous = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                boxes.push_back(text);
                return (style & platform::kMessageYesNo) ? answer : int(platform::kAnswerOk);
            });
        filter.m_scene = scene;
        filter.m_animationParameters = &parameters;
        filter.m_extent = &extent;
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(previous);
        scene->Release();
    }

    // Writes the file into a fresh folder and imports it.
    void Import(const Bytes& bytes, const std::string& name = "file") {
        // The running test's name is part of the folder name, so two tests can both use the
        // default "file". Within a test the second part tells cases apart.
        folder =
            FreshFolder(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + name);
        const fs::path path = folder / "scene.3ds";
        WriteBytes(path, bytes);
        // Null comes back for imported and refused files alike, so the tests judge the outcome by
        // the scene and by the recorded boxes.
        EXPECT_EQ(filter.Import(path.c_str(), nullptr), nullptr);
    }

    C3DObject* Child(int i) const { return scene->GetChildAt(i); }
    // Accepts null and passes it on, so a missing child and a child that is no mesh both give
    // null.
    CMeshObject* Mesh(C3DObject* o) const { return o ? o->AsMesh() : nullptr; }
    int MaterialCount() const { return scene->GetMaterialList()->GetList().GetCount(); }
    // Loads the expected text from the string resources, so a changed wording does not need a
    // change in the tests.
    static KTString Text(uint32_t id) {
        KTString s;
        s.LoadString(id);
        return s;
    }
    // The whole box text must equal the resource string; a message with values filled in would not
    // match its format string.
    bool Boxed(uint32_t id) const {
        for (const std::string& b : boxes)
            if (b == Text(id).GetString())
                return true;
        return false;
    }

    CSceneObject* scene = nullptr;
    CAnimationParameters parameters;
    CExtentObject extent;
    C3DSFilter filter;
    platform::MessageBoxHandler previous;
    std::vector<std::string> boxes;
    // Holds beyond SetUp, so a loop that changes it sets it for each case.
    int answer = platform::kAnswerYes;
    fs::path folder;
};

void ExpectPoint(const CSVector& p, double x, double y, double z) {
    EXPECT_NEAR(p.x, x, 1e-5);
    EXPECT_NEAR(p.y, y, 1e-5);
    EXPECT_NEAR(p.z, z, 1e-5);
}

} // namespace

TEST_F(ImportTest, AStaticFileImportsItsMeshesCentredUnderTheSceneOrAGroup) {
    // One mesh: a child of the scene; the file's (x, y, z) is the scene's (x, z, -y), then centred.
    TestFile one;
    // The second argument is the quad's centre, in file axes, as the bounds checked below show.
    one.meshes = {Quad("Quad", {10, 20, 30})};
    Import(FileBytes(one));
    ASSERT_EQ(scene->GetChildCount(), 1);
    CMeshObject* mesh = Mesh(Child(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->GetName().GetString(), "Quad");
    ASSERT_EQ(mesh->GetVertexCount(), 4);
    EXPECT_EQ(mesh->GetTriangleCount(), 2);
    // Centred: the pivot moves to the middle of the vertices, which stay where they are.
    CSVector min, max;
    // The middle of the world bounds must be the file's (10, 20, 30) turned into scene axes: x
    // stays 10, y becomes the file's z, 30, and z the negated y, -20.
    mesh->GetWorldVertexBounds(min, max);
    ExpectPoint(CSVector((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2), 10, 30, -20);
    // The stored position is the negated centre, (-10, -30, 20).
    const CVector pivot = mesh->GetPosition();
    ExpectPoint(CSVector(float(pivot.x), float(pivot.y), float(pivot.z)), -10, -30, 20);
    // The quad lies in the file's XY plane: in the scene's XZ plane.
    EXPECT_NEAR(max.y - min.y, 0.0, 1e-6);
    EXPECT_NEAR(max.z - min.z, 1.0, 1e-6);
    EXPECT_FALSE(filter.m_resultFlags & C3DSFilter::kAnimated);
    // Without materials, the default one; the surface gets string 23000.
    EXPECT_EQ(mesh->GetSurfaceCount(), 1);
    // The null check comes before the name is read through the pointer. The name of the default
    // material is resource string 21222.
    ASSERT_NE(mesh->GetSurfaceMaterial(0), nullptr);
    EXPECT_STREQ(mesh->GetSurfaceMaterial(0)->GetName().GetString(), Text(21222).GetString());
    EXPECT_TRUE(boxes.empty());
    EXPECT_NEAR(scene->GetAmbientColor().m_green, 0.3f, 1e-6);
}

// The file differs from a mesh file in the id of its main chunk, so the result must be the same
// mesh without a message box.
TEST_F(ImportTest, AProjectFileImportsAsAMeshFileDoes) {
    TestFile project;
    project.mainChunk = 0xC23D;
    project.meshes = {Quad("Quad")};
    Import(FileBytes(project));
    ASSERT_EQ(scene->GetChildCount(), 1);
    EXPECT_NE(Mesh(Child(0)), nullptr);
    EXPECT_TRUE(boxes.empty());
}

// Two meshes without animation are put into one new group instead of directly under the scene, and
// the group's name states how many there are.
TEST_F(ImportTest, SeveralStaticMeshesGoUnderANamedGroup) {
    TestFile two;
    two.meshes = {Quad("A", {0, 0, 0}), Quad("B", {5, 0, 0})};
    two.frames = 1; // an animation length of 1 imports no keys
    // Only A has a node, yet both meshes must arrive.
    two.nodes = {TestNode{0, "A"}};
    Import(FileBytes(two));
    ASSERT_EQ(scene->GetChildCount(), 1);
    C3DObject* group = Child(0);
    KTString expected;
    // String 23003 is a format whose number is the count of meshes, here 2.
    expected.Format(Text(23003).GetString(), 2);
    EXPECT_STREQ(group->GetName().GetString(), expected.GetString());
    EXPECT_TRUE(group->IsGroup());
    ASSERT_EQ(group->GetChildCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const CVector pivot = group->GetChildAt(i)->GetPosition();
        EXPECT_NEAR(pivot.x, -5.0 * i, 1e-5) << i;
    }
    // The meshes lie at x = 0 and x = 5, so the group's centre is 2.5 and its stored position the
    // negated value, in line with the children's 0 and -5.
    EXPECT_NEAR(group->GetPosition().x, -2.5, 1e-5);
}

// The point of the earliest key becomes the base, stored at time 0, and the keys at later times
// are stored relative to it. With keys at 5 and 10 the base is (1, 3, -2), the key at 5 becomes
// zero and the key at 10 becomes (1, 0, 0). A single key leaves just the base at time 0, whatever
// its frame was.
TEST_F(ImportTest, KeyTracksFollowTheBaseKeyScheme) {
    struct Case {
        const char* what;
        // The keys may be out of order: the third case has frame 3 before frame 0, and still frame
        // 0 gives the base (1, 0, 0) and frame 3 the difference 4 - 1 = 3.
        std::vector<TestKey> keys;
        std::vector<std::pair<double, CVector>> expected; // time, stored point
    };
    // File points (x, y, z) are scene points (x, z, -y).
    const std::vector<Case> cases = {
        {"first key at frame 5",
         {{5, {1, 2, 3}}, {10, {2, 2, 3}}},
         {{0, {1, 3, -2}}, {5, {0, 0, 0}}, {10, {1, 0, 0}}}},
        {"single key", {{7, {1, 2, 3}}}, {{0, {1, 3, -2}}}},
        {"key at 0 is the base", {{3, {4, 0, 0}}, {0, {1, 0, 0}}}, {{0, {1, 0, 0}}, {3, {3, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the fixture again, so the scene has one child per case; the recorded boxes are
        // not part of SetUp and are cleared by hand.
        ImportTest::TearDown();
        boxes.clear();
        ImportTest::SetUp();
        TestFile f;
        f.meshes = {Quad("Box")};
        f.frames = 20;
        // The node is tied to the mesh by the name "Box"; 0 is its id.
        TestNode node{0, "Box"};
        node.position = c.keys;
        f.nodes = {node};
        Import(FileBytes(f), c.what);
        ASSERT_EQ(scene->GetChildCount(), 1);
        CKeyFrameList* path = reinterpret_cast<CKeyFrameList*>(Child(0)->GetTransform()->pathKeys);
        // Stops on a wrong count, because the loop below fetches a key for each expected entry.
        ASSERT_EQ(path->GetKeyCount(), int(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i) {
            auto* key = static_cast<CBezierTranslationKeyFrame*>(path->GetKey(int(i)));
            EXPECT_DOUBLE_EQ(key->GetStartTime(), c.expected[i].first) << i;
            const CVector p = key->GetPosition();
            EXPECT_NEAR(p.x, c.expected[i].second.x, 1e-5) << i;
            EXPECT_NEAR(p.y, c.expected[i].second.y, 1e-5) << i;
            EXPECT_NEAR(p.z, c.expected[i].second.z, 1e-5) << i;
        }
        EXPECT_TRUE(filter.m_resultFlags & C3DSFilter::kAnimated);
        EXPECT_DOUBLE_EQ(parameters.length, 20.0);
    }
}

// Rotation keys in the file are turns relative to the key before, so two quarter turns end at half
// a turn. Scale keys are absolute, and just their y and z factors change places.
TEST_F(ImportTest, RotationAndScaleKeysAccumulateAndSwapAxes) {
    TestFile f;
    f.meshes = {Quad("Box")};
    f.frames = 20;
    TestNode node{0, "Box"};
    const float quarter = float(M_PI / 2);
    // Each key is a frame followed by an angle in radians and an axis, here the file's Z.
    node.rotation = {{4, {quarter, 0, 0, 1}}, {8, {quarter, 0, 0, 1}}};
    // The first scale key is already at frame 0, so no copy is added and two keys remain, unlike
    // the rotation track, which starts at 4 and gets a third.
    node.scale = {{0, {1, 2, 3}}, {6, {4, 5, 6}}};
    f.nodes = {node};
    Import(FileBytes(f));
    ASSERT_EQ(scene->GetChildCount(), 1);
    CTransform* t = Child(0)->GetTransform();
    auto* rotations = reinterpret_cast<CKeyFrameList*>(t->rotationKeys);
    // The first key's copy at 0, the key at 4 and the accumulated key at 8 (half a turn).
    ASSERT_EQ(rotations->GetKeyCount(), 3);
    double degrees = 0;
    CVector axis;
    // At 180 degrees an axis and its opposite describe the same turn, so the sign of the axis is
    // left open in the check below.
    static_cast<CRotationKeyFrame*>(rotations->GetKey(2))->GetRotation().GetAxisAngle(degrees, axis);
    EXPECT_NEAR(degrees, 180.0, 1e-4);
    // About the negated file axis (0, 0, -1): the scene's -Y.
    EXPECT_NEAR(std::fabs(axis.y), 1.0, 1e-6);
    // At 90 degrees the direction is definite, so here the axis is compared with its sign.
    static_cast<CRotationKeyFrame*>(rotations->GetKey(0))->GetRotation().GetAxisAngle(degrees, axis);
    EXPECT_NEAR(degrees, 90.0, 1e-4);
    EXPECT_NEAR(axis.y, -1.0, 1e-6);
    auto* scales = reinterpret_cast<CKeyFrameList*>(t->scaleKeys);
    ASSERT_EQ(scales->GetKeyCount(), 2);
    // The file's (4, 5, 6) becomes (4, 6, 5), because the file's Z is the scene's Y.
    const CVector s = static_cast<CVectorKeyFrame*>(scales->GetKey(1))->GetValue();
    EXPECT_DOUBLE_EQ(s.x, 4);
    EXPECT_DOUBLE_EQ(s.y, 6);
    EXPECT_DOUBLE_EQ(s.z, 5);
}

// Points are stored in world coordinates and brought into the mesh's own space by the inverse of
// its matrix, then turned into scene axes. For the moved case (2, 3, 4) becomes (1, 3, 4) and then
// (1, 4, -3). Where no inverse exists, the point goes to scene axes directly and gives (2, 4, -3).
TEST_F(ImportTest, LocalMatricesPlaceTheVerticesOfNodeMeshes) {
    struct Case {
        const char* what;
        // Three axis vectors followed by the origin. The singular case has the origin (5, 5, 5),
        // so applying even that part of the matrix would show in the result.
        std::array<float, 12> matrix;
        CSVector expected; // the scene position of the file point (2, 3, 4)
    };
    const std::vector<Case> cases = {
        // Origin (1, 0, 0): the inverse moves by -1 in x; then (x, z, -y).
        {"moved", {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}, CSVector(1, 4, -3)},
        // Left-handed axes (X negated): mirrored in X after the inverse, so back to (2, 3, 4).
        {"left-handed", {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, CSVector(2, 4, -3)},
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, CSVector(2, 4, -3)},
        // Singular (two equal axes): no inverse is applied.
        {"singular", {1, 0, 0, 1, 0, 0, 0, 0, 1, 5, 5, 5}, CSVector(2, 4, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportTest::TearDown();
        ImportTest::SetUp();
        TestFile f;
        TestMesh m;
        m.name = "Tri";
        // All three points are equal, so the check of vertex 0 holds in whatever order the
        // vertices are stored.
        m.points = {{2, 3, 4}, {2, 3, 4}, {2, 3, 4}};
        m.faces = {{0, 1, 2}};
        m.matrix = c.matrix;
        f.meshes = {m};
        f.frames = 10;
        f.nodes = {TestNode{0, "Tri"}};
        Import(FileBytes(f), c.what);
        ASSERT_EQ(scene->GetChildCount(), 1);
        ExpectPoint(Mesh(Child(0))->GetVertices().PositionAt(0), c.expected.x, c.expected.y, c.expected.z);
    }
}

// A node without a mesh becomes a group. Its name comes from the instance name for "$$$DUMMY", or
// from what follows the "DUMMY." prefix; with nothing after the prefix the whole name is kept.
TEST_F(ImportTest, HierarchyInstancesAndDummyNamesAreBuiltFromTheNodes) {
    TestFile f;
    f.meshes = {Quad("Body"), Quad("Arm")};
    f.frames = 10;
    TestNode dummy{0, "$$$DUMMY"};
    dummy.instance = "Box01";
    // The third value is the parent's id: 0 is the dummy, so the arm must turn up as the child of
    // Box01.
    TestNode arm{1, "Arm", 0};
    TestNode plain{2, "DUMMY.Box02"};
    TestNode bare{3, "DUMMY."};
    f.nodes = {dummy, arm, plain, bare};
    Import(FileBytes(f));
    C3DObject* box = scene->FindChild("Box01", false);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsGroup());
    EXPECT_EQ(box->AsMesh(), nullptr);
    ASSERT_EQ(box->GetChildCount(), 1);
    EXPECT_STREQ(box->GetChildAt(0)->GetName().GetString(), "Arm");
    // The arm has to keep its mesh although its parent is a group without one.
    EXPECT_NE(box->GetChildAt(0)->AsMesh(), nullptr);
    EXPECT_NE(scene->FindChild("Box02", false), nullptr);
    EXPECT_NE(scene->FindChild("DUMMY.", false), nullptr);
}

// Each imported mesh, with or without a node, under the scene or under another object, ends with its
// normals made and the draw list and surface index lists that its finished geometry gives.
TEST_F(ImportTest, ImportedMeshesEndWithTheDrawListOfTheirFinishedGeometry) {
    // Two files cover both ways in: statics has no nodes, while nodes is a copy with a node for
    // each mesh and a third mesh hung below the first.
    TestFile statics;
    statics.materials = {TestMaterial("Red"), TestMaterial("Blue")};
    TestMesh two = Quad("Two");
    // One face per material gives this mesh two surfaces, so two index lists are compared.
    two.groups = {{"Red", {0}}, {"Blue", {1}}};
    statics.meshes = {Quad("One"), two};
    TestFile nodes = statics;
    nodes.meshes.push_back(Quad("Arm"));
    nodes.frames = 10;
    TestNode arm{2, "Arm", 0};
    nodes.nodes = {TestNode{0, "One"}, TestNode{1, "Two"}, arm};
    const std::pair<const char*, const TestFile*> files[] = {{"static", &statics}, {"nodes", &nodes}};
    for (const auto& [what, file] : files) {
        SCOPED_TRACE(what);
        // A new scene for each file, so the mesh count at the end covers that file's meshes alone.
        ImportTest::TearDown();
        ImportTest::SetUp();
        Import(FileBytes(*file), what);
        int meshes = 0;
        // Walks the tree children first and passes over groups and the scene itself. A failing
        // ASSERT inside leaves just this call of the lambda, so the walk goes on with the other
        // objects.
        std::function<void(C3DObject*)> check = [&](C3DObject* object) {
            for (int i = 0; i < object->GetChildCount(); ++i)
                check(object->GetChildAt(i));
            CMeshObject* mesh = Mesh(object);
            if (!mesh || object == scene)
                return;
            SCOPED_TRACE(object->GetName().GetString());
            ++meshes;
            EXPECT_TRUE(mesh->GetMeshFlags() & CMeshObject::kNormalsValid);
            EXPECT_GT(mesh->GetNormals().GetSize(), 0);
            const KTArray<KTMeshDrawVertex>& list = mesh->GetDrawList();
            // The list is a reference to the mesh's own array, which RebuildDrawList fills again.
            // The entries, and the surface indices below, must therefore be copied first, or the
            // mesh would be compared with itself.
            const std::vector<KTMeshDrawVertex> drawn(list.GetData(), list.GetData() + list.GetSize());
            std::vector<std::vector<uint32_t>> indices;
            for (int s = 0; s < mesh->GetSurfaceCount(); ++s) {
                const KTArray<uint32_t>& own = mesh->GetSurface(s)->indices;
                indices.emplace_back(own.GetData(), own.GetData() + own.GetSize());
            }
            // One draw vertex for each corner, so a quad of two triangles has six.
            ASSERT_EQ(int(drawn.size()), 3 * mesh->GetTriangleCount());
            mesh->RebuildDrawList();
            ASSERT_EQ(list.GetSize(), int(drawn.size()));
            // Compares the raw bytes of the entries, so the rebuilt list must agree exactly and in
            // the same order, not just within a tolerance.
            EXPECT_EQ(std::memcmp(list.GetData(), drawn.data(), drawn.size() * sizeof(KTMeshDrawVertex)), 0);
            for (int s = 0; s < mesh->GetSurfaceCount(); ++s) {
                const KTArray<uint32_t>& own = mesh->GetSurface(s)->indices;
                EXPECT_EQ(std::vector<uint32_t>(own.GetData(), own.GetData() + own.GetSize()), indices[size_t(s)]);
            }
        };
        check(scene);
        // Makes sure the walk met each mesh of the file; otherwise an empty scene would pass.
        EXPECT_EQ(meshes, int(file->meshes.size()));
    }
}

TEST_F(ImportTest, MaterialsFollowTheFinishTableAndFindTheirTextures) {
    struct Case {
        // The name as written in the file. A path is cut to its last part, whether it is separated
        // by backslashes, slashes or a drive letter. If that file is absent, a base name of
        // exactly eight characters is tried again as its first six plus "~1": ABCDEFGH.JPG finds
        // ABCDEF~1.JPG, while names of seven or nine characters get no second try.
        std::string stored;
        std::string present; // the file in the folder
        bool found;
    };
    const std::vector<Case> cases = {
        {"ABCDEFGH.JPG", "ABCDEF~1.JPG", true},
        {"ABCDEFG.JPG", "ABCDE~1.JPG", false},
        {"ABCDEFGHI.JPG", "ABCDEFG~1.JPG", false},
        {"..\\..\\x.png", "x.png", true},
        {"/etc/y.png", "y.png", true},
        {"C:z.png", "z.png", true},
        {"|w.png", "|w.png", true},
        {"@v.png", "v.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ImportTest::TearDown();
        ImportTest::SetUp();
        TestFile f;
        TestMaterial m{"Mat", {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {1, 1, 1}, 50, 40, 25};
        m.texture = c.stored;
        // Uses the same flag to cover self-illumination: the cases with a texture expect a diffuse
        // factor of 0.1, the others 0.9.
        m.selfIllumination = c.found;
        f.materials = {m};
        TestMesh mesh = Quad("Quad");
        mesh.groups = {{"Mat", {0, 1}}};
        f.meshes = {mesh};
        // Numbers the folder by the case's place in the table, because the stored names contain
        // slashes and other characters unfit for a folder name.
        folder = FreshFolder(std::string("tex") + std::to_string(&c - cases.data()));
        WritePng(folder / c.present);
        const fs::path path = folder / "scene.3ds";
        WriteBytes(path, FileBytes(f));
        // Called directly, since the fixture's Import would set up a folder of its own without the
        // image in it.
        filter.Import(path.c_str(), nullptr);
        ASSERT_EQ(scene->GetChildCount(), 1);
        CMaterial* material = Mesh(Child(0))->GetSurfaceMaterial(0);
        ASSERT_NE(material, nullptr);
        EXPECT_STREQ(material->GetName().GetString(), "Mat");
        const CFinish& finish = material->finish;
        // The cast gives null both for no pattern and for a pattern of another kind, so only an
        // image pattern counts as found.
        EXPECT_EQ(dynamic_cast<CImagePattern*>(finish.colorMap.GetPattern()) != nullptr, c.found);
        // Shininess 0.5 → phong size 35; strength 0.4 → phong; transparency 0.25.
        EXPECT_NEAR(finish.phongSize, 35.0f, 1e-4);
        EXPECT_NEAR(finish.phong, 0.4f, 1e-6);
        EXPECT_NEAR(finish.diffuse, c.found ? 0.1f : 0.9f, 1e-6);
        EXPECT_NEAR(finish.colorMap.baseColor.m_blue, 0.6f, 1e-6);
        EXPECT_NEAR(finish.colorMap.baseColor.m_transparency, 0.25f, 1e-6);
        EXPECT_NEAR(finish.ambient.m_red, 0.1f, 1e-6);
    }
}

// The self-illumination chunk is the flag when empty, as this program and the library write it; other
// tools write it holding the material's emitted colour, and a black one gives off no light.
TEST_F(ImportTest, ASelfIlluminationChunkHoldingBlackLeavesTheMaterialLit) {
    struct Case {
        const char* what;
        // The bytes placed inside the self-illumination chunk. A complete colour of zeros, as
        // floats or as bytes, cancels the flag, and negative zero counts as zero. An empty body, a
        // non-zero colour, a colour chunk too short for three floats, or a percentage leave the
        // flag in force.
        Bytes body;
        bool selfIlluminated;
    };
    const Case cases[] = {
        {"empty", {}, true},
        {"black floats", ColorF(0, 0, 0), false},
        {"black bytes", Chunk(0x0011, {0, 0, 0}), false},
        {"black bytes then a gamma colour", Join({Chunk(0x0011, {0, 0, 0}), Chunk(0x0012, {9, 9, 9})}), false},
        {"negative zero floats", ColorF(-0.0f, 0, -0.0f), false},
        {"a colour", ColorF(0.3f, 0.4f, 0.5f), true},
        {"a byte colour", Chunk(0x0011, {0, 40, 0}), true},
        {"a short colour chunk", Chunk(0x0010, {0, 0, 0, 0}), true},
        {"a percentage", Chunk(0x0030, Writer().U16(0).bytes), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportTest::TearDown();
        ImportTest::SetUp();
        TestFile f;
        TestMaterial m{"Glow", {0.1f, 0.1f, 0.1f}, {0.8f, 0.2f, 0.2f}};
        m.selfIllumination = true;
        m.selfIlluminationBody = c.body;
        f.materials = {m};
        TestMesh mesh = Quad("Quad");
        mesh.groups = {{"Glow", {0, 1}}};
        f.meshes = {mesh};
        // No case name is passed, so the cases share one folder name, and Import sets that folder
        // up afresh each time.
        Import(FileBytes(f));
        ASSERT_EQ(scene->GetChildCount(), 1);
        CMaterial* material = Mesh(Child(0))->GetSurfaceMaterial(0);
        ASSERT_NE(material, nullptr);
        // The diffuse factor tells the two outcomes apart: 0.1 for a material that glows, 0.9 for
        // one that is lit.
        EXPECT_NEAR(material->finish.diffuse, c.selfIlluminated ? 0.1f : 0.9f, 1e-6);
        EXPECT_NEAR(material->finish.colorMap.baseColor.m_red, 0.8f, 1e-6);
    }
}

// A file the assimp tool wrote (`assimp export` of a red square): its materials hold black
// self-illumination colours and import lit, with their diffuse colours.
TEST_F(ImportTest, AFileWrittenByAssimpImportsWithItsColours) {
    const fs::path path = fs::path(KALVO_TEST_DATA_DIR) / "threeds" / "assimp-square.3ds";
    // Stops with a clear cause if the test data is not in place, instead of failing later on an
    // empty scene.
    ASSERT_TRUE(fs::exists(path));
    filter.Import(path.c_str(), nullptr);
    ASSERT_EQ(scene->GetChildCount(), 1);
    CMaterial* material = Mesh(Child(0))->GetSurfaceMaterial(0);
    ASSERT_NE(material, nullptr);
    EXPECT_NEAR(material->finish.diffuse, 0.9f, 1e-6);
    EXPECT_NEAR(material->finish.colorMap.baseColor.m_red, 0.8f, 1e-6);
    EXPECT_NEAR(material->finish.colorMap.baseColor.m_green, 0.2f, 1e-6);
}

// The image really exists at the place the relative path leads to, so a missing pattern means that
// the folder part was not followed, and not that there was nothing to read.
TEST_F(ImportTest, AnImageOutsideTheFolderIsNotRead) {
    const fs::path outside = FreshFolder("outside");
    WritePng(outside / "secret.png");
    TestFile f;
    TestMaterial m{"Mat"};
    m.texture = "../outside/secret.png";
    f.materials = {m};
    TestMesh mesh = Quad("Quad");
    mesh.groups = {{"Mat", {0, 1}}};
    f.meshes = {mesh};
    // The file's folder is a sibling of "outside".
    folder = FreshFolder("inside");
    WriteBytes(folder / "scene.3ds", FileBytes(f));
    filter.Import((folder / "scene.3ds").c_str(), nullptr);
    ASSERT_EQ(scene->GetChildCount(), 1);
    // The mesh and its material are still imported; just the pattern stays empty.
    EXPECT_EQ(Mesh(Child(0))->GetSurfaceMaterial(0)->finish.colorMap.GetPattern(), nullptr);
}

// A bad value costs no more than itself: the face count stays at three, the good half of a
// coordinate pair survives, and no message box appears.
TEST_F(ImportTest, BadEntriesAreDroppedAndTheRestIsRead) {
    TestFile f;
    f.materials = {TestMaterial{"Red"}, TestMaterial{"Blue"}};
    TestMesh m;
    m.name = "Tri";
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first pair keeps its v of 0.5 while its u becomes 0; the second loses both values; the
    // third loses its v.
    m.texels = {{nan, 0.5f}, {-inf, inf}, {0.25f, nan}, {0.5f, 0.75f}};
    // Corner 9 of the last face lies past the four points and is replaced by vertex 0.
    m.faces = {{0, 1, 2}, {1, 3, 2}, {3, 0, 9}};
    // Face 60000 does not exist.
    m.groups = {{"Red", {0, 60000}}, {"Blue", {1, 2}}};
    f.meshes = {m};
    Import(FileBytes(f));
    ASSERT_EQ(scene->GetChildCount(), 1);
    CMeshObject* mesh = Mesh(Child(0));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetTriangleCount(), 3);
    // Surfaces follow the order of the material groups, Red as 0 and Blue as 1, and the entry for
    // the face that does not exist shifts nothing.
    EXPECT_EQ(mesh->GetTriangle(0).surface, 0);
    EXPECT_EQ(mesh->GetTriangle(1).surface, 1);
    EXPECT_EQ(mesh->GetTriangle(2).surface, 1);
    // Non-finite coordinates become 0; a corner past the vertices becomes vertex 0.
    const KTMeshTriangle& t = mesh->GetTriangle(0);
    EXPECT_EQ(t.u[0], 0.0f);
    EXPECT_EQ(t.v[0], 0.5f);
    EXPECT_EQ(t.u[1], 0.0f);
    EXPECT_EQ(t.v[1], 0.0f);
    EXPECT_EQ(t.v[2], 0.0f);
    EXPECT_EQ(mesh->GetTriangle(2).vertices[2], 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ImportTest, LargeScenesAreScaledToFit) {
    struct Case {
        float size;
        int answer;
        // The expected scaling brings the radius to 5000: 200000 * 0.025 and 1e7 * 0.0005 both
        // give that. The quad of side 500, with a radius of about 354, keeps its size, and so does
        // the largest one when the question is answered with No.
        double factor;
        bool asked;
    };
    // A quad of side s has the radius s / sqrt(2).
    const std::vector<Case> cases = {
        {float(200000 * M_SQRT2), platform::kAnswerYes, 0.025, false},
        {float(1e7 * M_SQRT2), platform::kAnswerYes, 0.0005, true},
        {float(1e7 * M_SQRT2), platform::kAnswerNo, 1.0, true},
        {500.0f, platform::kAnswerYes, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ImportTest::TearDown();
        // Needed for the check of the question: a box recorded by an earlier case would otherwise
        // count for this one.
        boxes.clear();
        ImportTest::SetUp();
        answer = c.answer;
        TestFile f;
        f.meshes = {Quad("Big", {0, 0, 0}, c.size)};
        Import(FileBytes(f), std::to_string(int(c.answer)) + std::to_string(c.asked));
        EXPECT_EQ(Boxed(23004), c.asked);
        // Brings the bounds up to date with the imported mesh before the sphere is read.
        scene->UpdateBounds();
        const double expected = c.size / M_SQRT2 * c.factor;
        // Compares the ratio with 1, because the expected radii range from hundreds to ten million
        // and no absolute tolerance would fit them all.
        EXPECT_NEAR(scene->GetBoundingSphere().GetRadius() / expected, 1.0, 1e-3);
    }
}

// Each file breaks one rule of the chunk layout or of the node links. All must end in the same
// way: no child, no new material and exactly one box with string 23012.
TEST_F(ImportTest, HostileFilesAreRefusedAndTheSceneIsUnchanged) {
    TestFile base;
    base.meshes = {Quad("Quad")};
    const Bytes good = FileBytes(base);

    Bytes truncated(good.begin(), good.begin() + long(good.size() / 2));
    Bytes longer = good;
    // The mesh-data chunk (after the 6-byte header and the 10-byte version chunk) claims more than the file.
    longer[16 + 2] = 0xFF;
    // The length field starts two bytes into the chunk, after the id, with its low byte first. Its
    // two low bytes become 65535, far beyond the end of this small file.
    longer[16 + 3] = 0xFF;
    Bytes tiny = good;
    // A chunk's length includes its own 6-byte header, so 3 is less than the smallest possible
    // value.
    tiny[16 + 2] = 3;
    tiny[16 + 3] = tiny[16 + 4] = tiny[16 + 5] = 0;
    // Built from the inside out, each round wrapping the previous bytes in one more header. The
    // lengths are all correct, so the depth itself is the reason for the refusal.
    Bytes nested;
    for (int i = 0; i < 10000; ++i)
        nested = Chunk(0x3D3D, nested);
    nested = Chunk(0x4D4D, nested);

    TestMesh many = Quad("Many");
    // The record announces 60000 points but holds a single float.
    TestFile points;
    points.extraData = Chunk(
        0x4000, Writer().Str("P").Add(Chunk(0x4100, Chunk(0x4110, Writer().U16(60000).F32(1).bytes))).bytes);
    // The same for faces: 5000 announced, with one 16-bit number behind the count.
    TestFile faces;
    faces.extraData = Chunk(
        0x4000, Writer().Str("F").Add(Chunk(0x4100, Chunk(0x4120, Writer().U16(5000).U16(0).bytes))).bytes);
    TestFile keys;
    keys.frames = 10;
    // The count is given apart from the one key really written, and as a 64-bit value because 2^31
    // does not fit a signed 32-bit int. The parent 0xFFFF means that the node has none.
    keys.extraKeyFrame =
        Chunk(0xB002, Join({Chunk(0xB010, Writer().Str("Quad").U16(0).U16(0).U16(0xFFFF).bytes),
                            Track(0xB020, {{0, {1, 2, 3}}}, int64_t(1) << 31)}));
    keys.meshes = base.meshes;
    // The contents are those of the good file; the main chunk's id alone makes it a material
    // library, which is not imported.
    TestFile library = base;
    library.mainChunk = 0x3DAA;
    // Key-frame nodes the library would link to themselves: without an id chunk a node's id is its place
    // among the nodes, so the second node naming parent 1 is its own parent.
    const auto header = [](const char* name, uint16_t parent) {
        return Chunk(0xB010, Writer().Str(name).U16(0).U16(0).U16(parent).bytes);
    };
    TestFile noHeader = base;
    noHeader.extraKeyFrame = Chunk(0xB002, Chunk(0xB030, Writer().U16(4).bytes));
    // The first node has no parent and takes place 0; the second takes place 1 and names 1 as its
    // parent.
    TestFile selfByPlace = base;
    selfByPlace.extraKeyFrame =
        Join({Chunk(0xB002, header("Quad", 0xFFFF)), Chunk(0xB002, header("Quad", 1))});
    // Here the id chunk says 7 and the header names parent 7, so the link to itself does not
    // depend on the place.
    TestFile selfById = base;
    selfById.extraKeyFrame = Chunk(0xB002, Join({Chunk(0xB030, Writer().U16(7).bytes), header("Quad", 7)}));

    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"truncated", truncated},
        {"longer than its parent", longer},
        {"shorter than its header", tiny},
        {"nested 10000 deep", nested},
        {"point count", FileBytes(points)},
        {"face count", FileBytes(faces)},
        {"key count 2^31", FileBytes(keys)},
        {"material library", FileBytes(library)},
        {"node without a header", FileBytes(noHeader)},
        {"node its own parent by place", FileBytes(selfByPlace)},
        {"node its own parent by id", FileBytes(selfById)},
        {"not a 3DS file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
    };
    // The scene is kept from case to case, so anything a refused file left behind would also make
    // the following cases fail.
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        boxes.clear();
        const int materials = MaterialCount();
        Import(bytes, what);
        EXPECT_EQ(scene->GetChildCount(), 0);
        EXPECT_EQ(MaterialCount(), materials);
        // Stops when no box was recorded, and also shows that a refusal is reported once.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(Boxed(23012));
    }
    // A file that cannot be opened.
    boxes.clear();
    // The folder exists but the file was never written, which must lead to the same message as a
    // damaged file.
    filter.Import((FreshFolder("missing") / "none.3ds").c_str(), nullptr);
    EXPECT_EQ(scene->GetChildCount(), 0);
    EXPECT_TRUE(Boxed(23012));
    (void)many;
}

// Runs the chunk checker without the filter and the scene. Each seed must also be accepted by
// Database::ReadMemory, so the checker and the reader agree on good files.
TEST_F(ImportTest, TheCheckerRefusesCountsBeyondTheirChunk) {
    // The checker alone, on the images of the seed files: each is accepted whole and refused cut short
    // anywhere inside a counted record.
    for (auto& [name, bytes] : SeedFiles()) {
        SCOPED_TRACE(name);
        std::vector<platform::threeds::CheckedMesh> meshes;
        std::string reason;
        // The checker gets a copy with writable access, so ReadMemory below surely reads the
        // seed's own bytes.
        Bytes copy = bytes;
        EXPECT_TRUE(platform::threeds::CheckChunks(copy.data(), copy.size(), false, meshes, reason))
            << reason;
        platform::threeds::Database db;
        EXPECT_TRUE(db.ReadMemory(bytes.data(), bytes.size(), reason)) << reason;
        // The first cut keeps the 6 bytes of the main header. Steps of 7 make the cuts fall on
        // changing places, in headers as well as in data.
        for (size_t cut = 6; cut < bytes.size(); cut += 7) {
            Bytes shortened(bytes.begin(), bytes.begin() + long(cut));
            // The main chunk keeps its length: it now reaches past the file.
            EXPECT_FALSE(
                platform::threeds::CheckChunks(shortened.data(), shortened.size(), false, meshes, reason))
                << cut;
        }
    }
}

TEST_F(ImportTest, NamesBeyondTheLibrarysFieldsAreRefusedEveryTime) {
    // The library stops part-way through a file whose name overruns its field; files like these are
    // refused before it reads them, however often they are offered.
    const auto file = [](const std::string& scene, const std::string& mesh, const std::string& material,
                         const std::string& node) {
        // Builds a file that is valid apart from the four names, so a refusal can be traced to the
        // one name that is too long.
        TestFile f;
        f.meshes = {Quad(mesh)};
        f.materials = {TestMaterial{}};
        f.materials[0].name = material;
        f.nodes = {TestNode{}};
        f.nodes[0].name = node;
        // The record holds a 16-bit number, the scene name and the frame count, in that order.
        Bytes keys = Chunk(0xB00A, Writer().U16(5).Str(scene).U32(30).bytes);
        f.extraKeyFrame = keys;
        return FileBytes(f);
    };
    // The longest names that are accepted: one character more, 64 or 13, is refused in the list
    // below.
    const std::string longest(63, 'n'), sceneLongest(12, 's');
    // The scene name's terminator and frame count cut off: the name runs into the next chunk.
    Bytes open = Chunk(0x4D4D, Chunk(0xB000, Join({Chunk(0xB00A, Writer().U16(5).U8('M').U8('A').bytes),
                                                   Chunk(0xB0FD, Writer().U32(0).bytes)})));
    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"scene name of 13", file(std::string(13, 's'), "Quad", "Red", "Quad")},
        {"scene name unterminated", open},
        {"mesh name of 64", file(sceneLongest, std::string(64, 'm'), "Red", "Quad")},
        {"material name of 64", file(sceneLongest, "Quad", std::string(64, 'r'), "Quad")},
        {"node name of 64", file(sceneLongest, "Quad", "Red", std::string(64, 'q'))},
    };
    for (const auto& [what, bytes] : refused) {
        SCOPED_TRACE(what);
        // Each attempt uses a new database and must fail with a reason; the first attempt that is
        // accepted ends the test and prints its number.
        for (int i = 0; i < 200; ++i) {
            platform::threeds::Database db;
            std::string reason;
            ASSERT_FALSE(db.ReadMemory(bytes.data(), bytes.size(), reason)) << i;
            ASSERT_FALSE(reason.empty());
        }
    }
    // The longest names the fields hold are read.
    const Bytes fits = file(sceneLongest, longest, longest, longest);
    // All four names have their greatest length at once, so none of the limits is set one too low.
    platform::threeds::Database db;
    std::string reason;
    EXPECT_TRUE(db.ReadMemory(fits.data(), fits.size(), reason)) << reason;
}

TEST_F(ImportTest, CamerasLightsAndTheViewportSizeAreImported) {
    TestFile f;
    f.meshes = {Quad("Floor", {0, 0, 0}, 10)};
    // A camera, an omni light with the multiplier 2, a spot light and a viewport layout of 640 x 480.
    f.extraData =
        Join({CameraChunk("Cam01", {0, -10, 5}, {0, 0, 0}, 30, 45),
              LightChunk("Omni01", {1, 2, 3}, {1, 0.5f, 0.25f}, Chunk(0x465B, Writer().F32(2).bytes)),
              LightChunk("Spot01", {0, 0, 10}, {0, 1, 0}, SpotRecord({0, 0, 0}, 30, 40)),
              Chunk(0x7001, Join({Writer().U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).bytes,
                                  Chunk(0x7020, Writer().U16(0).U16(0).U16(640).U16(480).bytes)}))});
    Import(FileBytes(f));
    EXPECT_TRUE(filter.m_resultFlags & C3DSFilter::kCameraImported);
    auto* camera = static_cast<CCameraObject*>(scene->FindCamera("Cam01"));
    ASSERT_NE(camera, nullptr);
    // The inverse of the export's formula: a field of view of 45 degrees has a half angle of 22.5,
    // and 18 / tan(22.5 degrees) gives a focal length of about 43.46.
    EXPECT_NEAR(camera->GetFocalLength(), 18.0 / std::tan(45.0 * M_PI / 360.0), 1e-4);
    // The file's target (0, 0, 0) is the camera's position, its eye (0, -10, 5) the path position (0, 5, 10).
    EXPECT_NEAR(camera->GetPathPosition().y, 5.0, 1e-5);
    EXPECT_NEAR(camera->GetPathPosition().z, 10.0, 1e-5);
    // The roll is given as 30 degrees in the file and kept in radians in the transform.
    EXPECT_NEAR(camera->GetTransform()->GetRotationScalar(), 30.0 * M_PI / 180.0, 1e-6);

    // The file's lights replace the system lights; colours times the multiplier.
    EXPECT_EQ(scene->GetSystemLightList()->GetCount(), 0);
    auto* omni = static_cast<CLightObject*>(scene->FindLight("Omni01", false));
    ASSERT_NE(omni, nullptr);
    // The red of 1 times the multiplier 2 is 2, so colours are not clamped to 1; the blue of 0.25
    // becomes 0.5.
    EXPECT_NEAR(omni->GetColor().m_red, 2.0f, 1e-6);
    EXPECT_NEAR(omni->GetColor().m_blue, 0.5f, 1e-6);
    // The light's file point (1, 2, 3) is (1, 3, -2) in the scene, so y is the file's z.
    EXPECT_NEAR(omni->GetPathPosition().y, 3.0, 1e-5);
    auto* spot = dynamic_cast<CSpotLightObject*>(scene->FindLight("Spot01", false));
    ASSERT_NE(spot, nullptr);
    // Cone and falloff arrive in degrees, 30 and 40, and are kept in radians.
    EXPECT_NEAR(spot->GetConeAngle(), 30.0 * M_PI / 180.0, 1e-6);
    EXPECT_NEAR(spot->GetFalloffAngle(), 40.0 * M_PI / 180.0, 1e-6);
    EXPECT_TRUE(spot->GetTransform()->IsPathMode());

    EXPECT_EQ(extent.GetUnits(), 2);
    EXPECT_FLOAT_EQ(extent.GetWidth(), 640.0f);
    EXPECT_FLOAT_EQ(extent.GetHeight(), 480.0f);
}

// A value that is no usable number in the geometry, a key or the settings refuses the whole file,
// unlike a bad texture coordinate, which is merely replaced by 0. The scene, the ambient colour,
// the length and the lights must be as before.
TEST_F(ImportTest, NonFiniteValuesRefuseTheFileAndChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Replaces one coordinate of the third point and leaves the rest of the quad valid.
    const auto withPoint = [](float v) {
        TestFile f;
        TestMesh m = Quad("Quad");
        m.points[2] = {0.5f, v, 0};
        f.meshes = {m};
        return FileBytes(f);
    };
    // Puts the given chunks beside a good quad, so the file would be imported if the extra part
    // were sound.
    const auto withExtra = [](const Bytes& extra) {
        TestFile f;
        f.meshes = {Quad("Quad")};
        f.extraData = extra;
        return FileBytes(f);
    };
    TestFile matrix;
    matrix.meshes = {Quad("Quad")};
    matrix.meshes[0].matrix[4] = nan;
    TestFile key;
    key.frames = 10;
    key.meshes = {Quad("Quad")};
    TestNode node(0, "Quad");
    // The first key is good and the second infinite, so a check of the first key alone would not
    // be enough.
    node.position = {{0, {0, 0, 0}}, {5, {inf, 0, 0}}};
    key.nodes = {node};
    TestFile ambient;
    ambient.meshes = {Quad("Quad")};
    ambient.ambient = {nan, 0, 0};

    // The value 3e38 is finite, just below the float limit of about 3.4e38, and is refused all the
    // same.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"point NaN", withPoint(nan)},
        {"point +Inf", withPoint(inf)},
        {"point -Inf", withPoint(-inf)},
        {"point 3e38", withPoint(3e38f)},
        {"local matrix NaN", FileBytes(matrix)},
        {"position key Inf", FileBytes(key)},
        {"ambient NaN", FileBytes(ambient)},
        {"camera at NaN", withExtra(CameraChunk("Cam01", {nan, 0, 0}, {0, 0, 0}, 0, 45))},
        {"camera target Inf", withExtra(CameraChunk("Cam01", {0, -10, 0}, {0, inf, 0}, 0, 45))},
        {"omni at Inf", withExtra(LightChunk("Omni01", {inf, 2, 3}, {1, 1, 1}))},
        {"spot target NaN",
         withExtra(LightChunk("Spot01", {0, 0, 10}, {1, 1, 1}, SpotRecord({0, nan, 0}, 30, 40)))},
    };
    // Taken once before the loop and compared after each file, with the scene kept, so a change
    // made by any case is noticed.
    const CColor before = scene->GetAmbientColor();
    const double length = parameters.length;
    const int lights = scene->GetSystemLightList()->GetCount();
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        boxes.clear();
        Import(bytes, what);
        EXPECT_EQ(scene->GetChildCount(), 0);
        EXPECT_EQ(scene->FindCamera("Cam01"), nullptr);
        // An accepted file with lights replaces the system lights, so an unchanged count shows
        // that this step was not reached.
        EXPECT_EQ(scene->GetSystemLightList()->GetCount(), lights);
        EXPECT_TRUE(scene->GetAmbientColor() == before);
        EXPECT_EQ(parameters.length, length);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(Boxed(23012));
    }
    // Large but usable: imported and scaled down as before.
    boxes.clear();
    answer = platform::kAnswerYes;
    // The same place in the file with 1e7 is accepted. This also shows that the filter and the
    // scene still work after the row of refusals; the answer is set to Yes in case the scaling
    // asks.
    Import(withPoint(1e7f), "large");
    EXPECT_EQ(scene->GetChildCount(), 1);
}

TEST_F(ImportTest, AFileWithoutObjectsIsRefusedBeforeItsSettingsAreApplied) {
    // No meshes or nodes: the ambient colour, the animation length, the viewport size and the cameras
    // and lights of the file all stay out.
    TestFile f;
    // The settings differ from what the scene and the parameters hold, so applying any of them
    // before the refusal would show below.
    f.frames = 25;
    f.ambient = {0.9f, 0.8f, 0.7f};
    f.extraData =
        Join({CameraChunk("Cam01", {0, -10, 5}, {0, 0, 0}, 0, 45), LightChunk("Omni01", {1, 2, 3}, {1, 1, 1}),
              Chunk(0x7001, Join({Writer().U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).bytes,
                                  Chunk(0x7020, Writer().U16(0).U16(0).U16(640).U16(480).bytes)}))});
    // And a file whose ambient chunk is damaged: a colour cut short swallows the mesh after it.
    Bytes damaged;
    {
        TestFile d;
        d.meshes = {Quad("Quad")};
        const Bytes good = FileBytes(d);
        // main(6) + version(10) + mesh data header(6) + its version chunk(10): the ambient chunk's header.
        const size_t at = 6 + 10 + 6 + 10;
        damaged = good;
        // The ambient chunk gets a length that reaches exactly to the end of the file, so it stays
        // within its parents while the mesh after it becomes part of it.
        const uint32_t rest = uint32_t(good.size() - at);
        std::memcpy(&damaged[at + 2], &rest, 4);
        // A length of 4 is smaller than the colour chunk's own 6-byte header.
        damaged[at + 6 + 2] = 4; // the colour chunk: 4 bytes, header only
        damaged[at + 6 + 3] = damaged[at + 6 + 4] = damaged[at + 6 + 5] = 0;
    }
    const CColor before = scene->GetAmbientColor();
    const float width = extent.GetWidth();
    // Neither import changes the scene, so both files run against the same one, in folders named
    // by their size.
    for (const Bytes& bytes : {FileBytes(f), damaged}) {
        boxes.clear();
        Import(bytes, std::to_string(bytes.size()));
        EXPECT_EQ(scene->GetChildCount(), 0);
        EXPECT_TRUE(scene->GetAmbientColor() == before);
        // The fixture's parameters were never changed, so a newly made object supplies the
        // expected length.
        EXPECT_EQ(parameters.length, CAnimationParameters().length);
        EXPECT_FLOAT_EQ(extent.GetWidth(), width);
        EXPECT_EQ(scene->FindCamera("Cam01"), nullptr);
        EXPECT_EQ(scene->FindLight("Omni01", false), nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        // Either message is accepted, the one for a file without objects or the one for a file
        // that cannot be read; the text is printed if it is neither.
        EXPECT_TRUE(Boxed(23011) || Boxed(23012)) << boxes[0];
    }
}
