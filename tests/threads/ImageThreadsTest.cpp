// Image files read and written from eight threads at once, as render and preview workers do, each
// meeting formats no thread has used before. scripts/test also runs this under ThreadSanitizer, which
// reports any race inside or around the image library.

#include "movie/KTMemoryDIB.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 6;

void Paint(KTMemoryDIB& bitmap, int seed) {
    bitmap.Create(24, 16, 24);
    for (int y = 0; y < 16; ++y) {
        uint8_t* row = bitmap.GetScanLine(y);
        for (int x = 0; x < 24 * 3; ++x)
            row[x] = uint8_t(seed * 40 + x * 5 + y * 9);
    }
}

bool SamePixels(const KTMemoryDIB& a, const KTMemoryDIB& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() ||
        a.GetBitsPerPixel() != b.GetBitsPerPixel())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetScanLine(y), b.GetScanLine(y), size_t(a.GetWidth()) * 3) != 0)
            return false;
    return true;
}

} // namespace

TEST(ImageThreads, ReadsAndWritesFromEightThreads) {
    KTMemoryDIB::InitializeImageLibrary();
    const fs::path folder = fs::temp_directory_path() / ("kalvo-image-threads-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A file every thread reads; the lossless formats each thread writes and reads back are met first
    // by the workers.
    const std::string shared = (folder / "shared.png").string();
    KTMemoryDIB sharedPicture;
    Paint(sharedPicture, 7);
    ASSERT_TRUE(KTMemoryDIB::WriteImageFile(sharedPicture, shared.c_str(), "PNG", true, 90));
    const char* const formats[] = {"BMP", "TIFF", "PPM", "TGA", "PSD", "PNG"};

    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            KTMemoryDIB mine;
            Paint(mine, t);
            for (int round = 0; round < kRounds; ++round) {
                const char* format = formats[(t + round) % 6];
                const std::string path = (folder / ("t" + std::to_string(t) + "." + format)).string();
                int severity = 0;
                KTString reason, description;
                KTMemoryDIB back, other;
                if (!KTMemoryDIB::WriteImageFile(mine, path.c_str(), format, true, 90) ||
                    !back.ReadImageFile(path.c_str(), severity, reason, description) ||
                    !SamePixels(back, mine) ||
                    !other.ReadImageFile(shared.c_str(), severity, reason, description) ||
                    !SamePixels(other, sharedPicture))
                    ++failures;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
    fs::remove_all(folder);
}
