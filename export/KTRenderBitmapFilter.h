#pragma once
// KTRenderBitmapFilter: writes a movie as image files, one per exported frame, in the image library's
// format that formatName names. At 24 bits every frame is drawn whole by the movie's rasteriser over its
// background colour. At 32 bits the bitmaps of the frame's display list (the raster output path places
// each ray-traced frame as one bitmap) are composed, bottom first, on a transparent canvas of the frame's
// size, so that the alpha channel survives; a frame without bitmaps gives a transparent image. Every
// exported frame gets a file, numbered in output order (see KTFrameFiles); a failed or cancelled export
// leaves none.

#include "export/KTFrameFiles.h"
#include "export/KTRenderDisplayListFilter.h"

#include <cstdint>
#include <string>

class KTMemoryDIB;

class KTRenderBitmapFilter : public KTRenderDisplayListFilter {
public:
    KTRenderBitmapFilter() = default;
    ~KTRenderBitmapFilter() override = default;

    // The 24-bit walks draw each frame themselves; the indices of a frame list are taken in the given
    // order (an index outside the movie fails the walk before anything is written).
    bool ExportAllFrames() override;
    bool ExportFrameList(int count, const int32_t* indices) override;
    bool ExportFrame(int32_t index) override;

    bool BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) override;
    bool BeginFrame() override;
    bool EndFrame() override;
    // Renames the frame files into place; during a failed export removes them.
    bool EndExport() override;

    // The 32-bit image of the display list's bitmaps at the current frame (block row 0 the top row).
    bool ComposeFrame(KTMemoryDIB& canvas);

    int32_t m_jpegQuality = 80;
    int32_t m_bitDepth = 24;
    KTString m_formatName;
    int32_t m_exportFrameCount = 0;
    int m_frameNumber = 1;
    std::string m_framePath;

protected:
    // Writes one image file (tests inject failures here).
    virtual bool WriteImage(const KTMemoryDIB& image, const char* path);

private:
    // Draws frame index and writes it (24 bits); progress counts ordinal of total.
    bool WriteRenderedFrame(int32_t index, int64_t ordinal, int64_t total);
    bool WriteFrameImage(const KTMemoryDIB& image);

    KTFrameFiles m_files;
};

// String resources of the bitmap sequence writer's messages.
enum KTBitmapString : uint32_t {
    kBitmapCannotWrite = 17150,
    kBitmapNoFormat = 17151,
};
