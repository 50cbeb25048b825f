#include "export/KTRenderAVIFilter.h"

#include "movie/KTRenderer.h"

#include <cctype>

namespace {

// Four characters in file order as the handler word (first character in the low byte).
constexpr uint32_t Handler(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

struct Compressor {
    uint32_t handler;
    const char* encoders[2]; // the encoder, then the nearest one when this FFmpeg lacks it
    const char* inputFormat;
    bool keepTag; // write the handler as the stream's tag
};

// Video for Windows compressors and the FFmpeg encoders that write them (or their nearest one).
constexpr Compressor kCompressors[] = {
    {Handler("DIB "), {"rawvideo", nullptr}, "bgra", false}, // full frames
    {Handler("RGB "), {"rawvideo", nullptr}, "bgr24", false},
    {Handler("MJPG"), {"mjpeg", nullptr}, nullptr, true},
    {Handler("XVID"), {"mpeg4", nullptr}, nullptr, true},
    {Handler("DIVX"), {"mpeg4", nullptr}, nullptr, true},
    {Handler("DX50"), {"mpeg4", nullptr}, nullptr, true},
    {Handler("FMP4"), {"mpeg4", nullptr}, nullptr, true},
    {Handler("MSVC"), {"msvideo1", nullptr}, nullptr, false}, // Microsoft Video 1
    {Handler("CRAM"), {"msvideo1", nullptr}, nullptr, false},
    {Handler("MRLE"), {"msrle", "rawvideo"}, "bgr24", false}, // Microsoft RLE
    {Handler("CVID"), {"cinepak", nullptr}, nullptr, false},  // Cinepak
    {Handler("IV32"), {"cinepak", nullptr}, nullptr, false},  // Indeo 3: nearest is Cinepak
    {Handler("IV50"), {"mpeg4", nullptr}, nullptr, false},    // Indeo 5: nearest is MPEG-4
    {Handler("HFYU"), {"huffyuv", nullptr}, "bgra", false},   // HuffYUV
    {Handler("FFV1"), {"ffv1", nullptr}, "bgra", false},
    {Handler("MPNG"), {"png", nullptr}, "rgba", false},
    {Handler("H264"), {"libx264", "mpeg4"}, nullptr, false},
    {Handler("X264"), {"libx264", "mpeg4"}, nullptr, false},
};

// Handlers compare without regard to case ("cvid" and "CVID" are one compressor).
uint32_t Upper(uint32_t handler) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i)
        out |= uint32_t(std::toupper(int(handler >> (8 * i) & 0xFF))) << (8 * i);
    return out;
}

const Compressor* Find(uint32_t handler) {
    if (handler == 0)
        handler = KTRenderAVIFilter::kUncompressed;
    for (const Compressor& c : kCompressors)
        if (Upper(c.handler) == Upper(handler))
            return &c;
    return nullptr;
}

} // namespace

const char* KTRenderAVIFilter::EncoderFor(uint32_t handler) {
    const Compressor* c = Find(handler);
    return c != nullptr ? FirstAvailableEncoder(c->encoders) : nullptr;
}

bool KTRenderAVIFilter::MakeSettings(KTRenderer& movie, const KTMemoryDIB&,
                                     FFmpegVideoWriter::Settings& settings) {
    const char* encoder = EncoderFor(m_handler);
    if (encoder == nullptr)
        return Fail(kVideoNoCompressor, CodeText(m_handler).GetString(), "AVI");
    const Compressor* c = Find(m_handler);
    settings.container = "avi";
    settings.encoder = encoder;
    settings.inputFormat = c->inputFormat;
    settings.codecTag = c->keepTag ? m_handler : 0;
    settings.timeScale = movie.GetFrameRate();
    settings.frameDuration = 1;
    settings.qscale = m_quality > 0 ? QualityToScale(m_quality, 10000) : 0;
    settings.keyFrameInterval = m_keyFrameEvery > 0 ? m_keyFrameEvery : 1;
    return true;
}

uint32_t KTRenderAVIFilter::SetupFailureString() const {
    return kAVISetupFailed;
}

int32_t KTRenderAVIFilter::AllFramesCount() const {
    return m_movie ? m_movie->GetFrameCount() : 0;
}
