#pragma once
// FFmpegMovieFilter: the common part of the QuickTime and AVI filters. Every exported frame is
// rasterised by the movie's rasteriser and compressed as one sample of a video stream through
// FFmpegVideoWriter; the subclasses choose the container, the compressor and its settings.

#include "export/FFmpegVideoWriter.h"
#include "export/KTRenderVideoFilter.h"

class KTMemoryDIB;

class FFmpegMovieFilter : public KTRenderVideoFilter {
public:
    FFmpegMovieFilter();
    ~FFmpegMovieFilter() override;

    // Fails before any frame when the compressor is not open.
    bool ExportAllFrames() override;
    // The real result of finishing the file; a failed finish leaves no file.
    bool EndExport() override;
    bool BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) override;

    // Pixel depth the compressor took the frames in (32 with alpha, else 24); 0 before an export.
    int m_bitsPerPixel = 0;

protected:
    // The writer settings for the movie's frame; false with the reason in the error text.
    virtual bool MakeSettings(KTRenderer& movie, const KTMemoryDIB& frame,
                              FFmpegVideoWriter::Settings& settings) = 0;
    // The message of a compressor that refuses the frames.
    virtual uint32_t SetupFailureString() const = 0;
    bool AddFrame(int32_t index) override;

    // qscale 1..31 for a quality in 0..full (full is best).
    static int QualityToScale(int quality, int full);
    // The four characters of a code, first character in the low byte.
    static KTString CodeText(uint32_t code);
    // The first of the encoders that this FFmpeg has (a null name is passed over); null for none.
    static const char* FirstAvailableEncoder(const char* const (&encoders)[2]);

private:
    FFmpegVideoWriter m_writer;
    int64_t m_samples = 0;
};
