/*
 * Tests the polygon clipper on small shapes whose contours, areas, hole flags and tags can be
 * worked out by hand, along with its area, clean-up, copy and text input and output functions.
 * Poly owns the contours of one polygon and frees them when it goes out of scope, so results and
 * operands are mostly held in one. Area checks go through AbsArea where contour direction does not
 * matter.
 */
#include "geometry/KTPolygonClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// An owning polygon for the tests.
struct Poly {
    // Zeroed so that an unused Poly is a valid empty operand or result and its destructor has
    // nothing to free.
    KTClipPolygon p{};
    Poly() = default;
    Poly(std::initializer_list<std::vector<KTClipVertex>> contours) {
        for (const auto& c : contours) {
            Add(c, 0);
        }
    }
    // A member-wise copy would share the contour arrays, and both destructors would then free
    // them.
    Poly(const Poly&) = delete;
    ~Poly() { KTFreePolygonContours(&p); }
    void Add(const std::vector<KTClipVertex>& c, int32_t hole, int32_t tag = 0) {
        std::vector<int32_t> tags(c.size(), tag);
        KTClipContour contour{static_cast<int32_t>(c.size()), const_cast<KTClipVertex*>(c.data()),
                              tags.data()};
        KTAddContour(&p, &contour, hole);
    }
};

std::vector<KTClipVertex> Rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

double AbsArea(const KTClipContour& c) {
    // KTContourArea returns twice the signed area, so the sign is dropped and the value halved.
    return std::fabs(KTContourArea(c.vertices, c.numVertices)) / 2;
}

TEST(KTPolygonClip, SharedEdgeUnionIsOneOuterContour) {
    Poly a{Rect(0, 0, 2, 2)};
    Poly b{Rect(2, 0, 4, 2)};
    Poly r;
    KTPolygonClip(KTClipUnion, &a.p, &b.p, &r.p);
    // The common edge at x = 2 must vanish: two contours of area 4 would have the right total but
    // would not be merged.
    ASSERT_EQ(r.p.numContours, 1);
    EXPECT_EQ(r.p.holes[0], 0);
    EXPECT_DOUBLE_EQ(AbsArea(r.p.contours[0]), 8.0);
}

TEST(KTPolygonClip, TrivialAndSetAsideResults) {
    Poly square{Rect(0, 0, 1, 1)};
    Poly far{Rect(5, 5, 6, 6)};
    Poly empty;
    struct Case {
        const char* name;
        KTClipOperation op;
        // The operands are held by reference because Poly cannot be copied, so they must outlive
        // the table.
        const Poly& subject;
        const Poly& clip;
        int contours;
        double area;
    };
    const Case cases[] = {
        {"disjoint boxes intersect to nothing", KTClipIntersection, square, far, 0, 0},
        {"difference with an empty clip is the subject", KTClipDifference, square, empty, 1, 1},
        {"intersection with an empty clip is empty", KTClipIntersection, square, empty, 0, 0},
        {"difference of an empty subject is empty", KTClipDifference, empty, square, 0, 0},
        {"union with an empty subject is the clip", KTClipUnion, empty, square, 1, 1},
        {"difference with a far clip is the subject", KTClipDifference, square, far, 1, 1},
        {"both empty", KTClipXor, empty, empty, 0, 0},
    };
    for (const Case& c : cases) {
        Poly r;
        KTPolygonClip(c.op, &c.subject.p, &c.clip.p, &r.p);
        // A wrong count stops the test here, before contours[0] is read from an empty result.
        ASSERT_EQ(r.p.numContours, c.contours) << c.name;
        if (c.contours == 0) {
            // An empty result has null arrays, not allocated arrays of length zero.
            EXPECT_EQ(r.p.contours, nullptr) << c.name;
            EXPECT_EQ(r.p.holes, nullptr) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(AbsArea(r.p.contours[0]), c.area) << c.name;
        }
    }
    // The inputs are left as they were (set-aside contours are restored).
    EXPECT_EQ(far.p.contours[0].numVertices, 4);
    EXPECT_EQ(square.p.contours[0].numVertices, 4);
}

TEST(KTPolygonClip, NestedOuterContoursBecomeOuterAndHole) {
    // Both squares go in with hole flag 0. The inner one lies inside two contours, which is
    // outside under the even-odd rule, so the clipper itself must mark it as a hole: areas 100 and
    // 9. The loop below accepts either contour order.
    Poly nested{Rect(0, 0, 10, 10), Rect(3, 3, 6, 6)};
    Poly empty;
    Poly r;
    KTPolygonClip(KTClipUnion, &nested.p, &empty.p, &r.p);
    ASSERT_EQ(r.p.numContours, 2);
    int holes = 0;
    for (int32_t c = 0; c < 2; ++c) {
        EXPECT_DOUBLE_EQ(AbsArea(r.p.contours[c]), r.p.holes[c] ? 9.0 : 100.0);
        holes += r.p.holes[c];
    }
    EXPECT_EQ(holes, 1);
}

TEST(KTPolygonClip, HorizontalRunLosesInnerVerticesAndTagsCarryThrough) {
    Poly run;
    // The points (1, 0) and (2, 0) lie inside the bottom run, so six vertices come back as four.
    // The uniform tag 7 lets the check ignore which vertex comes first.
    run.Add({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 2}, {0, 2}}, 0, 7);
    Poly empty;
    Poly r;
    KTPolygonClip(KTClipDifference, &run.p, &empty.p, &r.p);
    ASSERT_EQ(r.p.numContours, 1);
    ASSERT_EQ(r.p.contours[0].numVertices, 4);
    for (int32_t i = 0; i < 4; ++i) {
        const KTClipVertex v = r.p.contours[0].vertices[i];
        EXPECT_TRUE((v.x == 0 || v.x == 3) && (v.y == 0 || v.y == 2)) << v.x << " " << v.y;
        EXPECT_EQ(r.p.contours[0].tags[i], 7);
    }
}

TEST(KTPolygonClip, NearCoincidentEdgesBundleWithinTolerance) {
    // The clip's left edge lies 0.0005 or 0.002 right of the subject's right edge.
    for (const auto& [gap, contours] : {std::pair{0.0005, 1}, std::pair{0.002, 2}}) {
        Poly a{Rect(0, 0, 1, 1)};
        Poly b{Rect(1 + gap, 0, 2, 1)};
        Poly r;
        KTPolygonClip(KTClipUnion, &a.p, &b.p, &r.p);
        // The gap of 0.0005 is closed and gives one contour, while 0.002 leaves two, so the
        // merging tolerance lies between them.
        EXPECT_EQ(r.p.numContours, contours) << gap;
    }
}

TEST(KTPolygonClip, AreasAndVertexClean) {
    const std::vector<KTClipVertex> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The function gives twice the area, positive for counter-clockwise order. Fewer than three
    // vertices or a null pointer gives 0.
    EXPECT_DOUBLE_EQ(KTContourArea(square.data(), 4), 2.0);
    EXPECT_DOUBLE_EQ(KTContourArea(square.data(), 2), 0.0);
    EXPECT_DOUBLE_EQ(KTContourArea(nullptr, 4), 0.0);

    Poly outerAndHole;
    outerAndHole.Add(Rect(0, 0, 4, 4), 0);
    outerAndHole.Add({{1, 1}, {1, 2}, {2, 2}, {2, 1}}, 1); // clockwise
    // The total is doubled as well: 2 * 16 for the outer square minus 2 * 1 for the hole. The call
    // also stores it in the polygon's area field, which the next line reads.
    EXPECT_DOUBLE_EQ(KTPolygonArea(&outerAndHole.p), 30.0);
    EXPECT_DOUBLE_EQ(outerAndHole.p.area, 30.0);
    EXPECT_DOUBLE_EQ(KTPolygonArea(nullptr), 0.0);

    Poly doubled{{{0, 0}, {0, 0}, {4, 0}, {4, 0}, {0, 3}, {0, 3}}};
    KTMergeCloseVertices(&doubled.p);
    ASSERT_EQ(doubled.p.contours[0].numVertices, 3);
    EXPECT_DOUBLE_EQ(AbsArea(doubled.p.contours[0]), 6.0);

    // A run within 1e-10 becomes its average; the closing run back at the first vertex is dropped.
    Poly close{{{0, 0}, {2, 0}, {2, 1e-11}, {2, 2}, {1e-11, 0}}};
    KTMergeCloseVertices(&close.p);
    ASSERT_EQ(close.p.contours[0].numVertices, 3);
    // The second and third vertices average to y = (0 + 1e-11) / 2, and the last one merges into
    // the first, leaving three of five.
    EXPECT_DOUBLE_EQ(close.p.contours[0].vertices[1].y, 0.5e-11);

    // Coordinates are cut towards zero to a multiple of 0.05. Rounding to nearest would turn 1.99
    // into 2, and rounding down would turn -0.07 into -0.1.
    Poly snap{{{0.07, -0.07}, {1.99, 0}, {0, 1.26}}};
    KTSnapPolygonToGrid(&snap.p);
    EXPECT_DOUBLE_EQ(snap.p.contours[0].vertices[0].x, 0.05);
    EXPECT_DOUBLE_EQ(snap.p.contours[0].vertices[0].y, -0.05);
    EXPECT_DOUBLE_EQ(snap.p.contours[0].vertices[1].x, 1.95);
    EXPECT_DOUBLE_EQ(snap.p.contours[0].vertices[2].y, 1.25);
}

TEST(KTPolygonClip, CopyAndPointContoursAreDeep) {
    // The points are read as triples whose third value is skipped: (0, 0), (3, 0) and (0, 3). The
    // 9s would show up if the stride were wrong.
    const double points[] = {0, 0, 9, 3, 0, 9, 0, 3, 9, 9};
    KTClipPolygon* p = KTNewPointPolygon(points, 3, 5);
    ASSERT_EQ(p->numContours, 1);
    EXPECT_EQ(p->holes[0], 0);
    EXPECT_EQ(p->contours[0].vertices[1].x, 3);
    EXPECT_EQ(p->contours[0].vertices[1].y, 0);
    EXPECT_EQ(p->contours[0].tags[2], 5);
    // Called for its side effect: it stores twice the area, 9, which the copy must carry over.
    KTPolygonArea(p);
    KTClipPolygon* copy = KTCopyPolygon(p);
    // The original is changed and then deleted before the copy is read, so a shared array would
    // show up.
    p->contours[0].vertices[0].x = 100;
    KTDeletePolygon(p);
    EXPECT_EQ(copy->contours[0].vertices[0].x, 0);
    EXPECT_EQ(copy->contours[0].tags[0], 5);
    EXPECT_DOUBLE_EQ(copy->area, 9.0);
    KTDeletePolygon(copy);
    EXPECT_EQ(KTCopyPolygon(nullptr), nullptr);
}

std::string WriteToString(const KTClipPolygon& p, bool holes) {
    FILE* f = std::tmpfile();
    EXPECT_TRUE(KTWritePolygon(f, holes, &p));
    // C requires a repositioning call between writing and reading the same stream.
    std::rewind(f);
    std::string text;
    // The character is kept as an int so that EOF stays distinct from every byte value.
    for (int ch; (ch = std::fgetc(f)) != EOF;) {
        text += static_cast<char>(ch);
    }
    std::fclose(f);
    return text;
}

bool ReadFromString(const std::string& text, bool holes, KTClipPolygon* p) {
    FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    const bool ok = KTReadPolygon(f, holes, p);
    std::fclose(f);
    return ok;
}

TEST(KTPolygonClip, TextFormRoundTrips) {
    Poly p;
    p.Add({{0.1, -2}, {3, 4.000000000000001}, {-5, 6}}, 0);
    p.Add({{1, 1}, {2, 1}, {2, 2}}, 1);
    const std::string withHoles = WriteToString(p.p, true);
    // The form is a contour count, then for each contour its vertex count, an optional hole flag
    // and one vertex per line with 15 decimals.
    EXPECT_EQ(withHoles.substr(0, 44), "2\n3\n0\n 0.100000000000000 -2.000000000000000\n");
    for (bool holes : {true, false}) {
        Poly back;
        ASSERT_TRUE(ReadFromString(WriteToString(p.p, holes), holes, &back.p)) << holes;
        ASSERT_EQ(back.p.numContours, 2);
        // Without flags in the text the reader cannot know that the second contour was a hole, so
        // it comes back as 0.
        EXPECT_EQ(back.p.holes[1], holes ? 1 : 0);
        for (int32_t c = 0; c < 2; ++c) {
            ASSERT_EQ(back.p.contours[c].numVertices, 3);
            for (int32_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(back.p.contours[c].vertices[i].x, p.p.contours[c].vertices[i].x, 1e-15);
                // Rounding to 15 decimals can lose half a unit in the last place, and doubles near
                // 4 are themselves about 9e-16 apart, so y gets a wider tolerance.
                EXPECT_NEAR(back.p.contours[c].vertices[i].y, p.p.contours[c].vertices[i].y, 1e-14);
                EXPECT_EQ(back.p.contours[c].tags[i], 0);
            }
        }
    }
}

TEST(KTPolygonClip, ReaderRefusesBadCounts) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty stream", ""},
        {"negative contour count", "-1\n"},
        {"contour count beyond the data", "2\n3\n0\n0 0\n1 0\n0 1\n"},
        {"huge vertex count", "1\n2000000000\n0\n0 0\n1 1\n"},
        {"vertex count beyond 32 bits", "1\n99999999999\n0\n"},
        {"negative vertex count", "1\n-3\n0\n"},
        {"hole flag out of range", "1\n3\n2\n0 0\n1 0\n0 1\n"},
        {"word for a count", "one\n"},
        {"trailing letters in a count", "1x\n"},
        {"not-a-number coordinate", "1\n3\n0\n0 0\nnan 0\n0 1\n"},
        {"infinite coordinate", "1\n3\n0\n0 0\n1 inf\n0 1\n"},
        {"missing y", "1\n3\n0\n0 0\n1 0\n0\n"},
    };
    for (const auto& c : cases) {
        Poly p;
        EXPECT_FALSE(ReadFromString(c.text, true, &p.p)) << c.name;
        // A failed read must leave the polygon empty, even when an earlier contour was complete,
        // as in the case that announces two contours and supplies one.
        EXPECT_EQ(p.p.numContours, 0) << c.name;
        EXPECT_EQ(p.p.contours, nullptr) << c.name;
    }
    Poly empty;
    // A count of zero is a valid empty polygon, unlike the empty stream above, which has no count
    // at all.
    EXPECT_TRUE(ReadFromString("0\n", true, &empty.p));
    EXPECT_EQ(empty.p.numContours, 0);
}

} // namespace
