/*
 * Turns rendered movie frames into one compressed video stream. BeginExport renders frame 0 to
 * learn the picture size, lets the subclass fill in the settings, then opens the output file and
 * the writer on it. AddFrame renders and writes one sample at a time, and EndExport finishes the
 * stream before closing the file. A frame the writer rejects closes the writer, which is how
 * EndExport later knows to drop the output.
 */
#include "export/FFmpegMovieFilter.h"

#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderer.h"

#include <cmath>

FFmpegMovieFilter::FFmpegMovieFilter() = default;
FFmpegMovieFilter::~FFmpegMovieFilter() = default;

int FFmpegMovieFilter::QualityToScale(int quality, int full) {
    // The clamp keeps the result within 1..31. With full 100, quality 50 gives 1 + 30 * 0.25 =
    // 8.5, rounded to 9, and quality 100 gives 1.
    const double q = quality < 0 ? 0.0 : quality > full ? 1.0 : double(quality) / full;
    return int(std::lround(1.0 + 30.0 * (1.0 - q) * (1.0 - q)));
}

KTString FFmpegMovieFilter::CodeText(uint32_t code) {
    char text[5];
    // For example, 0x20424944 yields the bytes 0x44, 0x49, 0x42, 0x20, the text "DIB ".
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (8 * i)) & 0xFF);
        text[i] = c >= 32 && c < 127 ? c : '?';
    }
    text[4] = 0;
    return KTString(text);
}

const char* FFmpegMovieFilter::FirstAvailableEncoder(const char* const (&encoders)[2]) {
    for (const char* name : encoders)
        if (name != nullptr && FFmpegVideoWriter::HasEncoder(name))
            return name;
    return nullptr;
}

bool FFmpegMovieFilter::BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) {
    m_bitsPerPixel = 0;
    m_samples = 0;
    if (!BeginVideo(movie, path, frameCount))
        return false;
    movie->RenderFrame(0, true);
    const KTMemoryDIB* bitmap = movie->GetBitmap();
    if (!bitmap || !bitmap->IsValid() || bitmap->GetBitsPerPixel() != 32)
        return Fail(kVideoNoBitmap);
    FFmpegVideoWriter::Settings settings;
    if (!MakeSettings(*movie, *bitmap, settings))
        return false;
    // Set after MakeSettings, so the bitmap's size replaces whatever size the subclass put there.
    settings.width = bitmap->GetWidth();
    settings.height = bitmap->GetHeight();
    if (!OpenOutputFile(path))
        return false;
    KTString reason;
    if (!m_writer.Open(&m_outputFile, settings, reason)) {
        m_outputFile.Abort();
        if (!m_setupFailureText.IsEmpty()) {
            KTString text;
            text.Format("%s (%s)", m_setupFailureText.GetString(), reason.GetString());
            return FailWithText(text);
        }
        KTString text;
        if (!text.LoadString(SetupFailureString()))
            text = "The compressor refused the frames.";
        text += " (";
        text += reason;
        text += ")";
        return FailWithText(text);
    }
    m_bitsPerPixel = m_writer.GetInputBitsPerPixel();
    return true;
}

bool FFmpegMovieFilter::AddFrame(int32_t index) {
    if (!m_movie || !m_writer.IsOpen())
        return Fail(kExportFrameFailed);
    // Compressors without alpha get the frame over the background colour.
    const KTMemoryDIB* bitmap = RenderVideoFrame(index, m_bitsPerPixel == 32);
    if (!bitmap)
        return false;
    KTString reason;
    // The picture's top row first: the bitmap's rows run bottom-up in memory.
    if (!m_writer.WriteFrame(bitmap->GetScanLine(0), -bitmap->GetStride(), m_samples, reason)) {
        // The writer is of no further use; EndExport drops the file.
        m_writer.Abandon();
        return Fail(kVideoLibraryFailed, reason.GetString());
    }
    // Counts written samples only. This number, not index, is the timestamp, so the stream runs 0,
    // 1, 2 without gaps whichever movie frames are exported.
    ++m_samples;
    return true;
}

bool FFmpegMovieFilter::ExportAllFrames() {
    if (!m_writer.IsOpen() || !m_movie)
        return Fail(kExportFrameFailed);
    return KTRenderVideoFilter::ExportAllFrames();
}

bool FFmpegMovieFilter::EndExport() {
    if (IsAbandoned() || !m_writer.IsOpen()) {
        m_writer.Abandon();
        m_outputFile.Abort();
        return false;
    }
    KTString reason;
    if (!m_writer.Finish(reason)) {
        m_outputFile.Abort();
        return Fail(kVideoWriteFailed, m_outputPath.GetString(), reason.GetString());
    }
    return CloseOutputFile();
}
