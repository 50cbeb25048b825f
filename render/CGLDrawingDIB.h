#pragma once
// CGLDrawingDIB: a bitmap in memory with its own off-screen GL context. What GL draws is read into the
// bitmap's pixels (bottom-up rows, blue-green-red) when the drawing releases the context. Previews and
// thumbnails are drawn through it.

#include "movie/KTMemoryDIB.h"
#include "render/KTGLRenderingContext.h"

#include <cstdint>
#include <vector>

class CDrawingParameters;

class CGLDrawingDIB : public KTBaseDIB {
    KT_DECLARE_DYNAMIC(CGLDrawingDIB)
public:
    static constexpr int32_t kMaxPixelBytes = 1048576;

    CGLDrawingDIB();
    ~CGLDrawingDIB() override;
    CGLDrawingDIB(const CGLDrawingDIB&) = delete;
    CGLDrawingDIB& operator=(const CGLDrawingDIB&) = delete;

    // Builds the bitmap and its context; depths above 24 are drawn at 24 (4, 8, 16 and 24 are usable).
    // Without exactSize, or when the size exceeds the limits, the drawn size is limited to the maximum
    // width and to as many rows as fit in 1 MiB of pixels.
    virtual bool Create(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t exactSize = 0);
    // A new size with the same depth and exactSize.
    bool Recreate(int32_t width, int32_t height);
    // Destroys the context and frees the pixels and the header. True.
    bool Free();

    bool MakeCurrent();
    // Reads what GL drew into the pixels, then releases the context.
    bool Release();
    // The drawn size into the projection's output and viewport sizes, offsets 0, then the context's
    // SetupProjection / ApplyDrawingParameters.
    void SetupProjection(CDrawingParameters* parameters);
    void ApplyProjection(CDrawingParameters* parameters);

    // A new memory bitmap of the size made from the pixels (scaled when the size differs; 24 bits only).
    KTMemoryDIB* ToMemoryDIB(int32_t width, int32_t height) const;
    // Fills the drawn area with the colour 0x00BBGGRR (in GL too, before the next drawing). False
    // without pixels.
    bool Fill(uint32_t colorRef);

    KTGLRenderingContext& GetContext() { return context; }
    int32_t GetDrawWidth() const { return drawWidth; }
    int32_t GetDrawHeight() const { return drawHeight; }
    int32_t GetStride() const;
    bool IsExactSize() const { return exactSize != 0; }

    KTGLRenderingContext context;
    int32_t drawWidth = 0;
    int32_t drawHeight = 0;
    int32_t exactSize = 0;
    int32_t maxWidth = 2048;
    int32_t maxHeight = 2048;

private:
    void ReadPixels();
    void ApplyPendingFill();

    std::vector<uint8_t> m_pixels;
    std::vector<uint8_t> m_headerBlock;
    bool m_fillPending = false;
    uint32_t m_fillColor = 0;
};
