#pragma once
// KTRenderFLVFilter: writes a movie as an FLV video. Each exported frame is rasterised by the movie's
// rasteriser and handed to the video encoder, which writes the whole file (container and video).

#include "export/KTRenderVideoFilter.h"

#include <memory>

class KTVideoEncoder;

class KTRenderFLVFilter : public KTRenderVideoFilter {
public:
    KTRenderFLVFilter();
    ~KTRenderFLVFilter() override;

    // n when above 0, else 5.
    void SetKeyFrameInterval(int n);
    // q limited to 1..31 (0 and below give 1); selects the fixed quantiser.
    void SetQuantizer(int q);

    bool EndExport() override;
    bool BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) override;

    const KTVideoEncoder* GetEncoder() const { return m_encoder.get(); }

    int m_keyFrameInterval = 5;
    int m_quantizer = 5;
    int m_bitRate = 0; // kilobits per second; 0 selects the fixed quantiser

protected:
    bool AddFrame(int32_t index) override;

private:
    std::unique_ptr<KTVideoEncoder> m_encoder;
};
