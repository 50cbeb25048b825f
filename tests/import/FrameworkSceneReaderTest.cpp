// Reading files into scenes through test reader plug-ins: the probe, created and given scenes, reads
// that yield nothing, the notices and client events of a load, and merging into an existing scene.

#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"
#include "import/framework/TReader.h"
#include "import/framework/TSCENE3D.h"

#include "tests/import/FrameworkTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Both ids are registered with the same reader and differ in extension and description, so a
// scene's typeId and description show which of the two a read settled on.
constexpr int32_t kTestType = 610;
constexpr int32_t kProbedType = 611;

// Filled by TestCallback in order of arrival and emptied by SetUp, so a test can compare the whole
// sequence. Only notices 9, 10 and 14 are kept.
std::vector<int32_t> g_events; // plug-in notices
// Stays empty unless the text read contains 'N', because only that letter installs ClientNotify on
// the scene.
std::vector<int32_t> g_clientEvents;
std::vector<intptr_t> g_values; // the values of notice 14
int32_t g_readerCalls = 0;
// ClientNotify returns this for each event, so a test that sets it to 0 plays a client that
// declines.
int32_t g_clientAnswer = 1;
// SetUp does not reset this one; a test that relies on it has to clear it first.
std::string g_fileNameDuringRead;

int32_t ClientNotify(TSCENE3D*, int32_t event, intptr_t, intptr_t, float*) {
    g_clientEvents.push_back(event);
    return g_clientAnswer;
}

// The file's text says what to make: 'O' an object of one triangle, 'L' a light, 'N' the client
// callback; "PROBE" at the start makes the identify command answer the probed type.
int32_t TestReader(e3_STREAM* stream, e3_SCENE* scene, intptr_t, int32_t command) {
    // Only command 1 is a read. Other commands must not raise g_readerCalls, which tests use to
    // tell whether a read took place.
    if (command != 1)
        return 0;
    ++g_readerCalls;
    // The zeroed buffer and the byte held back keep the text terminated: at most 63 characters are
    // read, and the loop below stops at the first zero.
    char text[64] = {};
    stream->Read(text, sizeof text - 1);
    // Letters without a branch are skipped, but the 'O' inside "PROBE" counts: scanned from the
    // start, "PROBEO" makes two objects.
    for (const char* c = text; *c; ++c) {
        if (*c == 'O') {
            e3_OBJECT* o = scene->CreateObject();
            o->SetVertexCount(3, 0);
            // Vertices are written directly through the concrete type, after the count has made
            // room for them. Vertex 0 is left at its zeroed value, giving the triangle (0,0,0),
            // (1,0,0), (0,1,0).
            auto* v = static_cast<TOBJ3D*>(o)->vertices;
            v[1].x = 1;
            v[2].y = 1;
            o->SetFaceCount(1, 0);
            FACEDATA3D* f = o->GetFace(0);
            f->index[0] = 0;
            f->index[1] = 1;
            f->index[2] = 2;
        } else if (*c == 'L') {
            scene->CreateLight();
        } else if (*c == 'N') {
            scene->SetProperty(4, reinterpret_cast<intptr_t>(&ClientNotify));
        } else if (*c == 'M') {
            scene->CreateMaterial();
        } else if (*c == 'F') {
            // The name has to be copied here, inside the read, because it is expected to be empty
            // again once the read has returned.
            g_fileNameDuringRead = CurrentReadFileName();
        }
    }
    return 0;
}

intptr_t TestCallback(int32_t command, intptr_t argument, intptr_t value) {
    if (command == kE3Identify) {
        auto* stream = reinterpret_cast<e3_STREAM*>(argument);
        // Five bytes go into six zeroed ones, so strcmp finds a terminator. A file shorter than
        // five bytes, or a null stream, is answered with 0.
        char head[6] = {};
        if (stream && stream->Read(head, 5) == 5 && std::strcmp(head, "PROBE") == 0)
            return kProbedType;
        return 0;
    }
    if (command == 14)
        g_values.push_back(value);
    if (command == 9 || command == 10 || command == 14)
        g_events.push_back(command);
    return 0;
}

class SceneReading : public ::testing::Test {
protected:
    void SetUp() override {
        // Stopping first gives each test a newly started framework, even if one was still running.
        StopFramework();
        m_api = StartFramework();
        ASSERT_NE(m_api, nullptr);
        for (int32_t type : {kTestType, kProbedType}) {
            E3_REGISTRATION record;
            record.extension = type == kTestType ? "tst" : "prb";
            record.description = type == kTestType ? "Test scene" : "Probed scene";
            record.typeId = type;
            record.flags = 0x9;
            record.reader = TestReader;
            // Registration answers with the type's own id, so any other value fails the set-up.
            ASSERT_EQ(m_api->RegisterFileType(&record), type);
        }
        m_api->AddCallback(TestCallback);
        // Cleared after registering and adding the callback, so nothing recorded during set-up
        // reaches a test's expectations.
        g_events.clear();
        g_clientEvents.clear();
        g_values.clear();
        g_readerCalls = 0;
        g_clientAnswer = 1;
    }
    void TearDown() override { StopFramework(); }

    // The file is called scene.tst whatever the type, so the type comes from the argument and not
    // from the extension. A null *scene asks for a new scene, which the caller then deletes;
    // otherwise the given one is filled.
    int32_t Read(const std::string& text, TSCENE3D** scene, int32_t mode, int32_t type = kTestType) {
        TDOSStream stream(m_folder.Write("scene.tst", text).c_str(), 0);
        return ReadSceneFile(&stream, type, scene, mode);
    }

    E3_API* m_api = nullptr;
    FrameworkTestFolder m_folder{"scene-reader"};
};

TEST_F(SceneReading, CreatedSceneIsFinishedAndAnnounced) {
    TSCENE3D* scene = nullptr;
    ASSERT_EQ(Read("OLN", &scene, 0), 0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->objects->count, 1);
    EXPECT_EQ(scene->typeId, kTestType);
    EXPECT_EQ(scene->fileType, FindTypeById(kTestType));
    EXPECT_STREQ(scene->description, "Test scene");
    EXPECT_NE(std::string(scene->sourceName).find("scene.tst"), std::string::npos);
    EXPECT_EQ(static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(scene->objects->At(0)))->node.attached, 1);
    // Notice 14 comes before 9, and its value is 0 for a scene the read created. A scene supplied
    // by the caller gives 1 and no notice 9.
    EXPECT_EQ(g_events, (std::vector<int32_t>{14, 9}));
    EXPECT_EQ(g_values, (std::vector<intptr_t>{0}));
    EXPECT_EQ(g_clientEvents, (std::vector<int32_t>{3, 2}));
    delete scene;
    // Deleting the scene is itself a client event, so the callback must still be callable at that
    // point.
    EXPECT_EQ(g_clientEvents.back(), 100);

    // A client that declines event 3 hears no event 2.
    g_clientAnswer = 0;
    // Drops the 3, 2 and 100 of the first scene, which would otherwise stand in front of the
    // single 3 expected here.
    g_clientEvents.clear();
    scene = nullptr;
    ASSERT_EQ(Read("ON", &scene, 0), 0);
    EXPECT_EQ(g_clientEvents, (std::vector<int32_t>{3}));
    delete scene;
}

TEST_F(SceneReading, ReadsThatYieldNothingOrCannotRun) {
    TSCENE3D* scene = nullptr;
    // A material alone does not count as content: the reader runs, yet the answer is 1 and the
    // pointer stays null.
    EXPECT_EQ(Read("M", &scene, 0), 1);
    EXPECT_EQ(scene, nullptr);
    EXPECT_EQ(g_readerCalls, 1);
    // The scene made for the read is deleted unannounced as loaded.
    EXPECT_EQ(g_events, (std::vector<int32_t>{10}));
    // An unknown type and a built-in type without a reader read nothing.
    EXPECT_EQ(Read("O", &scene, 0, 4242), 1);
    EXPECT_EQ(Read("O", &scene, 0, 100), 1);
    EXPECT_EQ(scene, nullptr);
    EXPECT_EQ(g_readerCalls, 1);
}

TEST_F(SceneReading, GivenSceneAndSkippedProcessing) {
    // This scene lives on the stack, so the read must neither replace the pointer nor delete what
    // it points to.
    TSCENE3D given;
    TSCENE3D* scene = &given;
    ASSERT_EQ(Read("L", &scene, 0), 0);
    EXPECT_EQ(scene, &given);
    EXPECT_EQ(g_events, (std::vector<int32_t>{14}));
    EXPECT_EQ(g_values, (std::vector<intptr_t>{1}));
    EXPECT_EQ(static_cast<LIGHT3D*>(static_cast<e3_GENERIC*>(given.lights->At(0)))->node.attached, 1);

    g_events.clear();
    TSCENE3D* created = nullptr;
    // Without processing the scene is still handed back, but its object stays unattached and no
    // notice is sent.
    ASSERT_EQ(Read("O", &created, kReadNoProcessing), 0);
    EXPECT_TRUE(g_events.empty());
    EXPECT_EQ(static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(created->objects->At(0)))->node.attached, 0);
    delete created;
}

TEST_F(SceneReading, ProbeReplacesTheTypeOnlyWhenAsked) {
    TSCENE3D* scene = nullptr;
    // The call asks for kTestType; the file's first five bytes make TestCallback answer
    // kProbedType, which takes its place.
    ASSERT_EQ(Read("PROBEO", &scene, kReadProbe), 0);
    EXPECT_EQ(scene->typeId, kProbedType);
    EXPECT_STREQ(scene->description, "Probed scene");
    delete scene;
    scene = nullptr;
    ASSERT_EQ(Read("PROBEO", &scene, 0), 0);
    EXPECT_EQ(scene->typeId, kTestType);
    delete scene;
}

TEST_F(SceneReading, MergingKeepsOrGroupsTheSceneObjects) {
    std::string two = m_folder.Write("two.tst", "OO");
    std::string one = m_folder.Write("one.tst", "OM");
    std::string none = m_folder.Write("none.tst", "M");
    auto objectAt = [](TSCENE3D& s, int32_t i) {
        return static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(s.objects->At(i)));
    };
    {
        TSCENE3D scene;
        e3_OBJECT* own = scene.CreateObject();
        e3_MATERIAL* ownMaterial = scene.CreateMaterial();
        // With 0x8 the scene's own object keeps index 0, the two read follow at 1 and 2, and the
        // answer is the first new one. With neither 0x1 nor 0x2 they get no parent.
        auto* result = reinterpret_cast<e3_GENERIC*>(scene.ImportFile(two.c_str(), 0x8, 0));
        ASSERT_EQ(scene.objects->count, 3);
        EXPECT_EQ(scene.objects->At(0), static_cast<e3_GENERIC*>(own));
        EXPECT_EQ(result, scene.objects->At(1));
        EXPECT_EQ(scene.materials->At(1), static_cast<e3_GENERIC*>(ownMaterial));
        EXPECT_EQ(objectAt(scene, 2)->node.parent, nullptr);
        EXPECT_EQ(scene.options & kOptionImporting, 0u);
    }
    {
        // 0x10 also sets the default material apart and reads with a fresh one; the saved
        // materials go back to the front.
        TSCENE3D scene;
        // Remembered before the import, because scene.defaultMaterial points to another material
        // afterwards.
        MATERIAL3D* oldDefault = scene.defaultMaterial;
        scene.ImportFile(one.c_str(), 0x18, 0);
        EXPECT_NE(scene.defaultMaterial, oldDefault);
        EXPECT_EQ(scene.materials->At(0), static_cast<e3_GENERIC*>(oldDefault));
        EXPECT_EQ(scene.materials->At(1), static_cast<e3_GENERIC*>(scene.defaultMaterial));
        // Three materials: the old default, the fresh default and the one 'M' makes. The last also
        // gets a map folder.
        EXPECT_EQ(scene.materials->count, 3);
        EXPECT_NE(AsMaterial(static_cast<e3_MATERIAL*>(static_cast<e3_GENERIC*>(scene.materials->At(2))))
                      ->mapFolder,
                  nullptr);
    }
    {
        // 0x2 with two new objects makes a group object; both hang below it.
        TSCENE3D scene;
        auto* group = reinterpret_cast<e3_GENERIC*>(scene.ImportFile(two.c_str(), 0x2, 0));
        ASSERT_EQ(scene.objects->count, 3);
        EXPECT_EQ(group, scene.objects->At(2));
        EXPECT_EQ(objectAt(scene, 0)->node.parent, static_cast<e3_NODE*>(objectAt(scene, 2)));
        EXPECT_EQ(objectAt(scene, 1)->node.parent, static_cast<e3_NODE*>(objectAt(scene, 2)));
        // The group's node carries bit 0x2, which FinishLoad also leaves on a dummy that has a
        // child.
        EXPECT_EQ(objectAt(scene, 2)->node.flags & 0x2u, 0x2u);
    }
    {
        // 0x1 hangs the later new objects below the first.
        TSCENE3D scene;
        auto* first = reinterpret_cast<e3_GENERIC*>(scene.ImportFile(two.c_str(), 0x1, 0));
        ASSERT_EQ(scene.objects->count, 2);
        EXPECT_EQ(first, scene.objects->At(0));
        EXPECT_EQ(objectAt(scene, 1)->node.parent, static_cast<e3_NODE*>(objectAt(scene, 0)));
        // One object with 0x1 and 0x2 still gets a group.
        auto* group = reinterpret_cast<e3_GENERIC*>(scene.ImportFile(one.c_str(), 0x3, 0));
        ASSERT_EQ(scene.objects->count, 4);
        EXPECT_EQ(group, scene.objects->At(3));
        EXPECT_EQ(scene.ImportFile(none.c_str(), 0, 0), 0);
    }
}

} // namespace

TEST_F(SceneReading, AReadEmptiesThePathTextAndNamesItsFileWhileItRuns) {
    // Text is put there beforehand so that finding it empty afterwards shows that the read cleared
    // it.
    SetReaderPathText("left from before");
    g_fileNameDuringRead.clear();
    TSCENE3D* scene = nullptr;
    // The 'O' is needed as well as the 'F', since a read that makes no object or light answers 1.
    ASSERT_EQ(Read("OF", &scene, 0), 0);
    EXPECT_STREQ(ReaderPathText(), "");
    EXPECT_NE(g_fileNameDuringRead.find("scene.tst"), std::string::npos);
    EXPECT_STREQ(CurrentReadFileName(), "");
    delete scene;
}
