// The preview-and-export view's export run: the generated movie written through the filter of the
// export type from a worker, after the export prompt.
#include "app/CAppPreviewView.h"

#include "app/CAppDoc.h"
#include "app/CFileExportVector.h"
#include "editors/CAnimationReel.h"
#include "export/CExportData.h"
#include "export/KTRenderAVIFilter.h"
#include "export/KTRenderBitmapFilter.h"
#include "export/KTRenderEPSFilter.h"
#include "export/KTRenderFLVFilter.h"
#include "export/KTRenderQTFilter.h"
#include "export/KTRenderSVGFilter.h"
#include "export/KTRenderSWFFilter.h"
#include "export/KTRenderXAMLFilter.h"
#include "foundation/KTCheck.h"
#include "foundation/KTString.h"
#include "movie/KTRenderer.h"
#include "pages/CPreviewPropertyBar.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationParameters.h"

#include <wx/defs.h>
#include <wx/event.h>
#include <wx/thread.h>

#include <cctype>


namespace {

// Exports the generated movie through the filter that matches the chosen export type. StartExport
// runs on the interface thread, locks the interface and starts a worker in ExportRun, which asks
// for settings and a path through the hand-over, builds the filter and writes the whole movie or
// the selected frames. The worker ends by posting a completion event; OnExportDone then gives the
// interface back and joins it. m_busy, m_runId, m_completionPending and m_workerEnded describe the
// run and have to be set before the thread starts.
constexpr unsigned kAppTitleId = 0xE000;

// Makes the same choice as CreateExportFilter: 1 means the raster set, any other value the vector
// set. The two must agree, or a compressor changed during the export would be stored in a set it
// was not read from.
KTExportCodecSettings& CodecSet(CExportData& settings) {
    return settings.m_rasterOutput == 1 ? settings.m_rasterCodecs : settings.m_vectorCodecs;
}

} // namespace

// Types without a case of their own, unknown values included, get the bitmap filter, so the result
// is never null.
std::unique_ptr<KTRenderExportFilter> CAppPreviewView::MakeFilter(int32_t type) {
    std::unique_ptr<KTRenderExportFilter> filter;
    switch (type) {
    case CExportData::kTypeAVI:
        filter = std::make_unique<KTRenderAVIFilter>();
        filter->m_setupFailureText = LoadText(kAviSetupTextId);
        break;
    case CExportData::kTypeQuickTime:
        filter = std::make_unique<KTRenderQTFilter>();
        filter->m_setupFailureText = LoadText(kQtSetupTextId);
        break;
    case CExportData::kTypeFLV:
        filter = std::make_unique<KTRenderFLVFilter>();
        break;
    case CExportData::kTypeSWF:
    case CExportData::kTypeKLVT:
        filter = std::make_unique<KTRenderSWFFilter>();
        break;
    case CExportData::kTypeEPS:
    case CExportData::kTypeIllustratorEPS:
        filter = std::make_unique<KTRenderEPSFilter>();
        break;
    case CExportData::kTypeSVG:
        filter = std::make_unique<KTRenderSVGFilter>();
        break;
    case CExportData::kTypeXAML:
        filter = std::make_unique<KTRenderXAMLFilter>();
        break;
    default:
        filter = std::make_unique<KTRenderBitmapFilter>();
        break;
    }
    return filter;
}

std::unique_ptr<KTRenderExportFilter> CAppPreviewView::CreateExportFilter(const CExportData& settings,
                                                                          bool wholeMovie) {
    // The static casts below rely on MakeFilter creating the matching class for the same type; a
    // case changed in one switch has to be changed in the other.
    const int32_t type = settings.GetExportType();
    std::unique_ptr<KTRenderExportFilter> filter = MakeFilter(type);
    const KTExportCodecSettings& codecs =
        settings.m_rasterOutput == 1 ? settings.m_rasterCodecs : settings.m_vectorCodecs;
    switch (type) {
    case CExportData::kTypeAVI: {
        auto& avi = static_cast<KTRenderAVIFilter&>(*filter);
        avi.m_handler = codecs.aviHandler;
        avi.m_quality = codecs.aviQuality;
        avi.m_flags = codecs.aviFlags;
        avi.m_keyFrameEvery = codecs.aviKeyFrameEvery;
        break;
    }
    case CExportData::kTypeQuickTime: {
        auto& qt = static_cast<KTRenderQTFilter&>(*filter);
        qt.m_codecType = codecs.qtCodecType;
        qt.m_spatialQuality = codecs.qtSpatialQuality;
        break;
    }
    case CExportData::kTypeFLV: {
        auto& flv = static_cast<KTRenderFLVFilter&>(*filter);
        flv.SetKeyFrameInterval(codecs.flvKeyFrameInterval);
        // Rate control 0 uses the quantizer and 1 the bit rate; with any other value neither is
        // set and the filter keeps its own defaults.
        if (codecs.flvRateControl == 0)
            flv.SetQuantizer(codecs.flvQuantizer);
        else if (codecs.flvRateControl == 1)
            flv.m_bitRate = codecs.flvBitRate;
        break;
    }
    case CExportData::kTypeSWF:
    case CExportData::kTypeKLVT: {
        auto& swf = static_cast<KTRenderSWFFilter&>(*filter);
        swf.m_jpegQuality = settings.m_jpegQuality;
        swf.SetVersion(5);
        if (type == CExportData::kTypeKLVT)
            swf.m_options |= KTRenderExportFilter::kOptionKLVT;
        else
            swf.m_options &= ~KTRenderExportFilter::kOptionKLVT;
        break;
    }
    case CExportData::kTypeEPS:
    case CExportData::kTypeIllustratorEPS:
        static_cast<KTRenderEPSFilter&>(*filter).m_illustrator =
            settings.m_vectorExportType == CExportData::kTypeIllustratorEPS;
        break;
    case CExportData::kTypeSVG: {
        // The first option chooses the compressed file, the second the animated document.
        auto& svg = static_cast<KTRenderSVGFilter&>(*filter);
        // The setting says "compress" while the filter's field says "do not compress", so the
        // value is turned round: option 0 gives 1, anything else gives 0.
        svg.m_noCompression = settings.m_svgOptionA == 0 ? 1 : 0;
        svg.m_scriptAnimation = settings.m_svgOptionB;
        break;
    }
    case CExportData::kTypeXAML: {
        auto& xaml = static_cast<KTRenderXAMLFilter&>(*filter);
        xaml.m_target = settings.m_xamlOption;
        // Looping is taken from bit 0x2 of the animation's flags, and only for a whole movie; an
        // export of single frames leaves m_loop as the filter set it.
        if (wholeMovie)
            if (CAppDoc* doc = GetAppDoc())
                xaml.m_loop = (doc->GetAnimationParameters().flags & 0x2) != 0;
        break;
    }
    default: {
        auto& bitmap = static_cast<KTRenderBitmapFilter&>(*filter);
        // The format name is a string resource numbered from the type: type 6 loads 450 + 6 = 456.
        // A negative type is raised to 0 and loads 450, so the id never falls below the first
        // name.
        std::string format = LoadText(kFirstBitmapFormatId + unsigned(std::max(type, 0))).GetString();
        for (char& c : format)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        bitmap.m_formatName = format.c_str();
        bitmap.m_jpegQuality = settings.m_jpegQuality;
        // Type 6 is written with 24 bits whatever depth the settings hold.
        bitmap.m_bitDepth = type == 6 ? 24 : settings.m_bitDepth;
        break;
    }
    }
    filter->m_progressCallback = ProgressPositionCallback;
    filter->m_statusCallback = ProgressTextCallback;
    // The callbacks cast this pointer back to CAppDoc and look the view up from there, so it has
    // to be the document and not the view.
    filter->m_userData = GetAppDoc();
    return filter;
}

// ---------------------------------------------------------------------------------------------
// Starting

void CAppPreviewView::StartExport(int (*proc)(CAppPreviewView*)) {
    KT_CHECK(wxThread::IsMain());
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr || IsBusy() || IsPlaying())
        return;
    // The interface is locked here and not on the worker, so that no second command can get in
    // before the thread runs.
    EnableInterface(false);
    m_busy = 1;
    if (CAnimationReel* reel = GetReel())
        reel->SetInputLock(true);
    // The bar is cut off from the settings record while the worker uses it; ExportRun attaches it
    // again after the prompt, and OnExportDone does so at the end in any case.
    if (CPreviewPropertyBar* bar = doc->GetPreviewPropertyBar())
        bar->DetachExportData();
    // A flag left by a cancelled generation does not end the export.
    m_cancelFlag = 0;
    m_renderEvent->Reset();
    // The old thread is joined before the run number changes, since PostCompletion reads m_runId
    // on the worker. Assigning to a std::thread that is still joinable would also end the program.
    JoinWorker();
    m_handover.Open();
    ++m_runId;
    m_completionPending = true;
    // Has to come before the thread starts: set afterwards, it could overwrite the true of a quick
    // worker, and WaitForWorker would then wait without end.
    m_workerEnded = false;
    try {
        m_pWorker = std::thread(proc, this);
    } catch (...) {
        // Without a thread the completion event is posted from here, so OnExportDone unlocks the
        // interface just as after a real run.
        m_workerEnded = true;
        PostCompletion(kExportDoneEvent);
    }
}

int CAppPreviewView::ExportThreadProc(CAppPreviewView* view) {
    return view->ExportRun(true);
}

int CAppPreviewView::ExportFramesThreadProc(CAppPreviewView* view) {
    return view->ExportRun(false);
}

// Runs on the worker. With wholeMovie false it writes the frames listed in m_frameList, which is
// built only after the prompt is accepted.
int CAppPreviewView::ExportRun(bool wholeMovie) {
    CAppDoc* doc = GetAppDoc();
    CExportData* settings = Settings();
    int result = 1;
    if (!m_frames || doc == nullptr || settings == nullptr) {
        result = 0;
    } else {
        std::unique_ptr<CFileExportVector> dialog;
        // Starts as a cancel, so a prompt that never gets to run leaves the movie unexported.
        int answer = wxID_CANCEL;
        // Windows belong to the interface thread, so the prompt runs there while the worker waits.
        // The step fills the worker's own locals by reference.
        m_handover.Call([&] {
            dialog = std::make_unique<CFileExportVector>(*settings, true, GetCanvas());
            answer = dialog->DoModal();
            if (answer != wxID_OK)
                return;
            // The comparison has to come before the assignment below, after which the two records
            // are equal and the document would not be marked as modified.
            if (CExportDataDiffers(dialog->GetSettings(), *settings))
                doc->SetModified(true, false);
            *settings = dialog->GetSettings();
            if (CPreviewPropertyBar* bar = doc->GetPreviewPropertyBar())
                bar->AttachExportData(settings, doc->GetScene());
            BuildSelectedFrameList();
        });
        if (answer == wxID_OK && dialog) {
            // The export works from this copy, so the filter is set up with exactly what was
            // accepted in the prompt.
            const CExportData chosen = dialog->GetSettings();
            doc->ShowProgress(0, nullptr, nullptr);
            doc->SetProgressRange(0, 100);
            doc->SetProgressPos(0);
            doc->SetProgressText(LoadText(kExportingTextId).GetString());
            doc->SetProgressSubText("");
            std::unique_ptr<KTRenderExportFilter> filter = CreateExportFilter(chosen, wholeMovie);
            const std::string path = dialog->GetPathName();
            // Both calls block until the file is written or the export fails; meanwhile the filter
            // reports through the callbacks set in CreateExportFilter.
            const bool ok = wholeMovie ? filter->ExportMovie(m_movie.get(), path.c_str())
                                       : filter->ExportMovieFrames(m_movie.get(), path.c_str(), m_frameListCount,
                                                                   m_frameList.data());
            // A failure is shown only if the filter left a text for it; with an empty text the run
            // just ends.
            if (!ok) {
                const std::string error = filter->GetErrorText().GetString();
                if (!error.empty())
                    m_handover.Call([&error] {
                        platform::ShowMessageBox(error, LoadText(kAppTitleId).GetString(),
                                                 platform::kMessageOk | platform::kMessageIconWarning);
                    });
            } else if (chosen.GetExportType() == CExportData::kTypeAVI) {
                // The compressor dialog may have changed the compressor: it is kept for the active path.
                const auto& avi = static_cast<const KTRenderAVIFilter&>(*filter);
                // The settings record is changed on the interface thread, like the assignment
                // after the prompt.
                m_handover.Call([&] {
                    KTExportCodecSettings& codecs = CodecSet(*settings);
                    codecs.aviHandler = avi.m_handler;
                    codecs.aviQuality = avi.m_quality;
                    codecs.aviFlags = avi.m_flags;
                    codecs.aviKeyFrameEvery = avi.m_keyFrameEvery;
                });
            }
            // The filter holds the document as its callback data, so it is destroyed before the
            // run is reported as over.
            filter.reset();
            doc->HideProgress();
        }
    }
    // Posted on every normal way out, also after a cancelled prompt or with nothing to export,
    // because the interface stays locked until OnExportDone runs.
    PostCompletion(kExportDoneEvent);
    m_workerEnded = true;
    return result;
}

int CAppPreviewView::OnExportDone() {
    KT_CHECK(wxThread::IsMain());
    m_completionPending = false;
    CAppDoc* doc = GetAppDoc();
    if (doc != nullptr)
        if (CPreviewPropertyBar* bar = doc->GetPreviewPropertyBar())
            bar->AttachExportData(Settings(), doc->GetScene());
    // Undoes the lock from StartExport; EndRun below then clears m_busy, unlocks the reel and
    // joins the worker.
    EnableInterface(true);
    if (doc != nullptr)
        doc->HideProgress();
    EndRun();
    return 1;
}
