/*
 * Keeps a bitmap as two blocks, a header with its palette or masks and the pixel rows, and builds,
 * blends, crops, scales and stores it. Owned images come from Create, which the copying, scaling
 * and loading code calls; AttachHeader instead points into a caller's block and marks it borrowed,
 * so that FreeImage drops the pointers without deleting. Rows lie bottom first in memory:
 * GetScanLine counts from the top, GetRowAddress from the start of memory, and mixing them mirrors
 * the picture. Serialize stores a length and a BMP-like block whose part after the file header is
 * deflated.
 */
#include "movie/KTMemoryDIB.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "movie/CColor.h"
#include "movie/CScanLine.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

KT_IMPLEMENT_SERIAL(KTMemoryDIB, KTObject, KT_VERSIONABLE_SCHEMA | 2)

namespace {

// Two letters, a 32-bit size, two 16-bit words and a 32-bit pixel offset that counts from the
// first of these bytes.
constexpr uint32_t kFileHeaderSize = 14;

// Values are put together byte by byte, low byte first, so a block may start at an odd address and
// the host's byte order does not matter.
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

bool UsableDepth(int32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Bits are rounded up to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) >> 3 is
// 18, and masking gives 16 bytes, 15 of them used. The 64-bit types keep width * bits from
// overflowing for a 32-bit width.
int64_t StrideOf(int64_t width, int64_t bits) {
    return ((width * bits + 31) >> 3) & ~int64_t(3);
}

// Palette entries (or bit masks) that follow a header of that depth and compression.
uint32_t PaletteEntries(const KTBitmapInfoHeader& h) {
    // A zero count stands for the full table, so 8 bits give 256 entries. The stored count is
    // returned unchecked; AttachHeader therefore does its size sum in 64 bits.
    if (h.biBitCount <= 8)
        return h.biClrUsed != 0 ? h.biClrUsed : 1u << h.biBitCount;
    // Compression 3 means that three 32-bit channel masks follow the header, each as large as a
    // palette entry.
    if (h.biCompression == 3 && (h.biBitCount == 16 || h.biBitCount == 32))
        return 3;
    return h.biClrUsed;
}

// Float to byte: truncated toward zero, then the low 8 bits (defined for any value, NaN gives 0).
uint8_t LowByte(float value) {
    // NaN is the one value that differs from itself, and converting it to an integer would be
    // undefined.
    if (!(value == value))
        return 0;
    // Outside the int32_t range the conversion is undefined too, so such values give 0. Inside it
    // the value wraps: 300.0 gives 44 and -1.0 gives 255.
    if (value >= 2147483647.0f || value <= -2147483648.0f)
        return 0;
    return uint8_t(int32_t(value));
}

// Float to byte, truncated and limited to 0..255.
uint8_t ClampedByte(float value) {
    // Written as a negated test so that NaN fails the comparison and gives 0 as well.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return uint8_t(value);
}

// The copy avoids an aligned 32-bit write, because pixels in a borrowed block can start at an
// address that is not a multiple of 4. The word goes out in the host's byte order, unlike Put32.
void StoreWord(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Reads count bytes from the archive in pieces, so that a count larger than the data costs no more
// memory than the data holds; raises the end-of-file cause when the data ends early.
std::vector<uint8_t> ReadBytes(KTArchive& ar, uint32_t count) {
    std::vector<uint8_t> bytes;
    constexpr uint32_t kPiece = 1 << 20;
    while (bytes.size() < count) {
        size_t have = bytes.size();
        // The last piece is shorter than the others, so the vector ends at exactly count bytes.
        uint32_t n = uint32_t(std::min<size_t>(kPiece, count - have));
        bytes.resize(have + n);
        if (ar.Read(bytes.data() + have, n) != n)
            ThrowArchiveException(KTArchiveException::endOfFile);
    }
    return bytes;
}

} // namespace

// KTBitmapInfoHeader

KTBitmapInfoHeader KTBitmapInfoHeader::Read(const uint8_t* p) {
    // Fields are taken from fixed offsets up to byte 39, so the caller must already know that 40
    // bytes are present. Nothing is validated here; AttachHeader and LoadFromBMPBlob check the
    // values themselves.
    KTBitmapInfoHeader h;
    h.biSize = Get32(p);
    h.biWidth = int32_t(Get32(p + 4));
    h.biHeight = int32_t(Get32(p + 8));
    h.biPlanes = Get16(p + 12);
    h.biBitCount = Get16(p + 14);
    h.biCompression = Get32(p + 16);
    h.biSizeImage = Get32(p + 20);
    h.biXPelsPerMeter = int32_t(Get32(p + 24));
    h.biYPelsPerMeter = int32_t(Get32(p + 28));
    h.biClrUsed = Get32(p + 32);
    h.biClrImportant = Get32(p + 36);
    return h;
}

// Mirrors the offsets of Read and touches nothing after byte 39. CreateFromHeader depends on that:
// it rewrites the fields in a copied header without disturbing a longer header or the palette
// behind them.
void KTBitmapInfoHeader::Write(uint8_t* p) const {
    Put32(p, biSize);
    Put32(p + 4, uint32_t(biWidth));
    Put32(p + 8, uint32_t(biHeight));
    Put16(p + 12, biPlanes);
    Put16(p + 14, biBitCount);
    Put32(p + 16, biCompression);
    Put32(p + 20, biSizeImage);
    Put32(p + 24, uint32_t(biXPelsPerMeter));
    Put32(p + 28, uint32_t(biYPelsPerMeter));
    Put32(p + 32, biClrUsed);
    Put32(p + 36, biClrImportant);
}

// Creation and lifetime

KTMemoryDIB::KTMemoryDIB() = default;

KTMemoryDIB::KTMemoryDIB(const KTMemoryDIB& other) : KTBaseDIB() {
    // The assignment frees what the members point to, so it relies on their default values being
    // in place. A copy that cannot be allocated leaves the new bitmap empty.
    operator=(other);
}

KTMemoryDIB::~KTMemoryDIB() {
    FreeImage();
}

// Resets the image but not the format flags, fill colour or resolution. Callers lean on this:
// LoadFromBMPBlob sets the flags before the old image goes, and SetSize hands the old resolution
// to Create.
void KTMemoryDIB::FreeImage() {
    // Borrowed pointers lie inside somebody else's block and were not returned by new[], so they
    // must not reach delete[].
    if (!m_borrowed) {
        delete[] m_bits;
        delete[] m_header;
        delete[] m_accumulation;
    }
    m_borrowed = false;
    m_bits = nullptr;
    m_header = nullptr;
    m_accumulation = nullptr;
    m_accumulate = false;
    m_bitsPerPixel = 0;
    m_width = m_height = 0;
    m_headerSize = 0;
    m_stride = 0;
}

// The old image is released before the arguments are looked at, so a refused size or depth leaves
// the bitmap empty rather than unchanged.
bool KTMemoryDIB::Create(int32_t width, int32_t height, int32_t bitsPerPixel, int accumulate,
                         int horizontalDpi, int verticalDpi, const char*) {
    FreeImage();
    if (width <= 0 || height <= 0 || !UsableDepth(bitsPerPixel))
        return false;
    int64_t stride = StrideOf(width, bitsPerPixel);
    int64_t imageBytes = stride * height;
    if (imageBytes > kMaxImageBytes)
        return false;

    uint32_t entries = bitsPerPixel == 4 ? 16 : bitsPerPixel == 8 ? 256 : bitsPerPixel == 16 ? 3 : 0;
    uint32_t headerSize = KTBitmapInfoHeader::kSize + 4 * entries;
    // The trailing () zeroes the block, and nothrow turns a failed allocation into a null pointer.
    // The smart pointers free whatever did succeed when one of the others fails.
    std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[headerSize]());
    std::unique_ptr<uint8_t[]> bits(new (std::nothrow) uint8_t[size_t(imageBytes)]());
    std::unique_ptr<CRGBAColor[]> accumulation;
    if (accumulate)
        accumulation.reset(new (std::nothrow) CRGBAColor[size_t(width) * size_t(height)]);
    if (!header || !bits || (accumulate && !accumulation))
        return false;

    KTBitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = uint16_t(bitsPerPixel);
    h.biSizeImage = uint32_t(imageBytes);
    // There are about 39.37 inches in a metre: 96 dpi becomes 3779 after truncation.
    // CreateFromHeader adds 0.5 on the way back, so 3779 gives 96 again and not 95.
    h.biXPelsPerMeter = int32_t(float(horizontalDpi) * 39.3701f);
    h.biYPelsPerMeter = int32_t(float(verticalDpi) * 39.3701f);
    // For 16 bits this is 3, which lets PaletteEntries count the masks from biClrUsed when the
    // compression field is not 3.
    h.biClrUsed = entries;
    h.Write(header.get());
    uint8_t* palette = header.get() + KTBitmapInfoHeader::kSize;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t* q = palette + 4 * i; // blue, green, red, 0
        if (bitsPerPixel == 8) {
            // The index is split 3-3-2: red in the low three bits, green in the next three, blue
            // in the top two, each spread over 0..255. Index 77 has red 5, green 1 and blue 1,
            // giving 182, 36 and 85.
            q[2] = uint8_t((i & 7) * 255 / 7);
            q[1] = uint8_t(((i >> 3) & 7) * 255 / 7);
            q[0] = uint8_t(((i >> 6) & 3) * 85);
        } else if (bitsPerPixel == 4) {
            // Bits 0, 1 and 2 switch red, green and blue fully on. Bit 3 is not looked at, so
            // entries 8 to 15 repeat 0 to 7.
            q[2] = (i & 1) ? 255 : 0;
            q[1] = (i & 2) ? 255 : 0;
            q[0] = (i & 4) ? 255 : 0;
        }
    }
    if (bitsPerPixel == 16) {
        // Masks for red, green and blue with five bits each; the top bit of the pixel belongs to
        // none of them.
        Put32(palette, 0x7C00);
        Put32(palette + 4, 0x03E0);
        Put32(palette + 8, 0x001F);
    }

    // Ownership moves to the members after the last step that can fail, so the bitmap is either
    // empty or complete.
    m_header = header.release();
    m_bits = bits.release();
    m_accumulation = accumulation.release();
    m_accumulate = accumulate != 0;
    m_width = width;
    m_height = height;
    m_bitsPerPixel = bitsPerPixel;
    m_stride = int32_t(stride);
    m_headerSize = int32_t(headerSize);
    m_horizontalDpi = horizontalDpi;
    m_verticalDpi = verticalDpi;
    return true;
}

bool KTMemoryDIB::SetSize(int32_t width, int32_t height) {
    // The depth has to be read before Create, whose FreeImage sets it to 0. An empty bitmap gets
    // 32 bits. The new pixels are zero, since nothing is scaled here, and any accumulation buffer
    // is gone.
    int32_t bits = m_bitsPerPixel ? m_bitsPerPixel : 32;
    return Create(width, height, bits, 0, m_horizontalDpi, m_verticalDpi);
}

// Makes an image from a header block (header and palette) checked by the caller; the pixels are zero.
bool KTMemoryDIB::CreateFromHeader(const uint8_t* header, uint32_t headerSize) {
    // The block must not belong to this bitmap's own image: Create frees that image, and the block
    // is copied after that.
    KTBitmapInfoHeader h = KTBitmapInfoHeader::Read(header);
    if (!Create(h.biWidth, h.biHeight, h.biBitCount))
        return false;
    // Create made a header with a default palette. The source's block replaces it so that its
    // palette, its compression field and any extra header bytes are kept.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[headerSize]);
    if (!copy) {
        FreeImage();
        return false;
    }
    std::memcpy(copy.get(), header, headerSize);
    // The stored size is not relied on; it is replaced with the number of bytes really allocated.
    h.biSizeImage = GetImageSize();
    h.Write(copy.get());
    delete[] m_header;
    m_header = copy.release();
    m_headerSize = int32_t(headerSize);
    m_horizontalDpi = int32_t(float(h.biXPelsPerMeter) / 39.3701f + 0.5f);
    m_verticalDpi = int32_t(float(h.biYPelsPerMeter) / 39.3701f + 0.5f);
    return true;
}

// Uses the caller's memory directly, so the block must outlive the attachment or DetachImage must
// end it. The tests come before FreeImage, so a refused block leaves the present image as it was.
// Flags, fill colour and resolution keep their former values.
bool KTMemoryDIB::AttachHeader(uint8_t* block, size_t available) {
    if (block == nullptr || available < KTBitmapInfoHeader::kSize)
        return false;
    KTBitmapInfoHeader h = KTBitmapInfoHeader::Read(block);
    if (h.biSize < KTBitmapInfoHeader::kSize || h.biSize > available || h.biWidth <= 0 || h.biHeight <= 0 ||
        !UsableDepth(h.biBitCount) || (h.biCompression != 0 && h.biCompression != 3))
        return false;
    // A palette count near the 32-bit limit times 4 would wrap in 32 bits and make a huge header
    // look small.
    uint64_t headerSize = uint64_t(h.biSize) + 4 * uint64_t(PaletteEntries(h));
    int64_t stride = StrideOf(h.biWidth, h.biBitCount);
    uint64_t imageBytes = uint64_t(stride) * uint64_t(h.biHeight);
    // The order matters: headerSize must be known not to exceed available before the unsigned
    // subtraction, which would otherwise wrap to a very large number.
    if (imageBytes > uint64_t(kMaxImageBytes) || headerSize > available ||
        imageBytes > available - headerSize)
        return false;
    FreeImage();
    h.biSizeImage = uint32_t(imageBytes);
    // This writes into the caller's block, so the memory has to be writable even if the image is
    // merely looked at.
    Put32(block + 20, h.biSizeImage);
    m_header = block;
    m_bits = block + headerSize;
    m_borrowed = true;
    m_width = h.biWidth;
    m_height = h.biHeight;
    m_bitsPerPixel = h.biBitCount;
    m_stride = int32_t(stride);
    m_headerSize = int32_t(headerSize);
    return true;
}

bool KTMemoryDIB::AttachFileBlock(uint8_t* block, size_t available) {
    if (block == nullptr || available < kFileHeaderSize || block[0] != 'B' || block[1] != 'M')
        return false;
    // The stored pixel offset and flags are not read; AttachHeader works out where the pixels
    // start from the header size and palette.
    return AttachHeader(block + kFileHeaderSize, available - kFileHeaderSize);
}

// An owned image is left alone, so the call does no harm when it is not known which kind the
// bitmap holds.
void KTMemoryDIB::DetachImage() {
    if (m_borrowed)
        FreeImage();
}

// Hands other's image over to this bitmap (other ends empty).
void KTMemoryDIB::TakeOver(KTMemoryDIB& other) {
    // Must not be called with this bitmap itself, because the image would be freed before its
    // pointers are copied. Flags and fill colour are overwritten, so callers wanting to keep
    // theirs save them first; the resolution fields stay as they are.
    FreeImage();
    m_borrowed = other.m_borrowed;
    m_bits = other.m_bits;
    m_header = other.m_header;
    m_accumulation = other.m_accumulation;
    m_accumulate = other.m_accumulate;
    m_bitsPerPixel = other.m_bitsPerPixel;
    m_width = other.m_width;
    m_height = other.m_height;
    m_headerSize = other.m_headerSize;
    m_stride = other.m_stride;
    m_formatFlags = other.m_formatFlags;
    m_fillColor = other.m_fillColor;
    other.m_borrowed = true; // forgotten, not freed
    // Besides clearing the pointers, this sets m_borrowed back to false, so other can be given a
    // new image.
    other.FreeImage();
}

// Compares depth and dimensions, not pixels: it tells whether the existing buffer can take the
// other's rows without a new allocation.
bool KTMemoryDIB::SameImage(const KTMemoryDIB& other) const {
    return m_bitsPerPixel == other.m_bitsPerPixel && m_width == other.m_width && m_height == other.m_height;
}

// Common core of assignment, CopyFrom and CopyFlippedFrom. With matchByteSize, equal byte counts
// are enough to reuse the buffer: a 100 × 50 image copied into a 50 × 100 one of 32 bits fits its
// 20000 bytes, and the target keeps its own width and height.
bool KTMemoryDIB::CopyImageFrom(const KTMemoryDIB& other, bool matchByteSize, bool flipped) {
    if (this == &other && !flipped)
        return true;
    bool inPlace = IsValid() && other.IsValid() &&
                   (matchByteSize ? GetImageSize() == other.GetImageSize() : SameImage(other));
    if (this == &other) {
        // Flipping onto itself: go through a copy.
        KTMemoryDIB copy(other);
        // The second call sees two different objects and so passes this branch by; the recursion
        // is one level deep.
        return CopyImageFrom(copy, matchByteSize, true);
    }
    if (inPlace) {
        // The existing buffers, header and palette stay in use; the flags are taken over whole
        // here, while the other branch takes just two of them.
        m_fillColor = other.m_fillColor;
        m_formatFlags = other.m_formatFlags;
    } else {
        // Done before the other image is tested, so copying an empty bitmap empties this one and
        // returns false.
        FreeImage();
        if (!other.IsValid())
            return false;
        if (!Create(other.m_width, other.m_height, other.m_bitsPerPixel))
            return false;
        // Create always lays out its own default header, while a loaded image may have a longer
        // header or a shorter palette. Entries are copied when the sizes agree; otherwise Create's
        // defaults stay.
        if (other.m_headerSize == m_headerSize)
            std::memcpy(m_header + KTBitmapInfoHeader::kSize, other.m_header + KTBitmapInfoHeader::kSize,
                        size_t(m_headerSize) - KTBitmapInfoHeader::kSize);
        m_fillColor = other.m_fillColor;
        // The alpha flag makes sense for 32 bits, and FreeImage left this bitmap's old flags in
        // place, so it has to be cleared explicitly as well as set.
        if (m_bitsPerPixel == 32 && other.HasAlpha())
            m_formatFlags |= kFormatAlpha;
        else
            m_formatFlags &= ~kFormatAlpha;
        // The pixel convention goes with the pixels.
        m_formatFlags = (m_formatFlags & ~kFormatPremultiplied) | (other.m_formatFlags & kFormatPremultiplied);
    }
    if (!flipped) {
        std::memcpy(m_bits, other.m_bits, GetImageSize());
        return true;
    }
    int32_t rows = std::min(m_height, other.m_height);
    size_t rowBytes = size_t(std::min(m_stride, other.m_stride));
    // One side counts from the top and the other from the start of memory, which turns the image
    // over: with 3 rows, memory rows 0, 1, 2 land in 2, 1, 0. The smaller row count and stride
    // apply when only the byte sizes matched.
    for (int32_t i = 0; i < rows; ++i)
        std::memcpy(GetScanLine(i), other.GetRowAddress(i), rowBytes);
    return true;
}

KTMemoryDIB& KTMemoryDIB::operator=(const KTMemoryDIB& other) {
    // The result is dropped, so a failed copy shows only in the bitmap being empty.
    CopyImageFrom(other, false, false);
    return *this;
}

bool KTMemoryDIB::CopyFrom(const KTMemoryDIB& other) {
    return CopyImageFrom(other, true, false);
}

bool KTMemoryDIB::CopyFlippedFrom(const KTMemoryDIB& other, bool matchByteSize) {
    return CopyImageFrom(other, matchByteSize, true);
}

// Pixel access

uint8_t* KTMemoryDIB::GetScanLine(int32_t row) const {
    if (!IsValid() || row < 0 || row >= m_height)
        return nullptr;
    // The top row is the last in memory: with 3 rows of 16 bytes, row 0 starts at byte 32 and row
    // 2 at byte 0.
    return m_bits + size_t(m_stride) * size_t(m_height - 1 - row);
}

uint8_t* KTMemoryDIB::GetRowAddress(int32_t row) const {
    if (!IsValid() || row < 0 || row >= m_height)
        return nullptr;
    return m_bits + size_t(m_stride) * size_t(row);
}

uint32_t KTMemoryDIB::GetPixel(int32_t row, int32_t column) const {
    if ((m_bitsPerPixel != 24 && m_bitsPerPixel != 32) || column < 0 || column >= m_width)
        return 0;
    const uint8_t* p = GetScanLine(row);
    if (p == nullptr)
        return 0;
    p += size_t(column) * size_t(m_bitsPerPixel / 8);
    // Pixels lie as blue, green, red, alpha, but red ends up in the low byte here: bytes 10 20 30
    // FF (hex) give FF102030. This is not the word that Fill stores. A return of 0 can also mean a
    // position outside the image or another depth.
    uint32_t value = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    if (m_bitsPerPixel == 32)
        value |= uint32_t(p[3]) << 24;
    return value;
}

uint32_t* KTMemoryDIB::PixelAtFixed(int32_t y, int32_t x) const {
    if (!IsValid() || m_bitsPerPixel != 32)
        return nullptr;
    // Coordinates have 16 fraction bits, which are cut off: 0x28000 is 2.5 and selects column 2.
    // Positions outside are moved to the nearest edge pixel. The row counts in memory order, so y
    // = 0 is the bottom row, unlike in GetPixel.
    int32_t column = std::clamp(x >> 16, 0, m_width - 1);
    int32_t row = std::clamp(y >> 16, 0, m_height - 1);
    return reinterpret_cast<uint32_t*>(m_bits + size_t(m_stride) * size_t(row) + size_t(column) * 4);
}

bool KTMemoryDIB::SetPixelColor(int32_t row, int32_t column, const CColor& colour) {
    if ((m_bitsPerPixel != 24 && m_bitsPerPixel != 32) || column < 0 || column >= m_width)
        return false;
    uint8_t* p = GetScanLine(row);
    if (p == nullptr)
        return false;
    CRGBAColor c;
    c.SetFromColor(colour);
    if (m_accumulation) {
        CRGBAColor& e = m_accumulation[size_t(column) + size_t(row) * size_t(m_width)];
        // A running average per pixel: with a weight of 0.25, a stored 1.0 and a new 0.0 give
        // 0.75. The floats are kept in the buffer, so rounding to bytes does not pile up over many
        // calls. The buffer is indexed by the row counted from the top.
        float keep = 1.0f - m_weight;
        e.m_red = e.m_red * keep + c.m_red * m_weight;
        e.m_green = e.m_green * keep + c.m_green * m_weight;
        e.m_blue = e.m_blue * keep + c.m_blue * m_weight;
        e.m_alpha = e.m_alpha * keep + c.m_alpha * m_weight;
        c = e;
    }
    p += size_t(column) * size_t(m_bitsPerPixel / 8);
    // LowByte wraps instead of limiting: a component of 1.01 becomes 257 and is stored as 1.
    p[0] = LowByte(c.m_blue * 255.0f);
    p[1] = LowByte(c.m_green * 255.0f);
    p[2] = LowByte(c.m_red * 255.0f);
    if (m_bitsPerPixel == 32)
        p[3] = LowByte(c.m_alpha * 255.0f);
    return true;
}

bool KTMemoryDIB::ReadRowColors(CScanLine& line, int32_t row, int32_t firstColumn, int32_t lastColumn) const {
    if (m_bitsPerPixel != 24 && m_bitsPerPixel != 32)
        return false;
    const uint8_t* p = GetScanLine(row);
    if (p == nullptr || firstColumn < 0)
        return false;
    int64_t last = std::min<int64_t>(lastColumn, m_width - 1);
    // Limited by the image and by the line's capacity. The colour of firstColumn goes to entry 0,
    // entries past the count are not touched, and an empty range still returns true.
    int64_t count = std::min<int64_t>(last - firstColumn + 1, line.GetWidth());
    CColor* colours = line.GetColors();
    int bytes = m_bitsPerPixel / 8;
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* q = p + size_t(firstColumn + i) * size_t(bytes);
        if (bytes == 4)
            colours[i].SetBytes(q[2], q[1], q[0], q[3]);
        else
            colours[i].SetCOLORREF(uint32_t(q[2]) | uint32_t(q[1]) << 8 | uint32_t(q[0]) << 16);
    }
    return true;
}

// Whole-image operations

bool KTMemoryDIB::UpdateAlphaFlag() {
    m_formatFlags &= ~kFormatAlpha;
    if (!IsValid() || m_bitsPerPixel != 32)
        return false;
    for (int32_t y = 0; y < m_height; ++y) {
        const uint8_t* p = GetRowAddress(y);
        for (int32_t x = 0; x < m_width; ++x)
            if (p[4 * x + 3] < 255) {
                m_formatFlags |= kFormatAlpha;
                return true;
            }
    }
    return true;
}

namespace {

// Calls f(pixel) for every 32-bit pixel of the image.
template <class F> void ForEachPixel32(const KTMemoryDIB& dib, F f) {
    // Expects a valid 32-bit image, which callers check first. Rows are visited in memory order,
    // which suits operations that treat pixels independently of position.
    for (int32_t y = 0; y < dib.GetHeight(); ++y) {
        uint8_t* p = dib.GetRowAddress(y);
        for (int32_t x = 0; x < dib.GetWidth(); ++x, p += 4)
            f(p);
    }
}

} // namespace

bool KTMemoryDIB::SetAlpha(uint32_t value) {
    if (!IsValid() || m_bitsPerPixel != 32)
        return false;
    // The argument is a whole pixel word of which the top byte alone counts: 0x80FFFFFF sets alpha
    // 128. The alpha flag does not follow; UpdateAlphaFlag brings it in line.
    uint8_t alpha = uint8_t(value >> 24);
    ForEachPixel32(*this, [alpha](uint8_t* p) { p[3] = alpha; });
    return true;
}

bool KTMemoryDIB::Fill(uint32_t value) {
    if (!IsValid() || m_bitsPerPixel != 32)
        return false;
    // The word is stored as it is, so on a little-endian machine blue is the low byte and alpha
    // the top one.
    ForEachPixel32(*this, [value](uint8_t* p) { StoreWord(p, value); });
    return true;
}

bool KTMemoryDIB::Clear() {
    if (!IsValid())
        return false;
    std::memset(m_bits, 0, GetImageSize());
    return true;
}

bool KTMemoryDIB::SetAlphaForColor(uint32_t colorRGBA, uint8_t alpha) {
    if (!IsValid() || m_bitsPerPixel != 32)
        return false;
    // Here red is in the top byte and the low byte is ignored, a different order from the word
    // given to Fill.
    uint8_t r = uint8_t(colorRGBA >> 24), g = uint8_t(colorRGBA >> 16), b = uint8_t(colorRGBA >> 8);
    ForEachPixel32(*this, [=](uint8_t* p) {
        if (p[0] == b && p[1] == g && p[2] == r)
            p[3] = alpha;
    });
    return true;
}

bool KTMemoryDIB::InvertAlpha() {
    if (!IsValid() || m_bitsPerPixel != 32)
        return false;
    ForEachPixel32(*this, [](uint8_t* p) { p[3] = uint8_t(255 - p[3]); });
    return true;
}

bool KTMemoryDIB::PremultiplyAlpha() {
    if (!IsValid() || m_bitsPerPixel != 32)
        return false;
    ForEachPixel32(*this, [](uint8_t* p) {
        unsigned a = p[3];
        // Opaque pixels are skipped because the shift divides by 256, not 255: 255 * 255 >> 8 is
        // 254 and would darken them. For others, 200 at alpha 128 becomes 100. Calling this twice
        // multiplies twice, and the premultiplied flag is not changed here.
        if (a != 255) {
            p[0] = uint8_t(p[0] * a >> 8);
            p[1] = uint8_t(p[1] * a >> 8);
            p[2] = uint8_t(p[2] * a >> 8);
        }
    });
    return true;
}

bool KTMemoryDIB::Tint(bool red, bool green, bool blue) {
    if (!IsValid() || m_bitsPerPixel != 32)
        return false;
    // Byte index of the chosen channel and of the two others.
    int chosen = red ? 2 : green ? 1 : blue ? 0 : -1;
    if (chosen < 0)
        return false;
    // These pick the two remaining indices of 0, 1 and 2. If several arguments are true, red wins
    // over green and green over blue.
    int o1 = chosen == 0 ? 1 : 0;
    int o2 = chosen == 2 ? 1 : 2;
    ForEachPixel32(*this, [=](uint8_t* p) {
        if (p[3] == 0)
            return;
        // The chosen channel moves to the upper half and the others become grey: red 100, green
        // 80, blue 40 tinted red give 178, 60, 60. Fully transparent pixels keep their colour.
        p[chosen] = uint8_t(128 + p[chosen] / 2);
        uint8_t average = uint8_t((p[o1] + p[o2]) / 2);
        p[o1] = p[o2] = average;
    });
    return true;
}

bool KTMemoryDIB::Blend(const KTMemoryDIB& other, float weight) {
    if (!IsValid() || !other.IsValid() || GetImageSize() != other.GetImageSize())
        return false;
    float keep = 1.0f - weight;
    size_t n = GetImageSize();
    // Works on bytes without regard to pixels, so equal byte sizes suffice and alpha is mixed like
    // a colour: weight 0.25 with 200 over 100 gives 125. Weights outside 0..1 are caught by
    // ClampedByte.
    for (size_t i = 0; i < n; ++i)
        m_bits[i] = ClampedByte(weight * float(other.m_bits[i]) + keep * float(m_bits[i]));
    if (m_bitsPerPixel == 32 && (HasAlpha() || other.HasAlpha()))
        m_formatFlags |= kFormatAlpha;
    else
        m_formatFlags &= ~kFormatAlpha;
    return true;
}

bool KTMemoryDIB::BlendColor(const CColor& colour, float weight) {
    if (!IsValid() || (m_bitsPerPixel != 24 && m_bitsPerPixel != 32))
        return false;
    int bytes = m_bitsPerPixel / 8;
    float keep = 1.0f - weight;
    // The colour's share is worked out once, in the byte order of a pixel. The last entry turns
    // transparency into alpha and is not reached for 24 bits.
    const float target[4] = {weight * 255.0f * colour.m_blue, weight * 255.0f * colour.m_green,
                             weight * 255.0f * colour.m_red,
                             weight * 255.0f * (1.0f - colour.m_transparency)};
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* p = GetRowAddress(y);
        for (int32_t x = 0; x < m_width; ++x, p += bytes)
            for (int i = 0; i < bytes; ++i)
                p[i] = ClampedByte(target[i] + keep * float(p[i]));
    }
    // The small tolerance lets a colour whose transparency is a mere rounding error count as
    // opaque.
    if (m_bitsPerPixel == 32 && (1.0f - colour.m_transparency < 0.99999f || HasAlpha()))
        m_formatFlags |= kFormatAlpha;
    else
        m_formatFlags &= ~kFormatAlpha;
    return true;
}

// Row operations

namespace {

// Clips x0..x1 to 0..width; false when nothing is left.
bool ClipSpan(int32_t width, int32_t& x0, int32_t& x1) {
    // The end is exclusive and both arguments are changed in place, so callers loop over the
    // clipped values directly.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    return x0 < x1;
}

} // namespace

bool KTMemoryDIB::FillRowSpan(uint32_t value, int32_t row, int32_t x0, int32_t x1) {
    uint8_t* p = m_bitsPerPixel == 32 ? GetScanLine(row) : nullptr;
    if (p == nullptr)
        return false;
    // A span that lies wholly outside is not an error; false is kept for a missing row or another
    // depth.
    if (ClipSpan(m_width, x0, x1))
        for (int32_t x = x0; x < x1; ++x)
            StoreWord(p + 4 * size_t(x), value);
    return true;
}

bool KTMemoryDIB::CopyRowFrom(const KTMemoryDIB& other, int32_t row) {
    // Equal total size and equal stride imply equal height, so the same row number exists in both
    // images and a whole stride can be copied.
    if (!IsValid() || !other.IsValid() || GetImageSize() != other.GetImageSize() ||
        m_stride != other.m_stride)
        return false;
    uint8_t* p = GetScanLine(row);
    const uint8_t* q = other.GetScanLine(row);
    if (p == nullptr || q == nullptr)
        return false;
    std::memcpy(p, q, size_t(m_stride));
    return true;
}

// Premultiplied "top over below" of one channel: top + below × (255 − alpha) / 255, rounded.
static uint8_t OverChannel(unsigned top, unsigned below, unsigned alpha) {
    // Adding 127 rounds the division: top 100, below 200 and alpha 128 give 100 + (25400 + 127) /
    // 255 = 200. The limit matters when a channel is larger than its alpha allows.
    return uint8_t(std::min(255u, top + (below * (255 - alpha) + 127) / 255));
}

bool KTMemoryDIB::BlendRowFrom(const KTMemoryDIB& other, int32_t row, int32_t x0, int32_t x1) {
    if (m_bitsPerPixel != 32 || other.m_bitsPerPixel != 32)
        return false;
    uint8_t* p = GetScanLine(row);
    const uint8_t* q = other.GetScanLine(row);
    if (p == nullptr || q == nullptr)
        return false;
    // Row numbers count from each image's own top, so the two may differ in height; the narrower
    // width bounds the span.
    if (!ClipSpan(std::min(m_width, other.m_width), x0, x1))
        return true;
    // Both rows hold premultiplied pixels: other's is laid over this one.
    for (int32_t x = x0; x < x1; ++x) {
        uint8_t* d = p + 4 * size_t(x);
        const uint8_t* s = q + 4 * size_t(x);
        unsigned a = s[3];
        if (a == 255) {
            std::memcpy(d, s, 4);
        } else if (a != 0 || s[0] || s[1] || s[2]) {
            // Alpha takes part in the loop like the colours. A pixel with alpha 0 but some colour
            // also comes here and is simply added to what lies below.
            for (int i = 0; i < 4; ++i)
                d[i] = OverChannel(s[i], d[i], a);
        }
    }
    return true;
}

bool KTMemoryDIB::FillRowBehind(uint32_t colorRGBA, int32_t row, int32_t x0, int32_t x1) {
    uint8_t* p = m_bitsPerPixel == 32 ? GetScanLine(row) : nullptr;
    if (p == nullptr)
        return false;
    if (!ClipSpan(m_width, x0, x1))
        return true;
    // The pixels are premultiplied: each is laid over the opaque colour.
    const unsigned colour[3] = {(colorRGBA >> 8) & 0xFF, (colorRGBA >> 16) & 0xFF, colorRGBA >> 24};
    for (int32_t x = x0; x < x1; ++x) {
        uint8_t* d = p + 4 * size_t(x);
        unsigned a = d[3];
        // For a fully transparent pixel any leftover colour is replaced, not added, in contrast to
        // BlendRowFrom.
        if (a == 0) {
            for (int i = 0; i < 3; ++i)
                d[i] = uint8_t(colour[i]);
        } else if (a != 255) {
            for (int i = 0; i < 3; ++i)
                d[i] = OverChannel(d[i], colour[i], a);
        }
        d[3] = 255;
    }
    return true;
}

// Rectangles and sizes

bool KTMemoryDIB::CopyRectFrom(const KTMemoryDIB& other, int32_t x, int32_t y) {
    if (!IsValid() || !other.IsValid() || m_bitsPerPixel != 32 || other.m_bitsPerPixel != 32)
        return false;
    // In 64 bits, since x plus the width can pass the 32-bit range. With x = -3 and a 10 pixel
    // wide source, columns 0 to 6 are written from source columns 3 to 9.
    int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + other.m_width, m_width);
    int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t(y) + other.m_height, m_height);
    if (x0 >= x1 || y0 >= y1)
        return true;
    // Both sides use memory order, so y counts from the bottom row upwards.
    for (int64_t row = y0; row < y1; ++row)
        std::memcpy(GetRowAddress(int32_t(row)) + 4 * x0,
                    other.GetRowAddress(int32_t(row - y)) + 4 * (x0 - x), size_t(x1 - x0) * 4);
    return true;
}

KTMemoryDIB* KTMemoryDIB::CreatePaddedCopy(int32_t width, int32_t height, int32_t x, int32_t y) const {
    if (!IsValid() || m_bitsPerPixel != 32)
        return nullptr;
    std::unique_ptr<KTMemoryDIB> copy(new KTMemoryDIB);
    if (!copy->Create(width, height, 32))
        return nullptr;
    // The border is filled before the picture is laid in. After CropToContent, the fill colour is
    // the average of the transparent pixels, so padding with the returned position restores a
    // matching surround. The caller owns the result.
    copy->Fill(m_fillColor);
    copy->CopyRectFrom(*this, x, y);
    copy->m_fillColor = m_fillColor;
    copy->m_formatFlags = m_formatFlags;
    return copy.release();
}

bool KTMemoryDIB::CropToContent(int32_t& x, int32_t& y) {
    x = y = 0;
    if (!IsValid() || m_bitsPerPixel != 32)
        return false;
    // The box starts inverted, so the first pixel with alpha above 0 sets all four sides; xmax
    // still being -1 afterwards means there was none, and the image is then freed.
    int32_t xmin = m_width, xmax = -1, ymin = m_height, ymax = -1;
    uint64_t sum[3] = {0, 0, 0}, clear = 0;
    for (int32_t row = 0; row < m_height; ++row) {
        const uint8_t* p = GetRowAddress(row);
        for (int32_t col = 0; col < m_width; ++col, p += 4) {
            if (p[3] == 0) {
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
                ++clear;
                continue;
            }
            xmin = std::min(xmin, col);
            xmax = std::max(xmax, col);
            ymin = std::min(ymin, row);
            ymax = std::max(ymax, row);
        }
    }
    if (xmax < 0) {
        FreeImage();
        return false;
    }
    // The average colour of the fully transparent pixels, with alpha 0 and blue in the low byte.
    // Testing the count avoids dividing by zero when there are none.
    m_fillColor = clear == 0 ? 0
                             : uint32_t(sum[0] / clear) | uint32_t(sum[1] / clear) << 8 |
                                   uint32_t(sum[2] / clear) << 16;
    // One pixel of margin is kept where the image has it: content in columns 10 to 19 of 64 gives
    // 9 to 20, a width of 12.
    xmin = std::max(xmin - 1, 0);
    ymin = std::max(ymin - 1, 0);
    xmax = std::min(xmax + 1, m_width - 1);
    ymax = std::min(ymax + 1, m_height - 1);
    int32_t w = xmax - xmin + 1, h = ymax - ymin + 1;
    if (w == m_width && h == m_height)
        return true;
    KTMemoryDIB part;
    if (!part.Create(w, h, 32))
        return false;
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(part.GetRowAddress(row), GetRowAddress(ymin + row) + 4 * size_t(xmin), 4 * size_t(w));
    // TakeOver replaces both values with those of part, so they are saved first. The alpha flag is
    // certain to be right: a side that was cut keeps a margin that held only transparent pixels.
    uint32_t fill = m_fillColor;
    uint32_t flags = m_formatFlags | kFormatAlpha;
    TakeOver(part);
    m_fillColor = fill;
    m_formatFlags = flags;
    // Set just when something was cut off; otherwise they remain 0. y counts in memory order, as
    // CopyRectFrom expects it.
    x = xmin;
    y = ymin;
    return true;
}

// Takes bare pointers, so the caller must make sure that bits holds every row the header
// describes. Row order is kept as stored. Sizes below 1 are raised to 1, and the caller owns the
// result.
KTMemoryDIB* KTMemoryDIB::ScaleBits(const uint8_t* header, const uint8_t* bits, int32_t width, int32_t height,
                                    uint32_t formatFlags) {
    if (header == nullptr || bits == nullptr)
        return nullptr;
    KTBitmapInfoHeader h = KTBitmapInfoHeader::Read(header);
    if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth <= 0 || h.biHeight <= 0)
        return nullptr;
    width = std::max(width, 1);
    height = std::max(height, 1);
    std::unique_ptr<KTMemoryDIB> dib(new KTMemoryDIB);
    if (!dib->Create(width, height, h.biBitCount))
        return nullptr;
    dib->m_formatFlags = formatFlags;

    const int n = h.biBitCount / 8;
    const int32_t sw = h.biWidth, sh = h.biHeight;
    const size_t sstride = size_t(StrideOf(sw, h.biBitCount));
    auto src = [&](int32_t row) { return bits + sstride * size_t(row); };

    // An exact halving needs integers alone: each target byte is the mean of four, cut off, so 10,
    // 11, 12 and 14 give 47 >> 2 = 11.
    if (sw == 2 * width && sh == 2 * height) {
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* a = src(2 * y);
            const uint8_t* b = src(2 * y + 1);
            uint8_t* d = dib->GetRowAddress(y);
            for (int32_t x = 0; x < width; ++x)
                for (int i = 0; i < n; ++i) {
                    size_t k = size_t(2 * x) * n + i;
                    d[size_t(x) * n + i] = uint8_t((a[k] + a[k + n] + b[k] + b[k + n]) >> 2);
                }
        }
        return dib.release();
    }

    // The first and last pixels of both images are matched, so 4 pixels enlarged to 7 step by 3 /
    // 6 = 0.5. A target of one pixel would divide by zero and is treated apart.
    const float rx = width == 1 ? float(sw - 1) : float(sw - 1) / float(width - 1);
    const float ry = height == 1 ? float(sh - 1) : float(sh - 1) / float(height - 1);
    // Both directions must really enlarge; a ratio of exactly 1 in one of them leads to the block
    // average below.
    if (rx < 1.0f && ry < 1.0f) {
        // Enlarging: bilinear between the pixel at the integer parts and the next ones.
        std::vector<int32_t> x0(width), x1(width);
        std::vector<float> fx(width);
        for (int32_t x = 0; x < width; ++x) {
            float sx = rx * float(x);
            // The limits catch float rounding at the far edge, and there the last pixel is its own
            // neighbour.
            x0[x] = std::min(int32_t(sx), sw - 1);
            x1[x] = std::min(x0[x] + 1, sw - 1);
            fx[x] = sx - float(x0[x]);
        }
        // Each source row is interpolated across once, into a float row; neighbouring target rows share it.
        const size_t rowFloats = size_t(width) * n;
        std::vector<float> rows(2 * rowFloats);
        float* upper = rows.data();
        float* lower = rows.data() + rowFloats;
        int32_t upperRow = -1, lowerRow = -1;
        auto across = [&](int32_t row, float* out) {
            const uint8_t* p = src(row);
            for (int32_t x = 0; x < width; ++x) {
                size_t k0 = size_t(x0[x]) * n, k1 = size_t(x1[x]) * n;
                float wx = fx[x];
                for (int i = 0; i < n; ++i)
                    out[size_t(x) * n + i] = float(p[k0 + i]) + (float(p[k1 + i]) - float(p[k0 + i])) * wx;
            }
        };
        for (int32_t y = 0; y < height; ++y) {
            float sy = ry * float(y);
            int32_t y0 = std::min(int32_t(sy), sh - 1);
            int32_t y1 = std::min(y0 + 1, sh - 1);
            float fy = sy - float(y0);
            // With a step below 1 the upper row moves on by at most one, so the old lower row can
            // become the upper one by swapping pointers. At a step of 0.5, target rows 0 and 1 use
            // source rows 0 and 1, and row 2 needs just source row 2 to be worked out.
            if (y0 != upperRow) {
                if (y0 == lowerRow) {
                    std::swap(upper, lower);
                    upperRow = lowerRow;
                    // The swapped-out buffer holds an outdated row, so it is marked as empty and
                    // filled again below.
                    lowerRow = -1;
                } else {
                    across(y0, upper);
                    upperRow = y0;
                }
            }
            if (y1 != lowerRow) {
                across(y1, lower);
                lowerRow = y1;
            }
            uint8_t* d = dib->GetRowAddress(y);
            for (size_t k = 0; k < rowFloats; ++k)
                // A blend of bytes: within -1..256 despite rounding, so the truncation is defined.
                d[k] = uint8_t(int(upper[k] + (lower[k] - upper[k]) * fy));
        }
        return dib.release();
    }

    // Otherwise: the average of the 2 × 2 block whose top-left corner is at the scaled position.
    std::vector<int32_t> x0(width);
    std::vector<uint8_t> xPair(width);
    for (int32_t x = 0; x < width; ++x) {
        // With ratios well above 2, source pixels between the blocks do not contribute.
        x0[x] = std::min(int32_t(std::floor(rx * float(x))), sw - 1);
        xPair[x] = x0[x] + 1 < sw;
    }
    for (int32_t y = 0; y < height; ++y) {
        int32_t y0 = std::min(int32_t(std::floor(ry * float(y))), sh - 1);
        bool yPair = y0 + 1 < sh;
        const uint8_t* a = src(y0);
        const uint8_t* b = yPair ? src(y0 + 1) : nullptr;
        uint8_t* d = dib->GetRowAddress(y);
        for (int32_t x = 0; x < width; ++x) {
            size_t k = size_t(x0[x]) * n;
            // The block shrinks at the far edges, to 2 pixels along one side and 1 in the corner,
            // and the divisor shrinks with it so that edges do not darken.
            int count = (1 + xPair[x]) * (1 + yPair);
            for (int i = 0; i < n; ++i) {
                unsigned s = a[k + i];
                if (xPair[x])
                    s += a[k + n + i];
                if (yPair) {
                    s += b[k + i];
                    if (xPair[x])
                        s += b[k + n + i];
                }
                d[size_t(x) * n + i] = uint8_t(float(s) / float(count));
            }
        }
    }
    return dib.release();
}

KTMemoryDIB* KTMemoryDIB::CreateScaledCopy(int32_t width, int32_t height) const {
    if (!IsValid())
        return nullptr;
    // Depths other than 24 and 32 give a null pointer from ScaleBits.
    return ScaleBits(m_header, m_bits, width, height, m_formatFlags);
}

bool KTMemoryDIB::Resize(int32_t width, int32_t height) {
    std::unique_ptr<KTMemoryDIB> copy(CreateScaledCopy(width, height));
    // The present image is untouched up to here, so a failure loses nothing.
    if (!copy)
        return false;
    uint32_t fill = m_fillColor;
    TakeOver(*copy);
    m_fillColor = fill;
    return true;
}

KTMemoryDIB* KTMemoryDIB::CreateTextureSizedCopy(bool& scaled, int32_t maxTextureSize) {
    scaled = false;
    if (!IsValid() || m_width < 1 || m_height < 1)
        return nullptr;
    auto side = [maxTextureSize](int32_t n) {
        int32_t p = 1;
        // Finds the largest power of two that is not above n: 100 gives 64. A maximum of 48 then
        // halves it to 32. Comparing with n / 2 keeps p from overflowing.
        while (p <= n / 2)
            p *= 2;
        if (maxTextureSize > 0)
            while (p > maxTextureSize && p > 1)
                p /= 2;
        return p;
    };
    int32_t w = side(m_width), h = side(m_height);
    if (w == m_width && h == m_height)
        return this;
    KTMemoryDIB* copy = CreateScaledCopy(w, h);
    scaled = copy != nullptr;
    return copy;
}

// The BMP block

bool KTMemoryDIB::SaveToBMPBlob(bool compress, std::vector<uint8_t>& block) const {
    block.clear();
    if (!IsValid() || GetImageSize() == 0)
        return false;
    uint32_t offBits = kFileHeaderSize + uint32_t(m_headerSize);
    uint64_t fileSize = uint64_t(offBits) + GetImageSize();
    if (fileSize > 0xFFFFFFFFu)
        return false;
    // What follows the file header: header, palette, pixels.
    std::vector<uint8_t> body;
    body.reserve(size_t(fileSize) - kFileHeaderSize);
    body.insert(body.end(), m_header, m_header + m_headerSize);
    body.insert(body.end(), m_bits, m_bits + GetImageSize());

    uint8_t head[kFileHeaderSize];
    head[0] = 'B';
    head[1] = 'M';
    // The size is that of the unpacked data even when compressing; LoadFromBMPBlob needs it to
    // know how much room to provide.
    Put32(head + 2, uint32_t(fileSize));
    // This word tells the loader whether the body is stored plainly (1) or deflated (0); the next
    // one carries the low 16 bits of the format flags.
    Put16(head + 6, compress ? 0 : 1);
    Put16(head + 8, uint16_t(m_formatFlags));
    Put32(head + 10, offBits);
    if (!compress) {
        block.assign(head, head + kFileHeaderSize);
        block.insert(block.end(), body.begin(), body.end());
        return true;
    }
    // An upper bound for the deflated size. compress2 replaces it with the real size, to which the
    // block is cut afterwards.
    uLongf streamSize = compressBound(uLong(body.size()));
    block.resize(kFileHeaderSize + streamSize);
    if (compress2(block.data() + kFileHeaderSize, &streamSize, body.data(), uLong(body.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        block.clear();
        return false;
    }
    std::memcpy(block.data(), head, kFileHeaderSize);
    block.resize(kFileHeaderSize + streamSize);
    return true;
}

bool KTMemoryDIB::LoadFromBMPBlob(const uint8_t* block, size_t size) {
    if (block == nullptr || size < kFileHeaderSize || block[0] != 'B' || block[1] != 'M')
        return false;
    const uint32_t fileSize = Get32(block + 2);
    const bool raw = Get16(block + 6) != 0;
    const uint16_t flags = Get16(block + 8);
    const uint32_t offBits = Get32(block + 10);
    // These lower bounds come first because the sizes below are unsigned differences that would
    // otherwise wrap.
    if (fileSize < kFileHeaderSize + KTBitmapInfoHeader::kSize ||
        offBits < kFileHeaderSize + KTBitmapInfoHeader::kSize || offBits > fileSize)
        return false;

    // The header, palette and pixels, as stored or inflated.
    const size_t bodySize = fileSize - kFileHeaderSize;
    std::vector<uint8_t> inflated;
    const uint8_t* body;
    size_t have;
    // Caps the claimed size before any memory is taken for inflating.
    if (bodySize > uint64_t(kMaxImageBytes) + 0x10000)
        return false;
    if (raw) {
        // The block must hold what its header claims.
        if (bodySize > size - kFileHeaderSize)
            return false;
        body = block + kFileHeaderSize;
        have = bodySize;
    } else {
        // zlib expands by at most 1032:1; a size claimed beyond that cannot be real.
        if (bodySize / 1032 > size - kFileHeaderSize)
            return false;
        inflated.resize(bodySize);
        uLongf out = uLongf(bodySize);
        if (uncompress(inflated.data(), &out, block + kFileHeaderSize, uLong(size - kFileHeaderSize)) != Z_OK)
            return false;
        body = inflated.data();
        // The stream may hold less than the header claimed, so the tests below go by what was
        // really produced.
        have = out;
    }

    const uint32_t headerSize = offBits - kFileHeaderSize;
    if (have < headerSize)
        return false;
    KTBitmapInfoHeader h = KTBitmapInfoHeader::Read(body);
    if (h.biSize < KTBitmapInfoHeader::kSize || h.biSize > headerSize || h.biWidth <= 0 || h.biHeight <= 0 ||
        !UsableDepth(h.biBitCount) || (h.biCompression != 0 && h.biCompression != 3))
        return false;
    const int64_t stride = StrideOf(h.biWidth, h.biBitCount);
    const uint64_t imageBytes = uint64_t(stride) * uint64_t(h.biHeight);
    if (imageBytes > uint64_t(kMaxImageBytes) || imageBytes > have - headerSize)
        return false;

    // Neither FreeImage nor Create touches the flags, so they can be set first. Up to this point a
    // rejected block has changed nothing; from here on a failure leaves the bitmap empty.
    m_formatFlags = flags;
    FreeImage();
    if (!CreateFromHeader(body, headerSize))
        return false;
    std::memcpy(m_bits, body + headerSize, size_t(imageBytes));
    return true;
}

// Serialisation

void KTMemoryDIB::WriteBMPBlock(KTArchive& ar, bool compress) const {
    std::vector<uint8_t> block;
    if (!IsValid() || !SaveToBMPBlob(compress, block) || block.size() > UINT32_MAX) {
        // A length of zero stands for an empty bitmap, or one that could not be packed, and
        // ReadBMPBlock stops right after it.
        ar.WriteDWord(0);
        return;
    }
    ar.WriteDWord(uint32_t(block.size()));
    ar.Write(block.data(), uint32_t(block.size()));
}

void KTMemoryDIB::ReadBMPBlock(KTArchive& ar) {
    // Freed first, so that an exception from a short archive leaves the bitmap empty instead of
    // holding the old picture.
    FreeImage();
    uint32_t size = ar.ReadDWord();
    if (size == 0)
        return;
    // The block was read whole, so a block that does not decode leaves the bitmap empty and the stream
    // goes on after it.
    std::vector<uint8_t> block = ReadBytes(ar, size);
    if (!LoadFromBMPBlob(block.data(), block.size()))
        FreeImage();
}

// The record begins with a version number of its own. Version 2 is written; version 1, bare pixels
// without header or palette, can still be read.
void KTMemoryDIB::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(2);
        WriteBMPBlock(ar, true);
        return;
    }
    uint32_t version = ar.ReadDWord();
    if (version == 2) {
        ReadBMPBlock(ar);
        return;
    }
    if (version == 1) {
        int32_t width = int32_t(ar.ReadDWord());
        int32_t height = int32_t(ar.ReadDWord());
        int32_t bits = int32_t(ar.ReadDWord());
        uint32_t count = ar.ReadDWord();
        FreeImage();
        if (count == 0)
            return;
        // The pixels are only taken when they are exactly the image's bytes; a record that disagrees with
        // itself cannot be read further.
        if (width <= 0 || height <= 0 || !UsableDepth(bits) ||
            uint64_t(StrideOf(width, bits)) * uint64_t(height) != count)
            ThrowArchiveException(KTArchiveException::badIndex);
        // Read before Create, so that a large image is not allocated for a record whose data ends
        // early.
        std::vector<uint8_t> pixels = ReadBytes(ar, count);
        // The dimensions were checked above, so this covers an image beyond the size limit as well
        // as a lack of memory. A palette image gets Create's default colours, as the record holds
        // none.
        if (!Create(width, height, bits))
            ThrowMemoryException();
        std::memcpy(m_bits, pixels.data(), count);
        return;
    }
    ThrowArchiveException(KTArchiveException::badSchema);
}
