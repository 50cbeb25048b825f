#pragma once
// KTMemoryDIB: the raster image of the system (textures, rendered frames, bitmap fills, previews). A
// bottom-up device-independent bitmap: the first stored row is the bottom row of the picture, pixels are
// blue, green, red (and alpha for 32 bits). It may carry a float accumulation buffer for the ray tracer,
// is stored in archives as a compressed BMP block, and is read from and written to image files through
// the image library. KTBaseDIB is its small base.
//
// Threads: render workers may call SetPixelColor, the row and pixel readers and GetScanLine on one image
// at the same time as long as each writes only its own rows; creating, resizing, the accumulation buffer
// and its weight, the format flags and file I/O belong to one thread while no worker runs.

#include "foundation/KTObject.h"
#include "foundation/KTString.h"
#include "movie/KTColorRGBA.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CColor;
class CRGBAColor;
class CScanLine;

namespace Magick {
class Image;
}

// The 40-byte BITMAPINFOHEADER, read from and written to its little-endian byte layout.
struct KTBitmapInfoHeader {
    static constexpr uint32_t kSize = 40;

    uint32_t biSize = kSize;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;

    static KTBitmapInfoHeader Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

class KTBaseDIB : public KTObject {
public:
    int32_t GetBitsPerPixel() const { return m_bitsPerPixel; }
    uint8_t* GetBits() const { return m_bits; }
    // The BITMAPINFOHEADER bytes followed by the palette or bit masks.
    uint8_t* GetBitmapInfo() const { return m_header; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool IsValid() const { return m_bits != nullptr && m_header != nullptr; }

protected:
    int32_t m_bitsPerPixel = 0;
    uint8_t* m_bits = nullptr;
    uint8_t* m_header = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

class KTMemoryDIB : public KTBaseDIB {
    KT_DECLARE_SERIAL(KTMemoryDIB)

    // Format flags (the low 16 bits are stored).
    static constexpr uint32_t kFormatAlpha = 1;  // some pixel's alpha byte is below 255
    static constexpr uint32_t kFormatSmooth = 2; // filtered sampling when drawn as a bitmap fill
    // The colour bytes are already multiplied by the alpha (the rasteriser's frames); the image writers
    // divide it out, and the row blends composite such pixels by the over operator.
    static constexpr uint32_t kFormatPremultiplied = 4;
    // Largest pixel block made, in bytes.
    static constexpr int64_t kMaxImageBytes = 0x7FFFFFFF;

    KTMemoryDIB();
    KTMemoryDIB(const KTMemoryDIB& other);
    ~KTMemoryDIB() override;

    // Version 2: the 32-bit size of a compressed BMP block, then the block (size 0 for an empty bitmap).
    // Version 1 (older documents): width, height, depth, byte count and the raw pixels.
    void Serialize(KTArchive& ar) override;

    // Frees the current image and makes a zeroed one (depths 1, 4, 8, 16, 24, 32); with accumulate, also
    // the accumulation buffer. false when the size or depth is unusable or no pixel block could be had.
    virtual bool Create(int32_t width, int32_t height, int32_t bitsPerPixel, int accumulate = 0,
                        int horizontalDpi = 0, int verticalDpi = 0, const char* text = nullptr);
    // A new image of that size with the current depth.
    bool SetSize(int32_t width, int32_t height);
    // Drops the image (a borrowed one is only forgotten). The format flags stay.
    void FreeImage();

    // Uses the header and the pixels after its palette without copying (borrowed: never freed here).
    // available is the size of the block; false when the header is unusable or the pixels do not fit.
    // The header's image size is set to stride × height.
    bool AttachHeader(uint8_t* block, size_t available);
    // The same for a BMP file image: the header after the 14-byte file header.
    bool AttachFileBlock(uint8_t* block, size_t available);
    // Forgets a borrowed image.
    void DetachImage();

    // Copies pixels in place when both images have the same depth and size, else re-creates this image.
    KTMemoryDIB& operator=(const KTMemoryDIB& other);
    // As operator=, but the in-place copy only needs an equal image byte size.
    bool CopyFrom(const KTMemoryDIB& other);
    // Row i of other's pixel block becomes picture row i from the top (an upside-down copy).
    bool CopyFlippedFrom(const KTMemoryDIB& other, bool matchByteSize = false);

    // Rows: GetScanLine counts from the top of the picture, GetRowAddress from the start of the block.
    uint8_t* GetScanLine(int32_t row) const;
    uint8_t* GetRowAddress(int32_t row) const;
    int32_t GetStride() const { return m_stride; }
    uint32_t GetImageSize() const { return uint32_t(int64_t(m_stride) * m_height); }
    int32_t GetHeaderSize() const { return m_headerSize; }

    uint32_t GetFormatFlags() const { return m_formatFlags; }
    void SetFormatFlags(uint32_t flags) { m_formatFlags = flags; }
    bool HasAlpha() const { return (m_formatFlags & kFormatAlpha) != 0; }
    bool IsSmooth() const { return (m_formatFlags & kFormatSmooth) != 0; }
    bool IsPremultiplied() const { return (m_formatFlags & kFormatPremultiplied) != 0; }
    // The pixel word (blue, green, red, 0) put under transparent areas.
    uint32_t GetFillColor() const { return m_fillColor; }
    void SetFillColor(uint32_t color) { m_fillColor = color; }
    int GetHorizontalDpi() const { return m_horizontalDpi; }
    int GetVerticalDpi() const { return m_verticalDpi; }

    // One CRGBAColor per pixel, row-major from the top row; null without one.
    CRGBAColor* GetAccumulationBuffer() const { return m_accumulation; }
    float GetAccumulationWeight() const { return m_weight; }
    void SetAccumulationWeight(float weight) { m_weight = weight; }

    // Pixels. Rows count from the top unless said otherwise; out-of-range places answer 0 / false.
    // 32 bits: alpha << 24 | blue << 16 | green << 8 | red; 24 bits: the same without alpha.
    uint32_t GetPixel(int32_t row, int32_t column) const;
    // The 32-bit pixel at (x >> 16, y >> 16) in block-row order, coordinates clamped into the image.
    uint32_t* PixelAtFixed(int32_t y, int32_t x) const;
    // Writes channel × 255 truncated (callers clamp first); blends into the accumulation buffer first.
    bool SetPixelColor(int32_t row, int32_t column, const CColor& colour);
    // The scan line's colours from the pixels of columns first..last (inclusive, within the image).
    bool ReadRowColors(CScanLine& line, int32_t row, int32_t firstColumn, int32_t lastColumn) const;

    // Whole-image operations (32 bits unless said otherwise).
    bool UpdateAlphaFlag();
    bool SetAlpha(uint32_t value); // every alpha byte = value >> 24
    bool Fill(uint32_t value);     // every pixel = the pixel word
    bool Clear();                  // every byte 0, any depth
    // Pixels whose blue, green, red equal those of the colour word 0xRRGGBBAA get that alpha.
    bool SetAlphaForColor(uint32_t colorRGBA, uint8_t alpha);
    bool SetAlphaForColor(const KTColorRGBA& colour, uint8_t alpha) {
        return SetAlphaForColor(colour.GetWord(), alpha);
    }
    bool InvertAlpha();
    bool PremultiplyAlpha();
    // Marks a thumbnail: the first true channel becomes 128 + channel / 2, the two others their average.
    bool Tint(bool red, bool green, bool blue);
    // Every byte = weight × other + (1 − weight) × own (any depth, equal image byte size).
    bool Blend(const KTMemoryDIB& other, float weight);
    // Every pixel moved toward the colour by weight (24 or 32 bits).
    bool BlendColor(const CColor& colour, float weight);

    // Row operations: row from the top, columns x0 <= x < x1 (clipped to the image).
    bool FillRowSpan(uint32_t value, int32_t row, int32_t x0, int32_t x1);
    bool CopyRowFrom(const KTMemoryDIB& other, int32_t row);
    bool BlendRowFrom(const KTMemoryDIB& other, int32_t row, int32_t x0, int32_t x1);
    // Puts the colour word 0xRRGGBBAA behind the pixels; they all end opaque.
    bool FillRowBehind(uint32_t colorRGBA, int32_t row, int32_t x0, int32_t x1);
    bool FillRowBehind(const KTColorRGBA& colour, int32_t row, int32_t x0, int32_t x1) {
        return FillRowBehind(colour.GetWord(), row, x0, x1);
    }

    // Rectangles and sizes.
    // other's pixels at column x, block row y, clipped to this image (both 32 bits).
    bool CopyRectFrom(const KTMemoryDIB& other, int32_t x, int32_t y);
    // A new 32-bit bitmap filled with the fill colour holding this image at (x, block row y).
    KTMemoryDIB* CreatePaddedCopy(int32_t width, int32_t height, int32_t x, int32_t y) const;
    // Crops to the pixels with alpha != 0 plus a one-pixel border; false when nothing is visible (the
    // image is then freed). x, y: the offset of the kept area (columns, block rows).
    bool CropToContent(int32_t& x, int32_t& y);
    // A new bitmap of the same depth (24 or 32 bits) scaled to width × height (0 counts as 1).
    static KTMemoryDIB* ScaleBits(const uint8_t* header, const uint8_t* bits, int32_t width, int32_t height,
                                  uint32_t formatFlags);
    KTMemoryDIB* CreateScaledCopy(int32_t width, int32_t height) const;
    bool Resize(int32_t width, int32_t height);
    // Sides brought down to powers of two (capped at maxTextureSize when it is above 0). Answers this
    // bitmap itself when it already fits (scaled false), else a new scaled copy (scaled true).
    KTMemoryDIB* CreateTextureSizedCopy(bool& scaled, int32_t maxTextureSize = 0);

    // The BMP block: "BM" file header, then header, palette and pixels, raw or as one zlib stream.
    bool SaveToBMPBlob(bool compress, std::vector<uint8_t>& block) const;
    bool LoadFromBMPBlob(const uint8_t* block, size_t size);
    // A counted BMP block in an archive: the 32-bit byte count, then the block; a count of 0 for an empty
    // bitmap or one that cannot be saved. Reading takes the whole block (cause 3 when the data ends
    // first); a block that does not decode leaves the bitmap empty and the stream after it.
    void WriteBMPBlock(KTArchive& ar, bool compress) const;
    void ReadBMPBlock(KTArchive& ar);

    // Image files through the image library. On failure (severity 400 and above) the image is freed;
    // severity, reason and description report any problem, warnings included. Formats are recognised
    // from the data itself; names beginning with '|' or '@' are refused.
    bool ReadImageBlob(const void* data, size_t size, int& severity, KTString& reason, KTString& description);
    bool ReadImageFile(const char* path, int& severity, KTString& reason, KTString& description);
    bool ReadImageFileWithAlpha(const char* path, int& severity, KTString& reason, KTString& description);
    // 32 bits when the image has an alpha channel, else 24 bits; alpha bytes are opacity.
    bool FromMagickImage(Magick::Image& image);
    // A new image of the library (the caller deletes it); image row y is block row y. 32-bit pixels go
    // through the channel map "BGRA" (alpha bytes as alpha), or with opacity set "BGRO" (the bytes taken
    // as the library's opacity, 255 transparent); 24-bit pixels through "RGB". Null for an empty bitmap.
    Magick::Image* CreateMagickImage(bool opacity) const;
    // Initialises the image library once; the program calls it before any worker thread starts (the
    // reading and writing functions call it too). Safe to call from any thread, any number of times.
    static void InitializeImageLibrary();
    // Writes the bitmap in the named raster format ("PNG", "JPEG", "BMP", "TIFF", ...) with the quality;
    // alpha bytes are written as alpha. Block rows are written as they lie (right for frames drawn top row
    // first); flip writes the picture rows from the top instead, as for pictures read from files. The
    // file is written beside the target and renamed over it; false when nothing could be written.
    static bool WriteImageFile(const KTMemoryDIB& bitmap, const char* path, const char* format, bool flip,
                               int quality);
    // The bytes of such a file, in memory; false (bytes empty) when the bitmap cannot be encoded.
    static bool EncodeImage(const KTMemoryDIB& bitmap, const char* format, bool flip, int quality,
                            std::string& bytes);

private:
    bool CreateFromHeader(const uint8_t* header, uint32_t headerSize);
    void TakeOver(KTMemoryDIB& other);
    bool SameImage(const KTMemoryDIB& other) const;
    bool CopyImageFrom(const KTMemoryDIB& other, bool matchByteSize, bool flipped);
    bool ReadImage(const void* data, size_t size, bool addAlpha, const char* fallbackFormat, int& severity,
                   KTString& reason, KTString& description);
    bool ReadFile(const char* path, bool addAlpha, int& severity, KTString& reason, KTString& description);

    bool m_borrowed = false;
    int32_t m_horizontalDpi = 0;
    int32_t m_verticalDpi = 0;
    int32_t m_headerSize = 0;
    int32_t m_stride = 0;
    uint32_t m_formatFlags = 0;
    uint32_t m_fillColor = 0;
    bool m_accumulate = false;
    CRGBAColor* m_accumulation = nullptr;
    float m_weight = 1.0f;
};
