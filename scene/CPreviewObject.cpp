/*
 * Gives a named object a preview, taken from a stored movie when there is one and otherwise
 * rendered from the object's own animation. The movie's bytes are the lasting state, copied and
 * saved; the renderer in m_movie is rebuilt from them by BuildMovie and can be missing although
 * bytes exist. Most queries call EnsureLoaded first, since reading the file replaces the current
 * frame and the movie. Frame counts and the choice of frame then depend on whether a movie was
 * built and whether animation time runs in seconds.
 */
#include "scene/CPreviewObject.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderer.h"
#include "movie/KTSWFReader.h"
#include "scene/CAnimationParameters.h"
#include "scene/CPreviewSceneRenderer.h"

namespace {

// Truncation toward zero into an unsigned frame count that stays defined for any end time: NaN and
// negative values give 0, values beyond the range the largest count.
uint32_t TruncToFrames(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967295.0)
        return 0xFFFFFFFFu;
    return uint32_t(value);
}

// Stored movies are read in pieces, so that a length larger than the stream allocates no more than the
// stream holds.
constexpr uint32_t kMovieReadPiece = 64 * 1024;

} // namespace

KT_IMPLEMENT_SERIAL(CPreviewObject, CNamedObject, KT_VERSIONABLE_SCHEMA | 2)

CPreviewObject::CPreviewObject() {
    KTUndoSuppressor suppress;
}

CPreviewObject::CPreviewObject(const CPreviewObject& other) : CNamedObject(other) {
    KTUndoSuppressor suppress;
    CopyPreview(other);
}

CPreviewObject& CPreviewObject::operator=(const CPreviewObject& other) {
    if (this != &other) {
        CNamedObject::operator=(other);
        ReleaseMovie();
        CopyPreview(other);
    }
    return *this;
}

CPreviewObject::~CPreviewObject() {
    KTUndoSuppressor suppress;
    // The qualified name fixes the version that runs, since overrides of a subclass are already
    // out of reach in a destructor.
    CPreviewObject::ReleasePreview();
}

CAnimatedObject* CPreviewObject::Clone() const {
    return KTNewManagedCopy(*this);
}

void CPreviewObject::ReleaseMovie() {
    m_movie.reset();
    m_movieBytes.clear();
    // clear alone would keep the buffer, so the memory of a large movie is asked back explicitly.
    m_movieBytes.shrink_to_fit();
}

void CPreviewObject::BuildMovie(bool draw) {
    m_movie.reset();
    if (m_movieBytes.empty())
        return;
    auto movie = std::make_unique<KTRenderer>();
    KTSWFReader reader;
    reader.SetTrace(nullptr);
    // A stored movie that does not read keeps its bytes (they are saved again as they came) but
    // previews as an object without one.
    if (!reader.ReadMemory(m_movieBytes.data(), m_movieBytes.size(), movie.get()) ||
        movie->GetFrameCount() <= 0)
        return;
    m_movie = std::move(movie);
    // Every movie previews at the thumbnail size, also one built for a copy, which draws no frame.
    m_movie->SetViewRect(KTIntRect(0, 0, GetPreviewWidth(), GetPreviewHeight()));
    if (draw) {
        // The current frame may come from a file and lie past the end: 25 in a movie of 10 frames
        // draws frame 9. The check for a positive frame count above keeps the subtraction from
        // going below 0.
        m_movie->RenderFrame(
            int32_t(std::min<uint32_t>(m_currentFrame, uint32_t(m_movie->GetFrameCount() - 1))), true);
    }
}

void CPreviewObject::ReleasePreview() {
    m_currentFrame = 0;
    m_previewWord = 0;
    m_subclassWord = 0;
    m_previewRenderer = nullptr;
    ReleaseMovie();
}

// Copies the bytes and builds a separate movie from them, so the two objects share no renderer
// state. The preview renderer and m_subclassWord are not taken over.
void CPreviewObject::CopyPreview(const CPreviewObject& source) {
    if (&source == this)
        return;
    m_currentFrame = source.m_currentFrame;
    m_previewWord = source.m_previewWord;
    m_movieBytes = source.m_movieBytes;
    BuildMovie(false);
}

// bytes must not point into this object's own movie, because ReleaseMovie frees that before the
// copy is made. Null or zero length just removes the movie.
void CPreviewObject::SetPreviewMovie(const uint8_t* bytes, uint32_t length) {
    ReleaseMovie();
    if (!bytes || length == 0)
        return;
    m_movieBytes.assign(bytes, bytes + length);
    m_currentFrame = 0;
    BuildMovie(true);
}

// A length of 150000 is read as 65536, 65536 and 18928 bytes. The member is swapped in only at the
// end, so a stream that ends early throws and leaves m_movieBytes as it was.
void CPreviewObject::ReadMovieBytes(KTArchive& ar, uint32_t length) {
    std::vector<uint8_t> bytes;
    uint32_t done = 0;
    while (done < length) {
        const uint32_t piece = std::min(kMovieReadPiece, length - done);
        bytes.resize(size_t(done) + piece);
        if (ar.Read(bytes.data() + done, piece) != piece)
            ThrowArchiveException(KTArchiveException::endOfFile);
        done += piece;
    }
    m_movieBytes.swap(bytes);
}

void CPreviewObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(2);
        CNamedObject::Serialize(ar);
        ar << m_currentFrame << m_previewWord << uint32_t(m_movieBytes.size());
        if (!m_movieBytes.empty())
            ar.Write(m_movieBytes.data(), uint32_t(m_movieBytes.size()));
        return;
    }
    uint32_t version;
    // Version 1 ends after the two words; version 2 adds a length and that many movie bytes. The
    // current frame is read before BuildMovie, which draws it.
    ar >> version;
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema);
    if (version == 2)
        ReleaseMovie();
    CNamedObject::Serialize(ar);
    ar >> m_currentFrame >> m_previewWord;
    if (version == 2) {
        uint32_t length;
        ar >> length;
        if (length != 0) {
            ReadMovieBytes(ar, length);
            BuildMovie(true);
        }
    }
}

uint32_t CPreviewObject::GetPreviewHandle() {
    EnsureLoaded();
    return m_currentFrame;
}

uint32_t CPreviewObject::GetPreviewFrameCount() {
    EnsureLoaded();
    if (m_movie)
        return uint32_t(m_movie->GetFrameCount());
    // In seconds, an end of 2.0 at 24 frames per second gives 48 frames. In frames, an end of 10
    // gives 11, because frame 0 counts too; an end of 0 gives one frame either way.
    const double e = GetAnimationEndTime();
    if (e > 0.0 && IsAnimationTimeInSeconds())
        return TruncToFrames((e * double(GetAnimationFrameRate()) - 1.0) + 1.0);
    return TruncToFrames(e + 1.0);
}

// With a movie or a time in seconds this is the frame one second in; otherwise it is the middle,
// so an end of 10 gives 11 >> 1 = 5. It is not limited to the frame count; GetPreviewImage does
// that.
uint32_t CPreviewObject::GetDefaultPreviewFrame() {
    EnsureLoaded();
    if (m_movie)
        return uint32_t(std::max<int32_t>(m_movie->GetFrameRate(), 0));
    if (IsAnimationTimeInSeconds())
        return GetAnimationFrameRate();
    return TruncToFrames(GetAnimationEndTime() + 1.0) >> 1;
}

uint32_t CPreviewObject::GetPreviewFrameRate() {
    if (m_movie && m_movie->GetFrameRate() > 0)
        return uint32_t(m_movie->GetFrameRate());
    return GetAnimationFrameRate();
}

KTMemoryDIB* CPreviewObject::GetPreviewImage(uint32_t n) {
    if (!m_previewRenderer)
        return nullptr;
    const uint32_t count = GetPreviewFrameCount();
    // A frame past the end shows the last one: with 48 frames, 100 becomes 47, and at 24 frames
    // per second that renders second 46 / 24 = 1.
    if (n >= count)
        n = count - 1;
    if (m_movie) {
        m_movie->RenderFrame(int32_t(n), true);
        KTMemoryDIB* bitmap = m_movie->GetBitmap();
        if (!bitmap)
            return nullptr;
        // The movie draws into its own bitmap again for the next frame, so the caller gets a new
        // copy to own.
        KTMemoryDIB* image = new KTMemoryDIB;
        *image = *bitmap;
        return image;
    }
    // Seconds: frames 1 to F show second 0, F + 1 to 2F second 1 (frame 0 wraps, as it always has).
    const uint32_t t = IsAnimationTimeInSeconds() ? uint32_t(n - 1) / GetAnimationFrameRate() : n;
    m_previewRenderer->SetTime(double(t));
    return m_previewRenderer->RenderOpenGLThumbnail();
}

KTMemoryDIB* CPreviewObject::GetCurrentPreviewImage(uint32_t n) {
    EnsureLoaded();
    return GetPreviewImage(n);
}

// Returns the frame count, not the selection; a frame outside the range leaves the current one
// unchanged. Loading comes first because Serialize would overwrite a frame chosen before it.
uint32_t CPreviewObject::SelectPreviewFrame(uint32_t n) {
    EnsureLoaded();
    const uint32_t count = GetPreviewFrameCount();
    if (n < count)
        m_currentFrame = n;
    return count;
}
