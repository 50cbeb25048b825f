#pragma once
// Pictures of exported frames drawn by an outside renderer or player, compared with what the movie's
// own rasteriser draws: PSNR over the drawn area and the share of pixels away from edges that differ.

#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "movie/KTRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace exporttest {

struct RasterTables {
    RasterTables() { BuildRasterTables(); }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // rows from the top
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// The movie's own rasterisation of frame f over its background colour.
inline Picture Reference(KTRenderer& movie, int f) {
    movie.RenderFrame(f, true);
    const KTMemoryDIB* bitmap = movie.GetBitmap();
    const uint32_t bg = movie.GetBackgroundColor();
    const int back[3] = {int(bg >> 24), int((bg >> 16) & 0xFF), int((bg >> 8) & 0xFF)};
    Picture pic;
    pic.width = bitmap->GetWidth(), pic.height = bitmap->GetHeight();
    for (int y = 0; y < pic.height; ++y) {
        const uint8_t* row = bitmap->GetScanLine(y);
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* px = row + x * 4;
            const int a = px[3];
            const int rgb[3] = {px[2], px[1], px[0]};
            for (int ch = 0; ch < 3; ++ch)
                pic.rgb.push_back(uint8_t(bitmap->IsPremultiplied()
                                              ? std::min(255, rgb[ch] + (back[ch] * (255 - a) + 127) / 255)
                                              : (rgb[ch] * a + back[ch] * (255 - a) + 127) / 255));
        }
    }
    return pic;
}

inline Picture ReadPng(const std::filesystem::path& path) {
    KTMemoryDIB dib;
    int severity = 0;
    KTString reason, description;
    Picture pic;
    if (!dib.ReadImageFile(path.c_str(), severity, reason, description))
        return pic;
    pic.width = dib.GetWidth(), pic.height = dib.GetHeight();
    const int bytes = dib.GetBitsPerPixel() / 8;
    for (int y = 0; y < pic.height; ++y) {
        const uint8_t* row = dib.GetScanLine(y);
        for (int x = 0; x < pic.width; ++x) {
            const uint8_t* px = row + x * bytes;
            pic.rgb.insert(pic.rgb.end(), {px[2], px[1], px[0]});
        }
    }
    return pic;
}

inline void WritePng(const Picture& pic, const std::filesystem::path& path) {
    KTMemoryDIB dib;
    dib.Create(pic.width, pic.height, 32);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            uint8_t* px = dib.GetScanLine(y) + x * 4;
            const uint8_t* c = pic.At(x, y);
            px[0] = c[2], px[1] = c[1], px[2] = c[0], px[3] = 255;
        }
    KTMemoryDIB::WriteImageFile(dib, path.c_str(), "PNG", true, 100);
}

// The drawn area leaves out the antialiased boundary pixels (within one pixel of an edge of the
// reference): the rasteriser samples up to a quarter pixel left of the exact position (its 16.16 view
// scale of 1/5 twip per sample is truncated) and draws strokes narrower than a player does, so those
// pixels measure sampling, not content.
struct Comparison {
    double psnr = 0;    // over the drawn area
    double farBad = 0;  // share of the pixels away from edges that differ by more than 16
    Picture difference; // red where a pixel away from edges differs
};

inline Comparison Compare(const Picture& ref, const Picture& got, const uint8_t background[3]) {
    const int w = ref.width, h = ref.height;
    auto differs = [](const uint8_t* a, const uint8_t* b, int limit) {
        for (int ch = 0; ch < 3; ++ch)
            if (std::abs(int(a[ch]) - int(b[ch])) > limit)
                return true;
        return false;
    };
    // Edges of the reference: pixels whose right or lower neighbour differs visibly.
    std::vector<uint8_t> edge(size_t(w) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if ((x + 1 < w && differs(ref.At(x, y), ref.At(x + 1, y), 8)) ||
                (y + 1 < h && differs(ref.At(x, y), ref.At(x, y + 1), 8))) {
                edge[size_t(y) * size_t(w) + size_t(x)] = 1;
            }
        }
    Comparison result;
    result.difference = ref;
    double squared = 0;
    int64_t drawn = 0, far = 0, bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* a = ref.At(x, y);
            const uint8_t* b = got.At(x, y);
            // Distance to the nearest reference edge pixel, up to 3.
            int distance = 3;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < w && yy < h && edge[size_t(yy) * size_t(w) + size_t(xx)])
                        distance = std::min(distance, std::max(std::abs(dx), std::abs(dy)));
                }
            const bool nearEdge = distance <= 2;
            if (distance > 1 && (differs(a, background, 0) || differs(b, background, 0))) {
                ++drawn;
                for (int ch = 0; ch < 3; ++ch)
                    squared += double(int(a[ch]) - int(b[ch])) * double(int(a[ch]) - int(b[ch]));
            }
            uint8_t* mark = &result.difference.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            mark[0] = mark[1] = mark[2] = uint8_t((a[0] + a[1] + a[2]) / 6 + 128);
            if (!nearEdge) {
                ++far;
                if (differs(a, b, 16)) {
                    ++bad;
                    mark[0] = 255, mark[1] = 0, mark[2] = 0;
                }
            }
        }
    const double mse = drawn ? squared / (3.0 * double(drawn)) : 0;
    result.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    result.farBad = far ? double(bad) / double(far) : 0;
    return result;
}

// What an outside renderer drew (got) against the movie's own drawing (ref) over the background:
// sizes equal, PSNR over the drawn area at least 30 dB, at most 0.5 % of the pixels away from edges
// differing. <name>-reference.png and <name>-difference.png go to out.
inline void ExpectDrawnAlike(const Picture& ref, const Picture& got, const uint8_t background[3],
                             const std::filesystem::path& out, const std::string& name) {
    ASSERT_EQ(got.width, ref.width) << name;
    ASSERT_EQ(got.height, ref.height) << name;
    WritePng(ref, out / (name + "-reference.png"));
    const Comparison c = Compare(ref, got, background);
    WritePng(c.difference, out / (name + "-difference.png"));
    EXPECT_GE(c.psnr, 30.0) << name;
    EXPECT_LE(c.farBad, 0.005) << name;
    std::printf("%s: PSNR %.1f dB over the drawn area, %.3f %% of the pixels away from edges differ\n",
                name.c_str(), c.psnr, 100 * c.farBad);
}

} // namespace exporttest
