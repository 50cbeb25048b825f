// The 3DS export: scenes built here are written and read back by assimp (assimp-utils), whose meshes,
// faces, texture coordinates, materials, texture files, node hierarchy, key frames, camera and lights
// are compared with values computed from the scene; our own import of the written file; and the edge
// cases of names, letters, seams, placeholders and failed exports.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "import/C3DSFilter.h"
#include "materials/CMaterial.h"
#include "materials/patterns/CImagePattern.h"
#include "movie/KTMemoryDIB.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationParameters.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CCameraObject.h"
#include "scene/CExtentObject.h"
#include "scene/CKeyFrameList.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CSceneObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"
#include "scene/KTCloneObject.h"
#include "tests/import/C3DSFilterAssimp.h"
#include "tests/import/C3DSFilterTestFiles.h"

namespace fs = std::filesystem;
using namespace assimptest;

namespace {

// Fixes the first part of the path to "3ds-export", so folders made here stay apart from those of
// the import tests, which pass "3ds-import" to the same shared helper.
fs::path FreshFolder(const std::string& name) {
    return threedstest::FreshFolder("3ds-export", name);
}

// Gives the caller one reference through AddRef, which must be given back with Release; the
// fixture does that in TearDown for what is put into held and materials. Name and description get
// the same text, so a lookup by either finds the object.
template <class T> T* Managed(T* object, const char* name) {
    object->EnableUndo();
    object->AddRef();
    object->SetName(name);
    object->SetDescription(name);
    return object;
}

// Works on a copy of the material's finish, so the colour, the ambient part and the optional image
// reach the material together in SetFinishAtTime. Returns with one reference from Managed that the
// caller must release. EXPECT_TRUE is used because the ASSERT macros cannot stand in a function
// that returns a value.
CMaterial* NewMaterial(const char* name, CColor colour, bool textured) {
    auto* material = Managed(new CMaterial, name);
    CFinish finish = material->finish;
    finish.colorMap.baseColor = colour;
    finish.ambient = CRGBColor(0.2f, 0.1f, 0.05f);
    if (textured) {
        auto* pattern = new CImagePattern;
        EXPECT_TRUE(pattern->image.bitmap.Create(8, 4, 24));
        // Eight pixels of three bytes make rows of 24 bytes, so x counts bytes and not pixels. The
        // largest value, 40 * 3 + 23 = 143, still fits a byte.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 24; ++x)
                pattern->image.bitmap.GetRowAddress(y)[x] = uint8_t(40 * y + x);
        finish.colorMap.SetPattern(pattern);
    }
    material->SetFinishAtTime(finish, nullptr);
    material->SetTime(0.0);
    return material;
}

// Two triangles over four vertices; the shared edge's corners get different texture coordinates in the
// second triangle when seams is set.
CMeshObject* NewQuad(const char* name, bool seams) {
    auto* mesh = Managed(new CMeshObject, name);
    // Stays in force until the function returns, so the building of the mesh below runs entirely
    // under it.
    KTUndoSuppressor quiet;
    for (const CSVector& p : {CSVector(0, 0, 0), CSVector(2, 0, 0), CSVector(2, 1, 0), CSVector(0, 1, 0)})
        mesh->AddVertex(p);
    // Both triangles use the diagonal from vertex 0 to vertex 2, so four vertices serve six
    // corners.
    const uint16_t corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    // With seams set, vertex 0 has u = 0 in the first triangle and u = 0.5 in the second, while
    // vertex 2 keeps (1, 1) in both. A file that holds one coordinate per vertex therefore needs
    // one vertex more, five in place of four.
    const float uv[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{seams ? 0.5f : 0.0f, 0}, {1, 1}, {0, 1}}};
    for (int f = 0; f < 2; ++f) {
        // The reference is fetched after AddTriangle in each round and is not kept across the next
        // call, which may enlarge the triangle storage.
        KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
        for (int c = 0; c < 3; ++c) {
            t.vertices[c] = corners[f][c];
            t.u[c] = uv[f][c][0];
            t.v[c] = uv[f][c][1];
        }
        // Marks the triangle as having the u and v set just above as its own corner coordinates.
        t.shadingFlags |= KTMeshTriangle::kOwnTextureCoordinates;
        // The values 1 and 2 have no bit in common, so the two triangles share no smoothing group.
        t.smoothingGroups = uint32_t(f + 1);
    }
    mesh->SetTextured(true);
    // Comes last, once vertices, triangles, coordinates and flags are in place. Surfaces are added
    // by the callers afterwards.
    mesh->FinishGeometry();
    return mesh;
}

// Holds a scene, the filter wired to it and the references the tests must give back. A test builds
// its objects with Hold and Material, calls ExportTo and then reads the results through folder and
// file, which are valid from that call on.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Managed(new CSceneObject, "Scene");
        // Answers No to whatever the export asks, so no test waits for a user. The handler it
        // replaces is kept for TearDown, because the setting would otherwise outlast the fixture.
        previous = platform::SetMessageBoxHandler(
            [](const std::string&, const std::string&, unsigned) { return int(platform::kAnswerNo); });
        filter.m_scene = scene;
        filter.m_animationParameters = &parameters;
        // The round-trip test expects this length back from the file.
        parameters.length = 30;
    }
    // Gives back the fixture's own references: objects first, then the materials their surfaces
    // use, then the scene. Cameras, lights and clones made by a derived fixture are not in held,
    // because no reference was taken for them.
    void TearDown() override {
        platform::SetMessageBoxHandler(previous);
        for (C3DObject* o : held)
            o->Release();
        for (CMaterial* m : materials)
            m->Release();
        scene->Release();
    }
    // Takes over the reference that Managed or NewQuad made and passes the pointer through, so
    // calls can be nested. An object must be handed over once, since TearDown releases it once for
    // each entry.
    template <class T> T* Hold(T* object) {
        held.push_back(object);
        return object;
    }
    CMaterial* Material(const char* name, CColor colour, bool textured) {
        materials.push_back(NewMaterial(name, colour, textured));
        return materials.back();
    }
    // Sets folder and file before exporting, so they can be examined after a failure too. The base
    // name matters: texture names are derived from it, such as Scene00A.png. A null object exports
    // the whole scene, another value just that object.
    bool ExportTo(const std::string& name, C3DObject* object = nullptr) {
        folder = FreshFolder(name);
        file = folder / "Scene.3ds";
        return filter.Export(file.c_str(), nullptr, object);
    }

    CSceneObject* scene = nullptr;
    CAnimationParameters parameters;
    C3DSFilter filter;
    platform::MessageBoxHandler previous;
    std::vector<C3DObject*> held;
    std::vector<CMaterial*> materials;
    fs::path folder;
    fs::path file;
};

} // namespace

namespace {

using Corner = std::array<long, 5>; // position and texture coordinate, in 1e-4 units

// Turns a coordinate into a whole number of 1e-4 steps, so 0.5 becomes 5000. Small float
// differences disappear and corners can be compared exactly and ordered in a multiset; negative
// zero and zero also become equal.
long Round(double v) {
    return std::lround(v * 1e4);
}

// Collects triangle corners instead of vertices, so the result depends neither on the vertex order
// nor on how vertices were split or shared. A quad gives six entries, with repeated corners kept
// by the multiset. An unknown node gives an empty set.
std::multiset<Corner> AssimpCorners(const AssimpScene& read, const std::string& node) {
    std::multiset<Corner> corners;
    auto refs = read.nodeMeshes.find(node);
    if (refs == read.nodeMeshes.end())
        return corners;
    // One node can refer to several meshes, because assimp splits an object by material; the quad
    // with two materials is put together again here.
    for (int m : refs->second) {
        const AssimpScene::Mesh& mesh = read.meshes.at(size_t(m));
        for (const auto& f : mesh.faces)
            for (int c : f) {
                const auto& p = mesh.positions.at(size_t(c));
                // A mesh without texture coordinates counts as having (0, 0) at every corner, the
                // same as the zero corners expected of the placeholder.
                const auto uv = mesh.uvs.empty() ? std::array<double, 2>{0, 0} : mesh.uvs.at(size_t(c));
                corners.insert({Round(p[0]), Round(p[1]), Round(p[2]), Round(uv[0]), Round(uv[1])});
            }
    }
    return corners;
}

// The position is an offset from the object's path position, not an absolute place: the test adds
// the base (1, 2, 3) to the key's (3, 0, 0).
CBezierTranslationKeyFrame* PathKey(double t, const CVector& p) {
    auto* k = new CBezierTranslationKeyFrame;
    k->EnableUndo();
    k->SetTimes(t);
    k->SetPosition(p);
    return k;
}

} // namespace

// The scene of the read-back tests: a group over a two-material quad (one material with an image)
// over a second quad, keys on the middle quad, a camera, a spot and a point light, and a clone of
// the tip with an array count.
class ExportSceneTest : public ExportTest {
protected:
    // The base class comes first, because it makes the scene and the lists that Material and Hold
    // fill.
    void SetUp() override {
        ExportTest::SetUp();
        // The name has 24 characters, more than the 16 that the read-back test allows in the file,
        // so it must be shortened on the way.
        picture = Material("Picture with a long name", CColor(0.8f, 0.2f, 0.1f), true);
        plain = Material("Plain", CColor(0.1f, 0.3f, 0.9f), false);
        scene->AddMaterial(picture);
        scene->AddMaterial(plain);
        group = Hold(Managed(new C3DObject, "Group"));
        scene->AddChild(group);
        quad = Hold(NewQuad("Quad", true));
        quad->AddSurface("a", picture);
        quad->AddSurface("b", plain);
        // Triangle 1 goes to the second surface, so each of the two materials is used by one
        // triangle.
        quad->SetTriangleSurface(1, 1);
        group->AddChild(quad);
        tip = Hold(NewQuad("Tip", false));
        tip->AddSurface("c", plain);
        quad->AddChild(tip);
        // The pivot and the path position are set to different values, so a mix-up shows: the
        // pivot belongs in the vertices that OurCorners computes, the path position in the
        // position keys.
        quad->SetPosition(CVector(0.5, 0, 0));
        quad->OffsetPathPosition(CVector(1, 2, 3));
        tip->OffsetPathPosition(CVector(0, 0, 4));
        quad->InsertPathKey(PathKey(10, CVector(3, 0, 0)));
        rotation = CQuaternion(M_PI / 2, CVector(0, 1, 0));
        auto* r = new CRotationKeyFrame(rotation);
        r->EnableUndo();
        r->SetTimes(10);
        quad->InsertRotationKey(r);
        // Three different factors make the exchange of axes visible: (1, 2, 3) must arrive as (1,
        // 3, 2).
        auto* s = new CVectorKeyFrame(CVector(1, 2, 3));
        s->EnableUndo();
        s->SetTimes(20);
        quad->InsertScaleKey(s);
        camera = scene->AddNewCamera(true, false);
        camera->SetName("Cam");
        spot = scene->AddNewLight(true, true, false);
        spot->SetColor(CColor(0.5f, 0.25f, 1.0f));
        omni = scene->AddNewLight(false, true, false);
        omni->SetColor(CColor(1.0f, 0.5f, 0.0f));
        clone = static_cast<KTCloneObject*>(KTCloneObject::MakeClone(tip, scene));
        clone->SetSourceKey(scene->RegisterCloneSource(tip));
        clone->SetName("Copy");
        clone->SetDescription("Copy");
        scene->AddChild(clone);
        // Two copies along X are what the count of at least two further tip meshes in the
        // read-back test rests on.
        EXPECT_TRUE(clone->SetArrayCountX(2));
        clone->SetArraySpacingX(3.0);
        // Set after the keys are inserted, so each test starts from the scene at frame 0 and not
        // at a key's time.
        scene->SetTime(0);
    }

    // Our corners of a mesh as the file holds them: points through the inverse axis matrix, less the
    // pivot, with the face's texture coordinates.
    std::multiset<Corner> OurCorners(CMeshObject* mesh) const {
        std::multiset<Corner> corners;
        // The position is negated here and the result subtracted from each point below, so in
        // effect the mesh's position is added to its vertices.
        const CVector pivot = CVector() - filter.ToFile(mesh->GetPosition());
        for (int f = 0; f < mesh->GetTriangleCount(); ++f) {
            const KTMeshTriangle& t = mesh->GetTriangle(f);
            for (int c = 0; c < 3; ++c) {
                const CSVector& v = mesh->GetVertices().PositionAt(t.vertices[c]);
                const CVector p = filter.ToFile(CVector(v.x, v.y, v.z)) - pivot;
                corners.insert({Round(p.x), Round(p.y), Round(p.z), Round(t.u[c]), Round(t.v[c])});
            }
        }
        return corners;
    }

    CMaterial* picture = nullptr;
    CMaterial* plain = nullptr;
    C3DObject* group = nullptr;
    CMeshObject* quad = nullptr;
    CMeshObject* tip = nullptr;
    CQuaternion rotation;
    CCameraObject* camera = nullptr;
    CLightObject* spot = nullptr;
    CLightObject* omni = nullptr;
    KTCloneObject* clone = nullptr;
};

TEST_F(ExportSceneTest, AssimpReadsTheWrittenScene) {
    // Taken before the export, so the expected field of view does not depend on the state the
    // export leaves the camera in.
    const double lens = camera->GetFocalLength();
    ASSERT_TRUE(ExportTo("scene")) << filter.GetErrorText(true).GetString();
    AssimpScene read;
    ASSERT_TRUE(ReadWithAssimp(file, read));

    // Geometry and texture coordinates, the seam vertex included.
    EXPECT_EQ(AssimpCorners(read, "Quad"), OurCorners(quad));
    // Without a seam the tip checks the plain case, where corners that share a vertex also share
    // coordinates.
    EXPECT_EQ(AssimpCorners(read, "Tip"), OurCorners(tip));
    // The plain group is a placeholder triangle of three zero points.
    EXPECT_EQ(AssimpCorners(read, "Group"), (std::multiset<Corner>{Corner{}, Corner{}, Corner{}}));

    // Materials: names of at most 16 characters, the colours, the texture file beside the 3DS file.
    std::map<std::string, const AssimpScene::Material*> byName;
    // The map points into read.materials, which must stay unchanged while it is used.
    for (const auto& m : read.materials)
        byName[m.name] = &m;
    for (CMaterial* m : {picture, plain}) {
        const std::string name = m->GetIdentifierName().GetString();
        // Must stop the test on a missing name: the lookups below use operator[], which would
        // insert a null pointer that is then dereferenced.
        ASSERT_EQ(byName.count(name), 1u) << name;
        EXPECT_LE(name.size(), 16u);
        // Rounding to one of 255 steps moves a value by at most half a step, about 0.002, hence
        // the tolerance below.
        const CColor diffuse = m->GetDiffuseColor();
        // Colours are stored in 24 bits.
        EXPECT_NEAR(byName[name]->diffuse[0], diffuse.m_red, 0.5 / 255 + 1e-6);
        EXPECT_NEAR(byName[name]->diffuse[2], diffuse.m_blue, 0.5 / 255 + 1e-6);
    }
    // The letter before the extension depends on earlier exports in the same process, so just the
    // length of 12 characters and the fixed start are compared.
    const std::string texture = byName[picture->GetIdentifierName().GetString()]->texture;
    ASSERT_EQ(texture.size(), std::string("Scene00A.png").size());
    EXPECT_EQ(texture.substr(0, 7), "Scene00");
    KTMemoryDIB image;
    int severity = 0;
    KTString why, description;
    // Decoding the file shows that a real image was written and not merely a name; its width must
    // be that of the 8 x 4 bitmap from NewMaterial.
    ASSERT_TRUE(image.ReadImageFile((folder / texture).c_str(), severity, why, description)) << texture;
    EXPECT_EQ(image.GetWidth(), 8);
    EXPECT_TRUE(byName[plain->GetIdentifierName().GetString()]->texture.empty());

    // The hierarchy.
    EXPECT_EQ(read.parents["Quad"], "Group");
    EXPECT_EQ(read.parents["Tip"], "Quad");

    // Keys of the quad: positions with the base and the parent's position, scale (x, z, y), rotation.
    const auto& channel = read.channels["Quad"];
    // One key was inserted, at frame 10; the other is the base at the start. The size must be
    // settled before index 1 is read.
    ASSERT_EQ(channel.positions.size(), 2u);
    const CVector base = filter.ToFile(CVector(1, 2, 3));
    const CVector moved = base + filter.ToFile(CVector(3, 0, 0));
    EXPECT_DOUBLE_EQ(channel.positions[1].first, 10.0);
    // Reads x, y and z as three consecutive numbers, starting at the address of x.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(channel.positions[0].second[size_t(c)], (&base.x)[c], 1e-5);
        EXPECT_NEAR(channel.positions[1].second[size_t(c)], (&moved.x)[c], 1e-5);
    }
    ASSERT_EQ(channel.scalings.size(), 2u);
    EXPECT_DOUBLE_EQ(channel.scalings[1].first, 20.0);
    EXPECT_NEAR(channel.scalings[1].second[1], 3.0, 1e-6);
    EXPECT_NEAR(channel.scalings[1].second[2], 2.0, 1e-6);
    ASSERT_EQ(channel.rotations.size(), 2u);
    EXPECT_DOUBLE_EQ(channel.rotations[1].first, 10.0);
    // assimp gives x, y, z, w: the turn about the scene's Y is one about the file's Z.
    const CVector axis = filter.ToFile(CVector(0, 1, 0)) - filter.ToFile(CVector());
    const auto& q = channel.rotations[1].second;
    // A quaternion and its negative stand for the same turn, so both are brought to a non-negative
    // w before comparing. A quarter turn has w = cos(45 degrees), about 0.7071.
    const double sign = q[3] < 0 ? -1 : 1;
    EXPECT_NEAR(sign * q[3], std::cos(M_PI / 4), 1e-5);
    EXPECT_NEAR(sign * q[2], axis.z * std::sin(M_PI / 4), 1e-5);

    // The camera's field of view and the lights' colours.
    std::map<std::string, double> fov;
    std::map<std::string, std::array<double, 3>> colours;
    ASSERT_TRUE(ReadCamerasAndLights(file, fov, colours));
    ASSERT_EQ(fov.count(camera->GetIdentifierName().GetString()), 1u);
    // The angle follows from the half width 18 over the focal length: a lens of 18 would give 2 *
    // atan(1) = 90 degrees. The import applies the inverse formula.
    EXPECT_NEAR(fov[camera->GetIdentifierName().GetString()], 2 * std::atan(18 / lens) * 180 / M_PI, 1e-4);
    for (CLightObject* light : {spot, omni}) {
        // A light missing from the file would yield zeros here, which cannot match either light's
        // red of 0.5 or 1. The tolerance is tighter than for materials, because light colours are
        // not reduced to 24 bits.
        const auto& c = colours[light->GetIdentifierName().GetString()];
        EXPECT_NEAR(c[0], light->GetColor().m_red, 1e-6);
        EXPECT_NEAR(c[1], light->GetColor().m_green, 1e-6);
        EXPECT_NEAR(c[2], light->GetColor().m_blue, 1e-6);
    }
    // The clone's array: the copies of the tip are meshes of their own.
    int tipCopies = 0;
    // A copy of the tip is recognised by its six corners; the group's placeholder has three and
    // drops out by that.
    for (const auto& [name, refs] : read.nodeMeshes)
        if (AssimpCorners(read, name).size() == 6 && name != "Tip" && name != "Quad")
            ++tipCopies;
    EXPECT_GE(tipCopies, 2);
}

TEST_F(ExportSceneTest, ImportingTheWrittenFileGivesBackMeshesAndKeys) {
    ASSERT_TRUE(ExportTo("roundtrip")) << filter.GetErrorText(true).GetString();
    // A scene, parameters and filter of their own, so nothing left in the exporting fixture can
    // satisfy the checks.
    CSceneObject* back = Managed(new CSceneObject, "Back");
    CAnimationParameters backParameters;
    C3DSFilter reader;
    reader.m_scene = back;
    reader.m_animationParameters = &backParameters;
    reader.Import(file.c_str(), nullptr);
    EXPECT_DOUBLE_EQ(backParameters.length, 30.0);
    C3DObject* readQuad = back->FindChild("Quad", false);
    ASSERT_NE(readQuad, nullptr);
    ASSERT_NE(readQuad->AsMesh(), nullptr);
    // The seam gave the quad a fifth vertex.
    EXPECT_EQ(readQuad->AsMesh()->GetVertexCount(), 5);
    EXPECT_EQ(readQuad->AsMesh()->GetTriangleCount(), 2);
    EXPECT_EQ(readQuad->GetSurfaceCount(), 2);
    ASSERT_NE(readQuad->GetParent(), nullptr);
    EXPECT_STREQ(readQuad->GetParent()->GetName().GetString(), "Group");
    CTransform* t = readQuad->GetTransform();
    // Two keys stand for the base at the start and the one inserted key; the same holds for the
    // rotation and scale lists below.
    EXPECT_EQ(reinterpret_cast<CKeyFrameList*>(t->pathKeys)->GetKeyCount(), 2);
    EXPECT_EQ(reinterpret_cast<CKeyFrameList*>(t->rotationKeys)->GetKeyCount(), 2);
    EXPECT_EQ(reinterpret_cast<CKeyFrameList*>(t->scaleKeys)->GetKeyCount(), 2);
    auto* key =
        static_cast<CBezierTranslationKeyFrame*>(reinterpret_cast<CKeyFrameList*>(t->pathKeys)->GetKey(1));
    EXPECT_DOUBLE_EQ(key->GetStartTime(), 10.0);
    // The file holds base plus offset, 1 + 3 = 4 in x. The import takes the base off again, so the
    // stored key is the original 3.
    EXPECT_NEAR(key->GetPosition().x, 3.0, 1e-5);
    EXPECT_NE(back->FindChild("Tip", false), nullptr);
    back->Release();
}

TEST_F(ExportTest, EdgeCasesOfTheWrittenFile) {
    // One database serves all checks of this test; each ReadFile replaces what the previous one
    // loaded, so a check applies to the file read last.
    platform::threeds::Database db;
    std::string reason;
    CMaterial* picture = Material("Picture", CColor(1, 1, 1), true);
    scene->AddMaterial(picture);
    CMeshObject* quad = Hold(NewQuad("Quad", false));
    quad->AddSurface("s", picture);
    scene->AddChild(quad);

    // Animation lengths of 0 and 1 are written as 2.
    for (double length : {0.0, 1.0}) {
        parameters.length = length;
        ASSERT_TRUE(ExportTo("length")) << filter.GetErrorText(true).GetString();
        ASSERT_TRUE(db.ReadFile(file.string(), reason)) << reason;
        EXPECT_EQ(db.GetAnimationLength(), 2);
    }
    parameters.length = 30;

    // Equal corner coordinates share the vertex; the quad keeps its four points.
    platform::threeds::Mesh mesh;
    // The database still holds the last file of the loop above. That quad has no seam, so its six
    // corners come down to four points.
    ASSERT_TRUE(db.GetMeshByName("Quad", mesh));
    EXPECT_EQ(mesh.points.size(), 4u);

    // Letters: successive exports use successive letters, and 'A' follows 'Z'.
    std::string letters;
    // 0: the letter is left as the previous export left it.
    for (char before : {char('A' - 1), char(0), 'Y', char(0)}) {
        // The setter stores the letter used last and the export moves on from it: 'A' - 1 gives A,
        // the untouched state then gives B, 'Y' gives Z and the next export wraps to A, hence
        // "ABZA".
        if (before)
            C3DSFilter::SetExportLetter(before);
        ASSERT_TRUE(ExportTo("letters"));
        platform::threeds::Material m;
        ASSERT_TRUE(db.ReadFile(file.string(), reason));
        ASSERT_TRUE(db.GetMaterial(0, m));
        // In "Scene00A.png" the letter stands at index 7, after five letters of the base name and
        // two digits.
        letters += m.textureName.substr(7, 1);
    }
    EXPECT_EQ(letters, "ABZA");

    // One object: no lights, cameras or ambient colour.
    scene->SetAmbientColor(CColor(0.5f, 0.5f, 0.5f));
    // The scene gets a camera and an ambient colour first, so the zero counts below prove that
    // they were left out and not just absent.
    scene->AddNewCamera(true, false);
    ASSERT_TRUE(ExportTo("one", quad));
    ASSERT_TRUE(db.ReadFile(file.string(), reason));
    EXPECT_EQ(db.GetCameraCount(), 0);
    EXPECT_EQ(db.GetOmniCount() + db.GetSpotCount(), 0);
    EXPECT_EQ(db.GetAmbientColor().r, 0.0f);
    EXPECT_EQ(db.GetMeshCount(), 1);
}

// The numbers run from 0 to 100. Up to 99 the name is five letters, two digits and the export
// letter; number 100 takes four digits and shortens the base to "Sce", so 3 + 4 + 1 is again eight
// characters.
TEST_F(ExportTest, TextureNamesKeepEightCharactersPastNumber99) {
    CMeshObject* quad = Hold(NewQuad("Quad", false));
    for (int i = 0; i < 101; ++i) {
        CMaterial* m = Material(("M" + std::to_string(i)).c_str(), CColor(1, 1, 1), true);
        scene->AddMaterial(m);
        quad->AddSurface("s", m);
    }
    scene->AddChild(quad);
    // Makes A the letter of this export, whatever earlier tests used, so the full names below can
    // be spelled out.
    C3DSFilter::SetExportLetter('A' - 1);
    ASSERT_TRUE(ExportTo("many")) << filter.GetErrorText(true).GetString();
    platform::threeds::Database db;
    std::string reason;
    ASSERT_TRUE(db.ReadFile(file.string(), reason));
    std::set<std::string> names;
    for (int i = 0; i < db.GetMaterialCount(); ++i) {
        platform::threeds::Material m;
        db.GetMaterial(i, m);
        // The set would shrink if two materials got the same file name, so its size of 101 shows
        // that the names are distinct.
        names.insert(m.textureName);
        EXPECT_TRUE(fs::exists(folder / m.textureName)) << m.textureName;
    }
    EXPECT_EQ(names.count("Scene00A.png"), 1u);
    EXPECT_EQ(names.count("Scene99A.png"), 1u);
    EXPECT_EQ(names.count("Sce0100A.png"), 1u);
    EXPECT_EQ(names.size(), 101u);
}

TEST_F(ExportTest, FailedExportsLeaveNothingBehind) {
    CMaterial* picture = Material("Picture", CColor(1, 1, 1), true);
    scene->AddMaterial(picture);
    // A mesh whose seams need more vertices than a 3DS file holds: each triangle its own coordinates.
    CMeshObject* big = Hold(Managed(new CMeshObject, "Big"));
    {
        KTUndoSuppressor quiet;
        for (int i = 0; i < 3; ++i)
            big->AddVertex(CSVector(float(i), 0, float(i % 2)));
        // The 22000 triangles have 66000 corners. As u differs from triangle to triangle and v
        // from corner to corner, none can be shared, and the count passes the 65535 that 16 bits
        // hold, although the mesh itself has three vertices.
        for (int f = 0; f < 22000; ++f) {
            KTMeshTriangle& t = big->GetTriangle(big->AddTriangle());
            for (int c = 0; c < 3; ++c) {
                t.vertices[c] = uint16_t(c);
                t.u[c] = float(f) / 22000.0f;
                t.v[c] = float(c);
            }
            t.shadingFlags |= KTMeshTriangle::kOwnTextureCoordinates;
        }
        big->SetTextured(true);
        big->AddSurface("s", picture);
    }
    scene->AddChild(big);
    EXPECT_FALSE(ExportTo("too-large"));
    // The error text must name the mesh that was too large.
    EXPECT_NE(std::string(filter.GetErrorText(true).GetString()).find("Big"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder)) << "the texture files and the 3DS file are removed";

    // A target that cannot be opened stops before any texture file is written.
    scene->RemoveChild(big, 0);
    // The big mesh is out of the scene but still referenced by held, so it lives until TearDown.
    // The scene is now exportable, which leaves the target path as the reason for the next
    // failure.
    CMeshObject* quad = Hold(NewQuad("Quad", false));
    quad->AddSurface("s", picture);
    scene->AddChild(quad);
    folder = FreshFolder("unopened");
    // The subfolder "missing" is never created. The filter is called directly, because ExportTo
    // would choose a path inside an existing folder.
    EXPECT_FALSE(filter.Export((folder / "missing" / "Scene.3ds").c_str(), nullptr, nullptr));
    EXPECT_STREQ(filter.GetErrorText(false).GetString(), "Unable to open file\n");
    EXPECT_TRUE(fs::is_empty(folder));
}
