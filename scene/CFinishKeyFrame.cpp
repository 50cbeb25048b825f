/*
 * Keeps a complete finish and its preview image in each key, reads three generations of the stored
 * record, and finds the keys around a time. Evaluation compares its result with the pair the
 * caller passes in, so a caller that keeps the pair between calls learns when a different key
 * takes over. Storing uses the newest layout.
 */
#include "scene/CFinishKeyFrame.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "materials/patterns/CPattern.h"

KT_IMPLEMENT_SERIAL(CFinishKeyFrame, KTKeyFrame, KT_VERSIONABLE_SCHEMA | 3)

CFinishKeyFrame::CFinishKeyFrame() {
    KTUndoSuppressor suppress;
}

CFinishKeyFrame::CFinishKeyFrame(const CFinishKeyFrame& other)
    : KTKeyFrame(other), finish(other.finish), preview(other.preview), reserved(other.reserved) {
    KTUndoSuppressor suppress;
}

CFinishKeyFrame& CFinishKeyFrame::operator=(const CFinishKeyFrame& other) {
    if (this != &other) {
        KTKeyFrame::operator=(other);
        finish = other.finish;
        reserved = other.reserved;
        preview.CopyFrom(other.preview);
    }
    return *this;
}

CFinishKeyFrame::~CFinishKeyFrame() = default;

KTKeyFrame* CFinishKeyFrame::Clone() const {
    return KTNewManagedCopy(*this);
}

void CFinishKeyFrame::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(3);
        KTKeyFrame::Serialize(ar);
        finish.Serialize(ar);
        ar << reserved;
        preview.Serialize(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    // Versions 1 to 3 share everything up to the reserved word and differ only in the image that
    // follows it.
    if (version < 1 || version > 3)
        ThrowArchiveException(KTArchiveException::badSchema);
    KTKeyFrame::Serialize(ar);
    finish.Serialize(ar);
    ar >> reserved;
    // Each version has its own image format, and the wrong reader would leave the archive at the
    // wrong position. Version 1 has no image, so one the key already held is dropped instead of
    // surviving the load.
    if (version == 3)
        preview.Serialize(ar);
    else if (version == 2)
        preview.ReadBMPBlock(ar);
    else
        preview.FreeImage();
}

CFinishKeyFrameList::~CFinishKeyFrameList() = default;

const KTRuntimeClass* CFinishKeyFrameList::GetKeyClass() const {
    return KT_RUNTIME_CLASS(CFinishKeyFrame);
}

bool CFinishKeyFrameList::Evaluate(double t, void* value) {
    auto** pair = static_cast<CFinishKeyFrame**>(value);
    if (!pair || IsEmpty())
        return false;
    KTKeyFrame* after = nullptr;
    KTKeyFrame* before = nullptr;
    BracketKeys(float(t), after, before);
    auto* newBefore = static_cast<CFinishKeyFrame*>(before);
    auto* newAfter = static_cast<CFinishKeyFrame*>(after);
    // Must be worked out before the pair is overwritten. Only the pointers are compared, so a key
    // edited in place does not count as a change, and the pair needs defined values, such as
    // nulls, before the first call.
    const bool changed = pair[0] != newBefore || pair[1] != newAfter;
    pair[0] = newBefore;
    pair[1] = newAfter;
    return changed;
}

// Stops at the first key that shows an image; an empty list gives false.
bool CFinishKeyFrameList::UsesImage() const {
    for (int i = 0; i < GetKeyCount(); ++i) {
        const CFinishKeyFrame* key = GetFinishKey(i);
        // Null entries are skipped.
        if (key && (key->finish.UsesImagePattern() || key->finish.texture.IsValid()))
            return true;
    }
    return false;
}
