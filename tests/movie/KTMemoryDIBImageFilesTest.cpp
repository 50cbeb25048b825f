// Image files and blobs through the image library: alpha convention, round trips of every layout
// through PNG, JPEG, BMP and TIFF, damaged files and refused names.

#include "movie/KTMemoryDIB.h"

#include <Magick++.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void PutBig32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

void Chunk(Bytes& out, const char* type, const Bytes& data) {
    PutBig32(out, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBig32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A PNG of RGBA pixels (rows from the top, red, green, blue, alpha) written by hand, independent of the
// image library: alpha 255 is opaque there.
Bytes MakePng(int width, int height, const Bytes& rgba) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBig32(ihdr, uint32_t(width));
    PutBig32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA
    Chunk(png, "IHDR", ihdr);
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), rgba.begin() + y * width * 4, rgba.begin() + (y + 1) * width * 4);
    }
    uLongf size = compressBound(uLong(raw.size()));
    Bytes z(size);
    compress(z.data(), &size, raw.data(), uLong(raw.size()));
    z.resize(size);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

// A temporary folder removed at the end of the test.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("kalvo-dib-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string operator/(const char* name) const { return (path / name).string(); }
};

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A picture whose pixels vary smoothly (so that JPEG keeps them close), with alpha when 32-bit.
std::unique_ptr<KTMemoryDIB> Picture(int bits) {
    auto dib = std::make_unique<KTMemoryDIB>();
    EXPECT_TRUE(dib->Create(16, 8, bits));
    for (int y = 0; y < 8; ++y) {
        uint8_t* p = dib->GetScanLine(y);
        for (int x = 0; x < 16; ++x, p += bits / 8) {
            p[0] = uint8_t(x * 16);
            p[1] = uint8_t(y * 32);
            p[2] = uint8_t(128 + x * 4);
            if (bits == 32)
                p[3] = uint8_t(x < 4 ? 0 : x < 8 ? 128 : 255);
        }
    }
    dib->UpdateAlphaFlag();
    return dib;
}

// Largest difference of any colour byte of the picture rows, and of the alpha bytes when both have them.
int ColourDifference(const KTMemoryDIB& a, const KTMemoryDIB& b) {
    int worst = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x) {
            uint32_t p = a.GetPixel(y, x), q = b.GetPixel(y, x);
            for (int s = 0; s < 24; s += 8)
                worst = std::max(worst, std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF)));
        }
    return worst;
}

bool SameAlpha(const KTMemoryDIB& a, const KTMemoryDIB& b) {
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            if (a.GetPixel(y, x) >> 24 != b.GetPixel(y, x) >> 24)
                return false;
    return true;
}

} // namespace

TEST(KTMemoryDIBImageFiles, AlphaBytesAreOpacityAsInThePng) {
    // Top row: opaque red, transparent green; bottom row: half blue, opaque white.
    Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 255, 255, 255, 255};
    Bytes png = MakePng(2, 2, rgba);
    KTMemoryDIB dib;
    int severity = -1;
    KTString reason, description;
    ASSERT_TRUE(dib.ReadImageBlob(png.data(), png.size(), severity, reason, description)) << description;
    EXPECT_EQ(severity, 0);
    ASSERT_EQ(dib.GetBitsPerPixel(), 32);
    EXPECT_EQ(dib.GetPixel(0, 0), 0xFF0000FFu); // alpha 255, red
    EXPECT_EQ(dib.GetPixel(0, 1) >> 24, 0u);
    EXPECT_EQ(dib.GetPixel(1, 0), 0x80FF0000u); // alpha 128, blue
    EXPECT_EQ(dib.GetPixel(1, 1), 0xFFFFFFFFu);
    EXPECT_TRUE(dib.HasAlpha());

    // Written back (flipped to picture order) and read again: the same alpha bytes.
    TempDir dir;
    ASSERT_TRUE(KTMemoryDIB::WriteImageFile(dib, (dir / "a.png").c_str(), "png", true, 90));
    KTMemoryDIB back;
    ASSERT_TRUE(back.ReadImageFile((dir / "a.png").c_str(), severity, reason, description)) << description;
    EXPECT_EQ(back.GetPixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(back.GetPixel(1, 0), 0x80FF0000u);
    EXPECT_EQ(back.GetPixel(0, 1) >> 24, 0u);

    // The library's images: "BGRA" keeps alpha as alpha, "BGRO" takes the bytes as opacity.
    std::unique_ptr<Magick::Image> asAlpha(dib.CreateMagickImage(false));
    std::unique_ptr<Magick::Image> asOpacity(dib.CreateMagickImage(true));
    ASSERT_TRUE(asAlpha && asOpacity);
    uint8_t a[4], o[4];
    // Image row 0 is block row 0, the bottom of the picture: its first pixel is half blue.
    asAlpha->write(0, 0, 1, 1, "BGRA", Magick::CharPixel, a);
    asOpacity->write(0, 0, 1, 1, "BGRA", Magick::CharPixel, o);
    EXPECT_EQ(a[0], 255);
    EXPECT_EQ(a[3], 128);
    EXPECT_EQ(o[3], 127);
}

TEST(KTMemoryDIBImageFiles, EveryLayoutRoundTripsThroughTheCommonFormats) {
    TempDir dir;
    struct Case {
        const char* format;
        const char* file;
        int bits;
        int tolerance; // colour bytes
        int bitsBack;  // depth read back
    } cases[] = {
        {"PNG", "p24.png", 24, 0, 24},   {"PNG", "p32.png", 32, 0, 32},   {"BMP", "b24.bmp", 24, 0, 24},
        {"BMP", "b32.bmp", 32, 0, 32},   {"TIFF", "t24.tif", 24, 0, 24},  {"TIFF", "t32.tif", 32, 0, 32},
        {"JPEG", "j24.jpg", 24, 12, 24}, {"JPEG", "j32.jpg", 32, 12, 24},
        // Read back as more than one frame (the composite and its layer): the first one is kept.
        {"PSD", "s24.psd", 24, 0, 24},
    };
    for (const Case& k : cases) {
        auto dib = Picture(k.bits);
        std::string path = dir / k.file;
        ASSERT_TRUE(KTMemoryDIB::WriteImageFile(*dib, path.c_str(), k.format, true, 95)) << k.file;
        KTMemoryDIB back;
        int severity;
        KTString reason, description;
        ASSERT_TRUE(back.ReadImageFile(path.c_str(), severity, reason, description)) << k.file << description;
        EXPECT_LT(severity, 400);
        ASSERT_EQ(back.GetBitsPerPixel(), k.bitsBack) << k.file;
        ASSERT_EQ(back.GetWidth(), 16);
        ASSERT_EQ(back.GetHeight(), 8);
        EXPECT_LE(ColourDifference(*dib, back), k.tolerance) << k.file;
        if (k.bitsBack == 32) {
            EXPECT_TRUE(SameAlpha(*dib, back)) << k.file;
            EXPECT_TRUE(back.HasAlpha());
        }

        // The same bytes as a blob.
        Bytes bytes = ReadFile(path);
        KTMemoryDIB fromBlob;
        ASSERT_TRUE(fromBlob.ReadImageBlob(bytes.data(), bytes.size(), severity, reason, description))
            << k.file;
        EXPECT_EQ(ColourDifference(back, fromBlob), 0);
    }

    // Without flipping the block rows are written as they lie: the picture comes back upside down.
    auto dib = Picture(24);
    std::string path = dir / "raw.png";
    ASSERT_TRUE(KTMemoryDIB::WriteImageFile(*dib, path.c_str(), "PNG", false, 90));
    KTMemoryDIB back;
    int severity;
    KTString reason, description;
    ASSERT_TRUE(back.ReadImageFile(path.c_str(), severity, reason, description));
    EXPECT_EQ(back.GetPixel(0, 3), dib->GetPixel(7, 3));

    // Opaque pictures read with alpha get an alpha channel.
    ASSERT_TRUE(back.ReadImageFileWithAlpha(path.c_str(), severity, reason, description));
    EXPECT_EQ(back.GetBitsPerPixel(), 32);
    EXPECT_EQ(back.GetPixel(0, 0) >> 24, 255u);
    EXPECT_FALSE(back.HasAlpha());
}

TEST(KTMemoryDIBImageFiles, DamagedFilesFailWithTheLibrarysReason) {
    TempDir dir;
    auto dib = Picture(32);
    std::string good = dir / "good.png";
    ASSERT_TRUE(KTMemoryDIB::WriteImageFile(*dib, good.c_str(), "PNG", true, 90));
    Bytes png = ReadFile(good);
    Bytes truncated(png.begin(), png.begin() + long(png.size() / 2));
    Bytes corrupt = png;
    for (size_t i = 40; i < corrupt.size() - 12; i += 7)
        corrupt[i] ^= 0xA5;
    Bytes jpegHead = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    Bytes bmpLie = {'B', 'M', 0xFF, 0xFF, 0xFF, 0x7F, 0, 0,    0,    0, 54, 0, 0, 0,  40,
                    0,   0,   0,    0xFF, 0xFF, 0,    0, 0xFF, 0xFF, 0, 0,  1, 0, 32, 0};
    // A picture of 60000 × 60000 claimed by a 100-byte file.
    Bytes huge = MakePng(1, 1, {1, 2, 3, 4});
    huge[16] = huge[20] = 0;
    huge[17] = huge[21] = 0;
    huge[18] = huge[22] = 0xEA;
    huge[19] = huge[23] = 0x60;
    uint32_t crc = uint32_t(crc32(0, huge.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        huge[29 + i] = uint8_t(crc >> (24 - 8 * i));
    Bytes unknown = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    struct Case {
        const char* what;
        const Bytes* bytes;
    } cases[] = {{"truncated png", &truncated},   {"corrupt png", &corrupt},
                 {"jpeg header only", &jpegHead}, {"bmp header lying about its size", &bmpLie},
                 {"unknown format", &unknown},    {"png claiming 60000 x 60000", &huge}};
    for (const Case& k : cases) {
        std::string path = dir / "bad.png";
        WriteFile(path, *k.bytes);
        for (bool fromFile : {true, false}) {
            KTMemoryDIB target;
            ASSERT_TRUE(target.Create(2, 2, 32));
            int severity = 0;
            KTString reason, description;
            bool ok = fromFile ? target.ReadImageFile(path.c_str(), severity, reason, description)
                               : target.ReadImageBlob(k.bytes->data(), k.bytes->size(), severity, reason,
                                                      description);
            EXPECT_FALSE(ok) << k.what;
            EXPECT_GE(severity, 400) << k.what;
            EXPECT_GT(reason.GetLength(), 0) << k.what;
            EXPECT_FALSE(target.IsValid()) << k.what;
        }
    }
    KTMemoryDIB target;
    int severity;
    KTString reason, description;
    EXPECT_FALSE(target.ReadImageBlob(nullptr, 0, severity, reason, description));
    EXPECT_FALSE(target.ReadImageFile((dir / "missing.png").c_str(), severity, reason, description));
    EXPECT_GE(severity, 400);
}

TEST(KTMemoryDIBImageFiles, ACutShortJpegReadsWithTheLibrarysWarning) {
    TempDir dir;
    KTMemoryDIB picture;
    ASSERT_TRUE(picture.Create(256, 256, 24));
    for (int y = 0; y < 256; ++y) {
        uint8_t* p = picture.GetScanLine(y);
        for (int x = 0; x < 256; ++x, p += 3)
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y);
    }
    std::string good = dir / "good.jpg";
    ASSERT_TRUE(KTMemoryDIB::WriteImageFile(picture, good.c_str(), "JPEG", false, 90));
    Bytes jpeg = ReadFile(good);
    // Cut inside the scan data: the header and the first rows are whole.
    Bytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 2 / 3));
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file" : "blob");
        std::string path = dir / "cut.jpg";
        WriteFile(path, cut);
        KTMemoryDIB target;
        int severity = 0;
        KTString reason, description;
        const bool ok = fromFile ? target.ReadImageFile(path.c_str(), severity, reason, description)
                                 : target.ReadImageBlob(cut.data(), cut.size(), severity, reason, description);
        // Read, as the library reads it, and told: a warning with the library's reason.
        EXPECT_TRUE(ok);
        EXPECT_GT(severity, 0);
        EXPECT_LT(severity, 400);
        EXPECT_GT(reason.GetLength(), 0);
        EXPECT_NE(std::string(reason.GetString()).find("Premature end"), std::string::npos) << reason.GetString();
    }
}

TEST(KTMemoryDIBImageFiles, CommandAndListNamesAreRefused) {
    TempDir dir;
    const std::string marker = dir / "ran";
    const std::string command = "|touch " + marker;
    const std::string list = "@" + (dir / "list.txt");
    WriteFile(dir / "list.txt", Bytes{'x'});
    auto dib = Picture(24);
    for (const std::string& name : {command, list}) {
        KTMemoryDIB target;
        int severity = 0;
        KTString reason, description;
        EXPECT_FALSE(target.ReadImageFile(name.c_str(), severity, reason, description)) << name;
        EXPECT_GE(severity, 400);
        EXPECT_STREQ(reason, "File name refused");
        EXPECT_FALSE(target.ReadImageFileWithAlpha(name.c_str(), severity, reason, description));
        EXPECT_FALSE(KTMemoryDIB::WriteImageFile(*dib, name.c_str(), "PNG", false, 90)) << name;
    }
    EXPECT_FALSE(fs::exists(marker));

    // Format names are plain raster format names only.
    for (const char* format :
         std::initializer_list<const char*>{"", "png:x", "MSL", "SVG", "TXT", "EPHEMERAL", "PS", nullptr})
        EXPECT_FALSE(KTMemoryDIB::WriteImageFile(*dib, (dir / "f.out").c_str(), format, false, 90))
            << (format ? format : "null");
    EXPECT_FALSE(fs::exists(dir / "f.out"));
    KTMemoryDIB empty;
    EXPECT_FALSE(KTMemoryDIB::WriteImageFile(empty, (dir / "e.png").c_str(), "PNG", false, 90));
    EXPECT_EQ(empty.CreateMagickImage(false), nullptr);
}
