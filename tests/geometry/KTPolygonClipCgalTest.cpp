// The clipper's results against CGAL's exact boolean set operations. Each operand is resolved into
// its even-odd region first: the region of a contour under the even-odd rule is the exclusive-or of
// the triangles of its fan from the first vertex, and the region of an operand the exclusive-or of
// its contours' regions.
#include "geometry/KTPolygonClip.h"

#include <gtest/gtest.h>

#include <CGAL/Boolean_set_operations_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_set_2.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
using Point = Exact::Point_2;
using Polygon = CGAL::Polygon_2<Exact>;
using PolygonSet = CGAL::Polygon_set_2<Exact>;

using Contour = std::vector<KTClipVertex>;
using Operand = std::vector<Contour>;

// Builds a polygon that the caller must release with KTDeletePolygon. Contours that act as holes
// are also added with hole flag 0, because the even-odd rule alone decides what is inside.
KTClipPolygon* MakePolygon(const Operand& operand) {
    KTClipPolygon* p = KTNewPolygon();
    for (const Contour& c : operand) {
        // The tags vector dies at the end of each pass and the vertices belong to the operand, so
        // this relies on KTAddContour keeping its own copies. The const_cast is there only because
        // the contour struct holds a non-const pointer.
        std::vector<int32_t> tags(c.size(), 0);
        KTClipContour contour{static_cast<int32_t>(c.size()), const_cast<KTClipVertex*>(c.data()),
                              tags.data()};
        KTAddContour(p, &contour, 0);
    }
    return p;
}

// For the bow tie (0,0) (4,4) (4,0) (0,4) the fan has two triangles of area 8 that overlap in an
// area of 4. Their exclusive-or is 8 + 8 - 2 * 4 = 8, the area of the two lobes.
PolygonSet EvenOddRegion(const Operand& operand) {
    PolygonSet set;
    for (const Contour& c : operand) {
        // Writing the bound as i + 1 < size avoids an unsigned wrap on an empty contour. Contours
        // of fewer than three vertices add no triangle.
        for (size_t i = 1; i + 1 < c.size(); ++i) {
            Polygon triangle;
            triangle.push_back(Point(c[0].x, c[0].y));
            triangle.push_back(Point(c[i].x, c[i].y));
            triangle.push_back(Point(c[i + 1].x, c[i + 1].y));
            const CGAL::Orientation o = triangle.orientation();
            // CGAL's polygon sets take simple, counter-clockwise polygons. A collinear triangle
            // has no interior to add and would break that precondition, and a clockwise one is
            // turned round below.
            if (o == CGAL::COLLINEAR) {
                continue;
            }
            if (o == CGAL::CLOCKWISE) {
                triangle.reverse_orientation();
            }
            set.symmetric_difference(triangle);
        }
    }
    return set;
}

// The result starts as the subject's region and is changed in place. Operand order matters only
// for the difference, which is subject minus clip.
PolygonSet ReferenceSet(KTClipOperation op, const Operand& subject, const Operand& clip) {
    PolygonSet result = EvenOddRegion(subject);
    const PolygonSet other = EvenOddRegion(clip);
    switch (op) {
    case KTClipDifference:
        result.difference(other);
        break;
    case KTClipIntersection:
        result.intersection(other);
        break;
    case KTClipXor:
        result.symmetric_difference(other);
        break;
    case KTClipUnion:
        result.join(other);
        break;
    }
    return result;
}

double SetArea(const PolygonSet& set) {
    std::vector<CGAL::Polygon_with_holes_2<Exact>> pieces;
    set.polygons_with_holes(std::back_inserter(pieces));
    // The sum stays in CGAL's exact number type and is rounded once, at the conversion to double,
    // so the reference carries no accumulated error.
    Exact::FT area = 0;
    for (const auto& piece : pieces) {
        area += piece.outer_boundary().area();
        for (auto h = piece.holes_begin(); h != piece.holes_end(); ++h) {
            area += h->area(); // holes run clockwise
        }
    }
    return CGAL::to_double(area);
}

double ReferenceArea(KTClipOperation op, const Operand& subject, const Operand& clip) {
    return SetArea(ReferenceSet(op, subject, clip));
}

// The result's area with every contour counted by its hole flag.
double ResultArea(const KTClipPolygon& p) {
    double area = 0;
    for (int32_t c = 0; c < p.numContours; ++c) {
        // KTContourArea returns twice the signed area, hence the division by 2. Taking the
        // absolute value makes the check independent of contour direction, so a wrong hole flag
        // shows up as a wrong total: a 6 x 6 outline with a 2 x 2 hole must give 36 - 4 = 32, not
        // 40.
        const double a = std::fabs(KTContourArea(p.contours[c].vertices, p.contours[c].numVertices)) / 2;
        area += p.holes[c] ? -a : a;
    }
    return area;
}

// A description of the first pair of result edges that cross, or "". Computed crossing points are
// rounded, so an edge that passes through another's end point may miss it by a rounding error: a
// pair crosses only when every end point lies more than 1e-9 from the other edge's line, on
// opposite sides.
std::string FindCrossing(const KTClipPolygon& p) {
    struct Segment {
        KTClipVertex a, b;
    };
    std::vector<Segment> segments;
    for (int32_t c = 0; c < p.numContours; ++c) {
        const KTClipContour& contour = p.contours[c];
        for (int32_t i = 0; i < contour.numVertices; ++i) {
            // The modulo joins the last vertex back to the first, so the closing edge is tested
            // too.
            segments.push_back({contour.vertices[i], contour.vertices[(i + 1) % contour.numVertices]});
        }
    }
    // -1, 0 or 1: the side of line ab that point q lies on, 0 within 1e-9.
    auto side = [](const KTClipVertex& a, const KTClipVertex& b, const KTClipVertex& q) {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        // An edge of zero length has no line to be on a side of. Returning 0 avoids the division
        // by zero and keeps such an edge from counting as a crossing.
        if (length == 0) {
            return 0;
        }
        // The cross product divided by the edge length is the signed distance from the line,
        // positive on the left. For a (0,0), b (4,0) and q (2,3) it is 12 / 4 = 3, so the side is
        // 1.
        const double distance = ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x)) / length;
        return distance > 1e-9 ? 1 : distance < -1e-9 ? -1 : 0;
    };
    for (size_t i = 0; i < segments.size(); ++i) {
        for (size_t j = i + 1; j < segments.size(); ++j) {
            const Segment& s = segments[i];
            const Segment& t = segments[j];
            // A product is negative only when both end points are clear of the line and on
            // opposite sides. Both directions are needed: t may straddle the line through s well
            // beyond the end of s. Edges that share a vertex or lie on one line give a 0 and pass.
            if (side(s.a, s.b, t.a) * side(s.a, s.b, t.b) < 0 &&
                side(t.a, t.b, s.a) * side(t.a, t.b, s.b) < 0) {
                std::ostringstream text;
                // Seventeen significant digits identify a double exactly, so a reported edge can
                // be reproduced.
                text.precision(17);
                text << "edge (" << s.a.x << " " << s.a.y << ")-(" << s.b.x << " " << s.b.y << ") crosses ("
                     << t.a.x << " " << t.a.y << ")-(" << t.b.x << " " << t.b.y << ")";
                return text.str();
            }
        }
    }
    return "";
}

const char* OperationName(KTClipOperation op) {
    // The table is indexed by the enumerator's value, so its order must follow the enum's.
    static const char* names[] = {"difference", "intersection", "xor", "union"};
    return names[op];
}

// Prints the vertices as nested braces at full precision, so that a failing random pair can be
// rebuilt from the message alone.
std::string Describe(const Operand& operand) {
    std::ostringstream text;
    text.precision(17);
    for (const Contour& c : operand) {
        text << "{";
        for (const KTClipVertex& v : c) {
            text << "{" << v.x << ", " << v.y << "}, ";
        }
        text << "} ";
    }
    return text.str();
}

// Runs the four operations on one pair and compares each result with the exact one by area and by
// absence of crossing edges. The two input polygons are built once and reused, so the later
// operations also depend on the clipper leaving its inputs unchanged.
void ExpectMatchesReference(const Operand& subject, const Operand& clip, const std::string& name) {
    const std::string label = name + " (subject " + Describe(subject) + ", clip " + Describe(clip) + ")";
    KTClipPolygon* s = MakePolygon(subject);
    KTClipPolygon* c = MakePolygon(clip);
    for (KTClipOperation op : {KTClipDifference, KTClipIntersection, KTClipXor, KTClipUnion}) {
        KTClipPolygon result{};
        KTPolygonClip(op, s, c, &result);
        const double expected = ReferenceArea(op, subject, clip);
        // The tolerance is relative for areas above 1 and absolute below: an area of 26 allows
        // 2.6e-8, while an empty result still allows 1e-9 instead of demanding exact equality.
        const double tolerance = 1e-9 * std::max(std::fabs(expected), 1.0);
        EXPECT_NEAR(ResultArea(result), expected, tolerance) << label << ", " << OperationName(op);
        // The area alone could match by chance while the outline crosses itself, so the shape is
        // tested separately.
        EXPECT_EQ(FindCrossing(result), "") << label << ", " << OperationName(op);
        // The result struct lives on the stack and starts zeroed for each operation, so only its
        // contours are freed here; KTDeletePolygon is for the two allocated operands.
        KTFreePolygonContours(&result);
    }
    KTDeletePolygon(s);
    KTDeletePolygon(c);
}

// The corners run counter-clockwise when x0 < x1 and y0 < y1, as in the calls here.
Contour Rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(KTPolygonClipCgal, TableOfPairsMatchesExactBooleans) {
    struct Case {
        const char* name;
        Operand subject;
        Operand clip;
    };
    // The star is one self-crossing contour that winds twice round its centre, so under the
    // even-odd rule the central pentagon is outside.
    const Contour star = {{5, 0}, {6.5, 10}, {0, 3.5}, {10, 3.5}, {3.5, 10}};
    // The expected areas are not listed, since they come from the exact sets. In the first pair,
    // two squares of area 16 overlap in 2 x 3 = 6, so difference, intersection, xor and union are
    // 10, 6, 20 and 26. Most later rows aim at degenerate input: shared edges and vertices,
    // collinear overlaps, empty operands and contours of zero area.
    const std::vector<Case> cases = {
        {"overlapping convex squares", {Rect(0, 0, 4, 4)}, {Rect(2, 1, 6, 5)}},
        {"convex inside convex", {Rect(0, 0, 10, 10)}, {Rect(2, 2, 4, 4)}},
        {"concave L against a triangle",
         {{{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}},
         {{{1, 1}, {7, 3}, {3, 7}}}},
        {"concave comb against a bar",
         {{{0, 0}, {9, 0}, {9, 5}, {7, 5}, {7, 1}, {5, 1}, {5, 5}, {3, 5}, {3, 1}, {1, 1}, {1, 5}, {0, 5}}},
         {Rect(-1, 2, 10, 3)}},
        {"square with a hole against a bar", {Rect(0, 0, 6, 6), Rect(2, 2, 4, 4)}, {Rect(1, 3, 8, 5)}},
        {"holes on both sides", {Rect(0, 0, 6, 6), Rect(1, 1, 3, 3)}, {Rect(2, 2, 8, 8), Rect(4, 4, 7, 7)}},
        {"self-intersecting bow tie against a square",
         {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}},
         {Rect(1, -1, 3, 5)}},
        {"star against a square", {star}, {Rect(2, 2, 8, 8)}},
        {"star against a star", {star}, {{{4, 1}, {5.5, 11}, {-1, 4.5}, {9, 4.5}, {2.5, 11}}}},
        {"overlapping contours of one operand", {Rect(0, 0, 4, 4), Rect(2, 2, 6, 6)}, {Rect(1, 1, 5, 3)}},
        {"squares sharing an edge", {Rect(0, 0, 2, 2)}, {Rect(2, 0, 4, 2)}},
        {"squares sharing part of an edge", {Rect(0, 0, 2, 2)}, {Rect(2, 1, 4, 3)}},
        {"squares sharing a vertex", {Rect(0, 0, 2, 2)}, {Rect(2, 2, 4, 4)}},
        {"triangles sharing a slanted edge", {{{0, 0}, {4, 0}, {0, 4}}}, {{{4, 0}, {4, 4}, {0, 4}}}},
        {"collinear overlapping bottoms", {Rect(0, 0, 3, 1)}, {Rect(1, 0, 5, 2)}},
        {"collinear overlapping slanted edges", {{{0, 0}, {4, 4}, {0, 4}}}, {{{1, 1}, {5, 5}, {5, 1}}}},
        {"identical squares", {Rect(0, 0, 3, 3)}, {Rect(0, 0, 3, 3)}},
        {"horizontal runs with collinear vertices",
         {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 2}, {1.5, 2}, {0, 2}}},
         {{{1, -1}, {2, -1}, {2, 0}, {2, 3}, {1, 3}}}},
        {"vertex touching an edge", {{{0, 0}, {4, 0}, {2, 3}}}, {{{2, 0}, {4, -2}, {0, -2}}}},
        {"disjoint", {Rect(0, 0, 1, 1)}, {Rect(5, 5, 6, 6)}},
        {"empty clip", {Rect(0, 0, 1, 1)}, {}},
        {"empty subject", {}, {Rect(0, 0, 1, 1)}},
        {"zero-area contour along one line crossed by an edge",
         {{{2, 4}, {6, 0}, {1, 5}}},
         {{{6, 5}, {1, 2}, {0, 1}}}},
        {"contour retracing part of its own edge",
         {{{2, 4}, {6, 0}, {1, 5}, {5, 2}}},
         {{{6, 5}, {1, 2}, {0, 1}}}},
        {"three edges crossing at one point", {{{4, 1}, {2, 5}, {1, 0}}}, {{{4, 2}, {5, 6}, {1, 3}, {1, 4}}}},
        {"edges parting at a small angle from a shared vertex",
         {{{9, 5.6}, {0.4, 1.4}, {6.8, 4.51}}},
         {{{2.8, 1.4}, {5.5, 4.7}, {2.3, 3.3}}}},
        {"sliver triangle", {Rect(2, 1, 9, 7)}, {{{7.80, 9.48}, {7.74, 3.70}, {7.77, 6.52}}}},
    };
    for (const Case& c : cases) {
        ExpectMatchesReference(c.subject, c.clip, c.name);
    }
}

// Random pairs of one or two contours of 3 to 10 vertices: half on an integer grid (shared vertices,
// shared and collinear edges, horizontal runs), half at arbitrary positions (crossings everywhere).
TEST(KTPolygonClipCgal, RandomPairsMatchExactBooleans) {
    // The fixed seed repeats the same pairs from run to run with one standard library. The
    // distributions may map the generator's output differently in another library, so pair numbers
    // are not portable, but the printed coordinates are.
    std::mt19937 random(24);
    auto operand = [&](bool grid) {
        Operand o;
        const int contours = std::uniform_int_distribution<int>(1, 2)(random);
        for (int c = 0; c < contours; ++c) {
            Contour contour;
            const int n = std::uniform_int_distribution<int>(3, 10)(random);
            for (int i = 0; i < n; ++i) {
                if (grid) {
                    // There are only 49 grid points for up to 20 vertices in an operand, so
                    // coincident vertices and overlapping edges come up often, including repeats
                    // within one contour.
                    std::uniform_int_distribution<int> coordinate(0, 6);
                    // Braced initialisers are evaluated left to right, so x is drawn before y. The
                    // conversion to double is needed because braces reject the narrowing from int.
                    contour.push_back({double(coordinate(random)), double(coordinate(random))});
                } else {
                    std::uniform_real_distribution<double> coordinate(0, 10);
                    contour.push_back({coordinate(random), coordinate(random)});
                }
            }
            o.push_back(contour);
        }
        return o;
    };
    for (int i = 0; i < 1000; ++i) {
        const bool grid = i % 2 == 0;
        // Both operands draw from the same generator, so swapping these two lines or adding a draw
        // changes every later pair.
        const Operand subject = operand(grid);
        const Operand clip = operand(grid);
        ExpectMatchesReference(subject, clip, "random pair " + std::to_string(i));
    }
}

// A strip's triangles: vertices i, i + 1, i + 2 for every i.
struct StripCover {
    // Overlapping triangles are counted more than once here but only once in the union, so the two
    // areas agree only when the triangles do not overlap.
    double triangleArea = 0; // the sum of the triangles' areas
    PolygonSet set;          // their union
    int badStrips = 0;       // strips of an odd vertex count, fewer than 4 vertices, or with tags
};

// Expands strips into triangles for checking: n vertices give n - 2 triangles, so the shortest
// accepted strip, with four, gives two. A malformed strip is counted once, however many of the
// rules it breaks, and its triangles are still included.
StripCover Cover(const KTClipTristrip& strips) {
    StripCover cover;
    std::vector<Polygon> triangles;
    for (int32_t s = 0; s < strips.numStrips; ++s) {
        const KTClipContour& strip = strips.strips[s];
        if (strip.numVertices < 4 || strip.numVertices % 2 != 0 || strip.tags != nullptr) {
            ++cover.badStrips;
        }
        for (int32_t i = 0; i + 2 < strip.numVertices; ++i) {
            const KTClipVertex* v = strip.vertices + i;
            // Successive triangles of a strip alternate in direction, so the signed areas would
            // cancel without the absolute value.
            cover.triangleArea += std::fabs(KTContourArea(v, 3)) / 2;
            Polygon triangle;
            for (int k = 0; k < 3; ++k) {
                triangle.push_back(Point(v[k].x, v[k].y));
            }
            const CGAL::Orientation o = triangle.orientation();
            // Strips may contain flat triangles. They add nothing to the area and cannot enter a
            // CGAL set, so they are left out of the union without being counted as bad.
            if (o == CGAL::COLLINEAR) {
                continue;
            }
            if (o == CGAL::CLOCKWISE) {
                triangle.reverse_orientation();
            }
            triangles.push_back(triangle);
        }
    }
    // The whole range is joined in one call, after each triangle has been made counter-clockwise.
    cover.set.join(triangles.begin(), triangles.end());
    return cover;
}

// The strips cover the exact result once: their triangles' areas add up to the area of their union, which
// equals the exact result's area and the area of its overlap with the result.
void ExpectStripsCoverReference(const Operand& subject, const Operand& clip, const std::string& name) {
    KTClipPolygon* s = MakePolygon(subject);
    KTClipPolygon* c = MakePolygon(clip);
    for (KTClipOperation op : {KTClipDifference, KTClipIntersection, KTClipXor, KTClipUnion}) {
        const std::string label = name + ", " + OperationName(op);
        KTClipTristrip strips{};
        KTTristripClip(op, s, c, &strips);
        const PolygonSet reference = ReferenceSet(op, subject, clip);
        const double expected = SetArea(reference);
        const double tolerance = 1e-9 * std::max(std::fabs(expected), 1.0);
        const StripCover cover = Cover(strips);
        EXPECT_EQ(cover.badStrips, 0) << label;
        EXPECT_NEAR(cover.triangleArea, expected, tolerance) << label;
        EXPECT_NEAR(SetArea(cover.set), expected, tolerance) << label;
        // Equal areas would also accept a cover of the right size in the wrong place. Intersecting
        // with the reference rules that out: the overlap reaches the full area only if the two
        // regions coincide, up to the tolerance. The intersection changes the set, so it works on
        // a copy.
        PolygonSet overlap = cover.set;
        overlap.intersection(reference);
        EXPECT_NEAR(SetArea(overlap), expected, tolerance) << label;
        KTFreeTristrip(&strips);
        // Freeing must also reset the struct, so that a released strip set reads as empty.
        EXPECT_EQ(strips.numStrips, 0);
        EXPECT_EQ(strips.strips, nullptr);
    }
    KTDeletePolygon(s);
    KTDeletePolygon(c);
}

TEST(KTTristripCgal, StripsCoverTheExactResult) {
    const Contour star = {{5, 0}, {6.5, 10}, {0, 3.5}, {10, 3.5}, {3.5, 10}};
    const struct {
        const char* name;
        Operand subject;
        Operand clip;
    } cases[] = {
        {"overlapping squares", {Rect(0, 0, 4, 4)}, {Rect(2, 1, 6, 5)}},
        {"square with a hole against a bar", {Rect(0, 0, 6, 6), Rect(2, 2, 4, 4)}, {Rect(1, 3, 8, 5)}},
        {"bow tie against a square", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}, {Rect(1, -1, 3, 5)}},
        {"star against a square", {star}, {Rect(2, 2, 8, 8)}},
        {"comb against a bar",
         {{{0, 0}, {9, 0}, {9, 5}, {7, 5}, {7, 1}, {5, 1}, {5, 5}, {3, 5}, {3, 1}, {1, 1}, {1, 5}, {0, 5}}},
         {Rect(-1, 2, 10, 3)}},
        {"squares sharing a vertex", {Rect(0, 0, 2, 2)}, {Rect(2, 2, 4, 4)}},
        {"empty clip", {Rect(0, 0, 1, 1)}, {}},
        {"disjoint", {Rect(0, 0, 1, 1)}, {Rect(5, 5, 6, 6)}},
    };
    for (const auto& c : cases) {
        ExpectStripsCoverReference(c.subject, c.clip, c.name);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(0, 10);
    for (int i = 0; i < 150; ++i) {
        // The parentheses give each operand one empty contour, which the loop below fills in place
        // through pointers.
        Operand subject(1), clip(1);
        for (Contour* contour : {&subject[0], &clip[0]}) {
            const int n = std::uniform_int_distribution<int>(3, 9)(random);
            for (int k = 0; k < n; ++k) {
                contour->push_back({coordinate(random), coordinate(random)});
            }
        }
        ExpectStripsCoverReference(subject, clip, "random pair " + std::to_string(i));
    }
}

TEST(KTTristripCgal, PolygonToTristripGivesTheEvenOddArea) {
    // Closed forms: a 6 x 6 square with a 2 x 2 hole, and a bow tie of two triangles of area 4.
    const struct {
        Operand polygon;
        double area;
    } cases[] = {
        {{Rect(0, 0, 6, 6), Rect(2, 2, 4, 4)}, 32.0},
        {{{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}, 8.0},
        {{Rect(0, 0, 1, 1)}, 1.0},
        {{}, 0.0},
    };
    for (const auto& c : cases) {
        KTClipPolygon* p = MakePolygon(c.polygon);
        KTClipTristrip strips{};
        KTPolygonToTristrip(p, &strips);
        // The triangle sum is compared with a known area, so this check needs no CGAL reference;
        // an overlap between strips would make the sum too large.
        EXPECT_NEAR(Cover(strips).triangleArea, c.area, 1e-12) << Describe(c.polygon);
        // An operand without contours must give no strips at all, not one strip of zero area.
        if (c.area == 0.0) {
            EXPECT_EQ(strips.numStrips, 0);
        }
        KTFreeTristrip(&strips);
        KTDeletePolygon(p);
    }
    // A plain square is one strip of four corners.
    KTClipPolygon* square = MakePolygon({Rect(0, 0, 1, 1)});
    KTClipTristrip strips{};
    KTPolygonToTristrip(square, &strips);
    // This must stop the test on failure, because the next line reads the first strip.
    ASSERT_EQ(strips.numStrips, 1);
    EXPECT_EQ(strips.strips[0].numVertices, 4);
    KTFreeTristrip(&strips);
    KTDeletePolygon(square);
}

} // namespace
