#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ExtrusionTestSupport.h"

using namespace extrusiontest;

namespace {

// How far a point lies outside the unit square [0, 1]^2 (its bevel offset).
double Offset(const CSVector& p) {
    return std::max(std::max(-double(p.x), -double(p.y)), std::max(double(p.x) - 1, double(p.y) - 1));
}

// The distinct (offset, z) pairs of the mesh's vertices, rounded to 1e-5.
std::set<std::pair<long, long>> Profile(const CMeshVertexArray& v) {
    std::set<std::pair<long, long>> out;
    for (int i = 0; i < v.GetSize(); ++i) {
        const CSVector& p = v.PositionAt(i);
        if (Offset(p) < -1e-4)
            continue; // inside the square: a cap's own point
        out.insert({std::lround(Offset(p) * 1e5), std::lround(p.z * 1e5)});
    }
    return out;
}

std::set<std::pair<long, long>> Pairs(std::initializer_list<std::pair<double, double>> list) {
    std::set<std::pair<long, long>> out;
    for (auto [o, z] : list) {
        out.insert({std::lround(o * 1e5), std::lround(z * 1e5)});
        out.insert({std::lround(o * 1e5), std::lround(-z * 1e5)});
    }
    return out;
}

} // namespace

TEST(KTBevelProfile, LevelsAndEffectiveDepth) {
    KTBevelProfile p;
    EXPECT_EQ(p.zF0, 0.0f);
    EXPECT_EQ(p.flags, 0u);
    p.depth = 0.2f;
    p.bevelWidth = 0.03f;
    p.ComputeLevels();
    EXPECT_FLOAT_EQ(p.zB0, -0.1f);
    EXPECT_FLOAT_EQ(p.zB3, -0.07f);
    EXPECT_FLOAT_EQ(p.zB2, -0.1f + 0.7071f * 0.03f);
    EXPECT_FLOAT_EQ(p.zB1, -0.1f + 0.2929f * 0.03f);
    EXPECT_FLOAT_EQ(p.zF0, 0.1f);
    EXPECT_FLOAT_EQ(p.zF3, 0.07f);
    EXPECT_FLOAT_EQ(p.zF2, 0.1f - 0.7071f * 0.03f);
    EXPECT_FLOAT_EQ(p.zF1, 0.1f - 0.2929f * 0.03f);

    TestBuilder b;
    b.SetSizeDirect(CVector(1, 1, 0.2));
    struct Case {
        uint32_t style, sides;
        float bevel, expected;
    } cases[] = {{1, 2, 0.15f, 0.1f}, {1, 0, 0.15f, 0.15f}, {0, 2, 0.15f, 0.0f}, {3, 1, 0.5f, 0.2f}};
    for (const Case& k : cases) {
        b.SetStyle(k.style, k.sides, k.bevel);
        EXPECT_FLOAT_EQ(b.GetEffectiveBevelDepth(), k.expected) << k.style << " " << k.sides;
    }
    b.SetStyle(1, 2, 0.03f);
    b.SetFlagsDirect(KTExtrusionBuilder::kBevelScaling);
    const KTBevelProfile q = b.ComputeBevelProfile();
    EXPECT_EQ(q.flags, KTBevelProfile::kScaledOffsets);
    EXPECT_FLOAT_EQ(q.bevelWidth, 0.03f);
    EXPECT_FLOAT_EQ(q.depth, 0.2f);
}

// Each style's rings on the unit square (size (1, 1, 0.2), bevel 0.03, both ends).
TEST(ExtrusionBevels, StyleProfilesOnTheUnitSquare) {
    const double b = 0.03, h = 0.1;
    const float s45 = 0.7071f, v45 = 1.0f - 0.7071f;
    struct Case {
        uint32_t style;
        std::set<std::pair<long, long>> expected;
    } cases[] = {
        {0, Pairs({{0, h}})},
        {1, Pairs({{0, h}, {b, h - b}})},
        {2, Pairs({{0, h}, {s45 * b, h - v45 * b}, {b, h - b}})},
        {3, Pairs({{0, h}, {v45 * b, h - s45 * b}, {b, h - b}})},
        {4, Pairs({{0, h}, {0, h - b}, {b, h - b}})},
        {5, Pairs({{0, h}, {0, h + b}, {b, h + b}})},
    };
    for (const Case& k : cases) {
        Outline outline;
        outline.Add(Square(0, 0, 1, 1));
        TestBuilder builder;
        builder.SetStyle(k.style, 2, float(b));
        builder.Build(outline.list);
        EXPECT_EQ(Profile(builder.vertices), k.expected) << "style " << k.style;
    }
}

TEST(ExtrusionBevels, ChamferFacesAndWalls) {
    Outline outline;
    outline.Add(Square(0, 0, 1, 1));
    TestBuilder b;
    b.SetStyle(1, 2, 0.03f);
    b.Build(outline.list);
    int bevels = 0, walls = 0, caps = 0;
    for (int t = 0; t < b.triangles.GetSize(); ++t) {
        const KTMeshTriangle& tri = b.triangles[t];
        const CSVector n = b.normals[int(tri.faceNormal)];
        switch (tri.surface) {
        case KTExtrusionBuilder::kBevelSurface:
            ++bevels;
            // 45 degrees between the side and the cap.
            EXPECT_NEAR(std::fabs(n.z), M_SQRT1_2, 1e-4);
            EXPECT_EQ(tri.shadingFlags & 0xC000, n.z > 0 ? 0xC000 : 0x8000);
            EXPECT_TRUE(tri.smoothingGroups == 0x2 || tri.smoothingGroups == 0x4);
            break;
        case KTExtrusionBuilder::kWallSurface:
            ++walls;
            EXPECT_NEAR(n.z, 0.0f, 1e-6);
            for (uint16_t v : tri.vertices) {
                EXPECT_NEAR(Offset(b.vertices.PositionAt(v)), 0.03, 1e-6);
                EXPECT_NEAR(std::fabs(b.vertices.PositionAt(v).z), 0.07, 1e-6);
            }
            break;
        default:
            ++caps;
            EXPECT_EQ(std::fabs(n.z), 1.0f);
            break;
        }
    }
    EXPECT_EQ(bevels, 16);
    EXPECT_EQ(walls, 8);
    EXPECT_EQ(caps, 4);
}

// At mesh quality 0 every style and every choice of bevelled ends gives a closed solid facing outwards;
// without a bevel its volume is area x depth.
TEST(ExtrusionBevels, ClosedOutwardSolids) {
    const std::vector<std::pair<const char*, std::vector<Ring>>> outlines = {
        {"square", {Square(0, 0, 1, 1)}},
        {"square with hole", {Square(0, 0, 4, 4), Square(1, 1, 3, 3)}},
        {"disc with hole", {Circle(0, 0, 1, 40), Circle(0.1, 0, 0.4, 24)}},
    };
    for (const auto& [name, rings] : outlines) {
        for (uint32_t style = 0; style <= 6; ++style) {
            for (uint32_t sides = 0; sides <= 2; ++sides) {
                SCOPED_TRACE(std::string(name) + " style " + std::to_string(style) + " sides " +
                             std::to_string(sides));
                Outline outline;
                for (const Ring& r : rings)
                    outline.Add(r, name[0] == 'd');
                TestBuilder b;
                b.SetStyle(style, sides, 0.05f);
                b.SetSizeDirect(CVector(1, 1, 0.3));
                b.Build(outline.list);
                if (style == 6) {
                    // Caps only.
                    EXPECT_EQ(b.triangles.GetSize() % 2, 0);
                    continue;
                }
                const MeshCheck check = CheckMesh(b.vertices, b.triangles);
                ASSERT_TRUE(check.valid);
                EXPECT_TRUE(check.closed);
                EXPECT_TRUE(check.outward);
                if (style == 0) {
                    double area = 0.0;
                    for (const CExtrusionPath* c : b.GetContours())
                        area -= ContourArea(*c);
                    EXPECT_NEAR(check.volume, area * 0.3, 1e-6 * area);
                }
            }
        }
    }
}

TEST(ExtrusionBevels, ScalesMirrorsAndLevels) {
    // Width and height scale the outline; the bevel width stays absolute unless scaling is on.
    for (bool scaled : {false, true}) {
        Outline outline;
        outline.Add(Square(0, 0, 1, 1));
        TestBuilder b;
        b.SetStyle(1, 2, 0.03f);
        b.SetSizeDirect(CVector(2, 3, 0.2));
        b.SetFlagsDirect(scaled ? KTExtrusionBuilder::kBevelScaling : 0);
        b.Build(outline.list);
        float maxX = -1e9f, maxY = -1e9f;
        for (int i = 0; i < b.vertices.GetSize(); ++i) {
            maxX = std::max(maxX, b.vertices.PositionAt(i).x);
            maxY = std::max(maxY, b.vertices.PositionAt(i).y);
        }
        EXPECT_NEAR(maxX, 2 + 0.03 * (scaled ? 2 : 1), 1e-5);
        EXPECT_NEAR(maxY, 3 + 0.03 * (scaled ? 3 : 1), 1e-5);
    }
    // A negative width scale mirrors the solid: the same triangles, reversed, still closed and outward.
    for (uint32_t style : {0u, 1u, 2u, 4u, 5u}) {
        SCOPED_TRACE(style);
        Outline plain, mirrored;
        plain.Add(Square(0, 0, 1, 1));
        mirrored.Add(Square(0, 0, 1, 1));
        TestBuilder a, m;
        a.SetStyle(style, 2, 0.03f);
        m.SetStyle(style, 2, 0.03f);
        m.SetSizeDirect(CVector(-1, 1, 0.2));
        a.Build(plain.list);
        m.Build(mirrored.list);
        EXPECT_EQ(m.triangles.GetSize(), a.triangles.GetSize());
        const MeshCheck check = CheckMesh(m.vertices, m.triangles);
        EXPECT_TRUE(check.closed);
        EXPECT_TRUE(check.outward);
        // Corner normals turn with the outline: the wall at x = 0 (mirrored to the +x side) faces +x.
        for (int t = 0; t < m.triangles.GetSize(); ++t) {
            const KTMeshTriangle& tri = m.triangles[t];
            const CSVector fn = m.normals[int(tri.faceNormal)];
            for (uint32_t c : tri.cornerNormals)
                EXPECT_GT(m.normals[int(c)].Dot(fn), 0.0f);
        }
    }
    // Depth 0: only the +z cap.
    Outline flat;
    flat.Add(Square(0, 0, 1, 1));
    TestBuilder f;
    f.SetStyle(0);
    f.SetSizeDirect(CVector(1, 1, 0));
    f.Build(flat.list);
    ASSERT_EQ(f.triangles.GetSize(), 2);
    for (int t = 0; t < 2; ++t)
        EXPECT_EQ(f.normals[int(f.triangles[t].faceNormal)], CSVector(0, 0, 1));
}

TEST(ExtrusionBevels, RimRecessesTheCapAndFacesIt) {
    Outline outline;
    outline.Add(Square(0, 0, 1, 1));
    TestBuilder b;
    b.SetStyle(5, 0, 0.03f);
    b.Build(outline.list);
    bool rim = false;
    for (int t = 0; t < b.triangles.GetSize(); ++t) {
        const KTMeshTriangle& tri = b.triangles[t];
        if (tri.surface != KTExtrusionBuilder::kWallSurface || (tri.shadingFlags & 0xC000) != 0x8000)
            continue;
        rim = true;
        // The rim's inner wall lies on the outline above the cap and faces into it, and so do its normals.
        const CSVector fn = b.normals[int(tri.faceNormal)];
        for (uint16_t v : tri.vertices) {
            EXPECT_NEAR(Offset(b.vertices.PositionAt(v)), 0.0, 1e-6);
            EXPECT_GE(b.vertices.PositionAt(v).z, 0.1f - 1e-6f);
        }
        for (uint32_t c : tri.cornerNormals)
            EXPECT_GT(b.normals[int(c)].Dot(fn), 0.0f);
    }
    EXPECT_TRUE(rim);
}

TEST(ExtrusionBevels, SmoothingGroupsFollowCorners) {
    // All smooth vertices: every band and wall keeps its start group.
    Outline smooth;
    smooth.Add(Circle(0, 0, 1, 64), true);
    TestBuilder b;
    b.SetStyle(2, 2, 0.03f);
    b.Build(smooth.list);
    std::set<uint32_t> bevelGroups, wallGroups;
    for (int t = 0; t < b.triangles.GetSize(); ++t) {
        const KTMeshTriangle& tri = b.triangles[t];
        if (tri.surface == KTExtrusionBuilder::kBevelSurface)
            bevelGroups.insert(tri.smoothingGroups);
        if (tri.surface == KTExtrusionBuilder::kWallSurface)
            wallGroups.insert(tri.smoothingGroups);
    }
    EXPECT_EQ(bevelGroups, std::set<uint32_t>{0x2});
    EXPECT_EQ(wallGroups, std::set<uint32_t>{0x8});

    // Corners toggle the group at every edge of the square.
    Outline square;
    square.Add(Square(0, 0, 1, 1));
    TestBuilder c;
    c.SetStyle(0);
    c.Build(square.list);
    std::vector<uint32_t> groups;
    for (int t = 0; t < c.triangles.GetSize(); ++t)
        if (c.triangles[t].surface == KTExtrusionBuilder::kWallSurface)
            groups.push_back(c.triangles[t].smoothingGroups);
    EXPECT_EQ(groups, (std::vector<uint32_t>{0x10, 0x10, 0x8, 0x8, 0x10, 0x10, 0x8, 0x8}));

    // Refined caps cut the long edges of a thin rectangle: the pieces of one edge keep its group.
    Outline thin;
    thin.Add(Square(0, 0, 6, 0.5));
    TestBuilder d;
    d.SetStyle(0);
    d.SetMeshQualityDirect(20);
    d.Build(thin.list);
    std::vector<uint32_t> runs;
    int walls = 0;
    for (int t = 0; t < d.triangles.GetSize(); ++t) {
        if (d.triangles[t].surface != KTExtrusionBuilder::kWallSurface)
            continue;
        ++walls;
        if (runs.empty() || runs.back() != d.triangles[t].smoothingGroups)
            runs.push_back(d.triangles[t].smoothingGroups);
    }
    EXPECT_GT(walls, 8);
    EXPECT_EQ(runs, (std::vector<uint32_t>{0x10, 0x8, 0x10, 0x8}));
}

TEST(ExtrusionBevels, FlatCapsOfAVertexArray) {
    KTPathVertexArray vertices;
    for (const CVector& p : Circle(0, 0, 1, 12)) {
        KTPathVertex v;
        v.SetPosition(p);
        vertices.Add(v);
    }
    TestBuilder b;
    EXPECT_EQ(b.BuildFromVertexArray(vertices), 1);
    EXPECT_EQ(b.triangles.GetSize(), 10);
    for (int t = 0; t < b.triangles.GetSize(); ++t) {
        EXPECT_EQ(b.normals[int(b.triangles[t].faceNormal)], CSVector(0, 0, 1));
        for (uint16_t v : b.triangles[t].vertices)
            EXPECT_EQ(b.vertices.PositionAt(v).z, 0.0f);
    }
    EXPECT_EQ(b.GetSize(), CVector(1, 1, 0));
    EXPECT_EQ(b.GetVertexArray().GetSize(), 0);
    EXPECT_TRUE(b.GetContours().empty());
}

namespace {

// Outlines with the corners and holes of glyphs: sharp inner corners (split offsets), sharp tips,
// holes whose offset turns over, and holes close to each other or to the outer edge.
std::vector<std::pair<const char*, std::vector<std::pair<Ring, bool>>>> GlyphLikeOutlines() {
    Ring notch = {{0, 0, 0}, {0, 1, 0}, {0.45, 1, 0}, {0.5, 0.3, 0}, {0.55, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    Ring letterA = {{0, 0, 0},   {0.4, 1, 0},    {0.6, 1, 0},    {1, 0, 0},
                    {0.8, 0, 0}, {0.7, 0.25, 0}, {0.3, 0.25, 0}, {0.2, 0, 0}};
    Ring holeA = {{0.36, 0.4, 0}, {0.5, 0.78, 0}, {0.64, 0.4, 0}};
    Ring star;
    for (int i = 0; i < 10; ++i) {
        const double a = M_PI / 2 + M_PI * i / 5, r = i % 2 ? 0.3 : 1.0;
        star.push_back({r * std::cos(a), r * std::sin(a), 0});
    }
    // Two lobes meeting in a narrow waist, each with a hole.
    Ring eight;
    for (int i = 0; i < 48; ++i) {
        const double a = 2 * M_PI * i / 48;
        const double r = 0.3 + 0.7 * std::fabs(std::cos(a));
        eight.push_back({0.5 * r * std::sin(a), r * std::cos(a), 0});
    }
    // A disc with a half-disc hole (the counter and bar of an "e").
    Ring halfDisc;
    for (int i = 0; i <= 16; ++i) {
        const double a = M_PI * i / 16;
        halfDisc.push_back({0.6 * std::cos(a), 0.1 + 0.5 * std::sin(a), 0});
    }
    return {
        {"notch", {{notch, false}}},
        {"letter A", {{letterA, false}, {holeA, false}}},
        {"star", {{star, false}}},
        {"eight", {{eight, false}, {Circle(0, 0.6, 0.15, 20), true}, {Circle(0, -0.6, 0.15, 20), true}}},
        {"e", {{Circle(0, 0, 1, 48), true}, {halfDisc, false}}},
        {"small hole", {{Circle(0, 0, 1, 32), true}, {Circle(0.2, 0, 0.04, 12), true}}},
        {"close holes",
         {{Square(0, 0, 3, 1), false},
          {Square(0.2, 0.2, 1.48, 0.8), false},
          {Square(1.52, 0.2, 2.8, 0.8), false}}},
    };
}

// The cap triangles' angles below the bound (degrees) that are not at an input corner sharper than the
// bound (the corner's angle on the filled side, from its contour neighbours).
std::vector<std::string> SharpCapAngles(TestBuilder& b, int inputCount, double bound) {
    const KTPathVertexArray& v = b.GetVertexArray();
    std::vector<double> corner(size_t(v.GetSize()), 360.0);
    for (const CExtrusionPath* c : b.GetContours()) {
        for (int i = 0; i < c->GetCount(); ++i) {
            const CSVector p = c->GetPoint(i), prev = c->GetPoint(c->PrevIndex(i)),
                           next = c->GetPoint(c->NextIndex(i));
            const double a = std::atan2(prev.y - p.y, prev.x - p.x),
                         e = std::atan2(next.y - p.y, next.x - p.x);
            // Contours run clockwise around the filled region: it lies on the right of each edge.
            double inside = (e - a) * 180.0 / M_PI;
            while (inside < 0)
                inside += 360.0;
            while (inside >= 360.0)
                inside -= 360.0;
            corner[size_t(c->GetFirst() + i)] = inside;
        }
    }
    std::vector<std::string> out;
    const KTFacePrimitiveArray& pieces = b.GetCapPieces();
    for (int p = 0; p < pieces.GetSize(); ++p) {
        const KTIndexArray& idx = pieces.ElementAt(p).m_indices;
        for (int k = 0; k + 2 < idx.GetSize(); k += 3) {
            for (int c = 0; c < 3; ++c) {
                const int at = idx.GetAt(k + c);
                const CVector& o = v.ElementAt(at).GetPosition();
                const CVector& q = v.ElementAt(idx.GetAt(k + (c + 1) % 3)).GetPosition();
                const CVector& r = v.ElementAt(idx.GetAt(k + (c + 2) % 3)).GetPosition();
                const double ax = float(q.x) - float(o.x), ay = float(q.y) - float(o.y);
                const double bx = float(r.x) - float(o.x), by = float(r.y) - float(o.y);
                const double angle =
                    std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by) * 180.0 / M_PI;
                if (angle >= bound - 0.01)
                    continue;
                if (at < inputCount && corner[size_t(at)] < bound)
                    continue;
                out.push_back("angle " + std::to_string(angle) + " at vertex " + std::to_string(at) + " (" +
                              std::to_string(o.x) + ", " + std::to_string(o.y) + ")");
            }
        }
    }
    return out;
}

} // namespace

// Every bevel style, every choice of ends, plain and mirrored, at mesh quality 0 and with the caps
// refined (qualities above 20 count as 20), on outlines with sharp corners and holes: every edge is used
// by exactly two triangles in opposite directions, and CGAL finds a closed solid of positive volume. The
// points the refinement adds on the outline are shared by the walls and bevels, and the cap keeps its
// minimum angle except at input corners sharper than it.
TEST(ExtrusionBevels, GlyphLikeOutlinesGiveClosedSolids) {
    for (const auto& [name, rings] : GlyphLikeOutlines()) {
        for (int quality : {0, 10, 20, 30}) {
            for (uint32_t style = 0; style <= 5; ++style) {
                for (uint32_t sides = 0; sides <= 2; ++sides) {
                    for (double width : {1.0, -1.0}) {
                        SCOPED_TRACE(std::string(name) + " quality " + std::to_string(quality) + " style " +
                                     std::to_string(style) + " sides " + std::to_string(sides) + " width " +
                                     std::to_string(width));
                        Outline outline;
                        for (const auto& [ring, smooth] : rings)
                            outline.Add(ring, smooth);
                        TestBuilder b;
                        b.SetStyle(style, sides, 0.05f);
                        b.SetSizeDirect(CVector(width, 1, 0.3));
                        b.SetMeshQualityDirect(quality);
                        b.Prepare(outline.list);
                        const int inputCount = b.GetVertexArray().GetSize();
                        b.BuildMeshFromContours(false);
                        ASSERT_FALSE(b.HasCapTriangulationFailed());
                        ASSERT_GT(b.triangles.GetSize(), 0);
                        if (quality > 0 && style == 0 && sides == 0 && width > 0) {
                            // The star's triangles already meet every bound.
                            if (std::string(name) != "star") {
                                EXPECT_GT(b.GetVertexArray().GetSize(), inputCount)
                                    << "the refinement added points";
                            }
                            const double bound = std::min(quality, KTExtrusionBuilder::kMaxMeshQuality);
                            for (const std::string& bad : SharpCapAngles(b, inputCount, bound))
                                ADD_FAILURE() << bad;
                        }
                        const EdgeCheck edges = CheckEdges(b.triangles);
                        EXPECT_EQ(edges.badEdges, 0);
                        EXPECT_EQ(edges.degenerate, 0);
                        // Facing outwards as a whole: the offset of a sharp inner corner folds over
                        // itself by up to the bevel width, so the orientation is judged by the volume.
                        const MeshCheck check = CheckMesh(b.vertices, b.triangles);
                        ASSERT_TRUE(check.valid);
                        EXPECT_TRUE(check.closed);
                        EXPECT_GT(check.volume, 0.0);
                        if (style == 0) {
                            EXPECT_TRUE(check.outward);
                            // The refinement's points lie on the outline: the volume stays area x depth.
                            double area = 0.0;
                            for (const CExtrusionPath* c : b.GetContours())
                                area -= ContourArea(*c);
                            EXPECT_NEAR(check.volume, area * 0.3, 1e-5 * area);
                        }
                    }
                }
            }
        }
    }
}

// A sharp inner corner splits its offset into the two edges' own offsets; the corner piece between
// them joins the walls and bands of both edges, with the wall at the full bevel width.
TEST(ExtrusionBevels, SplitCornerPiecesJoinTheEdges) {
    Outline outline;
    outline.Add({{0, 0, 0}, {0, 1, 0}, {0.45, 1, 0}, {0.5, 0.3, 0}, {0.55, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    TestBuilder b;
    b.SetStyle(1, 2, 0.03f);
    b.Build(outline.list);
    int split = 0;
    for (const CExtrusionPath* c : b.GetContours())
        for (int i = 0; i < c->GetCount(); ++i)
            split += c->VertexAt(i)->IsSplitCorner() ? 1 : 0;
    ASSERT_EQ(split, 1);
    // 7 edges and one corner piece: 8 wall quads; bands of two triangles per edge and one per corner
    // piece at each end; caps of 5 triangles.
    int walls = 0, bevels = 0;
    for (int t = 0; t < b.triangles.GetSize(); ++t) {
        walls += b.triangles[t].surface == KTExtrusionBuilder::kWallSurface;
        bevels += b.triangles[t].surface == KTExtrusionBuilder::kBevelSurface;
    }
    EXPECT_EQ(walls, 16);
    EXPECT_EQ(bevels, 2 * (2 * 7 + 1));
    EXPECT_TRUE(CheckEdges(b.triangles).Closed());
}

// Random star-shaped outlines, some with a round hole, smooth or not, at random styles, ends, bevel
// widths, mirroring and mesh qualities (0 to 24): every one that does not cross itself builds a closed
// solid without a triangulation failure.
TEST(ExtrusionBevels, RandomOutlinesGiveClosedSolids) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int trial = 0; trial < 1500; ++trial) {
        const int n = 5 + int(u(rng) * 60);
        Ring star;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * (i + 0.8 * u(rng)) / n, r = 0.25 + 0.75 * u(rng) * u(rng);
            star.push_back({r * std::cos(a), r * std::sin(a), 0});
        }
        Outline outline;
        outline.Add(star, u(rng) < 0.5);
        if (u(rng) < 0.5)
            outline.Add(Circle(0.02, 0.01, 0.1 + 0.1 * u(rng), 5 + int(u(rng) * 20)), u(rng) < 0.5);
        const uint32_t style = uint32_t(u(rng) * 6), sides = uint32_t(u(rng) * 3);
        const float bevel = float(0.01 + 0.05 * u(rng));
        const double width = u(rng) < 0.2 ? -1 : 1;
        const int quality = int(u(rng) * 25);
        TestBuilder b;
        b.SetStyle(style, sides, bevel);
        b.SetSizeDirect(CVector(width, 1, 0.3));
        b.SetMeshQualityDirect(quality);
        b.Build(outline.list);
        bool crossing = false;
        for (const CExtrusionPath* c : b.GetContours())
            crossing = crossing || c->IsCrossing();
        if (crossing)
            continue; // the hole cuts the star's edges: the walls cross each other
        const EdgeCheck edges = CheckEdges(b.triangles);
        if (!edges.Closed() || b.HasCapTriangulationFailed())
            ADD_FAILURE() << "trial " << trial << ": " << n << " points, style " << style << " sides "
                          << sides << " quality " << quality << ": " << edges.badEdges << " open edges, "
                          << edges.degenerate << " degenerate";
    }
}
