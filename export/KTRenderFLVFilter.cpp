/*
 * Feeds rendered movie frames to a video encoder that writes straight into the filter's temporary
 * output file. BeginExport takes the picture size from the movie's bitmap and opens the encoder on
 * that file, AddFrame passes one picture at a time, and EndExport closes the encoder before the
 * file is committed. A KTException from any of these encoder calls becomes an error text and a
 * false result.
 */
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
    // The message has to be fetched before this call frees the exception.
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
    // A non-zero bit rate wins in BeginExport, so it is cleared for the quantiser to take effect.
    m_bitRate = 0;
}

bool KTRenderFLVFilter::BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) {
    if (!BeginVideo(movie, path, frameCount))
        return false;
    KTMemoryDIB* bitmap = movie->GetBitmap();
    // The encoder needs the picture size before the first frame, so a movie that has no valid
    // bitmap yet renders frame 0 to get one.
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
    // Stored only after a successful open, so after an earlier failure EndExport finds no encoder
    // and returns false at once.
    m_encoder = std::move(encoder);
    return true;
}

bool KTRenderFLVFilter::AddFrame(int32_t index) {
    if (!m_encoder || !m_movie)
        return Fail(kExportFrameFailed);
    // FLV video carries no alpha: the frame goes over the background colour.
    const KTMemoryDIB* bitmap = RenderVideoFrame(index, false);
    if (!bitmap)
        return false;
    try {
        if (!m_encoder->AddFrame(bitmap))
            return Fail(kVideoFrameFailed, m_encoder->GetErrorText().GetString());
    } catch (KTException* e) {
        return Fail(kVideoWriteFailed, m_outputPath.GetString(), TakeMessage(e).GetString());
    }
    return true;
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
    // The encoder was opened on m_outputFile, so it is closed and released before that file is
    // aborted or committed.
    m_encoder.reset();
    if (!ok) {
        m_outputFile.Abort();
        return false;
    }
    return CloseOutputFile() || IsAbandoned();
}
