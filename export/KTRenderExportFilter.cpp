/*
 * Runs an export from start to finish for the writers derived from it. ExportMovie and
 * ExportMovieFrames call BeginExport, then a walk over the root timeline's frames, then Finish,
 * which commits or drops the output through EndExport. For an exported frame the walks here call
 * BeginFrame, define the characters its tags place, pass on the place and remove tags in order,
 * and call EndFrame. Failures return false up the chain; m_errorText keeps the first message, so
 * the general messages added on the way up do not replace the precise one.
 */
#include "export/KTRenderExportFilter.h"

#include "export/KTFrameFiles.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <vector>

namespace {

bool IsPlace(const KTRenderControlTag* tag) {
    return tag && (tag->GetCode() == KTRenderControlTag::kPlaceObject || tag->GetCode() == 4);
}

bool IsRemove(const KTRenderControlTag* tag) {
    return tag && (tag->GetCode() == KTRenderControlTag::kRemoveObject || tag->GetCode() == 5);
}

bool NamesCharacter(const KTRenderPlaceObject& tag) {
    return (tag.m_flags & KTRenderPlaceObject::kHasCharacter) != 0;
}

// The sorted list without repeats.
std::vector<int32_t> SortedFrames(int count, const int32_t* indices) {
    std::vector<int32_t> frames;
    if (count > 0 && indices)
        frames.assign(indices, indices + count);
    // unique drops only neighbouring repeats, so sorting comes first: 5, 2, 5 becomes 2, 5.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

// What the whole movie shows at one depth, and what the output shows there.
struct DepthState {
    KTRenderPlaceObject shown; // the movie's placement, as placed and moved since
    bool present = false;      // the movie shows an object here
    bool inOutput = false;     // the output shows an object here
    bool dirty = false;        // the output no longer shows what the movie shows
};

// A place tag on a depth as the movie's display list takes it: a new object, or changes to the one there.
void TakePlace(DepthState& d, const KTRenderPlaceObject& tag) {
    using P = KTRenderPlaceObject;
    // The first tag on an empty depth is stored as a fresh placement; without the move flag it can
    // later be sent as one to a writer that has nothing there.
    if (!d.present) {
        d.shown = tag;
        d.shown.m_flags &= ~uint32_t(P::kMove);
        d.present = true;
    } else {
        tag.MergeInto(d.shown);
        // The flags add up over successive tags: an object placed with a character and later given
        // a colour transform has both flags, so one replayed tag carries the whole state.
        d.shown.m_flags |= tag.m_flags & (P::kHasCharacter | P::kHasColorTransform | P::kHasRatio |
                                          P::kHasName | P::kHasClipDepth);
        if ((tag.m_flags & P::kMove) && (tag.m_flags & P::kHasMatrix))
            d.shown.m_flags |= P::kHasMatrix;
    }
}

} // namespace

bool KTRenderExportFilter::FailWithText(const char* text) {
    if (m_errorText.IsEmpty())
        m_errorText = text;
    return false;
}

// Returns false in every case, so callers can return it directly, and leaves an earlier message
// alone. The arguments must fit the format of the string resource; the fallback text has no
// placeholders left and ignores them.
bool KTRenderExportFilter::Fail(uint32_t stringId, ...) {
    if (!m_errorText.IsEmpty())
        return false;
    KTString format;
    if (!format.LoadString(stringId))
        format.Format("The export failed (message %u).", stringId);
    va_list args;
    va_start(args, stringId);
    m_errorText.FormatV(format, args);
    va_end(args);
    return false;
}

bool KTRenderExportFilter::ReportProgress(int percent) {
    if (m_progressCallback && m_progressCallback(m_userData, percent) != 0)
        return Fail(kExportCancelled);
    return true;
}

bool KTRenderExportFilter::OpenOutputFile(const char* path) {
    KTFileException error;
    if (!path || !*path || !m_outputFile.Open(path, KTFile::modeWrite | KTFile::typeBinary, &error))
        return Fail(kExportCannotCreate, path ? path : "",
                    std::strerror(error.m_osError > 0 ? error.m_osError : ENOENT));
    return true;
}

bool KTRenderExportFilter::CloseOutputFile() {
    if (!m_outputFile.IsOpen())
        return false;
    if (IsAbandoned()) {
        m_outputFile.Abort();
        return false;
    }
    return CommitFile(m_outputFile, std::string());
}

size_t KTRenderExportFilter::WriteOutput(FILE* stream, const char* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, stream);
}

bool KTRenderExportFilter::CommitFile(SafeSaveFile& file, const std::string& bytes, const char* name) {
    const KTString target = name ? KTString(name) : file.GetFileName();
    // Cleared so that an old error is not reported for this write; EIO serves when the short write
    // set none.
    errno = 0;
    if (!bytes.empty() && WriteOutput(file.GetStream(), bytes.data(), bytes.size()) != bytes.size()) {
        const int error = errno ? errno : EIO;
        return Fail(kExportCannotWrite, target.GetString(), std::strerror(error));
    }
    // Closing can fail as well, since buffered bytes may reach the disk only then. The error code
    // has to be read before Delete frees the exception.
    try {
        file.Close();
    } catch (KTFileException* e) {
        const int error = e->m_osError > 0 ? e->m_osError : EIO;
        e->Delete();
        return Fail(kExportCannotWrite, target.GetString(), std::strerror(error));
    }
    return true;
}

int KTRenderExportFilter::MeasureFrame(KTRenderer*, int32_t, bool) {
    return -1;
}

bool KTRenderExportFilter::DefineShape(KTRenderShapeDef*, const KTRenderPlaceObject*) {
    return false;
}

bool KTRenderExportFilter::DefineSprite(KTRenderSpriteDef*, const KTRenderPlaceObject*) {
    return false;
}

bool KTRenderExportFilter::EndExport() {
    return false;
}

bool KTRenderExportFilter::BeginExport(KTRenderer*, const char*, int32_t) {
    return false;
}

bool KTRenderExportFilter::Finish(bool walked) {
    // Reported before EndExport, so that a cancel at 100 percent still drops the output instead of
    // leaving it committed.
    if (walked && !ReportProgress(100))
        walked = false;
    if (walked) {
        if (EndExport())
            return true;
        return Fail(kExportFailed);
    }
    // The output of a failed export is dropped; a file that was there before stays as it was.
    m_abandoned = true;
    // EndExport runs here too, for its cleanup. While m_abandoned is set, CloseOutputFile and
    // FinishFrameFiles drop their files instead of committing them; the result is ignored, as the
    // export has failed already.
    EndExport();
    m_abandoned = false;
    m_outputFile.Abort();
    return Fail(kExportFailed);
}

bool KTRenderExportFilter::ExportMovie(KTRenderer* movie, const char* path) {
    m_errorText.Empty();
    if (!movie)
        return Fail(kExportNoMovie);
    if (!BeginExport(movie, path, movie->GetFrameCount())) {
        // EndExport is not called when BeginExport fails, so BeginExport must clean up after
        // itself, apart from m_outputFile.
        m_outputFile.Abort();
        return Fail(kExportFailed);
    }
    return Finish(ExportAllFrames());
}

bool KTRenderExportFilter::ExportMovieFrames(KTRenderer* movie, const char* path, int count,
                                             const int32_t* indices) {
    m_errorText.Empty();
    if (!movie)
        return Fail(kExportNoMovie);
    const std::vector<int32_t> frames = SortedFrames(count, indices);
    const int32_t n = movie->GetFrameCount();
    // The range is checked before BeginExport, so a bad index fails before output is started. The
    // count passed on is of distinct frames: 7, 3, 7 counts as 2.
    for (int32_t f : frames)
        if (f < 0 || f >= n)
            return Fail(kExportFrameOutside, int(f), int(n));
    if (!BeginExport(movie, path, int32_t(frames.size()))) {
        m_outputFile.Abort();
        return Fail(kExportFailed);
    }
    return Finish(ExportFrameList(int(frames.size()), frames.data()));
}

bool KTRenderExportFilter::DefineCharacter(KTRenderDefinition* definition, const KTRenderPlaceObject* place) {
    if (!definition)
        return true;
    // A character placed many times is defined once, provided the writer's handler sets this flag.
    if (definition->m_flags & KTRenderDefinition::kWritten)
        return true;
    switch (definition->m_type) {
    case KTRenderDefinition::kShape:
    case 22:
    case 32:
        return DefineShape(static_cast<KTRenderShapeDef*>(definition), place);
    case KTRenderDefinition::kSprite:
        return DefineSprite(static_cast<KTRenderSpriteDef*>(definition), place);
    default:
        definition->m_flags |= KTRenderDefinition::kWritten;
        return Fail(kExportUnknownDefinition, int(definition->m_id), int(definition->m_type));
    }
}

bool KTRenderExportFilter::DefinePlaced(const KTRenderPlaceObject& place) {
    if (!NamesCharacter(place))
        return true;
    KTRenderDefinition* def = m_movie->GetDictionary().Lookup(place.m_characterId);
    // A character missing from the dictionary is passed over, not treated as an error.
    return !def || DefineCharacter(def, &place) || Fail(kExportFrameFailed);
}

// Defines what the frame places before its tags are written, so a writer can refer to a character
// when its place tag arrives.
bool KTRenderExportFilter::DefineFramePlacements(const KTRenderFrame& frame) {
    const int count = frame.GetTagCount();
    for (int i = 0; i < count; ++i) {
        const KTRenderControlTag* tag = frame.GetTag(i);
        if (IsPlace(tag) && !DefinePlaced(*static_cast<const KTRenderPlaceObject*>(tag)))
            return false;
    }
    return true;
}

bool KTRenderExportFilter::WriteTag(const KTRenderControlTag* tag) {
    bool ok = true;
    if (IsPlace(tag))
        ok = PlaceObject(*static_cast<const KTRenderPlaceObject*>(tag));
    else if (IsRemove(tag))
        ok = RemoveObject(*static_cast<const KTRenderRemoveObject*>(tag));
    return ok || Fail(kExportFrameFailed);
}

bool KTRenderExportFilter::ExportFrameTags(KTRenderFrame* frame) {
    if (!frame || !m_movie)
        return Fail(kExportNoMovie);
    // An error after this point skips EndFrame, so EndExport must cope with a frame left open.
    if (!BeginFrame())
        return Fail(kExportFrameFailed);
    if (!DefineFramePlacements(*frame))
        return false;
    for (int i = 0; i < frame->GetTagCount(); ++i)
        if (!WriteTag(frame->GetTag(i)))
            return false;
    return EndFrame() || Fail(kExportFrameFailed);
}

bool KTRenderExportFilter::ExportAllFrames() {
    if (!m_movie || !m_movie->GetRootTimeline())
        return Fail(kExportNoMovie);
    KTRenderSpriteDef* root = m_movie->GetRootTimeline();
    const int32_t n = root->GetFrameCount();
    for (int32_t i = 0; i < n; ++i) {
        // Set before the frame's calls, because a writer may read it there, as the EPS writer does
        // in EndFrame.
        m_frameIndex = i;
        if (!ExportFrameTags(root->GetFrame(i)))
            return false;
        // 64-bit arithmetic keeps the product from overflowing in very long movies; index 2 of 8
        // frames reports 37.
        if (!ReportProgress(int(int64_t(100) * (i + 1) / n)))
            return false;
    }
    return true;
}

// Plays only this frame's own tags; objects placed by earlier frames are not brought in.
// ExportFrameList does that.
bool KTRenderExportFilter::ExportFrame(int32_t index) {
    if (!m_movie || !m_movie->GetRootTimeline())
        return Fail(kExportNoMovie);
    KTRenderSpriteDef* root = m_movie->GetRootTimeline();
    const int32_t n = root->GetFrameCount();
    if (index < 0 || index >= n)
        return Fail(kExportFrameOutside, int(index), int(n));
    m_frameIndex = index;
    if (!ExportFrameTags(root->GetFrame(index)))
        return false;
    return ReportProgress(100);
}

// Walks the movie from frame 0 and stops after the last listed frame, since an object may have
// been placed long before it. Unlisted frames only update depths; at a listed frame the
// differences gathered so far are sent, then its own tags.
bool KTRenderExportFilter::ExportFrameList(int count, const int32_t* indices) {
    if (!m_movie || !m_movie->GetRootTimeline())
        return Fail(kExportNoMovie);
    KTRenderSpriteDef* root = m_movie->GetRootTimeline();
    const int32_t n = root->GetFrameCount();
    const std::vector<int32_t> frames = SortedFrames(count, indices);
    for (int32_t f : frames)
        if (f < 0 || f >= n)
            return Fail(kExportFrameOutside, int(f), int(n));
    if (frames.empty())
        return true;

    std::map<int32_t, DepthState> depths;
    size_t next = 0; // the next listed frame
    for (int32_t b = 0; b < n && next < frames.size(); ++b) {
        KTRenderFrame* frame = root->GetFrame(b);
        if (!frame)
            continue;
        m_frameIndex = b;
        const int count = frame->GetTagCount();
        if (b != frames[next]) {
            // Bookkeeping only: what the movie shows after this frame.
            for (int i = 0; i < count; ++i) {
                const KTRenderControlTag* tag = frame->GetTag(i);
                if (IsPlace(tag)) {
                    const auto* place = static_cast<const KTRenderPlaceObject*>(tag);
                    DepthState& d = depths[place->m_depth];
                    TakePlace(d, *place);
                    d.dirty = true;
                } else if (IsRemove(tag)) {
                    auto it = depths.find(static_cast<const KTRenderRemoveObject*>(tag)->m_depth);
                    // The entry stays after a removal, because the output may still show the
                    // object and has to be told at the next listed frame.
                    if (it != depths.end() && it->second.present) {
                        it->second.present = false;
                        it->second.dirty = true;
                    }
                }
            }
            continue;
        }

        // A listed frame: first bring the output to what the movie shows before this frame's tags.
        std::vector<int32_t> removals, placements;
        // Changes are sent as a removal and a new placement. An object sent at frame 0 and moved
        // in unlisted frame 1 is dirty and in the output, so at frame 2 it is removed and placed
        // again in its merged state; one that is gone is only removed.
        for (auto& [depth, d] : depths) {
            if (!d.dirty)
                continue;
            if (d.inOutput)
                removals.push_back(depth);
            if (d.present)
                placements.push_back(depth);
        }
        for (int32_t depth : placements)
            if (!DefinePlaced(depths[depth].shown))
                return false;
        if (!BeginFrame())
            return Fail(kExportFrameFailed);
        for (int32_t depth : removals) {
            if (!RemoveObject(KTRenderRemoveObject(depth)))
                return Fail(kExportFrameFailed);
            depths[depth].inOutput = false;
        }
        for (int32_t depth : placements) {
            DepthState& d = depths[depth];
            // A placement without a character cannot be sent as a new object, so the output goes
            // on without it.
            if (NamesCharacter(d.shown) && !PlaceObject(d.shown))
                return Fail(kExportFrameFailed);
            d.inOutput = NamesCharacter(d.shown);
        }
        // Output and movie have been brought together. Depths empty on both sides are dropped,
        // going on from erase's result because the old iterator is no longer valid.
        for (auto it = depths.begin(); it != depths.end();) {
            it->second.dirty = false;
            it = (!it->second.present && !it->second.inOutput) ? depths.erase(it) : std::next(it);
        }

        // Then the frame itself.
        if (!DefineFramePlacements(*frame))
            return false;
        for (int i = 0; i < count; ++i) {
            const KTRenderControlTag* tag = frame->GetTag(i);
            if (!WriteTag(tag))
                return false;
            if (IsPlace(tag)) {
                const auto* place = static_cast<const KTRenderPlaceObject*>(tag);
                DepthState& d = depths[place->m_depth];
                TakePlace(d, *place);
                // dirty stays false, as the writer received this very tag.
                d.inOutput = true;
            } else if (IsRemove(tag)) {
                depths.erase(static_cast<const KTRenderRemoveObject*>(tag)->m_depth);
            }
        }
        if (!EndFrame())
            return Fail(kExportFrameFailed);
        ++next;
        if (!ReportProgress(int(int64_t(100) * int64_t(next) / int64_t(frames.size()))))
            return false;
    }
    return true;
}

bool KTRenderExportFilter::FinishFrameFiles(KTFrameFiles& files) {
    // Discarding counts as success here; the failure is reported by Finish.
    if (IsAbandoned()) {
        files.Discard();
        return true;
    }
    std::string failed;
    int error = 0;
    if (!files.Commit(failed, error))
        return Fail(kExportCannotWrite, failed.c_str(), std::strerror(error));
    return true;
}
