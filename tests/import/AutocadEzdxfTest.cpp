// Drawings written by ezdxf as ASCII DXF of every release from R12 to R2018 and as binary DXF, read
// through the file-type registry: each layer's object holds the world points ezdxf computes itself,
// with the faces, edges and colour materials of the conversion; every release and both forms give the
// same scene, and the CAD/3D filter makes meshes of them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/CMeshObject.h"
#include "import/C3DFilter.h"
#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"
#include "import/framework/TReader.h"
#include "import/framework/TSCENE3D.h"
#include "import/plugins/autocad/AutocadPlugin.h"
#include "platform/MessageBox.h"
#include "scene/CSceneObject.h"
#include "tests/import/AutocadTestSupport.h"
#include "tests/import/FrameworkTestFiles.h"
#include "tests/support/ResourceEnvironment.h"

using namespace autocadtest;

namespace {

// The initialiser registers the environment while static objects are set up, before the tests run;
// the variable exists only to make that happen. GoogleTest owns the environment and deletes it, so
// nothing here may do so.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::ResourceEnvironment);

// These names are also file names: each one is joined with ".dxf", "_bin.dxf" or ".expected" in
// the folder of drawings, so an entry here needs files of that name.
const std::vector<std::string> kReleases = {"R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"};

// Each test process writes its own drawings: ctest runs the tests of this suite side by side.
std::string Folder() {
    return std::string(KALVO_BINARY_DIR) + "/dxf-drawings/" + std::to_string(getpid());
}

// What one layer's object should contain. An empty material means that faces and edges carry none,
// and a count of -1 means that the number of vertices is not checked.
struct ExpectedLayer {
    int faces = 0;
    int edges = 0;
    std::string material;
    int count = -1;
    std::vector<VECTOR3D> points;
};

// Each line starts with a kind and a layer name. A "layer" line goes on with faces, edges,
// material and count; any other kind gives x, y and z of one point. A file that cannot be opened
// gives an empty map.
std::map<std::string, ExpectedLayer> ReadExpected(const std::string& release) {
    std::map<std::string, ExpectedLayer> layers;
    std::ifstream in(Folder() + "/" + release + ".expected");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        // Creates the entry on first sight of the name, so a layer's points may stand before or
        // after its "layer" line.
        ExpectedLayer& layer = layers[name];
        if (kind == "layer") {
            std::string material, count;
            words >> layer.faces >> layer.edges >> material >> count;
            // Words are split at blanks, so the file writes a blank in a material name as an
            // underscore: "ACAD_#1_Color" becomes "ACAD #1 Color". A lone "-" passes through
            // unchanged and means no material.
            for (char& c : material)
                if (c == '_')
                    c = ' ';
            layer.material = material == "-" ? "" : material;
            layer.count = count == "-" ? -1 : std::stoi(count);
        } else {
            VECTOR3D p;
            words >> p.x >> p.y >> p.z;
            layer.points.push_back(p);
        }
    }
    return layers;
}

// The tolerance follows the second point, so the expected one belongs there. Below 1 it is a fixed
// 0.0001; at 2000 it grows to 0.2, because a float keeps only about seven digits.
bool Near(const VECTOR3D& a, const VECTOR3D& b) {
    auto close = [](float x, float y) { return std::fabs(x - y) <= 1e-4f * std::max(1.0f, std::fabs(y)); };
    return close(a.x, b.x) && close(a.y, b.y) && close(a.z, b.z);
}

std::string Text(const VECTOR3D& p) {
    std::ostringstream s;
    s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return s.str();
}

// The drawing through the registry (typed by extension, or by content for binary files).
std::unique_ptr<TSCENE3D> ReadThroughRegistry(const std::string& path) {
    TFileType* type = FindFileType(path.c_str());
    // A null result says that no registered type claims the file, and the callers assert on it
    // before they touch the scene.
    if (!type)
        return nullptr;
    TDOSStream stream(path.c_str(), 0);
    TSCENE3D* scene = nullptr;
    ReadSceneFile(&stream, type->typeId, &scene, kReadNoProcessing);
    // The caller owns the scene. As a local of the test body it is destroyed before TearDown stops
    // the framework.
    return std::unique_ptr<TSCENE3D>(scene);
}

// Turns a missing material into "", the same value that ReadExpected stores for "-", so both sides
// compare as text.
const char* MaterialName(e3_MATERIAL* m) {
    return m ? m->GetName() : "";
}

// Has ezdxf write the drawings into this process's folder, together with the points it works out
// itself. The tests read a drawing back through the registry or ReadDrawing and hold it against
// those points, against another release, or against the meshes of the filter.
class EzdxfDrawings : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPalette(nullptr);
        StartFramework();
        // A fatal failure in SetUp skips the test body, so without ezdxf there is one clear
        // message and no string of missing files. TearDown still runs.
        ASSERT_TRUE(WriteEzdxfDrawings(Folder())) << "ezdxf (python3-ezdxf) could not write the drawings";
    }
    void TearDown() override { StopFramework(); }

    // Compares points in both directions, by position and not by order: each expected point needs
    // a vertex, and each vertex an expected point. Repeated points would pass both, which is why
    // the number of vertices is checked separately where it is known. The function returns void
    // because ASSERT_NE needs that.
    void ExpectLayers(TSCENE3D& scene, const std::map<std::string, ExpectedLayer>& expected,
                      const std::string& file) {
        EXPECT_EQ(scene.objects->count, int32_t(expected.size())) << file;
        for (const auto& [name, layer] : expected) {
            SCOPED_TRACE(file + " layer " + name);
            TOBJ3D* o = ObjectNamed(scene, name);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(int(o->faceCount), layer.faces);
            EXPECT_EQ(int(o->polygonCount), layer.edges);
            if (layer.count >= 0) {
                EXPECT_EQ(int(o->vertexCount), layer.count);
            }
            // First direction: a point that ezdxf computed but no vertex comes near is geometry
            // lost in the conversion.
            for (const VECTOR3D& p : layer.points) {
                bool found = false;
                for (uint32_t i = 0; i < o->vertexCount && !found; ++i)
                    found = Near(o->vertices[i], p);
                EXPECT_TRUE(found) << "ezdxf point " << Text(p) << " missing";
            }
            // Second direction: a vertex that matches no point was put in the wrong place or
            // should not exist.
            for (uint32_t i = 0; i < o->vertexCount; ++i) {
                bool found = false;
                for (const VECTOR3D& p : layer.points)
                    found = found || Near(o->vertices[i], p);
                EXPECT_TRUE(found) << "vertex " << Text(o->vertices[i]) << " is no ezdxf point";
            }
            for (uint32_t i = 0; i < o->faceCount; ++i) {
                EXPECT_EQ(MaterialName(o->faces[i].data.material), layer.material);
                EXPECT_TRUE(o->faces[i].data.faceFlags & 0x8);
            }
            for (uint32_t i = 0; i < o->polygonCount; ++i) {
                EXPECT_EQ(MaterialName(o->polygons[i].data.material), layer.material);
                // Edges are stored as polygons of two corners, which is also why the scene
                // comparison below looks at just two indices of each.
                EXPECT_EQ(o->polygons[i].data.count, 2);
                EXPECT_EQ(o->polygons[i].data.polyFlags, 1 | 0x8);
            }
        }
    }
};

} // namespace

TEST_F(EzdxfDrawings, EveryReleaseAndFormHoldsTheWorldPointsEzdxfComputes) {
    for (const std::string& release : kReleases) {
        const auto expected = ReadExpected(release);
        ASSERT_FALSE(expected.empty()) << release;
        for (bool binary : {false, true}) {
            // R12 in binary form has one-byte group codes, which this reader refuses; a test of
            // its own covers that.
            if (binary && release == "R12")
                continue;
            const std::string file = Folder() + "/" + release + (binary ? "_bin.dxf" : ".dxf");
            std::unique_ptr<TSCENE3D> scene = ReadThroughRegistry(file);
            ASSERT_NE(scene, nullptr) << file;
            ExpectLayers(*scene, expected, file);
            if (release == "R2018")
                WriteSeed(binary ? "ezdxf_R2018.dxb" : "ezdxf_R2018.dxf", ReadFile(file));
            ASSERT_NE(scene->description, nullptr);
            // rfind with start position 0 can match only at the beginning, so this tests the
            // prefix. The releases differ after "AC10", as in AC1009 for R12 and AC1032 for R2018.
            EXPECT_EQ(std::string(scene->description).rfind("AutoCAD DXF [AC10", 0), 0u)
                << scene->description;
        }
    }
}

TEST_F(EzdxfDrawings, EveryReleaseAndBothFormsGiveTheSameScene) {
    // The newest release in ASCII form is the yardstick. Objects are matched by name, but their
    // vertices, faces and edges are compared index by index, so the order inside an object has to
    // agree as well.
    std::unique_ptr<TSCENE3D> reference = ReadThroughRegistry(Folder() + "/R2018.dxf");
    ASSERT_NE(reference, nullptr);
    for (const std::string& release : kReleases) {
        for (bool binary : {false, true}) {
            if (binary && release == "R12")
                continue;
            const std::string file = Folder() + "/" + release + (binary ? "_bin.dxf" : ".dxf");
            std::unique_ptr<TSCENE3D> scene = ReadThroughRegistry(file);
            ASSERT_NE(scene, nullptr) << file;
            for (int32_t i = 0; i < scene->objects->count; ++i) {
                auto* o = static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(scene->objects->At(i)));
                SCOPED_TRACE(file + " layer " + o->GetName());
                TOBJ3D* r = ObjectNamed(*reference, o->GetName());
                ASSERT_NE(r, nullptr);
                // The counts are asserted first because the loops below use the same index in both
                // objects and would otherwise run past the shorter array.
                ASSERT_EQ(o->vertexCount, r->vertexCount);
                ASSERT_EQ(o->faceCount, r->faceCount);
                ASSERT_EQ(o->polygonCount, r->polygonCount);
                for (uint32_t v = 0; v < o->vertexCount; ++v)
                    EXPECT_TRUE(VECTOR3D::Equal(o->vertices[v], r->vertices[v])) << v;
                for (uint32_t f = 0; f < o->faceCount; ++f)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(o->faces[f].data.index[c], r->faces[f].data.index[c]);
                for (uint32_t p = 0; p < o->polygonCount; ++p)
                    for (int c = 0; c < 2; ++c)
                        EXPECT_EQ(o->polygons[p].data.index[c], r->polygons[p].data.index[c]);
            }
        }
    }
}

TEST_F(EzdxfDrawings, ColourMaterialsTakeThePaletteColour) {
    std::unique_ptr<TSCENE3D> scene = ReadThroughRegistry(Folder() + "/R2018.dxf");
    ASSERT_NE(scene, nullptr);
    std::map<std::string, VECTOR3D> diffuse;
    for (int32_t i = 0; i < scene->materials->count; ++i) {
        auto* m = static_cast<MATERIAL3D*>(static_cast<e3_GENERIC*>(scene->materials->At(i)));
        // Only the address of x is handed over, yet y and z are checked below as well, so this
        // relies on VECTOR3D holding its three floats in a row.
        if (m->GetName())
            m->GetProperty(201, &diffuse[m->GetName()].x);
    }
    struct Case {
        const char* name;
        float r, g, b;
    } cases[] = {
        {"ACAD #1 Color", 250, 0, 0}, {"ACAD #3 Color", 0, 250, 0}, {"ACAD #140 Color", 0, 191, 255}};
    for (const Case& c : cases) {
        // Looked up with count first, because operator[] would add a missing material as a new
        // entry and the failure would look like a wrong colour.
        ASSERT_EQ(diffuse.count(c.name), 1u) << c.name;
        EXPECT_NEAR(diffuse[c.name].x, c.r / 255.0f, 1e-6) << c.name;
        EXPECT_NEAR(diffuse[c.name].y, c.g / 255.0f, 1e-6) << c.name;
        EXPECT_NEAR(diffuse[c.name].z, c.b / 255.0f, 1e-6) << c.name;
    }
}

TEST_F(EzdxfDrawings, ReleaseTwelveBinaryWithOneByteCodesIsRefused) {
    // The reader takes two bytes for each code. Where a one-byte 0 stands before "SECTION", it
    // would join the 0 with the "S" (0x53) and get 0x5300 = 21248, which is no group code.
    DxfRead read = ReadDrawing(ReadFile(Folder() + "/R12_bin.dxf"), true);
    EXPECT_EQ(read.result, 0);
    EXPECT_TRUE(read.Reported("Unknown group code at: 0x"));
    EXPECT_EQ(read.ObjectCount(), 1);
}

TEST_F(EzdxfDrawings, TheFilterMakesMeshesOfASCIIAndBinaryDrawings) {
    // The filter runs here without the fixture's framework. It is started again at the end of the
    // test, so that TearDown has something to stop.
    StopFramework();
    FrameworkTestFolder folder("dxf-filter");
    // The upper-case extension is deliberate: the type must be found whatever the case of the file
    // name.
    const std::string ascii = folder.Write("Model.DXF", ReadFile(Folder() + "/R2018.dxf"));
    const std::string binary = folder.Write("binary.dxf", ReadFile(Folder() + "/R2013_bin.dxf"));
    // Only layers with faces can become meshes, so layers that hold nothing but edges are left out
    // of the expected names.
    std::set<std::string> withFaces;
    for (const auto& [name, layer] : ReadExpected("R2018"))
        if (layer.faces > 0)
            withFaces.insert(name);
    for (const std::string& path : {ascii, binary}) {
        SCOPED_TRACE(path);
        auto* scene = new CSceneObject;
        scene->EnableUndo();
        // The scene is counted by references: this one belongs to the test and keeps the scene
        // alive after the filter is gone, until the Release below.
        scene->AddRef();
        // Answers No to any question, so that the import cannot wait for a user.
        auto previous = platform::SetMessageBoxHandler(
            [](const std::string&, const std::string&, unsigned) { return int(platform::kAnswerNo); });
        {
            C3DFilter filter;
            int documentData = 0;
            filter.m_scene = scene;
            filter.m_documentData = &documentData;
            filter.Import(path.c_str(), nullptr);
        }
        // Restored before the checks, because a failing ASSERT leaves the test at once and the
        // handler would stay in place for the next one.
        platform::SetMessageBoxHandler(previous);
        std::set<std::string> names;
        for (int i = 0; i < scene->GetChildCount(); ++i) {
            CMeshObject* mesh = scene->GetChildAt(i)->AsMesh();
            ASSERT_NE(mesh, nullptr);
            EXPECT_GT(mesh->GetTriangleCount(), 0);
            names.insert(mesh->GetName().GetString());
        }
        EXPECT_EQ(names, withFaces);
        scene->Release();
    }
    StartFramework();
}

// ezdxf's drawings with header variables after the HEADER's ENDSEC, as dxflib 2 writes them: the stray
// groups are skipped and noted, and the drawing reads whole; groups that never reach a section again
// keep the walk's error.
TEST_F(EzdxfDrawings, GroupsOutsideAnySectionAreSkippedAndNoted) {
    // Two header variables, each a name in group 9 and a value in group 40, make the four groups
    // that the report has to count.
    const std::string stray = "  9\n$DIMASZ\n 40\n2.5\n  9\n$DIMGAP\n 40\n0.625\n";
    for (const std::string release : {"R12", "R2000", "R2018"}) {
        SCOPED_TRACE(release);
        const std::string text = ReadFile(Folder() + "/" + release + ".dxf");
        // The end of the HEADER section: its first ENDSEC.
        const size_t header = text.find("HEADER");
        ASSERT_NE(header, std::string::npos);
        size_t end = text.find("ENDSEC", header);
        ASSERT_NE(end, std::string::npos);
        // Moves past the line end, so that the added text starts on a line of its own where a
        // group code is expected.
        end = text.find('\n', end) + 1;
        const std::string mended = text.substr(0, end) + stray + text.substr(end);
        DxfRead read = ReadDrawing(mended, false);
        EXPECT_EQ(read.result, 1);
        EXPECT_TRUE(read.Reported("4 groups outside any section skipped"));
        ExpectLayers(*read.scene, ReadExpected(release), release);
        // Without a section after them the walk stops with its error, and nothing of ENTITIES is read.
        const std::string lost = text.substr(0, end) + stray + " 40\n1.0\n";
        DxfRead stopped = ReadDrawing(lost, false);
        EXPECT_EQ(stopped.result, 0);
        EXPECT_TRUE(stopped.Reported(":001"));
        EXPECT_EQ(stopped.ObjectCount(), 1);
        if (release == "R2018")
            WriteSeed("ezdxf_R2018_stray_header.dxf", mended);
    }
}

// A drawing of one face among texts, dimensions, points, a hatch, a spline and a leader, written by
// ezdxf: the face becomes the drawing's mesh, and the filter's notes count the entities left aside by
// kind as ezdxf counts them.
TEST_F(EzdxfDrawings, EntitiesLeftAsideAreCountedByKind) {
    StopFramework();
    FrameworkTestFolder folder("dxf-leftovers");
    // Writes an empty file only to get a path inside the test folder; the script then fills it.
    const std::string path = folder.Write("leftovers.dxf", "");
    const std::string command = std::string("/usr/bin/python3 ") + KALVO_SOURCE_DIR +
                                "/tests/import/dxf_leftovers.py '" + path + "'";
    std::map<std::string, int> expected;
    if (FILE* out = popen(command.c_str(), "r")) {
        char kind[64];
        int count = 0;
        // The script prints one "count kind" pair per line. The width 63 leaves room for the
        // closing zero in kind, and the loop ends when the output does.
        while (std::fscanf(out, "%d %63s", &count, kind) == 2)
            expected[kind] = count;
        // pclose waits for the script and returns its exit status. It comes after the output has
        // been read to the end, so the script can finish writing.
        ASSERT_EQ(pclose(out), 0) << "ezdxf could not write the drawing";
    }
    // Also catches the case where popen could not start the command, since the map is still empty
    // then.
    ASSERT_FALSE(expected.empty());
    auto* scene = new CSceneObject;
    scene->EnableUndo();
    scene->AddRef();
    std::string notes;
    {
        C3DFilter filter;
        int documentData = 0;
        filter.m_scene = scene;
        filter.m_documentData = &documentData;
        filter.Import(path.c_str(), nullptr);
        // Copied out here because the filter and its notes are destroyed at the end of the block.
        notes = filter.m_importNotes;
    }
    ASSERT_EQ(scene->GetChildCount(), 1);
    EXPECT_EQ(std::string(scene->GetChildAt(0)->GetName().GetString()), "FACES");
    scene->Release();
    // "3 TEXT, 2 MTEXT, …", most first.
    std::map<std::string, int> counted;
    std::istringstream words(notes);
    std::string item;
    // Starts far above any count in the notes, so the first entry passes the check for falling
    // order.
    int previous = 1 << 30;
    // Splits at the commas: "3 TEXT, 2 MTEXT" gives "3 TEXT" and " 2 MTEXT", and reading the
    // number skips the leading blank. Equal counts may come in either order.
    while (std::getline(words, item, ',')) {
        std::istringstream pair(item);
        int count = 0;
        std::string kind;
        pair >> count >> kind;
        EXPECT_LE(count, previous) << notes;
        previous = count;
        counted[kind] = count;
    }
    // Comparing whole maps finds a kind that is missing from the notes as well as one that ezdxf
    // did not count.
    EXPECT_EQ(counted, expected) << notes;
    StartFramework();
}
