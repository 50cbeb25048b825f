/*
 * Pins down how animation parameters turn a stored length, a unit flag and a rate into lengths,
 * frame counts, fractions and times, and how they are stored and loaded. Two small builders give
 * each test an object in frame units or in seconds, and the expected numbers are worked out by
 * hand. The last test pushes parameters into program-wide settings, so it saves those settings
 * first and writes them back at the end.
 */
#include "scene/CAnimationParameters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;

namespace {

// Passing flags 0 instead of the default makes the frame count one more than the rounded length;
// with the default flag the two are equal.
CAnimationParameters Frames(double length, uint32_t flags = CAnimationParameters::kFrameCountIsLength) {
    CAnimationParameters p;
    p.length = length;
    p.flags = flags;
    return p;
}

CAnimationParameters Seconds(double length) {
    return Frames(length, CAnimationParameters::kTimeInSeconds);
}

} // namespace

TEST(CAnimationParameters, NewObjectCountsOneFrameAtTwelvePerSecond) {
    CAnimationParameters p;
    EXPECT_FALSE(p.IsTimeInSeconds());
    EXPECT_EQ(p.framesPerSecond, 12u);
    EXPECT_EQ(p.length, 0.0);
    // Length 0 still gives one frame, because the count is the rounded length plus one.
    EXPECT_EQ(p.GetFrameCount(), 1.0);
    EXPECT_EQ(p.spareCount, 5u);
}

TEST(CAnimationParameters, LengthAndFrameCountByUnitAndRounding) {
    // In frame units the length is rounded first, with an exact half going down: 10.6 gives 11,
    // 10.5 gives 10. In seconds nothing is rounded and nothing added, so 2.5 stays 2.5.
    struct Case {
        CAnimationParameters p;
        double length, count;
    } cases[] = {
        {Frames(10.6, 0), 11, 12}, {Frames(10.6), 11, 11},   {Frames(10.5, 0), 10, 11},
        {Frames(0.4, 0), 0, 1},    {Seconds(2.5), 2.5, 2.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.p.GetLength(), c.length) << c.p.length;
        EXPECT_EQ(c.p.GetFrameCount(), c.count) << c.p.length;
    }
}

TEST(CAnimationParameters, FrameAndTimeConversions) {
    CAnimationParameters p = Frames(10);
    EXPECT_EQ(p.GetFrameAtFraction(1.0), 10.0);
    EXPECT_EQ(p.GetFrameAtFraction(0.0), 0.0);
    // A fraction above 1 gives frame 0 rather than the last frame, unlike GetFrameFraction below,
    // which limits a frame past the end to 1.
    EXPECT_EQ(p.GetFrameAtFraction(1.5), 0.0);
    EXPECT_EQ(p.GetFrameAtFraction(0.26), 3.0); // 2.6 rounds up
    EXPECT_EQ(p.GetFrameAtFraction(0.25), 2.0); // 2.5 rounds down
    EXPECT_EQ(p.GetFrameFraction(5.9), 0.5);    // frame truncated to 5
    EXPECT_EQ(p.GetFrameFraction(25), 1.0);     // at most the length
    EXPECT_EQ(p.GetFrameFraction(-3), 0.0);
    EXPECT_EQ(p.GetTimeOfFrame(4), 4.0);
    EXPECT_EQ(p.GetFrameAtTime(7.0), 7.0);
    EXPECT_EQ(p.GetFrameAtTime(0.0), 0.0);
    // With a rate of 0 the result is 0 even in frame units, where 0.5 of 10 would otherwise be
    // frame 5.
    p.framesPerSecond = 0;
    EXPECT_EQ(p.GetFrameAtFraction(0.5), 0.0);

    // In seconds the length does not scale the fraction: 0.7 is cut to 0, although 0.7 of 4 would
    // be 2.8.
    CAnimationParameters s = Seconds(4);
    EXPECT_EQ(s.GetFrameAtTime(2.7), 2.0);
    EXPECT_EQ(s.GetFrameAtFraction(1.0), 1.0);
    EXPECT_EQ(s.GetFrameAtFraction(0.7), 0.0);
}

TEST(CAnimationParameters, BlendWeight) {
    CAnimationParameters p;
    EXPECT_EQ(p.GetBlendWeight(), 1.0);
    p.blendCount = 1;
    // The weight w solves (1 - w)^(blendCount + 1) = 1/255. For a count of 1 that is 1 -
    // 1/sqrt(255), about 0.93738.
    EXPECT_NEAR(p.GetBlendWeight(), 0.93738, 1e-5);
    p.blendCount = 4;
    // (1 - w) to the fifth is 1/255.
    EXPECT_NEAR(std::pow(1.0 - p.GetBlendWeight(), 5.0), 1.0 / 255.0, 1e-12);
}

TEST(CAnimationParameters, RoundTripAndOlderRecord) {
    CAnimationParameters p;
    p.flags = 0x10000006;
    p.spareValue1 = 1.5;
    p.framesPerSecond = 25;
    p.blendCount = 3;
    p.spareValue2 = -2.25;
    p.spareCount = 9;
    p.length = 48.5;
    Bytes stored = Store([&](KTArchive& ar) { p.Serialize(ar); });
    // The spare count comes last in the record, after the length, which is why an older record can
    // simply end before it.
    Bytes expected =
        ByteWriter().I32(2).U32(0x10000006).F64(1.5).U32(25).U32(3).F64(-2.25).F64(48.5).U32(9).bytes();
    EXPECT_EQ(stored, expected);

    CAnimationParameters q;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { q.Serialize(ar); }), 0);
    EXPECT_EQ(q.flags, p.flags);
    EXPECT_EQ(q.spareValue1, 1.5);
    EXPECT_EQ(q.framesPerSecond, 25u);
    EXPECT_EQ(q.blendCount, 3u);
    EXPECT_EQ(q.spareValue2, -2.25);
    EXPECT_EQ(q.length, 48.5);
    EXPECT_EQ(q.spareCount, 9u);

    // Version 1 has no spare count: a new object keeps its 5.
    Bytes v1 = ByteWriter().I32(1).U32(2).F64(0).U32(30).U32(0).F64(0).F64(10).bytes();
    CAnimationParameters r;
    ASSERT_EQ(Load(v1, [&](KTArchive& ar) { r.Serialize(ar); }), 0);
    EXPECT_EQ(r.framesPerSecond, 30u);
    EXPECT_EQ(r.length, 10.0);
    EXPECT_EQ(r.spareCount, 5u);
}

TEST(CAnimationParameters, BadRecordsRaise) {
    CAnimationParameters p;
    // Only the version is supplied, so badSchema instead of endOfFile shows that the version is
    // checked before further fields are read.
    EXPECT_EQ(Load(ByteWriter().I32(3).bytes(), [&](KTArchive& ar) { p.Serialize(ar); }),
              KTArchiveException::badSchema);
    EXPECT_EQ(Load(ByteWriter().I32(2).U32(2).F64(0).bytes(), [&](KTArchive& ar) { p.Serialize(ar); }),
              KTArchiveException::endOfFile);
}

TEST(CAnimationParameters, SetsTheProgramFrameRateAndUnit) {
    const uint32_t rate = GetAnimationFrameRate();
    const bool seconds = IsAnimationTimeInSeconds();
    CAnimationParameters p;
    p.framesPerSecond = 24;
    p.flags |= CAnimationParameters::kTimeInSeconds;
    p.ApplyToProgram();
    EXPECT_EQ(GetAnimationFrameRate(), 24u);
    EXPECT_TRUE(IsAnimationTimeInSeconds());
    // A stored rate of 0 would make every time conversion divide by zero: the rate in effect stays.
    p.framesPerSecond = 0;
    p.ApplyToProgram();
    EXPECT_EQ(GetAnimationFrameRate(), 24u);
    // Reached even when a check above fails, since EXPECT does not leave the test; an ASSERT there
    // could leak the changed rate into later tests.
    SetAnimationFrameRate(rate);
    SetAnimationTimeInSeconds(seconds);
}
