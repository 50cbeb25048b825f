/*
 * Tests the flat caps that KTExtrusionBuilder triangulates over the contours of an extruded
 * outline. Named outlines are turned into path lists, a TestBuilder builds each one, and the
 * resulting cap pieces are read back as plain 2D triangles. Those triangles are judged by geometry
 * (area, winding, overlap, smallest angle) instead of being compared with stored index lists.
 * Other tests cover the quality setting, direct calls of KTTriangulate, and outlines that must
 * fail or be refused. The failure count, the show-errors switch and the message box handler are
 * shared by the whole process, so a change to them reaches later tests unless it is reset.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include "ExtrusionTestSupport.h"
#include "foundation/KTException.h"
#include "geometry/CBezierPath.h"
#include "geometry/KTTriangulate.h"
#include "PathTestSupport.h"
#include "platform/MessageBox.h"

using namespace extrusiontest;

namespace {

using Point2 = CGAL::Exact_predicates_inexact_constructions_kernel::Point_2;

// Holds each corner twice: as a CGAL point for the exact orientation tests and as plain doubles
// for the area. Both must be filled from the same rounded values, or the two kinds of check would
// judge different triangles.
struct CapTriangle {
    Point2 p[3];
    double x[3], y[3];
    // Twice the signed area, from the single-precision coordinates.
    double Area() const { return 0.5 * ((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0])); }
};

// A coordinate rounded to single precision, as the triangulation was handed it. Through a volatile so
// that the optimiser keeps the rounding.
double Single(double v) {
    volatile float f = float(v);
    return f;
}

// The cap pieces' triangles over the flattened vertices (single precision, as triangulated).
std::vector<CapTriangle> CapTriangles(TestBuilder& b) {
    std::vector<CapTriangle> out;
    const KTFacePrimitiveArray& pieces = b.GetCapPieces();
    for (int i = 0; i < pieces.GetSize(); ++i) {
        const KTFacePrimitive& piece = pieces.ElementAt(i);
        // A non-fatal check, because the fatal ASSERT macros only compile in functions that return
        // void.
        EXPECT_EQ(piece.m_kind, KTFacePrimitive::triangles);
        // Three indices make one triangle. The bound skips an incomplete last triple: with 7
        // indices k takes 0 and 3, and index 6 is not read.
        for (int k = 0; k + 2 < piece.m_indices.GetSize(); k += 3) {
            CapTriangle t;
            for (int c = 0; c < 3; ++c) {
                const CVector& p = b.GetVertexArray().ElementAt(piece.m_indices.GetAt(k + c)).GetPosition();
                t.x[c] = Single(p.x);
                t.y[c] = Single(p.y);
                t.p[c] = Point2(t.x[c], t.y[c]);
            }
            out.push_back(t);
        }
    }
    return out;
}

// Interiors of two counter-clockwise triangles are disjoint when an edge of one has the other wholly on
// its outer side (exact predicates).
bool InteriorsOverlap(const CapTriangle& a, const CapTriangle& b) {
    // Collinear corners count as outside, so triangles that merely share an edge or a corner do
    // not overlap. The test relies on counter-clockwise order; for a clockwise s the inner side
    // would be taken for the outer one.
    const auto separates = [](const CapTriangle& s, const CapTriangle& o) {
        for (int e = 0; e < 3; ++e) {
            bool all = true;
            for (int k = 0; k < 3 && all; ++k)
                all = CGAL::orientation(s.p[e], s.p[(e + 1) % 3], o.p[k]) != CGAL::LEFT_TURN;
            if (all)
                return true;
        }
        return false;
    };
    // Both directions are needed: two disjoint triangles may be separated by an edge of just one
    // of them.
    return !separates(a, b) && !separates(b, a);
}

// Angle at the first point in degrees, from 0 to 180. Using atan2 of the cross and dot products
// stays accurate for very thin corners, where an arc cosine loses digits. Dropping the sign of the
// cross product makes the order of p and q irrelevant.
double Angle(const Point2& at, const Point2& p, const Point2& q) {
    const double ax = p.x() - at.x(), ay = p.y() - at.y(), bx = q.x() - at.x(), by = q.y() - at.y();
    return std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by) * 180.0 / M_PI;
}

// Four smooth points on a circle (the usual 0.5523 handles), closed.
CBezierPath* BezierCircle(double cx, double cy, double r) {
    KTUndoSuppressor suppress;
    CBezierPath* path = new CBezierPath;
    path->EnableUndo();
    const double k = 0.5522847498 * r;
    // The points run clockwise and each t points along the direction of travel. For r = 1 the
    // first point (1, 0) gets handles at (1, -0.552) and (1, 0.552), in line with each other,
    // which keeps the joint smooth.
    const CVector p[4] = {{r, 0, 0}, {0, -r, 0}, {-r, 0, 0}, {0, r, 0}};
    const CVector t[4] = {{0, -k, 0}, {-k, 0, 0}, {0, k, 0}, {k, 0, 0}};
    const CVector c(cx, cy, 0);
    for (int i = 0; i < 4; ++i)
        path->AddControlPoint(pathtest::NewPoint(c + p[i], c + p[i] + t[i], c + p[i] - t[i]));
    path->SetClosed(true);
    return path;
}

// Holds a function instead of a finished list, so each build gets a fresh list with new paths. The
// name is more than a label: the quality test picks out cases by it, so renaming one changes what
// is checked there.
struct CapCase {
    std::string name;
    std::function<void(KTPathList&)> make;
};

void AddRing(KTPathList& list, const Ring& ring) {
    KTUndoSuppressor suppress;
    PolygonPath* path = new PolygonPath(ring);
    path->EnableUndo();
    list.AddTail(path);
}

std::vector<CapCase> CapCases() {
    return {{"square", [](KTPathList& l) { AddRing(l, Square(0, 0, 1, 1)); }},
            {"square with hole",
             [](KTPathList& l) {
                 AddRing(l, Square(0, 0, 4, 4));
                 AddRing(l, Square(1, 1, 3, 3));
             }},
            {"nested holes",
             [](KTPathList& l) {
                 // The squares are 8, 6, 4 and 2 wide and alternate between filled and hole, so
                 // the filled area is 64 - 36 + 16 - 4 = 40.
                 AddRing(l, Square(0, 0, 8, 8));
                 AddRing(l, Square(1, 1, 7, 7));
                 AddRing(l, Square(2, 2, 6, 6));
                 AddRing(l, Square(3, 3, 5, 5));
             }},
            {"letter with curves",
             [](KTPathList& l) {
                 KTUndoSuppressor suppress;
                 // Both circles are entered clockwise, so the inner one is a hole only once the
                 // builder has oriented it as such.
                 l.AddTail(BezierCircle(0, 0, 1));
                 l.AddTail(BezierCircle(0.1, 0, 0.5));
             }},
            {"touching squares",
             [](KTPathList& l) {
                 // The squares meet only in the corner (1, 1).
                 AddRing(l, Square(0, 0, 1, 1));
                 AddRing(l, Square(1, 1, 2, 2));
             }},
            {"coincident points", [](KTPathList& l) {
                 // One ring that passes through the origin twice, forming two triangles of area 1
                 // that meet there.
                 AddRing(l, Ring{{0, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {0, 0, 0}, {1, -1, 0}, {-1, -1, 0}});
             }}};
}

} // namespace

// The checks only prove exact cover together: positive areas and filled centroids keep triangles
// out of holes, the equal total rules out gaps, and the pairwise test rules out an overlap that
// hides a gap.
TEST(ExtrusionCaps, CoverTheFilledRegionExactlyOnce) {
    for (const CapCase& k : CapCases()) {
        SCOPED_TRACE(k.name);
        KTPathList list(10);
        k.make(list);
        TestBuilder b;
        b.Build(list);
        ASSERT_EQ(b.GetBuildResult(), KTExtrusionBuilder::kBuilt);
        EXPECT_FALSE(b.HasCapTriangulationFailed());
        std::vector<const CExtrusionPath*> polygons;
        double shoelace = 0.0;
        for (const CExtrusionPath* c : b.GetContours()) {
            polygons.push_back(c);
            // A hole runs the other way and so takes its area off: a 4 by 4 square with a 2 by 2
            // hole gives 16 - 4 = 12.
            shoelace -= ContourArea(*c); // outer contours run clockwise
        }
        const std::vector<CapTriangle> tris = CapTriangles(b);
        ASSERT_FALSE(tris.empty());
        double area = 0.0;
        for (const CapTriangle& t : tris) {
            const double a = t.Area();
            EXPECT_GT(a, 0.0);
            area += a;
            // The centroid lies strictly inside its triangle, away from the contour edges, where a
            // winding number is ambiguous.
            const Point2 centroid = CGAL::centroid(t.p[0], t.p[1], t.p[2]);
            EXPECT_NE(CgalWinding(polygons, centroid.x(), centroid.y()), 0)
                << "a cap triangle lies in a hole";
        }
        EXPECT_NEAR(area, shoelace, 1e-9 * shoelace);
        int contourVertices = 0;
        for (const CExtrusionPath* c : b.GetContours())
            contourVertices += c->GetCount();
        EXPECT_EQ(b.GetVertexArray().GetSize(), contourVertices) << "no points were added";
        // The overlap test is symmetric, so each pair is tried once. The first overlap ends the
        // whole test, which avoids a flood of follow-on failures.
        for (size_t i = 0; i < tris.size(); ++i)
            for (size_t j = i + 1; j < tris.size(); ++j)
                ASSERT_FALSE(InteriorsOverlap(tris[i], tris[j])) << i << " " << j;
    }
}

TEST(ExtrusionCaps, OverlappingContoursCoverTheirUnion) {
    Outline outline;
    outline.Add(Square(0, 0, 2, 2)).Add(Square(1, 1, 3, 3));
    TestBuilder b;
    b.Build(outline.list);
    double area = 0.0;
    for (const CapTriangle& t : CapTriangles(b))
        area += t.Area();
    // 4 + 4 - 1 = 7; covering the shared unit square twice would give 8.
    EXPECT_NEAR(area, 7.0, 1e-6);
}

TEST(ExtrusionCaps, QualityBoundsEveryNewAngle) {
    for (int q : {10, 20, 35}) {
        for (const CapCase& k : CapCases()) {
            if (k.name == "coincident points" || k.name == "touching squares")
                continue; // their nudged corners are sharper than any bound
            SCOPED_TRACE(k.name + " q=" + std::to_string(q));
            KTPathList list(10);
            k.make(list);
            TestBuilder b;
            b.SetMeshQualityDirect(q);
            // Prepare and BuildMeshFromContours are called separately so that the vertex count can
            // be read before refinement appends to the array.
            b.Prepare(list);
            const int inputCount = b.GetVertexArray().GetSize();
            b.BuildMeshFromContours(false);
            EXPECT_FALSE(b.HasCapTriangulationFailed());
            const std::vector<CapTriangle> tris = CapTriangles(b);
            // Quality above 20 is clamped to 20.
            const double bound = std::min(q, 20);
            double smallest = 180.0;
            for (const CapTriangle& t : tris)
                for (int c = 0; c < 3; ++c)
                    smallest = std::min(smallest, Angle(t.p[c], t.p[(c + 1) % 3], t.p[(c + 2) % 3]));
            // The 0.01 degree of slack absorbs the rounding of the corners to single precision.
            EXPECT_GE(smallest, bound - 0.01);
            // A plain square splits into two triangles with angles of 45, 45 and 90 degrees, which
            // already meet the bound, so it may gain no points.
            if (k.name != "square") {
                EXPECT_GT(b.GetVertexArray().GetSize(), inputCount) << "the refinement added points";
            }
            // The added points became vertices with z 0 and no normals at the end of the array.
            for (int i = inputCount; i < b.GetVertexArray().GetSize(); ++i) {
                EXPECT_EQ(b.GetVertexArray().ElementAt(i).GetPosition().z, 0.0);
                EXPECT_EQ(b.GetVertexArray().ElementAt(i).GetFlags(), 0u);
            }
        }
    }
}

TEST(ExtrusionCaps, MeshQualityIsClampedToTheBevelPageRange) {
    TestBuilder b;
    // Only the first entry names std::pair; the element type is deduced from it and the bare
    // braces convert to it. The values sit on both sides of each limit: 20 is kept, 21 becomes 20.
    for (auto [stored, used] : {std::pair{-5, 0}, {0, 0}, {12, 12}, {20, 20}, {21, 20}, {90, 20}}) {
        b.SetMeshQualityDirect(stored);
        EXPECT_EQ(b.GetEffectiveMeshQuality(), used) << stored;
    }
}

TEST(ExtrusionCaps, TriangulatorSwitchesAndRefusals) {
    KTTriangulateIO in, out;
    // Points are flat x, y pairs and segments are flat pairs of point indices starting at 0; the
    // last pair, 3 and 0, closes the ring.
    in.points = {0, 0, 1, 0, 1, 1, 0, 1};
    in.pointMarkers = {0, 1, 2, 3};
    in.segments = {0, 1, 1, 2, 2, 3, 3, 0};
    KTTriangulate("-p -z -O -q20.0 -X", in, out);
    EXPECT_EQ(out.triangles.size() % 3, 0u);
    // Two triangles of three indices each are the fewest that cover a square.
    EXPECT_GE(out.triangles.size(), 6u);
    for (const char* bad : {"-p -k", "-p -q-3"}) {
        // The exception is thrown as a pointer, so the expected type has to be the pointer type.
        EXPECT_THROW(KTTriangulate(bad, in, out), KTException*) << bad;
    }
    KTTriangulateIO nan = in;
    // Element 3 is the y of the second point.
    nan.points[3] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(KTTriangulate("-p -z -O", nan, out), KTException*);
}

TEST(ExtrusionCaps, FailureIsShownCountedAndReported) {
    std::vector<std::string> boxes;
    // The handler refers to the local vector of boxes, so it must not stay installed after this
    // test returns.
    auto previous = platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string& caption, unsigned style) {
            boxes.push_back(caption + "|" + text);
            EXPECT_EQ(style, unsigned(platform::kMessageOk | platform::kMessageIconInformation));
            return int(platform::kAnswerOk);
        });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    KTExtrusionBuilder::ResetTriangulationFailureCount();
    for (bool show : {true, false}) {
        KTExtrusionBuilder::SetShowTriangulationErrors(show);
        Outline outline;
        outline.Add(Ring{{0, 0, 0}, {0, 1, 0}, {nan, 1, 0}, {1, 0, 0}});
        TestBuilder b;
        b.SetStyle(0);
        b.Build(outline.list);
        EXPECT_TRUE(b.HasCapTriangulationFailed());
        EXPECT_EQ(b.GetCapPieces().GetSize(), 0);
        // The walls are still built; the caps are missing.
        EXPECT_GT(b.triangles.GetSize(), 0);
        for (int t = 0; t < b.triangles.GetSize(); ++t)
            EXPECT_EQ(b.triangles[t].surface, KTExtrusionBuilder::kWallSurface);
    }
    KTExtrusionBuilder::SetShowTriangulationErrors(true);
    // Both rounds count as failures, but only the round with errors shown opens a box.
    EXPECT_EQ(KTExtrusionBuilder::GetTriangulationFailureCount(), 2);
    ASSERT_EQ(boxes.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this checks the caption
    // and leaves the message wording free.
    EXPECT_EQ(boxes[0].rfind("Kalvo 3D|", 0), 0u);
    KTExtrusionBuilder::ResetTriangulationFailureCount();
    platform::SetMessageBoxHandler(previous);

    // A later good build clears the object's failure state.
    Outline good;
    good.Add(Square(0, 0, 1, 1));
    TestBuilder b;
    b.Build(good.list);
    EXPECT_FALSE(b.HasCapTriangulationFailed());
}

TEST(ExtrusionCaps, HostileOutlinesAreRefusedOrBuilt) {
    // Zero-length contours (every point the same), also beside a real one, plain and refined.
    for (int quality : {0, 20}) {
        Outline outline;
        outline.Add(Ring{{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}).Add(Ring{{2, 2, 0}});
        TestBuilder b;
        b.SetMeshQualityDirect(quality);
        b.Build(outline.list);
        // An outline without any area still counts as built; the result alone does not promise
        // that there are triangles.
        EXPECT_EQ(b.GetBuildResult(), KTExtrusionBuilder::kBuilt);
        Outline beside;
        // The repeated point (1, 1) lies outside the thin square and the single point (1, 0) on
        // its lower edge; neither may cost the square its caps.
        beside.Add(Ring{{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}).Add(Square(0, 0, 3, 0.2)).Add(Ring{{1, 0, 0}});
        TestBuilder c;
        c.SetMeshQualityDirect(quality);
        c.Build(beside.list);
        EXPECT_EQ(c.GetBuildResult(), KTExtrusionBuilder::kBuilt);
        EXPECT_GT(c.GetCapPieces().GetSize(), 0) << quality;
    }
    // 10^5 points: more than the mesh's 16-bit indices hold; refused before any triangulation.
    {
        Outline outline;
        outline.Add(Circle(0, 0, 1, 100000));
        TestBuilder b;
        b.Build(outline.list);
        EXPECT_EQ(b.GetBuildResult(), KTExtrusionBuilder::kTooManyVertices);
        EXPECT_EQ(b.triangles.GetSize(), 0);
        EXPECT_EQ(b.GetCapPieces().GetSize(), 0);
    }
    // Fewer than 3 vertices in all: no caps (the walls of a two-point contour face both ways and fail
    // their test).
    {
        Outline outline;
        outline.Add(Ring{{0, 0, 0}, {1, 0, 0}});
        TestBuilder b;
        b.SetStyle(0);
        b.Build(outline.list);
        EXPECT_EQ(b.GetBuildResult(), KTExtrusionBuilder::kBuilt);
        EXPECT_EQ(b.GetCapPieces().GetSize(), 0);
        // Checks surfaces only, so it also holds when no triangle was made at all.
        for (int t = 0; t < b.triangles.GetSize(); ++t)
            EXPECT_NE(b.triangles[t].surface, KTExtrusionBuilder::kCapSurface);
    }
}
