// The constrained triangulation behind the cap and boolean-polygon triangulations: the region the
// segments enclose, the markers of input and added points, and refinement to a minimum angle.
#include "foundation/KTException.h"
#include "geometry/KTTriangulate.h"
#include "ReferenceTriangulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <set>
#include <random>
#include <string>
#include <vector>

namespace {

// Points and a closed loop of segments per contour.
KTTriangulateIO Graph(const std::vector<std::vector<std::pair<double, double>>>& contours, int32_t marker) {
    KTTriangulateIO in;
    for (const auto& contour : contours) {
        const int32_t first = static_cast<int32_t>(in.points.size() / 2);
        const int32_t k = static_cast<int32_t>(contour.size());
        for (int32_t i = 0; i < k; ++i) {
            in.points.push_back(contour[static_cast<size_t>(i)].first);
            in.points.push_back(contour[static_cast<size_t>(i)].second);
            in.pointMarkers.push_back(first + i);
            in.segments.push_back(first + i);
            in.segments.push_back(first + (i + 1) % k);
            in.segmentMarkers.push_back(marker);
        }
    }
    return in;
}

double Area(const KTTriangulateIO& out, size_t t) {
    auto x = [&](size_t k) { return out.points[2 * static_cast<size_t>(out.triangles[t + k])]; };
    auto y = [&](size_t k) { return out.points[2 * static_cast<size_t>(out.triangles[t + k]) + 1]; };
    return 0.5 * std::fabs((x(1) - x(0)) * (y(2) - y(0)) - (x(2) - x(0)) * (y(1) - y(0)));
}

double MinAngleDegrees(const KTTriangulateIO& out, size_t t) {
    double smallest = 180;
    for (size_t k = 0; k < 3; ++k) {
        const size_t a = static_cast<size_t>(out.triangles[t + k]);
        const size_t b = static_cast<size_t>(out.triangles[t + (k + 1) % 3]);
        const size_t c = static_cast<size_t>(out.triangles[t + (k + 2) % 3]);
        const double ux = out.points[2 * b] - out.points[2 * a],
                     uy = out.points[2 * b + 1] - out.points[2 * a + 1];
        const double vx = out.points[2 * c] - out.points[2 * a],
                     vy = out.points[2 * c + 1] - out.points[2 * a + 1];
        const double cosine = (ux * vx + uy * vy) / (std::hypot(ux, uy) * std::hypot(vx, vy));
        smallest = std::min(smallest, std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / M_PI);
    }
    return smallest;
}

// A ring of k points around (cx, cy), clockwise, as the extrusion benchmark draws it.
std::vector<std::pair<double, double>> Ring(double cx, double cy, double r, int k) {
    std::vector<std::pair<double, double>> ring;
    for (int i = 0; i < k; ++i) {
        const double a = -2 * M_PI * i / k;
        ring.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return ring;
}

// A square of k points spaced along its sides: runs of collinear points.
std::vector<std::pair<double, double>> Square(double cx, double cy, double half, int k) {
    std::vector<std::pair<double, double>> square;
    const int side = std::max(1, k / 4);
    const double corners[5][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < side; ++i) {
            const double t = double(i) / side;
            square.emplace_back(cx + half * (corners[c][0] + t * (corners[c + 1][0] - corners[c][0])),
                                cy + half * (corners[c][1] + t * (corners[c + 1][1] - corners[c][1])));
        }
    return square;
}

// An outline of n/2 points with 10 holes of n/20 points around it, of the given shape.
template <class Shape> KTTriangulateIO OutlineWithHoles(Shape shape, int n, double holeSize) {
    std::vector<std::vector<std::pair<double, double>>> contours{shape(0, 0, 1, n / 2)};
    for (int h = 0; h < 10; ++h) {
        const double a = 2 * M_PI * h / 10;
        contours.push_back(shape(0.6 * std::cos(a), 0.6 * std::sin(a), holeSize, n / 20));
    }
    return Graph(contours, 1);
}

std::vector<uint64_t> Bits(const std::vector<double>& values) {
    std::vector<uint64_t> bits;
    for (double v : values)
        bits.push_back(std::bit_cast<uint64_t>(v));
    return bits;
}

TEST(KTTriangulate, PointsLocatedNearTheLastGiveTheTrianglesOfTheDefaultWalk) {
    struct Input {
        std::string what;
        KTTriangulateIO in;
    };
    std::vector<Input> inputs;
    for (int n : {250, 1000, 4000})
        inputs.push_back({"rings " + std::to_string(n), OutlineWithHoles(Ring, n, 0.12)});
    for (int n : {250, 1000, 4000})
        inputs.push_back({"squares " + std::to_string(n), OutlineWithHoles(Square, n, 0.1)});
    // A lattice inside a square, row by row and shuffled, with every point once more: points on edges,
    // collinear rows and points at vertices.
    for (bool shuffled : {false, true}) {
        KTTriangulateIO in = Graph({Square(0, 0, 10, 40)}, 2);
        std::vector<std::pair<double, double>> lattice;
        for (int y = -9; y <= 9; ++y)
            for (int x = -9; x <= 9; ++x)
                lattice.emplace_back(x, y * 0.5);
        if (shuffled)
            std::shuffle(lattice.begin(), lattice.end(), std::mt19937(5));
        for (int twice = 0; twice < 2; ++twice)
            for (const auto& [x, y] : lattice) {
                in.points.push_back(x);
                in.points.push_back(y);
                in.pointMarkers.push_back(0);
            }
        inputs.push_back({shuffled ? "shuffled lattice" : "lattice", in});
    }
    // Random points with the midpoints of earlier pairs (on their edges when these are edges).
    {
        KTTriangulateIO in = Graph({Ring(0, 0, 2, 64)}, 3);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> coordinate(-1.2, 1.2);
        for (int i = 0; i < 600; ++i) {
            const size_t count = in.points.size() / 2;
            if (i % 3 == 2) {
                const size_t a = count - 1, b = count - 2;
                in.points.push_back((in.points[2 * a] + in.points[2 * b]) / 2);
                in.points.push_back((in.points[2 * a + 1] + in.points[2 * b + 1]) / 2);
            } else {
                in.points.push_back(coordinate(random));
                in.points.push_back(coordinate(random));
            }
            in.pointMarkers.push_back(0);
        }
        inputs.push_back({"random points and midpoints", in});
    }
    // Points spreading outwards at random angles, with the hull's points often far from the last one:
    // points outside the hull that see several of its edges.
    {
        KTTriangulateIO in;
        std::mt19937 random(3);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < 800; ++i) {
            const double r = std::sqrt(double(i) + 1) * (0.6 + 0.4 * unit(random)),
                         a = 2 * M_PI * unit(random);
            in.points.push_back(r * std::cos(a));
            in.points.push_back(r * std::sin(a));
            in.pointMarkers.push_back(0);
        }
        inputs.push_back({"spreading points", in});
    }
    // Points on one line first, then off it.
    {
        KTTriangulateIO in;
        for (int i = 0; i < 30; ++i) {
            in.points.push_back(i % 2 ? i : 30 - i);
            in.points.push_back(i < 20 ? 0 : (i % 3) - 1);
            in.pointMarkers.push_back(i);
        }
        inputs.push_back({"collinear start", in});
    }
    for (const Input& input : inputs) {
        for (const char* switches : {"-p -z -O", "-p -z -O -q20.0 -X", "-z"}) {
            SCOPED_TRACE(input.what + ", " + switches);
            KTTriangulateIO expected, got;
            reference::Triangulate(switches, input.in, expected);
            KTTriangulate(switches, input.in, got);
            if (!input.in.segments.empty() || std::string(switches) == "-z")
                ASSERT_FALSE(expected.triangles.empty());
            EXPECT_EQ(got.triangles, expected.triangles);
            EXPECT_EQ(Bits(got.points), Bits(expected.points));
            EXPECT_EQ(got.pointMarkers, expected.pointMarkers);
            EXPECT_EQ(got.segmentSplits, expected.segmentSplits);
            EXPECT_EQ(got.segmentSplitStarts, expected.segmentSplitStarts);
        }
    }
}

TEST(KTTriangulate, RegionInsideTheSegmentsWithItsHole) {
    // Without a holes list ("O") an inner square is not eaten: every face the segments enclose stays,
    // and the callers choose their triangles by winding.
    const KTTriangulateIO in = Graph({{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, 1);
    KTTriangulateIO out;
    KTTriangulate("-p -z -O", in, out);
    double area = 0, inner = 0;
    for (size_t t = 0; t < out.triangles.size(); t += 3) {
        area += Area(out, t);
        double cx = 0, cy = 0;
        for (int k = 0; k < 3; ++k) {
            cx += out.points[2 * static_cast<size_t>(out.triangles[t + k])] / 3;
            cy += out.points[2 * static_cast<size_t>(out.triangles[t + k]) + 1] / 3;
        }
        if (cx > 1 && cx < 3 && cy > 1 && cy < 3) {
            inner += Area(out, t);
        }
    }
    EXPECT_NEAR(area, 16, 1e-12);
    EXPECT_NEAR(inner, 4, 1e-12);
    // Points all on one line enclose nothing (and do not hang the region marking).
    const KTTriangulateIO line = Graph({{{0, 0}, {1, 0}, {2, 0}}}, 1);
    KTTriangulateIO none;
    KTTriangulate("-p -z -O", line, none);
    EXPECT_TRUE(none.triangles.empty());
    EXPECT_EQ(out.points.size(), in.points.size()); // nothing added
    EXPECT_EQ(out.pointMarkers, in.pointMarkers);
}

TEST(KTTriangulate, QualityRefinementRaisesTheSmallestAngle) {
    // A long thin quadrilateral: without refinement its triangles have angles far below 20 degrees.
    const KTTriangulateIO in = Graph({{{0, 0}, {10, 0}, {10, 0.5}, {0, 0.5}}}, 1);
    KTTriangulateIO plain;
    KTTriangulate("-p -z -O", in, plain);
    ASSERT_EQ(plain.triangles.size(), 6u);
    EXPECT_LT(MinAngleDegrees(plain, 0), 5);

    for (const auto& [switches, angle] :
         {std::pair{"-p -z -O -q20.0 -X", 20.0}, std::pair{"-p -z -O -q15 -X", 15.0},
          std::pair{"-pzOq", 20.0}, std::pair{"-p -z -O -q40 -X", 20.7}}) {
        KTTriangulateIO out;
        KTTriangulate(switches, in, out);
        double area = 0;
        double smallest = 180;
        for (size_t t = 0; t < out.triangles.size(); t += 3) {
            area += Area(out, t);
            smallest = std::min(smallest, MinAngleDegrees(out, t));
        }
        EXPECT_NEAR(area, 5, 1e-9) << switches;
        EXPECT_GE(smallest, angle) << switches;
        // Input points keep their places and markers; added points follow, marked with their
        // segment's marker on the boundary and 0 inside.
        ASSERT_GT(out.points.size(), in.points.size()) << switches;
        for (size_t i = 0; i < in.points.size(); ++i) {
            EXPECT_EQ(out.points[i], in.points[i]);
        }
        for (size_t i = in.pointMarkers.size(); i < out.pointMarkers.size(); ++i) {
            const double y = out.points[2 * i + 1];
            const bool boundary = y == 0 || y == 0.5 || out.points[2 * i] == 0 || out.points[2 * i] == 10;
            EXPECT_EQ(out.pointMarkers[i], boundary ? 1 : 0) << switches << " point " << i;
        }
    }
}

// Every point on a segment (added by the refinement, or an input point of another contour lying on it)
// is listed for that segment once, in order from its first point to its second, and the segment's
// points in that order are joined by triangle edges.
TEST(KTTriangulate, SegmentSplitsFollowEachSegment) {
    struct Case {
        const char* name;
        const char* switches;
        KTTriangulateIO in;
        int expected; // points listed in all; -1 for some
    };
    const Case cases[] = {
        {"thin quadrilateral refined", "-p -z -O -q20.0 -X",
         Graph({{{0, 0}, {10, 0}, {10, 0.5}, {0, 0.5}}}, 1), -1},
        {"point on another contour's edge", "-p -z -O",
         Graph({{{0, 0}, {0, 4}, {4, 4}, {4, 0}}, {{2, 0}, {1, 1}, {3, 1}}}, 1), 1},
        {"nothing to split", "-p -z -O", Graph({{{0, 0}, {0, 4}, {4, 4}, {4, 0}}}, 1), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        KTTriangulateIO out;
        KTTriangulate(k.switches, k.in, out);
        const size_t segments = k.in.segments.size() / 2;
        ASSERT_EQ(out.segmentSplitStarts.size(), segments + 1);
        std::set<std::pair<int32_t, int32_t>> edges;
        for (size_t t = 0; t < out.triangles.size(); t += 3)
            for (size_t c = 0; c < 3; ++c) {
                const int32_t a = out.triangles[t + c], b = out.triangles[t + (c + 1) % 3];
                edges.insert({std::min(a, b), std::max(a, b)});
            }
        std::vector<int> listed(out.points.size() / 2, 0);
        for (size_t s = 0; s < segments; ++s) {
            std::vector<int32_t> chain{k.in.segments[2 * s]};
            for (int32_t i = out.segmentSplitStarts[s]; i < out.segmentSplitStarts[s + 1]; ++i)
                chain.push_back(out.segmentSplits[size_t(i)]);
            chain.push_back(k.in.segments[2 * s + 1]);
            const double ax = out.points[2 * size_t(chain.front())],
                         ay = out.points[2 * size_t(chain.front()) + 1];
            const double dx = out.points[2 * size_t(chain.back())] - ax,
                         dy = out.points[2 * size_t(chain.back()) + 1] - ay;
            double last = -1;
            for (size_t i = 0; i < chain.size(); ++i) {
                const double px = out.points[2 * size_t(chain[i])] - ax,
                             py = out.points[2 * size_t(chain[i]) + 1] - ay;
                const double t = (px * dx + py * dy) / (dx * dx + dy * dy);
                EXPECT_NEAR(px * dy - py * dx, 0.0, 1e-12) << "on the segment";
                EXPECT_GT(t, last) << "in order";
                last = t;
                if (i > 0) {
                    EXPECT_TRUE(
                        edges.count({std::min(chain[i - 1], chain[i]), std::max(chain[i - 1], chain[i])}));
                }
                if (i > 0 && i + 1 < chain.size())
                    ++listed[size_t(chain[i])];
            }
        }
        size_t total = 0;
        for (size_t i = 0; i < listed.size(); ++i) {
            EXPECT_LE(listed[i], 1) << "point " << i;
            total += size_t(listed[i]);
            // Every added point on the boundary is listed.
            if (i >= k.in.points.size() / 2 && out.pointMarkers[i] != 0) {
                EXPECT_EQ(listed[i], 1) << "point " << i;
            }
        }
        if (k.expected < 0) {
            EXPECT_GT(total, 0u);
        } else {
            EXPECT_EQ(total, size_t(k.expected));
        }
    }
}

TEST(KTTriangulate, BadSwitchesAndSegmentsRaise) {
    const KTTriangulateIO good = Graph({{{0, 0}, {1, 0}, {0, 1}}}, 1);
    KTTriangulateIO bad = good;
    bad.segments[3] = 7;
    for (const auto& [switches, in] :
         {std::pair{"-p -z -O -a0.1", good}, std::pair{"-p -q-5", good}, std::pair{"-p -z -O", bad}}) {
        KTTriangulateIO out;
        EXPECT_THROW(KTTriangulate(switches, in, out), KTException*) << switches;
    }
}

} // namespace
