#include "export/KTRenderVideoFilter.h"

#include "movie/KTRenderer.h"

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
