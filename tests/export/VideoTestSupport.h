#pragma once
// A sliding-shapes vector movie for the video filters, its rasterised frames, and the PSNR of decoded
// frames against them.

#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderer.h"
#include "tests/export/ExportTestMovies.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace videotest {

// A QuickTime compressor type and a Video for Windows handler from their four characters.
constexpr uint32_t QTType(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

constexpr uint32_t AVIHandler(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

inline std::filesystem::path TempPath(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(KALVO_BINARY_DIR) / "test-output" / "video";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// width x height pixels: a red square moving right 3 pixels a frame over a blue band and a grey
// background, and a green bar moving down 2 pixels a frame.
inline void MakeSlidingMovie(KTRenderer& movie, int frames, int width = 96, int height = 64, int rate = 12) {
    exporttest::MakeMovie(movie, frames, width, height);
    movie.SetFrameRate(rate);
    movie.SetBackgroundColor(0x808080FF);
    exporttest::Rectangle(movie, 1, KTIntRect(0, 0, width * 20, height * 8), 0x2040C0FF);
    exporttest::Rectangle(movie, 2, KTIntRect(0, 0, 16 * 20, 16 * 20), 0xE02020FF);
    exporttest::Rectangle(movie, 3, KTIntRect(0, 0, width * 10, 6 * 20), 0x20C040FF);
    exporttest::Place(movie, 0, 1, 1, exporttest::Translate(0, height * 6));
    exporttest::Place(movie, 0, 2, 2, exporttest::Translate(40, 200));
    exporttest::Place(movie, 0, 3, 3, exporttest::Translate(width * 5, 60));
    for (int f = 1; f < frames; ++f) {
        exporttest::Move(movie, f, 2, exporttest::Translate(40 + 60 * f, 200));
        exporttest::Move(movie, f, 3, exporttest::Translate(width * 5, 60 + 40 * f));
    }
}

// The frame as the movie's rasteriser draws it, laid over the movie's background colour: blue, green,
// red, alpha 255, the picture's top row first, packed.
inline std::vector<uint8_t> Rendered(KTRenderer& movie, int frame) {
    movie.RenderFrame(frame, true);
    const KTMemoryDIB* bitmap = movie.GetBitmap();
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    const uint32_t bg = movie.GetBackgroundColor();
    const int back[3] = {int((bg >> 8) & 0xFF), int((bg >> 16) & 0xFF), int(bg >> 24)};
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = bitmap->GetScanLine(y);
        uint8_t* o = out.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, in += 4, o += 4) {
            // The rasteriser's pixels are premultiplied.
            for (int c = 0; c < 3; ++c)
                o[c] = uint8_t(std::min(255, in[c] + (back[c] * (255 - in[3]) + 127) / 255));
            o[3] = 255;
        }
    }
    return out;
}

// Decoded frames (packed blue, green, red, straight alpha) laid over the movie's background colour.
inline void OverBackground(std::vector<uint8_t>& frames, const KTRenderer& movie) {
    const uint32_t bg = movie.GetBackgroundColor();
    const int back[3] = {int((bg >> 8) & 0xFF), int((bg >> 16) & 0xFF), int(bg >> 24)};
    for (size_t i = 0; i + 3 < frames.size(); i += 4) {
        const int a = frames[i + 3];
        for (int c = 0; c < 3; ++c)
            frames[i + c] = uint8_t((frames[i + c] * a + back[c] * (255 - a) + 127) / 255);
        frames[i + 3] = 255;
    }
}

// The packed frame turned upside down.
inline std::vector<uint8_t> Flipped(const std::vector<uint8_t>& frame, int width, int height) {
    std::vector<uint8_t> out(frame.size());
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + size_t(height - 1 - y) * row, frame.data() + size_t(y) * row, row);
    return out;
}

// PSNR over blue, green and red of two packed 4-byte-per-pixel frames; 99 when equal.
inline double PsnrBGR(const uint8_t* a, const uint8_t* b, size_t pixels) {
    double squared = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double(a[4 * i + c]) - double(b[4 * i + c]);
            squared += d * d;
        }
    const double mse = squared / double(pixels * 3);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace videotest
