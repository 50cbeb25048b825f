#pragma once
// KTRenderAVIFilter: writes a movie as an AVI file. The compressor comes from the codec settings: its
// handler (four characters in file order, "DIB " for uncompressed frames), quality (0 .. 10000, 0 the
// compressor's default) and key-frame interval (0: every frame a key frame).

#include "export/FFmpegMovieFilter.h"

class KTRenderAVIFilter : public FFmpegMovieFilter {
public:
    static constexpr uint32_t kUncompressed = 0x20424944; // "DIB "

    // The FFmpeg encoder that stands for a handler; null for an unknown handler.
    static const char* EncoderFor(uint32_t handler);

    // Compressor settings.
    uint32_t m_handler = kUncompressed;
    int32_t m_quality = 0;
    int32_t m_flags = 0;
    int32_t m_keyFrameEvery = 0;

protected:
    bool MakeSettings(KTRenderer& movie, const KTMemoryDIB& frame,
                      FFmpegVideoWriter::Settings& settings) override;
    uint32_t SetupFailureString() const override;
    int32_t AllFramesCount() const override;
};
