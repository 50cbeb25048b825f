/*
 * Checks how a time span splits into parts and prints itself, how a point in time formats, and how
 * both take their format from a string resource. The span tests run tables of seconds through one
 * object per row. The expected texts hold in every time zone, because full clock values go through
 * FormatUTC and local formatting is asked for the year only.
 */
#include "foundation/KTTime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/ResourceModule.h"

TEST(KTTimeTest, SpanPartsTruncate) {
    // 90061 is 86400 + 3600 + 60 + 1, so each part is 1 while the totals are 25 hours and 1501
    // minutes. Negative spans truncate towards zero and carry the sign in each part: -61 gives -1
    // minute and -1 second, not -2 minutes and 59 seconds.
    struct Case {
        int64_t seconds;
        int64_t days, totalHours, totalMinutes;
        int hours, minutes, secs;
    } cases[] = {
        {90061, 1, 25, 1501, 1, 1, 1},
        {-61, 0, 0, -1, 0, -1, -1},
        {-90061, -1, -25, -1501, -1, -1, -1},
        {59, 0, 0, 0, 0, 0, 59},
        {int64_t(400) * 86400 * 365, 146000, 3504000, 210240000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const KTTimeSpan s(c.seconds);
        EXPECT_EQ(s.GetDays(), c.days) << c.seconds;
        EXPECT_EQ(s.GetTotalHours(), c.totalHours) << c.seconds;
        EXPECT_EQ(s.GetTotalMinutes(), c.totalMinutes) << c.seconds;
        EXPECT_EQ(s.GetHours(), c.hours) << c.seconds;
        EXPECT_EQ(s.GetMinutes(), c.minutes) << c.seconds;
        EXPECT_EQ(s.GetSeconds(), c.secs) << c.seconds;
    }
}

TEST(KTTimeTest, SpanFormatting) {
    struct Case {
        int64_t seconds;
        const char* format;
        const char* text;
    } cases[] = {
        {90061, "%D:%H:%M:%S", "1:01:01:01"},
        {3 * 86400 + 5, "%D days, %H:%M:%S", "3 days, 00:00:05"},
        {0, "100%% done %x", "100% done x"},
        {61, "%M min%", "01 min"}, // a lone % at the end is dropped
        {-61, "%M:%S", "-1:-1"},
        {12, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KTTimeSpan(c.seconds).Format(c.format), c.text) << c.format;

    // The result stays within the 128-character buffer.
    const std::string longFormat(300, 'a');
    EXPECT_EQ(KTTimeSpan(0).Format(longFormat.c_str()).GetLength(), 127);
    // The 126 letters leave room for one more character before the terminating null, so the six
    // digits of 123456 are cut to one.
    const std::string manyDays = std::string(126, 'a') + "%D";
    EXPECT_EQ(KTTimeSpan(int64_t(123456) * 86400).Format(manyDays.c_str()).GetLength(), 127);
    EXPECT_TRUE(KTTimeSpan(5).Format(nullptr).IsEmpty());
}

TEST(KTTimeTest, TimeFormatting) {
    const KTTime t(994000000); // 2001-07-01 15:06:40 UTC
    EXPECT_EQ(t.FormatUTC("%Y-%m-%d %H:%M:%S"), "2001-07-01 15:06:40");
    EXPECT_EQ(KTTime(0).FormatUTC("%Y"), "1970");
    // Mid-year: the local year is the same in every time zone.
    EXPECT_EQ(t.Format("%Y"), "2001");
    // A result that does not fit 128 characters gives an empty text.
    const std::string longFormat(200, 'x');
    EXPECT_TRUE(t.Format(longFormat.c_str()).IsEmpty());
    // 127 characters and the terminating null fill the 128 exactly. One more empties the result,
    // whereas a span cuts its text.
    EXPECT_EQ(t.Format(std::string(127, 'x').c_str()).GetLength(), 127);
    EXPECT_TRUE(t.Format(nullptr).IsEmpty());
    // A time the C runtime cannot break down gives an empty text.
    EXPECT_TRUE(KTTime(INT64_MAX).FormatUTC("%Y").IsEmpty());

    const KTTime now = KTTime::GetCurrentTime();
    // The clock is read twice, so a second may pass between the readings.
    EXPECT_NEAR(double(now.GetTime()), double(std::time(nullptr)), 2.0);
    EXPECT_EQ((KTTime(100) - KTTime(40)).GetTotalSeconds(), 60);
    EXPECT_EQ(KTTime(100) + KTTimeSpan(5), KTTime(105));
    EXPECT_LT(KTTime(1), KTTime(2));
}

TEST(KTTimeTest, FormatsFromTheStringResources) {
    static const platform::ResourceString strings[] = {{7001, "%D:%H:%M:%S"}, {7002, "%Y"}};
    platform::ResourceModule module("times", strings);
    AddResourceModule(&module);
    EXPECT_EQ(KTTimeSpan(90061).FormatById(7001), "1:01:01:01");
    EXPECT_EQ(KTTime(994000000).FormatById(7002), "2001");
    EXPECT_TRUE(KTTimeSpan(1).FormatById(7999).IsEmpty());
    // The module is a local whose address was registered, so it is taken out before it goes out of
    // scope.
    RemoveResourceModule(&module);
}
