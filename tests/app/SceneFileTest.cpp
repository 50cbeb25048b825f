// The scene document file: version 8 written and read back byte for byte, the layouts of versions 1
// to 8 read with their repairs, the compound-file form, damaged and hostile files, and saves that fail.

#include "app/CAppDoc.h"
#include "app/SceneFileRecords.h"
#include "export/CExportData.h"
#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "geometry/CSphereObject.h"
#include "platform/CompoundFile.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"
#include "tests/app/AppDocTestSupport.h"
#include "tests/app/SceneFileTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/FileFaults.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kalvotest;
using namespace scenefiletest;
namespace fs = std::filesystem;

namespace {

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// A load failure's text for the file.
std::string FailureText(unsigned id, const std::string& path) {
    // The loaded text is itself the format string, and its %s takes the path. A message expected
    // in full therefore has to be built with the path exactly as the document was given it.
    KTString text;
    text.Format(Text(id).GetString(), path.c_str());
    return text.GetString();
}

// What a load failure's text says after the file's name.
std::string Reason(unsigned id) {
    const std::string text = Text(id).GetString();
    // The text is cut just behind its first "%s", so "X %s Y" gives " Y". A text with no
    // placeholder comes back whole. The result suits ExpectContaining, where the caller has no
    // file name to put in.
    const size_t name = text.find("%s");
    return name == std::string::npos ? text : text.substr(name + 2);
}

// Files older than version 8 rename: the scene's copies of the default material take numbered names.
void ExpectRenamingBox(guitest::MessageBoxScript& boxes, uint32_t version) {
    // For version 7 this scripts one information box. From kVersion on it scripts nothing, so
    // tests can call it for each version they loop over without a branch of their own.
    if (version < scenefile::kVersion)
        boxes.ExpectContaining("may have been renamed",
                               platform::kMessageOk | platform::kMessageIconInformation, platform::kAnswerOk);
}

// A seed of the scene file's fuzz target (fuzz/corpus/scenefile/): the form byte (0 plain, 1 compound),
// then the file.
void SaveSeed(const std::string& name, uint8_t form, const std::string& file) {
    // Seeds go to the build tree's output folder, not to the corpus folder itself. Opening with
    // trunc makes a repeated run replace a seed instead of growing it.
    const fs::path seeds = fs::path(KALVO_BINARY_DIR) / "test-output" / "scenefile" / "seeds";
    fs::create_directories(seeds);
    std::ofstream out(seeds / name, std::ios::binary | std::ios::trunc);
    out.put(char(form));
    out.write(file.data(), std::streamsize(file.size()));
}

// Gives each test its own temporary folder and puts the animation frame rate and time unit back
// afterwards. Both are program-wide: opening a document sets the frame rate to the file's, and
// some tests set the two themselves, so without the restore one test's values would reach the
// next.
class SceneFileTest : public doctest::StartedProgram {
protected:
    void SetUp() override {
        // The base class starts the program first, so the rate and unit remembered below are those
        // of the started program. TearDown runs in the opposite order and stops the program last.
        StartedProgram::SetUp();
        m_folder = MakeTemporaryFolder("kalvo-scenefile");
        m_rate = GetAnimationFrameRate();
        m_seconds = IsAnimationTimeInSeconds();
    }
    void TearDown() override {
        SetAnimationFrameRate(m_rate);
        SetAnimationTimeInSeconds(m_seconds);
        std::error_code ec;
        // Owner rights are added back to the folder before it is removed, since a folder without
        // write permission would keep its entries. Both calls report into ec, so a failed clean-up
        // neither throws nor fails the test.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_folder, ec);
        StartedProgram::TearDown();
    }
    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }
    // Returns the full path so that the call can stand directly inside Open().
    std::string WriteFile(const std::string& name, const Bytes& bytes) const {
        const std::string path = PathOf(name);
        WriteBytes(path, bytes);
        return path;
    }
    // Opens the file in a new document: the document when it opened, else null.
    CAppDoc* Open(const std::string& path) {
        // Each call makes a fresh document, so nothing carries over from one opened earlier in the
        // test. After a refusal the caller gets only null. Tests that look at the scene after a
        // failed open therefore make the document themselves and call OnOpenDocument directly.
        CAppDoc* doc = NewDocument();
        return doc->OnOpenDocument(wxString::FromUTF8(path)) ? doc : nullptr;
    }

    fs::path m_folder;
    // These initial values are placeholders; SetUp overwrites both before a test body runs.
    uint32_t m_rate = 10;
    bool m_seconds = false;
};

// --- Version 8 as written

TEST_F(SceneFileTest, FileStartsWithMagicVersionAndFormatWordAndKeepsTheRecordOrder) {
    CAppDoc* doc = NewDocument();
    FillDocument(*doc, 0);
    // The export settings with their defaults, as the document hands them out.
    doc->GetExportData();
    // Read before the save, so the flags word in the file is compared with what the document held
    // going in.
    const uint32_t flags = doc->GetFlags();
    const Bytes file = SaveScene(*doc);
    // Three words of four bytes, low byte first: the magic, the version (08 00 00 00 is 8) and the
    // format word. The first record therefore starts at offset 12.
    const Bytes head = {0x51, 0x33, 0x44, 0x46, 0x08, 0, 0, 0, 0, 0, 0x06, 0};
    // This has to stop the test, because the iterator ranges below would run past the end of a
    // shorter file.
    ASSERT_GE(file.size(), head.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), head);
    // The records at the offsets their own writers' sizes give.
    const Bytes animation = Store([&](KTArchive& ar) { doc->GetAnimationParameters().Serialize(ar); });
    ASSERT_EQ(animation.size(), 44u);
    EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 56), animation);
    const Bytes exportData = Store([&](KTArchive& ar) { doc->GetExportData().Serialize(ar); });
    EXPECT_EQ(Bytes(file.begin() + 56, file.begin() + 56 + long(exportData.size())), exportData);
    // The export record has no fixed size, so each offset from here on is computed: 12 + 44 = 56,
    // plus the export record's length, then 48 more for the extent.
    const size_t extentAt = 56 + exportData.size();
    CExtentObject extent = doc->GetExtent();
    const Bytes extentBytes = Store([&](KTArchive& ar) { extent.Serialize(ar); });
    ASSERT_EQ(extentBytes.size(), 48u);
    EXPECT_EQ(Bytes(file.begin() + long(extentAt), file.begin() + long(extentAt) + 48), extentBytes);
    const size_t flagsAt = extentAt + 48;
    // The loose fields take 32 bytes in this order: flags (4), nudge step (8), opening time (8),
    // view options (4), view layout (4) and maximised view (4). That gives the offsets 0, 4, 12,
    // 20, 24 and 28, and the 32 at which the scene record starts.
    EXPECT_EQ(Word(file, flagsAt), flags);
    EXPECT_EQ(Double(file, flagsAt + 4), doc->GetNudgeStep());
    EXPECT_EQ(Double(file, flagsAt + 12), doc->GetOpeningTime());
    EXPECT_EQ(Word(file, flagsAt + 20), doc->GetViewOptions());
    EXPECT_EQ(Word(file, flagsAt + 24), uint32_t(doc->GetViewLayout()));
    // Read back as signed, because -1 stands for no maximised view and is stored as 0xFFFFFFFF.
    EXPECT_EQ(int32_t(Word(file, flagsAt + 28)), doc->GetMaximizedView());
    // The scene record follows, written by the scene itself.
    const Bytes scene = Store([&](KTArchive& ar) { doc->GetScene()->Serialize(ar); });
    // The range runs to the end of the file, so bytes behind the scene record would be part of the
    // comparison too. FirstDifference gives -1 when it finds no difference.
    EXPECT_EQ(FirstDifference(Bytes(file.begin() + long(flagsAt) + 32, file.end()), scene), -1);
    EXPECT_EQ(doc->GetFormatWord(), scenefile::kFormatWord);
}

// Saves each sample document, opens the file in a second document and saves that again. Equal
// bytes mean that whatever the writer stores is also restored by the reader. A value lost on the
// way in would show up as a difference in the second file, located by FirstDifference.
TEST_F(SceneFileTest, DocumentsSavedOpenedAndSavedAgainGiveTheSameBytes) {
    for (int kind = 0; kind < kSampleDocumentCount; ++kind) {
        SCOPED_TRACE(SampleDocumentName(kind));
        CAppDoc* doc = NewDocument();
        FillDocument(*doc, kind);
        const std::string path = PathOf("sample.q3d");
        ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(path)));
        const std::string first = FileBytes(path);
        SaveSeed("plain-" + std::to_string(kind), 0, first);
        CAppDoc* opened = Open(path);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(opened->GetViewLayout(), doc->GetViewLayout());
        EXPECT_EQ(opened->GetMaximizedView(), doc->GetMaximizedView());
        // Opening a document makes its frame rate the program's.
        EXPECT_EQ(GetAnimationFrameRate(), opened->GetAnimationParameters().framesPerSecond);
        const std::string again = PathOf("again.q3d");
        ASSERT_TRUE(opened->OnSaveDocument(wxString::FromUTF8(again)));
        EXPECT_EQ(FirstDifference(FileBytes(again), first), -1);
        EXPECT_FALSE(opened->IsModified());
        // kFlagChanged is separate from the modified state: it is set here although IsModified()
        // is false.
        EXPECT_TRUE(opened->GetFlags() & CAppDoc::kFlagChanged);
    }
}

// --- The layouts of versions 1 to 8

TEST_F(SceneFileTest, EveryStoredVersionOpensWithTheValuesItHolds) {
    // Sixteen files in all: each of the eight versions with the magic in front and without it,
    // since the reader takes both forms.
    for (uint32_t version = 1; version <= 8; ++version) {
        for (bool magic : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "version " << version << (magic ? " with" : " without") << " the magic");
            OldLayout layout;
            layout.version = version;
            layout.magic = magic;
            // A key where the stored length ends, so that the length the time line keeps is the stored one.
            layout.keyTime = layout.length;
            const Bytes file = layout.Build();
            const std::string path = WriteFile("old.q3d", file);
            // Four seeds come from this loop: version-7, version-7-bare, version-8 and
            // version-8-bare.
            if (version >= 7)
                SaveSeed("version-" + std::to_string(version) + (magic ? "" : "-bare"), 0,
                         std::string(file.begin(), file.end()));
            guitest::MessageBoxScript boxes;
            ExpectRenamingBox(boxes, version);
            CAppDoc* doc = Open(path);
            ASSERT_NE(doc, nullptr);
            EXPECT_EQ(doc->GetAnimationParameters().framesPerSecond, layout.framesPerSecond);
            EXPECT_EQ(doc->GetAnimationParameters().length, layout.length);
            EXPECT_EQ(doc->GetExtent().GetWidth(), layout.extentWidth);
            EXPECT_EQ(doc->GetNudgeStep(), layout.nudgeStep);
            EXPECT_EQ(doc->GetOpeningTime(), layout.openingTime);
            // The opened document's current time starts at the stored opening time.
            EXPECT_EQ(doc->GetTime(), layout.openingTime);
            EXPECT_EQ(doc->GetViewOptions(), layout.viewOptions);
            EXPECT_EQ(doc->GetFormatWord(), layout.formatWord);
            // One common bit is enough here. The words cannot be compared whole, because opening
            // also sets kFlagChanged.
            EXPECT_TRUE(doc->GetFlags() & layout.documentFlags);
            // The view layout and maximised view are compared from version 5 on only.
            if (version >= 5) {
                EXPECT_EQ(doc->GetViewLayout(), int(layout.viewLayout));
                // Version 5 keeps no maximised view unless its layout was 0.
                EXPECT_EQ(doc->GetMaximizedView(), version == 5 ? -1 : layout.maximizedView);
            }
            ASSERT_NE(doc->GetScene()->FindChild("Box A", false), nullptr);
            EXPECT_EQ(GetAnimationFrameRate(), layout.framesPerSecond);
            // Reading an old layout and renaming its objects does not count as a change by the
            // user, so the document opens unmodified.
            EXPECT_FALSE(doc->IsModified());
            EXPECT_TRUE(doc->GetFlags() & CAppDoc::kFlagChanged);
            EXPECT_EQ(doc->GetMode(), CAppDoc::kModeSceneViews);
        }
    }
}

// A stored layout of 0 is repaired to 1, and in this one case version 5 keeps its maximised view.
// The 2 stored here comes back as 2, where the test above gets -1 for a version 5 file.
TEST_F(SceneFileTest, VersionFiveWithLayoutZeroOpensWithLayoutOne) {
    OldLayout layout;
    layout.version = 5;
    layout.viewLayout = 0;
    layout.maximizedView = 2;
    guitest::MessageBoxScript boxes;
    ExpectRenamingBox(boxes, 5);
    CAppDoc* doc = Open(WriteFile("five.q3d", layout.Build()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetViewLayout(), 1);
    EXPECT_EQ(doc->GetMaximizedView(), 2);
}

TEST_F(SceneFileTest, RepeatedNamesOfAnOlderFileShowTheRenamingBoxOnceAndNeverForVersionEight) {
    // The same repeated name is stored under both versions. Version 7 gives one of the two objects
    // the numbered name "Box A01" and reports it in one box; version 8 keeps the repeat as stored
    // and shows nothing.
    for (uint32_t version : {7u, 8u}) {
        SCOPED_TRACE(version);
        OldLayout layout;
        layout.version = version;
        layout.repeatName = true;
        guitest::MessageBoxScript boxes;
        ExpectRenamingBox(boxes, version);
        CAppDoc* doc = Open(WriteFile("names.q3d", layout.Build()));
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(boxes.Shown().size(), version < 8 ? 1u : 0u);
        const bool renamed = doc->GetScene()->FindChild("Box A01", false) != nullptr;
        EXPECT_EQ(renamed, version < 8);
    }
}

// The objects below the node depth first in tree order, as the renaming of older files walks them.
void CollectTree(C3DObject* node, std::vector<C3DObject*>& out) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
        C3DObject* child = node->GetChildAt(i);
        // The parent is recorded before its children are visited. This order matters, because the
        // expected names depend on which object is renamed first.
        out.push_back(child);
        CollectTree(child, out);
    }
}

// Older files give each object, in tree order, the first free name of its own or default name, each
// looked up in the whole tree as it stands: the names must be those of that pass made object by object
// on the same tree opened as it was stored.
TEST_F(SceneFileTest, OlderFilesRenameRepeatedAndNestedNamesInTreeOrder) {
    // Builds a cube under any parent. Those directly below the scene go through AddNamed. Nested
    // ones are named and attached by hand, with the description set equal to the name so that both
    // can be followed through the renaming.
    auto cube = [](C3DObject* parent, CSceneObject* scene, const char* name) -> C3DObject* {
        auto* object = new CCubeObject;
        object->Regenerate();
        if (parent == scene)
            return AddNamed(scene, object, name);
        object->EnableUndo();
        object->SetName(name);
        object->SetDescription(name);
        parent->AddChild(object);
        return object;
    };
    // The populate function fills the scene of the file being built. It is used for both builds of
    // a case, so the version 8 and version 7 files hold the same tree. The lambdas below capture
    // cube by reference and so must not outlive this test body.
    struct Case {
        const char* name;
        std::function<void(CSceneObject*)> populate;
    };
    const Case cases[] = {
        {"repeated, numbered and nested",
         [&](CSceneObject* scene) {
             cube(scene, scene, "Box A");
             cube(scene, scene, "Box A01");
             C3DObject* group = cube(scene, scene, "Group");
             cube(group, scene, "Box A");
             C3DObject* inner = cube(group, scene, "Group");
             cube(inner, scene, "Box A");
             cube(inner, scene, "");
             cube(group, scene, "Box A02");
             cube(scene, scene, "");
             cube(scene, scene, "Box A");
             cube(scene, scene, "Group01");
         }},
        {"many repeats at several depths",
         [&](CSceneObject* scene) {
             const char* names[] = {"Box A", "Box A01", "Box A03", "Part", "Part01", "", "Group"};
             std::vector<C3DObject*> parents = {scene};
             // The tree is irregular but the same on each run. As 5 and 7 share no factor, (i * 5)
             // % 7 goes through all seven names in each seven steps, the empty one included. Each
             // fourth cube becomes a parent in turn. Cube 0 is "Box A" below the scene; cube 1
             // then finds two parents, 7 % 2 = 1 picks cube 0, and names[5] leaves it unnamed.
             for (unsigned i = 0; i < 90; ++i) {
                 C3DObject* parent = parents[(i * 7) % parents.size()];
                 C3DObject* made = cube(parent, scene, names[(i * 5) % 7]);
                 if (i % 4 == 0)
                     parents.push_back(made);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OldLayout layout;
        layout.populate = c.populate;
        guitest::MessageBoxScript boxes;
        // Opened before a box is scripted: this file keeps its names as stored and serves as the
        // tree on which the expected names are worked out.
        CAppDoc* stored = Open(WriteFile("stored.q3d", layout.Build()));
        ASSERT_NE(stored, nullptr);
        layout.version = 7;
        ExpectRenamingBox(boxes, layout.version);
        CAppDoc* renamed = Open(WriteFile("renamed.q3d", layout.Build()));
        ASSERT_NE(renamed, nullptr);
        // The script covers both opens, so the one box belongs to the version 7 file.
        EXPECT_EQ(boxes.Shown().size(), 1u);

        std::vector<C3DObject*> expected;
        std::vector<C3DObject*> got;
        CollectTree(stored->GetScene(), expected);
        CollectTree(renamed->GetScene(), got);
        ASSERT_EQ(got.size(), expected.size());
        // Repeats the renaming by hand on the stored tree. Each new name is set before the next
        // object is looked at, so later lookups see the names already given. Gathering the names
        // first and setting them afterwards would give other results.
        for (C3DObject* object : expected) {
            KTString name = object->GetName();
            // An unnamed object takes its type's default name from the string table. If that is
            // empty too, the object is left without a name.
            if (name.IsEmpty())
                name.LoadString(object->GetDefaultNameId());
            if (name.IsEmpty())
                continue;
            const KTString unique = stored->GetScene()->MakeUniqueName(name, object);
            // Compared with the object's present name and not with the local one. For an unnamed
            // object whose default name is free, unique equals name but not the empty GetName(),
            // so the default is still written to it.
            if (!(unique == object->GetName())) {
                object->SetDescription(unique);
                object->SetName(unique);
            }
        }
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_STREQ(got[i]->GetName().GetString(), expected[i]->GetName().GetString());
            EXPECT_STREQ(got[i]->GetDescription().GetString(), expected[i]->GetDescription().GetString());
        }
    }
}

TEST_F(SceneFileTest, OldFilesInTheOtherTimeUnitHaveTheirKeyTimesScaled) {
    for (uint32_t version : {1u, 4u, 6u}) {
        SCOPED_TRACE(version);
        // Set again for each version, because the open at the end of the previous round left the
        // program's frame rate at the file's 25.
        SetAnimationTimeInSeconds(false);
        SetAnimationFrameRate(10);
        OldLayout layout;
        layout.version = version;
        // The file differs from the program in both respects: 25 frames per second against 10, and
        // time in seconds against frames.
        layout.framesPerSecond = 25;
        layout.inSeconds = true;
        layout.keyTime = 20.0;
        guitest::MessageBoxScript boxes;
        ExpectRenamingBox(boxes, version);
        CAppDoc* doc = Open(WriteFile("unit.q3d", layout.Build()));
        ASSERT_NE(doc, nullptr);
        C3DObject* box = doc->GetScene()->FindChild("Box A", false);
        ASSERT_NE(box, nullptr);
        // The key at frame 20 scaled by f = 10 / 25: frame n lies at (n + 1) / F seconds, so it moves
        // to (20 + 1) f - 1.
        EXPECT_NEAR(box->GetAnimationEndTime(), (20.0 + 1.0) * 10.0 / 25.0 - 1.0, 1e-9);
        // The opened document takes the program's time unit, not the one stored in the file, and
        // that is why the keys had to be converted.
        EXPECT_FALSE(doc->GetAnimationParameters().IsTimeInSeconds());
        EXPECT_EQ(doc->GetAnimationParameters().IsTimeInSeconds(), IsAnimationTimeInSeconds());
        EXPECT_EQ(GetAnimationFrameRate(), 25u);
    }
}

// The file's frame rate is the divisor of the scale factor, so a stored 0 has no usable factor.
// The file still opens, and the key stays at frame 20 even though the time units differ.
TEST_F(SceneFileTest, AFrameRateOfZeroLeavesTheKeyTimesUnscaled) {
    SetAnimationTimeInSeconds(false);
    OldLayout layout;
    layout.version = 6;
    layout.framesPerSecond = 0;
    layout.inSeconds = true;
    layout.keyTime = 20.0;
    guitest::MessageBoxScript boxes;
    ExpectRenamingBox(boxes, 6);
    CAppDoc* doc = Open(WriteFile("zero.q3d", layout.Build()));
    ASSERT_NE(doc, nullptr);
    EXPECT_NEAR(doc->GetScene()->FindChild("Box A", false)->GetAnimationEndTime(), 20.0, 1e-9);
}

// --- Unknown versions and damaged files

TEST_F(SceneFileTest, UnknownVersionsShowTheVersionMessageAndEmptyTheScene) {
    // One value just below the known range of 1 to 8, one just above it, and the largest a version
    // word can hold.
    for (uint32_t version : {0u, 9u, 0xFFFFFFFFu}) {
        for (bool magic : {true, false}) {
            // Past the magic a version above 8 is a newer program's, and 0 a damaged file; without
            // it the file is no scene document.
            const unsigned message = !magic ? 501 : version == 0 ? 503 : 505;
            SCOPED_TRACE(::testing::Message() << version << (magic ? " with" : " without") << " the magic");
            OldLayout layout;
            layout.version = version;
            layout.magic = magic;
            const Bytes bytes = layout.Build();
            const std::string path = WriteFile("unknown.q3d", bytes);
            guitest::MessageBoxScript boxes;
            boxes.Expect(FailureText(message, path), platform::kMessageOk | platform::kMessageIconWarning,
                         platform::kAnswerOk);
            CAppDoc* doc = NewDocument();
            EXPECT_FALSE(doc->OnOpenDocument(wxString::FromUTF8(path)));
            EXPECT_EQ(doc->GetScene()->GetChildCount(), 0);
            // A refused open leaves the file on disk as it was, byte for byte.
            EXPECT_EQ(FirstDifference(FileBytes(path), std::string(bytes.begin(), bytes.end())), -1);
        }
    }
}

TEST_F(SceneFileTest, AFileCutAtAnyByteFailsWithTheDamageMessage) {
    CAppDoc* source = NewDocument();
    FillDocument(*source, 1);
    const Bytes whole = SaveScene(*source);
    // One document takes all the cut loads in turn, so each failed load must also leave it empty
    // and ready for the next one.
    CAppDoc* doc = NewDocument();
    // These loads work on bytes in memory, so only the part of the message behind the file name is
    // expected.
    const std::string expected = Reason(500);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining(expected, platform::kMessageOk | platform::kMessageIconWarning,
                               platform::kAnswerOk);
        const Bytes part(whole.begin(), whole.begin() + long(cut));
        // Cut inside a class name the archive finds no class (cause 7): the same message.
        const int cause = LoadScene(*doc, part);
        EXPECT_TRUE(cause == KTArchiveException::endOfFile || cause == KTArchiveException::badClass) << cause;
        EXPECT_EQ(doc->GetScene()->GetChildCount(), 0);
        // The loop runs once for each byte of the file; stopping at the first failure keeps one
        // fault from being reported for each later cut as well.
        if (HasFailure())
            break;
    }
    // Through the open: false, and the file as it was.
    for (size_t cut : {size_t(0), size_t(3), size_t(11), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        const Bytes part(whole.begin(), whole.begin() + long(cut));
        const std::string path = WriteFile("cut.q3d", part);
        guitest::MessageBoxScript boxes;
        boxes.Expect(FailureText(500, path), platform::kMessageOk | platform::kMessageIconWarning,
                     platform::kAnswerOk);
        EXPECT_EQ(Open(path), nullptr);
        EXPECT_EQ(FirstDifference(FileBytes(path), std::string(part.begin(), part.end())), -1);
    }
}

TEST_F(SceneFileTest, AMissingFileIsReportedThroughTheStoragePath) {
    const std::string path = PathOf("missing.q3d");
    guitest::MessageBoxScript boxes;
    KTString expected;
    expected.Format(Text(0xF101).GetString(), path.c_str());
    boxes.ExpectContaining(expected.GetString(), platform::kMessageOk | platform::kMessageIconWarning,
                           platform::kAnswerOk);
    EXPECT_EQ(Open(path), nullptr);
    // Trying to open the name must not create a file there.
    EXPECT_FALSE(fs::exists(path));
}

// --- The compound form

TEST_F(SceneFileTest, CompoundFilesOpenWithTheDocumentTheirContentsStreamHolds) {
    // Documents without animated cameras (those hand their animation to new cameras, below).
    for (int kind : {0, 2}) {
        CAppDoc* source = NewDocument();
        FillDocument(*source, kind);
        const std::string plain = PathOf("plain.q3d");
        ASSERT_TRUE(source->OnSaveDocument(wxString::FromUTF8(plain)));
        const std::string saved = FileBytes(plain);
        const Bytes archive(saved.begin(), saved.end());
        // Each document is wrapped twice: by the gsf library, and by the tests' own
        // CompoundFileBytes. The reader is thus not tested against one writer's layout alone.
        for (bool written : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << SampleDocumentName(kind) << (written ? ", by gsf" : ", laid out"));
            std::string path;
            if (written) {
                path = PathOf("gsf.q3d");
                ASSERT_TRUE(WriteCompoundWithGsf(m_folder, path, archive));
            } else {
                const Bytes compound = CompoundFileBytes(archive, CompoundOptions{});
                // Before the hand-laid file is used, its Contents stream is read back by a
                // separate reader. If this fails, the fault lies in the test's builder and not in
                // the document's reader.
                ASSERT_EQ(FirstDifference(OlefileStream(WriteFile("laid.ole", compound), "Contents"),
                                          std::string(archive.begin(), archive.end())),
                          -1);
                path = WriteFile("laid.q3d", compound);
                SaveSeed("compound-" + std::to_string(kind), 1,
                         std::string(compound.begin(), compound.end()));
            }
            const std::string before = FileBytes(path);
            CAppDoc* doc = Open(path);
            ASSERT_NE(doc, nullptr);
            const std::string again = PathOf("again.q3d");
            ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(again)));
            // Saving writes the plain form: the new file equals the bare archive that was wrapped,
            // without the compound container around it.
            EXPECT_EQ(FirstDifference(FileBytes(again), std::string(archive.begin(), archive.end())), -1);
            EXPECT_EQ(FirstDifference(FileBytes(path), before), -1);
            EXPECT_FALSE(doc->IsModified());
        }
    }
}

// An empty stream inside a compound file counts as an empty document and opens without a message.
// A plain file of no bytes is refused as damaged, as the test of cut files shows.
TEST_F(SceneFileTest, AnEmptyContentsStreamOpensAnEmptyDocument) {
    CompoundOptions options;
    const std::string path = WriteFile("empty.q3d", CompoundFileBytes(Bytes(), options));
    CAppDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetScene()->GetChildCount(), 0);
}

TEST_F(SceneFileTest, DamagedCompoundFilesAreRefusedWithTheirMessage) {
    CAppDoc* source = NewDocument();
    FillDocument(*source, 1);
    const Bytes archive = SaveScene(*source);
    // One way of damaging the container around a sound archive, with the text its message must
    // contain. The cases differ in that text: 501 where no Contents stream is found, 500 where the
    // stream is found but cannot be read through.
    struct Case {
        const char* what;
        CompoundOptions options;
        std::string message;
    };
    std::vector<Case> cases;
    {
        CompoundOptions o;
        o.withContents = false;
        cases.push_back({"without Contents", o, Reason(501)});
    }
    {
        CompoundOptions o;
        // The reader leaves out an entry whose size lies beyond the file: no Contents, then.
        o.statedSize = 0x7FFFFFF0;
        o.regular = true;
        cases.push_back({"a size beyond the file", o, Reason(501)});
    }
    {
        CompoundOptions o;
        o.regular = true;
        o.fatLoop = true;
        cases.push_back({"a loop in the allocation table", o, Reason(500)});
    }
    {
        CompoundOptions o;
        o.regular = true;
        o.startSector = 100000;
        cases.push_back({"a stream starting past the end", o, Reason(500)});
    }
    {
        CompoundOptions o;
        // A compound file's header takes 512 bytes, so 300 leaves it incomplete. The container
        // cannot be opened at all, and the message carries the system's text for EINVAL instead of
        // one from the string table.
        o.cutAt = 300;
        cases.push_back({"a cut header", o, std::strerror(EINVAL)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = CompoundFileBytes(archive, c.options);
        const std::string path = WriteFile("damaged.q3d", bytes);
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining(c.message, platform::kMessageOk | platform::kMessageIconWarning,
                               platform::kAnswerOk);
        // Made here and not through Open(), since the scene is looked at after the refusal.
        CAppDoc* doc = NewDocument();
        EXPECT_FALSE(doc->OnOpenDocument(wxString::FromUTF8(path)));
        EXPECT_EQ(doc->GetScene()->GetChildCount(), 0);
        EXPECT_EQ(FirstDifference(FileBytes(path), std::string(bytes.begin(), bytes.end())), -1);
    }
}

TEST_F(SceneFileTest, AnimatedCamerasOfACompoundFileHandTheirAnimationToNewCameras) {
    CAppDoc* source = NewDocument();
    FillDocument(*source, 1);
    CSceneObject* scene = source->GetScene();
    const int cameras = scene->GetCameraList()->GetCount();
    ASSERT_GT(cameras, 0);
    const Bytes archive = SaveScene(*source);
    CAppDoc* doc = Open(WriteFile("cameras.q3d", CompoundFileBytes(archive, CompoundOptions{})));
    ASSERT_NE(doc, nullptr);
    C3DObjectList* list = doc->GetScene()->GetCameraList();
    // One camera more than was saved: the new camera is appended at the tail, while the old one
    // stays at the head. The new one has the same name and the animation, and the old one is left
    // without any. This is why the test above leaves out documents with animated cameras: saved
    // again, they would not give the same bytes.
    ASSERT_EQ(list->GetCount(), cameras + 1);
    auto* old = static_cast<C3DObject*>(list->GetHead());
    auto* added = static_cast<C3DObject*>(list->GetTail());
    EXPECT_EQ(added->GetName(), old->GetName());
    EXPECT_GT(added->GetAnimationEndTime(), 0.0);
    EXPECT_FALSE(old->HasAnimation());
}

// --- Saving

TEST_F(SceneFileTest, ASaveThatFailsAtAnyPointKeepsThePreviousFileAndTheDocumentModified) {
    CAppDoc* doc = NewDocument();
    FillDocument(*doc, 1);
    const std::string path = PathOf("kept.q3d");
    ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(path)));
    const std::string previous = FileBytes(path);
    const size_t size = previous.size();
    // The document changes, and each save is cut short further on.
    doc->SetNudgeStep(777);
    for (size_t cut : {size_t(0), size_t(1), size_t(12), size / 3, size / 2, size - 1}) {
        SCOPED_TRACE(cut);
        doc->Modify(true);
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining(path, platform::kMessageOk | platform::kMessageIconWarning,
                               platform::kAnswerOk);
        bool saved = true;
        {
            // The limit ends with this block, so the checks below and the reading of the files run
            // without it.
            FileSizeLimit limit(cut);
            saved = doc->OnSaveDocument(wxString::FromUTF8(path));
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(FirstDifference(FileBytes(path), previous), -1);
        // Nothing else may be left in the folder, such as a partly written file from the failed
        // save.
        EXPECT_EQ(FolderNames(m_folder.string()), std::vector<std::string>{"kept.q3d"});
        EXPECT_TRUE(doc->IsModified());
    }
}

// The limit is checked on both sides. One element too many, in vertices and then in triangles,
// refuses the save and keeps the previous file. A mesh holding exactly kMaxElements vertices is
// saved and read back.
TEST_F(SceneFileTest, AMeshPastWhatAMeshHoldsIsNotSavedAsAFileThatCannotOpen) {
    CAppDoc* doc = NewDocument();
    FillDocument(*doc, 1);
    const std::string path = PathOf("kept.q3d");
    ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(path)));
    const std::string previous = FileBytes(path);
    for (bool vertices : {true, false}) {
        SCOPED_TRACE(vertices ? "vertices" : "triangles");
        CMeshObject* mesh = nullptr;
        {
            KTUndoSuppressor suppress;
            mesh = new CMeshObject;
            mesh->EnableUndo();
            // The test's own reference keeps the mesh alive after it is taken out of the scene
            // below; the Release() there gives it up.
            mesh->AddRef();
            for (int i = 0; i < 3; ++i)
                mesh->AddVertex(CSVector(float(i), 0.0f, 0.0f));
            // One past the limit, so the triangle round fails by a single element. The vertex
            // round adds these to the three above.
            const int count = CMeshObject::kMaxElements + 1;
            for (int i = 0; i < count; ++i) {
                if (vertices)
                    mesh->AddVertex(CSVector(0.0f, float(i), 0.0f));
                else
                    mesh->AddTriangle();
            }
            AddNamed(doc->GetScene(), mesh, "Too Big");
        }
        doc->Modify(true);
        {
            guitest::MessageBoxScript boxes;
            // This message is expected whole and without a path, unlike those of the failed
            // writes.
            boxes.Expect(Text(504).GetString(), platform::kMessageOk | platform::kMessageIconWarning,
                         platform::kAnswerOk);
            EXPECT_FALSE(doc->OnSaveDocument(wxString::FromUTF8(path)));
        }
        EXPECT_EQ(FirstDifference(FileBytes(path), previous), -1);
        EXPECT_EQ(FolderNames(m_folder.string()), std::vector<std::string>{"kept.q3d"});
        EXPECT_TRUE(doc->IsModified());
        KTUndoSuppressor suppress;
        // The oversized mesh must leave the scene before the next round. Otherwise the triangle
        // round would still be refused because of the vertices, and the last save could not
        // succeed.
        doc->GetScene()->RemoveChild(mesh, 1);
        mesh->Release();
    }
    // Within what a mesh holds, it is saved and opens again.
    {
        KTUndoSuppressor suppress;
        auto* mesh = new CMeshObject;
        for (int i = 0; i < CMeshObject::kMaxElements; ++i)
            mesh->AddVertex(CSVector(float(i), 0.0f, 0.0f));
        AddNamed(doc->GetScene(), mesh, "Just Fits");
    }
    ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(path)));
    CAppDoc* reopened = Open(path);
    ASSERT_NE(reopened, nullptr);
    auto* fits = dynamic_cast<CMeshObject*>(reopened->GetScene()->FindChild("Just Fits", false));
    ASSERT_NE(fits, nullptr);
    // The limit is inclusive: a count equal to kMaxElements still opens.
    EXPECT_EQ(fits->GetVertexCount(), CMeshObject::kMaxElements);
}

TEST_F(SceneFileTest, SavingOntoAFullOrReadOnlyFileSystemKeepsThePreviousFile) {
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        const fs::path folder = m_folder / (readOnly ? "ro" : "full");
        fs::create_directories(folder);
        constexpr size_t kSize = 1 << 20;
        // Mounting depends on what the system lets the test process do, so the test is skipped
        // where it is refused.
        if (!MountSmallFileSystemHere(folder.string(), kSize))
            GTEST_SKIP() << "no small file system can be mounted here";
        const std::string path = (folder / "doc.q3d").string();
        // The earlier file has to be written first, as neither the full nor the read-only file
        // system would take it afterwards.
        WriteBytes(path, Bytes{1, 2, 3});
        if (readOnly)
            ASSERT_TRUE(RemountReadOnlyHere(folder.string(), kSize));
        else
            FillFileSystem(folder.string(), "filler");
        CAppDoc* doc = NewDocument();
        FillDocument(*doc, 1);
        doc->Modify(true);
        {
            guitest::MessageBoxScript boxes;
            boxes.ExpectContaining(path, platform::kMessageOk | platform::kMessageIconWarning,
                                   platform::kAnswerOk);
            EXPECT_FALSE(doc->OnSaveDocument(wxString::FromUTF8(path)));
        }
        EXPECT_EQ(FileBytes(path), std::string("\1\2\3", 3));
        std::vector<std::string> expected = {"doc.q3d"};
        // The filler file is the test's own and stays in the folder; beyond it and the document no
        // other name may appear.
        if (!readOnly)
            expected.push_back("filler");
        EXPECT_EQ(FolderNames(folder.string()), expected);
        EXPECT_TRUE(doc->IsModified());
        // Unmounted before the next round and before TearDown, which could not remove a folder
        // that is still a mount point.
        UnmountHere(folder.string());
    }
}

// The folder in the path does not exist. The save reports the path and fails, and does not create
// the folder to make room for the file.
TEST_F(SceneFileTest, AnUncreatableNameIsReportedAndRefused) {
    CAppDoc* doc = NewDocument();
    const std::string path = PathOf("no-such-folder/doc.q3d");
    guitest::MessageBoxScript boxes;
    boxes.ExpectContaining(path, platform::kMessageOk | platform::kMessageIconWarning, platform::kAnswerOk);
    EXPECT_FALSE(doc->OnSaveDocument(wxString::FromUTF8(path)));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SceneFileTest, SaveAsTakesThePathTitleAndRecentFileEntry) {
    CAppDoc* doc = NewDocument();
    FillDocument(*doc, 1);
    // The '#' is the first character at which the suggestion stops, so "Scene #1; draft" gives
    // "Scene " with its trailing space, and the extension follows that.
    doc->SetTitle("Scene #1; draft");
    const std::string path = PathOf("chosen.q3d");
    guitest::PromptScript prompts;
    prompts.AnswerFile({path});
    ASSERT_TRUE(doc->SaveAs());
    ASSERT_EQ(prompts.FileRequests().size(), 1u);
    // The suggested name: the title up to the first of # % ; / \, with the extension.
    EXPECT_EQ(prompts.FileRequests()[0].fileName, "Scene .q3d");
    EXPECT_EQ(prompts.FileRequests()[0].title, Text(0xF001).GetString());
    EXPECT_EQ(prompts.FileRequests()[0].kind, FilePromptKind::kSave);
    EXPECT_EQ(std::string(doc->GetPathName().GetString()), path);
    EXPECT_EQ(doc->GetTitle().utf8_string(), "chosen.q3d");
    EXPECT_EQ(doc->GetFileTitle(), KTString("chosen.q3d"));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(doc->IsModified());
    // Save then writes to that path without asking.
    doc->SetNudgeStep(321);
    ASSERT_TRUE(doc->Save());
    // Still the one request from SaveAs(): the document has a path now, so Save() asks for
    // nothing.
    EXPECT_EQ(prompts.FileRequests().size(), 1u);
    CAppDoc* opened = Open(path);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetNudgeStep(), 321);
}

// The document has no path yet and the prompt is cancelled, so SaveAs() returns false and the
// folder stays empty.
TEST_F(SceneFileTest, ACancelledSaveAsWritesNothing) {
    CAppDoc* doc = NewDocument();
    guitest::PromptScript prompts;
    prompts.CancelFile();
    EXPECT_FALSE(doc->SaveAs());
    EXPECT_TRUE(FolderNames(m_folder.string()).empty());
}

TEST_F(SceneFileTest, SaveAsOverAnExistingFileWhoseWriteFailsKeepsThatFile) {
    const std::string path = WriteFile("existing.q3d", Bytes{9, 8, 7, 6});
    CAppDoc* doc = NewDocument();
    FillDocument(*doc, 1);
    guitest::PromptScript prompts;
    prompts.AnswerFile({path});
    guitest::MessageBoxScript boxes;
    boxes.ExpectContaining(path, platform::kMessageOk | platform::kMessageIconWarning, platform::kAnswerOk);
    bool saved = true;
    {
        // Far below the size of the sample document, so the write breaks off partway.
        FileSizeLimit limit(100);
        saved = doc->SaveAs();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileBytes(path), std::string("\x09\x08\x07\x06", 4));
    EXPECT_EQ(FolderNames(m_folder.string()), std::vector<std::string>{"existing.q3d"});
    // The chosen path is not kept when its write fails. The document stays without one, as before
    // the call, and stays modified.
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
    EXPECT_TRUE(doc->IsModified());
}

// The save goes to the file behind the link. Replacing the link itself would leave target.q3d with
// its old single byte and turn link.q3d into an ordinary file.
TEST_F(SceneFileTest, SavingThroughASymbolicLinkReplacesTheFileItNames) {
    const std::string target = WriteFile("target.q3d", Bytes{1});
    const std::string link = PathOf("link.q3d");
    fs::create_symlink(target, link);
    CAppDoc* doc = NewDocument();
    FillDocument(*doc, 1);
    ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(link)));
    EXPECT_TRUE(fs::is_symlink(link));
    // Reading through the link gives the target's bytes, so this shows that the link still leads
    // to the same file. The size check below shows that the new document, not the old byte, is
    // what it holds.
    EXPECT_EQ(FirstDifference(FileBytes(target), FileBytes(link)), -1);
    EXPECT_GT(FileBytes(target).size(), 100u);
}

} // namespace
