/*
 * Pairs a bitmap header and pixel block in memory with a GL context of the same drawn size. Create
 * makes all three; drawing then runs between MakeCurrent and Release, and Release copies the GL
 * frame into the pixels that ToMemoryDIB later scales. A fill asked for while the context is not
 * current is remembered and carried out as a GL clear by MakeCurrent or SetupProjection, so it
 * lands before the drawing that follows.
 */
#include "render/CGLDrawingDIB.h"

#include "render/CDrawingParameters.h"

#include <GL/gl.h>

#include <algorithm>

KT_IMPLEMENT_DYNAMIC(CGLDrawingDIB, KTBaseDIB)

namespace {

// Bytes per row, rounded up to a multiple of 4: a width of 5 at 24 bits is 120 bits, which gives 4
// words or 16 bytes. The product is taken in 64 bits so a large width cannot overflow it.
int32_t StrideFor(int32_t width, int32_t bits) {
    return int32_t(((int64_t(bits) * width + 31) / 32) * 4);
}

// The 3 entries at 16 bits are the channel masks that follow the header, not colours; 24 bits
// needs neither.
int PaletteEntriesFor(int32_t bits) {
    return bits == 4 ? 16 : bits == 8 ? 256 : bits == 16 ? 3 : 0;
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

CGLDrawingDIB::CGLDrawingDIB() = default;

CGLDrawingDIB::~CGLDrawingDIB() {
    Free();
}

int32_t CGLDrawingDIB::GetStride() const {
    return StrideFor(drawWidth, m_bitsPerPixel);
}

// Frees the old bitmap first, so a failed call leaves no earlier picture behind. The depth and the
// requested size are stored before they are checked.
bool CGLDrawingDIB::Create(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t exact) {
    Free();
    bitsPerPixel = std::min(bitsPerPixel, 24);
    exactSize = exact;
    m_bitsPerPixel = bitsPerPixel;
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0 ||
        (bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24))
        return false;

    // An exact size skips the 1 MiB limit below as long as both maxima hold.
    if (exactSize && width <= maxWidth && height <= maxHeight) {
        drawWidth = width;
        drawHeight = height;
    } else {
        // Clearing exactSize records that the limits were applied. At 24 bits and a width of 2048
        // the stride is 6144 bytes, so 1048576 / 6144 leaves at most 170 rows. maxWidth must be
        // positive, since the stride is the divisor.
        exactSize = 0;
        drawWidth = std::min(width, maxWidth);
        const int32_t fitting = kMaxPixelBytes / StrideFor(drawWidth, bitsPerPixel);
        drawHeight = std::min({height, fitting, maxHeight});
    }
    if (drawHeight < 1)
        return false;

    const int entries = PaletteEntriesFor(bitsPerPixel);
    // Header and palette share one block because m_header is a single pointer to both.
    m_headerBlock.assign(KTBitmapInfoHeader::kSize + size_t(entries) * 4, 0);
    KTBitmapInfoHeader header;
    header.biWidth = drawWidth;
    header.biHeight = drawHeight;
    header.biBitCount = uint16_t(bitsPerPixel);
    header.biCompression = bitsPerPixel == 16 ? 3 : 0;
    header.biSizeImage = uint32_t(GetStride()) * uint32_t(drawHeight);
    header.Write(m_headerBlock.data());
    uint8_t* palette = m_headerBlock.data() + KTBitmapInfoHeader::kSize;
    for (int i = 0; i < entries; ++i) {
        uint8_t* entry = palette + 4 * i;
        if (bitsPerPixel == 8) {
            // Red sits in the low three index bits, green in the next three, blue in the top two,
            // the packing ReadPixels uses. Index 9 has red 1 and green 1, so both become 36.
            entry[2] = uint8_t((i & 7) * 255 / 7);
            entry[1] = uint8_t(((i >> 3) & 7) * 255 / 7);
            entry[0] = uint8_t(((i >> 6) & 3) * 85);
        } else if (bitsPerPixel == 4) {
            // One bit per channel; entries 8 to 15 repeat 0 to 7.
            entry[2] = (i & 1) ? 255 : 0;
            entry[1] = (i & 2) ? 255 : 0;
            entry[0] = (i & 4) ? 255 : 0;
        }
    }
    if (bitsPerPixel == 16) {
        // Red, green and blue masks of five bits each, matching the 16-bit packing in ReadPixels.
        Put32(palette, 0x7C00);
        Put32(palette + 4, 0x03E0);
        Put32(palette + 8, 0x001F);
    }
    m_pixels.assign(size_t(GetStride()) * size_t(drawHeight), 0);
    m_header = m_headerBlock.data();
    m_bits = m_pixels.data();

    context.SetOffscreenSize(drawWidth, drawHeight);
    return context.Create(KTGLRenderingContext::kBitmapFlags, bitsPerPixel);
}

// Passes on exactSize as Create last left it, so a bitmap that once fell back to the limits stays
// limited.
bool CGLDrawingDIB::Recreate(int32_t width, int32_t height) {
    const int32_t bits = m_bitsPerPixel;
    const int32_t exact = exactSize;
    Free();
    return Create(width, height, bits, exact);
}

// A pending fill is dropped along with the pixels, so a Fill made before Recreate does not carry
// over. Depth and drawn size keep their old values.
bool CGLDrawingDIB::Free() {
    context.Destroy();
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_headerBlock.clear();
    m_header = nullptr;
    m_bits = nullptr;
    m_fillPending = false;
    return true;
}

bool CGLDrawingDIB::MakeCurrent() {
    const bool made = context.MakeCurrent();
    // glClear acts on the current context, so the fill has to wait until the switch has succeeded.
    if (made)
        ApplyPendingFill();
    return made;
}

bool CGLDrawingDIB::Release() {
    // glReadPixels takes from whichever context is current; without this test another context's
    // picture could end up in these pixels.
    if (context.IsCreated() && KTGLRenderingContext::GetCurrent() == &context)
        ReadPixels();
    return context.Release();
}

void CGLDrawingDIB::ApplyPendingFill() {
    if (!m_fillPending)
        return;
    m_fillPending = false;
    // Saves the clear colour with the rest of its attribute group, so the caller's own setting
    // survives the fill.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    // Red is the low byte: 0x0000FF clears to 1, 0, 0.
    glClearColor(float(m_fillColor & 0xFF) / 255.0f, float((m_fillColor >> 8) & 0xFF) / 255.0f,
                 float((m_fillColor >> 16) & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

void CGLDrawingDIB::ReadPixels() {
    if (m_pixels.empty())
        return;
    glFinish();
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows padded to 4 bytes match StrideFor, and a row length of 0 means the width being read.
    // Any other packing would shear the picture or write past the block.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    if (m_bitsPerPixel == 24) {
        glReadPixels(0, 0, drawWidth, drawHeight, GL_BGR, GL_UNSIGNED_BYTE, m_pixels.data());
    } else {
        // Lower depths are read as 24-bit RGB first, then packed pixel by pixel.
        std::vector<uint8_t> rgb(size_t(StrideFor(drawWidth, 24)) * size_t(drawHeight));
        glReadPixels(0, 0, drawWidth, drawHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        const size_t rgbStride = size_t(StrideFor(drawWidth, 24));
        const size_t stride = size_t(GetStride());
        // The 4-bit case below ORs two pixels into one byte, so the previous picture must be gone
        // first.
        std::fill(m_pixels.begin(), m_pixels.end(), 0);
        for (int32_t y = 0; y < drawHeight; ++y) {
            const uint8_t* s = rgb.data() + rgbStride * size_t(y);
            uint8_t* d = m_pixels.data() + stride * size_t(y);
            for (int32_t x = 0; x < drawWidth; ++x) {
                const int r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
                if (m_bitsPerPixel == 16) {
                    // Keeps the top five bits of each channel: 255, 128, 0 becomes 0x7E00.
                    const uint16_t v = uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                    d[2 * x] = uint8_t(v);
                    d[2 * x + 1] = uint8_t(v >> 8);
                } else if (m_bitsPerPixel == 8) {
                    // Rounds to the nearest palette level: red 128 gives (896 + 127) / 255 = 4.
                    d[x] = uint8_t(((r * 7 + 127) / 255) | (((g * 7 + 127) / 255) << 3) |
                                   (((b * 3 + 127) / 255) << 6));
                } else {
                    const uint8_t v = uint8_t((r >= 128 ? 1 : 0) | (g >= 128 ? 2 : 0) | (b >= 128 ? 4 : 0));
                    // The even, left pixel of each pair takes the high half of the byte.
                    d[x / 2] |= (x & 1) ? v : uint8_t(v << 4);
                }
            }
        }
    }
    glPopClientAttrib();
}

// Overwrites the output and viewport sizes in the caller's own parameters, and they stay that way
// after the call.
void CGLDrawingDIB::SetupProjection(CDrawingParameters* parameters) {
    if (!parameters)
        return;
    KTProjection& p = parameters->projection;
    p.outputWidth = p.viewportWidth = drawWidth;
    p.outputHeight = p.viewportHeight = drawHeight;
    p.outputOffsetX = p.outputOffsetY = 0.0;
    context.SetupProjection(parameters);
    ApplyPendingFill();
}

// Unlike SetupProjection, this leaves a pending fill waiting.
void CGLDrawingDIB::ApplyProjection(CDrawingParameters* parameters) {
    if (!parameters)
        return;
    KTProjection& p = parameters->projection;
    p.outputWidth = p.viewportWidth = drawWidth;
    p.outputHeight = p.viewportHeight = drawHeight;
    p.outputOffsetX = p.outputOffsetY = 0.0;
    context.ApplyDrawingParameters(parameters);
}

// Shows the pixels as of the last Release or Fill; drawing still in progress is not in them. Null
// without a bitmap.
KTMemoryDIB* CGLDrawingDIB::ToMemoryDIB(int32_t width, int32_t height) const {
    if (!m_header || !m_bits)
        return nullptr;
    return KTMemoryDIB::ScaleBits(m_header, m_bits, width, height, 0);
}

bool CGLDrawingDIB::Fill(uint32_t colorRef) {
    if (!m_header || !m_bits)
        return false;
    const uint8_t r = uint8_t(colorRef), g = uint8_t(colorRef >> 8), b = uint8_t(colorRef >> 16);
    // Only 24-bit pixels are written directly; at other depths the colour reaches them when the GL
    // clear is read back.
    if (m_bitsPerPixel == 24) {
        const size_t stride = size_t(GetStride());
        for (int32_t y = 0; y < drawHeight; ++y) {
            uint8_t* d = m_pixels.data() + stride * size_t(y);
            for (int32_t x = 0; x < drawWidth; ++x) {
                d[3 * x] = b;
                d[3 * x + 1] = g;
                d[3 * x + 2] = r;
            }
        }
    }
    m_fillColor = colorRef & 0xFFFFFF;
    m_fillPending = true;
    // With the context already current there may be no further MakeCurrent before the next
    // drawing, so the clear is done now.
    if (KTGLRenderingContext::GetCurrent() == &context && context.IsCreated())
        ApplyPendingFill();
    return true;
}
