// The rasteriser against the reference kept in tests/movie/ReferenceRasterizer.*: the scan as it was before
// its scan phase was reworked. Every frame must come out byte for byte the same: the benchmark scenes,
// and random scenes of every style kind (solids, gradients, bitmaps of all four fill types, clip masks
// inside masks, equal keys, deep translucent stacks, strokes) at supersampling 1, 2 and 4 under random clip
// rectangles, and the hit test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/KTMachine.h"
#include "movie/KTColorTransform.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterPixels.h"
#include "movie/KTRasterizer.h"
#include "tests/movie/ReferenceRasterizer.h"
#include "tests/support/RasterWorkloads.h"

namespace {

namespace rw = raster_workloads;

// The first differing byte of the two bitmaps, or an empty text when they are equal.
std::string Difference(const KTMemoryDIB* a, const KTMemoryDIB* b) {
    if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight())
        return "sizes differ";
    const size_t rowBytes = size_t(a->GetWidth()) * 4;
    for (int y = 0; y < a->GetHeight(); ++y) {
        const uint8_t* pa = a->GetScanLine(y);
        const uint8_t* pb = b->GetScanLine(y);
        if (std::memcmp(pa, pb, rowBytes) == 0)
            continue;
        for (size_t i = 0; i < rowBytes; ++i)
            if (pa[i] != pb[i])
                return "pixel (" + std::to_string(i / 4) + ", " + std::to_string(y) + ") channel " +
                       std::to_string(i % 4) + ": " + std::to_string(pa[i]) + " against " +
                       std::to_string(pb[i]);
    }
    return "";
}

TEST(RasterReference, BenchmarkFramesMatchTheReference) {
    for (int workload : {rw::kSparse, rw::kDensePolygons, rw::kStrokes})
        for (bool opaque : {false, true}) {
            SCOPED_TRACE(std::string(rw::WorkloadName(workload)) +
                         (opaque ? " over an opaque background" : ""));
            const std::vector<rw::Shape> shapes = rw::Make(workload, 1024, 768);
            KTRasterizer ours;
            reference::KTRasterizer ref;
            ours.SetViewSize(1024, 768);
            ref.SetViewSize(1024, 768);
            auto ourStyles = rw::MakeStyles<KTRasterLineStyle>(shapes, 4);
            auto refStyles = rw::MakeStyles<reference::KTRasterLineStyle>(shapes, 4);
            KTRasterLineStyle ourBackground;
            reference::KTRasterLineStyle refBackground;
            ourBackground.SetSolid(0, 0xFFFFFFFF);
            refBackground.SetSolid(0, 0xFFFFFFFF);
            rw::Draw<KTRasterizer, KTRasterEdge>(ours, shapes, ourStyles, opaque ? &ourBackground : nullptr);
            rw::Draw<reference::KTRasterizer, reference::KTRasterEdge>(ref, shapes, refStyles,
                                                                       opaque ? &refBackground : nullptr);
            EXPECT_EQ(Difference(ours.GetBitmap(), ref.GetBitmap()), "");
            // The same frame again (styles ranked afresh, composites of the last frame forgotten).
            rw::Draw<KTRasterizer, KTRasterEdge>(ours, shapes, ourStyles, opaque ? &ourBackground : nullptr);
            EXPECT_EQ(Difference(ours.GetBitmap(), ref.GetBitmap()), "");
        }
}

// Shared inputs of the random scenes: ramps and bitmaps.
struct Inputs {
    uint32_t ramps[3][256];
    KTMemoryDIB bitmaps[3];
    KTColorTransform tint;

    Inputs() {
        rw::Random rnd(99);
        for (auto& ramp : ramps) {
            const uint32_t a = rw::Colour(rnd, 0, 255), b = rw::Colour(rnd, 0, 255);
            for (int i = 0; i < 256; ++i) {
                uint32_t c = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
                    c |= ((ca * uint32_t(255 - i) + cb * uint32_t(i)) / 255) << shift;
                }
                ramp[i] = c;
            }
        }
        const int sizes[3][3] = {{16, 12, 32}, {7, 9, 24}, {1, 1, 32}};
        for (int k = 0; k < 3; ++k) {
            KTMemoryDIB& b = bitmaps[k];
            b.Create(sizes[k][0], sizes[k][1], sizes[k][2]);
            for (int y = 0; y < b.GetHeight(); ++y) {
                uint8_t* row = b.GetRowAddress(y);
                for (int x = 0; x < b.GetWidth() * sizes[k][2] / 8; ++x)
                    row[x] = uint8_t(rnd.Next() * 255);
            }
            if (k == 0)
                b.SetFormatFlags(b.GetFormatFlags() | KTMemoryDIB::kFormatAlpha | KTMemoryDIB::kFormatSmooth);
        }
        tint.m_redAdd = 20;
        tint.m_greenAdd = -10;
        tint.m_blueAdd = 5;
        tint.m_redMultiply = 200;
        tint.m_blueMultiply = 300;
        tint.m_alphaMultiply = 220;
        tint.UpdateIdentityFlag();
    }
};

const Inputs& SharedInputs() {
    static Inputs inputs;
    return inputs;
}

// Builds one random scene in a rasteriser of either kind (R, its styles F and L, its edges E). The random
// draws depend only on the seed, so both kinds get the same scene.
template <class R, class F, class L, class E> struct SceneBuilder {
    R& r;
    rw::Random rnd;
    const Inputs& in = SharedInputs();
    bool deep = false;  // mostly translucent solids
    bool solid = false; // solid styles only, and slivers narrower than a pixel among the outlines

    double reach = 1;     // control points up to this many views from the middle of the view
    bool flat = false;    // outlines whose corners mostly lie within a few sub-rows
    bool ownKeys = false; // strokes: solid styles only, every one of a key of its own
    bool perPixelLines = false; // own keys: some line styles gradients and bitmaps

    int32_t Coord(int extent) { return int32_t((rnd.Next() * 1.4 - 0.2) * extent * 65536); }
    int32_t Control(int extent) {
        if (reach == 1)
            return Coord(extent);
        const double at = ((rnd.Next() - 0.5) * reach + 0.5) * extent * 65536;
        return int32_t(std::clamp(at, -2e9, 2e9));
    }
    int32_t Fixed(double span) { return int32_t((rnd.Next() - 0.5) * span * 65536); }
    KTFixedMatrix Matrix(double scale) {
        const int32_t a = Fixed(scale), b = Fixed(scale / 4), c = Fixed(scale / 4), d = Fixed(scale);
        return KTFixedMatrix(a, b, c, d, Fixed(2000), Fixed(2000));
    }

    void SetStyle(F& f, int32_t key) {
        const int kind = solid ? int(rnd.Next() * 2.99) : deep && rnd.Next() < 0.7 ? 1 : int(rnd.Next() * 9);
        if (kind <= 2) {
            f.SetSolid(key, rw::Colour(rnd, kind == 0 ? 255 : 0, kind == 0 ? 0 : 255));
        } else if (kind <= 4) {
            const bool radial = kind == 4;
            f.SetGradient(key, radial ? F::kRadialGradient : F::kLinearGradient, Matrix(radial ? 2 : 1),
                          in.ramps[int(rnd.Next() * 2.99)], rnd.Next() < 0.6, uint8_t(rnd.Next() * 2.99));
        } else {
            const int type = 0x40 + int(rnd.Next() * 3.99);
            const int which = int(rnd.Next() * 2.99);
            f.SetBitmap(key, type, Matrix(3), &in.bitmaps[which], which != 1 || rnd.Next() < 0.3,
                        rnd.Next() < 0.3 ? &in.tint : nullptr);
        }
    }

    // A curve whose control point lies in the band of sub-rows from y on: nearly level across the view.
    E FlatCurve(F* a, F* b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int width, int32_t y) {
        const int32_t cx = Control(width * r.GetSupersampling());
        return E::Curve(a, b, x0, y0, cx, y + int32_t(rnd.Next() * 3 * 65536), x1, y1);
    }

    // A closed outline (even-odd through fill A, optionally fill B on the other side) or a stroke.
    void Outline(F* a, F* b, const L* line, int width, int height) {
        const int n = 3 + int(rnd.Next() * 5);
        std::vector<std::pair<int32_t, int32_t>> pts;
        // A sliver's corners lie within one pixel across, at any sub-pixel offset.
        const bool sliver = solid && rnd.Next() < 0.5;
        const int32_t left = sliver ? Coord(width * r.GetSupersampling()) : 0;
        for (int i = 0; i < n; ++i) {
            const int32_t x = sliver ? left + int32_t(rnd.Next() * r.GetSupersampling() * 65536)
                                     : Coord(width * r.GetSupersampling());
            int32_t y = Coord(height * r.GetSupersampling());
            if (flat && i > 0 && rnd.Next() < 0.7)
                y = pts[0].second + int32_t(rnd.Next() * 3 * 65536);
            pts.push_back({x, y});
        }
        for (int i = 0; i < n; ++i) {
            auto [x0, y0] = pts[size_t(i)];
            auto [x1, y1] = pts[size_t((i + 1) % n)];
            E e = rnd.Next() < 0.5 ? E::Line(a, b, x0, y0, x1, y1)
                  : flat           ? FlatCurve(a, b, x0, y0, x1, y1, width, pts[0].second)
                                   : E::Curve(a, b, x0, y0, Control(width * r.GetSupersampling()),
                                              Control(height * r.GetSupersampling()), x1, y1);
            r.AddEdge(e, line);
        }
    }

    // Strokes of one to four pieces crossing each other, over the fills of a few shapes of every style
    // kind: mostly translucent solids, some opaque, some gradients and bitmaps, some sharing a key with the
    // shape before; widths from under a sample (thin lines on or off) to 20 pixels; round caps where the
    // pieces meet. Background 0: none, 1: opaque, 2: translucent. Deep: many wide translucent strokes, so
    // that stacks fill up to their ten layers.
    void BuildStrokes(int width, int height, int background, bool deep) {
        r.StartFrame();
        r.SetThinLines(rnd.Next() < 0.5);
        const int s = r.GetSupersampling();
        const int shapes = deep ? 40 + int(rnd.Next() * 40) : 8 + int(rnd.Next() * 50);
        for (int depth = 1; depth <= shapes; ++depth) {
            const int32_t key = (!ownKeys && depth > 1 && rnd.Next() < 0.15 ? depth - 1 : depth) << 16;
            if (deep) {
                auto lines = std::make_unique<L[]>(1);
                lines[0].SetSolid(key, rw::Colour(rnd, 30, rnd.Next() < 0.1 ? 225 : 200));
                lines[0].m_width = int((8 + rnd.Next() * 12) * s);
                const L* line = lines.get();
                r.RegisterLineStyles(key, std::move(lines), 1);
                const int32_t x = Coord(width * s), y = Coord(height * s);
                r.AddEdge(E::Curve(nullptr, nullptr, x, y, Coord(width * s), Coord(height * s),
                                   Coord(width * s), Coord(height * s)),
                          line);
                continue;
            }
            if (rnd.Next() < (ownKeys ? 0.3 : 0.15)) {
                auto fills = std::make_unique<F[]>(1);
                if (ownKeys)
                    fills[0].SetSolid(
                        key, rw::Colour(rnd, rnd.Next() < 0.2 ? 255 : 30, rnd.Next() < 0.2 ? 0 : 225));
                else
                    SetStyle(fills[0], key);
                F* f = fills.get();
                r.RegisterFillStyles(key, std::move(fills), 1);
                if (!ownKeys || rnd.Next() < 0.6) {
                    Outline(f, nullptr, nullptr, width, height);
                    continue;
                }
                // The outline stroked as well: joins at its corners.
                auto lines = std::make_unique<L[]>(1);
                lines[0].SetSolid(key + 1, rw::Colour(rnd, 30, 225));
                lines[0].m_width = int(rnd.Next() * 12 * s);
                const L* line = lines.get();
                r.RegisterLineStyles(key + 1, std::move(lines), 1);
                Outline(f, nullptr, line, width, height);
                continue;
            }
            auto lines = std::make_unique<L[]>(1);
            const double kind = rnd.Next();
            if (kind < 0.65)
                lines[0].SetSolid(key, rw::Colour(rnd, 30, 225));
            else if (kind < 0.8)
                lines[0].SetSolid(key, rw::Colour(rnd, 255, 0));
            else if (ownKeys && !perPixelLines)
                lines[0].SetSolid(key, rw::Colour(rnd, 1, 60));
            else
                SetStyle(lines[0], key);
            lines[0].m_width = rnd.Next() < 0.3 ? int(rnd.Next() * s) : int(rnd.Next() * 20 * s);
            const L* line = lines.get();
            r.RegisterLineStyles(key, std::move(lines), 1);
            const int pieces = 1 + int(rnd.Next() * 4);
            int32_t x = Coord(width * s), y = Coord(height * s);
            const double reach = (2 + rnd.Next() * 20) * s * 65536;
            for (int i = 0; i < pieces; ++i) {
                const int32_t x1 = x + int32_t((rnd.Next() - 0.5) * reach);
                const int32_t y1 = y + int32_t((rnd.Next() - 0.5) * reach);
                E e = rnd.Next() < 0.5
                          ? E::Line(nullptr, nullptr, x, y, x1, y1)
                          : E::Curve(nullptr, nullptr, x, y, x + int32_t((rnd.Next() - 0.5) * reach),
                                     y + int32_t((rnd.Next() - 0.5) * reach), x1, y1);
                r.AddEdge(e, line);
                x = x1;
                y = y1;
            }
        }
        AddBackground(background);
    }

    // Background 0: none, 1: opaque, 2: translucent; a fill from left of the view over every row.
    void AddBackground(int background) {
        if (background == 0)
            return;
        auto fill = std::make_unique<F[]>(1);
        fill[0].SetSolid(0, background == 1 ? 0xFFFFFFFFu : 0x80402080u);
        F* bg = fill.get();
        r.RegisterFillStyles(0, std::move(fill), 1);
        const int32_t far = 1 << 30;
        r.AddEdge(E::Line(bg, nullptr, -far / 2, -far / 2, -far / 2, far / 2), nullptr);
    }

    void Build(int width, int height, int fewest, int spread) {
        r.StartFrame();
        const int layers = fewest + int(rnd.Next() * spread);
        F* mask = nullptr;      // representative of the mask of the current clip layer
        F* outerMask = nullptr; // of the mask around it
        for (int depth = 1; depth <= layers; ++depth) {
            const int32_t key = depth << 16;
            const double pick = rnd.Next();
            if (pick < 0.12) {
                // A clip mask; shapes above it are drawn through it for a while, masks may nest.
                auto styles = std::make_unique<F[]>(2);
                styles[0].SetClipMask(key);
                styles[1].SetClipMaskPartner(&styles[0]);
                styles[1].m_key = key;
                outerMask = rnd.Next() < 0.5 ? mask : nullptr;
                styles[0].m_outerClip = outerMask;
                mask = &styles[0];
                F* edgeStyle = &styles[1];
                r.RegisterFillStyles(key, std::move(styles), 2);
                Outline(edgeStyle, nullptr, nullptr, width, height);
                continue;
            }
            F* clip = mask && rnd.Next() < 0.7 ? mask : nullptr;
            if (rnd.Next() < 0.15)
                mask = nullptr;
            const int fills = 1 + int(rnd.Next() * 3);
            auto styles = std::make_unique<F[]>(size_t(fills));
            // Styles of one shape often share their key (one style group).
            for (int i = 0; i < fills; ++i) {
                SetStyle(styles[size_t(i)], rnd.Next() < 0.5 ? key : key + i * 256);
                styles[size_t(i)].m_clipLink = clip;
            }
            F* f = styles.get();
            r.RegisterFillStyles(key, std::move(styles), fills);
            auto lines = std::make_unique<L[]>(1);
            lines[0].SetSolid(key + 1 + int(rnd.Next() * 3), rw::Colour(rnd, 30, 225));
            lines[0].m_width = int(rnd.Next() * 12 * r.GetSupersampling());
            lines[0].m_clipLink = clip;
            const L* line = rnd.Next() < 0.4 ? &lines[0] : nullptr;
            r.RegisterLineStyles(key, std::move(lines), 1);
            const int outlines = 1 + int(rnd.Next() * 3);
            for (int k = 0; k < outlines; ++k)
                Outline(&f[int(rnd.Next() * (fills - 0.01))], rnd.Next() < 0.3 ? &f[0] : nullptr, line, width,
                        height);
        }
        // A background covering the view, as the movie's background shape does.
        auto background = std::make_unique<F[]>(1);
        background[0].SetSolid(0, rnd.Next() < 0.5 ? 0xFFFFFFFFu : 0x80402080u);
        F* bg = background.get();
        r.RegisterFillStyles(0, std::move(background), 1);
        const int32_t far = 1 << 30;
        r.AddEdge(E::Line(bg, nullptr, -far / 2, -far / 2, -far / 2, far / 2), nullptr);
    }
};

// Scenes of 4–17 layers; deep ones have 20–59, mostly translucent and overlapping, so that stacks fill up
// to their ten layers and change at almost every crossing.
template <class R, class F, class L, class E>
void DrawScene(R& r, uint32_t seed, int s, int w, int h, bool deep = false, bool solid = false) {
    r.SetSupersampling(s);
    r.SetViewSize(w, h);
    SceneBuilder<R, F, L, E> b{r, rw::Random(seed)};
    const bool clipped = b.rnd.Next() < 0.5;
    const int32_t x0 = int32_t(b.rnd.Next() * w * s / 2), y0 = int32_t(b.rnd.Next() * h * s / 2);
    const int32_t x1 = x0 + int32_t(b.rnd.Next() * w * s), y1 = y0 + int32_t(b.rnd.Next() * h * s);
    b.deep = deep;
    b.solid = solid;
    b.Build(w, h, deep ? 20 : 4, deep ? 40 : 14);
    if (clipped)
        r.SetClip(x0, y0, x1, y1);
    else
        r.SetClip(0, 0, w * s - 1, h * s - 1);
    r.FinishFrame();
}

TEST(RasterReference, RandomScenesOfEveryStyleKindMatchTheReference) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        for (int s : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", supersampling " << s);
            const int w = 37 + int(seed % 5) * 11, h = 29 + int(seed % 3) * 7;
            KTRasterizer ours;
            reference::KTRasterizer ref;
            DrawScene<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(ours, seed, s, w, h);
            DrawScene<reference::KTRasterizer, reference::KTRasterFillStyle, reference::KTRasterLineStyle,
                      reference::KTRasterEdge>(ref, seed, s, w, h);
            const std::string diff = Difference(ours.GetBitmap(), ref.GetBitmap());
            EXPECT_EQ(diff, "");
            if (!diff.empty())
                return; // one difference is enough to look at
        }
    }
}

// Rows of solid stacks only, whose samples are summed run by run: slivers within one pixel, crossings on
// the first and last sample of a pixel, the clip's and the view's edges, supersampling that is not a power
// of two.
TEST(RasterReference, SolidScenesAndSliversMatchTheReference) {
    for (uint32_t seed = 1; seed <= 80; ++seed) {
        for (int s : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", supersampling " << s);
            const int w = 31 + int(seed % 5) * 7, h = 23 + int(seed % 3) * 5;
            KTRasterizer ours;
            reference::KTRasterizer ref;
            DrawScene<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(ours, seed, s, w, h,
                                                                                        seed % 2, true);
            DrawScene<reference::KTRasterizer, reference::KTRasterFillStyle, reference::KTRasterLineStyle,
                      reference::KTRasterEdge>(ref, seed, s, w, h, seed % 2, true);
            const std::string diff = Difference(ours.GetBitmap(), ref.GetBitmap());
            EXPECT_EQ(diff, "");
            if (!diff.empty())
                return;
        }
    }
}

template <class R, class F, class L, class E>
void DrawStrokes(R& r, uint32_t seed, int s, int w, int h, int background, bool deep) {
    r.SetSupersampling(s);
    r.SetViewSize(w, h);
    SceneBuilder<R, F, L, E> b{r, rw::Random(seed)};
    b.BuildStrokes(w, h, background, deep);
    r.SetClip(0, 0, w * s - 1, h * s - 1);
    r.FinishFrame();
}

// Strokes crossing each other, their caps and joins, strokes thinner than a pixel, over gradients and
// bitmaps, with equal keys, stacks of wide strokes up to their ten layers and past, over no background, an
// opaque and a translucent one.
TEST(RasterReference, StrokeScenesMatchTheReference) {
    for (uint32_t seed = 1; seed <= 160; ++seed) {
        for (int s : {1, 2, 3, 4}) {
            const int background = int(seed % 3);
            const bool deep = seed % 4 == 0;
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", supersampling " << s << ", background "
                                            << background << (deep ? ", deep" : ""));
            const int w = 29 + int(seed % 5) * 9, h = 23 + int(seed % 4) * 6;
            KTRasterizer ours;
            reference::KTRasterizer ref;
            DrawStrokes<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(ours, seed, s, w, h,
                                                                                          background, deep);
            DrawStrokes<reference::KTRasterizer, reference::KTRasterFillStyle, reference::KTRasterLineStyle,
                        reference::KTRasterEdge>(ref, seed, s, w, h, background, deep);
            const std::string diff = Difference(ours.GetBitmap(), ref.GetBitmap());
            EXPECT_EQ(diff, "");
            if (!diff.empty())
                return;
        }
    }
}

template <class R, class F, class L, class E>
void DrawOwnKeys(R& r, uint32_t seed, int w, int h, int background, bool deep, double reach, bool flat) {
    r.SetSupersampling(4);
    r.SetViewSize(w, h);
    SceneBuilder<R, F, L, E> b{r, rw::Random(seed)};
    b.ownKeys = true;
    b.reach = reach;
    b.flat = flat;
    const bool clipped = b.rnd.Next() < 0.3;
    const int32_t x0 = int32_t(b.rnd.Next() * w * 2), y0 = int32_t(b.rnd.Next() * h * 2);
    const int32_t x1 = x0 + int32_t(b.rnd.Next() * w * 4), y1 = y0 + int32_t(b.rnd.Next() * h * 4);
    b.BuildStrokes(w, h, background, deep);
    if (clipped)
        r.SetClip(x0, y0, x1, y1);
    else
        r.SetClip(0, 0, w * 4 - 1, h * 4 - 1);
    r.FinishFrame();
}

// Scenes of solid styles each of a key of its own at supersampling 4, where every edge takes the crossing
// loop's short path and the style set switches by rank alone: strokes of one to four pieces with their round
// caps and joins, stroked outlines, fills whose curves reach from a twentieth of the view to 800 views away
// (some nearly level, edges starting and ending on the same sub-rows), opaque and translucent layers, stacks
// full to ten layers and past, over no background, an opaque and a translucent one, sometimes clipped; views
// from a few pixels to 600 wide, then hit tests on the frame.
TEST(RasterReference, SolidScenesOfOwnKeysMatchTheReference) {
    const double reaches[] = {1, 0.05, 3, 40, 800};
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        const int background = int(seed % 3);
        const bool deep = seed % 4 == 0;
        const double reach = reaches[seed % 5];
        const bool flat = seed % 7 == 3;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", background " << background << ", reach "
                                        << reach << (deep ? ", deep" : "") << (flat ? ", flat" : ""));
        const int w =
            seed % 10 == 0 ? 3 + int(seed % 4) : 20 + int(seed % 6) * 23 + (seed % 11 == 0 ? 500 : 0);
        const int h = 5 + int(seed % 4) * 9;
        KTRasterizer ours;
        reference::KTRasterizer ref;
        DrawOwnKeys<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(
            ours, seed, w, h, background, deep, reach, flat);
        DrawOwnKeys<reference::KTRasterizer, reference::KTRasterFillStyle, reference::KTRasterLineStyle,
                    reference::KTRasterEdge>(ref, seed, w, h, background, deep, reach, flat);
        const std::string diff = Difference(ours.GetBitmap(), ref.GetBitmap());
        EXPECT_EQ(diff, "");
        if (!diff.empty())
            return;
        for (int y = 1; y < h; y += std::max(1, h / 3))
            for (int x = 1; x < w; x += std::max(1, w / 4)) {
                ours.SetClip(x * 4, y * 4, x * 4, y * 4);
                ref.SetClip(x * 4, y * 4, x * 4, y * 4);
                EXPECT_EQ(ours.TopDepthAt(), ref.TopDepthAt()) << "at " << x << ", " << y;
            }
    }
}

template <class R, class F, class L, class E>
void DrawJoints(R& r, uint32_t seed, int s, int w, int h, int background, bool deep, bool perPixel) {
    r.SetSupersampling(s);
    r.SetViewSize(w, h);
    SceneBuilder<R, F, L, E> b{r, rw::Random(seed)};
    b.ownKeys = true;
    b.perPixelLines = perPixel;
    // Some frames get their edges under a clip of the top rows and are scanned under the whole view.
    if (seed % 3 == 1)
        r.SetClip(0, 0, w * s - 1, h * s / 2);
    b.BuildStrokes(w, h, background, deep);
    r.SetClip(0, 0, w * s - 1, h * s - 1);
    r.FinishFrame();
}

// Strokes of keys of their own whose curves are split where they turn in y, so that the pieces meet at
// lines across the stroke that cancel each other (left out of the scan where the rows are summed per
// sample column, and where two crossings switch a style off and on within one column): every
// supersampling, all solid styles as well as some line styles sampled per pixel, stacks up to ten layers
// and past, over every background, some frames' edges added under a smaller clip than they are scanned
// with.
TEST(RasterReference, StrokeJointsOfOwnKeysMatchTheReference) {
    int cancelled = 0;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        for (int s : {1, 2, 3, 4, 5}) {
            const int background = int(seed % 3);
            const bool deep = seed % 4 == 0;
            const bool perPixel = seed % 5 < 2;
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", supersampling " << s << ", background "
                                            << background << (deep ? ", deep" : "")
                                            << (perPixel ? ", per pixel" : ""));
            const int w = 25 + int(seed % 5) * 13, h = 21 + int(seed % 4) * 7;
            KTRasterizer ours;
            reference::KTRasterizer ref;
            DrawJoints<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(ours, seed, s, w, h,
                                                                                         background, deep, perPixel);
            DrawJoints<reference::KTRasterizer, reference::KTRasterFillStyle, reference::KTRasterLineStyle,
                       reference::KTRasterEdge>(ref, seed, s, w, h, background, deep, perPixel);
            for (const KTRasterEdgeList::Node* n = ours.GetEdgeList().GetHead(); n; n = n->m_next)
                cancelled += n->m_edge.m_cancelled;
            const std::string diff = Difference(ours.GetBitmap(), ref.GetBitmap());
            EXPECT_EQ(diff, "");
            if (!diff.empty())
                return;
        }
    }
    // The scenes hold lines that cancel.
    EXPECT_GT(cancelled, 10000);
}

template <class R, class F, class L, class E>
void DrawClippedColumns(R& r, uint32_t seed, int s, int w, int h, int background, bool deep) {
    r.SetSupersampling(s);
    r.SetViewSize(w, h);
    SceneBuilder<R, F, L, E> b{r, rw::Random(seed)};
    b.ownKeys = true;
    // A clip inside the view on every side, within a pixel of its edges for some frames; the edges added
    // under the whole view or under the clip.
    const int32_t x0 = int32_t(b.rnd.Next() * (seed % 4 == 0 ? s : w * s / 2));
    const int32_t x1 = w * s - 1 - int32_t(b.rnd.Next() * (seed % 4 == 1 ? s : w * s / 2));
    const int32_t y0 = int32_t(b.rnd.Next() * h * s / 3), y1 = h * s - 1 - int32_t(b.rnd.Next() * h * s / 3);
    const bool culled = seed % 2 == 0;
    if (culled)
        r.SetClip(x0, y0, x1, y1);
    b.BuildStrokes(w, h, background, deep);
    r.SetClip(x0, y0, x1, y1);
    r.FinishFrame();
}

// Strokes and fills of keys of their own (every row summed per sample column, each crossing adding its
// change to its column as it is found) under clips that leave out columns on both sides of the view, so that
// crossings lie before the clip's first column and past its last: every supersampling, every background,
// the edges added under the clip or under the whole view.
TEST(RasterReference, ClippedColumnsOfOwnKeysMatchTheReference) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        for (int s : {1, 2, 3, 4, 5}) {
            const int background = int(seed % 3);
            const bool deep = seed % 5 == 0;
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", supersampling " << s << ", background "
                                            << background << (deep ? ", deep" : ""));
            const int w = 30 + int(seed % 4) * 17, h = 12 + int(seed % 3) * 7;
            KTRasterizer ours;
            reference::KTRasterizer ref;
            DrawClippedColumns<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(
                ours, seed, s, w, h, background, deep);
            DrawClippedColumns<reference::KTRasterizer, reference::KTRasterFillStyle,
                               reference::KTRasterLineStyle, reference::KTRasterEdge>(ref, seed, s, w, h,
                                                                                      background, deep);
            const std::string diff = Difference(ours.GetBitmap(), ref.GetBitmap());
            EXPECT_EQ(diff, "");
            if (!diff.empty())
                return;
        }
    }
}

// A wide view holding a few large shapes, so that each row has few edges against its width: quadrilaterals
// whose sides stand on, just before and just after the bounds of runs of 16 and 32 pixels, translucent and
// opaque solids of keys of their own (every row summed per sample column) or sharing keys, a few random
// outlines, over no background, an opaque or a translucent one, sometimes clipped.
template <class R, class F, class L, class E>
void DrawFewWideEdges(R& r, uint32_t seed, int s, int w, int h, int background, bool sharedKeys) {
    r.SetSupersampling(s);
    r.SetViewSize(w, h);
    SceneBuilder<R, F, L, E> b{r, rw::Random(seed)};
    b.solid = true;
    r.StartFrame();
    const int shapes = 1 + int(seed % 4);
    for (int depth = 1; depth <= shapes; ++depth) {
        const int32_t key = (sharedKeys && depth > 1 ? depth - 1 : depth) << 16;
        auto fills = std::make_unique<F[]>(1);
        fills[0].SetSolid(key,
                          rw::Colour(b.rnd, b.rnd.Next() < 0.3 ? 255 : 30, b.rnd.Next() < 0.3 ? 0 : 225));
        F* f = fills.get();
        r.RegisterFillStyles(key, std::move(fills), 1);
        if (b.rnd.Next() < 0.3) {
            b.Outline(f, nullptr, nullptr, w, h);
            continue;
        }
        // Sides at a run's bound in pixels, moved by up to a pixel either way in sub-pixels.
        auto side = [&] {
            const int run = b.rnd.Next() < 0.5 ? 16 : 32;
            const int at = run * int(b.rnd.Next() * (w / run + 1));
            return int32_t((at * s + int(b.rnd.Next() * 2 * s) - s) * 65536 +
                           int32_t(b.rnd.Next() * 3) * 32768);
        };
        int32_t x0 = side(), x1 = side();
        if (x1 < x0)
            std::swap(x0, x1);
        const int32_t top = int32_t(b.rnd.Next() * h * s / 2) << 16;
        const int32_t bottom = (int32_t(h * s / 2 + b.rnd.Next() * h * s / 2) << 16) + 65536;
        const int32_t lean = b.rnd.Next() < 0.5 ? 0 : int32_t((b.rnd.Next() - 0.5) * 8 * s * 65536);
        r.AddEdge(E::Line(f, nullptr, x0, top, x0 + lean, bottom), nullptr);
        r.AddEdge(E::Line(f, nullptr, x1, top, x1 - lean, bottom), nullptr);
        r.AddEdge(E::Line(f, nullptr, x0, top, x1, top), nullptr);
        r.AddEdge(E::Line(f, nullptr, x0 + lean, bottom, x1 - lean, bottom), nullptr);
    }
    b.AddBackground(background);
    if (seed % 3 == 0)
        r.SetClip(int32_t(b.rnd.Next() * w * s / 3), 0, w * s - 1 - int32_t(b.rnd.Next() * w * s / 3),
                  h * s - 1);
    else
        r.SetClip(0, 0, w * s - 1, h * s - 1);
    r.FinishFrame();
}

TEST(RasterReference, FewEdgesAcrossWideRowsMatchTheReference) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        for (int s : {1, 2, 3, 4, 5}) {
            const int background = int(seed % 3);
            const bool sharedKeys = seed % 5 == 0;
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", supersampling " << s << ", background "
                                            << background << (sharedKeys ? ", shared keys" : ""));
            const int w = 500 + int(seed % 7) * 83, h = 6 + int(seed % 3) * 5;
            KTRasterizer ours;
            reference::KTRasterizer ref;
            DrawFewWideEdges<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(
                ours, seed, s, w, h, background, sharedKeys);
            DrawFewWideEdges<reference::KTRasterizer, reference::KTRasterFillStyle,
                             reference::KTRasterLineStyle, reference::KTRasterEdge>(ref, seed, s, w, h,
                                                                                    background, sharedKeys);
            const std::string diff = Difference(ours.GetBitmap(), ref.GetBitmap());
            EXPECT_EQ(diff, "");
            if (!diff.empty())
                return;
        }
    }
}

template <class R, class F, class L, class E>
void DrawReach(R& r, uint32_t seed, int s, int w, int h, double reach, bool flat) {
    r.SetSupersampling(s);
    r.SetViewSize(w, h);
    SceneBuilder<R, F, L, E> b{r, rw::Random(seed)};
    b.reach = reach;
    b.flat = flat;
    b.Build(w, h, 6, 20);
    r.SetClip(0, 0, w * s - 1, h * s - 1);
    r.FinishFrame();
}

// Curves of every reach, lines among them: control points from a twentieth of the view to hundreds of views
// away (curves flat across a wide view, steep ones bulging far out and back), outlines whose corners lie
// within a few sub-rows (edges starting and ending on the same sub-rows), then hit tests on the frame.
TEST(RasterReference, CurvesOfEveryReachMatchTheReference) {
    const double reaches[] = {0.05, 3, 40, 800};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        for (int s : {1, 2, 4}) {
            const double reach = reaches[seed % 4];
            const bool flat = seed % 3 == 0;
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", supersampling " << s << ", reach "
                                            << reach << (flat ? ", flat" : ""));
            const int w = 200 + int(seed % 3) * 450, h = 12 + int(seed % 5) * 9;
            KTRasterizer ours;
            reference::KTRasterizer ref;
            DrawReach<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(ours, seed, s, w, h,
                                                                                        reach, flat);
            DrawReach<reference::KTRasterizer, reference::KTRasterFillStyle, reference::KTRasterLineStyle,
                      reference::KTRasterEdge>(ref, seed, s, w, h, reach, flat);
            const std::string diff = Difference(ours.GetBitmap(), ref.GetBitmap());
            EXPECT_EQ(diff, "");
            if (!diff.empty())
                return;
            for (int y = 1; y < h; y += h / 3)
                for (int x = 3; x < w; x += w / 5) {
                    ours.SetClip(x * s, y * s, x * s, y * s);
                    ref.SetClip(x * s, y * s, x * s, y * s);
                    EXPECT_EQ(ours.TopDepthAt(), ref.TopDepthAt()) << "at " << x << ", " << y;
                }
        }
    }
}

TEST(RasterReference, DeepTranslucentScenesMatchTheReference) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        for (int s : {2, 4}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", supersampling " << s);
            const int w = 41 + int(seed % 4) * 9, h = 33 + int(seed % 3) * 5;
            KTRasterizer ours;
            reference::KTRasterizer ref;
            DrawScene<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(ours, seed, s, w, h,
                                                                                        true);
            DrawScene<reference::KTRasterizer, reference::KTRasterFillStyle, reference::KTRasterLineStyle,
                      reference::KTRasterEdge>(ref, seed, s, w, h, true);
            const std::string diff = Difference(ours.GetBitmap(), ref.GetBitmap());
            EXPECT_EQ(diff, "");
            if (!diff.empty())
                return;
        }
    }
}

// The composite of two pixels, four channels at once, against the reference's channel by channel: every
// top alpha with every below value and top channel in each lane (the others varied alongside), and words
// that are not premultiplied, where the sums saturate.
TEST(RasterReference, OverMatchesTheReferenceInEveryLane) {
    for (uint32_t alpha = 0; alpha < 256; ++alpha)
        for (uint32_t below = 0; below < 256; ++below)
            for (uint32_t top = 0; top < 256; ++top) {
                const uint32_t mixed = (below * 0x9Du + top * 0x3Bu + alpha) & 0xFF;
                for (int lane = 0; lane < 3; ++lane) {
                    const int shift = lane * 8;
                    const uint32_t t = alpha << 24 | (mixed * 0x010101u & ~(0xFFu << shift)) | top << shift;
                    const uint32_t b = (below ^ mixed) << 24 |
                                       (~mixed * 0x010101u & 0xFFFFFF & ~(0xFFu << shift)) | below << shift;
                    ASSERT_EQ(raster::Over(t, b), reference::raster::Over(t, b))
                        << std::hex << t << " over " << b;
                }
                const uint32_t t = alpha << 24 | mixed << 16 | top << 8 | (top ^ below);
                const uint32_t b = below << 24 | (below ^ 0x5A) << 16 | mixed << 8 | top;
                ASSERT_EQ(raster::Over(t, b), reference::raster::Over(t, b))
                    << std::hex << t << " over " << b;
            }
}

// The stack's composite of premultiplied pixels (every channel at most its alpha) against the reference's:
// every pair of alphas, every top channel up to its alpha, below channels at 0, at their alpha and between.
TEST(RasterReference, PremultipliedOverMatchesTheReference) {
    for (uint32_t ta = 0; ta < 256; ++ta)
        for (uint32_t ba = 0; ba < 256; ++ba)
            for (uint32_t tc = 0; tc <= ta; ++tc) {
                const uint32_t bc = (tc * 0x9Du + ta) % (ba + 1);
                const uint32_t t = ta << 24 | tc << 16 | (ta - tc) << 8 | tc / 2;
                const uint32_t b = ba << 24 | bc << 16 | ba << 8 | (ba - bc);
                ASSERT_EQ(raster::Packed(raster::OverPremultipliedLanes(raster::Lanes(t), raster::Lanes(b))),
                          reference::raster::Over(t, b))
                    << std::hex << t << " over " << b;
            }
}

// The curve stepping's quotient through doubles against the integer division: exact multiples and their
// neighbours, where the double quotient rounds onto or past a whole number, both signs, and random values
// up to the largest numerators it takes.
TEST(RasterReference, TruncatedQuotientIsTheIntegerDivision) {
    std::mt19937_64 random(7);
    auto check = [](int64_t num, int64_t den) {
        ASSERT_EQ(raster::TruncatedQuotient(num, den), num / den) << num << " / " << den;
    };
    const int64_t largest = (int64_t(1) << 52) - 1;
    for (int i = 0; i < 200000; ++i) {
        const int64_t den = int64_t(random() % ((uint64_t(1) << (1 + random() % 26)))) + 1;
        const int64_t num = int64_t(random() % uint64_t(largest));
        const int64_t multiple = num / den * den;
        for (int64_t n : {num, multiple, multiple - 1, multiple + 1, multiple + den - 1, largest, int64_t(0)})
            for (int64_t signedNum : {n, -n}) {
                check(signedNum, den);
                if (::testing::Test::HasFatalFailure())
                    return;
            }
    }
}

// A fan of crescents, each two curves between the same ends, of four kinds in turn: a narrow one, one
// bulging wide (steps of more than four sub-pixels across, whose quotient is an integer division), one
// reaching thousands of pixels out (steps of hundreds of sub-pixels, divided in 128 bits), and one a few
// sub-rows tall (it leaves the active curves while the others go on). They start on staggered sub-rows,
// so that curves join and leave the groups of four at every place.
template <class R, class F, class E> void DrawFan(R& r, int count, int s, int w, int h) {
    r.SetSupersampling(s);
    r.SetViewSize(w, h);
    r.StartFrame();
    const int32_t unit = 65536 * s; // a pixel in sub-pixels, 16.16
    for (int i = 0; i < count; ++i) {
        auto styles = std::make_unique<F[]>(1);
        styles[0].SetSolid(i + 1, 0x30000000u | uint32_t(i * 0x1F3D5B) << 8 | 0x90);
        F* fill = &styles[0];
        r.RegisterFillStyles(i + 1, std::move(styles), 1);
        const int32_t x = unit * (3 + (i * 7) % (w - 6)) + i * 4099, y0 = unit * (i % 5) + i * 9001;
        const int kind = i % 4;
        const int32_t y1 = kind == 3 ? y0 + unit / 2 + (i % 3) * 65536 : unit * (h - 1 - i % 3) - i * 777;
        const int32_t reach = kind == 0 ? unit * 2 : kind == 1 ? unit * 40 : kind == 2 ? unit * 3000 : unit;
        const int32_t cy = (y0 + y1) / 2 + (i % 2 ? unit : -unit);
        r.AddEdge(E::Curve(fill, nullptr, x, y0, x - reach, cy, x + unit / 3, y1), nullptr);
        r.AddEdge(E::Curve(fill, nullptr, x + unit / 3, y1, x + reach / 2, cy, x, y0), nullptr);
    }
    r.SetClip(0, 0, w * s - 1, h * s - 1);
    r.FinishFrame();
}

// The curves stepped four at a time in vector lanes and one by one give the same frames, both the
// reference's: the fan of every count of curves, the stroke scenes and the curves of every reach.
TEST(RasterReference, VectorCurvesMatchThePlainCurves) {
    if (!kt::MachineHasAvx2())
        GTEST_SKIP() << "no AVX2";
    auto check = [](auto draw, auto drawReference) {
        KTRasterizer vector, plain;
        vector.SetVectorCurves(true);
        plain.SetVectorCurves(false);
        EXPECT_TRUE(vector.GetVectorCurves());
        EXPECT_FALSE(plain.GetVectorCurves());
        reference::KTRasterizer ref;
        draw(vector);
        draw(plain);
        drawReference(ref);
        const std::string diff = Difference(vector.GetBitmap(), plain.GetBitmap());
        EXPECT_EQ(diff, "") << "vector against plain";
        EXPECT_EQ(Difference(plain.GetBitmap(), ref.GetBitmap()), "") << "plain against the reference";
        return diff.empty();
    };
    for (int count = 1; count <= 13; ++count)
        for (int s : {1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "fan of " << count << ", supersampling " << s);
            const int w = 60, h = 24;
            if (!check(
                    [&](KTRasterizer& r) {
                        DrawFan<KTRasterizer, KTRasterFillStyle, KTRasterEdge>(r, count, s, w, h);
                    },
                    [&](reference::KTRasterizer& r) {
                        DrawFan<reference::KTRasterizer, reference::KTRasterFillStyle,
                                reference::KTRasterEdge>(r, count, s, w, h);
                    }))
                return;
        }
    const double reaches[] = {0.05, 3, 40, 800};
    for (uint32_t seed = 1; seed <= 40; ++seed)
        for (int s : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", supersampling " << s);
            const int w = 29 + int(seed % 5) * 9, h = 23 + int(seed % 4) * 6;
            const int background = int(seed % 3);
            const bool deep = seed % 4 == 0;
            if (!check(
                    [&](KTRasterizer& r) {
                        DrawStrokes<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(
                            r, seed, s, w, h, background, deep);
                    },
                    [&](reference::KTRasterizer& r) {
                        DrawStrokes<reference::KTRasterizer, reference::KTRasterFillStyle,
                                    reference::KTRasterLineStyle, reference::KTRasterEdge>(r, seed, s, w, h,
                                                                                           background, deep);
                    }))
                return;
            const double reach = reaches[seed % 4];
            const bool flat = seed % 3 == 0;
            const int reachW = 200 + int(seed % 3) * 450, reachH = 12 + int(seed % 5) * 9;
            if (!check(
                    [&](KTRasterizer& r) {
                        DrawReach<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(
                            r, seed, s, reachW, reachH, reach, flat);
                    },
                    [&](reference::KTRasterizer& r) {
                        DrawReach<reference::KTRasterizer, reference::KTRasterFillStyle,
                                  reference::KTRasterLineStyle, reference::KTRasterEdge>(r, seed, s, reachW,
                                                                                         reachH, reach, flat);
                    }))
                return;
        }
}

TEST(RasterReference, HitTestsMatchTheReference) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        KTRasterizer ours;
        reference::KTRasterizer ref;
        DrawScene<KTRasterizer, KTRasterFillStyle, KTRasterLineStyle, KTRasterEdge>(ours, seed, 4, 40, 30);
        DrawScene<reference::KTRasterizer, reference::KTRasterFillStyle, reference::KTRasterLineStyle,
                  reference::KTRasterEdge>(ref, seed, 4, 40, 30);
        for (int y = 0; y < 30; y += 3)
            for (int x = 0; x < 40; x += 3) {
                ours.SetClip(x * 4, y * 4, x * 4, y * 4);
                ref.SetClip(x * 4, y * 4, x * 4, y * 4);
                EXPECT_EQ(ours.TopDepthAt(), ref.TopDepthAt()) << "at " << x << ", " << y;
            }
    }
}

} // namespace
