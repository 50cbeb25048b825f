// One CAD/3D import at a time: a filter made while another one holds the framework leaves the framework
// running when it goes, an import started inside a running one does nothing, and reader plug-ins added
// for every framework start are registered by each start.

#include "import/C3DFilter.h"
#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"
#include "import/framework/TSCENE3D.h"
#include "scene/CSceneObject.h"
#include "tests/import/FrameworkTestFiles.h"
#include "tests/support/ResourceEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::ResourceEnvironment);

int g_reads = 0;
std::function<void()> g_duringRead;

int32_t TriangleReader(e3_STREAM*, e3_SCENE* scene, intptr_t, int32_t command) {
    if (command != 1)
        return 0;
    ++g_reads;
    if (g_duringRead) {
        const std::function<void()> during = std::move(g_duringRead);
        g_duringRead = nullptr;
        during();
    }
    e3_OBJECT* object = scene->CreateObject();
    object->SetVertexCount(3, 0);
    auto* vertices = static_cast<TOBJ3D*>(object)->vertices;
    vertices[1].x = 1;
    vertices[2].y = 1;
    object->SetFaceCount(1, 0);
    FACEDATA3D* face = object->GetFace(0);
    face->index[0] = 0;
    face->index[1] = 1;
    face->index[2] = 2;
    return 0;
}

intptr_t TrianglePlugIn(int32_t command, intptr_t argument, intptr_t) {
    if (command == kE3Version)
        return kFrameworkVersion;
    if (command == kE3Register) {
        E3_REGISTRATION record;
        record.extension = "ktri";
        record.description = "Triangle test model";
        record.typeId = 0;
        record.flags = 0x9;
        record.reader = TriangleReader;
        reinterpret_cast<e3_API*>(argument)->RegisterFileType(&record);
    }
    return 0;
}

class OneImportAtATime : public ::testing::Test {
protected:
    void SetUp() override {
        StopFramework();
        AddStartupPlugIn(TrianglePlugIn, "Triangle test reader");
        // Added twice, registered once.
        AddStartupPlugIn(TrianglePlugIn, "Triangle test reader");
        scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        g_reads = 0;
        g_duringRead = nullptr;
    }
    void TearDown() override {
        RemoveStartupPlugIn(TrianglePlugIn);
        g_duringRead = nullptr;
        scene->Release();
        StopFramework();
    }
    static void Aim(C3DFilter& filter, CSceneObject* target, int* data) {
        filter.m_scene = target;
        filter.m_documentData = data;
    }

    CSceneObject* scene = nullptr;
    int documentData = 0;
    FrameworkTestFolder folder{"one-at-a-time"};
};

TEST_F(OneImportAtATime, ASecondFilterLeavesTheFrameworkToTheFirstAndAnImportInsideAnImportDoesNothing) {
    const std::string path = folder.Write("model.ktri", "triangle");
    auto* first = new C3DFilter;
    ASSERT_NE(first->m_services, nullptr);
    // The built-in plug-in and the test's, once.
    ASSERT_NE(PluginRecords(), nullptr);
    EXPECT_EQ(PluginRecords()->count, 2);
    Aim(*first, scene, &documentData);
    EXPECT_NE(FindFileType(path.c_str()), nullptr);

    // A second filter, made and dropped while the first holds the framework, stops nothing.
    {
        C3DFilter second;
        EXPECT_EQ(second.m_services, nullptr);
    }
    EXPECT_TRUE(FrameworkStarted());
    ASSERT_NE(FindFileType(path.c_str()), nullptr);

    // An import started while the first one reads returns at once, reading nothing into its scene.
    CSceneObject* other = new CSceneObject;
    other->EnableUndo();
    other->AddRef();
    bool innerRan = false;
    g_duringRead = [&] {
        C3DFilter inner;
        Aim(inner, other, &documentData);
        EXPECT_EQ(inner.Import(path.c_str(), nullptr), nullptr);
        innerRan = true;
    };
    EXPECT_EQ(first->Import(path.c_str(), nullptr), nullptr);
    EXPECT_TRUE(innerRan);
    EXPECT_EQ(g_reads, 1);
    EXPECT_EQ(other->GetChildCount(), 0);
    EXPECT_EQ(scene->GetChildCount(), 1);
    EXPECT_TRUE(FrameworkStarted());

    // The first one goes: the framework stops, and the next filter starts it again with the plug-in.
    delete first;
    EXPECT_FALSE(FrameworkStarted());
    {
        C3DFilter next;
        ASSERT_NE(next.m_services, nullptr);
        Aim(next, other, &documentData);
        next.Import(path.c_str(), nullptr);
        EXPECT_EQ(g_reads, 2);
        EXPECT_EQ(other->GetChildCount(), 1);
    }
    other->Release();

    // Once removed, later starts leave it out.
    RemoveStartupPlugIn(TrianglePlugIn);
    StartFramework();
    EXPECT_EQ(FindFileType(path.c_str()), nullptr);
}

} // namespace
