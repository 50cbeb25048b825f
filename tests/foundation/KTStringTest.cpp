/*
 * Checks a byte string whose copies share one block until one of them is written. Comparing
 * GetString pointers shows whether two strings share, and GetAllocLength shows whether a block was
 * kept, replaced or released. Locking a buffer suspends sharing until it is unlocked. Other tests
 * cover edits that read from the string's own block, null and out-of-range arguments, and text
 * handling by whole characters where bytes alone would not do. Formatting is tested last,
 * including long results and unusual conversions.
 */
#include "foundation/KTString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(KTString, CopiesShareUntilWritten) {
    KTString a("hello");
    KTString b = a;
    KTString c;
    c = b;
    EXPECT_EQ(a.GetString(), b.GetString());
    EXPECT_EQ(a.GetString(), c.GetString());

    // Every kind of write isolates the written copy.
    b.SetAt(0, 'j');
    c += "!";
    EXPECT_EQ(a, "hello");
    EXPECT_EQ(b, "jello");
    EXPECT_EQ(c, "hello!");

    // Four copies of one block, each changed through a different kind of call, so a call that
    // forgets to make its own copy shows up in a.
    KTString d = a, e = a, f = a, g = a;
    d.MakeUpper();
    e.Replace("l", "L");
    f.TrimRight('o');
    g.GetBuffer(10)[0] = 'y';
    g.ReleaseBuffer();
    EXPECT_EQ(a, "hello");
    EXPECT_EQ(d, "HELLO");
    EXPECT_EQ(e, "heLLo");
    EXPECT_EQ(f, "hell");
    EXPECT_EQ(g, "yello");
}

TEST(KTString, LockedBuffersAreNeverShared) {
    KTString locked("abc");
    char* buffer = locked.LockBuffer();
    // The buffer pointer has been handed out, and a write through it must not reach another
    // string. The copy therefore gets its own block.
    KTString copy = locked;
    EXPECT_NE(copy.GetString(), buffer);
    KTString assigned;
    assigned = locked;
    EXPECT_NE(assigned.GetString(), buffer);
    // Still locked: a second copy also gets its own block.
    KTString again(locked);
    EXPECT_NE(again.GetString(), buffer);
    buffer[0] = 'x';
    EXPECT_EQ(copy, "abc");
    EXPECT_EQ(locked, "xbc");

    // Assigning into a locked string copies the characters into its own block.
    KTString other("zz");
    // The pointer from LockBuffer must stay valid, so neither assignment nor emptying may replace
    // the block while it is locked.
    locked = other;
    EXPECT_EQ(locked.GetString(), buffer);
    EXPECT_EQ(locked, "zz");
    locked.Empty();
    EXPECT_EQ(locked.GetString(), buffer);
    locked.UnlockBuffer();
    // Unlocking makes the block shareable again: the copy taken from the assignment's result has
    // the same pointer.
    KTString shared = locked = "q";
    EXPECT_EQ(shared.GetString(), locked.GetString());
}

TEST(KTString, EmptyAssignmentKeepsAnUnsharedBlock) {
    KTString s("some text");
    const char* block = s.GetString();
    s = KTString();
    EXPECT_EQ(s.GetString(), block);
    EXPECT_EQ(s.GetLength(), 0);
    // The capacity is still the 9 characters of "some text", although the length is 0.
    EXPECT_EQ(s.GetAllocLength(), 9);

    // A shared block is released instead.
    KTString t("abc"), u = t;
    t = "";
    EXPECT_EQ(t.GetAllocLength(), 0);
    EXPECT_EQ(u, "abc");
}

TEST(KTString, BuffersAreSizedExactly) {
    KTString s("ab");
    // Asking for a buffer changes the capacity and not the length; the length is updated by
    // ReleaseBuffer, which looks for the terminator.
    char* p = s.GetBuffer(10);
    EXPECT_EQ(s.GetAllocLength(), 10);
    EXPECT_EQ(s.GetLength(), 2);
    std::strcpy(p, "abcdef");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "abcdef");
    s.FreeExtra();
    EXPECT_EQ(s.GetAllocLength(), 6);
    s.GetBufferSetLength(3);
    EXPECT_EQ(s, "abc");
    // A bad length never writes past the block.
    s.GetBuffer(4);
    // The block still holds 6 characters from before, since 4 fits in it. The length 1000 is cut
    // to that capacity.
    s.ReleaseBuffer(1000);
    EXPECT_EQ(s.GetLength(), 6);
}

TEST(KTString, SelfReferencingEdits) {
    KTString s("abc");
    // The source is the string's own block, which is too small for the result, so its characters
    // must survive until they are copied.
    s += s;
    EXPECT_EQ(s, "abcabc");
    // Source and target overlap within one block, offset by two characters.
    s = s.GetString() + 2;
    EXPECT_EQ(s, "cabc");
    KTString shared = s;
    // Here the source lies in a block shared with s, which must stay alive and unchanged.
    shared = shared.GetString() + 1;
    EXPECT_EQ(shared, "abc");
    EXPECT_EQ(s, "cabc");
}

TEST(KTString, Concatenation) {
    KTString a("ab");
    EXPECT_EQ(a + "cd", "abcd");
    EXPECT_EQ("cd" + a, "cdab");
    EXPECT_EQ(a + 'x', "abx");
    EXPECT_EQ('x' + a, "xab");
    EXPECT_EQ(a + a, "abab");
    // Joining nothing with null must not allocate a block.
    EXPECT_EQ((KTString() + static_cast<const char*>(nullptr)).GetAllocLength(), 0);
    a += static_cast<const char*>(nullptr);
    EXPECT_EQ(a, "ab");
}

TEST(KTString, SearchAndExtract) {
    const KTString s("hello");
    struct Case {
        int first, count;
        const char* expected;
    };
    // A negative start becomes 0 and keeps the count, so -3, 2 gives "he". A count past the end is
    // cut, and a start at or beyond the end gives an empty string, as does a negative count.
    for (const Case& c : {Case{-3, 2, "he"}, Case{2, 100, "llo"}, Case{6, 1, ""}, Case{5, 1, ""},
                          Case{1, -1, ""}, Case{0, 5, "hello"}}) {
        EXPECT_EQ(s.Mid(c.first, c.count), c.expected) << c.first << "," << c.count;
    }
    EXPECT_EQ(s.Mid(0, 5).GetString(), s.GetString()); // whole string: shared
    EXPECT_EQ(s.Mid(3), "lo");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Left(2), "he");
    EXPECT_EQ(s.Right(2), "lo");
    EXPECT_EQ(s.Right(9).GetString(), s.GetString());

    EXPECT_EQ(s.Find('l'), 2);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.Find("lo"), 3);
    // The start index itself is included in the search, and a start beyond the length gives -1.
    EXPECT_EQ(s.Find("l", 3), 3);
    EXPECT_EQ(s.Find("l", 6), -1);
    EXPECT_EQ(s.ReverseFind('l'), 3);
    // Gives the last place where the text can begin, even though matches overlap.
    EXPECT_EQ(KTString("aaaa").ReverseFind("aa"), 2);
    EXPECT_EQ(s.FindOneOf("xyo"), 4);
    EXPECT_EQ(s.SpanIncluding("leh"), "hell");
    EXPECT_EQ(s.SpanExcluding("l"), "he");
}

TEST(KTString, ReplaceAndTrim) {
    KTString s("aaaa");
    // Matches do not overlap: "aaaa" holds two, not three. An empty or null search text matches
    // nothing.
    EXPECT_EQ(s.Replace("aa", "b"), 2);
    EXPECT_EQ(s, "bb");
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(s.Replace(nullptr, "x"), 0);
    EXPECT_EQ(s, "bb");
    EXPECT_EQ(s.Replace("b", "long"), 2);
    EXPECT_EQ(s, "longlong");
    EXPECT_EQ(s.Replace("long", nullptr), 2);
    EXPECT_EQ(s, "");

    KTString path("a/b/c");
    EXPECT_EQ(path.ReplaceChar('/', '\\'), 2);
    EXPECT_EQ(path, "a\\b\\c");
    EXPECT_EQ(path.ReplaceChar('x', 'x'), 0);
    // The first argument is a set of characters, so each backslash and each c is replaced
    // separately.
    path.ReplaceAnyOf("\\c", '_');
    EXPECT_EQ(path, "a_b__");

    KTString t(" \t text \r\n");
    t.TrimLeft();
    t.TrimRight();
    EXPECT_EQ(t, "text");
    // The argument is a set, not a prefix. Each letter of "text" is in it, so nothing remains.
    t.TrimLeft("xet");
    EXPECT_EQ(t, "");
    KTString u("--x--");
    u.TrimLeft('-');
    EXPECT_EQ(u, "x--");
    u.TrimRight(static_cast<const char*>(nullptr));
    EXPECT_EQ(u, "x--");
}

TEST(KTString, CaseCompareAndUtf8) {
    KTString s("Straße");
    s.MakeUpper();
    // The ß has no single uppercase letter and stays as it is.
    EXPECT_EQ(s, "STRAßE");
    s.MakeLower();
    EXPECT_EQ(s, "straße");
    EXPECT_EQ(KTString("abc").CompareNoCase("ABC"), 0);
    EXPECT_LT(KTString("abc").CompareNoCase("ABD"), 0);
    EXPECT_LT(KTString("B").Compare("a"), 0);

    KTString r("aé€");
    // Reverses whole characters; reversing the bytes would break the two- and three-byte
    // sequences.
    r.MakeReverse();
    EXPECT_EQ(r, "€éa");
    EXPECT_EQ(r.GetWideLength(), 3);
    EXPECT_EQ(r.GetWideCharAt(0), u'€');
    // The index just past the last character gives 0.
    EXPECT_EQ(r.GetWideCharAt(3), 0);
    // Bytes that are not UTF-8 are read as Windows-1252.
    EXPECT_EQ(KTString("\x80").GetWideCharAt(0), u'€');

    KTString w(u"grüße 😀");
    EXPECT_EQ(w, "grüße 😀");
    w = static_cast<const char16_t*>(nullptr);
    EXPECT_EQ(w, "grüße 😀");
    w = u'ß';
    EXPECT_EQ(w, "ß");
}

TEST(KTString, FormatIsNeverCut) {
    KTString s;
    s.Format("%f", 1e300);
    // Printing 1e300 takes 301 digits, a point and 6 decimals, 308 characters in all, from a
    // format of just two.
    EXPECT_EQ(s.GetLength(), int(std::to_string(1e300).size()));
    s.Format("%s|%5s|%-4s|%.2s", static_cast<const char*>(nullptr), "ab", "c", "xyz");
    EXPECT_EQ(s, "(null)|   ab|c   |xy");
    const std::string longText(100000, 'q');
    s.Format("<%s>", longText.c_str());
    EXPECT_EQ(s.GetLength(), 100002);
    // Each star takes an int argument before the value: width 5 for 42, width 3 for 7, precision 2
    // for the last.
    s.Format("%*d|%-*d|%.*f", 5, 42, 3, 7, 2, 3.14159);
    EXPECT_EQ(s, "   42|7  |3.14");
    s.Format("%d %u %x %I64d %lld %c %%", -1, 3u, 255u, (long long)1 << 40, -5LL, 'z');
    EXPECT_EQ(s, "-1 3 ff 1099511627776 -5 z %");
    s.Format("%S %ls %C %hs", u"wide", u"ü", int(u'€'), "narrow");
    EXPECT_EQ(s, "wide ü € narrow");
    // The precision counts UTF-8 bytes. The first character needs three, so a limit of 1 gives
    // nothing and a limit of 3 gives it whole.
    s.Format("%.1S", u"€uro"); // precision never cuts a character in two
    EXPECT_EQ(s, "");
    s.Format("%.3S", u"€uro");
    EXPECT_EQ(s, "€");
    int count = 7;
    // The conversion prints nothing and does not write through the pointer, so count keeps its 7.
    s.Format("ab%n", &count);
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(count, 7);
    // A lone percent sign at the end and an unknown conversion are copied to the result unchanged.
    s.Format("50%");
    EXPECT_EQ(s, "50%");
    s.Format("%q");
    EXPECT_EQ(s, "%q");
}
