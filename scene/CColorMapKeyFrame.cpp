/*
 * Keeps a complete colour map and its preview image in each key, and looks up the two keys around
 * a time without blending them. Copying, assignment and serialization each list the key's members
 * by hand, so a new member has to be added to all of them. Loading must read in the same order as
 * storing writes.
 */
#include "scene/CColorMapKeyFrame.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

KT_IMPLEMENT_SERIAL(CColorMapKeyFrame, KTKeyFrame, KT_VERSIONABLE_SCHEMA | 1)

CColorMapKeyFrame::CColorMapKeyFrame() {
    // Has to be in scope before the colour is set, so that filling in the default runs under it.
    KTUndoSuppressor suppress;
    colorMap.baseColor.Set(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

CColorMapKeyFrame::CColorMapKeyFrame(const CColorMapKeyFrame& other)
    : KTKeyFrame(other), colorMap(other.colorMap), reserved(other.reserved), preview(other.preview) {
    KTUndoSuppressor suppress;
}

CColorMapKeyFrame& CColorMapKeyFrame::operator=(const CColorMapKeyFrame& other) {
    if (this != &other) {
        KTKeyFrame::operator=(other);
        colorMap = other.colorMap;
        reserved = other.reserved;
        preview.CopyFrom(other.preview);
    }
    return *this;
}

CColorMapKeyFrame::~CColorMapKeyFrame() = default;

KTKeyFrame* CColorMapKeyFrame::Clone() const {
    return KTNewManagedCopy(*this);
}

void CColorMapKeyFrame::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1);
        KTKeyFrame::Serialize(ar);
        colorMap.Serialize(ar);
        ar << reserved;
        preview.WriteBMPBlock(ar, true);
        return;
    }
    // The version is checked before any member is read, so another layout is rejected with the key
    // still untouched.
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    KTKeyFrame::Serialize(ar);
    colorMap.Serialize(ar);
    ar >> reserved;
    preview.ReadBMPBlock(ar);
}

CColorMapKeyFrameList::~CColorMapKeyFrameList() = default;

const KTRuntimeClass* CColorMapKeyFrameList::GetKeyClass() const {
    return KT_RUNTIME_CLASS(CColorMapKeyFrame);
}

bool CColorMapKeyFrameList::Evaluate(double t, void* value) {
    auto** pair = static_cast<CColorMapKeyFrame**>(value);
    if (!pair || IsEmpty())
        return false;
    KTKeyFrame* after = nullptr;
    KTKeyFrame* before = nullptr;
    // BracketKeys takes the later key first, while the caller's pair holds the earlier one first.
    // The result is true even if the pair did not change.
    BracketKeys(float(t), after, before);
    pair[0] = static_cast<CColorMapKeyFrame*>(before);
    pair[1] = static_cast<CColorMapKeyFrame*>(after);
    return true;
}
