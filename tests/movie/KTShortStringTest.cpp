/*
 * Walks the string through buffer reuse, length limits, copies and overlapping sources. The steps
 * on s run in order: each starts from the text and buffer the step before left.
 */
#include "movie/KTShortString.h"

#include <gtest/gtest.h>

#include <string>

TEST(KTShortString, BufferReuseAndLimits) {
    KTShortString empty;
    EXPECT_STREQ(empty.GetText(), "");
    EXPECT_EQ(empty.GetCapacity(), 0);

    KTShortString s;
    s.Assign(10, "0123456789");
    const char* buffer = s.GetText();
    EXPECT_EQ(s.Assign(3, "abc"), 3);
    EXPECT_EQ(s.GetText(), buffer); // kept
    EXPECT_STREQ(s.GetText(), "abc");
    // Capacity counts characters without the terminator, so these 11 outgrow the 10 held before
    // and give a capacity of 11.
    s = "01234567890";
    EXPECT_EQ(s.GetLength(), 11);
    EXPECT_EQ(s.GetCapacity(), 11);
    s = "";
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_STREQ(s.GetText(), "");
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.GetLength(), 0);

    // Too long: nothing changes.
    std::string huge(40000, 'x');
    s = "keep";
    EXPECT_EQ(s.Assign(int(huge.size()), huge.data()), 0);
    // The longest accepted length is 32766, one less than this.
    EXPECT_EQ(s.Assign(32767, huge.data()), 0);
    EXPECT_EQ(s.Assign(-1, huge.data()), 0);
    s = huge.c_str();
    EXPECT_STREQ(s.GetText(), "keep");
    EXPECT_EQ(s.Assign(32766, huge.data()), 32766);

    // Copies and self-overlapping assignment.
    KTShortString a("hello world");
    KTShortString b(a);
    a = "x";
    EXPECT_STREQ(b.GetText(), "hello world");
    b = b;
    EXPECT_STREQ(b.GetText(), "hello world");
    // The source lies inside b's own buffer, at offset 6 of "hello world", so the copy must cope
    // with overlapping itself.
    b.Assign(5, b.GetText() + 6);
    EXPECT_STREQ(b.GetText(), "world");
    KTShortString c("ab");
    c.Assign(2, "ab");
    c = KTShortString("a much longer text than before");
    EXPECT_EQ(c.GetLength(), 30);
    c.SetEmpty();
    EXPECT_EQ(c.GetCapacity(), 0);
    EXPECT_STREQ(c.GetText(), "");
}
