/*
 * Checks loading texts by number from several resource modules, and conversion between narrow and
 * UTF-16 text into fixed buffers. A fixture registers two modules and a program module for each
 * test and restores the global state afterwards. The module added last is asked first, and the
 * program is asked when none of the added modules holds the block of the number. Blocks cover 16
 * numbers, so a module can answer for a number whose text it lacks. Cuts to fit a buffer fall
 * between whole characters.
 */
#include "foundation/KTString.h"

#include "platform/ResourceModule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Must stay above kProgram, which stores a pointer into this string and is initialised after it in
// the same source file.
const std::string kLong(300, 'L');

// The last text is two characters of 2 and 3 bytes, used below to test cutting between them.
const platform::ResourceString kOlder[] = {
    {1000, "older 1000"}, {1001, "older 1001"}, {1100, "\xC3\xA9\xE2\x82\xAC"}};
const platform::ResourceString kNewer[] = {{1002, "newer 1002"}, {2000, "newer %d %s"}};
const platform::ResourceString kProgram[] = {
    {1003, "program 1003"}, {3000, "program 3000"}, {4000, kLong.c_str()}};
// Both added modules use this table and the program does not, so a lookup by name shows the search
// order as well.
const platform::NamedResource kNamed[] = {{"XRC", "IDD_ABOUT", "<x/>", 4}};

class ResourceStrings : public ::testing::Test {
protected:
    // The order matters: the newer module is added last and is therefore asked first.
    void SetUp() override {
        m_savedApp = GetAppInstance();
        SetAppInstance(&m_program);
        AddResourceModule(&m_older);
        AddResourceModule(&m_newer);
    }
    void TearDown() override {
        RemoveResourceModule(&m_newer);
        RemoveResourceModule(&m_older);
        SetAppInstance(m_savedApp);
    }

    platform::ResourceModule m_older{"older", kOlder, kNamed};
    platform::ResourceModule m_newer{"newer", kNewer, kNamed};
    platform::ResourceModule m_program{"program", kProgram};
    KTModuleHandle m_savedApp = nullptr;
};

KTString Load(uint32_t id) {
    // Starts with a text so that a failed load is seen to clear the string, not merely leave it
    // empty.
    KTString s("not loaded");
    s.LoadString(id);
    return s;
}

} // namespace

TEST_F(ResourceStrings, LookupFollowsModuleOrderAndBlocks) {
    struct Case {
        uint32_t id;
        const char* text;
    };
    for (const Case& c : {
             Case{1002, "newer 1002"},
             // 1000 and 1001 lie in the newer module's block (62): it answers, without the text.
             Case{1000, ""}, Case{1001, ""},
             Case{1100, "\xC3\xA9\xE2\x82\xAC"}, // block 68: only the older module holds it
             Case{3000, "program 3000"},         // no module holds block 187: the program's own texts
             Case{9999, ""},                     // nowhere
         }) {
        EXPECT_EQ(Load(c.id), c.text) << c.id;
    }
    EXPECT_FALSE(KTString().LoadString(9999));

    // Registering a listed module again does not move it.
    AddResourceModule(&m_older);
    // If the second registration had moved the older module to the front, this would give "older
    // 1001".
    EXPECT_EQ(Load(1001), "");
    RemoveResourceModule(&m_newer);
    EXPECT_EQ(Load(1001), "older 1001");
    AddResourceModule(&m_newer);

    // The newer module was removed and added again just above, so it is in front once more. For a
    // type that no module holds, the program is returned.
    EXPECT_EQ(FindResourceModule("IDD_ABOUT", "XRC"), &m_newer);
    EXPECT_EQ(FindResourceModule("IDD_ABOUT", "MENU"), &m_program);
}

TEST_F(ResourceStrings, LongTextsAndSmallBuffers) {
    KTString s;
    EXPECT_TRUE(s.LoadString(4000));
    EXPECT_EQ(s, kLong.c_str());

    char buffer[4] = "xxx";
    // Four bytes hold three characters and the terminator; the result is the number of bytes
    // without the terminator.
    EXPECT_EQ(LoadResourceString(1002, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "new");
    // A cut never splits a UTF-8 character.
    EXPECT_EQ(LoadResourceString(1100, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "\xC3\xA9");
    EXPECT_EQ(LoadResourceString(9999, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");

    s.FormatById(2000, 7, "x");
    EXPECT_EQ(s, "newer 7 x");
}

TEST(ResourceLibrary, LoadsBesideTheProgram) {
    std::string error;
    platform::ResourceModule* library = platform::ResourceLibrary(&error);
    ASSERT_NE(library, nullptr) << error;
    AddResourceModule(library);
    KTString text;
    EXPECT_TRUE(text.LoadString(500));
    EXPECT_FALSE(text.IsEmpty());
    // The list of modules is global, so a library left in it could answer lookups in later tests.
    RemoveResourceModule(library);
}

TEST(TextConversions, BoundedDestinations) {
    char16_t wide[8];
    EXPECT_EQ(AnsiToWide(wide, nullptr, 8), nullptr);
    EXPECT_EQ(std::u16string(AnsiToWide(wide, "caf\xE9", 8)), u"caf\u00e9"); // Windows-1252 fallback
    EXPECT_EQ(std::u16string(Utf8ToWide(wide, "caf\xC3\xA9", 8)), u"caf\u00e9");
    // The size counts the terminator, so 8 units hold seven characters.
    EXPECT_EQ(std::u16string(AnsiToWide(wide, "abcdefghijk", 8)), u"abcdefg");
    // A surrogate pair is never split.
    EXPECT_EQ(std::u16string(AnsiToWide(wide, "\xF0\x9F\x98\x80", 2)), u"");
    char narrow[4];
    // Each character takes two bytes. Two of them need four plus the terminator, so just the first
    // fits.
    EXPECT_STREQ(WideToAnsi(narrow, u"\u00e9\u00e9", 4), "\xC3\xA9");
    EXPECT_STREQ(WideToUtf8(narrow, u"abc", 4), "abc");
    EXPECT_EQ(WideToAnsi(narrow, nullptr, 4), nullptr);
}
