/*
 * Checks conversion between UTF-8, UTF-16 and Windows-1252, and the lookup of the running
 * program's own path. Ill-formed input is never an error in the converters tested here: it turns
 * into U+FFFD, or the narrow functions read it as Windows-1252.
 */
#include "platform/ProgramFolder.h"
#include "platform/TextConvert.h"

#include <gtest/gtest.h>

TEST(TextConvert, RoundTripsAndSurrogates) {
    const std::string text = "a\u00e9\u20ac\U0001F600";
    const std::u16string wide = platform::Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"a\u00e9\u20ac\U0001F600");
    // One unit each for the first three characters and two for the last: 1 + 1 + 1 + 2 = 5.
    EXPECT_EQ(wide.size(), 5u); // the emoji is a surrogate pair
    EXPECT_EQ(platform::Utf16ToUtf8(wide), text);
    // An unpaired surrogate becomes U+FFFD.
    EXPECT_EQ(platform::Utf16ToUtf8(u"x\xD800y"), "x\uFFFDy");
}

TEST(TextConvert, IllFormedUtf8) {
    struct Case {
        const char* bytes;
        bool valid;
    };
    // The false cases are, in order, a cut sequence, an overlong slash, an encoded surrogate, a
    // value above U+10FFFF, another cut sequence and a lone continuation byte.
    for (const Case& c : {Case{"plain", true}, Case{"\xC3\xA9", true}, Case{"\xC3", false},
                          Case{"\xC0\xAF", false}, Case{"\xED\xA0\x80", false},
                          Case{"\xF4\x90\x80\x80", false}, Case{"\xE2\x82", false}, Case{"\x80", false}}) {
        EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid) << c.bytes;
    }
    // A cut sequence at the end does not read past the text.
    EXPECT_EQ(platform::Utf8ToUtf16(std::string_view("a\xE2\x82", 3)), u"a\uFFFD\uFFFD");
}

TEST(TextConvert, NarrowFallsBackToWindows1252) {
    // E9 followed by a space is not UTF-8, so the text is read as Windows-1252.
    EXPECT_EQ(platform::NarrowToUtf16("caf\xE9 \x80\x92"), u"caf\u00e9 \u20ac\u2019");
    EXPECT_EQ(platform::NarrowToUtf8("caf\xE9"), "caf\u00e9");
    EXPECT_EQ(platform::NarrowToUtf8("caf\u00e9"), "caf\u00e9"); // valid UTF-8 stays as it is
    EXPECT_EQ(platform::Cp1252ToUtf16("\x81\x8D"), u"\u0081\u008D");
}

TEST(ProgramFolder, IsTheFolderOfThisExecutable) {
    const auto exe = platform::ProgramPath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.filename(), "platform_tests");
    EXPECT_EQ(platform::ProgramFolder(), exe.parent_path());
}
