/*
 * Maps QuickTime compressor types to FFmpeg encoders through one constant table and fills in the
 * settings for a "mov" file. The list functions, EncoderFor and MakeSettings all read that table,
 * so a new row is enough to offer a compressor. MakeSettings is the step that can fail, when no
 * encoder is found for the chosen type.
 */
#include "export/KTRenderQTFilter.h"

#include "movie/KTRenderer.h"

#include <iterator>

namespace {

// Packs four characters with the first in the top byte, so "jpeg" gives 0x6A706567, the value of
// kJPEG. Shorter names are padded with a space, as in "raw ".
constexpr uint32_t Type(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

struct Compressor {
    uint32_t type;
    const char* encoders[2]; // the encoder, then the nearest one when this FFmpeg lacks it
    const char* inputFormat;
    const char* name;
};

// QuickTime compressors and the FFmpeg encoders that write them (or their nearest counterpart).
constexpr Compressor kCompressors[] = {
    {Type("jpeg"), {"mjpeg", nullptr}, nullptr, "Photo - JPEG"},
    {Type("mjpa"), {"mjpeg", nullptr}, nullptr, "Motion JPEG A"},
    {Type("raw "), {"rawvideo", nullptr}, "argb", "None"},
    {Type("rle "), {"qtrle", nullptr}, "argb", "Animation"},
    {Type("png "), {"png", nullptr}, "rgba", "PNG"},
    {Type("tiff"), {"tiff", nullptr}, "rgba", "TIFF"},
    {Type("rpza"), {"rpza", "qtrle"}, nullptr, "Video"},
    {Type("smc "), {"qtrle", nullptr}, "rgb24", "Graphics"}, // nearest is Animation
    {Type("cvid"), {"cinepak", nullptr}, nullptr, "Cinepak"},
    {Type("SVQ1"), {"svq1", nullptr}, nullptr, "Sorenson Video"},
    {Type("SVQ3"), {"svq1", nullptr}, nullptr, "Sorenson Video 3"}, // nearest is Sorenson Video
    {Type("mp4v"), {"mpeg4", nullptr}, nullptr, "MPEG-4 Video"},
    {Type("avc1"), {"libx264", "mpeg4"}, nullptr, "H.264"},
    {Type("h263"), {"h263", nullptr}, nullptr, "H.263"},
    {Type("dvc "), {"dvvideo", nullptr}, nullptr, "DV - NTSC"},
};

const Compressor* Find(uint32_t type) {
    for (const Compressor& c : kCompressors)
        if (c.type == type)
            return &c;
    return nullptr;
}

} // namespace

size_t KTRenderQTFilter::CompressorCount() {
    return std::size(kCompressors);
}

KTRenderQTFilter::CompressorInfo KTRenderQTFilter::CompressorAt(size_t index) {
    // An index past the end gives type 0 and an empty name instead of reading outside the table.
    if (index >= std::size(kCompressors))
        return {0, ""};
    return {kCompressors[index].type, kCompressors[index].name};
}

const char* KTRenderQTFilter::EncoderFor(uint32_t codecType) {
    const Compressor* c = Find(codecType);
    // The row's encoders are tried in order: "avc1" asks for libx264 and then for mpeg4.
    return c != nullptr ? FirstAvailableEncoder(c->encoders) : nullptr;
}

bool KTRenderQTFilter::MakeSettings(KTRenderer& movie, const KTMemoryDIB&,
                                    FFmpegVideoWriter::Settings& settings) {
    // Whole ticks of 1/600 s: 12 frames a second give 50 ticks, while 7 give 85, slightly shorter
    // than the exact 85.7. Rates above 600 would give 0 and are raised to one tick.
    m_frameDuration = 600 / movie.GetFrameRate();
    if (m_frameDuration <= 0)
        m_frameDuration = 1;
    const char* encoder = EncoderFor(m_codecType);
    if (encoder == nullptr) {
        // The type reads most significant byte first.
        const uint32_t fileOrder = (m_codecType >> 24) | (m_codecType >> 8 & 0xFF00) |
                                   (m_codecType << 8 & 0xFF0000) | (m_codecType << 24);
        return Fail(kVideoNoCompressor, CodeText(fileOrder).GetString(), "QuickTime");
    }
    settings.container = "mov";
    settings.encoder = encoder;
    // Find cannot return null here, because EncoderFor has already found the same type.
    settings.inputFormat = Find(m_codecType)->inputFormat;
    settings.timeScale = 600;
    settings.frameDuration = m_frameDuration;
    settings.qscale = QualityToScale(m_spatialQuality, 1024);
    settings.keyFrameInterval = 1;
    return true;
}

uint32_t KTRenderQTFilter::SetupFailureString() const {
    return kQuickTimeSetupFailed;
}
