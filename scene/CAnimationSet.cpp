// The presets' base: a named, previewable object with one stored value.

#include "scene/CAnimationSet.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "scene/CAnimationParameters.h"

KT_IMPLEMENT_SERIAL(CAnimationSet, CPreviewObject, KT_VERSIONABLE_SCHEMA | CAnimationSet::kArchiveVersion)

CAnimationSet::CAnimationSet() {
    Clear();
}

CAnimationSet::CAnimationSet(const CAnimationSet& other) : CPreviewObject(other), setValue(other.setValue) {}

CAnimationSet& CAnimationSet::operator=(const CAnimationSet& other) {
    if (this != &other) {
        CPreviewObject::operator=(other);
        setValue = other.setValue;
    }
    return *this;
}

CAnimationSet::~CAnimationSet() {
    Clear();
}

// The suppressor has to be in place before the name and description are set, so that emptying them
// leaves no undo record.
void CAnimationSet::Clear() {
    KTUndoSuppressor suppress;
    setValue = 0;
    SetName(KTString());
    SetDescription(KTString());
}

// Empties the value, name and description as well, so the preset cannot be used as before after
// this call.
void CAnimationSet::ReleasePreview() {
    Clear();
}

CAnimatedObject* CAnimationSet::Clone() const {
    return KTNewManagedCopy(*this);
}

void CAnimationSet::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        // This class's version comes ahead of the base part and its value after it; loading
        // depends on the same order.
        ar.WriteDWord(kArchiveVersion);
        CPreviewObject::Serialize(ar);
        ar.WriteDWord(setValue);
        return;
    }
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CPreviewObject::Serialize(ar);
    setValue = ar.ReadDWord();
}

// In seconds, an end time of 2 at 10 frames per second becomes last frame 19 and so 20 frames. In
// frames, 19 gives 20 directly. An end time of 0 gives one frame in either unit.
uint32_t CAnimationSet::FrameCountFor(double endTime) {
    if (endTime > 0.0 && IsAnimationTimeInSeconds())
        endTime = endTime * GetAnimationFrameRate() - 1.0;
    return uint32_t(int64_t(endTime) + 1);
}
