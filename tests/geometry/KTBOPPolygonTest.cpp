// The boolean polygon records: corner loops, plane comparison, classification and splitting,
// piece validity, T-junction corners, and the BSP tree's classification.
#include "BOPTestSupport.h"
#include "geometry/KTBOPPolygon.h"
#include "geometry/KTMeshTriangle.h"
#include "geometry/KTPolygonClip.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

namespace {

TEST(KTBOPPolygonIndex, GrowsByFiveAndInsertsAfter) {
    KTBOPPolygonIndex index(3);
    for (int i = 0; i < 4; ++i) {
        index.Add(10 + i, CSVector2D(float(i), 0));
    }
    EXPECT_EQ(index.capacity, 8);
    index.InsertAfter(index.count - 1, 99, CSVector2D(7, 7));
    EXPECT_EQ(index.vertices[4], 99);
    index.InsertAfter(0, 98, CSVector2D(8, 8));
    EXPECT_EQ(index.vertices[1], 98);
    EXPECT_EQ(index.vertices[2], 11);
    EXPECT_FLOAT_EQ(index.uv[2].x, 1);
    index.Add(1, {});
    index.Add(2, {}); // count 8: the next insert grows first
    EXPECT_EQ(index.count, 8);
    EXPECT_TRUE(index.Contains(2));
    index.Clear();
    EXPECT_FALSE(index.Contains(2));
}

// The ring wraps at both ends; positions outside it give -1 (positions) or 0 (point indices), and
// the bounded accessors refuse them.
TEST(KTBOPPolygonIndex, RingAndBoundedAccessors) {
    KTBOPPolygonIndex ring(2);
    EXPECT_EQ(ring.NextIndex(0), -1);
    for (int32_t v : {7, 8, 9})
        EXPECT_EQ(ring.AddIndex(v), v - 7);
    EXPECT_EQ(ring.uv[2].x, 0.0f);
    struct Case {
        int32_t i, next, prev, nextVertex, prevVertex, at;
    } cases[] = {{0, 1, 2, 8, 9, 7},
                 {1, 2, 0, 9, 7, 8},
                 {2, 0, 1, 7, 8, 9},
                 {3, -1, -1, 0, 0, -1},
                 {-1, -1, -1, 0, 0, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ring.NextIndex(c.i), c.next) << c.i;
        EXPECT_EQ(ring.PrevIndex(c.i), c.prev) << c.i;
        EXPECT_EQ(ring.NextVertex(c.i), c.nextVertex) << c.i;
        EXPECT_EQ(ring.PrevVertex(c.i), c.prevVertex) << c.i;
        EXPECT_EQ(ring.GetAt(c.i), c.at) << c.i;
    }
    ring.SetAt(1, 5);
    ring.SetAt(3, 6);
    ring.SetAt(-1, 6);
    EXPECT_EQ(ring.GetAt(1), 5);
    EXPECT_EQ(ring.count, 3);
    EXPECT_FALSE(ring.Contains(6));
}

TEST(KTPlaneEquation, EqualsWithinNormalAndDistanceTolerances) {
    const KTPlaneEquation p{0, 0, 1, 0};
    EXPECT_TRUE(p.Equals({0, 0, 1, 5e-4}));
    EXPECT_TRUE(p.Equals({5e-8, 0, 1, 0}));
    EXPECT_FALSE(p.Equals({0, 0, 1, 0.001}));
    EXPECT_FALSE(p.Equals({1e-7, 0, 1, 0}));
    EXPECT_FALSE(p.Equals({0, 0, -1, 0}));
}

struct Fixture {
    KTBOPPolygonSet set;
    std::vector<KTBOPPolygon*> owned;
    KTBOPPolygon* Triangle(CVector a, CVector b, CVector c, bool reversed = false) {
        const int32_t v[3] = {set.FindOrAddVertex(a), set.FindOrAddVertex(b), set.FindOrAddVertex(c)};
        const CSVector2D uv[3] = {{0, 0}, {1, 0}, {0, 1}};
        auto* p = new KTBOPPolygon(&set, nullptr, v, uv, reversed);
        set.AddPolygon(p);
        return p;
    }
};

TEST(KTBOPPolygon, ClassifiesAndSplitsByPlanes) {
    Fixture f;
    KTBOPPolygon* floor = f.Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The plane normal (p0 - p1) x (p2 - p1) points down for a counter-clockwise floor.
    EXPECT_NEAR(floor->Plane().c, -1, 1e-12);
    KTBOPPolygon* reversed = f.Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true);
    EXPECT_EQ(reversed->corners.vertices[0], floor->corners.vertices[2]);
    EXPECT_EQ(reversed->flags, KTBOPPolygon::kReversed);
    EXPECT_NEAR(reversed->Plane().c, 1, 1e-12);
    // Within 1e-7 of the plane counts as on it, even for a plane that differs.
    EXPECT_EQ(f.Triangle({0, 0, 5e-8}, {1, 0, 0}, {0, 1, -5e-8})->Classify(*floor), 0);
    EXPECT_EQ(f.Triangle({0, 0, 1}, {1, 0, 1}, {0, 1, 2})->Classify(*floor), 1); // above = behind
    EXPECT_EQ(f.Triangle({0, 0, -1}, {1, 0, -1}, {0, 1, -2})->Classify(*floor), 2);

    // One corner on the plane, one on each side: two triangles sharing it and the crossing.
    KTBOPPolygon* wall = f.Triangle({0, 0, 0}, {1, 0, 1}, {1, 0, -1});
    EXPECT_EQ(wall->Classify(*floor), 4);
    KTBOPPolygon* back = nullptr;
    KTBOPPolygon* front = nullptr;
    wall->Split(back, front, floor->Plane());
    ASSERT_NE(back, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(back->corners.count, 3);
    EXPECT_EQ(front->corners.count, 3);
    EXPECT_TRUE(back->corners.Contains(wall->corners.vertices[0]));
    EXPECT_TRUE(front->corners.Contains(wall->corners.vertices[0]));
    EXPECT_EQ(back->parent, wall);
    EXPECT_EQ(back->plane, wall->plane);
    for (int32_t i = 0; i < back->corners.count; ++i) {
        EXPECT_LE(floor->Plane().Distance(back->GetPoint(i)), 1e-12);
    }
    delete back;
    delete front;

    // The clipper's polygon of a boolean polygon: its corners' x and y in corner order.
    KTClipPolygon* clip = KTNewBOPPolygonPolygon(wall);
    ASSERT_EQ(clip->numContours, 1);
    ASSERT_EQ(clip->contours[0].numVertices, 3);
    EXPECT_EQ(clip->contours[0].vertices[1].x, 1);
    EXPECT_EQ(clip->contours[0].vertices[1].y, 0);
    EXPECT_EQ(clip->holes[0], 0);
    KTDeletePolygon(clip);
}

TEST(KTBOPPolygon, PieceWithCollinearFirstCornersStaysValid) {
    Fixture f;
    KTBOPPolygon* root = f.Triangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    KTBOPPolygon piece(root);
    piece.AddVertex({0, 0, 0}, {});
    piece.AddVertex({1, 0, 0}, {});
    piece.AddVertex({2, 0, 0}, {});
    piece.AddVertex({0, 2, 0}, {});
    EXPECT_TRUE(piece.IsValidPiece());
    KTBOPPolygon line(root);
    line.AddVertex({0, 0, 0}, {});
    line.AddVertex({1, 0, 0}, {});
    line.AddVertex({2, 0, 0}, {});
    EXPECT_FALSE(line.IsValidPiece());
}

TEST(KTBOPPolygon, TJunctionCornersOnEdgesOnly) {
    struct Case {
        CVector point;
        bool inserted;
    };
    const std::vector<Case> cases = {
        {{1, 0, 0}, true},        // middle of an edge
        {{0.01, 0, 0}, true},     // near an end, still apart from it
        {{0.00001, 0, 0}, false}, // the end point itself, within the point tolerance
        {{1, 1e-4, 0}, false},    // off the edge's line by more than the point tolerance
        {{1, 0, 1e-4}, false},    // off the polygon's plane
        {{0.5, 0.5, 0}, false},   // inside
    };
    for (const Case& c : cases) {
        Fixture f;
        KTBOPPolygon* t = f.Triangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
        const int32_t k = f.set.points.Add(c.point);
        t->InsertTJunctions();
        EXPECT_EQ(t->corners.Contains(k), c.inserted) << c.point.x << " " << c.point.y << " " << c.point.z;
        if (c.inserted) {
            EXPECT_EQ(t->corners.vertices[1], k);
            EXPECT_NEAR(t->corners.uv[1].x, c.point.x / 2, 1e-6);
        }
    }
}

// A corner of one polygon can lie on another of its own edges where cuts nearly meet; the neighbour
// across that edge has the point as a corner, so the point goes onto that edge too.
TEST(KTBOPPolygon, CornerOnItsOwnFarEdgeIsInsertedThere) {
    Fixture f;
    KTBOPPolygon* root = f.Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    KTBOPPolygon loop(root);
    loop.AddVertex({0, 0, 0}, {});
    loop.AddVertex({1, 0, 0}, {});
    loop.AddVertex({1, 1, 0}, {});
    const int32_t pinch = loop.AddVertex({0.5, 1e-5, 0}, {}); // 1e-5 off the edge from corner 0 to 1
    loop.ComputeBounds();
    loop.InsertTJunctions();
    ASSERT_EQ(loop.corners.count, 5);
    EXPECT_EQ(loop.corners.vertices[1], pinch);
    EXPECT_EQ(loop.corners.vertices[4], pinch);
}

TEST(KTBOPPolygon, SlightlyTiltedPieceStaysValidTurnedPieceDoesNot) {
    Fixture f;
    KTBOPPolygon* root = f.Triangle({0, 0, 0}, {0.01, 0, 0}, {0, 0.01, 0});
    KTBOPPolygon tilted(root);
    tilted.AddVertex({0, 0, 0}, {});
    tilted.AddVertex({0.01, 0, 1.5e-5}, {}); // a corner merged with a point off the plane
    tilted.AddVertex({0, 0.01, 0}, {});
    EXPECT_TRUE(tilted.IsValidPiece());
    KTBOPPolygon turned(root);
    turned.AddVertex({0, 0, 0}, {});
    turned.AddVertex({0, 0.01, 0}, {});
    turned.AddVertex({0.01, 0, 0}, {});
    EXPECT_FALSE(turned.IsValidPiece());
}

// Pieces of pieces are filed with the one root, at consecutive positions, and join the root's set.
TEST(KTBOPPolygon, AddToRootFilesPiecesWithTheRoot) {
    Fixture f;
    KTBOPPolygon* root = f.Triangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    auto* piece = new KTBOPPolygon(root);
    EXPECT_EQ(root->AddToRoot(piece), 0);
    for (int32_t i = 1; i < 40; ++i) {
        auto* deeper = new KTBOPPolygon(piece);
        ASSERT_EQ(deeper->parent, root);
        ASSERT_EQ(piece->AddToRoot(deeper), i);
        EXPECT_EQ(f.set.polygons[static_cast<size_t>(deeper->setIndex)], deeper);
    }
    EXPECT_EQ(root->fragments.size(), 40u);
    EXPECT_TRUE(piece->fragments.empty());
}

// Kept polygons of more corners go through the triangulator. Where the loop bends back over itself,
// the triangles still add up to the loop: a pinched lobe running the other way comes out turned over,
// and a point where two edges cross within 0.0001 of a corner stands for that corner.
TEST(KTBOPPolygonSet, TriangulatedLoopsKeepTheirEdges) {
    struct Case {
        const char* name;
        std::vector<CVector> loop;
        double area;
        bool sameEdges; // false: the corner past the crossing is left out with the sliver it cuts off
    };
    const std::vector<Case> cases = {
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1, true},
        {"square with a lobe running the other way",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {-0.05, -0.1, 0}, {-0.1, 0.05, 0}},
         1 - 0.00625,
         true},
        {"square whose last edge crosses the first near a corner",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {3e-5, -5e-5, 0}},
         1,
         false},
    };
    for (const Case& c : cases) {
        Fixture f;
        KTBOPPolygon* root = f.Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        root->polygonClass = KTBOPPolygon::kDiscarded;
        auto* piece = new KTBOPPolygon(root);
        for (const CVector& p : c.loop) {
            piece->AddVertex(p, CSVector2D(float(p.x), float(p.y)));
        }
        piece->polygonClass = KTBOPPolygon::kKept;
        f.set.AddPolygon(piece);
        KTBOPOutput out;
        f.set.EmitTriangles(out, false);
        // Every directed edge runs as often, less its opposite, as along the loop.
        std::map<std::pair<int32_t, int32_t>, int> balance;
        for (const auto& t : out.triangles) {
            for (int k = 0; k < 3; ++k) {
                ++balance[{t.vertices[k], t.vertices[(k + 1) % 3]}];
                --balance[{t.vertices[(k + 1) % 3], t.vertices[k]}];
            }
        }
        for (int32_t i = 0; i < piece->corners.count; ++i) {
            const int32_t a = out.positions.FindOrAdd(piece->GetPoint(i));
            const int32_t b = out.positions.FindOrAdd(piece->GetPoint(piece->corners.NextIndex(i)));
            if (a != b) {
                --balance[{a, b}];
                ++balance[{b, a}];
            }
        }
        for (const auto& [edge, n] : balance) {
            EXPECT_TRUE(n == 0 || !c.sameEdges) << c.name << ": edge " << edge.first << " " << edge.second;
        }
        double area = 0;
        for (const auto& t : out.triangles) {
            const CVector& a = out.positions[t.vertices[0]];
            const CVector& b = out.positions[t.vertices[1]];
            const CVector& d = out.positions[t.vertices[2]];
            area += ((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)) / 2;
            for (int k = 0; k < 3; ++k) {
                // The texture coordinates are the corners' own.
                EXPECT_NEAR(t.uv[k].x, out.positions[t.vertices[k]].x, 1e-6) << c.name;
            }
        }
        EXPECT_NEAR(area, c.area, 1e-6) << c.name;
    }
}

// Where the two operands' cuts end at points a little further apart than the point tolerance, the
// faces on either side of the cut still meet: a corner near the other side's edge goes onto it, and
// corners near each other become one. Only the outer border of the two operands stays open. A
// corner moved so takes the coordinate its face's mapping gives at its new place.
TEST(KTBOPPolygonSet, CracksBetweenTheOperandsAreClosed) {
    struct Case {
        const char* name;
        std::vector<CVector> points; // the second operand's, with the first's corner (1, 0, 0)
        std::vector<std::array<int32_t, 3>> triangles;
        int32_t vertices;
    };
    const CVector m(0.5, 0.5 + 4e-5, 0); // 2.8e-5 off the first operand's edge
    const std::vector<Case> cases = {
        {"corner near the edge", {{1, 0, 0}, {1, 1, 0}, m, {0, 1, 0}}, {{0, 1, 2}, {3, 2, 1}}, 5},
        {"corners near each other", {{1, 0, 0}, {1, 1, 0}, {0, 1 + 3e-5, 0}}, {{0, 1, 2}}, 4},
    };
    for (const Case& c : cases) {
        TestMesh first;
        first.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        first.Add(0, 1, 2);
        TestMesh second;
        second.points = c.points;
        for (const auto& t : c.triangles) {
            second.Add(t[0], t[1], t[2]);
        }
        KTMeshTriangle sources[3];
        std::map<const KTMeshTriangle*, std::array<CVector, 3>> faces;
        int next = 0;
        for (TestMesh* mesh : {&first, &second}) {
            for (KTBOPInputTriangle& t : mesh->triangles) {
                t.source = &sources[next++];
                faces[t.source] = {mesh->points[static_cast<size_t>(t.vertices[0])],
                                   mesh->points[static_cast<size_t>(t.vertices[1])],
                                   mesh->points[static_cast<size_t>(t.vertices[2])]};
            }
        }
        KTBOPPolygonSet a;
        KTBOPPolygonSet b;
        a.AddTriangles(first.points.data(), 3, first.triangles.data(), 1, false);
        b.AddTriangles(second.points.data(), static_cast<int32_t>(second.points.size()),
                       second.triangles.data(), static_cast<int32_t>(second.triangles.size()), false);
        for (KTBOPPolygonSet* s : {&a, &b}) {
            for (KTBOPPolygon* p : s->polygons) {
                p->polygonClass = KTBOPPolygon::kKept;
            }
        }
        a.Merge(b);
        KTBOPOutput out;
        a.EmitTriangles(out, false);
        EXPECT_EQ(OpenEdges(out), 4) << c.name;
        EXPECT_EQ(out.positions.GetCount(), c.vertices) << c.name;
        for (const KTBOPOutput::Triangle& t : out.triangles) {
            // Each face maps its corners to (0, 0), (1, 0) and (0, 1): the coordinate of a point is
            // its pair of weights of corners 1 and 2 (the faces lie in z = 0).
            const std::array<CVector, 3>& f = faces.at(t.source);
            const CVector e1 = f[1] - f[0];
            const CVector e2 = f[2] - f[0];
            const double det = e1.x * e2.y - e1.y * e2.x;
            for (int k = 0; k < 3; ++k) {
                const CVector d = out.positions[t.vertices[k]] - f[0];
                EXPECT_NEAR(t.uv[k].x, (d.x * e2.y - d.y * e2.x) / det, 1e-6) << c.name;
                EXPECT_NEAR(t.uv[k].y, (e1.x * d.y - e1.y * d.x) / det, 1e-6) << c.name;
            }
        }
    }
}

TEST(KTBOPPolygonSet, PointsWithinTheToleranceAreOneWhereverTheyFall) {
    KTBOPPolygonSet set;
    const int32_t a = set.FindOrAddVertex(CVector(1.0, 0.5, -2.0));
    // Just below a whole number: a hash of truncated coordinates puts it in another bucket.
    EXPECT_EQ(set.FindOrAddVertex(CVector(1.0 - 1e-9, 0.5 + 1e-9, -2.0 + 1e-9)), a);
    EXPECT_EQ(set.FindOrAddVertex(CVector(1.0 + 1.9e-5, 0.5 - 1.9e-5, -2.0 + 1.9e-5)), a);
    EXPECT_NE(set.FindOrAddVertex(CVector(1.0 + 2.1e-5, 0.5, -2.0)), a);
    // Points appended unmerged are found afterwards, the first one within the tolerance first.
    const CVector p[2] = {{5, 5, 5}, {5, 5, 5}};
    const int32_t first = set.AddPoints(p, 2);
    EXPECT_EQ(set.FindOrAddVertex(CVector(5, 5, 5 + 1e-6)), first);
}

TEST(KTBOPTree, EmptySetAndRepeatableFragmentation) {
    Fixture f;
    KTBOPPolygon* q = f.Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    KTBOPPolygonSet empty;
    empty.AddTriangles(nullptr, 0, nullptr, 0, false);
    empty.tree->operation = 1;
    EXPECT_EQ(empty.tree->Classify(q), 2);
    empty.tree->operation = 0;
    EXPECT_EQ(empty.tree->Classify(q), 1);

    // The same operation twice fragments the same way.
    const TestMesh a = Sphere({0, 0, 0}, 1, 12, 6);
    const TestMesh b = Box({0.2, 0.1, -0.3}, {2, 2, 2});
    KTBOPOutput first;
    KTBOPOutput second;
    RunBoolean(1, &a, &b, first);
    RunBoolean(1, &a, &b, second);
    ASSERT_EQ(first.triangles.size(), second.triangles.size());
    for (size_t i = 0; i < first.triangles.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(first.triangles[i].vertices[k], second.triangles[i].vertices[k]);
        }
    }
}

// The area of the polygons of a set with the class that lie in the plane z = height.
double AreaInPlane(const KTBOPPolygonSet& set, int32_t polygonClass, double height) {
    double area = 0;
    for (const KTBOPPolygon* p : set.polygons) {
        bool inPlane = p->polygonClass == polygonClass && p->corners.count >= 3;
        CVector n;
        for (int32_t i = 0; inPlane && i < p->corners.count; ++i) {
            const CVector& a = p->GetPoint(i);
            const CVector& b = p->GetPoint(p->corners.NextIndex(i));
            inPlane = std::fabs(a.z - height) < 1e-9;
            n.z += (a.x - b.x) * (a.y + b.y);
        }
        area += inPlane ? std::fabs(n.z) / 2 : 0;
    }
    return area;
}

// Faces of the two operands in one plane that overlap in part are cut in the plane: the handled
// polygons get class 8 and their kept parts class 2. Over the overlap one copy stays (the first
// operand's) where the faces face the same way under union and intersection and where they face
// opposite ways under a difference; the parts away from the other's faces are classified as any.
TEST(KTBOPTree, CoplanarFacesAreClippedInThePlane) {
    struct Case {
        const char* name;
        TestMesh a, b;
        double height;
        // Kept area of the first and the second operand in the plane, per operation 0 to 3 (3: b
        // minus a, b first).
        double kept[4][2];
    };
    const Case cases[] = {
        {"same facing", Box({0, 0, 0}, {2, 2, 2}), Box({1, 1, 1}, {3, 3, 2}), 2, {{1, 0}, {4, 3}, {3, 0}, {3, 0}}},
        {"opposite facing", Box({0, 0, 0}, {1, 1, 1}), Box({0.5, 0.3, 1}, {1.7, 1.4, 2}), 1,
         {{0, 0}, {0.65, 0.97}, {1, 0}, {1.32, 0}}},
    };
    for (const Case& c : cases) {
        for (int32_t op = 0; op < 4; ++op) {
            const TestMesh& first = op == 3 ? c.b : c.a;
            const TestMesh& second = op == 3 ? c.a : c.b;
            KTBOPPolygonSet sa;
            KTBOPPolygonSet sb;
            sa.AddTriangles(first.points.data(), static_cast<int32_t>(first.points.size()), first.triangles.data(),
                            static_cast<int32_t>(first.triangles.size()), op == 1);
            sb.AddTriangles(second.points.data(), static_cast<int32_t>(second.points.size()),
                            second.triangles.data(), static_cast<int32_t>(second.triangles.size()), op != 0);
            sa.ClassifyPolygonsOf(sb, op, false, false);
            sb.ClassifyPolygonsOf(sa, op, false, true);
            const std::string label = std::string(c.name) + ", operation " + std::to_string(op);
            EXPECT_NEAR(AreaInPlane(sa, KTBOPPolygon::kKept, c.height), c.kept[op][0], 1e-9) << label;
            EXPECT_NEAR(AreaInPlane(sb, KTBOPPolygon::kKept, c.height), c.kept[op][1], 1e-9) << label;
            EXPECT_GT(AreaInPlane(sa, KTBOPPolygon::kClipped, c.height) + AreaInPlane(sb, KTBOPPolygon::kClipped, c.height), 0)
                << label;
        }
    }
}

TEST(KTBOPPolygonSet, OneOperandAndBadIndices) {
    const TestMesh cube = Box({0, 0, 0}, {1, 1, 1});
    for (const auto& [op, triangles] :
         {std::pair{1, 12}, std::pair{0, 0}, std::pair{2, 12}, std::pair{3, 0}}) {
        KTBOPOutput out;
        RunBoolean(op, &cube, nullptr, out);
        EXPECT_EQ(static_cast<int>(out.triangles.size()), triangles) << op;
        if (triangles > 0) {
            EXPECT_NEAR(Volume(out), 1, 1e-6) << op;
        }
    }
    TestMesh bad = cube;
    bad.triangles[3].vertices[1] = 8;
    KTBOPPolygonSet set;
    EXPECT_FALSE(set.AddTriangles(bad.points.data(), 8, bad.triangles.data(), 12, false));
    EXPECT_TRUE(set.polygons.empty());
    ASSERT_NE(set.tree, nullptr);
}

} // namespace
