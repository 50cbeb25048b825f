// The application's folders, folder walks, gallery loading and the installed-font list.

#include "app/CKalvo3DApp.h"
#include "foundation/KTArchive.h"
#include "geometry/CFontData.h"
#include "materials/CEnvironment.h"
#include "materials/CEnvironmentList.h"
#include "materials/CMaterial.h"
#include "materials/CMaterialCategoryList.h"
#include "platform/ResourceModule.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CAnimationSet.h"
#include "scene/CAnimationSetList.h"
#include "scene/CMaterialList.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramRunner.h"
#include "tests/support/gui/Scripts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<char>;

// Binary mode keeps the bytes as they are stored. A file that can't be opened gives an empty
// vector, because the stream then ends at once.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Makes the parent folders first, so a test can name a file in a category that isn't there yet.
// The stream is a temporary: it is closed at the end of the statement, and the bytes can be read
// back as soon as the call returns.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The single byte is no item record, so such a file serves where a listing goes by the name and
// doesn't read the content.
void Touch(const fs::path& path) {
    WriteBytes(path, Bytes{'x'});
}

KTString Kt(const fs::path& path) {
    return KTString(path.string().c_str());
}

std::vector<std::string> Strings(const std::vector<KTString>& list) {
    std::vector<std::string> out;
    for (const KTString& text : list)
        out.emplace_back(text.GetString());
    return out;
}

// A fresh folder for the test, removed afterwards.
class TempFolder {
public:
    // mkdtemp writes the unique name over the six X's, so the pattern has to be a writable array
    // and not a pointer to a literal.
    TempFolder() {
        char pattern[] = "/tmp/kalvo-galleries-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    // The owner's rights are given back to the folder before it is removed. The error_code forms
    // keep the destructor from throwing, and remove_all deletes a symbolic link itself without
    // following it, so the link loop made below does no harm here.
    ~TempFolder() {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The tree holds the cases that are easy to get wrong: an extension in capitals, a name without
// one, a folder named like an item and a link back to its own parent.
TEST(FolderWalkTest, FilesAreListedByExtensionInByteOrder) {
    TempFolder temp;
    const fs::path cat = temp.Path() / "Cat";
    Touch(cat / "b.q3m");
    Touch(cat / "a.Q3M");
    Touch(cat / "noext");
    Touch(cat / "c.txt");
    // A folder whose name ends in the extension. The flat listing is expected to name it like a
    // file, while the recursive one is expected to leave it out.
    fs::create_directories(cat / "dir.q3m");
    Touch(cat / "Nested" / "d.q3m");
    Touch(cat / "Nested" / "Deeper" / "e.q3M");
    // The link points to the folder it lies in, so a walk that followed links would go down
    // without end.
    fs::create_directory_symlink(cat, cat / "loop");

    struct Case {
        const char* extension;
        bool recursive;
        bool namesOnly;
        std::vector<std::string> expected;
    };
    // Byte order puts capitals before small letters: 'N' (0x4E) comes before 'a' (0x61), so the
    // files below Nested lead the recursive lists, and Deeper comes before d.q3m. Extensions match
    // in either case. The pattern "*" still asks for an extension, so noext is missing there, and
    // a recursive listing keeps the relative path even with namesOnly set.
    const Case cases[] = {
        {"q3m", false, false, {"a.Q3M", "b.q3m", "dir.q3m"}},
        {"Q3M", false, true, {"a.Q3M", "b.q3m", "dir.q3m"}},
        {"q3m", true, false, {"Nested/Deeper/e.q3M", "Nested/d.q3m", "a.Q3M", "b.q3m"}},
        {"q3m", true, true, {"Nested/Deeper/e.q3M", "Nested/d.q3m", "a.Q3M", "b.q3m"}},
        {"*", false, false, {"a.Q3M", "b.q3m", "c.txt", "dir.q3m"}},
        {"txt", true, false, {"c.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extension << (c.recursive ? " recursive" : "")
                                        << (c.namesOnly ? " names only" : ""));
        // A new list for each case, since ListFiles adds to what it is given.
        std::vector<KTString> list;
        EXPECT_TRUE(CKalvo3DApp::ListFiles(Kt(cat), KTString(), KTString(c.extension), list, c.recursive,
                                           c.namesOnly));
        EXPECT_EQ(Strings(list), c.expected);
    }
    // The list is appended to; a missing folder adds nothing.
    std::vector<KTString> list{KTString("kept")};
    CKalvo3DApp::ListFiles(Kt(temp.Path() / "absent"), KTString(), KTString("q3m"), list, true, false);
    EXPECT_EQ(Strings(list), std::vector<std::string>{"kept"});

    // Subfolders: a linked folder is listed but not walked, so the loop ends.
    std::vector<KTString> folders;
    // A parent comes before its own subfolders, and Cat/Nested before Cat/dir.q3m by the same byte
    // order. Cat/loop appears once with nothing below it.
    EXPECT_TRUE(CKalvo3DApp::ListSubfolders(Kt(temp.Path()), KTString(), folders, true));
    EXPECT_EQ(Strings(folders), (std::vector<std::string>{"Cat", "Cat/Nested", "Cat/Nested/Deeper",
                                                          "Cat/dir.q3m", "Cat/loop"}));
    folders.clear();
    // The names are relative to the folder passed in, so the Cat/ prefix of the walk above is
    // gone. Without recursion Deeper isn't reached.
    CKalvo3DApp::ListSubfolders(Kt(cat), KTString(), folders, false);
    EXPECT_EQ(Strings(folders), (std::vector<std::string>{"Nested", "dir.q3m", "loop"}));
}

// The gallery folders of the test: each loader reads below its own temporary folder.
class GalleryTest : public ::testing::Test {
protected:
    // The library check comes before the folders are saved and changed. If an assertion stops the
    // method early, m_saved is still empty, which TearDown uses to tell that there is nothing to
    // put back.
    void SetUp() override {
        app = GetKalvoApp();
        ASSERT_NE(app, nullptr);
        // The names and extensions are the resource library's strings.
        std::string error;
        platform::ResourceModule* library = platform::ResourceLibrary(&error);
        ASSERT_NE(library, nullptr) << error;
        SetAppInstance(library);
        // The application object is fetched and not made here, so a gallery may still be filled
        // from an earlier test. The loaders refuse a filled gallery and return false, hence the
        // release before the test.
        FreeAll();
        // TearDown restores these by index, so the order here and there has to stay the same.
        m_saved = {g_MaterialsFolder, g_EnvironmentsFolder, g_AnimationsFolder, g_LightingFolder,
                   g_ModelsFolder};
        g_MaterialsFolder = Kt(temp.Path() / "Materials");
        g_EnvironmentsFolder = Kt(temp.Path() / "Environments");
        g_AnimationsFolder = Kt(temp.Path() / "Animations");
        g_LightingFolder = Kt(temp.Path() / "Lighting");
        g_ModelsFolder = Kt(temp.Path() / "Models");
        // The folders exist but are empty. A test adds the categories it needs before it calls a
        // loader.
        for (const KTString* folder : {&g_MaterialsFolder, &g_EnvironmentsFolder, &g_AnimationsFolder,
                                       &g_LightingFolder, &g_ModelsFolder})
            fs::create_directories(folder->GetString());
    }
    // Runs after a failed SetUp too, so it can't rely on the application or the saved folders
    // being there.
    void TearDown() override {
        FreeAll();
        // Five entries mean that SetUp reached the point where it replaced the folders. Otherwise
        // the globals still hold their own values and are left alone.
        if (m_saved.size() == 5) {
            g_MaterialsFolder = m_saved[0];
            g_EnvironmentsFolder = m_saved[1];
            g_AnimationsFolder = m_saved[2];
            g_LightingFolder = m_saved[3];
            g_ModelsFolder = m_saved[4];
        }
    }
    // Called at both ends of a test. The null check covers a SetUp that stopped because there was
    // no application.
    void FreeAll() {
        if (app == nullptr)
            return;
        app->FreeAnimations();
        app->FreeMaterials();
        app->FreeModelSets();
        app->FreeEnvironments();
        app->FreeLightingSets();
    }
    // Gives null both for a name that isn't in the library and for an entry of another type, so
    // one null check in the test covers both.
    static CNamedNamedObjectList* Category(CNamedObjectList& library, const char* name) {
        KTPosition pos = library.FindByName(name, false);
        return pos ? dynamic_cast<CNamedNamedObjectList*>(library.GetObjectAt(pos)) : nullptr;
    }
    // Accepts a null category, so the result of Category can be passed straight in and the test
    // checks the item alone.
    static CNamedObject* Item(CNamedNamedObjectList* category, const char* name) {
        if (category == nullptr)
            return nullptr;
        KTPosition pos = category->GetList().FindByName(name, false);
        return pos ? category->GetList().GetObjectAt(pos) : nullptr;
    }

    CKalvo3DApp* app = nullptr;
    // Made with the fixture, so each test has its own folder. It is removed after TearDown, when
    // the galleries have been freed.
    TempFolder temp;
    std::vector<KTString> m_saved;
};

// The bytes of a string as the archive writes a short one.
void PutString(Bytes& bytes, const std::string& text) {
    // The length takes one byte in front of the text, with no terminator: "Gold" becomes 04 'G'
    // 'o' 'l' 'd'. A length above 255 would be cut to its low byte, so the names used here have to
    // stay short.
    bytes.push_back(char(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// Lowest byte first, whatever the byte order of the machine: 2 is written as 02 00 00 00.
void PutDWord(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

// memcpy takes the bit pattern without converting the value, and the eight bytes then go out
// lowest first like a double word.
void PutDouble(Bytes& bytes, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
        bytes.push_back(char((bits >> (8 * i)) & 0xFF));
}

// The leading records of a material file: the material's version, the preview record's version, the
// named record (its version, the animated record, name, description, file flags), the preview fields.
Bytes MaterialHead(const std::string& name, const std::string& description, uint32_t animatedFlags) {
    Bytes bytes;
    PutDWord(bytes, 2); // material
    PutDWord(bytes, 2); // preview object
    PutDWord(bytes, 1); // named object
    PutDWord(bytes, 1); // animated object: version, flags, time
    // Four double words come before this one, so the flags start at byte 16. The test below reads
    // them from a saved file at that offset, and the two places have to change together.
    PutDWord(bytes, animatedFlags);
    PutDouble(bytes, 0.0);
    PutString(bytes, name);
    PutString(bytes, description);
    PutDWord(bytes, 0); // file flags
    PutDWord(bytes, 0); // current frame
    PutDWord(bytes, 0); // preview word
    PutDWord(bytes, 0); // no movie
    return bytes;
}

// Gold is saved by the program, and the other files are derived from its bytes or made to be
// wrong. One load then has to read the good ones, list the bad ones and leave all the files as
// they were.
TEST_F(GalleryTest, MaterialsAreReadAtOnceAndDamagedFilesStayListedUnread) {
    const fs::path metals = temp.Path() / "Materials" / "Metals";
    fs::create_directories(metals);
    // Written as the galleries write their items.
    auto* gold = new CMaterial;
    gold->EnableUndo();
    // The test holds this reference while it fills and saves the material. Release gives it back,
    // and the pointer isn't used after that.
    gold->AddRef();
    gold->SetName(KTString("Gold"));
    gold->SetDescription(KTString("Gold"));
    CFinish finish = gold->finish;
    // A value other than the fallback material's 1.0, so finding 0.3 after the load shows that it
    // came from the file.
    finish.diffuse = 0.3f;
    gold->SetFinish(finish, nullptr);
    ASSERT_TRUE(gold->SaveAs(Kt(metals / "Gold.q3m")));
    gold->Release();
    const Bytes whole = ReadBytes(metals / "Gold.q3m");
    // The same record laid out by hand up to the key list, under another name.
    ASSERT_GT(whole.size(), 20u);
    // The flags are taken from the saved file, so the comparison of the head doesn't depend on
    // which ones SaveAs stored. The cast to uint8_t keeps a byte of 0x80 or more from filling the
    // upper bits with its sign.
    uint32_t storedFlags = 0;
    for (int i = 0; i < 4; ++i)
        storedFlags |= uint32_t(uint8_t(whole[16 + i])) << (8 * i);
    const Bytes head = MaterialHead("Gold", "Gold", storedFlags);
    ASSERT_GT(whole.size(), head.size());
    // Pins the file layout byte by byte. For "Gold" the head is 54 bytes long: 28 up to and
    // including the time, twice 5 for the strings and 16 for the last four double words.
    ASSERT_EQ(Bytes(whole.begin(), whole.begin() + long(head.size())), head);
    // Everything behind the head is taken over from Gold, so Brass has the same diffuse value. The
    // longer name and description make the file two bytes longer, which is why the rest is added
    // after the new head and not at a fixed offset.
    Bytes hand = MaterialHead("Brass", "Brass", 0);
    hand.insert(hand.end(), whole.begin() + long(head.size()), whole.end());
    WriteBytes(metals / "Brass.q3m", hand);
    // Damaged: cut short, another class's record, garbage.
    WriteBytes(metals / "Cut.q3m", Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
    {
        // A complete record, but of an environment: the file is intact and the class is wrong for
        // a material.
        auto* sky = new CEnvironment;
        sky->EnableUndo();
        sky->AddRef();
        ASSERT_TRUE(sky->SaveAs(Kt(metals / "Other.q3m")));
        sky->Release();
    }
    // Computed and not random, so each run sees the same bytes: the first is 13 >> 2 = 3.
    Bytes garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919u + 13u) >> 2);
    WriteBytes(metals / "Junk.q3m", garbage);
    // Taken before the load, to show afterwards that it didn't write to these files. For Junk the
    // garbage vector itself serves.
    const Bytes cutBytes = ReadBytes(metals / "Cut.q3m"), otherBytes = ReadBytes(metals / "Other.q3m");

    ASSERT_TRUE(app->LoadMaterials());
    CMaterialCategoryList& library = GetMaterialLibrary();
    CNamedNamedObjectList* category = Category(library, "Metals");
    ASSERT_NE(category, nullptr);
    // Gold, Brass and the three damaged files, which keep their place in the category.
    EXPECT_EQ(category->GetList().GetCount(), 5);
    for (const char* name : {"Gold", "Brass"}) {
        auto* material = dynamic_cast<CMaterial*>(Item(category, name));
        ASSERT_NE(material, nullptr) << name;
        // No EnsureLoaded comes before this check, so the content was read by LoadMaterials
        // itself.
        EXPECT_NE(material->GetFileFlags() & CNamedObject::kContentLoaded, 0u) << name;
        material->SetTime(0);
        EXPECT_FLOAT_EQ(material->finish.diffuse, 0.3f) << name;
    }
    for (const char* name : {"Cut", "Other", "Junk"}) {
        CNamedObject* item = Item(category, name);
        ASSERT_NE(item, nullptr) << name;
        // Compared as a whole and not by a mask: the path is known and no other flag is set, so
        // the item doesn't count as loaded.
        EXPECT_EQ(item->GetFileFlags(), CNamedObject::kFilePathValid) << name;
    }
    EXPECT_EQ(ReadBytes(metals / "Cut.q3m"), cutBytes);
    EXPECT_EQ(ReadBytes(metals / "Other.q3m"), otherBytes);
    EXPECT_EQ(ReadBytes(metals / "Junk.q3m"), garbage);

    // Without a gallery material of its name, the default material is made in its own category.
    CNamedNamedObjectList* basic = Category(library, "Basic");
    ASSERT_NE(basic, nullptr);
    auto* fallback = dynamic_cast<CMaterial*>(Item(basic, "Default"));
    ASSERT_NE(fallback, nullptr);
    // The same object and not merely an equal one: the default material is the entry in the
    // library.
    EXPECT_EQ(GetDefaultMaterial(), fallback);
    EXPECT_EQ(fallback->GetName(), KTString("Default"));
    fallback->SetTime(0);
    const CFinish& made = fallback->finish;
    EXPECT_FLOAT_EQ(made.ambient.m_red, 0.5f);
    EXPECT_FLOAT_EQ(made.ambient.m_green, 0.5f);
    EXPECT_FLOAT_EQ(made.ambient.m_blue, 0.5f);
    EXPECT_FLOAT_EQ(made.diffuse, 1.0f);
    EXPECT_FLOAT_EQ(made.phong, 0.86f);
    EXPECT_FLOAT_EQ(made.phongSize, 15.0f);
    EXPECT_FLOAT_EQ(made.colorMap.baseColor.m_red, 0.5f);
    EXPECT_FLOAT_EQ(made.colorMap.baseColor.m_green, 0.5f);
    EXPECT_FLOAT_EQ(made.colorMap.baseColor.m_blue, 0.57f);
    EXPECT_FLOAT_EQ(made.colorMap.baseColor.m_transparency, 0.0f);
    // The category exists in memory alone, and loading makes no folder for it.
    EXPECT_FALSE(fs::exists(temp.Path() / "Materials" / "Basic"));

    EXPECT_FALSE(app->LoadMaterials()); // filled already
}

TEST_F(GalleryTest, AnEmptyMaterialLibraryGetsTheDefaultMaterialAlone) {
    ASSERT_TRUE(app->LoadMaterials());
    CMaterialCategoryList& library = GetMaterialLibrary();
    ASSERT_EQ(library.GetCount(), 1);
    CNamedNamedObjectList* basic = Category(library, "Basic");
    ASSERT_NE(basic, nullptr);
    ASSERT_EQ(basic->GetList().GetCount(), 1);
    EXPECT_EQ(GetDefaultMaterial(), Item(basic, "Default"));
    // Freeing also clears the default material, which belonged to the library. The second call
    // finds nothing to free and says so with false.
    EXPECT_TRUE(app->FreeMaterials());
    EXPECT_EQ(GetDefaultMaterial(), nullptr);
    EXPECT_FALSE(app->FreeMaterials());
}

TEST_F(GalleryTest, OtherGalleriesListTheirItemsWithoutOpeningThem) {
    // Each item file holds a record whose description differs from its file name: listing shows the
    // file's name, reading on first use the stored one.
    const fs::path sky = temp.Path() / "Environments" / "Skies" / "Blue.q3e";
    fs::create_directories(sky.parent_path());
    {
        auto* environment = new CEnvironment;
        environment->EnableUndo();
        environment->AddRef();
        environment->SetDescription(KTString("Stored sky"));
        ASSERT_TRUE(environment->SaveAs(Kt(sky)));
        environment->Release();
    }
    const fs::path spin = temp.Path() / "Animations" / "Moves" / "Spin.q3a";
    fs::create_directories(spin.parent_path());
    {
        auto* animation = new CTransformAnimationSet;
        animation->EnableUndo();
        animation->AddRef();
        animation->SetDescription(KTString("Stored spin"));
        ASSERT_TRUE(animation->SaveAs(Kt(spin)));
        animation->Release();
    }
    // One byte is enough, because the lighting items are listed in this test and not read.
    Touch(temp.Path() / "Lighting" / "Warm" / "Sun.q3l");
    // Model sets read their brief record when listed: theirs are real ones.
    auto saveModelSet = [&](const fs::path& file, const char* description) {
        fs::create_directories(file.parent_path());
        auto* set = new KTModelSet;
        set->EnableUndo();
        set->AddRef();
        set->SetDescription(KTString(description));
        EXPECT_TRUE(set->SaveAs(Kt(file)));
        set->Release();
    };
    saveModelSet(temp.Path() / "Models" / "Chairs" / "Chair.q3g", "Chair");
    // Two items of one description: the lower name's stays.
    Touch(temp.Path() / "Lighting" / "Warm" / "Lamp.q3l");
    // The names differ in the case of the extension alone, so the test needs a file system that
    // tells them apart. 'Q' (0x51) is lower than 'q' (0x71), so Lamp.Q3L is the one that stays.
    Touch(temp.Path() / "Lighting" / "Warm" / "Lamp.Q3L");
    // An item in a nested folder is listed with its relative path.
    saveModelSet(temp.Path() / "Models" / "Chairs" / "Old" / "Stool.q3g", "Stool");
    // The model sets are left out, since listing them reads their files. With all rights taken
    // away, opening one of these three fails for an ordinary user; root could still read them.
    const std::vector<fs::path> unreadable = {sky, spin, temp.Path() / "Lighting" / "Warm" / "Sun.q3l"};
    for (const fs::path& file : unreadable)
        fs::permissions(file, fs::perms::none);

    EXPECT_TRUE(app->LoadEnvironments());
    EXPECT_TRUE(app->LoadAnimations());
    EXPECT_TRUE(app->LoadLightingSets());
    EXPECT_TRUE(app->LoadModelSets());
    // A filled gallery isn't loaded a second time, and false reports that.
    EXPECT_FALSE(app->LoadEnvironments());
    EXPECT_FALSE(app->LoadAnimations());
    EXPECT_FALSE(app->LoadLightingSets());
    EXPECT_FALSE(app->LoadModelSets());

    CNamedObject* blue = Item(Category(GetEnvironmentLibrary(), "Skies"), "Blue");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->GetFileFlags(), CNamedObject::kFilePathValid);
    CNamedObject* spinItem = Item(Category(AnimationGallery(), "Moves"), "Spin");
    ASSERT_NE(spinItem, nullptr);
    EXPECT_EQ(spinItem->GetFileFlags(), CNamedObject::kFilePathValid);
    CNamedNamedObjectList* warm = Category(LightingSetGallery(), "Warm");
    ASSERT_NE(warm, nullptr);
    // Sun and one Lamp: three files give two items.
    EXPECT_EQ(warm->GetList().GetCount(), 2);
    CNamedObject* lamp = Item(warm, "Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->GetFilePath(), Kt(temp.Path() / "Lighting" / "Warm" / "Lamp.Q3L"));
    CNamedNamedObjectList* chairs = Category(ModelSetGallery(), "Chairs");
    ASSERT_NE(chairs, nullptr);
    CNamedObject* stool = Item(chairs, "Stool");
    ASSERT_NE(stool, nullptr);
    // The folder Old makes no category of its own here; its item is found in Chairs.
    EXPECT_EQ(stool->GetFilePath(), Kt(temp.Path() / "Models" / "Chairs" / "Old" / "Stool.q3g"));

    // First use reads the files.
    for (const fs::path& file : unreadable)
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // The rights are back by now, or this read would fail. The listing had shown the file's name,
    // so the stored text proves that the file has been opened.
    blue->EnsureLoaded();
    EXPECT_EQ(blue->GetDescription(), KTString("Stored sky"));
    spinItem->EnsureLoaded();
    EXPECT_EQ(spinItem->GetDescription(), KTString("Stored spin"));
}

// A fontconfig configuration that names no font folder.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = GetKalvoApp();
        ASSERT_NE(app, nullptr);
        ResetList();
    }
    // The order matters: with the variable gone, fontconfig reads its usual configuration again,
    // and the list is dropped last so that the next GetFontList builds it from that.
    void TearDown() override {
        unsetenv("FONTCONFIG_FILE");
        FcInitReinitialize();
        ResetList();
    }
    // The application keeps the list it has built, so its pointer is cleared together with the
    // list. Otherwise GetFontList could hand out the freed one.
    void ResetList() {
        FreeFontList();
        if (app != nullptr)
            app->m_pFontList = nullptr;
    }
    CKalvo3DApp* app = nullptr;
    TempFolder temp;
};

TEST_F(FontTest, TheListHoldsTheInstalledFamilies) {
    CFontDataList* list = app->GetFontList();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsEmpty());
    // The test needs the DejaVu Sans family to be installed on the machine.
    EXPECT_NE(list->FindByName("DejaVu Sans", false), nullptr);
    EXPECT_EQ(app->GetFontList(), list);
}

TEST_F(FontTest, NoInstalledFontIsReportedOnce) {
    const fs::path config = temp.Path() / "fonts.conf";
    // The file names a cache folder and no font folder, so no font is found, and the cache stays
    // inside the temporary folder. The stream is closed at the end of the statement, before
    // fontconfig reads the file.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig><cachedir>"
                          << (temp.Path() / "cache").string() << "</cachedir></fontconfig>\n";
    // Has to be set before FcInitReinitialize, which reads the configuration anew.
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    ASSERT_TRUE(FcInitReinitialize());
    KTString text;
    // The expected text comes from the program's own string table, so a change of wording doesn't
    // break the test.
    text.LoadString(3071);
    guitest::MessageBoxScript boxes;
    boxes.Expect(text.GetString(), platform::kMessageIconInformation, platform::kAnswerOk);
    CFontDataList* list = app->GetFontList();
    // An empty list is still a list. The second call gets the same pointer back and shows no
    // further box, which the count of one below confirms.
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsEmpty());
    EXPECT_EQ(app->GetFontList(), list);
    EXPECT_EQ(boxes.Shown().size(), 1u);
}

// The program started from a folder of its own: the folders beside it and the remembered folders.
TEST(ProgramFoldersTest, TheGalleryFoldersAreMadeAndTheRememberedFoldersKept) {
    guitest::ProgramRunner runner;
    ASSERT_EQ(runner.SetupError(), "");
    const fs::path install = runner.ProgramFolder().parent_path();
    // A damaged material among good ones does not stop the start and is left as it is.
    const fs::path damaged = install / "Materials" / "Metals" / "Broken.q3m";
    // Three bytes are less than the four of the version number at the start of a material, so the
    // record breaks off in its first field.
    WriteBytes(damaged, Bytes{'\x02', '\0', '\0'});

    guitest::ProgramRun run = runner.Run();
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_TRUE(run.conditionMet) << run.log << run.standardError;
    // Materials is there already, through the damaged file written above.
    for (const char* name : {"Materials", "Models", "Documents", "Animations", "Environments", "Lighting"})
        EXPECT_TRUE(fs::is_directory(install / name)) << name;
    for (const char* name : {"Help", "TUTORIALS"})
        EXPECT_FALSE(fs::exists(install / name)) << name;
    EXPECT_EQ(ReadBytes(damaged), (Bytes{'\x02', '\0', '\0'}));

    // The profile: one file below the configuration folder.
    fs::path profile;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(runner.ConfigFolder()))
        if (entry.path().extension() == ".conf")
            profile = entry.path();
    ASSERT_FALSE(profile.empty());
    // Opens the file anew on each call, since the program rewrites it between the two reads.
    auto read = [&] {
        std::ifstream in(profile);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // The first run wrote the three folders back, empty.
    std::string text = read();
    for (const char* line : {"Export\\ Folder=\n", "Document\\ Folder=\n", "Import\\ Folder=\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // Two folders remembered, one never used.
    auto replace = [&](const std::string& from, const std::string& to) {
        // A failed assertion leaves this lambda and not the test: the text then stays as it was
        // and the test goes on.
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // The path has a blank in it, which unlike the one in the key is stored without a backslash.
    replace("Export\\ Folder=\n", "Export\\ Folder=/tmp/exports here\n");
    replace("Document\\ Folder=\n", "Document\\ Folder=/tmp/scenes\n");
    // Written between two runs, while no program is there to overwrite it. The same runner is used
    // again, so the second run finds this profile.
    std::ofstream(profile, std::ios::trunc) << text;
    run = runner.Run();
    ASSERT_TRUE(run.conditionMet) << run.log << run.standardError;
    text = read();
    EXPECT_NE(text.find("Export\\ Folder=/tmp/exports here\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Document\\ Folder=/tmp/scenes\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Import\\ Folder=\n"), std::string::npos) << text;
}

} // namespace
