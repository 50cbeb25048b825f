#pragma once
// KTRenderFLVFilter: writes a movie as an FLV video. Each exported frame is rasterised by the movie's
// rasteriser and handed to the video encoder, which writes the whole file (container and video).

#include "export/KTRenderExportFilter.h"

#include <memory>

class KTVideoEncoder;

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

class KTRenderFLVFilter : public KTRenderExportFilter {
public:
    KTRenderFLVFilter();
    ~KTRenderFLVFilter() override;

    // n when above 0, else 5.
    void SetKeyFrameInterval(int n);
    // q limited to 1..31 (0 and below give 1); selects the fixed quantiser.
    void SetQuantizer(int q);

    bool ExportAllFrames() override;
    // The listed frames in the given order.
    bool ExportFrameList(int count, const int32_t* indices) override;
    bool ExportFrame(int32_t index) override;
    bool DefineShape(KTRenderShapeDef*, const KTRenderPlaceObject*) override { return false; }
    bool EndExport() override;
    bool BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) override;
    bool EndFrame() override { return true; }
    bool BeginFrame() override { return true; }

    const KTVideoEncoder* GetEncoder() const { return m_encoder.get(); }

    int32_t m_exportFrameCount = 0;
    int m_keyFrameInterval = 5;
    int m_quantizer = 5;
    int m_bitRate = 0; // kilobits per second; 0 selects the fixed quantiser

private:
    bool AddFrame(int32_t index);

    std::unique_ptr<KTVideoEncoder> m_encoder;
};
