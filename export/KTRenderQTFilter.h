#pragma once
// KTRenderQTFilter: writes a movie as a QuickTime movie. The compressor is named by its QuickTime
// four-character type; the spatial quality (0 .. 1024) sets the compressor's quality.

#include "export/FFmpegMovieFilter.h"

class KTRenderQTFilter : public FFmpegMovieFilter {
public:
    static constexpr uint32_t kJPEG = 0x6A706567; // 'jpeg'

    // The FFmpeg encoder that stands for a QuickTime compressor type; null for an unknown type.
    static const char* EncoderFor(uint32_t codecType);

    // The compressors this filter knows, with their display names, in a fixed order.
    struct CompressorInfo {
        uint32_t type;
        const char* name;
    };
    static size_t CompressorCount();
    static CompressorInfo CompressorAt(size_t index);

    uint32_t m_codecType = kJPEG;
    int m_spatialQuality = 512;
    // Sample duration in 1/600 s: 600 / the frame rate (integer part), set by BeginExport.
    int m_frameDuration = 60;

protected:
    bool MakeSettings(KTRenderer& movie, const KTMemoryDIB& frame,
                      FFmpegVideoWriter::Settings& settings) override;
    uint32_t SetupFailureString() const override;
};
