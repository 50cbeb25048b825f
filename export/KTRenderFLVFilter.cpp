#include "export/KTRenderFLVFilter.h"

#include "export/KTVideoEncoder.h"
#include "foundation/KTFile.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderer.h"

namespace {

// The exception's text, and the exception freed.
KTString TakeMessage(KTException* e) {
    char text[512] = "";
    if (!e->GetErrorMessage(text, sizeof text))
        text[0] = 0;
    e->Delete();
    return KTString(text[0] ? text : "unknown error");
}

} // namespace

KTRenderFLVFilter::KTRenderFLVFilter() = default;
KTRenderFLVFilter::~KTRenderFLVFilter() = default;

void KTRenderFLVFilter::SetKeyFrameInterval(int n) {
    m_keyFrameInterval = n > 0 ? n : 5;
}

void KTRenderFLVFilter::SetQuantizer(int q) {
    m_quantizer = q > 0 ? (q > 31 ? 31 : q) : 1;
    m_bitRate = 0;
}

bool KTRenderFLVFilter::BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) {
    m_movie = movie;
    if (!movie)
        return Fail(kExportNoMovie);
    m_exportFrameCount = frameCount;
    m_outputPath = path ? path : "";
    if (movie->GetFrameRate() <= 0)
        return Fail(kVideoBadFrameRate, int(movie->GetFrameRate()));
    KTMemoryDIB* bitmap = movie->GetBitmap();
    if (!bitmap || !bitmap->IsValid()) {
        movie->RenderFrame(0, true);
        bitmap = movie->GetBitmap();
    }
    if (!bitmap || !bitmap->IsValid())
        return Fail(kVideoNoBitmap);

    auto encoder = std::make_unique<KTVideoEncoder>(movie->GetFrameRate(), 0, 1);
    encoder->SetWidth(bitmap->GetWidth());
    encoder->SetHeight(bitmap->GetHeight());
    encoder->SetKeyFrameInterval(m_keyFrameInterval);
    if (m_bitRate != 0)
        encoder->SetBitRate(m_bitRate);
    else
        encoder->SetQuantiser(m_quantizer);
    if (!OpenOutputFile(path))
        return false;
    try {
        if (!encoder->Open(&m_outputFile)) {
            m_outputFile.Abort();
            return Fail(kVideoFrameFailed, encoder->GetErrorText().GetString());
        }
    } catch (KTException* e) {
        m_outputFile.Abort();
        return Fail(kVideoWriteFailed, m_outputPath.GetString(), TakeMessage(e).GetString());
    }
    m_encoder = std::move(encoder);
    return true;
}

bool KTRenderFLVFilter::AddFrame(int32_t index) {
    if (!m_encoder || !m_movie)
        return Fail(kExportFrameFailed);
    m_movie->RenderFrame(index, true);
    const KTMemoryDIB* bitmap = m_movie->GetBitmap();
    if (!bitmap)
        return Fail(kVideoNoBitmap);
    try {
        if (!m_encoder->AddFrame(bitmap))
            return Fail(kVideoFrameFailed, m_encoder->GetErrorText().GetString());
    } catch (KTException* e) {
        return Fail(kVideoWriteFailed, m_outputPath.GetString(), TakeMessage(e).GetString());
    }
    return true;
}

bool KTRenderFLVFilter::ExportAllFrames() {
    for (int32_t i = 0; i < m_exportFrameCount; ++i) {
        if (!AddFrame(i))
            return false;
        if (!ReportProgress(int(100LL * (i + 1) / m_exportFrameCount)))
            return false;
    }
    return true;
}

bool KTRenderFLVFilter::ExportFrameList(int count, const int32_t* indices) {
    if (!m_movie)
        return Fail(kExportNoMovie);
    const int32_t n = m_movie->GetFrameCount();
    for (int j = 0; j < count; ++j)
        if (indices[j] < 0 || indices[j] >= n)
            return Fail(kExportFrameOutside, int(indices[j]), int(n));
    for (int j = 0; j < count; ++j) {
        if (!AddFrame(indices[j]))
            return false;
        if (!ReportProgress(int(100LL * (j + 1) / count)))
            return false;
    }
    return true;
}

bool KTRenderFLVFilter::ExportFrame(int32_t index) {
    if (!m_movie)
        return Fail(kExportNoMovie);
    const int32_t n = m_movie->GetFrameCount();
    if (index < 0 || index >= n)
        return Fail(kExportFrameOutside, int(index), int(n));
    return AddFrame(index) && ReportProgress(100);
}

bool KTRenderFLVFilter::EndExport() {
    if (!m_encoder)
        return false;
    bool ok = true;
    try {
        m_encoder->Close();
    } catch (KTException* e) {
        ok = Fail(kVideoWriteFailed, m_outputPath.GetString(), TakeMessage(e).GetString());
    }
    m_encoder.reset();
    if (!ok) {
        m_outputFile.Abort();
        return false;
    }
    return CloseOutputFile() || IsAbandoned();
}
