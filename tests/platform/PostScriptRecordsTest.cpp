// The reader of the outline hook's records: what a well-formed record gives, and how every malformed,
// oversized or interleaved input is dropped without taking the records around it along.

#include "platform/PostScriptRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::PostScriptLimits;
using platform::PostScriptPath;
using platform::PostScriptRecordReader;

namespace {

struct Received {
    int type;
    std::vector<int32_t> points;
    std::vector<uint8_t> operations;
    std::vector<uint16_t> color;
};

std::vector<Received> Read(const std::string& text, PostScriptRecordReader& reader, size_t chunk = 7) {
    std::vector<Received> got;
    const auto sink = [&](int type, PostScriptPath& path) {
        got.push_back({type, path.points, path.operations, {path.color[0], path.color[1], path.color[2]}});
    };
    for (size_t i = 0; i < text.size(); i += chunk)
        if (!reader.Feed(text.data() + i, std::min(chunk, text.size() - i), sink))
            break;
    reader.Finish();
    return got;
}

std::vector<Received> Read(const std::string& text) {
    PostScriptRecordReader reader;
    return Read(text, reader);
}

const std::string kTriangle = "\nP 6 255 128 0\nm 0 0\nl 100 0\nl 100 100\nh\nE 4 17\n";

} // namespace

TEST(PostScriptRecords, RecordsBecomePaintedPaths) {
    const std::vector<Received> got = Read(
        "document output" + kTriangle + "more output\nP 5 1 2 3\r\nm -5 7\nc 1 2 3 4 5 6\nl -5 7\nE 3 40\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, 6);
    // The close became a line back to the first point.
    EXPECT_EQ(got[0].points, (std::vector<int32_t>{0, 0, 100, 0, 100, 100, 0, 0}));
    EXPECT_EQ(got[0].operations, (std::vector<uint8_t>{0, 1, 1, 1}));
    EXPECT_EQ(got[0].color, (std::vector<uint16_t>{255, 128, 0}));
    EXPECT_EQ(got[1].type, 5);
    EXPECT_EQ(got[1].points, (std::vector<int32_t>{-5, 7, 1, 2, 3, 4, 5, 6, -5, 7}));
    EXPECT_EQ(got[1].operations, (std::vector<uint8_t>{0, 2, 2, 2, 1}));
    // A close where the path already is adds nothing; a segment after a close starts from the first point.
    const std::vector<Received> closed = Read("P 6 0 0 0\nm 0 0\nl 9 0\nl 0 0\nh\nl 5 5\nl 0 9\nh\nE 7 1\n");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].operations, (std::vector<uint8_t>{0, 1, 1, 0, 1, 1, 1}));
    EXPECT_EQ(closed[0].points, (std::vector<int32_t>{0, 0, 9, 0, 0, 0, 0, 0, 5, 5, 0, 9, 0, 0}));
}

TEST(PostScriptRecords, MalformedRecordsAreDroppedWhole) {
    const char* const broken[] = {
        "P 6 256 0 0\nm 0 0\nl 1 0\nl 0 1\nh\nE 4 0\n",        // colour out of range
        "P 7 0 0 0\nm 0 0\nl 1 0\nl 0 1\nh\nE 4 0\n",          // unknown type
        "P 6 0 0 0\nm 2147483648 0\nl 1 0\nl 0 1\nh\nE 4 0\n", // beyond 32 bits
        "P 6 0 0 0\nm 0 0\nl 1 0\nl 0 1\nh\nE 5 0\n",          // wrong segment count
        "P 6 0 0 0\nm 0 0\nc 1 0 2 0\nh\nE 3 0\n",             // a curve short of numbers
        "P 6 0 0 0\nm 0 0\nl 1 0 7\nh\nE 3 0\n",               // a line with a third number
        "P 6 0 0 0\nm 0 0.5\nl 1 0\nh\nE 3 0\n",               // not an integer
        "P 6 0 0 0\nl 1 0\nl 0 1\nE 2 0\n",                    // a line before any move
        "P 6 0 0 0\nm 0 0\nl 1 0\nx 0 0\nE 3 0\n",             // an unknown line inside
        "P 6 0 0 0\nm 0 0\nl 1 0\nl 0 1\n",                    // never ended
        "P 6 0 0 0\nm 0 0\nl 1 0\nP 6 0 0 0\n",                // a new record before the end
        "P 6 0 0 0\nm 0 0\n  l   1 0  \nl 0 1\nh\nE 4 -5\n",   // a bad position
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        PostScriptRecordReader reader;
        // The record around it survives.
        const std::vector<Received> got = Read(kTriangle + text + kTriangle, reader);
        EXPECT_EQ(got.size(), 2u);
        EXPECT_GE(reader.GetDroppedCount(), 1u);
    }
    // A line longer than any record line breaks the record it is in, and only that one.
    const std::string longLine = "P 6 0 0 0\nm 0 0\nl " + std::string(400, '1') + " 0\nl 0 1\nh\nE 4 0\n";
    EXPECT_EQ(Read(kTriangle + longLine + kTriangle).size(), 2u);
    EXPECT_EQ(Read(std::string(100000, 'x') + kTriangle).size(), 1u);
}

TEST(PostScriptRecords, LimitsStopTheReading) {
    PostScriptLimits limits;
    limits.paths = 2;
    PostScriptRecordReader paths(limits);
    EXPECT_EQ(Read(kTriangle + kTriangle + kTriangle, paths).size(), 2u);
    EXPECT_TRUE(paths.LimitReached());
    limits = PostScriptLimits();
    limits.points = 6;
    PostScriptRecordReader points(limits);
    EXPECT_EQ(Read(kTriangle + kTriangle, points).size(), 1u);
    EXPECT_TRUE(points.LimitReached());
    // Nothing is read past the limit.
    EXPECT_FALSE(points.Feed(kTriangle.data(), kTriangle.size(), [](int, PostScriptPath&) { FAIL(); }));
}
