/*
 * Keeps an object's flags and current time and derives from them whether it is changing, has just
 * begun to change or has just stopped. SetTime clears the changed-by-evaluation bit, an evaluation
 * may then set it, and ComputeChangeState turns it into the state bits, so the calls have to come
 * in that order. The operations on animation, key times and undo do nothing here or return a
 * neutral value, which lets subclasses override just what they need.
 */
#include "scene/CAnimatedObject.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

KT_IMPLEMENT_SERIAL(CAnimatedObject, KTUndoObject, KT_VERSIONABLE_SCHEMA | 1)

CAnimatedObject::CAnimatedObject() {
    KTUndoSuppressor suppress;
    m_flags |= kAnimateMode;
}

CAnimatedObject::CAnimatedObject(const CAnimatedObject& other)
    : KTUndoObject(other), m_flags(other.m_flags), m_time(other.m_time) {
    KTUndoSuppressor suppress;
}

// Assigns the flags and time alone; the KTUndoObject part of the target stays as it was.
CAnimatedObject& CAnimatedObject::operator=(const CAnimatedObject& other) {
    if (this != &other) {
        m_flags = other.m_flags;
        m_time = other.m_time;
    }
    return *this;
}

CAnimatedObject::~CAnimatedObject() {
    KTUndoSuppressor suppress;
}

void CAnimatedObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1) << m_flags << m_time;
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    // Both values are read into locals first, so the members change only after the two reads have
    // returned.
    uint32_t flags;
    double time;
    ar >> flags >> time;
    // The change state never survives loading.
    m_flags = flags & ~kChangeStateMask;
    m_time = time;
}

void CAnimatedObject::ApplyUndo(KTUndoData*) {}
void CAnimatedObject::ApplyRedo(KTUndoData*) {}

void CAnimatedObject::ClearAnimateMode() {
    m_flags &= ~kAnimateMode;
}
void CAnimatedObject::ClearMarked() {
    m_flags &= ~kMarked;
}

CAnimatedObject* CAnimatedObject::Clone() const {
    return KTNewManagedCopy(*this);
}

void CAnimatedObject::ClearAnimation(bool) {}
void CAnimatedObject::CollectKeyFrameLists(CKeyFrameListArray&) {}
double CAnimatedObject::GetAnimationEndTime() const {
    return 0.0;
}
bool CAnimatedObject::HasAnimation() const {
    return false;
}
bool CAnimatedObject::IsAnimateMode() const {
    return (m_flags & kAnimateMode) != 0;
}
bool CAnimatedObject::IsMarked() const {
    return (m_flags & kMarked) != 0;
}
bool CAnimatedObject::IsChangeBeginning() const {
    return (m_flags & kChangeBeginning) != 0;
}
bool CAnimatedObject::IsChangeEnding() const {
    return (m_flags & kChangeEnding) != 0;
}
bool CAnimatedObject::IsUnchanged() const {
    return (m_flags & kUnchanged) != 0;
}
bool CAnimatedObject::IsChanged() const {
    return (m_flags & kChanged) != 0;
}
void CAnimatedObject::ScaleKeyTimes(double) {}
void CAnimatedObject::SetAnimateMode() {
    m_flags |= kAnimateMode;
}
void CAnimatedObject::SetMarked() {
    m_flags |= kMarked;
}

void CAnimatedObject::SetTime(double t) {
    m_flags &= ~kChangedByEvaluation;
    m_time = t;
}

// Example from an empty state, with the changed bit set on two calls and clear on the next two:
// changed and beginning, changed, unchanged and ending, unchanged.
uint32_t CAnimatedObject::ComputeChangeState(double t) {
    // The earlier state must be taken before the mask is cleared below. Zero stands for no
    // history, and then the first result also carries a beginning or ending bit.
    const uint32_t previous = t >= 0.0 ? (m_flags & kChangeStateMask) : 0;
    m_flags &= ~kChangeStateMask;
    if (m_flags & kChangedByEvaluation) {
        m_flags |= kChanged;
        if ((previous & kUnchanged) || previous == 0)
            m_flags |= kChangeBeginning;
    } else {
        m_flags |= kUnchanged;
        if ((previous & kChanged) || previous == 0)
            m_flags |= kChangeEnding;
    }
    return m_flags & kChangeStateMask;
}
