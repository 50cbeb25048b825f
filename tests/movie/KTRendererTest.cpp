#include "movie/KTRenderer.h"

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "movie/KTRenderDefinition.h"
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
    // The ended shape holds what it was given: its points and edges, not the arrays' growth steps.
    const auto* shape = static_cast<const KTRenderShapeDef*>(movie.GetDictionary().Lookup(1));
    EXPECT_EQ(shape->m_points.GetCapacity(), 4);
    EXPECT_EQ(shape->m_edges.GetCapacity(), 4);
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

TEST(KTRenderer, ViewsBeyondTheMemoryBoundAreRefused) {
    KTRenderer movie;
    movie.SetMovieRect(KTIntRect(0, 0, 800, 800));
    EXPECT_TRUE(movie.SetViewRect(KTIntRect(0, 0, 40, 30)));
    EXPECT_TRUE(movie.SetViewRect(KTIntRect(10, 10, 10 + 4096, 10 + 4096))); // exactly the bound
    EXPECT_TRUE(movie.SetViewRect(KTIntRect(0, 0, 40, 30)));
    for (const KTIntRect& r : {KTIntRect(0, 0, 16384, 16384), KTIntRect(0, 0, 4097, 4096),
                               KTIntRect(0, 0, 1 << 30, 1), KTIntRect(INT32_MIN, 0, INT32_MAX, 1),
                               KTIntRect(0, 0, -5, 10)}) {
        EXPECT_FALSE(movie.SetViewRect(r)) << r.xmax << " x " << r.ymax;
        EXPECT_EQ(movie.GetBitmap()->GetWidth(), 40);
        EXPECT_EQ(movie.GetBitmap()->GetHeight(), 30);
        EXPECT_EQ(movie.GetViewRect(), KTIntRect(0, 0, 800, 600));
    }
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

TEST(KTRenderer, MaskClipsTheDepthsBetween) {
    KTRenderer movie;
    MakeMovie(movie, 1);
    Rectangle(movie, 1, KTIntRect(0, 0, 400, 800), kRed); // mask: the left half
    Rectangle(movie, 2, KTIntRect(0, 0, 800, 200), kGreen);
    Rectangle(movie, 3, KTIntRect(0, 300, 800, 500), kRed);
    Rectangle(movie, 4, KTIntRect(0, 600, 800, 800), kBlue);
    KTRenderPlaceObject mask(1, 2, KTFixedMatrix());
    mask.SetClipDepth(5);
    movie.AddControlTag(mask, false);
    movie.AddControlTag(KTRenderPlaceObject(2, 3, KTFixedMatrix()), false);
    movie.AddControlTag(KTRenderPlaceObject(3, 4, KTFixedMatrix()), false);
    movie.AddControlTag(KTRenderPlaceObject(4, 5, KTFixedMatrix()), false);
    movie.RenderFrame(0, true);
    EXPECT_EQ(Pixel(movie, 10, 5), kGreen);
    EXPECT_EQ(Pixel(movie, 30, 5), 0u);
    EXPECT_EQ(Pixel(movie, 10, 20), kRed);
    EXPECT_EQ(Pixel(movie, 30, 20), 0u);
    EXPECT_EQ(Pixel(movie, 10, 35), kBlue); // depth 5 is not clipped
    EXPECT_EQ(Pixel(movie, 30, 35), kBlue);
}

TEST(KTRenderer, SpritesPlayTheirFramesAndTakeTheirEntriesAlong) {
    KTRenderer movie;
    MakeMovie(movie, 5);
    Rectangle(movie, 1, KTIntRect(0, 0, 400, 400), kRed);
    Rectangle(movie, 2, KTIntRect(0, 0, 400, 400), kGreen);
    Rectangle(movie, 3, KTIntRect(0, 0, 400, 400), kBlue);
    // Sprite 10 shows red, green, blue in its three frames, each at its depth 1.
    movie.BeginSprite(10, 3);
    for (int id : {1, 2, 3}) {
        if (id > 1)
            movie.AddControlTag(KTRenderRemoveObject(1), false);
        movie.AddControlTag(KTRenderPlaceObject(id, 1, KTFixedMatrix()), false);
        movie.NextFrame();
    }
    EXPECT_EQ(movie.EndSprite(), 1);
    EXPECT_EQ(movie.GetCurrentFrame(), 0); // the root's build position is untouched
    // The root places the sprite at depth 10, moved to the right half, and removes it in frame 4.
    movie.AddControlTag(KTRenderPlaceObject(10, 10, Translate(400, 0)), false);
    for (int i = 0; i < 4; ++i)
        movie.NextFrame();
    movie.AddControlTag(KTRenderRemoveObject(10), false);

    const uint32_t expected[] = {kRed, kGreen, kBlue, kRed, 0};
    for (int n = 0; n < 5; ++n) {
        movie.RenderFrame(n, true);
        EXPECT_EQ(Pixel(movie, 30, 10), expected[n]) << n;
        EXPECT_EQ(Pixel(movie, 10, 10), 0u) << n;
    }
    EXPECT_EQ(movie.GetDisplayList().Find(10), nullptr);
    EXPECT_EQ(movie.GetDisplayList().GetCount(), 2); // the root timeline and the background
    movie.RenderFrame(1, true);
    const KTRenderDisplayEntry* sprite = movie.GetDisplayList().Find(10);
    ASSERT_NE(sprite, nullptr);
    const KTRenderDisplayEntry* child = movie.GetDisplayList().Find(1, sprite);
    ASSERT_NE(child, nullptr); // the sprite's depth 1 is in the sprite's own list
    EXPECT_EQ(movie.GetDisplayList().Find(1), nullptr);
    EXPECT_EQ(child->m_parent, sprite);
    EXPECT_EQ(child->m_matrix.m_tx, 400);
}

TEST(KTRenderer, SpriteInstancesHoldTheirOwnChildren) {
    // Shapes: 1 red left half, 2 green right half, 3 blue top-left quarter, 4 blue whole view.
    auto shapes = [](KTRenderer& movie, int frames) {
        MakeMovie(movie, frames);
        Rectangle(movie, 1, KTIntRect(0, 0, 400, 800), kRed);
        Rectangle(movie, 2, KTIntRect(400, 0, 800, 800), kGreen);
        Rectangle(movie, 3, KTIntRect(0, 0, 200, 200), kBlue);
        Rectangle(movie, 4, KTIntRect(0, 0, 800, 800), kBlue);
    };
    {
        // A sprite at depth 1 places its depth 1 and removes it again; the root's depth 2 stays.
        KTRenderer movie;
        shapes(movie, 2);
        movie.BeginSprite(10, 2);
        movie.AddControlTag(KTRenderPlaceObject(2, 1, KTFixedMatrix()), false);
        movie.NextFrame();
        movie.AddControlTag(KTRenderRemoveObject(1), false);
        movie.EndSprite();
        movie.AddControlTag(KTRenderPlaceObject(1, 2, KTFixedMatrix()), false);
        movie.AddControlTag(KTRenderPlaceObject(10, 1, KTFixedMatrix()), false);
        movie.RenderFrame(0, true);
        EXPECT_EQ(Pixel(movie, 10, 10), kRed);
        EXPECT_EQ(Pixel(movie, 30, 10), kGreen);
        movie.RenderFrame(1, true);
        EXPECT_EQ(Pixel(movie, 10, 10), kRed);
        EXPECT_EQ(Pixel(movie, 30, 10), 0u);
    }
    {
        // Two instances of a sprite holding depths 1 and 2, at the root's depths 5 and 6.
        KTRenderer movie;
        shapes(movie, 1);
        movie.BeginSprite(11, 1);
        movie.AddControlTag(KTRenderPlaceObject(3, 1, KTFixedMatrix()), false);
        movie.AddControlTag(KTRenderPlaceObject(3, 2, Translate(0, 400)), false);
        movie.EndSprite();
        movie.AddControlTag(KTRenderPlaceObject(11, 5, KTFixedMatrix()), false);
        movie.AddControlTag(KTRenderPlaceObject(11, 6, Translate(400, 0)), false);
        movie.RenderFrame(0, true);
        for (int x : {5, 25})
            for (int y : {5, 25})
                EXPECT_EQ(Pixel(movie, x, y), kBlue) << x << ", " << y;
        EXPECT_EQ(Pixel(movie, 15, 5), 0u);
        EXPECT_EQ(movie.GetDisplayList().GetCount(), 2 + 2 + 4);
    }
    {
        // A sprite is drawn at its own depth: its depth 5 stays below the root's depth 3.
        KTRenderer movie;
        shapes(movie, 1);
        movie.BeginSprite(12, 1);
        movie.AddControlTag(KTRenderPlaceObject(4, 5, KTFixedMatrix()), false);
        movie.EndSprite();
        movie.AddControlTag(KTRenderPlaceObject(12, 1, KTFixedMatrix()), false);
        movie.AddControlTag(KTRenderPlaceObject(1, 3, KTFixedMatrix()), false);
        movie.RenderFrame(0, true);
        EXPECT_EQ(Pixel(movie, 10, 10), kRed);
        EXPECT_EQ(Pixel(movie, 30, 10), kBlue);
    }
    {
        // Moving a sprite moves what it holds, also in frames that place nothing.
        KTRenderer movie;
        shapes(movie, 2);
        movie.BeginSprite(13, 2);
        movie.AddControlTag(KTRenderPlaceObject(3, 1, KTFixedMatrix()), false);
        movie.NextFrame();
        movie.EndSprite();
        movie.AddControlTag(KTRenderPlaceObject(13, 1, KTFixedMatrix()), false);
        movie.NextFrame();
        KTRenderPlaceObject move(1);
        move.SetMove();
        move.SetMatrix(Translate(400, 400));
        movie.AddControlTag(move, false);
        movie.RenderFrame(0, true);
        EXPECT_EQ(Pixel(movie, 5, 5), kBlue);
        movie.RenderFrame(1, true);
        EXPECT_EQ(Pixel(movie, 5, 5), 0u);
        EXPECT_EQ(Pixel(movie, 25, 25), kBlue);
    }
}

TEST(KTRenderer, SpritesPlacingThemselvesStopAtTheLimits) {
    // A sprite that places two instances of itself in its frame: the nesting and the number of entries
    // are bounded.
    KTRenderer movie;
    MakeMovie(movie, 3);
    Rectangle(movie, 1, KTIntRect(0, 0, 200, 200), kRed);
    movie.BeginSprite(10, 1);
    movie.AddControlTag(KTRenderPlaceObject(1, 1, KTFixedMatrix()), false);
    movie.AddControlTag(KTRenderPlaceObject(10, 2, KTFixedMatrix()), false);
    movie.AddControlTag(KTRenderPlaceObject(10, 3, KTFixedMatrix()), false);
    movie.EndSprite();
    movie.AddControlTag(KTRenderPlaceObject(10, 1, KTFixedMatrix()), false);
    for (int n : {0, 2, 1}) {
        movie.RenderFrame(n, true);
        EXPECT_EQ(Pixel(movie, 5, 5), kRed);
        EXPECT_LE(movie.GetDisplayList().GetCount(), KTRenderDisplayList::kMaxEntries);
    }
}

TEST(KTRenderer, LinesCoverTheirWidth) {
    // A horizontal line along pixel row boundary 20 (400 twips): the alpha summed down a column away from
    // its ends is the width it covers, in pixels; so is the alpha summed across a vertical line.
    for (int pixels : {1, 2, 3, 4, 8, 16}) {
        for (bool vertical : {false, true}) {
            KTRenderer movie;
            MakeMovie(movie, 1);
            movie.BeginShape(1, KTIntRect(0, 0, 800, 800));
            movie.AddShapeLineStyle(1, KTLineStyle(kBlue, uint16_t(20 * pixels)));
            movie.SelectShapeLineStyle(1, false);
            KTRenderEdge e;
            e.m_start = uint32_t(movie.AddShapePoint(vertical ? KTIntPoint(400, 100) : KTIntPoint(100, 400)));
            e.m_end = uint32_t(movie.AddShapePoint(vertical ? KTIntPoint(400, 700) : KTIntPoint(700, 400)));
            movie.AddShapeStyledEdge(e);
            movie.EndShape();
            movie.AddControlTag(KTRenderPlaceObject(1, 1, KTFixedMatrix()), false);
            movie.RenderFrame(0, true);
            double covered = 0;
            for (int i = 0; i < 40; ++i)
                covered += (vertical ? Pixel(movie, i, 15) : Pixel(movie, 15, i)) % 256 / 255.0;
            EXPECT_NEAR(covered, pixels, 0.07) << pixels << (vertical ? " px vertical" : " px horizontal");
        }
    }
}

TEST(KTRenderer, ColourTransformAndScale) {
    KTRenderer movie;
    MakeMovie(movie, 1);
    movie.SetScale(2.0);
    // The points are scaled up by the scale when drawn and the placement scales them down again.
    Rectangle(movie, 1, KTIntRect(100, 100, 300, 300), kRed);
    KTRenderPlaceObject place(1, 1, KTFixedMatrix());
    KTColorTransform cx;
    cx.m_redMultiply = 0;
    cx.m_greenAdd = 255;
    place.SetColorTransform(cx);
    movie.AddControlTag(place, false);
    movie.RenderFrame(0, true);
    EXPECT_EQ(movie.GetDisplayList().Find(1)->m_placement.m_matrix.m_a, 0x8000);
    EXPECT_EQ(Pixel(movie, 10, 10), kGreen);
    EXPECT_EQ(Pixel(movie, 20, 20), 0u);

    KTRenderer plain;
    MakeMovie(plain, 1);
    Rectangle(plain, 1, KTIntRect(100, 100, 300, 300), kRed);
    plain.AddControlTag(KTRenderPlaceObject(1, 1, KTFixedMatrix()), false);
    plain.RenderFrame(0, true);
    EXPECT_EQ(plain.GetDisplayList().Find(1)->m_placement.m_matrix.m_a, 0x10000);
}

TEST(KTRenderer, PlaceBitmapShowsInItsFrameOnly) {
    KTRenderer movie;
    MakeMovie(movie, 3);
    KTMemoryDIB image;
    image.Create(8, 4, 32);
    image.Fill(0xFF0000FF); // alpha 255, red (pixel word alpha, blue, green, red from the top byte)
    ASSERT_TRUE(movie.PlaceBitmap(image, 1, false));
    EXPECT_EQ(movie.m_nextCharacterId, 3);
    EXPECT_EQ(movie.GetRootTimeline()->GetFrame(1)->GetTagCount(), 1);
    EXPECT_EQ(movie.GetRootTimeline()->GetFrame(2)->GetTagCount(), 1);
    const uint32_t shown = Pixel(movie, 4, 2);
    EXPECT_NE(shown, 0u);
    EXPECT_EQ(shown & 0xFF, 0xFFu);
    EXPECT_EQ(Pixel(movie, 20, 20), 0u);
    movie.RenderFrame(2, true);
    EXPECT_EQ(Pixel(movie, 4, 2), 0u);
    movie.RenderFrame(0, true);
    EXPECT_EQ(Pixel(movie, 4, 2), 0u);

    // On the last frame there is no next frame for the remove tag.
    ASSERT_TRUE(movie.PlaceBitmap(image, 2, false));
    EXPECT_EQ(movie.GetRootTimeline()->GetFrame(2)->GetTagCount(), 2);
    KTMemoryDIB empty;
    EXPECT_FALSE(movie.PlaceBitmap(empty, 0, false));
    KTMemoryDIB clear;
    clear.Create(4, 4, 32);
    EXPECT_FALSE(movie.PlaceBitmap(clear, 0, true)); // nothing visible to crop to
}

TEST(KTRenderer, SteppingOnDrawsWhatAReplayDraws) {
    // A movie whose frames place, move and remove shapes and a sprite; every frame drawn after any
    // other must equal the same frame drawn by a fresh movie.
    auto build = [](KTRenderer& movie) {
        MakeMovie(movie, 24);
        for (int id = 1; id <= 3; ++id)
            Rectangle(movie, id, KTIntRect(0, 0, 200, 200), id == 1 ? kRed : id == 2 ? kGreen : kBlue);
        movie.BeginSprite(20, 2);
        movie.AddControlTag(KTRenderPlaceObject(3, 1, Translate(0, 400)), false);
        movie.NextFrame();
        movie.AddControlTag(KTRenderRemoveObject(1), false);
        movie.EndSprite();
        for (int f = 0; f < 24; ++f) {
            if (f % 3 == 0)
                movie.AddControlTag(KTRenderPlaceObject(1 + f % 2, 1 + f % 4, Translate(f * 20, f * 10)),
                                    false);
            if (f % 5 == 4)
                movie.AddControlTag(KTRenderRemoveObject(1 + (f / 5) % 4), false);
            if (f == 7)
                movie.AddControlTag(KTRenderPlaceObject(20, 6, Translate(300, 0)), false);
            if (f % 4 == 1) {
                KTRenderPlaceObject move(1 + f % 4);
                move.SetMove();
                move.SetMatrix(Translate(600 - f * 20, 100));
                movie.AddControlTag(move, false);
            }
            movie.NextFrame();
        }
    };
    KTRenderer playing;
    build(playing);
    const int order[] = {0, 1, 2, 3, 3, 9, 10, 23, 24, 30, 5, 6, 6, 17, 47, 2, 40, 33, 16, 15, 14, 31, 32, 48};
    for (int n : order) {
        const KTIntRect rect = playing.RenderFrame(n, true);
        KTRenderer fresh;
        build(fresh);
        EXPECT_EQ(fresh.RenderFrame(n, true), rect) << n;
        const KTMemoryDIB* a = playing.GetBitmap();
        const KTMemoryDIB* b = fresh.GetBitmap();
        ASSERT_EQ(a->GetImageSize(), b->GetImageSize());
        EXPECT_EQ(std::memcmp(a->GetBits(), b->GetBits(), a->GetImageSize()), 0) << "frame " << n;
        EXPECT_EQ(playing.GetCurrentFrame(), fresh.GetCurrentFrame());
        EXPECT_EQ(playing.GetDisplayList().GetCount(), fresh.GetDisplayList().GetCount()) << n;
    }
    // A change to the movie is seen by the next drawing.
    playing.RenderFrame(5, true);
    playing.RenderFrame(4, false);
    playing.AddControlTag(KTRenderPlaceObject(3, 30, KTFixedMatrix()), false);
    playing.RenderFrame(5, true);
    EXPECT_EQ(Pixel(playing, 5, 5), kBlue);
}

TEST(KTRenderShapeDef, StyleGroupsIndexMapsAndCollection) {
    KTRenderShapeDef shape(1, KTIntRect(0, 0, 10, 10));
    shape.AddFillStyle(3, KTFillStyleColor(kRed));
    shape.AddFillStyle(1, KTFillStyleColor(kGreen));
    shape.AddLineStyle(2, KTLineStyle(kBlue, 20));
    EXPECT_EQ(shape.m_styleGroup, 0);
    shape.SelectFillStyle(0, 1, false); // caller index 1 -> position 1
    EXPECT_EQ(shape.m_fill0, 1);
    shape.SelectFillStyle(1, 1, true); // raw: position 0
    EXPECT_EQ(shape.m_fill1, 0);
    shape.SelectFillStyle(1, 2, false); // never mapped
    EXPECT_EQ(shape.m_fill1, -1);
    shape.SelectFillStyle(1, 99, false);
    EXPECT_EQ(shape.m_fill1, -1);
    shape.SelectFillStyle(1, 3, false);
    shape.SelectLineStyle(2, false);
    KTRenderEdge e;
    e.m_end = 1;
    shape.AddStyledEdge(e);
    // A style after an edge starts group 1; the next one stays in it.
    shape.AddFillStyle(1, KTFillStyleColor(kBlue));
    shape.AddFillStyle(2, KTFillStyleColor(kRed));
    EXPECT_EQ(shape.m_styleGroup, 1);
    EXPECT_EQ(shape.GetFillStyle(3)->m_group, 1);
    EXPECT_EQ(shape.GetFillStyle(4)->m_group, 1);
    EXPECT_EQ(shape.GetFillStyle(1)->m_group, 0);
    shape.SelectFillStyle(0, 1, false);
    EXPECT_EQ(shape.m_fill0, 2);
    KTRenderEdge kept;
    kept.m_fillStyle0 = 5;
    kept.m_fillStyle1 = -1;
    shape.AddEdge(kept);
    shape.AddStyledEdge(e);

    KTRenderEdgeList group0, group1;
    shape.CollectGroupEdges(group0, 0);
    shape.CollectGroupEdges(group1, 1);
    ASSERT_EQ(group0.GetCount(), 1);
    EXPECT_EQ(group0.GetHead()->m_edge.m_fillStyle0, 1); // caller indices again
    EXPECT_EQ(group0.GetHead()->m_edge.m_fillStyle1, 3);
    EXPECT_EQ(group0.GetHead()->m_edge.m_lineStyle, 2);
    ASSERT_EQ(group1.GetCount(), 2);
    EXPECT_EQ(group1.GetHead()->m_edge.m_fillStyle1, -1);
    EXPECT_EQ(group1.GetTail()->m_edge.m_fillStyle0, 1);
    KTPtrArray fills;
    shape.CollectGroupFillStyles(fills, 1);
    EXPECT_EQ(fills.GetSize(), 2);
}

TEST(KTRenderDictionary, ReplacedDefinitionsStayUntilRemoveAll) {
    KTRenderDictionary dictionary;
    auto* first = new KTRenderSpriteDef(4, 3);
    auto* second = new KTRenderSpriteDef(4, 1);
    dictionary.SetAt(4, first);
    dictionary.SetAt(4, second);
    EXPECT_EQ(dictionary.Lookup(4), second);
    EXPECT_EQ(dictionary.GetCount(), 1);
    second->m_flags = KTRenderDefinition::kWritten;
    dictionary.ClearWrittenFlags();
    EXPECT_EQ(second->m_flags, 0);
    dictionary.RemoveAll(); // frees both: the leak checker of the sanitizer build sees no loss
    EXPECT_EQ(dictionary.Lookup(4), nullptr);

    // Sprite frame selection wraps past the last frame.
    KTRenderer movie;
    KTRenderSpriteDef sprite(8, 3);
    KTRenderDisplayEntry entry;
    EXPECT_EQ(sprite.SelectFrame(movie, entry, 3), 0);
    EXPECT_EQ(sprite.SelectFrame(movie, entry, 2), 2);
    KTRenderSpriteDef none;
    EXPECT_EQ(none.SelectFrame(movie, entry, 0), -1);
}

TEST(KTRenderer, BuildingFrameByFrameDrawsWhatAReplayDraws) {
    // The way previews are generated: each frame's shapes and tags are added, then that frame is
    // drawn. Every drawing must equal a fresh movie's, including an id defined again (the shapes
    // already shown keep the old definition) and a place of an id defined only later.
    const int frames = 40;
    auto step = [](KTRenderer& movie, int f) {
        const int id = f == 12 ? 100 : 100 + f; // frame 12 defines id 100 again
        Rectangle(movie, id, KTIntRect(0, 0, 200, 200), f % 3 == 0 ? kRed : f % 3 == 1 ? kGreen : kBlue);
        if (f == 20)
            Rectangle(movie, 500, KTIntRect(0, 0, 400, 400), kBlue); // placed since frame 5
        if (f == 5)
            movie.AddControlTag(KTRenderPlaceObject(500, 9, Translate(300, 300)), false);
        if (f > 0)
            movie.AddControlTag(KTRenderRemoveObject(1 + (f - 1) % 3), false);
        movie.AddControlTag(KTRenderPlaceObject(id, 1 + f % 3, Translate((f % 20) * 20, (f % 7) * 40)), false);
    };
    KTRenderer building;
    MakeMovie(building, frames);
    for (int f = 0; f < frames; ++f) {
        step(building, f);
        const KTIntRect rect = building.RenderFrame(f, true);
        KTRenderer fresh;
        MakeMovie(fresh, frames);
        for (int g = 0; g <= f; ++g) {
            step(fresh, g);
            if (g < f)
                fresh.NextFrame();
        }
        EXPECT_EQ(fresh.RenderFrame(f, true), rect) << f;
        const KTMemoryDIB* a = building.GetBitmap();
        const KTMemoryDIB* b = fresh.GetBitmap();
        ASSERT_EQ(a->GetImageSize(), b->GetImageSize());
        EXPECT_EQ(std::memcmp(a->GetBits(), b->GetBits(), a->GetImageSize()), 0) << "frame " << f;
        EXPECT_EQ(building.GetDisplayList().GetCount(), fresh.GetDisplayList().GetCount()) << f;
        building.NextFrame();
    }
    // The whole movie replays the same afterwards, in any order.
    for (int n : {39, 3, 12, 20, 5, 38}) {
        const KTIntRect rect = building.RenderFrame(n, true);
        KTRenderer fresh;
        MakeMovie(fresh, frames);
        for (int g = 0; g < frames; ++g) {
            step(fresh, g);
            fresh.NextFrame();
        }
        EXPECT_EQ(fresh.RenderFrame(n, true), rect) << n;
        EXPECT_EQ(std::memcmp(building.GetBitmap()->GetBits(), fresh.GetBitmap()->GetBits(),
                              building.GetBitmap()->GetImageSize()),
                  0)
            << "frame " << n;
    }
}
