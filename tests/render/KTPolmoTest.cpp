/*
 * Feeds hand-made lights, styles and triangles into the engine and checks the indices, flags and
 * records that come back, without tracing or rendering a frame. Meshes go in with their own local
 * numbering, and AddMesh shifts it by the base index that each bulk add returns, so the expected
 * values are engine-wide. The engine holds the state shared by the steps of a test, so later
 * expectations depend on how many vertices, normals and polygons earlier steps added. Input
 * follows a Reset, and a second Reset shows what is emptied and what is kept.
 */
#include "render/KTPolmo.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/KTPolygon.h"

namespace {

MaterialRecord Material(uint32_t diffuse, uint32_t reflection, uint32_t highlight, float shininess) {
    MaterialRecord r;
    r.diffuse = KTColorRGBA(diffuse);
    r.reflection = KTColorRGBA(reflection);
    r.highlight = KTColorRGBA(highlight);
    r.shininess = shininess;
    return r;
}

// What the render driver hands over for one mesh.
struct Mesh {
    // The two lists run in parallel: AddMesh uses a corner's one index for both its vertex and its
    // normal.
    std::vector<CVector> vertices, normals;
    std::vector<MaterialRecord> materials;
    struct Tri {
        int v[3];
        // Index into this mesh's own materials; the engine-wide index is this plus the base from
        // AddMaterials.
        int surface;
        uint32_t colour[3];
    };
    std::vector<Tri> triangles;
};

// Returns the polygons in triangle order. Vertices, normals and materials go in first because
// their base indices are needed to fill the polygons. For a second mesh after one with four
// vertices and one material, local corner 2 becomes 6 and surface 1 becomes material 2.
std::vector<KTPolygon*> AddMesh(KTPolmo& engine, const Mesh& m, int styleSlot, bool moving) {
    const int vertexBase = engine.AddVertices(m.vertices.data(), int(m.vertices.size()));
    const int normalBase = engine.AddNormals(m.normals.data(), int(m.normals.size()));
    const int materialBase = engine.AddMaterials(m.materials.data(), int(m.materials.size()));
    KTPolygon** polygons = engine.AddPolygons(int(m.triangles.size()));
    // With no triangles AddPolygons gives null, and null plus 0 still makes a valid empty range
    // here.
    std::vector<KTPolygon*> out(polygons, polygons + m.triangles.size());
    for (size_t t = 0; t < m.triangles.size(); ++t) {
        KTPolygon* p = out[t];
        p->m_material = m.triangles[t].surface + materialBase;
        p->SetStyles(styleSlot);
        for (int k = 0; k < 3; ++k)
            p->AddVertex(m.triangles[t].v[k] + vertexBase, m.triangles[t].v[k] + normalBase,
                         m.triangles[t].colour[k]);
        // Or-ed in so that flags already on the polygon survive: the translucent triangle is
        // expected to carry kTranslucent and kMoving together.
        if (moving)
            p->m_flags |= KTPolygon::kMoving;
    }
    return out;
}

} // namespace

TEST(KTPolmoTest, NewEngineHoldsTheDocumentedStartValues) {
    KTPolmo e(128);
    EXPECT_EQ(e.curveTolerance, 0.0);
    EXPECT_EQ(e.creaseAngle, 90.0);
    EXPECT_EQ(e.minimumSampling, 0);
    EXPECT_EQ(e.reflectionDepth, 1);
    EXPECT_EQ(e.shadowColor.GetWord(), 0x000000FFu);
    EXPECT_EQ(e.shadowOpacity, 1.0);
    EXPECT_EQ(e.highlightLevels, 3);
    EXPECT_EQ(e.flags, 0u);
    EXPECT_EQ(e.GetOptions(), 0u);
    EXPECT_EQ(e.GetVertices().GetTolerance(), 0.0001);
    // The depth range starts inverted, at the lowest and the highest finite double, so it is empty
    // until a depth has been taken in.
    EXPECT_EQ(e.m_depthMax, -1.7976931348623157e308);
    EXPECT_EQ(e.m_depthMin, 1.7976931348623157e308);
    EXPECT_EQ(e.m_firstStackKey, 1);
    EXPECT_EQ(e.m_nextStackKey, 1);
    EXPECT_EQ(e.GetPolygonCount(), 0);
    EXPECT_EQ(e.GetLightCount(), 0);
    EXPECT_EQ(e.AddPolygons(0), nullptr);
    EXPECT_EQ(e.userData, nullptr);
}

// Walks one engine through a whole input sequence. The steps build on each other: the index 7
// expected for a new vertex, for example, is the count left by the two meshes.
TEST(KTPolmoTest, AFewTrianglesThroughTheInputInterface) {
    KTPolmo e(128);
    KTVectorStyles defaults;
    defaults.SetFillMode(0);
    e.SetDefaultStyles(defaults);
    e.flags = KTPolmo::kShadows | KTPolmo::kRedrawStatic;
    e.Reset();
    // Other settings stay, so a caller that wants the static layers redrawn has to set
    // kRedrawStatic after Reset, not before.
    EXPECT_EQ(e.flags, KTPolmo::kShadows); // redraw cleared by the reset

    // Lights: brightness from the colour bytes.
    EXPECT_EQ(e.AddLight(KTColorRGBA(0x030400FFu), CVector(1, 2, 3), true, false), 0);
    EXPECT_EQ(e.AddLight(KTColorRGBA(0xFFFFFFFFu), CVector(-1, 0, 0), false, true), 1);
    // The length of the colour taken as a vector: red 3, green 4, blue 0 give sqrt(9 + 16) = 5.
    // Alpha 255 does not count.
    EXPECT_FLOAT_EQ(e.GetLight(0).brightness, 5.0f);
    EXPECT_EQ(e.GetLight(0).position, CVector(1, 2, 3));
    EXPECT_TRUE(e.GetLight(0).castsShadows);
    EXPECT_FALSE(e.GetLight(0).makesHighlights);
    EXPECT_FALSE(e.GetLight(1).castsShadows);

    // Styles: the defaults, own styles merged with them, and styles that draw nothing.
    KTVectorStyles own;
    own.SetFillMode(6);
    own.SetEdgeMode(1);
    KTVectorStyles nothing;
    KTVectorStyles borrowed;
    borrowed.SetFlags(KTVectorStyles::kFillFromDefaults | KTVectorStyles::kEdgesFromDefaults);
    // A result of 0 or more is a stored slot, -2 stands for the defaults and -1 for styles that
    // draw nothing. Borrowing both fill and edges amounts to the defaults, so that takes no slot
    // either.
    EXPECT_EQ(e.AddStyles(e.defaultStyles), -2);
    EXPECT_EQ(e.AddStyles(borrowed), -2);
    EXPECT_EQ(e.AddStyles(nothing), -1);
    const int ownSlot = e.AddStyles(own);
    EXPECT_EQ(ownSlot, 0);
    EXPECT_EQ(e.GetStyleCount(), 1);
    // Fill mode n is bit n, so mode 6 gives 0x40; edge mode 1 is bit 13, 0x2000.
    EXPECT_EQ(e.GetStyles(0)->GetFillBits(), 0x40u);
    EXPECT_EQ(e.GetStyles(0)->GetEdgeBits(), 0x2000u);
    EXPECT_EQ(e.GetStyles(-2), &e.defaultStyles);
    EXPECT_EQ(e.GetStyles(-1), nullptr);
    EXPECT_EQ(e.GetStyles(1), nullptr);
    // The union of the styles in use: 0x1 from the defaults' fill mode 0, plus the two bits of the
    // stored slot.
    EXPECT_EQ(e.GetUsedStyles().GetFlags(), 0x1u | 0x40u | 0x2000u);

    // A quad of the defaults' object (two triangles, one surface), then a moving triangle with two
    // surfaces and a translucent corner.
    Mesh quad;
    quad.vertices = {{0, 0, -5}, {1, 0, -5}, {1, 1, -5}, {0, 1, -5}};
    quad.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    quad.materials = {Material(0xFF0000FF, 0x101010FF, 0xFFFFFFFF, 32.0f)};
    quad.triangles = {{{0, 1, 2}, 0, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF}},
                      {{0, 2, 3}, 0, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF}}};
    Mesh tri;
    tri.vertices = {{2, 0, -6}, {3, 0, -6}, {2, 1, -6}};
    tri.normals = {{0, 0.6, 0.8}, {0, 0, 1}, {0.6, 0, 0.8}};
    tri.materials = {Material(0x00FF00FF, 0, 0, 1.0f), Material(0x0000FFFF, 0x20202080, 0x80808080, 8.0f)};
    // Surface 1 picks the second material, and the middle corner's alpha of 0x7F is what makes
    // this triangle translucent.
    tri.triangles = {{{0, 1, 2}, 1, {0x0000FFFF, 0x0000FF7F, 0x0000FFFF}}};
    const std::vector<KTPolygon*> a = AddMesh(e, quad, -2, false);
    // Checked between the two meshes because the flag is raised while input arrives; after the
    // second mesh it could no longer be seen clear.
    EXPECT_FALSE(e.flags & KTPolmo::kHasTranslucent);
    const std::vector<KTPolygon*> b = AddMesh(e, tri, ownSlot, true);
    EXPECT_TRUE(e.flags & KTPolmo::kHasTranslucent);

    ASSERT_EQ(e.GetPolygonCount(), 3);
    const KTPolygon* all[] = {a[0], a[1], b[0]};
    // Engine-wide values: the second mesh is shifted by the quad's four vertices, four normals and
    // one material.
    struct Expected {
        int vertices[3], normals[3];
        uint32_t colours[3];
        int material, slot;
        uint32_t flags;
    } expected[] = {
        {{0, 1, 2}, {0, 1, 2}, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF}, 0, -2, 0},
        {{0, 2, 3}, {0, 2, 3}, {0xFF0000FF, 0xFF0000FF, 0xFF0000FF}, 0, -2, 0},
        {{4, 5, 6},
         {4, 5, 6},
         {0x0000FFFF, 0x0000FF7F, 0x0000FFFF},
         2,
         0,
         KTPolygon::kMoving | KTPolygon::kTranslucent},
    };
    for (int i = 0; i < 3; ++i) {
        const KTPolygon* p = all[i];
        const Expected& x = expected[i];
        EXPECT_EQ(e.GetPolygon(i), p);
        EXPECT_EQ(p->m_index, i);
        EXPECT_EQ(p->m_engine, &e);
        EXPECT_EQ(p->GetVertexCount(), 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p->m_ring.m_vertices[k], x.vertices[k]) << i << k;
            EXPECT_EQ(p->m_ring.m_normals[k], x.normals[k]) << i << k;
            EXPECT_EQ(p->m_ring.m_colours[k], x.colours[k]) << i << k;
        }
        EXPECT_EQ(p->m_material, x.material);
        EXPECT_EQ(p->GetStyleSlot(), x.slot);
        EXPECT_EQ(p->m_flags, x.flags);
        EXPECT_EQ(p->GetFillIndex(), -1);
        EXPECT_EQ(p->m_groupId, -1);
        EXPECT_EQ(p->m_parent, nullptr);
    }
    // Material records, read through the polygons.
    ASSERT_EQ(e.GetMaterials().GetSize(), 3);
    // Comparing addresses shows that the polygon refers to the engine's own record and holds no
    // copy.
    EXPECT_EQ(a[1]->GetMaterialRecord(), &e.GetMaterials()[0]);
    EXPECT_EQ(b[0]->GetMaterialRecord()->diffuse.GetWord(), 0x0000FFFFu);
    KTColorRGBA highlight;
    b[0]->GetHighlightColour(highlight);
    EXPECT_EQ(highlight.GetWord(), 0x80808080u);
    EXPECT_EQ(b[0]->GetShininess(), 8.0f);
    EXPECT_EQ(a[0]->GetShininess(), 32.0f);
    EXPECT_TRUE(b[0]->GetRootMark());
    // Projected vertices in camera space: w 1, no clip flags, their own index.
    const CClipVectorArray& v = e.GetVertices();
    ASSERT_EQ(v.GetSize(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(v[i].w, 1.0);
        EXPECT_EQ(v[i].clipFlags, 0);
        EXPECT_EQ(v[i].tag, i);
    }
    EXPECT_EQ(v[5].x, 3.0);
    EXPECT_EQ(v[5].z, -6.0);
    // Four plus three: the bulk add keeps equal normals apart, although the quad's four are
    // identical. AddNormal further down does reuse a close match.
    EXPECT_EQ(e.GetNormals().GetSize(), 7);
    EXPECT_EQ(e.GetNormals()[6], CVector(0.6, 0, 0.8));
    // Styles resolve through the slots.
    for (KTPolygon* p : {a[0], b[0]})
        p->ResolveStyles();
    EXPECT_EQ(a[0]->GetStyles(), &e.defaultStyles);
    EXPECT_EQ(b[0]->GetStyles(), e.GetStyles(0));
    EXPECT_EQ(b[0]->m_outlineId, 0); // edge mode 1 with fill mode 6

    // The index-addressed operations refuse unknown polygons.
    EXPECT_TRUE(e.SetPolygonCull(1));
    EXPECT_TRUE(e.GetPolygon(1)->m_flags & KTPolygon::kCull);
    EXPECT_TRUE(e.SetPolygonSmooth(0));
    EXPECT_TRUE(e.SetPolygonMaterial(2, 1));
    EXPECT_TRUE(e.SetPolygonStyles(2, -2));
    EXPECT_EQ(e.GetPolygon(2)->m_material, 1);
    // 3 is the first index past the end at this point. The loop has to run before NewPolygon
    // below, which makes 3 a valid index.
    for (int bad : {3, -1, 1000}) {
        EXPECT_EQ(e.GetPolygon(bad), nullptr);
        EXPECT_FALSE(e.SetPolygonMoving(bad));
        EXPECT_FALSE(e.SetPolygonMaterial(bad, 0));
        EXPECT_FALSE(e.SetPolygonStyles(bad, 0));
        EXPECT_FALSE(e.AddPolygonVertex(bad, 0, 0, 0));
    }
    // Pieces come from the pool and are numbered on.
    KTPolygon* piece = e.NewPolygon();
    EXPECT_EQ(piece->m_index, 3);
    EXPECT_EQ(e.GetPolygon(3), piece);
    EXPECT_TRUE(e.AddPolygonVertex(3, 1, -1, 0xFFFFFFFF));
    EXPECT_EQ(piece->m_ring.m_vertices[0], 1);
    // Vertices found within 0.0001, points within the flat tolerance.
    EXPECT_EQ(e.FindOrAddVertex(CVector(9, 9, 9)), 7);
    // 0.00009 away from the stored vertex, just inside the tolerance of 0.0001, so the existing
    // index comes back.
    EXPECT_EQ(e.FindOrAddVertex(CVector(9.00009, 9, 9)), 7);
    EXPECT_EQ(e.AddPoint2D(CVector2D(1, 1)), 0);
    EXPECT_EQ(e.AddPoint2D(CVector2D(1.00001, 1)), 0);
    // The exact variant does not merge: the same coordinates that just matched point 0 now become
    // point 1.
    EXPECT_EQ(e.AddPoint2DExact(CVector2D(1.00001, 1)), 1);
    EXPECT_EQ(e.AddNormal(CVector(0, 1, 0)), 7);
    EXPECT_EQ(e.AddNormal(CVector(0, 1.00001, 0)), 7);

    // Reset empties the frame and keeps the settings.
    e.Reset();
    EXPECT_EQ(e.GetPolygonCount(), 0);
    EXPECT_EQ(e.GetVertices().GetSize(), 0);
    EXPECT_EQ(e.GetMaterials().GetSize(), 0);
    EXPECT_EQ(e.GetStyleCount(), 0);
    EXPECT_EQ(e.GetLightCount(), 0);
    EXPECT_FALSE(e.flags & KTPolmo::kHasTranslucent);
    // Back to the defaults' own bit: the default styles outlive the reset, while the bits of the
    // dropped slot go.
    EXPECT_EQ(e.GetUsedStyles().GetFlags(), 0x1u);
    // The same position was index 7 before. Getting 0 shows that the search structure was emptied
    // along with the array; a stale entry would still answer 7.
    EXPECT_EQ(e.FindOrAddVertex(CVector(9, 9, 9)), 0);
}

// The limit matches the 32-bit shadow masks, which give each light one bit.
TEST(KTPolmoTest, ThirtyThirdLightIsRefused) {
    KTPolmo e;
    e.Reset();
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(e.AddLight(KTColorRGBA(uint8_t(i), 0, 0, 255), CVector(i, 0, 0), true, true), i);
    // Differs from light 31 in position, brightness and both switches, so the checks that follow
    // would notice if the refused light had overwritten the last one.
    EXPECT_EQ(e.AddLight(KTColorRGBA(0xFFFFFFFFu), CVector(99, 99, 99), false, false), -1);
    EXPECT_EQ(e.GetLightCount(), 32);
    EXPECT_EQ(e.GetLight(31).position, CVector(31, 0, 0));
    EXPECT_FLOAT_EQ(e.GetLight(31).brightness, 31.0f);
    EXPECT_TRUE(e.GetLight(31).castsShadows);
}

// Region values share one number line: 0 is the background, n from 1 up is polygon n - 1, values
// from m_firstExtraId on are extra ids, and negative values are read as style slots.
TEST(KTPolmoTest, RegionLookupsForTheTracer) {
    KTPolmo e;
    KTVectorStyles defaults;
    defaults.SetFillMode(0);
    e.SetDefaultStyles(defaults);
    e.Reset();
    KTVectorStyles own;
    own.SetFillMode(1);
    const int slot = e.AddStyles(own);
    KTPolygon** p = e.AddPolygons(2);
    p[0]->SetStyles(slot);
    p[1]->SetStyles(-2);
    p[0]->ResolveStyles();
    p[1]->ResolveStyles();
    // Two polygons occupy regions 1 and 2, so 3 is the first value free for extra ids.
    e.m_firstExtraId = 3;
    // The lookup below returns these very addresses, so both objects must live as long as the
    // engine may look them up.
    KTVectorStyles straight, curved;
    straight.SetEdgeMode(1);
    curved.SetEdgeMode(0);
    e.SetExtraIdStyles(3, &straight);
    e.SetExtraIdStyles(4, &curved);

    KTPolygon* owner = nullptr;
    EXPECT_EQ(e.StylesOfRegion(-1, &owner), nullptr);
    EXPECT_EQ(e.StylesOfRegion(-2, &owner), &e.defaultStyles);
    EXPECT_EQ(e.StylesOfRegion(1, &owner), e.GetStyles(slot));
    EXPECT_EQ(owner, p[0]);
    EXPECT_EQ(e.StylesOfRegion(2, &owner), &e.defaultStyles);
    EXPECT_EQ(owner, p[1]);
    EXPECT_EQ(e.StylesOfRegion(0, &owner), nullptr);
    // The owner still pointed at p[1] from the lookup before, so null here proves that it is
    // cleared and not just left alone.
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(e.StylesOfRegion(3, &owner), &straight);
    EXPECT_EQ(e.StylesOfRegion(9), nullptr);

    // Outside scanning the rule is false, and while scanning a tolerance of 0 makes it true even
    // for regions without styles. With a tolerance the styles decide: region 2 has no edge mode
    // and region 3 has mode 1, both straight; region 4 has mode 0 and is not, nor is the pair 0
    // and 9, which has no styles at all.
    struct Case {
        bool scanning;
        double tolerance;
        int left, right;
        bool straight;
    } cases[] = {
        {false, 0.0, 1, 2, false}, {true, 0.0, 0, 9, true},  {true, 1.0, 2, 0, true},
        {true, 1.0, 0, 3, true},   {true, 1.0, 4, 4, false}, {true, 1.0, 0, 9, false},
    };
    for (const auto& c : cases) {
        e.scanning = c.scanning;
        e.curveTolerance = c.tolerance;
        EXPECT_EQ(e.StraightRule(c.left, c.right), c.straight) << c.left << " " << c.right;
    }
}
