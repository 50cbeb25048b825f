// The gallery folders on disk: category and item paths, creating categories from typed names, and new,
// rewritten, duplicated, moved and deleted items, each compared with the folder tree and a fresh read of
// the files.

#include "galleries/GalleryOperations.h"

#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "materials/CMaterialCategoryList.h"
#include "scene/CMaterialList.h"
#include "tests/galleries/GalleriesTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace galleriestest;

// Drives GalleryOperations on real folders and checks the result from three sides: the list in
// memory, the tree of files under the root, and a record read back from disk. The fixture points
// the global materials folder at an empty root and holds a library of its own, so each test starts
// without categories. Category and AddMaterial build the starting state through the same
// operations the tests examine. Refused and failed operations are judged by comparing the tree
// before and after, and a script that answers the message box has to be in scope before the
// operation runs.
class GalleryOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddProgramResources();
        // The counter goes up before use, so the tests of one run get gallery-1, gallery-2 and so
        // on, and none sees the files of another.
        m_root = guitest::HomeFolder() / ("gallery-" + std::to_string(++s_count));
        // The counter begins again with each process. Should the home folder still hold a
        // gallery-1 from an earlier run, its files would turn up in the tree comparisons, so it is
        // removed first.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_savedRoot = g_MaterialsFolder;
        // The operations take their root from this global, not from a parameter, so it must be set
        // before a test asks for a path or creates a category.
        g_MaterialsFolder = KTString(m_root.string().c_str());
        m_library.EnableUndo();
    }
    void TearDown() override {
        // The suppressor lasts to the end of the function and is made first, so that the emptying
        // of the library runs under it.
        KTUndoSuppressor suppress;
        m_library.RemoveAllAndFree(false);
        g_MaterialsFolder = m_savedRoot;
    }

    // Makes the folder and the list entry in one call. Only a refusal counts as a failure here,
    // and a non-fatal one: the pointer starts as null and the cast passes null on, so the test
    // would go on with a null category.
    CMaterialList* Category(const char* name) {
        CNamedNamedObjectList* category = nullptr;
        GalleryOperations ops(GalleryKind::kMaterials, m_library);
        EXPECT_NE(ops.CreateCategory(KTString(name), category), GalleryOperations::kCreateRefused);
        return dynamic_cast<CMaterialList*>(category);
    }

    // Stores a material whose red value tells its record from the others, since green and blue are
    // the same for each. The returned pointer carries no reference: the one from NewMaterial is
    // released here, so the pointer is good only while the category holds the material.
    CMaterial* AddMaterial(CMaterialList* category, const char* name, float red) {
        CMaterial* material = NewMaterial(name);
        // The colour map is copied, changed and handed back through SetColorMap, so the finish
        // takes the new colour through its own setter.
        CColorMap map = FirstFinish(material).colorMap;
        map.baseColor = CColor(red, 0.25f, 0.5f, 0.0f, 0.0f);
        FirstFinish(material).SetColorMap(map);
        EXPECT_TRUE(GalleryOperations(GalleryKind::kMaterials, m_library).AddNewItem(category, material));
        material->Release();
        return material;
    }

    // The file read into a fresh object, as the loaders read it: its description; writing that object
    // again gives the file's bytes.
    std::string ReadBack(const fs::path& path) {
        // The object is reference counted: AddRef takes the single reference that Release gives
        // back below, so it must not live on the stack.
        auto* read = new CMaterial;
        read->EnableUndo();
        read->AddRef();
        EXPECT_TRUE(read->LoadFromFile(KTString(path.string().c_str()))) << path;
        // The second copy goes beside the root, not into it. Inside, it would show up in Tree and
        // in the recursive listing of files. Each call overwrites the copy of the last one.
        const fs::path again = m_root.parent_path() / "again.q3m";
        EXPECT_TRUE(read->SaveAs(KTString(again.string().c_str())));
        // Equal but for the read-from-file flag that reading sets in the stored flag words.
        const std::vector<uint8_t> first = ReadFile(path.string()), second = ReadFile(again.string());
        // A difference in size is recorded but does not stop the function, which is why the loop
        // below runs to the shorter length and cannot read past either buffer.
        EXPECT_EQ(first.size(), second.size()) << path;
        // The exclusive or leaves the bits in which two bytes differ. A differing byte passes only
        // when that is exactly the loaded flag, so a byte with the flag and one more bit changed
        // still fails.
        for (size_t i = 0; i < std::min(first.size(), second.size()); ++i)
            if (first[i] != second[i])
                EXPECT_EQ(first[i] ^ second[i], CNamedObject::kContentLoaded) << path << " at " << i;
        // The text is copied into a std::string before Release, which can free the object that
        // holds it.
        const std::string description = read->GetDescription().GetString();
        read->Release();
        return description;
    }

    // Shared by all fixture objects: GoogleTest builds a new fixture for each test, and an
    // ordinary member would start from 0 each time.
    static inline int s_count = 0;
    fs::path m_root;
    KTString m_savedRoot;
    CMaterialCategoryList m_library;
};

// Paths are worked out from names alone. No category or item is created here, so the answers
// cannot depend on what the folders hold.
TEST_F(GalleryOperationsTest, PathsAreFileSafeAndStayUnderTheRoot) {
    GalleryOperations ops(GalleryKind::kMaterials, m_library);
    const std::string root = m_root.string();
    struct Case {
        const char* category;
        const char* item;
        std::string path; // empty: refused
    };
    // Each forbidden character turns into one space: the nine between a and j give nine single
    // spaces, and the trailing \x01 leaves a space before the extension. A lone slash becomes a
    // one-space name and is accepted, while an empty name and the two dot names are refused. An
    // item name is converted, but a category name that would need converting is refused.
    const Case cases[] = {
        {"Metals", "Gold", root + "/Metals/Gold.q3m"},
        {"Metals", "a/b\\c:d*e?f\"g<h>i|j", root + "/Metals/a b c d e f g h i j.q3m"},
        {"Metals", "tab\there\x01", root + "/Metals/tab here .q3m"},
        {"Metals", ".", ""},
        {"Metals", "..", ""},
        {"Metals", "/", root + "/Metals/ .q3m"},
        {"..", "Gold", ""},
        {"a/b", "Gold", ""}, // a category's name is its folder's, already file-safe
        {"", "Gold", ""},
        {"Metals", "", ""},
    };
    // The expected path is a std::string, so EXPECT_EQ compares text and not pointers. A refusal
    // has to come back as an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(ops.ItemPath(KTString(c.category), KTString(c.item)).GetString(), c.path)
            << c.category << " / " << c.item;
    // The file does not exist, so the answer has to come from the path itself.
    EXPECT_TRUE(ops.LiesUnderRoot(KTString((root + "/Metals/x.q3m").c_str())));
    // This path begins with the root's text and still leaves it through the parent step, so
    // comparing the beginning of the string would not be enough.
    EXPECT_FALSE(ops.LiesUnderRoot(KTString((root + "/../x.q3m").c_str())));
    // The root does not count as lying under itself.
    EXPECT_FALSE(ops.LiesUnderRoot(KTString(root.c_str())));
}

TEST_F(GalleryOperationsTest, TypedCategoryNamesMakeFoldersOrClearMessages) {
    struct Case {
        std::string typed;
        GalleryOperations::CreateResult result;
        const char* folder; // the folder made, or null
        uint32_t message;   // 0: no message
    };
    // The rows share one library and depend on their order. The second Metals finds the category
    // made by the first, and "a b c" finds the one that "a/b:c" made, since both come to the same
    // folder name. The last row is refused for its length: common file systems limit a name to
    // about 255 characters.
    const Case cases[] = {
        {"", GalleryOperations::kCreateRefused, nullptr, 3025},
        {"Metals", GalleryOperations::kCreated, "Metals", 0},
        {"Metals", GalleryOperations::kCreateExisting, nullptr, 0},
        {"a/b:c", GalleryOperations::kCreated, "a b c", 0},
        {"a b c", GalleryOperations::kCreateExisting, nullptr, 0},
        {".", GalleryOperations::kCreateRefused, nullptr, 3024},
        {"..", GalleryOperations::kCreateRefused, nullptr, 3024},
        {std::string(10000, 'x'), GalleryOperations::kCreateRefused, nullptr, 3024},
    };
    GalleryOperations ops(GalleryKind::kMaterials, m_library);
    for (const Case& c : cases) {
        // Taken anew for each row, because folders made by earlier rows stay.
        const auto before = Tree(m_root);
        guitest::MessageBoxScript boxes;
        if (c.message != 0)
            boxes.Expect(TextOf(c.message), platform::kMessageIconWarning, platform::kAnswerOk);
        CNamedNamedObjectList* category = nullptr;
        EXPECT_EQ(ops.CreateCategory(KTString(c.typed.c_str()), category), c.result) << c.typed.substr(0, 20);
        auto after = Tree(m_root);
        // erase returns 1 only if the new folder is in the tree, and it also takes it out, so the
        // comparison below then demands that nothing else changed. Rows without a folder skip this
        // and must leave the tree exactly as it was.
        if (c.folder != nullptr) {
            // Fatal, because the pointer is dereferenced in the next step.
            ASSERT_NE(category, nullptr);
            EXPECT_EQ(std::string(category->GetDescription().GetString()), c.folder);
            EXPECT_EQ(after.erase(c.folder), 1u);
        }
        EXPECT_EQ(after, before) << c.typed.substr(0, 20);
    }
    std::vector<std::string> names;
    // GetNext returns the object at pos and moves pos on; pos becomes null after the last object,
    // which ends the loop.
    for (KTPosition pos = m_library.GetHeadPosition(); pos;)
        names.push_back(static_cast<CNamedObject*>(m_library.GetNext(pos))->GetDescription().GetString());
    // Eight rows leave two entries, so finding an existing category adds no second one to the
    // list.
    EXPECT_EQ(names, (std::vector<std::string>{"Metals", "a b c"}));
}

// One material is carried through the whole chain, each step starting from the state the last one
// left, so a failure early on also upsets the later expectations.
TEST_F(GalleryOperationsTest, NewRewriteDuplicateAndMoveWriteRecordsThatReadBack) {
    CMaterialList* metals = Category("Metals");
    CMaterialList* stones = Category("Stones");
    GalleryOperations ops(GalleryKind::kMaterials, m_library);
    CMaterial* gold = AddMaterial(metals, "Gold", 0.9f);
    // Occupies the first number in a different category, so the duplicate below must skip it.
    AddMaterial(stones, "Gold (1)", 0.1f);
    const std::string goldPath = (m_root / "Metals/Gold.q3m").string();
    EXPECT_EQ(ReadBack(goldPath), "Gold");

    // Duplicate: Gold (1) is taken in another category.
    CNamedObject* copy = ops.DuplicateItem(metals, gold);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy->GetDescription().GetString()), "Gold (2)");
    EXPECT_EQ(Names(metals), (std::vector<std::string>{"Gold", "Gold (2)"}));
    EXPECT_EQ(ReadBack(m_root / "Metals/Gold (2).q3m"), "Gold (2)");

    // Rewrite under a new name: the old file goes, the entry moves into name order.
    gold->SetDescription("Yellow Gold");
    // Other tests rename by SetDescription alone and the file follows, so the file name comes from
    // the description; the name is kept equal to it here.
    gold->SetName("Yellow Gold");
    // The object already carries the new name, so the old path has to be passed in. It was noted
    // before the rename and tells the operation which file to remove.
    ASSERT_TRUE(ops.RewriteItem(metals, gold, KTString(goldPath.c_str())));
    EXPECT_FALSE(fs::exists(goldPath));
    EXPECT_EQ(Names(metals), (std::vector<std::string>{"Gold (2)", "Yellow Gold"}));
    EXPECT_EQ(ReadBack(m_root / "Metals/Yellow Gold.q3m"), "Yellow Gold");

    // Rewrite with the name unchanged writes the same file.
    ASSERT_TRUE(ops.RewriteItem(metals, gold, gold->GetFilePath()));
    // Old and new path are the same here. Removing the old file after writing, without comparing
    // the two, would delete the record just written.
    EXPECT_TRUE(fs::exists(m_root / "Metals/Yellow Gold.q3m"));

    // Move.
    ASSERT_TRUE(ops.MoveItem(metals, stones, gold));
    EXPECT_EQ(Names(metals), (std::vector<std::string>{"Gold (2)"}));
    EXPECT_EQ(Names(stones), (std::vector<std::string>{"Gold (1)", "Yellow Gold"}));
    EXPECT_FALSE(fs::exists(m_root / "Metals/Yellow Gold.q3m"));
    EXPECT_EQ(ReadBack(m_root / "Stones/Yellow Gold.q3m"), "Yellow Gold");

    // A fresh load of the folders lists the same.
    std::set<std::string> files;
    // Directory iteration has no fixed order, so the relative paths go into a set. Comparing the
    // whole set also catches leftovers, such as an old file or a stray temporary one.
    for (const auto& entry : fs::recursive_directory_iterator(m_root))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), m_root).string());
    EXPECT_EQ(files, (std::set<std::string>{"Metals/Gold (2).q3m", "Stones/Gold (1).q3m",
                                            "Stones/Yellow Gold.q3m"}));
}

// Four attempts that would each land on a file belonging to another item. Each must return false,
// show message 3022 and leave both tree and list alone, so the rows can share one starting state.
TEST_F(GalleryOperationsTest, NoOtherItemsFileIsOverwrittenOrLost) {
    CMaterialList* metals = Category("Metals");
    CMaterialList* stones = Category("Stones");
    GalleryOperations ops(GalleryKind::kMaterials, m_library);
    CMaterial* gold = AddMaterial(metals, "Gold", 0.9f);
    CMaterial* silver = AddMaterial(metals, "a:b", 0.5f);
    AddMaterial(stones, "Gold", 0.2f);
    const auto before = Tree(m_root);

    // The action is stored as a function and not run while the table is built, so that the message
    // script is in place when it is called.
    struct Case {
        const char* what;
        std::function<bool()> run;
    };
    const Case cases[] = {
        // Two names with one file-safe form.
        {"new a/b beside a:b",
         [&] {
             CMaterial* m = NewMaterial("a/b");
             const bool done = ops.AddNewItem(metals, m);
             m->Release();
             return done;
         }},
        {"rename Gold to a*b",
         [&] {
             // The path is noted before the rename. "a*b" comes to "a b.q3m", the file of "a:b".
             // RewriteItem does not take the new description back when it refuses, so the row
             // restores "Gold" itself; the list check in the loop relies on that.
             const KTString old = gold->GetFilePath();
             gold->SetDescription("a*b");
             const bool done = ops.RewriteItem(metals, gold, old);
             gold->SetDescription("Gold");
             return done;
         }},
        // The receiving category holds the name.
        {"move Gold onto Stones' Gold", [&] { return ops.MoveItem(metals, stones, gold); }},
        {"new Gold beside Gold",
         [&] {
             CMaterial* m = NewMaterial("Gold");
             const bool done = ops.AddNewItem(metals, m);
             m->Release();
             return done;
         }},
    };
    for (const Case& c : cases) {
        guitest::MessageBoxScript boxes;
        boxes.Expect(TextOf(3022), platform::kMessageIconError, platform::kAnswerOk);
        EXPECT_FALSE(c.run()) << c.what;
        EXPECT_EQ(Tree(m_root), before) << c.what;
        EXPECT_EQ(Names(metals), (std::vector<std::string>{"Gold", "a:b"})) << c.what;
    }
    // "a:b" still owns "a b.q3m" after two other names were aimed at it.
    EXPECT_EQ(std::string(silver->GetFilePath().GetString()), (m_root / "Metals/a b.q3m").string());

    // A rename that changes only letter case leaves one file.
    const KTString old = gold->GetFilePath();
    gold->SetDescription("GOLD");
    ASSERT_TRUE(ops.RewriteItem(metals, gold, old));
    EXPECT_TRUE(fs::exists(m_root / "Metals/GOLD.q3m"));
    // Both checks can hold only where file names differ by letter case: elsewhere the old spelling
    // would find the new file.
    EXPECT_FALSE(fs::exists(m_root / "Metals/Gold.q3m"));
}

TEST_F(GalleryOperationsTest, FailedWritesKeepTheEntryAndTheOldFile) {
    CMaterialList* metals = Category("Metals");
    CMaterialList* stones = Category("Stones");
    GalleryOperations ops(GalleryKind::kMaterials, m_library);
    CMaterial* gold = AddMaterial(metals, "Gold", 0.9f);
    const KTString goldPath = gold->GetFilePath();
    // Kept so that the old file can be compared byte for byte; its mere existence would not show a
    // partial overwrite.
    const auto goldBytes = ReadFile(goldPath.GetString());

    // Something other than a file stands where the renamed item goes.
    fs::create_directory(m_root / "Metals/Red Gold.q3m");
    {
        guitest::MessageBoxScript boxes;
        boxes.Expect(TextOf(3022), platform::kMessageIconError, platform::kAnswerOk);
        gold->SetDescription("Red Gold");
        EXPECT_FALSE(ops.RewriteItem(metals, gold, goldPath));
    }
    // The entry is the same object as before, and its description was changed by the test, so the
    // list shows the new name although the file and its path are still the old ones.
    EXPECT_EQ(Names(metals), (std::vector<std::string>{"Red Gold"}));
    EXPECT_EQ(ReadFile(goldPath.GetString()), goldBytes);
    EXPECT_EQ(std::string(gold->GetFilePath().GetString()), goldPath.GetString());
    // Undone by hand, so that the move below aims at Gold.q3m.
    gold->SetDescription("Gold");

    // The receiving folder was removed outside the program.
    fs::remove(m_root / "Stones");
    {
        guitest::MessageBoxScript boxes;
        boxes.Expect(TextOf(3022), platform::kMessageIconError, platform::kAnswerOk);
        EXPECT_FALSE(ops.MoveItem(metals, stones, gold));
    }
    EXPECT_EQ(Names(metals), (std::vector<std::string>{"Gold"}));
    EXPECT_TRUE(Names(stones).empty());
    EXPECT_EQ(ReadFile(goldPath.GetString()), goldBytes);
}

TEST_F(GalleryOperationsTest, DuplicatesAndNumberedNamesRunOutQuietly) {
    CMaterialList* metals = Category("Metals");
    CMaterialList* stones = Category("Stones");
    GalleryOperations ops(GalleryKind::kMaterials, m_library);
    CMaterial* gold = AddMaterial(metals, "Gold", 0.9f);
    // These entries go straight into the list and have no files, so a number counts as taken by
    // the names in the library. With 1 to 99 taken the duplicate gives up, though "Gold (100)"
    // would be free.
    for (int n = 1; n <= 99; ++n) {
        KTString name;
        name.Format("Gold (%d)", n);
        CMaterial* m = NewMaterial(name.GetString());
        stones->GetList().InsertSorted(m);
        m->Release();
    }
    const auto before = Tree(m_root);
    EXPECT_EQ(ops.DuplicateItem(metals, gold), nullptr);
    EXPECT_EQ(Tree(m_root), before);
    EXPECT_EQ(Names(metals), (std::vector<std::string>{"Gold"}));

    // Numbered names by string 2520.
    for (const char* expected : {"Gold 1", "Gold 2"}) {
        // Both items start as "Gold", which Metals already holds, so the first becomes "Gold 1"
        // and the second, finding that taken, "Gold 2". Description and name are both changed.
        CMaterial* m = NewMaterial("Gold");
        EXPECT_TRUE(ops.AddNumberedItem(metals, m));
        EXPECT_EQ(std::string(m->GetDescription().GetString()), expected);
        EXPECT_EQ(std::string(m->GetName().GetString()), expected);
        m->Release();
    }
    EXPECT_TRUE(fs::exists(m_root / "Metals/Gold 2.q3m"));
    CMaterial* orphan = NewMaterial("Gold");
    // Without a category the call returns false, and the reference stays with the caller, who
    // releases it.
    EXPECT_FALSE(ops.AddNumberedItem(nullptr, orphan));
    orphan->Release();
}

TEST_F(GalleryOperationsTest, DeleteAsksAndRemovesTheFile) {
    CMaterialList* metals = Category("Metals");
    GalleryOperations ops(GalleryKind::kMaterials, m_library);
    CMaterial* gold = AddMaterial(metals, "Gold", 0.9f);
    {
        // Each answer has a script in a scope of its own, so the question has to be asked again on
        // the second attempt.
        guitest::MessageBoxScript boxes;
        boxes.Expect(TextOf(3023), platform::kMessageYesNo | platform::kMessageIconQuestion,
                     platform::kAnswerNo);
        // Answering No returns false, the same value as a failure, and leaves the file in place.
        EXPECT_FALSE(ops.DeleteItem(metals, gold));
    }
    EXPECT_TRUE(fs::exists(m_root / "Metals/Gold.q3m"));
    {
        guitest::MessageBoxScript boxes;
        boxes.Expect(TextOf(3023), platform::kMessageYesNo | platform::kMessageIconQuestion,
                     platform::kAnswerYes);
        EXPECT_TRUE(ops.DeleteItem(metals, gold));
    }
    EXPECT_FALSE(fs::exists(m_root / "Metals/Gold.q3m"));
    EXPECT_TRUE(Names(metals).empty());
}

} // namespace
