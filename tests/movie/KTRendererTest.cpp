#include "movie/KTRenderer.h"

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "movie/KTRenderEdge.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF;

struct RasterTables {
    RasterTables() { BuildRasterTables(); }
};
const RasterTables g_tables;

// A 40 × 40 pixel view of a 800 × 800 twip movie: one pixel is 20 twips.
void MakeMovie(KTRenderer& movie, int frames) {
    movie.SetMovieRect(KTIntRect(0, 0, 800, 800));
    movie.SetViewRect(KTIntRect(0, 0, 40, 40));
    movie.SetFrameCount(frames);
}

// A rectangle shape with one solid fill, in twips.
void Rectangle(KTRenderer& movie, int id, const KTIntRect& r, uint32_t color) {
    movie.BeginShape(id, r);
    movie.AddShapeFillStyle(1, KTFillStyleColor(color));
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint p[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}};
    const int first = movie.AddShapePoints(p, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(first + i);
        e.m_end = uint32_t(first + (i + 1) % 4);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();
}

// Pixel (x, y) from the top as 0xRRGGBBAA.
uint32_t Pixel(const KTRenderer& movie, int x, int y) {
    const uint8_t* p = movie.GetBitmap()->GetScanLine(y) + x * 4;
    return uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 | p[3];
}

KTFixedMatrix Translate(int x, int y) {
    KTFixedMatrix m;
    m.SetTranslation(x, y);
    return m;
}

} // namespace

TEST(KTRenderer, DrawsPlacedShape) {
    KTRenderer movie;
    MakeMovie(movie, 1);
    Rectangle(movie, 1, KTIntRect(200, 200, 600, 600), kRed);
    movie.AddControlTag(KTRenderPlaceObject(1, 1, KTFixedMatrix()), false);
    movie.RenderFrame(0, true);
    EXPECT_EQ(Pixel(movie, 20, 20), kRed);
    EXPECT_EQ(Pixel(movie, 11, 11), kRed);
    EXPECT_EQ(Pixel(movie, 5, 5), 0u);
    EXPECT_EQ(Pixel(movie, 35, 20), 0u);
}

TEST(KTRenderer, NewMovieSettingsAndBuildStates) {
    KTRenderer movie;
    EXPECT_EQ(movie.GetFrameCount(), 0);
    EXPECT_EQ(movie.GetFrameRate(), 12);
    EXPECT_EQ(movie.GetScale(), 1.0);
    EXPECT_EQ(movie.m_nextCharacterId, 1);
    EXPECT_EQ(movie.GetCurrentFrame(), 0);
    EXPECT_NE(movie.GetDictionary().Lookup(-1), nullptr);
    EXPECT_NE(movie.GetDictionary().Lookup(-2), nullptr);
    movie.SetScale(0.5);
    EXPECT_EQ(movie.GetScale(), 1.0);
    movie.SetScale(2.0);
    EXPECT_EQ(movie.GetScale(), 2.0);

    // Calls of the wrong state change nothing.
    EXPECT_EQ(movie.AddShapePoint(KTIntPoint(1, 1)), -1);
    EXPECT_FALSE(movie.EndShape());
    EXPECT_FALSE(movie.EndBitmap());
    EXPECT_FALSE(movie.AddShapeFillStyle(1, KTFillStyleColor(kRed)));
    movie.BeginShape(3, KTIntRect(0, 0, 10, 10));
    EXPECT_FALSE(movie.AddControlTag(KTRenderRemoveObject(1), false));
    EXPECT_FALSE(movie.NextFrame());
    EXPECT_EQ(movie.EndSprite(), 0);
    EXPECT_EQ(movie.AddShapePoint(KTIntPoint(1, 1)), 0);
    EXPECT_TRUE(movie.EndShape());
    EXPECT_TRUE(movie.SetCharacterName("square", 3));
    EXPECT_STREQ(movie.GetDictionary().Lookup(3)->m_name, "square");
    EXPECT_FALSE(movie.SetCharacterName("none", 99));

    // Reset keeps the frame count with empty frames.
    movie.SetFrameCount(3);
    movie.AddControlTag(KTRenderRemoveObject(1), false);
    movie.m_nextCharacterId = 9;
    movie.Reset();
    EXPECT_EQ(movie.GetFrameCount(), 3);
    EXPECT_EQ(movie.GetRootTimeline()->GetFrame(0)->GetTagCount(), 0);
    EXPECT_EQ(movie.m_nextCharacterId, 1);
    EXPECT_EQ(movie.GetDictionary().Lookup(3), nullptr);
    EXPECT_EQ(movie.GetScale(), 1.0);

    // Moving without drawing: zeros, and the root's current frame follows modulo the count.
    EXPECT_EQ(movie.RenderFrame(4, false), KTIntRect());
    EXPECT_EQ(movie.GetCurrentFrame(), 1);
}

TEST(KTRenderer, ZeroViewKeepsViewMatrix) {
    KTRenderer movie;
    movie.SetMovieRect(KTIntRect(0, 0, 800, 800));
    movie.SetViewRect(KTIntRect(0, 0, 40, 40));
    const KTFixedMatrix fitted = movie.GetViewMatrix();
    EXPECT_NE(fitted, KTFixedMatrix());
    movie.SetViewRect(KTIntRect(0, 0, 0, 0));
    movie.SetFrameCount(1);
    movie.RenderFrame(0, true);
    EXPECT_EQ(movie.GetViewMatrix(), fitted);
    EXPECT_EQ(movie.GetSupersampledViewArea(), KTIntRect());
}

namespace {

// Frame 0 places a red square at depth 1; frame 1 moves it right by 200 twips; frame 2 removes it and
// places a blue one at depth 2; frame 3 is empty.
void PlaceMoveRemove(KTRenderer& movie) {
    MakeMovie(movie, 4);
    Rectangle(movie, 1, KTIntRect(100, 100, 300, 300), kRed);
    Rectangle(movie, 2, KTIntRect(500, 500, 700, 700), kBlue);
    movie.AddControlTag(KTRenderPlaceObject(1, 1, KTFixedMatrix()), false);
    movie.NextFrame();
    KTRenderPlaceObject move(1);
    move.SetMove();
    move.SetMatrix(Translate(200, 0));
    movie.AddControlTag(move, false);
    movie.NextFrame();
    movie.AddControlTag(KTRenderRemoveObject(1), false);
    movie.AddControlTag(KTRenderPlaceObject(2, 2, KTFixedMatrix()), false);
}

} // namespace

TEST(KTRenderer, PlaceMoveRemoveAcrossFrames) {
    KTRenderer movie;
    PlaceMoveRemove(movie);
    struct Case {
        int frame;
        uint32_t at10, at20, at30;
    } cases[] = {// frame 4 wraps to frame 0, which places the red square again beside the blue one
                 {0, kRed, 0, 0},
                 {1, 0, kRed, 0},
                 {2, 0, 0, kBlue},
                 {3, 0, 0, kBlue},
                 {4, kRed, 0, kBlue}};
    // In order, backwards and repeated: every frame shows the same pixels.
    for (int order : {0, 1, 2}) {
        for (int i = 0; i < 5; ++i) {
            const Case& c = cases[order == 1 ? 4 - i : order == 2 ? (i * 3) % 5 : i];
            for (int repeat = 0; repeat < 2; ++repeat) {
                movie.RenderFrame(c.frame, true);
                EXPECT_EQ(Pixel(movie, 10, 10), c.at10) << "frame " << c.frame;
                EXPECT_EQ(Pixel(movie, 20, 10), c.at20) << "frame " << c.frame;
                EXPECT_EQ(Pixel(movie, 30, 30), c.at30) << "frame " << c.frame;
                // A marker over the view: a frame that draws too little shows it.
                movie.GetBitmap()->Fill(0x12345678);
            }
        }
    }
}

TEST(KTRenderer, MoveNeedsTheMoveBit) {
    KTRenderer movie;
    MakeMovie(movie, 2);
    Rectangle(movie, 1, KTIntRect(100, 100, 300, 300), kRed);
    movie.AddControlTag(KTRenderPlaceObject(1, 1, KTFixedMatrix()), false);
    movie.NextFrame();
    KTRenderPlaceObject noMove(1);
    noMove.SetMatrix(Translate(200, 0));
    movie.AddControlTag(noMove, false);
    movie.RenderFrame(1, true);
    EXPECT_EQ(Pixel(movie, 10, 10), kRed);
    EXPECT_EQ(movie.GetDisplayList().Find(1)->m_matrix, KTFixedMatrix());
}
