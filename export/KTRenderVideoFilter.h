#pragma once
// KTRenderVideoFilter: the common part of the video filters (FLV, QuickTime, AVI). They write no
// definitions or tags: each exported frame is rasterised by the movie's rasteriser and handed to the
// subclass's AddFrame, in the order the walks give the frames.

#include "export/KTRenderExportFilter.h"
#include "movie/KTMemoryDIB.h"

#include <cstdint>

// Messages of the video filters.
enum KTVideoExportString : uint32_t {
    kVideoBadFrameRate = 17200,
    kVideoNoBitmap = 17201,
    kVideoFrameFailed = 17202,
    kVideoWriteFailed = 17203,
    kVideoNoCompressor = 17204,
    kVideoLibraryFailed = 17205,
    kQuickTimeSetupFailed = 3086,
    kAVISetupFailed = 10224,
};

class KTRenderVideoFilter : public KTRenderExportFilter {
public:
    // Frames 0 .. AllFramesCount() - 1.
    bool ExportAllFrames() override;
    // The listed frames in the given order; one outside the movie fails the walk before any is added.
    bool ExportFrameList(int count, const int32_t* indices) override;
    bool ExportFrame(int32_t index) override;
    bool DefineShape(KTRenderShapeDef*, const KTRenderPlaceObject*) override { return false; }
    bool EndFrame() override { return true; }
    bool BeginFrame() override { return true; }

    int32_t m_exportFrameCount = 0;

protected:
    // The start every BeginExport makes: the movie, frame count and path taken; false with the reason
    // for no movie or a frame rate below 1.
    bool BeginVideo(KTRenderer* movie, const char* path, int32_t frameCount);
    // Rasterises the frame and adds it to the video; false with the reason.
    virtual bool AddFrame(int32_t index) = 0;
    // The frame count of the all-frames walk.
    virtual int32_t AllFramesCount() const { return m_exportFrameCount; }
    // Renders the frame and answers it as an encoder takes it (a copy of the movie's premultiplied
    // bitmap, picture rows as the bitmap's): with keepAlpha in straight colour, for formats that carry
    // alpha; otherwise over the movie's background colour, opaque. Null (with the reason) when the
    // movie gives no 32-bit frame.
    const KTMemoryDIB* RenderVideoFrame(int32_t index, bool keepAlpha);

private:
    KTMemoryDIB m_videoFrame;
};
