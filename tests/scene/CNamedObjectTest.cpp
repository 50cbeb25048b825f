/*
 * Checks how a named object ties its name, description and file path together, in memory and on
 * disk. A path sets the description from the file name and marks the path as valid; a load then
 * replaces that description with the stored one and adds the loaded flag. Bare record files go
 * through SaveAs and EnsureLoaded, class-tagged ones through SaveToFile and LoadObjectFile, and
 * both kinds are compared byte for byte with records built by hand. The fixture supplies a
 * temporary folder and removes it after each test.
 */
#include "scene/CNamedObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace scenetest;
namespace fs = std::filesystem;

namespace {

class NamedObjectTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folders, which matters because TearDown deletes the whole tree and FailedSavesAndLoads
        // counts the entries.
        m_folder = fs::temp_directory_path() / ("kalvo-named-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        fs::remove_all(m_folder);
        UndoTest::TearDown();
    }
    KTString PathOf(const char* name) const { return KTString((m_folder / name).string().c_str()); }
    static Bytes ReadAll(const KTString& path) {
        // Binary mode keeps line-end bytes from being translated. A file that cannot be opened
        // gives an empty Bytes, not an error.
        std::ifstream in(path.GetString(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteAll(const KTString& path, const Bytes& bytes) {
        // Opening for output empties an existing file, so a second call on the same path replaces
        // the content. The stream closes on return, before the object under test opens the file.
        std::ofstream out(path.GetString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    fs::path m_folder;
};

// The record of a named object with the given name and description, as the file formats lay it out.
Bytes NamedRecord(const std::string& name, const std::string& description, uint32_t fileFlags) {
    // Three 32-bit words and a double come to 20 bytes before the name, and the first word is the
    // version a reader checks. The test that cuts a record short depends on this layout.
    return ByteWriter().U32(1).U32(1).U32(1).F64(0).Str(name).Str(description).U32(fileFlags).bytes();
}

} // namespace

TEST_F(NamedObjectTest, FilePathGivesTheDescription) {
    // The description is the text after the last slash, backslash or colon, up to the last dot:
    // lib/archive.v2.q3o gives archive.v2 and D:Gold gives Gold. When nothing is left, as with
    // .hidden, the path is refused.
    struct Case {
        const char* path;
        bool accepted;
        const char* description;
    } cases[] = {
        {"C:\\Lib\\Gold.q3o", true, "Gold"},
        {"D:Gold", true, "Gold"},
        {"Gold", true, "Gold"},
        {"/usr/share/kalvo/Materials/Brushed Steel.q3m", true, "Brushed Steel"},
        {"lib/archive.v2.q3o", true, "archive.v2"},
        {"Folder\\.hidden", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        CNamedObject o;
        // An accepted path goes in first, so that a refusal can be seen: the description must
        // still be "path", while the flag that path raised must be gone.
        o.SetFilePath("old/path.q3o");
        EXPECT_EQ(o.SetFilePath(c.path), c.accepted) << c.path;
        EXPECT_STREQ(o.GetDescription(), c.accepted ? c.description : "path") << c.path;
        EXPECT_EQ(o.GetFileFlags(), c.accepted ? CNamedObject::kFilePathValid : 0u) << c.path;
        if (c.accepted)
            EXPECT_STREQ(o.GetFilePath(), c.path);
        else if (*c.path)
            EXPECT_TRUE(o.GetFilePath().IsEmpty()) << c.path;
        else
            EXPECT_STREQ(o.GetFilePath(), "old/path.q3o"); // an empty text leaves the path
    }
}

TEST_F(NamedObjectTest, UndoOfNameAndDescription) {
    Held<CNamedObject> o;
    struct Recorder : KTChangeListener {
        std::vector<int> codes;
        void OnChange(KTChangeObject*, int code, void* data) override {
            codes.push_back(code);
            EXPECT_EQ(data, nullptr);
        }
    } recorder;
    o->AddChangeListener(&recorder);
    Step([&] { o->SetName("Box"); });
    Step([&] { o->SetDescription("A box"); });
    // Both in one step: these setters do not ask for merging, so both come back.
    Step([&] {
        o->SetName("Crate");
        o->SetDescription("A crate");
    });
    // Code 2501 reports the name and 2500 the description. The step with two setters still sends
    // one notice for each, so three steps give four codes.
    EXPECT_EQ(recorder.codes, (std::vector<int>{2501, 2500, 2501, 2500}));
    UndoManager::Undo();
    EXPECT_STREQ(o->GetName(), "Box");
    EXPECT_STREQ(o->GetDescription(), "A box");
    UndoManager::Undo();
    EXPECT_STREQ(o->GetDescription(), "");
    UndoManager::Redo();
    UndoManager::Redo();
    EXPECT_STREQ(o->GetName(), "Crate");
    EXPECT_STREQ(o->GetDescription(), "A crate");
    UndoManager::Undo();
    UndoManager::Undo();
    UndoManager::Undo();
    EXPECT_STREQ(o->GetName(), "");
    // The recorder is a local declared after o and so is destroyed before it; the listener has to
    // come off while its address is still good.
    o->RemoveChangeListener(&recorder);
}

TEST_F(NamedObjectTest, CopiesNeverTakeTheIdentifierName) {
    CNamedObject o;
    o.SetName("n");
    o.SetFilePath("x/Desc.q3o");
    o.SetIdentifierName("ident_1");
    CNamedObject copy(o);
    EXPECT_STREQ(copy.GetName(), "n");
    EXPECT_STREQ(copy.GetDescription(), "Desc");
    EXPECT_STREQ(copy.GetFilePath(), "x/Desc.q3o");
    EXPECT_EQ(copy.GetFileFlags(), 1u);
    EXPECT_TRUE(copy.GetIdentifierName().IsEmpty());
    CNamedObject assigned;
    assigned.SetIdentifierName("mine");
    assigned = o;
    EXPECT_STREQ(assigned.GetIdentifierName(), "mine");
    EXPECT_STREQ(assigned.GetName(), "n");
}

TEST_F(NamedObjectTest, RecordLayout) {
    CNamedObject o;
    o.SetName("Cube");
    o.SetDescription("Red cube");
    o.SetIdentifierName("never stored");
    Bytes stored = Store([&](KTArchive& ar) { o.Serialize(ar); });
    EXPECT_EQ(stored, NamedRecord("Cube", "Red cube", 0));

    CNamedObject back;
    ASSERT_EQ(Load(NamedRecord("A", "B", 3), [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_STREQ(back.GetName(), "A");
    EXPECT_STREQ(back.GetDescription(), "B");
    EXPECT_EQ(back.GetFileFlags(), 3u);
    EXPECT_EQ(Load(ByteWriter().U32(0).bytes(), [&](KTArchive& ar) { back.Serialize(ar); }),
              KTArchiveException::badSchema);
}

TEST_F(NamedObjectTest, BodyFilesSaveAndLoad) {
    CNamedObject o;
    o.SetName("Lamp");
    o.SetDescription("Desk lamp");
    const KTString path = PathOf("lamp.q3o");
    ASSERT_TRUE(o.SaveAs(path));
    EXPECT_STREQ(o.GetFilePath(), path);
    EXPECT_TRUE(o.GetFileFlags() & CNamedObject::kContentLoaded);
    // The body only: the record's version first, nothing after the record.
    EXPECT_EQ(ReadAll(path), NamedRecord("Lamp", "Desk lamp", 0));

    CNamedObject item;
    ASSERT_TRUE(item.SetFilePath(path));
    EXPECT_STREQ(item.GetDescription(), "lamp");
    item.EnsureLoaded();
    EXPECT_STREQ(item.GetName(), "Lamp");
    EXPECT_STREQ(item.GetDescription(), "Desk lamp");
    // The stored flags word is 0, yet the object ends with 3: the path flag, 1, is still set after
    // the load and the bit 2 has joined it.
    EXPECT_EQ(item.GetFileFlags(), 3u);

    // Loaded once, never read again.
    fs::remove(path.GetString());
    item.EnsureLoaded();
    EXPECT_STREQ(item.GetName(), "Lamp");
}

TEST_F(NamedObjectTest, FailedSavesAndLoads) {
    CNamedObject o;
    ASSERT_TRUE(o.SaveAs(PathOf("first.q3o")));
    EXPECT_FALSE(o.SaveAs(PathOf("no such folder/second.q3o")));
    EXPECT_STREQ(o.GetFilePath(), PathOf("first.q3o"));
    EXPECT_FALSE(o.SaveAs(""));
    EXPECT_STREQ(o.GetFilePath(), PathOf("first.q3o"));
    // The folder holds only the saved file: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);

    CNamedObject missing;
    missing.SetFilePath(PathOf("missing.q3o"));
    EXPECT_FALSE(missing.LoadFromFile(PathOf("missing.q3o")));
    // Setting the path raised the valid flag without looking for the file; the failed load takes
    // it down again.
    EXPECT_EQ(missing.GetFileFlags(), 0u);
    EXPECT_FALSE(missing.LoadFromFile(""));

    // A file cut short inside the record: no exception escapes, the object keeps what was read and
    // stays unloaded, so the next EnsureLoaded tries again.
    Bytes whole = NamedRecord("Shortened", "Never read", 0);
    const KTString cut = PathOf("cut.q3o");
    // After the 20 leading bytes, 33 leaves 13 for the name's length and its nine characters, so
    // the name is whole and the description is cut off.
    WriteAll(cut, Bytes(whole.begin(), whole.begin() + 33));
    CNamedObject partial;
    partial.SetFilePath(cut);
    partial.EnsureLoaded();
    EXPECT_STREQ(partial.GetName(), "Shortened");
    EXPECT_EQ(partial.GetFileFlags(), 0u);
    WriteAll(cut, whole);
    partial.EnsureLoaded();
    EXPECT_STREQ(partial.GetDescription(), "Never read");
}

TEST_F(NamedObjectTest, ClassTaggedObjectFiles) {
    CNamedObject o;
    o.SetName("Tagged");
    const KTString path = PathOf("tagged.q3o");
    ASSERT_TRUE(o.SaveToFile(path));
    ByteWriter expected;
    // The class tag with schema 1 comes before the same record a body file holds; LoadObjectFile
    // needs it to know which class to create.
    expected.NewClass("CNamedObject", 1).Append(NamedRecord("Tagged", "", 0));
    EXPECT_EQ(ReadAll(path), expected.bytes());

    KTObject* loaded = CNamedObject::LoadObjectFile(path);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsKindOf(KT_RUNTIME_CLASS(CNamedObject)));
    EXPECT_STREQ(static_cast<CNamedObject*>(loaded)->GetName(), "Tagged");
    EXPECT_STREQ(static_cast<CNamedObject*>(loaded)->GetFilePath(), path);
    delete loaded;

    EXPECT_EQ(CNamedObject::LoadObjectFile(PathOf("absent.q3o")), nullptr);
    EXPECT_EQ(CNamedObject::LoadObjectFile(""), nullptr);
    const KTString unknown = PathOf("unknown.q3o");
    WriteAll(unknown, ByteWriter().NewClass("CNoSuchClass", 1).bytes());
    EXPECT_EQ(CNamedObject::LoadObjectFile(unknown), nullptr);
}

TEST_F(NamedObjectTest, NameHelpers) {
    std::srand(7);
    KTString name = CNamedObject::MakeRandomName("Cube", 12, "");
    ASSERT_EQ(name.GetLength(), 12);
    EXPECT_STREQ(name.Left(4), "Cube");
    for (int i = 4; i < 12; ++i)
        EXPECT_TRUE(name[i] >= '0' && name[i] <= '9') << name.GetString();

    KTString cut = CNamedObject::MakeRandomName("abcdefghijklmnopqrst", 12, "");
    ASSERT_EQ(cut.GetLength(), 12);
    EXPECT_STREQ(cut.Left(7), "abcdefg");

    // The length is made up before stripping: a-b-c with seven digits fills twelve places, and
    // removing the two dashes leaves ten.
    KTString stripped = CNamedObject::MakeRandomName("a-b-c", 12, "-");
    EXPECT_EQ(stripped.Find('-'), -1);
    EXPECT_EQ(stripped.GetLength(), 10);
    EXPECT_STREQ(CNamedObject::StripCharacters("a-b-c", "-"), "abc");
    EXPECT_STREQ(CNamedObject::StripCharacters("x.y-z", "-."), "xyz");

    CNamedObject o;
    o.SetDescription("Red/Blue:Green");
    // This returns a changed copy, as the unchanged description on the next line shows, while
    // SanitizeDescription writes the result back.
    EXPECT_STREQ(o.GetFileSafeDescription(' '), "Red Blue Green");
    EXPECT_STREQ(o.GetDescription(), "Red/Blue:Green");
    EXPECT_STREQ(o.SanitizeDescription(' '), "Red Blue Green");
    EXPECT_STREQ(o.GetDescription(), "Red Blue Green");
}
