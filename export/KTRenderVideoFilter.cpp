/*
 * Drives the export of a movie's frames as video and prepares each picture. BeginVideo stores the
 * movie and must succeed first; the export calls then pass frame indices to AddFrame one at a time
 * and stop when it fails or ReportProgress returns false. RenderVideoFrame draws a frame and
 * returns a bitmap held in m_videoFrame, either laid over the movie's background or with straight
 * alpha. The next call overwrites that bitmap, so it must be used before then.
 */
#include "export/KTRenderVideoFilter.h"

#include "movie/KTRenderer.h"

#include <algorithm>

bool KTRenderVideoFilter::BeginVideo(KTRenderer* movie, const char* path, int32_t frameCount) {
    m_movie = movie;
    if (!movie)
        return Fail(kExportNoMovie);
    m_exportFrameCount = frameCount;
    m_outputPath = path ? path : "";
    if (movie->GetFrameRate() <= 0)
        return Fail(kVideoBadFrameRate, int(movie->GetFrameRate()));
    return true;
}

bool KTRenderVideoFilter::ExportAllFrames() {
    const int32_t n = AllFramesCount();
    // With no frames the division by n is not reached and the result is true; otherwise the last
    // frame reports 100.
    for (int32_t i = 0; i < n; ++i) {
        if (!AddFrame(i) || !ReportProgress(int(100LL * (i + 1) / n)))
            return false;
    }
    return true;
}

bool KTRenderVideoFilter::ExportFrameList(int count, const int32_t* indices) {
    if (!m_movie)
        return Fail(kExportNoMovie);
    const int32_t n = m_movie->GetFrameCount();
    // The whole list is checked first, so a bad index fails before any frame is added.
    for (int j = 0; j < count; ++j)
        if (indices[j] < 0 || indices[j] >= n)
            return Fail(kExportFrameOutside, int(indices[j]), int(n));
    for (int j = 0; j < count; ++j)
        if (!AddFrame(indices[j]) || !ReportProgress(int(100LL * (j + 1) / count)))
            return false;
    return true;
}

bool KTRenderVideoFilter::ExportFrame(int32_t index) {
    if (!m_movie)
        return Fail(kExportNoMovie);
    const int32_t n = m_movie->GetFrameCount();
    if (index < 0 || index >= n)
        return Fail(kExportFrameOutside, int(index), int(n));
    return AddFrame(index) && ReportProgress(100);
}

const KTMemoryDIB* KTRenderVideoFilter::RenderVideoFrame(int32_t index, bool keepAlpha) {
    if (!m_movie) {
        Fail(kExportFrameFailed);
        return nullptr;
    }
    m_movie->RenderFrame(index, true);
    const KTMemoryDIB* drawn = m_movie->GetBitmap();
    if (drawn && drawn->IsValid() && drawn->GetBitsPerPixel() == 32)
        m_videoFrame = *drawn;
    // The size test catches a copy that did not come out like the drawn bitmap.
    if (!drawn || !drawn->IsValid() || drawn->GetBitsPerPixel() != 32 || !m_videoFrame.IsValid() ||
        m_videoFrame.GetWidth() != drawn->GetWidth() || m_videoFrame.GetHeight() != drawn->GetHeight()) {
        Fail(kVideoNoBitmap);
        return nullptr;
    }
    const int32_t w = m_videoFrame.GetWidth(), h = m_videoFrame.GetHeight();
    const bool premultiplied = drawn->IsPremultiplied();
    m_videoFrame.SetFormatFlags(m_videoFrame.GetFormatFlags() & ~KTMemoryDIB::kFormatPremultiplied);
    if (!keepAlpha) {
        if (!premultiplied) {
            // Straight colour weighted by its alpha, so that the row blend below lays it over.
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* p = m_videoFrame.GetRowAddress(y);
                for (int32_t x = 0; x < w; ++x, p += 4)
                    for (int c = 0; c < 3; ++c)
                        p[c] = uint8_t((p[c] * p[3] + 127) / 255);
            }
        }
        const uint32_t background = m_movie->GetBackgroundColor();
        for (int32_t y = 0; y < h; ++y)
            m_videoFrame.FillRowBehind(background, y, 0, w);
        m_videoFrame.SetFormatFlags(m_videoFrame.GetFormatFlags() & ~KTMemoryDIB::kFormatAlpha);
        return &m_videoFrame;
    }
    if (premultiplied) {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* p = m_videoFrame.GetRowAddress(y);
            for (int32_t x = 0; x < w; ++x, p += 4) {
                const unsigned a = p[3];
                // Alpha 0 would divide by zero, and 255 changes nothing. Other values are divided
                // back with rounding: 64 at alpha 128 gives 16384 / 128, which is 128. The cap
                // keeps a colour above its alpha from wrapping past 255.
                if (a == 255 || a == 0)
                    continue;
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a));
            }
        }
    }
    return &m_videoFrame;
}
