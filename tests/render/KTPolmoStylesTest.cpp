// Style resolution of the engine's effect layers and the transfer of output layers into the movie.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "movie/KTFillStyle.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"
#include "render/KTPolmo.h"

namespace {

uint8_t Alpha(const KTFillStyle* f) {
    return f ? f->GetColor().alpha : 0;
}

// A square of records in a layer with region value v inside and 0 outside.
void Square(KTPolmo& e, KTEdgeSegmentList& list, int32_t v, double x0, double y0, double side) {
    const int p[4] = {e.AddPoint2DExact(CVector2D(x0, y0)), e.AddPoint2DExact(CVector2D(x0 + side, y0)),
                      e.AddPoint2DExact(CVector2D(x0 + side, y0 + side)),
                      e.AddPoint2DExact(CVector2D(x0, y0 + side))};
    for (int k = 0; k < 4; ++k) {
        KTEdgeSegment r;
        r.startPoint = p[k];
        r.endPoint = p[(k + 1) % 4];
        r.leftRegion = 0;
        r.rightRegion = v;
        list.AddTail(r);
    }
}

KTRenderFrame* FrameOf(KTRenderer& movie, int i) {
    return movie.GetRootTimeline()->GetFrame(i);
}

} // namespace

TEST(KTPolmoStylesTest, ShadowFillsFollowTheBlockedBrightness) {
    KTPolmo e;
    e.Reset();
    for (int i = 0; i < 32; ++i)
        e.AddLight(KTColorRGBA(0x0A0A0AFF), CVector(0, 0, 0), true, true);
    for (int i = 0; i < 32; ++i)
        const_cast<PolmoLight&>(e.GetLight(i)).brightness = 1.0f;
    struct Case {
        uint32_t mask;
        double ambient, opacity;
        int alpha;
    } cases[] = {
        {0xFFFFFFFF, 0.0, 1.0, 255}, // every light blocked
        {0x0000FFFF, 0.0, 1.0, 127}, // half of them
        {0x0000FFFF, 0.5, 1.0, 63},  // ambient light brightens the shadow
        {0x0000FFFF, 0.0, 0.5, 63},  // opacity scales the alpha
        {0x80000000, 0.0, 1.0, 7},   // light 31 alone: 1/32
    };
    for (const Case& c : cases) {
        e.ambientLevel = c.ambient;
        e.shadowOpacity = c.opacity;
        std::unique_ptr<KTFillStyle> f(e.ShadowFill(c.mask));
        EXPECT_EQ(Alpha(f.get()), c.alpha) << std::hex << c.mask;
    }
    // Without any brightness the blocked share is undefined: the shadow is clear.
    for (int i = 0; i < 32; ++i)
        const_cast<PolmoLight&>(e.GetLight(i)).brightness = 0.0f;
    std::unique_ptr<KTFillStyle> f(e.ShadowFill(0x1));
    EXPECT_EQ(Alpha(f.get()), 0);
}

TEST(KTPolmoStylesTest, EffectValuesWithTheTopBitSetStillGetFills) {
    KTPolmo e;
    KTVectorStyles defaults;
    defaults.SetFillMode(0);
    e.SetDefaultStyles(defaults);
    e.Reset();
    e.AddLight(KTColorRGBA(0xFFFFFFFF), CVector(0, 0, 0), true, true);
    MaterialRecord m;
    m.diffuse = KTColorRGBA(0x402000FF);
    m.highlight = KTColorRGBA(0xF0F0F0FF);
    e.AddMaterials(&m, 1);
    e.highlightLevels = 3;
    e.flags = KTPolmo::kShadows | KTPolmo::kHighlights;
    // Shadow masks naming light 31 and highlight values of level 128 and more are negative as signed
    // numbers.
    Square(e, e.m_shadows.segments, int32_t(0x80000001u), 0, 0, 10);
    Square(e, e.m_highlights.segments, int32_t(1u << 24), 20, 0, 10);
    Square(e, e.m_highlights.segments, int32_t(3u << 24), 40, 0, 10);
    Square(e, e.m_highlights.segments, int32_t(200u << 24), 60, 0, 10);
    e.ResolveFillStyles();
    for (KTPosition p = e.m_shadows.segments.GetHeadPosition(); p;) {
        const KTEdgeSegment& r = e.m_shadows.segments.GetNext(p);
        EXPECT_EQ(r.leftFill, 0);
        EXPECT_EQ(r.rightFill, 1);
    }
    ASSERT_EQ(e.m_highlights.fillStyles.GetSize(), 3);
    // Level 1 of 3: 0.37 of full; level 3: 0.79; level 200 is capped at full. Colour: highlight plus
    // diffuse, each channel at most 255.
    EXPECT_EQ(Alpha(e.m_highlights.fillStyles.GetStyle(0)), 94);
    EXPECT_EQ(Alpha(e.m_highlights.fillStyles.GetStyle(1)), 201);
    EXPECT_EQ(Alpha(e.m_highlights.fillStyles.GetStyle(2)), 255);
    const KTColorRGBA c = e.m_highlights.fillStyles.GetStyle(0)->GetColor();
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.green, 255);
    EXPECT_EQ(c.blue, 0xF0);
}

TEST(KTPolmoStylesTest, FramesTakeIdsOnlyForTheShapesTheyEmit) {
    KTRenderer movie;
    movie.SetMovieRect(KTIntRect(0, 0, 2000, 2000));
    movie.SetViewRect(KTIntRect(0, 0, 100, 100));
    movie.SetFrameCount(3);
    KTVectorStyles defaults;
    defaults.SetFillMode(0);
    defaults.SetLineWidth(1.0);
    for (int frame = 0; frame < 2; ++frame) {
        KTPolmo e;
        e.SetDefaultStyles(defaults);
        e.Reset();
        e.flags = frame == 0 ? KTPolmo::kRedrawStatic : 0;
        // A moving layer's square with a solid fill already resolved.
        Square(e, e.m_movingFills.segments, 7, 10, 10, 30);
        e.m_movingFills.fillStyles.Add(new KTFillStyleColor(0xFF0000FF));
        for (KTPosition p = e.m_movingFills.segments.GetHeadPosition(); p;) {
            KTEdgeSegment& r = e.m_movingFills.segments.GetNext(p);
            r.leftFill = 0;
            r.rightFill = 1;
        }
        const int32_t before = movie.m_nextCharacterId;
        ASSERT_TRUE(e.TransferResults(&movie, frame));
        EXPECT_EQ(movie.m_nextCharacterId, before + 1) << frame;
        KTRenderDefinition* shape = movie.GetDictionary().Lookup(before);
        ASSERT_NE(shape, nullptr);
        // Bounds: the square in twips grown by the line width (1 point = 14 twips).
        EXPECT_EQ(shape->m_bounds.xmin, 200 - 14);
        EXPECT_EQ(shape->m_bounds.xmax, 800 + 14);
        // Frame tags: removes of the static depths when redrawn, then the place on depth 4.
        KTRenderFrame* f = FrameOf(movie, frame);
        std::vector<std::pair<int, int>> tags; // code, depth
        for (int i = 0; i < f->GetTagCount(); ++i) {
            KTRenderControlTag* t = f->GetTag(i);
            if (t->GetCode() == KTRenderControlTag::kPlaceObject)
                tags.emplace_back(t->GetCode(), static_cast<KTRenderPlaceObject*>(t)->m_depth);
            else
                tags.emplace_back(t->GetCode(), static_cast<KTRenderRemoveObject*>(t)->m_depth);
        }
        // Frame 0 redraws the static depths: only slot 1 applies (fills, no lines, no pens). Frame 1
        // starts by removing frame 0's moving shape.
        const std::vector<std::pair<int, int>> want =
            frame == 0 ? std::vector<std::pair<int, int>>{{KTRenderControlTag::kRemoveObject, 1},
                                                          {KTRenderControlTag::kPlaceObject, 4}}
                       : std::vector<std::pair<int, int>>{{KTRenderControlTag::kRemoveObject, 4},
                                                          {KTRenderControlTag::kPlaceObject, 4}};
        EXPECT_EQ(tags, want) << frame;
    }
}
