// The CAD/3D import filter on framework scenes that a test reader plug-in builds: the meshes made from
// faces, quads and closed line loops with their surfaces, the turn about X and the centring, the
// materials, the objects that are left out, the rescaling of large scenes, objects too large for one
// mesh, and files the filter does not read.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/CMatrix.h"
#include "geometry/CMeshObject.h"
#include "import/C3DFilter.h"
#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"
#include "import/framework/TSCENE3D.h"
#include "materials/CFinish.h"
#include "materials/CMaterial.h"
#include "platform/MessageBox.h"
#include "scene/CSceneObject.h"
#include "tests/import/FrameworkTestFiles.h"
#include "tests/support/ResourceEnvironment.h"

namespace {

// Runs C3DFilter::Import from a file on disk to finished meshes, with the framework scene built by
// test code instead of being parsed. A test passes a build function to the fixture's Import, which
// keeps it in g_build and writes a small file with a registered test extension; the framework then
// calls BuildingReader, which applies the function to the scene. The checks read the meshes below
// the target scene, the filter's materials, and the status texts, progress values and message
// boxes that the fixture records. Reset has to run before an import that needs a fresh filter,
// since the test types are registered through it.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::ResourceEnvironment);

constexpr int32_t kModelType = 640;
constexpr int32_t kNotModelType = 641;

// What the test reader builds into the scene it is given.
std::function<void(e3_SCENE*)> g_build;
int g_readerCalls = 0;

int32_t BuildingReader(e3_STREAM*, e3_SCENE* scene, intptr_t, int32_t command) {
    // Only command 1 builds, so g_readerCalls counts real reads and not other calls to the reader.
    if (command != 1)
        return 0;
    ++g_readerCalls;
    if (g_build)
        g_build(scene);
    // The answer is 0 even after a build, and the tests still get their meshes, so an import does
    // not need a non-zero result.
    return 0;
}

TOBJ3D* AsObject(e3_OBJECT* o) {
    return static_cast<TOBJ3D*>(o);
}

e3_OBJECT* MakeObject(e3_SCENE* scene, const char* name, const std::vector<VECTOR3D>& points) {
    e3_OBJECT* o = scene->CreateObject();
    // A null name keeps the one the framework gives, which the tests see imported as a name
    // starting with "Object".
    if (name)
        o->SetName(name);
    // The count has to be set before the loop, which writes straight into the object's vertex
    // array.
    o->SetVertexCount(uint32_t(points.size()), 0);
    for (size_t i = 0; i < points.size(); ++i)
        AsObject(o)->vertices[i] = points[i];
    return o;
}

void AddFace(e3_OBJECT* o, std::array<uint32_t, 3> v, e3_MATERIAL* m = nullptr) {
    const uint32_t n = AsObject(o)->faceCount;
    // Grows the list by one; the 1 keeps the faces added earlier, which tests with several faces
    // depend on. The face is fetched after the resize, not before.
    o->SetFaceCount(n + 1, 1);
    FACEDATA3D* f = o->GetFace(n);
    for (int c = 0; c < 3; ++c)
        f->index[c] = v[size_t(c)];
    f->material = m;
}

void AddPolygon(e3_OBJECT* o, const std::vector<uint32_t>& v, uint16_t flags, e3_MATERIAL* m = nullptr) {
    const uint32_t n = AsObject(o)->polygonCount;
    o->SetPolygonCount(n + 1, 1);
    POLYDATA3D* p = o->GetPolygon(n);
    // In these tests flags of 0 mark a filled polygon, which is imported when it has four corners,
    // and 1 marks a line item, such as {4, 5} for the line from vertex 4 to vertex 5.
    p->polyFlags = flags;
    p->material = m;
    p->count = int16_t(v.size());
    // The index list is sized for exactly these corners, four bytes each, and comes from the
    // object's own Allocate instead of new. The count field above it has 16 bits, so a polygon can
    // have at most 32,767 corners.
    p->index = static_cast<uint32_t*>(o->Allocate(int32_t(v.size() * sizeof(uint32_t))));
    for (size_t i = 0; i < v.size(); ++i)
        p->index[i] = v[i];
}

// The turn of the import: (x, y, z) becomes (x, z, -y).
CVector Turned(const VECTOR3D& p) {
    // This is a quarter turn about X that makes the Z axis point along Y: (2, 1, 8) becomes (2, 8,
    // -1). It is a pure rotation without mirroring, so triangles keep their winding.
    return CVector(p.x, p.z, -p.y);
}

// Each triangle's corners in world space, in mesh order.
std::vector<std::array<CVector, 3>> WorldTriangles(const CMeshObject& mesh) {
    // Corners are compared in world space, so a test can set them against the source points
    // whatever position the centring gave the mesh.
    const CMatrix world = mesh.GetWorldMatrix(true);
    std::vector<std::array<CVector, 3>> out;
    for (int i = 0; i < mesh.GetTriangleCount(); ++i) {
        std::array<CVector, 3> t;
        for (int c = 0; c < 3; ++c) {
            const CSVector& p = mesh.GetVertices().PositionAt(mesh.GetTriangle(i).vertices[c]);
            t[size_t(c)] = world.TransformPoint(CVector(p.x, p.y, p.z));
        }
        out.push_back(t);
    }
    return out;
}

void ExpectNear(const CVector& a, const CVector& b, double tolerance = 1e-4) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class CADImport : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        // The handler stands in for the user: it records the text, checks caption and style of
        // each box and returns answer. It reads answer when the box appears, so a test may change
        // it up to the import. It captures this, which is why TearDown must put the previous
        // handler back.
        previous = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, unsigned style) {
                boxes.push_back(text);
                EXPECT_EQ(caption, "Kalvo 3D");
                EXPECT_EQ(style, unsigned(platform::kMessageYesNo | platform::kMessageIconInformation));
                return answer;
            });
        Reset();
        g_build = nullptr;
        g_readerCalls = 0;
    }
    void TearDown() override {
        // The filter goes first, as its m_scene points to the scene released below.
        delete filter;
        platform::SetMessageBoxHandler(previous);
        scene->Release();
        g_build = nullptr;
    }

    // A fresh filter (starting the framework) with the test types registered.
    void Reset() {
        // The old filter has to be gone before the new one is made: a filter created while another
        // holds the framework gets null m_services, and the check below would fail.
        delete filter;
        filter = new C3DFilter;
        filter->m_scene = scene;
        filter->m_documentData = &documentData;
        ASSERT_NE(filter->m_services, nullptr);
        for (int32_t type : {kModelType, kNotModelType}) {
            E3_REGISTRATION record;
            record.extension = type == kModelType ? "k3m" : "k3n";
            record.description = "Test model";
            record.typeId = type;
            // The two types share reader and description and differ in the 0x8 bit of the flags. A
            // file of the type without it is never handed to the reader, as the last test shows.
            record.flags = type == kModelType ? 0x9 : 0x1;
            record.reader = BuildingReader;
            ASSERT_EQ(filter->m_services->RegisterFileType(&record), type);
        }
        // The callbacks are plain functions without captures, so they reach the fixture only
        // through user, the pointer given to Import as its document.
        filter->m_statusCallback = [](void* user, const char* text) {
            static_cast<CADImport*>(user)->statuses.push_back(text);
            return 0;
        };
        filter->m_progressCallback = [](void* user, int percent) {
            static_cast<CADImport*>(user)->progress.push_back(percent);
            return 0;
        };
        statuses.clear();
        progress.clear();
    }

    void Import(std::function<void(e3_SCENE*)> build, const std::string& name = "model.k3m") {
        g_build = std::move(build);
        const std::string path = folder.Write(name, "test model");
        // The fixture poses as the document so that the callbacks get it back as user. It is no
        // real CAppDoc, so nothing on this path may use it as one. Import returns null after a
        // successful read too; its results are in the scene.
        EXPECT_EQ(filter->Import(path.c_str(), reinterpret_cast<CAppDoc*>(this)), nullptr);
    }

    // Null both for a missing child and for one that is not a mesh, so callers check it before
    // use.
    CMeshObject* Mesh(int i) const {
        C3DObject* child = scene->GetChildAt(i);
        return child ? child->AsMesh() : nullptr;
    }
    static std::string Text(uint32_t id) {
        KTString s;
        s.LoadString(id);
        return s.GetString();
    }

    CSceneObject* scene = nullptr;
    C3DFilter* filter = nullptr;
    // Only the address matters: with null document data in the filter an import does nothing.
    int documentData = 0;
    platform::MessageBoxHandler previous;
    std::vector<std::string> boxes;
    std::vector<std::string> statuses;
    std::vector<int> progress;
    int answer = platform::kAnswerYes;
    FrameworkTestFolder folder{"cad-import"};
};

} // namespace

TEST_F(CADImport, FacesQuadsAndClosedLineLoopsBecomeTrianglesOnTheirMaterialsSurfaces) {
    const std::vector<VECTOR3D> points = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0},
                                          {0, 0, 6}, {4, 0, 6}, {2, 1, 8}};
    Import([&](e3_SCENE* s) {
        e3_MATERIAL* red = s->CreateMaterial();
        red->SetName("Red");
        e3_MATERIAL* unnamed = s->CreateMaterial();
        e3_OBJECT* o = MakeObject(s, "Part", points);
        AddFace(o, {0, 1, 2}, red);
        AddPolygon(o, {0, 1, 5, 4}, 0, unnamed); // a quad: two triangles
        AddPolygon(o, {0, 1, 2}, 0, red);        // 3 corners: nothing
        AddPolygon(o, {0, 1, 2, 3, 4}, 0, red);  // 5 corners: nothing
        AddPolygon(o, {4, 5}, 1, red);           // three line items closing a triangle
        AddPolygon(o, {5, 6}, 1, red);
        AddPolygon(o, {6, 4}, 1, red);
        AddPolygon(o, {1, 2}, 1, red); // an open line: nothing
        AddPolygon(o, {2, 3}, 1, red);
    });
    EXPECT_EQ(g_readerCalls, 1);
    ASSERT_EQ(scene->GetChildCount(), 1);
    CMeshObject* mesh = Mesh(0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->GetName().GetString(), "Part");
    EXPECT_STREQ(mesh->GetDescription().GetString(), "Part");
    ASSERT_EQ(mesh->GetVertexCount(), 7);

    const std::vector<std::array<int, 3>> expected = {{0, 1, 2}, {0, 1, 5}, {5, 4, 0}, {4, 5, 6}};
    // The scene starts with a default material, so "Red" is the second and the unnamed one the
    // third, hence 03.
    const std::vector<std::string> surfaces = {"Red", "mSurfaceIndex03", "mSurfaceIndex03", "Red"};
    const auto world = WorldTriangles(*mesh);
    ASSERT_EQ(world.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(mesh->GetTriangle(int(i)).vertices[c], expected[i][size_t(c)]);
            ExpectNear(world[i][size_t(c)], Turned(points[size_t(expected[i][size_t(c)])]));
        }
        const int surface = mesh->GetTriangle(int(i)).surface;
        ASSERT_NE(mesh->GetSurfaceMaterial(surface), nullptr);
        EXPECT_STREQ(mesh->GetSurfaceMaterial(surface)->GetName().GetString(), surfaces[i].c_str());
    }
    // The default material is used by no triangle and therefore gets no surface.
    EXPECT_EQ(mesh->GetSurfaceCount(), 2);
    // Centred on its bounds: the vertices stay where they are, the position is minus the centre.
    const CVector position = mesh->GetPosition();
    // The turned points span 0 to 4 in x, 0 to 8 in y and -2 to 0 in z. Their centre is (2, 4,
    // -1), which negated gives this position.
    ExpectNear(position, CVector(-2, -4, 1));
    EXPECT_EQ(mesh->GetSmoothingMode(), CMeshObject::smoothAngle);
    EXPECT_FLOAT_EQ(mesh->GetSmoothingAngle(), 45.0f);
    EXPECT_TRUE(mesh->GetMeshFlags() & 0x400);

    // Status texts in order, progress ending at 100.
    const std::vector<std::string> texts = {Text(28001), Text(28002), Text(28003), Text(28004)};
    EXPECT_EQ(statuses, texts);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CADImport, AnObjectWithASinglePolygonItemReadsNothingBeyondIt) {
    Import([](e3_SCENE* s) {
        e3_OBJECT* o = MakeObject(s, nullptr, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        AddFace(o, {0, 1, 2});
        // A loop takes three line items, but here no others follow the first. The line adds no
        // triangle, so the face alone is counted.
        AddPolygon(o, {0, 1}, 1);
    });
    ASSERT_EQ(scene->GetChildCount(), 1);
    ASSERT_NE(Mesh(0), nullptr);
    EXPECT_EQ(Mesh(0)->GetTriangleCount(), 1);
    // Finding the text at offset 0 is a prefix test; the rest of the name is left open.
    EXPECT_EQ(std::string(Mesh(0)->GetName().GetString()).rfind("Object", 0), 0u);
}

TEST_F(CADImport, MaterialsTakeTheFrameworkColoursAndNumberedNames) {
    Import([](e3_SCENE* s) {
        // The default material is the first; eight more unnamed, then one named "Steel", then the tenth
        // unnamed one.
        for (int i = 0; i < 8; ++i)
            s->CreateMaterial();
        e3_MATERIAL* steel = s->CreateMaterial();
        steel->SetName("Steel");
        // The specular colour has length 0.5, the root of 0.09 + 0.16, which the Phong check below
        // multiplies by the level.
        float ambient[3] = {0.1f, 0.2f, 0.3f}, diffuse[3] = {0.4f, 0.5f, 0.6f},
              specular[3] = {0.3f, 0.4f, 0.0f};
        float level = 2.0f, shininess = 0.25f;
        // Properties are passed as the address of their floats, three for a colour and one for the
        // level or the shininess.
        steel->SetProperty(200, reinterpret_cast<intptr_t>(ambient));
        steel->SetProperty(201, reinterpret_cast<intptr_t>(diffuse));
        steel->SetProperty(202, reinterpret_cast<intptr_t>(specular));
        steel->SetProperty(220, reinterpret_cast<intptr_t>(&level));
        steel->SetProperty(221, reinterpret_cast<intptr_t>(&shininess));
        e3_MATERIAL* last = s->CreateMaterial();
        e3_OBJECT* o = MakeObject(s, "Plate", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        AddFace(o, {0, 1, 2}, steel);
        AddFace(o, {1, 3, 2}, last);
    });
    // One default, eight unnamed, "Steel" and the last one make eleven. The number in a name is
    // the position in this list plus one and not a count of unnamed materials: "Steel" takes the
    // tenth place, so the next unnamed one is 11.
    ASSERT_EQ(filter->m_materials.GetList().GetCount(), 11);
    const auto nameAt = [this](int i) {
        return std::string(static_cast<CMaterial*>(filter->m_materials.GetList().GetAt(
                                                       filter->m_materials.GetList().FindIndex(i)))
                               ->GetName()
                               .GetString());
    };
    EXPECT_EQ(nameAt(0), "mSurfaceIndex01");
    EXPECT_EQ(nameAt(8), "mSurfaceIndex09");
    EXPECT_EQ(nameAt(9), "Steel");
    EXPECT_EQ(nameAt(10), "mSurfaceIndex11");

    auto* steel = static_cast<CMaterial*>(
        filter->m_materials.GetList().GetAt(filter->m_materials.GetList().FindIndex(9)));
    const CFinish& f = steel->finish;
    EXPECT_TRUE(f.flags & CFinish::kTwoSided);
    EXPECT_NEAR(f.ambient.m_red, 0.1f, 1e-6);
    EXPECT_NEAR(f.ambient.m_green, 0.2f, 1e-6);
    EXPECT_NEAR(f.ambient.m_blue, 0.3f, 1e-6);
    EXPECT_NEAR(f.colorMap.baseColor.m_red, 0.4f, 1e-6);
    EXPECT_NEAR(f.colorMap.baseColor.m_green, 0.5f, 1e-6);
    EXPECT_NEAR(f.colorMap.baseColor.m_blue, 0.6f, 1e-6);
    // Phong amount |specular| x level = 0.5 x 2; size shininess x 30.
    EXPECT_NEAR(f.phong, 1.0f, 1e-6);
    EXPECT_NEAR(f.phongSize, 7.5f, 1e-5);
    // The material's own shininess is scaled by 128, giving 32, apart from the factor of 30 used
    // for the Phong size.
    EXPECT_NEAR(steel->GetShininess(), 0.25f * 128.0f, 1e-3);

    // The materials the mesh uses are in the scene.
    ASSERT_EQ(scene->GetChildCount(), 1);
    EXPECT_EQ(Mesh(0)->GetSurfaceCount(), 2);
    EXPECT_NE(scene->FindMaterialByName("Steel", false), nullptr);
    EXPECT_NE(scene->FindMaterialByName("mSurfaceIndex11", false), nullptr);
}

TEST_F(CADImport, TheTenthUnnamedMaterialIsNumberedWithTwoDigits) {
    Import([](e3_SCENE* s) {
        // With the default material these nine make ten. The test above cannot show this name,
        // because there the tenth place belongs to "Steel".
        for (int i = 0; i < 9; ++i)
            s->CreateMaterial();
        e3_OBJECT* o = MakeObject(s, "Plate", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        AddFace(o, {0, 1, 2});
    });
    ASSERT_EQ(filter->m_materials.GetList().GetCount(), 10);
    EXPECT_STREQ(static_cast<CMaterial*>(
                     filter->m_materials.GetList().GetAt(filter->m_materials.GetList().FindIndex(9)))
                     ->GetName()
                     .GetString(),
                 "mSurfaceIndex10");
}

TEST_F(CADImport, ObjectsBelowObjectsAreImportedAndObjectsBelowDummiesAreNot) {
    Import([](e3_SCENE* s) {
        const std::vector<VECTOR3D> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        e3_OBJECT* a = MakeObject(s, nullptr, tri);
        AddFace(a, {0, 1, 2});
        e3_OBJECT* b = MakeObject(s, nullptr, tri);
        AddFace(b, {0, 1, 2});
        e3_OBJECT* child = MakeObject(s, "Child", tri);
        AddFace(child, {0, 1, 2});
        // The parent is set on the node after creation, so the order of creation stays a, b, child
        // while the tree puts child below a.
        AsObject(child)->node.parent = a;
        e3_DUMMY* group = s->CreateDummy();
        e3_OBJECT* hidden = MakeObject(s, "UnderDummy", tri);
        AddFace(hidden, {0, 1, 2});
        AsObject(hidden)->node.parent = group;
        // Polygons only: no mesh.
        e3_OBJECT* lines = MakeObject(s, "Lines", tri);
        // Four indices are what makes a quad in an object that also has faces; without a single
        // face the object is left out as a whole.
        AddPolygon(lines, {0, 1, 2, 0}, 0);
    });
    std::vector<std::string> names;
    for (int i = 0; i < scene->GetChildCount(); ++i)
        names.push_back(scene->GetChildAt(i)->GetName().GetString());
    // Parents before their children; the two unnamed objects, both "Object", get distinct names.
    ASSERT_EQ(names.size(), 3u);
    // The walk goes depth first: "Child" was created after b but comes before it, directly behind
    // its parent a.
    EXPECT_EQ(names[0].rfind("Object", 0), 0u);
    EXPECT_EQ(names[1], "Child");
    EXPECT_EQ(names[2].rfind("Object", 0), 0u);
    EXPECT_NE(names[0], names[2]);
}

TEST_F(CADImport, LargeScenesAreScaledDown) {
    struct Case {
        double radius;
        int answer;
        bool asked;
        double radiusAfter;
    };
    // A radius of 1000 is kept and 1001 is already reduced. At 150,000 the scene shrinks without a
    // question, so the No has no effect. At 600,000 the box appears: Yes gives 5000, No leaves the
    // size alone. With Yes, 60,000,000 comes down only to 600,000, a hundredth.
    const std::vector<Case> cases = {
        {1000, platform::kAnswerYes, false, 1000},   {1001, platform::kAnswerYes, false, 1000},
        {150000, platform::kAnswerNo, false, 5000},  {600000, platform::kAnswerYes, true, 5000},
        {600000, platform::kAnswerNo, true, 600000}, {60000000, platform::kAnswerYes, true, 600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        // Each case needs an empty scene, and Reset has to follow the replacement because it
        // copies the scene pointer into the new filter.
        scene->Release();
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        Reset();
        // Reset clears the status texts and progress but not the boxes, which would otherwise
        // carry over from the case before.
        boxes.clear();
        answer = c.answer;
        const float r = float(c.radius);
        // A triangle along X from -r to r: bounding radius r.
        Import([r](e3_SCENE* s) {
            e3_OBJECT* o = MakeObject(s, "Long", {{-r, 0, 0}, {r, 0, 0}, {0, 0, 0}});
            // All three corners lie on the X axis, so the triangle has no area; it is still
            // expected to become a mesh.
            AddFace(o, {0, 1, 2});
        });
        ASSERT_EQ(scene->GetChildCount(), 1);
        EXPECT_EQ(boxes.size(), c.asked ? 1u : 0u);
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0], Text(28005));
        }
        scene->UpdateBounds();
        // Dividing by the expected radius makes the tolerance relative: at 600,000 it allows a
        // difference of 60.
        EXPECT_NEAR(scene->GetBoundingSphere().GetRadius() / c.radiusAfter, 1.0, 1e-4);
    }
}

TEST_F(CADImport, AnObjectTooLargeForOneMeshBecomesSeveralCoveringTheSameTriangles) {
    // A strip of 35,000 x 2 vertices and 69,998 triangles.
    constexpr uint32_t kColumns = 35000;
    std::vector<VECTOR3D> points;
    std::vector<std::array<uint32_t, 3>> faces;
    for (uint32_t i = 0; i < kColumns; ++i) {
        // Neighbouring columns lie 0.01 apart in x, so each vertex has a place of its own and a
        // swapped one can be noticed.
        points.push_back({float(i) * 0.01f, 0.0f, float(i % 7) * 0.1f});
        points.push_back({float(i) * 0.01f, 1.0f, float(i % 5) * 0.1f});
    }
    for (uint32_t i = 0; i + 1 < kColumns; ++i) {
        // Two triangles fill the gap between neighbouring columns; for the first gap they are 0,
        // 2, 1 and 1, 2, 3.
        faces.push_back({2 * i, 2 * i + 2, 2 * i + 1});
        faces.push_back({2 * i + 1, 2 * i + 2, 2 * i + 3});
    }
    Import([&](e3_SCENE* s) {
        e3_OBJECT* o = MakeObject(s, "Strip", points);
        // The whole count is set once, where AddFace would resize the list 69,998 times.
        o->SetFaceCount(uint32_t(faces.size()), 0);
        for (uint32_t i = 0; i < faces.size(); ++i)
            for (int c = 0; c < 3; ++c)
                o->GetFace(i)->index[c] = faces[i][size_t(c)];
    });
    ASSERT_EQ(scene->GetChildCount(), 2);
    std::vector<std::array<CVector, 3>> world;
    for (int m = 0; m < 2; ++m) {
        CMeshObject* mesh = Mesh(m);
        ASSERT_NE(mesh, nullptr);
        EXPECT_LE(mesh->GetVertexCount(), CMeshObject::kMaxElements);
        EXPECT_LE(mesh->GetTriangleCount(), CMeshObject::kMaxElements);
        const auto part = WorldTriangles(*mesh);
        // The parts are joined in child order, so the comparison below holds only if the split
        // keeps the source order and neither drops nor repeats a triangle.
        world.insert(world.end(), part.begin(), part.end());
    }
    EXPECT_STREQ(Mesh(0)->GetName().GetString(), "Strip");
    EXPECT_STRNE(Mesh(1)->GetName().GetString(), "Strip");
    ASSERT_EQ(world.size(), faces.size());
    int wrong = 0;
    for (size_t i = 0; i < faces.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const CVector expected = Turned(points[faces[i][size_t(c)]]);
            // The limit is a tenth of the column spacing, so a corner taken from the next column
            // counts as wrong. Counting gives one failure message instead of up to 209,994.
            if ((world[i][size_t(c)] - expected).Length() > 1e-3)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(CADImport, FilesThatAreNotReadableModelsLeaveTheSceneUnchanged) {
    const auto build = [](e3_SCENE* s) {
        e3_OBJECT* o = MakeObject(s, "Part", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        AddFace(o, {0, 1, 2});
    };
    // The fixture registers no type for the first two extensions; the third belongs to the type
    // whose flags lack 0x8.
    for (const char* name : {"picture.png", "model.zzz", "model.k3n"}) {
        SCOPED_TRACE(name);
        statuses.clear();
        Import(build, name);
        EXPECT_EQ(scene->GetChildCount(), 0);
        EXPECT_EQ(g_readerCalls, 0);
        // A refused file stops after the second text, where a complete import reports four.
        const std::vector<std::string> texts = {Text(28001), Text(28002)};
        EXPECT_EQ(statuses, texts);
    }
    // A read that yields no object nor light.
    statuses.clear();
    // The reader does run this time, but a material alone is not enough to go on, so the texts
    // again end after the second.
    Import([](e3_SCENE* s) { s->CreateMaterial(); });
    EXPECT_EQ(g_readerCalls, 1);
    EXPECT_EQ(scene->GetChildCount(), 0);
    EXPECT_EQ(statuses.size(), 2u);
    // Without document data nothing happens.
    filter->m_documentData = nullptr;
    statuses.clear();
    Import(build);
    // The count is still 1 from the read above: without document data the import ends before the
    // reader is called, even for a model that could be imported.
    EXPECT_EQ(g_readerCalls, 1);
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(scene->GetChildCount(), 0);
}
